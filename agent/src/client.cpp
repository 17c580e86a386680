// The agent folder's per-window entries, their clean-up, and the client's call: one exchange per socket and
// the driver that tries the windows in order and words every failure as a refusal.
#include "ombric_agent/client.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"

namespace ombric_agent::client {

namespace {

namespace fs = std::filesystem;
using proto::Error;
using proto::ErrorKind;

// The socket path field holds 104 bytes with its terminating zero.
constexpr std::size_t SOCKET_PATH_ROOM = 104;
// Added on top of the call's own answer limit, so the client's read gives up later than the answer
// is due.
constexpr std::uint64_t CLIENT_SLACK_S = 15;

Error not_yours() { return Error{ErrorKind::Other, "not your window"}; }

// Whether a connection to the socket says nobody is there: refused, or nothing at the path.
bool nobody_at(const Path& socket) {
  // The probe only connects and sends nothing. The descriptor belongs to this function and is
  // closed at once.
  auto fd = connect_unix(socket);
  if (fd) {
    ::close(*fd);
    return false;
  }
  // Any other failure, such as a denied permission or a path that is too long, counts as somebody
  // being there, so prune keeps the entry when in doubt.
  return fd.error().kind == ErrorKind::ConnectionRefused || fd.error().kind == ErrorKind::NotFound;
}

// The empty name is refused on its own, since all_of holds for an empty range.
bool all_digits(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

std::string env_text(const std::function<std::optional<std::string>(const char*)>& env, const char* name) {
  std::optional<std::string> value = env(name);
  // A variable that is not UTF-8 counts as unset and gives an empty string; in run an empty token
  // ends the call, and an empty window keeps the plain order.
  if (!value || base::utf8_error(*value)) return {};
  return std::move(*value);
}

}  // namespace

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Path own_dir(const Path& folder, std::string_view kind, std::string_view window) {
  return folder / Path(kind) / Path(window);
}

Path socket_of(const Path& folder, std::string_view window) { return folder / (std::string(window) + ".sock"); }

// Modification times are read once per entry and kept beside the paths, so the sort compares fixed
// values instead of asking the disk again.
std::vector<Path> sockets(const Path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  std::vector<std::pair<fs::file_time_type, Path>> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // The suffix takes 5 characters, so an entry named just ".sock" is skipped, having no window
    // id.
    if (name.size() <= 5 || !name.ends_with(".sock")) continue;
    std::error_code tec;
    fs::file_time_type time = fs::last_write_time(it->path(), tec);
    // An entry whose time cannot be read, perhaps because it just vanished, stays in the list but
    // sorts last.
    if (tec) time = fs::file_time_type::min();
    found.emplace_back(time, it->path());
  }
  std::ranges::stable_sort(found, [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Path> out;
  out.reserve(found.size());
  for (auto& [time, path] : found) out.push_back(std::move(path));
  return out;
}

// Sockets go first. A folder is then judged by connecting to its window's socket again: one just
// removed, or one that never existed, gives NotFound and marks the folder as gone.
void prune(const Path& folder) {
  std::error_code ec;
  for (const Path& socket : sockets(folder)) {
    if (nobody_at(socket)) fs::remove(socket, ec);
  }
  for (const char* kind : {"bin", "shots"}) {
    fs::directory_iterator it(folder / kind, ec);
    // A missing "bin" folder must not keep "shots" from being cleaned.
    if (ec) continue;
    // Paths are gathered first and removed after the walk, because deleting entries under a
    // running directory iterator leaves open which ones it still reports.
    std::vector<Path> gone;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string name = it->path().filename().string();
      // Only names made of digits are taken for window ids; whatever else lies in the folder
      // stays.
      if (!all_digits(name)) continue;
      // A link is never followed into: only a real folder counts.
      std::error_code sec;
      // symlink_status looks at the entry itself, so a link to a folder does not count as a folder
      // here.
      if (!fs::is_directory(fs::symlink_status(it->path(), sec)) || sec) continue;
      if (nobody_at(socket_of(folder, name))) gone.push_back(it->path());
    }
    for (const Path& dir : gone) fs::remove_all(dir, ec);
  }
}

std::uint64_t receive_limit_s(std::span<const std::string> words) {
  // A plain call waits 30 + 15 = 45 seconds; "wait --timeout 2.5" is rounded up to 3 and waits 3 +
  // 30 + 15 = 48.
  return proto::answer_limit_s(words) + CLIENT_SLACK_S;
}

// On success the caller owns the descriptor and must close it, as nobody_at does by hand and call
// does through Fd.
std::expected<int, Error> connect_unix(const Path& path) {
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos)
    return std::unexpected(Error{ErrorKind::InvalidInput, "paths must not contain interior null bytes"});
  // 103 bytes is the longest path accepted; with its terminating zero it fills the 104. This check
  // must come before the memcpy, which has no bound of its own.
  if (text.size() >= SOCKET_PATH_ROOM)
    return std::unexpected(Error{ErrorKind::InvalidInput, "path must be shorter than 104 bytes"});
  // Zeroed as a whole, so the byte after the copied path is already the terminator.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.data(), text.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(proto::os_error(errno));
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == EINTR) continue;
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    return std::unexpected(proto::os_error(err));
  }
  return fd;
}

