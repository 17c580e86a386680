// Uniting several solids: folds of unions over lists of bodies and of extruded regions, and unions of
// boxes, cylinders and spheres against a volume integrated along lines on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "support/golden.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/profile.hpp"

namespace {

namespace fx = cadkernel::support;
using cadkernel::Error;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;

Profile square(Vec2 lo, Vec2 hi) {
  return *Profile::new_(Frame{}, {Seg2::line(lo, {hi.x, lo.y}), Seg2::line({hi.x, lo.y}, hi), Seg2::line(hi, {lo.x, hi.y}),
                                  Seg2::line({lo.x, hi.y}, lo)},
                        {});
}

TEST(UnionAll, NoneOneOrSeveralBodies) {
  EXPECT_TRUE(cadkernel::ops::transform::union_all({})->faces.empty());
  const Solid cube = fx::unit_cube();
  const auto one = cadkernel::ops::transform::union_all(std::vector<Solid>{cube});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->vertices, cube.vertices);
  EXPECT_EQ(fx::tags_of(*one), fx::tags_of(cube));
  // Three disjoint boxes: one body of three lumps keeping every tag.
  std::vector<Solid> boxes;
  for (int i = 0; i < 3; ++i) boxes.push_back(fx::box({3.0 * i, 0, 0}, {3.0 * i + 1, 1, 1}));
  const auto three = cadkernel::ops::transform::union_all(boxes);
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(three->lumps().size(), 3u);
  EXPECT_EQ(three->faces.size(), 18u);
  std::multiset<std::uint64_t> tags, expected;
  for (const auto& f : three->faces) tags.insert(f.tag);
  for (const auto& b : boxes)
    for (const auto& f : b.faces) expected.insert(f.tag);
  EXPECT_EQ(tags, expected);
  // A chain of overlapping boxes: the volume of their union.
  std::vector<Solid> chain;
  for (int i = 0; i < 10; ++i) chain.push_back(fx::box({0.7 * i, 0.3 * (i % 7), 0.1 * (i % 3)}, {0.7 * i + 1, 0.3 * (i % 7) + 1, 0.1 * (i % 3) + 1}));
  const auto u = cadkernel::ops::transform::union_all(chain);
  ASSERT_TRUE(u.has_value()) << u.error().display();
  fx::expect_valid(*u, "chain");
  EXPECT_NEAR(fx::volume(*u), 8.551, 1e-9);
  EXPECT_EQ(u->lumps().size(), 2u);
}

TEST(ExtrudeRegions, OverlappingSquaresGiveOneSolid) {
  const std::vector<Profile> squares{square({0, 0}, {10, 10}), square({5, 5}, {15, 15})};
  const auto r = cadkernel::ops::sweep::extrude_regions(squares, 5);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  fx::expect_valid(*r, "squares");
  EXPECT_NEAR(fx::volume(*r), 875, 1e-9);
  EXPECT_EQ(r->faces.size(), 10u);
  EXPECT_TRUE(cadkernel::ops::sweep::extrude_regions({}, 5)->faces.empty());
  const auto zero = cadkernel::ops::sweep::extrude_regions(squares, 0);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error(), Error::invalid_input("extrusion distance must be finite and non-zero, got 0"));
}

// A box (corner frame, sides along its axes), a cylinder (base frame, axis along z) or a sphere, with the
// lengths that size it: box sides; cylinder radius and height; sphere radius.
struct Primitive {
  enum class Kind { Box, Cylinder, Sphere } kind;
  Frame f;
  Vec3 size;
};

Solid build(const Primitive& p) {
  switch (p.kind) {
    case Primitive::Kind::Box: {
      const double a = p.size.x, b = p.size.y;
      const auto rect = Profile::new_(p.f,
                                      {Seg2::line({0, 0}, {a, 0}), Seg2::line({a, 0}, {a, b}),
                                       Seg2::line({a, b}, {0, b}), Seg2::line({0, b}, {0, 0})},
                                      {});
      return *cadkernel::ops::sweep::extrude(*rect, p.size.z);
    }
    case Primitive::Kind::Cylinder:
      return *cadkernel::ops::primitives::make_cylinder(p.f, p.size.x, p.size.y);
    case Primitive::Kind::Sphere:
      break;
  }
  return *cadkernel::ops::primitives::make_sphere(p.f.o, p.size.x);
}

