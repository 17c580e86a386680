// Shells of a section swept along a path and open at both ends, built directly: every column of a side's net is
// one affine image of the start section (the skin of sections placed on the path's frames), so the section moved
// in by the wall, mapped through the same images, is the skin of the moved sections: the inner walls and their
// corners are exact by construction, and the body is the solid with those walls inside and each open end a ring.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "cadkernel/topo/validate.hpp"
#include "openings.hpp"

namespace cadkernel::ops::offset {

using geom::curve::Curve;
using geom::nurbs::surface::Net;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Vec2;
using math::Vec3;
using topo::Solid;

namespace {

// Points within this share of the body's size are one point.
constexpr double ONE_POINT = 1e-9;
// Each column of a side's net is the affine image of the start column to this share of the body's size.
constexpr double AFFINE_COLUMNS = 1e-11;
// The inner walls lie the wall's thickness off the outer ones to this share of it.
constexpr double WALL_OFF_BY = 1e-8;
// The narrowest half width is shown to a millionth.
constexpr double SHOWN = 1e6;
// Stations along the path where the section is checked to keep its shape.
constexpr int SHAPE_STATIONS = 32;
// Points per direction where each inner wall is checked against the outer one.
constexpr int WALL_CHECKS = 7;

// One side's segment of the section in the start cap's plane: a line (two rows) or circular arcs about one
// centre (rational quadratic spans), its start column's control points, and those points moved in.
struct Piece {
  std::size_t face = 0;
  bool arc = false;
  bool gone = false;  // an arc the wall swallows: its neighbours meet where they cross
  std::vector<Vec2> at;
  std::vector<Vec2> moved;
  Vec2 normal;  // a line's outward normal
  Vec2 centre;  // an arc's centre
  double scale = 1.0;
};

double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// The centre of the circle through a rational quadratic arc's control points, the middle one's weight w
// relative to the ends' (as arc_centre, in the plane).
Vec2 centre_of(Vec2 q0, Vec2 q1, Vec2 q2, double w) {
  const Vec2 mid = (q0 + q2) * 0.5;
  return mid + (mid - q1) * (w * w / (1.0 - w * w));
}

// The section of one side, or none where it is neither a line nor convex arcs about one centre.
std::optional<Piece> piece_of(const Solid& solid, std::size_t f, const math::Frame& plane, double t, double size) {
  const auto& face = solid.faces[f];
  const NurbsSurface& s = *face.surface.as<Surface::Nurbs>()->s;
  const Net& q = s.ctrl();
  const auto& w = s.weights();
  const auto local = [&](Vec3 p) { return Vec2{(p - plane.o).dot(plane.x), (p - plane.o).dot(plane.y)}; };
  Piece out;
  out.face = f;
  for (const auto& row : q) out.at.push_back(local(row.front()));
  const auto dom = s.domain();
  const auto n = s.normal(0.5 * (dom.u.first + dom.u.second), dom.v.first);
  if (!n) return std::nullopt;
  const Vec3 outward = face.reversed ? -*n : *n;
  const Vec2 out2{outward.dot(plane.x), outward.dot(plane.y)};
  if (s.degree_u() == 1 && q.size() == 2) {
    const Vec2 d = out.at[1] - out.at[0];
    const double len = d.length();
    if (!(len > tol::LINEAR)) return std::nullopt;
    Vec2 perp{-d.y / len, d.x / len};
    if (perp.dot(out2) < 0) perp = -perp;
    if (!(perp.dot(out2) > 0.99 * out2.length())) return std::nullopt;
    out.normal = perp;
    for (const Vec2 p : out.at) out.moved.push_back(p - perp * t);
    return out;
  }
  if (s.degree_u() != 2 || q.size() < 3 || q.size() % 2 == 0) return std::nullopt;
  const auto& ku = s.knots_u();
  if (ku.size() != q.size() + 3) return std::nullopt;
  for (std::size_t i = 3; i + 3 < ku.size(); i += 2)
    if (ku[i] != ku[i + 1]) return std::nullopt;
  std::optional<Vec2> c;
  for (std::size_t i = 0; i + 2 < q.size(); i += 2) {
    if (w[i][0] != w[i + 2][0]) return std::nullopt;
    const double m = w[i + 1][0] / w[i][0];
    if (!(m > 0.0 && m < 1.0)) return std::nullopt;
    const Vec2 ci = centre_of(out.at[i], out.at[i + 1], out.at[i + 2], m);
    if (c && !((ci - *c).length() <= ONE_POINT * size)) return std::nullopt;
    if (!c) c = ci;
  }
  const double r = (out.at[0] - *c).length();
  for (std::size_t i = 2; i < q.size(); i += 2)
    if (!(std::abs((out.at[i] - *c).length() - r) <= ONE_POINT * size)) return std::nullopt;
  // Convex arcs only: the section stays convex, so moving it in keeps it simple.
  if (!(out2.dot(out.at[q.size() / 2] - *c) > 0.0)) return std::nullopt;
  out.arc = true;
  out.gone = !(r - t > tol::LINEAR);
  out.centre = *c;
  out.scale = (r - t) / r;
  for (const Vec2 p : out.at) out.moved.push_back(*c + (p - *c) * out.scale);
  return out;
}

// The pieces' moved ends made to meet: ends that move together (a tangent joint) take one point, two lines
// meeting at a convex corner, or either side of an arc the wall swallows, meet where their moved lines cross.
// False where the section has any other joint, or a line that the wall swallows.
bool joined(std::vector<Piece>& pieces, double size) {
  struct End {
    std::size_t piece;
    bool last;
  };
  std::vector<End> ends;
  for (std::size_t k = 0; k < pieces.size(); ++k) ends.push_back({k, false}), ends.push_back({k, true});
  const auto point = [&](End e) { return e.last ? pieces[e.piece].at.back() : pieces[e.piece].at.front(); };
  const auto moved = [&](End e) -> Vec2& {
    return e.last ? pieces[e.piece].moved.back() : pieces[e.piece].moved.front();
  };
  // The piece's point next to an end, away from it.
  const auto inward = [&](End e) {
    const auto& at = pieces[e.piece].at;
    return (e.last ? at[at.size() - 2] : at[1]) - point(e);
  };
  // Ends in order along x, each matched with the one end within reach of it.
  std::vector<std::size_t> order(ends.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return point(ends[a]).x < point(ends[b]).x; });
  std::vector<std::optional<std::size_t>> mate(ends.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::size_t a = order[i];
    std::size_t near = 0;
    for (std::size_t j = i + 1; j < order.size() && point(ends[order[j]]).x - point(ends[a]).x <= ONE_POINT * size; ++j)
      if ((point(ends[a]) - point(ends[order[j]])).length() <= ONE_POINT * size) ++near, mate[a] = order[j];
    for (std::size_t j = i; j-- > 0 && point(ends[a]).x - point(ends[order[j]]).x <= ONE_POINT * size;)
      if ((point(ends[a]) - point(ends[order[j]])).length() <= ONE_POINT * size) ++near, mate[a] = order[j];
    if (near != 1) return false;
  }
  const auto meet = [&](End ea, End eb) {
    Vec2& ma = moved(ea);
    Vec2& mb = moved(eb);
    if ((ma - mb).length() <= ONE_POINT * size) {
      mb = ma;
      return true;
    }
    const Piece& pa = pieces[ea.piece];
    const Piece& pb = pieces[eb.piece];
    if (pa.arc || pb.arc) return false;
    const Vec2 da = inward(ea), db = inward(eb);
    if (!(pa.normal.dot(db) < -ONE_POINT * db.length()) || !(pb.normal.dot(da) < -ONE_POINT * da.length()))
      return false;
    // ma + s·da = mb + r·db.
    const double det = cross(da, db);
    if (!(std::abs(det) > ONE_POINT * da.length() * db.length())) return false;
    const double s = cross(mb - ma, db) / det;
    ma = ma + da * s;
    mb = ma;
    return true;
  };
  for (std::size_t a = 0; a < ends.size(); ++a) {
    const std::size_t b = *mate[a];
    const bool gone_a = pieces[ends[a].piece].gone, gone_b = pieces[ends[b].piece].gone;
    if (gone_a && gone_b) return false;
    if (gone_a && !ends[a].last) {
      // The ends either side of a swallowed arc, met from the arc's start (its end comes next).
      const std::size_t other = *mate[a + 1];
      if (pieces[ends[other].piece].gone || !meet(ends[b], ends[other])) return false;
    } else if (!gone_a && !gone_b && a < b && !meet(ends[a], ends[b])) {
      return false;
    }
  }
  for (const Piece& p : pieces)
    if (!p.arc && !p.gone &&
        !((p.moved[1] - p.moved[0]).dot(p.at[1] - p.at[0]) > tol::LINEAR * (p.at[1] - p.at[0]).length()))
      return false;
  return true;
}

// Three control points of the start column, as (side, row), spanning the section as widely as they can.
struct Basis {
  std::array<std::pair<std::size_t, std::size_t>, 3> ref;
  std::array<Vec2, 3> at;
  // The weights (b, c) of q = at0 + b·(at1 − at0) + c·(at2 − at0).
  std::optional<std::pair<double, double>> of(Vec2 q) const {
    const Vec2 e1 = at[1] - at[0], e2 = at[2] - at[0];
    const double det = cross(e1, e2);
    if (det == 0.0) return std::nullopt;
    return std::pair{cross(q - at[0], e2) / det, cross(e1, q - at[0]) / det};
  }
};

std::optional<Basis> basis_of(const std::vector<Piece>& pieces, double size) {
  Basis b;
  b.ref[0] = {0, 0};
  b.at[0] = pieces[0].at[0];
  double far = -1.0;
  for (std::size_t k = 0; k < pieces.size(); ++k)
    for (std::size_t i = 0; i < pieces[k].at.size(); ++i)
      if (const double d = (pieces[k].at[i] - b.at[0]).length(); d > far)
        far = d, b.ref[1] = {k, i}, b.at[1] = pieces[k].at[i];
  far = -1.0;
  for (std::size_t k = 0; k < pieces.size(); ++k)
    for (std::size_t i = 0; i < pieces[k].at.size(); ++i)
      if (const double d = std::abs(cross(b.at[1] - b.at[0], pieces[k].at[i] - b.at[0])); d > far)
        far = d, b.ref[2] = {k, i}, b.at[2] = pieces[k].at[i];
  if (!(far > ONE_POINT * size * size)) return std::nullopt;
  return b;
}

// Whether the inner wall lies the thickness t inside the outer one at a grid of points.
bool lies_inside(const topo::Face& face, const NurbsSurface& outer, const NurbsSurface& inner, double t) {
  const auto dom = inner.domain();
  for (int iu = 0; iu < WALL_CHECKS; ++iu)
    for (int iv = 0; iv < WALL_CHECKS; ++iv) {
      const double u = dom.u.first + (dom.u.second - dom.u.first) * (iu + 0.5) / WALL_CHECKS;
      const double v = dom.v.first + (dom.v.second - dom.v.first) * (iv + 0.5) / WALL_CHECKS;
      const Vec3 m = inner.eval(u, v);
      const auto [cu, cv] = outer.closest_point(m);
      const Vec3 p = outer.eval(cu, cv);
      const auto n = outer.normal(cu, cv);
      if (!n || !(std::abs(p.distance(m) - t) <= WALL_OFF_BY * t)) return false;
      if (!((m - p).dot(face.reversed ? -*n : *n) < 0.0)) return false;
    }
  return true;
}

// Half the section's narrowest width across one of its lines (at least the largest circle's radius that fits
// in it, control points bounding the arcs), or a circle's radius; none for a section of arcs about several
// centres.
std::optional<double> half_width(const std::vector<Piece>& pieces, double size) {
  std::optional<double> least;
  for (const Piece& line : pieces) {
    if (line.arc) continue;
    double width = 0.0;
    for (const Piece& p : pieces)
      for (const Vec2 q : p.at) width = std::max(width, (line.at[0] - q).dot(line.normal));
    least = std::min(least.value_or(width), width);
  }
  if (least) return *least / 2;
  for (const Piece& p : pieces)
    if ((p.centre - pieces[0].centre).length() > ONE_POINT * size ||
        std::abs((p.at[0] - p.centre).length() - (pieces[0].at[0] - pieces[0].centre).length()) > ONE_POINT * size)
      return std::nullopt;
  return (pieces[0].at[0] - pieces[0].centre).length();
}

// Whether the section keeps its shape along the path: three points of it on rows the sides pass through (a
// line's ends, an arc's span ends) stay as far apart as at the start, to the linear tolerance, at stations along
// the path; a loft between different sections does not.
bool keeps_shape(const std::vector<Piece>& pieces, const std::vector<const NurbsSurface*>& sides) {
  std::vector<std::pair<Vec2, geom::nurbs::curve::NurbsCurve>> rows;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const NurbsSurface& s = *sides[k];
    for (std::size_t i = 0; i < pieces[k].at.size(); i += pieces[k].arc ? 2 : 1) {
      auto row = geom::nurbs::curve::NurbsCurve::new_(s.degree_v(), s.knots_v(), s.ctrl()[i], s.weights()[i]);
      if (!row) return false;
      rows.emplace_back(pieces[k].at[i], std::move(*row));
    }
  }
  // The row farthest from the first, then the one farthest off the line through both.
  std::size_t b = 0, c = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if ((rows[i].first - rows[0].first).length() > (rows[b].first - rows[0].first).length()) b = i;
  const auto off = [&](std::size_t i) {
    return std::abs(cross(rows[b].first - rows[0].first, rows[i].first - rows[0].first));
  };
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (off(i) > off(c)) c = i;
  if (!(off(c) > 0.0)) return false;
  const auto [v0, v1] = sides[0]->domain().v;
  for (int n = 0; n <= SHAPE_STATIONS; ++n) {
    const double v = v0 + (v1 - v0) * static_cast<double>(n) / SHAPE_STATIONS;
    for (const auto& [i, j] : {std::pair{std::size_t{0}, b}, std::pair{std::size_t{0}, c}, std::pair{b, c}})
      if (!(std::abs(rows[i].second.point(v).distance(rows[j].second.point(v)) -
                     (rows[i].first - rows[j].first).length()) <= tol::LINEAR))
        return false;
  }
  return true;
}

}  // namespace

