// A terminal session's environment for coding agents: the agent variables that reach this window, the window's
// bin folder first on PATH, the zsh shim that keeps it there, and the `claude` and `codex` links to the wrapper
// that runs the real programs allowed to use `ombric`. Also the folder a session starts in, and the clean-up of
// agent variables the program inherited from the terminal it was started from.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace tarnel_fe::terminal {

using Path = std::string;
// Variable name to value; the terminal passes it on top of the program's own environment.
using EnvMap = std::map<std::string, std::string>;

namespace shell {

// The variable is another session's, or another agent's: "CLAUDE", "CODEX_" or "OMBRIC_" begin it, except
// "CLAUDE_CONFIG_DIR" and "CODEX_HOME".
bool inherited(std::string_view name);
// Removes every inherited variable whose name is valid UTF-8 from the process environment. Once, at start,
// before any other thread runs.
void scrub_inherited();

// Leaves the file holding exactly `content`: nothing is written when it already does; otherwise the content
// goes to a new file in the same folder (missing folders made), given `mode` when one is asked, and is renamed
// over the path, so that no reader ever sees half of it. Failure: the system's description.
std::expected<void, std::string> write(const Path& path, std::string_view content,
                                       std::optional<mode_t> mode = std::nullopt);

// The file texts: the wrapper run as `claude` and `codex`, the zsh shim, and the settings `claude` gets for
// the agent folder.
std::string_view wrapper_script();
std::string_view zsh_shim();
std::string claude_settings(const Path& agent_dir);
// What the agents are told; the plug-in's instructions file is named when there is a plug-in.
std::string agent_help(const std::optional<Path>& plugin);

// The agent plug-in: "Resources/agent-plugin" two folders above the executable, else "agent/plugin" in the
// source folder, whichever first holds a ".claude-plugin" folder.
std::optional<Path> plugin_dir(const std::optional<Path>& executable, std::string_view source_dir);
// `plugin_dir` of the running program.
std::optional<Path> plugin_dir();

}  // namespace shell

struct SessionEnv {
  EnvMap vars;
  // Why the agents will not know about this window: the shell files or links could not be made.
  std::optional<std::string> message;
};

// The environment of a new session: the window's agent variables (`agent` holds `session_env`'s pairs; none
// when the window's socket is not listening), with the shell files and links made when they are, the
// terminal's own variables and the plug-in's.
SessionEnv environment(const std::optional<std::vector<std::pair<std::string, std::string>>>& agent,
                       const std::optional<Path>& plugin);
// The same for the session with this id, from the running socket server and program.
SessionEnv environment(std::string_view session);

// The folder a session bound to this design file starts in: the nearest folder at or above the file's that
// holds a ".git", else the file's own folder; none when the path names no folder.
std::optional<Path> project_dir(const Path& design_file);

}  // namespace tarnel_fe::terminal
