// Reference geometry features: datum planes, planes through points, parallel, angled, mid, tangent and
// normal planes, coordinate systems, axes, points and helices, and that none of them changes a body.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"

namespace ombric_part::reference_tests {
namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::AxisRef;
using feature::FeatureKind;
using feature::Placement;
using ombric_sketch::plane::SketchPlane;
using K = FeatureKind;
using PV = ombric_sketch::plane::Vec3;

// Copies field by field, because the sketch library and the kernel each have their own Vec3 type;
// pv goes the other way.
Vec3 kv(PV v) { return {v.x, v.y, v.z}; }
PV pv(Vec3 v) { return {v.x, v.y, v.z}; }

// Dereferences the result of SketchPlane::new_ without looking at it, so the origin, normal and x
// direction passed in must be ones that it accepts.
SketchPlane plane_at(Vec3 origin, Vec3 normal, Vec3 x) { return *SketchPlane::new_(pv(origin), pv(normal), pv(x)); }
Placement fixed(Vec3 origin, Vec3 normal, Vec3 x) { return Placement::Plane{plane_at(origin, normal, x)}; }

// World axis directions; the expected normals and x axes below are written in terms of these.
const Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};

// The tolerance bounds the length of the difference vector, not each coordinate on its own, and
// the comparison is strict.
void expect_near(Vec3 got, Vec3 want, const std::string& what, double tol = 1e-9) {
  EXPECT_LT(got.distance(want), tol) << what << ": got " << got.x << ' ' << got.y << ' ' << got.z << ", want " << want.x
                                     << ' ' << want.y << ' ' << want.z;
}

// Compares origin, normal and x axis only; the plane's y axis is not looked at here.
void expect_plane(const SketchPlane& got, Vec3 origin, Vec3 normal, Vec3 x) {
  expect_near(kv(got.origin), origin, "origin");
  expect_near(kv(got.normal), normal, "normal");
  expect_near(kv(got.x_axis), x, "x");
}

// Imported bodies before the feature being tried, so that picks can name their faces, edges and vertices.
struct RefPart {
  part::Part part = part::Part::new_();
  // With no bodies nothing is added, so the rebuild leaves no results and bodies() is empty.
  // Otherwise the import is the only feature, and its result supplies the bodies for the picks.
  explicit RefPart(std::vector<Solid> bodies = {}) {
    if (!bodies.empty()) part.add("", FeatureKind::import("bodies.step", std::move(bodies)));
    part.rebuild();
  }
  // Views the bodies of the last result without copying them, so the span must not outlive the
  // results held by the part.
  std::span<const Solid> bodies() const {
    if (part.results.empty()) return {};
    return *part.results.back().bodies;
  }
  // Computes the feature as if it stood just after the existing ones, without adding it to the
  // part. One RefPart can therefore try many features in a row, each against the same imported
  // bodies.
  std::expected<part::Eval, std::string> eval(FeatureKind kind) const {
    feature::Feature f;
    f.id = 900;
    f.kind = std::move(kind);
    return part.compute(part.results.size(), f, bodies(), {}, cadkernel::control::Control{});
  }
  // Throws when the feature is refused or gives no plane, which ends the test instead of
  // dereferencing an empty value. Each call also checks that the feature put out neither bodies
  // nor tools, so the tests using it need not repeat that.
  SketchPlane plane(FeatureKind kind) const {
    auto e = eval(std::move(kind));
    if (!e) throw std::runtime_error(e.error());
    EXPECT_FALSE(e->bodies);
    EXPECT_TRUE(e->tools.empty());
    if (!e->plane) throw std::runtime_error("no plane");
    return *e->plane;
  }
  // A feature that builds yields the text "(built)", so comparing with an expected sentence fails
  // with a readable message.
  std::string refusal(FeatureKind kind) const {
    auto e = eval(std::move(kind));
    return e ? std::string("(built)") : e.error();
  }
  // Looks the corner up by position, so tests don't depend on the kernel's vertex numbering. Where
  // several bodies have a corner at the same place, the first body in order wins.
  feature::VertexRef vertex(Vec3 at) const {
    for (std::size_t b = 0; b < bodies().size(); ++b) {
      for (std::size_t v = 0; v < bodies()[b].vertices.size(); ++v) {
        if (bodies()[b].vertices[v].distance(at) < 1e-9) return *part.vertex_ref(b, v);
      }
    }
    throw std::runtime_error("no vertex there");
  }
  // The first edge of a body running through both points.
  feature::EdgeRef edge(Vec3 a, Vec3 c) const {
    // Both points must be within 1e-9 of the same edge. Passing its two ends picks one edge, while
    // passing the same corner twice would match whichever edge at that corner comes first.
    for (std::size_t b = 0; b < bodies().size(); ++b) {
      for (std::size_t e = 0; e < bodies()[b].edges.size(); ++e) {
        const auto& edge = bodies()[b].edges[e];
        if (edge.dist(a) < 1e-9 && edge.dist(c) < 1e-9) return *part.edge_ref(b, e);
      }
    }
    throw std::runtime_error("no edge there");
  }
  // Picks the first face, in body and face order, whose surface is of kind S; the cast gives null
  // for the other kinds. Where several faces share the kind, the caller can't choose among them.
  template <class S>
  feature::FaceRef face() const {
    for (std::size_t b = 0; b < bodies().size(); ++b) {
      for (std::size_t f = 0; f < bodies()[b].faces.size(); ++f) {
        if (bodies()[b].faces[f].surface.template as<S>() != nullptr) return *part.face_ref(b, f);
      }
    }
    throw std::runtime_error("no such face");
  }
};

