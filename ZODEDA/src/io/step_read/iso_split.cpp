// Faces that go once round a periodic surface, with a seam edge, cut in two along a second iso-parameter line
// away from the seam: crossing edges split, cut edges laid between the cut points, loops traced and sorted
// into the two sides of the line.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>

#include <fmt/core.h>

#include "base/order.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/facegraph.hpp"
#include "cadkernel/tolerance.hpp"
#include "internal.hpp"

namespace cadkernel::io::step_read {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec3;
using topo::Coedge;

namespace {

using math::TWO_PI;
// Angle tolerance of the crossing search's samples.
constexpr double CROSSING_TURN = 0.35;
// Halvings of a sample step that holds a crossing.
constexpr int BISECTIONS = 50;
// Step from a cut edge into the half it bounds, as a share of the edge's length.
constexpr double INSIDE_STEP = 0.001;

}  // namespace

double tube_offset(const Surface& torus, double vc, Vec3 p) {
  // The difference is wrapped so that the sign tells the side across the joint of the angle too: v
  // = 0.5 against vc = 4.71 gives −4.21, wrapped to 2.07. The next line turns a negative zero into
  // a plain one.
  const double d = detail::wrap_angle(torus.uv(p).second - vc);
  return d == 0.0 ? 0.0 : d;
}

double patch_offset(const geom::nurbs::surface::NurbsSurface& patch, double uc, Vec3 p) {
  // Not wrapped: where the patch closes, the value jumps by about a whole period, which
  // split_crossings has to tell apart from a real crossing.
  return patch.closest_point(p).first - uc;
}

// Splits the edges wherever the coordinate changes sign, so that afterwards an edge lies on one
// side of the line. An edge must be listed once, or it would be worked on again after its first
// split.
void split_crossings(topo::Solid& solid, std::span<const std::size_t> edges, const Coordinate& coordinate,
                     double period, double tol) {
  std::vector<double> ts, values, kept;
  for (const std::size_t i : edges) {
    const topo::Edge e = solid.edge(i);
    ts = e.curve.sample(e.t0, e.t1, tol, CROSSING_TURN);
    values.clear();
    for (const double t : ts) values.push_back(coordinate(e.curve.eval(t)));
    // Turns a length into a parameter step by the curve's speed at its start; the floor keeps a
    // speed of zero from dividing by zero.
    const double eps = tol::SECOND / std::max(e.curve.deriv(e.t0).length(), tol::DIVISOR_FLOOR);
    kept.clear();
    for (std::size_t k = 0; k + 1 < ts.size(); ++k) {
      // Zero counts as the upper side, so a sample right on the line gives one crossing and not
      // two: for −1, 0, 1 only the first step changes side.
      const bool below = values[k] < 0.0;
      // With a period of 6.28, the values 3.1 and −3.1 add up to 6.2, above 3.14, and are passed
      // over as a jump; 0.1 and −0.2 add up to 0.3 and are a crossing.
      if (below == (values[k + 1] < 0.0)) continue;
      // The wrapped coordinate jumps by a period where the edge crosses the seam's own line.
      if (!(std::abs(values[k]) + std::abs(values[k + 1]) < 0.5 * period)) continue;
      double lo = ts[k], hi = ts[k + 1];
      for (int n = 0; n < BISECTIONS; ++n) {
        const double mid = 0.5 * (lo + hi);
        // lo stays on the side of the step's first sample and hi on the other, so the crossing
        // remains between them.
        if ((coordinate(e.curve.eval(mid)) < 0.0) != below) {
          hi = mid;
        } else {
          lo = mid;
        }
      }
      const double t = 0.5 * (lo + hi);
      // A crossing at an end of the edge already has its vertex, and splitting there would leave a
      // piece of almost no length.
      if (e.t0 + eps < t && t < e.t1 - eps) kept.push_back(t);
    }
    // Cut from the highest parameter down, because index i must still hold the part with the
    // remaining cuts. With cuts at 0.7 and 0.3 on 0 to 1, edge i becomes 0 to 0.7 and then 0 to
    // 0.3.
    std::sort(kept.begin(), kept.end(), [](double a, double b) { return base::total_less(b, a); });
    for (const double t : kept) solid.split_edge(i, t);
  }
}

namespace detail {

std::vector<CurvePoint> vertices_on(const topo::Solid& solid, const topo::Face& f, const Curve& curve) {
  std::vector<CurvePoint> points;
  for (const auto& loop : f.loops)
    for (const Coedge c : loop) {
      // In a closed loop each vertex is the start of some coedge, so looking at starts alone
      // misses none.
      const std::size_t v = start_of(solid, c);
      const Vec3 p = solid.vertex(v);
      const double t = curve.param_of(p);
      if (curve.eval(t).distance(p) < NEAR_CUT) points.push_back({t, v});
    }
  std::stable_sort(points.begin(), points.end(),
                   [](const CurvePoint& a, const CurvePoint& b) { return base::total_less(a.t, b.t); });
  // Removes neighbours only, which is enough because a vertex met twice projects to the same
  // parameter both times and so sorts next to itself.
  points.erase(
      std::unique(points.begin(), points.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.v == b.v; }),
      points.end());
  return points;
}

}  // namespace detail

