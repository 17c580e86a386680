// The form's plain types: form kinds of part feature kinds and their names, world axes of directions, the
// blank form and form equality; pick and item equality.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/schema.hpp"

namespace {

namespace fk = ombric_part::feature;
using FK = fk::FeatureKind;
using ombric_core::form::Form;
using ombric_core::form::FormKind;
using ombric_core::form::WorldAxis;
using ombric_core::selection::Pick;
using ombric_core::selection::item::Item;
using ombric_core::selection::item::ItemKind;

// The fold runs in index order, so element i is the default value of variant alternative i. An
// alternative added to the variant joins the test by itself, provided it can be default
// constructed.
template <std::size_t... I>
std::vector<FK> every_default_kind(std::index_sequence<I...>) {
  std::vector<FK> kinds;
  (kinds.emplace_back(std::variant_alternative_t<I, FK::Kind>{}), ...);
  return kinds;
}

// A face's name is its feature and its tag together. The hint stays empty, and tests that need one
// set it on a copy.
fk::FaceRef face_named(std::uint64_t feature, std::uint64_t tag) { return fk::FaceRef{feature, tag, std::nullopt}; }

// The test runs in three parts: the table of fixed forms, the extrude ends that leave the plain
// form, and then the variants the table does not mention. The last part relies on the indexes
// collected while the table is checked.
TEST(FormKindOf, EveryFixedRowAndTheSchemaFallback) {
  // No backward end is set here. Together with the blind and through-all ends below, these are the
  // extrudes that the plain form can show.
  FK::ExtrudeEnds plain;
  FK::ExtrudeEnds blind_back;
  blind_back.backward = fk::Extent::Blind{5.0};
  FK::ExtrudeEnds through_back;
  through_back.backward = fk::Extent::ThroughAll{};
  FK::Blend fillet;
  FK::Blend chamfer;
  chamfer.kind = fk::BlendKind::Chamfer;
  FK::Pattern mirror{{}, fk::Pattern::Mirror{}, {}};
  FK::Pattern linear{{}, fk::Pattern::Linear{}, {}};
  FK::Pattern circular{{}, fk::Pattern::Circular{}, {}};
  // The motion is left at its default, which is expected to open the MoveBody form just as a
  // rotation does. Only a mirror motion leads to MirrorBody.
  FK::MoveBody moved;
  FK::MoveBody turned;
  turned.motion = fk::Motion::Rotate{};
  FK::MoveBody mirrored;
  mirrored.motion = fk::Motion::Mirror{};

  // The mapping is not one to one. Blend splits into two forms and Pattern into three, while Hole
  // and SketchHole share one form, as do Sweep and AxisSweep.
  const std::vector<std::pair<FK, FormKind>> rows = {
      {FK::Sketch{}, FormKind::Sketch},
      {plain, FormKind::Extrude},
      {blind_back, FormKind::Extrude},
      {through_back, FormKind::Extrude},
      {FK::RevolveEnds{}, FormKind::Revolve},
      {fillet, FormKind::Fillet},
      {chamfer, FormKind::Chamfer},
      {FK::Shell{}, FormKind::Shell},
      {FK::Datum{}, FormKind::Datum},
      {mirror, FormKind::Mirror},
      {linear, FormKind::LinearPattern},
      {circular, FormKind::CircularPattern},
      {FK::Draft{}, FormKind::Draft},
      {FK::Hole{}, FormKind::Hole},
      {FK::SketchHole{}, FormKind::Hole},
      {FK::Split{}, FormKind::Split},
      {FK::Offset{}, FormKind::OffsetFace},
      {FK::Combine{}, FormKind::Combine},
      {FK::Loft{}, FormKind::Loft},
      {FK::Sweep{}, FormKind::Sweep},
      {FK::AxisSweep{}, FormKind::Sweep},
      {FK::Helix{}, FormKind::Helix},
      {FK::Rib{}, FormKind::Rib},
      {FK::PointPattern{}, FormKind::PointPattern},
      {FK::CurvePattern{}, FormKind::CurvePattern},
      {FK::FillPattern{}, FormKind::FillPattern},
      {FK::ModelledThread{}, FormKind::Thread},
      {moved, FormKind::MoveBody},
      {turned, FormKind::MoveBody},
      {mirrored, FormKind::MirrorBody},
      {FK::PlanarSurface{}, FormKind::PlanarSurface},
      {FK::SurfaceExtrude{}, FormKind::SurfaceExtrude},
      {FK::SurfaceRevolve{}, FormKind::SurfaceRevolve},
      {FK::SurfaceLoft{}, FormKind::SurfaceLoft},
      {FK::SurfaceSweep{}, FormKind::SurfaceSweep},
      {FK::ThickenSheet{}, FormKind::Thicken},
      {FK::Sew{}, FormKind::Sew},
      {FK::MoveFace{}, FormKind::MoveFace},
      {FK::Axis{}, FormKind::RefAxis},
      {FK::Point{}, FormKind::RefPoint},
      {FK::Wrap{}, FormKind::Wrap},
  };
  // This holds variant indexes, not rows, so the Blend rows add one entry between them. The sweep
  // below uses it to tell which variants have a form of their own.
  std::set<std::size_t> fixed_variants;
  for (const auto& [kind, want] : rows) {
    EXPECT_EQ(FormKind::of(kind), want) << kind.key();
    fixed_variants.insert(kind.value.index());
  }
  // A backward end the plain form cannot show sends the extrude to the schema form.
  for (const fk::Extent& end :
       {fk::Extent(fk::Extent::UpToNext{}), fk::Extent(fk::Extent::UpToFace{}), fk::Extent(fk::Extent::UpToVertex{}),
        fk::Extent(fk::Extent::OffsetFrom{}), fk::Extent(fk::Extent::UpToBody{})}) {
    // A fresh extrude for each end keeps the backward end as the one thing that differs from the
    // plain row above.
    FK::ExtrudeEnds e;
    e.backward = end;
    EXPECT_EQ(FormKind::of(e), FormKind::schema("extrude")) << end.kind.index();
  }
  // Every other variant is edited by the schema form of its own key.
  int others = 0;
  for (const FK& kind : every_default_kind(std::make_index_sequence<std::variant_size_v<FK::Kind>>{})) {
    // ExtrudeEnds is skipped here as well, although some of its values use the schema form. Those
    // were checked just above.
    if (fixed_variants.contains(kind.value.index())) continue;
    ++others;
    const FormKind got = FormKind::of(kind);
    EXPECT_EQ(got.value, FormKind::Schema) << kind.key();
    // The key is what later finds the schema row, so it has to be the part kind's own key and not
    // a form name.
    EXPECT_EQ(got.key, kind.key());
  }
  // This guards the loop itself: if it skipped everything, its checks would pass without having
  // looked at anything.
  EXPECT_GT(others, 30);
  // Extrude and ExtrudeEnds are separate variants. Only the latter has the plain form, and the
  // same holds for Revolve and RevolveEnds.
  EXPECT_EQ(FormKind::of(FK::Extrude{}), FormKind::schema("extrude"));
  EXPECT_EQ(FormKind::of(FK::Revolve{}), FormKind::schema("revolve"));
}

TEST(FormKindName, FixedNamesAndSchemaRows) {
  EXPECT_EQ(FormKind(FormKind::Datum).name(), "Plane");
  EXPECT_EQ(FormKind(FormKind::Helix).name(), "Helix/Spiral");
  EXPECT_EQ(FormKind(FormKind::PointPattern).name(), "Sketch Driven Pattern");
  EXPECT_EQ(FormKind(FormKind::MoveBody).name(), "Move/Copy Body");
  EXPECT_EQ(FormKind(FormKind::ExtrudeUpTo).name(), "Extrude Up To Face");
  EXPECT_EQ(FormKind(FormKind::Wrap).name(), "Wrap");
  // A schema kind is named by its row's label, not its key; an unknown key names itself.
  const auto* dome = ombric_part::schema::feature("dome");
  // The label is read through this pointer, so a missing row has to end the test here.
  ASSERT_NE(dome, nullptr);
  // If label and key were the same text, the next check could not tell which of the two name()
  // returned.
  ASSERT_NE(dome->label, "dome");
  EXPECT_EQ(FormKind::schema("dome").name(), dome->label);
  EXPECT_EQ(FormKind::schema("no_such_kind").name(), "no_such_kind");
  // Only a schema kind's key takes part in equality.
  FormKind fillet(FormKind::Fillet);
  // The key of a fixed kind carries no meaning, so a leftover value must not make two equal kinds
  // differ.
  fillet.key = "stray";
  EXPECT_EQ(fillet, FormKind(FormKind::Fillet));
  // Keys are compared exactly, without trimming, so a trailing blank makes another kind.
  EXPECT_NE(FormKind::schema("dome"), FormKind::schema("dome "));
}

// WorldAxis::of gives the axis and a flag that is true when the direction points against it, or
// nothing when the direction is not a unit vector along an axis.
TEST(WorldAxisOf, UnitDirectionsOnly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct AxisCase {
    cadkernel::math::Vec3 direction;
    std::optional<std::pair<WorldAxis, bool>> want;
  };
  // The rows pin the tolerance from both sides: an error of 1e-13 passes and 2e-12 does not. In
  // the row (1, 1e-5, 0) the length is about 1 + 5e-11, which is already too far off. NaN makes
  // every ordered comparison false, so the check must be written to refuse in that case, not to
  // accept.
  const std::vector<AxisCase> cases = {
      {{0, 0, -1}, std::pair{WorldAxis(WorldAxis::Z), true}},
      {{1, 0, 0}, std::pair{WorldAxis(WorldAxis::X), false}},
      {{0, -1, 0}, std::pair{WorldAxis(WorldAxis::Y), true}},
      {{1 + 1e-13, 0, 0}, std::pair{WorldAxis(WorldAxis::X), false}},
      {{1 + 2e-12, 0, 0}, std::nullopt},
      {{2, 0, 0}, std::nullopt},
      {{0.6, 0.8, 0}, std::nullopt},
      // The component passes for X but the length does not.
      {{1, 1e-5, 0}, std::nullopt},
      {{nan, 0, 0}, std::nullopt},
      {{1, nan, 0}, std::nullopt},
      {{0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = WorldAxis::of(c.direction);
    EXPECT_EQ(got, c.want) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
  }
}

TEST(FormBlank, DefaultsAndCopyOnlyForMirrorBody) {
  // The loop relies on the fixed kinds being numbered from 0 without gaps and on Schema coming
  // last. A kind placed after Schema would not be visited.
  for (int k = 0; k < FormKind::Schema; ++k) {
    const Form form = Form::blank(static_cast<FormKind::Value>(k));
    EXPECT_EQ(form.copy, k == FormKind::MirrorBody) << k;
    EXPECT_EQ(form.distance, "10");
    EXPECT_EQ(form.angle, "360");
  }
  const Form blank = Form::blank(FormKind::schema("dome"));
  EXPECT_EQ(blank.kind, FormKind::schema("dome"));
  // These are optional fields, and each converts to true when it is set, so one set field is
  // enough to fail the line.
  EXPECT_FALSE(blank.editing || blank.id_pair || blank.plane || blank.sketch || blank.schema);
  EXPECT_EQ(blank.mode, fk::Mode::NewBody);
  EXPECT_EQ(blank.axis, ombric_core::form::AxisChoice(ombric_core::form::AxisChoice::SketchY{}));
  // The world axis starts at X.
  EXPECT_EQ(blank.world_axis, WorldAxis::X);
  EXPECT_EQ(blank.end, ombric_core::form::EndCondition::Blind);
  EXPECT_EQ(blank.hole.kind, ombric_core::hole::HoleType::Clearance);
  // The size is an index into the preset table, not a diameter. In the hole tests, index 2 of the
  // ISO table is M3.
  EXPECT_EQ(blank.hole.size, 2u);
  // This is the 5 mm that Form::fresh rewrites for a part in another unit.
  EXPECT_EQ(blank.hole.diameter, 5.0);
  EXPECT_EQ(blank.hole.fit, ombric_part::hole_presets::Fit::Normal);
  EXPECT_EQ(blank.hole.units, fk::LengthUnit::Millimeter);
  EXPECT_FALSE(blank.thread.pitch || blank.thread.length || blank.thread.chamfer);
}

// Equality has to look at each field by value. The first half uses NaN to show that, and the
// second changes one field at a time.
TEST(FormEquality, EveryFieldCountsAndNaNNeverEquals) {
  const Form a = Form::blank(FormKind::Fillet);
  EXPECT_EQ(a, Form::blank(FormKind::Fillet));
  EXPECT_NE(a, Form::blank(FormKind::Chamfer));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  Form b = a;
  Form c = a;
  // Both copies get the same NaN, and NaN is not equal to itself, so even forms made alike must
  // differ. A bytewise comparison would call them equal.
  b.teardrop_angle = nan;
  c.teardrop_angle = nan;
  EXPECT_NE(b, c);
  // Both are reset before the next field is tried. Otherwise the NaN left from the step before
  // would make them differ anyway, and the check would prove nothing.
  b = a;
  c = a;
  b.hole.diameter = nan;
  c.hole.diameter = nan;
  EXPECT_NE(b, c);
  b = a;
  c = a;
  // This is the same rule one level deeper, inside a list of coordinate pairs.
  b.positions = {{1.0, nan}};
  c.positions = {{1.0, nan}};
  EXPECT_NE(b, c);

  // A sample of fields, each changed alone.
  const std::vector<void (*)(Form&)> changes = {
      [](Form& f) { f.flip = true; },
      [](Form& f) {
        f.id_pair = std::pair<std::uint64_t, std::uint64_t>{1, 2};
      },
      [](Form& f) { f.name = "Fillet 1"; },
      [](Form& f) {
        f.numbers.push_back({"size", fk::Unit::Length, "1"});
      },
      [](Form& f) {
        f.thin = ombric_core::form::Thin{"1", fk::ThinSide::Both};
      },
      [](Form& f) {
        f.axis = ombric_core::form::AxisChoice::Custom{{0, 0}, {0, 1}};
      },
      [](Form& f) { f.at = Pick(Pick::Face{face_named(3, 7)}); },
      [](Form& f) {
        f.position_keys.push_back(std::tuple<std::uint64_t, bool, bool>{4, true, false});
      },
      [](Form& f) {
        f.hole.seat_size = std::pair{8.0, 4.0};
      },
      [](Form& f) {
        f.taper = std::pair{0.1, true};
      },
      [](Form& f) { f.fitted_spacing = "20"; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Each change is made on a fresh copy, so a field left out of the comparison shows up as its
    // own index in the failure text.
    Form changed = a;
    changes[i](changed);
    EXPECT_NE(changed, a) << i;
  }
  // A pick's hint is not what was hit.
  Form hinted = a;
  Form unhinted = a;
  fk::FaceRef with_hint = face_named(3, 7);
  // The hint is set on one side only. The two forms must still be equal, because a form compares
  // its pick by the rule for picks, which leaves the hint out.
  with_hint.hint = cadkernel::math::Vec3{1, 2, 3};
  hinted.at = Pick(Pick::Face{with_hint});
  unhinted.at = Pick(Pick::Face{face_named(3, 7)});
  EXPECT_EQ(hinted, unhinted);
}

TEST(PickEquality, FacesByNameHintsIgnoredOrderFree) {
  const auto f1 = face_named(1, 1);
  const auto f2 = face_named(1, 2);
  const auto f3 = face_named(2, 1);
  auto f1_hinted = f1;
  f1_hinted.hint = cadkernel::math::Vec3{5, 5, 5};

  EXPECT_EQ(Pick(Pick::Face{f1}), Pick(Pick::Face{f1_hinted}));
  EXPECT_NE(Pick(Pick::Face{f1}), Pick(Pick::Face{f2}));
  // The tag is 1 on both sides and only the feature differs, so tags alone do not name a face.
  EXPECT_NE(Pick(Pick::Face{f1}), Pick(Pick::Face{face_named(2, 1)}));

  fk::EdgeRef e12{{f1, f2}, std::nullopt};
  // The faces are swapped, one of them has a hint, and the edge has a hint of its own. None of
  // this changes which edge is meant.
  fk::EdgeRef e21{{f2, f1_hinted}, cadkernel::math::Vec3{0, 0, 1}};
  fk::EdgeRef e13{{f1, f3}, std::nullopt};
  EXPECT_EQ(Pick(Pick::Edge{e12}), Pick(Pick::Edge{e21}));
  EXPECT_NE(Pick(Pick::Edge{e12}), Pick(Pick::Edge{e13}));
  // The same pair twice is not the pair of two different faces.
  EXPECT_NE(Pick(Pick::Edge{{{f1, f1}, std::nullopt}}), Pick(Pick::Edge{e12}));

  // These are all six orders of three faces, each compared with the first.
  const std::vector<std::array<fk::FaceRef, 3>> orders = {{f1, f2, f3}, {f1, f3, f2}, {f2, f1, f3},
                                                          {f2, f3, f1}, {f3, f1, f2}, {f3, f2, f1}};
  for (const auto& order : orders)
    EXPECT_EQ(Pick(Pick::Vertex{{orders[0], std::nullopt}}), Pick(Pick::Vertex{{order, std::nullopt}}));
  // Again a one-way check would pass, since f1 and f2 both occur on the left. Repeated faces have
  // to be counted.
  EXPECT_NE(Pick(Pick::Vertex{{{f1, f2, f3}, std::nullopt}}), Pick(Pick::Vertex{{{f1, f2, f2}, std::nullopt}}));

  // Different kinds of hit never meet.
  EXPECT_NE(Pick(Pick::Face{f1}), Pick(Pick::Edge{{{f1, f1}, std::nullopt}}));
}

TEST(ItemEquality, SameVariantSameThing) {
  const auto f1 = face_named(1, 1);
  auto f1_hinted = f1;
  f1_hinted.hint = cadkernel::math::Vec3{5, 5, 5};
  using ombric_core::form::StandardPlane;
  using ombric_core::selection::item::PlaneItem;
  using ombric_core::selection::item::SketchItem;
  using ombric_core::selection::item::SketchWhat;

  // An item that holds a pick follows the pick's rule, so the hint is ignored here as well.
  EXPECT_EQ(Item(Item::Pick{Pick::Face{f1}}), Item(Item::Pick{Pick::Face{f1_hinted}}));
  EXPECT_EQ(Item(Item::Plane{PlaneItem::Standard{StandardPlane::Top}}),
            Item(Item::Plane{PlaneItem::Standard{StandardPlane::Top}}));
  EXPECT_NE(Item(Item::Plane{PlaneItem::Standard{StandardPlane::Top}}),
            Item(Item::Plane{PlaneItem::Standard{StandardPlane::Front}}));
  // A standard plane and a datum plane are different alternatives and do not meet, whatever number
  // each of them holds.
  EXPECT_NE(Item(Item::Plane{PlaneItem::Standard{StandardPlane::Front}}), Item(Item::Plane{PlaneItem::Datum{0}}));
  // The same id under two variants names two things.
  EXPECT_NE(Item(Item::Feature{4}), Item(Item::Sketch{4}));
  EXPECT_NE(Item(Item::Mate{4}), Item(Item::View{4}));
  EXPECT_EQ(Item(Item::Region{4, {{{1, 0}, {2, 0}}}}), Item(Item::Region{4, {{{1, 0}, {2, 0}}}}));
  // A region key that is only the beginning of the other is a different region.
  EXPECT_NE(Item(Item::Region{4, {{{1, 0}, {2, 0}}}}), Item(Item::Region{4, {{{1, 0}}}}));
  // The order of the ids counts for an occurrence, unlike the faces of an edge.
  EXPECT_NE(Item(Item::Occurrence{{1, 2}}), Item(Item::Occurrence{{2, 1}}));
  // Sketch and number are the same on both sides, but a point and an entity are numbered apart.
  EXPECT_NE(Item(Item::SketchEntity{SketchItem{3, SketchWhat::Point{5}}}),
            Item(Item::SketchEntity{SketchItem{3, SketchWhat::Entity{5}}}));
  EXPECT_NE(Item(Item::Parameter{"width"}), Item(Item::Parameter{"Width"}));
  EXPECT_EQ(Item(Item::Axis{WorldAxis::Y}), Item(Item::Axis{WorldAxis::Y}));
}

TEST(ItemKindOf, ByVariantPickAndConnector) {
  using ombric_core::selection::item::AnnotationItem;
  using ombric_core::selection::item::SketchItem;
  using ombric_core::selection::item::SketchWhat;
  namespace ifc = ombric_part::interface;
  const auto f1 = face_named(1, 1);
  // Most rows use empty payloads, because kind() depends on the alternative held and not on its
  // contents. Three alternatives need a second look inside: Pick goes by what was hit,
  // OccurrencePick by its connector, and SketchEntity by point or entity. A face therefore has the
  // same kind whether it was picked in a part or through an occurrence.
  const std::vector<std::pair<Item, ItemKind>> cases = {
      {Item::Pick{Pick::Face{f1}}, ItemKind::Face},
      {Item::Pick{Pick::Edge{}}, ItemKind::Edge},
      {Item::Pick{Pick::Vertex{}}, ItemKind::Vertex},
      {Item::Plane{}, ItemKind::Plane},
      {Item::Feature{1}, ItemKind::Feature},
      {Item::Sketch{1}, ItemKind::Sketch},
      {Item::Region{}, ItemKind::Region},
      {Item::Body{}, ItemKind::Body},
      {Item::Occurrence{}, ItemKind::Part},
      {Item::OccurrencePick{{1}, ifc::Connector::Face{}}, ItemKind::Face},
      {Item::OccurrencePick{{1}, ifc::Connector::Edge{}}, ItemKind::Edge},
      {Item::OccurrencePick{{1}, ifc::Connector::Vertex{}}, ItemKind::Vertex},
      {Item::OccurrencePick{{1}, ifc::Connector::Plane{}}, ItemKind::Plane},
      {Item::Mate{1}, ItemKind::Mate},
      {Item::View{1}, ItemKind::View},
      {Item::Annotation{AnnotationItem::Dimension{2}}, ItemKind::Dimension},
      {Item::SketchEntity{SketchItem{1, SketchWhat::Point{1}}}, ItemKind::Point},
      {Item::SketchEntity{SketchItem{1, SketchWhat::Entity{1}}}, ItemKind::Entity},
      {Item::Parameter{"w"}, ItemKind::Parameter},
      {Item::Axis{WorldAxis::Z}, ItemKind::Axis},
  };
  // The variant index in the failure text tells which alternative of the table went wrong.
  for (const auto& [item, want] : cases) EXPECT_EQ(item.kind(), want) << item.value.index();
}

}  // namespace

namespace {

using ombric_core::schema_form::SchemaForm;
using ombric_part::schema::ShownWhen;

// The row and the kind must belong to the same key, since the form looks its fields up in the row
// and reads their values from the kind. The other members stay at their defaults.
SchemaForm extrude_schema_form() {
  SchemaForm form;
  form.info = ombric_part::schema::feature("extrude");
  form.kind = *FK::template_("extrude");
  return form;
}

TEST(SchemaFormShown, ChoicesAndTogglesThatAreThemselvesShown) {
  SchemaForm form = extrude_schema_form();
  // No condition means that the field is shown.
  EXPECT_TRUE(form.shown(std::nullopt));
  // "backward" is shown only with "direction2" on, so a condition on it fails until then.
  EXPECT_FALSE(form.shown(ShownWhen{"backward", "blind|through"}));
  // Toggles are compared as the texts true and false. direction2 starts off, so this condition
  // holds.
  EXPECT_TRUE(form.shown(ShownWhen{"direction2", "false"}));
  // The bar separates alternatives, and one match is enough.
  EXPECT_TRUE(form.shown(ShownWhen{"direction2", "true|false"}));
  // An empty result means that the toggle was set, and a value would be the error. Hence
  // ASSERT_FALSE: the lines after it need the toggle to be on.
  ASSERT_FALSE(form.kind.set_toggle("direction2", true).has_value());
  EXPECT_TRUE(form.shown(ShownWhen{"backward", "blind|through"}));
  EXPECT_TRUE(form.shown(ShownWhen{"backward", "through|blind"}));
  // The backward end starts as blind, so through alone does not match even though the field is now
  // shown.
  EXPECT_FALSE(form.shown(ShownWhen{"backward", "through"}));
  EXPECT_FALSE(form.shown(ShownWhen{"backward", "blin"}));  // whole alternatives only
  EXPECT_TRUE(form.shown(ShownWhen{"forward", "blind"}));
  // A hidden toggle and a name that is neither fail.
  EXPECT_FALSE(form.shown(ShownWhen{"draft_outward", "false"}));
  // An unknown name counts as not shown and is not an error.
  EXPECT_FALSE(form.shown(ShownWhen{"no_such_field", "true"}));
}

TEST(SchemaFormEquality, RowsByContentAndEveryField) {
  const SchemaForm a = extrude_schema_form();
  SchemaForm b = a;
  EXPECT_EQ(a, b);
  // A copy of the row elsewhere is the same row.
  const ombric_part::schema::FeatureInfo copy = *a.info;
  // The form only points to its row and does not own it, so the copy has to outlive this use.
  // Equality compares what the pointers lead to, not the addresses.
  b.info = &copy;
  EXPECT_EQ(a, b);
  b.info = ombric_part::schema::feature("revolve");
  EXPECT_NE(a, b);
  // Starting again from a before each change keeps the earlier difference from hiding a field that
  // is not compared.
  b = a;
  b.guessed.push_back("sketch");
  EXPECT_NE(a, b);
  b = a;
  b.half = std::pair{std::string_view("axis"), ombric_core::schema_form::Half(ombric_core::schema_form::Half::Point{})};
  EXPECT_NE(a, b);
  b = a;
  b.open = 1;
  EXPECT_NE(a, b);
  // Forms carrying them compare them.
  Form fa = Form::blank(FormKind::schema("extrude"));
  Form fb = fa;
  fa.schema = a;
  // The value of b still has open set to 1 from the step above, which is what makes the two forms
  // differ here.
  fb.schema = b;
  EXPECT_NE(fa, fb);
  fb.schema = a;
  EXPECT_EQ(fa, fb);
}

}  // namespace
