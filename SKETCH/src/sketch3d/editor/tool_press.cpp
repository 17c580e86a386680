// The presses of the 3D sketch editor's drawing and editing tools: lines and centerlines in chains, the
// three arcs, splines and points, and trimming, extending, splitting and filleting under the pointer.
#include <optional>
#include <string>
#include <utility>

#include "ombric_sketch/sketch3d/editor.hpp"
#include "sketch3d/editor/handlers.hpp"

namespace ombric_sketch::sketch3d::editor {

namespace {

using model::Entity3;

// The pick's point: the existing one, or a new point at its position.
std::uint64_t pick_point3(Sketch3& s, const Target3& pick) {
  // Reusing the id joins the new curve to whatever already ends there; a second point at the same
  // position would leave them separate.
  if (const auto* p = std::get_if<Target3::Point>(&pick.kind)) return p->id;
  return s.add_point(std::get<Target3::Position>(pick.kind).at);
}

// The first press holds a start, and each later one adds a line and carries the chain on from its
// end.
void line_press3(Editor3& e, double x, double y) {
  const auto picked = e.line_target(x, y);
  if (!picked) return;
  const auto& [end, axis] = *picked;
  if (!e.start) {
    e.start = end;
    return;
  }
  // Pressing again on the chain's last point ends the chain, and this also keeps a zero-length
  // line from being made.
  if (e.position(*e.start).distance(e.position(end)) == 0.0) {
    e.start.reset();
    return;
  }
  // The copy precedes the two picks because each may add a point; restoring it removes those along
  // with the refused line. The start stays held, so another end can be tried.
  const Sketch3 before = e.sketch;
  const std::uint64_t a = pick_point3(e.sketch, *e.start);
  const std::uint64_t b = pick_point3(e.sketch, end);
  const auto line = e.sketch.add_entity(Entity3::Line{a, b});
  if (!line) {
    e.sketch = before;
    return;
  }
  if (e.tool == Tool3::Centerline) e.sketch.construction.insert(*line);
  // The result is dropped on purpose of keeping the line: if the axis constraint is refused, the
  // line stays without it.
  if (axis) (void)e.sketch.add_constraint(Constraint3::Along{*line, *axis});
  // The solve comes before the checkpoint, so the step compares the solved sketch with the one
  // before the press, and one undo takes back points, line and constraint together.
  e.solve();
  e.checkpoint(before);
  // The chain continues from the stored point and not from the clicked position, so the next line
  // shares the point even where the solve has moved it.
  e.start = Target3::Point{b};
  e.last_curve = std::pair{*line, b};
}

// Adds the arc; true when it was taken, the sketch back at `before` otherwise.
bool add_arc3(Editor3& e, const Sketch3& before, const Entity3::Arc& arc) {
  // The caller must copy the sketch before it makes the arc's points, since restoring that copy is
  // what removes them after a refusal.
  const auto added = e.sketch.add_entity(arc);
  if (!added) {
    e.sketch = before;
    return false;
  }
  e.solve();
  e.checkpoint(before);
  e.last_curve = std::pair{*added, arc.end};
  return true;
}

// The pick of a three-pick tool: kept while fewer than two are held, else answered as the third.
std::optional<Target3> third_pick3(Editor3& e, double x, double y) {
  // An empty answer means either that nothing was hit or that the pick was stored as the first or
  // second. The third is handed back without being stored, so it can be picked again if no arc
  // fits.
  std::optional<Target3> t = e.target(x, y);
  if (t && e.points.size() < 2) {
    e.points.push_back(*t);
    return std::nullopt;
  }
  return t;
}

void centerpoint_arc_press3(Editor3& e, double x, double y) {
  const std::optional<Target3> t = third_pick3(e, x, y);
  if (!t) return;
  // The picks are centre, start and end in that order. The third sets the direction of the end,
  // while the radius comes from the first two.
  const auto made = e.centered_arc(e.position(e.points[0]), e.position(e.points[1]), e.position(*t));
  if (!made) return;
  const Sketch3 before = e.sketch;
  const std::uint64_t centre = pick_point3(e.sketch, e.points[0]);
  const std::uint64_t from = pick_point3(e.sketch, e.points[1]);
  // A free pick is moved onto the circle: with centre (0, 0, 0), start (5, 0, 0) and a pick at (0,
  // 8, 0) the end is made at (0, 5, 0). A pick on an existing point keeps that point as the end.
  const std::uint64_t to = std::holds_alternative<Target3::Position>(t->kind) ? e.sketch.add_point(made->first)
                                                                              : std::get<Target3::Point>(t->kind).id;
  add_arc3(e, before, Entity3::Arc{centre, from, to, made->second});
  // The picks go even when the sketch refused the arc, so the next press begins a new one.
  e.points.clear();
}

void three_point_arc_press3(Editor3& e, double x, double y) {
  const std::optional<Target3> t = third_pick3(e, x, y);
  if (!t) return;
  // The order is start, end, then a point the arc passes through. That last pick only shapes the
  // arc and adds no point; picks in one line give no arc and leave the first two held.
  const auto made = three_point_arc(e.position(e.points[0]), e.position(e.points[1]), e.position(*t));
  if (!made) return;
  const Sketch3 before = e.sketch;
  const std::uint64_t centre = e.sketch.add_point(made->first);
  const std::uint64_t from = pick_point3(e.sketch, e.points[0]);
  const std::uint64_t to = pick_point3(e.sketch, e.points[1]);
  add_arc3(e, before, Entity3::Arc{centre, from, to, made->second});
  e.points.clear();
}

bool line_or_arc3(const Entity3& entity) {
  return std::holds_alternative<Entity3::Line>(entity.kind) || std::holds_alternative<Entity3::Arc>(entity.kind);
}

void tangent_arc_press3(Editor3& e, double x, double y) {
  // Without a curve to continue, a press only chooses one: it finds a point under the pointer and
  // a curve ending there, and the next press draws.
  if (!e.last_curve) {
    const std::vector<std::uint64_t> near = e.points_near(x, y);
    if (near.empty()) return;
    const std::uint64_t q = near.front();
    for (const auto& [id, entity] : e.sketch.entities) {
      // Splines are passed over here. Where several lines or arcs end at the point, the first in
      // the sketch's order is taken.
      if (!line_or_arc3(entity)) continue;
      const auto [a, b] = entity.ends();
      if (a == q || b == q) {
        e.last_curve = std::pair{id, q};
        return;
      }
    }
    return;
  }
  // The pair is copied because last_curve is overwritten below, and a reference would then name
  // the new arc.
  const auto [curve, from] = *e.last_curve;
  const std::optional<Target3> t = e.target(x, y);
  if (!t) return;
  // No arc exists when the target lies straight ahead of or behind the curve's end, since the
  // turning plane is then undefined; the press changes nothing.
  const auto made = e.tangent_arc(curve, from, e.position(*t));
  if (!made) return;
  const Sketch3 before = e.sketch;
  const std::uint64_t centre = e.sketch.add_point(made->first);
  const std::uint64_t to = pick_point3(e.sketch, *t);
  const auto added = e.sketch.add_entity(Entity3::Arc{centre, from, to, made->second});
  if (!added) {
    e.sketch = before;
    return;
  }
  (void)e.sketch.add_constraint(Constraint3::Tangent{curve, *added});
  // The tangency is in the sketch by now, if it was accepted, so this solve already holds the arc
  // to it.
  e.solve();
  e.checkpoint(before);
  e.last_curve = std::pair{*added, to};
  // With no picks held, active_plane() passes through start, so moving it here keeps the next
  // target on a plane through the arc's end.
  e.start = Target3::Point{to};
}

void spline_press3(Editor3& e, double x, double y) {
  const std::optional<Target3> t = e.target(x, y);
  if (!t) return;
  // Picking the last position a second time finishes the spline, and the repeated pick is not
  // stored as another point. The comparison is exact.
  if (!e.points.empty() && e.position(e.points.back()) == e.position(*t)) {
    e.finish_spline();
    return;
  }
  e.points.push_back(*t);
}

void point_press3(Editor3& e, double x, double y) {
  const std::optional<Target3> t = e.target(x, y);
  if (!t) return;
  const auto* at = std::get_if<Target3::Position>(&t->kind);
  // A press on an existing point adds nothing, which avoids a second point in the same place.
  if (at == nullptr) return;
  const Sketch3 before = e.sketch;
  e.sketch.add_point(at->at);
  e.solve();
  e.checkpoint(before);
}

// Trim, Extend and Split at the curve point under the pointer.
void curve_edit_press3(Editor3& e, double x, double y) {
  const std::vector<std::uint64_t> near = e.curves_near(x, y);
  if (near.empty()) return;
  const std::uint64_t k = near.front();
  const auto curve = e.sketch.curve(k);
  if (!curve) return;
  const std::vector<Vec3> flat = curve->flatten(FLATTEN3_MM);
  const std::optional<Vec3> p = e.nearest_curve_point(flat, x, y);
  if (!p) return;
  const Sketch3 before = e.sketch;
  // This starts out as success and the branches below turn it into an error. Split and Extend
  // answer with other value types, so only their errors are carried over.
  std::expected<void, std::string> done;
  if (e.tool == Tool3::Trim) {
    done = e.sketch.trim_curve(k, *p);
  } else if (e.tool == Tool3::Split) {
    if (auto split = e.sketch.split_curve(k, *p); !split) done = std::unexpected(std::move(split.error()));
  } else {
    const auto line = e.sketch.line(k);
    if (!line) {
      e.message = "Extend works on lines";
      return;
    }
    const auto [a, b] = e.sketch.entities.get(k)->ends();
    // The end nearer the click is extended, and a tie goes to the second: on a line from x = 0 to
    // x = 10, a click at 7 is 3 from the second end and 7 from the first, so the second moves.
    const std::uint64_t end = p->distance(line->second) <= p->distance(line->first) ? b : a;
    if (auto moved = e.sketch.extend_line(k, end); !moved) done = std::unexpected(std::move(moved.error()));
  }
  if (!done) {
    // A failed edit gives no promise here about what it touched, so the copy goes back before the
    // message is shown.
    e.sketch = before;
    e.message = std::move(done.error());
    return;
  }
  // The edit may have replaced or removed curves, and the selection and hover would still hold
  // their ids.
  e.selection.clear();
  e.hover.reset();
  e.solve();
  e.checkpoint(before);
}

void fillet_press3(Editor3& e, double x, double y) {
  const std::vector<std::uint64_t> near = e.points_near(x, y);
  if (near.empty()) return;
  // bend_targets() keeps only the sharp corners lying at selected points, so the selection is
  // replaced by this one point first.
  e.selection = {Selection::point(near.front())};
  e.open_bend_radius();
  if (!e.dimension_entry) e.message = "Click a sharp corner between two lines";
}

}  // namespace

void tool_press3(Editor3& e, double x, double y) {
  // There is no default case, so compilers that check switches over enumerations can point out a
  // tool added without a press.
  switch (e.tool) {
    case Tool3::Select:
      return;
    case Tool3::Line:
    case Tool3::Centerline:
      line_press3(e, x, y);
      return;
    case Tool3::CenterpointArc:
      centerpoint_arc_press3(e, x, y);
      return;
    case Tool3::ThreePointArc:
      three_point_arc_press3(e, x, y);
      return;
    case Tool3::TangentArc:
      tangent_arc_press3(e, x, y);
      return;
    case Tool3::Spline:
      spline_press3(e, x, y);
      return;
    case Tool3::Point:
      point_press3(e, x, y);
      return;
    // These three share one handler, which reads the tool again to choose the edit.
    case Tool3::Trim:
    case Tool3::Extend:
    case Tool3::Split:
      curve_edit_press3(e, x, y);
      return;
    case Tool3::Fillet:
      fillet_press3(e, x, y);
      return;
  }
}

}  // namespace ombric_sketch::sketch3d::editor
