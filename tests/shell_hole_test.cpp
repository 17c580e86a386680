// The armed Hole's centres: clicks on the face, drags, typed coordinates, removing and putting back, and
// the viewport's questions about hole picks, on a built 40 × 30 × 10 block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "support/command_part.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace shell_hole_test {

namespace state = tarnel_fe::state;
namespace command = tarnel_fe::state::command;
namespace document = tarnel_fe::state::document;
namespace engine = tarnel_fe::engine;
namespace ac = tarnel_fe::state::action;
namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;
using document::Item;
using ombric_part::part::Part;
using state::AppState;

constexpr std::string_view kFixedSays =
    "Hole 1 \u00b7 Its sketch's dimensions or relations set this hole's place \u00b7 change them in its position "
    "sketch (\u23ce on it)";

// A tab over a built block with the Hole armed on its top face (z = 10).
struct HoleTab {
  Part part = Part::new_();
  std::uint64_t sketch = 0;
  AppState s;

  HoleTab() {
    sketch = command_support::add_block(part, 0, 0, 40, 30, 10).first;
    command::install(s.seams, nullptr);
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(document::Document::new_(
        "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    s.designs[s.tabs.back().id] = std::make_shared<engine::design::DesignDoc>(engine::design::DesignDoc::unstarted(
        part, tarnel_fe::testing::design_services(std::make_shared<tarnel_fe::testing::DesignScript>())));
    document::Armed armed;
    armed.command = "Hole";
    armed.inputs = std::make_shared<const ombric_core::slots::Fill>(fill_of({face(2)}));
    s.tabs.back().armed = std::move(armed);
  }

  // The face whose outward normal is +Z (2), -X (0) and so on.
  Item face(int which) const {
    const auto& bodies = *part.results.back().bodies;
    for (std::size_t f = 0; f < bodies[0].faces.size(); ++f) {
      const auto ref = part.face_ref(0, f);
      const auto plane = ref ? ombric_part::refs::face_plane(bodies, *ref) : std::unexpected(std::string());
      if (!plane) continue;
      const double n[3] = {plane->normal.x, plane->normal.y, plane->normal.z};
      if (std::abs(n[std::abs(which) % 3] - (which < 0 ? -1.0 : 1.0)) < 1e-9) return command_support::face_item(*ref);
    }
    ADD_FAILURE() << "no such face";
    return {};
  }
  ombric_core::slots::Fill fill_of(std::vector<Item> items) const {
    auto fill = ombric_core::slots::fill("part.hole", items, ombric_core::slots::part_accepts(part));
    EXPECT_TRUE(fill.has_value());
    return fill.value_or(ombric_core::slots::Fill{});
  }
  document::Armed& armed() { return *s.front_doc()->armed; }
  // A click straight down onto (x, y).
  void click(double x, double y) { s.run(ac::PlaceHole{{x, y, 50}, {0, 0, -1}}); }
  void drag(std::size_t hole, double x, double y) { s.run(ac::MoveHole{hole, {x, y, 50}, {0, 0, -1}}); }
  // The centre in world coordinates.
  Vec3 at(std::size_t hole) {
    const auto plane = engine::command::places_plane(part, *armed().inputs);
    const auto& c = armed().centres[hole].at;
    const auto o = plane->origin, x = plane->x_axis, y = plane->y_axis;
    return {o.x + x.x * c[0] + y.x * c[1], o.y + x.y * c[0] + y.y * c[1], o.z + x.z * c[0] + y.z * c[1]};
  }
  std::string last_notice() const { return s.notices.empty() ? std::string() : s.notices.back().text; }
};

bool near(Vec3 a, Vec3 b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.z - b.z) < 1e-9; }

