// Feature patterns built by the part's own rebuild: copies of a cut hole in a plate, their names and skip
// list, circular placements, grids, curves, sketch points, rows of other values and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/pattern.hpp"
#include "ombric_sketch/model.hpp"
#include "part_fixture.hpp"

namespace ombric_part::pattern_tests {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::Extent;
using feature::FeatureKind;
using K = FeatureKind;
using Pt = feature::Pattern;
constexpr double PI = std::numbers::pi;

Solid pattern_block(Vec3 low, Vec3 high) { return *cadkernel::ops::primitives::make_box(low, high); }

// Adds up the bodies one by one, so material shared by two overlapping bodies counts twice, and a
// result without bodies gives 0.
double pattern_volume(const part::FeatureResult& r) {
  double sum = 0.0;
  if (r.bodies)
    for (const auto& b : *r.bodies) sum += cadkernel::query::mass_props(b).volume;
  return sum;
}

// A result without an error reads "(built)", so a test that expects a refusal fails with a
// readable mismatch instead of reading an absent error.
std::string pattern_failure(const part::FeatureResult& r) {
  return r.error ? r.error->message : std::string("(built)");
}

// A plate 100 × 20 × 2 (z −2..0) with a hole of radius 2 at (10, 10) cut through it from the sketch at z 0;
// `hole_mode` New body makes a peg 5 high instead.
struct HolePlate {
  part::Part part = part::Part::new_();
  std::uint64_t sketch = 0;
  std::uint64_t seed = 0;

  // `pocket` above 0: a blind cut that deep into a plate `thick` thick.
  explicit HolePlate(feature::Mode hole_mode = feature::Mode::Cut, double pocket = 0, double thick = 2) {
    // The plate lies below z 0 with its top on the sketch plane. At the default thickness its
    // volume is 100 · 20 · 2 = 4000, the figure the volume checks start from.
    part.add("", FeatureKind::import("plate.step", {pattern_block({0, 0, -thick}, {100, 20, 0})}));
    ombric_sketch::model::Sketch s;
    s.add_circle(10, 10, 2);
    sketch = part.add_sketch("", std::move(s), feature::Placement{feature::Placement::Plane{{}}});
    // The extrude picks its regions by key, and the keys are read from the sketch's rebuilt
    // result, so this rebuild has to come before the extrude is filled in. The sketch was added
    // last, hence back().
    const auto& built = part.rebuild();
    K::ExtrudeEnds e;
    e.sketch = sketch;
    for (const auto& r : built.back().regions) e.regions.push_back(r.key);
    e.mode = hole_mode;
    // A pocket depth takes precedence over the mode. Both cuts set reverse to go down into the
    // plate, while the peg leaves it unset and rises from z 0 to z 5.
    if (pocket > 0) {
      e.forward = Extent::Blind{pocket};
      e.reverse = true;
    } else if (hole_mode == feature::Mode::Cut) {
      e.forward = Extent::ThroughAll{};
      e.reverse = true;
    } else {
      e.forward = Extent::Blind{5};
    }
    seed = part.add("", std::move(e));
    const auto& r = part.rebuild();
    // A constructor can't use gtest's ASSERT macros, which return from the function. The failure
    // is recorded here and the test body still runs.
    if (r.back().error) ADD_FAILURE() << r.back().error->message;
  }

