/*
 * Builds an enclosure from four measures as three parts: a base, a lid held above it and a board
 * on standoffs. model() lists the parameters and feature rows and hands over build, which reads
 * the measures by name, asks which rows are active and makes the meshes through geom. The parts
 * are centred on the origin in x and y, with the base starting at z = 0. The names and row numbers
 * used in the two functions must agree, since build looks things up by them.
 */
#include "tarnel_fe/model/enclosure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "starter.hpp"

namespace tarnel_fe::model::enclosure {

namespace {

using geom::Contour;
using geom::Mesh3;
using geom::P2;
using geom::P3;

// The lid floats this far above the base so that the board stays in sight.
constexpr float kEnclosureLidLift = 18;
// Screw holes and standoffs sit this far in from the sides.
constexpr float kEnclosureInset = 6;
constexpr float kEnclosureBoardThickness = 1.6f;

Mesh3 enclosure_lid(float l, float w, float h, bool screws) {
  const float sx = l / 2 - kEnclosureInset, sy = w / 2 - kEnclosureInset;
  std::vector<Contour> holes;
  if (screws)
    for (const P2 c : {P2{-sx, -sy}, P2{sx, -sy}, P2{sx, sy}, P2{-sx, sy}}) holes.push_back(Contour::circle(c, 1.7f));
  // The third number is the corner radius that filleted() expects, not a height; the height comes
  // from the frame.
  const P3 corners[] = {{-l / 2, -w / 2, 4}, {l / 2, -w / 2, 4}, {l / 2, w / 2, 4}, {-l / 2, w / 2, 4}};
  const geom::Frame frame{{0, 0, h + kEnclosureLidLift}, {1, 0, 0}, {0, 1, 0}};
  return geom::solid(Contour::filleted(corners), holes, frame, {}, 3);
}

// The board 6 mm above the inside floor, and under it four 16-sided standoffs of one round side each.
Mesh3 enclosure_board(float l, float w, float t) {
  // Measured from the inner wall face: l = 120 and t = 2.4 give 60 - 2.4 - 6 = 51.6, half the
  // board's length.
  const float bx = l / 2 - t - kEnclosureInset, by = w / 2 - t - kEnclosureInset;
  const float under = t + 6;
  const P2 rect[] = {{-bx, -by}, {bx, -by}, {bx, by}, {-bx, by}};
  Mesh3 board = geom::extrude(rect, under, (under + kEnclosureBoardThickness) - under);
  std::array<P2, 16> gon{};
  for (const float x : {-(bx - 4), bx - 4})
    for (const float y : {-(by - 4), by - 4}) {
      for (std::size_t i = 0; i < gon.size(); ++i) {
        const float a = static_cast<float>(i) * (std::numbers::pi_v<float> / 8);
        gon[i] = {x + 2.5f * std::cos(a), y + 2.5f * std::sin(a)};
      }
      Mesh3 standoff = geom::extrude(gon, t, 6);
      // extrude numbers the top 0, the bottom 1 and the sixteen sides from 2 up; this folds the
      // sides into face 2. The face count must then drop to 3, because append shifts later ids by
      // it.
      for (std::uint32_t& id : standoff.face_ids) id = std::min(id, 2u);
      standoff.faces = 3;
      board.append(standoff);
    }
  return board;
}

}  // namespace

Model model() {
  using M = ParamMeasure;
  std::vector<Param> params{
      {std::nullopt, "Length", {0, 4, 7}, 120, 60, 240, true, M::Length},
      {std::nullopt, "Width", {0, 4, 7}, 80, 40, 160, true, M::Length},
      {std::nullopt, "Height", {1, 4}, 40, 20, 90, false, M::Length},
      {std::nullopt, "Wall", {3, 7}, 2.4, 1.2, 5, false, M::Length},
  };
  using K = FeatureKind;
  using starter::row;
  // Values such as Depth 40 repeat the parameter defaults. build takes its sizes from the
  // parameters, so changing a number here leaves the meshes as they are.
  std::vector<Feature> features{
      row(K::Sketch, "Base outline", 0),
      row(K::Extrude, "Base", 0, {{"Depth", 40}}, {"New part"}),
      row(K::Fillet, "Corners R4", 0, {{"Radius", 4}}, {"Tangent chain"}),
      row(K::Shell, "Base walls", 0, {{"Thickness", 2.4}}),
      row(K::Sketch, "Lid outline", 1),
      row(K::Extrude, "Lid", 1, {{"Depth", 3}}, {"New part"}),
      row(K::Hole, "Lid screws \u00d74", 1, {}, {"Through all"}),
      row(K::Sketch, "Board outline", 2),
      row(K::Extrude, "Board", 2, {{"Depth", 1.6}}, {"New part"}),
      row(K::Pattern, "Standoffs \u00d74", 2, {{"Count", 4}}),
  };
  return Model::new_(ModelKind::Design, std::move(params), std::move(features), build);
}

Built build(const Model& m) {
  using starter::active;
  using K = FeatureKind;
  const float l = m.value("Length"), w = m.value("Width"), h = m.value("Height"), t = m.value("Wall");
  Built out;
  out.parts.reserve(3);
  // With the shell row inactive cup returns a full block and t goes unused. With the fillet row
  // inactive the base has sharp corners, while the lid keeps its radius of 4.
  Mesh3 base =
      geom::cup({-l / 2, -w / 2, l, w}, active(m, K::Shell, 0), {}, active(m, K::Fillet, 0) ? 4.0f : 0.0f, 0, h, t);
  out.parts.push_back(starter::part("Base", std::move(base), "PLA \u00b7 Print", PartColour::First));
  out.parts.push_back(starter::part("Lid", enclosure_lid(l, w, h, active(m, K::Hole, 1)), "PLA \u00b7 Print", PartColour::Fourth));
  // The standoffs are there whatever the pattern row says.
  out.parts.push_back(starter::part("Board", enclosure_board(l, w, t), "", PartColour::Second));
  return out;
}

}  // namespace tarnel_fe::model::enclosure
