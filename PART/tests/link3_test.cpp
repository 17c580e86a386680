// 3D sketch links: the geometry of each kind of target, links that cannot be followed (a whole circle, a
// face that is gone) kept with a warning and marked lost, and curved faces answering the nearest point.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "named_box.hpp"
#include "ombric_part/link3.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"

namespace ombric_part::testing {
namespace {

using cadkernel::geom::curve::Curve;
using G3 = ombric_sketch::sketch3d::linked::LinkedGeometry3;
using ombric_sketch::sketch3d::model::Sketch3;

// A cylinder of radius 2 and height 3 about z stamped by feature 5, with the names of its top cap and
// side; with `whole_top` its top circle is one closed edge.
struct LinkedCylinder {
  Solid body;
  feature::FaceRef top;
  feature::FaceRef side;
};

LinkedCylinder linked_cylinder(bool whole_top) {
  auto raw = *cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame{}, 2.0, 3.0);
  if (whole_top) {
    std::vector<std::size_t> halves;
    for (std::size_t i = 0; i < raw.edges.size(); ++i) {
      const auto& e = raw.edges[i];
      if (e.curve.as<Curve::Circle>() != nullptr && std::fabs(e.curve.eval(e.t0).z - 3.0) < 1e-9) halves.push_back(i);
    }
    EXPECT_EQ(halves.size(), 2u);
    auto& kept = raw.edges[halves[0]];
    kept.t1 = kept.t0 + 2.0 * std::numbers::pi;
    kept.v1 = kept.v0;
    for (auto& f : raw.faces) {
      for (auto& loop : f.loops) std::erase_if(loop, [&](cadkernel::topo::Coedge c) { return c.edge == halves[1]; });
    }
    raw.compact();
  }
  LinkedCylinder c;
  std::vector<std::uint64_t> local;
  c.body = part::stamp_new(5, {}, std::move(raw), 0, local);
  for (std::size_t f = 0; f < c.body.faces.size(); ++f) {
    const auto& face = c.body.faces[f];
    const feature::FaceRef ref{5, local[f], {}};
    if (face.surface.as<cadkernel::geom::surface::Surface::Plane>() == nullptr) {
      // The wall may be cut in halves of one name: the hint picks the one facing +x.
      c.side = {5, local[f], cadkernel::math::Vec3{2.0, 0.0, 1.5}};
    } else if (outward(face).z > 0.5) {
      c.top = ref;
    }
  }
  return c;
}

TEST(Link3, EachKindOfTargetGivesItsGeometry) {
  const part::Part p = part::Part::new_();
  const auto box = named_box(2, {0, 0, 0}, {4, 3, 2});
  const std::vector<Solid> boxes{box.body};

  const auto corner = link3::target_geometry(
      p, boxes, feature::Link3Source::Vertex{{{box.face(PX), box.face(PY), box.face(PZ)}, {}}});
  ASSERT_TRUE(corner) << corner.error();
  EXPECT_EQ(std::get<G3::Vertex>(corner->geometry.kind).position, (ombric_sketch::plane::Vec3{4, 3, 2}));

  const auto edge = link3::target_geometry(p, boxes, feature::Link3Source::Edge{box.edge(PX, PZ)});
  ASSERT_TRUE(edge) << edge.error();
  const auto& line = std::get<G3::Edge::Line>(std::get<G3::Edge>(edge->geometry.kind).curve);
  EXPECT_EQ(line.start.x, 4.0);
  EXPECT_EQ(line.end.x, 4.0);
  EXPECT_EQ(std::fabs(line.end.y - line.start.y), 3.0);

  const auto top = link3::target_geometry(p, boxes, feature::Link3Source::Face{box.face(PZ)});
  ASSERT_TRUE(top) << top.error();
  const auto& plane = std::get<G3::Face>(top->geometry.kind).plane;
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->normal, (ombric_sketch::plane::Vec3{0, 0, 1}));
  EXPECT_EQ(plane->origin.z, 2.0);
  EXPECT_FALSE(top->surface);

