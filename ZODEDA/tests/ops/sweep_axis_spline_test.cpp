// Circles and rectangles swept along random splines round an axis, locked to it, against the true sweep.
//
// The section at path point x(t) keeps its attitude to the axis d: its plane is the start plane turned about d by
// the path's polar angle θ(t), so a profile point w (from the path's start, in space) goes to
// P = x(t) + R(θ) w. With the profile's unit normal Z, area A and centroid offset c from the path's start,
//   dP/dt · (R X × R Y) = x'·R Z + θ' (d × R w)·R Z = x'·R Z + θ' d·(w × Z),
// and over the profile the volume is A ∫ [x'·R(θ) Z + θ' d·(c × Z)] dt. For a start plane holding the radial
// direction and leaning by β from the meridian plane, Z = cos β e_θ + sin β d, so R(θ) Z = cos β e_θ(t) + sin β d
// and x'·R(θ) Z = cos β ρ θ' + sin β d·x' with ρ the path's distance from the axis: in the meridian plane the
// volume is A ∫ (ρ + c_r) dθ, the centroid's distance from the axis integrated over the turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "support/arc_length.hpp"
#include "support/checks.hpp"
#include "support/profiles.hpp"
#include "support/random.hpp"

namespace {

namespace axis_spline {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::support::random_direction;
using cadkernel::support::random_uniform;
using cadkernel::support::span_integral;
namespace ff = cadkernel::ops::freeform;

// The helix a path samples: radius, rise per radian and start angle about the axis, from e1 towards e2.
struct Helix {
  Vec3 o, e1, e2, d;
  double radius, lead;
  Vec3 at(double angle) const {
    return o + e1 * (radius * std::cos(angle)) + e2 * (radius * std::sin(angle)) + d * (lead * angle);
  }
};

struct Case {
  NurbsCurve path;
  std::optional<Helix> helix;  // set when the path samples a helix about the axis, the sweep's true path
  Vec3 axis_point, d;
  double turn = 0;  // the path's whole polar angle
  double lean = 0;  // β
  Frame frame;      // the profile's plane: x radial, z the normal
  bool round = false;
  Vec2 centre;  // the circle's centre or the rectangle's middle, in the frame
  Vec2 half;    // the circle's radius (x) or the rectangle's half sides
  double area = 0;
};

Vec3 radial(const Case& c, Vec3 p) {
  const Vec3 r = p - c.axis_point;
  return r - c.d * r.dot(c.d);
}

// The profile's plane at the path's start, x away from the axis, leaning by β; and its area.
void place_profile(Case& c) {
  const Vec3 start = c.path.point(c.path.t0());
  const Vec3 out = radial(c, start).unit();
  const Vec3 z = c.d.cross(out) * std::cos(c.lean) + c.d * std::sin(c.lean);
  c.frame = Frame::new_(start, z, out);
  c.area = c.round ? PI * c.half.x * c.half.x : 4 * c.half.x * c.half.y;
}

// A cubic through 5 to 8 points going round a random axis by 0.6 to 1.8 half turns, their distances from it
// 14 to 20 give or take 12 %, and when it climbs, rising up to 3 a point; the profile a circle or a rectangle of reach
// up to 3.5 in the plane through the start and the axis, leaning out of it in every other climbing case.
Case random_case(std::mt19937_64& rng, bool climbs, bool leans) {
  Case c{};
  c.d = random_direction(rng);
  const Vec3 e1 = c.d.cross(random_direction(rng)).unit();
  const Vec3 e2 = c.d.cross(e1);
  c.axis_point = {random_uniform(rng, -30, 30), random_uniform(rng, -30, 30), random_uniform(rng, -30, 30)};
  const int n = 5 + static_cast<int>(random_uniform(rng, 0, 4));
  c.turn = PI * random_uniform(rng, 0.6, 1.8);
  const double mean = random_uniform(rng, 14, 20);
  std::vector<Vec3> pts;
  double h = 0;
  for (int i = 0; i < n; ++i) {
    const double a = c.turn * i / (n - 1), r = mean * random_uniform(rng, 0.88, 1.12);
    pts.push_back(c.axis_point + e1 * (r * std::cos(a)) + e2 * (r * std::sin(a)) + c.d * h);
    if (climbs) h += random_uniform(rng, -1, 3);
  }
  c.path = NurbsCurve::interpolate(pts, 3).value();
  c.lean = leans ? random_uniform(rng, -0.4, 0.4) : 0.0;
  c.round = random_uniform(rng, 0, 1) < 0.5;
  c.centre = {random_uniform(rng, -1, 1), random_uniform(rng, -1, 1)};
  c.half =
      c.round ? Vec2{random_uniform(rng, 0.5, 2.5), 0} : Vec2{random_uniform(rng, 0.5, 2), random_uniform(rng, 0.5, 2)};
  place_profile(c);
  return c;
}

Profile profile_of(const Case& c) {
  if (c.round)
    return cadkernel::support::profile_on(c.frame, {cadkernel::profile::Seg2::arc(c.centre, c.half.x, 0, 2 * PI)});
  return cadkernel::support::rectangle(c.frame, c.centre - c.half, c.centre + c.half);
}

// θ'(t) = d·(ρ × ρ') / |ρ|².
double turn_rate(const Case& c, const std::vector<Vec3>& dv) {
  const Vec3 r = radial(c, dv[0]), rp = dv[1] - c.d * dv[1].dot(c.d);
  return c.d.dot(r.cross(rp)) / r.dot(r);
}

double true_volume(const Case& c) {
  const Vec3 offset = c.frame.x * c.centre.x + c.frame.y * c.centre.y;
  const double spin = c.d.dot(offset.cross(c.frame.z));
  // Along a helix ρ, θ' and d·x' / θ' are constant.
  if (c.helix)
    return c.area * c.turn * std::fabs(std::cos(c.lean) * c.helix->radius + std::sin(c.lean) * c.helix->lead + spin);
  const double v = span_integral(c.path, [&](double t) {
    const auto dv = c.path.derivs(1, t);
    const double w = turn_rate(c, dv);
    return std::cos(c.lean) * radial(c, dv[0]).length() * w + std::sin(c.lean) * c.d.dot(dv[1]) + w * spin;
  });
  return c.area * std::fabs(v);
}

// The path's polar angle θ at dense stations, unwrapped from its start.
struct Turns {
  std::vector<double> t, theta;
};

Turns turns_of(const Case& c) {
  constexpr int samples = 4000;
  Turns out;
  Vec3 prev = radial(c, c.path.point(c.path.t0()));
  double theta = 0;
  for (int k = 0; k <= samples; ++k) {
    const double t = c.path.t0() + (c.path.t1() - c.path.t0()) * k / samples;
    const Vec3 r = radial(c, c.path.point(t));
    theta += std::atan2(c.d.dot(prev.cross(r)), prev.dot(r));
    prev = r;
    out.t.push_back(t);
    out.theta.push_back(theta);
  }
  return out;
}

// The distance of p from the section at x, in its meridian plane: p's offset from x(t) along ρ(t) and d gives
// plane coordinates (the frame's y is z × x = (d × out) × out = -d at the start, and stays so about the axis),
// compared with the circle or the rectangle's boundary.
double off_section(const Case& c, Vec3 p, Vec3 x) {
  const Vec3 out = radial(c, x).unit();
  const Vec2 q{(p - x).dot(out) - c.centre.x, -(p - x).dot(c.d) - c.centre.y};
  if (c.round) return std::fabs(q.length() - c.half.x);
  const double gx = std::fabs(q.x) - c.half.x, gy = std::fabs(q.y) - c.half.y;
  return gx > 0 || gy > 0 ? std::hypot(std::fmax(gx, 0.0), std::fmax(gy, 0.0)) : -std::fmax(gx, gy);
}

// Whether p lies past a cap's plane, in the profile's reach of its centre: on the skin run on past that cap.
bool past_caps(const Case& c, Vec3 p) {
  for (const auto& [t, side] : {std::pair{c.path.t0(), -1.0}, std::pair{c.path.t1(), 1.0}}) {
    const Vec3 x = c.path.point(t);
    const Vec3 out = radial(c, x).unit();
    const Vec2 q{(p - x).dot(out) - c.centre.x, -(p - x).dot(c.d) - c.centre.y};
    if (side * (p - x).dot(c.d.cross(out)) > 0 && q.length() <= c.half.length() + 1e-3) return true;
  }
  return false;
}

// The largest distance from a grid on every curved face to the true sweep (unleaning profiles): each station
// whose polar angle is p's, up to whole turns, is found by bisection between the dense stations around it, and
// the nearest of their sections counts.
double side_error(const cadkernel::topo::Solid& s, const Case& c) {
  const Turns turns = turns_of(c);
  const std::size_t n = turns.t.size();
  const Vec3 start = radial(c, c.path.point(c.path.t0()));
  double worst = 0;
  for (const auto& f : s.faces)
    cadkernel::support::on_nurbs_grid(f.surface, 24, [&](Vec3 p) {
      if (past_caps(c, p)) return;
      const Vec3 rp = radial(c, p);
      const double a = std::atan2(c.d.dot(start.cross(rp)), start.dot(rp));
      double best = INFINITY;
      for (std::size_t k = 0; k + 1 < n; ++k) {
        // The whole turns m with a + 2πm in this interval.
        const double m = std::ceil((turns.theta[k] - a) / (2 * PI));
        const double want = a + 2 * PI * m;
        if (want > turns.theta[k + 1]) continue;
        double lo = turns.t[k], hi = turns.t[k + 1];
        const Vec3 rk = radial(c, c.path.point(lo));
        for (int it = 0; it < 50; ++it) {
          const double mid = (lo + hi) / 2;
          const Vec3 r = radial(c, c.path.point(mid));
          (turns.theta[k] + std::atan2(c.d.dot(rk.cross(r)), rk.dot(r)) < want ? lo : hi) = mid;
        }
        best = std::fmin(best, off_section(c, p, c.helix ? c.helix->at(want) : c.path.point((lo + hi) / 2)));
      }
      if (best < INFINITY) worst = std::fmax(worst, best);
    });
  return worst;
}

// The sweep is valid, of the closed form's volume to 1e-9, its sides (unleaning) within the linear tolerance of
// the true sweep, and off helices each profile segment's side faces joined into one, or two round a closed path.
void expect_true_sweep(const Case& c, const std::string& what) {
  const auto s = ff::sweep_along_framed(profile_of(c), c.path, ff::SweepAxis{c.axis_point, c.d * 2.5});
  ASSERT_TRUE(s.has_value()) << what << ": " << s.error().display();
  cadkernel::support::expect_valid(*s, what);
  const double want = true_volume(c), got = cadkernel::support::volume(*s);
  EXPECT_NEAR(got, want, want * 1e-9) << what;
  if (c.lean == 0) {
    EXPECT_LT(side_error(*s, c), cadkernel::tol::LINEAR) << what;
  }
  // Along a sampled helix the sections are skinned in overlapping runs, each its own faces.
  if (c.helix) return;
  const bool closed = ff::is_closed(c.path);
  EXPECT_EQ(s->faces.size(), (c.round ? 2u : 4u) * (closed ? 2u : 1u) + (closed ? 0u : 2u)) << what;
}

// Flat and climbing paths, the profile in the meridian plane or leaning out of it: the volume is the closed
// form's to 1e-9, and unleaning sides keep within the linear tolerance of the true sweep.
// The kind-th kind of the seeded run, its cases drawn as when run from the first.
void expect_random_splines(std::size_t kind_index) {
  std::mt19937_64 rng(0xA815);
  struct Kind {
    const char* name;
    bool climbs, leans;
  };
  const Kind kinds[] = {{"flat", false, false}, {"climbing", true, false}, {"leaning", true, true}};
  for (std::size_t before = 0; before < kind_index; ++before)
    for (int k = 0; k < 8; ++k) random_case(rng, kinds[before].climbs, kinds[before].leans);
  {
    const Kind kind = kinds[kind_index];
    for (int k = 0; k < 8; ++k) {
      const Case c = random_case(rng, kind.climbs, kind.leans);
      const std::string what =
          fmt::format("{} case {}: {} of reach {} over {} rad, lean {}", kind.name, k, c.round ? "circle" : "rectangle",
                      c.centre.length() + c.half.length(), c.turn, c.lean);
      expect_true_sweep(c, what);
    }
  }
}

TEST(AxisSplineSweep, RandomFlatSplinesRoundAnAxisSweepTheTrueBody) { expect_random_splines(0); }
TEST(AxisSplineSweep, RandomClimbingSplinesRoundAnAxisSweepTheTrueBody) { expect_random_splines(1); }
TEST(AxisSplineSweep, RandomSplinesRoundAnAxisWithLeaningProfilesSweepTheTrueBody) { expect_random_splines(2); }

// Helices about the axis (as threads are cut, many turns of a small pitch among them), a closed wavy loop round
// it, which has no caps, and a coarse cubic through points of a circle about it, which strays from the circle
// between them and is swept along as it is.
TEST(AxisSplineSweep, HelicesAndClosedLoopsSweepTheTrueBody) {
  const auto helix = [](double radius, double pitch, double turns) {
    return NurbsCurve::helix(Frame{{0, 0, -3}}, false, radius, pitch, turns).value();
  };
  const auto through = [](int n, double step, double wave, double climb) {
    std::vector<Vec3> pts;
    for (int k = 0; k <= n; ++k) {
      const double a = step * k, r = 15 * (1 + wave * std::cos(3 * a));
      pts.push_back({r * std::cos(a), r * std::sin(a), climb * std::sin(2 * a)});
    }
    return NurbsCurve::interpolate(pts, 3).value();
  };
  struct Row {
    const char* name;
    NurbsCurve path;
    double radius, pitch, turns;  // of the helix the path samples, if it does
    bool round;
    Vec2 centre, half;
    double lean;
  };
  const Row rows[] = {
      {"circle along three turns", helix(5, 4, 3), 5, 4, 3, true, {}, {1, 0}, 0},
      {"square along twelve fine turns", helix(6, 1.5, 12), 6, 1.5, 12, false, {-0.3, 0}, {0.3, 0.3}, 0},
      {"leaning circle along two turns", helix(8, 5, 2), 8, 5, 2, true, {0.5, 0.2}, {1.2, 0}, 0.3},
      {"rectangle round a closed wavy loop",
       through(48, 2 * PI / 48, 0.1, 2),
       0,
       0,
       0,
       false,
       {0.4, -0.2},
       {1, 0.6},
       0},
      {"circle along a coarse cubic through a circle", through(6, PI / 4, 0, 0), 0, 0, 0, true, {0.3, 0.3}, {1, 0}, 0},
  };
  for (const Row& row : rows) {
    Case c{};
    c.axis_point = {0, 0, -3};
    c.d = {0, 0, 1};
    c.path = row.path;
    if (row.radius > 0) {
      // The helix through the cubic's breaks: the cubic sags towards the axis between them by up to the linear
      // tolerance, and the sweep keeps to the helix.
      c.helix = Helix{c.axis_point, {1, 0, 0}, {0, 1, 0}, c.d, row.radius, row.pitch / (2 * PI)};
      c.turn = 2 * PI * row.turns;
    }
    c.round = row.round;
    c.centre = row.centre;
    c.half = row.half;
    c.lean = row.lean;
    place_profile(c);
    expect_true_sweep(c, row.name);
  }
}

// A line starting where it passes nearest the axis, δ from it: the sections turn fastest at the start, a
// quarter turn within a few δ, and the rest of the way hardly at all, so evenly spread stations cannot follow
// the turn however many a span may have; the span's pieces are fitted apart. Per unit length the volume is
// A ρ dθ / ds = A δ / ρ, so it is A δ asinh(L / δ) in all.
TEST(AxisSplineSweep, ALinePassingNearTheAxisSweepsTheTrueBody) {
  struct Row {
    double near, length, radius;
  };
  for (const Row row : {Row{0.05, 12, 0.02}, Row{0.02, 10, 0.008}}) {
    Case c{};
    c.axis_point = {0, 0, 0};
    c.d = {0, 0, 1};
    c.path = NurbsCurve::from_line({0, -row.near, 0}, {row.length, -row.near, 0});
    c.round = true;
    c.half = {row.radius, 0};
    place_profile(c);
    const std::string what = fmt::format("{} from the axis, circle of {}", row.near, row.radius);
    const auto s = ff::sweep_along_framed(profile_of(c), c.path, ff::SweepAxis{c.axis_point, c.d});
    ASSERT_TRUE(s.has_value()) << what << ": " << s.error().display();
    cadkernel::support::expect_valid(*s, what);
    const double side = side_error(*s, c);
    EXPECT_LT(side, cadkernel::tol::LINEAR) << what;
    // A skin within ε of the true sweep can be off by 2ε/r in volume.
    const double want = c.area * row.near * std::asinh(row.length / row.near);
    EXPECT_NEAR(cadkernel::support::volume(*s), want, want * 2 * std::fmax(side, 1e-9) / row.radius) << what;
  }
}

}  // namespace axis_spline

}  // namespace
