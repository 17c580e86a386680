// Point inversion on a NURBS surface from its seed grid, local Newton refinement, and line intersection
// by Newton iterations seeded in every Bezier patch whose control box the line meets.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "base/order.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/query.hpp"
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
// Two edges of one span's control polygon, or a control quad's normal and the span's mean, point against each
// other when the cosine between them is below minus this (80 degrees off opposite): a quarter circle's edges
// stand square.
constexpr double FOLD_COS = 0.17364817766693033;
// Further seeds on a surface that may fold, besides the first seed's neighbours (two minima of the distance can
// lie within one grid cell): the nearest samples of this many rows and of as many columns.
constexpr std::size_t FOLD_SEEDS = 8;
// How much more the sheet may stray from a grid cell's triangles than its middle does.
constexpr double CELL_SAG = 2.0;
// Further seeds tried for minima of the distance away from the answer found, and the gain in distance by which
// one must beat it (a second run into the same minimum changes nothing).
constexpr std::size_t BASIN_SEEDS = 6;
constexpr double BASIN_GAIN = 1e-10;
// Of those, on a surface with no pole, how many are tried whatever the distance at their start.
constexpr std::size_t BLIND_SEEDS = 2;
// How much nearer, per unit of the point's size, a refinement one parameter at a time must come to replace the
// answer it started from (no gain of rounding moves it).
constexpr double STALL_GAIN = 1e-11;
// A settled refinement whose last step was halved may have stalled where the distance still falls along a
// parameter line faster than this share of it per unit length.
constexpr double STALL_SLOPE = 1e-7;
// Accepted refinement steps, and halvings tried per step (the last factor 2^-29).
constexpr int REFINE_STEPS = 40;
constexpr int STEP_HALVINGS = 30;
// Control edges meeting at a knot repeated to the degree kink the sheet when the sine between them passes this.
constexpr double CREASE_SIN = 1e-9;
// Knots as many as the degree this much closer together than the spans on either side make a crease too.
constexpr double CREASE_CLUSTER = 0.1;
// A refinement tried past a crease starts this share of the domain's width beyond it.
constexpr double CREASE_STEP = 1e-6;
// Newton steps per line-intersection seed.
constexpr int LINE_STEPS = 30;
// Below this squared sine of the angle between the line and the one tangent left free, a held step is not taken.
constexpr double HELD_STEP_SINE = 1e-12;
// Convergence tolerances within which a run that took a held step must end on the sheet.
constexpr double HELD_SETTLED = 4.0;
// Newton steps in a row without coming nearer the line after which a seed is given up.
constexpr int LINE_IDLE_STEPS = 6;
// Halvings of a Newton step kept within a window before the search stops.
constexpr int WINDOW_HALVINGS = 12;
// Below this sine of the angle between a line and the sheet's tangent plane, Newton from a piece's middle may
// run off though the line crosses the piece.
constexpr double GRAZE_SINE = 0.25;
// Offsets of a line from the sheet below this many convergence tolerances are rounding.
constexpr double CONTACT_NOISE = 64.0;
// Below this sine of the angle between a line and the sheet's tangent plane at a crossing, the side the line
// leaves the sheet to is not read from the normal.
constexpr double CROSSING_SINE = 1e-6;
// Feet marched between two crossings the line passes through the same way, and halvings placing a crossing
// found between them (the last step 2^-60 of the gap).
constexpr int GAP_FEET = 32;
constexpr int GAP_HALVINGS = 55;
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

// second_derivs at a run of parameters, keeping the basis rows of the last u and of the last v: refinement steps
// pinned to a side of the domain work out only the parameter that moved. The same bits as second_derivs.
class SecondRun {
 public:
  explicit SecondRun(const NurbsSurface& s) : s_(s) {}

  Second operator()(double u, double v) {
    if (!detail::fixed_degrees(s_)) return second_derivs(s_, u, v);
    const auto [cu, cv] = s_.clamp(u, v);
    const auto ub = std::bit_cast<std::uint64_t>(cu), vb = std::bit_cast<std::uint64_t>(cv);
    if (!have_u_ || ub != u_bits_) {
      detail::basis_rows(s_.knots_u(), s_.degree_u(), cu, bu_, have_u_);
      have_u_ = true;
      u_bits_ = ub;
    }
    if (!have_v_ || vb != v_bits_) {
      detail::basis_rows(s_.knots_v(), s_.degree_v(), cv, bv_, have_v_);
      have_v_ = true;
      v_bits_ = vb;
    }
    const std::size_t p = s_.degree_u(), q = s_.degree_v(), w = q + 1;
    const bool patched = (p + 1) * w <= PATCH;
    if (patched && (!have_patch_ || patch_su_ != bu_.span || patch_sv_ != bv_.span)) {
      for (std::size_t r = 0; r <= p; ++r)
        for (std::size_t c = 0; c <= q; ++c) patch_[r * w + c] = s_.h(bu_.span - p + r, bv_.span - q + c);
      have_patch_ = true;
      patch_su_ = bu_.span;
      patch_sv_ = bv_.span;
    }
    const auto t = detail::ders_from_rows(s_, bu_, bv_, patched ? patch_.data() : nullptr);
    return {t[0], t[3], t[1], t[6], t[4], t[2]};
  }

 private:
  const NurbsSurface& s_;
  bool have_u_ = false, have_v_ = false;
  std::uint64_t u_bits_ = 0, v_bits_ = 0;
  detail::BasisRows<2> bu_, bv_;
  // The weighted control points under the last pair of spans, for nets of up to this many points per patch.
  static constexpr std::size_t PATCH = 64;
  bool have_patch_ = false;
  std::size_t patch_su_ = 0, patch_sv_ = 0;
  std::array<Hp, PATCH> patch_;
};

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

// Whether the control net may fold back on itself (see SeedGrid::folds): within some run of degree + 1 control
// points along a row or a column two edges point against each other, or the quads of one span's control points
// face both ways. Edges of zero length (collapsed sides) have no direction and are passed over.
bool net_folds(const NurbsSurface& s) {
  const auto& ctrl = s.ctrl();
  const std::size_t rows = ctrl.size(), columns = rows == 0 ? 0 : ctrl[0].size();
  if (rows < 2 || columns < 2) return false;
  const auto unit_or_zero = [](Vec3 x, double floor) {
    const double length = x.length();
    return length > floor ? x / length : Vec3{0.0, 0.0, 0.0};
  };
  // Unit edges along u (rows - 1 by columns), along v (rows by columns - 1) and quad normals (rows - 1 by
  // columns - 1), zero where they have no direction.
  std::vector<Vec3> along_u, along_v, normals;
  along_u.reserve((rows - 1) * columns);
  along_v.reserve(rows * (columns - 1));
  normals.reserve((rows - 1) * (columns - 1));
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < columns; ++j) {
      if (i + 1 < rows) along_u.push_back(unit_or_zero(ctrl[i + 1][j] - ctrl[i][j], tol::LINEAR));
      if (j + 1 < columns) along_v.push_back(unit_or_zero(ctrl[i][j + 1] - ctrl[i][j], tol::LINEAR));
      if (i + 1 < rows && j + 1 < columns) {
        const Vec3 n = (ctrl[i + 1][j + 1] - ctrl[i][j]).cross(ctrl[i][j + 1] - ctrl[i + 1][j]);
        normals.push_back(unit_or_zero(n, tol::LINEAR * tol::LINEAR));
      }
    }
  // Within a run of degree + 1 control points along a line two edges point against each other (zero edges give
  // a zero product).
  const auto turns_back = [&](bool u) {
    const std::size_t n = u ? rows : columns, lines = u ? columns : rows, window = (u ? s.degree_u() : s.degree_v()) + 1;
    const auto edge = [&](std::size_t l, std::size_t k) { return u ? along_u[k * columns + l] : along_v[l * (columns - 1) + k]; };
    for (std::size_t l = 0; l < lines; ++l)
      for (std::size_t first = 0; first + window <= n; ++first)
        for (std::size_t a = first; a + 1 < first + window; ++a)
          for (std::size_t b = a + 1; b + 1 < first + window; ++b)
            if (edge(l, a).dot(edge(l, b)) < -FOLD_COS) return true;
    return false;
  };
  // The quads of a window of (degree_u + 1) × (degree_v + 1) control points face both ways: a normal against
  // their mean.
  const auto flips = [&] {
    const std::size_t wu = s.degree_u(), wv = s.degree_v(), quads = columns - 1;
    for (std::size_t i0 = 0; i0 + wu < rows; ++i0)
      for (std::size_t j0 = 0; j0 + wv < columns; ++j0) {
        Vec3 sum{0.0, 0.0, 0.0};
        for (std::size_t i = i0; i < i0 + wu; ++i)
          for (std::size_t j = j0; j < j0 + wv; ++j) sum = sum + normals[i * quads + j];
        const double length = sum.length();
        if (!(length > 0.0)) continue;
        for (std::size_t i = i0; i < i0 + wu; ++i)
          for (std::size_t j = j0; j < j0 + wv; ++j)
            if (normals[i * quads + j].dot(sum) < -FOLD_COS * length) return true;
      }
    return false;
  };
  return turns_back(true) || turns_back(false) || flips();
}

