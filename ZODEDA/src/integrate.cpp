// Face integrals by Green's theorem in the surface's parameter plane: Gauss–Legendre along each boundary
// edge, and along u from a reference u at each boundary point's v.
#include "cadkernel/integrate.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "base/order.hpp"
#include "base/panic.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "geom/nurbs/surface_eval.hpp"
#include "integrate_lanes.hpp"

namespace cadkernel::integrate {

namespace detail {

namespace {
std::atomic<std::size_t> most_lanes{SIZE_MAX};
}

std::size_t lane_count() {
#if defined(__x86_64__)
  static const std::size_t lanes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") ? 8 : __builtin_cpu_supports("avx") ? 4 : 2;
  }();
  return std::min(lanes, std::max<std::size_t>(most_lanes.load(std::memory_order_relaxed), 2));
#else
  return 2;
#endif
}

void limit_lanes(std::size_t most) { most_lanes.store(most, std::memory_order_relaxed); }

}  // namespace detail

namespace {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec3;

// 8-point Gauss–Legendre rule on [−1, 1], nodes ascending.
constexpr std::array<double, 8> NODES{-0.9602898564975363, -0.7966664774136267, -0.525532409916329,
                                      -0.1834346424956498, 0.1834346424956498,  0.525532409916329,
                                      0.7966664774136267,  0.9602898564975363};
constexpr std::array<double, 8> WEIGHTS{0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                        0.362683783378362,  0.362683783378362,  0.3137066458778873,
                                        0.2223810344533745, 0.1012285362903763};
// Angle tolerance (radians) of the boundary sampling; the chord is unbounded.
constexpr double BOUNDARY_SAMPLE_ANGLE = 0.25;
// Inner pieces per radian of u on the periodic analytic surfaces.
constexpr double PIECES_PER_RADIAN = 4.0;
// A boundary curve passing a singular point of its surface (a sphere's pole, a cone's apex, the point a NURBS
// net's side collapses to) at a distance (in its parameter) below 1 / SINGULAR_GRADING of its longest sample
// interval is cut into pieces graded towards its closest point, each SINGULAR_GROWTH times as far from it as the
// one before: the surface parameters are analytic there only within about that distance, and a piece lying as far
// from it as its own length takes the 8-point rule to about rounding.
constexpr double SINGULAR_GRADING = 0.5;
constexpr double SINGULAR_GROWTH = 2.0;
// Sample intervals of a rational NURBS boundary curve are halved while the rule's length over them moves on the
// halves by more than this fraction (unitless) of the whole: a strongly rational piece can run nearly all its
// length in a small part of its parameter interval, where Gauss points spread over the whole do not look. At most
// RATIONAL_HALVINGS levels deep and RATIONAL_PIECES more intervals per curve or surface.
constexpr double RATIONAL_LENGTH = 1e-14;
constexpr int RATIONAL_HALVINGS = 40;
constexpr std::size_t RATIONAL_PIECES = 512;
// Faces with a singular corner or a collapsed side, or a net that is not mild, halve their inner knot spans, and
// the boundary intervals along their sides, while the rule's area and normal over them move on the halves by more
// than this fraction of the whole. A line next to a collapsed side is taken this fraction of the outer domain off
// it: closer in, the vanishing derivative is rounding noise beside that fraction.
constexpr double AREA_LENGTH = 1e-13;
constexpr double COLLAPSED_LINE = 1e-3;
// Ends of consecutive coedges nearer than this fraction of the face's size (plus one) are one point: their
// parameters differ by rounding, and so would the segment closing them.
constexpr double CLOSED_GAP = 16.0 * std::numeric_limits<double>::epsilon();
// A coedge's boundary points carry the outer parameter short of the change between its ends by more than this
// fraction of their whole travel only where the curve's points round coarsely beside its length; by more than
// LOST_TRAVEL, its ends' parameters lie on another branch and say nothing.
constexpr double SHORT_TRAVEL = 1e-12;
constexpr double LOST_TRAVEL = 1e-6;
// Below this ratio of the squared derivatives, one parameter direction is taken as still.
constexpr double STILL = 1e-20;

// The 14 integrands in record order: area, area moment (3), volume, volume moment (3), second moment (6).
using Sums = std::array<double, 14>;

void add_integrands(Sums& s, double w, Vec3 p, Vec3 su, Vec3 sv, Vec3 c, double sigma) {
  const Vec3 n = sigma * su.cross(sv);
  const double a = n.length();
  const Vec3 r = p - c;
  const double x = r.x, y = r.y, z = r.z;
  s[0] += w * a;
  s[1] += w * (x * a);
  s[2] += w * (y * a);
  s[3] += w * (z * a);
  s[4] += w * (n.dot(r) / 3.0);
  s[5] += w * (n.x * x * x / 2.0);
  s[6] += w * (n.y * y * y / 2.0);
  s[7] += w * (n.z * z * z / 2.0);
  s[8] += w * (n.x * x * x * x / 3.0);
  s[9] += w * (n.y * y * y * y / 3.0);
  s[10] += w * (n.z * z * z * z / 3.0);
  s[11] += w * (n.x * x * x * y / 2.0);
  s[12] += w * (n.y * y * y * z / 2.0);
  s[13] += w * (n.z * z * z * x / 2.0);
}

// Several nodes at once, lane by lane with the operations of add_integrands; every sum takes the nodes' terms in
// node order. Two lanes, or four with AVX, or eight with AVX-512: the same operations, so the same bits.
using Lanes = double __attribute__((vector_size(16)));
using Lanes4 = double __attribute__((vector_size(32)));
using Lanes8 = double __attribute__((vector_size(64)));
using LaneIndex = long long __attribute__((vector_size(16)));
using LaneIndex4 = long long __attribute__((vector_size(32)));
using LaneIndex8 = long long __attribute__((vector_size(64)));
template <class V>
struct Lanes3 {
  V x, y, z;
};
// The 14 sums in lanes: entry m of two lanes holds sums 2m and 2m + 1, entry q of four holds sums 4q to 4q + 3,
// entry q of eight sums 8q to 8q + 7 (the last two lanes stay unused).
template <class V>
using LaneSums = std::array<V, (14 + sizeof(V) / sizeof(double) - 1) / (sizeof(V) / sizeof(double))>;

// Square roots lane by lane, correctly rounded as std::sqrt.
[[gnu::always_inline]] inline void lane_sqrt(Lanes& x) {
#if defined(__x86_64__)
  x = __builtin_ia32_sqrtpd(x);
#else
  x = Lanes{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}
#if defined(__x86_64__)
[[gnu::target("avx")]] inline void lane_sqrt(Lanes4& x) { x = __builtin_ia32_sqrtpd256(x); }
// All lanes (mask of ones), in the current rounding mode (4).
[[gnu::target("avx512f")]] inline void lane_sqrt(Lanes8& x) { x = __builtin_ia32_sqrtpd512_mask(x, x, 0xff, 4); }
#endif

// Lanes are passed by reference: a wide value crosses no function boundary outside the AVX code.
template <class V>
[[gnu::always_inline]] inline void splat(V& v, double d) {
  V all{};
  for (std::size_t i = 0; i < sizeof(V) / sizeof(double); ++i) all[i] = d;
  v = all;
}

template <class V>
[[gnu::always_inline]] inline void load_lanes(V& v, const double* from) {
  std::memcpy(&v, from, sizeof v);
}

// Each node's 14 terms into the sums, node after node.
[[gnu::always_inline]] inline void add_terms(LaneSums<Lanes>& s, const Lanes (&t)[16]) {
  for (std::size_t m = 0; m < 7; ++m) {
    s[m] += __builtin_shuffle(t[2 * m], t[2 * m + 1], LaneIndex{0, 2});
    s[m] += __builtin_shuffle(t[2 * m], t[2 * m + 1], LaneIndex{1, 3});
  }
}
[[gnu::always_inline]] inline void add_terms(LaneSums<Lanes4>& s, const Lanes4 (&t)[16]) {
  for (std::size_t q = 0; q < 4; ++q) {
    const Lanes4 &a = t[4 * q], &b = t[4 * q + 1], &c = t[4 * q + 2], &d = t[4 * q + 3];
    const Lanes4 ab0 = __builtin_shuffle(a, b, LaneIndex4{0, 4, 2, 6});
    const Lanes4 ab1 = __builtin_shuffle(a, b, LaneIndex4{1, 5, 3, 7});
    const Lanes4 cd0 = __builtin_shuffle(c, d, LaneIndex4{0, 4, 2, 6});
    const Lanes4 cd1 = __builtin_shuffle(c, d, LaneIndex4{1, 5, 3, 7});
    s[q] += __builtin_shuffle(ab0, cd0, LaneIndex4{0, 1, 4, 5});
    s[q] += __builtin_shuffle(ab1, cd1, LaneIndex4{0, 1, 4, 5});
    s[q] += __builtin_shuffle(ab0, cd0, LaneIndex4{2, 3, 6, 7});
    s[q] += __builtin_shuffle(ab1, cd1, LaneIndex4{2, 3, 6, 7});
  }
}
// Eight nodes: rows 8q to 8q + 7 of the terms turned into one vector per node (three rounds of pairing).
[[gnu::always_inline]] inline void add_terms(LaneSums<Lanes8>& s, const Lanes8 (&t)[16]) {
  for (std::size_t q = 0; q < 2; ++q) {
    const Lanes8* r = t + 8 * q;
    Lanes8 even[4], odd[4];  // rows 2i and 2i + 1 interleaved: nodes 0, 2, 4, 6 and 1, 3, 5, 7
    for (std::size_t i = 0; i < 4; ++i) {
      even[i] = __builtin_shuffle(r[2 * i], r[2 * i + 1], LaneIndex8{0, 8, 2, 10, 4, 12, 6, 14});
      odd[i] = __builtin_shuffle(r[2 * i], r[2 * i + 1], LaneIndex8{1, 9, 3, 11, 5, 13, 7, 15});
    }
    // Rows 0 to 3 (then 4 to 7) of nodes {0, 4}, {2, 6}, {1, 5}, {3, 7}.
    Lanes8 quad[2][4];
    for (std::size_t h = 0; h < 2; ++h) {
      quad[h][0] = __builtin_shuffle(even[2 * h], even[2 * h + 1], LaneIndex8{0, 1, 8, 9, 4, 5, 12, 13});
      quad[h][1] = __builtin_shuffle(even[2 * h], even[2 * h + 1], LaneIndex8{2, 3, 10, 11, 6, 7, 14, 15});
      quad[h][2] = __builtin_shuffle(odd[2 * h], odd[2 * h + 1], LaneIndex8{0, 1, 8, 9, 4, 5, 12, 13});
      quad[h][3] = __builtin_shuffle(odd[2 * h], odd[2 * h + 1], LaneIndex8{2, 3, 10, 11, 6, 7, 14, 15});
    }
    constexpr LaneIndex8 LOW{0, 1, 2, 3, 8, 9, 10, 11}, HIGH{4, 5, 6, 7, 12, 13, 14, 15};
    s[q] += __builtin_shuffle(quad[0][0], quad[1][0], LOW);   // node 0
    s[q] += __builtin_shuffle(quad[0][2], quad[1][2], LOW);   // node 1
    s[q] += __builtin_shuffle(quad[0][1], quad[1][1], LOW);   // node 2
    s[q] += __builtin_shuffle(quad[0][3], quad[1][3], LOW);   // node 3
    s[q] += __builtin_shuffle(quad[0][0], quad[1][0], HIGH);  // node 4
    s[q] += __builtin_shuffle(quad[0][2], quad[1][2], HIGH);  // node 5
    s[q] += __builtin_shuffle(quad[0][1], quad[1][1], HIGH);  // node 6
    s[q] += __builtin_shuffle(quad[0][3], quad[1][3], HIGH);  // node 7
  }
}

template <class V>
[[gnu::always_inline]] inline void add_integrands_lanes(LaneSums<V>& s, const V& w, const Lanes3<V>& p,
                                                        const Lanes3<V>& su, const Lanes3<V>& sv, Vec3 c,
                                                        double sigma) {
  const V nx = sigma * (su.y * sv.z - su.z * sv.y);
  const V ny = sigma * (su.z * sv.x - su.x * sv.z);
  const V nz = sigma * (su.x * sv.y - su.y * sv.x);
  V a = nx * nx + ny * ny + nz * nz;
  lane_sqrt(a);
  const V x = p.x - c.x, y = p.y - c.y, z = p.z - c.z;
  const V nxx = nx * x * x, nyy = ny * y * y, nzz = nz * z * z;
  const V t[16] = {w * a,
                   w * (x * a),
                   w * (y * a),
                   w * (z * a),
                   w * ((nx * x + ny * y + nz * z) / 3.0),
                   w * (nxx / 2.0),
                   w * (nyy / 2.0),
                   w * (nzz / 2.0),
                   w * (nxx * x / 3.0),
                   w * (nyy * y / 3.0),
                   w * (nzz * z / 3.0),
                   w * (nxx * y / 2.0),
                   w * (nyy * z / 2.0),
                   w * (nzz * x / 2.0),
                   V{},
                   V{}};
  add_terms(s, t);
}

enum class InnerKind { Plane, Periodic, Nurbs };

// Breakpoints along u from lo to hi (lo ≤ hi) into out, ascending.
void inner_breaks(InnerKind kind, const std::vector<double>* knots, double lo, double hi, std::vector<double>& out) {
  out.clear();
  switch (kind) {
    case InnerKind::Plane:
      out.push_back(lo);
      out.push_back(hi);
      return;
    case InnerKind::Periodic: {
      const double k = std::ceil(PIECES_PER_RADIAN * (hi - lo));
      if (!(k >= 2.0)) {
        out.push_back(lo);
        out.push_back(hi);
        return;
      }
      const auto n = static_cast<std::size_t>(k);
      for (std::size_t i = 0; i <= n; ++i) out.push_back(lo + (hi - lo) * static_cast<double>(i) / k);
      return;
    }
    case InnerKind::Nurbs: {
      out.push_back(lo);
      double prev = lo;
      bool have_prev_knot = false;
      double last_knot = 0.0;
      for (double kn : *knots) {
        if (!(kn > lo && kn < hi)) continue;
        if (have_prev_knot && kn == last_knot) continue;
        have_prev_knot = true;
        last_knot = kn;
        out.push_back(0.5 * (prev + kn));
        out.push_back(kn);
        prev = kn;
      }
      out.push_back(0.5 * (prev + hi));
      out.push_back(hi);
      return;
    }
  }
}

// The radial directions (cos u, sin u along the frame axes x and y, u·x on a plane) and their derivatives at
// the u nodes of one list of breakpoints, component by component.
struct NodeDirections {
  std::vector<double> breaks;
  std::array<std::vector<double>, 3> rad, rad_d;
  bool plane = false;
  Vec3 x, y;
};

// Bitwise equality, so that kept directions are reused exactly where they would come out the same; the lists
// are short and met at every line, so they are compared here rather than by a call per list.
bool same_bits(const double* a, const double* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
  return true;
}
bool same_bits(const Vec3& a, const Vec3& b) {
  const double x[] = {a.x, a.y, a.z}, y[] = {b.x, b.y, b.z};
  return same_bits(x, y, 3);
}

// Buffers of the inner lines, kept per thread so that the many runs of boundary points allocate nothing, with the
// node directions of a few lists of breakpoints: the inner lines of one edge mostly share theirs, and a thread
// takes runs of several edges in turn. A new list goes to one of two trial entries; a list met again moves to
// the kept ones, so that lines whose lists never repeat (along an edge at constant v) do not push them out.
struct LineBuffers {
  static constexpr std::size_t KEPT = 6, TRIAL = 2;
  std::array<NodeDirections, KEPT + TRIAL> entries;  // kept first
  std::size_t next_kept = 0, next_trial = 0;
};

// Points and first derivatives along the inner lines of a Plane, Cylinder, Cone, Sphere or Torus face, with the
// very operations of `Surface::eval` and `Surface::derivs`: the sine and cosine of the fixed v are taken once per
// line, and the radial directions of the u nodes (u·x on a plane) once per list of breakpoints (the inner lines of
// one edge mostly share theirs).
class AnalyticLine {
 public:
  AnalyticLine(const Surface& s, LineBuffers& buffers) : buffers_(buffers) {
    if (const auto* q = s.as<Surface::Plane>()) {
      kind_ = Kind::Plane, f_ = q->f;
    } else if (const auto* c = s.as<Surface::Cylinder>()) {
      kind_ = Kind::Cylinder, f_ = c->f, r_ = c->r;
    } else if (const auto* k = s.as<Surface::Cone>()) {
      kind_ = Kind::Cone, f_ = k->f, r_ = k->r, tan_ = std::tan(k->a);
    } else if (const auto* p = s.as<Surface::Sphere>()) {
      kind_ = Kind::Sphere, f_ = p->f, r_ = p->r;
    } else if (const auto* t = s.as<Surface::Torus>()) {
      kind_ = Kind::Torus, f_ = t->f, r_ = t->major, minor_ = t->minor;
    }
  }

  bool usable() const { return kind_ != Kind::None; }

  // The line at v through the u nodes of these breakpoints.
  void start(double v, const std::vector<double>& breaks) {
    v_ = v;
    if (kind_ == Kind::Sphere || kind_ == Kind::Torus) cos_v_ = std::cos(v), sin_v_ = std::sin(v);
    // The products that stay fixed along the line, each formed as `at` would form it.
    const Vec3 y = f_.y, z = f_.z;
    switch (kind_) {
      case Kind::Plane: lift_ = {v_ * y.x, v_ * y.y, v_ * y.z}; break;
      case Kind::Cylinder: scale_ = r_, lift_ = {v_ * z.x, v_ * z.y, v_ * z.z}; break;
      case Kind::Cone: scale_ = r_ + v_ * tan_, lift_ = {v_ * z.x, v_ * z.y, v_ * z.z}; break;
      case Kind::Sphere:
        scale_ = r_ * cos_v_, lift_ = {sin_v_ * z.x, sin_v_ * z.y, sin_v_ * z.z};
        tilt_ = {cos_v_ * z.x, cos_v_ * z.y, cos_v_ * z.z};
        break;
      case Kind::Torus: {
        scale_ = r_ + minor_ * cos_v_;
        const double h = minor_ * sin_v_;
        lift_ = {h * z.x, h * z.y, h * z.z};
        tilt_ = {cos_v_ * z.x, cos_v_ * z.y, cos_v_ * z.z};
        break;
      }
      case Kind::None: break;
    }
    const bool plane = kind_ == Kind::Plane;
    auto& entries = buffers_.entries;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      NodeDirections& found = entries[e];
      if (found.plane == plane && found.breaks.size() == breaks.size() && same_bits(found.x, f_.x) &&
          same_bits(found.y, f_.y) && same_bits(found.breaks.data(), breaks.data(), breaks.size())) {
        if (e >= LineBuffers::KEPT) {  // met again: keep it
          std::swap(found, entries[buffers_.next_kept]);
          dirs_ = &entries[buffers_.next_kept];
          buffers_.next_kept = (buffers_.next_kept + 1) % LineBuffers::KEPT;
          return;
        }
        dirs_ = &found;
        return;
      }
    }
    NodeDirections& d = entries[LineBuffers::KEPT + buffers_.next_trial];
    buffers_.next_trial = (buffers_.next_trial + 1) % LineBuffers::TRIAL;
    d.breaks = breaks;
    d.plane = plane, d.x = f_.x, d.y = f_.y;
    const std::size_t nodes = breaks.size() < 2 ? 0 : NODES.size() * (breaks.size() - 1);
    for (auto& c : d.rad) c.resize(nodes);
    for (auto& c : d.rad_d) c.resize(plane ? 0 : nodes);
    std::size_t k = 0;
    for (std::size_t p = 0; p + 1 < breaks.size(); ++p) {
      const double h2 = (breaks[p + 1] - breaks[p]) / 2.0, m2 = (breaks[p] + breaks[p + 1]) / 2.0;
      for (const double x : NODES) {
        const double u = m2 + h2 * x;
        if (plane) {
          put(d.rad, k++, u * f_.x);
          continue;
        }
        const double cu = std::cos(u), su = std::sin(u);
        put(d.rad, k, cu * f_.x + su * f_.y);
        put(d.rad_d, k++, -su * f_.x + cu * f_.y);
      }
    }
    dirs_ = &d;
  }

  enum class Kind { None, Plane, Cylinder, Cone, Sphere, Torus };
  Kind kind() const { return kind_; }

  // Point, ∂/∂u and ∂/∂v at the nodes k, k + 1, … of the line, one per lane (node k is node k % 8 of piece k / 8).
  template <Kind K, class V>
  [[gnu::always_inline]] void at(std::size_t k, Lanes3<V>& p, Lanes3<V>& du, Lanes3<V>& dv) const {
    Lanes3<V> rad;
    const auto& dr = dirs_->rad;
    load_lanes(rad.x, dr[0].data() + k), load_lanes(rad.y, dr[1].data() + k), load_lanes(rad.z, dr[2].data() + k);
    const Vec3 o = f_.o, z = f_.z, l = lift_;
    if constexpr (K == Kind::Plane) {
      // rad holds u·x here.
      const Vec3 x = f_.x, y = f_.y;
      p = {o.x + rad.x + l.x, o.y + rad.y + l.y, o.z + rad.z + l.z};
      splat(du.x, x.x), splat(du.y, x.y), splat(du.z, x.z);
      splat(dv.x, y.x), splat(dv.y, y.y), splat(dv.z, y.z);
    } else {
      Lanes3<V> rad_d;
      const auto& dd = dirs_->rad_d;
      load_lanes(rad_d.x, dd[0].data() + k), load_lanes(rad_d.y, dd[1].data() + k);
      load_lanes(rad_d.z, dd[2].data() + k);
      const double r = scale_;
      const Vec3 t = tilt_;
      if constexpr (K == Kind::Cylinder) {
        p = {o.x + r * rad.x + l.x, o.y + r * rad.y + l.y, o.z + r * rad.z + l.z};
        du = {r * rad_d.x, r * rad_d.y, r * rad_d.z};
        splat(dv.x, z.x), splat(dv.y, z.y), splat(dv.z, z.z);
      } else if constexpr (K == Kind::Cone) {
        p = {o.x + r * rad.x + l.x, o.y + r * rad.y + l.y, o.z + r * rad.z + l.z};
        du = {r * rad_d.x, r * rad_d.y, r * rad_d.z};
        dv = {z.x + tan_ * rad.x, z.y + tan_ * rad.y, z.z + tan_ * rad.z};
      } else if constexpr (K == Kind::Sphere) {
        p = {o.x + r_ * (cos_v_ * rad.x + l.x), o.y + r_ * (cos_v_ * rad.y + l.y), o.z + r_ * (cos_v_ * rad.z + l.z)};
        du = {r * rad_d.x, r * rad_d.y, r * rad_d.z};
        dv = {r_ * (t.x - sin_v_ * rad.x), r_ * (t.y - sin_v_ * rad.y), r_ * (t.z - sin_v_ * rad.z)};
      } else {
        static_assert(K == Kind::Torus);
        p = {o.x + r * rad.x + l.x, o.y + r * rad.y + l.y, o.z + r * rad.z + l.z};
        du = {r * rad_d.x, r * rad_d.y, r * rad_d.z};
        dv = {minor_ * (t.x - sin_v_ * rad.x), minor_ * (t.y - sin_v_ * rad.y), minor_ * (t.z - sin_v_ * rad.z)};
      }
    }
  }

 private:
  Kind kind_ = Kind::None;
  math::Frame f_;
  double r_ = 0.0, tan_ = 0.0, minor_ = 0.0;
  double v_ = 0.0, cos_v_ = 0.0, sin_v_ = 0.0;
  // Per line: the factor of the radial direction in the point (and in ∂/∂u), the offset along the frame's
  // y (plane) or z axis, and cos v times z for ∂/∂v.
  double scale_ = 0.0;
  Vec3 lift_, tilt_;
  LineBuffers& buffers_;
  // The directions at the nodes of the started line.
  const NodeDirections* dirs_ = nullptr;

  static void put(std::array<std::vector<double>, 3>& to, std::size_t k, Vec3 w) {
    to[0][k] = w.x, to[1][k] = w.y, to[2][k] = w.z;
  }
};

// The inner sums of one started line: every piece of breaks, every node in order.
template <class V, AnalyticLine::Kind K>
inline void line_sums_in(const AnalyticLine& line, const std::vector<double>& breaks, Vec3 c, double sigma,
                         Sums& inner) {
  constexpr std::size_t W = sizeof(V) / sizeof(double);
  LaneSums<V> sums{};
  for (std::size_t p = 0; p + 1 < breaks.size(); ++p) {
    const double h2 = (breaks[p + 1] - breaks[p]) / 2.0;
    for (std::size_t i = 0; i < NODES.size(); i += W) {
      V w;
      for (std::size_t j = 0; j < W; ++j) w[j] = h2 * WEIGHTS[i + j];
      Lanes3<V> point, du, dv;
      line.at<K, V>(p * NODES.size() + i, point, du, dv);
      add_integrands_lanes(sums, w, point, du, dv, c, sigma);
    }
  }
  for (std::size_t m = 0; m < inner.size(); ++m) inner[m] = sums[m / W][m % W];
}

template <AnalyticLine::Kind K>
[[gnu::flatten]] void line_sums_narrow(const AnalyticLine& line, const std::vector<double>& breaks, Vec3 c,
                                       double sigma, Sums& inner) {
  line_sums_in<Lanes, K>(line, breaks, c, sigma, inner);
}

#if defined(__x86_64__)
template <AnalyticLine::Kind K>
[[gnu::target("avx"), gnu::flatten]] void line_sums_wide(const AnalyticLine& line, const std::vector<double>& breaks,
                                                         Vec3 c, double sigma, Sums& inner) {
  line_sums_in<Lanes4, K>(line, breaks, c, sigma, inner);
}
#endif

#if defined(__x86_64__)
template <AnalyticLine::Kind K>
[[gnu::target("avx512f"), gnu::flatten]] void line_sums_widest(const AnalyticLine& line,
                                                               const std::vector<double>& breaks, Vec3 c,
                                                               double sigma, Sums& inner) {
  line_sums_in<Lanes8, K>(line, breaks, c, sigma, inner);
}
#endif

template <AnalyticLine::Kind K>
void line_sums_of(std::size_t lanes, const AnalyticLine& line, const std::vector<double>& breaks, Vec3 c,
                  double sigma, Sums& inner) {
#if defined(__x86_64__)
  if (lanes == 8) return line_sums_widest<K>(line, breaks, c, sigma, inner);
  if (lanes == 4) return line_sums_wide<K>(line, breaks, c, sigma, inner);
#endif
  line_sums_narrow<K>(line, breaks, c, sigma, inner);
}

// The inner sums of a started line of a usable kind.
void line_sums(const AnalyticLine& line, const std::vector<double>& breaks, Vec3 c, double sigma, Sums& inner) {
  const std::size_t lanes = detail::lane_count();
  using K = AnalyticLine::Kind;
  switch (line.kind()) {
    case K::Plane: return line_sums_of<K::Plane>(lanes, line, breaks, c, sigma, inner);
    case K::Cylinder: return line_sums_of<K::Cylinder>(lanes, line, breaks, c, sigma, inner);
    case K::Cone: return line_sums_of<K::Cone>(lanes, line, breaks, c, sigma, inner);
    case K::Sphere: return line_sums_of<K::Sphere>(lanes, line, breaks, c, sigma, inner);
    case K::Torus: return line_sums_of<K::Torus>(lanes, line, breaks, c, sigma, inner);
    case K::None: break;
  }
  base::panic("integrals: inner line of a surface without one");
}

// Period of a curve for moving a parameter by whole turns; 0 when it has none.
double curve_period(const Curve& c) {
  if (c.as<Curve::Circle>() || c.as<Curve::Ellipse>()) return 2.0 * std::numbers::pi;
  if (const auto* p = c.as<Curve::Poly>(); p && p->c->closed) return p->c->total();
  return 0.0;
}

// The direction and start of the inner integral. The boundary has no edge along a collapsed side of a NURBS
// net, so that side must add nothing to ∮ G dv: it must lie at the reference u, or run along the outer
// parameter's constant lines. A net collapsed on its last row is integrated from that row, or across
// (along v, with ∮ H du) when both rows collapse.
struct Inner {
  bool across = false;
  double ref = 0.0;
};

Inner inner_direction(const topo::Face& face) {
  const auto* nurbs = face.surface.as<Surface::Nurbs>();
  if (!nurbs) return {false, face.uv_center.x};
  const auto& s = *nurbs->s;
  const auto dom = s.domain();
  if (!s.side_collapsed(true, true)) return {false, dom.u.first};
  if (!s.side_collapsed(true, false)) return {false, dom.u.second};
  if (!s.side_collapsed(false, true)) return {true, dom.v.first};
  if (!s.side_collapsed(false, false)) return {true, dom.v.second};
  return {false, dom.u.first};
}

// Lengths along the lines `speeds` gives speeds for over [a, b], by the rule on `pieces` equal pieces.
template <std::size_t N, class Speeds>
std::array<double, N> lengths_by_rule(const Speeds& speeds, double a, double b, int pieces) {
  std::array<double, N> sum{};
  const double h = (b - a) / pieces;
  for (int p = 0; p < pieces; ++p) {
    const double lo = a + h * p, hi = p + 1 == pieces ? b : lo + h;
    const double h2 = (hi - lo) / 2.0, m2 = (lo + hi) / 2.0;
    for (std::size_t j = 0; j < NODES.size(); ++j) {
      const std::array<double, N> at = speeds(m2 + h2 * NODES[j]);
      for (std::size_t i = 0; i < N; ++i) sum[i] += WEIGHTS[j] * h2 * at[i];
    }
  }
  return sum;
}

// Breakpoints with every interval between them, integrated on `pieces` equal pieces, halved level by level while
// the rule's lengths along the lines `speeds` gives speeds for change on the halves by more than RATIONAL_LENGTH
// of the longest line's length, or of `least` when that is longer; at most RATIONAL_HALVINGS levels and
// RATIONAL_PIECES new breakpoints. A line through a pole, whose speeds are rounding noise, halves nothing.
template <std::size_t N, class Speeds>
std::vector<double> refined_by_speed(const Speeds& speeds, const std::vector<double>& breaks, int pieces,
                                     double fraction = RATIONAL_LENGTH, double least = 0.0) {
  if (breaks.size() < 2) return breaks;
  struct Break {
    double t;
    std::array<double, N> length;  // of the interval from here to the next break
    bool open;                     // that interval may still be halved
  };
  std::vector<Break> at, next;
  std::array<double, N> total{};
  for (std::size_t k = 0; k < breaks.size(); ++k) {
    at.push_back({breaks[k], {}, k + 1 < breaks.size()});
    if (k + 1 == breaks.size()) break;
    at.back().length = lengths_by_rule<N>(speeds, breaks[k], breaks[k + 1], pieces);
    for (std::size_t i = 0; i < N; ++i) total[i] += std::abs(at.back().length[i]);
  }
  double longest = 0.0;
  for (const double x : total) longest = std::max(longest, x);  // NaN lengths raise nothing
  const double allowed = fraction * std::max(longest, least);
  std::size_t added = 0;
  for (int level = 0; level < RATIONAL_HALVINGS && added < RATIONAL_PIECES; ++level) {
    next.clear();
    bool halved = false;
    for (std::size_t k = 0; k + 1 < at.size(); ++k) {
      Break a = at[k];
      const double b = at[k + 1].t, m = 0.5 * (a.t + b);
      a.open = a.open && added < RATIONAL_PIECES && m > a.t && m < b;
      if (!a.open) {
        next.push_back(a);
        continue;
      }
      const std::array<double, N> left = lengths_by_rule<N>(speeds, a.t, m, pieces);
      const std::array<double, N> right = lengths_by_rule<N>(speeds, m, b, pieces);
      bool settled = true;
      for (std::size_t i = 0; i < N; ++i)
        settled = settled && !(std::abs(left[i] + right[i] - a.length[i]) > allowed);  // NaN halves nothing
      if (settled) {
        a.open = false;
        next.push_back(a);
        continue;
      }
      next.push_back({a.t, left, true});
      next.push_back({m, right, true});
      ++added;
      halved = true;
    }
    next.push_back(at.back());
    std::swap(at, next);
    if (!halved) break;
  }
  std::vector<double> out;
  out.reserve(at.size());
  for (const Break& b : at) out.push_back(b.t);
  return out;
}

bool rational_curve(const Curve& c) {
  const auto* n = c.as<Curve::Nurbs>();
  if (!n) return false;
  const std::vector<double>& w = n->c->weights;
  return std::any_of(w.begin(), w.end(), [&](double x) { return x != w.front(); });
}

// The ends of the inner direction's domain with its distinct knots between, ascending.
std::vector<double> inner_domain_knots(const geom::nurbs::surface::NurbsSurface& s, bool across) {
  const auto dom = s.domain();
  const auto [lo, hi] = across ? dom.v : dom.u;
  std::vector<double> knots{lo};
  for (const double k : across ? s.knots_v() : s.knots_u())
    if (k > knots.back() && k < hi) knots.push_back(k);
  knots.push_back(hi);
  return knots;
}

// Su × Sv at the inner parameter `inner` and the outer one `outer`: (u, v) = (inner, outer), or (outer, inner)
// when the inner direction runs along v.
Vec3 normal_at(const geom::nurbs::surface::NurbsSurface& s, bool across, double inner, double outer) {
  const auto d = across ? s.derivs(outer, inner) : s.derivs(inner, outer);
  return d.du.cross(d.dv);
}

// The area element and normal, 4 values per line, of the lines at `at` along the inner direction, each line's
// values scaled by the rule's area over `breaks` (two pieces per interval) so that every line counts alike.
template <std::size_t LINES>
auto normal_speeds(const geom::nurbs::surface::NurbsSurface& s, bool across, const std::array<double, LINES>& at,
                   const std::vector<double>& breaks) {
  std::array<double, LINES> scale{};
  for (std::size_t i = 0; i < LINES; ++i) {
    double area = 0.0;
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k)
      area += lengths_by_rule<1>([&](double x) { return std::array{normal_at(s, across, x, at[i]).length()}; },
                                 breaks[k], breaks[k + 1], 2)[0];
    scale[i] = area > 0.0 && std::isfinite(area) ? 1.0 / area : 1.0;
  }
  return [&s, across, at, scale](double x) {
    std::array<double, 4 * LINES> out{};
    for (std::size_t i = 0; i < LINES; ++i) {
      const Vec3 n = normal_at(s, across, x, at[i]) * scale[i];
      out[4 * i] = n.length(), out[4 * i + 1] = n.x, out[4 * i + 2] = n.y, out[4 * i + 3] = n.z;
    }
    return out;
  };
}

