// Design texts that once read but did not write back, refusals that were not UTF-8, rebuilds and reads that
// raised internal errors; and seeded damage of design texts and random features of every kind, each either
// refused with one sentence or read to a text that is its own fixed point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/panic.hpp"
#include "base/utf8.hpp"
#include "support/damage.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_part/starters.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::design_faults_test {

using feature::FeatureKind;
using part::Part;

// A refusal is one UTF-8 sentence; an accepted text writes a text that reads back to itself.
::testing::AssertionResult refused_or_fixed(const std::expected<Part, std::string>& read) {
  if (!read) {
    const std::string& m = read.error();
    if (m.empty()) return ::testing::AssertionFailure() << "empty refusal";
    if (m.find('\n') != std::string::npos) return ::testing::AssertionFailure() << "refusal of two lines: " << m;
    if (base::utf8_error(m)) return ::testing::AssertionFailure() << "refusal not UTF-8: " << m;
    return ::testing::AssertionSuccess();
  }
  const std::string once = read->text(true);
  const auto again = Part::from_text(once);
  if (!again) return ::testing::AssertionFailure() << "own text refused: " << again.error() << "\n" << once;
  if (again->text(true) != once)
    return ::testing::AssertionFailure() << "second write differs:\n" << once << "---\n" << again->text(true);
  if (!(again->state == read->state)) return ::testing::AssertionFailure() << "read back to another state:\n" << once;
  return ::testing::AssertionSuccess();
}

std::expected<Part, std::string> read_any(std::string_view text) {
  auto both = Part::from_text_converting(text);
  if (!both) return std::unexpected(std::move(both.error()));
  return std::move(both->first);
}

// A line whose words before its free text are parted by a tab, a CR or a leading space would take the wrong
// text; the writer writes single spaces, so the reader refuses them on that line.
TEST(DesignFaults, WordsBeforeAFreeTextArePartedBySingleSpaces) {
  const std::string spacing = ": its words should be one space apart, with no tabs or spaces before or after";
  const struct {
    const char* what;
    std::string text;
    std::string sentence;
  } cases[] = {
      {"CR inside a CFG record", "PART 2\nNEXT 1\nV Width 5\nCFG Light\rX Width=5\n",
       "Line 4: CFG (a configuration)" + spacing},
      {"tab inside a V record", "PART 2\nNEXT 1\nV N\t5\n", "Line 3: V (a parameter)" + spacing},
      {"tab before the parameter's value", "PART 2\nNEXT 1\nV K\tDepth\n", "Line 3: V (a parameter)" + spacing},
      {"CR ending a parameter's value", "PART 2\nNEXT 1\nV N 5\r\r\n", "Line 3: V (a parameter)" + spacing},
      {"space before the tag", "PART 2\nNEXT 1\n V N 5\n", "Line 3: V (a parameter)" + spacing},
      {"tab before a name", "PART 2\nNEXT 2\nF 1 datum\nN\t1 Top\n", "Line 4: N (a feature's name)" + spacing},
      {"tab before a feature's fields", "PART 2\nNEXT 2\nF 1\tdatum offset=3\n", "Line 3: F (a feature)" + spacing},
  };
  for (const auto& c : cases) {
    const auto read = Part::from_text(c.text);
    ASSERT_FALSE(read) << c.what << ": " << read->text(true);
    EXPECT_EQ(read.error(), c.sentence) << c.what;
  }
  // A tab inside the free text is the text's own and is kept; a CR, which the writer turns into a space,
  // is refused.
  const auto kept = Part::from_text("PART 2\nNEXT 1\nV N 5\t+ 1\nCFG Light N 6 7\n");
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->state.params->at("N"), "5\t+ 1");
  EXPECT_TRUE(refused_or_fixed(kept));
  const auto cr = Part::from_text("PART 2\nNEXT 1\nV N 5\nCFG Light N 6\r7\n");
  ASSERT_FALSE(cr);
  EXPECT_EQ(cr.error(), "Line 4: CFG (a configuration) holds a carriage return, which no record holds; records "
                        "are one line of text");
  // Records without a free text take any white space between their words.
  EXPECT_TRUE(Part::from_text("PART 2\nNEXT\t1\nU\tmm\n"));
}

