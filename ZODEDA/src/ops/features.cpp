// Feature tool bodies. Hole tools: the checks of a hole description in their fixed order, its half
// cross-section in the (radius, depth) plane, and a full revolution of it about the hole axis. Splitting
// and extruding up to a target: one large tool (half-space box, cylinder, sphere or long extrusion), one
// boolean, and the pieces that still touch the sketch plane.
#include "cadkernel/ops/features.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/freeform/section.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::features {

namespace {

using math::Vec2;

using math::PI;
// Open bounds of an included cone angle: (1e-6, π − 1e-6).
constexpr double MIN_CONE_ANGLE = tol::LINEAR;
constexpr double MAX_CONE_ANGLE = PI - tol::LINEAR;

bool cone_angle_ok(double a) { return std::isfinite(a) && a > MIN_CONE_ANGLE && a < MAX_CONE_ANGLE; }

// First crossing of the ray with one body, by distance along the ray.
std::optional<double> first_hit(const query::SolidIndex& index, math::Vec3 from, math::Vec3 dir) {
  const auto hits = index.ray_hits(from, dir).first;
  if (hits.empty()) return std::nullopt;
  return hits.front().t;
}

Error refuse(std::string text) { return Error::invalid_input(std::move(text)); }

// The hole's half cross-section as (radius, depth) corners, or the first refusal of the description.
Result<std::vector<Vec2>> cross_section(const HoleSpec& spec, double reach, double b) {
  const double d = spec.diameter;
  BASE_TRY(primitives::check_size("hole diameter", d));
  BASE_TRY(primitives::check_size("hole tool reach", reach));
  if (!(std::isfinite(b) && b >= 0.0)) return std::unexpected(refuse("hole lead-in " + base::display(b) + " must be 0 or more"));
  double H = reach;
  if (const auto* blind = std::get_if<HoleDepth::Blind>(&spec.depth.kind)) {
    BASE_TRY(primitives::check_size("hole depth", blind->depth));
    H = blind->depth;
  }
  if (spec.counterbore && spec.countersink)
    return std::unexpected(refuse("a hole has either a counterbore or a countersink"));
  if (spec.counterbore) {
    const auto [D, L] = *spec.counterbore;
    if (!(d < D && L > tol::LINEAR && H > L))
      return std::unexpected(refuse("counterbore " + base::display(D) + " x " + base::display(L) +
                                    " must be wider than the hole and shallower than it"));
  }
  if (spec.countersink) {
    const auto [D, theta] = *spec.countersink;
    if (!(d < D && cone_angle_ok(theta)))
      return std::unexpected(refuse("countersink " + base::display(D) + " at " + base::display(theta) +
                                    " rad must be wider than the hole"));
  }
  if (spec.tip_angle && !cone_angle_ok(*spec.tip_angle))
    return std::unexpected(refuse("drill point angle " + base::display(*spec.tip_angle) + " rad out of range"));

  const double h = d / 2.0;
  const double T = spec.tip_angle ? H + h / std::tan(*spec.tip_angle / 2.0) : H;
  if (spec.counterbore) {
    const auto [D, L] = *spec.counterbore;
    return std::vector<Vec2>{{0.0, -b}, {D / 2.0, -b}, {D / 2.0, L}, {h, L}, {h, H}, {0.0, T}};
  }
  if (spec.countersink) {
    const auto [D, theta] = *spec.countersink;
    const double c = (D / 2.0 - h) / std::tan(theta / 2.0);
    if (b > 0.0) return std::vector<Vec2>{{0.0, -b}, {D / 2.0, -b}, {D / 2.0, 0.0}, {h, c}, {h, H}, {0.0, T}};
    return std::vector<Vec2>{{0.0, -b}, {D / 2.0, 0.0}, {h, c}, {h, H}, {0.0, T}};
  }
  return std::vector<Vec2>{{0.0, -b}, {h, -b}, {h, H}, {0.0, T}};
}

// Tools are made this long: 4 × max(1, d + |c − o|) for the body's box of diagonal d and centre c. A body
// without faces has no centre; it counts as d = 0 at the origin o.
double reach(const topo::Solid& body, math::Vec3 o) {
  const math::BBox box = body.bbox();
  if (box.is_empty()) return 4.0;
  const double d = (box.max - box.min).length();
  const math::Vec3 c = 0.5 * (box.min + box.max);
  return 4.0 * std::max(1.0, d + (c - o).length());
}

using boolean::BoolOp;

Result<topo::Solid> combine(const topo::Solid& a, const topo::Solid& b, BoolOp op) {
  return boolean::boolean_with(a, b, op, {});
}

}  // namespace

