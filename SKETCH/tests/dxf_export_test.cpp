// The DXF writer: the exact pairs of each entity kind, the header and trailer, construction geometry, number
// forms, the subclass markers of spline groups, and every written sketch read back by the DXF reader as the
// same curves within 1e-9 mm.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"
#include "support/export_sketch.hpp"

namespace ombric_sketch::model {
namespace {

using testing::add;
using testing::must;

// Seven pairs stand before the first entity, and $INSUNITS 4 declares millimetres.
// GroupsOpenWithNameAndLayer counts on the seven here and the two in TAIL.
const std::string HEAD = "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
const std::string TAIL = "0\nENDSEC\n0\nEOF\n";

// Ends every value with a newline, the last one too, so a body fits between HEAD and TAIL as it
// is. An empty list gives an empty body.
std::string lines(std::initializer_list<const char*> values) {
  std::string out;
  for (const char* v : values) (out += v) += '\n';
  return out;
}

struct Pair {
  std::string code, value;
};

// Splits the text into code and value lines. The text must hold whole pairs with a newline after
// every line, because each step continues behind the second newline it finds.
std::vector<Pair> pairs_of(const std::string& text) {
  std::vector<Pair> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t a = text.find('\n', at), b = text.find('\n', a + 1);
    out.push_back({text.substr(at, a - at), text.substr(a + 1, b - a - 1)});
    at = b + 1;
  }
  return out;
}

// Compares the whole exported text, so a changed order of pairs or number form fails as well as a
// wrong value.
TEST(DxfExport, ExactPairsPerKind) {
  struct Case {
    const char* what;
    Sketch sketch;
    bool include_construction;
    std::string body;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", Sketch{}, false, ""});
  {
    Sketch s;
    s.add_line(0, 0, 10, 0);
    cases.push_back({"line", s, false, lines({"0", "LINE", "8", "0", "10", "0", "20", "0", "11", "10", "21", "0"})});
  }
  {
    Sketch s;
    // Small values are written without an exponent, negative zero keeps its sign, and 0.1 is
    // written in its short form.
    s.add_line(1e-7, -0.0, 0.1, 123456789.5);
    cases.push_back({"number forms", s, false,
                     lines({"0", "LINE", "8", "0", "10", "0.0000001", "20", "-0", "11", "0.1", "21", "123456789.5"})});
  }
  {
    Sketch s;
    s.add_circle(3, 4, 2.5);
    cases.push_back({"circle", s, false, lines({"0", "CIRCLE", "8", "0", "10", "3", "20", "4", "40", "2.5"})});
  }
  {
    Sketch s;
    // Centre, start and end go in as points; the file gets the radius and the two angles in
    // degrees.
    s.add_arc(0, 0, 5, 0, 0, 5);
    cases.push_back(
        {"quarter arc", s, false, lines({"0", "ARC", "8", "0", "10", "0", "20", "0", "40", "5", "50", "0", "51", "90"})});
  }
  {
    // Angles stay in −180..180, so the end may be below the start.
    Sketch s;
    // The start (0, 1) lies left of the centre (1, 1), at 180°, and the end (1, 0) below it, at
    // -90°. Counter-clockwise from 180° to 270° is still a quarter turn.
    s.add_arc(1, 1, 0, 1, 1, 0);
    cases.push_back(
        {"arc past 180", s, false, lines({"0", "ARC", "8", "0", "10", "1", "20", "1", "40", "1", "50", "180", "51", "-90"})});
  }
  {
    Sketch s;
    s.construction.insert(s.add_line(0, 0, 1, 1));
    cases.push_back({"construction left out", s, false, ""});
    // The same sketch again: only the flag decides whether the line is written.
    cases.push_back(
        {"construction asked for", s, true, lines({"0", "LINE", "8", "0", "10", "0", "20", "0", "11", "1", "21", "1"})});
  }
  {
    Sketch s;
    // Ellipse parameters are in radians, unlike the degrees of an arc, so a full turn ends at 2π.
    // The ratio is 2 / 4 = 0.5.
    must(s.add_ellipse({0, 0}, {4, 0}, 2));
    cases.push_back({"full ellipse", s, false,
                     lines({"0", "ELLIPSE", "8", "0", "10", "0", "20", "0", "11", "4", "21", "0", "40", "0.5", "41", "0",
                            "42", "6.283185307179586"})});
  }
  {
    // The stored minor is the longer axis: written as the major one, the parameters a quarter turn back.
    Sketch s;
    // The axis from (1, 1) to (1, 3) is (0, 2), of length 2. Turned a quarter counter-clockwise
    // and stretched to 4 it becomes (-4, 0), with ratio 2 / 4. The range 0 to 2π moves back by π/2
    // so that it names the same points.
    must(s.add_ellipse({1, 1}, {1, 3}, 4));
    cases.push_back({"full ellipse, minor longer", s, false,
                     lines({"0", "ELLIPSE", "8", "0", "10", "1", "20", "1", "11", "-4", "21", "0", "40", "0.5", "41",
                            "-1.5707963267948966", "42", "4.71238898038469"})});
  }
  {
    Sketch s;
    // Codes 72 and 73 count knots and control points: 6 = 3 + 2 + 1 for three points of degree 2.
    must(s.add_spline(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 0}}));
    cases.push_back({"plain spline", s, false,
                     lines({"0", "SPLINE", "8", "0", "70", "8", "71", "2", "72", "6", "73", "3", "100", "AcDbEntity", "100",
                            "AcDbSpline", "40", "0", "40", "0", "40", "0", "40", "1", "40", "1", "40", "1", "10", "0",
                            "20", "0", "30", "0", "10", "1", "20", "2", "30", "0", "10", "3", "20", "0", "30", "0"})});
  }
  {
    Sketch s;
    // The weights follow the control points under code 41, and the flags rise from 8 to 12.
    must(s.add_curve(*spline::BSplineN<Vec2>::rational(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 0}}, {1, 0.5, 1})));
    cases.push_back({"rational spline", s, false,
                     lines({"0", "SPLINE", "8", "0", "70", "12", "71", "2", "72", "6", "73", "3", "100", "AcDbEntity",
                            "100", "AcDbSpline", "40", "0", "40", "0", "40", "0", "40", "1", "40", "1", "40", "1", "10",
                            "0", "20", "0", "30", "0", "10", "1", "20", "1", "30", "0", "10", "2", "20", "0", "30", "0",
                            "41", "1", "41", "0.5", "41", "1"})});
  }
  {
    // One contour of two spans, placed at (10, 20) with height 2: the closed quadratic through its points.
    Sketch s;
    // Outline points go to (10, 20) + 2 * (x, y), so (1, 1) becomes (12, 22). The inner knot 1
    // stands twice, which at degree 2 makes the curve pass through the joint (14, 20) between the
    // two spans.
    add(s, Entity::Text{"D", "", {{{0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 0}}}, s.add_point(10, 20), 0.0, 2.0});
    cases.push_back({"text", s, false,
                     lines({"0", "SPLINE", "8", "0", "70", "8", "71", "2", "72", "8", "73", "5", "100", "AcDbEntity", "100",
                            "AcDbSpline", "40", "0", "40", "0", "40", "0", "40", "1", "40", "1", "40", "2", "40",
                            "2", "40", "2", "10", "10", "20", "20", "30", "0", "10", "12", "20", "20", "30", "0", "10",
                            "14", "20", "20", "30", "0", "10", "12", "20", "22", "30", "0", "10", "10", "20", "20", "30",
                            "0"})});
  }
  {
    // No outline, and an anchor that is gone: nothing to write.
    Sketch s;
    add(s, Entity::Text{"", "", {}, s.add_point(0, 0), 0.0, 2.0});
    add(s, Entity::Text{"E", "", {{{0, 0}, {1, 0}, {0, 0}}}, 999, 0.0, 2.0});
    cases.push_back({"text without outline", s, false, ""});
  }
  for (const Case& c : cases) EXPECT_EQ(c.sketch.export_dxf(c.include_construction), HEAD + c.body + TAIL) << c.what;
  // Nine pairs of two lines each frame an empty drawing.
  EXPECT_EQ(pairs_of(Sketch{}.export_dxf(false)).size() * 2, 18u);
}

