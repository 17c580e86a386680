// The canvas paint list: the sketch's curves and points coloured by the selection, the pointer and how
// well each is defined, the origin, extension lines, relation badges, the right-angle mark, dimensions
// with their zero datums and the box selection.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Constraint;
using model::Entity;
using model::Vec2;

// Appends everything the canvas shows to one paint list in a fixed order, from curves and points
// through badges and dimensions to the box selection and the tool previews. The highlighted
// constraint, the hovered item and the hidden handles are worked out once at the start, and the
// later steps read them. Colours come from the selection and the pointer first and otherwise from
// the freedom counts in the last report. Before appending, the steps call layers.model or
// layers.screen, the latter with the model position that the following pixel-sized paints are
// placed around.
constexpr Colour CANVAS_EXTENSION{0.48, 0.55, 0.64, 1.0};
constexpr Colour CANVAS_MARK{1.0, 0.76, 0.35, 1.0};
constexpr Colour CANVAS_BOX{0.34, 0.85, 0.7, 1.0};
constexpr Colour CANVAS_BADGE{0.083, 0.098, 0.125, 1.0};
constexpr Colour CANVAS_BADGE_TEXT{0.48, 0.55, 0.64, 1.0};
constexpr double CANVAS_TURN = 2.0 * std::numbers::pi;

// By the degrees of freedom left: none, one, more; unknown without a count.
const Colour& canvas_freedom_colour(const Style& style, const idmap::IdMap<freedom::GeometryFreedom>& map,
                                    std::uint64_t id) {
  const freedom::GeometryFreedom* f = map.get(id);
  if (f == nullptr || f->state == freedom::FreedomState::Unknown || !f->dof) return style.unknown_colour;
  return *f->dof == 0 ? style.defined_colour : *f->dof == 1 ? style.one_free_colour : style.free_colour;
}

bool canvas_fixed(const idmap::IdMap<freedom::GeometryFreedom>& map, std::uint64_t id) {
  const freedom::GeometryFreedom* f = map.get(id);
  // An empty count compares unequal to zero, so a point without a known count is not treated as
  // fixed.
  return f != nullptr && f->state != freedom::FreedomState::Unknown && f->dof == 0U;
}

// Re-appends the items from `from` on through the construction dashing.
void canvas_dash_from(std::vector<Paint>& paints, std::size_t from) {
  // The items are moved out first because paint_construction appends to the same vector; reading
  // from it while it grows would leave the iterators dangling. The emptied tail is then erased
  // before the dashed versions go in.
  std::vector<Paint> solid(std::make_move_iterator(paints.begin() + static_cast<std::ptrdiff_t>(from)),
                           std::make_move_iterator(paints.end()));
  paints.erase(paints.begin() + static_cast<std::ptrdiff_t>(from), paints.end());
  for (Paint& p : solid) paint_construction(paints, std::move(p));
}

}  // namespace

