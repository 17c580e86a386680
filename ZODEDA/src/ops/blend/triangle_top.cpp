// The three top edges of a right prism over a triangle filleted by any size up to the triangle's inradius, built
// from the body's closed description. Drawn in by s from every side the top stays a triangle, the top's image
// under the homothety about the incentre by (ρ − s)/ρ; each side's round is the quarter cylinder of radius s
// between the side at s below the top and the drawn-in side, and two rounds meet in the vertical plane through
// the corner's bisector along a quarter ellipse: from the corner s below the top (its half-axis there s over the
// sine of half the corner's angle) up to the drawn-in corner (its half-axis s). At the inradius the top closes to
// the incentre. (Edge by edge the second and third rounds' sections, taken at the middles of the edges the rounds
// before them leave, fall off a scalene triangle's top well short of its inradius.)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/naming.hpp"
#include "common.hpp"
#include "prism.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using topo::builder::Piece;

namespace {

std::uint64_t round_tag(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t m =
      topo::naming::salted_tag(FILLET_KIND, topo::naming::salted_tag(std::max(a, b), std::min(a, b)));
  // The tool's faces are salted by m; the round is its first profile segment's.
  return topo::naming::salted_tag(10, m);
}

// The body at size s, the top drawn in to the corners inner (all the incentre where it closes).
Result<topo::Solid> rounded(const Prism& p, double s, const std::array<Vec3, 3>& inner, bool closed) {
  topo::builder::Builder b;
  const Vec3 drop = p.up * s;
  std::array<Vec3, 3> low;
  for (std::size_t k = 0; k < 3; ++k) low[k] = p.top[k] - drop;
  // The quarter ellipse at corner k, from s below the corner up to the drawn-in corner.
  const auto ellipse = [&](std::size_t k) {
    const Vec3 centre = inner[k] - drop;
    const Vec3 out = low[k] - centre;
    const Vec3 u = out.unit();
    return Piece{Curve::Ellipse{Frame::new_(centre, u.cross(p.up), u), out.length(), s}, 0.0, math::PI / 2};
  };
  const std::vector<std::vector<Piece>> bottom{
      about({segment(p.foot[0], p.foot[1]), segment(p.foot[1], p.foot[2]), segment(p.foot[2], p.foot[0])}, p.down)};
  b.face_from_curves(Surface::Plane{Frame::new_(p.foot[0], p.down, p.down.any_perp())}, false, bottom, p.bottom_tag);
  if (!closed) {
    const std::vector<std::vector<Piece>> top{
        {segment(inner[0], inner[1]), segment(inner[1], inner[2]), segment(inner[2], inner[0])}};
    b.face_from_curves(Surface::Plane{Frame::new_(inner[0], p.up, p.up.any_perp())}, false, top, p.top_tag);
  }
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t l = (k + 1) % 3;
    const Vec3 d = (p.top[l] - p.top[k]).unit();
    const Vec3 n = d.cross(p.up);
    const std::vector<std::vector<Piece>> side{about(
        {segment(p.foot[k], p.foot[l]), segment(p.foot[l], low[l]), segment(low[l], low[k]), segment(low[k], p.foot[k])},
        n)};
    b.face_from_curves(Surface::Plane{Frame::new_(p.foot[k], n, d)}, false, side, p.side_tag[k]);
    std::vector<Piece> round{segment(low[k], low[l]), ellipse(l)};
    if (!closed) round.push_back(segment(inner[l], inner[k]));
    round.push_back(backwards(ellipse(k)));
    const Vec3 mid = (n + p.up).unit();
    const std::vector<std::vector<Piece>> loops{about(std::move(round), mid)};
    b.face_from_curves(Surface::Cylinder{Frame::new_(inner[k] - drop, d, -mid), s}, false, loops,
                       round_tag(p.top_tag, p.side_tag[k]));
  }
  return std::move(b).checked();
}

}  // namespace

std::optional<Result<topo::Solid>> fillet_triangle_top(const topo::Solid& solid, std::span<const std::size_t> edges,
                                                       const Blend& blend) {
  if (!blend.is_fillet() || edges.size() != 3) return std::nullopt;
  const auto prism = as_prism(solid, edges);
  if (!prism) return std::nullopt;
  const Prism& p = *prism;
  std::array<double, 3> side;
  for (std::size_t k = 0; k < 3; ++k) side[k] = p.top[k].distance(p.top[(k + 1) % 3]);
  const double perimeter = side[0] + side[1] + side[2];
  const double area = (p.top[1] - p.top[0]).cross(p.top[2] - p.top[0]).length() / 2.0;
  const double rho = 2.0 * area / perimeter;
  // The incentre: the corners weighed by the sides across from them.
  const Vec3 centre = (p.top[0] * side[1] + p.top[1] * side[2] + p.top[2] * side[0]) / perimeter;
  // The top's narrowest: its least height.
  const double narrowest = 2.0 * area / std::max({side[0], side[1], side[2]});
  double least_height = INFINITY;
  for (std::size_t k = 0; k < 3; ++k) least_height = std::min(least_height, (p.top[k] - p.foot[k]).dot(p.up));
  const double s = blend.size();
  // Past the radius by more than rounding, or the sides left lower than the touching distance: the edges' own.
  if (!(s <= rho + tol::LINEAR) || !(least_height - s > tol::SECOND)) return std::nullopt;
  const auto inner_at = [&](double size) {
    std::array<Vec3, 3> out;
    const double scale = std::max(rho - size, 0.0) / rho;
    for (std::size_t k = 0; k < 3; ++k) out[k] = centre + (p.top[k] - centre) * scale;
    return out;
  };
  const auto left = [&](double size) { return narrowest * std::max(rho - size, 0.0) / rho; };
  if (left(s) >= LEAST_KEPT) return rounded(p, s, inner_at(s), false);
  // The volume: the prism less the slab of the top s deep, put back drawn in, t = ρ − s (see the closed form's
  // ∫ over the slab of the top's area drawn in by s − √(s² − h²)).
  const auto volume = [&](double size) {
    const double t = rho - size;
    const double w1 = math::PI * size * size / 4.0, w2 = 2.0 * size * size * size / 3.0;
    return area * (-size + (t * t * size + 2.0 * t * w1 + w2) / (rho * rho));
  };
  double prism_volume = 0.0;
  for (std::size_t k = 0; k < 3; ++k) prism_volume += area * (p.top[k] - p.foot[k]).dot(p.up) / 3.0;
  // The top narrower than the builder holds: closed at the radius where that keeps the volume.
  if (std::abs(volume(rho) - volume(std::min(s, rho))) <= 0.5 * VOLUME_PRECISION * (prism_volume + volume(s)))
    return rounded(p, rho, inner_at(rho), true);
  // The largest size, rounded down at a decimal, that keeps the top.
  const double keeps = rho - rho * LEAST_KEPT / narrowest;
  std::string smaller;
  for (double unit = 1e-6; unit < 1.0; unit *= 10.0) {
    const double at = std::floor(keeps / unit) / std::round(1.0 / unit);
    if (at > 0.0 && left(at) >= LEAST_KEPT) {
      smaller = fmt::format("; a size of {} or less keeps it", base::display(at));
      break;
    }
  }
  return std::unexpected(edge_error(edges.back(), fmt::format("the rounds leave of the top a face narrower than the "
                                                              "linear tolerance, yet closing it would change the "
                                                              "volume{}, and one of {} closes it",
                                                              smaller, base::display(rho))));
}

}  // namespace cadkernel::ops::blend
