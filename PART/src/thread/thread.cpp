// Modelled threads: the start read from a picked rim, the 60° groove swept along a helix held square to the
// axis, and the cut with its optional start chamfer.
#include "ombric_part/thread.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/numtext.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/hole_presets.hpp"
#include "ombric_part/messages.hpp"

namespace ombric_part::thread {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

constexpr double THREAD_OVERSHOOT = 0.05;        // of the pitch, beyond the body surface
constexpr double THREAD_FLANK = 0.5773502691896256;  // tan 30°
constexpr double THREAD_SAME = 1e-6;
constexpr double THREAD_NO_AREA = 1e-300;
constexpr double THREAD_LONGER = 1.000001;

// Every cylinder face continuing the picked one: its radius, axis and axis line agree.
bool thread_continues(const cadkernel::geom::surface::Surface::Cylinder& c, const ThreadStart& s) {
  // Tolerances scale with the radius: at radius 5, radii and axis lines may differ by 0.000005.
  // Axes pointing opposite ways still agree, since only the length of their cross product counts.
  // `s` needs its radius, axis and centre filled in first.
  const double r = s.radius;
  if (!(std::fabs(c.r - r) <= r * THREAD_SAME)) return false;
  if (!(c.f.z.cross(s.axis).length() <= THREAD_SAME)) return false;
  const Vec3 d = c.f.o - s.centre;
  return (d - s.axis * d.dot(s.axis)).length() <= r * THREAD_SAME;
}

// The modulo joins the last corner to the first, so callers list each corner once, in order round
// the loop.
cadkernel::Result<cadkernel::profile::Profile> thread_loop(const Frame& frame, std::span<const Vec2> corners) {
  std::vector<cadkernel::profile::Seg2> segs;
  segs.reserve(corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    segs.push_back(cadkernel::profile::Seg2::line(corners[i], corners[(i + 1) % corners.size()]));
  }
  return cadkernel::profile::Profile::new_(frame, std::move(segs), {});
}

}  // namespace

// `diameter` is in millimetres, as `thread_start_in` passes it. A rod is matched by the nominal
// size, a hole by the nominal less MINOR_STEP pitches. The nearest row wins however far off it is,
// and the strict comparison keeps the earlier row on a tie: with 6 listed before 8, a rod of 7
// takes 6. The table must not be empty.
CoarseRow coarse_pitch(bool internal, double diameter) {
  const auto rows = hole_presets::coarse_pitches();
  const auto size = [&](const hole_presets::CoarsePitch& row) {
    return internal ? row.nominal - MINOR_STEP * row.pitch : row.nominal;
  };
  const hole_presets::CoarsePitch* best = &rows.front();
  double best_d = std::fabs(size(*best) - diameter);
  for (const auto& row : rows) {
    const double d = std::fabs(size(row) - diameter);
    if (d < best_d) {
      best = &row;
      best_d = d;
    }
  }
  return {best->pitch, best->nominal};
}

