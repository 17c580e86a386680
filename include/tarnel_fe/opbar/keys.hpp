// The bar's record of the keys heard: the last key (or clicked cell) with its time, which flashes that cap for
// a moment, and every key text heard since the window opened, which the keys sheet tints.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys.hpp"

namespace tarnel_fe::opbar::keys {

// The record's id in the GUI memory.
inline constexpr std::string_view kHeardId = "opbar-heard";
// Seconds a heard key's cap is drawn pressed.
inline constexpr double kFlashSeconds = 0.12;

struct Heard {
  // The canonical text of the last key heard or cell clicked, and the clock's time then.
  std::optional<std::string> last;
  double at = 0;
  std::set<std::string, std::less<>> used;
  // Keys went to text in the frame just done.
  bool texting = false;
  // Tab moved focus since the last pointer press: focus rings are drawn.
  bool tabbed = false;

  // `key` is drawn pressed at `now`.
  bool flashing(std::string_view key, double now) const;
};

// The key's canonical text: ⌃ ⌥ ⇧ ⌘, then its name ("⇧E", "⌘K", "?", "−").
std::string canon(tarnel_fe::keys::Key key, const tarnel_fe::keys::Mods& mods);

// One frame's presses recorded into the record: `texting` says keys go to text this frame.
void record(Heard& heard, const tarnel_fe::keys::Input& input, bool texting, double now);

// Records this frame's presses (once per frame, before the bar paints); a copy of the record.
Heard hear(ImGuiContext& ctx, const tarnel_fe::keys::Gui& gui, const state::AppState& app);
// A click on a cell that is not dimmed: its key flashes as if pressed; `used` stays.
void clicked(ImGuiContext& ctx, std::string_view key, double now);
// The keys heard so far; empty when nothing was heard.
std::set<std::string, std::less<>> hear_used(ImGuiContext& ctx);
// Seconds until a flash ends, when one is running at `now`: the frame after it must be drawn.
std::optional<double> repaint_in(ImGuiContext& ctx, double now);

}  // namespace tarnel_fe::opbar::keys
