// The agent's file commands: save, new, open, export and import, run on the session's design through the
// window's own file actions, with the user's tab kept in front.
#pragma once

#include <optional>
#include <string_view>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/files/names.hpp"

namespace tarnel_fe::state::agent_files {

// The command's outcome for save, new, open, export, import and view; none for any other word.
std::optional<agent::Outcome> command(AppState& state, const agent::Call& call);

// The export format a path's extension names (ASCII letter case ignored): stl, 3mf, step or stp, obj.
std::optional<files::Format> format_of(std::string_view path);

// The last component of a path when it is a normal name, made safe for a terminal; "" otherwise.
std::string file_name(std::string_view path);
// The word joined to the working folder; an absolute word stands by itself.
std::string joined(std::string_view folder, std::string_view word);
// Whether anything (a file, a folder, a link) is at the path.
bool something_at(const std::string& path);
// Whether the folder the path would go in is there.
bool folder_of_exists(const std::string& path);

}  // namespace tarnel_fe::state::agent_files
