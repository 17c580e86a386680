// Picks and slots of a command, on a filleted box: the pick taken as the extra input, picks carried back
// before a reopened fillet by their middle or centroid, lost picks, what a face or body stands for, and the
// slots written into a shell's bodies and a fillet's tangent-chain seeds.
#include <gtest/gtest.h>

#include <algorithm>

#include "ombric_part/refs.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace engine_command_picks_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using command::Command;
using command::Item;
using command_support::edge_item;
using command_support::face_item;
using command_support::near;
using command_support::vertex_item;
using ombric_core::commands::NeedKind;
using ombric_core::form::FormKind;
using ombric_core::selection::Pick;
using ombric_part::schema::PickType;

ombric_core::slots::Slot slot_of(PickType type, std::vector<Item> items, std::uint8_t min = 1,
                                 std::optional<std::uint8_t> max = std::nullopt,
                                 NeedKind::Tag tag = NeedKind::Tag::Pick) {
  ombric_core::slots::Slot slot;
  slot.need = {{tag, type}, {min, max}};
  for (auto& item : items) slot.items.emplace_back(std::move(item), ombric_core::slots::By::Selected);
  return slot;
}

// The box with a taller block of the same footprint as a body of its own after the fillet: its bottom
// edges and face lie where the box's were before the fillet, its top ones nowhere before.
struct ReopenedFillet : command_support::FilletedBox {
  std::uint64_t tall = 0;
  ReopenedFillet() { tall = command_support::add_block(part, 0, 0, 40, 30, 20).second; }
  std::span<const cadkernel::topo::Solid> before() const { return **part.bodies_before(fillet); }
  // A pick of the tall body's edge along x at y = 0 and the height.
  Item tall_edge(double height) const {
    const auto edges = command_support::edges_where(body(1), [height](cadkernel::math::Vec3 p) {
      return near(p.y, 0) && near(p.z, height);
    });
    EXPECT_EQ(edges.size(), 1u);
    return edge_item(*part.edge_ref(1, edges.at(0)));
  }
};

std::optional<ombric_part::refs::Found> found_before(const ReopenedFillet& f, const Item& item) {
  const auto& pick = std::get<Item::Pick>(item.value).pick;
  if (const auto* edge = std::get_if<Pick::Edge>(&pick.value)) {
    auto at = ombric_part::refs::resolve_edge(f.before(), edge->edge);
    return at ? std::optional(*at) : std::nullopt;
  }
  auto at = ombric_part::refs::resolve_face(f.before(), std::get<Pick::Face>(pick.value).face);
  return at ? std::optional(*at) : std::nullopt;
}

TEST(CommandPicks, EdgesOfLaterFeaturesMapByTheirMiddle) {
  ReopenedFillet f;
  ASSERT_EQ(f.part.results.back().bodies->size(), 2u);
  // The bottom edge's middle (20, 0, 0) lies on the box's bottom edge before the fillet.
  const auto mapped = command::pick_before(f.part, f.fillet, f.tall_edge(0), {});
  ASSERT_TRUE(mapped.has_value());
  const auto at = found_before(f, *mapped);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->body, 0u);
  EXPECT_LE(f.before()[0].edges[at->index].dist({20, 0, 0}), 1e-6);
  // Nothing passes through the top edge's middle before the fillet.
  EXPECT_EQ(command::pick_before(f.part, f.fillet, f.tall_edge(20), {}), std::nullopt);

  // A candidate naming the same edge is given back in place of a new pick.
  const Item stored = edge_item(*f.part.edge_ref_before(f.fillet, 0, at->index));
  const Item unrelated = face_item(*f.part.face_ref_before(f.fillet, 0, 0));
  const std::vector<Item> candidates = {unrelated, stored};
  EXPECT_EQ(command::pick_before(f.part, f.fillet, f.tall_edge(0), candidates), std::optional(stored));
}

