// Labels of selected items and picks (with the part a pick lies on), labels before a feature from one
// cached rebuild, plain sentences of kernel errors, the extrude preview's arrow and base, problem
// sentences, and the health record: its equality, a failed design never healthy, repairs.
#include <gtest/gtest.h>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/receipts.hpp"
#include "ombric_sketch/model.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"

namespace engine_labels_test {

namespace design = tarnel_fe::engine::design;
namespace it = ombric_core::selection::item;
using cadkernel::math::BBox;
using cadkernel::math::Vec3;
using design::DesignDoc;
using ombric_core::selection::Pick;
using ombric_part::feature::FaceRef;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

TEST(DesignPlain, RewritesKernelSentences) {
  // The bytes C2 B7 are the middle dot in UTF-8. It replaces the colon after the head and the
  // stops between sentences, the letter after it is lowered, and closing stops go. Colons later in
  // a sentence stay, as in "Extrude: right face". A reason with "needs at least" loses its head
  // and gets a capital. A zero area message keeps the text before its first colon, in its own
  // case, and swaps the rest for fixed advice, so "x: y" disappears.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"Fillet 1 can't be made: The radius is too big. Try less.",
       "Fillet 1 can't be made \xC2\xB7 the radius is too big \xC2\xB7 try less"},
      {"Pattern 1 can't be made: needs at least 2 instances.", "Needs at least 2 instances"},
      {"Fillet can't be made: the edge between Extrude: right face and Fillet: round face is smooth, the faces meet "
       "with no corner to round. Pick only sharp edges",
       "Fillet can't be made \xC2\xB7 the edge between Extrude: right face and Fillet: round face is smooth, the faces "
       "meet with no corner to round \xC2\xB7 pick only sharp edges"},
      {"Fillet 2: face has zero area",
       "Fillet 2 \xC2\xB7 a face it leaves would have no area \xC2\xB7 try a smaller radius, or fewer edges"},
      {"zero area everywhere: x: y",
       "zero area everywhere \xC2\xB7 a face it leaves would have no area \xC2\xB7 try a smaller radius, or fewer edges"},
      {"Shell 1 can't be made: ...", "Shell 1 can't be made \xC2\xB7 "},
      {"Pattern 2 can't be made: ...needs at least 2.", "...needs at least 2"},
      {"\xC3\x9F" "x", "SSx"},               // ß upper-cases to two letters
      {"\xC3\xA9tage", "\xC3\x89tage"},      // é → É
      {"already Upper", "Already Upper"},
      {"", ""},
  };
  // The input is printed on a mismatch, which tells which row failed.
  for (const auto& [in, want] : table) EXPECT_EQ(design::plain(in), want) << in;
}

