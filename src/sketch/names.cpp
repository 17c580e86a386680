// Curve and relation names, unsolved reasons and the relation a key letter reads as.
#include "tarnel_fe/sketch/names.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/value.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_sketch::model::Entity;
using ombric_sketch::model::Vec2;

constexpr double kSideTolerance = 1e-6;

bool near(double a, double b, double t) { return std::fabs(a - b) <= t; }

template <class K>
bool entity_is(const ombric_sketch::model::Sketch& sketch, std::uint64_t id) {
  const Entity* e = sketch.entities.get(id);
  return e != nullptr && e->as<K>() != nullptr;
}

}  // namespace

ombric_sketch::idmap::IdMap<std::string> ordinals(const ombric_sketch::editor::Editor& editor) {
  const auto& sketch = editor.sketch;
  auto labels = sketch.ordinal_labels();
  std::map<std::string_view, std::uint64_t> counts;
  for (std::size_t i = 0; i < labels.ids.size(); ++i) {
    const std::uint64_t id = labels.ids[i];
    const Entity* entity = sketch.entities.get(id);
    if (entity == nullptr || entity->as<Entity::Spline>() == nullptr) continue;
    const std::string_view noun = sketch.entity_noun(id);
    std::string label(noun);
    label += ' ';
    label += std::to_string(++counts[noun]);
    labels.values[i] = std::move(label);
  }
  return labels;
}

CurveNames::CurveNames(const ombric_sketch::editor::Editor& editor)
    : sketch_(editor.sketch), labels_(ordinals(editor)) {
  for (const auto& [id, p] : sketch_.points) {
    if (!any_point_) {
      low_ = high_ = p;
      any_point_ = true;
      continue;
    }
    low_ = {std::min(low_.x, p.x), std::min(low_.y, p.y)};
    high_ = {std::max(high_.x, p.x), std::max(high_.y, p.y)};
  }
  tolerance_ = kSideTolerance * std::max(high_.x - low_.x, high_.y - low_.y);
}

std::string CurveNames::operator()(std::uint64_t entity) const {
  if (any_point_) {
    if (const auto line = sketch_.line(entity)) {
      const auto [a, b] = *line;
      const double t = tolerance_;
      if (std::fabs(b.y - a.y) < std::fabs(b.x - a.x)) {
        if (near(a.y, high_.y, t) && near(b.y, high_.y, t)) return "the top";
        if (near(a.y, low_.y, t) && near(b.y, low_.y, t)) return "the bottom";
      } else {
        if (near(a.x, low_.x, t) && near(b.x, low_.x, t)) return "the left side";
        if (near(a.x, high_.x, t) && near(b.x, high_.x, t)) return "the right side";
      }
    }
  }
  if (const std::string* label = labels_.get(entity)) return *label;
  return std::string(sketch_.entity_noun(entity)) + " " + std::to_string(entity);
}

std::string curve_name(const ombric_sketch::editor::Editor& editor, std::uint64_t entity) {
  return CurveNames(editor)(entity);
}

std::optional<std::string> relation_name(const ombric_sketch::editor::Editor& editor, std::uint64_t constraint) {
  const auto* c = editor.sketch.constraints.get(constraint);
  if (c == nullptr) return std::nullopt;
  return std::string(editor.sketch.constraint_name(*c));
}

std::string unsolved_reason(const ombric_part::part::Part& part, const ombric_sketch::model::Sketch& sketch) {
  std::vector<std::string> names;
  for (const auto& [id, formula] : sketch.expressions) {
    if (!sketch.constraints.contains(id)) continue;
    for (std::string& name : ombric_sketch::value::names(formula)) names.push_back(std::move(name));
  }
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string items;
  for (const std::string& name : names) {
    const auto item = engine::params::set_to(part, name);
    if (!item) continue;
    if (!items.empty()) items += ", ";
    items += *item;
  }
  if (items.empty()) return "doesn't solve as it is stored";
  return "doesn't solve at " + items;
}

std::optional<std::string> open_unsolved(const state::AppState& app) {
  const auto* open = session(app);
  const auto* design = state::design::design(app);
  const auto* doc = app.front_doc();
  if (open == nullptr || design == nullptr || doc == nullptr) return std::nullopt;
  return doc->sketch_name() + " " + unsolved_reason(design->part(), open->editor.sketch);
}

std::optional<RelationReading> relation_reading(const ombric_sketch::editor::Editor& editor, char key) {
  using Kind = ombric_sketch::editor::host::ConstraintKind;
  std::vector<std::uint64_t> points;
  std::vector<std::uint64_t> entities;
  for (const auto& picked : editor.selection) (picked.is_point() ? points : entities).push_back(picked.id);
  const auto& sketch = editor.sketch;
  const auto line = [&](std::uint64_t id) { return entity_is<Entity::Line>(sketch, id); };
  const auto curve = [&](std::uint64_t id) {
    return entity_is<Entity::Circle>(sketch, id) || entity_is<Entity::Arc>(sketch, id) ||
           entity_is<Entity::Spline>(sketch, id);
  };
  if (key == 'I') {
    if (points.empty() && entities.size() == 2 && line(entities[0]) && line(entities[1])) {
      return RelationReading{"Collinear", Kind::Collinear};
    }
    if (points.size() == 1 && entities.size() == 1) {
      if (line(entities[0])) return RelationReading{"Coincident", Kind::OnLine};
      if (curve(entities[0])) return RelationReading{"Coincident", Kind::OnCurve};
    }
  } else if (key == 'M') {
    if (entities.size() == 1 && line(entities[0]) && points.size() == 2 && points[0] != points[1]) {
      return RelationReading{"Symmetric", Kind::Symmetric};
    }
  }
  return std::nullopt;
}

}  // namespace tarnel_fe::sketch
