// Programs started without a shell, the window requests and the small services.
#include "tarnel_fe/platform.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "cadkernel/vfs.hpp"
#include "ombric_core/clock.hpp"
#include "tarnel_fe/state/action.hpp"

// Starts programs without a shell, carries out window requests through optional callbacks, and
// gives the clock and file services. reveal turns a path into a folder and hands it to spawn,
// which starts the program and records its pid. Later spawns collect the children that have ended,
// under the same lock.
extern char** environ;

namespace tarnel_fe::platform {

namespace {

// Children started and not yet collected.
std::mutex children_lock;
std::vector<pid_t> children;

void collect_children() {
  std::erase_if(children, [](pid_t pid) {
    int status = 0;
    // waitpid with WNOHANG gives 0 while the child still runs. A pid (it ended) or -1 (nothing to
    // wait for) drops the entry. Without this call, ended children would stay as zombies.
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

}  // namespace

std::string reveal_folder(const std::string& path) {
  std::string folder;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    folder = path;
  } else {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const auto slash = p.rfind('/');
    // "/a/b.txt" gives "/a", "/x" gives "/", and "x" without a slash gives ".".
    folder = slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(p.substr(0, slash));
  }
  // Never read as an option by the program that gets it.
  if (folder.starts_with('-')) folder = "./" + folder;
  return folder;
}

std::optional<std::string> spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::string("nothing to start");
  // The call takes writable strings: it is handed copies of its own.
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  args.reserve(words.size() + 1);
  for (auto& a : words) args.push_back(a.data());
  // The argument list must end in a null pointer. The other pointers lead into words, which must
  // not change until the call returns.
  args.push_back(nullptr);
  const std::lock_guard hold(children_lock);
  collect_children();
  pid_t pid = 0;
  // The error is the return value, not errno. After a failure no pid is recorded.
  const int error = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (error != 0) return argv[0] + ": " + std::strerror(error);
  children.push_back(pid);
  return std::nullopt;
}

std::optional<std::string> reveal(const std::string& path, std::string_view opener) {
  return spawn({std::string(opener), reveal_folder(path)});
}

bool fullscreen(const WindowCalls& calls) { return calls.fullscreen && calls.fullscreen().value_or(false); }

void window(const WindowCalls& calls, state::action::WindowCommand request) {
  switch (request) {
    case state::action::WindowCommand::FullScreen:
      if (calls.set_fullscreen) calls.set_fullscreen(!fullscreen(calls));
      break;
    case state::action::WindowCommand::Zoom:
      if (calls.set_maximized) calls.set_maximized(!(calls.maximized && calls.maximized().value_or(false)));
      break;
    // Requests other than the two above close the window.
    default:
      if (calls.close) calls.close();
      break;
  }
}

std::string clock_hm(const ombric_core::clock::Clock& clock) {
  const std::uint64_t secs = ombric_core::clock::unix_secs(clock);
  // The time is in UTC: 90061 seconds gives 25 % 24 = 1 and 1501 % 60 = 1, so "01:01".
  return fmt::format("{:02}:{:02}", secs / 3600 % 24, secs / 60 % 60);
}

std::string clock_hm() { return clock_hm(*ombric_core::clock::system()); }

void remove_kept(const std::string& path) { (void)cadkernel::vfs::backend()->remove_file(path); }

bool saves_files() { return true; }

Queued save_file(const std::string&, const std::string&) { return Queued::NoQueue; }

bool download(const std::string&, const std::string&) { return false; }

}  // namespace tarnel_fe::platform