TEST(DesignFaults, RefusalsQuoteBadBytesAsReplacementCharacters) {
  const auto read = Part::from_text("PART 2\nNEXT 1\nFO\xffO 1\n");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Line 3: \u2018FO\uFFFDO\u2019 isn't a record OMBRIC reads");
  const auto prop = Part::from_text("PART 2\nNEXT 1\nPROP a\xff\xfe b\n");
  ASSERT_FALSE(prop);
  EXPECT_FALSE(base::utf8_error(prop.error())) << prop.error();
}

// The backward ends the schema's choice does not offer (next, a face, a body) are kept through an extra
// field, so an older design converts into one that saves and reopens with the same end.
TEST(DesignFaults, OlderExtrudeKeepsItsBackwardEnd) {
  const std::string head =
      "PART 1\nNEXT 11\nF 1 sketch 0 basis 0 0 0 1 0 0 0 1 0 0 0 1\nS 11\nSKETCH 1\nI 10\nP 1 0 0\nP 2 10 0\n"
      "P 3 10 10\nP 4 0 10\nL 5 1 2\nL 6 2 3\nL 7 3 4\nL 8 4 1\nK 9 length 5 10\n";
  using E = feature::Extent;
  const struct {
    const char* word;
    const char* written;
    std::size_t kind;
  } cases[] = {
      {"next", "backward_to=next", E::Kind(E::UpToNext{}).index()},
      {"face=2:1", "backward_to=face=2:1", E::Kind(E::UpToFace{}).index()},
      {"body=2:1", "backward_to=body=2:1", E::Kind(E::UpToBody{}).index()},
  };
  for (const auto& c : cases) {
    const std::string text = head + "F 10 extrude_ends 0 1 add 10 " + c.word + " 0 5,6,7,8\n";
    const auto read = Part::from_text_converting(text);
    ASSERT_TRUE(read) << c.word << ": " << read.error();
    const auto* e = read->first.state.features[1].kind.as<FeatureKind::ExtrudeEnds>();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->backward);
    EXPECT_EQ(e->backward->kind.index(), c.kind) << c.word;
    const std::string saved = read->first.text(true);
    EXPECT_NE(saved.find(c.written), std::string::npos) << saved;
    const auto reopened = Part::from_text(saved);
    ASSERT_TRUE(reopened) << reopened.error();
    EXPECT_TRUE(reopened->state == read->first.state) << saved;
    EXPECT_EQ(reopened->text(true), saved);
  }
  // An offered end is written as the choice, never as the extra field; a field without a second end refuses.
  const auto blind = Part::from_text_converting(head + "F 10 extrude_ends 0 1 add 10 through 0 5,6,7,8\n");
  ASSERT_TRUE(blind) << blind.error();
  EXPECT_EQ(blind->first.text(true).find("backward_to"), std::string::npos);
  const auto lone = Part::from_text("PART 2\nNEXT 3\nF 2 extrude backward_to=next\n");
  ASSERT_FALSE(lone);
  EXPECT_TRUE(lone.error().starts_with("Line 3: ")) << lone.error();
}

const std::string SQUARE_SKETCH =
    "S 11\nSKETCH 1\nI 10\nP 1 0 0\nP 2 10 0\nP 3 10 10\nP 4 0 10\nL 5 1 2\nL 6 2 3\nL 7 3 4\nL 8 4 1\n"
    "K 9 length 5 10\n";

