// Edge facts over every piece of a model edge, the problems of a body, and mass properties in grams
// against formulas and a numpy oracle on a fine triangulation.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "built_part.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/query.hpp"
#include "support/python.hpp"

namespace ombric_part {
namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using query::EdgeShape;

// The first circle edge with its centre at the height.
std::size_t facts_circle_at(const Solid& body, double z) {
  // Only the height of the centre is compared, not the radius or axis, so this suits bodies whose
  // circles at one height belong together. The lowest index wins, and a miss panics instead of
  // returning an index that could be used by mistake.
  for (std::size_t i = 0; i < body.edges.size(); ++i) {
    const auto* c = body.edges[i].curve.as<Curve::Circle>();
    if (c != nullptr && std::fabs(c->f.o.z - z) < 1e-9) return i;
  }
  base::panic("no circle there");
}

TEST(EdgeFacts, HalvesOfACircleReadAsTheWholeCircle) {
  cadkernel::math::Frame frame;
  frame.o = {1, 2, 0};
  std::vector<std::uint64_t> tags;
  Solid cylinder = part::stamp_new(1, {}, *cadkernel::ops::primitives::make_cylinder(frame, 3.0, 5.0), 0, tags);
  // A full circle spans 2 PI and a half spans PI, so the test against PI tells whether the kernel
  // has already cut it.
  std::size_t top = facts_circle_at(cylinder, 5.0);
  // The kernel may already keep the circle in halves; else it is cut in two here.
  if (cylinder.edges[top].t1 - cylinder.edges[top].t0 > PI + 1e-9) {
    const auto& e = cylinder.edges[top];
    // The split adds an edge and may move the edge list in memory. The parameter is computed
    // before the call, and e must not be used after it.
    cylinder.split_edge(top, 0.5 * (e.t0 + e.t1));
  }
  // The edge count serves as "not found", and the ASSERT_LT below catches it.
  std::size_t other = cylinder.edges.size();
  for (std::size_t i = 0; i < cylinder.edges.size(); ++i) {
    const auto* c = cylinder.edges[i].curve.as<Curve::Circle>();
    if (i != top && c != nullptr && std::fabs(c->f.o.z - 5.0) < 1e-9) other = i;
  }
  ASSERT_LT(other, cylinder.edges.size());
  ASSERT_NEAR(cylinder.edges[top].t1 - cylinder.edges[top].t0, PI, 1e-9);
  // Both halves are queried, since the answer must not depend on which piece was picked.
  for (const std::size_t half : {top, other}) {
    const auto info = query::edge_facts(cylinder, half);
    ASSERT_EQ(info.shape.word(), "Circle") << half;
    const auto& circle = std::get<EdgeShape::Circle>(info.shape.value);
    EXPECT_DOUBLE_EQ(circle.radius, 3.0);
    EXPECT_EQ(circle.centre, (Vec3{1, 2, 5}));
    // This is the full circumference, 2 PI × 3, and not the 3 PI of the half that was asked about.
    EXPECT_NEAR(info.length, 6.0 * PI, 1e-9);
    EXPECT_EQ(query::edge_pieces(cylinder, half).size(), 2u);
    // The queried edge comes first among its pieces.
    EXPECT_EQ(query::edge_pieces(cylinder, half).front(), half);
  }

  // Through the part: the reference resolves among the last result's bodies and the label comes along.
  auto part = part::Part::new_();
  part.add("Rod", feature::FeatureKind());
  testing::built_push(part, {cylinder}, {{1, 0}}, tags);
  // The reference is made from the second half, yet the facts read through the part must still be
  // those of the whole circle.
  const auto ref = part.edge_ref(0, other);
  ASSERT_TRUE(ref);
  const auto info = part.edge_info(*ref);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->shape.word(), "Circle");
  EXPECT_NEAR(info->length, 6.0 * PI, 1e-9);
  EXPECT_EQ(info->label, part.edge_label(*ref));
  EXPECT_FALSE(info->label.empty());

  // The part has no feature 7, so the reference cannot resolve. edge_info must hand on the text of
  // resolve_edge unchanged.
  const feature::EdgeRef gone{{feature::FaceRef{7, 1, {}}, feature::FaceRef{7, 2, {}}}, {}};
  EXPECT_EQ(part.edge_info(gone).error(), part.resolve_edge(gone).error());
  EXPECT_TRUE(part.edge_info(gone).error().starts_with("reference lost: ")) << part.edge_info(gone).error();
}

