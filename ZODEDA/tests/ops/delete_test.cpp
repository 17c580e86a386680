// Face deletion: refusals with their sentences, caps laid into planar gaps, holes and bosses healed away, and
// rounded or cut corners of extruded polygons healed back to the sharp prism, whose volume is the polygon's
// shoelace area times the height, also on a tilted frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/delete.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "support/profiles.hpp"

namespace {

// A namespace of its own: its helpers and table rows share names with other test files in a unity batch.
namespace delete_faces_test {

using cadkernel::Error;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::ops::delete_::delete_faces;
using cadkernel::profile::Seg2;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;
namespace support = cadkernel::support;
namespace primitives = cadkernel::ops::primitives;
namespace boolean = cadkernel::ops::boolean;

// Tag of the segment that replaces a corner, and of polygon side i: SIDE_TAG + i.
constexpr std::uint64_t BLEND_TAG = 100;
constexpr std::uint64_t SIDE_TAG = 10;

using cadkernel::support::unwrap;

using cadkernel::support::expect_volume;

// Faces matching the test, ascending.
std::vector<std::size_t> faces_where(const Solid& s, const std::function<bool(const Face&)>& test) {
  std::vector<std::size_t> out;
  for (std::size_t f = 0; f < s.faces.size(); ++f)
    if (test(s.faces[f])) out.push_back(f);
  return out;
}

// Plane faces through p whose outward normal is n.
std::vector<std::size_t> planes_at(const Solid& s, Vec3 p, Vec3 n) {
  return faces_where(s, [&](const Face& f) {
    return f.surface.as<Surface::Plane>() && std::abs(f.surface.sdf(p)) < 1e-9 && f.normal_at(p).distance(n) < 1e-9;
  });
}

std::vector<std::size_t> cylinders(const Solid& s) {
  return faces_where(s, [](const Face& f) { return f.surface.as<Surface::Cylinder>() != nullptr; });
}

std::size_t unused_vertices(const Solid& s) {
  std::vector<bool> used(s.vertices.size(), false);
  for (const auto& e : s.edges) used[e.v0] = used[e.v1] = true;
  return static_cast<std::size_t>(std::count(used.begin(), used.end(), false));
}

// A corner of a polygon replaced by a quarter-free round of radius `size` (tangent to both sides) or by a
// chamfer cutting `size` off each side.
enum class Corner { Round, Chamfer };

// The counter-clockwise polygon with corner k replaced, sides tagged SIDE_TAG + i and the corner BLEND_TAG.
std::pair<std::vector<Seg2>, std::vector<std::uint64_t>> cornered(const std::vector<Vec2>& poly, std::size_t k,
                                                                  Corner kind, double size) {
  const std::size_t n = poly.size();
  const Vec2 a = poly[(k + n - 1) % n], p = poly[k], b = poly[(k + 1) % n];
  const Vec2 d1 = (p - a) / (p - a).length(), d2 = (b - p) / (b - p).length();
  const double turn = std::atan2(d1.x * d2.y - d1.y * d2.x, d1.x * d2.x + d1.y * d2.y);
  const double back = kind == Corner::Round ? size * std::tan(std::abs(turn) / 2) : size;
  const Vec2 t1 = p - d1 * back, t2 = p + d2 * back;
  std::vector<Seg2> segs;
  std::vector<std::uint64_t> tags;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 from = i == k ? t2 : poly[i];
    const Vec2 to = (i + 1) % n == k ? t1 : poly[(i + 1) % n];
    segs.push_back(Seg2::line(from, to));
    tags.push_back(SIDE_TAG + i);
    if ((i + 1) % n != k) continue;
    if (kind == Corner::Chamfer) {
      segs.push_back(Seg2::line(t1, t2));
    } else {
      const Vec2 left{-d1.y, d1.x};
      const Vec2 c = t1 + left * (turn > 0 ? size : -size);
      segs.push_back(Seg2::arc(c, size, std::atan2(t1.y - c.y, t1.x - c.x), turn));
    }
    tags.push_back(BLEND_TAG);
  }
  return {segs, tags};
}

Solid extruded(const Frame& frame, std::vector<Seg2> segs, std::vector<std::uint64_t> tags, double h) {
  auto p = cadkernel::profile::Profile::new_(frame, std::move(segs), {});
  EXPECT_TRUE(p.has_value()) << p.error();
  if (!p) return {};
  auto q = std::move(*p).with_tags({std::move(tags)});
  EXPECT_TRUE(q.has_value()) << q.error();
  return q ? unwrap(cadkernel::ops::sweep::extrude(*q, h)) : Solid{};
}

Solid cornered_prism(const Frame& frame, const std::vector<Vec2>& poly, std::size_t k, Corner kind, double size,
                     double h) {
  auto [segs, tags] = cornered(poly, k, kind, size);
  return extruded(frame, std::move(segs), std::move(tags), h);
}

const std::vector<Vec2> RECT{{0, 0}, {10, 0}, {10, 20}, {0, 20}};

// The 10 × 20 rectangle with its corner (10, 20) rounded r2, extruded 30.
Solid rounded_box() { return cornered_prism(Frame{}, RECT, 2, Corner::Round, 2, 30); }

std::vector<std::size_t> blend_faces(const Solid& s) { return s.faces_with_tag(BLEND_TAG); }

// A frame tilted off every axis, for the same bodies placed anywhere.
Frame tilted() { return Frame::new_({3, -7, 11}, Vec3{1, 2, 3}, Vec3{0, 1, -1}); }

// (-10..10)² × (0..5) with a boss of radius 5 on its top reaching z = 15.
Solid plate_with_boss() {
  const auto plate = primitives::make_box({-10, -10, 0}, {10, 10, 5});
  const auto boss = primitives::make_cylinder(Frame{{0, 0, 2}}, 5, 13);
  return unwrap(boolean::union_(*plate, *boss));
}

// The cube [0, 10]³ less a through hole of radius 2 on the vertical axis through (5, 5).
Solid drilled_cube() {
  const auto cube = primitives::make_box({0, 0, 0}, {10, 10, 10});
  const auto drill = primitives::make_cylinder(Frame{{5, 5, -1}}, 2, 12);
  return unwrap(boolean::subtract(*cube, *drill));
}

struct Refusal {
  std::string name;
  Solid solid;
  std::vector<std::size_t> faces;
  bool cap = false;
  Error want;
  // Only the start of the message is this system's own; the rest comes from the rebuild.
  bool prefix = false;
};

TEST(DeleteFaces, RefusesWithItsSentences) {
  const Solid box = support::box({0, 0, 0}, {10, 20, 30});
  const Solid rounded = rounded_box();
  const Solid plate = support::plate_with_hole(4, 3, 1, 0.5);
  const std::size_t plate_top = planes_at(plate, {0, 0, 1}, {0, 0, 1}).at(0);
  const std::size_t box_top = planes_at(box, {0, 0, 30}, {0, 0, 1}).at(0);
  const Solid prism = extruded(Frame{}, {Seg2::line({0, 0}, {4, 0}), Seg2::line({4, 0}, {0, 3}), Seg2::line({0, 3}, {0, 0})},
                               {1, 2, 3}, 5);
  const std::size_t prism_cap = planes_at(prism, {0, 0, 5}, {0, 0, 1}).at(0);
  // support::cylinder: faces 0 and 1 are the two half cylinders.
  const Solid half_cylinders = support::cylinder(2, 5);

  const std::vector<Refusal> table = {
      {"empty list", box, {}, false, Error::invalid_input("no such faces []")},
      {"index past the end", box, {0, 6}, true, Error::invalid_input("no such faces [0, 6]")},
      {"every face", box, {0, 1, 2, 3, 4, 5}, false, Error::invalid_input("cannot delete every face")},
      {"every face, repeated", box, {5, 4, 3, 3, 2, 1, 0, 5}, true, Error::invalid_input("cannot delete every face")},
      {"capping a round", rounded, blend_faces(rounded), true,
       Error::failed("delete face: a gap is not planar: it cannot be capped")},
      {"healing a holed face", plate, {plate_top}, false,
       Error::failed("delete face: face " + std::to_string(plate_top) + " has holes: not a blend")},
      {"healing a box top: parallel rails", box, {box_top}, false,
       Error::failed("delete face: the neighbours do not close the gap (operation failed: offset: "), true},
      {"healing a triangular cap", prism, {prism_cap}, false,
       Error::failed("delete face: face " + std::to_string(prism_cap) + " borders 3 faces in turn, not 4: not a blend")},
      // +x, +y and +z of one corner: each is the other's side, so no blend has a kept pair.
      {"three faces around a corner", box, {5, 1, 3}, false,
       Error::failed("delete face: face 1 has no kept faces on opposite sides to extend")},
      // The half cylinders are tangent, so the other half is the preferred rail pair on both sides; its caps' arcs
      // then close on themselves. The caps as rails are parallel and fail too: the first error stands.
      {"one half of a cylinder", half_cylinders, {0}, false,
       Error::failed("delete face: an edge between kept faces collapses")},
      // support::sphere: two lunes whose two meridian edges both border the other lune.
      {"a lune of a sphere", support::sphere(3), {0}, false,
       Error::failed("delete face: face 0 has a single neighbour: not a blend")},
  };
  for (const Refusal& row : table) {
    const auto got = delete_faces(row.solid, row.faces, row.cap);
    ASSERT_FALSE(got.has_value()) << row.name;
    if (row.prefix) {
      EXPECT_EQ(got.error().kind(), row.want.kind()) << row.name;
      EXPECT_EQ(got.error().message().rfind(row.want.message(), 0), 0u) << row.name << ": " << got.error();
    } else {
      EXPECT_EQ(got.error(), row.want) << row.name << ": " << got.error();
    }
  }
}

TEST(DeleteFaces, CapsEachGapWithAPlane) {
  {
    const Solid box = support::box({0, 0, 0}, {10, 20, 30});
    const Solid out = unwrap(delete_faces(box, planes_at(box, {0, 0, 30}, {0, 0, 1}), true));
    expect_volume(out, 6000, "box top");
    EXPECT_EQ(out.faces.size(), 6u);
    const auto cap = out.faces_with_tag(0);
    ASSERT_EQ(cap.size(), 1u);
    EXPECT_EQ(cap, planes_at(out, {0, 0, 30}, {0, 0, 1}));
  }
  {
    const Solid boss = plate_with_boss();
    const Solid out = unwrap(delete_faces(boss, planes_at(boss, {0, 0, 15}, {0, 0, 1}), true));
    expect_volume(out, 2000 + 250 * PI, "boss top");
    const auto cap = out.faces_with_tag(0);
    ASSERT_EQ(cap.size(), 1u);
    EXPECT_LT(out.faces[cap[0]].normal_at({0, 0, 15}).distance({0, 0, 1}), 1e-12);
  }
  {
    // Both ends of the hole are gaps of their own: two discs close it at the top and the bottom.
    const Solid drilled = drilled_cube();
    const Solid out = unwrap(delete_faces(drilled, cylinders(drilled), true));
    expect_volume(out, 1000, "through hole");
    EXPECT_EQ(out.faces_with_tag(0).size(), 2u);
  }
  {
    // Tilted: the cap follows the boundary, whatever the frame.
    const Frame f = tilted();
    const Solid prism = cornered_prism(f, RECT, 2, Corner::Round, 2, 30);
    const Vec3 top = f.o + f.z * 30;
    const Solid out = unwrap(delete_faces(prism, planes_at(prism, top, f.z), true));
    expect_volume(out, 30 * (196 + PI), "tilted rounded prism top");
    const auto cap = out.faces_with_tag(0);
    ASSERT_EQ(cap.size(), 1u);
    EXPECT_LT(out.faces[cap[0]].normal_at(top).distance(f.z), 1e-12);
  }
}

TEST(DeleteFaces, HealsHolesBossesAndPockets) {
  {
    const Solid drilled = drilled_cube();
    const Solid out = unwrap(delete_faces(drilled, cylinders(drilled), false));
    expect_volume(out, 1000, "through hole");
    EXPECT_EQ(out.faces.size(), 6u);
    EXPECT_EQ(out.edges.size(), 12u);
    EXPECT_EQ(out.vertices.size(), 8u);
  }
  {
    const Solid boss = plate_with_boss();
    auto gone = cylinders(boss);
    gone.push_back(planes_at(boss, {0, 0, 15}, {0, 0, 1}).at(0));
    const Solid out = unwrap(delete_faces(boss, gone, false));
    expect_volume(out, 2000, "boss");
    EXPECT_EQ(out.faces.size(), 6u);
  }
  {
    // A blind pocket: its wall and floor go, the top's inner loop with them.
    const auto block = primitives::make_box({0, 0, 0}, {10, 10, 10});
    const Solid pocket = unwrap(boolean::subtract(*block, *primitives::make_cylinder(Frame{{4, 6, 7}}, 1.5, 5)));
    auto gone = cylinders(pocket);
    gone.push_back(planes_at(pocket, {4, 6, 7}, {0, 0, 1}).at(0));
    expect_volume(unwrap(delete_faces(pocket, gone, false)), 1000, "pocket");
  }
  {
    const Solid plate = support::plate_with_holes(6, 4, 1, 0.5, 3, 2);
    const Solid out = unwrap(delete_faces(plate, cylinders(plate), false));
    expect_volume(out, 24, "plate with six holes");
    EXPECT_EQ(out.faces.size(), 6u);
  }
}

TEST(DeleteFaces, DeletingALumpLeavesTheOther) {
  const Solid keep = support::box({0, 0, 0}, {1, 2, 3});
  const Solid two = keep.merged(support::box({5, 5, 5}, {6, 6, 6}));
  for (const bool cap : {false, true}) {
    const Solid out = unwrap(delete_faces(two, {{6, 7, 8, 9, 10, 11}}, cap));
    expect_volume(out, 6, cap ? "capping" : "healing");
    EXPECT_EQ(out.faces.size(), 6u);
    EXPECT_EQ(out.edges.size(), 12u);
    EXPECT_EQ(out.vertices.size(), 8u);
    EXPECT_EQ(support::tags_of(out), support::tags_of(keep));
  }
}

TEST(DeleteFaces, HealingARoundKeepsEveryVertex) {
  const Solid rounded = rounded_box();
  EXPECT_NEAR(support::volume(rounded), 30 * (196 + PI), 1e-9 * 6000);
  const Solid out = unwrap(delete_faces(rounded, blend_faces(rounded), false));
  expect_volume(out, 6000, "rounded box");
  EXPECT_EQ(out.faces.size(), 6u);
  EXPECT_EQ(out.edges.size(), 12u);
  EXPECT_EQ(out.vertices.size(), 10u);
  // The round's two corners on each cap merged into one: the other stays, used by no edge.
  EXPECT_EQ(unused_vertices(out), 2u);
  for (const Vec3 corner : {Vec3{10, 20, 0}, Vec3{10, 20, 30}})
    EXPECT_EQ(std::count_if(out.vertices.begin(), out.vertices.end(), [&](Vec3 v) { return v.distance(corner) < 1e-9; }),
              1)
        << corner;
  auto want = support::tags_of(rounded);
  want.erase(std::find(want.begin(), want.end(), BLEND_TAG));
  EXPECT_EQ(support::tags_of(out), want);
}

// Faces whose tags the original body does not carry: what an edge blend added.
std::vector<std::size_t> new_faces(const Solid& before, const Solid& after) {
  const auto old = support::tags_of(before);
  return faces_where(after, [&](const Face& f) { return std::find(old.begin(), old.end(), f.tag) == old.end(); });
}

// Fillets and chamfers made by the blend operation on a box's edges, alone and meeting at corners.
TEST(DeleteFaces, HealsEdgeBlendsOfABox) {
  const Solid box = support::box({0, 0, 0}, {10, 20, 30});
  std::vector<std::size_t> top;
  for (const auto& ce : box.faces[5].loops[0]) top.push_back(ce.edge);
  struct Row {
    std::string name;
    std::vector<std::size_t> edges;
    bool round;
  };
  const std::vector<Row> table = {
      {"one fillet", {top[0]}, true},
      {"one chamfer", {top[0]}, false},
      // Each blend's side on the other is deleted: only the walls are usable rails.
      {"two fillets meeting", {top[0], top[1]}, true},
      {"two chamfers meeting", {top[0], top[1]}, false},
      {"fillets round the top", top, true},
  };
  for (const Row& row : table) {
    const auto blended = row.round ? cadkernel::ops::blend::fillet(box, row.edges, 2)
                                   : cadkernel::ops::blend::chamfer(box, row.edges, 2);
    ASSERT_TRUE(blended.has_value()) << row.name << ": " << blended.error();
    const auto gone = new_faces(box, *blended);
    ASSERT_EQ(gone.size(), row.edges.size()) << row.name;
    const Solid out = unwrap(delete_faces(*blended, gone, false));
    expect_volume(out, 6000, row.name);
    EXPECT_EQ(support::tags_of(out), support::tags_of(box)) << row.name;
  }
  // Three fillets meeting in a spherical corner: the corner patch is three-sided, not a blend.
  std::vector<std::size_t> corner;
  for (std::size_t e = 0; e < box.edges.size(); ++e)
    if (box.edges[e].v0 == box.edges[top[0]].v0 || box.edges[e].v1 == box.edges[top[0]].v0) corner.push_back(e);
  ASSERT_EQ(corner.size(), 3u);
  const auto rounded = cadkernel::ops::blend::fillet(box, corner, 2);
  ASSERT_TRUE(rounded.has_value()) << rounded.error();
  const auto got = delete_faces(*rounded, new_faces(box, *rounded), false);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind(), Error::Kind::Failed);
  EXPECT_NE(got.error().message().find("borders 3 faces in turn, not 4: not a blend"), std::string::npos)
      << got.error();
}

