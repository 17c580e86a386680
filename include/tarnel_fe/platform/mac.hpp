// The menu clicks the window's own menus leave to the platform: the standard edit commands (cut, copy, paste,
// select all) become input events of the next frame, before key routing, for whichever field or terminal has
// the keyboard; a command click runs its action.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::platform::mac {

// What a clicked menu item stands for: its action, or a standard command.
using Entry = std::variant<state::action::Action, chrome::menus::NativeRole>;

struct Click {
  Entry entry;
  // Made by the item's key equivalent rather than the pointer.
  bool keyed = false;
  friend bool operator==(const Click&, const Click&) = default;
};

// Queues a click for the next `poll` of this context.
void click(ImGuiContext& ui, Click c);
// The clicks queued and not yet polled, oldest first.
std::vector<Click> queued(ImGuiContext& ui);

// The input event a standard command becomes: a cut or copy request, a paste of the clipboard's text, a press
// of A with ⌘ (with ⇧ too when the terminal has the keyboard: there a plain ⌘A is the shell's Control-A).
// Roles the window manager carries out give none.
std::optional<keys::Event> event_of(chrome::menus::NativeRole role, bool terminal, const std::string& clipboard);

// Takes the queued clicks and carries them out in order. A paste reads the text of `gui.clipboard` (empty
// when it holds none); nothing else reads it.
void poll(ImGuiContext& ui, keys::Gui& gui, state::AppState& state);

}  // namespace tarnel_fe::platform::mac
