// Ear-clipping triangulation: rings as linked lists in one arena, holes bridged into the outer ring,
// a z-order index for larger inputs and three fall-back passes for degenerate rings.
#include "cadkernel/tess/earcut.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/convert.hpp"
#include "base/order.hpp"
#include "base/panic.hpp"

namespace cadkernel::tess::earcut {

namespace {

// From this many points on, ear tests use the z-order index.
constexpr std::size_t HASHED_FROM = 81;
// Largest z-order coordinate: 15 bits per axis.
constexpr double Z_RANGE = 32767.0;
constexpr std::uint32_t Z_MAX = 32767;
// Work budget: BUDGET_PER_POINT_SQUARED * n^2 units, at least BUDGET_FLOOR, at most BUDGET_CEILING. The
// ceiling (reached from 1449 points on) keeps one pathological face to about two seconds; ordinary
// jagged loops of 50 000 points need about 2^26 units.
constexpr std::uint64_t BUDGET_PER_POINT_SQUARED = 64;
constexpr std::uint64_t BUDGET_FLOOR = std::uint64_t{1} << 20;
constexpr std::uint64_t BUDGET_CEILING = std::uint64_t{1} << 27;
// Largest node arena a thread keeps for its next triangulation (1 MB).
constexpr std::size_t KEPT_NODES = std::size_t{1} << 14;

int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Error-free sum and difference of two doubles: hi is the rounded result, lo what rounding lost.
struct EarcutTwo {
  double hi, lo;
};
EarcutTwo earcut_two_sum(double a, double b) {
  const double x = a + b, bv = x - a, av = x - bv;
  return {x, (a - av) + (b - bv)};
}
EarcutTwo earcut_two_diff(double a, double b) {
  const double x = a - b, bv = a - x, av = x + bv;
  return {x, (a - av) + (bv - b)};
}

// The most significant piece of the exact (a − b)(c − d) − (e − f)(g − h): exact_cross where cancellation
// leaves the plain value in doubt.
[[gnu::noinline]] double exact_cross_expanded(double a, double b, double c, double d, double e, double f, double g,
                                              double h) {
  const EarcutTwo p = earcut_two_diff(a, b), q = earcut_two_diff(c, d), r = earcut_two_diff(e, f),
                  t = earcut_two_diff(g, h);
  // Sixteen exact products summed into a nonoverlapping expansion, least significant first.
  std::array<double, 17> sum{};
  std::size_t n = 0;
  const auto add = [&](double v) {
    if (v == 0.0) return;
    double carry = v;
    for (std::size_t i = 0; i < n; ++i) {
      const EarcutTwo s = earcut_two_sum(carry, sum[i]);
      sum[i] = s.lo;
      carry = s.hi;
    }
    sum[n++] = carry;
  };
  const auto product = [&](double x, double y, double scale) {
    if (x == 0.0 || y == 0.0) return;
    const double hi = x * y;
    add(scale * hi);
    add(scale * std::fma(x, y, -hi));
  };
  for (const double x : {p.hi, p.lo})
    for (const double y : {q.hi, q.lo}) product(x, y, 1.0);
  for (const double x : {r.hi, r.lo})
    for (const double y : {t.hi, t.lo}) product(x, y, -1.0);
  for (std::size_t i = n; i-- > 0;)
    if (sum[i] != 0.0) return sum[i];
  return 0.0;
}

// (a − b)(c − d) − (e − f)(g − h) with its sign exact: the plain value where it is clearly away from zero,
// else the most significant piece of the exact sum, so that every orientation test of one cut agrees with
// every other however close to a line the points lie.
inline double exact_cross(double a, double b, double c, double d, double e, double f, double g, double h) {
  const double left = (a - b) * (c - d), right = (e - f) * (g - h), det = left - right;
  // Bound on the rounding of det relative to |left| + |right| (Shewchuk's first orientation bound, unitless).
  constexpr double BOUND = 3.3306690738754716e-16;
  if (!std::isfinite(left) || !std::isfinite(right)) return det;
  // Terms of opposite signs, or a zero one, cannot cancel: the sign is already right.
  if ((left > 0) != (right > 0) || left == 0 || right == 0) return det;
  if (std::abs(det) > BOUND * (std::abs(left) + std::abs(right))) return det;
  return exact_cross_expanded(a, b, c, d, e, f, g, h);
}

// Triangle test with the boundary included.
bool point_in_triangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
  return exact_cross(cx, px, ay, py, ax, px, cy, py) >= 0 && exact_cross(ax, px, by, py, bx, px, ay, py) >= 0 &&
         exact_cross(bx, px, cy, py, cx, px, by, py) >= 0;
}

std::uint32_t spread_bits(std::uint32_t v) {
  v = (v | (v << 8)) & 0x00FF00FFu;
  v = (v | (v << 4)) & 0x0F0F0F0Fu;
  v = (v | (v << 2)) & 0x33333333u;
  v = (v | (v << 1)) & 0x55555555u;
  return v;
}

}  // namespace

