// Twin bodies: copies made by Move/Copy Body compared with their sources by face fingerprints, the mirror-hand
// test, and the Jacobi step against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/twins.hpp"
#include "support/python.hpp"

namespace ombric_part::twin_tests {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using K = feature::FeatureKind;
using M = feature::Motion;

Solid twin_box(Vec3 lo, Vec3 hi) { return *cadkernel::ops::primitives::make_box(lo, hi); }

// One imported body, then a Move/Copy Body of it with copy on.
struct CopiedBody {
  part::Part part = part::Part::new_();
  std::uint64_t move = 0;

  CopiedBody(Solid body, M motion) {
    part.add("", K::import("body.step", {std::move(body)}));
    part.rebuild();
    const auto face = *part.face_ref(0, 0);
    move = part.add("", K::MoveBody{{face}, std::move(motion), true});
    const auto& r = part.rebuild();
    if (r.back().error) ADD_FAILURE() << r.back().error->message;
  }
  // The copy's key index.
  std::uint32_t copy_index() const { return part.results.at(1).copies.at(0).first.index; }
  feature::BodyKey source_key() const { return part.results.at(1).copies.at(0).second; }
};

feature::Placement plane_normal_to(Vec3 normal, double offset) {
  const ombric_sketch::plane::Vec3 n{normal.x, normal.y, normal.z};
  const ombric_sketch::plane::Vec3 o{normal.x * offset, normal.y * offset, normal.z * offset};
  const ombric_sketch::plane::Vec3 x = normal.z == 0 ? ombric_sketch::plane::Vec3{0, 0, 1} : ombric_sketch::plane::Vec3{1, 0, 0};
  return feature::Placement{feature::Placement::Plane{*ombric_sketch::plane::SketchPlane::new_(o, n, x)}};
}

M mirror_in_x(double x) { return M{M::Mirror{plane_normal_to({1, 0, 0}, x)}}; }

// Where the planes x = 0 and y = 0 meet.
feature::AxisRef z_axis() { return feature::AxisRef::Planes{plane_normal_to({1, 0, 0}, 0), plane_normal_to({0, 1, 0}, 0)}; }

// Three arms of lengths 10, 6 and 3 along x, y and z from one corner: no plane or point maps it onto itself.
Solid chiral_corner() {
  using cadkernel::ops::boolean::union_;
  const Solid xy = *union_(twin_box({0, 0, 0}, {10, 1, 1}), twin_box({0, 0, 0}, {1, 6, 1}));
  return *union_(xy, twin_box({0, 0, 0}, {1, 1, 3}));
}

// An L profile 5 deep: symmetric only in its mid-plane z = 2.5.
Solid l_profile() {
  return *cadkernel::ops::boolean::union_(twin_box({0, 0, 0}, {10, 2, 5}), twin_box({0, 0, 0}, {2, 8, 5}));
}

TEST(TwinBodies, CopiesAreTwinsOfTheirSourceWithTheRightHand) {
  struct TwinCase {
    const char* what;
    Solid body;
    M motion;
    bool mirrored;
  };
  const std::vector<TwinCase> cases{
      {"a moved block", twin_box({0, 0, 0}, {4, 2, 1}), M{M::Translate{{0, 0, 1}, 10}}, false},
      {"a turned corner", chiral_corner(), M{M::Rotate{z_axis(), 1.0}}, false},
      {"a mirrored block (point-symmetric)", twin_box({0, 0, 0}, {4, 2, 1}), mirror_in_x(-3), false},
      {"a mirrored L (symmetric in its mid-plane)", l_profile(), mirror_in_x(-3), false},
      {"a mirrored corner", chiral_corner(), mirror_in_x(-3), true},
  };
  for (const auto& c : cases) {
    CopiedBody p(c.body, c.motion);
    const auto twin = p.part.twin_of(p.move, p.copy_index());
    ASSERT_TRUE(twin) << c.what;
    EXPECT_EQ(twin->first, p.source_key()) << c.what;
    EXPECT_EQ(twin->second, c.mirrored) << c.what;
    // Only the copy has a twin, and only under its own feature.
    EXPECT_FALSE(p.part.twin_of(p.move, p.copy_index() + 7)) << c.what;
    EXPECT_FALSE(p.part.twin_of(p.part.state.features[0].id, p.copy_index())) << c.what;
  }
}

TEST(TwinBodies, ChangedOrUnbuiltCopiesAreNoTwins) {
  // The source gets a pocket after the copy: more faces than the copy, no twin.
  CopiedBody p(twin_box({0, 0, 0}, {10, 10, 10}), M{M::Translate{{1, 0, 0}, 20}});
  const auto index = p.copy_index();
  ASSERT_TRUE(p.part.twin_of(p.move, index));
  p.part.add("", K::import("pocket.step", {twin_box({2, 2, 8}, {4, 4, 12})}));
  const auto& built = p.part.rebuild();
  const auto source = *p.part.face_ref(0, 0);
  const auto tool = *p.part.face_ref(built.back().bodies->size() - 1, 0);
  p.part.add("", K::Combine{source, {tool}, feature::Mode::Cut});
  const auto& cut = p.part.rebuild();
  ASSERT_FALSE(cut.back().error) << cut.back().error->message;
  EXPECT_FALSE(p.part.twin_of(p.move, index));

  // A Move/Copy Body added but not rebuilt has no result to read.
  CopiedBody q(twin_box({0, 0, 0}, {1, 1, 1}), M{M::Translate{{1, 0, 0}, 5}});
  const auto later = q.part.add("", K::MoveBody{{*q.part.face_ref(0, 0)}, M{M::Translate{{0, 1, 0}, 5}}, true});
  EXPECT_FALSE(q.part.twin_of(later, 0));
  EXPECT_FALSE(q.part.twin_of(9999, 0));
}

TEST(TwinBodies, FingerprintsMatchWithinTheSizeTolerances) {
  const auto block = twins::faces(twin_box({0, 0, 0}, {3, 4, 12}));
  ASSERT_EQ(block.size(), 6U);
  const double size = 13.0;  // the box's diagonal
  const cadkernel::math::Transform identity{};
  EXPECT_TRUE(twins::maps_onto(block, block, identity, size));
  EXPECT_TRUE(twins::maps_onto(std::vector<twins::Fingerprint>{}, std::vector<twins::Fingerprint>{}, identity, size));
  auto nudged = block;
  nudged[2].area += 0.9 * size * size * 1e-6;
  nudged[3].centroid.x += 0.9 * size * 1e-6;
  EXPECT_TRUE(twins::maps_onto(block, nudged, identity, size));
  nudged[2].area += 0.2 * size * size * 1e-6;
  EXPECT_FALSE(twins::maps_onto(block, nudged, identity, size));
  auto shifted = block;
  shifted[3].centroid.x += 1.1 * size * 1e-6;
  EXPECT_FALSE(twins::maps_onto(block, shifted, identity, size));
  EXPECT_FALSE(twins::maps_onto(block, std::span(block).first(5), identity, size));
  // Mirrored in x = 0: the copy's faces sit at −x.
  auto image = block;
  for (auto& f : image) f.centroid.x = -f.centroid.x;
  EXPECT_TRUE(twins::maps_onto(block, image, {0, 0, 0}, {1, 0, 0}, size));
  EXPECT_FALSE(twins::maps_onto(block, image, {0, 0, 0}, {0, 1, 0}, size));
}

TEST(TwinBodies, JacobiAgreesWithNumpyEigh) {
  std::mt19937_64 random(90);
  std::uniform_real_distribution<double> entry(-5.0, 5.0);
  std::vector<std::array<std::array<double, 3>, 3>> matrices;
  std::ostringstream text;
  text.precision(17);
  for (int n = 0; n < 40; ++n) {
    std::array<std::array<double, 3>, 3> m{};
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t c = r; c < 3; ++c) m[r][c] = m[c][r] = entry(random);
    if (n == 0) m = {{{2, 0, 0}, {0, 3, 0}, {0, 0, 1}}};  // already diagonal
    if (n == 1) m = {{{2, 1, 0}, {1, 2, 0}, {0, 0, 2}}};  // a repeated eigenvalue
    matrices.push_back(m);
    for (const auto& row : m)
      for (const double v : row) text << v << ' ';
    text << '\n';
  }
  const std::string script = R"(
import sys
import numpy as np
for row in np.loadtxt(sys.argv[1]).reshape(-1, 3, 3):
    w, v = np.linalg.eigh(row)
    print(' '.join('%.17g' % x for x in list(w) + list(v.T.ravel())))
)";
  std::istringstream out(sketch_testing::run_python(script, text.str()));
  for (const auto& m : matrices) {
    std::array<double, 3> want{};
    std::array<std::array<double, 3>, 3> want_vectors{};
    ASSERT_TRUE(out >> want[0] >> want[1] >> want[2]) << "python3 with numpy is needed";
    for (auto& v : want_vectors) ASSERT_TRUE(out >> v[0] >> v[1] >> v[2]);
    const auto got = twins::jacobi(m);
    double scale = 0;
    for (const auto& row : m)
      for (const double v : row) scale = std::max(scale, std::abs(v));
    // numpy sorts ascending; each of its vectors matches ours of the same value up to sign, when the value
    // is single.
    for (std::size_t i = 0; i < 3; ++i) {
      std::size_t best = 0;
      for (std::size_t j = 1; j < 3; ++j)
        if (std::abs(got.values[j] - want[i]) < std::abs(got.values[best] - want[i])) best = j;
      EXPECT_NEAR(got.values[best], want[i], 1e-10 * scale);
      const bool single = std::abs(want[i] - want[(i + 1) % 3]) > 1e-6 && std::abs(want[i] - want[(i + 2) % 3]) > 1e-6;
      if (!single) continue;
      const Vec3 ours{got.vectors[0][best], got.vectors[1][best], got.vectors[2][best]};
      const Vec3 theirs{want_vectors[i][0], want_vectors[i][1], want_vectors[i][2]};
      EXPECT_NEAR(std::abs(ours.dot(theirs)), 1.0, 1e-9);
    }
    // The columns stay orthonormal.
    for (std::size_t a = 0; a < 3; ++a)
      for (std::size_t b = 0; b < 3; ++b) {
        double dot = 0;
        for (std::size_t k = 0; k < 3; ++k) dot += got.vectors[k][a] * got.vectors[k][b];
        EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12);
      }
  }
}

}  // namespace
}  // namespace ombric_part::twin_tests
