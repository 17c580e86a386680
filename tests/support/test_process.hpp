// Runs one disabled test of this test program as a process of its own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tarnel_fe::support {

// Starts this program again running only `test` (a DISABLED_ one), with `settings` ("NAME=value") added to the
// environment and its standard output dropped. A forked copy of a threaded process may inherit a lock another
// thread held, and hang on its first allocation; a started program holds none. Open descriptors without
// close-on-exec pass on. Returns the pid, or -1.
inline pid_t start_test_process(const std::string& test, const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // This program's shard and filter settings would keep the one test from running.
    if (entry.starts_with("GTEST_")) continue;
    env.emplace_back(entry);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::string filter = "--gtest_filter=" + test;
  char* argv[] = {exe.data(), disabled.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

}  // namespace tarnel_fe::support
