// The Smart Dimension tool: the dimension the picks and the pointer make, its clicks (picking, reopening
// an equal dimension, typing a new one), opening the value entry, and focusing one relation.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/numtext.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

// In model units. Distances up to this size count as zero, so no dimension is offered for points
// that coincide or a point lying on its line.
constexpr double SMART_APART = 1e-6;
constexpr const char* SMART_PICKED = "Smart Dimension: pick a second entity or click empty space to place the label.";
constexpr const char* SMART_NOTHING =
    "Select one edge/circle/arc, two points, a point and a line, or two lines, then place the dimension.";

bool smart_apart(Vec2 a, Vec2 b) { return a.distance(b) > SMART_APART; }

// The centre point id of a circle or an arc.
std::optional<std::uint64_t> smart_centre(const Sketch& s, std::uint64_t id) {
  // An ellipse has no centre here, so it takes part in no dimension between two curves; only
  // smart_single handles it.
  const Entity* e = s.entities.get(id);
  if (e == nullptr) return std::nullopt;
  if (const auto* c = e->as<Entity::Circle>()) return c->center;
  if (const auto* a = e->as<Entity::Arc>()) return a->center;
  return std::nullopt;
}

// The dimension of one picked curve: a line's length, a circle's diameter, an arc's radius, an
// ellipse's minor radius.
std::optional<Constraint> smart_single(const Sketch& s, std::uint64_t id) {
  const Entity* e = s.entities.get(id);
  if (e == nullptr) return std::nullopt;
  if (e->as<Entity::Line>() != nullptr) {
    if (const auto l = s.line(id)) return Constraint::Length{id, l->first.distance(l->second)};
  } else if (e->as<Entity::Circle>() != nullptr) {
    // round gives the centre and the radius, so a radius of 5 makes a diameter of 10.
    if (const auto r = s.round(id)) return Constraint::Diameter{id, 2.0 * r->second};
  } else if (e->as<Entity::Arc>() != nullptr) {
    if (const auto r = s.round(id)) return Constraint::Radius{id, r->second};
  } else if (e->as<Entity::Ellipse>() != nullptr) {
    if (const auto el = s.ellipse_of(*e)) return Constraint::Radius{id, el->minor};
  }
  return std::nullopt;
}

// Whether the two lines already hold parallel: a parallel relation between them takes no freedom away.
bool smart_held_parallel(const Sketch& s, std::uint64_t a, std::uint64_t b) {
  // Works on copies, so the sketch itself is left as it was. With 4 degrees of freedom both with
  // and without the trial relation, the lines are already held parallel; with 3 against 4 they
  // merely happen to look parallel. A trial that is refused or does not solve counts as not held.
  Sketch trial = s;
  if (!trial.add_constraint(Constraint::Parallel{a, b})) return false;
  Sketch plain = s;
  const solver::SolveReport with = solver::solve(trial, EDIT_ITERATIONS, EDIT_TOLERANCE);
  if (!with.solved()) return false;
  const solver::SolveReport without = solver::solve(plain, EDIT_ITERATIONS, EDIT_TOLERANCE);
  return with.degrees_of_freedom >= without.degrees_of_freedom;
}