TEST(HoleFlow, ClicksAddCentresAndRemovingOneSaysWhich) {
  HoleTab t;
  t.click(10, 8);
  t.click(31, 22);
  ASSERT_EQ(t.armed().centres.size(), 2u);
  EXPECT_TRUE(near(t.at(0), {10, 8, 10}));
  EXPECT_TRUE(near(t.at(1), {31, 22, 10}));
  for (const auto& c : t.armed().centres) EXPECT_EQ(c.source->kind, 2);
  // A ray along the face misses it and adds nothing.
  t.s.run(ac::PlaceHole{{10, 10, 50}, {1, 0, 0}});
  EXPECT_EQ(t.armed().centres.size(), 2u);
  EXPECT_EQ(t.last_notice(), "Hole \u00b7 the click misses the hole face's plane");

  t.s.run(ac::RemoveHole{0});
  ASSERT_EQ(t.armed().centres.size(), 1u);
  EXPECT_TRUE(near(t.at(0), {31, 22, 10}));
  EXPECT_EQ(t.last_notice(), "Removed hole 1");
  ASSERT_TRUE(t.s.notices.back().button);
  EXPECT_EQ(t.s.notices.back().button->first, "Undo \u2318Z");
  EXPECT_EQ(t.s.notices.back().button->second, ac::Action{ac::Undo{}});
  ASSERT_EQ(t.armed().removed.size(), 1u);
  // The command's own undo puts it back where it was.
  t.s.run(ac::Undo{});
  ASSERT_EQ(t.armed().centres.size(), 2u);
  EXPECT_TRUE(near(t.at(0), {10, 8, 10}));
  // Past the end: nothing.
  t.s.run(ac::RemoveHole{7});
  EXPECT_EQ(t.armed().centres.size(), 2u);
}

TEST(HoleFlow, DragsFollowTheFreeAxesAndRecordOneMove) {
  HoleTab t;
  t.click(10, 10);
  // Free: follows the pointer; the drop records one move.
  t.drag(0, 12, 11);
  t.drag(0, 14, 12);
  EXPECT_TRUE(near(t.at(0), {14, 12, 10}));
  t.s.run(ac::DropHole{});
  ASSERT_EQ(t.armed().moves.size(), 1u);
  EXPECT_EQ(t.armed().moves[0].index, 0u);
  // Put back: the starting centre and no move.
  t.drag(0, 30, 20);
  t.s.run(ac::PutHoleBack{});
  EXPECT_TRUE(near(t.at(0), {14, 12, 10}));
  EXPECT_EQ(t.armed().moves.size(), 1u);
  // Fixed by its sketch: refused once, at the start, and left in place.
  t.armed().centres[0].source = document::CentreSource{0, 5, 0};
  const auto refusals = t.s.refusals;
  t.drag(0, 20, 20);
  t.drag(0, 25, 25);
  EXPECT_EQ(t.s.refusals, refusals + 1);
  EXPECT_EQ(t.last_notice(), kFixedSays);
  EXPECT_TRUE(near(t.at(0), {14, 12, 10}));
  t.s.run(ac::DropHole{});
  EXPECT_EQ(t.armed().moves.size(), 1u);
  // Free along one plane axis only: the other coordinate stays.
  t.armed().centres[0].source = document::CentreSource{1, 5, 0};
  const auto before = t.armed().centres[0].at;
  t.drag(0, 20, 25);
  t.s.run(ac::DropHole{});
  EXPECT_NE(t.armed().centres[0].at[0], before[0]);
  EXPECT_EQ(t.armed().centres[0].at[1], before[1]);
}

