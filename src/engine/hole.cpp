// The hole tables as the Hole command offers them, typed sizes, the form's "more" rows and the switch to
// the inch table; the hole a command describes, its settings and the choices read back from settings.
#include "tarnel_fe/engine/hole.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/numtext.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/hole_presets.hpp"
#include "command/reads.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::hole {

namespace {

namespace hp = ombric_part::hole_presets;
using ombric_core::hole::HoleSettings;
using ombric_core::hole::HoleType;
using ombric_core::hole::Standard;

// A position in this list is the value of the "standard" choice; 0 has to stay ISO metric, because
// metric tests for it.
constexpr std::array<std::string_view, 2> STANDARDS{"ISO metric", "ANSI inch"};
// Positions are the values of the "type" choice that Chosen::settings switches on. The inch list
// is the same list without its last entry, so a shared number means the same type in both
// standards.
constexpr std::array<std::string_view, 4> METRIC_TYPES{"Simple", "Clearance", "Tapped", "Insert"};
constexpr std::array<std::string_view, 3> INCH_TYPES{"Simple", "Clearance", "Tapped"};
constexpr std::array<std::string_view, 3> METRIC_FITS{"Close", "Normal", "Loose"};
constexpr std::array<std::string_view, 2> INCH_FITS{"Close", "Normal"};
constexpr std::array<std::string_view, 3> SEAT_NAMES{"None", "Countersink", "Counterbore"};

// One clamp serves both tables, and sizes counts the metric rows for either standard. The
// assertion keeps that valid: tables of unequal length would let a row run past the shorter one.
constexpr std::size_t LAST_SIZE = METRIC_SIZES.size() - 1;
static_assert(METRIC_SIZES.size() == INCH_SIZES.size());
constexpr double MM_PER_INCH = 25.4;

// Every value other than 0 counts as inch, so an unknown standard still leads to a table.
bool metric(std::uint64_t standard) { return standard == 0; }

// The minimum is taken in 64 bits before narrowing, so a huge value ends at the last row instead
// of wrapping to a small one.
std::size_t row_of(std::uint64_t size) { return static_cast<std::size_t>(std::min<std::uint64_t>(size, LAST_SIZE)); }

// The mark followed by the text, built by appending (GCC 12 warns falsely on a literal plus a string).
std::string marked(char mark, std::string_view text) {
  std::string out(1, mark);
  out += text;
  return out;
}

// Metric names are built from the nominal size, 6 giving "M6", while inch names come from the
// table. The row must already be in range.
std::string size_name(std::uint64_t standard, std::size_t row) {
  if (metric(standard)) return marked('M', base::display(METRIC_SIZES[row].nominal));
  return std::string(INCH_SIZES[row].name);
}

// "M6", "#6", "6": the names a typed text may stand for.
std::array<std::string, 3> candidates(std::string_view typed) {
  // A typed "6" can match "M6" or "#6", and a text that already has its mark matches through the
  // last, unchanged entry.
  return {marked('M', typed), marked('#', typed), std::string(typed)};
}

}  // namespace

std::span<const std::string_view> standards() { return STANDARDS; }

std::span<const std::string_view> types(std::uint64_t standard) {
  if (metric(standard)) return METRIC_TYPES;
  return INCH_TYPES;
}

std::span<const std::string_view> fits(std::uint64_t standard) {
  if (metric(standard)) return METRIC_FITS;
  return INCH_FITS;
}

std::vector<std::string> sizes(std::uint64_t standard) {
  std::vector<std::string> names;
  names.reserve(METRIC_SIZES.size());
  for (std::size_t row = 0; row < METRIC_SIZES.size(); ++row) names.push_back(size_name(standard, row));
  return names;
}

