// Writing an assembly's files and landing the save, the answers of assembly sheets (save all, save rows,
// packs, folders, relinking, naming held designs), finishing an assembly's Save All from its parked sheet,
// and removing kept designs.
#include <algorithm>

#include "../engine/files/paths.hpp"
#include "base/hash.hpp"
#include "cadkernel/vfs.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/feature.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"
#include "tarnel_fe/state/asm_save.hpp"
#include "ombric_core/messages.hpp"

namespace tarnel_fe::state::asm_files {

namespace {

namespace files_ = engine::files;
using files::Choice;
using files::Sheet;
namespace choice = files::choice;

void asm_notice(AppState& state, std::string text) { state.toast_with(std::move(text), std::nullopt); }

// The assembly's name: its engine's title, else its tab's.
std::string asm_name(const AppState& state, DocId assembly) {
  // Once the seam is installed its answer stands, even an empty one; the tab's title serves only
  // when there is no seam.
  if (state.seams.assembly.asm_title) return state.seams.assembly.asm_title(state, assembly);
  return files::doc_title(state.tabs, assembly);
}

// Rows equal in every field but the check mark, destination paths compared component by component.
bool same_rows(const std::vector<SheetRow>& a, const std::vector<SheetRow>& b) {
  // Rows are compared by position, so the same rows in another order count as different.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const SheetRow& x = a[i];
    const SheetRow& y = b[i];
    // Comparing has_value here means that below, a change in x guarantees one in y, so both can be
    // dereferenced.
    if (x.title != y.title || x.state != y.state || x.place != y.place || x.locked != y.locked || x.doc != y.doc ||
        x.change.has_value() != y.change.has_value()) {
      return false;
    }
    if (x.change && (x.change->first != y.change->first || !files_::same_path(x.change->second, y.change->second))) {
      return false;
    }
  }
  return true;
}

// The flag tells the two sheet answers apart: false when everything is to be saved, true when only
// the chosen rows are.
void save_rows_of(AppState& state, DocId assembly, const std::vector<SheetRow>& rows, bool flag) {
  if (state.seams.assembly.save_asm_rows) state.seams.assembly.save_asm_rows(state, assembly, rows, flag);
}

void relink_to(AppState& state, const choice::RelinkOther& k) {
  if (!state.assemblies.contains(k.assembly) || !state.seams.assembly.relink_other) return;
  // The value returned is a failure reason, shown as it is. The relink is recorded and announced
  // only when there is none.
  if (auto failed = state.seams.assembly.relink_other(state, k.assembly, k.name, k.path)) {
    state.run(action::Action{action::Toast{std::move(*failed)}});
    return;
  }
  if (state.seams.assembly.record_relink) state.seams.assembly.record_relink(state, k.assembly);
  const std::string name = asm_name(state, k.assembly);
  asm_notice(state, name + " now uses " + files_::name_of(k.path) + " in " +
                        files_::place(state.files.home_dir, k.path) + " \u00b7 save " + name + " to keep it");
}

void name_held(AppState& state, const choice::NameHeld& k, const std::optional<std::string>& typed) {
  // Noted before anything else, so that when the close or save below asks name_held_first again,
  // this path is passed over and the next unnamed design gets its turn.
  state.files.named_paths.push_back(k.path);
  // A design open in a tab is named through the tab, and one that only the assembly holds is named
  // through the seam.
  if (const auto tab = designs::tab_holding(state, k.assembly, k.path)) {
    (void)files::name_from_field(state, *tab, typed);
  } else if (state.seams.assembly.name_kept) {
    state.seams.assembly.name_kept(state, k.assembly, k.path, typed);
  }
  const auto tab = state.tab_of(k.assembly);
  // Picks up what the naming question interrupted: the close if the tab was closing and still
  // exists, otherwise the save.
  if (tab && k.close) {
    files::close(state, *tab);
  } else if (state.seams.assembly.save_asm) {
    state.seams.assembly.save_asm(state, k.assembly);
  }
}

}  // namespace

// ---- writing ----

