// Every top edge of a right prism over an uneven convex polygon of four or more sides filleted or chamfered, built
// from the body's closed description up to the size where the top closes. Drawn in by u from every side, the top
// is the meet of the sides' half-planes each moved in by u: its corners run along the bisectors of the sides
// beside them, and where an edge runs out (an event of the polygon's straight skeleton) its two neighbours meet
// and run on along their own bisector. The blend at height h over the plane s below the top stands in by
// u = s − √(s² − h²) (a fillet) or u = h (a chamfer), so each side's round (a quarter cylinder of radius s) or
// bevel is bounded by the side s below the top, the drawn-in side at the top where it is left, and the paths of
// the corners at its ends: in the vertical plane of each bisector a quarter ellipse (a fillet) or a line (a
// chamfer), between the insets where that pair of sides meet. (Edge by edge, the later rounds' sections, taken at
// the middles of the edges earlier rounds leave, fall off such a top well short of its closing.)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/naming.hpp"
#include "common.hpp"
#include "prism.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using topo::builder::Piece;

namespace polygon {
namespace {

// The shortest edge or narrowest face kept: the validation holds no edge under the touching distance.
constexpr double LEAST_FEATURE = 4.0 * tol::SECOND;

// The top in its plane: side k's outward normal and its line's constant n·x = c, about corner 0.
struct Plan {
  Vec3 o, x, y;
  std::vector<math::Vec2> normal;
  std::vector<double> constant;
  math::Vec2 at(Vec3 q) const { return {(q - o).dot(x), (q - o).dot(y)}; }
  Vec3 lift(math::Vec2 q) const { return o + x * q.x + y * q.y; }
  // Where the lines of sides i and j drawn in by u meet.
  math::Vec2 meet(std::size_t i, std::size_t j, double u) const {
    const math::Vec2 a = normal[i], b = normal[j];
    const double ca = constant[i] - u, cb = constant[j] - u, det = a.cross(b);
    return {(ca * b.y - cb * a.y) / det, (a.x * cb - b.x * ca) / det};
  }
};

Plan plan_of(const Prism& p) {
  Plan out;
  out.o = p.top[0];
  out.x = (p.top[1] - p.top[0]).unit();
  out.y = p.up.cross(out.x);
  for (std::size_t k = 0; k < p.n(); ++k) {
    const math::Vec2 a = out.at(p.top[k]), b = out.at(p.top[(k + 1) % p.n()]);
    const math::Vec2 d = (b - a) / (b - a).length();
    out.normal.push_back({d.y, -d.x});
    out.constant.push_back(out.normal.back().dot(a));
  }
  return out;
}

// The corners' paths up to size s: each between two sides (left, right in counter-clockwise order) from inset u0 to
// u1; the sides left at s in order (none where the top closes by s).
struct Path {
  std::size_t left, right;
  double u0, u1;
};
struct Skeleton {
  std::vector<Path> paths;
  std::vector<std::size_t> live;
  double closes = INFINITY;  // the size where the top closes, when it does by s
};

// The sides in a ring, each run-out found from its two neighbours and taken in turn from a heap; run-outs within
// same of each other are one.
Skeleton skeleton(const Plan& plan, double s, double same) {
  Skeleton out;
  const std::size_t n = plan.normal.size();
  std::vector<std::size_t> before(n), after(n), version(n, 0);
  std::vector<double> since(n, 0.0);  // the inset where the path from side k to the one after began
  std::vector<bool> gone(n, false);
  for (std::size_t k = 0; k < n; ++k) before[k] = (k + n - 1) % n, after[k] = (k + 1) % n;
  // Side i's run-out between its neighbours, not before u: its length falls linearly with the inset.
  const auto run_out = [&](std::size_t i, double u) {
    const std::size_t a = before[i], b = after[i];
    const math::Vec2 d{-plan.normal[i].y, plan.normal[i].x};
    const double l0 = (plan.meet(i, b, 0.0) - plan.meet(a, i, 0.0)).dot(d);
    const double l1 = (plan.meet(i, b, 1.0) - plan.meet(a, i, 1.0)).dot(d);
    return l1 < l0 ? std::max(l0 / (l0 - l1), u) : INFINITY;
  };
  struct Entry {
    double at;
    std::size_t side, version;
    bool operator<(const Entry& o) const { return at != o.at ? at > o.at : side > o.side; }
  };
  std::priority_queue<Entry> heap;
  for (std::size_t k = 0; k < n; ++k)
    if (const double at = run_out(k, 0.0); at < INFINITY) heap.push({at, k, 0});
  const auto stale = [&](const Entry& e) { return gone[e.side] || e.version != version[e.side]; };
  std::size_t left = n;
  std::vector<std::size_t> leaving, touched;
  while (true) {
    while (!heap.empty() && stale(heap.top())) heap.pop();
    if (heap.empty() || !(heap.top().at < s + same)) break;
    const double next = heap.top().at;
    leaving.clear();
    while (!heap.empty() && (stale(heap.top()) || heap.top().at <= next + same)) {
      if (!stale(heap.top())) {
        leaving.push_back(heap.top().side);
        gone[heap.top().side] = true;
      }
      heap.pop();
    }
    // The paths at the ends of the edges leaving stop at next; their neighbours' begin there.
    for (const std::size_t g : leaving) {
      out.paths.push_back({g, after[g], since[g], next});
      if (!gone[before[g]]) {
        out.paths.push_back({before[g], g, since[before[g]], next});
        since[before[g]] = next;
      }
    }
    touched.clear();
    for (const std::size_t g : leaving) {
      after[before[g]] = after[g];
      before[after[g]] = before[g];
    }
    for (const std::size_t g : leaving)
      for (const std::size_t k : {before[g], after[g]})
        if (!gone[k]) touched.push_back(k);
    left -= leaving.size();
    if (left < 3) {
      // The top closed to a point or, two parallel sides left, to a ridge between them.
      out.closes = next;
      for (std::size_t k = 0; k < n; ++k)
        if (!gone[k] && since[k] < next) out.paths.push_back({k, after[k], since[k], next});
      return out;
    }
    for (const std::size_t k : touched) {
      ++version[k];
      if (const double at = run_out(k, next); at < INFINITY) heap.push({at, k, version[k]});
    }
  }
  std::size_t first = 0;
  while (gone[first]) ++first;
  std::size_t k = first;
  do {
    out.live.push_back(k);
    out.paths.push_back({k, after[k], since[k], s});
    k = after[k];
  } while (k != first);
  return out;
}

std::uint64_t blend_tag(const Blend& blend, std::uint64_t a, std::uint64_t b) {
  const std::uint64_t m = topo::naming::salted_tag(blend.is_fillet() ? FILLET_KIND : CHAMFER_KIND,
                                                   topo::naming::salted_tag(std::max(a, b), std::min(a, b)));
  // The tool's faces are salted by m; the blend face is its first profile segment's.
  return topo::naming::salted_tag(10, m);
}

struct Shape {
  const Prism* p;
  Plan plan;
  bool fillet;
  double s;
  // A corner's path point at inset u.
  Vec3 point(const Path& path, double u) const {
    const double rise = fillet ? std::sqrt(std::max(s * s - (s - u) * (s - u), 0.0)) : u;
    return plan.lift(plan.meet(path.left, path.right, u)) + p->up * (rise - s);
  }
  Piece piece(const Path& path) const {
    if (!fillet) return segment(point(path, path.u0), point(path, path.u1));
    // The quarter ellipse about the corner s below the drawn-in corner: out to the corner s below the top.
    const Vec3 centre = plan.lift(plan.meet(path.left, path.right, s)) - p->up * s;
    const Vec3 out = plan.lift(plan.meet(path.left, path.right, 0.0)) - p->up * s - centre;
    const Vec3 u = out.unit();
    const auto t = [&](double at) { return std::acos(std::clamp(1.0 - at / s, -1.0, 1.0)); };
    return Piece{Curve::Ellipse{Frame::new_(centre, u.cross(p->up), u), out.length(), s}, t(path.u0), t(path.u1)};
  }
  // The narrowest thing kept: a path's length, a top edge, the top's width (the least over its edges of the
  // farthest corner from the edge's line, the farthest corner moving on with the edge).
  double narrowest(const Skeleton& sk) const {
    double least = INFINITY;
    for (const Path& path : sk.paths) least = std::min(least, point(path, path.u0).distance(point(path, path.u1)));
    const std::size_t m = sk.live.size();
    std::vector<math::Vec2> corner(m);
    for (std::size_t q = 0; q < m; ++q) corner[q] = plan.meet(sk.live[q], sk.live[(q + 1) % m], s);
    const auto off = [&](std::size_t q, std::size_t j) {
      return plan.constant[sk.live[q]] - s - plan.normal[sk.live[q]].dot(corner[j % m]);
    };
    std::size_t far = 0;
    for (std::size_t q = 0; q < m; ++q) {
      least = std::min(least, (corner[q] - corner[(q + m - 1) % m]).length());
      far = std::max(far, q);
      for (std::size_t steps = 0; steps < m && off(q, far + 1) >= off(q, far); ++steps) ++far;
      least = std::min(least, off(q, far));
    }
    return least;
  }
};

Result<topo::Solid> built(const Shape& sh, const Skeleton& sk, const Blend& blend) {
  const Prism& p = *sh.p;
  const std::size_t n = p.n();
  const double s = sh.s;
  topo::builder::Builder b;
  std::vector<Vec3> low(n);
  for (std::size_t k = 0; k < n; ++k) low[k] = p.top[k] - p.up * s;
  std::vector<Piece> bottom;
  for (std::size_t k = 0; k < n; ++k) bottom.push_back(segment(p.foot[k], p.foot[(k + 1) % n]));
  const std::vector<std::vector<Piece>> bottoms{about(std::move(bottom), p.down)};
  b.face_from_curves(Surface::Plane{Frame::new_(p.foot[0], p.down, p.down.any_perp())}, false, bottoms, p.bottom_tag);
  const std::size_t m = sk.live.size();
  std::vector<Vec3> inner(m);
  for (std::size_t q = 0; q < m; ++q) inner[q] = sh.plan.lift(sh.plan.meet(sk.live[q], sk.live[(q + 1) % m], s));
  if (m > 0) {
    std::vector<Piece> top;
    for (std::size_t q = 0; q < m; ++q) top.push_back(segment(inner[(q + m - 1) % m], inner[q]));
    const std::vector<std::vector<Piece>> tops{std::move(top)};
    b.face_from_curves(Surface::Plane{Frame::new_(inner[0], p.up, p.up.any_perp())}, false, tops, p.top_tag);
  }
  std::vector<Piece> pieces;
  pieces.reserve(sk.paths.size());
  for (const Path& path : sk.paths) pieces.push_back(sh.piece(path));
  // By side, the paths on its right (it their left side) and on its left, and its place on the top.
  std::vector<std::vector<std::size_t>> right(n), left(n);
  for (std::size_t i = 0; i < sk.paths.size(); ++i) {
    right[sk.paths[i].left].push_back(i);
    left[sk.paths[i].right].push_back(i);
  }
  std::vector<std::size_t> place(n, SIZE_MAX);
  for (std::size_t q = 0; q < m; ++q) place[sk.live[q]] = q;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t l = (k + 1) % n;
    const Vec3 d = (p.top[l] - p.top[k]).unit();
    const Vec3 out = d.cross(p.up);
    const std::vector<std::vector<Piece>> side{about({segment(p.foot[k], p.foot[l]), segment(p.foot[l], low[l]),
                                                      segment(low[l], low[k]), segment(low[k], p.foot[k])},
                                                     out)};
    b.face_from_curves(Surface::Plane{Frame::new_(p.foot[k], out, d)}, false, side, p.side_tag[k]);
    // Up the paths on its right (k the left side), along the drawn-in side where it is left, down those on its left.
    std::vector<Piece> loop{segment(low[k], low[l])};
    auto& up = right[k];
    auto& down = left[k];
    std::sort(up.begin(), up.end(), [&](std::size_t a, std::size_t c) { return sk.paths[a].u0 < sk.paths[c].u0; });
    std::sort(down.begin(), down.end(), [&](std::size_t a, std::size_t c) { return sk.paths[a].u0 > sk.paths[c].u0; });
    for (const std::size_t i : up) loop.push_back(pieces[i]);
    if (place[k] != SIZE_MAX) loop.push_back(segment(inner[place[k]], inner[(place[k] + m - 1) % m]));
    // Closed to a ridge: along it from the last path up to the first down.
    if (m == 0 && !up.empty() && !down.empty()) {
      const Vec3 from = sh.point(sk.paths[up.back()], sk.paths[up.back()].u1);
      const Vec3 to = sh.point(sk.paths[down.front()], sk.paths[down.front()].u1);
      if (from.distance(to) > tol::LINEAR) loop.push_back(segment(from, to));
    }
    for (const std::size_t i : down) loop.push_back(backwards(pieces[i]));
    const Vec3 mid = (out + p.up).unit();
    const std::vector<std::vector<Piece>> loops{about(std::move(loop), mid)};
    const std::uint64_t tag = blend_tag(blend, p.top_tag, p.side_tag[k]);
    const Vec3 axis = p.top[k] - out * s - p.up * s;
    if (sh.fillet)
      b.face_from_curves(Surface::Cylinder{Frame::new_(axis, d, -mid), s}, false, loops, tag);
    else
      b.face_from_curves(Surface::Plane{Frame::new_(low[k], mid, d)}, false, loops, tag);
  }
  return std::move(b).checked();
}

// Regular tops keep the edge-by-edge body and rectangles the box's.
bool regular_or_rectangle(const Prism& p) {
  const std::size_t n = p.n();
  if (n == 4) {
    bool square_corners = true;
    for (std::size_t k = 0; k < n; ++k)
      square_corners = square_corners && std::abs((p.top[(k + 1) % n] - p.top[k]).unit().dot(
                                             (p.top[(k + 2) % n] - p.top[(k + 1) % n]).unit())) <= 1e-9;
    if (square_corners) return true;
  }
  const double side = p.top[0].distance(p.top[1]);
  for (std::size_t k = 0; k < n; ++k) {
    const Vec3 a = p.top[k], b = p.top[(k + 1) % n], c = p.top[(k + 2) % n];
    if (std::abs((a - b).length() - side) > 1e-9 * side) return false;
    if (std::abs((b - a).unit().dot((c - b).unit()) - std::cos(2.0 * math::PI / static_cast<double>(n))) > 1e-9)
      return false;
  }
  return true;
}

}  // namespace
}  // namespace polygon

