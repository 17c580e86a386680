// Hole cutters, slots and teardrops: the material each removes against the formula of its shape, built by
// the part's own rebuild; up-to faces, reversed holes, per-instance face names and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo/naming.hpp"
#include "named_box.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/hole_place.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/holes.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::hole_cutter_tests {
namespace {

using cadkernel::math::Vec3;
using cadkernel::ops::features::HoleDepth;
using cadkernel::ops::features::HoleSpec;
using cadkernel::topo::Solid;
using feature::FeatureKind;
using ombric_sketch::model::Vec2;
using ombric_sketch::plane::SketchPlane;
constexpr double PI = std::numbers::pi;

double volume_of(const part::FeatureResult& r) {
  double v = 0;
  // Adds up all the bodies, so a cut that splits the block in pieces is still measured in full.
  for (const Solid& b : *r.bodies) v += cadkernel::query::mass_props(b).volume;
  return v;
}

// The box of a fine mesh of the solid: its points lie on the faces, within 1e-3 of the true extent.
cadkernel::math::BBox tool_box(const Solid& s) {
  cadkernel::math::BBox box;
  // Mesh points on a flat end lie in its plane, which lets the tests compare those extents to
  // 1e-9. Extents set by a round face need a looser tolerance, such as the 3e-3 used for slots.
  for (const Vec3 p : cadkernel::tess::tessellate(s, {1e-3, 0.3}).positions) box.grow(p);
  return box;
}

// The name of the first round face of the body, with a hint to tell the halves of a split wall apart.
feature::FaceRef round_face(const Solid& body, std::uint64_t feature, std::span<const std::uint64_t> faces_before,
                            std::span<const std::uint64_t> local) {
  // Counts only the faces the feature made, because local has one entry for each of those, in face
  // order. If the new faces are a flat one and then a round one, the round one is local[1],
  // wherever it stands among the body's faces.
  std::size_t k = 0;
  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    // A face is new when its tag is not among the tags from before the feature.
    const bool made = std::find(faces_before.begin(), faces_before.end(), body.faces[f].tag) == faces_before.end();
    if (!made) continue;
    if (body.faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>() != nullptr)
      return {feature, local[k], refs::face_hint(body, f)};
    // Must come after the skip of old faces, or k would run ahead of local.
    ++k;
  }
  // Marks the test as failed but does not stop it; the caller goes on with an empty reference.
  ADD_FAILURE() << "no round face";
  return {};
}

// The result of new_ is unwrapped here, so the directions passed must form a valid plane.
SketchPlane plane_at(Vec3 origin, Vec3 normal, Vec3 x) {
  return *SketchPlane::new_({origin.x, origin.y, origin.z}, {normal.x, normal.y, normal.z}, {x.x, x.y, x.z});
}

// With no depth given, the spec keeps its default end, which the volume tests below expect to go
// right through the block. No tip angle is set either, so a blind drill has a flat bottom.
HoleSpec drill(double diameter, std::optional<double> depth = std::nullopt) {
  HoleSpec s;
  s.diameter = diameter;
  if (depth) s.depth = HoleDepth::Blind{*depth};
  return s;
}

// A block imported as the first feature, then the features under test; volumes read after each rebuild.
struct HolePart {
  part::Part part = part::Part::new_();
  std::uint64_t block = 0;
  // Volume of the bare block, the base that removed() measures from.
  double before = 0;

  explicit HolePart(Vec3 low, Vec3 high) {
    block = part.add("", FeatureKind::import("block.step", {*cadkernel::ops::primitives::make_box(low, high)}));
    // This rebuild has to run before another feature is added, or before would already lack some
    // material.
    before = volume_of(part.rebuild().back());
  }
  // The block face whose outward normal is n.
  feature::FaceRef block_face(Vec3 n) const {
    // Looks at the first result, the imported block, whatever was added later. The index found is
    // then handed to the part, so the tests call this before a feature has cut the block.
    const Solid& body = part.results.front().bodies->front();
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      // Both vectors have unit length, so 0.999 accepts normals within about 2.6° of n.
      if (testing::outward(body.faces[f]).dot(n) > 0.999) return *part.face_ref(0, f);
    }
    ADD_FAILURE() << "no face that way";
    return {};
  }
  // The reference leads into the rebuild's results, so the tests finish reading it before they
  // rebuild again.
  const part::FeatureResult& add(FeatureKind kind) {
    part.add("", std::move(kind));
    return part.rebuild().back();
  }
  double removed(const part::FeatureResult& r) const { return before - volume_of(r); }
};

