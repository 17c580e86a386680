// Sync frames: the byte form, every refusal sentence, and random frames of every kind both ways.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ombric_sync/wire.hpp"

namespace {

using namespace ombric_sync;
using wire::Bytes;
using wire::Frame;

// The sentences are spelled out here, so a change of wording in the wire code fails these tests.
const std::string wire_t_bad = "The sync frame isn't one this app reads";
const std::string wire_t_early = "The sync frame ended early";
const std::string wire_t_utf8 = "The sync frame holds text that isn't UTF-8";
const std::string wire_t_long = "A number in the sync frame is too long";

Bytes wire_t_cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SyncWire, WantExampleBytes) {
  // After magic, version and kind come the number 5, a count of 2 and the pairs 5, 3 and 200, 1.
  // 200 needs two bytes: the low seven bits, 0x48, with the top bit set to say more follows give
  // 0xC8, then 0x01.
  Frame::Want want{5, {}};
  want.vector.set(5, 3);
  want.vector.set(200, 1);
  const Bytes bytes = wire::encode(Frame{want});
  EXPECT_EQ(bytes, (Bytes{0x41, 0x53, 0x01, 0x02, 0x05, 0x02, 0x05, 0x03, 0xC8, 0x01, 0x01}));
  EXPECT_EQ(wire::decode(bytes).value(), Frame{want});
  EXPECT_EQ(wire::bad(), wire_t_bad);
}

TEST(SyncWire, DecoderRefusals) {
  // The number 5 and an empty vector make this a whole frame, so one more byte must be refused as
  // left over.
  const Bytes want = {0x41, 0x53, 0x01, 0x02, 0x05, 0x00};
  // Appended bodies of refused text go on with zeros where needed, so the frame is long enough and
  // the text itself is what fails.
  const Bytes hello_head = {0x41, 0x53, 0x01, 0x01};
  const Bytes changes_head = {0x41, 0x53, 0x01, 0x03, 0x01};  // one change
  // A change of replica 1 with the given seq, no deps, the given clock, empty labels.
  auto change = [](std::uint8_t seq, Bytes clock, Bytes ops) {
    return wire_t_cat(wire_t_cat(Bytes{0x01, seq, 0x00}, clock), wire_t_cat(Bytes{0x00, 0x00}, ops));
  };
  // Nine bytes carry 63 bits and the tenth the last one: 2^64 - 1. That clock passes with no ops,
  // but with one op clock plus count no longer fits in 64 bits and the change is refused.
  const Bytes max_clock = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  struct Case {
    const char* what;
    Bytes bytes;
    std::string want;  // empty: accepted
  };
  // The order of the checks shows here. Fewer than two bytes is no sync frame, while the bare
  // magic is one that ended early. The version is checked before the kind, so a frame of version 2
  // without a kind still gets the version sentence. Lane 65535 is FF FF 03, or 127 + 127 * 128 + 3
  // * 16384, and 65536 is one past what 16 bits hold.
  const Case cases[] = {
      {"empty", {}, wire_t_bad},
      {"one byte", {0x41}, wire_t_bad},
      {"magic only", {0x41, 0x53}, wire_t_early},
      {"version 2", {0x41, 0x53, 0x02}, "The other side syncs with version 2 and this app with 1: update the older one"},
      {"version 200", {0x41, 0x53, 200, 0x02}, "The other side syncs with version 200 and this app with 1: update the older one"},
      {"no kind", {0x41, 0x53, 0x01}, wire_t_early},
      {"kind 5", {0x41, 0x53, 0x01, 0x05}, wire_t_bad},
      {"kind 0", {0x41, 0x53, 0x01, 0x00}, wire_t_bad},
      {"wrong magic", {0x42, 0x53, 0x01, 0x02}, wire_t_bad},
      {"want with no body", {0x41, 0x53, 0x01, 0x02}, wire_t_early},
      {"want", want, ""},
      {"want and a byte", wire_t_cat(want, {0x00}), wire_t_bad},
      {"string of 10 with 3 left", wire_t_cat(hello_head, {0x0A, 'a', 'b', 'c'}), wire_t_early},
      {"FF FE text", wire_t_cat(hello_head, {0x02, 0xFF, 0xFE, 0, 0, 0, 0}), wire_t_utf8},
      {"overlong slash", wire_t_cat(hello_head, {0x02, 0xC0, 0xAF, 0, 0, 0, 0}), wire_t_utf8},
      {"surrogate", wire_t_cat(hello_head, {0x03, 0xED, 0xA0, 0x80, 0, 0, 0, 0}), wire_t_utf8},
      {"uvar of ten bytes, 81 last",
       {0x41, 0x53, 0x01, 0x02, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 0x00}, wire_t_long},
      {"uvar cut off", {0x41, 0x53, 0x01, 0x02, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, wire_t_early},
      {"lane 65535", wire_t_cat(hello_head, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00}), ""},
      {"lane 65536", wire_t_cat(hello_head, {0x00, 0x00, 0x00, 0x80, 0x80, 0x04, 0x00}), wire_t_bad},
      {"seq 0", wire_t_cat(changes_head, change(0, {0x01}, {0x00})), wire_t_bad},
      {"largest clock, no ops", wire_t_cat(changes_head, change(1, max_clock, {0x00})), ""},
      {"largest clock, one op", wire_t_cat(changes_head, change(1, max_clock, {0x01, 0x00, 0x01, 'a'})), wire_t_bad},
      {"op tag 3", wire_t_cat(changes_head, change(1, {0x01}, {0x01, 0x03, 0x01, 'a'})), wire_t_bad},
      {"op tag missing", wire_t_cat(changes_head, change(1, {0x01}, {0x01})), wire_t_early},
      {"optional flag 2", wire_t_cat(changes_head, change(1, {0x01}, {0x01, 0x02, 0x01, 'a', 0x01, 'f', 0x02})),
       wire_t_bad},
      {"optional flag missing", wire_t_cat(changes_head, change(1, {0x01}, {0x01, 0x02, 0x01, 'a', 0x01, 'f'})),
       wire_t_early},
      {"presence byte 3", {0x41, 0x53, 0x01, 0x04, 0x00, 0x00, 0x01, 0x01, 'r', 0x00, 0x00, 0x03, 0x00}, wire_t_bad},
      {"empty changes", {0x41, 0x53, 0x01, 0x03, 0x00}, ""},
      {"empty snapshot", {0x41, 0x53, 0x01, 0x04, 0x07, 0x00, 0x00}, ""},
  };
  for (const Case& c : cases) {
    auto got = wire::decode(c.bytes);
    // The text after << is evaluated only when the expectation fails, so error() isn't called on a
    // frame that was read. In the other branch "accepted" stands for a frame that got through, so
    // the mismatch is readable.
    if (c.want.empty())
      EXPECT_TRUE(got.has_value()) << c.what << ": " << got.error();
    else
      EXPECT_EQ(got ? std::string("accepted") : got.error(), c.want) << c.what;
  }
}

