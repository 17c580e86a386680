// Folders: adding with its refusals, renaming, removing, the features of a folder as the list changes, and
// suppressing a whole folder as one undo step.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "part_fixture.hpp"

namespace ombric_part::part {
namespace {

using namespace ombric_part::testing;
using Ids = std::vector<std::uint64_t>;

// The tests below rely on the features getting the ids 1 to n in list order.
Part datums(int n) {
  auto part = Part::new_();
  for (int i = 0; i < n; ++i) part.add("", datum(0, i));
  return part;
}

// Success becomes nullopt, so an edit that should be refused but goes through fails the comparison
// with its expected sentence.
std::optional<std::string> error_of(const Done& done) { return done ? std::nullopt : std::optional(done.error()); }

TEST(Folders, AddingAndItsRefusals) {
  auto part = datums(6);
  ASSERT_TRUE(part.add_folder("  Base\t", 2, 3).has_value());
  EXPECT_EQ(part.state.folders, (std::vector<folders::Folder>{{"Base", 2, 3}}));
  struct Case {
    const char* name;
    std::uint64_t first;
    std::uint64_t last;
    std::optional<std::string> refusal;
  };
  // Base holds 2 to 3 while these run. Ids 9 and 0 are not in the part, 6 to 5 runs backwards, 1
  // to 2 overlaps the start of Base and 3 to 6 its end. Names are trimmed before they are judged,
  // so " Base " is taken and blanks count as no name.
  const Case cases[] = {
      {"   ", 5, 5, "give the folder a name"},
      {"Base", 5, 5, "there is already a folder called Base; pick another name"},
      {" Base ", 5, 5, "there is already a folder called Base; pick another name"},
      {"Top", 5, 9, "pick features of this part for the folder"},
      {"Top", 0, 5, "pick features of this part for the folder"},
      {"Top", 6, 5, "the folder's first feature must come before its last"},
      {"Top", 1, 2, "some of these features are in folder Base already; folders cannot overlap"},
      {"Top", 3, 6, "some of these features are in folder Base already; folders cannot overlap"},
  };
  const State before = part.state;
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(part.add_folder(c.name, c.first, c.last)), c.refusal) << c.name;
    EXPECT_EQ(part.state, before);
  }
  ASSERT_TRUE(part.add_folder("base", 5, 5).has_value());  // names are case-sensitive; one feature is a run
  // The refusals above left the name Top free, and a folder may begin right after the end of
  // another.
  ASSERT_TRUE(part.add_folder("Top", 4, 4).has_value());
  EXPECT_EQ(part.folder_features("base"), Ids{5});
  EXPECT_EQ(part.folder_of(3), "Base");
  EXPECT_EQ(part.folder_of(1), std::nullopt);
  // An id that is not in the part gives the same answer as a feature outside any folder, not an
  // error.
  EXPECT_EQ(part.folder_of(9), std::nullopt);
}

TEST(Folders, RenamingAndRemoving) {
  auto part = datums(4);
  ASSERT_TRUE(part.add_folder("Base", 1, 2).has_value());
  ASSERT_TRUE(part.add_folder("Lid", 3, 3).has_value());
  const auto undo = part.undo.size();
  struct Case {
    const char* old_name;
    const char* new_name;
    std::optional<std::string> refusal;
  };
  // The new name is trimmed before it is checked and quoted, but the old one is looked up exactly
  // as given, which is why " Base" is not found and its message has two spaces. A folder's own
  // present name counts as taken too.
  const Case cases[] = {
      {"Base", "Base", "\u2018Base\u2019 cannot name the folder: it is empty or taken"},
      {"Base", " Lid ", "\u2018Lid\u2019 cannot name the folder: it is empty or taken"},
      {"Base", "  ", "\u2018\u2019 cannot name the folder: it is empty or taken"},
      {"Bottom", "Floor", "there is no folder called Bottom"},
      {" Base", "Floor", "there is no folder called  Base"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(part.rename_folder(c.old_name, c.new_name)), c.refusal);
  // Refused renames must not leave undo steps behind.
  EXPECT_EQ(part.undo.size(), undo);
  ASSERT_TRUE(part.rename_folder("Base", " Floor ").has_value());
  EXPECT_EQ(part.state.folders[0].name, "Floor");
  EXPECT_EQ(part.folder_features("Floor"), (Ids{1, 2}));
  EXPECT_EQ(error_of(part.remove_folder("Base")), "there is no folder called Base");
  ASSERT_TRUE(part.remove_folder("Floor").has_value());
  EXPECT_EQ(part.state.folders, (std::vector<folders::Folder>{{"Lid", 3, 3}}));
  // Removing a folder drops only the grouping; its features stay in the list.
  EXPECT_EQ(part.state.features.size(), 4u);
  // Two folders of one name (from a file) both go.
  State twice = part.state;
  // Written straight into the state because add_folder would refuse a name that is in use.
  twice.folders.push_back({"Lid", 4, 4});
  part.commit(twice);
  ASSERT_TRUE(part.remove_folder("Lid").has_value());
  EXPECT_TRUE(part.state.folders.empty());
}

TEST(Folders, FeaturesFollowTheList) {
  auto part = datums(5);
  ASSERT_TRUE(part.add_folder("Run", 2, 4).has_value());
  // Moving id 2 to index 4 turns 1 2 3 4 5 into 1 3 4 5 2. The folder still names 2 and 4 as its
  // ends, so it now covers the run between them in either order: 4, 5, 2. Feature 3 drops out and
  // 5 comes in.
  ASSERT_TRUE(part.move_feature(2, 4).has_value());  // first below last
  EXPECT_EQ(part.folder_features("Run"), (Ids{4, 5, 2}));
  EXPECT_EQ(part.folder_of(3), std::nullopt);
  EXPECT_EQ(part.folder_of(5), "Run");
  EXPECT_EQ(part.folder_features("Nope"), std::unexpected(std::string("there is no folder called Nope")));
  State lost = part.state;
  // No feature has id 9, so this folder has lost one end. Asking for its features is an error,
  // while folder_of passes over it and finds Later for feature 1.
  lost.folders.push_back({"Base", 9, 1});
  lost.folders.push_back({"Later", 1, 1});
  part.commit(lost);
  EXPECT_EQ(part.folder_features("Base"), std::unexpected(std::string("folder Base lost its features")));
  EXPECT_EQ(part.folder_of(1), "Later");
}

TEST(Folders, SuppressingIsOneStep) {
  auto part = datums(6);
  ASSERT_TRUE(part.add_folder("Five", 2, 6).has_value());
  const auto undo = part.undo.size();
  const auto revision = part.revision;
  ASSERT_TRUE(part.set_folder_suppressed("Five", true).has_value());
  EXPECT_EQ(part.undo.size(), undo + 1);
  EXPECT_EQ(part.revision, revision + 1);
  // Ids 2 to 6 sit at indices 1 to 5; index 0 lies outside the folder and must stay as it was.
  for (std::size_t i = 1; i < 6; ++i) EXPECT_TRUE(part.state.features[i].suppressed);
  EXPECT_FALSE(part.state.features[0].suppressed);
  ASSERT_TRUE(part.set_folder_suppressed("Five", true).has_value());  // all already suppressed
  EXPECT_EQ(part.undo.size(), undo + 1);
  // A single undo brings back all five features, since the folder was suppressed in one commit.
  part.step(false);
  for (const auto& f : part.state.features) EXPECT_FALSE(f.suppressed);
  EXPECT_EQ(error_of(part.set_folder_suppressed("Six", true)), "there is no folder called Six");
}

}  // namespace
}  // namespace ombric_part::part
