// Host snap geometry of a sketch session: model edges lying in the plane, curves of other shown sketches
// carried into it, and the points where their curves pass through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cadkernel/control.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/part.hpp"
#include "support/form_part.hpp"

namespace sketch_snaps_test {

namespace sm = ombric_core::sketch_mode;
namespace fk = ombric_part::feature;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;
using ombric_sketch::plane::SketchPlane;
using ombric_sketch::profile::Curve2;
using P = fk::Placement;

constexpr double FULL_TURN = 6.283185307179586;

SketchPlane plane_at(ombric_sketch::plane::Vec3 origin, ombric_sketch::plane::Vec3 normal,
                     ombric_sketch::plane::Vec3 x) {
  return *SketchPlane::new_(origin, normal, x);
}

const SketchPlane XY = plane_at({0, 0, 0}, {0, 0, 1}, {1, 0, 0});

TEST(SketchSnapsModel, EdgesInThePlaneOnly) {
  ombric_part::display::DisplayMesh mesh;
  const double radius = 100.0;
  mesh.positions = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 2e-6 * radius}, {40, 0, 0}, {50, 0, 0.5e-6 * radius}};
  mesh.edges = {{std::nullopt, {0, 1, 2}, 0, 0}, {std::nullopt, {2, 3}, 0, 1}, {std::nullopt, {4, 5}, 0, 2}};
  ombric_core::scene::Scene scene = ombric_core::scene::Scene::from_mesh_at(mesh, std::nullopt);
  scene.radius = radius;
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  auto s = *sm::SketchSession::start(part, P{P::Plane{XY}});
  s.editor.host_snaps.points = {{99, 99}};
  s.snaps_from(scene, {});
  // The first line's two segments and the last line; their ends as points.
  ASSERT_EQ(s.editor.host_snaps.curves.size(), 3U);
  EXPECT_EQ(s.editor.host_snaps.curves[1], (Curve2{Curve2::Line{{10, 0}, {20, 0}}}));
  EXPECT_EQ(s.editor.host_snaps.points, (std::vector<Vec2>{{0, 0}, {20, 0}, {40, 0}, {50, 0}}));
  EXPECT_EQ(s.host_sources, (std::vector<std::optional<fk::EdgeRef>>(3)));
}

TEST(SketchSnapsModel, EdgesOfBodiesBecomeConvertedCurves) {
  ombric_core::testing::FormBox box;
  const auto mesh = box.part.display_mesh_with(cadkernel::control::Control{}, 0.001);
  ASSERT_TRUE(mesh.has_value());
  const auto scene = ombric_core::scene::Scene::from_mesh_at(*mesh, std::nullopt);
  auto s = *sm::SketchSession::start(box.part, ombric_core::form::StandardPlane::placement(0));
  const auto& bodies = *box.part.results.back().bodies;
  s.snaps_from(scene, bodies);
  // The rectangle's four edges lie in the sketch's plane.
  ASSERT_EQ(s.editor.host_snaps.curves.size(), 4U);
  EXPECT_TRUE(s.editor.host_snaps.points.empty());
  for (const auto& source : s.host_sources) EXPECT_TRUE(source.has_value());
  // Without bodies: their polylines, each end a point.
  s.snaps_from(scene, {});
  EXPECT_EQ(s.editor.host_snaps.curves.size(), 4U);
  EXPECT_EQ(s.editor.host_snaps.points.size(), 8U);
  for (const auto& source : s.host_sources) EXPECT_FALSE(source.has_value());
}

TEST(SketchSnapsModel, CircularEdgeWithAndWithoutBodies) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  Sketch disc;
  disc.add_circle(0, 0, 6);
  const auto placement = ombric_core::form::StandardPlane::placement(0);
  const auto sketch = part.add_sketch("Disc", disc, placement);
  const auto& built = part.rebuild();
  ombric_core::form::Form boss = ombric_core::form::Form::blank(ombric_core::form::FormKind::Extrude);
  boss.sketch = sketch;
  for (const auto& r : built.back().regions) boss.regions.push_back(r.key);
  ASSERT_TRUE(boss.apply(part).has_value());
  part.rebuild();
  const auto mesh = part.display_mesh_with(cadkernel::control::Control{}, 0.001);
  ASSERT_TRUE(mesh.has_value());
  const auto scene = ombric_core::scene::Scene::from_mesh_at(*mesh, std::nullopt);
  auto s = *sm::SketchSession::start(part, placement);
  s.snaps_from(scene, *part.results.back().bodies);
  // The rim's edges in the sketch's plane: converted curves on the 6 mm circle, each naming its edge.
  ASSERT_FALSE(s.editor.host_snaps.curves.empty());
  EXPECT_TRUE(s.editor.host_snaps.points.empty());
  ASSERT_EQ(s.host_sources.size(), s.editor.host_snaps.curves.size());
  std::size_t rim_edges = 0;
  for (std::size_t i = 0; i < s.host_sources.size(); ++i) {
    ASSERT_TRUE(s.host_sources[i].has_value());
    if (i == 0 || s.host_sources[i] != s.host_sources[i - 1]) ++rim_edges;
    for (int k = 0; k <= 4; ++k) EXPECT_NEAR(s.editor.host_snaps.curves[i].evaluate(k / 4.0).distance({0, 0}), 6.0, 1e-9);
  }
  // Without bodies: each rim edge's polyline in segments, and its two ends.
  s.snaps_from(scene, {});
  EXPECT_GT(s.editor.host_snaps.curves.size(), 8U);
  EXPECT_EQ(s.editor.host_snaps.points.size(), 2 * rim_edges);
  for (const auto& source : s.host_sources) EXPECT_FALSE(source.has_value());
}

