// The feature preview: features of forms built on a detached copy, the preview job's answers for new and
// edited extrudes, moved bodies, sketches, suppressed and failing features, and stops; run on the worker
// with latches.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <latch>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/preview.hpp"
#include "ombric_core/worker.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/form_part.hpp"
#include "support/wakes.hpp"

namespace ombric_core::preview_tests {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
namespace pv = ombric_core::preview;
using FK = fk::FeatureKind;
using ombric_core::form::Form;
using ombric_core::form::FormKind;
using ombric_core::testing::FormPart;

// The rectangle extruded 10 into a box, built.
struct BoxPart : FormPart {
  // The id of the extrude feature, used later to open it for editing and to find it in the part.
  std::uint64_t box = 0;
  BoxPart() {
    Form boss = on_sketch(FormKind::Extrude);
    // apply puts the feature in the part and gives back its id. The rebuild after it is needed
    // because box_key reads the results, and a preview on a part without results is refused.
    box = *boss.apply(part);
    part.rebuild();
  }
  // Turns the form into a feature without adding it to the part, then pairs it with a detached
  // copy, so running the job leaves this fixture's part as it was. If no feature can be made, that
  // is recorded and an empty feature takes its place; ASSERT_TRUE cannot be used in a function
  // that returns a value.
  pv::Job job(const Form& form) const {
    auto made = pv::feature(form, part);
    EXPECT_TRUE(made) << made.error();
    return pv::Job{part.detached(), made.value_or(fk::Feature{}), {0, 0, 0}};
  }
  // Needs a built part with at least one body, since back and front are undefined on an empty
  // vector.
  fk::BodyKey box_key() const { return part.results.back().body_keys.front(); }
};

// Runs the job on the calling thread with a flag that nobody raises, so an empty answer cannot be
// put down to a stop.
std::optional<pv::Preview> run_now(pv::Job job, std::uint64_t id = 7) {
  std::atomic<bool> stop{false};
  return pv::run(id, std::move(job), stop);
}

// The reference points into the Change that the preview shares, so the caller must keep the
// preview alive; the tests therefore name the result of run_now before calling this. A missing
// preview or a Failure is recorded as a test failure and answered with the static empty Change, so
// the checks that follow can still run.
const pv::Change& change_of(const std::optional<pv::Preview>& preview) {
  static const pv::Change none;
  EXPECT_TRUE(preview);
  if (!preview) return none;
  const auto* change = std::get_if<std::shared_ptr<const pv::Change>>(&preview->value);
  if (change == nullptr) {
    ADD_FAILURE() << "a failure: " << std::get<pv::Failure>(preview->value).message;
    return none;
  }
  return **change;
}

// The volume a closed mesh encloses, by the divergence theorem.
double enclosed(const ombric_part::display::DisplayMesh& mesh) {
  // Each term is p · (q × r), six times the signed volume of the tetrahedron that the triangle
  // makes with the origin. What lies outside the body cancels only if the mesh is closed and wound
  // one way throughout; which way does not matter, as the sign is dropped at the end.
  double six = 0.0;
  for (const auto& [a, b, c] : mesh.triangles) {
    const auto& p = mesh.positions[a];
    const auto& q = mesh.positions[b];
    const auto& r = mesh.positions[c];
    six += p.x * (q.y * r.z - q.z * r.y) - p.y * (q.x * r.z - q.z * r.x) + p.z * (q.x * r.y - q.y * r.x);
  }
  return std::abs(six) / 6.0;
}

TEST(PreviewFeature, PromptWithoutJobAndTheFeatureOfTheForm) {
  BoxPart p;
  const auto revision = p.part.revision;
  EXPECT_EQ(pv::feature(Form::blank(FormKind::Fillet), p.part).error(), "Pick the edges to round or bevel");
  Form bad = p.on_sketch(FormKind::Extrude);
  // The form holds the distance as text; it is parsed and a zero refused when the feature is made.
  bad.distance = "0";
  EXPECT_EQ(pv::feature(bad, p.part).error(), "distance must not be zero");

  Form edited = *Form::edit(p.part, p.box);
  edited.distance = "4";
  const auto made = pv::feature(edited, p.part);
  ASSERT_TRUE(made) << made.error();
  // The edited feature keeps its id, so a preview can be built in its place instead of after it.
  EXPECT_EQ(made->id, p.box);
  EXPECT_EQ(std::get<fk::Extent::Blind>(made->kind.as<FK::ExtrudeEnds>()->forward.kind).distance, 4.0);
  EXPECT_EQ(p.part.revision, revision);  // the part itself is untouched
  EXPECT_EQ(std::get<fk::Extent::Blind>(
                p.part.state.features[*p.part.index(p.box)].kind.as<FK::ExtrudeEnds>()->forward.kind)
                .distance,
            10.0);
}

TEST(PreviewRun, NewExtrudeJoiningTheBoxAndTheEditedOne) {
  BoxPart p;
  Form joined = p.on_sketch(FormKind::Extrude);
  joined.mode = fk::Mode::Add;
  joined.distance = "5";
  joined.flip = true;  // the other side of the sketch: 10 × 20 × 5 more
  const auto change_preview = run_now(p.job(joined));
  const auto& change = change_of(change_preview);
  EXPECT_EQ(change.targets.joined, std::vector<fk::BodyKey>{p.box_key()});
  EXPECT_TRUE(change.targets.cut.empty());
  EXPECT_FALSE(change.targets.new_body);
  EXPECT_TRUE(change.exact);
  EXPECT_EQ(change.kind_key, "extrude");
  // Only the new material is in the mesh: 10 × 20 × 5 = 1000, not the 3000 of the joined body.
  EXPECT_NEAR(enclosed(change.added.mesh), 1000.0, 1e-6);
  EXPECT_TRUE(change.removed.mesh.triangles.empty());

  // Editing the first feature: built at its place, with nothing before it to act on.
  Form shorter = *Form::edit(p.part, p.box);
  shorter.distance = "4";
  const auto edit_preview = run_now(p.job(shorter));
  const auto& edit = change_of(edit_preview);
  EXPECT_TRUE(edit.targets.joined.empty());
  EXPECT_TRUE(edit.targets.new_body);
  // 10 × 20 × 4 = 800; the 2000 of the box as built does not enter into it.
  EXPECT_NEAR(enclosed(edit.added.mesh), 800.0, 1e-6);

  // A cut through the box from the end of the features.
  Form cut = p.on_sketch(FormKind::Extrude);
  cut.mode = fk::Mode::Cut;
  // A mid-plane extent spreads the 4 evenly, 2 to each side of the sketch. The box lies on one
  // side only, so 10 × 20 × 2 = 400 is removed and not the tool's full 800.
  cut.end = form::EndCondition::MidPlane;
  cut.distance = "4";
  const auto cutting_preview = run_now(p.job(cut));
  const auto& cutting = change_of(cutting_preview);
  EXPECT_EQ(cutting.targets.cut, std::vector<fk::BodyKey>{p.box_key()});
  EXPECT_NEAR(enclosed(cutting.removed.mesh), 400.0, 1e-6);
}

TEST(PreviewRun, MovedBodyAtItsNewAndOldPlace) {
  BoxPart p;
  Form move = Form::blank(FormKind::MoveBody);
  // The body to move is named through one of its faces.
  move.faces = {*p.part.face_ref(0, 0)};
  move.world_axis = form::WorldAxis::Z;
  // Comes before set_number, so that the defaults cannot replace the 5 set next.
  move.default_numbers();
  ASSERT_TRUE(move.set_number("distance", 5));
  const auto preview = run_now(p.job(move));
  const auto& change = change_of(preview);
  EXPECT_TRUE(change.exact);
  EXPECT_EQ(change.kind_key, "move_body");
  const auto added = change.added.bbox();
  const auto removed = change.removed.bbox();
  ASSERT_TRUE(added && removed);
  // Both ends in z rise by the same 5, so the body is shifted and not stretched; x stays where it
  // was.
  EXPECT_NEAR(added->min.z - removed->min.z, 5.0, 1e-9);
  EXPECT_NEAR(added->max.z - removed->max.z, 5.0, 1e-9);
  EXPECT_NEAR(added->min.x - removed->min.x, 0.0, 1e-9);
  EXPECT_NEAR(enclosed(change.removed.mesh), 2000.0, 1e-6);  // the whole box, 10 × 20 × 10
  EXPECT_NEAR(enclosed(change.added.mesh), 2000.0, 1e-6);
}

TEST(PreviewRun, SketchesSuppressedAndFailingFeaturesAndStops) {
  BoxPart p;
  Form sketch = Form::blank(FormKind::Sketch);
  sketch.plane = form::StandardPlane::placement(1);
  const auto empty_preview = run_now(p.job(sketch));
  const auto& empty = change_of(empty_preview);
  // A sketch without geometry is answered with an empty Change, not with a Failure.
  EXPECT_TRUE(empty.added.mesh.triangles.empty() && empty.removed.mesh.triangles.empty());
  EXPECT_EQ(empty.targets, ombric_part::parts::Targets{});
  EXPECT_EQ(empty.kind_key, "");
  EXPECT_EQ(empty.made, 0U);
  EXPECT_TRUE(empty.exact);

  Form joined = p.on_sketch(FormKind::Extrude);
  auto job = p.job(joined);
  // Set on the job's own feature after it was made; the part stays as it is.
  job.feature.suppressed = true;
  // An id other than the default shows that the answer carries the id it was given.
  auto preview = run_now(std::move(job), 9);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->id, 9U);
  EXPECT_EQ(std::get<pv::Failure>(preview->value), (pv::Failure{std::nullopt, "the feature is suppressed", {}}));