// Seven values of the outer parameter for lines along the inner direction, spread over its domain; a line next
// to a collapsed side stands just off it, where its shape shows (on it the area element vanishes).
std::array<double, 7> lines_over(const geom::nurbs::surface::NurbsSurface& s, bool across) {
  const auto dom = s.domain();
  const auto [lo, hi] = across ? dom.u : dom.v;
  const double w = hi - lo;
  const bool first = s.side_collapsed(across, false), last = s.side_collapsed(across, true);
  return {
      first ? lo + COLLAPSED_LINE * w : lo, lo + 0.05 * w, lo + 0.25 * w, lo + 0.5 * w, lo + 0.75 * w, lo + 0.95 * w,
      last ? hi - COLLAPSED_LINE * w : hi};
}

// The distinct knots along the inner direction of a surface with a singular corner or a collapsed side, halved by
// the area element and normal along lines spread over the outer domain: across a collapsed side the normal can
// swing within a short stretch, and an inner rule on whole knot spans misses it.
std::shared_ptr<const std::vector<double>> inner_knots_by_area(const geom::nurbs::surface::NurbsSurface& s,
                                                               bool across) {
  const std::vector<double> knots = inner_domain_knots(s, across);
  std::vector<double> refined =
      refined_by_speed<28>(normal_speeds(s, across, lines_over(s, across), knots), knots, 2, AREA_LENGTH);
  return std::make_shared<const std::vector<double>>(std::move(refined));
}

