// Rebuild and refine jobs with a scripted feature evaluation and kernel solids as bodies: progress per
// feature, stops, scenes of the shown bodies, the refine budget, and documents adopting only their own
// rebuilds of their current generation.
#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/document.hpp"
#include "ombric_core/jobs.hpp"
#include "ombric_core/rebuild.hpp"
#include "support/wakes.hpp"

namespace {

namespace rb = ombric_core::rebuild;
namespace doc = ombric_core::document;
namespace feature = ombric_part::feature;
namespace prim = cadkernel::ops::primitives;
using ombric_core::jobs::InstallCurrent;
using ombric_core::jobs::Progress;
using ombric_core::scene::DisplayMeshFn;
using ombric_core::scene::Range;
using ombric_core::scene::Scene;
using ombric_part::display::DisplayMesh;
using ombric_part::part::FeatureResult;
using ombric_part::part::Part;
using Solid = cadkernel::topo::Solid;
using Vec3 = cadkernel::math::Vec3;
using Steps = std::pair<std::uint64_t, std::uint64_t>;
using ombric_core::testing::Wakes;

// Feature i of the part leaves i + 1 unit cubes stacked along x, the cube k at x = 2k.
FeatureResult cubes(const feature::Feature& f, std::size_t i) {
  FeatureResult r;
  r.feature_id = f.id;
  std::vector<Solid> bodies;
  // The loop runs to i inclusive: feature 2 leaves cubes at x = 0, 2 and 4, with a gap of 1
  // between neighbours.
  for (std::size_t k = 0; k <= i; ++k) {
    const double x = 2.0 * static_cast<double>(k);
    bodies.push_back(prim::make_box({x, 0, 0}, {x + 1, 1, 1}).value());
    r.body_keys.push_back({f.id, static_cast<std::uint32_t>(k)});
  }
  r.bodies = std::make_shared<const std::vector<Solid>>(std::move(bodies));
  return r;
}

// The hook is copied into the returned function, so it outlives this call, but whatever it
// captures by reference must live as long as the evaluation is used.
Part::Evaluate stacked(std::function<void(std::size_t)> during = {}) {
  return [during](const Part&, std::size_t i, const feature::Feature& f, const auto&, const auto&) {
    // An empty std::function throws when called, hence the test. The hook runs before the result
    // is made, so a flag it raises goes up while the feature is still being evaluated.
    if (during) during(i);
    return cubes(f, i);
  };
}

// The display mesh of the last result's bodies, made through the kernel's tessellation.
DisplayMeshFn kernel_mesh() {
  return [](const Part& part, double, const std::atomic<bool>*) -> std::optional<DisplayMesh> {
    // An empty mesh, not nullopt, which would mean that the mesher had stopped or failed. It also
    // keeps back off an empty vector.
    if (part.results.empty()) return DisplayMesh{};
    return Scene::from_solids(*part.results.back().bodies, Vec3{0, 0, 0}).mesh;
  };
}

Part datums(std::size_t n) {
  Part part = Part::new_();
  // The kind is of no weight, as the scripted evaluation replaces the real one.
  for (std::size_t i = 0; i < n; ++i) part.add("", feature::FeatureKind(feature::FeatureKind::Datum{}));
  return part;
}

TEST(RebuildJob, RunsThroughWithProgressPerFeatureAndAScene) {
  const Part part = datums(3);
  const auto progress = Progress::new_();
  // run is not passed the progress; it reports to the one installed here, so this must be alive
  // before the job starts.
  const InstallCurrent installed(progress);
  std::vector<Progress::Reading> seen;
  // Reads the progress from inside each evaluation, which shows what a watcher would see while
  // that feature is being built.
  const rb::Services services{stacked([&](std::size_t) { seen.push_back(progress->read()); }), kernel_mesh()};
  std::atomic<bool> stop{false};
  const auto rebuilt = rb::run(services, 41, {7, part.detached()}, stop);

  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].label, part.feature_label(part.state.features[i].id)) << i;
    // The count already includes the feature being evaluated: the first reads 1 of 3, not 0 of 3.
    EXPECT_EQ(seen[i].steps, (Steps{i + 1, 3})) << i;
  }
  EXPECT_EQ(progress->read().steps, (Steps{3, 3}));  // the event after a feature changes nothing
  EXPECT_EQ(rebuilt.doc, 7u);
  EXPECT_EQ(rebuilt.job, 41u);
  EXPECT_FALSE(rebuilt.stopped_at);
  EXPECT_EQ(rebuilt.part.results.size(), 3u);
  ASSERT_TRUE(rebuilt.shown);
  // The scene shows only the last result: 3 cubes of 6 faces make 18. The bodies of all three
  // features together would make 36.
  EXPECT_EQ(rebuilt.shown->scene->mesh.faces.size(), 18u);
  // The last cube starts at x = 4 and is 1 wide, so the box ends at 5.
  EXPECT_EQ(rebuilt.shown->bbox, (cadkernel::math::BBox{{0, 0, 0}, {5, 1, 1}}));
  EXPECT_GE(rebuilt.shown->took.count(), 0);
  // Features are timed on the shared clock, which only moves forward.
  for (const auto& r : rebuilt.part.results) EXPECT_GE(r.elapsed.count(), 0);
}

