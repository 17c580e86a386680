// Full round of a straight rib's top: one circle tangent to both side planes and the top plane, its
// radius fixed by them. The rib's section outside the round is extruded along the rib and cut away;
// where an end runs into a wall, the wall's material the cut would take is put back.
//
// Notation: A the first side, B the centre (top), C the other side; p, n a set's plane point and outward
// normal; d the rib direction; section coordinates (u, v) on x, y about the centre's plane point pB;
// ρ the round's radius, X its centre, TA, TB, TC the tangent points.
#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::surface::Surface;
using math::Frame;
using math::Vec2;
using math::Vec3;
using topo::facepoly::Loc;

namespace {

// The determinant of the three tangency equations must be at least this (unitless: its columns hold components
// of unit normals and ones).
constexpr double MIN_DETERMINANT = 1e-12;

std::unexpected<Error> refuse_rib(std::string_view reason) {
  return std::unexpected(Error::invalid_input(fmt::format("cannot round this rib: {}", reason)));
}

struct SetPlane {
  Vec3 p;
  Vec3 n;
};

Result<SetPlane> set_plane(const topo::Solid& solid, std::span<const std::size_t> set) {
  if (set.empty()) return refuse_rib("a face set is empty");
  if (set[0] >= solid.faces.size()) return refuse_rib("no such face");
  const topo::Face& first = solid.faces[set[0]];
  const auto* g = first.surface.as<Surface::Plane>();
  if (!g) return refuse_rib("only planar faces are supported");
  const Vec3 out = first.reversed ? -g->f.z : g->f.z;
  for (const std::size_t i : set) {
    if (i >= solid.faces.size()) return refuse_rib("no such face");
    const topo::Face& face = solid.faces[i];
    const auto* pl = face.surface.as<Surface::Plane>();
    const bool same = pl && pl->f.z.is_parallel(g->f.z) &&
                      std::abs(g->f.z.dot(pl->f.o - g->f.o)) < tol::SECOND &&
                      (face.reversed ? -pl->f.z : pl->f.z).dot(out) >= 0.0;
    if (!same) return refuse_rib("a face set's faces are not on one plane");
  }
  return SetPlane{g->f.o, out};
}

struct Rib {
  Vec3 d;
  // Section frame: origin pB, z along d.
  Frame f;
  double rho = 0.0;
  Vec3 x;
  Vec3 ta;
  Vec3 tb;
  Vec3 tc;
  Vec3 na;
  Vec3 nb;
  Vec3 nc;
  double w = 0.0;

  // p carried along d onto the profile plane at station s, in that plane's coordinates.
  Vec2 at(Vec3 p) const { return {(p - f.o).dot(f.x), (p - f.o).dot(f.y)}; }

  // The rib's section outside the round, extruded over stations [s0, s1].
  Result<topo::Solid> tool(double s0, double s1) const {
    Frame g = f;
    g.o = f.o + d * s0;
    const Vec3 x1 = ta + (na + nb).unit() * w;
    const Vec3 x2 = tc + (nc + nb).unit() * w;
    const Vec2 c = at(x);
    const auto angle = [&](Vec3 p) {
      const Vec2 q = at(p) - c;
      return std::atan2(q.y, q.x);
    };
    // Counter-clockwise turns from TC.
    const double start = angle(tc);
    const double to_a = math::wrap_angle(angle(ta) - start);
    const double sweep = math::wrap_angle(angle(tb) - start) < to_a ? to_a : to_a - math::TWO_PI;
    std::vector<profile::Seg2> segs{profile::Seg2::line(at(ta), at(x1)), profile::Seg2::line(at(x1), at(x2)),
                                    profile::Seg2::line(at(x2), at(tc)), profile::Seg2::arc(c, rho, start, sweep)};
    BASE_ASSIGN_OR_RETURN(const auto profile, profile::Profile::new_(g, std::move(segs), {}));
    return sweep::extrude(profile, s1 - s0);
  }
};

}  // namespace

