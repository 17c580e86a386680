// Automatic explode: the spanning tree over the mates, directions, distances, merged steps and the one edit.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/query/explode.hpp"
#include "ombric_assembly/resolve.hpp"
#include "preview_designs.hpp"

namespace ombric_assembly {
namespace {

namespace explode_rig {

namespace fx = preview_fixture;
using cadkernel::math::Vec3;
using model::MateKind;

// A plate [-30, 30]² × [0, 5] with "top" (+z at z 5) and "hole" (its axis, −z); a bracket [0, 10]³ with "bottom"
// (−z) and "top"; bolts of a length along z with "axis" and "under" (the underside of the head, −z).
ombric_part::part::Part plate() {
  return fx::one_body("Plate", cadkernel::ops::primitives::make_box({-30, -30, 0}, {30, 30, 5}).value(),
                      {{"top", fx::plane_connector({0, 0, 5}, {0, 0, 1})}, {"hole", fx::plane_connector({0, 0, 0}, {0, 0, -1})}});
}
ombric_part::part::Part bracket() {
  return fx::one_body("Bracket", cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value(),
                      {{"bottom", fx::plane_connector({5, 5, 0}, {0, 0, -1})}, {"top", fx::plane_connector({5, 5, 10}, {0, 0, 1})},
                       {"hole", fx::plane_connector({5, 5, 10}, {0, 0, 1})}});
}
ombric_part::part::Part bolt(double length) {
  return fx::one_body("Bolt", cadkernel::ops::primitives::make_box({-2, -2, 0}, {2, 2, length}).value(),
                      {{"axis", fx::plane_connector({0, 0, 0}, {0, 0, 1})}, {"under", fx::plane_connector({0, 0, 0}, {0, 0, -1})}});
}

struct Explode : ::testing::Test {
  resolve::Library lib = resolve::Library::new_();
  assembly::Assembly a = assembly::Assembly::new_();
  std::vector<std::pair<std::string, std::string>> ids;