// The positions of these labels are the values of the "pitch" choice, and Chosen::settings reads
// them back the same way. Inch sizes always have two, coarse then fine; the metric count depends
// on the size.
std::vector<std::string> pitches(std::uint64_t standard, std::uint64_t size) {
  const std::size_t row = row_of(size);
  std::vector<std::string> labels;
  if (!metric(standard)) {
    labels.push_back("UNC · " + base::display(INCH_SIZES[row].unc) + " per inch");
    labels.push_back("UNF · " + base::display(INCH_SIZES[row].unf) + " per inch");
    return labels;
  }
  for (const double pitch : hp::pitches(METRIC_SIZES[row].nominal)) {
    labels.push_back(base::display(pitch) + " mm");
    // True only just after the first label was added, so the mark goes on the first pitch alone.
    if (labels.size() == 1) labels.back() += " · coarse";
  }
  return labels;
}

// Turns typed text into a row of the table, or into a sentence that names the range. Only whole
// names match, and the first row in table order wins.
std::expected<std::uint64_t, std::string> size_typed(std::uint64_t standard, std::string_view typed) {
  const auto names = sizes(standard);
  const auto wanted = candidates(typed);
  std::optional<std::uint64_t> found;
  for (std::size_t i = 0; i < names.size() && !found; ++i)
    if (std::ranges::find(wanted, names[i]) != wanted.end()) found = i;
  const std::string tail = "sizes run " + names.front() + " to " + names.back();
  // Checked ahead of the match, so a text with a leading minus is always answered with the reason
  // about its sign.
  if (!typed.empty() && typed.front() == '-') return std::unexpected("Hole · a size can't be negative · " + tail);
  if (found) return *found;
  const std::string missing = metric(standard) ? marked('M', typed) : std::string(typed);
  return std::unexpected("Hole · there is no " + missing + " · " + tail);
}

// Tells whether more typing could still lead to a size. The name must be longer than the text, so
// "M1" begins "M10" but not "M1" itself. An empty text begins any name.
bool size_begins(std::uint64_t standard, std::string_view typed) {
  const auto wanted = candidates(typed);
  for (const auto& name : sizes(standard))
    for (const auto& start : wanted)
      if (name.size() > start.size() && name.starts_with(start)) return true;
  return false;
}

// Gives the choice that a press on a "more" row leads to and leaves the command as it is; applying
// the choice is up to the caller.
std::expected<Choice, std::string> more_action(const command::Command& command, std::string_view row) {
  const std::uint64_t standard = command::reads::last_choice(command, "standard").value_or(0);
  // Any standard but ISO metric is the inch table, which flips back to ISO metric.
  if (row == "Standard") return Choice{"standard", metric(standard) ? 1 : 0};
  // Steps through the fits and wraps at the end of the current standard's list: metric goes 0, 1,
  // 2, 0 and inch 0, 1, 0.
  if (row == "Fit") return Choice{"fit", (command.choice("fit") + 1) % fits(standard).size()};
  if (row == "Tip angle") return Choice{"tip", command.choice("tip") == 0 ? 1 : 0};
  return std::unexpected(std::string("Not built yet · comes in a later build"));
}

// Lists the choices that must change because the inch lists lack them, with a note that names each
// change. For ISO metric, or when everything chosen exists in the inch lists, both stay empty.
Conversion to_standard(const Chosen& chosen) {
  Conversion out;
  if (metric(chosen.standard)) return out;
  std::vector<std::string> said;
  const auto change = [&](std::string name, std::uint64_t to, std::string_view was, std::string_view now) {
    out.changes.emplace_back(std::move(name), to);
    said.push_back(std::string(was) + " → " + std::string(now));
  };
  // The inch types have no Insert, so it becomes Clearance. A clearance hole with a countersink
  // gets a counterbore instead.
  if (chosen.kind == 3)
    change("type", 1, METRIC_TYPES[3], METRIC_TYPES[1]);
  else if (chosen.kind == 1 && chosen.seat == 1u)
    change("seat", 2, SEAT_NAMES[1], SEAT_NAMES[2]);
  // Independent of the change above, so both can apply. Loose is position 2, one past the end of
  // the inch fits, and drops to Normal.
  if (chosen.fit == 2) change("fit", 1, METRIC_FITS[2], METRIC_FITS[1]);
  if (!said.empty()) {
    std::string joined;
    for (const auto& text : said) joined += (joined.empty() ? "" : ", ") + text;
    out.note = "Hole · ANSI inch · " + joined + " · its table has none of what was chosen";
  }
  return out;
}