std::optional<Result<topo::Solid>> blend_polygon_top(const topo::Solid& solid, std::span<const std::size_t> edges,
                                                     const Blend& blend) {
  using namespace polygon;
  if (edges.size() < 4) return std::nullopt;
  const auto prism = as_prism(solid, edges);
  if (!prism || regular_or_rectangle(*prism)) return std::nullopt;
  const Prism& p = *prism;
  double scale = 0.0, least_height = INFINITY;
  for (std::size_t k = 0; k < p.n(); ++k) {
    scale = std::max(scale, p.top[k].distance(p.top[0]));
    least_height = std::min(least_height, (p.top[k] - p.foot[k]).dot(p.up));
  }
  const double s = blend.size();
  if (!(least_height - s > tol::SECOND)) return std::nullopt;
  Shape sh{&p, plan_of(p), blend.is_fillet(), s};
  const double same = tol::PARAM * std::max(scale, 1.0);
  // Just short of the closing the top left is too small to hold: closed where that keeps the volume. The volume
  // moves with the size by at most 2.2 times the top's area (the top's own less, and the rounds' sections, their
  // perimeter times s (π/2 − 1), that perimeter times the closing size at most twice the area), and is at least the
  // area times the height below the blend.
  const double near = std::min(tol::LINEAR, 0.5 * VOLUME_PRECISION * (least_height - s) / 2.2);
  Skeleton sk = skeleton(sh.plan, s + near, same);
  if (sk.closes == INFINITY) sk = skeleton(sh.plan, s, same);
  const char* what = blend.is_fillet() ? "rounds" : "bevels";
  // Within rounding past the closing, closed there; past it by more, refused naming that size.
  if (sk.closes < INFINITY) {
    const double past = s;
    sh.s = sk.closes;
    sk = skeleton(sh.plan, sh.s, same);
    if (!(sh.narrowest(sk) >= LEAST_FEATURE)) return std::nullopt;
    if (past <= sh.s + tol::LINEAR) return built(sh, sk, blend);
    return std::unexpected(edge_error(edges.back(), fmt::format("blend size exceeds the top: the {} close it at a "
                                                                "size of {}, which builds it closed, and past it "
                                                                "would cross over it",
                                                                what, base::display(sh.s))));
  }
  if (sh.narrowest(sk) >= LEAST_FEATURE) return built(sh, sk, blend);
  // The largest size under s, rounded down at a decimal, that keeps every edge and face.
  std::string smaller;
  for (double step = LEAST_FEATURE; step < 1e-2 * s && smaller.empty(); step *= 2.0) {
    const double unit = std::pow(10.0, std::floor(std::log10(step)));
    const double at =
        unit < 1.0 ? std::floor((s - step) / unit) / std::round(1.0 / unit) : std::floor((s - step) / unit) * unit;
    if (!(at > 0.0)) break;
    Shape smaller_shape = sh;
    smaller_shape.s = at;
    const Skeleton there = skeleton(sh.plan, at, same);
    if (there.closes == INFINITY && smaller_shape.narrowest(there) >= LEAST_FEATURE)
      smaller = fmt::format("; a size of {} or less keeps them", base::display(at));
  }
  // None near: the narrow part is the prism's own, the edges' to blend.
  if (smaller.empty()) return std::nullopt;
  return std::unexpected(edge_error(edges.back(), fmt::format("the {} leave an edge or face of the top shorter than "
                                                              "the touching distance{}",
                                                              what, smaller)));
}

}  // namespace cadkernel::ops::blend
