// The sketch editor's view model: everything a host canvas and inspector show of the sketch and the
// editor's state, built once per change of its inputs and shared, immutable, with every reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/check.hpp"
#include "ombric_sketch/curve_edit.hpp"
#include "ombric_sketch/drafting.hpp"
#include "ombric_sketch/editor/host.hpp"
#include "ombric_sketch/freedom.hpp"
#include "ombric_sketch/model/constraint.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::editor::view {

struct CurveView {
  profile::Curve2 curve;
  std::uint64_t entity = 0;
  bool construction = false;
  bool linked = false;
  bool lost = false;
  bool selected = false;
  bool hovered = false;
  std::uint8_t state = 2;  // 0 determined, 1 free to move, 2 unknown

  friend bool operator==(const CurveView&, const CurveView&) = default;
};

struct PointView {
  std::optional<std::uint64_t> handle_of;  // the spline whose control handle it is
  std::uint64_t point = 0;
  model::Vec2 at;
  bool defined = false;
  bool selected = false;
  bool hovered = false;

  friend bool operator==(const PointView&, const PointView&) = default;
};

struct BadgeView {
  std::optional<std::uint64_t> entity;  // absent for a badge at a point
  std::uint64_t constraint = 0;
  model::Vec2 at;
  std::uint64_t index = 0;  // badges at the same anchor before this one
  bool conflicting = false;
  bool linked = false;
  host::RelationSymbol symbol{};

  friend bool operator==(const BadgeView&, const BadgeView&) = default;
};

// A curve with more than three badges: how many are not shown.
struct BadgeOverflow {
  model::Vec2 at;
  std::uint64_t entity = 0;
  std::uint64_t more = 0;

  friend bool operator==(const BadgeOverflow&, const BadgeOverflow&) = default;
};

struct DimensionView {
  drafting::Graphic graphic;  // empty when the geometry cannot be resolved
  std::string name;
  std::uint64_t constraint = 0;
  double value = 0.0;  // mm, or absolute degrees for an angle
  model::Vec2 label_at;
  bool angle = false;
  bool driven = false;
  bool formula = false;
  bool conflicting = false;
  bool placed = false;

  friend bool operator==(const DimensionView&, const DimensionView&) = default;
};

struct FreedomRow {
  std::string label;
  std::vector<std::string> moves;
  std::uint64_t entity = 0;
  std::uint64_t free = 0;

  friend bool operator==(const FreedomRow&, const FreedomRow&) = default;
};

struct MotionArrow {
  std::uint8_t kind = 0;  // 0 slide, 1 turn, 2 size
  model::Vec2 direction;
  std::uint64_t entity = 0;
  model::Vec2 at;

  friend bool operator==(const MotionArrow&, const MotionArrow&) = default;
};

struct RelationMark {
  std::optional<std::uint64_t> entity;
  std::uint64_t revision = 0;
  bool refused = false;
  host::RelationSymbol symbol{};

  friend bool operator==(const RelationMark&, const RelationMark&) = default;
};

struct SketchView {
  std::vector<CurveView> curves;
  std::vector<PointView> points;
  std::vector<BadgeView> badges;
  std::vector<BadgeOverflow> badge_overflow;
  std::vector<DimensionView> dimensions;
  std::vector<FreedomRow> freedom;
  std::vector<MotionArrow> motions;
  std::vector<RelationMark> marks;
  std::vector<model::Vec2> power_trim_path;
  std::vector<model::Vec2> open_ends;
  std::vector<check::Gap> gaps;
  std::vector<check::Problem> problems;
  std::vector<std::pair<std::uint64_t, model::Vec2>> reattach_handles;
  std::optional<std::string> trim_caption;
  std::optional<curve_edit::TrimPreview> trim_preview;
  std::optional<profile::Curve2> extend_preview;

  friend bool operator==(const SketchView&, const SketchView&) = default;
};

// The dimension the Smart Dimension tool or the open value entry would place.
struct DimensionPreview {
  drafting::Graphic graphic;
  model::Constraint constraint = model::Constraint::Distance{};
  double value = 0.0;  // mm, or absolute degrees for an angle
  bool angle = false;

  friend bool operator==(const DimensionPreview&, const DimensionPreview&) = default;
};

// The words of one free motion: "moves left and right", "slides at 34°", "turns", "changes size";
// nothing for a slide whose direction is not finite.
std::optional<std::string> motion_text(const freedom::Motion& motion);

}  // namespace ombric_sketch::editor::view
