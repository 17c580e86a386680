// The compressor and decoder against each other and against zlib's raw deflate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <expected>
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
  // Zeroing the structure selects zlib's default allocators, which must be settled before the init
  // call.
  z_stream z{};
  // A negative window size asks for raw deflate data without header or checksum; 15 stands for a
  // window of 2^15 = 32768 bytes.
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  Bytes out(room);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The using declarations above hide zlib's function from ordinary lookup. It is found here
  // through the type of &z, which lives in the global namespace, and the argument types then pick
  // it over the library's own inflate.
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Releases zlib's state before either return, so a damaged stream does not leak it.
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

Bytes zlib_inflate(const Bytes& in, std::size_t expected) {
  // One byte more than expected, so that output which is too long shows up as a difference instead
  // of being cut to fit. It also gives zlib a real buffer when nothing is expected.
  const auto out = zlib_raw_inflate(in, expected + 1);
  EXPECT_TRUE(out.has_value());
  return out.value_or(Bytes{});
}

Bytes zlib_deflate(const Bytes& in, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  // deflateBound needs an initialised stream. With this much room a single Z_FINISH call can
  // complete, which the check on Z_STREAM_END relies on.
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
  // The same size, kind and seed give the same bytes, so WindowReachesExactly32768Back can tell
  // its block and filler apart by seed alone.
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
        // Runs are 0 to 399 bytes long. The inner loop advances i and stops at n, so the last run
        // may be cut short; a run of 0 just leads to another draw.
        const auto v = static_cast<std::uint8_t>(rng());
        for (std::size_t r = rng() % 400; r > 0 && i < n; --r) b[i++] = v;
      }
      break;
    default:
      for (std::size_t i = 0; i < n; ++i) {
        // Takes one byte from a new float at each position, cycling through the four byte places.
        // The values are multiples of 0.125 up to 127.5, ten significant bits at most, so the
        // lowest byte is zero and repeats come often.
        const float f = static_cast<float>(i % 997) * 0.125f + static_cast<float>(rng() % 4);
        b[i] = reinterpret_cast<const std::uint8_t*>(&f)[i % 4];
      }
      break;
  }
  return b;
}

// Appends a Huffman code most significant bit first, the way the fixed codes are defined.
void put_code(Bits& bits, std::uint32_t code, std::uint32_t len) {
  // Bits::put writes the lowest bit first, while Huffman codes are sent from the top, so the code
  // goes out one bit at a time. For code 110 of length 3 the calls send 1, 1, 0. The test and
  // decrement in one step keep the unsigned k from passing below zero.
  for (std::uint32_t k = len; k-- > 0;) bits.put((code >> k) & 1u, 1);
}

// A final block with fixed codes that holds just the end symbol: bits 1, 1, 0 for the header and
// seven zeros, ten bits in two bytes.
TEST(Deflate, EmptyInput) { EXPECT_EQ(deflate({}), (Bytes{0x03, 0x00})); }

TEST(Deflate, RunOfEqualBytesIsOneLiteralThenMaximalMatches) {
  Bytes expected_stream;
  {
    Bits b;
    // Value 3 in three bits, lowest first: final block 1, then type 1 (fixed codes) as 1, 0.
    b.put(3, 3);
    // In the fixed code, literals 0 to 143 are 0x30 plus the value in 8 bits, so 'a' becomes 0x91.
    put_code(b, 0x30 + 'a', 8);  // the literal
    // 1000 = 1 literal + 3 · 258 + 225. Distance 1 lets each match copy the byte before it over
    // and over.
    for (int k = 0; k < 3; ++k) {
      put_code(b, 0xC5, 8);  // code 285: length 258, no extra bits
      put_code(b, 0, 5);     // distance code 0: distance 1
    }
    put_code(b, 0xC3, 8);  // code 283: lengths 195 to 226
    // The extra bits hold the offset within the range of the code, 30 here. They are plain
    // numbers, so they go through put and not put_code.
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
    // Three header bits and the seven bits of the end symbol. Literals below 144 cost 8 bits, the
    // others 9: for {200, 7} that is 10 + 9 + 8 = 27 bits, rounded up to 4 bytes. Two equal bytes
    // stay literals because a match needs at least three.
    std::size_t bits = 3 + 7;
    for (const std::uint8_t x : in) bits += x < 144 ? 8 : 9;
    EXPECT_EQ(out.size(), (bits + 7) / 8);
    EXPECT_EQ(inflate(out).value(), in);
    EXPECT_EQ(zlib_inflate(out, in.size()), in);
  }
}

