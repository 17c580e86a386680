// Region keys (made from edges and ids, written, read back), finding a feature's region by key, a region's
// kernel profile with the sketch's tags, moving regions, and the sketch-to-kernel conversions under them.
#include "ombric_part/region.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "region_shapes.hpp"

namespace ombric_part::region {
namespace {

using ombric_sketch::profile::ClosedWire;
using ombric_sketch::profile::Curve2;
using Entries = std::vector<std::pair<std::uint64_t, std::uint32_t>>;

// The mixing rule written out on its own: SplitMix64's finaliser of (t + golden) ^ rotl(v, 29).
std::uint64_t mix_tag(std::uint64_t t, std::uint64_t v) {
  // Kept apart from the code under test, so that the expected tags don't come from the function
  // being checked. The two shifts, 29 + 35 = 64, make up the rotation, and the unsigned sums and
  // products wrap by design.
  std::uint64_t z = (t + 0x9E3779B97F4A7C15ull) ^ ((v << 29) | (v >> 35));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Piece 0 is the default and stands for an edge without a piece number in the key's text.
ProfileEdge line_edge(Vec2 a, Vec2 b, std::uint64_t entity, std::uint32_t piece = 0) {
  return {Curve2::Line{a, b}, entity, piece};
}

ClosedWire rectangle(double x0, double y0, double x1, double y1, std::uint64_t first) {
  return testing::rectangle_wire(x0, y0, x1, y1, first);
}

using testing::region_of;

// Each entry is written as its entity id, followed by a full stop and the piece number only when
// the piece isn't 0. The empty key is written "-", so it never becomes an empty text, which the
// parser refuses.
TEST(RegionKey, TextFormAndReadingBack) {
  EXPECT_EQ(key_text(RegionKey{Entries{{3, 0}, {12, 1}}}), "3,12.1");
  EXPECT_EQ(key_text(RegionKey{}), "-");
  EXPECT_EQ(key_text(RegionKey{Entries{{5, 0}, {7, 0}, {9, 0}}}), "5,7,9");
  for (const RegionKey& key : {RegionKey{}, RegionKey{Entries{{3, 0}, {12, 1}}},
                               RegionKey{Entries{{0, 4294967295u}, {18446744073709551615ull, 0}}}}) {
    EXPECT_EQ(parse_key(key_text(key)), key) << key_text(key);
  }
  // Reading is more lenient than writing: plus signs and an explicit ".0" are accepted, though
  // key_text would write these keys as "5" and "5.2,6".
  EXPECT_EQ(parse_key("+5"), (RegionKey{Entries{{5, 0}}}));
  EXPECT_EQ(parse_key("5.0"), (RegionKey{Entries{{5, 0}}}));
  EXPECT_EQ(parse_key("5.+2,6"), (RegionKey{Entries{{5, 2}, {6, 0}}}));
}

// Two kinds of refusal: texts that don't read as numbers within range, and texts that read well
// but whose entries don't strictly increase. "5,5.0" is of the second kind, because a missing
// piece means piece 0 and the entry repeats.
TEST(RegionKey, RefusedTexts) {
  struct Case {
    std::string text;
    // The whole message, with the refused text quoted in it; a quote mark or line break inside
    // that text appears escaped, as the last case shows.
    std::string error;
  };
  const std::vector<Case> cases = {
      {"7,5", "Region key \"7,5\" is not sorted and unique"},
      {"5,5", "Region key \"5,5\" is not sorted and unique"},
      {"5,5.0", "Region key \"5,5.0\" is not sorted and unique"},
      {"5.2,5.1", "Region key \"5.2,5.1\" is not sorted and unique"},
      {"", "Invalid region key \"\""},
      {"5,", "Invalid region key \"5,\""},
      {",5", "Invalid region key \",5\""},
      {"5.", "Invalid region key \"5.\""},
      {" 5", "Invalid region key \" 5\""},
      {"-5", "Invalid region key \"-5\""},
      {"5.1.2", "Invalid region key \"5.1.2\""},
      {"5.4294967296", "Invalid region key \"5.4294967296\""},
      {"18446744073709551616", "Invalid region key \"18446744073709551616\""},
      {"--", "Invalid region key \"--\""},
      {"a\"b\n", "Invalid region key \"a\\\"b\\n\""},
  };
  for (const Case& c : cases) {
    const auto got = parse_key(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error(), c.error);
  }
}

TEST(RegionKey, OfEdgesAndOfEntitiesSortAndDropRepeats) {
  const std::vector<ProfileEdge> edges = {line_edge({0, 0}, {1, 0}, 12, 1), line_edge({1, 0}, {1, 1}, 3),
                                          line_edge({1, 1}, {0, 1}, 12, 0), line_edge({0, 1}, {0, 0}, 12, 1)};
  // Edge 12.1 occurs twice and is kept once, while 12.0 remains an entry of its own. The key thus
  // doesn't depend on the order in which the wire lists its edges.
  EXPECT_EQ(key_of(edges), (RegionKey{Entries{{3, 0}, {12, 0}, {12, 1}}}));
  const std::vector<std::uint64_t> ids = {9, 4, 9, 7};
  // Bare entity ids carry no piece numbers, so each becomes an entry with piece 0.
  EXPECT_EQ(key_of_entities(ids), (RegionKey{Entries{{4, 0}, {7, 0}, {9, 0}}}));
  EXPECT_EQ(key_of({}), RegionKey{});
}

TEST(RegionSelect, FirstExactKeyOrTheLostSentence) {
  const std::string no_profile =
      "reference lost: the sketch profile this feature used is gone, and the sketch has no closed profile now; pick "
      "the profile again";
  const std::string none_fits =
      "reference lost: the sketch profile this feature used is gone, and no profile in the sketch clearly takes its "
      "place; pick the profile again";
  // With no regions at all the sentence says that the sketch has no closed profile, whatever the
  // key; the checks after it use the other sentence.
  EXPECT_EQ(select({}, RegionKey{}).error(), no_profile);
  std::vector<Region> regions = {region_of(rectangle(0, 0, 1, 1, 1)), region_of(rectangle(2, 0, 3, 1, 5)),
                                 region_of(rectangle(4, 0, 5, 1, 5))};
  EXPECT_EQ(select(regions, RegionKey{}).error(), none_fits);
  // Entity 5 bounds two of the regions, but a key that covers only part of a region's edges is no
  // match.
  EXPECT_EQ(select(regions, RegionKey{Entries{{5, 0}}}).error(), none_fits);
  // The last two regions are built from the same entity ids and so share a key; the earlier one is
  // returned.
  EXPECT_EQ(*select(regions, regions[1].key), &regions[1]);
  // The empty key is no wildcard: it was refused above and matches now only because a region has
  // that very key.
  regions[0].key = RegionKey{};
  EXPECT_EQ(*select(regions, RegionKey{}), &regions[0]);
}

TEST(RegionProfile, SidesCarryEntityIdsAndLaterRegionsMixTheirCaps) {
  // Outer square of entities 4..7 (entity 5 cut in two pieces), a square hole of entities 20..23.
  ClosedWire outer{{line_edge({0, 0}, {5, 0}, 4), line_edge({5, 0}, {10, 0}, 5, 1), line_edge({10, 0}, {10, 10}, 5, 2),
                    line_edge({10, 10}, {0, 10}, 6), line_edge({0, 10}, {0, 0}, 7)}};
  ClosedWire hole = rectangle(3, 3, 6, 6, 20).reversed();
  // The hole is reversed so that it runs the opposite way round to the outer loop.
  const Region r = region_of(outer, {hole});
  const ombric_sketch::plane::SketchPlane plane;

  const auto first = profile(r, plane, true);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->start_cap_tag, 1u);
  EXPECT_EQ(first->end_cap_tag, 2u);
  ASSERT_EQ(first->tags.size(), 2u);
  // A side's tag is its entity id plus 10, and a piece number other than 0 is mixed in on top.
  // Entity 4 gives 14, while the two pieces of entity 5 give mix_tag(1, 15) and mix_tag(2, 15), so
  // they stay distinct.
  EXPECT_EQ(first->tags[0], (std::vector<std::uint64_t>{14, mix_tag(1, 15), mix_tag(2, 15), 16, 17}));
  std::vector<std::uint64_t> hole_tags;
  // Follows the reversed wire's edge order, since the tags must line up with the edges one to one.
  for (const auto& e : hole.edges) hole_tags.push_back(e.entity + 10);
  EXPECT_EQ(first->tags[1], hole_tags);

  const auto later = profile(r, plane, false);
  ASSERT_TRUE(later.has_value());
  // Folds the region's key into one number: each entity id in key order, then its piece unless
  // that is 0. The order of the arguments matters, as the running value goes in second.
  std::uint64_t h = 0;
  for (const auto& [e, p] : r.key.pairs) {
    h = mix_tag(e, h);
    if (p != 0) h = mix_tag(p, h);
  }
  EXPECT_EQ(later->start_cap_tag, mix_tag(1, h));
  EXPECT_EQ(later->end_cap_tag, mix_tag(2, h));
  // Cap tags 1 and 2 belong to the first region. Later regions get their own, so that the caps of
  // several regions in one feature can be told apart.
  EXPECT_NE(later->start_cap_tag, 1u);
  // Only the caps depend on whether the region is the first; the side tags come from the entities
  // alone.
  EXPECT_EQ(later->tags, first->tags);

  // The same region extracted in another order gives the same tags; ids wrap past 2^64.
  Region turned = r;
  // Starts the outer loop two edges further on while the key stays the same, so cap tags taken
  // from edge order rather than from the key would change here.
  std::rotate(turned.outer.edges.begin(), turned.outer.edges.begin() + 2, turned.outer.edges.end());
  const auto again = profile(turned, plane, false);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->start_cap_tag, later->start_cap_tag);
  // The first id is 2^64 - 10, so adding 10 wraps to 0 and the four sides get tags 0 to 3.
  const Region big = region_of(rectangle(0, 0, 1, 1, 18446744073709551606ull));
  EXPECT_EQ(profile(big, plane, true)->tags[0], (std::vector<std::uint64_t>{0, 1, 2, 3}));
}

TEST(RegionProfile, SideFacesOfAnExtrusionCarryTheSideTags) {
  const Region r = region_of(rectangle(0, 0, 4, 3, 40));
  // Entities 40 to 43 give side tags 50 to 53, and as the first region its caps keep 1 and 2.
  auto p = profile(r, ombric_sketch::plane::SketchPlane{}, true);
  ASSERT_TRUE(p.has_value());
  const auto body = cadkernel::ops::sweep::extrude(*p, 2.0);
  ASSERT_TRUE(body.has_value()) << body.error();
  std::vector<std::uint64_t> tags;
  for (const auto& f : body->faces) tags.push_back(f.tag);
  // Sorted because the order in which the kernel lists the faces doesn't matter here, only that
  // each of the six tags appears once.
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<std::uint64_t>{1, 2, 50, 51, 52, 53}));
}