TEST(HoleFlow, TypedCoordinatesAsATable) {
  HoleTab t;
  t.click(10, 10);
  // A typed world X with commit is one move; the same value again none.
  t.s.run(ac::SetPlace{.hole = 0, .axis = 0, .value = 25, .commit = true});
  EXPECT_TRUE(near(t.at(0), {25, 10, 10}));
  EXPECT_EQ(t.armed().moves.size(), 1u);
  t.s.run(ac::SetPlace{.hole = 0, .axis = 0, .value = 25, .commit = true});
  EXPECT_EQ(t.armed().moves.size(), 1u);
  EXPECT_FALSE(t.armed().dragging);
  // Without commit the drag stays open until the drop.
  t.s.run(ac::SetPlace{.hole = 0, .axis = 1, .value = 4, .commit = false});
  EXPECT_TRUE(t.armed().dragging);
  t.s.run(ac::DropHole{});
  EXPECT_EQ(t.armed().moves.size(), 2u);
  // Refusals leave the hole where it is.
  struct TypedRow {
    std::uint8_t axis;
    double value;
    std::string says;
  };
  const std::string no_line = "Hole 1 \u00b7 its face holds no line along that axis";
  const TypedRow rows[] = {
      {2, 3.0, no_line},  // the top face holds no line along Z
      {0, std::numeric_limits<double>::infinity(), no_line},
      {0, std::numeric_limits<double>::quiet_NaN(), no_line},
      {7, 1.0, no_line},
  };
  for (const auto& row : rows) {
    const auto was = t.armed().centres[0];
    t.s.run(ac::SetPlace{.hole = 0, .axis = row.axis, .value = row.value, .commit = true});
    EXPECT_EQ(t.last_notice(), row.says) << int(row.axis) << " " << row.value;
    EXPECT_EQ(t.armed().centres[0], was);
    EXPECT_EQ(t.armed().moves.size(), 2u);
  }
  // A hole held by its sketch along X takes no typed X.
  t.armed().centres[0].source = document::CentreSource{0, 5, 1};
  t.s.notices.clear();
  t.s.run(ac::SetPlace{.hole = 0, .axis = 0, .value = 3, .commit = true});
  EXPECT_EQ(t.last_notice(), kFixedSays);
}

TEST(HoleFlow, SketchDrivenHolesAreNotRemovedAndPicksAreAnswered) {
  HoleTab t;
  const Item top = t.face(2);
  const Item side = t.face(0);
  EXPECT_TRUE(command::places_hole(t.s, top));
  EXPECT_FALSE(command::places_hole(t.s, side));
  // No holes yet: another flat face starts them; the held face does not.
  EXPECT_TRUE(command::starts_holes(t.s, side));
  EXPECT_FALSE(command::starts_holes(t.s, top));
  t.click(10, 10);
  EXPECT_FALSE(command::starts_holes(t.s, side));
  // A region of the block's sketch on the top plane is not drilled over.
  ombric_part::region::RegionKey key;
  EXPECT_FALSE(command::drills_over(t.s, Item{Item::Region{t.sketch, key}}));
  EXPECT_FALSE(command::drills_over(t.s, top));

  // Holes from a position sketch stay.
  ombric_core::slots::Fill from_sketch;
  from_sketch.alternative = 1;
  from_sketch.slots.resize(1);
  from_sketch.slots[0].items.emplace_back(
      Item{Item::SketchEntity{{88, ombric_core::selection::item::SketchWhat{
                                       ombric_core::selection::item::SketchWhat::Point{1}}}}},
      ombric_core::slots::By::Selected);
  t.armed().inputs = std::make_shared<const ombric_core::slots::Fill>(from_sketch);
  t.s.run(ac::RemoveHole{0});
  EXPECT_EQ(t.armed().centres.size(), 1u);
  EXPECT_EQ(t.last_notice(),
            "Hole \u00b7 this hole is a point of its sketch \u00b7 delete the point in the sketch, or pick a face");
}

TEST(HoleFlow, AFaceOutOfThePlaneOfTheHolesIsRefused) {
  HoleTab t;
  t.s.tabs.back().selection = {t.face(2)};
  t.click(10, 10);
  command::pick_into_command(t.s, t.face(0));
  EXPECT_EQ(t.armed().centres.size(), 1u);
  EXPECT_TRUE(t.last_notice().starts_with("Hole \u00b7 its holes stay in the plane of ")) << t.last_notice();
}

}  // namespace shell_hole_test