  // A fillet far too big: the status message, then the hint on its own line.
  Form fillet = Form::blank(FormKind::Fillet);
  fillet.edges = {*p.part.edge_ref(0, 0)};
  fillet.default_numbers();
  // The box measures 10 × 20 × 10, so a size of 50 cannot fit on its edge.
  ASSERT_TRUE(fillet.set_number("size", 50));
  job = p.job(fillet);
  // The same feature evaluated directly on the part gives the expected status, hint and culprits.
  // This has to happen before the job is moved into run_now below.
  const pp::FeatureResult result =
      *p.part.preview_at(p.part.state.features.size(), job.feature, cadkernel::control::Control{}).value();
  ASSERT_TRUE(result.error);
  ASSERT_TRUE(result.error->detail);  // a hint to show on the second line
  preview = run_now(std::move(job));
  ASSERT_TRUE(preview);
  const auto& failure = std::get<pv::Failure>(preview->value);
  const std::string status = std::get<pp::Status::Error>(result.status.value).message;
  EXPECT_EQ(failure.message, status + "\n" + *result.error->detail);
  EXPECT_EQ(failure.refs, result.error->culprits);

  // Stopped before the start: no answer.
  std::atomic<bool> stop{true};
  EXPECT_FALSE(pv::run(3, p.job(joined), stop));
  // A part not built that far cannot preview.
  auto unbuilt = p.job(joined);
  // Only the job's detached copy is put back to the unbuilt state. The results and first_changed
  // are reset together, so that both say nothing has been built.
  unbuilt.part.results.clear();
  unbuilt.part.first_changed = 0;
  preview = run_now(std::move(unbuilt));
  ASSERT_TRUE(preview);
  EXPECT_EQ(std::get<pv::Failure>(preview->value).message, "rebuild before previewing");
}

