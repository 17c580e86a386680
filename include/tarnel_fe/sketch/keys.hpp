// The open sketch's keys: what the editor is in the middle of (`Busy`), and taking the frame's keys that mean
// something in the sketch before the rest of the routing sees them. GUI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::sketch::keys {

// A value being typed (a dimension entry open, or typed text in the drawing tool's input); the editor
// owning the arrows, ⇥ and esc (a draw input holding text or a locked field, or for any tool but Point,
// or a line chain under way); ⏎ having something to finish (typed text, a locked field or a chain).
struct Busy {
  bool typing = false;
  bool fields = false;
  bool drawing = false;

  static Busy of(const ombric_sketch::editor::Editor& editor);

  friend bool operator==(const Busy&, const Busy&) = default;
};

// Takes the keys of the frame that mean something in the front document's open sketch, marking them used;
// answers the actions to queue (a conflict choice's notice).
std::vector<state::action::Action> take(state::AppState& app, tarnel_fe::keys::Input& input);

// Offers each character of one typed text to the editor; the characters it took, in order. A digit, "-" or
// "." typed on a dimension picked for typing opens its entry; `followed` becomes the parameter its formula
// names, or none.
std::vector<std::string> characters(ombric_core::sketch_mode::SketchSession& session, std::string_view text,
                                    std::optional<std::string>& followed);

// The key press among the first `count` events that typed the character of the text event at `before`:
// its own key's first press without ⌘, else (a character of no key) the nearest ⇧ press before it.
std::optional<std::size_t> press_of(std::span<const tarnel_fe::keys::Event> events, std::size_t count,
                                    std::size_t before, std::string_view c);

}  // namespace tarnel_fe::sketch::keys

namespace tarnel_fe::sketch {

// A value is being typed into the front document's open sketch.
bool typing(const state::AppState& app);

}  // namespace tarnel_fe::sketch