// Gives text in either case, so a refusal test on a feature that was built after all shows
// "(built)" as the mismatch.
std::string failure(const part::FeatureResult& r) { return r.error ? r.error->message : std::string("(built)"); }

TEST(HoleCutters, RemovedVolumeMatchesTheHoleShape) {
  const double r = 2.5;
  const double tip = 2.059488517353309;
  // Height of the drill point: the tip angle is the full 118° in radians, so the height is 2.5 /
  // tan 59°, about 1.502. A cone holds a third of its cylinder, hence cone / 3 in the pointed
  // case.
  const double cone = r / std::tan(tip / 2);
  HoleSpec counterbored = drill(5);
  counterbored.counterbore = {{10, 3}};
  HoleSpec countersunk = drill(5);
  countersunk.countersink = {{10, PI / 2}};
  HoleSpec pointed = drill(5, 4);
  pointed.tip_angle = tip;
  const double sink = 2.5;  // a 90° countersink narrows from radius 5 to 2.5 over 2.5
  struct HoleVolumeCase {
    const char* what;
    HoleSpec spec;
    double volume;
  };
  // The wider seats are added to a plain bore without counting the bore twice. The counterbore
  // adds a ring of π(25 − 6.25) · 3, about 176.7. The countersink adds a cone frustum less the
  // bore inside it, 36.458π − 15.625π, about 65.4.
  const HoleVolumeCase cases[] = {
      {"through", drill(5), PI * r * r * 10},
      {"blind, flat", drill(5, 4), PI * r * r * 4},
      {"blind, pointed", pointed, PI * r * r * (4 + cone / 3)},
      {"counterbored", counterbored, PI * r * r * 10 + PI * (25 - r * r) * 3},
      {"countersunk", countersunk, PI * r * r * 10 + PI * sink / 3 * (25 + 5 * r + r * r) - PI * r * r * sink},
  };
  // Ties the formulas to a number worked out apart from them: π · 6.25 · 10.
  EXPECT_NEAR(cases[0].volume, 196.3495, 1e-4);
  for (const auto& c : cases) {
    // A new block for each case, so that the difference in volume is due to one hole alone.
    HolePart plate({0, 0, 0}, {40, 30, 10});
    FeatureKind::Hole hole;
    hole.placement = feature::Placement::Face{plate.block_face(testing::PZ)};
    hole.centers = {{20, 15}};
    hole.spec = c.spec;
    const auto& built = plate.add(hole);
    ASSERT_FALSE(built.error) << c.what << ": " << failure(built);
    // The tolerance is relative, one part in a million. The hole must lie wholly inside the
    // block's outline for the formula to hold.
    EXPECT_NEAR(plate.removed(built), c.volume, 1e-6 * c.volume) << c.what;
  }
}

TEST(HoleCutters, PositionSketchHolesAndRowsRebuild) {
  HolePart plate({0, 0, 0}, {60, 40, 10});
  ombric_sketch::model::Sketch positions;
  positions.add_point(15, 20);
  positions.add_point(45, 20);
  positions.add_line(0, 0, 5, 0);  // its end points are no hole positions
  const auto sketch = plate.part.add_sketch("", positions,
                                           feature::Placement{feature::Placement::Plane{plane_at({0, 0, 10}, {0, 0, 1}, {1, 0, 0})}});
  FeatureKind::SketchHole holes;
  holes.sketch = sketch;
  holes.spec = drill(4);
  const auto& two = plate.add(holes);
  ASSERT_FALSE(two.error) << failure(two);
  // One tool for each free point; the line's two end points would have made it four.
  EXPECT_EQ(two.tools->size(), 2U);
  EXPECT_NEAR(plate.removed(two), 2 * PI * 4 * 10, 1e-6 * 2 * PI * 4 * 10);

  ASSERT_TRUE(plate.part.modify(plate.part.state.features.back().id, [](feature::Feature& f) {
    // Three holes at each of the two points gives six tools. The spacing of 8 is wider than the
    // diameter of 4, so the holes do not overlap and their volumes simply add up.
    f.kind.as<FeatureKind::SketchHole>()->row = feature::HoleRow{3, 8, PI / 2};
  }));
  const auto& rows = plate.part.rebuild().back();
  ASSERT_FALSE(rows.error) << failure(rows);
  EXPECT_EQ(rows.tools->size(), 6U);
  EXPECT_NEAR(plate.removed(rows), 6 * PI * 4 * 10, 1e-6 * 6 * PI * 4 * 10);
}

