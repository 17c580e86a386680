// Control messages: exact written forms, every kind read back, lenient fields and the refusals.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ombric_bridge/ctl.hpp"

namespace {

using ombric_bridge::ctl::Ctl;
using ombric_bridge::ctl::Peer;
using ombric_bridge::ctl::Progress;

// Decoding has three outcomes: a message, success with an empty optional, or an error. Here a
// refusal fails the test and then comes back as nullopt, so a caller sees nullopt for both
// "refused" and "read as nothing"; a check that must tell them apart has to call decode itself.
// The streamed r.error() is evaluated just when the expectation fails, which is when an error
// exists.
std::optional<Ctl> ctl_t_read(std::string_view text) {
  auto r = Ctl::decode(text);
  EXPECT_TRUE(r) << text << ": " << r.error();
  return r ? *r : std::nullopt;
}

// Any success gives "read", even one with an empty optional, so comparing with the wanted sentence
// also catches a text that was ignored rather than refused.
std::string ctl_t_error(std::string_view text) {
  auto r = Ctl::decode(text);
  return r ? std::string("read") : r.error();
}

// The bool picks the written kind: false is "mac", true is "browser". A since of 0 is still
// written out.
const Peer ctl_t_mac{3, "mac-1", false, "Studio", "ann", 0, "0.1.0"};
// Holds the largest peer number and the largest since, plus a quote and a two-byte UTF-8
// character, so a round trip shows lost range or broken escaping.
const Peer ctl_t_browser{std::numeric_limits<std::uint32_t>::max(), "b\"2", true, "Firefox \xC3\xA9", "ann",
                         std::numeric_limits<std::uint64_t>::max(), "web 3"};

TEST(BridgeCtl, WrittenForms) {
  // Whole strings are compared, so member order and spacing count, and the empty name must be
  // written rather than left out.
  EXPECT_EQ(Ctl::json(Ctl{Ctl::Hello{1, "0.1.0", "d1", ""}}).write(),
            R"({"type":"hello","protocol":1,"client_version":"0.1.0","client_id":"d1","name":""})");
  // Resume and ResumeAnswer share the type "resume"; what tells them apart is the members,
  // "channels" here and "ok" with "gap" in the answer.
  EXPECT_EQ(Ctl::json(Ctl{Ctl::Resume{{{"doc/d1", 5}, {"term/2", 0}}}}).write(),
            R"({"type":"resume","channels":[{"channel":"doc/d1","after":5},{"channel":"term/2","after":0}]})");
  EXPECT_EQ(Ctl::json(Ctl{Ctl::ResumeAnswer{{{"doc/d1", 9}}, {}}}).write(),
            R"({"type":"resume","ok":[{"channel":"doc/d1","head":9}],"gap":[]})");
  EXPECT_EQ(Ctl::json(Ctl{Ctl::Presence{3, {ctl_t_mac}}}).write(),
            R"({"type":"presence","you":3,"peers":[{"peer":3,"device_id":"mac-1","kind":"mac","name":"Studio",)"
            R"("user":"ann","since":0,"client_version":"0.1.0"}]})");
  EXPECT_EQ(Ctl::json(Ctl{Ctl::Left{7, "x"}}).write(), R"({"type":"left","peer":7,"device_id":"x"})");
}

TEST(BridgeCtl, EveryKindRoundTrips) {
  // The two empty resume forms must stay distinct. {"type":"resume"} alone reads as Resume, so an
  // empty ResumeAnswer survives only because its empty lists are written.
  const Ctl messages[] = {
      Ctl{Ctl::Hello{std::numeric_limits<std::uint64_t>::max(), "0.1.0", "id", "Mac \xE2\x80\x94 A"}},
      Ctl{Ctl::Resume{{{"doc/d1", 5}, {"term/2", std::numeric_limits<std::uint64_t>::max()}}}},
      Ctl{Ctl::Resume{}},
      Ctl{Ctl::ResumeAnswer{{{"doc/d1", 9}}, {{"doc/d2", 1}}}},
      Ctl{Ctl::ResumeAnswer{}},
      Ctl{Ctl::Presence{3, {ctl_t_mac, ctl_t_browser}}},
      Ctl{Ctl::Joined{ctl_t_browser}},
      Ctl{Ctl::Joined{ctl_t_mac}},
      Ctl{Ctl::Left{std::numeric_limits<std::uint32_t>::max(), "gone"}},
  };
  for (const Ctl& m : messages) {
    const std::string text = Ctl::json(m).write();
    const auto back = ctl_t_read(text);
    // Has to stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(back) << text;
    EXPECT_TRUE(*back == m) << text;
  }
}

TEST(BridgeCtl, LenientReading) {
  // The device id may be missing and reads as empty; the peer number may not, as Refusals shows.
  EXPECT_EQ(ctl_t_read(R"({"type":"left","peer":7})"), (Ctl{Ctl::Left{7, ""}}));
  // The mere presence of "gap" selects the answer form, even when its value is null and gives an
  // empty list.
  EXPECT_EQ(ctl_t_read(R"({"type":"resume","gap":null})"), Ctl{Ctl::ResumeAnswer{}});
  EXPECT_EQ(ctl_t_read(R"({"type":"resume"})"), Ctl{Ctl::Resume{}});
  EXPECT_EQ(ctl_t_read(R"({"type":"hello"})"), Ctl{Ctl::Hello{}});
  // Members of the wrong type or range count as absent, and unknown ones are ignored, so the
  // result equals a default Hello.
  EXPECT_EQ(ctl_t_read(R"({"type":"hello","protocol":-1,"name":5,"extra":[]})"), Ctl{Ctl::Hello{}});
  // Elements lacking a channel or a number are skipped.
  EXPECT_EQ(ctl_t_read(R"({"type":"resume","channels":[{"channel":"a/b","after":1},{"channel":"c/d"},)"
                       R"({"after":2},{"channel":"e/f","after":-1},7,{"channel":"g/h","after":3,"channel":"x"}]})"),
            (Ctl{Ctl::Resume{Progress{{"a/b", 1}, {"g/h", 3}}}}));
  // An object where the array belongs gives no channels, even though it looks like a single valid
  // element.
  EXPECT_EQ(ctl_t_read(R"({"type":"resume","channels":{"channel":"a/b","after":1}})"), Ctl{Ctl::Resume{}});

  // Of five peers two survive. Peer 1 has an unknown kind, -1 is out of range and 4 has no device
  // id, so those are dropped. Peer 2 stays although its since of 1.5 isn't an integer; that member
  // falls back to 0.
  const auto presence =
      ctl_t_read(R"({"type":"presence","you":1,"peers":[{"peer":1,"device_id":"a","kind":"phone"},)"
                 R"({"peer":2,"device_id":"b","kind":"browser","since":1.5},{"peer":-1,"device_id":"c","kind":"mac"},)"
                 R"({"peer":4,"kind":"mac"},{"peer":5,"device_id":"e","kind":"mac","since":12}]})");
  ASSERT_TRUE(presence);
  const auto& peers = std::get<Ctl::Presence>(presence->v).peers;
  // Guards the indexing below; a wrong count ends the test here.
  ASSERT_EQ(peers.size(), 2u);
  EXPECT_EQ(peers[0], (Peer{2, "b", true, "", "", 0, ""}));
  EXPECT_EQ(peers[1], (Peer{5, "e", false, "", "", 12, ""}));
  // A "you" of 0 is valid as long as it is present; leaving it out is refused.
  EXPECT_EQ(ctl_t_read(R"({"type":"presence","you":0,"peers":"none"})"), Ctl{Ctl::Presence{}});

  // Valid JSON that is no known message: an unknown type, a non-object, a missing or non-string
  // type, and "Hello", because the type is matched by case.
  for (auto nothing :
       {R"({"type":"pong"})", "[1,2]", R"({"kind":"mac"})", R"({"type":7})", "\"hello\"", R"({"type":"Hello"})"}) {
    auto r = Ctl::decode(std::string_view(nothing));
    // The outer check says the text wasn't refused, the inner one that it carried no message.
    ASSERT_TRUE(r) << nothing;
    EXPECT_FALSE(r->has_value()) << nothing;
  }
}

TEST(BridgeCtl, Refusals) {
  struct Case {
    std::string in, want;
  };
  // Required members are strict. 4294967296 is 2^32, one past the largest peer number, and 1.0 is
  // a float even though it is whole. An unknown peer kind refuses a joined message outright, while
  // in a presence list it drops just that entry. In the last case the text ends after its 8 bytes,
  // so the missing value is reported at byte 8.
  const Case cases[] = {
      {R"({"type":"left","peer":-1})", "a left message missing a field"},
      {R"({"type":"left","peer":4294967296})", "a left message missing a field"},
      {R"({"type":"left","peer":"7"})", "a left message missing a field"},
      {R"({"type":"presence","peers":[]})", "a presence message missing a field"},
      {R"({"type":"presence","you":1.0})", "a presence message missing a field"},
      {R"({"type":"joined","peer":7})", "a joined message missing a field"},
      {R"({"type":"joined","peer":{"peer":1,"device_id":"a","kind":"phone"}})", "a joined message missing a field"},
      {"{\"type\":\"hello\",\"name\":\"\xC3\"}", "a control message that isn't UTF-8"},
      {R"({"type":)", "a JSON value expected at byte 8"},
  };
  for (const auto& c : cases) EXPECT_EQ(ctl_t_error(c.in), c.want) << c.in;
}

}  // namespace
