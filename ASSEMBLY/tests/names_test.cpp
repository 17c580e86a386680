// Names of placed design files: as_name, the stem and folder names of paths, and names kept stable
// through the state's named_designs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/params.hpp"

namespace ombric_assembly::params {
namespace {

struct Case {
  std::string_view in;
  std::string_view out;
};

TEST(DesignNames, AsName) {
  const Case cases[] = {
      {"Bracket copy", "Bracket_copy"},
      {"2x4", "_2x4"},
      {"Ø8 pin", "_8_pin"},
      {"", "_"},
      {"3D print", "_3D_print"},
      {"_x", "_x"},
      {"a-b.c", "a_b_c"},
      {"日本", "__"},
      {"x\xff", "x_"},
      {"\xe2\x82", "_"},
      {"Plate", "Plate"},
  };
  for (const auto& c : cases) EXPECT_EQ(as_name(c.in), c.out) << c.in;
}

TEST(DesignNames, DesignAndFolderNames) {
  struct Row {
    std::string_view path;
    std::string_view design;
    std::string_view folder;
  };
  const Row rows[] = {
      {"parts/Bracket copy.part", "Bracket_copy", "parts_Bracket_copy"},
      {"parts/Bracket.part", "Bracket", "parts_Bracket"},
      {"../lib/Bracket.part", "Bracket", "lib_Bracket"},
      {"Bracket.part", "Bracket", "Bracket"},
      {"Bracket", "Bracket", "Bracket"},
      {".hidden.part", "_hidden", "_hidden"},
      {".hidden", "_hidden", "_hidden"},
      {"a/b/..", "_", "b_"},
      {"/abs/x/Plate.part", "Plate", "x_Plate"},
      {"a/./Plate.part", "Plate", "a_Plate"},
      {"a/..//Plate.part/", "Plate", "a_Plate"},
      {"./Plate.part", "Plate", "Plate"},
      {"2024/Plate.v2.part", "Plate_v2", "_2024_Plate_v2"},
      {"", "_", "_"},
      {"/", "_", "_"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(design_name(r.path), r.design) << r.path;
    EXPECT_EQ(folder_name(r.path), r.folder) << r.path;
  }
}

model::Instance placing(std::uint64_t id, std::string path) {
  model::Instance i;
  i.id = id;
  i.source = model::Source::part("doc" + std::to_string(id), path);
  return i;
}

using Names = std::vector<std::pair<std::string, std::string>>;

TEST(DesignNames, PlacedDesignsOncePartsOnly) {
  std::vector<model::Instance> instances{placing(1, "a.part"), placing(2, "b.part"), placing(3, "a.part")};
  model::Instance sub;
  sub.id = 4;
  sub.source = model::Source::Sub{"s", "arm.asm", true};
  instances.push_back(sub);
  model::Instance body;
  body.id = 5;
  body.source = model::Source::DesignPart{"d", "multi.part", {3, 1}, std::nullopt};
  instances.push_back(body);
  EXPECT_EQ(assembly::State::placed_designs(instances), (std::vector<std::string>{"a.part", "b.part", "multi.part"}));
}

TEST(DesignNames, SameStemInTwoFolders) {
  assembly::State s;
  s.instances = {placing(1, "parts/Bracket.part"), placing(2, "spare/Bracket.part"), placing(3, "parts/Bracket.part")};
  EXPECT_EQ(s.design_names(), (Names{{"parts/Bracket.part", "Bracket"}, {"spare/Bracket.part", "spare_Bracket"}}));
  // A third whose folder name is taken as well counts up from 2.
  s.instances.push_back(placing(4, "other/spare/Bracket.part"));
  EXPECT_EQ(s.design_names().back(),
            (std::pair<std::string, std::string>{"other/spare/Bracket.part", "spare_Bracket_2"}));
}

TEST(DesignNames, KeptNamesStayWhileTheyFit) {
  assembly::State s;
  s.instances = {placing(1, "parts/Bracket.part")};
  s.named_designs = {{"Bracket_7", "parts/Bracket.part"}};
  EXPECT_EQ(s.design_names(), (Names{{"parts/Bracket.part", "Bracket_7"}}));
  s.named_designs = {{"parts_Bracket_12", "parts/Bracket.part"}};
  EXPECT_EQ(s.design_names(), (Names{{"parts/Bracket.part", "parts_Bracket_12"}}));
  // Suffixes below 2, not decimal, past 32 bits or not an identifier do not fit: the file is named afresh.
  for (const char* stale :
       {"Bracket_1", "Bracket_0", "Bracket_x", "Bracket_4294967296", "Bracket_", "Bracket_+5", "Plate", "bracket"}) {
    s.named_designs = {{stale, "parts/Bracket.part"}};
    EXPECT_EQ(s.design_names(), (Names{{"parts/Bracket.part", "Bracket"}})) << stale;
  }
  s.named_designs = {{"Bracket_4294967295", "parts/Bracket.part"}};
  EXPECT_EQ(s.design_names().front().second, "Bracket_4294967295");
}

TEST(DesignNames, KeptNamesTakeTheirNamesFirst) {
  assembly::State s;
  // The second file keeps "Bracket"; the first, named afresh, must step aside to its folder name.
  s.instances = {placing(1, "parts/Bracket.part"), placing(2, "spare/Bracket.part")};
  s.named_designs = {{"Bracket", "spare/Bracket.part"}};
  EXPECT_EQ(s.design_names(), (Names{{"parts/Bracket.part", "parts_Bracket"}, {"spare/Bracket.part", "Bracket"}}));
  // A name kept for a file no longer placed is free again.
  s.named_designs = {{"Bracket", "gone/Bracket.part"}};
  EXPECT_EQ(s.design_names(), (Names{{"parts/Bracket.part", "Bracket"}, {"spare/Bracket.part", "spare_Bracket"}}));
  // Two kept names for one file: the first in name order.
  s.instances = {placing(1, "parts/Bracket.part")};
  s.named_designs = {{"Bracket_3", "parts/Bracket.part"}, {"Bracket_2", "parts/Bracket.part"}};
  EXPECT_EQ(s.design_names(), (Names{{"parts/Bracket.part", "Bracket_2"}}));
}

TEST(DesignNames, NamesAreDistinctAndUsable) {
  // Many files of one stem in folders that repeat: every name is an identifier and no two are equal.
  assembly::State s;
  for (std::uint64_t i = 0; i < 40; ++i)
    s.instances.push_back(placing(i + 1, "f" + std::to_string(i % 4) + "/" + std::to_string(i / 4) + "/Part.part"));
  s.named_designs = {{"Part_5", "f1/0/Part.part"}, {"Part_1", "f2/0/Part.part"}};
  const auto names = s.design_names();
  ASSERT_EQ(names.size(), 40u);
  std::set<std::string> seen;
  for (const auto& [file, name] : names) {
    EXPECT_TRUE(ombric_part::params::is_name(name)) << name;
    EXPECT_TRUE(seen.insert(name).second) << name;
  }
  EXPECT_EQ(names[1].second, "Part_5");
}

}  // namespace
}  // namespace ombric_assembly::params
