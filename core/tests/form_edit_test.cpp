// Reopening features in their forms: the read-back of extrudes, revolves, patterns, moves and holes with
// the typed expressions unwrapped, the refusals, and the round trip of every hand-made kind through
// apply, reopen and build.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/form_part.hpp"

namespace ombric_core::form_edit_tests {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using FK = fk::FeatureKind;
using ombric_core::form::AxisChoice;
using ombric_core::form::Bindings;
using ombric_core::form::EndCondition;
using ombric_core::form::Form;
using ombric_core::form::FormKind;
using ombric_core::form::WorldAxis;
using ombric_core::testing::FormPart;

// The two faces differ only in their second number, so a form that puts one where the other
// belongs fails the comparison.
const fk::FaceRef FACE_A{1, 3, {}};
const fk::FaceRef FACE_B{1, 4, {}};
const fk::EdgeRef EDGE_A{{FACE_A, FACE_B}, {}};

// EXPECT does not end the test, so a refusal is reported with its error text and a default Form is
// handed back. Tests that go on to dereference an optional field assert it first.
Form reopened(const pp::Part& part, std::uint64_t id) {
  auto form = Form::edit(part, id);
  EXPECT_TRUE(form) << form.error();
  return form ? *form : Form{};
}

// The bound texts are stored beside the numbers already in the kind, keyed by number name. A
// failed add is reported and gives id 0.
std::uint64_t added(pp::Part& part, FK kind, const Bindings& bound = {}) {
  auto id = part.add_bound("Feature", std::move(kind), {bound.begin(), bound.end()});
  EXPECT_TRUE(id) << id.error();
  return id.value_or(0);
}

// One ends value is changed step by step and added anew each time, so every block inherits the
// settings of the blocks before it. Moving a block changes what the later ones test.
TEST(FormEdit, ExtrudeDistancesEndsAndUnwrappedExpressions) {
  FormPart p;
  FK::ExtrudeEnds ends;
  ends.sketch = p.sketch;
  ends.regions = p.regions;
  // A blind extent carries its direction in its sign: -12 reads back as the distance 12 with flip
  // set.
  ends.forward = fk::Extent::Blind{-12};
  Form f = reopened(p.part, added(p.part, ends));
  EXPECT_EQ(f.kind, FormKind(FormKind::Extrude));
  EXPECT_EQ(f.distance, "12");
  EXPECT_TRUE(f.flip);
  EXPECT_EQ(f.end, EndCondition::Blind);
  EXPECT_EQ(f.sketch, p.sketch);

  // The minus is peeled off a bound text only when it stands before a parenthesis that encloses
  // the rest: -(a+2) becomes a+2, while a-(1) merely ends in a parenthesis and stays whole.
  ends.forward = fk::Extent::Blind{-7};
  f = reopened(p.part, added(p.part, ends, {{"distance", "-(a+2)"}}));
  EXPECT_EQ(f.distance, "a+2");
  f = reopened(p.part, added(p.part, ends, {{"distance", "a-(1)"}}));
  EXPECT_EQ(f.distance, "a-(1)");

  // A through-all extent has no length to show, so the distance reads 10, which comes from no
  // number set here. With no sign to read, flip now follows from reverse, and the backward extent
  // of 3 becomes the second direction.
  ends.forward = fk::Extent::ThroughAll{};
  ends.reverse = true;
  ends.backward = fk::Extent::Blind{3};
  f = reopened(p.part, added(p.part, ends));
  EXPECT_EQ(f.distance, "10");
  EXPECT_EQ(f.end, EndCondition::ThroughAll);
  EXPECT_TRUE(f.flip);
  EXPECT_EQ(f.second, (ombric_core::form::SecondDirection{"3", false}));

  // Symmetric wins over the kind of extent: the end reads MidPlane although the face is still
  // filled in, and the backward extent left from the block above gives no second direction. The
  // bound twist is shown instead of the stored pi/4, without its factor of pi/180.
  ends.forward = fk::Extent::UpToFace{FACE_A};
  ends.symmetric = true;
  ends.twist = std::numbers::pi / 4;
  ends.thin = fk::ThinWall{0.5, fk::ThinSide::Outside};
  f = reopened(p.part, added(p.part, ends, {{"twist", "(a*9) * 0.017453292519943295"}}));
  EXPECT_EQ(f.end, EndCondition::MidPlane);
  EXPECT_EQ(f.face, FACE_A);
  EXPECT_FALSE(f.second);
  EXPECT_EQ(f.twist, std::optional<std::string>("a*9"));
  EXPECT_EQ(f.thin, (ombric_core::form::Thin{"0.5", fk::ThinSide::Outside}));

  // Unlike a blind distance, an offset keeps its sign in the text, so -2.5 stays -2.5.
  ends.symmetric = false;
  ends.forward = fk::Extent::OffsetFrom{FACE_B, -2.5};
  f = reopened(p.part, added(p.part, ends));
  EXPECT_EQ(f.end, EndCondition::OffsetFrom);
  EXPECT_EQ(f.distance, "-2.5");
  EXPECT_EQ(f.face, FACE_B);
}

TEST(FormEdit, RevolveAnglesAndAxes) {
  FormPart p;
  FK::RevolveEnds revolve;
  revolve.sketch = p.sketch;
  revolve.region = p.regions.front();
  // The axis points down the sketch's Y, which reads back as SketchY with flip set. The angle is
  // stored in radians and shown in degrees, pi/2 as 90.
  revolve.axis = {{0, 0}, {0, -1}};
  revolve.angle = std::numbers::pi / 2;
  Form f = reopened(p.part, added(p.part, revolve));
  EXPECT_EQ(f.angle, "90");
  EXPECT_EQ(f.axis, AxisChoice(AxisChoice::SketchY{}));
  EXPECT_TRUE(f.flip);
  EXPECT_FALSE(f.angle2);

  // Both angles are bound here, so their texts are shown and the stored radians are not. Only the
  // text with the degree factor around it is unwrapped.
  revolve.axis = {{0, 0}, {1, 0}};
  revolve.angle2 = 0.5;
  revolve.symmetric = true;
  f = reopened(p.part, added(p.part, revolve, {{"angle", "(a*2) * 0.017453292519943295"}, {"angle2", "a/10"}}));
  EXPECT_EQ(f.angle, "a*2");
  EXPECT_EQ(f.angle2, std::optional<std::string>("a/10"));  // not wrapped: taken whole
  EXPECT_EQ(f.axis, AxisChoice(AxisChoice::SketchX{}));
  EXPECT_FALSE(f.flip);
  EXPECT_EQ(f.end, EndCondition::MidPlane);
}

TEST(FormEdit, PatternAndMoveDirectionsAsWorldAxesOrLines) {
  FormPart p;
  // Adds a pattern of three at a spacing of 10 in which only the direction varies, so differences
  // between the reopened forms come from d alone.
  const auto linear = [&](fk::Vec3 d) {
    return added(p.part, FK::Pattern{{p.sketch}, fk::Pattern::Linear{d, 10, 3}, {}});
  };
  // A direction along a world axis is named by that axis, and its negative sense moves into flip.
  Form f = reopened(p.part, linear({0, 0, -1}));
  EXPECT_EQ(f.kind, FormKind(FormKind::LinearPattern));
  EXPECT_EQ(f.world_axis, WorldAxis(WorldAxis::Z));
  EXPECT_TRUE(f.flip);
  EXPECT_FALSE(f.picked_axis);
  EXPECT_EQ(f.features, std::vector<std::uint64_t>{p.sketch});

  // This direction has length 1 but follows no world axis, so it comes back as a line through the
  // origin, with an empty pick because no geometry was chosen for it.
  f = reopened(p.part, linear({0, 0.6, 0.8}));
  ASSERT_TRUE(f.picked_axis);
  EXPECT_FALSE(f.picked_axis->pick);
  EXPECT_EQ(f.picked_axis->origin, (fk::Vec3{0, 0, 0}));
  EXPECT_EQ(f.picked_axis->direction, (fk::Vec3{0, 0.6, 0.8}));

  // The axis is parallel to Z but passes through (1, 0, 0). A world axis could not hold that
  // point.
  f = reopened(p.part, added(p.part, FK::Pattern{{p.sketch}, fk::Pattern::Circular{{1, 0, 0}, {0, 0, 1}, 4, 1}, {}}));
  ASSERT_TRUE(f.picked_axis);  // off the origin: a line
  EXPECT_EQ(f.picked_axis->origin, (fk::Vec3{1, 0, 0}));

  // The translation runs along Z, yet it reads back as a line whose direction keeps its full
  // length of 5, not as the world axis Z.
  f = reopened(p.part, added(p.part, FK::MoveBody{{FACE_A}, fk::Motion::Translate{{0, 0, 5}, 2}, true}));
  EXPECT_EQ(f.kind, FormKind(FormKind::MoveBody));
  ASSERT_TRUE(f.picked_axis);
  EXPECT_EQ(f.picked_axis->direction, (fk::Vec3{0, 0, 5}));
  EXPECT_TRUE(f.copy);
  EXPECT_EQ(f.faces, std::vector<fk::FaceRef>{FACE_A});

  // The feature stores one vector, which the form splits into three fields: {0, -3, 0} gives the
  // distance 3, the axis Y and flip.
  f = reopened(p.part, added(p.part, FK::MoveFace{FACE_A, {0, -3, 0}}));
  EXPECT_EQ(f.distance, "3");
  EXPECT_EQ(f.world_axis, WorldAxis(WorldAxis::Y));
  EXPECT_TRUE(f.flip);
  // A zero vector has no direction to read, so the axis falls back to Z.
  f = reopened(p.part, added(p.part, FK::MoveFace{FACE_A, {0, 0, 0}}));
  EXPECT_EQ(f.distance, "0");
  EXPECT_EQ(f.world_axis, WorldAxis(WorldAxis::Z));
}

TEST(FormEdit, RefusalsAndHoles) {
  FormPart p;
  EXPECT_EQ(Form::edit(p.part, 42).error(), "no feature #42");

  // This hole takes its positions from a sketch, so the form keeps the sketch's id. The plane
  // reads as the first standard placement.
  FK::SketchHole on_sketch;
  on_sketch.sketch = p.sketch;
  on_sketch.row = fk::HoleRow{2, 4, 0};
  on_sketch.reverse = true;
  const auto hole = added(p.part, on_sketch);
  Form f = reopened(p.part, hole);
  EXPECT_EQ(f.position_sketch, p.sketch);
  EXPECT_EQ(f.row, on_sketch.row);
  EXPECT_TRUE(f.flip);
  EXPECT_EQ(f.plane, ombric_core::form::StandardPlane::placement(0));
  EXPECT_TRUE(f.positions.empty());  // no listing of the position sketch is wired

  // With a listing, the positions and their keys in its order.
  ombric_core::form::HoleSketches listing;
  listing.positions = [](const pp::Part&, std::uint64_t) -> std::expected<std::vector<form::SketchPosition>, std::string> {
    return std::vector<form::SketchPosition>{{5, 1, 2, true, false}, {9, 3, 4, false, false}};
  };
  auto listed = Form::edit(p.part, hole, listing);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->positions, (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}}));
  ASSERT_EQ(listed->position_keys.size(), 2U);
  EXPECT_EQ(listed->position_keys[0], (std::tuple<std::uint64_t, bool, bool>{5, true, false}));

  // The hole now names a sketch that no longer exists, and reopening it is refused. This has to
  // follow the successful reopenings above, which need the sketch.
  ASSERT_TRUE(p.part.remove(p.sketch));
  EXPECT_EQ(Form::edit(p.part, hole).error(), "the hole's position sketch is gone");

  // Kinds without a hand-made form reopen in their schema form.
  const auto dome = added(p.part, FK::Dome{FACE_A, 2, false, false});
  f = reopened(p.part, dome);
  EXPECT_EQ(f.kind, FormKind::schema("dome"));
  ASSERT_TRUE(f.schema);
  EXPECT_EQ(f.editing, dome);
}

