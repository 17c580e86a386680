// The settings sheet and the document properties card: modal cards of sections and rows, every choice an
// action that takes effect at once, "Done" closing the card. The settings overlay also draws the notices,
// about and design table sheets first, each only while open.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/seams.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::chrome::settings {

using state::action::Action;

struct Option {
  std::string label{};
  std::optional<std::string> icon{};
};

// A text field's current text and what an edited text asks for (none: nothing).
struct Value {
  std::string text{};
  std::function<std::optional<Action>(std::string_view)> edit{};
};

// One row of a card, built afresh each frame: options with the action of each (a row may have none), or a
// text field; an optional note under it.
struct Choice {
  std::vector<Option> options{};
  std::vector<Action> actions{};
  std::optional<Value> value{};
  std::optional<std::string> note{};
  std::string label{};
  std::size_t chosen = 0;
};

struct Section {
  std::string title{};
  std::vector<Choice> rows{};
};

struct Card {
  std::string id{};
  std::string title{};
  std::string subtitle{};
  std::vector<Section> sections{};
  std::string footnote{};
  Action done{};
};

// The settings card and the document properties card of the state as it is now.
Card settings_card(const state::AppState& app);
Card properties_card(const state::AppState& app);
// A row of the relay's settings as a card row.
Choice from_relay(const state::SettingsRow& row);

// The card's rectangle in a window: min(width − 48, 600) wide, centred, 52 below the top, as high as its
// sections and notes need.
layout::Rect card_rect(theme::Painter& painter, const layout::Rect& window, const Card& card);

struct Drawn {
  layout::Rect card{};
  std::optional<Action> answer{};
};

// Draws one card over the window in the current toolkit window (on the painter alone without one) and answers
// the last control used this frame: an option clicked, a text field left after an edit, or "Done". `keys`, the
// frame's key events, end a text field on a Return (kept) or Esc (given up) the toolkit never saw, pressed and
// let go between two frames.
Drawn card(theme::Painter& painter, const layout::Rect& window, const Card& card, bool dark,
           const keys::Input* keys = nullptr);

// The notices, about and design table sheets, then the settings card or, without it, the document properties
// card; queues the card's answer. `keys` as for `card`.
void show(ImGuiContext& ctx, app::Cx& cx, const keys::Input* keys = nullptr);

}  // namespace tarnel_fe::chrome::settings
