// The one pop-up menu of the front end: its entries (a labelled row that queues an action, a dimmed row that
// tells why it cannot run, or a separator line) and `show`, which paints the menu where it opens, lets the
// pointer and the list keys pick a row and gives back the panel and the action taken this frame.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::navigator::menu {

struct Entry {
  // None for a separator.
  std::optional<std::string> label;
  // The sentence a dimmed entry shows.
  std::optional<std::string> reason;
  state::action::Action action;
  std::optional<std::string> key;
  bool enabled = true;

  // An entry that queues the action.
  static Entry item(std::string_view label, std::optional<std::string_view> key, state::action::Action action);
  // A dimmed entry: taking it refuses with the reason.
  static Entry dimmed(std::string_view label, std::optional<std::string_view> key, std::string reason);
  static Entry separator() { return Entry{std::nullopt, std::nullopt, state::action::Action{}, std::nullopt, false}; }
  bool is_separator() const { return !label.has_value(); }
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Sizes in points: labels in the sans face at 13 points, keys measured as small keycaps' text.
inline constexpr viewport::renderer::TypeStyle LABEL_STYLE{13.0f, 16.0f, 400, theme::Face::Sans};
inline constexpr viewport::renderer::TypeStyle KEY_STYLE{10.0f, 12.0f, 600, theme::Face::Numeric};
inline constexpr float ENTRY_HEIGHT = 28.0f;
inline constexpr float RULE_HEIGHT = 9.0f;
inline constexpr float MIN_WIDTH = 200.0f;

// The panel's width and height for the entries, with the painter measuring label and key texts.
std::array<float, 2> size_of(viewport::renderer::Painter& painter, std::span<const Entry> entries);
// The panel's top-left corner: the point clamped into the content so the panel ends 4 points before its
// right and bottom edges, and pinned to the top-left corner when it is larger.
std::array<float, 2> placed(std::array<float, 2> size, std::array<float, 2> at, const layout::Rect& content);

// What the pointer did over the menu this frame.
struct Pointer {
  std::optional<std::array<float, 2>> at;
  // A primary press and release, not a drag.
  bool clicked = false;
};

struct Shown {
  layout::Rect rect;
  // A copy of the action of the entry taken this frame.
  std::optional<state::action::Action> taken;
  // The reason of the dimmed entry under the pointer, for the hover tooltip.
  std::optional<std::string> tip;
};

// Paints the menu at `at` inside `content` and picks an entry: a click on an enabled or dimmed row, or ⏎ on
// the lit row, which the list keys move over enabled rows only. `lit` is the caller's highlight, kept while
// its menu stays open; `gui` (none in tests without keys) gives the list keys under the id.
Shown show(viewport::renderer::Painter& painter, keys::Gui* gui, std::string_view id, std::span<const Entry> entries,
           const theme::Palette& palette, std::array<float, 2> at, const layout::Rect& content,
           const Pointer& pointer, std::optional<std::size_t>& lit);

// `show` on a layer of its own in front of the window, at `at`, with the pointer as the toolkit reads it.
Shown show_layer(const std::string& id, std::span<const Entry> entries, const theme::Palette& palette,
                 std::array<float, 2> at, keys::Gui& gui, std::optional<std::size_t>& lit);

}  // namespace tarnel_fe::navigator::menu
