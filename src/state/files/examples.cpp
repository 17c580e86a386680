// Starter examples, kept designs of the documents folder and files a browser picker handed over.

#include "base/hash.hpp"
#include "ombric_assembly/samples.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;
namespace vfs = cadkernel::vfs;

// Must be asked before a new document is opened: opening changes the front, and the tab to replace
// could no longer be told from it.
std::optional<DocId> untouched_front(const AppState& state) {
  const auto* front = state.front_doc();
  if (front == nullptr || !untouched(state, front->id)) return std::nullopt;
  return front->id;
}

// Closing a tab shifts the indices after it, so the opened document is found by id afterwards.
// With the old tab at 0 and the new one at 1, the front has to end up at 0.
void close_replaced(AppState& state, std::optional<DocId> replaced, DocId opened) {
  if (!replaced) return;
  if (const auto old = state.tab_of(*replaced)) state.close_tab(*old);
  state.front = state.tab_of(opened).value_or(0);
}

// The parent folder of a path whose last component is a name, "." or "..".
std::optional<Path> parent_of(const Path& path) {
  // Splits at the last slash: "/a/b.part" gives "/a", "/b.part" gives "/", and a bare "b.part"
  // gives ".". A path ending in a slash, such as "a/", has no last component and gives nothing.
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == Path::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  if (last.empty()) return std::nullopt;
  if (slash == Path::npos) return Path(".");
  return slash == 0 ? Path("/") : path.substr(0, slash);
}

}  // namespace

// Returns false only for a name that is neither a starter part nor "Robot". Bringing an already
// open Robot to the front also counts as success, and then no tab is replaced.
bool open_example(AppState& state, std::string_view name) {
  const std::optional<DocId> replaced = untouched_front(state);
  const std::string title = free_title(state, name);
  std::optional<DocId> doc;
  if (auto part = engine::starter(name)) {
    doc = design::open_part(state, title, std::move(*part));
  } else if (name != "Robot") {
    return false;
  } else {
    // An open Robot tab is reused if its assembly has no engine yet or its record says it came
    // from the examples. An assembly of the user's own that happens to be called Robot fails both
    // tests and is passed over.
    for (std::size_t i = 0; i < state.tabs.size(); ++i) {
      const auto& tab = state.tabs[i];
      if (tab.name != "Robot" || tab.model.kind != model::ModelKind::Assembly) continue;
      const auto engine = state.assemblies.find(tab.id);
      const Saved* record = state.files.record(tab.id);
      const bool example = record != nullptr && std::holds_alternative<files_::Example>(record->origin.from);
      if (engine == state.assemblies.end() || !engine->second || example) {
        state.front = i;
        return true;
      }
    }
    doc = asm_::open_sample(state, title, ombric_assembly::samples::robot);
  }
  // This origin is what the search above recognises when Robot is asked for again.
  if (Saved* record = state.files.record(*doc)) record->origin = files_::Origin{files_::Example{std::string(name)}};
  close_replaced(state, replaced, *doc);
  return true;
}

