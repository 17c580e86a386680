// Surface kinds: evaluation, inversion, signed distance, comparison, meridians, copies, and the projection
// of a point onto the intersection of two surfaces.
#include "cadkernel/geom/surface.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "base/hash.hpp"
#include "base/panic.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/placement.hpp"
#include "cadkernel/tolerance.hpp"
#include "nurbs/surface_eval.hpp"

namespace cadkernel::geom::surface {

namespace nurbs_uv {
// Holds this thread's latest inversion. nurbs_uv_cached looks here first and leaves each answer
// here, and being thread_local it needs no lock.
thread_local std::optional<Entry> LAST;
}

namespace {

using math::Frame;
using math::Vec3;
using nurbs::surface::NurbsSurface;

// Distance from an axis below which the radial direction of a point is undefined.
constexpr double AXIS_EPS = 1e-6 * tol::LINEAR;
// Two cone axes agree when the cosine between them exceeds this.
constexpr double CONE_AXIS_COS = 0.999999999999;
// Gram determinant (unitless) of two unit gradients below which the surfaces count as tangent.
constexpr double TANGENT_DET = 1e-14;
// Upper bound on Newton steps. After the last one the point is still accepted if it lies within
// tol::LINEAR of both surfaces.
constexpr int NEWTON_ROUNDS = 30;
// Newton rounds without a smaller residual after which the projection gives up on Newton: at a tangent
// contact it wanders rather than converges.
constexpr int STALLED_ROUNDS = 4;
constexpr int ALTERNATE_ROUNDS = 50;

// Merges a set of lambdas into one overloaded callable for std::visit. A lambda for a named kind
// wins over a const auto& one, so the generic branch below serves as the fallback.
template <class... F>
struct Visit : F... {
  using F::operator()...;
};

// Local coordinates of p in f.
struct Local {
  // Coordinates along the frame's own axes; rho is the distance from the z axis and so is not
  // negative.
  double x, y, z, rho;
};
// Plain dot products give coordinates only if the axes of f are unit and mutually perpendicular.
// Every formula below that uses Local rests on this.
Local local(const Frame& f, Vec3 p) {
  const Vec3 d = p - f.o;
  const double x = d.dot(f.x);
  const double y = d.dot(f.y);
  return {x, y, d.dot(f.z), std::hypot(x, y)};
}

// Sine and cosine of one angle from one call: the bits of std::sin and std::cos, one argument reduction.
struct SinCos {
  double s, c;
};
SinCos sin_cos(double a) {
  SinCos r;
  ::sincos(a, &r.s, &r.c);
  return r;
}

// Unit direction at angle u around f.z: u = 0 gives f.x, u = π/2 gives f.y. radial_d is its
// derivative in u, a quarter turn ahead, so the tangents in derivs need no normalising.
Vec3 radial(const Frame& f, SinCos a) { return a.c * f.x + a.s * f.y; }
Vec3 radial_d(const Frame& f, SinCos a) { return -a.s * f.x + a.c * f.y; }
Vec3 radial(const Frame& f, double u) { return radial(f, sin_cos(u)); }
Vec3 radial_d(const Frame& f, double u) { return radial_d(f, sin_cos(u)); }

// atan2 into (−π, π]: −π only arises from a negative zero and belongs to the other side of the seam.
double angle_of(double y, double x) {
  // For example y = -0.0 with x = -1 gives exactly -π, which becomes π, the same answer as for y =
  // 0.0. Points on the seam thus get one u whatever the sign of their zero.
  const double a = std::atan2(y, x);
  return a == -std::numbers::pi ? std::numbers::pi : a;
}

// The radial unit direction of a point off the axis.
Vec3 radial_of(const Frame& f, const Local& l) { return (l.x / l.rho) * f.x + (l.y / l.rho) * f.y; }

// Takes away the part of d along dir and measures the rest, which needs dir to be a unit vector; o
// may be any point of the line.
double distance_to_line(Vec3 p, Vec3 o, Vec3 dir) {
  const Vec3 d = p - o;
  return (d - d.dot(dir) * dir).length();
}

// The radius r + v·tan(a) vanishes at v = -r / tan(a). With r = 2 and a = 45° the apex lies 2
// below the frame's origin along f.z.
Vec3 cone_apex(const Surface::Cone& c) { return c.f.o - c.f.z * (c.r / std::tan(c.a)); }

const NurbsSurface& nurbs_of(const Surface::Nurbs& n) { return *n.s; }

// A NURBS surface with every control point mapped, same degrees, knots and weights; fresh seed grid.
template <class F>
NurbsPtr map_net(const NurbsSurface& s, F&& f) {
  // Works on a copy, because surfaces are shared as const values and the source must stay as it
  // is.
  nurbs::surface::Net ctrl = s.ctrl();
  for (auto& row : ctrl) {
    for (auto& p : row) p = f(p);
  }
  auto checked = NurbsSurface::new_(s.degree_u(), s.degree_v(), s.knots_u(), s.knots_v(), ctrl, s.weights());
  if (checked) return std::make_shared<const NurbsSurface>(std::move(*checked));
  // Only a non-finite image fails the check; keep the mapped net as it is rather than lose the surface.
  nurbs::surface::HpNet rows(ctrl.size());
  // Pairs each mapped point with its old weight, so rows must keep the shape of both ctrl and
  // weights.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < ctrl[i].size(); ++j) rows[i].push_back(nurbs::Hp::of(ctrl[i][j], s.weights()[i][j]));
  }
  return std::make_shared<const NurbsSurface>(
      NurbsSurface::from_h(s.degree_u(), s.degree_v(), s.knots_u(), s.knots_v(), rows));
}

// Compares the defining data without a tolerance, cheapest items first. Two surfaces of equal
// shape but with different knots or degrees count as different.
bool same_data(const NurbsSurface& a, const NurbsSurface& b) {
  return a.degree_u() == b.degree_u() && a.degree_v() == b.degree_v() && a.knots_u() == b.knots_u() &&
         a.knots_v() == b.knots_v() && a.ctrl() == b.ctrl() && a.weights() == b.weights();
}

// Bit patterns make the cache key exact: 0.0 and -0.0 are different points here, while a NaN
// coordinate matches itself, which it would not do under ==.
std::array<std::uint64_t, 3> bits_of(Vec3 p) {
  return {std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y), std::bit_cast<std::uint64_t>(p.z)};
}

