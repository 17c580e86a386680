// Converted sketch curves: runs of faces and edges and their joins, projection into the sketch plane,
// adding curves as linked entities, following links after the model changed, and older links read back.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "named_box.hpp"
#include "ombric_part/convert.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::testing {
namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using convert::Curve2;
using ModelRun = convert::Run;
using ombric_sketch::model::Sketch;
using ombric_sketch::plane::SketchPlane;
using Vec2 = ombric_sketch::profile::Vec2;

constexpr double CONVERT_PI = std::numbers::pi;

SketchPlane flat_at(double z) { return *SketchPlane::new_({0.0, 0.0, z}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}); }

// A cylinder about z of radius 2 and height 3 stamped by feature 4, its top circle cut into two halves
// of half a turn each.
struct HalvedCylinder {
  Solid body;
  std::vector<std::uint64_t> local;
  feature::FaceRef top;
  feature::FaceRef side;
};

HalvedCylinder halved_cylinder() {
  HalvedCylinder h;
  auto raw = *cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame{}, 2.0, 3.0);
  for (std::size_t i = 0; i < raw.edges.size(); ++i) {
    const auto& e = raw.edges[i];
    // The kernel may cut the circle already; a whole turn is cut here.
    if (e.curve.as<Curve::Circle>() != nullptr && std::fabs(e.curve.eval(e.t0).z - 3.0) < 1e-9 &&
        e.t1 - e.t0 > CONVERT_PI + 1e-9) {
      raw.split_edge(i, e.t0 + CONVERT_PI);
      break;
    }
  }
  h.body = part::stamp_new(4, {}, std::move(raw), 0, h.local);
  for (std::size_t f = 0; f < h.body.faces.size(); ++f) {
    const auto& face = h.body.faces[f];
    const feature::FaceRef ref{4, h.local[f], {}};
    if (face.surface.as<cadkernel::geom::surface::Surface::Plane>() == nullptr) {
      h.side = ref;
    } else if (outward(face).z > 0.5) {
      h.top = ref;
    }
  }
  return h;
}

TEST(ConvertRuns, HalvesOfACircleJoinIntoOneTurnAndLinesNeverMerge) {
  const cadkernel::math::Frame f;
  const ModelRun first{Curve::Circle{f, 2.0}, 0.0, CONVERT_PI};
  const ModelRun second{Curve::Circle{f, 2.0}, CONVERT_PI, 2.0 * CONVERT_PI};
  const auto whole = ModelRun::then(first, second);
  ASSERT_TRUE(whole);
  EXPECT_DOUBLE_EQ(whole->t0, 0.0);
  EXPECT_DOUBLE_EQ(whole->t1, 2.0 * CONVERT_PI);
  // The other way round the ends do not meet; past one turn nothing joins.
  EXPECT_FALSE(ModelRun::then(second, ModelRun{Curve::Circle{f, 2.0}, 0.5, 1.0}));
  EXPECT_FALSE(ModelRun::then(*whole, first));
  // A circle of another radius or centre is another carrier.
  EXPECT_FALSE(ModelRun::then(first, ModelRun{Curve::Circle{f, 2.1}, CONVERT_PI, 2.0 * CONVERT_PI}));
  const Curve::Line x{{0, 0, 0}, {1, 0, 0}};
  EXPECT_FALSE(ModelRun::then(ModelRun{x, 0.0, 1.0}, ModelRun{x, 1.0, 2.0}));
  // Opposite normals: the second circle runs the other way and connects at its end.
  cadkernel::math::Frame flipped;
  flipped.y = {0, -1, 0};
  flipped.z = {0, 0, -1};
  EXPECT_TRUE(ModelRun::then(first, ModelRun{Curve::Circle{flipped, 2.0}, 0.0, CONVERT_PI}));
  EXPECT_FALSE(ModelRun::then(first, ModelRun{Curve::Circle{flipped, 2.0}, CONVERT_PI, 2.0 * CONVERT_PI}));
}

