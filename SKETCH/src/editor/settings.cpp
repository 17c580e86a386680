// Tool settings: the rows of the current tool, and checking and storing a value the host writes back.
#include "ombric_sketch/editor/settings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ombric_expr/format.hpp"
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

using settings::SettingId;
using settings::SettingRow;

namespace {

// Describes the current tool's settings as rows and writes checked values back into the editor's
// fields. settings() builds the rows from the tool and the stored values; set_setting() builds
// them again to find the id, so only a setting on show can be changed and the limits shown are the
// limits enforced. step_setting() picks a count row and goes through set_setting() as well. The
// outcome of a write is left in status.
constexpr std::array<std::string_view, 2> settings_polygon_circle = {"Inscribed", "Circumscribed"};
// A choice is stored as its index in its table. The three offset indexes are later cast straight
// to the offset enums, so reordering these words changes what each one does.
constexpr std::array<std::string_view, 2> settings_offset_sides = {"One side", "Both sides"};
constexpr std::array<std::string_view, 3> settings_offset_cap = {"None", "Lines", "Arcs"};
constexpr std::array<std::string_view, 2> settings_offset_base = {"Keep", "Construction"};
constexpr std::array<std::string_view, 3> settings_chamfer_type = {"Equal distance", "Distance–distance",
                                                                   "Angle–distance"};
// Lengths must stay above this.
constexpr double settings_least_length = 1e-9;
// Marks a row without an upper limit; set_setting tests for it to word the refusal as "more than"
// instead of a range.
constexpr double settings_unbounded = std::numeric_limits<double>::infinity();

// The range follows from the table: three options allow 0 to 2. The table must not be empty, since
// the unsigned size less one would wrap to a huge limit.
SettingRow settings_choice(std::string_view label, std::span<const std::string_view> options, double value,
                           SettingId id) {
  return {label, {}, options, value, 0.0, static_cast<double>(options.size() - 1), id, true};
}

// Stepped but without options, which is the mark step_setting() searches for.
SettingRow settings_count(std::string_view label, double value, double min, double max, SettingId id) {
  return {label, {}, {}, value, min, max, id, true};
}

// Not stepped, so a value outside the limits is refused instead of being pulled to the nearest
// one.
SettingRow settings_number(std::string_view label, std::string_view unit, double value, double min, double max,
                           SettingId id) {
  return {label, unit, {}, value, min, max, id, false};
}

// The tiny least length is shown as 0, so a radius of -1 is answered with "more than 0" and not
// with 1e-9. Other limits, such as the 1 and 179 of an angle, are shown as they are.
std::string settings_bound(const SettingRow& row, double bound) {
  const bool angle = row.unit == "°";
  const double shown = bound <= settings_least_length ? 0.0 : bound;
  return ombric_expr::format::fmt(angle ? ombric_expr::format::Kind::Angle : ombric_expr::format::Kind::Length,
                                  ombric_expr::format::MESSAGE_STYLE, 0, shown);
}

}  // namespace

std::vector<SettingRow> Editor::settings() const {
  std::vector<SettingRow> rows;
  switch (tool) {
    case Tool::Polygon:
      rows.push_back(settings_choice("Circle", settings_polygon_circle, polygon_circumscribed ? 1.0 : 0.0,
                                     SettingId::PolygonCircle));
      rows.push_back(settings_count("Sides", static_cast<double>(polygon_sides), 3, 128, SettingId::PolygonSides));
      break;
    case Tool::Offset:
      rows.push_back(settings_choice("Sides", settings_offset_sides, offset_sides, SettingId::OffsetSides));
      // The cap choice appears only with both sides on. While hidden it cannot be set, but
      // offset_cap keeps its value.
      if (offset_sides == 1) {
        rows.push_back(settings_choice("Cap ends", settings_offset_cap, offset_cap, SettingId::OffsetCap));
      }
      rows.push_back(settings_choice("Base geometry", settings_offset_base, offset_base, SettingId::OffsetBase));
      break;
    case Tool::Fillet:
      rows.push_back(settings_number("Radius", "mm", corner_size, settings_least_length, settings_unbounded,
                                     SettingId::CornerSize));
      break;
    case Tool::Chamfer:
      rows.push_back(settings_choice("Type", settings_chamfer_type, chamfer_type, SettingId::ChamferType));
      // Shares corner_size with the fillet radius, so a size set for one tool is carried over to
      // the other.
      rows.push_back(settings_number("Distance", "mm", corner_size, settings_least_length, settings_unbounded,
                                     SettingId::CornerSize));
      if (chamfer_type == 1) {
        rows.push_back(settings_number("Distance 2", "mm", chamfer_second, settings_least_length, settings_unbounded,
                                       SettingId::ChamferSecond));
      } else if (chamfer_type == 2) {
        rows.push_back(settings_number("Angle", "°", chamfer_angle, 1.0, 179.0, SettingId::ChamferAngle));
      }
      break;
    case Tool::LinearPattern:
    case Tool::CircularPattern:
      rows.push_back(settings_count("Instances", static_cast<double>(pattern_count), 2, 64, SettingId::PatternCount));
      break;
    default:
      break;
  }
  return rows;
}

