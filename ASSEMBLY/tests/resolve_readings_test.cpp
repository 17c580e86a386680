// Mate readings from pairs of picks: round features against their sizes, the kinds offered in order,
// which pick moves, and the flip rules.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cadkernel/ops/boolean.hpp"
#include "ombric_assembly/readings.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_sketch/plane.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_part::interface::Connector;
using readings::RoundFeature;
using resolve::Path;
using K = model::MateKind;
using Surf = cadkernel::geom::surface::Surface;
using Curve = cadkernel::geom::curve::Curve;
namespace prim = cadkernel::ops::primitives;

// The axes keep their defaults, so the frame is moved but not turned, and its z stays along world
// z.
Frame origin_at(Vec3 o) {
  Frame f;
  f.o = o;
  return f;
}

// A 20 × 20 block from z0 to z0 + depth with a through hole of radius r along z at x = y = 0.
Solid holed_block(double z0, double depth, double r) {
  const auto block = prim::make_box({-10, -10, z0}, {10, 10, z0 + depth}).value();
  // The tool sticks out by 1 at both ends, so its caps never coincide with the block's faces: for
  // z0 30 and depth 10 it runs from 29 to 41.
  const auto tool = prim::make_cylinder(origin_at({0, 0, z0 - 1}), r, depth + 2).value();
  return cadkernel::ops::boolean::boolean_with(block, tool, cadkernel::ops::boolean::BoolOp::Subtract, {}).value();
}

// Returns the first cylindrical face. When there is none the failure is recorded without stopping
// the test, and 0 is returned so that the caller still has an index.
std::size_t face_index_on_cylinder(const Solid& s) {
  for (std::size_t f = 0; f < s.faces.size(); ++f)
    if (s.faces[f].surface.as<Surf::Cylinder>()) return f;
  ADD_FAILURE() << "no cylindrical face";
  return 0;
}

TEST(RoundFeatures, KindByLengthAgainstTheRadius) {
  // Lengths are judged against the radius, with different limits outside and inside. For a boss of
  // radius 5, length 10 (twice the radius) already counts as long and 9 does not. For a hole of
  // radius 2, depth 6 (three times the radius) is still shallow and 10 is deep.
  const struct {
    const char* what;
    Solid body;
    RoundFeature kind;
    double length;
  } rows[] = {
      {"boss r 5 high 9", prim::make_cylinder(Frame{}, 5, 9).value(), RoundFeature::ShortOuter, 9},
      {"boss r 5 high 10", prim::make_cylinder(Frame{}, 5, 10).value(), RoundFeature::LongOuter, 10},
      {"hole r 2 deep 10", holed_block(0, 10, 2), RoundFeature::DeepInner, 10},
      {"hole r 2 deep 6", holed_block(0, 6, 2), RoundFeature::ShallowInner, 6},
  };
  for (const auto& row : rows) {
    const auto f = face_index_on_cylinder(row.body);
    // The frame is the pick: min and max are measured along its z from its origin, so from the
    // base the boss of height 9 reads 0 to 9.
    const auto round = readings::feature(row.body, f, Frame{});
    EXPECT_EQ(round.kind, row.kind) << row.what;
    EXPECT_NEAR(round.min, 0, 1e-9) << row.what;
    EXPECT_NEAR(round.max, row.length, 1e-9) << row.what;
    // Seen from the far end the extent runs backwards.
    const auto from_top = readings::feature(row.body, f, origin_at({0, 0, row.length}));
    EXPECT_NEAR(from_top.min, -row.length, 1e-9) << row.what;
    EXPECT_NEAR(from_top.max, 0, 1e-9) << row.what;
  }
  const auto boss = prim::make_cylinder(Frame{}, 5, 10).value();
  const auto f = face_index_on_cylinder(boss);
  // Off the axis, or across it: no feature.
  EXPECT_EQ(readings::feature(boss, f, origin_at({0.01, 0, 0})).kind, RoundFeature::None);
  EXPECT_EQ(readings::feature(boss, f, Frame{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}}).kind, RoundFeature::None);
  // Faces of several solids are gathered without merging, so passing the same boss twice doubles
  // the count.
  EXPECT_EQ(readings::all_faces(std::vector<Solid>{boss, boss}).size(), 2 * boss.faces.size());
}