// Shares ownership with ptr: the entry's surface is this very value, alive or not.
bool same_owner(const std::weak_ptr<const NurbsSurface>& w, const NurbsPtr& ptr) {
  // Ownership is compared rather than the address, since an address can be reused after a surface
  // dies. A weak_ptr keeps its control block in being, so a new surface cannot pass for an expired
  // one.
  return !w.owner_before(ptr) && !ptr.owner_before(w);
}

// This thread's inversions before the last, one per slot picked by the point's bits and the surface's address:
// a point met again a little later (where iso-lines cross) is not searched twice.
constexpr std::size_t RECENT_SLOTS = 256;
// Each slot holds one entry, and a newer inversion that lands on the same slot replaces the older
// one.
thread_local std::array<std::optional<nurbs_uv::Entry>, RECENT_SLOTS> RECENT;

// The hash only picks a slot. The caller still compares bits and owner, so a collision costs
// another search but cannot return a wrong answer.
std::size_t recent_slot(const std::array<std::uint64_t, 3>& bits, const NurbsSurface* s) {
  base::Hasher h;
  for (const std::uint64_t b : bits) h.u64(b);
  h.u64(reinterpret_cast<std::uintptr_t>(s));
  return static_cast<std::size_t>(h.finish() % RECENT_SLOTS);
}

// Inverts p on s, trying the last answer, then the slot table, then a full closest_point search.
// uv, sdf and grad all come through here, so asking for them in turn at one point searches once.
std::pair<double, double> nurbs_uv_cached(const NurbsPtr& s, Vec3 p) {
  const auto bits = bits_of(p);
  auto& last = nurbs_uv::LAST;
  if (last && last->p_bits == bits && same_owner(last->surface, s)) return last->uv;
  auto& recent = RECENT[recent_slot(bits, s.get())];
  if (recent && recent->p_bits == bits && same_owner(recent->surface, s)) {
    // Moves the hit to the front, so that a following query at the same point stops at the first
    // test.
    last = *recent;
    return last->uv;
  }
  const auto uv = s->closest_point(p);
  // Both caches take the new answer. The entry holds the surface weakly, so caching does not
  // prolong its life.
  last = nurbs_uv::Entry{s, bits, uv};
  recent = last;
  return uv;
}

// Where the surface has no normal of its own, +z stands in, so callers get a vector in every case
// and cannot tell the fallback from a real normal.
Vec3 nurbs_normal(const NurbsSurface& s, double u, double v) { return s.normal(u, v).value_or(Vec3{0.0, 0.0, 1.0}); }

}  // namespace

// For the round kinds u is the angle about f.z, while v is the height for cylinder and cone. A
// cone with r = 2 and tan(a) = 0.5 has radius 4 at v = 4. The combined evaluators and RoundCoord
// below repeat these expressions, so a change here must be made there too.
Vec3 Surface::eval(double u, double v) const {
  return std::visit(
      Visit{
          [&](const Plane& s) { return s.f.o + u * s.f.x + v * s.f.y; },
          [&](const Cylinder& s) { return s.f.o + s.r * radial(s.f, u) + v * s.f.z; },
          [&](const Cone& s) { return s.f.o + (s.r + v * std::tan(s.a)) * radial(s.f, u) + v * s.f.z; },
          [&](const Sphere& s) {
            // v is the latitude: 0 on the equator, ±π/2 at the poles.
            const SinCos w = sin_cos(v);
            return s.f.o + s.r * (w.c * radial(s.f, u) + w.s * s.f.z);
          },
          [&](const Torus& s) {
            // v is the angle around the tube: 0 is the outermost circle, of radius major + minor,
            // and π the innermost, of radius major - minor.
            const SinCos w = sin_cos(v);
            return s.f.o + (s.major + s.minor * w.c) * radial(s.f, u) + s.minor * w.s * s.f.z;
          },
          [&](const Nurbs& s) { return nurbs_of(s).eval(u, v); },
      },
      kind);
}

