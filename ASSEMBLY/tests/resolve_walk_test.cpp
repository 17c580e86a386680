// Walking assemblies into occurrences: visibility, envelopes, colours, placements through sub-assemblies,
// flexible positions, labels, node contents and the failures recorded on the way.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using cadkernel::math::Frame;
using resolve::Library;
using resolve::Path;
using resolve::Resolved;

// Fixture with a bracket of one body and a plate of two, both written under /w, so that instances
// can name them by relative path.
struct WalkFiles : OnMemFiles {
  ombric_part::part::Part bracket = boxes_design("Bracket", 1);
  ombric_part::part::Part plate = boxes_design("Plate", 2);

  void SetUp() override {
    files->put("/w/bracket.part", bracket.text(true));
    files->put("/w/plate.part", plate.text(true));
  }

  // A held sub-assembly of two brackets, ids 10 and 11.
  assembly::Assembly held_sub(const std::string& path, const std::string& name = "Frame") {
    // The assembly goes straight into the library and not into the files. The returned copy has
    // the same id, which instances made from it must carry to match what the library holds.
    auto sub = assembly::Assembly::new_();
    sub.state.name = name;
    sub.state.instances.push_back(part_instance(10, bracket, "bracket.part", 1));
    sub.state.instances.push_back(part_instance(11, bracket, "bracket.part", 2));
    // Instance 11 sits 7 along x, so the two brackets differ in place and a wrong composition of
    // placements shows.
    sub.state.instances[1].placement = moved_by(7, 0, 0);
    lib.insert_assembly(path, sub);
    return sub;
  }

  // Searches the node list by path and gives null when the walk left no such node. The pointer
  // refers into r and is valid as long as r's node list is unchanged.
  const resolve::Node* node(const Resolved& r, const Path& path) {
    const auto at = std::ranges::find(r.nodes, path, &resolve::Node::path);
    return at == r.nodes.end() ? nullptr : &*at;
  }
};

TEST_F(WalkFiles, VisibilityAndEnvelopesThroughTheLevels) {
  const auto sub = held_sub("frame.asm");
  auto top = assembly::Assembly::new_();
  auto& s = top.state;
  s.instances.push_back(part_instance(1, bracket, "bracket.part", 1));
  // Suppressing removes an instance from the result, whereas hiding keeps it with a lower
  // visibility.
  s.instances[0].suppressed = true;
  s.instances.push_back(part_instance(2, bracket, "bracket.part", 2));
  s.instances.push_back(sub_instance(3, sub, "frame.asm", 1));
  s.instances.push_back(sub_instance(4, sub, "frame.asm", 2));
  s.instances.push_back(part_instance(5, bracket, "bracket.part", 3));
  s.instances.push_back(sub_instance(6, sub, "frame.asm", 3));
  // Hidden entries are paths from the top, so {3, 11} hides one bracket inside sub-assembly 3 and
  // leaves the same bracket under 4 and 6 alone.
  s.hidden = {{2}, {3, 11}, {4}};
  // Envelopes are named by instance id of the top level; marking 6 has to reach its contents too.
  s.envelopes = {5, 6};
  const auto r = lib.resolve(top);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front().second;

  // Visibility 2 is shown, 0 is hidden by its own entry, and 1 is not hidden itself but lies under
  // something hidden. So {4} reads 0 while {4, 10} reads 1.
  const struct {
    Path path;
    std::uint8_t visibility;
    bool envelope;
  } rows[] = {
      {{2}, 0, false},     {{3}, 2, false},     {{3, 10}, 2, false}, {{3, 11}, 0, false}, {{4}, 0, false},
      {{4, 10}, 1, false}, {{4, 11}, 1, false}, {{5}, 2, true},      {{6}, 2, true},      {{6, 10}, 2, true},
  };
  for (const auto& row : rows) {
    const auto* n = node(r, row.path);
    ASSERT_NE(n, nullptr) << resolve::path_text(row.path);
    EXPECT_EQ(n->visibility, row.visibility) << resolve::path_text(row.path);
    EXPECT_EQ(n->envelope, row.envelope) << resolve::path_text(row.path);
    // A sub-assembly has a node but no leaf, so this part runs for part instances alone and checks
    // that both records agree.
    if (const auto* leaf = r.leaf(row.path)) {
      EXPECT_EQ(leaf->visibility, row.visibility);
      EXPECT_EQ(leaf->envelope, row.envelope);
    }
  }
  // The suppressed instance leaves nothing at all.
  EXPECT_EQ(node(r, {1}), nullptr);
  EXPECT_EQ(r.leaf(Path{1}), nullptr);
  // One leaf each for 2 and 5, and two each for the sub-assemblies 3, 4 and 6.
  EXPECT_EQ(r.leaves.size(), 8u);
  // Nodes in walk order, a sub-assembly before its contents.
  std::vector<Path> order;
  for (const auto& n : r.nodes) order.push_back(n.path);
  // Eleven nodes: the eight leaves and the three sub-assemblies.
  EXPECT_EQ(order, (std::vector<Path>{{2}, {3}, {3, 10}, {3, 11}, {4}, {4, 10}, {4, 11}, {5}, {6}, {6, 10}, {6, 11}}));
  // The index must point back at each leaf's own position, since lookups by path rely on it.
  for (std::size_t i = 0; i < r.leaves.size(); ++i) EXPECT_EQ(r.leaf_index.at(r.leaves[i].path), i);
}

