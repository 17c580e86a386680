// Geometry of picks: revolve axes in a sketch's plane, flat faces, edges along a direction, tangent chains
// on a filleted box and on hand-made edge sets, stored edge lists checked against the chain, a revolve's
// axis in space, and stored placements picked again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "ombric_part/refs.hpp"
#include "ombric_sketch/plane.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace engine_command_geometry_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;
using command::Item;
using command_support::edge_item;
using command_support::face_item;
using command_support::near;
using ombric_core::form::AxisChoice;
using ombric_core::form::StandardPlane;
using ombric_core::selection::Pick;
using ombric_sketch::plane::SketchPlane;

constexpr std::string_view NEEDS_AXIS = "Needs an axis: a sketch line, an edge or an axis";
constexpr std::string_view OFF_PLANE = "The axis must lie in the sketch's plane";

// A one-line sketch on the plane through the origin point with the normal, built.
std::uint64_t add_line_sketch(ombric_part::part::Part& part, Vec3 origin, Vec3 normal, Vec3 x) {
  ombric_sketch::model::Sketch s;
  s.add_line(0, 0, 5, 0);
  using SV = ombric_sketch::plane::Vec3;
  const auto plane = SketchPlane::new_(SV{origin.x, origin.y, origin.z}, SV{normal.x, normal.y, normal.z}, SV{x.x, x.y, x.z});
  EXPECT_TRUE(plane.has_value());
  const std::uint64_t id = part.add_sketch("", std::move(s), fk::Placement::Plane{*plane});
  part.rebuild();
  return id;
}

TEST(CommandGeometry, AxesMustLieInTheSketchPlane) {
  command_support::FilletedBox f;
  // The bottom edge along x at y = 0, on the plane z = 0.
  const auto bottom = command_support::edges_where(f.body(), [](Vec3 p) { return near(p.y, 0) && near(p.z, 0); });
  ASSERT_EQ(bottom.size(), 1u);
  const Item edge = edge_item(*f.part.edge_ref(0, bottom[0]));
  const std::uint64_t off_5 = add_line_sketch(f.part, {0, 0, 1e-5}, {0, 0, 1}, {1, 0, 0});
  const std::uint64_t off_7 = add_line_sketch(f.part, {0, 0, 1e-7}, {0, 0, 1}, {1, 0, 0});
  const std::uint64_t right = add_line_sketch(f.part, {}, {1, 0, 0}, {0, 1, 0});

  EXPECT_EQ(command::axis(f.part, off_5, edge), std::unexpected(std::string(OFF_PLANE)));
  const auto accepted = command::axis(f.part, off_7, edge);
  ASSERT_TRUE(accepted.has_value()) << accepted.error();
  const auto* custom = std::get_if<AxisChoice::Custom>(&accepted->value);
  ASSERT_NE(custom, nullptr);
  EXPECT_NEAR(std::abs(custom->direction.x), 1.0, 1e-12);
  EXPECT_NEAR(custom->direction.y, 0.0, 1e-12);
  EXPECT_NEAR(custom->point.y, 0.0, 1e-9);
  // Square to the Right plane: off it.
  EXPECT_EQ(command::axis(f.part, right, edge), std::unexpected(std::string(OFF_PLANE)));

  // Origin axes run through the origin: in the Top sketch's own coordinates.
  const Item x_axis{Item::Axis{ombric_core::form::WorldAxis::X}};
  const Item y_axis{Item::Axis{ombric_core::form::WorldAxis::Y}};
  const Item z_axis{Item::Axis{ombric_core::form::WorldAxis::Z}};
  EXPECT_EQ(command::axis(f.part, f.sketch, y_axis), AxisChoice(AxisChoice::Custom{{0, 0}, {0, 1}}));
  EXPECT_EQ(command::axis(f.part, f.sketch, z_axis), std::unexpected(std::string(OFF_PLANE)));
  EXPECT_EQ(command::axis(f.part, right, z_axis), AxisChoice(AxisChoice::Custom{{0, 0}, {0, 1}}));
  EXPECT_EQ(command::axis(f.part, right, x_axis), std::unexpected(std::string(OFF_PLANE)));

  // A line of the command's own sketch; the same line for another sketch is no axis.
  const auto& sketch_kind = *f.part.state.features[*f.part.index(f.sketch)].kind.as<fk::FeatureKind::Sketch>();
  const std::uint64_t line = (*sketch_kind.sketch->entities.begin()).first;
  const Item own_line{Item::SketchEntity{{f.sketch, ombric_core::selection::item::SketchWhat::Entity{line}}}};
  EXPECT_EQ(command::axis(f.part, f.sketch, own_line), AxisChoice(AxisChoice::Line{line}));
  EXPECT_EQ(command::axis(f.part, off_7, own_line), std::unexpected(std::string(NEEDS_AXIS)));

  // What names no axis, and a sketch id that is no built sketch.
  const auto corner = f.part.vertex_ref(0, 0);
  ASSERT_TRUE(corner.has_value());
  for (const Item& item : {command_support::vertex_item(*corner), Item{Item::Feature{f.box}},
                           face_item(*f.part.face_ref(0, 0)), Item{Item::Body{{f.box, 0}}}})
    EXPECT_EQ(command::axis(f.part, f.sketch, item), std::unexpected(std::string(NEEDS_AXIS)));
  EXPECT_EQ(command::axis(f.part, f.box, y_axis), std::unexpected(std::string(NEEDS_AXIS)));
  EXPECT_EQ(command::axis(f.part, std::nullopt, y_axis), std::unexpected(std::string(NEEDS_AXIS)));
}