// The creases along u (or along v): runs of as many interior knots as the degree, all at one value or much
// closer together than the spans on either side, where the control edges on either side of the control point
// they place the surface near bend in some line of the net.
std::vector<std::pair<double, double>> crease_knots(const NurbsSurface& s, bool along_u) {
  const auto& knots = along_u ? s.knots_u() : s.knots_v();
  const std::size_t p = along_u ? s.degree_u() : s.degree_v();
  const auto& ctrl = s.ctrl();
  const std::size_t n = along_u ? ctrl.size() : ctrl[0].size(), lines = along_u ? ctrl[0].size() : ctrl.size();
  const auto at = [&](std::size_t line, std::size_t k) { return along_u ? ctrl[k][line] : ctrl[line][k]; };
  std::vector<std::pair<double, double>> out;
  for (std::size_t a = p + 1; a + p <= n; ++a) {
    const double lo = knots[a], hi = knots[a + p - 1];
    const double width = hi - lo, outside = std::min(lo - knots[a - 1], knots[a + p] - hi);
    if (!(width <= tol::PARAM) && !(width <= CREASE_CLUSTER * outside)) continue;
    for (std::size_t line = 0; line < lines; ++line) {
      const Vec3 e1 = at(line, a - 1) - at(line, a - 2), e2 = at(line, a) - at(line, a - 1);
      const double l1 = e1.length(), l2 = e2.length();
      if (!(l1 > tol::LINEAR) || !(l2 > tol::LINEAR)) continue;
      if (e1.dot(e2) <= 0.0 || e1.cross(e2).length() > CREASE_SIN * l1 * l2) {
        out.emplace_back(lo, hi);
        break;
      }
    }
  }
  return out;
}

// The grid's cell bounds (see CellBounds): a cell's sag from its middle against the middles of its two diagonals,
// and the reach of its corners: a point of a flat cell lies within half its longer diagonal of the nearest corner,
// of a bent one within that and the sag.
CellBounds cell_bounds(const NurbsSurface& s, const SeedGrid& grid) {
  CellBounds out;
  const std::size_t columns = grid.nv, rows = columns == 0 ? 0 : grid.samples.size() / columns;
  std::vector<double> mu, mv;
  for (std::size_t r = 0; r + 1 < rows; ++r) mu.push_back(0.5 * (grid.samples[r * columns].u + grid.samples[(r + 1) * columns].u));
  for (std::size_t c = 0; c + 1 < columns; ++c) mv.push_back(0.5 * (grid.samples[c].v + grid.samples[c + 1].v));
  const auto middles = mu.empty() || mv.empty() ? std::vector<SeedSample>{} : grid_points(s, mu, mv);
  out.sag.assign(grid.samples.size(), 0.0);
  out.middles.assign(grid.samples.size(), Vec3{0.0, 0.0, 0.0});
  out.spread.assign(grid.samples.size(), 0.0);
  out.bend.assign(grid.samples.size(), 0.0);
  out.reach.assign(grid.samples.size(), 0.0);
  for (std::size_t r = 0; r + 1 < rows; ++r)
    for (std::size_t c = 0; c + 1 < columns; ++c) {
      const std::size_t i = r * columns + c, corners[] = {i, i + 1, i + columns, i + columns + 1};
      const Vec3 a = grid.samples[i].point, b = grid.samples[i + 1].point, d = grid.samples[i + columns].point,
                 e = grid.samples[i + columns + 1].point, m = middles[r * (columns - 1) + c].point;
      const double sag = CELL_SAG * std::max(m.distance((a + e) * 0.5), m.distance((b + d) * 0.5)) + tol::LINEAR;
      out.sag[i] = sag;
      out.middles[i] = m;
      out.spread[i] = std::max({m.distance(a), m.distance(b), m.distance(d), m.distance(e)}) + sag;
      const double diagonal = std::max(a.distance(e), b.distance(d));
      out.bend[i] = 8.0 * sag / (diagonal * diagonal);
      const double reach = 0.5 * diagonal + sag;
      for (const std::size_t k : corners) out.reach[k] = std::max(out.reach[k], reach);
    }
  // Children come after their parent in the tree.
  out.node_reach.assign(grid.bvh.nodes.size(), 0.0);
  for (std::size_t k = grid.bvh.nodes.size(); k-- > 0;) {
    const bvh::Node& node = grid.bvh.nodes[k];
    double& most = out.node_reach[k];
    if (node.count > 0) {
      for (std::size_t j = node.start; j < node.start + node.count; ++j) most = std::max(most, out.reach[grid.bvh.items[j]]);
    } else {
      most = std::max(out.node_reach[node.start], out.node_reach[node.start + 1]);
    }
  }
  return out;
}

SeedGrid build_seed_grid(const NurbsSurface& s) {
  SeedGrid grid;
  const auto us = knot::sample_params(s.knots_u(), s.degree_u(), SEED_SAMPLES_PER_SPAN);
  const auto vs = knot::sample_params(s.knots_v(), s.degree_v(), SEED_SAMPLES_PER_SPAN);
  grid.nv = vs.size();
  if (us.empty() || vs.empty()) return grid;
  grid.folds = net_folds(s);
  grid.poles = s.side_collapsed(true, false) || s.side_collapsed(true, true) || s.side_collapsed(false, false) ||
               s.side_collapsed(false, true);
  grid.creases_u = crease_knots(s, true);
  grid.creases_v = crease_knots(s, false);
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

// Whether nearest_sample(grid, p, none).second + tol::LINEAR < dist, answered by the first sample that passes the
// test and passing over every box that cannot hold one: a box is never farther than a sample in it, and adding
// the tolerance keeps the order, so some sample passes exactly when the nearest one does.
bool sample_nearer(const SeedGrid& grid, Vec3 p, double dist) {
  const auto& nodes = grid.bvh.nodes;
  const auto may_hold = [&](const BBox& box) { return box_distance(box, p) + tol::LINEAR < dist; };
  if (nodes.empty() || !may_hold(nodes[0].bbox)) return false;
  std::array<std::size_t, STACK_DEPTH> stack;
  std::size_t top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const bvh::Node& node = nodes[stack[--top]];
    if (node.count > 0) {
      for (std::size_t k = node.start; k < node.start + node.count; ++k)
        if (grid.samples[grid.bvh.items[k]].point.distance(p) + tol::LINEAR < dist) return true;
      continue;
    }
    for (const std::size_t child : {node.start, node.start + 1})
      if (may_hold(nodes[child].bbox)) stack[top++] = child;
  }
  return false;
}

// Calls visit(i) for every grid sample in a leaf of the tree reached through nodes that opens(node index) lets
// through, in no particular order and without gathering them first.
template <class Opens, class Visit>
void walk_tree(const SeedGrid& grid, Opens&& opens, Visit&& visit) {
  const auto& nodes = grid.bvh.nodes;
  std::array<std::size_t, STACK_DEPTH> stack;
  std::size_t top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const std::size_t index = stack[--top];
    if (!opens(index)) continue;
    const bvh::Node& node = nodes[index];
    if (node.count == 0) {
      stack[top++] = node.start;
      stack[top++] = node.start + 1;
      continue;
    }
    for (std::size_t k = node.start; k < node.start + node.count; ++k) visit(grid.bvh.items[k]);
  }
}

