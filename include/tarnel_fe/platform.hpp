// What the desktop offers the file operations beyond the file system: the process-wide flag of an open file
// panel, and programs started without a shell (the file manager that shows where a file lives).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel_fe::platform {

// Set while a file panel is open in the window; any thread may read it.
bool panel_open();
void set_panel_open(bool open);

// The folder a reveal shows: a folder itself, else the folder the file is in ("/" for a file in the root, "."
// for a bare name).
std::string reveal_folder(const std::string& path);
// Starts the program (searched in PATH) with these arguments, without a shell and without waiting for it:
// none once it started, else why not. Children that ended are collected on later calls.
std::optional<std::string> spawn(const std::vector<std::string>& argv);
// Shows the file's folder in the file manager: `opener` with the folder as its one argument.
std::optional<std::string> reveal(const std::string& path, std::string_view opener = "xdg-open");

}  // namespace tarnel_fe::platform
