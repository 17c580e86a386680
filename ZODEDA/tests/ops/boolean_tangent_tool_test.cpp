// Unions with a thin tool whose faces lie a few 1e-4 rad off the body's faces and whose end planes hold the
// body's edges and touch its cylinder: the section edges meet the tool's boundary tangentially there.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "support/golden.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"

namespace {

namespace fx = cadkernel::support;
namespace prim = cadkernel::ops::primitives;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
namespace boolean = cadkernel::ops::boolean;

Solid read_body(const std::string& name) {
  std::ifstream in(fx::testdata_dir() / "ops" / name);
  std::stringstream text;
  text << in.rdbuf();
  auto body = cadkernel::io::native::read(text.str());
  EXPECT_TRUE(body.has_value()) << name;
  return body ? *body : Solid{};
}

// The union is valid and holds the tool and the body less their common part: vol(a − b) + vol(b).
void expect_union_identity(const Solid& a, const Solid& b, const std::string& what) {
  const auto joined = boolean::union_(a, b);
  ASSERT_TRUE(joined.has_value()) << what << ": " << joined.error().display();
  const auto rest = boolean::subtract(a, b);
  ASSERT_TRUE(rest.has_value()) << what << ": " << rest.error().display();
  fx::expect_valid(*joined, what);
  const double want = fx::volume(*rest) + fx::volume(b);
  EXPECT_NEAR(fx::volume(*joined), want, 1e-9 * want) << what;
  EXPECT_GE(fx::volume(*joined), fx::volume(a)) << what;
  EXPECT_LE(fx::volume(*joined), fx::volume(a) + fx::volume(b) + 1e-9 * want) << what;
}

// A block with a round boss half out of its side, filleted along the boss's vertical edge on one side, and
// the fillet tool under the boss's foot: its end planes hold the block's vertical edges, its top lies
// 1.7e-4 rad off the boss's bottom.
TEST(BooleanTangentTool, FilletToolUnderABossFootJoinsTheBody) {
  const Solid body = read_body("boss-foot-body.txt");
  const Solid tool = read_body("boss-foot-fillet-tool.txt");
  ASSERT_FALSE(body.faces.empty());
  ASSERT_FALSE(tool.faces.empty());
  expect_union_identity(body, tool, "boss foot");
  // The common part lies in the two wedges of 1.726e-4 rad and width 1.2 between the tool's faces and the
  // block's side and the boss's bottom, along the tool's 15.112; nearly all of them is under the boss.
  const auto joined = boolean::union_(body, tool);
  ASSERT_TRUE(joined.has_value());
  const double common = fx::volume(body) + fx::volume(tool) - fx::volume(*joined);
  const double wedges = 2 * 0.5 * 1.2 * 1.2 * std::tan(1.726036917509986e-4) * 15.11172095180143;
  EXPECT_LT(common, wedges);
  EXPECT_GT(common, 0.9 * wedges);
  const auto common_part = boolean::intersect(body, tool);
  ASSERT_TRUE(common_part.has_value()) << common_part.error().display();
  fx::expect_valid(*common_part, "common part");
  EXPECT_NEAR(fx::volume(*common_part), common, 1e-9 * fx::volume(*joined));
}

// Block with a boss of radius R whose axis lies d outside the block's side x = 30, bottom at z 4; a slab
// under the boss's foot, turned a few 1e-4 rad about the foot's edge so that its top dips into the boss,
// whose end planes go through the block's edges at y = 30 ± √(R² − d²) and touch the boss. The slab's side
// lies well inside the block, has its bottom edge in the block's side, or leans out of it.
TEST(BooleanTangentToolProperty, SlightlyTurnedSlabsUnderABossFootJoinTheBody) {
  std::mt19937_64 rng(191);
  std::uniform_real_distribution<double> u(0, 1);
  const auto block = prim::make_box({0, 0, 0}, {30, 60, 15});
  ASSERT_TRUE(block.has_value());
  for (int i = 0; i < 12; ++i) {
    const double R = 5 + 4 * u(rng), d = 1e-6 * (1 + 9 * u(rng)), turn = 1e-4 * (1 + 4 * u(rng));
    const double w = 0.8 + u(rng), h = 0.8 + u(rng);
    const auto boss = prim::make_cylinder(Frame{{30 + d, 30, 4}}, R, 19);
    ASSERT_TRUE(boss.has_value());
    const auto body = boolean::union_(*block, *boss);
    ASSERT_TRUE(body.has_value()) << body.error().display();
    const double half = std::sqrt(R * R - d * d);
    const double inside = i % 3 == 0 ? 0.5 * w : (i % 3 == 1 ? h * std::sin(turn) : 0.0);
    const auto slab = prim::make_box({30 - inside, 30 - half, 4 - h}, {30 + w, 30 + half, 4});
    ASSERT_TRUE(slab.has_value());
    const Solid tool = slab->transformed(Transform::rotation({30, 0, 4}, {0, 1, 0}, -turn));
    expect_union_identity(*body, tool, "slab " + std::to_string(i));
    // Tipped the other way the slab's top leaves a wedge of air under the boss, open along the boss's foot. With
    // its side in the block's side or leaning out of it the union holds the wedge.
    if (i % 3 != 0) {
      const Solid other = slab->transformed(Transform::rotation({30, 0, 4}, {0, 1, 0}, turn));
      expect_union_identity(*body, other, "slab tipped the other way " + std::to_string(i));
    }
  }
}

}  // namespace
