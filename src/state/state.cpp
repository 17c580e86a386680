// The application state: its construction over the starter designs, the application folder, notices and
// the small lookups every Part of the shell shares.
#include "tarnel_fe/state.hpp"

#include <algorithm>
#include <cstdlib>

#include "tarnel_fe/model/starters.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace tarnel_fe::state {

namespace files_ = engine::files;

// Builds the state in a fixed order: the seams and the starter tabs go in first, then the folders
// are read, and open_designs runs last so that it is handed a state with those already in place.
AppState AppState::new_(Seams seams) {
  AppState s;
  s.seams = std::move(seams);
  for (auto& [name, model] : model::starters()) s.tabs.push_back(document::Document::new_(name, std::move(model)));
  // An unset variable and an empty one are treated alike: documents_dir is left as it was.
  if (const char* documents = std::getenv("TNFE_DOCUMENTS"); documents != nullptr && *documents != '\0') {
    s.files.documents_dir = std::string(documents);
  }
  s.set_app_dir(files_::override_app_dir());
  if (s.seams.part.open_designs) s.seams.part.open_designs(s);
  return s;
}

// Without a folder this stops after filling in the home folder, which gone() needs for its
// sentence, so no prefs, recent or kept files are read.
void AppState::set_app_dir(std::optional<Path> folder) {
  files.app_dir = std::move(folder);
  if (!files.home_dir) files.home_dir = files_::home_dir();
  if (!files.app_dir) return;
  load_prefs();
  files.recent = files_::recent(*files.app_dir);
  files.kept = files_::read_kept(*files.app_dir);
  // The records of the open designs follow the new folder.
  std::vector<DocId> docs;
  // The ids are copied first because read_records gets the whole state, and files.saved must not
  // change under a running loop.
  for (const auto& [doc, record] : files.saved) docs.push_back(doc);
  for (const DocId doc : docs) state::files::read_records(*this, doc);
}

std::string AppState::gone(const Path& path) const {
  return files_::name_of(path) + " isn't in " + files_::place(files.home_dir, path) + " any more \u00b7 Open\u2026 to find it";
}

std::optional<std::size_t> AppState::tab_of(DocId id) const {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (tabs[i].id == id) return i;
  }
  return std::nullopt;
}

// Null when front is past the last tab, which includes having no tabs at all.
const document::Document* AppState::front_doc() const { return front < tabs.size() ? &tabs[front] : nullptr; }
document::Document* AppState::front_doc() { return front < tabs.size() ? &tabs[front] : nullptr; }

// One assembly and two designs give "1 assembly and 2 designs"; a zero side is left out, and two
// zeros give "0 designs".
std::string count_phrase(std::size_t assemblies, std::size_t designs) {
  const auto phrase = [](std::size_t n, const char* one, const char* many) {
    return n == 1 ? std::string("1 ") + one : std::to_string(n) + " " + many;
  };
  if (assemblies == 0) return phrase(designs, "design", "designs");
  if (designs == 0) return phrase(assemblies, "assembly", "assemblies");
  return phrase(assemblies, "assembly", "assemblies") + " and " + phrase(designs, "design", "designs");
}

}  // namespace tarnel_fe::state
