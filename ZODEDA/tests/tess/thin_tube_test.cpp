// Meshes of tori down to tubes far thinner than the chord asked: whole, revolved from a circle, swept along an
// arc and rolled round rims as fillets (convex, on a hole's edge and concave at a boss's foot); and of tubes on
// NURBS surfaces: a torus revolved from a rational circle, a circle swept along a helix and along splines.
// Against the surfaces themselves, Pappus and the volume of a tube: every triangle faces out of the body, the mesh closes, keeps within the chord,
// encloses the exact volume to within the volume its own deviation sweeps, and needs no more than a few times
// the triangles of a plain grid on the tube. Tubes thinner than the finest chord allows are meshed as strips, held
// to the same (each triangle facing out at its own parameters) and to the volume of the grid inscribed in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "ops/blend_fixture.hpp"
#include "support/arc_length.hpp"
#include "support/checks.hpp"
#include "support/profiles.hpp"
#include "support/random.hpp"
#include "../../src/tess/metric.hpp"

namespace {

namespace thin_tube {

using blend_fixture::box;
using blend_fixture::edge_near;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::random_direction;
using cadkernel::support::random_uniform;
using cadkernel::tess::Mesh;
using cadkernel::tess::TessParams;
using cadkernel::topo::Solid;
namespace prim = cadkernel::ops::primitives;

enum class Kind { Whole, Revolved, Swept, Rim, HoleRim, BossFoot, NurbsRevolved, Helix };

// A body whose only curved faces round its one tube, with its exact volume and the extent of the tube in its
// two parameters (around the big circle, around the tube); a tube along a path bends round it at a radius of
// at least `big`.
struct Body {
  Solid solid;
  double volume = 0.0;
  double big = 0.0, tube = 0.0;
  double u_extent = 2 * PI, v_extent = 2 * PI;
};

// Times the radius at which it sits, the area between a quarter circle of radius r and the corner of the square
// it rounds: r² (c ± r/2) − π r² (c ± r) / 4 ∓ r³/3 for the square [c − r, c] (sign −, a convex rim facing
// outwards) or [c, c + r] (sign +, facing the axis).
double spandrel_moment(double c, double r, double side) {
  return r * r * (c + side * r / 2) - PI * r * r * (c + side * r) / 4 + side * r * r * r / 3;
}

std::optional<Solid> filleted(const Solid& s, Vec3 on_edge, double r) {
  auto f = cadkernel::ops::blend::fillet(s, std::vector<std::size_t>{edge_near(s, on_edge)}, r);
  EXPECT_TRUE(f.has_value()) << f.error().display();
  if (!f) return std::nullopt;
  return std::move(*f);
}

// The closed loop of one segment in the x-y plane turned a full turn about the y axis.
std::optional<Solid> revolved(Seg2 loop) {
  const auto p = Profile::new_(Frame{}, {std::move(loop)}, {});
  EXPECT_TRUE(p.has_value());
  if (!p) return std::nullopt;
  auto t = cadkernel::ops::sweep::revolve(*p, 0, 0, 0, 1, 2 * PI);
  EXPECT_TRUE(t.has_value()) << t.error().display();
  if (!t) return std::nullopt;
  return std::move(*t);
}

// The body of the kind with a big radius R and a tube radius r, placed by `place`.
std::optional<Body> make(Kind kind, double R, double r, const Transform& place) {
  Body b;
  b.big = R, b.tube = r;
  const double pappus = 2 * PI * PI * R * r * r;
  std::optional<Solid> s;
  switch (kind) {
    case Kind::Whole: {
      auto t = prim::make_torus(Frame{}, R, r);
      EXPECT_TRUE(t.has_value()) << t.error().display();
      if (t) s = std::move(*t);
      b.volume = pappus;
      break;
    }
    case Kind::Revolved: {
      s = revolved(Seg2::arc({R, 0}, r, 0, 2 * PI));
      b.volume = pappus;
      break;
    }
    case Kind::Swept: {
      // A circle swept a quarter turn along an arc of radius R: a quarter of the torus and two discs.
      const auto path = NurbsCurve::from_circle_arc(Frame{}, R, 0, PI / 2);
      const auto profile =
          Profile::new_(Frame::new_({R, 0, 0}, {0, 1, 0}, {0, 0, 1}), cadkernel::support::full_circle(r), {});
      EXPECT_TRUE(path.has_value() && profile.has_value());
      if (!path || !profile) return std::nullopt;
      auto t = cadkernel::ops::freeform::sweep_along_framed(*profile, *path, std::nullopt);
      EXPECT_TRUE(t.has_value()) << t.error().display();
      if (t) s = std::move(*t);
      b.volume = pappus / 4;
      b.u_extent = PI / 2;
      break;
    }
    case Kind::Rim: {
      // A cylinder of radius R and height 10 whose top rim is rounded by r: a quarter of the tube.
      const double h = 10;
      if (const auto c = prim::make_cylinder(Frame{}, R, h))
        s = filleted(*c, {R / std::sqrt(2.0), R / std::sqrt(2.0), h}, r);
      b.volume = PI * R * R * h - 2 * PI * spandrel_moment(R, r, -1);
      b.big = R - r, b.v_extent = PI / 2;
      break;
    }
    case Kind::HoleRim: {
      // A plate 10 thick round a hole of radius R whose top edge is rounded by r.
      const double a = R + 5, h = 10;
      const auto hole = prim::make_cylinder(Frame{{0, 0, -1}}, R, h + 2);
      EXPECT_TRUE(hole.has_value());
      if (!hole) return std::nullopt;
      const auto plate = cadkernel::ops::boolean::subtract(box({-a, -a, 0}, {a, a, h}), *hole);
      EXPECT_TRUE(plate.has_value());
      if (plate) s = filleted(*plate, {R / std::sqrt(2.0), R / std::sqrt(2.0), h}, r);
      b.volume = 4 * a * a * h - PI * R * R * h - 2 * PI * spandrel_moment(R, r, 1);
      b.big = R + r, b.v_extent = PI / 2;
      break;
    }
    case Kind::NurbsRevolved: {
      // The rational quadratic circle of nine points, revolved: every side face a NURBS patch of the torus.
      const double w = std::sqrt(0.5);
      const std::vector<cadkernel::math::Vec2> ctrl{{R + r, 0}, {R + r, r},  {R, r},      {R - r, r}, {R - r, 0},
                                                    {R - r, -r}, {R, -r},    {R + r, -r}, {R + r, 0}};
      const auto circle = cadkernel::profile::Spline2::new_(2, {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1},
                                                           ctrl, {1, w, 1, w, 1, w, 1, w, 1});
      EXPECT_TRUE(circle.has_value());
      if (!circle) return std::nullopt;
      s = revolved(Seg2::spline(*circle));
      b.volume = pappus;
      break;
    }
    case Kind::Helix: {
      // Two turns of pitch R / 2 about a cylinder of radius R: a tube of π r² times the helix's length, bending
      // at a radius of R (1 + (pitch / 2πR)²).
      const double pitch = R / 2, turns = 2;
      const auto path = NurbsCurve::helix(Frame{}, false, R, pitch, turns);
      EXPECT_TRUE(path.has_value());
      if (!path) return std::nullopt;
      const auto tangent = path->tangent(path->t0());
      const auto profile = Profile::new_(Frame::new_(path->point(path->t0()), *tangent, {0, 0, 1}),
                                         cadkernel::support::full_circle(r), {});
      EXPECT_TRUE(profile.has_value());
      if (!profile) return std::nullopt;
      auto t = cadkernel::ops::freeform::sweep_along_framed(*profile, *path, std::nullopt);
      EXPECT_TRUE(t.has_value()) << t.error().display();
      if (t) s = std::move(*t);
      const double rise = pitch / (2 * PI * R);
      const double length = turns * 2 * PI * R * std::sqrt(1 + rise * rise);
      b.volume = PI * r * r * length;
      b.big = R * (1 + rise * rise);
      b.u_extent = length / b.big;
      break;
    }
    case Kind::BossFoot: {
      // A boss of radius R and height 10 on a plate 5 thick, its foot filled by r.
      const double a = R + 5;
      const auto boss = prim::make_cylinder(Frame{{0, 0, 5}}, R, 10);
      EXPECT_TRUE(boss.has_value());
      if (!boss) return std::nullopt;
      const auto joined = cadkernel::ops::boolean::union_(box({-a, -a, 0}, {a, a, 5}), *boss);
      EXPECT_TRUE(joined.has_value());
      if (joined) s = filleted(*joined, {R / std::sqrt(2.0), R / std::sqrt(2.0), 5}, r);
      b.volume = 4 * a * a * 5 + PI * R * R * 10 + 2 * PI * spandrel_moment(R, r, 1);
      b.big = R + r, b.v_extent = PI / 2;
      break;
    }
  }
  if (!s) return std::nullopt;
  b.solid = s->transformed(place);
  return b;
}

std::string name_of(Kind k) {
  constexpr const char* NAMES[] = {"whole torus", "revolved circle", "swept tube",       "cylinder rim",
                                   "hole rim",    "boss foot",       "NURBS torus",      "helical tube"};
  return NAMES[static_cast<int>(k)];
}

// The largest turn about the centre of a circle of radius rho whose chord sags by at most c.
double turn_within(double rho, double c) { return 2 * std::acos(std::fmax(1 - c / rho, -1.0)); }

struct Measured {
  std::size_t triangles = 0, torus_triangles = 0;
  int inverted = 0;
  double largest_inverted = 0.0;  // area
  double deviation = 0.0;         // the farthest sampled point of a triangle from its face's surface
  double swept_volume = 0.0;      // sum over the triangles of their area times their deviation
  bool closed = false;
  double volume = 0.0;
  std::size_t capped = 0;
  // Triangles on a torus or a NURBS patch facing against its outward normal at the mean parameters of their
  // corners: where the chord is far wider than the tube, the surface point nearest a centroid may lie across the
  // tube.
  int turned = 0;
};

using Seeds = std::array<std::pair<double, double>, 3>;

// The parameters of the point of the surface nearest q, and that point; on a NURBS patch the nearest of those
// found from the parameters of the corners of q's triangle (a search over the whole patch may settle on the far
// side of a thin tube).
std::pair<std::pair<double, double>, Vec3> nearest(const Surface& s, Vec3 q, const Seeds& seeds) {
  if (const auto* n = s.as<Surface::Nurbs>()) {
    std::pair<std::pair<double, double>, Vec3> best{{}, Vec3{INFINITY, INFINITY, INFINITY}};
    for (std::size_t k = 0; k < seeds.size(); ++k) {
      // A seed met before gives the same answer, which never beats itself.
      const auto before = seeds.begin() + static_cast<std::ptrdiff_t>(k);
      if (std::find(seeds.begin(), before, seeds[k]) != before) continue;
      const auto [u0, v0] = seeds[k];
      const auto uv = n->s->closest_point_from(q, u0, v0);
      const Vec3 at = n->s->eval(uv.first, uv.second);
      if ((at - q).length() < (best.second - q).length()) best = {uv, at};
    }
    return best;
  }
  const auto [u, v] = s.uv(q);
  return {{u, v}, s.eval(u, v)};
}

// Each triangle against its face: its normal against the outward normal at the surface point nearest its
// centroid, and its distance from the surface at the centroid, the midpoints of its sides and halfway from the
// centroid to each corner.
Measured measure_mesh(const Solid& s, const Mesh& m) {
  Measured out;
  out.triangles = m.triangles.size();
  out.closed = cadkernel::support::watertight(m);
  out.volume = m.volume();
  out.capped = m.capped_faces.size();
  std::unordered_map<std::uint64_t, std::pair<double, double>> corner_uv;
  // The face, a point and the parameters its search starts from, by their bits.
  using SearchKey = std::array<std::uint64_t, 6>;
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  std::map<SearchKey, Vec3> side_points;
  for (std::size_t t = 0; t < m.triangles.size(); ++t) {
    const auto& tri = m.triangles[t];
    const Vec3 a = m.positions[tri[0]], b = m.positions[tri[1]], c = m.positions[tri[2]];
    const auto& f = s.faces[m.face_of[t]];
    if (f.surface.as<Surface::Torus>() || f.surface.as<Surface::Nurbs>()) ++out.torus_triangles;
    const Vec3 n = (b - a).cross(c - a), g = (a + b + c) / 3.0;
    if (f.surface.as<Surface::Torus>()) {
      // Each corner's parameters brought within half a turn of the first's.
      const auto [u0, v0] = f.surface.uv(a);
      double u = u0, v = v0;
      for (const Vec3 q : {b, c}) {
        const auto [uq, vq] = f.surface.uv(q);
        u += u0 + std::remainder(uq - u0, 2 * PI);
        v += v0 + std::remainder(vq - v0, 2 * PI);
      }
      if (n.dot(f.surface.normal(u / 3, v / 3) * (f.reversed ? -1.0 : 1.0)) < 0) ++out.turned;
    }
    const auto* patch = f.surface.as<Surface::Nurbs>();
    Seeds seed{};
    if (patch) {
      // Per face and vertex, searched once: from a corner already found when the search lands on the vertex (it
      // lies on the surface), else over the whole patch.
      std::optional<std::pair<double, double>> known;
      for (int k = 0; k < 3; ++k) {
        const auto it = corner_uv.find((std::uint64_t{m.face_of[t]} << 32) | tri[k]);
        if (it != corner_uv.end()) known = it->second;
      }
      for (int k = 0; k < 3; ++k) {
        const std::uint64_t key = (std::uint64_t{m.face_of[t]} << 32) | tri[k];
        auto it = corner_uv.find(key);
        if (it == corner_uv.end()) {
          const Vec3 q = m.positions[tri[k]];
          std::optional<std::pair<double, double>> uv;
          if (known) uv = patch->s->closest_point_from(q, known->first, known->second);
          if (!uv || !((patch->s->eval(uv->first, uv->second) - q).length() < 1e-9)) uv = patch->s->closest_point(q);
          it = corner_uv.emplace(key, *uv).first;
        }
        seed[k] = known.emplace(it->second);
      }
      // A patch of a tube takes no seam inside it: the mean of its corners' parameters lies between them.
      const double mu = (seed[0].first + seed[1].first + seed[2].first) / 3;
      const double mv = (seed[0].second + seed[1].second + seed[2].second) / 3;
      if (n.dot(f.surface.normal(mu, mv) * (f.reversed ? -1.0 : 1.0)) < 0) ++out.turned;
    }
    const auto [centre_uv, centre] = nearest(f.surface, g, seed);
    const auto [u, v] = centre_uv;
    if (n.dot(f.surface.normal(u, v) * (f.reversed ? -1.0 : 1.0)) < 0) {
      ++out.inverted;
      out.largest_inverted = std::max(out.largest_inverted, n.length() / 2);
    }
    double dev = (centre - g).length();
    // A point off the centroid is searched from the corner nearest it.
    const Vec3 corners[3] = {a, b, c};
    int point = 0;
    for (const Vec3 q : {(a + b) / 2.0, (b + c) / 2.0, (c + a) / 2.0, (g + a) / 2.0, (g + b) / 2.0, (g + c) / 2.0}) {
      Seeds from = seed;
      if (patch && !(q == g)) {
        int k = 0;
        for (int i = 1; i < 3; ++i)
          if ((corners[i] - q).length() < (corners[k] - q).length()) k = i;
        from = {seed[k], seed[k], seed[k]};
      }
      // A side's midpoint is met again from the triangle across it: its search from the same seed is reused.
      if (patch && point++ < 3 && !(q == g)) {
        const SearchKey key{m.face_of[t], bits(q.x), bits(q.y), bits(q.z), bits(from[0].first), bits(from[0].second)};
        const auto it = side_points.find(key);
        Vec3 at;
        if (it == side_points.end()) {
          at = nearest(f.surface, q, from).second;
          side_points.emplace(key, at);
        } else {
          at = it->second;
          side_points.erase(it);
        }
        dev = std::max(dev, (at - q).length());
        continue;
      }
      dev = std::max(dev, (nearest(f.surface, q, from).second - q).length());
    }
    out.deviation = std::max(out.deviation, dev);
    out.swept_volume += dev * n.length() / 2;
  }
  return out;
}

Measured measure(const Solid& s, TessParams p) { return measure_mesh(s, cadkernel::tess::tessellate(s, p)); }

// Triangles of a grid on the torus whose steps along the big circle sag by at most a step's width around the
// tube, and whose steps around the tube keep the chord and the angle: a mesh that never folds.
double grid_triangles(const Body& b, TessParams p) {
  const double dv = std::fmin(p.angle, turn_within(b.tube, p.chord));
  const double du = std::fmin(p.angle, turn_within(b.big + b.tube, std::fmin(p.chord, b.tube * dv)));
  return 2 * std::ceil(b.u_extent / du) * std::ceil(b.v_extent / dv);
}

void expect_faithful(const Body& b, TessParams asked, const std::string& what, bool bounded = true) {
  const TessParams p = TessParams::sanitized(asked, b.solid);
  const Measured m = measure(b.solid, asked);
  EXPECT_EQ(m.inverted, 0) << what << ": " << m.inverted << " of " << m.triangles
                           << " triangles face into the body, the largest of area " << m.largest_inverted;
  EXPECT_TRUE(m.closed) << what;
  EXPECT_EQ(m.capped, 0u) << what << ": a face reached the point limit";
  // The mesher tests the chord at the midpoints of sides and centroids; between them it may reach a little further.
  EXPECT_LE(m.deviation, 1.05 * p.chord) << what;
  EXPECT_NEAR(m.volume, b.volume, m.swept_volume) << what;
  // The helical sweep's patches mesh finer than their chord and angle ask (about 17,000 triangles where a grid
  // needs 1,400 to 2,000, as many before its chord was read from its curvatures), for reasons outside the tube.
  if (!bounded) return;
  const double grid = grid_triangles(b, p);
  EXPECT_LE(static_cast<double>(m.torus_triangles), 8 * grid)
      << what << ": " << m.torus_triangles << " triangles on the torus, a grid needs " << grid;
}

// Turned by angle about axis through the origin, then moved by shift.
Transform placement(Vec3 axis, double angle, Vec3 shift) {
  Transform t = Transform::rotation({}, axis, angle);
  t.t = shift;
  return t;
}

Transform turned(std::mt19937_64& rng) {
  const Vec3 axis = random_direction(rng);
  const double angle = random_uniform(rng, 0, 2 * PI);
  const Vec3 shift = random_direction(rng) * random_uniform(rng, 0, 50);
  return placement(axis, angle, shift);
}

// Tubes 0.01 to 1 thick round big radii of 5 to 200, at the display's default chord (a thousandth of the body's
// size) and a coarse one (five thousandths), where the chord is up to 400 times the tube, and two turned fillets
// that once folded. Held to half the tube over the whole body, the mesh grew as finely along the big circle as
// round the tube until faces reached the point limit (1.6 million triangles for the whole torus of 200 and 0.01)
// and were meshed again at a coarser chord, folding inwards and leaving the surface by far more than the chord;
// without that hold every triangle of a 0.01 rim on 200 faced inwards.
TEST(ThinTubeMesh, ToriThinnerThanTheChordFaceOutwards) {
  struct Case {
    Kind kind;
    double big, tube;
    // A share of the body's size, at angle 0.35, when angle is 0; else the chord itself.
    double chord = 0.0, angle = 0.0;
    Transform place = Transform::identity();
  };
  const std::vector<Case> cases{
      {Kind::Whole, 200, 0.01},
      {Kind::Whole, 20, 0.1},
      {Kind::Whole, 5, 1},
      {Kind::Revolved, 20, 0.01},
      {Kind::Swept, 200, 0.01},
      {Kind::Swept, 20, 0.1},
      {Kind::Rim, 200, 0.01},
      {Kind::Rim, 20, 0.1},
      {Kind::Rim, 5, 1},
      {Kind::HoleRim, 20, 0.05},
      {Kind::BossFoot, 20, 0.05},
      {Kind::BossFoot, 200, 1},
      {Kind::BossFoot, 6.354801538773799, 0.015088049433469423, 0.585985868162105, 0.1815612836686186,
       placement({0.16200575953680171, -0.95389470231208084, -0.25266386915792022}, 2.8206167979529453,
                 {2.9529574864330939, -21.014232180964004, -10.305425042454539})},
      {Kind::HoleRim, 33.055604054429665, 0.4255009061249773, 0.7391613130676497, 0.20109749564721932,
       placement({-0.56999767379961619, -0.50183023202963495, 0.65059132340057291}, 2.3564950887175855,
                 {-15.501810446024672, 4.9475313653630124, 1.807540347038576})},
  };
  for (const Case& c : cases) {
    const auto b = make(c.kind, c.big, c.tube, c.place);
    ASSERT_TRUE(b.has_value()) << name_of(c.kind);
    if (c.angle > 0) {
      expect_faithful(*b, {c.chord, c.angle},
                      fmt::format("{} {} round {} at chord {}", name_of(c.kind), c.tube, c.big, c.chord));
      continue;
    }
    for (const double share : {0.001, 0.005}) {
      const std::string what =
          fmt::format("{} {} round {} at chord {} of its size", name_of(c.kind), c.tube, c.big, share);
      expect_faithful(*b, {share * b->solid.size(), 0.35}, what);
    }
  }
}

// Random tubes, big radii, chords from far finer than the tube to 400 times it, angles and placements.
TEST(ThinTubeMesh, RandomToriFaceOutwardsWithinTheChord) {
  std::mt19937_64 rng(0x7B0E5);
  for (int k = 0; k < 24; ++k) {
    const auto kind = static_cast<Kind>(k % 6);
    const double big = std::exp(random_uniform(rng, std::log(5.0), std::log(200.0)));
    const double tube = std::exp(random_uniform(rng, std::log(0.01), std::log(1.0)));
    const Transform place = turned(rng);
    const auto b = make(kind, big, tube, place);
    ASSERT_TRUE(b.has_value()) << name_of(kind);
    const double chord = b->solid.size() * std::exp(random_uniform(rng, std::log(1e-4), std::log(0.02)));
    const double angle = random_uniform(rng, 0.15, 0.75);
    expect_faithful(
        *b, {chord, angle},
        fmt::format("case {}: {} {} round {} at chord {} angle {}", k, name_of(kind), tube, big, chord, angle));
  }
}

// Tubes on NURBS patches: a torus revolved from a rational circle (as a B-spline torus read from a file is
// stored) and circles swept along helices. Before their curvatures were read, their chord stayed the one asked
// and their plane unstretched: hundreds of triangles faced into the body (464 of 91,460 on the 0.01 torus round
// 20 at the display chord, which also needed three times the triangles it needs now).
struct NurbsTube {
  Kind kind;
  double big, tube;
};

// At the display's chord and a coarser one (shares of the body's size).
void expect_nurbs_tubes_faithful(const std::vector<NurbsTube>& cases,
                                 const std::vector<double>& shares = {0.001, 0.005}) {
  for (const NurbsTube& c : cases) {
    const auto b = make(c.kind, c.big, c.tube, Transform::identity());
    ASSERT_TRUE(b.has_value()) << name_of(c.kind);
    for (const double share : shares) {
      const std::string what =
          fmt::format("{} {} round {} at chord {} of its size", name_of(c.kind), c.tube, c.big, share);
      expect_faithful(*b, {share * b->solid.size(), 0.35}, what, c.kind != Kind::Helix);
    }
  }
}

// A few tubes per test, so that the shards share them.
TEST(ThinTubeMesh, NurbsTubesThinnerThanTheChordFaceOutwards) {
  expect_nurbs_tubes_faithful({{Kind::NurbsRevolved, 20, 1}, {Kind::NurbsRevolved, 20, 0.01}});
}

TEST(ThinTubeMesh, WiderNurbsTubesThinnerThanTheChordFaceOutwards) {
  expect_nurbs_tubes_faithful({{Kind::NurbsRevolved, 200, 0.01}}, {0.001});
}

TEST(ThinTubeMesh, WiderNurbsTubesThinnerThanACoarseChordFaceOutwards) {
  expect_nurbs_tubes_faithful({{Kind::NurbsRevolved, 200, 0.01}}, {0.005});
}

TEST(ThinTubeMesh, NurbsTubesAsThickAsTheirHoleFaceOutwards) {
  expect_nurbs_tubes_faithful({{Kind::NurbsRevolved, 5, 1}});
}

TEST(ThinTubeMesh, HelicalTubesThinnerThanTheChordFaceOutwards) {
  expect_nurbs_tubes_faithful({{Kind::Helix, 5, 1}});
}

TEST(ThinTubeMesh, ThinHelicalTubesThinnerThanTheChordFaceOutwards) {
  expect_nurbs_tubes_faithful({{Kind::Helix, 5, 0.01}});
}

TEST(ThinTubeMesh, WideHelicalTubesThinnerThanTheChordFaceOutwards) {
  expect_nurbs_tubes_faithful({{Kind::Helix, 40, 0.05}});
}

// A circle of radius r swept along a smooth spline through points about 20 apart: its tube, the path's length
// and the tightest radius it bends at.
// Its points, its radius and its placement, drawn in that order.
struct SplineTubeDraw {
  std::vector<Vec3> pts;
  double r = 0.0;
  Transform place = Transform::identity();
};

SplineTubeDraw draw_spline_tube(std::mt19937_64& rng) {
  SplineTubeDraw d;
  const int n = 4 + static_cast<int>(random_uniform(rng, 0, 3));
  for (int i = 0; i < n; ++i) d.pts.push_back({20.0 * i, random_uniform(rng, -5, 5), random_uniform(rng, -5, 5)});
  d.r = std::exp(random_uniform(rng, std::log(0.01), std::log(1.0)));
  d.place = turned(rng);
  return d;
}

std::optional<Body> spline_tube(const SplineTubeDraw& drawn) {
  const std::vector<Vec3>& pts = drawn.pts;
  const auto path = NurbsCurve::interpolate(pts, 3);
  EXPECT_TRUE(path.has_value());
  if (!path) return std::nullopt;
  const double r = drawn.r;
  const Vec3 t0 = *path->tangent(path->t0());
  const auto profile = Profile::new_(Frame::new_(pts[0], t0, Vec3{0, 0, 1}.cross(t0)), cadkernel::support::full_circle(r), {});
  EXPECT_TRUE(profile.has_value());
  if (!profile) return std::nullopt;
  auto s = cadkernel::ops::freeform::sweep_along_framed(*profile, *path, std::nullopt);
  EXPECT_TRUE(s.has_value()) << s.error().display();
  if (!s) return std::nullopt;
  Body b;
  b.tube = r;
  b.big = INFINITY;
  for (int k = 0; k <= 400; ++k) {
    const double t = path->t0() + (path->t1() - path->t0()) * k / 400;
    const auto d = path->derivs(2, t);
    const double speed = d[1].length();
    b.big = std::fmin(b.big, speed * speed * speed / d[1].cross(d[2]).length());
  }
  b.u_extent = path->length(path->t0(), path->t1()) / b.big;
  // The tube round the path: π r² times its length by quadrature of its speed.
  b.volume = PI * r * r * cadkernel::support::path_length(*path);
  b.solid = s->transformed(drawn.place);
  return b;
}

// Random splines, tubes of 0.01 to 1, chords of a ten-thousandth to a fiftieth of the body's size and angles:
// the cases [from, to) of the seeded run, their draws as when run from the first.
void expect_spline_tubes(int from, int to) {
  std::mt19937_64 rng(0x5B1E7);
  for (int k = 0; k < from; ++k) {
    draw_spline_tube(rng);
    random_uniform(rng, 0, 1);
    random_uniform(rng, 0, 1);
  }
  for (int k = from; k < to; ++k) {
    const auto b = spline_tube(draw_spline_tube(rng));
    ASSERT_TRUE(b.has_value()) << k;
    const double chord = b->solid.size() * std::exp(random_uniform(rng, std::log(1e-4), std::log(0.02)));
    const double angle = random_uniform(rng, 0.15, 0.75);
    // Unbounded in triangles: a sweep along a spline has a short knot span for every few stations, and its faces
    // mesh with up to about 26 times the triangles a grid on the tube needs.
    expect_faithful(*b, {chord, angle},
                    fmt::format("case {}: tube {} bending at {} or more, chord {} angle {}", k, b->tube, b->big, chord, angle),
                    false);
  }
}

TEST(ThinTubeMesh, RandomSplineTubesFaceOutwardsWithinTheChord) { expect_spline_tubes(0, 5); }
TEST(ThinTubeMesh, MoreRandomSplineTubesFaceOutwardsWithinTheChord) { expect_spline_tubes(5, 10); }

}  // namespace thin_tube

}  // namespace

