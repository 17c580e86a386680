// Reading design texts into records: the part and assembly tag tables, blocks, children, markers and the
// small text helpers.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ombric_sync/text.hpp"

namespace {

using ombric_sync::text::Doc;
using ombric_sync::text::Rec;
namespace text = ombric_sync::text;

using TextFields = std::map<std::string, std::string, std::less<>>;

// Puts the header line in front of the body. On a failed parse the expectation is recorded and an
// empty Doc returned, so the caller's checks fail instead of reading a missing value.
Doc text_read(std::string_view body, bool assembly = false) {
  auto doc = text::parse(assembly, std::string(assembly ? "ASSEMBLY 4\n" : "PART 2\n") + std::string(body));
  EXPECT_TRUE(doc.has_value());
  return doc.value_or(Doc{});
}

// The pointer goes into doc.recs, so it holds only while that Doc lives and its list is unchanged.
// For a repeated name it is the last such record, as the index keeps that one.
const Rec* text_find(const Doc& doc, const std::string& name) {
  const auto ix = doc.index();
  const auto it = ix.find(name);
  return it == ix.end() ? nullptr : &doc.recs[it->second];
}

// Gives nullopt both when the record is missing and when it lacks the key. A field that is present
// but empty gives an empty string, so the two stay apart.
std::optional<std::string> text_field(const Doc& doc, const std::string& name, const std::string& key) {
  const Rec* r = text_find(doc, name);
  if (!r) return std::nullopt;
  const auto it = r->fields.find(key);
  return it == r->fields.end() ? std::nullopt : std::optional(it->second);
}

// Builds the index name of a sketch line: owner and line joined by the byte that text::join puts
// between path segments.
std::string text_sk(std::string owner, std::string line) { return owner + '\x01' + line; }

TEST(TextParse, HeaderErrors) {
  // The header must be the first line, with its space and in capitals. A good header on the second
  // line, after PART2 or a blank line, doesn't count.
  for (const char* t : {"", "PART2", "part 2", "PART2\nPART 2\n", "\nPART 2"})
    EXPECT_EQ(text::parse(false, t).error(), "Expected a PART header") << t;
  EXPECT_EQ(text::parse(true, "PART 2\n").error(), "Expected a ASSEMBLY header");
  EXPECT_EQ(text::parse(true, "").error(), "Expected a ASSEMBLY header");
  // A header without a line feed is enough. The counter is then absent, which differs from a
  // counter of 0.
  const auto only = text::parse(false, "PART 2");
  ASSERT_TRUE(only);
  EXPECT_EQ(only->head, "PART 2");
  EXPECT_TRUE(only->recs.empty());
  EXPECT_FALSE(only->next);
}

TEST(TextParse, LineEndsAndNext) {
  // The carriage return goes with the line feed, both in the stored head and before the number is
  // read.
  const auto d = text::parse(false, "PART 2\r\nNEXT 7\r\n");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->head, "PART 2");
  EXPECT_EQ(d->next, 7u);
  EXPECT_TRUE(d->recs.empty());
  // A later NEXT replaces; one that does not read leaves none.
  EXPECT_EQ(text_read("NEXT 3\nNEXT +9\n").next, 9u);
  EXPECT_FALSE(text_read("NEXT 3\nNEXT -1\n").next);
  EXPECT_FALSE(text_read("NEXT 18446744073709551616\n").next);
  EXPECT_EQ(text_read("NEXT 18446744073709551615\n").next, 18446744073709551615u);
  // A last line without a line feed keeps its carriage return.
  const auto cr = text_read("V a 1\r");
  ASSERT_EQ(cr.recs.size(), 1u);
  EXPECT_EQ(cr.recs[0].fields.at("v"), "1\r");
}

