// Raw DEFLATE decoder: stored, fixed and dynamic blocks; the whole output serves as the window.
#include "cadkernel/io/inflate.hpp"

#include "base/try.hpp"
#include "deflate_tables.hpp"

#include <algorithm>

namespace cadkernel::io::inflate {
namespace {

using namespace cadkernel::deflate_tables;

constexpr std::array<std::uint8_t, 19> CLEN_ORDER = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

const Huffman& fixed_lit() {
  static const Huffman table = [] {
    std::array<std::uint8_t, 288> len{};
    std::fill(len.begin(), len.begin() + 144, std::uint8_t{8});
    std::fill(len.begin() + 144, len.begin() + 256, std::uint8_t{9});
    std::fill(len.begin() + 256, len.begin() + 280, std::uint8_t{7});
    std::fill(len.begin() + 280, len.end(), std::uint8_t{8});
    return Huffman(len);
  }();
  return table;
}

const Huffman& fixed_dist() {
  static const Huffman table = [] {
    std::array<std::uint8_t, 30> len{};
    len.fill(5);
    return Huffman(len);
  }();
  return table;
}

Step<void> stored(BitInput& in, std::vector<std::uint8_t>& out, std::size_t limit) {
  in.pos = (in.pos + 7) & ~std::uint64_t{7};
  const std::size_t at = static_cast<std::size_t>(in.pos >> 3);
  const auto& b = in.bytes;
  if (b.size() < 4 || at > b.size() - 4) return std::unexpected("truncated");
  const std::uint32_t len = b[at] | (std::uint32_t{b[at + 1]} << 8);
  const std::uint32_t nlen = b[at + 2] | (std::uint32_t{b[at + 3]} << 8);
  if ((len ^ nlen) != 0xFFFF) return std::unexpected("stored block length");
  if (b.size() - (at + 4) < len) return std::unexpected("truncated");
  if (len > limit - out.size()) return std::unexpected(TOO_LARGE);
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 4),
             b.begin() + static_cast<std::ptrdiff_t>(at + 4 + len));
  in.pos = std::uint64_t{at + 4 + len} * 8;
  return {};
}

Step<void> dynamic(BitInput& in, std::vector<std::uint8_t>& out, std::size_t limit) {
  const auto hlit = in.bits(5);
  BASE_TRY(hlit);
  const auto hdist = in.bits(5);
  BASE_TRY(hdist);
  const auto hclen = in.bits(4);
  BASE_TRY(hclen);
  const std::size_t nlit = *hlit + 257;
  const std::size_t total = nlit + *hdist + 1;

  std::array<std::uint8_t, 19> clen{};
  for (std::uint32_t k = 0; k < *hclen + 4; ++k) {
    const auto v = in.bits(3);
    BASE_TRY(v);
    clen[CLEN_ORDER[k]] = static_cast<std::uint8_t>(*v);
  }
  const Huffman clen_table(clen);

  // At most 257 + 31 + 1 + 31 + 1 = 320 lengths, and a run may overshoot by up to 138.
  std::array<std::uint8_t, 320 + 138> lengths{};
  std::size_t have = 0;
  while (have < total) {
    const auto sym = clen_table.decode(in);
    BASE_TRY(sym);
    std::uint8_t value = 0;
    std::uint32_t repeat = 1;
    if (*sym < 16) {
      value = static_cast<std::uint8_t>(*sym);
    } else if (*sym == 16) {
      if (have == 0) return std::unexpected("repeat with no length");
      value = lengths[have - 1];
      const auto r = in.bits(2);
      BASE_TRY(r);
      repeat = 3 + *r;
    } else if (*sym == 17) {
      const auto r = in.bits(3);
      BASE_TRY(r);
      repeat = 3 + *r;
    } else {
      const auto r = in.bits(7);
      BASE_TRY(r);
      repeat = 11 + *r;
    }
    std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(have), repeat, value);
    have += repeat;
    if (have > total) return std::unexpected("code lengths overrun");
  }
  const Huffman lit(std::span<const std::uint8_t>(lengths.data(), nlit));
  const Huffman dist(std::span<const std::uint8_t>(lengths.data() + nlit, total - nlit));
  return codes(in, out, lit, dist, limit);
}

}  // namespace