Result<topo::Solid> hole_tool_led(const math::Frame& frame, const HoleSpec& spec, double reach, double b) {
  const auto pts = cross_section(spec, reach, b);
  BASE_TRY(pts);
  const std::size_t n = pts->size();
  std::vector<profile::Seg2> segs;
  std::vector<std::uint64_t> tags;
  segs.reserve(n);
  tags.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    segs.push_back(profile::Seg2::line((*pts)[i], (*pts)[(i + 1) % n]));
    tags.push_back(10 + i);
  }
  // The lead-in wall above a countersink takes the last tag so the cone, wall and bottom keep theirs.
  if (spec.countersink && b > 0.0) {
    tags.insert(tags.begin() + 1, tags.back());
    tags.pop_back();
  }
  const math::Frame plane = math::Frame::new_(frame.o, -frame.y, frame.x);
  auto p = profile::Profile::new_(plane, std::move(segs), {});
  BASE_TRY(p);
  auto tagged = std::move(*p).with_tags({std::move(tags)});
  BASE_TRY(tagged);
  return sweep::revolve(*tagged, 0.0, 0.0, 0.0, 1.0, 2.0 * PI);
}

std::vector<double> hole_lead_ins(std::span<const topo::Solid> bodies, std::span<const math::Frame> frames,
                                  double d) {
  std::vector<query::SolidIndex> index;
  index.reserve(bodies.size());
  for (const auto& b : bodies) index.push_back(query::SolidIndex::new_(b));
  std::vector<double> out;
  out.reserve(frames.size());
  for (const auto& f : frames) {
    const math::Vec3 up = -f.z;
    // Walk out of the material one body at a time, each step starting just past the last exit.
    double s = 0.0;
    for (std::size_t step = 0; step < index.size(); ++step) {
      const math::Vec3 p = f.o + (s + tol::SECOND) * up;
      const auto inside = std::find_if(index.begin(), index.end(),
                                       [&](const query::SolidIndex& i) { return i.classify(p) == topo::facepoly::Loc::In; });
      if (inside == index.end()) break;
      const auto exit = first_hit(*inside, p, up);
      if (!exit) break;
      s = (s + tol::SECOND) + *exit;
    }
    const math::Vec3 q = f.o + (s + tol::SECOND) * up;
    double next = INFINITY;
    for (const auto& i : index)
      if (const auto t = first_hit(i, q, up)) next = std::min(next, (s + tol::SECOND) + *t);
    const double clearance = std::isinf(next) ? d / 4.0 : std::min(d / 4.0, (next - s) / 2.0);
    out.push_back(s + clearance);
  }
  return out;
}

Result<topo::Solid> half_space(const math::Frame& frame, bool positive, double s) {
  BASE_TRY(primitives::finite_frame(frame));
  auto box = positive ? primitives::make_box({-s, -s, 0.0}, {s, s, s}) : primitives::make_box({-s, -s, -s}, {s, s, 0.0});
  BASE_TRY(box);
  return box->transformed(freeform::frame_transform(frame));
}

