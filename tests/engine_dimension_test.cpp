// Sketch dimensions set from the design: plain values and formulas, refusals that leave the part alone,
// one commit per change, and the regions a change made vanish kept for the features that used them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <algorithm>
#include <optional>
#include <string>

#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/region.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace tarnel_fe::engine::params {
namespace {

using C = ombric_sketch::model::Constraint;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

ombric_sketch::model::Entity::Line line_of(const ombric_sketch::model::Sketch& s, std::uint64_t id) {
  return std::get<ombric_sketch::model::Entity::Line>(s.entities.get(id)->kind);
}

std::uint64_t must_add(ombric_sketch::model::Sketch& s, C::Kind kind) {
  auto id = s.add_constraint(C{std::move(kind)});
  if (!id) throw std::runtime_error(id.error());
  return *id;
}

// A 20 × 10 rectangle fixed at the origin, crossed by a fixed vertical line at x = 15 that splits it into
// two regions; an angle between two free lines beside it; an extrusion of the left region.
struct DimensionPart {
  Part part = Part::new_();
  std::uint64_t sketch = 0;
  std::uint64_t extrude = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t angle = 0;
  std::uint64_t relation = 0;
  ombric_part::region::RegionKey left;

  DimensionPart() {
    ombric_sketch::model::Sketch s;
    const auto l1 = s.add_line(0, 0, 20, 0);
    const auto l2 = s.add_line(20, 0, 20, 10);
    const auto l3 = s.add_line(20, 10, 0, 10);
    const auto l4 = s.add_line(0, 10, 0, 0);
    const auto cross = s.add_line(15, -5, 15, 15);
    must_add(s, C::Coincident{line_of(s, l1).end, line_of(s, l2).start});
    must_add(s, C::Coincident{line_of(s, l2).end, line_of(s, l3).start});
    must_add(s, C::Coincident{line_of(s, l3).end, line_of(s, l4).start});
    must_add(s, C::Coincident{line_of(s, l4).end, line_of(s, l1).start});
    relation = must_add(s, C::Horizontal{l1});
    must_add(s, C::Horizontal{l3});
    must_add(s, C::Vertical{l2});
    must_add(s, C::Vertical{l4});
    must_add(s, C::Fixed{line_of(s, l1).start, 0, 0});
    must_add(s, C::Fixed{line_of(s, cross).start, 15, -5});
    must_add(s, C::Fixed{line_of(s, cross).end, 15, 15});
    width = must_add(s, C::Distance{line_of(s, l1).start, line_of(s, l1).end, 20});
    height = must_add(s, C::Distance{line_of(s, l2).start, line_of(s, l2).end, 10});
    const auto a = s.add_line(40, 0, 50, 0);
    const auto b = s.add_line(40, 0, 47, -7);
    must_add(s, C::Coincident{line_of(s, a).start, line_of(s, b).start});
    angle = must_add(s, C::Angle{a, b, -45 * std::numbers::pi / 180});
    sketch = part.add_sketch("", s, {});
    part.rebuild();
    // The region left of the crossing line (the one without the rectangle's right side).
    for (const auto& r : part.results.at(0).regions) {
      if (std::none_of(r.key.pairs.begin(), r.key.pairs.end(), [&](const auto& e) { return e.first == l2; })) left = r.key;
    }
    FeatureKind::Extrude e;
    e.sketch = sketch;
    e.regions = {left};
    e.distance = 5;
    extrude = part.add("", e);
    part.rebuild();
  }

