// libFuzzer entry for the sync frame driver; not part of the build (GCC has no libFuzzer). With clang:
//   clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -I sync/include -I base/include \
//     sync/tests/fuzz/libfuzzer.cc sync/tests/fuzz/driver.cpp $(find sync/src base/src -name '*.cpp') \
//     -lfmt -o fuzz_sync_frame
//   ./fuzz_sync_frame -max_len=4096 -rss_limit_mb=256 sync/tests/fuzz/corpus
#include <cstdio>
#include <cstdlib>

#include "driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::sync_frame({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
