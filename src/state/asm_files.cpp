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
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::asm_files {

namespace {

namespace files_ = engine::files;
using files::Choice;
using files::Sheet;
namespace choice = files::choice;

void asm_notice(AppState& state, std::string text) { state.toast_with(std::move(text), std::nullopt); }

// The assembly's name: its engine's title, else its tab's.
std::string asm_name(const AppState& state, DocId assembly) {
  if (state.seams.asm_title) return state.seams.asm_title(state, assembly);
  return files::doc_title(state.tabs, assembly);
}

// The reason of a failed write, without the file name `write_bytes` puts first.
std::string write_reason(const Path& path, std::string sentence) {
  const std::string lead = files_::name_of(path) + ": ";
  if (sentence.starts_with(lead)) sentence.erase(0, lead.size());
  return sentence;
}

// Rows equal in every field but the check mark, destination paths compared component by component.
bool same_rows(const std::vector<SheetRow>& a, const std::vector<SheetRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const SheetRow& x = a[i];
    const SheetRow& y = b[i];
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

void save_rows_of(AppState& state, DocId assembly, const std::vector<SheetRow>& rows, bool flag) {
  if (state.seams.save_asm_rows) state.seams.save_asm_rows(state, assembly, rows, flag);
}

void relink_to(AppState& state, const choice::RelinkOther& k) {
  if (!state.assemblies.contains(k.assembly) || !state.seams.relink_other) return;
  if (auto failed = state.seams.relink_other(state, k.assembly, k.name, k.path)) {
    state.run(action::Action{action::Toast{std::move(*failed)}});
    return;
  }
  if (state.seams.record_relink) state.seams.record_relink(state, k.assembly);
  const std::string name = asm_name(state, k.assembly);
  asm_notice(state, name + " now uses " + files_::name_of(k.path) + " in " +
                        files_::place(state.files.home_dir, k.path) + " \u00b7 save " + name + " to keep it");
}

void name_held(AppState& state, const choice::NameHeld& k, const std::optional<std::string>& typed) {
  state.files.named_paths.push_back(k.path);
  if (const auto tab = designs::tab_holding(state, k.assembly, k.path)) {
    (void)files::name_from_field(state, *tab, typed);
  } else if (state.seams.name_kept) {
    state.seams.name_kept(state, k.assembly, k.path, typed);
  }
  const auto tab = state.tab_of(k.assembly);
  if (tab && k.close) {
    files::close(state, *tab);
  } else if (state.seams.save_asm) {
    state.seams.save_asm(state, k.assembly);
  }
}

}  // namespace

// ---- writing ----

bool write_files(AppState& state, const std::vector<FileBytes>& files) {
  for (const auto& [path, bytes] : files) {
    if (auto failed = files_::write_bytes(path, bytes)) {
      asm_notice(state, "Couldn't save " + files_::name_of(path) + " \u00b7 " + write_reason(path, std::move(*failed)));
      return false;
    }
  }
  return std::all_of(files.begin(), files.end(), [&](const FileBytes& file) { return confirmed(state, file); });
}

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
    const Path& known_as = i < moves.size() ? moves[i].first : target;
    const files::DesignFile planned{std::make_shared<const ombric_part::part::Part>(design->part), design->pictures};
    const files::DesignFile written = files::held_file(state, assembly, known_as, planned);
    out.emplace_back(target, files_::bytes_of(ombric_core::picture::text_with(written.part->text(true), written.pictures)));
  }
  return out;
}

bool write_asm(AppState& state, DocId assembly, const Path& path, const std::vector<PathPair>& moves) {
  if (!state.assemblies.contains(assembly) || !state.seams.asm_plan) return false;
  const auto since = state.seams.generation ? state.seams.generation(state, assembly) : std::nullopt;
  auto plan = state.seams.asm_plan(state, assembly, path, moves);
  if (!plan) {
    asm_notice(state, "Couldn't save " + asm_name(state, assembly) + " \u00b7 " + plan.error());
    return false;
  }
  // The assembly file goes last: a design that fails to write leaves it as it was.
  auto files = plan_files(state, assembly, *plan, moves);
  if (!write_files(state, files)) return false;
  AsmLanding landing;
  landing.path = path;
  landing.moves = moves;
  for (std::size_t i = 0; i + 1 < files.size(); ++i) {
    const auto text = ombric_core::picture::read_text(std::string(files[i].second.begin(), files[i].second.end()));
    const std::string design = text ? text->part.design_text() : std::string(files[i].second.begin(), files[i].second.end());
    landing.saved.emplace_back(files[i].first, base::hash_bytes(design));
  }
  landing.plan = std::move(*plan);
  landing.doc = assembly;
  landing.rev = since;
  asm_landed(state, std::move(landing));
  return true;
}

