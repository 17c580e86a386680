// Reference planes from a Plane command's picks on the filleted box: turned about an edge (new, reopened,
// and reopened untouched without the radians drifting), square to an edge at a corner, through three
// corners, and midway between two planes; each refusal, and the part never changed.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace engine_command_planes_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using command::Command;
using command::Item;
using command_support::edge_item;
using command_support::face_item;
using command_support::vertex_item;
using ombric_core::form::StandardPlane;
using ombric_core::selection::item::PlaneItem;

// The refusal texts are compared whole with the error each call returns, so a change of wording in
// the engine has to be made here as well.
constexpr std::string_view ANGLED = "Pick a plane or a flat face, then an edge in it to turn about";
constexpr std::string_view SQUARE = "Pick an edge and a corner for the plane square to the edge there";
constexpr std::string_view THREE = "Pick three corners of the model for the plane through them";
constexpr std::string_view MID = "Pick two faces or planes for the plane midway between them";

// Origin planes as picks. They name a plane without any box geometry, so a test can expect
// StandardPlane::placement directly.
const Item TOP{Item::Plane{PlaneItem{PlaneItem::Standard{StandardPlane::Top}}}};
const Item RIGHT{Item::Plane{PlaneItem{PlaneItem::Standard{StandardPlane::Right}}}};

// A Plane command holding the items in one slot.
Command plane_with(std::vector<Item> items, std::size_t way = 0) {
  // The slot is filled by hand, not through fill_edit, so a test can put items in it that name no
  // plane and see how each call sorts them out.
  Command c{.title = "Plane"};
  ombric_core::slots::Slot slot;
  // At least one item and no upper limit, so two, three or four picks all sit in this one slot.
  slot.need = {{ombric_core::commands::NeedKind::Tag::Pick, ombric_part::schema::PickType::Plane}, {1, std::nullopt}};
  // Slot order is the order of the argument, and the tests below depend on it: which corner
  // counts, and the order of the stored references, follow from it.
  for (auto& item : items) slot.items.emplace_back(std::move(item), ombric_core::slots::By::Selected);
  c.fill.slots = {std::move(slot)};
  // The tests pass 0 for the angled plane, 1 for square to an edge, 2 for midway and 3 for three
  // corners, each together with a direct call of the matching method.
  c.fill.alternative = way;
  return c;
}

// The picks are taken from a box already built: the base class is constructed before these
// members, so part is ready when their initialisers run. The references are dereferenced
// unchecked, so the box must keep an edge for edges_at(10), a first face and at least four
// vertices.
struct PlaneBox : command_support::FilletedBox {
  Item edge = edge_item(*part.edge_ref(0, edges_at(10).front()));
  Item face = face_item(*part.face_ref(0, 0));
  std::vector<Item> corners;
  PlaneBox() {
    for (std::size_t v = 0; v < 4; ++v) corners.push_back(vertex_item(*part.vertex_ref(0, v)));
  }
  // Unwraps the picked edge down to the reference a feature stores, for use in expected values.
  // std::get throws if the item holds anything but an edge pick. The result points into this box,
  // so it must not outlive it.
  const fk::EdgeRef& edge_ref() const {
    return std::get<ombric_core::selection::Pick::Edge>(std::get<Item::Pick>(edge.value).pick.value).edge;
  }
  // The same unwrapping for a corner; i must be below 4, the number of corners collected, as the
  // index is not checked.
  const fk::VertexRef& corner_ref(std::size_t i) const {
    return std::get<ombric_core::selection::Pick::Vertex>(std::get<Item::Pick>(corners[i].value).pick.value).vertex;
  }
};

