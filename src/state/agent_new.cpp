// The agent's new (a part or an assembly file at a path), open (a file, or a placed part's design) and
// save a copy; running something on a tab behind the user's, and finding the tab of a file.
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "agent_small.hpp"
#include "base/decimal.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/messages.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_files.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"

namespace tarnel_fe::state {

namespace agent_new {

namespace {

namespace fs = std::filesystem;
namespace vfs = cadkernel::vfs;

// Carries out the agent's file commands without moving the user off the tab in front. agent_new,
// agent_open and agent_save_copy join the typed path to the caller's folder, look at the disk
// first, and then run the ordinary file actions through behind. Those actions give nothing back
// here, so success is judged afterwards: open_at looks for a tab on the file, or the disk is
// checked for the copy. A design made or opened by its path becomes the session's target.
std::string slot_of(DocId id) { return "d" + id.slot(); }

bool has_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot in first place doesn't start an extension, so .part has none while Bracket.part does.
  return dot != std::string_view::npos && dot != 0;
}

// A placed part's word: "c", an optional "+", and a decimal number that fits in 64 bits.
std::optional<std::uint64_t> placed_part(std::string_view word) {
  if (!word.starts_with('c')) return std::nullopt;
  return base::parse_whole<std::uint64_t>(word.substr(1));
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

}  // namespace agent_new

// Runs the operation with doc's tab in front, then brings the user's tab back. With no doc, or one
// without a tab, the front stays as it is for the run. The user's tab is remembered by id rather
// than by index, since the operation may add or close tabs; when it is gone afterwards, the front
// is left where the operation put it.
void AppState::behind(std::optional<DocId> doc, const std::function<void(AppState&)>& operation) {
  const auto* was = front_doc();
  const std::optional<DocId> user = was != nullptr ? std::optional<DocId>(was->id) : std::nullopt;
  if (doc) {
    if (const auto tab = tab_of(*doc)) front = *tab;
  }
  operation(*this);
  if (user) {
    if (const auto tab = tab_of(*user)) front = *tab;
  }
}

// Compares the resolved path with each tab's recorded path, so a tab without a recorded path can't
// match. The first matching tab wins.
std::optional<DocId> AppState::open_at(std::string_view path) const {
  const std::string real = engine::files::real_path(std::string(path));
  for (const auto& tab : tabs) {
    const auto* record = files.record(tab.id);
    if (record != nullptr && record->path && agent::same_file(*record->path, real)) return tab.id;
  }
  return std::nullopt;
}

agent::Reply AppState::agent_save_copy(std::string_view folder, DocId id, std::string_view copy) {
  using agent::refused;
  const std::string path = agent_files::joined(folder, copy);
  const std::string name = agent_files::file_name(path);
  const std::string title = agent_title(id);
  if (agent_files::something_at(path)) {
    return refused(name + " is there already: a copy never writes over a file", "ombric save --copy <a new name>");
  }
  if (assemblies.contains(id)) {
    return refused(title + ": a copy of an assembly asks about its designs", "ask the user (File \u203a Save a Copy\u2026)");
  }
  if (auto part = design_part(id); !part) return std::move(part.error());
  // SaveCopyTo carries a path but no design, so the design is brought to the front for the run.
  // The action's outcome isn't returned, which is why the disk is asked next.
  behind(id, [&](AppState& s) {
    s.run(action::Action{action::File{files::act::SaveCopyTo{.path = path, .fresh = true}}});
  });
  if (agent_new::is_regular_file(path)) return agent::Reply::ok("copied " + title + " to " + agent::safe(path));
  return refused(name + " wasn't written (the toast says why)", "ask the user");
}

agent::Reply AppState::agent_new(const agent::Request& request, const agent::Args& args) {
  using agent::refused;
  if (args.positional.size() < 2) {
    return refused("new needs a kind and a path", "ombric new part Bracket.part, or ombric new asm Rig.asm");
  }
  const std::string_view kind = args.positional[0];
  if (kind != "part" && kind != "asm") {
    return refused("new " + agent::safe(kind) + ": part or asm", "ombric new part Bracket.part");
  }
  const std::string_view word = args.positional[1];
  std::string path = agent_files::joined(request.cwd, word);
  // The kind serves as the extension when the typed name has none: a part typed as Bracket becomes
  // Bracket.part, while Bracket.txt stays as typed.
  if (!agent_new::has_extension(std::filesystem::path(path).filename().string())) path += "." + std::string(kind);
  const std::string name = agent_files::file_name(path);
  const std::string typed = agent::safe(word);
  const agent::Reply taken =
      refused(name + " is there already: new never writes over a file", "ombric open " + typed + ", or a new name");
  if (agent_files::something_at(path)) return taken;
  if (!agent_files::folder_of_exists(path)) {
    return refused(typed + ": no such folder", "ombric new part <a path in a folder that is there>");
  }
  const auto from = args.flag("--from");
  // The file is made whole under its name in one step, failing when the name was taken meanwhile.
  const auto claim = [&](const std::string& text) -> std::optional<agent::Reply> {
    auto written = cadkernel::vfs::backend()->write_new(path, cadkernel::vfs::Bytes(text.begin(), text.end()));
    if (written) return std::nullopt;
    // EEXIST means something took the name between the check above and this write, so the reply is
    // the same as for a name found taken at once.
    if (written.error().os_code == EEXIST) return taken;
    return refused(name + " not written \u00b7 " + ombric_core::messages::io_why(written.error()), "ask the user");
  };
  std::optional<DocId> made;
  if (kind == "asm") {
    if (from) return refused("--from makes a part from a starter", "ombric new asm Rig.asm, then insert designs");
    if (auto failed = claim(ombric_assembly::assembly::Assembly::new_().to_text())) return std::move(*failed);
    behind(std::nullopt, [&](AppState& s) { s.run(action::Action{action::File{files::act::OpenFile{path}}}); });
    made = open_at(path);
    if (!made) return refused(name + " didn't open", "ombric ls");
  } else {
    std::optional<ombric_part::part::Part> part;
    if (from) {
      // An unknown starter name gives none and is refused before claim, so no file is left behind.
      part = engine::starter(*from);
      if (!part) {
        return refused("--from " + agent::safe(*from) + ": the part starters are Planter shelf and Enclosure",
                       "ombric new part Shelf.part --from \"Planter shelf\"");
      }
    } else {
      part = ombric_part::part::Part::new_();
    }
    // claim comes before open_part because the part's text must be read before the part is moved
    // into its tab, and because a taken name then leaves no tab behind.
    if (auto failed = claim(part->text(true))) return std::move(*failed);
    std::string stem = engine::files::title_of(path);
    behind(std::nullopt, [&](AppState& s) {
      made = design::open_part(s, std::move(stem), std::move(*part));
      // The part was opened from memory, not from the claimed file; saving it to that path ties
      // the two together, which the file_of check below relies on.
      s.run(action::Action{action::File{files::act::SaveAsTo{path}}});
    });
  }
  if (!made || !files::file_of(*this, *made)) return refused(name + " wasn't written", "ask the user");
  set_agent_target(request.session, *made);
  toast_with(agent_name(request.session) + " made " + name, std::nullopt);
  return agent::Reply::ok("new " + agent_title(*made) + " " + agent_new::slot_of(*made) + " at " + agent::safe(path) +
                          " \u00b7 using it");
}

agent::Reply AppState::agent_open(const agent::Request& request, const agent::Args& args) {
  using agent::refused;
  if (args.positional.empty()) {
    return refused("open needs a path, or a part of an assembly (c3 -d Rig)", "ombric open Bracket.part");
  }
  const std::string_view word = args.positional.front();
  const std::string typed = agent::safe(word);
  if (const auto n = agent_new::placed_part(word)) {
    DocId assembly{};
    // An assembly named with -d wins; otherwise the session's target serves, provided its tab is
    // still open and it is an assembly.
    if (const auto named = args.flag("-d", "--design")) {
      auto resolved = design_named(request.cwd, *named);
      if (!resolved) return std::move(resolved.error());
      assembly = *resolved;
    } else {
      const auto pinned = agent_target(request.session);
      if (!pinned || !tab_of(*pinned) || !assemblies.contains(*pinned)) {
        return refused("open " + typed + ": name the assembly it is in", "ombric open " + typed + " -d <the assembly>");
      }
      assembly = *pinned;
    }
    const auto engine = assemblies.find(assembly);
    if (engine == assemblies.end() || engine->second == nullptr || engine->second->doc == nullptr ||
        !engine->second->doc->source_file(*n)) {
      return refused("No part " + typed + " in " + agent_title(assembly), "ombric tree");
    }
    // open_part_design isn't asked which tab it opened, so the tab ids from before are compared
    // with those after. With no new id, the reply says the design was open already.
    std::set<DocId> before;
    for (const auto& tab : tabs) before.insert(tab.id);
    behind(assembly, [&](AppState& s) { asm_::open_part_design(s, *n); });
    std::string text = "it was open already";
    for (const auto& tab : tabs) {
      if (!before.contains(tab.id)) {
        text = agent_title(tab.id) + " " + agent_new::slot_of(tab.id);
        break;
      }
    }
    return agent::Reply::ok("opened " + typed + "'s design: " + text);
  }
  const std::string path = agent_files::joined(request.cwd, word);
  if (!agent_new::is_regular_file(path)) return refused(typed + ": no such file", "ombric ls, or a path from your folder");
  // A file with a tab isn't opened a second time; the session's target just moves to that tab, and
  // the user's front stays.
  if (const auto open = open_at(path)) {
    set_agent_target(request.session, *open);
    return agent::Reply::ok(agent_title(*open) + " is open already: " + agent_new::slot_of(*open) + " \u00b7 using it");
  }
  behind(std::nullopt, [&](AppState& s) { s.run(action::Action{action::File{files::act::OpenFile{path}}}); });
  const auto opened = open_at(path);
  if (!opened) return refused(agent_files::file_name(path) + " didn't open (the toast says why)", "ombric ls");
  set_agent_target(request.session, *opened);
  return agent::Reply::ok("opened " + agent_title(*opened) + " " + agent_new::slot_of(*opened) + " \u00b7 using it");
}

}  // namespace tarnel_fe::state