TEST(CommandPicks, FacesMapByTheirCentroidUnlessMadeBefore) {
  ReopenedFillet f;
  const auto bottom = f.face_where([](cadkernel::math::Vec3 p) { return near(p.z, 0); }, 1);
  ASSERT_TRUE(bottom.has_value());
  const auto mapped = command::pick_before(f.part, f.fillet, face_item(*f.part.face_ref(1, *bottom)), {});
  ASSERT_TRUE(mapped.has_value());
  const auto at = found_before(f, *mapped);
  ASSERT_TRUE(at.has_value());
  const auto centre = ombric_part::refs::face_centre(f.before()[at->body], at->index);
  EXPECT_NEAR(centre.z, 0.0, 1e-9);
  EXPECT_NEAR(centre.x, 20.0, 1e-6);
  EXPECT_NEAR(centre.y, 15.0, 1e-6);

  // A round face made by the fillet itself is mapped by its centroid, inside the old corner: nowhere.
  const auto round = f.face_where([](cadkernel::math::Vec3 p) { return p.x < 5 + 1e-9 && p.y < 5 + 1e-9; });
  ASSERT_TRUE(round.has_value());
  EXPECT_EQ(command::pick_before(f.part, f.fillet, face_item(*f.part.face_ref(0, *round)), {}), std::nullopt);

  // The box's own side face, made before the fillet, still resolves there and stays that face.
  const auto side = f.face_where([](cadkernel::math::Vec3 p) { return near(p.y, 0); });
  ASSERT_TRUE(side.has_value());
  const Item side_now = face_item(*f.part.face_ref(0, *side));
  const auto kept = command::pick_before(f.part, f.fillet, side_now, {});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(found_before(f, *kept), found_before(f, side_now));
}

TEST(CommandPicks, PassedThroughUnchanged) {
  ReopenedFillet f;
  const Item lost = edge_item({{fk::FaceRef{f.box, 987654, {}}, fk::FaceRef{f.box, 876543, {}}}, {}});
  // A stored candidate passes even when it no longer resolves.
  const std::vector<Item> candidates = {lost};
  EXPECT_EQ(command::pick_before(f.part, f.fillet, lost, candidates), std::optional(lost));
  EXPECT_EQ(command::pick_before(f.part, f.fillet, lost, {}), std::nullopt);
  const Item vertex = vertex_item(*f.part.vertex_ref(0, 0));
  EXPECT_EQ(command::pick_before(f.part, f.fillet, vertex, {}), std::optional(vertex));
  const Item body{Item::Body{{f.box, 0}}};
  EXPECT_EQ(command::pick_before(f.part, f.fillet, body, {}), std::optional(body));
  // No such feature: nothing to carry the pick to.
  EXPECT_EQ(command::pick_before(f.part, 4242, f.tall_edge(0), {}), std::nullopt);
}

TEST(CommandPicks, LostBeforeTheFeature) {
  ReopenedFillet f;
  const Item lost = face_item(fk::FaceRef{f.box, 987654, {}});
  EXPECT_TRUE(command::pick_lost(f.part, f.fillet, lost));
  EXPECT_TRUE(command::pick_lost(f.part, f.fillet, f.tall_edge(0)));  // made after the fillet
  EXPECT_FALSE(command::pick_lost(f.part, f.fillet, face_item(*f.part.face_ref_before(f.fillet, 0, 0))));
  EXPECT_FALSE(command::pick_lost(f.part, f.fillet, vertex_item({})));
  EXPECT_FALSE(command::pick_lost(f.part, f.fillet, Item{Item::Feature{f.box}}));
  EXPECT_FALSE(command::pick_lost(f.part, 4242, lost));  // no bodies before an unknown feature
}

TEST(CommandPicks, RoutedFacesStandForTheirEdges) {
  command_support::FilletedBox f;
  const auto top = f.face_where([](cadkernel::math::Vec3 p) { return near(p.z, 10); });
  ASSERT_TRUE(top.has_value());
  const Item face = face_item(*f.part.face_ref(0, *top));
  // The filleted top face is bounded by four lines and four arcs.
  const auto edges = command::routed(f.part, FormKind::Chamfer, face, false, 0);
  ASSERT_EQ(edges.size(), 8u);
  std::vector<std::size_t> indices;
  for (const auto& e : edges) {
    const auto at = f.part.resolve_edge(std::get<Pick::Edge>(std::get<Item::Pick>(e.value).pick.value).edge);
    ASSERT_TRUE(at.has_value());
    indices.push_back(at->index);
  }
  std::ranges::sort(indices);
  EXPECT_EQ(indices, f.edges_at(10));
  // Reopening the fillet: the top face before it has its four straight edges.
  EXPECT_EQ(command::routed(f.part, FormKind::Fillet, face, true, f.fillet).size(), 4u);
  EXPECT_EQ(command::routed(f.part, FormKind::Extrude, face, false, 0), std::vector<Item>{face});
  EXPECT_TRUE(command::routed(f.part, FormKind::Fillet, face_item(fk::FaceRef{f.box, 987654, {}}), false, 0).empty());

  // A body for a body mirror stands for its first face.
  const Item body{Item::Body{{f.box, 0}}};
  EXPECT_EQ(command::routed(f.part, FormKind::MirrorBody, body, false, 0),
            std::vector<Item>{face_item(*f.part.face_ref(0, 0))});
  EXPECT_TRUE(command::routed(f.part, FormKind::MirrorBody, Item{Item::Body{{999, 0}}}, false, 0).empty());
  EXPECT_EQ(command::routed(f.part, FormKind::Shell, body, false, 0), std::vector<Item>{body});
}