// A pattern over a twisted extrude evaluated the extrude two levels down; a rebuild reports what a feature
// cannot do as its failure, never through the internal error, and reading an older design never raises one.
TEST(DesignFaults, PatternOfATwistedExtrudeRebuildsWithoutAnInternalError) {
  const std::string text = "PART 2\nNEXT 100\nF 1 sketch placement=basis|0|0|0|1|0|0|0|1|0|0|0|1\n" + SQUARE_SKETCH +
                           "F 13 extrude twisted=yes twist=0.7853981633974483 forward=blind mode=add distance=10 "
                           "sketch=1 regions=5,6,7,8\nF 78 variable_pattern seeds=13 rows=\"13:distance=5\"\nU mm\n";
  auto read = Part::from_text(text);
  ASSERT_TRUE(read) << read.error();
  std::vector<part::FeatureResult> results;
  ASSERT_NO_THROW(results = read->rebuild());
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<part::Status::Ok>(results[1].status.value));
  // The pattern of the twisted extrude builds or says why not as its own failure.
  const auto* failed = std::get_if<part::Status::Error>(&results[2].status.value);
  EXPECT_TRUE(failed == nullptr || !failed->message.empty());

  const std::string older = "PART 1\nNEXT 100\nF 1 sketch 0 basis 0 0 0 1 0 0 0 1 0 0 0 1\n" + SQUARE_SKETCH +
                            "F 2 extrude 0 1 add 10 5,6,7,8\nF 12 shell 0 1 2:1\nF 13 twist_extrude 0 1 add 10 45 "
                            "5,6,7,8\nF 78 variable_pattern 0 2 2:distance=5,2:distance=7\n";
  std::expected<std::pair<Part, bool>, std::string> converted = std::unexpected(std::string());
  ASSERT_NO_THROW(converted = Part::from_text_converting(older));
  ASSERT_TRUE(converted) << converted.error();
  EXPECT_TRUE(converted->second);
}

// Sketch numbers of huge or tiny size are written in exponent form, so a sketch's saved text is no larger
// than what was read.
TEST(DesignFaults, HugeSketchNumbersKeepTheirTextSmall) {
  std::string s2 = "SKETCH 1\nI 301\n";
  for (int i = 1; i <= 300; ++i) s2 += "P " + std::to_string(i) + " 1e300 -1e-300\n";
  const auto sketch_lines = std::to_string(std::count(s2.begin(), s2.end(), '\n'));
  std::string s3 = "SKETCH3D 1\nI 301\n";
  for (int i = 1; i <= 300; ++i) s3 += "P3 " + std::to_string(i) + " 1e300 -1e300 1e-300\n";
  const std::string text = "PART 2\nNEXT 3\nF 1 sketch placement=basis|0|0|0|1|0|0|0|1|0|0|0|1\nS " + sketch_lines +
                           "\n" + s2 + "F 2 sketch3d\nS3 " + std::to_string(std::count(s3.begin(), s3.end(), '\n')) + "\n" + s3;
  const auto read = Part::from_text(text);
  ASSERT_TRUE(read) << read.error();
  const std::string saved = read->text(true);
  EXPECT_LT(saved.size(), text.size() + 200);
  EXPECT_NE(saved.find("P 1 1e300 -1e-300\n"), std::string::npos);
  EXPECT_NE(saved.find("P3 1 1e300 -1e300 1e-300\n"), std::string::npos);
  EXPECT_TRUE(refused_or_fixed(read));
}

