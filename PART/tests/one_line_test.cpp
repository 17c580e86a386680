// Texts that the design text keeps on one line are refused with line breaks where they are entered, and
// numbers it could not hold are refused where they are set; a refused edit leaves the part as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/storage.hpp"
#include "part_fixture.hpp"

namespace ombric_part::one_line_test {

using feature::FeatureKind;
using part::Done;
using part::Part;

// Compares unequal to everything, itself included, so the tests look at the refusal sentence and
// never at a stored value.
constexpr double NOT_FINITE = std::numeric_limits<double>::quiet_NaN();
constexpr double ENDLESS = std::numeric_limits<double>::infinity();

// Sketch 1, extrude 2, fillet 3; parameter w, configuration big, folder Ends.
Part one_line_part() {
  // The cases below rely on these ids: feature 2 takes the bound distance, and feature 3 is the
  // fillet that the new folders are asked to hold.
  auto part = testing::sketch_extrude_fillet();
  EXPECT_TRUE(part.set_param("w", "10 mm"));
  const std::vector<std::pair<std::string, std::string>> values = {{"w", "20 mm"}};
  EXPECT_TRUE(part.set_config("big", values));
  EXPECT_TRUE(part.add_folder("Ends", 2, 3));
  return part;
}

TEST(OneLineTexts, LineBreaksAreRefusedWhereEntered) {
  struct LineCase {
    std::string_view label;
    std::function<Done(Part&)> edit;
    std::string_view sentence;
  };
  const std::vector<LineCase> cases = {
      {"parameter value", [](Part& p) { return p.set_param("w", "10\nmm"); }, "\"10\\nmm\" must be a single line"},
      {"new parameter", [](Part& p) { return p.set_param("h", "4 mm\r"); }, "\"4 mm\\r\" must be a single line"},
      {"configuration value",
       [](Part& p) {
         const std::vector<std::pair<std::string, std::string>> values = {{"w", "30\nmm"}};
         return p.set_config("big", values);
       },
       "configuration big: \"30\\nmm\" must be a single line"},
      {"design table cell", [](Part& p) { return p.set_design_table("Configuration,w\nbig,\"30\nmm\"\n"); },
       "line 2: configuration big: \"30\\nmm\" must be a single line"},
      {"bound number", [](Part& p) { return p.bind(2, "distance", "w\n+ 1"); }, "\"w\\n+ 1\" must be a single line"},
      {"new folder", [](Part& p) { return p.add_folder("Cap\nand fillet", 3, 3); },
       "\"Cap\\nand fillet\" must be a single line"},
      {"folder name", [](Part& p) { return p.rename_folder("Ends", "Ends\r\nnew"); },
       "\"Ends\\r\\nnew\" must be a single line"},
      {"material",
       [](Part& p) { return p.transact([](part::State& s) { s.meta.material = parts::Material{"PLA", NOT_FINITE}; }); },
       "the material's density must be a number, not NaN"},
      {"blank folder", [](Part& p) { return p.add_folder(" \t", 3, 3); }, "give the folder a name"},
  };
  for (const auto& c : cases) {
    // A fresh part for each case, so that no edit can affect the outcome of the next one.
    Part part = one_line_part();
    const auto before = part.state;
    // Kept apart from the state: an edit that changed something and put it back would leave an
    // equal state but could still move the revision.
    const auto revision = part.revision;
    const Done done = c.edit(part);
    // Must stop the test here, because reading error() from a result that holds a value is
    // undefined.
    ASSERT_FALSE(done.has_value()) << c.label;
    EXPECT_EQ(done.error(), c.sentence) << c.label;
    EXPECT_EQ(part.state, before) << c.label;
    EXPECT_EQ(part.revision, revision) << c.label;
  }
  // A break inside a binding of a new feature.
  Part part = one_line_part();
  // The extrude is refused together with its binding, not added without it: the part still has its
  // three features.
  const auto added = part.add_bound("", testing::extrude(1), {{"distance", "w\n"}});
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error(), "\"w\\n\" must be a single line");
  EXPECT_EQ(part.state.features.size(), 3u);
}

TEST(OneLineTexts, NumbersTheTextCannotHoldAreRefused) {
  for (const double v : {NOT_FINITE, ENDLESS, -ENDLESS}) {
    FeatureKind kind = testing::hole(5.0, 10.0, 1);
    const FeatureKind before = kind;
    // set_field answers the other way round from Done: a value is the refusal, and an empty
    // optional means the number was taken.
    const auto refusal = kind.set_field("diameter", v);
    ASSERT_TRUE(refusal.has_value());
    // NaN is tested first, because v > 0 is false for it and it would otherwise be expected as
    // "-inf".
    EXPECT_EQ(*refusal, "diameter must be a number, not " + std::string(std::isnan(v) ? "NaN" : v > 0 ? "inf" : "-inf"));
    EXPECT_EQ(kind, before);
  }
  // A binding whose value is not finite fails the feature instead of storing it.
  FeatureKind kind = testing::extrude(1);
  // The product overflows to infinity although both factors are finite, as a computed binding can.
  EXPECT_EQ(kind.set_field("distance", 1e308 * 10), "distance must be a number, not inf");

  // Picks with a hint, a direction or a plane that is not finite.
  FeatureKind::Blend fillet{feature::BlendKind::Fillet, {testing::edge_of(2, 2)}, 1.0};
  feature::EdgeRef hinted = testing::edge_of(2, 2);
  // One coordinate that is not finite is enough to refuse the pick.
  hinted.hint = feature::Vec3{0.0, NOT_FINITE, 0.0};
  const form::Ref edge_pick = form::Ref::Edge{hinted};
  // The braces make a list of one pick from a pointer and a count. If the pick were accepted,
  // value_or would give an empty text and the comparison would fail, rather than an empty optional
  // being read.
  EXPECT_EQ(FeatureKind(fillet).set_picks("edges", {&edge_pick, 1}).value_or(""),
            "edges takes finite numbers, not " + edge_pick.debug());
  FeatureKind::Datum datum;
  feature::Placement::Plane plane;
  plane.plane.origin.z = ENDLESS;
  const form::Ref plane_pick = form::Ref::Placement{plane};
  EXPECT_TRUE(FeatureKind(datum).set_picks("base", {&plane_pick, 1}).has_value());
  // The counterpart with a default plane is accepted, which shows that the refusal above came from
  // the infinite origin and not from the field or the sort of pick.
  const form::Ref fine_pick = form::Ref::Placement{feature::Placement::Plane{}};
  EXPECT_FALSE(FeatureKind(datum).set_picks("base", {&fine_pick, 1}).has_value());
}

}  // namespace ombric_part::one_line_test