TEST_F(WalkFiles, PlacementsComposeThroughSubAssemblies) {
  const auto sub = held_sub("frame.asm");
  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(sub_instance(3, sub, "frame.asm"));
  // A quarter turn about z at (100, 0, 0).
  top.state.instances[0].placement = Frame{{100, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const auto r = lib.resolve(top);
  const auto* inner = r.leaf(Path{3, 11});
  ASSERT_NE(inner, nullptr);
  // The inner instance sits 7 along the sub-assembly's x, which the turn points along world y.
  EXPECT_NEAR(inner->placement.o.x, 100, 1e-12);
  EXPECT_NEAR(inner->placement.o.y, 7, 1e-12);
  // The axes are turned along with the origin.
  EXPECT_NEAR(inner->placement.x.y, 1, 1e-12);
  EXPECT_NEAR(inner->placement.y.x, -1, 1e-12);
  // The parent is recorded as a full path from the top, and the file as the resolved path, not the
  // relative one held by the instance.
  EXPECT_EQ(node(r, {3, 11})->parent, (Path{3}));
  EXPECT_EQ(node(r, {3, 11})->file, "/w/bracket.part");
}

TEST_F(WalkFiles, OuterSubAssemblyColourWinsOverInnerOnes) {
  auto inner = held_sub("inner.asm", "Inner");
  auto middle = assembly::Assembly::new_();
  // Two colours one level down: blue on the inner sub-assembly and green on a bracket beside it.
  // Whether they show depends on the instance of this assembly in the top.
  middle.state.instances.push_back(sub_instance(20, inner, "inner.asm"));
  middle.state.instances[0].color = model::Color{0, 0, 255};
  middle.state.instances.push_back(part_instance(21, bracket, "bracket.part"));
  middle.state.instances[1].color = model::Color{0, 255, 0};
  lib.insert_assembly("middle.asm", middle);
  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(sub_instance(1, middle, "middle.asm"));
  // Instance 1 has a colour and instance 2 has none, so the same contents are seen once with and
  // once without an override from outside.
  top.state.instances[0].color = model::Color{255, 0, 0};
  top.state.instances[0].keep_accents = true;
  top.state.instances.push_back(sub_instance(2, middle, "middle.asm", 2));
  top.state.instances.push_back(part_instance(3, bracket, "bracket.part"));
  top.state.instances[2].follow_source = true;
  const auto r = lib.resolve(top);
  ASSERT_TRUE(r.problems.empty());
  // Under instance 1 red covers both blue and green, and its flag to keep accents goes down with
  // it. Under instance 2 nothing overrides, so the bracket inside the inner sub-assembly takes
  // blue and the one beside it green.
  const struct {
    Path path;
    std::optional<model::Color> color;
    bool keep_accents;
  } rows[] = {
      {{1, 20, 10}, model::Color{255, 0, 0}, true},
      {{1, 21}, model::Color{255, 0, 0}, true},
      {{2, 20, 11}, model::Color{0, 0, 255}, false},
      {{2, 21}, model::Color{0, 255, 0}, false},
      {{3}, std::nullopt, false},
  };
  for (const auto& row : rows) {
    const auto* leaf = r.leaf(row.path);
    ASSERT_NE(leaf, nullptr) << resolve::path_text(row.path);
    EXPECT_EQ(leaf->color, row.color) << resolve::path_text(row.path);
    EXPECT_EQ(leaf->keep_accents, row.keep_accents) << resolve::path_text(row.path);
    // The flag set on instance 3 stays with that leaf and appears on no other row.
    EXPECT_EQ(leaf->follow_source, row.path == Path{3});
  }
  // Sub-assembly nodes carry no colour of their own.
  EXPECT_EQ(node(r, {1})->color, std::nullopt);
}

TEST_F(WalkFiles, NodeColoursComeFromTheBuiltDesign) {
  auto coloured = boxes_design("Coloured", 2);
  (void)coloured.rebuild();
  // Colours the second body alone; the first is left to the feature colour set next.
  ASSERT_TRUE(coloured.set_body_color({1, 1}, ombric_part::part::Rgb{9, 8, 7}));
  (void)coloured.set_feature_color(1, ombric_part::part::Rgb{1, 2, 3});
  files->put("/w/coloured.part", coloured.text(true));
  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(part_instance(1, coloured, "coloured.part"));
  // A body key is the feature id and the index of the body within it, so {1, 0} and {1, 1} are the
  // two boxes of feature 1.
  top.state.instances.push_back(body_instance(2, coloured, "coloured.part", {1, 0}));
  top.state.instances.push_back(body_instance(3, coloured, "coloured.part", {1, 1}));
  const auto r = lib.resolve(top);
  ASSERT_TRUE(r.problems.empty()) << r.problems.front().second;
  // The first box has no colour of its own, yet the whole design shows 9, 8, 7: a body colour
  // anywhere in it comes before the feature colour.
  EXPECT_EQ(node(r, {1})->color, (model::Color{9, 8, 7}));  // the first body colour
  EXPECT_EQ(node(r, {2})->color, (model::Color{1, 2, 3}));  // no body colour: its feature's
  EXPECT_EQ(node(r, {3})->color, (model::Color{9, 8, 7}));
  EXPECT_EQ(r.leaf(Path{2})->key.body, (ombric_part::feature::BodyKey{1, 0}));
  // Bodies a leaf shows: one for a body key, all for a whole design.
  EXPECT_EQ(lib.bodies(r, *r.leaf(Path{1})).size(), 2u);
  ASSERT_EQ(lib.bodies(r, *r.leaf(Path{3})).size(), 1u);
  // The single body of the leaf has to be the second box of the design, not merely any one body.
  EXPECT_EQ(lib.bodies(r, *r.leaf(Path{3}))[0].vertices, lib.bodies(r, *r.leaf(Path{1}))[1].vertices);
}

TEST_F(WalkFiles, FlexibleSubAssemblyShowsItsPositions) {
  auto inner = held_sub("inner.asm", "Inner");
  auto outer = assembly::Assembly::new_();
  outer.state.instances.push_back(sub_instance(20, inner, "inner.asm"));
  // The source is replaced to mark the sub-assembly as flexible, which lets the positions in flex
  // take effect. The id and the path stay the same as before.
  outer.state.instances[0].source = model::Source::Sub{inner.state.id, "inner.asm", true};
  // The outer assembly's own position for instance 10 of the inner one; it must survive when the
  // top adds a position for instance 11.
  outer.state.instances[0].flex = {{{10}, moved_by(0, 9, 0)}};
  lib.insert_assembly("outer.asm", outer);
  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(sub_instance(1, outer, "outer.asm"));
  top.state.instances[0].source = model::Source::Sub{outer.state.id, "outer.asm", true};
  top.state.instances[0].placement = moved_by(100, 0, 0);
  // One position for an instance of the level below, one handed down two levels, one naming nothing.
  top.state.instances[0].flex = {{{20}, moved_by(0, 0, 50)}, {{20, 11}, moved_by(3, 0, 0)}, {{99}, moved_by(1, 1, 1)}};
  const auto r = lib.resolve(top);
  ASSERT_TRUE(r.problems.empty());
  EXPECT_EQ(r.flex_placement(Path{1, 20}), moved_by(0, 0, 50));
  EXPECT_EQ(r.flex_placement(Path{1, 20, 11}), moved_by(3, 0, 0));
  EXPECT_EQ(r.flex_placement(Path{1, 20, 10}), moved_by(0, 9, 0));  // the inner assembly's own position kept
  // A path that is unknown, empty or leads to a missing instance has no flexible position. The
  // entry for {99} is dropped without a problem being reported.
  EXPECT_EQ(r.flex_placement(Path{5}), std::nullopt);
  EXPECT_EQ(r.flex_placement(Path{}), std::nullopt);
  EXPECT_EQ(r.flex_placement(Path{1, 99}), std::nullopt);
  const auto* leaf = r.leaf(Path{1, 20, 11});
  ASSERT_NE(leaf, nullptr);
  // Sum of the levels: 100 from instance 1, z 50 from instance 20 and x 3 from the position handed
  // down. That 3 replaces the 7 stored for instance 11 in the inner assembly and is not added to
  // it.
  EXPECT_EQ(leaf->placement.o, (cadkernel::math::Vec3{103, 0, 50}));
  // Here y 9 comes from the outer assembly, while x 100 and z 50 are shared with its sibling.
  EXPECT_EQ(r.leaf(Path{1, 20, 10})->placement.o, (cadkernel::math::Vec3{100, 9, 50}));
  // The merged positions of the inner instance keep path order.
  const auto& merged = r.flexible.at(Path{1}).state.instances[0].flex;
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].first, (Path{10}));
  EXPECT_EQ(merged[1].first, (Path{11}));
}

