// The 3D sketch editor's paint list: the drawing plane, sketch planes, curves, the preview of the gesture in
// progress, point markers and dimension values, in model space with their styles; and the small helpers
// drawing and picking share (outline squares, arc polylines, degree texts, pixel distance to a polyline).
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "ombric_expr/format.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"
#include "ombric_sketch/spline.hpp"
#include "ombric_sketch/value.hpp"
#include "sketch3d/editor/screen.hpp"
#include "sketch3d/refs.hpp"

namespace ombric_sketch::sketch3d::editor {

namespace {

using Kind3 = Style3::Kind;

// Ids tied to model geometry, each with whether one of its links is marked lost; sorted by id.
struct LinkMarks3 {
  // Kept sorted because style searches it by halves. An id has one entry for each link that
  // reaches it, so duplicates are normal.
  std::vector<std::pair<std::uint64_t, bool>> marks;

  explicit LinkMarks3(const Sketch3& s) {
    for (const auto& [key, link] : s.links) {
      const bool lost = s.lost.contains(key);
      const std::uint64_t target = model::link_target3(link);
      marks.emplace_back(target, lost);
      // A linked edge passes its mark on to the points of its curve, so they show as linked or
      // lost along with it.
      if (std::holds_alternative<linked::LinkTarget3::Edge>(link.kind))
        if (const model::Entity3* e = s.entities.get(target))
          model::any_point_of(*e, [&](std::uint64_t p) {
            marks.emplace_back(p, lost);
            // The visit is used only to collect marks; answering false lets it go on to the next
            // point.
            return false;
          });
    }
    std::sort(marks.begin(), marks.end());
  }

