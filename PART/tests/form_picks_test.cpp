// Pick slots: refusals and their sentences, where every slot of every kind stores its references, clearing,
// one-entry edits, the references inside a pick, and switching a feature to another method of its family.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ombric_part/feature.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::feature {
namespace {

using K = FeatureKind;
using form::Ref;
using schema::PickType;

FaceRef face(std::uint64_t feature, std::uint64_t tag = 1) { return {feature, tag, std::nullopt}; }
// The two faces come from features f and f + 1, so edge(7) refers to features 7 and 8; a vertex
// likewise spans f to f + 2. The tests of references count on these runs.
EdgeRef edge(std::uint64_t f) { return {{face(f, 1), face(f + 1, 2)}, std::nullopt}; }
VertexRef vertex(std::uint64_t f) { return {{face(f, 1), face(f + 1, 2), face(f + 2, 3)}, std::nullopt}; }
region::RegionKey key(std::uint64_t entity) { return {{{entity, 0}}}; }

// A pick of the slot's type that differs for each n.
Ref sample(PickType type, std::uint64_t n) {
  using T = PickType;
  // Slot types that accept different things may store the same form of reference: a sketch, a path
  // and a feature are each a bare id, and the face types other than FaceThickness share Ref::Face.
  // The checks therefore compare references, not slot types.
  switch (type) {
    case T::Sketch:
    case T::Path:
    case T::Feature:
      return Ref::Feature{n};
    case T::Region:
      return Ref::Region{key(n)};
    case T::Section:
      // The two numbers differ so that a mix-up of sketch and region would show.
      return Ref::Section{n, key(n + 1)};
    case T::Face:
    case T::CylindricalFace:
    case T::Entity:
      return Ref::Face{face(n, 7)};
    case T::FaceThickness:
      return Ref::FaceThickness{face(n, 7), 0.5 * static_cast<double>(n)};
    case T::Edge:
    case T::StraightEdge:
    case T::CircularEdge:
      return Ref::Edge{edge(n)};
    case T::Vertex:
      return Ref::Vertex{vertex(n)};
    case T::Plane:
      return Ref::Placement{Placement::Face{face(n, 3)}};
    case T::Axis:
      // The points span the features n to n + 2 and n + 10 to n + 12, so they never have a face in
      // common.
      return Ref::Axis{AxisRef::Points{vertex(n), vertex(n + 10)}};
    case T::SketchAxis:
      return Ref::SketchAxis{Axis{{1.0, static_cast<double>(n)}, {0.0, 1.0}}};
    case T::Direction:
      return Ref::Direction{Vec3{0.0, static_cast<double>(n), 1.0}};
    case T::Line:
      return Ref::Line{Vec3{static_cast<double>(n), 0.0, 0.0}, Vec3{0.0, 0.0, 1.0}};
    case T::Point:
      return Ref::Point{interface::Connector::Vertex{vertex(n)}};
    case T::Body:
      return Ref::Body{face(n, 2)};
  }
  // The cases above all return, so this is reached only by a PickType without a case.
  return Ref::Feature{n};
}

// Picks for a slot: one, two, or the three points of a plane.
std::vector<Ref> samples(const schema::FeatureInfo& row, const schema::PickSlot& slot, std::uint64_t base) {
  // A slot that takes more than one pick gets two, so that order and count are tested as well. The
  // points of plane_through must be exactly three, so two would be refused.
  std::size_t count = slot.count == schema::PickCount::One ? 1 : 2;
  if (row.key == "plane_through") count = 3;
  std::vector<Ref> refs;
  // Steps of 100 keep the picks of one slot apart, since a sample reaches at most 12 above its
  // number: base 11 gives 11, 111 and 211.
  for (std::size_t i = 0; i < count; ++i) refs.push_back(sample(slot.accepts, base + 100 * i));
  return refs;
}

// Sets the choices and toggles a shown-when condition names, and those they wait on, to its first value.
void make_shown(K& kind, const std::optional<schema::ShownWhen>& when) {
  // Also ends the recursion: a condition that is absent or already met needs no change.
  if (!when || kind.shows(when)) return;
  const auto& row = kind.info();
  // A condition may list several values split by '|', and the first is enough. Without a bar, find
  // gives npos and substr keeps the whole text.
  const std::string_view value = when->value.substr(0, when->value.find('|'));
  for (const auto& c : row.choices)
    if (c.name == when->field) {
      // The choice may itself wait on another one, so its own condition is met before it is set.
      make_shown(kind, c.shown_when);
      ASSERT_EQ(kind.set_choice(c.name, value), std::nullopt) << c.name;
    }
  for (const auto& t : row.toggles)
    if (t.name == when->field) {
      make_shown(kind, t.shown_when);
      // Conditions hold toggle values as text; anything but "true" switches the toggle off.
      ASSERT_EQ(kind.set_toggle(t.name, value == "true"), std::nullopt) << t.name;
    }
}

// Turns success into an empty string. The expected sentences are never empty, so a call that
// wrongly succeeds fails the comparison.
std::string message(const std::optional<std::string>& m) { return m.value_or(""); }

TEST(FormPicks, RefusalsChangeNothing) {
  K::ExtrudeEnds e;
  e.sketch = 3;
  e.regions = {key(1), key(2)};
  // A blind end keeps offset_face hidden, which the hidden-slot case depends on.
  e.forward = Extent::Blind{4};
  const K extrude = e;
  K::PlaneThrough p;
  const K plane = p;
  const std::string face_text = "Face(FaceRef { feature: 3, tag: 7, hint: None })";
  struct Case {
    const char* what;
    // A reference, so extrude and plane have to outlive the table.
    const K& kind;
    std::string slot;
    std::vector<Ref> refs;
    std::string sentence;
  };
  // The cases also fix the order of the checks. One vertex and one edge for the points are wrong
  // both in number and in type, and the type is what gets reported. In "a later wrong ref" the
  // first region is valid, yet it must not be stored once the second pick is refused.
  const Case cases[] = {
      {"no such slot", extrude, "colour", {}, "Extrude has no pick colour"},
      {"hidden slot",
       extrude,
       "offset_face",
       {Ref::Face{face(3, 7)}},
       "offset_face shows only while forward is offset; set that first"},
      {"face into regions", extrude, "regions", {Ref::Face{face(3, 7)}}, "regions takes a Region, not " + face_text},
      {"a later wrong ref",
       extrude,
       "regions",
       {Ref::Region{key(5)}, Ref::Feature{9}},
       "regions takes a Region, not Feature(9)"},
      {"hinted face into sketch",
       extrude,
       "sketch",
       {Ref::Face{FaceRef{2, 1, Vec3{1, 0, 0.5}}}},
       "sketch takes a Sketch, not Face(FaceRef { feature: 2, tag: 1, hint: Some(Vec3 { x: 1.0, y: 0.0, z: 0.5 }) })"},
      {"line into sketch",
       extrude,
       "sketch",
       {Ref::Line{Vec3{1, 2, 3}, Vec3{0, 0, 1}}},
       "sketch takes a Sketch, not Line { origin: Vec3 { x: 1.0, y: 2.0, z: 3.0 }, direction: Vec3 { x: 0.0, y: 0.0, "
       "z: 1.0 } }"},
      {"section into regions",
       extrude,
       "regions",
       {Ref::Section{4, key(6)}},
       "regions takes a Region, not Section(4, RegionKey { pairs: [(6, 0)] })"},
      {"point into regions",
       extrude,
       "regions",
       {Ref::Point{interface::Connector::Plane{Placement::Datum{3}}}},
       "regions takes a Region, not Point(Plane(Datum(3)))"},
      {"axis into sketch",
       extrude,
       "sketch",
       {Ref::Axis{AxisRef::Datum{5}}},
       "sketch takes a Sketch, not Axis(Datum(5))"},
      {"two sketches", extrude, "sketch", {Ref::Feature{1}, Ref::Feature{2}}, "sketch takes one pick, not 2"},
      {"sketch cleared", extrude, "sketch", {}, "Pick the sketch"},
      {"two points", plane, "points", {Ref::Vertex{vertex(1)}, Ref::Vertex{vertex(2)}}, "pick exactly 3 points, not 2"},
      {"no points", plane, "points", {}, "pick exactly 3 points, not 0"},
      {"an edge among points",
       plane,
       "points",
       {Ref::Vertex{vertex(1)}, Ref::Edge{edge(4)}},
       "points takes a Vertex, not Edge(EdgeRef { faces: [FaceRef { feature: 4, tag: 1, hint: None }, FaceRef { "
       "feature: 5, tag: 2, hint: None }], hint: None })"},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh copy, so one that did change something could not affect the next.
    K kind = c.kind;
    EXPECT_EQ(message(kind.set_picks(c.slot, c.refs)), c.sentence) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
  }

  K kind = extrude;
  // Indices count from 0 but the sentences count from 1: the two regions have indices 0 and 1, so
  // index 3 is reported as item 4.
  EXPECT_EQ(message(kind.remove_pick("regions", 3)), "regions has no item 4");
  EXPECT_EQ(message(kind.replace_pick("regions", 2, Ref::Region{key(9)})), "regions has no item 3");
  // Taking away the only sketch pick is refused with the same sentence as clearing the slot.
  EXPECT_EQ(message(kind.remove_pick("sketch", 0)), "Pick the sketch");
  EXPECT_EQ(message(kind.replace_pick("regions", 0, Ref::Feature{1})), "regions takes a Region, not Feature(1)");
  EXPECT_EQ(kind, extrude);
}

// Every shown slot of every key, with its prerequisites set, reads back what it was given.
TEST(FormPicks, EverySlotReadsBackWhatItStores) {
  int checked = 0;
  for (const auto& row : schema::rows()) {
    for (std::size_t i = 0; i < row.picks.size(); ++i) {
      const auto& slot = row.picks[i];
      // A new kind for each slot, so choices made to show one slot cannot hide or show another.
      auto kind = K::template_(row.key);
      ASSERT_TRUE(kind) << row.key;
      make_shown(*kind, slot.shown_when);
      const auto refs = samples(row, slot, 11 + i);
      ASSERT_EQ(kind->set_picks(slot.name, refs), std::nullopt) << row.key << " " << slot.name;
      EXPECT_EQ(kind->picks(slot.name), refs) << row.key << " " << slot.name;
      ++checked;
    }
    // All slots shown at once hold their own references side by side.
    auto kind = K::template_(row.key);
    std::vector<std::pair<std::string_view, std::vector<Ref>>> stored;
    for (std::size_t i = 0; i < row.picks.size(); ++i) {
      // Only slots shown under the template's own choices take part here, because showing one slot
      // may hide another.
      if (!kind->shows(row.picks[i].shown_when)) continue;
      stored.emplace_back(row.picks[i].name, samples(row, row.picks[i], 11 + i));
      ASSERT_EQ(kind->set_picks(stored.back().first, stored.back().second), std::nullopt) << row.key;
    }
    // Read back only after the last slot is written, so a slot that overwrites the field of an
    // earlier one is caught.
    for (const auto& [name, refs] : stored) EXPECT_EQ(kind->picks(name), refs) << row.key << " " << name;
  }
  // Fixes the number of slots in the schema, so the test cannot pass by looping over too few rows.
  // Adding or removing a slot means changing this number.
  EXPECT_EQ(checked, 128);
}

// Where the slots whose names differ from their fields store, read from the fields themselves.
TEST(FormPicks, SlotsStoreIntoTheirFields) {
  {
    K kind = *K::template_("extrude");
    // The choice comes first: the slot offset_face is refused until forward is offset.
    ASSERT_EQ(kind.set_choice("forward", "offset"), std::nullopt);
    // The distance is set before the face, so the comparison below also shows that picking the
    // face leaves the distance alone.
    ASSERT_EQ(kind.set_field("offset", 2.5), std::nullopt);
    ASSERT_EQ(kind.set_picks("offset_face", std::vector<Ref>{Ref::Face{face(4)}}), std::nullopt);
    const auto* e = kind.as<K::ExtrudeEnds>();
    EXPECT_EQ(e->forward, (Extent::OffsetFrom{face(4), 2.5}));
    // Leaving the offset drops the face; coming back starts empty.
    ASSERT_EQ(kind.set_choice("forward", "face"), std::nullopt);
    EXPECT_TRUE(kind.picks("face").empty());
    ASSERT_EQ(kind.set_picks("face", std::vector<Ref>{Ref::Face{face(5)}}), std::nullopt);
    EXPECT_EQ(kind.as<K::ExtrudeEnds>()->forward, Extent::UpToFace{face(5)});
    // Switches on the second direction before its end is chosen.
    ASSERT_EQ(kind.set_toggle("direction2", true), std::nullopt);
    ASSERT_EQ(kind.set_choice("backward", "vertex"), std::nullopt);
    ASSERT_EQ(kind.set_picks("vertex2", std::vector<Ref>{Ref::Vertex{vertex(6)}}), std::nullopt);
    EXPECT_EQ(kind.as<K::ExtrudeEnds>()->backward, Extent::UpToVertex{vertex(6)});
    // Editing the second end must leave the first as it was.
    EXPECT_EQ(kind.as<K::ExtrudeEnds>()->forward, Extent::UpToFace{face(5)});
  }
  {
    K kind = *K::template_("face_fillet");
    ASSERT_EQ(kind.set_picks("faces_a", std::vector<Ref>{Ref::Face{face(1)}}), std::nullopt);
    // Both slots take faces, so different ones are used to show that a and b are not swapped.
    ASSERT_EQ(kind.set_picks("faces_b", std::vector<Ref>{Ref::Face{face(2)}, Ref::Face{face(3)}}), std::nullopt);
    EXPECT_EQ(kind.as<K::FaceFillet>()->a, (K::Faces{face(1)}));
    EXPECT_EQ(kind.as<K::FaceFillet>()->b, (K::Faces{face(2), face(3)}));
  }
  {
    K kind = *K::template_("loft_guided");
    ASSERT_EQ(kind.set_choice("end", "along"), std::nullopt);
    ASSERT_EQ(kind.set_picks("end_direction", std::vector<Ref>{Ref::Direction{Vec3{1, 0, 0}}}), std::nullopt);
    const auto* end = std::get_if<LoftEnd::Along>(&kind.as<K::LoftGuided>()->end.kind);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->direction, (Vec3{1, 0, 0}));
    // Compared with a fresh template, to show that a pick for the end does not reach the start.
    EXPECT_EQ(kind.as<K::LoftGuided>()->start, K::template_("loft_guided")->as<K::LoftGuided>()->start);
  }
  {
    K kind = *K::template_("pattern.circular");
    // One line fills two fields: its origin and its direction land in origin and axis.
    ASSERT_EQ(kind.set_picks("axis", std::vector<Ref>{Ref::Line{Vec3{1, 2, 3}, Vec3{0, 1, 0}}}), std::nullopt);
    const auto* c = std::get_if<Pattern::Circular>(&kind.as<K::Pattern>()->pattern.kind);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->origin, (Vec3{1, 2, 3}));
    EXPECT_EQ(c->axis, (Vec3{0, 1, 0}));
  }
  {
    K kind = *K::template_("grid_pattern");
    ASSERT_EQ(kind.set_picks("direction2", std::vector<Ref>{Ref::Direction{Vec3{0, 1, 0}}}), std::nullopt);
    EXPECT_EQ(kind.as<K::GridPattern>()->second.direction, (Vec3{0, 1, 0}));
    // The first direction must keep its default, though both directions have the same type.
    EXPECT_EQ(kind.as<K::GridPattern>()->first.direction, K::GridPattern{}.first.direction);
  }
  {
    K kind = *K::template_("move_body");
    ASSERT_EQ(kind.set_choice("motion", "rotate"), std::nullopt);
    const AxisRef axis = AxisRef::Datum{8};
    ASSERT_EQ(kind.set_picks("axis", std::vector<Ref>{Ref::Axis{axis}}), std::nullopt);
    // std::get throws if the motion is not a rotation, so this line checks the choice too.
    EXPECT_EQ(std::get<Motion::Rotate>(kind.as<K::MoveBody>()->motion.kind).axis, axis);
  }
  {
    // A plane slot takes a feature as its datum plane.
    K kind = *K::template_("pattern.mirror");
    ASSERT_EQ(kind.set_picks("plane", std::vector<Ref>{Ref::Feature{4}}), std::nullopt);
    EXPECT_EQ(std::get<Pattern::Mirror>(kind.as<K::Pattern>()->pattern.kind).plane, Placement::Datum{4});
    // What is read back differs from what was given: the bare feature went in and comes out as a
    // placement on that datum.
    EXPECT_EQ(kind.picks("plane"), std::vector<Ref>{Ref::Placement{Placement::Datum{4}}});
  }
  {
    K kind = *K::template_("plane_through");
    const std::vector<Ref> points = {Ref::Vertex{vertex(1)}, Ref::Vertex{vertex(4)}, Ref::Vertex{vertex(7)}};
    ASSERT_EQ(kind.set_picks("points", points), std::nullopt);
    // The points must stay in the order they were picked.
    EXPECT_EQ(kind.as<K::PlaneThrough>()->points, (std::array{vertex(1), vertex(4), vertex(7)}));
  }
  {
    // The older twisted extrude keeps one region: the first of the list.
    K kind = K::TwistExtrude{3, key(1), 10, 0.5, Mode::Add};
    // The second region is dropped without a refusal, as the field holds a single key.
    ASSERT_EQ(kind.set_picks("regions", std::vector<Ref>{Ref::Region{key(4)}, Ref::Region{key(5)}}), std::nullopt);
    EXPECT_EQ(kind.as<K::TwistExtrude>()->region, key(4));
    // An empty list is accepted without a message, but the region already held stays.
    EXPECT_EQ(kind.set_picks("regions", std::vector<Ref>{}), std::nullopt);
    EXPECT_EQ(kind.as<K::TwistExtrude>()->region, key(4));
  }
}