TEST_F(WalkFiles, OccurrenceLabelsNamesAndDisplays) {
  auto sub = assembly::Assembly::new_();
  sub.state.instances.push_back(part_instance(2, bracket, "bracket.part", 2));
  lib.insert_assembly("frame.asm", sub);
  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(sub_instance(9, sub, "frame.asm"));
  top.state.instances.push_back(part_instance(4, plate, "plate.part"));
  top.state.instances[1].name = "Top plate";
  auto r = lib.resolve(top);
  // Without a given name the label uses the file's name without its extension, followed by the
  // instance's number, with one piece for each level.
  EXPECT_EQ(r.occurrence_label(Path{9, 2}), "frame:1 / bracket:2");
  EXPECT_EQ(r.occurrence_display(Path{9, 2}), "frame \u00b7 1 / bracket \u00b7 2");
  // Neither level was given a name, so just the separator is left.
  EXPECT_EQ(r.occurrence_name(Path{9, 2}), "/");
  EXPECT_EQ(r.occurrence_label(Path{4}), "Top plate:1");
  EXPECT_EQ(r.occurrence_name(Path{4}), "Top plate");
  EXPECT_EQ(r.occurrence_label(Path{}), "");
  // An id that the assembly does not have gives an empty label, the same as the empty path.
  EXPECT_EQ(r.occurrence_label(Path{77}), "");

  // A pattern copy [pattern, copy, seed] inside the sub-assembly occurrence.
  auto seed = sub.state.instances[0];
  seed.name = "Bracket";
  resolve::Scope scope;
  scope.folder = "/w";
  // The prefix is put before the visited path, so {50, 3, 2} is recorded as {9, 50, 3, 2}.
  scope.prefix = {9};
  // The ids of the assemblies entered so far, outermost first, as the walk would have them on
  // reaching this level.
  std::vector<std::string> stack{top.state.id, sub.state.id};
  // Visiting directly adds the copy to the result already resolved, so its label can draw on the
  // node recorded for instance 9.
  lib.visit(seed, {50, 3, 2}, scope, stack, r);
  // The copy is labelled by its seed, Bracket number 2, with the copy number after it; the pattern
  // id 50 does not appear.
  EXPECT_EQ(r.occurrence_label(Path{9, 50, 3, 2}), "frame:1 / Bracket:2 copy 3");
  EXPECT_EQ(r.occurrence_display(Path{9, 50, 3, 2}), "frame \u00b7 1 / Bracket \u00b7 2 copy 3");
  EXPECT_NE(r.leaf(Path{9, 50, 3, 2}), nullptr);

  // A failed prefix still names its part of the label.
  auto broken = assembly::Assembly::new_();
  broken.state.instances.push_back(sub_instance(5, sub, "missing.asm"));
  const auto rb = lib.resolve(broken);
  ASSERT_EQ(rb.failed.size(), 1u);
  // The walk stopped at instance 5, so the label ends there and says nothing about the 2 below it.
  EXPECT_EQ(rb.occurrence_label(Path{5, 2}), "missing:1");
  EXPECT_EQ(rb.failed[0].first.title, "missing");
}