// Gives no rows unless a documents folder is set and designs are being kept.
std::vector<KeptRow> kept_rows(const AppState& state) {
  std::vector<KeptRow> rows;
  if (!state.files.documents_dir || !state.files.keep_designs) return rows;
  for (auto& path : files_::kept_designs(*state.files.documents_dir)) {
    KeptRow row{path, files_::title_of(path), std::nullopt};
    // The lookup has three outcomes: no entry lists the design without a saved value, a filled
    // entry adds its value, and an entry that is present but empty hides the design.
    if (const auto entry = state.files.kept.designs.find(row.name); entry != state.files.kept.designs.end()) {
      if (!entry->second) continue;
      row.saved = *entry->second;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void open_kept(AppState& state, const Path& path) {
  const files_::Origin origin{files_::FromKept{path}};
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const Saved* record = state.files.record(state.tabs[i].id);
    // Designs are matched by origin, so opening the same kept path twice goes to the existing tab
    // and doesn't read the file again.
    if (record != nullptr && record->origin == origin) {
      state.front = i;
      return;
    }
  }
  auto read = ombric_core::picture::read_design(path);
  if (!read) {
    state.toast(files_::open_failed(read.error()));
    return;
  }
  std::optional<std::string> view;
  files_::HoleMap holes;
  // The old view and hole choices are filed under the name stored in the part, not the file name.
  // They have to be fetched here, because read->part is moved away when the tab is opened.
  if (const auto folder = parent_of(path)) {
    view = files_::legacy_view(*folder, read->part.state.meta.name);
    holes = files_::legacy_holes(*folder, read->part.state.meta.name);
  }
  const std::optional<DocId> replaced = untouched_front(state);
  const DocId doc = design::open_part(state, files_::title_of(path), std::move(read->part));
  // Old hole choices only fill a gap; a design that already carries holes keeps its own.
  if (auto* engine = design::design_of(state, doc); engine != nullptr && engine->holes.empty()) {
    engine->set_hole_choices(std::move(holes));
  }
  close_replaced(state, replaced, doc);
  if (Saved* record = state.files.record(doc)) {
    record->origin = origin;
    // The saved baseline is cleared before refresh_edited, so the edited state is worked out anew
    // and not from what opening the tab left in the record.
    record->saved_hash = 0;
    record->current_mark.reset();
    record->pictures = std::move(read->pictures);
    refresh_edited(state, doc);
  }
  // Restoring goes to the front document, which is the new one only after close_replaced has set
  // the front.
  if (view) {
    if (auto* front = state.front_doc()) restore_view(*front, *view);
  }
  state.ui.start_card = false;
}

void open_picked(AppState& state, const Path& path) {
  const std::string name = files_::name_of(path);
  std::string text = vfs::read_to_string(path).value_or(std::string());
  // Hashed before the text is moved into the reader. Name and hash must both match a held file for
  // its tab to be reused, so a changed file under the same name opens in a tab of its own.
  const std::uint64_t key = base::hash_bytes(text);
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const Saved* record = state.files.record(state.tabs[i].id);
    if (record != nullptr && record->path && files_::lies_under(*record->path, "/downloaded") &&
        files_::name_of(*record->path) == name && record->disk_hash == key) {
      state.front = i;
      return;
    }
  }
  // Keeps the bytes as they were handed over, since read_text takes the text. held_as stores
  // these, even when the design was converted while being read.
  const cadkernel::vfs::Bytes bytes(text.begin(), text.end());
  auto read = ombric_core::picture::read_text(std::move(text));
  if (!read) {
    state.toast(files_::open_failed(name + ": " + read.error()));
    return;
  }
  const std::string title = files_::title_of(path);
  const std::optional<DocId> replaced = untouched_front(state);
  const bool converted = read->converted;
  const DocId doc = design::open_part(state, title, std::move(read->part));
  close_replaced(state, replaced, doc);
  if (Saved* record = state.files.record(doc)) record->pictures = std::move(read->pictures);
  held_as(state, doc, name, bytes, "opened");
  state.ui.start_card = false;
  state.toast("Opened " + name + " \u00b7 in this browser, Save downloads a new copy");
  if (converted) state.toast(title + " was saved by an older OMBRIC \u00b7 Save writes it in the current form");
}

// Gives a document a file of its own under "/downloaded" and marks it as saved there. The folder
// is the registry key, or the document number when there is none: document 7 with "arm.part" gets
// "/downloaded/7/arm.part". Two open files of one name therefore don't overwrite each other.
void held_as(AppState& state, DocId doc, std::string_view file_name, const cadkernel::vfs::Bytes& bytes,
             std::string_view verb) {
  const auto key = state.registry.of_tab(doc);
  const std::string folder = key ? key->text() : std::to_string(doc.value);
  const Path path = "/downloaded/" + folder + "/" + std::string(file_name);
  (void)files_::write_bytes(path, bytes);
  designs::relocated(state, doc, path);
  if (Saved* record = state.files.record(doc)) {
    record->path = path;
    record->origin = files_::Origin{files_::FromFile{path}};
    // Must stay the same hash over the same bytes as the key in open_picked, or picking the file
    // again would not find this tab.
    record->disk_hash = base::hash_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    record->place = std::string(verb) + " " + platform::clock_hm();
  }
  // The saved hash comes from the live design and not from the file's bytes, which are hashed
  // separately above. If no live hash can be had, the edited mark is left as it was.
  if (const auto hash = live(state, doc)) {
    if (Saved* record = state.files.record(doc)) {
      record->saved_hash = *hash;
      record->edited = false;
    }
  }
}

}  // namespace tarnel_fe::state::files
