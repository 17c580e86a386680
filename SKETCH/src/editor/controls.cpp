// The control strip: every button for the current state, in display order, with its command, key, icon
// and whether it is pressed and usable.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

using host::Command;
using host::ConstraintKind;
using host::Control;

namespace {

// Produces the control strip afresh on each call: first the rows of a fixed tool table, then rows
// whose usable and pressed flags are read from the editor's current state. Every row goes through
// one helper that derives the key and icon from the command. A last pass adds the reason why a
// block can't be made. Nothing in the editor is changed.
struct ToolButton {
  Tool tool;
  std::string_view label;
  std::uint8_t group;
};

// Row order here is display order. The size is written out, so an extra row fails to compile, but
// a missing one leaves a blank button at the end.
constexpr std::array<ToolButton, 36> control_tools{{
    {Tool::Trim, "Trim", 0},
    {Tool::Extend, "Extend", 0},
    {Tool::Offset, "Offset", 0},
    {Tool::Fillet, "Fillet", 0},
    {Tool::Chamfer, "Chamfer", 0},
    {Tool::Mirror, "Mirror", 0},
    {Tool::LinearPattern, "Linear", 0},
    {Tool::CircularPattern, "Circular", 0},
    {Tool::Move, "Move", 0},
    {Tool::Stretch, "Stretch", 0},
    {Tool::Centerline, "Centerline", 0},
    {Tool::Ellipse, "Ellipse", 0},
    {Tool::PartialEllipse, "Part. ellipse", 0},
    {Tool::Select, "Select", 1},
    {Tool::Line, "Line", 1},
    {Tool::Circle, "Circle", 1},
    {Tool::CenterpointArc, "Arc", 1},
    {Tool::Rectangle, "Rect", 1},
    {Tool::Polygon, "Poly", 1},
    {Tool::StraightSlot, "Slot", 1},
    {Tool::Spline, "Spline", 1},
    {Tool::ControlPointSpline, "Ctrl spline", 1},
    {Tool::Pan, "Pan", 1},
    {Tool::SmartDimension, "Dim", 1},
    {Tool::HorizontalOrdinate, "Ord X", 1},
    {Tool::VerticalOrdinate, "Ord Y", 1},
    {Tool::Point, "Point", 1},
    {Tool::CenterRectangle, "Center rect", 1},
    {Tool::ThreePointRectangle, "3pt rect", 1},
    {Tool::Parallelogram, "Parallelogram", 1},
    {Tool::ThreePointCenterRectangle, "3pt center rect", 1},
    {Tool::ThreePointCircle, "3pt circle", 1},
    {Tool::TangentArc, "Tangent arc", 1},
    {Tool::ThreePointArc, "3pt arc", 1},
    {Tool::CenterSlot, "Center slot", 1},
    {Tool::ArcSlot, "Arc slot", 1},
}};

// The relations a host asks for by name; the last kind, Dimension, has a control of its own.
constexpr std::size_t CONTROL_RELATIONS = 19;

Control control_row(std::string label, Command command, bool active, bool enabled, std::uint8_t group) {
  Control c;
  c.label = std::move(label);
  c.shortcut = command.shortcut();
  c.icon = command.icon();
  // Moved last, because the shortcut and the icon are read from the command above.
  c.command = std::move(command);
  c.active = active;
  c.enabled = enabled;
  c.group = group;
  return c;
}

}  // namespace