// Every group opens with its name and layer 0; subclass markers come in spline groups only, right after the
// flags, degree and counts.
TEST(DxfExport, GroupsOpenWithNameAndLayer) {
  // Construction geometry is exported as well, so the group counts at the end cover every entity
  // of the sketch.
  const Sketch s = support::every_kind();
  const auto pairs = pairs_of(s.export_dxf(true));
  ASSERT_GE(pairs.size(), 9u);
  std::vector<std::vector<Pair>> groups;
  // Starts behind the seven pairs of HEAD and stops before the two of TAIL. The first pair visited
  // must have code 0, since groups.back() needs a group to exist.
  for (std::size_t i = 7; i + 2 < pairs.size(); ++i) {
    if (pairs[i].code == "0") groups.emplace_back();
    groups.back().push_back(pairs[i]);
  }
  std::size_t splines = 0;
  for (const auto& g : groups) {
    ASSERT_GE(g.size(), 2u);
    EXPECT_EQ(g[1].code + " " + g[1].value, "8 0") << g[0].value;
    const bool spline = g[0].value == "SPLINE";
    splines += spline ? 1 : 0;
    // In a spline group pairs 0 and 1 are name and layer, 2 to 5 are flags, degree and counts, so
    // the markers stand at 6 and 7. Code 100 anywhere else fails.
    for (std::size_t i = 2; i < g.size(); ++i)
      EXPECT_EQ(g[i].code == "100", spline && (i == 6 || i == 7)) << g[0].value << " pair " << i;
    if (spline) {
      ASSERT_GE(g.size(), 8u);
      // The four codes 70, 71, 72 and 73 joined into one string, which checks their order in one
      // comparison.
      EXPECT_EQ(g[2].code + g[3].code + g[4].code + g[5].code, "70717273");
      EXPECT_EQ(g[6].value + " " + g[7].value, "AcDbEntity AcDbSpline");
    }
  }
  // 20 entities, one of them a text of two contours.
  EXPECT_EQ(groups.size(), 21u);
  // Seven spline entities and the two contours of the text.
  EXPECT_EQ(splines, 7u + 2u);
}

