// Assemblies following their designs to new files, the undo step of a relink, locating, relinking and
// skipping missing designs, naming a design an assembly holds only in memory, and the assembly strip.
#include <algorithm>

#include <fmt/format.h>

#include "../engine/files/paths.hpp"
#include "base/numtext.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state::asm_ {

namespace {

namespace ad = ombric_core::assembly_doc;
namespace ea = engine::asm_;
namespace files_ = engine::files;

// Null both when the id isn't in the map and when its entry holds no engine, so callers need a
// single check.
ea::AsmDoc* engine_at(AppState& state, DocId id) {
  const auto at = state.assemblies.find(id);
  return at == state.assemblies.end() ? nullptr : at->second.get();
}

// "Gearbox keeps using Bracket.part".
void keeps_using(AppState& state, const ea::AsmDoc& engine, std::string_view path) {
  state.toast(fmt::format("{} keeps using {}", engine.title, files_::name_of(path)));
}

action::Action file_action(files::FileAction a) { return action::Action{action::File{std::move(a)}}; }

}  // namespace

// Picks the in-memory place of a design that has no file. For "Bracket" it gives "Bracket.part"
// without an engine, "/untitled/Bracket.part" before the document is there, the assembly's own
// folder if that already lies under "/untitled", and otherwise "/untitled/<assembly
// id>/Bracket.part".
Path untitled_place_of(const ea::AsmDoc* engine, std::string_view name) {
  const std::string file = files_::file_safe(base::trim(name)) + ".part";
  if (engine == nullptr) return file;
  const std::string_view untitled = "/untitled";
  if (engine->doc == nullptr) return files_::child(std::string(untitled), file);
  if (files_::lies_under(engine->doc->folder, untitled)) return files_::child(engine->doc->folder, file);
  // The assembly's id serves as a folder, so equal design names in assemblies with different ids
  // don't meet.
  const std::string_view parts[] = {untitled, engine->doc->assembly.state.id, file};
  return files_::joined(parts);
}

// Returns the title to show and the full path, numbered if the assembly already places a design
// there. `own` is the path the design has now; it counts as free, so a design can keep its own
// name.
std::pair<std::string, Path> free_untitled_in(const AppState& state, DocId tab, std::string_view name,
                                              const std::optional<Path>& own) {
  const ea::AsmDoc* engine = asm_of(state, tab);
  const Path base = untitled_place_of(engine, name);
  const auto free = [&](const Path& candidate) {
    // Without an engine nothing can be taken, so the first candidate is accepted and the loop
    // below doesn't run.
    if (engine == nullptr || (own && files_::same_path(*own, candidate))) return true;
    // The candidate is resolved first, so two spellings of one place are seen as the same.
    const Path real = files_::real_path(candidate);
    return std::ranges::none_of(engine->placed, [&](const auto& p) { return files_::same_path(p.first, real); });
  };
  Path path = base;
  const std::string file = files_::name_of(base);
  const auto extension = files_::extension_of(file);
  const std::string stem = files_::title_of(file);
  const Path folder = files_::parent_folder(base).value_or(Path{});
  // Numbers start at 2 and are added to the original stem: if "Bracket.part" is taken, "Bracket
  // 2.part" is tried, then "Bracket 3.part".
  for (std::uint64_t k = 2; !free(path); ++k) {
    const std::string next = extension ? fmt::format("{} {}.{}", stem, k, *extension) : fmt::format("{} {}", stem, k);
    // The folder is empty when the base is a bare file name, and the result then stays bare too.
    path = folder.empty() ? next : files_::child(folder, next);
  }
  return {base::utf8_lossy(files_::title_of(files_::name_of(path))), path};
}

// ---- following, locating and relinking ----

