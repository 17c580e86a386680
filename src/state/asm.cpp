// The front assembly's engine and picks, and the one edit step every part edit goes through.
#include "tarnel_fe/state/asm.hpp"

#include <algorithm>
#include <utility>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/solver.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state::asm_ {

namespace {

namespace oa = ombric_assembly::assembly;
using document::Item;

constexpr std::string_view kUndoButton = "Undo \u2318Z";

// The map owns the engine and this is a borrowed pointer, null for a tab that isn't an assembly. A
// const state still gives a mutable engine; asm_ and asm_of add the const back, while asm_mut
// passes it on for editing.
AsmDoc* engine_of(const AppState& state, DocId id) {
  const auto at = state.assemblies.find(id);
  return at == state.assemblies.end() ? nullptr : at->second.get();
}

// The Mate command's mates being edited, while it is open on the front tab.
std::optional<std::vector<std::uint64_t>> mate_open_here(const AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || !state.seams.assembly.mate_open) return std::nullopt;
  auto open = state.seams.assembly.mate_open(state);
  // The seam's answer counts only if it is about the front tab and Mate is the armed command
  // there, so mates being edited on another tab don't add badges here.
  if (!open || open->first != doc->id || !doc->armed || doc->armed->command != "Mate") return std::nullopt;
  return std::move(open->second);
}

// Adds to what `out` already holds and doesn't look for repeats; a mate the facts don't know adds
// nothing.
void append_mate_parts(const AsmDoc* engine, std::uint64_t mate, std::vector<std::uint64_t>& out) {
  if (engine == nullptr) return;
  const auto& mates = engine->facts.mates;
  const auto at = std::ranges::find(mates, mate, &engine::asm_::MateFact::id);
  if (at != mates.end()) out.insert(out.end(), at->parts.begin(), at->parts.end());
}

}  // namespace

const AsmDoc* asm_(const AppState& state) {
  const auto* doc = state.front_doc();
  return doc == nullptr ? nullptr : engine_of(state, doc->id);
}

AsmDoc* asm_mut(AppState& state) {
  const auto* doc = state.front_doc();
  return doc == nullptr ? nullptr : engine_of(state, doc->id);
}

const AsmDoc* asm_of(const AppState& state, DocId id) { return engine_of(state, id); }

// One part gives its quoted name, and any other number gives a count such as '3 parts'. The text
// goes into undo labels, so callers ask for it before the edit changes the name.
std::string named(const AppState& state, std::span<const std::uint64_t> parts) {
  if (parts.size() != 1) return std::to_string(parts.size()) + " parts";
  std::string name;
  if (const auto* engine = asm_(state)) {
    const auto& facts = engine->facts.parts;
    const auto at = std::ranges::find(facts, parts.front(), &engine::asm_::PartFact::id);
    if (at != facts.end()) name = at->name;
  }
  return "'" + name + "'";
}

std::vector<std::uint64_t> picked_occurrences(const AppState& state) {
  std::vector<std::uint64_t> out;
  const auto* engine = asm_(state);
  const auto* doc = state.front_doc();
  if (engine == nullptr || doc == nullptr) return out;
  for (const auto& part : engine->facts.parts) {
    // Compares the full path of the occurrence, so a picked face or edge of a part doesn't count
    // as picking the part. The result follows the order of the facts, not the order of picking.
    const Item whole{Item::Occurrence{part.path}};
    if (std::ranges::find(doc->selection, whole) != doc->selection.end()) out.push_back(part.id);
  }
  return out;
}

// Drops selected occurrences and mates that the facts no longer list. It has to run after the
// facts are renewed; other kinds of item stay as they are.
void prune_asm_selection(AppState& state) {
  const auto* engine = asm_(state);
  auto* doc = state.front_doc();
  if (engine == nullptr || doc == nullptr || doc->selection.empty()) return;
  const auto& facts = engine->facts;
  std::erase_if(doc->selection, [&](const Item& item) {
    if (const auto* o = std::get_if<Item::Occurrence>(&item.value)) {
      return std::ranges::none_of(facts.parts, [&](const auto& p) { return p.path == o->path; });
    }
    if (const auto* m = std::get_if<Item::Mate>(&item.value)) {
      return std::ranges::none_of(facts.mates, [&](const auto& f) { return f.id == m->id; });
    }
    return false;
  });
}

// No value means every part wears its badge, while an empty list means none does. Otherwise the
// list covers what is selected, hovered or being edited in Mate, and an id can appear in it more
// than once.
std::optional<std::vector<std::uint64_t>> badged(const AppState& state) {
  using prefs::Badges;
  if (state.settings.badges == Badges::Always) return std::nullopt;
  std::vector<std::uint64_t> out;
  if (state.settings.badges == Badges::Never) return out;
  const auto* doc = state.front_doc();
  if (doc == nullptr) return out;
  const auto* engine = asm_(state);
  const auto add = [&](const Item& item) {
    if (const auto* o = std::get_if<Item::Occurrence>(&item.value)) {
      // Only the first id of the path is used, so a pick inside a subassembly with path 4, 9
      // badges part 4.
      if (!o->path.empty()) out.push_back(o->path.front());
    } else if (const auto* p = std::get_if<Item::OccurrencePick>(&item.value)) {
      if (!p->path.empty()) out.push_back(p->path.front());
    } else if (const auto* m = std::get_if<Item::Mate>(&item.value)) {
      append_mate_parts(engine, m->id, out);
    }
  };
  for (const Item& item : doc->selection) add(item);
  if (doc->hovered) add(*doc->hovered);
  if (engine != nullptr) {
    if (const auto editing = mate_open_here(state)) {
      for (const std::uint64_t mate : *editing) append_mate_parts(engine, mate, out);
    }
  }
  return out;
}

