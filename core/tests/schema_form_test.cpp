// Schema-driven forms on a small part: three sketches (the first with a line and regions with holes) and
// an imported box and cylinder. Starting, guesses, the slot state machine, choices, numbers and building;
// picks turned into references, labels, candidates, slot rows and links.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/schema_form.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "support/stamped.hpp"

namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
namespace sf = ombric_core::schema_form;
namespace fm = ombric_core::form;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_core::selection::Pick;
using sf::SchemaForm;
using PT = ombric_part::schema::PickType;
using Ref = ombric_part::form::Ref;
using Connector = ombric_part::interface::Connector;
using RegionKey = ombric_part::region::RegionKey;

// Equal numbers give equal keys, so tests can name a region by its number instead of looking its
// key up.
RegionKey region_key(std::uint64_t n) { return RegionKey{{{n, 0}}}; }

ombric_part::region::Region region_with_holes(std::uint64_t n, std::size_t holes) {
  ombric_part::region::Region r;
  r.key = region_key(n);
  // The holes are left empty because the tests need their number, which appears in the region
  // labels.
  r.holes.resize(holes);
  return r;
}

// Sketches "Base" (a line 3 from point 1 to 2, a line 4 to a point not in the sketch; regions with 0, 1
// and 2 holes), "Middle" (one region) and "Newest" (two regions), then "Stock": a box and a cylinder.
struct SchemaPart {
  pp::Part part = pp::Part::new_();
  // Ids are handed out by the part when features are added, so tests refer to these fields and not
  // to fixed numbers.
  std::uint64_t base = 0, middle = 0, newest = 0, stock = 0;

  // Results are written by hand instead of rebuilding, which lets the tests choose region keys and
  // hole counts freely. They are pushed in the order of the features.
  SchemaPart() {
    ombric_sketch::model::Sketch lined;
    lined.points.insert(1, {1.0, 2.0});
    lined.points.insert(2, {4.0, 6.0});
    lined.entities.insert(3, ombric_sketch::model::Entity::Line{1, 2});
    // Point 99 is not in the sketch. The line is there to show that a line with a missing end is
    // left out of the sketch's axes.
    lined.entities.insert(4, ombric_sketch::model::Entity::Line{1, 99});
    base = part.add("Base", fk::FeatureKind::Sketch(lined));
    // A default feature kind serves as an empty sketch; the candidate tests expect it in the list
    // of sketches.
    middle = part.add("Middle", fk::FeatureKind());
    newest = part.add("Newest", fk::FeatureKind());
    stock = part.add("Stock", fk::FeatureKind::Import{});

    const auto sketch_result = [](std::uint64_t id, std::vector<ombric_part::region::Region> regions) {
      pp::FeatureResult r;
      r.feature_id = id;
      r.regions = std::move(regions);
      // Each sketch lies on z = 0 with its x axis along the model's x axis.
      r.plane = Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
      return r;
    };
    part.results.push_back(sketch_result(base, {region_with_holes(10, 0), region_with_holes(11, 1),
                                                region_with_holes(12, 2)}));
    part.results.push_back(sketch_result(middle, {region_with_holes(20, 0)}));
    part.results.push_back(sketch_result(newest, {region_with_holes(30, 0), region_with_holes(31, 0)}));

    std::vector<cadkernel::topo::Solid> solids;
    // Body 0 is the box and body 1 the cylinder, which stands at x = 50, clear of the box. The
    // helpers below depend on this order.
    solids.push_back(*cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}));
    solids.push_back(*cadkernel::ops::primitives::make_cylinder(Frame::new_({50, 0, 0}, {0, 0, 1}, {1, 0, 0}), 2.0, 8.0));
    // Must be the last result pushed, since solid() reads the bodies of the last one.
    part.results.push_back(ombric_core::testing::stamped_result(stock, std::move(solids)));
    // One past the index of the last of the four results above.
    part.first_changed = 4;
  }

  // Valid for 0, the box, and 1, the cylinder; the index is not checked.
  const cadkernel::topo::Solid& solid(std::size_t i) const { return (*part.results.back().bodies)[i]; }
  fk::FaceRef box_face(std::size_t i = 0) const { return *part.face_ref(0, i); }
  // Searches for the cylinder's curved face by surface type, so it does not depend on how the
  // primitive orders its faces. If there is none it returns a default reference.
  fk::FaceRef wall() const {
    for (std::size_t i = 0; i < solid(1).faces.size(); ++i)
      if (std::holds_alternative<cadkernel::geom::surface::Surface::Cylinder>(solid(1).faces[i].surface.kind))
        return *part.face_ref(1, i);
    return {};
  }
  fk::EdgeRef box_edge(std::size_t i = 0) const { return *part.edge_ref(0, i); }
  fk::VertexRef box_vertex(std::size_t i = 0) const { return *part.vertex_ref(0, i); }
};

// Opens the template of a kind for editing without bindings, so no part is involved and nothing is
// guessed from one. The key must have a template, because the checks do not stop the function
// before it dereferences.
SchemaForm started(std::string_view key) {
  auto kind = fk::FeatureKind::template_(key);
  EXPECT_TRUE(kind.has_value()) << key;
  auto form = SchemaForm::edit(*kind, {});
  EXPECT_TRUE(form.has_value()) << key;
  return *form;
}

// Returns the number of slots when the name is unknown, which is not a valid slot index.
std::size_t slot_index(const SchemaForm& form, std::string_view name) {
  for (std::size_t i = 0; i < form.info->picks.size(); ++i)
    if (form.info->picks[i].name == name) return i;
  return form.info->picks.size();
}

// True when the slot holds a reference the form still wants confirmed or replaced.
bool is_guessed(const SchemaForm& form, std::string_view name) {
  return std::ranges::find(form.guessed, name) != form.guessed.end();
}

// ---- starting ----

