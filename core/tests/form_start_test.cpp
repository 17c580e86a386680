// Starting a form: the blank form fitted to the part, templates of every kind with their starting numbers
// in the part's units, the features a pattern may repeat, and the names of new and applied features.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"

namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
namespace fm = ombric_core::form;
using Connector = ombric_part::interface::Connector;
using FK = fk::FeatureKind;
using fm::Form;
using fm::FormKind;
using fm::Number;
using ombric_core::selection::Pick;

// Feature 1 is fixed and the hint is left empty, so two calls with the same tag give equal
// references and different tags give different faces.
fk::FaceRef start_face(std::uint64_t tag) { return fk::FaceRef{1, tag, std::nullopt}; }

// One part is reused throughout and its units and results are set directly, so each step starts
// from what the step before it left. The body checks, for example, still run with the units at
// metres.
TEST(FormFresh, JoinsBodiesAndSizesTheHoleInThePartsUnit) {
  pp::Part part = pp::Part::new_();
  Form form = Form::fresh(FormKind::Hole, part);
  // A new part has no results yet, so there is no body to join and the mode stays NewBody.
  EXPECT_EQ(form.mode, fk::Mode::NewBody);
  EXPECT_EQ(form.hole, ombric_core::hole::HoleSettings{});

  part.state.meta.units = fk::LengthUnit::Centimeter;
  form = Form::fresh(FormKind::Hole, part);
  // The blank diameter of 5 mm becomes 0.5 cm. The comparison is exact, so a value off in its last
  // bits would fail.
  EXPECT_EQ(form.hole.diameter, 0.5);
  EXPECT_EQ(form.hole.units, fk::LengthUnit::Centimeter);
  part.state.meta.units = fk::LengthUnit::Inch;
  // This is rounded, not converted exactly: 5 / 25.4 is 0.19685, and the form starts at 0.2.
  EXPECT_EQ(Form::fresh(FormKind::Hole, part).hole.diameter, 0.2);
  part.state.meta.units = fk::LengthUnit::Meter;
  // The rounding has to follow the size of the value. Two fixed decimals would lose 0.005 m.
  EXPECT_EQ(Form::fresh(FormKind::Hole, part).hole.diameter, 0.005);

  // A result without bodies keeps a new body; one with a body joins it.
  pp::FeatureResult empty;
  // The list of bodies is present but empty, which is the case under test, as opposed to a result
  // whose pointer was not set.
  empty.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>();
  part.results = {empty};
  EXPECT_EQ(Form::fresh(FormKind::Fillet, part).mode, fk::Mode::NewBody);
  pp::FeatureResult one = empty;
  one.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(
      1, *cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1}));
  // The body sits in the second result behind an empty one, so looking at the first result alone
  // would miss it.
  part.results = {empty, one};
  form = Form::fresh(FormKind::MirrorBody, part);
  EXPECT_EQ(form.mode, fk::Mode::Add);
  // The copy flag comes from the blank form, which turns it on for MirrorBody.
  EXPECT_TRUE(form.copy);
}

TEST(FormOfSchema, CarriesTheSchemaForm) {
  auto kind = FK::template_("dome");
  ASSERT_TRUE(kind.has_value());
  ombric_core::schema_form::SchemaForm schema;
  schema.info = ombric_part::schema::feature("dome");
  schema.kind = *kind;
  // A value other than the default makes the comparison below meaningful: a schema form rebuilt
  // from the key "dome" alone would have a different open and fail.
  schema.open = 1;
  const Form form = Form::of_schema(schema, 7, "My dome");
  // The form's kind is worked out from the schema form. The caller passes only the edited
  // feature's id and the name.
  EXPECT_EQ(form.kind, FormKind::schema("dome"));
  EXPECT_EQ(form.editing, 7u);
  EXPECT_EQ(form.name, "My dome");
  ASSERT_TRUE(form.schema.has_value());
  EXPECT_EQ(*form.schema, schema);
  // Fields outside the schema keep their blank values.
  EXPECT_EQ(form.distance, "10");
}

