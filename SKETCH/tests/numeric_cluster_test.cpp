// Cluster split, cluster residuals and the cluster Jacobian of the solver core.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "base/panic.hpp"
#include "test_problem.hpp"

namespace {

using namespace ombric_sketch::testing;
namespace numeric = ombric_sketch::solver::numeric;

// The split tests look at which unknowns a block names, not at its residual, so a constant kind
// serves. Unknowns are stored in the given order with repeats, so {2, 2} fills two slots.
TestBlock vars_block(const std::vector<std::size_t>& vars) {
  TestBlock b{Kind::constant, {}, 0.0, true};
  for (const auto u : vars) b.vars.at.at(b.vars.count++) = u;
  return b;
}

TEST(Clusters, SplitTable) {
  struct Case {
    const char* name;
    std::size_t unknowns;
    std::vector<std::vector<std::size_t>> blocks;
    std::vector<std::vector<std::size_t>> items;
    std::vector<std::vector<std::size_t>> vars;                     // per cluster
    // These are positions in the cluster's vars, parallel to the block's own unknowns: block {3,
    // 2} in the cluster with vars {2, 3} gets {1, 0}.
    std::vector<std::vector<std::vector<std::size_t>>> local_vars;  // per cluster, per block
    std::vector<std::vector<std::size_t>> cluster_items;
    std::size_t without_unknowns;
  };
  // An unknown that no block names still forms a cluster of its own, without blocks. Items do not
  // join clusters: item 1, owning unknowns 1 and 2, is listed in both {0, 1} and {2, 3}. The
  // cluster's list holds indices into the item list, not unknowns, so {1, 2} for the first cluster
  // means the items owning {1, 2} and {0}.
  const std::vector<Case> cases{
      {"two joined, one single, two untouched", 5, {{0, 3}, {1}, {}}, {},
       {{0, 3}, {1}, {2}, {4}}, {{{0, 1}}, {{0}}, {}, {}}, {{}, {}, {}, {}}, 1},
      {"no unknowns", 0, {{}, {}}, {}, {}, {}, {}, 2},
      {"numbered by the lowest unknown, not by block order", 4, {{3, 2}, {1, 0}}, {},
       {{0, 1}, {2, 3}}, {{{1, 0}}, {{1, 0}}}, {{}, {}}, 0},
      {"a chain of blocks joins transitively", 4, {{0, 1}, {2, 3}, {1, 2}}, {},
       {{0, 1, 2, 3}}, {{{0, 1}, {2, 3}, {1, 2}}}, {{}}, 0},
      {"repeated unknown keeps both local indices", 3, {{2, 2}, {0}}, {},
       {{0}, {1}, {2}}, {{{0}}, {}, {{0, 0}}}, {{}, {}, {}}, 0},
      {"an item across two clusters is listed in both", 4, {{0, 1}, {2, 3}}, {{3}, {1, 2}, {0}},
       {{0, 1}, {2, 3}}, {{{0, 1}}, {{0, 1}}}, {{1, 2}, {0, 1}}, 0},
      {"an item owning an untouched unknown", 3, {{0, 1}}, {{2}},
       {{0, 1}, {2}}, {{{0, 1}}, {}}, {{}, {0}}, 0},
  };
  for (const auto& c : cases) {
    TestProblem p;
    p.x.assign(c.unknowns, 0.0);
    for (const auto& b : c.blocks) p.list.push_back(vars_block(b));
    p.owned = c.items;
    const auto split = numeric::clusters(p);
    ASSERT_EQ(split.clusters.size(), c.vars.size()) << c.name;
    EXPECT_EQ(split.without_unknowns.size(), c.without_unknowns) << c.name;
    for (const auto& b : split.without_unknowns) EXPECT_TRUE(b.vars.empty()) << c.name;
    for (std::size_t i = 0; i < c.vars.size(); ++i) {
      const auto& cl = split.clusters[i];
      EXPECT_EQ(cl.vars, c.vars[i]) << c.name << " cluster " << i;
      EXPECT_EQ(cl.local_vars, c.local_vars[i]) << c.name << " cluster " << i;
      EXPECT_EQ(cl.items, c.cluster_items[i]) << c.name << " cluster " << i;
      ASSERT_EQ(cl.blocks.size(), cl.local_vars.size()) << c.name;
      for (std::size_t b = 0; b < cl.blocks.size(); ++b) {
        // The block's unknowns translate back through the cluster's vars.
        for (std::size_t t = 0; t < cl.blocks[b].vars.size(); ++t) {
          EXPECT_EQ(cl.vars[cl.local_vars[b][t]], cl.blocks[b].vars[t]) << c.name;
        }
      }
    }
  }
}

TEST(Clusters, BlocksKeepTheProblemOrder) {
  TestProblem p;
  // The distance covers points 0 and 1, that is unknowns 0 to 3, and so pulls the three value
  // blocks into its cluster. The block on unknown 2 must stay first although lower unknowns
  // follow.
  p.list = {value(2, 1.0), distance(0, 1, 1.0), value(0, 5.0), value(1, 2.0)};
  p.x.assign(4, 0.0);
  const auto split = numeric::clusters(p);
  ASSERT_EQ(split.clusters.size(), 1u);
  EXPECT_EQ(split.clusters[0].blocks, (std::vector<TestBlock>{value(2, 1.0), distance(0, 1, 1.0), value(0, 5.0),
                                                             value(1, 2.0)}));
}

TEST(ClusterResiduals, OffsetsAndOwners) {
  TestProblem p;
  p.x = {0.5, 3.0};
  const TestBlock wob{Kind::wobbly, {0}, 0.0, false};
  const TestBlock val = value(1, 1.0);
  const TestBlock none{Kind::constant, {}, 7.0, true};
  const auto r = numeric::cluster_residuals(p, {wob, none, val});
  EXPECT_EQ(r.values, (std::vector<double>{0.5, 1.0, 7.0, 2.0}));
  // There is one offset more than there are blocks: block i owns the rows from offsets[i] up to
  // but not including offsets[i + 1]. Here the wobbly block has rows 0 and 1, the constant row 2,
  // and the value block row 3 with 3.0 - 1.0 = 2.0. An empty list still yields the leading 0.
  EXPECT_EQ(r.offsets, (std::vector<std::size_t>{0, 2, 3, 4}));
  EXPECT_EQ(r.owners, (std::vector<TestBlock>{wob, wob, none, val}));
  const auto empty = numeric::cluster_residuals(p, {});
  EXPECT_TRUE(empty.values.empty());
  EXPECT_EQ(empty.offsets, (std::vector<std::size_t>{0}));
}

numeric::Jacobian jacobian_of(TestProblem& p, std::size_t cluster = 0) {
  const auto split = numeric::clusters(p);
  const auto& cl = split.clusters.at(cluster);
  const auto r = numeric::cluster_residuals(p, cl.blocks);
  // The offsets have to come from the same blocks at the same x, because the number of rows of a
  // block can depend on x.
  return numeric::cluster_jacobian(p, cl, r.offsets);
}

TEST(ClusterJacobian, NumericMatchesAnalytic) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-50.0, 50.0);
  for (int trial = 0; trial < 50; ++trial) {
    TestProblem a;
    for (int i = 0; i < 6; ++i) a.x.push_back(u(rng));
    a.list = {distance(0, 1, 3.0), distance(1, 2, 4.0), {Kind::square, {0, 5}, 2.0, true}};
    TestProblem b = a;
    for (auto& block : b.list) block.analytic = false;
    const auto ja = jacobian_of(a), jb = jacobian_of(b);
    ASSERT_EQ(ja.size(), jb.size());
    for (std::size_t r = 0; r < ja.size(); ++r) {
      ASSERT_EQ(ja[r].size(), jb[r].size()) << "row " << r;
      for (std::size_t e = 0; e < ja[r].size(); ++e) {
        EXPECT_EQ(ja[r][e].first, jb[r][e].first);
        // The allowance is 1e-6 for derivatives up to 1 in size and relative to the analytic value
        // above that. The number of entries and their indices must agree exactly.
        EXPECT_NEAR(ja[r][e].second, jb[r][e].second, 1e-6 * std::max(1.0, std::fabs(ja[r][e].second)));
      }
    }
  }
}