TEST(SchemaFormNew, GuessesTheNewestSketchAndTheFirstRegionIntoSingleSlots) {
  const SchemaPart p;
  // Newest is the last sketch in the part and 30 is the key of its first region. The region guess
  // therefore depends on the sketch guess being made first.
  const auto flange = SchemaForm::new_("base_flange", p.part, {});
  ASSERT_TRUE(flange);
  EXPECT_EQ(flange->kind.picks("sketch"), std::vector<Ref>{Ref::Feature{p.newest}});
  EXPECT_EQ(flange->kind.picks("region"), std::vector<Ref>{Ref::Region{region_key(30)}});
  EXPECT_TRUE(flange->guessed.empty());  // start-up guesses count as the user's
  // An empty prompt means that no required slot is waiting for a pick.
  EXPECT_EQ(flange->prompt(), std::nullopt);

  // A region slot taking many gets no guess and is where the next pick goes.
  const auto extrude = SchemaForm::new_("extrude", p.part, {});
  ASSERT_TRUE(extrude);
  EXPECT_EQ(extrude->kind.picks("sketch"), std::vector<Ref>{Ref::Feature{p.newest}});
  EXPECT_TRUE(extrude->kind.picks("regions").empty());
  EXPECT_EQ(extrude->open, slot_index(*extrude, "regions"));
  EXPECT_EQ(extrude->prompt(), "Pick the regions");

  // A single section slot takes the first region of the oldest sketch.
  const auto sweep = SchemaForm::new_("axis_sweep", p.part, {});
  ASSERT_TRUE(sweep);
  // The sketch guess above takes the newest sketch, while a section takes the oldest, here Base
  // with region 10.
  EXPECT_EQ(sweep->kind.picks("profile"), (std::vector<Ref>{Ref::Section{p.base, region_key(10)}}));

  // No sketch at all: the slot stays empty and open.
  const auto rib = SchemaForm::new_("rib", pp::Part::new_(), {});
  ASSERT_TRUE(rib);
  EXPECT_TRUE(rib->kind.picks("sketch").empty());
  EXPECT_EQ(rib->open, 0U);
  EXPECT_EQ(rib->prompt(), "Pick the rib's sketch (an open line)");

  // An unknown key gives no form instead of an empty one.
  EXPECT_FALSE(SchemaForm::new_("no_such_kind", p.part, {}));
}

TEST(SchemaFormNew, LengthsInThePartsUnitAndPicksTakenInOrder) {
  SchemaPart p;
  p.part.state.meta.units = fk::LengthUnit::Inch;
  // The edge does not fit the plane slot and is skipped; the flat face goes in.
  const std::vector<Pick> picks{Pick::Edge{p.box_edge()}, Pick::Face{p.box_face()}};
  const auto datum = SchemaForm::new_("datum", p.part, picks);
  ASSERT_TRUE(datum);
  // The picked face replaces the template's default plane, wrapped as a placement because the slot
  // wants a plane.
  EXPECT_EQ(datum->kind.picks("base"), std::vector<Ref>{Ref::Placement{fk::Placement::Face{p.box_face()}}});
  const auto offset = std::ranges::find(datum->numbers, std::string("offset"), &fm::Number::name);
  ASSERT_NE(offset, datum->numbers.end());
  // The default text of 10 has been converted for the part's inches. The second check makes sure
  // the conversion really changed it, so equal but unconverted texts cannot pass.
  EXPECT_EQ(offset->text, fm::starting_text("10", 3).value());
  EXPECT_NE(offset->text, "10");
}

TEST(SchemaFormGuessNothing, TemplatePlanesAreOfferedButStillAskedFor) {
  auto datum = started("datum");
  ASSERT_FALSE(datum.kind.picks("base").empty());  // the template's default plane
  EXPECT_EQ(datum.prompt(), std::nullopt);
  // The default plane stays in the slot but is marked as a guess, so the form has a value to work
  // with and still asks for a pick.
  datum.guess_nothing();
  EXPECT_TRUE(is_guessed(datum, "base"));
  EXPECT_EQ(datum.prompt(), "Pick a plane or a flat face");
  EXPECT_TRUE(datum.wants_plane());
  datum.guess_nothing();
  EXPECT_EQ(datum.guessed.size(), 1U);  // never twice

  // A plane that is not the template's is the user's.
  const SchemaPart p;
  auto picked = started("datum");
  // Setting a slot directly counts as the user's choice. As the face differs from the template's
  // plane, guess_nothing leaves it unmarked.
  ASSERT_TRUE(picked.set("base", std::vector<Ref>{Ref::Placement{fk::Placement::Face{p.box_face()}}}));
  picked.guess_nothing();
  EXPECT_TRUE(picked.guessed.empty());
  EXPECT_FALSE(picked.wants_plane());
}

// ---- slots ----

TEST(SchemaFormToggle, ManySlotsAddAndRemoveOneSlotsReplaceAndMoveOn) {
  const SchemaPart p;
  auto fillet = started("blend.fillet");
  const SchemaForm before = fillet;
  const Ref a = Ref::Edge{p.box_edge(0)};
  ASSERT_TRUE(fillet.toggle("edges", a));
  EXPECT_EQ(fillet.kind.picks("edges"), std::vector<Ref>{a});
  // A slot taking many stays open after a pick, so further edges go to the same place.
  EXPECT_EQ(fillet.open, before.open);
  // Toggling the same edge again removes it. Comparing the whole form shows that nothing else was
  // left behind.
  ASSERT_TRUE(fillet.toggle("edges", a));
  EXPECT_EQ(fillet, before);

  // A guessed many slot is replaced by the next pick and leaves the guesses.
  ASSERT_TRUE(fillet.set("edges", std::vector<Ref>{a, Ref::Edge{p.box_edge(1)}}));
  fillet.guessed.push_back("edges");
  const Ref c = Ref::Edge{p.box_edge(2)};
  ASSERT_TRUE(fillet.toggle("edges", c));
  EXPECT_EQ(fillet.kind.picks("edges"), std::vector<Ref>{c});
  EXPECT_TRUE(fillet.guessed.empty());

  // One slots: the same reference twice is kept and the open slot moves on, then past filled slots.
  auto parallel = started("plane_parallel");
  const Ref plane = Ref::Placement{fk::Placement::Face{p.box_face()}};
  const Ref through = Ref::Vertex{p.box_vertex()};
  ASSERT_TRUE(parallel.toggle("parallel", plane));
  // In a slot taking many this second toggle would remove the reference. A single slot keeps it
  // and moves on to the next slot, which is still empty.
  ASSERT_TRUE(parallel.toggle("parallel", plane));
  EXPECT_EQ(parallel.kind.picks("parallel"), std::vector<Ref>{plane});
  EXPECT_EQ(parallel.open, 1U);
  ASSERT_TRUE(parallel.toggle("through", through));
  EXPECT_EQ(parallel.open, 0U);  // nothing after it: the first open, which is the first shown slot
  ASSERT_TRUE(parallel.toggle("parallel", plane));
  EXPECT_EQ(parallel.open, 1U);  // the first shown slot after it, though filled
}

