// Part records of built bodies: setters and their refusals, the fall-backs of the queries, the list of
// parts, and the labels of bodies made by splits, named features and anything else.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "part_fixture.hpp"
#include "refused.hpp"

namespace ombric_part::part {
namespace {

using feature::BodyKey;
using feature::FeatureKind;
using parts::Make;
using parts::Material;
using testing::expect_refused;

cadkernel::topo::Solid record_box(double at) {
  return *cadkernel::ops::primitives::make_box({at, 0, 0}, {at + 1, 1, 1});
}

// A box without its last face: an open sheet.
cadkernel::topo::Solid record_sheet(double at) {
  auto s = record_box(at);
  s.faces.pop_back();
  return s;
}

// Import 1 (one box), Boss 2 (an extrude making two boxes), Base | Lid 3 (a split keeping 1.0 and making
// 3.0), Print split 4 (pieces 4.0 and 4.1), Sheet 5 (an open body 5.0), Datum 6 (a reference body 6.0 once
// marked, and an empty body 6.1). The last result lists every body in that order.
struct RecordsPart {
  Part part = Part::new_();
  std::uint64_t import = 0, boss = 0, split = 0, print = 0, sheet = 0, datum = 0;

  RecordsPart() {
    import = part.add("", FeatureKind::Import{});
    boss = part.add("Boss", testing::extrude(1));
    split = part.add("Base | Lid", FeatureKind::Split{});
    print = part.add("", FeatureKind::PrintSplit{});
    sheet = part.add("", FeatureKind::Datum{});
    datum = part.add("", FeatureKind::Datum{});
    const std::vector<BodyKey> keys = {{import, 0}, {boss, 0},  {boss, 1},  {split, 0}, {print, 0},
                                       {print, 1},  {sheet, 0}, {datum, 0}, {datum, 1}};
    std::vector<cadkernel::topo::Solid> solids;
    for (std::size_t i = 0; i < keys.size(); ++i) solids.push_back(record_box(2.0 * static_cast<double>(i)));
    solids[6] = record_sheet(12);
    solids[8] = cadkernel::topo::Solid{};
    const auto bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::move(solids));
    for (const auto& f : part.state.features) {
      FeatureResult r;
      r.feature_id = f.id;
      r.bodies = bodies;
      r.body_keys = keys;
      part.results.push_back(std::move(r));
    }
    part.results[1].new_keys = {{boss, 0}, {boss, 1}};
    part.results[2].new_keys = {{split, 0}};
    part.results[2].changed_keys = {{import, 0}};
  }
  BodyKey key(std::uint64_t feature, std::uint32_t index = 0) const { return {feature, index}; }
};

TEST(BodyLabels, FollowTheFirstRuleThatApplies) {
  RecordsPart p;
  EXPECT_EQ(p.part.body_label(p.key(p.split)), "Lid");
  EXPECT_EQ(p.part.body_label(p.key(p.import)), "Base");
  EXPECT_EQ(p.part.body_label(p.key(p.print, 1)), "Part \u2013 piece 2");
  EXPECT_EQ(p.part.body_label(p.key(p.boss, 0)), "Boss (1)");
  EXPECT_EQ(p.part.body_label(p.key(p.boss, 1)), "Boss (2)");
  EXPECT_EQ(p.part.body_label(p.key(p.sheet)), "Part 7");
  // Not built: the index counts.
  EXPECT_EQ(p.part.body_label(p.key(99, 4)), "Part 5");

  State next = p.part.state;
  next.meta.name = "Bracket";
  next.features.edit(2).name = "Cut";  // no mark: the split names nothing
  p.part.commit(next);
  EXPECT_EQ(p.part.body_label(p.key(p.print, 0)), "Bracket \u2013 piece 1");
  EXPECT_EQ(p.part.body_label(p.key(p.split)), "Cut");
  EXPECT_EQ(p.part.body_label(p.key(p.import)), "Part 1");
  // One new body: the feature's name alone.
  p.part.results[1].new_keys.pop_back();
  next.features.edit(1).name = "Boss";
  p.part.commit(next);
  EXPECT_EQ(p.part.body_label(p.key(p.boss, 1)), "Boss");
  // The split's mark is cut once, and both sides are trimmed.
  next.features.edit(2).name = " Top |  Rest | More ";
  p.part.commit(next);
  EXPECT_EQ(p.part.body_label(p.key(p.split)), "Rest | More");
  EXPECT_EQ(p.part.body_label(p.key(p.import)), "Top");
}

TEST(PartRecords, ListsClosedBodiesThatAreNotReferences) {
  RecordsPart p;
  EXPECT_TRUE(Part::new_().parts().empty());
  ASSERT_TRUE(p.part.set_part_make(p.key(p.datum), Make::Machine).has_value());
  ASSERT_TRUE(p.part.edit_part(p.key(p.datum), [](parts::PartRecord& r) { r.reference = true; }).has_value());
  std::vector<BodyKey> listed;
  for (const auto& info : p.part.parts()) listed.push_back(info.key);
  // Not the open sheet 5.0, the reference 6.0 nor the empty body 6.1.
  const std::vector<BodyKey> expected = {p.key(p.import), p.key(p.boss, 0),  p.key(p.boss, 1),
                                         p.key(p.split),  p.key(p.print, 0), p.key(p.print, 1)};
  EXPECT_EQ(listed, expected);
  const auto first = p.part.parts().front();
  EXPECT_EQ(first, (parts::PartInfo{"Base", std::nullopt, p.key(p.import), Make::Buy}));
  // A body without record, in a part without material.
  EXPECT_EQ(p.part.part_density(p.key(p.boss)), 1.0);
  EXPECT_EQ(p.part.part_make(p.key(p.boss)), Make::Print);
  EXPECT_EQ(p.part.part_make(p.key(77)), Make::Print);
}

TEST(PartRecords, QueriesFallBackOnThePartAndTheFeature) {
  RecordsPart p;
  const BodyKey lid = p.key(p.split);
  EXPECT_EQ(p.part.part_name(lid), "Lid");
  EXPECT_EQ(p.part.part_material(lid), std::nullopt);
  State next = p.part.state;
  next.meta.material = Material{"PLA", 1.24};
  p.part.commit(next);
  EXPECT_EQ(p.part.part_material(lid), (Material{"PLA", 1.24}));
  EXPECT_EQ(p.part.part_density(lid), 1.24);
  ASSERT_TRUE(p.part.set_part_material(lid, Material{"Steel", 7.85}).has_value());
  EXPECT_EQ(p.part.part_density(lid), 7.85);
  EXPECT_EQ(p.part.part_density(p.key(p.boss)), 1.24);
  ASSERT_TRUE(p.part.set_part_name(lid, "  Cover ").has_value());
  EXPECT_EQ(p.part.part_name(lid), "Cover");
  EXPECT_EQ(p.part.parts()[3].name, "Cover");
  // An import's body is bought until a make is set.
  EXPECT_EQ(p.part.part_make(p.key(p.import)), Make::Buy);
  ASSERT_TRUE(p.part.set_part_make(p.key(p.import), Make::Print).has_value());
  EXPECT_EQ(p.part.part_make(p.key(p.import)), Make::Print);

  EXPECT_EQ(p.part.body_index(p.key(p.print, 1)), 5u);
  EXPECT_EQ(p.part.body_index(p.key(p.print, 2)), std::nullopt);
  ASSERT_NE(p.part.part_body(p.key(p.print, 1)), nullptr);
  EXPECT_EQ(p.part.part_body(p.key(p.print, 1)), &(*p.part.results.back().bodies)[5]);
  EXPECT_EQ(p.part.part_body(p.key(p.print, 2)), nullptr);
  EXPECT_EQ(Part::new_().part_body(p.key(1)), nullptr);
}

TEST(PartRecords, RecordsComeAndGoWithTheirSettings) {
  RecordsPart p;
  const State before = p.part.state;
  const auto undo = p.part.undo.size();
  const BodyKey boss = p.key(p.boss);
  ASSERT_TRUE(p.part.set_part_make(boss, Make::Machine).has_value());
  EXPECT_EQ(p.part.state.part_records.at(boss).make, Make::Machine);
  EXPECT_EQ(p.part.undo.size(), undo + 1);
  ASSERT_TRUE(p.part.set_part_make(boss, std::nullopt).has_value());
  EXPECT_FALSE(p.part.state.part_records.contains(boss));
  EXPECT_TRUE(p.part.state == before);
  EXPECT_EQ(p.part.undo.size(), undo + 2);

  // A name of white space only clears the name and shows the label again.
  ASSERT_TRUE(p.part.set_part_name(boss, "Arm").has_value());
  EXPECT_EQ(p.part.part_name(boss), "Arm");
  ASSERT_TRUE(p.part.set_part_name(boss, " \t\u3000").has_value());
  EXPECT_EQ(p.part.part_name(boss), "Boss (1)");
  EXPECT_TRUE(p.part.state == before);

  ASSERT_TRUE(p.part.set_print_orientation(boss, feature::FaceRef{p.boss, 3, {}}).has_value());
  ASSERT_TRUE(p.part.set_part_props(boss, {{"finish", "matte"}, {"rev", "B"}}).has_value());
  ASSERT_TRUE(p.part.set_part_props(boss, {{"rev", "C"}}).has_value());
  const auto& record = p.part.state.part_records.at(boss);
  EXPECT_EQ(record.props, (std::map<std::string, std::string>{{"rev", "C"}}));
  EXPECT_EQ(record.down, (feature::FaceRef{p.boss, 3, {}}));
  // Undo walks back through the record's states.
  ASSERT_TRUE(p.part.step(false));
  EXPECT_EQ(p.part.state.part_records.at(boss).props.size(), 2u);
}

TEST(PartRecords, RefusalsLeaveThePartAlone) {
  RecordsPart p;
  const BodyKey boss = p.key(p.boss);
  const BodyKey gone = p.key(7);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct RecordRefusal {
    const char* what;
    std::function<Done(Part&)> edit;
    std::string sentence;
  };
  const RecordRefusal rows[] = {
      {"line feed at the end", [&](Part& x) { return x.set_part_name(boss, "Arm\n"); },
       "a part's name must be a single line"},
      {"carriage return, before the body check", [&](Part& x) { return x.set_part_name(gone, "A\rB"); },
       "a part's name must be a single line"},
      // The label of a listed part, in another case.
      {"another part's label", [&](Part& x) { return x.set_part_name(boss, "part 8"); },
       "part 8 is taken by another part; pick another name"},
      {"another part's label in full Unicode case", [&](Part& x) { return x.set_part_name(boss, " BASE "); },
       "BASE is taken by another part; pick another name"},
      {"name of a body not built", [&](Part& x) { return x.set_part_name(gone, "Arm"); },
       "no body 7.0 in the last rebuild"},
      {"make of a body not built", [&](Part& x) { return x.set_part_make(gone, Make::Buy); },
       "no body 7.0 in the last rebuild"},
      {"material of a body not built", [&](Part& x) { return x.set_part_material(gone, std::nullopt); },
       "no body 7.0 in the last rebuild"},
      {"material name on two lines",
       [&](Part& x) {
         return x.set_part_material(boss, Material{"PL\nA", 1.2});
       },
       "\"PL\\nA\" must be a single line"},
      {"density not a number",
       [&](Part& x) {
         return x.set_part_material(boss, Material{"PLA", nan});
       },
       "a material's density must be a finite number"},
      {"density infinite",
       [&](Part& x) {
         return x.set_part_material(boss, Material{"PLA", -inf});
       },
       "a material's density must be a finite number"},
      {"print face with an infinite hint",
       [&](Part& x) {
         return x.set_print_orientation(boss, feature::FaceRef{2, 1, feature::Vec3{0, inf, 0}});
       },
       "the print face's hint point must be a finite number"},
      {"print face of a body not built", [&](Part& x) { return x.set_print_orientation(gone, std::nullopt); },
       "no body 7.0 in the last rebuild"},
      {"property of two words",
       [&](Part& x) {
         return x.set_part_props(boss, {{"part number", "1\n2"}});
       },
       "property \u2018part number\u2019 needs a one-word name (letters, digits and _)"},
      {"property value on two lines",
       [&](Part& x) {
         return x.set_part_props(boss, {{"rev", "B\n\"C\""}});
       },
       "\"B\\n\\\"C\\\"\" must be a single line"},
      {"properties of a body not built", [&](Part& x) { return x.set_part_props(gone, {}); },
       "no body 7.0 in the last rebuild"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    expect_refused(p.part, row.edit, row.sentence);
  }
}

TEST(PartRecords, NamesClashOnlyWithListedParts) {
  RecordsPart p;
  // The open sheet is "Part 7" and not a part; the empty body is not a part either.
  ASSERT_TRUE(p.part.set_part_name(p.key(p.boss), "Part 7").has_value());
  EXPECT_EQ(p.part.set_part_name(p.key(p.datum, 1), "part 8").error(),
            "part 8 is taken by another part; pick another name");
  // A body marked as a reference leaves the list, and its name is free.
  ASSERT_TRUE(p.part.set_part_name(p.key(p.datum), "Bolt").has_value());
  EXPECT_EQ(p.part.set_part_name(p.key(p.split), "bolt").error(), "bolt is taken by another part; pick another name");
  ASSERT_TRUE(p.part.edit_part(p.key(p.datum), [](parts::PartRecord& r) { r.reference = true; }).has_value());
  ASSERT_TRUE(p.part.set_part_name(p.key(p.split), "bolt").has_value());
  // A body may keep its own name in another case.
  ASSERT_TRUE(p.part.set_part_name(p.key(p.split), "BOLT").has_value());
  EXPECT_EQ(p.part.part_name(p.key(p.split)), "BOLT");
  // With nothing built every key is refused.
  auto empty = Part::new_();
  EXPECT_EQ(empty.set_part_name({1, 0}, "A").error(), "no body 1.0 in the last rebuild");
}

}  // namespace
}  // namespace ombric_part::part
