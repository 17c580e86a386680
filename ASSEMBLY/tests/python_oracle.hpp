// Python checks of the assembly tests: SipHash-1-3 written from its published description, and running a
// script over a file.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ombric_assembly::python_oracle {

// Defines sip13(data) -> int, SipHash-1-3 with zero keys.
inline constexpr const char* SIP13_PY = R"(
M = (1 << 64) - 1
def rotl(x, b): return ((x << b) | (x >> (64 - b))) & M
def rnd(v0, v1, v2, v3):
    v0 = (v0 + v1) & M; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & M; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & M; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & M; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return v0, v1, v2, v3
def sip13(data):
    v = (0x736f6d6570736575, 0x646f72616e646f6d, 0x6c7967656e657261, 0x7465646279746573)
    n = len(data)
    for i in range(0, n - n % 8, 8):
        m = int.from_bytes(data[i:i + 8], 'little')
        v = (v[0], v[1], v[2], v[3] ^ m); v = rnd(*v); v = (v[0] ^ m, v[1], v[2], v[3])
    b = ((n & 0xff) << 56) | int.from_bytes(data[n - n % 8:], 'little')
    v = (v[0], v[1], v[2], v[3] ^ b); v = rnd(*v); v = (v[0] ^ b, v[1], v[2] ^ 0xff, v[3])
    for _ in range(3): v = rnd(*v)
    return v[0] ^ v[1] ^ v[2] ^ v[3]
)";

// The standard output of python3 running the script (named `name` in the test's temporary folder) with the
// file as its argument; empty when Python cannot run.
inline std::string run_script(const std::string& name, const std::string& script, const std::string& file) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path) << script;
  std::string out;
  if (FILE* pipe = ::popen(fmt::format("/usr/bin/python3 {} {}", path, file).c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    ::pclose(pipe);
  }
  return out;
}

}  // namespace ombric_assembly::python_oracle