TEST(SchemaFormToggle, RefusalsLeaveTheFormUnchanged) {
  const SchemaPart p;
  auto fillet = started("blend.fillet");
  ASSERT_TRUE(fillet.toggle("edges", Ref::Edge{p.box_edge()}));
  const SchemaForm before = fillet;
  // An unknown name is refused with a message, and the empty name gets the same answer.
  EXPECT_EQ(fillet.toggle("no_such_slot", Ref::Edge{p.box_edge(1)}), std::unexpected(std::string("no such pick")));
  EXPECT_EQ(fillet.toggle("", Ref::Edge{p.box_edge(1)}), std::unexpected(std::string("no such pick")));
  EXPECT_EQ(fillet, before);

  // A reference of the wrong kind: the part library's own refusal.
  auto copy = fillet.kind;
  const Ref face = Ref::Face{p.box_face()};
  // Makes the library produce its own message on a copy, so the test does not repeat the wording.
  // The value set_picks returns is the refusal and is empty on success.
  const auto refused = copy.set_picks("edges", std::vector<Ref>{Ref::Edge{p.box_edge()}, face});
  ASSERT_TRUE(refused);
  EXPECT_EQ(fillet.toggle("edges", face), std::unexpected(*refused));
  EXPECT_EQ(fillet, before);
}

TEST(SchemaFormUnpick, RequiredSingleSlotsTurnIntoGuessesAndTheEndDropsTheHalf) {
  const SchemaPart p;
  auto datum = started("datum");
  const Ref face = Ref::Placement{fk::Placement::Face{p.box_face()}};
  ASSERT_TRUE(datum.toggle("base", face));
  // A required single slot is not emptied. The face stays in place and is marked as a guess, which
  // is enough to make the form ask again.
  datum.unpick("base", 0);
  EXPECT_EQ(datum.kind.picks("base"), std::vector<Ref>{face});
  EXPECT_TRUE(is_guessed(datum, "base"));
  EXPECT_EQ(datum.prompt(), "Pick a plane or a flat face");
  // A guessed slot counts as open even though it holds a reference.
  EXPECT_EQ(datum.first_open(), 0U);
  // The next pick replaces the kept reference.
  ASSERT_TRUE(datum.take_pick(p.part, Pick::Face{p.box_face(1)}));
  EXPECT_EQ(datum.kind.picks("base"), std::vector<Ref>{Ref::Placement{fk::Placement::Face{p.box_face(1)}}});
  EXPECT_TRUE(datum.guessed.empty());

  // At the slot's end only the half-made axis goes.
  auto helix = started("helix");
  const auto axes = helix.kind.picks("axis");
  // Half an axis: one point has been picked and a second pick is needed to complete it.
  helix.half = {{"axis", sf::Half::Point{p.box_vertex()}}};
  // The half-made axis is addressed as the entry after the finished references, so the index equal
  // to their number removes it and leaves them alone.
  helix.unpick("axis", axes.size());
  EXPECT_EQ(helix.half, std::nullopt);
  EXPECT_EQ(helix.kind.picks("axis"), axes);
  helix.unpick("axis", axes.size() + 3);  // past the end: nothing
  EXPECT_EQ(helix.kind.picks("axis"), axes);

  // Many slots lose the one reference.
  auto fillet = started("blend.fillet");
  const std::vector<Ref> edges{Ref::Edge{p.box_edge(0)}, Ref::Edge{p.box_edge(1)}, Ref::Edge{p.box_edge(2)}};
  ASSERT_TRUE(fillet.set("edges", edges));
  // Removing index 1 of three leaves the first and third in their order.
  fillet.unpick("edges", 1);
  EXPECT_EQ(fillet.kind.picks("edges"), (std::vector<Ref>{edges[0], edges[2]}));
}

TEST(SchemaFormPrompt, HalfAxisPromptsAndOnlyRequiredSlots) {
  const SchemaPart p;
  auto helix = started("helix");
  // What is asked next depends on what the first half was. A point can be joined by a second point
  // or by a plane, and a plane by a second plane or by a corner.
  helix.half = {{"axis", sf::Half::Point{p.box_vertex()}}};
  EXPECT_EQ(helix.prompt(),
            "Pick the second point the axis runs through, or a plane or flat face it runs square to");
  helix.half = {{"axis", sf::Half::Plane{fm::StandardPlane::placement(1)}}};
  EXPECT_EQ(helix.prompt(),
            "Pick the second plane (the axis is where the two meet), or a corner (the axis runs square to the plane "
            "through it)");

  // The optional axis of an axis sweep is open but never asked for.
  auto sweep = started("axis_sweep");
  ASSERT_TRUE(sweep.set("profile", std::vector<Ref>{Ref::Section{p.base, region_key(10)}}));
  ASSERT_TRUE(sweep.set("path", std::vector<Ref>{Ref::Feature{p.middle}}));
  ASSERT_TRUE(sweep.kind.picks("axis").empty());
  // first_open counts the empty optional slot, so a pick would still go there, while prompt looks
  // at required slots and stays silent. Build succeeds without the axis.
  EXPECT_EQ(sweep.first_open(), slot_index(sweep, "axis"));
  EXPECT_EQ(sweep.prompt(), std::nullopt);
  EXPECT_EQ(sweep.build(p.part).has_value(), true);

  // Every shown slot filled: the first shown slot; no slot at all: 0.
  ASSERT_TRUE(sweep.set("axis", std::vector<Ref>{Ref::Axis{fk::AxisRef::Datum{7}}}));
  EXPECT_EQ(sweep.first_open(), 0U);
  // Looks for a kind without pick slots in the schema itself, so the test is not tied to a
  // particular kind. It also has to have a template to be opened.
  const auto no_picks = std::ranges::find_if(ombric_part::schema::rows(), [](const auto& row) {
    return row.picks.empty() && fk::FeatureKind::template_(row.key).has_value();
  });
  ASSERT_NE(no_picks, ombric_part::schema::rows().end());
  const auto bare = started(no_picks->key);
  EXPECT_EQ(bare.first_open(), 0U);
  EXPECT_EQ(bare.prompt(), std::nullopt);
}

TEST(SchemaFormTakePick, HiddenOrOutOfRangeOpenSlotsTakeNothing) {
  const SchemaPart p;
  auto datum = started("datum");
  // An index beyond the last slot must refuse the pick and not read past the list.
  datum.open = 5;
  EXPECT_FALSE(datum.take_pick(p.part, Pick::Face{p.box_face()}));
  auto extrude = started("extrude");
  extrude.open = slot_index(extrude, "face");  // shown only for an up-to-face end
  const SchemaForm before = extrude;
  // The pick is a face and the slot takes faces, so the refusal comes from the slot being hidden
  // and not from a mismatch.
  EXPECT_FALSE(extrude.take_pick(p.part, Pick::Face{p.box_face()}));
  EXPECT_EQ(extrude, before);
}

// ---- choices ----

