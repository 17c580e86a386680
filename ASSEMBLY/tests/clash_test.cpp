// Clash search among placed parts: the gap screen, the common volumes, the two caches and the size threshold.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/panic.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/query/clash.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly {
namespace {

namespace clash_rig {

using cadkernel::math::BBox;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using query::Gap;
using query::Placed;
using query::PlacedPair;

// The box starts at the origin instead of being centred on it, so a cube shifted by d along one
// axis (0 ≤ d ≤ size) overlaps an unshifted one by size − d along that axis. The expected volumes
// below rest on this.
Solid cube(double size) { return cadkernel::ops::primitives::make_box({0, 0, 0}, {size, size, size}).value(); }

Transform shift(double x, double y, double z) {
  Transform t;
  t.t = {x, y, z};
  return t;
}

// A part of the file with one body given in part coordinates, placed by the transform.
Placed part(const std::string& file, std::uint64_t id, const Solid& local, const Transform& at) {
  // Bodies and boxes are stored already moved into assembly coordinates, with the transform kept
  // beside them, so all three must describe the same placement. Only the file is set in the key:
  // two different bodies under one file name at the same relative placement would share cached
  // answers, so each test gives a different shape its own file.
  Placed p;
  p.key.file = file;
  p.path = {id};
  p.transform = at;
  p.bodies.push_back(local.transformed(at));
  p.boxes.push_back(BBox::of_points(p.bodies.back().vertices));
  return p;
}

double volume_of(const std::vector<Solid>& solids) {
  double v = 0;
  for (const auto& s : solids) v += cadkernel::query::mass_props(s).volume;
  return v;
}

// GoogleTest builds a new fixture for each test, so both caches start empty and the size checks
// count only what that test put in.
struct Clash : ::testing::Test {
  resolve::Library lib = resolve::Library::new_();
};

}  // namespace clash_rig

using namespace clash_rig;

TEST_F(Clash, HalfOverlappingCubesShareHalfACubeAndAreAnsweredFromTheCacheAgain) {
  // The cubes span x from 0 to 10 and from 5 to 15, so they share 5 × 10 × 10 = 500.
  const std::vector<Placed> placed{part("/w/cube.part", 1, cube(10), shift(0, 0, 0)),
                                   part("/w/cube.part", 2, cube(10), shift(5, 0, 0))};
  const std::vector<PlacedPair> pairs{{0, 1}};
  const auto clashes = query::clashes_among(lib, placed, pairs);
  ASSERT_EQ(clashes.size(), 1u);
  EXPECT_EQ(clashes[0].first, (resolve::Path{1}));
  EXPECT_EQ(clashes[0].second, (resolve::Path{2}));
  EXPECT_NEAR(clashes[0].volume, 500, 1e-6);
  EXPECT_NEAR(volume_of(clashes[0].solids), 500, 1e-6);
  EXPECT_FALSE(clashes[0].message);
  ASSERT_EQ(lib.gaps.size(), 1u);
  ASSERT_EQ(lib.interference.size(), 1u);
  const auto key = Placed::pair_key(placed[0], placed[1]);
  ASSERT_TRUE(lib.interference.contains(key));
  // Bodies that overlap are recorded as near at distance 0; the screen stores no depth of overlap.
  EXPECT_EQ(lib.gaps.at(Placed::gap_key(placed[0], placed[1])), (Gap{Gap::Near{0}}));

  // A second search answers from the cache: a planted answer comes back instead of a new intersection.
  lib.interference.at(key).volume = 123;
  const auto again = query::clashes_among(lib, placed, pairs);
  ASSERT_EQ(again.size(), 1u);
  // Compared exactly, because the number is passed through from the cache, while the geometry
  // would give 500 again.
  EXPECT_EQ(again[0].volume, 123);
  EXPECT_EQ(lib.interference.size(), 1u);
}

TEST_F(Clash, TouchingApartAndOpenPairsAreNotReported) {
  // A box without its first face: an open sheet.
  Solid open = cube(4);
  open.faces.erase(open.faces.begin());
  auto sheet = cadkernel::ops::bodies::checked_sheet(open);
  ASSERT_TRUE(sheet) << sheet.error().display();
  // Guards the setup: the sheet lies at 3 to 7 on each axis, inside the first cube, so if it
  // counted as closed the last pair would share 4 × 4 × 4 = 64 and be reported.
  ASSERT_FALSE(query::closed_body(*sheet));
  ASSERT_TRUE(query::closed_body(cube(4)));
  const std::vector<Placed> placed{part("/w/a.part", 1, cube(10), shift(0, 0, 0)),
                                   part("/w/a.part", 2, cube(10), shift(10, 0, 0)),   // face to face
                                   part("/w/a.part", 3, cube(10), shift(0, 10.5, 0)),  // 0.5 apart
                                   part("/w/open.part", 4, *sheet, shift(3, 3, 3))};   // through the first
  const std::vector<PlacedPair> pairs{{0, 1}, {0, 2}, {0, 3}};
  EXPECT_TRUE(query::clashes_among(lib, placed, pairs).empty());

  const auto touching = lib.gaps.at(Placed::gap_key(placed[0], placed[1]));
  ASSERT_TRUE(touching);
  // The gap is a variant, and get_if returns null when it holds Beyond, so the pointer is asserted
  // before the distance is read.
  const auto* near = std::get_if<Gap::Near>(&touching->kind);
  ASSERT_NE(near, nullptr);
  EXPECT_LE(near->distance, 1e-6);
  // Beyond holds the limit the pair was screened at, not the measured distance: the parts are 0.5
  // apart, yet the entry says 1e-6.
  EXPECT_EQ(lib.gaps.at(Placed::gap_key(placed[0], placed[2])), (Gap{Gap::Beyond{1e-6}}));
  // Pairs without a clash are cached too, as zero volume with no solids and no message, whichever
  // of the three reasons ruled them out.
  for (const auto& [a, b] : pairs) {
    const auto& common = lib.interference.at(Placed::pair_key(placed[a], placed[b]));
    EXPECT_EQ(common.volume, 0) << b;
    EXPECT_TRUE(common.solids.empty()) << b;
    EXPECT_FALSE(common.message) << b;
  }

  // The apart set answers at once, before any body is looked at: even overlapping parts give nothing.
  const Placed over = part("/w/a.part", 5, cube(10), shift(5, 0, 0));
  // The set holds gap keys, not pair keys, so an entry must be made with gap_key to be found.
  const query::KeySet apart{Placed::gap_key(placed[0], over)};
  const auto skipped = query::clash_job(placed[0], over, apart);
  EXPECT_EQ(skipped.volume, 0);
  EXPECT_TRUE(skipped.solids.empty());
  // The same pair with an empty set gives the full 500, which proves that the zero above came from
  // the set and not from the geometry.
  EXPECT_NEAR(query::clash_job(placed[0], over, {}).volume, 500, 1e-6);
}

TEST_F(Clash, SmallOverlapsAreLeftOutUnlessTheyCarryAMessage) {
  // A far part makes the assembly's diagonal about 1732, so the threshold is about 3 mm³.
  const std::vector<Placed> placed{part("/w/a.part", 1, cube(10), shift(0, 0, 0)),
                                   part("/w/a.part", 2, cube(10), shift(9.99, 0, 0)),
                                   part("/w/far.part", 3, cube(10), shift(990, 990, 990)),
                                   part("/w/a.part", 4, cube(10), shift(0, 9.99, 0))};
  // Each pair overlaps by 0.01 × 10 × 10 = 1 mm³, under the threshold of about 3. The far part is
  // in no pair but still counts for the diagonal: it ends at 1000 on each axis, and 1000 × √3 ≈
  // 1732.
  const std::vector<PlacedPair> pairs{{0, 1}, {0, 3}};
  EXPECT_TRUE(query::clashes_among(lib, placed, pairs).empty());
  // The threshold filters the report, not the cache: the small volume is still stored.
  EXPECT_NEAR(lib.interference.at(Placed::pair_key(placed[0], placed[1])).volume, 1, 1e-6);

  // The message is planted in the cached entry and the volume stays about 1, so only the message
  // can bring this pair into the report. The other pair, equally small, stays out.
  lib.interference.at(Placed::pair_key(placed[0], placed[3])).message = "the common volume could not be built";
  const auto clashes = query::clashes_among(lib, placed, pairs);
  ASSERT_EQ(clashes.size(), 1u);
  EXPECT_EQ(clashes[0].second, (resolve::Path{4}));
  EXPECT_EQ(clashes[0].message, "the common volume could not be built");
  EXPECT_NEAR(clashes[0].volume, 1, 1e-6);
}

TEST_F(Clash, OnePairPlacedTwiceIsIntersectedOnceAndMovedToEachPlace) {
  const std::vector<Placed> placed{part("/w/a.part", 1, cube(10), shift(0, 0, 0)),
                                   part("/w/b.part", 2, cube(10), shift(5, 5, 0)),
                                   part("/w/a.part", 3, cube(10), shift(100, 0, 0)),
                                   part("/w/b.part", 4, cube(10), shift(105, 5, 0))};
  // In both pairs the second part sits at (5, 5, 0) from the first, so they share one cache entry.
  // The common volume is 5 × 5 × 10 = 250.
  const std::vector<PlacedPair> pairs{{0, 1}, {2, 3}};
  const auto clashes = query::clashes_among(lib, placed, pairs);
  EXPECT_EQ(lib.interference.size(), 1u);
  EXPECT_EQ(lib.gaps.size(), 1u);
  ASSERT_EQ(clashes.size(), 2u);
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_NEAR(clashes[c].volume, 250, 1e-6);
    ASSERT_EQ(clashes[c].solids.size(), 1u);
    // The box is taken from the returned solid's own vertices: a cached solid handed back without
    // being moved would sit at x = 5 for the second pair too, instead of 105.
    const auto box = BBox::of_points(clashes[c].solids[0].vertices);
    const double x0 = c == 0 ? 5 : 105;
    EXPECT_NEAR(box.min.x, x0, 1e-9) << c;
    EXPECT_NEAR(box.max.x, x0 + 5, 1e-9) << c;
    EXPECT_NEAR(box.min.y, 5, 1e-9) << c;
  }
  // The paths come from the pair that was asked for, not from the one that filled the cache.
  EXPECT_EQ(clashes[1].first, (resolve::Path{3}));
}

