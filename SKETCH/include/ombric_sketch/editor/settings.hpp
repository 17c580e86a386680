// Tool settings rows: what the host's inspector shows for the current tool and writes back by id.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace ombric_sketch::editor::settings {

enum class SettingId : std::uint8_t {
  CornerSize,
  PatternCount,
  PolygonSides,
  ChamferType,
  ChamferSecond,
  ChamferAngle,
  PolygonCircle,
  OffsetSides,
  OffsetCap,
  OffsetBase,
};

struct SettingRow {
  std::string_view label;
  std::string_view unit;                      // "mm", "°", or empty for counts and choices
  std::span<const std::string_view> options;  // choices in value order; empty for numbers
  double value = 0.0;                         // for a choice, the chosen option's index
  double min = 0.0;                           // inclusive range
  double max = 0.0;
  SettingId id = SettingId::CornerSize;
  bool stepped = false;  // counts and choices move in whole steps

  friend bool operator==(const SettingRow& a, const SettingRow& b) {
    return a.label == b.label && a.unit == b.unit && std::ranges::equal(a.options, b.options) && a.value == b.value &&
           a.min == b.min && a.max == b.max && a.id == b.id && a.stepped == b.stepped;
  }
};

}  // namespace ombric_sketch::editor::settings