  // The pattern added last (replacing the one before), rebuilt; its result.
  part::FeatureResult add(FeatureKind kind, bool separate = false) {
    // 0 means no pattern has been added yet. Removing the previous pattern first makes each call
    // start from the plate and its seed alone, so volumes and tool counts don't build up from one
    // call to the next.
    if (last != 0) {
      EXPECT_TRUE(part.remove(last));
    }
    last = part.add("", std::move(kind));
    if (separate) {
      // The flag sits on the feature rather than on its kind, so it can only be set once the
      // feature has been added, and before the rebuild that reads it.
      EXPECT_TRUE(part.modify(last, [](feature::Feature& f) { f.separate_bodies = true; }));
    }
    // The result is returned by value, so a test can hold on to one pattern's result and compare
    // it with that of the next pattern added.
    return part.rebuild().back();
  }
  std::uint64_t last = 0;
};

// The count includes the original: 3 at spacing 20 along x puts copies at +20 and +40, so the hole
// at x 10 is repeated at 30 and 50. Skip entries are copy numbers counted from 1, the original not
// being one of them.
K::Pattern linear_of(std::uint64_t seed, std::uint64_t count, std::vector<std::uint64_t> skip = {}) {
  return K::Pattern{{seed}, Pt::Linear{{1, 0, 0}, 20.0, count}, std::move(skip)};
}

Vec3 centre_of(const Solid& s) { return cadkernel::query::mass_props(s).centroid; }

void expect_at(const Vec3& got, const Vec3& want) {
  EXPECT_NEAR(got.distance(want), 0.0, 1e-9) << got.x << ' ' << got.y << ' ' << got.z;
}

// Compares three builds of one seed: all copies, copy 2 skipped, and separate bodies asked for.
// Face tags must depend on the copy's own number, so that whatever refers to a copy's face still
// finds it when other copies are skipped.
TEST(FeaturePattern, LinearHolesCutThePlateAndKeepTheirNamesWhenOthersAreSkipped) {
  HolePlate p;
  // The hole's volume in the plate is π · 2² · 2 ≈ 25.13, so three of them take away 75.398224.
  const double hole = PI * 2 * 2 * 2;
  const auto all = p.add(linear_of(p.seed, 3));
  ASSERT_FALSE(all.error) << pattern_failure(all);
  EXPECT_NEAR(pattern_volume(all), 4000 - 3 * hole, 1e-6);
  EXPECT_NEAR(3 * hole, 75.398224, 1e-6);
  // The tools list holds the copies but not the seed, so 3 instances give 2 tools.
  ASSERT_EQ(all.tools->size(), 2U);
  // The expected z is taken from the tool itself, so only x and y are tested. The length of a
  // through-all tool beyond the plate is left open.
  expect_at(centre_of((*all.tools)[0].first), {30, 10, centre_of((*all.tools)[0].first).z});
  expect_at(centre_of((*all.tools)[1].first), {50, 10, centre_of((*all.tools)[1].first).z});
  EXPECT_EQ((*all.tools)[0].second, feature::Mode::Cut);

  // Copy 1 alone, with the same face names as before.
  const auto one = p.add(linear_of(p.seed, 3, {2}));
  ASSERT_FALSE(one.error) << pattern_failure(one);
  ASSERT_EQ(one.tools->size(), 1U);
  EXPECT_NEAR(pattern_volume(one), 4000 - 2 * hole, 1e-6);
  std::vector<std::uint64_t> before, after;
  for (const auto& f : (*all.tools)[0].first.faces) before.push_back(f.tag);
  for (const auto& f : (*one.tools)[0].first.faces) after.push_back(f.tag);
  EXPECT_EQ(before, after);
  // Copies' names differ from the seed's and from each other's.
  const auto& seed_tools = *p.part.results[*p.part.index(p.seed)].tools;
  EXPECT_NE(seed_tools[0].first.faces[0].tag, (*all.tools)[0].first.faces[0].tag);
  EXPECT_NE((*all.tools)[0].first.faces[0].tag, (*all.tools)[1].first.faces[0].tag);
  // The last argument is the copy number, here 1 for the first copy. The same seed face therefore
  // gets a different tag in every copy.
  EXPECT_EQ((*all.tools)[0].first.faces[0].tag,
            part::copy_tag(seed_tools[0].first.faces[0].tag, p.seed, 0, 1));

  // Separate bodies only keeps new-body copies apart: cut copies still cut.
  const auto apart = p.add(linear_of(p.seed, 3), true);
  ASSERT_FALSE(apart.error) << pattern_failure(apart);
  EXPECT_NEAR(pattern_volume(apart), 4000 - 3 * hole, 1e-6);
  EXPECT_EQ(apart.bodies->size(), 1U);
}

// Each peg has volume π · 2² · 5 ≈ 62.83 and stands on the plate's top without overlapping it. The
// total volume is thus the same joined or apart, and only the body count tells the two cases
// apart.
TEST(FeaturePattern, NewBodyCopiesJoinUnlessKeptApart) {
  HolePlate p(feature::Mode::NewBody);
  const double peg = PI * 4 * 5;
  const auto joined = p.add(linear_of(p.seed, 3));
  ASSERT_FALSE(joined.error) << pattern_failure(joined);
  EXPECT_NEAR(pattern_volume(joined), 4000 + 3 * peg, 1e-6);
  const auto apart = p.add(linear_of(p.seed, 3), true);
  ASSERT_FALSE(apart.error) << pattern_failure(apart);
  EXPECT_NEAR(pattern_volume(apart), 4000 + 3 * peg, 1e-6);
  // One extra body for each of the two copies; the seed is treated alike in both builds.
  EXPECT_EQ(apart.bodies->size(), joined.bodies->size() + 2);
}

// Uses an empty part with no seeds, because a copier can be applied directly to a solid. This
// tests the placements without any boolean operations.
TEST(FeaturePattern, CircularAndMirrorPlacements) {
  const part::Part none = part::Part::new_();
  const Solid cube = pattern_block({9, -1, 0}, {11, 1, 2});  // centred at (10, 0, 1)
  struct Turn {
    double angle;
    std::uint64_t count;
    std::vector<double> at;  // turns in degrees
  };
  // A full turn is divided by the count, since the last copy would otherwise land on the original:
  // 360 / 4 = 90. A partial turn is divided by count − 1, so that the last copy sits at the end
  // angle: 180 / 2 = 90.
  for (const Turn& t : {Turn{2 * PI, 4, {90, 180, 270}}, Turn{PI, 3, {90, 180}}, Turn{PI / 2, 2, {90}},
                        Turn{2 * PI, 3, {120, 240}}}) {
    // The axis has length 5 to show that only its direction matters.
    const auto copier = none.copier(0, {}, Pt::Circular{{0, 0, 0}, {0, 0, 5}, t.count, t.angle});
    ASSERT_TRUE(copier) << copier.error();
    const auto copies = (*copier)(cube);
    ASSERT_TRUE(copies);
    ASSERT_EQ(copies->size(), t.at.size());
    for (std::size_t k = 0; k < t.at.size(); ++k) {
      const double a = t.at[k] * PI / 180;
      expect_at(centre_of((*copies)[k]), {10 * std::cos(a), 10 * std::sin(a), 1});
    }
  }
  // A mirror in the plane x = 0 (the YZ placement) makes one copy on the other side.
  const auto mirror = none.copier(0, {}, Pt::Mirror{feature::Placement{feature::Placement::Plane{
                                             *ombric_sketch::plane::SketchPlane::new_({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}}});
  ASSERT_TRUE(mirror) << mirror.error();
  const auto image = (*mirror)(cube);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->size(), 1U);
  expect_at(centre_of(image->front()), {-10, 0, 1});
  // A reflection reverses handedness, so the centre alone would not prove the image is a sound
  // solid. Its volume must still be 2 · 2 · 2 = 8 and positive.
  EXPECT_NEAR(cadkernel::query::mass_props(image->front()).volume, 8.0, 1e-9);
}

TEST(FeaturePattern, CopierRefusals) {
  const part::Part none = part::Part::new_();
  const std::string linear = "linear pattern needs a non-zero direction and spacing and at least 2 copies";
  const std::string circular = "circular pattern needs a non-zero axis and angle and at least 2 copies";
  const std::string many = "a pattern places at most 10000 instances, not 10001; lower the count";
  struct Refusal {
    Pt pattern;
    std::string sentence;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Every row breaks one rule and is otherwise valid. The infinite spacing shows that a value
  // which isn't finite is refused with the same sentence as a zero one.
  for (const auto& r : {Refusal{Pt::Linear{{0, 0, 0}, 10, 3}, linear}, Refusal{Pt::Linear{{1, 0, 0}, 0, 3}, linear},
                        Refusal{Pt::Linear{{1, 0, 0}, inf, 3}, linear}, Refusal{Pt::Linear{{1, 0, 0}, 10, 1}, linear},
                        Refusal{Pt::Linear{{1, 0, 0}, 10, 10001}, many},
                        Refusal{Pt::Circular{{}, {0, 0, 0}, 3, PI}, circular},
                        Refusal{Pt::Circular{{}, {0, 0, 1}, 1, PI}, circular},
                        Refusal{Pt::Circular{{}, {0, 0, 1}, 3, 0}, circular},
                        Refusal{Pt::Circular{{}, {0, 0, 1}, 10001, PI}, many}}) {
    const auto c = none.copier(0, {}, r.pattern);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), r.sentence);
  }
  // The limit is inclusive: 10000 instances pass where 10001 were refused above.
  EXPECT_TRUE(none.copier(0, {}, Pt::Linear{{1, 0, 0}, 10, 10000}));
}

// The later checks set off several rules at once or sit right at a limit, which fixes the order in
// which the rules are tested. In the overflow case, 2³² · 2³² is 2⁶⁴, which wraps to 0 in 64 bits
// and would slip under a limit applied to the plain product.
TEST(FeaturePattern, GridRowsAndRefusalsInOrder) {
  const auto grid = part::grid_offsets({{2, 0, 0}, 10, 3}, {{0, 3, 0}, 5, 2});
  ASSERT_TRUE(grid) << grid.error();
  // Directions are scaled to unit length, so (2, 0, 0) with spacing 10 steps by 10, not 20. The
  // first direction runs fastest and the original at (0, 0, 0) is left out: 3 · 2 − 1 = 5 offsets.
  const std::vector<Vec3> want{{10, 0, 0}, {20, 0, 0}, {0, 5, 0}, {10, 5, 0}, {20, 5, 0}};
  ASSERT_EQ(grid->size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) expect_at((*grid)[k], want[k]);

  const std::string parallel =
      "the grid pattern's two directions are parallel; pick a second direction across the first";
  // Both counts are 1 here, so the call would also fail the minimum of 2 instances; the parallel
  // sentence has to win. Opposite directions count as parallel.
  EXPECT_EQ(part::grid_offsets({{1, 0, 0}, 10, 1}, {{-3, 0, 0}, 10, 1}).error(), parallel);
  EXPECT_EQ(part::grid_offsets({{1, 0, 0}, 10, 1}, {{0, 1, 0}, 10, 1}).error(),
            "a grid pattern needs at least 2 instances; raise a count");
  // 3 · 1 instances would be enough, so the zero spacing is the only thing wrong.
  EXPECT_EQ(part::grid_offsets({{1, 0, 0}, 0, 3}, {{0, 1, 0}, 10, 1}).error(),
            "each direction of a grid pattern needs a direction, a non-zero spacing and at least 1 instance");
  EXPECT_EQ(part::grid_offsets({{1, 0, 0}, 10, 101}, {{0, 1, 0}, 10, 100}).error(),
            "a pattern places at most 10000 instances, not 10100; lower the count");
  // Counts whose product wraps round 64 bits are refused too.
  EXPECT_FALSE(part::grid_offsets({{1, 0, 0}, 10, std::uint64_t{1} << 32}, {{0, 1, 0}, 10, std::uint64_t{1} << 32}));
  EXPECT_TRUE(part::grid_offsets({{1, 0, 0}, 10, 100}, {{0, 1, 0}, 10, 100}));
}

TEST(FeaturePattern, CurvePlacesCopiesByArcLength) {
  using cadkernel::geom::nurbs::curve::NurbsCurve;
  // A closed circle of radius 5 starting at (5, 0, 0): quarter, half and three quarters of the way round.
  const auto circle = NurbsCurve::from_circle_arc(cadkernel::math::Frame{}, 5.0, 0.0, 2 * PI);
  ASSERT_TRUE(circle) << circle.error();
  // On a closed curve the length is split into as many parts as there are instances, because the
  // end is the start again: 4 instances are a quarter turn apart.
  const auto closed = part::curve_offsets(*circle, 4);
  ASSERT_TRUE(closed) << closed.error();
  ASSERT_EQ(closed->size(), 3U);
  const Vec3 start{5, 0, 0};
  for (std::size_t k = 0; k < 3; ++k) {
    const double a = PI / 2 * static_cast<double>(k + 1);
    // The function returns displacements from the curve's start rather than points on it, so the
    // start is subtracted from each expected point.
    EXPECT_NEAR((*closed)[k].distance(Vec3{5 * std::cos(a), 5 * std::sin(a), 0} - start), 0.0, 1e-7);
  }
  // An open quarter arc with count 3: the middle and the end.
  const auto arc = NurbsCurve::from_circle_arc(cadkernel::math::Frame{}, 5.0, 0.0, PI / 2);
  ASSERT_TRUE(arc);
  // On an open curve the last instance sits at the end, so 3 instances make 2 steps and the first
  // copy falls at 45 degrees.
  const auto open = part::curve_offsets(*arc, 3);
  ASSERT_TRUE(open);
  ASSERT_EQ(open->size(), 2U);
  EXPECT_NEAR((*open)[0].distance(Vec3{5 * std::cos(PI / 4), 5 * std::sin(PI / 4), 0} - start), 0.0, 1e-7);
  EXPECT_NEAR((*open)[1].distance(Vec3{0, 5, 0} - start), 0.0, 1e-7);
  EXPECT_EQ(part::curve_offsets(*arc, 1).error(), "a curve pattern needs at least 2 instances");
  EXPECT_FALSE(part::curve_offsets(*arc, 20000));
}

TEST(FeaturePattern, SeedsAndPointsRefusedInPlainWords) {
  HolePlate p;
  EXPECT_EQ(pattern_failure(p.add(K::Pattern{{}, Pt::Linear{{1, 0, 0}, 20, 3}, {}})), "no seed feature selected");
  // A sketch makes no tools.
  EXPECT_EQ(pattern_failure(p.add(linear_of(p.sketch, 3))),
            p.part.feature_label(p.sketch) +
                " is a sketch rather than adding or cutting a shape of its own, so a pattern can't repeat it; pick a "
                "feature that adds or cuts material, such as an extrude, a cut or a hole");
  // can_pattern gives nothing when the feature can be a seed, and otherwise the sentence that
  // cannot_pattern words. An id without a result gets advice to rebuild instead.
  EXPECT_EQ(p.part.can_pattern(p.sketch), p.part.cannot_pattern(p.sketch));
  EXPECT_EQ(p.part.can_pattern(p.seed), std::nullopt);
  EXPECT_EQ(p.part.can_pattern(9999), "rebuild first, or roll forward to the feature");

  // The sketch has no free points: refused; one free point: no copies, nothing refused.
  EXPECT_EQ(pattern_failure(p.add(K::PointPattern{{p.seed}, p.sketch, {}})),
            "put sketch points where the copies go; the first point marks the original");
  EXPECT_EQ(pattern_failure(p.add(K::TablePattern{{p.seed}, feature::Placement{feature::Placement::Plane{{}}}, {}, {}})),
            "add rows to the table: the first marks the original, each other row a copy");
  // One row only marks the original. That makes no copies, yet it is accepted, unlike the empty
  // table above.
  const auto single =
      p.add(K::TablePattern{{p.seed}, feature::Placement{feature::Placement::Plane{{}}}, {{10, 10}}, {}});
  EXPECT_FALSE(single.error) << pattern_failure(single);
  // Copies move by the difference from the first row: (70, 5) − (10, 10) = (60, −5), which takes
  // the hole from (10, 10) to (70, 5).
  const auto rows =
      p.add(K::TablePattern{{p.seed}, feature::Placement{feature::Placement::Plane{{}}}, {{10, 10}, {40, 10}, {70, 5}}, {}});
  ASSERT_FALSE(rows.error) << pattern_failure(rows);
  EXPECT_NEAR(pattern_volume(rows), 4000 - 3 * PI * 8, 1e-6);
  ASSERT_EQ(rows.tools->size(), 2U);
  expect_at(centre_of((*rows.tools)[1].first), {70, 5, centre_of((*rows.tools)[1].first).z});
}

TEST(FeaturePattern, FillPlacesCopiesOnTheLatticeInsideTheRegion) {
  HolePlate p;
  ombric_sketch::model::Sketch area;
  ASSERT_TRUE(area.add_rectangle({1, 1}, {59, 19}));
  const auto sketch = p.part.add_sketch("", std::move(area), feature::Placement{feature::Placement::Plane{{}}});
  const auto& built = p.part.rebuild();
  // The fill names its area by region key, so the sketch has to be rebuilt and must have exactly
  // one region before its key is read.
  ASSERT_EQ(built.back().regions.size(), 1U);
  const auto key = built.back().regions.front().key;
  const K::FillPattern fill{{p.seed}, sketch, key, 5, 0, feature::FillLayout::Square, 0, {}};
  const auto r = p.add(fill);
  ASSERT_FALSE(r.error) << pattern_failure(r);
  // Every lattice point 5 apart about the hole at (10, 10) strictly inside the rectangle, but the hole itself.
  std::vector<Vec3> want;
  for (double y = 10 - 5 * 10; y < 20; y += 5)
    for (double x = 10 - 5 * 10; x < 60; x += 5)
      if (x > 1 && x < 59 && y > 1 && y < 19 && !(x == 10 && y == 10)) want.push_back({x, y, 0});
  // x runs 5 to 55 in 11 steps and y 5 to 15 in 3, which gives 33 points, or 32 without the
  // original. The list is compared index by index, so the order matters too: rows of rising y,
  // with x rising inside each.
  ASSERT_EQ(r.tools->size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    const Vec3 c = centre_of((*r.tools)[k].first);
    expect_at({c.x, c.y, 0}, want[k]);
  }
  // Holes of radius 2 set 5 apart neither overlap nor reach the plate's edge, so the volume is
  // simply 33 holes less.
  EXPECT_NEAR(pattern_volume(r), 4000 - static_cast<double>(want.size() + 1) * PI * 8, 1e-6);

  // The sketch is looked up first, then the seeds, then the lattice's own refusals.
  auto bad = fill;
  // Starts with an empty seed list and a sketch id that belongs to an extrude, then mends one
  // fault at a time. Each sentence seen shows which check comes first.
  bad.seeds = {};
  bad.sketch = p.seed;
  EXPECT_TRUE(pattern_failure(p.add(bad)).ends_with(" is not a sketch")) << pattern_failure(p.add(bad));
  bad.sketch = sketch;
  EXPECT_EQ(pattern_failure(p.add(bad)), "no seed feature selected");
  bad.seeds = {p.sketch};
  EXPECT_EQ(pattern_failure(p.add(bad)), p.part.cannot_pattern(p.sketch));
  bad.seeds = {p.seed};
  bad.spacing = 0;
  EXPECT_EQ(pattern_failure(p.add(bad)), "the fill spacing must be positive, not 0");
  // A step of 0.001 over 58 by 18 would need about a billion copies, so the pattern is refused.
  // The number in the sentence is left unchecked.
  bad.spacing = 1e-3;
  EXPECT_TRUE(pattern_failure(p.add(bad)).ends_with(" copies; use a larger spacing")) << pattern_failure(p.add(bad));
}

TEST(FeaturePattern, FilletSeedIsRefusedByItsKind) {
  part::Part p = part::Part::new_();
  // The part is never rebuilt, so the wording has to come from the feature's kind and not from any
  // result. An unknown id falls back to a general phrase.
  const auto id = p.add("Fillet 1", testing::fillet(1, 1));
  const std::string tail =
      " rather than adding or cutting a shape of its own, so a pattern can't repeat it; pick a feature that adds or "
      "cuts material, such as an extrude, a cut or a hole";
  EXPECT_EQ(p.cannot_pattern(id), "Fillet 1 rounds or bevels the part's edges" + tail);
  EXPECT_EQ(p.cannot_pattern(777), p.feature_label(777) + " changes the part's faces" + tail);
}

TEST(VariablePattern, RowsRebuildTheSeedWithTheirValues) {
  HolePlate p(feature::Mode::NewBody);
  using feature::Override;
  // Two rows: pegs 8 and 12 high where the seed stands, each on a detached copy built only up to the pattern.
  const auto r = p.add(K::VariablePattern{{p.seed}, {{Override{p.seed, "distance", 8}}, {Override{p.seed, "distance", 12}}}, {}});
  ASSERT_FALSE(r.error) << pattern_failure(r);
  ASSERT_EQ(r.tools->size(), 2U);
  // A row's value replaces the seed's own height of 5, giving volumes of 32π and 48π. The seed
  // feature itself keeps its 5.
  EXPECT_NEAR(cadkernel::query::mass_props((*r.tools)[0].first).volume, PI * 4 * 8, 1e-6);
  EXPECT_NEAR(cadkernel::query::mass_props((*r.tools)[1].first).volume, PI * 4 * 12, 1e-6);
  // The copies join the plate and the peg they stand in: the tallest one shows.
  EXPECT_NEAR(pattern_volume(r), 4000 + PI * 4 * 12, 1e-6);

  // Rows are numbered from 1 in the messages, so the empty second row is copy 2.
  EXPECT_EQ(pattern_failure(p.add(K::VariablePattern{{p.seed}, {{Override{p.seed, "distance", 8}}, {}}, {}})),
            "copy 2 changes no value; give it at least one");
  EXPECT_EQ(pattern_failure(p.add(K::VariablePattern{{}, {{Override{p.seed, "distance", 8}}}, {}})),
            "no seed feature selected");
  const auto bad = pattern_failure(p.add(K::VariablePattern{{p.seed}, {{Override{p.seed, "distance", -0.0}}}, {}}));
  // rfind with position 0 tests for a prefix. What follows is the seed's own failure message,
  // which this test leaves open.
  EXPECT_EQ(bad.rfind("copy 1: " + p.part.feature_label(p.seed) + " fails with these values: ", 0), 0U) << bad;
  EXPECT_EQ(pattern_failure(p.add(K::VariablePattern{{p.seed}, {{Override{p.seed, "nothing", 1}}}, {}})),
            "copy 1: this feature has no value nothing to bind");
  // A skipped empty row is never read.
  const auto skipped = p.add(K::VariablePattern{{p.seed}, {{}, {Override{p.seed, "distance", 8}}}, {1}});
  ASSERT_FALSE(skipped.error) << pattern_failure(skipped);
  ASSERT_EQ(skipped.tools->size(), 1U);
  const auto& seed_tool = (*p.part.results[*p.part.index(p.seed)].tools)[0].first;
  EXPECT_NEAR(cadkernel::query::mass_props((*skipped.tools)[0].first).volume, PI * 4 * 8, 1e-6);
  // The only tool left still carries copy number 2, because numbers follow the table's rows and
  // not the place in the tools list.
  EXPECT_EQ((*skipped.tools)[0].first.faces[0].tag, part::copy_tag(seed_tool.faces[0].tag, p.seed, 0, 2));
}

TEST(PatternSpacing, ExtentOfTheSeedsMaterialPlusAFifth) {
  HolePlate through;
  const std::vector<std::uint64_t> hole{through.seed};
  // A through cut has no useful extent along its own axis, since a shifted copy would remove the
  // same material again. The call above returns the reason; the plain one below returns nothing
  // for the same case, whatever the direction's sign or length.
  EXPECT_EQ(through.part.pattern_spacing_or_why(hole, {0, 0, 1}).error(),
            through.part.feature_label(through.seed) +
                " runs through the part along this direction, so its copies would cut the same place: pick a "
                "direction across it");
  EXPECT_EQ(through.part.pattern_spacing(hole, {0, 0, -3}), std::nullopt);
  // Across the part the hole gives a spacing; the kernel's face box of a round face is loose, so at least
  // its diameter plus a fifth.
  EXPECT_GE(*through.part.pattern_spacing(hole, {1, 0, 0}), 1.2 * 4);
  EXPECT_EQ(through.part.pattern_spacing_or_why(hole, {0, 0, 0}).error(), "the direction has no length");
  // 1e-301 is not zero, but its square lies below the smallest double and becomes 0, so such a
  // direction is treated as having no length.
  EXPECT_EQ(through.part.pattern_spacing_or_why(hole, {1e-301, 0, 0}).error(), "the direction has no length");
  const std::string nothing = "rebuild first, or pick features that make or cut material";
  EXPECT_EQ(through.part.pattern_spacing_or_why({}, {1, 0, 0}).error(), nothing);
  const std::vector<std::uint64_t> unknown{9999};
  EXPECT_EQ(through.part.pattern_spacing_or_why(unknown, {1, 0, 0}).error(), nothing);

  // A peg 5 high, whatever the direction's length; a blind pocket 5 deep in a plate 20 thick.
  HolePlate peg(feature::Mode::NewBody);
  const std::vector<std::uint64_t> boss{peg.seed};
  // Face boxes carry the kernel's small margin on curved faces.
  EXPECT_NEAR(*peg.part.pattern_spacing(boss, {0, 0, 7}), 6, 0.02);
  HolePlate pocket(feature::Mode::Cut, 5, 20);
  const std::vector<std::uint64_t> blind{pocket.seed};
  // The depth of the pocket counts, not the plate: 5 · 1.2 = 6, where the thickness of 20 would
  // give 24. A blind cut is thus accepted along its axis, unlike the through hole.
  EXPECT_NEAR(*pocket.part.pattern_spacing(blind, {0, 0, 1}), 6, 0.02);
}

}  // namespace
}  // namespace ombric_part::pattern_tests
