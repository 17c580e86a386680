// Writing an assembly's files and landing the save, the answers of assembly sheets (save all, save rows,
// packs, folders, relinking, naming held designs), finishing an assembly's Save All from its parked sheet,
// and removing kept designs.
#include <algorithm>

#include "../engine/files/paths.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/picture.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_files.hpp"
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
  if (!write_files(state, plan_files(state, assembly, *plan, moves))) return false;
  if (state.seams.asm_saved) state.seams.asm_saved(state, assembly, std::move(*plan), since);
  asm_landed(state, assembly, path);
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

void asm_landed(AppState& state, DocId assembly, const Path& path) {
  const auto old = files::file_of(state, assembly);
  const std::string verb = !old || files_::same_path(*old, path) ? "Saved" : "Saved as";
  state.toast_done(verb + " " + files_::name_of(path) + " \u00b7 " + files::file_place(state, path), "",
                   files::reveal_notice(state, path));
  files::asm_filed(state, assembly, path);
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
