// Fillets of chains turning round a leaning edge that are not built say why: a face beside the corner leaning back
// over the face the chain lies on where the tube's fold cannot be trimmed along its crease with that face's round
// (the rolling ball's surface would fold over itself there), by how much, and which edge's face it is; or an edge
// leaning so far along one face that the other edge's fillet runs on past the corner. The chamfer they point to is
// built, a valid body, also where the pieces of two leaning corners take a short edge between them whole. Where
// the crease is trimmed the fillet is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "blend_fixture.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace leaning_refusal {

using cadkernel::math::PI;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using blend_fixture::meeting_edges;
using cadkernel::topo::Solid;
namespace blend = cadkernel::ops::blend;
namespace prim = cadkernel::ops::primitives;

const std::string NOT_BUILT = "the corner where they turn round a leaning edge is not supported: ";

// The number written after `after` in the text, or NaN.
double number_after(const std::string& text, const std::string& after) {
  const auto at = text.find(after);
  if (at == std::string::npos) return NAN;
  return std::stod(text.substr(at + after.size()));
}

// The two bodies united and their meeting edges.
struct Joined {
  Solid body;
  std::vector<std::size_t> chain;
};
Joined joined(const Solid& a, const Solid& b) {
  Joined out{*cadkernel::ops::boolean::union_(a, b), {}};
  out.chain = meeting_edges(out.body, a, b);
  return out;
}

// The leaning face's refusal: the reason names the edge whose face leans, and by how much (to a tenth of a degree).
// Returns that edge.
std::size_t expect_leans_back(const cadkernel::Result<Solid>& f, double degrees, const std::string& what) {
  EXPECT_FALSE(f.has_value()) << what;
  if (f) return 0;
  const std::string text = f.error().message();
  EXPECT_NE(text.find(NOT_BUILT), std::string::npos) << what << ": " << text;
  EXPECT_NE(text.find("would fold over itself"), std::string::npos) << what << ": " << text;
  EXPECT_NEAR(number_after(text, "leans back "), degrees, 0.05 + 1e-9) << what << ": " << text;
  return static_cast<std::size_t>(number_after(text, "the face beside edge "));
}

// A plate 40 × 60 × 20 and a box 16 × 16 from z = 10 to 40 centred on its side x = 40, turned by a few degrees off
// square to the side (or off along it): where one of the box's walls crosses the plate's side edge, the side leans
// back over that wall by the turn, and the tube's fold lies in the round of the fillet down the side. The fillet
// is built, a valid body (held to the rolling ball about the crease in blend_side_edge_test.cpp); so is the chamfer.
// The box turned by `turn` degrees.
void expect_side_leaning_back_trimmed(double turn) {
  const std::string what = fmt::format("turned {}°", turn);
  const Solid plate = *prim::make_box({0, 0, 0}, {40, 60, 20});
  const Solid tool = prim::make_box({32, 22, 10}, {48, 38, 40})->transformed(
      Transform::rotation({40, 30, 0}, {0, 0, 1}, turn * PI / 180));
  const Joined j = joined(plate, tool);
  ASSERT_EQ(j.chain.size(), 6u) << what;
  const double before = cadkernel::support::volume(j.body);
  const auto filleted = blend::fillet(j.body, j.chain, 2);
  ASSERT_TRUE(filleted.has_value()) << what << ": " << filleted.error().display();
  cadkernel::support::expect_valid(*filleted, what + ", filleted");
  EXPECT_GT(cadkernel::support::volume(*filleted), before) << what;
  const auto chamfered = blend::chamfer(j.body, j.chain, 2);
  ASSERT_TRUE(chamfered.has_value()) << what << ": " << chamfered.error().display();
  cadkernel::support::expect_valid(*chamfered, what + ", chamfered");
  EXPECT_GT(cadkernel::support::volume(*chamfered), before) << what;
}

// Turns besides those held to the rolling ball there, each its own test so that the shards share them.
TEST(LeaningRefusal, TheSideLeaningBackOverTheToolsWallIsTrimmedAlongTheCrease) { expect_side_leaning_back_trimmed(12); }
TEST(LeaningRefusal, TheSideLeaningBackNearlyAlongTheToolsWallIsTrimmedAlongTheCrease) {
  expect_side_leaning_back_trimmed(78);
}