// Calls visit(i) for every grid sample whose box meets the query box, as Bvh::overlapping picks them, in no
// particular order and without gathering them first.
template <class Visit>
void samples_meeting(const SeedGrid& grid, const BBox& query, Visit&& visit) {
  walk_tree(
      grid, [&](std::size_t index) { return bvh::boxes_meet(grid.bvh.nodes[index].bbox, query, 0.0); },
      [&](std::size_t i) {
        if (bvh::boxes_meet(grid.boxes[i], query, 0.0)) visit(i);
      });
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


// Splits of a patch in the sweep for crossings the seeds missed: u and v halved in turn, down to a quarter of
// the span each way, and at or next to a crossing found already, where a piece may hold a second one, on
// down to 2^-5.
constexpr std::size_t SWEEP_SPLITS = 4;
constexpr std::size_t SWEEP_SPLITS_NEAR = 10;
// And a piece holding a crossing found already that the line may cross twice, on down to 2^-6: two crossings
// a few thousandths apart share a piece of 2^-5, and Newton from its quarters runs to the known one.
constexpr std::size_t SWEEP_SPLITS_PAIR = 12;
// And where Newton from a piece's middle runs off beside a sheet nearly holding the line, on down to 2^-4: a line
// hugging a sheet it never crosses (an edge along a round's side) is halved on all along it.
constexpr std::size_t SWEEP_SPLITS_DAMPED = 8;

// Bernstein coefficients of one scalar polynomial on a (p + 1) × (q + 1) grid, row-major in u, in a span of
// scratch the caller owns.
struct Bernstein {
  std::size_t p = 0, q = 0;
  double* c = nullptr;
  std::size_t size() const { return (p + 1) * (q + 1); }
  double& at(std::size_t i, std::size_t j) const { return c[i * (q + 1) + j]; }
  // Whether some mix a·cos θ + b·sin θ of two such polynomials (θ a multiple of π / 8) has every coefficient
  // beyond eps on one side of zero: then the two have no common zero on the patch.
  static bool apart(const Bernstein& a, const Bernstein& b, double eps) {
    constexpr std::array<std::pair<double, double>, 8> mixes = {{{1.0, 0.0},
                                                                 {0.0, 1.0},
                                                                 {0.7071067811865476, 0.7071067811865476},
                                                                 {-0.7071067811865476, 0.7071067811865476},
                                                                 {0.9238795325112867, 0.3826834323650898},
                                                                 {0.3826834323650898, 0.9238795325112867},
                                                                 {-0.3826834323650898, 0.9238795325112867},
                                                                 {-0.9238795325112867, 0.3826834323650898}}};
    const double margin = std::numbers::sqrt2 * eps;
    for (const auto& [x, y] : mixes) {
      bool above = true, below = true;
      for (std::size_t k = 0; k < a.size() && (above || below); ++k) {
        const double m = x * a.c[k] + y * b.c[k];
        above = above && m > margin;
        below = below && m < -margin;
      }
      if (above || below) return true;
    }
    return false;
  }
  // The least and largest step of the coefficients along u (along) or v (across): bounds of that partial
  // derivative over the patch, up to a positive factor.
  std::pair<double, double> steps(bool along_u) const {
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t i = 0; i + (along_u ? 1 : 0) <= p; ++i) {
      for (std::size_t j = 0; j + (along_u ? 0 : 1) <= q; ++j) {
        const double x = along_u ? at(i + 1, j) - at(i, j) : at(i, j + 1) - at(i, j);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
    return {lo, hi};
  }
  // Whether (a, b) takes no value twice on the patch: every matrix within the bounds of its Jacobian is
  // regular, and on a convex patch a difference of two values is one such matrix times the parameters' step.
  static bool one_to_one(const Bernstein& a, const Bernstein& b) {
    if (a.p == 0 || a.q == 0) return false;
    const auto [au0, au1] = a.steps(true);
    const auto [av0, av1] = a.steps(false);
    const auto [bu0, bu1] = b.steps(true);
    const auto [bv0, bv1] = b.steps(false);
    const auto product = [](double x0, double x1, double y0, double y1) {
      const double e[] = {x0 * y0, x0 * y1, x1 * y0, x1 * y1};
      return std::pair{std::min({e[0], e[1], e[2], e[3]}), std::max({e[0], e[1], e[2], e[3]})};
    };
    const auto [d0, d1] = product(au0, au1, bv0, bv1);
    const auto [e0, e1] = product(av0, av1, bu0, bu1);
    return d0 - e1 > 0.0 || d1 - e0 < 0.0;
  }
  // The halves at the middle of u (along) or v (across) into lo and hi, by de Casteljau.
  void halves(bool along_u, const Bernstein& lo, const Bernstein& hi) const {
    const std::size_t n = along_u ? p : q, m = along_u ? q : p;
    knot::BasisArray row{};
    const auto cell = [&](const Bernstein& b, std::size_t i, std::size_t k) -> double& {
      return along_u ? b.at(i, k) : b.at(k, i);
    };
    for (std::size_t k = 0; k <= m; ++k) {
      for (std::size_t i = 0; i <= n; ++i) row[i] = cell(*this, i, k);
      for (std::size_t r = 1; r <= n; ++r) {
        cell(lo, r - 1, k) = row[0];
        cell(hi, n - r + 1, k) = row[n - r + 1];
        for (std::size_t i = 0; i + r <= n; ++i) row[i] = 0.5 * (row[i] + row[i + 1]);
      }
      cell(lo, n, k) = row[0];
      cell(hi, 0, k) = row[0];
    }
  }
};

// The inverse of the (n + 1) × (n + 1) matrix of Bernstein values B_j(k / n), row-major (n = 0: the one value 1).
std::vector<double> bernstein_collocation_inverse(std::size_t n) {
  const std::size_t m = n + 1;
  std::vector<double> a(m * m), inv(m * m, 0.0);
  for (std::size_t k = 0; k < m; ++k) {
    const double x = n == 0 ? 0.5 : static_cast<double>(k) / static_cast<double>(n);
    for (std::size_t j = 0; j < m; ++j) {
      double b = 1.0;
      for (std::size_t i = 0; i < j; ++i) b *= static_cast<double>(n - i) / static_cast<double>(i + 1);
      a[k * m + j] = b * std::pow(x, static_cast<double>(j)) * std::pow(1.0 - x, static_cast<double>(n - j));
    }
    inv[k * m + k] = 1.0;
  }
  // Gauss-Jordan with partial pivoting.
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t best = c;
    for (std::size_t r = c + 1; r < m; ++r)
      if (std::fabs(a[r * m + c]) > std::fabs(a[best * m + c])) best = r;
    for (std::size_t j = 0; j < m; ++j) std::swap(a[c * m + j], a[best * m + j]), std::swap(inv[c * m + j], inv[best * m + j]);
    const double piv = a[c * m + c];
    for (std::size_t j = 0; j < m; ++j) a[c * m + j] /= piv, inv[c * m + j] /= piv;
    for (std::size_t r = 0; r < m; ++r) {
      if (r == c) continue;
      const double f = a[r * m + c];
      if (f == 0.0) continue;
      for (std::size_t j = 0; j < m; ++j) a[r * m + j] -= f * a[c * m + j], inv[r * m + j] -= f * inv[c * m + j];
    }
  }
  return inv;
}

// uv, p's nearest point found so far, or one nearer by the linear tolerance that a refinement started just past
// a crease next to it finds: the crease at or above the answer's u (or v) and the one below, at a crease both
// ways past it, each only where the distance falls going out of it along the line of the answer's other
// parameter.
std::pair<double, double> across_creases(const NurbsSurface& s, const SeedGrid& grid, Vec3 p,
                                         std::pair<double, double> uv) {
  if (grid.creases_u.empty() && grid.creases_v.empty()) return uv;
  const Domain dom = s.domain();
  const auto start = uv;
  double best = s.eval(uv.first, uv.second).distance(p);
  for (const bool along_u : {true, false}) {
    const auto& creases = along_u ? grid.creases_u : grid.creases_v;
    if (creases.empty()) continue;
    const auto range = along_u ? dom.u : dom.v;
    const double x = along_u ? start.first : start.second, step = CREASE_STEP * (range.second - range.first);
    const auto at = [&](double w) { return along_u ? std::pair{w, start.second} : std::pair{start.first, w}; };
    std::array<std::pair<double, double>, 3> tries;  // (the crease's side to leave it from, the way out)
    std::size_t count = 0;
    const auto above = std::lower_bound(creases.begin(), creases.end(), x - step,
                                        [](const std::pair<double, double>& c, double w) { return c.second < w; });
    if (above != creases.end()) {
      tries[count++] = {above->second, 1.0};
      if (above->first <= x + step) tries[count++] = {above->first, -1.0};
    }
    if (above != creases.begin()) tries[count++] = {std::prev(above)->first, -1.0};
    for (std::size_t k = 0; k < count; ++k) {
      const auto [c, side] = tries[k];
      const auto [cu, cv] = at(c);
      const auto [wu, wv] = at(c + side * step);
      const Vec3 on = s.eval(cu, cv);
      if (!((p - on).dot(s.eval(wu, wv) - on) > 0.0)) continue;
      // Only a point nearer by the linear tolerance replaces the answer, which otherwise keeps its bits.
      const auto found = s.closest_point_from(p, wu, wv);
      const double d = s.eval(found.first, found.second).distance(p);
      if (d < best - tol::LINEAR) {
        best = d;
        uv = found;
      }
    }
  }
  return uv;
}

// The grid cell holding (u, v): the row and column of its first corner.
std::pair<std::size_t, std::size_t> cell_of(const SeedGrid& grid, double u, double v) {
  const std::size_t rows = grid.samples.size() / grid.nv;
  const auto last_at_most = [](std::size_t n, double x, const auto& at) {
    std::size_t lo = 0, hi = n;  // the first index past x is in [lo, hi]
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (at(mid) <= x) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return std::min(lo == 0 ? 0 : lo - 1, n < 2 ? 0 : n - 2);
  };
  return {last_at_most(rows, u, [&](std::size_t r) { return grid.samples[r * grid.nv].u; }),
          last_at_most(grid.nv, v, [&](std::size_t c) { return grid.samples[c].v; })};
}

// The least distance from p to a grid cell's two triangles, and the parameters there, spread over the cell from
// its triangles.
std::pair<double, std::pair<double, double>> cell_foot(const SeedGrid& grid, std::size_t cell, Vec3 p) {
  const std::size_t nv = grid.nv;
  const SeedSample& a = grid.samples[cell];
  const SeedSample& b = grid.samples[cell + 1];
  const SeedSample& c = grid.samples[cell + nv];
  const SeedSample& d = grid.samples[cell + nv + 1];
  double best = INFINITY;
  std::pair<double, double> at{0.5 * (a.u + d.u), 0.5 * (a.v + d.v)};
  // Triangles a b d and a d c.
  for (const auto& [x, y] : {std::pair{&b, &d}, std::pair{&d, &c}}) {
    const Vec3 q = query::closest_on_triangle(p, a.point, x->point, y->point);
    const double dist = q.distance(p);
    if (!(dist < best)) continue;
    best = dist;
    // Barycentric weights of q, solved on the triangle's two edges; a triangle of no area keeps the middle.
    const Vec3 e1 = x->point - a.point, e2 = y->point - a.point, r = q - a.point;
    const double g11 = e1.dot(e1), g12 = e1.dot(e2), g22 = e2.dot(e2), det = g11 * g22 - g12 * g12;
    if (!(det > tol::DIVISOR_FLOOR)) continue;
    const double s = (g22 * e1.dot(r) - g12 * e2.dot(r)) / det, t = (g11 * e2.dot(r) - g12 * e1.dot(r)) / det;
    at = {a.u + s * (x->u - a.u) + t * (y->u - a.u), a.v + s * (x->v - a.v) + t * (y->v - a.v)};
  }
  return {best, at};
}

// cell_foot less the cell's sag: a bound from below on the distance to the cell's part of the sheet.
std::pair<double, std::pair<double, double>> cell_bound(const SeedGrid& grid, const CellBounds& bounds, std::size_t cell, Vec3 p) {
  const auto [dist, at] = cell_foot(grid, cell, p);
  return {dist - bounds.sag[cell], at};
}

// uv, p's nearest point found so far, or a nearer one in another minimum of the distance: every grid cell that
// may hold a point nearer than the answer (found through its corners' reach, then by its triangles and sag)
// starts a refinement from its triangles' nearest point, the cells nearest by that bound first, unless it is or
// lies next to the cell of the answer or of a minimum already found. A cell next to one of those is tried when it
// touches a side of the domain that one does not: a minimum on a side may lie a cell from one inside.
std::pair<double, double> other_minima(const NurbsSurface& s, const SeedGrid& grid, Vec3 p,
                                       std::pair<double, double> uv, PoleSides& sides) {
  double best = s.eval(uv.first, uv.second).distance(p);
  if (!(best >= tol::LINEAR) || grid.nv < 2) return uv;
  const std::size_t rows = grid.samples.size() / grid.nv;
  if (rows < 2) return uv;
  const CellBounds& bounds = grid.bounds.get_or_build([&] { return cell_bounds(s, grid); });
  std::array<std::pair<std::size_t, std::size_t>, BASIN_SEEDS + 1> found_in{cell_of(grid, uv.first, uv.second)};
  std::size_t count = 1;
  // The sides of the domain a cell touches, one bit each.
  const auto sides_of = [&](std::size_t row, std::size_t column) {
    return (row == 0 ? 1u : 0u) | (row + 2 == rows ? 2u : 0u) | (column == 0 ? 4u : 0u) | (column + 2 == grid.nv ? 8u : 0u);
  };
  // Whether a cell is that of a minimum found (2), or next to one and on no side of the domain it is not (1).
  const auto nearness = [&](std::size_t row, std::size_t column) {
    const unsigned touches = sides_of(row, column);
    int most = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const auto [r, c] = found_in[k];
      if (row == r && column == c) return 2;
      const bool next = row + 1 >= r && row <= r + 1 && column + 1 >= c && column <= c + 1;
      if (next && (touches & ~sides_of(r, c)) == 0) most = 1;
    }
    return most;
  };
  // Whether a cell may hold a point nearer than the answer, by the ball about its middle that holds it: a cell
  // passed over here has a bound by its triangles no nearer.
  const auto may_hold = [&](std::size_t cell) { return bounds.middles[cell].distance(p) - bounds.spread[cell] < best; };
  // Whether a cell next to the answer's may hold a well of its own: the normals at two minima meet at p, so on a
  // sheet that does not fold the sheet bends there, or in the answer's cell, about as sharply as p is far from it
  // (a cell's bend read from its sag against its longer diagonal, the margin of the sag doubling it).
  const std::size_t home = found_in[0].first * grid.nv + found_in[0].second;
  const bool any_well = grid.poles || grid.folds;
  const auto own_well = [&](std::size_t cell) {
    return any_well ||
           !(std::max(bounds.bend[cell], bounds.bend[home]) * (best + std::max(bounds.spread[cell], bounds.spread[home])) < 1.0);
  };
  // Cells that may hold a nearer point by their triangles and sag, with that bound and their triangles' nearest
  // point; a cell whose bound is no nearer than the answer is never tried, as the answer only comes nearer.
  struct Cell {
    double bound;
    std::size_t cell;
    std::pair<double, double> at;
  };
  thread_local std::vector<Cell> cells;
  thread_local std::vector<std::uint32_t> seen;
  thread_local std::uint32_t pass = 0;
  cells.clear();
  if (seen.size() < grid.samples.size() || ++pass == 0) {
    seen.assign(std::max(seen.size(), grid.samples.size()), 0);
    pass = 1;
  }
  // The cells around every sample nearer p than the answer plus its reach, found in the tree with each node's
  // box less its largest reach; each cell once.
  walk_tree(
      grid,
      [&](std::size_t index) { return box_distance(grid.bvh.nodes[index].bbox, p) - bounds.node_reach[index] < best; },
      [&](std::size_t i) {
        if (!(grid.samples[i].point.distance(p) - bounds.reach[i] < best)) return;
        const std::size_t row = i / grid.nv, column = i % grid.nv;
        for (std::size_t a = row == 0 ? 0 : row - 1; a <= std::min(row, rows - 2); ++a)
          for (std::size_t c = column == 0 ? 0 : column - 1; c <= std::min(column, grid.nv - 2); ++c) {
            const std::size_t cell = a * grid.nv + c;
            if (seen[cell] == pass) continue;
            seen[cell] = pass;
            if (const int near = nearness(a, c);
                !((near < 2 || sides_of(a, c) != 0) && (near != 1 || own_well(cell)) && may_hold(cell)))
              continue;
            if (const auto [bound, at] = cell_bound(grid, bounds, cell, p); bound < best) cells.push_back(Cell{bound, cell, at});
          }
      });
  if (cells.empty()) return uv;
  // The nearest by their bound first.
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& c) {
    return base::total_less_then_index(a.bound, a.cell, c.bound, c.cell);
  });
  // A refinement from (su, sv), its answer kept when nearer.
  const auto refine = [&](double su, double sv) {
    const auto found = s.closest_point_from(p, su, sv);
    found_in[count++] = cell_of(grid, found.first, found.second);
    const double d = s.eval(found.first, found.second).distance(p);
    if (d < best - BASIN_GAIN) {
      best = d;
      uv = found;
    }
  };
  std::size_t blind = 0;
  for (const auto& [bound, cell, at] : cells) {
    if (!(bound < best) || count == found_in.size()) break;
    const std::size_t row = cell / grid.nv, column = cell % grid.nv;
    // A side of the domain may hold a minimum of its own in the cell of one found, or next to it: refined from
    // the point of the side's chord nearest p where the sheet there is nearer than the answer.
    const unsigned touches = sides_of(row, column);
    const std::array<std::pair<std::size_t, std::size_t>, 4> chords{
        {{cell, cell + 1}, {cell + grid.nv, cell + grid.nv + 1}, {cell, cell + grid.nv}, {cell + 1, cell + grid.nv + 1}}};
    for (unsigned side = 0; side < 4 && count < found_in.size(); ++side) {
      if ((touches & (1u << side)) == 0) continue;
      const SeedSample& a = grid.samples[chords[side].first];
      const SeedSample& b = grid.samples[chords[side].second];
      const Vec3 ab = b.point - a.point;
      const double length = ab.dot(ab);
      if (!(length > tol::LINEAR * tol::LINEAR)) continue;  // a pole
      const double t = std::clamp((p - a.point).dot(ab) / length, 0.0, 1.0);
      const double su = a.u + t * (b.u - a.u), sv = a.v + t * (b.v - a.v);
      if (s.eval(su, sv).distance(p) < best - BASIN_GAIN) refine(su, sv);
    }
    if (count == found_in.size()) break;
    const int near = nearness(row, column);
    if (near == 2) continue;
    // A cell of a collapsed side is seeded off the side: the refinement cannot leave a pole.
    auto [su, sv] = at;
    if (sides.holds(grid, cell) || sides.holds(grid, cell + 1) || sides.holds(grid, cell + grid.nv) ||
        sides.holds(grid, cell + grid.nv + 1)) {
      su = 0.5 * (grid.samples[cell].u + grid.samples[cell + grid.nv + 1].u);
      sv = 0.5 * (grid.samples[cell].v + grid.samples[cell + grid.nv + 1].v);
    }
    // Next to a minimum found, the cell is most likely in its valley: refined only when its seed is nearer. Off a
    // pole, where a cell that may hold a nearer point by its bound mostly holds none (a point on the axis of a
    // round is as near every cell around it), the few nearest by their bound whatever their seed, then those
    // whose seed is nearer.
    if ((near == 1 || (!grid.poles && blind == BLIND_SEEDS)) && !(s.eval(su, sv).distance(p) < best - BASIN_GAIN)) continue;
    if (near == 0) ++blind;
    refine(su, sv);
  }
  return uv;
}

}  // namespace

