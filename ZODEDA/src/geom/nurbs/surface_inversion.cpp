// Point inversion on a NURBS surface from its seed grid, local Newton refinement, and line intersection
// by Newton iterations seeded in every Bezier patch whose control box the line meets.
#include <algorithm>
#include <cmath>
#include <span>
#include <tuple>
#include <vector>

#include "base/order.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "surface_eval.hpp"

namespace cadkernel::geom::nurbs::surface {
namespace {

using math::BBox;
using math::Vec3;

// Grid samples per non-empty knot span.
constexpr std::size_t SEED_SAMPLES_PER_SPAN = 6;
// Seeds tried for points on the surface whose nearest sample leads the refinement astray.
constexpr std::size_t MAX_SEEDS = 4;
// Seeds closer than this many rows and columns to one already taken are skipped.
constexpr std::size_t SEED_SEPARATION = 3;
// Accepted refinement steps, and halvings tried per step (the last factor 2^-29).
constexpr int REFINE_STEPS = 40;
constexpr int STEP_HALVINGS = 30;
// Newton steps per line-intersection seed.
constexpr int LINE_STEPS = 30;
// Bisection steps placing the seed ring around a pole.
constexpr int POLE_RING_HALVINGS = 50;
// Depth bound of the explicit search stack: a tree halving its index ranges over fewer than 2^64 samples is
// shallower.
constexpr std::size_t STACK_DEPTH = 130;
// Samples per leaf of the grid's search tree.
constexpr std::size_t LEAF_SAMPLES = 4;

double box_distance(const BBox& b, Vec3 p) {
  const Vec3 c{std::clamp(p.x, b.min.x, b.max.x), std::clamp(p.y, b.min.y, b.max.y), std::clamp(p.z, b.min.z, b.max.z)};
  return c.distance(p);
}

double squared(Vec3 v) { return v.dot(v); }

// Distinct knot values (grouped within the parameter tolerance) inside [lo, hi].
std::vector<double> span_breaks(const std::vector<double>& knots, double lo, double hi) {
  std::vector<double> groups;
  for (const double k : knots) {
    if (groups.empty() || !(std::fabs(k - groups.back()) <= tol::PARAM)) groups.push_back(k);
  }
  std::vector<double> out;
  for (const double g : groups) {
    if (g >= lo && g <= hi) out.push_back(g);
  }
  return out;
}

// Second-order derivatives S, Su, Sv, Suu, Suv, Svv; allocation-free up to degree 15.
struct Second {
  Vec3 s, su, sv, suu, suv, svv;
};

Second second_derivs(const NurbsSurface& surface, double u, double v) {
  if (detail::fixed_degrees(surface)) {
    const auto t = detail::fixed_ders<2>(surface, u, v);
    return {t[0], t[3], t[1], t[6], t[4], t[2]};
  }
  const DerivTable t = surface.derivs_n(2, u, v);
  return {t[0][0], t[1][0], t[0][1], t[2][0], t[1][1], t[0][2]};
}

// The grid's points, summed as eval sums them, so that they are eval's to the bit: eval's inner sum over a
// control row depends on that row and the column's v alone, so it is formed once per control row and column
// and shared by every u whose span takes that row.
std::vector<SeedSample> grid_points(const NurbsSurface& s, std::span<const double> us, std::span<const double> vs) {
  std::vector<SeedSample> out;
  out.reserve(us.size() * vs.size());
  if (!detail::fixed_degrees(s)) {
    for (const double u : us)
      for (const double v : vs) out.push_back({u, v, s.eval(u, v)});
    return out;
  }
  const std::size_t p = s.degree_u(), q = s.degree_v();
  const auto& ctrl = s.ctrl();
  const auto& weights = s.weights();
  const std::size_t columns = vs.size();
  // parts[i · columns + j]: the sum over control row i against the basis of column j.
  std::vector<Hp> parts(ctrl.size() * columns);
  knot::BasisArray nv;
  for (std::size_t j = 0; j < columns; ++j) {
    const double cv = s.clamp(us.front(), vs[j]).second;
    const std::size_t sv = knot::find_span(s.knots_v(), q, cv);
    knot::basis_into(s.knots_v(), q, sv, cv, nv);
    for (std::size_t i = 0; i < ctrl.size(); ++i) {
      Hp part{};
      for (std::size_t c = 0; c <= q; ++c) part += Hp::of(ctrl[i][sv - q + c], weights[i][sv - q + c]) * nv[c];
      parts[i * columns + j] = part;
    }
  }
  knot::BasisArray nu;
  for (const double u : us) {
    const double cu = s.clamp(u, vs.front()).first;
    const std::size_t su = knot::find_span(s.knots_u(), p, cu);
    knot::basis_into(s.knots_u(), p, su, cu, nu);
    for (std::size_t j = 0; j < columns; ++j) {
      Hp sum{};
      for (std::size_t r = 0; r <= p; ++r) sum += parts[(su - p + r) * columns + j] * nu[r];
      out.push_back({u, vs[j], sum.point()});
    }
  }
  return out;
}

// The search tree of the grid: index rectangles halved across their longer side down to at most four samples,
// so that each node holds a patch of neighbouring samples. Built in one pass without sorting; any tree gives the
// searches the same answers, which depend only on the samples.
struct GridTree {
  const SeedGrid& grid;
  bvh::Bvh& tree;

