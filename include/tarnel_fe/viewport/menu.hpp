// The canvas menu: what a secondary click or another layer opens over the 3D view, its entries by subject
// and active command, the feature that made a picked thing, and the view cube's menu rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/navigator/menu.hpp"
#include "tarnel_fe/state/mode.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace tarnel_fe::viewport::menu {

using navigator::menu::Entry;
using ombric_core::selection::item::Item;

// The menu open over the canvas.
struct Open {
  std::optional<Item> subject;
  std::vector<Entry> extra;
  // The front tab's mode and armed command's title when it opened (no title in sketch mode).
  state::document::Mode mode = state::document::Mode::Part;
  std::optional<std::string> command;
  std::array<float, 2> at{};
  // Where it was last shown (window points).
  std::optional<layout::Rect> shown;
  // The row the list keys or the pointer light.
  std::optional<std::size_t> lit;
};

// A request from a layer over the canvas, kept until the 3D frame takes it.
struct Request {
  std::array<float, 2> at{};
  std::vector<Entry> entries;
};

// The feature item (a Sketch for a sketch feature) that made a picked face, edge or vertex, or a datum
// plane; none without a part design or when the feature is gone.
std::optional<Item> made_by(const state::AppState& app, const Item& item);

// The selection's verbs as entries: verbs without an action, or named like an entry already held (equal, or
// the start of its label followed by a blank) are left out; a refused verb, or a slot verb the bar says is
// unavailable, is dimmed with the sentence.
std::vector<Entry> verb_entries(const state::AppState& app, std::span<const opbar::verbs::Verb> verbs,
                                std::span<const Entry> held);

// The menu's entries for the subject and the extra entries of the layer that asked.
std::vector<Entry> entries(const state::AppState& app, const std::optional<Item>& subject,
                           std::span<const Entry> extra);

// The menu as it opens now at a point, on a subject, with extra entries.
Open open_at(const state::AppState& app, std::optional<Item> subject, std::vector<Entry> extra,
             std::array<float, 2> at);

// "Delete Hole 3" (1-based) with the glyph ⌫: it removes the hole; dimmed, with the reason, for a hole that
// is a point of its sketch.
Entry hole_entry(std::size_t index, bool of_sketch);
inline constexpr std::string_view HOLE_OF_SKETCH =
    "Hole \u00b7 this hole is a point of its sketch \u00b7 delete the point in the sketch, or pick a face";

// The front tab is still in the mode, with the armed command, that the menu opened with.
bool still_valid(const state::AppState& app, const Open& open);

// The action choosing the entry queues now: none for a separator, or when the entries built now no longer
// hold one with that label (its subject went away).
std::optional<state::action::Action> chosen(const state::AppState& app, const Open& open, const Entry& entry);

}  // namespace tarnel_fe::viewport::menu

namespace tarnel_fe::viewport::cube {

struct MenuRow {
  enum class Kind : std::uint8_t { Entry = 0, Check = 1, Separator = 2 };
  Kind kind = Kind::Entry;
  bool ticked = false;
  std::optional<nav::ViewRequest> request;
  std::string key;
  std::string label;
};

// The view cube menu's 13 rows.
std::vector<MenuRow> menu_rows(bool orthographic);

}  // namespace tarnel_fe::viewport::cube
