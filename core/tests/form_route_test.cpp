// Pick slots of the hand-made forms: the slot table, routing picks and items, clearing and repicking,
// starting forms from picks and selections, the slot rows and switching method.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "support/form_part.hpp"

namespace ombric_core::form_route_tests {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
namespace fm = ombric_core::form;
using FK = fk::FeatureKind;
using fm::Form;
using fm::FormKind;
using fm::SlotField;
using Item = selection::item::Item;
using Pick = selection::Pick;

using RouteBox = testing::FormBox;

// A sketch of two separate squares (two regions), built after the fixture's rectangle.
std::uint64_t two_squares(pp::Part& part) {
  // Builds both loops in a single sketch, so tests get one sketch id with two region keys and can
  // tell forms that take all regions from forms that take one.
  ombric_sketch::model::Sketch s;
  // The squares span x 0 to 5 and 20 to 25. The 15 mm gap keeps them from sharing an edge or
  // corner, which would change the region count the tests rely on.
  for (const double x0 : {0.0, 20.0}) {
    s.add_line(x0, 0, x0 + 5, 0);
    s.add_line(x0 + 5, 0, x0 + 5, 5);
    s.add_line(x0 + 5, 5, x0, 5);
    s.add_line(x0, 5, x0, 0);
  }
  const std::uint64_t id = part.add_sketch("Squares", std::move(s), fm::StandardPlane::placement(1));
  part.rebuild();
  return id;
}

// Compares the slot table with an independent list written out here, so a kind that gains, loses
// or changes its sketch slot must be changed in both places.
TEST(FormSlotTable, SketchFieldOfEveryKindAndTheTableShape) {
  using K = FormKind;
  const std::vector<std::pair<K::Value, SlotField>> expected{
      {K::Extrude, SlotField::Regions},        {K::Revolve, SlotField::Regions},
      {K::ExtrudeUpTo, SlotField::Regions},    {K::Sweep, SlotField::Regions},
      {K::Loft, SlotField::Sections},          {K::Rib, SlotField::Sketch},
      {K::PointPattern, SlotField::Sketch},    {K::SurfaceExtrude, SlotField::Sketch},
      {K::SurfaceRevolve, SlotField::Sketch},  {K::SurfaceSweep, SlotField::Sketch},
      {K::PlanarSurface, SlotField::SketchAndRegions}, {K::SurfaceLoft, SlotField::Ids}};
  std::size_t rows = 0;
  // Walks the enumerators by number, which relies on them running from 0 to Schema without gaps. A
  // kind placed after Schema would not be visited.
  for (int v = 0; v <= K::Schema; ++v) {
    const FormKind kind(static_cast<K::Value>(v));
    const auto found = std::ranges::find(expected, kind.value, &std::pair<K::Value, SlotField>::first);
    // A kind absent from the list above must answer None, so the test also covers kinds without a
    // sketch slot. The streamed number tells which kind failed.
    EXPECT_EQ(Form::sketch_field(kind), found == expected.end() ? SlotField::None : found->second) << v;
    for (const auto& slot : fm::slot_table(kind)) {
      ++rows;
      // An optional slot asks nothing; a required one always asks.
      EXPECT_EQ(slot.minimum == 0, slot.prompt.empty()) << slot.label;
      EXPECT_TRUE(slot.order >= 1 && slot.order <= 3) << slot.label;
    }
  }
  // 50 table lines; kinds sharing one line (Extrude and Revolve, Fillet and Chamfer, Helix and RefAxis,
  // the two surface kinds) count it twice here, the Schema kind none.
  EXPECT_EQ(rows, 50u + 4u);
  // The loop reached the Schema kind by its number alone. This one carries a key, and its table
  // must be empty as well.
  EXPECT_TRUE(fm::slot_table(FormKind::schema("dome")).empty());
}

// Prompts depend on the form alone: no part is passed in, so ids and planes set here need not
// belong to any model.
TEST(FormPrompt, MovesOnAsSlotsFill) {
  Form draft = Form::blank(FormKind::Draft);
  // Filling the neutral plane first shows that the prompt goes to whichever required slot is still
  // empty, here the faces.
  draft.plane = fm::StandardPlane::placement(0);
  EXPECT_EQ(draft.prompt(), "Pick the faces to draft");
  const Form hole = Form::blank(FormKind::Hole);
  // asked turns an empty field into an error holding that slot's own prompt, so a caller can pass
  // the text straight on.
  EXPECT_EQ(hole.asked(hole.plane).error(), "Click the flat face to drill into");
  Form extrude = Form::blank(FormKind::Extrude);
  EXPECT_EQ(extrude.prompt(), "Choose a sketch");
  // A sketch without regions is only half an answer for a profile, so the prompt moves from the
  // sketch to its regions and does not fall silent.
  extrude.sketch = 1;
  EXPECT_EQ(extrude.prompt(), "Choose a region: click it in the view");
  const Form shell = Form::blank(FormKind::Shell);
  // The shell offers no prompt for this single face field, so asked falls back on its general
  // text.
  EXPECT_EQ(shell.asked(shell.face).error(), "pick its inputs first");
}

// The same two faces go through different kinds to show the ways a slot treats a second pick: add,
// toggle off, replace, refuse or pass on to another slot.
TEST(FormTakePick, TogglesAndSingleSlots) {
  const RouteBox p;
  const Pick face = Pick::Face{p.face(0)};
  const Pick other = Pick::Face{p.face(1)};

  Form shell = Form::blank(FormKind::Shell);
  // One face is already in the list, so the toggle below has to remove the right entry and not
  // merely empty the list.
  ASSERT_TRUE(shell.take_pick(p.part, other));
  const Form before = shell;
  EXPECT_TRUE(shell.take_pick(p.part, face));
  // The second pick of the same face removes it and still returns true: the result says that the
  // form took the pick, not that something was added.
  EXPECT_TRUE(shell.take_pick(p.part, face));
  EXPECT_EQ(shell, before);

  Form fillet = Form::blank(FormKind::Fillet);
  EXPECT_TRUE(fillet.take_pick(p.part, Pick::Edge{p.edge(0)}));
  EXPECT_TRUE(fillet.take_pick(p.part, Pick::Edge{p.edge(1)}));
  // Edges 0, 1, 0 are picked in turn. The third pick takes edge 0 out again and leaves edge 1
  // alone in the list.
  EXPECT_TRUE(fillet.take_pick(p.part, Pick::Edge{p.edge(0)}));
  EXPECT_EQ(fillet.edges, std::vector<fk::EdgeRef>{p.edge(1)});
  EXPECT_FALSE(fillet.take_pick(p.part, face));  // a fillet takes no faces

  Form hole = Form::blank(FormKind::Hole);
  EXPECT_TRUE(hole.take_pick(p.part, face));
  // The drill face is not replaced by a later pick. Hole positions are coordinates on that face's
  // plane, so another face would give them a different meaning.
  EXPECT_FALSE(hole.take_pick(p.part, other));
  EXPECT_EQ(hole.plane, fk::Placement(fk::Placement::Face{p.face(0)}));

  Form combine = Form::blank(FormKind::Combine);
  EXPECT_TRUE(combine.take_pick(p.part, face));
  // With the single face filled, the next face goes on to the list, where the hole above refuses
  // it. The order of the picks therefore decides which role a face gets.
  EXPECT_TRUE(combine.take_pick(p.part, other));
  EXPECT_EQ(combine.face, p.face(0));
  EXPECT_EQ(combine.faces, std::vector<fk::FaceRef>{p.face(1)});

  Form thread = Form::blank(FormKind::Thread);  // any edge fills the round start edge
  EXPECT_TRUE(thread.take_pick(p.part, Pick::Edge{p.edge(0)}));
  // The thread keeps its one edge in the same list a fillet uses, but a different edge replaces
  // the first: after edges 0 and 2 only edge 2 is left.
  EXPECT_TRUE(thread.take_pick(p.part, Pick::Edge{p.edge(2)}));
  EXPECT_EQ(thread.edges, std::vector<fk::EdgeRef>{p.edge(2)});

  Form point = Form::blank(FormKind::RefPoint);
  EXPECT_TRUE(point.take_pick(p.part, Pick::Edge{p.edge(3)}));
  EXPECT_EQ(point.at, Pick(Pick::Edge{p.edge(3)}));

  // A face the current bodies do not have is no plane for a Sketch form.
  Form sketch = Form::blank(FormKind::Sketch);
  // The reference is resolved against the bodies before it is stored, so a face that cannot be
  // found returns false and leaves the plane empty for the next pick.
  EXPECT_FALSE(sketch.take_pick(p.part, Pick::Face{fk::FaceRef{p.box, 424242, {}}}));
  EXPECT_FALSE(sketch.plane);
  EXPECT_TRUE(sketch.take_pick(p.part, face));
}

TEST(FormTakePick, CurvedFacesAreNoPlanes) {
  testing::FormPart p;
  Form turned = p.on_sketch(FormKind::Revolve);  // the rectangle about its side: a cylinder
  ASSERT_TRUE(turned.apply(p.part));
  // Applying adds the feature, but its faces can be read only from the results of a rebuild, which
  // the next line takes.
  p.part.rebuild();
  const auto& bodies = *p.part.results.back().bodies;
  std::optional<fk::FaceRef> round;
  // Finds a curved face by the absence of a plane and not by a fixed index, so the test does not
  // depend on face order. If several match, the last one is kept.
  for (std::size_t i = 0; i < bodies.front().faces.size(); ++i)
    if (!ombric_part::refs::face_plane(bodies, *p.part.face_ref(0, i))) round = *p.part.face_ref(0, i);
  // Ends the test here if no curved face turned up, since the lines below dereference the
  // optional.
  ASSERT_TRUE(round);
  Form mirror = Form::blank(FormKind::Mirror);
  EXPECT_FALSE(mirror.take_pick(p.part, Pick::Face{*round}));
  EXPECT_FALSE(mirror.plane);
  Form bodies_form = Form::blank(FormKind::MirrorBody);
  // The face refused by the mirror above is accepted here, so flatness is a condition of the plane
  // slot and not of face picks in general.
  EXPECT_TRUE(bodies_form.take_pick(p.part, Pick::Face{*round}));
  // A hole on the round face: the face is set and refused.
  Form hole = Form::blank(FormKind::Hole);
  EXPECT_EQ(hole.add_hole_at(p.part, {0, -50, 10}, {0, 1, 0}, ombric_part::form::Ref{ombric_part::form::Ref::Face{*round}})
                .error(),
            "the hole face is not flat");
  // The refusal does not undo the placement. Code that only looks at whether the plane is set
  // would take this hole as placed.
  EXPECT_TRUE(hole.plane);
}

// Covers when an edge is taken as an axis and what happens to the orientation and reversal flags
// that were set before the pick.
TEST(FormTakePick, AxesAndTheirFlags) {
  const RouteBox p;
  const Pick edge = Pick::Edge{p.edge(0)};

  Form sweep = Form::blank(FormKind::Sweep);
  // Kept to show that refused picks leave every compared field of the form unchanged, not only the
  // axis.
  const Form following = sweep;
  EXPECT_FALSE(sweep.take_pick(p.part, edge));
  EXPECT_FALSE(sweep.take_pick(p.part, Pick::Face{p.face(0)}));
  EXPECT_EQ(sweep, following);
  // Only the orientation changes here, and the same edge is now accepted. The pick then switches
  // the orientation from HelixAxis to Axis, since the picked edge takes over.
  sweep.orient = fm::SweepOrient::HelixAxis;
  EXPECT_TRUE(sweep.take_pick(p.part, edge));
  EXPECT_EQ(sweep.orient, fm::SweepOrient::Axis);
  ASSERT_TRUE(sweep.picked_axis);
  // The axis keeps the pick it came from, so the edge can be found again from the form.
  EXPECT_EQ(sweep.picked_axis->pick, edge);

  Form linear = Form::blank(FormKind::LinearPattern);
  linear.flip = true;
  EXPECT_TRUE(linear.take_pick(p.part, edge));
  // A linear pattern drops the reversal when a new direction is picked, because the old flag
  // belonged to the previous one. The helix below keeps its flag.
  EXPECT_FALSE(linear.flip);
  Form helix = Form::blank(FormKind::Helix);
  helix.flip = true;
  EXPECT_TRUE(helix.take_pick(p.part, edge));
  EXPECT_TRUE(helix.flip);
  // An edge that does not resolve gives no axis and changes nothing.
  Form refused = Form::blank(FormKind::RefAxis);
  EXPECT_FALSE(refused.take_pick(p.part, Pick::Edge{fk::EdgeRef{{fk::FaceRef{p.box, 424242, {}},
                                                                   fk::FaceRef{p.box, 434343, {}}},
                                                                  {}}}));
  // Comparing with a blank form shows that the failed edge left no half-filled axis behind.
  EXPECT_EQ(refused, Form::blank(FormKind::RefAxis));
}

TEST(FormTakeItem, PlanesSketchesAndRouting) {
  testing::FormPart p;
  const std::uint64_t squares = two_squares(p.part);
  // Each entry is a pair with the region key first. The keys are read from the part so that the
  // expectations below need no knowledge of how a key is made.
  const auto square_keys = Form::sketch_regions(p.part, squares);
  ASSERT_EQ(square_keys.size(), 2u);

  Form mirror = Form::blank(FormKind::Mirror);
  EXPECT_TRUE(mirror.take_item(p.part, Item{Item::Plane{selection::item::PlaneItem::Datum{7}}}));
  EXPECT_EQ(mirror.plane, fk::Placement(fk::Placement::Datum{7}));
  Form fillet = Form::blank(FormKind::Fillet);
  // A fillet has neither a plane slot nor a sketch slot, so both items are refused and not stored
  // in an unrelated field.
  EXPECT_FALSE(fillet.take_item(p.part, Item{Item::Plane{selection::item::PlaneItem::Standard{}}}));
  EXPECT_FALSE(fillet.take_item(p.part, Item{Item::Sketch{squares}}));

  // Sketch items: the whole sketch for a profile, one region for a revolve, a section once for a loft.
  Form extrude = Form::blank(FormKind::Extrude);
  EXPECT_TRUE(extrude.take_item(p.part, Item{Item::Sketch{squares}}));
  EXPECT_EQ(extrude.regions.size(), 2u);
  Form revolve = Form::blank(FormKind::Revolve);
  EXPECT_TRUE(revolve.take_item(p.part, Item{Item::Sketch{squares}}));
  // The revolve has room for one region, so of the two squares it takes the first in the sketch's
  // own order.
  EXPECT_EQ(revolve.regions, std::vector<ombric_part::region::RegionKey>{square_keys[0].first});
  Form loft = Form::blank(FormKind::Loft);
  EXPECT_TRUE(loft.take_item(p.part, Item{Item::Sketch{squares}}));
  EXPECT_FALSE(loft.take_item(p.part, Item{Item::Sketch{squares}}));
  EXPECT_FALSE(loft.take_item(p.part, Item{Item::Sketch{9999}}));  // no regions
  // Three items were offered, but the duplicate and the sketch without regions left the list at
  // one section.
  EXPECT_EQ(loft.sections.size(), 1u);

  // Region items on two sketches: those on the first one's sketch.
  const std::vector<Item> regions{Item{Item::Region{squares, square_keys[1].first}},
                                  Item{Item::Region{p.sketch, p.regions[0]}},
                                  Item{Item::Region{squares, square_keys[0].first}}};
  // The first item fixes the sketch, so the middle region, from the fixture's sketch, is dropped.
  // The other two stay in the order they were selected: second square, then first.
  Form routed = Form::blank(FormKind::Extrude);
  routed.route(p.part, regions);
  EXPECT_EQ(routed.sketch, squares);
  EXPECT_EQ(routed.regions,
            (std::vector<ombric_part::region::RegionKey>{square_keys[1].first, square_keys[0].first}));
  Form one = Form::blank(FormKind::Revolve);
  one.route(p.part, regions);
  // Selection order wins over sketch order: the second square was selected first, so it is the one
  // kept.
  EXPECT_EQ(one.regions, std::vector<ombric_part::region::RegionKey>{square_keys[1].first});

  // Feature items replace the features; a sketch item starts a surface loft's list afresh.
  Form pattern = Form::blank(FormKind::LinearPattern);
  // The earlier entry must not survive: routing 5 and 6 gives those two and not 1, 5, 6.
  pattern.features = {1};
  pattern.route(p.part, std::vector<Item>{Item{Item::Feature{5}}, Item{Item::Feature{6}}});
  EXPECT_EQ(pattern.features, (std::vector<std::uint64_t>{5, 6}));
  Form surface_loft = Form::blank(FormKind::SurfaceLoft);
  surface_loft.features = {1, 2};
  surface_loft.route(p.part, std::vector<Item>{Item{Item::Sketch{squares}}, Item{Item::Sketch{squares}}});
  // The old ids 1 and 2 are gone, and the sketch given twice is listed once.
  EXPECT_EQ(surface_loft.features, std::vector<std::uint64_t>{squares});
}

TEST(FormClearField, EveryFieldAndTheHoleKeys) {
  Form hole = Form::blank(FormKind::Hole);
  hole.plane = fm::StandardPlane::placement(0);
  hole.positions = {{1, 2}, {3, 4}};
  // Keys run parallel to positions, one entry each. The second is empty, for a position that has
  // no sketch point yet.
  hole.position_keys = {std::tuple<std::uint64_t, bool, bool>{4, true, true}, std::nullopt};
  Form cleared = hole;
  cleared.clear_field(SlotField::Positions);
  EXPECT_TRUE(cleared.plane);
  EXPECT_TRUE(cleared.positions.empty());
  EXPECT_TRUE(cleared.position_keys.empty());  // no stale keys to pair with new positions
  cleared = hole;
  // Dropping the face takes the positions along, since they are measured on its plane and mean
  // nothing without it.
  cleared.clear_field(SlotField::DrillFace);
  EXPECT_FALSE(cleared.plane);
  EXPECT_TRUE(cleared.positions.empty());
  EXPECT_TRUE(cleared.position_keys.empty());
  // Repick clears the drill face, and with it the positions.
  testing::FormPart p;
  cleared = hole;
  cleared.repick(p.part, {});
  EXPECT_EQ(cleared, Form::blank(FormKind::Hole));

  Form profile = p.on_sketch(FormKind::Extrude);
  // Clearing the regions keeps the sketch, so other regions of the same sketch can be picked next.
  // SketchAndRegions below drops both.
  profile.clear_field(SlotField::Regions);
  EXPECT_EQ(profile.sketch, p.sketch);
  EXPECT_TRUE(profile.regions.empty());
  profile = p.on_sketch(FormKind::PlanarSurface);
  profile.clear_field(SlotField::SketchAndRegions);
  EXPECT_FALSE(profile.sketch);
  EXPECT_TRUE(profile.regions.empty());
  // None changes nothing. The form already equals a blank one, so the sketch and regions were all
  // that set it apart.
  profile.clear_field(SlotField::None);
  EXPECT_EQ(profile, Form::blank(FormKind::PlanarSurface));
}

// The ways to start a form share most defaults but differ in naming and in how much they fill in,
// so each check goes through the entry point it concerns.
TEST(FormStart, NamesSketchesAndNumbers) {
  testing::FormPart p;
  p.part.add("Fillet 1", FK::Blend{});
  p.part.add("Fillet 2", FK::Blend{});
  // Two numbered fillets exist, so the next is 3. This entry point puts a space before the number,
  // while the two below do not.
  EXPECT_EQ(Form::for_selection(FormKind::Fillet, p.part, {}).name, "Fillet 3");
  EXPECT_EQ(Form::with_selection(FormKind::Fillet, p.part, {}).name, "Fillet3");
  EXPECT_EQ(Form::new_(FormKind::Fillet, p.part, {}).name, "Fillet3");

  // The newest sketch with all its regions; none asked.
  const Form extrude = Form::with_selection(FormKind::Extrude, p.part, {});
  EXPECT_EQ(extrude.sketch, p.sketch);
  EXPECT_EQ(extrude.regions, p.regions);
  EXPECT_FALSE(extrude.prompt());
  const pp::Part empty = pp::Part::new_();
  EXPECT_EQ(Form::with_selection(FormKind::Extrude, empty, {}).prompt(), "Choose a sketch");
  const std::uint64_t squares = two_squares(p.part);
  // The newest sketch now holds two squares, but a revolve starts with just one region, as it does
  // when a sketch item is taken.
  EXPECT_EQ(Form::with_selection(FormKind::Revolve, p.part, {}).regions.size(), 1u);
  EXPECT_EQ(Form::with_selection(FormKind::Extrude, p.part, {}).sketch, squares);
  // A surface loft starts on both sketches and not only the newest, in the order they were added.
  EXPECT_EQ(Form::with_selection(FormKind::SurfaceLoft, p.part, {}).features,
            (std::vector<std::uint64_t>{p.sketch, squares}));
  EXPECT_EQ(Form::with_selection(FormKind::Shell, p.part, {}).plane, fm::StandardPlane::placement(0));

  const auto number = [](const Form& form, std::string_view name) {
    const auto found = std::ranges::find(form.numbers, name, &fm::Number::name);
    // A missing number yields a question mark, so the comparison fails with a readable text and
    // the end iterator is never dereferenced.
    return found == form.numbers.end() ? std::string("?") : found->text;
  };
  pp::Part inches = pp::Part::new_();
  // The units must be set before the form starts, because the default spacing is written as text
  // in the part's unit.
  inches.state.meta.units = fk::LengthUnit::Inch;
  const Form linear = Form::for_selection(FormKind::LinearPattern, inches, {});
  EXPECT_EQ(number(linear, "spacing"), "1");
  EXPECT_EQ(number(linear, "count"), "3");
  const Form circular = Form::for_selection(FormKind::CircularPattern, p.part, {});
  EXPECT_EQ(circular.world_axis, fm::WorldAxis::Z);
  EXPECT_EQ(number(circular, "angle"), "360");
  EXPECT_EQ(number(circular, "count"), "4");
  EXPECT_EQ(Form::for_selection(FormKind::Helix, p.part, {}).world_axis, fm::WorldAxis::Y);
}

TEST(FormStart, SeedsSelectionAndSchemaForms) {
  RouteBox p;
  // A pattern starts on the newest extrude; the selection is routed after the start.
  EXPECT_EQ(Form::with_selection(FormKind::LinearPattern, p.part, {}).features, std::vector<std::uint64_t>{p.box});
  // The face between the two edges is there to be passed over: a fillet takes no faces, and
  // refusing one must not stop the routing of the items after it.
  const std::vector<Item> edges{Item{Item::Pick{Pick::Edge{p.edge(0)}}}, Item{Item::Pick{Pick::Face{p.face(0)}}},
                                Item{Item::Pick{Pick::Edge{p.edge(1)}}}};
  const Form fillet = Form::for_selection(FormKind::Fillet, p.part, edges);
  EXPECT_EQ(fillet.edges, (std::vector<fk::EdgeRef>{p.edge(0), p.edge(1)}));
  EXPECT_EQ(Form::new_(FormKind::Shell, p.part, std::vector<Pick>{Pick::Face{p.face(2)}}).faces,
            std::vector<fk::FaceRef>{p.face(2)});
  // A schema kind gets its schema form from the picks.
  const Form dome = Form::for_selection(FormKind::schema("dome"), p.part, {});
  ASSERT_TRUE(dome.schema);
  EXPECT_EQ(dome.schema->kind.key(), "dome");
}

// The edited feature's place in the part's order sets the limit: sketches from that feature on are
// left out, so a feature cannot be built on something that comes after it.
TEST(FormSketches, BeforeTheEditedFeature) {
  testing::FormPart p;
  const std::uint64_t squares = two_squares(p.part);
  Form form = Form::blank(FormKind::Extrude);
  using Listed = std::vector<std::pair<std::uint64_t, std::string>>;
  EXPECT_EQ(form.sketches(p.part), (Listed{{p.sketch, "Sketch 1"}, {squares, "Squares"}}));
  // Any feature id marks a place in the order. Here the second sketch itself stands as the edited
  // feature, and it is excluded too.
  form.editing = squares;
  EXPECT_EQ(form.sketches(p.part), (Listed{{p.sketch, "Sketch 1"}}));
}

TEST(FormPickOf, StoredPlaces) {
  using Connector = ombric_part::interface::Connector;
  // Invented ids are enough, since pick_of takes no part and only converts what the connector
  // stores.
  const fk::FaceRef face{3, 4, {}};
  const fk::EdgeRef edge{{face, fk::FaceRef{3, 5, {}}}, {}};
  EXPECT_EQ(fm::pick_of(Connector{Connector::Face{face}}), Pick(Pick::Face{face}));
  EXPECT_EQ(fm::pick_of(Connector{Connector::Edge{edge}}), Pick(Pick::Edge{edge}));
  // A plane connector names neither a face nor an edge, so there is no pick to give back.
  EXPECT_FALSE(fm::pick_of(Connector{Connector::Plane{}}));
}

TEST(FormSlots, RowsLabelsAndFills) {
  RouteBox p;
  // The views are returned after the rows are gone, so a label must refer to text that outlives
  // its row.
  const auto labels = [&](const Form& form) {
    std::vector<std::string_view> out;
    for (const auto& row : form.slots(p.part)) out.push_back(row.label);
    return out;
  };
  using Labels = std::vector<std::string_view>;
  Form draft = Form::blank(FormKind::Draft);
  EXPECT_EQ(labels(draft), (Labels{"Faces to tilt", "Neutral plane"}));
  Form sweep = Form::blank(FormKind::Sweep);
  EXPECT_EQ(labels(sweep), (Labels{"Profile", "Path"}));
  // The third row belongs to this orientation only. Row indexes can thus shift with a form's
  // settings, not just with its kind.
  sweep.orient = fm::SweepOrient::Axis;
  EXPECT_EQ(labels(sweep), (Labels{"Profile", "Path", "Keep normal to"}));
  Form move = Form::blank(FormKind::MoveBody);
  move.rotate = true;
  EXPECT_EQ(labels(move), (Labels{"Bodies", "Axis"}));

  Form linear = Form::blank(FormKind::LinearPattern);
  // With no edge picked the row shows the world axis as its fill, so a direction slot is not shown
  // as empty.
  EXPECT_EQ(linear.slots(p.part)[1].fills, std::vector<std::string>{"X axis"});
  linear.flip = true;
  EXPECT_EQ(linear.slots(p.part)[1].fills, std::vector<std::string>{"X axis, reversed"});
  Form helix = Form::blank(FormKind::Helix);
  helix.flip = true;
  // The helix keeps its flip flag, but its axis row does not mention it, unlike the linear
  // pattern's.
  EXPECT_EQ(helix.slots(p.part)[0].fills, std::vector<std::string>{"X axis"});

  Form hole = Form::blank(FormKind::Hole);
  hole.positions = {{12.3456789, -0.000001}};
  // Coordinates are rounded to three decimals with trailing zeros dropped, and a tiny negative
  // value becomes 0 and not -0.
  EXPECT_EQ(hole.slots(p.part)[1].fills, std::vector<std::string>{"X 12.346, Y 0 mm"});

  Form extrude = p.on_sketch(FormKind::Extrude);
  EXPECT_EQ(extrude.slots(p.part)[0].fills, std::vector<std::string>{"Sketch 1 (1 region)"});
  // Repeating one key is enough to reach the plural, because the text counts list entries and does
  // not look for duplicates.
  extrude.regions = {p.regions[0], p.regions[0], p.regions[0]};
  EXPECT_EQ(extrude.slots(p.part)[0].fills, std::vector<std::string>{"Sketch 1 (3 regions)"});
  extrude.regions.clear();
  // The sketch is still set, but without regions the row counts as unfilled.
  EXPECT_TRUE(extrude.slots(p.part)[0].fills.empty());

  Form fillet = Form::blank(FormKind::Fillet);
  fillet.edges = {p.edge(0), p.edge(1)};
  const auto rows = fillet.slots(p.part);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fills.size(), 2u);
  // Fills, picks and states are parallel lists, so one index reaches an edge's text, its reference
  // and its state.
  EXPECT_EQ(rows[0].picks, (std::vector<Pick>{Pick::Edge{p.edge(0)}, Pick::Edge{p.edge(1)}}));
  ASSERT_EQ(rows[0].states.size(), 2u);
  EXPECT_TRUE(rows[0].states[0].ok() && rows[0].states[1].ok());
}

