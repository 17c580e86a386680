// Analytic-surface recognition on freeform bodies: NURBS boxes and cylinders come back with planes,
// cylinders, lines and circles; tolerances follow the body's gap; a body that would break comes back as it
// was; cancelling and progress.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/topo/validate.hpp"

#include "support/checks.hpp"
#include "support/bodies.hpp"
#include "support/nurbs_forms.hpp"

namespace {

using cadkernel::control::Control;
using cadkernel::control::Progress;
using cadkernel::control::ProgressFn;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
namespace analytic = cadkernel::ops::analytic;
namespace support = cadkernel::support;
using analytic::AnalyticFaces;
using Faces = std::vector<std::pair<std::size_t, std::uint8_t>>;
using cadkernel::math::PI;

std::pair<Solid, analytic::AnalyticReport> run(const Solid& s, AnalyticFaces sel) {
  auto r = analytic::make_analytic_faces_with(s, sel, Control{});
  // ASSERT_TRUE contains a bare return, so it does not compile in a function that returns a value;
  // EXPECT_TRUE records the failure instead.
  EXPECT_TRUE(r.has_value());
  return std::move(*r);
}

template <class K>
std::size_t edges_of(const Solid& s) {
  std::size_t n = 0;
  // as<K>() yields null when the curve is of another kind, so each edge adds 1 only if it holds a
  // K.
  for (const auto& e : s.edges) n += e.curve.as<K>() ? 1 : 0;
  return n;
}

TEST(AnalyticFaces, NurbsBoxBecomesPlanesAndLines) {
  const Solid box = support::nurbs_box({0, 0, 0}, {10, 20, 30});
  EXPECT_EQ(analytic::count(AnalyticFaces::All, box), 6u);
  EXPECT_EQ(analytic::count(AnalyticFaces::Flat, box), 6u);
  EXPECT_EQ(analytic::count(AnalyticFaces::Curved, box), 0u);

  const auto [flat, report] = run(box, AnalyticFaces::Flat);
  EXPECT_EQ(report.faces, (Faces{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
  // All twelve edges turn into lines whatever the face selection: the Curved run below reports the
  // same 12 while leaving every face alone.
  EXPECT_EQ(report.edges, 12u);
  EXPECT_EQ(report.kept, 0u);
  EXPECT_FALSE(report.note);
  for (const auto& f : flat.faces) EXPECT_TRUE(f.surface.as<Surface::Plane>());
  EXPECT_EQ(edges_of<Curve::Line>(flat), 12u);
  EXPECT_EQ(support::tags_of(flat), support::tags_of(box));
  support::expect_valid(flat, "flat");
  EXPECT_NEAR(support::volume(flat), 6000.0, 1e-6);
  EXPECT_EQ(flat.gap, 0.0);

  const auto [curved, none] = run(box, AnalyticFaces::Curved);
  EXPECT_TRUE(none.faces.empty());
  EXPECT_EQ(none.edges, 12u);
  // The six faces are planar, so Curved does not select them; kept stays 0 because it does not
  // count faces outside the selection.
  EXPECT_EQ(none.kept, 0u);
  for (const auto& f : curved.faces) EXPECT_TRUE(f.surface.as<Surface::Nurbs>());
  EXPECT_EQ(edges_of<Curve::Line>(curved), 12u);
  support::expect_valid(curved, "curved");
}

TEST(AnalyticFaces, NurbsCylinderBecomesCylindersAndCircles) {
  const Solid cyl = support::nurbs_form(support::cylinder(5, 10));
  ASSERT_TRUE(cadkernel::topo::validate::check(cyl, false).empty());
  EXPECT_EQ(analytic::count(AnalyticFaces::Curved, cyl), 2u);
  EXPECT_EQ(analytic::count(AnalyticFaces::Flat, cyl), 2u);
  // The seams are straight but still stored as NURBS curves, so they are in this count and have to
  // come off.
  const std::size_t arcs = edges_of<Curve::Nurbs>(cyl) - 2;  // every edge but the two seam lines

  const auto [curved, report] = run(cyl, AnalyticFaces::Curved);
  EXPECT_EQ(report.faces, (Faces{{0, 1}, {1, 1}}));
  EXPECT_EQ(report.edges, cyl.edges.size());
  EXPECT_EQ(edges_of<Curve::Circle>(curved), arcs);
  EXPECT_EQ(edges_of<Curve::Line>(curved), 2u);
  for (const std::size_t f : {0, 1}) EXPECT_NEAR(curved.faces[f].surface.as<Surface::Cylinder>()->r, 5.0, 1e-9);
  support::expect_valid(curved, "curved");
  // π · 5² · 10 = 785.3981634; the rounded literal uses up about 4e-7 of the 1e-6 tolerance.
  EXPECT_NEAR(support::volume(curved), 785.398163, 1e-6);

  const auto [all, every] = run(cyl, AnalyticFaces::All);
  EXPECT_EQ(every.faces, (Faces{{0, 1}, {1, 1}, {2, 0}, {3, 0}}));
  support::expect_valid(all, "all");
  EXPECT_NEAR(support::volume(all), 785.398163, 1e-6);
}

TEST(AnalyticFaces, NurbsPlateWithHolesComesBackWhole) {
  const Solid plate = support::nurbs_form(support::plate_with_holes(20, 16, 4, 2, 2, 2));
  const auto [exact, report] = run(plate, AnalyticFaces::All);
  ASSERT_EQ(report.faces.size(), plate.faces.size());
  // Faces 4 to 11 are the hole walls: eight cylinder faces, two for each of the four holes. The
  // rest are planes.
  for (const auto& [f, kind] : report.faces) EXPECT_EQ(kind, f >= 4 && f < 12 ? 1 : 0) << f;
  EXPECT_EQ(report.edges, plate.edges.size());
  support::expect_valid(exact, "plate");
  // The 20 × 16 × 4 block less four holes of radius 2 and depth 4: 1280 − 64π, about 1078.94.
  EXPECT_NEAR(support::volume(exact), 20.0 * 16.0 * 4.0 - 4.0 * PI * 4.0 * 4.0, 1e-6);
}

// A wire of one NURBS edge: only the edge pass has anything to do.
Solid wire(const NurbsCurve& c) {
  Solid s;
  const Vec3 a = c.point(c.t0()), b = c.point(c.t1());
  s.vertices.push_back(a);
  // A closed curve gets one vertex, so size() − 1 below is 0 and the edge starts and ends there.
  // An open one gets two, and the edge runs from 0 to 1.
  if (a.distance(b) > 1e-9) s.vertices.push_back(b);
  s.edges.push_back({Curve::Nurbs{std::make_shared<const NurbsCurve>(c)}, c.t0(), c.t1(), 0, s.vertices.size() - 1});
  return s;
}

TEST(AnalyticFaces, ArcsBecomeCirclesRunningTheirWay) {
  const Frame full{{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // A full turn gives an edge that closes on a single vertex; it is expected to stay NURBS and not
  // to be counted.
  const auto closed = run(wire(NurbsCurve::from_circle_arc(full, 2.0, 0.0, 2 * PI).value()), AnalyticFaces::All);
  EXPECT_EQ(closed.second.edges, 0u);
  EXPECT_TRUE(closed.first.edges[0].curve.as<Curve::Nurbs>());

  // Quarter arcs about axes facing every way, from several start angles.
  for (const Vec3 axis : {Vec3{0, 0, 1}, Vec3{0, 0, -1}, Vec3{1, 1, 0}, Vec3{-0.3, 0.2, -1}})
    for (const double start : {0.0, 1.0, 3.0, 5.5}) {
      // The second argument is the axis and the third fixes where angle 0 lies, so f.x and f.y can
      // serve as the reference circle below.
      const Frame f = Frame::new_({1, -1, 2}, axis, axis.any_perp());
      const auto arc = NurbsCurve::from_circle_arc(f, 4.0, start, start + PI / 2).value();
      const auto [out, report] = run(wire(arc), AnalyticFaces::All);
      ASSERT_EQ(report.edges, 1u);
      const auto& e = out.edges[0];
      const auto* c = e.curve.as<Curve::Circle>();
      ASSERT_TRUE(c);
      EXPECT_NEAR(c->r, 4.0, 1e-9);
      // The difference is signed: a circle whose axis pointed the other way would need a falling
      // range, −π/2, to trace the same arc.
      EXPECT_NEAR(e.t1 - e.t0, PI / 2, 1e-9);
      // Points are compared with the true circle at equal fractions of the angle, not with the
      // NURBS arc, whose parameter does not advance evenly with angle. For start 1.0 and k 0.5 the
      // angle is 1 + π/4. The circle's own zero angle is left free.
      for (const double k : {0.0, 0.3, 0.5, 1.0})
        EXPECT_LE(e.curve.eval(e.t0 + k * (e.t1 - e.t0)).distance(f.o + 4.0 * (std::cos(start + k * PI / 2) * f.x +
                                                                                   std::sin(start + k * PI / 2) * f.y)),
                  1e-9);
    }
}

// A flat patch of 1 mm diagonal twisted by δ at one corner.
Solid twisted(double delta, double gap) {
  // Side of a square whose diagonal is 1: s² + s² = 1. The tolerance cases below depend on this
  // size.
  const double s = 1.0 / std::sqrt(2.0);
  auto body = cadkernel::ops::bodies::sheet_from_surface(
      support::bilinear({0, 0, 0}, {s, 0, 0}, {0, s, 0}, {s, s, delta}));
  // The gap is set by hand and the geometry stays as it is, so a case can vary tolerance and
  // deviation separately.
  body->gap = gap;
  return std::move(*body);
}

TEST(AnalyticFaces, FaceToleranceFollowsGapAndSize) {
  // The best plane leaves the twist's saddle δ (u − ½)(v − ½), at most (5/12)² δ on the inner samples
  // (a little less across the patch's diagonal).
  constexpr double PER_TWIST = 0.1687;
  struct Case {
    double deviation;
    double gap;
    bool exact;  // the face gets the best fit (not always a plane: none fits the saddle exactly)
  };
  // The rows bracket the tolerance. With no gap it lies below 2e-6. With a gap of 0.01 it lies
  // between 9e-4 and 1.1e-3, far under the gap, so the 1 mm size limits it. With a gap of 5e-4 it
  // lies below 9e-4, so there the gap limits it.
  const Case cases[] = {
      {2e-6, 0.0, false}, {2e-6, 0.01, true}, {9e-4, 0.01, true}, {1.1e-3, 0.01, false}, {9e-4, 5e-4, false},
  };
  for (const auto& c : cases) {
    // The deviation grows in proportion to the twist, so dividing gives the corner height: 9e-4 /
    // 0.1687 is about 5.3e-3 mm.
    const Solid sheet = twisted(c.deviation / PER_TWIST, c.gap);
    const auto fit = analytic::best_fit(sheet, 0);
    ASSERT_TRUE(fit);
    // Within 2 % the two close cases stay apart: 9e-4 reaches at most 9.18e-4 and 1.1e-3 falls no
    // lower than 1.078e-3.
    EXPECT_NEAR(fit->deviation, c.deviation, 0.02 * c.deviation);
    const auto [out, report] = run(sheet, AnalyticFaces::All);
    EXPECT_EQ(report.faces.size(), c.exact ? 1u : 0u) << c.deviation << " at gap " << c.gap;
    EXPECT_EQ(report.kept, c.exact ? 0u : 1u) << c.deviation << " at gap " << c.gap;
    EXPECT_EQ(out.faces[0].surface.as<Surface::Nurbs>() == nullptr, c.exact) << c.deviation << " at gap " << c.gap;
  }
}

// Two faces on one plane sharing a straight edge and a bumpy one that meets the straight edge at each of
// its 17 samples. Recognition straightens the bumpy edge, which leaves the faces no area.
Solid lens(bool nurbs_faces) {
  std::vector<double> knots{0, 0, 0};
  std::vector<Vec3> ctrl{{0, 0, 0}};
  // Each of the 16 quadratic spans starts and ends on y = 0 with its middle control point at y =
  // 1, so it rises to 0.5 halfway. The doubled inner knots make the curve touch the line at every
  // k/16. Counts must agree: 33 control points + degree 2 + 1 = 36 knots.
  for (int k = 1; k <= 16; ++k) {
    ctrl.push_back({10.0 * (k - 0.5) / 16.0, 1.0, 0.0});
    ctrl.push_back({10.0 * k / 16.0, 0.0, 0.0});
    if (k < 16) knots.insert(knots.end(), {k / 16.0, k / 16.0});
  }
  knots.insert(knots.end(), {1, 1, 1});
  auto bumps = NurbsCurve::polynomial(2, knots, ctrl).value();
  Solid s;
  s.vertices = {{0, 0, 0}, {10, 0, 0}};
  s.edges.push_back({Curve::Nurbs{std::make_shared<const NurbsCurve>(bumps)}, 0.0, 1.0, 0, 1});
  s.edges.push_back({Curve::Line{{0, 0, 0}, {1, 0, 0}}, 0.0, 10.0, 0, 1});
  const auto patch = [](Vec3 a, Vec3 b, Vec3 c, Vec3 d) -> Surface {
    return Surface::Nurbs{std::make_shared<const NurbsSurface>(support::bilinear(a, b, c, d))};
  };
  const Surface up = nurbs_faces ? patch({-1, -1, 0}, {11, -1, 0}, {-1, 2, 0}, {11, 2, 0})
                                 : Surface(Surface::Plane{Frame{}});
  // Swapping the two middle corners exchanges u and v, which turns the normal over; the plane
  // variant does the same with its x and y axes.
  const Surface down = nurbs_faces ? patch({-1, -1, 0}, {-1, 2, 0}, {11, -1, 0}, {11, 2, 0})
                                   : Surface(Surface::Plane{Frame{{}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}}});
  // Each edge is used once forwards and once backwards, which closes the shell. This loop goes out
  // along the bumps and back along the line, clockwise from above, as a face looking down −z
  // needs; the other face runs the opposite way.
  s.faces.push_back({down, {{{0, true}, {1, false}}}, {}, 1, false});
  s.faces.push_back({up, {{{1, true}, {0, false}}}, {}, 2, false});
  return s;
}

TEST(AnalyticFaces, BodyThatWouldNotValidateComesBackAsItWas) {
  // With planes only the edge can change; with NURBS patches the faces are candidates too. Both
  // variants have to be undone.
  for (const bool nurbs_faces : {false, true}) {
    const Solid input = lens(nurbs_faces);
    ASSERT_TRUE(cadkernel::topo::validate::check(input, false).empty());
    const auto [out, report] = run(input, AnalyticFaces::All);
    ASSERT_TRUE(report.note);
    EXPECT_TRUE(report.note->starts_with("the exact body would not validate: face 0 loop 0: wrong orientation"))
        << *report.note;
    EXPECT_TRUE(report.faces.empty());
    EXPECT_EQ(report.edges, 0u);
    // After the body is put back, the two NURBS faces count as kept; faces that were planes from
    // the start do not.
    EXPECT_EQ(report.kept, nurbs_faces ? 2u : 0u);
    EXPECT_TRUE(out.edges[0].curve.as<Curve::Nurbs>());
    EXPECT_EQ(out.faces[1].surface, input.faces[1].surface);
  }
}

TEST(AnalyticFaces, UnchangedBodyIsReturnedWithoutMeasuring) {
  Solid box = support::box({0, 0, 0}, {1, 2, 3});
  // A value that measuring this exact box would not give, so finding 0.25 again shows that the gap
  // was carried over.
  box.gap = 0.25;
  const auto [out, report] = run(box, AnalyticFaces::All);
  EXPECT_EQ(out.gap, 0.25);
  EXPECT_TRUE(report.faces.empty() && report.edges == 0 && report.kept == 0 && !report.note);
  for (std::size_t f = 0; f < box.faces.size(); ++f) EXPECT_EQ(out.faces[f].surface, box.faces[f].surface);
}

TEST(AnalyticFaces, CancelAndProgress) {
  const Solid box = support::nurbs_box({0, 0, 0}, {10, 20, 30});
  std::vector<Progress> seen;
  Control control;
  // The flag is up before the call, so the run has to stop before it reports any face.
  control.cancel = std::make_shared<std::atomic<bool>>(true);
  control.progress = std::make_shared<const ProgressFn>([&](const Progress& p) { seen.push_back(p); });
  auto r = analytic::make_analytic_faces_with(box, AnalyticFaces::All, control);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_cancelled());
  EXPECT_EQ(r.error().display(), "stopped");
  EXPECT_TRUE(seen.empty());

  // Raised from the progress callback after the first face.
  control.cancel->store(false);
  // The flag is shared through a pointer, so raising it here reaches the running call; one report
  // out of six shows that it is checked again before the next face is reported.
  control.progress = std::make_shared<const ProgressFn>([&](const Progress& p) {
    seen.push_back(p);
    control.cancel->store(true);
  });
  r = analytic::make_analytic_faces_with(box, AnalyticFaces::All, control);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_cancelled());
  EXPECT_EQ(seen.size(), 1u);

  seen.clear();
  // The last callback left the flag raised, so it must be lowered, and that callback replaced, for
  // the run to finish.
  control.cancel->store(false);
  control.progress = std::make_shared<const ProgressFn>([&](const Progress& p) { seen.push_back(p); });
  ASSERT_TRUE(analytic::make_analytic_faces_with(box, AnalyticFaces::All, control));
  // One report per face; the twelve edges, which are converted as well, add none.
  ASSERT_EQ(seen.size(), 6u);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(seen[k].done, k + 1);
    EXPECT_EQ(seen[k].total, 6u);
    EXPECT_EQ(seen[k].stage, 7u);
  }
}

}  // namespace
