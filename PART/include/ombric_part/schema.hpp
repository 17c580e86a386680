// The static schema of feature kinds: one row per schema key with its title, icon, menu group, tooltip and
// the pick slots, numbers, choices and toggles through which any feature of the kind is shown and edited;
// and the families that offer several kinds under one command. Constant data; nothing writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ombric_part/feature/named.hpp"

namespace ombric_part::schema {

// Holds when the named choice or toggle ("true" or "false") has one of the "|"-separated values.
struct ShownWhen {
  std::string_view field;
  std::string_view value;
};

enum class PickType : std::uint8_t {
  Sketch = 0,
  Region = 1,
  Face = 2,
  Plane = 3,
  CylindricalFace = 4,
  Edge = 5,
  StraightEdge = 6,
  CircularEdge = 7,
  Vertex = 8,
  Axis = 9,
  Path = 10,
  Feature = 11,
  Body = 12,
  Section = 13,
  FaceThickness = 14,
  SketchAxis = 15,
  Direction = 16,
  Line = 17,
  Point = 18,
  Entity = 19,
};

enum class PickCount : std::uint8_t { One = 0, Many = 1 };

enum class MenuGroup : std::uint8_t {
  Sketch = 0,
  Features = 1,
  Modify = 2,
  Patterns = 3,
  Reference = 4,
  Surfaces = 5,
  SheetMetal = 6,
  Body = 7,
  Insert = 8,
  Tools = 9,
  Evaluate = 10,
  Export = 11,
};

struct PickSlot {
  std::string_view name;
  std::string_view prompt;
  PickType accepts = PickType::Sketch;
  PickCount count = PickCount::One;
  bool required = true;
  std::optional<ShownWhen> shown_when;
};

// A value is within bounds when at least `min` (or above it, when `min_inclusive` is clear) and at most
// `max`; an absent bound does not limit. Angles are stored in radians.
struct NumberField {
  std::string_view name;
  std::string_view label;
  feature::Unit unit = feature::Unit::Length;
  double default_ = 0.0;
  std::optional<double> min;
  bool min_inclusive = false;
  std::optional<double> max;
  std::optional<ShownWhen> shown_when;
};

// The value written in files and read by code, and the label shown.
struct ChoiceOption {
  std::string_view value;
  std::string_view label;
};

struct ChoiceField {
  std::string_view name;
  std::string_view label;
  std::span<const ChoiceOption> options;
  std::string_view default_;
  std::optional<ShownWhen> shown_when;
};

struct Toggle {
  std::string_view name;
  std::string_view label;
  bool default_ = false;
  std::optional<ShownWhen> shown_when;
};

// A schema key and the label of that method.
struct FamilyMember {
  std::string_view key;
  std::string_view label;
};

// Related kinds offered under one command.
struct Family {
  std::string_view key;
  std::string_view title;
  std::string_view description;
  std::span<const FamilyMember> members;
};

struct FeatureInfo {
  std::string_view key;
  std::string_view label;
  std::string_view icon;  // "feature." and the key
  MenuGroup group = MenuGroup::Features;
  std::string_view tooltip;
  std::span<const PickSlot> picks;
  std::span<const NumberField> numbers;
  std::span<const ChoiceField> choices;
  std::span<const Toggle> toggles;
  bool preview = true;

  // The family whose members include the key, or null.
  const Family* family() const;
};

// The row whose key equals the text byte for byte, or null.
const FeatureInfo* feature(std::string_view key);

// Every row, in table order.
std::span<const FeatureInfo> rows();
// Every family, in table order.
std::span<const Family> families();

}  // namespace ombric_part::schema
