// Where the tall bar's family menus and the all-tools sheet find their tools: the command palette's entries
// of the front tab, taken once per frame, and the added tools and sketch keys of the tool tables.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tarnel_fe/chrome/palette.hpp"
#include "tarnel_fe/chrome/tools.hpp"

namespace tarnel_fe::opbar::tools {

using chrome::tools::Added;
using chrome::tools::Entry;
using chrome::tools::Shown;

struct Sources {
  // Every palette entry, and the mode's tools among them (sketch tools in Sketch mode, else the feature
  // catalogue's) without those the labs gate keeps out.
  std::vector<chrome::palette::Entry> palette;
  std::vector<chrome::palette::Entry> tools;
  state::document::Mode mode = chrome::palette::NO_MODE;

  // The sources of the front tab for a window of that chrome kind.
  static Sources new_(const state::AppState& app, chrome::Kind chrome);
  // A tool entry as a row: found by title (any case) first in the mode's own palette section, then among the
  // tools, then among entries that can run, then anywhere; none when nothing has that title.
  std::optional<Shown> resolve(const state::AppState& app, const Entry& entry) const;
};

}  // namespace tarnel_fe::opbar::tools
