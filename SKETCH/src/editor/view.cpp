// The editor's view model, its cache key and the preview of the dimension about to be placed.
#include "ombric_sketch/editor/view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/hash.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/freedom.hpp"
#include "ombric_sketch/relation.hpp"

namespace ombric_sketch::editor {

namespace view {

// Gives nothing only for a translation whose direction is not finite; build_view then leaves that
// motion out.
std::optional<std::string> motion_text(const freedom::Motion& motion) {
  if (std::holds_alternative<freedom::Resize>(motion)) return "changes size";
  if (std::holds_alternative<freedom::Rotate>(motion)) return "turns";
  const model::Vec2 d = std::get<freedom::Translate>(motion).direction;
  if (!d.is_finite()) return std::nullopt;
  // Sliding along d or -d is the same freedom, so the angle is folded into 0 to 180 degrees.
  // Direction (-1, -1) gives -135, then 45 after adding 180, and reads "slides at 45°".
  double a = std::fmod(std::atan2(d.y, d.x) * ombric_expr::quantity::DEGREES_PER_RADIAN, 180.0);
  if (a < 0.0) a += 180.0;
  // A tiny negative angle plus 180 can round to exactly 180, which is the same direction as 0.
  if (a >= 180.0) a = 0.0;
  // Horizontal lies at both ends of the folded range, so 0.5 and 179.5 degrees must both count as
  // left and right.
  if (a < 1.0 || std::abs(a - 180.0) < 1.0) return "moves left and right";
  if (std::abs(a - 90.0) < 1.0) return "moves up and down";
  return fmt::format("slides at {}\u00b0", static_cast<int>(std::round(a)));
}

}  // namespace view

namespace {

using model::Constraint;
using model::Entity;
using model::Vec2;

void key_flag(base::Hasher& h, bool v) {
  const unsigned char b = v ? 1 : 0;
  h.bytes(&b, 1);
}

// The size goes in first so that neighbouring sets cannot run together: {5} followed by {} hashes
// differently from {} followed by {5}.
void key_ids(base::Hasher& h, const std::set<std::uint64_t>& ids) {
  h.u64(ids.size());
  for (const std::uint64_t id : ids) h.u64(id);
}

// Where a curve's badges and arrows sit: a line's midpoint, a circle's or arc's centre.
std::optional<Vec2> view_anchor(const model::Sketch& s, std::uint64_t entity) {
  // An entity that is neither gives nothing, and callers then leave out its badge or arrow.
  if (const auto l = s.line(entity)) return (l->first + l->second) * 0.5;
  if (const auto r = s.round(entity)) return r->first;
  return std::nullopt;
}

// 0 is fixed, 1 can still move in some way, 2 is unknown. A curve the analysis has no entry for
// counts as unknown.
std::uint8_t view_state(const std::optional<freedom::GeometryFreedom>& f) {
  if (!f) return 2;
  switch (f->state) {
    case freedom::FreedomState::Fixed:
      return 0;
    case freedom::FreedomState::Partial:
    case freedom::FreedomState::Free:
      return 1;
    case freedom::FreedomState::Unknown:
      return 2;
  }
  return 2;
}

// Turns the map's pointer lookup into an optional holding its own copy, so a missing id becomes an
// empty optional.
template <class T>
std::optional<T> view_get(const idmap::IdMap<T>& map, std::uint64_t id) {
  if (const T* v = map.get(id)) return *v;
  return std::nullopt;
}

}  // namespace

// Hashes the model, the solver report, the selection, the focus and the tool. The hasher is
// returned unfinished so that sketch_view can go on to add what only the view depends on.
base::Hasher Editor::model_key() const {
  base::Hasher h;
  h.u64(revision);
  // Coordinates are hashed next to the revision because a drag can move points while the revision
  // stays the same.
  for (std::size_t k = 0; k < sketch.points.ids.size(); ++k) {
    h.u64(sketch.points.ids[k]);
    h.f64(sketch.points.values[k].x);
    h.f64(sketch.points.values[k].y);
  }
  for (const auto& [id, c] : sketch.constraints) {
    h.u64(id);
    // The flag tells whether a value follows, which keeps a dimension's entry distinct from that
    // of a plain relation.
    key_flag(h, c.is_dimension());
    if (c.is_dimension()) h.f64(dimension_value(c));
  }
  h.u64(sketch.entities.size());
  // Sizes that live in the entities rather than in points change in a drag without a new revision.
  for (const auto& [id, e] : sketch.entities) {
    if (const auto* c = e.as<Entity::Circle>()) h.f64(c->radius);
    if (const auto* el = e.as<Entity::Ellipse>()) h.f64(el->minor);
  }
  h.u64(report.degrees_of_freedom);
  h.u64(report.conflicting.size());
  for (const std::uint64_t id : report.conflicting) h.u64(id);
  h.u64(selection.size());
  for (const Selection& s : selection) {
    h.u64(static_cast<std::uint64_t>(s.kind));
    h.u64(s.id);
  }
  // An absent focus is hashed as a flag of its own, so it cannot be mistaken for a focus on some
  // id.
  key_flag(h, focus.has_value());
  if (focus) h.u64(*focus);
  h.u64(static_cast<std::uint64_t>(tool));
  key_ids(h, sketch.lost);
  key_ids(h, sketch.linked);
  return h;
}

// Returns the cached view while the key is unchanged and builds a new one otherwise. Whatever
// build_view reads must feed the key, or a change to it would go on showing the old view.
std::shared_ptr<const view::SketchView> Editor::sketch_view() const {
  base::Hasher h = model_key();
  for (std::size_t k = 0; k < sketch.dimension_positions.ids.size(); ++k) {
    h.u64(sketch.dimension_positions.ids[k]);
    h.f64(sketch.dimension_positions.values[k].x);
    h.f64(sketch.dimension_positions.values[k].y);
  }
  const std::optional<Selection> hover = hovered();
  key_flag(h, hover.has_value());
  if (hover) {
    h.u64(static_cast<std::uint64_t>(hover->kind));
    h.u64(hover->id);
  }
  for (const double v : {scale, origin.x, origin.y, canvas.x, canvas.y}) h.f64(v);
  h.u64(static_cast<std::uint64_t>(badges));
  key_flag(h, pointer_away);
  // Only the trim and extend previews follow the pointer itself. With other tools a pointer move
  // keeps the cached view, unless it changes the hover or another hashed value.
  if (tool == Tool::Trim || tool == Tool::Extend) {
    h.f64(pointer.x);
    h.f64(pointer.y);
  }
  h.u64(power_trim ? power_trim->trail.size() : 0);
  key_flag(h, show_open_ends);
  // Results from another revision count as none, the same test build_view uses before showing the
  // problems.
  h.u64(feature_check && feature_check->first == revision ? feature_check->second.size() : 0);
  // Read by the view as well: the unit of the gap search and the panels that show every handle.
  h.f64(dimension_unit);
  key_flag(h, panels);
  const std::uint64_t key = h.finish();
  if (view_cache && view_cache->first == key) return view_cache->second;
  auto built = std::make_shared<const view::SketchView>(build_view());
  // Only the latest view is cached. Shared ownership keeps an earlier one alive for a caller that
  // still holds it.
  view_cache.emplace(key, built);
  return built;
}

view::SketchView Editor::build_view() const {
  const model::Sketch& s = sketch;
  const freedom::ConstraintAnalysis& analysis = report.analysis;
  const std::optional<Selection> hover = hovered();
  const auto picked = [&](Selection item) { return std::ranges::find(selection, item) != selection.end(); };
  // The binary search needs report.conflicting in ascending order.
  const auto conflicting = [&](std::uint64_t id) { return std::ranges::binary_search(report.conflicting, id); };
  view::SketchView v;

  for (const std::uint64_t id : s.entities.ids) {
    auto curve = s.curve(id);
    // An entity that yields no curve is left out of the view.
    if (!curve) continue;
    v.curves.push_back({std::move(*curve), id, s.construction.contains(id), s.linked.contains(id), s.lost.contains(id),
                        picked(Selection::entity(id)), hover == Selection::entity(id),
                        view_state(view_get(analysis.entities, id))});
  }

  const std::set<std::uint64_t> hidden = hidden_handles();
  const idmap::IdMap<std::uint64_t> handles = spline_handles();
  for (std::size_t k = 0; k < s.points.ids.size(); ++k) {
    const std::uint64_t id = s.points.ids[k];
    if (hidden.contains(id)) continue;
    // A point counts as fixed only if the analysis says so; one it has no entry for is shown as
    // not fixed.
    const auto f = view_get(analysis.points, id);
    v.points.push_back({view_get(handles, id), id, s.points.values[k], f && f->state == freedom::FreedomState::Fixed,
                        picked(Selection::point(id)), hover == Selection::point(id)});
  }

  // Badges: curve badges counted per curve, three shown; point badges per point, all shown.
  idmap::IdMap<std::uint64_t> per_entity, per_point;
  // Returns the count before this call, 0 for the first badge on an id, which serves as the
  // badge's place in the row. The stored count ends up as the total.
  const auto bump = [](idmap::IdMap<std::uint64_t>& counts, std::uint64_t id) {
    std::uint64_t* n = counts.get_mut(id);
    if (n == nullptr) {
      counts.insert(id, 1);
      return std::uint64_t{0};
    }
    return (*n)++;
  };
  const std::vector<std::uint64_t> sel_points = selected_points(selection);
  const std::vector<std::uint64_t> sel_entities = selected_entities(selection);
  std::vector<std::uint64_t> refs;
  for (const relation::RelationInfo& row : s.relation_marks()) {
    const Constraint& c = s.constraints[row.id];
    // Dimensions get rows of their own further down, and coincidences carry no badge.
    if (c.is_dimension() || c.as<Constraint::Coincident>() != nullptr) continue;
    // The focused relation is shown whatever the badge mode is.
    bool shown = focus == row.id;
    if (!shown && badges == BadgeMode::All) shown = true;
    // In this mode a relation shows when it involves a selected curve or point. The row's id lists
    // must be sorted for the binary searches.
    if (!shown && badges == BadgeMode::Selection) {
      shown = std::ranges::any_of(sel_entities, [&](std::uint64_t e) { return std::ranges::binary_search(row.entities, e); }) ||
              std::ranges::any_of(sel_points, [&](std::uint64_t p) { return std::ranges::binary_search(row.points, p); });
    }
    if (!shown) continue;
    c.entity_refs_into(refs);
    // A relation naming curves is marked on those curves alone; its points are marked only when it
    // names no curve.
    if (!refs.empty()) {
      const bool linked = std::ranges::any_of(refs, [&](std::uint64_t e) { return s.linked.contains(e); });
      for (const std::uint64_t e : refs) {
        const auto at = view_anchor(s, e);
        if (!at) continue;
        const std::uint64_t index = bump(per_entity, e);
        // Counting goes on past the third badge: with five relations on a curve, places 0, 1 and 2
        // are drawn and the overflow entry below says 2.
        if (index < 3) v.badges.push_back({e, row.id, *at, index, conflicting(row.id), linked, row.symbol});
      }
      continue;
    }
    c.point_refs_into(refs);
    for (const std::uint64_t p : refs) {
      const auto at = s.point(p);
      if (!at) continue;
      v.badges.push_back({std::nullopt, row.id, *at, bump(per_point, p), conflicting(row.id), false, row.symbol});
    }
  }
  // per_entity holds only ids whose anchor was found in the loop above, so the anchor dereferenced
  // here exists.
  for (std::size_t k = 0; k < per_entity.ids.size(); ++k)
    if (per_entity.values[k] > 3)
      v.badge_overflow.push_back({*view_anchor(s, per_entity.ids[k]), per_entity.ids[k], per_entity.values[k] - 3});

  const idmap::IdMap<std::string> names = s.named_dimensions();
  for (const DimensionLabel& label : dimension_labels()) {
    const Constraint* c = s.constraints.get(label.constraint);
    const std::string* name = names.get(label.constraint);
    // A label is skipped when its constraint or its name cannot be found.
    if (c == nullptr || name == nullptr) continue;
    view::DimensionView d;
    d.label_at = to_model({label.x, label.y});
    d.driven = s.driven.contains(label.constraint);
    // Without a graphic the row still goes out with an empty drawing, so its name, value and flags
    // reach the host.
    d.graphic = dimension_graphic(*c, d.driven, s.ordinate.contains(label.constraint), d.label_at.x, d.label_at.y)
                    .value_or(drafting::Graphic{});
    d.name = *name;
    d.constraint = label.constraint;
    d.value = dimension_value(*c);
    d.angle = c->as<Constraint::Angle>() != nullptr;
    d.formula = s.expressions.contains(label.constraint);
    d.conflicting = conflicting(label.constraint);
    d.placed = s.dimension_positions.contains(label.constraint);
    v.dimensions.push_back(std::move(d));
  }

  const idmap::IdMap<std::string> labels = s.ordinal_labels();
  for (std::size_t k = 0; k < analysis.entities.ids.size(); ++k) {
    const std::uint64_t id = analysis.entities.ids[k];
    const auto& f = analysis.entities.values[k];
    const std::string* label = labels.get(id);
    // Only labelled curves with a known, non-zero number of freedoms get a row.
    if (label == nullptr || !f.dof || *f.dof == 0) continue;
    view::FreedomRow row{*label, {}, id, *f.dof};
    const auto at = view_anchor(s, id);
    if (const auto* motions = analysis.entity_motions.get(id)) {
      for (const freedom::Motion& m : *motions) {
        auto words = view::motion_text(m);
        if (!words) continue;
        row.moves.push_back(std::move(*words));
        // A curve without an anchor keeps the words in its row and loses just the arrow.
        if (!at) continue;
        // The arrow's kind is the position of the alternative within freedom::Motion, so
        // reordering that variant changes the number. The direction is filled in only for a
        // translation.
        view::MotionArrow arrow{static_cast<std::uint8_t>(m.index()), {}, id, *at};
        if (const auto* t = std::get_if<freedom::Translate>(&m)) arrow.direction = t->direction;
        v.motions.push_back(arrow);
      }
    }
    v.freedom.push_back(std::move(row));
  }

  for (const AutoRelation& mark : auto_relations) {
    view::RelationMark out{mark.entity, mark.revision, mark.refused, host::RelationSymbol{mark.relation}};
    // A mark without a curve of its own borrows the first one its constraint names. It stays
    // without one if the constraint is gone or names only points.
    if (!mark.entity && mark.constraint)
      if (const Constraint* c = s.constraints.get(*mark.constraint)) {
        c->entity_refs_into(refs);
        if (!refs.empty()) out.entity = refs.front();
      }
    v.marks.push_back(out);
  }
  if (power_trim) v.power_trim_path = power_trim->trail;
  if (show_open_ends) {
    for (const check::OpenEndPoint& end : s.open_ends()) v.open_ends.push_back(end.position);
    v.gaps = s.gaps_in(dimension_unit);
  }
  if (feature_check && feature_check->first == revision) v.problems = feature_check->second;
  for (const std::uint64_t id : s.lost)
    if (const auto at = s.reattach_handle(id)) v.reattach_handles.emplace_back(id, *at);

  // The preview shows what a click would do, so it is withheld while a power trim or a drag is
  // under way or the pointer is away.
  if ((tool == Tool::Trim || tool == Tool::Extend) && !power_trim && !drag && !pointer_away) {
    if (const auto curve = curve_at(pointer.x, pointer.y)) {
      const Vec2 at = to_model(pointer);
      if (tool == Tool::Extend) {
        if (auto grown = s.extend_preview(*curve, at)) v.extend_preview = std::move(*grown);
      } else if (auto cut = s.trim_preview(*curve, at)) {
        // When the cut takes the whole curve, a caption says so by the curve's label.
        if (cut->whole) {
          const std::string* label = labels.get(*curve);
          v.trim_caption = "Deletes " + (label != nullptr ? *label : std::string());
        }
        v.trim_preview = std::move(*cut);
      }
    }
  }
  return v;
}

// With no entry open, the preview follows the pointer and what smart_dimension makes of it. Once a
// new dimension's entry is open, its constraint and label position are used instead.
std::optional<view::DimensionPreview> Editor::dimension_preview() const {
  std::optional<Constraint> made;
  Vec2 label_at;
  if (!value_edit) {
    if (tool != Tool::SmartDimension || pointer_away || !in_canvas(pointer.x, pointer.y)) return std::nullopt;
    made = smart_dimension(pointer.x, pointer.y);
    label_at = to_model(pointer);
  } else {
    // An existing dimension is drawn by the view itself, so editing one gives no preview.
    if (value_edit->existing || !value_edit->label_at) return std::nullopt;
    made = value_edit->constraint;
    label_at = *value_edit->label_at;
    const bool angle = made->as<Constraint::Angle>() != nullptr;
    std::optional<double> typed;
    // Unchanged text uses the stored value, as in dimension_entry. Otherwise the evaluator reads
    // the text, and if there is none or it gives no value, the preview keeps the constraint's
    // present number.
    if (value_edit->committed && value_edit->text == *value_edit->committed) {
      typed = value_edit->value;
    } else if (evaluator) {
      if (const auto v = (*evaluator)(value_edit->text, angle ? value::DimensionKind::Angle : value::DimensionKind::Length))
        typed = *v;
    }
    // If with_value refuses the number, the constraint stays as it was and is still drawn.
    if (typed)
      if (auto valued = made->with_value(*typed)) made = std::move(*valued);
  }
  // smart_dimension may offer nothing or a relation that is not a dimension, and neither has a
  // graphic to preview.
  if (!made || !made->is_dimension()) return std::nullopt;
  auto graphic = dimension_graphic(*made, false, false, label_at.x, label_at.y);
  if (!graphic) return std::nullopt;
  view::DimensionPreview out{std::move(*graphic), *made, dimension_value(*made), made->as<Constraint::Angle>() != nullptr};
  return out;
}

// An entity without an ordinal label is named by its noun and id, so messages always have
// something to show.
std::string Editor::ordinal_label(std::uint64_t entity) const {
  const idmap::IdMap<std::string> labels = sketch.ordinal_labels();
  if (const std::string* label = labels.get(entity)) return *label;
  return fmt::format("{} {}", sketch.entity_noun(entity), entity);
}

}  // namespace ombric_sketch::editor