namespace {

double coord_of(Vec3 p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }
double& coord_ref(Vec3& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

// One coordinate of a sphere's or torus's grid as eval's expression gives it, with the terms of each row worked
// out once: the point of row b whose radial direction has coordinate t has coordinate
//   torus:  (o + mul[b] · t) + add[b],  mul = major + minor · cos v,  add = minor · sin v · z
//   sphere: o + r · (mul[b] · t + add[b]),  mul = cos v,  add = sin v · z.
struct RoundCoord {
  // mul and add point into the caller's scratch buffer and are indexed by row; they stay valid
  // only until that buffer is resized.
  bool sphere;
  double o, r;
  const double* mul;
  const double* add;
  // The order of operations must match eval exactly. Another grouping would round differently, and
  // the shortcut would no longer give the bits that point by point growing gives.
  double at(double t, std::size_t b) const { return sphere ? o + r * (mul[b] * t + add[b]) : o + mul[b] * t + add[b]; }
  // Along row b the value rises with t (1), falls (-1) or stays (0); NaN when that is unknown.
  double trend(std::size_t b) const {
    const double m = mul[b];
    // A torus passes r = 0.0, so the test of r can only matter for a sphere.
    if (std::isnan(m) || std::isnan(r)) return NAN;
    const double s = m > 0.0 ? 1.0 : m < 0.0 ? -1.0 : 0.0;
    // A sphere multiplies by r once more, so a negative r turns the trend round: mul = 0.5 with r
    // = -2 falls as t rises.
    return sphere ? (r > 0.0 ? s : r < 0.0 ? -s : 0.0) : s;
  }
};

}  // namespace

// Grows box by the points eval(us[a], vs[b]) whose mask entry inside[b·n + a] is set. Spheres and
// tori get the same result from each row's two extreme points, which takes n + m sine and cosine
// pairs in place of one or two per grid point.
void Surface::grow_by_grid(math::BBox& box, std::span<const double> us, std::span<const double> vs,
                           std::span<const bool> inside) const {
  const std::size_t n = us.size(), m = vs.size();
  // The loops below index the mask without further checks, so its size has to be settled first.
  if (inside.size() != n * m) base::panic("surface grid mask of the wrong size");
  const auto* sphere = as<Sphere>();
  const auto* torus = as<Torus>();
  if (!sphere && !torus) {
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b = 0; b < m; ++b)
        if (inside[b * n + a]) box.grow(eval(us[a], vs[b]));
    return;
  }
  const Frame& f = sphere ? sphere->f : torus->f;
  // Size of last_zero's fixed list of rows. It limits the list, not the grid: with more rows than
  // fit, the search walks them all.
  constexpr std::size_t ON_STACK_ROWS = 64;
  // Per coordinate k: the radials' coordinates t (k·n + a), then per row mul (m), add (k·m + b) and, for the
  // coordinate at hand, each row's least and greatest value (2·m).
  thread_local std::vector<double> scratch;
  // Kept between calls so that repeated grids of similar size do not allocate. Old contents do no
  // harm, as each entry is written before it is read.
  thread_local std::vector<std::uint8_t> flags;
  // 3n radial coordinates, then m for mul, 3m for add and 2m for the row bounds. With n = 10 and m
  // = 4 that is 54 doubles, with mul at 30, add at 34, row_lo at 46 and row_hi at 50. The pointers
  // must be taken after the resize, which may move the buffer.
  scratch.resize(3 * n + 6 * m);
  flags.resize(m);
  double* const ts = scratch.data();
  double* const mul = ts + 3 * n;
  double* const add = mul + m;
  double* const row_lo = add + 3 * m;
  double* const row_hi = row_lo + m;
  // A row inside at the same points as the one before has the same least and greatest t.
  std::uint8_t* const repeats = flags.data();
  // The first row has no predecessor and so is never a repeat. Masks are often equal from row to
  // row, and each repeat saves a scan per coordinate.
  for (std::size_t b = 0; b < m; ++b)
    repeats[b] = b > 0 && std::memcmp(inside.data() + b * n, inside.data() + (b - 1) * n, n * sizeof(bool)) == 0;
  // The radial direction depends on u alone, so one pass serves every row.
  for (std::size_t a = 0; a < n; ++a) {
    const Vec3 r = radial(f, us[a]);
    ts[a] = r.x;
    ts[n + a] = r.y;
    ts[2 * n + a] = r.z;
  }
  for (std::size_t b = 0; b < m; ++b) {
    const SinCos w = sin_cos(vs[b]);
    // These are the factors of eval that depend on v alone; the minor radius is multiplied into s
    // before f.z, as eval does.
    mul[b] = sphere ? w.c : torus->major + torus->minor * w.c;
    const double s = sphere ? w.s : torus->minor * w.s;
    add[b] = s * f.z.x;
    add[m + b] = s * f.z.y;
    add[2 * m + b] = s * f.z.z;
  }
  for (int k = 0; k < 3; ++k) {
    const double* t = ts + static_cast<std::size_t>(k) * n;
    const RoundCoord c{sphere != nullptr, coord_of(f.o, k), sphere ? sphere->r : 0.0, mul,
                       add + static_cast<std::size_t>(k) * m};
    // References into the box, so the assignments below change the caller's bounds directly,
    // starting from whatever it already held.
    double& low = coord_ref(box.min, k);
    double& high = coord_ref(box.max, k);
    // Point by point, as box.grow would, a outer and b inner.
    const auto in_turn = [&](bool least) {
      double x = least ? low : high;
      for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < m; ++b)
          if (inside[b * n + a]) x = least ? math::min_num(x, c.at(t[a], b)) : math::max_num(x, c.at(t[a], b));
      (least ? low : high) = x;
    };
    // Rounding is monotone, so along a row eval's expression is a monotone function of t: the row's extremes lie
    // at its inside points of least and greatest t. Nonzero finite values that are equal have the same bits, so
    // the order of growing decides only a bound of zero (its sign), which the last zero in that order gives.
    // NaN and infinite values are grown point by point.
    double lo = INFINITY, hi = -INFINITY;
    // any records that some row has an inside point; found says that first and last are valid for
    // the row at hand; shortcut drops to false on a value the monotone argument does not cover.
    bool any = false, shortcut = true, found = false;
    std::size_t first = 0, last = 0;
    for (std::size_t b = 0; b < m && shortcut; ++b) {
      const bool* row = inside.data() + b * n;
      row_lo[b] = INFINITY;
      row_hi[b] = -INFINITY;
      // A repeated row keeps first and last from the row before. After an empty row found is
      // false, so the row is scanned again.
      if (!(found && repeats[b])) {
        found = false;
        for (std::size_t a = 0; a < n && shortcut; ++a) {
          if (!row[a]) continue;
          // A NaN compares false with everything and would leave first and last meaningless, so it
          // ends the shortcut for this coordinate.
          shortcut = !std::isnan(t[a]);
          if (!found || t[a] < t[first]) first = a;
          if (!found || t[a] > t[last]) last = a;
          found = true;
        }
        // An empty row keeps its infinite bounds, which neither move lo and hi nor count as zero
        // later.
        if (!found || !shortcut) continue;
      }
      const double trend = c.trend(b);
      const double at_first = c.at(t[first], b), at_last = c.at(t[last], b);
      // On a falling row the ends swap. For a torus with mul = -0.5, o and add zero and t from -1
      // to 1, the values run from 0.5 to -0.5, so the least one comes from last. With trend 0 both
      // ends give the same value.
      row_lo[b] = trend >= 0.0 ? at_first : at_last;
      row_hi[b] = trend >= 0.0 ? at_last : at_first;
      // A NaN trend or a row bound that is not finite sends the whole coordinate back to point by
      // point growing.
      shortcut = shortcut && !std::isnan(trend) && std::isfinite(row_lo[b]) && std::isfinite(row_hi[b]);
      lo = row_lo[b] < lo ? row_lo[b] : lo;
      hi = row_hi[b] > hi ? row_hi[b] : hi;
      any = true;
    }
    // Falls back for this coordinate alone; low and high are still untouched here, so nothing has
    // to be undone.
    if (!shortcut) {
      in_turn(true);
      in_turn(false);
      continue;
    }
    // No point was inside, so lo and hi are still infinite and the bounds stay as they were.
    if (!any) continue;
    // The last zero in the order of growing; only a row whose own extreme is zero holds one.
    const auto last_zero = [&](const double* row_bound) {
      std::size_t zero_rows[ON_STACK_ROWS];
      std::size_t count = 0;
      // Rows are listed from the last to the first, so the loop below meets them in reverse
      // growing order.
      for (std::size_t b = m; b-- > 0 && count < ON_STACK_ROWS;)
        if (row_bound[b] == 0.0) zero_rows[count++] = b;
      // A full list may have left rows out, so at exactly 64 entries the search walks all rows
      // instead.
      const bool listed = count < ON_STACK_ROWS;
      // Growing runs a outer and b inner, both upward. Running both downward makes the first zero
      // met the last one grown.
      for (std::size_t a = n; a-- > 0;) {
        for (std::size_t i = 0; i < (listed ? count : m); ++i) {
          const std::size_t b = listed ? zero_rows[i] : m - 1 - i;
          if (!inside[b * n + a]) continue;
          const double x = c.at(t[a], b);
          if (x == 0.0) return x;
        }
      }
      // Not reached while the bounds hold: a row bound of zero is the value c.at gave at an inside
      // point of that row, and the search visits that point.
      base::panic("grid bound of zero without a zero");
    };
    // Equality counts too, because 0.0 and -0.0 compare equal: a low of 0.0 may still have to
    // become -0.0.
    if (lo == 0.0 && lo <= low) {
      low = last_zero(row_lo);
    } else if (lo < low) {
      low = lo;
    }
    if (hi == 0.0 && hi >= high) {
      high = last_zero(row_hi);
    } else if (hi > high) {
      high = hi;
    }
  }
}