std::uint64_t work_budget(std::size_t n) {
  const auto nn = static_cast<std::uint64_t>(n);
  // Past 2^28 points the square would overflow; such counts are far beyond the ceiling anyway.
  const std::uint64_t squared = nn < (std::uint64_t{1} << 28) ? BUDGET_PER_POINT_SQUARED * nn * nn : BUDGET_CEILING;
  return std::clamp(squared, BUDGET_FLOOR, BUDGET_CEILING);
}

bool Ctx::spend() {
  if (exhausted()) return false;
  --budget;
  return true;
}

namespace {

// Ctx::area, inlined into the tests below.
[[gnu::always_inline]] inline double area_of(const Ctx& ctx, std::size_t p, std::size_t q, std::size_t r) {
  const Node &a = ctx.nodes[p], &b = ctx.nodes[q], &c = ctx.nodes[r];
  return exact_cross(b.y, a.y, c.x, b.x, b.x, a.x, c.y, b.y);
}

}  // namespace

double Ctx::area(std::size_t p, std::size_t q, std::size_t r) const { return area_of(*this, p, q, r); }

namespace {

bool same_point(const Node& a, const Node& b) { return a.x == b.x && a.y == b.y; }

bool in_box(const Node& p, const Node& a, const Node& b) {
  return p.x <= std::max(a.x, b.x) && p.x >= std::min(a.x, b.x) && p.y <= std::max(a.y, b.y) &&
         p.y >= std::min(a.y, b.y);
}

std::uint32_t z_key(const Ctx& c, double x, double y) {
  const auto coord = [&](double v, double lo) {
    return std::min(base::saturating_cast<std::uint32_t>((v - lo) * c.scale), Z_MAX);
  };
  return spread_bits(coord(x, c.min_x)) | (spread_bits(coord(y, c.min_y)) << 1);
}

}  // namespace

bool Ctx::locally_inside(std::size_t a, std::size_t b) const {
  const Node& na = nodes[a];
  if (area_of(*this, na.prev, a, na.next) < 0)
    return area_of(*this, a, b, na.next) >= 0 && area_of(*this, a, na.prev, b) >= 0;
  return area_of(*this, a, b, na.prev) < 0 || area_of(*this, a, na.next, b) < 0;
}

namespace {

// Ctx::intersects given o1 and o2, the signs of p2 and q2 about the line p1-q1: (o1 != o2 and o3 != o4), or an
// end on the other segment's line within its box. The other pair of signs is only worked out where the answer
// needs it. The test is symmetric: swapping the segments swaps the pairs of signs and the box tests.
bool meets(const Ctx& c, std::size_t p1, std::size_t q1, std::size_t p2, std::size_t q2, int o1, int o2) {
  const auto& nodes = c.nodes;
  if (o1 != o2) {
    const int o3 = sign(area_of(c, p2, q2, p1));
    const int o4 = sign(area_of(c, p2, q2, q1));
    if (o3 != o4) return true;
    if (o1 == 0 && in_box(nodes[p2], nodes[p1], nodes[q1])) return true;
    if (o2 == 0 && in_box(nodes[q2], nodes[p1], nodes[q1])) return true;
    return o3 == 0 && (in_box(nodes[p1], nodes[p2], nodes[q2]) || in_box(nodes[q1], nodes[p2], nodes[q2]));
  }
  if (o1 == 0 && (in_box(nodes[p2], nodes[p1], nodes[q1]) || in_box(nodes[q2], nodes[p1], nodes[q1]))) return true;
  if (in_box(nodes[p1], nodes[p2], nodes[q2]) && sign(area_of(c, p2, q2, p1)) == 0) return true;
  return in_box(nodes[q1], nodes[p2], nodes[q2]) && sign(area_of(c, p2, q2, q1)) == 0;
}

}  // namespace