TEST(RebuildJob, StopsAtTheFeatureWhereTheFlagRose) {
  std::atomic<bool> stop{false};
  const rb::Services services{stacked([&](std::size_t i) {
                                if (i == 3) stop = true;
                              }),
                              kernel_mesh()};
  const auto rebuilt = rb::run(services, 1, {1, datums(5).detached()}, stop);
  // The flag rises during the evaluation at index 3, whose result is not kept, so exactly the
  // features 0 to 2 remain and no scene is made.
  EXPECT_EQ(rebuilt.stopped_at, 3u);
  EXPECT_FALSE(rebuilt.shown);
  EXPECT_EQ(rebuilt.part.results.size(), 3u);
}

TEST(RebuildJob, ADesignWithoutFeaturesGivesAnEmptyScene) {
  const auto progress = Progress::new_();
  const InstallCurrent installed(progress);
  std::atomic<bool> stop{false};
  const auto rebuilt = rb::run({stacked(), kernel_mesh()}, 2, {1, Part::new_()}, stop);
  // No feature was started, so neither a label nor a step count was ever set.
  EXPECT_FALSE(progress->read().label);
  EXPECT_FALSE(progress->read().steps);
  ASSERT_TRUE(rebuilt.shown);
  EXPECT_TRUE(rebuilt.shown->scene->mesh.faces.empty());
  // The scene exists but holds nothing, so it has no bounding box, not one of size zero.
  EXPECT_FALSE(rebuilt.shown->bbox);
}

