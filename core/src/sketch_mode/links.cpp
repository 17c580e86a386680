// Model links of a sketch session: projecting model faces and edges as linked curves, copying curves of
// other sketches as fixed construction geometry, and tying placed points to the model geometry they
// landed on; each one transaction on a copy of the working sketch.
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "../form/internal.hpp"
#include "internal.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/convert.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::sketch_mode {

namespace {

namespace fk = ombric_part::feature;
using C = ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;
using ombric_sketch::profile::Curve2;

// Largest gap at which two points, two centres or two radii still count as the same, the limit
// itself included. With radii, 10.0005 matches 10 and 10.002 does not.
constexpr double SAME_REACH = 0.001;
constexpr double FULL_SWEEP = 6.282185307179586;
constexpr const char* CURVE_GONE = "That curve is gone from its sketch";
constexpr const char* UNKNOWN_ENTITY = "Unknown entity";

// Lines and splines give a null arc and so false. The sign of the sweep is dropped, so a circle
// run backwards counts too.
bool is_full_circle(const Curve2& c) {
  const auto* arc = c.as<Curve2::Arc>();
  return arc != nullptr && std::fabs(arc->sweep) >= FULL_SWEEP;
}

// Not transitive: a may be near b and b near c while a and c are too far apart.
bool near(Vec2 a, Vec2 b) { return a.distance(b) <= SAME_REACH; }

// The centre of a circle or arc of the sketch whose centre point is the id.
bool is_centre(const Sketch& sketch, std::uint64_t point) {
  for (const Entity& e : sketch.entities.values) {
    if (const auto* circle = e.as<Entity::Circle>(); circle != nullptr && circle->center == point) return true;
    if (const auto* arc = e.as<Entity::Arc>(); arc != nullptr && arc->center == point) return true;
  }
  return false;
}

// The sentence for the relation `attach` made for the point.
std::string tie_text(const Sketch& sketch, std::uint64_t relation, std::uint64_t point) {
  // A relation that is missing or is not a coincidence falls through to the edge wording.
  const C* made = sketch.constraints.get(relation);
  const auto* coincident = made != nullptr ? made->as<C::Coincident>() : nullptr;
  if (coincident == nullptr) return "On the model's edge";
  // The placed point may stand on either side of the relation, so the side that is not it is the
  // model's point. With a = 7, b = 12 and point 7, the other is 12.
  const std::uint64_t other = coincident->a == point ? coincident->b : coincident->a;
  return is_centre(sketch, other) ? "Coincident with the model's centre" : "Coincident with the model's corner";
}

// The first of the entities the point attaches to: the relation's id.
std::optional<std::uint64_t> attach_first(Sketch& sketch, std::uint64_t point, const std::vector<std::uint64_t>& ids) {
  // The order of the ids decides: the first that accepts the point wins and the rest are not
  // tried, so the point gets one relation at most.
  for (const std::uint64_t id : ids)
    if (auto tied = sketch.attach(point, id)) return *tied;
  return std::nullopt;
}

}  // namespace

namespace detail {

// Solves the edited copy, then restores the exact positions the edit gave to new or moved points.
// On failure the copy may already be changed, so callers work on a throwaway sketch and drop it
// when an error comes back.
std::expected<ombric_sketch::solver::SolveReport, std::string> settle_copy(const Sketch& before, Sketch& after) {
  std::vector<std::pair<std::uint64_t, Vec2>> placed;
  for (std::size_t k = 0; k < after.points.ids.size(); ++k) {
    // A null here means the edit added the point; otherwise it counts only if its position
    // differs. These must be gathered before solving, while the edit's own coordinates are still
    // in place.
    const Vec2* was = before.points.get(after.points.ids[k]);
    if (was == nullptr || !(*was == after.points.values[k])) placed.emplace_back(after.points.ids[k], after.points.values[k]);
  }
  after.rebase_dimension_positions(before);
  auto report = ombric_sketch::solver::solve(after, SESSION_ITERATIONS, SESSION_TOLERANCE);
  if (!report.solved()) return std::unexpected(std::move(report.message));
  // The solver may shift these points a little within its tolerance; writing the recorded
  // positions back keeps them where the edit put them.
  for (const auto& [id, at] : placed) after.points.insert(id, at);
  return report;
}

// Makes a settled copy the working sketch. An edit that changed nothing replaces only the report,
// so it leaves no checkpoint and does not disturb the interaction.
void take_edit(ombric_sketch::editor::Editor& editor, Sketch after, ombric_sketch::solver::SolveReport report) {
  if (!(after == editor.sketch)) {
    // The old sketch is swapped out first, so the checkpoint receives the state before the edit
    // while the editor already holds the new one.
    Sketch previous = std::exchange(editor.sketch, std::move(after));
    editor.checkpoint(std::move(previous));
    editor.reset_interaction();
  }
  editor.report = std::move(report);
}

}  // namespace detail