  const ombric_sketch::model::Sketch& drawn() const {
    return *part.state.features[*part.state.find(sketch)].kind.as<FeatureKind::Sketch>()->sketch;
  }
  double value_of(std::uint64_t id) const {
    return std::visit(
        [](const auto& k) -> double {
          if constexpr (requires { k.value; })
            return k.value;
          else
            return std::nan("");
        },
        drawn().constraints.get(id)->kind);
  }
};

TEST(SetDimension, PlainValuesAndTheirRefusalsLeaveThePartAsItWas) {
  DimensionPart f;
  ASSERT_FALSE(f.left.pairs.empty());
  ASSERT_TRUE(f.part.results.at(1).error == std::nullopt) << f.part.results[1].error->message;

  ASSERT_TRUE(set_dimension(f.part, f.sketch, f.height, std::nullopt, 8));
  EXPECT_DOUBLE_EQ(f.value_of(f.height), 8);
  EXPECT_EQ(f.part.undo.size(), 3U);  // two adds and this change

  // A sketch drawn empty has no dimension to set.
  const std::uint64_t blank = f.part.add("", FeatureKind());
  ASSERT_NE(f.part.state.features[*f.part.state.find(blank)].kind.as<FeatureKind::Sketch>(), nullptr);
  const Part before = f.part;
  const double inf = std::numeric_limits<double>::infinity();
  const std::string refused = "Enter a finite positive value (angles may be signed).";
  struct {
    std::uint64_t feature;
    std::uint64_t dimension;
    double value;
    std::string sentence;
  } const cases[] = {
      {f.sketch, f.height, 0.0, refused},
      {f.sketch, f.height, -1.0, refused},
      {f.sketch, f.height, std::nan(""), refused},
      {f.sketch, f.height, inf, refused},
      {f.sketch, f.angle, inf, refused},
      {f.sketch, 9999, 5.0, refused},
      {f.sketch, f.relation, 5.0, refused},  // a relation carries no value
      {blank, f.height, 5.0, refused},
      {99, f.height, 5.0, "no feature #99"},
      {f.extrude, f.height, 5.0, "feature #" + std::to_string(f.extrude) + " is not a sketch"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set_dimension(f.part, c.feature, c.dimension, std::nullopt, c.value), std::unexpected(c.sentence))
        << c.value;
    EXPECT_TRUE(f.part.state == before.state);
    EXPECT_EQ(f.part.undo.size(), before.undo.size());
  }

  // The same value again commits nothing.
  ASSERT_TRUE(set_dimension(f.part, f.sketch, f.height, std::nullopt, 8));
  EXPECT_TRUE(f.part.state == before.state);
  EXPECT_EQ(f.part.undo.size(), before.undo.size());
  EXPECT_EQ(f.part.revision, before.revision);
}

TEST(SetDimension, AnglesKeepTheirSignUnlessTheValueGivesOne) {
  DimensionPart f;
  ASSERT_TRUE(set_dimension(f.part, f.sketch, f.angle, std::nullopt, 30));
  EXPECT_NEAR(f.value_of(f.angle), -30 * std::numbers::pi / 180, 1e-12);
  ASSERT_TRUE(set_dimension(f.part, f.sketch, f.angle, std::nullopt, 45));
  EXPECT_NEAR(f.value_of(f.angle), -45 * std::numbers::pi / 180, 1e-12);

  // Standing at +45°, a value of −30 sets −30.
  DimensionPart g;
  ombric_part::part::State next = g.part.state;
  auto& drawn = *next.features.edit(*next.find(g.sketch)).kind.as<FeatureKind::Sketch>()->sketch;
  auto& kind = std::get<C::Angle>(drawn.constraints.get_mut(g.angle)->kind);
  kind.value = 45 * std::numbers::pi / 180;
  g.part.commit(std::move(next));
  ASSERT_TRUE(set_dimension(g.part, g.sketch, g.angle, std::nullopt, -30));
  EXPECT_NEAR(g.value_of(g.angle), -30 * std::numbers::pi / 180, 1e-12);
}

TEST(SetDimension, AValueTheOtherRelationsCannotMeetIsRefused) {
  DimensionPart f;
  // Pin the rectangle's top right corner: the height is then decided twice.
  ombric_part::part::State next = f.part.state;
  auto& drawn = *next.features.edit(*next.find(f.sketch)).kind.as<FeatureKind::Sketch>()->sketch;
  const auto corner = std::get<ombric_sketch::model::Entity::Line>(drawn.entities.get(drawn.entities.ids[1])->kind).end;
  ASSERT_TRUE(drawn.add_constraint(C{C::Fixed{corner, 20, 10}}));
  f.part.commit(std::move(next));
  const Part before = f.part;
  EXPECT_EQ(set_dimension(f.part, f.sketch, f.height, std::nullopt, 7),
            std::unexpected(std::string("sketch does not solve: Inconsistent")));
  EXPECT_TRUE(f.part.state == before.state);
  EXPECT_EQ(f.part.undo.size(), before.undo.size());
}

TEST(SetDimension, FormulasFollowParametersUntilAPlainValueReplacesThem) {
  DimensionPart f;
  ASSERT_TRUE(f.part.set_param("h", "4 mm"));
  ASSERT_TRUE(set_dimension(f.part, f.sketch, f.height, "h * 2", 0));
  EXPECT_DOUBLE_EQ(f.value_of(f.height), 8);
  ASSERT_NE(f.drawn().expressions.get(f.height), nullptr);
  EXPECT_EQ(*f.drawn().expressions.get(f.height), "h * 2");
  // The parameter now drives the sketch and, through it, the extrusion's body.
  EXPECT_EQ(driven(f.part, "h"), std::vector<std::uint64_t>{f.sketch});

  ASSERT_TRUE(set_dimension(f.part, f.sketch, f.height, std::nullopt, 6));
  EXPECT_DOUBLE_EQ(f.value_of(f.height), 6);
  EXPECT_EQ(f.drawn().expressions.get(f.height), nullptr);

  // A formula the parameters cannot evaluate: the sketch library's sentence, nothing changed.
  const Part before = f.part;
  const auto refused = set_dimension(f.part, f.sketch, f.height, "nope * 2", 0);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("nope"), std::string::npos) << refused.error();
  EXPECT_TRUE(f.part.state == before.state);
}

TEST(SetDimension, ARegionThatVanishesIsKeptUnderEachUsersId) {
  DimensionPart f;
  // Resizing the height keeps every region: nothing is kept.
  ASSERT_TRUE(set_dimension(f.part, f.sketch, f.height, std::nullopt, 12));
  EXPECT_TRUE(f.part.state.sketch_regions->empty());

  const auto was = std::find_if(f.part.results[0].regions.begin(), f.part.results[0].regions.end(),
                                [&](const auto& r) { return r.key == f.left; });
  ASSERT_NE(was, f.part.results[0].regions.end());
  const auto old_region = *was;
  // Narrower than the crossing line's x: the split goes, and with it the region the extrusion used.
  ASSERT_TRUE(set_dimension(f.part, f.sketch, f.width, std::nullopt, 12));
  ASSERT_EQ(f.part.state.sketch_regions->size(), 1U);
  const auto kept = f.part.state.sketch_regions->find({f.extrude, f.left});
  ASSERT_NE(kept, f.part.state.sketch_regions->end());
  EXPECT_EQ(kept->second, old_region);
  // The kept region belongs to the committed state, which undo leaves.
  ASSERT_TRUE(f.part.step(false));
  EXPECT_TRUE(f.part.state.sketch_regions->empty());
}

}  // namespace
}  // namespace tarnel_fe::engine::params