TEST_F(Clash, ASymmetricPartTurnedBySixtyDegreesIsScreenedOnce) {
  const double pi = std::numbers::pi;
  // Six-fold symmetry makes one step 360° / 6 = 60°, which is the pi / 3 used for the second
  // wheel. Neither wheel reaches the block at x = 30: the box ends at x = 10, and turned by 60° at
  // about 13.7.
  auto wheel = [&](std::uint64_t id, double turn) {
    const auto local = cadkernel::ops::primitives::make_box({-10, -10, 0}, {10, 10, 5}).value();
    Placed p = part("/w/wheel.part", id, local, Transform::rotation({}, {0, 0, 1}, turn));
    p.symmetry = query::Symmetry{6, {}};
    return p;
  };
  const std::vector<Placed> placed{wheel(1, 0), part("/w/block.part", 2, cube(4), shift(30, 0, 0)),
                                   wheel(3, pi / 3)};
  // The block seen from the turned wheel sits 60° around its axis.
  auto block_b = placed[1];
  block_b.path = {4};
  const std::vector<Placed> both{placed[0], placed[1], placed[2], block_b};
  const std::vector<PlacedPair> pairs{{0, 1}, {2, 3}};
  EXPECT_NE(Placed::pair_key(both[0], both[1]), Placed::pair_key(both[2], both[3]));
  EXPECT_TRUE(query::clashes_among(lib, both, pairs).empty());
  // The gap key treats turns by a symmetry step as equal, so one screening serves both pairs. The
  // pair key keeps the actual turn, which leaves two interference entries.
  EXPECT_EQ(lib.gaps.size(), 1u);
  EXPECT_EQ(lib.interference.size(), 2u);
}