// The region itself is built without complaint; the kernel finds the misplaced hole, and its error
// must arrive with its kind intact.
TEST(RegionProfile, KernelRefusalsPassThrough) {
  // A hole outside the outer loop.
  const Region r = region_of(rectangle(0, 0, 1, 1, 1), {rectangle(5, 5, 6, 6, 10).reversed()});
  const auto p = profile(r, ombric_sketch::plane::SketchPlane{}, true);
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().kind(), cadkernel::Error::Kind::InvalidProfile);
}

TEST(RegionMoved, ShiftsMirrorsAndKeepsIds) {
  Region r;
  r.key = RegionKey{Entries{{3, 0}}};
  // One edge of each curve kind, a line, an arc and a spline, with differing entity and piece
  // numbers, so a mix-up between them would show.
  r.outer.edges = {line_edge({1, 2}, {5, 2}, 3, 1), {Curve2::Arc{{1, 2}, 2.0, 0.0, std::numbers::pi / 2}, 4, 0}};
  auto spline = ombric_sketch::spline::BSplineN<Vec2>::new_(1, {0, 0, 1, 1}, {{0, 0}, {1, 1}});
  ASSERT_TRUE(spline.has_value());
  r.holes.push_back(ClosedWire{{{Curve2::Spline{*spline}, 9, 2}}});

  // The shift comes first and the mirror second: the point (1, 2) moves to (4, 6) and then flips
  // to (4, -6). Mirroring first would have given (4, 2).
  const Region m = moved(r, true, 3.0, 4.0);
  // The key is carried over as it is, not worked out again from the moved edges; here it names
  // entity 3 alone although the edges belong to 3, 4 and 9.
  EXPECT_EQ(m.key, r.key);
  EXPECT_EQ(m.outer.edges[0], line_edge({4, -6}, {8, -6}, 3, 1));
  const auto& arc = *m.outer.edges[1].curve.as<Curve2::Arc>();
  EXPECT_EQ(arc.centre, (Vec2{4, -6}));
  EXPECT_EQ(arc.radius, 2.0);
  // Mirroring negates both the start angle and the sweep, so the arc runs the other way round,
  // while its radius stays. Since -0.0 equals 0.0, this line doesn't check the sign of the zero.
  EXPECT_EQ(arc.start_angle, -0.0);
  EXPECT_EQ(arc.sweep, -std::numbers::pi / 2);
  const auto& s = m.holes[0].edges[0];
  EXPECT_EQ(s.entity, 9u);
  EXPECT_EQ(s.segment, 2u);
  EXPECT_EQ(s.curve.as<Curve2::Spline>()->spline.control_points, (std::vector<Vec2>{{3, -4}, {4, -5}}));
  // Only the control points move; the knots describe the parameter and are unaffected by shift or
  // mirror.
  EXPECT_EQ(s.curve.as<Curve2::Spline>()->spline.knots, spline->knots);

  const Region plain = moved(r, false, 3.0, 4.0);
  EXPECT_EQ(plain.outer.edges[0], line_edge({4, 6}, {8, 6}, 3, 1));
  EXPECT_EQ(plain.outer.edges[1].curve.as<Curve2::Arc>()->sweep, std::numbers::pi / 2);
  EXPECT_EQ(moved_edges(r.outer.edges, true, 3.0, 4.0), m.outer.edges);
}

