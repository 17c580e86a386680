// Placing drawn geometry: the clicks each tool takes, the shape built when the last one lands, the
// relations its snaps imply, the dimensions its typed values leave, and the solve that keeps or refuses
// it as one undo step.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/shapes.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Entity;
using model::Sketch;
using model::Vec2;

// Positions closer than this count as the same point, and typed coordinates smaller than this
// count as zero.
constexpr double PLACE_SAME_MM = 1e-6;

// Clicks of tools 4 (CenterpointArc) to 33 (Point); 0 marks a tool that takes the default 2.
constexpr std::array<std::size_t, 30> PLACE_CLICKS{3, 2, 2, 3, 3, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 2, 3, 3, 3, 3, 4, 3, 2, 3, 1};

// Twice the distance of c from the line through a and b: a slot's width from its third click.
double place_slot_width(Vec2 a, Vec2 b, Vec2 c) { return 2.0 * std::abs((b - a).cross(c - a)) / (b - a).length(); }

bool place_is_line_tool(Tool tool) { return tool == Tool::Line || tool == Tool::Centerline; }

std::string_view place_noun(Tool tool) {
  switch (tool) {
    case Tool::Line:
      return "Line";
    case Tool::Centerline:
      return "Centerline";
    case Tool::Circle:
      return "Circle";
    case Tool::CenterpointArc:
      return "Arc";
    case Tool::Ellipse:
      return "Ellipse";
    default:
      return "Partial ellipse";
  }
}

}  // namespace

// The table starts at tool value 4, hence the offset: value 10 reads entry 6 and needs five
// clicks, while value 11 reads a 0 and falls back to two. place indexes its gesture by these
// counts, so a count lowered here would make it read past the end.
std::size_t clicks_needed(Tool tool) {
  const auto n = static_cast<std::size_t>(tool);
  if (n < 4 || n - 4 >= PLACE_CLICKS.size() || PLACE_CLICKS[n - 4] == 0) return 2;
  return PLACE_CLICKS[n - 4];
}

// place sends these tools to place_composite. Each one also needs its own case in add_composite,
// which otherwise refuses it.
bool is_composite(Tool tool) {
  switch (tool) {
    case Tool::Rectangle:
    case Tool::Polygon:
    case Tool::StraightSlot:
    case Tool::CenterRectangle:
    case Tool::ThreePointRectangle:
    case Tool::Parallelogram:
    case Tool::ThreePointCenterRectangle:
    case Tool::CenterSlot:
    case Tool::ArcSlot:
    case Tool::ThreePointArc:
    case Tool::TangentArc:
    case Tool::ThreePointCircle:
      return true;
    default:
      return false;
  }
}