TEST(FormPicks, ClearingAndOneEntryEdits) {
  K shell = *K::template_("shell");
  ASSERT_EQ(shell.set_picks("open", std::vector<Ref>{Ref::Face{face(1)}, Ref::Face{face(2)}}), std::nullopt);
  // Clearing works where the field can be empty: a list becomes empty here, and the optional axis
  // and centreline below become nullopt. The required sketch of an extrude refuses it.
  EXPECT_EQ(shell.set_picks("open", std::vector<Ref>{}), std::nullopt);
  EXPECT_TRUE(shell.as<K::Shell>()->open.empty());

  K sweep = *K::template_("axis_sweep");
  ASSERT_EQ(sweep.set_picks("axis", std::vector<Ref>{Ref::Axis{AxisRef::Datum{5}}}), std::nullopt);
  EXPECT_EQ(sweep.as<K::AxisSweep>()->axis, AxisRef::Datum{5});
  EXPECT_EQ(sweep.set_picks("axis", std::vector<Ref>{}), std::nullopt);
  EXPECT_EQ(sweep.as<K::AxisSweep>()->axis, std::nullopt);

  K loft = *K::template_("loft_guided");
  ASSERT_EQ(loft.set_picks("centreline", std::vector<Ref>{Ref::Feature{6}}), std::nullopt);
  EXPECT_EQ(loft.as<K::LoftGuided>()->centreline, 6u);
  EXPECT_EQ(loft.set_picks("centreline", std::vector<Ref>{}), std::nullopt);
  EXPECT_EQ(loft.as<K::LoftGuided>()->centreline, std::nullopt);

  K extrude = *K::template_("extrude");
  // A template's sketch has not been picked yet and reads as no pick, not as a reference to some
  // feature.
  EXPECT_TRUE(extrude.picks("sketch").empty());
  const std::vector<Ref> regions = {Ref::Region{key(1)}, Ref::Region{key(2)}, Ref::Region{key(3)}};
  ASSERT_EQ(extrude.set_picks("regions", regions), std::nullopt);
  // Regions 1, 2, 3 become 1, 3. Index 1 then means region 3, and that is the one the next edit
  // replaces with 9.
  ASSERT_EQ(extrude.remove_pick("regions", 1), std::nullopt);
  EXPECT_EQ(extrude.picks("regions"), (std::vector<Ref>{regions[0], regions[2]}));
  ASSERT_EQ(extrude.replace_pick("regions", 1, Ref::Region{key(9)}), std::nullopt);
  EXPECT_EQ(extrude.as<K::ExtrudeEnds>()->regions, (K::Regions{key(1), key(9)}));
  ASSERT_EQ(extrude.set_picks("sketch", std::vector<Ref>{Ref::Feature{2}}), std::nullopt);
  // In a slot for one pick, replacing item 0 swaps the sketch without passing through the refused
  // empty state.
  ASSERT_EQ(extrude.replace_pick("sketch", 0, Ref::Feature{7}), std::nullopt);
  EXPECT_EQ(extrude.as<K::ExtrudeEnds>()->sketch, 7u);

  // Hidden and unknown slots read as empty; a second end picked back to a vertex shows its slot.
  K::ExtrudeEnds held;
  held.forward = Extent::Blind{1};
  // Set directly in the struct, with no toggle or choice call. The slot vertex2 still shows, so
  // what is visible follows from the values held.
  held.backward = Extent::UpToVertex{vertex(3)};
  // The slot face is hidden while forward is blind, and reading it gives an empty list, not an
  // error.
  EXPECT_TRUE(K(held).picks("face").empty());
  EXPECT_TRUE(K(held).picks("nothing").empty());
  EXPECT_EQ(K(held).picks("vertex2"), std::vector<Ref>{Ref::Vertex{vertex(3)}});
}

