// Joining a sketch into its part, finishing the open sketch as one window step, whether Done is held back,
// the sketch just finished and the copy of a design with its open sketch joined in for saving.
#include "tarnel_fe/sketch/finish.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/rebind.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/solver.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

namespace fk = ombric_part::feature;
using ombric_part::part::Part;
using ombric_sketch::model::Sketch;

// Adds the sketch as a new feature and returns its id. The sketch, placement and links are moved
// out of joined, which is why it is taken by value.
std::expected<std::uint64_t, std::string> join_new(Part& part, Joined joined) {
  return part.add_bound(std::move(joined.name),
                        fk::FeatureKind(fk::FeatureKind::Sketch(std::move(joined.sketch), std::move(joined.placement),
                                                                std::move(joined.links))),
                        {});
}

// Replaces the sketch of an existing feature. All changes go into a copy of the part's state that
// is committed at the very end, so each early return leaves the part's own state as it was.
// joined.edited must hold a value; join checks that before calling.
std::expected<std::uint64_t, std::string> join_existing(Part& part, Joined joined) {
  const std::uint64_t id = *joined.edited;
  // 3. The regions the feature's users may lose, as the last rebuild left them.
  std::vector<ombric_part::region::Region> old_regions;
  std::vector<ombric_part::region::Region> collected;
  // Results are matched to features by position and can be fewer than the features, hence the size
  // check. The regions collected by feature id below serve as a second source when this one lacks
  // a key.
  if (const auto at = part.state.find(id); at && *at < part.results.size()) old_regions = part.results[*at].regions;
  for (const auto& result : part.results) {
    if (result.feature_id != id) continue;
    collected.insert(collected.end(), result.regions.begin(), result.regions.end());
  }
  // 4.
  const auto at = part.state.find(id);
  if (!at) return std::unexpected("no feature #" + std::to_string(id));
  ombric_part::part::State next = part.state;
  auto* stored = next.features.edit(*at).kind.as<fk::FeatureKind::Sketch>();
  if (stored == nullptr) return std::unexpected("feature #" + std::to_string(id) + " is not a sketch");
  // 5. Linked geometry the user unlinked or deleted is no longer the host's to guard.
  Sketch edited = std::move(joined.sketch);
  // before is a separate copy used as the baseline for the edit check. Erasing from it while
  // looping over the stored sketch's linked set leaves that loop undisturbed.
  Sketch before = *stored->sketch;
  for (const std::uint64_t linked : stored->sketch->linked) {
    if (edited.linked.contains(linked)) continue;
    if (!before.entities.contains(linked)) return std::unexpected("Linked flag references missing geometry");
    before.linked.erase(linked);
    before.lost.erase(linked);
  }
  // 6.
  if (auto guarded = edited.validate_user_edit(before); !guarded) return std::unexpected(std::move(guarded.error()));
  // 7.
  std::erase_if(stored->links, [&](const fk::Link& link) {
    return std::ranges::none_of(link.entities, [&](std::uint64_t e) { return edited.linked.contains(e); });
  });
  // 8.
  const auto report = ombric_sketch::solver::solve(edited, JOIN_ITERATIONS, JOIN_TOLERANCE);
  if (!report.solved()) {
    return std::unexpected("sketch does not solve: " + std::string(ombric_sketch::solver::status_name(report.status)));
  }
  // 9. Regions a user still names but the edit took away keep their last known shape, so the rebuild can
  // match them to a new region.
  std::set<ombric_part::region::RegionKey> keys;
  // If the extraction fails, keys stays empty and every region in use counts as gone; each then
  // keeps its last known shape where one is found.
  if (const auto extracted = edited.regions(false, REGION_TOLERANCE)) {
    for (const auto& region : extracted->regions) keys.insert(region.key);
  }
  *stored->sketch = std::move(edited);
  // 10.
  stored->links.insert(stored->links.end(), std::make_move_iterator(joined.links.begin()),
                       std::make_move_iterator(joined.links.end()));
  const auto find_region = [](const std::vector<ombric_part::region::Region>& in, const auto& key) {
    const auto found = std::ranges::find_if(in, [&](const auto& region) { return region.key == key; });
    return found == in.end() ? nullptr : &*found;
  };
  // Every feature is searched, since any of them may use a region of this sketch. Uses of other
  // sketches, uses without a key and regions that still exist are passed over.
  for (std::size_t f = 0; f < next.features.size(); ++f) {
    for (const auto& use : ombric_part::rebind::region_uses(next.features[f])) {
      if (use.sketch != id || use.key == nullptr || keys.contains(*use.key)) continue;
      const auto* region = find_region(old_regions, *use.key);
      if (region == nullptr) region = find_region(collected, *use.key);
      // An older kept shape under the same sketch and key is overwritten. A key found in neither
      // list gets no entry.
      if (region != nullptr) next.sketch_regions.edit().insert_or_assign(std::pair(id, *use.key), *region);
    }
  }
  part.commit(std::move(next));
  return id;
}