TEST(CommandGeometry, InPlaneLinesInTheSketchsCoordinates) {
  // A plane through (1, 2, 3) with x along world y and y along world z.
  cadkernel::math::Frame plane{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  EXPECT_EQ(command::in_plane(plane, {1, 5, 7}, {0, 2, -2}), AxisChoice(AxisChoice::Custom{{3, 4}, {2, -2}}));
  EXPECT_EQ(command::in_plane(plane, {1 + 2e-6, 5, 7}, {0, 1, 0}), std::unexpected(std::string(OFF_PLANE)));
  // The far end counts too.
  EXPECT_EQ(command::in_plane(plane, {1, 5, 7}, {2e-6, 1, 0}), std::unexpected(std::string(OFF_PLANE)));
  EXPECT_TRUE(command::in_plane(plane, {1 + 5e-7, 5, 7}, {0, 1, 0}).has_value());
}

TEST(CommandGeometry, FlatFaces) {
  command_support::FilletedBox f;
  const auto top = f.face_where([](Vec3 p) { return near(p.z, 10); });
  const auto round = f.face_where([](Vec3 p) { return p.x < 5 + 1e-9 && p.y < 5 + 1e-9; });
  ASSERT_TRUE(top && round);
  EXPECT_TRUE(command::flat(f.part, *f.part.face_ref(0, *top)));
  EXPECT_FALSE(command::flat(f.part, *f.part.face_ref(0, *round)));
  EXPECT_FALSE(command::flat(f.part, fk::FaceRef{f.box, 987654, {}}));
}

TEST(CommandGeometry, EdgesAlongADirection) {
  // Two overlapping blocks: the first's lower front edge runs 2e-4 from the x axis, the second's 5e-5.
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  command_support::add_block(part, 0, 2e-4, 10, 10, 10);
  command_support::add_block(part, 0, 5e-5, 10, 10, 10);
  ASSERT_EQ(part.results.back().bodies->size(), 2u);
  const auto& bodies = *part.results.back().bodies;
  const auto edge_of = [&](const std::optional<Item>& item) -> std::optional<ombric_part::refs::Found> {
    if (!item) return std::nullopt;
    const auto& edge = std::get<Pick::Edge>(std::get<Item::Pick>(item->value).pick.value).edge;
    auto at = ombric_part::refs::resolve_edge(bodies, edge);
    return at ? std::optional(*at) : std::nullopt;
  };

  const auto through = edge_of(command::edge_along(part, {5, 0, 0}, {3, 0, 0}, true));
  ASSERT_TRUE(through.has_value());
  EXPECT_EQ(through->body, 1u);
  const auto& taken = bodies[1].edges[through->index];
  EXPECT_NEAR(taken.dist({5, 0, 0}), 5e-5, 1e-9);

  // Without the point, the first edge along x of the first block, either sense.
  for (const Vec3 d : {Vec3{1, 0, 0}, Vec3{-1e-3, 0, 0}}) {
    const auto any = edge_of(command::edge_along(part, {5, 0, 0}, d, false));
    ASSERT_TRUE(any.has_value());
    EXPECT_EQ(any->body, 0u);
    // The first edge of the block, by index, whose chord runs along x.
    std::size_t first = bodies[0].edges.size();
    for (std::size_t e = 0; e < bodies[0].edges.size() && first == bodies[0].edges.size(); ++e) {
      const auto& edge = bodies[0].edges[e];
      const Vec3 chord = edge.curve.eval(edge.t1) - edge.curve.eval(edge.t0);
      if (chord.unit().cross({1, 0, 0}).length() < 1e-9) first = e;
    }
    EXPECT_EQ(any->index, first);
  }
  EXPECT_EQ(command::edge_along(part, {5, 0, 0}, {0, 0, 0}, false), std::nullopt);
  EXPECT_EQ(command::edge_along(part, {5, 0, 0}, {1, 1, 0}, false), std::nullopt);
  EXPECT_EQ(command::edge_along(part, {5, 0, 5}, {1, 0, 0}, true), std::nullopt);
}

TEST(CommandGeometry, TangentChainRoundAFilletedTop) {
  command_support::FilletedBox f;
  const auto top = f.edges_at(10);
  ASSERT_EQ(top.size(), 8u);
  for (const std::size_t seed : top) {
    const auto chain = command::chain_of(f.body(), seed);
    ASSERT_EQ(chain.size(), 8u);
    EXPECT_EQ(chain.front(), seed);
    auto sorted = chain;
    std::ranges::sort(sorted);
    EXPECT_EQ(sorted, top);  // each once, and nothing off the top
  }
  // A bottom edge runs round the bottom only.
  const auto bottom = f.edges_at(0);
  auto chain = command::chain_of(f.body(), bottom.front());
  std::ranges::sort(chain);
  EXPECT_EQ(chain, bottom);
}

// Edges on lines between numbered points, without faces: only the chain reads them.
cadkernel::topo::Solid wire(std::vector<Vec3> points, std::vector<std::pair<std::size_t, std::size_t>> edges) {
  cadkernel::topo::Solid body;
  body.vertices = std::move(points);
  for (const auto& [a, b] : edges) {
    const Vec3 d = body.vertices[b] - body.vertices[a];
    body.edges.push_back(
        cadkernel::topo::Edge{cadkernel::geom::curve::Curve::Line{body.vertices[a], d}, 0.0, 1.0, a, b});
  }
  return body;
}

TEST(CommandGeometry, TangentChainNeverFoldsBack) {
  // 0: along x from the origin; 1 folds back at its far end; 2 comes into the origin from beyond (reversed,
  // still smooth); 3 turns square at the origin; 4 carries 2 on further out.
  const auto body = wire({{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {-2, 0, 0}},
                         {{0, 1}, {1, 2}, {3, 0}, {0, 4}, {3, 5}});
  EXPECT_EQ(command::chain_of(body, 0), (std::vector<std::size_t>{0, 2, 4}));
  EXPECT_EQ(command::chain_of(body, 4), (std::vector<std::size_t>{4, 2, 0}));
  EXPECT_EQ(command::chain_of(body, 1), (std::vector<std::size_t>{1}));
  EXPECT_EQ(command::chain_of(body, 3), (std::vector<std::size_t>{3}));
}

// On random wires of unit steps along the lattice axes, the chain is the seed's component under "meets
// another edge end on, on the far side of the shared corner", found here by joining every such pair.
TEST(CommandGeometry, TangentChainIsTheSmoothComponent) {
  std::mt19937 random(158);
  for (int round = 0; round < 40; ++round) {
    std::vector<Vec3> points;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) points.push_back({static_cast<double>(x), static_cast<double>(y), 0});
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    for (int i = 0; i < 30; ++i) {
      const std::size_t at = random() % points.size();
      const bool along_x = random() % 2 == 0;
      const std::size_t x = at % 5, y = at / 5;
      if ((along_x && x == 4) || (!along_x && y == 4)) continue;
      const std::size_t to = along_x ? at + 1 : at + 5;
      steps.push_back(random() % 2 == 0 ? std::pair{at, to} : std::pair{to, at});
    }
    if (steps.empty()) continue;
    const auto body = wire(points, steps);
    // Union of every smooth pair.
    std::vector<std::size_t> parent(steps.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](std::size_t i) {
      while (parent[i] != i) i = parent[i] = parent[parent[i]];
      return i;
    };
    for (std::size_t a = 0; a < steps.size(); ++a) {
      for (std::size_t b = a + 1; b < steps.size(); ++b) {
        for (const std::size_t v : {steps[a].first, steps[a].second}) {
          if (v != steps[b].first && v != steps[b].second) continue;
          const std::size_t far_a = steps[a].first == v ? steps[a].second : steps[a].first;
          const std::size_t far_b = steps[b].first == v ? steps[b].second : steps[b].first;
          const Vec3 da = points[far_a] - points[v];
          const Vec3 db = points[far_b] - points[v];
          if (da.dot(db) < 0 && da.cross(db).length() == 0) parent[root(a)] = root(b);
        }
      }
    }
    for (std::size_t seed = 0; seed < steps.size(); ++seed) {
      auto chain = command::chain_of(body, seed);
      EXPECT_EQ(chain.front(), seed);
      std::ranges::sort(chain);
      std::vector<std::size_t> component;
      for (std::size_t e = 0; e < steps.size(); ++e)
        if (root(e) == root(seed)) component.push_back(e);
      EXPECT_EQ(chain, component) << "round " << round << ", seed " << seed;
    }
  }
}

TEST(CommandGeometry, StoredEdgesAgainstTheChain) {
  command_support::FilletedBox f;
  // A second block apart, then a later feature whose bodies-before hold both.
  command_support::add_block(f.part, 100, 0, 110, 10, 10);
  std::vector<fk::EdgeRef> chain;
  for (const std::size_t e : f.edges_at(10)) chain.push_back(*f.part.edge_ref(0, e));
  const fk::EdgeRef other_body = *f.part.edge_ref(1, 0);
  const std::uint64_t later = f.part.add("", fk::FeatureKind::Blend{fk::BlendKind::Fillet, chain, 1.0});
  f.part.rebuild();

  EXPECT_TRUE(command::made_as_chain(f.part, later, chain));
  auto reordered = chain;
  std::ranges::reverse(reordered);
  EXPECT_TRUE(command::made_as_chain(f.part, later, reordered));

  auto repeated = chain;
  repeated.back() = repeated.front();
  EXPECT_FALSE(command::made_as_chain(f.part, later, repeated));
  auto twice = chain;
  twice.push_back(chain[2]);
  EXPECT_FALSE(command::made_as_chain(f.part, later, twice));
  auto short_one = chain;
  short_one.pop_back();
  EXPECT_FALSE(command::made_as_chain(f.part, later, short_one));
  auto spanning = chain;
  spanning.push_back(other_body);
  EXPECT_FALSE(command::made_as_chain(f.part, later, spanning));
  auto lost = chain;
  lost[3] = {{fk::FaceRef{f.box, 987654, {}}, fk::FaceRef{f.box, 876543, {}}}, {}};
  EXPECT_FALSE(command::made_as_chain(f.part, later, lost));
  EXPECT_FALSE(command::made_as_chain(f.part, 4242, chain));
  EXPECT_FALSE(command::made_as_chain(f.part, later, {}));
}

TEST(CommandGeometry, RevolveAxisInSpace) {
  command_support::FilletedBox f;
  // The Top plane: sketch x along world x, y along world y.
  fk::FeatureKind revolve = fk::FeatureKind::RevolveEnds{};
  auto& ends = *revolve.as<fk::FeatureKind::RevolveEnds>();
  ends.sketch = f.sketch;
  ends.axis = fk::Axis{{1, 2}, {0, 3}};
  ends.angle = M_PI / 2;
  const auto axis = command::revolve_axis(f.part, revolve);
  ASSERT_TRUE(axis.has_value());
  EXPECT_EQ(axis->origin, (Vec3{1, 2, 0}));
  EXPECT_EQ(axis->direction, (Vec3{0, 1, 0}));
  EXPECT_EQ(axis->degrees, M_PI / 2 * 57.29577951308232);

  fk::FeatureKind plain = fk::FeatureKind::Revolve{f.sketch, {}, fk::Axis{{0, 0}, {1, 0}}, M_PI, fk::Mode::NewBody};
  const auto plain_axis = command::revolve_axis(f.part, plain);
  ASSERT_TRUE(plain_axis.has_value());
  EXPECT_EQ(plain_axis->direction, (Vec3{1, 0, 0}));
  EXPECT_DOUBLE_EQ(plain_axis->degrees, 180.0);

  ends.axis.dir = {0, 0};
  EXPECT_EQ(command::revolve_axis(f.part, revolve), std::nullopt);
  ends.axis.dir = {0, 1};
  ends.sketch = f.box;  // not a sketch
  EXPECT_EQ(command::revolve_axis(f.part, revolve), std::nullopt);
  ends.sketch = 4242;
  EXPECT_EQ(command::revolve_axis(f.part, revolve), std::nullopt);
  EXPECT_EQ(command::revolve_axis(f.part, fk::FeatureKind::Blend{}), std::nullopt);
}

TEST(CommandGeometry, PlacementsPickedAgain) {
  using ombric_core::selection::item::PlaneItem;
  for (const auto plane : {StandardPlane::Front, StandardPlane::Top, StandardPlane::Right})
    EXPECT_EQ(command::placement_item(StandardPlane::placement(plane)),
              std::optional(Item{Item::Plane{PlaneItem{PlaneItem::Standard{plane}}}}));
  // One ulp off the Top plane is no standard plane.
  auto off = std::get<fk::Placement::Plane>(StandardPlane::placement(StandardPlane::Top).kind);
  off.plane.origin.z = std::nextafter(0.0, 1.0);
  EXPECT_EQ(command::placement_item(off), std::nullopt);
  auto turned = std::get<fk::Placement::Plane>(StandardPlane::placement(StandardPlane::Right).kind);
  turned.plane.x_axis.y = std::nextafter(turned.plane.x_axis.y, 0.0);
  EXPECT_EQ(command::placement_item(turned), std::nullopt);

  const fk::FaceRef face{3, 7, {}};
  EXPECT_EQ(command::placement_item(fk::Placement::Face{face}), std::optional(face_item(face)));
  EXPECT_EQ(command::placement_item(fk::Placement::Datum{12}),
            std::optional(Item{Item::Plane{PlaneItem{PlaneItem::Datum{12}}}}));
  EXPECT_EQ(command::placement_item(fk::Placement::Vertex{{}, 2}), std::nullopt);
}

}  // namespace engine_command_geometry_test
