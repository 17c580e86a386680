// Curve export: edges of every entity kind in id order, construction geometry, the length scale handed to
// the relation check, and one sketch per refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::profile {
namespace {

using model::Entity;
using model::Sketch;

// Stands in for the solver's residuals: answers `hold` and records the scales asked about.
struct Relations {
  bool hold = true;
  std::vector<double> scales;

  // The callable keeps a pointer to this object, so the Relations must outlive the export it is
  // passed to. Scales pile up in call order when one object serves several exports.
  RelationsHold check() {
    return [this](const Sketch&, double scale) {
      scales.push_back(scale);
      return hold;
    };
  }
};

using Edges = std::vector<ProfileEdge>;
using ExportResult = std::expected<Edges, ProfileError>;

// A closed contour in ems: a triangle of straight quadratic spans.
const std::vector<Vec2> triangle{{0, 0}, {0.5, 0}, {1, 0}, {0.75, 0.5}, {0.5, 1}, {0.25, 0.5}, {0, 0}};

// The contours are in ems and the height is the size of one em, so with a height of 2 a base of 1
// em comes out 2 long. The em origin lands on the anchor at (20, 0). The returned id is the one
// the text's edges carry.
std::uint64_t add_text(Sketch& s, std::vector<std::vector<Vec2>> contours, double height) {
  const auto anchor = s.add_point(20, 0);
  const auto id = s.id();
  s.entities.insert(id, Entity::Text{"Ab", "f", std::move(contours), anchor, 0.0, height});
  return id;
}

TEST(ProfileExport, EdgesOfEveryKindInIdOrder) {
  Sketch s;
  const auto line = s.add_line(0, 0, 5, 0);
  const auto circle = s.add_circle(0, 0, 12);
  const auto guide = s.add_line(0, 0, 0, 40);
  // The guide's id lies between the circle's and the arc's, which fixes its place once
  // construction geometry is exported too.
  s.construction.insert(guide);
  const auto arc = s.add_arc(0, 0, 3, 0, 0, 3);
  const auto spline = *s.add_spline(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 2}, {2, 0}});
  const auto c = s.add_point(0, 0), m = s.add_point(4, 0);
  const auto ellipse = s.id();
  s.entities.insert(ellipse, Entity::Ellipse{c, m, 2.0, std::nullopt});
  const auto text = add_text(s, {triangle, triangle}, 2.0);

  Relations relations;
  const auto edges = export_edges(s, false, 1e-6, relations.check());
  ASSERT_TRUE(edges) << edges.error().display();
  std::vector<std::pair<std::uint64_t, std::uint32_t>> tags;
  for (const auto& e : *edges) tags.emplace_back(e.entity, e.segment);
  // The two ellipse points and the text anchor leave no edges. The repeated contour gives two
  // edges with one entity id, told apart by segments 0 and 1.
  EXPECT_EQ(tags, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{
                      {line, 0}, {circle, 0}, {arc, 0}, {spline, 0}, {ellipse, 0}, {text, 0}, {text, 1}}));
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ((*edges)[i].curve, s.curve((*edges)[i].entity)) << i;
  // Glyph contours become closed splines through the placed outline.
  const Curve2& glyph = (*edges)[6].curve;
  ASSERT_TRUE(glyph.as<Curve2::Spline>());
  // The contour starts and ends at the em origin, so both parameter ends land on the anchor.
  EXPECT_EQ(glyph.evaluate(0), (Vec2{20, 0}));
  EXPECT_EQ(glyph.evaluate(1), (Vec2{20, 0}));
  // The middle control point of each span is the midpoint of its side, so the spans are straight:
  // a base of 1 em and two sides of √(0.5² + 1²) = √1.25 ems, doubled by the height, about 6.472.
  EXPECT_NEAR(glyph.length(), 2 * (1 + 2 * std::sqrt(1.25)), 1e-12);
  // The scale is the largest line length or radius; construction lines count.
  EXPECT_EQ(relations.scales, std::vector<double>{40});

  const auto with_guide = export_edges(s, true, 1e-6, relations.check());
  ASSERT_TRUE(with_guide);
  EXPECT_EQ(with_guide->size(), 8u);
  EXPECT_EQ((*with_guide)[2].entity, guide);
}

