// The standards tables and the `HoleSpec` values made from them.
#include <algorithm>
#include <cmath>

#include "base/numtext.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/hole_presets.hpp"

namespace ombric_part::hole_presets {

namespace {

// The basic minor diameter is the major diameter less this many pitches.
constexpr double ISO_PROFILE = 1.0825317547305484;

// Reaches further than the METRIC table: M1.6 and the sizes above M12 have a pitch here but no
// hole row, so tapped_pitch refuses them.
constexpr CoarsePitch COARSE[] = {
    {1.6, 0.35}, {2, 0.4},   {2.5, 0.45}, {3, 0.5},  {4, 0.7},  {5, 0.8},  {6, 1},    {8, 1.25},
    {10, 1.5},   {12, 1.75}, {14, 2},     {16, 2},   {18, 2.5}, {20, 2.5}, {22, 2.5}, {24, 3},
    {27, 3},     {30, 3.5},  {36, 4},     {42, 4.5}, {48, 5},   {64, 6},
};

// Only the first count pitches are real. The rest of the array is zero, so code that ignores count
// would offer a pitch of 0.
struct FinePitches {
  double nominal;
  std::array<double, 3> pitches;
  std::size_t count;
};
constexpr FinePitches FINE[] = {
    {2, {0.25}, 1}, {2.5, {0.35}, 1},  {3, {0.35}, 1},           {4, {0.5}, 1},           {5, {0.5}, 1},
    {6, {0.75}, 1}, {8, {1, 0.75}, 2}, {10, {1.25, 1, 0.75}, 3}, {12, {1.5, 1.25, 1}, 3},
};

// Rows are found by exact size. The inner three numbers are the clearance diameters, in the order
// that the fit argument of countersunk picks them.
constexpr MetricHole METRIC[] = {
    {2, 4.3, 2.4, {2.2, 2.4, 2.6}, 4.4}, {2.5, 5, 2.9, {2.7, 2.9, 3.1}, 5.5},  {3, 6, 3.4, {3.2, 3.4, 3.6}, 6.72},
    {4, 8, 4.4, {4.3, 4.5, 4.8}, 8.96},  {5, 10, 5.4, {5.3, 5.5, 5.8}, 11.2},  {6, 11, 6.4, {6.4, 6.6, 7}, 13.44},
    {8, 15, 8.6, {8.4, 9, 10}, 17.92},   {10, 18, 10.6, {10.5, 11, 12}, 22.4}, {12, 20, 12.6, {13, 13.5, 14.5}, 26.88},
};

// Names are the lookup keys and lengths are in millimetres, so 1/4 stands as 6.35. The refusal
// text in inch_screw lists the rows in this order.
constexpr InchScrew INCH[] = {
    {"#2", 2.1844, 56, 64, 1.778, 1.778, 2.1844, 2.5781, 4.7625, 2.1844},
    {"#4", 2.8448, 40, 48, 2.2606, 2.3749, 2.8702, 3.2639, 5.55625, 2.8448},
    {"#6", 3.5052, 32, 40, 2.7051, 2.8702, 3.5687, 3.7973, 7.14375, 3.5052},
    {"#8", 4.1656, 32, 36, 3.4544, 3.4544, 4.2164, 4.4958, 7.9375, 4.1656},
    {"#10", 4.826, 24, 32, 3.7973, 4.0386, 4.8514, 5.1054, 9.525, 4.826},
    {"1/4", 6.35, 20, 28, 5.1054, 5.4102, 6.5278, 6.7564, 11.1125, 6.35},
    {"5/16", 7.9375, 18, 24, 6.5278, 6.9088, 8.2042, 8.4328, 13.49375, 7.9375},
    {"3/8", 9.525, 16, 24, 7.9375, 8.4328, 9.8044, 10.0838, 15.875, 9.525},
    {"1/2", 12.7, 13, 20, 10.715625, 11.509375, 13.096875, 13.49375, 20.6375, 12.7},
};

// Pitches are written as 25.4 over the threads per inch, which gives millimetres: 14 threads make
// about 1.814.
constexpr PipeThread PIPE[] = {
    {"1/16 NPT", 7.9375, 25.4 / 27, 6.2484},  {"1/8 NPT", 10.287, 25.4 / 27, 8.6106},
    {"1/4 NPT", 13.716, 25.4 / 18, 11.1125},  {"3/8 NPT", 17.145, 25.4 / 18, 14.684375},
    {"1/2 NPT", 21.336, 25.4 / 14, 18.25625}, {"3/4 NPT", 26.67, 25.4 / 14, 23.415625},
    {"1 NPT", 33.401, 25.4 / 11.5, 29.36875}, {"Rc 1/8", 9.728, 25.4 / 28, 8.4},
    {"Rc 1/4", 13.157, 25.4 / 19, 11.2},      {"Rc 3/8", 16.662, 25.4 / 19, 14.75},
    {"Rc 1/2", 20.955, 25.4 / 14, 18.25},     {"Rc 3/4", 26.441, 25.4 / 14, 23.75},
    {"Rc 1", 33.249, 25.4 / 11, 30},
};

std::string not_in_table(double nominal) {
  return "M" + base::display(nominal) + " is not in the hole table; pick M2 to M12";
}

// Compares exactly, so a size that has picked up a rounding error finds no row. The pointer aims
// into a constant table and stays valid.
const MetricHole* metric_row(double nominal) {
  for (const auto& row : METRIC)
    if (row.nominal == nominal) return &row;
  return nullptr;
}

}  // namespace

std::span<const CoarsePitch> coarse_pitches() { return COARSE; }
std::span<const MetricHole> metric_holes() { return METRIC; }
std::span<const InchScrew> inch_screws() { return INCH; }
std::span<const PipeThread> pipe_threads() { return PIPE; }

// The name must match to the character.
std::expected<const InchScrew*, std::string> inch_screw(std::string_view name) {
  for (const auto& row : INCH)
    if (row.name == name) return &row;
  std::string list;
  // Stops one short, because the last name is joined on with "or" below.
  for (std::size_t i = 0; i + 1 < std::size(INCH); ++i) {
    if (i > 0) list += ", ";
    list += INCH[i].name;
  }
  return std::unexpected(std::string(name) + " is not in the inch hole table; pick " + list + " or " +
                         std::string(INCH[std::size(INCH) - 1].name));
}

// fit indexes the clearance diameters and must be 0, 1 or 2; for M6, a fit of 1 gives a 6.6 hole.
// The depth is passed on as given.
std::expected<HoleSpec, std::string> countersunk(int fit, HoleDepth depth, double nominal) {
  const auto* row = metric_row(nominal);
  if (row == nullptr) return std::unexpected(not_in_table(nominal));
  HoleSpec spec;
  spec.diameter = row->clearance[static_cast<std::size_t>(fit)];
  spec.depth = depth;
  spec.countersink = std::pair{row->countersink_diameter, COUNTERSINK_ANGLE};
  return spec;
}

// The coarse pitch comes first, which tapped_pitch relies on when it labels the first entry. M8
// gives 1.25, 1, 0.75; M16 gives just 2; an unknown size gives an empty list.
std::vector<double> pitches(double nominal) {
  std::vector<double> out;
  for (const auto& c : COARSE)
    if (c.nominal == nominal) out.push_back(c.pitch);
  if (out.empty()) return out;
  for (const auto& f : FINE)
    if (f.nominal == nominal) out.insert(out.end(), f.pitches.begin(), f.pitches.begin() + f.count);
  return out;
}

// Finds the coarse pitch and leaves the rest to tapped_pitch, including the check against the hole
// table, so M14 gets past this search and is refused there.
std::expected<HoleSpec, std::string> tapped(bool blind, double nominal, double length) {
  for (const auto& c : COARSE)
    if (c.nominal == nominal) return tapped_pitch(blind, nominal, c.pitch, length);
  return std::unexpected("M" + base::display(nominal) + " has no ISO coarse pitch");
}

std::expected<HoleSpec, std::string> tapped_pitch(bool blind, double nominal, double pitch, double length) {
  if (metric_row(nominal) == nullptr) return std::unexpected(not_in_table(nominal));
  const auto offered = pitches(nominal);
  // An exact comparison, so callers should pass a value obtained from pitches.
  if (std::ranges::find(offered, pitch) == offered.end()) {
    std::string list;
    // For M10 this reads: 1.5 (coarse), 1.25, 1 or 0.75.
    for (std::size_t i = 0; i < offered.size(); ++i) {
      if (i > 0) list += i + 1 == offered.size() ? " or " : ", ";
      list += callout::shown(offered[i]);
      if (i == 0) list += " (coarse)";
    }
    const auto m = callout::shown(nominal);
    return std::unexpected("M" + m + " \u00d7 " + callout::shown(pitch) + " is not an ISO pitch; M" + m + " takes " +
                           list);
  }
  HoleSpec spec;
  // The hole is drilled to the basic minor diameter: M8 with a pitch of 1.25 gives about 6.647.
  spec.diameter = nominal - ISO_PROFILE * pitch;
  // A blind hole goes three pitches deeper than its thread, so M8 × 1.25 threaded for 16 is
  // drilled to 19.75. A through hole ignores the length here and records 0 for it in the thread
  // entry below.
  spec.depth = blind ? HoleDepth(HoleDepth::Blind{length + 3 * pitch}) : HoleDepth(HoleDepth::ThroughAll{});
  if (blind) spec.tip_angle = DRILL_POINT;
  spec.thread = std::array{pitch, nominal, blind ? length : 0.0};
  return spec;
}

// Pipe taps are blind in every case. The name is checked before the depth, so a wrong name is the
// error shown when both are bad.
std::expected<HoleSpec, std::string> pipe_tap(std::string_view name, double depth) {
  const PipeThread* row = nullptr;
  for (const auto& p : PIPE)
    if (p.name == name) row = &p;
  if (row == nullptr)
    return std::unexpected(std::string(name) + " is not in the pipe-tap table; pick 1/16 to 1 NPT or Rc 1/8 to Rc 1");
  if (!(std::isfinite(depth) && depth > 0.0))
    return std::unexpected("the thread depth must be positive, not " + base::display(depth));
  HoleSpec spec;
  spec.diameter = row->tap_drill;
  // The same three pitches of extra depth as for metric taps: 1/4 NPT threaded for 10 is drilled
  // to about 14.23.
  spec.depth = HoleDepth::Blind{depth + 3 * row->pitch};
  spec.tip_angle = DRILL_POINT;
  spec.thread = std::array{row->pitch, row->diameter, depth};
  return spec;
}

// Finds the row again from a finished hole's numbers; the first match wins. 3/4 NPT and Rc 3/4
// share a pitch and differ by only 0.229 in diameter, so a tolerance that wide would report the Rc
// size as NPT.
const PipeThread* pipe_thread(double diameter, double pitch, double tolerance) {
  for (const auto& p : PIPE)
    if (std::fabs(p.diameter - diameter) <= tolerance && std::fabs(p.pitch - pitch) <= tolerance) return &p;
  return nullptr;
}

}  // namespace ombric_part::hole_presets