TEST(SchemaFormChoose, HiddenSlotsAreStashedAndRestored) {
  const SchemaPart p;
  auto moved = started("move_body");
  ASSERT_TRUE(moved.choose("motion", "translate"));
  const std::vector<Ref> direction{Ref::Direction{{0.0, 3.0, 0.0}}};
  // A direction other than the default, so that restoring it can be told apart from filling in the
  // default again.
  ASSERT_TRUE(moved.set("direction", direction));
  // Rotating hides the direction slot. Its reference moves from the feature to the stash, so the
  // built feature does not carry a value that no longer applies.
  ASSERT_TRUE(moved.choose("motion", "rotate"));
  EXPECT_TRUE(moved.kind.picks("direction").empty());
  ASSERT_EQ(moved.stash.size(), 1U);
  EXPECT_EQ(moved.stash[0].first, "direction");

  // Back again: the direction is the user's once more.
  ASSERT_TRUE(moved.choose("motion", "translate"));
  EXPECT_EQ(moved.kind.picks("direction"), direction);
  EXPECT_FALSE(is_guessed(moved, "direction"));
  EXPECT_TRUE(moved.stash.empty());
}

TEST(SchemaFormChoose, TogglesByNameChoicesOtherwiseRefusalsUnchanged) {
  auto extrude = started("extrude");
  // Choose serves toggles as well as choices: a name that is a toggle reads the word as on or off.
  // Turning it on also brings its number field into the form.
  ASSERT_TRUE(extrude.choose("direction2", "true"));
  EXPECT_EQ(extrude.kind.toggle("direction2"), true);
  EXPECT_TRUE(std::ranges::find(extrude.numbers, std::string("distance2"), &fm::Number::name) != extrude.numbers.end());

  // "true" for a name that is no toggle is an option word for the choice.
  const SchemaForm before = extrude;
  auto copy = extrude.kind;
  // Takes the expected message from the library on a copy, since set_choice returns its refusal.
  const auto refused = copy.set_choice("forward", "true");
  ASSERT_TRUE(refused);
  EXPECT_EQ(extrude.choose("forward", "true"), std::unexpected(*refused));
  EXPECT_EQ(extrude, before);

  // Typed numbers are kept by name through a change.
  auto typed = started("extrude");
  ASSERT_TRUE(typed.choose("forward", "blind"));
  // An expression is used because it could not be recovered from the feature's numeric value if
  // the fields were rebuilt from that.
  for (auto& n : typed.numbers)
    if (n.name == "distance") n.text = "width * 2";
  // The distance is shown for both options, so the field survives the change and must keep its
  // text.
  ASSERT_TRUE(typed.choose("forward", "mid_plane"));
  const auto distance = std::ranges::find(typed.numbers, std::string("distance"), &fm::Number::name);
  ASSERT_NE(distance, typed.numbers.end());
  EXPECT_EQ(distance->text, "width * 2");
}

TEST(SchemaFormShown, AlternativesHoldForEitherOption) {
  auto extrude = started("extrude");
  const auto distance = std::ranges::find(extrude.info->numbers, std::string_view("distance"),
                                           &ombric_part::schema::NumberField::name);
  ASSERT_NE(distance, extrude.info->numbers.end());
  // The distance is shown while the choice is either of two options. Testing two options outside
  // the pair as well proves that the condition is not simply met each time.
  for (const auto& [option, shown] : std::vector<std::pair<std::string_view, bool>>{
           {"blind", true}, {"mid_plane", true}, {"through", false}, {"next", false}}) {
    ASSERT_TRUE(extrude.choose("forward", option));
    EXPECT_EQ(extrude.shown(distance->shown_when), shown) << option;
  }
}

// ---- numbers ----

TEST(SchemaFormNumbers, RoundedForTheLengthUnitInFront) {
  // A datum has a single number, which keeps the expected list to one entry.
  fk::FeatureKind::Datum datum;
  datum.offset = 1.23456789;
  const fk::FeatureKind kind = datum;
  struct UnitCase {
    fk::LengthUnit unit;
    const char* text;
  };
  // Millimetres and centimetres show three decimals, inches four and metres five. The value itself
  // is not converted: 1.23456789 reads as 1.235, 1.2346 or 1.23457.
  for (const auto& c : std::vector<UnitCase>{{fk::LengthUnit::Millimeter, "1.235"},
                                             {fk::LengthUnit::Centimeter, "1.235"},
                                             {fk::LengthUnit::Meter, "1.23457"},
                                             {fk::LengthUnit::Inch, "1.2346"}}) {
    // The display unit is global state that numbers_of reads, so it has to be set before each
    // call.
    ombric_core::sketch_mode::LENGTH = c.unit;
    const auto numbers = sf::numbers_of(kind, nullptr);
    ASSERT_EQ(numbers.size(), 1U);
    EXPECT_EQ(numbers[0].text, c.text) << static_cast<int>(c.unit);
    // The exact reading is untouched.
    EXPECT_EQ(fm::Form::numbers_of(kind, nullptr)[0].text, "1.23456789");
  }
  // Put back because the setting is shared with the other tests in this program. Those that expect
  // 1.23456 to read as 1.235 would otherwise depend on the order of the tests.
  ombric_core::sketch_mode::LENGTH = fk::LengthUnit::Millimeter;

  datum.offset = -0.0004;
  // Rounding -0.0004 to three decimals gives zero, and it must read as 0 without a minus sign.
  EXPECT_EQ(sf::numbers_of(fk::FeatureKind(datum), nullptr)[0].text, "0");
  datum.offset = 2.5;
  // Trailing zeros are dropped, so the text is 2.5 and not 2.500.
  EXPECT_EQ(sf::numbers_of(fk::FeatureKind(datum), nullptr)[0].text, "2.5");
}

TEST(SchemaFormNumbers, AnglesInDegreesAndBindingsUnwrapped) {
  auto angled = started("plane_angled");
  // Fields hold angles in radians while the form shows degrees. An empty return value means that
  // the field was accepted.
  ASSERT_EQ(angled.kind.set_field("angle", 0.5), std::nullopt);
  const auto plain = sf::numbers_of(angled.kind, nullptr);
  const auto angle = std::ranges::find(plain, std::string("angle"), &fm::Number::name);
  ASSERT_NE(angle, plain.end());
  EXPECT_EQ(angle->text, "28.648");  // 0.5 rad = 28.6478897...°
  EXPECT_EQ(angle->unit, fk::Unit::Radians);

  // A stored binding wraps the typed expression so that it yields radians. Reading it back strips
  // the brackets and the factor, leaving what the user typed in degrees.
  const sf::Bindings bound{{"angle", "(w + 1) * 0.017453292519943295"}};
  const auto read = sf::numbers_of(angled.kind, &bound);
  EXPECT_EQ(std::ranges::find(read, std::string("angle"), &fm::Number::name)->text, "w + 1");
  const auto reopened = SchemaForm::edit(angled.kind, bound);
  // Opening a form with bindings must show the same texts as reading the numbers directly.
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->numbers, read);
  EXPECT_EQ(reopened->open, 0U);
}

