// The 3D sketch as a solver problem: which numbers are unknowns and in what order, the blocks and what
// they depend on, the rows of each kind on known geometry, and every analytic gradient against central
// differences of its residual on random geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/sketch3d/linked/geometry.hpp"
#include "ombric_sketch/sketch3d/solve.hpp"

namespace ombric_sketch::sketch3d::solve {
namespace {

using model::Constraint3;
using model::Entity3;
using C = Constraint3;
using solver::numeric::GradientRows;

// Lends no surface for any link, which is what makes the row of a point on a curved face come out
// as NaN further down.
const Faces& no_surfaces() {
  static const Faces none = [](std::uint64_t) -> const linked::SurfaceRef* { return nullptr; };
  return none;
}

// residual appends to its output, so a fresh vector is needed for row 0 to be the block's first
// row.
std::vector<double> rows_of(const Spatial& s, const Block& b) {
  std::vector<double> out;
  s.residual(b, out);
  return out;
}

// A constraint stored without the document's checks, for rows the checks would refuse.
std::uint64_t put(Sketch3& s, Constraint3 c) {
  const std::uint64_t id = s.id();
  s.constraints.insert(id, std::move(c));
  return id;
}

// Creates two new points per line, start first. Their unknowns therefore follow each other in the
// layout, six to a line.
std::uint64_t line3(Sketch3& s, Vec3 a, Vec3 b) {
  const auto p = s.add_point(a), q = s.add_point(b);
  return s.add_entity(Entity3::Line{p, q}).value();
}

// Fixes the numbering that the rest relies on: p1 has 0 to 2, p2 3 to 5, the arc's centre, start
// and end 6 to 14, and its normal 15 to 17.
TEST(SpatialLayout, UnknownsBlocksAndDependencies) {
  Sketch3 s;
  const auto p1 = s.add_point({1, 2, 3});
  const auto p2 = s.add_point({4, 5, 6});
  const auto c = s.add_point({0, 0, 0});
  const auto st = s.add_point({2, 0, 0});
  const auto en = s.add_point({0, 2, 0});
  const auto arc = s.add_entity(Entity3::Arc{c, st, en, {0, 0, 1}}).value();
  const auto vertex = s.set_linked(7, linked::LinkedGeometry3::Vertex{{9, 9, 9}}).value();
  const auto linked_arc = s.set_linked(8, linked::LinkedGeometry3::Edge(linked::LinkedGeometry3::Edge::Arc{
                                              {0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 1}}))
                              .value();
  const auto line = s.add_entity(Entity3::Line{p1, p2}).value();
  const auto d = s.add_constraint(C::Distance{p1, vertex, 3.0}).value();
  // Id 0 was not returned by any call here and brings no unknowns, so the block depends only on
  // p2.
  const auto o = s.add_constraint(C::Coincident{0, p2}).value();
  const auto len = s.add_constraint(C::Length{line, 2.0}).value();

  const Spatial sp = Spatial::new_(s, no_surfaces());
  // Free points in id order, then the free arc's normal; the linked vertex and linked arc add nothing.
  std::vector<Unknown3> want;
  // Each entry holds the id, whether it belongs to a normal, and the axis. The three axes of one
  // owner stay together, which is why an owner's first index is enough to find the others.
  for (const auto id : {p1, p2, c, st, en})
    for (unsigned a = 0; a < 3; ++a) want.push_back({id, false, a});
  for (unsigned a = 0; a < 3; ++a) want.push_back({arc, true, a});
  EXPECT_EQ(sp.layout.unknowns, want);
  EXPECT_FALSE(sp.layout.point_unknowns.contains(vertex));
  EXPECT_FALSE(sp.layout.normal_unknowns.contains(linked_arc));
  EXPECT_EQ(sp.layout.normal_unknowns.at(arc), (std::array<std::size_t, 3>{15, 16, 17}));

  // Arcs come first because they have rows of their own, then the relations in id order. The plain
  // line has no block: two points always make a line, so nothing needs to hold it together.
  const std::vector<Block> want_blocks = {Block::entity(arc), Block::entity(linked_arc), Block::constraint(d),
                                          Block::constraint(o), Block::constraint(len)};
  EXPECT_EQ(sp.blocks(), want_blocks);
  EXPECT_EQ(sp.block_vars(Block::entity(arc)),
            (std::vector<std::size_t>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
  // The linked arc still gets a block, but one with no unknowns. Code that walks the blocks must
  // accept an empty list.
  EXPECT_TRUE(sp.block_vars(Block::entity(linked_arc)).empty());
  EXPECT_EQ(sp.block_vars(Block::constraint(d)), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(sp.block_vars(Block::constraint(o)), (std::vector<std::size_t>{3, 4, 5}));
  EXPECT_EQ(sp.block_vars(Block::constraint(len)), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));

  // Items follow curve ids; a linked arc has an empty list.
  const auto items = sp.items();
  // Items cover every curve, including the line that has no block, so item numbers and block
  // numbers do not match.
  ASSERT_EQ(items.size(), 3U);
  EXPECT_EQ(items[0], (std::vector<std::size_t>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
  EXPECT_TRUE(items[1].empty());
  EXPECT_EQ(items[2], (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(SpatialLayout, ScaleGetSetAndFaceLinks) {
  Sketch3 small;
  line3(small, {0, 0, 0}, {0.25, 0, 0});
  // The scale never goes below 1: a sketch of size 0.25 still gets 1, while the one of size 40
  // gets 40. Rows multiplied by it therefore do not fade away in tiny sketches.
  EXPECT_EQ(Spatial::new_(small, no_surfaces()).scale, 1.0);
  Sketch3 big;
  line3(big, {0, 0, 0}, {0, 40, 0});
  Spatial sp = Spatial::new_(big, no_surfaces());
  EXPECT_EQ(sp.scale, 40.0);

  // Index 4 is 3 * 1 + 1, the y of the second point.
  sp.set(4, 41.0);
  EXPECT_EQ(sp.get(4), 41.0);
  EXPECT_EQ(sp.p(sp.layout.unknowns[4].id), (Vec3{0, 41, 0}));
  // A point gone from the copy ignores writes.
  const std::uint64_t first = sp.layout.unknowns[0].id;
  // The layout is not rebuilt, so index 0 still names the removed id. Writing through it must
  // neither fail nor bring the point back.
  sp.sketch.points.retain([&](std::uint64_t id, const Vec3&) { return id != first; });
  const Sketch3 before = sp.sketch;
  sp.set(0, 5.0);
  EXPECT_EQ(sp.sketch, before);

  Sketch3 f;
  const auto face = f.set_linked(3, linked::LinkedGeometry3::Face{}).value();
  // The face is already known under link 3 and now gets a second link, 9. The lookup from face to
  // link keeps a single number, and here it is 9.
  f.links.insert(9, linked::LinkTarget3::Face{face});
  EXPECT_EQ(Spatial::new_(f, no_surfaces()).face_links.at(face), 9U);
}

// item_ok judges one curve at a time at the current values, so a collapse shows up as soon as set
// has written it. Item 0 is the line and item 1 the arc, in id order.
TEST(SpatialLayout, ItemsTurnUnusableWithTheirGeometry) {
  Sketch3 s;
  const auto l = line3(s, {0, 0, 0}, {1, 0, 0});
  const auto c = s.add_point({0, 0, 0}), a = s.add_point({1, 0, 0}), b = s.add_point({0, 1, 0});
  s.add_entity(Entity3::Arc{c, a, b, {0, 0, 1}}).value();
  Spatial sp = Spatial::new_(s, no_surfaces());
  EXPECT_TRUE(sp.item_ok(0));
  EXPECT_TRUE(sp.item_ok(1));
  // The x index of the line's end. The start sits at the origin on the same axis, so the value
  // written there is the line's length.
  const auto end = sp.layout.point_unknowns.at(std::get<Entity3::Line>(s.entities[l].kind).end)[0];
  sp.set(end, 1e-9);  // length exactly 1e-9 fails
  EXPECT_FALSE(sp.item_ok(0));
  // Only one free arc exists, so the first entry is its normal. Shrinking z from 1 to 1e-10 leaves
  // a vector too short to define the arc's plane, although its points have not moved.
  const auto n = sp.layout.normal_unknowns.begin()->second;
  sp.set(n[2], 1e-10);
  EXPECT_FALSE(sp.item_ok(1));
}

// Every expected row can be worked out by hand, which pins down signs and scaling that a gradient
// check alone would not notice.
TEST(SpatialRows, KnownValues) {
  Sketch3 s;
  const auto a = s.add_point({1, 2, 3}), b = s.add_point({1, 2, 3.5});
  const auto coincident = put(s, C::Coincident{a, b});
  const auto l = line3(s, {0, 0, 0}, {3, 4, 0});
  const auto len = put(s, C::Length{l, 10.0});
  const auto along = put(s, C::Along{l, model::Axis3::Z});
  const auto cc = s.add_point({0, 0, 0}), cs = s.add_point({1, 0, 0}), ce = s.add_point({0, 2, 0});
  const auto arc = s.add_entity(Entity3::Arc{cc, cs, ce, {0, 0, 2}}).value();
  const auto l2 = line3(s, {0, 0, 0}, {0, 0, 7});
  const auto right = put(s, C::Angle{l, l2, std::numbers::pi / 2});
  const auto zero = put(s, C::Angle{l, l2, 0.0});
  const auto l3 = line3(s, {1, 1, 1}, {4, 5, 1});
  const auto flat = put(s, C::Angle{l, l3, 0.5});

  const Spatial sp = Spatial::new_(s, no_surfaces());
  // Checked first and fatally, because the arc and angle rows below are multiplied by it. The 7
  // comes from the end of l2.
  ASSERT_EQ(sp.scale, 7.0);
  // The row is first point minus second, so 3 - 3.5 gives -0.5; swapping the two would flip the
  // sign.
  EXPECT_EQ(rows_of(sp, Block::constraint(coincident)), (std::vector<double>{0, 0, -0.5}));
  // Actual less wanted: the line (3, 4, 0) is 5 long and 10 is asked for.
  EXPECT_EQ(rows_of(sp, Block::constraint(len)), (std::vector<double>{-5}));
  // Along Z the two rows are the parts of the line that lie off the axis, its x and y. The z part
  // is left out, so the length stays free.
  EXPECT_EQ(rows_of(sp, Block::constraint(along)), (std::vector<double>{3, 4}));
  // The radii 1 and 2 differ by -1. Both ends lie in the plane through the centre, which gives the
  // two zeros. The normal is 2 long, 1 more than a unit vector, and times the scale of 7 that
  // makes the last row 7.
  EXPECT_EQ(rows_of(sp, Block::entity(arc)), (std::vector<double>{-1, 0, 0, 7}));
  EXPECT_NEAR(rows_of(sp, Block::constraint(right))[0], 0.0, 1e-15);
  // The lines are a quarter turn apart and 0 is wanted, so the row is the error in radians times
  // the scale, about 11.
  EXPECT_NEAR(rows_of(sp, Block::constraint(zero))[0], 7.0 * std::numbers::pi / 2, 1e-12);
  GradientRows g;
  EXPECT_TRUE(sp.gradient(Block::constraint(right), g));
  // The lines run in the same direction, where the unsigned angle between them has a kink at 0 and
  // no usable derivative. Returning false tells the caller to work with differences instead.
  EXPECT_FALSE(sp.gradient(Block::constraint(flat), g));  // parallel lines: differences
}

TEST(SpatialRows, RowsOfCurvesPlanesSharpsAndFaces) {
  Sketch3 s;
  const auto plane = s.add_plane({0, 0, 1}, {0, 0, 2}, "Top").value();
  // A closed spline: its first and last ids agree, so four distinct points give four rows.
  const auto p0 = s.add_point({0, 0, 1}), p1 = s.add_point({1, 0, 2}), p2 = s.add_point({1, 1, 3}),
             p3 = s.add_point({0, 1, 4});
  // Nine knots fit five control points of degree 3, since 5 + 3 + 1 = 9. The first point is listed
  // again as the last.
  const auto closed =
      s.add_entity(Entity3::Spline{{0, 0, 0, 0, 0.5, 1, 1, 1, 1}, {p0, p1, p2, p3, p0}, {}, 3}).value();
  const auto on_plane = put(s, C::CurveOnPlane{closed, plane});
  // A spline named by on_curve counts as the straight line through its ends.
  const auto q0 = s.add_point({0, 0, 0}), q1 = s.add_point({5, 9, 0}), q2 = s.add_point({10, 0, 0});
  // The middle control point lies 9 off the x axis, yet only the ends count for on_curve, so the
  // line used is the x axis itself.
  const auto open = s.add_entity(Entity3::Spline{{0, 0, 0, 1, 1, 1}, {q0, q1, q2}, {}, 2}).value();
  const auto p = s.add_point({4, 0, 3});
  const auto on_curve = put(s, C::OnCurve{p, open});
  // A sharp of two parallel lines has no third row.
  const auto la = line3(s, {0, 0, 0}, {1, 0, 0}), lb = line3(s, {0, 1, 0}, {2, 1, 0});
  const auto sharp = put(s, C::Sharp{p, la, lb});
  // A curved face without a surface from the host.
  const auto face = s.set_linked(5, linked::LinkedGeometry3::Face{}).value();
  const auto on_face = put(s, C::PointOnFace{p, face});

  const Spatial sp = Spatial::new_(s, no_surfaces());
  // Heights 1 to 4 less the plane's 1 give 0 to 3. The plane's normal is 2 long and the distances
  // are not doubled, so it is brought to unit length first.
  EXPECT_EQ(rows_of(sp, Block::constraint(on_plane)), (std::vector<double>{0, 1, 2, 3}));
  const auto r = rows_of(sp, Block::constraint(on_curve));
  ASSERT_EQ(r.size(), 2U);
  // The two rows are parts of the offset in a frame across the line, and how that frame is turned
  // is an internal choice. Only their combined length is fixed by the geometry.
  EXPECT_NEAR(std::hypot(r[0], r[1]), 3.0, 1e-12);  // 3 above the x axis
  GradientRows g;
  EXPECT_FALSE(sp.gradient(Block::constraint(on_curve), g));
  const auto sh = rows_of(sp, Block::constraint(sharp));
  ASSERT_EQ(sh.size(), 3U);
  // The first two rows measure the distance to the first line, the x axis, which is 3 from (4, 0,
  // 3). The second line would give about 3.16.
  EXPECT_NEAR(std::hypot(sh[0], sh[1]), 3.0, 1e-12);
  // A missing value must be NaN and not 0, because 0 would read as a relation that is met.
  EXPECT_TRUE(std::isnan(sh[2]));
  const auto f = rows_of(sp, Block::constraint(on_face));
  ASSERT_EQ(f.size(), 1U);
  EXPECT_TRUE(std::isnan(f[0]));
}

// Together the checks cover the whole frame: u is a unit vector across t, w is across u, and u × w
// = t then forces w to be a unit vector across t as well.
TEST(SpatialRows, PerpCompletesARightHandedFrame) {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> n(0.0, 1.0);
  for (int i = 0; i < 200; ++i) {
    Vec3 t{n(rng), n(rng), n(rng)};
    // Every third vector lies exactly on the z axis, with either sign. There, a frame built by
    // crossing with a fixed z axis would break down.
    if (i % 3 == 0) t = {0, 0, n(rng)};  // dominant axes
    t = t / std::hypot(std::hypot(t.x, t.y), t.z);
    const auto [u, w] = perp(t);
    EXPECT_NEAR(u.dot(u), 1.0, 1e-14);
    EXPECT_NEAR(u.dot(t), 0.0, 1e-14);
    EXPECT_NEAR(w.dot(u), 0.0, 1e-14);
    const Vec3 x = u.cross(w);  // u × w = t for a right-handed (u, w, t)
    EXPECT_NEAR(x.x, t.x, 1e-14);
    EXPECT_NEAR(x.y, t.y, 1e-14);
    EXPECT_NEAR(x.z, t.z, 1e-14);
    // A vector reversed and three times as long must still count as parallel, so the rows cannot
    // depend on the sense or length of the second direction.
    const auto rows = parallel_rows(t, t * -3.0, 2.0);
    EXPECT_NEAR(rows[0], 0.0, 1e-14);
    EXPECT_NEAR(rows[1], 0.0, 1e-14);
  }
}

// ---- gradients against central differences ----

struct GradientCase3 {
  // Only used to label failures; the kind under test is fixed by what the sketch contains.
  std::string name;
  Sketch3 sketch;
};

Vec3 random_vec3(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  return {u(rng), u(rng), u(rng)};
}

// Every kind with analytic rows on random geometry; arcs have off-unit normals and unequal radii.
std::vector<GradientCase3> gradient_cases(std::mt19937_64& rng) {
  std::vector<GradientCase3> out;
  const auto pt = [&](Sketch3& s) { return s.add_point(random_vec3(rng)); };
  const auto ln = [&](Sketch3& s) {
    const auto a = pt(s), b = pt(s);
    return std::pair{s.add_entity(Entity3::Line{a, b}).value(), std::pair{a, b}};
  };
  // Returns the arc together with its centre, start and end ids in that order, so that other
  // curves can be attached to one of its points.
  const auto ar = [&](Sketch3& s) {
    const auto c = pt(s), a = pt(s), b = pt(s);
    return std::pair{s.add_entity(Entity3::Arc{c, a, b, random_vec3(rng)}).value(), std::array{c, a, b}};
  };
  const auto pl = [&](Sketch3& s) { return s.add_plane(random_vec3(rng), random_vec3(rng), "P").value(); };
  // Each kind gets a sketch of its own, so a failure points to one relation, or to the arcs it was
  // built on.
  const auto add = [&](std::string name, auto&& build) {
    GradientCase3 c{std::move(name), {}};
    build(c.sketch);
    out.push_back(std::move(c));
  };
  add("arc", [&](Sketch3& s) { ar(s); });
  add("coincident", [&](Sketch3& s) { put(s, C::Coincident{pt(s), pt(s)}); });
  add("on arc", [&](Sketch3& s) { put(s, C::OnCurve{pt(s), ar(s).first}); });
  add("on line", [&](Sketch3& s) { put(s, C::OnCurve{pt(s), ln(s).first}); });
  add("fixed", [&](Sketch3& s) { put(s, C::Fixed{pt(s), random_vec3(rng)}); });
  add("along", [&](Sketch3& s) { put(s, C::Along{ln(s).first, model::Axis3::Y}); });
  add("tangent line arc", [&](Sketch3& s) {
    const auto [arc, pts] = ar(s);
    const auto far = pt(s);
    // Ends on the arc's own end point: the tangent case is built on a point that both curves
    // share.
    const auto line = s.add_entity(Entity3::Line{far, pts[2]}).value();
    put(s, C::Tangent{line, arc});
  });
  add("tangent arc arc", [&](Sketch3& s) {
    const auto [a, pa] = ar(s);
    const auto c = pt(s), e = pt(s);
    // Starts at the start point of the first arc, so the two arcs meet there while their planes
    // are unrelated.
    const auto b = s.add_entity(Entity3::Arc{c, pa[1], e, random_vec3(rng)}).value();
    put(s, C::Tangent{a, b});
  });
  add("length", [&](Sketch3& s) { put(s, C::Length{ln(s).first, 2.5}); });
  add("angle", [&](Sketch3& s) { put(s, C::Angle{ln(s).first, ln(s).first, 1.0}); });
  add("radius", [&](Sketch3& s) { put(s, C::Radius{ar(s).first, 2.0}); });
  add("distance", [&](Sketch3& s) { put(s, C::Distance{pt(s), pt(s), 1.5}); });
  add("parallel", [&](Sketch3& s) { put(s, C::Parallel{ln(s).first, ln(s).first}); });
  add("perpendicular", [&](Sketch3& s) { put(s, C::Perpendicular{ln(s).first, ln(s).first}); });
  // Equal is tried twice because lines compare lengths and arcs compare radii, which gives
  // different gradients.
  add("equal lines", [&](Sketch3& s) { put(s, C::Equal{ln(s).first, ln(s).first}); });
  add("equal arcs", [&](Sketch3& s) { put(s, C::Equal{ar(s).first, ar(s).first}); });
  add("midpoint", [&](Sketch3& s) { put(s, C::Midpoint{pt(s), ln(s).first}); });
  add("axis distance", [&](Sketch3& s) { put(s, C::AxisDistance{pt(s), pt(s), model::Axis3::Z, 1.0}); });
  add("point on plane", [&](Sketch3& s) { put(s, C::PointOnPlane{pt(s), pl(s)}); });
  add("arc on plane", [&](Sketch3& s) { put(s, C::CurveOnPlane{ar(s).first, pl(s)}); });
  add("line on plane", [&](Sketch3& s) { put(s, C::CurveOnPlane{ln(s).first, pl(s)}); });
  add("parallel plane", [&](Sketch3& s) { put(s, C::ParallelPlane{ln(s).first, pl(s)}); });
  add("perpendicular plane", [&](Sketch3& s) { put(s, C::PerpendicularPlane{ln(s).first, pl(s)}); });
  add("plane distance", [&](Sketch3& s) { put(s, C::PlaneDistance{pt(s), pl(s), 0.7}); });
  // A linked end contributes nothing and must not break the rows of the free one.
  add("length to a linked point", [&](Sketch3& s) {
    const auto v = s.set_linked(1, linked::LinkedGeometry3::Vertex{random_vec3(rng)}).value();
    const auto line = s.add_entity(Entity3::Line{pt(s), v}).value();
    put(s, C::Length{line, 3.0});
  });
  return out;
}

TEST(SpatialGradients, AnalyticRowsMatchCentralDifferences) {
  std::mt19937_64 rng(20261219);
  for (int round = 0; round < 40; ++round) {
    for (auto& c : gradient_cases(rng)) {
      Spatial sp = Spatial::new_(c.sketch, no_surfaces());
      // Includes the blocks of the arcs themselves, so every case that uses an arc checks the
      // arc's own rows again on other geometry.
      for (const Block& b : sp.blocks()) {
        GradientRows g;
        // False is a valid answer in general and means that differences are needed, but each kind
        // listed here is expected to have analytic rows.
        if (!sp.gradient(b, g)) {
          ADD_FAILURE() << c.name << ": no analytic rows";
          continue;
        }
        const auto rows = rows_of(sp, b);
        // The row counts must agree before anything is indexed; the fatal check prevents reading
        // past the end of either list.
        ASSERT_EQ(g.row_count(), rows.size()) << c.name;
        const auto vars = sp.block_vars(b);
        std::vector<std::vector<double>> analytic(rows.size(), std::vector<double>(sp.unknown_count(), 0.0));
        std::size_t begin = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
          // ends holds the running end of each row in one flat list of entries. With ends {2, 5},
          // row 0 owns entries 0 and 1, and row 1 owns 2 to 4.
          for (std::size_t e = begin; e < g.ends[r]; ++e) {
            const auto [u, d] = g.entries[e];
            // The search needs block_vars in ascending order. An entry outside that list would be
            // a dependency the block does not declare.
            ASSERT_TRUE(std::ranges::binary_search(vars, u)) << c.name << ": row names an unknown outside the block";
            // Adds instead of assigning, so several entries for the same unknown in one row sum
            // up.
            analytic[r][u] += d;
          }
          begin = g.ends[r];
        }
        // Runs over every unknown, not only those of the block. An unknown missing from the
        // gradient stays 0 in the table and fails if the residual does react to it.
        for (std::size_t u = 0; u < sp.unknown_count(); ++u) {
          // The step grows with the value so that it is not lost to rounding: 1e-6 for anything up
          // to 1, and 5e-6 at 5.
          const double x = sp.get(u), h = 1e-6 * std::max(1.0, std::fabs(x));
          sp.set(u, x + h);
          const auto plus = rows_of(sp, b);
          sp.set(u, x - h);
          const auto minus = rows_of(sp, b);
          // Restores the saved value instead of adding the step back, which could leave a rounding
          // error behind for the next unknown.
          sp.set(u, x);
          for (std::size_t r = 0; r < rows.size(); ++r) {
            const double numeric = (plus[r] - minus[r]) / (2 * h);
            const double a = analytic[r][u];
            // Absolute for small slopes and relative for large ones: 1e-6 up to a slope of 1, and
            // 2e-4 at a slope of 200.
            EXPECT_NEAR(a, numeric, 1e-6 * std::max(1.0, std::fabs(numeric)))
                << c.name << " round " << round << " row " << r << " unknown " << u;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::solve
