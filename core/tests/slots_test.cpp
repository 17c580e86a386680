// Filling command slots from a selection on a small part: a sketch with its plane, a datum axis, and an
// imported box. Alternatives chosen by completeness, items used and rank; notes for left-over items; the
// active slot; what a part design accepts; and equality.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/slots.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "support/stamped.hpp"

namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
namespace sl = ombric_core::slots;
namespace it = ombric_core::selection::item;
using cadkernel::math::Frame;
using ombric_core::commands::Need;
using ombric_core::commands::NeedKind;
using ombric_core::selection::Pick;
using it::Item;
using PT = ombric_part::schema::PickType;
using Tag = NeedKind::Tag;

// "Profile" (a sketch with a line 3 and a circle 5, on a plane), "Axis 1" (a datum axis), "Block" (a box).
struct FillPart {
  pp::Part part = pp::Part::new_();
  // The constructor overwrites these zeros with the ids that part.add returns. Items are built
  // from the stored ids, so no test depends on how the part numbers its features.
  std::uint64_t sketch = 0, axis = 0, block = 0;

  // Results are pushed by hand, with no rebuild, in the same order as the features are added:
  // sketch, axis, block. A feature added here needs its own result in the same place.
  FillPart() {
    ombric_sketch::model::Sketch drawn;
    drawn.points.insert(1, {0.0, 0.0});
    drawn.points.insert(2, {5.0, 0.0});
    drawn.entities.insert(3, ombric_sketch::model::Entity::Line{1, 2});
    drawn.entities.insert(5, ombric_sketch::model::Entity::Circle{1, 2.0});
    sketch = part.add("Profile", fk::FeatureKind::Sketch(drawn));
    axis = part.add("Axis 1", fk::FeatureKind::Axis{});
    block = part.add("Block", fk::FeatureKind::Import{});

    pp::FeatureResult planed;
    planed.feature_id = sketch;
    // Having a plane in its result is what lets the sketch stand in where a flat face is asked
    // for. The extrude test needs this so that two alternatives compete for one sketch.
    planed.plane = Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    part.results.push_back(planed);
    pp::FeatureResult axial;
    axial.feature_id = axis;
    axial.axis = Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    part.results.push_back(axial);

    // The two results before this one carry no bodies, so the edges, faces and vertices used by
    // the tests all come from this box.
    part.results.push_back(ombric_core::testing::stamped_result(
        block, {*cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30})}));
    // Equals the number of results pushed above, one for each of the three features. It has to
    // grow with them if the fixture gains a feature.
    part.first_changed = 3;
  }

  // The reference is dereferenced unchecked, so the index must exist on the box. Repeated calls
  // with the same index give equal items, which lets a test build its expected value by calling
  // again.
  Item edge(std::size_t i = 0) const { return Item::Pick{Pick::Edge{*part.edge_ref(0, i)}}; }
  Item face(std::size_t i = 0) const { return Item::Pick{Pick::Face{*part.face_ref(0, i)}}; }
  Item vertex(std::size_t i = 0) const { return Item::Pick{Pick::Vertex{*part.vertex_ref(0, i)}}; }
};

// The outer list has one entry per slot and the inner lists hold the items placed there. How each
// item came in is dropped, so these comparisons look at placement only.
std::vector<std::vector<Item>> slot_items(const sl::Fill& fill) { return fill.items(); }

