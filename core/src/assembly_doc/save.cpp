// Saving an open assembly: the plan of which files a save writes, writing it, and bringing the document up
// to date afterwards with its history carried to the new folder.
#include <algorithm>

#include "base/utf8.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/messages.hpp"

namespace ombric_core::assembly_doc {
namespace {

using ombric_assembly::assembly::Assembly;
using ombric_assembly::files::RebaseIssue;
using Renames = std::vector<std::pair<std::string, std::string>>;

// Equality is taken from the component order, so "/a//b" equals "/a/b". ".." isn't folded, which
// is why callers normalise first.
bool save_same_path(std::string_view a, std::string_view b) {
  const PathOrder less;
  return !less(a, b) && !less(b, a);
}

// Designs made inside an assembly live under this folder until they are saved.
bool save_untitled(std::string_view normalised) {
  // The text must be normalised already, or "/untitled/../a" would count as being under the
  // folder.
  constexpr std::string_view kUntitled = "/untitled";
  return normalised.starts_with(kUntitled) &&
         (normalised.size() == kUntitled.size() || normalised[kUntitled.size()] == '/');
}

// The path's last component when it is a name (not the root, "." or "..").
std::optional<std::string_view> save_last_name(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  // Trailing slashes are gone by now, so "/a/b/" gives "b". The root keeps its one slash, leaves
  // nothing after it and gives no name.
  const auto slash = path.rfind('/');
  const auto last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return last;
}

// The last name without its extension; empty when the path ends in no name.
std::string save_stem(std::string_view path) {
  const auto last = save_last_name(path);
  return last ? ombric_assembly::resolve::titled("", *last) : std::string();
}

// The link is resolved against the document's folder even when the instance comes from another
// assembly, so that assembly's links must be relative to the same folder.
std::string save_resolved(const AssemblyDocument& doc, const ombric_assembly::model::Instance& instance) {
  return normalize(ombric_assembly::files::joined(doc.folder, instance.source.path()));
}

// A folder, or a file with something in it; an empty file may be written over.
bool save_holds_content(std::string_view path) {
  // A path with no metadata counts as free.
  const auto meta = cadkernel::vfs::backend()->metadata(std::string(path));
  return meta && (meta->is_dir || meta->len > 0);
}

std::string save_no_file_yet(std::string_view name, std::string_view design) {
  return std::string(name) + " uses " + save_stem(design) + ", which has no file yet · Save All";
}

// The oldest undone step made current again, as an edit would have made it.
void save_redo(Assembly& assembly) {
  // The redo list mustn't be empty. The current state goes onto the undo list with the step's
  // labels before the step's state takes its place.
  auto step = std::move(assembly.redo.back());
  assembly.redo.pop_back();
  assembly.undo.push_back(
      ombric_assembly::assembly::Step{std::move(assembly.state), std::move(step.label), std::move(step.detail)});
  assembly.state = std::move(step.state);
  ++assembly.revision;
}

// One state of the history as it is after the move: its text read back and re-expressed for the folder.
struct SaveKeptState {
  Assembly assembly;
  std::optional<std::string> label;
  std::optional<std::string> detail;
};

// The document's history, read again for the new folder and leading up to `fresh`; none when any state
// fails to come through or the outcome doesn't write as `fresh` does.
std::optional<Assembly> save_history_for(const AssemblyDocument& doc, const Assembly& fresh, std::string_view folder,
                                         const Renames& renames) {
  // Works on a copy, so giving up at any point leaves the document as it was.
  Assembly current = doc.assembly;
  std::size_t redone = 0;
  // Redoing everything puts the whole history into one undo list; `redone` remembers how many
  // steps to take back at the end.
  while (!current.redo.empty()) {
    save_redo(current);
    ++redone;
  }
  if (current.undo.empty()) return std::nullopt;
  // One state's text; the history stays out of it.
  Assembly bare;
  // The values kept beside the state come from the document once and serve for every state, which
  // alone is swapped in below.
  bare.last_paths = current.last_paths;
  bare.check_results = current.check_results;
  bare.taken = current.taken;
  bare.next = current.next;
  bare.old_names = current.old_names;
  const auto reexpressed = [&](ombric_assembly::assembly::State state) -> std::optional<Assembly> {
    bare.state = std::move(state);
    // Each state passes through its written form, then gets the same folder change and renames as
    // the saved assembly. Last paths aren't updated here; they are set from `fresh` at the end.
    auto read = Assembly::from_text(bare.to_text());
    if (!read) return std::nullopt;
    auto moved = doc.expressed(*read, folder, renames, false);
    if (!moved) return std::nullopt;
    return std::move(moved->first);
  };
  // Newest first: each state with the labels of the step that led to it.
  std::vector<SaveKeptState> states;
  states.reserve(current.undo.size() + 1);
  // An undo entry holds the state before its step, so state k takes its labels from entry k - 1.
  // With two entries, k runs 2, 1, 0: the current state, then both stored ones, the oldest having
  // no labels.
  for (std::size_t k = current.undo.size() + 1; k-- > 0;) {
    auto state = std::move(k == current.undo.size() ? current.state : current.undo[k].state);
    auto moved = reexpressed(std::move(state));
    if (!moved) return std::nullopt;
    std::optional<std::string> label;
    std::optional<std::string> detail;
    if (k > 0) {
      label = current.undo[k - 1].label;
      detail = current.undo[k - 1].detail;
    }
    states.push_back({std::move(*moved), std::move(label), std::move(detail)});
  }
  // Oldest first from here on. With five states and two redone steps, index 5 - 1 - 2 = 2 is the
  // state that was current before the save.
  std::ranges::reverse(states);
  // The state that was current before the save is the one just written.
  states[states.size() - 1 - redone].assembly = fresh;
  // The oldest state is the start without history; replaying the others as transactions builds the
  // undo list again with its labels.
  auto out = Assembly::from_text(states.front().assembly.to_text());
  if (!out) return std::nullopt;
  for (std::size_t k = 1; k < states.size(); ++k) {
    auto& kept = states[k].assembly;
    auto applied = out->transaction_as(std::move(states[k].label), std::move(states[k].detail),
                                       [&](Assembly& scratch) -> std::expected<void, std::string> {
                                         scratch.state = std::move(kept.state);
                                         // The larger value wins, so replaying a state never
                                         // lowers `next`.
                                         scratch.next = std::max(scratch.next, kept.next);
                                         return {};
                                       });
    if (!applied) return std::nullopt;
  }
  // Undoing the same number of steps returns to the saved state and leaves the later ones
  // available to redo.
  for (std::size_t k = 0; k < redone; ++k)
    if (!out->undo_edit()) return std::nullopt;
  for (const auto& instance : out->state.instances) (void)out->set_last_path(instance.id, fresh.last_path(instance.id));
  // The carried history is accepted only if its current state writes exactly the text of `fresh`.
  // Otherwise the caller goes on without history.
  if (out->to_text() != fresh.to_text()) return std::nullopt;
  return std::move(*out);
}

}  // namespace

std::string Saving::content() const {
  if (const auto* text = std::get_if<Text>(&kind)) return text->text;
  const auto& design = std::get<Design>(kind);
  // The part and its pictures are held apart in memory and joined only when the content is
  // written.
  return picture::text_with(design.part.text(true), design.pictures);
}

std::vector<NewDesign> new_designs_of(const AssemblyDocument& doc, const Assembly& assembly, std::string_view target) {
  // Proposals go into the folder of the assembly's own target; nothing is written here.
  const auto folder = ombric_assembly::files::parent(canonical(target));
  std::vector<NewDesign> out;
  for (const auto& instance : assembly.state.instances) {
    auto design = save_resolved(doc, instance);
    if (!save_untitled(design)) continue;
    // A design placed by several instances is proposed once.
    if (std::ranges::any_of(out, [&](const NewDesign& listed) { return save_same_path(listed.design, design); }))
      continue;
    const auto wanted = ombric_assembly::files::joined(folder, save_last_name(design).value_or(""));
    // A candidate is taken if it holds content on disk or was already given to an earlier design
    // in this list. Two unsaved designs with the same last name therefore get different files.
    auto path = ombric_assembly::files::first_free(wanted, [&](std::string_view candidate) {
      return save_holds_content(candidate) ||
             std::ranges::any_of(out, [&](const NewDesign& listed) { return save_same_path(listed.path, candidate); });
    });
    // Must come before the next line, which moves `design` away.
    auto stem = save_stem(design);
    out.push_back({std::move(design), std::move(stem), std::move(path)});
  }
  return out;
}

std::expected<SavePlan, std::string> save_plan_of(const AssemblyDocument& doc, const Assembly& assembly,
                                                  std::string_view target_path, const Renames& renames, bool remember) {
  // Checks everything and builds the plan in memory, without writing a file or changing the
  // document. Any refusal therefore comes before the first write.
  const auto target = canonical(target_path);
  // Used in the messages: the assembly's own name, else that of its present file, else that of the
  // target.
  const auto name = !assembly.state.name.empty() ? assembly.state.name
                    : doc.file                   ? save_stem(*doc.file)
                                                 : save_stem(target_path);
  const auto folder = ombric_assembly::files::parent(target);
  // Both sides are brought to full normalised form, so the comparisons and lookups below meet one
  // spelling.
  Renames named;
  named.reserve(renames.size());
  for (const auto& [design, file] : renames) named.emplace_back(normalize(design), canonical(file));
  for (const auto& instance : assembly.state.instances) {
    const auto design = save_resolved(doc, instance);
    if (!save_untitled(design)) continue;
    // An unsaved design without a rename would leave the written assembly linking to a file that
    // doesn't exist.
    if (std::ranges::none_of(named, [&](const auto& rename) { return save_same_path(rename.first, design); }))
      return std::unexpected(save_no_file_yet(name, design));
  }
  // The assembly's own target is entered first, so a design can overwrite neither it nor another
  // design of the same plan.
  std::vector<std::string> planned{target};
  for (const auto& [design, file] : named) {
    // Only a design held in memory has content to write under a new name.
    if (!doc.held.contains(design))
      return std::unexpected(name + " doesn't hold " + base::utf8_lossy(design) +
                             " in memory: it saves from its own file");
    if (save_untitled(file)) return std::unexpected(save_no_file_yet(name, design));
    if (std::ranges::any_of(planned, [&](const std::string& path) { return save_same_path(path, file); }))
      return std::unexpected("Two files would be saved as " + base::utf8_lossy(file));
    planned.push_back(file);
  }
  for (const auto& path : planned) {
    const auto parent = ombric_assembly::files::parent(path);
    // Missing folders aren't created; the save is refused instead.
    if (!exists(parent)) return std::unexpected(base::utf8_lossy(parent) + " isn't there");
  }
  auto moved = doc.expressed(assembly, folder, named, remember);
  if (!moved) return std::unexpected(std::move(moved.error()));
  SavePlan plan;
  plan.writes.reserve(named.size() + 1);
  // Designs come first and the assembly last. write_plan keeps this order, so a failed design
  // leaves the old assembly file in place, and saved and text_for_of rely on the last entry being
  // the assembly.
  for (const auto& [design, file] : named) {
    auto held = doc.held_design(design);
    if (!held) return std::unexpected(name + " has no design at " + base::utf8_lossy(design));
    plan.writes.emplace_back(file, Saving{Saving::Design{std::move(held->first), std::move(held->second)}});
  }
  // The text is taken before the assembly itself is moved into the plan two lines down.
  plan.writes.emplace_back(target, Saving{Saving::Text{moved->first.to_text()}});
  plan.issues = std::move(moved->second);
  plan.assembly = std::move(moved->first);
  plan.renames = std::move(named);
  plan.remember = remember;
  return plan;
}

std::expected<std::pair<std::string, std::vector<RebaseIssue>>, std::string> text_for_of(const AssemblyDocument& doc,
                                                                                         const Assembly& assembly,
                                                                                         std::string_view target,
                                                                                         bool remember) {
  // No renames are given, so an assembly that places an unsaved design gets an error here instead
  // of a text.
  auto plan = save_plan_of(doc, assembly, target, {}, remember);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto& last = std::get<Saving::Text>(plan->writes.back().second.kind);
  return std::pair{std::move(last.text), std::move(plan->issues)};
}

std::expected<void, std::string> write_plan(const SavePlan& plan) {
  const auto backend = cadkernel::vfs::backend();
  // Stops at the first failure; files written before it keep their new content.
  for (const auto& [path, saving] : plan.writes) {
    const auto content = saving.content();
    // Written beside the file and renamed over it: a write that stops midway never leaves it half written.
    if (auto written = backend->write_atomic(path, cadkernel::vfs::Bytes(content.begin(), content.end())); !written)
      return std::unexpected(picture::shown_name(path) + ": " + messages::io_why(written.error()));
  }
  return {};
}

// Brings the document in line with a plan, and is meant to follow a successful write_plan, since
// it records the text as saved without checking the disk.
void saved(AssemblyDocument& doc, SavePlan plan) {
  if (plan.writes.empty()) return;
  auto& [file, last] = plan.writes.back();
  auto* text = std::get_if<Saving::Text>(&last.kind);
  if (text == nullptr) return;
  const auto folder = ombric_assembly::files::parent(file);
  // With the same folder and no renames the links don't change, so the plan's assembly is taken as
  // it is and the library keeps what it has loaded.
  if (plan.renames.empty() && save_same_path(folder, doc.folder)) {
    doc.assembly = std::move(plan.assembly);
  } else {
    // The document continues from the written text as it reads back, or from the plan's assembly
    // if that fails.
    auto read = Assembly::from_text(text->text);
    Assembly fresh = read ? std::move(*read) : std::move(plan.assembly);
    // Must run before the folder and library are replaced below, since it resolves the old links
    // through them. Without a carried history the document starts afresh from the saved state.
    auto carried = save_history_for(doc, fresh, folder, plan.renames);
    doc.assembly = carried ? std::move(*carried) : std::move(fresh);
    // The held designs are collected while the old library is still in place, and those that were
    // saved to a file move to that path.
    std::vector<HeldDesign> kept;
    for (const auto& [key, pictures] : doc.held) {
      auto held = doc.held_design(key);
      if (!held) continue;
      const auto rename = std::ranges::find_if(
          plan.renames, [&, &held_key = key](const auto& pair) { return save_same_path(pair.first, held_key); });
      kept.push_back(
          {rename == plan.renames.end() ? key : rename->second, std::move(held->first), std::move(held->second)});
    }
    // The old library belongs to the old folder, so a new one starts empty and takes over only the
    // lightweight setting. The designs are held again after the folder is set and the old entries
    // are cleared.
    auto library = ombric_assembly::resolve::Library::new_();
    library.folder = folder;
    library.lightweight = doc.library.lightweight;
    doc.library = std::move(library);
    doc.folder = folder;
    doc.held.clear();
    for (auto& design : kept) doc.hold_design_with(design.path, std::move(design.part), std::move(design.pictures));
  }
  // The notes describe the latest save only. Each starts with the instance's base name and
  // ordinal, as in "Bracket:2: " and then the message.
  doc.save_notes.clear();
  for (const auto& issue : plan.issues) {
    const auto& instances = doc.assembly.state.instances;
    const auto at = std::ranges::find_if(instances, [&](const auto& each) { return each.id == issue.instance; });
    const auto label = at == instances.end()
                           ? std::string()
                           : ombric_assembly::assembly::base_name(*at) + ":" + std::to_string(at->ordinal);
    doc.save_notes.push_back(label + ": " + issue.message);
  }
  // `file` and `text` refer into the plan, so they are moved out only after their last use. The
  // refresh comes last, when assembly, folder and library belong together again.
  doc.file = std::move(file);
  doc.saved_text = std::move(text->text);
  doc.refresh();
}

std::optional<Assembly> saved_under(AssemblyDocument& doc, SavePlan plan, const Assembly& assembly) {
  if (plan.writes.empty()) return std::nullopt;
  // Done before saved, which changes the folder that the links of `assembly` are relative to and
  // uses up the plan. If this fails the save is still recorded, and only the returned assembly is
  // absent.
  auto moved =
      doc.expressed(assembly, ombric_assembly::files::parent(plan.writes.back().first), plan.renames, plan.remember);
  saved(doc, std::move(plan));
  if (!moved) return std::nullopt;
  return std::move(moved->first);
}

ombric_assembly::files::Pack pack_set_of(const AssemblyDocument& doc, const Assembly& assembly,
                                         std::string_view target) {
  const auto name = save_last_name(target);
  // The packed main file takes the target's name but the document's folder, so the links resolve
  // from where they are now.
  const auto main = name ? ombric_assembly::files::joined(doc.folder, *name) : doc.folder;
  // Offers the text of designs held in memory; a path that isn't held, or has nothing loaded,
  // gives no text. Subassemblies and parts are each written in their own way.
  const auto held_text = [&library = doc.library](const std::string& path) -> std::optional<std::string> {
    if (!library.held.contains(path)) return std::nullopt;
    const auto loaded = library.docs.find(path);
    if (loaded == library.docs.end() || !loaded->second) return std::nullopt;
    if (const auto* sub = std::get_if<Assembly>(&*loaded->second)) return sub->to_text();
    return std::get<ombric_part::part::Part>(*loaded->second).text(true);
  };
  return ombric_assembly::files::pack_with(assembly, main, {}, ombric_assembly::files::pack_from(held_text));
}

}  // namespace ombric_core::assembly_doc
