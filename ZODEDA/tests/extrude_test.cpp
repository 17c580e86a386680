// Extrusion: counts, tags and cap placement, surface kinds and orientation, volumes against the
// profile's area, refusals, and the builder's problems passed on.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::Error;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using namespace cadkernel::profile;
using cadkernel::ops::sweep::extrude;
using cadkernel::ops::sweep::split_loops;
using cadkernel::support::tags_of;
using cadkernel::support::volume;
using cadkernel::support::watertight;

using cadkernel::math::PI;

std::vector<Seg2> closed_polyline(const std::vector<Vec2>& pts) {
  std::vector<Seg2> out;
  for (std::size_t i = 0; i < pts.size(); ++i) out.push_back(Seg2::line(pts[i], pts[(i + 1) % pts.size()]));
  return out;
}

std::vector<Seg2> square(double x0, double y0, double s) {
  return closed_polyline({{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}});
}

void expect_valid_closed(const Solid& s) {
  EXPECT_EQ(s.kind(), cadkernel::topo::BodyKind::Solid);
  const auto problems = cadkernel::topo::validate::check(s, false);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(s.gap, 0.0);
}

// Height of a planar face's surface along the world z axis.
double plane_z(const Solid& s, std::size_t face) { return s.faces[face].surface.as<Surface::Plane>()->f.o.z; }

TEST(Extrude, SquareBox) {
  const auto p = Profile::new_(Frame{}, square(0, 0, 10), {});
  ASSERT_TRUE(p);
  const auto up = extrude(*p, 5);
  ASSERT_TRUE(up) << up.error().display();
  EXPECT_EQ(up->faces.size(), 6u);
  EXPECT_EQ(up->edges.size(), 12u);
  EXPECT_EQ(up->vertices.size(), 8u);
  EXPECT_EQ(tags_of(*up), (std::vector<std::uint64_t>{10, 11, 12, 13, 1, 2}));
  expect_valid_closed(*up);
  EXPECT_NEAR(volume(*up), 500.0, 1e-9);
  EXPECT_TRUE(up->faces[4].reversed);
  EXPECT_FALSE(up->faces[5].reversed);
  EXPECT_EQ(plane_z(*up, 4), 0.0);
  EXPECT_EQ(plane_z(*up, 5), 5.0);
  // The side along +x faces −y.
  EXPECT_NEAR(up->faces[0].normal_at({5, 0, 2}).y, -1.0, 1e-12);
  const auto mesh = cadkernel::tess::tessellate(*up, {0.01, 0.3});
  EXPECT_TRUE(watertight(mesh));
  EXPECT_NEAR(mesh.volume(), 500.0, 1e-9);

  const auto down = extrude(*p, -5);
  ASSERT_TRUE(down);
  expect_valid_closed(*down);
  EXPECT_NEAR(volume(*down), 500.0, 1e-9);
  EXPECT_EQ(tags_of(*down), (std::vector<std::uint64_t>{10, 11, 12, 13, 1, 2}));
  EXPECT_EQ(plane_z(*down, 4), -5.0);
  EXPECT_EQ(plane_z(*down, 5), 0.0);
}

TEST(Extrude, FullCircleMakesTwoHalfCylinders) {
  const auto p = Profile::new_(Frame{}, {Seg2::arc({1, 2}, 3, 0, 2 * PI)}, {});
  ASSERT_TRUE(p);
  const auto s = extrude(*p, 4);
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(tags_of(*s), (std::vector<std::uint64_t>{10, 10, 1, 2}));
  EXPECT_EQ(s->edges.size(), 6u);
  EXPECT_EQ(s->vertices.size(), 4u);
  for (std::size_t f : {0u, 1u}) {
    EXPECT_NE(s->faces[f].surface.as<Surface::Cylinder>(), nullptr);
    EXPECT_FALSE(s->faces[f].reversed);
  }
  EXPECT_EQ(s->faces[2].loops[0].size(), 2u);
  EXPECT_EQ(s->faces[3].loops[0].size(), 2u);
  expect_valid_closed(*s);
  EXPECT_NEAR(volume(*s), PI * 9 * 4, 1e-9);
}

