// The wire protocol: frame caps counted as both sides count them, request and reply parsing, and the
// helpers' answers, with Python's json module as the independent reader of json_str.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <random>

#include "ombric_agent/proto.hpp"
#include "support/agent_streams.hpp"

namespace {

namespace proto = ombric_agent::proto;
using agent_test::frame_by_hand;
using agent_test::MemoryStream;

// Takes the result of readers and writers alike. The placeholder makes an unexpected success show
// up as a plain text mismatch.
std::string error_of(const auto& result) { return result ? std::string("(no error)") : result.error().message; }

TEST(AgentProto, ReaderCountsFourPlusEachLengthAgainstTheCap) {
  // Two strings whose lengths and bytes total exactly the cap.
  const std::size_t first = 1000;
  // The 8 are the two length fields. The reader's sum is 4 + 1000 + 4 + second, exactly the cap;
  // the leading count of strings is left out of it.
  const std::size_t second = proto::FRAME_CAP - 8 - first;
  const std::string exact = frame_by_hand({std::string(first, 'a'), std::string(second, 'b')});
  // Handing out at most 4096 bytes a call makes the reader gather a string from many short reads.
  MemoryStream in(exact, 4096);
  auto read = proto::read_frame(in);
  ASSERT_TRUE(read) << error_of(read);
  EXPECT_EQ((*read)[1].size(), second);
  // One byte more in the second string: refused right after its length, before any of its bytes.
  const std::string over = frame_by_hand({std::string(first, 'a'), std::string(second + 1, 'b')});
  MemoryStream in2(over);
  EXPECT_EQ(error_of(proto::read_frame(in2)), "frame too large");
  // Count, first length, first string and second length have been taken, and nothing of the second
  // string.
  EXPECT_EQ(in2.consumed(), 4 + 4 + first + 4);
  // A huge announced count with nothing behind it is an early end, never an allocation.
  std::string lying;
  agent_test::put_be32(lying, 0xffffffffu);
  // The stream ends after this length. The error must be the size one, not the early end, which
  // shows that the length is checked before its bytes are asked for.
  agent_test::put_be32(lying, 0xfffffff0u);
  MemoryStream in3(lying);
  EXPECT_EQ(error_of(proto::read_frame(in3)), "frame too large");
}

TEST(AgentProto, EndOfStreamInsideAFrameIsAnError) {
  std::string cut = frame_by_hand({"ombric", "2", "tok"});
  // The last string still announces three bytes but only two follow. The stream then returns 0,
  // which the reader has to take as the end.
  cut.resize(cut.size() - 1);
  MemoryStream in(cut);
  auto r = proto::read_frame(in);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, proto::ErrorKind::UnexpectedEof);
  EXPECT_EQ(r.error().message, "failed to fill whole buffer");
}

// Fewer than eight strings parse as a partial request that keeps only version and token, so a
// caller of another version can still be answered. Flag and words are read only from a full
// request of version 2: the one with version "3" has "1" and "ls" but yields neither.
TEST(AgentProto, RequestsParseFullPartialOrNotAtAll) {
  struct Case {
    std::vector<std::string> strings;
    std::string error;  // empty: parses
    std::string version, token;
    bool json = false;
    std::vector<std::string> args;
  };
  // The opening word is case-sensitive, and a frame with no strings at all is refused like a wrong
  // word. Only "1" sets the flag; "yes" leaves it off without an error.
  const std::vector<Case> cases = {
      {{}, "not an ombric request", "", "", false, {}},
      {{"OMBRIC", "2", "t", "", "", "", "", "0"}, "not an ombric request", "", "", false, {}},
      {{"ombric", "1", "tok"}, "", "1", "tok", false, {}},
      {{"ombric"}, "", "", "", false, {}},
      {{"ombric", "2", "tok", "t1", "77", "claude", "/w"}, "", "2", "tok", false, {}},  // seven strings: partial
      {{"ombric", "2", "tok", "t1", "77", "claude", "/w", "1"}, "", "2", "tok", true, {}},
      {{"ombric", "2", "tok", "t1", "77", "claude", "/w", "yes", "ls"}, "", "2", "tok", false, {"ls"}},
      {{"ombric", "3", "tok", "t1", "77", "claude", "/w", "1", "ls"}, "", "3", "tok", false, {}},
      {{"ombric", "2", "tok", "", "", "", "", "0", "\x80"}, "not UTF-8", "", "", false, {}},
  };
  for (const Case& c : cases) {
    MemoryStream in(frame_by_hand(c.strings));
    auto r = proto::Request::read(in);
    // Names the case by its first string and its count, with a guard for the case that has no
    // first string.
    SCOPED_TRACE(c.strings.empty() ? "(no strings)" : c.strings[0] + " " + std::to_string(c.strings.size()));
    if (!c.error.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, proto::ErrorKind::InvalidData);
      EXPECT_EQ(r.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->version, c.version);
    EXPECT_EQ(r->token, c.token);
    EXPECT_EQ(r->json, c.json);
    EXPECT_EQ(r->args, c.args);
    // The case with seven strings does carry a session and a folder; both must be dropped, not
    // half used.
    if (c.strings.size() < 8) {
      EXPECT_TRUE(r->session.empty() && r->cwd.empty());
    }
  }
}

