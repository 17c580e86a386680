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
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_sketch::model::Entity;
using ombric_sketch::model::Vec2;

// Relative to the longer side of the box, so the test scales with the sketch: a box 200 wide gives
// a tolerance of 0.0002.
constexpr double kSideTolerance = 1e-6;

// The comparison includes equality, so a tolerance of zero, as when all points coincide, still
// accepts equal coordinates.
bool near(double a, double b, double t) { return std::fabs(a - b) <= t; }

// An id that is not in the sketch gives false, so callers need not check it first.
template <class K>
bool entity_is(const ombric_sketch::model::Sketch& sketch, std::uint64_t id) {
  const Entity* e = sketch.entities.get(id);
  return e != nullptr && e->as<K>() != nullptr;
}

// The box of a sketch's points and how near a side a line must run; none without points.
struct SideBox {
  Vec2 low;
  Vec2 high;
  double tolerance = 0.0;
};

std::optional<SideBox> side_box(const ombric_sketch::model::Sketch& sketch) {
  if (sketch.points.size() == 0) return std::nullopt;
  // Starts from the first point rather than from zero, so that a sketch away from the origin does
  // not get the origin into its box.
  SideBox box{sketch.points.values.front(), sketch.points.values.front(), 0.0};
  // Only points widen the box; the bulge of an arc or the rim of a circle beyond them does not.
  for (const Vec2& p : sketch.points.values) {
    box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y)};
    box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y)};
  }
  box.tolerance = kSideTolerance * std::max(box.high.x - box.low.x, box.high.y - box.low.y);
  return box;
}

// "the top", "the bottom", "the left side" or "the right side" for a line along that side of the box.
std::optional<std::string_view> side_name(const ombric_sketch::model::Sketch& sketch, const SideBox& box,
                                          std::uint64_t entity) {
  const auto line = sketch.line(entity);
  if (!line) return std::nullopt;
  const auto [a, b] = *line;
  const double t = box.tolerance;
  // A line wider than it is tall can only be the top or bottom; any other, including one at
  // exactly 45 degrees, is tested against left and right. Both ends must lie on the side. In a box
  // of no height the top is tested first, so the line is called "the top".
  if (std::fabs(b.y - a.y) < std::fabs(b.x - a.x)) {
    if (near(a.y, box.high.y, t) && near(b.y, box.high.y, t)) return "the top";
    if (near(a.y, box.low.y, t) && near(b.y, box.low.y, t)) return "the bottom";
  } else {
    if (near(a.x, box.low.x, t) && near(b.x, box.low.x, t)) return "the left side";
    if (near(a.x, box.high.x, t) && near(b.x, box.high.x, t)) return "the right side";
  }
  return std::nullopt;
}

// One entity's ordinal without labelling the others: its noun and the count of entities of that noun up to
// it, which is how splines are numbered here and every entity of a sketch that keeps no names; none when
// kept names decide it or the id is no entity.
std::optional<std::string> counted_ordinal(const ombric_sketch::model::Sketch& sketch, std::uint64_t id) {
  const Entity* entity = sketch.entities.get(id);
  if (entity == nullptr) return std::nullopt;
  // Kept names may give a curve another label than its count, so they are left to ordinals.
  // Splines are counted either way, which matches how ordinals relabels them.
  if (sketch.kept_names.size() != 0 && entity->as<Entity::Spline>() == nullptr) return std::nullopt;
  const std::string_view noun = sketch.entity_noun(id);
  std::uint64_t count = 0;
  for (const std::uint64_t other : sketch.entities.ids) {
    if (other > id) break;
    if (sketch.entity_noun(other) == noun) ++count;
  }
  std::string out(noun);
  out += ' ';
  out += std::to_string(count);
  return out;
}

// The last resort when no label exists. The number is the raw id, not a count.
std::string noun_and_id(const ombric_sketch::model::Sketch& sketch, std::uint64_t entity) {
  return std::string(sketch.entity_noun(entity)) + " " + std::to_string(entity);
}

}  // namespace

// Starts from the sketch's own labels and overwrites only those of splines, numbering them from 1
// per noun. The numbering must agree with counted_ordinal, or curve_name and CurveNames would call
// the same spline by different names.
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

