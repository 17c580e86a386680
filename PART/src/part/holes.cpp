// Hole cutters and teardrop roofs: the tool bodies of the "hole", "sketch_hole" and "teardrop" features.
#include "ombric_part/part/holes.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_expr/format.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::ops::features::HoleDepth;
using cadkernel::ops::features::HoleSpec;
using cadkernel::topo::Solid;

// Up-to faces nearly along the drilling direction, or this close ahead, are not ahead of the hole.
constexpr double HOLE_PARALLEL = 1e-9;
constexpr double HOLE_AHEAD = 1e-6;
// The steepest teardrop flank, from vertical: 80°.
constexpr double TEARDROP_MAX_ANGLE = 1.3962634015954636;
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
// Number of equal steps along the wall; rays stand at the seven inner divisions, none at the ends.
constexpr int TEARDROP_RAYS = 8;

std::string teardrop_degrees(double degrees) {
  namespace ef = ombric_expr::format;
  return ef::fmt(ef::Kind::Angle, ef::MESSAGE_STYLE, 0, degrees);
}

}  // namespace

// Mixes key into each face tag in place, so tools built alike can be told apart. The callers pass
// the position in their input list, so reordering that list changes which tags a tool gets.
void retag_instance(Solid& tool, std::uint64_t key) {
  for (auto& face : tool.faces) face.tag = cadkernel::topo::naming::salted_tag(face.tag, key);
}

// Builds one cutter per centre, in the order of centres. The first failure returns its message and
// drops the cutters already made.
std::expected<Eval, std::string> hole_cutters(std::span<const Solid> bodies,
                                              const ombric_sketch::plane::SketchPlane& plane,
                                              std::span<const ombric_sketch::model::Vec2> centres,
                                              const HoleSpec& spec, const std::optional<feature::FaceRef>& up_to,
                                              bool reverse) {
  if (centres.empty()) return std::unexpected(std::string("a hole needs a centre"));
  std::optional<Frame> stop;
  if (up_to) {
    const auto at = refs::resolve_face(bodies, *up_to);
    if (!at) return std::unexpected(at.error());
    const auto* flat =
        bodies[at->body].faces[at->index].surface.as<cadkernel::geom::surface::Surface::Plane>();
    if (flat == nullptr) return std::unexpected(std::string("a hole goes up to a flat face; pick a flat one"));
    stop = flat->f;
  }
  const Frame on = bridge::frame_of(plane);
  // Drilling runs against the plane's normal unless reversed.
  const Vec3 direction = reverse ? on.z : -on.z;

  std::vector<Frame> frames;
  frames.reserve(centres.size());
  for (const auto& c : centres) frames.push_back(Frame::new_(on.o + on.x * c.x + on.y * c.y, direction, on.x));
  std::vector<double> lead_ins = reverse ? std::vector<double>(frames.size(), 0.0)
                                         : cadkernel::ops::features::hole_lead_ins(bodies, frames, spec.diameter);

  cadkernel::math::BBox box;
  for (const Solid& body : bodies) {
    for (std::size_t f = 0; f < body.faces.size(); ++f) box.grow(cadkernel::topo::facepoly::face_bbox(body, f));
  }
  const double diagonal = box.is_empty() ? 0.0 : (box.max - box.min).length();
  // Meaningful only when the box is not empty, which the reach below tests before using it.
  const Vec3 middle = (box.min + box.max) * 0.5;

  Eval out;
  out.tools.reserve(frames.size());
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const Vec3 c = frames[k].o;
    HoleSpec used = spec;
    if (stop) {
      const double u = stop->z.dot(direction);
      // Distance from the centre along the drilling direction to the face's plane. For a plane at
      // z = 0 with normal +z, a centre at z = 10 and direction -z, u is -1 and v is -10 / -1 = 10.
      const double v = stop->z.dot(stop->o - c) / u;
      // The negated comparisons also reject NaN, and the test of u discards a v that was divided
      // by zero or nearly so.
      if (!(std::abs(u) > HOLE_PARALLEL) || !(v > HOLE_AHEAD))
        return std::unexpected(fmt::format("the face is not ahead of hole {}; pick a face it runs into", k + 1));
      // The distance to the face replaces whatever depth the spec had, and the third thread value
      // is capped to it.
      used.depth = HoleDepth::Blind{v};
      if (used.thread) (*used.thread)[2] = std::min((*used.thread)[2], v);
    }
    // No point of the box is farther from the centre than diagonal plus the distance to its
    // middle, so four times that passes through the bodies. A diagonal of 10 and a distance of 5
    // give 60; the least reach is 4.
    const double reach = box.is_empty() ? 4.0 : 4.0 * std::max(diagonal + (middle - c).length(), 1.0);
    auto cutter = kernel(cadkernel::ops::features::hole_tool_led(frames[k], used, reach, lead_ins[k]));
    if (!cutter) return std::unexpected(std::move(cutter.error()));
    retag_instance(*cutter, k);
    out.tools.emplace_back(std::move(*cutter), feature::Mode::Cut);
  }
  return out;
}

