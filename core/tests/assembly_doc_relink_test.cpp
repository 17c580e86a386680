// Relinking the instances of an open assembly document to other design files in one labelled undo step.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/assembly_doc_fixture.hpp"

namespace ombric_core::assembly_doc {
namespace {

using ombric_assembly::model::Source;
using ombric_assembly::resolve_fixture::boxes_design;

struct RelinkDocTest : doc_fixture::OnDocFiles {
  // The reference points into the current state, so take it anew after an edit instead of keeping
  // it.
  const ombric_assembly::model::Instance& instance(std::uint64_t id) const {
    const auto& all = doc.assembly.state.instances;
    const auto at = std::ranges::find_if(all, [&](const auto& i) { return i.id == id; });
    EXPECT_NE(at, all.end());
    return *at;
  }
  // The paths come in the order of the instances in the document, which the tests compare as a
  // whole list.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& i : doc.assembly.state.instances) out.push_back(i.source.path());
    return out;
  }
  // What a refused relink must leave as it was.
  struct Snapshot {
    // The text alone would not show an undo step that was recorded and brought no change, or a
    // revision that was counted up, so those are kept beside it.
    std::string text;
    std::size_t undo = 0;
    std::uint64_t revision = 0;
    std::optional<StateKey> refreshed;
  };
  Snapshot snapshot() const {
    return {doc.assembly.to_text(), doc.assembly.undo.size(), doc.assembly.revision, doc.refreshed_key};
  }
  // Comparing the refreshed key also shows that a refused relink did not refresh the document on
  // the way.
  void expect_unchanged(const Snapshot& before) const {
    EXPECT_EQ(doc.assembly.to_text(), before.text);
    EXPECT_EQ(doc.assembly.undo.size(), before.undo);
    EXPECT_EQ(doc.assembly.revision, before.revision);
    EXPECT_EQ(doc.refreshed_key, before.refreshed);
  }
};

TEST_F(RelinkDocTest, AMissingDesignOfThreeInstancesIsRelinkedAsOneLabelledStep) {
  const auto bracket = boxes_design("Bracket", 1);
  const auto first = place("a.part", design);
  const auto b1 = place("Bracket.part", bracket, {20, 0, 0});
  const auto b2 = place("Bracket.part", bracket, {40, 0, 0});
  const auto b3 = place("Bracket.part", bracket, {60, 0, 0});
  doc.refresh();
  // Bracket.part was placed without being put on the disk, so its three instances cannot be
  // resolved. The relink below has to clear these problems.
  ASSERT_FALSE(doc.resolved.problems.empty());
  files->put("/p/asm/moved/Bracket.part", bracket.text(true));
  const auto undo = doc.assembly.undo.size();
  const auto revision = doc.assembly.revision;
  const auto before = doc.assembly.state;

  // The first argument is the path as the instances store it; the second is the absolute new file.
  // Its dot step is folded before it is written relative to /p/asm, which gives
  // "moved/Bracket.part".
  const auto relinked = doc.relink("Bracket.part", "/p/asm/moved/./Bracket.part", "Relink Bracket");
  ASSERT_TRUE(relinked) << relinked.error();
  EXPECT_EQ(*relinked, 3u);
  EXPECT_EQ(paths(), (std::vector<std::string>{"a.part", "moved/Bracket.part", "moved/Bracket.part",
                                               "moved/Bracket.part"}));
  for (const auto id : {b1, b2, b3}) EXPECT_EQ(instance(id).source.id(), bracket.state.meta.id);
  EXPECT_EQ(instance(first).source.path(), "a.part");
  ASSERT_EQ(doc.assembly.undo.size(), undo + 1);
  EXPECT_EQ(doc.assembly.undo.back().label, "Relink Bracket");
  // Three instances change, but the revision goes up by one, because the whole relink is a single
  // edit.
  EXPECT_EQ(doc.assembly.revision, revision + 1);
  EXPECT_TRUE(doc.assembly.redo.empty());
  // A relink that goes through refreshes the document itself, so the problems can be checked
  // without another call.
  EXPECT_EQ(doc.refreshed_key, doc.state_key());
  EXPECT_TRUE(doc.resolved.problems.empty());

  // One undo must bring back all three old paths together.
  ASSERT_TRUE(doc.assembly.undo_edit());
  EXPECT_EQ(doc.assembly.state, before);
}

TEST_F(RelinkDocTest, RelinkFileFindsTheInstancesByTheirResolvedPath) {
  const auto bracket = boxes_design("Bracket", 1);
  place("parts/Bracket.part", bracket);
  place("./parts/../parts/Bracket.part", bracket, {20, 0, 0});
  place("a.part", design, {40, 0, 0});
  files->put("/p/lib/Bracket.part", bracket.text(true));
  // Here the old path is absolute and is compared after resolving. "parts/Bracket.part" and
  // "./parts/../parts/Bracket.part" both lead to /p/asm/parts/Bracket.part, so both instances are
  // found. No file needs to exist there.
  const auto relinked = doc.relink_file("/p/asm//parts/Bracket.part", "/p/lib/Bracket.part", "Relink");
  ASSERT_TRUE(relinked) << relinked.error();
  EXPECT_EQ(*relinked, 2u);
  EXPECT_EQ(paths(), (std::vector<std::string>{"../lib/Bracket.part", "../lib/Bracket.part", "a.part"}));
  EXPECT_EQ(doc.assembly.undo.back().label, "Relink");
}

TEST_F(RelinkDocTest, RefusalsLeaveTheDocumentAsItWas) {
  const auto bracket = boxes_design("Bracket", 1);
  const auto stranger = boxes_design("Stranger", 1);
  place("Bracket.part", bracket);
  files->put("/p/asm/other.part", stranger.text(true));
  files->put("/p/asm/junk.part", "not a design");
  doc.refresh();
  const auto before = snapshot();
  // Holds the result of a call beside the sentence it should give.
  struct RelinkRefusal {
    std::expected<std::size_t, std::string> got;
    std::string error;
  };
  // The calls run while this table is being filled, one after the other, so the snapshot check at
  // the end covers them together. A relink reports "another design" for a different id, an
  // unreadable file and a missing file alike, while relink_other asks just for a readable design.
  // Relink compares stored text, so "./Bracket.part" finds nothing. In the last row the target is
  // tested before the instances are looked for, so its sentence is about the file.
  const RelinkRefusal rows[] = {
      {doc.relink("Bracket.part", "/p/asm/x/../other.part", "L"), "/p/asm/x/../other.part is another design"},
      {doc.relink("Bracket.part", "/p/asm/junk.part", "L"), "/p/asm/junk.part is another design"},
      {doc.relink("Bracket.part", "/p/asm/none.part", "L"), "/p/asm/none.part is another design"},
      {doc.relink("./Bracket.part", "/p/asm/other.part", "L"), "nothing here places ./Bracket.part"},
      {doc.relink_file("/p/asm/x/../Gone.part", "/p/asm/other.part", "L"), "nothing here places /p/asm/Gone.part"},
      {doc.relink_other("Bracket.part", "/p/asm/junk.part", "L"), "/p/asm/junk.part isn't a design"},
      {doc.relink_other("Bracket.part", "/p/asm/./none.part", "L"), "/p/asm/./none.part isn't a design"},
      {doc.relink_other("Nothing.part", "/p/asm/none.part", "L"), "/p/asm/none.part isn't a design"},
  };
  for (const auto& row : rows) {
    ASSERT_FALSE(row.got) << row.error;
    EXPECT_EQ(row.got.error(), row.error);
  }
  expect_unchanged(before);
}

TEST_F(RelinkDocTest, OnlyTheFirstPairsIdIsTested) {
  const auto bracket = boxes_design("Bracket", 1);
  const auto b1 = place("Bracket.part", bracket);
  const auto a1 = place("a.part", design, {20, 0, 0});
  files->put("/p/lib/Bracket.part", bracket.text(true));
  const auto before = snapshot();
  // The file holds Bracket, and the first pair expects the id of the other design, so the call is
  // refused before an instance changes.
  const std::vector<RelinkPair> wrong_first = {{a1, design.state.meta.id}, {b1, bracket.state.meta.id}};
  const auto refused = doc.relink_ids(wrong_first, "/p/lib/Bracket.part", "L");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "/p/lib/Bracket.part is another design");
  expect_unchanged(before);
  // With the Bracket pair first the call passes, and the a.part instance is moved along although
  // its id differs. Callers that mix designs must therefore put the pair to be tested first and
  // answer for the rest themselves.
  const std::vector<RelinkPair> right_first = {{b1, bracket.state.meta.id}, {a1, design.state.meta.id}};
  const auto relinked = doc.relink_ids(right_first, "/p/lib/Bracket.part", "L");
  ASSERT_TRUE(relinked) << relinked.error();
  EXPECT_EQ(*relinked, 2u);
  EXPECT_EQ(paths(), (std::vector<std::string>{"../lib/Bracket.part", "../lib/Bracket.part"}));
  EXPECT_EQ(doc.assembly.undo.size(), before.undo + 1);
}