// Records the reader used to take in part: a second link replacing the first, a face colour's hint dropped,
// a count past what the real form holds to the digit.
TEST(DesignFaults, RecordsAreKeptExactlyOrRefusedOnTheirLine) {
  const std::string head = "PART 2\nNEXT 9\n";
  const struct {
    const char* what;
    std::string text;
    std::string sentence;
  } cases[] = {
      {"a second XL for one link", head + "XL 1 2 live a - - b face 2:1 -\nXL 1 3 live a - - b face 2:1 -\n",
       "Line 4: XL (an in-context link) comes a second time for link 1; one is allowed"},
      {"a key mark of no parameter, left out as the writer leaves it out", head + "V Width 5\nVK Depth\nVC Depth deep\n",
       ""},
      {"a link's reason kept", head + "XL 1 2 live a - - b face 2:1 -\nXLB 1 gone\nXL 2 2 live a - - b face 2:1 -\n",
       ""},
      {"a face colour with a hint", head + "FCOL 2:1@0,0,1 10 20 30\n",
       "Line 3: FCOL (a face's colour): a face colour names its face as feature:face, without a point, not "
       "\u20182:1@0,0,1\u2019"},
  };
  for (const auto& c : cases) {
    const auto read = Part::from_text(c.text);
    if (c.sentence.empty()) {
      EXPECT_TRUE(refused_or_fixed(read)) << c.what;
      continue;
    }
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), c.sentence) << c.what;
  }
  const auto colour = Part::from_text(head + "FCOL 2:1 10 20 30\n");
  ASSERT_TRUE(colour) << colour.error();
  EXPECT_TRUE(refused_or_fixed(colour));

  // Counts go through their real value: one whose digits the real keeps reads back to the digit, one whose
  // digits it would lose is refused on its line.
  auto kind = FeatureKind::template_("pattern.linear");
  ASSERT_TRUE(kind);
  EXPECT_FALSE(kind->set_field("count", 9007199254740991.0));
  auto part = Part::new_();
  part.add("", std::move(*kind));
  const std::string written = part.text(true);
  ASSERT_NE(written.find("count=9007199254740991"), std::string::npos) << written;
  EXPECT_TRUE(refused_or_fixed(Part::from_text(written)));
  for (const char* count : {"9007199254740993", "18446744073709551615"}) {
    std::string past = written;
    past.replace(past.find("count=9007199254740991"), 22, std::string("count=") + count);
    const auto refused = Part::from_text(past);
    ASSERT_FALSE(refused) << count;
    EXPECT_TRUE(refused.error().ends_with(std::string("count is a count whose digits would not all be kept, not \u2018") +
                                          count + "\u2019"))
        << refused.error();
  }
  // 2^60 as written today and in the shortest real form older writers wrote: both read as 2^60.
  for (const char* count : {"9007199254740992", "1152921504606846976", "1152921504606847000"}) {
    std::string exact = written;
    exact.replace(exact.find("count=9007199254740991"), 22, std::string("count=") + count);
    const auto read = Part::from_text(exact);
    ASSERT_TRUE(read) << count << ": " << read.error();
    const std::string exact_count = std::string(count) == "1152921504606847000" ? "1152921504606846976" : count;
    EXPECT_NE(read->text(true).find("count=" + exact_count), std::string::npos) << count;
    EXPECT_TRUE(refused_or_fixed(read));
  }
}

// Damaged texts of the starter designs and a part with every record: cut at every line, bytes flipped,
// CR and tab put inside records and huge numbers put in place of words.
TEST(DesignFaults, SeededDamageIsRefusedOrReadToAFixedPoint) {
  std::vector<std::string> seeds = {starters::planter_shelf().text(true), starters::enclosure().text(true)};
  seeds.push_back("PART 2\nNEXT 20\nID abc\nU in\nPN Shelf\nV Width 40 mm\nVK Width\nVC Width the width\n"
                  "CFG Big Width 60 mm\nACT Big\nF 3 datum offset=5\nN 3 Top plane\nC 3 1 2 3\nVIS 3 0\n"
                  "XL 1 2 live a - - b face 2:1 -\nXLP 1 a/b c\nXLB 1 gone away\nFCOL 3:1 9 8 7\nMAT 1.24 PLA\n"
                  "PROP finish matte black\nDEL 9 Old cut\nFOLDER 3 3 Early ones\nAPP viewer zoom=2\n");
  std::mt19937_64 rng(273);
  const std::string_view inserts[] = {"\t", "\r", " ", "\xff", "\xc3", "1e308", "18446744073709551616",
                                      "9007199254740993", "-0", "NaN", "\"", "=", "|"};
  std::size_t tried = 0;
  for (const std::string& seed : seeds) {
    std::vector<std::size_t> line_ends;
    for (std::size_t i = 0; i < seed.size(); ++i)
      if (seed[i] == '\n') line_ends.push_back(i + 1);
    for (const std::size_t end : line_ends) {
      ++tried;
      const std::string cut = seed.substr(0, end);
      ASSERT_NO_THROW(EXPECT_TRUE(refused_or_fixed(Part::from_text(cut))) << "cut at " << end);
      std::string unended = cut;
      unended.pop_back();
      ASSERT_NO_THROW(EXPECT_TRUE(refused_or_fixed(Part::from_text(unended))) << "cut before " << end);
    }
    for (int k = 0; k < 400; ++k) {
      const std::string damaged = cadkernel::support::damaged_text(seed, rng, inserts);
      ++tried;
      ASSERT_NO_THROW(EXPECT_TRUE(refused_or_fixed(read_any(damaged))) << "damaged:\n" << damaged);
    }
  }
  EXPECT_GT(tried, 1000u);
}