// The chain's edges along the plate's top z = 20: the boss's feet.
std::vector<std::size_t> feet_of(const Joined& j) {
  std::vector<std::size_t> feet;
  for (const std::size_t e : j.chain) {
    const auto& edge = j.body.edges[e];
    if (std::abs(j.body.vertices[edge.v0].z - 20) < 1e-9 && std::abs(j.body.vertices[edge.v1].z - 20) < 1e-9)
      feet.push_back(e);
  }
  return feet;
}

// A boss on a plate with one wall drafted out (undercut) by a few degrees: round its two leaning edges the
// undercut wall leans back over the upright walls beside it by its draft. At each the tube's fold is trimmed along
// its crease and the foot is filleted (held to the rolling ball in blend_drafted_turn_test.cpp).
TEST(LeaningRefusal, AnUndercutWallOfABossIsNamedWithItsDraft) {
  for (const double draft : {2.0, 5.0, 9.5}) {
    const std::string what = fmt::format("drafted {}° out", draft);
    const Solid plate = *prim::make_box({0, 0, 0}, {60, 50, 20});
    const Solid boss = *prim::make_box({20, 19, 12}, {40, 31, 45});
    const auto side = cadkernel::query::SolidIndex::new_(boss).face_at({20, 25, 30});
    ASSERT_TRUE(side.has_value());
    const auto drafted = cadkernel::ops::edit::draft(boss, std::vector<std::size_t>{*side}, {0, 0, 1}, {0, 0, 20},
                                                     -draft * PI / 180);
    ASSERT_TRUE(drafted.has_value()) << what << ": " << drafted.error().display();
    const Joined j = joined(plate, *drafted);
    const std::vector<std::size_t> feet = feet_of(j);
    ASSERT_EQ(feet.size(), 4u) << what;
    const auto filleted = blend::fillet(j.body, feet, 1.5);
    ASSERT_TRUE(filleted.has_value()) << what << ": " << filleted.error().display();
    cadkernel::support::expect_valid(*filleted, what + ", filleted");
    const auto chamfered = blend::chamfer(j.body, feet, 1.5);
    ASSERT_TRUE(chamfered.has_value()) << what << ": " << chamfered.error().display();
    cadkernel::support::expect_valid(*chamfered, what + ", chamfered");
  }
}

// Two neighbouring walls of the boss drafted out by 5°: round the edge between them both lean back over the plate,
// and the tube's fold lies in neither round alone. Filleting the foot is refused, naming one of them and its draft.
TEST(LeaningRefusal, TwoUndercutWallsBesideEachOtherAreNamedWithTheirDraft) {
  const Solid plate = *prim::make_box({0, 0, 0}, {60, 50, 20});
  const Solid boss = *prim::make_box({20, 19, 12}, {40, 31, 45});
  const auto index = cadkernel::query::SolidIndex::new_(boss);
  const auto x_side = index.face_at({20, 25, 30}), y_side = index.face_at({30, 19, 30});
  ASSERT_TRUE(x_side.has_value() && y_side.has_value());
  const auto drafted = cadkernel::ops::edit::draft(boss, std::vector<std::size_t>{*x_side, *y_side}, {0, 0, 1},
                                                   {0, 0, 20}, -5 * PI / 180);
  ASSERT_TRUE(drafted.has_value()) << drafted.error().display();
  const Joined j = joined(plate, *drafted);
  const std::vector<std::size_t> feet = feet_of(j);
  ASSERT_EQ(feet.size(), 4u);
  const std::size_t named = expect_leans_back(blend::fillet(j.body, feet, 1.5), 5, "two walls drafted 5° out");
  // One of the drafted walls' feet: under x = 20 or y = 19, leaning out past them at the floor.
  ASSERT_LT(named, j.body.edges.size());
  const auto& edge = j.body.edges[named];
  const Vec3 m = edge.curve.eval(0.5 * (edge.t0 + edge.t1));
  EXPECT_TRUE(m.x < 20 + 1e-9 || m.y < 19 + 1e-9) << m.debug();
  EXPECT_NEAR(m.z, 20, 1e-9);
}

