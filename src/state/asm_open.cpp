// Assembly tabs: untitled folders, opening from an engine, a file, a pack or a recovery entry, a placed
// part's design, the held copies of imported files, and the frame's intake of the engines' results with
// the reports of a landing.
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/asm_mate.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "../engine/files/paths.hpp"
#include "base/casemap.hpp"
#include "base/hash.hpp"
#include "base/white_space.hpp"
#include "ombric_assembly/samples.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_core/picture.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::asm_ {

namespace {

namespace ad = ombric_core::assembly_doc;
namespace ea = engine::asm_;
namespace files_ = engine::files;
namespace vfs = cadkernel::vfs;

// Folder prefix for assemblies that have no file yet. open_part_design tests for it, to show a
// design from the engine's held copy and not look for it on disk.
constexpr std::string_view kUntitled = "/untitled";
// Elevation in degrees, atan(1/√2); with the 45 degree azimuth set in open_asm, the three axes
// appear equally foreshortened.
constexpr float kIsometric = 35.26439f;

// The folder an engine's document works in, when it has a document.
const Path* folder_of(const ea::AsmDoc* engine) {
  // The pointer leads into the engine's document, so it must not outlive that document.
  return engine != nullptr && engine->doc != nullptr ? &engine->doc->folder : nullptr;
}

// The design file a name gives inside a folder.
Path inside(std::string_view folder, std::string_view name) {
  const std::string_view parts[] = {folder, name};
  return files_::joined(parts);
}

// "Motor 2.part": the stem, a space and the number, then the extension when it has one.
std::string numbered(std::string_view name, std::uint64_t n) {
  // The number goes before the extension so the file keeps its type; "Motor" without one becomes
  // "Motor 2".
  const auto extension = files_::extension_of(name);
  const std::string stem = files_::title_of(name);
  return extension ? fmt::format("{} {}.{}", stem, n, *extension) : fmt::format("{} {}", stem, n);
}

bool starts_under(std::string_view path, std::string_view root) { return files_::lies_under(path, root); }

// Strictly later, with nanoseconds deciding when the seconds are equal: 10 s + 5 ns is later than
// 10 s + 3 ns, while equal times give false.
bool later(const vfs::SysTime& a, const vfs::SysTime& b) {
  return a.secs != b.secs ? a.secs > b.secs : a.nanos > b.nanos;
}

}  // namespace

// One name comes back as it is, two give "A and B", three give "A, B and C", and an empty list
// gives an empty string.
std::string and_joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// ---- new, example and opened assemblies ----

Path untitled_root(const AppState& state, std::string_view name) {
  // "." and ".." would resolve to the root itself or its parent, and an empty name to no folder of
  // its own, so these fall back to a fixed name.
  std::string safe = files_::file_safe(base::trim(name));
  if (safe.empty() || safe == "." || safe == "..") safe = "Assembly";
  const auto used = [&](const Path& candidate) {
    return std::ranges::any_of(state.assemblies, [&](const auto& entry) {
      const Path* folder = folder_of(entry.second.get());
      return folder != nullptr && files_::same_path(*folder, candidate);
    });
  };
  Path candidate = inside(kUntitled, safe);
  // Counts up until no open assembly's document works in that folder: "Robot", then "Robot 2",
  // then "Robot 3". The open assemblies are finite, so the loop ends.
  for (std::uint64_t n = 2; used(candidate); ++n) candidate = inside(kUntitled, fmt::format("{} {}", safe, n));
  return candidate;
}

// The shared last step of new, sample, file, pack and recovered assemblies. It adds the tab,
// brings it to the front and enters the id in the design, assembly and saved maps together, since
// other code looks the tab up in them by id.
DocId open_asm(AppState& state, std::string title, ea::AsmDoc engine) {
  // The tab's own model builds nothing, because the assembly's content lives in the engine.
  auto nothing = [](const model::Model&) { return model::Built{}; };
  auto doc = document::Document::new_(std::move(title), model::Model::new_(model::ModelKind::Assembly, {}, {}, nothing));
  doc.camera.target = {0, 0, 0};
  doc.camera.azimuth = 45.0f;
  doc.camera.elevation = kIsometric;
  doc.camera.height = 300.0f;
  // Read before the document is moved into the tabs.
  const DocId id = doc.id;
  state.tabs.push_back(std::move(doc));
  state.front = state.tabs.size() - 1;
  state.designs[id] = nullptr;
  state.assemblies[id] = std::make_shared<ea::AsmDoc>(std::move(engine));
  // A blank record; callers look it up by the returned id and fill in origin and path.
  state.files.saved[id] = files::Saved{};
  return id;
}