// [lo, hi] of z where the line through (x, y) parallel to z runs inside the primitive (lo ≥ hi: it misses).
std::pair<double, double> z_span(const Primitive& p, double x, double y) {
  const Vec3 q{x - p.f.o.x, y - p.f.o.y, -p.f.o.z};
  double lo = -INFINITY, hi = INFINITY;
  // The line's z range where q + z·(0, 0, 1) projects on axis u into [0, len].
  const auto slab = [&](Vec3 u, double len) {
    const double at = q.dot(u);
    if (u.z == 0) {
      if (at < 0 || at > len) lo = INFINITY;
      return;
    }
    const double t0 = -at / u.z, t1 = (len - at) / u.z;
    lo = std::max(lo, std::min(t0, t1));
    hi = std::min(hi, std::max(t0, t1));
  };
  switch (p.kind) {
    case Primitive::Kind::Box:
      slab(p.f.x, p.size.x);
      slab(p.f.y, p.size.y);
      slab(p.f.z, p.size.z);
      return {lo, hi};
    case Primitive::Kind::Cylinder: {
      slab(p.f.z, p.size.y);
      // |q' + z·v|² ≤ r² across the axis.
      const Vec3 w = p.f.z;
      const Vec3 v = Vec3{0, 0, 1} - w * w.z;
      const Vec3 q0 = q - w * q.dot(w);
      const double a = v.dot(v), b = q0.dot(v), c = q0.dot(q0) - p.size.x * p.size.x;
      if (a == 0) {
        if (c > 0) lo = INFINITY;
        return {lo, hi};
      }
      const double disc = b * b - a * c;
      if (disc < 0) return {INFINITY, -INFINITY};
      const double root = std::sqrt(disc);
      return {std::max(lo, (-b - root) / a), std::min(hi, (-b + root) / a)};
    }
    case Primitive::Kind::Sphere:
      break;
  }
  const double h = p.size.x * p.size.x - q.x * q.x - q.y * q.y;
  if (h < 0) return {INFINITY, -INFINITY};
  return {-q.z - std::sqrt(h), -q.z + std::sqrt(h)};
}

// Length of the line through (x, y) inside the union: the spans merged.
double union_length(std::span<const Primitive> prims, double x, double y) {
  std::array<std::pair<double, double>, 16> spans;
  std::size_t n = 0;
  for (const Primitive& p : prims) {
    const auto s = z_span(p, x, y);
    if (s.first < s.second) spans[n++] = s;
  }
  std::sort(spans.begin(), spans.begin() + n);
  double total = 0, end = -INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [a, b] = spans[i];
    if (b <= end) continue;
    total += b - std::max(a, end);
    end = b;
  }
  return total;
}

// ∫ f over [cuts.front(), cuts.back()] by globally adaptive Gauss-Kronrod (7/15 points): each piece between
// neighbouring cuts is mapped by y = a + (b − a)·(1 − cos πt)/2, which smooths the square-root ends where a
// body's chords start, and the piece of largest estimate |K15 − G7| is halved (in t) until the estimates
// sum to at most tol. The estimate bounds the error of K15 with a wide margin on smooth pieces; kinks inside a
// piece are refined until their pieces are small.
template <class F>
double integral(const F& f, std::vector<double> cuts, double tol) {
  static constexpr std::array<double, 8> XK{0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
                                            0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
                                            0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
                                            0.207784955007898467600689403773245, 0.0};
  static constexpr std::array<double, 8> WK{0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
                                            0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
                                            0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
                                            0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
  static constexpr std::array<double, 4> WG{0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                                            0.381830050505118944950369775488975, 0.417959183673469387755102040816327};
  const double pi = cadkernel::math::PI;
  // A piece: the cut interval [lo, hi] and the part [t0, t1] of its mapped parameter.
  struct GkPiece {
    double lo, hi, t0, t1, value, error;
  };
  const auto rule = [&](double lo, double hi, double t0, double t1) {
    const auto g = [&](double t) { return f(lo + (hi - lo) * (1 - std::cos(pi * t)) / 2) * std::sin(pi * t); };
    const double m = (t0 + t1) / 2, h = (t1 - t0) / 2;
    double k = 0, gauss = 0;
    for (int i = 0; i < 8; ++i) {
      const double gx = i == 7 ? g(m) : g(m - h * XK[i]) + g(m + h * XK[i]);
      k += WK[i] * gx;
      if (i % 2 == 1) gauss += WG[i / 2] * gx;
    }
    const double scale = h * (hi - lo) * pi / 2;
    return GkPiece{lo, hi, t0, t1, k * scale, std::abs(k - gauss) * scale};
  };
  const auto worse = [](const GkPiece& p, const GkPiece& q) { return p.error < q.error; };
  std::sort(cuts.begin(), cuts.end());
  std::vector<GkPiece> heap;
  double error = 0;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    if (!(cuts[i] < cuts[i + 1])) continue;
    heap.push_back(rule(cuts[i], cuts[i + 1], 0, 1));
    error += heap.back().error;
  }
  std::make_heap(heap.begin(), heap.end(), worse);
  while (error > tol && heap.size() < 2000) {
    std::pop_heap(heap.begin(), heap.end(), worse);
    const GkPiece p = heap.back();
    heap.pop_back();
    const double m = (p.t0 + p.t1) / 2;
    for (const GkPiece& half : {rule(p.lo, p.hi, p.t0, m), rule(p.lo, p.hi, m, p.t1)}) {
      heap.push_back(half);
      std::push_heap(heap.begin(), heap.end(), worse);
      error += half.error;
    }
    error -= p.error;
  }
  EXPECT_LE(error, tol) << "the integral did not settle";
  double total = 0;
  for (const GkPiece& p : heap) total += p.value;
  return total;
}

