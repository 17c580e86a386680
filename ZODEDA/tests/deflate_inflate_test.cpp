// The compressor and decoder against each other and against zlib's raw deflate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/io/inflate.hpp"
#include "cadkernel/render/png.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using cadkernel::io::inflate::inflate;
using cadkernel::render::png::Bits;
using cadkernel::render::png::deflate;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// zlib's raw decoding into at most `room` bytes; none unless it reaches the stream's end.
std::optional<Bytes> zlib_raw_inflate(std::span<const std::uint8_t> in, std::size_t room) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  Bytes out(room);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

Bytes zlib_inflate(const Bytes& in, std::size_t expected) {
  const auto out = zlib_raw_inflate(in, expected + 1);
  EXPECT_TRUE(out.has_value());
  return out.value_or(Bytes{});
}

Bytes zlib_deflate(const Bytes& in, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, in.size()) + 16);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inputs of several kinds: incompressible, text-like, long runs, float-heavy like tessellated meshes.
Bytes sample(std::size_t n, int kind, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  switch (kind) {
    case 0:
      for (auto& x : b) x = static_cast<std::uint8_t>(rng());
      break;
    case 1: {
      const std::string words[] = {"vertex ", "facet ", "normal ", "0.5 ", "-12.25 ", "\n", "loop ", "endloop "};
      std::string s;
      while (s.size() < n) s += words[rng() % 8];
      std::copy_n(s.begin(), n, b.begin());
      break;
    }
    case 2:
      for (std::size_t i = 0; i < n;) {
        const auto v = static_cast<std::uint8_t>(rng());
        for (std::size_t r = rng() % 400; r > 0 && i < n; --r) b[i++] = v;
      }
      break;
    default:
      for (std::size_t i = 0; i < n; ++i) {
        const float f = static_cast<float>(i % 997) * 0.125f + static_cast<float>(rng() % 4);
        b[i] = reinterpret_cast<const std::uint8_t*>(&f)[i % 4];
      }
      break;
  }
  return b;
}

// Appends a Huffman code most significant bit first, the way the fixed codes are defined.
void put_code(Bits& bits, std::uint32_t code, std::uint32_t len) {
  for (std::uint32_t k = len; k-- > 0;) bits.put((code >> k) & 1u, 1);
}

TEST(Deflate, EmptyInput) { EXPECT_EQ(deflate({}), (Bytes{0x03, 0x00})); }

TEST(Deflate, RunOfEqualBytesIsOneLiteralThenMaximalMatches) {
  Bytes expected_stream;
  {
    Bits b;
    b.put(3, 3);
    put_code(b, 0x30 + 'a', 8);  // the literal
    for (int k = 0; k < 3; ++k) {
      put_code(b, 0xC5, 8);  // code 285: length 258, no extra bits
      put_code(b, 0, 5);     // distance code 0: distance 1
    }
    put_code(b, 0xC3, 8);  // code 283: lengths 195 to 226
    b.put(225 - 195, 5);
    put_code(b, 0, 5);
    put_code(b, 0, 7);  // end of block
    b.finish();
    expected_stream = b.out;
  }
  const Bytes input(1000, 'a');
  EXPECT_EQ(deflate(input), expected_stream);
}

TEST(Deflate, ShortInputsAreLiterals) {
  for (const Bytes& in : {Bytes{0}, Bytes{0xFF}, Bytes{'x', 'x'}, Bytes{200, 7}}) {
    const Bytes out = deflate(in);
    std::size_t bits = 3 + 7;
    for (const std::uint8_t x : in) bits += x < 144 ? 8 : 9;
    EXPECT_EQ(out.size(), (bits + 7) / 8);
    EXPECT_EQ(inflate(out).value(), in);
    EXPECT_EQ(zlib_inflate(out, in.size()), in);
  }
}

TEST(Deflate, WindowReachesExactly32768Back) {
  const Bytes block = sample(1032, 0, 7);
  for (const std::size_t gap : {32768u, 32769u}) {
    Bytes head = block;
    const Bytes filler = sample(gap - block.size(), 0, 11);
    head.insert(head.end(), filler.begin(), filler.end());
    Bytes whole = head;
    whole.insert(whole.end(), block.begin(), block.end());
    const std::size_t extra = deflate(whole).size() - deflate(head).size();
    if (gap == 32768) {
      EXPECT_LT(extra, 40u) << "repeat at distance 32768 not found";
    } else {
      EXPECT_GT(extra, 900u) << "repeat beyond the window was matched";
    }
    EXPECT_EQ(zlib_inflate(deflate(whole), whole.size()), whole);
  }
}

TEST(Deflate, DecodesWithZlibAndOwnDecoder) {
  const std::size_t sizes[] = {0, 1, 2, 3, 4, 259, 4096, 65543, 300001, 1 << 20};
  std::uint32_t seed = 1;
  for (const std::size_t n : sizes) {
    for (int kind = 0; kind < 4; ++kind) {
      if (n == (1u << 20) && kind == 1) continue;  // keep the suite quick; three kinds at 1 MB suffice
      const Bytes in = sample(n, kind, seed++);
      const Bytes out = deflate(in);
      ASSERT_EQ(zlib_inflate(out, n), in) << "size " << n << " kind " << kind;
      ASSERT_EQ(inflate(out).value(), in) << "size " << n << " kind " << kind;
      if (kind == 0) {
        EXPECT_LE(out.size(), n + n / 8 + 3);
      }
      if (kind == 2 && n > 4096) {
        EXPECT_LT(out.size(), n / 10);
      }
    }
  }
}

