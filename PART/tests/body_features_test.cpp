// Whole-body features through the part's own rebuild: combining, deleting, moving and copying,
// patterning, scaling and splitting imported blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"

namespace ombric_part::body_feature_tests {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;
using K = FeatureKind;

// Keeps the order given, so a box's index here is its body index in the tests.
std::vector<Solid> boxes_of(const std::vector<std::pair<Vec3, Vec3>>& boxes) {
  std::vector<Solid> bodies;
  for (const auto& [lo, hi] : boxes) bodies.push_back(*cadkernel::ops::primitives::make_box(lo, hi));
  return bodies;
}

// Imported blocks, built; features added after them one at a time.
struct BlockPart {
  part::Part part = part::Part::new_();
  // Id of the feature that add() put in last; zero means there is none to take out yet.
  std::uint64_t last = 0;

  explicit BlockPart(const std::vector<std::pair<Vec3, Vec3>>& boxes) : BlockPart(boxes_of(boxes)) {}
  // The rebuild has to come before the loop, because the face references are taken from the built
  // bodies. Faces is declared further down but is already initialised when this constructor body
  // runs. Face 0 of body b stands for that body in the tests.
  explicit BlockPart(std::vector<Solid> bodies) {
    part.add("", FeatureKind::import("blocks.step", std::move(bodies)));
    part.rebuild();
    for (std::size_t b = 0; b < part.results.back().bodies->size(); ++b) faces.push_back(*part.face_ref(b, 0));
  }
  // A face of each imported body, named before any feature changed them.
  std::vector<feature::FaceRef> faces;
  // Uses at(), so a wrong body index throws instead of reading past the list.
  feature::FaceRef on(std::size_t body) const { return faces.at(body); }