TEST(ClusterJacobian, ZerosRepeatsAndRowCounts) {
  TestProblem p;
  // The first unknown lies so near zero that a step down loses one of the wobbly block's two rows.
  // Only a row present on both sides can be differenced, so the first of them gets 1.0 and the
  // second stays empty in the expected result.
  p.x = {1e-7, 3.0, 2.0};
  p.list = {
      {Kind::constant, {0, 1}, 4.0, true},   // analytic zeros are stored
      {Kind::constant, {1, 2}, 4.0, false},  // numeric zeros are not
      {Kind::square, {2, 2}, 1.0, true},     // two pairs for one unknown add up
      {Kind::wobbly, {0}, 0.0, false},       // 2 rows at +h, 1 row at -h
  };
  const auto j = jacobian_of(p);
  const numeric::Jacobian expected{
      {{0, 0.0}, {1, 0.0}}, {}, {{2, 4.0}}, {{0, 1.0}}, {}};
  ASSERT_EQ(j.size(), expected.size());
  for (std::size_t r = 0; r < j.size(); ++r) {
    ASSERT_EQ(j[r].size(), expected[r].size()) << "row " << r;
    for (std::size_t e = 0; e < j[r].size(); ++e) {
      EXPECT_EQ(j[r][e].first, expected[r][e].first) << "row " << r;
      EXPECT_NEAR(j[r][e].second, expected[r][e].second, 1e-9) << "row " << r;
    }
  }
}

