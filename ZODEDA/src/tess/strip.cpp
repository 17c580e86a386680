// Thin torus faces and NURBS tubes meshed as strips round the tube.
#include "strip.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/order.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "limits.hpp"

namespace cadkernel::tess::strip {

using geom::surface::Surface;
using math::Vec2;
using math::Vec3;

bool thin_tube(const Surface& s, TessParams params) {
  const auto* t = s.as<Surface::Torus>();
  return t && limits::TUBE_CHORD_SHARE * std::fabs(t->minor) * params.angle < tol::SECOND;
}

namespace {

enum class Run { Along, Around, Neither };

// How a circle lies on the torus: along the big circle (about its axis, centred on it) or around the tube
// (of the tube's radius, in a plane through the axis).
Run run_of(const geom::curve::Curve& c, const Surface::Torus& t) {
  const auto* circle = c.as<geom::curve::Curve::Circle>();
  if (!circle) return Run::Neither;
  const Vec3 axis = t.f.z / t.f.z.length(), normal = circle->f.z / circle->f.z.length();
  const Vec3 d = circle->f.o - t.f.o;
  const double size = std::fabs(t.major) + std::fabs(t.minor);
  const double off_axis = (d - d.dot(axis) * axis).length();
  if (normal.cross(axis).length() < limits::STRIP_TURN && off_axis < limits::STRIP_PLACE * size) return Run::Along;
  if (std::fabs(normal.dot(axis)) < limits::STRIP_TURN && std::fabs(d.dot(axis)) < limits::STRIP_PLACE * size &&
      std::fabs(std::fabs(circle->r) - std::fabs(t.minor)) < limits::STRIP_RADIUS * std::fabs(t.minor))
    return Run::Around;
  return Run::Neither;
}

// A boundary point of the rectangle: its parameters and its shared mesh index.
struct Station {
  Vec2 uv;
  std::uint32_t index;
};

}  // namespace

namespace {

// How a boundary edge of a NURBS tube of radius `tube` lies: round it when the circle through three of its points
// is about as wide as the tube, along it when far wider (a straight edge too).
Run run_on_tube(const topo::Edge& e, double tube) {
  const Vec3 a = e.curve.eval(e.t0 + (e.t1 - e.t0) / 4), b = e.curve.eval((e.t0 + e.t1) / 2),
             c = e.curve.eval(e.t1 - (e.t1 - e.t0) / 4);
  const double ab = (b - a).length(), bc = (c - b).length(), ca = (a - c).length();
  const double twice_area = (b - a).cross(c - a).length();
  if (!(ab > 0 && bc > 0 && ca > 0)) return Run::Neither;
  // R = abc / (4 · area), compared without dividing by a vanishing area.
  const double product = ab * bc * ca;
  if (product <= 2 * limits::STRIP_ROUND_RADII * tube * twice_area) return Run::Around;
  if (product >= 2 * limits::STRIP_ALONG_RADII * tube * twice_area) return Run::Along;
  return Run::Neither;
}

}  // namespace

std::optional<std::array<std::size_t, 2>> strip_sides(const topo::Face& f, std::span<const topo::Edge> edges,
                                                      const metric::FaceSteps& steps) {
  const auto* t = f.surface.as<Surface::Torus>();
  const bool nurbs = f.surface.as<Surface::Nurbs>() && steps.strip && steps.tube > 0;
  if ((!t && !nurbs) || f.loops.size() != 1 || f.loops[0].size() != 4) return std::nullopt;
  const auto& loop = f.loops[0];
  Run runs[4];
  for (std::size_t k = 0; k < 4; ++k) {
    if (loop[k].edge >= edges.size()) return std::nullopt;
    runs[k] = t ? run_of(edges[loop[k].edge].curve, *t) : run_on_tube(edges[loop[k].edge], steps.tube);
    if (runs[k] == Run::Neither) return std::nullopt;
  }
  for (std::size_t k = 0; k < 4; ++k)
    if (runs[k] == runs[(k + 1) % 4]) return std::nullopt;
  const std::size_t first = runs[0] == Run::Along ? 0 : 1;
  return std::array<std::size_t, 2>{loop[first].edge, loop[first + 2].edge};
}

std::optional<FaceMesh> mesh_strip(const Surface& s, const face::Boundary& b, bool reversed, std::size_t base,
                                   bool around_u) {
  const auto* torus = s.as<Surface::Torus>();
  const std::size_t n = b.points.size();
  if (!(torus || s.as<Surface::Nurbs>()) || !b.hole_starts.empty() || n < 4 || b.mesh_index.size() != n)
    return std::nullopt;
  // Worked in the plane of (along, round): the surface's (u, v), swapped when the tube runs round u.
  const auto plane = [&](Vec2 p) { return around_u ? Vec2{p.y, p.x} : p; };
  const auto eval_with_normal = [&](double x, double y) {
    return around_u ? s.eval_with_normal(y, x) : s.eval_with_normal(x, y);
  };
  const auto surface_normal = [&](double x, double y) { return around_u ? s.normal(y, x) : s.normal(x, y); };
  Vec2 lo = plane(b.points[0]), hi = lo;
  for (const Vec2 q : b.points) {
    const Vec2 p = plane(q);
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y)};
  }
  const double span_u = hi.x - lo.x, span_v = hi.y - lo.y;
  if (!(span_u > 0 && span_v > 0 && span_u < INFINITY && span_v < INFINITY)) return std::nullopt;
  // Sides: along the big circle at the lowest and highest v, around the tube at the lowest and highest u.
  const double eu = limits::STRIP_SIDE * span_u, ev = limits::STRIP_SIDE * span_v;
  std::vector<Station> bottom, top, left, right;
  for (std::size_t k = 0; k < n; ++k) {
    const Vec2 p = plane(b.points[k]);
    const Station at{p, b.mesh_index[k]};
    bool on = false;
    if (std::fabs(p.y - lo.y) <= ev) bottom.push_back(at), on = true;
    if (std::fabs(p.y - hi.y) <= ev) top.push_back(at), on = true;
    if (std::fabs(p.x - lo.x) <= eu) left.push_back(at), on = true;
    if (std::fabs(p.x - hi.x) <= eu) right.push_back(at), on = true;
    if (!on) return std::nullopt;
  }
  auto by_u = [](const Station& x, const Station& y) { return base::total_less(x.uv.x, y.uv.x); };
  auto by_v = [](const Station& x, const Station& y) { return base::total_less(x.uv.y, y.uv.y); };
  std::sort(bottom.begin(), bottom.end(), by_u);
  std::sort(top.begin(), top.end(), by_u);
  std::sort(left.begin(), left.end(), by_v);
  std::sort(right.begin(), right.end(), by_v);
  // Four corners each on two sides, every side strictly ordered, and the stations along the big circle the same
  // on both sides: a step there sags by far more than the tube is wide, so a triangle with a third station
  // between its other two would face into the body.
  if (bottom.size() + top.size() + left.size() + right.size() != n + 4) return std::nullopt;
  if (bottom.size() != top.size() || bottom.size() < 2 || left.size() < 2 || right.size() < 2) return std::nullopt;
  auto strictly = [](const std::vector<Station>& side, bool u) {
    for (std::size_t k = 1; k < side.size(); ++k)
      if (!(u ? side[k - 1].uv.x < side[k].uv.x : side[k - 1].uv.y < side[k].uv.y)) return false;
    return true;
  };
  if (!strictly(bottom, true) || !strictly(top, true) || !strictly(left, false) || !strictly(right, false))
    return std::nullopt;
  if (bottom.front().index != left.front().index || top.front().index != left.back().index ||
      bottom.back().index != right.front().index || top.back().index != right.back().index)
    return std::nullopt;
  const double match = torus ? limits::STRIP_MATCH : limits::STRIP_MATCH_SHARE * span_u;
  for (std::size_t k = 0; k < bottom.size(); ++k)
    if (!(std::fabs(bottom[k].uv.x - top[k].uv.x) <= match)) return std::nullopt;

  // Triangles face along the outward normal: the surface's, negated on a reversed face. In the plane of (along,
  // round) the grid's triangles run counter-clockwise, which faces along S_along × S_round.
  const Vec2 mid = (lo + hi) / 2;
  const auto [du, dv] = around_u ? s.derivs(mid.y, mid.x) : s.derivs(mid.x, mid.y);
  const bool flip = ((around_u ? dv.cross(du) : du.cross(dv)).dot(surface_normal(mid.x, mid.y)) < 0) != reversed;
  const double sign = reversed ? -1.0 : 1.0;
  FaceMesh out;
  // Columns at the stations along the big circle, each from the bottom to the top: the sides round the tube
  // at the ends, the stations of the denser of them between.
  const std::vector<Station>& inner = right.size() > left.size() ? right : left;
  std::vector<Station> column, next;
  std::vector<Vec3> column_normals, next_normals;
  auto normal_of = [&](const Station& q) { return sign * surface_normal(q.uv.x, q.uv.y); };
  auto fill = [&](std::size_t k, std::vector<Station>& col, std::vector<Vec3>& normals) {
    col.clear();
    normals.clear();
    if (k == 0 || k + 1 == bottom.size()) {
      col = k == 0 ? left : right;
    } else {
      col.push_back(bottom[k]);
      const double u = bottom[k].uv.x;
      for (std::size_t j = 1; j + 1 < inner.size(); ++j) {
        const double v = inner[j].uv.y;
        const auto [p, nm] = eval_with_normal(u, v);
        col.push_back({{u, v}, static_cast<std::uint32_t>(base + out.positions.size())});
        out.positions.push_back(p);
        normals.push_back(sign * nm);
      }
      col.push_back(top[k]);
      // The two ends' normals, taken from the surface at their parameters as the inside ones.
      normals.insert(normals.begin(), normal_of(col.front()));
      normals.push_back(normal_of(col.back()));
      return;
    }
    for (const Station& q : col) normals.push_back(normal_of(q));
  };
  auto emit = [&](std::uint32_t a, std::uint32_t bb, std::uint32_t c, Vec3 na, Vec3 nb, Vec3 nc) {
    if (a == bb || bb == c || a == c) return;
    if (flip) {
      out.triangles.push_back({a, c, bb});
      out.normals.push_back({na, nc, nb});
    } else {
      out.triangles.push_back({a, bb, c});
      out.normals.push_back({na, nb, nc});
    }
  };
  fill(0, column, column_normals);
  for (std::size_t k = 0; k + 1 < bottom.size(); ++k) {
    fill(k + 1, next, next_normals);
    // Two columns stitched from the bottom up, the lower next station first (the left one on a tie).
    std::size_t i = 0, j = 0;
    while (i + 1 < column.size() || j + 1 < next.size()) {
      const bool up_left =
          j + 1 >= next.size() || (i + 1 < column.size() && !(next[j + 1].uv.y < column[i + 1].uv.y));
      if (up_left) {
        emit(column[i].index, next[j].index, column[i + 1].index, column_normals[i], next_normals[j],
             column_normals[i + 1]);
        ++i;
      } else {
        emit(column[i].index, next[j].index, next[j + 1].index, column_normals[i], next_normals[j],
             next_normals[j + 1]);
        ++j;
      }
    }
    column.swap(next);
    column_normals.swap(next_normals);
  }
  return out;
}

}  // namespace cadkernel::tess::strip
