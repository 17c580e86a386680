// Carrying out the clicks the in-window menus hand the platform.
#include "tarnel_fe/platform/mac.hpp"

#include <utility>

#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::platform::mac {
namespace {

namespace ac = state::action;
using chrome::menus::NativeRole;

// Clicks wait in a queue kept for one ImGui context: click appends, queued returns a copy, and
// poll takes the whole queue and plays it in order. Edit roles become key events, so a menu click
// takes the path of a typed shortcut, and actions go to keys::run_settled. While a file sheet is
// open, Quit and the actions are dropped, but the edit roles still pass.
struct Clicks {
  std::vector<Click> queue;
};

}  // namespace

void click(ImGuiContext& ui, Click c) { chrome::memory::kept<Clicks>(ui).queue.push_back(std::move(c)); }

std::vector<Click> queued(ImGuiContext& ui) { return chrome::memory::kept<Clicks>(ui).queue; }

std::optional<keys::Event> event_of(NativeRole role, bool terminal, const std::string& clipboard) {
  keys::Event e;
  switch (role) {
    case NativeRole::Cut: e.kind = keys::Event::Kind::Cut; return e;
    case NativeRole::Copy: e.kind = keys::Event::Kind::Copy; return e;
    case NativeRole::Paste:
      e.kind = keys::Event::Kind::Paste;
      e.text = clipboard;
      return e;
    case NativeRole::SelectAll: {
      keys::Mods mods;
      // Both command flags are set; shift joins them when the terminal has the keys, so select-all
      // arrives there as a different chord.
      mods.cmd = mods.command = true;
      mods.shift = terminal;
      return keys::Event::press(keys::Key::A, mods);
    }
    // These roles map to no key event. poll handles Quit before it calls event_of, and nothing is
    // queued for the other three.
    case NativeRole::Hide:
    case NativeRole::HideOthers:
    case NativeRole::Quit:
    case NativeRole::Minimize: break;
  }
  return std::nullopt;
}

void poll(ImGuiContext& ui, keys::Gui& gui, state::AppState& state) {
  // The queue is emptied before the loop, so a click added while an action runs waits for the next
  // poll and cannot disturb the iteration.
  std::vector<Click> clicks = std::exchange(chrome::memory::kept<Clicks>(ui).queue, {});
  for (Click& c : clicks) {
    if (const auto* role = std::get_if<NativeRole>(&c.entry)) {
      if (*role == NativeRole::Quit) {
        if (!state.files.sheet) keys::run_settled(gui, state, ac::Action{ac::Quit{}});
        continue;
      }
      const auto& read = gui.clipboard.read;
      const std::string text = *role == NativeRole::Paste && read ? read() : std::string();
      if (auto e = event_of(*role, state.terminal_has_keys(), text)) gui.input.events.push_back(std::move(*e));
      continue;
    }
    if (state.files.sheet) continue;
    ac::Action& action = std::get<ac::Action>(c.entry);
    if (c.keyed) {
      // keyed may give no action back, and then nothing runs.
      if (auto kept = state.keyed(std::move(action))) keys::run_settled(gui, state, std::move(*kept));
      continue;
    }
    // A pointer click takes the keyboard from the terminal first, unless it is the terminal's own.
    if (state.terminal_has_keys() && !ac::holds_alternative<ac::Terminal>(action)) {
      state.run(ac::Action{ac::Terminal{state::terminal::Focus{false}}});
    }
    keys::run_settled(gui, state, std::move(action));
  }
}

}  // namespace tarnel_fe::platform::mac