TEST(ProfileExport, ScaleLiesBetweenOneAndAMillion) {
  // One recorder serves both exports, so the length 0.2 raised to 1 comes first and 5e6 lowered to
  // 1e6 second.
  Relations relations;
  Sketch small;
  small.add_line(0, 0, 0.2, 0);
  ASSERT_TRUE(export_edges(small, false, 1e-6, relations.check()));
  Sketch huge;
  huge.add_line(0, 0, 5e6, 0);
  ASSERT_TRUE(export_edges(huge, false, 1e-6, relations.check()));
  EXPECT_EQ(relations.scales, (std::vector<double>{1, 1e6}));
  // Only construction geometry: nothing to export.
  Sketch guides;
  guides.construction.insert(guides.add_line(0, 0, 1, 1));
  EXPECT_EQ(export_edges(guides, false, 1e-6, relations.check()), ExportResult(Edges{}));
}

TEST(ProfileExport, OneSketchPerRefusal) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  using E = ProfileError;
  // NaN and infinity have rows of their own because a plain check for values at or below zero lets
  // both through.
  const E bad_tolerance = E::Invalid{"Join tolerance must be positive and finite"};
  EXPECT_EQ(bad_tolerance.display(), R"(Invalid("Join tolerance must be positive and finite"))");

  // The other sketches start as copies of this valid one, so a refusal comes from what each of
  // them adds.
  Sketch fine;
  fine.add_line(0, 0, 1, 0);
  Sketch broken = fine;
  broken.entities.insert(broken.id(), Entity::Line{1, 999});
  Sketch collapsed = fine;
  // Both ends coincide, and the sketch is refused as unsolved even though the relation check
  // answers true.
  collapsed.add_line(3, 3, 3, 3);
  Sketch stalled = fine;  // an arc whose end lies at its start angle has no sweep
  const auto stalled_arc = stalled.add_arc(0, 0, 2, 0, 5, 0);
  Sketch flat_glyph = fine;
  // The first contour is good. One bad contour is enough to refuse the text, and the error names
  // the text's id.
  const auto flat_text = add_text(flat_glyph, {triangle, {{0, 0}, {0, 0}, {0, 0}}}, 1.0);
  Sketch overflowing_glyph = fine;  // placed 5 ems out at 1e308 mm per em
  std::vector<Vec2> wide;
  // The largest x becomes 5 ems, and 5 × 1e308 is past the largest double, about 1.8e308, so a
  // placed control point turns infinite.
  for (const Vec2 p : triangle) wide.push_back(p * 5.0);
  add_text(overflowing_glyph, {wide}, 1e308);
  Sketch unfollowable = fine;  // the axis vector itself overflows
  // Each coordinate is finite, but −1e308 − 1e308 is outside the range of a double.
  const auto c = unfollowable.add_point(1e308, 0), m = unfollowable.add_point(-1e308, 0);
  const auto ellipse = unfollowable.id();
  unfollowable.entities.insert(ellipse, Entity::Ellipse{c, m, 1.0, std::nullopt});

  struct Case {
    const char* name;
    const Sketch& sketch;
    double tolerance;
    bool hold;
    E expected;
  };
  const std::vector<Case> cases = {
      {"zero tolerance", fine, 0.0, true, bad_tolerance},
      {"negative tolerance", fine, -1e-6, true, bad_tolerance},
      {"infinite tolerance", fine, inf, true, bad_tolerance},
      {"tolerance not a number", fine, nan, true, bad_tolerance},
      {"broken sketch", broken, 1e-6, true, E::Invalid{"Entity references missing point"}},
      {"relations do not hold", fine, 1e-6, false, E::Unsolved{}},
      {"zero-length line", collapsed, 1e-6, true, E::Unsolved{}},
      {"arc without sweep", stalled, 1e-6, true, E::DegenerateWire{{stalled_arc}}},
      {"glyph contour of no length", flat_glyph, 1e-6, true, E::DegenerateWire{{flat_text}}},
      {"glyph contour without spline", overflowing_glyph, 1e-6, true, E::Invalid{"Spline control points must be finite"}},
      {"ellipse without a curve", unfollowable, 1e-6, true, E::DegenerateWire{{ellipse}}},
  };
  for (const Case& row : cases) {
    Relations relations{row.hold, {}};
    const ExportResult got = export_edges(row.sketch, false, row.tolerance, relations.check());
    // The whole result is compared, so a degenerate wire must also name the right entity. On a
    // mismatch the message tells an unexpected success, by its edge count, from a different error.
    EXPECT_EQ(got, ExportResult(std::unexpected(row.expected)))
        << row.name << ": " << (got ? std::to_string(got->size()) + " edges" : got.error().display());
  }
}

}  // namespace
}  // namespace ombric_sketch::profile
