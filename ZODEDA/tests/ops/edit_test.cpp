// Face replacement, moves and drafts: results are valid closed bodies whose volumes match closed forms
// (prisms under a tilted top, frustums of drafted boxes), tags and numbering are kept, and every refusal
// comes before any rebuild with its sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/topo.hpp"

#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "support/numbers.hpp"

namespace {

using cadkernel::Error;
using cadkernel::Result;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::ops::edit::draft;
using cadkernel::ops::edit::move_face;
using cadkernel::ops::edit::Replacement;
using cadkernel::ops::edit::replace_faces;
using cadkernel::topo::Solid;
namespace support = cadkernel::support;

// Face order of support::box: -x, +x, -y, +y, -z, +z.
constexpr std::size_t TOP = 5;
constexpr std::size_t BOTTOM = 4;
const std::vector<std::size_t> SIDES{0, 1, 2, 3};
using cadkernel::support::NaN;

Solid ten_cube() { return support::box({0, 0, 0}, {10, 10, 10}); }

Transform shift(Vec3 by) {
  Transform t;
  t.t = by;
  return t;
}

Surface horizontal_plane(double z, bool up) {
  return up ? Surface::Plane{Frame{{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}
            : Surface::Plane{Frame{{0, 0, z}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
}

// A valid closed body of this volume (1e-9 relative) with the tags and sizes of the body it came from.
void expect_result(const Result<Solid>& out, const Solid& from, double volume, const std::string& what) {
  ASSERT_TRUE(out.has_value()) << what << ": " << out.error();
  support::expect_valid(*out, what);
  EXPECT_NEAR(support::volume(*out), volume, 1e-9 * volume) << what;
  EXPECT_EQ(support::tags_of(*out), support::tags_of(from)) << what;
  EXPECT_EQ(out->vertices.size(), from.vertices.size()) << what;
  EXPECT_EQ(out->edges.size(), from.edges.size()) << what;
}

void expect_refused(const Result<Solid>& out, Error::Kind kind, const std::string& display, const std::string& what) {
  ASSERT_FALSE(out.has_value()) << what;
  EXPECT_EQ(out.error().kind(), kind) << what;
  EXPECT_EQ(out.error().display(), display) << what;
}

// The extent in x of the result's vertices that sat at height z in the input.
double width_at(const Solid& before, const Solid& after, double z) {
  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t v = 0; v < before.vertices.size(); ++v) {
    if (before.vertices[v].z != z) continue;
    lo = std::min(lo, after.vertices[v].x);
    hi = std::max(hi, after.vertices[v].x);
  }
  return hi - lo;
}

TEST(MoveFace, PlanarFacesMovedRigidly) {
  // A translation along the normal changes the height; a slide in the plane or a turn about a line through
  // the face's centre leaves the volume of the prism under it unchanged.
  struct Case {
    std::string name;
    std::size_t face;
    Transform t;
    double volume;
  };
  const Case cases[] = {
      {"top up 0.5", TOP, shift({0, 0, 0.5}), 1.5},
      {"top down 0.25", TOP, shift({0, 0, -0.25}), 0.75},
      {"top up 2", TOP, shift({0, 0, 2}), 3.0},
      {"bottom down 1", BOTTOM, shift({0, 0, -1}), 2.0},
      {"top slid in its plane", TOP, shift({0.3, -0.2, 0}), 1.0},
      {"top tilted about x", TOP, Transform::rotation({0.5, 0.5, 1}, {1, 0, 0}, 0.2), 1.0},
      {"top tilted about a diagonal", TOP, Transform::rotation({0.5, 0.5, 1}, {1, 1, 0}, -0.3), 1.0},
      {"+x side turned about z", 1, Transform::rotation({1, 0.5, 0.5}, {0, 0, 1}, 0.1), 1.0},
  };
  const Solid cube = support::unit_cube();
  for (const auto& c : cases) expect_result(move_face(cube, c.face, c.t), cube, c.volume, c.name);
}

TEST(MoveFace, CurvedNeighboursAndFreeformFaces) {
  // The cap of a cylinder: its circles come from the plane meeting the unchanged side.
  const Solid cyl = support::cylinder(2, 3);
  expect_result(move_face(cyl, 3, shift({0, 0, 1.5})), cyl, PI * 4 * 4.5, "cylinder cap up");
  // The NURBS top of the pillow (volume 1 + 1/18) raised: its edges are found by marching.
  const Solid pillow = support::pillow();
  expect_result(move_face(pillow, 5, shift({0, 0, 0.5})), pillow, 1.5 + 1.0 / 18.0, "pillow top up");
}

TEST(ReplaceFaces, NewSurfacesAndOrientation) {
  const Solid cube = ten_cube();
  {
    const Replacement r[] = {{TOP, horizontal_plane(12, true)}};
    expect_result(replace_faces(cube, r), cube, 1200, "top on z = 12");
  }
  {
    // The same plane turned over: the face turns round with it and the body keeps its shape.
    const Replacement r[] = {{TOP, horizontal_plane(10, false)}};
    const auto out = replace_faces(cube, r);
    expect_result(out, cube, 1000, "top on its own plane reversed");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->faces[TOP].reversed, !cube.faces[TOP].reversed);
    EXPECT_TRUE(out->faces[TOP].surface == horizontal_plane(10, false));
  }
  {
    // Both half cylinders on one wider cylinder: the seams are carried, the cap circles recomputed.
    const Solid cyl = support::cylinder(2, 3);
    const Surface wide = Surface::Cylinder{Frame{}, 3};
    const Replacement r[] = {{0, wide}, {1, wide}};
    expect_result(replace_faces(cyl, r), cyl, PI * 9 * 3, "cylinder widened");
  }
  // No replacement at all rebuilds the body as it was.
  expect_result(replace_faces(cube, {}), cube, 1000, "nothing replaced");
}

TEST(ReplaceFaces, LastEntryForAFaceWinsAndTurnsItOnce) {
  // Judging each entry against the old surface and flipping once per entry left a face listed twice on a
  // reversed plane pointing inward.
  struct Case {
    std::string name;
    std::vector<Replacement> list;
    double volume;
    bool flipped;
  };
  const Case cases[] = {
      {"reversed twice", {{TOP, horizontal_plane(10, false)}, {TOP, horizontal_plane(10, false)}}, 1000, true},
      {"reversed three times",
       {{TOP, horizontal_plane(10, false)}, {TOP, horizontal_plane(10, false)}, {TOP, horizontal_plane(10, false)}},
       1000,
       true},
      {"reversed, then raised", {{TOP, horizontal_plane(10, false)}, {TOP, horizontal_plane(12, true)}}, 1200, false},
      {"raised, then reversed", {{TOP, horizontal_plane(12, true)}, {TOP, horizontal_plane(12, false)}}, 1200, true},
      {"other faces between",
       {{TOP, horizontal_plane(11, false)}, {BOTTOM, horizontal_plane(-1, false)}, {TOP, horizontal_plane(12, false)}},
       1300,
       true},
  };
  const Solid cube = ten_cube();
  for (const auto& c : cases) {
    const auto out = replace_faces(cube, c.list);
    expect_result(out, cube, c.volume, c.name);
    if (out) {
      EXPECT_EQ(out->faces[TOP].reversed, cube.faces[TOP].reversed != c.flipped) << c.name;
    }
  }
}

// Volume of the 10-cube whose sides are drafted about the horizontal neutral plane at height z0: with
// s = ±1 the sense of the pull along z, the section at height z is a square of side w(z) =
// 10 − 2·s·(z − z0)·tan x.
double drafted_width(double s, double z0, double x, double z) { return 10 - 2 * s * (z - z0) * std::tan(x); }
double drafted_volume(double s, double z0, double x) {
  const double b = 2 * s * std::tan(x), a = 10 + b * z0;
  return a * a * 10 - a * b * 100 + b * b * 1000 / 3;
}

TEST(Draft, CubeSidesAgainstTheFrustum) {
  struct Case {
    std::string name;
    Vec3 pull;
    Vec3 neutral;
    double angle;
  };
  const Case cases[] = {
      {"neutral at the bottom", {0, 0, 1}, {0, 0, 0}, 0.1},
      {"neutral at the top", {0, 0, 1}, {0, 0, 10}, 0.1},
      {"negative angle at the bottom", {0, 0, 1}, {0, 0, 0}, -0.1},
      {"neutral in the middle", {0, 0, 1}, {0, 0, 5}, 0.3},
      {"neutral below the body", {0, 0, 1}, {0, 0, -5}, 0.05},
      // Only the neutral plane counts, not where on it the point lies, nor the pull's length.
      {"neutral point elsewhere on its plane", {0, 0, 1}, {100, -3, 0}, 0.1},
      {"long pull", {0, 0, 7}, {0, 0, 0}, 0.1},
      {"pull downward", {0, 0, -1}, {0, 0, 10}, 0.2},
      {"steep outward", {0, 0, 1}, {0, 0, 0}, -1.5},
  };
  // The same drafts on the cube turned and moved in space, with pull and neutral point turned alike.
  const Transform turned = shift({3, -2, 7}).then_after(Transform::rotation({1, 2, 3}, {1, -2, 0.5}, 0.7));
  for (const auto& c : cases) {
    const double s = c.pull.z > 0 ? 1 : -1;
    const double want = drafted_volume(s, c.neutral.z, c.angle);
    const Solid cube = ten_cube();
    const auto out = draft(cube, SIDES, c.pull, c.neutral, c.angle);
    expect_result(out, cube, want, c.name);
    if (!out) continue;
    for (const double z : {0.0, 10.0})
      EXPECT_NEAR(width_at(cube, *out, z), drafted_width(s, c.neutral.z, c.angle, z), 1e-9) << c.name << " at " << z;

    const Solid placed = cube.transformed(turned);
    expect_result(draft(placed, SIDES, turned.apply_dir(c.pull), turned.apply(c.neutral), c.angle), placed, want,
                  c.name + ", turned");
  }
}

TEST(Draft, FiguresOfTheTypicalCases) {
  const Solid cube = ten_cube();
  const auto bottom = draft(cube, SIDES, {0, 0, 1}, {0, 0, 0}, 0.1);
  ASSERT_TRUE(bottom.has_value());
  EXPECT_NEAR(support::volume(*bottom), 812.753384, 1e-6);
  EXPECT_NEAR(width_at(cube, *bottom, 10), 7.993307, 1e-6);
  EXPECT_NEAR(width_at(cube, *bottom, 0), 10, 1e-12);
  const auto top = draft(cube, SIDES, {0, 0, 1}, {0, 0, 10}, 0.1);
  ASSERT_TRUE(top.has_value());
  EXPECT_NEAR(support::volume(*top), 1214.092073, 1e-6);
  EXPECT_NEAR(width_at(cube, *top, 0), 12.006693, 1e-6);
  EXPECT_NEAR(width_at(cube, *top, 10), 10, 1e-12);
  // No face listed: the body rebuilt as it was.
  expect_result(draft(cube, {}, {0, 0, 1}, {0, 0, 0}, 0.1), cube, 1000, "no faces");
}

TEST(EditRefusals, EachBadInputHasItsSentence) {
  const Solid cube = ten_cube();
  const Solid cyl = support::cylinder(2, 3);
  const Solid pillow = support::pillow();
  Solid bare = cube;
  bare.faces[2].loops.clear();
  Solid empty_loop = cube;
  empty_loop.faces[3].loops = {{}};
  const auto one = [](std::size_t face, Surface s) { return std::vector<Replacement>{{face, std::move(s)}}; };
  const Vec3 z{0, 0, 1}, o{0, 0, 0};
  const std::string invalid = "invalid input: ";
  const std::string failed = "operation failed: offset: ";
  struct Case {
    std::string name;
    std::function<Result<Solid>()> call;
    Error::Kind kind;
    std::string display;
  };
  const Case cases[] = {
      {"replace: face out of range", [&] { return replace_faces(cube, one(6, horizontal_plane(1, true))); },
       Error::Kind::InvalidInput, invalid + "no face 6"},
      {"replace: face without loops", [&] { return replace_faces(bare, one(2, horizontal_plane(1, true))); },
       Error::Kind::InvalidInput, invalid + "face 2 has no boundary"},
      {"replace: face with an empty loop", [&] { return replace_faces(empty_loop, one(3, horizontal_plane(1, true))); },
       Error::Kind::InvalidInput, invalid + "face 3 has no boundary"},
      {"replace: first bad entry wins",
       [&] {
         return replace_faces(cube, std::vector<Replacement>{{TOP, horizontal_plane(12, true)},
                                                             {9, horizontal_plane(1, true)},
                                                             {7, horizontal_plane(1, true)}});
       },
       Error::Kind::InvalidInput, invalid + "no face 9"},
      // Surfaces that are not finite used to reach the rebuild and end in "a vertex does not converge".
      {"replace: plane at NaN",
       [&] { return replace_faces(cube, one(TOP, Surface::Plane{Frame{{0, 0, NaN}, {1, 0, 0}, {0, 1, 0}, z}})); },
       Error::Kind::InvalidInput, invalid + "face 5 would get a surface that is not finite"},
      {"replace: infinite radius", [&] { return replace_faces(cyl, one(0, Surface::Cylinder{Frame{}, INFINITY})); },
       Error::Kind::InvalidInput, invalid + "face 0 would get a surface that is not finite"},
      {"move: face out of range", [&] { return move_face(cube, 6, shift(z)); }, Error::Kind::InvalidInput,
       invalid + "no face 6"},
      {"move: translation NaN", [&] { return move_face(cube, TOP, shift({0, NaN, 1})); }, Error::Kind::InvalidInput,
       invalid + "face 5 would get a surface that is not finite"},
      {"move: freeform face by an infinite translation", [&] { return move_face(pillow, 5, shift({0, 0, INFINITY})); },
       Error::Kind::InvalidInput, invalid + "face 5 would get a surface that is not finite"},
      {"draft: zero pull", [&] { return draft(cube, SIDES, o, o, 0.1); }, Error::Kind::InvalidInput,
       invalid + "pull direction is zero"},
      {"draft: vanishing pull", [&] { return draft(cube, SIDES, {1e-301, 0, 0}, o, 0.1); }, Error::Kind::InvalidInput,
       invalid + "pull direction is zero"},
      {"draft: NaN pull", [&] { return draft(cube, SIDES, {NaN, 0, 1}, o, 0.1); }, Error::Kind::InvalidInput,
       invalid + "pull direction is zero"},
      {"draft: right angle", [&] { return draft(cube, SIDES, z, o, PI / 2); }, Error::Kind::InvalidInput,
       invalid + "draft angle 1.5707963267948966 out of range"},
      {"draft: negative right angle", [&] { return draft(cube, SIDES, z, o, -PI / 2); }, Error::Kind::InvalidInput,
       invalid + "draft angle -1.5707963267948966 out of range"},
      {"draft: NaN angle", [&] { return draft(cube, SIDES, z, o, NaN); }, Error::Kind::InvalidInput,
       invalid + "draft angle NaN out of range"},
      {"draft: infinite angle", [&] { return draft(cube, SIDES, z, o, -INFINITY); }, Error::Kind::InvalidInput,
       invalid + "draft angle -inf out of range"},
      // A neutral point that is not finite used to reach the rebuild as well.
      {"draft: neutral point NaN", [&] { return draft(cube, SIDES, z, {0, NaN, 0}, 0.1); },
       Error::Kind::InvalidInput, invalid + "neutral point (0, NaN, 0) is not finite"},
      {"draft: neutral point infinite", [&] { return draft(cube, SIDES, z, {1.5, 0, -INFINITY}, 0.1); },
       Error::Kind::InvalidInput, invalid + "neutral point (1.5, 0, -inf) is not finite"},
      {"draft: face out of range", [&] { return draft(cube, std::vector<std::size_t>{0, 6}, z, o, 0.1); },
       Error::Kind::InvalidInput, invalid + "no face 6"},
      {"draft: the top", [&] { return draft(cube, std::vector<std::size_t>{0, TOP}, z, o, 0.1); },
       Error::Kind::InvalidInput, invalid + "face 5 is perpendicular to the pull direction"},
      {"draft: the bottom", [&] { return draft(cube, std::vector<std::size_t>{BOTTOM}, z, o, 0.1); },
       Error::Kind::InvalidInput, invalid + "face 4 is perpendicular to the pull direction"},
      {"draft: a cylinder's side", [&] { return draft(cyl, std::vector<std::size_t>{1}, z, o, 0.1); },
       Error::Kind::InvalidInput, invalid + "face 1 is not planar"},
      // The rebuild's own refusals pass through: the top would turn inside out, or shrink to a point.
      {"draft: top inverted", [&] { return draft(cube, SIDES, z, o, 0.5); }, Error::Kind::Failed,
       failed + "the distance exceeds a feature of the part (an edge collapses)"},
      {"draft: top to a point", [&] { return draft(cube, SIDES, z, o, std::atan(0.5)); }, Error::Kind::Failed,
       failed + "vertices merge: the distance exceeds a feature of the part"},
  };
  for (const auto& c : cases) expect_refused(c.call(), c.kind, c.display, c.name);
}

}  // namespace
