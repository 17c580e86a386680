// Ruled freeform faces carried on along their rulings, so that their offsets reach past their old ends.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "openings.hpp"

namespace cadkernel::ops::offset {

using geom::nurbs::surface::Net;
using geom::nurbs::surface::NurbsSurface;
using geom::nurbs::surface::WeightNet;
using geom::surface::Surface;
using math::Vec3;

namespace {

// Rulings longer than this many times the reach are carried on by the reach; shorter ones by this share.
constexpr double MOST = 0.25;
// The mesh a body from carried rulings must close up in before it is returned.
constexpr double SOUND_CHORD = 0.01;
constexpr double SOUND_ANGLE = 0.3;

// s carried on by reach past both ends of its two-row direction (v, or u when `across_u`), with the knots
// moved out so the old parameters keep their points.
std::optional<NurbsSurface> carried(const NurbsSurface& s, double reach, bool across_u) {
  const NurbsSurface t = across_u ? s.transposed() : s;
  if (t.degree_v() != 1 || t.knots_v().size() != 4) return std::nullopt;
  const Net& ctrl = t.ctrl();
  const WeightNet& w = t.weights();
  double shortest = INFINITY;
  for (std::size_t i = 0; i < ctrl.size(); ++i) {
    if (ctrl[i].size() != 2 || w[i][0] != w[i][1]) return std::nullopt;
    shortest = std::min(shortest, ctrl[i][0].distance(ctrl[i][1]));
  }
  if (!(shortest > tol::LINEAR)) return std::nullopt;
  const double v0 = t.knots_v()[0], v1 = t.knots_v()[3], span = v1 - v0;
  const double e = std::min(MOST, reach / shortest);  // share of the span added at each end
  Net moved = ctrl;
  for (std::size_t i = 0; i < ctrl.size(); ++i) {
    const Vec3 d = ctrl[i][1] - ctrl[i][0];
    moved[i][0] = ctrl[i][0] - d * e;
    moved[i][1] = ctrl[i][1] + d * e;
  }
  const double a = v0 - e * span, b = v1 + e * span;
  auto out = NurbsSurface::new_(t.degree_u(), 1, t.knots_u(), {a, a, b, b}, std::move(moved), w);
  if (!out) return std::nullopt;
  return across_u ? out->transposed() : *out;
}

}  // namespace

bool sound(const topo::Solid& solid) {
  if (!topo::validate::check(solid, false).empty()) return false;
  const tess::Mesh mesh = tess::tessellate(solid, {SOUND_CHORD, SOUND_ANGLE});
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> sides;
  for (const auto& t : mesh.triangles)
    for (int k = 0; k < 3; ++k) ++sides[{t[k], t[(k + 1) % 3]}];
  for (const auto& [side, n] : sides) {
    const auto back = sides.find({side.second, side.first});
    if (n != 1 || back == sides.end() || back->second != 1) return false;
  }
  return !mesh.triangles.empty();
}

std::optional<topo::Solid> carried_rulings(const topo::Solid& solid, double reach) {
  std::optional<topo::Solid> out;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto* n = solid.faces[f].surface.as<Surface::Nurbs>();
    if (!n) continue;
    auto c = carried(*n->s, reach, false);
    if (!c) c = carried(*n->s, reach, true);
    if (!c) continue;
    if (!out) out = solid;
    out->faces[f].surface = Surface{Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*c))}};
  }
  return out;
}

}  // namespace cadkernel::ops::offset
