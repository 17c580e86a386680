// Whether a relation from the selection adds something or is already held, checked against SolveSpace's
// solver library on random sketches of level and upright lines: a relation the geometry already meets is
// held exactly when the library finds it redundant or it takes no degree of freedom there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/catalog.hpp"

#include "support/slvs.hpp"

namespace ombric_sketch::editor {
namespace {

using catalog::Availability;
using host::ConstraintKind;
using model::Constraint;
using model::Entity;
using model::Sketch;
using sketch_testing::SlvsSystem;

struct OracleLines {
  Sketch sketch;
  std::vector<std::uint64_t> lines;
  std::vector<bool> level;      // horizontal rather than vertical
  std::vector<double> lengths;  // exact, so that equal lengths are met
};

// The library's verdict on the sketch's lines under the relations, with the freedom left.
SlvsSystem::Outcome oracle_solve(const OracleLines& d, const std::vector<Constraint>& relations) {
  SlvsSystem sys;
  const auto line_entity = [&](std::uint64_t id) {
    for (std::size_t j = 0; j < d.lines.size(); ++j)
      if (d.lines[j] == id) return static_cast<Slvs_hEntity>(1000 + j);
    ADD_FAILURE() << "no line " << id;
    return Slvs_hEntity{0};
  };
  for (std::size_t j = 0; j < d.lines.size(); ++j) {
    const auto* l = d.sketch.entities.get(d.lines[j])->as<Entity::Line>();
    const model::Vec2 a = *d.sketch.point(l->start);
    const model::Vec2 b = *d.sketch.point(l->end);
    const auto pa = static_cast<Slvs_hEntity>(100 + 2 * j);
    const auto pb = static_cast<Slvs_hEntity>(101 + 2 * j);
    sys.point(pa, SlvsSystem::free, a.x, a.y);
    sys.point(pb, SlvsSystem::free, b.x, b.y);
    sys.line(static_cast<Slvs_hEntity>(1000 + j), SlvsSystem::free, pa, pb);
  }
  for (const Constraint& c : relations) {
    if (const auto* k = c.as<Constraint::Horizontal>())
      sys.constrain(SLVS_C_HORIZONTAL, 0, 0, 0, line_entity(k->line), 0);
    if (const auto* k = c.as<Constraint::Vertical>()) sys.constrain(SLVS_C_VERTICAL, 0, 0, 0, line_entity(k->line), 0);
    if (const auto* k = c.as<Constraint::Parallel>())
      sys.constrain(SLVS_C_PARALLEL, 0, 0, 0, line_entity(k->a), line_entity(k->b));
    if (const auto* k = c.as<Constraint::Perpendicular>())
      sys.constrain(SLVS_C_PERPENDICULAR, 0, 0, 0, line_entity(k->a), line_entity(k->b));
    if (const auto* k = c.as<Constraint::Equal>())
      sys.constrain(SLVS_C_EQUAL_LENGTH_LINES, 0, 0, 0, line_entity(k->a), line_entity(k->b));
  }
  return sys.solve();
}

struct OracleAsk {
  ConstraintKind kind;
  std::vector<Selection> selected;
};

// A relation the drawn geometry already meets, with the selection that asks for it.
std::optional<OracleAsk> oracle_true_relation(const OracleLines& d, std::mt19937_64& rng) {
  std::uniform_int_distribution<std::size_t> pick(0, d.lines.size() - 1);
  const std::size_t i = pick(rng);
  std::size_t j = pick(rng);
  switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0:
      return OracleAsk{d.level[i] ? ConstraintKind::Horizontal : ConstraintKind::Vertical,
                       {Selection::entity(d.lines[i])}};
    case 1:
      if (i == j || d.level[i] != d.level[j]) return std::nullopt;
      return OracleAsk{ConstraintKind::Parallel, {Selection::entity(d.lines[i]), Selection::entity(d.lines[j])}};
    case 2:
      if (d.level[i] == d.level[j]) return std::nullopt;
      return OracleAsk{ConstraintKind::Perpendicular, {Selection::entity(d.lines[i]), Selection::entity(d.lines[j])}};
    default:
      if (i == j || d.lengths[i] != d.lengths[j]) return std::nullopt;
      return OracleAsk{ConstraintKind::Equal, {Selection::entity(d.lines[i]), Selection::entity(d.lines[j])}};
  }
}

TEST(EditorRelationOracle, HeldExactlyWhenRedundant) {
  std::mt19937_64 rng(1060);
  std::uniform_real_distribution<double> place(-30.0, 30.0);
  std::size_t held = 0;
  std::size_t adds = 0;
  for (int trial = 0; trial < 150; ++trial) {
    OracleLines d;
    const int count = std::uniform_int_distribution<int>(2, 4)(rng);
    for (int k = 0; k < count; ++k) {
      const bool level = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
      const double length = std::uniform_int_distribution<int>(0, 1)(rng) == 1 ? 4.0 : 6.0;
      const double x = place(rng);
      const double y = place(rng);
      d.lines.push_back(level ? d.sketch.add_line(x, y, x + length, y) : d.sketch.add_line(x, y, x, y + length));
      d.level.push_back(level);
      d.lengths.push_back(length);
    }
    // Relations kept only while the library takes them without redundancy.
    std::vector<Constraint> kept;
    for (int k = 0; k < 4; ++k) {
      const std::optional<OracleAsk> ask = oracle_true_relation(d, rng);
      if (!ask) continue;
      const std::optional<Constraint> c = testing::editor_over(d.sketch, ask->selected).candidate(ask->kind);
      ASSERT_TRUE(c);
      kept.push_back(*c);
      const SlvsSystem::Outcome before = oracle_solve(d, std::vector<Constraint>(kept.begin(), kept.end() - 1));
      const SlvsSystem::Outcome after = oracle_solve(d, kept);
      if (after.result != SLVS_RESULT_OKAY || after.dof >= before.dof) {
        kept.pop_back();
      } else {
        ASSERT_TRUE(d.sketch.add_constraint(*c));
      }
    }
    // The sketch stays as it is from here on: the kept relations are solved once, when first asked.
    std::optional<SlvsSystem::Outcome> kept_solved;
    for (int k = 0; k < 4; ++k) {
      const std::optional<OracleAsk> ask = oracle_true_relation(d, rng);
      if (!ask) continue;
      const Editor e = testing::editor_over(d.sketch, ask->selected);
      ASSERT_TRUE(e.report.solved());
      const std::optional<Constraint> c = e.candidate(ask->kind);
      ASSERT_TRUE(c);
      std::vector<Constraint> with = kept;
      with.push_back(*c);
      if (!kept_solved) kept_solved = oracle_solve(d, kept);
      const SlvsSystem::Outcome& before = *kept_solved;
      const SlvsSystem::Outcome after = oracle_solve(d, with);
      ASSERT_EQ(before.result, SLVS_RESULT_OKAY);
      const Availability got = e.relation_availability(ask->kind);
      // Redundant: refused as such, or accepted without a degree of freedom less.
      if (after.result == SLVS_RESULT_OKAY && after.dof < before.dof) {
        EXPECT_EQ(got, Availability::Adds) << trial << " " << d.sketch.to_text();
        ++adds;
      } else {
        EXPECT_EQ(got, Availability::Holds) << trial << " " << d.sketch.to_text();
        ++held;
      }
    }
  }
  // Both answers came up often enough to mean something.
  EXPECT_GT(held, 30u);
  EXPECT_GT(adds, 30u);
}

}  // namespace
}  // namespace ombric_sketch::editor
