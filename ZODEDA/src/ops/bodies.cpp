// Sheet and wire bodies and sewing: every result is assembled in a fresh builder and passed
// through the sheet check, so no body with unmatched or broken edges leaves here.
#include "cadkernel/ops/bodies.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::ops::bodies {

using geom::curve::Curve;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Vec3;
using topo::Solid;
using topo::builder::Builder;
using topo::builder::Piece;

namespace {

Curve shared(geom::nurbs::curve::NurbsCurve c) {
  return Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(std::move(c))};
}

// The two ends of a closed direction meet along three iso-lines and the middle line between them has length.
bool closed_in_u(const NurbsSurface& s) {
  const auto [u, v] = s.domain();
  const double vm = 0.5 * (v.first + v.second);
  for (double vv : {v.first, vm, v.second})
    if (s.eval(u.first, vv).distance(s.eval(u.second, vv)) >= tol::LINEAR) return false;
  // A direction shrunk to a point, as at a pole, also has ends that meet. The length test keeps it
  // from counting as closed, since halving it would never open it. The transposed surface's iso_u
  // at vm is the line that runs along u.
  return s.transposed().iso_u(vm).length(u.first, u.second) > tol::LINEAR;
}

// Halvings along one path before a surface that keeps closing is refused; one per direction is the rule.
constexpr int MAX_HALVINGS = 8;

// Appends the open patches of s to out, the lower half of each cut before the upper. On an error,
// out may already hold patches from earlier halves.
Result<void> collect_patches(NurbsSurface s, std::vector<NurbsSurface>& out, int depth = 0) {
  const auto [u, v] = s.domain();
  const bool closed_u = closed_in_u(s);
  NurbsSurface t = s.transposed();
  // v is tested only when u is open, as one call cuts one direction. The halves test both again,
  // so a torus is cut in u, then each half in v, giving four patches at depth 2.
  const bool closed_v = !closed_u && closed_in_u(t);
  // An open surface at this depth is still accepted; one that is still closed is refused, which
  // bounds the recursion.
  if ((closed_u || closed_v) && depth == MAX_HALVINGS)
    return std::unexpected(Error::invalid_input("could not split a closed surface"));
  if (closed_u) {
    auto halves = s.split_u(0.5 * (u.first + u.second));
    if (!halves) return std::unexpected(Error::invalid_input("could not split a closed surface"));
    if (auto ok = collect_patches(std::move(halves->first), out, depth + 1); !ok) return ok;
    return collect_patches(std::move(halves->second), out, depth + 1);
  }
  if (closed_v) {
    // t has u and v swapped, so its split_u cuts s across v. The halves are transposed back so
    // that the patches keep the parameter directions, and with them the normal side, of s.
    auto halves = t.split_u(0.5 * (v.first + v.second));
    if (!halves) return std::unexpected(Error::invalid_input("could not split a closed surface"));
    if (auto ok = collect_patches(halves->first.transposed(), out, depth + 1); !ok) return ok;
    return collect_patches(halves->second.transposed(), out, depth + 1);
  }
  out.push_back(std::move(s));
  return {};
}

// Points of a curve interpolated when thickening: the wall edges of curved faces and of ellipses and polylines.
constexpr int WALL_POINTS = 25;
// The most points such a curve through the offset of a curved face's edge is fitted through.
constexpr int WALL_POINTS_MOST = 769;
// Tag of the sheet's own side of a thickened sheet, of its offset copy, and of the first wall.
constexpr std::uint64_t BACK_TAG = 1;
constexpr std::uint64_t FRONT_TAG = 2;
// Each further wall takes the next number, counted on through all loops: a face with four edges
// gets walls 10 to 13.
constexpr std::uint64_t FIRST_WALL_TAG = 10;

Result<NurbsCurve> interpolated(const std::vector<Vec3>& points) {
  auto c = NurbsCurve::interpolate(points, 3);
  if (!c) return std::unexpected(Error::failed(c.error()));
  return std::move(*c);
}

