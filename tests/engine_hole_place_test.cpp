// Where a Hole command's holes go, on the filleted box with blocks beside it and a tilted position sketch:
// the sketch of the second way, the plane of the holes, places in model space, what a sketch offers,
// clicks on the face and moves onto the plane, faces sharing the first face's plane, and world coordinates
// typed for a place.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/hole.hpp"

namespace engine_hole_place_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
namespace hole = tarnel_fe::engine::hole;
using cadkernel::math::Vec3;
using command::Item;
using command::Place;
using command_support::face_item;
using ombric_core::form::WorldAxis;
using ombric_sketch::model::Constraint;
using ombric_sketch::plane::SketchPlane;
using SketchWhat = ombric_core::selection::item::SketchWhat;

constexpr std::string_view CLICK_ON_FACE = "Click on the face where each hole goes";

Vec3 world(ombric_sketch::plane::Vec3 v) { return {v.x, v.y, v.z}; }

SketchPlane plane_through(Vec3 origin, Vec3 normal, Vec3 x) {
  return *SketchPlane::new_({origin.x, origin.y, origin.z}, {normal.x, normal.y, normal.z}, {x.x, x.y, x.z});
}

// A block standing on the plane, as a body of its own.
void add_block_on(ombric_part::part::Part& part, const SketchPlane& plane, double x0, double y0, double x1, double y1,
                  double depth) {
  command_support::add_block_at(part, fk::Placement{fk::Placement::Plane{plane}}, x0, y0, x1, y1, depth);
}

// The filleted 40 × 30 × 10 box (top face at z = 10), blocks standing apart from it whose tops lie
// 0.00005, 0.001 and 0 above that plane, a block resting on the plane z = 10, and a position sketch on a
// tilted plane with a free point and one held in x.
struct HoleSite : command_support::FilletedBox {
  SketchPlane tilted = plane_through({5, -3, 2}, {0, 0.6, 0.8}, {1, 0, 0});
  std::uint64_t positions = 0;
  std::uint64_t free_point = 0;
  std::uint64_t held_point = 0;

