// Raw DEFLATE compression (one fixed-Huffman block, greedy hash-chain matching) for archive entries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cadkernel::render::png {

// LSB-first bit writer; between appends at most 7 bits stay in the accumulator.
struct Bits {
  std::vector<std::uint8_t> out;
  std::uint64_t acc = 0;
  std::uint32_t n = 0;

  // Appends the low `count` bits of `value`, least significant first.
  void put(std::uint32_t value, std::uint32_t count) {
    acc |= static_cast<std::uint64_t>(value) << n;
    n += count;
    while (n >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc));
      acc >>= 8;
      n -= 8;
    }
  }

  // Appends the fixed Huffman code of a literal/length symbol (0 to 287).
  void lit(std::uint32_t symbol);

  // Pushes the remaining bits as one last byte, high bits zero.
  void finish();
};

// The same bytes always give the same stream; incompressible input grows by up to one eighth.
std::vector<std::uint8_t> deflate(std::span<const std::uint8_t> data);

}  // namespace cadkernel::render::png