// The rate of the outer parameter (v, or u when the inner integral runs `across`) along a boundary curve of
// derivative dc at a point of the surface with derivatives su and sv into rate; false where the derivatives
// tell nothing. Along a side where the other derivative vanishes (a swept spline's still end) the curve moves in
// this one alone.
bool outer_rate(Vec3 su, Vec3 sv, Vec3 dc, bool across, double& rate) {
  const double ee = su.dot(su), ff = su.dot(sv), gg = sv.dot(sv);
  const double det = ee * gg - ff * ff;
  if (!across && ee < STILL * gg)
    rate = sv.dot(dc) / gg;
  else if (across && gg < STILL * ee)
    rate = su.dot(dc) / ee;
  else if (std::abs(det) < tol::DIVISOR_FLOOR)
    return false;
  else
    rate = across ? (gg * su.dot(dc) - ff * sv.dot(dc)) / det : (ee * sv.dot(dc) - ff * su.dot(dc)) / det;
  return true;
}

// What every boundary point of one face needs.
struct FacePlan {
  const topo::Face* face = nullptr;
  const Surface::Nurbs* nurbs = nullptr;
  InnerKind kind = InnerKind::Plane;
  bool across = false;
  double ref = 0.0;
  const std::vector<double>* knots = nullptr;
  // Knots refined by the area element, which `knots` then names.
  std::shared_ptr<const std::vector<double>> refined;
  double sigma = 1.0;
  // Corners of a NURBS face's domain where the normal vanishes off any collapsed side (one derivative still
  // there, the other gone): boundary points near one carry no trace of their parameters, so the coedges along
  // the domain's sides are integrated in the surface's own parameter.
  std::vector<math::Vec2> singular;
  // A singular corner or a collapsed side, or a net that is not mild: the inner knots are refined by the area
  // element, and coedges along the domain's sides are integrated in the surface's own parameter, refined by the
  // area element along them.
  bool adaptive = false;
};

