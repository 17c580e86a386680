// Modelled ISO metric threads: the coarse pitch of a rod or hole, the checked start of a thread at a
// picked circular rim, and the groove swept along a helix and cut into the body, with an optional
// chamfer at the start.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "cadkernel/control.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/named.hpp"

namespace ombric_part::thread {

// Thread depth 5H/8 as a fraction of the pitch.
inline constexpr double THREAD_DEPTH = 0.5412658773652742;
// Major minus basic minor diameter of an internal thread, as a fraction of the pitch.
inline constexpr double MINOR_STEP = 1.0825317547305484;
// More turns than this are refused before any helix is made.
inline constexpr double MAX_TURNS = 10000.0;

struct CoarseRow {
  double pitch = 0.0;
  double nominal = 0.0;
};

// The checked start of a thread; lengths in the part's unit.
struct ThreadStart {
  cadkernel::math::Vec3 centre;  // centre of the picked rim
  cadkernel::math::Vec3 axis;    // unit, from the rim into the material along the cylinder
  cadkernel::math::Vec3 start;   // the rim's point at the start of its parameter range
  double radius = 0.0;
  double major = 0.0;
  double pitch = 0.0;
  double length = 0.0;
  bool internal = false;  // a hole
};

// The coarse-pitch row nearest the diameter (millimetres): by nominal for a rod, by basic minor diameter
// for a hole; the first row wins a tie.
CoarseRow coarse_pitch(bool internal, double diameter);

// The thread that can start at the edge, or the sentence saying why none can. Pitch and length are used
// only when their custom flags are set; both are in the unit's lengths.
std::expected<ThreadStart, std::string> thread_start_in(const cadkernel::topo::Solid& body, std::size_t edge,
                                                        bool custom_pitch, bool custom_length,
                                                        feature::LengthUnit unit, double pitch, double length);

// The body with the thread cut in, or the sentence saying why it cannot be; the same arguments always
// give the same body. The control's stop flag ends the cut with "stopped" in the sentence.
std::expected<cadkernel::topo::Solid, std::string> cut_thread_in(const cadkernel::topo::Solid& body, std::size_t edge,
                                                                 bool custom_pitch, bool custom_length,
                                                                 bool left_handed, bool chamfer,
                                                                 const cadkernel::control::Control& control,
                                                                 feature::LengthUnit unit, double pitch,
                                                                 double length);

// The ring that bevels the rim's corner: a triangle in the plane of `radial` and `axis` through the
// centre, legs `size` + `overshoot`, revolved a full turn about the axis.
std::expected<cadkernel::topo::Solid, std::string> start_chamfer(cadkernel::math::Vec3 centre,
                                                                 cadkernel::math::Vec3 axis,
                                                                 cadkernel::math::Vec3 radial, bool internal,
                                                                 double radius, double size, double overshoot);

}  // namespace ombric_part::thread
