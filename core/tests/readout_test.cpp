// Readouts of selected items against a built box, cylinder and sphere, and the measure call worded in the
// part's unit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/measure.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_core/selection/readout.hpp"
#include "ombric_part/measure.hpp"
#include "support/made_part.hpp"

namespace {

namespace sel = ombric_core::selection;
namespace fk = ombric_part::feature;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_core::testing::MadePart;
using sel::Pick;
using sel::item::Item;

// Box 50 × 30 × 12.5 at the origin, a cylinder of radius 4 and height 8, a sphere of radius 6.
std::vector<cadkernel::topo::Solid> readout_solids() {
  // The order fixes the body indices used below: 0 is the box, 1 the cylinder, 2 the sphere. They
  // stand 100 apart along x, so they do not touch.
  std::vector<cadkernel::topo::Solid> out;
  out.push_back(*cadkernel::ops::primitives::make_box({0, 0, 0}, {50, 30, 12.5}));
  out.push_back(*cadkernel::ops::primitives::make_cylinder(Frame::new_({100, 0, 0}, {0, 0, 1}, {1, 0, 0}), 4.0, 8.0));
  out.push_back(*cadkernel::ops::primitives::make_sphere({200, 0, 0}, 6.0));
  return out;
}

// The reference is taken from the built part and dereferenced unchecked, so the body and face must
// exist there. The item keeps its own copy and can be read against another part.
Item face_item(const MadePart& made, std::size_t body, std::size_t face) {
  return Item::Pick{Pick::Face{*made.part.face_ref(body, face)}};
}
Item edge_item(const MadePart& made, std::size_t body, std::size_t edge) {
  return Item::Pick{Pick::Edge{*made.part.edge_ref(body, edge)}};
}

TEST(ReadoutLength, TwoDecimalsWithoutTrailingZeros) {
  // The rows cover rounding (1.999 gives 2), a small negative that must not read as -0, a large
  // value without an exponent, and 100, whose zeros before the decimal point must stay.
  const std::pair<double, const char*> rows[] = {{12.5, "12.5"}, {12.0, "12"},    {0.004, "0"},   {1.999, "2"},
                                                 {0.25, "0.25"}, {-0.001, "0"},   {100.0, "100"}, {3.14159, "3.14"},
                                                 {1e6, "1000000"}, {-2.5, "-2.5"}};
  for (const auto& [value, text] : rows) EXPECT_EQ(sel::readout::length(value), text) << value;
}

// Every flat face of the box reads its two extents, larger first, whichever way the plane's frame lies;
// the extents are those of the box's sides across the face's normal.
TEST(Readout, FacesAndEdgesOfTheBuiltBodies) {
  // The solids have the same numbers in both units, but readouts are in millimetres: the side of
  // 50 reads 50 mm in one part and 500 mm in the other.
  for (const auto units : {fk::LengthUnit::Millimeter, fk::LengthUnit::Centimeter}) {
    const MadePart made(readout_solids(), units);
    const double mm = fk::mm_per_unit(units);
    const auto box = made.solid(0);
    const double sides[3] = {50 * mm, 30 * mm, 12.5 * mm};
    for (std::size_t f = 0; f < box.faces.size(); ++f) {
      // The normal is taken at a corner of the face, the start of the first edge of its first
      // loop. On a flat face the point makes no difference.
      const auto n = box.faces[f].normal_at(box.vertex(box.edge(box.faces[f].loops[0][0].edge).v0));
      std::vector<double> across;
      // The normal is near 1 in size along its own axis and near 0 along the other two, so the 0.5
      // limit picks the two sides that span the face without comparing exactly. For a normal along
      // z these are 50 and 30, which reads 50 × 30.
      for (std::size_t axis = 0; axis < 3; ++axis)
        if (std::abs((axis == 0 ? n.x : axis == 1 ? n.y : n.z)) < 0.5) across.push_back(sides[axis]);
      ASSERT_EQ(across.size(), 2u);
      const std::string want = "Face \xC2\xB7 planar \xC2\xB7 " + sel::readout::length(std::max(across[0], across[1])) +
                               " \xC3\x97 " + sel::readout::length(std::min(across[0], across[1])) + " mm";
      EXPECT_EQ(face_item(made, 0, f).readout(made.part), want) << f;
    }
    for (std::size_t e = 0; e < box.edges.size(); ++e) {
      const auto& edge = box.edge(e);
      // The distance between the end points is the edge's length only because the box's edges are
      // all straight.
      const double length = (box.vertex(edge.v1) - box.vertex(edge.v0)).length() * mm;
      EXPECT_EQ(edge_item(made, 0, e).readout(made.part),
                "Edge \xC2\xB7 straight \xC2\xB7 " + sel::readout::length(length) + " mm")
          << e;
    }
    // Diameters keep two decimals, unlike lengths: radius 4 reads 8.00, where length would give 8.
    // In centimetres the same radius is 40 mm, hence 80.00.
    const std::string diameter = units == fk::LengthUnit::Millimeter ? "8.00" : "80.00";
    const auto& cylinder = made.solid(1);
    for (std::size_t f = 0; f < cylinder.faces.size(); ++f) {
      // Only the curved side has a diameter to read; the other faces are passed over.
      const bool side = cylinder.faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>() != nullptr;
      if (side) {
        EXPECT_EQ(face_item(made, 1, f).readout(made.part),
                  "Face \xC2\xB7 cylindrical \xC2\xB7 \xE2\x8C\x80 " + diameter + " mm");
      }
    }
    // Counted so that the loop cannot pass without having checked a single circular edge.
    std::size_t circles = 0;
    for (std::size_t e = 0; e < cylinder.edges.size(); ++e)
      if (cylinder.edge(e).curve.as<cadkernel::geom::curve::Curve::Circle>() != nullptr) {
        ++circles;
        EXPECT_EQ(edge_item(made, 1, e).readout(made.part), "Edge \xC2\xB7 circular \xC2\xB7 \xE2\x8C\x80 " + diameter + " mm");
      }
    EXPECT_GT(circles, 0u);
    EXPECT_EQ(face_item(made, 2, 0).readout(made.part),
              std::string("Face \xC2\xB7 spherical \xC2\xB7 \xE2\x8C\x80 ") +
                  (units == fk::LengthUnit::Millimeter ? "12.00" : "120.00") + " mm");
    EXPECT_EQ(Item(Item::Pick{Pick::Vertex{*made.part.vertex_ref(0, 0)}}).readout(made.part), "Vertex");
  }
}

// Picks that no longer resolve, things not in the part and kinds without a table row read their kind word.
TEST(Readout, ItemsByKindAndTheFallbackWords) {
  // Not const, because the test adds a feature and later clears the results.
  MadePart made(readout_solids());
  auto& part = made.part;
  // An Import feature serves below as plane, sketch and region owner alike: the readout finds its
  // name by id and does not look at the kind.
  const std::uint64_t datum = part.add("Mid plane", fk::FeatureKind::Import{});
  part.state.meta.name = "Shelf";
  auto lost_face = *part.face_ref(0, 0);
  // No face carries this tag, so the reference no longer resolves.
  lost_face.tag = 999999;
  auto lost_edge = *part.edge_ref(0, 0);
  // An edge is found through its faces, so one lost face tag is enough to lose the edge.
  lost_edge.faces[0].tag = 999999;
  const fk::BodyKey body{made.feature, 1};
  using sel::item::PlaneItem;
  using sel::item::SketchItem;
  using sel::item::SketchWhat;
  // The id 777 belongs to no feature, and 9 is past the three bodies. Most readouts then drop the
  // name and keep the kind word, but a region puts a question mark in its place.
  const std::pair<Item, std::string> rows[] = {
      {Item::Pick{Pick::Face{lost_face}}, "Face"},
      {Item::Pick{Pick::Edge{lost_edge}}, "Edge"},
      {Item::Plane{PlaneItem::Standard{ombric_core::form::StandardPlane::Front}}, "Front plane"},
      {Item::Plane{PlaneItem::Standard{ombric_core::form::StandardPlane::Top}}, "Top plane"},
      {Item::Plane{PlaneItem::Standard{ombric_core::form::StandardPlane::Right}}, "Right plane"},
      {Item::Plane{PlaneItem::Datum{datum}}, "Mid plane"},
      {Item::Plane{PlaneItem::Datum{777}}, "Plane"},
      {Item::Feature{made.feature}, "Feature \xC2\xB7 Import 'Body 1'"},
      {Item::Feature{777}, "Feature"},
      {Item::Sketch{datum}, "Sketch \xC2\xB7 Mid plane"},
      {Item::Sketch{777}, "Sketch"},
      {Item::Region{datum, {}}, "1 region \xC2\xB7 Mid plane"},
      {Item::Region{777, {}}, "1 region \xC2\xB7 ?"},
      {Item::Body{body}, "Body \xC2\xB7 " + part.body_label(body)},
      {Item::Body{{made.feature, 9}}, "Body"},
      {Item::Occurrence{{1, 2}}, "1 part"},
      {Item::Mate{3}, "1 mate"},
      {Item::View{4}, "1 view"},
      {Item::Annotation{{sel::item::AnnotationItem::Dimension{5}}}, "Dimension"},
      {Item::SketchEntity{SketchItem{datum, SketchWhat::Point{1}}}, "1 point"},
      {Item::SketchEntity{SketchItem{datum, SketchWhat::Entity{2}}}, "1 entity"},
      {Item::Parameter{"width"}, "Parameter \xC2\xB7 width"},
      {Item::Axis{ombric_core::form::WorldAxis::Z}, "Axis \xC2\xB7 Z"},
  };
  for (const auto& [item, text] : rows) EXPECT_EQ(item.readout(part), text) << text;
  // Nothing built: every pick falls back.
  part.results.clear();
  // The face comes from a freshly made part, as this one has no results left to take a reference
  // from.
  EXPECT_EQ(face_item(MadePart(readout_solids()), 0, 0).readout(part), "Face");
}

TEST(MeasurePart, RowsInThePartsUnitAndRefusalsPassedOn) {
  for (const auto& [units, word] : {std::pair{fk::LengthUnit::Millimeter, "mm"}, std::pair{fk::LengthUnit::Inch, "in"}}) {
    const MadePart made(readout_solids(), units);
    const auto& box = made.solid(0);
    // Looks for an edge that rises along z. The level edges have no height and the upright ones
    // have 12.5, so a limit of 1 tells them apart; the search relies on the box having such an
    // edge.
    std::size_t upright = 0;
    while (std::abs((box.vertex(box.edge(upright).v1) - box.vertex(box.edge(upright).v0)).z) < 1.0) ++upright;
    const std::vector<Pick> one{Pick::Edge{*made.part.edge_ref(0, upright)}};
    const auto readout = ombric_core::measure::part(made.part, one);
    ASSERT_TRUE(readout) << readout.error();
    ASSERT_FALSE(readout->rows.empty());
    // The size stays in the part's own unit: the inch part reads 12.5 in and is not converted,
    // unlike the item readouts above.
    EXPECT_NE(readout->rows[0].find("12.5 " + std::string(word)), std::string::npos) << readout->rows[0];
    for (const auto& row : readout->rows)
      if (units == fk::LengthUnit::Inch) {
        EXPECT_EQ(row.find(" mm"), std::string::npos) << row;
      }
    // The same edge measured by the part itself shows that the marks are handed on unchanged.
    const std::vector<ombric_part::measure::MeasurePick> same{*made.part.edge_ref(0, upright)};
    EXPECT_EQ(readout->marks, made.part.measure(same)->points);
  }
  const MadePart made(readout_solids());
  const std::vector<Pick> three{Pick::Face{*made.part.face_ref(0, 0)}, Pick::Face{*made.part.face_ref(0, 1)},
                                Pick::Face{*made.part.face_ref(0, 2)}};
  const std::vector<ombric_part::measure::MeasurePick> same{*made.part.face_ref(0, 0), *made.part.face_ref(0, 1),
                                                            *made.part.face_ref(0, 2)};
  const auto refused = ombric_core::measure::part(made.part, three);
  ASSERT_FALSE(refused);
  // Checked separately, since two empty messages would also compare equal below.
  EXPECT_FALSE(refused.error().empty());
  EXPECT_EQ(refused.error(), made.part.measure(same).error());
}

}  // namespace