Result<topo::Solid> fillet_full_round(const topo::Solid& solid, std::span<const std::size_t> side,
                                      std::span<const std::size_t> centre, std::span<const std::size_t> other_side) {
  BASE_ASSIGN_OR_RETURN(const SetPlane a, set_plane(solid, side));
  BASE_ASSIGN_OR_RETURN(const SetPlane b, set_plane(solid, centre));
  BASE_ASSIGN_OR_RETURN(const SetPlane c, set_plane(solid, other_side));

  Rib rib;
  const Vec3 dir = a.n.cross(b.n);
  if (dir.length() <= tol::DIVISOR_FLOOR) return refuse_rib("a side is parallel to the centre");
  rib.d = dir.unit();
  if (std::abs(rib.d.dot(c.n)) > tol::SECOND)
    return refuse_rib("the sides and the centre do not run the same way (not a straight rib)");
  const Vec3 sx = rib.d.any_perp();
  rib.f = Frame{b.p, sx, rib.d.cross(sx), rib.d};

  // (n·x)·u + (n·y)·v + ρ = (p − pB)·n, rows A, C, B, by Cramer's rule.
  const SetPlane rows[] = {a, c, b};
  double m[3][4];
  for (int i = 0; i < 3; ++i) {
    m[i][0] = rows[i].n.dot(rib.f.x);
    m[i][1] = rows[i].n.dot(rib.f.y);
    m[i][2] = 1.0;
    m[i][3] = (rows[i].p - b.p).dot(rows[i].n);
  }
  const auto det3 = [&](int c0, int c1, int c2) {
    return m[0][c0] * (m[1][c1] * m[2][c2] - m[1][c2] * m[2][c1]) -
           m[0][c1] * (m[1][c0] * m[2][c2] - m[1][c2] * m[2][c0]) +
           m[0][c2] * (m[1][c0] * m[2][c1] - m[1][c1] * m[2][c0]);
  };
  const double det = det3(0, 1, 2);
  if (!(std::abs(det) >= MIN_DETERMINANT)) return refuse_rib("the sides and the centre do not bound a section");
  const double u = det3(3, 1, 2) / det;
  const double v = det3(0, 3, 2) / det;
  rib.rho = det3(0, 1, 3) / det;
  if (!(rib.rho > tol::LINEAR)) return refuse_rib("the rib has no room for a round");
  rib.x = b.p + rib.f.x * u + rib.f.y * v;
  rib.na = a.n;
  rib.nb = b.n;
  rib.nc = c.n;
  rib.ta = rib.x + a.n * rib.rho;
  rib.tb = rib.x + b.n * rib.rho;
  rib.tc = rib.x + c.n * rib.rho;

  const auto [s_lo, s_hi] = extent(solid, centre, b.p, rib.d);

  const auto index = query::SolidIndex::new_(solid);
  const double mid = 0.5 * (s_lo + s_hi);
  for (const SetPlane& s : {a, c}) {
    // The line where the side meets the top's plane, in the section: n_s·X = o_s, n_B·X = 0.
    const Vec2 ns{s.n.dot(rib.f.x), s.n.dot(rib.f.y)};
    const Vec2 nt{b.n.dot(rib.f.x), b.n.dot(rib.f.y)};
    const double o = (s.p - b.p).dot(s.n);
    const double dn = ns.cross(nt);
    // A side parallel to the top meets it nowhere.
    if (!(std::abs(dn) > tol::LINEAR)) return refuse_rib("a side is parallel to the centre");
    const Vec2 q{o * nt.y / dn, -o * nt.x / dn};
    const Vec3 edge_point = b.p + rib.f.x * q.x + rib.f.y * q.y + rib.d * mid;
    if (index.classify(edge_point + (s.n - b.n) * (rib.rho / 4.0)) != Loc::Out)
      return refuse_rib("the centre meets the sides at inside edges (it is not the rib's top)");
  }

  rib.w = 2.0 * (rib.rho + (rib.ta - rib.tc).length());
  double range[2] = {s_lo - rib.w, s_hi + rib.w};
  std::vector<topo::Solid> pieces;
  const Vec3 pm = rib.x + b.n * (rib.rho / 2.0);
  const std::pair<double, double> ends[] = {{s_lo, -1.0}, {s_hi, 1.0}};
  for (int j = 0; j < 2; ++j) {
    const auto [station, sign] = ends[j];
    const Vec3 e = pm + rib.d * (station - (pm - b.p).dot(rib.d));
    if (index.classify(e + rib.d * (sign * rib.rho / 4.0)) != Loc::In) continue;
    std::optional<std::size_t> wall;
    double best = -INFINITY;
    for (std::size_t i = 0; i < solid.faces.size(); ++i) {
      const auto picked = [&](std::span<const std::size_t> set) { return std::ranges::find(set, i) != set.end(); };
      if (picked(side) || picked(centre) || picked(other_side)) continue;
      const topo::Face& face = solid.faces[i];
      if (!(std::abs(face.surface.sdf(e)) < tol::SECOND)) continue;
      const double along = std::abs(rib.d.dot(face.normal_at(e)));
      if (along >= best) {
        best = along;
        wall = i;
      }
    }
    if (!wall) return refuse_rib("its end meets no wall");
    const Vec3 nw = solid.faces[*wall].normal_at(e);
    const double slope = std::clamp(std::abs(rib.d.dot(nw)), MIN_WALL_SLOPE, 1.0);
    const double reach = rib.rho / 2.0 + rib.w * std::sqrt(1.0 - slope * slope) / slope;
    range[j] = station + sign * reach;
    BASE_ASSIGN_OR_RETURN(const auto local, rib.tool(station - reach, station + reach));
    BASE_ASSIGN_OR_RETURN(const auto behind, behind_wall(solid.faces, local, *wall, e, nw, rib.rho));
    BASE_ASSIGN_OR_RETURN(auto piece,
                          boolean::boolean_with(solid, behind, boolean::BoolOp::Intersect, control::Control{}));
    pieces.push_back(std::move(piece));
  }

  BASE_ASSIGN_OR_RETURN(const auto tool, rib.tool(range[0], range[1]));
  BASE_ASSIGN_OR_RETURN(auto out, boolean::boolean_with(solid, tool, boolean::BoolOp::Subtract, control::Control{}));
  for (const auto& piece : pieces) {
    BASE_ASSIGN_OR_RETURN(out, boolean::boolean_with(out, piece, boolean::BoolOp::Union, control::Control{}));
  }
  return out;
}

}  // namespace cadkernel::ops::blend