// A block 30 × 50 × 12 with its side's top edge chamfered by t and a box 16 × 12 standing over the side, turned
// so far that its wall crosses the chamfer's upper edge within 15° of square to the top: that edge leans along the
// top past the corner, and the fillet of the chain's edge up the chamfer would run on past it. Refused as such; the
// chamfer of the chain is built.
TEST(LeaningRefusal, AnEdgeLeaningAlongTheTopPastTheCornerIsNamed) {
  struct Case {
    double turn, below, r, t;
  };
  for (const Case c : {Case{1.2, 4, 1.5, 1.5}, Case{1.25, -4, 1.2, 1}, Case{1.35, 4, 1.5, 1.5}}) {
    const std::string what = fmt::format("turned {} rad, r {}", c.turn, c.r);
    const Solid block = *prim::make_box({0, 0, 0}, {30, 50, 12});
    const auto top = block.edge_at({30, 25, 12});
    ASSERT_TRUE(top.has_value());
    const Solid low = *blend::chamfer(block, std::vector<std::size_t>{*top}, c.t);
    const Solid boss = prim::make_box({16, 19, c.below}, {32, 31, 20})->transformed(
        Transform::rotation({24, 25, 12}, {0, 0, 1}, c.turn));
    const Joined j = joined(low, boss);
    const auto f = blend::fillet(j.body, j.chain, c.r);
    ASSERT_FALSE(f.has_value()) << what;
    const std::string text = f.error().message();
    EXPECT_NE(text.find(NOT_BUILT), std::string::npos) << what << ": " << text;
    EXPECT_NE(text.find("would run on past the corner before the ball reaches the edge"), std::string::npos)
        << what << ": " << text;
    // The edge running on is the one up the chamfer, rising from its lower edge to its upper one.
    const std::size_t runs = static_cast<std::size_t>(number_after(text, "that the fillet of edge "));
    ASSERT_LT(runs, j.body.edges.size()) << what << ": " << text;
    const auto& edge = j.body.edges[runs];
    const double z0 = j.body.vertices[edge.v0].z, z1 = j.body.vertices[edge.v1].z;
    EXPECT_NEAR(std::min(z0, z1), 12 - c.t, 1e-9) << what;
    EXPECT_NEAR(std::max(z0, z1), 12, 1e-9) << what;
    const auto chamfered = blend::chamfer(j.body, j.chain, c.r);
    ASSERT_TRUE(chamfered.has_value()) << what << ": " << chamfered.error().display();
    cadkernel::support::expect_valid(*chamfered, what + ", chamfered");
  }
}

// The block with its side's top edge chamfered by t and the box turned by `turn` over it, from z = below, their
// meeting edges chamfered by d.
struct ChamferedStand {
  double turn, below, t;
  Joined make() const {
    const Solid block = *prim::make_box({0, 0, 0}, {30, 50, 12});
    const Solid low = *blend::chamfer(block, std::vector<std::size_t>{*block.edge_at({30, 25, 12})}, t);
    const Solid boss = prim::make_box({16, 19, below}, {32, 31, 20})->transformed(
        Transform::rotation({24, 25, 12}, {0, 0, 1}, turn));
    return joined(low, boss);
  }
};

// Between two leaning corners of the chain on the block's chamfer, whose pieces reach back along a short edge, the
// edge's own tool spans what is left: as the block's chamfer widens it runs from nothing to some length. Each
// size gives a valid body or a refusal that the blend does not fit (between the corners, or on a face), never a
// failure of the tool's sweep (once the span left by rounding, a few 1e-15 long, was swept and refused as an extrusion of no
// length, and the same size refused either way by the rounding).
TEST(LeaningChamfer, AShortEdgeBetweenTwoLeaningCornersIsBuiltOrRefusedAsNotFitting) {
  int built = 0;
  // From where the boss's corner stands over the chamfer, just past its upper edge.
  for (int k = 0; k <= 28; ++k) {
    const double t = 2.375 + 0.025 * k;
    const std::string what = fmt::format("block's chamfer {}", t);
    const Joined j = ChamferedStand{1.3, 4, t}.make();
    const auto c = blend::chamfer(j.body, j.chain, 0.7);
    if (c) {
      cadkernel::support::expect_valid(*c, what);
      ++built;
      continue;
    }
    const std::string text = c.error().message();
    EXPECT_TRUE(text.ends_with(": the radius does not fit between the corners") ||
                text.ends_with(": blend size exceeds the adjacent face"))
        << what << ": " << c.error().display();
  }
  EXPECT_GT(built, 5);
}

