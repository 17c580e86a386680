// A program started in a session of its own on a new pseudo-terminal, which is its controlling terminal.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnel_fe::support {

struct PtyChild {
  int master = -1;
  pid_t pid = -1;
};

// Opens a pseudo-terminal of 80 × 24 without a session on it; -1 when it cannot.
inline int open_pty_master() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return -1;
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ::close(master);
    return -1;
  }
  const winsize size{24, 80, 0, 0};
  ::ioctl(master, TIOCSWINSZ, &size);
  return master;
}

// Starts `program` (searched on PATH when it has no "/") with exactly these arguments and variables, its standard
// input, output and error on the terminal's other end; none when it cannot start.
inline std::optional<PtyChild> start_in_pty(int master, const std::string& program, std::vector<std::string> args,
                                            std::vector<std::string> vars) {
  const char* slave = ::ptsname(master);
  if (slave == nullptr) return std::nullopt;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, slave, O_RDWR, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 0, 1);
  ::posix_spawn_file_actions_adddup2(&actions, 0, 2);
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (failed != 0) return std::nullopt;
  return PtyChild{master, pid};
}

}  // namespace tarnel_fe::support