namespace {

// A file written beside its target, not yet renamed over it, with the target's bytes before (none when
// nothing was there).
struct StagedFile {
  Path target;
  Path temp;
  // Empty means the target wasn't there, and commit_files then undoes its rename by removing the
  // file instead of restoring bytes.
  std::optional<cadkernel::vfs::Bytes> before;
};

// Failures to remove are ignored, as this runs on paths that have already reported what went
// wrong.
void drop_staged(const std::vector<StagedFile>& staged) {
  const auto backend = cadkernel::vfs::backend();
  for (const StagedFile& s : staged) (void)backend->remove_file(s.temp);
}

void save_failed(AppState& state, const Path& path, std::string reason) {
  asm_notice(state, "Couldn't save " + files_::name_of(path) + " \u00b7 " + std::move(reason));
}

// Each file written to a temporary file beside its target and read back; none, with a notice and no
// temporary left, when one fails.
std::optional<std::vector<StagedFile>> stage_files(AppState& state, const std::vector<FileBytes>& files) {
  // Works in three passes over all files: write the temporaries, read them back, then keep the old
  // bytes. No target is touched in any of them, so a failure costs only the temporaries.
  const auto backend = cadkernel::vfs::backend();
  std::vector<StagedFile> staged;
  staged.reserve(files.size());
  for (const auto& [path, bytes] : files) {
    if (const auto parent = files_::parent_folder(path)) {
      if (auto made = backend->create_dir_all(*parent); !made) {
        save_failed(state, path, ombric_core::messages::io_why(made.error()));
        drop_staged(staged);
        return std::nullopt;
      }
    }
    // Lying beside the target keeps the later rename within one folder, where it doesn't have to
    // cross file systems.
    auto temp = cadkernel::vfs::temp_beside(path);
    if (!temp) {
      save_failed(state, path, ombric_core::messages::io_why(temp.error()));
      drop_staged(staged);
      return std::nullopt;
    }
    if (auto written = backend->write_atomic(*temp, bytes); !written) {
      save_failed(state, path, ombric_core::messages::io_why(written.error()));
      drop_staged(staged);
      return std::nullopt;
    }
    staged.push_back(StagedFile{path, std::move(*temp), std::nullopt});
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    // staged[i] belongs to files[i], because the first pass adds exactly one entry per file, in
    // order.
    if (auto differs = files_::reads_back(staged[i].temp, files[i].second)) {
      unconfirmed(state, files[i].first, *differs);
      drop_staged(staged);
      return std::nullopt;
    }
  }
  for (StagedFile& s : staged) {
    const auto meta = backend->metadata(s.target);
    // A target that doesn't exist, or is a folder, has no bytes to keep.
    if (!meta || meta->is_dir) continue;
    auto old = backend->read(s.target);
    // Without the old bytes a failed commit couldn't put this file back, so the save stops while
    // nothing has been replaced.
    if (!old) {
      save_failed(state, s.target, ombric_core::messages::io_why(old.error()));
      drop_staged(staged);
      return std::nullopt;
    }
    s.before = std::move(*old);
  }
  return staged;
}

// The staged files renamed over their targets in order; a failed rename puts back what the earlier ones
// replaced and removes the temporaries left.
bool commit_files(AppState& state, const std::vector<StagedFile>& staged) {
  const auto backend = cadkernel::vfs::backend();
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (auto renamed = backend->rename(staged[i].temp, staged[i].target); !renamed) {
      save_failed(state, staged[i].target, ombric_core::messages::io_why(renamed.error()));
      // Undoes the renames already made. If the third of three files fails, i is 2: targets 0 and
      // 1 get their old bytes back, or are removed if they were new, and only the third temporary
      // is left to drop.
      for (std::size_t j = 0; j < i; ++j) {
        if (staged[j].before) {
          (void)backend->write_atomic(staged[j].target, *staged[j].before);
        } else {
          (void)backend->remove_file(staged[j].target);
        }
      }
      // Starts at i because the earlier temporaries have already become their targets.
      drop_staged(std::vector<StagedFile>(staged.begin() + static_cast<std::ptrdiff_t>(i), staged.end()));
      return false;
    }
  }
  return true;
}

// A chosen import copy: where it came from, where it goes, its bytes.
struct PlannedCopy {
  Path from;
  Path to;
  cadkernel::vfs::Bytes bytes;
};