TEST(SyncWire, TenthByteGivesOnlyBitSixtyThree) {
  // The nine bytes before it fill bits 0 to 62, so only the lowest bit of the tenth has room. With
  // 0x03 the next bit would be bit 64; it is dropped, and both inputs read as 2^63. A tenth byte
  // with its top bit set is the too-long case above.
  for (std::uint8_t tenth : {0x01, 0x03}) {
    wire::R r{};
    const Bytes b = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, tenth};
    r.bytes = b;
    EXPECT_EQ(r.u().value(), 9223372036854775808u);
    EXPECT_EQ(r.left(), 0u);
  }
  Bytes out;
  wire::W{out}.u(std::numeric_limits<std::uint64_t>::max());
  // The writer sets just the lowest bit of the tenth byte, so the 0x03 form is read but not
  // produced for this value.
  EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
}

// A huge count in a small frame is refused by the count check, before anything is reserved.
TEST(SyncWire, CountsAreCheckedAgainstTheBytesLeft) {
  Bytes frame = {0x41, 0x53, 0x01, 0x02, 0x05};
  // One million takes three bytes, so after the zeros are added 12 bytes are left for a million
  // entries.
  wire::W{frame}.u(1000000);
  frame.resize(20, 0x00);
  EXPECT_EQ(wire::decode(frame).error(), wire_t_early);
  for (std::uint8_t kind : {0x03, 0x04}) {
    Bytes f = {0x41, 0x53, 0x01, kind};
    // A snapshot has a number and a vector before its record count, so two zero bytes fill them.
    // In a changes frame the count comes right after the header.
    if (kind == 0x04) f.insert(f.end(), {0x00, 0x00});
    // This count times an item size of three or more would wrap in 64 bits, so it also tests a
    // check that multiplies.
    wire::W{f}.u(std::numeric_limits<std::uint64_t>::max() / 2);
    f.resize(20, 0x00);
    EXPECT_EQ(wire::decode(f).error(), wire_t_early);
  }
}

struct WireGen {
  std::mt19937_64 rng;