void Editor::paint_canvas(Layers& layers) const {
  std::vector<Paint>& paints = layers.paints;
  const Style& st = style;
  const idmap::IdMap<freedom::GeometryFreedom>& point_freedom = report.analysis.points;
  const idmap::IdMap<freedom::GeometryFreedom>& entity_freedom = report.analysis.entities;
  const auto selected = [&](Selection item) { return std::ranges::find(selection, item) != selection.end(); };

  // 1. What the pointer highlights and hovers.
  const std::optional<std::uint64_t> highlighted = highlighted_constraint();
  std::set<std::uint64_t> highlight;
  if (highlighted) {
    // Holds entity ids only, so the points of a highlighted relation keep their usual colour.
    for (const std::uint64_t id : constraint_entities(*highlighted)) highlight.insert(id);
  }
  layers.model();
  const std::optional<Selection> hover = hovered();
  const std::set<std::uint64_t> hidden = hidden_handles();

  // 2. Curves.
  for (const auto& [id, e] : sketch.entities) {
    const Selection item = Selection::entity(id);
    const bool picked = selected(item);
    const bool over = hover == item;
    // Hovering outranks the selection for the colour, while the selection outranks hovering for
    // the width below. A curve that is both shows the hover colour at the selected width.
    const Colour& colour = highlight.contains(id) ? st.highlight_colour
                           : over                 ? st.hover_colour
                           : picked               ? st.selected_colour
                                                  : canvas_freedom_colour(st, entity_freedom, id);
    const double width = picked ? st.selected_width : over ? st.hover_width : st.stroke_width;
    // Joins a spline's points with thin straight lines, but only when none of those points has its
    // handle hidden.
    if (const auto* s = e.as<Entity::Spline>();
        s != nullptr && s->points.size() >= 2 &&
        std::ranges::none_of(s->points, [&](std::uint64_t p) { return hidden.contains(p); })) {
      // Id 0 is the origin and has no entry to look up; an id without a position also falls back
      // to the origin.
      const auto at = [&](std::uint64_t p) { return to_screen(p == 0 ? Vec2{} : sketch.point(p).value_or(Vec2{})); };
      for (std::size_t k = 1; k < s->points.size(); ++k)
        paints.push_back(Paint::Line{st.handle_colour, at(s->points[k - 1]), at(s->points[k]), 1.0});
    }
    // Taken after the lines between the spline's points, so that for construction geometry only
    // the curve itself is dashed and those lines stay solid.
    const std::size_t body = paints.size();
    paint_entity(paints, e, colour, width);
    if (sketch.construction.contains(id)) canvas_dash_from(paints, body);
  }

  // 3. Points.
  for (const auto& [id, at] : sketch.points) {
    if (hidden.contains(id)) continue;
    layers.screen(at.x, at.y);
    const Vec2 c = to_screen(at);
    // Here the selection outranks hovering, the reverse of the colour order for curves.
    if (selected(Selection::point(id))) {
      paints.push_back(Paint::Circle{c, 5.0, st.selected_colour, 1.2, true});
    } else {
      const Colour& colour =
          hover == Selection::point(id) ? st.hover_colour : canvas_freedom_colour(st, point_freedom, id);
      paints.push_back(Paint::Circle{c, 3.2, colour, 1.2, canvas_fixed(point_freedom, id)});
    }
  }

  // 4. The origin.
  {
    const Selection origin_item = Selection::point(0);
    const Colour& colour = selected(origin_item) ? st.selected_colour
                           : hover == origin_item ? st.hover_colour
                                                  : st.origin_colour;
    layers.screen(0.0, 0.0);
    const Vec2 o = to_screen({0.0, 0.0});
    paints.push_back(Paint::Circle{o, 5.0, colour, 1.2, false});
    paints.push_back(Paint::Line{colour, o - Vec2{8.0, 0.0}, o + Vec2{8.0, 0.0}, 1.2});
    paints.push_back(Paint::Line{colour, o - Vec2{0.0, 8.0}, o + Vec2{0.0, 8.0}, 1.2});
    paints.push_back(Paint::Text{"Origin (0, 0)", o + Vec2{12.0, -22.0}, 10.0, colour});
  }

  // 5. Extension lines to points related to a curve beyond its ends.
  for (const model::Sketch::Extension& ext : sketch.extensions()) {
    layers.model();
    const std::optional<profile::Curve2> curve = sketch.curve(ext.curve);
    if (!curve) continue;
    const Vec2 p = ext.point;
    if (const auto* l = curve->as<profile::Curve2::Line>()) {
      // Starts from the end nearer to the point; when both are equally near, the line's end is
      // used.
      const Vec2 from = l->start.distance(p) < l->end.distance(p) ? l->start : l->end;
      paint_construction(paints, Paint::Line{CANVAS_EXTENSION, to_screen(from), to_screen(p), 1.0});
    } else if (const auto* a = curve->as<profile::Curve2::Arc>()) {
      // The angle from the arc's start to the point. fmod keeps the sign of its input, so a
      // negative result is raised by one turn to lie between zero and a full turn.
      double t = std::fmod(std::atan2(p.y - a->centre.y, p.x - a->centre.x) - a->start_angle, CANVAS_TURN);
      if (t < 0.0) t += CANVAS_TURN;
      const double w = a->sweep;
      // Picks the shorter way round the gap. For a 90 degree arc, a point at 120 is 30 past the
      // end, so the extension runs from 90 to 120; a point at 300 is only 60 before the start, so
      // it runs from 300 to 360.
      const bool after_end = t - w < CANVAS_TURN - t;
      const double from = after_end ? a->start_angle + w : a->start_angle + t;
      const double sweep = after_end ? t - w : CANVAS_TURN - t;
      // One segment for about every 6 pixels of arc length, within limits: 300 pixels give 50
      // segments, very short arcs still get 8.
      const double segments = std::clamp(std::ceil(scale * a->radius * sweep / 6.0), 8.0, 256.0);
      // A NaN passes through clamp unchanged, and converting it to an integer would be undefined.
      const std::size_t n = std::isnan(segments) ? 8 : static_cast<std::size_t>(segments);
      const auto on = [&](double k) {
        const double angle = from + sweep * k / static_cast<double>(n);
        return to_screen(a->centre + Vec2{std::cos(angle), std::sin(angle)} * a->radius);
      };
      for (std::size_t k = 0; k < n; ++k) {
        paint_construction(paints, Paint::Line{CANVAS_EXTENSION, on(static_cast<double>(k)),
                                               on(static_cast<double>(k + 1)), 1.0});
      }
    }
  }

  // 6. Relation badges.
  for (const annotations::RelationshipMarker& m : relationship_markers()) {
    // Markers are in canvas coordinates, while layers.screen is given model positions.
    const Vec2 corner = to_model({m.x, m.y});
    layers.screen(corner.x, corner.y);
    paints.push_back(Paint::Rect{CANVAS_BADGE, {m.x, m.y}, {m.width, m.height}});
    paints.push_back(
        Paint::Text{m.text, {m.x + 5.0, m.y}, 10.0, highlighted == m.constraint ? CANVAS_MARK : CANVAS_BADGE_TEXT});
  }

  // 7. The right-angle mark of the perpendicular relation under the pointer.
  if (highlighted) {
    // Indexing is valid here because highlighted_constraint returns only ids the sketch holds. For
    // other kinds of constraint the pointer is null, both lines stay empty and no mark is drawn.
    const auto* perpendicular = sketch.constraints[*highlighted].as<Constraint::Perpendicular>();
    const auto la = perpendicular != nullptr ? sketch.line(perpendicular->a) : std::nullopt;
    const auto lb = perpendicular != nullptr ? sketch.line(perpendicular->b) : std::nullopt;
    if (la && lb) {
      const Vec2 da = la->second - la->first;
      const Vec2 db = lb->second - lb->first;
      const double cross = da.cross(db);
      // Parallel or zero-length lines have a cross product of zero, and the division below would
      // fail on it.
      if (std::abs(cross) > 1e-15) {
        // Where the two lines meet when extended, which may be beyond their ends. With one line
        // from (0, 0) to (4, 0) and the other from (2, 1) to (2, 3), the cross product is 8 and
        // the factor 4 / 8, which gives (2, 0).
        const Vec2 at = la->first + da * ((lb->first - la->first).cross(db) / cross);
        // Each direction towards its line's middle as seen from the corner, y flipped onto the canvas.
        const auto towards = [&](Vec2 d, std::pair<Vec2, Vec2> line) {
          Vec2 u = d / d.length();
          if (((line.first + line.second) * 0.5 - at).dot(u) < 0.0) u = u * -1.0;
          return Vec2{u.x, -u.y} * 12.0;
        };
        const Vec2 u = towards(da, *la);
        const Vec2 v = towards(db, *lb);
        layers.screen(at.x, at.y);
        const Vec2 c = to_screen(at);
        // These two strokes are the outer sides of a 12 pixel square at the corner; the lines
        // themselves form the other two.
        paints.push_back(Paint::Line{CANVAS_MARK, c + u, c + u + v, 1.2});
        paints.push_back(Paint::Line{CANVAS_MARK, c + u + v, c + v, 1.2});
      }
    }
  }

  // 8. Dimensions, then one zero datum per ordinate base point and axis.
  std::vector<std::pair<std::pair<std::uint64_t, bool>, Vec2>> datums;
  for (const DimensionLabel& label : dimension_labels()) {
    const Constraint* c = sketch.constraints.get(label.constraint);
    if (c == nullptr) continue;
    const bool driven = sketch.driven.contains(label.constraint);
    const bool ordinate = sketch.ordinate.contains(label.constraint);
    const Vec2 at = to_model({label.x, label.y});
    if (ordinate) {
      std::optional<std::pair<std::uint64_t, bool>> base;
      if (const auto* h = c->as<Constraint::HorizontalDistance>()) base = std::pair{h->a, false};
      if (const auto* v = c->as<Constraint::VerticalDistance>()) base = std::pair{v->a, true};
      // Keyed by base point and direction. Several ordinate dimensions from one base share a
      // single datum, placed by the first of their labels.
      if (base && std::ranges::none_of(datums, [&](const auto& d) { return d.first == *base; })) {
        datums.emplace_back(*base, at);
      }
    }
    if (auto graphic = dimension_graphic(*c, driven, ordinate, at.x, at.y)) {
      paint_graphic(layers, std::move(*graphic), driven ? st.driven_colour : st.dimension_colour);
    }
  }
  // Ordered by point id, then horizontal before vertical, so the paint order does not depend on
  // the order of the labels.
  std::ranges::sort(datums, {}, [](const auto& d) { return d.first; });
  for (const auto& [base, at] : datums) {
    // A distance from the base point to itself, built only to be drawn; it is not added to the
    // sketch.
    const Constraint zero = base.second ? Constraint(Constraint::VerticalDistance{base.first, base.first, 0.0})
                                        : Constraint(Constraint::HorizontalDistance{base.first, base.first, 0.0});
    if (auto graphic = dimension_graphic(zero, false, true, at.x, at.y)) {
      paint_graphic(layers, std::move(*graphic), st.dimension_colour);
    }
  }

  // 9. The box selection; dashed when dragged leftwards.
  if (press && press->dragged && !press->item && !drag) {
    layers.model();
    // The press positions are already in canvas coordinates, so the corners go into the paints
    // without to_screen. The first corner is repeated at the end to close the outline in four
    // sides.
    const Vec2 a = press->start;
    const Vec2 b = press->current;
    const std::array<Vec2, 5> corners{a, Vec2{b.x, a.y}, b, Vec2{a.x, b.y}, a};
    for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
      const Paint side = Paint::Line{CANVAS_BOX, corners[k], corners[k + 1], 1.0};
      if (b.x < a.x) {
        paint_construction(paints, side);
      } else {
        paints.push_back(side);
      }
    }
  }

  // 10. What the tool would do at the pointer.
  paint_previews(layers);
}

}  // namespace ombric_sketch::editor