// Runs the operation on a scratch assembly, solves it and applies the solution in one transaction,
// so a refusal from any of the three is shown as the reason and the steps after it are skipped. An
// assembly still opening refuses at once.
void edit_asm(AppState& state, std::string label, const Operation& operation) {
  auto* engine = asm_mut(state);
  if (engine == nullptr) return;
  if (!engine->doc) {
    state.run(action::Refuse{engine->still_opening()});
    return;
  }
  auto& doc = *engine->doc;
  const std::uint64_t was = doc.assembly.revision;
  auto& library = doc.library;
  ombric_assembly::solver::Solution solved;
  auto done =
      doc.assembly.transaction_as(label, std::nullopt, [&](oa::Assembly& scratch) -> std::expected<void, std::string> {
        // An operation returns a reason when it refuses and nothing when it succeeds, the reverse
        // of the expected that the transaction wants.
        if (auto refused = operation(scratch)) return std::unexpected(*refused);
        solved = ombric_assembly::solver::solve(scratch, library);
        return scratch.apply(solved);
      });
  if (!done) {
    state.run(action::Refuse{std::move(done.error())});
    return;
  }
  // The solution is handed over only after the transaction has gone through, which is why it is
  // declared outside the lambda.
  doc.solved_as(std::move(solved));
  // Counts every accepted edit, even one that leaves the revision alone. The generation seam
  // reports this number to tell whether the assembly has moved on.
  engine->edits += 1;
  engine->redraw();
  prune_asm_selection(state);
  // An edit that left the assembly as it was keeps no step of its own: an undo step here would take back an
  // older one.
  if (doc.assembly.revision == was) return;
  // Built before the next line moves the label away.
  auto undo = design::said_with(design::mixed_list(), "Undid", label);
  state.record_toast_as(std::string(kUndoButton), history::AssemblyStep{true}, std::move(label), std::move(undo));
}

// Each kind of action ends in a shared step that takes a list of parts or in edit_asm, so undo,
// solving and refusals work the same from here as from elsewhere.
void asm_part(AppState& state, std::uint64_t part, const PartAction& action) {
  const std::uint64_t one[] = {part};
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, PartAction::Fix>) {
          fix_parts(state, one, a.fix);
        } else if constexpr (std::is_same_v<A, PartAction::Show>) {
          show_parts(state, one, a.show);
        } else if constexpr (std::is_same_v<A, PartAction::Suppress>) {
          const bool suppress = a.suppress;
          edit_asm(state, std::string(suppress ? "Suppress " : "Unsuppress ") + named(state, one),
                   [part, suppress](oa::Assembly& working) -> std::optional<std::string> {
                     if (auto set = working.set_suppressed(part, suppress); !set) return std::move(set.error());
                     return std::nullopt;
                   });
        } else if constexpr (std::is_same_v<A, PartAction::Delete>) {
          delete_parts(state, one);
        } else if constexpr (std::is_same_v<A, PartAction::Duplicate>) {
          auto picked = picked_occurrences(state);
          // Duplicating a part that belongs to the selection duplicates the whole selection, and
          // any other part goes alone. With 3 and 5 picked, asking on 5 copies both, and asking on
          // 7 copies only 7.
          if (std::ranges::find(picked, part) == picked.end()) picked = {part};
          duplicate_parts(state, std::move(picked));
        } else if constexpr (std::is_same_v<A, PartAction::Rename>) {
          const auto first = a.name.find_first_not_of(" \t\n\r\f\v");
          // A name of nothing but white space is dropped without a message and the part keeps its
          // old one. Otherwise the ends are trimmed, so '  Bolt ' becomes 'Bolt'.
          if (first == std::string::npos) return;
          const auto last = a.name.find_last_not_of(" \t\n\r\f\v");
          std::string name = a.name.substr(first, last - first + 1);
          auto label = "Rename " + named(state, one) + " \u2192 '" + name + "'";
          edit_asm(state, std::move(label), [part, name](oa::Assembly& working) -> std::optional<std::string> {
            // The id is turned into an index inside the edit, against the state about to be
            // changed, because the index is only good for that state.
            const auto at = oa::instance_index(working.state, part);
            if (!at) return std::move(at.error());
            auto renamed = working.transact_as([&](oa::State& s) -> std::expected<void, std::string> {
              s.instances[*at].name = name;
              return {};
            });
            if (!renamed) return std::move(renamed.error());
            return std::nullopt;
          });
        } else {
          // A new kind of action without a branch above fails to compile here instead of being
          // taken for Open.
          static_assert(std::is_same_v<A, PartAction::Open>);
          open_part_design(state, part);
        }
      },
      action.what);
}

}  // namespace tarnel_fe::state::asm_
