// Recovering documents at start: one recovery entry claimed, read and opened in a new tab with the file
// state, registry identity, pictures and hole choices it had, then handed to the keeping pass.
#include <unistd.h>

#include "base/hash.hpp"
#include "base/white_space.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;
namespace vfs = cadkernel::vfs;

// A negative descriptor means there is nothing to close.
void let_go(int fd) {
  if (fd >= 0) ::close(fd);
}

// Makes state.held the owner of the descriptor and closes the one it replaces. Without the
// comparison, registering the same descriptor twice would close the one that stays in the map.
void hold_entry(AppState& state, const std::string& id, int fd) {
  if (const auto old = state.held.find(id); old != state.held.end() && old->second.fd != fd) let_go(old->second.fd);
  state.held[id] = HeldEntry{fd};
}

// The word must end at white space or at the end of the text: "ASSEMBLY x" matches "ASSEMBLY",
// "ASSEMBLYX" doesn't. Trimming the rest makes it shorter exactly when it starts with white space.
bool first_word_is(std::string_view text, std::string_view word) {
  text = base::trim_start(text);
  if (!text.starts_with(word)) return false;
  const std::string_view rest = text.substr(word.size());
  return rest.empty() || base::trim_start(rest).size() != rest.size();
}

// The path of a file or kept origin.
const Path* origin_path(const files_::Origin& origin) {
  // An origin that is neither a file nor a kept design has no path, and the callers get null.
  if (const auto* file = std::get_if<files_::FromFile>(&origin.from)) return &file->path;
  if (const auto* kept = std::get_if<files_::FromKept>(&origin.from)) return &kept->path;
  return nullptr;
}

// Takes over the descriptor: it is closed if the text can't be read as a part, and otherwise goes
// to state.held. The flag in the result tells whether a document was opened; with false the DocId
// means nothing.
std::pair<bool, DocId> recover_part(AppState& state, const Path& app, const std::string& id, int fd,
                                    files_::Recovered recovered) {
  auto read = ombric_part::part::Part::from_text_converting(recovered.text);
  if (!read) {
    let_go(fd);
    return {false, DocId{}};
  }
  ombric_part::part::Part part = std::move(read->first);
  const files_::Entry& entry = recovered.entry;
  const Path* from = origin_path(entry.origin);
  const auto kept = files_::recovery_pictures(app, id);
  ombric_core::picture::Pictures pictures =
      from != nullptr ? ombric_core::picture::traced_beside(*from, part, kept) : kept;
  // Looked up while the part is still here, since its name is the legacy key and the part is moved
  // into the new tab below.
  files_::HoleMap holes = from != nullptr ? kept_holes(state, *from, part.state.meta.name) : files_::HoleMap{};

  hold_entry(state, id, fd);
  const DocId doc = design::open_part(state, entry.title, std::move(part));
  // The kept choices fill in only when the opened design has none, so choices it already carries
  // win.
  if (auto* engine = design::design_of(state, doc); engine != nullptr && engine->holes.empty()) {
    engine->set_hole_choices(std::move(holes));
  }

  files_::Origin origin = entry.origin;
  std::optional<Path> path;
  std::optional<std::uint64_t> disk;
  // Only a file origin can give the document its path back. Handed, mounted and downloaded paths
  // are accepted even when the existence check finds nothing; any other path must exist now.
  if (const auto* file = std::get_if<files_::FromFile>(&entry.origin.from)) {
    const auto there = vfs::exists(file->path);
    if (files_::handed_key(file->path) || files_::mounted_root(file->path) ||
        files_::lies_under(file->path, "/downloaded") || (there && *there)) {
      path = file->path;
      disk = entry.disk;
      // The hash stored with the entry comes first; the file as it is now is hashed only when the
      // entry has none.
      if (!disk) {
        if (const auto text = vfs::read_to_string(file->path)) disk = base::hash_bytes(*text);
      }
    } else {
      // The file is gone, so the document goes on as untitled. Its record gets no path, and
      // save_now will then ask where to put it.
      origin = files_::Origin{files_::Untitled{}};
    }
  }

  const designs::Loc loc = path ? designs::Loc::of(*path) : designs::Loc::virtual_(designs::Place::Untitled);
  // An untitled document takes back the registry key it had, so whatever refers to that key still
  // finds it. With a file, or without a stored key, open_key does the binding.
  if (entry.key && !loc.has_file()) {
    state.registry.adopt(*entry.key, loc, files_::file_safe(base::trim(entry.title)) + ".part");
    // Opening the tab may have bound it to a different key. That binding is cleared first, since
    // two entries naming one tab would make a search by tab ambiguous.
    if (const auto bound = state.registry.of_tab(doc); bound && *bound != *entry.key) {
      state.registry.find(*bound)->tab.reset();
    }
    state.registry.find(*entry.key)->tab = doc;
  } else {
    designs::open_key(state, doc, path, origin, entry.title);
  }

  if (Saved* record = state.files.record(doc)) {
    record->origin = std::move(origin);
    record->path = path;
    record->disk_hash = disk;
    // The saved hash comes from the entry, not from the recovered content, so recovering doesn't
    // count as saving.
    record->saved_hash = entry.saved;
    record->place = entry.place;
    record->pictures = std::move(pictures);
  }
  read_records(state, doc);
  keep_recovery(state);
  // The old entry is dropped only after the keeping pass, and only if the record now names another
  // one. While the record names none, or still this one, the entry stays. The record is fetched
  // again because the calls above work on the same state.
  const Saved* record = state.files.record(doc);
  if (record != nullptr && record->recovery && *record->recovery != id) drop_recovery(state, app, id);
  return {true, doc};
}

}  // namespace

