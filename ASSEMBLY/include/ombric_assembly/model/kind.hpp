// The 28 mate kinds and the static row of each: title, help key, pick slots, what its value measures and
// whether it takes one. Words come from `ombric_part::feature::Named`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ombric_part/feature/named.hpp"

namespace ombric_assembly::model {

// The numbering is the kind's number in the kind table and in every per-kind rule.
enum class MateKind : std::uint8_t {
  Coincident = 0,
  Concentric = 1,
  Distance = 2,
  Angle = 3,
  Parallel = 4,
  Perpendicular = 5,
  Tangent = 6,
  Lock = 7,
  Width = 8,
  Symmetric = 9,
  LimitDistance = 10,
  LimitAngle = 11,
  Gear = 12,
  RackPinion = 13,
  Hinge = 14,
  Slot = 15,
  Screw = 16,
  LinearCoupler = 17,
  Universal = 18,
  ProfileCentre = 19,
  Cam = 20,
  Path = 21,
  Fastened = 22,
  Revolute = 23,
  Slider = 24,
  Cylindrical = 25,
  Planar = 26,
  Ball = 27,
};
inline constexpr std::size_t MATE_KIND_COUNT = 28;

// What a pick slot takes.
enum class RefKind : std::uint8_t {
  Flat = 0,  // a flat face or plane
  Axis = 1,  // a round face, circular edge or axis
  Any = 2,   // a face, plane or axis
  Point = 3,
  Edge = 4,
};

// What a value measures; the typed-value readers take it as its number.
enum class ValueKind : std::uint8_t { Length = 0, Angle = 1, Ratio = 2 };
enum class ValueUse : std::uint8_t { Required = 0, Optional = 1, None = 2 };
// What a range holds.
enum class RangeKind : std::uint8_t { Lengths = 0, Angles = 1 };

struct PickSlot {
  std::string_view caption;
  RefKind takes = RefKind::Any;
};

struct MateInfo {
  std::string_view title;
  std::string_view help;  // "mate." and the word
  std::string_view description;
  std::optional<std::string_view> flip;    // caption of the flip toggle
  std::optional<std::string_view> motion;  // the free motion of a joint kind
  std::span<const PickSlot> slots;
  std::string_view value_label;
  ValueKind value_kind = ValueKind::Length;
  ValueUse value_use = ValueUse::None;
  std::uint8_t family = 0;
  std::optional<RangeKind> limit;         // the two limit kinds
  std::optional<RangeKind> joint_limits;  // joints with travel limits
  MateKind kind = MateKind::Coincident;
};

// The kind's row; every kind has one.
const MateInfo& info(MateKind kind);

// "a length", "an angle", "a plain number" for value kinds 0, 1, 2 (and any other number).
std::string_view value_kind_word(std::uint8_t kind);

}  // namespace ombric_assembly::model

template <>
struct ombric_part::feature::Named<ombric_assembly::model::MateKind> {
  using K = ombric_assembly::model::MateKind;
  static constexpr Words<K, 28> WORDS{{{K::Coincident, "coincident"},
                                       {K::Concentric, "concentric"},
                                       {K::Distance, "distance"},
                                       {K::Angle, "angle"},
                                       {K::Parallel, "parallel"},
                                       {K::Perpendicular, "perpendicular"},
                                       {K::Tangent, "tangent"},
                                       {K::Lock, "lock"},
                                       {K::Width, "width"},
                                       {K::Symmetric, "symmetric"},
                                       {K::LimitDistance, "limit_distance"},
                                       {K::LimitAngle, "limit_angle"},
                                       {K::Gear, "gear"},
                                       {K::RackPinion, "rack_pinion"},
                                       {K::Hinge, "hinge"},
                                       {K::Slot, "slot"},
                                       {K::Screw, "screw"},
                                       {K::LinearCoupler, "linear_coupler"},
                                       {K::Universal, "universal"},
                                       {K::ProfileCentre, "profile_centre"},
                                       {K::Cam, "cam"},
                                       {K::Path, "path"},
                                       {K::Fastened, "fastened"},
                                       {K::Revolute, "revolute"},
                                       {K::Slider, "slider"},
                                       {K::Cylindrical, "cylindrical"},
                                       {K::Planar, "planar"},
                                       {K::Ball, "ball"}}};
};