// One random form per hand-made kind, finished so that it builds: numbers typed as plain values or as
// expressions over the parameter a.
struct RoundTrip {
  FormPart p;
  // The fixed seed makes a failing round repeat. All draws share this one generator, so adding or
  // removing a draw changes every form made after it.
  std::mt19937_64 random{20261219};
  // Id of the feature that the pattern and mirror forms copy. It must be set before the first call
  // to make, as 0 is only a placeholder.
  std::uint64_t seed = 0;

  // Plain lengths are eighths from 0.125 to 50, which a double holds exactly; a draw of 99 gives
  // 100 / 8, or 12.5. The other two cases give a*1 to a*4 and a+0 to a+6.
  std::string length_text() {
    switch (random() % 3) {
      case 0: return base::display(static_cast<double>(1 + random() % 400) / 8.0);
      case 1: return "a*" + std::to_string(1 + random() % 4);
      default: return "a+" + std::to_string(random() % 7);
    }
  }
  // Plain angles run from 0.1 to 350 degrees in tenths, so they stay above zero and below a full
  // turn.
  std::string angle_text() {
    if (random() % 3 == 0) return "a*" + std::to_string(1 + random() % 9);
    return base::display(static_cast<double>(1 + random() % 3500) / 10.0);
  }
  // The list is filled with defaults first because the loop only rewrites entries that exist.
  // Numbers that are neither lengths nor angles, such as counts, keep their defaults.
  void randomise_numbers(Form& f) {
    f.default_numbers();
    for (auto& number : f.numbers) {
      if (number.unit == fk::Unit::Length) number.text = length_text();
      if (number.unit == fk::Unit::Radians) number.text = angle_text();
    }
  }

