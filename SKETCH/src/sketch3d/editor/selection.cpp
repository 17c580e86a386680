// What the 3D sketch editor's selection can take: the selected points, curves and planes, the constraints each
// relation adds, the Smart Dimension with its measured value, the checked addition of constraints and the
// controls of the toolbar.
#include <algorithm>
#include <cmath>
#include <utility>

#include "ombric_sketch/sketch3d/editor.hpp"

namespace ombric_sketch::sketch3d::editor {

namespace {

using C3 = Constraint3;

// A missing id answers false just like a spline or an arc, so callers can pass an id without
// checking that it is still stored.
bool is_line3(const Sketch3& s, std::uint64_t id) {
  const model::Entity3* e = s.entities.get(id);
  return e != nullptr && std::holds_alternative<model::Entity3::Line>(e->kind);
}

// The candidates before the check against the sketch.
std::vector<Constraint3> relation_candidates3(const Editor3& e, const Relation3& relation) {
  // The points come unfiltered while curves and planes are already checked against the sketch, so
  // a candidate built here may name a point that is gone; relations() drops it when validation
  // refuses it.
  const std::vector<std::uint64_t> P = e.selected_points(), C = e.selected_entities(), S = e.selected_planes();
  std::vector<Constraint3> out;
  // One selected plane changes the meaning of Parallel and Perpendicular from curve against curve
  // to curve against plane. Two or more planes yield nothing, whatever the relation.
  if (!S.empty()) {
    if (S.size() > 1) return out;
    const std::uint64_t s = S.front();
    if (std::holds_alternative<Relation3::OnPlane>(relation.kind)) {
      // Points and curves may be mixed here: two points and one line with a plane give three
      // candidates, one for each.
      for (const std::uint64_t p : P) out.push_back(C3::PointOnPlane{p, s});
      for (const std::uint64_t c : C) out.push_back(C3::CurveOnPlane{c, s});
    } else if (std::holds_alternative<Relation3::Parallel>(relation.kind) && C.size() == 1 && P.empty()) {
      // The plane forms of Parallel and Perpendicular need exactly one curve and no point; a
      // second curve leaves the result empty instead of constraining both.
      out.push_back(C3::ParallelPlane{C.front(), s});
    } else if (std::holds_alternative<Relation3::Perpendicular>(relation.kind) && C.size() == 1 && P.empty()) {
      out.push_back(C3::PerpendicularPlane{C.front(), s});
    }
    // Returning here keeps a plane selection away from the visit below, so a plane, a point and a
    // curve offer no Coincident although the last two alone would.
    return out;
  }
  // The relations between a pair of curves share this test, and a point selected along with the
  // curves makes them unavailable.
  const bool two_curves = C.size() == 2 && P.empty();
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Relation3::Coincident>) {
          // The two cases exclude each other: one point and one curve puts the point on the curve,
          // two points alone are merged by a constraint, and anything else adds nothing.
          if (P.size() == 1 && C.size() == 1) out.push_back(C3::OnCurve{P[0], C[0]});
          if (P.size() == 2 && C.empty()) out.push_back(C3::Coincident{P[0], P[1]});
        } else if constexpr (std::is_same_v<R, Relation3::Along>) {
          if (!P.empty() || C.empty()) return;
          // A single curve that is not a line withdraws the whole relation, so the lines next to
          // it are not constrained on their own.
          if (!std::all_of(C.begin(), C.end(), [&](std::uint64_t c) { return is_line3(e.sketch, c); })) return;
          for (const std::uint64_t c : C) out.push_back(C3::Along{c, r.axis});
        } else if constexpr (std::is_same_v<R, Relation3::Tangent>) {
          if (two_curves) out.push_back(C3::Tangent{C[0], C[1]});
        } else if constexpr (std::is_same_v<R, Relation3::Parallel>) {
          if (two_curves) out.push_back(C3::Parallel{C[0], C[1]});
        } else if constexpr (std::is_same_v<R, Relation3::Perpendicular>) {
          if (two_curves) out.push_back(C3::Perpendicular{C[0], C[1]});
        } else if constexpr (std::is_same_v<R, Relation3::Equal>) {
          if (two_curves) out.push_back(C3::Equal{C[0], C[1]});
        } else if constexpr (std::is_same_v<R, Relation3::Midpoint>) {
          if (C.size() == 1 && P.size() == 1) out.push_back(C3::Midpoint{P[0], C[0]});
        } else if constexpr (std::is_same_v<R, Relation3::Fix>) {
          // Fix takes points alone. Each one is held at the position stored now, so the constraint
          // carries coordinates and not just an id, and a point that is gone is skipped.
          if (!C.empty()) return;
          for (const std::uint64_t p : P)
            if (const Vec3* at = e.sketch.points.get(p)) out.push_back(C3::Fixed{p, *at});
        } else {
          // OnPlane without a selected plane has nothing to lie on and adds nothing. The assertion
          // stops compilation when a new relation kind is added without a branch of its own.
          static_assert(std::is_same_v<R, Relation3::OnPlane>);
        }
      },
      relation.kind);
  return out;
}

}  // namespace