TEST(FormPicks, ReferencesInsideAPick) {
  const AxisRef normal = AxisRef::Normal{Placement::Datum{2}, vertex(30)};
  struct Case {
    const char* what;
    Ref ref;
    // The code is the index of the handle's alternative: 0 for a feature id, 1 a face, 2 an edge,
    // 3 a vertex.
    std::vector<std::size_t> kinds;  // kind codes in order
    std::vector<std::uint64_t> features;
  };
  // An edge is one handle but names two features, and a vertex three, so the two lists differ in
  // length. Entity numbers inside a region key are not references to features: a region yields no
  // handles, and a section only its sketch. The features come in the order of the handles, so the
  // plane through vertex(10) with 9 gives 10, 11, 12, 9.
  const Case cases[] = {
      {"feature", Ref::Feature{4}, {0}, {4}},
      {"region", Ref::Region{key(1)}, {}, {}},
      {"section", Ref::Section{5, key(1)}, {0}, {5}},
      {"face", Ref::Face{face(6)}, {1}, {6}},
      {"face with thickness", Ref::FaceThickness{face(6), 2}, {1}, {6}},
      {"edge", Ref::Edge{edge(7)}, {2}, {7, 8}},
      {"vertex", Ref::Vertex{vertex(1)}, {3}, {1, 2, 3}},
      {"plane through a vertex", Ref::Placement{Placement::Vertex{vertex(10), 9}}, {3, 0}, {10, 11, 12, 9}},
      {"plane", Ref::Placement{Placement::Plane{}}, {}, {}},
      {"axis square to a plane", Ref::Axis{normal}, {0, 3}, {2, 30, 31, 32}},
      {"sketch line", Ref::SketchAxis{Axis{{0, 0}, {1, 0}}}, {}, {}},
      {"direction", Ref::Direction{Vec3{0, 0, 1}}, {}, {}},
      {"free axis", Ref::Line{Vec3{}, Vec3{0, 0, 1}}, {}, {}},
      {"point on a plane face", Ref::Point{interface::Connector::Plane{Placement::Face{face(13)}}}, {1}, {13}},
      {"body", Ref::Body{face(14)}, {1}, {14}},
  };
  for (const Case& c : cases) {
    // Copied because refs_mut hands out pointers for writing, while the table is const.
    Ref ref = c.ref;
    const auto handles = ref.refs_mut();
    std::vector<std::size_t> kinds;
    for (const auto& h : handles) kinds.push_back(h.kind.index());
    EXPECT_EQ(kinds, c.kinds) << c.what;
    EXPECT_EQ(refs_mut::features_of(handles), c.features) << c.what;
  }
  // The handles write into the pick.
  Ref section = Ref::Section{5, key(1)};
  *std::get<std::uint64_t*>(section.refs_mut()[0].kind) = 42;
  EXPECT_EQ(section.section()->first, 42u);
  Ref body = Ref::Body{face(14)};
  std::get<FaceRef*>(body.refs_mut()[0].kind)->tag = 9;
  EXPECT_EQ(body.face(), face(14, 9));
}