TEST(Extrude, HolesPointIntoTheHoleAndKeepTheirTags) {
  const auto tri = Profile::new_(Frame{}, square(0, 0, 10), {closed_polyline({{2, 2}, {6, 2}, {4, 6}})});
  ASSERT_TRUE(tri);
  const auto t = extrude(*tri, 3);
  ASSERT_TRUE(t) << t.error().display();
  EXPECT_EQ(tags_of(*t), (std::vector<std::uint64_t>{10, 11, 12, 13, 16, 15, 14, 1, 2}));
  expect_valid_closed(*t);
  EXPECT_NEAR(volume(*t), (100.0 - 8.0) * 3.0, 1e-9);

  const auto round = Profile::new_(Frame{}, square(0, 0, 10), {{Seg2::arc({5, 5}, 2, 0, 2 * PI)}});
  ASSERT_TRUE(round);
  const auto r = extrude(*round, 2);
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->faces.size(), 8u);
  for (std::size_t f : {4u, 5u}) {
    EXPECT_NE(r->faces[f].surface.as<Surface::Cylinder>(), nullptr);
    EXPECT_TRUE(r->faces[f].reversed);
    EXPECT_EQ(r->faces[f].tag, 14u);
  }
  EXPECT_EQ(r->faces[6].loops.size(), 2u);
  EXPECT_EQ(r->faces[7].loops.size(), 2u);
  expect_valid_closed(*r);
  EXPECT_NEAR(volume(*r), (100.0 - PI * 4) * 2, 1e-9);
  const auto mesh = cadkernel::tess::tessellate(*r, {0.001, 0.1});
  EXPECT_TRUE(watertight(mesh));
  EXPECT_NEAR(mesh.volume(), volume(*r), 0.05);
  // The hole's wall faces its axis.
  EXPECT_NEAR(r->faces[4].normal_at({7, 5, 1}).x, -1.0, 1e-12);
}

TEST(Extrude, ArcPiecesAndSplineLoops) {
  // Three quarters of a disc: the arc becomes two faces of 3π/4.
  const auto pac = Profile::new_(Frame{},
                                 {Seg2::line({0, 0}, {2, 0}), Seg2::arc({0, 0}, 2, 0, 1.5 * PI), Seg2::line({0, -2}, {0, 0})},
                                 {});
  ASSERT_TRUE(pac) << pac.error().display();
  const auto s = extrude(*pac, 1);
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(tags_of(*s), (std::vector<std::uint64_t>{10, 11, 11, 12, 1, 2}));
  expect_valid_closed(*s);
  EXPECT_NEAR(volume(*s), 0.75 * PI * 4, 1e-9);

  // A closed spline loop is cut at the middle of its domain into two ruled faces.
  const std::vector<Vec2> ctrl{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
  const auto spline = Spline2::new_(2, {0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1}, ctrl, {1, 1, 1, 1, 1});
  ASSERT_TRUE(spline);
  const auto sp = Profile::new_(Frame{}, {Seg2::spline(*spline)}, {});
  ASSERT_TRUE(sp);
  const auto r = extrude(*sp, 2);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(tags_of(*r), (std::vector<std::uint64_t>{10, 10, 1, 2}));
  EXPECT_NE(r->faces[0].surface.as<Surface::Nurbs>(), nullptr);
  expect_valid_closed(*r);
  // Area by Green's theorem over a fine run of the curve.
  double area = 0.0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const auto a = spline->curve.point(double(i) / n), b = spline->curve.point(double(i + 1) / n);
    area += 0.5 * (a.x * b.y - b.x * a.y);
  }
  EXPECT_NEAR(volume(*r), std::fabs(area) * 2, 1e-5);
}

// Area enclosed by a spline and the two lines from its ends to the origin, by Green's theorem over a fine run.
double fan_area(const Spline2& s) {
  double twice = 0.0;
  const int n = 50000;
  for (int i = 0; i < n; ++i) {
    const auto a = s.curve.point(s.u0() + (s.u1() - s.u0()) * i / n);
    const auto b = s.curve.point(s.u0() + (s.u1() - s.u0()) * (i + 1) / n);
    twice += a.x * b.y - b.x * a.y;
  }
  return std::fabs(twice) / 2;
}

