// The enclosure starter: its tables, base, lid and board against volumes worked out from the sizes, the
// rows that change the geometry, the parts each parameter moves and the board's outline edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/fe_checks.hpp"
#include "tarnel_fe/model/enclosure.hpp"

namespace {

using namespace tarnel_fe::model;
using tarnel_fe::support::bounds_of;
using tarnel_fe::support::expect_closed;
using tarnel_fe::support::expect_parts;
using tarnel_fe::support::expect_rows;
using tarnel_fe::support::gon_area;
using tarnel_fe::support::on_circle;
using tarnel_fe::support::rounded_rect_area;
using tarnel_fe::support::suppress_row;

TEST(FeEnclosure, TablesOfParametersRowsAndParts) {
  const Model m = enclosure::model();
  using M = ParamMeasure;
  const std::vector<Param> params{
      {std::nullopt, "Length", {0, 4, 7}, 120, 60, 240, true, M::Length},
      {std::nullopt, "Width", {0, 4, 7}, 80, 40, 160, true, M::Length},
      {std::nullopt, "Height", {1, 4}, 40, 20, 90, false, M::Length},
      {std::nullopt, "Wall", {3, 7}, 2.4, 1.2, 5, false, M::Length},
  };
  EXPECT_EQ(m.params, params);
  EXPECT_EQ(m.kind, ModelKind::Design);
  EXPECT_EQ(m.rollback, 10u);
  EXPECT_EQ(m.dims, no_dims);
  EXPECT_FALSE(m.sheet);

  using K = FeatureKind;
  const std::initializer_list<tarnel_fe::support::RowWant> rows{
      {"Base outline", K::Sketch, 0, {}, {}, {}},
      {"Base", K::Extrude, 0, {{"Depth", 40}}, {"New part"}, "Sketch \u00b7 Base outline"},
      {"Corners R4", K::Fillet, 0, {{"Radius", 4}}, {"Tangent chain"}, {}},
      {"Base walls", K::Shell, 0, {{"Thickness", 2.4}}, {}, {}},
      {"Lid outline", K::Sketch, 1, {}, {}, {}},
      {"Lid", K::Extrude, 1, {{"Depth", 3}}, {"New part"}, "Sketch \u00b7 Lid outline"},
      {"Lid screws \u00d74", K::Hole, 1, {}, {"Through all"}, {}},
      {"Board outline", K::Sketch, 2, {}, {}, {}},
      {"Board", K::Extrude, 2, {{"Depth", 1.6}}, {"New part"}, "Sketch \u00b7 Board outline"},
      {"Standoffs \u00d74", K::Pattern, 2, {{"Count", 4}}, {}, {}},
  };
  expect_rows(m, rows);

  expect_parts(m, {{"Base", "PLA \u00b7 Print", 1}, {"Lid", "PLA \u00b7 Print", 4}, {"Board", "", 2}});
}

// Base: a rounded 120 × 80 tray 40 high, walls and floor 2.4. Lid: a 3 mm plate with R4 corners and four
// 32-gon holes of radius 1.7. Board: 103.2 × 63.2 × 1.6 on four 16-gons of radius 2.5, 6 high.
double base_volume(double r, bool open) {
  if (!open) return rounded_rect_area(120, 80, r) * 40;
  return rounded_rect_area(120, 80, r) * 40 - rounded_rect_area(115.2, 75.2, std::max(r - 2.4, 0.0)) * 37.6;
}
double lid_volume(bool screws) { return (rounded_rect_area(120, 80, 4) - (screws ? 4 * gon_area(32, 1.7) : 0)) * 3; }
const double kBoardVolume = 103.2 * 63.2 * 1.6 + 4 * gon_area(16, 2.5) * 6;

TEST(FeEnclosure, DefaultsMakeTheOpenBaseLiftedLidAndBoardOnStandoffs) {
  const Model m = enclosure::model();
  const auto& base = m.parts[0].mesh;
  const auto& lid = m.parts[1].mesh;
  const auto& board = m.parts[2].mesh;
  EXPECT_EQ(bounds_of(base), (Box{{-60, -40, 0}, {60, 40, 40}}));
  EXPECT_EQ(bounds_of(lid), (Box{{-60, -40, 58}, {60, 40, 61}}));
  const Box b = bounds_of(board);
  for (int k = 0; k < 2; ++k) EXPECT_FLOAT_EQ(b.max[k], k == 0 ? 51.6f : 31.6f) << k;
  EXPECT_FLOAT_EQ(b.min[2], 2.4f);
  EXPECT_FLOAT_EQ(b.max[2], 10);
  expect_closed(m, {base_volume(4, true), lid_volume(true), kBoardVolume});
  for (const float x : {-54.0f, 54.0f})
    for (const float y : {-34.0f, 34.0f}) {
      EXPECT_GE(on_circle(lid, 2, 58, x, y, 1.7f), 32u) << x << ", " << y;
      EXPECT_GE(on_circle(lid, 2, 61, x, y, 1.7f), 32u) << x << ", " << y;
    }
  // The board from z 8.4 to 10, standoffs from the floor's top at 2.4 up to it.
  for (const float x : {-47.6f, 47.6f})
    for (const float y : {-27.6f, 27.6f}) {
      EXPECT_GE(on_circle(board, 2, 2.4f, x, y, 2.5f), 16u) << x << ", " << y;
      EXPECT_GE(on_circle(board, 2, 8.4f, x, y, 2.5f), 16u) << x << ", " << y;
    }
  EXPECT_GE(on_circle(board, 2, 8.4f, 51.6f, 31.6f, 0), 1u);
  EXPECT_GE(on_circle(board, 2, 10, -51.6f, -31.6f, 0), 1u);

  // Board faces: top, bottom, four sides; each standoff top, bottom and one round side.
  EXPECT_EQ(board.faces, 6u + 4 * 3);
  std::vector<std::size_t> per_face(board.faces);
  for (const auto id : board.face_ids) ++per_face.at(id);
  for (std::size_t f = 6; f < board.faces; ++f) EXPECT_EQ(per_face[f], (f - 6) % 3 == 2 ? 32u : 14u) << f;
}

TEST(FeEnclosure, BoardOutlineIsItsRectangleAndCornersStandoffsOnlyTheirCircles) {
  const Model m = enclosure::model();
  const auto& board = m.parts[2].mesh;
  std::size_t vertical = 0, flat = 0;
  for (const auto& e : board.edges) {
    const auto a = board.positions[e[0]], b = board.positions[e[1]];
    if (a[2] == b[2]) {
      ++flat;
      continue;
    }
    ++vertical;
    // Only at the board's corners.
    EXPECT_FLOAT_EQ(std::abs(a[0]), 51.6f);
    EXPECT_FLOAT_EQ(std::abs(a[1]), 31.6f);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
  }
  EXPECT_EQ(vertical, 4u);
  // The rectangle top and bottom, then each standoff's two 16-sided rings.
  EXPECT_EQ(flat, 8u + 4 * 32);
}

TEST(FeEnclosure, RowsChangeTheBaseAndLidButNotTheStandoffs) {
  const struct {
    const char* what;
    std::function<void(Model&)> edit;
    double base, lid;
  } cases[] = {
      {"defaults", [](Model&) {}, base_volume(4, true), lid_volume(true)},
      // The lid keeps its R4 corners.
      {"corners suppressed", [](Model& m) { suppress_row(m, "Corners R4"); }, base_volume(0, true), lid_volume(true)},
      {"walls suppressed", [](Model& m) { suppress_row(m, "Base walls"); }, base_volume(4, false), lid_volume(true)},
      {"screws suppressed", [](Model& m) { suppress_row(m, "Lid screws \u00d74"); }, base_volume(4, true),
       lid_volume(false)},
      {"pattern suppressed", [](Model& m) { suppress_row(m, "Standoffs \u00d74"); }, base_volume(4, true),
       lid_volume(true)},
      {"rollback at 0", [](Model& m) { m.rollback = 0; }, base_volume(0, false), lid_volume(false)},
      {"rollback before the walls", [](Model& m) { m.rollback = 3; }, base_volume(4, false), lid_volume(false)},
  };
  const Model defaults = enclosure::model();
  for (const auto& c : cases) {
    Model m = enclosure::model();
    c.edit(m);
    m.rebuild();
    expect_closed(m, {c.base, c.lid, kBoardVolume}, c.what);
    EXPECT_EQ(m.parts[2], defaults.parts[2]) << c.what;
  }
}

TEST(FeEnclosure, EachParameterMovesItsParts) {
  const Model m = enclosure::model();
  const struct {
    const char* param;
    std::vector<std::size_t> moved;
  } cases[] = {
      // The walls grow and the lid rises; the board stands on the floor.
      {"Height", {0, 1}}, {"Wall", {0, 2}}, {"Length", {0, 1, 2}}, {"Width", {0, 1, 2}}, {"length", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(m.moved_by(c.param), c.moved) << c.param;
}

}  // namespace
