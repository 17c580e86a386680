// The keys no entry took: typed draw values of the drawing tools, then the editor's own bindings.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/panic.hpp"
#include "base/utf8.hpp"
#include "ombric_sketch/editor.hpp"
#include "typed_value.hpp"

namespace ombric_sketch::editor {

namespace {

using Named = KeyCode::Named;

// True for an empty text as well.
bool key_is_blank(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The copies a group's count keys step: polygon sides, or pattern instances; none for other groups.
std::optional<std::uint64_t> key_group_count(const group::Group& g) {
  using K = group::GroupKind;
  // A polygon has one member per side, so the member count is the number of sides.
  const std::uint64_t members = g.members.size();
  if (std::holds_alternative<K::Polygon>(g.kind.kind)) return members;
  const std::vector<std::uint64_t>* sources = nullptr;
  if (const auto* linear = std::get_if<K::LinearPattern>(&g.kind.kind)) sources = &linear->sources;
  if (const auto* circular = std::get_if<K::CircularPattern>(&g.kind.kind)) sources = &circular->sources;
  if (sources == nullptr) return std::nullopt;
  // The members are the copies without their sources, hence the added 1: 6 members from 2 sources
  // make 4 instances. The floor of 1 avoids dividing by zero.
  return members / std::max<std::uint64_t>(sources->size(), 1) + 1;
}

}  // namespace

// Offers the key to the typed draw values first, then to the named keys, then to the character
// bindings. Each stage returns once it has used the key.
void Editor::key_binding(const InputEvent::Key& key) {
  using C = host::Command;
  const std::optional<Named> named = key.key.as_named();
  const bool with_command = key.modifiers.command;
  const bool character = !named && key.key.code < KeyCode::NAMED_BASE &&
                         !(key.key.code >= 0xD800 && key.key.code <= 0xDFFF);
  if (!named && !character) return;

  // Typed draw values.
  const std::size_t fields = draw_values().size();
  if (fields > 0 && !with_command) {
    const bool typed = !draw_entry.text.empty() ||
                       std::ranges::any_of(draw_entry.typed, [](const std::optional<double>& v) { return v.has_value(); });
    // The first Escape clears what was typed; with nothing typed it falls through to the bindings,
    // which end the press, chain or tool.
    if (named == Named::Escape && typed) {
      draw_entry.text.clear();
      std::ranges::fill(draw_entry.typed, std::nullopt);
      draw_entry.field = 0;
      return;
    }
    if (named == Named::Enter &&
        (!key_is_blank(draw_entry.text) ||
         std::ranges::any_of(draw_entry.typed, [](const std::optional<double>& v) { return v.has_value(); }))) {
      // A field that does not lock stops here, so nothing is placed from a value that was not
      // taken.
      if (!lock_draw_field()) return;
      if (tool == Tool::CalibratePicture) {
        calibrate_now();
      } else if (tool == Tool::Offset) {
        slot_click(false, pointer.x, pointer.y);
        // The click may have filled the last slot, so the check comes after it and Enter can pick
        // and apply in one go.
        if (is_slot_tool(tool) && slots_filled()) command(C{C::ApplySlots{}});
      } else {
        place(draw_target(pointer.x, pointer.y));
      }
      return;
    }
    if (named == Named::Backspace) {
      if (!draw_entry.text.empty()) pop_typed_character(draw_entry.text);
      else delete_selection();
      return;
    }
    if (named == Named::Tab || named == Named::BackTab) {
      if (lock_draw_field()) {
        // Adding fields before taking 1 avoids unsigned wrap: from field 0 of 3, BackTab gives (0
        // + 3 - 1) % 3 = 2.
        draw_entry.field = named == Named::Tab ? (draw_entry.field + 1) % fields : (draw_entry.field + fields - 1) % fields;
      }
      return;
    }
    if (character) {
      std::string text;
      base::utf8_append(text, key.key.code);
      // A character the fields do not accept goes on to the bindings, so shortcut letters still
      // work while drawing.
      if (draw_accepts(text)) {
        draw_type(text);
        return;
      }
    }
  }

  // The editor's bindings.
  if (named) {
    // Every case returns, so the code below deals with characters alone.
    switch (*named) {
      case Named::Escape:
        // One Escape undoes one level: a held press, then the chain, then the tool.
        if (press) press.reset();
        else if (chain) command(C{C::EndChain{}});
        else cancel_tool();
        return;
      case Named::Enter:
        if (tool == Tool::Spline || tool == Tool::ControlPointSpline) finish_spline(false);
        else if (is_slot_tool(tool)) slot_key(true);
        else if (chain) command(C{C::EndChain{}});
        return;
      case Named::Backspace:
      case Named::Delete: delete_selection(); return;
      case Named::Tab:
        if (is_slot_tool(tool)) slot_key(false);
        return;
      default: return;
    }
  }
  // With host_keys set, the character bindings below are skipped; the named keys and draw values
  // above still work.
  if (host_keys) return;
  const char32_t c = key.key.code;
  if (!with_command && (c == U'+' || c == U'=' || c == U'-')) {
    // A setting that can be stepped has precedence over the group count, which needs the Select
    // tool.
    if (step_setting(c != U'-')) return;
    if (tool != Tool::Select) return;
    const std::optional<std::uint64_t> id = selected_group();
    if (!id) return;
    const group::Group* g = sketch.groups.get(*id);
    if (g == nullptr) base::panic("the selected group " + std::to_string(*id) + " is not in the sketch");
    const std::optional<std::uint64_t> count = key_group_count(*g);
    if (!count) return;
    // The count is unsigned, so 0 stays 0 instead of wrapping. A six-sided polygon asks for 5 on
    // minus and 7 on plus.
    const std::uint64_t next = c == U'-' ? (*count > 0 ? *count - 1 : 0) : *count + 1;
    command(C{C::SetGroupCount{*id, next}});
    return;
  }
  // A key without a binding does nothing.
  if (const std::optional<C> bound = C::for_key(c, key.modifiers.shift, with_command, key.modifiers.alt)) {
    command(*bound);
  }
}

}  // namespace ombric_sketch::editor