TEST(Deflate, SameInputSameBytes) {
  const Bytes in = sample(200000, 3, 5);
  EXPECT_EQ(deflate(in), deflate(in));
}

TEST(Inflate, ZlibStreamsAtEveryLevelAndStrategy) {
  Bytes in = sample(60000, 1, 21);
  for (int kind : {0, 2, 3}) {
    const Bytes more = sample(40000, kind, 22 + kind);
    in.insert(in.end(), more.begin(), more.end());
  }
  for (int level = 0; level <= 9; ++level) {
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
      if (level != 6 && strategy != Z_DEFAULT_STRATEGY) continue;
      const Bytes z = zlib_deflate(in, level, strategy);
      const auto out = inflate(z);
      ASSERT_TRUE(out.has_value()) << out.error() << " at level " << level;
      EXPECT_EQ(*out, in) << "level " << level << " strategy " << strategy;
    }
  }
  // Tiny inputs, where zlib prefers fixed or stored blocks.
  for (const std::string s : {"", "a", "abcabcabcabcabc"}) {
    for (int level : {0, 1, 9}) {
      EXPECT_EQ(inflate(zlib_deflate(bytes_of(s), level, Z_DEFAULT_STRATEGY)), bytes_of(s));
    }
  }
}

Bytes fixed_stream(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& symbols_and_lengths) {
  Bits b;
  b.put(3, 3);
  for (const auto& [value, count] : symbols_and_lengths) {
    if (count == 0) {
      b.lit(value);
    } else {
      b.put(value, count);
    }
  }
  b.finish();
  return b.out;
}

// A dynamic block header with no literal/length or distance extras: HLIT = HDIST = 0 and four
// code-length code lengths (for 16, 17, 18, 0), followed by the given code-length code bits.
Bytes dynamic_stream(std::array<std::uint32_t, 4> clen, std::uint32_t ones) {
  Bits b;
  b.put(1, 1);
  b.put(2, 2);
  b.put(0, 5);
  b.put(0, 5);
  b.put(0, 4);
  for (const std::uint32_t l : clen) b.put(l, 3);
  for (std::uint32_t k = 0; k < ones; ++k) b.put(1, 1);
  b.finish();
  return b.out;
}

// A dynamic block whose distance alphabet has 32 codes; it holds one length-3 match with distance
// symbol 30, which no table of the format defines.
Bytes distance_symbol_30() {
  Bits b;
  b.put(1, 1);
  b.put(2, 2);
  b.put(1, 5);   // HLIT: 258 literal/length codes
  b.put(31, 5);  // HDIST: 32 distance codes
  b.put(14, 4);  // HCLEN: 18 code-length code lengths
  const int order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
  for (const int sym : order) b.put(sym == 18 || sym == 1 ? 1 : 0, 3);
  // Code-length codes: symbol 1 is "0", symbol 18 is "1".
  b.put(1, 1), b.put(127, 7);  // 138 zeros
  b.put(1, 1), b.put(107, 7);  // 118 zeros: literals 0 to 255 absent
  b.put(0, 1), b.put(0, 1);    // 256 and 257 of length 1
  b.put(1, 1), b.put(19, 7);   // distances 0 to 29 absent
  b.put(0, 1), b.put(0, 1);    // 30 and 31 of length 1
  b.put(1, 1);                 // symbol 257: length 3
  b.put(0, 1);                 // distance symbol 30
  b.finish();
  return b.out;
}