// A polynomial net whose rows and columns turn by at most MILD_TURN (radians) over the legs of one knot span's
// control points, and whose consecutive legs differ in length by at most MILD_STRETCH times, is mild: two inner
// pieces per knot span and the boundary's samples follow its area element to rounding. Others, and rational nets,
// are refined.
constexpr double MILD_TURN = 0.5;
constexpr double MILD_STRETCH = 3.0;

bool mild_net(const geom::nurbs::surface::NurbsSurface& s) {
  const auto& w = s.weights();
  for (const auto& row : w)
    for (const double x : row)
      if (x != w.front().front()) return false;
  const auto& net = s.ctrl();
  const std::size_t rows = net.size(), cols = rows == 0 ? 0 : net.front().size();
  // The turn of each leg pair is allowed its share of the span's: a span's control points have degree − 1 pairs.
  const auto mild_line = [](std::size_t degree, std::size_t count, const auto& at) {
    const double most = std::cos(MILD_TURN / static_cast<double>(std::max<std::size_t>(degree, 2) - 1));
    for (std::size_t k = 0; k + 2 < count; ++k) {
      const Vec3 a = at(k + 1) - at(k), b = at(k + 2) - at(k + 1);
      const double la = a.length(), lb = b.length();
      if (!(la > 0.0 && lb > 0.0) || la > MILD_STRETCH * lb || lb > MILD_STRETCH * la) return false;
      if (!(a.dot(b) >= most * la * lb)) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < rows; ++i)
    if (!mild_line(s.degree_v(), cols, [&](std::size_t j) { return net[i][j]; })) return false;
  for (std::size_t j = 0; j < cols; ++j)
    if (!mild_line(s.degree_u(), rows, [&](std::size_t i) { return net[i][j]; })) return false;
  return true;
}

// Below this ratio of the normal's length to the squared derivatives at a domain corner, the corner is singular.
constexpr double SINGULAR_CORNER = 1e-10;
// Geometric levels of the breakpoints graded towards a singular corner, each piece half the one before.
constexpr int CORNER_LEVELS = 40;

std::vector<math::Vec2> singular_corners(const geom::nurbs::surface::NurbsSurface& s) {
  std::vector<math::Vec2> out;
  const auto dom = s.domain();
  for (const bool last_u : {false, true}) {
    if (s.side_collapsed(true, last_u)) continue;
    for (const bool last_v : {false, true}) {
      if (s.side_collapsed(false, last_v)) continue;
      const double u = last_u ? dom.u.second : dom.u.first, v = last_v ? dom.v.second : dom.v.first;
      const auto d = s.derivs(u, v);
      const double scale = d.du.dot(d.du) + d.dv.dot(d.dv);
      if (d.du.cross(d.dv).length() <= SINGULAR_CORNER * scale) out.push_back({u, v});
    }
  }
  return out;
}

FacePlan plan_face(const topo::Face& face) {
  const Surface& s = face.surface;
  FacePlan p;
  p.face = &face;
  p.nurbs = s.as<Surface::Nurbs>();
  p.kind = p.nurbs ? InnerKind::Nurbs : s.as<Surface::Plane>() ? InnerKind::Plane : InnerKind::Periodic;
  const Inner inner = inner_direction(face);
  p.across = inner.across;
  p.ref = inner.ref;
  if (p.nurbs) {
    p.singular = singular_corners(*p.nurbs->s);
    const auto& ns = *p.nurbs->s;
    p.adaptive = !p.singular.empty() || ns.side_collapsed(true, false) || ns.side_collapsed(true, true) ||
                 ns.side_collapsed(false, false) || ns.side_collapsed(false, true) || !mild_net(ns);
  }
  // Inner lines that start at a singular corner lose more than those ending there: start them at the other end.
  if (p.nurbs && !p.across && !p.singular.empty()) {
    const auto dom = p.nurbs->s->domain();
    const auto on = [&](double u) {
      return std::any_of(p.singular.begin(), p.singular.end(), [&](math::Vec2 c) { return c.x == u; });
    };
    if (p.ref == dom.u.first && on(dom.u.first) && !on(dom.u.second) && !p.nurbs->s->side_collapsed(true, true))
      p.ref = dom.u.second;
  }
  if (p.nurbs) {
    p.knots = p.across ? &p.nurbs->s->knots_v() : &p.nurbs->s->knots_u();
    if (p.adaptive) {
      p.refined = inner_knots_by_area(*p.nurbs->s, p.across);
      p.knots = p.refined.get();
    }
  }
  p.sigma = face.reversed ? -1.0 : 1.0;
  return p;
}

// A point of a boundary curve at parameter t and the curve's fine derivative there.
struct CurvePoint {
  double t = 0.0;
  Vec3 at, dc;
};

// A coedge's edge, its direction along the edge's parameter, and its boundary parameters [begin, end) in the
// shared parameter list.
struct CoedgePlan {
  const topo::Edge* edge = nullptr;
  double orient = 1.0;
  std::size_t begin = 0, end = 0;
  // Where the surface parameters of its boundary points start in a list made beforehand, if there is one.
  std::size_t uv = SIZE_MAX;
  // Where the curve points of its boundary points start in a list made beforehand, if there is one.
  std::size_t points = SIZE_MAX;
  // Along a side of the domain: the boundary parameters are the surface's own along that side (v at u = fixed
  // when `along_v`, else u at v = fixed).
  bool side = false, along_v = false;
  double fixed = 0.0;
};

// The breakpoints along sides of one face's domain refined by the area element, by the breakpoints they were
// refined from: opposite sides over the same stretch refine alike, which the first of them does for both.
class SideRefinements {
 public:
  template <class Refine>
  std::vector<double> get(const std::vector<double>& base, const Refine& refine) {
    const std::lock_guard guard(lock_);
    for (const auto& [from, to] : done_)
      if (from.size() == base.size() && std::memcmp(from.data(), base.data(), base.size() * sizeof(double)) == 0)
        return to;
    done_.emplace_back(base, refine());
    return done_.back().second;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::vector<double>, std::vector<double>>> done_;
};

// Whether the coedge runs along a side of the face's domain, judged by inverting interior points of its edge; its
// side and the surface parameters of its ends along that side into p, and the ends' parameters ascending
// into ts with breakpoints at the knots between (each span in two pieces) graded towards singular corners.
// The refinement by the area element is shared through sides when given.
bool plan_side(const FacePlan& fp, const topo::Edge& e, double tstart, double tend, CoedgePlan& p,
               std::vector<double>& ts, SideRefinements* sides) {
  constexpr int PROBES = 5;
  const auto& s = *fp.nurbs->s;
  const auto dom = s.domain();
  const double wu = dom.u.second - dom.u.first, wv = dom.v.second - dom.v.first;
  // Candidate sides: u at either end, v at either end.
  std::array<bool, 4> on{true, true, true, true};
  double seed_u = 0.0, seed_v = 0.0;
  for (int k = 1; k <= PROBES; ++k) {
    const double t = tstart + (tend - tstart) * k / (PROBES + 1);
    const Vec3 q = e.curve.eval(t);
    const auto [u, v] = s.closest_point(q);
    if (!(s.eval(u, v).distance(q) < tol::LINEAR)) return false;
    on[0] = on[0] && std::abs(u - dom.u.first) <= tol::LINEAR * wu;
    on[1] = on[1] && std::abs(u - dom.u.second) <= tol::LINEAR * wu;
    on[2] = on[2] && std::abs(v - dom.v.first) <= tol::LINEAR * wv;
    on[3] = on[3] && std::abs(v - dom.v.second) <= tol::LINEAR * wv;
    if (k == 1) seed_u = u, seed_v = v;
  }
  const auto which = std::find(on.begin(), on.end(), true);
  if (which == on.end()) return false;
  const std::size_t side = static_cast<std::size_t>(which - on.begin());
  p.along_v = side < 2;
  p.fixed = side == 0 ? dom.u.first : side == 1 ? dom.u.second : side == 2 ? dom.v.first : dom.v.second;
  const auto [lo, hi] = p.along_v ? dom.v : dom.u;
  // An end at a corner of this side takes the corner's parameter; else it is refined along the side.
  const auto end_param = [&](double t) {
    const Vec3 q = e.curve.eval(t);
    for (const double x : {lo, hi}) {
      const Vec3 corner = p.along_v ? s.eval(p.fixed, x) : s.eval(x, p.fixed);
      if (corner.distance(q) < tol::LINEAR) return x;
    }
    auto [u, v] = s.closest_point_from(q, p.along_v ? p.fixed : seed_u, p.along_v ? seed_v : p.fixed);
    // From a probe far along a strongly curved side, the refinement can end in a local minimum of the distance.
    if (!(s.eval(u, v).distance(q) < tol::LINEAR)) std::tie(u, v) = s.closest_point(q);
    return std::clamp(p.along_v ? v : u, lo, hi);
  };
  const double a = end_param(tstart), b = end_param(tend);
  if (a == b) return false;
  p.side = true;
  p.orient = b > a ? 1.0 : -1.0;
  const double from = std::min(a, b), to = std::max(a, b);
  const std::size_t begin = ts.size();
  ts.push_back(from);
  double prev = from;
  for (const double kn : p.along_v ? s.knots_v() : s.knots_u()) {
    if (!(kn > prev && kn < to)) continue;
    ts.push_back(0.5 * (prev + kn));
    ts.push_back(kn);
    prev = kn;
  }
  ts.push_back(0.5 * (prev + to));
  ts.push_back(to);
  // Along the outer parameter the side adds its inner integrals, whose area and normal parts the rule on the
  // knot spans may not follow: halve the spans by the area element and normal along lines in the outer direction.
  if (p.along_v != fp.across) {
    const std::vector<double> base(ts.begin() + static_cast<std::ptrdiff_t>(begin), ts.end());
    const auto refine = [&] {
      return refined_by_speed<28>(normal_speeds(s, !fp.across, lines_over(s, !fp.across), base), base, 1, AREA_LENGTH);
    };
    const std::vector<double> refined = sides ? sides->get(base, refine) : refine();
    ts.resize(begin);
    ts.insert(ts.end(), refined.begin(), refined.end());
  }
  // Pieces halving towards where the side comes level with a singular corner (at it, or where its inner line
  // starts there): the inner integral swings within a short stretch of that parameter.
  const std::size_t count = ts.size() - begin;  // the breaks before any grading, ascending
  for (const math::Vec2 c : fp.singular) {
    const double at = p.along_v ? c.y : c.x;
    if (!(at >= from && at <= to)) continue;
    const auto first = ts.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto low = std::lower_bound(first, first + static_cast<std::ptrdiff_t>(count), at);
    const auto high = std::upper_bound(first, first + static_cast<std::ptrdiff_t>(count), at);
    const double below = low == first ? at : *(low - 1);
    const double above = high == first + static_cast<std::ptrdiff_t>(count) ? at : *high;
    for (const double end : {below, above}) {
      double step = end - at;
      for (int k = 0; k < CORNER_LEVELS && step != 0.0; ++k) {
        step *= 0.5;
        ts.push_back(at + step);
      }
    }
    ts.push_back(at);
  }
  std::sort(ts.begin() + static_cast<std::ptrdiff_t>(begin), ts.end(), base::TotalLess{});
  ts.erase(std::unique(ts.begin() + static_cast<std::ptrdiff_t>(begin), ts.end()), ts.end());
  return true;
}

// Breakpoints around the parameter t of a boundary curve passing at `miss` from a singular point of the surface:
// across it the surface parameters swing within a stretch about as long as the miss, which Gauss points spread
// over a sample interval there, or over its neighbours, do not follow. Pieces grow away from t, from half the
// miss, to the coedge's ends or until they are longer than every sample interval; none where the intervals are
// already short beside the miss.
void grade_near_singular(const Curve& curve, double t, double miss, const std::vector<double>& sampled,
                         std::vector<double>& ts) {
  if (sampled.size() < 2) return;
  double longest = 0.0;
  for (std::size_t k = 0; k + 1 < sampled.size(); ++k) longest = std::max(longest, sampled[k + 1] - sampled[k]);
  const double speed = curve.deriv(t).length();
  if (!(speed > tol::DIVISOR_FLOOR)) return;
  const double step = miss / speed;
  if (!(longest > SINGULAR_GRADING * step)) return;
  const double lo = sampled.front(), hi = sampled.back();
  if (t > lo && t < hi) ts.push_back(t);
  for (double s = step / 2; s < hi - lo; s *= SINGULAR_GROWTH) {
    if (t - s > lo) ts.push_back(t - s);
    if (t + s < hi) ts.push_back(t + s);
    if ((SINGULAR_GROWTH - 1.0) * s > longest) break;
  }
}

// Sample intervals of a boundary curve across the inside of a face refined by the area element: halved while the
// rule on them moves on the halves, by more than AREA_LENGTH of the whole, the area element and normal times the
// outer parameter's rate along lines at inner parameters spread over the domain, and the same at the curve's own
// point times its inner distance from the reference (in parts of the inner domain). The outer integrand of a
// strongly curved face swings where the curve's own turning does not tell. The curve points it evaluates are
// appended to seen when given.
std::vector<double> refined_by_outer_terms(const FacePlan& fp, const Curve& curve, const std::vector<double>& sampled,
                                           std::vector<CurvePoint>* seen) {
  const auto& s = *fp.nurbs->s;
  const bool across = fp.across;
  const std::array<double, 7> lines = lines_over(s, !across);
  const auto dom = s.domain();
  const auto [ilo, ihi] = across ? dom.v : dom.u;
  const auto [olo, ohi] = across ? dom.u : dom.v;
  const double inner_width = ihi - ilo;
  // The terms are measured against the largest line's area element over the whole outer domain, not the curve's
  // own terms: along an outer iso-line the rate is rounding noise, which must halve nothing.
  double least = 0.0;
  for (const double line : lines) {
    double sum = 0.0;
    for (const double f : {0.0, 0.25, 0.5, 0.75, 1.0})
      sum += normal_at(s, across, line, olo + f * (ohi - olo)).length();
    least = std::max(least, sum / 5.0 * (ohi - olo));
  }
  double seed_u = 0.0, seed_v = 0.0;
  bool seeded = false;
  const auto terms = [&](double t) {
    std::array<double, 32> out{};
    const auto [at, dc] = curve.eval_deriv_fine(t);
    if (seen) seen->push_back({t, at, dc});
    double u = seed_u, v = seed_v;
    if (seeded) std::tie(u, v) = s.closest_point_from(at, seed_u, seed_v);
    if (!seeded || !(s.eval(u, v).distance(at) <= tol::SECOND)) std::tie(u, v) = fp.face->surface.uv(at);
    seeded = true, seed_u = u, seed_v = v;
    const auto d = s.derivs(u, v);
    double rate = 0.0;
    if (!outer_rate(d.du, d.dv, dc, across, rate)) return out;
    const double x = across ? v : u, y = across ? u : v;
    for (std::size_t i = 0; i <= lines.size(); ++i) {
      const Vec3 n = i < lines.size() ? normal_at(s, across, lines[i], y) * rate
                                      : d.du.cross(d.dv) * (rate * ((x - fp.ref) / inner_width));
      out[4 * i] = n.length(), out[4 * i + 1] = n.x, out[4 * i + 2] = n.y, out[4 * i + 3] = n.z;
    }
    return out;
  };
  return refined_by_speed<32>(terms, sampled, 1, AREA_LENGTH, least);
}

// Where a boundary curve crosses a knot line of its NURBS face, the outer integrand changes its polynomial piece
// (the inner integral along u, and the surface's derivatives, both jump in a higher derivative), which Gauss points
// spread over a whole sample interval do not follow. The curve's parameters there, found by regula falsi on the
// inverted surface parameter, are added to sampled (ascending). An end within KNOT_MARGIN of the domain's width
// from the knot line is taken as on it: a curve along a knot line crosses nothing. Each sample interval is probed
// at KNOT_PROBES equal steps (a curve crossing a knot line and back within one step goes unseen); the search stops
// after KNOT_ITERATIONS inversions.
constexpr double KNOT_MARGIN = 1e-9;
constexpr int KNOT_ITERATIONS = 60;
constexpr int KNOT_PROBES = 2;
// A crossing is found where the inverted parameter comes this close to the knot, in parts of KNOT_MARGIN of the
// domain's width or of the knot, whichever is larger (so about 4 rounding units of either).
constexpr double KNOT_HIT = 1e-6;
void add_knot_crossings(const FacePlan& fp, const Curve& curve, std::vector<double>& sampled);

// A side of a NURBS face's domain shorter than this fraction of its longest side nearly collapses: the surface's
// parameters turn round a point just off it, as round a pole.
constexpr double NEAR_COLLAPSE = 0.1;

// The points boundary curves are graded towards: the surface's singular points and, on a NURBS face, the centre of
// the circle through the ends and middle of each side that nearly collapses without collapsing.
std::vector<Vec3> grading_points(const topo::Face& face) {
  std::vector<Vec3> out = face.surface.singular_points();
  const auto* nurbs = face.surface.as<Surface::Nurbs>();
  if (!nurbs) return out;
  const auto& s = *nurbs->s;
  const auto dom = s.domain();
  std::array<std::array<Vec3, 3>, 4> sides;
  std::array<double, 4> length{};
  for (std::size_t k = 0; k < 4; ++k) {
    const bool along_v = k < 2;
    const double fixed = along_v ? (k == 0 ? dom.u.first : dom.u.second) : (k == 2 ? dom.v.first : dom.v.second);
    const auto [lo, hi] = along_v ? dom.v : dom.u;
    for (std::size_t i = 0; i < 3; ++i) {
      const double x = lo + (hi - lo) * static_cast<double>(i) / 2.0;
      sides[k][i] = along_v ? s.eval(fixed, x) : s.eval(x, fixed);
    }
    length[k] = sides[k][0].distance(sides[k][1]) + sides[k][1].distance(sides[k][2]);
  }
  const double longest = *std::max_element(length.begin(), length.end());
  for (std::size_t k = 0; k < 4; ++k) {
    if (!(length[k] > 0.0 && length[k] < NEAR_COLLAPSE * longest)) continue;
    // The circumcentre of the three points.
    const Vec3 a = sides[k][0] - sides[k][1], b = sides[k][2] - sides[k][1];
    const Vec3 n = a.cross(b);
    const double nn = n.dot(n);
    if (!(nn > 0.0)) continue;
    out.push_back(sides[k][1] + (b.cross(n) * a.dot(a) + n.cross(a) * b.dot(b)) * (1.0 / (2.0 * nn)));
  }
  return out;
}

// Appends the boundary parameters of a coedge to ts: the edge's samples and the parameters where it passes a
// singular point of the surface, ascending, without repeats, with breakpoints graded towards where it passes near
// one (a sphere's pole, a cone's apex, the point a NURBS net's side collapses to). The points of an intersection
// curve evaluated on the way are appended to seen when given, and a side's refinement shared through sides.
CoedgePlan plan_coedge(const topo::Solid& solid, const topo::Coedge& ce, const std::vector<Vec3>& singular,
                       const FacePlan& fp, std::vector<double>& ts, std::vector<CurvePoint>* seen = nullptr,
                       SideRefinements* sides = nullptr) {
  if (ce.edge >= solid.edges.size()) base::panic("face_integrals_about: coedge names a missing edge");
  const topo::Edge& e = solid.edges[ce.edge];
  const Curve& curve = e.curve;
  const double tstart = ce.fwd ? e.t0 : e.t1;
  const double tend = ce.fwd ? e.t1 : e.t0;
  const double lo = std::min(tstart, tend);
  const double hi = std::max(tstart, tend);
  CoedgePlan p{&e, tend > tstart ? 1.0 : -1.0, ts.size(), 0, SIZE_MAX};
  if (fp.adaptive && plan_side(fp, e, tstart, tend, p, ts, sides)) {
    p.end = ts.size();
    return p;
  }
  std::vector<double> sampled = curve.sample(lo, hi, INFINITY, BOUNDARY_SAMPLE_ANGLE);
  if (rational_curve(curve))
    sampled = refined_by_speed<1>([&](double t) { return std::array{curve.deriv(t).length()}; }, sampled, 1);
  if (fp.nurbs) add_knot_crossings(fp, curve, sampled);
  if (fp.adaptive) sampled = refined_by_outer_terms(fp, curve, sampled, curve.as<Curve::Poly>() ? seen : nullptr);
  ts.insert(ts.end(), sampled.begin(), sampled.end());
  if (!singular.empty()) {
    const double period = curve_period(curve);
    for (const Vec3 q : singular) {
      const double t = curve.param_of(q);
      bool inside = false;
      for (const double cand : {t, t - period, t + period}) {
        if (!(cand > lo && cand < hi)) continue;
        inside = true;
        const double miss = curve.eval(cand).distance(q);
        if (miss < tol::LINEAR) {
          ts.push_back(cand);
          break;
        }
        grade_near_singular(curve, cand, miss, sampled, ts);
      }
      // Else the nearer end: the curve comes closest there within the coedge.
      if (inside) continue;
      const double at_lo = curve.eval(lo).distance(q), at_hi = curve.eval(hi).distance(q);
      const double miss = std::min(at_lo, at_hi);
      if (miss >= tol::LINEAR) grade_near_singular(curve, at_lo <= at_hi ? lo : hi, miss, sampled, ts);
    }
  }
  std::sort(ts.begin() + static_cast<std::ptrdiff_t>(p.begin), ts.end(), base::TotalLess{});
  std::size_t kept = p.begin;
  for (std::size_t i = p.begin; i < ts.size(); ++i)
    if (kept == p.begin || !(ts[i] - ts[kept - 1] < tol::DIVISOR_FLOOR)) ts[kept++] = ts[i];
  ts.resize(kept);
  p.end = kept;
  return p;
}

// Breakpoints of an inner line at the outer parameter y (ascending), halving towards an end from the distance
// (in parameters) at which the line passes a singular corner there: the normal's length swings within about
// that distance of the corner.
void grade_towards_corners(const FacePlan& fp, double y, std::vector<double>& breaks) {
  if (breaks.size() < 2) return;
  const std::size_t n = breaks.size();
  for (const math::Vec2 c : fp.singular) {
    const double cx = fp.across ? c.y : c.x, cy = fp.across ? c.x : c.y;
    if (cx != breaks.front() && cx != breaks.back()) continue;
    const double miss = std::abs(y - cy);
    const bool at_hi = breaks.back() == cx;
    const double a = at_hi ? breaks[breaks.size() - 2] : breaks[0], b = at_hi ? breaks.back() : breaks[1];
    if (!(miss > 0.0)) continue;
    for (double step = miss / 2; step < b - a; step *= 2.0) breaks.push_back(at_hi ? cx - step : cx + step);
  }
  if (breaks.size() != n) {
    std::sort(breaks.begin(), breaks.end(), base::TotalLess{});
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  }
}

// Surface parameters of the successive boundary points of one coedge: on a NURBS face each later point is
// refined from the one before.
class PointParams {
 public:
  explicit PointParams(const FacePlan& fp) : s_(fp.face->surface), nurbs_(fp.nurbs) {}

  std::pair<double, double> next(Vec3 p) {
    double u, v;
    if (first_ || !nurbs_) {
      std::tie(u, v) = s_.uv(p);
    } else {
      std::tie(u, v) = nurbs_->s->closest_point_from(p, pu_, pv_);
      if (!(nurbs_->s->eval(u, v).distance(p) <= tol::SECOND)) std::tie(u, v) = s_.uv(p);
    }
    first_ = false;
    pu_ = u;
    pv_ = v;
    return {u, v};
  }

 private:
  const Surface& s_;
  const Surface::Nurbs* nurbs_;
  bool first_ = true;
  double pu_ = 0.0, pv_ = 0.0;
};

void add_knot_crossings(const FacePlan& fp, const Curve& curve, std::vector<double>& sampled) {
  const auto& s = *fp.nurbs->s;
  const std::vector<double> knots_u = inner_domain_knots(s, false), knots_v = inner_domain_knots(s, true);
  if ((knots_u.size() <= 2 && knots_v.size() <= 2) || sampled.size() < 2) return;
  const auto dom = s.domain();
  const double margin_u = KNOT_MARGIN * (dom.u.second - dom.u.first);
  const double margin_v = KNOT_MARGIN * (dom.v.second - dom.v.first);
  // The surface parameters at the samples and KNOT_PROBES − 1 points between each two.
  PointParams params(fp);
  std::vector<double> ts;
  std::vector<math::Vec2> at;
  const std::size_t count = sampled.size();
  for (std::size_t i = 0; i < count; ++i)
    for (int k = 0; k < (i + 1 < count ? KNOT_PROBES : 1); ++k) {
      const double t = k == 0 ? sampled[i] : sampled[i] + (sampled[i + 1] - sampled[i]) * k / KNOT_PROBES;
      const auto [u, v] = params.next(curve.eval(t));
      ts.push_back(t);
      at.push_back({u, v});
    }
  for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
    // Along an outer iso-line the rate is rounding noise and the interval adds nothing.
    const double moved = fp.across ? at[i + 1].x - at[i].x : at[i + 1].y - at[i].y;
    if (!(std::abs(moved) > (fp.across ? margin_u : margin_v))) continue;
    for (const bool along_u : {true, false}) {
      const std::vector<double>& knots = along_u ? knots_u : knots_v;
      const double margin = along_u ? margin_u : margin_v;
      const double xa = along_u ? at[i].x : at[i].y, xb = along_u ? at[i + 1].x : at[i + 1].y;
      const double lo = std::min(xa, xb), hi = std::max(xa, xb);
      for (std::size_t k = 1; k + 1 < knots.size(); ++k) {
        const double kn = knots[k];
        if (!(kn - lo > margin && hi - kn > margin)) continue;
        // Regula falsi (the Illinois variant) on the inverted parameter minus the knot.
        double ta = ts[i], tb = ts[i + 1], ga = xa - kn, gb = xb - kn;
        math::Vec2 seed = at[i];
        int side = 0;
        double t = ta;
        for (int it = 0; it < KNOT_ITERATIONS; ++it) {
          t = tb - gb * (tb - ta) / (gb - ga);
          if (!(t > std::min(ta, tb) && t < std::max(ta, tb))) t = 0.5 * (ta + tb);
          if (t == ta || t == tb) break;
          const Vec3 q = curve.eval(t);
          auto [u, v] = s.closest_point_from(q, seed.x, seed.y);
          if (!(s.eval(u, v).distance(q) <= tol::SECOND)) std::tie(u, v) = fp.face->surface.uv(q);
          seed = {u, v};
          const double g = (along_u ? u : v) - kn;
          if (!(std::abs(g) > KNOT_HIT * std::max(margin, KNOT_MARGIN * std::abs(kn)))) break;
          if ((g < 0.0) == (gb < 0.0)) {
            tb = t, gb = g;
            if (side == -1) ga /= 2;
            side = -1;
          } else {
            ta = t, ga = g;
            if (side == 1) gb /= 2;
            side = 1;
          }
        }
        sampled.push_back(t);
      }
    }
  }
  if (sampled.size() == count) return;
  std::sort(sampled.begin(), sampled.end(), base::TotalLess{});
  sampled.erase(std::unique(sampled.begin(), sampled.end()), sampled.end());
}

// The surface parameters of every boundary point of a coedge, in order, into out; the curve's points there from
// points when given.
void coedge_params(const FacePlan& fp, const CoedgePlan& cp, std::span<const double> ts, const CurvePoint* points,
                   math::Vec2* out) {
  PointParams params(fp);
  for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
    const double half = (ts[k + 1] - ts[k]) / 2.0, mid = (ts[k] + ts[k + 1]) / 2.0;
    for (const double x : NODES) {
      const auto [u, v] = params.next(points ? (points++)->at : cp.edge->curve.eval(mid + half * x));
      *out++ = {u, v};
    }
  }
}

