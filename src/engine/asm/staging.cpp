// Live edits applied at once as unlabelled steps over a remembered assembly, committed as one labelled step
// or put back whole; the engine's undo, which never undoes an unlabelled step on its own.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "ombric_assembly/smart.hpp"
#include "ombric_assembly/solver.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace tarnel_fe::engine::asm_ {

namespace ad = ombric_core::assembly_doc;
namespace oa = ombric_assembly::assembly;

namespace {

using Placed = std::expected<std::uint64_t, std::string>;  // the mates the placement added

// Works the proposal out again from the ray and flip stored in the seat, so it depends on the
// assembly at this moment and not on an earlier snap() answer. Returns the number of mates in the
// proposal, or an error when there is none or it does not apply.
Placed seat_snapped(ad::AssemblyDocument& doc, const Placing& placing, const std::string& relative,
                    const Seat::Snapped& seat) {
  const auto source = ombric_assembly::model::Source::part(placing.part.state.meta.id, relative);
  const auto proposal = ombric_assembly::smart::suggest_drop_flipped(doc.assembly, doc.library, source, placing.name,
                                                                     seat.origin, seat.direction, seat.flipped);
  if (!proposal) return std::unexpected(std::string("Nothing to seat it in there"));
  if (auto applied = doc.assembly.apply_preview(*proposal); !applied) return std::unexpected(applied.error());
  return proposal->mates.size();
}

// Inserts the design at a point with default axes. Naming, fixing and solving run inside the same
// unlabelled transaction, because take_back() removes a hover with a single undo_edit(). It adds
// no mates itself, so success returns 0.
Placed seat_inserted(ad::AssemblyDocument& doc, const Placing& placing, const std::string& relative,
                     cadkernel::math::Vec3 at, bool fix) {
  const bool by_design = ad::named_by_design(placing.part);
  auto& library = doc.library;
  auto done = doc.assembly.transaction_as(std::nullopt, std::nullopt,
                                          [&](oa::Assembly& scratch) -> std::expected<void, std::string> {
    cadkernel::math::Frame placement;
    placement.o = at;
    auto inserted = scratch.insert_design(placing.part, relative, placement);
    if (!inserted) return std::unexpected(inserted.error());
    const auto& ids = inserted->instances;
    // The given name is used only when the insertion made exactly one instance and the design goes
    // by its own name. With several instances one name could not fit them all.
    if (ids.size() == 1 && by_design) {
      const std::uint64_t id = ids.front();
      auto named = scratch.transaction_as(std::nullopt, std::nullopt,
                                          [&](oa::Assembly& inner) -> std::expected<void, std::string> {
        auto& list = inner.state.instances;
        const auto it = std::ranges::find(list, id, &ombric_assembly::model::Instance::id);
        if (it == list.end()) return std::unexpected(fmt::format("no instance {}", id));
        it->name = placing.name;
        return {};
      });
      if (!named) return named;
    }
    if (fix && !ids.empty()) {
      // Only the first inserted instance is fixed, and before the solve, so that the solver
      // already sees it as fixed.
      if (auto fixed = scratch.set_fixed(ids.front(), true); !fixed) return fixed;
    }
    const auto solution = ombric_assembly::solver::solve(scratch, library);
    return scratch.apply(solution);
  });
  if (!done) return std::unexpected(done.error());
  return 0;
}

}  // namespace

// Removes the hovered placement, if there is one, and keeps the placements already staged.
void AsmDoc::take_back() {
  if (!staged || !staged->hover) return;
  staged->hover.reset();
  if (doc) (void)doc->assembly.undo_edit();
  // With nothing kept, the staging has no more purpose and the remembered assembly is put back
  // whole. Otherwise the single undo above is enough. Both branches end in a redraw.
  if (staged->kept == 0) {
    cancel_staged();
  } else {
    redraw();
  }
}

