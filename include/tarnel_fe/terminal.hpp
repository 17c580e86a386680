// The window's terminal sessions: each a tab bound to one design, running the user's shell on a
// pseudo-terminal with the agents' environment; the per-frame poll that starts, watches and removes them, the
// terminal actions, the keyboard of the shown session, pastes, and the core's events with the foreground
// check that marks the agent running in a session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/term_action.hpp"
#include "tarnel_fe/terminal/core.hpp"
#include "tarnel_fe/terminal/input.hpp"

namespace tarnel_fe::terminal {

// A session's unbounded event queue between its event loop thread and the interface thread.
class Events {
 public:
  void push(core::Event event);
  std::vector<core::Event> take();

 private:
  std::mutex mutex_;
  std::vector<core::Event> queue_;
};

// The core's event listener of one session: queues each event and asks for a frame.
struct Wake {
  // The sending end; once the session is gone its events are dropped.
  std::weak_ptr<Events> queue;
  // Asks the window for a frame, from any thread.
  std::function<void()> gui;

  void send_event(core::Event event) const;
};

// A started session.
struct Live {
  std::shared_ptr<core::Sender> input;
  std::shared_ptr<Events> events;
  std::shared_ptr<core::Locked> term;
  core::Size size;
  int fd = -1;

  Live() = default;
  Live(Live&& other) noexcept;
  Live& operator=(Live&& other) noexcept;
  // Sends the shut-down message; the event loop closes the pseudo-terminal and hangs the shell up.
  ~Live();

  // Bytes for the pseudo-terminal; dropped once its event loop has ended.
  void write(std::string bytes) const;
  // Text as a paste: bracketed when the program asked for it, else with line ends as CR.
  void paste(std::string_view text) const;
  // The view back at the newest output.
  void to_bottom() const;
  std::uint32_t mode() const;
};

struct Session {
  std::optional<Live> live;
  // "t1", "t2", ...: `OMBRIC_SESSION` in its shell and its record in the agent service.
  std::string id;
  // The foreground program's name.
  std::string process;
  state::document::DocId design;
  // "Claude" or "Codex" while that agent is in the foreground.
  std::optional<std::string> agent;
  // Failed to start or ended: removed at the end of the poll.
  bool gone = false;
};

struct Terms {
  std::vector<Session> sessions;
  std::string preedit;
  std::size_t current = 0;
  // Frame time of the last foreground check.
  double checked_at = 0;
  // The terminal view's widget id, stored by the dock.
  std::uint32_t view = 0;
  std::uint32_t next_number = 0;
  input::Pending pending_option;
};

// A session's tab label: its agent in lower case, else its foreground program, else "terminal".
std::string label(const Session& session);

// What the terminal asks of the window's toolkit in a frame.
struct Gui {
  // The system clipboard.
  std::function<void(std::string_view)> copy;
  // The window's theme is dark.
  bool dark = true;
  // Out: another frame after that many seconds.
  std::optional<double> repaint_after;
};

// Once per frame after the agent socket server's poll: makes the first session while the dock is shown,
// starts pending sessions, takes in the core's events, checks the foreground every 0.5 s, removes gone ones.
void poll(Gui& gui, state::AppState& app);
// One terminal action.
void run(state::AppState& app, const state::terminal::TermAction& action);
// The frame's keys for the shown session, while the terminal has the keyboard; a copy goes to `gui.clipboard`.
void take_keys(keys::Gui& gui, state::AppState& app);

// The 16 named colours of a theme.
core::Rgb named_colour(std::size_t index, bool dark);
// The colour a colour request of the index is answered with: the program's own, else the theme's.
core::Rgb answer_colour(std::size_t index, bool dark, const core::Term& term);

}  // namespace tarnel_fe::terminal