TEST_F(RelinkDocTest, InstancesNamedAfterAnUnsavedDesignTakeTheNewFilesStem) {
  const auto bracket = boxes_design("Bracket", 1);
  // The design is held in memory under a path that has no file, which is what marks it as unsaved.
  doc.hold_design("/untitled/Bracket.part", bracket);
  // The stored text leads from the assembly's folder up to the root, giving
  // "../../untitled/Bracket.part".
  const auto text = relative("/p/asm", "/untitled/Bracket.part");
  const auto named = doc.assembly.insert("Bracket", Source::part(bracket.state.meta.id, text), {});
  const auto own = doc.assembly.insert("Left bracket", Source::part(bracket.state.meta.id, text), {});
  const auto unnamed = doc.assembly.insert("", Source::part(bracket.state.meta.id, text), {});
  // Named after its design, but the design has a file.
  const auto filed = doc.assembly.insert("a", Source::part(design.state.meta.id, "a.part"), {});
  ASSERT_TRUE(named && own && unnamed && filed);
  files->put("/p/Plate.part", bracket.text(true));
  std::vector<RelinkPair> pairs;
  for (const auto id : {*named, *own, *unnamed}) pairs.emplace_back(id, bracket.state.meta.id);
  // This pair carries another design's id. It is accepted because the first pair is the one that
  // is tested.
  pairs.emplace_back(*filed, design.state.meta.id);
  const auto undo = doc.assembly.undo.size();
  const auto relinked = doc.relink_ids(pairs, "/p/Plate.part", "Save Bracket");
  ASSERT_TRUE(relinked) << relinked.error();
  EXPECT_EQ(*relinked, 4u);
  // The old name equalled the stem of the unsaved path, so it follows the file and becomes
  // "Plate". A name that differs from that stem, or an empty one, is left as it was.
  EXPECT_EQ(instance(*named).name, "Plate");
  EXPECT_EQ(instance(*own).name, "Left bracket");
  EXPECT_EQ(instance(*unnamed).name, "");
  // The name "a" equals its stem too, but a.part is a real file, so the name is kept.
  EXPECT_EQ(instance(*filed).name, "a");
  EXPECT_EQ(instance(*named).source.path(), "../Plate.part");
  EXPECT_EQ(doc.assembly.undo.size(), undo + 1);
}