// The chosen copies that do not already lie beside the assembly, each at a free name in its folder; none
// with a notice when a copy can't be read or no name is free.
std::optional<std::vector<PlannedCopy>> plan_copies(AppState& state, DocId assembly, const Path& path,
                                                    const std::vector<std::string>& chosen) {
  std::vector<PlannedCopy> out;
  // An empty list lets the save go on without copies, whereas no value stops it, so the two
  // mustn't be mixed up.
  if (chosen.empty()) return out;
  const std::string name = asm_name(state, assembly);
  std::vector<std::pair<Path, cadkernel::vfs::Bytes>> read;
  for (const Path& copy : asm_::copies_of(state.held_copies, assembly)) {
    const std::string file = files_::name_of(copy);
    // The sheet hands back file names, not paths, so held copies are matched by name and two with
    // the same name are both taken.
    if (std::find(chosen.begin(), chosen.end(), file) == chosen.end()) continue;
    // All chosen copies are read before any target name is picked, so an unreadable one ends the
    // save early.
    auto bytes = copy_bytes(state, copy);
    if (!bytes) {
      asm_notice(state, "Couldn't save " + name + " \u00b7 " + file + " can't be read \u00b7 " + bytes.error());
      return std::nullopt;
    }
    read.emplace_back(copy, std::move(*bytes));
  }
  // A bare file name has no parent folder and stands for the current one.
  const Path folder = files_::parent_folder(path).value_or(Path("."));
  const Path real_folder = files_::real_path(folder);
  for (auto& [copy, bytes] : read) {
    const auto holder = files_::parent_folder(files_::real_path(copy));
    // Compares resolved paths, so a copy that already lies in the assembly's folder is left out
    // even when its path is written another way.
    if (holder && files_::same_path(*holder, real_folder)) continue;
    const std::string file = files_::name_of(copy);
    // A name must be free on disk and also not promised to an earlier copy in this list, which
    // isn't on disk yet. Two copies called part.step would otherwise both get the same target.
    const auto is_free = [&](const Path& p) {
      return !files_::taken(p) &&
             std::none_of(out.begin(), out.end(), [&](const PlannedCopy& c) { return files_::same_path(c.to, p); });
    };
    Path target = files_::child(folder, file);
    // The plain name is tried first, then numbers from 2 up to and including kLastFreeNumber,
    // after which the save gives up with a notice.
    for (std::uint32_t n = 2; !is_free(target); ++n) {
      if (n > kLastFreeNumber) {
        asm_notice(state, "Couldn't save " + name + " \u00b7 no free name for " + file);
        return std::nullopt;
      }
      target = files_::child(folder, numbered_name(file, n));
    }
    out.push_back(PlannedCopy{copy, std::move(target), std::move(bytes)});
  }
  return out;
}

// The import features of a held design with no file and no tab follow the copies whose name changed:
// each edit one undo step, and the design then held by the assembly document.
void rename_imports(AppState& state, DocId assembly, const std::vector<PlannedCopy>& copies) {
  std::vector<std::pair<std::string, std::string>> changes;
  for (const PlannedCopy& c : copies) {
    std::string before = files_::title_of(c.from);
    std::string after = files_::title_of(c.to);
    // Only a changed stem matters to the imports, so copies that kept their name need no edit.
    if (before != after) changes.emplace_back(std::move(before), std::move(after));
  }
  const auto at = state.assemblies.find(assembly);
  if (changes.empty() || at == state.assemblies.end() || !at->second || !at->second->doc) return;
  auto& engine = *at->second;
  bool held_any = false;
  for (const auto& [placed, key] : engine.placed_keys()) {
    if (!key) continue;
    const designs::Design* entry = state.registry.find(*key);
    // A design with a tab or a file of its own isn't rewritten here; only one that lives solely in
    // the assembly is.
    if (entry == nullptr || entry->tab || entry->loc.has_file()) continue;
    auto part = engine.doc->library.document(placed);
    if (!part) continue;
    // Edits are gathered first and made afterwards, so the features aren't changed while they are
    // being walked through.
    std::vector<std::pair<std::uint64_t, std::string>> edits;
    for (const auto& feature : part->state.features) {
      const auto* import = std::get_if<ombric_part::feature::FeatureKind::Import>(&feature.kind.value);
      if (import == nullptr) continue;
      // The source names the copy by its stem, or by its whole file name.
      const std::string stem = files_::title_of(import->source);
      for (const auto& [before, after] : changes) {
        // If 'gear' was saved as 'gear 2', a source of 'gear' becomes 'gear 2', and 'gear.step'
        // keeps its ending and becomes 'gear 2.step'. The first change that matches is used and
        // the rest are skipped.
        if (import->source == before) {
          edits.emplace_back(feature.id, after);
        } else if (stem == before) {
          edits.emplace_back(feature.id, after + import->source.substr(stem.size()));
        } else {
          continue;
        }
        break;
      }
    }
    bool found = true;
    for (const auto& [id, source] : edits) {
      auto done = part->modify(id, [&](ombric_part::feature::Feature& f) {
        if (auto* import = std::get_if<ombric_part::feature::FeatureKind::Import>(&f.kind.value)) import->source = source;
      });
      found = found && done.has_value();
    }
    // All or nothing for each design: if one import couldn't be changed, the edited part is
    // dropped and the held design stays as it was.
    if (!found) continue;
    engine.doc->hold_design(placed, std::move(*part));
    held_any = true;
  }
  // One redraw after all designs, and none when nothing was changed.
  if (held_any) engine.redraw();
}