// Fixture with one imported design of four bodies, placed twice. The body index used in the picks
// follows the import order: 0 is the shaft, 1 the block with the hole, 2 the box and 3 the torus.
struct ReadingFiles : OnMemFiles {
  ombric_part::part::Part built;
  resolve::Resolved r;

  void SetUp() override {
    auto part = ombric_part::part::Part::new_();
    part.add("Pieces", ombric_part::feature::FeatureKind::import(
                           "pieces.step", {prim::make_cylinder(Frame{}, 2, 20).value(), holed_block(30, 10, 2),
                                           prim::make_box({50, 0, 0}, {55, 5, 5}).value(),
                                           prim::make_torus(origin_at({80, 0, 0}), 5, 1).value()}));
    // The copy is the one that gets rebuilt, because the picks need face and edge references from
    // built bodies; its text is written to the file afterwards, so both describe the same design.
    built = part;
    (void)built.rebuild();
    files->put("/w/pieces.part", built.text(true));
    auto top = assembly::Assembly::new_();
    top.state.instances.push_back(part_instance(1, built, "pieces.part"));
    // A second instance of the same file lets a pair of picks join two occurrences, with the shaft
    // taken from one and the hole from the other.
    top.state.instances.push_back(part_instance(2, built, "pieces.part", 2));
    r = lib.resolve(top);
    // A fatal failure here keeps the tests from running on an assembly that did not resolve.
    ASSERT_TRUE(r.problems.empty());
  }

  model::ConnRef on(std::uint64_t instance, Connector c) const {
    return model::ConnRef::adhoc({instance}, model::Target::Adhoc{std::move(c)});
  }
  // Returns the kinds in the order offered, and on the way checks that each mate has the staying
  // pick as its a end and the moving pick as its b end.
  std::vector<K> kinds(const model::ConnRef& moving, const model::ConnRef& staying) const {
    std::vector<K> out;
    for (const auto& reading : readings::readings(lib, r, moving, staying)) {
      EXPECT_EQ(reading.mate.kind, reading.kind);
      EXPECT_EQ(reading.mate.a, staying);
      EXPECT_EQ(reading.mate.b, moving);
      out.push_back(reading.kind);
    }
    return out;
  }
};

