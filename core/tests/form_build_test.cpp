// Building features from forms: the three number readers, the nine hand-built kinds with their refusals in
// order, and the template kinds; prompts of the pick slots.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/form_part.hpp"

namespace ombric_core::form_build_tests {
namespace {

namespace fk = ombric_part::feature;
using FK = fk::FeatureKind;
using ombric_core::form::Bindings;
using ombric_core::form::EndCondition;
using ombric_core::form::Form;
using ombric_core::form::FormKind;
using ombric_core::testing::FormPart;

// A reference written by hand, with feature id 7 and tag 3. The tests look for it unchanged in the
// built records.
const fk::FaceRef TOP_FACE{7, 3, {}};

// A form that builds against expectation gives "(built)", which matches none of the refusals, so
// the comparison fails with a readable text and the missing error is not touched.
std::string refusal(const Form& form, const ombric_part::part::Part& part) {
  auto built = form.build(part);
  return built ? std::string("(built)") : built.error();
}

TEST(FormBuild, PlainExtrudeDistancesAndTheirBindings) {
  const FormPart p;
  struct ExtrudeRow {
    const char* text;
    bool flip;
    double distance;
    const char* bound;  // null: no binding
  };
  // The part's parameter a is 5, so "a+1" gives 6. A plain number gets no binding, an expression
  // is bound as typed. A flip negates the whole expression, hence the brackets: without them -a+1
  // would be -4 and not -6.
  const ExtrudeRow rows[] = {
      {"-5", false, -5.0, nullptr}, {"5", true, -5.0, nullptr},  {"a+1", false, 6.0, "a+1"},
      {"a", true, -5.0, "-(a)"},    {" 2 ", false, 2.0, nullptr}, {"a * 2", true, -10.0, "-(a * 2)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    Form f = p.on_sketch(FormKind::Extrude);
    f.distance = row.text;
    f.flip = row.flip;
    auto built = f.build(p.part);
    ASSERT_TRUE(built) << built.error();
    // Gives null when the form built another kind, which is why the next line stops the test
    // before the pointer is used.
    const auto* plain = built->first.as<FK::Extrude>();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->distance, row.distance);
    EXPECT_EQ(plain->regions, p.regions);
    const Bindings want = row.bound ? Bindings{{"distance", row.bound}} : Bindings{};
    EXPECT_EQ(built->second, want);
  }
  // The check is on the value and not on the text: "-0" and "a-5", which is 5 - 5, are refused as
  // well.
  for (const char* zero : {"0", "-0", "a-5"}) {
    Form f = p.on_sketch(FormKind::Extrude);
    f.distance = zero;
    EXPECT_EQ(refusal(f, p.part), "distance must not be zero") << zero;
  }
}

TEST(FormBuild, FullExtrudeEndsAndRefusalsInOrder) {
  const FormPart p;
  // The reader's own message is taken here, so the check further down does not depend on its
  // wording.
  const auto bad_text = ombric_core::form::value("1 +", p.part);
  ASSERT_FALSE(bad_text);

  // A second side, a thin wall, a taper or a twist makes the full record, where depths must be positive.
  for (int shape = 0; shape < 4; ++shape) {
    // Each pass switches on one option. The text "-5" built a plain extrude in the test above, so
    // the refusal comes from the option alone.
    Form f = p.on_sketch(FormKind::Extrude);
    f.distance = "-5";
    if (shape == 0) f.second = ombric_core::form::SecondDirection{"3", false};
    if (shape == 1) f.thin = ombric_core::form::Thin{"1", fk::ThinSide::Inside};
    if (shape == 2) f.taper = std::pair{0.1, false};
    if (shape == 3) f.twist = "30";
    EXPECT_EQ(refusal(f, p.part), "depth must be more than zero") << shape;
  }

  Form through = p.on_sketch(FormKind::Extrude);
  through.end = EndCondition::ThroughAll;
  through.distance = "1 +";  // never read
  through.flip = true;
  auto built = through.build(p.part);
  ASSERT_TRUE(built) << built.error();
  const auto* ends = built->first.as<FK::ExtrudeEnds>();
  ASSERT_NE(ends, nullptr);
  EXPECT_TRUE(std::holds_alternative<fk::Extent::ThroughAll>(ends->forward.kind));
  // The full record keeps the flip as a flag of its own, where the plain extrude puts it in the
  // sign of the distance.
  EXPECT_TRUE(ends->reverse);
  EXPECT_EQ(ends->start_offset, 0.0);

  // The offset's text is read before the face is looked for.
  Form offset = p.on_sketch(FormKind::Extrude);
  offset.end = EndCondition::OffsetFrom;
  offset.distance = "1 +";
  EXPECT_EQ(refusal(offset, p.part), bad_text.error());
  // An offset may be negative, unlike a depth: "-a" is read without complaint as -5 and the form
  // goes on to ask for the face.
  offset.distance = "-a";
  EXPECT_EQ(refusal(offset, p.part), "Pick the face, vertex or part to extrude up to");
  offset.face = TOP_FACE;
  built = offset.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(std::get<fk::Extent::OffsetFrom>(built->first.as<FK::ExtrudeEnds>()->forward.kind).offset, -5.0);
  // The text comes from the distance box but is bound to the offset field.
  EXPECT_EQ(built->second, (Bindings{{"offset", "-a"}}));

  // These three ends need a different pick each, but share one refusal while it is missing.
  for (EndCondition end : {EndCondition::UpToFace, EndCondition::UpToVertex, EndCondition::UpToBody}) {
    Form up = p.on_sketch(FormKind::Extrude);
    up.end = end;
    EXPECT_EQ(refusal(up, p.part), "Pick the face, vertex or part to extrude up to");
  }

  // Mid-plane ignores the second side; the second side's depth and a thin wall are bound.
  Form mid = p.on_sketch(FormKind::Extrude);
  mid.end = EndCondition::MidPlane;
  // A depth of -1 would be refused if it were read, so the successful build shows that the second
  // side is skipped. The flip is dropped too, as the reverse flag checked below stays false.
  mid.second = ombric_core::form::SecondDirection{"-1", false};
  mid.flip = true;
  built = mid.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_TRUE(built->first.as<FK::ExtrudeEnds>()->symmetric);
  EXPECT_FALSE(built->first.as<FK::ExtrudeEnds>()->backward);
  EXPECT_FALSE(built->first.as<FK::ExtrudeEnds>()->reverse);

  // The first distance is a plain number and gets no binding, which leaves the two expressions.
  // The wall is a/10 = 0.5.
  Form two = p.on_sketch(FormKind::Extrude);
  two.second = ombric_core::form::SecondDirection{"a", false};
  two.thin = ombric_core::form::Thin{"a/10", fk::ThinSide::Both};
  built = two.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->second, (Bindings{{"distance2", "a"}, {"thickness", "a/10"}}));
  EXPECT_EQ(built->first.as<FK::ExtrudeEnds>()->thin, (fk::ThinWall{0.5, fk::ThinSide::Both}));
  two.thin->thickness = "0";
  EXPECT_EQ(refusal(two, p.part), "the wall thickness must be more than zero");

