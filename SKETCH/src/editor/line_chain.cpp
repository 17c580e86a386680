// What placing a line adds beyond the line: the alignment guides it snapped to kept as relations where
// they hold, and the chain carrying the next segment on from its end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/relation.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Constraint;
using model::Sketch;
using model::Vec2;

constexpr double CHAIN_SAME_MM = 1e-6;

}  // namespace

std::optional<Editor::Solved> Editor::infer_line_relations(std::uint64_t line, const std::vector<Anchor>& gesture,
                                                           const Sketch& before) {
  auto_relations.clear();
  const auto* l = sketch.entities[line].as<model::Entity::Line>();
  if (l == nullptr || gesture.empty()) return std::nullopt;
  const std::array<std::uint64_t, 2> ends{l->start, l->end};
  const Vec2 s = gesture[0].at;

  std::vector<Constraint> found;
  for (std::size_t k = 0; k < 2 && k < gesture.size(); ++k) {
    const auto* aligned = std::get_if<Anchor::Aligned>(&gesture[k].kind);
    if (aligned == nullptr) continue;
    const std::uint64_t p = ends[k];
    // The horizontal reference gave the click its y, the vertical one its x.
    for (const auto& [reference, horizontal] :
         {std::pair{aligned->horizontal, true}, std::pair{aligned->vertical, false}}) {
      if (!reference) continue;
      const Vec2 r = *reference;
      if (k == 1 && r.x == s.x && r.y == s.y) {
        found.push_back(horizontal ? Constraint(Constraint::Horizontal{line}) : Constraint(Constraint::Vertical{line}));
        continue;
      }
      std::optional<std::uint64_t> match;
      for (const std::uint64_t id : recent_points) {
        const std::optional<Vec2> at = id == 0 ? std::optional<Vec2>(Vec2{}) : sketch.point(id);
        if (at && at->distance(r) < CHAIN_SAME_MM) {
          match = id;
          break;
        }
      }
      if (!match && r.distance(Vec2{}) < CHAIN_SAME_MM) match = 0;
      if (!match || *match == p) continue;
      found.push_back(horizontal ? Constraint(Constraint::HorizontalPoints{p, *match})
                                 : Constraint(Constraint::VerticalPoints{p, *match}));
    }
  }

  // The sketch's redundancy without the candidate. A kept candidate's solved copy becomes the sketch, so
  // its solve is the next baseline: solving the converged copy again finds the same rank. Each solve starts
  // from the last solved copy and solves again only what differs from it.
  std::optional<Solved> baseline;
  for (const Constraint& candidate : found) {
    const auto family = static_cast<std::uint8_t>(relation::symbol_of(candidate));
    if (!baseline) {
      Sketch plain = sketch;
      solver::SolveReport solved = solver::solve_changed(plain, before, report, EDIT_ITERATIONS, EDIT_TOLERANCE);
      baseline = Solved{std::move(plain), std::move(solved)};
    }
    Sketch trial = sketch;
    const std::expected<std::uint64_t, std::string> added = trial.add_constraint(candidate);
    if (!added) continue;
    solver::SolveReport solved =
        solver::solve_changed(trial, baseline->sketch, baseline->report, EDIT_ITERATIONS, EDIT_TOLERANCE);
    if (!solved.solved()) {
      auto_relations.push_back({std::nullopt, 0, true, family, std::nullopt});
      continue;
    }
    // Only repeats what the sketch already says.
    if (solved.redundant > baseline->report.redundant) continue;
    sketch = trial;
    baseline = Solved{std::move(trial), std::move(solved)};
    auto_relations.push_back({*added, 0, false, family, std::nullopt});
  }
  return baseline;
}

void Editor::continue_chain(std::array<std::uint64_t, 2> line, const Anchor& end) {
  const std::optional<Chain> was = std::exchange(chain, std::nullopt);
  const std::uint64_t first = was ? was->first : line[0];
  const std::uint64_t segments = was ? was->segments : 0;
  if (segments > 0) {
    const std::optional<std::uint64_t> onto = snaps::snapped_point(end);
    bool closes = onto && *onto == first;
    for (std::size_t k = 0; onto && !closes && k < sketch.constraints.size(); ++k) {
      const auto* c = sketch.constraints.values[k].as<Constraint::Coincident>();
      closes = c != nullptr && ((c->a == *onto && c->b == first) || (c->a == first && c->b == *onto));
    }
    if (closes) {
      status = "Closed loop; chain ended. Click to start a new line.";
      return;
    }
  }
  const std::uint64_t e = line[1];
  const std::optional<Vec2> at = e == 0 ? std::optional<Vec2>(Vec2{}) : sketch.point(e);
  if (!at) return;
  clicks = {Anchor{Anchor::Point{e}, *at}};
  chain = Chain{first, e, segments + 1};
  status = "Click the next point · double-click, Esc or right-click > End Chain to finish · click the first point "
           "to close the loop.";
}

void Editor::end_chain() {
  cancel_gesture();
  status = "Chain ended. Click to start a new line.";
}

}  // namespace ombric_sketch::editor