std::expected<ThreadStart, std::string> thread_start_in(const Solid& body, std::size_t edge, bool custom_pitch,
                                                        bool custom_length, feature::LengthUnit unit, double pitch,
                                                        double length) {
  // An index past the end becomes null just like an edge that is not a circle, so both get the
  // same message and the code below indexes `edges` only with a valid number.
  const auto* rim = edge < body.edges.size() ? body.edges[edge].curve.as<cadkernel::geom::curve::Curve::Circle>()
                                             : nullptr;
  if (rim == nullptr) return std::unexpected(std::string("a thread starts at a circular edge; pick the rim of a rod or a hole"));
  using Cylinder = cadkernel::geom::surface::Surface::Cylinder;
  const auto uses = body.edge_faces();
  const Cylinder* cylinder = nullptr;
  std::size_t face = 0;
  for (const auto& use : uses[edge]) {
    if (const auto* c = body.faces[use.face].surface.as<Cylinder>()) {
      cylinder = c;
      face = use.face;
      break;
    }
  }
  if (cylinder == nullptr) {
    return std::unexpected(std::string("pick an edge of a cylindrical face (a rod or a hole) to thread"));
  }

  ThreadStart s;
  const auto& e = body.edges[edge];
  s.centre = rim->f.o;
  s.start = e.curve.eval(e.t0);
  s.radius = cylinder->r;
  s.axis = cylinder->f.z;
  const auto integrals = cadkernel::integrate::face_integrals_about(body, face, Vec3{});
  const Vec3 centroid = integrals.area > THREAD_NO_AREA ? integrals.area_moment / integrals.area : Vec3{};
  // The axis must point from the rim into the cylinder, because the available length, the chamfer
  // and the groove are all laid out along it. The face's centroid tells which way that is.
  if ((centroid - s.centre).dot(s.axis) < 0.0) s.axis = s.axis * -1.0;
  // At a hole the face normal points back towards the axis, against the radius, so the product is
  // negative.
  s.internal = (s.start - s.centre).dot(body.faces[face].normal_at(s.start)) < 0.0;

  const double mm = feature::mm_per_unit(unit);
  // A custom pitch is already in the design's unit. The table works in millimetres, so the
  // diameter is converted going in and the pitch coming out: in inches, a row's 1.5 becomes 1.5 /
  // 25.4, about 0.059.
  s.pitch = custom_pitch ? pitch : coarse_pitch(s.internal, 2.0 * s.radius * mm).pitch / mm;
  if (!(std::isfinite(s.pitch) && s.pitch > 0.0)) {
    return std::unexpected("the thread pitch must be positive, not " + base::display(s.pitch));
  }
  // At this depth the groove would reach the rod's axis. A hole is cut outwards and has no such
  // limit.
  if (!s.internal && s.radius <= THREAD_DEPTH * s.pitch) {
    return std::unexpected("a pitch of " + callout::shown(s.pitch) + " " + std::string(messages::unit_word(unit)) +
                           " is too coarse for this rod; use a finer pitch");
  }
  // A hole's wall is the inner diameter of its thread, so the step that `coarse_pitch` takes off
  // is added back here.
  s.major = s.internal ? 2.0 * s.radius + MINOR_STEP * s.pitch : 2.0 * s.radius;

  // The wall may be split into several faces, so the room is the farthest vertex along the axis
  // among all faces continuing the picked one: ends at 12 and 20 give 20. This needs the final
  // axis direction.
  double available = 0.0;
  for (const auto& f : body.faces) {
    const auto* c = f.surface.as<Cylinder>();
    if (c == nullptr || !thread_continues(*c, s)) continue;
    for (const auto& loop : f.loops) {
      for (const auto& co : loop) {
        const auto& ed = body.edges[co.edge];
        for (const std::size_t v : {ed.v0, ed.v1}) {
          available = std::max(available, (body.vertices[v] - s.centre).dot(s.axis));
        }
      }
    }
  }
  s.length = custom_length ? length : available;
  if (!(std::isfinite(s.length) && s.length > 0.0)) {
    return std::unexpected("the thread length must be positive, not " + base::display(s.length));
  }
  if (s.length > available * THREAD_LONGER) {
    return std::unexpected("the thread (" + base::display(s.length) + ") is longer than the cylinder (" +
                           base::display(available) + "); shorten it");
  }
  return s;
}

std::expected<Solid, std::string> start_chamfer(Vec3 centre, Vec3 axis, Vec3 radial, bool internal, double radius,
                                                double size, double overshoot) {
  const double r = radius, k = size, e = overshoot;
  // In this frame u runs along `radial` and v along `axis`, which must be perpendicular unit
  // vectors. The sloping side is a 45° bevel, and the overshoot keeps the other two sides off the
  // body's surfaces. For a rod with r = 5, k = 1 and e = 0.1 the slope runs from (3.9, -0.1) to
  // (5.1, 1.1), crossing the end plane at (4, 0) and the cylinder at (5, 1).
  const Frame frame = Frame::new_(centre, radial.cross(axis), radial);
  const std::vector<Vec2> rod{{r - k - e, -e}, {r + e, k + e}, {r + e, -e}};
  const std::vector<Vec2> hole{{r - e, k + e}, {r + k + e, -e}, {r - e, -e}};
  auto profile = thread_loop(frame, internal ? hole : rod);
  if (!profile) return std::unexpected(profile.error().display());
  auto ring = cadkernel::ops::sweep::revolve(*profile, 0.0, 0.0, 0.0, 1.0, 2.0 * std::numbers::pi);
  if (!ring) return std::unexpected(ring.error().display());
  return std::move(*ring);
}

