// Mapping of boundary point chains into a face's parameter plane.
#include "cadkernel/tess/chain.hpp"

#include <cmath>
#include <optional>

#include "base/panic.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::tess::chain {

using geom::surface::Surface;
using math::Vec2;
using math::Vec3;

double unwrap(double x, double c) { return math::unwrap_angle(x, c); }

namespace {

// The share of the gap to the previous point past which a continued point's distance from the surface sends it to
// the global search.
constexpr double CROWDED_SHARE = 0.1;

// Which parameter a pole leaves undefined.
enum class Undefined { None, U, V };

Undefined pole_at(const Surface& s, const std::vector<std::pair<Vec3, bool>>& nurbs_poles, Vec3 p) {
  auto off_axis = [&](const math::Frame& f) {
    const Vec3 d = p - f.o;
    return std::hypot(d.dot(f.x), d.dot(f.y)) < tol::LINEAR;
  };
  if (const auto* c = s.as<Surface::Cone>()) return off_axis(c->f) ? Undefined::U : Undefined::None;
  if (const auto* sp = s.as<Surface::Sphere>()) return off_axis(sp->f) ? Undefined::U : Undefined::None;
  if (s.as<Surface::Nurbs>())
    for (const auto& [q, row] : nurbs_poles)
      if ((p - q).length() < tol::LINEAR) return row ? Undefined::V : Undefined::U;
  return Undefined::None;
}

}  // namespace

std::vector<ChainPoint> map_chain(const Surface& s, Vec2 center, std::span<const Vec3> pts) {
  std::vector<ChainPoint> out;
  map_chain_into(s, center, pts, out);
  return out;
}

void map_chain_into(const Surface& s, Vec2 center, std::span<const Vec3> pts, std::vector<ChainPoint>& out,
                    std::span<const Vec2> interior) {
  out.clear();
  const std::size_t n = pts.size();
  if (n == 0) return;
  const auto* nurbs = s.as<Surface::Nurbs>();
  if (!interior.empty() && (nurbs || interior.size() + 2 != n))
    base::panic("chain mapping: known interior parameters do not fit the chain");
  const std::vector<std::pair<Vec3, bool>> nurbs_poles = nurbs ? nurbs->s->poles() : std::vector<std::pair<Vec3, bool>>{};
  const bool unwrap_u = s.as<Surface::Cylinder>() || s.as<Surface::Cone>() || s.as<Surface::Sphere>() || s.as<Surface::Torus>();
  const bool unwrap_v = s.as<Surface::Torus>() != nullptr;
  const Undefined first = pole_at(s, nurbs_poles, pts[0]);
  const Undefined last = n > 1 ? pole_at(s, nurbs_poles, pts[n - 1]) : first;

  // Every point's (u, v) in place; the last is dropped at the end unless it is a pole.
  out.resize(n);
  auto global = [&](Vec3 p) {
    const auto [u, v] = s.uv(p);
    return Vec2{unwrap_u ? unwrap(u, center.x) : u, unwrap_v ? unwrap(v, center.y) : v};
  };
  const bool backwards = first != Undefined::None && last == Undefined::None;
  std::optional<Vec2> prev;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = backwards ? n - 1 - k : k;
    Vec2& uv = out[i].uv;
    out[i].at = i;
    if (nurbs && prev) {
      const auto [u, v] = nurbs->s->closest_point_from(pts[i], prev->x, prev->y);
      const double off = (nurbs->s->eval(u, v) - pts[i]).length();
      uv = off > tol::SECOND ? global(pts[i]) : Vec2{u, v};
      // Newton from the previous point stalls where the surface's parameters crowd (a derivative vanishing at a
      // corner): left a fair share of the gap to that point away, the point would take the previous one's
      // parameters and fold the boundary there. The global search is taken when it lands nearer.
      const std::size_t before = backwards ? i + 1 : i - 1;
      if (!(off > tol::SECOND) && off > CROWDED_SHARE * (pts[i] - pts[before]).length()) {
        const Vec2 g = global(pts[i]);
        if ((nurbs->s->eval(g.x, g.y) - pts[i]).length() < off) uv = g;
      }
    } else if (!interior.empty() && i > 0 && i + 1 < n) {
      uv = interior[i - 1];
    } else {
      uv = global(pts[i]);
    }
    prev = uv;
  }
  auto repair = [](Vec2& at, Vec2 from, Undefined which) {
    if (which == Undefined::U) at.x = from.x;
    if (which == Undefined::V) at.y = from.y;
  };
  if (n > 1) {
    repair(out[0].uv, out[1].uv, first);
    repair(out[n - 1].uv, out[n - 2].uv, last);
  }
  if (last == Undefined::None) out.pop_back();
}

}  // namespace cadkernel::tess::chain