// Partial derivatives by u and by v, in that order and not normalised. Their lengths tell how fast
// the point moves with each parameter.
std::pair<Vec3, Vec3> Surface::derivs(double u, double v) const {
  using R = std::pair<Vec3, Vec3>;
  return std::visit(
      Visit{
          [&](const Plane& s) { return R{s.f.x, s.f.y}; },
          [&](const Cylinder& s) { return R{s.r * radial_d(s.f, u), s.f.z}; },
          [&](const Cone& s) {
            const double t = std::tan(s.a);
            const SinCos a = sin_cos(u);
            // The u derivative has the length of the local radius and vanishes at the apex, where
            // r + v·tan(a) is zero.
            return R{(s.r + v * t) * radial_d(s.f, a), s.f.z + t * radial(s.f, a)};
          },
          [&](const Sphere& s) {
            const SinCos a = sin_cos(u), w = sin_cos(v);
            // The u derivative shrinks with cos(v) towards the poles, so the two partials span no
            // tangent plane there.
            return R{s.r * w.c * radial_d(s.f, a), s.r * (w.c * s.f.z - w.s * radial(s.f, a))};
          },
          [&](const Torus& s) {
            const SinCos a = sin_cos(u), w = sin_cos(v);
            return R{(s.major + s.minor * w.c) * radial_d(s.f, a), s.minor * (w.c * s.f.z - w.s * radial(s.f, a))};
          },
          [&](const Nurbs& s) {
            const auto d = nurbs_of(s).derivs(u, v);
            return R{d.du, d.dv};
          },
      },
      kind);
}

std::tuple<Vec3, Vec3, Vec3> Surface::eval_derivs(double u, double v) const {
  using R = std::tuple<Vec3, Vec3, Vec3>;
  // Each kind repeats the expressions of eval and derivs over the shared sines and cosines.
  return std::visit(
      Visit{
          [&](const Plane& s) { return R{s.f.o + u * s.f.x + v * s.f.y, s.f.x, s.f.y}; },
          [&](const Cylinder& s) {
            const SinCos a = sin_cos(u);
            return R{s.f.o + s.r * radial(s.f, a) + v * s.f.z, s.r * radial_d(s.f, a), s.f.z};
          },
          [&](const Cone& s) {
            const double t = std::tan(s.a);
            const SinCos a = sin_cos(u);
            return R{s.f.o + (s.r + v * t) * radial(s.f, a) + v * s.f.z, (s.r + v * t) * radial_d(s.f, a), s.f.z + t * radial(s.f, a)};
          },
          [&](const Sphere& s) {
            const SinCos a = sin_cos(u), w = sin_cos(v);
            return R{s.f.o + s.r * (w.c * radial(s.f, a) + w.s * s.f.z), s.r * w.c * radial_d(s.f, a),
                     s.r * (w.c * s.f.z - w.s * radial(s.f, a))};
          },
          [&](const Torus& s) {
            const SinCos a = sin_cos(u), w = sin_cos(v);
            return R{s.f.o + (s.major + s.minor * w.c) * radial(s.f, a) + s.minor * w.s * s.f.z,
                     (s.major + s.minor * w.c) * radial_d(s.f, a), s.minor * (w.c * s.f.z - w.s * radial(s.f, a))};
          },
          [&](const Nurbs& s) {
            const NurbsSurface& n = nurbs_of(s);
            if (!nurbs::surface::detail::fixed_degrees(n)) {
              // Surfaces without a fixed-degree evaluator get the same triple from the two
              // separate calls.
              const auto [su, sv] = derivs(u, v);
              return R{eval(u, v), su, sv};
            }
            const auto d = nurbs::surface::detail::point_and_first_ders(n, u, v);
            // The result is ordered point, u derivative, v derivative, while the evaluator stores
            // the v derivative at index 2 and the u derivative at index 3.
            return R{d[0], d[3], d[2]};
          },
      },
      kind);
}