// Per-thread buffers of the boundary points: the inner lines and their breakpoints.
struct PointScratch {
  LineBuffers line;
  std::vector<double> breaks;
};

PointScratch& point_scratch() {
  thread_local PointScratch s;
  return s;
}

// How far a coedge's boundary points carry the outer parameter (v, or −u across): the sum of their weights, and
// of their sizes.
struct Travel {
  double net = 0.0, total = 0.0;
  void add(double w) {
    net += w;
    total += std::abs(w);
  }
};

// The inner sums of the line from the reference to the point (u, v) into inner, with breaks as scratch; a line
// from a point on a side of the domain is graded towards the singular corners. Inlined into each boundary
// point's loop, where its breaks are filled without a call per break.
// eval_derivs at the inner rule's nodes; on a NURBS face of fixed degrees through a run, which along the parameter
// line works out only what moves.
class NodeEval {
 public:
  explicit NodeEval(const Surface& s) : s_(s) {
    if (const auto* n = s.as<Surface::Nurbs>(); n && geom::nurbs::surface::detail::fixed_degrees(*n->s)) run_.emplace(*n->s);
  }

  std::tuple<Vec3, Vec3, Vec3> operator()(double u, double v) {
    if (!run_) return s_.eval_derivs(u, v);
    const auto d = (*run_)(u, v);
    return {d[0], d[3], d[2]};
  }

