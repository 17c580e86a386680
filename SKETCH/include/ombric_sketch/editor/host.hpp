// What the host hands the 2D sketch editor and reads back: snap geometry, landings, the reason a typed
// dimension was refused, commands with their keys and icons, and the control strip's rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/check.hpp"
#include "ombric_sketch/editor/settings.hpp"
#include "ombric_sketch/editor/tool.hpp"
#include "ombric_sketch/model/constraint.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/transform.hpp"

namespace ombric_sketch::editor::host {

// Snap geometry the host supplies: model points and curves in the sketch plane.
struct HostSnaps {
  std::vector<model::Vec2> points;
  std::vector<profile::Curve2> curves;

  friend bool operator==(const HostSnaps&, const HostSnaps&) = default;
};

// A host snap target a placed sketch point landed on.
struct LandingTarget {
  struct Point {
    std::size_t index = 0;  // into the host points
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct Curve {
    std::size_t index = 0;  // into the host curves
    friend bool operator==(const Curve&, const Curve&) = default;
  };
  using Kind = std::variant<Point, Curve>;
  Kind kind = Point{};

  friend bool operator==(const LandingTarget&, const LandingTarget&) = default;
};

struct Landing {
  LandingTarget target;
  std::uint64_t point = 0;

  friend bool operator==(const Landing&, const Landing&) = default;
};

// Why the last committed dimension value was refused.
struct DimensionFailure {
  // The value itself was refused; the sentence is shown unchanged.
  struct Rejected {
    std::string message;
    friend bool operator==(const Rejected&, const Rejected&) = default;
  };
  // Other relations already fix this size.
  struct AlreadySet {
    friend bool operator==(const AlreadySet&, const AlreadySet&) = default;
  };
  // The value cannot be met together with the other relations: the solver's reason.
  struct Conflict {
    std::string message;
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };
  using Kind = std::variant<Rejected, AlreadySet, Conflict>;
  Kind kind = AlreadySet{};

  friend bool operator==(const DimensionFailure&, const DimensionFailure&) = default;

  // The sentence shown for it: the refusal itself, or what the other relations do to this size.
  std::string message() const;
};

// What the host shows of the dimension value being typed: a snapshot of owned copies.
struct DimensionEntry {
  std::optional<std::uint64_t> existing;  // none for a new dimension
  std::optional<model::Vec2> label_position;
  std::optional<DimensionFailure> failure;
  std::string text;
  std::vector<std::uint64_t> picks;                // what the last refusal named
  std::optional<std::string> message;              // only for AlreadySet and Conflict
  std::expected<double, std::string> value = 0.0;  // the typed text evaluated, or why it cannot be
  std::optional<std::string> formula;              // stored for an existing dimension
  model::Constraint dimension = model::Constraint::Distance{};
  std::string name;   // the dimension's kind name
  std::string unit;   // shown after the value: "°", "mm", "cm", "m" or "in"
  bool fresh = true;  // the next typed text replaces the whole text
  bool angle = false;
  bool driven = false;

  friend bool operator==(const DimensionEntry&, const DimensionEntry&) = default;
};

// The relation a host asks for, by its one-byte tag.
enum class ConstraintKind : std::uint8_t {
  Horizontal,
  Vertical,
  Coincident,
  Fix,
  Parallel,
  Perpendicular,
  Equal,
  Tangent,
  EqualCurvature,
  Collinear,
  Coradial,
  Concentric,
  OnLine,
  OnCurve,
  Angle,
  ArcLength,
  Midpoint,
  Symmetric,
  ToOrigin,
  Dimension,
};

inline constexpr std::size_t CONSTRAINT_KIND_COUNT = 20;

// The name shown for the relation: "Horizontal", "Curvature", "On line", "To origin" ...
std::string_view kind_name(ConstraintKind kind);

// The symbol a relation is drawn with, by its number: 0 coincident to 17 block, 18 any dimension, 19 to
// the origin.
enum class RelationSymbol : std::uint8_t {};

// The symbol a relation kind is drawn with; On line and On circle share one, as do Angle, Arc length and
// Dimension (the dimension symbol).
RelationSymbol symbol(ConstraintKind kind);

// A command's icon: kind 0 a tool (payload its tag), 1 a relation symbol (payload the symbol), 2 the
// origin symbol (payload 19), 12 a tool setting (payload its id); the other kinds carry payload 0.
struct ControlIcon {
  std::uint8_t kind = 0;
  std::uint8_t payload = 0;

  friend bool operator==(const ControlIcon&, const ControlIcon&) = default;
};

// A key with its modifiers; letters are stored lower case.
struct Shortcut {
  // Where a host takes a plain character, "no shortcut".
  static constexpr char32_t NONE = 0x110000;
  char32_t key = NONE;
  bool shift = false;
  bool command = false;
  bool option = false;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;

