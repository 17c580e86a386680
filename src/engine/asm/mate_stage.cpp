// The mate a draft means, worked out from its picks or from the mates it edits, previewed on copies of the
// committed assembly and staged in the document while it holds; its commit; and the one-word suggestion.
#include <algorithm>
#include <unordered_map>

#include "ombric_assembly/readings.hpp"
#include "ombric_assembly/sentences.hpp"
#include "ombric_assembly/solver.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace tarnel_fe::engine::asm_ {

namespace am = ombric_assembly::model;
namespace oa = ombric_assembly::assembly;
namespace pv = ombric_assembly::preview;
namespace rd = ombric_assembly::readings;
namespace rs = ombric_assembly::resolve;
using ombric_part::interface::Connector;

namespace {

// A linear search for a single id; MateIndex serves lists.
const am::Mate* mate_in(const oa::State& state, std::uint64_t id) {
  const auto at = std::ranges::find(state.mates, id, &am::Mate::id);
  return at == state.mates.end() ? nullptr : &*at;
}

// The mates of a state by id, built once for lists of ids; the first mate of an id wins.
class MateIndex {
 public:
  // Keeps a view of the state's mates, not a copy, so the state must outlive the index and its
  // mate list must not change meanwhile. Pointers from find lead into that same list.
  explicit MateIndex(const oa::State& state) : mates_(state.mates) {
    at_.reserve(mates_.size());
    for (std::size_t i = 0; i < mates_.size(); ++i) at_.try_emplace(mates_[i].id, i);
  }
  const am::Mate* find(std::uint64_t id) const {
    const auto at = at_.find(id);
    return at == at_.end() ? nullptr : &mates_[at->second];
  }

