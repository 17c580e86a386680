// Sheets, wires and sewing: face and edge counts of planar and NURBS sheets, patches of closed
// surfaces, the sheet check, and sewing with its merge distances and validation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"

namespace {

using cadkernel::Error;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::BodyKind;
using cadkernel::topo::Solid;
using cadkernel::topo::builder::Piece;
using namespace cadkernel::profile;
using namespace cadkernel::ops::bodies;

using cadkernel::math::PI;

std::vector<Seg2> polyline(const std::vector<Vec2>& pts) {
  // The index wraps round, so the last point is joined back to the first: four points give four
  // segments, the last from pts[3] to pts[0]. Callers must not repeat the first point at the end,
  // as that would add a segment of no length.
  std::vector<Seg2> out;
  for (std::size_t i = 0; i < pts.size(); ++i) out.push_back(Seg2::line(pts[i], pts[(i + 1) % pts.size()]));
  return out;
}

std::vector<Seg2> rect(double x0, double y0, double w, double h) {
  // The corners run counter-clockwise from (x0, y0) as long as w and h are positive.
  return polyline({{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}});
}

// Edges used by two faces.
std::size_t shared_edges(const Solid& s) {
  std::size_t n = 0;
  // The comparison adds 0 or 1. A free edge has one use and is left out, and so is an edge with
  // three or more.
  for (const auto& uses : s.edge_faces()) n += uses.size() == 2;
  return n;
}

NurbsCurve circle_curve(double r, Vec3 centre) {
  Frame f;
  f.o = centre;
  return *NurbsCurve::from_circle_arc(f, r, 0, 2 * PI);
}

TEST(Sheet, FromProfile) {
  // The plane is z = 1 with its normal along +z, and the hole of radius 1 about (5, 3) lies well
  // inside the 10 by 6 rectangle.
  const auto p = Profile::new_(Frame::new_({0, 0, 1}, {0, 0, 1}, {1, 0, 0}), rect(0, 0, 10, 6),
                               {{Seg2::arc({5, 3}, 1, 0, 2 * PI)}});
  ASSERT_TRUE(p);
  const auto s = sheet_from_profile(*p);
  ASSERT_TRUE(s) << s.error().display();
  ASSERT_EQ(s->faces.size(), 1u);
  EXPECT_EQ(s->faces[0].tag, 2u);
  EXPECT_FALSE(s->faces[0].reversed);
  ASSERT_EQ(s->faces[0].loops.size(), 2u);
  EXPECT_EQ(s->faces[0].loops[0].size(), 4u);
  // The hole is given as a single full-turn arc but comes back as two edges, so the edges of a
  // loop need not match the profile's segments one to one.
  EXPECT_EQ(s->faces[0].loops[1].size(), 2u);
  EXPECT_EQ(s->kind(), BodyKind::Sheet);
  EXPECT_NEAR(s->faces[0].normal_at({1, 1, 1}).z, 1.0, 1e-12);
}

TEST(Sheet, OpenAndClosedNurbsSurfaces) {
  // Open bicubic patch: one face, four edges.
  cadkernel::geom::nurbs::surface::Net net(4, std::vector<Vec3>(4));
  // The sine lifts the control points out of a plane, and the four sides stay apart, so nothing is
  // closed or collapsed and the surface stays one patch.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) net[i][j] = {double(i), double(j), std::sin(i + 0.5 * j)};
  // Degree 3 with 4 control points needs 4 + 3 + 1 = 8 knots. Repeating each end four times makes
  // the patch reach its corner control points, which become the four vertices.
  const std::vector<double> k{0, 0, 0, 0, 1, 1, 1, 1};
  auto patch = NurbsSurface::new_(3, 3, k, k, net, cadkernel::geom::nurbs::surface::WeightNet(4, std::vector<double>(4, 1)));
  ASSERT_TRUE(patch);
  const auto one = sheet_from_surface(*patch);
  ASSERT_TRUE(one) << one.error().display();
  EXPECT_EQ(one->faces.size(), 1u);
  EXPECT_EQ(one->edges.size(), 4u);
  EXPECT_EQ(one->vertices.size(), 4u);
  EXPECT_EQ(one->faces[0].tag, 0u);

  // A tube: a circle revolved... rather a circle swept straight, closed along the circle only.
  const NurbsSurface tube = NurbsSurface::extrude(circle_curve(2, {}), {0, 0, 5});
  const auto patches = open_patches(tube);
  ASSERT_TRUE(patches);
  // The closed direction is cut in two, so that neither patch meets itself along a seam.
  EXPECT_EQ(patches->size(), 2u);
  const auto t = sheet_from_surface(tube);
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(t->faces.size(), 2u);
  EXPECT_EQ(shared_edges(*t), 2u);
  // Two patches have 8 sides. The two seams are each shared, which leaves 8 - 2 = 6 edges: 2 seams
  // and 4 half circles. Each end ring has 2 vertices.
  EXPECT_EQ(t->edges.size(), 6u);
  EXPECT_EQ(t->vertices.size(), 4u);
  EXPECT_EQ(t->kind(), BodyKind::Sheet);

  // A torus: a circle revolved a full turn, closed both ways.
  const auto torus = NurbsSurface::revolve(circle_curve(1, {4, 0, 0}).transform(cadkernel::math::Transform::rotation({4, 0, 0}, {1, 0, 0}, PI / 2)),
                                           {0, 0, 0}, {0, 0, 1}, 2 * PI);
  ASSERT_TRUE(torus);
  const auto quad = open_patches(*torus);
  ASSERT_TRUE(quad);
  // Both directions are closed and each is cut in two, giving 2 * 2 patches.
  EXPECT_EQ(quad->size(), 4u);
  const auto ts = sheet_from_surface(*torus);
  ASSERT_TRUE(ts) << ts.error().display();
  EXPECT_EQ(ts->faces.size(), 4u);
  // With both directions closed no free edge remains, so the result counts as a solid although it
  // was built as a sheet.
  EXPECT_EQ(ts->kind(), BodyKind::Solid);
  EXPECT_TRUE(cadkernel::topo::validate::check(*ts, false).empty());

  // A cone patch: a line from the axis revolved half a turn; its pole side is dropped.
  const auto cone = NurbsSurface::revolve(NurbsCurve::from_line({0, 0, 3}, {2, 0, 0}), {0, 0, 0}, {0, 0, 1}, PI);
  ASSERT_TRUE(cone);
  const auto c = sheet_from_surface(*cone);
  ASSERT_TRUE(c) << c.error().display();
  ASSERT_EQ(c->faces.size(), 1u);
  // The profile line starts on the axis at (0, 0, 3), so that side of the patch shrinks to a
  // point. Two straight sides and the half circle of radius 2 remain.
  EXPECT_EQ(c->faces[0].loops[0].size(), 3u);
}

TEST(Sheet, CheckedSheetGate) {
  const auto p = Profile::new_(Frame{}, rect(0, 0, 2, 2), {});
  const auto box = cadkernel::ops::sweep::extrude(*p, 1);
  ASSERT_TRUE(box);
  EXPECT_TRUE(checked_sheet(*box));
  Solid doubled = *box;
  // The copied face uses the same edges again, so each of its four edges now has three uses where
  // a closed body has two.
  doubled.faces.push_back(doubled.faces[0]);
  const auto r = checked_sheet(doubled);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), Error::Kind::Failed);
  const auto problems = cadkernel::topo::validate::check(doubled, true);
  ASSERT_FALSE(problems.empty());
  // The expected text is joined from the validator's own list, so the test pins the prefix, the
  // separator and the order of the problems but not their wording.
  std::string all = problems[0];
  for (std::size_t i = 1; i < problems.size(); ++i) all += "; " + problems[i];
  EXPECT_EQ(r.error().display(), "operation failed: invalid sheet: " + all);
}

