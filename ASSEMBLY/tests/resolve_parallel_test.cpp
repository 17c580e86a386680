// Resolving with a collecting pass and parallel batches: progress reports, stopping, building chosen
// occurrences, and the same tree and bodies at any worker count.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/hash.hpp"
#include "cadkernel/par.hpp"
#include "ombric_part/starters.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using resolve::Library;
using resolve::Path;
using resolve::Progress;

// Runs a map's items in index order on the calling thread.
class InOrderPool final : public cadkernel::par::Pool {
 public:
  // Index order on one thread lets the tests below compare the whole report sequence exactly
  // instead of only bounding its length.
  void run(std::size_t n, const std::function<void(std::size_t)>& item) const override {
    for (std::size_t i = 0; i < n; ++i) item(i);
  }
};

// Holds the given pool in place for one scope. The destructor sets nullptr, not the pool that was
// there before, so these must not be nested. Copying is deleted because a copy's destructor would
// clear the pool while the original still relied on it.
struct PoolInstalled {
  explicit PoolInstalled(std::shared_ptr<const cadkernel::par::Pool> pool) { cadkernel::par::set_pool(std::move(pool)); }
  ~PoolInstalled() { cadkernel::par::set_pool(nullptr); }
  PoolInstalled(const PoolInstalled&) = delete;
  PoolInstalled& operator=(const PoolInstalled&) = delete;
};

// Reports as they come, checked never to overlap.
struct Reports {
  std::mutex lock;
  std::vector<Progress> seen;
  // Number of callbacks running right now. A caller that finds it above zero on entry has met
  // another one still inside.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::function<void(const Progress&)> also;

  // The function captures this object by raw pointer. Sharing the returned pointer does not extend
  // that lifetime, so the Reports must outlive every call made through it.
  std::shared_ptr<const resolve::ProgressFn> callback() {
    return std::make_shared<const resolve::ProgressFn>([this](const Progress& p) {
      if (inside.fetch_add(1) != 0) overlapped = true;
      // The pause keeps each call inside long enough that a second thread reporting at the same
      // time would be noticed.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      {
        // The vector stays guarded even if calls do overlap, so an overlap shows up as the flag
        // and not as a data race on the list.
        const std::lock_guard guard(lock);
        seen.push_back(p);
      }
      // The hook runs after the lock is released but before the count drops, so its time still
      // counts towards the overlap check.
      if (also) also(p);
      inside.fetch_sub(1);
    });
  }
};

struct BatchFiles : OnMemFiles {
  std::vector<ombric_part::part::Part> designs;
  Reports reports;

  // Designs "P0" ... at /w/p0.part ..., and an assembly placing each once, ids from 1.
  assembly::Assembly placing(int n) {
    // File numbers start at 0 and instance ids at 1, so instance 1 shows p0.part. The instance
    // stores the bare file name while the file itself is stored under /w/.
    auto a = assembly::Assembly::new_();
    for (int i = 0; i < n; ++i) {
      designs.push_back(boxes_design(fmt::format("P{}", i), 1));
      const auto path = fmt::format("p{}.part", i);
      files->put("/w/" + path, designs.back().text(true));
      a.state.instances.push_back(part_instance(static_cast<std::uint64_t>(i + 1), designs.back(), path));
    }
    return a;
  }
};