// Where the section of the primitive by the plane at x starts, ends or turns a corner along y: every point
// where an edge or rim crosses the plane, and for a cylinder also the extremes of its side's ellipse there.
void y_cuts(const Primitive& p, double x, std::vector<double>& out) {
  const Frame& f = p.f;
  switch (p.kind) {
    case Primitive::Kind::Box: {
      const std::array<Vec3, 3> axes{f.x * p.size.x, f.y * p.size.y, f.z * p.size.z};
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 4; ++c) {
          const Vec3 a = f.o + axes[(k + 1) % 3] * (c & 1) + axes[(k + 2) % 3] * (c >> 1), d = axes[k];
          if (d.x == 0) continue;
          const double t = (x - a.x) / d.x;
          if (t >= 0 && t <= 1) out.push_back(a.y + d.y * t);
        }
      return;
    }
    case Primitive::Kind::Cylinder: {
      const double r = p.size.x, h = p.size.y;
      // Rim points c + r·(cos θ·f.x + sin θ·f.y) on the plane: A·cos θ + B·sin θ = x − c.x.
      for (const Vec3 c : {f.o, f.o + f.z * h}) {
        const double a = r * f.x.x, b = r * f.y.x, rhs = x - c.x, len = std::hypot(a, b);
        if (len == 0 || std::abs(rhs) > len) continue;
        const double base = std::atan2(b, a), spread = std::acos(rhs / len);
        for (const double th : {base + spread, base - spread})
          out.push_back(c.y + r * (std::cos(th) * f.x.y + std::sin(th) * f.y.y));
      }
      // The side at height s: with s eliminated by the plane, y = y0 + A·cos θ + B·sin θ, extreme at ±√(A² + B²).
      if (f.z.x != 0) {
        const double k = f.z.y / f.z.x;
        const double a = r * (f.x.y - k * f.x.x), b = r * (f.y.y - k * f.y.x);
        for (const double sign : {1.0, -1.0}) {
          const double th = std::atan2(sign * b, sign * a);
          const double s = (x - f.o.x - r * (std::cos(th) * f.x.x + std::sin(th) * f.y.x)) / f.z.x;
          if (s >= 0 && s <= h) out.push_back(f.o.y + f.z.y * s + r * (std::cos(th) * f.x.y + std::sin(th) * f.y.y));
        }
      }
      return;
    }
    case Primitive::Kind::Sphere:
      break;
  }
  const double q = p.size.x * p.size.x - (x - f.o.x) * (x - f.o.x);
  if (q >= 0) out.insert(out.end(), {f.o.y - std::sqrt(q), f.o.y + std::sqrt(q)});
}

// Where the sections start, end or change shape along x: box corners, the x extremes of cylinder rims and
// of spheres.
void x_cuts(const Primitive& p, std::vector<double>& out) {
  const Frame& f = p.f;
  switch (p.kind) {
    case Primitive::Kind::Box:
      for (int k = 0; k < 8; ++k)
        out.push_back(f.o.x + f.x.x * ((k & 1) * p.size.x) + f.y.x * ((k >> 1 & 1) * p.size.y) +
                      f.z.x * ((k >> 2) * p.size.z));
      return;
    case Primitive::Kind::Cylinder: {
      const double r = p.size.x * std::sqrt(1 - f.z.x * f.z.x);
      for (const double c : {f.o.x, f.o.x + f.z.x * p.size.y}) out.insert(out.end(), {c - r, c + r});
      return;
    }
    case Primitive::Kind::Sphere:
      break;
  }
  out.insert(out.end(), {f.o.x - p.size.x, f.o.x + p.size.x});
}

// Volume of the union: over x, the area of its section, itself the integral over y of the exact lengths along
// z; both cut where a section starts, ends or changes shape, each to 1e-9 of the cube on the x extent.
double union_volume(std::span<const Primitive> prims) {
  std::vector<double> xs, ys;
  for (const Primitive& p : prims) x_cuts(p, xs);
  const auto [x0, x1] = std::minmax_element(xs.begin(), xs.end());
  const double span = *x1 - *x0;
  const auto area = [&](double x) {
    ys.clear();
    for (const Primitive& p : prims) y_cuts(p, x, ys);
    if (ys.size() < 2) return 0.0;
    return integral([&](double y) { return union_length(prims, x, y); }, ys, 1e-9 * span * span);
  };
  return integral(area, xs, 1e-9 * span * span * span);
}