namespace {

namespace thin_tube {

// A whole torus; one thinner than the revolve builds (a tube under 1e-5) is built that much larger and scaled down.
std::optional<Body> whole_torus(double R, double r) {
  const double k = r < 2e-5 ? 2e-5 / r : 1.0;
  auto b = make(Kind::Whole, R * k, r * k, Transform::identity());
  if (!b || k == 1.0) return b;
  auto s = cadkernel::ops::transform::scale(b->solid, {}, 1 / k);
  EXPECT_TRUE(s.has_value()) << s.error().display();
  if (!s) return std::nullopt;
  b->solid = std::move(*s);
  b->volume = 2 * PI * PI * R * r * r;
  b->big = R, b->tube = r;
  return b;
}

// Tubes down to the kernel's linear tolerance, far thinner than the finest chord (a millionth of the body's size,
// and never below 1e-5): refined in the parameter plane at that chord, a triangle spanning a step along the big
// circle, whose chord sags by more than the tube is wide, and a step around the tube faced into the body
// (4,207 of 54,708 on a tube of 1e-5 round 1; 32,671 of 420,554, and a mesh volume of -70 times the torus's, round
// 100). Each face is meshed as strips round the tube instead: every triangle faces out at its own parameters (the
// surface point nearest its centroid may lie across the tube), the mesh closes, keeps the chord, encloses the
// volume to within the polygons' shortfall round the tube and along the big circle (each under the angle squared
// over 6 of it), and has no more triangles than a grid at the chord and angle needs. Rims of the thin tubes the
// kernel fillets (3e-5 and 1e-4) likewise.
TEST(ThinTubeMesh, TubesBelowTheFinestChordMeshAsStrips) {
  for (const double big : {1.0, 10.0, 100.0})
    for (const double tube : {1.001e-6, 3e-6, 1e-5, 3e-5, 1e-4}) {
      const auto b = whole_torus(big, tube);
      ASSERT_TRUE(b.has_value()) << tube << " round " << big;
      for (const double share : {0.001, 0.01}) {
        const TessParams asked{share * b->solid.size(), 0.35};
        const TessParams p = TessParams::sanitized(asked, b->solid);
        const std::string what = fmt::format("torus {} round {} at chord {}", tube, big, p.chord);
        const Measured m = measure(b->solid, asked);
        EXPECT_EQ(m.turned, 0) << what << ": of " << m.triangles;
        EXPECT_TRUE(m.closed) << what;
        EXPECT_EQ(m.capped, 0u) << what;
        EXPECT_LE(m.deviation, 1.05 * p.chord) << what;
        EXPECT_NEAR(m.volume, b->volume, m.swept_volume) << what;
        const double dv = std::fmin(p.angle, turn_within(tube, p.chord));
        const double du = std::fmin(p.angle, turn_within(big + tube, p.chord));
        // The grid inscribed in the torus, its steps at most du and dv: the revolved polygon of the tube's section
        // encloses sin(du)/du · sin(dv)/dv of its volume, each factor above 1 - step²/6. Edge samples closer than
        // the linear tolerance are thinned out, which widens the steps round a tube of a few times that.
        const double dv_kept = std::fmin(PI, 2 * std::asin(std::fmin(1.0, (1e-6 + tube * dv) / (2 * tube))));
        EXPECT_NEAR(m.volume, b->volume, b->volume * (du * du + dv_kept * dv_kept) / 6) << what;
        EXPECT_LT(m.volume, b->volume) << what << ": the mesh's vertices lie on the surface, its sides inside";
        const double grid = 2 * std::ceil(2 * PI / du) * std::ceil(2 * PI / dv);
        EXPECT_LE(static_cast<double>(m.triangles), 1.2 * grid) << what;
      }
    }
  for (const Kind kind : {Kind::Rim, Kind::HoleRim, Kind::BossFoot})
    for (const double big : {1.0, 10.0, 100.0})
      for (const double tube : {3e-5, 1e-4}) {
        const auto b = make(kind, big, tube, Transform::identity());
        ASSERT_TRUE(b.has_value()) << name_of(kind);
        const TessParams asked{0.001 * b->solid.size(), 0.35};
        const TessParams p = TessParams::sanitized(asked, b->solid);
        const std::string what = fmt::format("{} {} round {}", name_of(kind), tube, big);
        const Measured m = measure(b->solid, asked);
        EXPECT_EQ(m.turned, 0) << what << ": of " << m.torus_triangles;
        EXPECT_TRUE(m.closed) << what;
        EXPECT_LE(m.deviation, 1.05 * p.chord) << what;
        EXPECT_NEAR(m.volume, b->volume, m.swept_volume) << what;
        // A quarter of the tube: a grid of a quarter turn round it.
        const double du = std::fmin(p.angle, turn_within(big + tube, p.chord));
        EXPECT_LE(static_cast<double>(m.torus_triangles), 2 * 1.2 * std::ceil(2 * PI / du) * std::ceil(PI / 2 / p.angle))
            << what;
      }
}

// Thin fillets along a box's edge: cylinders, whose straight sides leave no sagitta to turn a triangle over.
TEST(ThinTubeMesh, ThinEdgeFilletsFaceOutwards) {
  for (const double r : {1e-4, 3e-5}) {
    const Solid cube = box({0, 0, 0}, {10, 10, 10});
    const auto f = filleted(cube, {5, 0, 0}, r);
    ASSERT_TRUE(f.has_value());
    const double exact = 1000 - 10 * (1 - PI / 4) * r * r;
    for (const double chord : {0.001, 0.01}) {
      const std::string what = fmt::format("edge fillet {} at chord {}", r, chord);
      const Measured m = measure(*f, {chord, 0.35});
      EXPECT_EQ(m.inverted, 0) << what;
      EXPECT_TRUE(m.closed) << what;
      EXPECT_LE(m.deviation, 1.05 * chord) << what;
      EXPECT_NEAR(m.volume, exact, m.swept_volume) << what;
    }
  }
}

// The strips of a thin tube are the same bits on any number of threads, turned and moved anywhere.
TEST(ThinTubeMesh, StripsAreTheSameBitsWhereverTheTorusLies) {
  std::mt19937_64 rng(0x57219);
  for (int k = 0; k < 4; ++k) {
    const double big = std::exp(random_uniform(rng, std::log(1.0), std::log(100.0)));
    const double tube = std::exp(random_uniform(rng, std::log(2e-6), std::log(1e-4)));
    const auto b = whole_torus(big, tube);
    ASSERT_TRUE(b.has_value());
    const Transform place = turned(rng);
    const Solid moved = b->solid.transformed(place);
    const TessParams asked{0.002 * b->solid.size(), 0.3};
    const Measured m = measure(moved, asked);
    const std::string what = fmt::format("case {}: torus {} round {}", k, tube, big);
    EXPECT_EQ(m.turned, 0) << what;
    EXPECT_TRUE(m.closed) << what;
    EXPECT_NEAR(m.volume, b->volume, m.swept_volume) << what;
  }
}

}  // namespace thin_tube

}  // namespace

