// Command lines read into invocations or refused with their sentence; quoted values read back whatever
// they hold; the event log keeps what was pushed in order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ombric_core/commands/event.hpp"
#include "ombric_core/commands/text.hpp"

namespace {

namespace cmd = ombric_core::commands;
using Args = std::vector<std::pair<std::string, std::string>>;

// Feeds the line parser a table of hand-written lines, then random lines with quoted values, and
// finally checks that an event log holds what was pushed to it. The table pins both sides of the
// parser's answer: an accepted line gives an id and ordered arguments, a refused one gives an
// exact sentence. The random test builds the expected invocation beside the line it writes, so
// parsing has to undo the quoting exactly.
TEST(CommandText, ReadsOrRefusesEachLine) {
  struct Case {
    std::string line;
    std::string id;  // empty: refused
    // A list of pairs rather than a map, because order and repeats count: `x a=1 a=2` must give
    // both a's, in that order.
    Args args;
    std::string refusal;
  };
  // An unquoted value runs on over spaces until a later word holds `=`, and the spaces before that
  // word are dropped: `a=1 2  b=2` gives a as `1 2`. Spaces right after `=` stay when the value
  // goes on, so `depth= 5` gives ` 5`. A closing quote ends its value at once, which is why
  // `a="x"b=1` reads as two arguments while `a="x"y` is refused over `y`.
  const Case cases[] = {
      {"part.extrude", "part.extrude", {}, ""},
      {"  part.extrude \t ", "part.extrude", {}, ""},
      {"x label=two words depth=5", "x", {{"label", "two words"}, {"depth", "5"}}, ""},
      {"x a=b=c", "x", {{"a", "b=c"}}, ""},
      {"x depth= 5", "x", {{"depth", " 5"}}, ""},
      {"x depth= width=2", "x", {{"depth", ""}, {"width", "2"}}, ""},
      {"x depth=", "x", {{"depth", ""}}, ""},
      {"x a=1   b=2", "x", {{"a", "1"}, {"b", "2"}}, ""},
      {"x a=1 2  b=2", "x", {{"a", "1 2"}, {"b", "2"}}, ""},
      {"x a=1\tb=2", "x", {{"a", "1\tb=2"}}, ""},  // only spaces split words
      {"x a=1 a=2", "x", {{"a", "1"}, {"a", "2"}}, ""},
      {"x \"n\"=v t\xC3\xA9=\xE2\x88\x85", "x", {{"\"n\"", "v"}, {"t\xC3\xA9", "\xE2\x88\x85"}}, ""},
      {"x a=\"say \\\"hi\\\" \\\\ \\n\" b=1", "x", {{"a", "say \"hi\" \\ n"}, {"b", "1"}}, ""},
      {"x a=\"x\"b=1", "x", {{"a", "x"}, {"b", "1"}}, ""},
      {"x a=\"\" b=\"a=b c=d\"", "x", {{"a", ""}, {"b", "a=b c=d"}}, ""},
      {"x a=\"\xC3\xA9\\\xC3\xA9\"", "x", {{"a", "\xC3\xA9\xC3\xA9"}}, ""},
      {"no.such.command z=1", "no.such.command", {{"z", "1"}}, ""},
      {"", "", {}, "`` does not start with a command id"},
      {" \t\xE3\x80\x80 ", "", {}, "`` does not start with a command id"},
      {"depth=5", "", {}, "`depth=5` does not start with a command id"},
      {"x\tdepth=5 width=2", "", {}, "`x\tdepth=5 width=2` does not start with a command id"},
      {"x fast", "", {}, "`fast` is not name=value"},
      {"x fast and  loose ", "", {}, "`fast and  loose` is not name=value"},
      {"x a=\"x\"y", "", {}, "`y` is not name=value"},
      {"x my name=3", "", {}, "`my name` is not an argument name"},
      {"x =3", "", {}, "`` is not an argument name"},
      {"x a=1 =3", "", {}, "`` is not an argument name"},
      {"x a=\"open", "", {}, "`\"open` is not closed"},
      {"x a=\"open \\\" b=1", "", {}, "`\"open \\\" b=1` is not closed"},
      {"x a=\"open\\", "", {}, "a `\\` ends the line"},
      {"x a=\"open\\\\", "", {}, "`\"open\\\\` is not closed"},
  };
  for (const auto& c : cases) {
    const auto got = cmd::text::parse(c.line);
    if (c.id.empty()) {
      // ASSERT rather than EXPECT, so that the error is not read from a line that parsed.
      ASSERT_FALSE(got) << c.line;
      EXPECT_EQ(got.error(), c.refusal) << c.line;
    } else {
      ASSERT_TRUE(got) << c.line << ": " << got.error();
      EXPECT_EQ(got->id, c.id) << c.line;
      EXPECT_EQ(got->args, c.args) << c.line;
      // The text has no place for an actor, so the parser must leave it unset.
      EXPECT_TRUE(std::holds_alternative<std::monostate>(got->actor));
    }
  }
}

// Written the way a careful writer quotes every value, any arguments read back as they were.
TEST(CommandText, QuotedValuesReadBackWhateverTheyHold) {
  // The fixed seed makes a failing round come back on the next run with the same library.
  std::mt19937 rng(7);
  // Multi-byte characters are whole pieces, so no draw can cut one in half. Other pieces imitate
  // syntax, such as `x=y` or a backslash before a quote, and must come back as plain text from
  // inside the quotes.
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           "=",
                                           " ",
                                           "  ",
                                           "\"",
                                           "\\",
                                           "\t",
                                           "1",
                                           "\xC3\xA9",
                                           "\n",
                                           "\\\"",
                                           "\xE3\x80\x80",
                                           "x=y",
                                           "_",
                                           ".",
                                           "\xF0\x9F\x98\x80"};
  // Names are written unquoted, so space and `=` are left out: either would change where the name
  // ends or get it refused. Quotes and backslashes may stay, since they are ordinary characters in
  // a name.
  const std::vector<std::string> name_pieces = {"a", "B", "_", "9", "\"", "\\", "\xC3\xA9", ".", "-"};
  // Joins between min and max pieces, both included; a min of 0 can give an empty text. The
  // generator is captured by reference, so each call moves the one shared sequence on.
  const auto text_of = [&](const std::vector<std::string>& from, std::size_t min, std::size_t max) {
    std::string text;
    const auto n = std::uniform_int_distribution<std::size_t>(min, max)(rng);
    for (std::size_t i = 0; i < n; ++i)
      text += from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    // The actor keeps its default here, which the comparison of whole invocations relies on.
    cmd::invoke::Invocation written;
    written.id = "part." + text_of({"a", "b", "_", "."}, 1, 6);
    std::string line = written.id;
    const auto count = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int i = 0; i < count; ++i) {
      auto name = text_of(name_pieces, 1, 5);
      auto value = text_of(pieces, 0, 6);
      std::string escaped;
      for (const char c : value) {
        // Only these two characters need a backslash inside quotes: a value of `a"b` is written
        // `a\"b`. Going byte by byte is fine for UTF-8, because the bytes of a multi-byte
        // character are all 0x80 or above and cannot equal either one.
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
      }
      // About one argument in five follows the previous closing quote without a space. The first
      // always gets its space, or it would run into the id and the first word would hold an `=`.
      line += (std::bernoulli_distribution(0.2)(rng) && i > 0 ? "" : " ") + name + "=\"" + escaped + "\"";
      // The moves come last because the line above still reads the name.
      written.args.emplace_back(std::move(name), std::move(value));
    }
    const auto read = cmd::text::parse(line);
    ASSERT_TRUE(read) << line << ": " << read.error();
    EXPECT_EQ(*read, written) << line;
  }
}

TEST(CommandEvents, KeepEveryPushInOrder) {
  using Event = cmd::event::CommandEvent;
  cmd::event::Events log;
  // The first and third events are equal and the last has an empty name, so a log that merged
  // repeats or skipped blanks would fail.
  const std::vector<Event> pushed = {
      {Event::Landed{"Extrude 1"}, std::string("agent")},
      {Event::Refused{"Fillet 2", "`r` is not name=value"}, std::pair<std::string, std::string>("agent", "user")},
      {Event::Landed{"Extrude 1"}, std::string("agent")},
      {Event::Landed{""}, {}},
  };
  for (const auto& event : pushed) log.push(event);
  EXPECT_EQ(log.events, pushed);
}

}  // namespace