TEST(DesignArrow, BlindExtrudesPointAlongTheirSignedDepth) {
  const BBox box{{0, 0, 0}, {10, 20, 30}};
  struct ArrowCase {
    double depth;
    bool reverse;
    Vec3 at;
    Vec3 direction;
  };
  // The arrow starts at the box centre (5, 10, 15), moved by the half extent along its direction.
  // With normal +z the half extent is 15, so it starts at z 30 pointing up or at z 0 pointing
  // down. A negative depth and the reverse flag each flip the direction, so the two together
  // cancel out, as in the third row.
  const ArrowCase cases[] = {
      {5.0, false, {5, 10, 30}, {0, 0, 1}},
      {-5.0, false, {5, 10, 0}, {0, 0, -1}},
      {-5.0, true, {5, 10, 30}, {0, 0, 1}},
      {5.0, true, {5, 10, 0}, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    ombric_part::feature::Feature f;
    FeatureKind::ExtrudeEnds ex;
    ex.forward = ombric_part::feature::Extent::Blind{c.depth};
    ex.reverse = c.reverse;
    f.kind = FeatureKind(std::move(ex));
    const auto arrow = design::Shown::arrow_of(f, {0, 0, 1}, box);
    ASSERT_TRUE(arrow) << c.depth;
    EXPECT_EQ(arrow->at, c.at) << c.depth << c.reverse;
    EXPECT_EQ(arrow->direction, c.direction) << c.depth << c.reverse;
    // The length is the size of the depth without its sign: a depth of -5 also gives 5.
    EXPECT_EQ(arrow->length, 5.0);
  }
  // A sideways normal: the half extent is taken along it.
  ombric_part::feature::Feature side;
  FeatureKind::ExtrudeEnds ex;
  ex.forward = ombric_part::feature::Extent::Blind{2.0};
  side.kind = FeatureKind(ex);
  // Along -y the half extent is 10, so the start moves from the centre's y of 10 to 0, while x and
  // z stay at the centre.
  EXPECT_EQ(design::Shown::arrow_of(side, {0, -1, 0}, box)->at, (Vec3{5, 0, 15}));
  // Other end conditions and kinds give no arrow.
  ex.forward = ombric_part::feature::Extent::ThroughAll{};
  // The feature holds its own copy of the kind, so a change to ex has to be wrapped and assigned
  // again to take effect.
  side.kind = FeatureKind(ex);
  EXPECT_FALSE(design::Shown::arrow_of(side, {0, 0, 1}, box));
  side.kind = FeatureKind(FeatureKind::Datum{});
  EXPECT_FALSE(design::Shown::arrow_of(side, {0, 0, 1}, box));

  // The base: the eight corners flattened onto the plane a depth behind the arrow's point.
  const design::Arrow up{{5, 10, 30}, {0, 0, 1}, 5.0};
  // The plane lies at 30 - 5 = 25, the arrow's point less its length along the direction.
  const auto base = design::Shown::base_of(up, box);
  ASSERT_EQ(base.size(), 8u);
  // Bit 0 of the index picks the x side and bit 1 the y side, so corner 3 is (10, 20, 25). The
  // flattening removes the difference in z, so corners 4 to 7 land on corners 0 to 3.
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(base[k].z, 25.0);
    EXPECT_EQ(base[k].x, (k & 1U) != 0 ? 10.0 : 0.0);
    EXPECT_EQ(base[k].y, (k & 2U) != 0 ? 20.0 : 0.0);
  }
}

TEST(DesignArrow, OnlyAShownChangeOfAnExtrudeOnABuiltSketchHasOne) {
  Part part = Part::new_();
  // A preview that ended in a failure has no solid to measure, so it gives neither an arrow nor a
  // base.
  design::Shown failed{ombric_core::preview::Failure{std::nullopt, "no", {}}, {}};
  EXPECT_FALSE(failed.arrow(part));
  EXPECT_TRUE(failed.base(part).empty());
  auto change = std::make_shared<ombric_core::preview::Change>();
  // The change carries a real box, so the missing arrow below comes from the unknown sketch and
  // not from an empty preview.
  change->added = ombric_core::scene::Scene::from_solids(
      std::vector{*cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30})}, {0, 0, 0});
  ombric_part::feature::Feature f;
  FeatureKind::ExtrudeEnds ex;
  ex.sketch = 77;  // not in the part
  ex.forward = ombric_part::feature::Extent::Blind{5.0};
  f.kind = FeatureKind(ex);
  const design::Shown shown{std::shared_ptr<const ombric_core::preview::Change>(change), f};
  EXPECT_FALSE(shown.arrow(part));
}

// An import feature holding a stamped box, the body named as a part; and a user-named import beside it.
struct LabelledPart {
  // Both features stay in one part so that a label taken from the wrong owner shows up as a wrong
  // name.
  Part part = Part::new_();
  std::uint64_t plain_id = 0;
  std::uint64_t named_id = 0;
  FaceRef plain_face, named_face;

  // The results are written by hand instead of being rebuilt, because the import features here
  // carry no bodies of their own.
  LabelledPart() {
    // An empty name leaves the feature with its automatic label, which is the case where the name
    // of the part can stand in for it.
    plain_id = part.add("", FeatureKind::Import{});
    named_id = part.add("Boss", FeatureKind::Import{});
    std::vector<std::uint64_t> local_a, local_b;
    // Stamping marks the faces as made by this feature and fills local_a with their local ids. A
    // face reference is the feature id plus one of these ids, which is how plain_face is put
    // together below.
    auto a = ombric_part::part::stamp_new(plain_id, {}, *cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1}),
                                          0, local_a);
    auto b = ombric_part::part::stamp_new(named_id, {}, *cadkernel::ops::primitives::make_box({5, 0, 0}, {6, 1, 1}),
                                          0, local_b);
    plain_face = FaceRef{plain_id, local_a[0], {}};
    named_face = FaceRef{named_id, local_b[0], {}};
    ombric_part::part::FeatureResult first;
    first.feature_id = plain_id;
    first.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::vector{a});
    first.stamped = local_a;
    first.body_keys = {{plain_id, 0}};
    ombric_part::part::FeatureResult second;
    second.feature_id = named_id;
    // A result holds the bodies standing after its feature, not just the new ones, so the second
    // has the first box as well. The body keys follow the same order as the bodies: the first key
    // belongs to a, the second to b.
    second.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::vector{a, b});
    second.stamped = local_b;
    second.body_keys = {{plain_id, 0}, {named_id, 0}};
    part.results = {first, second};
    // Matches the two results assigned above; the two have to be changed together.
    part.evaluated = 2;
    // The name is given to a body key, so it comes after the results that introduce the key.
    // EXPECT is used because a fatal assertion can't be used in a constructor.
    EXPECT_TRUE(part.set_part_name({plain_id, 0}, "Lid").has_value());
  }
};