  // The sketch is asked for before the region, so the first refusal changes once a sketch is set.
  Form missing = Form::blank(FormKind::Extrude);
  EXPECT_EQ(refusal(missing, p.part), "Choose a sketch");
  missing.sketch = p.sketch;
  EXPECT_EQ(refusal(missing, p.part), "Choose a region: click it in the view");
}

TEST(FormBuild, RevolveAnglesKeepAnUnchangedTextBitForBit) {
  FormPart p;
  Form f = p.on_sketch(FormKind::Revolve);
  f.angle = "90";
  auto built = f.build(p.part);
  ASSERT_TRUE(built) << built.error();
  // The record holds radians: 90 degrees is a quarter turn, compared exactly as a double.
  EXPECT_EQ(built->first.as<FK::RevolveEnds>()->angle, 1.5707963267948966);
  EXPECT_TRUE(built->second.empty());

  // The texts are in degrees and the field in radians, so the binding carries the factor. The
  // brackets keep it on the whole expression: a+1 without them would scale only the 1.
  f.angle = "a*2";
  f.angle2 = "a";
  built = f.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->second, (Bindings{{"angle", "(a*2) * 0.017453292519943295"}, {"angle2", "(a) * 0.017453292519943295"}}));
  // The text of the second angle is still there, but a mid-plane revolve is symmetric and does not
  // take it.
  f.end = EndCondition::MidPlane;
  built = f.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_FALSE(built->first.as<FK::RevolveEnds>()->angle2);
  EXPECT_TRUE(built->first.as<FK::RevolveEnds>()->symmetric);