TEST_F(WalkFiles, NodeContentsOfPartsAndWholeDesigns) {
  auto made = boxes_design("Made", 2);
  (void)made.rebuild();
  ASSERT_TRUE(made.set_part_name({1, 0}, "Left"));
  // Imported bodies count as bought unless told otherwise.
  ASSERT_TRUE(made.set_part_make({1, 0}, ombric_part::parts::Make::Print));
  // Steel belongs to the second part, while the design as a whole gets PLA below; the two must not
  // be mixed up in the node contents.
  ASSERT_TRUE(made.set_part_material({1, 1}, ombric_part::parts::Material{"Steel", 7.8}));
  ASSERT_TRUE(made.set_part_props({1, 1}, {{"finish", "zinc"}, {"supplier", "Acme"}}));
  (void)made.transact([](ombric_part::part::State& s) {
    // The key "finish" is also set on the second part, to show which value wins; "project" is set
    // on the design alone.
    s.meta.props = {{"finish", "raw"}, {"project", "X"}};
    s.meta.material = ombric_part::parts::Material{"PLA", 1.24};
  });
  files->put("/w/made.part", made.text(true));
  // Copied after the edits above, so the variants differ from the first design just in how they
  // are bought. They also share its id, but each is written to its own file.
  auto bought = made;
  (void)bought.transact([](ombric_part::part::State& s) { s.meta.props["purchased"] = "true"; });
  files->put("/w/bought.part", bought.text(true));
  auto all_buy = made;
  // Both parts have to be marked, as one made part would be enough for the design to list its
  // parts.
  ASSERT_TRUE(all_buy.set_part_make({1, 0}, ombric_part::parts::Make::Buy));
  ASSERT_TRUE(all_buy.set_part_make({1, 1}, ombric_part::parts::Make::Buy));
  files->put("/w/allbuy.part", all_buy.text(true));

  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(part_instance(1, made, "made.part"));
  auto one = body_instance(2, made, "made.part", {1, 1});
  top.state.instances.push_back(one);
  top.state.instances.push_back(part_instance(3, bought, "bought.part"));
  top.state.instances.push_back(part_instance(4, all_buy, "allbuy.part"));
  top.state.instances.push_back(part_instance(5, bracket, "bracket.part"));
  const auto r = lib.resolve(top);
  ASSERT_TRUE(r.problems.empty()) << r.problems.front().second;

  const auto* whole = node(r, {1});
  EXPECT_EQ(whole->title, "Made");
  EXPECT_EQ(whole->material, "PLA");
  // A whole design reports its own properties; those of its parts appear in the parts list.
  EXPECT_EQ(whole->properties, (resolve::Props{{"finish", "raw"}, {"project", "X"}}));
  ASSERT_EQ(whole->parts.size(), 2u);
  EXPECT_EQ(whole->parts[0].name, "Left");
  EXPECT_EQ(whole->parts[0].body, (ombric_part::feature::BodyKey{1, 0}));
  EXPECT_EQ(whole->parts[1].material, "Steel");
  // A part's properties are laid over the design's: "zinc" replaces "raw", "project" is inherited
  // and "supplier" is added.
  EXPECT_EQ(whole->parts[1].properties,
            (resolve::Props{{"finish", "zinc"}, {"project", "X"}, {"supplier", "Acme"}}));

  const auto* part = node(r, {2});
  // An instance of one part takes that part's name as its title, not the design's name.
  EXPECT_EQ(part->title, made.part_name({1, 1}));
  EXPECT_EQ(part->material, "Steel");
  // The same part reads the same whether placed alone or listed inside its design.
  EXPECT_EQ(part->properties, whole->parts[1].properties);
  EXPECT_TRUE(part->parts.empty());

  EXPECT_TRUE(node(r, {3})->parts.empty());  // marked purchased
  EXPECT_TRUE(node(r, {4})->parts.empty());  // every part bought
  EXPECT_TRUE(node(r, {5})->parts.empty());  // one part
}

