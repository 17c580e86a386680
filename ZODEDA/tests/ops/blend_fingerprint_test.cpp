// Stored hashes of what the edge blends and the booleans under them give today: the blend benchmark's bodies
// (every edge of a box, the top rims of a plate with a hundred holes, the block's vertical edges), the chamfer,
// variable, face-set and full-round blends, and booleans of curved bodies. Work that makes these paths faster must
// leave every bit as it was, at any worker count; a failure prints the hash it got.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/hash.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "blend_fixture.hpp"
#include "support/bodies.hpp"

namespace blend_fingerprint {

using cadkernel::Result;
using cadkernel::math::Vec3;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;
namespace blend = cadkernel::ops::blend;
namespace boolean = cadkernel::ops::boolean;

// The exact text of a result, or its error's message.
std::uint64_t result_hash(const Result<Solid>& r) {
  // A failed operation gets a hash too, so a result that turns into an error, or an error whose
  // wording changes, shows up as a different hash. Nothing here dereferences a failed result.
  base::Hasher h;
  if (r) {
    // The hash covers the written text and not the geometry in memory, so a change to what the
    // native writer puts out alters these hashes even when the body is the same.
    h.str(cadkernel::io::native::write(*r));
  } else {
    h.str("error");
    h.str(r.error().message());
  }
  return h.finish();
}

// Edge indices in ascending order, 0 to 11 for a box with its twelve edges.
std::vector<std::size_t> every_edge(const Solid& s) {
  std::vector<std::size_t> out(s.edges.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

// The 100 × 100 × 10 plate with a 10 × 10 grid of holes of radius 2.
Solid hundred_hole_plate() {
  // The outer loop runs counter-clockwise, each line starting where the last one ended and the
  // fourth closing back on (0, 0).
  std::vector<Seg2> outer{Seg2::line({0, 0}, {100, 0}), Seg2::line({100, 0}, {100, 100}),
                          Seg2::line({100, 100}, {0, 100}), Seg2::line({0, 100}, {0, 0})};
  std::vector<std::vector<Seg2>> holes;
  // Centres run from 5 to 95 both ways. Neighbours are 10 apart, which leaves 6 between holes of
  // radius 2. The angle goes from 0 to -2π, a full clockwise turn, opposite to the outer loop.
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) holes.push_back({Seg2::arc({10.0 * j + 5, 10.0 * i + 5}, 2, 0, -2 * std::numbers::pi)});
  const auto p = *cadkernel::profile::Profile::new_(cadkernel::math::Frame{}, std::move(outer), std::move(holes));
  return *cadkernel::ops::sweep::extrude(p, 10);
}

// The picker is given the edge and the positions of its v0 and v1, in stored order. That order may
// run either way along the edge, so a picker should not rely on it.
template <class Pick>
std::vector<std::size_t> edges_where(const Solid& s, Pick pick) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < s.edges.size(); ++i)
    if (pick(s.edges[i], s.vertices[s.edges[i].v0], s.vertices[s.edges[i].v1])) out.push_back(i);
  return out;
}

struct PinnedResult {
  std::string name;
  std::uint64_t hash;
};

// Rows are matched by position, with the name as a check that both lists are in step. A new case
// must go at the same place in the pinned table and in the results.
void expect_results(const std::vector<PinnedResult>& pinned, const std::vector<std::pair<std::string, Result<Solid>>>& got) {
  std::vector<PinnedResult> now;
  std::string listed;
  for (const auto& [name, r] : got) {
    now.push_back({name, result_hash(r)});
    // Each line has the form of a row in the pinned tables, the hash padded to sixteen digits.
    listed += fmt::format("      {{\"{}\", 0x{:016x}ull}},\n", name, now.back().hash);
  }
  // Must stop here on a mismatch: the loop below indexes both lists by the same k and would run
  // past the end of a shorter pinned table.
  ASSERT_EQ(pinned.size(), now.size()) << "hashes now:\n" << listed;
  for (std::size_t k = 0; k < now.size(); ++k) {
    EXPECT_EQ(pinned[k].name, now[k].name);
    EXPECT_EQ(pinned[k].hash, now[k].hash) << now[k].name << fmt::format(" hashes to 0x{:016x}ull", now[k].hash);
  }
}

