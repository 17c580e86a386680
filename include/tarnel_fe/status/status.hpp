// The status line along the bottom of the window: the unit chip, the running job with Stop, the design's
// health, the selection readout and the prompt with its key words, shortened by whole words when it does not
// fit. It keeps nothing between frames and only queues actions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::status::status {

inline constexpr theme::TypeStyle PROMPT_WORDS{12, 15, 500, theme::Face::Sans};
inline constexpr theme::TypeStyle PROMPT_KEYS{12, 15, 700, theme::Face::Sans};

// The number of characters (code points) of a text.
std::size_t characters(std::string_view text);

// A key word of a prompt: "⏎", "esc", "⌫", "tab", a modifier glyph with something after it, one capital
// letter, or "F1" to "F12".
bool key_word(std::string_view word);

// The operation bar's slots as (letter key, function key), for the bar-keys preference.
using BarKeys = std::span<const std::pair<std::string, std::string>>;

// One run of a laid-out prompt: its text, whether it is set in the key style, and where it starts.
struct Run {
  std::string text;
  bool key = false;
  float x = 0;
  friend bool operator==(const Run&, const Run&) = default;
};
struct Prompt {
  std::vector<Run> runs;
  float width = 0;
  bool cut = false;
};
// The prompt laid out on one row no wider than `max_width`, cut anywhere with "…" when it does not fit.
Prompt prompt(theme::Painter& painter, std::string_view text, float max_width, BarKeys bar_keys = {});
// The prompt as the line shows it: when it is cut, whole words dropped from its end (its tail of spaces,
// commas, colons, semicolons and middle dots stripped, an unpaired "**" closed) with "…", down to one word;
// the cut full prompt when none fits.
Prompt fitted(theme::Painter& painter, std::string_view text, float max_width, BarKeys bar_keys = {});

// The prompt's colour mix towards the accent during a flash, `since` seconds after it began; none outside it.
std::optional<float> flash_mix(double since);

// The unit chip's tooltip text.
std::string_view units_tip(bool design_in_front, bool labs);

// Errors and warnings of the tab in front: failed feature rows and rows built with something to check; for a tab
// that is not a part design, the rows of its model marked as error or warning.
struct Health {
  std::size_t errors = 0;
  std::size_t warnings = 0;
};
Health health(const state::AppState& app);
// The health chip's items, errors first: "1 error", "2 errors", the bare warning count.
std::vector<std::string> health_items(Health health);

// "1 mate doesn't hold" or "{n} mates don't hold" when an assembly is in front with nothing picked and some of its
// mates do not hold; none otherwise.
std::optional<std::string> mates_warning(const state::AppState& app);

// Draws the line into `rect` and queues its actions; the routing memory serves the "+N" list's keys.
void show(ImGuiContext& ui, const layout::Rect& rect, app::Cx& cx, keys::Gui& gui);

}  // namespace tarnel_fe::status::status
