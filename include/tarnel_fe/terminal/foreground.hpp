// The program in the foreground of a terminal session: its name from its argument list, and the coding agent
// that name stands for.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel_fe::terminal::foreground {

// The program name of one argument: after the last "/", without leading "-", up to the first ".".
std::string_view name(std::string_view path);
// The foreground program's name: the first argument's, or for "node", "deno" and "bun" the second's.
std::string process(std::span<const std::string> arguments);
// "Claude" for claude and "Codex" for codex; none for any other program.
std::optional<std::string_view> agent(std::string_view process_name);

// The argument list of a running process (each argument's invalid UTF-8 replaced); none when it cannot be read.
std::optional<std::vector<std::string>> arguments(int pid);
// The name of the program in the foreground of the pseudo-terminal; none when it has no foreground group or
// its arguments cannot be read.
std::optional<std::string> of_terminal(int fd);

}  // namespace tarnel_fe::terminal::foreground