// One form is filled once and then switched from kind to kind. The ids differ from slot to slot
// (features 5 and 6, sketch 8, path 9, face 10, regions 11 and 12), so a template that reads the
// wrong slot shows up as a wrong number.
TEST(FormTemplate, KindsTakeTheFormsPicksAndFixedValues) {
  Form form = Form::blank(FormKind::Fillet);
  form.edges = {fk::EdgeRef{{start_face(1), start_face(2)}, std::nullopt}};
  form.faces = {start_face(3), start_face(4)};
  form.features = {5, 6};
  form.skip = {2};
  form.sketch = 8;
  form.path = 9;
  form.face = start_face(10);
  form.regions = {ombric_part::region::RegionKey{{{11, 0}}}, ombric_part::region::RegionKey{{{12, 0}}}};
  // The form has no plane set, so the kinds that need one are expected to start from standard
  // plane 0. In the same way x is the direction expected while no axis is picked.
  const fk::Placement front = fm::StandardPlane::placement(0);
  const fk::Vec3 x{1, 0, 0};

  // The lambda changes the shared form's kind and leaves it changed. On an error it records a
  // failure and returns a default kind, so the comparisons after it still run.
  const auto made = [&](FormKind kind) {
    form.kind = kind;
    auto got = form.template_();
    // The streamed text is evaluated only when the expectation fails, so error() is not called on
    // a result that holds a value.
    EXPECT_TRUE(got.has_value()) << kind.name() << ": " << got.error();
    return got ? *got : FK{};
  };
  // Fillet and chamfer are the same part feature, a Blend, and differ only in its kind.
  EXPECT_EQ(made(FormKind::Fillet), (FK::Blend{fk::BlendKind::Fillet, form.edges, 1.0}));
  EXPECT_EQ(made(FormKind::Chamfer), (FK::Blend{fk::BlendKind::Chamfer, form.edges, 1.0}));
  EXPECT_EQ(made(FormKind::Shell), (FK::Shell{form.faces, 1.0}));
  EXPECT_EQ(made(FormKind::Datum), (FK::Datum{front, 10.0}));
  EXPECT_EQ(made(FormKind::LinearPattern), (FK::Pattern{{5, 6}, fk::Pattern::Linear{x, 20.0, 3}, {2}}));
  EXPECT_EQ(made(FormKind::CircularPattern),
            (FK::Pattern{{5, 6}, fk::Pattern::Circular{{}, x, 4, 2 * std::numbers::pi}, {2}}));
  EXPECT_EQ(made(FormKind::Mirror), (FK::Pattern{{5, 6}, fk::Pattern::Mirror{front}, {}}));  // skip ignored
  // The angle is stored in radians: 5 degrees times pi / 180 is 0.0872664...
  EXPECT_EQ(made(FormKind::Draft), (FK::Draft{form.faces, front, 0.08726646259971647}));
  EXPECT_EQ(made(FormKind::Split), (FK::Split{front, fk::Keep::Below}));
  EXPECT_EQ(made(FormKind::OffsetFace), (FK::Offset{form.faces, 1.0}));
  // The form's mode is still NewBody, which is no way to combine bodies, so the template is
  // expected to say Add. A mode of Cut is passed through, as checked further down.
  EXPECT_EQ(made(FormKind::Combine), (FK::Combine{start_face(10), form.faces, fk::Mode::Add}));
  EXPECT_EQ(made(FormKind::Helix), (FK::Helix{form.axis_ref(), 5.0, 4.0, 5.0, false}));
  EXPECT_EQ(made(FormKind::PointPattern), (FK::PointPattern{{5, 6}, 8, {2}}));
  EXPECT_EQ(made(FormKind::CurvePattern), (FK::CurvePattern{{5, 6}, 9, 4, {2}}));
  // Of the two picked regions the fill takes the first, while the planar surface and the wrap take
  // the whole list.
  EXPECT_EQ(made(FormKind::FillPattern),
            (FK::FillPattern{{5, 6}, 8, form.regions[0], 6.0, 0.0, fk::FillLayout::Square, 0.0, {2}}));
  EXPECT_EQ(made(FormKind::MoveBody), (FK::MoveBody{form.faces, fk::Motion::Translate{x, 10.0}, false}));
  // The form was made blank as a Fillet, so its copy flag is off. Assigning the kind later does
  // not turn it on as Form::blank does for MirrorBody.
  EXPECT_EQ(made(FormKind::MirrorBody), (FK::MoveBody{form.faces, fk::Motion::Mirror{front}, false}));
  EXPECT_EQ(made(FormKind::PlanarSurface), (FK::PlanarSurface{8, form.regions}));
  EXPECT_EQ(made(FormKind::SurfaceExtrude), (FK::SurfaceExtrude{8, 10.0}));
  // With no axis chosen the revolve turns about the sketch's own Y direction through its origin, a
  // full turn of 2 pi.
  EXPECT_EQ(made(FormKind::SurfaceRevolve), (FK::SurfaceRevolve{8, fk::Axis{{0, 0}, {0, 1}}, 2 * std::numbers::pi}));
  EXPECT_EQ(made(FormKind::SurfaceLoft), (FK::SurfaceLoft{{5, 6}}));
  EXPECT_EQ(made(FormKind::SurfaceSweep), (FK::SurfaceSweep{8, 9}));
  EXPECT_EQ(made(FormKind::Thicken), (FK::ThickenSheet{start_face(10), 2.0}));
  EXPECT_EQ(made(FormKind::Sew), (FK::Sew{form.faces}));
  EXPECT_EQ(made(FormKind::MoveFace), (FK::MoveFace{start_face(10), x}));
  EXPECT_EQ(made(FormKind::RefAxis), (FK::Axis{form.axis_ref()}));
  // Nothing is set in the at field yet, so the point falls back to the plane.
  EXPECT_EQ(made(FormKind::RefPoint), (FK::Point{Connector::Plane{front}}));
  EXPECT_EQ(made(FormKind::Wrap), (FK::Wrap{8, form.regions, start_face(10), 0.6, fk::WrapKind::Emboss}));

  // The rib is the schema's template with the sketch, the side and the thickness set.
  const FK rib = made(FormKind::Rib);
  const auto* rib_value = rib.as<FK::Rib>();
  // This must stop the test, because the pointer is read on the next lines.
  ASSERT_NE(rib_value, nullptr);
  EXPECT_EQ(rib_value->sketch, 8u);
  EXPECT_FALSE(rib_value->flip);
  EXPECT_EQ(rib_value->thickness, 2.0);

  // Flipped along a picked axis; turning instead of moving; a point at a pick.
  form.flip = true;
  form.rotate = true;
  // The direction is 2 long on purpose. Flipped it must come out as (0, 0, -2): the sign turns and
  // the length is kept, not normalised. The linear pattern uses only the direction, the circular
  // one also the origin (1, 2, 3).
  form.picked_axis = fm::PickedAxis{Pick::Face{start_face(3)}, {1, 2, 3}, {0, 0, 2}};
  EXPECT_EQ(made(FormKind::LinearPattern), (FK::Pattern{{5, 6}, fk::Pattern::Linear{{0, 0, -2}, 20.0, 3}, {2}}));
  EXPECT_EQ(made(FormKind::CircularPattern),
            (FK::Pattern{{5, 6}, fk::Pattern::Circular{{1, 2, 3}, {0, 0, -2}, 4, 2 * std::numbers::pi}, {2}}));
  // The expected axis is read from the same form, so this checks that rotate switches the motion
  // from Translate to Rotate and starts at a quarter turn, not what axis_ref() returns.
  EXPECT_EQ(made(FormKind::MoveBody),
            (FK::MoveBody{form.faces, fk::Motion::Rotate{form.axis_ref(), std::numbers::pi / 2}, false}));
  EXPECT_EQ(made(FormKind::Helix).as<FK::Helix>()->left_hand, true);
  EXPECT_EQ(made(FormKind::Rib).as<FK::Rib>()->flip, true);
  form.at = Pick::Edge{form.edges[0]};
  EXPECT_EQ(made(FormKind::RefPoint), (FK::Point{Connector::Edge{form.edges[0]}}));
  form.mode = fk::Mode::Cut;
  EXPECT_EQ(made(FormKind::Combine).as<FK::Combine>()->mode, fk::Mode::Cut);

  // Empty slots become placeholders.
  Form bare = Form::blank(FormKind::Thicken);
  EXPECT_EQ(*bare.template_(), (FK::ThickenSheet{fk::FaceRef{}, 2.0}));
  bare.kind = FormKind::FillPattern;
  // The template must succeed with no region picked, so reading the first region has to allow for
  // an empty list. The temporary result lives until the comparison is done, which keeps the
  // pointer from as valid.
  EXPECT_EQ(bare.template_()->as<FK::FillPattern>()->region, ombric_part::region::RegionKey{});
}

