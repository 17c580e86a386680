// Files handed to Insert (designs and STEP files), the Insert and import kinds of the dispatcher, and
// Insert's seams and share of the command engine.
#include <utility>

#include "asm_shared.hpp"
#include "base/casemap.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/messages.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/engine/import.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/designs.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace tarnel_fe::state::asm_insert {

namespace {

namespace ef = engine::files;

using shared::extension_text;

using shared::say;

bool is_assembly(const AppState& state) {
  const auto* doc = state.front_doc();
  return doc != nullptr && doc->model.kind == model::ModelKind::Assembly;
}

// Reads the STEP file and opens the import sheet with a proposed name and unit. Nothing is staged
// here, and a file that can't be read or parsed ends in a message.
void insert_step(AppState& state, const Path& path, const std::string& file) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || !is_assembly(state)) return;
  auto bytes = cadkernel::vfs::read(path);
  if (!bytes) {
    say(state, file + " isn't a STEP file OMBRIC can read \u00b7 " + ombric_core::messages::io_why(bytes.error()));
    return;
  }
  const std::string text(bytes->begin(), bytes->end());
  auto read = ombric_part::import::StepRead::read(text);
  if (!read) {
    say(state, file + " isn't a STEP file OMBRIC can read \u00b7 " + read.error());
    return;
  }
  const auto* engine = asm_::asm_(state);
  const auto largest = engine != nullptr ? engine->largest() : std::nullopt;
  // Zero stands for an assembly with no part to compare with.
  const double size = largest ? largest->second : 0;
  using asm_import::ImportUnit;
  const auto suggested = static_cast<ImportUnit>(read->suggested_unit(size));
  // A file whose unit isn't a known one is treated as being in millimetres.
  const ImportUnit declared = asm_import::known(asm_import::unit_of(*read)) ? asm_import::unit_of(*read)
                                                                            : ImportUnit::Millimeter;
  std::string name;
  // Takes the first solid name that says something: with "Part1" and then "Flange" it is "Flange".
  // If none does, the file's title serves.
  for (const auto& solid_name : read->names) {
    if (solid_name && !generic_name(*solid_name)) {
      name = *solid_name;
      break;
    }
  }
  if (name.empty()) name = ef::title_of(file);
  const DocId tab = doc->id;
  auto free_name = asm_::free_untitled_in(state, tab, name, std::nullopt).first;
  // Started before the read result is moved into the record below; afterwards there would be
  // nothing left to check.
  auto check = engine::import::StepCheck::start(*read, file);
  if (state.inserting) state.inserting->list_shown = false;
  asm_import::Importing record;
  record.check = std::move(check);
  record.path = path;
  record.name = std::move(free_name);
  record.extents = read->size;
  record.read = std::move(*read);
  record.reference = "the " + base::lower(largest ? largest->first : std::string());
  record.reference_size = size;
  record.doc = tab;
  // When the size suggests a known unit other than the declared one, the suggestion is preset and
  // the declared unit is kept as the guard. Declared inches with suggested millimetres give unit
  // millimetres and guard inches; when the two agree, the guard is None.
  const bool proposes = asm_import::known(suggested) && suggested != declared;
  record.unit = proposes ? suggested : declared;
  record.guard = proposes ? declared : ImportUnit::None;
  asm_import::open_sheet(state, std::move(record));
}

}  // namespace

// Sorts a file by its extension. STEP is taken in either case, so "A.STP" works, while ".asm" and
// ".part" must be lower case. A design becomes a Placing and goes on to insert_placing; a STEP
// file goes through the import sheet instead.
void insert_file(AppState& state, const Path& path) {
  const std::string file = ef::name_of(path);
  const std::string ext(extension_text(file));
  const std::string ext_lower = base::lower(ext);
  if (ext_lower == "stp" || ext_lower == "step") {
    insert_step(state, path, file);
    return;
  }
  if (ext == "asm") {
    say(state, file + " is an assembly \u00b7 Insert places designs (.part) and STEP files");
    return;
  }
  if (ext != "part") {
    say(state, file + " isn't a design (.part) or a STEP file");
    return;
  }
  const auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const DocId tab = doc->id;
  std::expected<Placing, std::string> placing = std::unexpected(std::string());
  // Files under these two folders are not treated as lasting places. Such a design gets a newly
  // minted key, a held virtual location and a free untitled name in the assembly, so handing over
  // the same file twice gives two separate designs.
  if (ef::lies_under(path, "/picked") || ef::lies_under(path, "/dropped")) {
    auto held = asm_::held_from_file(state, path);
    if (!held) {
      say(state, file + " \u00b7 " + held.error());
      return;
    }
    auto [stem, place] = asm_::free_untitled_in(state, tab, ef::title_of(file), std::nullopt);
    const auto key = ef::DesignKey::mint();
    // Registered with the file name of its new place, which has to happen before that path is
    // moved into the Placing.
    state.registry.adopt(key, designs::Loc::virtual_(designs::Place::Held), ef::name_of(place));
    placing = Placing{*held->part, key, std::move(stem), std::move(place), std::move(held->pictures)};
  } else {
    const Path real = ef::real_path(path);
    // If the file is already open in a tab, the tab's design is placed, including changes that
    // aren't saved; otherwise it is read from disk. Real paths are compared, so two spellings of
    // one file can match.
    std::optional<DocId> open;
    for (const auto& t : state.tabs) {
      const auto* record = state.files.record(t.id);
      const auto at = state.designs.find(t.id);
      // A tab without a file or without a loaded design can't be the one sought.
      if (record == nullptr || !record->path || at == state.designs.end() || !at->second) continue;
      if (ef::same_path(ef::real_path(*record->path), real)) {
        open = t.id;
        break;
      }
    }
    placing = open ? placing_of_doc(state, *open) : file_placing(state, ef::title_of(file), path);
    if (!placing) {
      say(state, file + " \u00b7 " + placing.error());
      return;
    }
  }
  // The command starts by itself only for a design in millimetres. insert_placing refuses other
  // units, and starting first would leave an empty Insert armed behind the refusal.
  if (active(state) == nullptr && placing->part.state.meta.units == ombric_part::feature::LengthUnit::Millimeter)
    start_insert(state);
  insert_placing(state, std::move(*placing));
}

