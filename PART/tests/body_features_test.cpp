// Whole-body features through the part's own rebuild: combining, deleting, moving and copying,
// patterning, scaling and splitting imported blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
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

// Imported blocks, built; features added after them one at a time.
struct BlockPart {
  part::Part part = part::Part::new_();
  std::uint64_t last = 0;

  explicit BlockPart(const std::vector<std::pair<Vec3, Vec3>>& boxes) {
    std::vector<Solid> bodies;
    for (const auto& [lo, hi] : boxes) bodies.push_back(*cadkernel::ops::primitives::make_box(lo, hi));
    part.add("", FeatureKind::import("blocks.step", std::move(bodies)));
    part.rebuild();
    for (std::size_t b = 0; b < part.results.back().bodies->size(); ++b) faces.push_back(*part.face_ref(b, 0));
  }
  // A face of each imported body, named before any feature changed them.
  std::vector<feature::FaceRef> faces;
  feature::FaceRef on(std::size_t body) const { return faces.at(body); }

  part::FeatureResult add(FeatureKind kind) {
    if (last != 0) {
      EXPECT_TRUE(part.remove(last));
    }
    last = part.add("", std::move(kind));
    return part.rebuild().back();
  }
  // The kind evaluated after the blocks, as the rebuild would; the fields the rebuild does not keep.
  std::expected<part::Eval, std::string> compute(FeatureKind kind) const {
    feature::Feature f;
    f.id = 500;
    f.kind = std::move(kind);
    return part.compute(1, f, *part.results.front().bodies, {}, {});
  }
};

std::string body_failure(const part::FeatureResult& r) { return r.error ? r.error->message : "(built)"; }

// Volumes rounded to 1e-6, for comparing lists.
std::vector<double> volumes(const part::FeatureResult& r) {
  std::vector<double> out;
  if (r.bodies)
    for (const auto& b : *r.bodies) out.push_back(std::round(cadkernel::query::mass_props(b).volume * 1e6) / 1e6);
  return out;
}

feature::Placement plane_at_z(double z) {
  return feature::Placement{feature::Placement::Plane{ombric_sketch::plane::SketchPlane{{0, 0, z}}}};
}

TEST(BodyFeatures, CombineTwoOverlappingCubes) {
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
  EXPECT_EQ(body_failure(p.add(K::Combine{p.on(0), {p.on(0), p.on(1)}, feature::Mode::Add})),
            "combine needs a target body and at least one other body");
  EXPECT_EQ(body_failure(p.add(K::Combine{p.on(0), {}, feature::Mode::Add})),
            "combine needs a target body and at least one other body");
  EXPECT_EQ(body_failure(p.add(K::Combine{p.on(0), {p.on(1)}, feature::Mode::NewBody})),
            "combine adds, cuts or intersects bodies");

  BlockPart inside({{{1, 1, 1}, {2, 2, 2}}, {{0, 0, 0}, {3, 3, 3}}});
  EXPECT_EQ(body_failure(inside.add(K::Combine{inside.on(0), {inside.on(1)}, feature::Mode::Cut})),
            "combine leaves nothing of the target body");
}

TEST(BodyFeatures, DeleteOrKeepPickedBodies) {
  BlockPart p({{{0, 0, 0}, {1, 1, 1}}, {{5, 0, 0}, {7, 2, 2}}, {{10, 0, 0}, {13, 3, 3}}});
  auto r = p.add(K::DeleteBody{{p.on(1)}, false});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_EQ(volumes(r), (std::vector<double>{1, 27}));
  r = p.add(K::DeleteBody{{p.on(1)}, true});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_EQ(volumes(r), (std::vector<double>{8}));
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
  r = p.add(K::Split{plane_at_z(2), feature::Keep::Above});
  ASSERT_EQ(volumes(r).size(), 1U) << body_failure(r);
  EXPECT_NEAR(volumes(r)[0], 800, 1e-9);
  // A plane past the part keeps it all when both sides are kept, and says so.
  r = p.add(K::Split{plane_at_z(20), feature::Keep::Both});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_EQ(volumes(r).size(), 1U);
  ASSERT_FALSE(r.notes.empty());
  EXPECT_TRUE(r.notes.back().ends_with(" splits nothing: its plane misses the part")) << r.notes.back();
  EXPECT_EQ(body_failure(p.add(K::Split{plane_at_z(20), feature::Keep::Above})),
            "its plane misses the part, which lies wholly on the side it doesn't keep; keep the other side or both, "
            "or move the plane");

  r = p.add(K::Scale{{}, 2.0, feature::ScaleCentre::Origin});
  ASSERT_FALSE(r.error) << body_failure(r);
  EXPECT_NEAR(volumes(r)[0], 8000, 1e-6);
  EXPECT_NEAR(cadkernel::query::mass_props(r.bodies->front()).centroid.x, 10, 1e-9);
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
  const K::MoveBody copy{{p.on(2), p.on(0)}, M{M::Translate{{0, 0, 1}, 10}}, true};
  const auto moved = p.compute(copy);
  ASSERT_TRUE(moved) << moved.error();
  using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(moved->copy_pairs, (Pairs{{3, 0}, {4, 2}}));
  ASSERT_EQ(moved->bodies->size(), 5U);
  EXPECT_NEAR(cadkernel::query::mass_props((*moved->bodies)[3]).centroid.z, 10.5, 1e-9);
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
  EXPECT_NEAR(cadkernel::query::mass_props((*pattern->bodies)[3]).centroid.y, 8.5, 1e-9);
  EXPECT_EQ(p.compute(K::BodyPattern{{p.on(0)}, feature::Pattern::Mirror{}, {}}).error(),
            "a body's mirror image is Move/Copy Body's Mirror, with Copy on");
  EXPECT_EQ(p.compute(K::BodyPattern{{}, feature::Pattern::Linear{{0, 1, 0}, 4, 3}, {}}).error(),
            "pick the bodies to pattern");
  EXPECT_EQ(p.compute(K::BodyPattern{{p.on(0)}, feature::Pattern::Linear{{0, 1, 0}, 4, 20000}, {}}).error(),
            "a pattern places at most 10000 instances, not 20000; lower the count");
}

}  // namespace
}  // namespace ombric_part::body_feature_tests
