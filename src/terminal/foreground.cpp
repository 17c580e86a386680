// The foreground program of a session: the pseudo-terminal's foreground process group, whose leader's argument
// list the kernel keeps in /proc.
#include "tarnel_fe/terminal/foreground.hpp"

#include <unistd.h>

#include <cstdio>

#include "base/utf8.hpp"

namespace tarnel_fe::terminal::foreground {

// Reduces a path to a bare program name: the part after the last slash, without leading dashes, up
// to the first dot. "-bash" gives "bash" and "/opt/bin/codex.js" gives "codex".
std::string_view name(std::string_view path) {
  if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  while (path.starts_with('-')) path.remove_prefix(1);
  return path.substr(0, path.find('.'));
}

std::string process(std::span<const std::string> arguments) {
  if (arguments.empty()) return {};
  const std::string_view first = name(arguments[0]);
  // For a script runtime the script is the interesting program: "node /opt/bin/codex.js" gives
  // "codex". With no second argument the runtime's own name stands.
  if ((first == "node" || first == "deno" || first == "bun") && arguments.size() > 1) {
    return std::string(name(arguments[1]));
  }
  return std::string(first);
}

std::optional<std::string_view> agent(std::string_view process_name) {
  // Exact, case-sensitive matches on the short name that process returns.
  if (process_name == "claude") return "Claude";
  if (process_name == "codex") return "Codex";
  return std::nullopt;
}

std::optional<std::vector<std::string>> arguments(int pid) {
  if (pid <= 0) return std::nullopt;
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  // The error flag must be read before fclose, which ends the life of the stream.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  // A process that has ended, or a kernel thread, shows no arguments.
  if (bytes.empty()) return std::nullopt;
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Arguments are separated by NUL bytes, and the last one may lack its own. Empty arguments are
    // skipped, so positions in the result count only the others.
    std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    if (end > at) out.push_back(base::utf8_lossy(std::string_view(bytes).substr(at, end - at)));
    at = end + 1;
  }
  return out;
}

std::optional<std::string> of_terminal(int fd) {
  // A process group's id is the pid of its leader, so it can be looked up in /proc directly. If
  // the call fails or the leader has ended, the result is nullopt.
  const pid_t group = ::tcgetpgrp(fd);
  if (group <= 0) return std::nullopt;
  const auto args = arguments(group);
  if (!args) return std::nullopt;
  return process(*args);
}

}  // namespace tarnel_fe::terminal::foreground
