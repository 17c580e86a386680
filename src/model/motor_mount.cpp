/*
 * Describes a parametric motor mount plate as a drawing with three views, dimensions and a title
 * block. model supplies the parameters and view features and passes build to Model::new_, which
 * calls it at once; each later rebuild calls it again. View outlines are in model millimetres
 * around their own centre, while view positions and dimension endpoints are in sheet millimetres,
 * so build multiplies by the scale wherever it places something.
 */
#include "tarnel_fe/model/motor_mount.hpp"

#include <array>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/numtext.hpp"

namespace tarnel_fe::model::motor_mount {

namespace {

using Seg = std::array<float, 4>;

// Sheet millimetres per model millimetre in every view.
constexpr float kMountScale = 1.5f;
// The front view's centre on the sheet, and the gap between its outline and each side view.
constexpr float kMountFrontX = 100;
constexpr float kMountFrontY = 95;
constexpr float kMountGap = 30;
// Half of the 5 mm thickness that the mass calculation writes out as a literal; change both
// together.
constexpr float kMountHalfThickness = 2.5f;
// The hole area below is precomputed from this radius and must follow it.
constexpr float kMountHoleRadius = 1.7f;
// Four mounting holes of radius 1.7: 4·π·1.7², mm².
constexpr float kMountHolesArea = 36.316814f;
// Aluminium, g/mm³.
constexpr float kMountDensity = 0.0027f;

// The closed rectangle ±hx by ±hy as four segments.
std::vector<Seg> mount_rect(float hx, float hy) {
  return {{-hx, -hy, hx, -hy}, {hx, -hy, hx, hy}, {hx, hy, -hx, hy}, {-hx, hy, -hx, -hy}};
}

View2d mount_view(std::string name, std::vector<Seg> lines, std::vector<Seg> hidden,
                  std::vector<std::array<float, 3>> circles, std::array<float, 2> at) {
  return View2d{std::move(name), std::move(lines), std::move(hidden), std::move(circles), at, kMountScale};
}

}  // namespace

// The index lists in the parameters refer to the features in the order they are added below: 0
// Front, 1 Right, 2 Top. Width therefore drives Front and Top, height drives Front and Right, and
// the bore drives all three.
Model model() {
  std::vector<Param> params{
      {std::nullopt, "PlateWidth", {0, 2}, 60, 30, 100, true, ParamMeasure::Length},
      {std::nullopt, "PlateHeight", {0, 1}, 42, 30, 80, true, ParamMeasure::Length},
      {std::nullopt, "Bore", {0, 1, 2}, 22, 8, 30, false, ParamMeasure::Length},
  };
  std::vector<Feature> features;
  for (const char* name : {"Front", "Right", "Top"}) features.push_back(Feature::new_(FeatureKind::View, name, {}));
  return Model::new_(ModelKind::Drawing, std::move(params), std::move(features), build);
}

Built build(const Model& m) {
  const float w = m.value("PlateWidth"), h = m.value("PlateHeight"), b = m.value("Bore");
  const float hw = w / 2, hh = h / 2, r = b / 2, t = kMountHalfThickness;
  // Mounting holes sit 6 mm in from the plate's edges: a 60 by 42 plate puts them at ±24, ±15.
  const float hx = hw - 6, hy = hh - 6;
  Sheet sheet;
  // Circles are given as centre x, centre y and radius, the bore first.
  sheet.views.push_back(mount_view("Front", mount_rect(hw, hh), {},
                                   {{0, 0, r},
                                    {-hx, -hy, kMountHoleRadius},
                                    {hx, -hy, kMountHoleRadius},
                                    {hx, hy, kMountHoleRadius},
                                    {-hx, hy, kMountHoleRadius}},
                                   {kMountFrontX, kMountFrontY}));
  // The side views stand 30 mm clear of the front view's outline; their hidden lines are the bore's walls.
  sheet.views.push_back(mount_view("Right", mount_rect(t, hh), {{-t, r, t, r}, {-t, -r, t, -r}}, {},
                                   {kMountFrontX + kMountScale * hw + kMountGap + kMountScale * t, kMountFrontY}));
  // For a 42 mm height the centre lies at y = 95 + 31.5 + 30 + 3.75 = 160.25.
  sheet.views.push_back(mount_view("Top", mount_rect(hw, t), {{-r, -t, -r, t}, {r, -t, r, t}}, {},
                                   {kMountFrontX, kMountFrontY + kMountScale * hh + kMountGap + kMountScale * t}));
  // Dimension lines need sheet coordinates, so the scaled half sizes are taken off the front
  // view's centre; 60 by 42 gives 55 and 63.5. The labels still show unscaled model sizes. The
  // 0.75 used for the bore is half of the 1.5 scale and must change with it.
  const float left = kMountFrontX - kMountScale * hw, bottom = kMountFrontY - kMountScale * hh;
  sheet.dims = {
      Dim2d{fmt::format("{:.0f}", w), {left, bottom}, {kMountFrontX + kMountScale * hw, bottom}, -10},
      Dim2d{fmt::format("{:.0f}", h), {left, bottom}, {left, kMountFrontY + kMountScale * hh}, -10},
      Dim2d{fmt::format("\u2300{:.0f}", b),
            {kMountFrontX - 0.75f * b, kMountFrontY},
            {kMountFrontX + 0.75f * b, kMountFrontY},
            0},
  };
  // The plate less the bore and the mounting holes, 5 mm thick.
  const float mass = (w * h - std::numbers::pi_v<float> * (b * b) / 4 - kMountHolesArea) * 5 * kMountDensity;
  // With the starting sizes the net area is about 2103.6 mm², which gives a mass of 28.4 g.
  sheet.title_block = {
      {"Title", "Motor mount plate"},
      {"Material", "Aluminium 6061"},
      {"Finish", "As machined"},
      {"Tolerance", "ISO 2768-m"},
      {"Mass", fmt::format("{:.1f} g", mass)},
      {"Qty", "1"},
      {"Units", "mm"},
      {"Scale", base::display(kMountScale) + ":1"},
      {"Sheet", "1 of 1"},
      {"No.", "MM-001"},
      {"Rev", "A"},
      {"Drawn", "\u2014"},
      {"Date", "\u2014"},
  };
  // A4 landscape, in millimetres. At the largest plate, 100 by 80, the Right view ends at x =
  // 212.5 and the Top view at y = 192.5, so both stay on the paper.
  sheet.paper = {297, 210};
  // The part list is empty, so moved_by finds nothing to compare for this model.
  return Built{{}, std::move(sheet)};
}

}  // namespace tarnel_fe::model::motor_mount