 private:
  std::span<const am::Mate> mates_;
  std::unordered_map<std::uint64_t, std::size_t> at_;
};

// "face", "edge", or "face or edge" for any other reference.
std::string_view reference_word(const am::ConnRef& end) {
  if (const auto* adhoc = std::get_if<am::Target::Adhoc>(&end.target.kind)) {
    if (std::holds_alternative<Connector::Face>(adhoc->connector.kind)) return "face";
    if (std::holds_alternative<Connector::Edge>(adhoc->connector.kind)) return "edge";
  }
  return "face or edge";
}

// What one branch of staging worked out.
struct Worked {
  std::vector<pv::Preview> previews;
};

// Turns two picks into one previewed mate. Each early return leaves worked empty, which stage_mate
// takes as nothing to stage, while the view keeps the words gathered so far.
void new_mate(AsmDoc& engine, const mate::MateDraft& draft, const oa::Assembly& base, const rs::Resolved& resolved,
              mate::MateView& view, Worked& worked) {
  auto& doc = *engine.doc;
  std::vector<am::ConnRef> ends;
  ends.reserve(draft.picks.size());
  for (const auto& pick : draft.picks) ends.push_back(pick.end());
  if (ends.empty()) return;
  // With one pick, or more than two, only the first is put into words and no mate is tried.
  if (ends.size() != 2) {
    view.moving_words = mate::end_words(resolved, base, doc.library, ends.front());
    return;
  }
  if (base.anchor(ends[0]) == base.anchor(ends[1])) {
    view.moving_words = mate::end_words(resolved, base, doc.library, ends.front());
    view.refusal = "Pick on two different parts";
    return;
  }
  // Solved on the base, not on anything staged, so which part moves does not depend on an earlier
  // preview.
  const auto solution = ombric_assembly::solver::solve(base, doc.library);
  const auto [moving, staying] = rd::moves_stays(base.state, solution, ends[0], ends[1]);
  view.moving_words = mate::end_words(resolved, base, doc.library, moving);
  view.staying_words = mate::end_words(resolved, base, doc.library, staying);
  view.moving = std::vector<std::uint64_t>{base.anchor(moving)};
  const auto candidates = rd::readings(doc.library, resolved, moving, staying);
  if (candidates.empty()) {
    view.refusal = "These picks make no mate \xC2\xB7 pick a round edge, a face or a point on each";
    return;
  }
  auto list = mate::new_list(candidates, draft.cycle);
  view.readings = std::move(list.names);
  view.reading = list.chosen;
  // The entry is always filled here: new_list puts an index in each one, and the empty candidate
  // list has returned above.
  auto chosen = candidates[*list.entries[list.chosen]].mate;
  // The draft's flip is relative to the reading's own: a reading already flipped and a draft that
  // flips give an unflipped mate.
  chosen.flip = chosen.flip != draft.flip;
  mate::shaped(chosen, draft, view);
  view.alignment = ombric_assembly::sentences::alignment_words(doc.library, resolved, chosen);
  view.words = mate_words(base.state.instances, doc.library, resolved, chosen);
  const am::Mate one[] = {chosen};
  auto preview = pv::annotate(base, doc.library, pv::mates_only(base, doc.library, one));
  // If the way out fails nothing is pushed, so nothing will be staged.
  if (auto out = mate::way_out(base, doc.library, draft.way_out, std::move(preview)))
    worked.previews.push_back(std::move(*out));
}

// The ends of the mate re-pointed by the picks: a pick on end b's part replaces end b, else one on end a's
// part end a; the others fill what is left, end b first.
void repoint(am::Mate& mate, const oa::Assembly& base, std::span<const mate::Pick> picks) {
  bool b_done = false;
  bool a_done = false;
  std::vector<const mate::Pick*> left;
  for (const auto& pick : picks) {
    const auto at = base.state.anchor(pick.path);
    // The done flag is tested first, so the comparison is with the original end and not one just
    // replaced. A second pick on b's part is therefore free to fill a.
    if (!b_done && at == base.anchor(mate.b)) {
      mate.b = pick.end();
      b_done = true;
    } else if (!a_done && at == base.anchor(mate.a)) {
      mate.a = pick.end();
      a_done = true;
    } else {
      left.push_back(&pick);
    }
  }
  for (const auto* pick : left) {
    if (!b_done) {
      mate.b = pick->end();
      b_done = true;
    } else if (!a_done) {
      mate.a = pick->end();
      a_done = true;
    }
  }
}

// Previews the same edit on each mate of the draft, one after another. The first mate stands for
// the group: picks re-point it, and its ends give the moving part and the list of readings.
void edited_mates(AsmDoc& engine, const mate::MateDraft& draft, const oa::Assembly& base, const rs::Resolved& resolved,
            mate::MateView& view, Worked& worked) {
  auto& doc = *engine.doc;
  std::vector<am::Mate> mates;
  const MateIndex index(base.state);
  for (const auto id : draft.mates) {
    // An id with no mate in the base is skipped, and if none is left the view stays empty.
    if (const auto* m = index.find(id)) mates.push_back(*m);
  }
  if (mates.empty()) return;
  auto& first = mates.front();
  if (!draft.picks.empty()) repoint(first, base, draft.picks);
  view.moving = std::vector<std::uint64_t>{base.anchor(first.b)};
  // Only a single mate has its ends described and checked for lost shapes; a group goes straight
  // to the readings.
  if (mates.size() == 1) {
    view.moving_words = mate::edited_end_words(resolved, base, doc.library, first.b);
    view.staying_words = mate::edited_end_words(resolved, base, doc.library, first.a);
    view.moving_lost = !doc.library.connector_shape(resolved, first.b);
    view.staying_lost = !doc.library.connector_shape(resolved, first.a);
    if (view.moving_lost || view.staying_lost) {
      // When both ends are lost, b is asked for first.
      const auto& lost = view.moving_lost ? first.b : first.a;
      view.refusal = "Pick its " + std::string(reference_word(lost)) + " on " +
                     label_of(base.state.instances, base.anchor(lost)) + " again";
      view.words = mate_words(base.state.instances, doc.library, resolved, first);
      return;
    }
  }
  const auto candidates = rd::readings(doc.library, resolved, first.b, first.a);
  auto list = mate::edited_list(candidates, first.kind, draft.cycle);
  const rd::Reading* chosen = nullptr;
  // Null when the list stands on its empty entry, meaning the mate keeps its present kind.
  if (list.chosen < list.entries.size() && list.entries[list.chosen]) chosen = &candidates[*list.entries[list.chosen]];
  view.readings = std::move(list.names);
  view.reading = list.chosen;

  // Each edit is applied here before the next is previewed, so later previews take earlier edits
  // into account. The base stays untouched for comparison and for the way out.
  auto working = base.without_history();
  for (const auto& m : mates) {
    am::Mate result = m;
    // Cycle 0 leaves each mate's kind alone, even in a group of mixed kinds. On a change of kind
    // the id, name and driven flag are carried over, so the edit still lands on the same mate.
    if (draft.cycle != 0 && chosen != nullptr && chosen->kind != m.kind) {
      result = chosen->mate;
      result.id = m.id;
      result.name = m.name;
      result.driven = m.driven;
    }
    result.flip = result.flip != draft.flip;
    auto own = draft;
    // Gaps in the draft are filled from this mate, since shaped would otherwise clear its value or
    // range. The copy is made afresh for each mate, so one mate's numbers do not leak into the
    // next.
    if (!own.value) own.value = m.value;
    if (!own.clocking) own.clocking = m.clocking;
    if (!own.limits) own.limits = m.range;
    mate::shaped(result, own, view);
    auto preview = pv::preview_edit_mate(working, doc.library, m.id, result);
    if (!preview) break;
    // A failing preview is kept but not applied: stage_mate needs it for the diagnosis. The
    // remaining mates are not tried.
    if (!preview->failures.empty()) {
      worked.previews.push_back(std::move(*preview));
      break;
    }
    const bool applied = working.apply_preview(*preview).has_value();
    worked.previews.push_back(std::move(*preview));
    if (!applied) break;
  }

  const bool differ = std::ranges::any_of(mates, [&](const am::Mate& m) { return m.value != first.value; });
  view.mixed = !draft.value && differ;
  // Replaces the value left by the last call to shaped. A typed value wins; otherwise mates with
  // values 5 and 8 show as mixed with no value, and equal ones show the first mate's.
  view.value = draft.value ? draft.value : view.mixed ? std::nullopt : first.value;
  if (const auto* now = mate_in(working.state, first.id)) {
    // Resolved again because the edits changed the working copy, while resolved still describes
    // the base.
    const auto fresh = doc.library.resolve(working);
    view.alignment = ombric_assembly::sentences::alignment_words(doc.library, fresh, *now);
    if (mates.size() == 1) view.words = mate_words(working.state.instances, doc.library, fresh, *now);
  }
  // A way out is offered for a single preview only. It is worked out from the base, and its result
  // replaces the preview or, on failure, leaves none.
  if (worked.previews.size() == 1 && draft.way_out != mate::WayOut::None) {
    auto out = mate::way_out(base, doc.library, draft.way_out, std::move(worked.previews.front()));
    worked.previews.clear();
    if (out) worked.previews.push_back(std::move(*out));
  }
}

}  // namespace

