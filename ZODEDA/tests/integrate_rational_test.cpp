// Solid integrals of bodies on rational patches trimmed by circles and ellipses that are not iso-lines of
// their surface (sphere caps and zones cut at a slant, cylinders and cones cut by slanted planes, tori cut through
// and off their axis, caps grazing a rational patch's pole), as the exact NURBS forms exchange files carry, against
// closed forms; the same bodies read back from STEP, and the same bits whatever the workers and lanes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "../src/integrate_lanes.hpp"
#include "io/step_bodies.hpp"
#include "support/gauss.hpp"
#include "support/nurbs_forms.hpp"
#include "support/random.hpp"

namespace cadkernel::integrate {
namespace {
// Apart from the other integral tests' helpers, which share a unit with these.
namespace rational {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::PI;
using math::Vec3;
using topo::builder::Builder;
using topo::builder::Piece;

Piece arc(const Frame& f, double r, double t0, double t1) { return {Curve::Circle{f, r}, t0, t1}; }
Piece ellipse(const Frame& f, double a, double b, double t0, double t1) { return {Curve::Ellipse{f, a, b}, t0, t1}; }
Piece segment(Vec3 a, Vec3 b) { return {Curve::Line{a, (b - a).unit()}, 0.0, (b - a).length()}; }
// The full circle counter-clockwise about its frame's z, or clockwise, in two halves.
std::vector<Piece> ring(const Frame& f, double r, bool ccw) {
  return ccw ? std::vector<Piece>{arc(f, r, 0, PI), arc(f, r, PI, 2 * PI)}
             : std::vector<Piece>{arc(f, r, 2 * PI, PI), arc(f, r, PI, 0)};
}

// Volume integrals of a body in its own frame, about the frame's origin: ∫1, ∫(x, y, z) and
// ∫(x², y², z², xy, yz, zx), with the area of its boundary.
struct Closed {
  double volume = 0, area = 0;
  Vec3 first;
  std::array<double, 6> second{};
  bool has_second = true;
};

struct Body {
  std::string name;
  topo::Solid solid;
  Frame frame;  // the closed form's frame
  double size = 1;
  Closed want;
};

topo::Solid built(Builder&& b) {
  auto s = std::move(b).checked();
  EXPECT_TRUE(s.has_value()) << s.error().display();
  return s ? std::move(*s) : topo::Solid{};
}

Vec3 at(const Frame& f, double x, double y, double z) { return f.o + f.x * x + f.y * y + f.z * z; }

// The part of the sphere of radius R about f.o between the planes z = a and z = b of f (b = R: a cap), on a
// sphere whose own frame s puts its poles and seam away from it.
topo::Solid sphere_zone(const Frame& s, const Frame& f, double R, double a, double b) {
  Builder bld;
  const Frame low{at(f, 0, 0, a), f.x, f.y, f.z}, high{at(f, 0, 0, b), f.x, f.y, f.z};
  const double ra = std::sqrt(R * R - a * a), rb = b < R ? std::sqrt(R * R - b * b) : 0.0;
  std::vector<std::vector<Piece>> loops{ring(low, ra, true)};
  if (b < R) loops.push_back(ring(high, rb, false));
  bld.face_from_curves(Surface::Sphere{s, R}, false, loops, 1);
  bld.face_from_curves(Surface::Plane{low}, true, std::vector<std::vector<Piece>>{ring(low, ra, false)}, 2);
  if (b < R) bld.face_from_curves(Surface::Plane{high}, false, std::vector<std::vector<Piece>>{ring(high, rb, true)}, 3);
  return built(std::move(bld));
}

Closed sphere_zone_closed(double R, double a, double b) {
  const auto span = [&](auto g) { return g(b) - g(a); };
  Closed c;
  c.volume = PI * span([&](double z) { return R * R * z - z * z * z / 3; });
  c.first = {0, 0, PI * span([&](double z) { return R * R * z * z / 2 - z * z * z * z / 4; })};
  const double across = PI / 4 * span([&](double z) {
    return R * R * R * R * z - 2 * R * R * z * z * z / 3 + std::pow(z, 5) / 5;
  });
  c.second = {across, across, PI * span([&](double z) { return R * R * z * z * z / 3 - std::pow(z, 5) / 5; }), 0, 0,
              0};
  c.area = 2 * PI * R * (b - a) + PI * (R * R - a * a) + PI * (R * R - b * b);
  return c;
}

// The cylinder of radius r along f.z from z = 0 up to the plane z = h + m·x, which stays above the base
// (h > m·r): two half sides, the base and the slanted ellipse.
topo::Solid slanted_cylinder(const Frame& f, double r, double h, double m) {
  Builder b;
  const double s = std::sqrt(1 + m * m);
  const Vec3 ex = (f.x + f.z * m) * (1 / s);
  const Frame top{at(f, 0, 0, h), ex, f.y, ex.cross(f.y)};
  const auto P = [&](double u, double z) { return at(f, r * std::cos(u), r * std::sin(u), z); };
  const auto up = [&](double u) { return h + m * r * std::cos(u); };
  const Surface side = Surface::Cylinder{f, r};
  b.face_from_curves(side, false,
                     std::vector<std::vector<Piece>>{{arc(f, r, 0, PI), segment(P(PI, 0), P(PI, up(PI))),
                                                      ellipse(top, r * s, r, PI, 0), segment(P(0, up(0)), P(0, 0))}},
                     1);
  b.face_from_curves(side, false,
                     std::vector<std::vector<Piece>>{{arc(f, r, PI, 2 * PI), segment(P(0, 0), P(0, up(0))),
                                                      ellipse(top, r * s, r, 2 * PI, PI),
                                                      segment(P(PI, up(PI)), P(PI, 0))}},
                     2);
  b.face_from_curves(Surface::Plane{f}, true, std::vector<std::vector<Piece>>{ring(f, r, false)}, 3);
  b.face_from_curves(Surface::Plane{top}, false,
                     std::vector<std::vector<Piece>>{{ellipse(top, r * s, r, 0, PI), ellipse(top, r * s, r, PI, 2 * PI)}},
                     4);
  return built(std::move(b));
}

Closed slanted_cylinder_closed(double r, double h, double m) {
  const double d2 = PI * r * r, d4 = PI * r * r * r * r / 4;  // ∫1 and ∫x² over the base
  Closed c;
  c.volume = d2 * h;
  c.first = {m * d4, 0, (h * h * d2 + m * m * d4) / 2};
  c.second = {h * d4, h * d4, (h * h * h * d2 + 3 * h * m * m * d4) / 3, 0, 0, h * m * d4};
  c.area = 2 * PI * r * h + d2 * (1 + std::sqrt(1 + m * m));
  return c;
}

// The wedge of the cylinder of radius r along f.z cut off by the plane z = m·x through the diameter along f.y:
// x ≥ 0, 0 ≤ z ≤ m·x. Its side is one face between the half base circle and the half ellipse, meeting at the
// diameter's ends.
topo::Solid ungula(const Frame& f, double r, double m) {
  Builder b;
  const double s = std::sqrt(1 + m * m);
  const Vec3 ex = (f.x + f.z * m) * (1 / s);
  const Frame top{f.o, ex, f.y, ex.cross(f.y)};
  const Frame turned{f.o, f.y * -1.0, f.x, f.z};  // the side's angles run over [0, π]
  const Vec3 left = at(f, 0, r, 0), right = at(f, 0, -r, 0);
  b.face_from_curves(Surface::Cylinder{turned, r}, false,
                     std::vector<std::vector<Piece>>{{arc(turned, r, 0, PI), ellipse(top, r * s, r, PI / 2, -PI / 2)}},
                     1);
  b.face_from_curves(Surface::Plane{f}, true, std::vector<std::vector<Piece>>{{segment(right, left), arc(turned, r, PI, 0)}},
                     2);
  b.face_from_curves(Surface::Plane{top}, false,
                     std::vector<std::vector<Piece>>{{ellipse(top, r * s, r, -PI / 2, PI / 2), segment(left, right)}}, 3);
  return built(std::move(b));
}

Closed ungula_closed(double r, double m) {
  const double r4 = r * r * r * r, r5 = r4 * r;
  Closed c;
  c.volume = 2 * m * r * r * r / 3;
  c.first = {PI * m * r4 / 8, 0, PI * m * m * r4 / 16};
  c.second = {4 * m * r5 / 15, 2 * m * r5 / 15, 4 * m * m * m * r5 / 45, 0, 0, 2 * m * m * r5 / 15};
  c.area = 2 * m * r * r + PI * r * r / 2 * (1 + std::sqrt(1 + m * m));
  return c;
}


// The cone of half-angle α with its apex at f.o, opening along f.z, between the plane z = z1 and the slanted
// plane z = h + x·tan β above it: two half sides, the base circle and the ellipse.
struct ConeCut {
  double alpha, z1, h, beta;
  // The ellipse's ends on the generators at angles 0 and π, its centre, semi-axes and axis along them.
  Vec3 p1, p2, centre;
  double a, b;
  Vec3 ex;
};

ConeCut cone_cut(double alpha, double z1, double h, double beta) {
  ConeCut k{alpha, z1, h, beta, {}, {}, {}, 0, 0, {}};
  const double t = std::tan(alpha), tb = std::tan(beta);
  const double far = h / (1 - t * tb), near = h / (1 + t * tb);
  k.p1 = {t * far, 0, far};
  k.p2 = {-t * near, 0, near};
  k.centre = (k.p1 + k.p2) * 0.5;
  k.a = k.p1.distance(k.p2) / 2;
  k.b = std::sqrt(k.centre.z * t * k.centre.z * t - k.centre.x * k.centre.x);
  k.ex = (k.p1 - k.p2).unit();
  return k;
}

topo::Solid cut_cone(const Frame& f, const ConeCut& k) {
  Builder b;
  const double r0 = k.z1 * std::tan(k.alpha);
  const Frame base{at(f, 0, 0, k.z1), f.x, f.y, f.z};
  const Vec3 ex = f.x * k.ex.x + f.z * k.ex.z;
  const Frame top{at(f, k.centre.x, 0, k.centre.z), ex, f.y, ex.cross(f.y)};
  const Vec3 p1 = at(f, k.p1.x, 0, k.p1.z), p2 = at(f, k.p2.x, 0, k.p2.z);
  const Vec3 b0 = at(f, r0, 0, k.z1), bpi = at(f, -r0, 0, k.z1);
  const Surface side = Surface::Cone{base, r0, k.alpha};
  b.face_from_curves(side, false,
                     std::vector<std::vector<Piece>>{
                         {arc(base, r0, 0, PI), segment(bpi, p2), ellipse(top, k.a, k.b, PI, 0), segment(p1, b0)}},
                     1);
  b.face_from_curves(side, false,
                     std::vector<std::vector<Piece>>{{arc(base, r0, PI, 2 * PI), segment(b0, p1),
                                                      ellipse(top, k.a, k.b, 2 * PI, PI), segment(p2, bpi)}},
                     2);
  b.face_from_curves(Surface::Plane{base}, true, std::vector<std::vector<Piece>>{ring(base, r0, false)}, 3);
  b.face_from_curves(Surface::Plane{top}, false,
                     std::vector<std::vector<Piece>>{{ellipse(top, k.a, k.b, 0, PI), ellipse(top, k.a, k.b, PI, 2 * PI)}},
                     4);
  return built(std::move(b));
}

// The oblique cone from the apex to the ellipse less the upright one to the base circle: each a third of its
// base times its height, centroid three quarters of the way from the apex to its base's centre. The side from
// the apex to the plane is ∫ sin α ℓ(u)²/2 du with ℓ = h cos β / (A − B cos u).
Closed cut_cone_closed(const ConeCut& k) {
  const double t = std::tan(k.alpha), r0 = k.z1 * t, d = k.h * std::cos(k.beta);
  const double oblique = PI * k.a * k.b * d / 3, upright = PI * r0 * r0 * k.z1 / 3;
  const double A = std::cos(k.alpha) * std::cos(k.beta), B = std::sin(k.alpha) * std::sin(k.beta);
  const double side = std::sin(k.alpha) / 2 * d * d * 2 * PI * A / std::pow(A * A - B * B, 1.5);
  Closed c;
  c.volume = oblique - upright;
  c.first = (k.centre * oblique - Vec3{0, 0, k.z1} * upright) * 0.75;
  c.has_second = false;
  c.area = side - PI * r0 * (k.z1 / std::cos(k.alpha)) + PI * r0 * r0 + PI * k.a * k.b;
  return c;
}

// The oblique cone from the apex at f.o to the slanted plane of k (whose base plane is left out): two half
// sides, on the analytic cone or on rational revolves of a generator from the apex, which collapse there, and the
// ellipse.
topo::Solid apex_cone(const Frame& f, const ConeCut& k, bool nurbs) {
  Builder b;
  const Vec3 ex = f.x * k.ex.x + f.z * k.ex.z;
  const Frame top{at(f, k.centre.x, 0, k.centre.z), ex, f.y, ex.cross(f.y)};
  const Vec3 p1 = at(f, k.p1.x, 0, k.p1.z), p2 = at(f, k.p2.x, 0, k.p2.z);
  // A half side from the angle `from` over a half turn, a little wider both ways.
  const auto side = [&](double from) -> std::pair<Surface, bool> {
    if (!nurbs) return {Surface::Cone{f, 0.0, k.alpha}, false};
    const double start = from - 0.01 * PI, far = 1.05 * k.p1.z, t = std::tan(k.alpha);
    const auto generator = geom::nurbs::curve::NurbsCurve::from_line(
        f.o, at(f, far * t * std::cos(start), far * t * std::sin(start), far));
    auto s = geom::nurbs::surface::NurbsSurface::revolve(generator, f.o, f.z, 1.02 * PI);
    EXPECT_TRUE(s.has_value()) << s.error();
    const auto shared = std::make_shared<const geom::nurbs::surface::NurbsSurface>(std::move(*s));
    // Outward is away from the axis at the side's middle.
    const double mid = from + PI / 2;
    const Vec3 q = at(f, k.p2.z * t * std::cos(mid), k.p2.z * t * std::sin(mid), k.p2.z);
    const auto [u, v] = shared->closest_point(q);
    const bool inward = shared->normal(u, v).value().dot(f.x * std::cos(mid) + f.y * std::sin(mid)) < 0;
    return {Surface::Nurbs{shared}, inward};
  };
  const auto [first, first_in] = side(0);
  const auto [second, second_in] = side(PI);
  b.face_from_curves(first, first_in,
                     std::vector<std::vector<Piece>>{{segment(f.o, p2), ellipse(top, k.a, k.b, PI, 0), segment(p1, f.o)}},
                     1);
  b.face_from_curves(
      second, second_in,
      std::vector<std::vector<Piece>>{{segment(f.o, p1), ellipse(top, k.a, k.b, 2 * PI, PI), segment(p2, f.o)}}, 2);
  b.face_from_curves(Surface::Plane{top}, false,
                     std::vector<std::vector<Piece>>{{ellipse(top, k.a, k.b, 0, PI), ellipse(top, k.a, k.b, PI, 2 * PI)}},
                     3);
  return built(std::move(b));
}

// The circle of the tube of the torus about f (major R) at angle u about its axis, its angle that of the tube.
Frame tube_frame(const Frame& f, double R, double u) {
  const Vec3 e = f.x * std::cos(u) + f.y * std::sin(u);
  return {f.o + e * R, e, f.z, e.cross(f.z)};
}

// The half of the torus on f.y's side of the plane through its axis and f.x: four quarter faces of the torus
// and the two tube discs.
topo::Solid half_torus(const Frame& f, double R, double r) {
  Builder b;
  const Surface t = Surface::Torus{f, R, r};
  const Frame m0 = tube_frame(f, R, 0), mpi = tube_frame(f, R, PI);
  b.face_from_curves(t, false,
                     std::vector<std::vector<Piece>>{
                         {arc(f, R + r, 0, PI), arc(mpi, r, 0, PI), arc(f, R - r, PI, 0), arc(m0, r, PI, 0)}},
                     1);
  b.face_from_curves(t, false,
                     std::vector<std::vector<Piece>>{
                         {arc(f, R - r, 0, PI), arc(mpi, r, PI, 2 * PI), arc(f, R + r, PI, 0), arc(m0, r, 2 * PI, PI)}},
                     2);
  b.face_from_curves(Surface::Plane{m0}, false, std::vector<std::vector<Piece>>{ring(m0, r, true)}, 3);
  b.face_from_curves(Surface::Plane{mpi}, true, std::vector<std::vector<Piece>>{ring(mpi, r, false)}, 4);
  return built(std::move(b));
}

Closed half_torus_closed(double R, double r) {
  const double r2 = r * r;
  Closed c;
  c.volume = PI * PI * R * r2;
  c.first = {0, 2 * PI * r2 * (R * R + r2 / 4), 0};
  const double across = PI / 2 * (PI * r2 * R * R * R + 3 * PI * R * r2 * r2 / 4);
  c.second = {across, across, PI * PI * R * r2 * r2 / 4, 0, 0, 0};
  c.area = 2 * PI * PI * R * r + 2 * PI * r2;
  return c;
}

// The part of the torus above the plane z = h (0 < h < r) across its axis: two half faces of the torus between
// its outer and inner circles at that height, and the flat ring under them.
topo::Solid torus_above(const Frame& f, double R, double r, double h) {
  Builder b;
  const Surface t = Surface::Torus{f, R, r};
  const double va = std::asin(h / r), vb = PI - va, w = std::sqrt(r * r - h * h);
  const Frame cut{at(f, 0, 0, h), f.x, f.y, f.z};
  const Frame m0 = tube_frame(f, R, 0), mpi = tube_frame(f, R, PI);
  b.face_from_curves(t, false,
                     std::vector<std::vector<Piece>>{
                         {arc(cut, R + w, 0, PI), arc(mpi, r, va, vb), arc(cut, R - w, PI, 0), arc(m0, r, vb, va)}},
                     1);
  b.face_from_curves(t, false,
                     std::vector<std::vector<Piece>>{{arc(cut, R + w, PI, 2 * PI), arc(m0, r, va, vb),
                                                      arc(cut, R - w, 2 * PI, PI), arc(mpi, r, vb, va)}},
                     2);
  b.face_from_curves(Surface::Plane{cut}, true,
                     std::vector<std::vector<Piece>>{ring(cut, R + w, false), ring(cut, R - w, true)}, 3);
  return built(std::move(b));
}

// By slices: at height z the body is the ring between R ∓ w, w = √(r² − z²); the slice integrals, with
// z = r sin θ, are smooth in θ and taken by Gauss–Legendre on many pieces in long double.
Closed torus_above_closed(double R, double r, double h) {
  long double v = 0, mz = 0, xx = 0, zz = 0;
  const double t0 = std::asin(h / r), t1 = PI / 2;
  constexpr int PIECES = 64;
  for (int p = 0; p < PIECES; ++p) {
    const double a = t0 + (t1 - t0) * p / PIECES, e = t0 + (t1 - t0) * (p + 1) / PIECES;
    for (std::size_t j = 0; j < support::GAUSS10.size(); ++j) {
      const long double th = (a + e) / 2.0L + (e - a) / 2.0L * support::GAUSS10[j];
      const long double z = r * std::sin(th), w = r * std::cos(th);
      const long double dz = static_cast<long double>(support::GAUSS10_WEIGHTS[j]) * (e - a) / 2 * w;  // r cos θ dθ
      const long double ring = 4 * PI * R * w, o = R + w, i = R - w;
      v += dz * ring;
      mz += dz * ring * z;
      zz += dz * ring * z * z;
      xx += dz * PI / 4 * (o * o * o * o - i * i * i * i);
    }
  }
  const double va = std::asin(h / r), w = std::sqrt(r * r - h * h);
  Closed c;
  c.volume = static_cast<double>(v);
  c.first = {0, 0, static_cast<double>(mz)};
  c.second = {static_cast<double>(xx), static_cast<double>(xx), static_cast<double>(zz), 0, 0, 0};
  c.area = 2 * PI * r * R * (PI - 2 * va) + 4 * PI * R * w;
  return c;
}

// The world record of a body's closed form: its frame's axes times the local integrals.
FaceIntegrals world(const Closed& c, const Frame& f) {
  FaceIntegrals out;
  out.volume = c.volume;
  out.area = c.area;
  out.volume_moment = f.x * c.first.x + f.y * c.first.y + f.z * c.first.z;
  const std::array<Vec3, 3> e{f.x, f.y, f.z};
  // Local second moments as a symmetric matrix.
  const double m[3][3] = {{c.second[0], c.second[3], c.second[5]},
                          {c.second[3], c.second[1], c.second[4]},
                          {c.second[5], c.second[4], c.second[2]}};
  const auto comp = [&](std::size_t i, std::size_t j) {
    double sum = 0;
    for (std::size_t a = 0; a < 3; ++a)
      for (std::size_t b = 0; b < 3; ++b) {
        const double ea[3] = {e[a].x, e[a].y, e[a].z}, eb[3] = {e[b].x, e[b].y, e[b].z};
        sum += ea[i] * m[a][b] * eb[j];
      }
    return sum;
  };
  out.second_moment = {comp(0, 0), comp(1, 1), comp(2, 2), comp(0, 1), comp(1, 2), comp(2, 0)};
  return out;
}

// Volume, area, centroid and second moments about the frame's origin within rel of the closed form, each scaled
// by the sum of its faces' shares taken whole (a thin slab far from the origin sums large shares of both signs);
// the solid path is the face order sum of the faces, to the bit.
void expect_closed(const Body& body, double rel) {
  const Closed& c = body.want;
  const FaceIntegrals want = world(c, body.frame);
  const FaceIntegrals got = solid_integrals_about(body.solid, body.frame.o);
  FaceIntegrals sum;
  double volume = 0, first = 0, second = 0;
  for (std::size_t f = 0; f < body.solid.faces.size(); ++f) {
    const FaceIntegrals one = face_integrals_about(body.solid, f, body.frame.o);
    sum += one;
    volume += std::abs(one.volume);
    first += one.volume_moment.length();
    for (const double x : one.second_moment) second = std::max(second, std::abs(x));
  }
  EXPECT_EQ(sum, got);
  second *= static_cast<double>(body.solid.faces.size());
  EXPECT_NEAR(got.volume, c.volume, rel * volume);
  EXPECT_NEAR(got.area, c.area, rel * c.area);
  EXPECT_NEAR(got.volume_moment.distance(want.volume_moment), 0.0, rel * first);
  if (c.has_second) {
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_NEAR(got.second_moment[i], want.second_moment[i], rel * second) << "second moment " << i;
  }
  const query::MassProps m = query::mass_props(body.solid);
  EXPECT_NEAR(m.volume, c.volume, rel * volume);
  EXPECT_NEAR(m.centroid.distance(body.frame.o + want.volume_moment * (1 / c.volume)), 0.0,
              rel * (first + volume * body.size) / c.volume);
}

// A frame anywhere, turned any way.
Frame random_frame(std::mt19937_64& rng, double spread) {
  const Vec3 o{support::random_uniform(rng, -spread, spread), support::random_uniform(rng, -spread, spread),
               support::random_uniform(rng, -spread, spread)};
  return Frame::new_(o, support::random_direction(rng), support::random_direction(rng));
}

// Seeded bodies of every family, in analytic form or on exact rational NURBS patches and curves (the apex cones'
// sides on patches of their own that end at the apex).
std::vector<Body> seeded_bodies(bool rational) {
  std::mt19937_64 rng(8101);
  const auto form = [&](topo::Solid s) { return rational ? support::nurbs_form(s, true) : s; };
  const auto draw = [&](double lo, double hi) { return support::random_uniform(rng, lo, hi); };
  std::vector<Body> out;
  // Sphere caps and zones about an axis at latitude φ and longitude λ of the sphere's own frame, well inside
  // one side of its seam and clear of its poles.
  for (int k = 0; k < 8; ++k) {
    const Frame s = random_frame(rng, 20);
    const double R = std::exp(draw(std::log(0.05), std::log(40.0)));
    const double lat = draw(-0.4, 0.4), lon = draw(0.8, 1.2) * PI;
    const Vec3 d = (s.x * std::cos(lon) + s.y * std::sin(lon)) * std::cos(lat) + s.z * std::sin(lat);
    const Frame f = Frame::new_(s.o, d, support::random_direction(rng));
    const double half = draw(0.15, PI / 2 - std::abs(lat) - 0.1);
    const double a = R * std::cos(half), b = k % 2 == 0 ? R : a + (R - a) * draw(0.2, 0.8);
    out.push_back({fmt::format("sphere {} (R {:.3g}, from {:.3g} to {:.3g})", b == R ? "cap" : "zone", R, a, b),
                   form(sphere_zone(s, f, R, a, b)), f, R, sphere_zone_closed(R, a, b)});
  }
  for (int k = 0; k < 6; ++k) {
    const Frame f = random_frame(rng, 20);
    const double r = std::exp(draw(std::log(0.1), std::log(20.0))), m = draw(0.1, 2.5);
    const double h = m * r * draw(1.05, 3.0);
    out.push_back({fmt::format("slanted cylinder (r {:.3g}, h {:.3g}, slope {:.3g})", r, h, m),
                   form(slanted_cylinder(f, r, h, m)), f, r + h, slanted_cylinder_closed(r, h, m)});
    const double mu = draw(0.2, 3.0);
    out.push_back({fmt::format("ungula (r {:.3g}, slope {:.3g})", r, mu), form(ungula(f, r, mu)), f, r * (1 + mu),
                   ungula_closed(r, mu)});
  }
  for (int k = 0; k < 6; ++k) {
    const Frame f = random_frame(rng, 20);
    const double alpha = draw(0.15, 1.0), beta = draw(0.05, 0.8) * (PI / 2 - alpha);
    const double scale = std::exp(draw(std::log(0.2), std::log(20.0)));
    const double z1 = scale, h0 = z1 * (1 + std::tan(alpha) * std::tan(beta)) * draw(1.1, 3.0);
    const ConeCut cut = cone_cut(alpha, z1, h0, beta);
    out.push_back({fmt::format("cut cone (half-angle {:.3g}, base {:.3g}, plane {:.3g} at {:.3g})", alpha, z1, h0, beta),
                   form(cut_cone(f, cut)), f, cut.p1.length(), cut_cone_closed(cut)});
    const ConeCut whole = cone_cut(alpha, 0, h0, beta);
    out.push_back({fmt::format("apex cone (half-angle {:.3g}, plane {:.3g} at {:.3g})", alpha, h0, beta),
                   form(apex_cone(f, whole, rational)), f, whole.p1.length(), cut_cone_closed(whole)});
  }
  for (int k = 0; k < 4; ++k) {
    const Frame f = random_frame(rng, 20);
    const double r = std::exp(draw(std::log(0.1), std::log(10.0))), R = r * draw(1.3, 6.0);
    out.push_back({fmt::format("half torus (R {:.3g}, r {:.3g})", R, r), form(half_torus(f, R, r)), f, R + r,
                   half_torus_closed(R, r)});
    const double h = r * draw(0.1, 0.9);
    out.push_back({fmt::format("torus above {:.3g} (R {:.3g}, r {:.3g})", h, R, r), form(torus_above(f, R, r, h)), f, R + r,
                   torus_above_closed(R, r, h)});
  }
  return out;
}

std::vector<Body> analytic_bodies() { return seeded_bodies(false); }
std::vector<Body> rational_bodies() { return seeded_bodies(true); }

TEST(IntegrateRational, AnalyticBodiesHaveTheirClosedForms) {
  for (const Body& b : analytic_bodies()) {
    SCOPED_TRACE(b.name);
    expect_closed(b, 1e-12);
  }
}

TEST(IntegrateRational, RationalPatchesCutAtASlantHaveTheirClosedForms) {
  for (const Body& b : rational_bodies()) {
    SCOPED_TRACE(b.name);
    for (const topo::Face& f : b.solid.faces) ASSERT_TRUE(f.surface.as<Surface::Nurbs>());
    expect_closed(b, 1e-12);
  }
}

// The cap's sphere face on the rational patch of the sphere s from latitude `from` up to `to` (the pole, where the
// patch collapses, or just short of it), over half a turn about the longitude `lon` and a little more: the cap's
// other faces and its edges on their exact NURBS forms.
topo::Solid on_polar_patch(topo::Solid cap, const Frame& s, double R, double from, double lon, double to = PI / 2) {
  const double start = lon - PI / 2 - 0.1;
  const Vec3 radial = s.x * std::cos(start) + s.y * std::sin(start);
  const auto meridian =
      geom::nurbs::curve::NurbsCurve::from_circle_arc(Frame{s.o, radial, s.z, radial.cross(s.z)}, R, from, to);
  EXPECT_TRUE(meridian.has_value()) << meridian.error();
  auto patch = geom::nurbs::surface::NurbsSurface::revolve(*meridian, s.o, s.z, PI + 0.2);
  EXPECT_TRUE(patch.has_value()) << patch.error();
  const auto shared = std::make_shared<const geom::nurbs::surface::NurbsSurface>(std::move(*patch));
  topo::Face& face = cap.faces[0];
  const topo::Edge& e = cap.edge(face.loops.at(0).at(0).edge);
  const Vec3 q = e.curve.eval(0.5 * (e.t0 + e.t1));
  const auto [u, v] = shared->closest_point(q);
  face.reversed = shared->normal(u, v).value().dot(q - s.o) < 0;
  face.surface = Surface::Nurbs{shared};
  face.uv_center = {0, 0};
  return support::nurbs_form(cap, true);
}

// Caps whose circle passes ever nearer the pole of the sphere, on the analytic sphere and on a rational patch up
// to the pole, where its side collapses, or stopping halfway from the circle to the pole, where its side nearly
// collapses (up to 2.5e-7 and 3e-9 of the volume off, the circle's samples not graded towards the pole).
// The margins [first, last) of the seeded run, their draws as when run from the first.
void expect_caps_grazing_the_pole(std::size_t first, std::size_t last) {
  std::mt19937_64 rng(8102);
  const double margins[] = {0.05, 1e-2, 1e-3, 1e-4, 1e-5};
  for (std::size_t i = 0; i < first * 3; ++i) {
    random_frame(rng, 10);
    support::random_uniform(rng, 0, 1);
    support::random_uniform(rng, 0, 1);
    support::random_direction(rng);
  }
  for (std::size_t i = first; i < last && i < std::size(margins); ++i)
    for (const double half : {0.2, 0.7, 1.2}) {
      const double margin = margins[i];
      const Frame s = random_frame(rng, 10);
      const double R = std::exp(support::random_uniform(rng, std::log(0.1), std::log(30.0)));
      const double lat = PI / 2 - margin - half, lon = support::random_uniform(rng, 0.8, 1.2) * PI;
      const Vec3 d = (s.x * std::cos(lon) + s.y * std::sin(lon)) * std::cos(lat) + s.z * std::sin(lat);
      const Frame f = Frame::new_(s.o, d, support::random_direction(rng));
      const double a = R * std::cos(half);
      const topo::Solid cap = sphere_zone(s, f, R, a, R);
      for (const int form : {0, 1, 2}) {
        const double to = form == 1 ? PI / 2 : PI / 2 - margin / 2;
        const Body b{fmt::format("{} cap of half-angle {} passing {} from the pole",
                                 form == 0 ? "analytic" : form == 1 ? "polar patch" : "patch short of the pole", half,
                                 margin),
                     form == 0 ? cap : on_polar_patch(cap, s, R, lat - half - 0.05, lon, to), f, R,
                     sphere_zone_closed(R, a, R)};
        SCOPED_TRACE(b.name);
        expect_closed(b, 1e-12);
      }
    }
}

TEST(IntegrateRational, SphereCapsGrazingThePole) { expect_caps_grazing_the_pole(0, 2); }
TEST(IntegrateRational, SphereCapsGrazingThePoleMoreClosely) { expect_caps_grazing_the_pole(2, 5); }

// Extreme cuts: oblique cones whose plane nearly runs along a generator (an ellipse of high eccentricity, its near
// end close to the apex), cylinders cut at slopes up to 20, and tori whose hole nearly closes cut just below their
// top, in both forms.
TEST(IntegrateRational, SteepAndEccentricCuts) {
  std::mt19937_64 rng(8103);
  const auto draw = [&](double lo, double hi) { return support::random_uniform(rng, lo, hi); };
  for (int k = 0; k < 8; ++k) {
    const Frame f = random_frame(rng, 20);
    const double alpha = draw(0.05, 1.3), beta = (0.9 + 0.09 * k / 7.0) * (PI / 2 - alpha);
    const ConeCut whole = cone_cut(alpha, 0, draw(0.5, 5), beta);
    const double r = draw(0.5, 2), R = r * (1 + 0.3 * std::pow(0.1, k % 4)), h = r * (1 - std::pow(0.1, 1 + k % 4));
    const double m = std::exp(draw(std::log(0.01), std::log(20.0)));
    for (const bool rational : {false, true}) {
      const auto form = [&](topo::Solid s) { return rational ? support::nurbs_form(s, true) : s; };
      const std::string kind = rational ? "rational" : "analytic";
      const Body bodies[] = {
          {fmt::format("{} apex cone (half-angle {:.3g}, plane at {:.3g})", kind, alpha, beta),
           form(apex_cone(f, whole, rational)), f, whole.p1.length(), cut_cone_closed(whole)},
          {fmt::format("{} torus above {:.4g} (R {:.4g}, r {:.3g})", kind, h, R, r), form(torus_above(f, R, r, h)), f,
           R + r, torus_above_closed(R, r, h)},
          {fmt::format("{} slanted cylinder (slope {:.3g})", kind, m), form(slanted_cylinder(f, r, m * r * 1.001, m)), f,
           r + m * r, slanted_cylinder_closed(r, m * r * 1.001, m)},
          {fmt::format("{} ungula (slope {:.3g})", kind, m), form(ungula(f, r, m)), f, r * (1 + m), ungula_closed(r, m)},
      };
      for (const Body& b : bodies) {
        SCOPED_TRACE(b.name);
        expect_closed(b, 1e-12);
      }
    }
  }
}

// Written to STEP and read back, analytic and rational alike: the reader rebuilds the faces and edges (its own
// parameter ranges, its own seams), the closed forms still hold.
TEST(IntegrateRational, BodiesReadBackFromStepKeepTheirClosedForms) {
  for (const bool nurbs : {false, true}) {
    const std::vector<Body> bodies = nurbs ? rational_bodies() : analytic_bodies();
    std::vector<topo::Solid> solids;
    for (const Body& b : bodies) solids.push_back(b.solid);
    const io::step::StepAssembly read =
        step_test::imported(step_test::exported(io::step::StepAssembly::part("cuts", std::move(solids))));
    ASSERT_LT(read.root, read.products.size());
    const auto& back = read.products[read.root].solids;
    ASSERT_EQ(back.size(), bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      Body b = bodies[i];
      b.solid = back[i];
      SCOPED_TRACE(fmt::format("{} {}", nurbs ? "rational" : "analytic", b.name));
      for (const topo::Face& f : b.solid.faces) EXPECT_EQ(f.surface.as<Surface::Nurbs>() != nullptr, nurbs);
      expect_closed(b, 1e-12);
    }
  }
}

// The solid path spreads the boundary points of these bodies over the workers; on the calling thread alone, and
// with any lane width of the inner sums, the bits are the same.
TEST(IntegrateRational, SameBitsWhateverTheWorkersAndLanes) {
  for (const Body& b : rational_bodies()) {
    SCOPED_TRACE(b.name);
    const FaceIntegrals spread = solid_integrals_about(b.solid, b.frame.o);
    {
      const par::OnCallingThread alone;
      EXPECT_EQ(solid_integrals_about(b.solid, b.frame.o), spread);
    }
    for (const std::size_t lanes : {2, 4}) {
      detail::limit_lanes(lanes);
      EXPECT_EQ(solid_integrals_about(b.solid, b.frame.o), spread) << lanes << " lanes";
    }
    detail::limit_lanes(SIZE_MAX);
  }
}

}  // namespace rational
}  // namespace
}  // namespace cadkernel::integrate
