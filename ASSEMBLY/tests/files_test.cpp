// Design paths: lexical normalisation, relative forms, free file names, last-known paths and rebasing an
// assembly to another folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <fmt/format.h>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/files.hpp"

namespace ombric_assembly {
namespace {

using assembly::Assembly;
using model::Source;

TEST(FilePaths, NormalizedAndRelativeTables) {
  struct NormRow {
    std::string_view path;
    std::string_view normal;
  };
  // The root keeps a ".." after it: "/a/../.." is "/..", not "/".
  const NormRow norms[] = {
      {"a/./b/../c", "a/c"}, {"../x", "../x"},     {"/a/../..", "/.."}, {"/..", "/.."},   {"", ""},
      {"a/..", ""},          {"./a", "a"},         {"a//b/", "a/b"},    {"/", "/"},       {"../../a/..", "../.."},
      {"/a/./b/.", "/a/b"},  {"a/b/../../..", ".."}, {"//a", "/a"},    {"x.part", "x.part"},
  };
  for (const auto& row : norms) EXPECT_EQ(files::normalized(row.path), row.normal) << row.path;

  struct RelRow {
    std::string_view folder;
    std::string_view path;
    std::optional<std::string_view> relative;
  };
  const RelRow rels[] = {
      {"/p/s", "/p/q/r.part", "../q/r.part"},
      {"/p/q", "/p/q/r.part", "r.part"},
      {"/p/q", "q/r.part", std::nullopt},  // a relative path against an absolute folder
      {"p/q", "/p/q/r.part", std::nullopt},
      {"", "/r.part", std::nullopt},
      {"/p", "", std::nullopt},
      {"", "r.part", "r.part"},
      {"a/b", "", "../.."},
      {"/p/q", "/p/q", ""},
      {"/", "/a/b", "a/b"},
      {"/a/b/c", "/", "../../.."},
      {"/a/bc", "/a/b/x", "../b/x"},  // components, not characters
  };
  for (const auto& row : rels) {
    const auto got = files::relative(row.folder, row.path);
    EXPECT_EQ(got, row.relative ? std::optional<std::string>(*row.relative) : std::nullopt)
        << row.folder << " | " << row.path;
  }
}

// Any normalised absolute path, made relative to any normalised absolute folder and joined back on, is the
// same path again; normalising twice changes nothing.
TEST(FilePaths, RelativeJoinsBackToThePath) {
  std::mt19937_64 rng(1262);
  const std::string_view names[] = {"a", "b", "..", ".", "c.part", "\u00e9"};
  const auto random_path = [&] {
    std::string p = "/";
    for (std::uint64_t k = rng() % 5; k > 0; --k) p += fmt::format("{}/", names[rng() % std::size(names)]);
    return p;
  };
  for (int round = 0; round < 3000; ++round) {
    const auto folder = files::normalized(random_path());
    const auto path = files::normalized(random_path());
    EXPECT_EQ(files::normalized(folder), folder);
    // A leading ".." under the root names no folder to climb from, so those are left out.
    if (folder.starts_with("/..") || path.starts_with("/..")) continue;
    const auto r = files::relative(folder, path);
    ASSERT_TRUE(r) << folder << " | " << path;
    EXPECT_EQ(files::normalized(files::joined(folder, *r)), path) << folder << " | " << path << " | " << *r;
  }
}

TEST(FilePaths, FirstFreeName) {
  const auto taken_of = [](std::set<std::string, std::less<>> taken) {
    return [taken = std::move(taken)](std::string_view p) { return taken.contains(p); };
  };
  EXPECT_EQ(files::first_free("Bracket.part", taken_of({})), "Bracket.part");
  EXPECT_EQ(files::first_free("Bracket.part", taken_of({"Bracket.part", "Bracket 2.part"})), "Bracket 3.part");
  EXPECT_EQ(files::first_free("Plate", taken_of({"Plate"})), "Plate 2");
  EXPECT_EQ(files::first_free("/d/x.tar.gz", taken_of({"/d/x.tar.gz"})), "/d/x.tar 2.gz");
  EXPECT_EQ(files::first_free("/d/.hidden", taken_of({"/d/.hidden"})), "/d/.hidden 2");
  // Only the file name changes, in a folder of its own.
  EXPECT_EQ(files::first_free("parts/v1.0/Arm.part", taken_of({"parts/v1.0/Arm.part"})), "parts/v1.0/Arm 2.part");
}

Assembly files_two_instances() {
  Assembly a;
  a.state.id = "a1";
  a.next = 10;
  for (const std::uint64_t id : {3, 4}) {
    model::Instance i;
    i.id = id;
    i.ordinal = id == 3 ? 1 : 2;
    i.source = Source::part("brk", id == 3 ? "x.part" : "/abs/y.part");
    a.state.instances.push_back(std::move(i));
  }
  return a;
}

TEST(FilePaths, LastPaths) {
  auto a = files_two_instances();
  EXPECT_EQ(a.last_path(3), std::nullopt);
  ASSERT_TRUE(a.set_last_path(3, "/found/x.part"));
  EXPECT_EQ(a.revision, 1u);
  ASSERT_TRUE(a.set_last_path(3, "/found/x.part"));  // the same path again changes nothing
  EXPECT_EQ(a.revision, 1u);
  EXPECT_EQ(a.last_path(3), "/found/x.part");
  struct LastRow {
    std::uint64_t instance;
    std::string_view path;
    std::string_view error;
  };
  const LastRow rows[] = {
      {3, "/a\nb", "\u201c/a\nb\u201d isn't an absolute path on one line"},
      {3, "/a\rb", "\u201c/a\rb\u201d isn't an absolute path on one line"},
      {3, "rel/x.part", "\u201crel/x.part\u201d isn't an absolute path on one line"},
      {3, "", "\u201c\u201d isn't an absolute path on one line"},
      {9, "/x", "no instance 9: /x"},
  };
  for (const auto& row : rows) {
    const auto set = a.set_last_path(row.instance, std::string(row.path));
    ASSERT_FALSE(set) << row.path;
    EXPECT_EQ(set.error(), row.error);
    EXPECT_EQ(a.last_path(3), "/found/x.part");
    EXPECT_EQ(a.revision, 1u);
  }
  ASSERT_TRUE(a.set_last_path(3, std::nullopt));
  EXPECT_EQ(a.last_path(3), std::nullopt);
  EXPECT_EQ(a.revision, 2u);
  ASSERT_TRUE(a.set_last_path(9, std::nullopt));  // forgetting nothing is no change
  EXPECT_EQ(a.revision, 2u);
}

struct FilesTempDir {
  std::filesystem::path root;
  FilesTempDir() {
    root = std::filesystem::temp_directory_path() / fmt::format("ombric_files_{}", std::random_device{}());
    std::filesystem::create_directories(root);
  }
  ~FilesTempDir() { std::filesystem::remove_all(root); }
  std::string put(std::string_view relative_path, std::string_view text) const {
    const auto p = root / relative_path;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
};

TEST(FilePaths, RebasedPathsAndIssues) {
  const FilesTempDir dir;
  const auto top = dir.root.string();
  dir.put("a/x.part", "PART");
  auto a = files_two_instances();
  const auto before = a;
  // x.part from /a to /b becomes ../a/x.part; /abs/y.part stays absolute's relative form and is missing.
  const auto [moved, issues] = a.rebased(top + "/a", top + "/b/");
  EXPECT_EQ(a.state, before.state);
  EXPECT_EQ(moved.state.instances[0].source.path(), "../a/x.part");
  const auto y = files::relative(top + "/b", "/abs/y.part");
  ASSERT_TRUE(y);
  EXPECT_EQ(moved.state.instances[1].source.path(), *y);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0], (files::RebaseIssue{*y, "/abs/y.part does not exist", 4}));

  // Missing x.part in /a: its issue carries the new path.
  const auto [moved2, issues2] = files_two_instances().rebased("/a", "/b");
  ASSERT_EQ(issues2.size(), 2u);
  EXPECT_EQ(issues2[0], (files::RebaseIssue{"../a/x.part", "/a/x.part does not exist", 3}));

  // From a relative folder to an absolute one nothing can be re-expressed: paths are kept.
  const auto [kept, unreachable] = files_two_instances().rebased("rel", "/b");
  EXPECT_EQ(kept.state.instances[0].source.path(), "x.part");
  ASSERT_GE(unreachable.size(), 1u);
  EXPECT_EQ(unreachable[0], (files::RebaseIssue{"x.part", "rel/x.part can't be reached relative to /b", 3}));
}

}  // namespace
}  // namespace ombric_assembly
