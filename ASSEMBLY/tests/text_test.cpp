// The assembly text: headers and tags refused with their sentences, instance and mate records written and
// read, the checks after reading, and random assemblies written, read and written again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include <fmt/format.h>

#include "assembly_fixture.hpp"
#include "ombric_assembly/assembly.hpp"

namespace ombric_assembly {
namespace {

using assembly::Assembly;
using assembly::State;
using model::MateKind;
using model::Source;
using model::Target;
using ombric_part::interface::Connector;

// NEXT 20 leaves ids up to 19 free, so tests can append instances and mates such as C 3 or M 7
// without tripping the check that NEXT exceeds each id. NAMES 2 is part of the head, so a text
// built on it is not read as one with old names.
constexpr std::string_view TEXT_HEAD = "ASSEMBLY 4\nID a1\nNEXT 20\nNAMES 2\n";
// Instance 1 placing Bracket, fixed, at the origin; instance 2 placing Plate.
constexpr std::string_view TEXT_BRACKET = "C 1 part 1 0 0 0 0 0 0 1 1 0 0 brk - parts/Bracket.part\n";
// The nine numbers before the key plt are what a default Frame writes, as the FX line in
// TextInstances shows. The dash after the key stands where a configuration name may be given, and
// the path comes last.
constexpr std::string_view TEXT_PLATE = "C 2 part 0 0 0 0 0 0 0 1 1 0 0 plt - parts/Plate.part\n";

// Folds both outcomes into one string, so a table can compare an accepted text and a refused one
// with the same EXPECT_EQ. "(read)" stands for success.
std::string text_error(std::string_view text) {
  const auto read = Assembly::from_text(text);
  return read ? std::string("(read)") : read.error();
}

std::string two_parts(std::string_view more) {
  return fmt::format("{}{}{}{}", TEXT_HEAD, TEXT_BRACKET, TEXT_PLATE, more);
}

// The lines of the text that begin with the tag and a space.
std::vector<std::string> lines_of(const std::string& text, std::string_view tag) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\n', at);
    const auto line = text.substr(at, end - at);
    // The space after the tag keeps short tags apart from longer ones: "C" must not pick up COL or
    // CLK, nor "N" pick up NEXT and NAMES.
    if (line.starts_with(std::string(tag) + " ")) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// The expected sentences agree with comparing what follows "ASSEMBLY " as text, not as a number:
// "10" sorts before "4" and counts as older, "4 " with its trailing space sorts after "4" and
// counts as newer, and nothing at all counts as older.
TEST(TextHeader, RefusedWithTheirSentences) {
  struct HeaderRow {
    std::string_view text;
    std::string_view error;
  };
  // Shared by the rows whose text does not begin with exactly "ASSEMBLY " in capitals: lower case,
  // a leading space, a blank first line, or the word without the space behind it.
  const std::string_view expected = "Expected ASSEMBLY 4 header";
  const HeaderRow rows[] = {
      {"", expected},
      {"assembly 4\nID a\nNEXT 1\n", expected},
      {" ASSEMBLY 4\nID a\nNEXT 1\n", expected},
      {"\nASSEMBLY 4\n", expected},
      {"ASSEMBLY\n", expected},
      {"ASSEMBLY 5\nID a\nNEXT 1\n",
       "This assembly was made by a newer OMBRIC (ASSEMBLY 5) and can't be opened by this one."},
      {"ASSEMBLY 1\n", "This assembly was made by an older OMBRIC (ASSEMBLY 1) and can't be opened by this one."},
      {"ASSEMBLY 10\n", "This assembly was made by an older OMBRIC (ASSEMBLY 10) and can't be opened by this one."},
      {"ASSEMBLY 4 \nID a\nNEXT 1\n",
       "This assembly was made by a newer OMBRIC (ASSEMBLY 4 ) and can't be opened by this one."},
      {"ASSEMBLY \n", "This assembly was made by an older OMBRIC (ASSEMBLY ) and can't be opened by this one."},
  };
  for (const auto& row : rows) EXPECT_EQ(text_error(row.text), row.error) << row.text;
  // Versions 2 and 3 are still read, although to_text writes ASSEMBLY 4. Which records each
  // version admits is tested in TextInstances.ReadingRules.
  for (const std::string_view header : {"ASSEMBLY 4", "ASSEMBLY 3", "ASSEMBLY 2"})
    EXPECT_TRUE(Assembly::from_text(fmt::format("{}\nID a\nNEXT 1\n", header))) << header;
}

TEST(TextRecords, TagsAndLineNumbers) {
  const std::string head = "ASSEMBLY 4\nID a\n\n   \nNEXT 1\n";  // lines 1 to 5, two of them blank
  struct TagRow {
    std::string_view line;
    std::string_view error;
  };
  // An unknown tag of one to eight capital letters is taken for a record of a newer version:
  // ABCDEFGH has eight and gets the update sentence, ABCDEFGHI has nine and is merely invalid, as
  // are tags with small letters or digits. Known tags get the line number instead, whether a field
  // is missing (ORD 1), the record repeats one in the head (ID, NEXT) or the spacing is off (NAMES
  // with two spaces).
  const TagRow rows[] = {
      {"FOO 1 2", "This assembly was saved by a newer OMBRIC \u00b7 update the app to open it"},
      {"ABCDEFGH", "This assembly was saved by a newer OMBRIC \u00b7 update the app to open it"},
      {"foo 1 2", "Invalid record on line 6"},
      {"FOO1 1", "Invalid record on line 6"},
      {"ABCDEFGHI", "Invalid record on line 6"},
      {"ORD 1", "Invalid record on line 6"},
      {"ID b", "Invalid record on line 6"},
      {"NEXT 2", "Invalid record on line 6"},
      {"NAMES 3", "Invalid record on line 6"},
      {"NAMES  2", "Invalid record on line 6"},
      // A CUT must be followed by its S line.
      {"CUT 3 0 5 0 0 0 0 0 1 1 0 0 1", "Invalid record on line 6"},
  };
  for (const auto& row : rows) EXPECT_EQ(text_error(head + std::string(row.line) + "\n"), row.error) << row.line;
  EXPECT_EQ(text_error(head + "NAMES 2\nNAMES 2\n"), "Invalid record on line 7");
  // A NEXT whose field is no id.
  EXPECT_EQ(text_error("ASSEMBLY 4\nID a\nNEXT -1\n"), "Invalid record on line 3");
}

TEST(TextRecords, ChecksAfterReading) {
  const auto empty = Assembly::from_text("ASSEMBLY 4\nID a\nNEXT 1\n");
  ASSERT_TRUE(empty) << empty.error();
  // Comparing with a State that has nothing but its id set shows up anything the reader would fill
  // in by itself.
  State only_id;
  only_id.id = "a";
  EXPECT_EQ(empty->state, only_id);
  EXPECT_EQ(empty->next, 1u);
  EXPECT_TRUE(empty->undo.empty());
  // Without a NAMES line the assembly is marked as having old names, and to_text then leaves the
  // line out again. Reading and writing such a text therefore does not change how its names are
  // understood.
  EXPECT_TRUE(empty->old_names);
  EXPECT_EQ(empty->to_text(), "ASSEMBLY 4\nID a\nNEXT 1\n");

  EXPECT_EQ(text_error("ASSEMBLY 4\nNEXT 1\n"), "Missing ID record");
  EXPECT_EQ(text_error("ASSEMBLY 4\nID a\n"), "Missing NEXT record");
  // With no instances or mates the highest id counts as 0, so 1 is the smallest NEXT that passes.
  EXPECT_EQ(text_error("ASSEMBLY 4\nID a\nNEXT 0\n"), "NEXT 0 must exceed every id (max 0)");
  const std::string nine = "ASSEMBLY 4\nID a\nNEXT 9\nC 9 part 0 0 0 0 0 0 0 1 1 0 0 brk - B.part\n";
  // NEXT is the id to be given out next, so being equal to the highest id is already too low: 9 is
  // refused beside instance 9, while 10 is accepted below.
  EXPECT_EQ(text_error(nine), "NEXT 9 must exceed every id (max 9)");
  // NEXT anywhere; the structural fault wins over a missing NEXT.
  EXPECT_TRUE(Assembly::from_text("ASSEMBLY 4\nC 9 part 0 0 0 0 0 0 0 1 1 0 0 brk - B.part\nID a\nNEXT 10\n"));
  EXPECT_EQ(text_error("ASSEMBLY 4\nID a\nC 9 part 0 0 0 0 0 0 0 1 1 0 0 brk - B.part\nHIDE 4\n"),
            "hidden occurrence [4] is not in the assembly");
  // The line itself parses, so the refusal comes from the check of the finished state and names
  // the instance instead of a line number. A lone dash means no configuration, but a dash inside a
  // name breaks the identifier rule.
  EXPECT_EQ(text_error("ASSEMBLY 4\nID a\nNEXT 10\nC 9 part 0 0 0 0 0 0 0 1 1 0 0 brk Bad-name B.part\n"),
            "instance 9: configuration `Bad-name` needs an identifier name");
}

TEST(TextInstances, RecordsAndTheirForms) {
  auto a = Assembly::new_();
  const auto bracket = a.insert("Left bracket", Source::part("brk", "my parts/Bracket.part"), {});
  const auto sub = a.insert("", Source::Sub{"sa", "Sub.asm", true}, {});
  const auto body = a.insert("", Source::DesignPart{"dsg", "Multi.part", {4, 1}, "Light"}, {});
  ASSERT_TRUE(bracket && sub && body);
  // The edit sets what insert takes no argument for. The inserts gave ids 1, 2 and 3 in order, so
  // instances[0] is id 1 and instances[1] is id 2 in the records expected below.
  ASSERT_TRUE(a.transact_as([&](State& s) -> std::expected<void, std::string> {
    s.instances[0].color = model::Color{255, 0, 7};
    s.instances[1].follow_source = true;
    s.instances[1].flex.emplace_back(model::Path{4, 5}, model::Frame{});
    s.item_numbers["brk"] = 3;
    s.hidden.insert({*sub, 4});
    s.envelopes.insert(*body);
    return {};
  }));
  // last_paths is a member of the Assembly and not of its State, so it is set outside the
  // transaction, and the state comparison further down says nothing about it. It gets a comparison
  // of its own there.
  a.last_paths[*bracket] = "/old place/Bracket.part";
  a.last_paths[77] = "/nobody.part";      // no instance 77: not written
  a.last_paths[*sub] = "/two\nlines.asm";  // a hint that would not read back: left out
  const auto text = a.to_text();
  // One form for each kind of source. The first instance placed is written as fixed (1 after
  // "part"), the later two are not. A sub-assembly carries its own flag before the path, and a
  // design part its configuration and then its version, {4, 1} as 4.1. The path stands last, so it
  // can hold spaces, as "my parts/Bracket.part" does.
  EXPECT_EQ(lines_of(text, "C"),
            (std::vector<std::string>{"C 1 part 1 0 0 0 0 0 0 1 1 0 0 brk - my parts/Bracket.part",
                                      "C 2 sub 0 0 0 0 0 0 0 1 1 0 0 sa 1 Sub.asm",
                                      "C 3 design 0 0 0 0 0 0 0 1 1 0 0 dsg Light 4.1 Multi.part"}));
  EXPECT_EQ(lines_of(text, "COL"), std::vector<std::string>{"COL 1 255 0 7"});
  // The second flag is follow_source. Instances 1 and 3 have neither flag set and get no LOOK
  // line.
  EXPECT_EQ(lines_of(text, "LOOK"), std::vector<std::string>{"LOOK 2 0 1"});
  EXPECT_EQ(lines_of(text, "ORD"), (std::vector<std::string>{"ORD 1 1", "ORD 2 1", "ORD 3 1"}));
  EXPECT_EQ(lines_of(text, "LAST"), std::vector<std::string>{"LAST 1 /old place/Bracket.part"});
  EXPECT_EQ(lines_of(text, "FX"), std::vector<std::string>{"FX 2 4/5 0 0 0 0 0 1 1 0 0"});
  EXPECT_EQ(lines_of(text, "ITEM"), std::vector<std::string>{"ITEM 3 brk"});
  // Paths through nested assemblies are joined with a slash, {2, 4} as 2/4, unlike the dot in a
  // version. The FX line writes its path the same way, after the id of the instance it belongs to.
  EXPECT_EQ(lines_of(text, "HIDE"), std::vector<std::string>{"HIDE 2/4"});
  EXPECT_EQ(lines_of(text, "ENV"), std::vector<std::string>{"ENV 3"});
  EXPECT_EQ(lines_of(text, "N"), std::vector<std::string>{"N 1 Left bracket"});

  const auto back = Assembly::from_text(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->state, a.state);
  // Of the three hints only the one for instance 1 survives; the ones for 77 and for the path with
  // a line break were dropped on writing.
  EXPECT_EQ(back->last_paths, (std::map<std::uint64_t, std::string>{{1, "/old place/Bracket.part"}}));
  EXPECT_EQ(back->next, a.next);
  EXPECT_FALSE(back->old_names);
  EXPECT_EQ(back->to_text(), text);
}

TEST(TextInstances, ReadingRules) {
  // "\r\n" reads like "\n"; a "\r" elsewhere stays in the line.
  const auto plain = two_parts("N 1 Left\n");
  std::string crlf;
  for (const char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const auto a = Assembly::from_text(plain);
  const auto b = Assembly::from_text(crlf);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->state, b->state);
  EXPECT_EQ(b->state.instances[0].name, "Left");
  EXPECT_EQ(text_error(two_parts("N 1 Le\rft\n")), "instance 1: a name is text on one line");

  // Without ORD lines the ordinals run 1, 2 per source in instance order.
  const auto ordinals = Assembly::from_text(fmt::format("{}{}{}C 3 part 0 0 0 0 0 0 0 1 1 0 0 brk - b.part\n",
                                                        TEXT_HEAD, TEXT_BRACKET, TEXT_PLATE));
  // Instance 3 names another path but shares the key brk with instance 1, and the key is what
  // counts: brk gets 1, plt gets 1, the second brk gets 2.
  ASSERT_TRUE(ordinals) << ordinals.error();
  EXPECT_EQ(ordinals->state.instances[0].ordinal, 1u);
  EXPECT_EQ(ordinals->state.instances[1].ordinal, 1u);
  EXPECT_EQ(ordinals->state.instances[2].ordinal, 2u);

  // Versions: design parts from 3 on, LAST and GROUP in 4 only.
  const std::string design = "C 3 design 0 0 0 0 0 0 0 1 1 0 0 dsg - 2.0 Multi.part\n";
  const auto in = [](std::string_view header, std::string_view lines) {
    return text_error(fmt::format("{}\nID a\nNEXT 20\n{}{}{}", header, TEXT_BRACKET, TEXT_PLATE, lines));
  };
  EXPECT_EQ(in("ASSEMBLY 3", design), "(read)");
  EXPECT_EQ(in("ASSEMBLY 2", design), "Invalid record on line 6");
  EXPECT_EQ(in("ASSEMBLY 3", "GROUP 5 1,2\n"), "Invalid record on line 6");
  // Read in version 4, then refused by the check: groups hold parts of one design.
  EXPECT_EQ(in("ASSEMBLY 4", "GROUP 5 1,2\n"), "group 5: a group holds two or more parts of one design");
  EXPECT_EQ(in("ASSEMBLY 3", "LAST 1 x.part\n"), "Invalid record on line 6");
  EXPECT_EQ(in("ASSEMBLY 2", "LAST 1 x.part\n"), "Invalid record on line 6");

  // Two spaces before the name: the name is the text after the first single space.
  const auto spaced = Assembly::from_text(two_parts("NAME  Base\n"));
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->state.name, " Base");