TEST(SchemaFormNumbers, KeptNumbersTakeOldOnesWholeByName) {
  const auto extrude = *fk::FeatureKind::template_("extrude");
  // The old distance has a different unit as well as a different text, so the test can see whether
  // the whole number is taken over or just its text. The second name matches no field and must
  // vanish.
  const std::vector<fm::Number> old{{"distance", fk::Unit::Ratio, "d*3"}, {"nothing_like_it", fk::Unit::Length, "1"}};
  const auto kept = sf::kept_numbers(extrude, old);
  auto fresh = sf::numbers_of(extrude, nullptr);
  ASSERT_EQ(kept.size(), fresh.size());
  // The list keeps the order and length of the new kind's own numbers, with the distance swapped
  // for the old one.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const fm::Number& want = fresh[i].name == "distance" ? old[0] : fresh[i];
    EXPECT_EQ(kept[i], want);
  }
}

// ---- building ----

TEST(SchemaFormBuild, OpenSlotsUntouchedTextsExpressionsAndAngles) {
  SchemaPart p;
  ASSERT_TRUE(p.part.set_param("w", "4"));

  auto datum = started("datum");
  datum.guess_nothing();
  // The refusal is the same text as the prompt, so the user reads what is still to be picked.
  EXPECT_EQ(datum.build(p.part), std::unexpected(std::string("Pick a plane or a flat face")));

  // White space alone leaves the value as it was, unbound: 1.23456 is shown as 1.235.
  auto offset = started("datum");
  ASSERT_EQ(offset.kind.set_field("offset", 1.23456), std::nullopt);
  offset.numbers = sf::numbers_of(offset.kind, nullptr);
  // Spaces and a tab around unchanged text must not count as an edit. If build parsed the shown
  // text, the value would become 1.235 and lose digits.
  offset.numbers[0].text = "  " + offset.numbers[0].text + " \t";
  const auto kept = offset.build(p.part);
  ASSERT_TRUE(kept);
  // Build returns the finished feature first and the bindings second.
  EXPECT_EQ(kept->first.fields()[0].value, 1.23456);
  EXPECT_TRUE(kept->second.empty());
  EXPECT_EQ(offset.kind.fields()[0].value, 1.23456);  // building changes nothing

  // With w = 4 the value is 8. The expression is kept as a binding with the outer spaces removed.
  offset.numbers[0].text = " w * 2 ";
  const auto bound = offset.build(p.part);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->first.fields()[0].value, 8.0);
  EXPECT_EQ(bound->second, (sf::Bindings{{"offset", "w * 2"}}));

  // A plain number sets the value without leaving a binding behind.
  offset.numbers[0].text = "12";
  const auto typed = offset.build(p.part);
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->first.fields()[0].value, 12.0);
  EXPECT_TRUE(typed->second.empty());

  // An expression that cannot be read makes build fail instead of keeping the old value.
  offset.numbers[0].text = "w +";
  EXPECT_FALSE(offset.build(p.part));

  auto angled = started("plane_angled");
  for (auto& n : angled.numbers)
    if (n.name == "angle") n.text = "w * 10";
  // The axis is set first so that a failing build could not be blamed on an open slot.
  ASSERT_TRUE(angled.set("axis", std::vector<Ref>{Ref::Axis{fk::AxisRef::Along{Connector::Edge{p.box_edge()}}}}));
  const auto turned = angled.build(p.part);
  ASSERT_TRUE(turned) << turned.error();
  // The brackets make the factor apply to the whole expression. Without them a text such as w + 1
  // would have just its last term converted.
  EXPECT_EQ(turned->second.at("angle"), "(w * 10) * 0.017453292519943295");
  for (const auto& f : turned->first.fields())
    if (f.name == "angle") {
      // The typed text is in degrees: w * 10 = 40, converted to radians for the field.
      EXPECT_EQ(f.value, 40.0 * fm::RADIANS_PER_DEGREE);
    }
}

TEST(SchemaFormBuild, HiddenNumbersAreNeitherEvaluatedNorWritten) {
  const SchemaPart p;
  auto extrude = started("extrude");
  ASSERT_TRUE(extrude.set("sketch", std::vector<Ref>{Ref::Feature{p.base}}));
  ASSERT_TRUE(extrude.set("regions", std::vector<Ref>{Ref::Region{region_key(10)}}));
  for (auto& n : extrude.numbers)
    if (n.name == "distance") n.text = "no such thing";
  // While the distance is shown its text is evaluated, and this one cannot be, so build fails.
  // That makes the success below meaningful.
  EXPECT_FALSE(extrude.build(p.part));
  ASSERT_TRUE(extrude.choose("forward", "through"));
  // A number whose slot is hidden is passed by, whatever its text.
  extrude.numbers.push_back({"distance", fk::Unit::Length, "no such thing"});
  const auto built = extrude.build(p.part);
  ASSERT_TRUE(built) << built.error();
  EXPECT_TRUE(built->second.empty());
  // The feature comes out exactly as the form holds it, so the bad number has not touched the
  // stored distance.
  EXPECT_EQ(built->first, extrude.kind);
}

TEST(SchemaFormWithMethod, SharedSlotsKeepTheirGuessesNewOnesGuessTheirDefaults) {
  const SchemaPart p;
  auto chamfer = started("blend.chamfer");
  ASSERT_TRUE(chamfer.set("edges", std::vector<Ref>{Ref::Edge{p.box_edge()}}));
  // Marks the slot and adds a half-made pick by hand, so the test can see which of the two
  // survives the change of method.
  chamfer.guessed.push_back("edges");
  chamfer.half = {{"edges", sf::Half::Point{p.box_vertex()}}};
  // The edges slot exists in both methods. Its references and guess mark are carried over, while
  // the half-made pick is dropped.
  const auto other = chamfer.with_method("chamfer");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->info->key, "chamfer");
  EXPECT_EQ(other->kind.picks("edges"), std::vector<Ref>{Ref::Edge{p.box_edge()}});
  EXPECT_TRUE(is_guessed(*other, "edges"));
  EXPECT_EQ(other->half, std::nullopt);
  // A method change works between kinds that are offered as alternatives to each other. Other
  // kinds and unknown names give no form.
  EXPECT_FALSE(chamfer.with_method("extrude"));  // not a method of the chamfer
  EXPECT_FALSE(chamfer.with_method("no_such_kind"));
  EXPECT_FALSE(started("extrude").with_method("revolve"));

  // The user's plane stays the user's; a new slot holding its default is a guess.
  auto datum = started("datum");
  ASSERT_TRUE(datum.set("base", std::vector<Ref>{Ref::Placement{fk::Placement::Face{p.box_face()}}}));
  const auto angled = datum.with_method("plane_angled");
  ASSERT_TRUE(angled);
  EXPECT_FALSE(is_guessed(*angled, "base"));
  const auto template_axis = fk::FeatureKind::template_("plane_angled")->picks("axis");
  // A slot that is new in the other method counts as a guess exactly when the template has a
  // default for it and the slot still holds that default. Written this way, the check holds
  // whether or not there is a default.
  EXPECT_EQ(is_guessed(*angled, "axis"), !template_axis.empty() && angled->kind.picks("axis") == template_axis);
  // The open slot is worked out afresh, because slot positions may differ between the methods.
  EXPECT_EQ(angled->open, angled->first_open());
}