void write_asm_as(AppState& state, DocId assembly, const Path& path, const std::vector<SheetRow>& rows) {
  for (const SheetRow& row : rows) {
    if (row.doc == assembly || !row.checked) continue;
    if (!files::save_design_saying(state, row.doc, "Saved")) {
      files::panel_closed(state);
      return;
    }
  }
  if (!write_asm(state, assembly, path, row_destinations(rows))) files::panel_closed(state);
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
    if (const auto at = state.assemblies.find(id); at != state.assemblies.end() && at->second) out.push_back(asm_name(state, id));
  }
  return out;
}

std::optional<std::uint64_t> text_hash(const Path& path) {
  const auto text = cadkernel::vfs::read_to_string(path);
  return text ? std::optional(base::hash_bytes(*text)) : std::nullopt;
}

// A move whose design an open tab shows: the tab follows it, or keeps its old file while the copy becomes a
// design of its own.
std::optional<MovedCopy> land_tab_move(AppState& state, DocId assembly, DocId tab, const Path& to, std::uint64_t content) {
  const files::Saved* record = state.files.record(tab);
  const std::optional<Path> own =
      record != nullptr && record->path && !files_::same_path(files_::real_path(*record->path), files_::real_path(to))
          ? record->path
          : std::nullopt;
  const auto shown = state.registry.of_tab(tab);
  const designs::Design* entry = shown ? state.registry.find(*shown) : nullptr;
  std::vector<std::string> keepers;
  if (entry == nullptr || designs::gone_at(entry->loc) || !own) {
    designs::relocated(state, tab, to);
  } else {
    const auto old_key = *shown;
    const auto fresh = files_::DesignKey::mint();
    state.registry.adopt(fresh, designs::Loc::of(to), files_::name_of(to));
    if (const auto at = state.assemblies.find(assembly); at != state.assemblies.end() && at->second) {
      at->second->keys[ombric_core::assembly_doc::normalize(to)] = fresh;
    }
    if (auto* old = state.registry.find(old_key)) old->tab.reset();
    if (auto* made = state.registry.find(fresh)) made->tab = tab;
    if (state.seams.held_from_file) {
      if (auto read = state.seams.held_from_file(state, *own)) designs::hold_all(state, old_key, *read->part, read->pictures);
    }
    keepers = asm_names(state, old_key);
  }
  if (files::Saved* r = state.files.record(tab)) {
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
  if (entry == nullptr || !entry->loc.has_file() || designs::gone_at(entry->loc)) {
    if (entry == nullptr || !(entry->loc == loc)) state.registry.relocate(*key, loc, files_::name_of(to));
    return std::nullopt;
  }
  if (entry->loc == loc) return std::nullopt;
  const std::string old_name = entry->loc.path() ? files_::name_of(*entry->loc.path()) : std::string();
  const auto fresh = state.registry.find_or_mint(loc, files_::name_of(to));
  engine.keys[ombric_core::assembly_doc::normalize(to)] = fresh;
  auto keepers = asm_names(state, *key);
  if (keepers.empty()) return std::nullopt;
  return MovedCopy{files_::title_of(to), old_name, std::move(keepers)};
}

}  // namespace