TEST(HoleCutters, UpToFaceSetsTheDepth) {
  const auto plate = testing::named_box(7, {0, 0, 0}, {20, 20, 10});
  // The floor stands beside the plate, from x = 30, while the holes are at x = 5 and 15. The plane
  // of the face sets the depth, not its outline.
  const auto floor = testing::named_box(8, {30, 0, 0}, {40, 20, 4});
  const std::vector<Solid> bodies{plate.body, floor.body};
  const auto top = plane_at({0, 0, 10}, {0, 0, 1}, {1, 0, 0});
  const std::vector<Vec2> centres{{5, 5}, {15, 15}};
  // The blind depth of 10 differs from the 6 between the entry at z = 10 and the floor's top at z
  // = 4, so the result shows which of the two was used.
  HoleSpec threaded = drill(5, 10);
  threaded.thread = {{0.8, 6, 10}};
  const auto cut = part::hole_cutters(bodies, top, centres, threaded, floor.face(testing::PZ), false);
  ASSERT_TRUE(cut) << cut.error();
  ASSERT_EQ(cut->tools.size(), 2U);
  for (const auto& [tool, mode] : cut->tools) {
    EXPECT_EQ(mode, feature::Mode::Cut);
    EXPECT_NEAR(tool_box(tool).min.z, 4, 1e-9);  // 6 deep, not 10
  }

  const std::pair<feature::FaceRef, std::string> refused[] = {
      {plate.face(testing::PX), "the face is not ahead of hole 1; pick a face it runs into"},  // parallel
      {plate.face(testing::PZ), "the face is not ahead of hole 1; pick a face it runs into"},  // at the entry
      {floor.face(testing::NZ), "the face is not ahead of hole 1; pick a face it runs into"},  // z = 0 is ahead
  };
  // The third entry is the contrast to the first two: the plane z = 0 is 10 ahead of the entry, so
  // the cutters are made although that face looks away from the drill. Its sentence is not
  // compared.
  EXPECT_TRUE(part::hole_cutters(bodies, top, centres, threaded, refused[2].first, false));
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(part::hole_cutters(bodies, top, centres, threaded, refused[i].first, false).error(), refused[i].second);
  // The entry is at z = −5 and the face at z = 4, which puts it 9 behind a drill that goes down.
  const auto above = plane_at({0, 0, -5}, {0, 0, 1}, {1, 0, 0});  // drilling down, the floor lies behind
  EXPECT_EQ(part::hole_cutters(bodies, above, centres, threaded, floor.face(testing::PZ), false).error(),
            "the face is not ahead of hole 1; pick a face it runs into");

  std::vector<std::uint64_t> tags;
  // Naming the cylinder's faces fills tags, which round_face needs to build a reference to the
  // side wall.
  const Solid round = part::stamp_new(
      9, {}, *cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame::new_({50, 0, 0}, {0, 0, 1}, {1, 0, 0}), 3, 5),
      0, tags);
  const std::vector<Solid> with_round{plate.body, round};
  // No earlier tags are passed, so all the cylinder's faces count as new and line up with tags one
  // to one.
  const auto side = round_face(round, 9, {}, tags);
  EXPECT_EQ(part::hole_cutters(with_round, top, centres, threaded, side, false).error(),
            "a hole goes up to a flat face; pick a flat one");
  // No body here comes from feature 99. Only the start of the message is compared, which leaves
  // its details free to change.
  EXPECT_TRUE(part::hole_cutters(bodies, top, centres, threaded, feature::FaceRef{99, 1, {}}, false).error().starts_with(
      "reference lost: "));
  EXPECT_EQ(part::hole_cutters(bodies, top, {}, threaded, std::nullopt, false).error(), "a hole needs a centre");
}

