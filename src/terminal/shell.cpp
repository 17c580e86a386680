// The terminal session's environment and the shell files in the agent folder: the wrapper script behind the
// `claude` and `codex` links, the zsh shim and the settings `claude` reads.
#include "tarnel_fe/terminal/shell.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/utf8.hpp"
#include "ombric_agent/proto.hpp"
#include "tarnel_fe/platform/agent.hpp"

extern char** environ;

namespace tarnel_fe::terminal {

namespace data {
std::string_view source_dir();
}  // namespace data

namespace shell {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWrapper = R"SH(#!/bin/sh
# OMBRIC's terminals run this script as claude and codex, through links in the session's bin folder, which
# comes first on PATH. It runs the next real program of that name on PATH, told about the designs open in
# OMBRIC and allowed to run ombric (its socket is in $OMBRIC_DIR) without a prompt.
# The user's own settings win: theirs are read first (claude merges ours under its rules; codex gets ours
# only when the user chose no sandbox of their own).
name=${0##*/}
here=$(cd "$(dirname "$0")" && pwd -P)
real=
set -f
IFS=:
for d in $PATH; do
  [ -n "$d" ] && [ -f "$d/$name" ] && [ -x "$d/$name" ] || continue
  [ "$(cd "$d" 2>/dev/null && pwd -P)" = "$here" ] && continue
  real=$d/$name
  break
done
unset IFS
set +f
if [ -z "$real" ]; then
  echo "$name: command not found" >&2
  exit 127
fi
# a TOML or shell string's body: \ and " escaped
quote() { printf '%s' "$1" | sed 's/[\\"]/\\&/g'; }
case $name in
claude)
  settings=$OMBRIC_DIR/shell/claude-settings.json
  if [ -f "$settings" ]; then
    set -- --settings "$settings" "$@"
  fi
  if [ -d "$OMBRIC_PLUGIN" ]; then
    # loaded once, by the documented flag: the variable's copy of the plugin goes
    kept=
    set -f
    IFS=:
    for d in $CLAUDE_CODE_PLUGIN_DIRS; do
      [ "$d" = "$OMBRIC_PLUGIN" ] || kept=${kept:+$kept:}$d
    done
    unset IFS
    set +f
    if [ -n "$kept" ]; then export CLAUDE_CODE_PLUGIN_DIRS="$kept"; else unset CLAUDE_CODE_PLUGIN_DIRS; fi
    set -- --plugin-dir "$OMBRIC_PLUGIN" "$@"
  fi
  ;;
codex)
  config=${CODEX_HOME:-$HOME/.codex}/config.toml
  # the user's own developer_instructions win: Codex has one value for them
  if [ -n "$OMBRIC_HELP" ] && ! grep -qs '^[[:space:]]*developer_instructions[[:space:]]*=' "$config"; then
    set -- -c "developer_instructions=\"$(quote "$OMBRIC_HELP")\"" "$@"
  fi
  # the sandbox as the user has it (workspace-write), plus ombric's socket folder; only when the
  # user chose no sandbox or permissions of their own, in their config or on this command line
  own=
  grep -qsE '^[[:space:]]*(default_permissions|sandbox_mode)[[:space:]]*=|^[[:space:]]*\[(sandbox_workspace_write|permissions)' "$config" && own=1
  for a in "$@"; do
    case $a in
    -s | --sandbox | --sandbox=* | -P | --permission-profile* | -p | --profile | --profile=* | --full-auto | --yolo | --dangerously-bypass-approvals-and-sandbox | *default_permissions* | *sandbox_mode* | *sandbox_workspace_write*) own=1 ;;
    esac
  done
  if [ -z "$own" ] && [ -d "$OMBRIC_DIR" ]; then
    dir=$(quote "$(cd "$OMBRIC_DIR" && pwd -P)")
    set -- -c 'default_permissions="ombric"' -c 'permissions.ombric.extends=":workspace"' \
      -c 'permissions.ombric.network.enabled=true' -c 'features.network_proxy.enabled=true' \
      -c "permissions.ombric.network.unix_sockets={\"$dir\"=\"allow\"}" "$@"
  fi
  ;;
esac
# the app names this agent's steps by it from its first call (OMBRIC_AGENT)
export OMBRIC_AGENT="$name"
exec "$real" "$@"
)SH";

constexpr std::string_view kShim = R"SH(# In OMBRIC's terminal the user's own zsh start-up files run as they always do: ZDOTDIR is theirs again
# before the next one is read. At the first prompt OMBRIC's bin folder goes back in front of PATH, where
# those files may have put other folders.
if [[ -n ${OMBRIC_ZDOTDIR-} ]]; then
  ZDOTDIR=$OMBRIC_ZDOTDIR