struct CornerCase {
  std::string name;
  std::vector<Vec2> poly;
  std::size_t corner;
  Corner kind;
  double size;
  double height;
};

// Each blended corner healed back to the sharp one: the prism of the polygon, on the plain and a tilted frame.
TEST(DeleteFaces, HealsBlendedCornersToTheSharpPrism) {
  const std::vector<Vec2> l_shape{{0, 0}, {12, 0}, {12, 4}, {5, 4}, {5, 10}, {0, 10}};
  const std::vector<Vec2> wedge{{0, 0}, {20, 0}, {5, 9}};
  const std::vector<Vec2> hexagon{{0, 0}, {8, -2}, {14, 3}, {12, 10}, {4, 11}, {-2, 5}};
  const std::vector<CornerCase> table = {
      {"rounded right angle", RECT, 2, Corner::Round, 2, 30},
      {"cut right angle", RECT, 2, Corner::Chamfer, 2, 30},
      {"round almost filling a side", RECT, 0, Corner::Round, 9.5, 3},
      {"rounded acute corner", wedge, 1, Corner::Round, 1.5, 4},
      {"cut acute corner", wedge, 2, Corner::Chamfer, 1, 4},
      {"rounded obtuse corner", hexagon, 2, Corner::Round, 3, 6},
      {"inner fillet", l_shape, 3, Corner::Round, 1, 7},
      {"inner chamfer", l_shape, 3, Corner::Chamfer, 0.5, 7},
      // Thinner than the cut is long: the caps score as the longer pair and are tried first, as parallel rails
      // they fail, and the walls close the gap on the second attempt.
      {"cut corner of a thin plate", RECT, 1, Corner::Chamfer, 2, 1},
  };
  for (const CornerCase& c : table) {
    const double want = cadkernel::math::signed_area(c.poly) * c.height;
    for (const Frame& frame : {Frame{}, tilted()}) {
      const std::string what = c.name + (frame == Frame{} ? "" : ", tilted");
      const Solid body = cornered_prism(frame, c.poly, c.corner, c.kind, c.size, c.height);
      const auto gone = blend_faces(body);
      ASSERT_EQ(gone.size(), 1u) << what;
      const Solid out = unwrap(delete_faces(body, gone, false));
      expect_volume(out, want, what);
      EXPECT_EQ(out.faces.size(), body.faces.size() - 1) << what;
    }
  }
}