bool follow_placed(AppState& state, DocId assembly, files_::DesignKey key, const Path& path) {
  // Points the assembly's reference to the design with this key at its new place. True means the
  // reference changed and a step was offered to the history; false covers both nothing to do and a
  // refusal.
  ea::AsmDoc* engine = engine_at(state, assembly);
  if (engine == nullptr) return false;
  const designs::Design* design = state.registry.find(key);
  const bool has_file = design != nullptr && design->loc.has_file();
  const auto placed = engine->placed_keys();
  // The key finds which of the assembly's paths stands for the design; an assembly that doesn't
  // place it has nothing to follow.
  const auto reference = std::ranges::find_if(placed, [&](const auto& p) { return p.second == key; });
  if (reference == placed.end()) return false;
  const Path from = reference->first;
  // A design without a file can't be referred to by `path` on disk, so it gets a free untitled
  // place made from that name instead.
  const Path target =
      has_file ? path : free_untitled_in(state, assembly, files_::title_of(files_::name_of(path)), from).second;
  // Stops before a step is made when both paths resolve to the same place, so undo doesn't gain a
  // step that changes nothing.
  if (files_::same_path(files_::real_path(from), files_::real_path(target))) return false;
  const auto done = has_file ? engine->relink_own(from, target) : engine->keep_own_copy(from, target);
  if (!done) {
    keeps_using(state, *engine, from);
    return false;
  }
  // With no file behind the new untitled path, the path is tied to the key here, so the assembly
  // still knows which design it means.
  if (!has_file) engine->keys[ad::normalize(target)] = key;
  record_relink(state, assembly);
  return true;
}

// Call this straight after a relink that succeeded: it takes its label from the newest step on the
// assembly's undo list, so anything in between would lend it the wrong label. With no step or no
// label it records nothing.
void record_relink(AppState& state, DocId assembly) {
  const ea::AsmDoc* engine = asm_of(state, assembly);
  if (engine == nullptr || engine->doc == nullptr) return;
  const auto& steps = engine->doc->assembly.undo;
  if (steps.empty() || !steps.back().label) return;
  std::string label = *steps.back().label;
  auto undo = design::said_with(design::mixed_list(), "Undid", label);
  // Recorded for the given assembly, which need not be the front tab.
  state.record_for(assembly, history::AssemblyStep{true}, std::move(label), std::move(undo));
}

// Only queues the question. The panel starts in the folder the assembly was saved in, or has no
// starting folder if it was never saved.
void locate(AppState& state, DocId assembly, const Path& missing) {
  std::optional<Path> start;
  if (const files::Saved* record = state.files.record(assembly); record != nullptr && record->path) {
    start = files_::parent_folder(*record->path);
  }
  state.files.asks.push_back(files::ask::Locate{assembly, missing, start});
}

void relink(AppState& state, DocId assembly, const Path& missing, const Path& found) {
  ea::AsmDoc* engine = engine_at(state, assembly);
  if (engine == nullptr) return;
  const std::string missing_name = files_::name_of(missing);
  // A file holding another design isn't taken quietly. The sheet asks first and the function
  // returns with the assembly unchanged; "Use It" carries both paths and the assembly on.
  if (engine->doc != nullptr && engine->doc->other_design(missing, found)) {
    const auto parts = std::ranges::count_if(engine->doc->assembly.state.instances, [&](const auto& i) {
      return files_::name_of(i.source.path()) == missing_name;
    });
    files::Sheet sheet;
    sheet.title = "Use a different design for " + missing_name + "?";
    sheet.text = fmt::format("{} is another design: {}'s {} that used {} will use it instead.", files_::name_of(found),
                             engine->title, parts == 1 ? std::string("1 part") : fmt::format("{} parts", parts),
                             missing_name);
    sheet.buttons = {{"Cancel", files::choice::Cancel{}},
                     {"Use It", files::choice::RelinkOther{missing, found, assembly}}};
    state.files.sheet = std::move(sheet);
    return;
  }
  if (auto done = engine->relink(missing, found); !done) {
    state.run(action::Action{action::Toast{std::move(done.error())}});
    return;
  }
  record_relink(state, assembly);
  // The relink has changed the open assembly but not its file, hence the reminder to save.
  state.toast(fmt::format("{} now uses {} in {} \u00b7 save {} to keep it", engine->title, files_::name_of(found),
                          files_::place(state.files.home_dir, found), engine->title));
}

void skip_missing(AppState& state, DocId assembly, const Path& missing) {
  if (ea::AsmDoc* engine = engine_at(state, assembly)) engine->skip(missing);
}

// Gives a design held in memory a typed name. No typed name, an empty one, or the name it already
// has leaves everything as it was.
void name_kept(AppState& state, DocId assembly, const Path& path, const std::optional<std::string>& typed) {
  const std::string name = files_::design_name(typed.value_or(std::string()));
  if (name.empty()) return;
  const std::string file = files_::name_of(path);
  if (!file.empty() && files_::title_of(file) == name) return;
  ea::AsmDoc* engine = engine_at(state, assembly);
  if (engine == nullptr) return;
  // No `own` path is passed, so all places in use count as taken, the design's present one
  // included.
  const Path target = free_untitled_in(state, assembly, name, std::nullopt).second;
  if (!engine->keep_own_copy(path, target)) {
    keeps_using(state, *engine, path);
    return;
  }
  record_relink(state, assembly);
}

