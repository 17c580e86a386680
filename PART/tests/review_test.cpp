// Review provenance, field values with their bound expressions, and derived sources.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "part_fixture.hpp"

namespace ombric_part::part {
namespace {

using namespace ombric_part::testing;
using feature::FeatureKind;

// Each refused call must leave the state equal to the copy taken before the loop. An unknown id is
// reported ahead of a bad author: feature 9 with an empty name still gets the message about the
// missing feature. The accepting name follows the same rule as the author once it is given.
TEST(Review, ProvenanceIsCheckedAndStoredAsPassed) {
  auto part = sketch_extrude_fillet();
  struct Case {
    std::uint64_t id;
    const char* made_by;
    std::optional<std::string> accepted_by;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {9, "ada", std::nullopt, "there is no feature #9"},
      {9, "", std::nullopt, "there is no feature #9"},
      {1, "", std::nullopt, "an author is a name on a single line"},
      {1, " \t ", std::nullopt, "an author is a name on a single line"},
      {1, "ada\n", std::nullopt, "an author is a name on a single line"},
      {1, "ada", "   ", "an author is a name on a single line"},
      {1, "ada", "bob\rcarol", "an author is a name on a single line"},
  };
  const State before = part.state;
  for (const auto& c : cases) {
    const auto done = part.set_provenance(c.id, c.made_by, c.accepted_by);
    // Success maps to an empty optional and failure to its message, so one comparison covers both
    // outcomes.
    EXPECT_EQ(done.has_value() ? std::nullopt : std::optional(done.error()), c.refusal) << c.made_by;
    EXPECT_EQ(part.state, before);
  }
  // Repeating the same call succeeds but adds no undo step, so two calls raise the count by one.
  // The changed call after them brings it to two. The spaces around the name must survive, since
  // the blank check does not trim what is stored.
  const auto undo = part.undo.size();
  ASSERT_TRUE(part.set_provenance(2, "  agent 7 ", std::nullopt).has_value());
  ASSERT_TRUE(part.set_provenance(2, "  agent 7 ", std::nullopt).has_value());
  EXPECT_EQ(part.undo.size(), undo + 1);
  EXPECT_EQ(part.state.provenance.at(2), (review::Provenance{"  agent 7 ", std::nullopt}));
  ASSERT_TRUE(part.set_provenance(2, "agent 7", "ada").has_value());
  EXPECT_EQ(part.state.provenance.at(2), (review::Provenance{"agent 7", "ada"}));
  EXPECT_EQ(part.undo.size(), undo + 2);
}

TEST(Review, FieldValuesCarryTheirExpressions) {
  auto part = Part::new_();
  const auto s = part.add("", FeatureKind());
  auto e = extrude(s, 4);
  // The thin wall is what gives the extrude its second field, thickness. It stays unbound, so its
  // expression is empty.
  e.as<FeatureKind::ExtrudeEnds>()->thin = feature::ThinWall{};
  const auto id = *part.add_bound("", e, {{"distance", "depth + 1 mm"}});
  const auto values = part.field_values(id);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].field.name, "distance");
  EXPECT_EQ(values[0].expression, "depth + 1 mm");
  EXPECT_EQ(values[1].field.name, "thickness");
  EXPECT_EQ(values[1].expression, std::nullopt);
  EXPECT_TRUE(part.field_values(s).empty());  // a sketch without driving dimensions
  // An id without a feature gives an empty list, not an error.
  EXPECT_TRUE(part.field_values(77).empty());
  // A sketch's driving dimensions are its fields.
  FeatureKind sketch;
  // The constraint's key 12 becomes the field name d12, and its length 7 becomes the field's
  // value.
  sketch.as<FeatureKind::Sketch>()->sketch->constraints.insert(12, ombric_sketch::model::Constraint::Length{1, 7});
  const auto dimensioned = *part.add_bound("", sketch, {{"d12", "w / 2"}});
  const auto dims = part.field_values(dimensioned);
  ASSERT_EQ(dims.size(), 1u);
  EXPECT_EQ(dims[0].field, (feature::Field{"d12", 7, feature::Unit::Length}));
  EXPECT_EQ(dims[0].expression, "w / 2");
}

TEST(Review, DerivedSourcesInFeatureOrder) {
  auto part = sketch_extrude_fillet();
  EXPECT_TRUE(part.derived_sources().empty());
  FeatureKind::Derived a;
  a.source_id = "00000000000000aa";
  a.source_path = "parts/base.ombric";
  a.source_hash = 17;
  FeatureKind::Derived b;
  b.source_id = "00000000000000bb";
  const auto first = part.add("", a);
  part.add("", datum(0));
  const auto second = part.add("", b);
  // The datum added between the two is skipped. The second source sets neither path nor hash, so
  // it reports an empty path and 0.
  EXPECT_EQ(part.derived_sources(), (std::vector<derived::Source>{{"00000000000000aa", "parts/base.ombric", first, 17},
                                                                  {"00000000000000bb", "", second, 0}}));
}

}  // namespace
}  // namespace ombric_part::part