TEST(PreviewRun, OnTheWorkerANewerJobStopsTheOlderOne) {
  BoxPart p;
  testing::Wakes wakes;
  std::latch started(1);
  // Held back until the second job is submitted, so the first one is sure to see its stop flag
  // raised, whatever the thread timing.
  std::latch newer_sent(1);
  using PreviewWorker = worker::Worker<pv::Job, pv::Preview>;
  PreviewWorker::Run held = [&](std::uint64_t id, pv::Job job, std::atomic<bool>& stop) {
    // Only the first job waits; the second runs straight through.
    if (id == 1) {
      started.count_down();
      newer_sent.wait();  // the newer submission raises the stop flag meanwhile
    }
    // For job 1 the flag is already up here, so run gives no answer and the worker has nothing to
    // hand over.
    return pv::run(id, std::move(job), stop);
  };
  auto previews = PreviewWorker::new_("preview", held, wakes.callable());
  Form joined = p.on_sketch(FormKind::Extrude);
  previews.submit(1, p.job(joined));
  // Without this wait the second job could arrive before the first had begun, and the test would
  // no longer stop a running job.
  started.wait();
  joined.distance = "3";
  previews.submit(2, p.job(joined));
  newer_sent.count_down();
  ASSERT_TRUE(wakes.wait_for(1));
  auto answer = previews.take();
  ASSERT_TRUE(answer);
  const auto& preview = std::get<pv::Preview>(*answer);
  EXPECT_EQ(preview.id, 2U);
  // 10 × 20 × 3 = 600 belongs to the newer job; the older one, at the default distance of 10,
  // would give 2000.
  EXPECT_NEAR(enclosed(change_of(preview).added.mesh), 600.0, 1e-6);
  EXPECT_FALSE(previews.take());
  // The stopped job neither answered nor woke the receiver, so one wake stands for two
  // submissions.
  EXPECT_EQ(wakes.count(), 1);
}

}  // namespace
}  // namespace ombric_core::preview_tests

namespace ombric_core::preview_tests {
namespace {

// Two features whose results are set by hand: the first leaves cubes a and b, the second is previewed.
struct HandResults {
  pp::Part part = pp::Part::new_();
  std::uint64_t first = 0, second = 0;
  // The cubes lie at x 0 to 1 and 2 to 3, so they do not touch. They stay as members so that tests
  // can put the same solids into other results.
  cadkernel::topo::Solid a = cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1}).value();
  cadkernel::topo::Solid b = cadkernel::ops::primitives::make_box({2, 0, 0}, {3, 1, 1}).value();

