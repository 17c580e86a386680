// Hole standards: ISO metric coarse and fine pitches, metric clearance and counterbore sizes, inch screws
// and pipe taps, and the `HoleSpec` values made from them. Millimetres and radians throughout.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/ops/features.hpp"

namespace ombric_part::hole_presets {

using cadkernel::ops::features::HoleDepth;
using cadkernel::ops::features::HoleSpec;

// Which clearance column a clearance hole reads; the inch table has close and free columns, and Normal and
// Loose both read free.
enum class Fit : std::uint8_t { Close = 0, Normal = 1, Loose = 2 };

struct CoarsePitch {
  double nominal;
  double pitch;
};

// Clearances by fit index: 0 close, 1 normal, 2 loose.
struct MetricHole {
  double nominal;
  double counterbore_diameter;
  double counterbore_depth;
  std::array<double, 3> clearance;
  double countersink_diameter;
};

struct InchScrew {
  std::string_view name;
  double major;
  double unc_tpi;
  double unf_tpi;
  double unc_tap;
  double unf_tap;
  double close;
  double normal;
  double counterbore_diameter;
  double counterbore_depth;
};

struct PipeThread {
  std::string_view name;
  double diameter;
  double pitch;
  double tap_drill;
};

// Drill point of 118° and countersink of 90°, in radians.
inline constexpr double DRILL_POINT = 2.059488517353309;
inline constexpr double COUNTERSINK_ANGLE = 1.5707963267948966;

std::span<const CoarsePitch> coarse_pitches();
std::span<const MetricHole> metric_holes();
std::span<const InchScrew> inch_screws();
std::span<const PipeThread> pipe_threads();

std::expected<const InchScrew*, std::string> inch_screw(std::string_view name);
// A countersunk clearance hole of an M2 to M12 size; `fit` is 0, 1 or 2.
std::expected<HoleSpec, std::string> countersunk(int fit, HoleDepth depth, double nominal);
// An M2 to M12 tapped hole at the coarse pitch; a blind hole drills three pitches deeper than the thread.
std::expected<HoleSpec, std::string> tapped(bool blind, double nominal, double length);
std::expected<HoleSpec, std::string> tapped_pitch(bool blind, double nominal, double pitch, double length);
// The coarse pitch, then the fine ones; empty for a size without a coarse pitch.
std::vector<double> pitches(double nominal);
std::expected<HoleSpec, std::string> pipe_tap(std::string_view name, double depth);
// The first row within the tolerance in both diameter and pitch, or null.
const PipeThread* pipe_thread(double diameter, double pitch, double tolerance);

}  // namespace ombric_part::hole_presets