TEST(DesignLabels, ItemsByKindAndPicksByThePartTheyLieOn) {
  const LabelledPart lp;
  // The document is built without being started, so the labels come from the results made by hand
  // in LabelledPart.
  auto d = DesignDoc::unstarted(lp.part);
  const std::string plain_label = d.part().feature_label(lp.plain_id);
  const std::string face_label = d.part().face_label(lp.plain_face);
  // This must hold before the next check cuts the label: the cut skips the feature's label plus
  // two characters, the colon and the space.
  ASSERT_EQ(face_label.rfind(plain_label + ": ", 0), 0u) << face_label;
  // The unnamed feature's label gives way to the part's name: what follows the colon stays, and
  // "Lid" stands in front.
  EXPECT_EQ(d.label(it::Item::Pick{Pick{Pick::Face{lp.plain_face}}}),
            std::optional<std::string>("Lid: " + face_label.substr(plain_label.size() + 2)));
  // A feature the user named keeps its name.
  EXPECT_EQ(d.label(it::Item::Pick{Pick{Pick::Face{lp.named_face}}}), d.part().face_label(lp.named_face));
  EXPECT_EQ(d.label(it::Item::Axis{ombric_core::form::WorldAxis::Y}), std::optional<std::string>("Y axis"));
  EXPECT_EQ(d.label(it::Item::Axis{ombric_core::form::WorldAxis::Z}), std::optional<std::string>("Z axis"));
  EXPECT_EQ(d.label(it::Item::Feature{lp.named_id}), std::optional<std::string>("Boss"));
  EXPECT_EQ(d.label(it::Item::Region{lp.named_id, {}}), std::optional<std::string>("Boss: region"));
  EXPECT_EQ(d.label(it::Item::Body{{lp.plain_id, 0}}), std::optional<std::string>("Lid"));
  EXPECT_EQ(d.label(it::Item::Parameter{"width"}), std::optional<std::string>("width"));
  EXPECT_EQ(d.label(it::Item::Plane{it::PlaneItem::Datum{lp.named_id}}), std::optional<std::string>("Boss"));
  // Standard planes, mates and views give no label here, so callers have to handle an empty
  // result.
  EXPECT_EQ(d.label(it::Item::Plane{it::PlaneItem::Standard{}}), std::nullopt);
  EXPECT_EQ(d.label(it::Item::Mate{1}), std::nullopt);
  EXPECT_EQ(d.label(it::Item::View{1}), std::nullopt);
  // Entities of a feature that is not a sketch are curves; points are points.
  EXPECT_EQ(d.label(it::Item::SketchEntity{{lp.named_id, it::SketchWhat::Entity{3}}}),
            std::optional<std::string>("Boss: curve"));
  EXPECT_EQ(d.label(it::Item::SketchEntity{{lp.named_id, it::SketchWhat::Point{3}}}),
            std::optional<std::string>("Boss: point"));
}

TEST(DesignLabels, SketchEntitiesByTheirKind) {
  Part part = Part::new_();
  ombric_sketch::model::Sketch sketch;
  // The ids are taken before the sketch is moved into the part; the entities keep them there,
  // which the labels below rely on.
  const auto line = sketch.add_line(0, 0, 1, 0);
  const auto circle = sketch.add_circle(0, 0, 2.0);
  const auto id = part.add_sketch("Outline", std::move(sketch), {});
  auto d = DesignDoc::unstarted(part);
  EXPECT_EQ(d.label(it::Item::SketchEntity{{id, it::SketchWhat::Entity{line}}}),
            std::optional<std::string>("Outline: line"));
  EXPECT_EQ(d.label(it::Item::SketchEntity{{id, it::SketchWhat::Entity{circle}}}),
            std::optional<std::string>("Outline: circle"));
  // An id the sketch doesn't have falls back to the general word instead of failing.
  EXPECT_EQ(d.label(it::Item::SketchEntity{{id, it::SketchWhat::Entity{9999}}}),
            std::optional<std::string>("Outline: curve"));
}

