// Faces that run all the way round a closed surface: loops that wind about the axis or the tube, and a
// parameter centre inside one loop.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "internal.hpp"

namespace cadkernel::io::step_read {

using geom::surface::Surface;
using math::Vec2;
using math::Vec3;

namespace {

using math::TWO_PI;
// Angle tolerance of the loop sampling; chords are unbounded.
constexpr double LOOP_TURN = 0.35;
// Points closer to the axis than this share of the samples' box diagonal have no angle.
constexpr double AXIS_SHARE = 1e-6;
// Offset of the inside point from the longest edge, as a share of its length.
constexpr double INSIDE_SHARE = 0.001;
// The loops of a B-spline face with holes must leave this share of a closed direction free for the seams.
constexpr double GAP_SHARE = 0.01;

// The points of one loop, coedge by coedge; shared ends appear twice.
std::vector<Vec3> loop_points(const topo::Solid& solid, std::span<const topo::Coedge> loop) {
  std::vector<Vec3> out;
  for (const topo::Coedge c : loop) {
    const topo::Edge& e = solid.edge(c.edge);
    auto ts = e.curve.sample(e.t0, e.t1, std::numeric_limits<double>::infinity(), LOOP_TURN);
    if (!c.fwd) std::reverse(ts.begin(), ts.end());
    for (const double t : ts) out.push_back(e.curve.eval(t));
  }
  return out;
}

// The whole turns of the cyclic list of angles.
double turns(std::span<const double> a) {
  const std::size_t n = a.size();
  double sum = -0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += math::unwrap_angle(a[(i + 1) % n], a[i]) - a[i];
  }
  return std::round(sum / TWO_PI);
}

// The cyclic list of angles turns a non-zero number of times.
bool winds(std::span<const double> a) { return turns(a) != 0.0; }

}  // namespace

bool is_tube_band(const topo::Solid& solid, const topo::Face& face) {
  if (!face.surface.as<Surface::Torus>()) return false;
  std::vector<double> vs;
  for (const auto& loop : face.loops) {
    vs.clear();
    for (const Vec3& p : loop_points(solid, loop)) vs.push_back(face.surface.uv(p).second);
    if (!vs.empty() && winds(vs)) return true;
  }
  return false;
}

bool is_band(const topo::Solid& solid, const topo::Face& face) {
  return axial_turns(solid, face).size() == 2;
}

std::vector<double> axial_turns(const topo::Solid& solid, const topo::Face& face) {
  std::vector<double> out;
  const math::Frame* f = detail::axis_frame(face.surface);
  if (!f || face.loops.empty()) return out;
  std::vector<std::vector<Vec3>> samples;
  math::BBox box;
  for (const auto& loop : face.loops) {
    samples.push_back(loop_points(solid, loop));
    for (const Vec3& p : samples.back()) box.grow(p);
  }
  const double e = box.is_empty() ? 0.0 : AXIS_SHARE * (box.max - box.min).length();
  std::vector<double> angles;
  for (const auto& pts : samples) {
    angles.clear();
    for (const Vec3& p : pts) {
      const Vec3 d = p - f->o;
      if (f->z.cross(d).length() <= e) continue;
      angles.push_back(std::atan2(f->y.dot(d), f->x.dot(d)));
    }
    if (const double t = angles.empty() ? 0.0 : turns(angles); t != 0.0) out.push_back(t);
  }
  return out;
}

int held_pole(const topo::Solid& solid, const topo::Face& face) {
  if (!face.surface.as<Surface::Sphere>()) return 0;
  const auto t = axial_turns(solid, face);
  if (t.size() != 1) return 0;
  // An outer loop runs counter-clockwise about the outward normal, which is +z at the north pole.
  return (t[0] > 0.0) != face.reversed ? 1 : -1;
}

