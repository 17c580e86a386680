// The "Enclosure" starter: a closed box with rounded corners and thin walls, four standoffs with insert
// holes and rounded tops on its floor, split at a parametric height into a base and a lid, with a probe
// slot through the floor.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/starters.hpp"
#include "starters/steps.hpp"

namespace ombric_part::starters {

namespace {

using ombric_sketch::model::Constraint;
using feature::FeatureKind;
using steps::PlaneVec;

constexpr part::Rgb BASE_COLOUR{224, 207, 183};
constexpr part::Rgb LID_COLOUR{200, 230, 255};
// How near a plane must come to where the design puts it (mm).
constexpr double PLANE_TOLERANCE = 1e-6;
// The height of the standoff tops (mm).
constexpr double STANDOFF_TOP = 9.5;

// The sketch plane must put its origin over the model origin, else the centres drawn on it do not follow
// the dimensions that hold them.
void expect_over_origin(const steps::StarterBuild& build, const steps::SketchPlane& plane, double z) {
  // A plane over the origin projects (0, 0, z) to (0, 0). The negated comparison also makes a NaN
  // distance fail, which a plain "greater than" test would let through.
  const auto at = steps::project(plane, {0, 0, z});
  if (!(std::hypot(at.x, at.y) <= PLANE_TOLERANCE)) {
    build.fail("the sketch plane at Z " + callout::shown(z) + " is not over the origin");
  }
}

// The four hole centres of the board the enclosure holds, in model space at height z.
std::array<PlaneVec, 4> centres_at(double x0, double sx, double sy, double z) {
  // The order is the left pair, then the right pair, +Y before -Y. With the defaults: (-24.5,
  // 16.5), (-24.5, -16.5), (28.5, 16.5), (28.5, -16.5). The standoff and insert sketches both use
  // it, so index i means the same hole in each.
  return {{{-x0, sy / 2, z}, {-x0, -sy / 2, z}, {sx - x0, sy / 2, z}, {sx - x0, -sy / 2, z}}};
}

std::vector<steps::DimensionBinding> bound(const std::array<BoundDimension, 5>& dimensions) {
  std::vector<steps::DimensionBinding> out;
  for (const auto& d : dimensions) out.emplace_back(d.id, d.expression);
  return out;
}

}  // namespace

// Shapes are drawn from evaluated numbers, and bindings to expressions let them follow the
// parameters; the two have to agree. The part is rebuilt before faces, edges or bodies are looked
// up, since those lookups read the last rebuild.
part::Part enclosure() {
  steps::StarterBuild build("the enclosure starter builds", "656e636c6f737231", "Enclosure");
  build.params({{"WallThickness", "2 mm", true},
                {"BaseHeight", "24 mm", true},
                {"StandoffDia", "8 mm"},
                {"LeftHolesX", "24.5 mm"},
                {"HoleSpacingX", "53 mm"},
                {"HoleSpacingY", "33 mm"}});
  const double t = build.value("WallThickness"), b = build.value("BaseHeight"), s = build.value("StandoffDia");
  const double x0 = build.value("LeftHolesX"), sx = build.value("HoleSpacingX"), sy = build.value("HoleSpacingY");
  const auto ground = steps::on_plane(build.plane({0, 0, 0}, {0, 0, 1}, {1, 0, 0}));

  // The hollow box.
  steps::Sketch box_sketch;
  const auto box_sides = build.need(box_sketch.add_rectangle({-35, -25}, {35, 25}));
  // One fixed corner and two lengths hold the outline at 70 by 50 about the origin. These sizes
  // are plain numbers, bound to no parameter.
  build.need(box_sketch.add_constraint(Constraint::Fixed{steps::line_start(box_sketch, box_sides[0]), -35, -25}));
  build.need(box_sketch.add_constraint(Constraint::Length{box_sides[0], 70}));
  build.need(box_sketch.add_constraint(Constraint::Length{box_sides[1], 50}));
  const auto box_sketch_id = build.sketch("Box sketch", std::move(box_sketch), ground);
  const auto box = build.feature(
      "Box", steps::blind_extrude(box_sketch_id, steps::regions_of(box_sides), 32, feature::Mode::NewBody));
  build.feature("Corners", steps::corner_fillet(box, box_sides, 4));
  // The empty face list opens no side, so the cavity stays closed until the split. The corners are
  // rounded first so that the hollowing sees them.
  build.feature("Walls", FeatureKind::Shell{{}, t}, {{"thickness", "WallThickness"}});

  // The inner floor: the first named face at height T facing up.
  build.rebuild();
  const auto bodies = build.bodies();
  if (bodies.empty()) build.fail("the shelled box has a floor");
  std::optional<feature::FaceRef> floor;
  std::optional<steps::SketchPlane> floor_plane;
  // Stops at the first match. Faces without a name or a plane are passed over: the sketch needs
  // the name to sit on and the plane to project to.
  for (std::size_t f = 0; f < bodies[0].faces.size() && !floor; ++f) {
    const auto name = build.part().face_ref(0, f);
    if (!name) continue;
    const auto plane = refs::face_plane(bodies, *name);
    // With a 2 mm wall the cavity floor faces up at Z 2, while the outer top faces up at Z 32 and
    // the outer bottom lies at Z 0. Height and direction together single out the floor.
    if (!plane || !(std::fabs(plane->origin.z - t) <= PLANE_TOLERANCE) || !(plane->normal.z > 0)) continue;
    floor = name;
    floor_plane = *plane;
  }
  if (!floor) build.fail("the shelled box has a floor");
  expect_over_origin(build, *floor_plane, t);

  // Standoffs under the board's holes.
  steps::Sketch standoff_sketch;
  std::array<std::uint64_t, 4> circles{};
  std::array<steps::Vec2, 4> centres{};
  const auto floor_centres = centres_at(x0, sx, sy, t);
  for (std::size_t i = 0; i < circles.size(); ++i) {
    centres[i] = steps::project(*floor_plane, floor_centres[i]);
    circles[i] = standoff_sketch.add_circle(centres[i].x, centres[i].y, s / 2);
  }
  // Circle 0 carries the diameter and the Equal constraints tie the other three to it, so one
  // StandoffDia binding resizes all four.
  const auto diameter = build.need(standoff_sketch.add_constraint(Constraint::Diameter{circles[0], s}));
  for (std::size_t i = 1; i < circles.size(); ++i) {
    build.need(standoff_sketch.add_constraint(Constraint::Equal{circles[0], circles[i]}));
  }
  std::array<std::uint64_t, 4> centre_points{};
  for (std::size_t i = 0; i < circles.size(); ++i) {
    const auto centre = steps::circle_centre(standoff_sketch, circles[i]);
    if (!centre) build.fail("a standoff is a circle");
    centre_points[i] = *centre;
  }
  auto standoff_bindings = bound(build.need(four_centres(standoff_sketch, centre_points, centres)));
  standoff_bindings.insert(standoff_bindings.begin(), {diameter, "StandoffDia"});
  const auto standoff_sketch_id = build.sketch("Standoff sketch", std::move(standoff_sketch),
                                               feature::Placement::Face{*floor}, standoff_bindings);
  FeatureKind::Regions standoff_regions;
  for (const auto c : circles) standoff_regions.push_back(region::key_of_entities(std::span(&c, 1)));
  // The length is what remains above the floor: 9.5 - 2 = 7.5 mm. A 3 mm wall gives 6.5 mm, so the
  // tops stay at Z 9.5. The 9.5 in the expression and STANDOFF_TOP have to change together.
  const auto standoffs =
      build.feature("Standoffs",
                    steps::blind_extrude(standoff_sketch_id, standoff_regions, STANDOFF_TOP - t, feature::Mode::Add),
                    {{"distance", "9.5 mm - WallThickness"}});

  // The standoffs' top faces, by the end-cap tag the extrude gives each region.
  std::array<feature::FaceRef, 4> tops{};
  for (std::size_t i = 0; i < tops.size(); ++i) {
    tops[i] = {standoffs, region::cap_tags(standoff_regions[i], i == 0)[1], {}};
  }
  build.rebuild();
  const auto top_plane = build.face_plane(tops[0]);
  expect_over_origin(build, top_plane, STANDOFF_TOP);
  steps::Sketch inserts;
  std::array<std::uint64_t, 4> insert_points{};
  std::array<steps::Vec2, 4> insert_at{};
  const auto top_centres = centres_at(x0, sx, sy, STANDOFF_TOP);
  for (std::size_t i = 0; i < insert_points.size(); ++i) {
    insert_at[i] = steps::project(top_plane, top_centres[i]);
    insert_points[i] = inserts.add_point(insert_at[i].x, insert_at[i].y);
  }
  // The positions get the same kind of dimensions as the standoff centres. No constraint joins the
  // two sketches; the shared parameters keep the holes centred on the standoffs.
  const auto insert_bindings = bound(build.need(four_centres(inserts, insert_points, insert_at)));
  const auto inserts_id =
      build.sketch("Insert positions", std::move(inserts), feature::Placement::Face{tops[0]}, insert_bindings);
  FeatureKind::SketchHole insert_holes;
  insert_holes.sketch = inserts_id;
  insert_holes.spec.diameter = 4;
  // From Z 9.5 down to Z 2.8, which is 0.8 mm above the inner floor when the wall is 2 mm.
  insert_holes.spec.depth = cadkernel::ops::features::HoleDepth::Blind{6.7};
  build.feature("M3 insert ×4", std::move(insert_holes));

  // Rounds on every edge of the standoff tops.
  build.rebuild();
  const auto holed = build.bodies();
  if (holed.empty()) build.fail("the enclosure has a body");
  const auto& body = holed[0];
  std::set<std::size_t> top_edges;
  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    const auto name = build.part().face_ref(0, f);
    if (!name) continue;
    const bool on_top = std::ranges::any_of(tops, [&](const feature::FaceRef& top) {
      return top.feature == name->feature && top.tag == name->tag;
    });
    if (!on_top) continue;
    // A drilled top has an outer rim and the mouth of its hole; walking all loops takes in both.
    for (const auto& loop : body.faces[f].loops) {
      for (const auto& use : loop) top_edges.insert(use.edge);
    }
  }
  FeatureKind::Blend rounds;
  rounds.kind = feature::BlendKind::Fillet;
  rounds.size = 0.5;
  // The fillet stores edge names, not indices into this rebuild's body. An edge that gets no name
  // is left out.
  for (const std::size_t e : top_edges) {
    if (auto name = build.part().edge_ref(0, e)) rounds.edges.push_back(std::move(*name));
  }
  build.feature("Standoff rounds", std::move(rounds));

