// Relations and dimensions from the selection: the constraint a relation makes, whether it would add
// anything, adding it as one undo step with the relations that refuse it named, and replacing the one
// constraint that keeps a typed dimension value out.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "culprits.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/catalog.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/relation.hpp"

namespace ombric_sketch::editor {

using host::ConstraintKind;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

namespace {

// Indexed by the numeric value of ConstraintKind, as are the two tables below. Adding or
// reordering a kind means changing all three in step; too few initialisers would compile and leave
// the last entries empty.
constexpr std::array<std::string_view, host::CONSTRAINT_KIND_COUNT> relation_kind_names = {
    "Horizontal", "Vertical",   "Coincident", "Fix",       "Parallel",   "Perpendicular", "Equal",
    "Tangent",    "Curvature",  "Collinear",  "Coradial",  "Concentric", "On line",       "On circle",
    "Angle",      "Arc length", "Midpoint",   "Symmetric", "To origin",  "Dimension",
};

// Each entry completes the sentence built in relation_needs, as in "Parallel needs two lines."
constexpr std::array<std::string_view, host::CONSTRAINT_KIND_COUNT> relation_requirements = {
    "a line, or two points",
    "a line, or two points",
    "two points, a point and a curve, or two lines",
    "points, lines, arcs or splines (a circle's size takes a dimension)",
    "two lines",
    "two lines",
    "two lines, or two circles or arcs",
    "a line or an arc and an arc or a circle",
    "a spline and a curve it meets",
    "two lines",
    "two circles or arcs",
    "two circles or arcs",
    "a point and a line",
    "a point and a circle, an arc or a spline",
    "two lines",
    "one arc",
    "a point and a line",
    "two points and a line, or two like curves and a centerline",
    "one point, or one circle or arc",
    "two points, or one curve",
};

// Kinds may share a number: On line and On circle both give 12, while Angle, Arc length and
// Dimension give 18, which is also the fallback in symbol().
constexpr std::array<std::uint8_t, host::CONSTRAINT_KIND_COUNT> relation_symbols = {
    1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 18, 18, 13, 14, 19, 18,
};

constexpr const char* relation_preserved = ". Existing geometry preserved.";
// Suspects tried when looking for the relations an over-defining edit repeats.
constexpr std::size_t relation_suspect_limit = 16;

// Solves in place and so may move the geometry of the sketch it is given; callers pass a copy.
solver::SolveReport relation_solve(Sketch& s) { return solver::solve(s, EDIT_ITERATIONS, EDIT_TOLERANCE); }

// The centre of a circle or an arc.
std::optional<std::uint64_t> relation_round_center(const Sketch& s, std::uint64_t id) {
  const Entity* e = s.entities.get(id);
  if (e == nullptr) return std::nullopt;
  if (const auto* c = e->as<Entity::Circle>()) return c->center;
  if (const auto* a = e->as<Entity::Arc>()) return a->center;
  // An ellipse gives no centre here, and neither does an id that is not in the sketch.
  return std::nullopt;
}

// Adding a constraint: equal curvature takes the place of a tangent between the same two curves.
std::expected<std::uint64_t, std::string> relation_add(Sketch& s, const Constraint& constraint) {
  if (const auto* ec = constraint.as<Constraint::EqualCurvature>()) {
    std::vector<std::uint64_t> tangents;
    for (const auto& [id, c] : s.constraints) {
      const auto* t = c.as<Constraint::Tangent>();
      // The pair matches in either order, since tangency between two curves does not depend on
      // which was picked first.
      if (t != nullptr && ((t->a == ec->a && t->b == ec->b) || (t->a == ec->b && t->b == ec->a))) {
        tangents.push_back(id);
      }
    }
    // The ids are gathered first because removing a constraint while iterating over the
    // constraints would disturb the loop.
    for (const std::uint64_t id : tangents) (void)s.remove_constraint(id);
  }
  return s.add_constraint(constraint);
}

bool relation_failed(const solver::SolveReport& r) { return !r.solved(); }

// The verdict of an edit whose copy and unedited copy are already solved.
OverDefinition relation_verdict(const solver::SolveReport& edited, const solver::SolveReport& unedited,
                                bool check_freedom) {
  // A failed solve is a conflict whatever the freedom, and the unedited report is not read in that
  // case.
  if (relation_failed(edited)) return {OverDefinition::Conflict{edited.message, edited.conflicting}};
  // A relation that brings something new lowers the degrees of freedom: from 3 to 2 is fine, while
  // staying at 3 means it repeats what is already set.
  if (check_freedom && edited.degrees_of_freedom >= unedited.degrees_of_freedom) return {OverDefinition::OverDefined{}};
  return {OverDefinition::Fine{}};
}

bool relation_is_fine(const OverDefinition& v) { return std::holds_alternative<OverDefinition::Fine>(v.kind); }

// The descriptions of the constraints, as they read inside a sentence, joined by "; ".
std::string relation_descriptions(const Sketch& s, const std::vector<std::uint64_t>& ids, double unit) {
  std::string out;
  for (const std::uint64_t id : ids) {
    const std::optional<relation::RelationInfo> info = s.relation_in(id, unit);
    // Constraints without a description are skipped, so the result can be empty even for a list of
    // ids; callers then use a general message.
    if (!info) continue;
    if (!out.empty()) out += "; ";
    out += lowercase_first(info->sentence);
  }
  return out;
}

}  // namespace

namespace host {

std::string_view kind_name(ConstraintKind kind) {
  // A value outside the enumeration gives an empty name instead of reading past the table.
  const auto index = static_cast<std::size_t>(kind);
  return index < relation_kind_names.size() ? relation_kind_names[index] : std::string_view();
}

RelationSymbol symbol(ConstraintKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return RelationSymbol{index < relation_symbols.size() ? relation_symbols[index] : std::uint8_t{18}};
}

}  // namespace host

// Takes out one suspect at a time and runs the edit again; a suspect is a culprit when its removal
// alone makes the edit fine. If two relations must both go before the edit fits, neither is named.
std::vector<std::uint64_t> over_definition_culprits(const Sketch& sketch, const std::vector<std::uint64_t>& blamed,
                                                    const Constraint& added, std::optional<std::uint64_t> leave_out,
                                                    const Editor::SketchEdit& edit, bool check_freedom) {
  // The solver's own suspects come before those merely connected to the new constraint, so they
  // keep their lead when the list is cut.
  std::vector<std::uint64_t> suspects = blamed;
  const std::vector<std::uint64_t> connected = sketch.connected_relations(added);
  suspects.insert(suspects.end(), connected.begin(), connected.end());
  std::vector<std::uint64_t> seen;
  std::vector<std::uint64_t> ordered;
  std::vector<std::uint64_t> others;
  for (const std::uint64_t id : suspects) {
    if (std::ranges::find(seen, id) != seen.end()) continue;
    seen.push_back(id);
    // The caller can exclude one constraint from blame, and an excluded id is never tried.
    if (leave_out && id == *leave_out) continue;
    const Constraint* c = sketch.constraints.get(id);
    if (c == nullptr) continue;
    (c->is_dimension() && !sketch.driven.contains(id) ? ordered : others).push_back(id);
  }
  // Driving dimensions are tried first. Driven ones and other relations follow, so the limit drops
  // those before it drops a driving dimension.
  ordered.insert(ordered.end(), others.begin(), others.end());
  // Each suspect costs a copy and up to two solves, so the limit bounds the work at 32 solves.
  if (ordered.size() > relation_suspect_limit) ordered.resize(relation_suspect_limit);
  std::vector<std::uint64_t> culprits;
  for (const std::uint64_t id : ordered) {
    Sketch without = sketch;
    (void)without.remove_constraint(id);
    if (relation_is_fine(Editor::over_definition(edit, check_freedom, without))) culprits.push_back(id);
  }
  return culprits;
}

// Builds a single constraint from the selected points p and entities c, keeping their selection
// order. Cases that do not match leave out empty, and whatever is built must still pass validation
// at the end.
std::optional<Constraint> Editor::candidate(ConstraintKind kind) const {
  const std::vector<std::uint64_t> p = selected_points(selection);
  const std::vector<std::uint64_t> c = selected_entities(selection);
  const auto round = [&](std::uint64_t id) { return sketch.round(id).has_value(); };
  const auto is_line = [&](std::uint64_t id) { return sketch.line(id).has_value(); };
  const auto two = [&]() { return c.size() == 2; };
  std::optional<Constraint> out;
  switch (kind) {
    case ConstraintKind::Horizontal:
    case ConstraintKind::Vertical: {
      const bool horizontal = kind == ConstraintKind::Horizontal;
      if (!c.empty()) {
        out = horizontal ? Constraint(Constraint::Horizontal{c[0]}) : Constraint(Constraint::Vertical{c[0]});
      } else if (p.size() == 2) {
        out = horizontal ? Constraint(Constraint::HorizontalPoints{p[0], p[1]})
                         : Constraint(Constraint::VerticalPoints{p[0], p[1]});
      }
      break;
    }
    case ConstraintKind::Coincident:
      if (p.size() == 2) {
        out = Constraint::Coincident{p[0], p[1]};
      } else if (p.size() == 1 && c.size() == 1) {
        // The origin picked with a circle or arc ties the centre to the origin instead of putting
        // the origin on the curve. A centre that is already linked gives nothing.
        if (p[0] == 0 && round(c[0])) {
          const std::optional<std::uint64_t> centre = relation_round_center(sketch, c[0]);
          if (centre && !sketch.is_linked_point(*centre)) out = Constraint::Coincident{*centre, 0};
        } else {
          out = on_curve(p[0], c[0]);
        }
      } else if (p.empty() && two()) {
        // Two rounds become concentric and two lines collinear; a mixed pair has no coincident
        // relation.
        if (round(c[0]) && round(c[1])) {
          out = Constraint::Concentric{c[0], c[1]};
        } else if (is_line(c[0]) && is_line(c[1])) {
          out = Constraint::Collinear{c[0], c[1]};
        }
      }
      break;
    case ConstraintKind::Fix:
      // Handles one point only; relation_constraints covers several points and whole entities.
      // Linked points cannot move, so they take no fix.
      if (p.size() == 1 && !sketch.is_linked_point(p[0])) {
        if (const std::optional<Vec2> at = sketch.point(p[0])) out = Constraint::Fixed{p[0], at->x, at->y};
      }
      break;
    case ConstraintKind::Parallel:
      if (two()) out = Constraint::Parallel{c[0], c[1]};
      break;
    case ConstraintKind::Perpendicular:
      if (two()) out = Constraint::Perpendicular{c[0], c[1]};
      break;
    case ConstraintKind::Equal:
      if (two()) out = Constraint::Equal{c[0], c[1]};
      break;
    case ConstraintKind::Tangent:
      if (two()) {
        const auto ra = sketch.round(c[0]);
        const auto rb = sketch.round(c[1]);
        // Centres closer than the larger radius mean one round lies against the other from inside.
        // With radii 10 and 3, centres 6 apart give an internal tangent and 12 apart an ordinary
        // one. A line has no round and takes the ordinary form.
        if (ra && rb && ra->first.distance(rb->first) < std::max(ra->second, rb->second)) {
          out = Constraint::InternalTangent{c[0], c[1]};
        } else {
          out = Constraint::Tangent{c[0], c[1]};
        }
      }
      break;
    case ConstraintKind::EqualCurvature:
      if (two()) out = Constraint::EqualCurvature{c[0], c[1]};
      break;
    case ConstraintKind::Collinear:
      if (two()) out = Constraint::Collinear{c[0], c[1]};
      break;
    case ConstraintKind::Coradial:
      if (two()) out = Constraint::Coradial{c[0], c[1]};
      break;
    case ConstraintKind::Concentric:
      if (two()) out = Constraint::Concentric{c[0], c[1]};
      break;
    case ConstraintKind::OnLine:
      if (p.size() == 1 && c.size() == 1) out = Constraint::OnLine{p[0], c[0]};
      break;
    case ConstraintKind::OnCurve:
      if (p.size() == 1 && c.size() == 1 && !is_line(c[0])) {
        const Entity* e = sketch.entities.get(c[0]);
        // Splines have a constraint type of their own; other curves that are not lines try the
        // circle form and rely on the validation below.
        if (e != nullptr && e->as<Entity::Spline>() != nullptr) {
          out = Constraint::OnSpline{p[0], c[0]};
        } else {
          out = Constraint::OnCircle{p[0], c[0]};
        }
      }
      break;
    case ConstraintKind::Angle:
      if (two()) {
        const auto la = sketch.line(c[0]);
        const auto lb = sketch.line(c[1]);
        if (la && lb) {
          const Vec2 da{la->second.x - la->first.x, la->second.y - la->first.y};
          const Vec2 db{lb->second.x - lb->first.x, lb->second.y - lb->first.y};
          // The signed angle from the first line to the second, between -pi and pi. Directions (1,
          // 0) and (0, 1) give pi/2, and picking them the other way round gives -pi/2. Each
          // direction runs from a line's first point to its second.
          out = Constraint::Angle{c[0], c[1], std::atan2(da.x * db.y - da.y * db.x, da.x * db.x + da.y * db.y)};
        }
      }
      break;
    case ConstraintKind::ArcLength:
      if (c.size() == 1) {
        // The zero is a placeholder: the probe only tells measured_value what to measure, and the
        // measured length replaces it, so the new dimension starts at the current size.
        const Constraint probe = Constraint::ArcLength{c[0], 0.0};
        if (const std::optional<double> v = sketch.measured_value(probe)) out = probe.with_value(*v);
      }
      break;
    case ConstraintKind::Midpoint:
      if (p.size() == 1 && c.size() == 1) out = Constraint::Midpoint{p[0], c[0]};
      break;
    case ConstraintKind::Symmetric:
      // Only two points and a line fit a single constraint. A pair of curves may need several and
      // is handled in relation_constraints.
      if (p.size() == 2 && c.size() == 1) out = Constraint::Symmetric{p[0], p[1], c[0]};
      break;
    case ConstraintKind::ToOrigin:
      // A lone point is tied directly, a circle or arc by its centre. One that is already linked
      // gives nothing, since the tie would repeat what holds.
      if (p.size() == 1 && c.empty()) {
        if (!sketch.is_linked_point(p[0])) out = Constraint::Coincident{p[0], 0};
      } else if (p.empty() && c.size() == 1 && round(c[0])) {
        const std::optional<std::uint64_t> centre = relation_round_center(sketch, c[0]);
        if (centre && !sketch.is_linked_point(*centre)) out = Constraint::Coincident{*centre, 0};
      }
      break;
    case ConstraintKind::Dimension:
      // Two selected points take precedence over a selected curve. The values are measured from
      // the sketch, so adding the dimension does not by itself change the shape.
      if (p.size() == 2) {
        const std::optional<Vec2> a = sketch.point(p[0]);
        const std::optional<Vec2> b = sketch.point(p[1]);
        if (a && b) out = Constraint::Distance{p[0], p[1], a->distance(*b)};
      } else if (c.size() == 1) {
        const Entity* e = sketch.entities.get(c[0]);
        if (e != nullptr && e->as<Entity::Ellipse>() != nullptr) {
          // An ellipse is dimensioned by its minor radius.
          if (const auto params = sketch.ellipse(c[0])) out = Constraint::Radius{c[0], params->minor};
        } else if (const std::optional<double> v = sketch.measure(c[0])) {
          if (is_line(c[0])) {
            out = Constraint::Length{c[0], *v};
          } else if (e != nullptr && e->as<Entity::Circle>() != nullptr) {
            // A circle measures as its radius, so 5 is doubled to a diameter of 10; an arc keeps
            // its radius.
            out = Constraint::Diameter{c[0], 2.0 * *v};
          } else {
            out = Constraint::Radius{c[0], *v};
          }
        }
      }
      break;
  }
  // One gate for all the cases above, which lets them build constraints without checking entity
  // types themselves, as Parallel and Equal do.
  if (out && !sketch.validate_constraint(*out)) return std::nullopt;
  return out;
}

// No value means the selection does not fit the relation; an empty list means it fits but nothing
// is left to add. relation_availability depends on that difference.
std::optional<std::vector<Constraint>> Editor::relation_constraints(ConstraintKind kind) const {
  if (kind == ConstraintKind::Fix) {
    std::vector<std::uint64_t> ids = selected_points(selection);
    for (const std::uint64_t id : selected_entities(selection)) {
      const Entity* e = sketch.entities.get(id);
      // One circle or ellipse refuses the whole fix, because fixing points would not hold its
      // size.
      if (e == nullptr || e->as<Entity::Circle>() != nullptr || e->as<Entity::Ellipse>() != nullptr) {
        return std::nullopt;
      }
      const std::vector<std::uint64_t> own = e->points();
      ids.insert(ids.end(), own.begin(), own.end());
    }
    // Lines meeting at a point list it twice; without this step the point would get two fixes.
    std::ranges::sort(ids);
    ids.erase(std::ranges::unique(ids).begin(), ids.end());
    if (ids.empty()) return std::nullopt;
    std::vector<Constraint> out;
    for (const std::uint64_t id : ids) {
      if (sketch.is_linked_point(id)) continue;
      const freedom::GeometryFreedom* f = report.analysis.points.get(id);
      // The last solve already found this point fully determined, so a fix would be redundant. A
      // point whose freedom is unknown is not skipped.
      if (f != nullptr && f->dof && *f->dof == 0) continue;
      // Covers points with a fix of their own, even where the report holds no freedom for them.
      const bool fixed = std::ranges::any_of(sketch.constraints.values, [&](const Constraint& c) {
        const auto* k = c.as<Constraint::Fixed>();
        return k != nullptr && k->point == id;
      });
      if (fixed) continue;
      const std::optional<Vec2> at = sketch.point(id);
      if (!at) continue;
      out.emplace_back(Constraint::Fixed{id, at->x, at->y});
    }
    return out;
  }
  if (kind == ConstraintKind::Symmetric) {
    // The form with two points and a line is tried first; the rest handles two curves and a
    // centerline.
    if (std::optional<Constraint> one = candidate(kind)) return std::vector<Constraint>{std::move(*one)};
    const std::vector<std::uint64_t> c = selected_entities(selection);
    if (c.size() != 3 || !selected_points(selection).empty()) return std::nullopt;
    const auto centerline = [&](std::uint64_t id) { return sketch.construction.contains(id) && sketch.line(id); };
    // The axis is searched from the last pick to the first: a centerline followed by two arcs
    // gives axis 0. If none is a centerline the last pick stays the axis, and symmetric_entities
    // decides whether that works.
    std::size_t axis = 2;
    if (!centerline(c[2])) {
      if (centerline(c[1])) {
        axis = 1;
      } else if (centerline(c[0])) {
        axis = 0;
      }
    }
    std::vector<std::uint64_t> others;
    for (std::size_t i = 0; i < 3; ++i) {
      if (i != axis) others.push_back(c[i]);
    }
    // The pair can expand to several constraints, which is why this method returns a list.
    auto pair = sketch.symmetric_entities(others[0], others[1], c[axis]);
    if (!pair) return std::nullopt;
    return std::move(*pair);
  }
  if (std::optional<Constraint> one = candidate(kind)) return std::vector<Constraint>{std::move(*one)};
  return std::nullopt;
}

std::string Editor::relation_needs(std::size_t selected, ConstraintKind kind) {
  if (selected == 0) return "Select geometry first.";
  const auto index = static_cast<std::size_t>(kind);
  // This check also protects the name lookup below, because the two tables have the same length.
  if (index >= relation_requirements.size()) return "Select geometry first.";
  return fmt::format("{} needs {}.", relation_kind_names[index], relation_requirements[index]);
}

// Tries the relation on a copy and solves it, so asking never changes the sketch. The outcomes are
// that it does not fit, already holds, conflicts, or would add something.
catalog::Availability Editor::relation_availability(ConstraintKind kind) const {
  using catalog::Availability;
  const std::optional<std::vector<Constraint>> wanted = relation_constraints(kind);
  if (!wanted) return Availability::Unavailable;
  // A point already held in place still takes a fix of its own.
  if (wanted->empty()) return kind == ConstraintKind::Fix ? Availability::Adds : Availability::Holds;
  Sketch copy = sketch;
  for (const Constraint& c : *wanted) {
    // One constraint the sketch refuses makes the whole relation unavailable, even if others in
    // the list were accepted.
    if (!copy.add_constraint(c)) return Availability::Unavailable;
  }
  const solver::SolveReport solved = relation_solve(copy);
  if (relation_failed(solved)) return Availability::Conflicts;
  // A rise in redundancy over the last report, say from 1 to 2, means the sketch already sets this
  // relation. A fix is exempt and still counts as adding.
  if (kind != ConstraintKind::Fix && solved.redundant > report.redundant) return Availability::Holds;
  return Availability::Adds;
}

// Judges an edit by applying it to a copy and comparing the result with the same sketch solved
// without it. The sketch passed in is never changed.
OverDefinition Editor::over_definition(const SketchEdit& edit, bool check_freedom, const Sketch& sketch) {
  Sketch edited = sketch;
  // An edit that returns an error yields Fine, since there is no edited sketch to solve and judge.
  if (!edit(edited)) return {OverDefinition::Fine{}};
  const solver::SolveReport after = relation_solve(edited);
  // The failed report fills both places because the verdict reads only the first one on failure,
  // which saves the second solve.
  if (relation_failed(after)) return relation_verdict(after, after, check_freedom);
  Sketch unedited = sketch;
  const solver::SolveReport before = relation_solve(unedited);
  return relation_verdict(after, before, check_freedom);
}

// Adds one constraint to a copy and solves it. The outcome is committed as one undo step, refused
// as redundant, or refused as conflicting, and a refusal leaves the sketch as it was.
std::expected<std::uint64_t, std::string> Editor::apply_constraint(Constraint constraint) {
  cancel_gesture();
  refusal.reset();
  for (const auto& [id, c] : sketch.constraints) {
    // A repeat counts as success and returns the id already in the sketch, with no solve and no
    // undo step.
    if (c == constraint) {
      status = "This constraint is already applied.";
      return id;
    }
  }
  Sketch before = sketch;
  Sketch work = before;
  // Goes through relation_add so that replacing a tangent by equal curvature falls within the same
  // undo step.
  const std::expected<std::uint64_t, std::string> added = relation_add(work, constraint);
  if (!added) return added;
  solver::SolveReport solved = relation_solve(work);
  if (!relation_failed(solved)) {
    // The unedited sketch is solved again as the baseline, so redundancy that was there before is
    // not blamed on the new constraint: 2 against 2 passes, 3 against 2 is refused.
    Sketch unedited = before;
    const solver::SolveReport base = relation_solve(unedited);
    if (solved.redundant <= base.redundant) {
      sketch = std::move(work);
      report = std::move(solved);
      checkpoint(std::move(before));
      status = "Constraint applied.";
      return *added;
    }
    // Repeats what the sketch already sets: name the relations whose removal would let it in.
    const SketchEdit edit = [&constraint](Sketch& s) -> std::expected<void, std::string> {
      if (auto r = relation_add(s, constraint); !r) return std::unexpected(std::move(r.error()));
      return {};
    };
    // The verdict on the current sketch is the one of the two solves above.
    const OverDefinition verdict = relation_verdict(solved, base, true);
    std::vector<std::uint64_t> culprits;
    if (!relation_is_fine(verdict)) {
      const auto* conflict = std::get_if<OverDefinition::Conflict>(&verdict.kind);
      // Culprits are sought in the current sketch, which lacks the new constraint; the edit adds
      // it to each trial copy.
      culprits = over_definition_culprits(sketch, conflict != nullptr ? conflict->ids : std::vector<std::uint64_t>{},
                                          constraint, std::nullopt, edit, true);
    }
    const std::string named = relation_descriptions(sketch, culprits, dimension_unit);
    // The search can come back empty, for instance when no single removal is enough; the message
    // then names no relation.
    status = named.empty()
                 ? std::string("Cannot apply: this relation would over-define the sketch") + relation_preserved
                 : "Cannot apply: over-defines the sketch; already set by " + named + relation_preserved;
    return std::unexpected(refuse(RefusalKind::OverDefined, std::move(culprits)));
  }
  const std::uint64_t fresh = *added;
  // The new constraint has an id only in the copy, so blaming it would point at something the user
  // cannot find in the sketch.
  const auto without_new = [fresh](std::vector<std::uint64_t> ids) {
    std::erase(ids, fresh);
    return ids;
  };
  // Prefers the smallest conflicting set. The solver's own list is used when that search gives
  // nothing or names only the new constraint.
  std::vector<std::uint64_t> ids =
      without_new(work.minimal_conflict(EDIT_ITERATIONS, EDIT_TOLERANCE).value_or(std::vector<std::uint64_t>{}));
  if (ids.empty()) ids = without_new(solved.conflicting);
  const std::string named = relation_descriptions(sketch, ids, dimension_unit);
  status = named.empty() ? "Cannot apply: " + solved.message + relation_preserved
                         : "Cannot apply: conflicts with " + named + relation_preserved;
  return std::unexpected(refuse(RefusalKind::Conflict, std::move(ids)));
}

// Removes the one constraint that blocks the typed value and commits the value again. Either both
// changes stand under a single undo step or the sketch and report return to their earlier state.
void Editor::replace_conflicting() {
  const std::optional<std::uint64_t> blocking = replaceable();
  if (!blocking) return;
  Sketch saved = sketch;
  solver::SolveReport saved_report = report;
  const Constraint* c = sketch.constraints.get(*blocking);
  // Read before the removal, because c points into the sketch's constraints and must not be used
  // once its entry is gone.
  const bool fix = c != nullptr && c->as<Constraint::Fixed>() != nullptr;
  const std::uint64_t revision_before = revision;
  (void)sketch.remove_constraint(*blocking);
  commit_value(false);
  // The commit counts as successful only when the value editor has closed, the revision has moved
  // on and there is an undo entry to rewrite.
  if (!value_edit && revision != revision_before && !undo_stack.empty()) {
    // One undo brings back the removed constraint together with the old value.
    undo_stack.back() = std::move(saved);
    status = fix ? "Fix replaced: the dimension places the point." : "Dimension replaced.";
    return;
  }
  sketch = std::move(saved);
  report = std::move(saved_report);
}

// Offers a constraint only when the choice is unambiguous. Dimensions among the failure's items
// are considered first, and fixes only if there are none.
std::optional<std::uint64_t> Editor::replaceable() const {
  if (!value_edit || !value_edit->failure) return std::nullopt;
  const auto& failure = value_edit->failure->kind;
  if (std::holds_alternative<host::DimensionFailure::Rejected>(failure)) return std::nullopt;
  const std::optional<std::uint64_t> own = value_edit->existing;
  std::vector<std::uint64_t> dimensions;
  for (const std::uint64_t id : value_edit->failure_items) {
    // The dimension being edited cannot be its own obstacle.
    if (own && id == *own) continue;
    const Constraint* c = sketch.constraints.get(id);
    if (c != nullptr && c->is_dimension()) dimensions.push_back(id);
  }
  // One dimension is chosen even if fixes are blamed as well; with two or more, picking one would
  // be arbitrary, so nothing is offered.
  if (dimensions.size() == 1) return dimensions.front();
  if (dimensions.size() > 1) return std::nullopt;
  // The points the typed dimension depends on, named directly or through its entities: a length on
  // a line brings in that line's points.
  std::vector<std::uint64_t> points = value_edit->constraint.point_refs();
  for (const std::uint64_t e : value_edit->constraint.entity_refs()) {
    if (const Entity* entity = sketch.entities.get(e)) {
      const std::vector<std::uint64_t> own_points = entity->points();
      points.insert(points.end(), own_points.begin(), own_points.end());
    }
  }
  std::optional<std::uint64_t> fix;
  for (const std::uint64_t id : value_edit->failure_items) {
    if (own && id == *own) continue;
    const Constraint* c = sketch.constraints.get(id);
    const auto* fixed = c != nullptr ? c->as<Constraint::Fixed>() : nullptr;
    // A fix on a point the dimension does not touch is passed over, even though the failure names
    // it.
    if (fixed == nullptr || std::ranges::find(points, fixed->point) == points.end()) continue;
    // With two matching fixes, such as one on each end of a line, nothing is offered.
    if (fix) return std::nullopt;
    fix = id;
  }
  return fix;
}

}  // namespace ombric_sketch::editor
