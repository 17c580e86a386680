// Revolved profiles that touch the axis (spline, rational arc, analytic arc, mixed; full and partial turns):
// volumes against Pappus by fine quadrature along the profile, validity, closed meshes at fine chords, and
// point classification against the profile's own radius at each height.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "support/checks.hpp"
#include "support/bodies.hpp"

namespace {

using cadkernel::support::expect_valid;
using cadkernel::support::volume;
using cadkernel::support::watertight;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::profile::Spline2;
using cadkernel::query::SolidIndex;
using cadkernel::topo::facepoly::Loc;
namespace sweep = cadkernel::ops::sweep;
namespace nurbs = cadkernel::geom::nurbs::curve;
using cadkernel::math::PI;

Seg2 spline(std::size_t degree, std::vector<double> knots, std::vector<Vec2> ctrl, std::vector<double> weights) {
  auto s = Spline2::new_(degree, std::move(knots), ctrl, std::move(weights));
  EXPECT_TRUE(s.has_value()) << s.error().display();
  return Seg2::spline(*s);
}

Seg2 bezier(std::vector<Vec2> ctrl, std::vector<double> weights = {}) {
  const std::size_t p = ctrl.size() - 1;
  std::vector<double> knots(p + 1, 0.0);
  knots.resize(2 * p + 2, 1.0);
  if (weights.empty()) weights.assign(ctrl.size(), 1.0);
  return spline(p, std::move(knots), std::move(ctrl), std::move(weights));
}

// A closed profile in the xy plane whose pieces run up the y axis from (0, 0) and whose last piece returns
// down the axis; every piece is a graph x(y) with x ≥ 0.
struct PoleShape {
  std::string name;
  std::vector<Seg2> up;  // from the axis at y = 0 to the axis or a rim at the top
  double top = 0.0;
};

Profile profile_of(const PoleShape& s) {
  std::vector<Seg2> loop = s.up;
  const Vec2 end = loop.back().end();
  if (std::abs(end.x) > 1e-9) loop.push_back(Seg2::line(end, {0.0, end.y}));
  loop.push_back(Seg2::line({0.0, end.y}, {0.0, 0.0}));
  auto p = Profile::new_(Frame{}, std::move(loop), {});
  EXPECT_TRUE(p.has_value()) << s.name << ": " << p.error().display();
  return *p;
}

std::vector<PoleShape> shapes() {
  std::vector<PoleShape> out;
  {
    const std::vector<Vec3> pts{{0, 0, 0}, {2, 1, 0}, {3, 2, 0}, {2, 3, 0}, {0, 4, 0}};
    const auto c = nurbs::NurbsCurve::interpolate(pts, 3);
    std::vector<Vec2> ctrl;
    for (const Vec3 q : c->ctrl) ctrl.push_back({q.x, q.y});
    out.push_back({"interpolated dome", {spline(c->degree, c->knots, ctrl, c->weights)}, 4});
  }
  const double w = std::sqrt(0.5);
  out.push_back({"rational half circle",
                 {spline(2, {0, 0, 0, .5, .5, 1, 1, 1}, {{0, 0}, {2, 0}, {2, 2}, {2, 4}, {0, 4}}, {1, w, 1, w, 1})},
                 4});
  out.push_back({"flat cubic", {bezier({{0, 0}, {3, 0}, {3, 4}, {0, 4}})}, 4});
  out.push_back({"quadratic arch", {bezier({{0, 0}, {4, 1.5}, {0, 3}})}, 3});
  out.push_back({"spline, line and arc",
                 {bezier({{0, 0}, {1.5, 0.2}, {2, 2}}), Seg2::line({2, 2}, {2, 3}), Seg2::arc({0, 3}, 2, 0, PI / 2)},
                 5});
  out.push_back({"one end on the axis", {bezier({{0, 0}, {2.5, 0.5}, {1.5, 2}, {2, 3}}, {1, 0.7, 1.6, 1})}, 3});
  // Random rational splines from the axis to the axis, rising monotonically.
  std::mt19937_64 rng(20);
  std::uniform_real_distribution<double> x(0.4, 3.0), w8(0.8, 1.25), dy(0.3, 1.2);
  for (int k = 0; k < 3; ++k) {
    const std::size_t degree = 2 + k % 2, n = degree + 2 + k;
    std::vector<Vec2> ctrl{{0, 0}};
    std::vector<double> weights{1};
    double y = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      y += dy(rng);
      ctrl.push_back({x(rng), y});
      weights.push_back(w8(rng));
    }
    ctrl.push_back({0, y + dy(rng)});
    weights.push_back(1);
    std::vector<double> knots(degree + 1, 0.0);
    for (std::size_t i = 1; i + degree < n; ++i) knots.push_back(double(i) / double(n - degree));
    knots.resize(n + degree + 1, 1.0);
    out.push_back({"random spline " + std::to_string(k), {spline(degree, knots, ctrl, weights)}, ctrl.back().y});
  }
  return out;
}