TEST_F(Clash, ZeroPairsStillDropGapsScreenedAtASmallerLimit) {
  const auto key_to = [](const char* file) {
    query::PairKey key;
    key.first.file = "/w/a.part";
    key.second.file = file;
    return key;
  };
  const auto small = key_to("/w/b.part");
  const auto kept = key_to("/w/c.part");
  const auto near = key_to("/w/d.part");
  const auto empty = key_to("/w/e.part");
  // Beyond 1e-7 does not show that the parts are more than 1e-6 apart, so it cannot answer a
  // search at that limit. An entry at exactly 1e-6 can, and a Near distance or an empty entry does
  // not depend on a limit.
  lib.gaps[small] = Gap{Gap::Beyond{1e-7}};
  lib.gaps[kept] = Gap{Gap::Beyond{1e-6}};
  lib.gaps[near] = Gap{Gap::Near{1e-9}};
  lib.gaps[empty] = std::nullopt;
  EXPECT_TRUE(query::clashes_among(lib, {}, {}).empty());
  EXPECT_FALSE(lib.gaps.contains(small));
  EXPECT_TRUE(lib.gaps.contains(kept));
  EXPECT_TRUE(lib.gaps.contains(near));
  EXPECT_TRUE(lib.gaps.contains(empty));
}

