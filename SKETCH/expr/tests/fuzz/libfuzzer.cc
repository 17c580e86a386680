// libFuzzer entry for the expression driver; not part of the build (GCC has no libFuzzer). With clang:
//   clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -I SKETCH/expr/include -I SKETCH/expr/src \
//     -I base/include SKETCH/expr/tests/fuzz/libfuzzer.cc SKETCH/expr/tests/fuzz/driver.cpp \
//     $(find SKETCH/expr/src base/src -name '*.cpp') -lfmt -o fuzz_expr
//   ./fuzz_expr SKETCH/expr/tests/fuzz/corpus
#include <cstdio>
#include <cstdlib>

#include "driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::expr_entry({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
