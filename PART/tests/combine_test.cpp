// Tool bodies combined with the part's bodies: volumes against formulas, body order, scopes and refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/naming.hpp"
#include "named_box.hpp"
#include "ombric_part/part/combine.hpp"

namespace {

using namespace ombric_part::testing;
using cadkernel::control::Control;
using cadkernel::math::Frame;
using ombric_part::feature::BodyKey;
using ombric_part::feature::Mode;
using ombric_part::part::combine;
using Tools = std::vector<std::pair<Solid, Mode>>;

// Feeds boxes and cylinders at chosen places to combine and holds the volume, number and order of
// the resulting bodies to values worked out by hand. A call takes the feature id, the bodies with
// their keys, a scope of keys, the tools with their modes, and a control; an empty scope leaves
// the choice of bodies to where the tools reach. The last tests cover the neighbouring functions
// that split a solid into lumps, join solids without welding, and find picked faces on a single
// body.
Solid cube(Vec3 lo, Vec3 hi) { return *cadkernel::ops::primitives::make_box(lo, hi); }

// A cylinder of radius r along z through (x, y), from z0 to z0 + h.
Solid rod(double x, double y, double r, double z0, double h) {
  return *cadkernel::ops::primitives::make_cylinder(Frame{{x, y, z0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, r, h);
}

double volume(const Solid& s) { return cadkernel::query::mass_props(s).volume; }

// The tolerance grows with the expected volume: 20000 allows an error of 2e-5, while an expected 0
// would have to be met exactly.
void expect_volume(const Solid& s, double want) { EXPECT_NEAR(volume(s), want, 1e-9 * std::fabs(want)); }

// Key i belongs to body i, so the keys run 1.0, 1.1 and so on. A scope picks out bodies by these
// keys.
std::vector<BodyKey> keys_for(std::size_t n) {
  std::vector<BodyKey> k;
  for (std::size_t i = 0; i < n; ++i) k.push_back({1, static_cast<std::uint32_t>(i)});
  return k;
}

TEST(Combine, UnscopedCutThroughCube) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {10, 10, 10})};
  // The rod runs from z −1 to 11, past both faces of the cube, so exactly π · 2² · 10 = 40π is cut
  // away.
  const Tools tools{{rod(5, 5, 2, -1, 12), Mode::Cut}};
  const auto got = combine(7, bodies, keys_for(1), {}, tools, Control{});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 1u);
  expect_volume(got->front(), 1000.0 - 40.0 * std::numbers::pi);
  EXPECT_NEAR(volume(got->front()), 874.336294, 1e-6);
  // The caller's list is untouched.
  expect_volume(bodies.front(), 1000.0);
}

// Through-all cutters reach far past the plate; spaced half a millimetre apart they still go through it
// together, and each leaves its own hole.
TEST(Combine, CloseThroughAllCuttersLeaveEveryHole) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {100, 10, 10})};
  Tools tools;
  // Centres run from x = 2 to 97 in steps of 2.5; with radius 1 that leaves 0.5 between
  // neighbours. Of each rod's 48000 length only the plate's 10 counts, so each hole takes 10π.
  for (int i = 0; i < 39; ++i) tools.emplace_back(rod(2.0 + 2.5 * i, 5, 1, -24000, 48000), Mode::Cut);
  const auto got = combine(7, bodies, keys_for(1), {}, tools, Control{});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 1u);
  expect_volume(got->front(), 10000.0 - 39 * 10.0 * std::numbers::pi);
  std::size_t round = 0;
  for (const auto& face : got->front().faces)
    round += face.surface.as<cadkernel::geom::surface::Surface::Cylinder>() != nullptr ? 1 : 0;
  // A lower bound, since the wall of one hole may be split into several faces.
  EXPECT_GE(round, 39u);
}

TEST(Combine, ToolFacesCarryTheFeatureName) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {1, 1, 1})};
  // Lies clear of the body and is added as a new one, so its faces keep their number and order and
  // can be compared one by one.
  Solid tool = cube({5, 0, 0}, {6, 1, 1});
  const auto got = combine(9, bodies, keys_for(1), {}, Tools{{tool, Mode::NewBody}}, Control{});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  ASSERT_EQ(got->at(1).faces.size(), tool.faces.size());
  // The salt is the feature id passed to combine, here 9.
  for (std::size_t f = 0; f < tool.faces.size(); ++f)
    EXPECT_EQ(got->at(1).faces[f].tag, cadkernel::topo::naming::salted_tag(tool.faces[f].tag, 9));
}

