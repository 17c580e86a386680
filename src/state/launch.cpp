// Start-up: the one-time migration of the legacy ".ombric" folder, the last session, orphaned recovery
// entries, the notice about recovered changes, and the first launch.
#include <algorithm>

#include "tarnel_fe/state.hpp"

namespace tarnel_fe::state {

namespace {

namespace files_ = engine::files;
namespace vfs = cadkernel::vfs;

// Adds a slash only where the folder lacks one: "/a" and "/a/" both give "/a/prefs".
Path inside(const Path& folder, std::string_view name) {
  return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

// A failed existence check counts as absent.
bool present(const Path& path) {
  const auto found = vfs::exists(path);
  return found && *found;
}

}  // namespace

// Returns the legacy session's paths that still exist. The early returns leave tell untouched, so
// the caller must set it to false beforehand.
std::vector<Path> AppState::migrate(bool& tell) {
  std::vector<Path> legacy;
  if (!files.app_dir || !files.documents_dir) return legacy;
  const Path app = *files.app_dir;
  const Path documents = *files.documents_dir;
  // The marker is written before anything is copied, so a run that stops halfway is not repeated
  // at the next start.
  if (present(inside(app, "migrated"))) return legacy;
  (void)files_::write_bytes(inside(app, "migrated"), {});
  if (!present(documents)) return legacy;

  // Only ever copies into an empty place: an existing "prefs", readable or not, is kept.
  if (!present(inside(app, "prefs"))) {
    if (const auto text = files_::read_prefs(inside(documents, ".ombric"))) {
      const vfs::Bytes bytes(text->begin(), text->end());
      // Reading the copied file at once lets the old preferences apply in this run already.
      if (!files_::write_bytes(inside(app, "prefs"), bytes)) load_prefs();
    }
  }
  // A recent list that already has entries is kept; the legacy one is not merged into it.
  if (files.recent.empty()) {
    std::vector<Path> old = files_::legacy_recent(documents);
    if (!old.empty() && !files_::write_recent(app, old)) files.recent = std::move(old);
  }
  for (auto& path : files_::legacy_session(documents)) {
    if (present(path)) legacy.push_back(std::move(path));
  }
  tell = !legacy.empty() || !files.recent.empty();
  return legacy;
}

// Migration runs first because it may bring preferences and recent files. After that, documents
// from the session or from recovery entries win over the legacy tabs, and the first launch is what
// remains when there are neither.
void AppState::launch() {
  bool tell = false;
  const std::vector<Path> legacy = migrate(tell);

  // Filled in session order, then with the orphaned recovery entries; the tabs are sorted by it
  // further down.
  std::vector<DocId> opened;
  std::vector<DocId> with_changes;
  std::optional<DocId> front_candidate;
  // Raised once the starter tabs are gone, so that closing them cannot take these notices along.
  std::vector<std::string> gone_sentences;
  // Reads app_dir unchecked, so it may be called only where app_dir is set. An entry that yields
  // no document is passed over.
  const auto recover_entry = [&](const std::string& entry) {
    if (!seams.files.recover) return;
    if (const auto id = seams.files.recover(*this, *files.app_dir, entry)) {
      opened.push_back(*id);
      if (files.edited(*id)) with_changes.push_back(*id);
    }
  };
  if (files.app_dir) {
    if (const auto session = files_::read_session(*files.app_dir)) {
      for (const auto& tab : session->tabs) {
        if (tab.kind == files_::Tab::Kind::Recovery) {
          recover_entry(tab.payload);
        } else if (present(tab.payload)) {
          if (seams.files.open_file) seams.files.open_file(*this, tab.payload);
          // Nothing is taken back from open_file, so the document is found by its path among the
          // saved records. A file that did not open has no match and adds nothing.
          for (const auto& [id, record] : files.saved) {
            if (record.path && files_::same_path(*record.path, tab.payload)) {
              opened.push_back(id);
              break;
            }
          }
        } else {
          gone_sentences.push_back(gone(tab.payload));
        }
      }
      // An index past the opened documents leaves no candidate, and the first tab then comes to
      // the front.
      if (session->active < opened.size()) front_candidate = opened[session->active];
    }
    if (seams.files.recovery_ids) {
      for (const auto& entry : seams.files.recovery_ids(*files.app_dir)) {
        // Entries already in use are skipped so that one is not opened a second time.
        if (!files.recovery_in_use.contains(entry)) recover_entry(entry);
      }
    }
  }

  // An id that was not opened gives opened.size(), which the loop below reads as "not found".
  const auto position = [&](DocId id) {
    return static_cast<std::size_t>(std::find(opened.begin(), opened.end(), id) - opened.begin());
  };
  if (!opened.empty()) {
    for (std::size_t i = 0; i < tabs.size();) {
      if (position(tabs[i].id) == opened.size()) {
        // The index stays put after a close, since the next tab moves into the freed place.
        close_tab(i);
      } else {
        ++i;
      }
    }
    std::stable_sort(tabs.begin(), tabs.end(), [&](const document::Document& a, const document::Document& b) {
      return position(a.id) < position(b.id);
    });
    // Looked up only after closing and sorting, because both change the tab positions.
    const auto candidate = front_candidate ? tab_of(*front_candidate) : std::nullopt;
    front = candidate.value_or(0);
    ui.start_card = false;
    if (!with_changes.empty()) {
      const auto recovered_asms = static_cast<std::size_t>(std::count_if(
          with_changes.begin(), with_changes.end(), [&](DocId id) { return assemblies.contains(id); }));
      // The button shows the first edited document in opened order. SelectTab holds a position, so
      // it is made once the tabs have settled.
      std::optional<std::pair<std::string, action::Action>> button;
      for (const DocId id : opened) {
        const auto tab = tab_of(id);
        if (tab && files.edited(id)) {
          button = std::pair{std::string("Show"), action::Action{action::SelectTab{*tab}}};
          break;
        }
      }
      // The assemblies are counted apart: three changed documents with one assembly among them
      // pass 1 and 2.
      toast_with("Recovered " + count_phrase(recovered_asms, with_changes.size() - recovered_asms) +
                     " with changes you hadn't saved \u00b7 they're marked \u25cf in their tabs",
                 std::move(button));
    }
  } else if (!legacy.empty()) {
    // The ids are noted rather than positions, since opening and closing tabs moves the positions.
    std::vector<DocId> before;
    for (const auto& tab : tabs) before.push_back(tab.id);
    if (seams.files.open_file) {
      for (const auto& path : legacy) seams.files.open_file(*this, path);
    }
    // The starters go only when something came in their place: the window always keeps a tab.
    if (tabs.size() > before.size()) {
      for (const DocId id : before) {
        if (const auto tab = tab_of(id)) close_tab(*tab);
      }
    }
    front = 0;
    ui.start_card = false;
  } else {
    // A first launch. Until the navigator answers NewDesign, the starter tabs stay rather than all closing.
    if (seams.navigator.nav && seams.navigator.nav(*this, navigator::actions::NavAction::NewDesign{}) &&
        front < tabs.size()) {
      // The tab in front after NewDesign is the one kept. Its id is held because closing others
      // shifts its position.
      const DocId keep = tabs[front].id;
      for (std::size_t i = 0; i < tabs.size();) {
        if (tabs[i].id != keep) {
          close_tab(i);
        } else {
          ++i;
        }
      }
    }
    front = 0;
    if (!seams.navigator.nav || !seams.navigator.nav(*this, navigator::actions::NavAction::OpenExample{}))
      ui.start_card = true;
  }

  for (auto& sentence : gone_sentences) toast(std::move(sentence));
  if (tell) {
    // documents_dir holds a value here: migrate sets tell to true only after checking that both
    // folders are known.
    toast_with("Your designs are where they were, in " +
                   files_::place(files.home_dir, inside(*files.documents_dir, "part")) +
                   " \u00b7 Open Recent lists them",
               std::pair{std::string(files::reveal_label()),
                         action::Action{action::File{files::Reveal{*files.documents_dir}}}});
  }
}

}  // namespace tarnel_fe::state