bool Ctx::intersects(std::size_t p1, std::size_t q1, std::size_t p2, std::size_t q2) const {
  return meets(*this, p1, q1, p2, q2, sign(area_of(*this, p1, q1, p2)), sign(area_of(*this, p1, q1, q2)));
}

void Ctx::remove(std::size_t p) {
  Node& n = nodes[p];
  nodes[n.next].prev = n.prev;
  nodes[n.prev].next = n.next;
  if (n.prev_z != NO_NODE) nodes[n.prev_z].next_z = n.next_z;
  if (n.next_z != NO_NODE) nodes[n.next_z].prev_z = n.prev_z;
}

std::size_t Ctx::split_polygon(std::size_t a, std::size_t b) {
  const auto copy_of = [&](std::size_t i) {
    Node c;
    c.index = nodes[i].index;
    c.x = nodes[i].x;
    c.y = nodes[i].y;
    nodes.push_back(c);
    return nodes.size() - 1;
  };
  const std::size_t a2 = copy_of(a);
  const std::size_t b2 = copy_of(b);
  const std::size_t an = nodes[a].next;
  const std::size_t bp = nodes[b].prev;

  nodes[a].next = b;
  nodes[b].prev = a;
  nodes[a2].next = an;
  nodes[an].prev = a2;
  nodes[b2].next = a2;
  nodes[a2].prev = b2;
  nodes[bp].next = b2;
  nodes[b2].prev = bp;
  return b2;
}

std::size_t Ctx::linked_list(std::span<const math::Vec2> pts, std::size_t start, std::size_t end, bool outer) {
  if (start >= end) return NO_NODE;
  double s = 0.0;
  for (std::size_t i = start, j = end - 1; i < end; j = i++) s += (pts[j].x - pts[i].x) * (pts[i].y + pts[j].y);

  std::size_t last = NO_NODE;
  const auto insert = [&](std::size_t i) {
    Node n;
    n.index = i;
    n.x = pts[i].x;
    n.y = pts[i].y;
    nodes.push_back(n);
    const std::size_t p = nodes.size() - 1;
    if (last == NO_NODE) {
      nodes[p].prev = p;
      nodes[p].next = p;
    } else {
      const std::size_t after = nodes[last].next;
      nodes[p].next = after;
      nodes[p].prev = last;
      nodes[after].prev = p;
      nodes[last].next = p;
    }
    last = p;
  };
  if ((s > 0) == outer) {
    for (std::size_t i = start; i < end; ++i) insert(i);
  } else {
    for (std::size_t i = end; i-- > start;) insert(i);
  }
  const std::size_t next = nodes[last].next;
  if (next != last && same_point(nodes[last], nodes[next])) {
    remove(last);
    return next;
  }
  return last;
}

std::size_t Ctx::filter_points(std::size_t start, std::size_t end) {
  if (start == NO_NODE) return start;
  if (end == NO_NODE) end = start;
  std::size_t p = start;
  while (true) {
    const Node& n = nodes[p];
    if (!n.pinned && same_point(n, nodes[n.next])) {
      end = n.prev;
      remove(p);
      if (end == nodes[end].next) return end;
      p = end;
    } else {
      if (n.next == end) return end;
      p = n.next;
    }
  }
}

namespace {

// The candidate ear a-b-c with its box; blocks(p) says that node p keeps it from being cut.
struct EarTriangle {
  const Ctx& c;
  std::size_t a, b, cn;
  double x0, y0, x1, y1;