TEST_F(WalkFiles, FailuresAreRecordedAndTheWalkGoesOn) {
  // A → B → A: the inner A fails, B and its other contents stay.
  auto a = assembly::Assembly::new_();
  auto b = assembly::Assembly::new_();
  b.state.instances.push_back(part_instance(30, bracket, "bracket.part"));
  b.state.instances.push_back(sub_instance(31, a, "A.asm"));
  a.state.instances.push_back(sub_instance(1, b, "B.asm"));
  // The instance ids were written by hand, so next is set above the highest of them, 31, before
  // the texts are made.
  a.next = b.next = 100;
  // The files hold the assemblies as they are now. The instances added to a further down exist
  // just in the object passed to resolve, which is enough because the inner A is never entered.
  files->put("/w/A.asm", a.to_text());
  files->put("/w/B.asm", b.to_text());

  auto moved = boxes_design("Moved", 1);
  files->put("/w/moved.part", moved.text(true));
  // The instance carries the bracket's id but points to a file with another document, so the file
  // opens and its id is what fails.
  a.state.instances.push_back(part_instance(2, bracket, "moved.part"));
  // Together with instance 5 this covers a mix-up of kinds in both directions: a part instance
  // naming an assembly and a sub-assembly instance naming a part.
  a.state.instances.push_back(part_instance(3, bracket, "A.asm"));
  a.state.instances.push_back(part_instance(4, bracket, "nothing.part"));
  a.state.instances.push_back(sub_instance(5, b, "bracket.part"));
  auto gone = boxes_design("Bracket", 2);
  (void)gone.rebuild();
  ASSERT_TRUE(gone.set_part_name({1, 1}, "Left"));
  // The copy keeps the id and the part name, so the document matches. Replacing feature 1 by an
  // import of a single box then takes away body {1, 1}.
  auto shrunk = gone;
  ASSERT_TRUE(shrunk.modify(1, [](ombric_part::feature::Feature& f) {
    f.kind = ombric_part::feature::FeatureKind::import("boxes.step", {box_from(0)});
  }));
  files->put("/w/shrunk.part", shrunk.text(true));
  auto left = body_instance(6, shrunk, "shrunk.part", {1, 1});
  a.state.instances.push_back(left);
  // A good instance after the failing ones shows that the walk reaches the end.
  a.state.instances.push_back(part_instance(7, bracket, "bracket.part"));

  const auto r = lib.resolve(a);
  // Problems come in walk order: {1, 31} is met while going through instance 1 and so comes before
  // {2}. Each text names what the instance asked for and what was found.
  const std::vector<std::pair<Path, std::string>> expected = {
      {{1, 31}, "A.asm contains itself"},
      {{2}, fmt::format("/w/moved.part is document {}, not {}: relink the instance", moved.state.meta.id,
                        bracket.state.meta.id)},
      {{3}, "/w/A.asm is an assembly, not a part"},
      {{4}, "/w/nothing.part: No such file or directory (os error 2)"},
      {{5}, "/w/bracket.part is a part, not an assembly"},
      {{6}, "Bracket has no part Left any more: it was deleted or merged in the design"},
  };
  EXPECT_EQ(r.problems, expected);
  ASSERT_EQ(r.failed.size(), expected.size());
  // Both lists run in parallel, one failed node for each problem. A failure leaves no leaf and
  // carries no colour.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.failed[i].first.path, expected[i].first);
    EXPECT_EQ(r.failed[i].second, expected[i].second);
    EXPECT_EQ(r.leaf(expected[i].first), nullptr);
    EXPECT_FALSE(r.failed[i].first.color);
  }
  // Entry 5 is instance 6. Its title comes from the file name, while the message above uses the
  // design's name.
  EXPECT_EQ(r.failed[5].first.title, "shrunk");
  // The cycle costs B just its inner A; its node and its bracket stay.
  EXPECT_NE(node(r, {1}), nullptr);
  EXPECT_NE(r.leaf(Path{1, 30}), nullptr);
  EXPECT_NE(r.leaf(Path{7}), nullptr);
}