std::optional<Constraint> smart_two_curves(const Sketch& s, std::uint64_t e1, std::uint64_t e2) {
  const auto l1 = s.line(e1), l2 = s.line(e2);
  const auto c1 = smart_centre(s, e1), c2 = smart_centre(s, e2);
  if (l1 && l2) {
    const Vec2 d1 = l1->second - l1->first, d2 = l2->second - l2->first;
    const double n1 = d1.length();
    // The distance of the second line's start from the first line: a direction of (10, 0) and an
    // offset of (3, 4) give a cross product of 40, divided by 10, so 4. A first line of zero
    // length falls back to the distance between the starts.
    const double g = n1 > 0.0 ? std::abs(d1.cross(l2->first - l1->first)) / n1 : l1->first.distance(l2->first);
    // The quotient is the sine of the angle between the lines, so they count as parallel below
    // about 0.006 degrees, in either direction. Lines that lie on top of each other have no gap
    // and get an angle instead.
    if (g > SMART_APART && std::abs(d1.cross(d2)) / (n1 * d2.length()) < 1e-4) {
      // When the direction is already held, the distance of one point is enough to fix the gap.
      // The line with the larger id gives the point and the other line is the reference, so the
      // order of picking makes no difference.
      if (smart_held_parallel(s, e1, e2)) {
        const std::uint64_t later = std::max(e1, e2), earlier = std::min(e1, e2);
        return Constraint::PointLineDistance{s.entities[later].points().front(), earlier, g};
      }
      return Constraint::LineDistance{e1, e2, g};
    }
    // Signed and in radians: from (1, 0) to (0, 1) is a quarter turn, and picking the same lines
    // the other way round gives its negative.
    return Constraint::Angle{e1, e2, std::atan2(d1.cross(d2), d1.dot(d2))};
  }
  // The first argument must be a circle or an arc, because its centre is read without a check;
  // both calls below test this first. A centre lying on the line gives no dimension.
  const auto centre_to_line = [&](std::uint64_t round, std::uint64_t line) -> std::optional<Constraint> {
    const std::uint64_t centre = *smart_centre(s, round);
    const auto foot = s.point_line_foot(centre, line);
    if (!foot || !smart_apart(foot->first, foot->second)) return std::nullopt;
    return Constraint::PointLineDistance{centre, line, foot->first.distance(foot->second)};
  };
  if (l1 && c2) return centre_to_line(e2, e1);
  if (c1 && l2) return centre_to_line(e1, e2);
  if (c1 && c2) {
    const auto p = s.point(*c1), q = s.point(*c2);
    // Concentric rounds fail the test and give no dimension.
    if (p && q && smart_apart(*p, *q)) return Constraint::Distance{*c1, *c2, p->distance(*q)};
  }
  return std::nullopt;
}

