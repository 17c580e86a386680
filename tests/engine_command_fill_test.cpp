// Filling verb commands from a selection on a filleted box: a Pattern's face turned into its feature, items
// the verb refuses before any slot sees them, sketches opened into regions or points, the Hole's refusals
// reworded, faces a Fillet's edge slot refused taken in after all, lost picks of a reopened feature; and the
// default names of the next feature.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace engine_command_fill_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using command::Item;
using command_support::edge_item;
using command_support::face_item;
using command_support::near;
using ombric_core::slots::By;
using ombric_core::slots::Fill;
using ombric_part::part::Part;

// Flattens the fill slot by slot, in slot order, and drops the By tag, so the checks built on it
// can't tell which slot an item landed in or how it got there. An item sitting in two slots shows
// up twice.
std::vector<Item> held(const Fill& fill) {
  std::vector<Item> out;
  for (const auto& slot : fill.slots)
    for (const auto& [item, by] : slot.items) out.push_back(item);
  return out;
}

// Compares whole items by value, so a face and the feature that made it count as different items.
// The pattern and sketch tests rely on that to see one kind of item replaced by another.
bool holds(const Fill& fill, const Item& item) {
  const auto all = held(fill);
  return std::find(all.begin(), all.end(), item) != all.end();
}

// Gives the first note written for the item, or nothing when the item drew none. A second note on
// the same item stays hidden here, which is why the sketch test counts the notes itself.
std::optional<std::string> note_of(const Fill& fill, const Item& item) {
  for (const auto& [noted, why] : fill.notes)
    if (noted == item) return why;
  return std::nullopt;
}

// The two face helpers dereference the lookup without a check, so they hold only while the box has
// a face at z = 0 and one at z = 10. References are taken on body 0, so the box must stay the
// first body.
struct FillBox : command_support::FilletedBox {
  Item top() const {
    const auto f = face_where([](cadkernel::math::Vec3 p) { return near(p.z, 10); });
    return face_item(*part.face_ref(0, *f));
  }
  Item bottom() const {
    const auto f = face_where([](cadkernel::math::Vec3 p) { return near(p.z, 0); });
    return face_item(*part.face_ref(0, *f));
  }
  // Indexes into the edges lying at z = 10. An index past the last one throws from at() and ends
  // the test, rather than handing out a wrong edge.
  Item top_edge(std::size_t i) const { return edge_item(*part.edge_ref(0, edges_at(10).at(i))); }
  // A sketch on the top plane, rebuilt.
  std::uint64_t sketch(ombric_sketch::model::Sketch s) {
    // The id comes back from adding the sketch, but its regions are read from the part's latest
    // results, so the rebuild has to come before any caller picks them.
    const auto id = part.add_sketch("", std::move(s), ombric_core::form::StandardPlane::placement(1));
    part.rebuild();
    return id;
  }
};

TEST(CommandFill, NoVerbNoFill) {
  FillBox box;
  // A title without a fill gives an empty result even though a perfectly good face is picked, and
  // next_name answers the same way.
  EXPECT_FALSE(command::fill_edit(box.part, "Sweep", std::vector<Item>{box.top()}, std::nullopt));
  EXPECT_FALSE(command::next_name(box.part, "Sweep", false));
}

TEST(CommandFill, PatternTakesTheFirstFacesFeature) {
  FillBox box;
  const Item top = box.top();
  const Item bottom = box.bottom();
  const auto fill = command::fill_edit(box.part, "Pattern", std::vector<Item>{top, bottom}, std::nullopt);
  ASSERT_TRUE(fill);
  // The expected feature is read out of the face reference itself instead of being assumed to be
  // the box. Either std::get throws if the item holds another alternative, so a changed item
  // layout fails loudly here.
  const std::uint64_t maker = std::get<ombric_core::selection::Pick::Face>(
                                  std::get<Item::Pick>(top.value).pick.value)
                                  .face.feature;
  EXPECT_TRUE(holds(*fill, Item{Item::Feature{maker}}));
  // Only the first face is turned into a feature: the second stays a face wherever it went.
  EXPECT_FALSE(holds(*fill, top));
  // Either outcome is accepted for the second face: held in a slot or refused with a note. What
  // must not happen is that it vanishes without a word.
  EXPECT_TRUE(holds(*fill, bottom) || note_of(*fill, bottom));

  // With a feature named, faces stay as they are.
  const auto named = command::fill_edit(box.part, "Pattern", std::vector<Item>{Item{Item::Feature{box.fillet}}, top},
                                        std::nullopt);
  ASSERT_TRUE(named);
  // Together these two checks can pass only if the top face's maker is a different feature from
  // the fillet. The feature picked by name stays, and the face picked after it brings no feature
  // of its own.
  EXPECT_TRUE(holds(*named, Item{Item::Feature{box.fillet}}));
  EXPECT_FALSE(holds(*named, Item{Item::Feature{maker}}));
}

