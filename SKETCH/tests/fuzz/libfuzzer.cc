// libFuzzer entry for the sketch text driver; not part of the build (GCC has no libFuzzer). With clang:
//   clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -I SKETCH/include -I SKETCH/src \
//     -I SKETCH/expr/include -I base/include SKETCH/tests/fuzz/libfuzzer.cc SKETCH/tests/fuzz/driver.cpp \
//     $(find SKETCH/src SKETCH/expr/src base/src -name '*.cpp') -lfmt -o fuzz_sketch_text
//   ./fuzz_sketch_text -max_len=4096 SKETCH/tests/fuzz/corpus
#include <cstdio>
#include <cstdlib>

#include "driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::sketch_text({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
