// Rounded slots: a stadium extruded into the part at each centre, and a wider, shallower one for a
// counterbore.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/numtext.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/hole_place.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/holes.hpp"

namespace ombric_part::hole_place {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;
constexpr double SLOT_PI = std::numbers::pi;

// The stadium of the width about (u, v) on the plane, its long axis along d, raised by lead_in and cut
// depth + lead_in deep along -normal.
std::expected<Solid, std::string> stadium(const Frame& on, Vec3 d, ombric_sketch::model::Vec2 at, double half,
                                          double width, double depth, double lead_in) {
  // Starting above the plane and sweeping depth + lead_in leaves the floor at depth below the
  // plane: with a lead-in of 2 and a depth of 10, the sweep is 12 long.
  const Vec3 centre = on.o + on.x * at.x + on.y * at.y + on.z * lead_in;
  // The normal is reversed so that the sweep runs into the part. With x kept, that turns the
  // frame's y round, so the direction is measured again on this frame's axes instead of reusing
  // the caller's angle.
  const Frame frame = Frame::new_(centre, -on.z, on.x);
  const double dx = d.dot(frame.x);
  const double dy = d.dot(frame.y);
  const double theta = std::atan2(dy, dx);
  const double r = width / 2;
  // e is the centre of one end arc and s the half width across the slot. With half 5, width 4 and
  // d along x, e is (5, 0) and s is (0, 2).
  const Vec2 e{half * dx, half * dy};
  const Vec2 s{-r * dy, r * dx};
  const Vec2 back{-e.x, -e.y};
  // The loop runs counter-clockwise and each piece must start where the last one ended. In that
  // example: (-5,-2) to (5,-2), round to (5,2), back to (-5,2), and round again.
  std::vector<Seg2> loop{
      Seg2::line({back.x - s.x, back.y - s.y}, {e.x - s.x, e.y - s.y}),
      Seg2::arc(e, r, theta - SLOT_PI / 2, SLOT_PI),
      Seg2::line({e.x + s.x, e.y + s.y}, {back.x + s.x, back.y + s.y}),
      Seg2::arc(back, r, theta + SLOT_PI / 2, SLOT_PI),
  };
  auto profile = part::kernel(cadkernel::profile::Profile::new_(frame, std::move(loop), {}));
  if (!profile) return std::unexpected(std::move(profile.error()));
  return part::kernel(cadkernel::ops::sweep::extrude(*profile, depth + lead_in));
}

}  // namespace

// The length is measured between the centres of the end arcs, so a slot of length 10 and width 4
// is 14 long overall. One failed solid fails the whole call.
std::expected<Tools, std::string> slot_cutters(std::span<const Solid> bodies,
                                               const ombric_sketch::plane::SketchPlane& plane,
                                               std::span<const ombric_sketch::model::Vec2> centres,
                                               const cadkernel::ops::features::HoleSpec& spec, double length,
                                               double angle, double reach) {
  if (!(std::isfinite(length) && length > 0.0 && std::isfinite(angle)))
    return std::unexpected("a slot needs a positive length, not " + base::display(length));
  if (spec.countersink || spec.thread)
    return std::unexpected(std::string("slots can be plain or counterbored; turn off the countersink or thread"));
  const Frame on = bridge::frame_of(plane);
  const double cos_a = std::cos(angle);
  const double sin_a = std::sin(angle);
  const Vec3 d = on.x * cos_a + on.y * sin_a;
  const auto* blind = std::get_if<cadkernel::ops::features::HoleDepth::Blind>(&spec.depth.kind);
  // Any depth that isn't blind cuts as far as reach, which the caller has to make long enough.
  const double depth = blind != nullptr ? blind->depth : reach;
  const double half = length / 2;

  Tools out;
  out.reserve(centres.size() * (spec.counterbore ? 2 : 1));
  for (std::size_t k = 0; k < centres.size(); ++k) {
    const auto c = centres[k];
    // The lead-in is asked for at both arc centres and the middle, and the largest serves the
    // whole slot, since material may stand higher at one end than at the other.
    const ombric_sketch::model::Vec2 ends[3] = {
        {c.x - half * cos_a, c.y - half * sin_a}, {c.x + half * cos_a, c.y + half * sin_a}, c};
    std::vector<Frame> frames;
    for (const auto& p : ends) frames.push_back(Frame::new_(on.o + on.x * p.x + on.y * p.y, -on.z, on.x));
    const auto leads = cadkernel::ops::features::hole_lead_ins(bodies, frames, spec.diameter);
    double lead_in = 0.0;
    for (const double l : leads) lead_in = std::max(lead_in, l);

    auto slot = stadium(on, d, c, half, spec.diameter, depth, lead_in);
    if (!slot) return std::unexpected(std::move(slot.error()));
    // Even tags go to slots and odd ones to seats, so centre 3 gets 6 and 7. A slot's tag thus
    // stays the same whether or not there is a counterbore.
    part::retag_instance(*slot, 2 * k);
    out.emplace_back(std::move(*slot), feature::Mode::Cut);
    if (spec.counterbore) {
      // The seat shares the slot's arc centres and only its width differs, which leaves a ledge of
      // equal width all the way round.
      auto seat = stadium(on, d, c, half, spec.counterbore->first, spec.counterbore->second, lead_in);
      if (!seat) return std::unexpected(std::move(seat.error()));
      part::retag_instance(*seat, 2 * k + 1);
      out.emplace_back(std::move(*seat), feature::Mode::Cut);
    }
  }
  return out;
}

}  // namespace ombric_part::hole_place
