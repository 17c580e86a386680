// The foreground program of a session: names from argument lists, and a real process in a pseudo-terminal.
#include "tarnel_fe/terminal/foreground.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "support/pty_child.hpp"
#include "support/temp_dir.hpp"

namespace tarnel_fe::terminal::foreground {
namespace {

TEST(TerminalForeground, TheProgramNameOfAnArgumentListAndTheAgentItStandsFor) {
  struct Row {
    std::vector<std::string> args;
    const char* want;
  };
  // The name is the last path part without its leading dashes, cut at the first dot: python3.12
  // gives python3, and a path ending in a slash gives an empty name. For node, deno and bun the
  // next argument is named instead when there is one, so deno run main.ts gives run, not main.
  const Row rows[] = {
      {{"-zsh"}, "zsh"},
      {{"python3.12", "x.py"}, "python3"},
      {{"x/"}, ""},
      {{"/usr/local/bin/claude", "--resume"}, "claude"},
      {{"node", "/usr/local/lib/node_modules/x/bin/codex.js"}, "codex"},
      {{"node"}, "node"},
      {{"deno", "run", "main.ts"}, "run"},
      {{"/opt/bun/bin/bun", "./claude.ts"}, "claude"},
      {{"--x.y"}, "x"},
      {{}, ""},
  };
  for (const auto& row : rows) EXPECT_EQ(process(row.args), row.want) << (row.args.empty() ? "" : row.args[0]);
  // The match is exact and case-sensitive, on the short name and not on the label returned for it.
  EXPECT_EQ(agent("claude"), "Claude");
  EXPECT_EQ(agent("codex"), "Codex");
  EXPECT_EQ(agent("node"), std::nullopt);
  EXPECT_EQ(agent("Claude"), std::nullopt);
  EXPECT_EQ(agent(""), std::nullopt);
}

TEST(TerminalForeground, AProgramStartedAsClaudeInAPseudoTerminalIsNamedClaude) {
  cadkernel::support::TempDir tmp;
  const std::string stub = tmp / "claude";
  // The link lets a plain sleep run under the name claude, so no real agent is needed.
  std::filesystem::create_symlink("/bin/sleep", stub);
  const int master = support::open_pty_master();
  ASSERT_GE(master, 0);
  EXPECT_EQ(of_terminal(master), std::nullopt) << "no session holds the terminal yet";
  const auto child = support::start_in_pty(master, stub, {"claude", "30"}, {});
  ASSERT_TRUE(child);
  const pid_t pid = child->pid;
  std::optional<std::string> seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The child may take the terminal a little after the start returns, so the name is polled. The
  // 20 seconds end before the stub's own 30.
  while (std::chrono::steady_clock::now() < until && seen != "claude") {
    seen = of_terminal(master);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(seen, "claude");
  EXPECT_EQ(arguments(pid), (std::vector<std::string>{"claude", "30"}));
  ::kill(pid, SIGKILL);
  // An unreaped child would keep its pid as a zombie, and the last check needs the process gone.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_EQ(arguments(pid), std::nullopt) << "an ended process has no arguments";
}

}  // namespace
}  // namespace tarnel_fe::terminal::foreground