std::string sketch_name_of(const state::document::Document& doc) { return doc.sketch_name(); }

// A stored point that no curve uses.
bool free_point(const Sketch& sketch) {
  std::set<std::uint64_t> used;
  std::vector<std::uint64_t> points;
  for (const auto& entity : sketch.entities.values) {
    entity.points_into(points);
    used.insert(points.begin(), points.end());
  }
  // Id 0 is never reported as a free point.
  return std::ranges::any_of(sketch.points.ids, [&](std::uint64_t p) { return p != 0 && !used.contains(p); });
}

// Pictures don't count here: a sketch holding only a picture is still empty, a case that blocked
// handles on its own.
bool empty(const Sketch& sketch) { return sketch.points.size() == 0 && sketch.entities.size() == 0; }

}  // namespace

// Parameters go in before the sketch, and the first one refused ends the join. Both steps run
// inside one transaction of the part, and finish and with_drawn both come through here.
std::expected<std::uint64_t, std::string> join(Part& part, Joined joined) {
  return part.transaction([&](Part& p) -> std::expected<std::uint64_t, std::string> {
    // 1.
    for (const auto& [name, text] : joined.params) {
      if (auto set = p.set_param(name, text); !set) return std::unexpected(std::move(set.error()));
    }
    // 2.
    if (!joined.edited) return join_new(p, std::move(joined));
    return join_existing(p, std::move(joined));
  });
}

std::size_t regions_in(const Sketch& sketch) {
  const auto extracted = sketch.regions(false, REGION_TOLERANCE);
  // A failed extraction counts as no regions, so callers can't tell it from a sketch without
  // closed profiles.
  return extracted ? extracted->regions.size() : 0;
}

// False means only that no sketch was open. A refused join also returns true, but leaves the
// session open with the drawing intact.
bool finish(state::AppState& app) {
  // 1.
  note(app);
  auto* session = session_mut(app);
  if (session == nullptr) return false;
  auto* doc = app.front_doc();
  const state::document::DocId id = doc->id;
  // 2.
  const std::string name = sketch_name_of(*doc);
  // This is a reference into the session that is erased further down, so all that the message
  // needs from the drawing is worked out here, before the erase.
  const Sketch& drawn = session->editor.sketch;
  const std::size_t regions = regions_in(drawn);
  const bool open_ends = !drawn.open_ends().empty();
  const bool lone_point = free_point(drawn);
  const std::optional<std::uint64_t> edited = session->feature;
  // 3.
  const std::string label = navigator::look::step(edited ? "Edit" : "Sketch", name);
  // The undo length before the join is kept so that the message can later tell a real change from
  // an edit without effect.
  const std::size_t undo_before = app.undo_stack.size();
  std::optional<std::uint64_t> feature = edited;
  // 4-7. An edit nobody touched joins nothing.
  if (!edited || session->editor.revision != session->opened_revision) {
    Joined joined{.edited = edited,
                  .name = name,
                  .sketch = drawn,
                  .placement = session->placement,
                  .links = session->live_links(),
                  .params = session->params};
    const state::design::EditStep step{.doc = id, .label = label, .quiet = true};
    auto done = state::design::edit_part_with<std::uint64_t>(
        app, step, [&](Part& part) { return join(part, std::move(joined)); });
    if (!done) {
      app.refuse(std::move(done.error()));
      return true;
    }
    feature = *done;
  }
  // 8.
  const auto* design = state::design::design_of(app, id);
  // Only an edited sketch can have features built on it, so used is always false for a new one.
  const bool used = edited && design != nullptr && !design->part().children(*edited).empty();
  app.sketches.sessions.erase(id);
  app.sketches.steps.erase(id);
  doc = app.front_doc();
  if (used) {
    app.sketches.finished.reset();
  } else {
    // The undo length is taken after the join; just_finished compares it later to see whether any
    // step was added or taken back since.
    app.sketches.finished = Finished{.doc = id, .feature = *feature, .undo_length = app.undo_stack.size()};
  }
  doc->mode = state::document::Mode::Part;
  doc->armed.reset();
  doc->new_sketch_name.reset();
  doc->sketch.reset();
  // feature holds a value on every path: the edited id, or the id that the join returned.
  doc->selection = {state::document::Item{state::document::Item::Sketch{*feature}}};
  // 9.
  const bool updated = app.undo_stack.size() > undo_before;
  const char* word = !edited ? "finished" : updated ? "updated" : "unchanged";
  std::string next;
  // The order of the cases matters. Extruding is suggested only when nothing uses the sketch yet;
  // a used sketch with two regions gets the undo or edit hint instead. Without regions, open ends
  // win over lone points.
  if (regions > 0 && !used) {
    next = "\u23ce or E Extrude it \u00b7 \u21e7E Cut it \u00b7 esc closes";
  } else if (used && updated) {
    next = "\u2318Z undoes";
  } else if (used) {
    next = "\u23ce edits it again";
  } else if (regions == 0 && open_ends) {
    next = "no closed region \u00b7 Show open ends below finds the gaps \u00b7 \u23ce edits it";
  } else if (regions == 0 && lone_point) {
    next = "H drills a hole at each point \u00b7 \u23ce edits it";
  } else {
    next = "\u23ce edits it again";
  }
  std::string message = name + " " + word + " \u00b7 " + next;
  // 10.
  if (used && updated) {
    // A receipt is kept only when an edit changed a sketch that other features use; any other
    // finish clears the previous one.
    app.sketches.receipt = Receipt{.title = name, .text = message, .doc = id, .undo_length = app.undo_stack.size()};
  } else {
    app.sketches.receipt.reset();
  }
  app.flash(std::move(message));
  return true;
}