TEST(Extrude, SplineWithAVanishingEndTangentIsValid) {
  // A repeated end control point stops the spline at that end: the swept face's derivative across it vanishes
  // along the whole side, where point inversion once stuck and left the side "off" its own surface.
  auto check = [](const std::vector<Vec2>& ctrl, const std::vector<double>& w, const std::string& what) {
    std::vector<double> knots(ctrl.size() + 1 == 4 ? 6 : 8, 0.0);
    for (std::size_t i = knots.size() / 2; i < knots.size(); ++i) knots[i] = 1.0;
    const auto spline = Spline2::new_(knots.size() - ctrl.size() - 1, knots, ctrl, w);
    ASSERT_TRUE(spline) << what;
    const Vec2 a = ctrl.front(), b = ctrl.back();
    const auto p = Profile::new_(Frame{}, {Seg2::line({0, 0}, a), Seg2::spline(*spline), Seg2::line(b, {0, 0})}, {});
    ASSERT_TRUE(p) << what << ": " << p.error().display();
    const auto body = extrude(*p, 3);
    ASSERT_TRUE(body) << what << ": " << body.error().display();
    expect_valid_closed(*body);
    EXPECT_NEAR(volume(*body), fan_area(*spline) * 3, 1e-7 * fan_area(*spline)) << what;
    const auto mesh = cadkernel::tess::tessellate(*body, {0.01, 0.3});
    EXPECT_TRUE(watertight(mesh)) << what;
    EXPECT_NEAR(mesh.volume(), fan_area(*spline) * 3, 0.05 * fan_area(*spline)) << what;
  };
  // The reproduction: a quadratic whose last two control points coincide (it runs along x + y = 10).
  check({{10, 0}, {0, 10}, {0, 10}}, {1, 0.7071, 1}, "quadratic");
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(0.3, 1.2), wt(0.6, 1.6), r(0.5, 20);
  for (int n = 0; n < 16; ++n) {
    const double s = r(rng);
    const Vec2 a{s, 0}, b{0, s * u(rng)}, c{s * u(rng), s * u(rng)};
    std::vector<Vec2> ctrl = n % 2 == 0 ? std::vector<Vec2>{a, c, b, b} : std::vector<Vec2>{a, a, c, b};
    if (n % 3 == 0) ctrl = n % 2 == 0 ? std::vector<Vec2>{a, c, b} : std::vector<Vec2>{a, a, b};
    std::vector<double> w;
    for (std::size_t i = 0; i < ctrl.size(); ++i) w.push_back(wt(rng));
    check(ctrl, w, "case " + std::to_string(n));
  }
}

TEST(Extrude, CapWhoseHoleSideLinesUpWithACornerMeshesClosed) {
  // Hole corners (-0.875, -1.5) and (-0.5, 0.625) lie in line with the outer corner (-0.125, 2.75): the caps'
  // ear-cutting once left the middle one on a triangle's side, a crack against the hole's wall.
  const auto p = Profile::new_(Frame{},
                               closed_polyline({{2, 0.125}, {3.25, 3.5}, {-0.125, 2.75}, {-3, 3.125}, {-4.25, 0.25},
                                         {-3, -3.5}, {0.125, -4.5}, {1.75, -1.625}}),
                               {closed_polyline({{0.75, -0.375}, {0.5, -2}, {-0.375, -1}}),
                                closed_polyline({{-0.5, 0.625}, {-0.875, -1.5}, {-2.125, 0.5}})});
  ASSERT_TRUE(p) << p.error().display();
  const auto s = extrude(*p, 2);
  ASSERT_TRUE(s) << s.error().display();
  const auto mesh = cadkernel::tess::tessellate(*s, {0.1, 0.5});
  EXPECT_TRUE(watertight(mesh));
  EXPECT_NEAR(mesh.volume(), volume(*s), 1e-9);
}

TEST(Extrude, VolumeIsAreaTimesDistanceOnAnyFrame) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n = 0; n < 40; ++n) {
    // A convex polygon: points on an ellipse at sorted angles.
    const int k = 3 + n % 7;
    std::vector<double> ang;
    for (int i = 0; i < k; ++i) ang.push_back(2 * PI * (i + 0.4 * u(rng) + 0.5) / k);
    std::vector<Vec2> pts;
    for (double a : ang) pts.push_back({3 * std::cos(a) + u(rng) * 0.01, 2 * std::sin(a)});
    double area = 0.0;
    for (int i = 0; i < k; ++i) area += 0.5 * pts[i].cross(pts[(i + 1) % k]);
    const Frame f = Frame::new_({u(rng) * 50, u(rng) * 50, u(rng) * 50}, {u(rng), u(rng), u(rng) + 0.1}, {u(rng), 1, 0});
    const double d = (n % 2 ? -1 : 1) * (0.5 + 3 * (u(rng) + 1));
    const auto p = Profile::new_(f, closed_polyline(pts), {});
    ASSERT_TRUE(p) << n;
    const auto s = extrude(*p, d);
    ASSERT_TRUE(s) << n << s.error().display();
    expect_valid_closed(*s);
    EXPECT_EQ(s->faces.size(), std::size_t(k + 2));
    EXPECT_EQ(s->edges.size(), std::size_t(3 * k));
    EXPECT_EQ(s->vertices.size(), std::size_t(2 * k));
    const double c = std::fabs(area * d);
    EXPECT_NEAR(cadkernel::integrate::solid_integrals_about(*s, f.o).volume, c,
                1e-9 * std::max(1.0, c))
        << n;
  }
}

