// Refreshing the open assembly document and what it answers from its derived data.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/assembly_doc_fixture.hpp"

namespace ombric_core::assembly_doc {
namespace {

using ombric_assembly::resolve_fixture::boxes_design;

// A design of one box whose feature has no name, so its part is named by the design.
ombric_part::part::Part refresh_unnamed_design() {
  // The design is made with an empty name and its feature name is then cleared, so neither offers
  // a name for the part.
  auto part = boxes_design("", 1);
  (void)part.transact([](ombric_part::part::State& s) { s.features.edit(0).name.clear(); });
  // The edit changes the features alone; the rebuild brings the parts made from them up to date
  // before the design is used.
  part.rebuild();
  return part;
}

struct RefreshDocTest : doc_fixture::OnDocFiles {
  // Marks the derived data so that a later refresh shows whether it resolved or solved.
  void mark() {
    // Refresh builds a new problem list when it resolves and a new solution when it solves, so a
    // mark that is still there proves that the step was skipped. The two marks are separate
    // because one step can run without the other.
    doc.resolved.problems.push_back({{}, "marked"});
    doc.solution.total_dof = 999;
  }
  bool resolved_marked() const { return !doc.resolved.problems.empty() && doc.resolved.problems.back().second == "marked"; }
  bool solution_marked() const { return doc.solution.total_dof == 999; }
};

TEST_F(RefreshDocTest, NewDocumentIsEmptyAndRefreshed) {
  ASSERT_TRUE(doc.saved_text);
  EXPECT_EQ(*doc.saved_text, doc.assembly.to_text());
  EXPECT_TRUE(doc.assembly.state.instances.empty());
  EXPECT_FALSE(doc.file);
  // Two keys are kept, one for the state last resolved and one for the state last solved. A new
  // document counts as up to date in both.
  EXPECT_EQ(doc.refreshed_key, doc.state_key());
  EXPECT_EQ(doc.solved_key, doc.state_key());
  EXPECT_TRUE(doc.resolved.leaves.empty());
}

TEST_F(RefreshDocTest, RefreshWorksOnlyWhenTheKeyChanged) {
  place("a.part", design);
  doc.refresh();
  ASSERT_EQ(doc.resolved.leaves.size(), 1u);
  mark();
  // The count of file reads shows that an unchanged key also spares the disk, not just the
  // computing.
  const auto reads = files->all_reads();
  doc.refresh();
  EXPECT_TRUE(resolved_marked());
  EXPECT_TRUE(solution_marked());
  EXPECT_EQ(files->all_reads(), reads);

  // Holding a design leaves the text alone but not the key.
  const auto text = doc.assembly.to_text();
  // No instance places b.part, yet holding it could change what a path resolves to. The key
  // therefore covers held designs as well as the assembly text, and both steps run again.
  doc.hold_design("/p/asm/b.part", boxes_design("B", 1));
  ASSERT_EQ(doc.assembly.to_text(), text);
  doc.refresh();
  EXPECT_FALSE(resolved_marked());
  EXPECT_FALSE(solution_marked());
  EXPECT_EQ(doc.refreshed_key, doc.state_key());
}

TEST_F(RefreshDocTest, SolvedAsKeepsThatSolutionForItsState) {
  place("a.part", design);
  doc.refresh();
  auto given = doc.solution;
  given.total_dof = 77;
  place("a.part", design, {20, 0, 0});
  // The given solution is tied to the state as it is now, with two instances. The next refresh
  // resolves the new instance but takes the solution as already known.
  doc.solved_as(given);
  doc.refresh();
  EXPECT_EQ(doc.resolved.leaves.size(), 2u);  // resolved again
  EXPECT_EQ(doc.solution.total_dof, 77u);      // but not solved again
  // A third instance makes a new state, to which the given solution no longer belongs, so the
  // refresh solves afresh and 77 is gone.
  place("a.part", design, {40, 0, 0});
  doc.refresh();
  EXPECT_NE(doc.solution.total_dof, 77u);
}

TEST_F(RefreshDocTest, SettleListsMovesFarthestFirst) {
  const auto fixed = place("a.part", design);
  const auto near = place("a.part", design, {0, 10, 0});
  const auto far = place("a.part", design, {0, 20, 0});
  const auto still = place("a.part", design, {0, 30, 0});
  doc.refresh();
  // The solution of the unchanged pose moves nothing and refreshes nothing.
  mark();
  EXPECT_TRUE(doc.settle().empty());
  EXPECT_TRUE(resolved_marked());

  // Returns a copy of the placement, so changing it below leaves the document alone until settle
  // runs.
  const auto frame_of = [&](std::uint64_t id) {
    for (const auto& instance : doc.assembly.state.instances)
      if (instance.id == id) return instance.placement;
    return cadkernel::math::Frame{};
  };
  auto moved_near = frame_of(near);
  moved_near.o.x += 5;
  auto moved_far = frame_of(far);
  moved_far.o.z += 12;
  auto barely = frame_of(still);
  barely.o.y += 5e-7;  // within the millionth that counts as staying
  // The solution is written by hand: near is 5 away from its place, far is 12 away, and the other
  // two count as staying. Settle should therefore report far, then near, and leave out fixed and
  // still.
  doc.solution.placements = {{fixed, frame_of(fixed)}, {near, moved_near}, {far, moved_far}, {still, barely}};
  const auto moves = doc.settle();
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].first, far);
  EXPECT_NEAR(moves[0].second, 12.0, 1e-12);
  EXPECT_EQ(moves[1].first, near);
  EXPECT_NEAR(moves[1].second, 5.0, 1e-12);
  // Settle has changed placements, and with them the key, so it must leave the document refreshed
  // for the new state.
  EXPECT_EQ(doc.refreshed_key, doc.state_key());
}

