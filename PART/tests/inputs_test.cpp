// Feature inputs against the part before a feature: earlier results and why they are missing, sketches and
// their regions, planes, axes, motions, scopes, the pattern entry, and connectors resolved to frames.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "named_box.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"

namespace ombric_part {
namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using feature::AxisRef;
using feature::FeatureKind;
using feature::Placement;
using interface::Connector;
using testing::NX;
using testing::NY;
using testing::NZ;
using testing::PX;
using testing::PY;
using testing::PZ;

constexpr double EPS = 1e-12;

void expect_near(Vec3 a, Vec3 b, double tol = EPS) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

Vec3 vec(ombric_sketch::plane::Vec3 v) { return {v.x, v.y, v.z}; }

// Box 1 (0..10 × 0..20 × 0..30), Sketch 1 on z = 5, Plane 1 (y = 7, x along X), Axis 1 (along +Z through
// (1, 2, 0)), Broken (failed), Hidden (suppressed), the feature built at index 6, Later.
struct InputsPart {
  part::Part part = part::Part::new_();
  testing::NamedBox box;
  std::uint64_t box_id = 0, sketch = 0, plane = 0, axis = 0, broken = 0, hidden = 0, built = 0, later = 0;
  // Index of Built in the tree, and also the number of stored results: 0 to 5 belong to the
  // features before it, so Built and Later have none.
  static constexpr std::size_t HERE = 6;