Solid ref_box(Vec3 low, Vec3 high) { return *cadkernel::ops::primitives::make_box(low, high); }

// The normal (1, 2, 2) / 3 has length one, and (0, 1, -1) is square to it since 2 - 2 = 0. An
// offset of 5 moves the origin from (1, -2, 3) to about (2.667, 1.333, 6.333).
TEST(RefGeomDatum, MovesTheBasePlaneAlongItsNormal) {
  const RefPart p;
  const Vec3 n = Vec3{1, 2, 2} / 3.0;
  const SketchPlane base = plane_at({1, -2, 3}, n, {0, 1, -1});
  for (const double offset : {0.0, 5.0, -3.25}) {
    K::Datum d;
    d.base = Placement::Plane{base};
    d.offset = offset;
    const SketchPlane got = p.plane(d);
    expect_plane(got, kv(base.origin) + n * offset, kv(base.normal), kv(base.x_axis));
    // A zero offset must give back exactly the base plane, with no rounding, so this uses equality
    // rather than a tolerance.
    if (offset == 0.0) {
      EXPECT_EQ(got, base);
    }
  }
}

// The first datum sits at z = 5 and the second is based on it, so the second ends at 5 + 2 = 7.
// That shows the second offset is taken from the first datum's result and not from the world
// plane.
TEST(RefGeomDatum, ChainsThroughTheRebuildAndLeavesTheBodiesAsTheyWere) {
  part::Part p = part::Part::new_();
  p.add("", FeatureKind::import("block.step", {ref_box({0, 0, 0}, {10, 10, 10})}));
  K::Datum first;
  first.base = fixed({0, 0, 0}, Z, X);
  first.offset = 5.0;
  const auto d1 = p.add("", first);
  K::Datum second;
  second.base = Placement::Datum{d1};
  second.offset = 2.0;
  p.add("", second);
  // Every other kind that needs no pick, after them.
  const AxisRef along_z = AxisRef::Planes{fixed({}, X, Y), fixed({}, Y, Z)};
  // This feature and the coordinate system and point below refer to the first datum by id, so they
  // also depend on its result being there during the rebuild.
  p.add("", K::PlaneMid{Placement::Datum{d1}, fixed({}, X, Y)});
  // The turned plane has normal X and contains the z axis, which an angled plane requires of its
  // axis.
  p.add("", K::PlaneAngled{fixed({}, X, Y), along_z, 0.5});
  p.add("", K::CoordinateSystem{interface::Connector::Plane{Placement::Datum{d1}}, {}, {}});
  p.add("", K::Axis{along_z});
  p.add("", K::Point{interface::Connector::Plane{Placement::Datum{d1}}});
  p.add("", K::Helix{along_z, 3.0, 1.0, 2.0, true});
  const auto& results = p.rebuild();
  // One import, two datums and six further features. The indexes used below follow the order of
  // adding: 2 is the second datum, 7 the point and 8 the helix.
  ASSERT_EQ(results.size(), 9u);
  // Stops at the first failed feature, because the checks below dereference the results.
  for (const auto& r : results) ASSERT_FALSE(r.error) << r.error->message;
  ASSERT_TRUE(results[2].plane);
  expect_near(results[2].plane->o, {0, 0, 7}, "origin");
  expect_near(results[2].plane->z, Z, "normal");
  // Same shared bodies: nothing was rebuilt or copied.
  for (std::size_t i = 1; i < results.size(); ++i) {
    // Compares the pointers, not the contents: an equal copy of the bodies would fail here.
    EXPECT_EQ(results[i].bodies.get(), results[0].bodies.get()) << i;
    // A reference feature may leave its tools either unset or empty; both count as none.
    EXPECT_TRUE(results[i].tools == nullptr || results[i].tools->empty()) << i;
    EXPECT_TRUE(results[i].stamped.empty()) << i;
  }
  EXPECT_TRUE(results[8].path);
  EXPECT_TRUE(results[7].point);
}