TEST(CommandFill, PatternRefusesBodies) {
  FillBox box;
  // The key is taken from the latest results, since bodies exist only there. The box feature goes
  // in beside it, so the verb has something it can repeat and the refusal concerns the body alone.
  const Item body{Item::Body{box.part.results.back().body_keys.at(0)}};
  const auto fill = command::fill_edit(box.part, "Pattern", std::vector<Item>{Item{Item::Feature{box.box}}, body},
                                       std::nullopt);
  ASSERT_TRUE(fill);
  EXPECT_FALSE(holds(*fill, body));
  EXPECT_EQ(note_of(*fill, body), "Pattern repeats features · pick the part's features in the tree");
}

TEST(CommandFill, SketchesWithoutRegionsOrPoints) {
  FillBox box;
  // Two lines meeting at (10, 0) form an open corner: there is geometry in the sketch, yet nothing
  // encloses an area.
  ombric_sketch::model::Sketch open;
  open.add_line(0, 0, 10, 0);
  open.add_line(10, 0, 10, 10);
  const std::uint64_t lines = box.sketch(std::move(open));
  const Item item{Item::Sketch{lines}};
  for (const std::string_view title : {"Extrude", "Revolve"}) {
    const auto fill = command::fill_edit(box.part, title, std::vector<Item>{item}, std::nullopt);
    ASSERT_TRUE(fill) << title;
    EXPECT_FALSE(holds(*fill, item)) << title;
    EXPECT_EQ(note_of(*fill, item),
              "The sketch has no closed region · draw a closed profile in it, or Trim curves where they cross")
        << title;
  }
  const auto hole = command::fill_edit(box.part, "Hole", std::vector<Item>{item}, std::nullopt);
  ASSERT_TRUE(hole);
  // The lines have three distinct end positions, and still the sketch counts as having no points:
  // line ends don't serve as hole places.
  EXPECT_EQ(note_of(*hole, item), "The sketch has no points for holes · draw points (P) in it, or pick a flat face");
  // The sketch's own refusal is not reworded as the slots' refusals are.
  EXPECT_EQ(std::count_if(hole->notes.begin(), hole->notes.end(), [&](const auto& n) { return n.first == item; }), 1);
}

TEST(CommandFill, RevolveOpensASketchIntoItsRegions) {
  FillBox box;
  ombric_sketch::model::Sketch two;
  // Draws two separate 5 by 5 squares, one from x = 0 to 5 and one from x = 20 to 25. They share
  // no edge, so each closes a region of its own.
  for (const double x : {0.0, 20.0}) {
    two.add_line(x, 0, x + 5, 0);
    two.add_line(x + 5, 0, x + 5, 5);
    two.add_line(x + 5, 5, x, 5);
    two.add_line(x, 5, x, 0);
  }
  const std::uint64_t sketch = box.sketch(std::move(two));
  // Read after sketch() has rebuilt the part, because the new regions belong to that result. The
  // count is asserted before regions[0] and regions[1] are indexed below.
  const auto& regions = box.part.results.back().regions;
  ASSERT_EQ(regions.size(), 2u);
  const auto fill = command::fill_edit(box.part, "Revolve", std::vector<Item>{Item{Item::Sketch{sketch}}}, std::nullopt);
  ASSERT_TRUE(fill);
  // Both regions are offered in the result's order; the profile slot holds the first.
  ASSERT_EQ(fill->picks.size(), 2u);
  EXPECT_EQ(fill->picks[0].first, (Item{Item::Region{sketch, regions[0].key}}));
  EXPECT_EQ(fill->picks[1].first, (Item{Item::Region{sketch, regions[1].key}}));
  EXPECT_TRUE(holds(*fill, (Item{Item::Region{sketch, regions[0].key}})));
  // The sketch is replaced by its regions, not kept beside them.
  EXPECT_FALSE(holds(*fill, Item{Item::Sketch{sketch}}));
}