topo::Solid lumps_on_plane(const topo::Solid& solid, const math::Frame& frame) {
  const geom::surface::Surface plane{geom::surface::Surface::Plane{frame}};
  topo::Solid out;
  for (auto& lump : solid.lumps()) {
    const bool touches = std::any_of(lump.faces.begin(), lump.faces.end(),
                                     [&](const topo::Face& f) { return f.surface.same_as(plane).has_value(); });
    if (!touches) continue;
    out = out.faces.empty() ? std::move(lump) : out.merged(lump);
  }
  return out;
}

Result<topo::Solid> split_part(const topo::Solid& solid, const math::Frame& frame, bool positive) {
  BASE_TRY(primitives::finite_frame(frame));
  const auto side = half_space(frame, positive, reach(solid, frame.o));
  BASE_TRY(side);
  return combine(solid, *side, BoolOp::Intersect);
}

Result<std::pair<topo::Solid, topo::Solid>> split(const topo::Solid& solid, const math::Frame& frame) {
  auto part_below = split_part(solid, frame, false);
  BASE_TRY(part_below);
  auto part_above = split_part(solid, frame, true);
  BASE_TRY(part_above);
  return std::pair{std::move(*part_below), std::move(*part_above)};
}

Result<topo::Solid> extrude_up_to(const profile::Profile& profile, const topo::Solid& target) {
  BASE_TRY(primitives::finite_frame(profile.frame));
  const auto tool = sweep::extrude(profile, reach(target, profile.frame.o));
  BASE_TRY(tool);
  const auto rest = combine(*tool, target, BoolOp::Subtract);
  BASE_TRY(rest);
  auto kept = lumps_on_plane(*rest, profile.frame);
  if (kept.faces.empty()) return std::unexpected(Error::failed("nothing remains before the target"));
  return kept;
}

Result<topo::Solid> extrude_up_to_surface(const profile::Profile& profile, const geom::surface::Surface& surface) {
  using geom::surface::Surface;
  BASE_TRY(primitives::finite_frame(profile.frame));
  const auto* plane = surface.as<Surface::Plane>();
  const auto* cylinder = surface.as<Surface::Cylinder>();
  const auto* sphere = surface.as<Surface::Sphere>();
  if (plane) BASE_TRY(primitives::finite_frame(plane->f));
  if (cylinder) BASE_TRY(primitives::finite_frame(cylinder->f));
  if (sphere) BASE_TRY(primitives::finite_frame(sphere->f));

  const math::Vec3 o = profile.frame.o;
  const auto probe = sweep::extrude(profile, 1.0);
  BASE_TRY(probe);
  const double r = reach(*probe, o);
  if (!plane && !cylinder && !sphere)
    return std::unexpected(Error::invalid_input("extrude up to a cone or torus is not supported"));
  const math::Vec3 p = plane ? plane->f.o : cylinder ? cylinder->f.o : sphere->f.o;
  const double len = r + (p - o).length();

  Result<topo::Solid> tool = topo::Solid{};
  if (plane) {
    tool = half_space(plane->f, (o - plane->f.o).dot(plane->f.z) < 0.0, len);
  } else if (cylinder) {
    math::Frame f = cylinder->f;
    f.o = f.o - len * f.z;
    tool = primitives::make_cylinder(f, cylinder->r, 2.0 * len);
  } else {
    tool = primitives::make_sphere(sphere->f.o, sphere->r);
  }
  BASE_TRY(tool);
  const auto ext = sweep::extrude(profile, len);
  BASE_TRY(ext);
  // Beyond a plane is always cut away; a closed surface keeps the side the sketch origin lies on.
  const bool inside = !plane && surface.sdf(o) < 0.0;
  const auto result = combine(*ext, *tool, inside ? BoolOp::Intersect : BoolOp::Subtract);
  BASE_TRY(result);
  auto kept = lumps_on_plane(*result, profile.frame);
  if (kept.faces.empty()) return std::unexpected(Error::failed("the surface is not reached"));
  return kept;
}

}  // namespace cadkernel::ops::features
