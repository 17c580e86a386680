// The motor mount drawing starter: its tables, the three views placed round the front view, the dimension
// texts, the title block and the mass, at the defaults and across plate sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "support/fe_checks.hpp"
#include "tarnel_fe/model/motor_mount.hpp"

namespace {

using namespace tarnel_fe::model;

// Sets the parameter and rebuilds the sheet.
void mount_set(Model& m, const std::string& name, double v) {
  // Only the parameter changes here; the sheet that the tests read follows from the rebuild after
  // it.
  tarnel_fe::support::set_param(m, name, v);
  m.rebuild();
}

// Sheet box of a view's visible lines: min x, min y, max x, max y.
std::array<float, 4> sheet_box(const View2d& v) {
  // The box starts inside out, so the first point replaces all four limits. A view without visible
  // lines would return it unchanged. Hidden lines and circles don't count.
  std::array<float, 4> b{1e9f, 1e9f, -1e9f, -1e9f};
  for (const auto& s : v.lines)
    for (int k = 0; k < 2; ++k) {
      // A line is stored as x0, y0, x1, y1 in model mm about the view's centre, and k picks the
      // end. At the defaults the front view's left edge is 100 + 1.5 · (−30) = 55.
      const float x = v.at[0] + v.scale * s[2 * k], y = v.at[1] + v.scale * s[2 * k + 1];
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    }
  return b;
}

TEST(FeMotorMount, TablesOfParametersAndViewRows) {
  const Model m = motor_mount::model();
  // The braces list the views a size drives, by feature index: width shows in Front and Top,
  // height in Front and Right, the bore in all three. The three numbers after them are the
  // default, least and greatest value.
  const std::vector<Param> params{
      {std::nullopt, "PlateWidth", {0, 2}, 60, 30, 100, true, ParamMeasure::Length},
      {std::nullopt, "PlateHeight", {0, 1}, 42, 30, 80, true, ParamMeasure::Length},
      {std::nullopt, "Bore", {0, 1, 2}, 22, 8, 30, false, ParamMeasure::Length},
  };
  EXPECT_EQ(m.params, params);
  EXPECT_EQ(m.features, (std::vector<Feature>{Feature::new_(FeatureKind::View, "Front", {}),
                                              Feature::new_(FeatureKind::View, "Right", {}),
                                              Feature::new_(FeatureKind::View, "Top", {})}));
  EXPECT_EQ(m.kind, ModelKind::Drawing);
  EXPECT_EQ(m.rollback, 3u);
  EXPECT_EQ(m.dims, no_dims);
  EXPECT_TRUE(m.parts.empty());
  ASSERT_TRUE(m.sheet);
  EXPECT_EQ(m.bounds(), Box{});
  EXPECT_EQ(m.drives("Bore"), (std::vector<std::size_t>{0, 1, 2}));
  // No parts: nothing ever moves.
  for (const Param& p : m.params) EXPECT_TRUE(m.moved_by(p.name).empty()) << p.name;
}

TEST(FeMotorMount, DefaultSheet) {
  const Model m = motor_mount::model();
  const Sheet& s = *m.sheet;
  EXPECT_EQ(s.paper, (std::array<float, 2>{297, 210}));
  // Stops the test here on a wrong count, since the views are indexed just below.
  ASSERT_EQ(s.views.size(), 3u);
  const View2d &front = s.views[0], &right = s.views[1], &top = s.views[2];
  EXPECT_EQ(front.name, "Front");
  EXPECT_EQ(right.name, "Right");
  EXPECT_EQ(top.name, "Top");
  for (const View2d& v : s.views) EXPECT_EQ(v.scale, 1.5f) << v.name;
  // 90 × 63 on the sheet round (100, 95).
  EXPECT_EQ(sheet_box(front), (std::array<float, 4>{55, 63.5f, 145, 126.5f}));
  // The outline is a closed loop, each line starting where the last one ended. Its order matters:
  // index 1 is the side at +x, which a later test reads.
  EXPECT_EQ(front.lines, (std::vector<std::array<float, 4>>{
                             {-30, -21, 30, -21}, {30, -21, 30, 21}, {30, 21, -30, 21}, {-30, 21, -30, -21}}));
  EXPECT_TRUE(front.hidden.empty());
  // The bore comes first, then the four holes, each 6 mm in from both edges: 30 − 6 = 24 and 21 −
  // 6 = 15.
  EXPECT_EQ(front.circles, (std::vector<std::array<float, 3>>{
                               {0, 0, 11}, {-24, -15, 1.7f}, {24, -15, 1.7f}, {24, 15, 1.7f}, {-24, 15, 1.7f}}));
  // Front view's right edge, the gap, then half the scaled thickness: 145 + 30 + 1.5 · 2.5 =
  // 178.75.
  EXPECT_EQ(right.at, (std::array<float, 2>{178.75f, 95}));
  EXPECT_EQ(right.hidden, (std::vector<std::array<float, 4>>{{-2.5f, 11, 2.5f, 11}, {-2.5f, -11, 2.5f, -11}}));
  EXPECT_TRUE(right.circles.empty());
  // The same sum along y: 126.5 + 30 + 3.75 = 160.25.
  EXPECT_EQ(top.at, (std::array<float, 2>{100, 160.25f}));
  EXPECT_EQ(top.hidden, (std::vector<std::array<float, 4>>{{-11, -2.5f, -11, 2.5f}, {11, -2.5f, 11, 2.5f}}));
  EXPECT_TRUE(top.circles.empty());

  // The end points are in sheet units but the texts give model sizes, so "60" spans 90. The bore
  // runs 1.5 · 11 = 16.5 to each side of x = 100.
  EXPECT_EQ(s.dims, (std::vector<Dim2d>{{"60", {55, 63.5f}, {145, 63.5f}, -10},
                                        {"42", {55, 63.5f}, {55, 126.5f}, -10},
                                        {"\u230022", {83.5f, 95}, {116.5f, 95}, 0}}));
  // Rows are compared in order, and other tests read the mass as row 4. Here it is (2520 − 380.13
  // − 36.32) · 5 · 0.0027 = 28.398, shown as 28.4.
  const std::vector<std::pair<std::string, std::string>> title{{"Title", "Motor mount plate"},
                                                               {"Material", "Aluminium 6061"},
                                                               {"Finish", "As machined"},
                                                               {"Tolerance", "ISO 2768-m"},
                                                               {"Mass", "28.4 g"},
                                                               {"Qty", "1"},
                                                               {"Units", "mm"},
                                                               {"Scale", "1.5:1"},
                                                               {"Sheet", "1 of 1"},
                                                               {"No.", "MM-001"},
                                                               {"Rev", "A"},
                                                               {"Drawn", "\u2014"},
                                                               {"Date", "\u2014"}};
  EXPECT_EQ(s.title_block, title);
}

TEST(FeMotorMount, SideViewsStandThirtyClearAndTheMassFollowsTheSizes) {
  Model m = motor_mount::model();
  // One model goes through all 36 combinations, so anything a rebuild left over from the previous
  // sizes would show up. The first and last value of each list are the ends of that parameter's
  // range.
  for (const double w : {30.0, 47.0, 60.0, 100.0})
    for (const double h : {30.0, 55.5, 80.0})
      for (const double b : {8.0, 19.0, 30.0}) {
        mount_set(m, "PlateWidth", w);
        mount_set(m, "PlateHeight", h);
        mount_set(m, "Bore", b);
        // Taken only after the last rebuild of this round, so that it refers to the current sheet.
        const Sheet& s = *m.sheet;
        const auto front = sheet_box(s.views[0]), right = sheet_box(s.views[1]), top = sheet_box(s.views[2]);
        const std::string at = std::to_string(w) + " × " + std::to_string(h) + " ⌀" + std::to_string(b);
        EXPECT_FLOAT_EQ(front[2] - front[0], 1.5f * static_cast<float>(w)) << at;
        // The gap is in sheet units and stays 30 whatever the plate size.
        EXPECT_FLOAT_EQ(right[0] - front[2], 30) << at;
        EXPECT_FLOAT_EQ(top[1] - front[3], 30) << at;
        // Side views as thick as the 5 mm plate, as long as the front view's side.
        EXPECT_FLOAT_EQ(right[2] - right[0], 7.5f) << at;
        EXPECT_FLOAT_EQ(right[3] - right[1], front[3] - front[1]) << at;
        EXPECT_FLOAT_EQ(top[3] - top[1], 7.5f) << at;
        EXPECT_FLOAT_EQ(top[2] - top[0], front[2] - front[0]) << at;
        // The bore dimension spans the bore's circle on the sheet.
        EXPECT_FLOAT_EQ(s.dims[2].to[0] - s.dims[2].from[0], 1.5f * static_cast<float>(b)) << at;
        // Plate less the bore and four holes of radius 1.7, 5 thick, aluminium at 2.7 g/cm³.
        const double mass = (w * h - std::numbers::pi * b * b / 4 - 4 * std::numbers::pi * 1.7 * 1.7) * 5 * 0.0027;
        const std::string& text = s.title_block[4].second;
        ASSERT_TRUE(text.ends_with(" g")) << text;
        // stod stops at the space before the unit. The text has one decimal, so it may be off by
        // 0.05; the extra 1e-4 covers floating-point error.
        EXPECT_NEAR(std::stod(text), mass, 0.05 + 1e-4) << at;
        // The cast loses nothing, as every width tried is whole.
        EXPECT_EQ(s.dims[0].text, std::to_string(static_cast<int>(w))) << at;
      }
}

TEST(FeMotorMount, NarrowPlateWideBoreAndMissingBore) {
  Model m = motor_mount::model();
  mount_set(m, "PlateWidth", 30);
  // The holes 6 mm in from the 15 mm half width.
  const auto& holes = m.sheet->views[0].circles;
  // Index 0 is the bore, so the holes start at 1. The list is read before the next rebuild, which
  // may replace it.
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(std::abs(holes[i][0]), 9) << i;
  mount_set(m, "Bore", 30);
  // The bore touches the plate's sides; nothing is clipped.
  EXPECT_EQ(m.sheet->views[0].circles[0], (std::array<float, 3>{0, 0, 15}));
  EXPECT_EQ(m.sheet->views[0].lines[1][0], 15);
  EXPECT_EQ(m.sheet->dims[2].text, "\u230030");

  Model no_bore = motor_mount::model();
  // Bore is the last parameter, so this removes just that one.
  no_bore.params.pop_back();
  no_bore.rebuild();
  // A missing bore counts as 0, and its circle stays in the list with no radius, so the holes keep
  // their indices.
  EXPECT_EQ(no_bore.sheet->views[0].circles[0], (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(no_bore.sheet->dims[2].text, "\u23000");
  // Both bore edges fall on the axis and are still drawn as two lines.
  EXPECT_EQ(no_bore.sheet->views[1].hidden,
            (std::vector<std::array<float, 4>>{{-2.5f, 0, 2.5f, 0}, {-2.5f, 0, 2.5f, 0}}));
  // (60 · 42 − 36.316814) · 5 · 0.0027 = 33.53…
  EXPECT_EQ(no_bore.sheet->title_block[4].second, "33.5 g");
  EXPECT_TRUE(no_bore.moved_by("Bore").empty());
}

}  // namespace