TEST(EdgeFacts, ThreePiecesOfAFilletArcSumTheirSweep) {
  const auto box = testing::named_box(1, {0, 0, 0}, {10, 10, 10});
  const auto edge = refs::resolve_edge({&box.body, 1}, box.edge(testing::PX, testing::PZ));
  const std::size_t e = edge->index;
  Solid rounded = *cadkernel::ops::blend::fillet(box.body, {&e, 1}, 2.0);
  // A quarter arc of the round; cut at 30° and 60°.
  std::size_t arc = rounded.edges.size();
  // A box has only straight edges, so a circle edge found here comes from the fillet. The last one
  // is taken, and any of them would do.
  for (std::size_t i = 0; i < rounded.edges.size(); ++i) {
    if (rounded.edges[i].curve.as<Curve::Circle>() != nullptr) arc = i;
  }
  ASSERT_LT(arc, rounded.edges.size());
  const double t0 = rounded.edges[arc].t0;
  ASSERT_NEAR(rounded.edges[arc].t1 - t0, PI / 2, 1e-9);
  // The first cut leaves 0° to 30° at arc and appends the rest as the last edge. The second cut
  // then splits that last edge at 60°, so the order of the two calls matters and the pieces end up
  // at arc and in the last two places.
  rounded.split_edge(arc, t0 + PI / 6);
  rounded.split_edge(rounded.edges.size() - 1, t0 + PI / 3);
  for (const std::size_t piece : {arc, rounded.edges.size() - 2, rounded.edges.size() - 1}) {
    const auto info = query::edge_facts(rounded, piece);
    ASSERT_EQ(info.shape.word(), "Arc");
    const auto& a = std::get<EdgeShape::Arc>(info.shape.value);
    // Three sweeps of 30° add up to 90°, and the length is 2 × PI / 2 = PI.
    EXPECT_NEAR(a.sweep, PI / 2, 1e-12);
    EXPECT_DOUBLE_EQ(a.radius, 2.0);
    EXPECT_NEAR(info.length, PI, 1e-9);
  }
  // gtest evaluates the streamed message only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(query::body_issues(rounded).empty()) << query::body_issues(rounded).front();
}

TEST(EdgeFacts, StraightPiecesJoinOnlyThroughSharedVerticesAndEqualFaces) {
  const auto box = testing::named_box(1, {0, 0, 0}, {10, 10, 10});
  const std::size_t e = refs::resolve_edge({&box.body, 1}, box.edge(testing::NY, testing::NZ))->index;
  Solid split = box.body;
  split.split_edge(e, split.edges[e].t0 + 4.0);
  // The query starts from the appended piece and must still find the other one: the length is the
  // full 10, not that of the piece.
  const auto joined = query::edge_facts(split, split.edges.size() - 1);
  EXPECT_EQ(joined.shape, EdgeShape{EdgeShape::Line{}});
  EXPECT_NEAR(joined.length, 10.0, 1e-12);
  // The neighbouring edge of the same face on another line is its own edge.
  EXPECT_EQ(query::edge_pieces(split, e).size(), 2u);

  // A second box further along the same line with the very same face tags, touching nothing.
  Solid apart = box.body.merged(box.body.transformed({{}, {20, 0, 0}}));
  // Both edges lie on the x axis, from 0 to 10 and from 20 to 30, with equal face tags. Only the
  // lack of a shared vertex keeps them apart; joining by line and tags alone would give 20.
  const auto alone = query::edge_facts(apart, e);
  EXPECT_NEAR(alone.length, 10.0, 1e-12);
  EXPECT_EQ(query::edge_pieces(apart, e), std::vector<std::size_t>{e});
}

TEST(BodyIssues, EmptyValidOpenAndBroken) {
  EXPECT_TRUE(query::body_issues(Solid{}).empty());
  const Solid box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10});
  EXPECT_TRUE(query::body_issues(box).empty());
  Solid open = box;
  open.faces.pop_back();
  // An open shell is not a problem of the body. Openness is reported separately by is_closed.
  EXPECT_TRUE(query::body_issues(open).empty()) << query::body_issues(open).front();
  EXPECT_FALSE(query::is_closed(open));
  Solid moved = box;
  // The vertex moves while the edges and faces keep their geometry, so it no longer lies where
  // they meet.
  moved.vertices[0] = moved.vertices[0] + Vec3{0.5, 0.5, 0.5};
  EXPECT_FALSE(query::body_issues(moved).empty());
}