// The seed is fixed and mt19937 gives the same numbers everywhere, so a failing round can be
// repeated.
TEST(AgentProto, RandomRequestsRoundTripThroughTheHandWrittenByteForm) {
  std::mt19937 rng(251);
  // Holds what could upset a length-prefixed form: empty text, characters of two and three bytes,
  // a line end, a string longer than the chunks used below, and a zero byte, which needs the
  // explicit length.
  const std::vector<std::string> pieces = {"", "ls", "do", "--timeout", "h\xc3\xa9", "\xe2\x86\x92", "a b", "\n",
                                           std::string(3000, 'x'), std::string("\0z", 2)};
  const auto pick = [&] { return pieces[rng() % pieces.size()]; };
  for (int i = 0; i < 200; ++i) {
    // Braces evaluate from left to right, so the random picks keep their order. The five picks are
    // token, session, window, agent and cwd.
    proto::Request r{"2", pick(), pick(), pick(), pick(), pick(), {}, rng() % 2 == 0};
    for (unsigned n = rng() % 5; n > 0; --n) r.args.push_back(pick());
    // Takes between 1 and 700 bytes a call, so the writer has to go on after short writes. The
    // added 1 rules out a chunk of 0, with which no write would get anywhere.
    MemoryStream out("", 1 + rng() % 700);
    ASSERT_TRUE(proto::write_request(out, r));
    std::vector<std::string> expected = {"ombric", "2", r.token, r.session, r.window, r.agent, r.cwd, r.json ? "1" : "0"};
    expected.insert(expected.end(), r.args.begin(), r.args.end());
    // Checked against the hand-made bytes before reading back, since a round trip alone would pass
    // if writer and reader shared a mistake.
    ASSERT_EQ(out.out, frame_by_hand(expected));
    // Chunks of 1 to 50 bytes can split even a four-byte length.
    MemoryStream in(out.out, 1 + rng() % 50);
    auto back = proto::Request::read(in);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, r);
  }
}

TEST(AgentProto, RepliesAreWrittenWholeOrNotAtAll) {
  // Count, code "0" and the text's length take 13 bytes.
  const std::size_t most = proto::FRAME_CAP - 13;
  // A chunk as large as the cap lets one call take the whole frame, so the write count below shows
  // that the reply goes out in one piece.
  MemoryStream fits("", proto::FRAME_CAP);
  ASSERT_TRUE(proto::write_reply(fits, proto::Reply{std::string(most, 'r'), 0}));
  EXPECT_EQ(fits.out.size(), proto::FRAME_CAP);
  EXPECT_EQ(fits.writes, 1);
  // One byte more is refused before the first write, so the other side doesn't get half a frame.
  // The writer counts the leading four bytes too, which the reader's sum leaves out.
  MemoryStream over;
  auto r = proto::write_reply(over, proto::Reply{std::string(most + 1, 'r'), 0});
  EXPECT_EQ(error_of(r), "frame too large");
  EXPECT_TRUE(over.out.empty());
  EXPECT_EQ(over.writes, 0);
}

