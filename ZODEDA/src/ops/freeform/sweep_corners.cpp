// Framed solid sweeps along paths with sharp corners next to curved pieces: the path cut at those corners,
// each sub-path swept on its own, every corner filled by two extensions of the profile cut at the mitre
// plane, and everything united.
#include <algorithm>
#include <cmath>

#include "base/try.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "sweep_path.hpp"

namespace cadkernel::ops::freeform {

using geom::nurbs::curve::NurbsCurve;
using math::Frame;
using math::Transform;
using math::Vec3;

namespace {

// Corner extensions reach this many profile radii (times 1 + tan of half the turn) past the joint.
constexpr double CORNER_REACH = 1.5;

// The farthest point of the outer loop's polygon from the frame origin, in plane coordinates.
double profile_radius(const profile::Profile& profile) {
  double r = 0.0;
  for (const math::Vec2 p : profile::loop_polygon(profile.outer)) r = std::max(r, p.length());
  return r;
}

Result<NurbsCurve> joined(std::span<const NurbsCurve> pieces) {
  auto c = NurbsCurve::join(pieces);
  if (!c) return std::unexpected(fail(c.error()));
  return std::move(*c);
}

// The part of the solid behind the plane through origin with normal n; "left nothing" when none is.
Result<topo::Solid> behind(const topo::Solid& solid, Vec3 origin, Vec3 n, Vec3 x_hint) {
  auto cut = query::half_space(solid, Frame::new_(origin, n, x_hint));
  BASE_TRY(cut);
  if (!*cut) return std::unexpected(fail("a sweep corner extension left nothing"));
  return std::move(**cut);
}

}  // namespace

Result<topo::Solid> split_at_corners(const profile::Profile& profile, std::span<const NurbsCurve> pieces,
                                     std::span<const std::size_t> corners) {
  auto whole = joined(pieces);
  BASE_TRY(whole);
  if (is_closed(*whole))
    return std::unexpected(fail("closed sweep paths with sharp corners next to curved segments are not supported"));
  const double radius = profile_radius(profile);
  std::vector<topo::Solid> parts;
  parts.reserve(3 * corners.size() + 1);
  Frame h = profile.frame;
  std::size_t begin = 0;
  for (std::size_t s = 0; s <= corners.size(); ++s) {
    const std::size_t end = s < corners.size() ? corners[s] : pieces.size();
    auto sub = joined(pieces.subspan(begin, end - begin));
    BASE_TRY(sub);
    auto swept = sweep_along_framed(profile.on_plane(h), *sub, std::nullopt);
    BASE_TRY(swept);
    parts.push_back(std::move(*swept));
    if (end == pieces.size()) break;

    auto frames = fitted_sweep_frames(h, *sub, segments_reach(sweep::split_loops(profile).front()), SWEEP_DEGREE);
    BASE_TRY(frames);
    const Frame e = frames->back().back();
    const auto b = pieces[end].tangent(pieces[end].t0());
    if (!b) return std::unexpected(fail("degenerate path"));
    const auto mitre = miter_normal(e.z, *b);
    BASE_TRY(mitre);
    const auto [n, c] = *mitre;
    const Transform r = rotation_between(e.z, *b);
    const Frame next{e.o, r.apply_dir(e.x), r.apply_dir(e.y), *b};
    const double reach = CORNER_REACH * radius * (1.0 + std::sqrt(1.0 - c * c) / c);
    auto ahead = sweep::extrude(profile.on_plane(e), reach);
    BASE_TRY(ahead);
    auto back = sweep::extrude(profile.on_plane(next), -reach);
    BASE_TRY(back);
    auto ahead_cut = behind(*ahead, e.o, n, e.x);
    BASE_TRY(ahead_cut);
    auto back_cut = behind(*back, e.o, -n, e.x);
    BASE_TRY(back_cut);
    parts.push_back(std::move(*ahead_cut));
    parts.push_back(std::move(*back_cut));
    h = next;
    begin = end;
  }
  return transform::union_all(parts);
}

}  // namespace cadkernel::ops::freeform