// The edge's curve from lo to hi as a NURBS curve.
Result<NurbsCurve> base_curve(const Curve& curve, double lo, double hi) {
  // Expects lo <= hi. The result has its own parameter range, which need not be lo to hi, so
  // callers read t0() and t1() from it.
  if (curve.as<Curve::Line>()) return NurbsCurve::from_line(curve.eval(lo), curve.eval(hi));
  if (const auto* c = curve.as<Curve::Circle>()) {
    auto arc = NurbsCurve::from_circle_arc(c->f, c->r, lo, hi);
    if (!arc) return std::unexpected(Error::failed(arc.error()));
    return std::move(*arc);
  }
  if (const auto* n = curve.as<Curve::Nurbs>()) {
    // A copy, because the edge's curve is shared and const. It is cut at hi first, then at lo: a
    // domain 0 to 1 with range 0.25 to 0.75 becomes 0 to 0.75, then 0.25 to 0.75. A bound within
    // tol::PARAM of the curve's end needs no cut.
    NurbsCurve out = *n->c;
    if (hi < out.t1() - tol::PARAM)
      if (auto parts = out.split(hi)) out = std::move(parts->first);
    if (lo > out.t0() + tol::PARAM)
      if (auto parts = out.split(lo)) out = std::move(parts->second);
    return out;
  }
  // Other curve kinds are sampled at 25 even parameter steps, i / 24 of the range, so both ends
  // are included.
  std::vector<Vec3> points;
  points.reserve(WALL_POINTS);
  for (int i = 0; i < WALL_POINTS; ++i)
    points.push_back(curve.eval(lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(WALL_POINTS - 1)));
  return interpolated(points);
}

// The unit direction makes the parameter a length, so the segment runs from 0 to the distance
// between a and b. The points must differ, or there is no direction.
Curve line_from(Vec3 a, Vec3 b) { return Curve::Line{a, (b - a).unit()}; }

// The builder's body when it validates (open boundaries allowed when open), else Failed with the problems
// after the prefix.
Result<Solid> validated(Builder b, bool open, std::string_view prefix) {
  // An error from the builder is passed on as it is; the prefix goes only before problems found by
  // the validation.
  auto solid = std::move(b).checked();
  if (!solid) return solid;
  const auto problems = topo::validate::check(*solid, open);
  if (!problems.empty()) return std::unexpected(Error::failed(std::string(prefix) + topo::validate::joined(problems)));
  return solid;
}

}  // namespace

Result<Solid> checked_sheet(Solid solid) {
  const auto problems = topo::validate::check(solid, true);
  if (problems.empty()) return solid;
  return std::unexpected(Error::failed("invalid sheet: " + topo::validate::joined(problems)));
}

Result<Solid> sheet_from_profile(const profile::Profile& profile) {
  std::vector<std::vector<Piece>> loops;
  for (const auto& loop : sweep::split_loops(profile)) {
    std::vector<Piece> pieces;
    pieces.reserve(loop.size());
    for (const auto& tagged : loop) {
      auto placed = tagged.first.to_curve(profile.frame);
      pieces.push_back(Piece{std::move(placed.curve), placed.t0, placed.t1});
    }
    loops.push_back(std::move(pieces));
  }
  Builder b;
  b.face_from_curves(Surface::Plane{profile.frame}, false, loops, profile.end_cap_tag);
  auto solid = std::move(b).checked();
  if (!solid) return solid;
  return checked_sheet(std::move(*solid));
}

Result<std::vector<NurbsSurface>> open_patches(NurbsSurface surface) {
  std::vector<NurbsSurface> out;
  BASE_TRY(collect_patches(std::move(surface), out));
  return out;
}

Result<Solid> sheet_from_surface(NurbsSurface surface) {
  auto patches = open_patches(std::move(surface));
  BASE_TRY(patches);
  Builder b;
  for (auto& patch : *patches) {
    const auto [u, v] = patch.domain();
    // The transposed patch supplies the sides of constant v, because iso_u fixes the first
    // parameter and leaves the second running.
    const NurbsSurface across = patch.transposed();
    // The sides go once round the domain: u rising at the lowest v, v rising at the highest u,
    // then both back. For u in 0 to 1 and v in 0 to 2 the corners are (0,0), (1,0), (1,2), (0,2).
    // The last two pieces have t0 > t1, which means the curve is run backwards.
    const Piece sides[] = {
        {shared(across.iso_u(v.first)), u.first, u.second},
        {shared(patch.iso_u(u.second)), v.first, v.second},
        {shared(across.iso_u(v.second)), u.second, u.first},
        {shared(patch.iso_u(u.first)), v.second, v.first},
    };
    std::vector<Piece> loop;
    for (const Piece& p : sides) {
      const bool ends_meet = p.curve.eval(p.t0).distance(p.curve.eval(p.t1)) < tol::LINEAR;
      // A side shrunk to a point is left out, so a patch with a pole gets a loop of three pieces.
      // The length is asked for over an ascending range, hence the min and max.
      if (ends_meet && p.curve.length(std::min(p.t0, p.t1), std::max(p.t0, p.t1)) <= tol::LINEAR) continue;
      // Reached when a boundary closes on itself but the patch was not split there, for example
      // because the middle iso-line stays open.
      if (ends_meet)
        return std::unexpected(Error::invalid_input("the surface has a closed boundary curve that could not be split"));
      loop.push_back(p);
    }
    const std::vector<std::vector<Piece>> loops{std::move(loop)};
    // The patch is moved away here, so its domain and side curves have to be taken before this
    // point.
    b.face_from_curves(Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(patch))}, false, loops, 0);
  }
  auto solid = std::move(b).checked();
  if (!solid) return solid;
  return checked_sheet(std::move(*solid));
}