// Unit normal, away from the axis for cylinder and cone, from the centre for a sphere, from the
// tube's centre circle for a torus. The cone's direction f.z + tan(a)·radial has dot product
// cos(a)·tan(a) - sin(a) = 0 with its normal, which therefore does not depend on v.
Vec3 Surface::normal(double u, double v) const {
  return std::visit(Visit{
                        [&](const Plane& s) { return s.f.z; },
                        [&](const Cylinder& s) { return radial(s.f, u); },
                        [&](const Cone& s) { return std::cos(s.a) * radial(s.f, u) - std::sin(s.a) * s.f.z; },
                        [&](const Sphere& s) {
                          const SinCos w = sin_cos(v);
                          return w.c * radial(s.f, u) + w.s * s.f.z;
                        },
                        [&](const Torus& s) {
                          const SinCos w = sin_cos(v);
                          return w.c * radial(s.f, u) + w.s * s.f.z;
                        },
                        [&](const Nurbs& s) { return nurbs_normal(nurbs_of(s), u, v); },
                    },
                    kind);
}

std::pair<Vec3, Vec3> Surface::eval_with_normal(double u, double v) const {
  using R = std::pair<Vec3, Vec3>;
  // Each kind repeats the expressions of eval and normal over the shared sines and cosines.
  return std::visit(
      Visit{
          [&](const Plane& s) { return R{s.f.o + u * s.f.x + v * s.f.y, s.f.z}; },
          [&](const Cylinder& s) {
            const Vec3 r = radial(s.f, u);
            return R{s.f.o + s.r * r + v * s.f.z, r};
          },
          [&](const Cone& s) {
            const Vec3 r = radial(s.f, u);
            return R{s.f.o + (s.r + v * std::tan(s.a)) * r + v * s.f.z, std::cos(s.a) * r - std::sin(s.a) * s.f.z};
          },
          [&](const Sphere& s) {
            const SinCos w = sin_cos(v);
            // A sphere's normal is also the direction from centre to point, so one vector gives
            // both results.
            const Vec3 n = w.c * radial(s.f, u) + w.s * s.f.z;
            return R{s.f.o + s.r * n, n};
          },
          [&](const Torus& s) {
            const SinCos w = sin_cos(v);
            const Vec3 r = radial(s.f, u);
            return R{s.f.o + (s.major + s.minor * w.c) * r + s.minor * w.s * s.f.z, w.c * r + w.s * s.f.z};
          },
          [&](const Nurbs& s) { return R{nurbs_of(s).eval(u, v), nurbs_normal(nurbs_of(s), u, v)}; },
      },
      kind);
}

// Parameters of the foot of p on the surface; for a point on it this inverts eval. On the axis the
// direction is undefined, yet atan2 still gives an angle, so callers that care ask singular_axis.
std::pair<double, double> Surface::uv(Vec3 p) const {
  using R = std::pair<double, double>;
  return std::visit(Visit{
                        [&](const Plane& s) {
                          const Local l = local(s.f, p);
                          return R{l.x, l.y};
                        },
                        [&](const Cylinder& s) {
                          const Local l = local(s.f, p);
                          return R{angle_of(l.y, l.x), l.z};
                        },
                        [&](const Cone& s) {
                          const Local l = local(s.f, p);
                          const double c = std::cos(s.a);
                          // Foot of the perpendicular on the cone's generating line. With r = 1, a
                          // = 45° and a point at rho = 3, z = 0 this gives v = 0.5·(0 + 2) = 1,
                          // where the radius is 2.
                          return R{angle_of(l.y, l.x), c * (l.z * c + std::sin(s.a) * (l.rho - s.r))};
                        },
                        [&](const Sphere& s) {
                          const Local l = local(s.f, p);
                          // rho is not negative, so the latitude stays within [-π/2, π/2] and
                          // needs no seam handling.
                          return R{angle_of(l.y, l.x), std::atan2(l.z, l.rho)};
                        },
                        [&](const Torus& s) {
                          const Local l = local(s.f, p);
                          // Inside the centre circle the second argument is negative: with major =
                          // 5, a point at rho = 4, z = 0 gets v = π, the inner side of the tube.
                          return R{angle_of(l.y, l.x), angle_of(l.z, l.rho - s.major)};
                        },
                        [&](const Nurbs& s) { return nurbs_uv_cached(s.s, p); },
                    },
                    kind);
}

Vec3 Surface::project(Vec3 p) const {
  const auto [u, v] = uv(p);
  return eval(u, v);
}

// Distance to the surface, negative on the side the normal points away from.
// project_to_intersection relies on sdf and grad belonging together: moving along grad raises sdf.
double Surface::sdf(Vec3 p) const {
  return std::visit(Visit{
                        [&](const Plane& s) { return local(s.f, p).z; },
                        [&](const Cylinder& s) { return local(s.f, p).rho - s.r; },
                        [&](const Cone& s) {
                          const Local l = local(s.f, p);
                          // Perpendicular distance to the generating line. With r = 1, a = 45° and
                          // a point at rho = 3, z = 0 it is 2·cos(45°), about 1.414, the distance
                          // to the foot that uv finds.
                          return (l.rho - s.r) * std::cos(s.a) - l.z * std::sin(s.a);
                        },
                        [&](const Sphere& s) { return (p - s.f.o).length() - s.r; },
                        [&](const Torus& s) {
                          const Local l = local(s.f, p);
                          return std::hypot(l.rho - s.major, l.z) - s.minor;
                        },
                        [&](const Nurbs& s) {
                          const auto [u, v] = nurbs_uv_cached(s.s, p);
                          const Vec3 q = nurbs_of(s).eval(u, v);
                          const double d = (p - q).length();
                          // The sign comes from the normal at the foot; a point exactly on the
                          // surface gets a plain zero distance.
                          return (p - q).dot(nurbs_normal(nurbs_of(s), u, v)) < 0.0 ? -d : d;
                        },
                    },
                    kind);
}