TEST(Wire, FromCurves) {
  Frame f;
  const Curve circle = Curve::Circle{f, 2};
  // A full turn starts and ends at the same point, which the wire refuses. The two halves below
  // meet at angles 0 and PI, hence two vertices and two edges.
  const Piece full[] = {{circle, 0, 2 * PI}};
  EXPECT_EQ(wire_from_curves(full).error().display(), "invalid input: wire pieces must not be closed; split them");
  const Piece halves[] = {{circle, 0, PI}, {circle, PI, 2 * PI}};
  const auto w = wire_from_curves(halves);
  ASSERT_TRUE(w) << w.error().display();
  EXPECT_EQ(w->vertices.size(), 2u);
  EXPECT_EQ(w->edges.size(), 2u);
  EXPECT_EQ(w->kind(), BodyKind::Wire);
}

// One body per face of s, each holding only what that face uses.
std::vector<Solid> face_sheets(const Solid& s) {
  std::vector<Solid> out;
  for (const auto& f : s.faces) {
    // The copy starts with all vertices and edges of s but a single face. compact() then has to
    // drop what that face doesn't use, or the leftovers would go into the sewing too.
    Solid one{s.vertices, s.edges, {f}, 0.0};
    one.compact();
    out.push_back(std::move(one));
  }
  return out;
}

Solid square_sheet(Vec3 origin) {
  const auto p = Profile::new_(Frame::new_(origin, {0, 0, 1}, {1, 0, 0}), rect(0, 0, 1, 1), {});
  return *sheet_from_profile(*p);
}

TEST(Sew, BoxFacesCloseIntoASolid) {
  const auto p = Profile::new_(Frame{}, rect(0, 0, 3, 2), {});
  const auto box = cadkernel::ops::sweep::extrude(*p, 1);
  ASSERT_TRUE(box);
  const auto sheets = face_sheets(*box);
  for (const auto& s : sheets) EXPECT_EQ(s.kind(), BodyKind::Sheet);
  const auto sewn = sew(sheets);
  ASSERT_TRUE(sewn) << sewn.error().display();
  // Six separate faces bring 24 edges and 24 corners. Edges merge in pairs to 12 and corners in
  // threes to 8.
  EXPECT_EQ(sewn->faces.size(), 6u);
  EXPECT_EQ(sewn->edges.size(), 12u);
  EXPECT_EQ(sewn->vertices.size(), 8u);
  EXPECT_EQ(sewn->kind(), BodyKind::Solid);
  EXPECT_TRUE(cadkernel::topo::validate::check(*sewn, false).empty());
  // Sewing must keep the faces in input order with their tags and orientation, which is what
  // allows comparison by index.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(sewn->faces[i].tag, box->faces[i].tag);
    EXPECT_EQ(sewn->faces[i].reversed, box->faces[i].reversed);
  }
}