  struct BadLine {
    std::string_view line;
  };
  // Each row breaks one thing: a colour over 255, a flag that is neither 0 nor 1, an ordinal of
  // 2^32, which is one more than 32 bits hold, an id that is not placed, a field missing or empty,
  // a comma where a path takes a slash, a hexadecimal number, NaN in a frame.
  const BadLine bad[] = {
      {"COL 1 256 0 0"},     {"COL 9 1 2 3"},        {"COL 1 1 2"},        {"LOOK 1 0 2"},
      {"ORD 1 4294967296"},  {"ORD 9 1"},            {"LAST 1"},           {"LAST 1 "},
      {"FX 1 2 0 0 0 0 0 1 1 0"}, {"FX 1 2, 0 0 0 0 0 1 1 0 0"}, {"HIDE 1,2"}, {"ENV x"},
      {"ITEM 0x1 brk"},      {"N 9 Gone"},           {"N 1"},              {"NAME"},
      {"C 3 part 2 0 0 0 0 0 0 1 1 0 0 brk - a.part"}, {"C 3 body 0 0 0 0 0 0 0 1 1 0 0 brk - a.part"},
      {"C 3 part 0 0 0 0 0 0 0 1 1 0 0 brk -"},       {"C 3 sub 0 0 0 0 0 0 0 1 1 0 0 brk - a.asm"},
      {"C 3 design 0 0 0 0 0 0 0 1 1 0 0 brk - 2 a.part"}, {"C 3 part 0 0 0 0 0 0 NaN 1 1 0 0 brk - a.part"},
  };
  for (const auto& row : bad) EXPECT_EQ(text_error(two_parts(std::string(row.line) + "\n")), "Invalid record on line 7") << row.line;
  // Repeats.
  EXPECT_EQ(text_error(two_parts("N 1 Left\nN 1 Right\n")), "Invalid record on line 8");
  // A repeat is refused even when it says the same as the first line, because these records may
  // appear once per subject. For ITEM the subject is the key and not the number, so ITEM 1 k and
  // ITEM 2 k clash.
  EXPECT_EQ(text_error(two_parts("HIDE 1\nHIDE 1\n")), "Invalid record on line 8");
  EXPECT_EQ(text_error(two_parts("ENV 1\nENV 1\n")), "Invalid record on line 8");
  EXPECT_EQ(text_error(two_parts("ITEM 1 k\nITEM 2 k\n")), "Invalid record on line 8");
  EXPECT_EQ(text_error(two_parts("LAST 1 a\nLAST 1 b\n")), "Invalid record on line 8");
  // LOOK with two zero flags is never written, but reads.
  EXPECT_EQ(text_error(two_parts("LOOK 1 0 0\n")), "(read)");
}

// The inserts take ids 1 and 2, and mates draw from the same counter, so the first mate added is
// mate 3. EXPECT is used because ASSERT returns without a value and cannot stand in a function
// that returns one.
Assembly two_part_assembly() {
  auto a = Assembly::new_();
  EXPECT_TRUE(a.insert("", Source::part("brk", "Bracket.part"), {}));
  EXPECT_TRUE(a.insert("", Source::part("plt", "Plate.part"), {}));
  return a;
}

TEST(TextMates, RecordsAndTheirForms) {
  auto a = two_part_assembly();
  // The mates are built with id 0 and numbered by add_mate in the order of the loop below: limit
  // 3, revolute 4, adhoc 5, fastened 6, still 7, lost 8. The expected records depend on that
  // order.
  auto limit = fixture::mate_between(0, MateKind::LimitAngle, {1}, {2});
  limit.range = std::pair(0.0, 1.5);
  // The same range as on the limit mate, to show that it is written elsewhere: a limit kind
  // carries its range in the M line, while a revolute has "-" there and its range in a LIM record.
  auto revolute = fixture::mate_between(0, MateKind::Revolute, {1}, {2});
  revolute.range = std::pair(0.0, 1.5);
  revolute.driven = true;
  // This is what 0.1 + 0.2 gives in a double. It takes all 17 digits to read back to the same
  // number, so a writer that rounds would fail here.
  auto adhoc = fixture::mate_between(0, MateKind::Distance, {1}, {2}, 0.30000000000000004);
  adhoc.a.target = Target::Adhoc{Connector::Face{{12, 7, std::nullopt}}};
  adhoc.flip = true;
  auto fastened = fixture::mate_between(0, MateKind::Fastened, {1}, {2});
  fastened.clocking = -0.5;
  auto still = fixture::mate_between(0, MateKind::Fastened, {1}, {2});
  auto lost = fixture::mate_between(0, MateKind::Coincident, {1}, {2});
  lost.b.target = Target::Lost{"face (feature #12, tag 7)"};
  lost.suppressed = true;
  lost.name = "Seat";
  for (const auto& m : {limit, revolute, adhoc, fastened, still, lost}) ASSERT_TRUE(a.add_mate(m));
  ASSERT_TRUE(a.transact_as([](State& s) -> std::expected<void, std::string> {
    // Mate 5 is the distance mate. Its formula names a design parameter, and the number in the M
    // line stays as it was given.
    s.mate_exprs[5] = "Plate.Thickness * 2";
    return {};
  }));
  const auto text = a.to_text();
  // The two flags after the kind are suppressed and flip: mate 8 has the first set, mate 5 the
  // second. An end that has no name is marked in the M line, "*" for a connector given in a J
  // record and "?" for a lost one described in a LOST record.
  EXPECT_EQ(lines_of(text, "M"), (std::vector<std::string>{
                                     "M 3 limit_angle 0 0 0..1.5 1:top 2:bottom",
                                     "M 4 revolute 0 0 - 1:top 2:bottom",
                                     "M 5 distance 0 1 0.30000000000000004 1:* 2:bottom",
                                     "M 6 fastened 0 0 - 1:top 2:bottom",
                                     "M 7 fastened 0 0 - 1:top 2:bottom",
                                     "M 8 coincident 1 0 - 1:top 2:?",
                                 }));
  EXPECT_EQ(lines_of(text, "LIM"), std::vector<std::string>{"LIM 4 0..1.5"});
  EXPECT_EQ(lines_of(text, "DRIVEN"), std::vector<std::string>{"DRIVEN 4"});
  EXPECT_EQ(lines_of(text, "J"), std::vector<std::string>{"J 5 a face 12:7"});
  EXPECT_EQ(lines_of(text, "CLK"), std::vector<std::string>{"CLK 6 -0.5"});  // none for a clocking of 0
  EXPECT_EQ(lines_of(text, "LOST"), std::vector<std::string>{"LOST 8 b face (feature #12, tag 7)"});
  EXPECT_EQ(lines_of(text, "BIND"), std::vector<std::string>{"BIND 5 Plate.Thickness * 2"});
  EXPECT_EQ(lines_of(text, "N"), std::vector<std::string>{"N 8 Seat"});
  // The follow-up records stand right after their mate.
  EXPECT_NE(text.find("M 5 distance 0 1 0.30000000000000004 1:* 2:bottom\nJ 5 a face 12:7\nBIND 5 "),
            std::string::npos);

  const auto back = Assembly::from_text(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->state, a.state);
  EXPECT_EQ(back->to_text(), text);
}

TEST(TextMates, ReadingRules) {
  const auto with = [](std::string_view lines) { return text_error(two_parts(lines)); };
  const std::string m7 = "M 7 coincident 0 0 - 1:* 2:bottom\n";
  // This can't be a line error: the J or LOST record may still follow, so the gap is known only
  // once the whole text has been read.
  EXPECT_EQ(with(m7), "mate 7: connector without its J or LOST record");
  EXPECT_EQ(with("M 7 coincident 0 0 - 1:top 2:?\n"), "mate 7: connector without its J or LOST record");
  EXPECT_EQ(with(m7 + "J 7 a face 12:7\n"), "(read)");
  EXPECT_EQ(with("M 7 coincident 0 0 - 1:top 2:?\nLOST 7 b what it was\n"), "(read)");
  struct MateLine {
    std::string_view lines;
    std::string_view error;
  };
  const MateLine rows[] = {
      {"M 7 coincident 0 0 - 1:top 2:bottom\nJ 7 b face 12:7\n", "Invalid record on line 8"},  // b is named
      {"M 7 coincident 0 0 - 1:top 2:bottom\nJ 7 c face 12:7\n", "Invalid record on line 8"},  // no end c
      {"M 7 coincident 0 0 - 1:* 2:bottom\nLOST 7 a face\n", "Invalid record on line 8"},      // not "?"
      {"M 7 coincident 0 0 - 1:* 2:bottom\nJ 7 a body 1\n", "Invalid record on line 8"},       // no connector
      {"M 7 coincident 0 0 - 1:* 2:bottom\nJ 8 a face 12:7\n", "Invalid record on line 8"},    // no mate 8
      {"M 7 coincident 0 0 - 1:* 2:bottom\nJ 7 a face 12:7\nJ 7 a face 12:7\n", "Invalid record on line 9"},
      {"M 7 fastened 0 0 - 1:top 2:bottom\nCLK 7 0\n", "Invalid record on line 8"},
      {"M 7 fastened 0 0 - 1:top 2:bottom\nCLK 7 NaN\n", "Invalid record on line 8"},
      {"M 7 fastened 0 0 - 1:top 2:bottom\nDRIVEN 7\nDRIVEN 7\n", "Invalid record on line 9"},
      {"M 7 distance 0 0 5 1:top 2:bottom\nBIND 7 3\nBIND 7 4\n", "Invalid record on line 9"},
      {"M 7 distance 0 0 0..1 1:top 2:bottom\n", "Invalid record on line 7"},        // a value, not a range
      {"M 7 limit_distance 0 0 5 1:top 2:bottom\n", "Invalid record on line 7"},     // a range, not a value
      {"M 7 bolt 0 0 - 1:top 2:bottom\n", "Invalid record on line 7"},
      {"M 7 coincident 0 0 - 1:top\n", "Invalid record on line 7"},
      {"M 7 coincident 0 0 - 1:top 2\n", "Invalid record on line 7"},
      {"M 7 coincident 0 2 - 1:top 2:bottom\n", "Invalid record on line 7"},
      {"LIM 7 0..1\n", "Invalid record on line 7"},
      {"M 7 revolute 0 0 - 1:top 2:bottom\nLIM 7 0..x\n", "Invalid record on line 8"},
  };
  for (const auto& row : rows) EXPECT_EQ(with(row.lines), row.error) << row.lines;

  // A bound value is worked out after reading; a binding over a design parameter waits for the design.
  const auto bound = Assembly::from_text(two_parts("M 7 distance 0 0 5 1:top 2:bottom\nBIND 7 2 mm * 3\n"));
  ASSERT_TRUE(bound) << bound.error();
  // The formula wins over the number stored in the M line: 2 mm * 3 gives 6, replacing the 5.
  EXPECT_EQ(bound->state.mates[0].value, 6.0);
  const auto waiting = Assembly::from_text(two_parts("M 7 distance 0 0 5 1:top 2:bottom\nBIND 7 Plate.Thickness\n"));
  ASSERT_TRUE(waiting) << waiting.error();
  // No design has been taken yet, so Plate.Thickness can't be worked out. The 5 from the M line
  // stays, and reading does not fail.
  EXPECT_EQ(waiting->state.mates[0].value, 5.0);
  EXPECT_EQ(with("M 7 coincident 0 0 - 1:top 2:bottom\nBIND 7 3 mm\n"), "a Coincident mate takes no value");
}

}  // namespace
}  // namespace ombric_assembly