TEST(Combine, AddTouchingTwoBodiesJoinsThemAtTheLowerIndex) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {1, 1, 1}), cube({10, 0, 0}, {11, 1, 1}), cube({2, 0, 0}, {3, 1, 1})};
  // Reaches from x 0.5 to 2.5 and so touches bodies 0 and 2 but not 1. The union runs from x 0 to
  // 3 and takes position 0, the slot of body 2 goes, and the body at x = 10 stays at position 1.
  const Tools tools{{cube({0.5, 0, 0}, {2.5, 1, 1}), Mode::Add}};
  const auto got = combine(4, bodies, keys_for(3), {}, tools, Control{});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  expect_volume(got->at(0), 3.0);
  expect_volume(got->at(1), 1.0);
  EXPECT_NEAR(cadkernel::query::mass_props(got->at(1)).centroid.x, 10.5, 1e-9);
}

TEST(Combine, AddMeetingNothingAndNewBodyPiecesAreAppended) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {1, 1, 1})};
  // One solid of two separate lumps. Their volumes of 1 and 2 differ, so the checks below also see
  // the order in which the pieces are appended.
  const Solid two = cube({3, 0, 0}, {4, 1, 1}).merged(cube({6, 0, 0}, {8, 1, 1}));
  // An added tool that meets no body must end up the same as a new body.
  for (const Mode mode : {Mode::Add, Mode::NewBody}) {
    const auto got = combine(4, bodies, keys_for(1), {}, Tools{{two, mode}}, Control{});
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 3u) << static_cast<int>(mode);
    expect_volume(got->at(0), 1.0);
    expect_volume(got->at(1), 1.0);
    expect_volume(got->at(2), 2.0);
  }
}

TEST(Combine, CutNeverTouchesABodyTheFeatureMade) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {2, 2, 2})};
  // The cut spans x 1 to 6 and overlaps both the old cube and the new body by 4. The old cube
  // drops from 8 to 4; the new body keeps its 8, because a cut applies only to bodies that were
  // there before the feature.
  const Tools tools{{cube({5, 0, 0}, {7, 2, 2}), Mode::NewBody}, {cube({1, 0, 0}, {6, 2, 2}), Mode::Cut}};
  const auto got = combine(4, bodies, keys_for(1), {}, tools, Control{});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  expect_volume(got->at(0), 4.0);
  expect_volume(got->at(1), 8.0);
}

TEST(Combine, CutRemovingABodyDropsIt) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {1, 1, 1}), cube({3, 0, 0}, {4, 1, 1})};
  // The tool encloses the first cube. The size of 1 shows that the empty remainder is not kept as
  // a body, and the centroid at 3.5 that the second cube is the one left.
  const auto got = combine(4, bodies, keys_for(2), {}, Tools{{cube({-1, -1, -1}, {2, 2, 2}), Mode::Cut}}, Control{});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_NEAR(cadkernel::query::mass_props(got->at(0)).centroid.x, 3.5, 1e-9);
}

TEST(Combine, IntersectUnscopedKeepsMissedBodiesScopedDropsThem) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {2, 2, 2}), cube({5, 0, 0}, {6, 1, 1})};
  const auto keys = keys_for(2);
  // Keeps x 1 to 2 of the first cube, 4 of its 8, and misses the second body altogether.
  const Tools tools{{cube({1, 0, 0}, {3, 2, 2}), Mode::Intersect}};
  const auto unscoped = combine(4, bodies, keys, {}, tools, Control{});
  ASSERT_TRUE(unscoped) << unscoped.error();
  ASSERT_EQ(unscoped->size(), 2u);
  expect_volume(unscoped->at(0), 4.0);
  expect_volume(unscoped->at(1), 1.0);
  // The keys go in twice, as the names of the bodies and as the scope. Naming the missed body
  // makes the intersection apply to it, which leaves nothing of it.
  const auto scoped = combine(4, bodies, keys, keys, tools, Control{});
  ASSERT_TRUE(scoped) << scoped.error();
  ASSERT_EQ(scoped->size(), 1u);
  expect_volume(scoped->at(0), 4.0);
}

