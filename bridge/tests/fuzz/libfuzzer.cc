// libFuzzer entry for the bridge JSON driver; not part of the build (GCC has no libFuzzer). With clang:
//   clang++ -std=c++2b -g -O1 -fsanitize=fuzzer,address,undefined -I bridge/include -I base/include \
//     bridge/tests/fuzz/libfuzzer.cc bridge/tests/fuzz/driver.cpp $(find bridge/src base/src -name '*.cpp') \
//     -lfmt -lcrypto -o fuzz_bridge_json
//   ./fuzz_bridge_json -max_len=4096 -rss_limit_mb=256 bridge/tests/fuzz/corpus
#include <cstdio>
#include <cstdlib>

#include "driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = fuzz::bridge_json({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