TEST(CommandPicks, WhatTakesTheExtraInput) {
  command_support::FilletedBox f;
  const Item edge = edge_item(*f.part.edge_ref(0, f.edges_at(10).front()));
  const Item face = face_item(*f.part.face_ref(0, 0));
  const Item other_face = face_item(*f.part.face_ref(0, 1));
  const Item vertex = vertex_item(*f.part.vertex_ref(0, 0));
  const Item body{Item::Body{{f.box, 0}}};
  const Item x_axis{Item::Axis{ombric_core::form::WorldAxis::X}};

  Command plane{.title = "Plane"};
  plane.fill.slots = {slot_of(PickType::Plane, {face}, 1, 1)};
  EXPECT_TRUE(command::takes_extra(f.part, plane, edge));
  EXPECT_FALSE(command::takes_extra(f.part, plane, vertex));
  Command plane_way1 = plane;
  plane_way1.fill.alternative = 1;
  EXPECT_FALSE(command::takes_extra(f.part, plane_way1, edge));
  // An unsatisfied slot (too few, or more than its most) takes no extra input.
  Command empty_plane{.title = "Plane"};
  empty_plane.fill.slots = {slot_of(PickType::Plane, {}, 1, 1)};
  EXPECT_FALSE(command::takes_extra(f.part, empty_plane, edge));
  Command crowded = plane;
  crowded.fill.slots = {slot_of(PickType::Plane, {face, other_face}, 1, 1)};
  EXPECT_FALSE(command::takes_extra(f.part, crowded, edge));

  Command extrude{.title = "Extrude"};
  EXPECT_FALSE(command::takes_extra(f.part, extrude, face));
  extrude.options = {"Up to…"};
  EXPECT_TRUE(command::takes_extra(f.part, extrude, face));
  EXPECT_TRUE(command::takes_extra(f.part, extrude, vertex));
  EXPECT_TRUE(command::takes_extra(f.part, extrude, body));
  EXPECT_FALSE(command::takes_extra(f.part, extrude, edge));

  Command hole{.title = "Hole", .options = {"Up to…"}};
  hole.fill.slots = {slot_of(PickType::Plane, {face}, 1, 1)};
  EXPECT_TRUE(command::takes_extra(f.part, hole, other_face));
  EXPECT_FALSE(command::takes_extra(f.part, hole, face));  // the face drilled into
  EXPECT_FALSE(command::takes_extra(f.part, hole, vertex));

  Command pattern{.title = "Pattern", .choices = {{"pattern", 2}}};
  pattern.fill.slots = {slot_of(PickType::Feature, {Item{Item::Feature{f.box}}}),
                        slot_of(PickType::Direction, {x_axis}, 1, 1)};
  EXPECT_EQ(command::along_of(pattern), &pattern.fill.slots[1].items[0].first);
  EXPECT_TRUE(command::takes_extra(f.part, pattern, edge));
  EXPECT_TRUE(command::takes_extra(f.part, pattern, Item{Item::Axis{ombric_core::form::WorldAxis::Z}}));
  EXPECT_FALSE(command::takes_extra(f.part, pattern, vertex));
  Command one_way = pattern;
  one_way.choices.emplace_back("pattern", 0);
  EXPECT_FALSE(command::takes_extra(f.part, one_way, edge));

  EXPECT_FALSE(command::takes_extra(f.part, Command{.title = "Fillet"}, edge));
}