else
  unset ZDOTDIR
fi
unset OMBRIC_ZDOTDIR
[[ -f ${ZDOTDIR:-$HOME}/.zshenv ]] && source "${ZDOTDIR:-$HOME}/.zshenv"
if [[ -o interactive && -n ${OMBRIC_BIN-} ]]; then
  _ombric_bin() {
    path=("$OMBRIC_BIN" ${path:#${(b)OMBRIC_BIN}})
    precmd_functions=(${precmd_functions:#_ombric_bin})
    unfunction _ombric_bin
  }
  precmd_functions+=(_ombric_bin)
fi
)SH";

constexpr std::string_view kHelp =
    "The user's CAD designs are open in OMBRIC and change live, one undo step per call, through the ombric "
    "command on PATH: run `ombric help` first (its first line says what agents can't do in this build); "
    "`ombric help <the user's words>` names the line for a task (help hide planes, help colour red); never edit "
    ".part or .asm files as text. ombric is allowed in this terminal's sandbox: run it as a plain command, no "
    "escalation.";

std::string describe(int error) { return std::strerror(error); }

// The whole file, or none when it cannot be read (a folder, a file without read permission, a read error).
std::optional<std::string> read_file(const Path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool is_dir(const Path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name for a new file beside the path that no other writer picks at the same moment.
Path temp_beside(const Path& path, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = path.rfind('/');
  const Path folder = slash == Path::npos ? Path(".") : path.substr(0, slash + 1);
  const std::string name = slash == Path::npos ? path : path.substr(slash + 1);
  return folder + (slash == Path::npos ? "/." : ".") + name + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter.fetch_add(1) + attempt);
}

std::expected<void, std::string> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(describe(errno));
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

bool inherited(std::string_view name) {
  if (name == "CLAUDE_CONFIG_DIR" || name == "CODEX_HOME") return false;
  return name.starts_with("CLAUDE") || name.starts_with("CODEX_") || name.starts_with("OMBRIC_");
}

void scrub_inherited() {
  std::vector<std::string> gone;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    if (!base::utf8_error(name) && inherited(name)) gone.emplace_back(name);
  }
  for (const auto& name : gone) ::unsetenv(name.c_str());
}

std::expected<void, std::string> write(const Path& path, std::string_view content, std::optional<mode_t> mode) {
  if (const auto now = read_file(path); now && *now == content) return {};
  const std::size_t slash = path.rfind('/');
  if (slash != Path::npos && slash > 0) {
    std::error_code ec;
    fs::create_directories(path.substr(0, slash), ec);
    if (ec) return std::unexpected(ec.message());
  }
  // A new file renamed into place: another window starting the script never runs half of it.
  Path temp;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = temp_beside(path, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(describe(errno));
  }
  if (fd < 0) return std::unexpected(describe(EEXIST));
  auto done = write_all(fd, content);
  if (done && mode && ::fchmod(fd, *mode) != 0) done = std::unexpected(describe(errno));
  if (::close(fd) != 0 && done) done = std::unexpected(describe(errno));
  if (done && ::rename(temp.c_str(), path.c_str()) != 0) done = std::unexpected(describe(errno));
  if (!done) ::unlink(temp.c_str());
  return done;
}

std::string_view wrapper_script() { return kWrapper; }
std::string_view zsh_shim() { return kShim; }

std::string claude_settings(const Path& agent_dir) {
  namespace proto = ombric_agent::proto;
  const std::string dir = base::utf8_lossy(agent_dir);
  std::string text = R"({"permissions":{"allow":[)";
  text += proto::json_str("Bash(ombric)");
  text += ',';
  text += proto::json_str("Bash(ombric:*)");
  text += ',';
  text += proto::json_str("Read(/" + dir + "/shots/**)");
  text += R"(]},"sandbox":{"network":{"allowUnixSockets":[)";
  text += proto::json_str(dir);
  text += "]}}}\n";
  return text;
}

std::string agent_help(const std::optional<Path>& plugin) {
  std::string text(kHelp);
  if (plugin) text += " Read " + base::utf8_lossy(*plugin + "/AGENTS.md") + " before the first call.";
  return text;
}

std::optional<Path> plugin_dir(const std::optional<Path>& executable, std::string_view source_dir) {
  std::vector<fs::path> candidates;
  if (executable) {
    const fs::path exe(*executable);
    if (exe.has_parent_path() && exe.parent_path().has_parent_path() &&
        exe.parent_path().parent_path() != exe.parent_path()) {
      candidates.push_back(exe.parent_path().parent_path() / "Resources/agent-plugin");
    }
  }
  if (!source_dir.empty()) candidates.push_back(fs::path(source_dir) / "agent/plugin");
  for (const auto& candidate : candidates) {
    if (is_dir((candidate / ".claude-plugin").string())) return candidate.string();
  }
  return std::nullopt;
}

std::optional<Path> plugin_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return plugin_dir(ec ? std::nullopt : std::optional<Path>(exe.string()), data::source_dir());
}

}  // namespace shell

namespace {

namespace fs = std::filesystem;

// The three shell files and the two links; the first failure stops the rest.
std::expected<void, std::string> make_shell_files(const Path& dir, const Path& bin) {
  const Path script = dir + "/shell/agent.sh";
  if (auto made = shell::write(script, shell::wrapper_script(), 0700); !made) return made;
  // Also when the content was right: the user may have changed the mode.
  if (::chmod(script.c_str(), 0700) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (auto made = shell::write(dir + "/shell/zsh/.zshenv", shell::zsh_shim()); !made) return made;
  if (auto made = shell::write(dir + "/shell/claude-settings.json", shell::claude_settings(dir)); !made) return made;
  std::error_code ec;
  fs::create_directories(bin, ec);
  if (ec) return std::unexpected(ec.message());
  for (const char* name : {"claude", "codex"}) {
    const fs::path link = fs::path(bin) / name;
    if (fs::is_symlink(fs::symlink_status(link, ec))) {
      const fs::path target = fs::read_symlink(link, ec);
      if (!ec && target == fs::path(script)) continue;
    }
    fs::remove(link, ec);
    fs::create_symlink(script, link, ec);
    if (ec) return std::unexpected(ec.message());
  }
  return {};
}

}  // namespace

SessionEnv environment(const std::optional<std::vector<std::pair<std::string, std::string>>>& agent,
                       const std::optional<Path>& plugin) {
  SessionEnv out;
  std::optional<Path> dir;
  if (agent) {
    for (const auto& [name, value] : *agent) {
      if (name == "OMBRIC_DIR") dir = value;
      out.vars.insert_or_assign(name, base::utf8_lossy(value));
    }
  }
  if (dir) {
    const Path bin = platform::agent::bin_dir(*dir);
    if (auto made = make_shell_files(*dir, bin); made) {
      out.vars.insert_or_assign("OMBRIC_HELP", shell::agent_help(plugin));
      out.vars.insert_or_assign("OMBRIC_BIN", base::utf8_lossy(bin));
      out.vars.insert_or_assign("ZDOTDIR", base::utf8_lossy(*dir + "/shell/zsh"));
      const char* own = std::getenv("ZDOTDIR");
      if (own != nullptr && *own != '\0' && !base::utf8_error(own)) out.vars.insert_or_assign("OMBRIC_ZDOTDIR", own);
      if (plugin) out.vars.insert_or_assign("OMBRIC_PLUGIN", base::utf8_lossy(*plugin));
    } else {
      out.message = "Agents in this terminal won't know about OMBRIC: " + made.error();
    }
  }
  out.vars.insert_or_assign("TERM", "xterm-256color");
  out.vars.insert_or_assign("COLORTERM", "truecolor");
  out.vars.insert_or_assign("TERM_PROGRAM", "OMBRIC");
  if (std::getenv("LANG") == nullptr) out.vars.insert_or_assign("LANG", "en_US.UTF-8");
  if (plugin) out.vars.insert_or_assign("CLAUDE_CODE_PLUGIN_DIRS", base::utf8_lossy(*plugin));
  return out;
}

SessionEnv environment(std::string_view session) {
  return environment(platform::agent::session_env(session), shell::plugin_dir());
}

std::optional<Path> project_dir(const Path& design_file) {
  const std::size_t slash = design_file.rfind('/');
  if (slash == Path::npos || design_file == "/") return std::nullopt;
  const Path own = slash == 0 ? Path("/") : design_file.substr(0, slash);
  Path folder = own;
  while (true) {
    struct stat st {};
    if (::stat((folder == "/" ? Path("/.git") : folder + "/.git").c_str(), &st) == 0) return folder;
    if (folder == "/" || folder.empty()) break;
    const std::size_t up = folder.rfind('/');
    if (up == Path::npos) break;
    folder = up == 0 ? Path("/") : folder.substr(0, up);
  }
  return own;
}

}  // namespace tarnel_fe::terminal