// Builds the draft that reopens existing mates for editing. A value shared by the group is filled
// in; one that differs is left empty, so staging keeps each mate's own.
std::optional<mate::MateDraft> AsmDoc::mate_draft(std::span<const std::uint64_t> ids) const {
  if (!doc || ids.empty()) return std::nullopt;
  const auto& now = doc->assembly.state;
  const auto* first = mate_in(now, ids.front());
  if (first == nullptr) return std::nullopt;
  mate::MateDraft draft;
  // End b comes before end a, the order repoint fills them in. An end that is not ad hoc gives no
  // pick.
  for (const auto* end : {&first->b, &first->a}) {
    if (const auto* adhoc = std::get_if<am::Target::Adhoc>(&end->target.kind))
      draft.picks.push_back(mate::Pick{end->path, adhoc->connector});
  }
  std::vector<const am::Mate*> found;
  const MateIndex index(now);
  for (const auto id : ids) {
    if (const auto* m = index.find(id)) found.push_back(m);
  }
  // The list holds at least the first mate, which was checked above, so front is valid.
  const bool same_value = std::ranges::all_of(found, [&](const am::Mate* m) { return m->value == found.front()->value; });
  if (same_value) draft.value = found.front()->value;
  std::optional<double> clocking;
  bool clockings_agree = true;
  bool any_fastened = false;
  for (const auto* m : found) {
    if (m->kind != am::MateKind::Fastened) continue;
    // Only Fastened mates are compared, each against the first of them; other kinds neither set
    // nor spoil the shared clocking.
    if (any_fastened && m->clocking != *clocking) clockings_agree = false;
    if (!any_fastened) clocking = m->clocking;
    any_fastened = true;
  }
  if (any_fastened && clockings_agree) draft.clocking = clocking;
  draft.limits = first->range;
  // The expression bound to a value is taken over for a single mate only.
  if (ids.size() == 1) {
    if (const auto bound = now.mate_exprs.find(first->id); bound != now.mate_exprs.end())
      draft.binding = bound->second;
  }
  draft.mates.assign(ids.begin(), ids.end());
  return draft;
}