// Turns the positions chosen in the form into hole settings. It accepts any numbers: types it does
// not know become Clearance, and size and fit are clamped to their last entry.
HoleSettings Chosen::settings() const {
  HoleSettings s;
  switch (kind) {
    case 0: s.kind = HoleType::Simple; break;
    case 2: s.kind = HoleType::Tapped; break;
    case 3: s.kind = HoleType::Insert; break;
    default: s.kind = HoleType::Clearance; break;
  }
  // The seat counts only for a clearance hole, including the unknown types that fell to the
  // default above. Seat 0, or none, leaves the plain clearance hole.
  if ((kind == 1 || kind > 3) && seat) {
    if (*seat == 2) s.kind = HoleType::Counterbore;
    if (*seat == 1) s.kind = HoleType::Countersink;
  }
  s.standard = metric(standard) ? Standard::IsoMetric : Standard::AnsiInch;
  // The pitch below reads the clamped row, so a size past the table never reads past it.
  const std::size_t row = row_of(size);
  s.size = row;
  // Only a tapped hole takes a pitch, and position 0 leaves it unset, which choices_of reads back
  // as 0.
  if (s.kind == HoleType::Tapped && pitch != 0) {
    if (!metric(standard)) {
      // Threads per inch become a pitch in millimetres: 20 per inch gives 25.4 / 20 = 1.27. Any
      // position but 0 means the fine thread here.
      s.pitch = MM_PER_INCH / INCH_SIZES[row].unf;
    } else {
      const auto listed = hp::pitches(METRIC_SIZES[row].nominal);
      // A position past this size's pitches, perhaps chosen for another size, leaves the pitch
      // unset.
      if (pitch < listed.size()) s.pitch = listed[static_cast<std::size_t>(pitch)];
    }
  }
  s.fit = static_cast<hp::Fit>(std::min<std::uint64_t>(fit, 2));
  // A thread is modelled only in a tapped hole, so the choice has no effect while another type is
  // set.
  s.modelled = thread && s.kind == HoleType::Tapped;
  s.diameter = diameter;
  s.depth = depth;
  s.seat_size = seat_size;
  s.teardrop = teardrop;
  s.units = units;
  s.drill_point = tip;
  return s;
}

// The way back from settings to form choices. It covers choices only: diameter, depth and a typed
// seat size are not among them.
Choices choices_of(const HoleSettings& settings) {
  Choices out;
  const bool inch = settings.standard != Standard::IsoMetric;
  out.emplace_back("standard", inch ? 1 : 0);
  // Clearance, Counterbore and Countersink all read back as type 1. The last two differ only by
  // the seat entry added below, so a countersink gives type 1 and seat 1, which settings turns
  // into a countersink again.
  std::uint64_t type = 1;
  if (settings.kind == HoleType::Simple) type = 0;
  if (settings.kind == HoleType::Tapped) type = 2;
  if (settings.kind == HoleType::Insert) type = 3;
  out.emplace_back("type", type);
  out.emplace_back("size", settings.size);
  if (settings.kind == HoleType::Counterbore) out.emplace_back("seat", 2);
  if (settings.kind == HoleType::Countersink) out.emplace_back("seat", 1);
  std::uint64_t fit = 2;
  if (settings.fit == hp::Fit::Close) fit = 0;
  if (settings.fit == hp::Fit::Normal) fit = 1;
  out.emplace_back("fit", fit);
  out.emplace_back("tip", settings.drill_point ? 1 : 0);
  out.emplace_back("teardrop", settings.teardrop ? 1 : 0);
  out.emplace_back("thread", settings.modelled ? 1 : 0);
  std::uint64_t pitch = 0;
  if (inch) {
    // An inch pitch needs no lookup, because settings sets one only for the fine thread.
    pitch = settings.pitch ? 1 : 0;
  } else if (settings.pitch) {
    const auto listed = hp::pitches(METRIC_SIZES[row_of(settings.size)].nominal);
    // Compared exactly, which works for a pitch that was taken from this same table. One that is
    // not listed falls back to position 0.
    const auto at = std::ranges::find(listed, *settings.pitch);
    if (at != listed.end()) pitch = static_cast<std::uint64_t>(at - listed.begin());
  }
  out.emplace_back("pitch", pitch);
  return out;
}