TEST(ConvertRuns, TangentNurbsPiecesJoinOverTheJoinedRange) {
  const auto a = NurbsCurve::from_line({0, 0, 0}, {1, 0, 0});
  const auto b = NurbsCurve::from_line({1, 0, 0}, {3, 0, 0});
  const auto bent = NurbsCurve::from_line({1, 0, 0}, {1, 2, 0});
  const ModelRun ra{Curve::Nurbs{std::make_shared<const NurbsCurve>(a)}, a.t0(), a.t1()};
  const ModelRun rb{Curve::Nurbs{std::make_shared<const NurbsCurve>(b)}, b.t0(), b.t1()};
  const ModelRun rbent{Curve::Nurbs{std::make_shared<const NurbsCurve>(bent)}, bent.t0(), bent.t1()};
  const auto joined = ModelRun::then(ra, rb);
  ASSERT_TRUE(joined);
  EXPECT_NEAR(joined->curve.eval(joined->t0).distance({0, 0, 0}), 0.0, 1e-12);
  EXPECT_NEAR(joined->curve.eval(joined->t1).distance({3, 0, 0}), 0.0, 1e-12);
  EXPECT_FALSE(ModelRun::then(ra, rbent));
}

TEST(ConvertCurves, AHalvedCircleEdgeChainsIntoACircleOrStaysItsHalf) {
  const auto h = halved_cylinder();
  const std::vector<Solid> bodies{h.body};
  // The hint sits over the half from angle π to 2π.
  const feature::LinkSource pick = feature::LinkSource::Edge{{{h.top, h.side}, Vec3{0.0, -2.0, 3.0}}};
  const auto chained = convert::curves_of(bodies, pick, flat_at(0.0), true);
  ASSERT_TRUE(chained) << chained.error();
  ASSERT_EQ(chained->size(), 1u);
  const auto* whole = (*chained)[0].as<Curve2::Arc>();
  ASSERT_NE(whole, nullptr);
  EXPECT_NEAR(std::fabs(whole->sweep), 2.0 * CONVERT_PI, 1e-9);
  const auto shape = convert::linked((*chained)[0]);
  const auto* circle = std::get_if<ombric_sketch::linked::LinkedGeometry::Circle>(&shape.kind);
  ASSERT_NE(circle, nullptr);
  EXPECT_NEAR(circle->radius, 2.0, 1e-12);

  const auto single = convert::curves_of(bodies, pick, flat_at(0.0), false);
  ASSERT_TRUE(single);
  ASSERT_EQ(single->size(), 1u);
  const auto* half = (*single)[0].as<Curve2::Arc>();
  ASSERT_NE(half, nullptr);
  EXPECT_NEAR(half->sweep, CONVERT_PI, 1e-9);
  // Its middle is on the picked side.
  EXPECT_NEAR((*single)[0].evaluate(0.5).y, -2.0, 1e-9);

  // The cap's face pick: its two halves chain into one circle within the loop.
  const auto cap = convert::curves_of(bodies, feature::LinkSource::Face{h.top}, flat_at(0.0), true);
  ASSERT_TRUE(cap);
  EXPECT_EQ(cap->size(), 1u);
  EXPECT_EQ(convert::curves_of(bodies, feature::LinkSource::Face{h.top}, flat_at(0.0), false)->size(), 2u);
}

TEST(ConvertCurves, ARectangleFaceGivesFourLinesOnItsCorners) {
  const auto box = named_box(2, {0, 0, 0}, {4, 3, 2});
  const std::vector<Solid> bodies{box.body};
  const auto lines = convert::curves_of(bodies, feature::LinkSource::Face{box.face(PZ)}, flat_at(0.0), true);
  ASSERT_TRUE(lines) << lines.error();
  ASSERT_EQ(lines->size(), 4u);
  double perimeter = 0.0;
  for (const auto& c : *lines) {
    const auto* l = c.as<Curve2::Line>();
    ASSERT_NE(l, nullptr);
    perimeter += l->start.distance(l->end);
    for (const Vec2 p : {l->start, l->end}) {
      EXPECT_TRUE((p.x == 0.0 || p.x == 4.0) && (p.y == 0.0 || p.y == 3.0)) << p.x << " " << p.y;
    }
  }
  EXPECT_DOUBLE_EQ(perimeter, 14.0);
}

