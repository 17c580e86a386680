#include <gtest/gtest.h>

#include <variant>

#include "cadkernel/integrate.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/samples.hpp"
#include "ombric_assembly/solver.hpp"

namespace samples_tests {

TEST(SampleRobot, BuildsSolvesAndApplies) {
  const auto sample = ombric_assembly::samples::robot();
  ASSERT_TRUE(sample) << sample.error();
  ASSERT_EQ(sample->designs.size(), 3U);
  EXPECT_EQ(sample->designs[0].first, "chassis.part");
  EXPECT_EQ(sample->designs[1].first, "motor.part");
  EXPECT_EQ(sample->designs[2].first, "wheel.part");
  EXPECT_EQ(sample->designs[1].second.state.meta.props.at("purchased"), "true");
  EXPECT_EQ(sample->designs[1].second.state.meta.name, "Motor");
  EXPECT_EQ(sample->key, "robot");
  EXPECT_GE(sample->assembly.state.instances.size(), 5U);
  EXPECT_EQ(sample->assembly.state.mates.size(), 4U);

  // Solved again from the applied state every mate holds, and each wheel keeps its turn.
  auto library = ombric_assembly::resolve::Library::new_();
  for (const auto& [file, part] : sample->designs) library.insert_part(file, part);
  const auto again = ombric_assembly::solver::solve(sample->assembly, library);
  ASSERT_EQ(again.statuses.size(), 4U);
  for (const auto& s : again.statuses) {
    const auto& k = s.state.kind;
    EXPECT_TRUE(s.state.holds() || std::holds_alternative<ombric_assembly::solver::MateState::Inactive>(k) ||
                std::holds_alternative<ombric_assembly::solver::MateState::Driven>(k))
        << s.state.debug();
  }
  EXPECT_EQ(again.total_dof, sample->total_dof);
  for (const auto& s : again.statuses) EXPECT_TRUE(s.state.holds()) << s.state.debug();
  // The two wheels still turn on their motors.
  EXPECT_EQ(again.total_dof, 2U);

  // The wheel: hub, disc and tyre ring less five holes through the disc and the bore through the hub.
  const auto& wheel = sample->designs[2].second;
  ASSERT_FALSE(wheel.results.empty());
  const auto& bodies = *wheel.results.back().bodies;
  ASSERT_EQ(bodies.size(), 1U);
  const double pi = 3.14159265358979323846;
  const double expected = pi * (36 * 8 + 34 * 34 * 3 - 36 * 3 + (1600 - 1156) * 12 - 5 * 36 * 3 - 2.25 * 8);
  EXPECT_NEAR(cadkernel::integrate::solid_integrals_about(bodies[0], {0, 0, 0}).volume, expected, 1e-6 * expected);
}

TEST(SampleRobot, EntryPointsFailingDragsAndAStaleConfiguration) {
  const auto sample = ombric_assembly::samples::robot();
  ASSERT_TRUE(sample) << sample.error();
  auto library = ombric_assembly::resolve::Library::new_();
  for (const auto& [file, part] : sample->designs) library.insert_part(file, part);
  const auto& a = sample->assembly;
  EXPECT_TRUE(ombric_assembly::solver::failing(a, library).empty());

  // The chassis does not move: dragging it, or nothing, changes nothing.
  const std::uint64_t chassis = a.state.instances.front().id;
  const ombric_assembly::solver::Solution empty;
  EXPECT_EQ(ombric_assembly::solver::drag_with(a, library, std::vector<std::uint64_t>{chassis}, {0, 0, 0}, {5, 5, 5}, 8),
            empty);
  EXPECT_EQ(ombric_assembly::solver::drag_with(a, library, {}, {0, 0, 0}, {5, 5, 5}, 8), empty);

  // A wheel turns on its motor: the drag solves its group only, quick, and keeps it on the shaft.
  const auto& wheel = a.state.instances.back();
  const auto step = ombric_assembly::solver::drag_with(a, library, std::vector<std::uint64_t>{wheel.id},
                                                       wheel.placement.o + cadkernel::math::Vec3{0, 30, 0},
                                                       wheel.placement.o + cadkernel::math::Vec3{0, 0, 30}, 8);
  ASSERT_FALSE(step.statuses.empty());
  for (const auto& s : step.statuses) EXPECT_TRUE(s.state.holds()) << s.state.debug();
  EXPECT_TRUE(step.dofs.empty());
  ASSERT_FALSE(step.placements.empty());
  EXPECT_NEAR((step.placements.back().second.o - wheel.placement.o).length(), 0.0, 1e-5);

  // An active configuration that no longer applies: the plain assembly is solved.
  auto stale = a;
  stale.state.active_configuration = "Gone";
  EXPECT_EQ(ombric_assembly::solver::solve(stale, library).statuses, ombric_assembly::solver::solve(a, library).statuses);
}

}  // namespace samples_tests