  HoleSite() {
    const SketchPlane ground = plane_through({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    add_block_on(part, ground, 100, 0, 110, 10, 10.00005);
    add_block_on(part, ground, 200, 0, 210, 10, 10.001);
    add_block_on(part, ground, 300, 0, 310, 10, 10);
    add_block_on(part, plane_through({0, 0, 10}, {0, 0, 1}, {1, 0, 0}), 400, 0, 410, 10, 10);
    ombric_sketch::model::Sketch s;
    free_point = s.add_point(3, 4);
    held_point = s.add_point(7, 2);
    EXPECT_TRUE(s.add_constraint(Constraint::HorizontalDistance{0, held_point, 7}));
    positions = part.add_sketch("", std::move(s), fk::Placement{fk::Placement::Plane{tilted}});
    part.rebuild();
  }

  // The face of the current bodies whose centroid and outward normal are these.
  Item face_at(Vec3 centre, Vec3 normal) const {
    const auto& bodies = *part.results.back().bodies;
    for (std::size_t b = 0; b < bodies.size(); ++b)
      for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
        const auto ref = part.face_ref(b, f);
        if (!ref) continue;
        const auto plane = ombric_part::refs::face_plane(bodies, *ref);
        if (!plane || (world(plane->normal) - normal).length() > 1e-9) continue;
        if ((ombric_part::refs::face_centre(bodies[b], f) - centre).length() < 1e-6) return face_item(*ref);
      }
    ADD_FAILURE() << "no face at " << centre.x << " " << centre.y << " " << centre.z;
    return {};
  }
  Item top() const { return face_at({20, 15, 10}, {0, 0, 1}); }

  ombric_core::slots::Fill fill_of(std::vector<Item> items) const {
    auto fill = ombric_core::slots::fill("part.hole", items, ombric_core::slots::part_accepts(part));
    EXPECT_TRUE(fill.has_value());
    return fill.value_or(ombric_core::slots::Fill{});
  }
  ombric_core::slots::Fill sketch_fill() const { return fill_of(command::sketch_points(part, positions)); }
};

Item point_of(std::uint64_t sketch, std::uint64_t point) {
  return Item{Item::SketchEntity{{sketch, SketchWhat{SketchWhat::Point{point}}}}};
}

Vec3 on(const SketchPlane& plane, Place place) {
  return world(plane.origin) + world(plane.x_axis) * place.first + world(plane.y_axis) * place.second;
}

TEST(HolePlacement, PositionSketchOnlyOnTheSecondWay) {
  const HoleSite site;
  auto fill = site.sketch_fill();
  EXPECT_EQ(fill.alternative, 1u);
  EXPECT_EQ(command::hole_sketch(fill), (std::pair<bool, std::uint64_t>{true, site.positions}));
  // The same sketch points in a fill of the face way name no sketch.
  fill.alternative = 0;
  EXPECT_EQ(command::hole_sketch(fill), (std::pair<bool, std::uint64_t>{false, 0}));
  EXPECT_EQ(command::hole_sketch(site.fill_of({site.top()})), (std::pair<bool, std::uint64_t>{false, 0}));
  // A whole sketch entity is not a point; the first point names the sketch.
  ombric_core::slots::Fill mixed;
  mixed.alternative = 1;
  mixed.slots.resize(2);
  mixed.slots[0].items.emplace_back(Item{Item::SketchEntity{{77, SketchWhat{SketchWhat::Entity{3}}}}},
                                    ombric_core::slots::By::Selected);
  mixed.slots[1].items.emplace_back(point_of(88, 1), ombric_core::slots::By::Selected);
  mixed.slots[1].items.emplace_back(point_of(99, 2), ombric_core::slots::By::Selected);
  EXPECT_EQ(command::hole_sketch(mixed), (std::pair<bool, std::uint64_t>{true, 88}));
}

TEST(HolePlacement, PlaneOfTheHoles) {
  const HoleSite site;
  const auto on_top = command::places_plane(site.part, site.fill_of({site.top()}));
  ASSERT_TRUE(on_top);
  EXPECT_EQ(world(on_top->normal), (Vec3{0, 0, 1}));
  EXPECT_NEAR(on_top->origin.z, 10, 1e-12);

  const auto on_sketch = command::places_plane(site.part, site.sketch_fill());
  ASSERT_TRUE(on_sketch);
  for (const auto& [got, want] : {std::pair{on_sketch->origin, site.tilted.origin},
                                  std::pair{on_sketch->x_axis, site.tilted.x_axis},
                                  std::pair{on_sketch->y_axis, site.tilted.y_axis},
                                  std::pair{on_sketch->normal, site.tilted.normal}})
    EXPECT_LT((world(got) - world(want)).length(), 1e-12);

  // A rounded corner is no plane; a fill with nothing in it has none either.
  const auto corner = site.face_where([](Vec3 p) { return p.x < 5 + 1e-9 && p.y < 5 + 1e-9; });
  ASSERT_TRUE(corner);
  const auto round = face_item(*site.part.face_ref(0, *corner));
  auto round_fill = site.fill_of({site.top()});
  round_fill.slots[0].items[0].first = round;
  EXPECT_EQ(command::places_plane(site.part, round_fill), std::nullopt);
  auto empty = site.sketch_fill();
  for (auto& slot : empty.slots) slot.items.clear();
  EXPECT_EQ(command::places_plane(site.part, empty), std::nullopt);
  EXPECT_TRUE(command::hole_places(site.part, empty, std::vector<Place>{{1, 2}}).empty());
}

TEST(HolePlacement, PlacesInModelSpace) {
  const HoleSite site;
  std::mt19937 random(159);
  std::uniform_real_distribution<double> coordinate(-50, 50);
  std::vector<Place> places;
  for (int i = 0; i < 50; ++i) places.emplace_back(coordinate(random), coordinate(random));
  const auto tilted = command::hole_places(site.part, site.sketch_fill(), places);
  ASSERT_EQ(tilted.size(), places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    // The sketch's own plane: the point lies on it at the place's coordinates.
    const Vec3 d = tilted[i] - world(site.tilted.origin);
    EXPECT_NEAR(d.dot(world(site.tilted.normal)), 0, 1e-9);
    EXPECT_NEAR(d.dot(world(site.tilted.x_axis)), places[i].first, 1e-9);
    EXPECT_NEAR(d.dot(world(site.tilted.y_axis)), places[i].second, 1e-9);
  }
  const auto on_top = command::hole_places(site.part, site.fill_of({site.top()}), places);
  ASSERT_EQ(on_top.size(), places.size());
  for (const Vec3 p : on_top) EXPECT_NEAR(p.z, 10, 1e-9);
}

TEST(HolePlacement, WhatAPositionSketchOffers) {
  const HoleSite site;
  const auto [places, points] = command::sketch_places(site.part, site.positions);
  EXPECT_EQ(places, (std::vector<Place>{{3, 4}, {7, 2}}));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0], (command::PlacePoint{site.free_point, 1, 1}));
  EXPECT_EQ(points[1], (command::PlacePoint{site.held_point, 0, 1}));
  EXPECT_EQ(command::sketch_points(site.part, site.positions),
            (std::vector<Item>{point_of(site.positions, site.free_point), point_of(site.positions, site.held_point)}));
  // The box's sketch outline has no standalone points; the extrude is no sketch.
  EXPECT_TRUE(command::sketch_places(site.part, site.sketch).first.empty());
  EXPECT_TRUE(command::sketch_places(site.part, site.box).first.empty());
  EXPECT_TRUE(command::sketch_places(site.part, site.box).second.empty());
  EXPECT_TRUE(command::sketch_points(site.part, site.box).empty());
}

