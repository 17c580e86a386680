// The agent's save (in place, under a new name, an assembly with its edited designs), export (a part's
// exchange file, a sketch's drawing) and import (a STEP or 3MF file as one Import feature), and the
// dispatch of the file commands and the view command.
#include "tarnel_fe/state/agent_files.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "agent_small.hpp"
#include "base/decimal.hpp"
#include "base/utf8.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/messages.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_view.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_save.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state {

namespace agent_files {

namespace {

namespace fs = std::filesystem;
namespace vfs = cadkernel::vfs;
using agent::Reply;
using agent::refused;

agent::Outcome answered(Reply reply) { return agent::Outcome{agent::Outcome::Answer{std::move(reply)}}; }

std::string slot_of(DocId id) { return "d" + id.slot(); }

// The extension of a file name: after its last dot, when that dot is not its first byte.
std::optional<std::string_view> extension_of(std::string_view name) {
  // "Plate.v2.step" gives step, ".step" gives none, and "Plate." gives an empty extension, which
  // is not the same as none. The name ".." is ruled out by hand because its last dot is not its
  // first byte.
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Changes only A to Z and leaves other bytes alone, so the result doesn't depend on the locale and
// UTF-8 text stays whole.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The raw last component, or "" for none, "." or "..".
std::string last_component(std::string_view path) {
  std::string name = fs::path(std::string(path)).filename().string();
  if (name == "." || name == "..") return std::string();
  return name;
}

std::optional<Reply> busy_refusal(const AppState& state, DocId id) {
  if (const auto words = state.busy_on(id)) {
    return refused("The user is " + *words + " on " + state.agent_title(id), "ombric wait idle, then run this again");
  }
  return std::nullopt;
}

// An entry that holds a null pointer counts as no assembly, as does a missing one.
bool is_assembly(const AppState& state, DocId id) {
  const auto it = state.assemblies.find(id);
  return it != state.assemblies.end() && it->second != nullptr;
}

// Whether a design's file on disk is still the one this program last read or wrote.
bool disk_fine(const AppState& state, DocId id, const files::Path& path) {
  return std::holds_alternative<files::DiskFine>(files::disk_says(state, id, path));
}

// Refuses first and saves last: a stray name, then the permission, then the options. The saving
// itself is done by the AppState methods, which make their own checks of the design and the disk.
Reply save_command(AppState& state, const agent::Call& call) {
  const agent::Args& args = call.args;
  const DocId id = *call.design;
  const std::string title = state.agent_title(id);
  // A bare word is refused instead of being ignored, since someone who types a name expects a new
  // file and would get the old one overwritten.
  if (!args.positional.empty()) {
    return refused("save takes no name: it saves " + title + " to its own file",
                   "ombric save --as '" + agent::safe(args.positional.front()) + "' (a file of its own), or ombric save");
  }
  if (!state.agent_may_save(call.request.session)) {
    return refused("Saving is off for this terminal's agent: " + title + " stays unsaved",
                   "ask the user to save it (\u2318S), or to turn on Agent May Save in the terminal's design menu");
  }
  const Reply no_name = refused("save --as and --copy need a file name", "ombric save --as <name>.part");
  const auto as = args.flag("--as");
  const auto copy = args.flag("--copy");
  const bool replace = args.flag("--replace").has_value();
  // Without options this is a plain save. For an assembly that writes the assembly alone; its
  // edited designs need --all.
  if (args.options.empty()) return state.agent_save(call.request.session, id);
  if (copy) {
    // Both names must be filled in when both flags are given. After that --as decides, and the
    // value of --copy is not used.
    if ((as && as->empty()) || copy->empty()) return no_name;
    if (as) return state.agent_save_as(call.request.cwd, call.request.session, id, *as, replace);
    return state.agent_save_copy(call.request.cwd, id, *copy);
  }
  if (as) {
    if (as->empty()) return no_name;
    return state.agent_save_as(call.request.cwd, call.request.session, id, *as, replace);
  }
  // On a part --all adds nothing, so it falls through to the plain save.
  if (args.flag("--all") && is_assembly(state, id)) return state.agent_save_all(call.request.session, id);
  return state.agent_save(call.request.session, id);
}

}  // namespace

// True for a folder as well as a file. Any failure to read the metadata counts as nothing there.
bool something_at(const std::string& path) { return cadkernel::vfs::backend()->metadata(path).has_value(); }

// A path with no folder part gives false. The error_code form keeps a folder that can't be read
// from throwing; it counts as missing.
bool folder_of_exists(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_directory(parent, ec);
}

// Decides by the extension alone, in either case: Plate.STP is Step. An extension that is not
// UTF-8 or not in the list gives none, and agent_export then refuses.
std::optional<files::Format> format_of(std::string_view path) {
  const std::string name = last_component(path);
  const auto extension = extension_of(name);
  if (!extension || base::utf8_error(*extension).has_value()) return std::nullopt;
  const std::string word = lower_ascii(*extension);
  if (word == "stl") return files::Format::Stl;
  if (word == "3mf") return files::Format::ThreeMf;
  if (word == "step" || word == "stp") return files::Format::Step;
  if (word == "obj") return files::Format::Obj;
  return std::nullopt;
}

// For messages only: the cleaned name may differ from the real one, so files are opened and
// written by the path itself.
std::string file_name(std::string_view path) { return agent::safe(last_component(path)); }

std::string joined(std::string_view folder, std::string_view word) {
  const fs::path given{std::string(word)};
  if (given.is_absolute()) return given.string();
  return (fs::path(std::string(folder)) / given).string();
}

// An empty result tells the caller that the word is not a command handled here. All but new and
// open read the call's design, so it must be set for them.
std::optional<agent::Outcome> command(AppState& state, const agent::Call& call) {
  const std::string_view word = call.args.command;
  if (word == "save") return answered(save_command(state, call));
  if (word == "new") return answered(state.agent_new(call.request, call.args));
  if (word == "open") return answered(state.agent_open(call.request, call.args));
  if (word == "export") return answered(state.agent_export(call.request, *call.design, call.args));
  if (word == "import") return answered(state.agent_import(call.request, *call.design, call.args.positional));
  if (word == "view") return answered(agent_view::view(state, call.args.positional, *call.design));
  return std::nullopt;
}

}  // namespace agent_files

// ---- save ----

agent::Reply AppState::agent_save(std::string_view session, DocId id) {
  using agent::refused;
  const std::string title = agent_title(id);
  const std::string who = agent_name(session);
  if (agent_files::is_assembly(*this, id)) {
    if (auto busy = agent_files::busy_refusal(*this, id)) return std::move(*busy);
    // Writes the assembly's own file; agent_save_all is the one that saves the edited designs
    // first.
    auto saved = asm_files::save_asm_quietly(*this, id);
    if (!saved) return refused(title + " wasn't saved: " + saved.error().reason, saved.error().next);
    toast_with(who + " saved " + title, std::nullopt);
    return agent::Reply::ok("saved " + title + " to " + agent::safe(*saved));
  }
  if (auto part = design_part(id); !part) return std::move(part.error());
  if (auto busy = agent_files::busy_refusal(*this, id)) return std::move(*busy);
  // A design that has never had a file can't be saved in place, and the agent is not left to pick
  // one: the user is asked.
  const auto path = files::file_of(*this, id);
  if (!path) return refused(title + " wasn't saved", "ask the user to save it (\u2318S)");
  // Checked before writing, because a save would replace what someone else has put in the file
  // since it was opened.
  if (!agent_files::disk_fine(*this, id, *path)) {
    const std::string name = agent_files::file_name(*path);
    return refused((name.empty() ? title : name) + " changed on disk since it was opened",
                   "ask the user to save it (\u2318S)");
  }
  if (!files::save_design_saying(*this, id, who + " saved")) {
    return refused(title + " wasn't saved", "ask the user to save it (\u2318S)");
  }
  return agent::Reply::ok("saved " + title + " to " + agent::safe(*path));
}

agent::Reply AppState::agent_save_as(std::string_view folder, std::string_view session, DocId id, std::string_view as,
                                     bool replace) {
  using agent::refused;
  namespace fs = std::filesystem;
  // Taken before the save, after which the design may go by its new file's name; the answer gives
  // both.
  const std::string old_title = agent_title(id);
  if (agent_files::is_assembly(*this, id) || design::design_of(*this, id) == nullptr) {
    return refused(old_title + ": save --as names a part's file; an assembly's asks about its designs",
                   "ombric save --all, or ask the user (\u21e7\u2318S)");
  }
  if (auto busy = agent_files::busy_refusal(*this, id)) return std::move(*busy);
  std::string path = agent_files::joined(folder, as);
  const std::string raw = agent_files::last_component(path);
  const auto extension = agent_files::extension_of(raw);
  // A name with no extension gets one: Plate becomes Plate.part.
  if (!extension) {
    path += ".part";
  } else if (base::utf8_error(*extension).has_value()) {
    // An extension that can't be read as text is replaced. Cutting off its length leaves the dot
    // in place, so only "part" is added.
    path = (fs::path(path).parent_path() / (raw.substr(0, raw.size() - extension->size()) + "part")).string();
  } else if (agent_files::lower_ascii(*extension) != "part") {
    // Another format is refused with a pointer to export, rather than writing a part under a
    // misleading name. PART in capitals passes and stays as typed.
    const std::string typed = agent::safe(*extension);
    return refused("save --as writes a .part, not ." + typed,
                   "ombric export '" + agent::safe(as) + "' for a ." + typed + ", or ombric save --as <name>.part");
  }
  const auto current = files::file_of(*this, id);
  // Naming the design's own file is a plain save: it needs no --replace and gets the
  // changed-on-disk check.
  if (current && agent::same_file(*current, path)) return agent_save(session, id);
  if (!agent_files::folder_of_exists(path)) {
    return refused(agent::safe(as) + ": no such folder", "ombric save --as <a path in a folder that is there>");
  }
  const std::string name = agent_files::file_name(path);
  // Comes before the --replace test, so even --replace can't write over a file that another tab
  // holds open.
  if (open_at(path)) return refused(name + " is open in another tab", "ombric save --as <another name>");
  if (agent_files::something_at(path) && !replace) {
    return refused(name + " is there already: save never writes over a file unasked",
                   "ask the user; only if they say to replace it: ombric save --as '" + agent::safe(as) + "' --replace");
  }
  // The action hands back no result, so success is read from the state afterwards: the design's
  // file must be the new path and nothing may be left unsaved. If either fails the answer points
  // to the toast.
  behind(id, [&](AppState& s) { s.run(action::Action{action::File{files::act::SaveAsTo{path}}}); });
  const auto moved = files::file_of(*this, id);
  if (moved && agent::same_file(*moved, path) && !files::unsaved(*this, id)) {
    toast_with(agent_name(session) + " saved " + name, std::nullopt);
    return agent::Reply::ok("saved " + old_title + " as " + agent::safe(path) + " \u00b7 now " + agent_title(id) + " " +
                            agent_files::slot_of(id));
  }
  return refused(old_title + " wasn't saved as " + name + " (the toast says why)", "ask the user to save it (\u21e7\u2318S)");
}

// Works in two passes: every edited design is checked first, and only then is anything written.
// The assembly's own file comes last, after the designs it is made of.
agent::Reply AppState::agent_save_all(std::string_view session, DocId assembly) {
  using agent::refused;
  const std::string title = agent_title(assembly);
  const std::string who = agent_name(session);
  if (auto busy = agent_files::busy_refusal(*this, assembly)) return std::move(*busy);
  if (auto blocked = asm_files::asm_save_blocked(*this, assembly, true); !blocked) {
    return refused(title + " wasn't saved: " + blocked.error().reason, blocked.error().next);
  }
  const auto edited = asm_files::edited_designs(*this, assembly);
  // Nothing has been written during this pass, which is what makes "nothing saved" true in both
  // refusals.
  for (const auto& [doc, path] : edited) {
    if (const auto words = busy_on(doc)) {
      return refused("The user is " + *words + " on " + agent_title(doc) + ": nothing saved",
                     "ombric wait idle, then run this again");
    }
    if (!agent_files::disk_fine(*this, doc, path)) {
      return refused(agent_files::file_name(path) + " changed on disk since it was opened: nothing saved",
                     "ask the user to save it (\u2318S)");
    }
  }
  std::vector<std::string> saved;
  // Reads saved at the moment it is called, so a failure names the designs written up to then and
  // the final answer names them all.
  const auto list = [&] {
    std::string out;
    for (const auto& t : saved) out += (out.empty() ? "" : ", ") + t;
    return out;
  };
  for (const auto& [doc, path] : edited) {
    const std::string name = agent_title(doc);
    // Stops at the first design that fails. Those before it stay saved, so the refusal lists them.
    if (!files::save_design_saying(*this, doc, who + " saved")) {
      return refused(name + " wasn't saved" + (saved.empty() ? std::string() : " (saved: " + list() + ")"),
                     "ask the user to save it (\u2318S)");
    }
    saved.push_back(name);
  }
  auto written = asm_files::save_asm_quietly(*this, assembly);
  if (!written) return refused(title + " wasn't saved: " + written.error().reason, written.error().next);
  saved.push_back(title);
  toast_with(who + " saved " + title, std::nullopt);
  return agent::Reply::ok("saved " + list() + " \u00b7 " + title + " to " + agent::safe(*written));
}

// ---- export ----

agent::Reply AppState::agent_export(const agent::Request& request, DocId id, const agent::Args& args) {
  using agent::refused;
  const std::string title = agent_title(id);
  if (agent_files::is_assembly(*this, id)) {
    return refused(title + " is an assembly: export its designs one by one",
                   "ombric export -d <one of its designs> <path>.step (ombric tree names them)");
  }
  const auto whose = design_part(id);
  if (!whose) return whose.error();
  const ombric_part::part::Part& part = **whose;
  if (args.positional.empty()) {
    return refused("export needs a path", "ombric export Bracket.step (or .stl, .3mf, .obj; a sketch: --sketch f4 Plate.dxf)");
  }
  const std::string_view word = args.positional.front();
  const std::string path = agent_files::joined(request.cwd, word);
  const std::string name = agent_files::file_name(path);
  // There is no --replace for export; an existing file or folder of that name refuses it.
  if (agent_files::something_at(path)) {
    return refused(name + " is there already: export never writes over a file",
                   "ombric export <a new name>, or ask the user to remove it");
  }
  if (!agent_files::folder_of_exists(path)) {
    return refused(agent::safe(word) + ": no such folder", "ombric export <a path in a folder that is there>");
  }
  // Branches off before the format test, since .dxf and .svg are not among the formats it knows. A
  // sketch export also skips the rebuild and broken-feature checks below.
  if (const auto sketch = args.flag("--sketch")) return agent_export_sketch(part, *sketch, path);
  const auto format = agent_files::format_of(path);
  if (!format) {
    return refused(name + ": export writes .step, .stl, .3mf or .obj (a sketch: .dxf, .svg with --sketch f4)",
                   "ombric export Bracket.step");
  }
  // Results must belong to the present features, both for the broken-feature check and for the
  // bodies written out, so a rebuild has to finish first.
  if (!settled(id)) return refused(title + " is still rebuilding", "ombric wait settled, then run this again");
  const std::size_t features = part.state.features.size();
  // Features past the rollback point don't count. With 10 features, a rollback of 4 leaves 4
  // active, and one of 12 is cut to 10 so that the loop stays inside the list.
  const std::size_t active =
      part.state.rollback ? static_cast<std::size_t>(std::min<std::uint64_t>(*part.state.rollback, features)) : features;
  std::string broken;
  // The results list may be shorter than the active features, so both lengths bound the loop.
  for (std::size_t i = 0; i < active && i < part.results.size(); ++i) {
    if (!part.results[i].error) continue;
    const std::uint64_t feature = part.state.features[i].id;
    broken += (broken.empty() ? "" : ", ") + ("f" + std::to_string(feature) + " " + agent::safe(part.feature_label(feature)));
  }
  // The exported file would lack what failed to build, so that has to be accepted openly with
  // --anyway.
  if (!broken.empty() && !args.flag("--anyway")) {
    return refused(title + " has broken features (" + broken + "): what it exports is what builds",
                   "fix them (ombric check -v), or ombric export " + agent::safe(word) + " --anyway");
  }
  std::optional<ombric_part::feature::BodyKey> body;
  if (const auto chosen = args.flag("--part")) {
    // Body keys are written with a leading b, which is cut off before parsing. Without it body
    // stays empty, so a bad spelling and an unknown body end in the same refusal.
    if (chosen->starts_with('b')) body = ombric_part::feature::BodyKey::parse(chosen->substr(1));
    if (!body || part.part_body(*body) == nullptr) {
      return refused("--part " + agent::safe(*chosen) + ": no such part of " + title, "ombric show parts");
    }
  }
  // The bytes are made in full before anything is written, so a failed conversion leaves no file
  // behind.
  const auto bytes = files::exported_bytes(part, *format, body, engine::files::title_of(path));
  if (!bytes) return refused(name + " not made \u00b7 " + bytes.error(), "ombric check -v");
  if (auto why = engine::files::write_output(files.app_dir, files::file_of(*this, id), path, *bytes,
                                             part.content_key(), true)) {
    return refused(name + " not written \u00b7 " + *why, "ask the user");
  }
  files::read_records(*this, id);
  toast_with(agent_name(request.session) + " exported " + name, std::nullopt);
  return agent::Reply::ok("exported " + title + " to " + agent::safe(path) + " (" + std::to_string(bytes->size()) +
                          " bytes)");
}

// The caller has already checked that the path is free and its folder exists. Here the file kind
// is settled first, then the sketch is found, and it is written at the units' scale.
agent::Reply AppState::agent_export_sketch(const ombric_part::part::Part& part, std::string_view sketch,
                                           std::string_view path) {
  using agent::refused;
  const std::string name = agent_files::file_name(path);
  const std::string raw = agent_files::last_component(path);
  const auto extension = agent_files::extension_of(raw);
  const std::string kind = extension ? agent_files::lower_ascii(*extension) : std::string();
  if (kind != "dxf" && kind != "svg") {
    return refused(name + ": a sketch goes out as .dxf or .svg", "ombric export --sketch f4 Plate.dxf");
  }
  // One refusal serves each way of missing a sketch: a word not of the form f4, an id the part
  // doesn't have, a feature of another kind, and a sketch feature with no sketch in it.
  const agent::Reply none = refused("--sketch " + agent::safe(sketch) + ": no such sketch", "ombric tree");
  const auto feature = sketch.starts_with('f') ? base::parse_whole<std::uint64_t>(sketch.substr(1)) : std::nullopt;
  if (!feature) return none;
  const auto at = part.state.find(*feature);
  if (!at) return none;
  const auto* drawn = part.state.features[*at].kind.as<ombric_part::feature::FeatureKind::Sketch>();
  if (drawn == nullptr || drawn->sketch == nullptr) return none;
  // The scaling below changes coordinates, so it works on a copy and the design's sketch keeps its
  // own.
  ombric_sketch::model::Sketch copy = *drawn->sketch;
  const std::vector<std::uint64_t> all(copy.entities.ids.begin(), copy.entities.ids.end());
  sketch::io::scale(copy, all, design::unit_factor(part.state.meta.units));
  const std::string text = kind == "svg" ? copy.export_svg(false) : copy.export_dxf(false);
  if (auto written = cadkernel::vfs::backend()->write_new(std::string(path), cadkernel::vfs::Bytes(text.begin(), text.end()));
      !written) {
    return refused(name + " not written \u00b7 " + ombric_core::messages::io_why(written.error()), "ask the user");
  }
  return agent::Reply::ok("exported " + agent::safe(sketch) + " to " + agent::safe(path) + " (" +
                          std::to_string(text.size()) + " bytes)");
}

// ---- import ----

agent::Reply AppState::agent_import(const agent::Request& request, DocId id, std::span<const std::string_view> words) {
  using agent::refused;
  const std::string title = agent_title(id);
  if (agent_files::is_assembly(*this, id)) {
    return refused(title + " is an assembly: import into a design, then place it",
                   "ombric import -d <a design> <file>.step, then ombric do -d <the assembly> 'asm.insert design=<the design>'");
  }
  const auto whose = design_part(id);
  if (!whose) return whose.error();
  if (auto busy = agent_files::busy_refusal(*this, id)) return std::move(*busy);
  if (words.empty()) return refused("import needs a STEP or 3MF file", "ombric import motor.step");
  const std::string path = agent_files::joined(request.cwd, words.front());
  const std::string name = agent_files::file_name(path);
  auto read = files::read_step(path);
  if (!read) return refused(name + " can't come in \u00b7 " + read.error(), "a .step, .stp or .3mf file");
  // The design's units set how incoming solids are scaled. It is read once, so all solids of a
  // file get the same factor.
  const double factor = design::unit_factor((*whose)->state.meta.units);
  std::vector<cadkernel::topo::Solid> solids;
  std::vector<std::optional<std::string>> names;
  solids.reserve(read->size());
  names.reserve(read->size());
  for (auto& [given, solid] : *read) {
    // Scaled about the origin, so positions shrink or grow with sizes and the solids keep their
    // arrangement. At a factor of 25.4, a length of 50.8 comes in as 2. One solid that fails
    // refuses the import before the design has been touched.
    auto scaled = cadkernel::ops::transform::scale(solid, {0, 0, 0}, 1.0 / factor);
    if (!scaled) return refused(name + " can't come in \u00b7 " + scaled.error().display(), "ask the user");
    solids.push_back(std::move(*scaled));
    // Names and solids are pushed in pairs, so names[i] belongs to solids[i]; a solid without a
    // name keeps an empty entry to hold its place.
    names.push_back(std::move(given));
  }
  const std::string stem = engine::files::title_of(path);
  const std::string step = "Import " + stem;
  const std::string who = agent_name(request.session);
  // Read before the edit, which moves it on; agent_stepped needs the revisions from both sides.
  const std::uint64_t before = (*whose)->revision;
  // All the solids go in as one Import feature in one step, so a single undo takes the whole file
  // out again.
  auto made = design::edit_part_in(
      *this, id, step, who, who + " \u00b7 " + step, std::nullopt,
      design::Imported{stem, ombric_part::feature::FeatureKind::import(stem, std::move(solids)), {}, std::move(names)});
  if (!made) return refused(name + " can't come in \u00b7 " + made.error(), "ask the user");
  // The design is looked up anew after the edit instead of going through the earlier pointer.
  // Should it not be found, the old revision and an empty label are used.
  const auto* engine = design::design_of(*this, id);
  const std::uint64_t after = engine != nullptr ? engine->part().revision : before;
  agent_stepped(request.session, id, before, after);
  const std::string label = engine != nullptr ? agent::safe(engine->part().feature_label(*made)) : std::string();
  // Follows the form of do's answer: for motor.step as feature 7 it holds "Import motor" in quotes
  // and then +f7 with the feature's label.
  return agent::Reply::ok("ok @" + std::to_string(after) + " " + title + " \"" + agent::safe(step) + "\": +f" +
                          std::to_string(*made) + " " + label);
}

}  // namespace tarnel_fe::state
