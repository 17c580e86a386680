// 3D sketch links: the geometry of each kind of target, links that cannot be followed (a whole circle, a
// face that is gone) kept with a warning and marked lost, curved faces answering the nearest point, the
// sketch solved on its followed links, and the 3D sketch feature publishing its one path.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "named_box.hpp"
#include "ombric_part/link3.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/part/on_path.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_part::testing {
namespace {

using cadkernel::geom::curve::Curve;
using G3 = ombric_sketch::sketch3d::linked::LinkedGeometry3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using SV3 = ombric_sketch::plane::Vec3;
using feature::FeatureKind;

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


// A 3D sketch whose point `linked` follows box corner key 1 (drawn at the origin until followed), with a line
// from it to a free point at (10, 3, 2) held 5 long.
struct CornerSketch {
  Sketch3 sketch;
  std::uint64_t linked = 0;
  std::uint64_t line = 0;
};

CornerSketch corner_sketch() {
  CornerSketch c;
  c.linked = *c.sketch.set_linked(1, G3::Vertex{{0, 0, 0}});
  const auto free = c.sketch.add_point({10, 3, 2});
  c.line = *c.sketch.add_entity(Entity3::Line{c.linked, free});
  EXPECT_TRUE(c.sketch.add_constraint(Constraint3{Constraint3::Length{c.line, 5.0}}));
  return c;
}

double link3_length(const Sketch3& s, std::uint64_t line) {
  const auto [a, b] = *s.line(line);
  return std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
}

TEST(SolvedSketch3d, LinkedGeometryMovesAndTheSketchSolvesAroundIt) {
  const part::Part p = part::Part::new_();
  const auto box = named_box(2, {0, 0, 0}, {4, 3, 2});
  const std::vector<feature::Link3> links{
      {1, feature::Link3Source::Vertex{{{box.face(PX), box.face(PY), box.face(PZ)}, {}}}}};
  const auto drawn = corner_sketch();

  const auto solved = p.solved_sketch3d(drawn.sketch, links, std::vector<Solid>{box.body});
  ASSERT_TRUE(solved) << solved.error();
  EXPECT_TRUE(solved->warnings.empty());
  EXPECT_EQ(*solved->sketch.point(drawn.linked), (SV3{4, 3, 2}));
  EXPECT_NEAR(link3_length(solved->sketch, drawn.line), 5.0, 1e-7);
  // The caller's sketch stays as drawn.
  EXPECT_EQ(*drawn.sketch.point(drawn.linked), (SV3{0, 0, 0}));

  // The corner gone: a warning, the point where it was, and the rest still solved.
  const auto gone = p.solved_sketch3d(drawn.sketch, links, {});
  ASSERT_TRUE(gone) << gone.error();
  ASSERT_EQ(gone->warnings.size(), 1u);
  EXPECT_EQ(gone->warnings[0].rfind("a linked vertex is gone (reference lost", 0), 0u) << gone->warnings[0];
  EXPECT_EQ(gone->sketch.lost, (std::set<std::uint64_t>{1}));
  EXPECT_EQ(*gone->sketch.point(drawn.linked), (SV3{0, 0, 0}));
  EXPECT_NEAR(link3_length(gone->sketch, drawn.line), 5.0, 1e-7);

  // Two lengths for one line fail even with every link followed.
  auto clash = drawn;
  ASSERT_TRUE(clash.sketch.add_constraint(Constraint3{Constraint3::Length{clash.line, 7.0}}));
  const auto refused = p.solved_sketch3d(clash.sketch, links, std::vector<Solid>{box.body});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the 3D sketch does not solve; remove a conflicting relation or dimension");
}

TEST(SolvedSketch3d, PointsHeldOnACurvedModelFaceLandOnIt) {
  const part::Part p = part::Part::new_();
  const auto c = linked_cylinder(false);
  const std::vector<Solid> bodies{c.body};
  const std::vector<feature::Link3> links{{2, feature::Link3Source::Face{c.side}}};
  const auto first = link3::relink(p, Sketch3{}, links, bodies);
  ASSERT_TRUE(first) << first.error();
  Sketch3 s = first->sketch;
  const auto face = std::get<ombric_sketch::sketch3d::linked::LinkTarget3::Face>(s.links.get(2)->kind).id;
  const auto on = s.add_point({5, 0, 1});
  ASSERT_TRUE(s.add_constraint(Constraint3{Constraint3::PointOnFace{on, face}}));
  const auto solved = p.solved_sketch3d(s, links, bodies);
  ASSERT_TRUE(solved) << solved.error();
  const auto q = *solved->sketch.point(on);
  EXPECT_NEAR(std::hypot(q.x, q.y), 2.0, 1e-6);
  EXPECT_GE(q.z, 0.0);
  EXPECT_LE(q.z, 3.0);
  // Without the face the point cannot be held on it.
  EXPECT_FALSE(p.solved_sketch3d(s, links, {}));
}

TEST(Sketch3dFeature, PublishesItsSolvedPathForLaterFeatures) {
  auto drawn = corner_sketch();
  // A bend: the line on to a second line at right angles.
  const auto far = drawn.sketch.add_point({10, 10, 2});
  const auto free_end = std::get<Entity3::Line>(drawn.sketch.entities.get(drawn.line)->kind).end;
  ASSERT_TRUE(drawn.sketch.add_entity(Entity3::Line{free_end, far}));

  part::Part p = part::Part::new_();
  p.add("Box", FeatureKind::import("box.step", {*cadkernel::ops::primitives::make_box({0, 0, 0}, {4, 3, 2})}));
  const auto& boxed = p.rebuild();
  const Solid& box = boxed[0].bodies->front();
  const auto facing = [&](Vec3 n) {
    for (std::size_t f = 0; f < box.faces.size(); ++f)
      if (outward(box.faces[f]).dot(n) > 0.999) return *p.face_ref(0, f);
    throw std::runtime_error("no face faces that way");
  };
  const feature::FaceRef px = facing(PX), py = facing(PY), pz = facing(PZ);
  const std::vector<feature::Link3> links{{1, feature::Link3Source::Vertex{{{px, py, pz}, {}}}}};
  const auto id = p.add("3D Sketch 1", FeatureKind::Sketch3D(drawn.sketch, links));
  const auto& built = p.rebuild();
  ASSERT_EQ(built.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<part::Status::Ok>(built[1].status.value))
      << (built[1].error ? built[1].error->message : "");
  EXPECT_TRUE(built[1].warnings.empty());
  ASSERT_TRUE(built[1].path);
  const auto solved = p.solved_sketch3d(drawn.sketch, links, *built[0].bodies);
  ASSERT_TRUE(solved) << solved.error();
  EXPECT_EQ(*built[1].path, *part::sketch3d_path(solved->sketch));
  // The path runs from the followed corner.
  const auto& path = *built[1].path;
  const double to_corner =
      std::min(path.point(path.t0()).distance({4, 3, 2}), path.point(path.t1()).distance({4, 3, 2}));
  EXPECT_LE(to_corner, 1e-9);
  const auto read = p.path_curve(2, id);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, path);

