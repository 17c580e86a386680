// Crossings of closed polygons: edges binned in a uniform grid, each pair tested in the cells both reach and
// counted in the one cell that holds its crossing point.
#include "cadkernel/topo/loop_crossings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>

namespace cadkernel::topo::crossings {

namespace {

using math::Vec2;

struct Seg {
  Vec2 a, b;
  std::size_t loop = 0, i = 0;
};

// Sine of the turn below which a loop's vertex counts as straight.
constexpr double STRAIGHT_SINE = 1e-12;

// Up to this many edges every pair is tried: cheaper than building a grid.
constexpr std::size_t FEW_EDGES = 48;

// The grid is never finer than this many cells a side.
constexpr std::size_t MAX_CELLS_SIDE = 4096;

// Where p0-p1 crosses q0-q1 (as a place along p0-p1): their ends strictly on opposite sides of each other's
// lines, the crossing farther than eps from all four ends (edges that meet, or a vertex on an edge, within
// the allowance touch), and neither edge within eps of the other's line at both its ends (edges along each
// other).
std::optional<double> crossing(Vec2 p0, Vec2 p1, Vec2 q0, Vec2 q1, double eps) {
  const Vec2 r = p1 - p0, s = q1 - q0;
  const double lr = r.length(), ls = s.length();
  if (!(lr > 0.0) || !(ls > 0.0)) return std::nullopt;
  const double d1 = r.cross(q0 - p0) / lr, d2 = r.cross(q1 - p0) / lr;
  if (!((d1 > 0.0 && d2 < 0.0) || (d1 < 0.0 && d2 > 0.0))) return std::nullopt;
  const double d3 = s.cross(p0 - q0) / ls, d4 = s.cross(p1 - q0) / ls;
  if (!((d3 > 0.0 && d4 < 0.0) || (d3 < 0.0 && d4 > 0.0))) return std::nullopt;
  if (std::fmax(std::abs(d1), std::abs(d2)) <= eps || std::fmax(std::abs(d3), std::abs(d4)) <= eps)
    return std::nullopt;
  const double t = d3 / (d3 - d4);
  const Vec2 at = p0 + t * r;
  for (const Vec2 end : {p0, p1, q0, q1})
    if ((at - end).length() <= eps) return std::nullopt;
  return t;
}

struct Grid {
  double x0 = 0.0, y0 = 0.0, cx = 1.0, cy = 1.0, per_x = 1.0, per_y = 1.0;
  std::size_t nx = 1, ny = 1;

  std::size_t col(double x) const { return index(x, x0, per_x, nx); }
  std::size_t row(double y) const { return index(y, y0, per_y, ny); }
  std::size_t cell(Vec2 p) const { return row(p.y) * nx + col(p.x); }

  // Cells are found by this one rule everywhere, so where its rounding puts a border does not matter.
  static std::size_t index(double x, double lo, double per, std::size_t n) {
    const double k = (x - lo) * per;
    if (!(k > 0.0)) return 0;  // NaN too
    return k >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(k);
  }

