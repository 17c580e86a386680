/*
 * Feeds small hand-built constraint systems to the solver and checks the verdicts, residuals,
 * placements and remaining freedom it returns. Equations are made from frames and var indices,
 * wrapped into a system whose vars start at the identity, and then solved with an optional drag
 * and a flag choosing full or quick mode. No assembly is resolved, so each expected number follows
 * from the frames written in the test. Several cases solve the same system in both modes, because
 * the verdict can depend on the mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "ombric_assembly/solver.hpp"

namespace solver_solve_tests {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_assembly::model::MateKind;
using ombric_assembly::solver::Eq;
using ombric_assembly::solver::EqEnd;
using ombric_assembly::solver::MateState;
using ombric_assembly::solver::Solution;
using ombric_assembly::solver::System;
using ombric_assembly::solver::Var;

Frame at_plane(Vec3 o, Vec3 z) {
  // The hint must not be parallel to z, or no x axis could be derived from it. For z = (1, 0, 0)
  // the test gives 1 ≥ 0.9 and y is used; for (0, 0, 1) it gives 0 and x is used.
  const Vec3 hint = std::fabs(z.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  return Frame::new_(o, z, hint);
}

const Frame kIdentity{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// A mate between end a and end b; an end without a var is fixed in the world.
Eq solve_mate(MateKind kind, std::uint64_t id, std::optional<std::size_t> va, Frame a, std::optional<std::size_t> vb,
              Frame b, double value = 0.0) {
  Eq eq;
  eq.kind = kind;
  eq.mate = id;
  eq.value = value;
  // The empty middle field means that neither end carries a pattern shift.
  eq.ends = {EqEnd{va, std::nullopt, a}, EqEnd{vb, std::nullopt, b}};
  // Local frames serve as world start frames only while the vars stand at the identity. A test
  // that moves a var and also has equations must set these itself.
  eq.start = {a, b};
  return eq;
}

// Vars start at the identity, so an end's local frame is its world frame.
System solve_system(std::size_t vars, std::vector<Eq> eqs) {
  System sys;
  sys.scale = 10.0;
  // Equations name a var by its index, results by its instance id: var 0 is reported as 100 and
  // var 1 as 101.
  for (std::size_t v = 0; v < vars; ++v) sys.vars.push_back(Var{{100 + v}, kIdentity, {0, 0, 0}});
  sys.eqs = std::move(eqs);
  return sys;
}

// Reduces the verdicts to their ranks, in status order, so one comparison covers the whole list.
std::vector<std::size_t> solve_kinds(const Solution& s) {
  std::vector<std::size_t> out;
  for (const auto& st : s.statuses) out.push_back(st.state.rank());
  return out;
}

// These must match the numbers rank() returns; reordering the states there changes what every test
// here compares.
constexpr std::size_t SAT = 0, RED = 1, CON = 2, UNSAT = 3, UNSOLVED = 4;

TEST(SolverSolve, AFreeInstanceKeepsItsFrameWithSixMotions) {
  System sys = solve_system(1, {});
  sys.vars[0].frame = at_plane({1, 2, 3}, {0, 0, 1});
  sys.vars[0].centre = {0.5, 0, 0};
  const Solution s = sys.solve(nullptr, true);
  ASSERT_EQ(s.placements.size(), 1U);
  EXPECT_EQ(s.placements[0].first, 100U);
  EXPECT_EQ(s.placements[0].second, sys.vars[0].frame);
  EXPECT_EQ(s.total_dof, 6U);
  ASSERT_EQ(s.dofs.size(), 1U);
  EXPECT_EQ(s.dofs[0].dof, 6U);
  EXPECT_EQ(s.dofs[0].own_dof, 6U);
  EXPECT_TRUE(s.hanging[0].held_by.empty());
  const auto axes = s.dofs[0].axes();
  ASSERT_EQ(axes.size(), 6U);
  // The centre is given in the var's own frame, so in the world it is (1, 2, 3) + (0.5, 0, 0).
  const Vec3 centre{1.5, 2, 3};
  const Vec3 world[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (std::size_t i = 0; i < 6; ++i) {
    // Three slides come first, then three turns, both in the order x, y, z; hence i % 3 picks the
    // direction.
    EXPECT_EQ(axes[i].turn, i >= 3);
    EXPECT_NEAR((axes[i].at - centre).length(), 0.0, 1e-12) << i;
    EXPECT_NEAR((axes[i].dir - world[i % 3]).length(), 0.0, 1e-12) << i;
  }
  // Quick mode gives no freedom.
  const Solution q = sys.solve(nullptr, false);
  EXPECT_TRUE(q.dofs.empty());
  EXPECT_EQ(q.total_dof, 0U);
}

TEST(SolverSolve, ADistanceBetweenFixedPartsIsRedundantSatisfiedOrConflicting) {
  struct FixedCase {
    double value;
    bool full;
    std::size_t state;
  };
  // The two faces stand 4 apart and neither can move. A value of 4 holds without constraining
  // anything, which only full mode reports as redundant; a value of 5 is off by 1 in both modes.
  const FixedCase cases[] = {{4.0, true, RED}, {4.0, false, SAT}, {5.0, true, CON}, {5.0, false, CON}};
  for (const auto& c : cases) {
    const System sys = solve_system(
        0, {solve_mate(MateKind::Distance, 7, {}, at_plane({0, 0, 0}, {0, 0, 1}), {}, at_plane({0, 0, 4}, {0, 0, -1}),
                       c.value)});
    const Solution s = sys.solve(nullptr, c.full);
    ASSERT_EQ(s.statuses.size(), 1U);
    EXPECT_EQ(s.statuses[0].state.rank(), c.state) << c.value << c.full;
    EXPECT_EQ(s.statuses[0].mate, 7U);
    EXPECT_NEAR(s.statuses[0].residual, std::fabs(c.value - 4.0), 1e-12);
    EXPECT_TRUE(s.placements.empty());
  }
}

TEST(SolverSolve, TwoDistancesOfDifferentValuesConflictAndNothingMoves) {
  const Frame ground = at_plane({0, 0, 0}, {0, 0, 1});
  const Frame face = at_plane({0, 0, 0}, {0, 0, -1});
  // The distances ask one face to be both 5 and 7 from the ground. The third mate acts along x and
  // already holds at the start pose.
  System sys = solve_system(1, {solve_mate(MateKind::Distance, 1, {}, ground, 0, face, 5.0),
                                solve_mate(MateKind::Distance, 2, {}, ground, 0, face, 7.0),
                                solve_mate(MateKind::Coincident, 3, {}, at_plane({0, 0, 0}, {1, 0, 0}), 0,
                                           at_plane({0, 0, 0}, {-1, 0, 0}))});
  const Solution s = sys.solve(nullptr, true);
  // Mate 3 is not part of the contradiction, yet it is not reported as holding, since its group
  // has no solution and no pose is handed back.
  EXPECT_EQ(solve_kinds(s), (std::vector<std::size_t>{CON, CON, UNSAT}));
  EXPECT_TRUE(s.placements.empty());
  // The instance still reports freedom, measured where it stood.
  ASSERT_EQ(s.dofs.size(), 1U);
}

TEST(SolverSolve, RepeatedMatesAreRedundantAndANewConditionSatisfied) {
  const Frame ground = at_plane({0, 0, 0}, {0, 0, 1});
  const Frame face = at_plane({0, 0, 1}, {0, 0, -1});
  System sys = solve_system(1, {solve_mate(MateKind::Coincident, 1, {}, ground, 0, face),
                                solve_mate(MateKind::Coincident, 2, {}, ground, 0, face),
                                solve_mate(MateKind::Coincident, 3, {}, at_plane({0, 0, 0}, {1, 0, 0}), 0,
                                           at_plane({2, 0, 0}, {-1, 0, 0}))});
  const Solution s = sys.solve(nullptr, true);
  // Either of the first two mates can be dropped without freeing anything, so both are redundant,
  // not just the later one. The third removes a slide and a turn that they leave open.
  EXPECT_EQ(solve_kinds(s), (std::vector<std::size_t>{RED, RED, SAT}));
  ASSERT_EQ(s.placements.size(), 1U);
  // The face sits at z = 1 on the part and must meet z = 0, so the part moves by -1; likewise x =
  // 2 must meet 0, giving -2.
  EXPECT_NEAR(s.placements[0].second.o.z, -1.0, 1e-6);
  EXPECT_NEAR(s.placements[0].second.o.x, -2.0, 1e-6);
  // Two planes leave one slide; quick mode calls every holding mate Satisfied.
  EXPECT_EQ(s.total_dof, 1U);
  EXPECT_EQ(solve_kinds(sys.solve(nullptr, false)), (std::vector<std::size_t>{SAT, SAT, SAT}));
}

// A var held on the ground plane by `holding` copies of one mate, plus `broken` angle mates between two
// ends of the var itself, which no pose can mend.
System solve_large(std::size_t holding, std::size_t broken, double nan_value) {
  std::vector<Eq> eqs;
  for (std::size_t i = 0; i < holding; ++i) {
    eqs.push_back(solve_mate(MateKind::Coincident, i + 1, {}, at_plane({0, 0, 0}, {0, 0, 1}), 0,
                             at_plane({0, 0, 3}, {0, 0, -1})));
  }
  for (std::size_t i = 0; i < broken; ++i) {
    // Both ends ride on the same var, so their angle stays the same however it moves, while the
    // wanted values run 0.5, 0.6 and so on.
    eqs.push_back(solve_mate(MateKind::Angle, 100 + i, 0, at_plane({0, 0, 0}, {0, 0, 1}), 0,
                             at_plane({0, 0, 0}, {0, 0, 1}), 0.5 + 0.1 * static_cast<double>(i)));
  }
  // NaN doubles as the switch: any ordinary number, such as 0.0, leaves this equation out.
  if (std::isnan(nan_value)) {
    eqs.push_back(solve_mate(MateKind::Distance, 999, {}, at_plane({0, 0, 0}, {1, 0, 0}), 0,
                             at_plane({0, 0, 0}, {-1, 0, 0}), nan_value));
  }
  return solve_system(1, std::move(eqs));
}

TEST(SolverSolve, LargeGroupsSearchOnlyInFullModeWithFewFailures) {
  struct LargeCase {
    std::size_t holding, broken;
    bool full;
    std::size_t unsolved;
  };
  // 40 equations, 9 failing: no search even in full mode. One failing in quick mode: no search either.
  const LargeCase cases[] = {{31, 9, true, 9}, {39, 1, false, 1}};
  for (const auto& c : cases) {
    const Solution s = solve_large(c.holding, c.broken, 0.0).solve(nullptr, c.full);
    // Without a search the culprits are only Unsolved, not Conflicting, and the mates that could
    // hold are Unsatisfied because their group failed.
    std::vector<std::size_t> want(c.holding, UNSAT);
    want.insert(want.end(), c.broken, UNSOLVED);
    EXPECT_EQ(solve_kinds(s), want) << c.broken;
    EXPECT_TRUE(s.placements.empty());
  }
  // In full mode one failing equation is searched for and named.
  const Solution full = solve_large(39, 1, 0.0).solve(nullptr, true);
  // The broken mate is appended after the holding ones, so its status is the last.
  EXPECT_EQ(full.statuses.back().state.rank(), CON);
}

TEST(SolverSolve, ANanRowCountsAsFailingWithANanResidual) {
  const Solution s = solve_large(33, 0, std::numeric_limits<double>::quiet_NaN()).solve(nullptr, false);
  ASSERT_EQ(s.statuses.size(), 34U);
  EXPECT_EQ(s.statuses.back().state.rank(), UNSOLVED);
  EXPECT_TRUE(std::isnan(s.statuses.back().residual));
  // The mates that hold where the poses ended stay Unsatisfied.
  for (std::size_t i = 0; i + 1 < s.statuses.size(); ++i) {
    // Where the poses stop beside a NaN row is not pinned down, so only mates that ended within
    // tolerance are checked.
    if (s.statuses[i].residual <= 1e-6) {
      EXPECT_EQ(s.statuses[i].state.rank(), UNSAT) << i;
    }
  }
}

TEST(SolverSolve, ALimitFoldsIntoItsMateStatus) {
  const Frame ground = at_plane({0, 0, 0}, {0, 0, 1});
  const Frame face = at_plane({0, 0, 2}, {0, 0, -1});
  Eq slide = solve_mate(MateKind::Slider, 5, {}, ground, 0, face);
  // A slide limit whose range is one value, which the slider alone cannot reach: the pair conflicts.
  Eq limit = slide;
  // The copy keeps mate id 5, which is what lets the two equations share one status. Bound 0
  // limits the slide; the original keeps its default bound and stays the mate proper.
  limit.bound = 0;
  limit.lo = limit.hi = 6.0;
  Eq plane = solve_mate(MateKind::Distance, 6, {}, ground, 0, face, 2.0);
  const System sys = solve_system(1, {slide, limit, plane});
  const Solution s = sys.solve(nullptr, true);
  // Three equations but two mates, so two statuses. The distance mate wants the face 2 from the
  // ground while the limit wants 6, and mate 5 must show that failure.
  ASSERT_EQ(s.statuses.size(), 2U);
  EXPECT_EQ(s.statuses[0].mate, 5U);
  EXPECT_FALSE(s.statuses[0].state.holds());
  EXPECT_GT(s.statuses[0].residual, 1e-6);
}

TEST(SolverSolve, DragsSolveOnlyTheDraggedGroup) {
  const Frame ground = at_plane({0, 0, 0}, {0, 0, 1});
  // Both parts touch the ground, but a fixed end does not link them, so they form two separate
  // groups.
  System sys = solve_system(2, {solve_mate(MateKind::Coincident, 1, {}, ground, 0, at_plane({0, 0, 0}, {0, 0, -1})),
                                solve_mate(MateKind::Coincident, 2, {}, ground, 1, at_plane({0, 0, 0}, {0, 0, -1}))});
  // Var 1 is pulled from its origin toward (3, 4, 9), a target off the plane, so the mate has to
  // win over the pull in z.
  const ombric_assembly::solver::Drag drag{1, {0, 0, 0}, {3, 4, 9}, 8};
  const Solution s = sys.solve(&drag, false);
  ASSERT_EQ(s.statuses.size(), 1U);
  EXPECT_EQ(s.statuses[0].mate, 2U);
  EXPECT_TRUE(s.statuses[0].state.holds());
  ASSERT_EQ(s.placements.size(), 1U);
  EXPECT_EQ(s.placements[0].first, 101U);
  // Pulled along the plane toward the target and kept on it.
  EXPECT_NEAR(s.placements[0].second.o.z, 0.0, 1e-6);
  // Only clear progress toward x = 3 is required, not arrival.
  EXPECT_GT(s.placements[0].second.o.x, 0.5);
}

TEST(SolverSolve, FlexibleFramesAreRelativeToTheParentAndFinalWorldFallsBack) {
  System sys = solve_system(1, {});
  // A path of two ids is an instance inside flexible sub-assembly 4, so its result goes to the
  // flexible list and not to the placements.
  sys.vars[0].path = {4, 9};
  sys.vars[0].frame = at_plane({1, 1, 1}, {0, 0, 1});
  sys.flex[{4}] = at_plane({1, 0, 0}, {0, 0, 1});
  const Solution s = sys.solve(nullptr, false);
  EXPECT_TRUE(s.placements.empty());
  ASSERT_EQ(s.flexible.size(), 1U);
  EXPECT_EQ(s.flexible[0].first, (ombric_assembly::solver::Path{4, 9}));
  // The parent stands at (1, 0, 0) unturned, so (1, 1, 1) in the world becomes (0, 1, 1) relative
  // to it.
  EXPECT_NEAR((s.flexible[0].second.o - Vec3{0, 1, 1}).length(), 0.0, 1e-12);
  EXPECT_EQ(sys.final_world({4, 9}), sys.vars[0].frame);
  // A path that has no var yields the identity.
  EXPECT_EQ(sys.final_world({7}), kIdentity);
}

TEST(SolverSolve, GroupMembersShareTheRepresentativesPlacementAndFreedom) {
  System sys = solve_system(1, {});
  // Instance 100 owns the var and 200 and 201 follow it; 300 is held and has no var.
  sys.groups = {{100, {200, 201}}};
  sys.held = {300};
  const Solution s = sys.solve(nullptr, true);
  ASSERT_EQ(s.placements.size(), 3U);
  EXPECT_EQ(s.placements[2].first, 201U);
  // Order is representative, members, then held ones. The held instance gets a freedom entry of 0
  // but no placement, hence four entries here against three placements.
  ASSERT_EQ(s.dofs.size(), 4U);
  EXPECT_EQ(s.dofs[1].instance, 200U);
  EXPECT_EQ(s.dofs[1].dof, 6U);
  EXPECT_EQ(s.dofs[3].instance, 300U);
  EXPECT_EQ(s.dofs[3].dof, 0U);
  EXPECT_EQ(s.hanging.size(), 4U);
}

}  // namespace solver_solve_tests