TEST(FormSlots, PickStatesOfAnEditedFeature) {
  RouteBox p;
  const fk::EdgeRef lost{{fk::FaceRef{p.box, 424242, {}}, fk::FaceRef{p.box, 434343, {}}}, {}};
  // The feature is given one edge that exists and one that does not, and the form below lists them
  // in the same order, so each state can be matched to its edge.
  const std::uint64_t fillet = p.part.add("Fillet 1", FK::Blend{fk::BlendKind::Fillet, {p.edge(0), lost}, 1.0});
  p.part.rebuild();
  Form form = Form::blank(FormKind::Fillet);
  form.edges = {p.edge(0), lost};
  form.editing = fillet;
  const auto rows = form.slots(p.part);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].states.size(), 2u);
  EXPECT_TRUE(rows[0].states[0].ok());
  // The lost edge is reported on its own: its neighbour stays ok, and the state carries a text to
  // show.
  EXPECT_FALSE(rows[0].states[1].ok());
  EXPECT_FALSE(rows[0].states[1].text().empty());
  // A feature the part does not have: plain states, the failure dropped.
  form.editing = 999;
  const auto plain = form.slots(p.part);
  // Even the lost edge reads as ok here: the problem is known through the edited feature, not by
  // checking the form's references.
  EXPECT_TRUE(plain[0].states[0].ok() && plain[0].states[1].ok());
}

TEST(FormSwitchMethod, CarriesPicksAndDropsEditing) {
  RouteBox p;
  Form extrude = *Form::edit(p.part, p.box);
  // Stands for a value typed by the user, which must survive the switch and not fall back to the
  // new kind's default.
  extrude.distance = "7";
  const Form revolve = extrude.switch_method(p.part, FormKind::Revolve);
  EXPECT_EQ(revolve.kind, FormKind(FormKind::Revolve));
  // The feature being edited is an extrude, so the form for the other kind must not keep pointing
  // at it.
  EXPECT_FALSE(revolve.editing);
  EXPECT_EQ(revolve.sketch, p.sketch);
  EXPECT_EQ(revolve.regions, p.regions);
  EXPECT_EQ(revolve.distance, "7");

  Form shell = Form::blank(FormKind::Shell);
  shell.faces = {p.face(0), p.face(1)};
  const Form offset = shell.switch_method(p.part, FormKind::OffsetFace);
  // Picks also carry over between two kinds that both work on a list of faces, in the same order.
  EXPECT_EQ(offset.faces, shell.faces);
}

}  // namespace
}  // namespace ombric_core::form_route_tests
