// Sheets from sketches, sewing and thickening sheets, and derived bodies: the arms' refusals, where the
// sewn body lands in the body list, the sheets' face tags and the sides an extrude goes to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo/naming.hpp"
#include "named_box.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::testing {
namespace {

using feature::FeatureKind;
using ombric_sketch::model::Sketch;

std::vector<std::uint64_t> surface_tags(const Solid& body) {
  std::vector<std::uint64_t> tags;
  for (const auto& f : body.faces) tags.push_back(f.tag);
  return tags;
}

std::expected<part::Eval, std::string> surface_eval(const part::Part& p, std::size_t index, FeatureKind kind,
                                                    const std::vector<Solid>& bodies = {}, std::uint64_t id = 40) {
  feature::Feature f;
  f.id = id;
  f.kind = std::move(kind);
  return p.compute(index, f, bodies, {}, cadkernel::control::Control{});
}

// A part whose first feature is a sketch on z = 0 holding a 4 by 3 rectangle (or nothing), built.
struct SurfaceSketchPart {
  part::Part part = part::Part::new_();
  std::uint64_t sketch = 0;
  std::vector<std::uint64_t> lines;

  explicit SurfaceSketchPart(bool drawn = true) {
    Sketch s;
    if (drawn) {
      lines = {s.add_line(0, 0, 4, 0), s.add_line(4, 0, 4, 3), s.add_line(4, 3, 0, 3), s.add_line(0, 3, 0, 0)};
    }
    sketch = part.add("Sketch 1", FeatureKind::Sketch(s));
    const auto built = part.compute(0, part.state.features[0], {}, {}, cadkernel::control::Control{});
    part::FeatureResult r;
    r.feature_id = sketch;
    r.bodies = std::make_shared<const std::vector<Solid>>();
    r.plane = bridge::frame_of(*built->plane);
    r.regions = built->regions;
    r.profile_edges = built->profile_edges;
    r.profile_problem = built->profile_problem;
    part.results.push_back(std::move(r));
  }
};

TEST(SurfaceExtrude, NeedsCurvesAndADistance) {
  const SurfaceSketchPart drawn;
  const std::string want = "a surface extrude needs curves and a non-zero distance";
  for (const double d : {0.0, 1e-7, -1e-7, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
    const auto got = surface_eval(drawn.part, 1, FeatureKind::SurfaceExtrude{drawn.sketch, d});
    ASSERT_FALSE(got) << d;
    EXPECT_EQ(got.error(), want) << d;
  }
  const SurfaceSketchPart empty(false);
  const auto nothing = surface_eval(empty.part, 1, FeatureKind::SurfaceExtrude{empty.sketch, 5.0});
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), want);
}

TEST(SurfaceExtrude, WallsCarryTheirCurvesTagsOnTheSideOfTheDistance) {
  const SurfaceSketchPart p;
  for (const double d : {5.0, -2.0}) {
    const auto got = surface_eval(p.part, 1, FeatureKind::SurfaceExtrude{p.sketch, d});
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->tools.size(), 1u);
    EXPECT_EQ(got->tools[0].second, feature::Mode::NewBody);
    const Solid& sheet = got->tools[0].first;
    EXPECT_EQ(sheet.kind(), cadkernel::topo::BodyKind::Sheet);
    std::vector<std::uint64_t> tags;
    for (const auto& f : sheet.faces) tags.push_back(f.tag);
    std::ranges::sort(tags);
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    std::vector<std::uint64_t> want;
    for (const auto id : p.lines) want.push_back(id + 10);
    EXPECT_EQ(tags, want);
    double low = INFINITY;
    double high = -INFINITY;
    for (const auto& v : sheet.vertices) {
      low = std::min(low, v.z);
      high = std::max(high, v.z);
    }
    EXPECT_NEAR(low, std::min(0.0, d), 1e-9) << d;
    EXPECT_NEAR(high, std::max(0.0, d), 1e-9) << d;
    // The four walls are sewn along their shared vertical edges into one open tube.
    EXPECT_EQ(sheet.lumps().size(), 1u);
  }
}