  // Stored radians whose degree text reads back to a neighbouring value: the unchanged text keeps them.
  FK::RevolveEnds stored;
  stored.sketch = p.sketch;
  stored.region = p.regions.front();
  stored.axis = {{0, 0}, {0, 1}};
  // A stored feature is needed because the rule applies only to a form that edits one.
  const auto id = p.part.add("Revolve", stored);
  // The seed is fixed, so a failure can be repeated.
  std::mt19937_64 random(147);
  std::uniform_real_distribution<double> turn(0.001, 6.28);
  int neighbours = 0;
  for (int i = 0; i < 300; ++i) {
    const double radians = turn(random);
    // Puts the new angle into the stored feature, so the form below edits a feature that holds
    // exactly these radians.
    auto edited = p.part.modify(id, [radians](fk::Feature& feature) { feature.kind.as<FK::RevolveEnds>()->angle = radians; });
    ASSERT_TRUE(edited);
    Form again = p.on_sketch(FormKind::Revolve);
    again.editing = id;
    // Writes the stored angle as degree text through base::display, so the form sees a text the
    // user has not changed.
    again.angle = base::display(radians / ombric_core::form::RADIANS_PER_DEGREE);
    built = again.build(p.part);
    ASSERT_TRUE(built) << built.error();
    // Exact equality is the point here: opening and saving a feature must not shift its angle by
    // even the last bit.
    EXPECT_EQ(built->first.as<FK::RevolveEnds>()->angle, radians);
    // Counts the angles that would change if the degree text were simply multiplied back. If there
    // were none, the check above would pass even without the rule.
    if (std::stod(again.angle) * ombric_core::form::RADIANS_PER_DEGREE != radians) ++neighbours;
    // The same text on a new feature is the product.
    again.editing.reset();
    EXPECT_EQ(again.build(p.part)->first.as<FK::RevolveEnds>()->angle,
              std::stod(again.angle) * ombric_core::form::RADIANS_PER_DEGREE);
  }
  EXPECT_GT(neighbours, 0);  // the rule matters for some of them

  Form flipped = p.on_sketch(FormKind::Revolve);
  flipped.flip = true;
  built = flipped.build(p.part);
  ASSERT_TRUE(built) << built.error();
  // The flip turns the default axis round, from (0, 1) to (0, -1).
  EXPECT_EQ(built->first.as<FK::RevolveEnds>()->axis, (fk::Axis{{0, 0}, {0, -1}}));
  flipped.regions.clear();
  EXPECT_EQ(refusal(flipped, p.part), "Choose a region: click it in the view");
}