  // The key, or NONE when there is no shortcut.
  static constexpr char32_t key_of(const std::optional<Shortcut>& shortcut) {
    return shortcut ? shortcut->key : NONE;
  }
};

// A host command: a plain value, compared field by field; the variant index is its tag.
struct Command {
  struct Tool {
    editor::Tool tool = editor::Tool::Select;
    friend bool operator==(const Tool&, const Tool&) = default;
  };
  struct Relation {
    ConstraintKind kind{};
    friend bool operator==(const Relation&, const Relation&) = default;
  };
  struct Undo {
    friend bool operator==(const Undo&, const Undo&) = default;
  };
  struct Redo {
    friend bool operator==(const Redo&, const Redo&) = default;
  };
  struct Fit {
    friend bool operator==(const Fit&, const Fit&) = default;
  };
  struct CycleBadges {
    friend bool operator==(const CycleBadges&, const CycleBadges&) = default;
  };
  struct LoadExample {
    friend bool operator==(const LoadExample&, const LoadExample&) = default;
  };
  struct NewSketch {
    friend bool operator==(const NewSketch&, const NewSketch&) = default;
  };
  // Focuses the relation or dimension; a dimension reopens its value entry.
  struct EditConstraint {
    std::uint64_t constraint = 0;
    friend bool operator==(const EditConstraint&, const EditConstraint&) = default;
  };
  struct RemoveConstraint {
    std::uint64_t constraint = 0;
    friend bool operator==(const RemoveConstraint&, const RemoveConstraint&) = default;
  };
  // Commits the typed value.
  struct CommitValue {
    friend bool operator==(const CommitValue&, const CommitValue&) = default;
  };
  // Commits the dimension being entered as a driven one, without reading the typed text.
  struct KeepValue {
    friend bool operator==(const KeepValue&, const KeepValue&) = default;
  };
  struct ToggleDriven {
    std::uint64_t constraint = 0;
    friend bool operator==(const ToggleDriven&, const ToggleDriven&) = default;
  };
  struct ToggleRadial {
    std::uint64_t constraint = 0;
    friend bool operator==(const ToggleRadial&, const ToggleRadial&) = default;
  };
  struct SetGroupCount {
    std::uint64_t group = 0;
    std::uint64_t count = 0;
    friend bool operator==(const SetGroupCount&, const SetGroupCount&) = default;
  };
  struct ExplodeGroup {
    std::uint64_t group = 0;
    friend bool operator==(const ExplodeGroup&, const ExplodeGroup&) = default;
  };
  struct MakeBlock {
    friend bool operator==(const MakeBlock&, const MakeBlock&) = default;
  };
  // Slot numbers count from 1, item indices from 0.
  struct FocusSlot {
    std::uint64_t slot = 0;
    friend bool operator==(const FocusSlot&, const FocusSlot&) = default;
  };
  struct RemoveFromSlot {
    std::uint64_t slot = 0;
    std::uint64_t item = 0;
    friend bool operator==(const RemoveFromSlot&, const RemoveFromSlot&) = default;
  };
  struct ClearSlot {
    std::uint64_t slot = 0;
    friend bool operator==(const ClearSlot&, const ClearSlot&) = default;
  };
  // (slot, item) the host's pointer is over; none when it is over no item.
  struct HoverSlotItem {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> item;
    friend bool operator==(const HoverSlotItem&, const HoverSlotItem&) = default;
  };
  struct ApplySlots {
    friend bool operator==(const ApplySlots&, const ApplySlots&) = default;
  };
  struct CancelTool {
    friend bool operator==(const CancelTool&, const CancelTool&) = default;
  };
  struct InsertBlock {
    friend bool operator==(const InsertBlock&, const InsertBlock&) = default;
  };
  struct SelectGroup {
    std::uint64_t group = 0;
    friend bool operator==(const SelectGroup&, const SelectGroup&) = default;
  };
  // Moves the selected entities, or copies them when `copy` is not 0.
  struct Transform {
    std::uint8_t copy = 0;
    transform::Transform2 transform;
    friend bool operator==(const Transform&, const Transform&) = default;
  };
  struct ReplaceConflicting {
    friend bool operator==(const ReplaceConflicting&, const ReplaceConflicting&) = default;
  };
  struct CancelValue {
    friend bool operator==(const CancelValue&, const CancelValue&) = default;
  };
  struct Construction {
    friend bool operator==(const Construction&, const Construction&) = default;
  };
  struct ConstructionMode {
    friend bool operator==(const ConstructionMode&, const ConstructionMode&) = default;
  };
  struct TextAlongLine {
    friend bool operator==(const TextAlongLine&, const TextAlongLine&) = default;
  };
  struct SetSetting {
    settings::SettingId id = settings::SettingId::CornerSize;
    double value = 0.0;
    friend bool operator==(const SetSetting&, const SetSetting&) = default;
  };
  struct GridSnap {
    friend bool operator==(const GridSnap&, const GridSnap&) = default;
  };
  struct SetPictureOpacity {
    std::uint64_t picture = 0;
    double opacity = 0.0;
    friend bool operator==(const SetPictureOpacity&, const SetPictureOpacity&) = default;
  };
  struct TogglePictureLock {
    std::uint64_t picture = 0;
    friend bool operator==(const TogglePictureLock&, const TogglePictureLock&) = default;
  };
  struct RemovePicture {
    std::uint64_t picture = 0;
    friend bool operator==(const RemovePicture&, const RemovePicture&) = default;
  };
  struct Copy {
    friend bool operator==(const Copy&, const Copy&) = default;
  };
  struct Cut {
    friend bool operator==(const Cut&, const Cut&) = default;
  };
  struct Paste {
    friend bool operator==(const Paste&, const Paste&) = default;
  };
  struct Delete {
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  struct SelectAll {
    friend bool operator==(const SelectAll&, const SelectAll&) = default;
  };
  struct SelectOther {
    friend bool operator==(const SelectOther&, const SelectOther&) = default;
  };
  struct DynamicMirror {
    friend bool operator==(const DynamicMirror&, const DynamicMirror&) = default;
  };
  struct FullyDefine {
    friend bool operator==(const FullyDefine&, const FullyDefine&) = default;
  };
  struct CheckForFeature {
    friend bool operator==(const CheckForFeature&, const CheckForFeature&) = default;
  };
  struct EndChain {
    friend bool operator==(const EndChain&, const EndChain&) = default;
  };
  struct FlipArc {
    friend bool operator==(const FlipArc&, const FlipArc&) = default;
  };
  struct Unlink {
    friend bool operator==(const Unlink&, const Unlink&) = default;
  };
  struct OpenEnds {
    friend bool operator==(const OpenEnds&, const OpenEnds&) = default;
  };
  struct CloseGaps {
    friend bool operator==(const CloseGaps&, const CloseGaps&) = default;
  };
  struct ReplaceWithArc {
    friend bool operator==(const ReplaceWithArc&, const ReplaceWithArc&) = default;
  };
  using Kind = std::variant<Tool, Relation, Undo, Redo, Fit, CycleBadges, LoadExample, NewSketch, EditConstraint, RemoveConstraint, CommitValue, KeepValue, ToggleDriven, ToggleRadial, SetGroupCount, ExplodeGroup, MakeBlock, FocusSlot, RemoveFromSlot, ClearSlot, HoverSlotItem, ApplySlots, CancelTool, InsertBlock, SelectGroup, Transform, ReplaceConflicting, CancelValue, Construction, ConstructionMode, TextAlongLine, SetSetting, GridSnap, SetPictureOpacity, TogglePictureLock, RemovePicture, Copy, Cut, Paste, Delete, SelectAll, SelectOther, DynamicMirror, FullyDefine, CheckForFeature, EndChain, FlipArc, Unlink, OpenEnds, CloseGaps, ReplaceWithArc>;
  Kind kind = Tool{};