// Lines "sph|cyl|box o=(..) x=(..) y=(..) p=(..)" with "//" comments.
std::vector<Primitive> read_primitives(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<Primitive> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with("//")) continue;
    const auto vec = [&](const std::string& key) {
      std::string text = line.substr(line.find(key + "=(") + key.size() + 2);
      std::replace(text.begin(), text.end(), ',', ' ');
      std::istringstream s(text);
      Vec3 v;
      s >> v.x >> v.y >> v.z;
      return v;
    };
    const Vec3 x = vec("x"), y = vec("y");
    const Primitive::Kind kind = line.starts_with("sph")   ? Primitive::Kind::Sphere
                                 : line.starts_with("cyl") ? Primitive::Kind::Cylinder
                                                           : Primitive::Kind::Box;
    out.push_back(Primitive{kind, Frame{vec("o"), x, y, x.cross(y)}, vec("p")});
  }
  return out;
}

TEST(UnionAll, LineIntegralOfPrimitivesAgainstClosedForms) {
  const Frame turned = Frame::new_({0.3, 0.2, 0.1}, Vec3{1, 2, 3}.unit(), {1, 0, 0});
  const double pi = cadkernel::math::PI;
  struct Case {
    std::vector<Primitive> prims;
    double want;
  };
  // Two unit spheres 1.2 apart share a lens of π·(4 + d)·(2 − d)²/12.
  const double lens = pi * (4 + 1.2) * (2 - 1.2) * (2 - 1.2) / 12;
  const Case cases[] = {
      {{{Primitive::Kind::Box, turned, {1, 2, 0.5}}}, 1.0},
      {{{Primitive::Kind::Cylinder, turned, {0.7, 1.3, 0}}}, pi * 0.49 * 1.3},
      {{{Primitive::Kind::Sphere, turned, {0.9, 0, 0}}}, 4 * pi * 0.729 / 3},
      {{{Primitive::Kind::Sphere, Frame{}, {1, 0, 0}}, {Primitive::Kind::Sphere, Frame{{1.2, 0, 0}}, {1, 0, 0}}},
       8 * pi / 3 - lens},
  };
  for (const Case& c : cases) EXPECT_NEAR(union_volume(c.prims), c.want, 1e-9 * c.want);
}

TEST(UnionAll, EightBoxesCylindersAndSpheres) {
  const auto prims = read_primitives((fx::testdata_dir() / "union/eight-solids.txt").string());
  ASSERT_EQ(prims.size(), 8u);
  std::vector<Solid> solids;
  for (const Primitive& p : prims) solids.push_back(build(p));
  const auto u = cadkernel::ops::transform::union_all(solids);
  ASSERT_TRUE(u.has_value()) << u.error().display();
  EXPECT_EQ(u->lumps().size(), 1u);
  fx::expect_valid(*u, "eight");
  const double want = union_volume(prims);
  EXPECT_NEAR(fx::volume(*u), want, 1e-6 * want);
}

TEST(UnionAll, RandomPrimitivesAgainstTheLineIntegral) {
  std::mt19937_64 rng(4242);
  const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * ((rng() >> 11) * 0x1p-53); };
  const auto direction = [&] {
    for (;;) {
      const Vec3 v{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
      if (v.length() > 0.2 && v.length() < 1) return v.unit();
    }
  };
  for (int k = 0; k < 6; ++k) {
    const int n = 4 + static_cast<int>(rng() % 7);
    std::vector<Primitive> prims;
    std::vector<Solid> solids;
    for (int i = 0; i < n; ++i) {
      const Vec3 o{uniform(0, 3), uniform(0, 3), uniform(0, 2)};
      const Vec3 axis = direction();
      const Frame f = Frame::new_(o, axis, direction());
      const int kind = static_cast<int>(rng() % 3);
      if (kind == 0)
        prims.push_back({Primitive::Kind::Box, f, {uniform(0.4, 1.8), uniform(0.4, 1.8), uniform(0.4, 1.8)}});
      if (kind == 1) prims.push_back({Primitive::Kind::Cylinder, f, {uniform(0.3, 0.9), uniform(0.5, 2.5), 0}});
      if (kind == 2) prims.push_back({Primitive::Kind::Sphere, f, {uniform(0.4, 1.2), 0, 0}});
      solids.push_back(build(prims.back()));
    }
    const std::string what = "set " + std::to_string(k) + " of " + std::to_string(n);
    const auto u = cadkernel::ops::transform::union_all(solids);
    ASSERT_TRUE(u.has_value()) << what << ": " << u.error().display();
    fx::expect_valid(*u, what);
    const double want = union_volume(prims);
    EXPECT_NEAR(fx::volume(*u), want, 1e-6 * want) << what;
  }
}

}  // namespace
