// Writing records back as design text: kind order, rebuilt word lines, sketch blocks, markers, the line map,
// and parse then write over real designs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/decimal.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/starters.hpp"
#include "ombric_sync/text.hpp"
#include "part_design_part.hpp"

namespace {

using ombric_sync::text::Doc;
using ombric_sync::text::Rec;
using ombric_sync::text::Written;
namespace text = ombric_sync::text;

// The third member stays 0 even for F and P records, where parse gives 1, so the texts expected
// here don't depend on it.
Rec wr_rec(std::vector<std::string> path, std::map<std::string, std::string, std::less<>> fields = {}) {
  return Rec{std::move(path), std::move(fields), 0};
}

// Fixes the counter at 7 and gives every sketch the same number. The last callback decides for
// each record whether its stored line is copied or rebuilt from its fields.
Written wr_part(const std::vector<Rec>& recs, bool verbatim = false, std::uint64_t sketch = 40) {
  return text::write(false, "PART 2", recs, 7, [&](const Rec&) { return sketch; },
                     [&](std::size_t) { return verbatim; });
}

// The min keeps substr within the text: a start past its end would throw and hide the failed
// expectation above.
std::string wr_body(const Written& w) {
  const std::string lead = "PART 2\nNEXT 7\n";
  EXPECT_TRUE(w.text.starts_with(lead)) << w.text;
  return w.text.substr(std::min(lead.size(), w.text.size()));
}

TEST(TextWrite, EmptyAndNextSlot) {
  const Written p = wr_part({});
  EXPECT_EQ(p.text, "PART 2\nNEXT 7\n");
  // There is one entry per written line. Header and NEXT come from no record, so theirs are empty.
  EXPECT_EQ(p.lines, (std::vector<std::optional<std::size_t>>{std::nullopt, std::nullopt}));
  // The head loses its own line end before one is added. ID goes before NEXT and NAME after it,
  // and the map holds positions in the input list, so the ID line names record 1 though it is
  // written first.
  const Written a = text::write(true, "ASSEMBLY 4\r\n", {wr_rec({"NAME"}, {{"v", "x"}}), wr_rec({"ID"}, {{"v", "9"}})},
                                3, [](const Rec&) { return 0; }, [](std::size_t) { return false; });
  EXPECT_EQ(a.text, "ASSEMBLY 4\nID 9\nNEXT 3\nNAME x\n");
  EXPECT_EQ(a.lines, (std::vector<std::optional<std::size_t>>{std::nullopt, 1, std::nullopt, 0}));
}

TEST(TextWrite, SortableOrder) {
  // Features keep their list order, 30 before 2. V records are sorted by their sortable name, and
  // the two equal V 9 stay in input order. 9a is no number and isn't padded, so it comes after the
  // zeros of 9 and 10.
  const Written w = wr_part({wr_rec({"V 10"}, {{"v", "1"}}), wr_rec({"V 9a"}, {{"v", "2"}}),
                             wr_rec({"V 9"}, {{"v", "3"}}), wr_rec({"F 30"}, {{"kind", "a"}}),
                             wr_rec({"F 2"}, {{"kind", "b"}}), wr_rec({"V 9"}, {{"v", "4"}})});
  EXPECT_EQ(wr_body(w), "F 30 a\nF 2 b\nV 9 3\nV 9 4\nV 10 1\nV 9a 2\n");
  // Number words become 16 hex digits, so comparing text compares values: 10 turns into a and +3
  // into 3. The word x is left alone.
  EXPECT_EQ(text::sortable("V 10 x +3"), "V 000000000000000a x 0000000000000003");
}

TEST(TextWrite, FeatureLines) {
  // "line" gives the order of the words and the w: fields give their values. So depth=4 is written
  // as 5, and old=1 is dropped because it has no field. Copied verbatim, the same record keeps
  // both.
  Rec f = wr_rec({"F 12"}, {{"kind", "extrude"}, {"w:depth", "5"}, {"w:mode", "cut"},
                            {"line", "extrude mode=cut depth=4 old=1"}});
  EXPECT_EQ(wr_body(wr_part({f})), "F 12 extrude mode=cut depth=5\n");
  EXPECT_EQ(wr_body(wr_part({f}, true)), "F 12 extrude mode=cut depth=4 old=1\n");
  // Words that "line" doesn't hold go to the end in key order. An empty value gives the bare word,
  // except that a key holding an equals sign gets one more after it.
  f.fields["w:extra"] = "";
  f.fields["w:a=b"] = "";
  EXPECT_EQ(wr_body(wr_part({f})), "F 12 extrude mode=cut depth=5 a=b= extra\n");
  EXPECT_EQ(wr_body(wr_part({wr_rec({"F 12"})})), "F 12 \n");
  // A key twice in the line gives its word twice; no line gives key order.
  EXPECT_EQ(text::words_of(wr_rec({"A 1"}, {{"line", "k=1 j k=2"}, {"w:k", "3"}, {"w:j", ""}})), "k=3 j k=3");
  EXPECT_EQ(text::words_of(wr_rec({"A 1"}, {{"w:k", "3"}, {"w:j", ""}})), "j k=3");
}

TEST(TextWrite, BlocksAndSketches) {
  // D 8 is listed before P 7 but written after it. F 13 has no sketch lines, yet its SI field is
  // enough for a block, whose number is the callback's 40 and not the stored 3. F 14 has neither
  // and gets no block. The line of F 99 is dropped, as there is no such feature.
  std::vector<Rec> recs{
      wr_rec({"F 12"}, {{"kind", "sk"}, {"K", "K 2\na\nb\n"}, {"S3", "a\nb"}}),
      wr_rec({"F 12", "D 8"}, {{"v", "2.5"}}),
      wr_rec({"F 12", "P 7"}, {{"v", "0 0"}}),
      wr_rec({"F 13"}, {{"kind", "x"}, {"SI", "3"}}),
      wr_rec({"F 14"}, {{"kind", "y"}}),
      wr_rec({"F 99", "P 1"}, {{"v", "0 0"}}),
  };
  const Written w = wr_part(recs);
  EXPECT_EQ(wr_body(w),
            "F 12 sk\nK 2\na\nb\nS3 2\na\nb\nS 4\nSKETCH 1\nI 40\nP 7 0 0\nD 8 2.5\n"
            "F 13 x\nS 2\nSKETCH 1\nI 40\nF 14 y\n");
  // F 12 fills twelve lines, and all of them map to record 0: its sketch lines point to the
  // feature and not to records 1 and 2. F 13 fills four and F 14 one.
  const std::vector<std::optional<std::size_t>> want{std::nullopt, std::nullopt, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 3, 3, 3, 3, 4};
  EXPECT_EQ(w.lines, want);
  // Sketch lines sort by rank, then number, then name; verbatim ones last.
  const Rec a = wr_rec({"F 1", "D 2"}, {{"v", "x"}}), b = wr_rec({"F 1", "P 10"}), c = wr_rec({"F 1", "P 9"}, {{"v", "1"}});
  const Rec d = wr_rec({"F 1", "~ H 3 x"}), e = wr_rec({"F 1", "L 4"}, {{"v", "1 2"}});
  // The result has no S line, since the count is added around it. P 9 comes before P 10 because
  // numbers are compared as numbers, a record without a value leaves no trailing space, and the
  // verbatim line loses its tilde.
  EXPECT_EQ(text::write_sketch({&d, &a, &b, &e, &c}, 5), "SKETCH 1\nI 5\nP 9 1\nP 10\nL 4 1 2\nD 2 x\nH 3 x\n");
}

TEST(TextWrite, MarkersChildrenAndVerbatim) {
  struct Case {
    const char* after;
    const char* want;
  };
  // The stored name is turned back into a count: F 2 is the second feature, so R 2. After the last
  // feature nothing is rolled back and no marker is written, nor is one for a feature that isn't
  // there. An empty name means before the first, R 0.
  const Case cases[] = {{"F 2", "R 2\n"}, {"F 3", ""}, {"F 9", ""}, {"", "R 0\n"}};
  for (const Case& c : cases) {
    const Written w = wr_part({wr_rec({"F 1"}, {{"kind", "a"}}), wr_rec({"F 2"}, {{"kind", "a"}}),
                               wr_rec({"F 3"}, {{"kind", "a"}}), wr_rec({"R"}, {{"after", c.after}})});
    EXPECT_EQ(wr_body(w), std::string("F 1 a\nF 2 a\nF 3 a\n") + c.want) << c.after;
  }
  // Without features there is nothing to roll back, so even the empty name writes no R 0.
  EXPECT_EQ(wr_body(wr_part({wr_rec({"R"}, {{"after", ""}})})), "");

  // ACT is written only when a CFG record of that name is present, and it comes after that record.
  const Rec act = wr_rec({"ACT"}, {{"v", "Size Large"}});
  EXPECT_EQ(wr_body(wr_part({act})), "");
  EXPECT_EQ(wr_body(wr_part({act, wr_rec({"CFG Size Large"}, {{"v", "w=4"}})})),
            "CFG Size Large w=4\nACT Size Large\n");

  // L is split at its line breaks, and the empty middle part gives a bare "L 4". C is a field of
  // the feature but is written after V, away from the other children.
  const Rec f = wr_rec({"F 4"}, {{"kind", "a"}, {"L", "p\n\nq"}, {"DL:", ""}, {"DL:7", "z"}, {"C", "note"},
                                 {"DLAST", ""}, {"N", "y"}});
  // Four records leave no line: the blank verbatim one, C 5 with no feature 5, the unknown ZZ 1
  // and the path of three segments.
  EXPECT_EQ(wr_body(wr_part({f, wr_rec({"~ FOO 1"}), wr_rec({"~ "}), wr_rec({"C 5"}, {{"v", "x"}}),
                             wr_rec({"ZZ 1"}), wr_rec({"F 4", "P 1", "x"}), wr_rec({"V a"}, {{"v", "1"}})})),
            "F 4 a\nL 4 p\nL 4\nL 4 q\nDL 4 \nDL 4 7 z\nDLAST 4\nN 4 y\nV a 1\nC 4 note\nFOO 1\n");
}

// A value with a line break stays on its record's line, so the next read sees no extra record.
TEST(TextWrite, LineBreaksInOneLineFields) {
  // Each carriage return and line feed becomes a space, so "\r\n" gives two. Otherwise the V value
  // would read back as a feature F 99, and the word of F 1 as a marker R 0.
  std::vector<Rec> recs{wr_rec({"V w"}, {{"v", "5\nF 99 extrude"}}),
                        wr_rec({"F 1"}, {{"kind", "a\r\nb"}, {"w:x", "1\nR 0"}, {"DLAST", "p\nq"}}),
                        wr_rec({"F 1", "P 2"}, {{"v", "0\n0"}})};
  const Written w = wr_part(recs);
  EXPECT_EQ(wr_body(w), "F 1 a  b x=1 R 0\nS 3\nSKETCH 1\nI 40\nP 2 0 0\nDLAST 1 p q\nV w 5 F 99 extrude\n");
  // V w is first in the list but written last, so the last line maps to record 0.
  EXPECT_EQ(w.lines.back(), 0u);
  const auto back = text::parse(false, w.text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->recs.size(), 3u);
}

// parse, write with the text's own counters, parse again.
void wr_round_trip(const std::string& original, const char* what) {
  const auto doc = text::parse(false, original);
  ASSERT_TRUE(doc) << what;
  auto number = [](const Rec& owner) {
    const auto it = owner.fields.find("SI");
    return it == owner.fields.end() ? 0 : base::parse_whole<std::uint64_t>(it->second).value_or(0);
  };
  // Stored lines are copied instead of rebuilt, so this covers the verbatim path that the assembly
  // test leaves out.
  auto verbatim = [](std::size_t) { return true; };
  const Written w = text::write(false, doc->head, doc->recs, doc->next.value_or(0), number, verbatim);
  EXPECT_EQ(w.lines.size(), static_cast<std::size_t>(std::count(w.text.begin(), w.text.end(), '\n'))) << what;
  const auto again = text::parse(false, w.text);
  ASSERT_TRUE(again) << what;
  const auto before = doc->index(), after = again->index();
  EXPECT_EQ(after.size(), before.size()) << what;
  for (const auto& [name, pos] : before) {
    const auto it = after.find(name);
    ASSERT_NE(it, after.end()) << what << ": " << name;
    EXPECT_EQ(again->recs[it->second], doc->recs[pos]) << what << ": " << name;
  }
  // The index can't show a change of order, and a part's features depend on theirs, so the
  // top-level F names are compared as a list.
  auto features = [](const Doc& d) {
    std::vector<std::string> out;
    for (const Rec& r : d.recs)
      if (r.path.size() == 1 && r.path[0].starts_with("F ")) out.push_back(r.path[0]);
    return out;
  };
  EXPECT_EQ(features(*again), features(*doc)) << what;
  // The second write must add nothing new: text that has been written once stays as it is.
  const Written w2 = text::write(false, again->head, again->recs, again->next.value_or(0), number, verbatim);
  EXPECT_EQ(w2.text, w.text) << what;
  // The line map names the same records, though their positions in the two lists differ.
  auto named = [](const Written& out, const Doc& d) {
    // Turns each position into a record name, with a dash for lines that come from no record, so
    // the two maps can be compared.
    std::vector<std::string> names;
    for (const auto& l : out.lines) names.push_back(l ? text::join(d.recs[*l].path) : "-");
    return names;
  };
  EXPECT_EQ(named(w2, *again), named(w, *doc)) << what;
  const auto part = ombric_part::part::Part::from_text(original);
  ASSERT_TRUE(part) << what;
  const auto read = ombric_part::part::Part::from_text(w.text);
  ASSERT_TRUE(read) << what << ": " << read.error() << "\n" << w.text;
  EXPECT_TRUE(read->state == part->state) << what << "\n" << original << "\n---\n" << w.text;
}

TEST(TextWrite, RoundTripsPartDesigns) {
  // The helper's ASSERTs leave only the helper, so a design that fails doesn't stop the ones after
  // it.
  wr_round_trip(ombric_part::starters::planter_shelf().text(true), "planter shelf");
  wr_round_trip(ombric_part::starters::chassis().text(true), "chassis");
  wr_round_trip(ombric_part::starters::enclosure().text(true), "enclosure");
  wr_round_trip(part_bench::design_part().text(true), "1,000 features");
}

}  // namespace
