// Feature evaluation: which features run at all, the failure path with its plain sentences, and the search
// for the largest blend that fits.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/label.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/evaluate.hpp"
#include "named_box.hpp"
#include "part_fixture.hpp"

namespace ombric_part {
namespace {

using cadkernel::control::Control;
using feature::FeatureKind;
using part::FailureKind;
using part::FeatureError;
using part::Part;
using testing::NamedBox;

// Only the kind of status is tested here. Which feature caused the suppression is held apart from
// it in suppressed_by, so the tests check that on its own.
bool evaluated_suppressed(const part::FeatureResult& r) {
  return std::holds_alternative<part::Status::Suppressed>(r.status.value);
}

// A part whose first feature (id 1) is taken as built with the box as its one body, keyed 1.0.
Part eval_part_on_box(const NamedBox& box) {
  // The import is added but not run: its result is filled in by hand below, with the box's solid
  // as the one body. That result must sit at index 0, where the import sits in the feature list.
  auto part = Part::new_();
  part.add("Base", FeatureKind::import("base.step", {box.body}));
  part.results.resize(1);
  part.results[0].feature_id = 1;
  part.results[0].bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(1, box.body);
  // One key per body, in the same order as the bodies. The pair is the id of the feature that made
  // the body and a number within it, so this body appears as "body #1.0" in raw failure texts.
  part.results[0].body_keys = {{1, 0}};
  // This is an index, not an id. With 1, rebuild starts at the second feature and leaves the
  // hand-made result at 0 alone; the first test below therefore counts 6 rebuilt features out of
  // 7.
  part.first_changed = 1;
  return part;
}

// Each call makes an equal box with the same feature id, so a reference taken from one call also
// fits the box made by another. The largest-blend tests use it that way.
NamedBox eval_cube10() { return testing::named_box(1, {0, 0, 0}, {10, 10, 10}); }

TEST(EvaluateOutcomes, SuppressionAndUpstreamFailuresPassTheBodiesOn) {
  auto part = eval_part_on_box(eval_cube10());
  // datum takes the id of the feature it rests on, and 0 stands for none. Base has id 1, so the
  // features added here get 2 to 7 in order, and each one's result sits at its id less one.
  const auto a = part.add("A", testing::datum(0));   // 2: suppressed
  const auto b = part.add("B", testing::datum(a));   // 3: rests on a suppressed feature
  const auto c = part.add("C", testing::datum(b));   // 4: suppressed through b
  // 5: fails: its axis (world Z, where the XZ and YZ planes meet) crosses its plane.
  ombric_sketch::plane::SketchPlane xz, yz;
  // Each plane's axes are kept right-handed, x cross y giving the normal: here (1,0,0) × (0,0,-1)
  // = (0,1,0), with x left at its default. For yz below it is (0,1,0) × (0,0,1) = (1,0,0).
  xz.normal = {0, 1, 0};
  xz.y_axis = {0, 0, -1};
  yz.normal = {1, 0, 0};
  yz.x_axis = {0, 1, 0};
  yz.y_axis = {0, 0, 1};
  const feature::AxisRef along_z = feature::AxisRef::Planes{feature::Placement::Plane{xz}, feature::Placement::Plane{yz}};
  const auto d = part.add("D", FeatureKind::PlaneAngled{{}, along_z, 0.0});
  const auto e = part.add("E", testing::datum(d));   // 6: rests on a failed feature
  const auto g = part.add("G", testing::datum(99));  // 7: rests on a deleted feature
  // Only A is switched off. B and C carry no flag of their own, so their suppressed state has to
  // come out of the rebuild, by following what they rest on.
  ASSERT_TRUE(part.set_suppressed(a, true));
  part.rebuild();
  ASSERT_EQ(part.results.size(), 7U);
  // The address is compared, not the contents. A suppressed or failed feature hands on the very
  // list it was given, so the features after it still have bodies to work on.
  const auto* box_bodies = part.results[0].bodies.get();
  for (const auto& r : part.results) {
    EXPECT_EQ(r.bodies.get(), box_bodies) << r.feature_id;  // shared, never copied
    EXPECT_EQ(r.body_keys, (std::vector<feature::BodyKey>{{1, 0}})) << r.feature_id;
  }

  EXPECT_TRUE(evaluated_suppressed(part.results[1]));
  // An empty suppressed_by means the feature is switched off itself. A value names the feature at
  // the root of the chain, which is why C names A and not its direct parent B.
  EXPECT_EQ(part.results[1].suppressed_by, std::nullopt);
  EXPECT_TRUE(evaluated_suppressed(part.results[2]));
  EXPECT_EQ(part.results[2].suppressed_by, a);
  EXPECT_TRUE(evaluated_suppressed(part.results[3]));
  EXPECT_EQ(part.results[3].feature_id, c);
  EXPECT_EQ(part.results[3].suppressed_by, a);  // taken over from b
  EXPECT_FALSE(part.results[3].error);

  ASSERT_TRUE(part.results[4].error);
  EXPECT_EQ(part.results[4].error->kind, FailureKind::Failed);
  EXPECT_EQ(part.results[4].error->message, "pick an axis lying in the plane, e.g. an edge of the face");
  EXPECT_EQ(part.results[4].error->dependents, (std::vector<std::uint64_t>{e}));

  // The failed dependency stops the feature before its own builder, which would fail otherwise.
  const auto& upstream = part.results[5];
  ASSERT_TRUE(upstream.error);
  EXPECT_EQ(upstream.error->kind, FailureKind::UpstreamFailed);
  EXPECT_EQ(upstream.error->upstream, d);
  EXPECT_EQ(upstream.error->message, "depends on D, which failed; fix that first");
  // The status repeats the error's sentence, so the two must be set together.
  EXPECT_EQ(upstream.status, part::Status(part::Status::Error{upstream.error->message}));

  EXPECT_EQ(part.results[6].feature_id, g);
  ASSERT_TRUE(part.results[6].error);
  EXPECT_EQ(part.results[6].error->kind, FailureKind::ReferenceLost);
  EXPECT_EQ(part.results[6].error->upstream, 99U);
  // Six is everything from first_changed on, suppressed features included. The names after it are
  // those with an error, so A, B and C are not listed.
  EXPECT_EQ(part.rebuild_summary(), "Rebuilt 6 features; D, E, G failed");
}

TEST(EvaluateOutcomes, SuppressedDependencyAfterTheFeatureIsLeftToTheUpstreamCheck) {
  auto part = eval_part_on_box(eval_cube10());
  // B takes next_id, which is 2, and rests on id 3, the id A gets on the next line. The reference
  // thus points forward in the list.
  const auto b = part.add("B", testing::datum(part.next_id + 1));
  const auto a = part.add("A", testing::datum(0));
  ASSERT_TRUE(part.set_suppressed(a, true));
  part.rebuild();
  ASSERT_TRUE(part.results[1].error);
  EXPECT_EQ(part.results[1].feature_id, b);
  // The order is judged before the suppression: although A is suppressed, B gets an error for
  // naming a later feature and is not counted as suppressed through it.
  EXPECT_EQ(part.results[1].error->kind, FailureKind::OutOfOrder);
  EXPECT_TRUE(evaluated_suppressed(part.results[2]));
}

TEST(EvaluateOutcomes, BadBoundNumberNamesItsSlot) {
  auto part = eval_part_on_box(eval_cube10());
  const auto a = part.add("A", testing::datum(0));
  // modify accepts the text although no parameter is called "nowhere". The expression is worked
  // out when the feature is evaluated, and that is where the failure shows.
  ASSERT_TRUE(part.modify(a, [](feature::Feature& f) { f.bindings["offset"] = "nowhere * 2"; }));
  // evaluate takes the position in the feature list, so 1 is feature A with id 2. It is called
  // directly, without a rebuild, and starts from the bodies in results[0].
  const auto r = part.evaluate(1, part.state.features[1], part.param_quantities(), Control{});
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->kind, FailureKind::BadValue);
  EXPECT_EQ(r.error->note, "offset");
  EXPECT_EQ(r.bodies.get(), part.results[0].bodies.get());
}

// Both calls start from the same bodies and the same parameter values, so a difference could only
// come from something the first call left behind. The bodies are again compared by address.
TEST(EvaluateOutcomes, SameFeatureTwiceGivesEqualResults) {
  auto part = eval_part_on_box(eval_cube10());
  part.add("A", testing::datum(0));
  const auto q = part.param_quantities();
  const auto r1 = part.evaluate(1, part.state.features[1], q, Control{});
  const auto r2 = part.evaluate(1, part.state.features[1], q, Control{});
  EXPECT_EQ(r1.status, r2.status);
  EXPECT_EQ(r1.error, r2.error);
  EXPECT_EQ(r1.warnings, r2.warnings);
  EXPECT_EQ(r1.body_keys, r2.body_keys);
  EXPECT_EQ(r1.bodies.get(), r2.bodies.get());
}

// One feature of each kind a sentence rule reads, named after its row.
struct EvalSentencePart {
  // Members are initialised in the order they are declared, so part has to stay first: each id
  // below comes from adding a feature to it. No rebuild runs, so these features exist with their
  // values but have no results.
  Part part = eval_part_on_box(eval_cube10());
  std::uint64_t extrude = part.add("Boss", testing::extrude(1));
  std::uint64_t sweep = part.add("Sweep 1", FeatureKind::Sweep{});
  std::uint64_t shell = part.add("Shell 1", FeatureKind::Shell{{}, 2.0});
  std::uint64_t fillet = part.add("Round", testing::fillet(1, 1, 3.0));
  std::uint64_t plain_hole = part.add("Hole 1", testing::hole(6.0, 8.0, 1));
  // The counterbore's width of 5 is less than the hole's 6, the two numbers the "too narrow"
  // sentence quotes. Hole 1 has the same hole and no counterbore, so the rule has nothing to quote
  // there.
  std::uint64_t bored_hole = [this] {
    auto k = testing::hole(6.0, 8.0, 1);
    k.as<FeatureKind::Hole>()->spec.counterbore = std::pair{5.0, 2.0};
    return part.add("Hole 2", k);
  }();