  friend bool operator==(const Command&, const Command&) = default;

  // The command of the key with its modifiers: an upper-case letter implies Shift; a shifted letter
  // without a binding of its own falls back to the plain one.
  static std::optional<Command> for_key(char32_t key, bool shift, bool command, bool option);
  // The key of the first row of the key table running this command.
  std::optional<Shortcut> shortcut() const;
  ControlIcon icon() const;
};

inline constexpr std::size_t COMMAND_COUNT = 51;
static_assert(std::variant_size_v<Command::Kind> == COMMAND_COUNT);

// The problems counted by kind in check order, e.g. "2 open ends, 1 crossing"; empty for none.
std::string problem_counts(std::span<const check::Problem> problems);

// One button of the editor's control strip.
struct Control {
  std::string label;
  std::optional<std::string> tip;
  std::optional<Shortcut> shortcut;
  Command command;
  ControlIcon icon;
  bool active = false;
  bool enabled = false;
  // 0 editing tools, 1 drawing tools, 2 history and fit, 3 example and new sketch, 4 relations,
  // 5 smart dimension and badges, 6 tool actions, 7 clipboard and selection, 8 whole-sketch actions.
  std::uint8_t group = 0;

  friend bool operator==(const Control&, const Control&) = default;
};

}  // namespace ombric_sketch::editor::host