TEST(Combine, ScopedAddJoinsTheFirstScopedBodyOnly) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {1, 1, 1}), cube({2, 0, 0}, {3, 1, 1})};
  // The key of the second body. It grows to x 0.5 to 3, a volume of 2.5, while the first stays at
  // 1.0 although the two now overlap.
  const std::vector<BodyKey> scope{{1, 1}};
  // The tool overlaps both bodies; only the scoped one takes it.
  const auto got =
      combine(4, bodies, keys_for(2), scope, Tools{{cube({0.5, 0, 0}, {2.5, 1, 1}), Mode::Add}}, Control{});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  expect_volume(got->at(0), 1.0);
  expect_volume(got->at(1), 2.5);
}

TEST(Combine, OverlappingAndDisjointCutsGiveTheSameVolume) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {10, 10, 2})};
  const Tools disjoint{{rod(2, 2, 1, -1, 4), Mode::Cut}, {rod(7, 7, 1, -1, 4), Mode::Cut}};
  // Centres 1 apart with radius 1, so the second cut runs partly through space the first has
  // already emptied, and the shared part must be taken off only once.
  const Tools overlapping{{rod(4, 5, 1, -1, 4), Mode::Cut}, {rod(5, 5, 1, -1, 4), Mode::Cut}};
  const auto a = combine(4, bodies, keys_for(1), {}, disjoint, Control{});
  ASSERT_TRUE(a) << a.error();
  expect_volume(a->front(), 200.0 - 2 * 2 * std::numbers::pi);
  const auto b = combine(4, bodies, keys_for(1), {}, overlapping, Control{});
  ASSERT_TRUE(b) << b.error();
  // Two unit circles one apart overlap in a lens of area 2·acos(1/2) − √3/2.
  const double lens = 2.0 * std::acos(0.5) - 0.5 * std::sqrt(3.0);
  // The lens is about 1.228, so the two circles cover 2π − 1.228 ≈ 5.055. Over the depth of 2 that
  // removes 10.11 and leaves about 189.89.
  expect_volume(b->front(), 200.0 - 2.0 * (2.0 * std::numbers::pi - lens));
}

TEST(Combine, HundredHolePlateInOneFeature) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {1000, 10, 2})};
  Tools tools;
  // Centres run from x = 5 to 995, with 6 between neighbouring holes. Each takes π · 2² · 2 = 8π,
  // so the hundred together take 800π.
  for (int k = 0; k < 100; ++k) tools.emplace_back(rod(5.0 + 10.0 * k, 5, 2, -1, 4), Mode::Cut);
  const auto got = combine(4, bodies, keys_for(1), {}, tools, Control{});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_NEAR(volume(got->front()), 17486.725877, 1e-6);
  expect_volume(got->front(), 20000.0 - 800.0 * std::numbers::pi);
}

TEST(Combine, Refusals) {
  const std::vector<Solid> one{cube({0, 0, 0}, {1, 1, 1})};
  Solid sheet = cube({0, 0, 0}, {1, 1, 1});
  // With one face missing the box no longer closes, and the refusal calls it a Sheet.
  sheet.faces.pop_back();
  const std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(true);
  // One refused call for each row. The keys are made from the number of bodies and start with
  // feature 1, so a scope of 9.0 can't match.
  struct Case {
    std::vector<Solid> bodies;
    std::vector<BodyKey> scope;
    Tools tools;
    Control control;
    std::string want;
  };
  // The second row has neither bodies nor tools and is still refused, so a scope that matches
  // nothing is an error even when there is no work to do. The last row would be a valid cut; only
  // the raised flag stops it.
  const std::vector<Case> cases{
      {one, {{9, 0}}, {{cube({0, 0, 0}, {1, 1, 1}), Mode::Add}}, {}, "none of the scoped bodies exists"},
      {{}, {{9, 0}}, {}, {}, "none of the scoped bodies exists"},
      {one, {}, {{sheet, Mode::Cut}}, {}, "cut needs solid bodies, not a Sheet body"},
      {one, {}, {{Solid{}, Mode::Add}}, {}, "add needs solid bodies, not a Empty body"},
      {{}, {}, {{cube({0, 0, 0}, {1, 1, 1}), Mode::Cut}}, {}, "cut needs an existing body"},
      {{}, {}, {{cube({0, 0, 0}, {1, 1, 1}), Mode::Intersect}}, {}, "intersect needs an existing body"},
      {one, {}, {{cube({0, 0, 0}, {1, 1, 1}), Mode::Cut}}, {nullptr, flag}, "stopped"},
  };
  for (const auto& c : cases) {
    const auto got = combine(4, c.bodies, keys_for(c.bodies.size()), c.scope, c.tools, c.control);
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error(), c.want);
  }
}