// A line crossing its neighbouring arc exactly at a polygon sample of the arc: the sampled polygon only
// touches itself there, and the extrusion's mesh was left open.
TEST(Extrude, ArcCrossingItsLineAtASamplePointIsRefused) {
  const Frame f = Frame::new_({1, 2, 3}, {0, 0, -1}, {1, 0, 0});
  const std::vector<Seg2> loop{Seg2::line({-1, -8}, {-8, -1}), Seg2::arc({-8, -4.5}, 3.5, PI / 2, -PI),
                               Seg2::line({-8, -8}, {-1, -8})};
  const auto p = Profile::new_(f, loop, {});
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().display(), "invalid profile: outer: loop touches itself at (-4.5, -4.5)");
}

// Loops in which a line or another arc passes through a polygon sample point of an arc: crossing there is
// refused as the loop crossing or touching itself; passing beside it leaves a valid body with a closed mesh.
TEST(Extrude, LoopsThroughArcSamplePointsAreRefusedOrClosed) {
  std::mt19937_64 rng(81);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto self_crossing = [](const cadkernel::Result<Profile>& p) {
    if (p) return false;
    const std::string m = p.error().display();
    return m.starts_with("invalid profile: outer: loop touches itself at") ||
           m == "invalid profile: outer: loop intersects itself";
  };
  int built = 0;
  for (int i = 0; i < 160; ++i) {
    const int kind = i % 4;
    const Vec2 c{20 * unit(rng) - 10, 20 * unit(rng) - 10};
    const double r = 0.5 + 10 * unit(rng), start = 2 * PI * unit(rng);
    const double turn = kind == 3 ? 0.4 + 0.8 * unit(rng) : 0.4 + 1.4 * unit(rng);
    const Seg2 arc = Seg2::arc(c, r, start, (i % 8 < 4 ? 1 : -1) * turn * PI);
    const std::size_t n = arc.samples();
    const std::size_t k = kind == 3 ? n / 2 : 1 + static_cast<std::size_t>(unit(rng) * double(n - 1)) % (n - 1);
    const Vec2 x = arc.eval(double(k) / double(n)), a = arc.start(), b = arc.end();
    // The arc's tangent at x along its run, and the outward normal.
    const Vec2 out = (x - c) / r;
    const Vec2 along = arc.as<Seg2::Arc>()->sweep > 0 ? Vec2{-out.y, out.x} : Vec2{out.y, -out.x};
    std::vector<Seg2> loop;
    double gap = 0.0;
    if (kind == 0) {
      // The line into the arc's start runs through x.
      const Vec2 p = a + (x - a) * (1.3 + 2 * unit(rng));
      loop = {Seg2::line(p, a), arc, Seg2::line(b, p)};
    } else if (kind == 1) {
      // A line away from the arc crosses it at x.
      const double t = 0.3 + (PI - 0.6) * unit(rng);
      const Vec2 v = along * std::cos(t) + out * std::sin(t);
      const Vec2 p = x + v * (r * (0.5 + 2 * unit(rng))), q = x - v * (r * (0.5 + 2 * unit(rng)));
      loop = {arc, Seg2::line(b, p), Seg2::line(p, q), Seg2::line(q, a)};
    } else if (kind == 2) {
      // The next arc leaves the end of this one and crosses it at x.
      const Vec2 m = (b + x) * 0.5, bx = (x - b) / (x - b).length();
      Vec2 centre;
      do centre = m + Vec2{-bx.y, bx.x} * (r * (4 * unit(rng) - 2));
      while ((centre - c).length() < 0.1 * r);
      const double r2 = (b - centre).length();
      const double from = std::atan2(b.y - centre.y, b.x - centre.x), to = std::atan2(x.y - centre.y, x.x - centre.x);
      // The shorter way round to x, and on past it.
      const double ccw = cadkernel::math::turn_remainder(to - from);
      const Seg2 next = Seg2::arc(centre, r2, from, (ccw < PI ? ccw : ccw - 2 * PI) * (1.1 + 0.3 * unit(rng)));
      loop = {arc, next, Seg2::line(next.end(), a)};
    } else {
      // Lines closing the arc's bulge, one of them tangent to the arc at x, moved out by a small gap.
      gap = i % 16 == 3 ? 0.0 : std::pow(10.0, -7 + 6 * unit(rng));
      const Vec2 p = x + out * gap + along * (2 * r), q = x + out * gap - along * (2 * r);
      loop = {arc, Seg2::line(b, p), Seg2::line(p, q), Seg2::line(q, a)};
    }
    const Frame f =
        Frame::new_({unit(rng), unit(rng), unit(rng)}, {0, i % 3 ? 0.0 : 1.0, i % 2 ? -1.0 : 1.0}, {1, 0, 0});
    const auto p = Profile::new_(f, loop, {});
    const std::string what = std::to_string(i) + " kind " + std::to_string(kind) + " gap " + std::to_string(gap);
    if (kind < 3 || gap < 1e-6) {
      EXPECT_TRUE(self_crossing(p)) << what << ": " << (p ? "accepted" : p.error().display());
      continue;
    }
    if (!p) {
      EXPECT_LT(gap, 1e-4) << what << ": " << p.error().display();
      continue;
    }
    ++built;
    const auto s = extrude(*p, i % 2 ? -1.0 : 2.0);
    ASSERT_TRUE(s) << what << ": " << s.error().display();
    expect_valid_closed(*s);
    cadkernel::support::expect_watertight(*s, what);
  }
  EXPECT_GT(built, 20);
}