  Explode() {
    hold("plate.part", plate());
    hold("bracket.part", bracket());
    hold("bolt20.part", bolt(20));
    hold("bolt30.part", bolt(30));
  }
  void hold(const std::string& file, const ombric_part::part::Part& part) {
    lib.insert_part(file, part);
    ids.emplace_back(file, part.state.meta.id);
  }
  std::uint64_t place(const std::string& file, Vec3 at, bool fixed = false) {
    std::string id;
    for (const auto& [f, i] : ids)
      if (f == file) id = i;
    const auto instance = a.insert(file, model::Source::Part{id, file, std::nullopt}, fx::frame_at(at)).value();
    if (fixed) (void)a.set_fixed(instance, true);
    return instance;
  }
  static model::ConnRef at(std::uint64_t instance, const char* connector) {
    return model::ConnRef::adhoc({instance}, model::Target::Named{connector});
  }
  std::uint64_t mate(MateKind kind, model::ConnRef x, model::ConnRef y, std::optional<double> value = {}) {
    model::Mate m;
    m.kind = kind;
    m.value = value;
    m.a = std::move(x);
    m.b = std::move(y);
    return a.add_mate(m).value();
  }
  // Concentric on the hole and coincident under the head, the plate's (or bracket's) end first.
  void bolt_into(std::uint64_t base, std::uint64_t b) {
    mate(MateKind::Concentric, at(base, "hole"), at(b, "axis"));
    mate(MateKind::Coincident, at(base, "top"), at(b, "under"));
  }
  const std::vector<model::ExplodeStep>& steps() const { return a.state.explode_steps; }
  // 1.5 × the extent along z of the instances' world box.
  double along_z(std::vector<std::uint64_t> instances) {
    const auto box = query::instances_box(lib, lib.resolve(a).leaves, instances);
    return 1.5 * (box.max.z - box.min.z);
  }
};

void expect_direction(const model::ExplodeStep& step, Vec3 expected) {
  EXPECT_NEAR(step.direction.x, expected.x, 1e-12);
  EXPECT_NEAR(step.direction.y, expected.y, 1e-12);
  EXPECT_NEAR(step.direction.z, expected.z, 1e-12);
}

}  // namespace explode_rig

using namespace explode_rig;

TEST_F(Explode, WithoutMatesEveryStepGoesAndNothingComes) {
  const auto p = place("plate.part", {}, true);
  const auto b = place("bolt20.part", {0, 0, 5});
  (void)a.add_explode_step(std::vector<std::uint64_t>{b}, {0, 0, 1}, 10);
  (void)a.add_explode_step(std::vector<std::uint64_t>{p}, {1, 0, 0}, 10);
  const auto undo = a.undo.size();
  const auto revision = a.revision;
  const auto made = query::auto_explode(a, lib);
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(made->empty());
  EXPECT_TRUE(steps().empty());
  EXPECT_EQ(a.undo.size(), undo + 1);
  EXPECT_EQ(a.revision, revision + 1);
  // Nothing before and nothing planned: no edit at all.
  ASSERT_TRUE(query::auto_explode(a, lib));
  EXPECT_EQ(a.undo.size(), undo + 1);
  EXPECT_EQ(a.revision, revision + 1);
}

TEST_F(Explode, ABoltLeavesThePlateAlongTheHoleAxisOrientedByTheFace) {
  const auto p = place("plate.part", {}, true);
  const auto b = place("bolt20.part", {0, 0, 5});
  bolt_into(p, b);
  const auto next = a.next;
  const auto made = query::auto_explode(a, lib);
  ASSERT_TRUE(made) << made.error();
  ASSERT_EQ(steps().size(), 1u);
  EXPECT_EQ(*made, (std::vector<std::uint64_t>{next}));
  const auto& step = steps()[0];
  EXPECT_EQ(step.id, next);
  EXPECT_EQ(step.instances, (std::vector<std::uint64_t>{b}));
  // The hole's axis points down, the plate's top face up: the bolt goes up by 1.5 × its 20 mm.
  expect_direction(step, {0, 0, 1});
  EXPECT_NEAR(step.distance, 30, 0.1);
  EXPECT_EQ(step.distance, along_z({b}));

  // A second run plans the same step under a new id, as an edit of its own.
  const auto undo = a.undo.size();
  const auto again = query::auto_explode(a, lib);
  ASSERT_TRUE(again);
  ASSERT_EQ(steps().size(), 1u);
  EXPECT_NE(steps()[0].id, step.id);
  EXPECT_EQ(steps()[0].instances, step.instances);
  EXPECT_EQ(steps()[0].direction, step.direction);
  EXPECT_EQ(steps()[0].distance, step.distance);
  EXPECT_EQ(a.undo.size(), undo + 1);
}

TEST_F(Explode, ParallelBoltsShareOneStepWithTheLargestDistance) {
  const auto p = place("plate.part", {}, true);
  std::vector<std::uint64_t> bolts;
  for (int i = 0; i < 4; ++i) {
    bolts.push_back(place(i == 2 ? "bolt30.part" : "bolt20.part", {-20.0 + 12 * i, 0, 5}));
    bolt_into(p, bolts.back());
  }
  ASSERT_TRUE(query::auto_explode(a, lib));
  ASSERT_EQ(steps().size(), 1u);
  auto got = steps()[0].instances;
  std::ranges::sort(got);
  EXPECT_EQ(got, bolts);
  EXPECT_EQ(steps()[0].distance, along_z({bolts[2]}));
  EXPECT_GT(steps()[0].distance, along_z({bolts[0]}));
  expect_direction(steps()[0], {0, 0, 1});
}

TEST_F(Explode, TheDeepestInstanceExplodesFirst) {
  const auto base = place("plate.part", {}, true);
  const auto br = place("bracket.part", {0, 0, 5});
  const auto b = place("bolt20.part", {5, 5, 15});
  mate(MateKind::Coincident, at(base, "top"), at(br, "bottom"));
  mate(MateKind::Concentric, at(br, "hole"), at(b, "axis"));
  ASSERT_TRUE(query::auto_explode(a, lib));
  ASSERT_EQ(steps().size(), 2u);
  EXPECT_EQ(steps()[0].instances, (std::vector<std::uint64_t>{b}));
  EXPECT_EQ(steps()[0].distance, along_z({b}));
  EXPECT_EQ(steps()[1].instances, (std::vector<std::uint64_t>{br, b}));
  expect_direction(steps()[1], {0, 0, 1});
  // The bracket with its bolt spans z 5 to 35.
  EXPECT_NEAR(steps()[1].distance, 45, 0.1);
  EXPECT_EQ(steps()[1].distance, along_z({br, b}));
}

TEST_F(Explode, AGearMateIsFollowedSecondAndItsDirectionComesFromTheBoxes) {
  const auto p = place("plate.part", {}, true);
  const auto g = place("bracket.part", {100, -5, 0});
  mate(MateKind::Gear, at(p, "top"), at(g, "top"), 1.0);
  ASSERT_TRUE(query::auto_explode(a, lib));
  ASSERT_EQ(steps().size(), 1u);
  EXPECT_EQ(steps()[0].instances, (std::vector<std::uint64_t>{g}));
  // Box centres (0, 0, 2.5) and (105, 0, 5), the boxes padded alike on every side.
  const Vec3 d{105, 0, 2.5};
  const Vec3 u = d / d.length();
  EXPECT_NEAR(steps()[0].direction.x, u.x, 1e-4);
  EXPECT_NEAR(steps()[0].direction.y, 0, 1e-12);
  EXPECT_NEAR(steps()[0].direction.z, u.z, 1e-4);
  EXPECT_NEAR(steps()[0].distance, 1.5 * (10 * u.x + 10 * u.z), 0.1);
}

TEST_F(Explode, WithoutAFixedInstanceTheFirstActiveOneIsTheRoot) {
  const auto b = place("bolt20.part", {0, 0, 5});
  const auto p = place("plate.part", {});
  bolt_into(p, b);
  (void)a.set_suppressed(b, true);
  // The bolt is suppressed: the plate is the root and nothing is reached.
  ASSERT_TRUE(query::auto_explode(a, lib));
  EXPECT_TRUE(steps().empty());
  (void)a.set_suppressed(b, false);
  // The bolt first: the plate moves off it, along the bolt's end of the coincident mate ("under", −z).
  ASSERT_TRUE(query::auto_explode(a, lib));
  ASSERT_EQ(steps().size(), 1u);
  EXPECT_EQ(steps()[0].instances, (std::vector<std::uint64_t>{p}));
  expect_direction(steps()[0], {0, 0, -1});
  EXPECT_EQ(steps()[0].distance, along_z({p}));
}

TEST_F(Explode, AMateOnAPatternCopyCountsForItsSeed) {
  const auto p = place("plate.part", {}, true);
  const auto b = place("bolt20.part", {-20, 0, 5});
  const auto pattern = a.add_pattern(std::vector<std::uint64_t>{b}, model::PatternKind::Linear{{1, 0, 0}, 10, 3});
  ASSERT_TRUE(pattern) << pattern.error();
  model::Mate m;
  m.kind = MateKind::Coincident;
  m.a = at(p, "top");
  m.b = model::ConnRef::adhoc({*pattern, 2, b}, model::Target::Named{"under"});
  ASSERT_TRUE(a.add_mate(m));
  ASSERT_TRUE(query::auto_explode(a, lib));
  ASSERT_EQ(steps().size(), 1u);
  EXPECT_EQ(steps()[0].instances, (std::vector<std::uint64_t>{b}));
  expect_direction(steps()[0], {0, 0, 1});
}

TEST_F(Explode, ARefusedEditLeavesTheAssemblyAsItWas) {
  const auto p = place("plate.part", {}, true);
  const auto b = place("bolt20.part", {0, 0, 5});
  bolt_into(p, b);
  (void)a.add_explode_step(std::vector<std::uint64_t>{b}, {1, 0, 0}, 3);
  // A distance bound to a name that no longer exists refuses every edit.
  const auto gap = mate(MateKind::Distance, at(p, "top"), at(b, "under"), 0.0);
  a.state.mate_exprs[gap] = "nosuch + 1 mm";
  const auto before = a.state;
  const auto undo = a.undo.size();
  const auto next = a.next;
  const auto made = query::auto_explode(a, lib);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find("can't be worked out"), std::string::npos) << made.error();
  EXPECT_EQ(a.state, before);
  EXPECT_EQ(a.undo.size(), undo);
  EXPECT_EQ(a.next, next);
}

}  // namespace
}  // namespace ombric_assembly