TEST(AgentProto, ReplyCodesReadOnlyAsSigned32BitDecimals) {
  struct Case {
    std::vector<std::string> strings;
    // Either the code that must come out or the message of the refusal.
    std::variant<std::int32_t, std::string> want;
  };
  // One sign and leading zeros are allowed; spaces, a second sign, trailing letters and an empty
  // text are not. The range is checked at both ends: 2147483647 reads, one more is refused instead
  // of wrapping to a negative code.
  const std::vector<Case> cases = {
      {{"-1", "x"}, -1},
      {{"007", "x"}, 7},
      {{"+5", "x"}, 5},
      {{"2147483647", "x"}, 2147483647},
      {{"-2147483648", "x"}, std::numeric_limits<std::int32_t>::min()},
      {{"2147483648", "x"}, "bad exit code"},
      {{"-2147483649", "x"}, "bad exit code"},
      {{"99999999999999999999999", "x"}, "bad exit code"},
      {{"", "x"}, "bad exit code"},
      {{"-", "x"}, "bad exit code"},
      {{"3x", "x"}, "bad exit code"},
      {{" 3", "x"}, "bad exit code"},
      {{"+-3", "x"}, "bad exit code"},
      {{"0", "x", "y"}, "not an ombric reply"},
      {{"0"}, "not an ombric reply"},
  };
  for (const Case& c : cases) {
    MemoryStream in(frame_by_hand(c.strings));
    auto r = proto::read_reply(in);
    SCOPED_TRACE(c.strings[0]);
    if (const auto* code = std::get_if<std::int32_t>(&c.want)) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->code, *code);
      EXPECT_EQ(r->text, "x");
    } else {
      EXPECT_EQ(error_of(r), std::get<std::string>(c.want));
    }
  }
  // Every code written reads back.
  std::mt19937 rng(7);
  for (int i = 0; i < 500; ++i) {
    // The cast wraps values from 2^31 upwards, so about half of the codes are negative.
    const auto code = static_cast<std::int32_t>(rng());
    MemoryStream out;
    ASSERT_TRUE(proto::write_reply(out, proto::Reply{"t", code}));
    MemoryStream in(out.out);
    EXPECT_EQ(proto::read_reply(in)->code, code);
  }
}

// Calls that change something or wait get 90 s, others 30. A readable timeout of `wait` replaces
// the 90: it is held between 0 and 86400, rounded up, and 30 is added. So 12.0001 gives 13 + 30 =
// 43, -5 gives 30 and 1e9 gives 86430.
TEST(AgentProto, AnswerLimitsFollowTheCallAndItsTimeout) {
  using W = std::vector<std::string>;
  // "nan" is readable and counts as 0, while "0x10", " 5" and "nan(1)" are unreadable and leave
  // the 90. The form with "=" isn't recognised. Of two timeouts the first counts: 4 + 30 = 34.
  const std::vector<std::pair<W, std::uint64_t>> cases = {
      {{}, 30},
      {{"ls"}, 30},
      {{"Do"}, 30},
      {{"do"}, 90},
      {{"set"}, 90},
      {{"undo"}, 90},
      {{"save"}, 90},
      {{"wait"}, 90},
      {{"wait", "--timeout"}, 90},
      {{"wait", "--timeout", "abc"}, 90},
      {{"wait", "--timeout=5"}, 90},
      {{"wait", "--timeout", " 5"}, 90},
      {{"wait", "--timeout", "nan"}, 30},
      {{"wait", "--timeout", "NaN"}, 30},
      {{"wait", "--timeout", "0.2"}, 31},
      {{"wait", "--timeout", "-5"}, 30},
      {{"wait", "--timeout", "1e9"}, 86430},
      {{"wait", "--timeout", "1e999"}, 86430},
      {{"wait", "--timeout", "1e-999"}, 30},
      {{"wait", "--timeout", "Infinity"}, 86430},
      {{"wait", "--timeout", "-inf"}, 30},
      {{"wait", "--timeout", "+600"}, 630},
      {{"wait", "--timeout", "600"}, 630},
      {{"wait", "--timeout", "5."}, 35},
      {{"wait", "--timeout", ".5"}, 31},
      {{"wait", "--timeout", "0x10"}, 90},
      {{"wait", "--timeout", "nan(1)"}, 90},
      {{"wait", "d1", "--timeout", "12.0001"}, 43},
      {{"wait", "--timeout", "4", "--timeout", "100"}, 34},
  };
  for (const auto& [words, want] : cases) {
    // Labels a failure with the timeout's text where there is a third word, else with the call,
    // and with nothing for an empty list.
    EXPECT_EQ(proto::answer_limit_s(words), want) << (words.size() > 2 ? words[2] : words.empty() ? "" : words[0]);
  }
}