TEST(FormTemplate, KindsWithoutATemplateSaySo) {
  // Each entry is wrapped in FormKind because a braced list in a range-for needs one single type,
  // and FormKind::schema already returns a FormKind.
  for (const FormKind& kind : {FormKind(FormKind::Sketch), FormKind(FormKind::Extrude), FormKind(FormKind::Revolve),
                               FormKind(FormKind::Hole), FormKind(FormKind::ExtrudeUpTo), FormKind(FormKind::Loft),
                               FormKind(FormKind::Sweep), FormKind(FormKind::Thread), FormKind::schema("dome")}) {
    const auto got = Form::blank(kind).template_();
    ASSERT_FALSE(got.has_value()) << kind.name();
    EXPECT_EQ(got.error(), kind.name() + " has no form of its own");
  }
  // The loop builds its expected text from name() and would accept whatever name() returned, so
  // one message is spelled out in full.
  EXPECT_EQ(Form::blank(FormKind::ExtrudeUpTo).template_().error(), "Extrude Up To Face has no form of its own");
}

TEST(FormDefaultNumbers, TheTemplatesNumbersAsTexts) {
  const auto numbers = [](FormKind kind) {
    Form form = Form::blank(kind);
    // The stale row shows that default_numbers() replaces the list instead of adding to it, and
    // that it also empties the list for kinds that offer no numbers.
    form.numbers = {{"stale", fk::Unit::Count, "1"}};
    form.default_numbers();
    return form.numbers;
  };
  using L = std::vector<Number>;
  EXPECT_EQ(numbers(FormKind::Fillet), (L{{"size", fk::Unit::Length, "1"}}));
  // The template holds the angle in radians, and the text shows it in degrees. The same goes for
  // the circular pattern, where 2 pi reads as 360.
  EXPECT_EQ(numbers(FormKind::Draft), (L{{"angle", fk::Unit::Radians, "5"}}));
  const auto round = numbers(FormKind::CircularPattern);
  ASSERT_EQ(round.size(), 2u);
  EXPECT_EQ(round[0], (Number{"angle", fk::Unit::Radians, "360"}));
  EXPECT_EQ(round[1].text, "4");
  EXPECT_EQ(numbers(FormKind::MoveBody), (L{{"distance", fk::Unit::Length, "10"}}));
  EXPECT_TRUE(numbers(FormKind::Extrude).empty());  // no template: no numbers
  // Unlike the extrude, the mirror does have a template. It holds a plane and no number, so the
  // list is empty for another reason.
  EXPECT_TRUE(numbers(FormKind::Mirror).empty());
}