TEST(DesignLabels, LabelsBeforeAFeatureShareOneRebuildPerGeneration) {
  Part part = Part::from_named_bodies("", {{*cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1}), "Lid"}});
  const auto import_id = part.state.features[0].id;
  // Added behind the import, so the design before it still holds the face that is picked below.
  const auto later = part.add("Later", FeatureKind(FeatureKind::Datum{}));
  part.rebuild();
  auto d = DesignDoc::unstarted(part);
  const FaceRef face{import_id, 0, {}};
  const it::Item pick = it::Item::Pick{Pick{Pick::Face{face}}};
  // No feature has this id, so there is no point in the history to look back from.
  EXPECT_EQ(d.label_before(12345, pick), std::nullopt);
  // A feature is not part of the design that comes before it, so it has no label there.
  EXPECT_EQ(d.label_before(later, it::Item::Feature{later}), std::nullopt);
  const auto first = d.label_before(later, pick);
  ASSERT_TRUE(first);
  ASSERT_TRUE(d.rolled_back);
  const auto cached = d.rolled_back->part;
  // Later is the second feature, so rolling back to 1 keeps just the import in front of it.
  EXPECT_EQ(cached->state.rollback, std::optional<std::uint64_t>(1));
  EXPECT_EQ(d.label_before(later, pick), first);
  EXPECT_EQ(d.rolled_back->part, cached);  // the same rebuild served both
  // An unchanged part still counts as a new generation after this call: the label comes out the
  // same, but from a new rebuild.
  d.doc.changed();
  EXPECT_EQ(d.label_before(later, pick), first);
  EXPECT_NE(d.rolled_back->part, cached);
}

// A command whose feature is fixed, for problem sentences of a preview already shown.
struct ProblemMaker final : tarnel_fe::engine::command::Maker {
  // Held as a whole so that same can compare two makers by the feature they give.
  ombric_part::feature::Feature made;
  explicit ProblemMaker(ombric_part::feature::Feature f) : made(std::move(f)) {}
  // Ignores the part and can't fail, so any problem sentence in the test comes from the state set
  // by hand.
  std::expected<ombric_part::feature::Feature, std::string> feature(const Part&) const override { return made; }
  bool same(const tarnel_fe::engine::command::Maker& other) const override {
    // The cast gives null for a maker of another type, which then counts as different.
    const auto* o = dynamic_cast<const ProblemMaker*>(&other);
    return o != nullptr && o->made == made;
  }
};

TEST(DesignProblem, TheCommandsOwnMessageThenThePreviewFailureThenAnEmptyCut) {
  const LabelledPart lp;
  auto d = DesignDoc::unstarted(lp.part);
  ombric_part::feature::Feature cut;
  FeatureKind::ExtrudeEnds ex;
  ex.mode = ombric_part::feature::Mode::Cut;
  cut.kind = FeatureKind(ex);
  cut.id = 40;
  const tarnel_fe::engine::command::Command cmd{.title = "Extrude", .maker = std::make_shared<const ProblemMaker>(cut)};
  // These three fields stand in for a finished preview: the same command, at the part's present
  // revision, with the feature it made. If one of them did not match, the result in shown would
  // not count as the answer to this command.
  d.previewed = cmd;
  d.previewed_at = d.part().revision;
  d.preview_feature = cut;
  // A failure naming a face of the unnamed import: its first line, the part's name put in, made plain.
  const std::string label = d.part().feature_label(lp.plain_id);
  // The message shows three steps at once. Text from the line break on is dropped, the automatic
  // label of the import turns into "Lid" because the failure names one of its faces, and the rest
  // gets its middle dots and loses the last stop.
  d.shown = design::Shown{ombric_core::preview::Failure{std::nullopt,
                                                        label + ": wall can't be made: It is too thin. Try 2 mm.\r\n"
                                                                "second line",
                                                        {lp.plain_face}},
                          cut};
  EXPECT_EQ(d.problem_of(cmd),
            std::optional<std::string>("Lid: wall can't be made \xC2\xB7 it is too thin \xC2\xB7 try 2 mm"));
  // The command's own message wins while the failure is still in shown; clearing it afterwards
  // lets the preview speak again.
  d.problem = "pick a face";
  EXPECT_EQ(d.problem_of(cmd), std::optional<std::string>("pick a face"));
  d.problem.reset();
  // A cut that removes nothing.
  d.shown = design::Shown{std::make_shared<const ombric_core::preview::Change>(), cut};
  EXPECT_EQ(d.problem_of(cmd), std::optional<std::string>(std::string(design::CUT_REMOVES_NOTHING)));
  // A result made for another feature says nothing; a new revision asks the command again.
  ombric_part::feature::Feature other = cut;
  other.id = 41;
  // The shown result now belongs to id 41 while the preview feature is still 40. The change is as
  // empty as before, but it says nothing about this command.
  d.shown->feature = other;
  EXPECT_EQ(d.problem_of(cmd), std::nullopt);
}

