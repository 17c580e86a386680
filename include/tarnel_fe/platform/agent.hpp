// The window's agent socket: the agent folder with its token and the link to the `ombric` client, and the
// server that hands each call from a connection thread to the interface thread and refuses what the window
// does not take, or does not answer, in time.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/platform.hpp"

namespace tarnel_fe::platform::agent {

// Paths are texts, as everywhere in the front end.
using Path = std::string;
using Wake = std::function<void()>;
using Env = std::vector<std::pair<std::string, std::string>>;

// ---- the agent folder ----

// "agent" in the application folder's real path; where the longest socket path would not fit a socket
// address, "ombric-agent" in the runtime folder (absolute, ours, 0700); none when neither fits.
std::optional<Path> agent_dir(const Path& app_dir, const std::optional<Path>& runtime_dir);
// The folder's token: made once from the system's random source (a private file linked into place), else
// read; an existing file must be a regular file of ours, private, holding 64 lower-case hex digits.
std::expected<std::string, std::string> token(const Path& folder);
// "bin" and this process's id under the folder.
Path bin_dir(const Path& folder);
// Links `bin_dir`/ombric to the "ombric" program beside the running executable (or the one given); reports
// nothing, and makes no link when there is no such program.
void link_cli(const Path& folder);
void link_cli(const Path& folder, const Path& executable);
// This window's link to the client under the folder is missing or dangling.
bool link_missing(const Path& folder);
// While the server runs: `link_missing` of its folder; false before it runs or when its setup failed.
bool cli_missing();

// ---- the server ----

// The server's waits, in the units it counts: the window takes a call within `take_s` units; a taken call
// is answered within its answer limit, in units; a request arrives within `request_s` units, each receive
// within `receive_s`; a reply is sent within `send_s`. The program counts in seconds; tests shorten the unit.
struct Timing {
  std::chrono::milliseconds unit{1000};
  std::uint64_t take_s = 10;
  std::uint64_t receive_s = 5;
  std::uint64_t request_s = 30;
  std::uint64_t send_s = 10;
  // At most this many connections are served at once; the rest wait to be accepted.
  std::size_t connections = 32;
};

struct Calls;

class Listener {
 public:
  // Sets the folder up (ours, 0700, pruned, token), binds this window's socket (0600), links the client and
  // starts the listener thread. `panel` is the window's file-panel flag: while it is set, `poll` takes
  // nothing and a call left waiting is refused as waiting on the dialog.
  static std::expected<Listener, std::string> start(const Path& folder, Wake wake, Timing timing = {},
                                                    PanelFlag panel = {});
  Listener(Listener&&) noexcept;
  Listener& operator=(Listener&&) noexcept;
  // Stops accepting and removes the socket file; calls still waiting are closed.
  ~Listener();

  // Moves the waiting calls into the service's queue (none while a file panel is open); a call its
  // connection gave up on is dropped unrun.
  void poll(state::AppState& state);
  void take(state::agent::Bridge& bridge, double now, bool panel_open);
  // The variables a terminal session needs to reach this window.
  Env env(std::string_view session) const;

  const Path& folder() const { return folder_; }
  const Path& socket() const { return socket_; }
  const std::string& token() const { return token_; }

 private:
  Listener() = default;
  void close();

  std::shared_ptr<Calls> calls_;
  Path folder_;
  Path socket_;
  std::string token_;
};

// Serves one accepted connection on the thread that runs it, then closes it: a peer of another user is
// closed unanswered, as is a broken, slow, oversized or foreign request.
void serve(int connection, const std::shared_ptr<Calls>& calls);

// Once per frame on the interface thread: starts the server once the application folder is known and labs
// is on (a failed start is not retried), with the window's file-panel flag, and moves waiting calls in. True
// while calls wait, so that another frame follows soon.
bool poll(state::AppState& state, const PanelFlag& panel);
// The running server's variables for the session; none when it is not running.
std::optional<Env> session_env(std::string_view session);
// Ends the server of this process (the program calls it as its window closes); it is not started again.
void stop();
// For tests: the server ended and not started, so that the next poll may start one.
void reset();

}  // namespace tarnel_fe::platform::agent