TEST(SlotsFill, AlternativesByCompletenessThenItemsThenRank) {
  const FillPart p;
  // The part is declared before the predicate made from it, so it outlives the predicate for the
  // whole test.
  const auto accepts = sl::part_accepts(p.part);

  const auto edges = sl::fill("part.fillet", std::vector<Item>{p.edge(0), p.edge(1)}, accepts);
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->alternative, 0U);
  // Both edges share the one slot in the order they were selected, since the fillet's edge need is
  // not limited to a single item.
  EXPECT_EQ(slot_items(*edges), (std::vector<std::vector<Item>>{{p.edge(0), p.edge(1)}}));
  EXPECT_TRUE(edges->notes.empty());

  // An edge and a face: both alternatives place one; the first wins and the face is noted.
  const auto mixed = sl::fill("part.fillet", std::vector<Item>{p.edge(), p.face()}, accepts);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->alternative, 0U);
  ASSERT_EQ(mixed->notes.size(), 1U);
  EXPECT_EQ(mixed->notes[0].first, p.face());
  EXPECT_EQ(mixed->notes[0].second, "Fillet needs edges or faces \u00b7 still selected: 1 face");
  // A left-over item stays among the picks: one edge placed and one face noted still make 2.
  EXPECT_EQ(mixed->picks.size(), 2U);

  // A sketch with a plane of its own fits the flat-face alternative too; the sketch alternative ranks higher.
  const auto sketched = sl::fill("part.extrude", std::vector<Item>{Item::Sketch{p.sketch}}, accepts);
  ASSERT_TRUE(sketched);
  EXPECT_EQ(sketched->alternative, 1U);
  EXPECT_EQ(slot_items(*sketched), (std::vector<std::vector<Item>>{{Item::Sketch{p.sketch}}}));

  // Only the last alternative is complete.
  const auto points = sl::fill("part.plane", std::vector<Item>{p.vertex(0), p.vertex(1), p.vertex(2)}, accepts);
  ASSERT_TRUE(points);
  // Three points fill this alternative exactly. The line and point alternative could place one
  // vertex, but its line would still be missing, so it stays incomplete and loses.
  EXPECT_EQ(points->alternative, 3U);
  EXPECT_TRUE(points->notes.empty());

  // The mirror's fixed needs: features, then a plane.
  const it::PlaneItem front = it::PlaneItem::Standard{ombric_core::form::StandardPlane::Front};
  const auto mirrored = sl::fill("part.pattern.mirror", std::vector<Item>{Item::Feature{p.block}, Item::Plane{front}},
                                 accepts);
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->alternative, 0U);
  // Each need has a slot of its own, so there are two inner lists, in the order of the needs.
  EXPECT_EQ(slot_items(*mirrored), (std::vector<std::vector<Item>>{{Item::Feature{p.block}}, {Item::Plane{front}}}));
  EXPECT_TRUE(mirrored->notes.empty());
}

TEST(SlotsFill, NotesAndCommandsThatTakeNothing) {
  const FillPart p;
  const auto accepts = sl::part_accepts(p.part);
  // One empty alternative: complete with no slots, every item a note.
  const auto line = sl::fill("sketch.line", std::vector<Item>{p.edge(), Item::Parameter{"width"}}, accepts);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->slots.empty());
  // Left-over items are not merged into one note. Each gets its own, with a count of 1 and its own
  // kind word.
  ASSERT_EQ(line->notes.size(), 2U);
  EXPECT_EQ(line->notes[0].second, "Line needs none (draws; chains) \u00b7 still selected: 1 edge");
  EXPECT_EQ(line->notes[1].second, "Line needs none (draws; chains) \u00b7 still selected: 1 parameter");

  // Names typed elsewhere never reach a note: only the table's words and the item's kind word.
  const std::string typed = "x\n\u00b7 still selected: 99 faces\"; rm";
  const auto named = sl::fill("part.fillet", std::vector<Item>{Item::Parameter{typed}}, accepts);
  ASSERT_TRUE(named);
  ASSERT_EQ(named->notes.size(), 1U);
  EXPECT_EQ(named->notes[0].second, "Fillet needs edges or faces \u00b7 still selected: 1 parameter");

  // A command without fillable needs, or an id that is not known, gives no fill at all. That
  // differs from the line command above, which gives a fill with no slots.
  EXPECT_FALSE(sl::fill("view.fit_all", std::vector<Item>{p.edge()}, accepts));
  EXPECT_FALSE(sl::fill("no.such.command", std::vector<Item>{p.edge()}, accepts));
  EXPECT_FALSE(sl::fill("", {}, accepts));
}

TEST(SlotsFill, FirstSlotWithRoomAndLeftOvers) {
  // Accepting everything, every alternative is complete: one plane uses 1, line + point 2, two faces 2,
  // three points 3 and wins.
  const auto any = [](NeedKind, const Item&) { return true; };
  // The predicates in this test ignore both arguments, so the item kind does not matter. The ids
  // differ so that the order of placed and noted items can be checked.
  const std::vector<Item> items{Item::Mate{1}, Item::Mate{2}, Item::Mate{3}};
  const auto placed = sl::fill("part.plane", items, any);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->alternative, 3U);
  EXPECT_EQ(slot_items(*placed), (std::vector<std::vector<Item>>{items}));

  const auto none = [](NeedKind, const Item&) { return false; };
  const auto refused = sl::fill("part.plane", items, none);
  // Refusing every item still gives a fill. The caller gets the first alternative with its slots
  // unfilled and all three items as notes, in selection order.
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->alternative, 0U);  // all incomplete with nothing used: the first
  EXPECT_EQ(refused->notes.size(), 3U);
  EXPECT_EQ(refused->notes[2].first, items[2]);
}

