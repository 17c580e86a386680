// libFuzzer entry for the font driver; not part of the build (GCC has no libFuzzer). With clang:
//   clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -I SKETCH/include -I SKETCH/src \
//     -I SKETCH/tests -I SKETCH/expr/include -I base/include SKETCH/tests/font/fuzz/libfuzzer.cc \
//     SKETCH/tests/font/fuzz/driver.cpp SKETCH/src/font.cpp SKETCH/src/font/*.cpp SKETCH/src/model/vec2.cpp \
//     base/src/*.cpp -lfmt -o fuzz_font
//   ./fuzz_font SKETCH/tests/font/fuzz/corpus
#include <cstdio>
#include <cstdlib>

#include "font/fuzz/driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::font_entry({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