TEST(DesignHealth, EqualityByRepairsAndContentKey) {
  const Part a = Part::from_named_bodies("A", {{*cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1}), "Lid"}});
  // Undo steps and results don't count as content, so two parts that differ just there have the
  // same content key.
  Part rolled = a;  // the same content without its history and results
  rolled.undo.clear();
  rolled.results.clear();
  Part other = a;
  other.add("More", FeatureKind(FeatureKind::Datum{}));
  EXPECT_EQ(design::Health{}, design::Health{});
  EXPECT_EQ((design::Health{a, {}}), (design::Health{rolled, {}}));
  EXPECT_NE((design::Health{a, {}}), (design::Health{other, {}}));
  EXPECT_NE((design::Health{a, {}}), design::Health{});
  EXPECT_NE((design::Health{a, {{1, "faces", 0}}}), (design::Health{a, {}}));
  // The repairs are kept in a set, so the order in which they are listed makes no difference.
  EXPECT_EQ((design::Health{std::nullopt, {{1, "faces", 0}, {1, "face", 2}}}),
            (design::Health{std::nullopt, {{1, "face", 2}, {1, "faces", 0}}}));
  // Set order: id, then name bytes (a prefix first), then index.
  const std::set<design::Repair> order{{2, "a", 0}, {1, "faces", 0}, {1, "face", 9}, {1, "face", 1}};
  // The name is compared before the index, so "face" with 9 comes ahead of "faces" with 0.
  EXPECT_EQ(std::vector<design::Repair>(order.begin(), order.end()),
            (std::vector<design::Repair>{{1, "face", 1}, {1, "face", 9}, {1, "faces", 0}, {2, "a", 0}}));
}

TEST(DesignHealth, AFailedFeatureNeverReplacesTheHealthyDesign) {
  Part part = Part::new_();
  part.add("A", FeatureKind(FeatureKind::Datum{}));
  auto d = DesignDoc::unstarted(part);
  // Starts the first rebuild; its result arrives through polling, and adopted tells when it has
  // been taken over.
  d.changed();
  ASSERT_TRUE(tarnel_fe::testing::poll_until(d, [&] { return d.adopted; }));
  ASSERT_TRUE(d.healthy);
  EXPECT_EQ(d.health_revision, 1u);
  // Kept to show later that the failed rebuild left the healthy design as it was.
  const auto key = d.healthy->content_key();
  FeatureKind::ExtrudeEnds broken;
  broken.sketch = 999;  // no such sketch
  broken.forward = ombric_part::feature::Extent::Blind{5.0};
  d.doc.part.add("Bad", FeatureKind(broken));
  // The part is edited directly, so the document has to be told of the edit first; the call after
  // it sets off the rebuild.
  d.doc.changed();
  d.changed();
  ASSERT_TRUE(tarnel_fe::testing::poll_until(d, [&] { return d.adopted; }));
  // Bad was added last, so its row is the last one. The rebuild itself is adopted although the
  // feature failed; just the healthy record stays behind.
  ASSERT_TRUE(d.facts.rows.back().failed());
  EXPECT_EQ(d.healthy->content_key(), key);
  EXPECT_EQ(d.health_revision, 1u);
  // Undone: healthy again. A rebuild whose content key equals the healthy one leaves the record alone.
  d.doc.part.step(false);
  d.doc.changed();
  d.changed();
  ASSERT_TRUE(tarnel_fe::testing::poll_until(d, [&] { return d.adopted; }));
  // The count goes from 1 to 2, so a good rebuild after the undo writes the record again.
  EXPECT_EQ(d.health_revision, 2u);
  d.rebuild();
  // The flag is still set from the last adoption. It is cleared by hand so that the wait ends with
  // the new rebuild and not with the old one.
  d.adopted = false;
  ASSERT_TRUE(tarnel_fe::testing::poll_until(d, [&] { return d.adopted; }));
  EXPECT_EQ(d.health_revision, 2u);
}