// Each call starts again from the assembly before staging, so repeated calls while a draft changes
// do not pile up. It previews, applies what holds, fills the view, sets staged and preview, and
// redraws at the end.
mate::MateView AsmDoc::stage_mate(const mate::MateDraft& draft, double now) {
  mate::MateView view;
  if (!doc) return view;
  // A copy, because staged is replaced or reset further down while base is still read.
  const oa::Assembly base = staged ? staged->before : doc->assembly;
  doc->assembly = base;
  const auto resolved = doc->library.resolve(base);

  Worked worked;
  if (draft.mates.empty()) {
    new_mate(*this, draft, base, resolved, view, worked);
  } else {
    edited_mates(*this, draft, base, resolved, view, worked);
  }
  auto& previews = worked.previews;

  bool is_staged = !previews.empty();
  for (const auto& p : previews) {
    // Failures are accepted if the preview also removes mates; a failing preview that removes none
    // blocks staging.
    if (!p.failures.empty() && p.removes.empty()) {
      is_staged = false;
      break;
    }
    if (!doc->assembly.apply_preview(p)) {
      is_staged = false;
      break;
    }
  }
  // Undoes previews already applied when a later one was refused, so a group is staged whole or
  // not at all.
  if (!is_staged) doc->assembly = base;

  std::vector<std::vector<std::uint64_t>> moved_paths;
  for (const auto& p : previews) {
    for (const auto& m : p.moved) moved_paths.push_back(m.path);
  }
  std::vector<ombric_core::assembly_doc::Item> ghosts;
  // Taken from the scene as last drawn, so it must come before redraw replaces that scene.
  if (scene) ghosts = scene->old_ghosts(moved_paths);

  const MateIndex base_mates(base.state);
  for (const auto& p : previews) {
    for (const auto id : p.removes) {
      // Looked up in the base, since a removed mate may already be gone from the document.
      if (const auto* m = base_mates.find(id))
        view.removed.push_back(mate_words(base.state.instances, doc->library, resolved, *m));
    }
  }

  if (!previews.empty()) {
    const auto& last = previews.back();
    // A conflict is shown only when nothing was staged.
    if (!is_staged && last.diagnosis) {
      auto conflict = *last.diagnosis;
      ombric_assembly::sentences::MateConflict said;
      said.text = conflict.headline;
      if (!conflict.culprits.empty()) {
        // The first culprit becomes the named mate and the rest the others: culprits 4, 7 and 9
        // give mate 4 with others 7 and 9.
        said.mate = conflict.culprits.front();
        said.others.assign(conflict.culprits.begin() + 1, conflict.culprits.end());
      }
      conflict.headline = conflict_words(base, doc->library, resolved, said);
      view.conflict = std::move(conflict);
    }
    // One sentence can't describe a group, so freedom is left alone when several mates are edited.
    if (draft.mates.size() <= 1) {
      if (view.conflict) {
        view.freedom = view.conflict->headline;
      } else {
        std::optional<std::string> relabel;
        // The summary may open with any solved instance's name, so each is tried until one fits.
        // The moving part is the fallback, and then the summary as it stands.
        for (const auto& d : last.solution.dofs) {
          relabel = mate::relabelled(last.summary, d.instance, resolved, base.state.instances);
          if (relabel) break;
        }
        if (!relabel && view.moving)
          relabel = mate::relabelled(last.summary, view.moving->front(), resolved, base.state.instances);
        view.freedom = relabel ? std::move(*relabel) : last.summary;
      }
    }
    const std::vector<std::uint64_t> moving_path = view.moving.value_or(std::vector<std::uint64_t>{});
    // Compares whole paths, so a one-element moving path finds the top-level instance and not
    // something nested in it. Without a record, axes and chip stay unset.
    const auto record = std::ranges::find(last.solution.dofs, moving_path, &ombric_assembly::solver::InstanceDof::path);
    if (record != last.solution.dofs.end()) {
      view.axes = record->axes();
      const bool slide = std::ranges::any_of(view.axes, [](const auto& a) { return !a.turn; });
      const bool turn = std::ranges::any_of(view.axes, [](const auto& a) { return a.turn; });
      view.chip = chip_words(record->dof, slide, turn);
    }
  }

  view.staged = is_staged;
  if (is_staged) {
    staged = Staging{base, std::nullopt, 0, 0, 1};
  } else {
    staged.reset();
  }
  if (is_staged && !ghosts.empty()) {
    preview = std::pair{std::move(ghosts), now + 0.1};
  } else {
    preview.reset();
  }
  // Runs even when nothing was staged, so an earlier preview disappears from the drawing.
  redraw();
  return view;
}