// The argument is a unit index: 0 leaves the form alone, 1 gives centimetres and 3 gives inches.
// Only texts that are plain lengths change.
TEST(FormStartInUnits, LengthsRewrittenFromMillimetres) {
  Form form = Form::blank(FormKind::Wrap);
  form.numbers = {{"depth", fk::Unit::Length, "0.6"},
                  {"count", fk::Unit::Count, "10"},
                  {"angle", fk::Unit::Radians, "10"},
                  {"gap", fk::Unit::Length, "2*a"}};
  // Angles get the same text as the default distance, so one wrongly treated as a length would
  // visibly change.
  form.angle2 = "10";
  form.twist = "10";

  Form mm = form;
  mm.start_in_units(0);
  EXPECT_EQ(mm, form);

  Form inch = form;
  inch.start_in_units(3);
  // The start value is rounded to a handy step: 10 mm is 0.394 in and becomes 0.5.
  EXPECT_EQ(inch.distance, "0.5");
  EXPECT_EQ(inch.numbers[0].text, "0.025");  // 0.0236 in
  EXPECT_EQ(inch.numbers[1].text, "10");
  EXPECT_EQ(inch.numbers[2].text, "10");
  EXPECT_EQ(inch.numbers[3].text, "2*a");  // an expression is kept
  EXPECT_EQ(inch.angle, "360");
  EXPECT_EQ(inch.angle2, "10");
  EXPECT_EQ(inch.twist, "10");

  // Each unit starts from a fresh copy of the millimetre form, since converting texts already
  // converted would scale them twice.
  Form cm = form;
  cm.start_in_units(1);
  EXPECT_EQ(cm.distance, "1");
  // 0.6 mm is 0.06 cm, which is rounded to 0.05.
  EXPECT_EQ(cm.numbers[0].text, "0.05");
}