TEST(ConvertCurves, CirclesByHowTheyFaceTheSketch) {
  const auto h = halved_cylinder();
  const std::vector<Solid> bodies{h.body};
  const feature::LinkSource cap = feature::LinkSource::Face{h.top};
  // Seen from the side the circle is a line.
  const auto side = *SketchPlane::new_({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  const auto edge_on = convert::curves_of(bodies, cap, side, true);
  ASSERT_FALSE(edge_on);
  EXPECT_EQ(edge_on.error(),
            "a circle seen edge-on from the sketch plane would be a line; convert it in a sketch facing it");

  // A plane tilted by 60° about x sees an ellipse of half axes 2 and 2·cos 60°: a rational spline on it.
  const double tilt = CONVERT_PI / 3.0;
  const auto tilted = *SketchPlane::new_({0, 0, 0}, {0, -std::sin(tilt), std::cos(tilt)}, {1, 0, 0});
  const auto seen = convert::curves_of(bodies, cap, tilted, true);
  ASSERT_TRUE(seen) << seen.error();
  ASSERT_EQ(seen->size(), 1u);
  const auto* s = (*seen)[0].as<Curve2::Spline>();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->spline.weights.empty());
  const Vec2 centre{0.0, 3.0 * std::sin(tilt)};  // the cap's centre (0, 0, 3) seen in the plane
  const double a = 2.0;
  const double b = 2.0 * std::cos(tilt);
  for (int i = 0; i <= 16; ++i) {
    const Vec2 p = (*seen)[0].evaluate(i / 16.0) - centre;
    EXPECT_NEAR((p.x * p.x) / (a * a) + (p.y * p.y) / (b * b), 1.0, 1e-9) << i;
  }
}

TEST(ConvertCurves, SplinesAboveDegreeThreeAndBackwardsPieces) {
  const SketchPlane plane = flat_at(0.0);
  std::vector<Vec3> ctrl;
  for (int i = 0; i < 6; ++i) ctrl.push_back({static_cast<double>(i), (i % 2 == 0) ? 0.0 : 1.0, 0.0});
  const auto quintic =
      *NurbsCurve::new_(5, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, ctrl, std::vector<double>(6, 1.0));
  const auto refused = convert::spline(quintic, plane, 0.0, 1.0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "a spline edge of degree 5 cannot be converted: sketch splines go up to degree 3");

  // Run backwards, a spline piece runs from the later parameter to the earlier.
  const auto bent = *NurbsCurve::new_(2, {0, 0, 0, 1, 1, 1}, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {1, 1, 1});
  const auto backwards = convert::spline(bent, plane, 0.75, 0.25);
  ASSERT_TRUE(backwards) << backwards.error();
  const Vec2 start = Curve2(*backwards).evaluate(0.0);
  const auto at = bent.point(0.75);
  EXPECT_NEAR(start.x, at.x, 1e-12);
  EXPECT_NEAR(start.y, at.y, 1e-12);
  const auto at_end = bent.point(0.25);
  EXPECT_NEAR(Curve2(*backwards).evaluate(1.0).x, at_end.x, 1e-12);
}

TEST(ConvertAdd, CurvesBecomeLinkedEntitiesOrNothingChanges) {
  Sketch sketch;
  sketch.add_line(0, 0, 1, 0);
  const std::vector<Curve2> curves{Curve2::Line{{0, 0}, {4, 0}},
                                   Curve2::Arc{{1, 1}, 2.0, 0.0, 2.0 * CONVERT_PI},
                                   Curve2::Arc{{1, 1}, 2.0, CONVERT_PI / 2.0, -CONVERT_PI / 2.0}};
  const auto ids = convert::add_curves(sketch, curves);
  ASSERT_TRUE(ids) << ids.error();
  ASSERT_EQ(ids->size(), 3u);
  for (const auto id : *ids) EXPECT_TRUE(sketch.linked.contains(id));
  EXPECT_NE(sketch.entities.get((*ids)[1])->as<ombric_sketch::model::Entity::Circle>(), nullptr);
  // The clockwise arc is stored counter-clockwise, from its end to its start.
  const auto* arc = sketch.entities.get((*ids)[2])->as<ombric_sketch::model::Entity::Arc>();
  ASSERT_NE(arc, nullptr);
  EXPECT_NEAR(sketch.point(arc->start)->x, 3.0, 1e-12);
  EXPECT_NEAR(sketch.point(arc->end)->y, 3.0, 1e-12);

  // A spline the sketch refuses after two good curves: the sketch is left exactly as it was.
  const Sketch before = sketch;
  ombric_sketch::spline::BSplineN<Vec2> bad;
  bad.degree = 2;
  bad.knots = {0, 1, 0, 1};
  bad.control_points = {{0, 0}, {1, 1}, {2, 0}};
  const std::vector<Curve2> later{Curve2::Line{{0, 5}, {1, 5}}, Curve2::Arc{{0, 0}, 1.0, 0.0, 1.0},
                                  Curve2::Spline{bad}};
  const auto refused = convert::add_curves(sketch, later);
  ASSERT_FALSE(refused);
  EXPECT_EQ(sketch, before);
}

// A sketch holding the converted top face of a box of feature 2, and its link.
struct ConvertedTop {
  Sketch sketch;
  feature::Link link;
};

ConvertedTop converted_top(const std::vector<Solid>& bodies, const feature::FaceRef& top) {
  ConvertedTop c;
  c.link.source = feature::LinkSource::Face{top};
  const auto curves = convert::curves_of(bodies, c.link.source, flat_at(0.0), true);
  c.link.entities = *convert::add_curves(c.sketch, *curves);
  return c;
}

TEST(ConvertFollow, ALostSourceKeepsTheShapeAndIsFoundAgain) {
  const auto box = named_box(2, {0, 0, 0}, {4, 3, 2});
  std::vector<Solid> bodies{box.body};
  auto c = converted_top(bodies, box.face(PZ));
  const Sketch drawn = c.sketch;

  const auto gone = convert::follow(c.sketch, c.link, {}, flat_at(0.0));
  ASSERT_TRUE(gone) << gone.error();
  ASSERT_TRUE(*gone);
  EXPECT_NE(gone->value().find("reference lost"), std::string::npos) << **gone;
  for (const auto id : c.link.entities) EXPECT_TRUE(c.sketch.lost.contains(id));
  EXPECT_EQ(c.sketch.points, drawn.points);

  // The face is back, grown to 6 by 5: the lines take its new corners and are found again.
  const auto grown = named_box(2, {0, 0, 0}, {6, 5, 2});
  const auto back = convert::follow(c.sketch, c.link, std::vector<Solid>{grown.body}, flat_at(0.0));
  ASSERT_TRUE(back) << back.error();
  EXPECT_FALSE(*back);
  EXPECT_TRUE(c.sketch.lost.empty());
  double perimeter = 0.0;
  for (const auto id : c.link.entities) {
    const auto ends = c.sketch.line(id);
    ASSERT_TRUE(ends);
    perimeter += ends->first.distance(ends->second);
  }
  EXPECT_DOUBLE_EQ(perimeter, 22.0);
}

TEST(ConvertFollow, AFaceThatGainsAnEdgeReportsTheFirstFailure) {
  const auto box = named_box(2, {0, 0, 0}, {4, 3, 2});
  auto c = converted_top(std::vector<Solid>{box.body}, box.face(PZ));
  Solid split = box.body;
  for (std::size_t i = 0; i < split.edges.size(); ++i) {
    const auto& e = split.edges[i];
    if (e.curve.eval(e.t0).z == 2.0 && e.curve.eval(e.t1).z == 2.0) {
      split.split_edge(i, 0.5 * (e.t0 + e.t1));
      break;
    }
  }
  const auto got = convert::follow(c.sketch, c.link, std::vector<Solid>{split}, flat_at(0.0));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "converted " + box.face(PZ).display() + ": boundary changed from 4 to 5 curves");
}

