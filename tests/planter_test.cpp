// The planter shelf starter: its tables, its four parts against volumes worked out from the sizes, the rows
// that change the geometry, the parts each parameter moves and the board's dimensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/fe_checks.hpp"
#include "tarnel_fe/model/planter.hpp"

namespace {

using namespace tarnel_fe::model;
using tarnel_fe::support::bounds_of;
using tarnel_fe::support::expect_closed;
using tarnel_fe::support::expect_parts;
using tarnel_fe::support::expect_rows;
using tarnel_fe::support::gon_area;
using tarnel_fe::support::on_circle;
using tarnel_fe::support::rounded_rect_area;
using tarnel_fe::support::set_param;
using tarnel_fe::support::suppress_row;

TEST(FePlanter, TablesOfParametersRowsAndParts) {
  const Model m = planter::model();
  using M = ParamMeasure;
  const std::vector<Param> params{
      {std::nullopt, "ShelfWidth", {0, 3, 7}, 240, 120, 600, true, M::Length},
      {std::nullopt, "ShelfDepth", {0, 3, 7}, 150, 80, 300, true, M::Length},
      {std::nullopt, "WallThickness", {10}, 2.4, 1.2, 6, true, M::Length},
      {"ShelfWidth \u2212 40 mm", "BoxLength", {7}, 200, 40, 600, false, M::Length},
      {"ShelfDepth \u2212 10 mm", "BoxWidth", {7}, 140, 40, 300, false, M::Length},
      {std::nullopt, "BoxHeight", {8}, 90, 30, 200, false, M::Length},
      {std::nullopt, "DrainHoles", {11}, 3, 0, 6, false, M::Count},
  };
  EXPECT_EQ(m.params, params);
  EXPECT_EQ(m.kind, ModelKind::Design);
  EXPECT_EQ(m.rollback, 12u);
  EXPECT_EQ(m.dims, planter::dims);
  EXPECT_FALSE(m.sheet);

  using K = FeatureKind;
  const std::initializer_list<tarnel_fe::support::RowWant> rows{
      {"Board outline", K::Sketch, 0, {}, {}, {}},
      {"Shelf board", K::Extrude, 0, {{"Depth", 18}}, {"New part"}, "Sketch \u00b7 Board outline"},
      {"Board corners R3", K::Fillet, 0, {{"Radius", 3}}, {"Tangent chain"}, {}},
      {"Bracket profile", K::Sketch, 1, {}, {}, {}},
      {"Bracket", K::Extrude, 1, {{"Depth", 20}}, {"New part"}, "Sketch \u00b7 Bracket profile"},
      {"Wall screws \u00d72", K::Hole, 1, {}, {"Through all"}, {}},
      {"Bracket (2)", K::Mirror, 2, {}, {}, {}},
      {"Box base", K::Sketch, 3, {}, {}, {}},
      {"Planter box", K::Extrude, 3, {{"Depth", 90}}, {"New part"}, "Sketch \u00b7 Box base"},
      {"Box corners R8", K::Fillet, 3, {{"Radius", 8}}, {"Tangent chain"}, {}},
      {"Box walls 2.4 mm", K::Shell, 3, {{"Thickness", 2.4}}, {}, {}},
      {"Drain holes \u00d73", K::Hole, 3, {}, {"Through all"}, {}},
  };
  expect_rows(m, rows);

  expect_parts(m, {{"Shelf board", "Print", 3},
                   {"Bracket", "Print", 5},
                   {"Bracket (2)", "Print", 5},
                   // Slot 6 draws the default part colour.
                   {"Planter box", "Print", 6}});
}

// Volumes from the sizes. Board: a rounded 240 × 150 rectangle 18 thick. Bracket: the L with its brace,
// 3324 mm² (top arm 140 × 6, wall arm 6 × 120, less their 6 × 6 overlap, and the brace's 60 × 60 / 2), 20
// thick, less two 32-gon bores of radius 2.25 through the 6 mm wall arm, each with a countersink cone from
// radius 4.5 over 2.25. Box: outer tray less the inside above the floor and the drain holes in the floor.
double board_volume(double w, double d, double r) { return rounded_rect_area(w, d, r) * 18; }

double bracket_volume(bool screws) {
  const double bore = 2.25, head = 4.5;
  const double sink =
      32 * 0.5 * std::sin(2 * std::numbers::pi / 32) * (head - bore) / 3 * (head * head + head * bore + bore * bore);
  const double hole = gon_area(32, bore) * (6 - (head - bore)) + sink;
  return 3324 * 20 - (screws ? 2 * hole : 0);
}

double box_volume(double l, double b, double r, bool open, int holes, double h = 90, double t = 2.4) {
  const double drain = holes * gon_area(32, 3);
  if (!open) return rounded_rect_area(l, b, r) * h - drain * h;
  return rounded_rect_area(l, b, r) * h - rounded_rect_area(l - 2 * t, b - 2 * t, std::max(r - t, 0.0)) * (h - t) -
         drain * t;
}

TEST(FePlanter, DefaultsMakeTheBoardBracketsAndOpenBoxWithTheirVolumes) {
  const Model m = planter::model();
  const auto& board = m.parts[0].mesh;
  const auto& bracket = m.parts[1].mesh;
  const auto& mirrored = m.parts[2].mesh;
  const auto& box = m.parts[3].mesh;
  EXPECT_EQ(bounds_of(board), (Box{{-120, -150, 0}, {120, 0, 18}}));
  EXPECT_EQ(bounds_of(bracket), (Box{{-120, -140, -120}, {-100, 0, 0}}));
  EXPECT_EQ(bounds_of(mirrored), (Box{{100, -140, -120}, {120, 0, 0}}));
  EXPECT_EQ(bounds_of(box), (Box{{-100, -145, 18}, {100, -5, 108}}));

  expect_closed(
      m, {board_volume(240, 150, 3), bracket_volume(true), bracket_volume(true), box_volume(200, 140, 8, true, 3)});
  // R3 corners: no vertex at the board's sharp corner, the arc round (117, −147).
  EXPECT_EQ(on_circle(board, 2, 0, 120, -150, 0), 0u);
  EXPECT_GT(on_circle(board, 2, 0, 117, -147, 3), 0u);

  // Screw holes along y through the wall arm at x = −110, z = −84 and −108: radius 2.25 at the wall, the
  // countersink's 4.5 on the face away from it (y = −6), none at the wall side's 4.5.
  for (const float z : {-84.0f, -108.0f}) {
    EXPECT_GE(on_circle(bracket, 1, 0, -110, z, 2.25f), 32u) << z;
    EXPECT_GE(on_circle(bracket, 1, -6, -110, z, 4.5f), 32u) << z;
    EXPECT_GE(on_circle(bracket, 1, -3.75f, -110, z, 2.25f), 32u) << z;
    EXPECT_EQ(on_circle(bracket, 1, 0, -110, z, 4.5f), 0u) << z;
    EXPECT_GE(on_circle(mirrored, 1, -6, 110, z, 4.5f), 32u) << z;
  }
  // The mirror image, vertex for vertex; triangles turned.
  ASSERT_EQ(mirrored.positions.size(), bracket.positions.size());
  for (std::size_t i = 0; i < bracket.positions.size(); ++i) {
    const auto p = bracket.positions[i], q = mirrored.positions[i];
    EXPECT_TRUE(q[0] == -p[0] && q[1] == p[1] && q[2] == p[2]) << i;
  }
  EXPECT_EQ(mirrored.triangles[0],
            (geom::Tri{bracket.triangles[0][0], bracket.triangles[0][2], bracket.triangles[0][1]}));
  EXPECT_EQ(mirrored.edges, bracket.edges);
  EXPECT_EQ(mirrored.face_ids, bracket.face_ids);
  // Two caps, seven walls, cone and bore of each screw.
  EXPECT_EQ(bracket.faces, 13u);

  // Drain holes of radius 3 at x = −50, 0, 50 on the box's centre line y = −75, through the floor from
  // z = 18 to 20.4.
  for (const float x : {-50.0f, 0.0f, 50.0f}) {
    EXPECT_GE(on_circle(box, 2, 18, x, -75, 3), 32u) << x;
    EXPECT_GE(on_circle(box, 2, 20.4f, x, -75, 3), 32u) << x;
  }
}

TEST(FePlanter, RowsAndSizesChangeTheGeometry) {
  const struct {
    const char* what;
    std::function<void(Model&)> edit;
    double board, bracket, box;
    std::vector<float> drains;
  } cases[] = {
      {"defaults",
       [](Model&) {},
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 8, true, 3),
       {-50, 0, 50}},
      {"board corners suppressed",
       [](Model& m) { suppress_row(m, "Board corners R3"); },
       240 * 150 * 18.0,
       bracket_volume(true),
       box_volume(200, 140, 8, true, 3),
       {-50, 0, 50}},
      {"wall screws suppressed",
       [](Model& m) { suppress_row(m, "Wall screws \u00d72"); },
       board_volume(240, 150, 3),
       bracket_volume(false),
       box_volume(200, 140, 8, true, 3),
       {-50, 0, 50}},
      {"box corners suppressed",
       [](Model& m) { suppress_row(m, "Box corners R8"); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 0, true, 3),
       {-50, 0, 50}},
      {"box walls suppressed: a block, the holes through it",
       [](Model& m) { suppress_row(m, "Box walls 2.4 mm"); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 8, false, 3),
       {-50, 0, 50}},
      {"drain holes suppressed",
       [](Model& m) { suppress_row(m, "Drain holes \u00d73"); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 8, true, 0),
       {}},
      {"no drain holes",
       [](Model& m) { set_param(m, "DrainHoles", 0); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 8, true, 0),
       {}},
      {"one drain hole at the centre",
       [](Model& m) { set_param(m, "DrainHoles", 1); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 8, true, 1),
       {0}},
      {"the fraction of a count dropped",
       [](Model& m) { set_param(m, "DrainHoles", 1.9); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 8, true, 1),
       {0}},
      {"a negative count as none",
       [](Model& m) { set_param(m, "DrainHoles", -2); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 8, true, 0),
       {}},
      {"a NaN count as none",
       [](Model& m) { set_param(m, "DrainHoles", std::numeric_limits<double>::quiet_NaN()); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 8, true, 0),
       {}},
      // Far above its maximum: six holes, not a billion.
      {"a billion holes capped at six",
       [](Model& m) { set_param(m, "DrainHoles", 1e9); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 8, true, 6),
       {}},
      {"box length capped at the shelf width",
       [](Model& m) { set_param(m, "BoxLength", 700); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(240, 140, 8, true, 3),
       {-60, 0, 60}},
      {"box width capped at the shelf depth",
       [](Model& m) { set_param(m, "BoxWidth", 400); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 150, 8, true, 3),
       {-50, 0, 50}},
      {"rollback at 0: square board, plain brackets, closed block",
       [](Model& m) { m.rollback = 0; },
       240 * 150 * 18.0,
       bracket_volume(false),
       200 * 140 * 90.0,
       {}},
      {"rollback before the box's fillet",
       [](Model& m) { m.rollback = 9; },
       board_volume(240, 150, 3),
       bracket_volume(true),
       200 * 140 * 90.0,
       {}},
      // The mirror row does not matter: the copy is made anyway.
      {"mirror suppressed",
       [](Model& m) { suppress_row(m, "Bracket (2)"); },
       board_volume(240, 150, 3),
       bracket_volume(true),
       box_volume(200, 140, 8, true, 3),
       {-50, 0, 50}},
  };
  for (const auto& c : cases) {
    Model m = planter::model();
    c.edit(m);
    m.rebuild();
    expect_closed(m, {c.board, c.bracket, c.bracket, c.box}, c.what);
    const auto& box = m.parts[3].mesh;
    for (const float x : c.drains) EXPECT_GE(on_circle(box, 2, 18, x, -75, 3), 32u) << c.what << " at " << x;
  }
}

TEST(FePlanter, EachParameterMovesItsParts) {
  const Model m = planter::model();
  const struct {
    const char* param;
    std::vector<std::size_t> moved;
  } cases[] = {
      // The box keeps its 200 length until the shelf gets narrower than that.
      {"ShelfWidth", {0, 1, 2}}, {"ShelfDepth", {0, 1, 2, 3}}, {"WallThickness", {3}}, {"BoxLength", {3}},
      {"BoxWidth", {3}},         {"BoxHeight", {3}},           {"DrainHoles", {3}},    {"Nothing", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(m.moved_by(c.param), c.moved) << c.param;
  // Below the box's length the shelf width moves the box too.
  Model narrow = planter::model();
  set_param(narrow, "ShelfWidth", 150);
  narrow.rebuild();
  EXPECT_EQ(narrow.moved_by("ShelfWidth"), (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST(FePlanter, DimensionsRunAlongTheBoardsBottomEdges) {
  Model m = planter::model();
  const std::vector<Dim3> want{{"ShelfWidth", 0, {-120, -150, 0}, {120, -150, 0}, {0, 0, -1}, 16},
                               {"ShelfDepth", 0, {-120, -150, 0}, {-120, 0, 0}, {-1, 0, 0}, 16}};
  EXPECT_EQ(m.dims(m), want);
  set_param(m, "ShelfWidth", 301);
  set_param(m, "ShelfDepth", 90);
  const std::vector<Dim3> moved{{"ShelfWidth", 0, {-150.5f, -90, 0}, {150.5f, -90, 0}, {0, 0, -1}, 16},
                                {"ShelfDepth", 0, {-150.5f, -90, 0}, {-150.5f, 0, 0}, {-1, 0, 0}, 16}};
  EXPECT_EQ(m.dims(m), moved);
}

}  // namespace