Result<void> split_along_iso(topo::Solid& solid, VertexBox& box, std::size_t face, std::size_t seam,
                             const Coordinate& coordinate, const Curve& cut, const PieceSurface& piece, double period,
                             bool recentre) {
  const double tol = box.tolerance(solid);
  split_crossings(solid, face_edges(solid.face(face).loops, seam), coordinate, period, tol);
  // Copied after the splitting, since the cut vertices are found as starts of the coedges in these
  // loops. The copy also outlasts the replacement of the face at the end.
  const topo::Face f = solid.face(face);

  const std::vector<detail::CurvePoint> points = detail::vertices_on(solid, f, cut);
  // The points are joined in pairs along the line, so none, or an odd number, cannot be turned
  // into cut edges.
  if (points.empty() || points.size() % 2 != 0) return std::unexpected(err("could not find where to cut a full-turn face"));

  const topo::Edge& seam_edge = solid.edge(seam);
  // Taken before edges are appended below, because growing the vector may move its storage and
  // leave seam_edge dangling.
  const double span = std::abs(seam_edge.t1 - seam_edge.t0);
  const auto cut_period = cut.period();
  const std::size_t first_cut = solid.edges.size();
  for (std::size_t k = 0; k < points.size(); k += 2) {
    const double a = points[k].t;
    double b = points[k + 1].t;
    if (cut_period) {
      const auto [b1, b2] = detail::arc_ends(a, b, *cut_period);
      // Two arcs of a periodic curve join the points, and the one whose span is closer to the
      // seam's is used. For a = 1, b = 2 and a period of 6.28 they span 1 and 5.28; a seam
      // spanning 5.2 picks the second, which ends at −4.28.
      b = std::abs(std::abs(b2 - a) - span) < std::abs(std::abs(b1 - a) - span) ? b2 : b1;
    }
    // Cut edges are stored with rising parameters, so the vertices swap along with them: an arc
    // from 1 to −4.28 becomes an edge from −4.28 to 1 that starts at the second point.
    const bool ascending = a <= b;
    solid.edges.push_back(topo::Edge{cut, ascending ? a : b, ascending ? b : a,
                                     ascending ? points[k].v : points[k + 1].v,
                                     ascending ? points[k + 1].v : points[k].v});
  }
  const std::size_t end_cut = solid.edges.size();

  std::vector<Coedge> half = detail::flattened(f.loops);
  // A cut edge enters once in each direction, as it bounds a piece on either side of the line.
  for (std::size_t e = first_cut; e < end_cut; ++e) {
    half.push_back({e, true});
    half.push_back({e, false});
  }
  const auto loops = ops::facegraph::trace_loops(solid, f, half);
  if (debug_enabled())
    std::cerr << fmt::format("iso split: {} cut points, {} half-edges -> loops {}\n", points.size(), half.size(),
                             detail::debug_loops(loops));

  std::array<std::vector<ops::facegraph::Loop>, 2> sides;
  for (const auto& loop : loops) {
    // Seam and cut edges border both halves and cannot tell the side. Any other edge was split
    // where it crosses the line, so its middle decides for the whole loop.
    const auto plain = std::find_if(loop.begin(), loop.end(), [&](Coedge c) {
      return c.edge != seam && (c.edge < first_cut || c.edge >= end_cut);
    });
    if (plain == loop.end()) {
      // A half bounded by the seam and the cut alone (a patch whose other rims collapse to poles): the side of a
      // point just inside it, off the middle of its cut edge.
      const auto cut_edge =
          std::find_if(loop.begin(), loop.end(), [&](Coedge c) { return c.edge >= first_cut && c.edge < end_cut; });
      if (cut_edge == loop.end()) return std::unexpected(err("a full-turn face's half has only seam and cut edges"));
      const topo::Edge& e = solid.edge(cut_edge->edge);
      const double tm = 0.5 * (e.t0 + e.t1);
      const Vec3 p = e.curve.eval(tm);
      // The tangent in the direction the loop runs; its cross product with the face normal points
      // into the piece, to the left of the edge.
      const Vec3 t = cut_edge->fwd ? e.curve.deriv(tm) : -e.curve.deriv(tm);
      const Vec3 across = f.normal_at(p).cross(t);
      const double step = INSIDE_STEP * e.curve.length(e.t0, e.t1);
      // Written as negated comparisons so that a NaN is refused along with zero.
      if (!(across.length() > 0.0) || !(step > 0.0))
        return std::unexpected(err("a full-turn face's half has only seam and cut edges"));
      sides[coordinate(p + across.unit() * step) > 0.0 ? 1 : 0].push_back(loop);
      continue;
    }
    const topo::Edge& e = solid.edge(plain->edge);
    sides[coordinate(e.curve.eval(0.5 * (e.t0 + e.t1))) > 0.0 ? 1 : 0].push_back(loop);
  }

  std::vector<topo::Face> pieces;
  for (int side = 0; side < 2; ++side) {
    topo::Face on_side = f;
    on_side.surface = piece(side == 1);
    for (const auto& loop : sides[side]) {
      // Each loop is tried as an outer one. A hole yields nothing here, since it belongs to the
      // piece of the loop around it, so one side can give several pieces.
      topo::Face at = on_side;
      if (recentre) at.uv_center = loop_center(solid, on_side, loop, tol);
      if (auto p = detail::piece_of(solid, at, sides[side], loop, tol)) pieces.push_back(std::move(*p));
    }
  }
  return detail::place_split(solid, face, std::move(pieces));
}