TEST(FormBuild, HandBuiltKindsAndTheirRefusals) {
  FormPart p;
  // An edge is named by the two faces that meet in it, here tags 3 and 4 of the same feature.
  const fk::EdgeRef rim{{TOP_FACE, fk::FaceRef{7, 4, {}}}, {}};

  Form thread = Form::blank(FormKind::Thread);
  EXPECT_EQ(refusal(thread, p.part), "Click the round edge where the thread starts: a rod's end or a hole's rim");
  thread.edges = {rim};
  thread.flip = true;
  auto built = thread.build(p.part);
  ASSERT_TRUE(built) << built.error();
  // A pitch and a length that were not typed are stored as missing values, and the flip goes into
  // the record.
  EXPECT_EQ(built->first, FK(FK::ModelledThread{rim, std::nullopt, std::nullopt, true, false}));
  // Both texts are bad, and the pitch is the one reported, so it is read first. The length gets
  // its turn below, once the pitch is good.
  thread.thread.pitch = "0";
  thread.thread.length = "1 +";
  EXPECT_EQ(refusal(thread, p.part), "the pitch must be more than zero");
  thread.thread.pitch = "1.5";
  thread.thread.length = "-a";
  EXPECT_EQ(refusal(thread, p.part), "the length must be more than zero");
  thread.thread.length = "a";
  built = thread.build(p.part);
  ASSERT_TRUE(built) << built.error();
  // The pitch of 1.5 is a plain number, so the length is the only binding.
  EXPECT_EQ(built->second, (Bindings{{"length", "a"}}));

  // A sketch edited keeps its content; a new one is empty.
  Form sketch = Form::blank(FormKind::Sketch);
  EXPECT_EQ(refusal(sketch, p.part), "Choose a plane or a planar face");
  sketch.plane = ombric_core::form::StandardPlane::placement(1);
  sketch.editing = p.sketch;
  built = sketch.build(p.part);
  ASSERT_TRUE(built) << built.error();
  const auto* kept = built->first.as<FK::Sketch>();
  ASSERT_NE(kept, nullptr);
  // Takes a copy of the stored sketch and changes only its placement, which is what the edited
  // form has to build.
  auto content = *p.part.state.features[*p.part.index(p.sketch)].kind.as<FK::Sketch>();
  content.placement = *sketch.plane;
  EXPECT_EQ(*kept, content);
  // An id the part does not have is no error here: the form then builds an empty sketch on the
  // chosen plane.
  sketch.editing = 999;
  built = sketch.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->first, FK(FK::Sketch(ombric_sketch::model::Sketch{}, *sketch.plane)));

  Form sweep = p.on_sketch(FormKind::Sweep);
  EXPECT_EQ(refusal(sweep, p.part), "Choose the sketch holding the path");
  // The path's id goes into the record as it is. The helix-axis orientation turns the form into an
  // AxisSweep, which takes one region, the first.
  sweep.path = 12;
  sweep.orient = ombric_core::form::SweepOrient::HelixAxis;
  built = sweep.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->first, FK(FK::AxisSweep{{p.sketch, p.regions.front()}, 12, std::nullopt, fk::Mode::NewBody}));

  Form up_to = p.on_sketch(FormKind::ExtrudeUpTo);
  EXPECT_EQ(refusal(up_to, p.part), "Click the face to extrude up to");
  up_to.face = TOP_FACE;
  EXPECT_EQ(up_to.build(p.part)->first, FK(FK::ExtrudeUpTo{p.sketch, p.regions, TOP_FACE, fk::Mode::NewBody}));

  Form hole = Form::blank(FormKind::Hole);
  EXPECT_EQ(refusal(hole, p.part), "Click the flat face to drill into");
  hole.plane = fk::Placement::Face{TOP_FACE};
  hole.positions = {{1, 2}};
  // Three holes 10 apart, centred on the clicked point: x becomes 1 - 10 = -9, 1 and 1 + 10 = 11,
  // while y stays 2 because the row's angle is 0.
  hole.row = fk::HoleRow{3, 10, 0};
  built = hole.build(p.part);
  ASSERT_TRUE(built) << built.error();
  const auto* clicked = built->first.as<FK::Hole>();
  ASSERT_NE(clicked, nullptr);
  EXPECT_EQ(clicked->centers, (std::vector<fk::Vec2>{{-9, 2}, {1, 2}, {11, 2}}));
  EXPECT_EQ(clicked->spec, hole.hole.spec());
  // The clicked position is still set, but the sketch takes over. This record keeps the row as it
  // is, where the one above has it worked out into centres.
  hole.position_sketch = p.sketch;
  built = hole.build(p.part);
  ASSERT_TRUE(built) << built.error();
  const auto* on_sketch = built->first.as<FK::SketchHole>();
  ASSERT_NE(on_sketch, nullptr);
  EXPECT_EQ(on_sketch->sketch, p.sketch);
  EXPECT_EQ(on_sketch->row, hole.row);

  // A schema kind can be held by a form, but build refuses it by name.
  Form schema = Form::blank(FormKind::schema("dome"));
  EXPECT_EQ(refusal(schema, p.part), schema.kind.name() + " has no form of its own");
}