  // Calls f with every cell the edge, widened by m, reaches: row by row, the columns of its part in the row.
  template <class F>
  void visit(const Seg& s, double m, F&& f) const {
    const double ylo = std::min(s.a.y, s.b.y), yhi = std::max(s.a.y, s.b.y);
    const std::size_t r0 = row(ylo - m), r1 = row(yhi + m);
    const double dy = s.b.y - s.a.y;
    for (std::size_t r = r0; r <= r1; ++r) {
      double xlo = std::min(s.a.x, s.b.x), xhi = std::max(s.a.x, s.b.x);
      if (r0 != r1 && dy != 0.0) {
        // The part of the edge within the row's band (widened by m), by its place along the edge.
        const double blo = std::max(ylo, y0 + static_cast<double>(r) * cy - m);
        const double bhi = std::min(yhi, y0 + static_cast<double>(r + 1) * cy + m);
        const double ta = std::clamp((blo - s.a.y) / dy, 0.0, 1.0), tb = std::clamp((bhi - s.a.y) / dy, 0.0, 1.0);
        const double xa = s.a.x + ta * (s.b.x - s.a.x), xb = s.a.x + tb * (s.b.x - s.a.x);
        xlo = std::min(xa, xb);
        xhi = std::max(xa, xb);
      }
      const std::size_t c0 = col(xlo - m), c1 = col(xhi + m);
      for (std::size_t c = c0; c <= c1; ++c) f(r * nx + c);
    }
  }
};

// Whether the closed polygon turns one way at every vertex, never back on itself, and round once: such a loop is
// convex and crosses nothing. Turns within a rounding of straight (a side sampled along a line) count as none.
bool convex(const std::vector<Vec2>& loop) {
  const std::size_t n = loop.size();
  int sign = 0, rounds = 0;
  // The first edge's direction, the last edge's, and the one at the last turn taken.
  Vec2 first{}, prev{}, turned{};
  bool started = false;
  for (std::size_t k = 0; k <= n; ++k) {
    Vec2 d = first;  // past the end: the turn back onto the first edge
    if (k < n) {
      d = loop[(k + 1) % n] - loop[k];
      if (!std::isfinite(d.x) || !std::isfinite(d.y)) return false;
      if (d.x == 0.0 && d.y == 0.0) continue;
    }
    if (!started) {
      if (k == n) return false;
      first = prev = turned = d;
      started = true;
      continue;
    }
    const double c = prev.cross(d);
    if (c * c <= STRAIGHT_SINE * STRAIGHT_SINE * prev.dot(prev) * d.dot(d)) {
      if (!(prev.dot(d) > 0.0)) return false;
    } else {
      const int s = c > 0.0 ? 1 : -1;
      if (sign != 0 && s != sign) return false;
      sign = s;
      // Counted each time the direction passes angle 0, turning the loop's way.
      const double py = sign < 0 ? -turned.y : turned.y, dy = sign < 0 ? -d.y : d.y;
      rounds += py < 0.0 && dy >= 0.0;
      turned = d;
    }
    prev = d;
  }
  return sign != 0 && rounds == 1;
}

}  // namespace

std::vector<Crossing> find(std::span<const std::vector<Vec2>> loops, double eps, std::size_t most) {
  std::vector<Crossing> out;
  if (most == 0) return out;
  if (!(eps > 0.0)) eps = 0.0;  // NaN too
  if (loops.size() == 1 && convex(loops[0])) return out;
  // Scratch kept per thread: validation calls this for every face.
  thread_local std::vector<Seg> segs;
  segs.clear();
  double xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const auto& loop = loops[l];
    if (loop.size() < 3) continue;  // a point or a line there and back crosses nothing
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Seg s{loop[i], loop[(i + 1) % loop.size()], l, i};
      if (!std::isfinite(s.a.x) || !std::isfinite(s.a.y)) continue;
      if (!std::isfinite(s.b.x) || !std::isfinite(s.b.y)) continue;
      xmin = std::min(xmin, std::min(s.a.x, s.b.x));
      xmax = std::max(xmax, std::max(s.a.x, s.b.x));
      ymin = std::min(ymin, std::min(s.a.y, s.b.y));
      ymax = std::max(ymax, std::max(s.a.y, s.b.y));
      segs.push_back(s);
    }
  }
  if (segs.size() < 3) return out;
  const double w = xmax - xmin, h = ymax - ymin;
  // Edges are widened past eps by a little of the box, so that a crossing point's rounding keeps it in a cell
  // both edges reach.
  const double m = eps + 1e-12 * std::max(w, h);
  const auto boxes_meet = [m](const Seg& p, const Seg& q) {
    return !(std::max(q.a.x, q.b.x) < std::min(p.a.x, p.b.x) - m || std::min(q.a.x, q.b.x) > std::max(p.a.x, p.b.x) + m ||
             std::max(q.a.y, q.b.y) < std::min(p.a.y, p.b.y) - m || std::min(q.a.y, q.b.y) > std::max(p.a.y, p.b.y) + m);
  };
  const auto by_place = [](const Crossing& a, const Crossing& b) {
    return std::tie(a.loop_a, a.seg_a, a.loop_b, a.seg_b) < std::tie(b.loop_a, b.seg_a, b.loop_b, b.seg_b);
  };
  // Few edges: every pair, in order, without a grid.
  if (segs.size() <= FEW_EDGES) {
    for (std::size_t k = 0; k < segs.size() && out.size() < most; ++k)
      for (std::size_t j = k + 1; j < segs.size() && out.size() < most; ++j) {
        const Seg &p = segs[k], &q = segs[j];
        if (!boxes_meet(p, q)) continue;
        if (const auto t = crossing(p.a, p.b, q.a, q.b, eps)) out.push_back({p.loop, p.i, q.loop, q.i, p.a + *t * (p.b - p.a), *t});
      }
    std::sort(out.begin(), out.end(), by_place);
    return out;
  }
  // About as many cells as edges, shaped like the box.
  const double n = static_cast<double>(segs.size());
  Grid g;
  const auto side = [](double k) {
    return static_cast<std::size_t>(std::clamp(std::ceil(k), 1.0, static_cast<double>(MAX_CELLS_SIDE)));
  };
  if (w > 0.0 && h > 0.0) {
    g.nx = side(std::sqrt(n * w / h));
    g.ny = side(n / static_cast<double>(g.nx));
  } else if (w > 0.0) {
    g.nx = side(n);
  } else if (h > 0.0) {
    g.ny = side(n);
  }
  g.x0 = xmin;
  g.y0 = ymin;
  g.cx = w > 0.0 ? w / static_cast<double>(g.nx) : 1.0;
  g.cy = h > 0.0 ? h / static_cast<double>(g.ny) : 1.0;
  g.per_x = 1.0 / g.cx;
  g.per_y = 1.0 / g.cy;
  // The cells' edge lists, counted first and then filled.
  const std::size_t cells = g.nx * g.ny;
  thread_local std::vector<std::uint32_t> start, items, fill;
  start.assign(cells + 1, 0);
  for (const Seg& s : segs) g.visit(s, m, [&](std::size_t c) { ++start[c + 1]; });
  for (std::size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  items.resize(start[cells]);
  fill.assign(start.begin(), start.end() - 1);
  for (std::size_t k = 0; k < segs.size(); ++k)
    g.visit(segs[k], m, [&](std::size_t c) { items[fill[c]++] = static_cast<std::uint32_t>(k); });
  for (std::size_t c = 0; c < cells && out.size() < most; ++c) {
    for (std::uint32_t x = start[c]; x < start[c + 1]; ++x) {
      const Seg& p = segs[items[x]];
      for (std::uint32_t y = x + 1; y < start[c + 1]; ++y) {
        const Seg& q = segs[items[y]];
        if (!boxes_meet(p, q)) continue;
        // Edges are listed in loop order: p comes first.
        const auto t = crossing(p.a, p.b, q.a, q.b, eps);
        if (!t) continue;
        const Vec2 at = p.a + *t * (p.b - p.a);
        if (g.cell(at) != c) continue;  // counted in the cell that holds it
        out.push_back({p.loop, p.i, q.loop, q.i, at, *t});
        if (out.size() >= most) break;
      }
      if (out.size() >= most) break;
    }
  }
  std::sort(out.begin(), out.end(), by_place);
  return out;
}

}  // namespace cadkernel::topo::crossings