DocId new_assembly(AppState& state) {
  std::string title = files::free_title(state, "Assembly");
  const Path root = untitled_root(state, title);
  const DocId id = open_asm(state, title, ea::AsmDoc::new_(root, title));
  state.ui.start_card = false;
  state.ui.navigator_shown = true;
  // The title is moved out last, after the folder, the engine and the tab have had their copies.
  state.files.title_field = std::move(title);
  state.files.title_open = true;
  state.files.title_mode = files::TitleMode::Retitle;
  return id;
}

// The tab exists as soon as this returns, while the sample's work is handed to the engine, whose
// result comes in through poll_asms.
DocId open_sample(AppState& state, std::string title, Builder build) {
  const Path root = untitled_root(state, title);
  auto engine = ea::AsmDoc::start(title, ea::Work{ea::Work::Sample{root, build}});
  const DocId id = open_asm(state, title, std::move(engine));
  if (files::Saved* record = state.files.record(id)) record->origin = files_::Origin{files_::Example{std::move(title)}};
  return id;
}

// Looks in three places in turn: a tab that already holds the design, the engine's held copy when
// there is no usable file, and finally the file itself. A part without a source file does nothing.
void open_part_design(AppState& state, std::uint64_t part) {
  const auto* front = state.front_doc();
  const ea::AsmDoc* engine = asm_(state);
  if (front == nullptr || engine == nullptr || engine->doc == nullptr) return;
  const DocId assembly = front->id;
  const auto source = engine->doc->source_file(part);
  if (!source) return;
  // Id and path are copied out up front, because reading the design again below may change what
  // the engine holds.
  const Path path = *source;
  if (const auto tab = designs::tab_holding(state, assembly, path)) {
    // SelectTab takes a position, so the tab's id has to be turned into its index first.
    for (std::size_t i = 0; i < state.tabs.size(); ++i) {
      if (state.tabs[i].id == *tab) state.run(action::SelectTab{i});
    }
    return;
  }
  const auto key = engine->key_of(path);
  // These two stay unset when the path has no registry key; then only the untitled prefix can
  // choose the held copy.
  bool virtual_place = false;
  std::optional<Path> gone;
  if (key) {
    (void)designs::read_again(state, assembly, path, *key);
    if (const designs::Design* design = state.registry.find(*key)) {
      virtual_place = !design->loc.has_file();
      gone = designs::gone_at(design->loc);
    }
  }
  // Reading again may have replaced the engine's held copy; ask for it afterwards.
  engine = asm_of(state, assembly);
  auto held = engine != nullptr && engine->doc != nullptr ? engine->doc->held_design(path) : std::nullopt;
  // The held copy is used just when the disk can't supply the design. Without a held copy, even a
  // vanished file goes on to open_file.
  if (held && (gone || virtual_place || starts_under(path, kUntitled))) {
    // Copied now because front points at a tab, and opening another tab may move the tab storage.
    const std::string holder = front->name;
    const DocId tab = design::open_part(state, files_::title_of(files_::name_of(path)), std::move(held->first));
    if (files::Saved* record = state.files.record(tab)) record->pictures = std::move(held->second);
    if (key) {
      // The new tab may have been given an identity of its own. That link is cut and the tab tied
      // to the key the assembly uses, since feed_designs finds the assemblies to update through
      // the tab's key.
      if (const auto shown = state.registry.of_tab(tab); shown && *shown != *key) {
        if (auto* other = state.registry.find(*shown)) other->tab.reset();
      }
      if (auto* design = state.registry.find(*key)) design->tab = tab;
    }
    if (gone) {
      state.toast(fmt::format("{} isn't in {} any more \u00b7 this is the copy {} holds", files_::name_of(*gone),
                              files_::place(state.files.home_dir, *gone), holder));
    }
    return;
  }
  files::open_file(state, path);
}