Result<void> split_torus_tube(topo::Solid& solid, VertexBox& box, std::size_t face, std::size_t seam) {
  // A copy, because torus points into it and the two functions passed on below still use it while
  // the solid's face is being replaced.
  const Surface surface = solid.face(face).surface;
  const auto* torus = surface.as<Surface::Torus>();
  if (!torus) return std::unexpected(err("splitting a full-turn face failed"));
  const topo::Edge& s = solid.edge(seam);
  // The cut lies half a turn round the tube from the seam, as far from it as possible.
  const double vc = surface.uv(s.curve.eval(0.5 * (s.t0 + s.t1))).second + std::numbers::pi;
  const math::Frame& f = torus->f;
  // The circle of constant tube angle vc. For a seam at v = 0, vc is π, so the circle has the
  // radius major − minor and lies in the plane of the torus centre.
  const Curve circle = Curve::Circle{math::Frame{f.o + f.z * (torus->minor * std::sin(vc)), f.x, f.y, f.z},
                                     torus->major + torus->minor * std::cos(vc)};
  // Both halves keep the same torus and differ in their loops and centres, which is why recentring
  // is switched on.
  return split_along_iso(
      solid, box, face, seam, [&](Vec3 p) { return tube_offset(surface, vc, p); }, circle,
      [&](bool) { return surface; }, TWO_PI, true);
}

}  // namespace cadkernel::io::step_read
