// Moving, renaming and handing over design files: the tab-title field's three modes, names typed in sheets,
// a design's file moved with its record, registry entry, cache folder and recent list, a design handed to a
// browser's download queue, and closing a tab once its save landed.
#include <algorithm>

#include "../../engine/files/paths.hpp"
#include "base/white_space.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;
namespace vfs = cadkernel::vfs;

// The title is trimmed before it is made file safe, so blanks typed around a name don't reach the
// file name.
std::string renamed_file(std::string_view title) { return files_::file_safe(base::trim(title)) + ".part"; }

void rename_notice(AppState& state, std::string text) { state.run(action::Action{action::Toast{std::move(text)}}); }

}  // namespace

// Tells the assemblies that use a design about its new path and returns the tail of a toast
// sentence, or an empty string if none follows. For one assembly called Frame it is ", Frame now
// uses it · save Frame to keep that", so the caller can append it as it stands.
std::string follow_design(AppState& state, engine::files::DesignKey key, const Path& path) {
  std::vector<std::string> names;
  // The assemblies take the tab's design as it is now first.
  if (const designs::Design* entry = state.registry.find(key); entry != nullptr && entry->tab) {
    designs::hand_to_asms(state, *entry->tab);
  }
  for (const DocId assembly : designs::asms_holding(state, key)) {
    // An assembly whose follow_placed answers false is left out of the sentence. When that hook
    // isn't set, each assembly holding the design is named.
    if (state.seams.assembly.follow_placed && !state.seams.assembly.follow_placed(state, assembly, key, path)) continue;
    names.push_back(state.seams.assembly.asm_title ? state.seams.assembly.asm_title(state, assembly)
                                                   : doc_title(state.tabs, assembly));
  }
  if (names.empty()) return {};
  if (names.size() == 1) return ", " + names[0] + " now uses it \u00b7 save " + names[0] + " to keep that";
  return ", " + asm_::and_joined(names) + " now use it \u00b7 save them to keep that";
}

// Renames a design that has no file: the tab gets the plain name, its registry entry the file name
// made from it. Returns the note from follow_design, or an empty string if no such entry belongs
// to the tab.
std::string name_without_file(AppState& state, DocId doc, std::string_view name) {
  const auto tab = state.tab_of(doc);
  if (!tab) return {};
  state.tabs[*tab].name = std::string(name);
  const std::string file = renamed_file(name);
  for (auto& [key, design] : state.registry.entries) {
    if (design.tab != doc || design.loc.has_file()) continue;
    design.title = file;
    // Returning here ends the walk, so it never goes on over a registry that follow_design may
    // have touched.
    return follow_design(state, key, file);
  }
  return {};
}

// Nullopt means that nothing was renamed: no text, no usable name, or the name the tab has
// already. An empty string means that it was renamed and no assembly had to follow.
std::optional<std::string> name_from_field(AppState& state, DocId doc, const std::optional<std::string>& typed) {
  if (!typed) return std::nullopt;
  const std::string name = files_::design_name(*typed);
  if (name.empty()) return std::nullopt;
  if (const auto tab = state.tab_of(doc); tab && state.tabs[*tab].name == name) return std::nullopt;
  return name_without_file(state, doc, name);
}

// Closes the title field and carries out what its mode asks for. The field and mode are reset
// before anything can return, so an empty or unchanged text still leaves the field closed and the
// mode back at Rename.
void commit_field(AppState& state, std::string_view committed) {
  Files& f = state.files;
  if (!f.title_field) return;
  const std::string opened = *std::exchange(f.title_field, std::nullopt);
  const TitleMode mode = f.title_mode;
  f.title_open = false;
  f.title_mode = TitleMode::Rename;
  auto* front = state.front_doc();
  if (front == nullptr) return;
  const DocId doc = front->id;
  const std::string text(base::trim(committed));

  if (mode == TitleMode::Retitle) {
    if (text.empty() || text == front->name) return;
    // The title may differ from the typed text if that one is taken, so the assembly and the tab
    // both get the result of free_title. The front document is fetched again after asm_retitle
    // instead of trusting the earlier pointer.
    const std::string title = free_title(state, text);
    asm_::asm_retitle(state, doc, title);
    if (auto* tab = state.front_doc()) tab->name = title;
    return;
  }
  if (mode == TitleMode::SaveAs) {
    if (text.empty()) return;
    // Dropping the path makes this a new file: hand_over then names the download after the typed
    // text and not after an earlier download.
    if (Saved* record = f.record(doc)) record->path.reset();
    front->name = text;
    (void)hand_over(state, doc, text, std::nullopt);
    return;
  }
  // Compared with the text the field opened with, so leaving the field without a change does
  // nothing.
  if (text.empty() || text == opened) return;
  const std::string file = renamed_file(text);
  const Saved* record = f.record(doc);
  const std::optional<Path> old = record != nullptr ? record->path : std::nullopt;
  // A downloaded design stays in its folder and only the last component changes:
  // "/downloaded/a.part" with "b" typed becomes "/downloaded/b.part". This branch goes on to the
  // shared toast at the end; the next one returns, because relocate shows its own.
  if (old && files_::lies_under(*old, "/downloaded")) {
    auto parts = files_::components(*old);
    parts.back() = file;
    const Path moved = files_::joined(parts);
    (void)vfs::backend()->rename(*old, moved);
    if (Saved* r = f.record(doc)) {
      r->path = moved;
      r->origin = files_::Origin{files_::FromFile{moved}};
    }
    designs::relocated(state, doc, moved);
  } else if (old) {
    const auto folder = files_::parent_folder(*old);
    if (!folder) return;
    const Path moved = files_::child(*folder, file);
    const std::string sentence = "Renamed to " + file + " \u00b7 " + file_place(state, moved);
    // The tab takes the new name only if the file moved; otherwise relocate has already told the
    // user why not.
    if (relocate(state, doc, moved, sentence)) {
      if (const auto tab = state.tab_of(doc)) state.tabs[*tab].name = text;
    }
    return;
  }
  const std::string note = name_without_file(state, doc, text);
  state.toast_with("Renamed to " + file + note, std::nullopt);
}