// ---- references and labels ----

TEST(SchemaFormToRef, PicksByPickType) {
  const SchemaPart p;
  const auto flat = p.box_face();
  const auto wall = p.wall();
  const auto edge = p.box_edge();
  const auto vertex = p.box_vertex();
  const Pick on_flat = Pick::Face{flat}, on_wall = Pick::Face{wall}, on_edge = Pick::Edge{edge},
             on_vertex = Pick::Vertex{vertex};

  // The same pick becomes a different reference depending on what the slot wants, and an empty
  // result means that it does not fit. The last argument is used for face thickness.
  EXPECT_EQ(sf::to_ref(p.part, PT::Face, on_flat, 0), Ref(Ref::Face{flat}));
  EXPECT_EQ(sf::to_ref(p.part, PT::CylindricalFace, on_flat, 0), Ref(Ref::Face{flat}));  // the library decides
  EXPECT_EQ(sf::to_ref(p.part, PT::Plane, on_flat, 0), Ref(Ref::Placement{fk::Placement::Face{flat}}));
  // A flat face has no axis of its own, so both the axis and the line refuse it while the
  // cylinder's wall gives them.
  EXPECT_EQ(sf::to_ref(p.part, PT::Axis, on_flat, 0), std::nullopt);
  EXPECT_EQ(sf::to_ref(p.part, PT::Axis, on_wall, 0), Ref(Ref::Axis{fk::AxisRef::Along{Connector::Face{wall}}}));
  EXPECT_EQ(sf::to_ref(p.part, PT::Line, on_flat, 0), std::nullopt);
  // The thickness passed in is stored in the reference beside the face.
  EXPECT_EQ(sf::to_ref(p.part, PT::FaceThickness, on_flat, 2.5), Ref(Ref::FaceThickness{flat, 2.5}));
  EXPECT_EQ(sf::to_ref(p.part, PT::Point, on_flat, 0), Ref(Ref::Point{Connector::Face{flat}}));
  EXPECT_EQ(sf::to_ref(p.part, PT::Edge, on_flat, 0), std::nullopt);

  // The wall's line runs along the cylinder's axis through it.
  const auto line = sf::to_ref(p.part, PT::Line, on_wall, 0);
  ASSERT_TRUE(line);
  const auto* l = std::get_if<Ref::Line>(&line->kind);
  ASSERT_NE(l, nullptr);
  // The absolute value accepts either sense along the axis. The origin's z is left unchecked,
  // since the origin may be any point on the axis, which stands at x = 50 and y = 0.
  EXPECT_NEAR(std::abs(l->direction.z), 1.0, 1e-9);
  EXPECT_NEAR(l->origin.x, 50.0, 1e-9);
  EXPECT_NEAR(l->origin.y, 0.0, 1e-9);

  // A flat face's direction is its normal.
  const auto normal = sf::to_ref(p.part, PT::Direction, on_flat, 0);
  ASSERT_TRUE(normal);
  const auto n = std::get<Ref::Direction>(normal->kind).direction;
  // The box's faces are square to the world axes, so a unit normal such as (0, 0, -1) has
  // components that add up to 1 in size.
  EXPECT_NEAR(std::abs(n.x) + std::abs(n.y) + std::abs(n.z), 1.0, 1e-9);

  // Any face of a body names the body by its first face.
  const auto second_face = p.box_face(3);
  // Using one agreed face for a body makes picks on different faces of it compare equal. In a part
  // without results the body cannot be found and the picked face itself is kept.
  EXPECT_EQ(sf::to_ref(p.part, PT::Body, Pick::Face{second_face}, 0), Ref(Ref::Body{p.box_face(0)}));
  EXPECT_EQ(sf::to_ref(pp::Part::new_(), PT::Body, Pick::Face{second_face}, 0), Ref(Ref::Body{second_face}));

  // The kind of edge is not checked at this point, so the three edge types give the same
  // reference.
  for (const PT t : {PT::Edge, PT::StraightEdge, PT::CircularEdge})
    EXPECT_EQ(sf::to_ref(p.part, t, on_edge, 0), Ref(Ref::Edge{edge}));
  EXPECT_EQ(sf::to_ref(p.part, PT::Axis, on_edge, 0), Ref(Ref::Axis{fk::AxisRef::Along{Connector::Edge{edge}}}));
  EXPECT_EQ(sf::to_ref(p.part, PT::Point, on_edge, 0), Ref(Ref::Point{Connector::Edge{edge}}));
  EXPECT_TRUE(sf::to_ref(p.part, PT::Direction, on_edge, 0));
  // A direction has to be read from built geometry, so it fails in an empty part.
  EXPECT_EQ(sf::to_ref(pp::Part::new_(), PT::Direction, on_edge, 0), std::nullopt);  // nothing built
  EXPECT_EQ(sf::to_ref(p.part, PT::Face, on_edge, 0), std::nullopt);

  EXPECT_EQ(sf::to_ref(p.part, PT::Vertex, on_vertex, 0), Ref(Ref::Vertex{vertex}));
  EXPECT_EQ(sf::to_ref(p.part, PT::Point, on_vertex, 0), Ref(Ref::Point{Connector::Vertex{vertex}}));
  EXPECT_EQ(sf::to_ref(p.part, PT::Edge, on_vertex, 0), std::nullopt);
  EXPECT_EQ(sf::to_ref(p.part, PT::Sketch, on_vertex, 0), std::nullopt);
}

TEST(SchemaFormLabel, DirectionsAlongWorldAxesAndOtherwiseTheirComponents) {
  const SchemaPart p;
  struct DirectionCase {
    Vec3 v;
    const char* text;
  };
  // Length does not matter for a direction along one world axis, and a component of 1e-12 counts
  // as zero. A direction between axes, or one of zero length, is written out as it stands.
  for (const auto& c : std::vector<DirectionCase>{{{0, 0, -2}, "\u2212Z"},
                                                  {{1, 1, 0}, "(1, 1, 0)"},
                                                  {{0, 3, 0}, "+Y"},
                                                  {{-0.5, 0, 0}, "\u2212X"},
                                                  {{0, 0, 0}, "(0, 0, 0)"},
                                                  {{1e-12, 0, 5}, "+Z"},
                                                  {{0.25, -1.5, 0}, "(0.25, -1.5, 0)"}}) {
    EXPECT_EQ(sf::label(p.part, Ref::Direction{c.v}), c.text);
    // A line is labelled by its direction alone; its origin does not appear.
    EXPECT_EQ(sf::label(p.part, Ref::Line{{7, 8, 9}, c.v}), c.text);
  }
}