// Merges two sets of choices: tip, thread and teardrop come from the fresh ones, everything else
// from the kept ones. A kept size 4 and tip 0 with a fresh size 2 and tip 1 give size 4 and tip 1.
// Without kept choices the fresh ones pass unchanged.
Choices kept_over(const std::optional<Choices>& kept, const Choices& fresh) {
  if (!kept) return fresh;
  const auto from_feature = [](const Choice& c) {
    return c.first == "tip" || c.first == "thread" || c.first == "teardrop";
  };
  Choices out;
  for (const auto& c : *kept)
    if (!from_feature(c)) out.push_back(c);
  for (const auto& c : fresh)
    if (from_feature(c)) out.push_back(c);
  return out;
}

namespace {

// A component of a sketch-library vector along a world axis.
double along(ombric_sketch::plane::Vec3 v, std::uint8_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Moves of a place smaller than this keep its coordinate; a determinant smaller than this has no solution.
constexpr double KEPT = 1e-9;
constexpr double NO_LINE = 1e-9;

}  // namespace

// Finds the place in the sketch plane whose world coordinate along the axis is the value, holding
// a second world axis fixed. Two conditions for two unknowns make a 2 by 2 system, solved with
// determinants.
std::optional<std::pair<double, double>> with_coordinate(const ombric_sketch::plane::SketchPlane& plane,
                                                         ombric_core::form::WorldAxis axis,
                                                         std::pair<double, double> place, double value) {
  // The world axes by how little of the normal they carry, ties in X, Y, Z order: the first two lie
  // most nearly in the plane.
  std::array<std::uint8_t, 3> ranked{0, 1, 2};
  // For a plane with its normal along Z the order is X, Y, Z. The sort must be stable, since X and
  // Y tie at 0 there and the choice of the held axis depends on their order.
  std::ranges::stable_sort(ranked, {}, [&](std::uint8_t i) { return std::abs(along(plane.normal, i)); });
  const std::uint8_t a = axis.value;
  std::uint8_t b = 0;
  // The held axis is the other one of the two that lie best in the plane. For an axis that is
  // neither, the lower-numbered of the two is held.
  if (a == ranked[0])
    b = ranked[1];
  else if (a == ranked[1])
    b = ranked[0];
  else
    b = std::min(ranked[0], ranked[1]);
  const double xa = along(plane.x_axis, a);
  const double ya = along(plane.y_axis, a);
  const double xb = along(plane.x_axis, b);
  const double yb = along(plane.y_axis, b);
  const double d = xa * yb - ya * xb;
  // Moving in the plane cannot set this coordinate on its own, as with Z on a plane whose normal
  // is Z: xa and ya are both 0, so d is 0. Dividing would give no usable place.
  if (std::abs(d) < NO_LINE) return std::nullopt;
  const auto [s0, t0] = place;
  // Along a the point takes the value; along b it stays where the place has it.
  const double ra = value - along(plane.origin, a);
  const double rb = (along(plane.origin, b) + xb * s0 + yb * t0) - along(plane.origin, b);
  // On the XY plane at the origin, place (3, 4) with X set to 7 gives ra = 7, rb = 4 and d = 1, so
  // the result is (7, 4).
  return std::pair{(ra * yb - ya * rb) / d, (xa * rb - ra * xb) / d};
}

// Asks whether a value may be typed for this world axis, given which plane coordinates are free to
// move. It tries a move and looks at what else would have to shift.
bool typeable(const ombric_sketch::plane::SketchPlane& plane, ombric_core::form::WorldAxis axis,
              std::pair<bool, bool> free, std::pair<double, double> place) {
  const std::uint8_t a = axis.value;
  const double now =
      along(plane.origin, a) + along(plane.x_axis, a) * place.first + along(plane.y_axis, a) * place.second;
  // A step of 1 is enough to decide, because the shift in the plane grows in proportion to the
  // change of the value.
  const auto moved = with_coordinate(plane, axis, place, now + 1.0);
  if (!moved) return false;
  // A free coordinate may move by any amount, so only the others count. On the XY plane, stepping
  // X moves the first by 1: with that one free the result is true, with only the second free it is
  // false.
  const double ds = free.first ? 0.0 : moved->first - place.first;
  const double dt = free.second ? 0.0 : moved->second - place.second;
  return std::hypot(ds, dt) <= KEPT;
}

}  // namespace tarnel_fe::engine::hole