TEST(Sew, MergeDistances) {
  const Solid a = square_sheet({0, 0, 0});
  struct Case {
    double offset;
    std::size_t edges;
    std::size_t vertices;
  };
  // The second square touches the first along x = 1, shifted by the offset in y. At 5e-7 the
  // common side merges, giving 8 - 1 = 7 edges and 8 - 2 = 6 vertices. At 2e-6 nothing merges, and
  // the result is still a valid sheet.
  for (const Case c : {Case{5e-7, 7, 6}, Case{2e-6, 8, 8}}) {
    const Solid bodies[] = {a, square_sheet({1, c.offset, 0})};
    const auto s = sew(bodies);
    ASSERT_TRUE(s) << s.error().display();
    EXPECT_EQ(s->edges.size(), c.edges) << c.offset;
    EXPECT_EQ(s->vertices.size(), c.vertices) << c.offset;
    EXPECT_EQ(s->kind(), BodyKind::Sheet);
  }

  // Same ends, curves bulging apart by 0.05 in the middle: two edges between the same vertices.
  const auto lens = Profile::new_(Frame{}, {Seg2::line({0, 0}, {2, 0}), Seg2::arc({1, 0}, 1, 0, PI)}, {});
  // The circle about (1, -10) passes through (0, 0) and (2, 0), so its radius is sqrt(1 + 100). a0
  // is the angle of (2, 0) seen from the centre, and the sweep PI - 2 * a0 ends at (0, 0). Its top
  // is at sqrt(101) - 10, about 0.05 above the straight side of the lens.
  const double r = std::sqrt(101.0), a0 = std::atan2(10.0, 1.0);
  const auto cap = Profile::new_(
      Frame{}, {Seg2::arc({1, 0}, 1, PI, PI), Seg2::arc({1, -10}, r, a0, PI - 2 * a0)}, {});
  ASSERT_TRUE(lens);
  ASSERT_TRUE(cap) << cap.error().display();
  const Solid pair[] = {*sheet_from_profile(*lens), *sheet_from_profile(*cap)};
  const auto s = sew(pair);
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(s->vertices.size(), 2u);
  // Each outline brings two edges. Shared ends alone must not merge them, so all four stay, each
  // with one use.
  EXPECT_EQ(s->edges.size(), 4u);
  EXPECT_EQ(shared_edges(*s), 0u);
}

TEST(Sew, SingleEmptyAndFaultyInput) {
  const Solid one[] = {square_sheet({0, 0, 0})};
  const auto s = sew(one);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->faces.size(), 1u);
  EXPECT_EQ(s->edges.size(), 4u);
  EXPECT_EQ(s->faces[0].uv_center, one[0].faces[0].uv_center);

  // No input is not an error: the result is a body with nothing in it.
  const auto empty = sew({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->faces.empty() && empty->edges.empty() && empty->vertices.empty());

  // The same sheet twice lies face on face: every edge runs twice the same way.
  const Solid twice[] = {one[0], one[0]};
  const auto bad = sew(twice);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), Error::Kind::Failed);
  // rfind from position 0 compares only the start of the message, so the list of problems after
  // the prefix is free to change.
  EXPECT_EQ(bad.error().message().rfind("sewing produced an invalid body: ", 0), 0u) << bad.error().message();

  // An edge shorter than the weld distance collapses: the builder's sentence is passed on.
  Solid tiny;
  // The first two vertices are 5e-7 apart, so edge 0 has both its ends welded to one vertex when
  // the body is rebuilt.
  tiny.vertices = {{0, 0, 0}, {5e-7, 0, 0}, {0, 1, 0}};
  const auto line = [&](std::size_t a, std::size_t b) {
    const Vec3 d = tiny.vertices[b] - tiny.vertices[a];
    // The direction has unit length, so the parameter is the distance from vertex a and the edge's
    // range is 0 to its length.
    return cadkernel::topo::Edge{Curve::Line{tiny.vertices[a], d.unit()}, 0.0, d.length(), a, b};
  };
  tiny.edges = {line(0, 1), line(1, 2), line(2, 0)};
  cadkernel::topo::Face f{cadkernel::geom::surface::Surface::Plane{Frame{}}, {{{0, true}, {1, true}, {2, true}}}, {}, 7,
                          false};
  tiny.faces = {f};
  const Solid in[] = {tiny};
  const auto collapsed = sew(in);
  ASSERT_FALSE(collapsed);
  EXPECT_EQ(collapsed.error().kind(), Error::Kind::Failed);
  EXPECT_EQ(collapsed.error().message().rfind("an edge of the result has no length", 0), 0u)
      << collapsed.error().message();
}

}  // namespace