TEST_F(RelinkDocTest, GroupsOfRelinkedInstancesAreMadeAgain) {
  // Inserting a design of two bodies groups its two instances.
  auto bracket = boxes_design("Bracket", 2);
  auto other = boxes_design("Other", 2);
  // insert_design places an instance for each body, so the bodies have to be built first.
  bracket.rebuild();
  other.rebuild();
  const auto grouped = doc.assembly.insert_design(bracket, "Bracket.part", {});
  const auto untouched = doc.assembly.insert_design(other, "Other.part", {});
  ASSERT_TRUE(grouped && untouched);
  ASSERT_TRUE(grouped->group && untouched->group);
  // The Bracket group was made first, so it stands at the front at this point.
  const auto name = doc.assembly.state.groups.front().name;
  files->put("/p/lib/Bracket.part", bracket.text(true));
  const auto undo = doc.assembly.undo.size();
  const auto relinked = doc.relink("Bracket.part", "/p/lib/Bracket.part", "Relink");
  ASSERT_TRUE(relinked) << relinked.error();
  EXPECT_EQ(*relinked, 2u);
  EXPECT_EQ(doc.assembly.undo.size(), undo + 1);
  const auto& groups = doc.assembly.state.groups;
  ASSERT_EQ(groups.size(), 2u);
  // The relinked group was removed and added again at the end, so the untouched one moves up to
  // the first place. Code that keeps a group by its position or id has to look it up again.
  EXPECT_EQ(groups[0].id, *untouched->group);
  EXPECT_EQ(groups[1].name, name);
  EXPECT_EQ(groups[1].members, grouped->instances);
  EXPECT_NE(groups[1].id, *grouped->group);
  // The new group took its id from the document's counter, which must already stand beyond it, or
  // a later insert would give the same id twice.
  EXPECT_GT(doc.assembly.next, groups[1].id);
  // The text must survive being read and written again, which shows that the remade group fits the
  // file format.
  EXPECT_EQ(doc.assembly.to_text(), ombric_assembly::assembly::Assembly::from_text(doc.assembly.to_text())->to_text());
}