void asm_landed(AppState& state, AsmLanding landing) {
  const DocId assembly = landing.doc;
  const std::size_t designs_written = landing.plan.writes.empty() ? 0 : landing.plan.writes.size() - 1;
  // 1. The engine's save state.
  if (state.assemblies.contains(assembly) && state.seams.asm_saved) {
    state.seams.asm_saved(state, assembly, std::move(landing.plan), landing.rev);
  }
  // 2. Moved designs.
  std::vector<MovedCopy> copies;
  std::string follow;
  for (const auto& [from, to] : landing.moves) {
    const auto tab = designs::tab_holding(state, assembly, to);
    const auto saved = std::ranges::find_if(landing.saved, [&](const auto& s) { return files_::same_path(s.first, to); });
    std::optional<MovedCopy> copy;
    if (tab) {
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
  if (state.seams.keep_copy_bytes) state.seams.keep_copy_bytes(state);
  // 5. Without its engine the landing ends silently.
  if (!state.assemblies.contains(assembly)) return;
  if (const auto index = state.tab_of(assembly)) state.tabs[*index].name = asm_name(state, assembly);
  files::asm_filed(state, assembly, landing.path);
  // 6. One notice.
  const std::string name = files_::name_of(landing.path);
  const std::string place = files::file_place(state, landing.path);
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
  if (!state.assemblies.contains(assembly) || !state.seams.placed_keys) return false;
  const auto& named = state.files.named_paths;
  for (const auto& placed : state.seams.placed_keys(state, assembly)) {
    const Path& path = placed.first;
    if (!files_::lies_under(path, "/untitled") || !files::is_untitled(files_::title_of(path))) continue;
    if (std::any_of(named.begin(), named.end(), [&](const Path& p) { return files_::same_path(p, path); })) continue;
    const auto tab = designs::tab_holding(state, assembly, path);
    const std::string name = tab ? files::doc_title(state.tabs, *tab) : files_::title_of(path);
    Sheet sheet;
    sheet.title = "Name \u201c" + name + "\u201d, which " + asm_name(state, assembly) + " uses";
    sheet.buttons = {{"Cancel", choice::Cancel{}}, {"Name It", choice::NameHeld{path, assembly, closing}}};
    sheet.name_field = name;
    state.files.sheet = std::move(sheet);
    return true;
  }
  return false;
}

void asm_choice(AppState& state, const Choice& c, const std::optional<Sheet>& taken) {
  files::Files& f = state.files;
  const std::vector<SheetRow> rows = taken ? taken->rows : std::vector<SheetRow>{};
  const std::optional<std::string> typed = taken ? taken->name_field : std::nullopt;
  if (const auto* all = std::get_if<choice::SaveAsmAll>(&c)) {
    f.named_paths.clear();
    const bool closing = taken && taken->extra && std::holds_alternative<choice::DontSave>(taken->extra->second);
    if (!closing) {
      save_rows_of(state, all->doc, rows, false);
      return;
    }
    f.parked_sheets.insert_or_assign(all->doc, *taken);
    if (state.seams.read_held_first && state.seams.read_held_first(state, all->doc, 4)) return;
    close_save_all(state, all->doc);
  } else if (const auto* some = std::get_if<choice::SaveAsmRows>(&c)) {
    f.named_paths.clear();
    save_rows_of(state, some->doc, rows, true);
  } else if (const auto* pack = std::get_if<choice::AskPack>(&c)) {
    if (state.seams.ask_pack_panel) state.seams.ask_pack_panel(state, pack->doc);
  } else if (const auto* grant = std::get_if<choice::GrantFolder>(&c)) {
    f.asks.push_back(files::ask::GrantFolder{grant->path, engine::asm_::placed_in(grant->path)});
  } else if (const auto* relink = std::get_if<choice::RelinkOther>(&c)) {
    relink_to(state, *relink);
  } else if (const auto* held = std::get_if<choice::NameHeld>(&c)) {
    name_held(state, *held, typed);
  }
}

void close_save_all(AppState& state, DocId assembly) {
  files::Files& f = state.files;
  const auto parked_at = f.parked_sheets.find(assembly);
  if (parked_at == f.parked_sheets.end()) return;
  const Sheet parked = std::move(parked_at->second);
  f.parked_sheets.erase(parked_at);
  if (!state.assemblies.contains(assembly)) return;
  const bool read = designs::read_behind_now(state, assembly, true);
  designs::forget_unread(state, assembly);
  if (!read) {
    files::panel_closed(state);
    return;
  }
  Sheet fresh = files::save_changes_sheet(state, assembly);
  if (fresh.text != parked.text || !same_rows(fresh.rows, parked.rows)) {
    // Its designs changed on disk while the question was open: the user answers again.
    f.sheet = std::move(fresh);
    return;
  }
  if (!f.platform.download_queue) {
    f.waiting.push_back(assembly);
    save_rows_of(state, assembly, parked.rows, false);
    return;
  }
  save_rows_of(state, assembly, parked.rows, false);
  const auto edited = state.seams.asm_edited ? state.seams.asm_edited(state, assembly) : std::nullopt;
  if (edited && !edited->first) {
    asm_notice(state, files::doc_title(state.tabs, assembly) +
                          " stays open: it's downloaded as a .zip, not saved in place \u00b7 \u2318W closes it once "
                          "you've found the .zip");
  }
}

}  // namespace tarnel_fe::state::asm_files