void Editor::set_setting(SettingId id, double value) {
  const std::vector<SettingRow> rows = settings();
  const auto row = std::ranges::find(rows, id, &SettingRow::id);
  if (row == rows.end()) return;
  // This must come before the range test: both comparisons are false for NaN, which would then
  // pass on to the integer casts.
  if (!std::isfinite(value)) {
    status = fmt::format("{} must be a number.", row->label);
    return;
  }
  // Stepped rows skip the refusal and are clamped below, so asking for 200 polygon sides gives
  // 128.
  if (!row->stepped && (value < row->min || value > row->max)) {
    const std::string reason =
        std::isinf(row->max)
            ? fmt::format("it must be more than {}.", settings_bound(*row, row->min))
            : fmt::format("it must be {} to {}.", settings_bound(*row, row->min), settings_bound(*row, row->max));
    status = fmt::format("{} rejected: {}", row->label, reason);
    refuse(RefusalKind::Setting, {});
    return;
  }
  // An accepted value lifts an earlier setting refusal; refusals of other kinds stay.
  if (refusal && refusal->kind == RefusalKind::Setting) refusal.reset();
  // The limits of stepped rows are whole numbers, so rounding after the clamp cannot leave the
  // range: 5.5 sides become 6, and 2.6 among three options becomes 2.
  double v = std::clamp(value, row->min, row->max);
  if (row->stepped) v = std::round(v);
  // Valid for choice rows only, as the others have no options to index. That is why the number and
  // count cases return before the final status line.
  const auto option = [&] { return row->options[static_cast<std::size_t>(v)]; };
  switch (id) {
    case SettingId::CornerSize:
    case SettingId::ChamferSecond:
    case SettingId::ChamferAngle:
      (id == SettingId::CornerSize ? corner_size : id == SettingId::ChamferSecond ? chamfer_second : chamfer_angle) = v;
      status = fmt::format("{} {} {}", row->label, ombric_expr::format::decimal(v, 2, true), row->unit);
      return;
    case SettingId::PatternCount:
      pattern_count = static_cast<std::uint64_t>(v);
      status = fmt::format("Pattern: {} instances", pattern_count);
      return;
    case SettingId::PolygonSides:
      polygon_sides = static_cast<std::uint64_t>(v);
      status = fmt::format("Polygon: {} sides", polygon_sides);
      return;
    case SettingId::ChamferType:
      chamfer_type = static_cast<std::uint8_t>(v);
      break;
    case SettingId::OffsetCap:
      offset_cap = static_cast<std::uint8_t>(v);
      break;
    case SettingId::PolygonCircle:
      polygon_circumscribed = v >= 1.0;
      break;
    case SettingId::OffsetSides:
      offset_sides = v >= 1.0 ? 1 : 0;
      break;
    case SettingId::OffsetBase:
      offset_base = v >= 1.0 ? 1 : 0;
      break;
  }
  status = fmt::format("{}: {}", row->label, option());
}

bool Editor::step_setting(bool up) {
  const std::vector<SettingRow> rows = settings();
  // Finds "Sides" for a polygon and "Instances" for a pattern. Choice rows are stepped too but
  // have options, so they are passed over; with no count row the caller gets false.
  const auto row = std::ranges::find_if(rows, [](const SettingRow& r) { return r.stepped && r.options.empty(); });
  if (row == rows.end()) return false;
  // At a limit the clamp holds the value, so 128 sides stepped up stay 128 and the answer is still
  // true.
  set_setting(row->id, row->value + (up ? 1.0 : -1.0));
  return true;
}

}  // namespace ombric_sketch::editor