TEST(RebuildJob, AnOvertakenGenerationMergesButOnlyTheNewestIsAdopted) {
  doc::Document d = doc::Document::new_(datums(3));
  EXPECT_EQ(d.generation, d.identity);
  // Holds the first rebuild inside its second feature until the test has sent the next one.
  struct Gate {
    std::latch entered{1}, release{1};
    std::atomic<int> calls{0};
  };
  // Shared, because the services and the hook in them are copied into the worker's function.
  auto gate = std::make_shared<Gate>();
  const rb::Services services{stacked([gate](std::size_t i) {
                                // The index is tested first, so only calls for the second feature
                                // are counted. fetch_add returns 0 just once, so the second
                                // rebuild passes without waiting.
                                if (i == 1 && gate->calls.fetch_add(1) == 0) {
                                  gate->entered.count_down();
                                  gate->release.wait();
                                }
                              }),
                              kernel_mesh()};
  Wakes wakes;
  auto worker = rb::RebuildWorker::new_(
      "rebuild",
      [services](std::uint64_t id, rb::RebuildJob job, std::atomic<bool>& stop) -> std::optional<rb::Rebuilt> {
        // A rebuild is answered even when it was stopped, which is why two wakes are awaited
        // below.
        return rb::run(services, id, std::move(job), stop);
      },
      wakes.callable());

  rb::submit_doc(worker, d);
  // Kept for comparison, since changed replaces the generation that the first job was submitted
  // under.
  const auto first = d.generation;
  gate->entered.wait();
  // An edit of the third feature while the first rebuild is in its second feature.
  auto next = d.part.state;
  // Only the third feature is edited, so the first two are the same in both states and results for
  // them can be reused.
  next.features.edit(2).kind = feature::FeatureKind::Datum{{}, 7.0};
  d.part.commit(next);
  d.changed();
  EXPECT_NE(d.generation, first);
  rb::submit_doc(worker, d);
  // Checked before the gate opens, while the older job is still running: busy already names the
  // newest submission.
  EXPECT_EQ(worker.busy, d.generation);
  gate->release.count_down();
  ASSERT_TRUE(wakes.wait_for(2));

  std::vector<rb::Rebuilt> answers;
  while (auto answer = worker.take()) answers.push_back(std::get<rb::Rebuilt>(std::move(*answer)));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].job, first);
  // The flag went up while index 1 was held at the gate, so only the result of feature 0 survives.
  EXPECT_EQ(answers[0].stopped_at, 1u);

  const auto older = d.adopt(std::move(answers[0]));
  ASSERT_TRUE(older);
  // The answer belongs to this document, so it is taken in, but its job number is no longer the
  // current generation.
  EXPECT_FALSE(older->adopted);
  EXPECT_EQ(older->stopped_at, 1u);
  EXPECT_EQ(d.part.results.size(), 1u);  // merged: the one feature both states agree on that was built
  const auto newest = d.adopt(std::move(answers[1]));
  ASSERT_TRUE(newest);
  EXPECT_TRUE(newest->adopted);
  ASSERT_TRUE(newest->shown);
  EXPECT_EQ(newest->shown->scene->mesh.faces.size(), 18u);
  EXPECT_EQ(d.part.results.size(), 3u);
}

TEST(RebuildJob, AFinishedRebuildOfAnOlderGenerationIsMergedNotAdopted) {
  doc::Document d = doc::Document::new_(datums(2));
  std::atomic<bool> stop{false};
  // The job gets the generation from before the change below, which makes it out of date by the
  // time it is adopted.
  auto rebuilt = rb::run({stacked(), kernel_mesh()}, d.generation, {d.identity, d.part.detached()}, stop);
  d.changed();  // e.g. an undo and a redo back to the same state
  const auto got = d.adopt(std::move(rebuilt));
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->adopted);
  // The scene is still handed over, though not as the adopted one, and both results are merged
  // because the features themselves did not change.
  EXPECT_TRUE(got->shown);
  EXPECT_EQ(d.part.results.size(), 2u);
}

// Every new document and every change draws from one count; untitled documents from another.
TEST(Document, GenerationsAndUntitledNumbersCountFromTheReset) {
  // The counters are shared by the whole process, so without the reset the numbers below would
  // depend on which tests ran before.
  doc::reset_counters();
  doc::Document first = doc::Document::new_(datums(1));
  EXPECT_EQ(first.identity, 0u);
  EXPECT_EQ(first.untitled, 1u);
  first.changed();
  // The first document drew 0 and its change draws 1, so the second document starts at 2. The
  // identity keeps the number drawn at creation.
  EXPECT_EQ(first.generation, 1u);
  const doc::Document second = doc::Document::new_(datums(1));
  EXPECT_EQ(second.identity, 2u);
  EXPECT_EQ(second.generation, 2u);
  EXPECT_EQ(second.untitled, 2u);
  EXPECT_EQ(first.identity, 0u);
}