// Sets the typed text on the staged assembly first. If that fails, the error returns with staged
// and preview as they were, so the user can correct the text. Without ids or text, the staged mate
// is committed as it is.
std::expected<void, std::string> AsmDoc::commit_mate_following(std::string_view label,
                                                               std::span<const std::uint64_t> ids,
                                                               std::optional<std::string_view> text) {
  if (!staged) return std::unexpected(std::string("Pick an edge or face on each of two parts"));
  if (!ids.empty() && text && doc) {
    if (auto set = doc->assembly.set_mate_values(ids, *text); !set) return std::unexpected(set.error());
  }
  preview.reset();
  return commit_staged(label);
}

// Names the first reading of two picks without staging anything. It uses the document's stored
// solution and resolution instead of solving again, and returns nothing for two picks on one part.
std::optional<std::string> AsmDoc::suggest(std::span<const mate::Pick> picks) const {
  if (!doc || picks.size() != 2) return std::nullopt;
  const auto first = picks[0].end();
  const auto second = picks[1].end();
  const auto& assembly = doc->assembly;
  if (assembly.anchor(first) == assembly.anchor(second)) return std::nullopt;
  const auto [moving, staying] = rd::moves_stays(assembly.state, doc->solution, first, second);
  const auto candidates = rd::readings(doc->library, doc->resolved, moving, staying);
  if (candidates.empty()) return std::nullopt;
  return std::string(mate::title(candidates.front().kind));
}

}  // namespace tarnel_fe::engine::asm_