// ---- the assembly strip ----

std::vector<StripLine> asm_strip(const AppState& state) {
  std::vector<StripLine> lines;
  const auto* front = state.front_doc();
  const ea::AsmDoc* engine = asm_(state);
  if (front == nullptr || engine == nullptr) return lines;
  const DocId tab = front->id;
  const std::string& name = engine->title;
  // Millimetre designs need no line. For the others the factor is the millimetres in one unit: a
  // design in centimetres is shown 10 times too small, one in inches 25.4 times.
  for (const auto& [design, unit] : engine->facts.off_unit) {
    using U = ombric_part::feature::LengthUnit;
    if (unit == U::Millimeter) continue;
    const char* word = unit == U::Centimeter ? "centimetres" : unit == U::Meter ? "metres" : "inches";
    const double factor = ombric_part::feature::mm_per_unit(unit);
    lines.push_back({fmt::format("{} is in {} \u00b7 {} shows it {} times too small for now", design, word, name,
                                 base::display(factor)),
                     {}});
  }
  for (const auto& missing : engine->missing) {
    const std::string& path = missing.path_text;
    const std::string file = files_::name_of(path);
    std::string text;
    // The cases go in order: a file that couldn't be read, then nothing found at all, then a file
    // that is there but holds a different design. Only the first problem or first other design is
    // named.
    if (!missing.problems.empty()) {
      text = fmt::format("Couldn't read {} \u00b7 {}", files_::name_of(missing.problems.front().first),
                         missing.problems.front().second);
    } else if (missing.other_designs.empty()) {
      std::string places;
      for (const auto& folder : missing.folders) {
        if (!places.empty()) places += " and ";
        places += files_::place(state.files.home_dir, files_::child(folder, file));
      }
      text = fmt::format("Can't find {} \u00b7 {} looked in {}", file, name, places);
    } else {
      const auto& other = missing.other_designs.front();
      text = fmt::format("{} in {} is a different design now", files_::name_of(other),
                         files_::place(state.files.home_dir, other));
    }
    // The buttons carry the path and this tab's id, so they act on this assembly even if another
    // tab is in front by then.
    lines.push_back({std::move(text),
                     {{"Locate\u2026", file_action(files::act::Locate{path, tab})},
                      {"Skip for Now", file_action(files::act::SkipMissing{path, tab})}}});
    // A suggestion adds a second line under the first, with its own button that relinks straight
    // to the found file.
    if (missing.suggestion) {
      const Path& found = *missing.suggestion;
      const auto folder = files_::parent_folder(found);
      // "In this folder" is said when the find lies in the first folder searched; a find elsewhere
      // is given with its place.
      const bool here = folder && !missing.folders.empty() && files_::same_path(*folder, missing.folders.front());
      const std::string where = here ? "in this folder" : "in " + files_::place(state.files.home_dir, found);
      lines.push_back({fmt::format("{} {} is the same design", files_::name_of(found), where),
                       {{"Use It", file_action(files::act::Relink{path, found, tab})}}});
    }
  }
  return lines;
}

// True means the action was one of these three, whatever came of it; false leaves it to others.
bool handle_file(AppState& state, const files::FileAction& a) {
  if (const auto* k = std::get_if<files::act::Locate>(&a)) {
    locate(state, k->doc, k->name);
  } else if (const auto* r = std::get_if<files::act::Relink>(&a)) {
    relink(state, r->doc, r->name, r->path);
  } else if (const auto* s = std::get_if<files::act::SkipMissing>(&a)) {
    skip_missing(state, s->doc, s->name);
  } else {
    return false;
  }
  return true;
}

// Lets other code reach these functions through the seams.
void install_relink(Seams& seams) {
  seams.assembly.follow_placed = [](AppState& s, DocId id, files_::DesignKey key, const Path& path) {
    return follow_placed(s, id, key, path);
  };
  seams.assembly.record_relink = [](AppState& s, DocId id) { record_relink(s, id); };
  seams.assembly.name_kept = [](AppState& s, DocId id, const Path& path, const std::optional<std::string>& typed) {
    name_kept(s, id, path, typed);
  };
}

}  // namespace tarnel_fe::state::asm_