const SeedGrid& NurbsSurface::seed_grid() const {
  return samples_.get_or_build([this] { return build_seed_grid(*this); });
}

namespace {

// The answer from the nearest sample, and from further seeds where the refinement ran into the boundary or the
// sheet may fold.
std::pair<double, double> seeded_closest_point(const NurbsSurface& s, const SeedGrid& grid, Vec3 p, PoleSides& sides) {
  const Domain dom = s.domain();
  auto [b, m] = nearest_sample(grid, p, [](std::size_t) { return false; });
  // A nearest sample on a pole starts the refinement from the nearest sample off every collapsed side; its
  // answer, and those of further seeds, are kept only when nearer than the best so far.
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
  const auto first = s.closest_point_from(p, grid.samples[b].u, grid.samples[b].v);
  const bool inside = !near_boundary(first.first, dom.u) && !near_boundary(first.second, dom.v);
  // Where the sheet may come back near itself a minimum inside can lie on the wrong part of it: off the
  // surface the further seeds are tried as at the boundary.
  if (inside && !on_pole && !grid.folds) return across_creases(s, grid, p, first);
  const double first_distance = s.eval(first.first, first.second).distance(p);
  if (keep(first, first_distance) && inside && !grid.folds) return first;
  if (first_distance < tol::LINEAR) return best;

  // The refinement ran into the boundary, or the surface may fold: try further seeds, nearest first, none on a
  // pole; away from the first, or on a folding surface the nearest few whatever their place.
  const double r = m + grid.spacing;
  const BBox around{p - Vec3{r, r, r}, p + Vec3{r, r, r}};
  // Gathered into a buffer this thread keeps: a folding surface takes this path on every inversion.
  thread_local std::vector<std::pair<double, std::size_t>> candidates;
  candidates.clear();
  samples_meeting(grid, around, [&](std::size_t i) {
    const double dist = grid.samples[i].point.distance(p);
    if (dist <= r && !sides.holds(grid, i)) candidates.emplace_back(dist, i);
  });
  std::array<std::size_t, MAX_SEEDS + 8 + 2 * FOLD_SEEDS> seeds{b};
  std::size_t count = 1;
  const auto apart = [&](std::size_t a, std::size_t c) {
    const std::size_t ra = a / grid.nv, ca = a % grid.nv, rc = c / grid.nv, cc = c % grid.nv;
    const std::size_t rows = ra > rc ? ra - rc : rc - ra, cols = ca > cc ? ca - cc : cc - ca;
    return rows >= SEED_SEPARATION || cols >= SEED_SEPARATION;
  };
  // Nearest first, off a heap, as only the first few apart are wanted; distance then index orders the candidates
  // totally, so these are the seeds a full sort gives.
  const auto later = [](const auto& a, const auto& c) {
    return base::total_less_then_index(c.first, c.second, a.first, a.second);
  };
  if (grid.folds) {
    // The first seed's neighbours, then the nearest sample of each of the nearest rows and of the nearest columns:
    // a sheet folding along u has its parts in different rows.
    const std::size_t rows = grid.samples.size() / grid.nv, rb = b / grid.nv, cb = b % grid.nv;
    for (std::size_t row = rb == 0 ? 0 : rb - 1; row <= std::min(rows - 1, rb + 1); ++row)
      for (std::size_t c = cb == 0 ? 0 : cb - 1; c <= std::min(grid.nv - 1, cb + 1); ++c) {
        const std::size_t i = row * grid.nv + c;
        if (i != b && !sides.holds(grid, i)) seeds[count++] = i;
      }
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& c) {
      return base::total_less_then_index(a.first, a.second, c.first, c.second);
    });
    for (const bool by_row : {true, false}) {
      thread_local std::vector<bool> seen;
      seen.assign(by_row ? rows : grid.nv, false);
      std::size_t added = 0;
      for (const auto& [dist, i] : candidates) {
        if (added == FOLD_SEEDS) break;
        const std::size_t line = by_row ? i / grid.nv : i % grid.nv;
        if (seen[line]) continue;
        seen[line] = true;
        const auto taken = seeds.begin() + static_cast<std::ptrdiff_t>(count);
        if (std::find(seeds.begin(), taken, i) != taken) continue;
        seeds[count++] = i;
        ++added;
      }
    }
  } else {
    std::make_heap(candidates.begin(), candidates.end(), later);
    for (auto end = candidates.end(); count < MAX_SEEDS && end != candidates.begin(); --end) {
      std::pop_heap(candidates.begin(), end, later);
      const std::size_t i = std::prev(end)->second;
      if (std::all_of(seeds.begin(), seeds.begin() + static_cast<std::ptrdiff_t>(count), [&](std::size_t seed) { return apart(i, seed); })) {
        seeds[count++] = i;
      }
    }
  }
  // Then the nearest samples that are local minima of the distance over the grid, one per well (ties go to the
  // smaller index, as in nearest_sample): samples nearer than a well's own can crowd one row, leaving it unseeded.
  // Their answers replace the answer only when nearer by the gain, so that a second run into the same minimum
  // changes nothing.
  const std::size_t plain = count;
  {
    const std::size_t rows = grid.samples.size() / grid.nv;
    const auto least = [&](std::size_t i, double dist) {
      const std::size_t row = i / grid.nv, column = i % grid.nv;
      for (std::size_t a = row == 0 ? 0 : row - 1; a <= std::min(rows - 1, row + 1); ++a)
        for (std::size_t c = column == 0 ? 0 : column - 1; c <= std::min(grid.nv - 1, column + 1); ++c) {
          const std::size_t j = a * grid.nv + c;
          if (j == i) continue;
          const double other = grid.samples[j].point.distance(p);
          if (other < dist || (other == dist && j < i)) return false;
        }
      return true;
    };
    thread_local std::vector<std::pair<double, std::size_t>> minima;
    minima.clear();
    for (const auto& [dist, i] : candidates)
      if (least(i, dist) && std::find(seeds.begin(), seeds.begin() + static_cast<std::ptrdiff_t>(plain), i) ==
                                seeds.begin() + static_cast<std::ptrdiff_t>(plain))
        minima.emplace_back(dist, i);
    const std::size_t take = std::min(minima.size(), MAX_SEEDS - 1);
    std::partial_sort(minima.begin(), minima.begin() + static_cast<std::ptrdiff_t>(take), minima.end(),
                      [](const auto& a, const auto& c) { return base::total_less_then_index(a.first, a.second, c.first, c.second); });
    for (std::size_t k = 0; k < take; ++k) seeds[count++] = minima[k].second;
  }
  // The nearest answer of all; the first of equals.
  for (std::size_t k = 1; k < count; ++k) {
    const auto& seed = grid.samples[seeds[k]];
    const auto found = s.closest_point_from(p, seed.u, seed.v);
    const double dist = s.eval(found.first, found.second).distance(p);
    if (k >= plain && !(dist < best_distance - BASIN_GAIN)) continue;
    if (dist < tol::LINEAR) return found;
    if (dist < best_distance) {
      best = found;
      best_distance = dist;
    }
  }
  // A well narrower than a cell next to the first seed, as beside a row that nearly closes: refined from the
  // nearest point of the cell's triangles where that is nearer than the answer, kept when nearer by the gain.
  const std::size_t rows = grid.samples.size() / grid.nv;
  if (rows >= 2 && grid.nv >= 2) {
    const std::size_t rb = b / grid.nv, cb = b % grid.nv;
    for (std::size_t a = rb == 0 ? 0 : rb - 1; a <= std::min(rb, rows - 2); ++a)
      for (std::size_t c = cb == 0 ? 0 : cb - 1; c <= std::min(cb, grid.nv - 2); ++c) {
        const auto [foot, at] = cell_foot(grid, a * grid.nv + c, p);
        if (!(foot < best_distance - BASIN_GAIN)) continue;
        const auto found = s.closest_point_from(p, at.first, at.second);
        const double dist = s.eval(found.first, found.second).distance(p);
        if (dist < best_distance - BASIN_GAIN) {
          best = found;
          best_distance = dist;
        }
      }
  }
  // A minimum on the far side of a crease next to the answer, as inside.
  return across_creases(s, grid, p, best);
}

}  // namespace