TEST_F(RelinkDocTest, RelinkOtherNumbersAfterThoseAlreadyPlacingTheDesign) {
  auto bracket = boxes_design("Bracket", 2);
  bracket.rebuild();
  const auto plate = boxes_design("Plate", 2);
  files->put("/p/asm/Bracket.part", bracket.text(true));
  files->put("/p/asm/plate.part", plate.text(true));
  const auto p1 = place("plate.part", plate);
  const auto p2 = place("plate.part", plate, {20, 0, 0});
  // Ordinals count the instances of one design. The plates hold 1 and 2, so the next free numbers
  // are 3 and 4.
  ASSERT_EQ(instance(p1).ordinal, 1u);
  ASSERT_EQ(instance(p2).ordinal, 2u);
  const auto grouped = doc.assembly.insert_design(bracket, "Bracket.part", {});
  ASSERT_TRUE(grouped && grouped->group);
  ASSERT_EQ(grouped->instances.size(), 2u);
  doc.refresh();
  const auto undo = doc.assembly.undo.size();
  const auto revision = doc.assembly.revision;
  const auto before = doc.assembly.state;

  // Both Bracket instances now place Plate. Keeping their old ordinals 1 and 2 would clash with p1
  // and p2, so they are numbered on from the highest in use.
  const auto swapped = doc.relink_other("Bracket.part", "/p/asm/./plate.part", "Swap for Plate");
  ASSERT_TRUE(swapped) << swapped.error();
  EXPECT_EQ(*swapped, 2u);
  EXPECT_EQ(instance(grouped->instances[0]).ordinal, 3u);
  EXPECT_EQ(instance(grouped->instances[1]).ordinal, 4u);
  for (const auto id : grouped->instances) {
    EXPECT_EQ(instance(id).source.path(), "plate.part");
    // Unlike relink, which keeps to the same design, this call also replaces the stored design id.
    EXPECT_EQ(instance(id).source.id(), plate.state.meta.id);
  }
  EXPECT_TRUE(doc.assembly.state.groups.empty());  // dissolved, and not made again
  ASSERT_EQ(doc.assembly.undo.size(), undo + 1);
  EXPECT_EQ(doc.assembly.undo.back().label, "Swap for Plate");
  EXPECT_EQ(doc.assembly.revision, revision + 1);
  EXPECT_EQ(doc.refreshed_key, doc.state_key());
  EXPECT_TRUE(doc.resolved.problems.empty());
  // A single undo restores the sources, the ordinals and the dissolved group.
  ASSERT_TRUE(doc.assembly.undo_edit());
  EXPECT_EQ(doc.assembly.state, before);
}

TEST_F(RelinkDocTest, NothingToRelinkRecordsNothing) {
  place("a.part", design);
  doc.refresh();
  const auto before = snapshot();
  // The target is a readable design but nothing places Bracket.part. Here that is a success with a
  // count of 0, where relink would refuse.
  const auto none = doc.relink_other("Bracket.part", "/p/asm/a.part", "Swap");
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, 0u);
  expect_unchanged(before);
  // An empty list is not an error, and not a crash.
  const auto empty = doc.relink_ids({}, "/p/asm/a.part", "Relink");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, 0u);
  expect_unchanged(before);
}

TEST_F(RelinkDocTest, RelinkOtherKeepsTheIdOfASubAssemblySource) {
  auto sub = ombric_assembly::assembly::Assembly::new_();
  files->put("/p/asm/Sub.asm", sub.to_text());
  // The source keeps the id of the sub-assembly but names a path with no file, as if the file had
  // gone.
  const auto placed = doc.assembly.insert("", Source::Sub{sub.state.id, "Old.asm", false}, {});
  ASSERT_TRUE(placed);
  const auto swapped = doc.relink_other("Old.asm", "/p/asm/a.part", "Swap");
  ASSERT_TRUE(swapped) << swapped.error();
  // The path follows the new file, while the id stays that of the sub-assembly, unlike a source
  // that is a part.
  EXPECT_EQ(instance(*placed).source.path(), "a.part");
  EXPECT_EQ(instance(*placed).source.id(), sub.state.id);
}

}  // namespace
}  // namespace ombric_core::assembly_doc