 private:
  const Surface& s_;
  std::optional<geom::nurbs::surface::detail::FirstDersRun> run_;
};

[[gnu::always_inline]] inline void inner_sums(const FacePlan& fp, AnalyticLine& line, NodeEval& nodes,
                                              std::vector<double>& breaks, double u, double v, bool side, Vec3 c,
                                              Sums& inner) {
  const bool across = fp.across;
  const double ref = fp.ref, sigma = fp.sigma;
  const double x = across ? v : u;
  inner_breaks(fp.kind, fp.knots, std::min(ref, x), std::max(ref, x), breaks);
  if (side) grade_towards_corners(fp, across ? u : v, breaks);
  if (x < ref) std::reverse(breaks.begin(), breaks.end());
  if (line.usable()) {
    line.start(v, breaks);
    line_sums(line, breaks, c, sigma, inner);
  }
  for (std::size_t p = 0; !line.usable() && p + 1 < breaks.size(); ++p) {
    const double a2 = breaks[p], b2 = breaks[p + 1];
    const double h2 = (b2 - a2) / 2.0, m2 = (a2 + b2) / 2.0;
    for (std::size_t i = 0; i < NODES.size(); ++i) {
      const double node = m2 + h2 * NODES[i];
      const double nu = across ? u : node, nv = across ? node : v;
      const auto [at, du, dv] = nodes(nu, nv);
      add_integrands(inner, h2 * WEIGHTS[i], at, du, dv, c, sigma);
    }
  }
}