// The chamfer's piece where the chain on the block's top turns round the box's corner reaches past the corner by
// about the chamfer's size, and under the top by its depth. With the upper edge of the block's chamfer nearer the
// corner than that, the top ends under the piece: its part below the top hung in the air over the block's chamfer
// face (about 0.1 more than the chamfer's volume, and a jump as the corner neared the edge). Past the corner, under
// the top, the only chamfer is then the bevel's prism along the box's wall down the block's chamfer face: by point
// classification against that prism's planes, over the box's turn and the corner's distance from the edge.
TEST(LeaningChamfer, TheCornersPieceOverhangingTheTopsEdgeAddsNothingUnderTheTop) {
  const double d = 0.7, h = 0.025;
  for (const double turn : {1.25, 1.3, 1.35})
    for (const double gap : {0.9, 0.5, 0.2, 0.03, 0.02}) {
      // The box's corner standing on the top near the edge (its local corner (-8, -6)), the outward normals of its
      // walls there, and the block's chamfer face (n·x = c).
      const Vec3 wall_u{-std::cos(turn), -std::sin(turn), 0}, wall_v{std::sin(turn), -std::cos(turn), 0};
      const Vec3 corner = Vec3{24, 25, 12} + wall_u * 8 + wall_v * 6;
      const double t = 30 - corner.x - gap;
      const Vec3 face = Vec3{1, 0, 1}.unit();
      const double c = (42 - t) * face.x;
      const std::string what = fmt::format("turned {} rad, block's chamfer {}", turn, t);
      const Joined j = ChamferedStand{turn, 4, t}.make();
      const auto chamfered = blend::chamfer(j.body, j.chain, d);
      ASSERT_TRUE(chamfered.has_value()) << what << ": " << chamfered.error().display();
      cadkernel::support::expect_valid(*chamfered, what);
      const auto index = cadkernel::query::SolidIndex::new_(*chamfered);
      const auto was = cadkernel::query::SolidIndex::new_(j.body);
      // The bevel's triangle between two planes at heights ha, hb over them: ha + hb at most d·|na × nb|.
      const double reach = d * face.cross(wall_v).length();
      // Whether the body before the chamfer holds p (in or on it): past the box's corner the block's planes decide
      // it farther than SURE from them all, as the body's own point test does; nearer, that test.
      constexpr double SURE = 1e-5;
      const auto held_before = [&](Vec3 p) {
        const double past_box = std::min((p - corner).dot(wall_u), (p - corner).dot(wall_v));
        const double in_block = std::min({p.x, 30 - p.x, p.y, 50 - p.y, p.z, 12 - p.z, c - face.dot(p)});
        if (past_box > SURE && std::abs(in_block) > SURE) return in_block > 0;
        return was.classify(p) != cadkernel::topo::facepoly::Loc::Out;
      };
      double excess = 0, short_of = 0;
      for (double x = corner.x - 0.4 + h / 2; x < corner.x + 1.1; x += h)
        for (double y = corner.y - 1.1 + h / 2; y < corner.y + 0.3; y += h)
          for (double z = 11 + h / 2; z < 12; z += h) {
            const Vec3 p{x, y, z};
            if ((p - corner).dot(wall_u) <= 0 || (p - corner).dot(wall_v) <= 0) continue;
            if (held_before(p)) continue;
            const bool filled = index.classify(p) == cadkernel::topo::facepoly::Loc::In;
            const bool should = face.dot(p) - c + (p - corner).dot(wall_v) <= reach;
            if (filled && !should) excess += h * h * h;
            if (should && !filled) short_of += h * h * h;
          }
      // Once the part below the top hung 0.01 to 0.11 in the air there.
      EXPECT_LT(excess, 0.002) << what;
      EXPECT_LT(short_of, 0.002) << what;
    }
}