TEST(CommandFill, HoleOpensASketchIntoItsPoints) {
  FillBox box;
  ombric_sketch::model::Sketch points;
  for (const double x : {5.0, 15.0, 25.0}) points.add_point(x, 10);
  const std::uint64_t sketch = box.sketch(std::move(points));
  // The expected items come from sketch_points, so the test doesn't depend on how a point item is
  // built. Asserting three of them keeps the loop below from passing on an empty list.
  const auto expected = command::sketch_points(box.part, sketch);
  ASSERT_EQ(expected.size(), 3u);
  const auto fill = command::fill_edit(box.part, "Hole", std::vector<Item>{Item{Item::Sketch{sketch}}}, std::nullopt);
  ASSERT_TRUE(fill);
  for (const auto& point : expected) EXPECT_TRUE(holds(*fill, point));
  EXPECT_TRUE(fill->notes.empty());
}

TEST(CommandFill, HoleRefusalsNameWhatAHoleNeeds) {
  FillBox box;
  // What the slots alone say of a curved face and an edge, reworded clause by clause.
  std::vector<Item> items{box.top(), box.top_edge(0)};
  // Runs the bare slots on the same items and the same part. Its notes are the raw wording that
  // the verb's notes are compared with.
  const auto plain = ombric_core::slots::fill("part.hole", items, ombric_core::slots::part_accepts(box.part));
  const auto fill = command::fill_edit(box.part, "Hole", items, std::nullopt);
  ASSERT_TRUE(plain && fill);
  // The notes are compared index by index, so rewording may neither add, drop nor reorder any. The
  // check for a non-empty list makes sure that the loop compares something.
  ASSERT_EQ(plain->notes.size(), fill->notes.size());
  ASSERT_FALSE(fill->notes.empty());
  for (std::size_t i = 0; i < fill->notes.size(); ++i) {
    const std::string& old = plain->notes[i].second;
    const auto cut = old.find(" · ");
    // Only the text before the first separator is replaced. A note "A · B" becomes "Hole needs a
    // flat face, or a sketch with points · B", since append copies from the separator to the end;
    // a note without a separator becomes the new sentence alone.
    std::string want = "Hole needs a flat face, or a sketch with points";
    if (cut != std::string::npos) want.append(old, cut);
    EXPECT_EQ(fill->notes[i].second, want) << old;
  }
}

TEST(CommandFill, FilletTakesRefusedFacesIntoItsFirstSlot) {
  FillBox box;
  const Item face = box.top();
  const std::vector<Item> items{box.top_edge(0), box.top_edge(1), face};
  const auto fill = command::fill_edit(box.part, "Fillet", items, std::nullopt);
  ASSERT_TRUE(fill);
  ASSERT_FALSE(fill->slots.empty());
  const auto& first = fill->slots.front().items;
  ASSERT_FALSE(first.empty());
  // A face taken in after all must lose its refusal too, or the user would see it both held and
  // refused.
  EXPECT_FALSE(note_of(*fill, face));
  const auto at = std::find_if(first.begin(), first.end(), [&](const auto& p) { return p.first == face; });
  ASSERT_NE(at, first.end());
  // Edges came in by selection; a face that only got in after the fill is marked.
  EXPECT_EQ(first.front().second, By::Selected);
  const auto plain = ombric_core::slots::fill("part.fillet", items, ombric_core::slots::part_accepts(box.part));
  ASSERT_TRUE(plain);
  // Proves that the slots by themselves do refuse this face. Without that, the mark checked below
  // could not be put down to the second attempt.
  ASSERT_TRUE(std::any_of(plain->notes.begin(), plain->notes.end(), [&](const auto& n) { return n.first == face; }));
  EXPECT_EQ(at->second, By::Refilled);
}