// Labels and box are worked out once here, so naming many curves does not repeat that work.
// Without points any_point_ is not set, and the side test is skipped.
CurveNames::CurveNames(const ombric_sketch::editor::Editor& editor)
    : sketch_(editor.sketch), labels_(ordinals(editor)) {
  if (const auto box = side_box(sketch_)) {
    low_ = box->low;
    high_ = box->high;
    tolerance_ = box->tolerance;
    any_point_ = true;
  }
}

// A side name wins over the ordinal, so two lines that both run along the top are both called "the
// top".
std::string CurveNames::operator()(std::uint64_t entity) const {
  if (any_point_) {
    if (const auto side = side_name(sketch_, SideBox{low_, high_, tolerance_}, entity)) return std::string(*side);
  }
  if (const std::string* label = labels_.get(entity)) return *label;
  return noun_and_id(sketch_, entity);
}

// Gives names in the same order of preference as CurveNames, for a single curve. The count is
// tried first, and the full label table is built only when that yields nothing.
std::string curve_name(const ombric_sketch::editor::Editor& editor, std::uint64_t entity) {
  const auto& sketch = editor.sketch;
  if (const auto box = side_box(sketch)) {
    if (const auto side = side_name(sketch, *box, entity)) return std::string(*side);
  }
  if (auto label = counted_ordinal(sketch, entity)) return std::move(*label);
  const auto labels = ordinals(editor);
  if (const std::string* label = labels.get(entity)) return *label;
  return noun_and_id(sketch, entity);
}

std::optional<std::string> relation_name(const ombric_sketch::editor::Editor& editor, std::uint64_t constraint) {
  const auto* c = editor.sketch.constraints.get(constraint);
  if (c == nullptr) return std::nullopt;
  return std::string(editor.sketch.constraint_name(*c));
}

std::string unsolved_reason(const ombric_part::part::Part& part, const ombric_sketch::model::Sketch& sketch) {
  std::vector<std::string> names;
  for (const auto& [id, formula] : sketch.expressions) {
    // A formula whose constraint is no longer in the sketch is passed over, so its parameters are
    // not blamed.
    if (!sketch.constraints.contains(id)) continue;
    for (std::string& name : ombric_sketch::value::names(formula)) names.push_back(std::move(name));
  }
  // Sorting comes first because unique drops only neighbouring duplicates. The formulas "w*2" and
  // "w+h" leave h and w, each once.
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::string items;
  for (const std::string& name : names) {
    const auto item = engine::params::set_to(part, name);
    // Names for which set_to gives nothing are left out. If that leaves no items, the reason falls
    // back to the wording without values.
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
  std::string name = doc->sketch_name();
  // A re-opened sketch without a name of its own is called as the navigator calls it.
  if (name.empty() && open->feature) name = navigator::look::name(design->part(), *open->feature).value_or("");
  // The last fallback uses the document's count: with sketch_count 3 the text begins "Sketch 3
  // doesn't solve".
  if (name.empty()) name = "Sketch " + std::to_string(doc->sketch_count);
  return name + " " + unsolved_reason(design->part(), open->editor.sketch);
}

std::optional<RelationReading> relation_reading(const ombric_sketch::editor::Editor& editor, char key) {
  using Kind = ombric_sketch::editor::host::ConstraintKind;
  std::vector<std::uint64_t> points;
  std::vector<std::uint64_t> entities;
  // Points and entities are split up first, so it does not matter whether the line or the point
  // was picked first.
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
      // Both cases are shown as "Coincident", but the kind differs: a line needs OnLine, while a
      // circle, arc or spline needs OnCurve.
      if (line(entities[0])) return RelationReading{"Coincident", Kind::OnLine};
      if (curve(entities[0])) return RelationReading{"Coincident", Kind::OnCurve};
    }
  } else if (key == 'M') {
    // The two points must have different ids; the same point picked twice gives no reading.
    if (entities.size() == 1 && line(entities[0]) && points.size() == 2 && points[0] != points[1]) {
      return RelationReading{"Symmetric", Kind::Symmetric};
    }
  }
  return std::nullopt;
}

}  // namespace tarnel_fe::sketch
