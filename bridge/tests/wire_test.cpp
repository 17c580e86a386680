// Relay envelopes: every refusal in its order, the channel-name rule, and the head's fields both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "ombric_bridge/wire.hpp"

namespace {

using ombric_bridge::wire::Bytes;
using ombric_bridge::wire::Envelope;
using ombric_bridge::wire::valid_channel;
using ombric_bridge::wire::WireError;

// A head with the given version, flags and name length byte, then the name bytes.
Bytes wire_t_frame(std::uint8_t version, std::uint8_t flags, const std::string& name, std::size_t n_byte) {
  // The head is 23 bytes, with the name's length last at offset 22. That length is passed apart
  // from the name so that a test can make the two disagree.
  Bytes b(23, 0);
  b[0] = version;
  b[1] = flags;
  b[22] = static_cast<std::uint8_t>(n_byte);
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

std::string wire_t_error(const Bytes& b) {
  auto r = Envelope::decode(b);
  return r ? std::string("ok") : to_string(r.error());
}

TEST(BridgeWire, RefusalsInOrder) {
  const std::string shortt = "the frame ends inside its head";
  const std::string channel = "the channel's name isn't one (§3)";
  // Filled with 0xFF, this frame also has a wrong version and unknown flags. The size refusal must
  // come first.
  Bytes huge(1048577, 0xFF);
  Bytes exact = wire_t_frame(1, 2, "doc/x", 5);
  // Exactly 1 MiB is still accepted; everything after the 28 bytes of head and name is payload.
  exact.resize(1048576, 0xAB);
  Bytes bad_utf8 = wire_t_frame(1, 0, "doc/\xC3", 5);
  Bytes n5 = wire_t_frame(1, 0, "doc/", 5);  // 27 bytes, one byte of the name missing
  ASSERT_EQ(n5.size(), 27u);
  struct Case {
    Bytes in;
    std::string want;
  };
  // The version is judged from the first byte and the flags from the second, before the head's
  // length, so {2} reports its version and {1} is short. Flag bits 0 to 2 are known: 0x0C reports
  // only 0x08. Bit 0 must be set for ctl and clear for other channels.
  const Case cases[] = {
      {{}, shortt},
      {{2}, "envelope version 2, this client reads 1"},
      {{2, 0xFF, 0xFF}, "envelope version 2, this client reads 1"},
      {{0}, "envelope version 0, this client reads 1"},
      {{1}, shortt},
      {{1, 0x0C}, "unknown flag bits 0x08"},
      {{1, 0xFF}, "unknown flag bits 0xf8"},
      {{1, 0x07, 0}, shortt},
      {wire_t_frame(1, 0, "", 0), channel},  // 23 bytes, empty name
      {n5, shortt},
      {huge, "a 1048577-byte frame is over the 1 MiB limit"},
      {exact, "ok"},
      {wire_t_frame(1, 0, "ctl", 3), channel},
      {wire_t_frame(1, 1, "doc/1", 5), channel},
      {wire_t_frame(1, 1, "ctl", 3), "ok"},
      {wire_t_frame(1, 0, "doc/1", 5), "ok"},
      {bad_utf8, channel},
      {wire_t_frame(1, 0, "doc/a/b", 7), channel},
  };
  for (const auto& c : cases) EXPECT_EQ(wire_t_error(c.in), c.want) << c.in.size() << " bytes";
  EXPECT_EQ(Envelope::decode(huge).error(), WireError{WireError::TooLarge{1048577}});
  EXPECT_EQ(Envelope::decode(Bytes{1, 0xFF}).error(), WireError{WireError::Flags{0xF8}});
}

TEST(BridgeWire, ChannelNames) {
  for (std::string ok : {"ctl", "doc/3f2a", "term/7", "doc/a-b_c.d", "ab/Z9"}) EXPECT_TRUE(valid_channel(ok)) << ok;
  // These break the rule one way each: an empty side of the slash, a capital or digit before it, a
  // second slash, a space, a non-ASCII letter, or no slash in a name other than ctl.
  for (std::string bad : {"", "doc/", "/x", "Doc/x", "doc/a/b", "doc/a b", "ctl/", "doc", "d0c/x", "doc/é"})
    EXPECT_FALSE(valid_channel(bad)) << bad;
  // 4 + 124 makes 128 bytes, the longest name accepted; one more is refused.
  const std::string at_most = "doc/" + std::string(124, 'a');
  EXPECT_TRUE(valid_channel(at_most));
  EXPECT_FALSE(valid_channel(at_most + "a"));
}

TEST(BridgeWire, RoundTripsHeadFieldsAndPayload) {
  constexpr auto u64 = std::numeric_limits<std::uint64_t>::max();
  constexpr auto u32 = std::numeric_limits<std::uint32_t>::max();
  // The largest values would reveal a field cut or sign-extended on the way. The ctl envelope sets
  // the first of the three booleans because `decode` refuses that channel without it.
  const Envelope cases[] = {
      {"ctl", {}, 0, 0, 0, true, true, false},
      {"doc/d12", {0, 1, 255}, u64, u32, u64, false, false, true},
      {"term/7", {'x'}, 0x0102030405060708ull, 0x0A0B0C0Du, 42, false, true, true},
  };
  for (const auto& e : cases) {
    const Bytes b = Envelope::encode(e);
    ASSERT_EQ(b.size(), 23 + e.channel.size() + e.payload.size());
    auto back = Envelope::decode(b);
    ASSERT_TRUE(back) << to_string(back.error());
    EXPECT_EQ(*back, e);
  }
  // Big-endian head at fixed offsets.
  const Bytes b = Envelope::encode(cases[2]);
  // The second and third booleans are bits 1 and 2, so 2 + 4 = 6. Fixed offsets are checked
  // because a byte order swapped in both directions would still pass the round trip.
  EXPECT_EQ(b[1], 6);
  EXPECT_EQ(b[2], 0x01);
  EXPECT_EQ(b[9], 0x08);
  EXPECT_EQ(b[10], 0x0A);
  EXPECT_EQ(b[13], 0x0D);
  EXPECT_EQ(b[21], 42);
  EXPECT_EQ(b[22], 6);
}

}  // namespace
