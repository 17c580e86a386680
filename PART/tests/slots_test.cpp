// Generic numeric slots: which slots each kind shows in which state, writing by name with its refusals,
// sketch dimensions as slots, resetting to schema defaults, and folding older kinds into current ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/feature.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::feature {
namespace {

using K = FeatureKind;
using ombric_sketch::model::Constraint;
// Checks the numbers a feature offers for editing by name. fields lists the slots that exist in
// the feature's present state, set_field writes one and returns either nothing or a sentence of
// refusal, and default_numbers resets them from a schema row. For a sketch the slots are its
// dimensions, named by constraint id. The last tests turn older kinds into the current ones with
// canonical and back with special, which gives nothing when no dedicated kind fits.
constexpr double PI = std::numbers::pi;

// Drops the values and keeps the order, so the comparisons also pin the order in which slots are
// listed.
std::vector<std::pair<std::string, Unit>> names_of(const FeatureKind& k) {
  std::vector<std::pair<std::string, Unit>> out;
  for (const auto& f : k.fields()) out.emplace_back(f.name, f.unit);
  return out;
}

constexpr Unit L = Unit::Length;
constexpr Unit A = Unit::Radians;
constexpr Unit C = Unit::Count;
constexpr Unit R = Unit::Ratio;

TEST(Slots, PresenceFollowsTheKindsState) {
  const FaceRef face{7, 1, {}};
  // An end without a number of its own has no slot: through-all, up-to-face and up-to-next give
  // none, blind gives a distance and offset-from gives an offset.
  K::ExtrudeEnds through;
  through.forward = Extent::ThroughAll{};
  // Turns on every optional part at once. The forward offset takes the place of the distance, and
  // the blind backward end adds distance2.
  K::ExtrudeEnds full;
  full.forward = Extent::OffsetFrom{face, 2};
  full.backward = Extent::Blind{3};
  full.taper = Taper{0.1, true};
  full.thin = ThinWall{1, ThinSide::Both};
  full.twist = 0.5;
  K::ExtrudeEnds back_offset;
  back_offset.backward = Extent::OffsetFrom{face, 1};
  K::ExtrudeEnds back_face;
  back_face.forward = Extent::UpToFace{face};
  back_face.backward = Extent::UpToNext{};
  // Starts from a plain hole and adds a blind depth, a row and a slot. Depth gives one number, the
  // row three and the slot two, seven with the diameter.
  K::SketchHole hole;
  hole.spec.depth = cadkernel::ops::features::HoleDepth::Blind{4};
  hole.row = HoleRow{3, 10, 0};
  hole.slot = HoleSlot{5, 0};
  K::VertexChamfer unequal;
  unequal.others = std::pair{1.0, 2.0};
  // Both kinds of loft end have a weight; the direction of the second is no slot. An end left
  // unset has none, so loft_free shows only end_weight.
  K::LoftGuided loft;
  loft.start = LoftEnd::Normal{1};
  loft.end = LoftEnd::Along{{0, 0, 1}, 2};
  K::LoftGuided loft_free;
  loft_free.end = LoftEnd::Normal{1};
  K::RevolveEnds revolve;
  revolve.angle2 = 1.0;
  revolve.thin = ThinWall{};

  const std::vector<std::pair<FeatureKind, std::vector<std::pair<std::string, Unit>>>> cases = {
      {through, {}},
      {K::ExtrudeEnds{}, {{"distance", L}}},
      {full, {{"offset", L}, {"distance2", L}, {"draft_angle", A}, {"thickness", L}, {"twist", A}}},
      {back_offset, {{"distance", L}, {"offset2", L}}},
      {back_face, {}},
      {K::ThinExtrude{}, {{"distance", L}, {"thickness", L}}},
      {K::TwistExtrude{}, {{"distance", L}, {"twist", A}}},
      {revolve, {{"angle", A}, {"angle2", A}, {"thickness", L}}},
      {K::Hole{}, {{"diameter", L}}},
      {hole,
       {{"diameter", L},
        {"depth", L},
        {"count", C},
        {"spacing", L},
        {"angle", A},
        {"slot_length", L},
        {"slot_angle", A}}},
      {K::Chamfer{}, {{"distance", L}, {"distance2", L}}},
      {K::Chamfer{{}, 1, ChamferOther::Angle{0.5}, false}, {{"distance", L}, {"angle", A}}},
      {K::VertexChamfer{}, {{"distance", L}}},
      {unequal, {{"distance", L}, {"distance2", L}, {"distance3", L}}},
      {K::Pattern{{}, Pattern::Mirror{}, {}}, {}},
      {K::Pattern{{}, Pattern::Linear{{1, 0, 0}, 10, 3}, {}}, {{"spacing", L}, {"count", C}}},
      {K::BodyPattern{{}, Pattern::Circular{{}, {0, 0, 1}, 6, 1}, {}}, {{"angle", A}, {"count", C}}},
      {K::GridPattern{}, {{"spacing", L}, {"count", C}, {"spacing2", L}, {"count2", C}}},
      {K::MoveBody{}, {{"distance", L}}},
      {K::MoveBody{{}, Motion::Rotate{}, false}, {{"angle", A}}},
      {K::MoveBody{{}, Motion::Mirror{}, false}, {}},
      {K::ModelledThread{}, {}},
      {K::CosmeticThread{{}, 1.5, 8.0}, {{"pitch", L}, {"length", L}}},
      {loft, {{"start_weight", R}, {"end_weight", R}}},
      {loft_free, {{"end_weight", R}}},
      {K::PrintSplit{}, {{"pin_diameter", L}, {"pin_length", L}, {"clearance", L}, {"cuts", C}, {"pitch", L}}},
      {K::Loft{}, {}},
      {K::ExtrudeUpTo{}, {}},
  };
  // The kind's key is printed on failure, as the table's rows have no names.
  for (const auto& [kind, expected] : cases) EXPECT_EQ(names_of(kind), expected) << kind.key();

  // Switching the end condition to blind makes the distance appear.
  through.forward = Extent::Blind{4};
  // The same object now has exactly one slot, holding the new distance: slots are worked out from
  // the present state and not stored.
  EXPECT_EQ(K(through).fields(), (std::vector<Field>{{"distance", 4, L}}));
}

// Every slot of every kind, with each optional part present, is a number of the kind's schema row with the
// same unit: the slot names are what bindings, forms and files use.
TEST(Slots, EverySlotIsANumberOfItsSchemaRow) {
  std::vector<FeatureKind> kinds;
  // Walks the variant at compile time and adds a default-made feature of each kind, so a kind
  // added to the variant is covered without a change here. The kinds listed after it bring in
  // slots that a default object doesn't show.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (kinds.emplace_back(std::variant_alternative_t<I, K::Kind>{}), ...);
  }
  (std::make_index_sequence<std::variant_size_v<K::Kind>>{});
  K::ExtrudeEnds extrude;
  extrude.backward = Extent::Blind{};
  extrude.taper = Taper{};
  extrude.thin = ThinWall{};
  // Zero still counts as present: the slot depends on the twist being set, not on its value.
  extrude.twist = 0.0;
  kinds.emplace_back(extrude);
  extrude.forward = Extent::OffsetFrom{};
  extrude.backward = Extent::OffsetFrom{};
  kinds.emplace_back(extrude);
  K::RevolveEnds revolve;
  revolve.angle2 = 0.0;
  revolve.thin = ThinWall{};
  kinds.emplace_back(revolve);
  kinds.emplace_back(K::ModelledThread{{}, 1.0, 1.0, false, false});
  kinds.emplace_back(K::CosmeticThread{{}, 1.0, 1.0});
  kinds.emplace_back(K::Chamfer{{}, 1, ChamferOther::Angle{}, false});
  kinds.emplace_back(K::VertexChamfer{{}, 1, std::pair{1.0, 1.0}});
  kinds.emplace_back(K::MoveBody{{}, Motion::Rotate{}, false});
  kinds.emplace_back(K::Pattern{{}, Pattern::Linear{}, {}});
  kinds.emplace_back(K::Pattern{{}, Pattern::Circular{}, {}});
  kinds.emplace_back(K::BodyPattern{{}, Pattern::Linear{}, {}});
  kinds.emplace_back(K::BodyPattern{{}, Pattern::Circular{}, {}});
  K::SketchHole hole;
  hole.spec.depth = cadkernel::ops::features::HoleDepth::Blind{};
  hole.row = HoleRow{};
  hole.slot = HoleSlot{};
  kinds.emplace_back(hole);
  K::Hole blind_hole;
  blind_hole.spec.depth = cadkernel::ops::features::HoleDepth::Blind{};
  kinds.emplace_back(blind_hole);
  kinds.emplace_back(K::LoftGuided{{}, Mode::Add, {}, {}, LoftEnd::Normal{}, LoftEnd::Along{}});

