// Design paths of the assembly document: normalisation, absolute and relative forms, their order, and
// re-pointing instances.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ombric_core/assembly_doc.hpp"

namespace ombric_core::assembly_doc {
namespace {

TEST(DocPaths, NormalizeFoldsDotsSlashesAndUpSteps) {
  // An up step cancels the component before it. In "a/../../b" the first ".." cancels "a", and the
  // second has nothing left to cancel, so it stays in a relative path and gives "../b". Under a
  // root it is dropped: "/../a" becomes "/a". A relative path that folds away entirely becomes the
  // empty text, not ".".
  const std::pair<const char*, const char*> table[] = {
      {"/a/./b//c/", "/a/b/c"}, {"/..", "/"},     {"a/../../b", "../b"}, {"/a/b/../c", "/a/c"},
      {"/../a", "/a"},          {"./a/./b/", "a/b"}, {"", ""},           {"../..", "../.."},
      {"a/..", ""},             {"/a/..", "/"},   {"..//x/../y", "../y"}, {"//a", "/a"},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(normalize(in), out) << in;
}

TEST(DocPaths, RelativeLeadsFromBaseToTarget) {
  const std::tuple<const char*, const char*, const char*> table[] = {
      {"/p/asm", "/p/asm", ""},
      {"/p/asm", "/p/asm/a.part", "a.part"},
      {"/p/asm", "/p/asm/parts/a.part", "parts/a.part"},
      {"/p/asm", "/p/lib/b.part", "../lib/b.part"},
      {"/p/asm", "/q/c.part", "../../q/c.part"},
  };
  // From /p/asm to /q/c.part the two share just the root, so there is one up step for asm and one
  // for p, then q/c.part. Equal paths give the empty text, which callers must handle before
  // joining it.
  for (const auto& [base, target, text] : table) EXPECT_EQ(relative(base, target), text) << base << " " << target;
}

// Random absolute paths over a small alphabet: joining the relative text onto the base leads back to the
// target, whatever the two share.
TEST(DocPaths, RelativeJoinedOntoBaseGivesTheTarget) {
  // The fixed seed and plain modulo draw the same paths on every run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  // "a" and "ab" begin alike as text without being the same component, which would catch a
  // comparison by characters.
  const char* names[] = {"a", "b", "ab", "c.part"};
  const auto make = [&] {
    std::string path;
    // Depth runs from 0 to 3, and depth 0 stands for the root "/".
    const int depth = static_cast<int>(random() % 4);
    for (int i = 0; i < depth; ++i) path += std::string("/") + names[random() % 4];
    return path.empty() ? std::string("/") : path;
  };
  for (int i = 0; i < 500; ++i) {
    const auto base = make();
    const auto target = make();
    const auto text = relative(base, target);
    // When base is "/", the join starts with "//", and normalize folds that too.
    EXPECT_EQ(normalize(text.empty() ? base : base + "/" + text), target) << base << " -> " << target;
    // Normalising twice must equal normalising once, even with a dot step and extra slashes put
    // in.
    EXPECT_EQ(normalize(normalize(base + "/./" + text + "//")), normalize(base + "/" + text));
  }
}

TEST(DocPaths, CanonicalJoinsTheCurrentFolder) {
  const auto before = std::filesystem::current_path();
  const auto scratch = std::filesystem::temp_directory_path() / "ombric_doc_paths_cwd" / "q";
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  // Read back rather than taken from scratch, because the temporary folder may be reached through
  // a symbolic link and the current folder may then be spelled differently.
  const auto here = std::filesystem::current_path().string();
  EXPECT_EQ(canonical("../x.asm"), normalize(here + "/../x.asm"));
  // The same result again, this time with the parent taken by the standard library instead of
  // normalize.
  EXPECT_EQ(canonical("../x.asm"), std::filesystem::current_path().parent_path().string() + "/x.asm");
  EXPECT_EQ(canonical("/p/./q/../x.asm"), "/p/x.asm");
  EXPECT_EQ(canonical(""), "");
  // The current folder belongs to the whole process, so it is put back before its folder is
  // removed and before other tests run.
  std::filesystem::current_path(before);
  std::filesystem::remove_all(scratch.parent_path());
}

TEST(DocPaths, HeldKeysCompareComponentByComponent) {
  const PathOrder less;
  // Neither spelling sorts before the other, so an ordered map takes both for one key. The lookup
  // at the end of this test relies on it.
  EXPECT_FALSE(less("/a//b", "/a/b"));
  EXPECT_FALSE(less("/a/b", "/a//b"));
  EXPECT_TRUE(less("/a/b", "/a/b/c"));
  // As texts "/a-b" sorts first ('-' before '/'); as components "a" comes before "a-b".
  EXPECT_TRUE(less("/a/b", "/a-b"));
  EXPECT_FALSE(less("/a-b", "/a/b"));
  HeldMap held;
  held["/a/b"] = {};
  EXPECT_TRUE(held.contains("/a//b"));
}

// Body `body` of the two-body design d1.
ombric_assembly::model::Source doc_paths_body(std::uint32_t body) {
  // The two bodies share the id d1 and the path two.part; just the second number of the pair tells
  // them apart.
  return ombric_assembly::model::Source::DesignPart{"d1", "two.part", {1, body}, std::nullopt};
}

TEST(DocPaths, SetPathsRepointsAndRemakesGroups) {
  auto a = ombric_assembly::assembly::Assembly::new_();
  ASSERT_TRUE(a.insert("", doc_paths_body(0), {}));
  ASSERT_TRUE(a.insert("", doc_paths_body(1), {}));
  ASSERT_TRUE(a.insert("", ombric_assembly::model::Source::part("d3", "c.part"), {}));
  // The three inserts get the ids 1, 2 and 3 in order, so this names the two bodies and leaves
  // c.part out.
  const std::uint64_t members[] = {1, 2};
  const auto group = a.group_as_designed("Pair", members);

  ASSERT_TRUE(group) << group.error();

  ASSERT_TRUE(set_paths(a, {{1, "lib/two.part"}, {2, "lib/two.part"}}));
  EXPECT_EQ(a.state.instances[0].source.path(), "lib/two.part");
  EXPECT_EQ(a.state.instances[1].source.path(), "lib/two.part");
  EXPECT_EQ(a.state.instances[0].source.id(), "d1");
  EXPECT_EQ(a.state.instances[2].source.path(), "c.part");
  ASSERT_EQ(a.state.groups.size(), 1u);
  EXPECT_EQ(a.state.groups[0].name, "Pair");
  EXPECT_EQ(a.state.groups[0].members, (std::vector<std::uint64_t>{1, 2}));
  // Re-pointing the members dissolves their group and makes it again with the same name and
  // members, but under a new id. An id kept from before the call no longer finds it.
  EXPECT_NE(a.state.groups[0].id, *group);

  // The pairs before the missing id stay applied, each its own step; the group is not made again.
  const auto steps = a.undo.size();
  const auto failed = set_paths(a, {{3, "d.part"}, {42, "e.part"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no instance 42");
  EXPECT_EQ(a.state.instances[2].source.path(), "d.part");
  EXPECT_EQ(a.undo.size(), steps + 1);

  // A path already in place records nothing.
  const auto still = a.undo.size();
  ASSERT_TRUE(set_paths(a, {{3, "d.part"}}));
  EXPECT_EQ(a.undo.size(), still);
}

}  // namespace
}  // namespace ombric_core::assembly_doc