  // Replaces the feature of the previous call, so each one acts on the untouched imported blocks
  // and not on earlier output. Scaling by 2 and then by 0.5 therefore gives 125 from a 1000 cube,
  // not 1000 again. The result is returned by value and stays usable after the next rebuild.
  part::FeatureResult add(FeatureKind kind) {
    if (last != 0) {
      EXPECT_TRUE(part.remove(last));
    }
    last = part.add("", std::move(kind));
    return part.rebuild().back();
  }
  // The kind evaluated after the blocks, as the rebuild would; the fields the rebuild does not keep.
  std::expected<part::Eval, std::string> compute(FeatureKind kind) const {
    // This feature is never added to the part, and its input is the first result, the imported
    // blocks. The answer is thus the same whether or not add() was called before.
    feature::Feature f;
    f.id = 500;
    f.kind = std::move(kind);
    return part.compute(1, f, *part.results.front().bodies, {}, {});
  }
};

// A feature that unexpectedly succeeds shows up as "(built)" in the failed comparison.
std::string body_failure(const part::FeatureResult& r) { return r.error ? r.error->message : "(built)"; }

// Volumes rounded to 1e-6, for comparing lists.
std::vector<double> volumes(const part::FeatureResult& r) {
  // Stays empty when the result has no bodies, so a size check fails cleanly instead of
  // dereferencing null. The rounding lets tests compare whole lists with ==: 26.9999999999 becomes
  // 27.
  std::vector<double> out;
  if (r.bodies)
    for (const auto& b : *r.bodies) out.push_back(std::round(cadkernel::query::mass_props(b).volume * 1e6) / 1e6);
  return out;
}

// Sets just the plane's origin; the tests rely on the default orientation being level, with above
// meaning larger z.
feature::Placement plane_at_z(double z) {
  return feature::Placement{feature::Placement::Plane{ombric_sketch::plane::SketchPlane{{0, 0, z}}}};
}

TEST(BodyFeatures, CombineTwoOverlappingCubes) {
  // Two cubes of volume 8 share a unit cube: adding gives 8 + 8 - 1 = 15, cutting 8 - 1 = 7,
  // intersecting 1.
  BlockPart p({{{0, 0, 0}, {2, 2, 2}}, {{1, 1, 1}, {3, 3, 3}}});
  struct Combined {
    feature::Mode mode;
    double volume;
  };
  for (const auto& c : {Combined{feature::Mode::Add, 15}, Combined{feature::Mode::Cut, 7},
                        Combined{feature::Mode::Intersect, 1}}) {
    const auto r = p.add(K::Combine{p.on(0), {p.on(1)}, c.mode});
    ASSERT_FALSE(r.error) << body_failure(r);
    const auto v = volumes(r);
    ASSERT_EQ(v.size(), 1U);
    EXPECT_NEAR(v[0], c.volume, 1e-9);
  }
  // Naming the target among the other bodies is refused even though a valid second body is listed
  // too.
  EXPECT_EQ(body_failure(p.add(K::Combine{p.on(0), {p.on(0), p.on(1)}, feature::Mode::Add})),
            "combine needs a target body and at least one other body");
  EXPECT_EQ(body_failure(p.add(K::Combine{p.on(0), {}, feature::Mode::Add})),
            "combine needs a target body and at least one other body");
  EXPECT_EQ(body_failure(p.add(K::Combine{p.on(0), {p.on(1)}, feature::Mode::NewBody})),
            "combine adds, cuts or intersects bodies");

  // The target lies wholly inside the body that cuts it, so the cut would leave an empty result,
  // which is reported as an error.
  BlockPart inside({{{1, 1, 1}, {2, 2, 2}}, {{0, 0, 0}, {3, 3, 3}}});
  EXPECT_EQ(body_failure(inside.add(K::Combine{inside.on(0), {inside.on(1)}, feature::Mode::Cut})),
            "combine leaves nothing of the target body");
}

TEST(BodyFeatures, DeleteOrKeepPickedBodies) {
  // The volumes are 1, 8 and 27, all different, so a volume list shows which bodies survived and
  // in what order.
  BlockPart p({{{0, 0, 0}, {1, 1, 1}}, {{5, 0, 0}, {7, 2, 2}}, {{10, 0, 0}, {13, 3, 3}}});
  auto r = p.add(K::DeleteBody{{p.on(1)}, false});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_EQ(volumes(r), (std::vector<double>{1, 27}));
  // The flag inverts the pick: the picked bodies are kept and the rest go.
  r = p.add(K::DeleteBody{{p.on(1)}, true});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_EQ(volumes(r), (std::vector<double>{8}));
  // Picking all three is fine when keeping them, but the same pick is refused when deleting, since
  // no body would remain.
  r = p.add(K::DeleteBody{{p.on(0), p.on(1), p.on(2)}, true});
  EXPECT_EQ(volumes(r).size(), 3U) << body_failure(r);
  EXPECT_EQ(body_failure(p.add(K::DeleteBody{{p.on(0), p.on(1), p.on(2)}, false})),
            "that would delete every body; keep at least one");
  EXPECT_EQ(body_failure(p.add(K::DeleteBody{{}, false})), "no body selected");
}

TEST(BodyFeatures, SplitAndScale) {
  BlockPart p({{{0, 0, 0}, {10, 10, 10}}});
  auto r = p.add(K::Split{plane_at_z(5), feature::Keep::Both});
  ASSERT_FALSE(r.error) << body_failure(r);
  const auto halves = volumes(r);
  ASSERT_EQ(halves.size(), 2U);
  EXPECT_NEAR(halves[0], 500, 1e-9);
  EXPECT_NEAR(halves[1], 500, 1e-9);
  // The piece from z = 2 to z = 10 remains: 10 × 10 × 8 = 800.
  r = p.add(K::Split{plane_at_z(2), feature::Keep::Above});
  ASSERT_EQ(volumes(r).size(), 1U) << body_failure(r);
  EXPECT_NEAR(volumes(r)[0], 800, 1e-9);
  // A plane past the part keeps it all when both sides are kept, and says so.
  r = p.add(K::Split{plane_at_z(20), feature::Keep::Both});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_EQ(volumes(r).size(), 1U);
  ASSERT_FALSE(r.notes.empty());
  EXPECT_TRUE(r.notes.back().ends_with(" splits nothing: its plane misses the part")) << r.notes.back();
  // The same missing plane is an error here, because keeping only the side above it would leave
  // nothing.
  EXPECT_EQ(body_failure(p.add(K::Split{plane_at_z(20), feature::Keep::Above})),
            "its plane misses the part, which lies wholly on the side it doesn't keep; keep the other side or both, "
            "or move the plane");

  // With no body picked the block is still scaled. Doubling about the origin gives 1000 × 8 = 8000
  // and moves the centroid from x = 5 to x = 10.
  r = p.add(K::Scale{{}, 2.0, feature::ScaleCentre::Origin});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_NEAR(volumes(r)[0], 8000, 1e-6);
  EXPECT_NEAR(cadkernel::query::mass_props(r.bodies->front()).centroid.x, 10, 1e-9);
  // Halving gives 1000 / 8 = 125. The centroid stays at x = 5, where scaling about the origin
  // would put it at 2.5.
  r = p.add(K::Scale{{p.on(0)}, 0.5, feature::ScaleCentre::Centroid});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_NEAR(volumes(r)[0], 125, 1e-9);
  EXPECT_NEAR(cadkernel::query::mass_props(r.bodies->front()).centroid.x, 5, 1e-9);
  EXPECT_EQ(body_failure(p.add(K::Scale{{}, -1.0, feature::ScaleCentre::Origin})),
            "the scale factor must be positive, e.g. 1.02 for 2% larger, not -1");
}

TEST(BodyFeatures, MovedCopiesAndBodyPatternsAppendAfterAllBodies) {
  BlockPart p({{{0, 0, 0}, {1, 1, 1}}, {{5, 0, 0}, {7, 2, 2}}, {{10, 0, 0}, {13, 3, 3}}});
  using M = feature::Motion;
  // The bodies are picked in reverse order on purpose: the copies must come out in body order, not
  // in pick order.
  const K::MoveBody copy{{p.on(2), p.on(0)}, M{M::Translate{{0, 0, 1}, 10}}, true};
  const auto moved = p.compute(copy);
  ASSERT_TRUE(moved) << moved.error();
  using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
  // Each pair is the new body's index, then its source's. Three bodies exist already, so the copy
  // of body 0 lands at 3 and the copy of body 2 at 4.
  EXPECT_EQ(moved->copy_pairs, (Pairs{{3, 0}, {4, 2}}));
  ASSERT_EQ(moved->bodies->size(), 5U);
  // Body 3 copies the unit cube, whose centroid rises from z = 0.5 to 10.5.
  EXPECT_NEAR(cadkernel::query::mass_props((*moved->bodies)[3]).centroid.z, 10.5, 1e-9);
  // The same feature goes through the rebuild too, checking that the three originals stay in front
  // of the two copies.
  const auto r = p.add(copy);
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_EQ(volumes(r), (std::vector<double>{1, 8, 27, 1, 27}));
  // Moved without copying, a body stays in its place in the list.
  const auto in_place = p.add(K::MoveBody{{p.on(1)}, M{M::Translate{{0, 0, 1}, 10}}, false});
  EXPECT_EQ(volumes(in_place), (std::vector<double>{1, 8, 27}));
  EXPECT_EQ(body_failure(p.add(K::MoveBody{{}, M{M::Translate{{0, 0, 1}, 10}}, false})), "pick the bodies to move");

  // A body pattern of count 3 skipping copy 1 makes copy 2 alone.
  const auto pattern = p.compute(K::BodyPattern{{p.on(0)}, feature::Pattern::Linear{{0, 1, 0}, 4, 3}, {1}});
  ASSERT_TRUE(pattern) << pattern.error();
  EXPECT_EQ(pattern->copy_pairs, (Pairs{{3, 0}}));
  // Copy 2 sits two steps of 4 along y: 0.5 + 8 = 8.5. Had copy 1 been made instead, this would
  // read 4.5.
  EXPECT_NEAR(cadkernel::query::mass_props((*pattern->bodies)[3]).centroid.y, 8.5, 1e-9);
  EXPECT_EQ(p.compute(K::BodyPattern{{p.on(0)}, feature::Pattern::Mirror{}, {}}).error(),
            "a body's mirror image is Move/Copy Body's Mirror, with Copy on");
  EXPECT_EQ(p.compute(K::BodyPattern{{}, feature::Pattern::Linear{{0, 1, 0}, 4, 3}, {}}).error(),
            "pick the bodies to pattern");
  EXPECT_EQ(p.compute(K::BodyPattern{{p.on(0)}, feature::Pattern::Linear{{0, 1, 0}, 4, 20000}, {}}).error(),
            "a pattern places at most 10000 instances, not 20000; lower the count");
}


TEST(BodyFeatures, IndentPressesTheGrownToolIntoTheTarget) {
  // A 4 × 2 × 2 tool reaching 2 mm into the side of a 10 mm cube.
  BlockPart p({{{0, 0, 0}, {10, 10, 10}}, {{8, 2, 2}, {12, 4, 4}}});
  // With no clearance the pocket is the overlap, 2 × 2 × 2 = 8, leaving 992. The tool stays in the
  // list with its own 4 × 2 × 2 = 16.
  auto r = p.add(K::Indent{p.on(0), p.on(1), 0.0});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_EQ(volumes(r), (std::vector<double>{992, 16}));
  EXPECT_FALSE(r.stamped.empty());
  // Grown by 0.5 on every side the pocket is 2.5 × 3 × 3; the tool itself stays as it was.
  r = p.add(K::Indent{p.on(0), p.on(1), 0.5});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_EQ(volumes(r), (std::vector<double>{1000 - 22.5, 16}));
  // Negative zero must count as zero clearance and not be refused as a negative number.
  r = p.add(K::Indent{p.on(0), p.on(1), -0.0});
  EXPECT_EQ(volumes(r), (std::vector<double>{992, 16})) << body_failure(r);

  EXPECT_EQ(body_failure(p.add(K::Indent{p.on(1), p.on(1), 0.2})), "pick a tool body other than the body to indent");
  EXPECT_EQ(body_failure(p.add(K::Indent{p.on(0), p.on(1), -1.0})), "the clearance must be zero or more, not -1");
  // Infinity passes a plain "zero or more" test, so it needs refusing as well. The expected text
  // uses base::display to match however that prints it.
  EXPECT_EQ(body_failure(p.add(K::Indent{p.on(0), p.on(1), INFINITY})),
            "the clearance must be zero or more, not " + base::display(INFINITY));

  // The tool shares the plane x = 10 with the cube but no volume, so touching does not count as
  // reaching in.
  BlockPart touching({{{0, 0, 0}, {10, 10, 10}}, {{10, 2, 2}, {12, 4, 4}}});
  EXPECT_EQ(body_failure(touching.add(K::Indent{touching.on(0), touching.on(1), 0.0})),
            "the tool doesn't reach into the body; move it so they overlap");
  BlockPart swallowed({{{2, 2, 2}, {4, 4, 4}}, {{0, 0, 0}, {10, 10, 10}}});
  EXPECT_EQ(body_failure(swallowed.add(K::Indent{swallowed.on(0), swallowed.on(1), 0.0})),
            "the indent leaves nothing of the body; use a smaller tool or clearance");
}

// One dowel hole: radius (d + c)/2 over the pin length plus a clearance at each end.
double dowel_hole(double d, double l, double c) { return std::numbers::pi * std::pow((d + c) / 2, 2) * (l + 2 * c); }

TEST(BodyFeatures, PrintSplitDrillsDowelHolesAcrossTheCut) {
  BlockPart p({{{0, 0, 0}, {100, 100, 100}}, {{200, 0, 0}, {210, 10, 10}}});
  // The values after the empty pin list are diameter, length, clearance, number of cuts and
  // distance between cuts. A distance of 0 is accepted here because there is a single cut.
  K::PrintSplit split{plane_at_z(50), {}, 4, 10, 0.2, 1, 0, feature::Joint::Pins};
  auto made = p.compute(split);
  ASSERT_TRUE(made) << made.error();
  // The cube becomes two stamped pieces without a source; the small block, missed, stays itself.
  ASSERT_EQ(made->bodies->size(), 3U);
  EXPECT_EQ(made->body_sources, (std::vector<std::optional<std::size_t>>{std::nullopt, std::nullopt, 1}));
  const auto& before = p.part.results.front().bodies->at(1);
  // Equal face counts are asserted first, so the loop below can index both bodies. Matching tags
  // show that the missed block kept its identity.
  ASSERT_EQ((*made->bodies)[2].faces.size(), before.faces.size());
  for (std::size_t f = 0; f < before.faces.size(); ++f) EXPECT_EQ((*made->bodies)[2].faces[f].tag, before.faces[f].tag);
  auto r = p.add(split);
  ASSERT_FALSE(r.error) << body_failure(r);
  const auto v = volumes(r);
  // No positions are listed, so one hole is placed: radius 2.1 and length 10.4 give π × 4.41 ×
  // 10.4, about 144.086. The cut crosses it at mid-length, so each piece loses half.
  EXPECT_NEAR(v[0] + v[1], 1e6 - 144.086005, 1e-5);
  EXPECT_NEAR(v[0], 500000 - dowel_hole(4, 10, 0.2) / 2, 1e-5);

  // Listed positions in the cut plane's coordinates: one outside the cube and one on its side are dropped.
  split.pins = {{30, 30}, {150, 50}, {70, 70}, {100, 50}};
  r = p.add(split);
  ASSERT_FALSE(r.error) << body_failure(r);
  // Two of the four listed positions remain, hence two holes.
  EXPECT_NEAR(volumes(r)[0] + volumes(r)[1], 1e6 - 2 * dowel_hole(4, 10, 0.2), 1e-5);

  // A peg on the piece below, a deeper and wider socket in the piece above.
  split.pins = {};
  split.joint = feature::Joint::Key;
  r = p.add(split);
  ASSERT_FALSE(r.error) << body_failure(r);
  // The peg has the nominal radius 2 and half the length, 5. The socket takes the clearance:
  // radius 4.2 / 2 = 2.1 and depth 5 + 0.2 = 5.2.
  EXPECT_NEAR(volumes(r)[0], 500000 + std::numbers::pi * 4 * 5, 1e-5);
  EXPECT_NEAR(volumes(r)[1], 500000 - std::numbers::pi * 2.1 * 2.1 * 5.2, 1e-5);

  // Two cuts: the second plane misses the lower piece, so only the upper one is cut again.
  split.joint = feature::Joint::None;
  split.plane = plane_at_z(30);
  split.cuts = 2;
  // Cuts fall at z = 30 and z = 70, giving slabs 30, 40 and 30 high. The small block ends at z =
  // 10, so it passes through whole as the last 1000.
  split.pitch = 40;
  r = p.add(split);
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_EQ(volumes(r), (std::vector<double>{300000, 400000, 300000, 1000}));
}

TEST(BodyFeatures, PrintSplitPinsEveryCutFaceAndRefusesBadSizes) {
  // A U whose two arms cross the cut: one pin per cut face, at that face's centroid.
  const Solid block = *cadkernel::ops::primitives::make_box({0, 0, 0}, {30, 10, 20});
  // The gap overshoots the block in y and at the top, so it cuts right through without faces lying
  // on the block's own. It removes 10 × 10 × 15 = 1500 from 6000, leaving 4500.
  const Solid gap = *cadkernel::ops::primitives::make_box({10, -1, 5}, {20, 11, 21});
  BlockPart u(std::vector<Solid>{*cadkernel::ops::boolean::subtract(block, gap)});
  K::PrintSplit split{plane_at_z(10), {}, 4, 10, 0.2, 1, 0, feature::Joint::Pins};
  auto r = u.add(split);
  ASSERT_FALSE(r.error) << body_failure(r);
  // Above the cut the two arms are no longer joined, yet they count as one body, so the result is
  // 2 and not 3.
  ASSERT_EQ(volumes(r).size(), 2U);
  EXPECT_NEAR(volumes(r)[0] + volumes(r)[1], 4500 - 2 * dowel_hole(4, 10, 0.2), 1e-6);

  struct PrintSplitRefusal {
    double diameter, length, clearance;
    std::uint64_t cuts;
    double pitch;
    std::string sentence;
  };
  const std::string pins = "pins need a positive diameter and length, and a clearance of zero or more";
  const std::string cuts = "make at least one cut, and set a positive distance between cuts";
  // Each row spoils one rule while the rest stays valid, apart from the 1e308 row, where sizes
  // that are positive and finite are still refused for being huge. NaN has its own rows because it
  // fails ordinary comparisons. Two cuts at distance 0 are refused, though one cut at 0 is
  // accepted above.
  for (const auto& c : {PrintSplitRefusal{0, 10, 0.2, 1, 0, pins}, PrintSplitRefusal{4, -1, 0.2, 1, 0, pins},
                        PrintSplitRefusal{4, 10, -0.1, 1, 0, pins}, PrintSplitRefusal{1e308, 1e308, 0, 1, 0, pins},
                        PrintSplitRefusal{4, 10, NAN, 1, 0, pins}, PrintSplitRefusal{4, 10, 0.2, 0, 100, cuts},
                        PrintSplitRefusal{4, 10, 0.2, 2, 0, cuts}, PrintSplitRefusal{4, 10, 0.2, 2, NAN, cuts},
                        PrintSplitRefusal{4, 10, 0.2, 10001, 1,
                                          "a print split makes at most 10000 cuts, not 10001; lower the count"}}) {
    // Uses compute, which hands back the bare error text and leaves the part as it was, so the
    // rows cannot affect one another.
    const auto out =
        u.compute(K::PrintSplit{plane_at_z(10), {}, c.diameter, c.length, c.clearance, c.cuts, c.pitch, feature::Joint::Pins});
    // Must stop the test on a success, since reading error() from a result that holds a value is
    // undefined.
    ASSERT_FALSE(out) << c.sentence;
    EXPECT_EQ(out.error(), c.sentence);
  }
}

}  // namespace
}  // namespace ombric_part::body_feature_tests
