// The selection summary the host shows, and the text a dimension value starts the entry field with.
#include "ombric_sketch/editor/selection_info.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ombric_expr/format.hpp"
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Entity;

// Summarises what is selected: each picked item gets a name and a word, and the whole gets a
// headline and, where the curves share one, a group. Editor::selection_info walks the selection in
// order, sends points and curves to their own word function, then passes the entity ids to
// summary_group. These queries only read the sketch, so a summary can be asked for at any time.
// The last function stands apart and turns a dimension value into text.
std::string_view selected_point_word(const model::Sketch& sketch, std::uint64_t p) {
  if (p == 0) return "Origin";
  std::size_t ends = 0;
  for (const auto& [id, e] : sketch.entities) {
    if (const auto* c = e.as<Entity::Circle>()) {
      // A centre returns at once and drops the ends counted so far, so a circle's centre where two
      // lines also meet is a "Center point", not a "Corner".
      if (c->center == p) return "Center point";
    } else if (const auto* a = e.as<Entity::Arc>()) {
      if (a->center == p) return "Center point";
      if (a->start == p || a->end == p) ++ends;
    } else if (const auto* el = e.as<Entity::Ellipse>()) {
      if (el->center == p) return "Center point";
    } else if (const auto* s = e.as<Entity::Spline>()) {
      const auto at = std::ranges::find(s->points, p);
      if (at == s->points.end()) continue;
      // Ends are told by id, not by place in the list. A spline whose first and last ids are equal
      // still adds one end, since the count rises once for each curve.
      if (p != s->points.front() && p != s->points.back()) return "Control point";
      ++ends;
    } else if (const auto* l = e.as<Entity::Line>()) {
      if (l->start == p || l->end == p) ++ends;
    }
  }
  // Two lines that share the point give 2 and "Corner"; one gives "Endpoint"; a point that no
  // curve uses is just "Point".
  if (ends >= 2) return "Corner";
  return ends == 1 ? "Endpoint" : "Point";
}

std::string_view selected_curve_word(const model::Sketch& sketch, std::uint64_t id) {
  const Entity* e = sketch.entities.get(id);
  if (e == nullptr) return "Curve";
  const bool construction = sketch.construction.contains(id);
  const group::Group* g = nullptr;
  // Without a group, g stays null and the test below is false for every kind, so the plain words
  // apply.
  if (const auto gid = sketch.group_of(id)) g = sketch.groups.get(*gid);
  const auto in = [&]<class K>() { return g != nullptr && std::holds_alternative<K>(g->kind.kind); };
  using GK = group::GroupKind;
  if (e->as<Entity::Line>() != nullptr) {
    // Rectangle and slot are asked before construction, and polygon after it: a construction line
    // in a rectangle is still a "Rectangle edge", but one in a polygon is a "Construction line".
    if (in.template operator()<GK::Rectangle>()) return "Rectangle edge";
    if (in.template operator()<GK::Slot>()) return "Slot side";
    if (construction) return "Construction line";
    return in.template operator()<GK::Polygon>() ? "Polygon side" : "Line";
  }
  if (e->as<Entity::Arc>() != nullptr) return in.template operator()<GK::Slot>() ? "Slot end" : "Arc";
  if (e->as<Entity::Circle>() != nullptr) return construction ? "Construction circle" : "Circle";
  if (e->as<Entity::Spline>() != nullptr) return "Spline";
  if (const auto* el = e->as<Entity::Ellipse>()) return el->ends ? "Partial ellipse" : "Ellipse";
  return "Text";
}

std::optional<selection_info::GroupInfo> summary_group(const model::Sketch& sketch,
                                                       std::span<const std::uint64_t> curves) {
  if (curves.empty()) return std::nullopt;
  const std::optional<std::uint64_t> first = sketch.group_of(curves.front());
  if (!first) return std::nullopt;
  // An ungrouped curve compares unequal too, so one stray pick means no group is reported. Picking
  // only some members is enough, and member_count still covers the whole group.
  for (const std::uint64_t c : curves.subspan(1))
    if (sketch.group_of(c) != first) return std::nullopt;
  const group::Group* g = sketch.groups.get(*first);
  if (g == nullptr) return std::nullopt;
  selection_info::GroupInfo out;
  out.group = *first;
  out.member_count = g->members.size();
  const auto instances = [&](const std::vector<std::uint64_t>& sources) -> std::uint64_t {
    // The added one counts the sources themselves: 6 members from 2 sources give 6 / 2 + 1 = 4
    // instances. The max keeps an empty source list from dividing by zero.
    return g->members.size() / std::max<std::size_t>(sources.size(), 1) + 1;
  };
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, group::GroupKind::Rectangle>) {
          out.word = "Rectangle";
        } else if constexpr (std::is_same_v<K, group::GroupKind::Slot>) {
          out.word = "Slot";
        } else if constexpr (std::is_same_v<K, group::GroupKind::Polygon>) {
          out.word = "Polygon";
          out.count = g->members.size();
        } else if constexpr (std::is_same_v<K, group::GroupKind::LinearPattern>) {
          out.word = "Linear pattern";
          out.count = instances(k.sources);
        } else if constexpr (std::is_same_v<K, group::GroupKind::CircularPattern>) {
          out.word = "Circular pattern";
          out.count = instances(k.sources);
        } else {
          out.word = "Block";
        }
      },
      g->kind.kind);
  return out;
}

}  // namespace

std::optional<SelectionInfo> Editor::selection_info() const {
  if (selection.empty()) return std::nullopt;
  SelectionInfo out;
  out.items.reserve(selection.size());
  for (const Selection& s : selection) {
    if (s.is_point()) {
      out.items.push_back({s, sketch.point_name_in(s.id, dimension_unit), selected_point_word(sketch, s.id)});
    } else {
      out.items.push_back({s, sketch.entity_name_in(s.id, dimension_unit), selected_curve_word(sketch, s.id)});
    }
  }
  // A single item lends its word, such as "Corner"; three items read "3 items".
  out.headline =
      out.items.size() == 1 ? std::string(out.items.front().word) : fmt::format("{} items", out.items.size());
  out.group = summary_group(sketch, selected_entities(selection));
  return out;
}

// The value is not converted here, so it must already be in the unit given. That unit only sets
// the decimal places of a length; angles get one place whatever it is.
std::string display_value(bool is_angle, double value, double unit) {
  const int places = is_angle ? 1 : value::decimals(unit);
  return ombric_expr::format::decimal(value, static_cast<std::size_t>(places), false);
}

}  // namespace ombric_sketch::editor