TEST(ConvertRefresh, CirclesAreMatchedByNearestCentreAndTiesInCurveOrder) {
  Sketch sketch;
  const feature::Link link{feature::LinkSource::Face{{7, 1, {}}}, {}};
  const std::vector<Curve2> drawn{Curve2::Arc{{0, 0}, 1.0, 0.0, 2.0 * CONVERT_PI},
                                  Curve2::Arc{{10, 0}, 1.0, 0.0, 2.0 * CONVERT_PI}};
  const auto ids = *convert::add_curves(sketch, drawn);
  // The face lists its circles the other way round now, both a little bigger.
  const std::vector<Curve2> now{Curve2::Arc{{10, 0}, 1.5, 0.0, 2.0 * CONVERT_PI},
                                Curve2::Arc{{0, 0}, 2.0, 0.0, 2.0 * CONVERT_PI}};
  ASSERT_FALSE(convert::refresh(sketch, ids, now, link));
  EXPECT_DOUBLE_EQ(sketch.round(ids[0])->second, 2.0);
  EXPECT_DOUBLE_EQ(sketch.round(ids[1])->second, 1.5);

  // Concentric circles tie on distance: the first entity takes the first curve.
  Sketch rings;
  const auto ring_ids = *convert::add_curves(rings, std::vector<Curve2>{Curve2::Arc{{0, 0}, 1.0, 0.0, 2.0 * CONVERT_PI},
                                                                        Curve2::Arc{{0, 0}, 2.0, 0.0, 2.0 * CONVERT_PI}});
  const std::vector<Curve2> swapped{Curve2::Arc{{0, 0}, 3.0, 0.0, 2.0 * CONVERT_PI},
                                    Curve2::Arc{{0, 0}, 4.0, 0.0, 2.0 * CONVERT_PI}};
  ASSERT_FALSE(convert::refresh(rings, ring_ids, swapped, link));
  EXPECT_DOUBLE_EQ(rings.round(ring_ids[0])->second, 3.0);
  EXPECT_DOUBLE_EQ(rings.round(ring_ids[1])->second, 4.0);

  // A line where the entity is a circle: no curve fits, and nothing was changed.
  const Sketch before = rings;
  const std::vector<Curve2> wrong{Curve2::Arc{{0, 0}, 5.0, 0.0, 2.0 * CONVERT_PI}, Curve2::Line{{0, 0}, {1, 0}}};
  const auto why = convert::refresh(rings, ring_ids, wrong, link);
  ASSERT_TRUE(why);
  EXPECT_EQ(*why, "converted face (feature #7, tag 1): no curve of the right kind for entity " +
                      std::to_string(ring_ids[1]));
  EXPECT_EQ(rings, before);
}

TEST(ConvertLegacy, AnOlderLinkDropsTheRelationsThatHeldItOnce) {
  Sketch sketch;
  const auto circle = sketch.add_circle(1.0, 2.0, 3.0);
  const auto centre = sketch.entities.get(circle)->as<ombric_sketch::model::Entity::Circle>()->center;
  using C = ombric_sketch::model::Constraint;
  const auto other = sketch.add_line(5, 5, 6, 6);
  const auto keep = *sketch.add_constraint(C::Horizontal{other});
  ASSERT_TRUE(sketch.add_constraint(C::Radius{circle, 3.0}));
  ASSERT_TRUE(sketch.add_constraint(C::Fixed{centre, 1.0, 2.0}));
  const std::vector<std::uint64_t> ids{circle};
  convert::migrate_legacy(sketch, ids);
  EXPECT_TRUE(sketch.linked.contains(circle));
  EXPECT_EQ(sketch.constraints.ids, std::vector<std::uint64_t>{keep});
  const Sketch once = sketch;
  convert::migrate_legacy(sketch, ids);
  EXPECT_EQ(sketch, once);
}

}  // namespace
}  // namespace ombric_part::testing