TEST(PlanarSurface, PickedRegionsBecomeSheets) {
  const SurfaceSketchPart p;
  const auto none = surface_eval(p.part, 1, FeatureKind::PlanarSurface{p.sketch, {}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no sketch region selected");

  const auto key = p.part.results[0].regions.at(0).key;
  const auto got = surface_eval(p.part, 1, FeatureKind::PlanarSurface{p.sketch, {key}});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->tools.size(), 1u);
  EXPECT_EQ(got->tools[0].first.faces.size(), 1u);
  EXPECT_EQ(got->tools[0].first.kind(), cadkernel::topo::BodyKind::Sheet);

  const auto gone = surface_eval(p.part, 1, FeatureKind::PlanarSurface{p.sketch, {region::RegionKey{{{999, 0}}}}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(),
            "reference lost: the sketch profile this feature used is gone, and no profile in the sketch clearly takes "
            "its place; pick the profile again");
}

// A unit square sheet at x..x+1 stamped by the feature, and the name of its face.
struct SurfaceSquare {
  Solid body;
  feature::FaceRef face;
};

SurfaceSquare surface_square(double x, std::uint64_t feature) {
  const std::vector<cadkernel::profile::Seg2> sides{
      cadkernel::profile::Seg2::line({x, 0}, {x + 1, 0}), cadkernel::profile::Seg2::line({x + 1, 0}, {x + 1, 1}),
      cadkernel::profile::Seg2::line({x + 1, 1}, {x, 1}), cadkernel::profile::Seg2::line({x, 1}, {x, 0})};
  auto sheet = *cadkernel::ops::bodies::sheet_from_profile(
      *cadkernel::profile::Profile::new_(cadkernel::math::Frame{}, sides, {}));
  std::vector<std::uint64_t> local;
  SurfaceSquare out;
  out.body = part::stamp_new(feature, {}, std::move(sheet), 0, local);
  out.face = {feature, local.at(0), {}};
  return out;
}

TEST(Sew, TheSewnBodyTakesThePlaceOfTheLowestPickedBody) {
  // Five squares of features 1 to 5; bodies 1 and 3 touch along x = 10, the others lie apart.
  const double at[] = {0.0, 9.0, 30.0, 10.0, 50.0};
  std::vector<SurfaceSquare> squares;
  std::vector<Solid> bodies;
  for (std::uint64_t b = 0; b < 5; ++b) {
    squares.push_back(surface_square(at[b], b + 1));
    bodies.push_back(squares.back().body);
  }
  const part::Part p = part::Part::new_();
  const auto got = surface_eval(p, 0, FeatureKind::Sew{{squares[3].face, squares[1].face}}, bodies);
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->bodies);
  const auto& out = *got->bodies;
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(surface_tags(out[0]), surface_tags(bodies[0]));
  EXPECT_EQ(out[1].faces.size(), 2u);
  EXPECT_EQ(out[1].lumps().size(), 1u);
  EXPECT_EQ(surface_tags(out[2]), surface_tags(bodies[2]));
  EXPECT_EQ(surface_tags(out[3]), surface_tags(bodies[4]));
  EXPECT_TRUE(got->new_tags.empty());

  const auto same = surface_eval(p, 0, FeatureKind::Sew{{squares[3].face, squares[3].face}}, bodies);
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error(), "sew needs faces on at least two different bodies");
}

TEST(Thicken, OnlySheetsThickenAndAllTheirFacesAreNew) {
  const part::Part p = part::Part::new_();
  const auto box = named_box(1, {0, 0, 0}, {2, 2, 2});
  const auto solid = surface_eval(p, 0, FeatureKind::ThickenSheet{box.face(PZ), 1.0}, {box.body});
  ASSERT_FALSE(solid);
  EXPECT_EQ(solid.error(), box.face(PZ).display() + " is not on a sheet body");

  const auto square = surface_square(0.0, 7);
  const Solid& sheet = square.body;
  const std::vector<Solid> bodies{box.body, sheet};
  const auto got = surface_eval(p, 0, FeatureKind::ThickenSheet{square.face, 0.5}, bodies, 12);
  ASSERT_TRUE(got) << got.error();
  const auto& out = *got->bodies;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(surface_tags(out[0]), surface_tags(box.body));
  EXPECT_EQ(out[1].kind(), cadkernel::topo::BodyKind::Solid);
  const auto thick = *cadkernel::ops::bodies::thicken_sheet(sheet, 0.5);
  ASSERT_EQ(got->new_tags.size(), thick.faces.size());
  for (std::size_t f = 0; f < thick.faces.size(); ++f) {
    EXPECT_EQ(got->new_tags[f], thick.faces[f].tag);
    EXPECT_EQ(out[1].faces[f].tag, cadkernel::topo::naming::salted_tag(thick.faces[f].tag, 12));
  }
}

TEST(Derived, TheSourceBodiesAreNewBodies) {
  const part::Part p = part::Part::new_();
  FeatureKind::Derived d;
  d.bodies = feature::Bodies::from({named_box(1, {0, 0, 0}, {1, 1, 1}).body, named_box(2, {2, 0, 0}, {3, 1, 1}).body});
  const auto got = surface_eval(p, 0, d);
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->tools.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(surface_tags(got->tools[i].first), surface_tags(d.bodies.solids()[i]));
    EXPECT_EQ(got->tools[i].second, feature::Mode::NewBody);
  }
}

}  // namespace
}  // namespace ombric_part::testing