// Compares by position, not by kind or parameters: full circles by centre and radius, everything
// else by its two ends and its middle.
bool same_curve(const Curve2& a, const Curve2& b) {
  // A full circle may start anywhere on its rim, so sampled points would differ between equal
  // circles: one of radius 10 starting at (10, 0) and one starting at (0, 10) share no sample at
  // the same parameter.
  if (is_full_circle(a) && is_full_circle(b)) {
    const auto* x = a.as<Curve2::Arc>();
    const auto* y = b.as<Curve2::Arc>();
    return x->centre.distance(y->centre) <= SAME_REACH && std::fabs(x->radius - y->radius) <= SAME_REACH;
  }
  // The middle tells apart arcs that share both ends. The two halves of a circle of radius 5 both
  // run between (-5, 0) and (5, 0), but their middles are (0, 5) and (0, -5).
  const Vec2 a0 = a.evaluate(0.0), a1 = a.evaluate(0.5), a2 = a.evaluate(1.0);
  const Vec2 b0 = b.evaluate(0.0), b1 = b.evaluate(0.5), b2 = b.evaluate(1.0);
  if (!near(a1, b1)) return false;
  // Either direction counts; reversing a curve swaps its ends and leaves the middle in place.
  return (near(a0, b0) && near(a2, b2)) || (near(a0, b2) && near(a2, b0));
}

// Changes the sketch directly and may leave curves in it when it fails, so callers pass a copy
// they can throw away.
std::expected<std::vector<std::uint64_t>, std::string> add_linked(Sketch& sketch, const std::vector<Curve2>& curves,
                                                                  bool construction) {
  auto ids = ombric_part::convert::add_curves(sketch, curves);
  if (!ids) return ids;
  if (construction) {
    for (const std::uint64_t id : *ids) {
      // Checked before marking, so the construction set does not gain an id that has no entity.
      if (!sketch.entities.contains(id)) return std::unexpected(std::string(UNKNOWN_ENTITY));
      sketch.construction.insert(id);
    }
  }
  return ids;
}

std::expected<std::vector<std::uint64_t>, std::string> SketchSession::project(const ombric_part::part::Part& part,
                                                                              const fk::LinkSource& source) {
  return project_as(part, source, false);
}

// Refuses a source that is already linked, finds the bodies to project from, and makes the edit on
// a copy. The sketch and the links are replaced together at the end; an error before that leaves
// both as they were, apart from the cancelled gesture.
std::expected<std::vector<std::uint64_t>, std::string> SketchSession::project_as(const ombric_part::part::Part& part,
                                                                                 const fk::LinkSource& source,
                                                                                 bool construction) {
  constexpr const char* LINKED_ALREADY = "That is in the sketch already, linked";
  std::span<const cadkernel::topo::Solid> bodies;
  ombric_part::part::Bodies held;
  if (const auto at = feature ? part.state.find(*feature) : std::nullopt) {
    if (const auto* kind = part.state.features[*at].kind.as<fk::FeatureKind::Sketch>()) {
      // The stored feature's links are compared whether or not their curves still stand in the
      // open sketch.
      for (const fk::Link& saved : kind->links)
        if (saved.source == source) return std::unexpected(std::string(LINKED_ALREADY));
    }
  }
  // The session's own links count only while one of their curves is still linked, so a projection
  // whose curves were deleted can be made again.
  for (const fk::Link& live : live_links())
    if (live.source == source) return std::unexpected(std::string(LINKED_ALREADY));
  // A stored sketch sees only the bodies that exist before it in the history, since it cannot
  // depend on what is built after it. A new sketch sees the final bodies.
  if (feature) {
    auto before = part.bodies_before(*feature);
    if (!before) return std::unexpected(std::move(before.error()));
    held = std::move(*before);
    // The span points into what `held` owns, so `held` is declared outside this block to outlive
    // the projection. When it is null the span stays empty.
    if (held) bodies = *held;
  } else {
    bodies = form::detail::final_bodies(part);
  }
  auto curves = ombric_part::convert::curves_of(bodies, source, plane, true);
  if (!curves) return std::unexpected(std::move(curves.error()));

  // Done before the copy is taken, so both copies start from the sketch without the unfinished
  // gesture.
  editor.cancel_gesture();
  const Sketch before = editor.sketch;
  Sketch after = before;
  auto ids = add_linked(after, *curves, construction);
  if (!ids) return ids;
  if (auto valid = after.validate_user_edit(before); !valid) return std::unexpected(std::move(valid.error()));
  auto settled = detail::settle_copy(before, after);
  if (!settled) return std::unexpected(std::move(settled.error()));
  // The longer list is built before the editor changes; if that allocation throws, neither sketch
  // nor links have moved.
  std::vector<fk::Link> grown = links;
  grown.push_back(fk::Link{source, *ids});
  detail::take_edit(editor, std::move(after), std::move(*settled));
  links = std::move(grown);
  return ids;
}