TEST(FormBuild, TemplateKindsNumbersDirectionsAndFieldRefusals) {
  FormPart p;
  Form move = Form::blank(FormKind::MoveFace);
  move.face = TOP_FACE;
  // The axis is there but its direction is zero, which counts as no direction at all.
  move.picked_axis = ombric_core::form::PickedAxis{std::nullopt, {}, {0, 0, 0}};
  move.distance = "1 +";  // not read before the direction
  EXPECT_EQ(refusal(move, p.part), "choose a direction");
  // The direction has length 5 and the distance a is 5 too, so (0, 3, 4) / 5 * 5 gives back the
  // same vector. A move that forgot to scale to unit length would give (0, 15, 20).
  move.picked_axis->direction = {0, 3, 4};
  move.distance = "a";
  auto built = move.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->first.as<FK::MoveFace>()->translation, (fk::Vec3{0, 3, 4}));
  EXPECT_TRUE(built->second.empty());  // the distance is never bound

  Form fillet = Form::blank(FormKind::Fillet);
  fillet.edges = {fk::EdgeRef{{TOP_FACE, fk::FaceRef{7, 4, {}}}, {}}};
  fillet.default_numbers();
  // The result is asserted because a text that was not taken would leave the default size in
  // place. With a = 5 the size is 1.
  ASSERT_TRUE(fillet.set_expr("size", "a/5"));
  built = fillet.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->first.as<FK::Blend>()->size, 1.0);
  EXPECT_EQ(built->second, (Bindings{{"size", "a/5"}}));
  // The form takes a row for a field that the feature does not have, and build passes on the
  // feature's own message. The test gets the wanted text from that same set_field.
  fillet.numbers.push_back({"no_such_field", fk::Unit::Length, "1"});
  const std::string unknown = *FK(FK::Blend{}).set_field("no_such_field", 1.0);
  EXPECT_EQ(refusal(fillet, p.part), unknown);

  Form draft = Form::blank(FormKind::Draft);
  EXPECT_EQ(refusal(draft, p.part), "Choose a plane or a planar face");
  draft.plane = ombric_core::form::StandardPlane::placement(1);
  // The plane is set by now, so the faces are next: slots are asked for one after the other.
  EXPECT_EQ(refusal(draft, p.part), "Pick the faces to draft");
  draft.faces = {TOP_FACE};
  draft.default_numbers();
  ASSERT_TRUE(draft.set_expr("angle", "a"));
  built = draft.build(p.part);
  ASSERT_TRUE(built) << built.error();
  // The angle is typed in degrees, so the value and the binding both carry the factor, as for a
  // revolve.
  EXPECT_EQ(built->first.as<FK::Draft>()->angle, 5 * ombric_core::form::RADIANS_PER_DEGREE);
  EXPECT_EQ(built->second, (Bindings{{"angle", "(a) * 0.017453292519943295"}}));

  Form revolved = Form::blank(FormKind::SurfaceRevolve);
  revolved.sketch = p.sketch;
  // The axis choice works for a surface revolve as it does for a solid one, and SketchX gives
  // direction (1, 0).
  revolved.axis = ombric_core::form::AxisChoice::SketchX{};
  built = revolved.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->first.as<FK::SurfaceRevolve>()->axis, (fk::Axis{{0, 0}, {1, 0}}));

  Form sew = Form::blank(FormKind::Sew);
  // One face can stand for one body only, and sewing needs at least two.
  sew.faces = {TOP_FACE};
  EXPECT_EQ(refusal(sew, p.part), "Click a face of each body to sew");
}

TEST(FormPrompt, FirstShortSlotInTableOrder) {
  struct PromptRow {
    FormKind::Value kind;
    const char* want;  // null: none
  };
  // Each row is a blank form, so the text belongs to the first slot that is still short. Null
  // stands for a kind whose blank form asks for nothing.
  const PromptRow rows[] = {
      {FormKind::Draft, "Choose a plane or a planar face"},
      {FormKind::Hole, "Click the flat face to drill into"},
      {FormKind::Loft, "Choose at least two section sketches, in order"},
      {FormKind::Shell, nullptr},
      {FormKind::Helix, nullptr},
      {FormKind::PlanarSurface, "Choose the sketch"},
      {FormKind::Mirror, "Choose a plane or a planar face"},
      {FormKind::Thread, "Click the round edge where the thread starts: a rod's end or a hole's rim"},
      {FormKind::Schema, nullptr},
  };
  for (const auto& row : rows) {
    const auto prompt = Form::blank(row.kind).prompt();
    // Null is handled on its own because a string_view must not be made from a null pointer.
    if (row.want == nullptr) {
      EXPECT_FALSE(prompt) << static_cast<int>(row.kind);
    } else {
      EXPECT_EQ(prompt, std::optional<std::string_view>(row.want)) << static_cast<int>(row.kind);
    }
  }
  Form loft = Form::blank(FormKind::Loft);
  // One section is still short of two, so the prompt stays the same as for none. A section counts
  // here even with its second member empty.
  loft.sections = {{1, {}}};
  EXPECT_EQ(loft.prompt(), std::optional<std::string_view>("Choose at least two section sketches, in order"));
  loft.sections.push_back({2, {}});
  EXPECT_FALSE(loft.prompt());
  // Regions count only while a sketch is set.
  Form planar = Form::blank(FormKind::PlanarSurface);
  planar.regions = {ombric_part::region::RegionKey{}};
  EXPECT_EQ(planar.prompt(), std::optional<std::string_view>("Choose the sketch"));
  // The region has been there all along, so setting the sketch is enough to end the prompting.
  planar.sketch = 4;
  EXPECT_FALSE(planar.prompt());
  // A missing value becomes an error that carries the form's prompt, or a general text when the
  // form has none. A value that is there comes back unchanged, here 3.
  EXPECT_EQ(Form::blank(FormKind::Hole).asked(std::optional<int>()).error(), "Click the flat face to drill into");
  EXPECT_EQ(Form::blank(FormKind::Shell).asked(std::optional<int>()).error(), "pick its inputs first");
  EXPECT_EQ(Form::blank(FormKind::Shell).asked(std::optional<int>(3)).value(), 3);
}

}  // namespace
}  // namespace ombric_core::form_build_tests