TEST(CommandPlanes, AngledAboutTheTargetEdge) {
  PlaneBox b;
  // The feature count and the next id are noted first, to show later that working out the plane
  // adds nothing to the part.
  const auto features = b.part.state.features.size();
  const auto next = b.part.next_id;
  // The edge comes first in the slot, so the base has to be found by passing over it to the Top
  // plane. The axis comes from the target set next, not from the slot.
  Command c = plane_with({b.edge, TOP});
  c.target = b.edge;
  const auto made = c.angled_plane(b.part);
  ASSERT_TRUE(made.has_value()) << made.error();
  const auto* angled = made->kind.as<fk::FeatureKind::PlaneAngled>();
  ASSERT_NE(angled, nullptr);
  EXPECT_EQ(made->kind.key(), "plane_angled");
  EXPECT_EQ(angled->base, StandardPlane::placement(StandardPlane::Top));  // the edge names no plane
  EXPECT_EQ(angled->axis, fk::AxisRef{fk::AxisRef::Along{ombric_part::interface::Connector::Edge{b.edge_ref()}}});
  // No Angle value was given, so the default of 45 degrees applies: pi / 4 in radians.
  EXPECT_EQ(angled->angle, 0.7853981633974483);
  // The new feature carries the id the part would hand out next, yet the counter itself stays put,
  // as the check on next_id shows.
  EXPECT_EQ(made->id, next);
  EXPECT_EQ(b.part.state.features.size(), features);
  EXPECT_EQ(b.part.next_id, next);

  c.values = {{"Angle", 60}};
  // The comparison is exact, so the grouping matters: multiplying by (pi / 180) can differ in the
  // last bit from 60 * pi / 180.
  EXPECT_EQ(c.angled_plane(b.part)->kind.as<fk::FeatureKind::PlaneAngled>()->angle, 60 * (std::numbers::pi / 180));

  // A face picked as the base.
  Command on_face = plane_with({b.face});
  // Here the edge is only the target and not in the slot, which is enough for the axis.
  on_face.target = b.edge;
  EXPECT_EQ(on_face.angled_plane(b.part)->kind.as<fk::FeatureKind::PlaneAngled>()->base,
            fk::Placement{fk::Placement::Face{std::get<ombric_core::selection::Pick::Face>(
                std::get<Item::Pick>(b.face.value).pick.value).face}});

  // Refusals: a vertex as the target, no target, nothing that names a plane.
  Command vertex_target = plane_with({b.face});
  vertex_target.target = b.corners[0];
  EXPECT_EQ(vertex_target.angled_plane(b.part), std::unexpected(std::string(ANGLED)));
  EXPECT_EQ(plane_with({b.face}).angled_plane(b.part), std::unexpected(std::string(ANGLED)));
  // The target is valid this time; the refusal comes from the slot, as neither an edge nor a
  // corner names a plane.
  Command no_base = plane_with({b.edge, b.corners[0]});
  no_base.target = b.edge;
  EXPECT_EQ(no_base.angled_plane(b.part), std::unexpected(std::string(ANGLED)));
}

// A reopened angled plane stored at the angle, with the command showing it in degrees as the form does.
fk::FeatureKind::PlaneAngled reopened_angle(PlaneBox& b, double radians, std::optional<double> shown) {
  // Every call adds another feature to the same part, so each reopening works on its own id.
  const std::uint64_t id = b.part.add(
      "Angled", fk::FeatureKind::PlaneAngled{StandardPlane::placement(StandardPlane::Top),
                                            fk::AxisRef{fk::AxisRef::Along{ombric_part::interface::Connector::Edge{b.edge_ref()}}},
                                            radians});
  Command c = plane_with({TOP});
  c.target = b.edge;
  // With editing set, the result has to keep the stored feature's id and name instead of taking a
  // new id.
  c.editing = id;
  // Without a shown value the command has no Angle at all. That must keep the stored radians and
  // not fall back to the 45 degree default of a new plane.
  if (shown) c.values = {{"Angle", *shown}};
  const auto made = c.angled_plane(b.part);
  EXPECT_TRUE(made.has_value());
  EXPECT_EQ(made->id, id);
  EXPECT_EQ(made->name, "Angled");
  return *made->kind.as<fk::FeatureKind::PlaneAngled>();
}

