// The window's file panels and its file sheet, drawn with the GUI toolkit. A panel cannot block inside a
// frame: it stays open from frame to frame (with the panel-open flag set) until it is answered or cancelled,
// and the queued asks wait their turn behind it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/state/files.hpp"

namespace tarnel_fe::app::panels {

namespace files = state::files;

// One file panel in the window.
struct FilePanel {
  files::Ask ask;
  // Its title ("Open", "Save As", …), the label of its answering button, and the message of a save whose
  // file went away.
  std::string title{};
  std::string confirm{};
  std::string message{};
  // Where a typed name that is not a whole path goes.
  files::Path folder{};
  // The typed path, and the toolkit's buffer for it.
  std::array<char, 4096> text{};
  // The field takes the keyboard on the panel's first frame (and again after an answer it refused).
  bool focus = true;
  // The typed file exists and the next answer replaces it.
  std::optional<files::Path> replacing{};
  // Its number among the panels the window opened: each is a widget of its own.
  std::uint64_t serial = 0;
  // The folder last listed under the field and its entries (name, is a folder), folders first, by name.
  std::string listed{};
  std::vector<std::pair<std::string, bool>> entries{};
};

// The entries of the folder the typed text is in whose names start with the text after its last "/"
// (hidden ones only when that text starts with "."), at most `most`; the listing is read again only when
// the folder changes.
std::vector<std::pair<std::string, bool>> matches(FilePanel& panel, std::size_t most);
// The text a click on a listed entry leaves in the field: the folder and the name, "/" after a folder.
std::string picked_text(std::string_view typed, const std::pair<std::string, bool>& entry);

// The panels of the window: the one shown and those waiting behind it.
struct Desk {
  std::deque<files::Ask> waiting;
  std::optional<FilePanel> open;
  // The shown panel's answer this frame (none inside: cancelled), run by `step`.
  std::optional<std::pair<files::Ask, std::optional<files::FileAction>>> answered;
  // Return and Escape pressed this frame, from the window's own key events (the toolkit can miss a press
  // and release that come within one frame): for the shown panel, and Return for a sheet's name field.
  bool enter = false;
  bool escape = false;
  bool sheet_enter = false;
  // Frames drawn since a panel or sheet came up: the toolkit sizes a new box on its first frame and shows it
  // on the next.
  int settle = 0;
  std::uint64_t opened = 0;
  // Set while a panel is shown, by `step`; the agent's connection threads read it.
  platform::PanelFlag shown;
  // Shows a file's folder; the file manager through `platform::reveal` when empty.
  std::function<std::optional<std::string>(const files::Path&)> reveal;
};

// The panel of an ask: its words, its folder (the ask's start, else the documents folder, else the home
// folder) and the text it starts with (the folder, and for a save the suggested name with its extension).
FilePanel panel_for(const state::AppState& state, const files::Ask& ask);
// The shown panel's answer for its typed text: the path, or none while the text names nothing; a save over
// a file that exists asks once more first.
std::optional<files::Path> typed_answer(FilePanel& panel);

// Once per frame after the actions: runs the answer of the panel that closed, takes the new asks (a reveal
// runs at once), opens the next panel and keeps the panel-open flag. True when a panel closed or opened.
bool step(Desk& desk, state::AppState& state);
// Draws the shown panel over a window of this size; Return or its button answers, Escape or Cancel cancels.
// `shaded` false leaves the window undimmed (a sheet under the panel dims it already).
void draw(Desk& desk, float width, float height, bool shaded = true);

}  // namespace tarnel_fe::app::panels