  void build(std::size_t node, std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
    const std::size_t rows = r1 - r0, cols = c1 - c0;
    if (rows * cols <= LEAF_SAMPLES) {
      BBox box;
      tree.nodes[node].start = tree.items.size();
      tree.nodes[node].count = rows * cols;
      for (std::size_t r = r0; r < r1; ++r)
        for (std::size_t c = c0; c < c1; ++c) {
          const std::size_t i = r * grid.nv + c;
          tree.items.push_back(i);
          box.grow(grid.boxes[i]);
        }
      tree.nodes[node].bbox = box;
      return;
    }
    const std::size_t first = tree.nodes.size();
    tree.nodes.push_back(bvh::Node{BBox::empty(), 0, 0});
    tree.nodes.push_back(bvh::Node{BBox::empty(), 0, 0});
    tree.nodes[node].start = first;
    tree.nodes[node].count = 0;
    if (rows >= cols) {
      const std::size_t mid = r0 + rows / 2;
      build(first, r0, mid, c0, c1);
      build(first + 1, mid, r1, c0, c1);
    } else {
      const std::size_t mid = c0 + cols / 2;
      build(first, r0, r1, c0, mid);
      build(first + 1, r0, r1, mid, c1);
    }
    BBox box = tree.nodes[first].bbox;
    box.grow(tree.nodes[first + 1].bbox);
    tree.nodes[node].bbox = box;
  }
};

SeedGrid build_seed_grid(const NurbsSurface& s) {
  SeedGrid grid;
  const auto us = knot::sample_params(s.knots_u(), s.degree_u(), SEED_SAMPLES_PER_SPAN);
  const auto vs = knot::sample_params(s.knots_v(), s.degree_v(), SEED_SAMPLES_PER_SPAN);
  grid.nv = vs.size();
  if (us.empty() || vs.empty()) return grid;
  grid.samples = grid_points(s, us, vs);
  grid.boxes.reserve(grid.samples.size());
  for (const auto& sample : grid.samples) grid.boxes.push_back(BBox{sample.point, sample.point});
  grid.bvh.items.reserve(grid.samples.size());
  grid.bvh.nodes.reserve(2 * grid.samples.size());
  grid.bvh.nodes.push_back(bvh::Node{BBox::empty(), 0, 0});
  GridTree{grid, grid.bvh}.build(0, 0, us.size(), 0, vs.size());
  for (std::size_t i = 0; i < grid.samples.size(); ++i) {
    if ((i + 1) % grid.nv != 0) {
      grid.spacing = std::max(grid.spacing, grid.samples[i].point.distance(grid.samples[i + 1].point));
    }
    if (i + grid.nv < grid.samples.size()) {
      grid.spacing = std::max(grid.spacing, grid.samples[i].point.distance(grid.samples[i + grid.nv].point));
    }
  }
  return grid;
}

// Branch-and-bound search for the sample nearest p among those skip refuses: (index, distance), the distance
// +∞ when every sample is refused; ties go to the smaller index.
template <class Skip>
std::pair<std::size_t, double> nearest_sample(const SeedGrid& grid, Vec3 p, Skip&& skip) {
  const auto& nodes = grid.bvh.nodes;
  std::array<std::pair<std::size_t, double>, STACK_DEPTH> stack;
  std::size_t top = 0;
  stack[top++] = {0, box_distance(nodes[0].bbox, p)};
  bool found = false;
  std::size_t best = 0;
  double best_distance = INFINITY;
  while (top > 0) {
    const auto [index, distance] = stack[--top];
    if (found && !(distance <= best_distance)) continue;
    const bvh::Node& node = nodes[index];
    if (node.count > 0) {
      for (std::size_t k = node.start; k < node.start + node.count; ++k) {
        const std::size_t i = grid.bvh.items[k];
        if (skip(i)) continue;
        const double dist = grid.samples[i].point.distance(p);
        if (!found || dist < best_distance || (dist == best_distance && i < best)) {
          found = true;
          best = i;
          best_distance = dist;
        }
      }
      continue;
    }
    const double d0 = box_distance(nodes[node.start].bbox, p);
    const double d1 = box_distance(nodes[node.start + 1].bbox, p);
    // The nearer child goes on top, so it is visited first; the first child on a tie.
    if (d1 < d0) {
      stack[top++] = {node.start, d0};
      stack[top++] = {node.start + 1, d1};
    } else {
      stack[top++] = {node.start + 1, d1};
      stack[top++] = {node.start, d0};
    }
  }
  return {best, best_distance};
}

// The collapsed sides of a surface (poles): every u gives one point on a collapsed row, so a refinement
// started on one cannot leave it. Each side is looked at on first need.
class PoleSides {
 public:
  explicit PoleSides(const NurbsSurface& s) : s_(s) {}