  // A corner the box does not have: the feature warns and keeps the point where it was.
  const std::vector<feature::Link3> gone{{1, feature::Link3Source::Vertex{{{px, py, {px.feature, 999, {}}}, {}}}}};
  ASSERT_TRUE(p.modify(id, [&](feature::Feature& f) { f.kind = FeatureKind::Sketch3D(drawn.sketch, gone); }));
  const auto& lost = p.rebuild();
  ASSERT_TRUE(std::holds_alternative<part::Status::Ok>(lost[1].status.value));
  ASSERT_EQ(lost[1].warnings.size(), 1u);
  EXPECT_EQ(lost[1].warnings[0].rfind("a linked vertex is gone (reference lost", 0), 0u) << lost[1].warnings[0];

  // A second path apart from the first fails the feature.
  auto split = drawn.sketch;
  const auto a = split.add_point({0, 20, 0});
  const auto b = split.add_point({0, 30, 0});
  ASSERT_TRUE(split.add_entity(Entity3::Line{a, b}));
  part::Part two = part::Part::new_();
  two.add("3D Sketch 1", FeatureKind::Sketch3D(split, {}));
  const auto& failed = two.rebuild();
  const auto* error = std::get_if<part::Status::Error>(&failed[0].status.value);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "the 3D sketch has 2 separate paths; join them into one, or make the others construction");
}

}  // namespace
}  // namespace ombric_part::testing
