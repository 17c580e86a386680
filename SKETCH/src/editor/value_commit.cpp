// Committing a typed dimension value: evaluating the text, testing whether the size is already set,
// naming what sets it when it is, pre-positioning the moving point and applying the value as one checked
// edit.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "culprits.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/relation.hpp"
#include "ombric_sketch/value.hpp"
#include "typed_value.hpp"

namespace ombric_sketch::editor {

using host::DimensionFailure;
using model::Constraint;
using model::Sketch;
using model::Vec2;

namespace {

constexpr const char* commit_bad_value = "Enter a finite positive dimension (angles may be signed).";
constexpr const char* commit_shrink = "they would shrink a curve to nothing";

// The two points a new value moves apart: the one that stays and the one that moves.
struct CommitPair {
  std::uint64_t anchor = 0;
  std::uint64_t moving = 0;
};

// What the apply step needs besides the sketch.
struct CommitInputs {
  Constraint dimension;
  std::optional<std::uint64_t> existing;
  std::optional<Vec2> label_at;
  std::optional<std::string> formula;  // none: the dimension keeps no formula
  std::optional<CommitPair> pair;
  bool driven = false;
};

// Distances between two points and line lengths move one point; the origin, else the point nearer the
// origin, stays.
std::optional<CommitPair> commit_pair(const Sketch& s, const Constraint& c) {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (const auto* d = c.as<Constraint::Distance>()) {
    a = d->a, b = d->b;
  } else if (const auto* h = c.as<Constraint::HorizontalDistance>()) {
    a = h->a, b = h->b;
  } else if (const auto* v = c.as<Constraint::VerticalDistance>()) {
    a = v->a, b = v->b;
  } else if (const auto* l = c.as<Constraint::Length>()) {
    const model::Entity* e = s.entities.get(l->line);
    const auto* line = e != nullptr ? e->as<model::Entity::Line>() : nullptr;
    if (line == nullptr) return std::nullopt;
    a = line->start, b = line->end;
  } else {
    return std::nullopt;
  }
  if (a == 0) return CommitPair{a, b};
  if (b == 0) return CommitPair{b, a};
  const auto reach = [&](std::uint64_t p) {
    const std::optional<Vec2> at = s.point(p);
    return at ? std::hypot(at->x, at->y) : std::numeric_limits<double>::infinity();
  };
  const double ra = reach(a);
  const double rb = reach(b);
  if (s.points.empty() || !(rb < ra)) return CommitPair{a, b};
  return CommitPair{b, a};
}

// Moves the moving point to where the new value puts it, holding the anchor, and keeps the positions
// when that solves.
void commit_preposition(Sketch& s, const Constraint& dimension, const CommitPair& pair) {
  const std::optional<Vec2> anchor = s.point(pair.anchor);
  const std::optional<Vec2> moving = s.point(pair.moving);
  if (!anchor || !moving) return;
  const double v = dimension.value().value_or(0.0);
  Vec2 target = *moving;
  if (dimension.as<Constraint::HorizontalDistance>() != nullptr) {
    target.x = moving->x >= anchor->x ? anchor->x + v : anchor->x - v;
  } else if (dimension.as<Constraint::VerticalDistance>() != nullptr) {
    target.y = moving->y >= anchor->y ? anchor->y + v : anchor->y - v;
  } else {
    const double d = anchor->distance(*moving);
    if (d <= 1e-6) return;
    target = {anchor->x + (moving->x - anchor->x) * v / d, anchor->y + (moving->y - anchor->y) * v / d};
  }
  Sketch trial = s;
  Vec2* at = trial.points.get_mut(pair.moving);
  if (at == nullptr) return;
  *at = target;
  if (pair.anchor != 0 && !trial.add_constraint(Constraint::Fixed{pair.anchor, anchor->x, anchor->y})) return;
  if (!solver::solve(trial, EDIT_ITERATIONS, EDIT_TOLERANCE).solved()) return;
  s.points = std::move(trial.points);
  s.entities = std::move(trial.entities);
}

std::expected<void, std::string> commit_apply(Sketch& s, const CommitInputs& in) {
  std::uint64_t id = 0;
  if (in.existing) {
    Constraint* stored = s.constraints.get_mut(*in.existing);
    if (stored == nullptr) return std::unexpected("Unknown constraint " + std::to_string(*in.existing));
    *stored = in.dimension;
    id = *in.existing;
  } else {
    const auto same = std::ranges::find(s.constraints.values, in.dimension);
    if (same != s.constraints.values.end()) {
      id = s.constraints.ids[static_cast<std::size_t>(same - s.constraints.values.begin())];
    } else {
      auto added = s.add_constraint(in.dimension);
      if (!added) return std::unexpected(std::move(added.error()));
      id = *added;
    }
    if (in.label_at) s.dimension_positions.insert(id, *in.label_at);
  }
  if (auto marked = s.set_driven(id, in.driven); !marked) return marked;
  s.expressions.retain([id](std::uint64_t key, const std::string&) { return key != id; });
  if (in.formula) s.expressions.insert(id, *in.formula);
  if (in.pair) commit_preposition(s, in.dimension, *in.pair);
  return {};
}

// The sketch with only the constraints, curves and points that share unknowns with the dimension, through
// relations or through curves: the rest solve apart and take the same freedom with or without it, so every
// verdict on the copy is the verdict on the whole sketch.
// The size the solver's length scale reads: a line's length, a circle's radius, an arc's radius.
std::optional<double> commit_entity_size(const Sketch& s, const model::Entity& e) {
  if (const auto* l = e.as<model::Entity::Line>()) {
    const auto a = s.point(l->start);
    const auto b = s.point(l->end);
    if (a && b) return a->distance(*b);
  } else if (const auto* c = e.as<model::Entity::Circle>()) {
    return c->radius;
  } else if (const auto* arc = e.as<model::Entity::Arc>()) {
    const auto centre = s.point(arc->center);
    const auto start = s.point(arc->start);
    if (centre && start) return centre->distance(*start);
  }
  return std::nullopt;
}

Sketch commit_neighbourhood(const Sketch& s, const Constraint& dimension) {
  std::vector<std::uint64_t> refs;
  std::vector<std::uint64_t> own;
  // A constraint's points: its own and those of the curves it names; the origin links nothing.
  const auto points_of = [&](const Constraint& c, std::vector<std::uint64_t>& out) {
    out.clear();
    c.point_refs_into(out);
    c.entity_refs_into(refs);
    for (const std::uint64_t e : refs) {
      if (const model::Entity* entity = s.entities.get(e)) {
        entity->points_into(own);
        out.insert(out.end(), own.begin(), own.end());
      }
    }
    std::erase(out, std::uint64_t{0});
  };
  // Items: constraints first, then curves; each with its points, and the incidences sorted by point.
  const std::size_t constraint_count = s.constraints.size();
  std::vector<std::vector<std::uint64_t>> item_points(constraint_count + s.entities.size());
  for (std::size_t i = 0; i < constraint_count; ++i) points_of(s.constraints.values[i], item_points[i]);
  for (std::size_t i = 0; i < s.entities.size(); ++i) {
    std::vector<std::uint64_t>& ps = item_points[constraint_count + i];
    s.entities.values[i].points_into(ps);
    std::erase(ps, std::uint64_t{0});
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> incidence;
  for (std::size_t i = 0; i < item_points.size(); ++i) {
    for (const std::uint64_t p : item_points[i]) incidence.emplace_back(p, i);
  }
  std::ranges::sort(incidence);
  std::vector<bool> taken(item_points.size(), false);
  std::set<std::uint64_t> reached;
  std::vector<std::uint64_t> queue;
  points_of(dimension, queue);
  while (!queue.empty()) {
    const std::uint64_t p = queue.back();
    queue.pop_back();
    if (!reached.insert(p).second) continue;
    auto at = std::ranges::lower_bound(incidence, std::pair<std::uint64_t, std::size_t>{p, 0});
    for (; at != incidence.end() && at->first == p; ++at) {
      if (taken[at->second]) continue;
      taken[at->second] = true;
      queue.insert(queue.end(), item_points[at->second].begin(), item_points[at->second].end());
    }
  }
  // Curves named by a kept relation or by the dimension stay even when they touch no other point.
  const auto take_named = [&](const Constraint& c) {
    c.entity_refs_into(refs);
    for (const std::uint64_t e : refs) {
      const idmap::Position at = idmap::find(s.entities.ids, e);
      if (at.found) taken[constraint_count + at.index] = true;
    }
  };
  take_named(dimension);
  for (std::size_t i = 0; i < constraint_count; ++i) {
    if (taken[i]) take_named(s.constraints.values[i]);
  }
  Sketch out = s;
  std::size_t k = 0;
  out.constraints.retain([&](std::uint64_t, const Constraint&) { return taken[k++]; });
  out.prune_annotations();
  // The curves out of reach go too, but for the largest line, circle or arc: the solver scales its
  // tolerances by the largest of them.
  std::vector<std::uint64_t> far;
  std::optional<std::size_t> largest;
  double largest_size = 0.0;
  for (std::size_t i = 0; i < s.entities.size(); ++i) {
    if (taken[constraint_count + i]) continue;
    far.push_back(s.entities.ids[i]);
    const model::Entity& e = s.entities.values[i];
    if (e.as<model::Entity::Line>() == nullptr && e.as<model::Entity::Circle>() == nullptr &&
        e.as<model::Entity::Arc>() == nullptr) {
      continue;
    }
    const std::optional<double> size = commit_entity_size(s, e);
    if (size && (!largest || *size > largest_size)) largest = far.size() - 1, largest_size = *size;
  }
  if (largest) far.erase(far.begin() + static_cast<std::ptrdiff_t>(*largest));
  out.delete_entities(far);
  // Points on no kept curve and in no kept relation.
  std::vector<std::uint64_t> on_curves;
  for (const model::Entity& e : out.entities.values) {
    e.points_into(own);
    on_curves.insert(on_curves.end(), own.begin(), own.end());
  }
  std::ranges::sort(on_curves);
  out.points.retain(
      [&](std::uint64_t id, const Vec2&) { return reached.contains(id) || std::ranges::binary_search(on_curves, id); });
  return out;
}

// "the 40 mm dimension on the top line": the dimension's value and unit and what it measures.
std::string commit_describe_dimension(const Sketch& s, const Constraint& c, double unit) {
  const bool angle = c.as<Constraint::Angle>() != nullptr;
  const double v = c.value().value_or(0.0);
  // Lengths are written in the display unit, as every other length the sketch shows.
  const double shown = unit > 0.0 && std::isfinite(unit) ? v / unit : v;
  const std::string value =
      angle ? display_value(true, std::abs(v) * 180.0 / std::numbers::pi, unit) : display_value(false, shown, unit);
  std::string names;
  const std::vector<std::uint64_t> entities = c.entity_refs();
  const auto join = [&names](std::string name) {
    if (!names.empty()) names += " and ";
    names += name;
  };
  if (!entities.empty()) {
    for (const std::uint64_t e : entities) {
      std::string name = s.entity_name_in(e, unit);
      if (const std::size_t cut = name.find(" ("); cut != std::string::npos) name.resize(cut);
      join(std::move(name));
    }
  } else {
    for (const std::uint64_t p : c.point_refs()) join(s.point_name_in(p, 1.0));
  }
  return "the " + value + (angle ? std::string("°") : " " + std::string(value::unit_word(unit))) + " dimension on " +
         names;
}

// The sentence for a refused size and the relations and dimensions that already set it.
std::pair<std::string, std::vector<std::uint64_t>> commit_explain(const Sketch& s, const Sketch& near,
                                                                  const DimensionFailure& failure,
                                                                  const std::vector<std::uint64_t>& blamed,
                                                                  const CommitInputs& in, bool check_freedom,
                                                                  double unit) {
  const Editor::SketchEdit apply = [&in](Sketch& work) { return commit_apply(work, in); };
  const std::vector<std::uint64_t> culprits =
      over_definition_culprits(near, blamed, in.dimension, in.existing, apply, check_freedom);
  std::optional<std::string> first;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < culprits.size(); ++i) {
    const Constraint* c = s.constraints.get(culprits[i]);
    if (i == 0 && c != nullptr && c->is_dimension()) {
      first = commit_describe_dimension(s, *c, unit);
      continue;
    }
    if (const auto info = s.relation_in(culprits[i], unit)) rest.push_back(lowercase_first(info->sentence));
  }
  std::string joined;
  for (const std::string& r : rest) joined += (joined.empty() ? "" : "; ") + r;
  std::string message;
  if (first) {
    message = "This size is already set by " + *first + "." + (rest.empty() ? "" : " Also involved: " + joined + ".") +
              " Make this one Driven (reference), or change that dimension.";
  } else if (!rest.empty()) {
    message = "This size is already set by other relations: " + joined +
              ". Make this one Driven (reference), or remove one of them.";
  } else {
    message = failure.message() + " Make it Driven (reference) to add it as a measurement.";
  }
  return {std::move(message), std::move(culprits)};
}

}  // namespace

namespace host {

std::string DimensionFailure::message() const {
  if (const auto* r = std::get_if<Rejected>(&kind)) return r->message;
  if (std::holds_alternative<AlreadySet>(kind)) return "The sketch already sets this size.";
  const std::string& reason = std::get<Conflict>(kind).message;
  const std::string_view shrink = commit_shrink;
  if (reason.size() > 35 && reason.ends_with(shrink)) return "This size would shrink a curve to nothing.";
  return "The sketch's other relations set this size to a different value.";
}

}  // namespace host

void Editor::commit_value(bool driven) {
  std::optional<ValueEdit> taken = std::exchange(value_edit, std::nullopt);
  if (!taken) return;
  const auto reject = [&](std::string sentence) {
    status = "Dimension rejected: " + sentence;
    taken->failure = DimensionFailure{DimensionFailure::Rejected{std::move(sentence)}};
    taken->failure_items.clear();
    value_edit = std::move(taken);
  };
  CommitInputs in{taken->constraint, taken->existing, taken->label_at, std::nullopt, std::nullopt, driven};
  const bool angle = taken->constraint.as<Constraint::Angle>() != nullptr;
  if (!driven) {
    double v = taken->value;
    if (!taken->committed || *taken->committed != taken->text) {
      auto evaluated = typed_value_of(*this, taken->text, angle);
      if (!evaluated) return reject(std::move(evaluated.error()));
      v = *evaluated;
    }
    std::optional<Constraint> valued = taken->constraint.with_value(v);
    if (!valued) return reject(commit_bad_value);
    in.dimension = std::move(*valued);
    const std::string_view trimmed = base::trim(taken->text);
    if (!base::is_plain_decimal(trimmed)) in.formula = std::string(trimmed);
    in.pair = commit_pair(sketch, in.dimension);

    const bool check_freedom = !in.existing;
    const SketchEdit apply = [&in](Sketch& work) { return commit_apply(work, in); };
    const Sketch near = commit_neighbourhood(sketch, in.dimension);
    const OverDefinition verdict = over_definition(apply, check_freedom, near);
    std::optional<DimensionFailure> failure;
    std::vector<std::uint64_t> blamed;
    if (const auto* c = std::get_if<OverDefinition::Conflict>(&verdict.kind)) {
      failure = DimensionFailure{DimensionFailure::Conflict{c->message}};
      blamed = c->ids;
    } else if (std::holds_alternative<OverDefinition::OverDefined>(verdict.kind)) {
      failure = DimensionFailure{DimensionFailure::AlreadySet{}};
    }
    if (failure) {
      auto [message, culprits] = commit_explain(sketch, near, *failure, blamed, in, check_freedom, dimension_unit);
      status = std::move(message);
      taken->failure = std::move(failure);
      taken->failure_items = std::move(culprits);
      value_edit = std::move(taken);
      return;
    }
  }
  // Re-valuing a dimension outside Smart Dimension leaves what was selected selected.
  std::vector<Selection> kept_selection = selection;
  const std::optional<std::uint64_t> kept_focus = focus;
  auto applied = edit([&in](Sketch& work) { return commit_apply(work, in); });
  if (!applied) return reject(std::move(applied.error()));
  if (!in.existing || tool == Tool::SmartDimension) {
    selection.clear();
    focus.reset();
  } else {
    selection = std::move(kept_selection);
    focus = kept_focus;
  }
  status =
      in.existing ? "Dimension updated." : "Dimension placed. Pick geometry for another dimension, or Esc to select.";
}

}  // namespace ombric_sketch::editor
