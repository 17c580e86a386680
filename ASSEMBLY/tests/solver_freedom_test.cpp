/*
 * Checks the freedom that System::solve reports against hand-worked cases, numpy's matrix rank and
 * SolveSpace's own count. Each system starts with its bodies at the identity pose, so a frame
 * written for a body is also its world frame, and giving both ends of a mate the same place makes
 * it hold before solving. The helpers turn frames into mates and mates into a system. The random
 * builder feeds two comparisons, one on mixed mates with loops, the other on trees simple enough
 * to rebuild in SolveSpace.
 */
#include <gtest/gtest.h>
#include <slvs.h>

#include <cmath>
#include <random>

#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver.hpp"
#include "support/numpy_rank.hpp"

namespace solver_freedom_tests {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_assembly::model::MateKind;
using ombric_assembly::solver::Eq;
using ombric_assembly::solver::EqEnd;
using ombric_assembly::solver::Solution;
using ombric_assembly::solver::System;
using ombric_assembly::solver::Var;

const Frame kFreedomIdentity{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The frame turned half a turn about its x axis: a face that meets `f` face to face.
Frame facing(const Frame& f) { return Frame{f.o, f.x, -1.0 * f.y, -1.0 * f.z}; }

// The hint fixes the turn about z and must not run along it, so x serves until z leans too close
// to it and y takes over: z = (1, 0, 0) gets the hint (0, 1, 0).
Frame freedom_at(Vec3 o, Vec3 z) {
  const Vec3 hint = std::fabs(z.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  return Frame::new_(o, z, hint);
}

// An empty `va` or `vb` ties that end to the world instead of a body.
Eq freedom_mate(MateKind kind, std::optional<std::size_t> va, Frame a, std::optional<std::size_t> vb, Frame b) {
  Eq eq;
  eq.kind = kind;
  eq.mate = 1;
  eq.ends = {EqEnd{va, std::nullopt, a}, EqEnd{vb, std::nullopt, b}};
  eq.start = {a, b};
  return eq;
}

// Body v gets the id 10 + v, so an id cannot pass for an index: the chain test finds its first
// body in held_by as 10, not 0.
System freedom_system(std::vector<Vec3> centres, std::vector<Eq> eqs) {
  System sys;
  sys.scale = 7.0;
  for (std::size_t v = 0; v < centres.size(); ++v) sys.vars.push_back(Var{{10 + v}, kFreedomIdentity, centres[v]});
  sys.eqs = std::move(eqs);
  return sys;
}

TEST(SolverFreedom, ConcentricToAFixedPartSlidesAndTurnsOnTheAxis) {
  const Frame axis = freedom_at({0, 2, 0}, {1, 0, 0});
  const System sys = freedom_system({{3, 5, 1}}, {freedom_mate(MateKind::Concentric, {}, axis, 0, axis)});
  const Solution s = sys.solve(nullptr, true);
  ASSERT_EQ(s.dofs.size(), 1U);
  EXPECT_EQ(s.dofs[0].dof, 2U);
  EXPECT_EQ(s.dofs[0].own_dof, 2U);
  EXPECT_TRUE(s.hanging[0].held_by.empty());
  EXPECT_EQ(s.total_dof, 2U);
  const auto axes = s.dofs[0].axes();
  ASSERT_EQ(axes.size(), 2U);
  EXPECT_FALSE(axes[0].turn);
  EXPECT_NEAR(std::fabs(axes[0].dir.x), 1.0, 1e-9);
  EXPECT_TRUE(axes[1].turn);
  EXPECT_NEAR(std::fabs(axes[1].dir.x), 1.0, 1e-9);
  // The turn is placed at the foot of the perpendicular from the body's centre: the axis runs
  // along x through y = 2, z = 0, so centre (3, 5, 1) gives (3, 2, 0).
  EXPECT_NEAR((axes[1].at - Vec3{3, 2, 0}).length(), 0.0, 1e-9);
}

// Two bodies have 12 motions; the hinge takes 5 and the fastener 6, which leaves 1. `own_dof`
// counts what a body's own mates allow with its neighbours still, the hanging `dof` what is left
// when the bodies nearer the world are held.
TEST(SolverFreedom, AChainHangsFromItsHinge) {
  const Frame ground = freedom_at({0, 0, 0}, {0, 0, 1});
  const Frame joint{{5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // A turns on a hinge to the ground; B is fastened to A.
  const System sys = freedom_system(
      {{2, 0, 0}, {6, 0, 0}},
      {freedom_mate(MateKind::Revolute, {}, ground, 0, facing(ground)), freedom_mate(MateKind::Fastened, 0, joint, 1, facing(joint))});
  const Solution s = sys.solve(nullptr, true);
  ASSERT_EQ(s.dofs.size(), 2U);
  EXPECT_EQ(s.total_dof, 1U);
  EXPECT_EQ(s.dofs[0].dof, 1U);
  // Its own rows include the fastener: with B held still A cannot turn.
  EXPECT_EQ(s.dofs[0].own_dof, 0U);
  EXPECT_TRUE(s.hanging[0].held_by.empty());
  EXPECT_EQ(s.hanging[0].dof, 1U);
  EXPECT_EQ(s.dofs[1].dof, 1U);
  EXPECT_EQ(s.dofs[1].own_dof, 0U);
  EXPECT_EQ(s.hanging[1].held_by, (std::vector<std::uint64_t>{10}));
  EXPECT_EQ(s.hanging[1].dof, 0U);
  // B turns with A about the hinge axis.
  const auto axes = s.dofs[1].axes();
  ASSERT_EQ(axes.size(), 1U);
  EXPECT_TRUE(axes[0].turn);
  EXPECT_NEAR((axes[0].at - Vec3{0, 0, 0}).length(), 0.0, 1e-9);
}

// Twelve motions less the three a face-to-face mate takes make nine. Each body has all six while
// the other may follow, but with the other still just two slides in the face and a turn about its
// normal.
TEST(SolverFreedom, APairMatedOnlyToEachOtherMovesAsAWhole) {
  const Frame face = freedom_at({1, 1, 1}, {0, 1, 0});
  const System sys = freedom_system({{0, 0, 0}, {2, 0, 0}}, {freedom_mate(MateKind::Coincident, 0, face, 1, facing(face))});
  const Solution s = sys.solve(nullptr, true);
  EXPECT_EQ(s.total_dof, 9U);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(s.dofs[i].dof, 6U);
    EXPECT_EQ(s.dofs[i].own_dof, 3U);
    EXPECT_TRUE(s.hanging[i].held_by.empty());
  }
}

// Random trees and loops of mates that hold at the start poses.
System freedom_random(std::mt19937_64& rng, bool tree_of_balls_and_fastened) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const std::size_t n = 2 + rng() % 4;
  std::vector<Vec3> centres;
  for (std::size_t v = 0; v < n; ++v) centres.push_back({unit(rng), unit(rng), unit(rng)});
  std::vector<Eq> eqs;
  const MateKind any[] = {MateKind::Ball, MateKind::Revolute, MateKind::Coincident, MateKind::Concentric,
                          MateKind::Fastened, MateKind::Slider, MateKind::Cylindrical};
  const std::size_t count = tree_of_balls_and_fastened ? n : n + 2;
  for (std::size_t i = 0; i < count; ++i) {
    // The first n mates take each body once as end b and join it to an earlier body or, when the
    // pick equals b, to the world. Body 0 can only pick 0, so it joins the world and the rest
    // reach the world through it or directly. Outside tree mode two more mates join random picks:
    // n = 3 gives 5 mates.
    const std::size_t b = i < n ? i : rng() % n;
    const std::size_t pick = rng() % (b + 1);
    const std::optional<std::size_t> a = pick == b ? std::nullopt : std::optional<std::size_t>(pick);
    const MateKind kind = tree_of_balls_and_fastened ? (rng() % 2 ? MateKind::Ball : MateKind::Fastened) : any[rng() % 7];
    // Tree joints sit at the origin, where every body's point is.
    const Frame f = tree_of_balls_and_fastened ? kFreedomIdentity
                                               : freedom_at({unit(rng), unit(rng), unit(rng)}, {unit(rng), unit(rng), 1.0});
    eqs.push_back(freedom_mate(kind, a, f, b, kind == MateKind::Ball && tree_of_balls_and_fastened ? f : facing(f)));
  }
  return freedom_system(centres, std::move(eqs));
}

TEST(SolverFreedom, TotalFreedomIsSixPerBodyLessNumpysRank) {
  std::mt19937_64 rng(22115);
  std::vector<numpy_rank_support::RankMatrix> mats;
  std::vector<std::size_t> totals, counts;
  for (int trial = 0; trial < 30; ++trial) {
    const System sys = freedom_random(rng, false);
    const Solution s = sys.solve(nullptr, true);
    std::vector<std::size_t> vars(sys.vars.size()), eqs(sys.eqs.size());
    for (std::size_t i = 0; i < vars.size(); ++i) vars[i] = i;
    for (std::size_t i = 0; i < eqs.size(); ++i) eqs[i] = i;
    // The Jacobian is taken at the start poses, where the mates already hold.
    std::vector<Frame> poses(vars.size(), kFreedomIdentity);
    const auto ev = sys.eval(vars, eqs, poses, nullptr);
    numpy_rank_support::RankMatrix m{std::vector<double>(ev.jacobian.rows.size() * ev.jacobian.cols, 0.0),
                                     ev.jacobian.rows.size(), ev.jacobian.cols};
    for (std::size_t r = 0; r < m.rows; ++r) {
      // Adding rather than assigning keeps the entry right if a sparse row names a column twice.
      for (const auto& [c, x] : ev.jacobian.rows[r]) m.values[r * m.cols + c] += x;
    }
    mats.push_back(std::move(m));
    totals.push_back(s.total_dof);
    counts.push_back(vars.size());
  }
  const auto ranks = numpy_rank_support::numpy_ranks(mats);
  if (ranks.empty()) GTEST_SKIP() << "numpy not available";
  for (std::size_t t = 0; t < totals.size(); ++t) EXPECT_EQ(totals[t], 6 * counts[t] - ranks[t]) << t;
}

// The same tree for SolveSpace: each body a 3D point and a quaternion normal, ball joints as coincident
// points; a fastened body shares the normal of the body it is fastened to (the library refuses its
// same-orientation constraint here), so its orientation is the other's. The ground is a group of its own.
int slvs_freedom(const System& sys) {
  std::vector<Slvs_Param> params;
  std::vector<Slvs_Entity> entities;
  std::vector<Slvs_Constraint> constraints;
  // Handles are positions counted from 1, since the library reads 0 as no handle.
  const auto param = [&](Slvs_hGroup group, double v) {
    params.push_back(Slvs_MakeParam(static_cast<Slvs_hParam>(params.size() + 1), group, v));
    return params.back().h;
  };
  // A free body has 7 parameters, and the quaternion's unit length takes one back, leaving 6. With
  // a shared normal it adds its point alone, and the next entity handle moves on by one, not two.
  const auto body = [&](Slvs_hGroup group, std::optional<Slvs_hEntity> normal) {
    const Slvs_hParam x = param(group, 0.0), y = param(group, 0.0), z = param(group, 0.0);
    const auto point = static_cast<Slvs_hEntity>(entities.size() + 1);
    entities.push_back(Slvs_MakePoint3d(point, group, x, y, z));
    if (normal) return std::pair{point, *normal};
    const Slvs_hParam w = param(group, 1.0), i = param(group, 0.0), j = param(group, 0.0), k = param(group, 0.0);
    entities.push_back(Slvs_MakeNormal3d(point + 1, group, w, i, j, k));
    return std::pair{point, point + 1};
  };
  const auto ground = body(1, std::nullopt);
  std::vector<std::pair<Slvs_hEntity, Slvs_hEntity>> bodies;
  for (const Eq& eq : sys.eqs) {
    // bodies[i] is filled by the i-th mate, so this lookup needs one mate per body, in body order,
    // with end 0 on an earlier body or the ground. Tree mode of freedom_random keeps that order.
    const auto a = eq.ends[0].var ? bodies[*eq.ends[0].var] : ground;
    const bool fastened = eq.kind == MateKind::Fastened;
    const auto b = body(2, fastened ? std::optional(a.second) : std::nullopt);
    bodies.push_back(b);
    constraints.push_back(Slvs_MakeConstraint(static_cast<Slvs_hConstraint>(constraints.size() + 1), 2,
                                              SLVS_C_POINTS_COINCIDENT, SLVS_FREE_IN_3D, 0, a.first, b.first, 0, 0));
  }
  std::vector<Slvs_hConstraint> failed(constraints.size() + 1);
  Slvs_System s{};
  // Pointers are taken once the vectors have stopped growing, because a later push_back could move
  // their storage.
  s.param = params.data();
  s.params = static_cast<int>(params.size());
  s.entity = entities.data();
  s.entities = static_cast<int>(entities.size());
  s.constraint = constraints.data();
  s.constraints = static_cast<int>(constraints.size());
  s.failed = failed.data();
  s.faileds = static_cast<int>(failed.size());
  // Solving group 2 alone keeps the ground fixed. A ball leaves 6 - 3 = 3 motions, a fastened body
  // 3 - 3 = 0.
  Slvs_Solve(&s, 2);
  // No real count is -1, so a failed solve fails the comparison.
  return s.result == SLVS_RESULT_OKAY ? s.dof : -1;
}

TEST(SolverFreedom, TreesOfBallsAndFastenersHaveSolveSpacesFreedom) {
  std::mt19937_64 rng(2115);
  for (int trial = 0; trial < 20; ++trial) {
    const System sys = freedom_random(rng, true);
    const Solution s = sys.solve(nullptr, true);
    for (const auto& st : s.statuses) EXPECT_TRUE(st.state.holds()) << trial;
    EXPECT_EQ(static_cast<int>(s.total_dof), slvs_freedom(sys)) << trial;
  }
}

}  // namespace solver_freedom_tests
