// Raw DEFLATE decoder: stored, fixed and dynamic blocks; the whole output serves as the window.
#include "cadkernel/io/inflate.hpp"

#include "base/try.hpp"
#include "deflate_tables.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace cadkernel::io::inflate {
namespace {

using namespace cadkernel::deflate_tables;

// Bytes the output grows by when a block runs out of room.
constexpr std::size_t OUTPUT_STEP = std::size_t{1} << 16;

// The bits of the input as a local cursor: the block loop keeps the position and the output in locals, which
// the byte stores of the output cannot alias.
struct Cursor {
  const std::uint8_t* data;
  std::size_t size;
  std::uint64_t pos;

  std::uint64_t left() const { return std::uint64_t{size} * 8 - pos; }
  // As BitInput::peek.
  std::uint64_t peek() const {
    const std::size_t at = static_cast<std::size_t>(pos >> 3);
    std::uint64_t w = 0;
    if (std::endian::native == std::endian::little && at + 8 <= size) {
      std::memcpy(&w, data + at, 8);
    } else {
      for (std::size_t k = 0; k < 8 && at + k < size; ++k) w |= std::uint64_t{data[at + k]} << (8 * k);
    }
    return w >> (pos & 7);
  }
};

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

std::uint64_t BitInput::peek() const { return Cursor{bytes.data(), bytes.size(), pos}.peek(); }
Step<std::uint32_t> BitInput::bits(std::uint32_t count) {
  if (count <= left()) {
    const auto v = static_cast<std::uint32_t>(peek() & ((std::uint64_t{1} << count) - 1));
    pos += count;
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
  // The patterns of the first TABLE_BITS bits that the canonical walk of decode_bitwise settles: the k-th symbol of
  // length len has code first + k, read most significant bit first, when that fits in len bits. A pattern that
  // reaches length len has a code of at least first there, so no shorter code takes it first.
  std::uint32_t first = 0, index = 0;
  for (std::uint32_t len = 1; len <= TABLE_BITS; ++len) {
    for (std::uint32_t k = 0; k < counts[len] && first + k < (1u << len); ++k) {
      const std::uint32_t code = first + k;
      std::uint32_t reversed = 0;
      for (std::uint32_t i = 0; i < len; ++i) reversed |= ((code >> i) & 1u) << (len - 1 - i);
      const auto entry = static_cast<std::uint16_t>(symbols[index + k] << 4 | len);
      for (std::uint32_t at = reversed; at < table.size(); at += 1u << len) table[at] = entry;
    }
    index += counts[len];
    first = (first + counts[len]) << 1;
  }
}

Step<std::uint32_t> Huffman::decode_bitwise(BitInput& in) const {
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

namespace {

// Huffman::decode on the cursor.
inline Step<std::uint32_t> symbol(const Huffman& h, BitInput& in, Cursor& c) {
  const std::uint16_t hit = h.table[c.peek() & (h.table.size() - 1)];
  const std::uint32_t len = hit & 15u;
  if (len == 0 || len > c.left()) [[unlikely]] {
    in.pos = c.pos;
    const auto r = h.decode_bitwise(in);
    c.pos = in.pos;
    return r;
  }
  c.pos += len;
  return std::uint32_t{hit} >> 4;
}

// BitInput::bits on the cursor.
inline Step<std::uint32_t> take(BitInput& in, Cursor& c, std::uint32_t count) {
  if (count > c.left()) [[unlikely]] {
    in.pos = c.pos;
    const auto r = in.bits(count);
    c.pos = in.pos;
    return r;
  }
  const auto v = static_cast<std::uint32_t>(c.peek() & ((std::uint64_t{1} << count) - 1));
  c.pos += count;
  return v;
}

// The fast loop runs while a whole symbol with its extras (at most 48 bits) and one more 8-byte word of input are
// there, and while the output has room for the longest match plus the 8-byte overshoot of a chunked copy: then no
// symbol can run out of input or pass the limit, and only the code checks remain, in the same order as below.
constexpr std::size_t FAST_INPUT = 16;
constexpr std::size_t FAST_OUTPUT = MAX_MATCH + 8;

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The canonical walk of decode_bitwise on bits already in hand (at least 15 of them); on failure the symbol is
// INVALID and nothing is taken.
constexpr std::uint32_t INVALID = 0xFFFFFFFFu;
inline std::uint32_t walk(const Huffman& h, std::uint64_t bits, std::uint32_t& used) {
  std::int32_t code = 0;
  std::int32_t first = 0;
  std::int32_t index = 0;
  for (std::uint32_t len = 1; len < 16; ++len) {
    code |= static_cast<std::int32_t>(bits & 1u);
    bits >>= 1;
    const std::int32_t count = h.counts[len];
    if (code - first < count) {
      used = len;
      return h.symbols[static_cast<std::size_t>(index + code - first)];
    }
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return INVALID;
}

// Symbols through a 64-bit bit buffer refilled a word at a time, with no end checks per symbol. Leaves on the end
// code (true), on a failure, or when the input or output room runs short (false); the cursor and n follow.
Step<bool> fast_codes(Cursor& c, std::uint8_t* buf, std::size_t& n, std::size_t have, const Huffman& lit,
                      const Huffman& dist) {
  const std::uint8_t* const last = c.data + c.size - 8;  // the last place a word may be read from
  const std::uint8_t* p = c.data + (c.pos >> 3);
  // p stands 7 bytes on: the buffer holds 56 bits less those already taken of the first byte.
  std::uint64_t bitbuf = load64(p) >> (c.pos & 7);
  std::uint32_t bitcount = 56 - static_cast<std::uint32_t>(c.pos & 7);
  p += 7;
  std::size_t at = n;
  const std::size_t out_end = have - FAST_OUTPUT;
  constexpr std::uint64_t MASK = (std::uint64_t{1} << Huffman::TABLE_BITS) - 1;
  Step<bool> result = false;
  for (;;) {
    // Refill to 56 bits or more; the bits above bitcount are the stream's own or zero.
    bitbuf |= load64(p) << bitcount;
    p += (63 - bitcount) >> 3;
    bitcount |= 56;

    std::uint32_t entry = lit.table[bitbuf & MASK];
    std::uint32_t sym;
    std::uint32_t used = entry & 15u;
    if (used != 0) [[likely]] {
      sym = entry >> 4;
    } else {
      sym = walk(lit, bitbuf, used);
      if (sym == INVALID) {
        result = std::unexpected("invalid code");
        break;
      }
    }
    bitbuf >>= used;
    bitcount -= used;
    if (sym < 256) {
      buf[at++] = static_cast<std::uint8_t>(sym);
      // A second literal when its code is in the table; the refill left 41 bits or more.
      entry = lit.table[bitbuf & MASK];
      used = entry & 15u;
      if (used != 0 && (entry >> 4) < 256) {
        buf[at++] = static_cast<std::uint8_t>(entry >> 4);
        bitbuf >>= used;
        bitcount -= used;
      }
    } else {
      if (sym == END_OF_BLOCK) {
        result = true;
        break;
      }
      if (sym > 285) {
        result = std::unexpected("bad length");
        break;
      }
      const std::uint32_t lc = sym - 257;
      const std::uint32_t lextra = LENGTH_EXTRA[lc];
      const std::size_t len = LENGTH_BASE[lc] + static_cast<std::size_t>(bitbuf & ((std::uint64_t{1} << lextra) - 1));
      bitbuf >>= lextra;
      bitcount -= lextra;

      entry = dist.table[bitbuf & MASK];
      used = entry & 15u;
      if (used != 0) [[likely]] {
        sym = entry >> 4;
      } else {
        sym = walk(dist, bitbuf, used);
        if (sym == INVALID) {
          result = std::unexpected("invalid code");
          break;
        }
      }
      bitbuf >>= used;
      bitcount -= used;
      if (sym > 29) {
        result = std::unexpected("bad distance");
        break;
      }
      const std::uint32_t dextra = DIST_EXTRA[sym];
      const std::size_t d = DIST_BASE[sym] + static_cast<std::size_t>(bitbuf & ((std::uint64_t{1} << dextra) - 1));
      bitbuf >>= dextra;
      bitcount -= dextra;
      if (d > at) {
        result = std::unexpected("distance before the start");
        break;
      }
      std::uint8_t* to = buf + at;
      const std::uint8_t* from = to - d;
      if (d >= 8) {
        // Eight bytes at a time, up to seven past the end; each piece reads only bytes already final.
        std::memcpy(to, from, 8);
        for (std::size_t k = 8; k < len; k += 8) std::memcpy(to + k, from + k, 8);
      } else if (d == 1) {
        std::memset(to, *from, len);
      } else {
        // Byte by byte, so an overlapping copy repeats the pattern.
        for (std::size_t k = 0; k < len; ++k) to[k] = from[k];
      }
      at += len;
    }
    if (p > last || at > out_end) break;
  }
  n = at;
  c.pos = static_cast<std::uint64_t>(p - c.data) * 8 - bitcount;
  return result;
}

}  // namespace

Step<std::uint32_t> Huffman::decode(BitInput& in) const {
  Cursor c{in.bytes.data(), in.bytes.size(), in.pos};
  const auto r = symbol(*this, in, c);
  in.pos = c.pos;
  return r;
}

Step<void> codes(BitInput& in, std::vector<std::uint8_t>& out, const Huffman& lit, const Huffman& dist,
                 std::size_t limit) {
  Cursor c{in.bytes.data(), in.bytes.size(), in.pos};
  // The output is grown a step at a time (the vector's storage still grows geometrically; never past the limit)
  // and cut to the n bytes written on leaving.
  std::size_t n = out.size();
  std::uint8_t* buf = out.data();
  std::size_t have = out.size();
  const auto room = [&](std::size_t count) {
    if (have - n < count) {
      out.resize(std::min(limit, n + std::max(count, OUTPUT_STEP)));
      buf = out.data();
      have = out.size();
    }
  };
  const auto leave = [&](Step<void> r) {
    in.pos = c.pos;
    out.resize(n);
    return r;
  };
  for (;;) {
    if (c.size - (c.pos >> 3) >= FAST_INPUT) {
      room(FAST_OUTPUT);
      if (have - n >= FAST_OUTPUT) {
        const Step<bool> r = fast_codes(c, buf, n, have, lit, dist);
        if (!r) return leave(std::unexpected(r.error()));
        if (*r) return leave({});
        continue;
      }
    }
    const auto sym = symbol(lit, in, c);
    if (!sym) return leave(std::unexpected(sym.error()));
    if (*sym < 256) {
      if (n >= limit) return leave(std::unexpected(TOO_LARGE));
      room(1);
      buf[n++] = static_cast<std::uint8_t>(*sym);
      continue;
    }
    if (*sym == END_OF_BLOCK) return leave({});
    if (*sym > 285) return leave(std::unexpected("bad length"));
    const std::size_t lc = *sym - 257;
    const auto lextra = take(in, c, LENGTH_EXTRA[lc]);
    if (!lextra) return leave(std::unexpected(lextra.error()));
    const std::size_t len = LENGTH_BASE[lc] + *lextra;

    const auto dsym = symbol(dist, in, c);
    if (!dsym) return leave(std::unexpected(dsym.error()));
    if (*dsym > 29) return leave(std::unexpected("bad distance"));
    const auto dextra = take(in, c, DIST_EXTRA[*dsym]);
    if (!dextra) return leave(std::unexpected(dextra.error()));
    const std::size_t d = DIST_BASE[*dsym] + *dextra;
    if (d > n) return leave(std::unexpected("distance before the start"));
    if (len > limit - n) return leave(std::unexpected(TOO_LARGE));
    room(len + 8 <= limit - n ? len + 8 : len);
    std::uint8_t* to = buf + n;
    const std::uint8_t* from = to - d;
    if (d >= 8 && have - n >= len + 8) {
      // Eight bytes at a time, up to seven past the end; each piece reads only bytes already final.
      for (std::size_t k = 0; k < len; k += 8) std::memcpy(to + k, from + k, 8);
    } else {
      // Byte by byte, so an overlapping copy repeats the pattern.
      for (std::size_t k = 0; k < len; ++k) to[k] = from[k];
    }
    n += len;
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