  EarTriangle(const Ctx& ctx, std::size_t ear)
      : c(ctx), a(ctx.nodes[ear].prev), b(ear), cn(ctx.nodes[ear].next) {
    const Node &na = c.nodes[a], &nb = c.nodes[b], &nc = c.nodes[cn];
    x0 = std::min({na.x, nb.x, nc.x});
    y0 = std::min({na.y, nb.y, nc.y});
    x1 = std::max({na.x, nb.x, nc.x});
    y1 = std::max({na.y, nb.y, nc.y});
  }
  bool convex() const { return area_of(c, a, b, cn) < 0; }
  // A vertex on the first corner does not block: the ear still cuts cleanly there.
  bool blocks(std::size_t p) const {
    const Node &np = c.nodes[p], &na = c.nodes[a], &nb = c.nodes[b], &nc = c.nodes[cn];
    return np.x >= x0 && np.x <= x1 && np.y >= y0 && np.y <= y1 && !same_point(np, na) &&
           point_in_triangle(na.x, na.y, nb.x, nb.y, nc.x, nc.y, np.x, np.y) && area_of(c, np.prev, p, np.next) >= 0;
  }
};

}  // namespace

bool Ctx::is_ear(std::size_t ear) {
  const EarTriangle t(*this, ear);
  if (!t.convex()) return false;
  for (std::size_t p = nodes[t.cn].next; p != t.a; p = nodes[p].next) {
    if (!spend() || t.blocks(p)) return false;
  }
  return true;
}

bool Ctx::is_ear_hashed(std::size_t ear) {
  const EarTriangle t(*this, ear);
  if (!t.convex()) return false;
  const std::uint32_t zmin = z_key(*this, t.x0, t.y0), zmax = z_key(*this, t.x1, t.y1);
  const auto blocks = [&](std::size_t p) { return p != t.a && p != t.cn && t.blocks(p); };
  for (std::size_t p = nodes[ear].prev_z; p != NO_NODE && nodes[p].z >= zmin; p = nodes[p].prev_z) {
    if (!spend() || blocks(p)) return false;
  }
  for (std::size_t n = nodes[ear].next_z; n != NO_NODE && nodes[n].z <= zmax; n = nodes[n].next_z) {
    if (!spend() || blocks(n)) return false;
  }
  return true;
}

