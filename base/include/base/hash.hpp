// The one stable hash of the project: 64-bit FNV-1a over bytes, with helpers for keys of doubles and integers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace base {

struct Hasher {
  std::uint64_t state = 0xcbf29ce484222325ull;

  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      state ^= p[i];
      state *= 0x100000001b3ull;
    }
  }
  void u64(std::uint64_t v) { bytes(&v, sizeof v); }
  // Doubles hash by bits, with -0 folded onto +0 so that equal values hash alike.
  void f64(double v) { u64(v == 0 ? 0 : std::bit_cast<std::uint64_t>(v)); }
  void str(std::string_view s) {
    u64(s.size());
    bytes(s.data(), s.size());
  }
  std::uint64_t finish() const { return state; }
};

inline std::uint64_t hash_bytes(std::string_view s) {
  Hasher h;
  h.bytes(s.data(), s.size());
  return h.finish();
}

// Hash of a pair of indices, for unordered containers keyed by index pairs.
struct PairHash {
  std::size_t operator()(const std::pair<std::size_t, std::size_t>& k) const {
    Hasher h;
    h.u64(k.first);
    h.u64(k.second);
    return static_cast<std::size_t>(h.finish());
  }
};

// Mixes a second hash into a first (for composite keys in unordered containers).
inline std::size_t hash_combine(std::size_t seed, std::size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

}  // namespace base