// Makes one roof prism per wall, running along the hole's axis and pointing towards up. The angle
// is in radians from vertical; clearance is kept below material above the hole where the height
// limits allow.
std::expected<Eval, std::string> teardrops(std::span<const Solid> bodies, std::span<const feature::FaceRef> walls,
                                           Vec3 up, double angle, double clearance) {
  using Cylinder = cadkernel::geom::surface::Surface::Cylinder;
  if (walls.empty()) return std::unexpected(std::string("pick the round walls of the holes to give pointed tops"));
  // Written as a negation so that a NaN angle is refused as well.
  if (!(angle > 0.0 && angle <= TEARDROP_MAX_ANGLE)) {
    return std::unexpected("a teardrop's sides lean from 0° to " + teardrop_degrees(80) + " from vertical, not " +
                           teardrop_degrees(angle * DEGREES_PER_RADIAN));
  }
  const double up_length = up.length();
  if (!(up_length > 0.0) || !std::isfinite(up_length))
    return std::unexpected(std::string("the teardrop needs an up direction"));

  // One ray index per body, built when a wall on it first needs one.
  std::vector<std::unique_ptr<cadkernel::query::SolidIndex>> indices(bodies.size());
  Eval out;
  out.tools.reserve(walls.size());
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const auto at = refs::resolve_face(bodies, walls[i]);
    if (!at) return std::unexpected(at.error());
    const Solid& body = bodies[at->body];
    const auto& face = body.faces[at->index];
    const auto* cylinder = face.surface.as<Cylinder>();
    // The reversed flag tells the wall of a hole from the outside of a shaft.
    if (cylinder == nullptr || !face.reversed)
      return std::unexpected(std::string("a teardrop goes on the round wall of a hole"));
    const Vec3 axis = cylinder->f.z;
    const double r = cylinder->r;
    const Vec3 o = cylinder->f.o;
    const Vec3 w = up - axis * up.dot(axis);
    // w is the part of up square to the axis. It must not vanish, since it gives the profile its x
    // direction and is divided by its length below; the limit scales with up, which need not be a
    // unit vector.
    if (w.length() <= up_length * 1e-6)
      return std::unexpected(std::string("this hole points straight up, so it prints round without a teardrop"));

    const auto [lo, hi] = refs::extent_along(body, at->index, axis, r * 0.01);
    // Slides the axis point to the wall's low end: with axis +z, o at z = 7 and lo = 2, base lies
    // at z = 2.
    const Vec3 base = o + axis * (lo - axis.dot(o));
    const Frame frame = Frame::new_(base, axis, w);
    // The flanks touch the circle at (side, ±across) and meet at height q. For r = 5 and 45°, side
    // and across are 3.54 and q is 7.07.
    const double q = r / std::sin(angle);
    const double side = r * std::sin(angle);
    const double across = r * std::cos(angle);

    if (!indices[at->body]) indices[at->body] = std::make_unique<cadkernel::query::SolidIndex>(cadkernel::query::SolidIndex::new_(body));
    const Vec3 upward = w / w.length();
    double roof = INFINITY;
    for (int k = 1; k < TEARDROP_RAYS; ++k) {
      const Vec3 from = base + axis * ((hi - lo) * k / TEARDROP_RAYS);
      const auto hits = indices[at->body]->ray_hits(from, upward).first;
      for (const auto& hit : hits) {
        // Hits up to about r are the hole's own wall. The break relies on hits coming nearest
        // first, and roof keeps the lowest over the rays.
        if (hit.t > 1.000001 * r) {
          roof = std::min(roof, hit.t);
          break;
        }
      }
    }
    std::vector<cadkernel::math::Vec2> corners{{0.0, 0.0}, {side, -across}};
    // The height stays between r and q. With r = 5 and q = 7.07, a roof at 7 and clearance 0.5
    // give 6.5; with no roof hit the full point is used.
    const double height = std::isfinite(roof) ? std::min(std::max(roof - clearance, r), q) : q;
    if (height >= q) {
      corners.push_back({q, 0.0});
    } else {
      // Half the width of the flat top, where the flanks reach that height: 3.54 * 0.57 / 3.54 =
      // 0.57 for height 6.5. The angle limit keeps q above side, so the divisor is not zero.
      const double c = across * (q - height) / (q - side);
      corners.push_back({height, -c});
      corners.push_back({height, c});
    }
    corners.push_back({side, across});
    std::vector<cadkernel::profile::Seg2> loop;
    for (std::size_t p = 0; p < corners.size(); ++p)
      loop.push_back(cadkernel::profile::Seg2::line(corners[p], corners[(p + 1) % corners.size()]));
    auto profile = kernel(cadkernel::profile::Profile::new_(frame, std::move(loop), {}));
    if (!profile) return std::unexpected(std::move(profile.error()));
    // The prism starts at base and is hi - lo long, so it covers the wall's own extent along the
    // axis.
    auto roof_tool = kernel(cadkernel::ops::sweep::extrude_regions({&*profile, 1}, hi - lo));
    if (!roof_tool) return std::unexpected(std::move(roof_tool.error()));
    retag_instance(*roof_tool, i);
    out.tools.emplace_back(std::move(*roof_tool), feature::Mode::Cut);
  }
  return out;
}

}  // namespace ombric_part::part