// `write_asm`, with the edited design tabs of `rows` saved once the files are staged and before any
// replaces its target; a failed tab save drops the staged files.
bool write_asm_saving(AppState& state, DocId assembly, const Path& path, const std::vector<PathPair>& moves,
                      const std::vector<std::string>& chosen, const std::vector<SheetRow>* tabs) {
  asm_::leave_out_unread(state, assembly);
  auto copies = plan_copies(state, assembly, path, chosen);
  if (!copies) return false;
  // Must come before asm_plan, which takes the designs from the assembly document: the files
  // written then name their imports as the copies beside them are named.
  rename_imports(state, assembly, *copies);
  if (!state.assemblies.contains(assembly) || !state.seams.assembly.asm_plan) return false;
  // Noted before the plan is made, so an edit that comes later isn't counted as saved. It travels
  // in the landing to asm_saved.
  const auto since = state.seams.part.generation ? state.seams.part.generation(state, assembly) : std::nullopt;
  auto plan = state.seams.assembly.asm_plan(state, assembly, path, moves);
  if (!plan) {
    asm_notice(state, "Couldn't save " + asm_name(state, assembly) + " \u00b7 " + plan.error());
    return false;
  }
  // The assembly file goes last: its designs first, then the copies beside it.
  auto files = plan_files(state, assembly, *plan, moves);
  std::optional<FileBytes> own;
  if (!files.empty()) {
    // Relies on the plan listing the assembly itself last; asm_landed counts on the same order
    // when it counts designs.
    own = std::move(files.back());
    files.pop_back();
  }
  // Marks where the designs end and the import copies begin. The loop that fills landing.saved
  // stops here.
  const std::size_t designs_end = files.size();
  for (const PlannedCopy& c : *copies) files.emplace_back(c.to, c.bytes);
  if (own) files.push_back(std::move(*own));
  const auto staged = stage_files(state, files);
  if (!staged) return false;
  if (tabs != nullptr) {
    for (const SheetRow& row : *tabs) {
      // The assembly's own rows name import copies, not a tab to save, and unchecked rows were
      // declined.
      if (row.doc == assembly || !row.checked) continue;
      if (!files::save_design_saying(state, row.doc, "Saved")) {
        drop_staged(*staged);
        return false;
      }
    }
  }
  if (!commit_files(state, *staged)) return false;
  AsmLanding landing;
  landing.path = path;
  landing.moves = moves;
  for (std::size_t i = 0; i < designs_end; ++i) {
    const auto text = ombric_core::picture::read_text(std::string(files[i].second.begin(), files[i].second.end()));
    // The hash covers the design text without its pictures, where the file can be read as a
    // design, and otherwise the whole file. land_tab_move passes it to saved_now as the content
    // that was saved.
    const std::string design = text ? text->part.design_text() : std::string(files[i].second.begin(), files[i].second.end());
    landing.saved.emplace_back(files[i].first, base::hash_bytes(design));
  }
  for (const PlannedCopy& c : *copies) landing.copies.emplace_back(c.from, c.to);
  // The plan is moved only now, after plan_files and the loops above have finished with what it
  // led to.
  landing.plan = std::move(*plan);
  landing.doc = assembly;
  landing.rev = since;
  asm_landed(state, std::move(landing));
  return true;
}

}  // namespace

bool write_files(AppState& state, const std::vector<FileBytes>& files) {
  const auto staged = stage_files(state, files);
  // Staging reports its own failure and returns nothing, so the commit runs only on a complete
  // set.
  return staged && commit_files(state, *staged);
}