// Moves the design's file, or writes it for the first time if it has none, and then brings record,
// registry, cache and recent list in line. On false nothing of these has changed.
bool relocate(AppState& state, DocId doc, const Path& path, std::string_view sentence) {
  const std::optional<Path> old = file_of(state, doc);
  // If the file is already at the new path, the existence check would find the file itself and
  // refuse, so both check and move are skipped and only the bookkeeping runs.
  const bool in_place = old && files_::same_path(files_::real_path(*old), path);
  if (!in_place) {
    const auto there = vfs::exists(path);
    if (there && *there) {
      rename_notice(state, files_::name_of(path) + " is there already in " + file_place(state, path));
      return false;
    }
    // For a first write, write_to does the bookkeeping and the toast itself, hence the early
    // return. A write still waiting for the platform counts as success.
    if (!old) return write_to(state, doc, path, "Saved", std::nullopt, Move::none()) != WriteOutcome::Failed;
    if (auto why = files_::move_file(*old, path)) {
      rename_notice(state, std::move(*why));
      return false;
    }
  }
  if (Saved* record = state.files.record(doc)) {
    record->path = path;
    record->origin = files_::Origin{files_::FromFile{path}};
  }
  designs::relocated(state, doc, path);
  // The old path was read at the top, before the record was overwritten; here it is still needed
  // to find the cache folder.
  if (state.files.app_dir && old) (void)files_::move_cache(*state.files.app_dir, *old, path);
  wrote_new(state, path);
  std::string note;
  // Assemblies are told only when the real path changed, so a move onto the same file adds no
  // note.
  if (old && !files_::same_path(files_::real_path(*old), files_::real_path(path))) {
    if (const auto key = state.registry.of_tab(doc)) note = follow_design(state, *key, path);
  }
  state.toast_with(std::string(sentence) + note, reveal_notice(state, path));
  return true;
}

// Offers the design to the browser as a download; true only if the download was taken. A platform
// without a save_file hook counts as having no queue and gives the same notice.
bool hand_over(AppState& state, DocId doc, std::string_view name, std::optional<std::string> sentence) {
  const auto design = design_file(state, doc);
  if (!design) return false;
  const std::string text = ombric_core::picture::text_with(design->part->text(true), design->pictures);
  const auto old = file_of(state, doc);
  // A design downloaded before keeps its file name, whatever name is passed in; otherwise the name
  // is turned into a file name.
  const std::string file = old && files_::lies_under(*old, "/downloaded") ? files_::name_of(*old) : renamed_file(name);
  const std::string left = left_out_said(state.tabs, doc);
  const auto& save_file = state.files.platform.save_file;
  const platform::Queued answer = save_file ? save_file(file, text) : platform::Queued::NoQueue;
  if (answer == platform::Queued::NoQueue) {
    rename_notice(state, file + " \u00b7 the browser took no download");
    return false;
  }
  if (answer != platform::Queued::Taken) return false;
  // The document is now held as the downloaded file, with the same bytes that were handed over.
  held_as(state, doc, file, cadkernel::vfs::Bytes(text.begin(), text.end()), "downloaded");
  std::string note;
  // Without a sentence the assemblies aren't told at all: follow_design runs only when both a
  // registry key and a sentence are there.
  if (const auto key = state.registry.of_tab(doc); key && sentence) note = *sentence + follow_design(state, *key, file);
  state.toast_done("Downloaded " + file + " \u00b7 find it in your downloads", note + left, std::nullopt);
  return true;
}

// Closes a tab without asking. The document's id is taken first, because the index may point to
// another tab once one has been added or removed.
void close_now(AppState& state, std::size_t index) {
  if (index >= state.tabs.size()) return;
  const DocId doc = state.tabs[index].id;
  designs::hand_to_asms(state, doc);
  std::optional<DocId> fresh;
  // When the last tab closes, its replacement is opened first, so the list of tabs never becomes
  // empty in between.
  if (state.tabs.size() == 1) fresh = design::open_part(state, "", ombric_part::part::Part::new_());
  if (const auto tab = state.tab_of(doc)) state.close_tab(*tab);
  if (!fresh) return;
  if (const auto tab = state.tab_of(*fresh)) {
    // Emptied before free_title looks for a name, so the tab's earlier name isn't among those in
    // use.
    state.tabs[*tab].name.clear();
    state.tabs[*tab].name = free_title(state, "Untitled");
    state.front = *tab;
  }
  state.ui.start_card = true;
}

}  // namespace tarnel_fe::state::files