// Takes one click. Until the tool has enough of them it only stores the click and the typed
// values; the last click builds the shape directly in the live sketch, and a copy taken beforehand
// restores it if the shape is refused.
void Editor::place(const Anchor& at) {
  // The values typed at earlier clicks, then those of this step.
  TypedValues typed = std::move(draw_entry.held);
  // The fields are read before the click is stored because they describe the step being finished.
  // Once the click is in, draw_values is asked again for the fields of the next step.
  const std::vector<draw_input::DrawValue> fields = draw_values();
  for (std::size_t k = 0; k < fields.size() && k < draw_entry.typed.size(); ++k) {
    if (draw_entry.typed[k]) typed.emplace_back(fields[k], *draw_entry.typed[k]);
  }
  draw_entry = {};

  clicks.push_back(at);
  if (clicks.size() < clicks_needed(tool)) {
    draw_entry.held = std::move(typed);
    const std::vector<draw_input::DrawValue> next = draw_values();
    if (!next.empty()) {
      std::string labels;
      for (const draw_input::DrawValue kind : next) {
        if (!labels.empty()) labels += " / ";
        labels += draw_input::label(kind);
      }
      status = fmt::format("Click, or type {} (Tab next field, Enter places).", labels);
    }
    return;
  }

  // A copy is needed because the paths below pop or clear the stored clicks while the gesture is
  // still in use.
  const std::vector<Anchor> gesture = clicks;
  Sketch before = sketch;
  const Vec2 p0 = gesture[0].at;
  const Vec2 p1 = gesture.size() > 1 ? gesture[1].at : p0;
  if (tool == Tool::Point) {
    place_point(at, typed);
    return;
  }
  // In a chain of lines, clicking the starting point again is how the chain ends. The check also
  // guarantees a nonzero major axis for the division in the ellipse branch.
  if (p0.distance(p1) < PLACE_SAME_MM) {
    if (chain) {
      end_chain();
      return;
    }
    clicks.pop_back();
    status = "Choose a different point; size must be greater than zero.";
    return;
  }
  if (is_composite(tool)) {
    place_composite(std::move(before), gesture, typed);
    return;
  }

  std::uint64_t made = 0;
  if (tool == Tool::Ellipse || tool == Tool::PartialEllipse) {
    const Vec2 major = p1 - p0;
    // The minor radius is the third click's distance from the line of the major axis. With the
    // centre at (0,0), the major end at (10,0) and a click at (3,4), the cross product 40 divided
    // by 10 gives 4.
    const double minor = std::abs(major.cross(gesture[2].at - p0)) / major.length();
    std::expected<std::uint64_t, std::string> added =
        tool == Tool::Ellipse
            ? sketch.add_ellipse(p0, p1, minor)
            : sketch.add_elliptical_arc(p0, p1, minor, ellipse::parameter(p0, major, minor, gesture[3].at),
                                        ellipse::parameter(p0, major, minor, gesture[4].at));
    // Only the last click is dropped, so the user can choose it again without restarting the
    // ellipse.
    if (!added) {
      sketch = std::move(before);
      clicks.pop_back();
      status = std::move(added.error());
      return;
    }
    made = *added;
  } else if (tool == Tool::CenterpointArc) {
    const Vec2 toward = gesture[2].at;
    const double r = toward.distance(p0);
    // The third click gives only a direction, and on the centre it gives none, so the division by
    // r would fail. With centre (0,0), start (5,0) and a click at (0,12), the arc ends at (0,5).
    if (r < PLACE_SAME_MM) {
      clicks.pop_back();
      return;
    }
    // The third click projected radially onto the circle through the start.
    const Vec2 end = p0 + (toward - p0) * (p1.distance(p0) / r);
    if (end.distance(p1) < PLACE_SAME_MM) {
      clicks.pop_back();
      status = "An arc needs distinct start and end angles.";
      return;
    }
    made = sketch.add_arc(p0.x, p0.y, p1.x, p1.y, end.x, end.y);
  } else if (tool == Tool::Circle) {
    made = sketch.add_circle(p0.x, p0.y, p1.distance(p0));
  } else if (place_is_line_tool(tool)) {
    made = sketch.add_line(p0.x, p0.y, p1.x, p1.y);
  } else {
    // Calibration and the tools that draw nothing keep their clicks for their own use.
    return;
  }
  finish_single(made, std::move(before), gesture, typed);
}

// Unlike the other tools, a point goes through edit, so a failed snap relation rejects the whole
// placement and there is no copy to restore here.
void Editor::place_point(const Anchor& at, const TypedValues& typed) {
  clicks.clear();
  // The ids are copied before the edit so that record_landings can be given the points that
  // existed before this one.
  const std::vector<std::uint64_t> before_points = sketch.points.ids;
  const std::expected<void, std::string> done = edit([&](Sketch& work) -> std::expected<void, std::string> {
    const std::uint64_t id = work.add_point(at.at.x, at.at.y);
    if (auto inferred = snaps::infer(work, id, at); !inferred) return inferred;
    // The sign of a typed coordinate is in the position already; the relation keeps its size.
    for (const auto& [kind, v] : typed) {
      // A distance of zero is expressed as an alignment instead: a typed X of 0 puts the new point
      // and point 0 on one vertical, while an X of -25 becomes a horizontal distance of 25. The
      // results are discarded, so a refused relation does not stop the point from being placed.
      const double size = std::abs(v);
      if (kind == draw_input::DrawValue::X) {
        (void)work.add_constraint(size >= PLACE_SAME_MM ? model::Constraint(model::Constraint::HorizontalDistance{0, id, size})
                                                        : model::Constraint(model::Constraint::VerticalPoints{0, id}));
      } else if (kind == draw_input::DrawValue::Y) {
        (void)work.add_constraint(size >= PLACE_SAME_MM ? model::Constraint(model::Constraint::VerticalDistance{0, id, size})
                                                        : model::Constraint(model::Constraint::HorizontalPoints{0, id}));
      }
    }
    return {};
  });
  if (!done) {
    status = done.error();
    return;
  }
  record_landings(before_points, std::span<const Anchor>(&at, 1));
  status = "Point placed. Click to place another.";
}