  // Base and lid.
  const auto split_plane = build.feature("Split plane", FeatureKind::Datum{ground, b}, {{"offset", "BaseHeight"}});
  // Cuts at Z 24 by default, giving bodies from 0 to 24 and from 24 to 32. The colouring below
  // looks for the labels Base and Lid, so check it when renaming this feature.
  build.feature("Base | Lid", FeatureKind::Split{feature::Placement::Datum{split_plane}, feature::Keep::Both});

  // The probe slot through the floor.
  steps::Sketch slot_sketch;
  const auto slot_sides = build.need(slot_sketch.add_slot({16, 0}, {24, 0}, 4));
  const auto slot_sketch_id = build.sketch("Probe slot sketch", std::move(slot_sketch), ground);
  auto probe = steps::blind_extrude(slot_sketch_id, steps::regions_of(slot_sides), 0, feature::Mode::Cut);
  // Replaces the distance of 0 passed above. The cut rises from the ground plane to the next face,
  // so it needs no binding to the wall thickness and does not reach the lid.
  probe.forward = feature::Extent::UpToNext{};
  build.feature("Probe slot", std::move(probe));

  build.rebuild();
  // One operand is a temporary, so the result is a copy whose life the reference extends. With no
  // results the list is empty, and the search below ends in a worded failure instead of calling
  // back() on an empty vector.
  const auto& keys = build.part().results.empty() ? std::vector<feature::BodyKey>{}
                                                  : build.part().results.back().body_keys;
  for (const auto& [label, colour] : {std::pair{"Base", BASE_COLOUR}, std::pair{"Lid", LID_COLOUR}}) {
    const auto found = std::ranges::find_if(
        keys, [&](const feature::BodyKey& key) { return build.part().body_label(key) == label; });
    if (found == keys.end()) build.fail(std::string("the enclosure has no ") + label);
    build.need(build.part().set_body_color(*found, colour));
  }
  return build.finish();
}

}  // namespace ombric_part::starters