TEST(CommandPlanes, ReopenedAngleKeepsItsRadians) {
  constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
  PlaneBox b;
  // Evaluated left to right, unlike the 60 * (pi / 180) expected below. The stored number only has
  // to come back unchanged, whichever way it was computed.
  const double thirty = 30 * std::numbers::pi / 180;
  EXPECT_EQ(reopened_angle(b, thirty, std::nullopt).angle, thirty);
  // 60 differs from the 30 degrees that the stored angle shows as, so the typed value is converted
  // and replaces it.
  EXPECT_EQ(reopened_angle(b, thirty, 60.0).angle, 60 * (std::numbers::pi / 180));
  // The round trip through degrees moves 0.1 by one ulp: shown as it is stored, it must come back whole.
  ASSERT_NE(0.1 * DEGREES_PER_RADIAN * (std::numbers::pi / 180), 0.1);
  // 0.1 radians shows as about 5.7296 degrees and pi / 6 as about 30. Both must come back bit for
  // bit, whether the form shows them or not.
  for (const double stored : {0.1, std::numbers::pi / 6}) {
    EXPECT_EQ(reopened_angle(b, stored, std::nullopt).angle, stored) << stored;
    EXPECT_EQ(reopened_angle(b, stored, stored * DEGREES_PER_RADIAN).angle, stored) << stored;
  }
  // Typed a hair away, the typed degrees count.
  const double typed = std::nextafter(0.1 * DEGREES_PER_RADIAN, 10.0);
  EXPECT_EQ(reopened_angle(b, 0.1, typed).angle, typed * (std::numbers::pi / 180));
}

TEST(CommandPlanes, SquareToAnEdgeAtACorner) {
  PlaneBox b;
  // The face is passed over, and of the two corners the first in slot order wins, even though it
  // was picked before the edge: the expected plane uses corner 1, not corner 2.
  const auto made = plane_with({b.face, b.corners[1], b.edge, b.corners[2]}, 1).square_plane(b.part);
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->kind, fk::FeatureKind(fk::FeatureKind::PlaneNormal{b.edge_ref(), b.corner_ref(1)}));
  // An edge without a corner is refused, and so is a corner without an edge; the face does not
  // stand in for either.
  EXPECT_EQ(plane_with({b.edge, b.face}, 1).square_plane(b.part), std::unexpected(std::string(SQUARE)));
  EXPECT_EQ(plane_with({b.corners[0]}, 1).square_plane(b.part), std::unexpected(std::string(SQUARE)));
}

TEST(CommandPlanes, ThroughExactlyThreeCorners) {
  PlaneBox b;
  // The edge is passed over and the corners keep their picking order, so the stored references
  // must read 2, 0, 1 and not be sorted.
  const auto made = plane_with({b.corners[2], b.edge, b.corners[0], b.corners[1]}, 3).three_point_plane(b.part);
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->kind,
            fk::FeatureKind(fk::FeatureKind::PlaneThrough{{b.corner_ref(2), b.corner_ref(0), b.corner_ref(1)}}));
  EXPECT_EQ(plane_with({b.corners[0], b.corners[1]}, 3).three_point_plane(b.part),
            std::unexpected(std::string(THREE)));
  // Four corners are refused outright rather than cut down to the first three.
  EXPECT_EQ(plane_with(b.corners, 3).three_point_plane(b.part), std::unexpected(std::string(THREE)));
}

TEST(CommandPlanes, MidwayBetweenTwoPlanes) {
  PlaneBox b;
  const auto& face_ref =
      std::get<ombric_core::selection::Pick::Face>(std::get<Item::Pick>(b.face.value).pick.value).face;
  // The edge between the two picks names no plane and is not counted, which leaves exactly two:
  // the face, then Right, stored in that order.
  const auto made = plane_with({b.face, b.edge, RIGHT}, 2).mid_plane(b.part);
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->kind, fk::FeatureKind(fk::FeatureKind::PlaneMid{fk::Placement::Face{face_ref},
                                                                  StandardPlane::placement(StandardPlane::Right)}));
  // Datum planes, features and sketches name their own planes by id.
  const auto by_id = plane_with({Item{Item::Plane{PlaneItem{PlaneItem::Datum{8}}}}, Item{Item::Sketch{b.sketch}}}, 2)
                         .mid_plane(b.part);
  ASSERT_TRUE(by_id.has_value());
  // A sketch is stored as Placement::Datum with the sketch's own id, the same form as the datum
  // plane 8 beside it.
  EXPECT_EQ(by_id->kind, fk::FeatureKind(fk::FeatureKind::PlaneMid{fk::Placement::Datum{8},
                                                                   fk::Placement::Datum{b.sketch}}));
  EXPECT_EQ(plane_with({b.face}, 2).mid_plane(b.part), std::unexpected(std::string(MID)));
  // Three items that name planes are one too many; the extra one is not dropped the way the edge
  // was above.
  EXPECT_EQ(plane_with({b.face, TOP, RIGHT}, 2).mid_plane(b.part), std::unexpected(std::string(MID)));
}

}  // namespace engine_command_planes_test