TEST_F(WalkFiles, ConfigurationThatNoLongerAppliesIsReportedAndTheLevelWalkedPlain) {
  const auto sub = held_sub("frame.asm");
  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(part_instance(1, bracket, "bracket.part"));
  top.state.instances.push_back(part_instance(2, bracket, "bracket.part", 2));
  // An active configuration is a list of overrides applied to the level before it is walked; this
  // one suppresses instance 2.
  top.state.configurations["Short"] = {model::Override::Suppress{2, true}};
  top.state.active_configuration = "Short";
  // While it applies, the configuration suppresses instance 2.
  auto r = lib.resolve(top);
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(r.leaf(Path{2}), nullptr);

  // A configuration naming an instance the level no longer has.
  top.state.configurations["Short"] = {model::Override::Suppress{2, true}, model::Override::Suppress{99, true}};
  auto inner = sub;
  inner.state.configurations = top.state.configurations;
  inner.state.active_configuration = "Short";
  // Replaces the assembly stored under the same path, so instance 3 now opens the version with the
  // failing configuration.
  lib.insert_assembly("frame.asm", inner);
  top.state.instances.push_back(sub_instance(3, inner, "frame.asm"));
  // Asks the assembly itself for the error, so the test compares with that text instead of
  // repeating it.
  const auto reason = top.configured("Short");
  ASSERT_FALSE(reason);
  r = lib.resolve(top);
  ASSERT_EQ(r.problems.size(), 2u);
  // The problem of the top level has the empty path, and that of the sub-assembly has the path of
  // its instance.
  EXPECT_EQ(r.problems[0], (std::pair<Path, std::string>{{}, reason.error()}));
  EXPECT_EQ(r.problems[1].first, (Path{3}));
  // Instance 2 is back, which shows that none of the overrides was applied; the brackets of the
  // sub-assembly are there as well.
  EXPECT_NE(r.leaf(Path{2}), nullptr);
  EXPECT_NE(r.leaf(Path{3, 11}), nullptr);
}

