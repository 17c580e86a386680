// Picking into schema forms on the filleted box: starting forms, routing picks (toggling, two-pick axes,
// seeds that cannot be repeated, sketches and regions), items turned into references, the pick dropped
// last, what a form holds and its prompt line.
#include <gtest/gtest.h>

#include <algorithm>

#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/generic.hpp"

namespace engine_generic_picks_test {

namespace generic = tarnel_fe::engine::generic;
namespace fk = ombric_part::feature;
using command_support::face_item;
using command_support::FilletedBox;
using command_support::near;
using command_support::Vec3;
using command_support::vertex_item;
using ombric_core::form::StandardPlane;
using ombric_core::selection::Pick;
using ombric_core::selection::item::Item;
using ombric_core::selection::item::PlaneItem;
using ombric_part::form::Ref;
using ombric_part::part::Part;
using ombric_part::schema::PickType;

// The references are taken once, when the fixture is built, so each test compares picks against
// the faces of the part as FilletedBox left it. Faces are found by position rather than by index:
// top lies at z = 10, bottom at z = 0 and side at y = 0.
struct PickBox : FilletedBox {
  fk::FaceRef top, side, bottom;
  PickBox() {
    top = face([](Vec3 p) { return near(p.z, 10); });
    bottom = face([](Vec3 p) { return near(p.z, 0); });
    side = face([](Vec3 p) { return near(p.y, 0); });
  }
  // Turns a position test into a lasting face reference: face_where yields an index, and face_ref
  // converts that into the FaceRef the forms store. The check is EXPECT_TRUE because gtest's
  // ASSERT macros return without a value and cannot be used in a function that returns one.
  fk::FaceRef face(const std::function<bool(Vec3)>& test) const {
    const auto found = face_where(test);
    EXPECT_TRUE(found);
    return *part.face_ref(0, *found);
  }
  // Which vertex has index 0 does not matter. The tests only need a point, and repeated calls name
  // the same one while the part is unchanged.
  fk::VertexRef corner() const { return *part.vertex_ref(0, 0); }
};

// The index is cast with no range check, so i must be a valid StandardPlane value; the callers
// pass 0 to 2. Expected results use StandardPlane::placement with the same index, which keeps item
// and reference in step.
Item origin_plane(std::size_t i) {
  return Item{Item::Plane{PlaneItem::Standard{StandardPlane{static_cast<StandardPlane::Value>(i)}}}};
}

// Translates a slot name into the index that schema->open and newest_pick use. The form must carry
// a schema, as one from generic::start does. An unknown name yields picks.size(), one past the
// last slot, so a misspelt name does not fail here.
std::size_t slot_index(const ombric_core::form::Form& form, std::string_view name) {
  const auto& picks = form.schema->info->picks;
  return static_cast<std::size_t>(std::ranges::find(picks, name, &ombric_part::schema::PickSlot::name) - picks.begin());
}

TEST(GenericStart, ModesTablesAndSelection) {
  Part empty = Part::new_();
  const auto fresh = generic::start(empty, "extrude", {});
  ASSERT_TRUE(fresh);
  // The starting mode depends on the part: with nothing built yet an extrude starts as "new",
  // while on the filleted box below the same call starts as "add".
  EXPECT_EQ(fresh->schema->kind.choice("mode"), "new");
  EXPECT_FALSE(fresh->editing);
  EXPECT_EQ(fresh->name, "");
  PickBox b;
  EXPECT_EQ(generic::start(b.part, "extrude", {})->schema->kind.choice("mode"), "add");
  const auto table = generic::start(b.part, "table_pattern", {});
  ASSERT_TRUE(table);
  const auto* points = table->schema->kind.as<fk::FeatureKind::TablePattern>();
  ASSERT_NE(points, nullptr);
  // A table pattern opens with one row at (0, 0), not with an empty table.
  EXPECT_EQ(points->points, (std::vector<fk::Vec2>{{0.0, 0.0}}));
  EXPECT_FALSE(generic::start(b.part, "no_such_kind", {}));
  // The selection is taken in order; what no slot takes is ignored.
  const std::vector<Item> selection{Item{Item::Sketch{b.sketch}}, Item{Item::Parameter{"w"}}, face_item(b.top)};
  const auto shell = generic::start(b.part, "shell", selection);
  // Of the sketch, the parameter and the top face, only the face fits a shell's open slot. The two
  // items before it are skipped without making start fail.
  EXPECT_EQ(shell->schema->kind.picks("open"), (std::vector<Ref>{Ref{Ref::Face{b.top}}}));
}

// In a slot that holds many picks, taking an item already there removes it. The sequence is top,
// side, side, top, so the slot goes from empty to two faces and back to its starting content.
TEST(GenericTake, ManyPickSlotsToggle) {
  PickBox b;
  auto form = *generic::start(b.part, "shell", {});
  const auto before = form.schema->kind.picks("open");
  ASSERT_TRUE(generic::take(b.part, form, face_item(b.top)));
  ASSERT_TRUE(generic::take(b.part, form, face_item(b.side)));
  EXPECT_EQ(form.schema->kind.picks("open"), (std::vector<Ref>{Ref{Ref::Face{b.top}}, Ref{Ref::Face{b.side}}}));
  // The pair is slot index, then position within that slot: side is the second face in slot 0,
  // hence {0, 1}.
  EXPECT_EQ(generic::newest_pick(form), (std::pair<std::size_t, std::size_t>{0, 1}));
  ASSERT_TRUE(generic::take(b.part, form, face_item(b.side)));
  ASSERT_TRUE(generic::take(b.part, form, face_item(b.top)));
  EXPECT_EQ(form.schema->kind.picks("open"), before);
  EXPECT_EQ(generic::newest_pick(form), std::nullopt);
  // A hand-built form takes nothing.
  auto blank = ombric_core::form::Form::blank(ombric_core::form::FormKind::Extrude);
  // take, held and newest_pick must all accept a form that did not come from generic::start,
  // answering false, an empty list and no pick.
  EXPECT_FALSE(generic::take(b.part, blank, face_item(b.top)));
  EXPECT_TRUE(generic::held(b.part, blank).empty());
  EXPECT_EQ(generic::newest_pick(blank), std::nullopt);
}

// An axis needs two planes, or a plane and a point. The first pick waits in schema->half and the
// slot stays untouched; the second combines with it into one Axis reference and clears half.
TEST(GenericTake, TwoPlanesOrPointsMakeAnAxis) {
  PickBox b;
  auto form = *generic::start(b.part, "axis", {});
  const auto empty = form.schema->kind.picks("through");
  // The same planar face twice: no pending pick, the slot as it was.
  ASSERT_TRUE(generic::take(b.part, form, face_item(b.top)));
  ASSERT_TRUE(form.schema->half);
  // A waiting half counts as the newest pick, placed one past the picks the slot already holds.
  // That is why the expected position is empty.size() although nothing has been added to the slot.
  EXPECT_EQ(generic::newest_pick(form), (std::pair<std::size_t, std::size_t>{0, empty.size()}));
  EXPECT_EQ(generic::held(b.part, form).front(), face_item(b.top));
  ASSERT_TRUE(generic::take(b.part, form, face_item(b.top)));
  EXPECT_FALSE(form.schema->half);
  EXPECT_EQ(form.schema->kind.picks("through"), empty);

  struct AxisCase {
    Item first, second;
    fk::AxisRef axis;
  };
  const fk::Placement top_face = fk::Placement::Face{b.top};
  // Two planes keep the order in which they were picked. A plane and a point always give Normal
  // with the plane first: the third case picks the vertex first, the fourth the plane first, and
  // both expect the same layout.
  for (const auto& c : std::vector<AxisCase>{
           {face_item(b.top), face_item(b.side), fk::AxisRef::Planes{top_face, fk::Placement::Face{b.side}}},
           {origin_plane(0), face_item(b.top), fk::AxisRef::Planes{StandardPlane::placement(0), top_face}},
           {vertex_item(b.corner()), face_item(b.top), fk::AxisRef::Normal{top_face, b.corner()}},
           {origin_plane(2), vertex_item(b.corner()), fk::AxisRef::Normal{StandardPlane::placement(2), b.corner()}},
       }) {
    // Each case starts its own form, so neither a waiting half nor a finished axis carries over
    // into the next one.
    auto picked = *generic::start(b.part, "axis", {});
    ASSERT_TRUE(generic::take(b.part, picked, c.first));
    ASSERT_TRUE(generic::take(b.part, picked, c.second));
    EXPECT_FALSE(picked.schema->half);
    EXPECT_EQ(picked.schema->kind.picks("through"), (std::vector<Ref>{Ref{Ref::Axis{c.axis}}}));
    // What it holds is both halves.
    const auto held = generic::held(b.part, picked);
    // Order is not compared because the stored axis cannot always tell it: corner then top and top
    // then corner would both be Normal{top_face, corner}.
    EXPECT_TRUE(std::ranges::is_permutation(held, std::vector<Item>{c.first, c.second}));
  }
  // An edge is an axis by itself; an origin axis too.
  auto edge = *generic::start(b.part, "axis", {});
  const auto vertical = b.part.edge_ref(0, b.edges_at(10).front());
  // One take is enough here, and half stays empty because no second pick is awaited.
  ASSERT_TRUE(generic::take(b.part, edge, Item{Item::Pick{Pick{Pick::Edge{*vertical}}}}));
  EXPECT_FALSE(edge.schema->half);
  auto origin = *generic::start(b.part, "axis", {});
  ASSERT_TRUE(generic::take(b.part, origin, Item{Item::Axis{ombric_core::form::WorldAxis::Z}}));
  ASSERT_EQ(origin.schema->kind.picks("through").size(), 1u);
}

TEST(GenericTake, SeedsTakeOnlyWhatCanBeRepeated) {
  PickBox b;
  // can_pattern answers with a value when the feature cannot be repeated and with nothing when it
  // can, so has_value() being true means refusal. These two lines check that the sketch and the
  // box really differ before the routing below relies on it.
  ASSERT_TRUE(b.part.can_pattern(b.sketch).has_value());
  ASSERT_FALSE(b.part.can_pattern(b.box).has_value());
  auto form = *generic::start(b.part, "curve_pattern", {});
  // The sketch cannot seed a pattern: it goes on to the path.
  ASSERT_TRUE(generic::take(b.part, form, Item{Item::Sketch{b.sketch}}));
  EXPECT_TRUE(form.schema->kind.picks("seeds").empty());
  EXPECT_EQ(form.schema->kind.picks("path"), (std::vector<Ref>{Ref{Ref::Feature{b.sketch}}}));
  ASSERT_TRUE(generic::take(b.part, form, Item{Item::Feature{b.box}}));
  // The box can be repeated, so it lands in seeds. It could not have served as a path either:
  // as_ref gives nothing for a box feature asked for as a Path.
  EXPECT_EQ(form.schema->kind.picks("seeds"), (std::vector<Ref>{Ref{Ref::Feature{b.box}}}));
  // The same seed again takes it out.
  ASSERT_TRUE(generic::take(b.part, form, Item{Item::Feature{b.box}}));
  EXPECT_TRUE(form.schema->kind.picks("seeds").empty());
}

TEST(GenericTake, SketchesAndRegions) {
  PickBox b;
  // A local copy of the results, so the regions reference below stays bound to it through the
  // later calls on the part.
  const auto results = b.part.results;
  const auto& regions = results[*b.part.state.find(b.sketch)].regions;
  // Stops the test early when the sketch has no region, since regions.front() on an empty list is
  // undefined.
  ASSERT_FALSE(regions.empty());
  auto form = *generic::start(b.part, "wrap", {});
  // With the round-face slot active, a sketch goes to the first open sketch slot.
  form.schema->open = slot_index(form, "face");
  ASSERT_TRUE(generic::take(b.part, form, Item{Item::Sketch{b.sketch}}));
  EXPECT_EQ(form.schema->kind.picks("sketch"), (std::vector<Ref>{Ref{Ref::Feature{b.sketch}}}));
  // Taking it again keeps it.
  form.schema->open = slot_index(form, "face");
  // Sketch slots do not toggle, unlike a shell's faces or a pattern's seeds: the repeated take
  // succeeds and leaves the reference in place. The open slot is set again first so that both
  // takes start from the same state.
  ASSERT_TRUE(generic::take(b.part, form, Item{Item::Sketch{b.sketch}}));
  EXPECT_EQ(form.schema->kind.picks("sketch"), (std::vector<Ref>{Ref{Ref::Feature{b.sketch}}}));

  // A region brings its sketch along.
  auto fresh = *generic::start(b.part, "wrap", {});
  ASSERT_TRUE(fresh.schema->kind.picks("sketch").empty());
  // One take fills two slots. The region reference stores only the key, so the sketch slot is what
  // records which sketch the key belongs to.
  ASSERT_TRUE(generic::take(b.part, fresh, Item{Item::Region{b.sketch, regions.front().key}}));
  EXPECT_EQ(fresh.schema->kind.picks("sketch"), (std::vector<Ref>{Ref{Ref::Feature{b.sketch}}}));
  EXPECT_EQ(fresh.schema->kind.picks("regions"), (std::vector<Ref>{Ref{Ref::Region{regions.front().key}}}));
  const auto held = generic::held(b.part, fresh);
  // held rebuilds full items from the slots: the Region item has its sketch id again, although the
  // stored reference lacks it. The comparison is ordered, sketch first and region second.
  EXPECT_EQ(held, (std::vector<Item>{Item{Item::Sketch{b.sketch}}, Item{Item::Region{b.sketch, regions.front().key}}}));
  // Nothing of a body's faces fits a wrap's sketch slots when the face slot is filled: false.
  EXPECT_FALSE(generic::take(b.part, fresh, Item{Item::Parameter{"w"}}));
}

// The same item converts differently depending on the slot type that asks, and an empty result
// means that type cannot hold it. as_ref only converts: the form here is const and no slot is
// filled.
TEST(GenericAsRef, ItemsAsTheReferencesSlotsHold) {
  PickBox b;
  const auto form = *generic::start(b.part, "extrude", {});
  const auto& s = *form.schema;
  const auto key = b.part.results.back().body_keys.front();
  const auto region_key = b.part.results[*b.part.state.find(b.sketch)].regions.front().key;
  struct RefCase {
    Item item;
    PickType type;
    std::optional<Ref> ref;
  };
  // The box's id converts when it arrives as a PlaneItem::Datum, but the same id as a plain
  // Feature item gives nothing for a Plane slot.
  const auto datum_plane = fk::Placement::Datum{b.box};
  // Cases worth noting: a whole sketch asked for as a Section becomes its first region; a sketch
  // entity asked for as a Path becomes its whole sketch; sketch 999, which the part lacks, gives
  // nothing; a body is named through one of its faces; the Y axis becomes the direction (0, 1, 0).
  // On failure the message prints the item's variant index and the slot type's number, which
  // identify the row.
  for (const auto& c : std::vector<RefCase>{
           {Item{Item::Sketch{b.sketch}}, PickType::Sketch, Ref{Ref::Feature{b.sketch}}},
           {Item{Item::Sketch{b.sketch}}, PickType::Path, Ref{Ref::Feature{b.sketch}}},
           {Item{Item::Sketch{b.sketch}}, PickType::Section, Ref{Ref::Section{b.sketch, region_key}}},
           {Item{Item::Sketch{b.sketch}}, PickType::Face, std::nullopt},
           {Item{Item::Sketch{999}}, PickType::Path, std::nullopt},
           {Item{Item::SketchEntity{{b.sketch, ombric_core::selection::item::SketchWhat::Entity{1}}}}, PickType::Path, Ref{Ref::Feature{b.sketch}}},
           {Item{Item::Feature{b.box}}, PickType::Feature, Ref{Ref::Feature{b.box}}},
           {Item{Item::Feature{b.box}}, PickType::Path, std::nullopt},
           {Item{Item::Feature{b.box}}, PickType::Plane, std::nullopt},
           {Item{Item::Feature{b.box}}, PickType::Axis, std::nullopt},
           {origin_plane(1), PickType::Plane, Ref{Ref::Placement{StandardPlane::placement(1)}}},
           {origin_plane(1), PickType::Point,
            Ref{Ref::Point{ombric_part::interface::Connector::Plane{StandardPlane::placement(1)}}}},
           {Item{Item::Plane{PlaneItem::Datum{b.box}}}, PickType::Plane, Ref{Ref::Placement{datum_plane}}},
           {Item{Item::Region{b.sketch, region_key}}, PickType::Region, Ref{Ref::Region{region_key}}},
           {Item{Item::Region{b.sketch, region_key}}, PickType::Section, Ref{Ref::Section{b.sketch, region_key}}},
           {Item{Item::Body{key}}, PickType::Body, Ref{Ref::Body{*b.part.face_ref(0, 0)}}},
           {Item{Item::Body{key}}, PickType::Face, std::nullopt},
           {Item{Item::Axis{ombric_core::form::WorldAxis::Y}}, PickType::Direction, Ref{Ref::Direction{{0, 1, 0}}}},
           {Item{Item::Axis{ombric_core::form::WorldAxis::Y}}, PickType::Line, Ref{Ref::Line{{}, {0, 1, 0}}}},
           {face_item(b.top), PickType::Face, Ref{Ref::Face{b.top}}},
           {face_item(b.top), PickType::Plane, Ref{Ref::Placement{fk::Placement::Face{b.top}}}},
           {Item{Item::Parameter{"w"}}, PickType::Feature, std::nullopt},
       })
    EXPECT_EQ(generic::as_ref(b.part, s, c.type, c.item), c.ref) << c.item.value.index() << " " << int(c.type);
}

TEST(GenericAsk, NamesTheSlotToClickFirst) {
  PickBox b;
  auto form = *generic::start(b.part, "extrude", {});
  ASSERT_EQ(generic::ask(form), "Pick the sketch");
  form.schema->open = slot_index(form, "regions");
  // The sketch slot is still the empty one, but regions is now open, so the sentence gains a hint
  // naming the slot to click.
  EXPECT_EQ(generic::ask(form), "Pick the sketch: click Sketch first");
  auto parallel = *generic::start(b.part, "plane_parallel", {});
  ASSERT_EQ(generic::ask(parallel), "Pick the plane or flat face it lies parallel to");
  parallel.schema->open = slot_index(parallel, "through");
  // The hint differs from the extrude's because an origin plane needs no click: the take below
  // puts one in the parallel slot while through is still the open slot.
  EXPECT_EQ(generic::ask(parallel),
            "Pick the plane or flat face it lies parallel to: an origin plane, or a face once Parallel is clicked");
  // Nothing asked once every required slot holds a pick; a hand-built form asks its own prompt.
  ASSERT_TRUE(generic::take(b.part, parallel, origin_plane(0)));
  // The vertex fills the remaining slot, through, which leaves nothing to ask for.
  ASSERT_TRUE(generic::take(b.part, parallel, vertex_item(b.corner())));
  EXPECT_EQ(generic::ask(parallel), std::nullopt);
  const auto blank = ombric_core::form::Form::blank(ombric_core::form::FormKind::Extrude);
  const auto own = blank.prompt();
  // The blank form's own prompt may be absent, so both outcomes are covered. The text is copied
  // into an optional string to match what ask returns.
  EXPECT_EQ(generic::ask(blank), own ? std::optional<std::string>(*own) : std::nullopt);
}

TEST(GenericAsk, SlotLabels) {
  // Underscores become spaces and only the very first character is capitalised: "offset_face2"
  // gives "Offset face2", with the digit left attached. In "_x" the first character is the
  // underscore, so the result is " x" with a small x. An empty name must give an empty label.
  for (const auto& [name, label] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"offset_face2", "Offset face2"}, {"vertex2", "Vertex2"}, {"seeds", "Seeds"}, {"", ""}, {"_x", " x"}})
    EXPECT_EQ(generic::slot_label(name), label);
}

}  // namespace engine_generic_picks_test
