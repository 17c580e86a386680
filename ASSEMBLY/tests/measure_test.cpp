// Measuring picks on placed parts: world-space items, whole occurrences with everything below them, and
// the sentences of picks that name nothing.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ombric_assembly/measure.hpp"
#include "ombric_assembly/resolve.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using measure::AsmPick;
using ombric_part::measure::RowKind;
using resolve::Path;

// Plates of two 5 mm cubes: one placed at x 100, and a sub-assembly at y 50 holding two more (ids 10, 11).
struct MeasureFiles : OnMemFiles {
  ombric_part::part::Part plate = boxes_design("Plate", 2);
  resolve::Resolved r;

  void SetUp() override {
    files->put("/w/plate.part", plate.text(true));
    auto sub = assembly::Assembly::new_();
    sub.state.instances.push_back(part_instance(10, plate, "plate.part", 1));
    sub.state.instances.push_back(part_instance(11, plate, "plate.part", 2));
    sub.state.instances[1].placement = moved_by(0, 0, 30);
    lib.insert_assembly("frame.asm", sub);
    auto top = assembly::Assembly::new_();
    top.state.instances.push_back(part_instance(1, plate, "plate.part", 3));
    top.state.instances[0].placement = moved_by(100, 0, 0);
    top.state.instances.push_back(sub_instance(3, sub, "frame.asm", 1));
    top.state.instances[1].placement = moved_by(0, 50, 0);
    r = lib.resolve(top);
    ASSERT_TRUE(r.problems.empty()) << r.problems.front().second;
  }

  std::expected<ombric_part::measure::Measurement, std::string> measured(std::vector<AsmPick> picks) {
    return measure::measure(lib, r, picks);
  }
};

std::optional<double> row_of(const ombric_part::measure::Measurement& m, RowKind kind) {
  const auto at = std::ranges::find(m.rows, kind, &ombric_part::measure::Row::kind);
  if (at == m.rows.end()) return std::nullopt;
  return at->value;
}

TEST_F(MeasureFiles, OccurrencePicksTakeEveryBodyBelowThem) {
  struct VolumeCase {
    Path path;
    double volume;
  };
  for (const auto& [path, volume] : {VolumeCase{{3}, 4 * 125.0}, VolumeCase{{}, 6 * 125.0},
                                     VolumeCase{{3, 11}, 2 * 125.0}, VolumeCase{{1}, 2 * 125.0}}) {
    const auto m = measured({{AsmPick::Occurrence{path}}});
    ASSERT_TRUE(m) << m.error();
    ASSERT_TRUE(row_of(*m, RowKind::Volume));
    EXPECT_NEAR(*row_of(*m, RowKind::Volume), volume, 1e-6) << resolve::path_text(path);
  }
}

TEST_F(MeasureFiles, ItemsAreTakenInWorldSpace) {
  // Vertex 0 of the same body in two places: apart by the difference of the placements.
  const auto m = measured({{AsmPick::Vertex{1, 0, {1}}}, {AsmPick::Vertex{1, 0, {3, 11}}}});
  ASSERT_TRUE(m) << m.error();
  const auto expected = std::sqrt(100.0 * 100.0 + 50.0 * 50.0 + 30.0 * 30.0);
  EXPECT_TRUE(std::ranges::any_of(m->rows, [&](const auto& row) { return std::abs(row.value - expected) < 1e-9; }));
  // One face of a cube: 25 mm².
  const auto face = measured({{AsmPick::Face{0, 2, {3, 10}}}});
  ASSERT_TRUE(face) << face.error();
  EXPECT_NEAR(*row_of(*face, RowKind::Area), 25.0, 1e-9);
  const auto edge = measured({{AsmPick::Edge{1, 0, {1}}}});
  ASSERT_TRUE(edge) << edge.error();
  EXPECT_NEAR(edge->rows.front().value, 5.0, 1e-9);
}

TEST_F(MeasureFiles, PicksThatNameNothingAreRefusedInOrder) {
  struct Refusal {
    std::vector<AsmPick> picks;
    std::string sentence;
  };
  const std::vector<Refusal> refusals = {
      {{{AsmPick::Face{0, 0, {3, 7}}}}, "nothing to measure at [3, 7] body 0"},
      {{{AsmPick::Face{2, 0, {1}}}}, "nothing to measure at [1] body 2"},
      {{{AsmPick::Face{0, 0, {3}}}}, "nothing to measure at [3] body 0"},  // a sub-assembly has no bodies
      {{{AsmPick::Vertex{0, 8, {1}}}}, "no such vertex"},
      {{{AsmPick::Face{0, 6, {1}}}}, "no such face"},
      {{{AsmPick::Edge{0, 12, {1}}}}, "no such edge"},
      {{{AsmPick::Occurrence{{9}}}}, "nothing to measure in [9]"},
      {{{AsmPick::Occurrence{{3, 10, 4}}}}, "nothing to measure in [3, 10, 4]"},
      // Of two picks only the failing second is reported.
      {{{AsmPick::Occurrence{{1}}}, {AsmPick::Vertex{0, 99, {3, 10}}}}, "no such vertex"},
      {{{AsmPick::Vertex{0, 99, {3, 10}}}, {AsmPick::Occurrence{{9}}}}, "no such vertex"},
  };
  for (const auto& c : refusals) {
    const auto m = measured(c.picks);
    ASSERT_FALSE(m) << c.sentence;
    EXPECT_EQ(m.error(), c.sentence);
  }
  // Three items: the part library's own refusal passes through.
  const auto three = measured({{AsmPick::Occurrence{{1}}}, {AsmPick::Occurrence{{1}}}, {AsmPick::Occurrence{{1}}}});
  EXPECT_FALSE(three);
}

}  // namespace
}  // namespace ombric_assembly