  // Lost or Linked, else the fallback.
  Style3 style(std::uint64_t id, Kind3 otherwise) const {
    // Pairs sort by id, then false before true, so searching for {id, false} lands on the first
    // mark of that id. With (4, false), (7, false), (7, true), id 7 starts at the second entry and
    // comes out lost; id 5 also lands there, differs, and takes the fallback.
    auto it = std::lower_bound(marks.begin(), marks.end(), std::pair{id, false});
    if (it == marks.end() || it->first != id) return Style3::of(otherwise);
    bool lost = false;
    for (; it != marks.end() && it->first == id; ++it) lost = lost || it->second;
    return Style3::of(lost ? Kind3::Lost : Kind3::Linked);
  }
};

// The order of the tests is the priority: selected, hovered, lost or linked, then the fallback.
// The link marks hold bare ids, so they rely on points, curves and planes not sharing an id.
Style3 item_style3(const Editor3& e, const LinkMarks3& links, Selection item, Kind3 otherwise) {
  if (e.selection.contains(item)) return Style3::of(Kind3::Selected);
  if (e.hover == item) return Style3::of(Kind3::Hovered);
  return links.style(item.id, otherwise);
}

// The preview of the gesture in progress at the pointer, if any.
std::optional<Polyline3> preview3(const Editor3& e) {
  // Nothing is drawn until the pointer is known. The preview is worked out from the picks so far
  // and the pointer on each call, and no state is kept between calls.
  if (!e.pointer) return std::nullopt;
  const auto [x, y] = *e.pointer;
  const auto preview = [](std::vector<Vec3> points) {
    return std::optional<Polyline3>{Polyline3{std::move(points), Style3::of(Kind3::Preview)}};
  };
  switch (e.tool) {
    case Tool3::Line:
    case Tool3::Centerline: {
      if (!e.start) return std::nullopt;
      const auto pick = e.line_target(x, y);
      if (!pick) return std::nullopt;
      return Polyline3{{e.position(*e.start), e.position(pick->first)},
                       pick->second ? Style3::along(*pick->second) : Style3::of(Kind3::Preview)};
    }
    case Tool3::CenterpointArc:
    case Tool3::ThreePointArc: {
      // One pick shows a straight segment to the pointer, two picks show the arc itself.
      if (e.points.empty() || e.points.size() > 2) return std::nullopt;
      const auto t = e.target(x, y);
      if (!t) return std::nullopt;
      const Vec3 p0 = e.position(e.points[0]), at = e.position(*t);
      if (e.points.size() == 1) return preview({p0, at});
      const Vec3 p1 = e.position(e.points[1]);
      // Here the first pick is the centre and the second the start. The pointer leads to the end
      // and the normal, which centered_arc returns.
      if (e.tool == Tool3::CenterpointArc) {
        const auto arc = e.centered_arc(p0, p1, at);
        if (!arc) return std::nullopt;
        return preview(Editor3::arc_polyline(p0, p1, arc->first, arc->second));
      }
      const auto arc = three_point_arc(p0, p1, at);
      if (!arc) return std::nullopt;
      // The two picks are the ends and the pointer is the point the arc passes through, so the
      // polyline runs from p0 to p1 and not to the pointer.
      return preview(Editor3::arc_polyline(arc->first, p0, p1, arc->second));
    }
    case Tool3::TangentArc: {
      if (!e.last_curve) return std::nullopt;
      const auto t = e.target(x, y);
      // last_curve pairs a curve with the point the new arc starts from; if that point is gone
      // there is no preview.
      const auto from = e.sketch.point(e.last_curve->second);
      if (!t || !from) return std::nullopt;
      const Vec3 to = e.position(*t);
      const auto arc = e.tangent_arc(e.last_curve->first, e.last_curve->second, to);
      if (!arc) return std::nullopt;
      return preview(Editor3::arc_polyline(arc->first, *from, to, arc->second));
    }
    case Tool3::Spline: {
      if (e.points.empty()) return std::nullopt;
      const auto t = e.target(x, y);
      if (!t) return std::nullopt;
      std::vector<Vec3> through;
      through.reserve(e.points.size() + 1);
      for (const Target3& p : e.points) through.push_back(e.position(p));
      const Vec3 at = e.position(*t);
      if (!(at == through.back())) through.push_back(at);  // exact: a pointer on the last pick adds nothing
      const auto curve = spline::interpolate(through);
      if (!curve) return std::nullopt;
      return preview(curve->flatten(FLATTEN3_MM));
    }
    default: return std::nullopt;
  }
}

Vec3 midpoint3(Vec3 a, Vec3 b) { return (a + b) * 0.5; }

// The label of a dimension, none for relations and dimensions on missing geometry.
std::optional<Label3> dimension_label3(const Editor3& e, const Constraint3& c) {
  const auto label = [](std::string text, Vec3 at) {
    return std::optional<Label3>{Label3{std::move(text), at, Style3::of(Kind3::Curve)}};
  };
  const auto length = [&](double mm) { return value::length_label(mm, e.unit); };
  const auto end = [&](std::uint64_t id) { return e.sketch.point(id).value_or(Vec3{}); };
  if (const auto* d = std::get_if<Constraint3::Length>(&c.kind)) {
    const auto l = e.sketch.line(d->line);
    if (!l) return std::nullopt;
    return label(length(d->value), midpoint3(l->first, l->second));
  }
  if (const auto* d = std::get_if<Constraint3::Radius>(&c.kind)) {
    const auto a = e.sketch.arc(d->arc);
    if (!a) return std::nullopt;
    return label("R" + length(d->value), a->start);
  }
  if (const auto* d = std::get_if<Constraint3::Distance>(&c.kind))
    return label(length(d->value), midpoint3(end(d->a), end(d->b)));
  if (const auto* d = std::get_if<Constraint3::AxisDistance>(&c.kind)) {
    // Indexed by the value of the axis, so the order must follow Axis3: X, Y, Z.
    static constexpr std::array<const char*, 3> AXES{"ΔX ", "ΔY ", "ΔZ "};
    return label(AXES[static_cast<std::size_t>(d->axis)] + length(d->value), midpoint3(end(d->a), end(d->b)));
  }
  if (const auto* d = std::get_if<Constraint3::PlaneDistance>(&c.kind)) {
    const auto p = e.sketch.point(d->point);
    if (!p) return std::nullopt;
    return label(length(d->value), *p);
  }
  if (const auto* d = std::get_if<Constraint3::Angle>(&c.kind)) {
    const auto l = e.sketch.line(d->a);
    if (!l) return std::nullopt;
    // The constraint holds radians, so a value of about 1.5708 is shown as 90 degrees. The text
    // sits at the middle of the first line of the pair.
    return label(format_degrees(d->value * ombric_expr::quantity::DEGREES_PER_RADIAN) + "°",
                 midpoint3(l->first, l->second));
  }
  // Constraints that carry no dimension listed above, such as plain relations, get no label.
  return std::nullopt;
}

}  // namespace

// The normal and u must be unit vectors at right angles for this to be a square with sides of 2 *
// half. The first corner is repeated to close it. With the origin at zero, normal Z, u along X and
// half = 10, v is Y and the corners run (-10, -10), (10, -10), (10, 10), (-10, 10), (-10, -10).
std::vector<Vec3> plane_outline(Vec3 origin, Vec3 normal, Vec3 u, double half) {
  const Vec3 v = normal.cross(u);
  const Vec3 first = origin + half * (Vec3{} - u - v);
  return {first, origin + half * (u - v), origin + half * (u + v), origin + half * (v - u), first};
}

std::string format_degrees(double value) { return ombric_expr::format::decimal(value, 3, false); }

// Uses the same flattening tolerance as the stored curves, so a preview arc is drawn as finely as
// the arc it leads to. The centre comes first in the arguments.
std::vector<Vec3> Editor3::arc_polyline(Vec3 centre, Vec3 start, Vec3 end, Vec3 normal) {
  return path::Curve3{path::Curve3::Arc{centre, start, end, normal}}.flatten(FLATTEN3_MM);
}

// Gives the smallest distance over the shown segments. Without a view, or with fewer than two
// vertices that project, there is no segment to measure and the answer is empty, not zero.
std::optional<double> Editor3::polyline_distance(const std::optional<View3>& view, std::span<const Vec3> points,
                                                 double x, double y) {
  if (!view) return std::nullopt;
  std::optional<std::pair<double, double>> last;
  std::optional<double> best;
  for (const Vec3& p : points) {
    const auto at = view->project(p);
    if (!at) continue;
    if (last) {
      const double d = segment_foot3(*last, *at, x, y).distance;
      if (!best || d < *best) best = d;
    }
    last = at;
  }
  return best;
}

// Reads the editor without changing it and builds the whole list anew. The link marks are
// collected once here and shared by all items, which saves a walk over the links for each one.
Paint3 Editor3::paint_layers() const {
  Paint3 out;
  const LinkMarks3 links(sketch);
  const DrawingPlane3 active = active_plane();
  out.polylines.push_back(
      {plane_outline(active.origin, active.normal, active.u, PLANE_HALF_MM), Style3::of(Kind3::DrawingPlane)});

  for (const auto& [id, plane] : sketch.planes) {
    const Style3 style = item_style3(*this, links, Selection::entity(id), Kind3::Plane);
    std::vector<Vec3> outline = sketch_plane_outline3(plane);
    // The label copies its corner before the outline is moved into the polyline on the next line;
    // the other way round it would read an emptied vector. The outline must have at least four
    // vertices.
    out.labels.push_back({plane.name, outline[3], style});
    out.polylines.push_back({std::move(outline), style});
  }

  for (const std::uint64_t id : sketch.entities.ids) {
    const auto curve = sketch.curve(id);
    if (!curve) continue;
    // Construction is only the fallback, so a selected, hovered or linked construction curve takes
    // that style instead.
    const Kind3 plain = sketch.construction.contains(id) ? Kind3::Construction : Kind3::Curve;
    out.polylines.push_back({curve->flatten(FLATTEN3_MM), item_style3(*this, links, Selection::entity(id), plain)});
  }

  // Added after the stored curves, so the preview is the last polyline in the list.
  if (auto preview = preview3(*this)) out.polylines.push_back(std::move(*preview));

  // A point marker is a label without text; plane names and dimension values share the same list.
  for (const auto& [id, at] : sketch.points)
    out.labels.push_back({std::nullopt, at, item_style3(*this, links, Selection::point(id), Kind3::Curve)});

  for (const Constraint3& c : sketch.constraints.values)
    if (auto label = dimension_label3(*this, c)) out.labels.push_back(std::move(*label));
  return out;
}

}  // namespace ombric_sketch::sketch3d::editor