Result<Solid> wire_from_curves(std::span<const Piece> pieces) {
  Builder b;
  for (const Piece& p : pieces) {
    const Vec3 a = p.curve.eval(p.t0), e = p.curve.eval(p.t1);
    // The distance between the ends is all that counts, so a straight piece shorter than the
    // tolerance is refused too.
    if (a.distance(e) < tol::LINEAR)
      return std::unexpected(Error::invalid_input("wire pieces must not be closed; split them"));
    const std::size_t va = b.vertex(a), ve = b.vertex(e);
    b.edge_between(p.curve, va, ve, p.t0, p.t1);
  }
  return std::move(b).checked();
}

// All faces are rebuilt in one builder, since vertex and edge indices mean something only within
// their own body. Bodies become joined where the builder gives their faces the same edge.
Result<Solid> sew(std::span<const Solid> bodies) {
  Builder b;
  for (const Solid& body : bodies) {
    for (const topo::Face& f : body.faces) {
      std::vector<std::vector<topo::Coedge>> loops;
      loops.reserve(f.loops.size());
      for (const auto& loop : f.loops) {
        std::vector<topo::Coedge> rebuilt;
        rebuilt.reserve(loop.size());
        for (const topo::Coedge& ce : loop) {
          const topo::Edge& e = body.edge(ce.edge);
          // Ends and parameters are swapped together for a backward coedge: an edge from v0 to v1
          // over 0 to 5 is passed as v1 to v0 over 5 to 0.
          const std::size_t vs = ce.fwd ? e.v0 : e.v1, ve = ce.fwd ? e.v1 : e.v0;
          const double ts = ce.fwd ? e.t0 : e.t1, te = ce.fwd ? e.t1 : e.t0;
          const std::size_t a = b.vertex(body.vertex(vs)), z = b.vertex(body.vertex(ve));
          rebuilt.push_back(b.edge_between(e.curve, a, z, ts, te));
        }
        loops.push_back(std::move(rebuilt));
      }
      b.face_with_center(f.surface, f.reversed, std::move(loops), f.tag, f.uv_center.x, f.uv_center.y);
    }
  }
  return validated(std::move(b), true, "sewing produced an invalid body: ");
}