// The descriptor from hold_recovery has to end up closed or in state.held on every way out. The
// entry is held before it is read, and a failed read lets it go.
std::pair<bool, DocId> recover(AppState& state, const Path& app, const std::string& id) {
  // An entry this process holds already stands for an open document.
  if (state.held.contains(id)) return {false, DocId{}};
  const auto [free, fd] = files_::hold_recovery(app, id);
  if (!free) return {false, DocId{}};
  auto recovered = files_::read_recovery(app, id);
  if (!recovered) {
    let_go(fd);
    return {false, DocId{}};
  }
  // The first word decides the road: text starting with "ASSEMBLY" is read again below as a set,
  // and everything else is treated as a part.
  if (!first_word_is(recovered->text, "ASSEMBLY")) return recover_part(state, app, id, fd, std::move(*recovered));

  auto set = files_::read_recovery_set(app, id);
  if (!set) {
    let_go(fd);
    return {false, DocId{}};
  }
  // Registered before recover_asm runs, so a failure is undone through the map, which owns the
  // descriptor by then. The map entry has to go too, or the check at the top would refuse this id
  // on the next try.
  hold_entry(state, id, fd);
  if (const auto doc = asm_::recover_asm(state, id, fd, *set)) return {true, *doc};
  if (const auto lock = state.held.find(id); lock != state.held.end()) {
    let_go(lock->second.fd);
    state.held.erase(lock);
  }
  return {false, DocId{}};
}

// Choices stored for the path win. An empty result counts as none, and the lookup then falls back
// to the legacy key in the documents folder. Without either folder the map is empty.
files_::HoleMap kept_holes(const AppState& state, const Path& path, std::string_view legacy_key) {
  if (state.files.app_dir) {
    auto holes = files_::read_holes(*state.files.app_dir, path);
    if (!holes.empty()) return holes;
  }
  if (state.files.documents_dir) return files_::legacy_holes(*state.files.documents_dir, legacy_key);
  return {};
}

// Marks the document as unedited along with its new place; without a record nothing happens.
void asm_handed(AppState& state, DocId doc, std::string place) {
  if (Saved* record = state.files.record(doc)) {
    record->place = std::move(place);
    record->edited = false;
  }
}

}  // namespace tarnel_fe::state::files