// Random features of every kind made through the schema's setters: each writes a line that reads back to
// the same feature and the same bytes, or the setter refused first.
TEST(DesignFaults, RandomFeaturesOfEveryKindWriteWhatTheyRead) {
  std::mt19937_64 rng(188);
  const double values[] = {0.0, 1.5, -3.25, 10.0, 0.1, 1e300, 1e-300, -0.0, 9007199254740991.0, 9007199254740993.0,
                           1e20, 4.0, 2.0, std::nan(""), INFINITY};
  using E = feature::Extent;
  const feature::FaceRef face{2, 1, std::nullopt};
  const E ends[] = {E::Blind{5}, E::ThroughAll{}, E::UpToNext{}, E::UpToVertex{{{face, face, face}, std::nullopt}},
                    E::OffsetFrom{face, 2}, E::UpToBody{face}, E::UpToFace{face}};
  const auto pick_of = [&](schema::PickType type) -> std::optional<form::Ref> {
    using T = schema::PickType;
    switch (type) {
      case T::Sketch:
      case T::Path:
      case T::Feature:
        return form::Ref{form::Ref::Feature{1 + rng() % 3}};
      case T::Face:
      case T::Plane:
      case T::CylindricalFace:
      case T::Body:
        return form::Ref{form::Ref::Face{{2, rng() % 4, std::nullopt}}};
      case T::Edge:
      case T::StraightEdge:
      case T::CircularEdge:
        return form::Ref{form::Ref::Edge{{{{{2, 1, std::nullopt}, {2, 2 + rng() % 3, std::nullopt}}}, std::nullopt}}};
      case T::Vertex:
        return form::Ref{form::Ref::Vertex{{{face, {2, 2, std::nullopt}, {2, 3, std::nullopt}}, std::nullopt}}};
      default:
        return std::nullopt;
    }
  };
  std::size_t written = 0;
  for (const auto& row : schema::rows()) {
    for (int trial = 0; trial < 12; ++trial) {
      auto kind = FeatureKind::template_(row.key);
      if (!kind) continue;
      for (int step = 0; step < 16; ++step) {
        switch (rng() % 5) {
          case 0:
            if (!row.toggles.empty()) (void)kind->set_toggle(row.toggles[rng() % row.toggles.size()].name, rng() % 2);
            break;
          case 1:
            if (!row.choices.empty()) {
              const auto& c = row.choices[rng() % row.choices.size()];
              (void)kind->set_choice(c.name, c.options[rng() % c.options.size()].value);
            }
            break;
          case 2:
            if (!row.numbers.empty())
              (void)kind->set_field(row.numbers[rng() % row.numbers.size()].name, values[rng() % std::size(values)]);
            break;
          case 3:
            if (!row.picks.empty()) {
              const auto& p = row.picks[rng() % row.picks.size()];
              if (const auto ref = pick_of(p.accepts)) (void)kind->set_picks(p.name, std::span(&*ref, 1));
            }
            break;
          default:
            // Hand-built ends the form cannot make but the older reader and agents can.
            if (auto* e = kind->as<FeatureKind::ExtrudeEnds>()) {
              if (rng() % 2)
                e->backward = ends[rng() % std::size(ends)];
              else if (!e->symmetric)
                e->forward = ends[rng() % std::size(ends)];
            }
        }
      }
      auto part = Part::new_();
      part.add("", std::move(*kind));
      const std::string text = part.text(true);
      const auto read = Part::from_text(text);
      ASSERT_TRUE(read) << row.key << ": " << read.error() << "\n" << text;
      EXPECT_EQ(read->text(true), text) << row.key;
      ++written;
    }
  }
  EXPECT_GT(written, 500u);
}

}  // namespace ombric_part::design_faults_test