// Turns each planned write into bytes, in the plan's order, which callers depend on. The
// assembly's own content goes out as it is, while designs first pass through held_file.
std::vector<FileBytes> plan_files(const AppState& state, DocId assembly, const ombric_core::assembly_doc::SavePlan& plan,
                                  const std::vector<PathPair>& moves) {
  using ombric_core::assembly_doc::Saving;
  std::vector<FileBytes> out;
  out.reserve(plan.writes.size());
  for (std::size_t i = 0; i < plan.writes.size(); ++i) {
    const auto& [target, saving] = plan.writes[i];
    const auto* design = std::get_if<Saving::Design>(&saving.kind);
    if (design == nullptr) {
      out.emplace_back(target, files_::bytes_of(saving.content()));
      continue;
    }
    // Writes and moves are paired by position, so the first move gives the old path of the first
    // write. Past the end of the moves a design is known by the path it is written to.
    const Path& known_as = i < moves.size() ? moves[i].first : target;
    const files::DesignFile planned{std::make_shared<const ombric_part::part::Part>(design->part), design->pictures};
    const files::DesignFile written = files::held_file(state, assembly, known_as, planned);
    out.emplace_back(target, files_::bytes_of(ombric_core::picture::text_with(written.part->text(true), written.pictures)));
  }
  return out;
}

bool write_asm(AppState& state, DocId assembly, const Path& path, const std::vector<PathPair>& moves,
               const std::vector<std::string>& chosen) {
  // No rows are passed, so no open design tab is saved along with the assembly.
  return write_asm_saving(state, assembly, path, moves, chosen, nullptr);
}

void write_asm_as(AppState& state, DocId assembly, const Path& path, const std::vector<SheetRow>& rows) {
  std::vector<PathPair> moves;
  std::vector<std::string> chosen;
  for (const SheetRow& row : rows) {
    // A row with a change is a design to move. A checked row of the assembly without one gives the
    // file name of an import copy to write. Other checked rows are picked up later, from the whole
    // list, as design tabs to save.
    if (row.change) {
      moves.push_back(*row.change);
    } else if (row.doc == assembly && row.checked) {
      chosen.push_back(row.title);
    }
  }
  // The notice has been given by then; what remains is to end the wait for the panel, which a
  // successful save does through asm_landed.
  if (!write_asm_saving(state, assembly, path, moves, chosen, &rows)) files::panel_closed(state);
}