// The chamfer's added volume as the box's corner nears the upper edge of the block's chamfer runs on smoothly: its
// rate is about half a unit per unit of the block's chamfer width (once it fell by 0.1 over a hundredth, where the
// corner's piece stopped reaching under the top).
TEST(LeaningChamfer, TheAddedVolumeRunsOnSmoothlyAsTheCornerNearsTheEdge) {
  double last = NAN;
  for (int k = 0; k <= 6; ++k) {
    const double t = 2.32 + 0.005 * k;
    const std::string what = fmt::format("block's chamfer {}", t);
    const Joined j = ChamferedStand{1.3, 4, t}.make();
    const auto c = blend::chamfer(j.body, j.chain, 0.7);
    ASSERT_TRUE(c.has_value()) << what << ": " << c.error().display();
    const double added = cadkernel::support::volume(*c) - cadkernel::support::volume(j.body);
    if (k > 0) {
      EXPECT_LT(std::abs(added - last), 0.01) << what << ": " << added << " after " << last;
    }
    last = added;
  }
}

// A box turned a little over a plate's side whose corner stands only a third of a unit past the side, beyond the
// wall the chain runs up: where that chain turns along the plate's top round the plate's side edge (which leans
// off the wall), the wall ends within the fillet's radius of the corner, and the ball rolls over its end. Refused
// as such, naming the radius that keeps it on the wall, rather than as having no material under the corner, which
// the wall's end also leaves. Turning, the ball's contact on the wall lies furthest along it where it touches the
// side too: the side and the wall open at π/2 - angle, so there it lies r (1 + sin angle) / cos angle along the wall
// from the side (not r, which once named the wall's reach past the side itself, 0.318 where 0.251 keeps it on).
TEST(LeaningRefusal, AWallEndingWithinTheRadiusOfTheCornerIsNamed) {
  const double X = 55.712496585118998, w = 9.3240479349643497, d = 23.242150300741695, angle = 0.23306695409691849;
  const Vec3 c{54.169995908049174, 21.647833120470736, 0};
  const Solid plate = *prim::make_box({0, 0, 0}, {X, 45.176192102287942, 24.59742641087562});
  const Solid box = prim::make_box({c.x - w / 2, c.y - d / 2, 12.573435604641467}, {c.x + w / 2, c.y + d / 2, 32.4})
                        ->transformed(Transform::rotation(c, {0, 0, 1}, angle));
  const Joined j = joined(plate, box);
  const auto f = blend::fillet(j.body, j.chain, 1.7777438050003926);
  ASSERT_FALSE(f.has_value());
  const std::string text = f.error().message();
  EXPECT_NE(text.find("the face they lie on ends within the radius of the corner where they turn"), std::string::npos)
      << text;
  // The wall's corner past the side: the box's corner (w/2, d/2) turned, reached along the wall from the side.
  const double corner_x = c.x + w / 2 * std::cos(angle) - d / 2 * std::sin(angle);
  const double reach = (corner_x - X) / std::cos(angle);
  const double fits = reach * std::cos(angle) / (1 + std::sin(angle));
  EXPECT_NEAR(number_after(text, "a radius under "), std::floor(fits * 1000) / 1000, 1.5e-3) << text;
}

