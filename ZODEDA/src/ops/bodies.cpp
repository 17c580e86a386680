// Sheet and wire bodies and sewing: every result is assembled in a fresh builder and passed
// through the sheet check, so no body with unmatched or broken edges leaves here.
#include "cadkernel/ops/bodies.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "base/try.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::ops::bodies {

using geom::curve::Curve;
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
  return s.transposed().iso_u(vm).length(u.first, u.second) > tol::LINEAR;
}

// Halvings along one path before a surface that keeps closing is refused; one per direction is the rule.
constexpr int MAX_HALVINGS = 8;

Result<void> collect_patches(NurbsSurface s, std::vector<NurbsSurface>& out, int depth = 0) {
  const auto [u, v] = s.domain();
  const bool closed_u = closed_in_u(s);
  NurbsSurface t = s.transposed();
  const bool closed_v = !closed_u && closed_in_u(t);
  if ((closed_u || closed_v) && depth == MAX_HALVINGS)
    return std::unexpected(Error::invalid_input("could not split a closed surface"));
  if (closed_u) {
    auto halves = s.split_u(0.5 * (u.first + u.second));
    if (!halves) return std::unexpected(Error::invalid_input("could not split a closed surface"));
    if (auto ok = collect_patches(std::move(halves->first), out, depth + 1); !ok) return ok;
    return collect_patches(std::move(halves->second), out, depth + 1);
  }
  if (closed_v) {
    auto halves = t.split_u(0.5 * (v.first + v.second));
    if (!halves) return std::unexpected(Error::invalid_input("could not split a closed surface"));
    if (auto ok = collect_patches(halves->first.transposed(), out, depth + 1); !ok) return ok;
    return collect_patches(halves->second.transposed(), out, depth + 1);
  }
  out.push_back(std::move(s));
  return {};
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
    const NurbsSurface across = patch.transposed();
    const Piece sides[] = {
        {shared(across.iso_u(v.first)), u.first, u.second},
        {shared(patch.iso_u(u.second)), v.first, v.second},
        {shared(across.iso_u(v.second)), u.second, u.first},
        {shared(patch.iso_u(u.first)), v.second, v.first},
    };
    std::vector<Piece> loop;
    for (const Piece& p : sides) {
      const bool ends_meet = p.curve.eval(p.t0).distance(p.curve.eval(p.t1)) < tol::LINEAR;
      if (ends_meet && p.curve.length(std::min(p.t0, p.t1), std::max(p.t0, p.t1)) <= tol::LINEAR) continue;
      if (ends_meet)
        return std::unexpected(Error::invalid_input("the surface has a closed boundary curve that could not be split"));
      loop.push_back(p);
    }
    const std::vector<std::vector<Piece>> loops{std::move(loop)};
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
    if (a.distance(e) < tol::LINEAR)
      return std::unexpected(Error::invalid_input("wire pieces must not be closed; split them"));
    const std::size_t va = b.vertex(a), ve = b.vertex(e);
    b.edge_between(p.curve, va, ve, p.t0, p.t1);
  }
  return std::move(b).checked();
}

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
  auto solid = std::move(b).checked();
  if (!solid) return solid;
  const auto problems = topo::validate::check(*solid, true);
  if (!problems.empty())
    return std::unexpected(Error::failed("sewing produced an invalid body: " + topo::validate::joined(problems)));
  return solid;
}

}  // namespace cadkernel::ops::bodies