// Six instances share two part files, and the batch must reduce them to distinct builds before any
// work starts.
TEST_F(BatchFiles, CollectingPassBuildsEachFileAndConfigurationOnceInOneBatch) {
  auto a = placing(2);
  // p0 again with a configuration, p1's body shown twice, and a file that is an assembly.
  auto big = part_instance(10, designs[0], "p0.part", 2);
  // Same file as instance 1 but with a configuration named, which makes it a separate build from
  // the plain p0.
  big.source = model::Source::Part{designs[0].state.meta.id, "p0.part", "Big"};
  a.state.instances.push_back(big);
  // Instance 2 already places p1.part whole, so these two single-body instances add leaves but no
  // further build.
  for (std::uint64_t id : {11u, 12u}) {
    auto one = body_instance(id, designs[1], "p1.part", {1, 0}, 2);
    a.state.instances.push_back(one);
  }
  // An assembly file placed as if it were a part. Its refusal is kept among the builds, yet it is
  // not counted in the batch total of 3.
  files->put("/w/sub.asm", assembly::Assembly::new_().to_text());
  a.state.instances.push_back(part_instance(20, designs[0], "sub.asm", 3));
  lib.progress = reports.callback();
  const auto r = lib.resolve(a);
  // The flag must be down again once resolve returns.
  EXPECT_FALSE(lib.collecting);
  EXPECT_FALSE(reports.overlapped);
  // One batch of three items: p0, p0 "Big" and p1.
  ASSERT_FALSE(reports.seen.empty());
  for (const auto& p : reports.seen) {
    EXPECT_EQ(p.total, 3u);
    EXPECT_LT(p.done, 3u);  // nothing after the last part finished
  }
  std::vector<std::string> labels;
  for (const auto& p : reports.seen) labels.push_back(p.label);
  for (const auto* title : {"P0", "P1"}) EXPECT_NE(std::ranges::find(labels, title), labels.end());
  EXPECT_EQ(lib.builds.size(), 4u);  // the three parts and the assembly's refusal
  ASSERT_EQ(r.problems.size(), 1u);
  // The problem is filed under the path of the instance that asked for the file, here id 20 at the
  // top level.
  EXPECT_EQ(r.problems[0], (std::pair<Path, std::string>{{20}, "/w/sub.asm is an assembly, not a part"}));
  // Leaves come from instances 1, 2, 10, 11 and 12. The refused instance 20 gives none.
  EXPECT_EQ(r.leaves.size(), 5u);

  // Everything built: the second resolve makes no batch and reports nothing.
  reports.seen.clear();
  const auto again = lib.resolve(a);
  EXPECT_TRUE(reports.seen.empty());
  EXPECT_EQ(again.leaves, r.leaves);
  EXPECT_EQ(again.nodes, r.nodes);
}

TEST_F(BatchFiles, WithoutProgressPartsAreBuiltByTheWalkWithoutReports) {
  auto a = placing(3);
  const auto r = lib.resolve(a);
  EXPECT_EQ(lib.builds.size(), 3u);
  EXPECT_EQ(r.leaves.size(), 3u);
  EXPECT_TRUE(r.problems.empty());
}

TEST_F(BatchFiles, InOrderBatchReportsEachStartAndNothingAfterTheLastFinish) {
  auto a = placing(3);
  PoolInstalled pool(std::make_shared<InOrderPool>());
  lib.progress = reports.callback();
  (void)lib.resolve(a);
  // Done counts the parts finished when the report is made, so P1 starts at 1 and P2 at 2. A
  // finish with no other part under way adds no report, which is why there are three entries and
  // not five.
  EXPECT_EQ(reports.seen, (std::vector<Progress>{{"P0", 0, 3}, {"P1", 1, 3}, {"P2", 2, 3}}));
}

TEST_F(BatchFiles, StoppedBatchStoresNothingAndALaterResolveBuildsIt) {
  auto a = placing(3);
  PoolInstalled pool(std::make_shared<InOrderPool>());
  lib.stop = std::make_shared<std::atomic<bool>>(false);
  lib.progress = reports.callback();
  // The first report comes as P0 starts, so raising the flag here stops a part already under way
  // as well as those still waiting.
  reports.also = [this](const Progress&) { lib.stop->store(true); };
  auto r = lib.resolve(a);
  // The first part stopped while building, the others before starting; the walk builds nothing either.
  EXPECT_EQ(reports.seen, (std::vector<Progress>{{"P0", 0, 3}}));
  // A stopped part leaves no entry, not even a failed one. A stored failure would keep the later
  // resolve from building it.
  EXPECT_TRUE(lib.builds.empty());
  ASSERT_EQ(r.problems.size(), 3u);
  EXPECT_EQ(r.problems[0].second, "stopped before it was built");

  // Both the flag and the hook must be reset, because the hook would raise the flag again at the
  // first report of the next resolve.
  lib.stop->store(false);
  reports.also = nullptr;
  reports.seen.clear();
  r = lib.resolve(a);
  EXPECT_EQ(lib.builds.size(), 3u);
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(reports.seen.size(), 3u);
}