// Builds the shape, then adds snap relations, typed dimensions and construction marks, and solves
// it all together. The outcome is kept or undone as a whole. A shape that cannot be built costs
// only the last click, whereas one that cannot be solved clears them all.
void Editor::place_composite(Sketch before, const std::vector<Anchor>& gesture, const TypedValues& typed) {
  std::expected<std::vector<std::uint64_t>, std::string> made = add_composite(gesture);
  if (!made) {
    sketch = std::move(before);
    clicks.pop_back();
    status = std::move(made.error());
    refuse(RefusalKind::Placement, {});
    return;
  }
  // add_composite reports entities, not points, so the new points are found as those absent from
  // the earlier sketch.
  std::vector<std::uint64_t> fresh;
  for (const std::uint64_t id : sketch.points.ids)
    if (!before.points.contains(id)) fresh.push_back(id);
  // A composite shape has no fixed match between clicks and points, so each click is tried against
  // each new point. finish_single can pair them by position instead.
  for (const Anchor& click : gesture)
    for (const std::uint64_t point : fresh) (void)snaps::infer(sketch, point, click);
  draw_input::typed_dimensions(sketch, typed, *made);
  if (construction_mode) {
    for (const std::uint64_t id : *made)
      if (sketch.entities.contains(id)) sketch.construction.insert(id);
  }
  solver::SolveReport solved = solver::solve(sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
  if (!solved.solved()) {
    sketch = std::move(before);
    clicks.clear();
    status = std::move(solved.message);
    refuse(RefusalKind::Placement, {});
    return;
  }
  report = std::move(solved);
  // This must come before checkpoint, which takes the earlier sketch away by move.
  record_landings(before.points.ids, gesture);
  checkpoint(std::move(before));
  mirror_drawn(*made);
  clicks.clear();
  status = "Shape created. Dimension it, or make it construction geometry.";
}

// Completes a shape made of one entity that place has already added to the sketch. The given copy
// is the state from before that, used both as the baseline for the solve and to roll back.
void Editor::finish_single(std::uint64_t entity, Sketch before, const std::vector<Anchor>& gesture,
                           const TypedValues& typed) {
  // The ids are copied out because a failed solve replaces the sketch. Their order has to match
  // the order of the clicks, since the loop below pairs them by index.
  const std::vector<std::uint64_t> points = sketch.entities[entity].points();
  // A partial ellipse's third click only sizes its minor axis.
  std::vector<Anchor> paired = gesture;
  if (tool == Tool::PartialEllipse) paired = {gesture[0], gesture[1], gesture[3], gesture[4]};
  for (std::size_t k = 0; k < points.size() && k < paired.size(); ++k) (void)snaps::infer(sketch, points[k], paired[k]);
  const std::array<std::uint64_t, 1> placed{entity};
  draw_input::typed_dimensions(sketch, typed, placed);
  if (construction_mode || tool == Tool::Centerline) sketch.construction.insert(entity);
  const bool line = place_is_line_tool(tool);
  std::optional<Solved> tried;
  // Only lines try automatic relations. When that attempt yields a solved sketch, it becomes the
  // baseline for the solve below; otherwise the baseline is the earlier sketch with the current
  // report. Other shapes drop the automatic relations of the previous line.
  if (line) {
    tried = infer_line_relations(entity, gesture, before);
  } else {
    auto_relations.clear();
  }

  // Only what differs from the last solved sketch is solved again.
  solver::SolveReport solved =
      tried ? solver::solve_changed(sketch, tried->sketch, std::move(tried->report), EDIT_ITERATIONS, EDIT_TOLERANCE)
            : solver::solve_changed(sketch, before, report, EDIT_ITERATIONS, EDIT_TOLERANCE);
  // Restoring the earlier sketch removes the new entity as well, which is what the test before
  // continue_chain relies on.
  if (!solved.solved()) {
    sketch = std::move(before);
    status = std::move(solved.message);
    chain.reset();
  } else {
    report = std::move(solved);
    record_landings(before.points.ids, gesture);
    checkpoint(std::move(before));
    // The stamp is applied after the checkpoint, so the relations carry the revision that holds
    // once the entity is in place.
    for (AutoRelation& kept : auto_relations) kept.revision = revision;
    if (line) {
      for (const std::uint64_t q : points) {
        // Erasing before appending moves a reused point to the end instead of listing it twice.
        // With 1, 2, 3 stored, a line from 3 to 4 leaves 2, 3, 4 after the trim to three.
        std::erase(recent_points, q);
        recent_points.push_back(q);
      }
      if (recent_points.size() > 3) recent_points.erase(recent_points.begin(), recent_points.end() - 3);
      axis_lock = 2;
    }
    mirror_drawn(placed);
    status = fmt::format("{} created. Select geometry to add constraints.", place_noun(tool));
  }
  clicks.clear();
  // A rejected line is no longer in the sketch, so it starts no further segment. The call follows
  // the clearing of the clicks so that nothing it sets up is wiped.
  if (line && sketch.entities.contains(entity)) continue_chain({points[0], points[1]}, gesture[1]);
}

// Adds the shape for the current tool to the live sketch and returns the ids of its entities, or
// the reason for refusal. It restores nothing itself; place_composite does that on failure.
std::expected<std::vector<std::uint64_t>, std::string> Editor::add_composite(std::span<const Anchor> at) {
  using Ids = std::vector<std::uint64_t>;
  // Three positions are read for each tool, even those that take two clicks, so an absent click
  // yields a default position instead of an access past the end.
  const auto pos = [&](std::size_t k) { return k < at.size() ? at[k].at : Vec2{}; };
  const auto sides = [](const auto& made) -> std::expected<Ids, std::string> {
    if (!made) return std::unexpected(made.error());
    return Ids(made->begin(), made->end());
  };
  const auto one = [](const std::expected<std::uint64_t, std::string>& made) -> std::expected<Ids, std::string> {
    if (!made) return std::unexpected(made.error());
    return Ids{*made};
  };
  const Vec2 p0 = pos(0), p1 = pos(1), p2 = pos(2);
  switch (tool) {
    case Tool::Rectangle:
      return sides(sketch.add_rectangle(p0, p1));
    case Tool::Polygon: {
      // The second click sets both size and rotation: an offset of (3,4) gives a radius argument
      // of 5 and the angle of that direction.
      const Vec2 d = p1 - p0;
      auto made = sketch.add_polygon(p0, d.length(), polygon_sides, polygon_circumscribed, std::atan2(d.y, d.x));
      if (!made) return std::unexpected(std::move(made.error()));
      Ids ids = std::move(made->edges);
      // The guide is returned along with the edges, so typed dimensions, construction marks and
      // mirroring receive it too.
      ids.push_back(made->guide);
      return ids;
    }
    case Tool::StraightSlot:
      return sides(sketch.add_slot(p0, p1, place_slot_width(p0, p1, p2)));
    case Tool::CenterRectangle: {
      auto made = sketch.add_center_rectangle(p0, p1);
      if (!made) return std::unexpected(std::move(made.error()));
      return Ids(made->sides.begin(), made->sides.end());
    }
    case Tool::ThreePointRectangle:
      return sides(sketch.add_three_point_rectangle(p0, p1, p2));
    case Tool::Parallelogram:
      return sides(sketch.add_parallelogram(p0, p1, p2));
    case Tool::ThreePointCenterRectangle: {
      auto made = sketch.add_three_point_center_rectangle(p0, p1, p2);
      if (!made) return std::unexpected(std::move(made.error()));
      return Ids(made->sides.begin(), made->sides.end());
    }
    case Tool::CenterSlot: {
      auto made = sketch.add_center_slot(p0, p1, place_slot_width(p0, p1, p2));
      if (!made) return std::unexpected(std::move(made.error()));
      return Ids(made->sides.begin(), made->sides.end());
    }
    case Tool::ArcSlot:
      // The fourth click sets the width by its radial distance from the circle through the second
      // click around the first. With that circle at radius 10 and the click at radius 12, the
      // width is 4.
      return sides(sketch.add_arc_slot(p0, p1, p2, 2.0 * std::abs(pos(3).distance(p0) - p1.distance(p0))));
    case Tool::ThreePointArc:
      return one(sketch.add_three_point_arc(p0, p1, p2));
    case Tool::ThreePointCircle:
      return one(sketch.add_perimeter_circle(p0, p1, p2));
    case Tool::TangentArc: {
      static constexpr const char* off_end = "Start a tangent arc on the end of a line or arc";
      // The first click must have snapped to an existing point, because the tangent is taken from
      // a curve that ends there. A free position is refused.
      const std::optional<std::uint64_t> start = at.empty() ? std::nullopt : snaps::snapped_point(at[0]);
      if (!start) return std::unexpected(std::string(off_end));
      std::optional<std::uint64_t> curve;
      // The first line or arc found with an end on that point is used, so where several meet, the
      // order of the entities decides. Other curve types are not considered.
      for (const auto& [id, e] : sketch.entities) {
        const auto* l = e.as<Entity::Line>();
        const auto* a = e.as<Entity::Arc>();
        if ((l != nullptr && (l->start == *start || l->end == *start)) ||
            (a != nullptr && (a->start == *start || a->end == *start))) {
          curve = id;
          break;
        }
      }
      if (!curve) return std::unexpected(std::string(off_end));
      return one(sketch.add_tangent_arc(*curve, *start, p1));
    }
    default:
      return std::unexpected(std::string("Not a composite tool"));
  }
}

// Only circles and arcs have a centre here; an unknown id or any other entity, ellipses included,
// gives none.
std::optional<std::uint64_t> Editor::round_centre(std::uint64_t entity) const {
  const Entity* e = sketch.entities.get(entity);
  if (e == nullptr) return std::nullopt;
  if (const auto* c = e->as<Entity::Circle>()) return c->center;
  if (const auto* a = e->as<Entity::Arc>()) return a->center;
  return std::nullopt;
}

}  // namespace ombric_sketch::editor
