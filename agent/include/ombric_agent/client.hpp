// The agent folder as the client and the windows see it (per-window sockets and folders, the clean-up of
// windows that are gone) and the client's side of a call: one socket exchange and the driver that picks
// the window and turns every failure into a refusal.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_agent/proto.hpp"

namespace ombric_agent::client {

using Path = std::filesystem::path;

// Owns a file descriptor and closes it (none when negative).
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }

 private:
  int fd_;
};

// The folder, the kind ("bin" or "shots") and the window id joined.
Path own_dir(const Path& folder, std::string_view kind, std::string_view window);
// The folder joined with "<window>.sock".
Path socket_of(const Path& folder, std::string_view window);
// The "*.sock" entries of the folder, newest modification first (equal times in listing order); an
// unreadable folder gives none.
std::vector<Path> sockets(const Path& folder);
// Removes the sockets nobody listens on and the "bin" and "shots" folders of their windows. Follows no
// links: only real folders are removed, and a link is removed as a link.
void prune(const Path& folder);

// The client's receive time-out: the call's answer limit and 15 seconds.
std::uint64_t receive_limit_s(std::span<const std::string> words);

// A Unix stream connection to the path: the descriptor, or the error (a path with a NUL byte or of 104 bytes
// or more fails before connecting).
std::expected<int, proto::Error> connect_unix(const Path& path);

// One exchange with the window at the socket. The socket and the process behind it must be this user's,
// else the error "not your window".
std::expected<proto::Reply, proto::Error> call(const Path& socket, const proto::Request& request);

// The whole call: the window's own socket first, stale sockets deleted on the way. Never fails: every
// failure is a refusal with code 3.
proto::Reply run(const std::optional<Path>& folder, const proto::Request& request);

// The request of a command line (the words after the program's name; every "--json" taken out and noted)
// and the environment; bytes that are not UTF-8 become U+FFFD.
proto::Request request_of(std::span<const std::string> arguments,
                          const std::function<std::optional<std::string>(const char*)>& env, std::string cwd);

}  // namespace ombric_agent::client