// The first feature builds, but as an axis. The datum that refers to it is refused only at the
// rebuild, and the sentence names the offending feature by its own name, "Hinge".
TEST(RefGeomDatum, ABaseThatIsNoPlaneRefuses) {
  part::Part p = part::Part::new_();
  const auto axis = p.add("Hinge", K::Axis{AxisRef::Planes{fixed({}, Z, X), fixed({}, Y, X)}});
  K::Datum d;
  d.base = Placement::Datum{axis};
  p.add("", d);
  const auto& results = p.rebuild();
  ASSERT_TRUE(results[0].axis);
  ASSERT_TRUE(results[1].error);
  EXPECT_EQ(results[1].error->message, "Hinge is not a plane; pick a plane or a sketch");
}

TEST(RefGeomPlaneThrough, OriginAtTheFirstPointXTowardsTheSecond) {
  // Two blocks side by side: their corners on y = z = 0 lie on one line.
  const RefPart p({ref_box({0, 0, 0}, {10, 10, 10}), ref_box({10, 0, 0}, {20, 10, 10})});
  // The point (10, 0, 0) is a corner of both blocks, and the lookup returns the first block's.
  const auto a = p.vertex({0, 0, 0}), b = p.vertex({10, 0, 0}), c = p.vertex({0, 10, 0});
  // The normal is the cross product of the directions from the first point to the second and to
  // the third, here X x Y = Z. Swapping the last two points in the next check turns the x axis to
  // Y and flips the normal to -Z.
  expect_plane(p.plane(K::PlaneThrough{{a, b, c}}), {0, 0, 0}, Z, X);
  expect_plane(p.plane(K::PlaneThrough{{a, c, b}}), {0, 0, 0}, -Z, Y);
  // From (0, 0, 10) the directions are (10, 0, -10) and (0, 10, 0). Their cross product is (100,
  // 0, 100), which scales to (1, 0, 1) / sqrt(2).
  const auto tilted = p.plane(K::PlaneThrough{{p.vertex({0, 0, 10}), b, p.vertex({0, 10, 10})}});
  expect_plane(tilted, {0, 0, 10}, Vec3{1, 0, 1} / std::sqrt(2.0), Vec3{1, 0, -1} / std::sqrt(2.0));

  const std::string line = "the three points lie on one line; pick a third point off that line";
  // Three different corners along the x axis, the last one from the second block. The next check
  // names one corner twice, which leaves no second direction either and gets the same sentence.
  EXPECT_EQ(p.refusal(K::PlaneThrough{{a, b, p.vertex({20, 0, 0})}}), line);
  EXPECT_EQ(p.refusal(K::PlaneThrough{{a, a, c}}), line);
}

// The new origin is the picked vertex itself, not the old origin slid along the normal: (10, 10,
// 10) and not (0, 10, 0). Normal and x axis stay as they were.
TEST(RefGeomPlaneParallel, ThePlaneMovedThroughTheVertex) {
  const RefPart p({ref_box({0, 0, 0}, {10, 10, 10})});
  K::PlaneParallel k;
  k.parallel = fixed({}, Y, Z);
  k.through = p.vertex({10, 10, 10});
  expect_plane(p.plane(k), {10, 10, 10}, Y, Z);
}