// Unit gradient of sdf at p, or nothing where no direction can be named, such as on an axis or at
// a sphere's centre. Callers must test the result before use.
std::optional<Vec3> Surface::grad(Vec3 p) const {
  using R = std::optional<Vec3>;
  return std::visit(Visit{
                        [&](const Plane& s) { return R{s.f.z}; },
                        [&](const Cylinder& s) {
                          const Local l = local(s.f, p);
                          return l.rho < AXIS_EPS ? R{} : R{radial_of(s.f, l)};
                        },
                        [&](const Cone& s) {
                          const Local l = local(s.f, p);
                          if (l.rho < AXIS_EPS) return R{};
                          return R{std::cos(s.a) * radial_of(s.f, l) - std::sin(s.a) * s.f.z};
                        },
                        [&](const Sphere& s) {
                          const Vec3 d = p - s.f.o;
                          const double len = d.length();
                          return len <= tol::DIVISOR_FLOOR ? R{} : R{d / len};
                        },
                        [&](const Torus& s) {
                          const Local l = local(s.f, p);
                          if (l.rho < AXIS_EPS) return R{};
                          // Vector from the nearest point of the tube's centre circle to p. It
                          // vanishes on that circle, where all directions are equally good, hence
                          // the second empty answer.
                          const Vec3 g = (l.rho - s.major) * radial_of(s.f, l) + l.z * s.f.z;
                          const double len = g.length();
                          return len <= tol::DIVISOR_FLOOR ? R{} : R{g / len};
                        },
                        [&](const Nurbs& s) {
                          const auto [u, v] = nurbs_uv_cached(s.s, p);
                          // Not empty even at a pole, because nurbs_normal puts in +z there.
                          return R{nurbs_normal(nurbs_of(s), u, v)};
                        },
                    },
                    kind);
}

// A point on the axis and its direction. A sphere reports the z axis of its frame, though any line
// through its centre would do.
std::optional<std::pair<Vec3, Vec3>> Surface::axis() const {
  using R = std::optional<std::pair<Vec3, Vec3>>;
  return std::visit(Visit{
                        [](const Plane&) { return R{}; },
                        [](const Nurbs&) { return R{}; },
                        [](const auto& s) { return R{{s.f.o, s.f.z}}; },
                    },
                    kind);
}

// Whether u is ill-defined at p. For the analytic kinds the whole axis counts, not just the points
// where the surface meets it, since the test looks at rho alone.
bool Surface::singular_axis(Vec3 p) const {
  return std::visit(Visit{
                        [&](const Cone& s) { return local(s.f, p).rho < tol::LINEAR; },
                        [&](const Sphere& s) { return local(s.f, p).rho < tol::LINEAR; },
                        // A horn or spindle torus meets its axis.
                        [&](const Torus& s) { return local(s.f, p).rho < tol::LINEAR; },
                        [&](const Nurbs& s) {
                          for (const auto& pole : nurbs_of(s).poles()) {
                            if (pole.first.distance(p) < tol::LINEAR) return true;
                          }
                          return false;
                        },
                        [](const auto&) { return false; },
                    },
                    kind);
}

std::vector<Vec3> Surface::singular_points() const {
  using R = std::vector<Vec3>;
  return std::visit(Visit{
                        [](const Sphere& s) { return R{s.f.o + s.r * s.f.z, s.f.o - s.r * s.f.z}; },
                        [](const Cone& s) { return R{cone_apex(s)}; },
                        [](const Nurbs& s) {
                          R out;
                          for (const auto& pole : nurbs_of(s).poles()) out.push_back(pole.first);
                          return out;
                        },
                        [](const auto&) { return R{}; },
                    },
                    kind);
}

// Empty when the surfaces differ, true when they coincide with normals along each other, false
// when the normals oppose. Frames may differ as long as they describe the same point set.
std::optional<bool> Surface::same_as(const Surface& other) const {
  if (kind.index() != other.kind.index()) return std::nullopt;
  // Whether other is this surface and which way its normals turn, as a plain value: a disengaged optional passed
  // out of the visit would carry an unset byte along.
  enum class Match : std::uint8_t { Other, Along, Against };
  const auto along_if = [](bool same) { return same ? Match::Along : Match::Other; };
  const Match m = std::visit(
      Visit{
          [&](const Plane& a) {
            const auto& b = std::get<Plane>(other.kind);
            // Parallel also admits opposite normals, which the next line tells apart; the offset
            // is measured along a's normal, so the origins may lie anywhere in the plane.
            if (!a.f.z.is_parallel(b.f.z) || std::abs((b.f.o - a.f.o).dot(a.f.z)) >= tol::LINEAR) return Match::Other;
            return a.f.z.dot(b.f.z) > 0.0 ? Match::Along : Match::Against;
          },
          [&](const Cylinder& a) {
            const auto& b = std::get<Cylinder>(other.kind);
            // The origins may slide along the axis and the axes may oppose, as the normal points
            // outward either way.
            return along_if(std::abs(a.r - b.r) < tol::LINEAR && a.f.z.is_parallel(b.f.z) &&
                            distance_to_line(b.f.o, a.f.o, a.f.z) < tol::LINEAR);
          },
          [&](const Cone& a) {
            const auto& b = std::get<Cone>(other.kind);
            // Here the axes must point the same way, to within about 1.4e-6 radians, because a
            // reversed axis opens the cone to the other side of its apex. The radius is left out:
            // it only tells where along the axis the origin sits.
            return along_if(cone_apex(a).distance(cone_apex(b)) < tol::LINEAR && a.f.z.dot(b.f.z) > CONE_AXIS_COS &&
                            std::abs(a.a - b.a) < tol::LINEAR);
          },
          [&](const Sphere& a) {
            const auto& b = std::get<Sphere>(other.kind);
            return along_if(std::abs(a.r - b.r) < tol::LINEAR && a.f.o.distance(b.f.o) < tol::LINEAR);
          },
          [&](const Torus& a) {
            const auto& b = std::get<Torus>(other.kind);
            return along_if(std::abs(a.major - b.major) < tol::LINEAR && std::abs(a.minor - b.minor) < tol::LINEAR &&
                            a.f.o.distance(b.f.o) < tol::LINEAR && a.f.z.is_parallel(b.f.z));
          },
          [&](const Nurbs& a) {
            const auto& b = std::get<Nurbs>(other.kind);
            return along_if(a.s == b.s || same_data(*a.s, *b.s));
          },
      },
      kind);
  // An empty optional means a different surface, so callers must not read it as false, which means
  // the same surface turned round.
  if (m == Match::Other) return std::nullopt;
  return m == Match::Along;
}