TEST(HolePlacement, ClicksOnTheFace) {
  const HoleSite site;
  const Item top = site.top();
  const auto fill = site.fill_of({top});
  const auto plane = command::places_plane(site.part, fill);
  ASSERT_TRUE(plane);
  struct Click {
    Vec3 from;
    Vec3 direction;
    Vec3 lands;
  };
  const Click clicks[] = {
      {{12, 9, 50}, {0, 0, -1}, {12, 9, 10}},
      {{12 - 8, 9 + 4, 10 + 20}, {0.4, -0.2, -1}, {12, 9, 10}},
      // Near the middle: snapped onto the face's centre.
      {{20.3, 15.2, 50}, {0, 0, -1}, {20, 15, 10}},
  };
  for (const auto& c : clicks) {
    const auto place = command::hole_centre(site.part, top, c.from, c.direction);
    ASSERT_TRUE(place) << place.error();
    EXPECT_LT((on(*plane, *place) - c.lands).length(), 1e-9) << c.lands.x << " " << c.lands.y;
    // Moving a hole of a face-placed command lands the same way.
    EXPECT_EQ(command::place_at(site.part, fill, c.from, c.direction), place);
  }
  EXPECT_EQ(command::hole_centre(site.part, command_support::edge_item(*site.part.edge_ref(0, 0)), {12, 9, 50},
                                 {0, 0, -1}),
            std::unexpected(std::string(CLICK_ON_FACE)));
  // The face form's own sentence for a ray along the face is passed on.
  const auto along = command::hole_centre(site.part, top, {12, 9, 10}, {1, 0, 0});
  ASSERT_FALSE(along);
  EXPECT_NE(along.error(), CLICK_ON_FACE);
}

TEST(HolePlacement, MovesOntoTheSketchPlane) {
  const HoleSite site;
  const auto fill = site.sketch_fill();
  std::mt19937 random(174);
  std::uniform_real_distribution<double> coordinate(-30, 30);
  for (int i = 0; i < 20; ++i) {
    const Vec3 hit{coordinate(random), coordinate(random), coordinate(random)};
    const Vec3 direction = Vec3{coordinate(random), coordinate(random), -40}.unit();
    const auto place = command::place_at(site.part, fill, hit, direction);
    ASSERT_TRUE(place) << place.error();
    // The moved place lies on the ray and on the sketch's plane.
    const Vec3 p = on(site.tilted, *place);
    EXPECT_NEAR((p - world(site.tilted.origin)).dot(world(site.tilted.normal)), 0, 1e-9);
    EXPECT_LT((p - hit).cross(direction).length(), 1e-9);
  }
  // A ray along the plane never meets it; without a plane there is nowhere to go.
  EXPECT_EQ(command::place_at(site.part, fill, {0, 0, 0}, world(site.tilted.x_axis)),
            std::unexpected(std::string(CLICK_ON_FACE)));
  ombric_core::slots::Fill nothing;
  EXPECT_EQ(command::place_at(site.part, nothing, {0, 0, 0}, {0, 0, -1}), std::unexpected(std::string(CLICK_ON_FACE)));
}