// Boss (a stamped box) and Here (a shell of its top face): healthy while the face is there; the current
// design lost it.
struct LostFacePart {
  // Both designs share their feature ids because current starts as a copy. That lets a reference
  // in one be looked up in the other.
  Part healthy = Part::new_();
  Part current;
  std::uint64_t boss = 0, here = 0;

  LostFacePart() {
    boss = healthy.add("Boss", FeatureKind::Import{});
    std::vector<std::uint64_t> local;
    auto box = ombric_part::part::stamp_new(boss, {}, *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}),
                                            0, local);
    // The shell refers to the box face by feature id and local id, the reference that the current
    // design can no longer find.
    here = healthy.add("Here", FeatureKind(FeatureKind::Shell{{FaceRef{boss, local[0], {}}}, 1.0}));
    healthy.results = {result(boss, {box}, local), result(here, {box}, {})};
    healthy.evaluated = 2;
    current = healthy;
    // A parameter changes the content key, so the test can tell which of the two designs the
    // health record holds.
    EXPECT_TRUE(current.set_param("w", "1").has_value());  // content of its own
    // The features stay and their bodies and stamps go, so the shell still names the face but
    // nothing carries it.
    current.results = {result(boss, {}, {}), result(here, {}, {})};
  }
  // The body keys are left empty, so a result made here can't be used to look up the names of
  // parts.
  static ombric_part::part::FeatureResult result(std::uint64_t id, std::vector<cadkernel::topo::Solid> bodies,
                                                 std::vector<std::uint64_t> stamped) {
    ombric_part::part::FeatureResult r;
    r.feature_id = id;
    r.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::move(bodies));
    r.stamped = std::move(stamped);
    return r;
  }
};

TEST(DesignHealth, RepairingTheLastLostReferenceMakesTheDesignHealthyAtOnce) {
  LostFacePart lp;
  auto d = DesignDoc::unstarted(lp.current);
  // The record starts from the older design with no repairs, which counts as the first health
  // revision.
  d.set_health({lp.healthy, {}});
  EXPECT_EQ(d.health_revision, 1u);
  // The plan compares the references of Here in the current design with the healthy one, where the
  // face can still be found. It has one entry, so a single repair is enough to finish.
  const auto plan = d.part().repair_plan(lp.here, lp.healthy);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->size(), 1u);
  ASSERT_GE(static_cast<int>((*plan)[0].status), 3);
  // Copied into a string of its own for the calls further down.
  const std::string slot((*plan)[0].slot);
  d.check_health();
  EXPECT_EQ(d.health_revision, 1u);  // the lost face still waits
  const auto healthy_key = lp.healthy.content_key();
  // Another reference repaired: recorded, still waiting.
  d.mark_repaired(lp.here, slot, 7);
  d.mark_repaired(lp.here, slot, 7);
  EXPECT_EQ(d.repaired.size(), 1u);
  EXPECT_EQ(d.health_revision, 3u);
  EXPECT_EQ(d.healthy->content_key(), healthy_key);
  EXPECT_TRUE(d.is_repaired(lp.here, slot, 7));
  EXPECT_FALSE(d.is_repaired(lp.here, slot, 0));
  // The last one: healthy now, the set emptied, in the same call.
  d.mark_repaired(lp.here, slot, (*plan)[0].index);
  EXPECT_TRUE(d.repaired.empty());
  EXPECT_EQ(d.healthy->content_key(), d.part().content_key());
  EXPECT_EQ(d.health_revision, 5u);
  // The whole record is compared once more, so a repair left behind would show up here as a
  // difference.
  EXPECT_EQ(d.health(), (design::Health{d.part(), {}}));
}

}  // namespace engine_labels_test