// Profile of the surface in the half-plane beside the axis through q along w, as pairs of distance
// from the axis and height above q. It is empty unless the surface is one of revolution about that
// axis; w must be a unit vector for the heights to be lengths.
std::optional<Meridian> Surface::meridian(Vec3 q, Vec3 w) const {
  using R = std::optional<Meridian>;
  const auto height = [&](const Frame& f) { return (f.o - q).dot(w); };
  const auto on_axis = [&](const Frame& f) { return distance_to_line(f.o, q, w) < tol::LINEAR; };
  const auto coaxial = [&](const Frame& f) { return f.z.is_parallel(w) && on_axis(f); };
  using L = Meridian::Line;
  using C = Meridian::Circle;
  return std::visit(
      Visit{
          [&](const Plane& s) { return s.f.z.is_parallel(w) ? R{L{{0.0, height(s.f)}, {1.0, 0.0}}} : R{}; },
          [&](const Cylinder& s) { return coaxial(s.f) ? R{L{{s.r, height(s.f)}, {0.0, 1.0}}} : R{}; },
          [&](const Cone& s) {
            if (!coaxial(s.f)) return R{};
            // If the cone's axis runs against w, its radius grows while the height falls. For a =
            // 30° the direction is then (0.5, -0.866).
            const double sign = s.f.z.dot(w) < 0.0 ? -1.0 : 1.0;
            return R{L{{s.r, height(s.f)}, {std::sin(s.a), sign * std::cos(s.a)}}};
          },
          [&](const Sphere& s) { return on_axis(s.f) ? R{C{{0.0, height(s.f)}, s.r}} : R{}; },
          [&](const Torus& s) { return coaxial(s.f) ? R{C{{s.major, height(s.f)}, s.minor}} : R{}; },
          [](const Nurbs&) { return R{}; },
      },
      kind);
}

// Scales about c by k. Radii are lengths and take the factor, while the cone's angle does not
// change.
Surface Surface::scaled(Vec3 c, double k) const {
  return std::visit(Visit{
                        [&](const Plane& s) { return Surface{Plane{placement::scale_frame(s.f, c, k)}}; },
                        [&](const Cylinder& s) { return Surface{Cylinder{placement::scale_frame(s.f, c, k), s.r * k}}; },
                        [&](const Cone& s) { return Surface{Cone{placement::scale_frame(s.f, c, k), s.r * k, s.a}}; },
                        [&](const Sphere& s) { return Surface{Sphere{placement::scale_frame(s.f, c, k), s.r * k}}; },
                        [&](const Torus& s) {
                          return Surface{Torus{placement::scale_frame(s.f, c, k), s.major * k, s.minor * k}};
                        },
                        [&](const Nurbs& s) {
                          return Surface{Nurbs{map_net(*s.s, [&](Vec3 p) { return placement::scale_point(p, c, k); })}};
                        },
                    },
                    kind);
}

// A reflection turns the cross product of the two partials against the reflected normal. Reversing
// u on a NURBS surface turns it back, so the result keeps its outer side; the other kinds carry
// their normal in the frame and need only that mirrored.
Surface Surface::mirrored(Vec3 p0, Vec3 n) const {
  if (const auto* s = as<Nurbs>()) {
    const NurbsPtr reflected = map_net(*s->s, [&](Vec3 p) { return placement::reflect_point(p, p0, n); });
    return Surface{Nurbs{std::make_shared<const NurbsSurface>(reflected->reversed_u())}};
  }
  Surface out = *this;
  // Nurbs has no frame, but visit needs a callable for every kind, hence the empty branch; that
  // kind has already returned above.
  std::visit(Visit{
                 [](Nurbs&) {},
                 [&](auto& s) { s.f = placement::mirror_frame(s.f, p0, n); },
             },
             out.kind);
  return out;
}

// Only the frame moves; radii and angles are copied as they are, so t has to preserve lengths for
// the round kinds.
Surface Surface::transform(const math::Transform& t) const {
  if (const auto* s = as<Nurbs>()) return Surface{Nurbs{std::make_shared<const NurbsSurface>(s->s->transform(t))}};
  Surface out = *this;
  std::visit(Visit{
                 [](Nurbs&) {},
                 [&](auto& s) { s.f = s.f.transform(t); },
             },
             out.kind);
  return out;
}