  std::size_t slots = 0;
  for (const auto& kind : kinds) {
    // A sketch names its slots after its own constraints, such as d3, so no fixed schema row can
    // list them.
    if (kind.as<K::Sketch>() != nullptr) continue;
    const auto& info = kind.info();
    for (const auto& f : kind.fields()) {
      ++slots;
      const auto row = std::ranges::find(info.numbers, std::string_view(f.name), &schema::NumberField::name);
      // Stops the test when the name isn't found, because the next line reads the row.
      ASSERT_NE(row, info.numbers.end()) << info.key << " " << f.name;
      EXPECT_EQ(row->unit, f.unit) << info.key << " " << f.name;
    }
  }
  // Keeps the loop from passing by checking little or nothing.
  EXPECT_GT(slots, 90u);
}

TEST(Slots, SetFieldWritesTheFirstSlotOfTheName) {
  K kind = K::SketchHole{};
  // Refers to the feature held inside kind, so the writes made by name below can be read straight
  // from it.
  auto& hole = *kind.as<K::SketchHole>();
  hole.row = HoleRow{2, 1, 0};
  // An empty result means that the value was written; a refusal returns its sentence.
  EXPECT_EQ(kind.set_field("spacing", 7.5), std::nullopt);
  EXPECT_EQ(kind.set_field("count", 3), std::nullopt);
  EXPECT_EQ(kind.set_field("angle", -1.25), std::nullopt);
  EXPECT_EQ(kind.set_field("diameter", -2), std::nullopt);  // reals are not bounded here
  EXPECT_EQ(hole.row, (HoleRow{3, 7.5, -1.25}));
  EXPECT_EQ(hole.spec.diameter, -2);

  K grid = K::GridPattern{};
  EXPECT_EQ(grid.set_field("count2", 4), std::nullopt);
  EXPECT_EQ(grid.as<K::GridPattern>()->second.count, 4u);
  // The first direction keeps its count of 0, so count2 reaches only the second.
  EXPECT_EQ(grid.as<K::GridPattern>()->first.count, 0u);
}