TEST(TextParse, FeatureAndKindTable) {
  // Nine lines give seven records, because DLAST and B become fields of F 12. DLAST comes after a
  // CFG line and still finds its feature, so a child is matched by number and not by the line
  // above it.
  const auto d = text_read(
      "F 12 extrude depth=5 mode=cut\nCFG Size Large width=4\nDLAST 12 a b\nB 12 3 x y\nV w 5\n"
      "A 3 name=\"a b\" flag\nRS 1 2 3 4 5 6 7\nNAMES x y\nF\n");
  ASSERT_EQ(d.recs.size(), 7u);
  const Rec& f = d.recs[0];
  EXPECT_EQ(f.path, std::vector<std::string>{"F 12"});
  EXPECT_EQ(f.unique, 1);
  // The first word is the kind and has no w: entry. The other words are split into w: fields,
  // while "line" keeps them all in their written order, which the writer needs to rebuild or copy
  // the line.
  EXPECT_EQ(f.fields, (TextFields{{"kind", "extrude"},
                                  {"w:depth", "5"},
                                  {"w:mode", "cut"},
                                  {"line", "extrude depth=5 mode=cut"},
                                  {"DLAST", "a b"},
                                  {"B:3", "x y"}}));
  // Two words after CFG belong to the name here and the rest is the value.
  EXPECT_EQ(d.recs[1].path[0], "CFG Size Large");
  EXPECT_EQ(d.recs[1].fields, (TextFields{{"v", "width=4"}}));
  EXPECT_EQ(d.recs[2].path[0], "V w");
  EXPECT_EQ(d.recs[2].unique, 0);
  // Quotes stay in the value, and a word without an equals sign is stored with an empty value.
  EXPECT_EQ(d.recs[3].fields,
            (TextFields{{"w:name", "\"a b\""}, {"w:flag", ""}, {"line", "name=\"a b\" flag"}}));
  // RS takes five words into its name, so only 6 and 7 are left as the value.
  EXPECT_EQ(d.recs[4].path[0], "RS 1 2 3 4 5");
  EXPECT_EQ(d.recs[4].fields.at("v"), "6 7");
  EXPECT_EQ(d.recs[5].path[0], "NAMES");
  EXPECT_EQ(d.recs[5].fields.at("v"), "x y");
  // A bare F still owns what follows but is not indexed as a parent.
  EXPECT_EQ(d.recs[6].path[0], "F");
  EXPECT_EQ(d.recs[6].fields.at("kind"), "");
}

TEST(TextParse, ChildrenByMode) {
  // Child lines merge in three ways. L lines add up, one per line of the field; DL lines are keyed
  // by the word after the number; N keeps only the last line. A bare "L 4" still adds an empty
  // line, hence the gap between a and "b c".
  const auto d = text_read(
      "F 4 sk\nL 4 a\nL 4\nL 4 b c\nDL 4\nDL 4 7 q\nN 4 x\nN 4 y\nC 4 note\nXL 2 p\nXC 2 u\nXLP 2 v\n"
      "DLAST 99 x\nC 99 x\n");
  const Rec* f = text_find(d, "F 4");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fields.at("L"), "a\n\nb c");
  EXPECT_EQ(f->fields.at("DL:"), "");
  EXPECT_EQ(f->fields.at("DL:7"), "q");
  EXPECT_EQ(f->fields.at("N"), "y");
  EXPECT_EQ(f->fields.at("C"), "note");
  const Rec* xl = text_find(d, "XL 2");
  ASSERT_NE(xl, nullptr);
  EXPECT_EQ(xl->fields, (TextFields{{"v", "p"}, {"XC", "u"}, {"XLP", "v"}}));
  // Parents not found: DLAST is no kind and stays verbatim, C is a top-level kind of its own.
  EXPECT_NE(text_find(d, "~ DLAST 99 x"), nullptr);
  const Rec* c = text_find(d, "C 99");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->fields.at("v"), "x");
  // Fourteen lines end as F 4, XL 2, the verbatim DLAST and C 99.
  EXPECT_EQ(d.recs.size(), 4u);
}