namespace ombric_assembly {
namespace {

// What the text cannot carry the check refuses, so that the writer never writes what does not read back.
TEST(TextFaults, CheckRefusesWhatTheTextCannotCarry) {
  struct CarryRow {
    std::string_view what;
    std::function<void(State&)> edit;
    std::string_view error;
  };
  // The text is captured by value because the returned edit runs later, in the loop, when the
  // parameter is long gone. The same holds for `bound`.
  const auto lost = [](std::string text) {
    return [text](State& s) { s.mates[0].b.target = Target::Lost{text}; };
  };
  const auto bound = [](std::string text) {
    return [text](State& s) { s.mate_exprs[s.mates[0].id] = text; };
  };
  const CarryRow rows[] = {
      {"empty lost text", lost(""), "mate 3: a lost reference is text on one line"},
      {"lost text over two lines", lost("face\n(feature #12)"), "mate 3: a lost reference is text on one line"},
      {"lost text ending in a carriage return", lost("face\r"), "mate 3: a lost reference is text on one line"},
      {"NaN clocking",
       [](State& s) {
         // The mate starts as a Distance of 4.0. Its kind is changed and its value removed so that
         // the NaN is all that can be refused.
         s.mates[0].kind = MateKind::Fastened;
         s.mates[0].value.reset();
         s.mates[0].clocking = std::nan("");
       },
       "mate 3: clocking must be finite"},
      {"binding over a design parameter and a line break", bound("Plate.Thickness\n"),
       "mate 3: its formula is text on one line"},
      {"binding ending in a carriage return", bound("Plate.Thickness\r"), "mate 3: its formula is text on one line"},
  };
  // A fresh assembly for each row keeps one edit from reaching the next, and makes the mate number
  // 3 each time, as the sentences expect.
  for (const auto& row : rows) {
    auto a = two_part_assembly();
    ASSERT_TRUE(a.add_mate(fixture::mate_between(0, MateKind::Distance, {1}, {2}, 4.0)));
    const auto edited = a.transact_as([&](State& s) -> std::expected<void, std::string> {
      row.edit(s);
      return {};
    });
    // A committed edit does not fail the row by itself. What must hold is that whatever is
    // committed reads back to the same state; the sentence is compared only if the edit was
    // refused.
    if (edited) {
      const auto back = Assembly::from_text(a.to_text());
      EXPECT_TRUE(back && back->state == a.state) << row.what << ": committed, but does not read back";
    } else {
      EXPECT_EQ(edited.error(), row.error) << row.what;
    }
  }
}

}  // namespace
}  // namespace ombric_assembly