// The boundary points of the sample intervals between the parameters ts (consecutive pairs) of one coedge, in
// order. Each point that adds to the face contributes W times its inner sums: added to totals when given (and W
// to travel), else stored in the next entry of out (and W in that of weights). Gives the number of points stored.
// The points' surface parameters come from uv when given; else a run on a NURBS face must start at the coedge's
// first parameter, where the seeded inversion starts. The curve's points there come from points when given.
std::size_t boundary_points(const FacePlan& fp, const CoedgePlan& cp, std::span<const double> ts, Vec3 c,
                            const math::Vec2* uv, const CurvePoint* points, Sums* totals, Sums* out, Travel* travel,
                            double* weights) {
  const topo::Face& face = *fp.face;
  const Surface& s = face.surface;
  const Curve& curve = cp.edge->curve;
  const bool across = fp.across;
  PointScratch& scr = point_scratch();
  AnalyticLine line(s, scr.line);
  NodeEval nodes(s);
  std::vector<double>& breaks = scr.breaks;
  PointParams params(fp);
  std::size_t stored = 0;
  for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
    const double a = ts[k], b = ts[k + 1];
    const double half = (b - a) / 2.0, mid = (a + b) / 2.0;
    for (std::size_t j = 0; j < NODES.size(); ++j) {
      const double t = mid + half * NODES[j];
      double u, v;
      Vec3 dc;
      if (cp.side) {
        // The outer parameter itself, or the inner one (whose side adds nothing).
        if (cp.along_v == across) continue;
        u = cp.along_v ? cp.fixed : t;
        v = cp.along_v ? t : cp.fixed;
      } else if (uv) {
        u = uv->x, v = uv->y, ++uv;
        dc = points ? (points++)->dc : curve.deriv_fine(t);
      } else {
        Vec3 at;
        if (points)
          at = points->at, dc = points->dc, ++points;
        else
          std::tie(at, dc) = curve.eval_deriv_fine(t);
        std::tie(u, v) = params.next(at);
      }
      if (fp.kind == InnerKind::Periodic) {
        const math::Vec2 w = face.unwrapped(u, v);
        u = w.x;
        v = w.y;
      }
      double rate = 0.0;
      if (cp.side) {
        rate = 1.0;
      } else {
        const auto [su, sv] = s.derivs(u, v);
        if (!outer_rate(su, sv, dc, across, rate)) continue;
      }
      if (rate == 0.0) continue;

      Sums inner{};
      inner_sums(fp, line, nodes, breaks, u, v, cp.side, c, inner);
      // Green's theorem: the region integral is ∮ G dv, or −∮ H du with H integrated along v.
      const double orient = cp.orient;
      const double weight = across ? -(WEIGHTS[j] * half * (orient * rate)) : WEIGHTS[j] * half * (orient * rate);
      if (totals) {
        for (std::size_t i = 0; i < totals->size(); ++i) (*totals)[i] += weight * inner[i];
        travel->add(weight);
      } else {
        for (std::size_t i = 0; i < inner.size(); ++i) out[stored][i] = weight * inner[i];
        weights[stored] = weight;
        ++stored;
      }
    }
  }
  return stored;
}

// Where a coedge starts (or ends, `last`) in the face's parameter plane, as its boundary points would place it,
// with the point of the surface there.
std::pair<math::Vec2, Vec3> coedge_end(const FacePlan& fp, const CoedgePlan& cp, std::span<const double> ts,
                                       bool last) {
  const Surface& s = fp.face->surface;
  math::Vec2 uv;
  if (cp.side) {
    const double x = (cp.orient > 0.0) != last ? ts.front() : ts.back();
    uv = cp.along_v ? math::Vec2{cp.fixed, x} : math::Vec2{x, cp.fixed};
  } else {
    const double t = (cp.orient > 0.0) != last ? cp.edge->t0 : cp.edge->t1;
    const auto [u, v] = s.uv(cp.edge->curve.eval(t));
    uv = fp.kind == InnerKind::Periodic ? fp.face->unwrapped(u, v) : math::Vec2{u, v};
  }
  return {uv, s.eval(uv.x, uv.y)};
}

// Green's theorem wants each loop closed in the parameter plane. Where one coedge ends off the next one's start
// (edge ends a little apart at a vertex, a fitted trimming curve's end), the straight segment between the two
// closes it; left open, the gap would add the strip between it and the reference line, whose moments grow with
// the distance to the point integrated about. A segment whose middle leaves the two ends (across a seam or a
// branch of the inversion) closes nothing. Likewise where a coedge's boundary points carry the outer parameter
// short of the way between its ends (a tiny arc of a huge ellipse, whose points round by more than their
// parameter's share of its length), the shortfall is added at its end.
void close_loops(const topo::Solid& solid, const FacePlan& fp, std::span<const CoedgePlan> plans,
                 std::span<const Travel> travel, std::span<const double> ts, Vec3 c, Sums& totals) {
  const topo::Face& face = *fp.face;
  // The face's size by its edges' ends, which moves with the body.
  math::BBox box;
  for (const CoedgePlan& cp : plans) box.grow(solid.vertex(cp.edge->v0)), box.grow(solid.vertex(cp.edge->v1));
  const double least_gap = CLOSED_GAP * (1.0 + box.min.distance(box.max));
  const Surface& s = face.surface;
  const bool periodic_v = s.as<Surface::Torus>() != nullptr;
  constexpr double TURN = 2.0 * std::numbers::pi;
  PointScratch& scr = point_scratch();
  AnalyticLine line(s, scr.line);
  NodeEval nodes(s);
  // The outer parameter's change by rate at the points from `from` to `to` of the parameter plane.
  const auto add_along = [&](math::Vec2 from, math::Vec2 to, double rate) {
    if (rate == 0.0) return;
    const double du = to.x - from.x, dv = to.y - from.y;
    for (std::size_t j = 0; j < NODES.size(); ++j) {
      const double at = 0.5 + 0.5 * NODES[j];
      Sums inner{};
      inner_sums(fp, line, nodes, scr.breaks, from.x + at * du, from.y + at * dv, false, c, inner);
      const double weight = 0.5 * WEIGHTS[j] * rate;
      for (std::size_t i = 0; i < totals.size(); ++i) totals[i] += weight * inner[i];
    }
  };
  const auto span_of = [&](const CoedgePlan& p) { return ts.subspan(p.begin, p.end - p.begin); };
  std::size_t first = 0;
  for (const auto& loop : face.loops) {
    if (loop.empty()) continue;
    // Each coedge's start once: the loop's first, and each next one's as the one before closes to it.
    const std::pair<math::Vec2, Vec3> first_start = coedge_end(fp, plans[first], span_of(plans[first]), false);
    math::Vec2 start = first_start.first;
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const CoedgePlan& a = plans[first + k];
      const CoedgePlan& b = plans[first + (k + 1) % loop.size()];
      const auto [from, p] = coedge_end(fp, a, span_of(a), true);
      auto [to, q] = k + 1 < loop.size() ? coedge_end(fp, b, span_of(b), false) : first_start;
      // The coedge's own shortfall, beyond rounding and short of a change of branch between its ends.
      const Travel& t = travel[first + k];
      double moved = fp.across ? start.x - from.x : from.y - start.y;
      start = to;
      if (periodic_v && !fp.across) moved -= TURN * std::round(moved / TURN);
      const double short_by = moved - t.net;
      if (std::abs(short_by) > SHORT_TRAVEL * t.total && std::abs(short_by) <= LOST_TRAVEL * t.total)
        add_along(from, from, short_by);
      if (fp.kind == InnerKind::Periodic) {
        to.x -= TURN * std::round((to.x - from.x) / TURN);
        if (periodic_v) to.y -= TURN * std::round((to.y - from.y) / TURN);
      }
      if (!(p.distance(q) > least_gap)) continue;
      if (!(s.eval((from.x + to.x) / 2, (from.y + to.y) / 2).distance(p) <= p.distance(q) + tol::LINEAR)) continue;
      add_along(from, to, fp.across ? from.x - to.x : to.y - from.y);
    }
    first += loop.size();
  }
}

FaceIntegrals face_record(const Sums& totals, double sigma) {
  FaceIntegrals r;
  r.area = sigma * totals[0];
  r.area_moment = sigma * Vec3{totals[1], totals[2], totals[3]};
  r.volume = sigma * totals[4];
  r.volume_moment = sigma * Vec3{totals[5], totals[6], totals[7]};
  for (std::size_t i = 0; i < 6; ++i) r.second_moment[i] = sigma * totals[8 + i];
  return r;
}

// Consecutive sample intervals [k0, k1) of one coedge, the unit of work spread over the workers.
struct PointRun {
  std::size_t face = 0, coedge = 0, k0 = 0, k1 = 0;
};

// Rough cost of one sample interval (8 boundary points) in surface evaluations: the inner integral's pieces
// and the point's inversion.
std::size_t interval_work(InnerKind kind) {
  switch (kind) {
    case InnerKind::Plane: return 8 * 16;
    case InnerKind::Periodic: return 8 * 56;
    case InnerKind::Nurbs: return 8 * 96;
  }
  return 0;
}
// Work of one run, enough that handing it over (and the first line's node directions) costs little beside it.
constexpr std::size_t RUN_WORK = 2048;
// Below this total the workers cost more than they save.
constexpr std::size_t SPREAD_WORK = 8192;
// Boundary points whose products are held at once; the runs are spread in batches of at most this many.
constexpr std::size_t BATCH_POINTS = std::size_t{1} << 16;

// Where the adds of one face's run products stand: its next run to add and one past its last run, under the lock;
// `adding` while a worker adds them.
struct FaceAdds {
  std::mutex lock;
  std::size_t next = 0, end = 0;
  bool adding = false;
};

