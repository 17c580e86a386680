// What the host hands the 2D sketch editor and reads back: snap geometry, landings, the reason a typed
// dimension was refused, and commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ombric_sketch/editor/tool.hpp"
#include "ombric_sketch/model/constraint.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/profile.hpp"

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

// A host command: a plain value, compared field by field.
struct Command {
  struct ChooseTool {
    Tool tool = Tool::Select;
    friend bool operator==(const ChooseTool&, const ChooseTool&) = default;
  };
  struct Relation {
    ConstraintKind kind{};
    friend bool operator==(const Relation&, const Relation&) = default;
  };
  struct CycleBadges {
    friend bool operator==(const CycleBadges&, const CycleBadges&) = default;
  };
  struct ToggleDriven {
    std::uint64_t constraint = 0;
    friend bool operator==(const ToggleDriven&, const ToggleDriven&) = default;
  };
  struct Construction {
    friend bool operator==(const Construction&, const Construction&) = default;
  };
  struct DeleteSelection {
    friend bool operator==(const DeleteSelection&, const DeleteSelection&) = default;
  };
  struct Unlink {
    friend bool operator==(const Unlink&, const Unlink&) = default;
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
  struct CancelValue {
    friend bool operator==(const CancelValue&, const CancelValue&) = default;
  };
  using Kind = std::variant<ChooseTool, Relation, CycleBadges, ToggleDriven, Construction, DeleteSelection, Unlink,
                            EditConstraint, RemoveConstraint, CommitValue, KeepValue, CancelValue>;
  Kind kind = ChooseTool{};

  friend bool operator==(const Command&, const Command&) = default;
};

}  // namespace ombric_sketch::editor::host
