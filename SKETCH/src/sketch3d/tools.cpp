// Labels and shortcut keys of the 3D sketch editor's tools, relations and commands.
#include "ombric_sketch/sketch3d/tools.hpp"

#include <array>

#include "base/panic.hpp"

namespace ombric_sketch::sketch3d::tools {

namespace {

struct ToolRow3 {
  std::string_view label;
  char32_t key;  // 0: none
  bool shift;
};

// Rows are found by the tool's number, and from_shortcut turns a row's index back into a tool, so
// the order must match Tool3. No two rows may share both key and shift, since the search stops at
// the first match.
constexpr std::array<ToolRow3, TOOL3_COUNT> TOOL_ROWS3{{
    {"Select", U'v', false},
    {"Line", U'l', false},
    {"Centerline", U'l', true},
    {"Centerpoint Arc", U'a', false},
    {"3 Point Arc", 0, false},
    {"Tangent Arc", U'a', true},
    {"Spline", U'n', false},
    {"Point", 0, false},
    {"Trim Entities", U't', false},
    {"Extend Entities", U'e', false},
    {"Split Entities", 0, false},
    {"Sketch Fillet", U'u', false},
}};

const ToolRow3& tool_row3(Tool3 tool) {
  const auto i = static_cast<std::size_t>(tool);
  // A number outside the enum panics here instead of reading past the table; tool_label and
  // tool_key both rely on this check.
  if (i >= TOOL_ROWS3.size()) base::panic("3D sketch tool out of range");
  return TOOL_ROWS3[i];
}

}  // namespace

std::string_view tool_label(Tool3 tool) { return tool_row3(tool).label; }

std::optional<Shortcut3> tool_key(Tool3 tool) {
  const ToolRow3& row = tool_row3(tool);
  if (row.key == 0) return std::nullopt;
  return Shortcut3{row.key, row.shift, false, false};
}

// The visitor has one overload per kind, so a new relation kind does not compile until it has a
// label. The views point at string literals and stay valid for the whole run.
std::string_view Relation3::label() const {
  struct Labels {
    std::string_view operator()(const Coincident&) const { return "Coincident"; }
    std::string_view operator()(const Along& a) const {
      switch (a.axis) {
        case Axis3::X: return "Along X";
        case Axis3::Y: return "Along Y";
        case Axis3::Z: return "Along Z";
      }
      // The switch has no default, so only a value other than X, Y and Z gets here.
      base::unreachable("axis out of range");
    }
    std::string_view operator()(const Tangent&) const { return "Tangent"; }
    std::string_view operator()(const Fix&) const { return "Fix"; }
    std::string_view operator()(const Parallel&) const { return "Parallel"; }
    std::string_view operator()(const Perpendicular&) const { return "Perpendicular"; }
    std::string_view operator()(const Equal&) const { return "Equal"; }
    std::string_view operator()(const Midpoint&) const { return "Midpoint"; }
    std::string_view operator()(const OnPlane&) const { return "On Plane"; }
  };
  return std::visit(Labels{}, kind);
}

// Tests run from the most specific to the table: alt rejects the key at once, then undo and redo,
// then the plain commands, then the tools. A key that matches nothing gives no command.
std::optional<Command3> Command3::from_shortcut(Shortcut3 key) {
  if (key.alt) return std::nullopt;
  if (key.key == U'z' && key.command) {
    if (key.shift) return Command3{Redo{}};
    return Command3{Undo{}};
  }
  // With undo and redo handled above, no other command chord means anything here, so command+L
  // does not pick Line.
  if (key.command) return std::nullopt;
  // X and D count only without shift. With shift they fall through to the table, where no row uses
  // them.
  if (key.key == U'x' && !key.shift) return Command3{Construction{}};
  if (key.key == U'd' && !key.shift) return Command3{SmartDimension{}};
  for (std::size_t i = 0; i < TOOL_ROWS3.size(); ++i) {
    const ToolRow3& row = TOOL_ROWS3[i];
    // The test for 0 keeps tools without a shortcut from matching a key of 0. Shift is compared
    // too: shift+A passes row 3, Centerpoint Arc, and stops at row 5, Tangent Arc.
    if (row.key != 0 && row.key == key.key && row.shift == key.shift)
      return Command3{Tool{static_cast<Tool3>(i)}};
  }
  return std::nullopt;
}

// Tools and relations hand over to their own label functions, so their wording is kept in one
// place.
std::string_view Command3::label() const {
  struct Labels {
    std::string_view operator()(const Tool& t) const { return tool_label(t.tool); }
    std::string_view operator()(const Undo&) const { return "Undo"; }
    std::string_view operator()(const Redo&) const { return "Redo"; }
    std::string_view operator()(const NextPlane&) const { return "Next Plane (Tab)"; }
    std::string_view operator()(const Finish&) const { return "Finish"; }
    std::string_view operator()(const Delete&) const { return "Delete"; }
    std::string_view operator()(const Construction&) const { return "Construction"; }
    std::string_view operator()(const Relation& r) const { return r.relation.label(); }
    std::string_view operator()(const SmartDimension&) const { return "Smart Dimension"; }
    std::string_view operator()(const DrawOnPlane&) const { return "Draw On Plane"; }
    std::string_view operator()(const BendRadius&) const { return "Bend Radius"; }
    std::string_view operator()(const SelectOther&) const { return "Select Other"; }
    std::string_view operator()(const FullyDefine&) const { return "Fully Define Sketch"; }
  };
  return std::visit(Labels{}, kind);
}

}  // namespace ombric_sketch::sketch3d::tools