TEST_F(RefreshDocTest, BomNamesPartsByTheirDesignFileStem) {
  const auto unnamed = refresh_unnamed_design();
  // Guards the setup: the file stem is used just for designs that this test function accepts.
  ASSERT_TRUE(named_by_design(unnamed));
  files->put("/p/asm/Bracket.v2.part", unnamed.text(true));
  files->put("/p/asm/.hidden", unnamed.text(true));
  place("Bracket.v2.part", unnamed);
  place(".hidden", unnamed);
  place("a.part", design);
  doc.refresh();
  std::vector<std::string> names;
  for (const auto& row : doc.bom(false)) names.push_back(row.name);
  // Only the last extension is cut, so Bracket.v2.part gives "Bracket.v2". In ".hidden" the
  // leading dot starts no extension, and the whole file name stays.
  EXPECT_NE(std::ranges::find(names, "Bracket.v2"), names.end());
  EXPECT_NE(std::ranges::find(names, ".hidden"), names.end());
  // A design whose feature is named keeps the bill's own name.
  EXPECT_EQ(std::ranges::find(names, "a"), names.end());
  EXPECT_EQ(doc.bom(true).size(), doc.bom(false).size());
}

TEST_F(RefreshDocTest, ReadAgainTellsTheThreeOutcomes) {
  const auto path = std::string("/p/asm/a.part");
  // Never loaded: nothing to do.
  EXPECT_TRUE(std::holds_alternative<NothingToDo>(*doc.read_again(path, design.text(true))));
  place("a.part", design);
  doc.refresh();
  const auto generation = doc.library.generation;
  EXPECT_TRUE(std::holds_alternative<NothingToDo>(*doc.read_again(path, design.text(true))));
  EXPECT_EQ(doc.library.generation, generation);
  // Text that cannot be read is an error, kept apart from the three outcomes, and the loaded
  // design stays in the library.
  EXPECT_FALSE(doc.read_again(path, "PART 2\nnonsense"));
  EXPECT_EQ(doc.library.generation, generation);
  const auto stranger = boxes_design("B", 1);
  // The file now holds a design with another id. The part that was read is handed back for the
  // caller to decide on, and the library keeps the old one.
  const auto other = doc.read_again(path, stranger.text(true));
  ASSERT_TRUE(other && std::holds_alternative<AnotherDesign>(*other));
  EXPECT_EQ(std::get<AnotherDesign>(*other).part.state.meta.id, stranger.state.meta.id);
  EXPECT_EQ(doc.library.generation, generation);

  auto changed = design;
  ASSERT_TRUE(changed.set_param("W", "45 mm"));
  // Same id but other text: the loaded copy is dropped and the generation moves on, so whoever
  // compares generations sees that the library changed.
  const auto reloaded = doc.read_again(path, changed.text(true));
  ASSERT_TRUE(reloaded && std::holds_alternative<Reloaded>(*reloaded));
  EXPECT_NE(doc.library.generation, generation);
  EXPECT_FALSE(doc.library.docs.contains(path));
  // A held design is never read again.
  doc.hold_design(path, design);
  EXPECT_TRUE(std::holds_alternative<NothingToDo>(*doc.read_again(path, changed.text(true))));
}

