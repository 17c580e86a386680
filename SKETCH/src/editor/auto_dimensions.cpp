// Automatic dimensions: Fully Define on the sketch or the selection, its dimensions previewed without
// adding them, one preview accepted, and chains and baselines of distances. Each measures the geometry
// as it lies and refuses rather than over-define the sketch.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "ombric_sketch/fully_define.hpp"

namespace ombric_sketch::editor {

using model::Constraint;
using model::Sketch;

namespace {

// Adds measured dimensions to the sketch and tells the user what came of it. Single suggestions,
// chains and baselines are first tried and solved on copies, and reach the editor's sketch through
// edit only if the trial passes. Fully Define goes straight through edit and afterwards works out
// how much freedom is left, selecting the entities that can still move. Suggestions come from
// running Fully Define on a copy, which briefly takes the place of the editor's sketch so that the
// ordinary label layout can be used.
constexpr const char* auto_already_set = "The sketch already sets this; nothing to add.";
constexpr const char* auto_over_defines = "These dimensions would over-define the sketch: it already sets those distances.";

// Takes the sketch by mutable reference, so the callers here hand it copies.
solver::SolveReport auto_solve(Sketch& s) { return solver::solve(s, EDIT_ITERATIONS, EDIT_TOLERANCE); }

// Puts the editor's own sketch back however the scope is left.
struct AutoSketchSwap {
  Sketch& held;
  Sketch& other;
  // Swapping again in the destructor restores both sketches, also after an early return or an
  // exception. Until then the other sketch holds the editor's own. Copying is deleted because a
  // second destructor would swap once more.
  AutoSketchSwap(Sketch& a, Sketch& b) : held(a), other(b) { std::swap(held, other); }
  AutoSketchSwap(const AutoSketchSwap&) = delete;
  AutoSketchSwap& operator=(const AutoSketchSwap&) = delete;
  ~AutoSketchSwap() { std::swap(held, other); }
};

// The degrees of freedom the chosen entities keep in the solved sketch: what holding them in place
// (their points, and the sizes of circles and ellipses) takes away from the whole sketch's freedom.
std::size_t auto_chosen_freedom(const Sketch& solved, const std::vector<std::uint64_t>& chosen, std::size_t total) {
  // Works on a copy that gets extra constraints. If one of them is refused or the solve fails, the
  // answer is the whole total, so the freedom is never understated on a failed measurement.
  Sketch held = solved;
  std::vector<std::uint64_t> points;
  for (const std::uint64_t id : chosen) {
    const model::Entity* e = solved.entities.get(id);
    if (e == nullptr) continue;
    const std::vector<std::uint64_t> own = e->points();
    points.insert(points.end(), own.begin(), own.end());
    if (const auto* c = e->as<model::Entity::Circle>()) {
      if (!held.add_constraint(Constraint::Radius{id, c->radius})) return total;
    } else if (const auto* el = e->as<model::Entity::Ellipse>()) {
      if (!held.add_constraint(Constraint::Radius{id, el->minor})) return total;
    }
  }
  // Neighbouring curves share end points; without removing duplicates a shared corner would be
  // fixed twice.
  std::ranges::sort(points);
  points.erase(std::ranges::unique(points).begin(), points.end());
  for (const std::uint64_t p : points) {
    const std::optional<model::Vec2> at = solved.point(p);
    // Id 0 is the origin, which needs no holding.
    if (p == 0 || !at) continue;
    if (!held.add_constraint(Constraint::Fixed{p, at->x, at->y})) return total;
  }
  const solver::SolveReport report = auto_solve(held);
  // The comparison also keeps the unsigned subtraction below from wrapping round.
  if (!report.solved() || report.degrees_of_freedom > total) return total;
  // With 5 degrees in all and 2 left once the chosen geometry is held, 3 belong to the selection.
  return total - report.degrees_of_freedom;
}

}  // namespace

void Editor::fully_define_with(const fully_define::DefineOptions& options) {
  std::optional<fully_define::DefineResult> outcome;
  auto done = edit([&](Sketch& work) -> std::expected<void, std::string> {
    auto defined = work.fully_define(options);
    if (!defined) return std::unexpected(std::move(defined.error()));
    // Carried out through the captured variable, since the step itself returns no value. It is
    // read only after edit has succeeded.
    outcome = std::move(*defined);
    return {};
  });
  if (!done) {
    status = "Fully Define: " + done.error();
    return;
  }
  // The outcome counts the whole sketch's freedom; with a selection only what is left to it counts.
  const std::size_t free = options.selection ? auto_chosen_freedom(sketch, *options.selection, report.degrees_of_freedom)
                                             : outcome->degrees_of_freedom;
  if (free > 0) {
    // The selection is replaced by the entities still partly or wholly free, limited to the
    // requested ones if there was a request. With no freedom left it stays as it was.
    selection.clear();
    for (const auto& [id, f] : report.analysis.entities) {
      if (options.selection && std::ranges::find(*options.selection, id) == options.selection->end()) continue;
      if (f.state == freedom::FreedomState::Partial || f.state == freedom::FreedomState::Free) {
        selection.push_back(Selection::entity(id));
      }
    }
  }
  const std::size_t r = outcome->relations.size();
  const std::size_t d = outcome->dimensions.size();
  status = fmt::format("Fully Define added {} relation{} and {} dimension{}", r, r == 1 ? "" : "s", d,
                       d == 1 ? "" : "s");
  if (free > 0) status += fmt::format("; {} degrees of freedom remain in the selected geometry", free);
  status += ".";
}

std::vector<view::DimensionPreview> Editor::suggested_dimensions() {
  fully_define::DefineOptions options;
  const std::vector<std::uint64_t> chosen = selected_entities(selection);
  // With nothing chosen the option stays unset, which is different from an empty list.
  if (!chosen.empty()) options.selection = chosen;
  Sketch copy = sketch;
  const auto outcome = copy.fully_define(options);
  if (!outcome) return {};
  std::vector<view::DimensionPreview> out;
  {
    // The layout reads the editor's sketch: the copy stands in for it until the scope ends.
    const AutoSketchSwap standing_in(sketch, copy);
    std::vector<DimensionLabel> labels = dimension_labels();
    // Sorted by constraint id for the binary search below, which finds the label of each new
    // dimension.
    std::ranges::stable_sort(labels, {}, &DimensionLabel::constraint);
    for (const std::uint64_t id : outcome->dimensions) {
      const Constraint* c = sketch.constraints.get(id);
      if (c == nullptr || !c->is_dimension()) continue;
      const auto at = std::ranges::lower_bound(labels, id, {}, &DimensionLabel::constraint);
      if (at == labels.end() || at->constraint != id) continue;
      // Labels are laid out in canvas coordinates, but dimension_graphic takes a model position.
      const model::Vec2 label = to_model({at->x, at->y});
      auto graphic = dimension_graphic(*c, false, false, label.x, label.y);
      if (!graphic) continue;
      out.push_back({std::move(*graphic), *c, dimension_value(*c), c->as<Constraint::Angle>() != nullptr});
    }
  }
  return out;
}

std::expected<std::uint64_t, std::string> Editor::accept_suggestion(const Constraint& dimension) {
  Sketch trial = sketch;
  if (auto added = trial.add_constraint(dimension); !added) return added;
  Sketch present = sketch;
  // Both sides are solved afresh on copies with the same limits, so their freedom counts can be
  // compared.
  const solver::SolveReport now = auto_solve(present);
  const solver::SolveReport then = auto_solve(trial);
  // A dimension has to remove at least one degree of freedom: going from 3 to 2 is accepted,
  // staying at 3 is refused as already set.
  if (!then.solved() || then.degrees_of_freedom >= now.degrees_of_freedom) {
    return std::unexpected(std::string(auto_already_set));
  }
  // The trial is thrown away and the dimension added again inside edit, so the id returned is the
  // one in the editor's sketch.
  auto added = edit([&](Sketch& work) { return work.add_constraint(dimension); });
  if (!added) return added;
  const std::optional<std::string> name = sketch.default_dimension_name(*added);
  const Constraint* stored = sketch.constraints.get(*added);
  status = "Added " + (name ? *name : std::string(stored != nullptr ? sketch.constraint_name(*stored) : "dimension")) +
           ".";
  return added;
}

namespace {

// The chain or the baseline through the points on a sketch.
std::expected<std::vector<std::uint64_t>, std::string> auto_distances(Sketch& s, std::span<const std::uint64_t> points,
                                                                      bool vertical, bool baseline) {
  if (!baseline) return s.add_chain_dimensions(points, vertical);
  // Taking the front of an empty span, or a subspan from 1, is undefined, so no points at all
  // takes this path. Otherwise the first point is the base and the rest are measured from it.
  if (points.empty()) return s.add_spans({}, vertical);
  return s.add_baseline_dimensions(points.front(), points.subspan(1), vertical);
}

// The distances added as one checked step, unless they repeat what the sketch already sets.
std::expected<std::vector<std::uint64_t>, std::string> auto_distance_step(Editor& e,
                                                                          std::span<const std::uint64_t> points,
                                                                          bool vertical, bool baseline) {
  Sketch present = e.sketch;
  const solver::SolveReport now = auto_solve(present);
  Sketch trial = e.sketch;
  if (auto added = auto_distances(trial, points, vertical, baseline); !added) return added;
  const solver::SolveReport then = auto_solve(trial);
  // Only a rise in redundancy is refused. A sketch that already had 2 redundant constraints may
  // still take distances that leave it at 2, but not ones that make it 3.
  if (!then.solved() || then.redundant > now.redundant) return std::unexpected(std::string(auto_over_defines));
  auto added = e.edit([&](Sketch& work) { return auto_distances(work, points, vertical, baseline); });
  if (!added) return added;
  e.status = fmt::format("Added {} dimensions.", added->size());
  return added;
}

}  // namespace

std::expected<std::vector<std::uint64_t>, std::string> Editor::add_chain_dimensions(
    std::span<const std::uint64_t> points, bool vertical) {
  return auto_distance_step(*this, points, vertical, false);
}

std::expected<std::vector<std::uint64_t>, std::string> Editor::add_baseline_dimensions(
    std::span<const std::uint64_t> points, bool vertical) {
  return auto_distance_step(*this, points, vertical, true);
}

}  // namespace ombric_sketch::editor
