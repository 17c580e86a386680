// Raw DEFLATE compressor: a single fixed-Huffman block with greedy LZ77 matching on a hash chain.
#include "cadkernel/render/png.hpp"

#include "../io/deflate_tables.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace cadkernel::render::png {
namespace {

using namespace cadkernel::deflate_tables;

constexpr std::size_t HASH_SIZE = 32768;  // hash heads; the hash keeps the top 15 bits of a 32-bit product
constexpr std::uint32_t HASH_SHIFT = 17;
constexpr std::uint32_t GOLDEN = 0x9E3779B1u;  // 32-bit golden-ratio multiplier
constexpr int MAX_CANDIDATES = 64;              // chain entries examined per position

constexpr std::uint32_t reverse(std::uint32_t code, std::uint32_t len) {
  std::uint32_t r = 0;
  for (std::uint32_t i = 0; i < len; ++i) r |= ((code >> i) & 1u) << (len - 1 - i);
  return r;
}

struct FixedCode {
  std::uint16_t bits;  // already reversed, ready to append
  std::uint8_t len;
};

constexpr FixedCode fixed_code(std::uint32_t symbol) {
  if (symbol <= 143) return {static_cast<std::uint16_t>(reverse(0x30 + symbol, 8)), 8};
  if (symbol <= 255) return {static_cast<std::uint16_t>(reverse(0x190 + (symbol - 144), 9)), 9};
  if (symbol <= 279) return {static_cast<std::uint16_t>(reverse(symbol - 256, 7)), 7};
  return {static_cast<std::uint16_t>(reverse(0xC0 + (symbol - 280), 8)), 8};
}

constexpr auto FIXED = [] {
  std::array<FixedCode, 288> t{};
  for (std::uint32_t s = 0; s < t.size(); ++s) t[s] = fixed_code(s);
  return t;
}();

// Bytes a and b agree on from the start, at most cap; eight at a time.
std::size_t match_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t cap) {
  std::size_t len = 0;
  while (len + 8 <= cap) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) {
      const std::uint64_t diff = x ^ y;
      if constexpr (std::endian::native == std::endian::little) return len + std::countr_zero(diff) / 8;
      while (a[len] == b[len]) ++len;
      return len;
    }
    len += 8;
  }
  while (len < cap && a[len] == b[len]) ++len;
  return len;
}

std::size_t hash_at(const std::uint8_t* p) {
  const std::uint32_t h = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]};
  return (h * GOLDEN) >> HASH_SHIFT;
}

// Index of the table entry whose range holds value: the last base not above it.
template <std::size_t N>
std::size_t code_index(const std::array<std::uint16_t, N>& base, std::uint32_t value) {
  std::size_t i = N - 1;
  while (base[i] > value) --i;
  return i;
}

void emit_match(Bits& bits, std::uint32_t len, std::uint32_t dist) {
  const std::size_t lc = code_index(LENGTH_BASE, len);
  bits.lit(static_cast<std::uint32_t>(257 + lc));
  if (LENGTH_EXTRA[lc] != 0) bits.put(len - LENGTH_BASE[lc], LENGTH_EXTRA[lc]);
  const std::size_t dc = code_index(DIST_BASE, dist);
  bits.put(reverse(static_cast<std::uint32_t>(dc), 5), 5);
  if (DIST_EXTRA[dc] != 0) bits.put(dist - DIST_BASE[dc], DIST_EXTRA[dc]);
}

}  // namespace

void Bits::lit(std::uint32_t symbol) {
  const FixedCode c = FIXED[symbol];
  put(c.bits, c.len);
}

void Bits::finish() {
  if (n > 0) out.push_back(static_cast<std::uint8_t>(acc));
  acc = 0;
  n = 0;
}

std::vector<std::uint8_t> deflate(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  const std::uint8_t* in = data.data();
  std::vector<std::int64_t> head(HASH_SIZE, -1);
  // Chain links as distances back to the previous position, 0 where that is out of reach, kept by
  // position modulo the window: a slot is reused only once its position is out of reach itself.
  std::vector<std::uint16_t> link(std::min<std::size_t>(n, WINDOW), 0);
  const std::size_t slot_mask = WINDOW - 1;
  static_assert(std::has_single_bit(WINDOW) && WINDOW <= 0xFFFF);
  Bits bits;
  bits.out.reserve(n / 2 + 16);
  bits.put(3, 3);  // BFINAL = 1, BTYPE = 01 (fixed codes)

  auto insert = [&](std::size_t p) {
    const std::size_t h = hash_at(in + p);
    const std::int64_t previous = head[h];
    link[p & slot_mask] = previous >= 0 && p - static_cast<std::size_t>(previous) <= WINDOW
                              ? static_cast<std::uint16_t>(p - static_cast<std::size_t>(previous))
                              : 0;
    head[h] = static_cast<std::int64_t>(p);
  };

  std::size_t i = 0;
  while (i < n) {
    if (i + MIN_MATCH > n) {
      bits.lit(in[i]);
      ++i;
      continue;
    }
    const std::int64_t first = head[hash_at(in + i)];
    if (first < 0) {
      bits.lit(in[i]);
      insert(i);
      ++i;
      continue;
    }
    const std::size_t cap = std::min<std::size_t>(MAX_MATCH, n - i);
    std::size_t best_len = 0;
    std::size_t best_dist = 0;
    int examined = 0;
    for (std::size_t c = static_cast<std::size_t>(first);;) {
      const std::size_t dist = i - c;
      if (dist > WINDOW || examined == MAX_CANDIDATES) break;
      ++examined;
      // A candidate that differs at the best length so far cannot beat it.
      if (best_len == 0 || in[c + best_len] == in[i + best_len]) {
        const std::size_t len = match_length(in + c, in + i, cap);
        if (len > best_len) {
          best_len = len;
          best_dist = dist;
        }
        if (len == cap) break;
      }
      const std::uint16_t back = link[c & slot_mask];
      if (back == 0) break;
      c -= back;
    }
    if (best_len >= MIN_MATCH) {
      emit_match(bits, static_cast<std::uint32_t>(best_len), static_cast<std::uint32_t>(best_dist));
      for (std::size_t p = i; p < i + best_len && p + MIN_MATCH <= n; ++p) insert(p);
      i += best_len;
    } else {
      bits.lit(in[i]);
      insert(i);
      ++i;
    }
  }
  bits.lit(END_OF_BLOCK);
  bits.finish();
  return std::move(bits.out);
}

}  // namespace cadkernel::render::png