Result<Solid> thicken_sheet(const Solid& sheet, double thickness) {
  // Written as a negated test so that NaN is refused along with zero, negative and infinite
  // values.
  if (!(std::isfinite(thickness) && thickness > tol::LINEAR))
    return std::unexpected(Error::invalid_input("thickness must be positive, got " + base::display(thickness)));
  if (sheet.faces.size() != 1)
    return std::unexpected(Error::invalid_input("thicken_sheet expects a sheet with one face"));
  const topo::Face& face = sheet.faces[0];
  // The sign turns the offset round for a reversed face, so that the front surface lies on the
  // side to which the wall tops below are moved along normal_at.
  auto front_surface = offset::offset_surface(face.surface, thickness, face.reversed ? -1.0 : 1.0);
  BASE_TRY(front_surface);
  const bool planar = face.surface.as<Surface::Plane>() != nullptr;

  Builder b;
  std::vector<std::vector<topo::Coedge>> back_loops, front_loops;
  std::uint64_t wall_tag = FIRST_WALL_TAG;
  for (const auto& loop : face.loops) {
    std::vector<topo::Coedge> bottoms, tops;
    for (const topo::Coedge& ce : loop) {
      const topo::Edge& e = sheet.edge(ce.edge);
      // a and z are the parameters in loop order. base_curve wants them ascending, so the curve is
      // reversed afterwards for a backward coedge, and base then runs along the loop.
      const double a = ce.fwd ? e.t0 : e.t1, z = ce.fwd ? e.t1 : e.t0;
      auto base = base_curve(e.curve, std::min(a, z), std::max(a, z));
      BASE_TRY(base);
      if (z < a) base = base->reverse();
      const double s0 = base->t0(), s1 = base->t1();
      NurbsCurve top;
      if (planar) {
        // A plane has the same normal everywhere, so one shift taken at the middle of the edge
        // serves the whole curve.
        const Vec3 shift = face.normal_at(e.curve.eval((e.t0 + e.t1) * 0.5)) * thickness;
        top = base->map_points([&](Vec3 p) { return p + shift; });
      } else {
        // Through more points of the offset until the curve lies on the offset surface within the linear tolerance.
        std::vector<Vec3> points;
        // Doubling the steps keeps the earlier sample points and adds one between each pair: 25,
        // 49, 97, 193, 385, 769. The curve through 769 points is taken without measuring it, and
        // the final validation decides.
        for (int n = WALL_POINTS;; n = 2 * n - 1) {
          points.clear();
          for (int i = 0; i < n; ++i) {
            const Vec3 p = base->point(s0 + (s1 - s0) * static_cast<double>(i) / static_cast<double>(n - 1));
            points.push_back(p + face.normal_at(p) * thickness);
          }
          auto c = interpolated(points);
          BASE_TRY(c);
          top = std::move(*c);
          if (n >= WALL_POINTS_MOST ||
              topo::validate::curve_off_surface(shared(top), top.t0(), top.t1(), *front_surface) <= tol::LINEAR)
            break;
        }
      }
      const Surface wall = Surface::Nurbs{std::make_shared<const NurbsSurface>(NurbsSurface::ruled(*base, top))};
      const Vec3 p0 = base->point(s0), p1 = base->point(s1), q0 = top.point(top.t0()), q1 = top.point(top.t1());
      // The wall's loop goes p0 to p1 along the sheet edge, up to q1, back along the top to q0 and
      // down to p0. The bottom uses the edge's own curve, not its NURBS form.
      const topo::Coedge bottom = b.edge_between(e.curve, b.vertex(e.curve.eval(a)), b.vertex(e.curve.eval(z)), a, z);
      const topo::Coedge rising = b.edge_between(line_from(p1, q1), b.vertex(p1), b.vertex(q1), 0.0, p1.distance(q1));
      const topo::Coedge upper = b.edge_between(shared(top), b.vertex(q1), b.vertex(q0), top.t1(), top.t0());
      // The line is still drawn upwards from p0 and run backwards, so it matches the rising line
      // of the preceding coedge's wall, where the two walls meet.
      const topo::Coedge falling = b.edge_between(line_from(p0, q0), b.vertex(q0), b.vertex(p0), p0.distance(q0), 0.0);
      b.face(wall, false, {{bottom, rising, upper, falling}}, wall_tag++);
      bottoms.push_back(bottom);
      // The front face uses the top edge against the wall's direction, so the two faces run along
      // it in opposite ways.
      tops.push_back({upper.edge, !upper.fwd});
    }
    std::vector<topo::Coedge> back;
    back.reserve(bottoms.size());
    // Order and direction are both reversed to keep the loop connected: A, B, C becomes C, B, A,
    // each run backwards.
    for (auto it = bottoms.rbegin(); it != bottoms.rend(); ++it) back.push_back({it->edge, !it->fwd});
    back_loops.push_back(std::move(back));
    front_loops.push_back(std::move(tops));
  }
  // The sheet's own side is flipped to face away from the new material, while the front keeps the
  // sheet's orientation.
  b.face_with_center(face.surface, !face.reversed, std::move(back_loops), BACK_TAG, face.uv_center.x, face.uv_center.y);
  b.face_with_center(std::move(*front_surface), face.reversed, std::move(front_loops), FRONT_TAG, face.uv_center.x,
                     face.uv_center.y);
  // Open boundaries are not allowed here: back, front and walls must close up into a solid.
  return validated(std::move(b), false, "thicken produced an invalid solid: ");
}

}  // namespace cadkernel::ops::bodies