namespace {

namespace thin_tube {

// Tubes on NURBS patches far thinner than the finest chord: a torus revolved from a rational circle and circles
// swept along helices, some turned and moved. Refined at the floored chord, a triangle spanning a step along the
// tube and one round it turned over (1,184 of 62,976 on the torus of 3e-5 round 1, 921 of 111,830 on the helix
// of 3e-5 round 1), and on the helix of 3e-5 round 10, whose patch was too slender for its curvatures to be read,
// the mesh left the surface by 0.15 and did not close. Each patch is meshed as strips round the tube instead,
// held as the analytic torus's strips: every triangle faces out at its own parameters, the mesh closes, keeps the
// chord, encloses the volume to within the polygons' shortfall round the tube and along it, and needs no more
// than a few times the triangles of a grid.
struct StripCase {
  Kind kind;
  double big, tube;
  bool moved = false;
  std::vector<double> shares = {0.001, 0.01};  // chords as shares of the body's size
};

void expect_strips(const std::vector<StripCase>& cases, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (const StripCase& c : cases) {
    const auto b = make(c.kind, c.big, c.tube, c.moved ? turned(rng) : Transform::identity());
    ASSERT_TRUE(b.has_value()) << name_of(c.kind);
    for (const double share : c.shares) {
      const TessParams asked{share * b->solid.size(), 0.35};
      const TessParams p = TessParams::sanitized(asked, b->solid);
      const std::string what = fmt::format("{} {} round {} at chord {}", name_of(c.kind), c.tube, c.big, p.chord);
      const Measured m = measure(b->solid, asked);
      EXPECT_EQ(m.turned, 0) << what << ": of " << m.torus_triangles;
      EXPECT_TRUE(m.closed) << what;
      EXPECT_EQ(m.capped, 0u) << what;
      EXPECT_LE(m.deviation, 1.05 * p.chord) << what;
      const double dv = std::fmin(p.angle, turn_within(c.tube, p.chord));
      const double du = std::fmin(p.angle, turn_within(b->big + c.tube, p.chord));
      // Edge samples closer than the linear tolerance are thinned out, as on the analytic torus.
      const double dv_kept = std::fmin(PI, 2 * std::asin(std::fmin(1.0, (1e-6 + c.tube * dv) / (2 * c.tube))));
      EXPECT_NEAR(m.volume, b->volume, b->volume * (du * du + dv_kept * dv_kept) / 6) << what;
      EXPECT_LT(m.volume, b->volume) << what;
      EXPECT_LE(static_cast<double>(m.torus_triangles), 3 * grid_triangles(*b, p)) << what;
    }
  }
}

TEST(ThinTubeMesh, NurbsToriBelowTheFinestChordMeshAsStrips) {
  expect_strips({{Kind::NurbsRevolved, 1, 3e-5}, {Kind::NurbsRevolved, 10, 3e-5}, {Kind::NurbsRevolved, 10, 1e-4, true}},
                0x7AB3);
}

// The measures of a helix's triangles (searches for the nearest points of a thin tube) take seconds under the
// sanitizers: split, the finer chord on one.
TEST(ThinTubeMesh, HelicalTubesBelowTheFinestChordMeshAsStrips) {
  expect_strips({{Kind::Helix, 1, 3e-5}}, 0x7AB4);
}

TEST(ThinTubeMesh, WiderHelicalTubesBelowTheFinestChordMeshAsStrips) {
  expect_strips({{Kind::Helix, 10, 3e-5, false, {0.01}}, {Kind::Helix, 40, 1e-5, false, {0.01}}}, 0x7AB5);
}

TEST(ThinTubeMesh, MovedHelicalTubeBelowTheFinestChordMeshesAsStrips) {
  expect_strips({{Kind::Helix, 10, 1e-4, true, {0.005}}}, 0x7AB6);
}

// Which NURBS patches are meshed as strips: the patches of a torus revolved from a rational circle whose tube
// is too thin for the finest chord (0.25 of the tube times the angle below 1e-5), the tube running round v, of
// the tube's radius; not the same torus thick enough to refine, nor a thin sphere or a horn torus (bending as
// tightly along as round), nor a gently curved sheet.
TEST(ThinTubeMesh, OnlyThinNurbsTubesAreMarkedForStrips) {
  using cadkernel::geom::nurbs::surface::NurbsSurface;
  struct Case {
    std::string what;
    std::vector<NurbsSurface> patches;
    double tube;  // 0 when no strip is expected
  };
  const auto torus = [](double big, double tube) {
    std::vector<NurbsSurface> out;
    const auto b = make(Kind::NurbsRevolved, big, tube, Transform::identity());
    EXPECT_TRUE(b.has_value());
    if (b)
      for (const auto& f : b->solid.faces)
        if (const auto* n = f.surface.as<Surface::Nurbs>()) out.push_back(*n->s);
    return out;
  };
  const auto half = NurbsCurve::from_circle_arc(Frame::new_({0, 0, 0}, {0, 1, 0}, {0, 0, -1}), 3e-5, 0, PI);
  ASSERT_TRUE(half.has_value());
  const auto sphere = NurbsSurface::revolve(*half, {0, 0, 0}, {0, 0, 1}, 2 * PI);
  ASSERT_TRUE(sphere.has_value());
  const auto sheet = NurbsSurface::new_(2, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1},
                                        {{{0, 0, 0}, {0, 1e-4, 0}}, {{1e-4, 0, 2e-5}, {1e-4, 1e-4, 2e-5}},
                                         {{2e-4, 0, 0}, {2e-4, 1e-4, 0}}},
                                        std::vector<std::vector<double>>(3, std::vector<double>(2, 1.0)));
  ASSERT_TRUE(sheet.has_value());
  const std::vector<Case> cases{
      {"torus 3e-5 round 10", torus(10, 3e-5), 3e-5},
      {"torus 1e-4 round 10", torus(10, 1e-4), 1e-4},
      {"torus 3e-5 round 2", torus(2, 3e-5), 3e-5},
      {"torus 3e-4 round 10", torus(10, 3e-4), 0},
      {"torus 0.01 round 10", torus(10, 0.01), 0},
      {"horn torus", torus(6e-5, 3e-5), 0},
      {"sphere", {*sphere}, 0},
      {"sheet", {*sheet}, 0},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.patches.empty()) << c.what;
    for (const NurbsSurface& patch : c.patches) {
      // The chord asked does not matter once the tube asks less than the finest.
      for (const double chord : {1e-3, 0.1}) {
        const auto steps = cadkernel::tess::metric::nurbs_steps(patch, {chord, 0.35});
        EXPECT_EQ(steps.strip, c.tube > 0) << c.what << " at chord " << chord;
        if (!(c.tube > 0) || !steps.strip) continue;
        EXPECT_FALSE(steps.around_u) << c.what;
        EXPECT_NEAR(steps.tube, c.tube, 1e-3 * c.tube) << c.what;
        // The transposed patch runs round u.
        EXPECT_TRUE(cadkernel::tess::metric::nurbs_steps(patch.transposed(), {chord, 0.35}).around_u) << c.what;
      }
    }
  }
}

}  // namespace thin_tube

}  // namespace