  Form make(FormKind::Value kind) {
    Form f = p.on_sketch(kind);
    f.flip = random() % 2 == 0;
    // Half the draws name a world axis and half give a line that follows none, so both ways of
    // storing a direction make the round trip.
    const auto pick_axis = [&] {
      if (random() % 2 == 0)
        f.world_axis = static_cast<WorldAxis::Value>(random() % 3);
      else
        f.picked_axis = form::PickedAxis{std::nullopt, {}, {0, 0.6, 0.8}};
    };
    switch (kind) {
      case FormKind::Sketch: f.plane = form::StandardPlane::placement(random() % 3); break;
      case FormKind::Extrude:
        f.distance = length_text();
        f.end = static_cast<EndCondition>(random() % 3);
        if (random() % 2) f.second = form::SecondDirection{length_text(), random() % 2 == 0};
        if (random() % 2) f.thin = form::Thin{length_text(), fk::ThinSide::Both};
        if (random() % 3 == 0) f.twist = angle_text();
        break;
      case FormKind::Revolve:
        // A revolve holds a single region, so further regions in the form could not come back.
        f.regions.resize(1);
        f.angle = angle_text();
        if (random() % 2) f.angle2 = angle_text();
        if (random() % 2) f.axis = AxisChoice::SketchX{};
        // When both draws hit, this custom line replaces the SketchX chosen just above.
        if (random() % 3 == 0) f.axis = AxisChoice::Custom{{1, 2}, {0.6, 0.8}};
        break;
      case FormKind::Hole:
        f.plane = fk::Placement::Face{FACE_A};
        f.positions = {{1.5, 2}, {-3, 4.25}};
        f.face = random() % 2 ? std::optional(FACE_B) : std::nullopt;
        break;
      case FormKind::ExtrudeUpTo: f.face = FACE_B; break;
      case FormKind::Loft: f.sections = {{p.sketch, p.regions.front()}, {p.sketch, p.regions.front()}}; break;
      case FormKind::Sweep:
        f.regions.resize(1);
        f.path = p.sketch;
        f.orient = random() % 2 ? form::SweepOrient::FollowPath : form::SweepOrient::HelixAxis;
        break;
      case FormKind::Thread:
        f.edges = {EDGE_A};
        if (random() % 2) f.thread.pitch = length_text();
        if (random() % 2) f.thread.length = length_text();
        f.thread.chamfer = random() % 2 == 0;
        break;
      case FormKind::Fillet:
      case FormKind::Chamfer: f.edges = {EDGE_A}; break;
      case FormKind::Shell:
      case FormKind::OffsetFace:
      case FormKind::Draft:
      case FormKind::MoveBody:
      case FormKind::MirrorBody: f.faces = {FACE_A}; break;
      case FormKind::Sew: f.faces = {FACE_A, FACE_B}; break;
      case FormKind::Combine:
        f.face = FACE_A;
        f.faces = {FACE_B};
        f.mode = fk::Mode::Cut;
        break;
      case FormKind::Thicken:
      case FormKind::Wrap: f.face = FACE_A; break;
      case FormKind::MoveFace:
        f.face = FACE_A;
        // Quarters from 0.25 to 22.5, never zero: a zero move would lose its axis and reopen with
        // Z.
        f.distance = base::display(static_cast<double>(1 + random() % 90) / 4.0);
        break;
      case FormKind::RefPoint: f.at = selection::Pick::Edge{EDGE_A}; break;
      case FormKind::SurfaceLoft: f.features = {p.sketch, p.sketch}; break;
      case FormKind::SurfaceSweep:
      case FormKind::CurvePattern: f.path = p.sketch; break;
      default: break;
    }
    if (kind == FormKind::LinearPattern || kind == FormKind::CircularPattern || kind == FormKind::Mirror ||
        kind == FormKind::PointPattern || kind == FormKind::CurvePattern || kind == FormKind::FillPattern)
      f.features = {seed};
    if (kind == FormKind::LinearPattern || kind == FormKind::CircularPattern || kind == FormKind::MoveFace ||
        kind == FormKind::Helix || kind == FormKind::RefAxis || (kind == FormKind::MoveBody))
      pick_axis();
    if (kind == FormKind::Mirror || kind == FormKind::MirrorBody || kind == FormKind::Draft ||
        kind == FormKind::Split || kind == FormKind::Datum)
      f.plane = form::StandardPlane::placement(random() % 3);
    if (kind == FormKind::FillPattern) f.regions.resize(1);
    // These eight kinds leave the numbers list alone, and those with random lengths or angles
    // received them in their own fields above. The remaining kinds get random texts in the list.
    const bool hand_built = kind == FormKind::Sketch || kind == FormKind::Extrude || kind == FormKind::Revolve ||
                            kind == FormKind::Hole || kind == FormKind::ExtrudeUpTo || kind == FormKind::Loft ||
                            kind == FormKind::Sweep || kind == FormKind::Thread;
    if (!hand_built) randomise_numbers(f);
    return f;
  }
};