TEST(Fingerprint, EdgeBlendsOfTheBenchmarkBodies) {
  const std::vector<PinnedResult> pinned = {
      {"box, every edge r2", 0x193a8090303e04baull},
      {"box, one edge r2", 0x24c0910513ef1cd0ull},
      {"box, every edge chamfered 2", 0x11be240c2a2085e8ull},
      {"box, every edge r5 (half the narrow side)", 0x23652d8b44129275ull},
      {"thin box, every edge r1.4", 0xeb44a1ecddf92af4ull},
      {"plate, top rims r0.5", 0xa57c24f1a4e38033ull},
      {"plate, top rims chamfered 0.5", 0x4bd48f769ae1f525ull},
      {"block, vertical edges r5", 0xb5123fb852eafe42ull},
      {"box, long edge r1 to r3", 0x8ecba3d9cbaf9f93ull},
      {"box, top and side faces r2", 0x82b321bd05f49e15ull},
      {"rib into a wall, full round", 0xc3a687b7928511e0ull},
  };
  using Circle = cadkernel::geom::curve::Curve::Circle;
  const Solid b = blend_fixture::box({0, 0, 0}, {10, 20, 30});
  const Solid plate = hundred_hole_plate();
  // Both ends of a hole have circular edges, and the height test keeps those at z = 10. The 200
  // expected below is two edges for each of the hundred holes.
  const auto rims = edges_where(plate, [](const auto& e, Vec3 a, Vec3) { return e.curve.template as<Circle>() && std::abs(a.z - 10) < 1e-9; });
  ASSERT_EQ(rims.size(), 200u);
  const Solid block = blend_fixture::box({0, 0, 0}, {60, 40, 10});
  // Ends differ by 10 in z on the four upright edges and by 0 on the others, so any threshold
  // between would do.
  const auto vertical = edges_where(block, [](const auto&, Vec3 a, Vec3 c) { return std::abs(a.z - c.z) > 1; });
  const std::size_t long_edge = blend_fixture::edge_near(b, {10, 0, 15});
  // The edge may be stored running up or down. Swapping the radii with its direction keeps the
  // taper the same way up: 1, 3 when v0 is at z = 0, and 3, 1 when it is at z = 30.
  const bool up = b.vertices[b.edges[long_edge].v0].z < 15;
  const std::vector<blend::VariableRadius> laws{blend::VariableRadius::linear(long_edge, up ? 1 : 3, up ? 3 : 1)};
  const std::vector<std::size_t> top{blend_fixture::face_near(b, {5, 10, 30})};
  const std::vector<std::size_t> side{blend_fixture::face_near(b, {10, 10, 15})};
  // A floor 5 thick, a wall along its back from y = 20, and a rib 4 wide running into that wall.
  // The rib's sides are parallel, so a round touching both has radius 2; the call below is given
  // no radius.
  const Solid rib = *boolean::union_(*boolean::union_(blend_fixture::box({0, 0, 0}, {40, 30, 5}), blend_fixture::box({0, 20, 5}, {40, 30, 25})),
                                     blend_fixture::box({18, 0, 5}, {22, 20, 15}));
  const std::vector<std::size_t> rib_a{blend_fixture::face_near(rib, {18, 10, 10})};
  const std::vector<std::size_t> rib_top{blend_fixture::face_near(rib, {20, 10, 15})};
  const std::vector<std::size_t> rib_c{blend_fixture::face_near(rib, {22, 10, 10})};

  // Results are kept unopened, so one failed blend does not keep the others from being run and
  // hashed.
  std::vector<std::pair<std::string, Result<Solid>>> got;
  got.emplace_back("box, every edge r2", blend::fillet(b, every_edge(b), 2));
  got.emplace_back("box, one edge r2", blend::fillet(b, std::vector<std::size_t>{long_edge}, 2));
  got.emplace_back("box, every edge chamfered 2", blend::chamfer(b, every_edge(b), 2));
  // Half the narrow side: the slab with round ends, built whole.
  got.emplace_back("box, every edge r5 (half the narrow side)", blend::fillet(b, every_edge(b), 5));
  // Rounds that nearly meet across the narrow faces.
  const Solid thin = blend_fixture::box({0, 0, 0}, {3, 20, 30});
  // Two rounds of 1.4 take 2.8 of the side of 3, leaving a flat strip 0.2 wide.
  got.emplace_back("thin box, every edge r1.4", blend::fillet(thin, every_edge(thin), 1.4));
  got.emplace_back("plate, top rims r0.5", blend::fillet(plate, rims, 0.5));
  got.emplace_back("plate, top rims chamfered 0.5", blend::chamfer(plate, rims, 0.5));
  got.emplace_back("block, vertical edges r5", blend::fillet(block, vertical, 5));
  got.emplace_back("box, long edge r1 to r3", blend::fillet_variable(b, laws));
  got.emplace_back("box, top and side faces r2", blend::fillet_faces(b, top, side, 2));
  got.emplace_back("rib into a wall, full round", blend::fillet_full_round(rib, rib_a, rib_top, rib_c));
  // Success is checked apart from the hashes, since an error has a hash as well and could match a
  // pinned one.
  for (const auto& [name, r] : got)
    if (name.find("too big") == std::string::npos) {
      EXPECT_TRUE(r.has_value()) << name << ": " << r.error().message();
    }
  expect_results(pinned, got);
}

// The sphere, cylinder, cube and plate each serve two cases, so a change in how one of them is
// built can move two hashes at once.
TEST(Fingerprint, BooleansOfCurvedBodies) {
  const std::vector<PinnedResult> pinned = {
      {"sphere minus cube", 0x7bbc395cd602162cull},
      {"torus and cube", 0x73e5934d7cfcf378ull},
      {"cylinder and moved cylinder", 0xf0262f687adb47d3ull},
      {"plate minus sphere", 0x63344d7100027131ull},
      {"plate and cylinder", 0x4b305697388371c5ull},
  };
  using cadkernel::support::moved;
  const Solid sphere = cadkernel::support::sphere(5.0);
  const Solid torus = cadkernel::support::torus(6.0, 2.0);
  const Solid cylinder = cadkernel::support::cylinder(3.0, 10.0);
  const Solid cube = cadkernel::support::box({-4, -4, -4}, {4, 4, 4});
  const Solid plate = cadkernel::support::plate_with_holes(30.0, 30.0, 3.0, 2.0, 3, 3);
  std::vector<std::pair<std::string, Result<Solid>>> got;
  got.emplace_back("sphere minus cube", boolean::subtract(sphere, cube));
  got.emplace_back("torus and cube", boolean::intersect(torus, cube));
  got.emplace_back("cylinder and moved cylinder", boolean::union_(cylinder, moved(cylinder, {2.0, 1.0, 3.0})));
  got.emplace_back("plate minus sphere", boolean::subtract(plate, moved(sphere, {15.0, 15.0, 3.0})));
  got.emplace_back("plate and cylinder", boolean::union_(plate, moved(cylinder, {5.0, 5.0, -2.0})));
  for (const auto& [name, r] : got) EXPECT_TRUE(r.has_value()) << name << ": " << r.error().message();
  expect_results(pinned, got);
}

}  // namespace blend_fingerprint