// The box's wall turned 1.2 to 1.35 rad crosses the upper edge of the block's chamfer 13° to 21° off along it: round
// that edge the box's wall is the face the chain lies on, the block's top stands upright on it and the chamfer face
// leans 41° to 43° from upright. The tools along the top and down the chamfer face end flush with the other face,
// and beyond both the chamfer planes run on until they meet: by point classification round the crossing against
// those planes (once a V-shaped notch was left there, the points past both faces under both planes all out). The
// other wall crosses the edge nearly square, a leaning turn, also against the planes: under both, beyond either face.
TEST(LeaningChamfer, AWallCrossingTheChamfersEdgeAtAShallowAngleFillsTheNotch) {
  const double d = 0.5, t = 1.0;
  const Vec3 top{0, 0, 1}, face = Vec3{1, 0, 1}.unit();
  using Corner = blend_fixture::ChamferCorner;
  for (const double turn : {1.2, 1.25, 1.3, 1.35}) {
    const std::string what = fmt::format("turned {} rad", turn);
    const Vec3 wall_u{-std::cos(turn), -std::sin(turn), 0}, wall_v{std::sin(turn), -std::cos(turn), 0};
    const Joined j = ChamferedStand{turn, 4, t}.make();
    const auto chamfered = blend::chamfer(j.body, j.chain, d);
    ASSERT_TRUE(chamfered.has_value()) << what << ": " << chamfered.error().display();
    cadkernel::support::expect_valid(*chamfered, what);
    const std::vector<std::size_t> back(j.chain.rbegin(), j.chain.rend());
    const auto again = blend::chamfer(j.body, back, d);
    ASSERT_TRUE(again.has_value()) << what << ": " << again.error().display();
    EXPECT_EQ(cadkernel::io::native::write(*again), cadkernel::io::native::write(*chamfered)) << what << " reversed";
    const auto index = cadkernel::query::SolidIndex::new_(*chamfered);
    const auto was = cadkernel::query::SolidIndex::new_(j.body);
    // Where each wall crosses the chamfer's upper edge (x = 30 - t on the top).
    int crossings = 0;
    for (const Vec3 v : j.body.vertices) {
      if (std::abs(v.z - 12) > 1e-9 || std::abs(v.x - (30 - t)) > 1e-9 || v.y < 1e-6 || v.y > 50 - 1e-6) continue;
      // The box's wall through v: its outward normal ±wall_u (8 from the box's centre) or ±wall_v (6 from it).
      Vec3 wall{};
      for (const auto& [n, half] : {std::pair{wall_u, 8.0}, std::pair{-wall_u, 8.0}, std::pair{wall_v, 6.0},
                                    std::pair{-wall_v, 6.0}})
        if (std::abs((v - Vec3{24, 25, 12}).dot(n) - half) < 1e-9) wall = n;
      const bool on_v = std::abs(std::abs(wall.dot(wall_v)) - 1) < 1e-12;
      const Corner c{v, wall, top, face, d};
      ASSERT_EQ(std::abs(face.dot(c.n_plane)) > std::sin(PI / 12), on_v) << what;
      ++crossings;
      std::mt19937_64 rng(static_cast<std::uint64_t>(turn * 100) + on_v);
      int wrong = 0, notch = 0;
      for (int i = 0; i < 6000; ++i) {
        const Vec3 p = v + Vec3{cadkernel::support::random_uniform(rng, -1, 1), cadkernel::support::random_uniform(rng, -1, 1),
                                cadkernel::support::random_uniform(rng, -1, 1)} * (1.2 * d);
        const auto got = index.classify(p);
        if (got == cadkernel::topo::facepoly::Loc::On) continue;
        bool want = was.classify(p) == cadkernel::topo::facepoly::Loc::In;
        if (on_v) {
          const bool past = Corner::holds(c.notch(), p);
          notch += past;
          want = want || c.filled(p);
        } else {
          // Under both chamfer planes over the box's wall, beyond the top or the chamfer face.
          const auto [ma, ca] = c.bevel(top);
          const auto [mb, cb] = c.bevel(face);
          const bool over = (p - v).dot(c.n_plane) > 0, beyond = (p - v).dot(top) > 0 || (p - v).dot(face) > 0;
          want = want || (over && beyond && ma.dot(p) <= ca && mb.dot(p) <= cb);
        }
        if (want != (got == cadkernel::topo::facepoly::Loc::In) && wrong++ == 0)
          ADD_FAILURE() << what << (on_v ? ", shallow crossing: " : ", square crossing: ") << p.debug()
                        << (want ? " left out" : " held");
      }
      EXPECT_EQ(wrong, 0) << what << (on_v ? ", shallow crossing" : ", square crossing");
      if (on_v) {
        EXPECT_GT(notch, 20) << what;
      }
    }
    EXPECT_EQ(crossings, 2) << what;
  }
}

}  // namespace leaning_refusal

}  // namespace