TEST(CommandPicks, DirectionsResolveAsConnectors) {
  command_support::FilletedBox f;
  EXPECT_TRUE(command::direction(f.part, Item{Item::Axis{ombric_core::form::WorldAxis::Y}}));
  EXPECT_TRUE(command::direction(f.part, edge_item(*f.part.edge_ref(0, f.edges_at(10).front()))));
  EXPECT_TRUE(command::direction(f.part, face_item(*f.part.face_ref(0, 0))));
  EXPECT_FALSE(command::direction(f.part, vertex_item(*f.part.vertex_ref(0, 0))));
  EXPECT_FALSE(command::direction(f.part, face_item(fk::FaceRef{f.box, 987654, {}})));
  EXPECT_FALSE(command::direction(f.part, Item{Item::Feature{f.box}}));

  Command pattern{.title = "Pattern"};
  pattern.fill.slots = {slot_of(PickType::Feature, {}), slot_of(PickType::Direction, {}, 1, 1)};
  EXPECT_EQ(command::along_of(pattern), nullptr);  // the direction slot is empty
  Command mirror = pattern;
  mirror.title = "Mirror";
  mirror.fill.slots[1].items.emplace_back(Item{Item::Axis{ombric_core::form::WorldAxis::X}},
                                          ombric_core::slots::By::Selected);
  EXPECT_EQ(command::along_of(mirror), nullptr);
}

TEST(CommandPicks, SlotsWrittenIntoTheFeature) {
  command_support::FilletedBox f;
  const auto top_edges = f.edges_at(10);
  std::vector<fk::EdgeRef> chain;
  for (const std::size_t e : top_edges) chain.push_back(*f.part.edge_ref(0, e));
  fk::Feature built;
  built.kind = fk::FeatureKind::Blend{fk::BlendKind::Fillet, chain, 1.0};
  built.tangent_seeds = {0, 1, 2};

  // A straight and a round edge of the top chain.
  std::size_t line = chain.size();
  std::size_t arc = chain.size();
  for (std::size_t i = 0; i < top_edges.size(); ++i) {
    const bool round = f.body().edges[top_edges[i]].curve.as<cadkernel::geom::curve::Curve::Circle>() != nullptr;
    (round ? arc : line) = i;
  }
  ASSERT_LT(line, chain.size());
  ASSERT_LT(arc, chain.size());

  Command fillet{.title = "Fillet"};
  fillet.fill.slots = {slot_of(PickType::Edge, {edge_item(chain[line]), edge_item(chain[arc])})};
  EXPECT_TRUE(fillet.with_picks(built, f.part).tangent_seeds.empty());

  fillet.options = {"Tangent chain"};
  auto both = std::vector<std::uint64_t>{std::min(line, arc), std::max(line, arc)};
  EXPECT_EQ(fillet.with_picks(built, f.part).tangent_seeds, both);
  // A picked face stands for its edges: every edge of the chain is a seed.
  Command by_face = fillet;
  const auto top = f.face_where([](cadkernel::math::Vec3 p) { return near(p.z, 10); });
  by_face.fill.slots = {slot_of(PickType::Face, {face_item(*f.part.face_ref(0, *top))})};
  EXPECT_EQ(by_face.with_picks(built, f.part).tangent_seeds.size(), chain.size());

  // Reopened with the picks untouched, the stored seeds stay; changed picks count again, on the bodies
  // before the fillet, where the round edge is not.
  Command reopened = fillet;
  reopened.editing = f.fillet;
  EXPECT_EQ(reopened.with_picks(built, f.part).tangent_seeds, built.tangent_seeds);
  reopened.repicked = true;
  EXPECT_EQ(reopened.with_picks(built, f.part).tangent_seeds, std::vector<std::uint64_t>{line});

  Command shell{.title = "Shell"};
  shell.fill.slots = {slot_of(PickType::Face, {face_item(*f.part.face_ref(0, 0)), Item{Item::Body{{f.box, 0}}}})};
  fk::Feature shelled;
  shelled.scope = {{77, 1}};
  EXPECT_EQ(shell.with_picks(shelled, f.part).scope, (std::vector<fk::BodyKey>{{f.box, 0}}));
  Command reopened_shell{.title = "Shell", .editing = f.fillet};
  EXPECT_EQ(reopened_shell.with_picks(shelled, f.part).scope, shelled.scope);
  Command new_shell{.title = "Shell"};
  EXPECT_TRUE(new_shell.with_picks(shelled, f.part).scope.empty());

  Command extrude{.title = "Extrude"};
  EXPECT_EQ(extrude.with_picks(built, f.part), built);
}

}  // namespace engine_command_picks_test