TEST(RefGeomPlaneAngled, TurnsTheBaseNormalAboutTheAxis) {
  const RefPart p;
  // The axis is the world X axis: where the XZ and XY planes meet.
  const AxisRef along_x = AxisRef::Planes{fixed({}, Y, X), fixed({}, Z, X)};
  const double pi = std::numbers::pi;
  struct AngledRow {
    double angle;
    Vec3 normal;
  };
  // Positive angles turn right-handed about +X, taking Z to (0, -sin, cos): a quarter turn gives
  // -Y and an eighth gives (0, -1, 1) / sqrt(2). The x axis lies along the axis of rotation, so it
  // is the same in each row.
  for (const AngledRow& r : {AngledRow{0.0, Z}, AngledRow{pi / 2, -Y},
                             AngledRow{pi / 4, Vec3{0, -1, 1} / std::sqrt(2.0)}, AngledRow{-pi / 2, Y}}) {
    K::PlaneAngled k{fixed({}, Z, X), along_x, r.angle};
    const auto got = p.plane(k);
    expect_plane(got, {0, 0, 0}, r.normal, X);
  }
  // These two planes meet along z, which pierces the XY plane instead of lying in it, so there is
  // no line in the plane to turn it about.
  K::PlaneAngled across{fixed({}, Z, X), AxisRef::Planes{fixed({}, X, Y), fixed({}, Y, X)}, 0.3};
  EXPECT_EQ(p.refusal(across), "pick an axis lying in the plane, e.g. an edge of the face");
}

TEST(RefGeomPlaneMid, CrossingAndParallelPlanes) {
  // The first case crosses normals Z and X. Points equally far from both have x = z, so the normal
  // is (-1, 0, 1) / sqrt(2), and the x axis Y runs along the common line.
  const RefPart p;
  // World XY and YZ through the origin.
  expect_plane(p.plane(K::PlaneMid{fixed({}, Z, X), fixed({}, X, Y)}), {0, 0, 0}, Vec3{-1, 0, 1} / std::sqrt(2.0), Y);
  // Ten apart, facing the same way and facing each other: halfway, oriented like the first.
  expect_plane(p.plane(K::PlaneMid{fixed({3, 4, 0}, Z, X), fixed({-7, 1, 10}, Z, Y)}), {3, 4, 5}, Z, X);
  // The origin is the first plane's origin moved half the gap along the normal: (3, 4, 0) goes to
  // (3, 4, 5), and the second plane's sideways position plays no part. With the order swapped
  // below, it starts from (0, 0, 10) and the normal is -Z.
  expect_plane(p.plane(K::PlaneMid{fixed({3, 4, 0}, Z, X), fixed({0, 0, 10}, -Z, Y)}), {3, 4, 5}, Z, X);
  expect_plane(p.plane(K::PlaneMid{fixed({0, 0, 10}, -Z, Y), fixed({3, 4, 0}, Z, X)}), {0, 0, 5}, -Z, Y);
}

// Random crossing planes: the mid plane holds their common line, its points are equally far from both, and its
// origin is the point of the line nearest the world origin.
TEST(RefGeomPlaneMid, EquallyFarFromBothPlanes) {
  const RefPart p;
  // The fixed seed makes a failing trial repeat from run to run.
  std::mt19937_64 rng(91);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Draws again while the vector is shorter than 0.2, since dividing a very short vector by its
  // length would give a poorly defined direction.
  auto random_unit = [&] {
    for (;;) {
      const Vec3 v{u(rng), u(rng), u(rng)};
      if (v.length() > 0.2) return v.unit();
    }
  };
  for (int trial = 0; trial < 200; ++trial) {
    const Vec3 na = random_unit(), nb = random_unit();
    // Nearly parallel planes meet very far away or nowhere, so their common line is too
    // ill-defined for the tolerances below.
    if (na.cross(nb).length() < 0.05) continue;
    const Vec3 oa = Vec3{u(rng), u(rng), u(rng)} * 20.0, ob = Vec3{u(rng), u(rng), u(rng)} * 20.0;
    const auto got = p.plane(K::PlaneMid{fixed(oa, na, na.any_perp()), fixed(ob, nb, nb.any_perp())});
    const Vec3 o = kv(got.origin);
    // Together these two put the origin on both planes, hence on their common line. The third
    // check makes it square to the line's direction, which holds only at the point nearest the
    // world origin.
    EXPECT_NEAR((o - oa).dot(na), 0.0, 1e-8);
    EXPECT_NEAR((o - ob).dot(nb), 0.0, 1e-8);
    EXPECT_NEAR(o.dot(na.cross(nb)), 0.0, 1e-8);
    for (const double s : {-7.0, 3.0}) {
      for (const double t : {-2.0, 11.0}) {
        const Vec3 q = o + kv(got.x_axis) * s + kv(got.y_axis) * t;
        // The signed distances must agree, not just their sizes. Two crossing planes have two
        // bisecting planes, and this rules out the one where the signs are opposite.
        EXPECT_NEAR((q - oa).dot(na), (q - ob).dot(nb), 1e-8);
      }
    }
  }
}