  const auto c = linked_cylinder(false);
  const std::vector<Solid> cylinders{c.body};
  const auto half = link3::target_geometry(
      p, cylinders, feature::Link3Source::Edge{{{c.top, c.side}, cadkernel::math::Vec3{0.0, 2.0, 3.0}}});
  ASSERT_TRUE(half) << half.error();
  const auto& arc = std::get<G3::Edge::Arc>(std::get<G3::Edge>(half->geometry.kind).curve);
  EXPECT_EQ(arc.centre, (ombric_sketch::plane::Vec3{0, 0, 3}));
  EXPECT_NEAR(std::hypot(arc.start.x, arc.start.y), 2.0, 1e-12);
  EXPECT_NEAR(std::fabs(arc.normal.z), 1.0, 1e-12);

  const auto side = link3::target_geometry(p, cylinders, feature::Link3Source::Face{c.side});
  ASSERT_TRUE(side) << side.error();
  EXPECT_FALSE(std::get<G3::Face>(side->geometry.kind).plane);
  ASSERT_TRUE(side->surface);
  // The nearest point of the cylinder wall and its outward normal, from the formula.
  for (const auto& q : {ombric_sketch::plane::Vec3{5, 0, 1}, ombric_sketch::plane::Vec3{0.3, -0.4, 2.5},
                        ombric_sketch::plane::Vec3{-3, 4, 0.5}}) {
    const double r = std::hypot(q.x, q.y);
    const auto near = side->surface->closest(q);
    EXPECT_NEAR(near.point.x, 2.0 * q.x / r, 1e-9);
    EXPECT_NEAR(near.point.y, 2.0 * q.y / r, 1e-9);
    EXPECT_NEAR(near.point.z, q.z, 1e-9);
    EXPECT_NEAR(near.normal.x, q.x / r, 1e-9);
    EXPECT_NEAR(near.normal.y, q.y / r, 1e-9);
    EXPECT_NEAR(near.normal.z, 0.0, 1e-9);
  }
}

TEST(Link3, LinksThatCannotBeFollowedKeepTheirPlaceWithAWarning) {
  const part::Part p = part::Part::new_();
  const auto halves = linked_cylinder(false);
  const std::vector<feature::Link3> links{
      {1, feature::Link3Source::Edge{{{halves.top, halves.side}, cadkernel::math::Vec3{0.0, 2.0, 3.0}}}},
      {2, feature::Link3Source::Face{halves.side}}};
  const auto first = link3::relink(p, Sketch3{}, links, std::vector<Solid>{halves.body});
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->warnings.empty());
  EXPECT_EQ(first->sketch.links.size(), 2u);
  ASSERT_EQ(first->surfaces.size(), 1u);
  EXPECT_TRUE(first->sketch.curved_faces.contains(first->surfaces.begin()->first));

  // The top circle is one whole edge now.
  const auto whole = linked_cylinder(true);
  const auto again = link3::relink(p, first->sketch, links, std::vector<Solid>{whole.body});
  ASSERT_TRUE(again) << again.error();
  ASSERT_EQ(again->warnings.size(), 1u);
  EXPECT_EQ(again->warnings[0],
            "a linked edge is gone (a whole circle can't be linked; pick half of it); the sketch keeps where it was: "
            "link it again");
  EXPECT_EQ(again->sketch.lost, (std::set<std::uint64_t>{1}));
  EXPECT_EQ(again->sketch.points, first->sketch.points);

  const auto gone = link3::relink(p, first->sketch, links, {});
  ASSERT_TRUE(gone) << gone.error();
  ASSERT_EQ(gone->warnings.size(), 2u);
  EXPECT_EQ(gone->warnings[1].rfind("a linked face is gone (reference lost", 0), 0u) << gone->warnings[1];
  EXPECT_EQ(gone->sketch.lost, (std::set<std::uint64_t>{1, 2}));
  EXPECT_TRUE(gone->surfaces.empty());
  // The caller's sketch is never changed, and a link found again clears its lost mark.
  EXPECT_TRUE(first->sketch.lost.empty());
  const auto back = link3::relink(p, gone->sketch, links, std::vector<Solid>{halves.body});
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(back->sketch.lost.empty());
}

}  // namespace
}  // namespace ombric_part::testing