// A kind of the key with every shown slot picked and every number set off its default.
K filled(std::string_view key) {
  K kind = *K::template_(key);
  const auto& row = kind.info();
  // Visibility is asked again before each slot, and no choice is changed, so slots that the
  // template hides stay unpicked.
  for (std::size_t i = 0; i < row.picks.size(); ++i) {
    if (kind.shows(row.picks[i].shown_when)) {
      EXPECT_EQ(kind.set_picks(row.picks[i].name, samples(row, row.picks[i], 11 + i)), std::nullopt) << key;
    }
  }
  // Counts go up by 2 and so stay whole; other numbers are scaled and shifted, 0 becoming 0.5 and
  // 10 becoming 13. The shift matters because scaling alone would leave a 0 as it is. The result
  // of set_field is dropped, so a refused value is not reported here.
  for (const Field& f : kind.fields())
    (void)kind.set_field(f.name, f.unit == Unit::Count ? f.value + 2 : f.value * 1.25 + 0.5);
  return kind;
}

TEST(FormPicks, WithMethodKeepsWhatTheMethodsShare) {
  // An unknown key gives nullopt, not an unchanged copy.
  EXPECT_EQ(K::template_("shell")->with_method("no_such_key"), std::nullopt);
  int pairs = 0;
  for (const auto& family : schema::families()) {
    for (const auto& from : family.members) {
      const K old = filled(from.key);
      // Covers both directions of a switch, and the switch of a method to itself.
      for (const auto& to : family.members) {
        const auto moved = old.with_method(to.key);
        ASSERT_TRUE(moved) << to.key;
        EXPECT_EQ(moved->key(), to.key);
        const auto& row = moved->info();
        for (const auto& slot : row.picks) {
          const auto held = old.picks(slot.name);
          // A slot is compared only if the old method had something in it and the new one shows
          // it. Hidden and unknown slots read as empty, so a slot that the old method lacks is
          // skipped as well.
          if (held.empty() || !moved->shows(slot.shown_when)) continue;
          EXPECT_EQ(moved->picks(slot.name), held) << from.key << " -> " << to.key << " " << slot.name;
        }
        const auto now = moved->fields();
        for (const Field& f : old.fields()) {
          // Numbers are matched by field name; one without a namesake in the new method is not
          // compared.
          const auto same = std::ranges::find(now, f.name, &Field::name);
          if (same != now.end()) {
            EXPECT_EQ(same->value, f.value) << from.key << " -> " << to.key << " " << f.name;
          }
        }
        // Switching to the same method must give back an equal kind, which also covers what is
        // neither a pick nor a number.
        if (from.key == to.key) {
          EXPECT_EQ(*moved, old) << from.key;
        }
        ++pairs;
      }
    }
  }
  // Each term is the square of a family's size: two members make 4 ordered pairs, eight make 64. A
  // method added to a family changes its term, and a new family adds one.
  EXPECT_EQ(pairs, 4 + 4 + 4 + 4 + 16 + 9 + 4 + 4 + 4 + 64);

  // The Part's two cases: a shell keeps its open faces and thickness; an offset plane keeps its base and
  // drops its offset.
  const K shell = filled("shell");
  const auto multi = shell.with_method("shell_multi");
  EXPECT_EQ(multi->as<K::ShellMulti>()->open, shell.as<K::Shell>()->open);
  EXPECT_EQ(multi->as<K::ShellMulti>()->thickness, shell.as<K::Shell>()->thickness);
  const K datum = filled("datum");
  const auto angled = datum.with_method("plane_angled");
  EXPECT_EQ(angled->as<K::PlaneAngled>()->base, datum.as<K::Datum>()->base);
  // A datum has no axis to hand over, so the slot starts empty.
  EXPECT_EQ(angled->picks("axis"), std::vector<Ref>{});
  // The changed offset must not turn up as the angle, which therefore equals the template's.
  EXPECT_EQ(angled->as<K::PlaneAngled>()->angle, K::template_("plane_angled")->as<K::PlaneAngled>()->angle);
}

}  // namespace
}  // namespace ombric_part::feature