// Returns true when the action was dealt with here and false to leave it to others. True doesn't
// mean success: a refused segment or a row out of range counts as dealt with.
bool handle(AppState& state, const action::Action& a) {
  namespace ac = action;
  // The cases compare the variant's index, so in each one the matching get_if can't be null.
  switch (a.index()) {
    case ac::kind_index<ac::InsertSegment>:
      insert_segment(state, ac::get_if<ac::InsertSegment>(&a)->segment);
      return true;
    case ac::kind_index<ac::InsertQuery>:
      insert_query(state, ac::get_if<ac::InsertQuery>(&a)->text);
      return true;
    case ac::kind_index<ac::InsertMove>:
      insert_move(state, ac::get_if<ac::InsertMove>(&a)->step);
      return true;
    case ac::kind_index<ac::InsertChoose>:
      insert_choose(state, ac::get_if<ac::InsertChoose>(&a)->row);
      return true;
    case ac::kind_index<ac::InsertHover>: {
      const auto& k = *ac::get_if<ac::InsertHover>(&a);
      insert_hover(state, k.point, k.dir);
      return true;
    }
    case ac::kind_index<ac::InsertPlace>: {
      const auto& k = *ac::get_if<ac::InsertPlace>(&a);
      insert_place(state, k.point, k.dir);
      return true;
    }
    case ac::kind_index<ac::Import>:
      asm_import::import_action(state, ac::get_if<ac::Import>(&a)->action);
      return true;
    case ac::kind_index<ac::Arm>:
      // Insert armed from a menu or the tree on an assembly starts the command itself.
      if (ac::get_if<ac::Arm>(&a)->verb != "Insert" || !is_assembly(state)) return false;
      start_insert(state);
      return true;
    default:
      return false;
  }
}

// Hooks Insert into the command engine by wrapping the handlers already there: Insert answers
// while it is active, and otherwise the earlier handler gets the call. The order of installs
// therefore decides who is asked first.
void install(Seams& seams) {
  seams.assembly.insert_sentence = [](const AppState& s) { return insert_sentence(s); };
  // Works on a copy of the engine, or on a new one if there is none, so a holder of the old one
  // sees no half-changed handlers.
  auto e = std::make_shared<command::Engine>(seams.command.engine ? *seams.command.engine : command::Engine{});
  // The earlier handler is moved into the lambda before the slot is overwritten, so the new
  // handler can still reach it.
  e->assembly_verb = [before = std::move(e->assembly_verb)](AppState& s, std::string_view label) {
    if (label == "Insert") {
      start_insert(s);
    } else if (before) {
      before(s, label);
    }
  };
  // These three replace whatever was set before, with no earlier handler to fall back on.
  e->inserting = [](const AppState& s) { return active(s) != nullptr; };
  e->insert_flip = [](AppState& s) { insert_flip(s); };
  e->insert_list = [](AppState& s) { insert_list(s); };
  e->sessions = [before = std::move(e->sessions)](const AppState& s) {
    // Starts from what earlier handlers report and fills in Insert's own fields, so other sessions
    // stay visible.
    auto out = before ? before(s) : command::AsmSessions{};
    if (const auto* insert = active(s)) {
      const auto* engine = asm_::asm_(s);
      out.inserting = true;
      out.insert_list = insert->list_shown;
      out.placing = insert->placing.has_value();
      out.hovering = engine != nullptr && engine->staged && engine->staged->hover;
    }
    return out;
  };
  e->asm_esc = [before = std::move(e->asm_esc)](AppState& s) {
    if (active(s) != nullptr) return insert_esc(s);
    // With no earlier handler the answer is false, meaning the key wasn't used.
    return before && before(s);
  };
  e->asm_cancel = [before = std::move(e->asm_cancel)](AppState& s) {
    if (active(s) != nullptr) return insert_cancel(s);
    return before && before(s);
  };
  e->asm_blocked = [before = std::move(e->asm_blocked)](const AppState& s) -> std::optional<std::string> {
    if (active(s) != nullptr) return insert_blocked(s);
    return before ? before(s) : std::nullopt;
  };
  e->asm_done = [before = std::move(e->asm_done)](AppState& s) {
    if (active(s) != nullptr) {
      insert_done(s);
      // insert_done returns nothing, so true says that Done was taken even if the commit failed
      // and a message was shown.
      return true;
    }
    return before && before(s);
  };
  // Put in place last, once all the handlers are set.
  seams.command.engine = std::move(e);
}

}  // namespace tarnel_fe::state::asm_insert