namespace {

// A design that opens from its new place now, and the assemblies that keep its old file.
struct MovedCopy {
  std::string name;
  std::string old_name;
  std::vector<std::string> keepers;
};

std::vector<std::string> asm_names(const AppState& state, files_::DesignKey key) {
  std::vector<std::string> out;
  for (const DocId id : designs::asms_holding(state, key)) {
    // Ids without a live engine are passed over, so the notice names only assemblies that are
    // open.
    if (const auto at = state.assemblies.find(id); at != state.assemblies.end() && at->second) out.push_back(asm_name(state, id));
  }
  return out;
}

std::optional<std::uint64_t> text_hash(const Path& path) {
  // A file that can't be read as text gives no hash, so the record holds none rather than a wrong
  // one.
  const auto text = cadkernel::vfs::read_to_string(path);
  return text ? std::optional(base::hash_bytes(*text)) : std::nullopt;
}

// A move whose design an open tab shows: the tab follows it, or keeps its old file while the copy becomes a
// design of its own.
std::optional<MovedCopy> land_tab_move(AppState& state, DocId assembly, DocId tab, const Path& to, std::uint64_t content) {
  const files::Saved* record = state.files.record(tab);
  // The tab's old file, but only when it really is another file than the new one. A design saved
  // onto its own path therefore isn't treated as moved.
  const std::optional<Path> own =
      record != nullptr && record->path && !files_::same_path(files_::real_path(*record->path), files_::real_path(to))
          ? record->path
          : std::nullopt;
  const auto shown = state.registry.of_tab(tab);
  const designs::Design* entry = shown ? state.registry.find(*shown) : nullptr;
  std::vector<std::string> keepers;
  // With no registry entry, no old file left or no separate old path, the design simply follows to
  // the new place under the same key. Otherwise one design becomes two below.
  if (entry == nullptr || designs::gone_at(entry->loc) || !own) {
    designs::relocated(state, tab, to);
  } else {
    const auto old_key = *shown;
    // The copy gets a fresh key, which this assembly and the tab switch to. The old key stays with
    // the old file and whoever else uses it.
    const auto fresh = files_::DesignKey::mint();
    state.registry.adopt(fresh, designs::Loc::of(to), files_::name_of(to));
    if (const auto at = state.assemblies.find(assembly); at != state.assemblies.end() && at->second) {
      at->second->keys[ombric_core::assembly_doc::normalize(to)] = fresh;
    }
    if (auto* old = state.registry.find(old_key)) old->tab.reset();
    if (auto* made = state.registry.find(fresh)) made->tab = tab;
    // Assemblies still on the old key have lost the tab that showed their design, so they are
    // given the design as it stands in the old file.
    if (state.seams.assembly.held_from_file) {
      if (auto read = state.seams.assembly.held_from_file(state, *own))
        designs::hold_all(state, old_key, *read->part, read->pictures);
    }
    // Asked after this assembly's key for the new path was switched, so the answer reflects who
    // still holds the old one.
    keepers = asm_names(state, old_key);
  }
  if (files::Saved* r = state.files.record(tab)) {
    // `own` was copied out above, so the old path is still there for the message after this line
    // overwrites it.
    r->path = to;
    r->origin = files_::Origin{files_::FromFile{to}};
    r->disk_hash = text_hash(to);
  }
  if (const auto index = state.tab_of(tab)) state.tabs[*index].name = files_::title_of(to);
  files::saved_now(state, tab, content);
  files::wrote_new(state, to);
  if (!own) return std::nullopt;
  return MovedCopy{files_::title_of(to), files_::name_of(*own), std::move(keepers)};
}

// A move whose design no tab shows: the registry entry moves, or the copy gets an identity of its own.
std::optional<MovedCopy> land_other_move(AppState& state, DocId assembly, const Path& to) {
  const auto at = state.assemblies.find(assembly);
  if (at == state.assemblies.end() || !at->second) return std::nullopt;
  auto& engine = *at->second;
  const auto key = engine.key_of(to);
  if (!key) return std::nullopt;
  const designs::Loc loc = designs::Loc::of(to);
  const designs::Design* entry = state.registry.find(*key);
  // A design that never had a file, or whose file is gone, moves to the new place and keeps its
  // key, so everything that uses it follows.
  if (entry == nullptr || !entry->loc.has_file() || designs::gone_at(entry->loc)) {
    if (entry == nullptr || !(entry->loc == loc)) state.registry.relocate(*key, loc, files_::name_of(to));
    return std::nullopt;
  }
  // Already registered at this place: written over its own file, with nothing to move.
  if (entry->loc == loc) return std::nullopt;
  const std::string old_name = entry->loc.path() ? files_::name_of(*entry->loc.path()) : std::string();
  // Reuses the key of a design already registered at this place, and makes a new one only if there
  // is none, so one file doesn't end up with two identities.
  const auto fresh = state.registry.find_or_mint(loc, files_::name_of(to));
  engine.keys[ombric_core::assembly_doc::normalize(to)] = fresh;
  auto keepers = asm_names(state, *key);
  // If no open assembly holds the old design, there is nobody to mention and the notice says
  // nothing about this move.
  if (keepers.empty()) return std::nullopt;
  return MovedCopy{files_::title_of(to), old_name, std::move(keepers)};
}

}  // namespace