TEST(HoleCutters, ReversedHolesDrillAlongTheNormalWithoutLeadIn) {
  const auto plate = testing::named_box(7, {0, 0, 0}, {20, 20, 10});
  const std::vector<Solid> bodies{plate.body};
  const std::vector<Vec2> centre{{10, 10}};
  const auto below = plane_at({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  // The last argument turns the drill round to go along the plane's normal, here up from z = 0 to
  // z = 4.
  const auto reversed = part::hole_cutters(bodies, below, centre, drill(5, 4), std::nullopt, true);
  ASSERT_TRUE(reversed) << reversed.error();
  const auto box = tool_box(reversed->tools.front().first);
  // The tool starts exactly at the entry; a lead-in would put its lowest point below zero.
  EXPECT_NEAR(box.min.z, 0, 1e-9);
  EXPECT_NEAR(box.max.z, 4, 1e-9);

  const auto top = plane_at({0, 0, 10}, {0, 0, 1}, {1, 0, 0});
  const auto led = part::hole_cutters(bodies, top, centre, drill(5, 4), std::nullopt, false);
  ASSERT_TRUE(led) << led.error();
  EXPECT_GT(tool_box(led->tools.front().first).max.z, 10 + 1e-6);  // starts above the entry
  // Without the reversal the drill goes against the normal, so 4 deep from z = 10 ends at z = 6.
  // The lead-in does not shorten that depth.
  EXPECT_NEAR(tool_box(led->tools.front().first).min.z, 6, 1e-9);
}

TEST(HoleCutters, EveryInstanceNamesItsFacesApart) {
  Solid one = *cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1});
  // All faces get the same tag, so it does not matter which one is looked at.
  for (auto& f : one.faces) f.tag = 1;
  part::retag_instance(one, 0);
  // Fixes the exact tag that 1 becomes for instance 0. Even the first instance is renamed, and a
  // change in how tags are mixed would give faces other names than before.
  EXPECT_EQ(one.faces.front().tag, 10451216379200822465ULL);

  const auto plate = testing::named_box(7, {0, 0, 0}, {40, 20, 10});
  const std::vector<Solid> bodies{plate.body};
  const auto top = plane_at({0, 0, 10}, {0, 0, 1}, {1, 0, 0});
  const std::vector<Vec2> centres{{5, 5}, {15, 5}, {25, 5}};
  HoleSpec spec = drill(3);
  spec.counterbore = {{6, 2}};
  const auto cut = part::hole_cutters(bodies, top, centres, spec, std::nullopt, false);
  ASSERT_TRUE(cut) << cut.error();
  // No tag is shared between two holes.
  std::set<std::uint64_t> seen;
  std::size_t names = 0;
  for (const auto& [tool, mode] : cut->tools) {
    // Faces of one tool may share a tag, so each tool counts its distinct tags first. If the holes
    // have none in common, the sizes add up to that of the union. For example, three tools with
    // four tags each give 12 and 12, and one tag shared by two of them would make the union 11.
    std::set<std::uint64_t> own;
    for (const auto& f : tool.faces) own.insert(f.tag);
    names += own.size();
    seen.insert(own.begin(), own.end());
  }
  EXPECT_EQ(seen.size(), names);
  // With three tools, a total above three means that they do not merely carry one name each.
  EXPECT_GT(names, 3U);
  // The same hole drilled alone, as hole 0, names its faces as hole 0 of the three did.
  const auto alone = part::hole_cutters(bodies, top, {&centres[0], 1}, spec, std::nullopt, false);
  ASSERT_TRUE(alone);
  // Has to stop the test on a mismatch, since the loop below indexes both face lists with the same
  // f.
  ASSERT_EQ(alone->tools[0].first.faces.size(), cut->tools[0].first.faces.size());
  for (std::size_t f = 0; f < alone->tools[0].first.faces.size(); ++f)
    EXPECT_EQ(alone->tools[0].first.faces[f].tag, cut->tools[0].first.faces[f].tag);
}