TEST(RefGeomPlaneTangent, TouchesTheCylinderOnTheSideTheNormalPoints) {
  const Vec3 c{2, -3, 1};
  // A cylinder of radius 5 about the z direction, starting away from the world origin so that a
  // result which ignored its position would fail.
  const RefPart p({*cadkernel::ops::primitives::make_cylinder(Frame::new_(c, Z, X), 5.0, 20.0)});
  using S = cadkernel::geom::surface::Surface;
  const auto round = p.face<S::Cylinder>();
  const auto flat = p.face<S::Plane>();
  // The contact point is the cylinder's base centre plus one radius along the normal: (2, -3, 1)
  // becomes (2, 2, 1). With the flag set, the plane touches the opposite side at (2, -8, 1) and
  // its normal turns round too.
  expect_plane(p.plane(K::PlaneTangent{round, fixed({}, Y, Z), false}), c + Y * 5.0, Y, Z);
  expect_plane(p.plane(K::PlaneTangent{round, fixed({}, Y, Z), true}), c - Y * 5.0, -Y, Z);
  // A plane with normal Z is square to the cylinder's axis, so no plane parallel to it can touch
  // the round side.
  EXPECT_EQ(p.refusal(K::PlaneTangent{round, fixed({}, Z, X), false}),
            "pick a plane along the cylinder's axis to be parallel to");
  EXPECT_EQ(p.refusal(K::PlaneTangent{flat, fixed({}, Y, Z), false}),
            "a tangent plane touches a round face (a cylinder); pick one");
}

TEST(RefGeomPlaneNormal, SquareToTheEdgeThroughTheVertex) {
  const RefPart p({ref_box({0, 0, 0}, {10, 10, 10})});
  const auto edge = p.edge({0, 0, 0}, {10, 0, 0});
  // The vertex doesn't lie on the edge: the edge gives only the direction, the vertex the
  // position.
  const auto got = p.plane(K::PlaneNormal{edge, p.vertex({10, 10, 10})});
  expect_near(kv(got.origin), {10, 10, 10}, "origin");
  // Either sense along the edge is accepted, hence the absolute value. The x axis need only be
  // square to the normal, as the edge alone does not fix it.
  EXPECT_NEAR(std::fabs(kv(got.normal).dot(X)), 1.0, 1e-12);
  EXPECT_NEAR(kv(got.normal).dot(kv(got.x_axis)), 0.0, 1e-12);
}

TEST(RefGeomCoordinateSystem, AxesFromTheConnectorOrThePicks) {
  const RefPart p;
  // Origin and axes all differ from the world's, so a frame that fell back to world axes would be
  // noticed.
  const SketchPlane tilted = plane_at({1, 2, 3}, Vec3{0, 1, 1}.unit(), X);
  const interface::Connector at = interface::Connector::Plane {
    Placement::Plane { tilted }
  };
  // Neither axis given: the connector's own frame.
  auto e = p.eval(K::CoordinateSystem{at, {}, {}});
  ASSERT_TRUE(e) << e.error();
  ASSERT_TRUE(e->axis);
  ASSERT_TRUE(e->plane);
  expect_near(e->axis->o, {1, 2, 3}, "origin");
  expect_near(e->axis->z, kv(tilted.normal), "z");
  expect_near(e->axis->x, X, "x");
  expect_near(e->axis->y, kv(tilted.y_axis), "y");
  // The feature gives its frame both as a plane and as an axis, and converting the one must yield
  // exactly the other.
  EXPECT_EQ(bridge::frame_of(*e->plane), *e->axis);

  // A z along the connector's X: X falls back to the connector's Y.
  const AxisRef along_x = AxisRef::Planes{fixed({}, Y, X), fixed({}, Z, X)};
  // The connector's X can't serve as x here because z already runs along it; without the fallback
  // the frame would have no valid x direction.
  e = p.eval(K::CoordinateSystem{at, along_x, {}});
  ASSERT_TRUE(e) << e.error();
  expect_near(e->axis->z, X, "z");
  expect_near(e->axis->x, kv(tilted.y_axis), "x");

  // An x axis that was picked explicitly gets no fallback: running along z, it is refused.
  EXPECT_EQ(p.refusal(K::CoordinateSystem{at, along_x, along_x}), "the x axis runs along z; pick an x axis across it");
}