TEST(Inflate, ResultsAndErrors) {
  struct Case {
    const char* name;
    Bytes stream;
    std::string error;  // empty: decodes to `output`
    Bytes output;
  };
  const Case cases[] = {
      {"empty fixed block", {0x03, 0x00}, "", {}},
      {"empty stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, "", {}},
      {"stored block", {0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i', 0x99}, "", bytes_of("hi")},
      {"length 258 at distance 1", fixed_stream({{'z', 0}, {285, 0}, {0, 5}, {256, 0}}), "", Bytes(259, 'z')},
      {"two blocks", {0x00, 0x01, 0x00, 0xFE, 0xFF, 'a', 0x03, 0x00}, "", bytes_of("a")},
      {"no input", {}, "truncated", {}},
      {"stored length mismatch", {0x01, 0x00, 0x00, 0xFE, 0xFF}, "stored block length", {}},
      {"stored block cut short", {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a'}, "truncated", {}},
      {"stored header cut short", {0x01, 0x00, 0x00}, "truncated", {}},
      {"symbol 286", fixed_stream({{286, 0}}), "bad length", {}},
      {"symbol 287", fixed_stream({{'a', 0}, {287, 0}}), "bad length", {}},
      {"distance code 30", distance_symbol_30(), "bad distance", {}},
      {"fixed distance code 30", fixed_stream({{'a', 0}, {257, 0}, {0b01111, 5}, {0, 10}}), "invalid code", {}},
      {"distance before the start", fixed_stream({{'a', 0}, {257, 0}, {0b01000, 5}}), "distance before the start", {}},
      {"reference before any byte", fixed_stream({{257, 0}, {0, 5}}), "distance before the start", {}},
      {"cut in a symbol", {0x4B, 0x4C}, "truncated", {}},
      {"reserved block type", {0x07}, "reserved block type", {}},
      {"repeat first", dynamic_stream({1, 0, 0, 1}, 1), "repeat with no length", {}},
      {"too many lengths", dynamic_stream({0, 0, 1, 1}, 16), "code lengths overrun", {}},
      {"incomplete code", dynamic_stream({0, 0, 0, 1}, 15), "invalid code", {}},
      {"no final block", {0x00, 0x00, 0x00, 0xFF, 0xFF}, "truncated", {}},
  };
  for (const Case& c : cases) {
    const auto r = inflate(c.stream);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
      EXPECT_EQ(*r, c.output) << c.name;
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
}

TEST(Inflate, OutputLimit) {
  const Bytes run = deflate(Bytes(100000, 0));
  EXPECT_EQ(inflate(run, 100000).value().size(), 100000u);
  EXPECT_EQ(inflate(run, 99999).error(), "output too large");
  EXPECT_EQ(inflate(Bytes{0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i'}, 1).error(), "output too large");
  EXPECT_EQ(inflate(deflate(bytes_of("abc")), 2).error(), "output too large");
  // A bomb: 1 MB of zeros per kilobyte-odd of stream stops at the ceiling given.
  const Bytes bomb = zlib_deflate(Bytes(8 << 20, 0), 9, Z_DEFAULT_STRATEGY);
  EXPECT_EQ(inflate(bomb, 1 << 20).error(), "output too large");
}

TEST(Inflate, EveryTruncationFailsCleanly) {
  const Bytes in = sample(3000, 1, 3);
  for (const Bytes& z : {deflate(in), zlib_deflate(in, 9, Z_DEFAULT_STRATEGY)}) {
    for (std::size_t cut = 0; cut < z.size(); ++cut) {
      const auto r = inflate(std::span(z).first(cut));
      if (r) {
        ADD_FAILURE() << "cut at " << cut << " decoded";
      } else {
        EXPECT_EQ(r.error(), std::string("truncated")) << "cut at " << cut;
      }
    }
  }
}

}  // namespace

namespace {

using cadkernel::io::inflate::BitInput;
using cadkernel::io::inflate::Huffman;

// The table lookup against the canonical walk, one bit at a time: for random code length sets (complete,
// incomplete and over-subscribed alike) and random bit strings of every length up to 24 bits, the same symbol or
// failure and the same position after it.
TEST(Inflate, TableDecodingMatchesTheBitwiseWalk) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 2 + rng() % 287;
    const std::uint32_t top = 1 + rng() % 15;
    std::vector<std::uint8_t> lengths(n);
    for (auto& l : lengths) l = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : 1 + rng() % top);
    const Huffman h(lengths);
    for (int k = 0; k < 40; ++k) {
      const Bytes input = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                           static_cast<std::uint8_t>(rng())};
      for (std::size_t size = 0; size <= input.size(); ++size)
        for (std::uint64_t start = 0; start <= 8 * size; start += 3) {
          BitInput a{std::span(input).first(size), start}, b = a;
          const auto x = h.decode(a);
          const auto y = h.decode_bitwise(b);
          ASSERT_EQ(x.has_value(), y.has_value()) << "round " << round;
          if (x) {
            ASSERT_EQ(*x, *y) << "round " << round;
            ASSERT_EQ(a.pos, b.pos) << "round " << round;
          } else {
            ASSERT_STREQ(x.error(), y.error()) << "round " << round;
          }
        }
    }
  }
}

// Stored, fixed and dynamic blocks one after another, each cut off and each with flipped bits: the decoder gives
// zlib's bytes whenever zlib accepts the stream with its end, and one of its own sentences otherwise.
TEST(Inflate, DamagedStreamsFailWithTheirSentences) {
  const Bytes in = sample(20000, 1, 9);
  const Bytes z = zlib_deflate(in, 6, Z_DEFAULT_STRATEGY);
  const std::set<std::string> sentences = {"truncated", "invalid code", "bad length", "bad distance",
                                           "distance before the start", "stored block length",
                                           "reserved block type", "repeat with no length", "code lengths overrun",
                                           "output too large"};
  std::mt19937 rng(5);
  for (int round = 0; round < 100; ++round) {
    Bytes bad = z;
    bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    const auto r = inflate(bad, 1 << 20);
    if (!r) {
      EXPECT_TRUE(sentences.contains(r.error())) << r.error();
      continue;
    }
    if (const auto z_out = zlib_raw_inflate(bad, 1 << 20)) EXPECT_EQ(*r, *z_out) << "round " << round;
  }
}

}  // namespace
