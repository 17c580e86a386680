// libFuzzer entry for one kernel driver; not part of the build (GCC has no libFuzzer). With clang:
//   clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -DFUZZ_DRIVER=nurbs_text \
//     -I ZODEDA/include -I base/include ZODEDA/tests/fuzz/libfuzzer.cc ZODEDA/tests/fuzz/*_driver.cpp \
//     ZODEDA/src/*.cpp ZODEDA/src/*/*.cpp ZODEDA/src/*/*/*.cpp base/src/*.cpp -lfmt -lz -o fuzz_nurbs
//   ./fuzz_nurbs ZODEDA/tests/fuzz/corpus/nurbs
// Drivers: inflate_bytes, unzip_bytes, nurbs_text, extrude_text, native_text, step_text, threemf_model.
#include <cstdio>
#include <cstdlib>

#include "drivers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::FUZZ_DRIVER({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