std::pair<double, double> NurbsSurface::closest_point(Vec3 p) const {
  const SeedGrid& grid = seed_grid();
  if (grid.bvh.nodes.empty()) return closest_point_from(p, domain().u.first, domain().v.first);
  PoleSides sides(*this);
  const auto uv = seeded_closest_point(*this, grid, p, sides);
  return other_minima(*this, grid, p, uv, sides);
}

std::optional<NurbsSurface::NearPoint> NurbsSurface::closest_point_near(Vec3 p, double u, double v) const {
  const SeedGrid& grid = seed_grid();
  if (grid.folds) return std::nullopt;
  const auto uv = across_creases(*this, grid, p, closest_point_from(p, u, v));
  const NearPoint out{uv.first, uv.second, eval(uv.first, uv.second)};
  if (grid.bvh.nodes.empty()) return out;
  if (sample_nearer(grid, p, out.point.distance(p))) return std::nullopt;
  return out;
}

std::pair<double, double> NurbsSurface::closest_point_from(Vec3 p, double u, double v) const {
  const Domain dom = domain();
  const double wu = dom.u.second - dom.u.first, wv = dom.v.second - dom.v.first;
  // The searches below try points along one side of the domain while a parameter stays clamped.
  detail::PointRun at(*this);
  double current = squared(at(u, v) - p);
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
  // Halves the step until the distance drops; the accepted parameters, or none. Whether the step taken was
  // halved.
  bool halved = false;
  const auto search = [&](double du, double dv) -> std::optional<std::pair<double, double>> {
    double f = 1.0;
    for (int k = 0; k < STEP_HALVINGS; ++k, f *= 0.5) {
      const auto [cu, cv] = clamp(u + f * du, v + f * dv);
      // The step no longer moves the parameters, nor will any shorter one: the distance cannot drop.
      if (cu == u && cv == v) break;
      const double dist = squared(at(cu, cv) - p);
      if (dist < current && !(dist > at_pole * at_pole && onto_pole(cu, cv))) {
        current = dist;
        halved = k > 0;
        return std::pair{cu, cv};
      }
    }
    return std::nullopt;
  };
  SecondRun second(*this);
  bool settled = false;
  // At the last step's start: the squared distance's derivatives along u and v, the tangents, the point.
  double last_eu = 0.0, last_ev = 0.0;
  Vec3 last_su{}, last_sv{}, last_s{};
  for (int step = 0; step < REFINE_STEPS && !settled; ++step) {
    const Second s = second(u, v);
    const Vec3 e = s.s - p;
    const double eu = e.dot(s.su), ev = e.dot(s.sv);
    last_eu = eu;
    last_ev = ev;
    last_su = s.su;
    last_sv = s.sv;
    last_s = s.s;
    std::optional<std::pair<double, double>> next;
    const double E = s.su.dot(s.su) + e.dot(s.suu), F = s.su.dot(s.sv) + e.dot(s.suv), G = s.sv.dot(s.sv) + e.dot(s.svv);
    const double J = E * G - F * F;
    // On a side of the domain with the distance falling outwards, the clamped step of the full Newton would
    // stop where the model's unconstrained minimum projects, not at the least distance along the side: step
    // along the side alone.
    const bool pinned_u = (u == dom.u.first && eu > 0.0) || (u == dom.u.second && eu < 0.0);
    const bool pinned_v = (v == dom.v.first && ev > 0.0) || (v == dom.v.second && ev < 0.0);
    if (pinned_u != pinned_v && !on_pole(u, v)) {
      const double curvature = pinned_u ? G : E, gradient = pinned_u ? ev : eu;
      const double length = pinned_u ? s.sv.dot(s.sv) : s.su.dot(s.su);
      const double h = curvature > tol::DIVISOR_FLOOR ? curvature : length;
      if (h > tol::DIVISOR_FLOOR) next = pinned_u ? search(0.0, -gradient / h) : search(-gradient / h, 0.0);
    }
    if (!next && J > tol::DIVISOR_FLOOR && E > 0.0) next = search((ev * F - eu * G) / J, (eu * F - ev * E) / J);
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
    settled = moved < tol::REFINE;
  }
  // Steps that run out unsettled zigzag across a kink of the sheet (knots together or almost) whose least
  // distance lies along it, and steps halved to nothing may stall against one: Newton steps along one parameter
  // line at a time settle there.
  if (settled && !halved) return {u, v};
  if (settled) {
    // Steep along a parameter line at the last step's start (a step too short to matter away), beyond rounding
    // and not outwards across a side of the domain where the least distance may keep a slope.
    const double floor = STALL_SLOPE * std::sqrt(current) + tol::REFINE * last_s.length();
    const bool out_u = (u == dom.u.first && last_eu > 0.0) || (u == dom.u.second && last_eu < 0.0);
    const bool out_v = (v == dom.v.first && last_ev > 0.0) || (v == dom.v.second && last_ev < 0.0);
    const bool steep_u = !out_u && std::fabs(last_eu) > floor * last_su.length();
    const bool steep_v = !out_v && std::fabs(last_ev) > floor * last_sv.length();
    if (!steep_u && !steep_v) return {u, v};
  }
  const auto stalled = std::pair{u, v};
  const double stalled_at = current;
  settled = false;
  for (int step = 0; step < REFINE_STEPS && !settled; ++step) {
    double moved = 0.0;
    for (const bool along_u : {true, false}) {
      const Second s = second(u, v);
      const Vec3 e = s.s - p;
      const double length = along_u ? s.su.dot(s.su) : s.sv.dot(s.sv);
      const double curvature = length + e.dot(along_u ? s.suu : s.svv), gradient = e.dot(along_u ? s.su : s.sv);
      const double h = curvature > tol::DIVISOR_FLOOR ? curvature : length;
      if (!(h > tol::DIVISOR_FLOOR)) continue;
      const auto next = along_u ? search(-gradient / h, 0.0) : search(0.0, -gradient / h);
      if (!next) continue;
      moved += std::fabs(next->first - u) / wu + std::fabs(next->second - v) / wv;
      u = next->first;
      v = next->second;
    }
    settled = moved < tol::REFINE;
  }
  const double gain = STALL_GAIN * std::max(1.0, p.length());
  if (!(std::sqrt(current) < std::sqrt(stalled_at) - gain)) return stalled;
  return {u, v};
}