TEST(FormEdit, EveryHandMadeKindRoundTripsThroughApplyReopenAndBuild) {
  RoundTrip trip;
  // The seed feature is applied before the loop because the pattern and mirror forms refer to it
  // by id.
  trip.seed = *trip.p.on_sketch(FormKind::Extrude).apply(trip.p.part);
  for (int round = 0; round < 60; ++round) {
    // Every value below Schema is tried, so a kind inserted before it joins the test by itself; it
    // may then need a case in make to be complete. All rounds add to the same part.
    for (int k = 0; k < FormKind::Schema; ++k) {
      const auto kind = static_cast<FormKind::Value>(k);
      const Form made = trip.make(kind);
      SCOPED_TRACE(::testing::Message() << "round " << round << ", kind " << FormKind(kind).name());
      const auto id = made.apply(trip.p.part);
      ASSERT_TRUE(id) << id.error();
      // A copy of the feature as first stored, against which the form's second build is measured.
      const fk::Feature stored = trip.p.part.state.features[*trip.p.part.index(*id)];
      const auto again = Form::edit(trip.p.part, *id);
      ASSERT_TRUE(again) << again.error();
      const auto rebuilt = again->build(trip.p.part);
      ASSERT_TRUE(rebuilt) << rebuilt.error();
      // The rebuilt kind is brought to canonical form before it is compared, and the stored one is
      // taken as it is, so this also requires apply to store canonical kinds.
      EXPECT_TRUE(rebuilt->first.canonical() == stored.kind);
      EXPECT_EQ(rebuilt->second, stored.bindings);
      // Applying the reopened form again changes nothing.
      const auto undo = trip.p.part.undo.size();
      // Applying a reopened form returns the id it was opened from, and since nothing differs the
      // undo list must not grow.
      EXPECT_EQ(again->apply(trip.p.part).value_or(0), *id);
      EXPECT_EQ(trip.p.part.undo.size(), undo);
    }
  }
}

}  // namespace
}  // namespace ombric_core::form_edit_tests