TEST(ClusterJacobian, IgnoresUnknownsOutsideTheCluster) {
  TestProblem p;
  p.x = {0.0, 0.0, 3.0, 4.0};
  const TestBlock d = distance(0, 1, 5.0);
  // A hand-made cluster holding only the second point's unknowns.
  numeric::Cluster<TestBlock> cl{{2, 3}, {d}, {{0, 0, 0, 1}}, {}};
  // The block names unknowns 0 to 3, but the cluster holds 2 and 3. The outsiders carry local
  // index 0, which is also the valid index of unknown 2, so they have to be recognised by the
  // unknown itself; otherwise -0.6 and -0.8 would be added to entry 0. With the second point at
  // (3, 4) the derivatives are 3/5 and 4/5.
  const auto j = numeric::cluster_jacobian(p, cl, {0, 1});
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0], (numeric::SparseRow{{0, 0.6}, {1, 0.8}}));
  // The same with the two points' unknowns far apart (the local indices are then searched, not tabled).
  TestProblem far;
  far.x.assign(1000, 0.0);
  far.x[900] = 3.0;
  far.x[901] = 4.0;
  far.list = {distance(0, 450, 5.0)};
  const auto split = numeric::clusters(far);
  const auto& spread = split.clusters.at(0);
  ASSERT_EQ(spread.vars, (std::vector<std::size_t>{0, 1, 900, 901}));
  EXPECT_EQ(numeric::cluster_jacobian(far, spread, {0, 1}).at(0),
            (numeric::SparseRow{{0, -0.6}, {1, -0.8}, {2, 0.6}, {3, 0.8}}));
  numeric::Cluster<TestBlock> second{{900, 901}, {far.list[0]}, {{0, 0, 0, 1}}, {}};
  EXPECT_EQ(numeric::cluster_jacobian(far, second, {0, 1}).at(0), (numeric::SparseRow{{0, 0.6}, {1, 0.8}}));
}

