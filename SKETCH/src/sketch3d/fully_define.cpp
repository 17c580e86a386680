// Fully defining a 3D sketch: the relations its geometry already satisfies, kept while they remove freedom.
#include <cmath>

#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/sketch3d/solve.hpp"

namespace ombric_sketch::sketch3d::model {

namespace {

constexpr std::size_t DEFINE_ITERATIONS = 100;
constexpr double DEFINE_TOLERANCE = 1e-7;

solver::SolveReport trial_solve3(const Sketch3& s) {
  // The solver gets a copy so that a trial yields a report without moving any point of the sketch
  // being examined.
  Sketch3 copy = s;
  return solve::solve3(copy, DEFINE_ITERATIONS, DEFINE_TOLERANCE);
}

// Along, size and coordinate candidates, in the order they are tried.
std::vector<Constraint3> candidates3(const Sketch3& s) {
  std::vector<Constraint3> out;
  for (const auto& [id, e] : s.entities) {
    const auto l = s.line(id);
    if (!l) continue;
    const Vec3 d = l->second - l->first;
    const double length = std::hypot(std::hypot(d.x, d.y), d.z);
    // The band scales with the line, so the test does not depend on drawing size: a 100 mm line
    // may stray by 1e-10 mm across the axis.
    const double band = length * 1e-12;
    if (std::fabs(d.y) + std::fabs(d.z) <= band) out.push_back(Constraint3::Along{id, Axis3::X});
    if (std::fabs(d.x) + std::fabs(d.z) <= band) out.push_back(Constraint3::Along{id, Axis3::Y});
    if (std::fabs(d.x) + std::fabs(d.y) <= band) out.push_back(Constraint3::Along{id, Axis3::Z});
  }
  // A second pass puts every direction before the first size. Earlier candidates win, since a
  // later one is kept only if freedom is still left.
  for (const auto& [id, e] : s.entities) {
    if (s.line(id)) {
      if (const auto m = s.measure(id)) out.push_back(Constraint3::Length{id, *m});
    } else if (s.arc(id)) {
      if (const auto m = s.measure(id)) out.push_back(Constraint3::Radius{id, *m});
    }
  }
  // Coordinates come last and pin what directions and sizes left loose: a point at (3, 4, 0)
  // offers the values 3, 4 and 0.
  for (const auto& [id, at] : s.points) {
    out.push_back(Constraint3::AxisDistance{0, id, Axis3::X, at.x});
    out.push_back(Constraint3::AxisDistance{0, id, Axis3::Y, at.y});
    out.push_back(Constraint3::AxisDistance{0, id, Axis3::Z, at.z});
  }
  return out;
}

}  // namespace

Sketch3::Defined Sketch3::fully_define() {
  solver::SolveReport current = trial_solve3(*this);
  Defined out;
  // The list is built once from the sketch as it was on entry, so replacing the sketch inside the
  // loop does not disturb it.
  for (Constraint3& candidate : candidates3(*this)) {
    // A sketch that does not solve on entry gains no constraint at all.
    if (current.degrees_of_freedom == 0 || !current.solved()) break;
    bool present = false;
    for (const auto& [cid, c] : constraints) present = present || c == candidate;
    if (present || !validate_constraint(candidate)) continue;
    Sketch3 trial = *this;
    // The id is drawn from the copy, so a rejected candidate uses up none of the sketch's own.
    const std::uint64_t id = trial.id();
    trial.constraints.insert(id, std::move(candidate));
    solver::SolveReport tested = trial_solve3(trial);
    // A candidate must still solve, add no redundancy and lower the freedom: going from 3 to 2
    // keeps it, staying at 3 drops it.
    if (tested.solved() && tested.redundant == current.redundant &&
        tested.degrees_of_freedom < current.degrees_of_freedom) {
      *this = std::move(trial);
      out.added.push_back(id);
      current = std::move(tested);
    }
  }
  // This can stay above zero when the candidates run out first.
  out.degrees_of_freedom = current.degrees_of_freedom;
  return out;
}

}  // namespace ombric_sketch::sketch3d::model