void asm_landed(AppState& state, AsmLanding landing) {
  const DocId assembly = landing.doc;
  // Counted before the plan is moved away. The assembly is one of the writes, so 3 writes mean 2
  // designs; the test for an empty plan keeps the unsigned subtraction from wrapping around.
  const std::size_t designs_written = landing.plan.writes.empty() ? 0 : landing.plan.writes.size() - 1;
  // 1. The engine's save state.
  if (state.assemblies.contains(assembly) && state.seams.assembly.asm_saved) {
    // Goes first because the steps below look designs up in the engine by their new paths.
    state.seams.assembly.asm_saved(state, assembly, std::move(landing.plan), landing.rev);
  }
  // 2. Moved designs.
  std::vector<MovedCopy> copies;
  std::string follow;
  for (const auto& [from, to] : landing.moves) {
    const auto tab = designs::tab_holding(state, assembly, to);
    const auto saved = std::ranges::find_if(landing.saved, [&](const auto& s) { return files_::same_path(s.first, to); });
    std::optional<MovedCopy> copy;
    if (tab) {
      // A tab's design is landed only if its file was among those written, since the tab is marked
      // saved with that file's hash.
      if (saved == landing.saved.end()) continue;
      copy = land_tab_move(state, assembly, *tab, to, saved->second);
    } else {
      copy = land_other_move(state, assembly, to);
    }
    if (copy) copies.push_back(std::move(*copy));
    const auto at = state.assemblies.find(assembly);
    if (at != state.assemblies.end() && at->second) {
      if (const auto key = at->second->key_of(to)) {
        const std::string said = files::follow_design(state, *key, to);
        // Several moves can lead to the same sentence; it is added only if the text doesn't
        // contain it yet.
        if (follow.find(said) == std::string::npos) follow += said;
      }
    }
  }
  // 4. Import copies now name the copies written beside the assembly.
  for (auto& [tab, copy] : state.held_copies) {
    if (tab != assembly) continue;
    for (const auto& [source, target] : landing.copies) {
      if (files_::same_path(copy, source)) copy = target;
    }
  }
  // Called after the copies' paths have been switched, so it works from the new ones.
  if (state.seams.assembly.keep_copy_bytes) state.seams.assembly.keep_copy_bytes(state);
  // 5. Without its engine the landing ends silently.
  if (!state.assemblies.contains(assembly)) return;
  if (const auto index = state.tab_of(assembly)) state.tabs[*index].name = asm_name(state, assembly);
  files::asm_filed(state, assembly, landing.path);
  // 6. One notice.
  const std::string name = files_::name_of(landing.path);
  const std::string place = files::file_place(state, landing.path);
  // Put together from parts that appear only when they apply. One moved design Arm, whose old file
  // old-arm is still used by Jig, reads: Saved rig and 1 design · Parts · Arm now opens from Parts
  // · Jig keeps old-arm as last saved.
  std::string text = "Saved " + name;
  if (designs_written == 1) text += " and 1 design";
  if (designs_written > 1) text += " and " + std::to_string(designs_written) + " designs";
  text += " \u00b7 " + place;
  if (!copies.empty()) {
    std::vector<std::string> names;
    for (const auto& c : copies) names.push_back(c.name);
    text += " \u00b7 " + asm_::and_joined(names) + (names.size() == 1 ? " now opens from " : " now open from ") + place;
  }
  for (const auto& c : copies) {
    // A design that simply moved has no keepers, so it is listed above but gets no clause here.
    if (c.keepers.empty()) continue;
    text += " \u00b7 " + asm_::and_joined(c.keepers) + (c.keepers.size() == 1 ? " keeps " : " keep ") + c.old_name +
            " as last saved";
  }
  asm_notice(state, text + follow);
  // 7.
  files::after_save_as(state, assembly);
}

// ---- the answers of assembly sheets ----

bool name_held_first(AppState& state, DocId assembly, bool closing) {
  // Asks about one design at a time. True means a question is now showing and the save or close
  // has to wait; name_held starts it again after the answer.
  if (!state.assemblies.contains(assembly) || !state.seams.assembly.placed_keys) return false;
  const auto& named = state.files.named_paths;
  for (const auto& placed : state.seams.assembly.placed_keys(state, assembly)) {
    const Path& path = placed.first;
    // Only designs with a placeholder path and a title that still counts as untitled are asked
    // about.
    if (!files_::lies_under(path, "/untitled") || !files::is_untitled(files_::title_of(path))) continue;
    // Paths answered in this round are skipped even if the design still looks untitled, which
    // keeps the same question from coming back for ever.
    if (std::any_of(named.begin(), named.end(), [&](const Path& p) { return files_::same_path(p, path); })) continue;
    const auto tab = designs::tab_holding(state, assembly, path);
    const std::string name = tab ? files::doc_title(state.tabs, *tab) : files_::title_of(path);
    Sheet sheet;
    sheet.title = "Name \u201c" + name + "\u201d, which " + asm_name(state, assembly) + " uses";
    // `closing` travels inside the button, so name_held knows whether to go on with a close or a
    // save.
    sheet.buttons = {{"Cancel", choice::Cancel{}}, {"Name It", choice::NameHeld{path, assembly, closing}}};
    sheet.name_field = name;
    state.files.sheet = std::move(sheet);
    return true;
  }
  return false;
}