// Ids keep the order of selection, which decides the argument order of the constraints built from
// them. Their existence is not checked, so users look the point up and handle an empty answer.
std::vector<std::uint64_t> Editor3::selected_points() const {
  std::vector<std::uint64_t> out;
  for (const Selection& s : selection)
    if (s.is_point()) out.push_back(s.id);
  return out;
}

// Curves and planes are both selected as entities, and the map that holds the id tells them apart.
// An id that neither map holds any longer appears in neither list.
std::vector<std::uint64_t> Editor3::selected_entities() const {
  std::vector<std::uint64_t> out;
  for (const Selection& s : selection)
    if (s.is_entity() && sketch.entities.contains(s.id)) out.push_back(s.id);
  return out;
}

std::vector<std::uint64_t> Editor3::selected_planes() const {
  std::vector<std::uint64_t> out;
  for (const Selection& s : selection)
    if (s.is_entity() && sketch.planes.contains(s.id)) out.push_back(s.id);
  return out;
}

std::vector<Constraint3> Editor3::relations(const Relation3& relation) const {
  std::vector<Constraint3> out = relation_candidates3(*this, relation);
  // Constraints already in the sketch are left out one by one: with two points and a plane
  // selected, and the first point already on it, just the second point's constraint remains. An
  // empty result therefore means the relation would add nothing.
  std::erase_if(out, [&](const Constraint3& c) {
    if (!sketch.validate_constraint(c)) return true;
    return std::find(sketch.constraints.values.begin(), sketch.constraints.values.end(), c) !=
           sketch.constraints.values.end();
  });
  return out;
}

// The second member of the pair is a position on or between the measured geometry, given along
// with the constraint. The value is what the geometry measures now, so adding the dimension
// unchanged asks for no movement.
std::optional<std::pair<Constraint3, Vec3>> Editor3::dimension_for_selection() const {
  const std::vector<std::uint64_t> P = selected_points(), C = selected_entities(), S = selected_planes();
  if (P.size() == 1 && C.empty() && S.size() == 1) {
    const auto p = sketch.point(P[0]);
    if (!p) return std::nullopt;
    const model::Plane3& s = sketch.planes[S[0]];
    // The distance is signed by the plane's normal: with origin (0, 0, 10), normal (0, 0, 1) and a
    // point at z = 4 it is -6.
    return std::pair{Constraint3{C3::PlaneDistance{P[0], S[0], (*p - s.origin).dot(s.normal)}}, *p};
  }
  // Past this line no plane is selected, so the cases below need to look at points and curves
  // only.
  if (!S.empty()) return std::nullopt;
  std::optional<std::pair<Constraint3, Vec3>> found;
  if (P.size() == 2 && C.empty()) {
    const auto a = sketch.point(P[0]), b = sketch.point(P[1]);
    if (a && b) found = std::pair{Constraint3{C3::Distance{P[0], P[1], a->distance(*b)}}, (*a + *b) * 0.5};
  } else if (P.empty() && C.size() == 2) {
    const auto a = sketch.line(C[0]), b = sketch.line(C[1]);
    if (a && b) {
      const Vec3 da = a->second - a->first, db = b->second - b->first;
      // The angle lies in [0, π] and depends on the direction from each line's first end to its
      // second: (1, 0, 0) and (-1, 1, 0) give 3π/4, and reversing one line gives π/4. The arc
      // tangent of both products stays accurate near 0 and π, where an arc cosine loses digits.
      const double theta = std::atan2(da.cross(db).length(), da.dot(db));
      const Vec3 at = (a->first + a->second + b->first + b->second) * 0.25;
      found = std::pair{Constraint3{C3::Angle{C[0], C[1], theta}}, at};
    }
  } else if (P.empty() && C.size() == 1) {
    if (const auto l = sketch.line(C[0])) {
      found = std::pair{Constraint3{C3::Length{C[0], l->first.distance(l->second)}}, (l->first + l->second) * 0.5};
    } else if (const auto arc = sketch.arc(C[0])) {
      // The radius is read from the start point alone. A curve that is neither line nor arc
      // reaches no branch and offers no dimension.
      found = std::pair{Constraint3{C3::Radius{C[0], arc->start.distance(arc->centre)}}, arc->start};
    }
  }
  if (found && !sketch.validate_constraint(found->first)) return std::nullopt;
  return found;
}