// (θ / 2) ∮ x² dy along the profile, by 8-point Gauss–Legendre on 4000 pieces of every segment.
double pappus(const Profile& p, double angle) {
  static constexpr double X[] = {0.1834346424956498, 0.525532409916329, 0.7966664774136267, 0.9602898564975363};
  static constexpr double W[] = {0.362683783378362, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
  double sum = 0;
  for (const Seg2& seg : p.outer) {
    const auto c = seg.to_curve(p.frame);
    const int n = 4000;
    const double h = (c.t1 - c.t0) / n;
    for (int i = 0; i < n; ++i) {
      const double mid = c.t0 + (i + 0.5) * h;
      for (int j = 0; j < 4; ++j) {
        for (const double s : {-1.0, 1.0}) {
          const double t = mid + s * X[j] * h / 2;
          const Vec3 q = c.curve.eval(t);
          sum += W[j] * h / 2 * q.x * q.x * c.curve.deriv(t).y;
        }
      }
    }
  }
  return std::abs(angle / 2 * sum);
}

// The profile's radius at height y (by bisection on the rising segments), 0 outside them.
double radius_at(const PoleShape& s, double y) {
  for (const Seg2& seg : s.up) {
    double a = 0, b = 1;
    if (!(seg.start().y <= y && y <= seg.end().y)) continue;
    for (int i = 0; i < 60; ++i) {
      const double m = (a + b) / 2;
      (seg.eval(m).y < y ? a : b) = m;
    }
    return seg.eval((a + b) / 2).x;
  }
  return 0;
}

TEST(RevolvePoles, VolumesMatchPappusAndBodiesAreValid) {
  for (const PoleShape& s : shapes()) {
    const Profile p = profile_of(s);
    for (const double angle : {2 * PI, PI / 2, 1.5 * PI}) {
      // The random splines through a full turn only, to keep the suite quick.
      if (angle != 2 * PI && s.name.starts_with("random")) continue;
      const std::string what = s.name + " through " + std::to_string(angle);
      const auto body = sweep::revolve(p, 0, 0, 0, 1, angle);
      ASSERT_TRUE(body.has_value()) << what << ": " << body.error().display();
      expect_valid(*body, what);
      const double want = pappus(p, angle);
      EXPECT_NEAR(volume(*body), want, 1e-9 * want) << what;
    }
  }
}

TEST(RevolvePoles, IntegralsDoNotDependOnWhichParameterRunsAlongTheProfile) {
  // Transposed nets put the poles on collapsed rows (u at an end) instead of columns: the boundary has no
  // edge along them, at the far end of u as well as at the near one, and on both ends at once.
  for (const PoleShape& s : shapes()) {
    const auto body = sweep::revolve(profile_of(s), 0, 0, 0, 1, 1.5 * PI);
    ASSERT_TRUE(body.has_value());
    auto turned = *body;
    for (auto& f : turned.faces) {
      const auto* n = f.surface.as<cadkernel::geom::surface::Surface::Nurbs>();
      if (!n) continue;
      f.surface = cadkernel::geom::surface::Surface::Nurbs{
          std::make_shared<const cadkernel::geom::nurbs::surface::NurbsSurface>(n->s->transposed())};
      f.reversed = !f.reversed;
      f.uv_center = {f.uv_center.y, f.uv_center.x};
    }
    EXPECT_TRUE(cadkernel::topo::validate::check(turned, false).empty()) << s.name;
    const auto a = cadkernel::integrate::solid_integrals_about(*body, {0.5, 1, 0.25});
    const auto b = cadkernel::integrate::solid_integrals_about(turned, {0.5, 1, 0.25});
    // The quadratures differ (the inner integral runs along the profile in one of them).
    EXPECT_NEAR(b.volume, a.volume, 1e-9 * a.volume) << s.name;
    EXPECT_NEAR(b.area, a.area, 1e-9 * a.area) << s.name;
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(b.second_moment[k], a.second_moment[k], 1e-8 * a.area) << s.name;
  }
}

TEST(RevolvePoles, MeshesCloseAtFineChords) {
  const auto all = shapes();
  for (const PoleShape& s : all) {
    const auto body = sweep::revolve(profile_of(s), 0, 0, 0, 1, 2 * PI);
    ASSERT_TRUE(body.has_value());
    const double want = pappus(profile_of(s), 2 * PI);
    for (const double chord : {0.1, 0.01, 0.001}) {
      // The finest chord on the first three shapes only, to keep the suite quick.
      if (chord < 0.005 && &s - all.data() >= 3) continue;
      const auto mesh = cadkernel::tess::tessellate(*body, {chord, 0.5});
      EXPECT_TRUE(watertight(mesh)) << s.name << " at chord " << chord;
      EXPECT_NEAR(mesh.volume(), want, 0.05 * want) << s.name << " at chord " << chord;
    }
  }
}

TEST(RevolvePoles, ClassificationMatchesTheProfile) {
  std::mt19937_64 rng(7);
  for (const PoleShape& s : shapes()) {
    const auto body = sweep::revolve(profile_of(s), 0, 0, 0, 1, 2 * PI);
    ASSERT_TRUE(body.has_value());
    const SolidIndex index = SolidIndex::new_(*body);
    std::uniform_real_distribution<double> coord(-3.5, 3.5), height(-0.5, s.top + 0.5), near(-0.05, 0.05);
    int wrong = 0, tried = 0;
    for (int k = 0; k < 300; ++k) {
      // Half the points anywhere around the body, half close to the axis near either pole.
      Vec3 q{coord(rng), height(rng), coord(rng)};
      if (k % 2) q = {near(rng) * 0.2, (k % 4 == 1 ? 0.0 : s.top) + near(rng), near(rng) * 0.2};
      const double r = std::hypot(q.x, q.z), R = radius_at(s, q.y);
      const bool in_height = q.y > 0 && q.y < s.top;
      // Skip points within 1e-4 of the boundary.
      if (std::abs(q.y) < 1e-4 || std::abs(q.y - s.top) < 1e-4 || (in_height && std::abs(r - R) < 1e-4)) continue;
      const bool inside = in_height && r < R;
      const Loc got = index.classify(q);
      ++tried;
      if (got != (inside ? Loc::In : Loc::Out)) {
        ++wrong;
        ADD_FAILURE() << s.name << ": " << q.debug() << " should be " << (inside ? "In" : "Out");
      }
    }
    EXPECT_GT(tried, 250) << s.name;
    EXPECT_EQ(wrong, 0) << s.name;
  }
}

TEST(RevolvePoles, RaysFromJustInsideAPoleHitIt) {
  for (const PoleShape& s : shapes()) {
    if (std::abs(s.up.back().end().x) > 1e-9) continue;
    const auto body = sweep::revolve(profile_of(s), 0, 0, 0, 1, 2 * PI);
    ASSERT_TRUE(body.has_value());
    const SolidIndex index = SolidIndex::new_(*body);
    // From 1e-4 inside either pole, out through the pole's neighbourhood (clear of the pole vertex).
    for (const auto& [from, dir] : {std::pair{Vec3{0, s.top - 1e-4, 0}, Vec3{0.3, 1, 0.2}},
                                   std::pair{Vec3{0, 1e-4, 0}, Vec3{-0.2, -1, 0.3}}}) {
      const auto [hits, failed] = index.ray_hits(from, dir);
      EXPECT_FALSE(failed) << s.name;
      ASSERT_FALSE(hits.empty()) << s.name << " from " << from.debug();
      EXPECT_LT(hits.front().t, 1.1e-4) << s.name << " from " << from.debug();
      EXPECT_FALSE(hits.front().on_edge) << s.name << " from " << from.debug();
      EXPECT_EQ(hits.size() % 2, 1u) << s.name << " from " << from.debug();
    }
  }
}

TEST(RevolvePoles, EntityDistanceNearAPole) {
  // The rational half circle makes a sphere of radius 2 about (0, 2, 0); box corners just beyond its poles,
  // clear of the seams between its half-turn faces.
  const double w = std::sqrt(0.5);
  const PoleShape ball{
      "ball", {spline(2, {0, 0, 0, .5, .5, 1, 1, 1}, {{0, 0}, {2, 0}, {2, 2}, {2, 4}, {0, 4}}, {1, w, 1, w, 1})}, 4};
  const auto body = sweep::revolve(profile_of(ball), 0, 0, 0, 1, 2 * PI);
  ASSERT_TRUE(body.has_value());
  std::vector<cadkernel::query::Entity> faces;
  for (std::size_t f = 0; f < body->faces.size(); ++f) faces.push_back({cadkernel::query::Entity::Face{f}});
  const std::vector<cadkernel::query::Entity> corner{{cadkernel::query::Entity::Vertex{0}}};
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0; k < 8; ++k) {
    const double r = 0.05 * std::pow(unit(rng), 2), a = (k % 2 ? PI : 0.0) + 0.4 + 2.3 * unit(rng);
    const Vec3 lo{r * std::cos(a), k % 4 < 2 ? 4.05 : -0.07, r * std::sin(a)};
    const auto box = cadkernel::support::box(lo, lo + Vec3{0.01, 0.01, 0.01});
    const Vec3 c = box.vertex(0);
    const auto d = cadkernel::query::entity_distance(*body, faces, box, corner);
    EXPECT_NEAR(d.distance, c.distance({0, 2, 0}) - 2, 1e-7) << c.debug();
  }
}

}  // namespace