TEST_F(Clash, APartWithoutBodiesIsNotScreened) {
  Placed none;
  none.key.file = "/w/none.part";
  none.path = {2};
  const std::vector<Placed> placed{part("/w/a.part", 1, cube(10), {}), none};
  const std::vector<PlacedPair> pairs{{0, 1}, {1, 0}};
  EXPECT_TRUE(query::clashes_among(lib, placed, pairs).empty());
  // An empty optional is a stored answer: at() would throw if the entry were absent. Both orders
  // are checked, so the part without bodies appears once as first and once as second.
  EXPECT_EQ(lib.gaps.at(Placed::gap_key(placed[0], placed[1])), std::nullopt);
  EXPECT_EQ(lib.gaps.at(Placed::gap_key(placed[1], placed[0])), std::nullopt);
}

TEST_F(Clash, AnIndexPastThePlacedListIsAnInternalError) {
  const std::vector<Placed> placed{part("/w/a.part", 1, cube(10), {}), part("/w/a.part", 2, cube(10), {})};
  // With two parts, index 2 is the first one out of range, tried on each side of the pair. The
  // valid pair comes first on purpose: the empty caches at the end show that the bad index is
  // found before anything is stored for it.
  for (const auto& pair : {PlacedPair{0, 2}, PlacedPair{2, 0}, PlacedPair{7, 1}}) {
    const std::vector<PlacedPair> pairs{{0, 1}, pair};
    EXPECT_THROW((void)query::clashes_among(lib, placed, pairs), base::InternalError);
    EXPECT_THROW(query::gaps_among(lib, placed, pairs), base::InternalError);
  }
  EXPECT_TRUE(lib.gaps.empty());
  EXPECT_TRUE(lib.interference.empty());
}

TEST_F(Clash, ForgettingAFileDropsThePairsThatNameIt) {
  const std::vector<Placed> placed{part("/w/a.part", 1, cube(10), {}), part("/w/b.part", 2, cube(10), shift(5, 0, 0)),
                                   part("/w/c.part", 3, cube(10), shift(0, 5, 0))};
  // The first file is named once as first and once as second, so forgetting it must match either
  // side. The pair left over overlaps by 5 × 5 × 10 = 250.
  const std::vector<PlacedPair> pairs{{0, 1}, {2, 0}, {1, 2}};
  ASSERT_EQ(query::clashes_among(lib, placed, pairs).size(), 3u);
  lib.forget_builds("/w/a.part");
  EXPECT_EQ(lib.gaps.size(), 1u);
  ASSERT_EQ(lib.interference.size(), 1u);
  EXPECT_TRUE(lib.interference.contains(Placed::pair_key(placed[1], placed[2])));
}

}  // namespace
}  // namespace ombric_assembly