  HandResults() {
    // The kind does not matter here: the part is never rebuilt, and the features serve to provide
    // ids.
    first = part.add("Blocks", FK::Import{});
    second = part.add("Next", FK::Import{});
    // Only the first feature has a result, which makes its bodies the state before the second one.
    part.results = {result(first, {a, b}, {{first, 0}, {first, 1}})};
  }
  // The key at index i names the body at index i, so both lists must have the same order and
  // length; nothing checks this.
  static pp::FeatureResult result(std::uint64_t id, std::vector<cadkernel::topo::Solid> bodies,
                                  std::vector<fk::BodyKey> keys) {
    pp::FeatureResult r;
    r.feature_id = id;
    r.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::move(bodies));
    r.body_keys = std::move(keys);
    return r;
  }
};

TEST(PreviewSteps, ChangedBodiesCompletedAndTargetsPerTool) {
  HandResults h;
  const auto shifted = [](double dz) {
    cadkernel::math::Transform t;
    t.t = {0, 0, dz};
    return t;
  };
  // The two shifts lie on either side of the gap below which a body counts as unmoved: 1e-3 is
  // reported as a change, 1e-7 is not.
  const auto moved_b = h.b.transformed(shifted(1e-3));
  const auto nudged_b = h.b.transformed(shifted(1e-7));
  const fk::BodyKey ka{h.first, 0}, kb{h.first, 1}, kc{h.second, 0};

  // b moved beyond the gap; a unchanged; c new to the result.
  auto completed = pv::with_changes(h.part, HandResults::result(h.second, {h.a, moved_b, h.a}, {ka, kb, kc}));
  // The third body is the same solid as a, but its key did not exist before, so it is new and not
  // changed.
  EXPECT_EQ(completed.changed_keys, std::vector<fk::BodyKey>{kb});
  EXPECT_TRUE(pv::with_changes(h.part, HandResults::result(h.second, {h.a, nudged_b}, {ka, kb})).changed_keys.empty());
  // A result that lists its own changes keeps them.
  auto listed = HandResults::result(h.second, {h.a, moved_b}, {ka, kb});
  // The geometry would name kb; listing ka instead shows that the given list wins.
  listed.changed_keys = {ka};
  EXPECT_EQ(pv::with_changes(h.part, listed).changed_keys, std::vector<fk::BodyKey>{ka});
  // The first feature has nothing before it.
  EXPECT_TRUE(pv::with_changes(h.part, HandResults::result(h.first, {moved_b}, {kb})).changed_keys.empty());

  // a gone from the result, b changed: both acted on, once per tool that adds or cuts.
  auto tooled = HandResults::result(h.second, {moved_b}, {kb});
  tooled.changed_keys = {kb};
  tooled.tools = std::make_shared<const std::vector<std::pair<cadkernel::topo::Solid, fk::Mode>>>(
      std::vector<std::pair<cadkernel::topo::Solid, fk::Mode>>{
          {h.a, fk::Mode::Add}, {h.a, fk::Mode::Cut}, {h.a, fk::Mode::Add}, {h.a, fk::Mode::NewBody}});
  const auto targets = pv::targets(h.part, tooled);
  // The bodies acted on are ka and kb. Two Add tools list them twice, with duplicates kept, and
  // the one Cut tool lists them once; the NewBody tool only sets the flag.
  EXPECT_EQ(targets.joined, (std::vector<fk::BodyKey>{ka, kb, ka, kb}));
  EXPECT_EQ(targets.cut, (std::vector<fk::BodyKey>{ka, kb}));
  EXPECT_TRUE(targets.new_body);

  // Moved whole only for moving kinds, without tools, and when something moved.
  const FK move = FK::MoveBody{};
  auto moving = HandResults::result(h.second, {h.a, moved_b}, {ka, kb});
  moving.changed_keys = {kb};
  const auto whole = pv::moved_whole(h.part, move, moving);
  ASSERT_TRUE(whole);
  // Only b is carried, since a did not change. The first list holds bodies at their new place, the
  // second the same bodies before the move.
  ASSERT_EQ(whole->first.size(), 1U);
  ASSERT_EQ(whole->second.size(), 1U);
  EXPECT_EQ(whole->first[0].vertices, moved_b.vertices);
  EXPECT_EQ(whole->second[0].vertices, h.b.vertices);
  EXPECT_FALSE(pv::moved_whole(h.part, FK::Shell{}, moving));
  // No changed keys are listed, so even a moving kind has nothing to show.
  EXPECT_FALSE(pv::moved_whole(h.part, move, HandResults::result(h.second, {h.a, h.b}, {ka, kb})));
}

}  // namespace
}  // namespace ombric_core::preview_tests