// R counts features, not ids: in "F 4, F 9, R 2" the second feature is F 9, and its name is what
// gets stored. Only features above the marker count, so R 1 before F 4 names none. Zero, an
// unreadable number and a count past the features give an empty name as well.
TEST(TextParse, RollBackMarker) {
  struct Case {
    const char* body;
    const char* after;
  };
  const Case cases[] = {
      {"F 4 a\nF 9 b\nR 2\n", "F 9"}, {"F 4 a\nF 9 b\nR 1\n", "F 4"}, {"F 4 a\nR 0\n", ""},
      {"F 1 a\nF 2 a\nF 3 a\nR 5\n", ""}, {"F 4 a\nR x\n", ""},      {"R 1\nF 4 a\n", ""},
  };
  for (const Case& c : cases) {
    const auto d = text_read(c.body);
    const Rec* r = text_find(d, "R");
    ASSERT_NE(r, nullptr) << c.body;
    EXPECT_EQ(r->fields, (TextFields{{"after", c.after}})) << c.body;
  }
}

TEST(TextParse, SketchAndKeyBlocks) {
  // K 3 takes the next three lines raw, the blank one included. S 7 takes the seven from SKETCH 1
  // to D 8, so "V a 1" is an ordinary line again. The later K 1 still goes to F 12, as V starts no
  // new owner.
  const auto d = text_read(
      "F 12 sketch\nK 3\nk1\n\nk3\nS 7\nSKETCH 1\nI 40\nP 7 0 0\nH 3 x\nP\nE* 5 1 2\nD 8 2.5\nV a 1\nK 1\nk4\n");
  const Rec* f = text_find(d, "F 12");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fields.at("SI"), "40");
  // K blocks are appended with their header lines, so both counts stay in the field.
  EXPECT_EQ(f->fields.at("K"), "K 3\nk1\n\nk3\nK 1\nk4\n");
  struct Want {
    std::string name, v;
    int unique;
  };
  // Inside a block, an unknown tag or a tag without a number is kept verbatim under the feature,
  // with its text in the name and no fields.
  const Want want[] = {{"P 7", "0 0", 1}, {"~ H 3 x", "", 0}, {"~ P", "", 0}, {"E* 5", "1 2", 1},
                       {"D 8", "2.5", 0}};
  ASSERT_EQ(d.recs.size(), 7u);
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Rec& r = d.recs[1 + i];
    EXPECT_EQ(r.path, (std::vector<std::string>{"F 12", want[i].name})) << i;
    EXPECT_EQ(r.unique, want[i].unique) << i;
    if (want[i].name.starts_with("~"))
      EXPECT_TRUE(r.fields.empty());
    else
      EXPECT_EQ(r.fields, (TextFields{{"v", want[i].v}})) << i;
  }
  EXPECT_EQ(d.recs[6].path[0], "V a");
}

TEST(TextParse, BlocksWithoutOwnerOrMalformed) {
  // Before any feature the block's lines are kept nowhere.
  const auto lone = text_read("S 2\nP 1 0 0\nV a 1\nV b 2\n");
  ASSERT_EQ(lone.recs.size(), 2u);
  EXPECT_EQ(lone.recs[0].path[0], "~ S 2");
  EXPECT_EQ(lone.recs[1].path[0], "V b");
  // Headers that do not read are verbatim and the next lines are read normally.
  const auto bad = text_read("F 1 a\nS 2 x\nS x\nS\nV a 1\n");
  std::vector<std::string> names;
  for (const Rec& r : bad.recs) names.push_back(text::join(r.path));
  EXPECT_EQ(names, (std::vector<std::string>{"F 1", "~ S 2 x", "~ S x", "~ S", "V a"}));
  // A count past the end (and one past 64 bits of lines) takes what is left.
  const auto big = text_read("F 1 a\nK 18446744073709551615\nx\n");
  // The header is stored as written: its count isn't lowered to the one line that was there.
  EXPECT_EQ(big.recs[0].fields.at("K"), "K 18446744073709551615\nx\n");
  const auto sk = text_read("F 1 a\nS 99999999999\nSKETCH 1\nI 3\nP 1 0 0\n");
  ASSERT_EQ(sk.recs.size(), 2u);
  EXPECT_EQ(sk.recs[1].path, (std::vector<std::string>{"F 1", "P 1"}));
}