// Slots.

FeatureKind::SketchHole slot_kind(std::uint64_t sketch, HoleSpec spec, double length, double angle = 0) {
  FeatureKind::SketchHole s;
  s.sketch = sketch;
  s.spec = std::move(spec);
  s.slot = feature::HoleSlot{length, angle};
  return s;
}

TEST(SlotCutters, RemovedVolumeIsTheStadiumTimesTheDepth) {
  // The length is measured between the centres of the round ends: a rectangle plus two half
  // circles. For 10 by 5 that is 50 + 19.635 = 69.635, and 8 deep gives 557.08.
  const auto stadium = [](double length, double width) { return length * width + PI * width * width / 4; };
  EXPECT_NEAR(stadium(10, 5) * 8, 557.0796, 1e-4);
  HoleSpec seated = drill(5);
  seated.counterbore = {{9, 2}};
  struct SlotCase {
    const char* what;
    HoleSpec spec;
    double angle;
    double volume;
    std::size_t tools;
  };
  // Turning a slot does not change its volume, so the angles vary freely. A seat widens the
  // stadium but keeps the length of 10, and it brings a second tool for each slot, hence four
  // tools for two slots.
  const SlotCase cases[] = {
      {"through", drill(5), 0, stadium(10, 5) * 8, 2},
      {"blind, turned", drill(5, 3), PI / 3, stadium(10, 5) * 3, 2},
      {"counterbored", seated, PI / 2, stadium(10, 5) * 8 + (stadium(10, 9) - stadium(10, 5)) * 2, 4},
  };
  for (const auto& c : cases) {
    HolePart plate({0, 0, 0}, {60, 50, 8});
    ombric_sketch::model::Sketch positions;
    positions.add_point(15, 25);
    positions.add_point(40, 25);
    const auto sketch = plate.part.add_sketch(
        "", positions, feature::Placement{feature::Placement::Plane{plane_at({0, 0, 8}, {0, 0, 1}, {1, 0, 0})}});
    const auto& built = plate.add(slot_kind(sketch, c.spec, 10, c.angle));
    ASSERT_FALSE(built.error) << c.what << ": " << failure(built);
    EXPECT_EQ(built.tools->size(), c.tools) << c.what;
    // The allowance is one part in a million of the two slots together.
    EXPECT_NEAR(plate.removed(built), 2 * c.volume, 2e-6 * c.volume) << c.what;
  }
}

TEST(SlotCutters, ToolsRunAlongTheAngleAndTakeKeysTwoApart) {
  const auto plate = testing::named_box(7, {0, 0, 0}, {60, 50, 8});
  const std::vector<Solid> bodies{plate.body};
  const auto top = plane_at({0, 0, 8}, {0, 0, 1}, {1, 0, 0});
  const std::vector<Vec2> centres{{15, 25}, {40, 25}};
  HoleSpec seated = drill(5);
  seated.counterbore = {{9, 2}};
  // The last three arguments are the length, the angle and how far a through cut reaches.
  const auto slots = hole_place::slot_cutters(bodies, top, centres, seated, 10, PI / 2, 40);
  ASSERT_TRUE(slots) << slots.error();
  ASSERT_EQ(slots->size(), 4U);
  const auto box = tool_box((*slots)[0].first);
  EXPECT_NEAR(box.max.x - box.min.x, 5, 3e-3);
  EXPECT_NEAR(box.max.y - box.min.y, 15, 3e-3);  // along y: the length and the two half-widths
  EXPECT_NEAR(box.min.z, -32, 1e-9);             // the through reach below the entry
  // Slot k is keyed 2k and its counterbore 2k + 1; a stadium's own faces carry the profile's tags 10 to 13
  // and the caps 1 and 2.
  const auto keyed = [](std::uint64_t key) {
    std::set<std::uint64_t> out;
    for (const std::uint64_t t : {1, 2, 10, 11, 12, 13}) out.insert(cadkernel::topo::naming::salted_tag(t, key));
    return out;
  };
  for (std::size_t t = 0; t < slots->size(); ++t) {
    std::set<std::uint64_t> tags;
    for (const auto& f : (*slots)[t].first.faces) tags.insert(f.tag);
    // Whole sets are compared, so a missing tag fails as well as an extra one. The tools come as
    // slot 0, its counterbore, slot 1, its counterbore, which makes the index t equal to the key.
    EXPECT_EQ(tags, keyed(t)) << t;
  }
}