// The curve points at the boundary points of every coedge along an intersection curve, whose every evaluation
// projects onto both surfaces: taken from those its planning evaluated at the same parameter, on either coedge of
// the edge, else evaluated once for the edge. Each such coedge's list starts at its plan's `points`, NODES per
// sample interval.
std::vector<CurvePoint> intersection_points(std::span<const std::pair<std::size_t, const topo::Coedge*>> all,
                                            std::span<CoedgePlan> coedges, std::span<const double> ts,
                                            std::span<std::vector<CurvePoint>> seen) {
  const auto bits = [](double t) { return std::bit_cast<std::uint64_t>(t); };
  std::vector<CurvePoint> out;
  // The coedges along an intersection curve, by edge.
  std::vector<std::pair<std::size_t, std::size_t>> along;
  for (std::size_t i = 0; i < coedges.size(); ++i) {
    CoedgePlan& cp = coedges[i];
    if (cp.side || cp.end - cp.begin < 2 || !cp.edge->curve.as<Curve::Poly>()) continue;
    cp.points = out.size();
    for (std::size_t k = cp.begin; k + 1 < cp.end; ++k) {
      const double half = (ts[k + 1] - ts[k]) / 2.0, mid = (ts[k] + ts[k + 1]) / 2.0;
      for (const double x : NODES) out.push_back({mid + half * x, {}, {}});
    }
    along.emplace_back(all[i].second->edge, i);
  }
  if (along.empty()) return out;
  const auto by_bits = [&](const CurvePoint& a, const CurvePoint& b) { return bits(a.t) < bits(b.t); };
  for (const auto& [edge, i] : along) std::sort(seen[i].begin(), seen[i].end(), by_bits);
  std::sort(along.begin(), along.end());
  // The points no coedge of their edge has evaluated: (parameter bits, index into out), sorted within each edge;
  // the first of each edge's distinct parameters, with the edge's curve.
  std::vector<std::pair<std::uint64_t, std::size_t>> wanted;
  std::vector<std::pair<std::size_t, const Curve*>> firsts;
  for (std::size_t g = 0; g < along.size();) {
    std::size_t h = g;
    while (h < along.size() && along[h].first == along[g].first) ++h;
    const std::size_t from = wanted.size();
    for (std::size_t a = g; a < h; ++a) {
      const CoedgePlan& cp = coedges[along[a].second];
      const std::size_t count = NODES.size() * (cp.end - cp.begin - 1);
      for (std::size_t p = cp.points; p < cp.points + count; ++p) {
        const std::uint64_t key = bits(out[p].t);
        bool found = false;
        for (std::size_t b = g; b < h && !found; ++b) {
          const auto& list = seen[along[b].second];
          const auto it = std::lower_bound(list.begin(), list.end(), key,
                                           [&](const CurvePoint& e, std::uint64_t k) { return bits(e.t) < k; });
          if (it != list.end() && bits(it->t) == key) out[p] = *it, found = true;
        }
        if (!found) wanted.emplace_back(key, p);
      }
    }
    std::sort(wanted.begin() + static_cast<std::ptrdiff_t>(from), wanted.end());
    const Curve* curve = &coedges[along[g].second].edge->curve;
    for (std::size_t w = from; w < wanted.size(); ++w)
      if (w == from || wanted[w].first != wanted[w - 1].first) firsts.emplace_back(w, curve);
    g = h;
  }
  const auto evaluated = par::par_map(firsts.size(), [&](std::size_t i) {
    return firsts[i].second->eval_deriv_fine(out[wanted[firsts[i].first].second].t);
  });
  for (std::size_t i = 0; i < firsts.size(); ++i) {
    const std::size_t to = i + 1 < firsts.size() ? firsts[i + 1].first : wanted.size();
    for (std::size_t w = firsts[i].first; w < to; ++w) {
      CurvePoint& p = out[wanted[w].second];
      p.at = evaluated[i].first, p.dc = evaluated[i].second;
    }
  }
  return out;
}

}  // namespace

FaceIntegrals& FaceIntegrals::operator+=(const FaceIntegrals& b) {
  area += b.area;
  area_moment += b.area_moment;
  volume += b.volume;
  volume_moment += b.volume_moment;
  for (std::size_t i = 0; i < second_moment.size(); ++i) second_moment[i] += b.second_moment[i];
  return *this;
}

FaceIntegrals face_integrals_about(const topo::Solid& solid, std::size_t f, Vec3 c) {
  if (f >= solid.faces.size()) base::panic("face_integrals_about: missing face");
  const topo::Face& face = solid.faces[f];
  const FacePlan fp = plan_face(face);
  const std::vector<Vec3> singular = grading_points(face);
  Sums totals{};
  std::vector<double> ts;
  std::vector<CoedgePlan> plans;
  std::vector<Travel> travel;
  for (const auto& loop : face.loops) {
    for (const topo::Coedge& ce : loop) {
      plans.push_back(plan_coedge(solid, ce, singular, fp, ts));
      const CoedgePlan& cp = plans.back();
      boundary_points(fp, cp, std::span<const double>(ts).subspan(cp.begin, cp.end - cp.begin), c, nullptr, nullptr,
                      &totals, nullptr, &travel.emplace_back(), nullptr);
    }
  }
  close_loops(solid, fp, plans, travel, ts, c, totals);
  return face_record(totals, fp.sigma);
}

FaceIntegrals solid_integrals_about(const topo::Solid& solid, Vec3 c) {
  // Every face's coedges, cut into runs of sample intervals. The boundary points are independent but for the
  // seeded inversion along a NURBS edge, done first for the whole edge.
  const std::size_t n = solid.faces.size();
  std::vector<FacePlan> faces;
  faces.reserve(n);
  std::vector<CoedgePlan> coedges;
  std::vector<std::pair<std::size_t, std::size_t>> seeded;  // the NURBS coedges, with their faces
  std::size_t seeded_points = 0;
  std::vector<double> ts;
  std::vector<PointRun> runs;
  std::size_t work = 0;
  std::vector<std::size_t> face_coedges(n + 1, 0);  // where each face's coedge plans start
  // The coedges' plans, each with its own boundary parameters: on a NURBS face the knot crossings and the
  // halving by the area element outweigh the hand-off, and they are planned on the workers.
  std::vector<std::vector<Vec3>> singular;
  singular.reserve(n);
  std::vector<std::pair<std::size_t, const topo::Coedge*>> all;
  bool any_nurbs = false;
  for (std::size_t f = 0; f < n; ++f) {
    const topo::Face& face = solid.faces[f];
    face_coedges[f] = all.size();
    faces.push_back(plan_face(face));
    any_nurbs = any_nurbs || faces.back().nurbs;
    singular.push_back(grading_points(face));
    for (const auto& loop : face.loops)
      for (const topo::Coedge& ce : loop) all.emplace_back(f, &ce);
  }
  std::vector<std::vector<double>> coedge_ts(all.size());
  std::vector<std::vector<CurvePoint>> seen(all.size());
  const std::unique_ptr<SideRefinements[]> sides(new SideRefinements[n]);
  coedges.resize(all.size());
  const auto plan_one = [&](std::size_t i) {
    const std::size_t f = all[i].first;
    coedges[i] = plan_coedge(solid, *all[i].second, singular[f], faces[f], coedge_ts[i], &seen[i], &sides[f]);
    return true;
  };
  if (any_nurbs && all.size() > 1)
    par::par_map_joined(all.size(), plan_one, 1);
  else
    for (std::size_t i = 0; i < all.size(); ++i) plan_one(i);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::size_t f = all[i].first;
    CoedgePlan& cp = coedges[i];
    cp.begin += ts.size(), cp.end += ts.size();
    ts.insert(ts.end(), coedge_ts[i].begin(), coedge_ts[i].end());
    const std::size_t per_interval = interval_work(faces[f].kind);
    const std::size_t per_run = std::max<std::size_t>(1, RUN_WORK / per_interval);
    const std::size_t intervals = cp.end - cp.begin < 2 ? 0 : cp.end - cp.begin - 1;
    if (faces[f].nurbs && intervals > 0 && !cp.side) {
      cp.uv = seeded_points;
      seeded_points += NODES.size() * intervals;
      seeded.emplace_back(f, i);
    }
    for (std::size_t k0 = 0; k0 < intervals; k0 += std::min(per_run, intervals - k0))
      runs.push_back({f, i, k0, k0 + std::min(per_run, intervals - k0)});
    work += intervals * per_interval;
  }
  const std::vector<CurvePoint> curve_points = intersection_points(all, coedges, ts, seen);
  const auto params = [&](const PointRun& r) {
    const CoedgePlan& cp = coedges[r.coedge];
    return std::span<const double>(ts).subspan(cp.begin + r.k0, r.k1 - r.k0 + 1);
  };
  std::vector<math::Vec2> uvs(seeded_points);
  const auto uv_of = [&](const PointRun& r) {
    const CoedgePlan& cp = coedges[r.coedge];
    return cp.uv == SIZE_MAX ? nullptr : uvs.data() + cp.uv + NODES.size() * r.k0;
  };
  const auto points_of = [&](const CoedgePlan& cp, std::size_t k0) {
    return cp.points == SIZE_MAX ? nullptr : curve_points.data() + cp.points + NODES.size() * k0;
  };
  const auto invert = [&](std::size_t i) {
    const CoedgePlan& cp = coedges[seeded[i].second];
    coedge_params(faces[seeded[i].first], cp, std::span<const double>(ts).subspan(cp.begin, cp.end - cp.begin),
                  points_of(cp, 0), uvs.data() + cp.uv);
    return true;
  };

  // Each face's totals grow point by point in boundary order, whichever thread computed the points.
  std::vector<Sums> totals(n, Sums{});
  std::vector<Travel> travel(coedges.size());
  if (work < SPREAD_WORK) {
    for (std::size_t i = 0; i < seeded.size(); ++i) invert(i);
    for (const PointRun& r : runs)
      boundary_points(faces[r.face], coedges[r.coedge], params(r), c, uv_of(r), points_of(coedges[r.coedge], r.k0),
                      &totals[r.face], nullptr, &travel[r.coedge], nullptr);
  } else {
    // The inversion along one NURBS edge outweighs the hand-off: two edges fill two workers.
    control::unstoppable(par::par_map_with(control::Control{}, 0, seeded.size(), invert, 1));
    // The products W × inner sums of a batch of runs on the workers. A face's runs are consecutive, and its
    // totals take their products in run order: the worker that finishes a face's next run adds it, and the
    // finished runs after it, while the others go on.
    std::vector<FaceAdds> adds(n);
    for (std::size_t r = runs.size(); r-- > 0;) {
      adds[runs[r].face].next = r;
      if (adds[runs[r].face].end == 0) adds[runs[r].face].end = r + 1;
    }
    std::vector<std::size_t> counts(runs.size());
    std::vector<char> done(runs.size(), 0);
    std::unique_ptr<Sums[]> products;
    std::unique_ptr<double[]> weights;
    std::size_t held = 0;
    std::vector<std::size_t> offsets;
    for (std::size_t r0 = 0; r0 < runs.size();) {
      std::size_t r1 = r0, points = 0;
      offsets.clear();
      while (r1 < runs.size()) {
        const std::size_t more = NODES.size() * (runs[r1].k1 - runs[r1].k0);
        if (r1 > r0 && points + more > BATCH_POINTS) break;
        offsets.push_back(points);
        points += more;
        ++r1;
      }
      if (held < points) {  // all written before they are read
        products.reset(new Sums[points]);
        weights.reset(new double[held = points]);
      }
      par::par_map(r1 - r0, [&](std::size_t i) {
        const std::size_t r = r0 + i;
        const PointRun& run = runs[r];
        counts[r] = boundary_points(faces[run.face], coedges[run.coedge], params(run), c, uv_of(run),
                                    points_of(coedges[run.coedge], run.k0), nullptr, products.get() + offsets[i],
                                    nullptr, weights.get() + offsets[i]);
        FaceAdds& fa = adds[run.face];
        std::unique_lock guard(fa.lock);
        done[r] = 1;
        if (fa.adding) return true;
        fa.adding = true;
        while (fa.next < fa.end && done[fa.next]) {
          const std::size_t q = fa.next;
          guard.unlock();
          Sums& into = totals[run.face];
          const Sums* from = products.get() + offsets[q - r0];
          const double* w = weights.get() + offsets[q - r0];
          Travel& along = travel[runs[q].coedge];
          for (std::size_t k = 0; k < counts[q]; ++k) {
            for (std::size_t m = 0; m < into.size(); ++m) into[m] += from[k][m];
            along.add(w[k]);
          }
          guard.lock();
          fa.next = q + 1;
        }
        fa.adding = false;
        return true;
      });
      r0 = r1;
    }
  }
  face_coedges[n] = coedges.size();
  FaceIntegrals sum;
  for (std::size_t f = 0; f < n; ++f) {
    const std::size_t from = face_coedges[f], count = face_coedges[f + 1] - from;
    close_loops(solid, faces[f], std::span<const CoedgePlan>(coedges).subspan(from, count),
                std::span<const Travel>(travel).subspan(from, count), ts, c, totals[f]);
    sum += face_record(totals[f], faces[f].sigma);
  }
  return sum;
}

}  // namespace cadkernel::integrate