std::optional<bool> patch_winding(const topo::Solid& solid, const topo::Face& face) {
  const auto* n = face.surface.as<Surface::Nurbs>();
  if (!n || face.loops.empty()) return std::nullopt;
  const geom::nurbs::surface::NurbsSurface& p = *n->s;
  const std::array<bool, 2> closed{detail::patch_closes(p, true), detail::patch_closes(p, false)};
  if (!closed[0] && !closed[1]) return std::nullopt;
  const auto dom = p.domain();
  std::vector<std::vector<std::pair<double, double>>> uvs;
  for (const auto& loop : face.loops) {
    uvs.emplace_back();
    for (const Vec3& q : loop_points(solid, loop)) uvs.back().push_back(p.closest_point(q));
  }
  std::vector<double> angles;
  for (const bool across_u : {true, false}) {
    const auto [lo, hi] = across_u ? dom.u : dom.v;
    if (!closed[across_u ? 0 : 1] || !(hi > lo)) continue;
    for (const auto& loop : uvs) {
      angles.clear();
      for (const auto& [u, v] : loop) angles.push_back(TWO_PI * ((across_u ? u : v) - lo) / (hi - lo));
      if (!angles.empty() && winds(angles)) return across_u;
    }
  }
  return std::nullopt;
}

std::optional<std::array<std::pair<double, double>, 2>> patch_hole_gaps(const topo::Solid& solid,
                                                                        const topo::Face& face) {
  const auto* n = face.surface.as<Surface::Nurbs>();
  if (!n || face.loops.empty()) return std::nullopt;
  const geom::nurbs::surface::NurbsSurface& p = *n->s;
  if (!detail::patch_closes(p, true) || !detail::patch_closes(p, false)) return std::nullopt;
  const auto dom = p.domain();
  const std::array<double, 2> lo{dom.u.first, dom.v.first};
  const std::array<double, 2> width{dom.u.second - dom.u.first, dom.v.second - dom.v.first};
  if (!(width[0] > 0.0) || !(width[1] > 0.0)) return std::nullopt;
  // Each loop unwrapped from its first point: its extent both ways, and its signed area.
  std::array<std::vector<std::pair<double, double>>, 2> extents;
  double area = 0.0;
  for (const auto& loop : face.loops) {
    std::array<double, 2> at{}, least{}, most{};
    std::array<double, 2> first{};
    bool started = false;
    for (const Vec3& q : loop_points(solid, loop)) {
      const auto [u, v] = p.closest_point(q);
      const std::array<double, 2> x{u, v};
      std::array<double, 2> next = x;
      if (started) {
        for (std::size_t k = 0; k < 2; ++k) {
          const double d = x[k] - at[k];
          next[k] = at[k] + (d - width[k] * std::round(d / width[k]));
        }
        area += at[0] * next[1] - next[0] * at[1];
      } else {
        first = next;
        least = most = next;
      }
      for (std::size_t k = 0; k < 2; ++k) least[k] = std::min(least[k], next[k]), most[k] = std::max(most[k], next[k]);
      at = next;
      started = true;
    }
    if (!started) return std::nullopt;
    // Back to the start: a loop that comes back displaced winds round the patch.
    for (std::size_t k = 0; k < 2; ++k)
      if (std::abs(at[k] - first[k]) > 0.5 * width[k]) return std::nullopt;
    area += at[0] * first[1] - first[0] * at[1];
    for (std::size_t k = 0; k < 2; ++k) extents[k].emplace_back(least[k], most[k]);
  }
  // Holes run clockwise about the face's side.
  if (!((face.reversed ? -area : area) < 0.0)) return std::nullopt;
  std::array<std::pair<double, double>, 2> gaps;
  for (std::size_t k = 0; k < 2; ++k) {
    // The extents from the rim, ascending, then the widest stretch between one's end and the next one's start.
    auto& e = extents[k];
    for (auto& [a, b] : e) {
      const double shift = width[k] * std::floor((a - lo[k]) / width[k]);
      a -= shift, b -= shift;
    }
    std::sort(e.begin(), e.end());
    double best = 0.0;
    double reach = e.front().second;
    for (std::size_t i = 1; i <= e.size(); ++i) {
      const double next = i < e.size() ? e[i].first : e.front().first + width[k];
      if (next - reach > best) best = next - reach, gaps[k] = {reach, next};
      if (i < e.size()) reach = std::max(reach, e[i].second);
    }
    if (!(best > GAP_SHARE * width[k])) return std::nullopt;
  }
  return gaps;
}