TEST(ClusterJacobian, OffsetsOfAnotherBlockListAreAnInternalError) {
  TestProblem p;
  p.x = {0.0, 0.0, 3.0, 4.0};
  p.list = {distance(0, 1, 5.0), value(0, 0.0)};
  const auto split = numeric::clusters(p);
  EXPECT_TRUE(numeric::cluster_jacobian(p, split.clusters[0], {}).empty());
  // Both blocks name unknown 0, so the cluster has two blocks of one row and needs the offsets 0,
  // 1, 2. Two offsets describe a single block and are rejected, while an empty list gives an empty
  // result.
  EXPECT_THROW(numeric::cluster_jacobian(p, split.clusters[0], {0, 1}), base::InternalError);
}

// A Jacobian rewritten over the layout of the last one equals a fresh one bit for bit, also when a block
// changes the order of its unknowns, turns numeric or analytic, or a wobbly block changes its rows.
TEST(ClusterJacobian, RewrittenOverTheLastLayoutEqualsAFreshOne) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  TestProblem p;
  p.x = {2.0, 1.0, 0.5, -1.5, 3.0, 2.0};
  // The blocks overlap so that all six unknowns fall into one cluster: the distance joins 0 to 3,
  // the turning block on {3, 5} adds 5, and the constant on {4, 5} adds 4.
  p.list = {distance(0, 1, 3.0),  {Kind::turning, {0, 1}, 1.0, true}, {Kind::square, {2, 2}, 1.0, true},
            {Kind::wobbly, {2}, 0.0, false}, {Kind::turning, {3, 5}, 1.0, true}, {Kind::constant, {4, 5}, 2.0, true},
            value(4, 1.0)};
  const auto cluster = numeric::clusters(p).clusters.at(0);
  ASSERT_EQ(cluster.vars.size(), 6u);
  numeric::detail::SolveScratch scratch;
  numeric::Jacobian kept;
  for (int step = 0; step < 200; ++step) {
    const auto offsets = numeric::cluster_residuals(p, cluster.blocks).offsets;
    // Both kept and scratch live across the steps. The last argument says that kept already holds
    // the layout of the step before; it is false at step 0, when there is none. The offsets are
    // computed anew each time because the wobbly block can change its rows.
    numeric::detail::jacobian_into(p, cluster, offsets, kept, scratch, step > 0);
    const auto fresh = numeric::cluster_jacobian(p, cluster, offsets);
    ASSERT_EQ(kept.size(), fresh.size()) << step;
    for (std::size_t r = 0; r < fresh.size(); ++r) {
      ASSERT_EQ(kept[r].size(), fresh[r].size()) << step << " row " << r;
      for (std::size_t e = 0; e < fresh[r].size(); ++e) {
        EXPECT_EQ(kept[r][e].first, fresh[r][e].first) << step << " row " << r;
        // Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept[r][e].second), std::bit_cast<std::uint64_t>(fresh[r][e].second))
            << step << " row " << r;
      }
    }
    // Small moves keep the layout; every fifth step jumps across the turning points.
    for (auto& v : p.x) v = step % 5 == 4 ? u(rng) : v + 0.01 * u(rng);
  }
}

TEST(ClusterJacobian, LeavesEveryUnknownBitIdentical) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  for (int trial = 0; trial < 20; ++trial) {
    TestProblem p = grid(4, 3, 10.0, 0.3);
    for (auto& v : p.x) v = u(rng) * (trial % 2 ? 1e-3 : 1.0);
    // Clearing the flag selects derivatives by finite steps, which move the unknowns. Since x + h
    // - h need not round back to x, stepping back by subtraction could miss the old bits; a saved
    // value has to be put back.
    for (auto& b : p.list) b.analytic = false;
    const std::vector<double> before = p.x;
    jacobian_of(p);
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(p.x[i]), std::bit_cast<std::uint64_t>(before[i])) << i;
    }
  }
}

}  // namespace
