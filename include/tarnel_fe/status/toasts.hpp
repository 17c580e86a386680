// The notices over the 3D view: a column of cards at its bottom right (the job banner of a long job first,
// then the newest notices, three at a time with a "+N more" pill), at its top centre the banner of a parked
// rebuild, and under the top the front assembly's strip. Clicks become actions; the only memory is whether every notice was asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/status/jobs.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::status::toasts {

inline constexpr float COLUMN = 320.0f;

// The text with each " · " clause of 49 characters or more that holds a path of four parts or more cut to its
// first part, "/…/" and its last two parts.
std::string brief(std::string_view text);

// The notice column's left edge in the view `V`, clear of the inspector card.
float column_left(const layout::Rect& V, std::uint8_t width_class);

// The notices listed for the tab in front, newest first: indices into the application's notices.
std::vector<std::size_t> listed(const state::AppState& app);

// One button of a card: its label, the key drawn as a keycap after it, and its action.
struct Button {
  std::string label;
  std::optional<std::string> key;
  state::action::Action action;
  layout::Rect rect;
};
// A button's label split at its last space when the tail is a key.
Button button_of(std::string_view label, state::action::Action action);

struct Card {
  enum class Kind : std::uint8_t { Job, Notice, Parked, More };
  Kind kind = Kind::Notice;
  layout::Rect rect;
  // The notice's serial (notices), the text shown.
  std::uint64_t serial = 0;
  std::string text;
  float wrap = 0;
  std::vector<Button> buttons;
};

// Everything the overlay shows this frame, laid out; empty for a view under 344 × 60.
struct Layout {
  std::vector<Card> column;
  std::optional<Card> top;
  // The front assembly's strip, one card a line, under the top of the view.
  std::vector<Card> strip;
  // Items listed (with the job banner) and shown.
  std::size_t total = 0;
  std::size_t shown = 0;
};
Layout layout(theme::Painter& painter, const state::AppState& app, const layout::Bench& bench,
              const std::optional<jobs::Live>& live, bool all);

// "tn-toasts-all": every notice was asked for.
struct Kept {
  bool all = false;
};
Kept& kept(ImGuiContext& ctx);

// Draws the overlay with `painter` in the current toolkit window and queues its actions.
void paint(ImGuiContext& ctx, theme::Painter& painter, app::Cx& cx);
// The overlay on layers of its own above the window ("toasts" under the column, "toasts-top" under the
// banner, "toasts-strip" under the assembly strip), once per frame.
void show(ImGuiContext& ctx, app::Cx& cx);

}  // namespace tarnel_fe::status::toasts