TEST(Slots, SetFieldRefusalsLeaveTheKindUnchanged) {
  const K before = K::Pattern{{}, Pattern::Linear{{1, 0, 0}, 10, 5}, {}};
  struct Case {
    std::string_view name;
    double value;
    std::string sentence;
  };
  // A count must be finite, whole, not negative and below 2^64. The refused number is printed in
  // full without an exponent, so 2^64 appears as its shortest digits padded with zeros, and an
  // empty name leaves two spaces in the sentence.
  const Case cases[] = {
      {"count", 2.5, "count must be a whole number, not 2.5"},
      {"count", -1, "count must be a whole number, not -1"},
      {"count", std::nan(""), "count must be a whole number, not NaN"},
      {"count", INFINITY, "count must be a whole number, not inf"},
      // Whole reals past the 64-bit range: the conversion would be undefined.
      {"count", 18446744073709551616.0, "count must be a whole number, not 18446744073709552000"},
      {"count", 1e300, "count must be a whole number, not 1" + std::string(300, '0')},
      {"angle", 1, "this feature has no value angle to bind"},
      {"", 1, "this feature has no value  to bind"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so one that wrote by mistake couldn't affect the next.
    K kind = before;
    EXPECT_EQ(kind.set_field(c.name, c.value), c.sentence) << c.value;
    EXPECT_EQ(kind, before);
  }
  K kind = before;
  // Zero is whole and not negative, so it is accepted; whether a pattern can use it is not decided
  // here.
  EXPECT_EQ(kind.set_field("count", 0), std::nullopt);
  EXPECT_EQ(std::get<Pattern::Linear>(kind.as<K::Pattern>()->pattern.kind).count, 0u);
  EXPECT_EQ(kind.set_field("count", 9223372036854775808.0), std::nullopt);  // 2^63 fits
  // 2^63 is one more than a signed 64-bit number can hold, so this passes only if the conversion
  // is unsigned throughout.
  EXPECT_EQ(std::get<Pattern::Linear>(kind.as<K::Pattern>()->pattern.kind).count, 9223372036854775808u);
}

// A sketch with one constraint for each case: a length, a negative angle, a relation without a
// number, and a length that is only a reference.
struct SketchFixture {
  K kind;
  // Relies on a default feature being a sketch with a model already in it, as the pointers are
  // followed without a check.
  ombric_sketch::model::Sketch& sketch() { return *kind.as<K::Sketch>()->sketch; }
  SketchFixture() {
    auto& s = sketch();
    s.constraints.insert(3, Constraint::Length{1, 20});
    s.constraints.insert(5, Constraint::Angle{1, 2, -PI / 6});
    s.constraints.insert(8, Constraint::Parallel{1, 2});
    s.constraints.insert(12, Constraint::Length{2, 7});
    s.driven.insert(12);
  }
};

TEST(Slots, SketchDimensionsAreItsSlots) {
  SketchFixture f;
  const auto fields = f.kind.fields();
  // Of the four constraints two are slots: d8 has no value and d12 is driven, so neither is
  // listed.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0], (Field{"d3", 20, L}));
  EXPECT_EQ(fields[1].name, "d5");
  EXPECT_EQ(fields[1].unit, Unit::Degrees);
  // The angle is stored as -π/6 and shown as 30, in degrees and without its sign.
  EXPECT_NEAR(fields[1].value, 30, 1e-12);

  EXPECT_EQ(f.kind.set_field("d5", 45), std::nullopt);  // keeps the old angle's sign
  EXPECT_NEAR(f.sketch().constraints[5].as<Constraint::Angle>()->value, -PI / 4, 1e-15);
  // The digits after the d may carry a plus sign, so this is d3.
  EXPECT_EQ(f.kind.set_field("d+3", 12.5), std::nullopt);
  EXPECT_EQ(f.sketch().constraints[3].as<Constraint::Length>()->value, 12.5);

  const K before = f.kind;
  // The refusals cover a name without a number, an unknown id, a relation, another letter, a
  // negative id and one too long for 64 bits. For d3, which does exist, they cover values that are
  // zero, negative or infinite.
  const std::pair<std::string_view, double> refused[] = {
      {"d", 1},  {"dx", 1}, {"d99", 1},       {"d3", 0},  {"d3", -5},
      {"d8", 1}, {"x3", 1}, {"d3", INFINITY}, {"d-3", 1}, {"d99999999999999999999", 1}};
  for (const auto& [name, v] : refused) {
    EXPECT_EQ(f.kind.set_field(name, v), std::string(name) + " is not a sketch dimension") << name << " " << v;
    EXPECT_EQ(f.kind, before);
  }
  // Has its own sentence, because the dimension exists but its value is an outcome of the sketch.
  EXPECT_EQ(f.kind.set_field("d12", 1), "d12 is a driven (reference) dimension, which a parameter cannot set");
  EXPECT_EQ(f.kind, before);
}

TEST(Slots, DefaultNumbersResetsPresentSlotsNotKept) {
  const auto* row = schema::feature("extrude");
  ASSERT_NE(row, nullptr);
  K::ExtrudeEnds e;
  e.forward = Extent::Blind{3};
  e.thin = ThinWall{0, ThinSide::Inside};
  e.twist = 0.0;
  K kind = e;
  // Names the slot that must keep its value; the thickness and the twist, both 0 before, take the
  // row's defaults of 1 and π/2.
  const std::vector<Field> keep = {{"distance", 3, L}};
  kind.default_numbers(row->numbers, keep);
  const auto& out = *kind.as<K::ExtrudeEnds>();
  EXPECT_EQ(std::get<Extent::Blind>(out.forward.kind).distance, 3);
  EXPECT_EQ(out.thin->thickness, 1.0);
  EXPECT_EQ(*out.twist, PI / 2);
  EXPECT_FALSE(out.backward);  // absent slots stay absent
  EXPECT_FALSE(out.taper);

  kind.default_numbers(row->numbers, {});
  // With nothing to keep, the distance goes from 3 to the default of 10.
  EXPECT_EQ(std::get<Extent::Blind>(kind.as<K::ExtrudeEnds>()->forward.kind).distance, 10.0);

  // A default a count cannot take is skipped.
  const schema::NumberField odd[] = {{"count", "Count", C, 2.5, {}, false, {}, {}}};
  K pattern = K::CurvePattern{{}, 0, 4, {}};
  pattern.default_numbers(odd, {});
  EXPECT_EQ(pattern.as<K::CurvePattern>()->count, 4u);
}

TEST(Slots, CanonicalFoldsOlderForms) {
  const region::RegionKey r1{{{1, 0}, {2, 0}}};
  const region::RegionKey r2{{{3, 0}}};
  const FaceRef face{7, 4, {}};

  // A turn of -π/2 about (0, 1) is the same as one of +π/2 about (0, -1), so the axis is reversed
  // and the angle becomes positive.
  const auto revolve = K(K::Revolve{2, r1, Axis{{1, 2}, {0, 1}}, -PI / 2, Mode::Cut}).canonical();
  EXPECT_EQ(revolve, K(K::RevolveEnds{2, r1, Axis{{1, 2}, {0, -1}}, PI / 2, {}, false, {}, Mode::Cut}));
  const auto positive = K(K::Revolve{2, r1, Axis{{1, 2}, {0, 1}}, 1.0, Mode::Add}).canonical();
  EXPECT_EQ(positive.as<K::RevolveEnds>()->axis.dir, (Vec2{0, 1}));
  // NaN doesn't compare as less than zero, so the axis stays as it was.
  const auto nan = K(K::Revolve{2, r1, Axis{{1, 2}, {0, 1}}, std::nan(""), Mode::Add}).canonical();
  EXPECT_EQ(nan.as<K::RevolveEnds>()->axis.dir, (Vec2{0, 1}));

  K::ExtrudeEnds blind;
  blind.sketch = 2;
  blind.regions = {r1, r2};
  blind.mode = Mode::Cut;
  blind.forward = Extent::Blind{5};
  EXPECT_EQ(K(K::Extrude{2, {r1, r2}, 5, Mode::Cut}).canonical(), K(blind));

  K::ExtrudeEnds twisted;
  twisted.sketch = 2;
  twisted.regions = {r1};
  twisted.forward = Extent::Blind{5};
  twisted.twist = 0.25;
  twisted.mode = Mode::Add;
  EXPECT_EQ(K(K::TwistExtrude{2, r1, 5, 0.25, Mode::Add}).canonical(), K(twisted));

  // Sets every option to something other than its default where it can, so a field lost in folding
  // would show.
  K::ExtrudeEnds thin;
  thin.sketch = 2;
  thin.regions = {r2};
  thin.forward = Extent::UpToNext{};
  thin.backward = Extent::Blind{1};
  thin.symmetric = true;
  thin.reverse = true;
  thin.taper = Taper{0.1, true};
  thin.thin = ThinWall{0.5, ThinSide::Both};
  EXPECT_EQ(K(K::ThinExtrude{2,
                             {r2},
                             Mode::NewBody,
                             Extent::UpToNext{},
                             Extent::Blind{1},
                             true,
                             true,
                             Taper{0.1, true},
                             0.5,
                             ThinSide::Both})
                .canonical(),
            K(thin));

  // Current and unrelated kinds are unchanged.
  EXPECT_EQ(K(thin).canonical(), K(thin));
  // A kind that has no newer form comes back equal to itself.
  EXPECT_EQ(K(K::Shell{{face}, 2}).canonical(), K(K::Shell{{face}, 2}));
}

// special undoes canonical for the two dedicated extrudes: folding and then recognising has to
// give back the very feature it began with.
TEST(Slots, SpecialRecognisesDedicatedExtrudes) {
  const region::RegionKey r1{{{1, 0}}};
  const region::RegionKey r2{{{3, 0}}};
  const FaceRef face{7, 4, {}};

  const K up_to = K::ExtrudeUpTo{2, {r1, r2}, face, Mode::Cut};
  EXPECT_EQ(up_to.canonical().special(), up_to);
  const K twist = K::TwistExtrude{2, r1, 5, 0.25, Mode::Add};
  EXPECT_EQ(twist.canonical().special(), twist);

  auto reversed = *twist.canonical().as<K::ExtrudeEnds>();
  reversed.reverse = true;
  // TwistExtrude is given no reverse flag here; the direction goes into the sign of the distance,
  // so 5 becomes -5.
  EXPECT_EQ(K(reversed).special(), K(K::TwistExtrude{2, r1, -5, 0.25, Mode::Add}));

  // Cases for the general builder.
  std::vector<K::ExtrudeEnds> general;
  auto two = *twist.canonical().as<K::ExtrudeEnds>();
  // TwistExtrude takes one region, so a second one rules it out.
  two.regions.push_back(r2);
  general.push_back(two);
  auto through = *twist.canonical().as<K::ExtrudeEnds>();
  through.forward = Extent::ThroughAll{};
  general.push_back(through);
  auto back = *up_to.canonical().as<K::ExtrudeEnds>();
  back.reverse = true;
  general.push_back(back);
  auto plain = *K(K::Extrude{2, {r1}, 5, Mode::Add}).canonical().as<K::ExtrudeEnds>();
  general.push_back(plain);
  // One change on each pass, which shows that each is enough by itself. The taper and the thin
  // wall are left at their default numbers, so being present is what counts.
  for (auto change : {0, 1, 2, 3, 4}) {
    auto e = *up_to.canonical().as<K::ExtrudeEnds>();
    if (change == 0) e.backward = Extent::Blind{1};
    if (change == 1) e.symmetric = true;
    if (change == 2) e.taper = Taper{};
    if (change == 3) e.thin = ThinWall{};
    if (change == 4) e.start_offset = 1.0;
    general.push_back(e);
  }
  for (const auto& e : general) EXPECT_EQ(K(e).special(), std::nullopt);
  EXPECT_EQ(K(K::Shell{}).special(), std::nullopt);
}

}  // namespace
}  // namespace ombric_part::feature