TEST_F(ReadingFiles, KindsOfferedForPairsOfPicks) {
  const auto shaft = on(2, face_on<Surf::Cylinder>(built, 0));
  const auto hole = on(1, face_on<Surf::Cylinder>(built, 1));
  // A cylinder has a circle at each end; the point on the rim selects the one at z 20.
  const auto shaft_rim = on(2, edge_on<Curve::Circle>(built, 0, Vec3{2, 0, 20}));
  const auto hole_rim = on(1, edge_on<Curve::Circle>(built, 1, Vec3{2, 0, 30}));
  const auto top = on(2, face_on<Surf::Plane>(built, 2, Vec3{0, 0, 1}));
  const auto bottom = on(1, face_on<Surf::Plane>(built, 2, Vec3{0, 0, -1}));
  const auto line = on(2, edge_on<Curve::Line>(built, 2));
  const auto torus = on(2, face_on<Surf::Torus>(built, 3));
  const auto& box = (*built.results.back().bodies)[2];
  std::vector<ombric_part::feature::FaceRef> corner;
  for (std::size_t f = 0; f < box.faces.size(); ++f) {
    const auto& s = *box.faces[f].surface.as<Surf::Plane>();
    // A reversed face points against its surface, so the surface normal is negated to get the
    // outward one.
    const Vec3 n = box.faces[f].reversed ? -s.f.z : s.f.z;
    // Picks the faces looking towards -x, -y and -z, which meet at the corner (50, 0, 0). The
    // limit of -0.5 separates them from their opposites without relying on exact normals.
    if (n.x < -0.5 || n.y < -0.5 || n.z < -0.5) corner.push_back(*built.face_ref(2, f));
  }
  ASSERT_EQ(corner.size(), 3u);
  // A vertex is named by its three faces together with its position, so both must describe the
  // same corner.
  const auto vertex = on(2, Connector::Vertex{{{corner[0], corner[1], corner[2]}, Vec3{50, 0, 0}}});

  // Order is part of the expectation, as the first kind is the one offered first: the two faces
  // lead with Cylindrical, the two rims with Revolute, although the same four kinds of motion are
  // not at stake elsewhere. A torus, or an instance id that does not exist, gives an empty list
  // rather than an error.
  const struct {
    const char* what;
    model::ConnRef moving, staying;
    std::vector<K> kinds;
  } rows[] = {
      {"shaft in hole", shaft, hole, {K::Cylindrical, K::Revolute, K::Fastened}},
      {"rim on rim", shaft_rim, hole_rim, {K::Revolute, K::Cylindrical, K::Fastened}},
      {"vertex on a face", vertex, hole, {K::Ball, K::Fastened}},
      {"face on a vertex", shaft, vertex, {K::Ball, K::Fastened}},
      {"two planes", top, bottom, {K::Planar, K::Fastened}},
      {"line on a rim", line, hole_rim, {K::Slider, K::Cylindrical, K::Fastened}},
      {"line on a plane", line, bottom, {K::Planar, K::Fastened}},
      {"rim on a line", shaft_rim, line, {K::Slider, K::Cylindrical, K::Fastened}},
      {"torus", torus, bottom, {}},
      {"unresolved", on(7, face_on<Surf::Cylinder>(built, 0)), hole, {}},
  };
  for (const auto& row : rows) EXPECT_EQ(kinds(row.moving, row.staying), row.kinds) << row.what;
  const auto planes = readings::readings(lib, r, top, bottom);
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(planes[0].label, "Planar \u00b7 slide, rotate");
  EXPECT_EQ(planes[1].label, "Fastened \u00b7 no motion");
  EXPECT_EQ(readings::readings(lib, r, shaft_rim, hole_rim)[0].label, "Revolute \u00b7 rotate");

  // What each pick is.
  const auto rim = readings::picked(lib, r, shaft_rim);
  ASSERT_TRUE(rim);
  // Picking the rim still finds the cylinder next to it. The shaft is 20 long at radius 2, hence
  // long, and it lies wholly to one side of its end circle, hence a side other than 0.
  EXPECT_EQ(rim->feature, RoundFeature::LongOuter);
  EXPECT_NE(rim->side, 0.0);
  const auto in_hole = readings::picked(lib, r, hole);
  ASSERT_TRUE(in_hole);
  EXPECT_EQ(in_hole->feature, RoundFeature::DeepInner);
  // Picked by its face, the hole extends both ways from the pick, so neither side is favoured.
  EXPECT_EQ(in_hole->side, 0.0);
  EXPECT_EQ(readings::picked(lib, r, top)->feature, RoundFeature::None);
  // A torus gives no picked end at all, which is why it had no readings above.
  EXPECT_FALSE(readings::picked(lib, r, torus));
}

TEST(MovingPick, TheFreerInstanceMoves) {
  assembly::State state;
  // Pattern 50 has instance 4 as its seed; a copy's path reads pattern, copy number, seed.
  state.patterns = {model::ComponentPattern{50, "", {4}, model::PatternKind::Linear{{1.0, 0.0, 0.0}, 20.0, 3}, {}}};
  solver::Solution solution;
  const auto dof = [](std::uint64_t id, std::size_t n) {
    solver::InstanceDof d;
    d.path = {id};
    d.instance = id;
    d.dof = n;
    return d;
  };
  // Instance 1 is fixed, 2 and 3 are fully free and 4 has two freedoms left. Ids 8 and 9 have no
  // record on purpose.
  solution.dofs = {dof(1, 0), dof(2, 6), dof(3, 6), dof(4, 2)};
  const auto end = [](Path p) { return model::ConnRef::adhoc(std::move(p), model::Target::Named{"c"}); };
  // The second pick moves just when it is strictly freer, so ties leave the first one moving. A
  // copy takes the freedom of the last id in its path: {50, 1, 4} counts as 2 and loses to
  // instance 2 with 6. Paths that lead to no record, the empty one included, lose to any instance
  // with freedom left.
  const struct {
    const char* what;
    Path first, second;
    bool second_moves;
  } rows[] = {
      {"grounded first (no record), free second", {9}, {2}, true},
      {"no record on either", {9}, {8}, false},
      {"fixed first, free second", {1}, {2}, true},
      {"equal freedom", {2}, {3}, false},
      {"freer first", {2}, {4}, false},
      {"pattern copy judged by its seed", {50, 1, 4}, {2}, true},
      {"pattern copy seed freer than the first", {1}, {50, 2, 3}, true},
      {"short path through a pattern id", {50, 1}, {4}, true},
      {"empty first path", {}, {2}, true},
      {"empty second path", {2}, {}, false},
  };
  for (const auto& row : rows) {
    const auto [moving, staying] = readings::moves_stays(state, solution, end(row.first), end(row.second));
    // Both ends are checked, so the result must be the two picks themselves, either kept or
    // swapped.
    EXPECT_EQ(moving.path, row.second_moves ? row.second : row.first) << row.what;
    EXPECT_EQ(staying.path, row.second_moves ? row.first : row.second) << row.what;
  }
}

