// The "Chassis" starter: a printed plate with rounded corners and eight holes, and two machined L-shaped
// motor mounts hanging under it with shaft, motor screw and flange holes.
#include <array>

#include "ombric_part/region.hpp"
#include "ombric_part/starters.hpp"
#include "starters/steps.hpp"

namespace ombric_part::starters {

namespace {

using ombric_sketch::model::Constraint;
using feature::FeatureKind;
using steps::PlaneVec;

constexpr part::Rgb PLATE_COLOUR{224, 207, 183};
constexpr part::Rgb MOUNT_COLOUR{180, 185, 190};
// Densities in grams per cubic centimetre, the material's unit.
constexpr double PETG_DENSITY = 1.27;
constexpr double ALUMINIUM_DENSITY = 2.7;

}  // namespace

// Features are added in the order they depend on each other, with a rebuild wherever a later step
// reads a face of an earlier one. Geometry is drawn from the parameters' current numbers and then
// bound to expressions where it should follow them.
part::Part chassis() {
  steps::StarterBuild build("the chassis starter builds", "6368617373697331", "Chassis");
  build.params({{"PlateLength", "130 mm"}, {"PlateWidth", "80 mm"}, {"PlateThickness", "4 mm"},
                {"MountHeight", "25 mm", true}});
  const double l = build.value("PlateLength"), w = build.value("PlateWidth");
  const double t = build.value("PlateThickness"), h = build.value("MountHeight");

  // The plate.
  steps::Sketch outline;
  // Centred on the origin: with the starting values the corners are (-65, -40) and (65, 40).
  const auto plate_sides = build.need(outline.add_rectangle({-l / 2, -w / 2}, {l / 2, w / 2}));
  const auto length_dim = build.need(outline.add_constraint(Constraint::Length{plate_sides[0], l}));
  const auto width_dim = build.need(outline.add_constraint(Constraint::Length{plate_sides[1], w}));
  // Holds one corner at half the length and half the width from the origin, here 65 and 40. With
  // both bound to expressions below, the plate stays centred when its size changes.
  const auto [across, up] = steps::origin_distances(outline, steps::line_start(outline, plate_sides[2]));
  const auto across_dim = build.need(outline.add_constraint(across));
  const auto up_dim = build.need(outline.add_constraint(up));
  const auto outline_id = build.sketch("Plate outline", std::move(outline),
                                       steps::on_plane(build.plane({0, 0, 0}, {0, 0, 1}, {1, 0, 0})),
                                       {{length_dim, "PlateLength"},
                                        {width_dim, "PlateWidth"},
                                        {across_dim, "PlateLength / 2"},
                                        {up_dim, "PlateWidth / 2"}});
  const auto plate = build.feature(
      "Chassis plate",
      steps::blind_extrude(outline_id, steps::regions_of(plate_sides), t, feature::Mode::NewBody),
      {{"distance", "PlateThickness"}});
  build.feature("Plate corners R6", steps::corner_fillet(plate, plate_sides, 6));

  build.rebuild();
  // The rebuild just before is required, because face_plane looks the top face up in computed
  // bodies. Projecting onto that plane puts the hole centres in the face's own axes.
  const feature::FaceRef plate_top{plate, 2, {}};
  const auto top_plane = build.face_plane(plate_top);
  FeatureKind::Hole plate_holes;
  plate_holes.placement = feature::Placement::Face{plate_top};
  // The first four holes sit 8 in from the plate's edges (65 - 57 and 40 - 32). The other four, at
  // x = ±53.5 and y = ±6, line up with the mounts' flange holes. These are plain numbers and do
  // not follow PlateLength or PlateWidth.
  for (const auto [x, y] : std::array<std::array<double, 2>, 8>{
           {{57, 32}, {-57, 32}, {57, -32}, {-57, -32}, {53.5, 6}, {-53.5, 6}, {53.5, -6}, {-53.5, -6}}}) {
    plate_holes.centers.push_back(steps::project(top_plane, {x, y, t}));
  }
  plate_holes.spec.diameter = 3.4;
  const auto plate_holes_id = build.feature("Plate holes ×8", std::move(plate_holes));
  // Limits the holes to the plate's body, so they leave the mounts alone.
  build.scope(plate_holes_id, {plate, 0});

  // The left mount: an L of a flange under the plate and a leg down to z = -H.
  const auto mount_plane = build.plane({0, -10, 0}, {0, 1, 0}, {1, 0, 0});
  std::array<steps::Vec2, 6> corners{};
  // Corners are written in space and projected, so the plane's axis directions need no thought
  // here. The flange spans x = 45 to 65 and the leg x = 62 to 65, both 3 thick. The order matters,
  // because sides and points are picked by index below.
  const std::array<PlaneVec, 6> corners3 = {
      {{45, -10, 0}, {65, -10, 0}, {65, -10, -h}, {62, -10, -h}, {62, -10, -3}, {45, -10, -3}}};
  for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = steps::project(mount_plane, corners3[i]);
  steps::Sketch profile;
  const auto mount_ids = build.need(polygon(profile, corners));
  const auto& sides = mount_ids.lines;
  // Fixes the four corners that do not depend on the height. Points 2 and 3, at the foot of the
  // leg, stay free and have four coordinates between them: two vertical sides, one horizontal side
  // and the leg's length settle exactly those, so a new MountHeight moves the foot alone.
  for (const std::size_t i : {0, 1, 4, 5}) {
    build.need(profile.add_constraint(Constraint::Fixed{mount_ids.points[i], corners[i].x, corners[i].y}));
  }
  build.need(profile.add_constraint(Constraint::Vertical{sides[1]}));
  build.need(profile.add_constraint(Constraint::Vertical{sides[3]}));
  build.need(profile.add_constraint(Constraint::Horizontal{sides[2]}));
  const auto leg_dim = build.need(profile.add_constraint(Constraint::Length{sides[1], h}));
  const auto profile_id =
      build.sketch("Mount profile", std::move(profile), steps::on_plane(mount_plane), {{leg_dim, "MountHeight"}});
  // The profile lies at y = -10, so a depth of 20 reaches y = 10 and centres the mount on y = 0,
  // as its holes are.
  const auto mount = build.feature(
      "Motor mount L",
      steps::blind_extrude(profile_id, steps::regions_of(sides), 20, feature::Mode::NewBody));

  // The motor's shaft and screw holes through the leg.
  const auto leg_plane = build.plane({61, 0, 0}, {1, 0, 0}, {0, 1, 0});
  steps::Sketch shaft;
  // The shaft sits 10 above the foot of the leg: with a height of 25 that is z = -15. Its distance
  // from the origin is 15, which the binding below expresses as MountHeight - 10 mm.
  const auto shaft_at = steps::project(leg_plane, {61, 0, 10 - h});
  const auto shaft_circle = shaft.add_circle(shaft_at.x, shaft_at.y, 2);
  const auto shaft_centre = *steps::circle_centre(shaft, shaft_circle);
  build.need(shaft.add_constraint(Constraint::Diameter{shaft_circle, 4}));
  build.need(shaft.add_constraint(Constraint::VerticalPoints{0, shaft_centre}));
  // Takes just the vertical distance of the pair. The line above already holds the centre in line
  // with the origin sideways, and a second condition on that would be redundant.
  const auto drop_dim = build.need(shaft.add_constraint(steps::origin_distances(shaft, shaft_centre).second));
  std::vector<std::uint64_t> circles{shaft_circle};
  // Both screw holes are tied to the shaft's centre, level with it and 4.5 to either side, so they
  // move with it when the height changes and need no binding of their own.
  for (const double y : {-4.5, 4.5}) {
    const auto at = steps::project(leg_plane, {61, y, 10 - h});
    const auto screw = shaft.add_circle(at.x, at.y, 0.9);
    const auto centre = *steps::circle_centre(shaft, screw);
    build.need(shaft.add_constraint(Constraint::Diameter{screw, 1.8}));
    build.need(shaft.add_constraint(Constraint::HorizontalPoints{shaft_centre, centre}));
    build.need(shaft.add_constraint(steps::axis_distance(true, shaft_centre, shaft_at, centre, at)));
    circles.push_back(screw);
  }
  const auto shaft_id = build.sketch("Shaft holes sketch", std::move(shaft), steps::on_plane(leg_plane),
                                     {{drop_dim, "MountHeight - 10 mm"}});
  FeatureKind::Regions circle_regions;
  // One key per circle makes three separate regions to cut; a single key over all of them would
  // name one region bounded by all three.
  for (const auto c : circles) circle_regions.push_back(region::key_of_entities(std::span(&c, 1)));
  // The sketch plane is at x = 61, one short of the leg's inner face at 62, and a depth of 5 ends
  // at 66, one past its outer face at 65. The cut thus runs clear through without ending on a
  // face.
  const auto shaft_holes =
      build.feature("Shaft holes", steps::blind_extrude(shaft_id, std::move(circle_regions), 5, feature::Mode::Cut));
  build.scope(shaft_holes, {mount, 0});

  // Flange holes under the plate holes at (53.5, ±6).
  build.rebuild();
  // Side 4 runs from (62, -3) to (45, -3) in x and z, so its face is the underside of the flange.
  // The mount was added after the previous rebuild, so the new one is needed before its plane can
  // be looked up.
  const auto flange_face = steps::side_face(mount, sides[4]);
  const auto flange_plane = build.face_plane(flange_face);
  FeatureKind::Hole flange_holes;
  flange_holes.placement = feature::Placement::Face{flange_face};
  flange_holes.centers = {steps::project(flange_plane, {53.5, -6, -3}), steps::project(flange_plane, {53.5, 6, -3})};
  flange_holes.spec.diameter = 2.5;
  const auto flange_holes_id = build.feature("Flange holes ×2", std::move(flange_holes));
  build.scope(flange_holes_id, {mount, 0});

  FeatureKind::MoveBody twin;
  // The face serves to point at the mount's body. The mirror comes after the shaft, screw and
  // flange holes so that the copy carries them too, and copy keeps the original beside it.
  twin.bodies = {steps::side_face(mount, sides[0])};
  twin.motion = feature::Motion::Mirror{steps::on_plane(build.plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}))};
  twin.copy = true;
  const auto twin_id = build.feature("Motor mount R", std::move(twin));

  // Brings all three bodies into the results before they are given names, materials and colours.
  build.rebuild();
  const parts::Material petg{"PETG", PETG_DENSITY};
  const parts::Material aluminium{"6061-T6", ALUMINIUM_DENSITY};
  build.need(finish_part(build.part(), plate, "Chassis plate", parts::Make::Print, petg, PLATE_COLOUR));
  build.need(finish_part(build.part(), mount, "Motor mount L", parts::Make::Machine, aluminium, MOUNT_COLOUR));
  // The copy's body is keyed by the mirror feature that made it, not by the mount it was copied
  // from.
  build.need(finish_part(build.part(), twin_id, "Motor mount R", parts::Make::Machine, aluminium, MOUNT_COLOUR));
  return build.finish();
}

}  // namespace ombric_part::starters