namespace {

// One ring still to be cut, with its pass.
struct Work {
  std::size_t node;
  int pass;
};

void index_ring(Ctx& c, std::size_t start) {
  // The ring's nodes by z, equal keys in ring order: each entry is (z, place in the ring), sorted.
  thread_local std::vector<std::uint64_t> keys;
  thread_local std::vector<std::size_t> ring;
  if (c.nodes.size() > 0xffffffffu) base::panic("earcut: more than 2^32 nodes");
  keys.clear();
  ring.clear();
  std::size_t p = start;
  do {
    c.nodes[p].z = z_key(c, c.nodes[p].x, c.nodes[p].y);
    keys.push_back(std::uint64_t{c.nodes[p].z} << 32 | ring.size());
    ring.push_back(p);
    p = c.nodes[p].next;
  } while (p != start);
  std::sort(keys.begin(), keys.end());
  auto node = [&](std::size_t i) { return ring[keys[i] & 0xffffffffu]; };
  for (std::size_t i = 0; i < keys.size(); ++i) {
    c.nodes[node(i)].prev_z = i == 0 ? NO_NODE : node(i - 1);
    c.nodes[node(i)].next_z = i + 1 == keys.size() ? NO_NODE : node(i + 1);
  }
}

// Removes small self-intersections by cutting the triangle around them; returns a node of the ring.
std::size_t repair(Ctx& c, std::size_t start, std::vector<std::size_t>& out) {
  std::size_t p = start;
  do {
    if (!c.spend()) break;
    const std::size_t a = c.nodes[p].prev;
    const std::size_t pn = c.nodes[p].next;
    const std::size_t b = c.nodes[pn].next;
    if (!same_point(c.nodes[a], c.nodes[b]) && c.intersects(a, p, pn, b) && c.locally_inside(a, b) &&
        c.locally_inside(b, a)) {
      out.insert(out.end(), {c.nodes[a].index, c.nodes[p].index, c.nodes[b].index});
      c.remove(p);
      c.remove(pn);
      p = start = b;
    }
    p = c.nodes[p].next;
  } while (p != start);
  return c.filter_points(p);
}

bool diagonal_crosses_ring(Ctx& c, std::size_t a, std::size_t b, bool& ok) {
  const std::size_t ia = c.nodes[a].index, ib = c.nodes[b].index;
  std::size_t p = a;
  do {
    if (!c.spend()) {
      ok = false;
      return true;
    }
    const std::size_t q = c.nodes[p].next;
    const std::size_t ip = c.nodes[p].index, iq = c.nodes[q].index;
    if (ip != ia && iq != ia && ip != ib && iq != ib && c.intersects(p, q, a, b)) return true;
    // A vertex on the diagonal, which the side tests skip when both its sides end at a or b: cutting there
    // would leave it on a triangle's side.
    const Node &np = c.nodes[p], &na = c.nodes[a], &nb = c.nodes[b];
    if (ip != ia && ip != ib && area_of(c, a, p, b) == 0 && in_box(np, na, nb) && !same_point(np, na) &&
        !same_point(np, nb))
      return true;
    p = q;
  } while (p != a);
  return false;
}

bool middle_inside(Ctx& c, std::size_t a, std::size_t b) {
  const double mx = (c.nodes[a].x + c.nodes[b].x) / 2, my = (c.nodes[a].y + c.nodes[b].y) / 2;
  bool inside = false;
  std::size_t p = a;
  do {
    if (!c.spend()) return false;
    const Node& np = c.nodes[p];
    const Node& nq = c.nodes[np.next];
    if ((np.y > my) != (nq.y > my) && nq.y != np.y && mx < (nq.x - np.x) * (my - np.y) / (nq.y - np.y) + np.x)
      inside = !inside;
    p = np.next;
  } while (p != a);
  return inside;
}

bool valid_diagonal(Ctx& c, std::size_t a, std::size_t b) {
  const Node &na = c.nodes[a], &nb = c.nodes[b];
  if (c.nodes[na.next].index == nb.index || c.nodes[na.prev].index == nb.index) return false;
  bool ok = true;
  if (diagonal_crosses_ring(c, a, b, ok) || !ok) return false;
  if (c.locally_inside(a, b) && c.locally_inside(b, a) && middle_inside(c, a, b) &&
      (area_of(c, na.prev, a, nb.prev) != 0 || area_of(c, a, nb.prev, b) != 0))
    return true;
  return same_point(na, nb) && area_of(c, na.prev, a, na.next) > 0 && area_of(c, nb.prev, b, nb.next) > 0;
}

// Splits the ring along the first valid diagonal and queues both halves; a ring without one is left.
void split_pass(Ctx& c, std::size_t start, std::vector<Work>& todo) {
  std::size_t a = start;
  do {
    for (std::size_t b = c.nodes[c.nodes[a].next].next; b != c.nodes[a].prev; b = c.nodes[b].next) {
      if (!c.spend()) return;
      if (c.nodes[a].index != c.nodes[b].index && valid_diagonal(c, a, b)) {
        std::size_t half = c.split_polygon(a, b);
        const std::size_t first = c.filter_points(a, c.nodes[a].next);
        half = c.filter_points(half, c.nodes[half].next);
        // The stack pops the first half (and all its follow-up work) before the second.
        todo.push_back({half, 0});
        todo.push_back({first, 0});
        return;
      }
    }
    a = c.nodes[a].next;
  } while (a != start);
}

// Cuts ears off one ring; when none is left, queues the ring's next pass.
void cut_ring(Ctx& c, std::size_t ear, int pass, std::vector<Work>& todo, std::vector<std::size_t>& out) {
  if (pass == 0 && c.hashed) index_ring(c, ear);
  std::size_t stop = ear;
  while (c.nodes[ear].prev != c.nodes[ear].next) {
    if (!c.spend()) return;
    const std::size_t a = c.nodes[ear].prev, next = c.nodes[ear].next;
    if (c.hashed ? c.is_ear_hashed(ear) : c.is_ear(ear)) {
      out.insert(out.end(), {c.nodes[a].index, c.nodes[ear].index, c.nodes[next].index});
      c.remove(ear);
      ear = stop = c.nodes[next].next;
      continue;
    }
    ear = next;
    if (ear == stop) {
      if (pass == 0) {
        todo.push_back({c.filter_points(ear), 1});
      } else if (pass == 1) {
        todo.push_back({repair(c, c.filter_points(ear), out), 2});
      } else {
        split_pass(c, ear, todo);
      }
      return;
    }
  }
}

}  // namespace

