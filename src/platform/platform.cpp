// The panel-open flag and programs started without a shell.
#include "tarnel_fe/platform.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <mutex>

extern char** environ;

namespace tarnel_fe::platform {

namespace {

std::atomic<bool> panel_flag{false};

// Children started and not yet collected.
std::mutex children_lock;
std::vector<pid_t> children;

void collect_children() {
  std::erase_if(children, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

}  // namespace

bool panel_open() { return panel_flag.load(std::memory_order_acquire); }
void set_panel_open(bool open) { panel_flag.store(open, std::memory_order_release); }

std::string reveal_folder(const std::string& path) {
  std::string folder;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    folder = path;
  } else {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const auto slash = p.rfind('/');
    folder = slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(p.substr(0, slash));
  }
  // Never read as an option by the program that gets it.
  if (folder.starts_with('-')) folder = "./" + folder;
  return folder;
}

std::optional<std::string> spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::string("nothing to start");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::lock_guard hold(children_lock);
  collect_children();
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (error != 0) return argv[0] + ": " + std::strerror(error);
  children.push_back(pid);
  return std::nullopt;
}

std::optional<std::string> reveal(const std::string& path, std::string_view opener) {
  return spawn({std::string(opener), reveal_folder(path)});
}

}  // namespace tarnel_fe::platform
