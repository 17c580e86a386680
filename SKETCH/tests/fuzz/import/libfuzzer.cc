// libFuzzer entry for the DXF or SVG driver; not part of the build (GCC has no libFuzzer). With clang:
//   clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -DFUZZ_DRIVER=dxf_file -I SKETCH/include \
//     -I SKETCH/src -I SKETCH/tests -I SKETCH/expr/include -I base/include SKETCH/tests/fuzz/import/libfuzzer.cc \
//     SKETCH/tests/fuzz/import/driver.cpp $(find SKETCH/src SKETCH/expr/src base/src -name '*.cpp') -lfmt \
//     -o fuzz_dxf
//   ./fuzz_dxf -max_len=4096 SKETCH/tests/fuzz/import/corpus/dxf
// Drivers: dxf_file, svg_file.
#include <cstdio>
#include <cstdlib>

#include "fuzz/import/driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::FUZZ_DRIVER({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