TEST(RebuildJob, ARebuildOfAnotherDocumentIsDropped) {
  doc::Document mine = doc::Document::new_(datums(2));
  const doc::Document other = doc::Document::new_(datums(2));
  EXPECT_NE(mine.identity, other.identity);
  EXPECT_EQ(other.untitled, mine.untitled + 1);
  std::atomic<bool> stop{false};
  auto rebuilt = rb::run({stacked(), kernel_mesh()}, other.generation, {other.identity, other.part.detached()}, stop);
  // Noted before adopting, to show that a foreign rebuild leaves this as well as the results
  // untouched.
  const auto evaluated = mine.part.evaluated;
  EXPECT_FALSE(mine.adopt(std::move(rebuilt)));
  EXPECT_TRUE(mine.part.results.empty());
  EXPECT_EQ(mine.part.evaluated, evaluated);
}

// A mesh of one face with `n` copies of one triangle.
DisplayMesh triangles(std::size_t n) {
  DisplayMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The copies share three positions, so a mesh of any triangle count stays cheap to make; only
  // the normals and triangles grow with n.
  m.triangles.assign(n, {0, 1, 2});
  const Vec3 up{0, 0, 1};
  m.normals.assign(n, {up, up, up});
  m.faces = {{{}, 0, 0, 0, n, {}}};
  return m;
}

TEST(RefineJob, KeepsWithinTheBudgetOrRefusesWhole) {
  struct Case {
    std::optional<std::size_t> triangles;  // none: the mesher stops
    bool scene, over_budget;
  };
  // The budget is inclusive: 400000 triangles are kept, one more is refused as a whole and not cut
  // down. A mesher that stops gives no scene, but does not count as over budget.
  const Case cases[] = {{400000, true, false}, {400001, false, true}, {std::nullopt, false, false}};
  for (const auto& c : cases) {
    std::atomic<bool> stop{false};
    // The address of the flag the mesher receives, compared below to show that a stop raised on
    // the job reaches the mesher itself.
    const std::atomic<bool>* given = nullptr;
    double asked = 0;
    const DisplayMeshFn mesh = [&](const Part&, double tolerance,
                                   const std::atomic<bool>* flag) -> std::optional<DisplayMesh> {
      given = flag;
      asked = tolerance;
      if (!c.triangles) return std::nullopt;
      return triangles(*c.triangles);
    };
    const auto refined = rb::refine(mesh, 9, {12, Part::new_(), 0.0001}, stop);
    const std::string label = c.triangles ? std::to_string(*c.triangles) : "stopped";
    EXPECT_EQ(given, &stop) << label;
    EXPECT_EQ(asked, 0.0001) << label;
    EXPECT_EQ(refined.scene != nullptr, c.scene) << label;
    EXPECT_EQ(refined.over_budget, c.over_budget) << label;
    EXPECT_EQ(refined.job, 9u);
    EXPECT_EQ(refined.revision, 12u);
    EXPECT_EQ(refined.tolerance, 0.0001);
    if (refined.scene) {
      // Corners are stored per triangle and not shared: 400000 triangles give 1200000 positions.
      EXPECT_EQ(refined.scene->corner_positions.size(), 3u * *c.triangles);
    }
  }
  std::atomic<bool> stop{false};
  const auto finer = Scene::shown_finer(Part::new_(), 10, stop, 0.01, [](const Part&, double, const auto*) {
    return std::optional<DisplayMesh>(triangles(11));
  });
  // The refusal carries the real count, 11 against a limit of 10.
  EXPECT_EQ(std::get<ombric_core::scene::Finer::TooMany>(finer.value).triangles, 11u);
}

// A part of one datum feature whose built result holds the bodies, the first `keyed` of them with keys.
Part shown_scene_part(std::vector<Solid> bodies, std::uint32_t keyed) {
  Part part = Part::new_();
  const auto id = part.add("", feature::FeatureKind(feature::FeatureKind::Datum{}));
  FeatureResult r;
  r.feature_id = id;
  r.bodies = std::make_shared<const std::vector<Solid>>(std::move(bodies));
  // keyed must not exceed the number of bodies; those past it stay without a key.
  for (std::uint32_t k = 0; k < keyed; ++k) r.body_keys.push_back({id, k});
  part.results.push_back(r);
  // Goes with the one result pushed by hand: the feature at index 0 counts as built.
  part.first_changed = 1;
  return part;
}

