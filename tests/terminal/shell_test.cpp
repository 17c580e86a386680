// The terminal's environment: the inherited agent variables scrubbed, the shell files and links in the agent
// folder, the session's variables, the folder a session starts in, and the wrapper and the zsh shim run by the
// real /bin/sh and zsh.
#include "tarnel_fe/terminal/shell.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "support/command.hpp"
#include "support/pty_child.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/platform/agent.hpp"

namespace tarnel_fe::terminal {
namespace {

namespace fs = std::filesystem;
using AgentEnv = std::vector<std::pair<std::string, std::string>>;

std::string shell_test_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void shell_test_spill(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string golden_text(const std::string& name) {
  return shell_test_read(std::string(OMBRIC_SOURCE_DIR) + "/tests/golden/terminal/" + name);
}

// What `session_env` gives a window whose agent folder is `dir`.
AgentEnv agent_env_for(const std::string& dir) {
  return {{"OMBRIC_TOKEN", std::string(64, 'a')},
          {"OMBRIC_DIR", dir},
          {"OMBRIC_WINDOW", std::to_string(::getpid())},
          {"OMBRIC_SESSION", "t1"},
          {"PATH", platform::agent::bin_dir(dir) + ":/usr/bin:/bin"}};
}

// Sets or unsets a variable for the scope, putting back what was there.
class EnvVarScope {
 public:
  EnvVarScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvVarScope() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  EnvVarScope(const EnvVarScope&) = delete;
  EnvVarScope& operator=(const EnvVarScope&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

std::int64_t mtime_ns(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(TerminalScrub, TheAgentVariablesGoAndTheAgentsOwnFoldersStay) {
  struct Row {
    const char* name;
    bool gone;
  };
  const Row rows[] = {
      {"OMBRIC_SESSION", true}, {"OMBRIC_TOKEN", true},      {"OMBRIC_", true},          {"CLAUDE", true},
      {"CLAUDE_CODE_X", true},  {"CLAUDECODE", true},        {"CODEX_X", true},          {"CODEX_", true},
      {"CLAUDE_CONFIG_DIR", false}, {"CODEX_HOME", false},   {"CODEX", false},           {"XCLAUDE", false},
      {"CLAUDE_CONFIG_DIRS", true}, {"OMBRICX", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(shell::inherited(row.name), row.gone) << row.name;
    ::setenv(row.name, "v", 1);
  }
  // A name that is not UTF-8 is left alone, whatever it begins with.
  const std::string odd = "OMBRIC_\xff";
  ::setenv(odd.c_str(), "v", 1);
  shell::scrub_inherited();
  for (const auto& row : rows) {
    EXPECT_EQ(std::getenv(row.name) == nullptr, row.gone) << row.name;
    ::unsetenv(row.name);
  }
  EXPECT_NE(std::getenv(odd.c_str()), nullptr);
  ::unsetenv(odd.c_str());
}

TEST(TerminalShellFiles, TheSettingsLineForTheAgentFolder) {
  EXPECT_EQ(shell::claude_settings("/A"),
            R"J({"permissions":{"allow":["Bash(ombric)","Bash(ombric:*)","Read(//A/shots/**)"]},)J"
            R"J("sandbox":{"network":{"allowUnixSockets":["/A"]}}})J"
            "\n");
  // A folder holding a quote and a backslash: Python's JSON reader gets the path back.
  cadkernel::support::TempDir tmp;
  const std::string dir = "/tmp/a\"b\\c";
  const std::string file = tmp / "settings.json";
  shell_test_spill(file, shell::claude_settings(dir));
  const std::string read = cadkernel::support::command_output(
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "print(d[\"permissions\"][\"allow\"][2]); print(d[\"sandbox\"][\"network\"][\"allowUnixSockets\"][0])' " +
      file);
  EXPECT_EQ(read, "Read(/" + dir + "/shots/**)\n" + dir + "\n");
}

TEST(TerminalShellFiles, AFreshFolderGetsTheFilesTheLinksAndTheVariables) {
  cadkernel::support::TempDir tmp;
  const std::string dir = tmp / "agent";
  const std::string bin = platform::agent::bin_dir(dir);
  const auto env = environment(agent_env_for(dir), std::nullopt);
  ASSERT_FALSE(env.message) << *env.message;

  const std::string script = dir + "/shell/agent.sh";
  EXPECT_EQ(shell_test_read(script), golden_text("agent.sh"));
  EXPECT_EQ(shell_test_read(dir + "/shell/zsh/.zshenv"), golden_text("zshenv"));
  EXPECT_EQ(shell_test_read(dir + "/shell/claude-settings.json"), shell::claude_settings(dir));
  EXPECT_EQ(mode_of(script), 0700u);
  EXPECT_EQ(std::system(("sh -n " + script).c_str()), 0) << "/bin/sh parses the wrapper";
  // Written through files renamed into place: nothing else is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir + "/shell")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"agent.sh", "claude-settings.json", "zsh"}));
  for (const char* name : {"claude", "codex"}) {
    EXPECT_EQ(fs::read_symlink(bin + "/" + name), fs::path(script)) << name;
  }

  const auto& v = env.vars;
  EXPECT_EQ(v.at("OMBRIC_SESSION"), "t1");
  EXPECT_EQ(v.at("OMBRIC_DIR"), dir);
  EXPECT_TRUE(v.at("PATH").starts_with(bin + ":"));
  EXPECT_EQ(v.at("OMBRIC_BIN"), bin);
  EXPECT_EQ(v.at("ZDOTDIR"), dir + "/shell/zsh");
  EXPECT_TRUE(v.at("OMBRIC_HELP").starts_with("The user's CAD designs are open in OMBRIC"));
  EXPECT_TRUE(v.at("OMBRIC_HELP").ends_with("run it as a plain command, no escalation."));
  EXPECT_EQ(v.at("TERM"), "xterm-256color");
  EXPECT_EQ(v.at("COLORTERM"), "truecolor");
  EXPECT_EQ(v.at("TERM_PROGRAM"), "OMBRIC");
  EXPECT_FALSE(v.contains("OMBRIC_PLUGIN"));
  EXPECT_FALSE(v.contains("CLAUDE_CODE_PLUGIN_DIRS"));
}

TEST(TerminalShellFiles, ASecondStartWritesNothingYetPutsBackTheModeTheSettingsAndTheLinks) {
  cadkernel::support::TempDir tmp;
  const std::string dir = tmp / "agent";
  const std::string bin = platform::agent::bin_dir(dir);
  ASSERT_FALSE(environment(agent_env_for(dir), std::nullopt).message);
  const std::string script = dir + "/shell/agent.sh";
  const std::string shim = dir + "/shell/zsh/.zshenv";
  const std::string settings = dir + "/shell/claude-settings.json";
  // Files dated long ago show whether they were written again.
  const timespec old[2] = {{946684800, 0}, {946684800, 0}};
  for (const auto& f : {script, shim, settings}) ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), old, 0), 0);
  ::chmod(script.c_str(), 0644);
  ASSERT_FALSE(environment(agent_env_for(dir), std::nullopt).message);
  for (const auto& f : {script, shim, settings}) EXPECT_EQ(mtime_ns(f), 946684800LL * 1'000'000'000) << f;
  EXPECT_EQ(mode_of(script), 0700u) << "the mode is set at every start";

  // An edited settings file, a link to another program and a plain file give way to the program's own.
  shell_test_spill(settings, "{}\n");
  fs::remove(bin + "/claude");
  fs::create_symlink("/bin/true", bin + "/claude");
  fs::remove(bin + "/codex");
  shell_test_spill(bin + "/codex", "#!/bin/sh\n");
  const std::string link_of_codex = bin + "/codex";
  ASSERT_FALSE(environment(agent_env_for(dir), std::nullopt).message);
  EXPECT_EQ(shell_test_read(settings), shell::claude_settings(dir));
  EXPECT_EQ(fs::read_symlink(bin + "/claude"), fs::path(script));
  EXPECT_EQ(fs::read_symlink(link_of_codex), fs::path(script));
}

TEST(TerminalShellFiles, AFileIsReplacedWholeSoAReaderOfTheOldOneNeverSeesHalfOfTheNew) {
  cadkernel::support::TempDir tmp;
  const std::string file = tmp / "deep/er/agent.sh";
  ASSERT_TRUE(shell::write(file, "old text\n", 0700));
  EXPECT_EQ(mode_of(file), 0700u);
  const int held = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  const std::string fresh(100000, 'x');
  ASSERT_TRUE(shell::write(file, fresh, 0700));
  char buffer[64] = {};
  const ssize_t n = ::pread(held, buffer, sizeof buffer, 0);
  ::close(held);
  EXPECT_EQ(std::string(buffer, n > 0 ? std::size_t(n) : 0), "old text\n") << "the old file was not written over";
  EXPECT_EQ(shell_test_read(file), fresh);
  EXPECT_EQ(mode_of(file), 0700u);
}

TEST(TerminalShellFiles, AShellFileThatCannotBeWrittenLeavesTheAgentVariablesOutAndSaysWhy) {
  struct Case {
    const char* what;
    bool needs_user;
    void (*spoil)(const std::string& dir);
  };
  const Case cases[] = {
      {"a read-only shell folder with a stale wrapper", true,
       [](const std::string& dir) {
         shell_test_spill(dir + "/shell/agent.sh", "#!/bin/sh\nexit 0\n");
         ::chmod((dir + "/shell").c_str(), 0500);
       }},
      {"a folder where the wrapper goes", false,
       [](const std::string& dir) {
         fs::remove(dir + "/shell/agent.sh");
         fs::create_directories(dir + "/shell/agent.sh/inside");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_user && ::geteuid() == 0) continue;  // root writes into read-only folders
    cadkernel::support::TempDir tmp;
    const std::string dir = tmp / "agent";
    fs::create_directories(dir + "/shell");
    c.spoil(dir);
    const auto env = environment(agent_env_for(dir), std::nullopt);
    ::chmod((dir + "/shell").c_str(), 0700);
    ASSERT_TRUE(env.message);
    EXPECT_TRUE(env.message->starts_with("Agents in this terminal won't know about OMBRIC: ")) << *env.message;
    EXPECT_GT(env.message->size(), std::string_view("Agents in this terminal won't know about OMBRIC: ").size());
    for (const char* gone : {"ZDOTDIR", "OMBRIC_HELP", "OMBRIC_BIN"}) EXPECT_FALSE(env.vars.contains(gone)) << gone;
    EXPECT_EQ(env.vars.at("OMBRIC_SESSION"), "t1") << "the session still reaches the window";
    EXPECT_EQ(env.vars.at("TERM"), "xterm-256color");
    EXPECT_FALSE(fs::exists(dir + "/shell/zsh/.zshenv")) << "nothing after the failed step is made";
    EXPECT_FALSE(fs::is_symlink(platform::agent::bin_dir(dir) + "/claude"));
  }
}

TEST(TerminalShellFiles, TheProgramsOwnLangZdotdirAndThePlugInDecideTheirVariables) {
  cadkernel::support::TempDir tmp;
  const std::string dir = tmp / "agent";
  const std::string plugin = tmp / "plugin";
  {
    const EnvVarScope lang("LANG", nullptr);
    const EnvVarScope zdotdir("ZDOTDIR", "");
    const auto env = environment(agent_env_for(dir), std::nullopt);
    EXPECT_EQ(env.vars.at("LANG"), "en_US.UTF-8");
    EXPECT_FALSE(env.vars.contains("OMBRIC_ZDOTDIR")) << "an empty ZDOTDIR is not handed on";
  }
  {
    const EnvVarScope lang("LANG", "C");
    const EnvVarScope zdotdir("ZDOTDIR", "/z");
    const auto env = environment(agent_env_for(dir), plugin);
    EXPECT_FALSE(env.vars.contains("LANG")) << "the shell inherits the program's own";
    EXPECT_EQ(env.vars.at("OMBRIC_ZDOTDIR"), "/z");
    EXPECT_EQ(env.vars.at("OMBRIC_PLUGIN"), plugin);
    EXPECT_EQ(env.vars.at("CLAUDE_CODE_PLUGIN_DIRS"), plugin);
    EXPECT_TRUE(env.vars.at("OMBRIC_HELP").ends_with("no escalation. Read " + plugin + "/AGENTS.md before the first call."));
  }
  {
    // No socket listening: nothing is written, nothing is said.
    const EnvVarScope lang("LANG", "C");
    const auto env = environment(std::nullopt, plugin);
    EXPECT_FALSE(env.message);
    std::vector<std::string> names;
    for (const auto& [name, value] : env.vars) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"CLAUDE_CODE_PLUGIN_DIRS", "COLORTERM", "TERM", "TERM_PROGRAM"}));
  }
}

TEST(TerminalShellFiles, ThePlugInIsTheFirstCandidateHoldingItsMarkerFolder) {
  cadkernel::support::TempDir tmp;
  const std::string exe = tmp / "App/Contents/MacOS/tarnel-fe";
  const std::string source = tmp / "src";
  const std::string bundled = tmp / "App/Contents/Resources/agent-plugin";
  const std::string built = source + "/agent/plugin";
  EXPECT_EQ(shell::plugin_dir(exe, source), std::nullopt);
  fs::create_directories(built + "/.claude-plugin");
  EXPECT_EQ(shell::plugin_dir(exe, source), built);
  EXPECT_EQ(shell::plugin_dir(std::nullopt, source), built);
  fs::create_directories(bundled);
  shell_test_spill(bundled + "/.claude-plugin", "not a folder");
  EXPECT_EQ(shell::plugin_dir(exe, source), built);
  fs::remove(bundled + "/.claude-plugin");
  fs::create_directories(bundled + "/.claude-plugin");
  EXPECT_EQ(shell::plugin_dir(exe, source), bundled);
  EXPECT_EQ(shell::plugin_dir("/tarnel-fe", ""), std::nullopt) << "no folders above the executable";
}

TEST(TerminalProjectDir, TheNearestGitAboveTheDesignElseItsOwnFolder) {
  cadkernel::support::TempDir tmp;
  const std::string r = tmp / "r";
  const std::string design = r + "/sub/bracket.part";
  fs::create_directories(r + "/sub");
  EXPECT_EQ(project_dir(design), r + "/sub") << "no .git anywhere above";
  fs::create_directories(r + "/.git");
  EXPECT_EQ(project_dir(design), r);
  shell_test_spill(r + "/sub/.git", "gitdir: elsewhere\n");
  EXPECT_EQ(project_dir(design), r + "/sub") << "a .git file counts too";
  EXPECT_EQ(project_dir("bracket.part"), std::nullopt);
}

// ---- the wrapper under the real /bin/sh ----

struct RunResult {
  std::string out;
  int status = -1;
};

// Runs `sh -c script` with exactly these variables, standard output and error together.
RunResult run_sh(const std::string& script, const std::vector<std::string>& vars, const std::vector<std::string>& args = {}) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<std::string> argv_text = {"sh", "-c", script, "sh"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = vars;
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  RunResult result;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, std::size_t(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(pipe_fds[0]);
  return result;
}

class TerminalWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tmp / "agent";
    bin = platform::agent::bin_dir(dir);
    plugin = tmp / "plugin";
    stubs = tmp / "stubs";
    home = tmp / "home";
    fs::create_directories(plugin);
    fs::create_directories(stubs);
    fs::create_directories(home + "/.codex");
    const auto env = environment(agent_env_for(dir), plugin);
    ASSERT_FALSE(env.message);
    help = env.vars.at("OMBRIC_HELP");
    // Stubs print each argument on a line, then what the wrapper set.
    for (const char* name : {"claude", "codex"}) {
      const std::string stub = stubs + "/" + name;
      shell_test_spill(stub,
                       "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                       "echo \"agent=$OMBRIC_AGENT dirs=${CLAUDE_CODE_PLUGIN_DIRS-unset}\"\n");
      ::chmod(stub.c_str(), 0755);
    }
  }

  std::vector<std::string> vars(bool with_stubs, const std::string& ombric_help) const {
    return {"PATH=" + bin + ":" + (with_stubs ? stubs + ":" : "") + "/usr/bin:/bin",
            "HOME=" + home,
            "OMBRIC_DIR=" + dir,
            "OMBRIC_PLUGIN=" + plugin,
            "OMBRIC_HELP=" + ombric_help,
            "CLAUDE_CODE_PLUGIN_DIRS=/x:" + plugin};
  }

  cadkernel::support::TempDir tmp;
  std::string dir, bin, plugin, stubs, home, help;
};

TEST_F(TerminalWrapper, WithoutARealProgramTheNameIsNotFound) {
  for (const char* name : {"claude", "codex"}) {
    const auto run = run_sh(std::string(name) + " hello", vars(false, help));
    EXPECT_EQ(run.status, 127) << name;
    EXPECT_EQ(run.out, std::string(name) + ": command not found\n");
  }
}

TEST_F(TerminalWrapper, ClaudeGetsTheSettingsAndThePlugInOnceByItsFlag) {
  const auto run = run_sh("claude \"$@\"", vars(true, help), {"a b", "--x"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[--plugin-dir]\n[" + plugin + "]\n[--settings]\n[" + dir +
                         "/shell/claude-settings.json]\n[a b]\n[--x]\nagent=claude dirs=/x\n");
}

TEST_F(TerminalWrapper, CodexGetsTheInstructionsAndTheSocketFolderUnlessTheUserChoseASandbox) {
  const std::string real_dir = fs::canonical(dir).string();
  {
    // The instructions as a TOML string: quotes and backslashes escaped.
    const auto run = run_sh("codex \"$@\"", vars(true, "say \"hi\" \\ there"), {"go"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "[-c]\n[default_permissions=\"ombric\"]\n[-c]\n[permissions.ombric.extends=\":workspace\"]\n"
                       "[-c]\n[permissions.ombric.network.enabled=true]\n[-c]\n[features.network_proxy.enabled=true]\n"
                       "[-c]\n[permissions.ombric.network.unix_sockets={\"" + real_dir + "\"=\"allow\"}]\n"
                       "[-c]\n[developer_instructions=\"say \\\"hi\\\" \\\\ there\"]\n[go]\n"
                       "agent=codex dirs=/x:" + plugin + "\n");
  }
  {
    const auto run = run_sh("codex \"$@\"", vars(true, help), {"--sandbox", "read-only"});
    EXPECT_EQ(run.out, "[-c]\n[developer_instructions=\"" + help + "\"]\n[--sandbox]\n[read-only]\nagent=codex dirs=/x:" +
                           plugin + "\n");
  }
  {
    // The user's config names its own instructions and sandbox: the wrapper adds nothing.
    shell_test_spill(home + "/.codex/config.toml", "sandbox_mode = \"read-only\"\n  developer_instructions = \"mine\"\n");
    const auto run = run_sh("codex \"$@\"", vars(true, help), {"go"});
    EXPECT_EQ(run.out, "[go]\nagent=codex dirs=/x:" + plugin + "\n");
  }
}

// ---- the shim under a real zsh in a pseudo-terminal ----

TEST(TerminalZshShim, AtTheFirstPromptTheBinFolderIsFirstWhateverTheUsersFilesDid) {
  if (!cadkernel::support::have_tool("zsh")) GTEST_SKIP() << "no zsh";
  cadkernel::support::TempDir tmp;
  const std::string dir = tmp / "agent";
  const std::string home = tmp / "home";
  fs::create_directories(home);
  const auto env = environment(agent_env_for(dir), std::nullopt);
  ASSERT_FALSE(env.message);
  const std::string bin = env.vars.at("OMBRIC_BIN");
  shell_test_spill(home + "/.zshrc", "export PATH=/x:$PATH\nPS1='ready> '\n");

  const int master = support::open_pty_master();
  ASSERT_GE(master, 0);
  std::vector<std::string> vars = {"HOME=" + home, "PATH=" + env.vars.at("PATH")};
  for (const char* name : {"ZDOTDIR", "OMBRIC_BIN", "TERM"}) vars.push_back(std::string(name) + "=" + env.vars.at(name));
  const auto child = support::start_in_pty(master, "zsh", {"zsh", "-i"}, vars);
  ASSERT_TRUE(child);
  const pid_t pid = child->pid;

  std::string seen;
  bool asked = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the shell is gone
      seen.append(buffer, std::size_t(n));
    }
    if (!asked && seen.find("ready> ") != std::string::npos) {
      const std::string line = "print -r -- \"P=$PATH=\"; exit\n";
      ASSERT_EQ(::write(master, line.data(), line.size()), ssize_t(line.size()));
      asked = true;
    }
  }
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(master);
  ASSERT_TRUE(asked) << "no prompt came: " << seen;
  // The echoed command holds "P=$PATH="; the answer holds the folders.
  const std::size_t at = seen.find("\nP=");
  ASSERT_NE(at, std::string::npos) << seen;
  const std::string path = seen.substr(at + 3, seen.find('=', at + 3) - (at + 3));
  EXPECT_TRUE(path.starts_with(bin + ":")) << path;
  EXPECT_NE(path.find(":/x:"), std::string::npos) << "the user's .zshrc ran: " << path;
  EXPECT_EQ(path.find(bin, bin.size()), std::string::npos) << "the bin folder is there once: " << path;
}

}  // namespace
}  // namespace tarnel_fe::terminal
