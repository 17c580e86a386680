// Key routing: once per frame, before any panel is laid out, the frame's key events become actions; the
// claims panels make for the next frame (Escape, lit lists, typing) and the lit key list of a widget.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::keys {

// A screen rectangle in points, corners inclusive.
struct Rect {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
  bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A row a lit list drew: its index and rectangle.
struct LitRow {
  std::size_t index = 0;
  Rect rect;
};
struct LitRows {
  std::uint64_t pass = 0;
  std::vector<LitRow> rows;
};

// A value kept in the per-frame memory: a flag, two bytes, a rectangle or a list's rows.
using Mark = std::variant<bool, std::array<std::uint8_t, 2>, Rect, LitRows>;

// The per-frame memory, by id. Entries removed keep their place, so a claim made every frame allocates once.
class Memory {
 public:
  void set(std::string_view id, Mark mark);
  const Mark* get(std::string_view id) const;
  // Reads and removes.
  std::optional<Mark> take(std::string_view id);

 private:
  struct Entry {
    std::string id;
    Mark mark;
    bool present = false;
  };
  std::vector<Entry> entries_;
};

// What routing and the claiming widgets share of the GUI context in one frame.
struct Gui {
  Input input;
  Memory memory;
  // The frame's pass number and time in seconds.
  std::uint64_t pass = 0;
  double now = 0;
  // A text field has the keyboard; a toolkit pop-up is open.
  bool text_focus = false;
  bool popup_open = false;
  // The inspector's typing memory: a value is being typed; a typed value waits to be committed.
  bool typing = false;
  bool typed_waits = false;
  bool repaint = false;
  // The inspector's end of typing (with the also-pending flag): true when a value is committed through the
  // action queue now.
  std::function<bool(Gui&, bool also_pending)> end_typing;
  // Actions that wait behind a typed value: queued after the panels have drawn (the value's field commits
  // while it is drawn), so that they run after the commit.
  std::vector<state::action::Action> after_typing;
  // The system clipboard: the paste of a menu command reads it, the terminal's copy writes it.
  platform::Clipboard clipboard;
};

// The fixed ids of the memory.
inline constexpr std::string_view kEscClaimed = "tn-esc-claimed";
inline constexpr std::string_view kEscTaken = "tn-esc-taken";
inline constexpr std::string_view kListClaimed = "tn-list-claimed";
inline constexpr std::string_view kListKeys = "tn-list-keys";
inline constexpr std::string_view kTypingClaimed = "tn-typing-claimed";
inline constexpr std::string_view kQuitWaits = "tn-quit-waits";
inline constexpr std::string_view kBarRect = "tn-opbar-rect";

// List directions.
enum class ListDir : std::uint8_t { Down = 0, Up = 1, First = 2, Last = 3, None = 4 };

// Routing's calls into subsystems that land later; each empty one does nothing.
struct Hooks {
  // The terminal takes its keys from the input.
  std::function<void(Gui&, state::AppState&)> terminal_keys;
  // The 2D, then the 3D sketch mode take their keys; their actions.
  std::function<std::vector<state::action::Action>(Gui&, state::AppState&)> sketch_keys;
  std::function<std::vector<opbar::verbs::Verb>(const state::AppState&)> selection_verbs;
  // A bar slot's twin action, or the refusal that says why it cannot run; none: the twin is not built yet.
  std::function<std::optional<state::action::Action>(const state::AppState&, const commands::VerbDef&)> shift_action;
  // The armed command's repeat chord text.
  std::function<std::optional<std::string>(const state::AppState&)> repress_key;
  // The hole centre hovered while Hole is armed.
  std::function<std::optional<std::size_t>(const state::AppState&)> hovered_centre;
  // Carries out what routing produced; empty: `run_settled`.
  std::function<void(Gui&, state::AppState&, state::action::Action)> run;
};

// Carried from frame to frame beside the application state.
struct KeyState {
  struct Hold {
    bool running = false;
    double start = 0;
  };
  enum class Clip : std::uint8_t { None = 0, Copy = 1, Paste = 2 };

  // Keys pressed as commands last frame whose text had not arrived; None marks an empty place.
  std::array<Key, 4> pending{};
  Hold cmd_hold;
  Hold shift_hold;
  Clip clip = Clip::None;
  double clip_time = 0;
  // A pointer press in the bar keeps the shown layer until it is released.
  bool bar_hold = false;
  Hooks hooks;

  // The routing pass of one frame.
  void route(Gui& gui, state::AppState& state);
  // Seconds from `now` until a modifier held alone shows its layer; none once it shows, or with none held.
  std::optional<double> layer_due(double now) const;

 private:
  std::vector<commands::Chord> in_use_;
  // Per slot of this frame's bar: its key's and its twin's chords.
  std::vector<std::pair<std::optional<commands::Chord>, std::optional<commands::Chord>>> bar_keys_;
  // The static slots `bar_keys_` was read from.
  std::span<const commands::VerbDef> bar_keys_of_;
  std::vector<std::size_t> not_yet_;
  std::vector<state::action::Action> out_;
};

// Seconds a modifier is held alone before its layer shows.
inline constexpr double kHoldSeconds = 0.3;
// A platform copy or paste this soon after the key press that made one is the same request.
inline constexpr double kClipSeconds = 0.5;

// An Escape press this frame that is not a repeat.
bool esc_pressed(const Gui& gui);
void claim_esc(Gui& gui);
bool esc_taken(const Gui& gui);
void claim_typing(Gui& gui);
void set_bar_rect(Gui& gui, Rect rect);
std::optional<Rect> bar_rect(const Gui& gui);

// Non-empty and beginning with "-" or "=", or only digits, "." and ",".
bool starts_value(std::string_view text);
// Keys pressed this frame with neither ⌘, ⌃ nor ⌥, in event order.
std::vector<Key> typing_presses(const Input& input);
// While a value is being typed (or, with the flag, waits), the quit waits a frame: true.
bool quit_after_typing(Gui& gui, bool also_pending);
// Tab switches, closing, quitting and saving wait behind a typed value's commit (in `Gui::after_typing`, which
// the frame queues after its panels); the rest run now, guarded.
void run_settled(Gui& gui, state::AppState& state, state::action::Action action);

// The shortcut rows' actions: the bound chords, in the table's order.
struct BoundChord {
  std::string_view text;
  commands::Chord chord;
  state::action::Action action;
};
std::span<const BoundChord> bound();

// A widget's lit key list for one frame.
struct Lit {
  bool lit = false;
  std::size_t index = 0;
  std::vector<LitRow> rows;
  std::string id;
  bool moved = false;
  bool activate = false;

  // `enabled` holds one flag per row.
  static Lit new_(Gui& gui, std::string id, std::span<const std::uint8_t> enabled, std::optional<std::size_t> current);
  struct Finished {
    bool activated = false;
    std::optional<std::size_t> index;
  };
  // Stores the drawn rows under the id with the pass number.
  Finished finish(Gui& gui);
};

}  // namespace tarnel_fe::keys