  // The id must belong to the part, since the result of index is used unchecked. The raw text goes
  // through from_message first, as a kernel error would, and plain_failure then turns it into the
  // sentence for that feature.
  FeatureError failure(std::uint64_t id, std::string text) const {
    const std::size_t at = *part.index(id);
    return part.plain_failure(at, part.state.features[at], part.param_quantities(),
                              FeatureError::from_message(std::move(text)), Control{});
  }
};

TEST(FailureSentences, OneRowPerRule) {
  const EvalSentencePart s;
  struct SentenceRow {
    std::uint64_t feature;
    std::string in;
    std::string out;
  };
  // A rule needs both the right text and the right kind of feature. "the path folds back" gets its
  // own sentence on a sweep, but not behind "combining with the parts:", where the general
  // sentence is used. Numbers come from the feature and not from the text: 2 mm is the shell's
  // thickness, 3 mm the fillet's size. Without a rule, the reason after "invalid input:" is
  // quoted, while an unknown "operation failed:" reason is left out of the sentence.
  const SentenceRow rows[] = {
      {s.extrude, "operation failed: the tool can't tell whether it only touches Base or overlaps it",
       "Boss can't be made: it can't tell whether it only touches Base or overlaps it (what they share where they "
       "meet couldn't be worked out), so it won't guess whether to change Base."},
      {s.sweep, "operation failed: the path folds back",
       "Sweep 1 can't be made: the path doubles back on itself where two of its curves meet, so the sweep would run "
       "back into itself. Turn the path less sharply there, or round the corner with an arc."},
      {s.sweep, "operation failed: invalid solid after the sweep",
       "Sweep 1 can't be made: the profile is too big for the path's tightest bend or corner, so the sweep would "
       "run into itself. Make the bend wider or the profile smaller."},
      {s.sweep, "operation failed: combining with the parts: the path folds back",
       "Sweep 1 can't be made with these values. Try other values or pick other references."},
      {s.extrude, "non-manifold result: two cubes share an edge",
       "Boss would leave shapes touching only along an edge, with no thickness there. Move or resize one so they "
       "overlap or stay apart."},
      {s.shell, "operation failed: the wall collapses",
       "Shell 1 can't be made: the thickness (2 mm) is more than the part's shape allows here. Try a smaller "
       "thickness."},
      {s.fillet, "operation failed: the face collapses",
       "Round can't be made: the size is more than the part's shape allows here. Try a smaller size."},
      {s.extrude, "invalid input: the profile crosses the revolution axis",
       "Boss can't be made: the profile crosses the axis it turns about. Pick an axis along the profile's edge or "
       "beside it."},
      {s.extrude, "invalid input: sections need the same number of segments",
       "Boss can't be made: its sections have different numbers of edges. Give each section the same number of "
       "edges."},
      {s.fillet, "operation failed: blend size exceeds the adjacent face",
       "Round can't be made: the size (3 mm) is more than the faces next to the edge allow. Try a smaller size."},
      {s.bored_hole, "invalid input: the counterbore is too narrow",
       "Hole 2 can't be made: the counterbore (⌀5 mm) is no wider than the hole (⌀6 mm). Make the counterbore "
       "wider or the hole smaller."},
      {s.plain_hole, "invalid input: the counterbore is too narrow", "Hole 1 can't be made: the counterbore is too narrow."},
      {s.extrude, "invalid input: x", "Boss can't be made: x."},
      {s.extrude, "operation failed: invalid profile: open loop", "Boss can't be made: open loop."},
      {s.extrude, "operation failed: no luck",
       "Boss can't be made with these values. Try other values or pick other references."},
  };
  for (const auto& row : rows) {
    const auto e = s.failure(row.feature, row.in);
    EXPECT_EQ(e.message, row.out) << row.in;
    EXPECT_EQ(e.detail, row.in);  // the original, kept
  }
}

TEST(FailureSentences, TextsWithoutKernelPrefixAndWhatIsKept) {
  const EvalSentencePart s;
  // Without a kernel prefix the first line stays as the message and the lines after it become the
  // detail. A reworded text, as in the rows above, keeps its whole original in the detail instead.
  auto e = s.failure(s.extrude, "sketch profile: the loop is open\nat entity 4");
  EXPECT_EQ(e.message, "sketch profile: the loop is open");
  EXPECT_EQ(e.detail, "at entity 4");
  EXPECT_EQ(e.kind, FailureKind::SketchProblem);

  // Feature and body numbers are replaced by names in both places. The backquotes are dropped from
  // the sentence but stay around the name in the detail.
  e = s.failure(s.extrude, "invalid input: `feature #1` is bad\nat body #1.0");
  EXPECT_EQ(e.message, "Boss can't be made: Base is bad.");
  EXPECT_EQ(e.detail, "invalid input: `Base` is bad\nat Base");

  e = s.failure(s.extrude, "no `feature #1` here");
  EXPECT_EQ(e.message, "no Base here");
  EXPECT_EQ(e.detail, std::nullopt);

  // Upstream, note and kind are carried; the dependents are the feature's.
  auto first = FeatureError::from_message("reference lost: the face");
  // These fields are set by hand after from_message, so nothing in the text could produce them
  // again. If plain_failure built a new error without copying them, the checks below would fail.
  first.upstream = 7;
  first.note = "depth";
  first.kind = FailureKind::UpstreamSuppressed;
  e = s.part.plain_failure(0, s.part.state.features[0], s.part.param_quantities(), first, Control{});
  EXPECT_EQ(e.upstream, 7U);
  EXPECT_EQ(e.note, "depth");
  EXPECT_EQ(e.kind, FailureKind::UpstreamSuppressed);
  EXPECT_EQ(e.dependents, s.part.dependents(1));
  // Without this check, the comparison above would also hold for two empty lists.
  EXPECT_FALSE(e.dependents.empty());

  // A feature being created is "This …".
  feature::Feature fresh;
  // Id 77 is not in the part, so there is no name to use and the sentence takes its word from the
  // kind. Nothing can rest on it either, hence the empty dependents.
  fresh.id = 77;
  fresh.kind = testing::fillet(1, 1, 3.0);
  e = s.part.plain_failure(1, fresh, s.part.param_quantities(), FeatureError::from_message("invalid input: x"),
                           Control{});
  EXPECT_EQ(e.message, "This fillet can't be made: x.");
  EXPECT_TRUE(e.dependents.empty());
}

// A fillet of the edges on the box, too big for them, as the blend builder reports it.
struct EvalTooBig {
  // box must be declared before part: the constructor moves its argument into box, and part is
  // then built from that member, not from the emptied argument.
  NamedBox box;
  Part part;
  std::uint64_t id = 0;