TEST(TextParse, VerbatimLinesAndIndex) {
  // A blank line is a record too, named by the marker and a space. Both FOO lines stay in the
  // list, but the index points to the later one, at position 2.
  const auto d = text_read("\nFOO 1\nFOO 1\n");
  ASSERT_EQ(d.recs.size(), 3u);
  EXPECT_EQ(d.recs[0].path[0], "~ ");
  EXPECT_EQ(d.index().at("~ FOO 1"), 2u);
}

TEST(TextParse, AssemblySchema) {
  const auto d = text_read(
      "ID 5\nC 1 part.ombric\nCOL 1 red\nFX 1 2 z\nM 3 fix\nJ 3 a b\nDS 1\nCFG a b c\nCFG a b c d e\nCFG p q r s t u v\n"
      "CFG x\nCUT 2 plane\nS 3\nSKETCH 1\nI 9\nL 1 0 0 1 1\nNEXT 4\n",
      true);
  EXPECT_EQ(d.next, 4u);
  const Rec* c = text_find(d, "C 1");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->unique, 1);
  EXPECT_EQ(c->fields, (TextFields{{"v", "part.ombric"}, {"COL", "red"}, {"FX:2", "z"}}));
  EXPECT_EQ(text_field(d, "M 3", "J:a"), "b");
  EXPECT_NE(text_find(d, "~ DS 1"), nullptr);
  EXPECT_EQ(text_field(d, "CFG a b", "v"), "c");
  EXPECT_EQ(text_field(d, "CFG a b c d", "v"), "e");
  EXPECT_EQ(text_field(d, "CFG p q r s", "v"), "t u v");
  EXPECT_EQ(text_field(d, "CFG x", "v"), "");
  EXPECT_EQ(text_field(d, "CUT 2", "SI"), "9");
  const Rec* l = text_find(d, text_sk("CUT 2", "L 1"));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->fields.at("v"), "0 0 1 1");
  // R is no marker in assemblies.
  EXPECT_NE(text_find(text_read("R 1\n", true), "~ R 1"), nullptr);
}

TEST(TextHelpers, SegIdRestWords) {
  struct Seg {
    const char* name;
    std::optional<std::uint64_t> want;
  };
  // Only the second word counts and a single space ends the first, so two spaces give an empty
  // word and no id. One plus sign is allowed; a minus sign or a value past 64 bits is not.
  const Seg segs[] = {{"F 12", 12},     {"F +12", 12},   {"F 12 x", 12},   {"F", std::nullopt},
                      {"F x", std::nullopt}, {"F  12", std::nullopt}, {"F -1", std::nullopt},
                      {"F 18446744073709551616", std::nullopt}, {"F ++1", std::nullopt}};
  for (const Seg& s : segs) EXPECT_EQ(text::seg_id(s.name), s.want) << s.name;

  EXPECT_EQ(text::rest("a b c d", 2), "c d");
  EXPECT_EQ(text::rest("a b", 2), "");
  // Each space ends a word, so the double space counts as an empty second word and "b c" is what
  // follows.
  EXPECT_EQ(text::rest("a  b c", 2), "b c");
  EXPECT_EQ(text::rest("a b ", 2), "");

  using W = std::vector<std::string_view>;
  EXPECT_EQ(text::words("name=\"a b\" flag"), (W{"name=\"a b\"", "flag"}));
  EXPECT_EQ(text::words("  a   b  "), (W{"a", "b"}));
  EXPECT_EQ(text::words("x=\"a \\\" b\" y"), (W{"x=\"a \\\" b\"", "y"}));
  EXPECT_EQ(text::words("a\\ b"), (W{"a\\", "b"}));
  EXPECT_EQ(text::words("x=\"open y z"), (W{"x=\"open y z"}));
  EXPECT_EQ(text::join({"S 1", "L 3"}), "S 1\x01L 3");
  EXPECT_EQ(text::join({}), "");

  Rec r;
  // Each word splits at its first equals sign, so c holds "x=y". The later a=2 replaces a=1 in the
  // fields, while "line" keeps both.
  text::put_words(r, "a=1 b a=2 c=x=y");
  EXPECT_EQ(r.fields, (TextFields{{"w:a", "2"}, {"w:b", ""}, {"w:c", "x=y"}, {"line", "a=1 b a=2 c=x=y"}}));
}

}  // namespace