TEST(FlipRules, OneTable) {
  using resolve::Shape;
  // Sets just what the rules depend on here: the shape, the feature, the side it lies on and the
  // direction of the pick's normal.
  const auto end = [](Shape shape, RoundFeature f, double side, Vec3 z) {
    readings::PickedEnd e;
    e.shape = shape;
    e.feature = f;
    e.side = side;
    e.frame.z = z;
    return e;
  };
  const Vec3 up{0, 0, 1}, down{0, 0, -1};
  const auto flat = [&](Vec3 z) { return end({Shape::Flat{}}, RoundFeature::None, 0, z); };
  const auto round = [&](RoundFeature f, double side, Vec3 z) { return end({Shape::Round{2}}, f, side, z); };
  // A side is read along P's normal: Q with side 1 and its normal down counts as -1 for a P facing
  // up. With no sided feature on either end the normals decide, and aligned ones flip. With sides
  // on both, axial kinds answer the opposite of the others: sides -1 and -1 flip under Revolute
  // but not under Planar.
  const struct {
    const char* what;
    K kind;
    readings::PickedEnd p, q;
    bool flip;
  } rows[] = {
      // Q without a feature, or across its pick.
      {"round without feature on round: normals aligned", K::Revolute, round(RoundFeature::None, 0, up),
       round(RoundFeature::None, 0, up), true},
      {"round without feature on round: normals opposed", K::Revolute, round(RoundFeature::None, 0, up),
       round(RoundFeature::None, 0, down), false},
      {"flat on flat: eP 1, not axial", K::Planar, flat(up), flat(down), false},
      {"boss ending behind its pick on a flat: eP 1, P has a feature, Q none", K::Fastened,
       round(RoundFeature::LongOuter, -1, up), flat(down), false},
      {"boss in front of its pick on a flat: eP -1", K::Fastened, round(RoundFeature::LongOuter, 1, up), flat(down), true},
      {"spanning feature on a flat: eP 0, normals opposed", K::Fastened, round(RoundFeature::LongOuter, 0, up),
       flat(down), false},
      // Q with a feature on one side of its pick.
      {"eP 0 against a sided Q", K::Revolute, round(RoundFeature::None, 0, up), round(RoundFeature::DeepInner, 1, down),
       false},
      {"flat P without feature: eP 1 against sQ -1", K::Revolute, flat(up), round(RoundFeature::DeepInner, 1, down), true},
      {"flat P without feature: eP 1 against sQ 1", K::Revolute, flat(up), round(RoundFeature::DeepInner, -1, down),
       false},
      {"axial, both sided alike", K::Revolute, round(RoundFeature::LongOuter, -1, up),
       round(RoundFeature::DeepInner, -1, down), true},
      {"axial, sides differ", K::Cylindrical, round(RoundFeature::LongOuter, 1, up),
       round(RoundFeature::DeepInner, -1, down), false},
      {"planar, both sided alike", K::Planar, round(RoundFeature::LongOuter, -1, up),
       round(RoundFeature::DeepInner, -1, down), false},
      {"ball, sides differ", K::Ball, round(RoundFeature::LongOuter, 1, up), round(RoundFeature::DeepInner, -1, down),
       true},
  };
  for (const auto& row : rows) EXPECT_EQ(readings::flipped(row.kind, row.p, row.q), row.flip) << row.what;
}

}  // namespace
}  // namespace ombric_assembly
