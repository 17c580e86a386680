// Edge references found again in a list of bodies: direct matches, the moved-edge search, the choice among
// several by hint, and the lost and ambiguous texts; the hint point of a face.
#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "named_box.hpp"
#include "ombric_part/refs.hpp"

namespace {

using namespace ombric_part::testing;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using ombric_part::feature::EdgeRef;
using ombric_part::refs::face_hint;
using ombric_part::refs::resolve_edge;

void expect_near(Vec3 a, Vec3 b, const std::string& what) {
  EXPECT_LT(a.distance(b), 1e-9) << what << ": " << a.debug() << " vs " << b.debug();
}

TEST(FaceHint, CentresOfBoxFacesAndCircularCaps) {
  // Straight edges weigh their midpoints equally, so a rectangle's hint is its centre.
  const auto box = named_box(1, {0, 0, 0}, {2, 4, 6});
  const struct {
    Vec3 normal, centre;
  } faces[] = {{PX, {2, 2, 3}}, {NX, {0, 2, 3}}, {PY, {1, 4, 3}}, {NY, {1, 0, 3}}, {PZ, {1, 2, 6}}, {NZ, {1, 2, 0}}};
  for (const auto& f : faces) {
    for (std::size_t i = 0; i < box.body.faces.size(); ++i) {
      if (outward(box.body.faces[i]).dot(f.normal) > 0.999)
        expect_near(face_hint(box.body, i), f.centre, f.centre.debug());
    }
  }
  // A cap bounded by one full circle: half its start point plus half its opposite point is the centre.
  const auto cyl = *cadkernel::ops::primitives::make_cylinder(Frame::new_({1, 2, 3}, {0, 0, 1}, {1, 0, 0}), 2.5, 4);
  int caps = 0;
  for (std::size_t i = 0; i < cyl.faces.size(); ++i) {
    if (cyl.faces[i].surface.as<cadkernel::geom::surface::Surface::Plane>() == nullptr) continue;
    ++caps;
    const double z = outward(cyl.faces[i]).z > 0 ? 7.0 : 3.0;
    expect_near(face_hint(cyl, i), {1, 2, z}, "cap");
  }
  EXPECT_EQ(caps, 2);
  // Without edges and without area: the origin.
  Solid bare = box.body;
  bare.faces[0].loops.clear();
  EXPECT_EQ(face_hint(bare, 0), Vec3{});
}

// The unit box of feature 7 with its +x,+z corner stepped down: the top ends at x = 0.7, the +x side at
// z = 0.5, and the two no longer meet.
Solid stepped(const NamedBox& b) {
  return *cadkernel::ops::boolean::subtract(b.body,
                                            *cadkernel::ops::primitives::make_box({0.7, -0.1, 0.5}, {1.1, 1.1, 1.1}));
}

// The same corner cut at 45 degrees: the faces that now meet the top and the side are not parallel to either.
Solid bevelled(const NamedBox& b) {
  const auto tool = *cadkernel::ops::primitives::make_box({0.8, -0.1, 0.8}, {1.2, 1.1, 1.2});
  const auto turned = tool.transformed(Transform::rotation({1, 0, 1}, {0, 1, 0}, std::numbers::pi / 4));
  return *cadkernel::ops::boolean::subtract(b.body, turned);
}

EdgeRef hinted(EdgeRef r, Vec3 hint) {
  r.hint = hint;
  return r;
}

TEST(ResolveEdge, Cases) {
  const auto box = named_box(7, {0, 0, 0}, {1, 1, 1});
  const Solid moved = box.body.transformed(Transform{.t = {3, 0, 0}});
  const auto top_side = box.edge(PZ, PX);
  const std::string lost_top_side = "reference lost: " + top_side.display() + " no longer exists";
  auto other = top_side;
  other.faces[1].feature = 8;

  struct Want {
    std::size_t body;
    Vec3 middle;
  };
  const struct Case {
    const char* name;
    std::vector<Solid> bodies;
    EdgeRef ref;
    std::optional<Want> want;
    std::string error;
  } cases[] = {
      {"the two faces meet along one edge", {box.body}, top_side, Want{0, {1, 0.5, 1}}, ""},
      {"the faces in the other order", {box.body}, box.edge(PX, PZ), Want{0, {1, 0.5, 1}}, ""},
      {"a far hint does not move a single match", {box.body}, hinted(top_side, {9, 9, 9}), Want{0, {1, 0.5, 1}}, ""},
      {"faces that do not meet",
       {box.body},
       box.edge(PZ, NZ),
       std::nullopt,
       "reference lost: " + box.edge(PZ, NZ).display() + " no longer exists"},
      {"a face another feature never made",
       {box.body},
       other,
       std::nullopt,
       "reference lost: " + other.display() + " no longer exists"},
      {"nothing built", {}, hinted(top_side, {1, 0.5, 1}), std::nullopt, lost_top_side},
      {"two copies without a hint",
       {box.body, moved},
       top_side,
       std::nullopt,
       "reference ambiguous: " + top_side.display() + " matches 2 entities and has no position hint"},
      {"two copies, the hint near the second",
       {box.body, moved},
       hinted(top_side, {3.9, 0.4, 1}),
       Want{1, {4, 0.5, 1}},
       ""},
      {"two copies, the hint halfway: the first wins",
       {box.body, moved},
       hinted(top_side, {2.5, 0.5, 1}),
       Want{0, {1, 0.5, 1}},
       ""},
      {"step: the hint on the old edge finds the top's new edge",
       {stepped(box)},
       hinted(top_side, {1, 0.5, 1}),
       Want{0, {0.7, 0.5, 1}},
       ""},
      {"step: the hint on the top's new edge",
       {stepped(box)},
       hinted(top_side, {0.7, 0.5, 1}),
       Want{0, {0.7, 0.5, 1}},
       ""},
      {"step: the hint on the side's new edge",
       {stepped(box)},
       hinted(top_side, {1, 0.5, 0.5}),
       Want{0, {1, 0.5, 0.5}},
       ""},
      {"step: without a hint", {stepped(box)}, top_side, std::nullopt, lost_top_side},
      {"step: a hint inside the body", {stepped(box)}, hinted(top_side, {0.3, 0.5, 0.3}), std::nullopt, lost_top_side},
      {"bevel: the new faces are not parallel",
       {bevelled(box)},
       hinted(top_side, {1, 0.5, 1}),
       std::nullopt,
       lost_top_side},
  };
  for (const auto& c : cases) {
    const auto got = resolve_edge(c.bodies, c.ref);
    if (!c.want) {
      EXPECT_EQ(got, std::unexpected(c.error)) << c.name;
      continue;
    }
    if (!got) {
      ADD_FAILURE() << c.name << ": " << got.error();
      continue;
    }
    EXPECT_EQ(got->body, c.want->body) << c.name;
    const auto& e = c.bodies[got->body].edges[got->index];
    expect_near(e.curve.eval((e.t0 + e.t1) * 0.5), c.want->middle, c.name);
  }
}

}  // namespace