TEST(Bridge, DefaultTagsWeightsAndSpans) {
  const ClosedWire square = rectangle(0, 0, 2, 2, 1);
  const auto p = bridge::to_kernel_profile(ombric_sketch::plane::SketchPlane{}, square.edges, {});
  ASSERT_TRUE(p.has_value());
  // Without given tags the sides are numbered from 10 by position, not by entity: the entities
  // here are 1 to 4, and adding 10 to them would give 11 to 14.
  EXPECT_EQ(p->tags, (std::vector<std::vector<std::uint64_t>>{{10, 11, 12, 13}}));
  EXPECT_EQ(p->start_cap_tag, 1u);
  EXPECT_EQ(p->end_cap_tag, 2u);

  auto poly = ombric_sketch::spline::BSplineN<Vec2>::new_(2, {0, 0, 0, 0.5, 0.5, 1, 1, 1},
                                                          {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}});
  ASSERT_TRUE(poly.has_value());
  // A spline without weights of its own counts as having weight 1 at each of its five control
  // points.
  EXPECT_EQ(bridge::weights(*poly), (std::vector<double>{1, 1, 1, 1, 1}));
  auto rational = ombric_sketch::spline::BSplineN<Vec2>::rational(1, {0, 0, 1, 1}, {{0, 0}, {1, 0}}, {1.0, 2.0});
  ASSERT_TRUE(rational.has_value());
  EXPECT_EQ(bridge::weights(*rational), (std::vector<double>{1.0, 2.0}));

  const auto arc = bridge::seg(Curve2::Arc{{0, 0}, 1.0, 0.5, -1.0});
  ASSERT_TRUE(arc.has_value());
  // The sign of the sweep survives the conversion, so a clockwise arc isn't turned into its
  // counterclockwise counterpart.
  EXPECT_EQ(arc->as<cadkernel::profile::Seg2::Arc>()->sweep, -1.0);
  EXPECT_EQ(arc->as<cadkernel::profile::Seg2::Arc>()->start, 0.5);

  // The second of three holes holds a spline the kernel refuses: its error is the answer.
  ombric_sketch::spline::BSplineN<Vec2> unclamped;
  unclamped.degree = 1;
  // Degree 1 needs the first two knots equal for the curve to start at its first control point; 0
  // and 0.5 differ. The fields are set directly, without passing through new_.
  unclamped.knots = {0, 0.5, 1, 1};
  unclamped.control_points = {{4, 4}, {5, 5}};
  // The third holds a spline refused for another reason: it is never reached.
  ombric_sketch::spline::BSplineN<Vec2> unbounded = unclamped;
  // These knots are well formed, so the infinite coordinate is what gets this spline refused.
  unbounded.knots = {0, 0, 1, 1};
  unbounded.control_points = {{4, 4}, {std::numeric_limits<double>::infinity(), 5}};
  // Makes sure the two refusals differ; if they were equal, the last check couldn't tell which
  // hole was reported.
  ASSERT_NE(bridge::seg(Curve2::Spline{unbounded}).error(), bridge::seg(Curve2::Spline{unclamped}).error());
  const std::vector<ClosedWire> holes = {rectangle(1, 1, 2, 2, 10).reversed(),
                                         ClosedWire{{{Curve2::Spline{unclamped}, 20, 0}}},
                                         ClosedWire{{{Curve2::Spline{unbounded}, 30, 0}}}};
  const ClosedWire big = rectangle(0, 0, 10, 10, 1);
  const auto refused = bridge::to_kernel_profile(ombric_sketch::plane::SketchPlane{}, big.edges, holes);
  ASSERT_FALSE(refused.has_value());
  // The error is the very one the curve gives when converted alone, with nothing added about the
  // hole it came from.
  EXPECT_EQ(refused.error(), bridge::seg(Curve2::Spline{unclamped}).error());
}

}  // namespace
}  // namespace ombric_part::region