namespace detail {

bool patch_closes(const geom::nurbs::surface::NurbsSurface& p, bool across_u) {
  const auto dom = p.domain();
  for (int k = 0; k <= 4; ++k) {
    const double s = 0.25 * k;
    const double u = dom.u.first + s * (dom.u.second - dom.u.first), v = dom.v.first + s * (dom.v.second - dom.v.first);
    const double gap = across_u ? p.eval(dom.u.first, v).distance(p.eval(dom.u.second, v))
                                : p.eval(u, dom.v.first).distance(p.eval(u, dom.v.second));
    if (!(gap < tol::LINEAR)) return false;
  }
  return true;
}

}  // namespace detail

std::vector<int> held_poles(const topo::Solid& solid, const topo::Face& face) {
  const auto* sphere = face.surface.as<Surface::Sphere>();
  if (!sphere || face.loops.empty()) return {};
  const auto t = axial_turns(solid, face);
  if (t.size() > 1) return {};
  const math::Frame& f = sphere->f;
  const double near = AXIS_SHARE * sphere->r;
  std::array<bool, 2> on_boundary{false, false};
  std::vector<std::vector<Vec3>> samples;
  for (const auto& loop : face.loops) {
    samples.push_back(loop_points(solid, loop));
    for (const Vec3& p : samples.back())
      for (int k = 0; k < 2; ++k)
        if (p.distance(f.o + f.z * (k == 0 ? sphere->r : -sphere->r)) <= near) on_boundary[k] = true;
  }
  if (t.size() == 1) {
    const int side = held_pole(solid, face);
    if (on_boundary[side > 0 ? 0 : 1]) return {};
    return {side};
  }
  // No loop winds, so both poles lie on one side of the boundary. The area to the left of the loops, measured
  // from a pole, is positive when that side is the part of the sphere without the poles. It is taken from a
  // pole on the boundary when there is one, where the measure has no weight.
  const double s = on_boundary[1] && !on_boundary[0] ? -1.0 : 1.0;
  const Vec3 up = f.z * s, across = f.y * s;
  double area = -0.0;
  for (const auto& pts : samples) {
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec3 a = pts[i] - f.o, b = pts[(i + 1) % n] - f.o;
      const double la = std::atan2(across.dot(a), f.x.dot(a)), lb = std::atan2(across.dot(b), f.x.dot(b));
      const Vec3 m = a + b;
      const double len = m.length();
      if (!(len > 0.0)) continue;
      area += (1.0 - up.dot(m) / len) * (math::unwrap_angle(lb, la) - la);
    }
  }
  if (!((area < 0.0) != face.reversed) || area == 0.0) return {};
  std::vector<int> out;
  if (!on_boundary[0]) out.push_back(1);
  if (!on_boundary[1]) out.push_back(-1);
  return out;
}

Vec2 loop_center(const topo::Solid& solid, const topo::Face& face, std::span<const topo::Coedge> loop, double tol) {
  if (loop.empty()) return face.uv_center;
  std::size_t best = 0;
  double longest = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const topo::Edge& e = solid.edge(loop[i].edge);
    const double len = e.curve.length(e.t0, e.t1);
    if (len >= longest) {
      longest = len;
      best = i;
    }
  }
  const topo::Edge& e = solid.edge(loop[best].edge);
  const double tm = 0.5 * (e.t0 + e.t1);
  const Vec3 p = e.curve.eval(tm);
  const Vec3 t = loop[best].fwd ? e.curve.deriv(tm) : -e.curve.deriv(tm);
  const Vec3 side = face.normal_at(p).cross(t);
  const Vec3 q = p + side / side.length() * (INSIDE_SHARE * longest);
  const auto [u, v] = face.surface.uv(q);
  const auto [cu, cv] = face.surface.uv(face.surface.eval(u, v));
  topo::Face centred = face;
  centred.uv_center = Vec2{cu, cv};
  double umin = std::numeric_limits<double>::infinity(), vmin = umin, umax = -umin, vmax = -umin;
  for (const auto& s : topo::facepoly::loop_samples(solid, centred, loop, tol)) {
    umin = std::min(umin, s.uv.x);
    umax = std::max(umax, s.uv.x);
    vmin = std::min(vmin, s.uv.y);
    vmax = std::max(vmax, s.uv.y);
  }
  const Vec2 c{0.5 * (umin + umax), 0.5 * (vmin + vmax)};
  // No samples, or an edge without a side to step to: the face's own centre, which always reads back.
  return math::finite(c) ? c : face.uv_center;
}

}  // namespace cadkernel::io::step_read
