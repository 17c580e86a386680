// The state of picks against the bodies before their feature, failures reworded to name the broken pick,
// and direction links that follow a model axis.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "named_box.hpp"
#include "ombric_part/edit_refs.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"
#include "region_shapes.hpp"

namespace ombric_part {
namespace {

using edit_refs::PickState;
using feature::EdgeRef;
using feature::FaceRef;
using feature::FeatureKind;
using testing::NX;
using testing::NY;
using testing::PX;
using testing::PY;
using testing::PZ;
using Solids = std::vector<cadkernel::topo::Solid>;

// Appends a result by hand, so no feature is run. Call it in the order of the features, because
// the results are stacked in that order; a second call for the same id adds another entry instead
// of replacing the first.
void built(part::Part& part, std::uint64_t id, Solids bodies) {
  part::FeatureResult r;
  r.feature_id = id;
  r.bodies = std::make_shared<const Solids>(std::move(bodies));
  part.results.push_back(std::move(r));
}

// The state's code and sentence, readable in a failure.
std::string shown(const PickState& s) { return std::to_string(s.kind.index()) + " " + s.text(); }

// Starts with a space so that it joins straight onto the name of a lost pick.
const std::string GONE = " is gone (a feature before this one removed it): replace it";

// Boss (a stamped box 0..10 × 0..20 × 0..30), then "Here", a fillet of the given edges.
struct PickPart {
  // The order of these members matters: the part hands out the id of Boss, and the faces of the
  // box are then named after that id.
  part::Part part = part::Part::new_();
  std::uint64_t boss = part.add("Boss", FeatureKind::Import{});
  testing::NamedBox box = testing::named_box(boss, {0, 0, 0}, {10, 20, 30});
  std::uint64_t here = 0;