TEST(PartMass, GramsFromTheUnitAndTheDensity) {
  const Solid cube = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10});
  // A 10 unit cube: (10 × mm per unit / 10)³ cm³ of material.
  const struct {
    feature::LengthUnit unit;
    double density;
  } rows[] = {{feature::LengthUnit::Millimeter, 7.85},
              {feature::LengthUnit::Centimeter, 2.7},
              {feature::LengthUnit::Meter, 1.0},
              {feature::LengthUnit::Inch, 1.24}};
  for (const auto& row : rows) {
    // For the inch row, the side is 10 × 25.4 / 10 = 25.4 cm, which gives 16387.064 cm³ and, at
    // 1.24, about 20320 g.
    const double side_cm = 10.0 * feature::mm_per_unit(row.unit) / 10.0;
    const double grams = row.density * side_cm * side_cm * side_cm;
    const auto m = query::PartMass::of(cube, row.density, row.unit);
    // Volume, area and centre stay in model units whatever the row's unit is; the unit enters only
    // through the mass.
    EXPECT_NEAR(m.volume, 1000.0, 1e-9);
    EXPECT_NEAR(m.mass, grams, 1e-9 * grams) << feature::name(row.unit);
    EXPECT_NEAR(m.area, 600.0, 1e-9);
    EXPECT_NEAR(m.centre.distance({5, 5, 5}), 0.0, 1e-9);
    // A cube about its centre: m a² / 6 on the diagonal, no products.
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) {
        const double want = r == c ? grams * 100.0 / 6.0 : 0.0;
        // Inertia is in grams times model units squared. The tolerance grows with the mass because
        // the rows range from a few grams to 1e9 g for the metre cube.
        EXPECT_NEAR(m.inertia[r][c], want, 1e-9 * grams * 100.0) << r << c;
      }
    }
  }
  // A 10 mm steel cube weighs 7.85 g.
  EXPECT_NEAR(query::PartMass::of(cube, 7.85, feature::LengthUnit::Millimeter).mass, 7.85, 1e-12);

  // Without one of its six faces the cube encloses nothing. Volume and mass must be exactly zero
  // and the centre the default, while the five faces left still count 5 × 100 of area.
  Solid sheet = cube;
  sheet.faces.pop_back();
  const auto open = query::PartMass::of(sheet, 7.85, feature::LengthUnit::Millimeter);
  EXPECT_EQ(open.volume, 0.0);
  EXPECT_EQ(open.mass, 0.0);
  EXPECT_NEAR(open.area, 500.0, 1e-9);
  EXPECT_EQ(open.centre, Vec3{});
  EXPECT_EQ(query::PartMass::of(Solid{}, 1.0, feature::LengthUnit::Millimeter), query::PartMass{});
}

TEST(PartMass, VolumeAndCentroidAgreeWithAFineTriangulation) {
  const auto built = testing::fillet_shell();
  const Solid& body = built.filleted;
  const std::string script = R"(
import sys
import numpy as np
t = np.loadtxt(sys.argv[1]).reshape(-1, 3, 3)
a, b, c = t[:, 0], t[:, 1], t[:, 2]
v = np.einsum('ij,ij->i', a, np.cross(b, c)) / 6.0
print('%.17g %.17g %.17g %.17g' % ((v.sum(),) + tuple((v[:, None] * (a + b + c) / 4.0).sum(axis=0) / v.sum())))
)";
  // The script sums signed tetrahedra from the origin to each triangle, with volume a · (b × c) /
  // 6 and centroid (a + b + c) / 4. The parts outside the body cancel only if all triangles are
  // wound the same way.
  std::istringstream out(sketch_testing::run_python(script, testing::oracle_triangles(body)));
  double volume = 0, x = 0, y = 0, z = 0;
  // Without usable output the test stops here, so zeros are never compared as if they were the
  // oracle's answer.
  ASSERT_TRUE(out >> volume >> x >> y >> z) << "python3 with numpy is needed";
  const auto m = query::PartMass::of(body, 1.0, feature::LengthUnit::Millimeter);
  // Flat triangles only approximate the rounded faces, hence a relative tolerance of 1e-4 in place
  // of the tight ones used for the cube.
  EXPECT_NEAR(m.volume, volume, 1e-4 * volume);
  // At 1 g/cm³ a model in millimetres weighs its volume divided by 1000.
  EXPECT_NEAR(m.mass, volume / 1000.0, 1e-4 * volume / 1000.0);
  EXPECT_NEAR(m.centre.distance({x, y, z}), 0.0, 1e-3);
  // Hollowed and rounded: well below the full box.
  EXPECT_LT(m.volume, 0.5 * 4000.0);
}

}  // namespace
}  // namespace ombric_part