TEST(Combine, NoToolsGiveTheBodiesBack) {
  const std::vector<Solid> bodies{cube({0, 0, 0}, {1, 1, 1})};
  const auto got = combine(4, bodies, keys_for(1), {}, {}, Control{});
  // With an empty scope as well, having no tools is a success, not a refusal.
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
}

TEST(Apart, SplitsClosedLumpsKeepsOpenBodies) {
  const Solid two = cube({0, 0, 0}, {1, 1, 1}).merged(cube({3, 0, 0}, {4, 1, 1}));
  EXPECT_EQ(ombric_part::part::apart(two).size(), 2u);
  Solid open = two;
  // Opens only one of the two lumps, yet the whole solid stays together: a single open lump is
  // enough to prevent the split.
  open.faces.erase(open.faces.begin());
  EXPECT_EQ(ombric_part::part::apart(open).size(), 1u);
  EXPECT_EQ(ombric_part::part::apart(cube({0, 0, 0}, {1, 1, 1})).size(), 1u);
  // A void inside a box: the inner shell faces inward, so the body stays whole.
  Solid inner = cube({0.25, 0.25, 0.25}, {0.75, 0.75, 0.75});
  const auto hollow = cadkernel::ops::boolean::subtract(cube({0, 0, 0}, {1, 1, 1}), inner);
  ASSERT_TRUE(hollow);
  EXPECT_EQ(ombric_part::part::apart(*hollow).size(), 1u);
}

TEST(MergeAll, JoinsWithoutWeldingInOrder) {
  std::vector<Solid> solids;
  // Cubes of side 1 placed 3 apart, so none touch and each must remain a lump of its own.
  for (int i = 0; i < 5; ++i) solids.push_back(cube({3.0 * i, 0, 0}, {3.0 * i + 1, 1, 1}));
  const auto got = ombric_part::part::merge_all(solids, Control{});
  ASSERT_TRUE(got);
  // Five boxes of six faces: none lost, shared or joined.
  EXPECT_EQ(got->faces.size(), 30u);
  EXPECT_EQ(got->lumps().size(), 5u);
  expect_volume(*got, 5.0);
  const auto flag = std::make_shared<std::atomic<bool>>(true);
  EXPECT_EQ(ombric_part::part::merge_all(solids, Control{nullptr, flag}).error(), "stopped");
}

TEST(FaceSets, OneBodyPerCallInPickOrder) {
  using Two = std::array<std::vector<ombric_part::feature::FaceRef>, 2>;
  using Three = std::array<std::vector<ombric_part::feature::FaceRef>, 3>;
  const auto a = named_box(3, {0, 0, 0}, {1, 1, 1});
  const auto b = named_box(4, {5, 0, 0}, {6, 1, 1});
  const std::vector<Solid> bodies{a.body, b.body};
  // Both sets lie on the first box, so body is 0. The normals checked below, z first and then x,
  // show that the faces keep the order of the picks and not that of the body.
  const auto got = ombric_part::part::face_sets(bodies, Two{{{a.face(PZ), a.face(PX)}, {a.face(NY)}}});
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->body, 0u);
  ASSERT_EQ((*got)->faces[0].size(), 2u);
  EXPECT_EQ(outward(a.body.faces[(*got)->faces[0][0]]).z, 1.0);
  EXPECT_EQ(outward(a.body.faces[(*got)->faces[0][1]]).x, 1.0);
  // The result has two levels: an error for a bad reference, and success without a value when a
  // set is empty. Here the middle set is empty, so no faces come back although the other two name
  // real ones.
  const auto empty = ombric_part::part::face_sets(bodies, Three{{{a.face(PZ)}, {}, {a.face(PX)}}});
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->has_value());
  // Both references can be found, each on its own box; the refusal is about the spread over two
  // bodies.
  const auto spread = ombric_part::part::face_sets(bodies, Two{{{a.face(PZ)}, {b.face(PZ)}}});
  ASSERT_FALSE(spread);
  EXPECT_EQ(spread.error(), "the faces must all be on one body");
  // The box of feature 3 has no face with tag 999, so the error is that of the lost reference and
  // names the feature and the tag.
  const auto lost = ombric_part::part::face_sets(bodies, Two{{{a.face(PZ)}, {{3, 999, {}}}}});
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error(), "reference lost: face (feature #3, tag 999) no longer exists");
}

}  // namespace