TEST(SlotCutters, Refusals) {
  const auto plate = testing::named_box(7, {0, 0, 0}, {60, 50, 8});
  const std::vector<Solid> bodies{plate.body};
  const auto top = plane_at({0, 0, 8}, {0, 0, 1}, {1, 0, 0});
  const std::vector<Vec2> centre{{20, 20}};
  HoleSpec sunk = drill(5);
  sunk.countersink = {{9, PI / 2}};
  HoleSpec tapped = drill(5);
  tapped.thread = {{0.8, 6, 0}};
  constexpr double INF = std::numeric_limits<double>::infinity();
  struct SlotRefusal {
    HoleSpec spec;
    double length, angle;
    const char* message;
  };
  // A zero, negative or infinite length is turned down before a tool is made, and so is a seat or
  // thread that a slot cannot carry.
  const SlotRefusal cases[] = {
      {drill(5), 0, 0, "a slot needs a positive length, not 0"},
      {drill(5), -3, 0, "a slot needs a positive length, not -3"},
      {drill(5), INF, 0, "a slot needs a positive length, not inf"},
      {drill(5), 10, INF, "a slot needs a positive length, not 10"},
      {sunk, 10, 0, "slots can be plain or counterbored; turn off the countersink or thread"},
      {tapped, 10, 0, "slots can be plain or counterbored; turn off the countersink or thread"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hole_place::slot_cutters(bodies, top, centre, c.spec, c.length, c.angle, 40).error(), c.message);

  HolePart part({0, 0, 0}, {60, 50, 8});
  ombric_sketch::model::Sketch positions;
  positions.add_point(15, 25);
  const auto sketch = part.part.add_sketch(
      "", positions, feature::Placement{feature::Placement::Plane{plane_at({0, 0, 8}, {0, 0, 1}, {1, 0, 0})}});
  // This refusal is reached through a feature in a part, because slot_cutters itself takes no face
  // to go up to.
  auto upto = slot_kind(sketch, drill(5), 10);
  upto.up_to = part.block_face(testing::NZ);
  EXPECT_NE(failure(part.add(upto)).find("a slot goes blind or through all; Up to is for round holes"),
            std::string::npos);
}

// Teardrops: a block with a sideways ⌀4 hole along x, its axis on z = 0, and `roof` of material above it.
struct SidewaysHole {
  testing::NamedBox block;
  Solid body;
  feature::FaceRef wall;
  feature::FaceRef flat;
};

SidewaysHole sideways_hole(double roof) {
  SidewaysHole out{testing::named_box(7, {0, -10, -10}, {20, 10, roof}), {}, {}, {}};
  // The rod runs from x = −5 to 25, past both ends of the block from 0 to 20, so the bore is open
  // at each end.
  const auto rod = *cadkernel::ops::primitives::make_cylinder(
      cadkernel::math::Frame::new_({-5, 0, 0}, {1, 0, 0}, {0, 0, 1}), 2, 30);
  auto cut = cadkernel::ops::boolean::subtract(out.block.body, rod);
  std::vector<std::uint64_t> tags;
  // Gives the faces that the cut made their names under feature 8; those found in the block's own
  // face list keep theirs.
  out.body = part::stamp_new(8, out.block.body.faces, std::move(*cut), 0, tags);
  std::vector<std::uint64_t> before;
  // The block's tags let round_face pass over the box faces and stop at the bore.
  for (const auto& f : out.block.body.faces) before.push_back(f.tag);
  out.wall = round_face(out.body, 8, before, tags);
  out.flat = out.block.face(testing::PZ);
  return out;
}

// The corners of the roof tool's cross-section above the axis, as (height, across) pairs.
std::vector<std::pair<double, double>> roof_corners(const Solid& tool) {
  std::vector<std::pair<double, double>> out;
  for (const Vec3 v : tool.vertices) {
    // Keeps one end of the prism only: the vertices with the same x as the first.
    if (std::abs(v.x - tool.vertices.front().x) > 1e-9) continue;
    if (v.z > 1) out.emplace_back(v.z, v.y);
  }
  // Sorting across the hole fixes the order the tests index by. With three corners, [1] is the
  // apex; with four, [1] and [2] are the ends of the flat top.
  std::sort(out.begin(), out.end(), [](auto a, auto b) { return a.second < b.second; });
  return out;
}

TEST(Teardrops, RoofIsAFullPointOrCutFlatUnderTheMaterial) {
  const double r2 = std::sqrt(2.0);
  // With 4 of roof and 0.8 to be left standing, the tool may rise to 3.2. The full point needs r /
  // sin 45° = 2.828, so it fits.
  const auto tall = sideways_hole(4);
  const auto point = part::teardrops({&tall.body, 1}, {&tall.wall, 1}, {0, 0, 1}, PI / 4, 0.8);
  ASSERT_TRUE(point) << point.error();
  ASSERT_EQ(point->tools.size(), 1U);
  const auto peak = roof_corners(point->tools[0].first);
  ASSERT_EQ(peak.size(), 3U);  // the apex and the two tangent points
  EXPECT_NEAR(peak[1].first, 2 * r2, 1e-9);
  EXPECT_NEAR(peak[1].second, 0, 1e-9);
  // The sides touch the circle at 45°, where height and distance across are both 2 cos 45° = √2.
  EXPECT_NEAR(peak[0].first, r2, 1e-9);
  EXPECT_NEAR(peak[0].second, -r2, 1e-9);
  const auto box = tool_box(point->tools[0].first);
  EXPECT_NEAR(box.max.x - box.min.x, 20, 1e-6);  // the wall's length

  // Here the limit is 3 − 0.8 = 2.2, below the apex at 2.828. The top is cut flat, and its
  // half-width is the missing height times tan 45°, 0.628.
  const auto low = sideways_hole(3);
  const auto flat = part::teardrops({&low.body, 1}, {&low.wall, 1}, {0, 0, 1}, PI / 4, 0.8);
  ASSERT_TRUE(flat) << flat.error();
  const auto cut = roof_corners(flat->tools[0].first);
  ASSERT_EQ(cut.size(), 4U);
  EXPECT_NEAR(cut[1].first, 2.2, 1e-9);
  EXPECT_NEAR(cut[1].second, -0.628427, 1e-6);
  EXPECT_NEAR(cut[2].first, 2.2, 1e-9);
  EXPECT_NEAR(cut[2].second, 0.628427, 1e-6);

  // Never below the hole's radius: with 2.5 of roof the top stays at r.
  const auto thin = sideways_hole(2.5);
  const auto lowest = part::teardrops({&thin.body, 1}, {&thin.wall, 1}, {0, 0, 1}, PI / 4, 0.8);
  ASSERT_TRUE(lowest) << lowest.error();
  // The limit would be 2.5 − 0.8 = 1.7, less than the radius of 2, so the radius takes over.
  EXPECT_NEAR(roof_corners(lowest->tools[0].first)[1].first, 2, 1e-9);
}

TEST(Teardrops, AFeatureRemovesTheRoofOutsideTheCircle) {
  // Per unit of length the roof removes the kite r² cot a less the sector r² (π/2 − a) it shares.
  HolePart block({0, -10, -10}, {20, 10, 10});
  FeatureKind::Hole hole;
  // The entry plane is the end face at x = 20 and the drill goes against its normal, so the bore
  // runs through all 20 of the block.
  hole.placement = feature::Placement::Plane{plane_at({20, 0, 0}, {1, 0, 0}, {0, 1, 0})};
  hole.centers = {{0, 0}};
  hole.spec = drill(4);
  const auto& drilled = block.add(hole);
  ASSERT_FALSE(drilled.error) << failure(drilled);
  // Taken before the teardrop is added: what the roof removes is measured from the block with its
  // round hole, not from the bare block.
  const double holed = volume_of(drilled);
  FeatureKind::Teardrop tear;
  const Solid& body = drilled.bodies->front();
  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    if (body.faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>() != nullptr) {
      auto wall = *block.part.face_ref(0, f);
      // The hint is worked out from this very face, so that the reference picks it even if the
      // wall is split in two.
      wall.hint = refs::face_hint(body, f);
      tear.faces.push_back(wall);
      break;
    }
  }
  tear.up = {0, 0, 1};
  for (const double a : {PI / 4, PI / 6}) {
    tear.angle = a;
    // On the second pass the part holds the block, the hole and the first teardrop. That one has
    // to go, or the next roof would cut a body that is already cut and the difference from holed
    // would be wrong.
    if (block.part.state.features.size() > 2) {
      ASSERT_TRUE(block.part.remove(block.part.state.features.back().id));
    }
    const auto& dropped = block.add(tear);
    ASSERT_FALSE(dropped.error) << failure(dropped);
    // With r² = 4 and a length of 20, this is 80 · (1 − 0.7854) = 17.17 at 45° and 80 · (1.7321 −
    // 1.0472) = 54.79 at 30°. A steeper side makes a taller roof.
    const double expected = 4 * (1 / std::tan(a) - (PI / 2 - a)) * 20;
    EXPECT_NEAR(holed - volume_of(dropped), expected, 1e-6 * expected) << a;
  }
}