// The copy keeps no tie to its source: it is pinned in place by constraints instead, and no link
// is recorded for it.
std::expected<std::uint64_t, std::string> SketchSession::copy_other(std::size_t index) {
  if (index >= others.size()) return std::unexpected(std::string(CURVE_GONE));
  const Curve2& curve = others[index].curve;
  for (const std::uint64_t id : editor.sketch.entities.ids) {
    // Entities that yield no curve are passed over.
    const auto there = editor.sketch.curve(id);
    if (there && same_curve(*there, curve)) return std::unexpected(std::string("That curve is in the sketch already"));
  }
  editor.cancel_gesture();
  const Sketch before = editor.sketch;
  Sketch after = before;
  auto ids = ombric_part::convert::add_curves(after, std::vector<Curve2>{curve});
  if (!ids) return std::unexpected(std::move(ids.error()));
  if (ids->empty()) return std::unexpected(std::string(CURVE_GONE));
  const std::uint64_t id = ids->front();
  if (!after.entities.contains(id)) return std::unexpected(std::string("Linked flag references missing geometry"));
  // The copy must not pass for model geometry, so any linked or lost mark is cleared.
  after.linked.erase(id);
  after.lost.erase(id);
  after.construction.insert(id);
  // Held by value, so it stays valid while constraints are added to the sketch.
  const Entity entity = *after.entities.get(id);
  for (const std::uint64_t point : entity.points()) {
    const auto at = after.point(point);
    if (!at) return std::unexpected(std::string(CURVE_GONE));
    // Each point is fixed where it already lies, so the constraint holds from the start and moves
    // nothing.
    if (auto held = after.add_constraint(C::Fixed{point, at->x, at->y}); !held) return std::unexpected(std::move(held.error()));
  }
  // A circle has only its centre among its points, so fixing that leaves the size free. One at (2,
  // 3) with radius 4 gets a fixed centre and a radius of 4.
  if (const auto* circle = entity.as<Entity::Circle>()) {
    if (auto sized = after.add_constraint(C::Radius{id, circle->radius}); !sized) {
      return std::unexpected(std::move(sized.error()));
    }
  }
  if (auto valid = after.validate_user_edit(before); !valid) return std::unexpected(std::move(valid.error()));
  auto settled = detail::settle_copy(before, after);
  if (!settled) return std::unexpected(std::move(settled.error()));
  detail::take_edit(editor, std::move(after), std::move(*settled));
  return id;
}

// Ties all landings on one working copy and solves once, so either every tie made is kept or none
// is. An empty result means the sketch and the links are unchanged; the landings have been taken
// from the editor either way.
std::vector<std::string> SketchSession::hold_landings() {
  const std::vector<ombric_sketch::editor::host::Landing> landings = editor.take_host_landings();
  Sketch work = editor.sketch;
  std::vector<fk::Link> made;
  std::vector<std::string> texts;
  const auto& snap_curves = editor.host_snaps.curves;
  for (const auto& landing : landings) {
    const auto* on_curve = std::get_if<ombric_sketch::editor::host::LandingTarget::Curve>(&landing.target.kind);
    if (on_curve == nullptr) continue;
    const std::size_t index = on_curve->index;
    // Snap curves and their sources run in parallel by index; a curve without a source cannot be
    // linked and its landing is skipped.
    if (index >= snap_curves.size() || index >= host_sources.size() || !host_sources[index]) continue;
    const Curve2& snap = snap_curves[index];
    const std::uint64_t point = landing.point;

    std::vector<std::uint64_t> standing;
    // Searched anew for each landing, in the working copy, so a second point on the same edge
    // finds the curve added for the first and no duplicate link is made.
    for (std::size_t k = 0; k < work.entities.ids.size(); ++k) {
      const std::uint64_t id = work.entities.ids[k];
      if (!work.linked.contains(id) || work.lost.contains(id)) continue;
      const auto there = work.curve(id);
      if (there && same_curve(*there, snap)) standing.push_back(id);
    }
    std::optional<std::uint64_t> tie = attach_first(work, point, standing);
    if (!tie) {
      // Tried on a further copy, so a curve the point cannot attach to is not left behind in
      // `work`.
      Sketch grown = work;
      auto added = add_linked(grown, std::vector<Curve2>{snap}, true);
      if (!added) continue;
      tie = attach_first(grown, point, *added);
      if (!tie) continue;
      work = std::move(grown);
      // Recorded only once the curve is accepted. A point tied to a standing curve adds a sentence
      // but no link.
      made.push_back(fk::Link{fk::LinkSource::Edge{*host_sources[index]}, *added});
    }
    texts.push_back(tie_text(work, *tie, point));
  }
  if (texts.empty()) return {};
  auto report = ombric_sketch::solver::solve(work, SESSION_ITERATIONS, SESSION_TOLERANCE);
  if (!report.solved()) return {};
  std::vector<fk::Link> grown = links;
  grown.insert(grown.end(), made.begin(), made.end());
  editor.sketch = std::move(work);
  editor.report = std::move(report);
  // The sketch is replaced here without `take_edit`, so no checkpoint is made and the revision has
  // to be raised by hand; `follows` relies on it to notice a change.
  ++editor.revision;
  links = std::move(grown);
  return texts;
}

}  // namespace ombric_core::sketch_mode