// One feature id is read in two ways, as the base plane of a datum and as an axis. The datum moves
// one unit along the tilted normal, from (1, 2, 3) to about (1, 2.707, 3.707).
TEST(RefGeomCoordinateSystem, LaterFeaturesReadItsPlaneAndItsAxis) {
  part::Part p = part::Part::new_();
  const SketchPlane tilted = plane_at({1, 2, 3}, Vec3{0, 1, 1}.unit(), X);
  const auto cs = p.add("", K::CoordinateSystem{interface::Connector::Plane{Placement::Plane{tilted}}, {}, {}});
  K::Datum d;
  d.base = Placement::Datum{cs};
  d.offset = 1.0;
  p.add("", d);
  p.add("", K::Axis{AxisRef::Datum{cs}});
  const auto& results = p.rebuild();
  for (const auto& r : results) ASSERT_FALSE(r.error) << r.error->message;
  expect_near(results[1].plane->o, kv(tilted.origin) + kv(tilted.normal), "datum origin");
  ASSERT_TRUE(results[2].axis);
  expect_near(results[2].axis->z, kv(tilted.normal), "axis");
}

TEST(RefGeomAxisAndPoint, FrameAndOrigin) {
  const RefPart p({ref_box({0, 0, 0}, {10, 10, 10})});
  // The direction runs from the first point to the second, so this order gives +Z.
  auto e = p.eval(K::Axis{AxisRef::Points{p.vertex({0, 0, 0}), p.vertex({0, 0, 10})}});
  ASSERT_TRUE(e) << e.error();
  ASSERT_TRUE(e->axis);
  // Unlike a coordinate system, an axis gives no plane, and a point further down gives no axis.
  // Later features can thus tell them apart by which results are set.
  EXPECT_FALSE(e->plane);
  expect_near(e->axis->z, Z, "z");
  e = p.eval(K::Point{interface::Connector::Vertex{p.vertex({10, 0, 10})}});
  ASSERT_TRUE(e) << e.error();
  ASSERT_TRUE(e->point);
  expect_near(*e->point, {10, 0, 10}, "point");
  EXPECT_FALSE(e->axis);
  // The same corner twice leaves no direction for the axis.
  EXPECT_EQ(p.refusal(K::Axis{AxisRef::Points{p.vertex({0, 0, 0}), p.vertex({0, 0, 0})}}),
            "the two points coincide; pick two different points");
}

TEST(RefGeomHelix, AboutTheAxisOrTheKernelsRefusal) {
  const RefPart p;
  const AxisRef along_z = AxisRef::Planes{fixed({}, X, Y), fixed({}, Y, Z)};
  // Radius 4, pitch 2.5 and 3 turns, so the ends must lie 2.5 * 3 = 7.5 apart along z.
  K::Helix h{along_z, 4.0, 2.5, 3.0, false};
  auto e = p.eval(h);
  ASSERT_TRUE(e) << e.error();
  ASSERT_TRUE(e->curve);
  const auto& curve = *e->curve;
  const Vec3 start = curve.point(curve.t0()), end = curve.point(curve.t1());
  EXPECT_NEAR(std::hypot(start.x, start.y), 4.0, 1e-9);
  // The absolute value leaves open whether the helix climbs or descends.
  EXPECT_NEAR(std::fabs(end.z - start.z), 7.5, 1e-9);
  for (int k = 0; k <= 20; ++k) {
    const Vec3 q = curve.point(curve.t0() + (curve.t1() - curve.t0()) * k / 20.0);
    // Samples along the whole curve are held to the radius within 1e-3 only, whereas the start
    // point is held to 1e-9.
    EXPECT_NEAR(std::hypot(q.x, q.y), 4.0, 1e-3);
  }
  const std::string kernel = "a helix needs a positive radius and turns and a non-zero pitch";
  h.pitch = 0.0;
  EXPECT_EQ(p.refusal(h), kernel);
  // Puts the pitch back so that the zero turns alone cause the second refusal.
  h.pitch = 2.5;
  h.turns = 0.0;
  EXPECT_EQ(p.refusal(h), kernel);
}

}  // namespace
}  // namespace ombric_part::reference_tests