Step<std::uint32_t> BitInput::bits(std::uint32_t count) {
  if (pos + count <= std::uint64_t{bytes.size()} * 8) {
    // All there: no end checks per bit.
    std::uint32_t v = 0;
    for (std::uint32_t k = 0; k < count; ++k, ++pos) v |= ((bytes[pos >> 3] >> (pos & 7)) & 1u) << k;
    return v;
  }
  std::uint32_t v = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    const auto b = bit();
    if (!b) return b;
    v |= *b << k;
  }
  return v;
}

Huffman::Huffman(std::span<const std::uint8_t> lengths) {
  for (const std::uint8_t len : lengths) ++counts[len];
  counts[0] = 0;
  std::array<std::uint16_t, 17> offset{};
  for (std::size_t len = 1; len < 16; ++len) offset[len + 1] = static_cast<std::uint16_t>(offset[len] + counts[len]);
  symbols.resize(offset[16]);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) symbols[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }
}

Step<std::uint32_t> Huffman::decode(BitInput& in) const {
  // With the longest code all there, bits are taken without end checks.
  const bool whole = in.pos + 15 <= std::uint64_t{in.bytes.size()} * 8;
  std::int32_t code = 0;
  std::int32_t first = 0;
  std::int32_t index = 0;
  for (std::size_t len = 1; len < 16; ++len) {
    if (whole) {
      code |= static_cast<std::int32_t>((in.bytes[in.pos >> 3] >> (in.pos & 7)) & 1u);
      ++in.pos;
    } else {
      const auto b = in.bit();
      if (!b) return b;
      code |= static_cast<std::int32_t>(*b);
    }
    const std::int32_t count = counts[len];
    if (code - first < count) return symbols[static_cast<std::size_t>(index + code - first)];
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return std::unexpected("invalid code");
}

Step<void> codes(BitInput& in, std::vector<std::uint8_t>& out, const Huffman& lit, const Huffman& dist,
                 std::size_t limit) {
  for (;;) {
    const auto sym = lit.decode(in);
    BASE_TRY(sym);
    if (*sym < 256) {
      if (out.size() >= limit) return std::unexpected(TOO_LARGE);
      out.push_back(static_cast<std::uint8_t>(*sym));
      continue;
    }
    if (*sym == END_OF_BLOCK) return {};
    if (*sym > 285) return std::unexpected("bad length");
    const std::size_t lc = *sym - 257;
    const auto lextra = in.bits(LENGTH_EXTRA[lc]);
    BASE_TRY(lextra);
    const std::size_t len = LENGTH_BASE[lc] + *lextra;

    const auto dsym = dist.decode(in);
    BASE_TRY(dsym);
    if (*dsym > 29) return std::unexpected("bad distance");
    const auto dextra = in.bits(DIST_EXTRA[*dsym]);
    BASE_TRY(dextra);
    const std::size_t d = DIST_BASE[*dsym] + *dextra;
    if (d > out.size()) return std::unexpected("distance before the start");
    if (len > limit - out.size()) return std::unexpected(TOO_LARGE);
    // Byte by byte, so an overlapping copy repeats the pattern; the room is made first, so that the
    // bytes copied stay in place.
    const std::size_t start = out.size();
    if (out.capacity() - start < len) out.reserve(std::max(2 * out.capacity(), start + len));
    for (std::size_t k = start; k < start + len; ++k) out.push_back(out[k - d]);
  }
}

std::expected<std::vector<std::uint8_t>, std::string> inflate(std::span<const std::uint8_t> data,
                                                              std::size_t limit) {
  BitInput in{data, 0};
  std::vector<std::uint8_t> out;
  // Deflated text commonly shrinks four to eight times.
  out.reserve(std::min(limit, data.size() * 8));
  for (;;) {
    const auto final_block = in.bit();
    BASE_TRY(final_block);
    const auto type = in.bits(2);
    BASE_TRY(type);
    Step<void> r;
    switch (*type) {
      case 0: r = stored(in, out, limit); break;
      case 1: r = codes(in, out, fixed_lit(), fixed_dist(), limit); break;
      case 2: r = dynamic(in, out, limit); break;
      default: return std::unexpected("reserved block type");
    }
    BASE_TRY(r);
    if (*final_block) return out;
  }
}

}  // namespace cadkernel::io::inflate