TEST(FormSeeds, ExtrudesAndRevolvesBeforeTheEditedFeature) {
  pp::Part part = pp::Part::new_();
  // The ids are kept because the candidates are listed as pairs of id and name, in the order of
  // the features.
  const auto e1 = part.add("Extrude 1", FK::ExtrudeEnds{});
  part.add("Fillet 1", FK::Blend{});
  const auto r1 = part.add("Revolve 1", FK::RevolveEnds{});
  const auto e2 = part.add("Extrude 2", FK::ExtrudeEnds{});
  using Seeds = std::vector<std::pair<std::uint64_t, std::string>>;
  Form form = Form::blank(FormKind::LinearPattern);
  EXPECT_EQ(form.seed_candidates(part), (Seeds{{e1, "Extrude 1"}, {r1, "Revolve 1"}, {e2, "Extrude 2"}}));
  form.editing = r1;
  // The edited feature itself and those after it drop out, so with Revolve 1 edited only the
  // extrude before it is left.
  EXPECT_EQ(form.seed_candidates(part), (Seeds{{e1, "Extrude 1"}}));
  form.editing = 999;  // not in the part: all
  EXPECT_EQ(form.seed_candidates(part).size(), 3u);
}

TEST(FormNames, NextNameCountsTheKindAndLeavesGaps) {
  pp::Part part = pp::Part::new_();
  EXPECT_EQ(Form::next_name(FormKind::Fillet, part), "Fillet 1");
  const auto f1 = part.add("Fillet 1", FK::Blend{});
  part.add("Fillet 2", FK::Blend{});
  part.add("Chamfer 1", FK::Blend{fk::BlendKind::Chamfer, {}, 1.0});
  // The number is the count of features of the kind plus one. The chamfer is a Blend too but
  // counts as its own kind, so two fillets give 3 and one chamfer gives 2.
  EXPECT_EQ(Form::next_name(FormKind::Fillet, part), "Fillet 3");
  EXPECT_EQ(Form::next_name(FormKind::Chamfer, part), "Chamfer 2");
  ASSERT_TRUE(part.remove(f1).has_value());
  // One fillet is left after the removal, so the count gives 2. The numbers inside existing names
  // are not read.
  EXPECT_EQ(Form::next_name(FormKind::Fillet, part), "Fillet 2");

  // Schema kinds count only their own key; an extrude the plain form cannot show is a schema extrude.
  part.add("Dome 1", *FK::template_("dome"));
  part.add("Dome 2", *FK::template_("dome"));
  part.add("Hem 1", *FK::template_("hem"));
  FK::ExtrudeEnds up_to;
  up_to.backward = fk::Extent::UpToNext{};
  part.add("Extrude 1", up_to);
  // The label is taken from the schema row, so rewording it does not break the test.
  const std::string dome = FormKind::schema("dome").name();
  EXPECT_EQ(Form::next_name(FormKind::schema("dome"), part), dome + " 3");
  // The feature in the part is called Extrude 1, but its backward end makes it a schema extrude.
  // The plain kind therefore counts zero and starts at 1.
  EXPECT_EQ(Form::next_name(FormKind::Extrude, part), "Extrude 1");
  EXPECT_EQ(Form::next_name(FormKind::schema("extrude"), part), FormKind::schema("extrude").name() + " 2");
  EXPECT_EQ(Form::next_name(FormKind::schema("no_such"), part), "no_such 1");
}

TEST(FormNames, AppliedNameTrimmedOrTheKinds) {
  Form form = Form::blank(FormKind::LinearPattern);
  EXPECT_EQ(form.applied_name(), "Linear Pattern");
  // Trimming covers more than ASCII blanks: the no-break space goes too, and the name left empty
  // falls back to the kind's name.
  form.name = " \u00A0 \t";
  EXPECT_EQ(form.applied_name(), "Linear Pattern");
  // The em space at the end is trimmed, and the blank inside the name stays.
  form.name = "  Bolt row\u2003";
  EXPECT_EQ(form.applied_name(), "Bolt row");
  EXPECT_EQ(Form::blank(FormKind::schema("dome")).applied_name(), FormKind::schema("dome").name());
}

}  // namespace