// Exact equality of the stored data, unlike same_as: one plane given with two different origins is
// unequal here. Shared NURBS data is settled by the pointer before the nets are compared.
bool operator==(const Surface& a, const Surface& b) {
  if (a.kind.index() != b.kind.index()) return false;
  return std::visit(
      Visit{
          [&](const Surface::Plane& x) { return x.f == std::get<Surface::Plane>(b.kind).f; },
          [&](const Surface::Cylinder& x) {
            const auto& y = std::get<Surface::Cylinder>(b.kind);
            return x.f == y.f && x.r == y.r;
          },
          [&](const Surface::Cone& x) {
            const auto& y = std::get<Surface::Cone>(b.kind);
            return x.f == y.f && x.r == y.r && x.a == y.a;
          },
          [&](const Surface::Sphere& x) {
            const auto& y = std::get<Surface::Sphere>(b.kind);
            return x.f == y.f && x.r == y.r;
          },
          [&](const Surface::Torus& x) {
            const auto& y = std::get<Surface::Torus>(b.kind);
            return x.f == y.f && x.major == y.major && x.minor == y.minor;
          },
          [&](const Surface::Nurbs& x) {
            const auto& y = std::get<Surface::Nurbs>(b.kind);
            return x.s == y.s || same_data(*x.s, *y.s);
          },
      },
      a.kind);
}

// Looks for a point near p on both surfaces: Newton steps along the two gradients first, then
// alternating projections from p. An empty result means that neither converged, not that the
// surfaces do not meet.
std::optional<Vec3> project_to_intersection(const Surface& s1, const Surface& s2, Vec3 p) {
  // Grows with the distance from the origin, as rounding does: at length 200 it is 200 times
  // tol::REFINE, and within length 1 it stays at REFINE.
  const double tol = tol::REFINE * std::max(p.length(), 1.0);
  const auto on_both = [&](Vec3 x) {
    return std::abs(s1.sdf(x)) < tol::LINEAR && std::abs(s2.sdf(x)) < tol::LINEAR;
  };
  // The second projection comes last, so the result lies on s2 and what remains is its distance
  // from s1.
  const auto alternate = [&](Vec3 x) { return s2.project(s1.project(x)); };
  // Each probe remembers its last foot, so successive rounds on a NURBS surface can start from
  // there rather than search afresh.
  Probe probe1(s1);
  Probe probe2(s2);
  Vec3 x = p;
  bool newton = true;
  double best_residual = INFINITY;
  int best_round = 0;
  for (int round = 0; round < NEWTON_ROUNDS; ++round) {
    const auto [f1, g1] = probe1.at(x);
    const auto [f2, g2] = probe2.at(x);
    if (std::abs(f1) < tol && std::abs(f2) < tol) return x;
    const double residual = std::max(std::abs(f1), std::abs(f2));
    if (residual < best_residual) {
      best_residual = residual;
      best_round = round;
    } else if (round - best_round >= STALLED_ROUNDS) {
      break;
    }
    // Without a gradient there is no step to take. Clearing newton also skips the check of x, and
    // the alternation starts again from p.
    if (!g1 || !g2) {
      newton = false;
      break;
    }
    const double a = g1->dot(*g1);
    const double b = g1->dot(*g2);
    const double c = g2->dot(*g2);
    const double det = a * c - b * b;
    // With unit gradients the determinant is the squared sine of the angle between them, so the
    // limit is about 1e-7 radians. Dividing below it would throw x far away, so one alternating
    // projection stands in for the step.
    if (std::abs(det) < TANGENT_DET) {
      x = alternate(x);
    } else {
      // Solves for the shortest step in the span of g1 and g2 that zeroes both linearised
      // distances. For perpendicular gradients b = 0 and a = c = 1, so alpha = -f1 and beta = -f2.
      const double alpha = (f2 * b - f1 * c) / det;
      const double beta = (f1 * b - f2 * a) / det;
      x = x + alpha * *g1 + beta * *g2;
    }
  }
  // A looser test than the one in the loop: a point that stalled above tol is still good if it is
  // within tol::LINEAR of both.
  if (newton && on_both(x)) return x;
  Vec3 y = p;
  for (int round = 0; round < ALTERNATE_ROUNDS; ++round) {
    const Vec3 next = alternate(y);
    if (on_both(next)) return next;
    // Steps this small without lying on both surfaces mean the iteration has settled in a gap, so
    // more rounds would not help.
    if ((next - y).length() < tol::LINEAR) break;
    y = next;
  }
  return {};
}

// Signed distance and gradient from a single foot, with the same sign rule as sdf. It updates
// last, so a probe carries state between calls and must not be shared between threads.
std::pair<double, std::optional<Vec3>> Probe::at(Vec3 x) {
  const auto* n = surface.as<Surface::Nurbs>();
  if (n == nullptr) return {surface.sdf(x), surface.grad(x)};
  const NurbsSurface& s = *n->s;
  std::pair<double, double> uv;
  Vec3 q;
  bool found = false;
  // From the last answer, unless the sheet may come back near itself or a seed sample is nearer x than where
  // that leads: the last answer may have been on a part of the sheet that another now passes nearer.
  if (last) {
    if (const auto near = s.closest_point_near(x, last->u, last->v)) {
      uv = {near->u, near->v};
      q = near->point;
      // By the triangle inequality the nearest distance from x is at most the last distance plus
      // the way moved. With last->d = 1 and a move of 0.5, a foot 2 away is refused and one 1.4
      // away is kept.
      found = q.distance(x) <= last->d + x.distance(last->p) + tol::LINEAR;
    }
  }
  if (!found) {
    // Full inversion through the thread's cache, used on the first call and whenever the local
    // answer is refused.
    uv = surface.uv(x);
    q = s.eval(uv.first, uv.second);
  }
  const Vec3 normal = nurbs_normal(s, uv.first, uv.second);
  const double d = x.distance(q);
  // Stored after either route, with the unsigned distance, since the bound above adds lengths.
  last = Last{uv.first, uv.second, x, d};
  return {(x - q).dot(normal) < 0.0 ? -d : d, normal};
}

}  // namespace cadkernel::geom::surface