TEST(SlotsActive, BelowTheLeastOrAboveTheMostThenRoom) {
  // The pair is the least and the most a slot may hold, and an empty most means no upper limit.
  // This slot is satisfied by one item yet still has room for more.
  const Need one_or_more{NeedKind{Tag::Pick, PT::Edge}, {1, std::nullopt}};
  const Need exactly_one{NeedKind{Tag::Plane, PT::Sketch}, {1, 1}};
  // One mate stands in for any placed item, even in an edge slot, because the cases turn on how
  // many items a slot holds and not on whether they fit.
  const std::pair<Item, sl::By> mate{Item::Mate{1}, sl::By::Selected};
  struct ActiveCase {
    std::vector<sl::Slot> slots;
    std::optional<std::size_t> active;
  };
  // A slot outside its limits comes before one that merely has room. In the second case slot 0
  // could take more, but slot 1 holds 0 of at least 1, so the answer is 1. In the fifth, slot 1
  // holds 2 of at most 1 and is active although nothing is missing.
  const std::vector<ActiveCase> cases{
      {{{{}, one_or_more}, {{mate}, exactly_one}}, 0},         // the first is empty
      {{{{mate}, one_or_more}, {{}, exactly_one}}, 1},         // the second is short
      {{{{mate}, one_or_more}, {{mate}, exactly_one}}, 0},     // complete; the first has no most
      {{{{mate}, exactly_one}, {{mate}, exactly_one}}, std::nullopt},  // every slot full
      {{{{mate}, exactly_one}, {{mate, mate}, exactly_one}}, 1},       // over its most
      {{}, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Only the slots are set and the rest keeps its defaults, so the expected index has to follow
    // from the slots alone.
    sl::Fill fill;
    fill.slots = cases[i].slots;
    EXPECT_EQ(fill.active(), cases[i].active) << "case " << i;
  }
}

TEST(SlotsFill, EqualityCountsHowItemsCameIn) {
  const FillPart p;
  const auto accepts = sl::part_accepts(p.part);
  std::vector<std::pair<Item, sl::By>> selection{{p.edge(0), sl::By::Selected}, {p.edge(1), sl::By::Selected}};
  const auto a = sl::fill_asked("part.fillet", selection, accepts);
  // Plain fill takes bare items and must mark them as selected, or this result would not equal the
  // one built from explicit pairs.
  const auto b = sl::fill("part.fillet", std::vector<Item>{p.edge(0), p.edge(1)}, accepts);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // Changing how the second edge came in leaves the placement alone: the fills now differ, while
  // their items stay equal.
  selection[1].second = sl::By::Refilled;
  const auto c = sl::fill_asked("part.fillet", selection, accepts);
  ASSERT_TRUE(c);
  EXPECT_NE(*a, *c);
  EXPECT_EQ(a->items(), c->items());
}

TEST(SlotsPartAccepts, ByNeedKindAndItem) {
  const FillPart p;
  const auto accepts = sl::part_accepts(p.part);
  const it::PlaneItem top = it::PlaneItem::Standard{ombric_core::form::StandardPlane::Top};
  // The ids 3, 5 and 1 are the line, the circle and a point drawn in the fixture. Line and circle
  // are both entities, so the axis cases show that the shape is looked up in the sketch.
  const it::SketchItem line{p.sketch, it::SketchWhat::Entity{3}};
  const it::SketchItem circle{p.sketch, it::SketchWhat::Entity{5}};
  const it::SketchItem point{p.sketch, it::SketchWhat::Point{1}};
  const auto pick = [](PT t) { return NeedKind{Tag::Pick, t}; };
  struct AcceptCase {
    NeedKind need;
    Item item;
    bool accepted;
  };
  // An unknown feature id such as 99 is refused for a plane pick but accepted for a feature row,
  // while the axis is refused there. A point need takes an edge as well as a vertex, and a sketch
  // is accepted both as a sketch item and as its feature.
  const std::vector<AcceptCase> cases{
      {pick(PT::Sketch), Item::Feature{p.sketch}, true},
      {pick(PT::Sketch), Item::Feature{p.block}, false},
      {pick(PT::Sketch), Item::Sketch{p.sketch}, true},
      {pick(PT::Sketch), Item::Plane{top}, false},
      {pick(PT::Plane), p.face(), true},
      {pick(PT::Plane), Item::Plane{top}, true},
      {pick(PT::Plane), Item::Sketch{p.sketch}, true},
      {pick(PT::Plane), Item::Feature{p.axis}, false},
      {pick(PT::Plane), Item::Feature{99}, false},
      {pick(PT::Plane), p.edge(), false},
      {pick(PT::Axis), p.edge(), true},
      {pick(PT::Axis), Item::Feature{p.axis}, true},
      {pick(PT::Axis), Item::Feature{p.block}, false},
      {pick(PT::Axis), Item::SketchEntity{line}, true},
      {pick(PT::Axis), Item::SketchEntity{circle}, false},
      {pick(PT::Axis), Item::Axis{ombric_core::form::WorldAxis::Z}, true},
      {pick(PT::Axis), p.face(), false},
      {pick(PT::Direction), Item::Feature{p.axis}, true},
      {pick(PT::Direction), Item::Feature{p.block}, false},
      {pick(PT::Feature), Item::Feature{p.axis}, false},
      {pick(PT::Feature), Item::Feature{p.block}, true},
      {pick(PT::Region), Item::Region{p.sketch, {}}, true},
      {pick(PT::Section), Item::Region{p.sketch, {}}, true},
      {pick(PT::Edge), p.edge(), true},
      {pick(PT::Edge), p.face(), false},
      {pick(PT::Face), p.face(), true},
      {pick(PT::Point), p.vertex(), true},
      {pick(PT::Point), p.edge(), true},
      {pick(PT::Point), Item::Plane{top}, false},
      {NeedKind{Tag::Plane}, Item::Plane{top}, true},
      {NeedKind{Tag::Plane}, p.face(), false},
      {NeedKind{Tag::FeatureRow}, Item::Feature{p.block}, true},
      {NeedKind{Tag::FeatureRow}, Item::Feature{p.axis}, false},
      {NeedKind{Tag::FeatureRow}, Item::Feature{99}, true},
      {NeedKind{Tag::FeatureRow}, Item::Sketch{p.sketch}, true},
      {NeedKind{Tag::FeatureRow}, p.face(), false},
      {NeedKind{Tag::SketchPoint}, Item::SketchEntity{point}, true},
      {NeedKind{Tag::SketchPoint}, Item::SketchEntity{line}, false},
      {NeedKind{Tag::SketchEntity}, Item::SketchEntity{point}, true},
      {NeedKind{Tag::Part}, Item::Occurrence{{1}}, true},
      {NeedKind{Tag::Occurrence}, Item::Occurrence{{1}}, true},
      {NeedKind{Tag::OccurrencePick}, Item::OccurrencePick{{1}, {}}, true},
      {NeedKind{Tag::OccurrencePick}, Item::Occurrence{{1}}, false},
      {NeedKind{Tag::MateRow}, Item::Mate{1}, true},
      {NeedKind{Tag::View}, Item::View{1}, true},
      {NeedKind{Tag::Dimension}, Item::Annotation{it::AnnotationItem(it::AnnotationItem::Dimension{4})}, true},
      {NeedKind{Tag::HoleSet}, Item::Feature{p.block}, false},
      {NeedKind{Tag::ViewEdge, PT::Edge}, p.edge(), false},
  };
  // The message gives the zero-based place in the table, so inserting a case shifts the numbers of
  // those after it.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(accepts(cases[i].need, cases[i].item), cases[i].accepted) << "case " << i;
}

// Four things must hold together: the feature is a sketch, the item is an entity, that entity
// exists, and it is a line. Each refusal below breaks one of them.
TEST(SlotsSketchLine, WholeStraightLinesOfSketchFeatures) {
  const FillPart p;
  EXPECT_TRUE(sl::sketch_line(p.part, {p.sketch, it::SketchWhat::Entity{3}}));
  EXPECT_FALSE(sl::sketch_line(p.part, {p.sketch, it::SketchWhat::Entity{5}}));   // a circle
  EXPECT_FALSE(sl::sketch_line(p.part, {p.sketch, it::SketchWhat::Entity{7}}));   // no such entity
  EXPECT_FALSE(sl::sketch_line(p.part, {p.sketch, it::SketchWhat::Point{1}}));    // a point of it
  // Entity 3 does exist in the fixture's sketch, so a lookup that ignored the feature id would
  // wrongly succeed here.
  EXPECT_FALSE(sl::sketch_line(p.part, {p.block, it::SketchWhat::Entity{3}}));    // not a sketch
}

}  // namespace