void open_asm_file(AppState& state, const Path& path) {
  const std::string name = files_::name_of(path);
  // Refused before a tab is made, so an unreadable file leaves the tabs as they were.
  if (const auto why = ea::readable(path)) {
    state.toast("Couldn't open " + name + " \u00b7 " + *why);
    return;
  }
  // A handed-over file asks for its folder first, which only a browser platform hands over.
  std::vector<std::pair<std::string, ombric_part::part::Part>> held;
  // Parts open in tabs with a file go along as they stand now, unsaved edits included. They are
  // keyed by real path, so the same file reached through a link still matches.
  for (const auto& tab : state.tabs) {
    const files::Saved* record = state.files.record(tab.id);
    const auto* engine = design::design_of(state, tab.id);
    if (record != nullptr && record->path && engine != nullptr) held.emplace_back(files_::real_path(*record->path), engine->part());
  }
  const DocId id = open_asm(state, ea::title_of(path), ea::AsmDoc::open(path, std::move(held)));
  if (files::Saved* record = state.files.record(id)) {
    *record = files::Saved{};
    record->origin = files_::Origin{files_::FromFile{path}};
    record->path = path;
  }
  // Called after the record has its path, as it works on the tab just filed.
  files::asm_filed(state, id, path);
  state.ui.start_card = false;
}

// A pack opens as an untitled assembly: the record gets the pack as its origin but no path, so the
// zip isn't treated as the assembly's own file.
void open_pack(AppState& state, const Path& zip, std::uint64_t key, const std::vector<cadkernel::io::zip::Entry>& entries) {
  std::vector<ad::PackEntry> members;
  members.reserve(entries.size());
  for (const auto& entry : entries) members.emplace_back(entry.name, entry.data);
  // The pack is checked for an assembly before state is touched; a failure ends with a toast and
  // no new tab.
  const auto main = ad::pack_main(members);
  if (!main) {
    state.toast("Couldn't open " + files_::name_of(zip) + " \u00b7 it holds no assembly");
    return;
  }
  std::string title = files::free_title(state, files_::title_of(files_::name_of(*main)));
  const Path root = untitled_root(state, title);
  // STEP members are copied out here because the member list is moved into the engine's work
  // below. They can be held only once the tab has its id.
  std::vector<std::pair<Path, vfs::Bytes>> copies;
  for (const auto& [member, bytes] : members) {
    const std::string file = files_::name_of(member);
    const auto extension = files_::extension_of(file);
    if (!extension) continue;
    // Lower-cased so that "Bracket.STEP" counts as well; members without an extension were
    // skipped.
    const std::string lower = base::lower(*extension);
    if (lower == "stp" || lower == "step") copies.emplace_back(inside(root, file), bytes);
  }
  auto engine = ea::AsmDoc::start(title, ea::Work{ea::Work::Pack{std::move(members), root}});
  const DocId id = open_asm(state, std::move(title), std::move(engine));
  if (files::Saved* record = state.files.record(id)) {
    *record = files::Saved{};
    record->origin = files_::Origin{files_::FromPack{zip}};
    record->disk_hash = key;
  }
  for (auto& [path, bytes] : copies) hold_copy(state, id, std::move(path), std::move(bytes));
  state.ui.start_card = false;
}