TEST(Extrude, Refusals) {
  const auto p = Profile::new_(Frame{}, square(0, 0, 10), {});
  ASSERT_TRUE(p);
  struct Case {
    double d;
    const char* want;
  };
  const Case cases[] = {
      {1e-6, "invalid input: extrusion distance must be finite and non-zero, got 0.000001"},
      {-1e-6, "invalid input: extrusion distance must be finite and non-zero, got -0.000001"},
      {0.0, "invalid input: extrusion distance must be finite and non-zero, got 0"},
      {NAN, "invalid input: extrusion distance must be finite and non-zero, got NaN"},
      {-INFINITY, "invalid input: extrusion distance must be finite and non-zero, got -inf"},
      {-1e31, "invalid input: extrusion distance must be at most 1e30, got -10000000000000000000000000000000"},
      {2e30, "invalid input: extrusion distance must be at most 1e30, got 2000000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    const auto r = extrude(*p, c.d);
    ASSERT_FALSE(r) << c.d;
    EXPECT_EQ(r.error().display(), c.want);
  }
  EXPECT_TRUE(extrude(*p, 1.1e-6));
  EXPECT_TRUE(extrude(*p, -1.1e-6));
  EXPECT_TRUE(extrude(*p, 1e30));

  Frame bad;
  bad.o.x = INFINITY;
  // The distance is checked before the plane.
  EXPECT_EQ(extrude(p->on_plane(bad), 0).error().kind(), Error::Kind::InvalidInput);
  EXPECT_EQ(extrude(p->on_plane(bad), 1).error().display(), "invalid input: the profile's plane is not finite");

  // A frame squashed along x welds the ends of the circle's halves: the builder's sentence comes back.
  Frame squashed;
  squashed.x = {1e-8, 0, 0};
  const auto disc = Profile::new_(Frame{}, {Seg2::arc({0, 0}, 5, 0, 2 * PI)}, {});
  const auto w = extrude(disc->on_plane(squashed), 1);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind(), Error::Kind::Failed);
  EXPECT_EQ(w.error().message().rfind("an edge of the result has no length (both its ends at ", 0), 0u)
      << w.error().message();
}

TEST(SplitLoops, PiecesCarryTheirSegmentTags) {
  auto p = Profile::new_(Frame{}, {Seg2::line({-1, 0}, {1, 0}), Seg2::arc({0, 0}, 1, 0, PI)},
                         {{Seg2::arc({0, 0.5}, 0.2, 0, 2 * PI)}});
  ASSERT_TRUE(p);
  auto q = std::move(*p).with_tags({{5, 6}, {9}});
  ASSERT_TRUE(q);
  const auto loops = split_loops(*q);
  ASSERT_EQ(loops.size(), 2u);
  ASSERT_EQ(loops[0].size(), 2u);
  EXPECT_EQ(loops[0][1].second, 6u);
  ASSERT_EQ(loops[1].size(), 2u);
  EXPECT_EQ(loops[1][0].second, 9u);
  EXPECT_EQ(loops[1][1].second, 9u);
  EXPECT_DOUBLE_EQ(loops[1][0].first.as<Seg2::Arc>()->sweep, -PI);
  // Mismatched lists are cut to the shorter one.
  Profile broken = *q;
  broken.tags = {{5}};
  const auto cut = split_loops(broken);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].size(), 1u);
}

}  // namespace