std::optional<Result<Solid>> swept_shell(const Solid& solid, std::span<const std::size_t> open_faces,
                                         double thickness) {
  std::vector<std::size_t> caps;
  for (const std::size_t f : open_faces)
    if (f < solid.faces.size() && std::find(caps.begin(), caps.end(), f) == caps.end()) caps.push_back(f);
  if (caps.size() != 2) return std::nullopt;
  std::vector<std::size_t> sides;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto& face = solid.faces[f];
    const bool cap = std::find(caps.begin(), caps.end(), f) != caps.end();
    if (cap ? !face.surface.as<Surface::Plane>() : !face.surface.as<Surface::Nurbs>()) return std::nullopt;
    if (face.loops.size() != 1) return std::nullopt;
    if (!cap) sides.push_back(f);
  }
  if (sides.empty()) return std::nullopt;
  const double size = std::max(solid.size(), 1.0);
  const auto surface = [&](std::size_t f) -> const NurbsSurface& {
    return *solid.faces[f].surface.as<Surface::Nurbs>()->s;
  };
  // One skin across the sections: the same knots along the path, weights kept from section to section.
  const NurbsSurface& first = surface(sides[0]);
  const std::size_t columns = first.ctrl()[0].size();
  for (const std::size_t f : sides) {
    const NurbsSurface& s = surface(f);
    if (s.degree_v() != first.degree_v() || s.knots_v() != first.knots_v() || s.ctrl()[0].size() != columns)
      return std::nullopt;
    if (!weights_kept(s)) return std::nullopt;
  }
  // The cap holding the start column, and the other holding the end column.
  const auto on = [&](std::size_t cap, std::size_t column) {
    const math::Frame& p = solid.faces[cap].surface.as<Surface::Plane>()->f;
    for (const std::size_t f : sides)
      for (const auto& row : surface(f).ctrl())
        if (!(std::abs((row[column] - p.o).dot(p.z)) <= ONE_POINT * size)) return false;
    return true;
  };
  if (!on(caps[0], 0)) std::swap(caps[0], caps[1]);
  if (!on(caps[0], 0) || !on(caps[1], columns - 1)) return std::nullopt;
  const math::Frame& plane = solid.faces[caps[0]].surface.as<Surface::Plane>()->f;

  std::vector<Piece> pieces;
  for (const std::size_t f : sides) {
    auto p = piece_of(solid, f, plane, thickness, size);
    if (!p) return std::nullopt;
    pieces.push_back(std::move(*p));
  }
  // Walls as thick as half the section's narrowest width leave nothing inside it anywhere along the path.
  if (const auto half = half_width(pieces, size); half && !(thickness < *half - tol::LINEAR)) {
    std::vector<const NurbsSurface*> nets;
    for (const std::size_t f : sides) nets.push_back(&surface(f));
    if (keeps_shape(pieces, nets))
      return std::unexpected(fail(fmt::format(
          "walls of {} leave nothing inside the swept section: make them thinner than half its narrowest width, {}",
          base::display(thickness), base::display(std::round(*half * SHOWN) / SHOWN))));
  }
  if (!joined(pieces, size)) return std::nullopt;
  const auto basis = basis_of(pieces, size);
  if (!basis) return std::nullopt;
  const auto image = [&](std::size_t j, std::pair<double, double> bc) {
    const auto at = [&](std::size_t r) { return surface(sides[basis->ref[r].first]).ctrl()[basis->ref[r].second][j]; };
    const Vec3 a = at(0);
    return a + (at(1) - a) * bc.first + (at(2) - a) * bc.second;
  };
  // Every control point is its start column's point under its column's image.
  for (const Piece& p : pieces) {
    const Net& q = surface(p.face).ctrl();
    for (std::size_t i = 0; i < p.at.size(); ++i) {
      const auto bc = basis->of(p.at[i]);
      if (!bc) return std::nullopt;
      for (std::size_t j = 0; j < columns; ++j)
        if (!(image(j, *bc).distance(q[i][j]) <= AFFINE_COLUMNS * size)) return std::nullopt;
    }
  }
  // No inner wall where the wall swallows an arc.
  std::vector<std::shared_ptr<const NurbsSurface>> inner;
  for (const Piece& p : pieces) {
    if (p.gone) {
      inner.emplace_back();
      continue;
    }
    const NurbsSurface& s = surface(p.face);
    Net net = s.ctrl();
    for (std::size_t i = 0; i < p.moved.size(); ++i) {
      const auto bc = basis->of(p.moved[i]);
      if (!bc) return std::nullopt;
      for (std::size_t j = 0; j < columns; ++j) net[i][j] = image(j, *bc);
    }
    auto moved = NurbsSurface::new_(s.degree_u(), s.degree_v(), s.knots_u(), s.knots_v(), std::move(net), s.weights());
    if (!moved || !lies_inside(solid.faces[p.face], s, *moved, thickness)) return std::nullopt;
    inner.push_back(std::make_shared<const NurbsSurface>(std::move(*moved)));
  }

  // The inner vertices: each outer vertex at a corner of a side's net takes the same corner of its inner net,
  // the two ends of a swallowed arc one point.
  Solid out = solid;
  std::vector<std::optional<std::size_t>> vertex_of(solid.vertices.size());
  std::vector<std::optional<std::size_t>> edge_of(solid.edges.size());
  std::map<std::array<double, 3>, std::size_t> at_point;
  const auto inner_vertex = [&](Vec3 p) {
    const auto [it, added] = at_point.try_emplace({p.x, p.y, p.z}, out.vertices.size());
    if (added) out.vertices.push_back(p);
    return it->second;
  };
  for (std::size_t k = 0; k < sides.size(); ++k) {
    if (!inner[k]) continue;
    const Net& q = surface(sides[k]).ctrl();
    const Net& m = inner[k]->ctrl();
    for (const topo::Coedge ce : solid.faces[sides[k]].loops[0])
      for (const std::size_t v : {solid.edges[ce.edge].v0, solid.edges[ce.edge].v1}) {
        if (vertex_of[v]) continue;
        for (const std::size_t i : {std::size_t{0}, q.size() - 1})
          for (const std::size_t j : {std::size_t{0}, columns - 1})
            if (!vertex_of[v] && q[i][j].distance(solid.vertices[v]) <= ONE_POINT * size)
              vertex_of[v] = inner_vertex(m[i][j]);
        if (!vertex_of[v]) return std::nullopt;
      }
  }
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> along_path;  // inner edges along the path by their ends
  // The inner edges: lines between the inner vertices, circles moved in about their centres, and the inner
  // nets' rows along the path, one where the walls either side of a swallowed arc meet.
  for (std::size_t k = 0; k < sides.size(); ++k) {
    if (!inner[k]) continue;
    const NurbsSurface& s = surface(sides[k]);
    const auto dom = s.domain();
    for (const topo::Coedge ce : solid.faces[sides[k]].loops[0]) {
      if (edge_of[ce.edge]) continue;
      const topo::Edge& e = solid.edges[ce.edge];
      topo::Edge made = e;
      made.v0 = *vertex_of[e.v0];
      made.v1 = *vertex_of[e.v1];
      if (e.curve.as<Curve::Line>()) {
        const Vec3 a = out.vertices[made.v0], b = out.vertices[made.v1];
        made.curve = Curve{Curve::Line{a, (b - a) / a.distance(b)}};
        made.t0 = 0.0;
        made.t1 = a.distance(b);
      } else if (const auto* c = e.curve.as<Curve::Circle>()) {
        if (!pieces[k].arc) return std::nullopt;
        made.curve = Curve{Curve::Circle{c->f, c->r * pieces[k].scale}};
        if (!(made.curve.eval(made.t0).distance(out.vertices[made.v0]) <= ONE_POINT * size) ||
            !(made.curve.eval(made.t1).distance(out.vertices[made.v1]) <= ONE_POINT * size))
          return std::nullopt;
      } else if (e.curve.as<Curve::Nurbs>()) {
        const Net& q = s.ctrl();
        if (e.t0 != dom.v.first || e.t1 != dom.v.second) return std::nullopt;
        std::optional<double> u;
        if (q.front().front().distance(solid.vertices[e.v0]) <= ONE_POINT * size &&
            q.front().back().distance(solid.vertices[e.v1]) <= ONE_POINT * size)
          u = dom.u.first;
        if (q.back().front().distance(solid.vertices[e.v0]) <= ONE_POINT * size &&
            q.back().back().distance(solid.vertices[e.v1]) <= ONE_POINT * size)
          u = dom.u.second;
        if (!u) return std::nullopt;
        const auto [same, added] = along_path.try_emplace({made.v0, made.v1}, out.edges.size());
        if (!added) {
          edge_of[ce.edge] = same->second;
          continue;
        }
        made.curve = Curve{Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(inner[k]->iso_u(*u))}};
      } else {
        return std::nullopt;
      }
      edge_of[ce.edge] = out.edges.size();
      out.edges.push_back(std::move(made));
    }
  }
  // A loop run backwards on the inner edges, without the edges of swallowed arcs.
  const auto turned = [&](const std::vector<topo::Coedge>& loop) {
    std::vector<topo::Coedge> back;
    for (auto it = loop.rbegin(); it != loop.rend(); ++it)
      if (edge_of[it->edge]) back.push_back({*edge_of[it->edge], !it->fwd});
    return back;
  };
  for (const std::size_t c : caps) out.faces[c].loops.push_back(turned(solid.faces[c].loops[0]));
  for (std::size_t k = 0; k < sides.size(); ++k) {
    if (!inner[k]) continue;
    const topo::Face& face = solid.faces[sides[k]];
    topo::Face wall = face;
    wall.surface = Surface{Surface::Nurbs{inner[k]}};
    wall.loops = {turned(face.loops[0])};
    wall.reversed = !face.reversed;
    wall.tag = topo::naming::inside_tag(face.tag);
    out.faces.push_back(std::move(wall));
  }
  if (!topo::validate::check(out, false).empty()) return std::nullopt;
  return out;
}

}  // namespace cadkernel::ops::offset
