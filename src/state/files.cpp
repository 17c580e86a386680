// Lookups in the window's file state and the panel bookkeeping.
#include "tarnel_fe/state/files.hpp"

#include "../engine/files/paths.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::state::files {

// Looks up what the window knows about a document's file, with a plain fallback when it knows
// nothing. record() points into the saved map, or is null for an id without an entry; edited() and
// file_of() build on it, and start_of() on file_of(). A missing record therefore reads as unedited
// and without a path.
const Saved* Files::record(DocId id) const {
  const auto it = saved.find(id);
  return it == saved.end() ? nullptr : &it->second;
}

Saved* Files::record(DocId id) {
  const auto it = saved.find(id);
  return it == saved.end() ? nullptr : &it->second;
}

bool Files::edited(DocId id) const {
  const Saved* r = record(id);
  return r != nullptr && r->edited;
}

// Linux file managers: "Files" stands where macOS says "Finder".
std::string_view reveal_label() { return "Show in Files"; }

void panel_closed(AppState& state) {
  Files& f = state.files;
  f.named_paths.clear();
  f.waiting.clear();
  f.quit_queue.clear();
  f.quit_skipped.clear();
  f.asm_saving = {};
}

std::optional<Path> start_of(const AppState& state, DocId doc) {
  const auto path = file_of(state, doc);
  if (!path) return std::nullopt;
  auto parts = engine::files::components(*path);
  if (parts.empty() || parts.back() == "/") return std::nullopt;
  parts.pop_back();
  // A lone file name leaves an empty folder, which is a different answer from having no file.
  if (parts.empty()) return Path();
  return engine::files::joined(parts);
}

std::optional<Path> file_of(const AppState& state, DocId doc) {
  const Saved* record = state.files.record(doc);
  if (record == nullptr) return std::nullopt;
  return record->path;
}

// With no tab for doc and no front document either, doc comes back unchanged.
DocId open_or_front(const AppState& state, DocId doc) {
  if (state.tab_of(doc)) return doc;
  const auto* front = state.front_doc();
  return front != nullptr ? front->id : doc;
}

}  // namespace tarnel_fe::state::files
