// The stable hashes of the project: 64-bit FNV-1a over bytes, with helpers for keys of doubles and integers, and
// SipHash-1-3 for keys that must not collide on crafted input.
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

// SipHash-1-3 (one compression round, three finalisation rounds) with a 128-bit key, fed in pieces.
class SipHash13 {
 public:
  explicit SipHash13(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
      : v0_(k0 ^ 0x736f6d6570736575ull),
        v1_(k1 ^ 0x646f72616e646f6dull),
        v2_(k0 ^ 0x6c7967656e657261ull),
        v3_(k1 ^ 0x7465646279746573ull) {}

  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    // Up to a block boundary byte by byte, then whole blocks, then the rest into the tail.
    for (; i < n && (length_ & 7) != 0; ++i) u8_at(p[i]);
    for (; i + 8 <= n; i += 8) {
      std::uint64_t m = 0;
      for (int k = 7; k >= 0; --k) m = (m << 8) | p[i + static_cast<std::size_t>(k)];
      block(m);
      length_ += 8;
    }
    for (; i < n; ++i) u8_at(p[i]);
  }
  // Little-endian.
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u8(std::uint8_t v) { bytes(&v, 1); }
  // The float's bit pattern.
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }

  std::uint64_t finish() const {
    SipHash13 s = *this;
    const std::uint64_t b = (static_cast<std::uint64_t>(length_) << 56) | s.tail_;
    s.v3_ ^= b;
    s.round();
    s.v0_ ^= b;
    s.v2_ ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
  }

 private:
  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }
  void u8_at(unsigned char b) {
    tail_ |= std::uint64_t{b} << (8 * (length_ & 7));
    ++length_;
    if ((length_ & 7) == 0) {
      block(tail_);
      tail_ = 0;
    }
  }
  void block(std::uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::size_t length_ = 0;
};

}  // namespace base