// Rebuilds a tab from a recovery entry: the text is compared and the held designs read first, then
// the engine takes the recovery, then registry keys, copies and the saved record are restored.
std::optional<DocId> recover_asm(AppState& state, const std::string& id, int /*fd*/,
                                 const engine::files::RecoveredSet& set) {
  const files_::Entry& entry = set.entry;
  ad::Recovery recovery = set.recovery;
  // When the recorded file is no longer there, the path is dropped; the tab then comes back
  // without a file and with the entry's own origin.
  if (recovery.file && !files_::taken(*recovery.file)) recovery.file.reset();
  const std::optional<Path> file = recovery.file;
  // Edits are pending when the recovered text's key differs from the key noted at the last save.
  // This must be worked out before the recovery is moved away.
  const bool pending = ea::text_key_of(recovery.text) != entry.saved;
  // The held designs, by normalised path, for the registry below.
  std::vector<std::pair<std::string, std::string>> held_texts;
  // Texts are taken now, since the designs go with the recovery into the engine two statements
  // later.
  for (const auto& design : recovery.designs) held_texts.emplace_back(ad::normalize(design.path), design.part.design_text());
  auto engine = ea::AsmDoc::start(entry.title, ea::Work{ea::Work::Recovered{std::move(recovery)}});
  engine.saved_on_land = entry.saved;
  engine.edited_on_land = pending;
  const DocId doc = open_asm(state, entry.title, std::move(engine));
  ea::AsmDoc& opened = *state.assemblies[doc];
  for (const auto& [path, key] : set.keys) {
    const std::string normal = ad::normalize(path);
    const auto text = std::ranges::find(held_texts, normal, &std::pair<std::string, std::string>::first);
    const designs::Loc loc = designs::Loc::of(path);
    files_::DesignKey found = key;
    // A design without a file gets back its recorded key. One with a file is looked up by location
    // and held text, and the registry may answer with another key, so the engine stores the key
    // found and not the recorded one.
    if (!loc.has_file()) {
      state.registry.adopt(key, loc, files_::name_of(path));
    } else {
      std::optional<std::string_view> saved;
      if (text != held_texts.end()) saved = text->second;
      found = state.registry.for_file(loc, files_::name_of(path), saved, false);
    }
    opened.keys[normal] = found;
  }
  for (const auto& copy : set.copies) state.held_copies.emplace_back(doc, copy);
  if (files::Saved* record = state.files.record(doc)) {
    *record = files::Saved{};
    record->origin = file ? files_::Origin{files_::FromFile{*file}} : entry.origin;
    record->path = file;
    record->recovery = id;
    record->disk_hash = entry.disk;
    if (entry.place) files::asm_handed(state, doc, *entry.place);
  }
  // The record is looked up afresh because asm_handed has worked on the state in between, and the
  // edited mark goes on last so that it stands.
  if (files::Saved* record = state.files.record(doc)) record->edited = pending;
  return doc;
}

// Reads a design file the way an assembly holds it, with its kept holes applied and rebuilt. A
// read failure comes back as the error text.
std::expected<designs::HeldCopy, std::string> held_from_file(AppState& state, const Path& path) {
  auto read = ombric_core::picture::read_design(path);
  if (!read) return std::unexpected(std::move(read.error()));
  // Copied before the part is moved out in the next statement.
  const std::string recorded = read->part.state.meta.name;
  auto part = files_::with_holes(std::move(read->part), files::kept_holes(state, path, recorded));
  (void)part.rebuild_with(ombric_part::part::RebuildOptions{});
  // The rebuild's result is ignored, so a part whose features fail to rebuild is still held.
  return designs::HeldCopy{std::make_shared<const ombric_part::part::Part>(std::move(part)), std::move(read->pictures)};
}

// ---- held copies of imported files ----