void Ctx::earcut_linked(std::size_t ear, int pass, std::vector<std::size_t>& out) {
  // An explicit stack in place of recursion: split rings can nest as deep as the ring is long.
  std::vector<Work> todo;
  todo.reserve(8);
  todo.push_back({ear, pass});
  while (!todo.empty()) {
    const Work w = todo.back();
    todo.pop_back();
    if (exhausted()) return;
    cut_ring(*this, w.node, w.pass, todo, out);
  }
}

namespace {

// The outer-ring node a hole's leftmost node h connects to, or NO_NODE.
std::size_t hole_bridge(const Ctx& c, std::size_t h, std::size_t outer) {
  const double hx = c.nodes[h].x, hy = c.nodes[h].y;
  double qx = -INFINITY;
  std::size_t m = NO_NODE;
  std::size_t p = outer;
  do {
    const Node& np = c.nodes[p];
    const Node& nq = c.nodes[np.next];
    if (hy <= np.y && hy >= nq.y && nq.y != np.y) {
      // A ray through an end takes the end's own x: the interpolation could land beside it, and a corner on
      // the ray would then miss the search below.
      const double x = hy == np.y ? np.x : hy == nq.y ? nq.x : np.x + (hy - np.y) * (nq.x - np.x) / (nq.y - np.y);
      if (x <= hx && x > qx) {
        qx = x;
        m = np.x < nq.x ? p : np.next;
        if (x == hx) return m;
      }
    }
    p = np.next;
  } while (p != outer);
  if (m == NO_NODE) return NO_NODE;

  const std::size_t stop = m;
  const double mx = c.nodes[m].x, my = c.nodes[m].y;
  double tan_min = INFINITY;
  p = m;
  do {
    const Node& np = c.nodes[p];
    if (hx > np.x && np.x >= mx &&
        point_in_triangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, np.x, np.y)) {
      const double t = std::abs(hy - np.y) / (hx - np.x);
      if (c.locally_inside(p, h) &&
          (t < tan_min ||
           (t == tan_min &&
            (np.x > c.nodes[m].x || (np.x == c.nodes[m].x && area_of(c, c.nodes[m].prev, m, np.prev) < 0 &&
                                     area_of(c, np.next, m, c.nodes[m].next) < 0))))) {
        m = p;
        tan_min = t;
      }
    }
    p = np.next;
  } while (p != stop);
  return m;
}

// Whether the bridge h-m leaves both ends into the polygon and crosses no side of the rings through m and h.
// With charge, every side visited takes a work unit and an exhausted budget answers no.
bool bridge_clear(Ctx& c, std::size_t h, std::size_t m, bool charge) {
  // A hole of one point has no sides to leave between.
  if (!c.locally_inside(m, h) || (c.nodes[h].next != h && !c.locally_inside(h, m))) return false;
  const Node &nh = c.nodes[h], &nm = c.nodes[m];
  for (const std::size_t start : {m, h}) {
    // intersects(p, q, h, m) as meets(h, m, p, q): the side of each ring node about the bridge serves the two
    // sides of the ring that end there.
    std::size_t p = start;
    int sp = sign(area_of(c, h, m, p));
    do {
      if (charge && !c.spend()) return false;
      const std::size_t q = c.nodes[p].next;
      const int sq = sign(area_of(c, h, m, q));
      const Node &np = c.nodes[p], &nq = c.nodes[q];
      const bool at_end =
          same_point(np, nh) || same_point(np, nm) || same_point(nq, nh) || same_point(nq, nm);
      if (!at_end && meets(c, h, m, p, q, sp, sq)) return false;
      p = q;
      sp = sq;
    } while (p != start);
  }
  return true;
}