  bool first_row() { return side(0, true, false); }
  bool last_row() { return side(1, true, true); }
  bool first_column() { return side(2, false, false); }
  bool last_column() { return side(3, false, true); }

  // Whether a parameter moving from `from` to `to` (u for a row, v for a column) lands on a collapsed side.
  bool lands(bool row, double from, double to, std::pair<double, double> range) {
    if (to == from) return false;
    if (to == range.first) return row ? first_row() : first_column();
    if (to == range.second) return row ? last_row() : last_column();
    return false;
  }

  // Whether grid sample i lies on a collapsed side.
  bool holds(const SeedGrid& grid, std::size_t i) {
    const std::size_t row = i / grid.nv, column = i % grid.nv, rows = grid.samples.size() / grid.nv;
    return (row == 0 && first_row()) || (row + 1 == rows && last_row()) || (column == 0 && first_column()) ||
           (column + 1 == grid.nv && last_column());
  }

 private:
  bool side(std::size_t k, bool row, bool last) {
    if (state_[k] < 0) state_[k] = s_.side_collapsed(row, last) ? 1 : 0;
    return state_[k] == 1;
  }

  const NurbsSurface& s_;
  std::array<signed char, 4> state_{-1, -1, -1, -1};
};

bool on_border(const SeedGrid& grid, std::size_t i) {
  const std::size_t row = i / grid.nv, column = i % grid.nv;
  return row == 0 || row + 1 == grid.samples.size() / grid.nv || column == 0 || column + 1 == grid.nv;
}

bool near_boundary(double x, std::pair<double, double> range) {
  return std::min(std::fabs(x - range.first), std::fabs(range.second - x)) < tol::LINEAR * (range.second - range.first);
}

}  // namespace

const SeedGrid& NurbsSurface::seed_grid() const {
  return samples_.get_or_build([this] { return build_seed_grid(*this); });
}

std::pair<double, double> NurbsSurface::closest_point(Vec3 p) const {
  const Domain dom = domain();
  const SeedGrid& grid = seed_grid();
  if (grid.bvh.nodes.empty()) return closest_point_from(p, dom.u.first, dom.v.first);
  auto [b, m] = nearest_sample(grid, p, [](std::size_t) { return false; });
  // A nearest sample on a pole starts the refinement from the nearest sample off every collapsed side; its
  // answer, and those of further seeds, are kept only when nearer than the best so far.
  PoleSides sides(*this);
  const bool on_pole = on_border(grid, b) && sides.holds(grid, b);
  std::pair<double, double> best{grid.samples[b].u, grid.samples[b].v};
  double best_distance = m;
  if (on_pole) {
    const auto [c, mc] = nearest_sample(grid, p, [&](std::size_t i) { return sides.holds(grid, i); });
    if (mc < INFINITY) {
      b = c;
      m = mc;
    }
  }
  // Off a pole every answer is kept; on one only an answer nearer than the best so far.
  const auto keep = [&](std::pair<double, double> uv, double dist) {
    if (on_pole && !(dist < best_distance)) return false;
    best = uv;
    best_distance = dist;
    return true;
  };
  const auto first = closest_point_from(p, grid.samples[b].u, grid.samples[b].v);
  const bool inside = !near_boundary(first.first, dom.u) && !near_boundary(first.second, dom.v);
  if (inside && !on_pole) return first;
  const double first_distance = eval(first.first, first.second).distance(p);
  if (keep(first, first_distance) && inside) return first;
  if (first_distance < tol::LINEAR) return best;

  // The refinement ran into the boundary: try further seeds away from the first, nearest first, none on a pole.
  const double r = m + grid.spacing;
  const BBox around{p - Vec3{r, r, r}, p + Vec3{r, r, r}};
  // Nearest first: a heap yields the few candidates taken in the order sorting all of them would.
  thread_local std::vector<std::size_t> near;
  thread_local std::vector<std::pair<double, std::size_t>> candidates;
  grid.bvh.overlapping_unordered_into(grid.boxes, around, 0.0, near);
  candidates.clear();
  for (const std::size_t i : near) {
    const double dist = grid.samples[i].point.distance(p);
    if (dist <= r && !sides.holds(grid, i)) candidates.emplace_back(dist, i);
  }
  const auto farther = [](const auto& a, const auto& c) {
    return base::total_less_then_index(c.first, c.second, a.first, a.second);
  };
  std::make_heap(candidates.begin(), candidates.end(), farther);
  std::array<std::size_t, MAX_SEEDS> seeds{b};
  std::size_t count = 1;
  const auto apart = [&](std::size_t a, std::size_t c) {
    const std::size_t ra = a / grid.nv, ca = a % grid.nv, rc = c / grid.nv, cc = c % grid.nv;
    const std::size_t rows = ra > rc ? ra - rc : rc - ra, cols = ca > cc ? ca - cc : cc - ca;
    return rows >= SEED_SEPARATION || cols >= SEED_SEPARATION;
  };
  while (count < MAX_SEEDS && !candidates.empty()) {
    std::pop_heap(candidates.begin(), candidates.end(), farther);
    const std::size_t i = candidates.back().second;
    candidates.pop_back();
    if (std::all_of(seeds.begin(), seeds.begin() + static_cast<std::ptrdiff_t>(count), [&](std::size_t s) { return apart(i, s); })) {
      seeds[count++] = i;
    }
  }
  for (std::size_t k = 1; k < count; ++k) {
    const auto& seed = grid.samples[seeds[k]];
    const auto found = closest_point_from(p, seed.u, seed.v);
    const double dist = eval(found.first, found.second).distance(p);
    if (dist < tol::LINEAR) return found;
    if (on_pole) keep(found, dist);
  }
  return best;
}

std::pair<double, double> NurbsSurface::closest_point_from(Vec3 p, double u, double v) const {
  const Domain dom = domain();
  const double wu = dom.u.second - dom.u.first, wv = dom.v.second - dom.v.first;
  double current = squared(eval(u, v) - p);
  // A step clamped onto a pole is a trap (every u gives the same point there and no step leaves it), taken only
  // when the pole is p to the convergence tolerance.
  PoleSides sides(*this);
  const double at_pole = tol::REFINE * std::max(p.length(), 1.0);
  const auto onto_pole = [&](double cu, double cv) {
    return sides.lands(true, u, cu, dom.u) || sides.lands(false, v, cv, dom.v);
  };
  const auto on_pole = [&](double cu, double cv) {
    return (cu == dom.u.first && sides.first_row()) || (cu == dom.u.second && sides.last_row()) ||
           (cv == dom.v.first && sides.first_column()) || (cv == dom.v.second && sides.last_column());
  };
  // Halves the step until the distance drops; the accepted parameters, or none.
  const auto search = [&](double du, double dv) -> std::optional<std::pair<double, double>> {
    double f = 1.0;
    for (int k = 0; k < STEP_HALVINGS; ++k, f *= 0.5) {
      const auto [cu, cv] = clamp(u + f * du, v + f * dv);
      // The step no longer moves the parameters, nor will any shorter one: the distance cannot drop.
      if (cu == u && cv == v) break;
      const double dist = squared(eval(cu, cv) - p);
      if (dist < current && !(dist > at_pole * at_pole && onto_pole(cu, cv))) {
        current = dist;
        return std::pair{cu, cv};
      }
    }
    return std::nullopt;
  };
  for (int step = 0; step < REFINE_STEPS; ++step) {
    const Second s = second_derivs(*this, u, v);
    const Vec3 e = s.s - p;
    const double eu = e.dot(s.su), ev = e.dot(s.sv);
    std::optional<std::pair<double, double>> next;
    const double E = s.su.dot(s.su) + e.dot(s.suu), F = s.su.dot(s.sv) + e.dot(s.suv), G = s.sv.dot(s.sv) + e.dot(s.svv);
    const double J = E * G - F * F;
    if (J > tol::DIVISOR_FLOOR && E > 0.0) next = search((ev * F - eu * G) / J, (eu * F - ev * E) / J);
    if (!next) {
      const double E1 = s.su.dot(s.su), F1 = s.su.dot(s.sv), G1 = s.sv.dot(s.sv);
      const double K = E1 * G1 - F1 * F1;
      if (K > tol::DIVISOR_FLOOR && E1 > 0.0) next = search((F1 * ev - eu * G1) / K, (eu * F1 - E1 * ev) / K);
      // Where one derivative vanishes off a pole (a spline whose end tangent is zero, swept), step in the other
      // alone; on such a side the distance may have a maximum across it: step off it, towards the middle.
      if (!next && !on_pole(u, v)) {
        if (G1 > tol::DIVISOR_FLOOR) next = search(0.0, -ev / G1);
        if (!next && E1 > tol::DIVISOR_FLOOR) next = search(-eu / E1, 0.0);
        if (!next && E < 0.0) next = search((dom.u.first + dom.u.second) / 2 - u, 0.0);
        if (!next && G < 0.0) next = search(0.0, (dom.v.first + dom.v.second) / 2 - v);
      }
    }
    if (!next) return {u, v};
    const double moved = std::fabs(next->first - u) / wu + std::fabs(next->second - v) / wv;
    u = next->first;
    v = next->second;
    if (moved < tol::REFINE) break;
  }
  return {u, v};
}

std::vector<double> NurbsSurface::line_hits(Vec3 o, Vec3 d) const {
  const Domain dom = domain();
  const std::size_t p = degree_u_, q = degree_v_;
  const auto ub = span_breaks(knots_u_, dom.u.first, dom.u.second);
  const auto vb = span_breaks(knots_v_, dom.v.first, dom.v.second);
  const double os[] = {o.x, o.y, o.z}, ds[] = {d.x, d.y, d.z};
  const double dd = d.dot(d);
  struct Hit {
    double t, u, v;
  };
  std::vector<Hit> found;
  PoleSides sides(*this);
  // Newton on S(u, v) = o + t·d from (u, v); the converged t is recorded.
  const auto refine = [&](double u, double v) {
    const Vec3 p0 = eval(u, v);
    double t = (p0 - o).dot(d) / dd;
    const double tau = tol::REFINE * std::max({1.0, o.length(), p0.length()});
    for (int step = 0; step < LINE_STEPS; ++step) {
      const Derivs s = derivs(u, v);
      const Vec3 f = s.point - (o + t * d);
      const double det = s.du.dot(d.cross(s.dv));
      if (std::fabs(det) < tol::DIVISOR_FLOOR || f.length() < tau) break;
      // Cramer's rule on [Su Sv −d]·(Δu, Δv, Δt) = −F.
      const Vec3 nd = -d, rhs = -f;
      const double dU = rhs.dot(s.dv.cross(nd)) / det;
      const double dV = s.du.dot(rhs.cross(nd)) / det;
      const double dT = s.du.dot(s.dv.cross(rhs)) / det;
      auto [nu, nv] = clamp(u + dU, v + dV);
      // A step clamped onto a pole would stop there (the Jacobian vanishes): go halfway instead.
      if (nu != u + dU && sides.lands(true, u, nu, dom.u)) nu = 0.5 * (u + nu);
      if (nv != v + dV && sides.lands(false, v, nv, dom.v)) nv = 0.5 * (v + nv);
      u = nu;
      v = nv;
      t += dT;
    }
    if (eval(u, v).distance(o + t * d) < tol::LINEAR) found.push_back({t, u, v});
  };
  for (std::size_t a = 0; a + 1 < ub.size(); ++a) {
    for (std::size_t c = 0; c + 1 < vb.size(); ++c) {
      const double u0 = ub[a], u1 = ub[a + 1], v0 = vb[c], v1 = vb[c + 1];
      const std::size_t su = knot::find_span(knots_u_, p, (u0 + u1) / 2.0);
      const std::size_t sv = knot::find_span(knots_v_, q, (v0 + v1) / 2.0);
      BBox hull;
      for (std::size_t i = su - p; i <= su; ++i) {
        for (std::size_t j = sv - q; j <= sv; ++j) hull.grow(ctrl_[i][j]);
      }
      const double lo[] = {hull.min.x - tol::LINEAR, hull.min.y - tol::LINEAR, hull.min.z - tol::LINEAR};
      const double hi[] = {hull.max.x + tol::LINEAR, hull.max.y + tol::LINEAR, hull.max.z + tol::LINEAR};
      double start = -INFINITY, end = INFINITY;
      bool misses = false;
      for (int k = 0; k < 3 && !misses; ++k) {
        if (std::fabs(ds[k]) < tol::SLAB_PARALLEL) {
          misses = os[k] < lo[k] || os[k] > hi[k];
          continue;
        }
        const double t1 = (lo[k] - os[k]) / ds[k], t2 = (hi[k] - os[k]) / ds[k];
        start = std::max(start, std::min(t1, t2));
        end = std::min(end, std::max(t1, t2));
      }
      if (misses || !(start <= end)) continue;
      for (int k = 0; k < 9; ++k) {
        refine(u0 + (u1 - u0) * (static_cast<double>(k % 3) + 0.5) / 3.0,
               v0 + (v1 - v0) * (static_cast<double>(k / 3) + 0.5) / 3.0);
      }
      // Next to a pole the crossings can lie much nearer the pole than any seed of the patch (a line through
      // a thin spike): seed a ring around the pole at twice the line's distance from it.
      for (const bool row : {true, false}) {
        for (const bool last : {false, true}) {
          const auto [a0, a1] = row ? std::pair{u0, u1} : std::pair{v0, v1};  // across the side
          const auto [b0, b1] = row ? std::pair{v0, v1} : std::pair{u0, u1};  // along the side
          const double side = last ? (row ? dom.u.second : dom.v.second) : (row ? dom.u.first : dom.v.first);
          if ((last ? a1 : a0) != side) continue;
          const bool collapsed =
              row ? (last ? sides.last_row() : sides.first_row()) : (last ? sides.last_column() : sides.first_column());
          if (!collapsed) continue;
          const double far = last ? a0 : a1, mid = (b0 + b1) / 2.0;
          const auto at = [&](double x, double y) { return row ? eval(x, y) : eval(y, x); };
          const Vec3 pole = at(side, mid);
          const double rho = (o + ((pole - o).dot(d) / dd) * d).distance(pole);
          const double ring = std::max(2.0 * rho, tol::LINEAR);
          if (!(at(side + (far - side) / 6.0, mid).distance(pole) > ring)) continue;
          double in = side, out = far;
          for (int k = 0; k < POLE_RING_HALVINGS; ++k) {
            const double m = (in + out) / 2.0;
            (at(m, mid).distance(pole) < ring ? in : out) = m;
          }
          for (int k = 0; k < 3; ++k) {
            const double along = b0 + (b1 - b0) * (static_cast<double>(k) + 0.5) / 3.0;
            if (row) {
              refine(out, along);
            } else {
              refine(along, out);
            }
          }
        }
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const Hit& a, const Hit& b) { return base::total_less(a.t, b.t); });
  std::vector<double> out;
  const Hit* last = nullptr;
  const double len = d.length();
  for (const Hit& hit : found) {
    if (last && len * std::fabs(hit.t - last->t) < tol::LINEAR) continue;
    // Seeds converging on a touching point from either side stop about sqrt(τ) apart; the line staying on
    // the surface between two values makes them one contact.
    if (last) {
      const Vec3 mid = o + ((last->t + hit.t) / 2.0) * d;
      const auto [mu, mv] = closest_point_from(mid, last->u, last->v);
      if (eval(mu, mv).distance(mid) < tol::LINEAR) continue;
    }
    out.push_back(hit.t);
    last = &hit;
  }
  return out;
}

}  // namespace cadkernel::geom::nurbs::surface