std::expected<proto::Reply, Error> call(const Path& socket, const proto::Request& request) {
  // The socket file must be this user's before the token goes out, and so must the process that answers.
  struct stat st{};
  // A failed lstat is passed over: connecting to a missing path then reports NotFound, which run
  // needs to move on to the next window.
  if (::lstat(socket.c_str(), &st) == 0 && st.st_uid != ::geteuid()) return std::unexpected(not_yours());
  auto connected = connect_unix(socket);
  if (!connected) return std::unexpected(connected.error());
  // From here the descriptor is closed on every return.
  Fd fd(*connected);
  ucred peer{};
  socklen_t size = sizeof(peer);
  // The kernel supplies the peer's user id, so the answer does not depend on anything the other
  // side sends. It has to be compared before write_request, since the request carries the token.
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::unexpected(proto::os_error(errno));
  if (peer.uid != ::geteuid()) return std::unexpected(not_yours());
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(receive_limit_s(request.args));
  // The limit holds for each single read, not for the whole reply. When it runs out, the read
  // fails with EAGAIN, which os_error turns into WouldBlock and run into "didn't answer".
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) != 0)
    return std::unexpected(proto::os_error(errno));
  proto::FdStream stream(fd.get());
  if (auto sent = proto::write_request(stream, request); !sent) return std::unexpected(sent.error());
  return proto::read_reply(stream);
}

proto::Reply run(const std::optional<Path>& folder, const proto::Request& request) {
  const auto refused = [](std::string_view message, std::string_view next) {
    return proto::Reply{proto::said(message, next), 3};
  };
  const auto none_open = [&] { return refused("No OMBRIC window is open", "open OMBRIC, then run this again"); };
  // Checked before the folder is touched, so a call without a token neither prunes nor connects.
  if (request.token.empty()) return refused("ombric works only in OMBRIC's terminal", "open the terminal in OMBRIC");
  if (!folder) return none_open();
  // Must precede the listing below, so that sockets removed here are not tried again.
  if (!request.args.empty() && request.args[0] == "ls") prune(*folder);
  std::vector<Path> list = sockets(*folder);
  if (!request.window.empty()) {
    const Path own = socket_of(*folder, request.window);
    const auto at = std::ranges::find(list, own);
    // Brings the window's own socket to the front and keeps the order of the rest: [a, b, own, c]
    // becomes [own, a, b, c]. If it is not listed, the order stays newest first.
    if (at != list.end()) std::rotate(list.begin(), at, at + 1);
  }
  const std::string name = proto::call_name(request.args);
  for (const Path& socket : list) {
    auto reply = call(socket, request);
    // The first window that replies ends the search, even when its reply carries a code other than
    // 0.
    if (reply) return std::move(*reply);
    const Error& e = reply.error();
    switch (e.kind) {
      case ErrorKind::NotFound:
      case ErrorKind::ConnectionRefused: {
        std::error_code ec;
        // A failed removal is ignored; the loop goes on to the next window either way.
        fs::remove(socket, ec);
        continue;
      }
      case ErrorKind::PermissionDenied:
        return refused("Your sandbox blocked ombric's connection to OMBRIC",
                       "run ombric outside the sandbox: ask the user to approve it");
      case ErrorKind::WouldBlock:
      case ErrorKind::TimedOut:
        // The stem is the file name without ".sock", so "4120.sock" is shown as pid 4120.
        return refused("OMBRIC (window pid " + socket.stem().string() + ") didn't answer `" + name + "`",
                       "check that OMBRIC isn't stuck, then run this again");
      // The loop stops here instead of trying another window, because the request may already have
      // been delivered and a second window could carry it out again.
      default: return refused("OMBRIC stopped answering `" + name + "` (" + e.message + ")", "run this again");
    }
  }
  // Reached when the list was empty or each socket in it turned out to have no listener.
  return none_open();
}

proto::Request request_of(std::span<const std::string> arguments,
                          const std::function<std::optional<std::string>(const char*)>& env, std::string cwd) {
  proto::Request r;
  r.version = std::string(proto::VERSION);
  r.token = env_text(env, "OMBRIC_TOKEN");
  r.session = env_text(env, "OMBRIC_SESSION");
  r.window = env_text(env, "OMBRIC_WINDOW");
  r.agent = env_text(env, "OMBRIC_AGENT");
  r.cwd = base::utf8_lossy(cwd);
  for (const std::string& a : arguments) {
    // Words are repaired rather than dropped, because read_frame refuses a whole frame when one
    // string is not UTF-8.
    std::string word = base::utf8_lossy(a);
    if (word == "--json") {
      r.json = true;
      // Left out of args wherever it stands, so "--json ls" still has "ls" as its first word, the
      // one run and the time limits look at.
      continue;
    }
    r.args.push_back(std::move(word));
  }
  return r;
}

}  // namespace ombric_agent::client