namespace tarnel_fe::engine::command {

namespace {

// A new hole's depth and diameter in millimetres, before the document unit's rounding.
constexpr double HOLE_DEPTH_MM = 10.0;
// Applies to a hole whose "Diameter" has no value yet; a given value replaces it in hole_in.
constexpr double HOLE_DIAMETER_MM = 5.0;

}  // namespace

// Gathers the command's choices, switches and typed values into one description of the hole. The
// seat comes last, because its standard size depends on everything read before it.
hole::Chosen Command::hole_in(ombric_part::feature::LengthUnit unit) const {
  using ombric_core::sketch_mode::starting_length_in;
  hole::Chosen chosen;
  chosen.kind = choice("type");
  chosen.size = choice("size");
  chosen.fit = choice("fit");
  chosen.tip = choice("tip") == 1;
  const auto last = [this](std::string_view name) { return reads::last_choice(*this, name); };
  chosen.standard = last("standard").value_or(0);
  chosen.pitch = last("pitch").value_or(0);
  // Comparing the optional with 1 also covers a choice that was never made: it is not equal, so
  // the thread stays off. The teardrop below works alike.
  chosen.thread = last("thread") == 1u;
  chosen.teardrop = last("teardrop") == 1u;
  if (on("Seat")) chosen.seat = choice("seat");
  // With "Through all" on, the depth stays empty, even if a depth was typed earlier.
  if (!on("Through all")) chosen.depth = value("Depth").value_or(starting_length_in(unit, HOLE_DEPTH_MM));
  chosen.diameter = value("Diameter").value_or(starting_length_in(unit, HOLE_DIAMETER_MM));
  chosen.units = unit;
  // With no values at all, no seat number can have been typed, so the standard seat need not be
  // worked out.
  if (values.empty()) return chosen;
  // The standard seat of the settings so far; a typed seat number replaces its part of it.
  const auto settings = chosen.settings();
  const auto spec = settings.spec();
  std::optional<std::pair<double, double>> standard_seat;
  if (spec.counterbore) standard_seat = spec.counterbore;
  // The specification holds the countersink angle in radians, while the form and the typed "Seat
  // angle" use degrees. Converting here lets a typed number and a standard one stand in the same
  // pair.
  if (spec.countersink)
    standard_seat = std::pair{spec.countersink->first, spec.countersink->second * reads::DEGREES_PER_RADIAN};
  if (!standard_seat) return chosen;
  const bool sunk = settings.kind == ombric_core::hole::HoleType::Countersink;
  const auto typed_diameter = value("Seat ⌀");
  // The second seat number is an angle for a countersink and a depth for a counterbore, so the
  // type decides which field is read.
  const auto typed_second = value(sunk ? "Seat angle" : "Seat depth");
  // One typed number is enough: the other half is filled from the standard seat. With a standard
  // seat of 11 by 6, typing only a diameter of 12 gives 12 by 6. If neither is typed, seat_size
  // stays unset.
  if (typed_diameter || typed_second)
    chosen.seat_size =
        std::pair{typed_diameter.value_or(standard_seat->first), typed_second.value_or(standard_seat->second)};
  return chosen;
}

}  // namespace tarnel_fe::engine::command
