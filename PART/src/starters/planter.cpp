// The "Planter shelf" starter: a wall shelf board on two mirrored L-brackets with countersunk screw holes,
// and a planter box with rounded corners, thin walls, an open top and three drain holes standing on it.
#include <array>
#include <cmath>
#include <numbers>

#include "ombric_part/region.hpp"
#include "ombric_part/starters.hpp"
#include "starters/steps.hpp"

namespace ombric_part::starters {

namespace {

using ombric_sketch::model::Constraint;
using feature::FeatureKind;
using steps::PlaneVec;

// The shelf's colours.
constexpr part::Rgb BOARD_COLOUR{224, 207, 183};
constexpr part::Rgb BRACKET_COLOUR{115, 119, 127};
constexpr part::Rgb BOX_COLOUR{164, 162, 128};

}  // namespace

// Works outwards from the board, rebuilding before a face plane is read, since face_plane looks at
// the last rebuild. Y 0 is the board's back edge and Z 0 its underside, so the brackets hang at
// negative Z.
part::Part planter_shelf() {
  steps::StarterBuild build("the planter starter builds", "706c616e74657231", "Planter shelf");
  build.params({{"ShelfWidth", "240 mm", true},
                {"ShelfDepth", "150 mm", true},
                {"WallThickness", "2.4 mm", true},
                {"BoxLength", "ShelfWidth - 40 mm"},
                {"BoxWidth", "ShelfDepth - 10 mm"},
                {"BoxHeight", "90 mm"}});
  const double w = build.value("ShelfWidth"), d = build.value("ShelfDepth"), t = build.value("WallThickness");
  const double box_length = build.value("BoxLength"), box_height = build.value("BoxHeight");
  const auto ground = build.plane({0, 0, 0}, {0, 0, 1}, {1, 0, 0});

  // The board.
  steps::Sketch outline;
  const auto board_sides = build.need(outline.add_rectangle({-w / 2, -d}, {w / 2, 0}));
  const auto [bottom, right, top, left] = board_sides;
  const auto board_width = build.need(outline.add_constraint(Constraint::Length{bottom, w}));
  const auto board_depth = build.need(outline.add_constraint(Constraint::Length{right, d}));
  // Point 0 is the sketch origin. Holding the back edge's midpoint there keeps the board centred
  // on X 0 when ShelfWidth changes, which the mirrored bracket relies on.
  build.need(outline.add_constraint(Constraint::Midpoint{0, top}));
  const auto outline_id = build.sketch("Board outline", std::move(outline), steps::on_plane(ground),
                                       {{board_width, "ShelfWidth"}, {board_depth, "ShelfDepth"}});
  const auto board = build.feature(
      "Shelf board",
      steps::blind_extrude(outline_id, steps::regions_of(board_sides), 18, feature::Mode::NewBody));
  build.feature("Board corners R3", steps::corner_fillet(board, board_sides, 3));

  // The bracket, drawn on the board's left end.
  build.rebuild();
  const auto end_plane = build.face_plane(steps::side_face(board, left));
  // The L in the plane X -120, as (Y, Z) with the defaults: (0, 0), (-140, 0), (-140, -6), (-66,
  // -6), (-6, -66), (-6, -120), (0, -120). Line i starts at corner i, so sides[0] lies against the
  // board, sides[3] is the slant and sides[4] the front of the wall arm.
  const std::array<PlaneVec, 7> corners3 = {{{-w / 2, 0, 0},
                                             {-w / 2, -(d - 10), 0},
                                             {-w / 2, -(d - 10), -6},
                                             {-w / 2, -66, -6},
                                             {-w / 2, -6, -66},
                                             {-w / 2, -6, -120},
                                             {-w / 2, 0, -120}}};
  std::array<steps::Vec2, 7> corners{};
  for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = steps::project(end_plane, corners3[i]);
  steps::Sketch profile;
  const auto bracket_ids = build.need(polygon(profile, corners));
  const auto& pts = bracket_ids.points;
  const auto& sides = bracket_ids.lines;
  // Corners 1 and 2, the tip of the shelf arm, stay free to move with ShelfDepth. The three
  // straight constraints and the arm length below settle their four coordinates.
  for (const std::size_t i : {0, 3, 4, 5, 6}) {
    build.need(profile.add_constraint(Constraint::Fixed{pts[i], corners[i].x, corners[i].y}));
  }
  // Model Y runs along the plane's x direction when it projects more onto it than onto its y direction.
  const PlaneVec along_y{0, 1, 0};
  const bool y_across = std::abs(along_y.dot(end_plane.x_axis)) > std::abs(along_y.dot(end_plane.y_axis));
  // Horizontal and Vertical refer to the sketch's axes, which may be turned against the model's.
  // If model Y runs along sketch x, a line along Y gets Horizontal; otherwise the same line gets
  // Vertical.
  const auto straight = [&](std::uint64_t line, bool along_model_y) {
    if (along_model_y == y_across) return Constraint{Constraint::Horizontal{line}};
    return Constraint{Constraint::Vertical{line}};
  };
  build.need(profile.add_constraint(straight(sides[0], true)));
  build.need(profile.add_constraint(straight(sides[1], false)));
  build.need(profile.add_constraint(straight(sides[2], true)));
  const auto arm_length = build.need(profile.add_constraint(Constraint::Length{sides[0], d - 10}));
  const auto profile_id = build.sketch("Bracket profile", std::move(profile),
                                       feature::Placement::Face{steps::side_face(board, left)},
                                       {{arm_length, "ShelfDepth - 10"}});
  auto bracket_extrude = steps::blind_extrude(profile_id, steps::regions_of(sides), 20, feature::Mode::NewBody);
  // The end face looks away from the board, so the reversed extrude runs inwards beneath it, from
  // X -120 to X -100.
  bracket_extrude.reverse = true;
  const auto bracket = build.feature("Bracket", std::move(bracket_extrude));

  // Countersunk screw holes through the wall arm.
  build.rebuild();
  const auto arm_face = steps::side_face(bracket, sides[4]);
  const auto arm_plane = build.face_plane(arm_face);
  FeatureKind::Hole screws;
  screws.placement = feature::Placement::Face{arm_face};
  // X -110 is the middle of the 20 mm wide arm. Its front face spans Z -66 to -120, so both holes
  // land on it.
  screws.centers = {steps::project(arm_plane, {-w / 2 + 10, -6, -84}),
                    steps::project(arm_plane, {-w / 2 + 10, -6, -108})};
  screws.spec.diameter = 4.5;
  screws.spec.countersink = {{9.0, std::numbers::pi / 2}};
  const auto screws_id = build.feature("Wall screws ×2", std::move(screws));
  build.scope(screws_id, {bracket, 0});

  FeatureKind::MoveBody twin;
  twin.bodies = {steps::side_face(bracket, sides[0])};
  // Mirroring about X 0 puts the copy at X 100 to 120. This step follows the screw holes so that
  // the twin has them too.
  twin.motion = feature::Motion::Mirror{steps::on_plane(build.plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}))};
  twin.copy = true;
  const auto twin_id = build.feature("Bracket (2)", std::move(twin));

  // The planter box on the board's top face.
  build.rebuild();
  const feature::FaceRef board_top{board, 2, {}};
  const auto top_plane = build.face_plane(board_top);
  // Opposite corners of the box: X -100 to 100 and Y -145 to -5, on the board's top at Z 18. That
  // leaves 5 mm at front and back and 20 mm at each end.
  const auto base_low = steps::project(top_plane, {-box_length / 2, -(d - 5), 18});
  const auto base_high = steps::project(top_plane, {box_length / 2, -5, 18});
  steps::Sketch base;
  const auto box_sides = build.need(base.add_rectangle(base_low, base_high));
  const auto box_length_dim = build.need(base.add_constraint(Constraint::Length{box_sides[0], box_length}));
  const auto box_width_dim =
      build.need(base.add_constraint(Constraint::Length{box_sides[1], build.value("BoxWidth")}));
  const auto corner = steps::line_start(base, box_sides[2]);
  const auto [across, up] = steps::origin_distances(base, corner);
  // Bound to half of BoxLength so that the box stays centred as it grows. The vertical distance
  // has no binding and keeps the value it was drawn with.
  const auto across_id = build.need(base.add_constraint(across));
  build.need(base.add_constraint(up));
  const auto base_id = build.sketch(
      "Box base", std::move(base), feature::Placement::Face{board_top},
      {{box_length_dim, "BoxLength"}, {box_width_dim, "BoxWidth"}, {across_id, "BoxLength / 2"}});
  const auto box = build.feature("Planter box",
                                 steps::blind_extrude(base_id, steps::regions_of(box_sides), box_height,
                                                      feature::Mode::NewBody),
                                 {{"distance", "BoxHeight"}});
  build.feature("Box corners R8", steps::corner_fillet(box, box_sides, 8));
  // Naming the top face here leaves it open, where an empty list would give a closed box.
  build.feature("Box walls 2.4 mm", FeatureKind::Shell{{feature::FaceRef{box, 2, {}}}, t},
                {{"thickness", "WallThickness"}});

  // Drain holes through the floor, in a row about the drain point.
  build.rebuild();
  const feature::FaceRef floor{box, 1, feature::Vec3{0, -d / 2, 0}};
  const auto floor_plane = build.face_plane(floor);
  steps::Sketch drains;
  // The box spans Y -145 to -5, whose middle is -75, or -ShelfDepth / 2. The point therefore stays
  // at the box's middle when the depth changes.
  const auto drain_at = steps::project(floor_plane, {0, -d / 2, 18});
  const auto drain = drains.add_point(drain_at.x, drain_at.y);
  build.need(drains.add_constraint(Constraint::VerticalPoints{0, drain}));
  const auto drain_up = build.need(drains.add_constraint(steps::origin_distances(drains, drain).second));
  const auto drains_id =
      build.sketch("Drain hole positions", std::move(drains), feature::Placement::Face{floor}, {{drain_up, "ShelfDepth / 2"}});
  FeatureKind::SketchHole drain_holes;
  drain_holes.sketch = drains_id;
  drain_holes.spec.diameter = 6;
  // Three holes 200 / 4 = 50 mm apart, so the outer two sit 50 mm either side of the drain point.
  drain_holes.row = feature::HoleRow{3, box_length / 4, 0};
  const auto drain_holes_id = build.feature("Drain holes ×3", std::move(drain_holes), {{"spacing", "BoxLength / 4"}});
  // The board lies directly under the box, so this limit keeps the drain holes out of it.
  build.scope(drain_holes_id, {box, 0});

  build.rebuild();
  // Bodies are picked by the feature that made them, not by label, so renaming a feature does not
  // affect its colour.
  for (const auto& [body, colour] : {std::pair{feature::BodyKey{board, 0}, BOARD_COLOUR},
                                     std::pair{feature::BodyKey{bracket, 0}, BRACKET_COLOUR},
                                     std::pair{feature::BodyKey{twin_id, 0}, BRACKET_COLOUR},
                                     std::pair{feature::BodyKey{box, 0}, BOX_COLOUR}}) {
    build.need(build.part().set_body_color(body, colour));
  }
  return build.finish();
}

}  // namespace ombric_part::starters
