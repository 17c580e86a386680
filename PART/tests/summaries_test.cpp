// One-line summaries of features beside their names, with lengths in the part's own unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "part_fixture.hpp"

namespace ombric_part::part {
namespace {

using feature::Extent;
using feature::FeatureKind;
using namespace ombric_part::testing;

// Refers to sketch id 1 by number, so the part under test must hold its sketch as the first
// feature added. The end is moved in unchanged, so a negative blind distance reaches the summary
// with its sign.
FeatureKind summary_extrude(Extent end, bool symmetric = false) {
  FeatureKind::ExtrudeEnds e;
  e.sketch = 1;
  e.forward = std::move(end);
  e.symmetric = symmetric;
  return e;
}

// The same edge reference is pushed again and again, so the expected "3 edges" counts list
// entries, not distinct edges.
FeatureKind summary_blend(feature::BlendKind kind, double size, std::size_t edges) {
  FeatureKind::Blend b{kind, {}, size};
  for (std::size_t i = 0; i < edges; ++i) b.edges.push_back(edge_of(2, 2));
  return b;
}

// Origin and normal are written straight into the plane's fields, so a normal that isn't of unit
// length, such as (0, 0, 2), reaches the summary as given.
FeatureKind summary_split(ombric_sketch::plane::Vec3 origin, ombric_sketch::plane::Vec3 normal) {
  FeatureKind::Split s;
  ombric_sketch::plane::SketchPlane plane;
  plane.origin = origin;
  plane.normal = normal;
  s.plane = feature::Placement::Plane{plane};
  return s;
}

// Each open face gets its own reference on feature 2. A count of zero leaves the list empty, which
// the summary reads as "closed".
FeatureKind summary_shell(double thickness, std::size_t open) {
  FeatureKind::Shell s;
  s.thickness = thickness;
  for (std::size_t i = 0; i < open; ++i) s.open.push_back(face_of(2, i + 1));
  return s;
}

// Changing the part's unit swaps only the label: 5 reads "5 mm" and then "5 in", with no
// conversion. Numbers show at most two decimals, without trailing zeros.
TEST(Summaries, ReadTheMainSettingOfEachKind) {
  // Sketch 1 and Boss 2 come first, so that references read a row name.
  struct SummaryRow {
    FeatureKind kind;
    // No value means that the feature has no summary at all, which differs from an empty text.
    std::optional<std::string> mm;
    std::optional<std::string> inch;
  };
  // The three faces belong to features 2, 1 and 1; the expected "up to Boss" follows the first of
  // them.
  const feature::VertexRef corner{{face_of(2), face_of(1), face_of(1)}, {}};
  FeatureKind::SketchHole deep;
  deep.spec.diameter = 3;
  // 4.006 rounds up to 4.01. The diameter stays out of the text.
  deep.spec.depth = cadkernel::ops::features::HoleDepth::Blind{4.006};
  // A blind extrude drops its sign, so -10 reads 10 and -0.001 reads 0, not -0. The half in -0.125
  // rounds away from zero to -0.13. For the first split, (3, 4, 7)·(0, 0, 2) is 14, divided by the
  // normal's length 2 gives 7; for the second, 1.8 + 3.2 gives 5.
  const SummaryRow rows[] = {
      {datum(0, 5.0), "at 5 mm", "at 5 in"},
      {datum(0, -2.5), "at -2.5 mm", "at -2.5 in"},
      {summary_extrude(Extent::Blind{12.5}), "12.5 mm", "12.5 in"},
      {summary_extrude(Extent::Blind{-10.0}, true), "10 mm mid", "10 in mid"},
      {summary_extrude(Extent::Blind{-0.001}), "0 mm", "0 in"},
      {summary_extrude(Extent::ThroughAll{}), "through", "through"},
      {summary_extrude(Extent::UpToNext{}), "up to next", "up to next"},
      {summary_extrude(Extent::UpToFace{face_of(2)}), "up to Boss", "up to Boss"},
      {summary_extrude(Extent::UpToBody{face_of(1)}), "up to Sketch 1", "up to Sketch 1"},
      {summary_extrude(Extent::UpToVertex{corner}), "up to Boss", "up to Boss"},
      // The offset keeps its sign.
      {summary_extrude(Extent::OffsetFrom{face_of(2), -0.125}), "-0.13 mm from Boss", "-0.13 in from Boss"},
      {summary_blend(feature::BlendKind::Fillet, 2, 1), "R2 \u00b7 1 edge", "R2 \u00b7 1 edge"},
      {summary_blend(feature::BlendKind::Fillet, 2, 3), "R2 \u00b7 3 edges", "R2 \u00b7 3 edges"},
      {summary_blend(feature::BlendKind::Chamfer, 0.5, 0), "0.5 mm \u00b7 0 edges", "0.5 in \u00b7 0 edges"},
      {hole(6.35, std::nullopt, 2), "through", "through"},
      {hole(5, 12, 4), "12 mm", "12 in"},
      {deep, "4.01 mm", "4.01 in"},
      // The plane's offset from the origin along its normal, the normal taken as a unit.
      {summary_split({3, 4, 7}, {0, 0, 2}), "at 7 mm", "at 7 in"},
      {summary_split({3, 4, 0}, {0.6, 0.8, 0}), "at 5 mm", "at 5 in"},
      {FeatureKind::Split{feature::Placement::Datum{2}, {}}, std::nullopt, std::nullopt},
      {summary_shell(2, 0), "2 mm \u00b7 closed", "2 in \u00b7 closed"},
      {summary_shell(1.5, 2), "1.5 mm \u00b7 2 open", "1.5 in \u00b7 2 open"},
      {FeatureKind(), std::nullopt, std::nullopt},
      {FeatureKind::Import{}, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    // Every row starts from a new part, so the sketch and the boss get the ids 1 and 2 that the
    // rows refer to.
    auto part = Part::new_();
    part.add("", FeatureKind());
    part.add("Boss", extrude(1));
    const auto id = part.add("", row.kind);
    EXPECT_EQ(part.feature_meta(id), row.mm) << row.kind.key() << " " << row.mm.value_or("none");
    // The unit is changed in a copy of the state that is then committed. The features keep their
    // ids, so the same id is asked again.
    State inch = part.state;
    inch.meta.units = feature::LengthUnit::Inch;
    part.commit(inch);
    EXPECT_EQ(part.feature_meta(id), row.inch) << row.kind.key() << " " << row.inch.value_or("none");
  }
  auto centimetres = Part::new_();
  State next = centimetres.state;
  next.meta.units = feature::LengthUnit::Centimeter;
  centimetres.commit(next);
  EXPECT_EQ(centimetres.feature_meta(centimetres.add("", datum(0, 1))), "at 1 cm");
  // An id that no feature has gives no summary instead of failing.
  EXPECT_EQ(centimetres.feature_meta(99), std::nullopt);
}

// Unnamed features are numbered by their present order, so a summary that names one must be worked
// out anew after each removal. With the first extrude gone, the second becomes "Extrude 1" and the
// text follows.
TEST(Summaries, FollowTheRowNamesTheyRead) {
  auto part = Part::new_();
  const auto s = part.add("", FeatureKind());
  const auto e1 = part.add("", extrude(s));
  const auto e2 = part.add("", extrude(s));
  const auto to = part.add("", summary_extrude(Extent::UpToFace{face_of(e2)}));
  EXPECT_EQ(part.feature_meta(to), "up to Extrude 2");
  ASSERT_TRUE(part.remove(e1).has_value());
  EXPECT_EQ(part.feature_meta(to), "up to Extrude 1");
  // The target itself goes now. The reference stays in place and the text keeps the target's last
  // name, marked as deleted.
  ASSERT_TRUE(part.remove(e2).has_value());
  EXPECT_EQ(part.feature_meta(to), "up to deleted Extrude 1");
}

}  // namespace
}  // namespace ombric_part::part
