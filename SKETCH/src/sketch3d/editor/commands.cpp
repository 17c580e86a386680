// The 3D sketch editor's command dispatcher: tools, history, planes, deletion, construction, relations,
// Smart Dimension, Select Other, Fully Define, finishing a spline and the bend radius entry.
#include <algorithm>
#include <string>
#include <utility>

#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"
#include "ombric_sketch/spline.hpp"
#include "ombric_sketch/value.hpp"

namespace ombric_sketch::sketch3d::editor {

namespace {

// Carries out the editor's commands: the old message is cleared, the command's kind picks a
// branch, and the view is refreshed at the end. Most sketch edits follow one order, which is to
// copy the sketch, change it, solve, then pass the copy to checkpoint, which ignores it if nothing
// changed. Undo and Redo move whole sketches between the two stacks instead. Dimension and bend
// radius commands only open an entry and leave the sketch alone.
bool chains_lines3(Tool3 t) { return t == Tool3::Line || t == Tool3::Centerline || t == Tool3::TangentArc; }

// After Undo and Redo: a fresh report, no gesture, and nothing selected or drawn on that is gone.
void settle_history3(Editor3& e) {
  // Only the report is taken from this solve; it runs on a copy so that the restored sketch keeps
  // its stored coordinates.
  Sketch3 copy = e.sketch;
  e.report = e.solve_copy(copy);
  e.reset_gesture();
  std::erase_if(e.selection, [&](const Selection& s) {
    if (s.is_point()) return !e.sketch.point(s.id);  // the origin always stays
    return !e.sketch.entities.contains(s.id) && !e.sketch.planes.contains(s.id);
  });
  if (e.drawing_plane && !e.sketch.planes.contains(*e.drawing_plane)) e.drawing_plane.reset();
}

// Undo (from undo to redo) or Redo (the other way); an empty stack does nothing.
void step_history3(Editor3& e, std::vector<Sketch3>& from, std::vector<Sketch3>& to) {
  if (from.empty()) return;
  // With B on top of the undo stack and C on screen, Undo puts C on the redo stack and shows B;
  // Redo reverses exactly that.
  to.push_back(std::move(e.sketch));
  e.sketch = std::move(from.back());
  from.pop_back();
  settle_history3(e);
}

void delete_selection3(Editor3& e) {
  const Sketch3 before = e.sketch;
  std::vector<std::uint64_t> curves = e.selected_entities();
  const std::vector<std::uint64_t> points = e.selected_points();
  const std::vector<std::uint64_t> planes = e.selected_planes();
  // Deleting a point takes every curve that uses it as well. A curve that was also selected itself
  // appears twice in the list.
  if (!points.empty()) {
    for (const auto& [id, entity] : e.sketch.entities) {
      const std::vector<std::uint64_t> used = entity.points();
      if (std::any_of(used.begin(), used.end(),
                      [&](std::uint64_t p) { return std::find(points.begin(), points.end(), p) != points.end(); }))
        curves.push_back(id);
    }
  }
  // Curves go before points, so that the selected points are no longer in use when their turn
  // comes.
  e.sketch.remove_entities(curves);
  for (const std::uint64_t p : points) e.sketch.remove_point(p);
  for (const std::uint64_t s : planes) {
    e.sketch.remove_plane(s);
    // Drawing leaves the plane only if the removal really took it out of the sketch.
    if (e.drawing_plane == s && !e.sketch.planes.contains(s)) e.drawing_plane.reset();
  }
  e.selection.clear();
  // The selection is cleared even when nothing could be removed, but then there is no solve and no
  // history step.
  if (e.sketch == before) return;
  e.solve();
  e.checkpoint(before);
}

void toggle_construction3(Editor3& e) {
  const Sketch3 before = e.sketch;
  // Each curve flips on its own, so a mixed selection stays mixed with the roles exchanged.
  for (const std::uint64_t c : e.selected_entities())
    if (!e.sketch.construction.erase(c)) e.sketch.construction.insert(c);
  e.checkpoint(before);
}

void smart_dimension3(Editor3& e) {
  auto found = e.dimension_for_selection();
  if (!found) return;
  const auto* angle = std::get_if<Constraint3::Angle>(&found->first.kind);
  DimensionEntry3 entry{.text = {},
                        .value = 0.0,
                        .error = std::nullopt,
                        .dimension = found->first,
                        .at = found->second,
                        .bend = false,
                        .fresh = true,
                        .angle = angle != nullptr};
  if (angle != nullptr) {
    // Angles are held in radians and edited in degrees: 1.5708 is shown as about 90.
    const double degrees = angle->value * ombric_expr::quantity::DEGREES_PER_RADIAN;
    entry.value = degrees;
    entry.text = format_degrees(degrees);
  } else {
    // Reads the value of whichever constraint kind has one; a kind without a value starts the
    // entry at 0.
    const double mm = std::visit(
        [](const auto& c) -> double {
          if constexpr (requires { c.value; })
            return c.value;
          else
            return 0.0;
        },
        found->first.kind);
    entry.value = mm;
    entry.text = value::length_field(mm, e.unit);
  }
  e.dimension_entry = std::move(entry);
}

void select_other3(Editor3& e) {
  if (!e.click) return;
  const std::vector<Selection> under = e.candidates_at(e.click->first, e.click->second);
  if (under.size() < 2) return;
  // Steps to the candidate after the first selected one, wrapping round: with A, B, C under the
  // click and C selected, A comes next. If none of them is selected, the first is taken.
  std::size_t next = 0;
  for (std::size_t i = 0; i < under.size(); ++i)
    if (e.selection.contains(under[i])) {
      next = (i + 1) % under.size();
      break;
    }
  e.selection = {under[next]};
}

void fully_define3(Editor3& e) {
  // Taken before the relations are added, so a single Undo removes all of them together with the
  // solve's movement.
  const Sketch3 before = e.sketch;
  const Sketch3::Defined defined = e.sketch.fully_define();
  e.solve();
  e.checkpoint(before);
  if (defined.degrees_of_freedom > 0)
    e.message = std::to_string(defined.degrees_of_freedom) + " degrees of freedom could not be defined";
}

}  // namespace

void Editor3::command(const Command3& c) {
  message.reset();
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, Command3::Tool>) {
          const auto kept_start = start;
          const auto kept_curve = last_curve;
          start.reset();
          points.clear();
          last_curve.reset();
          drag.reset();
          dimension_entry.reset();
          // Switching between line-chaining tools keeps the chain going from its last point; any
          // other switch drops it. The test needs the old tool, so the new one is stored only
          // afterwards.
          if (chains_lines3(tool) && chains_lines3(k.tool)) {
            start = kept_start;
            last_curve = kept_curve;
          }
          tool = k.tool;
        } else if constexpr (std::is_same_v<K, Command3::Undo>) {
          step_history3(*this, undo, redo);
        } else if constexpr (std::is_same_v<K, Command3::Redo>) {
          step_history3(*this, redo, undo);
        } else if constexpr (std::is_same_v<K, Command3::NextPlane>) {
          // While drawing on a sketch plane, the first press only leaves it. Further presses cycle
          // the base plane through 0, 1, 2 and back to 0.
          if (drawing_plane)
            drawing_plane.reset();
          else
            base_plane = static_cast<std::uint8_t>((base_plane + 1) % 3);
        } else if constexpr (std::is_same_v<K, Command3::Finish>) {
          // A spline with fewer than two picks is discarded by the clear below.
          if (tool == Tool3::Spline && points.size() >= 2) finish_spline();
          points.clear();
          start.reset();
        } else if constexpr (std::is_same_v<K, Command3::Delete>) {
          delete_selection3(*this);
        } else if constexpr (std::is_same_v<K, Command3::Construction>) {
          toggle_construction3(*this);
        } else if constexpr (std::is_same_v<K, Command3::Relation>) {
          const std::vector<Constraint3> adds = relations(k.relation);
          // This return ends only the visitor, so the refresh after it still runs.
          if (adds.empty()) return;
          if (auto refused = try_add(adds)) message = std::move(*refused);
        } else if constexpr (std::is_same_v<K, Command3::SmartDimension>) {
          smart_dimension3(*this);
        } else if constexpr (std::is_same_v<K, Command3::DrawOnPlane>) {
          const std::vector<std::uint64_t> planes = selected_planes();
          // Needs exactly one selected plane; with none or several the current drawing plane
          // stays.
          if (planes.size() != 1) return;
          drawing_plane = planes.front();
          selection.clear();
        } else if constexpr (std::is_same_v<K, Command3::BendRadius>) {
          open_bend_radius();
        } else if constexpr (std::is_same_v<K, Command3::SelectOther>) {
          select_other3(*this);
        } else {
          static_assert(std::is_same_v<K, Command3::FullyDefine>);
          fully_define3(*this);
        }
      },
      c.kind);
  refresh();
}