TEST(Deflate, WindowReachesExactly32768Back) {
  // 1032 = 4 · 258, so the repeat can be covered by four matches of full length. Random bytes give
  // the compressor nothing else to match.
  const Bytes block = sample(1032, 0, 7);
  for (const std::size_t gap : {32768u, 32769u}) {
    Bytes head = block;
    // The filler pads the first copy up to gap bytes, so the second copy starts exactly gap bytes
    // after the first.
    const Bytes filler = sample(gap - block.size(), 0, 11);
    head.insert(head.end(), filler.begin(), filler.end());
    Bytes whole = head;
    whole.insert(whole.end(), block.begin(), block.end());
    // Compressing with and without the repeat isolates its cost. Four matches take about 13 bytes
    // in fixed codes, while 1032 random literals take about a byte each, so limits of 40 and 900
    // separate the two outcomes clearly.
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
  // The small sizes sit around the shortest match of 3, 259 is one literal plus one full match,
  // and 65543 is just above 65535, the most a stored block can hold.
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
        // No literal costs more than 9 bits in the fixed code, so n bytes need at most n + n / 8,
        // and 3 more bytes cover the header, the end symbol and the rounding.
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

// The input joins text, noise, runs and floats, 180000 bytes in all, so that the best coding
// changes along the stream. Level 0 brings in stored blocks.
TEST(Inflate, ZlibStreamsAtEveryLevelAndStrategy) {
  Bytes in = sample(60000, 1, 21);
  for (int kind : {0, 2, 3}) {
    const Bytes more = sample(40000, kind, 22 + kind);
    in.insert(in.end(), more.begin(), more.end());
  }
  for (int level = 0; level <= 9; ++level) {
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
      // The other four strategies run at level 6 alone, which makes 10 + 4 = 14 streams.
      if (level != 6 && strategy != Z_DEFAULT_STRATEGY) continue;
      const Bytes z = zlib_deflate(in, level, strategy);
      const auto out = inflate(z);
      // Reading out.error() here is allowed because gtest evaluates the streamed text just when
      // the check fails.
      ASSERT_TRUE(out.has_value()) << out.error() << " at level " << level;
      EXPECT_EQ(*out, in) << "level " << level << " strategy " << strategy;
    }
  }
  // Tiny inputs, where zlib prefers fixed or stored blocks.
  for (const std::string s : {"", "a", "abcabcabcabcabc"}) {
    for (int level : {0, 1, 9}) {
      // Comparing an expected with plain bytes is true just when it holds a value and the value
      // matches, so a decoding error fails here too.
      EXPECT_EQ(inflate(zlib_deflate(bytes_of(s), level, Z_DEFAULT_STRATEGY)), bytes_of(s));
    }
  }
}

// Builds one final fixed-code block from pairs. A pair with count 0 is a literal or length symbol,
// any other pair is that many raw bits, lowest first. Distance codes therefore have to be given
// with their bits reversed: 0b01000 is sent as 0, 0, 0, 1, 0, which is code 2, distance 3. The end
// symbol 256 is not added, the caller lists it where a complete block is wanted.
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
  // The counts are stored less their minimum: 0 means 257 literal/length codes, 1 distance code
  // and 4 code-length lengths.
  b.put(0, 5);
  b.put(0, 5);
  b.put(0, 4);
  for (const std::uint32_t l : clen) b.put(l, 3);
  // What a row of ones means depends on clen. With {1, 0, 0, 1} symbol 0 gets code "0" and 16 gets
  // "1", so a single 1 asks for a repeat before any length exists. With {0, 0, 1, 1} a 1 selects
  // symbol 18 and seven more ones make 11 + 127 = 138 zeros; twice that is 276, past the 258
  // lengths declared. With {0, 0, 0, 1} no code starts with 1, and 15 ones match nothing.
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
  // The order in which the format sends these lengths. Symbol 1 is the eighteenth, so the header
  // has to announce 18 of them; the last one, 15, stays out.
  const int order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
  // Two codes of length 1 form a complete code, and equal lengths are numbered in symbol order,
  // which gives symbol 1 the code "0".
  for (const int sym : order) b.put(sym == 18 || sym == 1 ? 1 : 0, 3);
  // Code-length codes: symbol 1 is "0", symbol 18 is "1".
  b.put(1, 1), b.put(127, 7);  // 138 zeros
  // 138 + 118 = 256 lengths so far; with 2 + 30 + 2 more the total is 290 = 258 + 32, exactly what
  // the header declares.
  b.put(1, 1), b.put(107, 7);  // 118 zeros: literals 0 to 255 absent
  b.put(0, 1), b.put(0, 1);    // 256 and 257 of length 1
  b.put(1, 1), b.put(19, 7);   // distances 0 to 29 absent
  b.put(0, 1), b.put(0, 1);    // 30 and 31 of length 1
  // Symbols 256 and 257 have the codes "0" and "1". No byte has been written yet, so the case also
  // shows that the symbol is refused before its distance is compared with the output.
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
  // Stored blocks carry their length, low byte first, and then its complement: 2 is 02 00,
  // followed by FD FF. The byte 0x99 after the final block is left unread. The two cases with
  // distance code 30 differ in their table: the fixed table gives that code no symbol, hence
  // "invalid code", while the dynamic one defines it and the symbol itself is refused.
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
  // The limit is inclusive: output of exactly that size is accepted.
  EXPECT_EQ(inflate(run, 100000).value().size(), 100000u);
  // The limit is checked on three paths: this stream passes it inside a match, the next one in a
  // stored block, and the one after it with a literal.
  EXPECT_EQ(inflate(run, 99999).error(), "output too large");
  EXPECT_EQ(inflate(Bytes{0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i'}, 1).error(), "output too large");
  EXPECT_EQ(inflate(deflate(bytes_of("abc")), 2).error(), "output too large");
  // A bomb: 1 MB of zeros per kilobyte-odd of stream stops at the ceiling given.
  const Bytes bomb = zlib_deflate(Bytes(8 << 20, 0), 9, Z_DEFAULT_STRATEGY);
  // The full output would be 8 MB; the ceiling is 1 MB.
  EXPECT_EQ(inflate(bomb, 1 << 20).error(), "output too large");
}

TEST(Inflate, EveryTruncationFailsCleanly) {
  const Bytes in = sample(3000, 1, 3);
  for (const Bytes& z : {deflate(in), zlib_deflate(in, 9, Z_DEFAULT_STRATEGY)}) {
    // Starts with no bytes at all and stops one short of the whole stream. Even the last byte
    // holds bits of the end symbol, so no shorter prefix is complete.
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
    // Alphabets of 2 to 288 symbols, 288 being the size of the fixed literal/length code.
    const std::size_t n = 2 + rng() % 287;
    const std::uint32_t top = 1 + rng() % 15;
    std::vector<std::uint8_t> lengths(n);
    // About a third of the symbols get length 0 and so have no code; the others get 1 up to top,
    // which is at most 15, the longest code in the format.
    for (auto& l : lengths) l = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : 1 + rng() % top);
    const Huffman h(lengths);
    for (int k = 0; k < 40; ++k) {
      const Bytes input = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                           static_cast<std::uint8_t>(rng())};
      // Cutting the input at 0 to 3 bytes and starting inside a byte brings the lookup to places
      // where fewer bits remain than a table index may want.
      for (std::size_t size = 0; size <= input.size(); ++size)
        for (std::uint64_t start = 0; start <= 8 * size; start += 3) {
          // Both readers start from the same state, and each lookup advances its own copy.
          BitInput a{std::span(input).first(size), start}, b = a;
          const auto x = h.decode(a);
          const auto y = h.decode_bitwise(b);
          ASSERT_EQ(x.has_value(), y.has_value()) << "round " << round;
          if (x) {
            ASSERT_EQ(*x, *y) << "round " << round;
            // The position matters as much as the symbol: reading a bit too many would shift
            // everything that follows in the stream.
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
  // The complete list of sentences this test accepts. A new error text in the decoder has to be
  // added here as well.
  const std::set<std::string> sentences = {"truncated", "invalid code", "bad length", "bad distance",
                                           "distance before the start", "stored block length",
                                           "reserved block type", "repeat with no length", "code lengths overrun",
                                           "output too large"};
  std::mt19937 rng(5);
  for (int round = 0; round < 100; ++round) {
    Bytes bad = z;
    // Flips exactly one bit in one byte, so the length of the stream stays the same.
    bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    // A flipped bit can turn a short match into a long one, and the limit of 1 MB bounds what a
    // damaged stream may produce.
    const auto r = inflate(bad, 1 << 20);
    if (!r) {
      EXPECT_TRUE(sentences.contains(r.error())) << r.error();
      continue;
    }
    // Bytes are compared where zlib also reaches the end of the stream. Where zlib refuses a
    // stream that decoded here, nothing is compared.
    if (const auto z_out = zlib_raw_inflate(bad, 1 << 20)) {
      EXPECT_EQ(*r, *z_out) << "round " << round;
    }
  }
}

}  // namespace

namespace {

using cadkernel::io::inflate::BitInput;
using cadkernel::io::inflate::Huffman;
using cadkernel::io::inflate::Step;

// A plain decoder for reference: every bit through BitInput and every code through the bitwise walk, each check
// in the format's order. The real one must agree with it on every stream, sentence for sentence.
std::expected<Bytes, std::string> reference_inflate(std::span<const std::uint8_t> data, std::size_t limit) {
  // Smallest length for symbols 257 to 285, indexed by symbol - 257; LEXTRA tells how many bits to
  // add. Symbol 266 has base 13 and one extra bit, so it covers 13 and 14. Symbol 285 is 258 with
  // no extra bits.
  static constexpr std::uint16_t LBASE[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr std::uint8_t LEXTRA[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  // The same scheme for distance symbols 0 to 29. The last one reaches 24577 + 8191 = 32768, the
  // size of the window.
  static constexpr std::uint16_t DBASE[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                            33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static constexpr std::uint8_t DEXTRA[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  // The reader and the output are shared by all blocks: run captures them by reference, so the bit
  // position carries on, and a match may reach back into an earlier block.
  BitInput in{data, 0};
  Bytes out;
  const auto fail = [](const char* s) { return std::unexpected(std::string(s)); };
  const auto run = [&](const Huffman& lit, const Huffman& dist) -> Step<void> {
    for (;;) {
      const auto sym = lit.decode_bitwise(in);
      if (!sym) return std::unexpected(sym.error());
      if (*sym < 256) {
        // Tested before the byte is stored, so out does not grow past limit. The subtraction limit
        // - out.size() further down depends on that.
        if (out.size() >= limit) return std::unexpected("output too large");
        out.push_back(static_cast<std::uint8_t>(*sym));
        continue;
      }
      if (*sym == 256) return {};
      // The fixed code has codes for 286 and 287, but no length belongs to them. The test also
      // keeps the table index within its 29 entries.
      if (*sym > 285) return std::unexpected("bad length");
      const auto le = in.bits(LEXTRA[*sym - 257]);
      if (!le) return std::unexpected(le.error());
      const std::size_t len = LBASE[*sym - 257] + *le;
      const auto ds = dist.decode_bitwise(in);
      if (!ds) return std::unexpected(ds.error());
      if (*ds > 29) return std::unexpected("bad distance");
      const auto de = in.bits(DEXTRA[*ds]);
      if (!de) return std::unexpected(de.error());
      const std::size_t d = DBASE[*ds] + *de;
      // This comes before the limit check. When both apply, the order decides which sentence is
      // reported, and the real decoder has to report the same one.
      if (d > out.size()) return std::unexpected("distance before the start");
      if (len > limit - out.size()) return std::unexpected("output too large");
      // Copied one byte at a time because len may exceed d: the later bytes repeat ones this loop
      // has just written. With d = 1 the last byte is repeated len times.
      for (std::size_t k = 0; k < len; ++k) out.push_back(out[out.size() - d]);
    }
  };
  for (;;) {
    const auto last = in.bit();
    if (!last) return fail(last.error());
    const auto type = in.bits(2);
    if (!type) return fail(type.error());
    Step<void> r;
    if (*type == 0) {
      // Stored data starts at the next byte boundary, so the rest of the current byte is skipped:
      // after the three header bits at position 3, (3 + 7) / 8 gives byte 1.
      std::size_t at = static_cast<std::size_t>((in.pos + 7) / 8);
      if (at + 4 > data.size()) return fail("truncated");
      const std::size_t len = data[at] | data[at + 1] << 8;
      // The second number is the complement of the first, so the two differ in all 16 bits: 0x0002
      // ^ 0xFFFD = 0xFFFF.
      if ((len ^ (data[at + 2] | data[at + 3] << 8)) != 0xFFFF) return fail("stored block length");
      at += 4;
      // at is no larger than data.size() after the check above, so the subtraction cannot wrap.
      if (data.size() - at < len) return fail("truncated");
      if (len > limit - out.size()) return fail("output too large");
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + len));
      // at counts bytes and pos counts bits, and the next block header follows directly.
      in.pos = (at + len) * 8;
    } else if (*type == 1) {
      // The fixed code lengths: 8 bits for 0 to 143, 9 for 144 to 255, 7 for 256 to 279 and 8
      // again up to 287. With 30 distance codes of 5 bits, two of the 32 patterns stay unassigned
      // and decode as "invalid code".
      std::vector<std::uint8_t> l(288, 8), d(30, 5);
      std::fill(l.begin() + 144, l.begin() + 256, 9);
      std::fill(l.begin() + 256, l.begin() + 280, 7);
      r = run(Huffman(l), Huffman(d));
    } else if (*type == 2) {
      // Each count is read just if the one before it succeeded; otherwise the error is passed
      // along, so testing hclen covers all three.
      const auto hlit = in.bits(5), hdist = hlit ? in.bits(5) : hlit, hclen = hdist ? in.bits(4) : hdist;
      if (!hclen) return fail(hclen.error());
      static constexpr int ORDER[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
      std::vector<std::uint8_t> cl(19, 0);
      // At most 15 + 4 = 19 entries, the size of ORDER. Symbols whose length is not sent keep 0
      // and have no code.
      for (std::uint32_t k = 0; k < *hclen + 4; ++k) {
        const auto v = in.bits(3);
        if (!v) return fail(v.error());
        cl[ORDER[k]] = static_cast<std::uint8_t>(*v);
      }
      const Huffman clh(cl);
      const std::size_t nlit = *hlit + 257, total = nlit + *hdist + 1;
      // One list for both alphabets, because a repeat may run from the literal/length codes into
      // the distance codes. It is split after it is full.
      std::vector<std::uint8_t> lens;
      while (lens.size() < total) {
        const auto s = clh.decode_bitwise(in);
        if (!s) return fail(s.error());
        if (*s < 16) {
          lens.push_back(static_cast<std::uint8_t>(*s));
          continue;
        }
        if (*s == 16 && lens.empty()) return fail("repeat with no length");
        // Symbol 16 repeats the last length 3 to 6 times (2 bits), 17 writes 3 to 10 zeros (3
        // bits), and 18 writes 11 to 138 zeros (7 bits).
        const std::uint32_t extra = *s == 16 ? 2 : *s == 17 ? 3 : 7;
        const auto rep = in.bits(extra);
        if (!rep) return fail(rep.error());
        const std::uint8_t v = *s == 16 ? lens.back() : 0;
        lens.insert(lens.end(), (*s == 18 ? 11 : 3) + *rep, v);
        // Checked after inserting, so the list may exceed total by up to 137 entries before this
        // stops it.
        if (lens.size() > total) return fail("code lengths overrun");
      }
      r = run(Huffman(std::span(lens).first(nlit)), Huffman(std::span(lens).subspan(nlit)));
    } else {
      return fail("reserved block type");
    }
    if (!r) return fail(r.error());
    // Whatever follows the final block is ignored.
    if (*last) return out;
  }
}

// Random inputs through zlib at random levels, strategies and window sizes, then cut short, bit-flipped or
// byte-scrambled: the decoder agrees with the plain reference on every stream (bytes or sentence), and with zlib
// whenever zlib decodes the stream to its end.
TEST(Inflate, AgreesWithReferenceAndZlibOnRandomStreams) {
  std::mt19937 rng(23);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (int round = 0; round < 60; ++round) {
    Bytes in;
    // The bound is drawn anew at each test. The first piece is certain and there are at most four.
    for (int piece = 0; piece < 1 + static_cast<int>(rng() % 4); ++piece) {
      const Bytes more = sample(rng() % (round % 10 == 0 ? 300000 : 30000), static_cast<int>(rng() % 4), rng());
      in.insert(in.end(), more.begin(), more.end());
    }
    const int level = static_cast<int>(rng() % 10);
    const int strategy = strategies[rng() % 5];
    z_stream z{};
    // Raw streams with windows of 2^9 to 2^15 bytes and memory levels 1 to 9, so that block sizes
    // and match distances vary from round to round.
    ASSERT_EQ(deflateInit2(&z, level, Z_DEFLATED, -static_cast<int>(9 + rng() % 7), 1 + static_cast<int>(rng() % 9),
                           strategy),
              Z_OK);
    Bytes packed(deflateBound(&z, in.size()) + 64);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.resize(z.total_out);
    deflateEnd(&z);

    const auto whole = inflate(packed);
    ASSERT_TRUE(whole.has_value()) << whole.error() << " round " << round;
    ASSERT_EQ(*whole, in) << "round " << round;

    for (int damage = 0; damage < 12; ++damage) {
      Bytes bad = packed;
      // The stream is not empty even for empty input, so the remainder is defined, and at is a
      // valid index.
      const std::size_t at = rng() % bad.size();
      switch (damage % 3) {
        // at is below the size, so at least one byte is cut off.
        case 0: bad.resize(at); break;
        case 1: bad[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        default:
          // Overwrites 1 to 40 bytes from at on, stopping at the end of the stream.
          for (std::size_t k = at; k < std::min(bad.size(), at + 1 + rng() % 40); ++k)
            bad[k] = static_cast<std::uint8_t>(rng());
      }
      // Damage 3, 7 and 11 get a limit somewhere between nothing and the full size, one for each
      // kind of damage. The others get 4096 bytes beyond the original, so that output may grow a
      // little without meeting the limit.
      const std::size_t limit = damage % 4 == 3 ? rng() % (in.size() + 1) : in.size() + 4096;
      const auto got = inflate(bad, limit);
      const auto want = reference_inflate(bad, limit);
      ASSERT_EQ(got.has_value(), want.has_value()) << "round " << round << " damage " << damage;
      if (got) {
        ASSERT_EQ(*got, *want) << "round " << round << " damage " << damage;
        if (const auto z_out = zlib_raw_inflate(bad, limit)) {
          EXPECT_EQ(*got, *z_out) << "round " << round;
        }
      } else {
        // Identical sentences mean that both decoders meet the same first error, so the order of
        // the checks in the reference is part of what is tested.
        ASSERT_EQ(got.error(), want.error()) << "round " << round << " damage " << damage;
      }
    }
  }
}

}  // namespace