// A part whose last result holds a cylinder and two boxes, the second box hidden.
TEST(ShownScene, KeepsTheVisibleBodiesAndHidesSeams) {
  // The third body has no key: it cannot be hidden.
  Part part = shown_scene_part({prim::make_cylinder(cadkernel::math::Frame{}, 1, 1).value(),
                                prim::make_box({5, 0, 0}, {6, 1, 1}).value(), prim::make_box({-9, 0, 0}, {-8, 1, 1}).value()},
                               2);
  const auto id = part.state.features[0].id;
  const FeatureResult& r = part.results[0];

  const Scene all = Scene::shown(part, kernel_mesh());
  // Bodies without an entry in body_visible are visible.
  EXPECT_EQ(Scene::visible_bodies(part), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(all.mesh.faces.size(), (*r.bodies)[0].faces.size() + 6u + 6u);
  std::size_t hidden = 0;
  // A hidden edge keeps its place in the list with an empty range, so the other edges keep their
  // indices.
  for (const Range e : all.edge_ranges) hidden += e.first == e.end;
  EXPECT_EQ(hidden, 2u);  // the cylinder's seam edges, found on the last result's bodies
  EXPECT_EQ(Scene::shown_of(part, all), all);

  part.state.body_visible[{id, 0}] = true;
  part.state.body_visible[{id, 1}] = false;
  // Body 2 has no key, so this entry matches nothing and the body stays visible.
  part.state.body_visible[{id, 2}] = false;  // names no body of the result
  EXPECT_EQ(Scene::visible_bodies(part), (std::vector<std::size_t>{0, 2}));
  const Scene some = Scene::shown(part, kernel_mesh());
  // Faces keep the index of their body in the result; after hiding, 0 and 2 remain and are not
  // renumbered.
  for (const auto& f : some.mesh.faces) EXPECT_NE(f.body, 1u);
  // The cylinder of radius 1 covers -1 to 1 in x and y, and the unkeyed box begins at x = -9. Had
  // the hidden box been kept, the maximum x would be 6.
  EXPECT_EQ(some.bbox(), (cadkernel::math::BBox{{-9, -1, 0}, {1, 1, 1}}));
  // Filtering the full scene gives the same faces as meshing again with the body hidden.
  EXPECT_EQ(some.mesh.faces, Scene::shown_of(part, all).mesh.faces);
  hidden = 0;
  for (const Range e : some.edge_ranges) hidden += e.first == e.end;
  EXPECT_EQ(hidden, 2u);  // still hidden with a body dropped

  // Nothing built: nothing visible, and the scene is left as it is.
  const Part empty = Part::new_();
  EXPECT_TRUE(Scene::visible_bodies(empty).empty());
  EXPECT_EQ(Scene::shown_of(empty, all), all);
}

TEST(SceneShown, AFailingMesherLeavesThePartToMeshWhatItCan) {
  const Part part =
      shown_scene_part({prim::make_box({0, 0, 0}, {1, 2, 3}).value(), prim::make_box({5, 0, 0}, {6, 1, 1}).value()}, 2);
  const DisplayMeshFn failing = [](const Part&, double, const std::atomic<bool>*) {
    return std::optional<ombric_part::display::DisplayMesh>();
  };
  // Starts with an old entry to show that the list is cleared and not added to.
  std::vector<std::string> problems{"stale"};
  const Scene scene = Scene::shown(part, failing, &problems);
  EXPECT_TRUE(problems.empty());
  // Both boxes are there, 6 faces each, although the given mesher returned nothing.
  EXPECT_EQ(scene.mesh.faces.size(), 12u);
  EXPECT_EQ(scene.bbox(), Scene::shown(part, kernel_mesh()).bbox());
}

}  // namespace