TEST(Teardrops, Refusals) {
  const auto hole = sideways_hole(4);
  const std::span<const Solid> bodies{&hole.body, 1};
  const std::span<const feature::FaceRef> wall{&hole.wall, 1};
  EXPECT_TRUE(part::teardrops(bodies, wall, {0, 0, 1}, 1.3962634015954636, 0.8));  // 80° passes
  const std::pair<double, const char*> angles[] = {
      {0, "a teardrop's sides lean from 0° to 80° from vertical, not 0°"},
      {81 * PI / 180, "a teardrop's sides lean from 0° to 80° from vertical, not 81°"},
  };
  for (const auto& [a, message] : angles) EXPECT_EQ(part::teardrops(bodies, wall, {0, 0, 1}, a, 0.8).error(), message);
  // Comparisons with NaN are false, so a range check has to be written in a way that turns it
  // down. Only the refusal is checked, not its wording.
  EXPECT_FALSE(part::teardrops(bodies, wall, {0, 0, 1}, std::nan(""), 0.8));
  EXPECT_EQ(part::teardrops(bodies, {}, {0, 0, 1}, PI / 4, 0.8).error(),
            "pick the round walls of the holes to give pointed tops");
  // The up direction need not have unit length; being parallel to the hole's axis is what counts.
  EXPECT_EQ(part::teardrops(bodies, wall, {3, 0, 0}, PI / 4, 0.8).error(),
            "this hole points straight up, so it prints round without a teardrop");
  EXPECT_EQ(part::teardrops(bodies, wall, {0, 0, 0}, PI / 4, 0.8).error(), "the teardrop needs an up direction");
  EXPECT_EQ(part::teardrops(bodies, {&hole.flat, 1}, {0, 0, 1}, PI / 4, 0.8).error(),
            "a teardrop goes on the round wall of a hole");
  // A boss's round face points away from its axis.
  std::vector<std::uint64_t> tags;
  // The same radius and axis as the hole in the block, but with the material inside, so a check
  // for a cylinder alone would not tell them apart.
  const Solid boss = part::stamp_new(
      9, {}, *cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame::new_({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), 2, 10),
      0, tags);
  const auto side = round_face(boss, 9, {}, tags);
  EXPECT_EQ(part::teardrops({&boss, 1}, {&side, 1}, {0, 0, 1}, PI / 4, 0.8).error(),
            "a teardrop goes on the round wall of a hole");
}

}  // namespace
}  // namespace ombric_part::hole_cutter_tests