TEST_F(WalkFiles, IdentityConflictsListAnIdPlacedFromTwoFiles) {
  // The same text at a second place gives two files with one document id.
  files->put("/w/sub/bracket.part", bracket.text(true));
  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(part_instance(1, bracket, "bracket.part"));
  // Written differently but naming the same file as instance 1. Paths are compared after they are
  // resolved, so this is no conflict.
  top.state.instances.push_back(part_instance(2, bracket, "./bracket.part", 2));
  top.state.instances.push_back(part_instance(3, plate, "plate.part"));
  auto r = lib.resolve(top);
  EXPECT_TRUE(r.identity_conflicts().empty());
  top.state.instances.push_back(part_instance(4, bracket, "sub/bracket.part", 3));
  r = lib.resolve(top);
  using Conflicts = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // One entry for the shared id with both files, although three instances use it; the plate,
  // placed from one file, is not listed.
  EXPECT_EQ(r.identity_conflicts(), (Conflicts{{bracket.state.meta.id, {"/w/bracket.part", "/w/sub/bracket.part"}}}));
}

TEST_F(WalkFiles, LightweightLibraryRecordsLeavesWithoutBuilding) {
  lib.lightweight = true;
  auto top = assembly::Assembly::new_();
  top.state.instances.push_back(part_instance(1, bracket, "bracket.part"));
  // Carries the bracket's id but names the plate's file. The mismatch has to be found by reading
  // the file, without a build.
  top.state.instances.push_back(part_instance(2, bracket, "plate.part"));
  const auto r = lib.resolve(top);
  EXPECT_TRUE(lib.builds.empty());
  ASSERT_NE(r.leaf(Path{1}), nullptr);
  // The title can be read from the design, but the colour and the bodies have to wait for a build.
  EXPECT_EQ(node(r, {1})->title, "Bracket");
  EXPECT_EQ(node(r, {1})->color, std::nullopt);
  EXPECT_TRUE(lib.bodies(r, *r.leaf(Path{1})).empty());
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].second, fmt::format("/w/plate.part is document {}, not {}: relink the instance",
                                               plate.state.meta.id, bracket.state.meta.id));
  // Once built, the walk finds the build.
  lib.build_occurrences(r.leaves, std::vector<Path>{{}});
  // One build: the single empty path covers the whole tree, and the mismatched instance left no
  // leaf to build.
  EXPECT_EQ(lib.builds.size(), 1u);
  // The library is still lightweight, so the body found now comes from the build kept in it, not
  // from this walk.
  const auto again = lib.resolve(top);
  EXPECT_EQ(lib.bodies(again, *again.leaf(Path{1})).size(), 1u);
}

}  // namespace
}  // namespace ombric_assembly