// No pool is installed here, so the default one runs the batch and the order of reports is not
// fixed. The test therefore checks bounds and membership only.
TEST_F(BatchFiles, ThreadedBatchReportsNeverOverlap) {
  auto a = placing(12);
  lib.progress = reports.callback();
  const auto r = lib.resolve(a);
  EXPECT_FALSE(reports.overlapped);
  EXPECT_EQ(lib.builds.size(), 12u);
  EXPECT_TRUE(r.problems.empty());
  // One report per start; one after each finish but the last, when another is still building.
  EXPECT_GE(reports.seen.size(), 12u);
  // Twelve starts plus at most eleven finishes make 23.
  EXPECT_LE(reports.seen.size(), 23u);
  std::vector<std::string> labels;
  for (const auto& p : reports.seen) {
    EXPECT_EQ(p.total, 12u);
    EXPECT_LT(p.done, 12u);
    labels.push_back(p.label);
  }
  for (int i = 0; i < 12; ++i) EXPECT_NE(std::ranges::find(labels, fmt::format("P{}", i)), labels.end());
}

// Covers choosing what to build by path after a lightweight resolve. The sub-assembly shows
// inner.part twice, once whole and once as a single body.
TEST_F(BatchFiles, BuildOccurrencesBuildsTheLeavesUnderThePaths) {
  auto a = placing(2);
  auto sub = assembly::Assembly::new_();
  designs.push_back(boxes_design("Inner", 2));
  files->put("/w/inner.part", designs.back().text(true));
  sub.state.instances.push_back(part_instance(1, designs.back(), "inner.part"));
  auto one = body_instance(2, designs.back(), "inner.part", {1, 1}, 2);
  sub.state.instances.push_back(one);
  lib.insert_assembly("sub.asm", sub);
  a.state.instances.push_back(sub_instance(7, sub, "sub.asm"));
  // In this mode the walk yields leaves without building, even with a progress callback set.
  lib.lightweight = true;
  lib.progress = reports.callback();
  const auto r = lib.resolve(a);
  EXPECT_TRUE(lib.builds.empty());
  EXPECT_TRUE(reports.seen.empty());
  // Two leaves at the top and two under instance 7.
  ASSERT_EQ(r.leaves.size(), 4u);

  // An empty list of paths selects nothing.
  lib.build_occurrences(r.leaves, {});
  EXPECT_TRUE(lib.builds.empty());
  // A path selects the leaves beneath it, here {7, 1} and {7, 2}. Both read the same file, so one
  // build serves them.
  lib.build_occurrences(r.leaves, std::vector<Path>{{7}});
  EXPECT_EQ(lib.builds.size(), 1u);
  EXPECT_NE(lib.part({"/w/inner.part", std::nullopt, std::nullopt}), nullptr);
  EXPECT_EQ(reports.seen, (std::vector<Progress>{{"Inner", 0, 1}}));
  // This list holds one empty path, which is the root and so covers every leaf. Inner is built
  // already, so only P0 and P1 are added, giving 3.
  lib.build_occurrences(r.leaves, std::vector<Path>{{}});
  EXPECT_EQ(lib.builds.size(), 3u);
}

// Digest of one resolve. The two counts let a test show that the hash covers real content before
// it is compared.
struct Fingerprint {
  std::uint64_t hash = 0;
  std::size_t problems = 0;
  std::size_t shown = 0;  // leaves with bodies
};

