// Full solves of long chains: the freedom read from the sparse factor against the dense null space, per
// var, on ball, revolute and fastened chains and on random trees of mixed joints.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ombric_assembly/solver.hpp"

namespace solver_chain_tests {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_assembly::linalg::Dense;
using ombric_assembly::linalg::Sparse;
using ombric_assembly::model::MateKind;
using ombric_assembly::solver::Eq;
using ombric_assembly::solver::EqEnd;
using ombric_assembly::solver::Solution;
using ombric_assembly::solver::System;
using ombric_assembly::solver::Var;

// A joint from the right end of `a` (or the world at x) to the left end of `b`, turned by `tilt` about x.
Eq chain_joint(MateKind kind, std::optional<std::size_t> a, std::size_t b, Vec3 at, double tilt) {
  const double c = std::cos(tilt);
  const double s = std::sin(tilt);
  const Frame right{{10, 0, 0}, {1, 0, 0}, {0, c, s}, {0, -s, c}};
  const Frame left{{0, 0, 0}, {1, 0, 0}, {0, -c, -s}, {0, s, -c}};
  const Frame world{at, {1, 0, 0}, {0, c, s}, {0, -s, c}};
  Eq eq;
  eq.kind = kind;
  eq.ends = {EqEnd{a, std::nullopt, a ? right : world}, EqEnd{b, std::nullopt, left}};
  eq.start = {Frame{}, Frame{}};
  return eq;
}

// `count` bodies along x, the first hinged to the world; the joints' axes turn a little along the chain.
System chain_of(MateKind kind, std::size_t count, double twist = 0.0) {
  System sys;
  sys.scale = 10.0 * static_cast<double>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Frame home{{10.0 * static_cast<double>(i), 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    sys.vars.push_back(Var{{i + 1}, home, {5, 1, 0.5}});
    const std::optional<std::size_t> prev = i == 0 ? std::nullopt : std::optional<std::size_t>(i - 1);
    sys.eqs.push_back(chain_joint(kind, prev, i, {0, 0, 0}, twist * static_cast<double>(i)));
  }
  return sys;
}

std::size_t chain_count_above(const ombric_assembly::linalg::Svd& d, double above) {
  return static_cast<std::size_t>(std::count_if(d.s.begin(), d.s.end(), [&](double v) { return v > above; }));
}

Dense chain_slot(const std::vector<std::vector<double>>& basis, std::size_t s) {
  Dense m{{}, basis.size(), 6};
  for (const auto& v : basis) m.values.insert(m.values.end(), v.begin() + 6 * s, v.begin() + 6 * s + 6);
  return m;
}

struct ChainReference {
  std::size_t total = 0;
  std::vector<std::size_t> dof;
  std::vector<std::size_t> own;
  std::vector<std::size_t> hanging;
  std::vector<std::vector<std::array<double, 6>>> motions;  // unscaled right singular vectors
};

// The freedom of one group of top-level vars from the dense orthonormal null space, step by step.
ChainReference chain_reference(const System& sys, const std::vector<std::size_t>& depth) {
  std::vector<std::size_t> vars(sys.vars.size());
  std::vector<std::size_t> eqs(sys.eqs.size());
  for (std::size_t i = 0; i < vars.size(); ++i) vars[i] = i;
  for (std::size_t i = 0; i < eqs.size(); ++i) eqs[i] = i;
  std::vector<Frame> poses;
  for (const Var& v : sys.vars) poses.push_back(v.frame);
  const Sparse j = sys.eval(vars, eqs, poses, nullptr).jacobian;
  const auto null = ombric_assembly::solver::rank_null(j);
  ChainReference out;
  out.total = null.basis.size();
  for (std::size_t s = 0; s < vars.size(); ++s) {
    const auto d = ombric_assembly::linalg::svd(chain_slot(null.basis, s));
    const std::size_t dof = null.basis.empty() ? 0 : chain_count_above(d, 1e-6);
    out.dof.push_back(dof);
    std::vector<std::array<double, 6>> motions;
    for (std::size_t i = 0; i < dof; ++i) {
      std::array<double, 6> m{};
      std::copy(d.v[i].begin(), d.v[i].end(), m.begin());
      motions.push_back(m);
    }
    out.motions.push_back(motions);
    Dense own{{}, 0, 6};
    for (const auto& row : j.rows) {
      if (std::none_of(row.begin(), row.end(), [&](const auto& e) { return e.first / 6 == s; })) continue;
      own.values.resize(own.values.size() + 6, 0.0);
      for (const auto& [c, x] : row) {
        if (c / 6 == s) own.values[6 * own.rows + c % 6] += x;
      }
      ++own.rows;
    }
    std::size_t left = 6;
    if (own.rows > 0) {
      const auto od = ombric_assembly::linalg::svd(own);
      left = 6 - chain_count_above(od, 1e-6 * od.s.front());
    }
    out.own.push_back(std::min(dof, left));
    std::size_t hang = dof;
    if (left < dof) {
      Sparse held = j;
      for (auto& row : held.rows) std::erase_if(row, [&](const auto& e) { return depth[e.first / 6] < depth[s]; });
      const auto rest = ombric_assembly::solver::rank_null(held);
      std::size_t f = 0;
      if (!rest.basis.empty()) f = chain_count_above(ombric_assembly::linalg::svd(chain_slot(rest.basis, s)), 1e-6);
      hang = std::min(dof, f);
    }
    out.hanging.push_back(hang);
  }
  return out;
}

void expect_chain_matches(const System& sys, const std::vector<std::size_t>& depth, const char* what,
                          double near = 1e-9) {
  const Solution s = sys.solve(nullptr, true);
  const ChainReference ref = chain_reference(sys, depth);
  EXPECT_EQ(s.total_dof, ref.total) << what;
  ASSERT_EQ(s.dofs.size(), sys.vars.size()) << what;
  for (std::size_t v = 0; v < sys.vars.size(); ++v) {
    const auto& d = s.dofs[v];
    EXPECT_EQ(d.dof, ref.dof[v]) << what << " var " << v;
    EXPECT_EQ(d.own_dof, ref.own[v]) << what << " var " << v;
    // Hanging records come group by group.
    const auto hanging = std::find_if(s.hanging.begin(), s.hanging.end(), [&](const auto& h) { return h.path == d.path; });
    ASSERT_NE(hanging, s.hanging.end());
    EXPECT_EQ(hanging->dof, ref.hanging[v]) << what << " var " << v;
    ASSERT_EQ(d.motions.size(), ref.motions[v].size()) << what << " var " << v;
    // Equal singular values leave the order and the basis of their motions to rounding: the space the
    // motions span is what both answers share, and with it the number of turns among the axes.
    std::array<double, 36> got{};
    std::array<double, 36> want{};
    for (std::size_t m = 0; m < d.motions.size(); ++m) {
      std::array<double, 6> unscaled = d.motions[m].twist;
      for (std::size_t c = 3; c < 6; ++c) unscaled[c] *= sys.scale;
      for (std::size_t a = 0; a < 6; ++a) {
        for (std::size_t b = 0; b < 6; ++b) {
          got[6 * a + b] += unscaled[a] * unscaled[b];
          want[6 * a + b] += ref.motions[v][m][a] * ref.motions[v][m][b];
        }
      }
    }
    for (std::size_t e = 0; e < 36; ++e) EXPECT_NEAR(got[e], want[e], near) << what << " var " << v << " entry " << e;
    ombric_assembly::solver::InstanceDof ref_dof = d;
    for (std::size_t m = 0; m < d.motions.size(); ++m) {
      for (std::size_t c = 0; c < 6; ++c) ref_dof.motions[m].twist[c] = c < 3 ? ref.motions[v][m][c] : ref.motions[v][m][c] / sys.scale;
    }
    const auto turns = [](const std::vector<ombric_assembly::solver::Axis>& axes) {
      return std::count_if(axes.begin(), axes.end(), [](const auto& a) { return a.turn; });
    };
    EXPECT_EQ(turns(d.axes()), turns(ref_dof.axes())) << what << " var " << v;
  }
}

std::vector<std::size_t> chain_depths(std::size_t count) {
  std::vector<std::size_t> depth(count);
  for (std::size_t i = 0; i < count; ++i) depth[i] = i + 1;
  return depth;
}

TEST(SolverChain, ChainsOfThirtyMatchTheDenseNullSpace) {
  // Motions whose singular values are small come from the squared values of the Gram matrix: axes that
  // turn along the chain leave some near 1e-3, and their spaces agree to a few 1e-9.
  struct ChainCase {
    const char* what;
    MateKind kind;
    double twist;
    double near;
  };
  const ChainCase cases[] = {{"ball", MateKind::Ball, 0.0, 1e-9},
                             {"revolute", MateKind::Revolute, 0.0, 1e-9},
                             {"fastened", MateKind::Fastened, 0.0, 1e-9},
                             {"slider", MateKind::Slider, 0.0, 1e-9},
                             {"revolute with turning axes", MateKind::Revolute, 0.05, 1e-8},
                             {"cylindrical with turning axes", MateKind::Cylindrical, 0.02, 1e-8}};
  for (const auto& c : cases) {
    expect_chain_matches(chain_of(c.kind, 30, c.twist), chain_depths(30), c.what, c.near);
    if (HasFailure()) return;
  }
}

TEST(SolverChain, ChainFiguresOfAFewKinds) {
  // A revolute chain from the world: every hinge adds one turn, each body at most six motions.
  const Solution rev = chain_of(MateKind::Revolute, 30).solve(nullptr, true);
  EXPECT_EQ(rev.total_dof, 30U);
  EXPECT_EQ(rev.dofs[0].dof, 1U);
  EXPECT_EQ(rev.dofs[29].dof, 2U);  // parallel hinges: a turn and the slides in their plane
  EXPECT_EQ(rev.hanging[29].dof, 1U);
  const Solution ball = chain_of(MateKind::Ball, 30).solve(nullptr, true);
  EXPECT_EQ(ball.total_dof, 90U);
  EXPECT_EQ(ball.dofs[0].dof, 3U);
  EXPECT_EQ(ball.dofs[5].dof, 5U);  // turns about its ball and the slides square to the line of balls
  EXPECT_EQ(ball.hanging[5].dof, 3U);
  EXPECT_EQ(ball.hanging[5].held_by, (std::vector<std::uint64_t>{5}));
  const Solution fast = chain_of(MateKind::Fastened, 30).solve(nullptr, true);
  EXPECT_EQ(fast.total_dof, 0U);
  for (const auto& d : fast.dofs) EXPECT_EQ(d.dof, 0U);
}

TEST(SolverChain, RandomTreesOfMixedJointsMatchTheDenseNullSpace) {
  std::mt19937_64 rng(1903);
  const MateKind kinds[] = {MateKind::Ball,    MateKind::Revolute, MateKind::Fastened, MateKind::Cylindrical,
                            MateKind::Slider,  MateKind::Planar,   MateKind::Universal};
  for (int round = 0; round < 30; ++round) {
    const std::size_t count = 3 + rng() % 14;
    System sys;
    sys.scale = 40.0;
    std::vector<std::size_t> depth(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
      const Frame home{{10.0 * static_cast<double>(i), 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      sys.vars.push_back(Var{{i + 1}, home, {5, 0.5, -1}});
      // Each body hangs on an earlier one or on the world.
      const std::optional<std::size_t> parent =
          i == 0 || rng() % 5 == 0 ? std::nullopt : std::optional<std::size_t>(rng() % i);
      const MateKind kind = kinds[rng() % std::size(kinds)];
      Eq eq = chain_joint(kind, parent, i, {10.0 * static_cast<double>(i), 0, 0}, 0.0);
      if (parent) {
        // Joint frames of a parent that is not the previous body, placed where both bodies meet.
        const double gap = 10.0 * static_cast<double>(i - *parent);
        eq.ends[0].frame.o = {gap, 0, 0};
      }
      sys.eqs.push_back(eq);
      depth[i] = parent ? depth[*parent] + 1 : 1;
    }
    expect_chain_matches(sys, depth, "random tree", 1e-8);
    if (HasFailure()) return;
  }
}

}  // namespace solver_chain_tests