TEST(DeleteFaces, HealsBlendsThatShareRails) {
  // All four corners of the rectangle rounded or cut: every wall is the rail of two blends.
  std::vector<Seg2> segs{Seg2::line({3, 0}, {8, 0}),         Seg2::arc({8, 2}, 2, -PI / 2, PI / 2),
                         Seg2::line({10, 2}, {10, 17}),      Seg2::arc({7, 17}, 3, 0, PI / 2),
                         Seg2::line({7, 20}, {1, 20}),       Seg2::line({1, 20}, {0, 19}),
                         Seg2::line({0, 19}, {0, 3}),        Seg2::arc({3, 3}, 3, PI, PI / 2)};
  const Solid body = extruded(Frame{}, std::move(segs), {1, BLEND_TAG, 2, BLEND_TAG, 3, BLEND_TAG, 4, BLEND_TAG}, 5);
  ASSERT_EQ(blend_faces(body).size(), 4u);
  const Solid out = unwrap(delete_faces(body, blend_faces(body), false));
  expect_volume(out, 1000, "four corners");
  EXPECT_EQ(out.faces.size(), 6u);
  EXPECT_EQ(out.edges.size(), 12u);
}

TEST(DeleteFaces, SidesOfSeveralEdges) {
  const Solid rounded = rounded_box();
  const std::size_t round = blend_faces(rounded).at(0);
  const auto edge_near = [&](const Solid& s, Vec3 p) { return s.edge_at(p).value(); };
  {
    // A rail of two edges: the wall's edge along the round split at mid-height.
    Solid split = rounded;
    const std::size_t e = edge_near(split, {10, 18, 10});
    split.split_edge(e, 0.5 * (split.edges[e].t0 + split.edges[e].t1));
    support::expect_valid(split, "split rail");
    expect_volume(unwrap(delete_faces(split, {{round}}, false)), 6000, "split rail");
  }
  {
    // An end of two edges: its three corners meet in one group, two of them left without edges at the group's
    // centre, where they coincide and the rebuild refuses.
    Solid split = rounded;
    const Vec3 mid{8 + std::sqrt(2.0), 18 + std::sqrt(2.0), 30};
    const std::size_t e = edge_near(split, mid);
    split.split_edge(e, 0.5 * (split.edges[e].t0 + split.edges[e].t1));
    support::expect_valid(split, "split end");
    const auto got = delete_faces(split, {{round}}, false);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), Error::failed("delete face: the neighbours do not close the gap (operation failed: offset: "
                                         "vertices merge: the distance exceeds a feature of the part)"));
  }
}

}  // namespace delete_faces_test

}  // namespace