// Needs no Python: the project's own reader takes in what the writer produced, and the curves are
// compared by sample points.
TEST(DxfExport, ReadsBackAsTheSameCurves) {
  std::vector<std::pair<std::string, Sketch>> sketches{{"every kind", support::every_kind()}};
  for (std::uint64_t seed = 1; seed <= 20; ++seed)
    sketches.emplace_back("seed " + std::to_string(seed), support::random_curves(seed));
  if (auto outline = support::dejavu_outline("Sketch & 42")) {
    Sketch s;
    add(s, Entity::Text{"Sketch & 42", "DejaVu Sans", *outline, s.add_point(-3, 7), -0.4, 8.0});
    sketches.emplace_back("DejaVu text", std::move(s));
  }
  for (const auto& [name, s] : sketches) {
    // Importing into an empty sketch keeps anything but the drawing out of the comparison.
    Sketch back;
    const auto r = back.import_dxf(s.export_dxf(false));
    ASSERT_TRUE(r) << name << ": " << r.error();
    EXPECT_EQ(r->scale, 1.0);
    EXPECT_TRUE(r->skipped.empty()) << name;
    // An approximated entry would mean the reader had to fit a new curve; written splines must be
    // taken as they are.
    EXPECT_TRUE(r->approximated.empty()) << name;
    // Counts imported entities across the whole sketch. A text gives one row of samples per
    // contour and comes back as several splines, so the ids of the two sketches cannot be matched
    // directly.
    std::size_t next = 0;
    for (const auto [id, e] : s.entities) {
      if (s.construction.contains(id)) continue;
      for (const auto& row : support::samples(s, id, 16)) {
        ASSERT_LT(next, r->entities.size()) << name;
        support::expect_same_curve(row, back, r->entities[next++], {0, 0}, name + " entity " + std::to_string(id));
      }
    }
    // Catches imported entities that no row of the original accounts for.
    EXPECT_EQ(next, r->entities.size()) << name;
  }
}

}  // namespace
}  // namespace ombric_sketch::model