// Places a part live and returns the ids of the new instances. A hover is replaced by the next
// call or taken back on commit, while a kept placement stays until the staging is committed or
// cancelled.
std::expected<std::vector<std::uint64_t>, std::string> AsmDoc::stage(const Placing& placing, const Seat& seat,
                                                                     bool hover) {
  // Has to come first: it may end the staging altogether, and the choice below of whether to
  // remember the assembly depends on that.
  take_back();
  if (!doc) return std::unexpected(still_opening());
  doc->hold_design_with(placing.path, placing.part, placing.pictures);
  if (placing.key) {
    keys[ad::normalize(placing.path)] = *placing.key;
    fed[*placing.key] = placing.part.revision;
  }
  const std::string relative = ad::relative(doc->folder, placing.path);
  // The copy is made only when no staging is open, and before the seat changes the document. Later
  // placements keep the first copy, so a cancel goes back to the state before all of them.
  auto before = staged ? std::optional<oa::Assembly>{} : std::optional<oa::Assembly>{doc->assembly};
  std::unordered_set<std::uint64_t> had;
  // New instances are found by comparing ids before and after, which works the same for all three
  // kinds of seat.
  for (const auto& i : doc->assembly.state.instances) had.insert(i.id);

  Placed placed_mates = std::visit(
      [&](const auto& s) -> Placed {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Seat::Snapped>) {
          return seat_snapped(*doc, placing, relative, s);
        } else if constexpr (std::is_same_v<S, Seat::At>) {
          return seat_inserted(*doc, placing, relative, s.point, false);
        } else {
          return seat_inserted(*doc, placing, relative, {}, true);
        }
      },
      seat.kind);
  // A failed first placement returns before `staged` is set, so it opens no staging.
  if (!placed_mates) return std::unexpected(placed_mates.error());

  std::vector<std::uint64_t> added;
  for (const auto& i : doc->assembly.state.instances) {
    if (!had.contains(i.id)) added.push_back(i.id);
  }
  // `before` holds a value exactly when `staged` is empty, as nothing in between changes `staged`.
  // That makes the dereference valid.
  if (!staged) staged = Staging{std::move(*before), std::nullopt, 0, 0, 0};
  if (hover) {
    staged->hover = added;
    staged->hover_mates = *placed_mates;
  } else {
    staged->kept += 1;
    staged->mates += *placed_mates;
  }
  redraw();
  return added;
}

// Turns the kept placements into one labelled step: after three kept parts, a single undo removes
// all three. With nothing staged it succeeds and changes nothing.
std::expected<void, std::string> AsmDoc::commit_staged(std::string_view label) {
  // A part that only hovers must not be committed. If it was the only one, this also ends the
  // staging and the check below returns.
  take_back();
  auto staging = std::exchange(staged, std::nullopt);
  if (!staging) return {};
  if (!doc) return std::unexpected(still_opening());
  // Puts the remembered assembly back and takes the edited one out, so the transaction runs from
  // the state before staging straight to the final one.
  auto live = std::exchange(doc->assembly, std::move(staging->before));
  auto done = doc->assembly.transaction_as(std::string(label), std::nullopt,
                                           [&live](oa::Assembly& scratch) -> std::expected<void, std::string> {
                                             scratch = std::move(live);
                                             return {};
                                           });
  if (done) edits += 1;
  // Needed on failure as well, since the exchange above has already changed the document.
  redraw();
  return done;
}

// Puts the remembered assembly back as a whole object, its undo and redo lists included.
void AsmDoc::cancel_staged() {
  auto staging = std::exchange(staged, std::nullopt);
  if (!staging) return;
  if (doc) doc->assembly = std::move(staging->before);
  redraw();
}

// Moves one step between the two lists and returns its label. Undo and redo share the code, with
// `from` and `to` swapped. An empty list, or an unlabelled step on top, gives nullopt and changes
// nothing.
std::optional<std::string> AsmDoc::undo(bool redo) {
  if (!doc) return std::nullopt;
  auto& assembly = doc->assembly;
  auto& from = redo ? assembly.redo : assembly.undo;
  auto& to = redo ? assembly.undo : assembly.redo;
  if (from.empty() || !from.back().label) return std::nullopt;
  auto step = std::move(from.back());
  from.pop_back();
  // Copied before the label is moved into the opposite list, because the caller gets it back.
  std::string label = *step.label;
  // The current state must be saved here before the next statement overwrites it.
  to.push_back(oa::Step{std::move(assembly.state), std::move(step.label), std::move(step.detail)});
  assembly.state = std::move(step.state);
  // Going back also counts up, so a revision marks a change and not a position in the history.
  assembly.revision += 1;
  edits += 1;
  fed.clear();
  redraw();
  return label;
}

void AsmDoc::steps_start_here() {
  if (!doc) return;
  // Swaps the assembly for one read back from its own text. If the text does not read back, the
  // present assembly stays with its steps.
  auto again = oa::Assembly::from_text(doc->assembly.to_text());
  if (again) doc->assembly = std::move(*again);
}

std::optional<std::uint64_t> AsmDoc::revision() const {
  if (!doc) return std::nullopt;
  return doc->assembly.revision;
}

}  // namespace tarnel_fe::engine::asm_