// The nearest node of the outer ring with a clear bridge to h, or NO_NODE: the slow search for when the
// ray's choice is not clear.
std::size_t nearest_clear_bridge(Ctx& c, std::size_t h, std::size_t outer) {
  std::size_t best = NO_NODE;
  double best_d = INFINITY;
  std::size_t p = outer;
  do {
    const double dx = c.nodes[p].x - c.nodes[h].x, dy = c.nodes[p].y - c.nodes[h].y;
    const double d = dx * dx + dy * dy;
    if (d < best_d && bridge_clear(c, h, p, true)) {
      best = p;
      best_d = d;
    }
    p = c.nodes[p].next;
  } while (p != outer);
  return best;
}

std::size_t join_holes(Ctx& c, std::span<const math::Vec2> pts, std::span<const std::size_t> starts,
                       std::size_t outer) {
  std::vector<std::size_t> queue;
  queue.reserve(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : pts.size();
    const std::size_t h = c.linked_list(pts, starts[k], end, false);
    if (h == NO_NODE) continue;
    if (c.nodes[h].next == h) c.nodes[h].pinned = true;
    std::size_t left = h, p = h;
    do {
      const Node &np = c.nodes[p], &nl = c.nodes[left];
      if (np.x < nl.x || (np.x == nl.x && np.y < nl.y)) left = p;
      p = np.next;
    } while (p != h);
    queue.push_back(left);
  }
  std::stable_sort(queue.begin(), queue.end(), [&](std::size_t l, std::size_t r) {
    const int cx = base::total_cmp(c.nodes[l].x, c.nodes[r].x);
    return cx != 0 ? cx < 0 : base::total_less(c.nodes[l].y, c.nodes[r].y);
  });
  for (const std::size_t h : queue) {
    std::size_t b = hole_bridge(c, h, outer);
    if (b == NO_NODE || !bridge_clear(c, h, b, false)) {
      const std::size_t clear = nearest_clear_bridge(c, h, outer);
      if (clear != NO_NODE) b = clear;
    }
    if (b == NO_NODE) continue;
    const std::size_t b2 = c.split_polygon(b, h);
    c.filter_points(b2, c.nodes[b2].next);
    outer = c.filter_points(b, c.nodes[b].next);
  }
  return outer;
}

}  // namespace

std::vector<std::size_t> earcut(std::span<const math::Vec2> points, std::span<const std::size_t> hole_starts) {
  std::vector<std::size_t> out;
  const std::size_t n = points.size();
  for (std::size_t k = 0; k < hole_starts.size(); ++k) {
    if (hole_starts[k] > n || (k > 0 && hole_starts[k] < hole_starts[k - 1]))
      base::panic("earcut: hole starts must be ascending and within the point list");
  }
  const std::size_t outer_end = hole_starts.empty() ? n : hole_starts[0];

  // The thread's node arena, lent to this triangulation and given back at its end unless it grew large.
  thread_local std::vector<Node> spare;
  Ctx c;
  c.nodes.swap(spare);
  c.nodes.clear();
  struct GiveBack {
    Ctx& c;
    ~GiveBack() {
      if (c.nodes.capacity() <= KEPT_NODES) spare.swap(c.nodes);
    }
  } give_back{c};
  if (n >= HASHED_FROM) {
    c.hashed = true;
    math::BBox box;
    for (const auto& p : points) box.grow(math::Vec3{p.x, p.y, 0.0});
    c.min_x = box.min.x;
    c.min_y = box.min.y;
    const double side = std::max(box.max.x - box.min.x, box.max.y - box.min.y);
    c.scale = side != 0 ? Z_RANGE / side : 0.0;
  }
  c.nodes.reserve(n + n / 2);
  c.budget = work_budget(n);
  // Room for the usual count, so that the list seldom grows: a ring of m nodes gives m - 2 triangles, and each
  // bridge adds two nodes.
  out.reserve(3 * (n + 2 * hole_starts.size()));

  std::size_t outer = c.linked_list(points, 0, outer_end, true);
  if (outer == NO_NODE || c.nodes[outer].prev == c.nodes[outer].next) return out;
  if (!hole_starts.empty()) outer = join_holes(c, points, hole_starts, outer);
  c.earcut_linked(outer, 0, out);
  return out;
}

}  // namespace cadkernel::tess::earcut