// The addition is all or nothing: an empty result means every constraint went in, and a text says
// why the sketch was put back.
std::optional<std::string> Editor3::try_add(std::span<const Constraint3> constraints) {
  const Sketch3 before = sketch;
  const std::size_t redundant = report.redundant;
  for (const Constraint3& c : constraints) {
    // Each constraint is checked against a sketch that already holds the earlier ones of the span,
    // so a refusal at the third must also take out the first two.
    if (auto ok = sketch.validate_constraint(c); !ok) {
      sketch = before;
      return std::move(ok.error());
    }
    sketch.constraints.insert(sketch.id(), c);
  }
  // The report goes to a local first, so a refusal leaves the editor's own report matching the
  // restored sketch.
  solver::SolveReport next = solve_copy(sketch);
  if (!next.solved()) {
    sketch = before;
    return "This conflicts with the sketch: " + next.message;
  }
  // Redundancy that was there before is tolerated: with one redundant constraint already counted,
  // a result of one passes and a result of two is refused.
  if (next.redundant > redundant) {
    sketch = before;
    return std::string("This over-defines the sketch");
  }
  report = std::move(next);
  checkpoint(before);
  return std::nullopt;
}

std::vector<Control3> Editor3::controls() const {
  std::vector<Control3> out;
  // The 22 are the eleven relations and the eleven actions appended below. It is only a
  // reservation, so a stale count costs a reallocation and nothing else.
  out.reserve(tools::TOOL3_COUNT + 22);
  for (std::size_t i = 0; i < tools::TOOL3_COUNT; ++i) {
    // The cast needs the enumerators of Tool3 to run from 0 to TOOL3_COUNT - 1 without a gap.
    const auto t = static_cast<Tool3>(i);
    const Command3 c{Command3::Tool{t}};
    out.push_back(Control3{tools::tool_key(t), c.label(), c, ControlKind3{Command3::Tool{t}}, t == tool, true,
                           ControlSection3::Tools});
  }
  const Relation3 order[] = {Relation3::Coincident{}, Relation3::Along{Axis3::X},   Relation3::Along{Axis3::Y},
                             Relation3::Along{Axis3::Z}, Relation3::Parallel{},      Relation3::Perpendicular{},
                             Relation3::Equal{},      Relation3::Midpoint{},      Relation3::OnPlane{},
                             Relation3::Tangent{},    Relation3::Fix{}};
  for (const Relation3& r : order) {
    const Command3 c{Command3::Relation{r}};
    // Availability comes from the same candidates the relation would add, so it follows the
    // selection. No solve is run here, and try_add() can still refuse an enabled relation as
    // conflicting.
    out.push_back(Control3{std::nullopt, c.label(), c, ControlKind3{Command3::Relation{r}}, false,
                           !relations(r).empty(), ControlSection3::Relations});
  }
  const auto action = [&](ControlKind3::Kind kind, std::optional<Shortcut3> key, bool enabled) {
    // The command and the control's kind are both made from one value, so they cannot disagree.
    Command3 c = std::visit([](const auto& k) { return Command3{k}; }, kind);
    const std::string_view label = c.label();
    out.push_back(Control3{key, label, std::move(c), ControlKind3{kind}, false, enabled, ControlSection3::Actions});
  };
  const bool curve_selected = !selected_entities().empty();
  // There is something else to select only when the last click has at least two candidates under
  // it.
  const bool select_other =
      click.has_value() && candidates_at(click->first, click->second).size() > 1;
  // This mirrors the loop in Sketch3::fully_define(), which stops at once on an unsolved sketch or
  // one with no freedom left.
  const bool definable = report.solved() && report.degrees_of_freedom > 0;
  action(Command3::SmartDimension{}, Shortcut3{U'd'}, dimension_for_selection().has_value());
  action(Command3::Undo{}, Shortcut3{U'z', false, true}, !undo.empty());
  action(Command3::Redo{}, Shortcut3{U'z', true, true}, !redo.empty());
  action(Command3::NextPlane{}, std::nullopt, true);
  // Finish applies to a chain waiting for its next end as well as to picks held by a spline or an
  // arc.
  action(Command3::Finish{}, std::nullopt, start.has_value() || !points.empty());
  action(Command3::Delete{}, std::nullopt, !selection.empty());
  action(Command3::Construction{}, Shortcut3{U'x'}, curve_selected);
  action(Command3::DrawOnPlane{}, std::nullopt, selected_planes().size() == 1);
  action(Command3::BendRadius{}, std::nullopt, !bend_targets().empty());
  action(Command3::SelectOther{}, std::nullopt, select_other);
  action(Command3::FullyDefine{}, std::nullopt, definable);
  return out;
}

}  // namespace ombric_sketch::sketch3d::editor