TEST(HolePlacement, FacesSharingTheFirstFacesPlane) {
  const HoleSite site;
  const Item top = site.top();
  struct Shared {
    const char* what;
    Item clicked;
    bool want;
  };
  const Shared cases[] = {
      {"itself", top, true},
      {"a block level with it", site.face_at({305, 5, 10}, {0, 0, 1}), true},
      {"0.00005 above", site.face_at({105, 5, 10.00005}, {0, 0, 1}), true},
      {"0.001 above", site.face_at({205, 5, 10.001}, {0, 0, 1}), false},
      {"in the plane, facing down", site.face_at({405, 5, 10}, {0, 0, -1}), false},
      {"a block's top higher up", site.face_at({405, 5, 20}, {0, 0, 1}), false},
      {"the box's bottom", site.face_at({20, 15, 0}, {0, 0, -1}), false},
      {"a side", site.face_at({20, 0, 5}, {0, -1, 0}), false},
      {"an edge", command_support::edge_item(*site.part.edge_ref(0, 0)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(command::coplanar(site.part, top, c.clicked), c.want) << c.what;
  EXPECT_FALSE(command::coplanar(site.part, command_support::edge_item(*site.part.edge_ref(0, 0)), top));
}

TEST(HoleCoordinates, TypedWorldCoordinates) {
  const SketchPlane xy = plane_through({1, 2, 3}, {0, 0, 1}, {1, 0, 0});
  // Normal +X: the plane's x runs along world Y, its y along world Z.
  const SketchPlane side = plane_through({2, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ASSERT_EQ(world(side.y_axis), (Vec3{0, 0, 1}));
  struct Typed {
    const char* what;
    SketchPlane plane;
    WorldAxis axis;
    Place place;
    double value;
    std::optional<Place> want;
  };
  const Typed cases[] = {
      {"XY, X moves x only", xy, WorldAxis::X, {4, 5}, 10, Place{9, 5}},
      {"XY, Y moves y only", xy, WorldAxis::Y, {4, 5}, 10, Place{4, 8}},
      {"XY, Z is along the normal", xy, WorldAxis::Z, {4, 5}, 10, std::nullopt},
      {"side, Y keeps world Z", side, WorldAxis::Y, {3, 4}, 7, Place{7, 4}},
      {"side, Z keeps world Y", side, WorldAxis::Z, {3, 4}, 9, Place{3, 9}},
      {"side, X is along the normal", side, WorldAxis::X, {3, 4}, 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(hole::with_coordinate(c.plane, c.axis, c.place, c.value), c.want) << c.what;
}

// Random planes: a typed coordinate lands where it was typed, and the companion axis (the other of the two
// axes most nearly in the plane, or the lower of them for the axis along the normal) keeps its coordinate.
TEST(HoleCoordinates, TypedCoordinateHoldsOnRandomPlanes) {
  std::mt19937 random(33114);
  std::uniform_real_distribution<double> any(-1, 1);
  std::uniform_real_distribution<double> coordinate(-100, 100);
  const auto component = [](Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
  int solved = 0;
  for (int i = 0; i < 300; ++i) {
    const Vec3 normal = Vec3{any(random), any(random), any(random)}.unit();
    const auto plane = SketchPlane::new_({coordinate(random), coordinate(random), coordinate(random)},
                                         {normal.x, normal.y, normal.z}, {any(random), any(random), any(random)});
    if (!plane) continue;
    const Vec3 n = world(plane->normal);
    int along_normal = 0;
    for (int a = 1; a < 3; ++a)
      if (std::abs(component(n, a)) > std::abs(component(n, along_normal))) along_normal = a;
    for (int a = 0; a < 3; ++a) {
      int companion = 0;
      if (a == along_normal) {
        companion = along_normal == 0 ? 1 : 0;
      } else {
        companion = 3 - a - along_normal;
      }
      const Place place{coordinate(random), coordinate(random)};
      const double value = coordinate(random);
      const auto moved = hole::with_coordinate(*plane, WorldAxis(static_cast<WorldAxis::Value>(a)), place, value);
      if (!moved) continue;
      ++solved;
      const Vec3 before = on(*plane, place);
      const Vec3 after = on(*plane, *moved);
      EXPECT_NEAR(component(after, a), value, 1e-9) << i << " " << a;
      EXPECT_NEAR(component(after, companion), component(before, companion), 1e-9) << i << " " << a;
    }
  }
  EXPECT_GT(solved, 800);
}

TEST(HoleCoordinates, TypeableOnlyWhereThePlaceMayMove) {
  const SketchPlane xy = plane_through({1, 2, 3}, {0, 0, 1}, {1, 0, 0});
  const SketchPlane side = plane_through({2, 0, 0}, {1, 0, 0}, {0, 1, 0});
  // Turned 30° about Z: a world X typed moves the place along both of its axes.
  const SketchPlane turned = plane_through({0, 0, 0}, {0, 0, 1}, {std::cos(std::numbers::pi / 6), std::sin(std::numbers::pi / 6), 0});
  // Tilted about X: typing Z keeps world X, so only the plane's y moves.
  const SketchPlane tilted = plane_through({5, -3, 2}, {0, 0.6, 0.8}, {1, 0, 0});
  const std::pair<bool, bool> both{true, true};
  const std::pair<bool, bool> x_held{false, true};
  const std::pair<bool, bool> y_held{true, false};
  struct Typeable {
    const char* what;
    SketchPlane plane;
    WorldAxis axis;
    std::pair<bool, bool> free;
    bool want;
  };
  const Typeable cases[] = {
      {"XY, X free", xy, WorldAxis::X, both, true},
      {"XY, X held in x", xy, WorldAxis::X, x_held, false},
      {"XY, Y held in x", xy, WorldAxis::Y, x_held, true},
      {"XY, Y held in y", xy, WorldAxis::Y, y_held, false},
      {"XY, Z never", xy, WorldAxis::Z, both, false},
      {"side, Y held in x", side, WorldAxis::Y, x_held, false},
      {"side, Z held in x", side, WorldAxis::Z, x_held, true},
      {"side, X never", side, WorldAxis::X, both, false},
      {"turned, X free", turned, WorldAxis::X, both, true},
      {"turned, X held in x", turned, WorldAxis::X, x_held, false},
      {"turned, X held in y", turned, WorldAxis::X, y_held, false},
      {"tilted, Z held in x", tilted, WorldAxis::Z, x_held, true},
      {"tilted, Z held in y", tilted, WorldAxis::Z, y_held, false},
      {"tilted, Y held in x", tilted, WorldAxis::Y, x_held, true},
      {"tilted, X held in x", tilted, WorldAxis::X, x_held, false},
      {"held in both", xy, WorldAxis::X, {false, false}, false},
  };
  for (const auto& c : cases) {
    for (const Place& place : {Place{0, 0}, Place{4, -7}, Place{1e4, 3e3}})
      EXPECT_EQ(hole::typeable(c.plane, c.axis, c.free, place), c.want) << c.what << " at " << place.first;
  }
}

// A place on the position sketch's point held in x takes no typed world X there, but its world Z.
TEST(HoleCoordinates, SketchPointHeldInX) {
  const HoleSite site;
  const auto plane = command::places_plane(site.part, site.sketch_fill());
  ASSERT_TRUE(plane);
  const auto [places, points] = command::sketch_places(site.part, site.positions);
  ASSERT_EQ(points.size(), 2u);
  const auto flags = [](const command::PlacePoint& p) { return std::pair<bool, bool>{p.x_free != 0, p.y_free != 0}; };
  EXPECT_FALSE(hole::typeable(*plane, WorldAxis::X, flags(*points[1]), places[1]));
  EXPECT_TRUE(hole::typeable(*plane, WorldAxis::Z, flags(*points[1]), places[1]));
  EXPECT_TRUE(hole::typeable(*plane, WorldAxis::X, flags(*points[0]), places[0]));
}

}  // namespace engine_hole_place_test
