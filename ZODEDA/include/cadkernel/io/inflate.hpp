// Raw DEFLATE decoder: every block type; canonical codes decoded through a table of their first bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace cadkernel::io::inflate {

// Output ceiling for a stream whose decoded size nobody declared: 1 GiB.
inline constexpr std::size_t MAX_OUTPUT = std::size_t{1} << 30;

// The failure when the output would pass the limit given to `inflate`.
inline constexpr const char* TOO_LARGE = "output too large";

// Failures are static lower-case texts ("truncated", "invalid code", ...).
template <class T>
using Step = std::expected<T, const char*>;

// Bits taken least significant bit of each byte first.
struct BitInput {
  std::span<const std::uint8_t> bytes;
  std::uint64_t pos = 0;  // in bits from the first byte's least significant bit

  Step<std::uint32_t> bit() {
    if (pos >= std::uint64_t{bytes.size()} * 8) return std::unexpected("truncated");
    const std::uint32_t b = (bytes[pos >> 3] >> (pos & 7)) & 1u;
    ++pos;
    return b;
  }
  // `count` bits (at most 16), the first taken as the least significant.
  Step<std::uint32_t> bits(std::uint32_t count);
  // Bits left after pos.
  std::uint64_t left() const { return std::uint64_t{bytes.size()} * 8 - pos; }
  // The next 57 bits or more from pos, the first as the least significant; bits past the end read as 0.
  std::uint64_t peek() const;
};

// Canonical decoding table.
struct Huffman {
  // Codes up to this long are looked up at once from their first bits.
  static constexpr std::uint32_t TABLE_BITS = 10;

  std::array<std::uint16_t, 16> counts{};  // counts[len]: symbols of code length len; counts[0] is 0
  std::vector<std::uint16_t> symbols;      // by code length, then by symbol value
  // By the next TABLE_BITS bits: symbol << 4 | code length, or 0 when the code is longer (or there is none).
  std::array<std::uint16_t, std::size_t{1} << TABLE_BITS> table{};

  // One length per symbol (0 to 15, 0 = absent); completeness is not checked.
  explicit Huffman(std::span<const std::uint8_t> lengths);

  // Through the table, else as decode_bitwise; both give the same symbol, position and failure.
  Step<std::uint32_t> decode(BitInput& in) const;
  // The canonical walk, one bit and one code length at a time.
  Step<std::uint32_t> decode_bitwise(BitInput& in) const;
};

// Decodes one block's symbols up to its end code, appending to `out`, never past `limit` bytes.
Step<void> codes(BitInput& in, std::vector<std::uint8_t>& out, const Huffman& lit, const Huffman& dist,
                 std::size_t limit);

// Decodes a whole stream; bytes after the final block are ignored. Output beyond `limit` bytes fails with
// "output too large" instead of growing without bound.
std::expected<std::vector<std::uint8_t>, std::string> inflate(std::span<const std::uint8_t> data,
                                                              std::size_t limit = MAX_OUTPUT);

}  // namespace cadkernel::io::inflate