  // Here becomes the second feature, at index 1, which the tests below use as the position of the
  // picks. Both results hold the same body, as if the fillet had left the box as it was.
  explicit PickPart(FeatureKind::Edges edges = {}) {
    here = part.add("Here", FeatureKind::Blend{feature::BlendKind::Fillet, std::move(edges), 1.0});
    built(part, boss, {box.body});
    built(part, here, {box.body});
  }
  // The tests rely on no face of the box carrying this tag: the feature is known, but the face
  // can't be found.
  FaceRef gone() const { return {boss, 123456789012, {}}; }
};

TEST(PickStatus, ReferenceStatesAreWordedForTheUser) {
  PickPart p;
  const auto fillet = p.part.add("Fillet 1", FeatureKind::Import{});
  ASSERT_TRUE(p.part.remove(fillet).has_value());
  const FaceRef top = p.box.face(PZ), left = p.box.face(NX), of_fillet{fillet, 77, {}};
  // The ids are variables because the cases hold pointers to them. A removed feature keeps its
  // name for the message, while 999 belongs to no feature and gets the general sentence.
  std::uint64_t self = p.here, earlier = p.boss, unknown = 999, deleted = fillet;
  feature::EdgeRef mixed{{top, of_fillet}, {}};
  feature::EdgeRef fillet_edge{{of_fillet, {fillet, 78, {}}}, {}};
  feature::VertexRef corner{{top, top, left}, {}};
  // Only neighbouring repeats are merged in the sentence: top, top, left reads as two faces, but
  // top, left, top is still spelled out as three.
  feature::VertexRef three{{top, left, top}, {}};
  FaceRef face = top;
  FaceRef lost = of_fillet;
  // A sound face changes state with the list it is sought in: one holds it once, two holds it
  // twice, which is ambiguous, and none makes even the corners of existing faces lost.
  const Solids one = {p.box.body}, two = {p.box.body, p.box.body}, none;
  const struct {
    refs_mut::RefMut ref;
    const Solids& bodies;
    PickState state;
  } cases[] = {
      {{&self}, one, PickState::Lost{"Here comes after this one; move it earlier or pick another"}},
      {{&earlier}, one, PickState::Ok{}},
      {{&unknown}, one, PickState::Lost{"a feature was deleted: pick another"}},
      {{&deleted}, one, PickState::Lost{"Fillet 1 was deleted: pick another"}},
      {{&face}, one, PickState::Ok{}},
      {{&face},
       two,
       PickState::Ambiguous{"the face Boss: top face matches several places and nothing says which: pick it again"}},
      {{&lost}, one, PickState::Lost{"a face of deleted Fillet 1" + GONE}},
      {{&fillet_edge}, one, PickState::Lost{"an edge of deleted Fillet 1" + GONE}},
      // Faces of two features: worded by their labels.
      {{&mixed}, one, PickState::Lost{"the edge between Boss: top face and Fillet 1 (deleted): side face" + GONE}},
      {{&corner}, none, PickState::Lost{"the corner of Boss: top face / Boss: left face" + GONE}},
      {{&three}, none, PickState::Lost{"the corner of Boss: top face / Boss: left face / Boss: top face" + GONE}},
  };
  // Position 1 is that of Here, so Boss at 0 counts as earlier, while Here isn't before itself and
  // is lost. The index i is printed because the cases have no names.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(shown(p.part.ref_state(cases[i].bodies, 1, cases[i].ref)), shown(cases[i].state)) << i;
}

TEST(PickStatus, EveryPickOfAFeatureInSlotOrder) {
  // Two empty edges hold the places at first, since the real picks need the box, which exists only
  // once p is built.
  PickPart p({EdgeRef{}, EdgeRef{}});
  const EdgeRef good = p.box.edge(PZ, NX);
  const EdgeRef bad{{p.box.face(PZ), p.gone()}, {}};
  // Only the feature's picks change; its result stays as built. The status must therefore come
  // from the picks in the current state.
  p.part.state.features.edit(1).kind = FeatureKind::Blend{feature::BlendKind::Fillet, {good, bad}, 1.0};
  const auto status = p.part.pick_status(p.here);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_EQ(status->size(), 2u);
  // The last two values are the slot's name and the place within it, so the edges count 0 and 1. A
  // pick that resolves is listed too, not just the broken ones.
  EXPECT_EQ((*status)[0], (edit_refs::PickStatus{PickState::Ok{}, form::Ref::Edge{good}, "edges", 0}));
  EXPECT_EQ((*status)[1],
            (edit_refs::PickStatus{PickState::Lost{"the edge between Boss: top face and Boss: a face" + GONE},
                                   form::Ref::Edge{bad}, "edges", 1}));
  // An id without a result is an error, not an empty list, so a caller can tell it from a feature
  // with no picks.
  EXPECT_EQ(p.part.pick_status(999).error(), "rebuild first, or roll forward to the feature");
}

TEST(PickStatus, RegionPicksRedrawnOrGone) {
  const region::Region used = testing::region_of(testing::rectangle_wire(0, 0, 4, 3, 1));
  const region::Region bigger = testing::region_of(testing::rectangle_wire(0, 0, 8, 6, 21));
  const region::Region other = testing::region_of(testing::rectangle_wire(20, 0, 21, 1, 31));
  // The picked profile is in neither version of the sketch. With bigger alone, that profile takes
  // its place and the user is asked to check; with other beside it, the pick is lost.
  for (const bool redrawn : {true, false}) {
    auto part = part::Part::new_();
    const auto sketch = part.add("Sketch 1", FeatureKind());
    FeatureKind::ExtrudeEnds e;
    e.sketch = sketch;
    // The pick stores the key of the region, not the region, so it has to be matched again with
    // whatever the sketch's result now holds.
    e.regions = {used.key};
    e.forward = feature::Extent::Blind{5.0};
    const auto extrude = part.add("", e);
    part::FeatureResult s;
    s.feature_id = sketch;
    s.plane = cadkernel::math::Frame{};
    s.regions = redrawn ? std::vector<region::Region>{bigger} : std::vector<region::Region>{bigger, other};
    part.results.push_back(s);
    // The extrude's own result has no bodies: its picks are judged by the sketch's result, not by
    // solids.
    built(part, extrude, {});
    const auto status = part.pick_status(extrude);
    ASSERT_TRUE(status.has_value()) << status.error();
    // One status for the sketch itself and one for the single region, in that order.
    ASSERT_EQ(status->size(), 2u);
    EXPECT_EQ((*status)[0].state, PickState::Ok{});  // the sketch
    EXPECT_EQ((*status)[1].slot, "regions");
    if (redrawn) {
      EXPECT_EQ((*status)[1].state,
                PickState::Changed{"the sketch changed, and a profile of the same shape took its place: check it"});
    } else {
      EXPECT_EQ((*status)[1].state,
                PickState::Lost{"this profile is gone from the sketch: pick a profile to replace it"});
    }
  }
}

TEST(ReadableError, NamesTheFirstFailingPick) {
  // The tags 9 and 8 match neither pick below. The reworded text has to come from resolving the
  // feature's references again, not from reading the numbers in this message.
  const std::string lost =
      "reference lost: edge between face (feature #1, tag 9) and face (feature #1, tag 8) no "
      "longer exists";
  PickPart p;
  const EdgeRef good = p.box.edge(PZ, NX);
  const EdgeRef bad{{p.box.face(PZ), p.gone()}, {}};
  // A copy, so the edits below reach readable_error through its argument while the part keeps its
  // own picks.
  feature::Feature f = p.part.state.features[1];
  // The broken edge is there twice, after a good one: the good one must be skipped and the broken
  // one named once.
  f.kind = FeatureKind::Blend{feature::BlendKind::Fillet, {good, bad, bad}, 1.0};
  const Solids bodies = {p.box.body};
  // The raw message stays on a second line, so the detail isn't lost to the friendlier sentence.
  EXPECT_EQ(p.part.readable_error(lost, f, bodies, 1),
            "reference lost: the edge between Boss: top face and Boss: a face" + GONE + "\n" + lost);
  // Another failure, or references that all resolve: unchanged.
  EXPECT_EQ(p.part.readable_error("operation failed: no", f, bodies, 1), "operation failed: no");
  f.kind = FeatureKind::Blend{feature::BlendKind::Fillet, {good}, 1.0};
  // The message says lost but no reference is, so there is no pick to name and no line is added.
  EXPECT_EQ(p.part.readable_error(lost, f, bodies, 1), lost);
  // Ambiguous in two bodies.
  const Solids twice = {p.box.body, p.box.body};
  // The same good edge now matches in both bodies, and the prefix of the message says ambiguous to
  // fit that state.
  const std::string amb = "reference ambiguous: it";
  EXPECT_EQ(p.part.readable_error(amb, f, twice, 1),
            "reference ambiguous: the edge between Boss: top face and Boss: left face matches several places and "
            "nothing says which: pick it again\n" +
                amb);
  // The references of direction links come after the kind's.
  f.directions["direction"] = feature::AxisRef::Along{interface::Connector::Face{p.gone()}};
  // The kind still has just the good edge, so the search goes past it and reaches the link's face.
  EXPECT_EQ(p.part.readable_error(lost, f, bodies, 1), "reference lost: the face Boss: a face" + GONE + "\n" + lost);
}

// Boss, then a Move Face of its top face by the translation.
struct MovePart {
  part::Part part = part::Part::new_();
  std::uint64_t boss = part.add("Boss", FeatureKind::Import{});
  testing::NamedBox box = testing::named_box(boss, {0, 0, 0}, {10, 20, 30});
  // The translation is 12 long, as 7.2² + 9.6² = 144, and leans towards -X. The tests below build
  // on both facts.
  std::uint64_t move = part.add("Move Face 1", FeatureKind::MoveFace{box.face(PZ), {-7.2, 0, 9.6}});
  MovePart() {
    built(part, boss, {box.body});
    built(part, move, {box.body});
  }
  // Valid only while the feature at index 1 is a Move Face, because the result of the cast is used
  // unchecked.
  feature::Vec3 translation() const { return part.state.features[1].kind.as<FeatureKind::MoveFace>()->translation; }
};

TEST(DirectionLinks, ADirectionKeepsItsLengthAndSide) {
  MovePart m;
  // The edge between the top and front faces runs along X.
  const feature::AxisRef edge = feature::AxisRef::Along{interface::Connector::Edge{m.box.edge(PZ, NY)}};
  // The edge gives only a line. Length and side come from the old translation: 12 long with a
  // negative X part, so the result is (-12, 0, 0) and not (12, 0, 0).
  ASSERT_TRUE(m.part.link_direction(m.move, "translation", edge).has_value());
  EXPECT_NEAR(m.translation().x, -12.0, 1e-12);
  EXPECT_NEAR(m.translation().y, 0.0, 1e-12);
  EXPECT_NEAR(m.translation().z, 0.0, 1e-12);
  EXPECT_EQ(m.part.state.features[1].directions.at("translation"), edge);
  // Removing the link keeps the direction where it was; removing it again changes nothing.
  ASSERT_TRUE(m.part.link_direction(m.move, "translation", std::nullopt).has_value());
  EXPECT_TRUE(m.part.state.features[1].directions.empty());
  EXPECT_NEAR(m.translation().x, -12.0, 1e-12);
  // Taken after the first removal, so that only the second one, which has nothing to remove, is
  // measured.
  const auto revision = m.part.revision;
  ASSERT_TRUE(m.part.link_direction(m.move, "translation", std::nullopt).has_value());
  EXPECT_EQ(m.part.revision, revision);
}

TEST(DirectionLinks, RefusalsLeaveThePartUnchanged) {
  MovePart m;
  const auto extrude = m.part.add("Extrude 3", FeatureKind::Import{});
  FeatureKind::Pattern pattern;
  pattern.pattern = feature::Pattern::Linear{{1, 0, 0}, 10.0, 3};
  const auto linear = m.part.add("Linear Pattern 1", pattern);
  // Extrude 3 was added before the pattern; this puts the pattern at index 2 and leaves the
  // extrude behind it, which makes a link to the extrude point forward.
  ASSERT_TRUE(m.part.move_feature(linear, 2).has_value());
  // Extrude 3 has no result, and the box is in no result either. The order is judged from the
  // feature id in the edge's faces alone.
  const auto later = testing::named_box(extrude, {0, 0, 0}, {1, 1, 1});
  const feature::AxisRef on_later = feature::AxisRef::Along{interface::Connector::Edge{later.edge(PZ, NY)}};
  // Taken after the setup, so the last check covers the refused calls and nothing else.
  const auto before = m.part.state;
  EXPECT_EQ(m.part.link_direction(linear, "direction", on_later).error(),
            "Extrude 3 comes after Linear Pattern 1 in the tree; move Extrude 3 above Linear Pattern 1, or pick an "
            "axis made before it");
  // The axis is just as much out of order here, yet the error is about the slot: a slot that can't
  // be linked is refused first.
  EXPECT_EQ(m.part.link_direction(m.move, "face", on_later).error(),
            std::string(m.part.state.features[1].kind.info().label) + " has no direction or axis face to link");
  EXPECT_EQ(m.part.link_direction(4242, "translation", on_later).error(), "no such feature");
  EXPECT_EQ(m.part.state, before);
}

TEST(DirectionLinks, SketchLinesStayInTheSketchPlane) {
  auto part = part::Part::new_();
  const auto sketch = part.add("Sketch 1", FeatureKind());
  FeatureKind::Revolve revolve;
  revolve.sketch = sketch;
  revolve.axis = {{0, 0}, {0, -1}};
  const FeatureKind kind = revolve;
  // The axis runs along the last vector of the frame, world +X, through (2, 3, z). Raising z lifts
  // it off the sketch plane without turning it.
  const auto frame = [](double z) { return cadkernel::math::Frame{{2, 3, z}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}; };
  // No result has been added yet, so there is no plane to express the axis in.
  EXPECT_EQ(part::Part::linked_ref(part.results, kind, "axis", frame(0)).error(),
            "the sketch isn't built; rebuild first");
  part::FeatureResult s;
  s.feature_id = sketch;
  s.plane = cadkernel::math::Frame{{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};  // x along world Y
  part.results.push_back(s);
  const auto line = part::Part::linked_ref(part.results, kind, "axis", frame(0));
  ASSERT_TRUE(line.has_value()) << line.error();
  const auto& axis = std::get<form::Ref::SketchAxis>(line->kind).axis;
  // World (2, 3) is sketch (3, -2); world +X is sketch -Y, which agrees with the old direction.
  EXPECT_NEAR(axis.origin.x, 3.0, 1e-12);
  EXPECT_NEAR(axis.origin.y, -2.0, 1e-12);
  EXPECT_NEAR(axis.dir.x, 0.0, 1e-12);
  EXPECT_NEAR(axis.dir.y, -1.0, 1e-12);
  // The axis is still parallel to the plane but 0.00002 above it, and that is already too far;
  // direction alone doesn't decide.
  EXPECT_EQ(part::Part::linked_ref(part.results, kind, "axis", frame(2e-5)).error(),
            "that axis runs out of the sketch's plane; a revolve turns about a line in it (an edge, an axis or a "
            "line in that plane)");
  // The slot exists on a revolve but holds no direction, so it is refused although the frame is
  // the one that worked above.
  EXPECT_EQ(part::Part::linked_ref(part.results, kind, "sketch", frame(0)).error(),
            "sketch has no direction or axis to turn");
}

}  // namespace
}  // namespace ombric_part