// Starter designs placed at the top and through a turned sub-assembly, built in one parallel batch.
Fingerprint resolved_fingerprint() {
  auto files = std::make_shared<MemFiles>();
  const cadkernel::vfs::Restore guard(files);
  const ombric_part::part::Part designs[] = {ombric_part::starters::planter_shelf(), ombric_part::starters::chassis(),
                                             ombric_part::starters::enclosure()};
  auto sub = assembly::Assembly::new_();
  auto top = assembly::Assembly::new_();
  // Each design is written once and placed in both assemblies, so three files give six leaves.
  for (std::size_t i = 0; i < std::size(designs); ++i) {
    const auto path = fmt::format("d{}.part", i);
    files->put("/w/" + path, designs[i].text(true));
    const auto id = static_cast<std::uint64_t>(i + 1);
    top.state.instances.push_back(part_instance(id, designs[i], path));
    // The top-level copies stand 100 apart along x, while those in the sub-assembly keep the
    // default placement.
    top.state.instances.back().placement = moved_by(100.0 * static_cast<double>(i), 0, 0);
    sub.state.instances.push_back(part_instance(id, designs[i], path));
  }
  auto lib = Library::new_();
  lib.folder = "/w";
  lib.insert_assembly("sub.asm", sub);
  top.state.instances.push_back(sub_instance(9, sub, "sub.asm"));
  // A quarter turn about z with a move: the point (1, 0, 0) of the sub-assembly lands at (0, 51,
  // 0).
  top.state.instances.back().placement = cadkernel::math::Frame{{0, 50, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  // The callback does nothing, but one has to be set: without it the walk builds the parts itself
  // and no batch is made.
  lib.progress = std::make_shared<const resolve::ProgressFn>([](const Progress&) {});
  const auto r = lib.resolve(top);

  base::Hasher h;
  const auto vec = [&](cadkernel::math::Vec3 v) {
    h.f64(v.x);
    h.f64(v.y);
    h.f64(v.z);
  };
  h.u64(r.problems.size());
  for (const auto& [path, why] : r.problems) h.str(why);
  // Nodes go in by walk order, so a changed order changes the hash as much as a changed label or
  // placement does.
  for (const auto& n : r.nodes) {
    for (auto id : n.path) h.u64(id);
    h.str(n.label);
    h.str(n.title);
    h.u64(n.parts.size());
    vec(n.placement.o);
    vec(n.placement.x);
  }
  Fingerprint out;
  for (const auto& leaf : r.leaves) {
    const auto bodies = lib.bodies(r, leaf);
    // Three designs in two places should bring this to 6.
    if (!bodies.empty()) ++out.shown;
    for (const auto& body : bodies) {
      // Vertex coordinates are fed in without rounding, so a small numeric difference between runs
      // counts. Faces and edges enter by number only.
      for (const auto& v : body.vertices) vec(v);
      h.u64(body.faces.size());
      h.u64(body.edges.size());
    }
  }
  out.hash = h.finish();
  out.problems = r.problems.size();
  return out;
}

TEST(ResolveThreadsDeathTest, OneWorkerGivesTheSameTreeAndBodiesAsAllWorkers) {
  const auto mine = resolved_fingerprint();
  // Checked first so that two equally empty results cannot pass as equal.
  EXPECT_EQ(mine.problems, 0u);
  EXPECT_EQ(mine.shown, 6u);
  // The function builds its own files and library on each call, so the second run shares no
  // finished parts with the first.
  expect_one_worker_fingerprint(mine.hash, [] { return resolved_fingerprint().hash; });
}

TEST(ResolveThreadsDeathTest, DiagnosticsRunTheBatchInOrderOnTheCaller) {
  // This style runs the test binary again for the child process, so the child starts fresh instead
  // of being forked from a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Remembered so that the variable is removed at the end only if this test introduced it.
  const bool had = std::getenv("CADKERNEL_DEBUG") != nullptr;
  setenv("CADKERNEL_DEBUG", "1", 1);
  // The block runs in the child, and only its exit code and stderr come back. The reports are
  // therefore gathered in a string and printed for the pattern to match.
  EXPECT_EXIT(
      {
        auto files = std::make_shared<MemFiles>();
        const cadkernel::vfs::Restore guard(files);
        auto a = assembly::Assembly::new_();
        std::vector<ombric_part::part::Part> parts;
        for (int i = 0; i < 3; ++i) {
          parts.push_back(boxes_design(fmt::format("P{}", i), 1));
          files->put(fmt::format("/w/p{}.part", i), parts.back().text(true));
          a.state.instances.push_back(
              part_instance(static_cast<std::uint64_t>(i + 1), parts.back(), fmt::format("p{}.part", i)));
        }
        auto lib = Library::new_();
        lib.folder = "/w";
        const auto caller = std::this_thread::get_id();
        std::string seen;
        lib.progress = std::make_shared<const resolve::ProgressFn>([&](const Progress& p) {
          // A report from another thread adds " elsewhere" to its entry, which breaks the expected
          // text.
          seen += fmt::format("{} {} {}{};", p.label, p.done, p.total,
                              std::this_thread::get_id() == caller ? "" : " elsewhere");
        });
        (void)lib.resolve(a);
        std::fprintf(stderr, "reports %s\n", seen.c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "reports P0 0 3;P1 1 3;P2 2 3;\n");
  if (!had) unsetenv("CADKERNEL_DEBUG");
}

}  // namespace
}  // namespace ombric_assembly