  InputsPart() {
    // The order of these calls fixes the tree positions, and the results below must be pushed in
    // the same order, since the tests index both by position.
    box_id = part.add("Box 1", FeatureKind::Import{});
    sketch = part.add("Sketch 1", FeatureKind());
    plane = part.add("Plane 1", FeatureKind::Datum{});
    axis = part.add("Axis 1", FeatureKind::Axis{});
    broken = part.add("Broken", FeatureKind::Datum{});
    hidden = part.add("Hidden", FeatureKind::Datum{});
    built = part.add("Built", FeatureKind::Datum{});
    later = part.add("Later", FeatureKind::Datum{});
    // The box's faces are named after the feature that made them, so Box 1 must have its id first.
    box = testing::named_box(box_id, {0, 0, 0}, {10, 20, 30});
    const auto bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(1, box.body);
    // Each result shares one body list, as if no later feature changed the model; the key says it
    // is body 0 of Box 1.
    const auto result = [&](std::uint64_t id) {
      part::FeatureResult r;
      r.feature_id = id;
      r.bodies = bodies;
      r.body_keys = {{box_id, 0}};
      return r;
    };
    part.results.push_back(result(box_id));
    auto s = result(sketch);
    s.plane = Frame{{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // A problem with no regions makes the sketch unusable as a profile, while its plane can still
    // be read.
    s.profile_problem = "the curves do not close at (1, 2)";
    part.results.push_back(s);
    auto p = result(plane);
    // The frame's z is the plane's normal, here +Y; its y is -Z to keep the frame right-handed, as
    // X × -Z = Y.
    p.plane = Frame{{3, 7, 4}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    part.results.push_back(p);
    auto a = result(axis);
    a.axis = Frame{{1, 2, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    part.results.push_back(a);
    auto b = result(broken);
    b.status = part::Status::Error{"no"};
    part.results.push_back(b);
    auto h = result(hidden);
    h.status = part::Status::Suppressed{};
    part.results.push_back(h);
  }
  // The span points into the last result's list, which the earlier results share, so it stays
  // valid when a test cuts or extends the results.
  std::span<const cadkernel::topo::Solid> bodies() const { return *part.results.back().bodies; }
  feature::VertexRef corner(Vec3 a, Vec3 b, Vec3 c) const { return {{box.face(a), box.face(b), box.face(c)}, {}}; }
};

TEST(FeatureInputs, UpstreamSaysWhyAnEarlierResultIsMissing) {
  InputsPart p;
  EXPECT_EQ(*p.part.upstream(InputsPart::HERE, p.plane), &p.part.results[2]);
  EXPECT_EQ(p.part.upstream(InputsPart::HERE, p.broken).error(), "depends on Broken, which failed; fix that first");
  EXPECT_EQ(p.part.upstream(InputsPart::HERE, p.hidden).error(), "reference lost: Hidden is suppressed");
  EXPECT_EQ(p.part.upstream(InputsPart::HERE, p.later).error(),
            "Later comes after this feature; move one of them in the tree");
  // At index 1 Sketch 1 is asking for itself; a feature has to be strictly before the index to
  // count as earlier.
  EXPECT_EQ(p.part.upstream(1, p.sketch).error(), "Sketch 1 comes after this feature; move one of them in the tree");
  // An id that no feature has gives no name to show, while a removed feature's name is still
  // known, as the check after the removal shows.
  EXPECT_EQ(p.part.upstream(InputsPart::HERE, 99).error(),
            "reference lost: a feature was deleted; pick the reference again");
  ASSERT_TRUE(p.part.remove(p.later).has_value());
  EXPECT_EQ(p.part.upstream(InputsPart::HERE, p.later).error(),
            "reference lost: Later was deleted; pick the reference again");
  // Rolled back past the feature: no stored result to read.
  p.part.results.resize(2);
  // Plane 1 is before Built in the tree, but its result was at index 2 and only 0 and 1 are left.
  EXPECT_EQ(p.part.upstream(InputsPart::HERE, p.plane).error(), "rebuild first, or roll forward to the feature");
}

TEST(FeatureInputs, SketchesAndTheirRegions) {
  InputsPart p;
  // The sketch can be read for its plane even though its curves do not close; asking for its
  // regions is what fails.
  const auto s = p.part.sketch(InputsPart::HERE, p.sketch);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->result, &p.part.results[1]);
  expect_near(vec(s->plane.origin), {0, 0, 5});
  EXPECT_EQ(p.part.sketch(InputsPart::HERE, p.plane).error(),
            "feature #" + std::to_string(p.plane) + " is not a sketch");
  EXPECT_EQ(p.part.sketch_result(InputsPart::HERE, p.axis).error(),
            "feature #" + std::to_string(p.axis) + " is not a sketch");
  EXPECT_EQ(p.part.sketch_result(InputsPart::HERE, p.sketch).error(),
            "sketch Sketch 1: the curves do not close at (1, 2)");
  // A sketch that has regions and some open curves still serves its regions, lent.
  region::Region r;
  // A lone open line is enough, as the lookup is tested for which list it returns and not for
  // valid regions.
  r.outer.edges = {{ombric_sketch::profile::Curve2::Line{{0, 0}, {1, 0}}, 3, 0}};
  p.part.results[1].regions = {r};
  const auto regions = p.part.sketch_result(InputsPart::HERE, p.sketch);
  ASSERT_TRUE(regions.has_value());
  EXPECT_TRUE(regions->borrowed());
  EXPECT_EQ(regions->regions().data(), p.part.results[1].regions.data());
  // No regions and no problem: an empty list.
  p.part.results[1].regions.clear();
  p.part.results[1].profile_problem.reset();
  EXPECT_TRUE(p.part.sketch_result(InputsPart::HERE, p.sketch)->regions().empty());
}

TEST(FeatureInputs, Planes) {
  InputsPart p;
  const auto& b = p.bodies();
  const ombric_sketch::plane::SketchPlane fixed;
  EXPECT_EQ(p.part.plane(InputsPart::HERE, b, Placement::Plane{fixed}), fixed);
  const auto top = p.part.plane(InputsPart::HERE, b, Placement::Face{p.box.face(PZ)});
  ASSERT_TRUE(top.has_value()) << top.error();
  expect_near(vec(top->normal), {0, 0, 1});
  EXPECT_NEAR(vec(top->origin).z, 30.0, EPS);
  const auto datum = p.part.plane(InputsPart::HERE, b, Placement::Datum{p.plane});
  ASSERT_TRUE(datum.has_value());
  expect_near(vec(datum->origin), {3, 7, 4});
  expect_near(vec(datum->normal), {0, 1, 0});
  EXPECT_EQ(p.part.plane(InputsPart::HERE, b, Placement::Datum{p.axis}).error(),
            "Axis 1 is not a plane; pick a plane or a sketch");
  EXPECT_EQ(p.part.plane(InputsPart::HERE, b, Placement::Datum{p.later}).error(),
            "Later comes after this feature; move one of them in the tree");
  // Through the box's far corner, parallel to Plane 1.
  const auto through = p.part.plane(InputsPart::HERE, b, Placement::Vertex{p.corner(PX, PY, PZ), p.plane});
  ASSERT_TRUE(through.has_value()) << through.error();
  // The origin is the corner; the normal and x axis come from Plane 1, whose own origin (3, 7, 4)
  // plays no part.
  expect_near(vec(through->origin), {10, 20, 30});
  expect_near(vec(through->normal), {0, 1, 0});
  expect_near(vec(through->x_axis), {1, 0, 0});
  const auto lost = p.part.plane(InputsPart::HERE, b, Placement::Face{{p.box_id, 999, {}}});
  ASSERT_FALSE(lost.has_value());
  EXPECT_TRUE(lost.error().starts_with("reference lost: ")) << lost.error();
}

TEST(FeatureInputs, AxesFromPlanesPointsNormalsAndDatums) {
  InputsPart p;
  p.part.results.resize(InputsPart::HERE);  // axis_frame counts the stored results
  const auto& b = p.bodies();
  // The box's right face (x = 10) and Plane 1 (y = 7) meet along z at (10, 7).
  const auto planes = p.part.axis_frame(b, AxisRef::Planes{Placement::Face{p.box.face(PX)}, Placement::Datum{p.plane}});
  ASSERT_TRUE(planes.has_value()) << planes.error();
  EXPECT_NEAR(std::fabs(planes->z.z), 1.0, EPS);
  EXPECT_NEAR(planes->o.x, 10.0, 1e-9);
  EXPECT_NEAR(planes->o.y, 7.0, 1e-9);
  // Nearest the midpoint of the two planes' origins.
  const auto right = p.part.plane(InputsPart::HERE, b, Placement::Face{p.box.face(PX)});
  // Any point on the line would describe the same axis, so the test pins the one chosen: halfway
  // between the z of the face's origin and the 4 of Plane 1's.
  const double mid_z = (vec(right->origin).z + 4.0) / 2.0;
  EXPECT_NEAR(planes->o.z, mid_z, 1e-9);

  // The top and bottom faces look in opposite directions, and that counts as parallel too.
  EXPECT_EQ(
      p.part.axis_frame(b, AxisRef::Planes{Placement::Face{p.box.face(PZ)}, Placement::Face{p.box.face(NZ)}}).error(),
      "the two planes are parallel, so they never meet in a line; pick two that cross");

  const auto diagonal = p.part.axis_frame(b, AxisRef::Points{p.corner(NX, NY, NZ), p.corner(PX, PY, PZ)});
  ASSERT_TRUE(diagonal.has_value());
  expect_near(diagonal->o, {0, 0, 0});
  // The direction runs from the first point to the second at unit length: 10² + 20² + 30² = 1400.
  expect_near(diagonal->z, Vec3{10, 20, 30} / std::sqrt(1400.0));
  EXPECT_NEAR(diagonal->x.dot(diagonal->z), 0.0, EPS);
  // Both corners are the same point with its faces listed in another order, so the points must be
  // compared by where they are, not by name.
  EXPECT_EQ(p.part.axis_frame(b, AxisRef::Points{p.corner(PX, PY, PZ), p.corner(PZ, PX, PY)}).error(),
            "the two points coincide; pick two different points");

  const auto normal = p.part.axis_frame(b, AxisRef::Normal{Placement::Datum{p.plane}, p.corner(PX, NY, PZ)});
  ASSERT_TRUE(normal.has_value());
  // The axis starts at the corner itself, at y = 0, and is not moved onto the plane at y = 7.
  expect_near(normal->o, {10, 0, 30});
  expect_near(normal->z, {0, 1, 0});

  const auto datum = p.part.axis_frame(b, AxisRef::Datum{p.axis});
  ASSERT_TRUE(datum.has_value());
  expect_near(datum->o, {1, 2, 0});
  EXPECT_EQ(p.part.axis_frame(b, AxisRef::Datum{p.plane}).error(),
            "Plane 1 is not an axis; pick an axis, an edge or a round face");
  // Six results are stored, so the axis is read for index 6, which is Built itself.
  EXPECT_EQ(p.part.axis_frame(b, AxisRef::Datum{p.built}).error(),
            "Built comes after this feature; move one of them in the tree");

  const auto along = p.part.axis_frame(b, AxisRef::Along{Connector::Edge{p.box.edge(PX, PY)}});
  ASSERT_TRUE(along.has_value());
  expect_near(along->o, {10, 20, 15});
  EXPECT_NEAR(std::fabs(along->z.z), 1.0, EPS);
}

TEST(FeatureInputs, Motions) {
  InputsPart p;
  p.part.results.resize(InputsPart::HERE);
  const auto& b = p.bodies();
  // ASSERT needs a function that returns nothing, so the lambda uses EXPECT; std::get throws if
  // the motion is not a rigid one.
  const auto rigid = [&](const feature::Motion& m) {
    const auto r = p.part.motion(InputsPart::HERE, b, m);
    EXPECT_TRUE(r.has_value()) << r.error();
    return std::get<part::MotionResult::Rigid>(r->value).transform;
  };
  EXPECT_EQ(p.part.motion(InputsPart::HERE, b, feature::Motion::Translate{{0, 0, 0}, 0.0}).error(),
            "the move needs a direction");
  // The vector is not zero, but its square underflows to 0, so a length taken from squares is 0
  // and gives no direction.
  EXPECT_EQ(p.part.motion(InputsPart::HERE, b, feature::Motion::Translate{{0, 1e-301, 0}, 5.0}).error(),
            "the move needs a direction");
  // The vector gives the direction and not the distance: z grows from 1 by 5 to 6, not by 2 * 5.
  expect_near(rigid(feature::Motion::Translate{{0, 0, 2}, 5.0}).apply({1, 1, 1}), {1, 1, 6});

  // A quarter turn about Axis 1 (+Z through (1, 2)) maps +X to +Y and keeps the axis in place.
  const auto quarter = rigid(feature::Motion::Rotate{AxisRef::Datum{p.axis}, std::numbers::pi / 2});
  expect_near(quarter.apply_dir({1, 0, 0}), {0, 1, 0});
  expect_near(quarter.apply({1, 2, 9}), {1, 2, 9});
  // The point is 1 along X from the axis; after the turn it is 1 along Y from it, at (1, 3).
  expect_near(quarter.apply({2, 2, 0}), {1, 3, 0});
  const auto full = rigid(feature::Motion::Rotate{AxisRef::Datum{p.axis}, 2 * std::numbers::pi});
  expect_near(full.apply({5, -3, 7}), {5, -3, 7}, 1e-12);

  // A mirror is no rigid motion, so it comes back as a plane instead of a transform.
  const auto mirror = p.part.motion(InputsPart::HERE, b, feature::Motion::Mirror{Placement::Datum{p.plane}});
  ASSERT_TRUE(mirror.has_value());
  expect_near(vec(std::get<part::MotionResult::Mirror>(mirror->value).plane.normal), {0, 1, 0});
  EXPECT_EQ(p.part.motion(InputsPart::HERE, b, feature::Motion::Rotate{AxisRef::Datum{p.plane}, 1.0}).error(),
            "Plane 1 is not an axis; pick an axis, an edge or a round face");
}

TEST(FeatureInputs, ScopedBodies) {
  std::vector<part::FeatureResult> results(2);
  // With the position 2, the keys come from result 1, the one just before it, and a key's place in
  // the list is the body's index.
  results[1].body_keys = {{1, 0}, {2, 0}, {2, 1}};
  using Keys = std::vector<feature::BodyKey>;
  using Indices = std::vector<std::size_t>;
  // An empty scope means every body, and with no bodies it gives an empty list; a scope that names
  // bodies and finds none is refused.
  EXPECT_EQ(*part::Part::scoped_bodies(results, 2, Keys{}, 3), (Indices{0, 1, 2}));
  EXPECT_EQ(*part::Part::scoped_bodies(results, 0, Keys{}, 0), Indices{});
  EXPECT_EQ(part::Part::scoped_bodies(results, 0, Keys{{1, 0}}, 0).error(), "none of the scoped bodies exists");
  // The answer is in body order, not scope order: (2, 1) is body 2, (1, 0) is body 0, and the
  // unknown (7, 0) is skipped.
  EXPECT_EQ(*part::Part::scoped_bodies(results, 2, Keys{{2, 1}, {1, 0}, {7, 0}}, 3), (Indices{0, 2}));
  EXPECT_EQ(part::Part::scoped_bodies(results, 2, Keys{{7, 0}}, 3).error(), "none of the scoped bodies exists");
  // Only the bodies that are there count.
  EXPECT_EQ(part::Part::scoped_bodies(results, 2, Keys{{2, 1}}, 2).error(), "none of the scoped bodies exists");
  // Position 9 is past the two stored results, so there are no keys to match and the scope is
  // refused like an unknown one.
  EXPECT_EQ(part::Part::scoped_bodies(results, 9, Keys{{2, 1}}, 3).error(), "none of the scoped bodies exists");
}

TEST(Connectors, ResolveToFrames) {
  InputsPart p;
  const auto& b = p.bodies();
  const auto top = p.part.resolve_connector(b, Connector::Face{p.box.face(PZ)});
  ASSERT_TRUE(top.has_value());
  expect_near(top->o, {5, 10, 30}, 1e-9);
  expect_near(top->z, {0, 0, 1});
  const auto bottom = p.part.resolve_connector(b, Connector::Face{p.box.face(NZ)});
  // The frame's z is the outward normal, so the bottom face points down.
  expect_near(bottom->z, {0, 0, -1});
  const auto corner = p.part.resolve_connector(b, Connector::Vertex{p.corner(PX, PY, PZ)});
  expect_near(corner->o, {10, 20, 30});
  expect_near(corner->x, {1, 0, 0});
  const auto edge = p.part.resolve_connector(b, Connector::Edge{p.box.edge(PZ, PY)});
  ASSERT_TRUE(edge.has_value());
  expect_near(edge->o, {5, 20, 30});
  // Along x: the x axis comes from the cross product with world Y.
  expect_near(edge->x, edge->z.cross({0, 1, 0}));
  const auto plane = p.part.resolve_connector(b, Connector::Plane{Placement::Datum{p.plane}});
  expect_near(plane->o, {3, 7, 4});
  expect_near(plane->z, {0, 1, 0});

  // Round faces and edges of stamped primitives.
  // Every face of the three bodies gets a kernel tag of its own before stamping.
  std::uint64_t next_tag = 100;
  // Stamps a body as new geometry of the feature and returns it with the numbers that face
  // references use, tags[i] being the one for face i.
  const auto stamped = [&next_tag](std::uint64_t feature, cadkernel::topo::Solid body) {
    // next_tag is captured by reference, so counting goes on from body to body and no tag repeats.
    for (auto& f : body.faces) f.tag = next_tag++;
    std::vector<std::uint64_t> tags;
    auto out = part::stamp_new(feature, {}, std::move(body), 0, tags);
    return std::pair{out, tags};
  };
  const Frame axis = Frame::new_({1, 2, 3}, {0, 0, 1}, {1, 0, 0});
  const auto [cyl, cyl_tags] = stamped(p.box_id, *cadkernel::ops::primitives::make_cylinder(axis, 2.0, 8.0));
  const auto [ball, ball_tags] = stamped(p.box_id, *cadkernel::ops::primitives::make_sphere({4, 5, 6}, 3.0));
  const auto [ring, ring_tags] = stamped(p.box_id, *cadkernel::ops::primitives::make_torus(axis, 5.0, 1.0));
  using S = cadkernel::geom::surface::Surface;
  // kind is passed for its type alone. The first face with that kind of surface wins, and the
  // feature id is left 0 for the caller to fill in.
  const auto face_of = [](const cadkernel::topo::Solid& s, const std::vector<std::uint64_t>& tags, auto kind) {
    for (std::size_t i = 0; i < s.faces.size(); ++i)
      if (std::holds_alternative<decltype(kind)>(s.faces[i].surface.kind)) return feature::FaceRef{0, tags[i], {}};
    return feature::FaceRef{};
  };
  const std::vector<cadkernel::topo::Solid> three = {cyl, ball, ring};
  auto wall = face_of(cyl, cyl_tags, S::Cylinder{});
  wall.feature = p.box_id;
  const auto round = p.part.resolve_connector(three, Connector::Face{wall});
  ASSERT_TRUE(round.has_value()) << round.error();
  // The cylinder starts at z = 3 and is 8 high, so the middle of its axis is at 3 + 4 = 7.
  expect_near(round->o, {1, 2, 7}, 1e-6);
  expect_near(round->z, {0, 0, 1});
  auto shell = face_of(ball, ball_tags, S::Sphere{});
  shell.feature = p.box_id;
  expect_near(p.part.resolve_connector(three, Connector::Face{shell})->o, {4, 5, 6});
  auto tube = face_of(ring, ring_tags, S::Torus{});
  tube.feature = p.box_id;
  // The label reads the face in the current model.
  part::FeatureResult model;
  model.feature_id = p.built;
  model.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(three);
  p.part.results.push_back(model);
  EXPECT_EQ(p.part.resolve_connector(three, Connector::Face{tube}).error(),
            "Box 1: rounded face has no single axis or centre to mate to; pick a flat, round, conical or spherical "
            "face");
  // The cylinder's top rim is a circle: its own frame.
  auto cap = face_of(cyl, cyl_tags, S::Plane{});
  cap.feature = p.box_id;
  const std::vector<cadkernel::topo::Solid> one = {cyl};
  const auto rim = p.part.resolve_connector(one, Connector::Edge{{{wall, cap}, {}}});
  ASSERT_TRUE(rim.has_value()) << rim.error();
  EXPECT_NEAR(rim->o.x, 1.0, 1e-9);
  EXPECT_NEAR(rim->o.y, 2.0, 1e-9);
  EXPECT_NEAR(std::fabs(rim->z.z), 1.0, EPS);
  EXPECT_TRUE(
      p.part.resolve_connector(b, Connector::Face{{p.box_id, 12345, {}}}).error().starts_with("reference lost"));
}

}  // namespace
}  // namespace ombric_part