TEST(CommandFill, LostFacesCountOnlyWhenReopening) {
  FillBox box;
  // A face no body before the fillet, or after it, has.
  const Item lost = face_item(fk::FaceRef{box.fillet + 100, 7, std::nullopt});
  const auto fresh = command::fill_edit(box.part, "Hole", std::vector<Item>{lost}, std::nullopt);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(holds(*fresh, lost));
  // The only change from the call above is the last argument, the feature being edited. With it
  // the unresolved face is kept and draws no note, so a reopened feature still shows the pick it
  // lost.
  const auto reopened = command::fill_edit(box.part, "Hole", std::vector<Item>{lost}, box.fillet);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(holds(*reopened, lost));
  EXPECT_FALSE(note_of(*reopened, lost));
  // A face that resolves is judged by the standard rules even when reopening: the top is flat and taken.
  const auto kept = command::fill_edit(box.part, "Hole", std::vector<Item>{box.top()}, box.fillet);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(holds(*kept, box.top()));
}

TEST(CommandFill, PlaneTakesBuiltFeaturesAsFaces) {
  FillBox box;
  // A datum offset by 5 from the standard plane. The rebuild follows because the fill is meant to
  // meet a built feature, and the pick stays a feature item instead of turning into a face.
  const std::uint64_t datum =
      box.part.add("", fk::FeatureKind::Datum{ombric_core::form::StandardPlane::placement(1), 5.0});
  box.part.rebuild();
  const Item plane{Item::Feature{datum}};
  const auto fill = command::fill_edit(box.part, "Plane", std::vector<Item>{plane}, std::nullopt);
  ASSERT_TRUE(fill);
  EXPECT_TRUE(holds(*fill, plane));
}

TEST(CommandFill, NextNames) {
  Part part = Part::new_();
  command_support::add_block(part, 0, 0, 10, 10, 5);
  command_support::add_block(part, 0, 0, 5, 5, 5, fk::Mode::Cut);
  command_support::add_block(part, 5, 5, 10, 10, 5, fk::Mode::Cut);
  // Makes sure the mode really reads as "cut" before the names are checked, since the expected
  // numbers depend on telling cuts from additions.
  ASSERT_EQ(part.state.features.back().kind.choice("mode"), "cut");
  // The part has one added block and two cut ones, and each group is numbered apart: two cuts make
  // the next "Cut 3", one addition makes the next "Extrude 2". No revolve exists, so both revolve
  // names start at 1.
  EXPECT_EQ(command::next_name(part, "Extrude", true), "Cut 3");
  EXPECT_EQ(command::next_name(part, "Extrude", false), "Extrude 2");
  EXPECT_EQ(command::next_name(part, "Revolve", true), "Revolve cut 1");
  EXPECT_EQ(command::next_name(part, "Revolve", false), "Revolve 1");

  const auto& body = (*part.results.back().bodies)[0];
  const auto edges = command_support::edges_where(body, [](cadkernel::math::Vec3 p) { return near(p.z, 5); });
  std::vector<fk::EdgeRef> refs{*part.edge_ref(0, edges.at(0))};
  // Two different kinds produce a chamfer, a Blend set to Chamfer and the Chamfer kind with a
  // second distance. Both count, giving "Chamfer 3", while the Blend doesn't count as a fillet
  // just because fillets are Blends too.
  part.add("", fk::FeatureKind::Blend{fk::BlendKind::Chamfer, refs, 1.0});
  part.add("", fk::FeatureKind::Chamfer{refs, 1.0, fk::ChamferOther{fk::ChamferOther::Distance{2.0}}, false});
  EXPECT_EQ(command::next_name(part, "Chamfer", false), "Chamfer 3");
  EXPECT_EQ(command::next_name(part, "Fillet", false), "Fillet 1");
  // With the cut flag set, the two chamfers above are not counted, so the number starts again at
  // 1. The word stays "Chamfer", unlike an extrude's, which turns into "Cut".
  EXPECT_EQ(command::next_name(part, "Chamfer", true), "Chamfer 1");
}

}  // namespace engine_command_fill_test