void hold_copy(AppState& state, DocId tab, Path path, vfs::Bytes bytes) {
  // The path is copied here and compared below, and moved only in the last statement.
  state.held_copies.emplace_back(tab, path);
  // Two spellings can name the same file yet differ as map keys, so an equal path is removed first
  // and one file keeps one set of bytes.
  std::erase_if(state.imported_bytes, [&](const auto& entry) { return files_::same_path(entry.first, path); });
  state.imported_bytes[std::move(path)] = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

std::vector<Path> copies_of(const std::vector<std::pair<DocId, Path>>& copies, DocId tab) {
  std::vector<Path> out;
  for (const auto& [id, path] : copies) {
    if (id == tab) out.push_back(path);
  }
  return out;
}

// Lists the tab's copies that don't already lie beside the assembly. For an assembly in /w, a copy
// at /w/a.step is left out and one at /x/b.step is returned.
std::vector<Path> copies_to_write(const AppState& state, DocId tab, const Path& assembly) {
  const auto parent = files_::parent_folder(assembly);
  const std::optional<Path> folder = parent ? std::optional(files_::real_path(*parent)) : std::nullopt;
  std::vector<Path> out;
  for (auto& path : copies_of(state.held_copies, tab)) {
    const auto there = files_::parent_folder(files_::real_path(path));
    // With no parent folder for the assembly, a copy counts as beside it just when it has no
    // parent either.
    const bool beside = folder ? there && files_::same_path(*there, *folder) : !there;
    if (!beside) out.push_back(std::move(path));
  }
  return out;
}

// Bytes go once no tab holds their path; a file held by two tabs keeps its bytes when one of them
// lets go.
void keep_copy_bytes(AppState& state) {
  std::erase_if(state.imported_bytes, [&](const auto& entry) {
    return std::ranges::none_of(state.held_copies,
                                [&](const auto& pair) { return files_::same_path(pair.second, entry.first); });
  });
}

// Drops pending files whose bytes can't be read from both lists, so saving and recovery don't
// expect them. The same path held by another tab stays.
void leave_out_unread(AppState& state, DocId tab) {
  std::vector<Path> unread;
  for (const auto& path : copies_of(state.pending_assembly_files, tab)) {
    if (!asm_files::copy_bytes(state, path)) unread.push_back(path);
  }
  if (unread.empty()) return;
  const auto dropped = [&](const std::pair<DocId, Path>& pair) {
    return pair.first == tab && std::ranges::any_of(unread, [&](const Path& p) { return files_::same_path(p, pair.second); });
  };
  std::erase_if(state.held_copies, dropped);
  std::erase_if(state.pending_assembly_files, dropped);
  const ea::AsmDoc* engine = asm_of(state, tab);
  const std::string name = engine != nullptr ? engine->title : std::string();
  state.toast(fmt::format("Couldn't read {} beside {} \u00b7 {}'s copy with parts and its recovery leave it out",
                          files_::name_of(unread.front()), name, name));
}

// ---- the frame's intake ----

namespace {

// Step 2: every placed design of an idle engine gets its registry identity.
void key_placed(AppState& state) {
  for (auto& [id, engine] : state.assemblies) {
    // A busy engine is left for a later frame, so its document isn't read while its worker runs.
    if (!engine || engine->worker.busy) continue;
    for (const auto& [real, path] : engine->placed) {
      if (engine->key_of(path)) continue;
      const designs::Loc loc = designs::Loc::of(path);
      std::optional<std::string> text;
      // The held text lets the registry compare the file with what this assembly shows; without a
      // document the lookup goes by location alone.
      if (engine->doc != nullptr) {
        if (auto held = engine->doc->held_design(path)) text = held->first.design_text();
      }
      const auto found = state.registry.for_file(loc, files_::name_of(path), text, false);
      engine->keys[ad::normalize(path)] = found;
    }
  }
}

// Step 3: past 64 spare entries, the registry keeps what tabs and placed designs use.
void prune_registry(AppState& state) {
  // The allowance grows with the tabs: with 3 open, pruning starts at 68 entries. Smaller
  // registries return at once, which keeps this cheap in the usual frame.
  if (state.registry.entries.size() <= state.tabs.size() + 64) return;
  std::set<files_::DesignKey> used;
  for (const auto& [id, engine] : state.assemblies) {
    if (!engine) continue;
    for (const auto& [real, path] : engine->placed) {
      if (const auto key = engine->key_of(path)) used.insert(*key);
    }
  }
  state.registry.retain_used(used);
}

// Step 4: every open part tab's design goes to the assemblies that place it and lack its revision.
void feed_designs(AppState& state) {
  for (const auto& tab : state.tabs) {
    const auto key = state.registry.of_tab(tab.id);
    const auto* design = design::design_of(state, tab.id);
    if (!key || design == nullptr) continue;
    const std::uint64_t revision = design->part().revision;
    // Asked first because removing holes, tracing pictures and comparing texts below cost far
    // more, and this runs every frame.
    const bool wanted = std::ranges::any_of(state.assemblies, [&](const auto& entry) {
      return entry.second && entry.second->feeds(*key, revision);
    });
    if (!wanted) continue;
    const auto part = files_::with_holes(design->part(), design->holes);
    const auto pictures = files::traced_pictures(state, tab.id, part);
    std::vector<std::string> notices;
    const designs::Design* entry = state.registry.find(*key);
    const std::optional<Path> file = entry != nullptr ? entry->loc.path() : std::nullopt;
    if (file && files_::taken(*file)) {
      const std::string text = part.design_text();
      // The outer optional says whether the file was tried, the inner one whether it could be
      // read. The disk is thus read at most once per tab, and a failed read gives no notice.
      std::optional<std::optional<std::string>> on_disk;
      for (const auto& [id, engine] : state.assemblies) {
        // Engines already fed this design are skipped, so the notice can arise only at the first
        // feed.
        if (!engine || engine->doc == nullptr || engine->fed.contains(*key)) continue;
        const auto placed = std::ranges::find_if(engine->placed, [&](const auto& p) { return engine->key_of(p.second) == *key; });
        if (placed == engine->placed.end()) continue;
        const auto shown = engine->doc->held_design(placed->second);
        if (!shown) continue;
        const std::string copy = shown->first.design_text();
        if (copy == text) continue;
        if (!on_disk) {
          auto read = held_from_file(state, *file);
          on_disk = read ? std::optional(read->part->design_text()) : std::nullopt;
        }
        // The file itself must differ from the assembly's copy. If copy and file both say 10 mm
        // and the tab says 12, that is an unsaved edit and no notice; if the file says 12, it
        // changed since it was read.
        if (*on_disk && **on_disk != copy) {
          notices.push_back(fmt::format("{} changed {} since {} read it \u00b7 {} shows it as it is now",
                                        files_::name_of(*file), files::in_place(state, *file), engine->title,
                                        engine->title));
        }
      }
    }
    // Feeding comes after the comparison above, which needs the copy the assembly held until now.
    for (auto& [id, engine] : state.assemblies) {
      if (engine) engine->feed(*key, revision, part, pictures);
    }
    for (auto& notice : notices) state.toast(std::move(notice));
  }
}

// Step 7: the starter tab "Robot" gets its engine the first time it is in front.
void start_robot(AppState& state) {
  const auto* front = state.front_doc();
  if (front == nullptr || front->model.kind != model::ModelKind::Assembly || front->name != "Robot") return;
  // A null entry doesn't count as started; an existing engine ends it here, so later frames leave
  // the tab alone.
  if (const auto at = state.assemblies.find(front->id); at != state.assemblies.end() && at->second) return;
  const DocId id = front->id;
  const Path root = untitled_root(state, "Robot");
  state.assemblies[id] = std::make_shared<ea::AsmDoc>(
      ea::AsmDoc::start("Robot", ea::Work{ea::Work::Sample{root, ombric_assembly::samples::robot}}));
  files::Saved record;
  record.origin = files_::Origin{files_::Example{"Robot"}};
  state.files.saved[id] = std::move(record);
}

}  // namespace

// Tells the user what changed when an engine's result came in, then gathers the STEP files lying
// beside the assembly. Without a document there is nothing to report.
void report_landed(AppState& state, DocId id) {
  const auto at = state.assemblies.find(id);
  if (at == state.assemblies.end() || !at->second || at->second->doc == nullptr) return;
  ea::AsmDoc& engine = *at->second;
  const std::string& name = engine.title;
  // Taken out of the engine so the same findings aren't reported at the next landing. The pointers
  // collected below lead into this local list.
  const auto refs = std::exchange(engine.refs, {});
  std::vector<const ad::Reference*> moved_designs;
  for (const auto& r : refs) {
    if (r.found && r.found_by >= 2) moved_designs.push_back(&r);
  }
  if (moved_designs.size() == 1) {
    const Path& found = *moved_designs.front()->found;
    state.toast(fmt::format("{} found {} in {} (it moved) \u00b7 save {} to keep the new place", name,
                            files_::name_of(found), files_::place(state.files.home_dir, found), name));
  } else if (moved_designs.size() > 1) {
    state.toast(fmt::format("{} found {} designs that moved \u00b7 save {} to keep the new places", name,
                            moved_designs.size(), name));
  }
  if (engine.doc->file) {
    // Designs modified after the assembly file count as updated while away. An assembly without a
    // file has no time to compare with and skips this.
    if (const auto saved = files_::modified(*engine.doc->file)) {
      std::vector<Path> newer;
      for (const auto& r : refs) {
        if (!r.found) continue;
        const auto when = files_::modified(*r.found);
        if (when && later(*when, *saved)) newer.push_back(*r.found);
      }
      if (newer.size() == 1) {
        state.toast(fmt::format("Updated while you were away: {} \u00b7 {} shows it as it is now",
                                files_::name_of(newer.front()), name));
      } else if (newer.size() > 1) {
        state.toast(fmt::format("Updated while you were away: {} designs \u00b7 {} shows them as they are now",
                                newer.size(), name));
      }
    }
  }
  const auto moved = std::exchange(engine.moved, {});
  const auto count = [](std::size_t k) { return k == 1 ? std::string("1 part") : fmt::format("{} parts", k); };
  // Entries at or below a millionth count as turned in place. With 5 entries and 3 above it, the
  // summary reads "moved 3 parts and turned 2 in place".
  const std::size_t shifted =
      static_cast<std::size_t>(std::ranges::count_if(moved, [](const auto& m) { return m.second > 1e-6; }));
  const std::size_t turned = moved.size() - shifted;
  if (!moved.empty()) {
    std::string summary = shifted == 0   ? fmt::format("turned {} in place", count(turned))
                          : turned == 0 ? fmt::format("moved {}", count(shifted))
                                        : fmt::format("moved {} and turned {} in place", count(shifted), turned);
    std::string detail;
    // The first entry above the limit is the one called the farthest, so this relies on the engine
    // listing larger distances first.
    const auto first = std::ranges::find_if(moved, [](const auto& m) { return m.second > 1e-6; });
    if (first != moved.end()) {
      const std::uint64_t path[] = {first->first};
      // If no fact is found for that id, the detail stays empty and the summary is still shown.
      if (const ea::PartFact* fact = engine.facts.part(path)) {
        const std::string distance = props::expr::grouped(1, first->second);
        detail = shifted == 1 ? fmt::format(": {} moved {} mm", fact->name, distance)
                              : fmt::format(": the farthest, {}, moved {} mm", fact->name, distance);
      }
    }
    state.toast(fmt::format("{} {} so its mates hold on its designs as they are now{}", name, summary, detail));
  }
  // Import copies lie beside an assembly that has a file in a folder.
  if (!engine.doc->file || files_::name_of(*engine.doc->file).empty()) return;
  const auto folder = files_::parent_folder(*engine.doc->file);
  if (!folder) return;
  std::vector<std::string> stems;
  for (const auto& [design_path, part] : engine.doc->designs()) {
    for (const auto& feature : part.state.features) {
      const auto* import = feature.kind.as<ombric_part::feature::FeatureKind::Import>();
      if (import == nullptr) continue;
      // The part from '#' on is cut off: "bracket.step#2" gives "bracket.step". Without a '#',
      // find returns npos and the whole source is kept.
      const std::string source = import->source.substr(0, import->source.find('#'));
      const std::string file = files_::name_of(source);
      const auto extension = files_::extension_of(file);
      if (!extension) continue;
      const std::string lower = base::lower(*extension);
      if (lower == "stp" || lower == "step") stems.push_back(files_::title_of(file));
    }
  }
  const auto held = copies_of(state.held_copies, id);
  const auto listed = [&](const Path& p) {
    return std::ranges::any_of(held, [&](const Path& h) { return files_::same_path(h, p); });
  };
  for (const auto& stem : stems) {
    // Both extensions are tried whichever one the import recorded, so a bracket.stp beside the
    // assembly is found for an import of bracket.step.
    for (const std::string_view extension : {"step", "stp"}) {
      const Path candidate = inside(*folder, stem + "." + std::string(extension));
      if (!files_::taken(candidate) || listed(candidate)) continue;
      // The held list was taken before this loop, so this second look catches a file added a
      // moment ago for another import with the same stem.
      const bool already = std::ranges::any_of(state.held_copies, [&](const auto& pair) {
        return pair.first == id && files_::same_path(pair.second, candidate);
      });
      if (already) continue;
      // Entered in both lists, so that leave_out_unread can take it back from both if its bytes
      // can't be read.
      state.held_copies.emplace_back(id, candidate);
      state.pending_assembly_files.emplace_back(id, candidate);
    }
  }
  leave_out_unread(state, id);
}

namespace {

// A recovered assembly keeps, as copies of its own, the designs that lived in places a restart loses.
void keep_recovered(AppState& state, DocId id) {
  const files::Saved* record = state.files.record(id);
  const auto at = state.assemblies.find(id);
  if (record == nullptr || !record->recovery || at == state.assemblies.end() || !at->second) return;
  ea::AsmDoc& engine = *at->second;
  // A busy engine is left alone, because the steps below change its document and keys.
  if (engine.doc == nullptr || engine.worker.busy) return;
  std::string base = files_::file_safe(engine.save_name());
  if (base.empty() || base == "." || base == "..") base = "Assembly";
  const Path folder = inside(kUntitled, base);
  // Paths are collected first and changed afterwards, since making copies alters the placed
  // designs being walked.
  std::vector<Path> temporary;
  for (const auto& [path, key] : engine.placed_keys()) {
    if (starts_under(path, "/picked") || starts_under(path, "/dropped") || starts_under(path, "/downloaded") ||
        files_::handed_key(path)) {
      temporary.push_back(path);
    }
  }
  std::vector<std::string> kept;
  for (const Path& p : temporary) {
    const std::string file = files_::name_of(p);
    Path target = inside(folder, file);
    const auto taken_by_placed = [&](const Path& n) {
      return std::ranges::any_of(engine.placed, [&](const auto& e) { return files_::same_path(e.second, n); });
    };
    // Two designs may share a file name in different folders; the second "Motor.part" becomes
    // "Motor 2.part" so it can't land on the first.
    for (std::uint64_t n = 2; taken_by_placed(target); ++n) target = inside(folder, numbered(file, n));
    if (!engine.keep_own_copy(p, target)) continue;
    const auto key = files_::DesignKey::mint();
    // The copy gets an identity of its own, so it no longer follows the design it was made from. A
    // design that couldn't be copied was skipped above and keeps its old key.
    state.registry.adopt(key, designs::Loc::of("/picked/" + file), files_::name_of(target));
    engine.keys[ad::normalize(target)] = key;
    kept.push_back(files_::title_of(file));
  }
  if (kept.empty()) return;
  engine.steps_start_here();
  const std::string& title = engine.title;
  if (kept.size() == 1) {
    state.toast(fmt::format("{} keeps {} as a copy of its own, as you left it \u00b7 nothing was lost: saving {} "
                            "saves it too",
                            title, kept.front(), title));
    return;
  }
  const std::string names = and_joined(kept);
  state.toast(fmt::format("{} keeps {} as copies of its own, as you left them \u00b7 nothing was lost: saving {} "
                          "saves them too",
                          title, names, title));
}

}  // namespace

// Runs once per poll, and the order matters: closed tabs go first, designs get keys before pruning
// and feeding use them, and reports wait until results are in.
void poll_asms(AppState& state) {
  if (!state.assemblies.empty()) {
    // 1. Engines of closed tabs go, busy or not.
    std::erase_if(state.assemblies, [&](const auto& entry) { return !state.tab_of(entry.first); });
    if (!state.assemblies.empty()) {
      // Must come before the other two: prune_registry keeps placed designs by key, and
      // feed_designs matches open tabs to assemblies by key.
      key_placed(state);
      prune_registry(state);
      feed_designs(state);
    }
  }
  // 5. The STEP import's check.
  asm_import::poll_import(state);
  // 6. Documents that waited for a mounted folder that is back.
  files::reopen_remounted(state);
  // 7. The starter.
  start_robot(state);
  // 8. Results in.
  std::vector<DocId> landed;
  // Messages and landed ids are gathered during the walk and handled after it, so the reports
  // don't run while the assembly map is being iterated.
  std::vector<std::string> notices;
  for (auto& [id, engine] : state.assemblies) {
    if (!engine) continue;
    // Noted before polling so that a failure is announced when it first appears and not again on
    // later frames.
    const bool had = engine->failed.has_value();
    if (engine->poll()) landed.push_back(id);
    if (engine->failed && !had) notices.push_back(*engine->failed);
    // The exchange empties the notice, so it is shown once.
    if (engine->notice) notices.push_back("The assembly stopped on a kernel bug: " + *std::exchange(engine->notice, std::nullopt));
  }
  for (auto& notice : notices) state.toast(std::move(notice));
  // 9-10. Reports of what landed; recovered assemblies keep their passing designs.
  for (const DocId id : landed) {
    report_landed(state, id);
    keep_recovered(state, id);
  }
  // 11. The Mate command's record, its draft staged again, mate previews whose time is up.
  asm_mate::poll_mate(state);
}

void install_open(Seams& seams) {
  install_relink(seams);
  seams.assembly.held_from_file = [](AppState& s, const Path& path) { return held_from_file(s, path); };
  seams.assembly.keep_copy_bytes = [](AppState& s) { keep_copy_bytes(s); };
  // The earlier hook runs first, so assemblies are polled after the part designs and can pass on
  // their results in the same frame.
  seams.part.poll_designs = [before = std::move(seams.part.poll_designs)](AppState& s) {
    if (before) before(s);
    poll_asms(s);
  };
  auto engine = std::make_shared<command::Engine>(seams.command.engine ? *seams.command.engine : command::Engine{});
  // Edit on one placed part opens its design.
  engine->asm_edit = [](AppState& s) {
    const auto picked = picked_occurrences(s);
    if (picked.size() != 1) return false;
    open_part_design(s, picked.front());
    return true;
  };
  seams.command.engine = std::move(engine);
}

}  // namespace tarnel_fe::state::asm_