// A part of sketches on planes around the XY plane, built, with a session on the first.
struct SketchesRig {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::vector<std::uint64_t> ids;

  std::uint64_t add(const Sketch& s, const SketchPlane& plane) {
    ids.push_back(part.add_sketch("S" + std::to_string(ids.size()), s, P{P::Plane{plane}}));
    return ids.back();
  }
  sm::SketchSession session() {
    part.rebuild();
    auto s = sm::SketchSession::begin(part, ids.front());
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
  }
};

TEST(SketchSnapsOthers, SamePlaneParallelAndFlipped) {
  SketchesRig rig;
  Sketch own;
  own.add_line(0, 0, 1, 1);
  rig.add(own, XY);
  Sketch same;
  same.add_line(0, 0, 10, 0);
  same.add_circle(5, 5, 2);
  rig.add(same, XY);
  Sketch lifted;
  lifted.add_line(0, 0, 10, 0);
  rig.add(lifted, plane_at({0, 0, 5}, {0, 0, 1}, {1, 0, 0}));
  Sketch flipped;
  flipped.add_arc(0, 0, 4, 0, 0, 4);
  const SketchPlane under = plane_at({0, 0, 0}, {0, 0, -1}, {1, 0, 0});
  rig.add(flipped, under);

  auto s = rig.session();
  s.snap_to_sketches(rig.part, rig.ids);
  ASSERT_EQ(s.others.size(), 4U);
  EXPECT_EQ(s.others[0].sketch, rig.ids[1]);
  EXPECT_TRUE(s.others[0].in_plane);
  EXPECT_TRUE(s.others[1].in_plane);
  EXPECT_EQ(s.others[2].sketch, rig.ids[2]);
  EXPECT_FALSE(s.others[2].in_plane);
  // The flipped sketch's arc runs the other way here, through the same points.
  const Curve2 before = *flipped.curve(flipped.entities.ids[0]);
  const auto* original = std::get_if<Curve2::Arc>(&before.kind);
  const auto* carried = std::get_if<Curve2::Arc>(&s.others[3].curve.kind);
  ASSERT_NE(original, nullptr);
  ASSERT_NE(carried, nullptr);
  EXPECT_TRUE(s.others[3].in_plane);
  EXPECT_EQ(carried->sweep, -original->sweep);
  for (int i = 0; i <= 8; ++i) {
    const Vec2 there = before.evaluate(i / 8.0);
    const auto q = under.origin + there.x * under.x_axis + there.y * under.y_axis;
    const Vec2 here = s.others[3].curve.evaluate(i / 8.0);
    EXPECT_NEAR(here.x, q.x, 1e-12);
    EXPECT_NEAR(here.y, q.y, 1e-12);
  }
  // In-plane curves are snap curves without a model edge behind them; the lifted line is only offered.
  EXPECT_EQ(s.editor.host_snaps.curves.size(), 3U);
  EXPECT_EQ(s.host_sources.size(), 3U);
  EXPECT_TRUE(s.crossings.empty());
}