std::expected<Solid, std::string> cut_thread_in(const Solid& body, std::size_t edge, bool custom_pitch,
                                                bool custom_length, bool left_handed, bool chamfer,
                                                const cadkernel::control::Control& control, feature::LengthUnit unit,
                                                double pitch, double length) {
  const auto s = thread_start_in(body, edge, custom_pitch, custom_length, unit, pitch, length);
  if (!s) return std::unexpected(s.error());
  const double p = s->pitch;
  const Vec3 a = s->axis;

  // The groove starts one pitch outside the rim and runs the length and one pitch more.
  const double turns = s->length / p + 1.0;
  if (!(turns <= MAX_TURNS)) {
    return std::unexpected("a pitch of " + base::display(p) + " " + std::string(messages::unit_word(unit)) +
                           " is too fine for a thread this long; use a coarser pitch");
  }
  const Frame axis_frame = Frame::new_(s->centre - a * p, a, s->start - s->centre);
  auto helix = cadkernel::geom::nurbs::curve::NurbsCurve::helix(axis_frame, left_handed, s->radius, p, turns);
  if (!helix) return std::unexpected(std::move(helix.error()));

  const Vec3 at = helix->point(helix->t0());
  const auto tangent = helix->tangent(helix->t0());
  if (!tangent) return std::unexpected(std::string("the thread's helix has no direction"));
  const Vec3 q = at - (axis_frame.o + a * (at - axis_frame.o).dot(a));
  // The section's plane contains the axis, and its normal is turned to agree with the helix.
  // Threads of opposite hand therefore get opposite v directions, which changes nothing because
  // the corners are symmetric about v = 0.
  Vec3 n = a.cross(q);
  if (n.dot(*tangent) < 0.0) n = n * -1.0;
  const Frame section_frame = Frame::new_(at, n, q);

  const double side = s->internal ? 1.0 : -1.0;
  // Half widths at the groove's mouth and root. The mouth widens along the flank over the
  // overshoot, so the width at the body's surface stays right: for a rod at pitch 2, w = 0.875 +
  // 0.0577 and f = 0.25. Each flank closes in by 0.3125 of the pitch, so a 30° flank needs
  // THREAD_DEPTH to be 0.3125 / tan 30°, about 0.5413.
  const double w = (s->internal ? 0.75 : 0.875) * p / 2.0 + THREAD_OVERSHOOT * p * THREAD_FLANK;
  const double f = (s->internal ? 0.125 : 0.25) * p / 2.0;
  // `side` sends the root outwards for a hole and inwards for a rod; the mouth lies the overshoot
  // the other way, off the wall, so the tool breaks cleanly through the surface.
  const double base_u = -THREAD_OVERSHOOT * side * p, root_u = THREAD_DEPTH * side * p;
  const std::vector<Vec2> corners{{base_u, -w}, {root_u, -f}, {root_u, f}, {base_u, w}};
  auto section = thread_loop(section_frame, corners);
  if (!section) return std::unexpected(section.error().display());
  auto groove = cadkernel::ops::freeform::sweep_along_framed(*section, *helix,
                                                             cadkernel::ops::freeform::SweepAxis{axis_frame.o, a});
  if (!groove) return std::unexpected(groove.error().display());

  using cadkernel::ops::boolean::BoolOp;
  Solid target = body;
  if (chamfer) {
    const double q_length = q.length();
    // The bevel goes 0.1 of the pitch deeper than the groove, so at the rim the groove's root lies
    // within the chamfer.
    auto tool = start_chamfer(s->centre, a, q / q_length, s->internal, s->radius, THREAD_DEPTH * p + 0.1 * p,
                              THREAD_OVERSHOOT * p);
    if (!tool) return std::unexpected(std::move(tool.error()));
    auto bevelled = cadkernel::ops::boolean::boolean_with(target, *tool, BoolOp::Subtract, control);
    if (!bevelled) {
      // A stop is not a chamfer that does not fit.
      if (bevelled.error().is_cancelled()) return std::unexpected(std::string("the thread could not be cut into this body (stopped)"));
      return std::unexpected(std::string("the thread's start chamfer does not fit; turn the chamfer off"));
    }
    target = std::move(*bevelled);
  }
  auto cut = cadkernel::ops::boolean::boolean_with(target, *groove, BoolOp::Subtract, control);
  if (!cut) return std::unexpected("the thread could not be cut into this body (" + cut.error().display() + ")");
  return std::move(*cut);
}

}  // namespace ombric_part::thread