TEST(SchemaFormLabel, ReferencesInWords) {
  SchemaPart p;
  const auto face = p.box_face();
  const auto v0 = p.box_vertex(0), v1 = p.box_vertex(1);
  // Two different planes, so a label that swapped or repeated them would be noticed.
  const fk::Placement front = fm::StandardPlane::placement(0), top = fm::StandardPlane::placement(1);
  EXPECT_EQ(sf::label(p.part, Ref::Feature{p.base}), "Base");
  EXPECT_EQ(sf::label(p.part, Ref::Face{face}), p.part.face_label(face));
  // The label takes the part's unit. The number is shown as stored: after the change to inches
  // 0.125 reads as 0.125 in, without conversion.
  EXPECT_EQ(sf::label(p.part, Ref::FaceThickness{face, 2.5}), p.part.face_label(face) + " \u00b7 2.5 mm");
  p.part.state.meta.units = fk::LengthUnit::Inch;
  EXPECT_EQ(sf::label(p.part, Ref::FaceThickness{face, 0.125}), p.part.face_label(face) + " \u00b7 0.125 in");
  EXPECT_EQ(sf::label(p.part, Ref::Edge{p.box_edge()}), p.part.edge_label(p.box_edge()));
  EXPECT_EQ(sf::label(p.part, Ref::Vertex{v0}), p.part.vertex_label(v0));
  EXPECT_EQ(sf::label(p.part, Ref::Placement{top}), p.part.placement_label(top));
  EXPECT_EQ(sf::label(p.part, Ref::Axis{fk::AxisRef::Planes{front, top}}),
            p.part.placement_label(front) + " \u00d7 " + p.part.placement_label(top));
  EXPECT_EQ(sf::label(p.part, Ref::Axis{fk::AxisRef::Points{v0, v1}}),
            "2 points \u00b7 " + p.part.vertex_label(v0) + " \u2192 " + p.part.vertex_label(v1));
  EXPECT_EQ(sf::label(p.part, Ref::Axis{fk::AxisRef::Datum{p.middle}}), "Middle");
  const fk::AxisRef normal = fk::AxisRef::Normal{top, v0};
  // An axis square to a plane through a corner gets the part's own wording.
  EXPECT_EQ(sf::label(p.part, Ref::Axis{normal}), p.part.axis_label(normal));
  EXPECT_EQ(sf::label(p.part, Ref::Axis{fk::AxisRef::Along{Connector::Edge{p.box_edge()}}}),
            p.part.edge_label(p.box_edge()));
  EXPECT_EQ(sf::label(p.part, Ref::Point{Connector::Plane{top}}), p.part.placement_label(top));
  // The body is found from one of its faces and then named by the feature that made it and its
  // position there: 0 for the box and 1 for the cylinder.
  EXPECT_EQ(sf::label(p.part, Ref::Body{p.box_face(2)}), p.part.body_label({p.stock, 0}));
  EXPECT_EQ(sf::label(p.part, Ref::Body{*p.part.face_ref(1, 0)}), p.part.body_label({p.stock, 1}));
  // If the face belongs to no body in the part, the label falls back to that of the face.
  EXPECT_EQ(sf::label(pp::Part::new_(), Ref::Body{face}), pp::Part::new_().face_label(face));
  // Regions, sections and sketch axes get this general word, as label does not look up their
  // numbers.
  EXPECT_EQ(sf::label(p.part, Ref::Region{region_key(10)}), "picked");
  EXPECT_EQ(sf::label(p.part, Ref::Section{p.base, region_key(10)}), "picked");
  EXPECT_EQ(sf::label(p.part, Ref::SketchAxis{{{0, 0}, {1, 0}}}), "picked");
}

TEST(SchemaFormRegions, NumberedWithTheirHoles) {
  const SchemaPart p;
  const auto regions = fm::Form::sketch_regions(p.part, p.base);
  ASSERT_EQ(regions.size(), 3U);
  // Numbers start at 1 and follow the order of the results. Holes are mentioned when there are
  // some, with the singular for one.
  EXPECT_EQ(regions[0], (std::pair{region_key(10), std::string("Region 1")}));
  EXPECT_EQ(regions[1], (std::pair{region_key(11), std::string("Region 2 with 1 hole")}));
  EXPECT_EQ(regions[2], (std::pair{region_key(12), std::string("Region 3 with 2 holes")}));
  // An id without a result gives an empty list, as does a part where nothing has been built.
  EXPECT_TRUE(fm::Form::sketch_regions(p.part, 99).empty());
  EXPECT_TRUE(fm::Form::sketch_regions(pp::Part::new_(), p.base).empty());
}

TEST(SchemaFormSketchAxes, TheTwoAxesThenLinesWithBothEnds) {
  const SchemaPart p;
  const auto axes = sf::sketch_axes(p.part, p.base);
  ASSERT_EQ(axes.size(), 3U);  // line 4 ends at a point the sketch does not have
  EXPECT_EQ(axes[0], (std::pair{fk::Axis{{0, 0}, {1, 0}}, std::string("Sketch X axis")}));
  EXPECT_EQ(axes[1], (std::pair{fk::Axis{{0, 0}, {0, 1}}, std::string("Sketch Y axis")}));
  EXPECT_EQ(axes[2], (std::pair{fk::Axis{{1, 2}, {3, 4}}, std::string("Line 3")}));
  // A sketch without lines still offers its two own axes, while a feature that is not a sketch
  // offers none.
  EXPECT_EQ(sf::sketch_axes(p.part, p.middle).size(), 2U);
  EXPECT_TRUE(sf::sketch_axes(p.part, p.stock).empty());
  EXPECT_TRUE(sf::sketch_axes(p.part, 99).empty());
}