  std::uint64_t num() {
    // Plain random values would nearly all be long, so the cases favour the edges: one byte, up to
    // three bytes, the three largest values of ten bytes, and anything.
    switch (rng() % 4) {
      case 0: return rng() % 128;
      case 1: return rng() % 20000;
      case 2: return std::numeric_limits<std::uint64_t>::max() - rng() % 3;
      default: return rng();
    }
  }
  std::string text() {
    // Pieces of one to four UTF-8 bytes, a control character and an empty one. Only whole pieces
    // are joined, so the text is valid UTF-8, which the decoder demands.
    static const char* const parts[] = {"", "a", "pos", "\x01", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "f1"};
    std::string s;
    for (std::uint64_t n = rng() % 4; n > 0; --n) s += parts[rng() % 8];
    return s;
  }
  // Absent one time in three. A present but empty text is possible as well, and the two must stay
  // different after the round trip.
  std::optional<std::string> maybe() { return rng() % 3 ? std::optional<std::string>(text()) : std::nullopt; }
  clock::Stamp stamp() { return {num(), num()}; }
  clock::Vector vector() {
    clock::Vector v;
    for (std::uint64_t n = rng() % 4; n > 0; --n) v.set(num(), num());
    return v;
  }
  state::Edits seen() {
    state::Edits e;
    for (std::uint64_t n = rng() % 3; n > 0; --n) e.emplace_back(text(), stamp());
    return e;
  }
  state::Op op() {
    switch (rng() % 3) {
      case 0: return {state::Op::Create{text()}};
      case 1: return {state::Op::Delete{text(), seen()}};
      default: return {state::Op::Set{text(), text(), maybe()}};
    }
  }
  state::State st() {
    state::State s;
    for (std::uint64_t n = rng() % 5; n > 0; --n) {
      state::Record r;
      r.made = stamp();
      // One record in three or so has no presence, which the frame must keep apart from a presence
      // that is empty.
      if (rng() % 3) r.presence = state::Presence{seen(), stamp(), rng() % 2 == 0};
      for (std::uint64_t k = rng() % 4; k > 0; --k) r.fields[text()] = state::Field{maybe(), stamp()};
      // Names are drawn from few pieces and can repeat. The later record then replaces the
      // earlier, so a state may hold fewer than were drawn.
      s.records[text()] = std::move(r);
    }
    return s;
  }
  Frame frame() {
    switch (rng() % 4) {
      // The cast keeps the low 16 bits, so the lane stays within the 65535 the decoder accepts.
      case 0: return {Frame::Hello{text(), num(), num(), static_cast<std::uint16_t>(rng()), vector()}};
      case 1: return {Frame::Want{num(), vector()}};
      case 2: {
        Frame::Changes cs;
        for (std::uint64_t n = rng() % 3; n > 0; --n) {
          // The decoder refuses seq 0, so the lowest bit is set. The clock stays below a million,
          // so adding the op count can't overflow.
          wire::Change c{text(), text(), {}, num(), num() | 1, vector(), rng() % 1000000};
          for (std::uint64_t k = rng() % 4; k > 0; --k) c.ops.push_back(op());
          cs.changes.push_back(std::move(c));
        }
        return {std::move(cs)};
      }
      default: return {Frame::Snapshot{num(), vector(), st()}};
    }
  }
};

TEST(SyncWire, RandomFramesRoundTrip) {
  WireGen gen{std::mt19937_64(265)};
  for (int i = 0; i < 2000; ++i) {
    const Frame frame = gen.frame();
    const Bytes bytes = wire::encode(frame);
    auto back = wire::decode(bytes);
    ASSERT_TRUE(back.has_value()) << back.error();
    ASSERT_EQ(*back, frame);
    // Equal frames aren't enough: encoding again must give the same bytes, so a frame has one
    // written form.
    ASSERT_EQ(wire::encode(*back), bytes);
    // Frames are prefix-free: every cut past the header ends early.
    const std::size_t cut = 4 + gen.rng() % (bytes.size() - 3);
    if (cut < bytes.size()) {
      auto cut_result = wire::decode(std::span<const std::uint8_t>(bytes).first(cut));
      ASSERT_FALSE(cut_result.has_value());
      ASSERT_EQ(cut_result.error(), wire_t_early);
    }
    // A flipped byte is either refused with one of the five sentences or read as some frame.
    Bytes damaged = bytes;
    // The mask is 1 to 255 and never 0, so the byte does change.
    damaged[gen.rng() % damaged.size()] ^= static_cast<std::uint8_t>(1 + gen.rng() % 255);
    auto d = wire::decode(damaged);
    // The version sentence holds the number that was read, so it is matched by its start. A
    // damaged frame that still reads isn't compared with anything, as the changed byte may be
    // plain data.
    if (!d) {
      const std::string& e = d.error();
      ASSERT_TRUE(e == wire_t_bad || e == wire_t_early || e == wire_t_utf8 || e == wire_t_long ||
                  e.starts_with("The other side syncs with version "))
          << e;
    }
  }
}

}  // namespace