// A design file's reference pictures follow its part text: they are no reason to refuse the new text.
TEST_F(RefreshDocTest, ReadAgainLooksPastThePictures) {
  const auto path = std::string("/p/asm/a.part");
  const std::string pictures = "OMB picture.photo.png iVBORw0KGgo=\n";
  place("a.part", design);
  doc.refresh();
  const auto generation = doc.library.generation;
  // The part text is equal and just the picture line is added, so this counts as unchanged.
  EXPECT_TRUE(std::holds_alternative<NothingToDo>(*doc.read_again(path, design.text(true) + pictures)));
  EXPECT_EQ(doc.library.generation, generation);
  const auto stranger = boxes_design("B", 1);
  const auto other = doc.read_again(path, stranger.text(true) + pictures);
  ASSERT_TRUE(other) << other.error();
  EXPECT_TRUE(std::holds_alternative<AnotherDesign>(*other));
  auto changed = design;
  ASSERT_TRUE(changed.set_param("W", "45 mm"));
  const auto reloaded = doc.read_again(path, changed.text(true) + pictures);
  ASSERT_TRUE(reloaded) << reloaded.error();
  EXPECT_TRUE(std::holds_alternative<Reloaded>(*reloaded));
}

TEST_F(RefreshDocTest, ExpressedRepointsRenamedDesignsAndRemembersWhereDesignsWere) {
  const auto a = place("a.part", design);
  const auto b = place("parts/b.part", design);
  doc.refresh();
  // The trailing slash names the same folder, so no path needs rewriting and the state comes back
  // equal.
  const auto same = doc.expressed(doc.assembly, "/p/asm/", {}, false);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->first.state, doc.assembly.state);
  EXPECT_TRUE(same->second.empty());

  // The rename is found although its key is spelled with a dot step. From /p/asm the new file is
  // written as "../new/b.part", while the last argument makes the copy remember the absolute path
  // as well.
  const auto renamed = doc.expressed(doc.assembly, "/p/asm", {{"/p/asm/parts/./b.part", "/p/new/b.part"}}, true);
  ASSERT_TRUE(renamed) << renamed.error();
  const auto& out = renamed->first;
  EXPECT_EQ(out.state.instances[1].source.path(), "../new/b.part");
  EXPECT_EQ(out.last_path(b), "/p/new/b.part");
  EXPECT_EQ(out.last_path(a), "/p/asm/a.part");  // loaded with the expected id
  // The work is done on a copy, and the document still has its old path.
  EXPECT_EQ(doc.assembly.state.instances[1].source.path(), "parts/b.part");
}

TEST_F(RefreshDocTest, PartPropsAndDesigns) {
  auto with_props = refresh_unnamed_design();
  ASSERT_TRUE(with_props.set_part_props(with_props.parts().front().key, {{"vendor", "Acme"}}));
  files->put("/p/asm/props.part", with_props.text(true));
  const auto id = place("props.part", with_props);
  place("missing.part", design);
  doc.refresh();
  // An occurrence is given as a list of instance ids, here one id for an instance placed directly
  // in the assembly.
  const std::uint64_t occurrence[] = {id};
  EXPECT_EQ(doc.part_props(occurrence), (std::map<std::string, std::string>{{"vendor", "Acme"}}));
  const std::uint64_t nowhere[] = {99};
  EXPECT_TRUE(doc.part_props(nowhere).empty());
  const auto designs = doc.designs();
  // missing.part has no file and could not be loaded, so it is left out of the list.
  ASSERT_EQ(designs.size(), 1u);
  EXPECT_EQ(designs[0].first, "/p/asm/props.part");
}

}  // namespace
}  // namespace ombric_core::assembly_doc