// Decides from the solver report the editor already holds and runs no solve itself. Without an
// open session the result is a default Blocked.
Blocked blocked(const state::AppState& app) {
  // 1.
  const auto* session = sketch::session(app);
  if (session == nullptr) return Blocked{};
  const std::string name = app.front_doc()->sketch_name();
  const Sketch& sketch = session->editor.sketch;
  // 2.
  if (!empty(sketch)) {
    // The state of the relations matters only once something is drawn, so an empty sketch skips
    // this test and is judged by its pictures.
    const auto definition = session->editor.report.definition();
    if (std::holds_alternative<ombric_sketch::solver::Definition::Conflicting>(definition.kind)) {
      return Blocked{Blocked::Is::Held, name + " has relations that conflict \u00b7 \u2318Z takes the last one back"};
    }
    if (std::holds_alternative<ombric_sketch::solver::Definition::Unsolved>(definition.kind)) {
      return Blocked{Blocked::Is::Held, name + " doesn't solve \u00b7 \u2318Z takes the last change back"};
    }
    return Blocked{Blocked::Is::Free, {}};
  }
  // 3.
  if (sketch.pictures.size() > 0) return Blocked{Blocked::Is::Free, {}};
  return Blocked{Blocked::Is::Held, name + " is empty \u00b7 draw a profile, or click Cancel"};
}

bool just_finished(state::AppState& app, std::uint64_t feature) {
  // The record is taken out before any check, so it answers one call at most; even a call for
  // another feature uses it up.
  const std::optional<Finished> record = std::exchange(app.sketches.finished, std::nullopt);
  const auto* doc = app.front_doc();
  const auto* design = state::design::design(app);
  if (!record || doc == nullptr || design == nullptr) return false;
  // Any change in undo length ends the "just finished" state: a record made at 12 steps fails at
  // 11 or 13.
  if (record->doc != doc->id || record->feature != feature || record->undo_length != app.undo_stack.size()) {
    return false;
  }
  const auto& part = design->part();
  const auto at = part.state.find(feature);
  if (!at) return false;
  const auto* sketch = part.state.features[*at].kind.as<fk::FeatureKind::Sketch>();
  // The regions are counted afresh from the stored sketch, and at least one is needed.
  return sketch != nullptr && sketch->sketch && regions_in(*sketch->sketch) > 0;
}

// Joins the open sketch into a copy, so neither the session nor the design is touched. Null means
// there is nothing to join or the join failed, without telling which.
std::shared_ptr<const Part> with_drawn(const state::AppState& app, state::document::DocId doc) {
  const auto open = app.sketches.sessions.find(doc);
  const auto tab = app.tab_of(doc);
  const auto* design = state::design::design_of(app, doc);
  if (open == app.sketches.sessions.end() || !tab || design == nullptr) return nullptr;
  const auto& session = open->second;
  // An empty new sketch stays out of the saved design.
  if (!session.feature && empty(session.editor.sketch)) return nullptr;
  auto copy = std::make_shared<Part>(design->part());
  auto joined = join(*copy, Joined{.edited = session.feature,
                                   .name = app.tabs[*tab].sketch_name(),
                                   .sketch = session.editor.sketch,
                                   .placement = session.placement,
                                   .links = session.live_links(),
                                   .params = session.params});
  if (!joined) return nullptr;
  return copy;
}

}  // namespace tarnel_fe::sketch
