// Keys of the 3D sketch editor with and without an open dimension entry, typed characters, Tab through a
// distance's full and axis forms, and committing a dimension or a bend radius.
#include <optional>
#include <string>
#include <utility>

#include "base/utf8.hpp"
#include "editor/entry_text.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"
#include "ombric_sketch/value.hpp"
#include "sketch3d/editor/handlers.hpp"

namespace ombric_sketch::sketch3d::editor {

namespace {

using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using Named = KeyCode::Named;

// Routes each key by whether a dimension entry is open: with one, keys edit its text and Enter
// commits it; without one, they become editor commands. An accepted edit evaluates the text again
// and clears the error, so value and text stay in step, and a commit needs a value. A refused
// commit leaves the entry open with the reason in its error, while a successful one closes it.
constexpr double RADIANS_PER_DEGREE3 = 0.017453292519943295;

Vec3 axis_unit3(Axis3 a) {
  if (a == Axis3::X) return {1.0, 0.0, 0.0};
  if (a == Axis3::Y) return {0.0, 1.0, 0.0};
  return {0.0, 0.0, 1.0};
}

void plain_key3(Editor3& e, const InputEvent::Key& key) {
  if (const std::optional<Named> named = key.key.as_named()) {
    switch (*named) {
      case Named::Escape:
        // Escape works in two stages: it first resets a gesture with a start, picks or a last
        // curve, and only with none of these does it clear the selection.
        if (!e.start && e.points.empty() && !e.last_curve)
          e.selection.clear();
        else
          e.reset_gesture();
        return;
      case Named::Enter:
        e.command(Command3::Finish{});
        return;
      case Named::Backspace:
      case Named::Delete:
        e.command(Command3::Delete{});
        return;
      case Named::Tab:
        e.command(Command3::NextPlane{});
        return;
      default:
        return;
    }
  }
  Shortcut3 shortcut{key.key.code, key.modifiers.shift, key.modifiers.command, key.modifiers.alt};
  // A capital is the same shortcut as its small letter with shift, however the key arrives: 'S'
  // (0x53) becomes 's' (0x73) with shift set.
  if (shortcut.key >= U'A' && shortcut.key <= U'Z') {
    shortcut.key = shortcut.key - U'A' + U'a';
    shortcut.shift = true;
  }
  if (const std::optional<Command3> c = Command3::from_shortcut(shortcut)) e.command(*c);
}

// Distance → along X → along Y → along Z → distance; other dimensions stay.
void cycle_distance3(Editor3& e, DimensionEntry3& entry) {
  std::uint64_t a = 0, b = 0;
  std::optional<Axis3> next;
  if (const auto* d = std::get_if<Constraint3::Distance>(&entry.dimension.kind)) {
    a = d->a, b = d->b;
    next = Axis3::X;
  } else if (const auto* ad = std::get_if<Constraint3::AxisDistance>(&entry.dimension.kind)) {
    a = ad->a, b = ad->b;
    // Relies on X, Y and Z being consecutive values of Axis3. From Z, next stays empty, which
    // leads back to the full distance.
    if (ad->axis != Axis3::Z) next = static_cast<Axis3>(static_cast<std::uint8_t>(ad->axis) + 1);
  } else {
    return;
  }
  const std::optional<Vec3> pa = e.sketch.point(a), pb = e.sketch.point(b);
  if (!pa || !pb) return;
  // The value is measured anew from a to b, so typed text is dropped and axis values carry a sign.
  // For a = (0, 0, 0) and b = (3, -4, 0) Tab gives 3, -4, 0 and then 5.
  const Vec3 delta = *pb - *pa;
  double value = 0.0;
  if (next) {
    value = delta.dot(axis_unit3(*next));
    entry.dimension = Constraint3::AxisDistance{a, b, *next, value};
  } else {
    value = delta.length();
    entry.dimension = Constraint3::Distance{a, b, value};
  }
  entry.text = value::length_field(value, e.unit);
  entry.value = value;
  // Marks the text as a proposal: the next typed character replaces it instead of adding to it.
  entry.fresh = true;
}

// Bends the selected corners, or all corners when no point is selected, directly in the live
// sketch. The copy in before is what a failure restores and what a success hands to the
// checkpoint.
void commit_bend3(Editor3& e, double radius) {
  const Sketch3 before = e.sketch;
  std::vector<std::string> refusals;
  const std::vector<std::uint64_t> corners = e.selected_points();
  if (corners.empty()) {
    refusals = e.sketch.bend_all_corners_in(radius, e.unit).refusals;
  } else {
    for (const std::uint64_t p : corners)
      if (auto bent = e.sketch.bend_corner_in(p, radius, e.unit); !bent) refusals.push_back(std::move(bent.error()));
  }
  solver::SolveReport next = solve::solve3_with(e.sketch, lent_faces3(e), EDIT3_ITERATIONS, EDIT3_TOLERANCE);
  // A solve alone is not enough: when every corner was refused the sketch is unchanged, and the
  // entry must stay open with the refusal.
  if (next.solved() && e.sketch != before) {
    e.report = std::move(next);
    e.bend_radius = radius;
    e.selection.clear();
    e.checkpoint(before);
    e.message.reset();
    // Some corners may bend while others are refused. The bends made are kept, and the first
    // refusal is shown as the message.
    if (!refusals.empty()) e.message = std::move(refusals.front());
    e.dimension_entry.reset();
    return;
  }
  e.sketch = before;
  e.dimension_entry->error = refusals.empty() ? "The bends do not solve: " + next.message : std::move(refusals.front());
}

// Needs an open entry. Without a value, as when the text does not evaluate, Enter does nothing.
void commit3(Editor3& e) {
  DimensionEntry3& entry = *e.dimension_entry;
  if (!entry.value) return;
  if (entry.bend) {
    commit_bend3(e, *entry.value);
    return;
  }
  // Angles are typed in degrees but stored in radians: 90 becomes about 1.5708.
  const double v = entry.angle ? *entry.value * RADIANS_PER_DEGREE3 : *entry.value;
  // Works on a copy, so a refused value does not alter the entry's own dimension.
  Constraint3 dimension = entry.dimension;
  std::visit(
      [&](auto& c) {
        // Constraint kinds without a value field are passed over at compile time.
        if constexpr (requires { c.value = v; }) c.value = v;
      },
      dimension.kind);
  if (std::optional<std::string> refused = e.try_add(std::span<const Constraint3>(&dimension, 1))) {
    // The entry is tested again because try_add works on the whole editor; the reference taken
    // above is not used after that call.
    if (e.dimension_entry) e.dimension_entry->error = std::move(*refused);
    return;
  }
  e.dimension_entry.reset();
}

void entry_key3(Editor3& e, const InputEvent::Key& key) {
  DimensionEntry3& entry = *e.dimension_entry;
  const std::optional<Named> named = key.key.as_named();
  if (!named) {
    e.type_char(key.key.code);
    return;
  }
  switch (*named) {
    case Named::Escape:
      e.dimension_entry.reset();
      return;
    case Named::Enter:
      commit3(e);
      return;
    case Named::Backspace:
    case Named::Delete:
      // The first Backspace on a proposed value clears it whole; after that, one character goes at
      // a time.
      if (entry.fresh)
        entry.text.clear();
      else
        ombric_sketch::editor::pop_typed_character(entry.text);
      entry.fresh = false;
      entry.value = e.evaluate(entry.text, entry.angle);
      entry.error.reset();
      return;
    case Named::Tab:
      if (!entry.bend) cycle_distance3(e, entry);
      return;
    default:
      return;
  }
}

}  // namespace

void key_press3(Editor3& e, const InputEvent::Key& key) {
  if (e.dimension_entry)
    entry_key3(e, key);
  else
    plain_key3(e, key);
}

// Does nothing without an open entry, so input can pass on all text without checking.
void Editor3::type_char(char32_t c) {
  if (!dimension_entry) return;
  DimensionEntry3& entry = *dimension_entry;
  if (entry.fresh) {
    entry.text.clear();
    entry.fresh = false;
  }
  std::string bytes;
  base::utf8_append(bytes, c);
  // The limit counts UTF-8 bytes, not characters. A character that does not fit sets the error and
  // leaves text and value untouched.
  if (!ombric_sketch::editor::typed_entry_fits(entry.text.size(), bytes.size())) {
    entry.error = std::string(ombric_sketch::editor::TYPED_ENTRY_TOO_LONG);
    return;
  }
  entry.text += bytes;
  entry.value = evaluate(entry.text, entry.angle);
  entry.error.reset();
}

}  // namespace ombric_sketch::sketch3d::editor
