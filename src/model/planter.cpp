#include "tarnel_fe/model/planter.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "starter.hpp"

namespace tarnel_fe::model::planter {

namespace {

using geom::BoreSpec;
using geom::Contour;
using geom::Mesh3;
using geom::P3;

// The drain hole count's maximum; the builder never loops past it, whatever the parameter holds.
constexpr double kPlanterMaxDrainHoles = 6;
constexpr float kPlanterBoardThickness = 18;
constexpr float kPlanterBracketThickness = 20;

Mesh3 planter_board(float w, float d, float r) {
  const P3 corners[] = {{-w / 2, -d, r}, {w / 2, -d, r}, {w / 2, 0, r}, {-w / 2, 0, r}};
  return geom::solid(Contour::filleted(corners), {}, geom::Frame{}, {}, kPlanterBoardThickness);
}

// An L of 6 mm stock with a 45-degree brace standing in the plane x = −w/2 (profile x along world y, profile
// y along world z), 20 thick towards +x; two countersunk screw holes through its wall arm.
Mesh3 planter_bracket(float w, float d, bool screws) {
  const P3 corners[] = {{0, 0, 0},    {10 - d, 0, 0}, {10 - d, -6, 0}, {-66, -6, 0},
                        {-6, -66, 0}, {-6, -120, 0},  {0, -120, 0}};
  const geom::Frame frame{{-w / 2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::array<BoreSpec, 2> bores{};
  for (std::size_t i = 0; i < bores.size(); ++i)
    bores[i] = BoreSpec{true, 4.5f, {0, -1, 0}, {-w / 2 + 10, -3, i == 0 ? -84.0f : -108.0f}, {0, 1, 0}, 2.25f};
  return geom::solid(Contour::filleted(corners), {}, frame,
                     screws ? std::span<const BoreSpec>(bores) : std::span<const BoreSpec>{}, kPlanterBracketThickness);
}

// The mirror image in the plane x = 0, triangles turned to keep facing out.
Mesh3 planter_mirrored(Mesh3 mesh) {
  for (P3& p : mesh.positions) p[0] = -p[0];
  for (geom::Tri& t : mesh.triangles) std::swap(t[1], t[2]);
  return mesh;
}

// A whole number of holes: the fraction dropped, a negative or NaN count none, at most the maximum.
std::uint32_t planter_hole_count(float v) {
  if (!(v >= 1)) return 0;
  return static_cast<std::uint32_t>(std::fmin(std::trunc(v), static_cast<float>(kPlanterMaxDrainHoles)));
}

}  // namespace

Model model() {
  using M = ParamMeasure;
  std::vector<Param> params{
      {std::nullopt, "ShelfWidth", {0, 3, 7}, 240, 120, 600, true, M::Length},
      {std::nullopt, "ShelfDepth", {0, 3, 7}, 150, 80, 300, true, M::Length},
      {std::nullopt, "WallThickness", {10}, 2.4, 1.2, 6, true, M::Length},
      {"ShelfWidth \u2212 40 mm", "BoxLength", {7}, 200, 40, 600, false, M::Length},
      {"ShelfDepth \u2212 10 mm", "BoxWidth", {7}, 140, 40, 300, false, M::Length},
      {std::nullopt, "BoxHeight", {8}, 90, 30, 200, false, M::Length},
      {std::nullopt, "DrainHoles", {11}, 3, 0, kPlanterMaxDrainHoles, false, M::Count},
  };
  using K = FeatureKind;
  using starter::row;
  std::vector<Feature> features{
      row(K::Sketch, "Board outline", 0),
      row(K::Extrude, "Shelf board", 0, {{"Depth", 18}}, {"New part"}),
      row(K::Fillet, "Board corners R3", 0, {{"Radius", 3}}, {"Tangent chain"}),
      row(K::Sketch, "Bracket profile", 1),
      row(K::Extrude, "Bracket", 1, {{"Depth", 20}}, {"New part"}),
      row(K::Hole, "Wall screws \u00d72", 1, {}, {"Through all"}),
      row(K::Mirror, "Bracket (2)", 2),
      row(K::Sketch, "Box base", 3),
      row(K::Extrude, "Planter box", 3, {{"Depth", 90}}, {"New part"}),
      row(K::Fillet, "Box corners R8", 3, {{"Radius", 8}}, {"Tangent chain"}),
      row(K::Shell, "Box walls 2.4 mm", 3, {{"Thickness", 2.4}}),
      row(K::Hole, "Drain holes \u00d73", 3, {}, {"Through all"}),
  };
  Model m = Model::new_(ModelKind::Design, std::move(params), std::move(features), build);
  m.dims = dims;
  return m;
}

Built build(const Model& m) {
  using starter::active;
  using K = FeatureKind;
  const float w = m.value("ShelfWidth"), d = m.value("ShelfDepth");
  Built out;
  out.parts.reserve(4);
  out.parts.push_back(
      starter::part("Shelf board", planter_board(w, d, active(m, K::Fillet, 0) ? 3.0f : 0.0f), "Print", PartColour::Third));
  Mesh3 bracket = planter_bracket(w, d, active(m, K::Hole, 1));
  Mesh3 mirrored = planter_mirrored(bracket);
  out.parts.push_back(starter::part("Bracket", std::move(bracket), "Print", PartColour::Fifth));
  out.parts.push_back(starter::part("Bracket (2)", std::move(mirrored), "Print", PartColour::Fifth));

  // The box never outgrows the board; a NaN size yields the other one.
  const float l = std::fmin(m.value("BoxLength"), w), b = std::fmin(m.value("BoxWidth"), d);
  std::vector<Contour> holes;
  if (active(m, K::Hole, 3)) {
    const std::uint32_t n = planter_hole_count(m.value("DrainHoles"));
    holes.reserve(n);
    for (std::uint32_t k = 1; k <= n; ++k)
      holes.push_back(Contour::circle({l * (static_cast<float>(k) / static_cast<float>(n + 1) - 0.5f), -d / 2}, 3));
  }
  Mesh3 box =
      geom::cup({-l / 2, -(d + b) / 2, l, b}, active(m, K::Shell, 3), holes, active(m, K::Fillet, 3) ? 8.0f : 0.0f,
                kPlanterBoardThickness, m.value("BoxHeight"), m.value("WallThickness"));
  // Slot 6 is none of the theme's five: the box draws in the default part colour.
  out.parts.push_back(starter::part("Planter box", std::move(box), "Print", PartColour::Other));
  return out;
}

std::vector<Dim3> dims(const Model& m) {
  const float w = m.value("ShelfWidth"), d = m.value("ShelfDepth");
  return {Dim3{"ShelfWidth", 0, {-w / 2, -d, 0}, {w / 2, -d, 0}, {0, 0, -1}, 16},
          Dim3{"ShelfDepth", 0, {-w / 2, -d, 0}, {-w / 2, 0, 0}, {-1, 0, 0}, 16}};
}

}  // namespace tarnel_fe::model::planter