TEST(SketchSnapsOthers, PerpendicularSketchCrossings) {
  SketchesRig rig;
  Sketch own;
  own.add_line(0, 0, 1, 1);
  rig.add(own, XY);
  // The XZ plane: its sketch's (u, v) is (x, z).
  const SketchPlane xz = plane_at({0, 0, 0}, {0, -1, 0}, {1, 0, 0});
  Sketch standing;
  standing.add_line(-5, 0, 5, 0);  // lies in the XY plane
  standing.add_circle(1, 0.5, 3);
  standing.add_circle(1.0005, 0.5, 3);  // crosses 0.0005 from the first: merged
  rig.add(standing, xz);
  auto s = rig.session();
  s.snap_to_sketches(rig.part, rig.ids);
  ASSERT_EQ(s.others.size(), 1U);
  EXPECT_TRUE(s.others[0].in_plane);
  ASSERT_EQ(s.crossings.size(), 2U);
  const double half = std::sqrt(9.0 - 0.25);
  std::vector<double> xs{s.crossings[0].x, s.crossings[1].x};
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], 1.0 - half, 1e-9);
  EXPECT_NEAR(xs[1], 1.0 + half, 1e-9);
  EXPECT_EQ(s.editor.host_snaps.points, s.crossings);

  SketchesRig apart;
  apart.add(own, XY);
  Sketch pair;
  pair.add_circle(1, 0.5, 3);
  pair.add_circle(1.002, 0.5, 3);
  apart.add(pair, xz);
  auto t = apart.session();
  t.snap_to_sketches(apart.part, apart.ids);
  EXPECT_EQ(t.crossings.size(), 4U);
}

// Crossings of random lines and circles of a tilted sketch against the closed form.
TEST(SketchSnapsOthers, CrossingsMatchTheClosedForm) {
  const SketchPlane tilted = plane_at({1, 2, 0}, {0, -0.6, 0.8}, {1, 0, 0});
  std::uint64_t seed = 0x2545F4914F6CDD1DULL;
  const auto next = [&] {
    seed ^= seed << 13U;
    seed ^= seed >> 7U;
    seed ^= seed << 17U;
    return static_cast<double>(seed >> 11U) / 9007199254740992.0;
  };
  for (int round = 0; round < 20; ++round) {
    SketchesRig rig;
    Sketch own;
    own.add_line(0, 0, 1, 1);
    rig.add(own, XY);
    Sketch other;
    std::vector<Vec2> expected;
    // The height above XY of the tilted plane's point (u, v) is 0.6 v (its y axis runs up at 0.6).
    const auto world = [&](double u, double v) {
      const auto q = tilted.origin + u * tilted.x_axis + v * tilted.y_axis;
      return Vec2{q.x, q.y};
    };
    const double z_per_v = tilted.y_axis.z;
    // A curve one of whose 65 samples lies within 0.001 of the plane gives that sample, not the exact
    // crossing: such curves are drawn again.
    const auto clear_of_samples = [&](Sketch& sketch, std::uint64_t id) {
      const Curve2 curve = *sketch.curve(id);
      for (int i = 0; i <= 64; ++i) {
        if (std::fabs(curve.evaluate(i / 64.0).y * z_per_v) <= 0.002) return false;
      }
      return true;
    };
    for (int k = 0; k < 3;) {
      const double cx = next() * 20 - 10, cv = next() * 4 - 2, r = 2.0 + next() * 3;
      Sketch trial = other;
      if (!clear_of_samples(trial, trial.add_circle(cx, cv, r))) continue;
      other = trial;
      const double half = std::sqrt(r * r - cv * cv);
      expected.push_back(world(cx - half, 0.0));
      expected.push_back(world(cx + half, 0.0));
      ++k;
    }
    for (int k = 0; k < 3;) {
      const double x1 = next() * 20 - 10, v1 = next() * 3 + 0.5, x2 = next() * 20 - 10, v2 = -(next() * 3 + 0.5);
      Sketch trial = other;
      if (!clear_of_samples(trial, trial.add_line(x1, v1, x2, v2))) continue;
      other = trial;
      expected.push_back(world(x1 + (x2 - x1) * v1 / (v1 - v2), 0.0));
      ++k;
    }
    ASSERT_GT(std::fabs(z_per_v), 0.1);
    rig.add(other, tilted);
    auto s = rig.session();
    s.snap_to_sketches(rig.part, rig.ids);
    ASSERT_EQ(s.crossings.size(), expected.size()) << round;
    for (const Vec2& want : expected) {
      double best = INFINITY;
      for (const Vec2& got : s.crossings) best = std::min(best, got.distance(want));
      EXPECT_LT(best, 1e-9) << round;
    }
  }
}

TEST(SketchSnapsOthers, OwnSketchAndUnbuiltOnesAddNothing) {
  SketchesRig rig;
  Sketch own;
  own.add_line(0, 0, 1, 1);
  rig.add(own, XY);
  auto s = rig.session();
  const auto before = s.editor.host_snaps;
  s.snap_to_sketches(rig.part, std::vector<std::uint64_t>{rig.ids[0], 999});
  EXPECT_TRUE(s.others.empty());
  EXPECT_EQ(s.editor.host_snaps, before);
}

}  // namespace sketch_snaps_test
