// Feature labels, row names numbered by kind, and generated hole names kept in step on commit.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ombric_part/part.hpp"
#include "part_fixture.hpp"

namespace ombric_part::part {
namespace {

using namespace ombric_part::testing;
using feature::FeatureKind;

// A row number counts the rows of the same kind up to and including that row, named ones too.
// "Boss" is the second extrude, so e3 reads "Extrude 3" and not "Extrude 2", while the fillet
// between them starts its own count at 1.
TEST(Names, RowNamesCountTheirKindUpToThemselves) {
  auto part = Part::new_();
  const auto s = part.add("", FeatureKind());
  const auto e1 = part.add("", extrude(s));
  const auto e2 = part.add("Boss", extrude(s));
  const auto f = part.add("", fillet(e1, e2));
  const auto e3 = part.add("", extrude(s));
  EXPECT_EQ(part.row_name(s), "Sketch 1");
  EXPECT_EQ(part.row_name(e1), "Extrude 1");
  EXPECT_EQ(part.row_name(e2), "Boss");
  EXPECT_EQ(part.row_name(e3), "Extrude 3");
  EXPECT_EQ(part.row_name(f), "Fillet 1");
  EXPECT_EQ(part.feature_label(e1), "Extrude");
  EXPECT_EQ(part.feature_label(e2), "Boss");
  // The number outlives the removal: e3 still reads "deleted Extrude 3" afterwards. An id the part
  // never gave out, 99 here, has no kind or number to show and gets the general sentence.
  ASSERT_TRUE(part.remove(e3).has_value());
  EXPECT_EQ(part.feature_label(e3), "deleted Extrude 3");
  EXPECT_EQ(part.row_name(e3), "deleted Extrude 3");
  EXPECT_EQ(part.feature_label(99), "a deleted feature");
}

TEST(Names, GeneratedHoleNames) {
  FeatureKind::SketchHole row;
  row.spec.diameter = 3;
  row.row = feature::HoleRow{3, 5.0, 0.0};
  FeatureKind::SketchHole single;
  single.spec.diameter = 8.325;  // 832.4999… hundredths: rounds down
  struct Case {
    FeatureKind kind;
    std::optional<std::string> name;
  };
  // Sizes are rounded to hundredths and lose trailing zeros: 0.125 is exactly 12.5 hundredths and
  // goes up to 0.13, and -0.004 comes out as 0 with no minus sign. A missing depth leaves out its
  // part of the name, and so does a count of 0 or 1. Kinds other than holes give no name at all.
  const Case cases[] = {
      {hole(5, 12, 4), "\u23005 \u21a712 \u00d74"},
      {hole(6.35, std::nullopt, 1), "\u23006.35"},
      {hole(12.5, 10.0, 2), "\u230012.5 \u21a710 \u00d72"},
      {hole(0.125, -0.001, 0), "\u23000.13 \u21a70"},
      {hole(-0.004, 1.005, 1), "\u23000 \u21a71"},  // 100.49999… hundredths
      {row, "\u23003 \u00d73"},
      {single, "\u23008.32"},
      {extrude(1), std::nullopt},
      {FeatureKind(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.kind.generated_name(), c.name) << c.kind.key();
}

TEST(Names, GeneratedNamesFollowTheHoleUntilTyped) {
  auto part = Part::new_();
  const auto id = part.add("", hole(6.35, std::nullopt, 1));
  // Looks the feature up by id on every call, so each check reads the state left by the latest
  // edit and not a reference taken before it.
  const auto& f = [&]() -> const feature::Feature& { return part.state.features[*part.index(id)]; };
  EXPECT_EQ(f().name, "\u23006.35");
  EXPECT_TRUE(f().name_generated);
  const auto resize = [&](double d) {
    // A failed ASSERT here returns from the lambda only; the test body goes on to its own checks.
    ASSERT_TRUE(part.modify(id, [d](feature::Feature& h) { h.kind.as<FeatureKind::Hole>()->spec.diameter = d; }));
  };
  resize(8);
  EXPECT_EQ(f().name, "\u23008");
  ASSERT_TRUE(part.modify(id, [](feature::Feature& h) { h.name = "Dowel"; }));
  EXPECT_EQ(f().name, "Dowel");
  EXPECT_FALSE(f().name_generated);
  resize(10);
  EXPECT_EQ(f().name, "Dowel");
  // Clearing the name hands it back to the generator. The result shows 10, the diameter set while
  // "Dowel" still stood, so the name is built from the hole as it is now and not restored from an
  // older text.
  ASSERT_TRUE(part.modify(id, [](feature::Feature& h) { h.name.clear(); }));
  EXPECT_EQ(f().name, "\u230010");
  EXPECT_TRUE(f().name_generated);
  // A new name with the flag unchanged is typed; setting the flag in the same edit gives the name back.
  ASSERT_TRUE(part.modify(id, [](feature::Feature& h) { h.name = "Typed"; }));
  EXPECT_EQ(f().name, "Typed");
  EXPECT_FALSE(f().name_generated);
  ASSERT_TRUE(part.modify(id, [](feature::Feature& h) {
    h.name = "Other";
    h.name_generated = true;
  }));
  EXPECT_EQ(f().name, "\u230010");
  // Other kinds keep their names and never carry the flag.
  const auto e = part.add("", extrude(1));
  EXPECT_EQ(part.state.features[*part.index(e)].name, "");
  EXPECT_FALSE(part.state.features[*part.index(e)].name_generated);
}

TEST(Names, SettleWithoutAnEarlierVersion) {
  feature::Feature f;
  f.kind = hole(4, std::nullopt, 1);
  f.name = "Old";
  f.name_generated = true;
  // With no earlier version to compare against, the flag decides: it is set, so "Old" gives way to
  // the name built from the 4 mm hole.
  f.settle_name_after(nullptr);
  EXPECT_EQ(f.name, "\u23004");
  f.kind = extrude(1);
  f.name = "";
  // The kind now has no generated name, so the name stays empty and the flag is dropped.
  f.settle_name_after(nullptr);
  EXPECT_EQ(f.name, "");
  EXPECT_FALSE(f.name_generated);
}

TEST(Names, AnyCommitSettlesNamesLeftUnsettled) {
  // Names a loaded State or a direct write left empty are settled by the next commit, whatever it edits.
  State loaded;
  for (const std::uint64_t id : {1u, 2u}) {
    feature::Feature f;
    f.id = id;
    f.kind = id == 1 ? hole(5, 12, 4) : extrude(1);
    loaded.features.push_back(std::move(f));
  }
  auto part = Part::from_state(loaded, 3);
  EXPECT_EQ(part.state.features[0].name, "");
  // The edit touches feature 2 only, yet the commit also fills in the empty name of the hole in
  // row 0.
  ASSERT_TRUE(part.modify(2, [](feature::Feature& f) { f.name = "Boss"; }).has_value());
  EXPECT_EQ(part.state.features[0].name, "\u23005 \u21a712 \u00d74");
  EXPECT_TRUE(part.state.features[0].name_generated);
  // Written straight into the state, past modify, so nothing settles the name until the next
  // commit.
  part.state.features.edit(0).name = "";
  ASSERT_TRUE(part.modify(2, [](feature::Feature& f) { f.name = "Rib"; }).has_value());
  EXPECT_EQ(part.state.features[0].name, "\u23005 \u21a712 \u00d74");
  // Two steps back for two commits: the direct write between them was not a step of its own.
  part.step(false);
  part.step(false);
  EXPECT_EQ(part.state.features[0].name, "");  // the loaded State, as it was
  part.add("", FeatureKind());
  EXPECT_EQ(part.state.features[0].name, "\u23005 \u21a712 \u00d74");
}

}  // namespace
}  // namespace ombric_part::part