void asm_choice(AppState& state, const Choice& c, const std::optional<Sheet>& taken) {
  files::Files& f = state.files;
  // Rows and typed name are taken from the sheet that was answered; without one they are empty,
  // and each branch uses only what it needs.
  const std::vector<SheetRow> rows = taken ? taken->rows : std::vector<SheetRow>{};
  const std::optional<std::string> typed = taken ? taken->name_field : std::nullopt;
  if (const auto* all = std::get_if<choice::SaveAsmAll>(&c)) {
    // A new save starts a new round of naming, so the paths answered last time are forgotten.
    f.named_paths.clear();
    // The sheet is recognised as a closing one by its Don't Save button. A true value also means
    // `taken` is set, which the dereference below needs.
    const bool closing = taken && taken->extra && std::holds_alternative<choice::DontSave>(taken->extra->second);
    if (!closing) {
      save_rows_of(state, all->doc, rows, false);
      return;
    }
    // Parked before the held designs are read, because that may finish later and close_save_all
    // then needs the user's rows. When there is nothing to wait for, it is called straight away.
    f.parked_sheets.insert_or_assign(all->doc, *taken);
    if (state.seams.assembly.read_held_first && state.seams.assembly.read_held_first(state, all->doc, HeldReason::SaveAllClose)) return;
    close_save_all(state, all->doc);
  } else if (const auto* some = std::get_if<choice::SaveAsmRows>(&c)) {
    f.named_paths.clear();
    save_rows_of(state, some->doc, rows, true);
  } else if (const auto* pack = std::get_if<choice::AskPack>(&c)) {
    if (state.seams.assembly.ask_pack_panel) state.seams.assembly.ask_pack_panel(state, pack->doc);
  } else if (const auto* grant = std::get_if<choice::GrantFolder>(&c)) {
    f.asks.push_back(files::ask::GrantFolder{grant->path, engine::asm_::placed_in(grant->path)});
  } else if (const auto* relink = std::get_if<choice::RelinkOther>(&c)) {
    relink_to(state, *relink);
  } else if (const auto* held = std::get_if<choice::NameHeld>(&c)) {
    name_held(state, *held, typed);
  }
}

// Finishes a Save All that was asked for on closing. It runs after the held designs have been read
// again, and goes ahead only if the question the user answered still describes what is on disk.
void close_save_all(AppState& state, DocId assembly) {
  files::Files& f = state.files;
  const auto parked_at = f.parked_sheets.find(assembly);
  if (parked_at == f.parked_sheets.end()) return;
  const Sheet parked = std::move(parked_at->second);
  // Taken out before anything else happens, so a second call finds nothing parked and does
  // nothing.
  f.parked_sheets.erase(parked_at);
  if (!state.assemblies.contains(assembly)) return;
  const bool read = designs::read_behind_now(state, assembly, true);
  // Cleared whether or not the reading worked, and before the early return, so a later save
  // doesn't meet this one's leftovers.
  designs::forget_unread(state, assembly);
  if (!read) {
    files::panel_closed(state);
    return;
  }
  Sheet fresh = files::save_changes_sheet(state, assembly);
  // Check marks are left out of the comparison: they are the user's own choices and would always
  // differ from a fresh sheet.
  if (fresh.text != parked.text || !same_rows(fresh.rows, parked.rows)) {
    // Its designs changed on disk while the question was open: the user answers again.
    f.sheet = std::move(fresh);
    return;
  }
  if (!f.platform.download_queue) {
    // The tab joins the waiting list before its save begins, so it is already there if the save
    // lands at once.
    f.waiting.push_back(assembly);
    save_rows_of(state, assembly, parked.rows, false);
    return;
  }
  // The parked rows are used rather than the fresh ones, because they carry the user's check
  // marks. With a download queue the tab isn't put on the waiting list, so it stays open.
  save_rows_of(state, assembly, parked.rows, false);
  const auto edited = asm_::asm_edited(state, assembly);
  // The message is given only when the assembly has no unsaved changes left, so a save that failed
  // or was held up doesn't claim a download.
  if (edited && !edited->first) {
    asm_notice(state, files::doc_title(state.tabs, assembly) +
                          " stays open: it's downloaded as a .zip, not saved in place \u00b7 \u2318W closes it once "
                          "you've found the .zip");
  }
}

}  // namespace tarnel_fe::state::asm_files
