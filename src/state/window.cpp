// What the window asks of the state at the end of a frame: where the front document lives, unsaved work,
// busy engines, quitting and recovery copies.
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files/saving.hpp"

#include <algorithm>
#include <utility>

namespace tarnel_fe::state {

std::string AppState::lives() const { return files::lives(*this); }

bool AppState::any_edited() const {
  return std::any_of(tabs.begin(), tabs.end(), [&](const document::Document& d) { return files::unsaved(*this, d.id); });
}

bool AppState::busy() const {
  if (!seams.part.settled) return false;
  for (const auto& [id, engine] : designs) {
    if (engine && !seams.part.settled(*this, id)) return true;
  }
  return false;
}

void AppState::quit_now() {
  for (const DocId doc : std::exchange(files.quit_skipped, {})) files::discard(*this, doc);
  files.quitting = true;
  keep_recovery();
  // The platform closes the window at the next frame.
  window_commands.push_back(action::WindowCommand::Close);
}

void AppState::keep_recovery() {
  if (seams.files.keep_recovery) seams.files.keep_recovery(*this);
}

}  // namespace tarnel_fe::state