void Editor3::finish_spline() {
  // Emptied at once, so the picks are gone even when no spline can be made from them.
  const std::vector<Target3> picks = std::exchange(points, {});
  if (picks.empty()) return;
  std::vector<Vec3> at;
  at.reserve(picks.size());
  for (const Target3& t : picks) at.push_back(position(t));
  auto curve = spline::interpolate(at);
  if (!curve) return;

  const Sketch3 before = sketch;
  const auto end_id = [&](const Target3& pick) {
    // An end picked on an existing point reuses its id, which joins the spline to that geometry.
    // Interior picks contribute only their position.
    if (const auto* p = std::get_if<Target3::Point>(&pick.kind)) return p->id;
    return sketch.add_point(position(pick));
  };
  const std::size_t n = curve->control_points.size();
  model::Entity3::Spline made{.knots = curve->knots, .points = {}, .weights = {}, .degree = curve->degree};
  made.points.reserve(n);
  // Interior control points shape the curve and generally do not lie on the picks, so they get
  // points of their own.
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0)
      made.points.push_back(end_id(picks.front()));
    else if (i + 1 == n)
      made.points.push_back(end_id(picks.back()));
    else
      made.points.push_back(sketch.add_point(curve->control_points[i]));
  }
  if (!sketch.add_entity(std::move(made))) {
    // Points were already added for the refused spline; restoring the copy removes them without
    // leaving a history step.
    sketch = before;
    return;
  }
  solve();
  checkpoint(before);
}

void Editor3::open_bend_radius() {
  const std::vector<Vec3> corners = bend_targets();
  if (corners.empty()) return;
  // The bend flag sets this entry apart from an ordinary radius dimension, since no arc exists yet
  // and the constraint names arc 0.
  dimension_entry = DimensionEntry3{.text = value::length_field(bend_radius, unit),
                                    .value = bend_radius,
                                    .error = std::nullopt,
                                    .dimension = Constraint3::Radius{0, bend_radius},
                                    .at = corners.front(),
                                    .bend = true,
                                    .fresh = true,
                                    .angle = false};
}

}  // namespace ombric_sketch::sketch3d::editor