TEST(AgentProto, WordingHelpers) {
  using W = std::vector<std::string>;
  EXPECT_EQ(proto::call_name(W{}), "help");
  EXPECT_EQ(proto::call_name(W{"help"}), "help");
  // Only the first topic after `help` is kept, and a `help` further back is ignored.
  EXPECT_EQ(proto::call_name(W{"help", "sketch", "line"}), "help sketch");
  EXPECT_EQ(proto::call_name(W{"do", "help"}), "do");
  // An empty next step leaves out the whole second line.
  EXPECT_EQ(proto::said("no", ""), "refused: no");
  EXPECT_EQ(proto::said("a \u2192 b", "go"), "refused: a -> b\nnext: go");
  // No-break spaces become plain ones, and the single angle quote and the minus sign get ASCII
  // forms; the multiplication and degree signs stay.
  EXPECT_EQ(proto::plain("2\u00a0mm \u00d7 3\u202f\u00b0 \u203a \u22125"), "2 mm \u00d7 3 \u00b0 > -5");
  // A broken byte passes through unchanged here, unlike in a request's words.
  EXPECT_EQ(proto::plain("bad \xff byte"), "bad \xff byte");
  const proto::Reply owned = proto::Reply::ok(std::string("x\u2192y"));
  // Both ways of making a reply, from an owned string and from a view, must change the arrow
  // alike.
  EXPECT_EQ(owned, proto::Reply::ok(std::string_view("x\u2192y")));
  EXPECT_EQ(owned.text, "x->y");
  EXPECT_EQ(owned.code, 0);
  EXPECT_EQ(proto::json_str("\x01"), "\"\\u0001\"");
  // Control characters below 0x20 are escaped, with the short form for the tab. 0x7f and letters
  // beyond ASCII are written as they are.
  EXPECT_EQ(proto::json_str("\x1b\t\"\\\x7f\u00e9"), "\"\\u001b\\t\\\"\\\\\x7f\u00e9\"");
}

// Python's json module reads every literal back to the text it came from.
TEST(AgentProto, JsonStringsReadBackInPython) {
  std::mt19937 rng(45);
  const std::vector<std::string> alphabet = {"a", " ", "\"", "\\", "\n", "\r", "\t", "\x01", "\x1f", "\x7f",
                                             "\u00e9", "\u2192", "\U0001F600", "/", "u"};
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string t;
    for (unsigned n = rng() % 12; n > 0; --n) t += alphabet[rng() % alphabet.size()];
    texts.push_back(t);
  }
  agent_test::ShortTempDir dir;
  const auto in = dir.path / "lits.txt";
  {
    std::ofstream f(in, std::ios::binary);
    // One literal a line works only if line ends inside the texts are escaped; Python would also
    // split at a bare "\r".
    for (const auto& t : texts) f << proto::json_str(t) << '\n';
  }
  // The line break inside the script is needed, as Python doesn't allow a `for` after a semicolon.
  // Printing hex keeps the output's encoding and line ends out of the comparison.
  const std::string command = "/usr/bin/python3 -c \"import json,sys\nfor l in open(sys.argv[1],encoding='utf-8'):"
                              " print(json.loads(l).encode('utf-8').hex())\" " +
                              in.string();
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string got;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) got.append(buf, n);
  // A literal that Python can't parse raises an exception and gives a non-zero status, so it fails
  // here before the texts are compared.
  ASSERT_EQ(::pclose(p), 0);
  std::string want;
  for (const auto& t : texts) {
    static constexpr char HEX[] = "0123456789abcdef";
    // Unsigned, because a negative char shifted right would index before the table.
    for (unsigned char c : t) {
      want.push_back(HEX[c >> 4]);
      want.push_back(HEX[c & 0xf]);
    }
    want.push_back('\n');
  }
  EXPECT_EQ(got, want);
}

}  // namespace