std::vector<double> NurbsSurface::line_hits(Vec3 o, Vec3 d) const {
  const Domain dom = domain();
  const std::size_t p = degree_u_, q = degree_v_;
  const auto ub = span_breaks(knots_u_, dom.u.first, dom.u.second);
  const auto vb = span_breaks(knots_v_, dom.v.first, dom.v.second);
  const double os[] = {o.x, o.y, o.z}, ds[] = {d.x, d.y, d.z};
  const double dd = d.dot(d), len0 = d.length();
  struct Hit {
    double t, u, v;
  };
  std::vector<Hit> found;
  PoleSides sides(*this);
  // Past the degree the basis scratch holds, or along no direction, the seeds alone search.
  const bool sweeps = p <= knot::MAX_INTO_DEGREE && q <= knot::MAX_INTO_DEGREE && dd > 0.0;
  // Parameter bounds a search keeps within.
  struct Window {
    double lu, hu, lv, hv;
  };
  // Newton on S(u, v) = o + t·d from (u, v); the converged t is recorded. Kept within a window, each step is
  // also halved till it brings the surface nearer the line (where the sheet's tangents nearly line up the full
  // step flies off far from the start).
  const auto converge = [&](double u, double v, const Window* within = nullptr) -> std::optional<Hit> {
    const Vec3 p0 = eval(u, v);
    double t = (p0 - o).dot(d) / dd;
    const double tau = tol::REFINE * std::max({1.0, o.length(), p0.length()});
    double least = INFINITY;
    int idle = 0;
    // Whether a step was taken with one parameter held: the run then counts only where it ends on the sheet to the
    // convergence tolerance, not where it stalls at the window's side within the linear tolerance of a line
    // running nearly along the sheet.
    bool held = false;
    for (int step = 0; step < LINE_STEPS; ++step) {
      const Derivs s = derivs(u, v);
      const Vec3 f = s.point - (o + t * d);
      const double det = s.du.dot(d.cross(s.dv));
      if (std::fabs(det) < tol::DIVISOR_FLOOR || f.length() < tau) break;
      // Where the sweep backs the seeds up, a run that has not come nearer the line for a while (mostly one
      // pinned against the domain's side) is given up.
      if (f.length() < least) {
        least = f.length();
        idle = 0;
      } else if (sweeps && ++idle == LINE_IDLE_STEPS) {
        break;
      }
      // Cramer's rule on [Su Sv −d]·(Δu, Δv, Δt) = −F.
      const Vec3 nd = -d, rhs = -f;
      const double dU = rhs.dot(s.dv.cross(nd)) / det;
      const double dV = s.du.dot(rhs.cross(nd)) / det;
      const double dT = s.du.dot(s.dv.cross(rhs)) / det;
      if (!within) {
        auto [nu, nv] = clamp(u + dU, v + dV);
        // A step clamped onto a pole would stop there (the Jacobian vanishes): go halfway instead.
        if (nu != u + dU && sides.lands(true, u, nu, dom.u)) nu = 0.5 * (u + nu);
        if (nv != v + dV && sides.lands(false, v, nv, dom.v)) nv = 0.5 * (v + nv);
        u = nu;
        v = nv;
        t += dT;
        continue;
      }
      // The step, halved till it brings the surface nearer the line.
      const auto nearer = [&](double su, double sv, double st) {
        double k = 1.0;
        for (int h = 0; h < WINDOW_HALVINGS; ++h, k *= 0.5) {
          const double nu = std::clamp(u + k * su, within->lu, within->hu);
          const double nv = std::clamp(v + k * sv, within->lv, within->hv);
          const double nt = t + k * st;
          if (eval(nu, nv).distance(o + nt * d) < f.length()) {
            u = nu, v = nv, t = nt;
            return true;
          }
        }
        return false;
      };
      if (nearer(dU, dV, dT)) continue;
      // A step leaving the window across one side, clamped, may bring the sheet no nearer where the line's
      // crossing lies along that side (a shallow crossing next to the piece's corner): the least-squares step
      // with that parameter held.
      const bool out_u = !(u + dU >= within->lu && u + dU <= within->hu);
      const bool out_v = !(v + dV >= within->lv && v + dV <= within->hv);
      if (out_u == out_v) break;
      const Vec3 a = out_u ? s.dv : s.du;
      const double aa = a.dot(a), ad = a.dot(d), af = a.dot(f), df = d.dot(f);
      const double den = aa * dd - ad * ad;
      if (!(den > HELD_STEP_SINE * aa * dd)) break;
      // Least squares of a·x − d·y = −F.
      const double x = (-af * dd + df * ad) / den, y = (df * aa - af * ad) / den;
      if (!(out_u ? nearer(0.0, x, y) : nearer(x, 0.0, y))) break;
      held = true;
    }
    if (eval(u, v).distance(o + t * d) < (held ? HELD_SETTLED * tau : tol::LINEAR)) return Hit{t, u, v};
    return std::nullopt;
  };
  const auto refine = [&](double u, double v) {
    if (const auto hit = converge(u, v)) found.push_back(*hit);
  };
  // The line as the meeting of two planes through it: a crossing zeroes both w·n_i·(S − o) (w > 0).
  const Vec3 axis = std::fabs(d.x) <= std::fabs(d.y) && std::fabs(d.x) <= std::fabs(d.z) ? Vec3{1, 0, 0}
                    : std::fabs(d.y) <= std::fabs(d.z)                                   ? Vec3{0, 1, 0}
                                                                                         : Vec3{0, 0, 1};
  const Vec3 n1 = d.cross(axis).unit(), n2 = d.cross(n1).unit();
  // This thread's inverses by degree, made on first use.
  thread_local std::array<std::vector<double>, knot::MAX_INTO_DEGREE + 1> inverses;
  const auto inverse = [&](std::size_t n) -> const std::vector<double>& {
    if (inverses[n].empty()) inverses[n] = bernstein_collocation_inverse(n);
    return inverses[n];
  };
  const std::vector<double>& inv_u = inverse(sweeps ? p : 0);
  const std::vector<double>& inv_v = inverse(sweeps ? q : 0);
  std::vector<Hit> missed;
  // Whether the sheet's tangent plane nearly holds the line somewhere over a piece, as read at its middle and
  // corners: a sine of the angle between them below GRAZE_SINE, or the sheet turning from one side of the line
  // to the other.
  const auto grazes = [&](double lu, double hu, double lv, double hv) {
    const double at[5][2] = {{0.5 * (lu + hu), 0.5 * (lv + hv)}, {lu, lv}, {hu, lv}, {lu, hv}, {hu, hv}};
    int side = 0;
    for (const auto& [u, v] : at) {
      const Derivs s = derivs(u, v);
      const Vec3 n = s.du.cross(s.dv);
      const double nl = n.length(), nd = n.dot(d);
      if (!(nl > tol::DIVISOR_FLOOR) || std::fabs(nd) < GRAZE_SINE * nl * std::sqrt(dd)) return true;
      const int here = nd > 0.0 ? 1 : -1;
      if (side != 0 && here != side) return true;
      side = here;
    }
    return false;
  };
  // Crossings in the patch the seeds did not reach: the two plane distances in Bernstein form, halved while
  // both may vanish, and Newton from the middle of each smallest piece that holds no crossing found yet.
  const std::size_t cells = (p + 1) * (q + 1);
  // Per split level the four halves, then the patch's two distances and their values on the grid.
  thread_local std::vector<double> scratch;
  if (scratch.size() < cells * (4 * SWEEP_SPLITS_PAIR + 4)) scratch.resize(cells * (4 * SWEEP_SPLITS_PAIR + 4));
  const auto grid = [&](std::size_t k) { return Bernstein{p, q, scratch.data() + k * cells}; };
  const Bernstein g1 = grid(4 * SWEEP_SPLITS_PAIR), g2 = grid(4 * SWEEP_SPLITS_PAIR + 1);
  // The span's two plane distances into g1 and g2; returns the margin within which either may miss zero at a
  // crossing.
  const auto span_form = [&](double u0, double u1, double v0, double v1, std::size_t su, std::size_t sv) {
    const Bernstein vals1 = grid(4 * SWEEP_SPLITS_PAIR + 2), vals2 = grid(4 * SWEEP_SPLITS_PAIR + 3);
    // The control block's plane distances first (w·n_i·(X − o)), then the two polynomials on the grid.
    const Bernstein w1 = grid(0), w2 = grid(1);
    double wmax = 0.0, size = 0.0;
    for (std::size_t i = 0; i <= p; ++i) {
      for (std::size_t j = 0; j <= q; ++j) {
        const double w = weights_[su - p + i][sv - q + j];
        const Vec3 r = ctrl_[su - p + i][sv - q + j] - o;
        w1.at(i, j) = w * n1.dot(r);
        w2.at(i, j) = w * n2.dot(r);
        wmax = std::max(wmax, w);
        size = std::max(size, w * r.length());
      }
    }
    std::array<knot::BasisArray, knot::MAX_INTO_DEGREE + 1> bvs{};
    for (std::size_t l = 0; l <= q; ++l) {
      const double v = q == 0 ? 0.5 * (v0 + v1) : v0 + (v1 - v0) * static_cast<double>(l) / static_cast<double>(q);
      knot::basis_into(knots_v_, q, sv, v, bvs[l]);
    }
    knot::BasisArray bu{};
    for (std::size_t k = 0; k <= p; ++k) {
      const double u = p == 0 ? 0.5 * (u0 + u1) : u0 + (u1 - u0) * static_cast<double>(k) / static_cast<double>(p);
      knot::basis_into(knots_u_, p, su, u, bu);
      for (std::size_t l = 0; l <= q; ++l) {
        double a1 = 0.0, a2 = 0.0;
        for (std::size_t i = 0; i <= p; ++i) {
          for (std::size_t j = 0; j <= q; ++j) {
            const double b = bu[i] * bvs[l][j];
            a1 += b * w1.at(i, j);
            a2 += b * w2.at(i, j);
          }
        }
        vals1.at(k, l) = a1;
        vals2.at(k, l) = a2;
      }
    }
    // C = inv_u · V · inv_vᵀ.
    for (std::size_t i = 0; i <= p; ++i) {
      for (std::size_t j = 0; j <= q; ++j) {
        double c1 = 0.0, c2 = 0.0;
        for (std::size_t k = 0; k <= p; ++k) {
          for (std::size_t l = 0; l <= q; ++l) {
            const double f = inv_u[i * (p + 1) + k] * inv_v[j * (q + 1) + l];
            c1 += f * vals1.at(k, l);
            c2 += f * vals2.at(k, l);
          }
        }
        g1.at(i, j) = c1;
        g2.at(i, j) = c2;
      }
    }
    // A crossing within the linear tolerance of the line may keep either distance off zero by that much; the
    // conversion's rounding grows with the coefficients' size.
    return tol::LINEAR * wmax + 1e-9 * size;
  };
  const auto sweep = [&](double u0, double u1, double v0, double v1, std::size_t first, double eps) {
    const auto visit = [&](const auto& self, const Bernstein& a, const Bernstein& b, double lu, double hu, double lv,
                           double hv, std::size_t depth) -> void {
      if (Bernstein::apart(a, b, eps)) return;
      // Known crossings in the piece, or in it grown by its own size each way.
      const auto known = [&](double grow) {
        const double gu = grow * (hu - lu), gv = grow * (hv - lv);
        const auto near = [&](const Hit& h) {
          return h.u >= lu - gu && h.u <= hu + gu && h.v >= lv - gv && h.v <= hv + gv;
        };
        return std::any_of(found.begin() + static_cast<std::ptrdiff_t>(first), found.end(), near) ||
               std::any_of(missed.begin(), missed.end(), near);
      };
      // A piece the line crosses at most once is done when that crossing is known, and searched from its
      // middle once small; one near a known crossing is halved on till it comes clear or is smallest. Newton
      // from the middle fails, or runs to a crossing far off, where the sheet's tangents nearly line up with the
      // line (a thin cusp): then it is damped and kept near the piece, and where that finds none either the
      // piece is halved on, unless smallest, till it does or the piece comes clear.
      const bool once = Bernstein::one_to_one(a, b);
      if (once && known(0.0)) return;
      const auto halve = [&] {
        const bool along_u = depth % 2 == 0;
        const std::size_t level = 4 * depth;
        const Bernstein a0 = grid(level), a1 = grid(level + 1), b0 = grid(level + 2), b1 = grid(level + 3);
        a.halves(along_u, a0, a1);
        b.halves(along_u, b0, b1);
        if (along_u) {
          const double um = 0.5 * (lu + hu);
          self(self, a0, b0, lu, um, lv, hv, depth + 1);
          self(self, a1, b1, um, hu, lv, hv, depth + 1);
        } else {
          const double vm = 0.5 * (lv + hv);
          self(self, a0, b0, lu, hu, lv, vm, depth + 1);
          self(self, a1, b1, lu, hu, vm, hv, depth + 1);
        }
      };
      if (depth >= SWEEP_SPLITS && (once || depth >= SWEEP_SPLITS_NEAR || !known(1.0))) {
        // The piece grown by its own size each way, within the patch.
        const Window grown{std::max(u0, 2.0 * lu - hu), std::min(u1, 2.0 * hu - lu), std::max(v0, 2.0 * lv - hv),
                           std::min(v1, 2.0 * hv - lv)};
        const Window piece{lu, hu, lv, hv};
        const auto within = [](const Hit& h, const Window& w) {
          return h.u >= w.lu && h.u <= w.hu && h.v >= w.lv && h.v <= w.hv;
        };
        // A crossing known before tells nothing of the piece beside it, nor of a second crossing in it.
        const auto before = [&](const Hit& h) {
          const auto same = [&](const Hit& k) { return len0 * std::fabs(k.t - h.t) < tol::LINEAR; };
          return std::any_of(found.begin() + static_cast<std::ptrdiff_t>(first), found.end(), same) ||
                 std::any_of(missed.begin(), missed.end(), same);
        };
        const auto own = [&](const std::optional<Hit>& h) {
          return h && within(*h, grown) && (within(*h, piece) || !before(*h));
        };
        // Whether a run kept within the piece ends on the sheet to the convergence tolerance, not merely within the
        // linear tolerance of it: a line nearly along the sheet may stall beside its crossing.
        const auto settled = [&](const std::optional<Hit>& h) {
          if (!h) return false;
          const Vec3 at = eval(h->u, h->v);
          return at.distance(o + h->t * d) < 4.0 * tol::REFINE * std::max({1.0, o.length(), at.length()});
        };
        // Damped Newton kept within the piece, from its quarters: whether it finds a crossing not known before.
        const auto quarters = [&] {
          bool fresh = false;
          for (int k = 0; k < 4 && !fresh; ++k) {
            const double qu = lu + (hu - lu) * (k % 2 == 0 ? 0.25 : 0.75), qv = lv + (hv - lv) * (k < 2 ? 0.25 : 0.75);
            const auto h = converge(qu, qv, &piece);
            if (!settled(h)) continue;
            fresh = !before(*h);
            missed.push_back(*h);
          }
          return fresh;
        };
        // Smallest, a piece the line may cross more than once can hold a second crossing next to a known one.
        if (known(0.0)) {
          if (once) return;
          if (depth < SWEEP_SPLITS_PAIR) return halve();
          quarters();
          return;
        }
        const double mu = 0.5 * (lu + hu), mv = 0.5 * (lv + hv);
        auto hit = converge(mu, mv);
        bool mine = own(hit);
        // Across the line the sheet's Newton reaches a crossing in the piece from its middle: failing that
        // there is none.
        if (!mine && !grazes(lu, hu, lv, hv)) {
          if (hit) missed.push_back(*hit);
          return;
        }
        if (!mine) {
          // Damped, and where Newton ran to a crossing known beside the piece kept within the piece itself, from
          // its middle and then from its quarters.
          const bool beside = hit && within(*hit, grown);
          if (hit) missed.push_back(*hit);
          hit = converge(mu, mv, beside ? &piece : &grown);
          if (beside && !settled(hit)) hit.reset();
          mine = own(hit);
          if (!mine && beside) {
            if (hit) missed.push_back(*hit);
            hit.reset();
            mine = quarters();
          }
        }
        if (hit) missed.push_back(*hit);
        if (mine || depth >= SWEEP_SPLITS_DAMPED) return;
      }
      halve();
    };
    visit(visit, g1, g2, u0, u1, v0, v1, std::size_t{0});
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
      // A span whose plane distances have no common zero holds no crossing: its seeds could only run to ones
      // in other spans, which their own seeds and sweeps find.
      const double eps = sweeps ? span_form(u0, u1, v0, v1, su, sv) : 0.0;
      if (sweeps && Bernstein::apart(g1, g2, eps)) continue;
      const std::size_t first = found.size();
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
      if (sweeps) sweep(u0, u1, v0, v1, first, eps);
    }
  }
  // Crossings the seeds reached keep their values; one the sweep alone found joins them.
  for (const Hit& m : missed) {
    if (std::none_of(found.begin(), found.end(), [&](const Hit& h) { return len0 * std::fabs(h.t - m.t) < tol::LINEAR; }))
      found.push_back(m);
  }
  const auto by_t = [](const Hit& a, const Hit& b) { return base::total_less(a.t, b.t); };
  std::sort(found.begin(), found.end(), by_t);
  std::vector<double> out;
  const Hit* last = nullptr;
  const double len = d.length();
  // The line's offset from the surface along its normal at the foot point of o + t·d found from (u, v), and
  // that foot point.
  struct Foot {
    double offset, u, v;
  };
  const auto foot = [&](double t, double u, double v) {
    const Vec3 x = o + t * d;
    const auto [fu, fv] = closest_point_from(x, u, v);
    const Derivs s = derivs(fu, fv);
    const Vec3 n = s.du.cross(s.dv);
    const double nl = n.length();
    return Foot{nl > tol::DIVISOR_FLOOR ? (x - s.point).dot(n) / nl : 0.0, fu, fv};
  };
  const auto offset = [&](double t, double u, double v) { return foot(t, u, v).offset; };
  // The way the line passes through the sheet at a crossing: 1 or -1 by the sign of the normal along the line,
  // 0 where the sheet nearly holds the line.
  const auto way = [&](const Hit& h) {
    const Derivs s = derivs(h.u, h.v);
    const Vec3 n = s.du.cross(s.dv);
    const double nd = n.dot(d);
    return std::fabs(nd) > CROSSING_SINE * n.length() * len ? (nd > 0.0 ? 1 : -1) : 0;
  };
  // Between two crossings the line passes through the same way it crosses the sheet an odd number of times: feet
  // marched from the first to the second, each from the last, and every change of the offset's sign between two
  // feet off rounding halved down to a point of the line on the sheet. None where a foot reaches a side of the
  // domain, past which the line may leave the sheet and come back.
  std::vector<Hit> gained;
  const auto between = [&](const Hit& a, const Hit& b) {
    const auto inside = [&](const Foot& f) {
      return f.u > dom.u.first && f.u < dom.u.second && f.v > dom.v.first && f.v < dom.v.second;
    };
    double from_t = a.t;
    Foot from{0.0, a.u, a.v};
    bool signed_from = false;
    for (int k = 1; k < GAP_FEET; ++k) {
      const double t = a.t + (b.t - a.t) * static_cast<double>(k) / GAP_FEET;
      const Foot f = foot(t, from.u, from.v);
      if (!inside(f)) return;
      const double noise = CONTACT_NOISE * tol::REFINE * std::max({1.0, o.length(), (o + t * d).length()});
      if (!(std::fabs(f.offset) > noise)) continue;
      if (signed_from && (f.offset > 0.0) != (from.offset > 0.0)) {
        double lo = from_t, hi = t;
        Foot at = from;
        for (int h = 0; h < GAP_HALVINGS; ++h) {
          const double mid = 0.5 * (lo + hi);
          if (mid == lo || mid == hi) break;
          const Foot m = foot(mid, at.u, at.v);
          if (!inside(m)) return;
          if ((m.offset > 0.0) == (from.offset > 0.0)) {
            lo = mid;
            at = m;
          } else {
            hi = mid;
          }
        }
        const double mid = 0.5 * (lo + hi);
        const Foot m = foot(mid, at.u, at.v);
        if (eval(m.u, m.v).distance(o + mid * d) < tol::LINEAR) gained.push_back(Hit{mid, m.u, m.v});
      }
      from_t = t;
      from = f;
      signed_from = true;
    }
  };
  if (sweeps) {
    const Hit* prev = nullptr;
    int prev_way = 0;
    for (const Hit& hit : found) {
      if (prev && len * std::fabs(hit.t - prev->t) < tol::LINEAR) continue;
      const int here = way(hit);
      if (prev && here != 0 && here == prev_way) between(*prev, hit);
      prev = &hit;
      prev_way = here;
    }
    if (!gained.empty()) {
      found.insert(found.end(), gained.begin(), gained.end());
      std::sort(found.begin(), found.end(), by_t);
    }
  }
  for (const Hit& hit : found) {
    if (last && len * std::fabs(hit.t - last->t) < tol::LINEAR) continue;
    // Seeds converging on a touching point from either side stop about sqrt(τ) apart; the line staying on
    // the surface between two values makes them one contact, unless it passes through the sheet at both: on
    // one side of it between them and on the other beyond both (a crossing pair within the tolerance, as where
    // the line runs through a thin cusp of the sheet, must stay a pair, or the count of crossings loses one).
    if (last) {
      const Vec3 mid = o + ((last->t + hit.t) / 2.0) * d;
      const auto [mu, mv] = closest_point_from(mid, last->u, last->v);
      if (eval(mu, mv).distance(mid) < tol::LINEAR) {
        const Derivs at_mid = derivs(mu, mv);
        // A line along the sheet is off it by rounding alone.
        const double noise = CONTACT_NOISE * tol::REFINE * std::max({1.0, o.length(), mid.length()});
        const Vec3 n = at_mid.du.cross(at_mid.dv);
        const double nl = n.length();
        const double inside = nl > tol::DIVISOR_FLOOR ? (mid - at_mid.point).dot(n) / nl : 0.0;
        if (!(std::fabs(inside) > noise)) continue;
        // Beyond a pair the line leaves the sheet the other way, and farther than between them (about eight
        // times at a bend of even curvature).
        const double gap = hit.t - last->t;
        const auto beyond = [&](double off) {
          return (off > 0.0) != (inside > 0.0) && std::fabs(off) > 2.0 * std::fabs(inside);
        };
        if (!beyond(offset(last->t - gap, last->u, last->v)) || !beyond(offset(hit.t + gap, hit.u, hit.v))) continue;
      }
    }
    out.push_back(hit.t);
    last = &hit;
  }
  return out;
}

}  // namespace cadkernel::geom::nurbs::surface
