// The 3D sketch editor's tools, relations and toolbar commands with their labels and shortcut keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_sketch::sketch3d::tools {

using model::Axis3;

// Declared order is the toolbar's order; never reorder.
enum class Tool3 : std::uint8_t {
  Select = 0,
  Line = 1,
  Centerline = 2,
  CenterpointArc = 3,
  ThreePointArc = 4,
  TangentArc = 5,
  Spline = 6,
  Point = 7,
  Trim = 8,
  Extend = 9,
  Split = 10,
  Fillet = 11,
};
inline constexpr std::size_t TOOL3_COUNT = 12;

// "Select", "Line", …, "Sketch Fillet".
std::string_view tool_label(Tool3 tool);

// A character with its modifier flags; letters lower case, shift set for a capital.
struct Shortcut3 {
  char32_t key = 0;
  bool shift = false;
  bool command = false;
  bool alt = false;
  friend bool operator==(const Shortcut3&, const Shortcut3&) = default;
};

// The key of a tool: V, L, ⇧L, A, ⇧A, N, T, E, U; none for the others.
std::optional<Shortcut3> tool_key(Tool3 tool);

struct Relation3 {
  struct Coincident {
    friend bool operator==(const Coincident&, const Coincident&) = default;
  };
  struct Along {
    Axis3 axis = Axis3::X;
    friend bool operator==(const Along&, const Along&) = default;
  };
  struct Tangent {
    friend bool operator==(const Tangent&, const Tangent&) = default;
  };
  struct Fix {
    friend bool operator==(const Fix&, const Fix&) = default;
  };
  struct Parallel {
    friend bool operator==(const Parallel&, const Parallel&) = default;
  };
  struct Perpendicular {
    friend bool operator==(const Perpendicular&, const Perpendicular&) = default;
  };
  struct Equal {
    friend bool operator==(const Equal&, const Equal&) = default;
  };
  struct Midpoint {
    friend bool operator==(const Midpoint&, const Midpoint&) = default;
  };
  struct OnPlane {
    friend bool operator==(const OnPlane&, const OnPlane&) = default;
  };

  using Kind = std::variant<Coincident, Along, Tangent, Fix, Parallel, Perpendicular, Equal, Midpoint, OnPlane>;
  Kind kind;

  template <class K>
  requires std::is_constructible_v<Kind, K&&> Relation3(K&& k)
      : kind(std::forward<K>(k)) {}  // NOLINT: a relation is one of its kinds

  friend bool operator==(const Relation3&, const Relation3&) = default;

  // "Coincident", "Along X", …, "On Plane".
  std::string_view label() const;
};

// A toolbar command; the variant index is its tag.
struct Command3 {
  struct Tool {
    Tool3 tool = Tool3::Select;
    friend bool operator==(const Tool&, const Tool&) = default;
  };
  struct Undo {
    friend bool operator==(const Undo&, const Undo&) = default;
  };
  struct Redo {
    friend bool operator==(const Redo&, const Redo&) = default;
  };
  struct NextPlane {
    friend bool operator==(const NextPlane&, const NextPlane&) = default;
  };
  struct Finish {
    friend bool operator==(const Finish&, const Finish&) = default;
  };
  struct Delete {
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  struct Construction {
    friend bool operator==(const Construction&, const Construction&) = default;
  };
  struct Relation {
    Relation3 relation = Relation3::Coincident{};
    friend bool operator==(const Relation&, const Relation&) = default;
  };
  struct SmartDimension {
    friend bool operator==(const SmartDimension&, const SmartDimension&) = default;
  };
  struct DrawOnPlane {
    friend bool operator==(const DrawOnPlane&, const DrawOnPlane&) = default;
  };
  struct BendRadius {
    friend bool operator==(const BendRadius&, const BendRadius&) = default;
  };
  struct SelectOther {
    friend bool operator==(const SelectOther&, const SelectOther&) = default;
  };
  struct FullyDefine {
    friend bool operator==(const FullyDefine&, const FullyDefine&) = default;
  };

  using Kind = std::variant<Tool, Undo, Redo, NextPlane, Finish, Delete, Construction, Relation, SmartDimension,
                            DrawOnPlane, BendRadius, SelectOther, FullyDefine>;
  Kind kind;

  template <class K>
  requires std::is_constructible_v<Kind, K&&> Command3(K&& k)
      : kind(std::forward<K>(k)) {}  // NOLINT: a command is one of its kinds

  friend bool operator==(const Command3&, const Command3&) = default;

  // The tool letters without command or alt (shift only for ⇧L and ⇧A), X, D, ⌘Z and ⇧⌘Z; none for any
  // other key.
  static std::optional<Command3> from_shortcut(Shortcut3 key);
  // The tool's or relation's label, or "Undo", "Redo", "Next Plane (Tab)", …, "Fully Define Sketch".
  std::string_view label() const;
};

}  // namespace ombric_sketch::sketch3d::tools