std::vector<Control> Editor::controls() const {
  using C = Command;
  std::vector<Control> out;
  out.reserve(control_tools.size() + 48);
  for (const ToolButton& t : control_tools) {
    // Pan is unusable when the editor is hosted, as Fit is further down.
    const bool enabled = t.tool != Tool::Pan || !hosted;
    out.push_back(control_row(std::string(t.label), C{C::Tool{t.tool}}, tool == t.tool, enabled, t.group));
  }
  out.push_back(control_row("Constr mode", C{C::ConstructionMode{}}, construction_mode, true, 0));
  out.push_back(control_row("Calibrate picture", C{C::Tool{Tool::CalibratePicture}}, tool == Tool::CalibratePicture,
                            !sketch.pictures.empty(), 6));
  out.push_back(control_row("End chain", C{C::EndChain{}}, false, chain.has_value(), 6));
  // This row exists only for slot tools, so the positions of the rows after it shift. Find a row
  // by its command, not by its index.
  if (is_slot_tool(tool)) {
    out.push_back(control_row("Apply", C{C::ApplySlots{}}, false, slots_filled(), 6));
  }
  out.push_back(control_row("Grid snap", C{C::GridSnap{}}, grid_snap, true, 6));

  const std::vector<std::uint64_t> entities = selected_entities(selection);
  const bool any_entity = !entities.empty();
  out.push_back(control_row("Copy", C{C::Copy{}}, false, any_entity, 7));
  out.push_back(control_row("Cut", C{C::Cut{}}, false, any_entity, 7));
  out.push_back(control_row("Paste", C{C::Paste{}}, false, clipboard.has_value(), 7));
  out.push_back(control_row("Delete", C{C::Delete{}}, false, !selection.empty(), 7));
  out.push_back(control_row("Insert Block", C{C::InsertBlock{}}, false, selected_block().has_value(), 7));
  out.push_back(control_row("Select all", C{C::SelectAll{}}, false, !sketch.entities.empty(), 7));
  out.push_back(control_row("Flip arc", C{C::FlipArc{}}, false, !selected_arcs().empty(), 7));
  // Tested first so that the candidates are looked up only with the pointer over the canvas.
  // Select Other needs at least two of them.
  const bool over_canvas = !pointer_away && in_canvas(pointer.x, pointer.y);
  out.push_back(
      control_row("Select Other", C{C::SelectOther{}}, false, over_canvas && candidates(pointer, true).size() > 1, 7));
  // Holds the reason against making a block from the selection, or nothing if it can be made; it
  // is used again for the tip at the end.
  const std::optional<std::string> objection = sketch.block_problem(entities);
  out.push_back(control_row("Make Block", C{C::MakeBlock{}}, false, !objection, 7));

  const bool solved = report.solved();
  // Offered only for a solved sketch that still has freedom left, so a fully defined one disables
  // it.
  out.push_back(control_row("Fully Define Sketch", C{C::FullyDefine{}}, false,
                            solved && report.degrees_of_freedom != 0, 8));
  const bool one_line = entities.size() == 1 && sketch.line(entities.front()).has_value();
  // Stays usable while the mirror is on, whatever is selected, so it can be switched off. Turning
  // it on takes exactly one selected entity, and that must be a line.
  out.push_back(control_row("Dynamic Mirror", C{C::DynamicMirror{}}, dynamic_mirror.has_value(),
                            dynamic_mirror.has_value() || one_line, 8));
  out.push_back(control_row("Check Sketch for Feature", C{C::CheckForFeature{}}, false, !sketch.entities.empty(), 8));

  out.push_back(control_row("Undo", C{C::Undo{}}, false, !undo_stack.empty(), 2));
  out.push_back(control_row("Redo", C{C::Redo{}}, false, !redo_stack.empty(), 2));
  out.push_back(control_row("Fit", C{C::Fit{}}, false, !hosted, 2));
  out.push_back(control_row("Example", C{C::LoadExample{}}, false, true, 3));
  out.push_back(control_row("New sketch", C{C::NewSketch{}}, false, true, 3));

  // Turns 0 to 18 into kinds by their enum value, so it depends on the relations coming first in
  // the enum and Dimension last. A new relation needs the count raised as well.
  for (std::size_t k = 0; k < CONTROL_RELATIONS; ++k) {
    const auto kind = static_cast<ConstraintKind>(k);
    out.push_back(control_row(std::string(host::kind_name(kind)), C{C::Relation{kind}}, false,
                              relation_constraints(kind).has_value(), 4));
  }
  out.push_back(control_row("Construction", C{C::Construction{}}, false, any_entity, 4));
  const auto text_line = text_and_line();
  bool follows = false;
  if (text_line) {
    const std::uint64_t* along = sketch.text_along.get(text_line->first);
    follows = along != nullptr && *along == text_line->second;
  }
  out.push_back(control_row("Text along line", C{C::TextAlongLine{}}, follows, text_line.has_value(), 4));
  out.push_back(
      control_row("Smart Dimension", C{C::Tool{Tool::SmartDimension}}, tool == Tool::SmartDimension, true, 5));
  out.push_back(control_row(std::string(badge_caption(badges)), C{C::CycleBadges{}},
                            badges != BadgeMode::Off, true, 5));

  // With nothing selected the row stays disabled without a tip. The row is found by comparing
  // commands, since its index varies.
  if (objection && any_entity) {
    for (Control& row : out) {
      if (row.command == C{C::MakeBlock{}}) row.tip = *objection;
    }
  }
  return out;
}

}  // namespace ombric_sketch::editor