// The dimension with its two references exchanged, for the kinds that measure between two alike ends.
std::optional<Constraint> smart_swapped(const Constraint& c) {
  // An angle gets no exchanged form, since exchanging its lines would also turn its sign. For the
  // kinds not listed the caller compares the dimension as made only.
  Constraint out = c;
  if (auto* d = out.as<Constraint::Distance>()) {
    std::swap(d->a, d->b);
  } else if (auto* h = out.as<Constraint::HorizontalDistance>()) {
    std::swap(h->a, h->b);
  } else if (auto* v = out.as<Constraint::VerticalDistance>()) {
    std::swap(v->a, v->b);
  } else if (auto* l = out.as<Constraint::LineDistance>()) {
    std::swap(l->a, l->b);
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace

// Chooses by the number of picked points and entities, from the most specific case down; the
// pointer matters only between two points. It changes nothing, so it can be called for a preview
// as well as for a click.
std::optional<Constraint> Editor::smart_dimension(double x, double y) const {
  const Sketch& s = sketch;
  const Vec2 p = to_model({x, y});
  const std::vector<std::uint64_t> points = selected_points(selection);
  const std::vector<std::uint64_t> entities = selected_entities(selection);
  // An arc together with both its ends, in either order, means its length along the curve. With
  // any other entity the two points go on to the next case and the entity is ignored.
  if (entities.size() == 1 && points.size() == 2) {
    if (const Entity* e = s.entities.get(entities[0]); e != nullptr && e->as<Entity::Arc>() != nullptr) {
      const auto* arc = e->as<Entity::Arc>();
      const bool ends = (arc->start == points[0] && arc->end == points[1]) ||
                        (arc->start == points[1] && arc->end == points[0]);
      if (ends) {
        if (const auto curve = s.curve(entities[0]))
          if (const auto* a = curve->as<profile::Curve2::Arc>())
            return Constraint::ArcLength{entities[0], a->radius * a->sweep};
      }
    }
  }
  if (points.size() == 2) {
    const auto a = s.point(points[0]), b = s.point(points[1]);
    if (!a || !b) return std::nullopt;
    const double dx = std::abs(b->x - a->x), dy = std::abs(b->y - a->y);
    const auto within = [](double v, double u, double w) { return v >= std::min(u, w) && v <= std::max(u, w); };
    const bool in_x = within(p.x, a->x, b->x), in_y = within(p.y, a->y, b->y);
    // For points (0, 0) and (10, 4), a pointer at (5, 9) is within the x range only and gives the
    // horizontal 10; (14, 2) gives the vertical 4; (5, 2) and (14, 9) give the straight distance,
    // about 10.77. The size checks keep a vertical pair from getting a horizontal distance of
    // zero.
    if (dx > SMART_APART && in_x && !in_y) return Constraint::HorizontalDistance{points[0], points[1], dx};
    if (dy > SMART_APART && in_y && !in_x) return Constraint::VerticalDistance{points[0], points[1], dy};
    if (smart_apart(*a, *b)) return Constraint::Distance{points[0], points[1], a->distance(*b)};
    return std::nullopt;
  }
  if (entities.size() == 2 && points.empty()) return smart_two_curves(s, entities[0], entities[1]);
  if (entities.size() == 1 && points.size() == 1) {
    const std::uint64_t e = entities[0], q = points[0];
    if (s.line(e)) {
      const auto foot = s.point_line_foot(q, e);
      if (!foot || !smart_apart(foot->first, foot->second)) return std::nullopt;
      return Constraint::PointLineDistance{q, e, foot->first.distance(foot->second)};
    }
    // A circle or an arc is measured from its centre, so picking it together with its own centre
    // gives nothing.
    if (const auto centre = smart_centre(s, e); centre && *centre != q) {
      const auto a = s.point(q), b = s.point(*centre);
      if (a && b && smart_apart(*a, *b)) return Constraint::Distance{q, *centre, a->distance(*b)};
    }
    return std::nullopt;
  }
  if (selection.size() == 1 && entities.size() == 1) return smart_single(s, entities[0]);
  return std::nullopt;
}

// Fills the value entry for a new dimension or an existing one; id is read only when reopening.
// Reopening shows the stored formula, if there is one, in place of the number, and brings back the
// stored label position.
void Editor::start_dimension(const Constraint& constraint, bool reopen, std::uint64_t id) {
  ValueEdit edit;
  edit.value = dimension_value(constraint);
  if (reopen) {
    const std::string* formula = sketch.expressions.get(id);
    edit.text = formula != nullptr ? *formula : base::display(edit.value);
    edit.existing = id;
    if (const Vec2* at = sketch.dimension_positions.get(id)) edit.label_at = *at;
  } else {
    edit.text = display_value(constraint.as<Constraint::Angle>() != nullptr, edit.value, dimension_unit);
    edit.committed = edit.text;
  }
  edit.constraint = constraint;
  edit.fresh = true;
  value_edit = std::move(edit);
  status = "Type a new value, then Enter. Angle dimensions use degrees.";
}

// A click on geometry only changes the picks; a click on empty space makes the dimension from
// them. Clicking a picked item drops it, and a new item clicked while two are held starts a fresh
// selection.
void Editor::dimension_click(double x, double y) {
  if (const auto picked = hit(x, y)) {
    if (const auto at = std::ranges::find(selection, *picked); at != selection.end()) {
      selection.erase(at);
    } else {
      if (selection.size() > 1) selection.clear();
      selection.push_back(*picked);
    }
    status = SMART_PICKED;
    return;
  }
  const std::optional<Constraint> made = smart_dimension(x, y);
  if (!made) {
    status = SMART_NOTHING;
    return;
  }
  const std::optional<Constraint> swapped = smart_swapped(*made);
  for (const auto& [id, existing] : sketch.constraints) {
    if (!existing.is_dimension()) continue;
    const double value = dimension_value(existing);
    // Gives the new dimension the existing one's value before comparing, so only the kind and the
    // references decide. A new distance of 10 between points 3 and 7 thus matches a stored 12
    // between the same points, and the exchanged form also finds one stored as 7 and 3.
    const auto same = [&](const Constraint& c) {
      const auto valued = c.with_value(value);
      return valued && *valued == existing;
    };
    if (same(*made) || (swapped && same(*swapped))) {
      // Focusing comes first because it sets the status too; start_dimension then replaces that
      // with the typing prompt.
      focus_constraint(id);
      start_dimension(existing, true, id);
      return;
    }
  }
  start_dimension(*made, false, 0);
  // The clicked place becomes the label position. start_dimension sets one only when it reopens a
  // dimension.
  if (value_edit) value_edit->label_at = to_model({x, y});
}

// An id with no constraint is still stored as the focus, but the selection and the status stay as
// they were. Otherwise the selection is replaced by what the relation refers to, entities first
// and then points.
void Editor::focus_constraint(std::uint64_t id) {
  focus = id;
  const Constraint* c = sketch.constraints.get(id);
  if (c == nullptr) return;
  selection.clear();
  for (const std::uint64_t e : constraint_entities(id)) selection.push_back(Selection::entity(e));
  for (const std::uint64_t p : c->point_refs()) selection.push_back(Selection::point(p));
  const auto info = sketch.relation_in(id, dimension_unit);
  const std::string described = info ? fmt::format("{}: {}", info->name, info->sentence) : std::string();
  status = described + " \u00b7 highlighted in amber. Delete removes this relationship.";
}

}  // namespace ombric_sketch::editor