  EvalTooBig(NamedBox b, std::vector<feature::EdgeRef> edges, double size, feature::LengthUnit unit)
      : box(std::move(b)), part(eval_part_on_box(box)) {
    // The size is quoted as it stands, with the unit's word after it: 20.0 reads "20 mm" in one
    // part and "20 in" in another, with no conversion.
    part.state.meta.units = unit;
    id = part.add("", FeatureKind::Blend{feature::BlendKind::Fillet, std::move(edges), size});
  }
  // The text is fixed, whatever the size, and its second line is what ends up as the detail. The
  // search for a size that fits runs inside plain_failure, on the bodies in results[0] and under
  // the given control.
  FeatureError failure(const Control& control = {}) const {
    return part.plain_failure(1, part.state.features[1], part.param_quantities(),
                              FeatureError::from_message("the fillet (20) is too big for the faces beside these edges; "
                                                         "try a smaller size\nblend size exceeds the adjacent face"),
                              control);
  }
};

// Asks the kernel directly, apart from the search under test. The edge must resolve on the box, as
// the result is used unchecked.
bool eval_fillet_fits(const NamedBox& box, const feature::EdgeRef& edge, double r) {
  const auto at = refs::resolve_edge({&box.body, 1}, edge);
  const std::size_t e = at->index;
  return cadkernel::ops::blend::fillet(box.body, {&e, 1}, r).has_value();
}

TEST(LargestBlend, OneEdgeOfATenMillimetreBlock) {
  using namespace testing;
  const EvalTooBig t(eval_cube10(), {eval_cube10().edge(PX, PZ)}, 20.0, feature::LengthUnit::Millimeter);
  const auto e = t.failure();
  ASSERT_TRUE(e.largest);
  const double l = *e.largest;
  // Two significant digits, a size the kernel takes, and below the block's face width it cannot exceed.
  const double p = std::pow(10.0, std::floor(std::log10(l)) - 1.0);
  // p is the place of the second digit. For 9.9 it is 0.1, and 99 of them give 9.9 back; for 10 it
  // is 1.
  EXPECT_NEAR(std::round(l / p) * p, l, 1e-9 * l);
  EXPECT_TRUE(eval_fillet_fits(t.box, t.box.edge(PX, PZ), l));
  EXPECT_LE(l, 10.0);
  EXPECT_GE(l, 5.0);  // half the size failed at most once more than needed
  const auto fit = part::largest_blend(*t.part.results[0].bodies, *t.part.state.features[1].kind.as<FeatureKind::Blend>(),
                                       Control{});
  ASSERT_TRUE(fit);
  EXPECT_LE(l, fit->fits);
  // Cutting to two digits loses less than a tenth. The worst case is just under 1.1, which becomes
  // 1.0 and keeps about 0.91 of the size.
  EXPECT_GT(l, fit->fits * 0.9 - 1e-12);
  EXPECT_TRUE(eval_fillet_fits(t.box, t.box.edge(PX, PZ), fit->fits));

  const std::string named = label::between(t.part.face_label(t.box.face(PX)), t.part.face_label(t.box.face(PZ)));
  EXPECT_EQ(e.message, "A fillet of 20 mm is too large for " + named + "; the largest that fits is " +
                           callout::shown(l) + " mm");
  EXPECT_EQ(e.culprits, (std::vector<feature::FaceRef>{t.box.face(PX), t.box.face(PZ)}));
  EXPECT_EQ(e.detail, "blend size exceeds the adjacent face");
}

TEST(LargestBlend, EdgesAtFaultAndTheInchWord) {
  using namespace testing;
  // The +y face is 10 wide in x and 30 long in z, and the other sides are 30 by 30. A radius of 20
  // is therefore too big only for edges from which this face reaches just 10 across.
  const auto box = named_box(1, {0, 0, 0}, {10, 30, 30});
  // Both long edges of the 10 wide face fail alone: "its 2 edges".
  const EvalTooBig both(box, {box.edge(PX, PY), box.edge(NX, PY)}, 20.0, feature::LengthUnit::Inch);
  const auto e = both.failure();
  ASSERT_TRUE(e.largest) << e.message;
  EXPECT_TRUE(e.message.starts_with("A fillet of 20 in is too large for its 2 edges; the largest that fits is "))
      << e.message;
  EXPECT_TRUE(e.message.ends_with(" in")) << e.message;
  // Two faces for each edge at fault, without merging: the +y face lies beside both edges and is
  // counted twice.
  EXPECT_EQ(e.culprits.size(), 4U);

  // Only the edge on the narrow face fails alone.
  const EvalTooBig one(box, {box.edge(PY, PZ), box.edge(PX, PY)}, 20.0, feature::LengthUnit::Millimeter);
  const auto f = one.failure();
  ASSERT_TRUE(f.largest) << f.message;
  // The edge between +y and +z has 30 of room on both faces, so 20 fits there and its faces are
  // not blamed.
  EXPECT_EQ(f.culprits, (std::vector<feature::FaceRef>{box.face(PX), box.face(PY)})) << f.message;
}

TEST(LargestBlend, NothingFitsOrAStopLeavesTheFirstFailure) {
  using namespace testing;
  const auto first = FeatureError::from_message(
      "the fillet (20) is too big for the faces beside these edges; try a smaller size\nblend size exceeds the "
      "adjacent face");
  // Even a 64th is too big on a sliver: the failure stands.
  const auto sliver = named_box(1, {0, 0, 0}, {0.1, 0.1, 10});
  // A 64th of 2000 is 31.25, still far above faces that are 0.1 wide.
  const EvalTooBig tiny(sliver, {sliver.edge(PX, PY)}, 2000.0, feature::LengthUnit::Millimeter);
  auto e = tiny.failure();
  EXPECT_EQ(e.message, first.message);
  EXPECT_EQ(e.largest, std::nullopt);
  EXPECT_TRUE(e.culprits.empty());

  // A raised stop flag ends the search between trials with the failure as first found.
  const EvalTooBig t(eval_cube10(), {eval_cube10().edge(PX, PZ)}, 20.0, feature::LengthUnit::Millimeter);
  Control stopped;
  // The flag is already up before the search starts, so no trial gets to give a size.
  stopped.cancel = std::make_shared<std::atomic<bool>>(true);
  e = t.failure(stopped);
  EXPECT_EQ(e.message, first.message);
  EXPECT_EQ(e.largest, std::nullopt);
  EXPECT_EQ(part::largest_blend(*t.part.results[0].bodies, *t.part.state.features[1].kind.as<FeatureKind::Blend>(),
                                stopped),
            std::nullopt);
}

TEST(LargestBlend, TwoDigitsDown) {
  struct DigitsRow {
    double in;
    double out;
  };
  // The cut is downward even when the nearest value lies above: 9.98 is 99.8 tenths, which becomes
  // 99 and so 9.9, not 10. Sizes that already have two digits or fewer must come back unchanged.
  // The comparison is exact, so the result has to be the same double as the written number.
  const DigitsRow rows[] = {{9.98, 9.9}, {10.0, 10.0}, {0.0123, 0.012}, {123.4, 120.0}, {5.0, 5.0}, {0.4567, 0.45}};
  for (const auto& row : rows) EXPECT_EQ(part::two_digits_down(row.in), row.out) << row.in;
}

}  // namespace
}  // namespace ombric_part