TEST(SchemaFormCandidates, ListsByPickTypeAndStopBefore) {
  const SchemaPart p;
  auto extrude = started("extrude");
  // Drops the labels so that lists can be compared by reference alone.
  const auto refs = [](const std::vector<sf::Candidate>& list) {
    std::vector<Ref> out;
    for (const auto& c : list) out.push_back(c.first);
    return out;
  };
  const std::vector<Ref> sketches{Ref::Feature{p.base}, Ref::Feature{p.middle}, Ref::Feature{p.newest}};
  EXPECT_EQ(refs(extrude.candidates(p.part, std::nullopt, PT::Sketch)), sketches);
  EXPECT_EQ(extrude.candidates(p.part, std::nullopt, PT::Sketch)[0].second, "Base");
  // The list stops before the named feature and leaves that one out too, so a feature being edited
  // is not offered itself or anything later. An id that is not found stops nothing.
  EXPECT_EQ(refs(extrude.candidates(p.part, p.middle, PT::Sketch)), std::vector<Ref>{Ref::Feature{p.base}});
  EXPECT_EQ(refs(extrude.candidates(p.part, 999, PT::Sketch)), sketches);
  EXPECT_EQ(refs(extrude.candidates(p.part, std::nullopt, PT::Path)), sketches);
  // Sketches are left out of this list, so the import is the one entry.
  EXPECT_EQ(refs(extrude.candidates(p.part, std::nullopt, PT::Feature)), std::vector<Ref>{Ref::Feature{p.stock}});
  EXPECT_TRUE(extrude.candidates(p.part, std::nullopt, PT::Face).empty());

  // Regions and sketch axes come from the sketch the form holds.
  EXPECT_TRUE(extrude.candidates(p.part, std::nullopt, PT::Region).empty());
  EXPECT_TRUE(extrude.candidates(p.part, std::nullopt, PT::SketchAxis).empty());
  ASSERT_TRUE(extrude.set("sketch", std::vector<Ref>{Ref::Feature{p.base}}));
  const auto regions = extrude.candidates(p.part, std::nullopt, PT::Region);
  ASSERT_EQ(regions.size(), 3U);
  EXPECT_EQ(regions[1], (sf::Candidate{Ref::Region{region_key(11)}, "Region 2 with 1 hole"}));
  EXPECT_EQ(extrude.candidates(p.part, std::nullopt, PT::SketchAxis).size(), 3U);

  // Sections come from each sketch before the given one, whatever sketch the form holds: three
  // from Base and one from Middle. The label names the sketch because region numbers start again
  // in each.
  const auto sections = extrude.candidates(p.part, p.newest, PT::Section);
  ASSERT_EQ(sections.size(), 4U);
  EXPECT_EQ(sections[0], (sf::Candidate{Ref::Section{p.base, region_key(10)}, "Base \u00b7 Region 1"}));
  EXPECT_EQ(sections[3], (sf::Candidate{Ref::Section{p.middle, region_key(20)}, "Middle \u00b7 Region 1"}));
}

TEST(SchemaFormSources, DirectionPicksAreRememberedWordedShownAndLinked) {
  const SchemaPart p;
  auto moved = started("move_body");
  ASSERT_TRUE(moved.choose("motion", "translate"));
  // The bodies slot comes first, so the open slot is moved by hand to let the pick land in the
  // direction.
  moved.open = slot_index(moved, "direction");
  const Pick edge = Pick::Edge{p.box_edge()};
  // The slot stores a bare vector, which no longer tells where it came from. The form therefore
  // remembers the pick beside it.
  ASSERT_TRUE(moved.take_pick(p.part, edge));
  const auto held = moved.kind.picks("direction");
  ASSERT_EQ(held.size(), 1U);
  EXPECT_EQ(moved.source(held[0]), edge);
  // With a known source the wording names the edge instead of giving the direction as text.
  EXPECT_EQ(moved.words(p.part, held[0]), p.part.edge_label(p.box_edge()));
  EXPECT_EQ(moved.links(), (std::vector<sf::Link>{{"direction", Connector::Edge{p.box_edge()}}}));

  // The same direction picked again from a face replaces the source.
  moved.note_source(held[0], Pick::Face{p.box_face()});
  ASSERT_EQ(moved.sources.size(), 1U);
  EXPECT_EQ(moved.links(), (std::vector<sf::Link>{{"direction", Connector::Face{p.box_face()}}}));
  // Only directions and lines are remembered.
  moved.note_source(Ref::Face{p.box_face()}, Pick::Face{p.box_face()});
  EXPECT_EQ(moved.sources.size(), 1U);

  const auto rows = moved.slots(p.part);
  ASSERT_EQ(rows.size(), 2U);  // bodies and direction; axis and plane are hidden
  EXPECT_EQ(rows[0].label, "bodies");
  // Rows are numbered from 1 for display, unlike slot indices, which start at 0.
  EXPECT_EQ(rows[0].order, 1U);
  EXPECT_EQ(rows[1].label, "direction");
  EXPECT_EQ(rows[1].order, 2U);
  EXPECT_EQ(rows[1].fills, std::vector<std::string>{p.part.face_label(p.box_face())});
  // The row gives back the pick that the source remembers, so the face the direction came from can
  // be shown.
  EXPECT_EQ(rows[1].picks, std::vector<Pick>{Pick::Face{p.box_face()}});
  EXPECT_TRUE(rows[1].states.empty());

  // Unpicked, the required direction is a guess: no fills, no picks, no link.
  moved.unpick("direction", 0);
  ASSERT_TRUE(is_guessed(moved, "direction"));
  const auto guessed_rows = moved.slots(p.part);
  EXPECT_TRUE(guessed_rows[1].fills.empty());
  EXPECT_TRUE(guessed_rows[1].picks.empty());
  // The slot still has its entry, but with no connector, which tells a slot that lost its link
  // apart from one that was not reported.
  EXPECT_EQ(moved.links(), (std::vector<sf::Link>{{"direction", std::nullopt}}));

  // References naming their own face, edge or vertex need no source.
  EXPECT_EQ(moved.source(Ref::Placement{fk::Placement::Face{p.box_face()}}), Pick(Pick::Face{p.box_face()}));
  EXPECT_EQ(moved.source(Ref::Axis{fk::AxisRef::Along{Connector::Vertex{p.box_vertex()}}}),
            Pick(Pick::Vertex{p.box_vertex()}));
  EXPECT_EQ(moved.source(Ref::Body{p.box_face(2)}), Pick(Pick::Face{p.box_face(2)}));
  // This direction was not picked through the form, so there is no source. A standard plane has
  // none either, since it names no face, edge or vertex.
  EXPECT_EQ(moved.source(Ref::Direction{{9, 9, 9}}), std::nullopt);
  EXPECT_EQ(moved.source(Ref::Placement{fm::StandardPlane::placement(0)}), std::nullopt);
}

TEST(SchemaFormSlots, ListChosenSlotsHaveNoRows) {
  const SchemaPart p;
  const auto revolve = SchemaForm::new_("revolve", p.part, {});
  ASSERT_TRUE(revolve);
  // The kind does have pick slots, but they are filled from lists, so the empty result does not
  // mean that nothing is held.
  EXPECT_TRUE(revolve->slots(p.part).empty());  // sketch, region and sketch axis are chosen from lists
}

}  // namespace
