// The mate system of an assembly: vars, boxes and scale, groups and held members, the verdicts of mates
// that cannot take part, derived values and limit equations, and the drag component.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using model::MateKind;
using ombric_part::interface::Connector;
using solver::MateState;
using solver::System;
namespace prim = cadkernel::ops::primitives;
using Surf = cadkernel::geom::surface::Surface;
using Curve = cadkernel::geom::curve::Curve;

Frame setup_frame_at(Vec3 o) {
  Frame f;
  f.o = o;
  return f;
}

// A box 5 across at the origin, a cylinder of radius 3.175 at x = 20 and one of radius 2 at x = 40 (both 10
// high); in the part's coordinates the three span (0, −3.175, 0) to (42, 5, 10).
struct SetupFiles : OnMemFiles {
  ombric_part::part::Part built;
  ombric_part::part::Part empty;
  assembly::Assembly top = assembly::Assembly::new_();

  void SetUp() override {
    built = ombric_part::part::Part::new_();
    built.add("Bodies", ombric_part::feature::FeatureKind::import(
                            "b.step", {prim::make_box({0, 0, 0}, {5, 5, 5}).value(),
                                       prim::make_cylinder(setup_frame_at({20, 0, 0}), 3.175, 10).value(),
                                       prim::make_cylinder(setup_frame_at({40, 0, 0}), 2, 10).value()}));
    (void)built.transact([](ombric_part::part::State& s) { s.meta.name = "Bodies"; });
    (void)built.rebuild();
    files->put("/w/b.part", built.text(true));
    empty = ombric_part::part::Part::new_();
    (void)empty.transact([](ombric_part::part::State& s) { s.meta.name = "Nothing"; });
    files->put("/w/e.part", empty.text(true));
    for (std::uint64_t id = 1; id <= 4; ++id) {
      top.state.instances.push_back(part_instance(id, built, "b.part", static_cast<std::uint32_t>(id)));
      top.state.instances.back().placement = setup_frame_at({0, 100.0 * static_cast<double>(id - 1), 0});
    }
  }

  model::ConnRef end(std::uint64_t id, Connector c) const {
    return model::ConnRef::adhoc({id}, model::Target::Adhoc{c});
  }
  Connector top_face() const { return face_on<Surf::Plane>(built, 0, Vec3{0, 0, 1}); }
  Connector big_round() const { return face_on<Surf::Cylinder>(built, 1); }
  Connector small_round() const { return face_on<Surf::Cylinder>(built, 2); }
  Connector line() const { return edge_on<Curve::Line>(built, 0); }

  model::Mate& add_mate(std::uint64_t id, MateKind kind, model::ConnRef a, model::ConnRef b) {
    model::Mate m;
    m.id = id;
    m.kind = kind;
    m.a = std::move(a);
    m.b = std::move(b);
    top.state.mates.push_back(std::move(m));
    return top.state.mates.back();
  }

  System system(std::optional<std::vector<std::uint64_t>> drag = std::nullopt) {
    const auto r = lib.resolve(top);
    EXPECT_TRUE(r.problems.empty()) << r.problems.front().second;
    if (drag) return System::new_(top, lib, r, std::span<const std::uint64_t>(*drag));
    return System::new_(top, lib, r, std::nullopt);
  }
};

TEST_F(SetupFiles, VarsBoxesAndScaleWithoutMates) {
  top.state.instances[3].fixed = true;
  top.state.instances[2].suppressed = true;
  top.state.instances[1].placement = Frame{{0, 100, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const System sys = system();
  EXPECT_TRUE(sys.eqs.empty());
  EXPECT_TRUE(sys.statuses.empty());
  ASSERT_EQ(sys.vars.size(), 2u);
  EXPECT_EQ(sys.vars[0].path, (solver::Path{1}));
  EXPECT_EQ(sys.vars[1].path, (solver::Path{2}));
  // Each centre is its own box's middle in its own frame, whatever the placement (body boxes of round faces
  // carry a few micrometres of margin).
  for (const auto& v : sys.vars) {
    EXPECT_NEAR(v.centre.x, 21.0, 0.01);
    EXPECT_NEAR(v.centre.y, 0.9125, 0.01);
    EXPECT_NEAR(v.centre.z, 5.0, 0.01);
  }
  EXPECT_NEAR(sys.vars[0].centre.x, sys.vars[1].centre.x, 1e-9);
  EXPECT_EQ(sys.vars[1].frame, top.state.instances[1].placement);
  // Placed parts (the suppressed one is not placed): instance 1 spans (0, −3.175, 0)–(42, 5, 10); instance 2
  // turned a quarter at y = 100 spans (−5, 100, 0)–(3.175, 142, 10); instance 4 sits at y = 300.
  const Vec3 lo{-5, -3.175, 0};
  const Vec3 hi{42, 305, 10};
  EXPECT_NEAR(sys.scale, (hi - lo).length(), 0.05);
  EXPECT_TRUE(sys.groups.empty());
  EXPECT_TRUE(sys.held.empty());
}

TEST_F(SetupFiles, PartsWithoutBodiesGiveScaleOne) {
  for (auto& inst : top.state.instances) inst = part_instance(inst.id, empty, "e.part", inst.ordinal);
  const System sys = system();
  EXPECT_EQ(sys.scale, 1.0);
  ASSERT_EQ(sys.vars.size(), 4u);
  for (const auto& v : sys.vars) EXPECT_EQ(v.centre, (Vec3{0, 0, 0}));
}

TEST_F(SetupFiles, GroupsMoveWithTheirFirstMemberOrAreHeld) {
  top.state.groups.push_back(model::Group{"Pair", {2, 1}, 20});
  top.state.groups.push_back(model::Group{"Held", {3, 4}, 21});
  top.state.instances[3].fixed = true;
  add_mate(30, MateKind::Coincident, end(1, top_face()), end(3, top_face()));
  const System sys = system();
  ASSERT_EQ(sys.vars.size(), 1u);
  EXPECT_EQ(sys.vars[0].path, (solver::Path{2}));
  ASSERT_EQ(sys.groups.size(), 1u);
  EXPECT_EQ(sys.groups[0], (std::pair<std::uint64_t, std::vector<std::uint64_t>>{2, {1}}));
  EXPECT_EQ(sys.held, (std::vector<std::uint64_t>{3}));
  ASSERT_EQ(solver::held_in(top, 3), &top.state.groups[1]);
  EXPECT_EQ(solver::held_in(top, 1), nullptr);
  EXPECT_EQ(solver::held_in(top, 9), nullptr);
  // Only the first group listing an instance counts: 2 is also in a later group with fixed 4.
  auto later = top;
  later.state.groups.push_back(model::Group{"Late", {2, 4}, 22});
  EXPECT_EQ(solver::held_in(later, 2), nullptr);
  EXPECT_EQ(solver::held_in(later, 4), &later.state.groups[1]);
  // The mate's end on 1 rides on 2's var, in 2's coordinates; the end on held 3 is fixed in the world.
  ASSERT_EQ(sys.eqs.size(), 1u);
  const auto& eq = sys.eqs[0];
  ASSERT_EQ(eq.ends.size(), 2u);
  EXPECT_EQ(eq.ends[0].var, std::optional<std::size_t>(0));
  EXPECT_FALSE(eq.ends[1].var.has_value());
  // The start frame of end a is the top face of instance 1 in the world.
  EXPECT_NEAR(eq.start[0].o.x, 2.5, 1e-9);
  EXPECT_NEAR(eq.start[0].o.z, 5.0, 1e-9);
  EXPECT_NEAR(eq.ends[0].frame.o.y, -100.0 + 2.5, 1e-9);
}

TEST_F(SetupFiles, VerdictsDerivedValuesAndLimitEquations) {
  struct SetupCase {
    const char* what;
    MateKind kind;
    Connector a;
    Connector b;
    bool flip = false;
    bool driven = false;
    bool suppressed = false;
    std::optional<double> value;
    std::optional<std::pair<double, double>> range;
    std::string verdict;  // "" for an equation
    std::vector<std::uint8_t> bounds;
    double derived = 0.0;
  };
  const std::vector<SetupCase> cases = {
      {"suppressed", MateKind::Coincident, top_face(), top_face(), false, false, true, {}, {}, "Inactive", {}},
      {"driven", MateKind::Coincident, top_face(), top_face(), false, true, false, {}, {}, "Driven", {}},
      {"driven tangent of a plane and a line", MateKind::Tangent, top_face(), line(), false, true, false, {}, {},
       "Error(\"tangent needs a cylinder and a plane, or two cylinders\")", {}},
      {"round tangents", MateKind::Tangent, big_round(), small_round(), false, false, false, {}, {}, "", {3},
       5.175},
      {"flipped round tangents", MateKind::Tangent, big_round(), small_round(), true, false, false, {}, {}, "", {3},
       1.175},
      {"a value overrides the radius", MateKind::Tangent, big_round(), top_face(), false, false, false, 7.0, {}, "",
       {3}, 7.0},
      {"round then flat", MateKind::Tangent, top_face(), small_round(), false, false, false, {}, {}, "", {3}, 2.0},
      {"revolute with limits", MateKind::Revolute, big_round(), big_round(), false, false, false, {},
       std::pair{0.0, 1.0}, "", {3, 1}},
      {"revolute without", MateKind::Revolute, big_round(), big_round(), false, false, false, {}, {}, "", {3}},
      {"slider with limits", MateKind::Slider, top_face(), top_face(), false, false, false, {}, std::pair{0.0, 1.0},
       "", {3, 0}},
      {"cylindrical with limits", MateKind::Cylindrical, big_round(), big_round(), false, false, false, {},
       std::pair{-1.0, 1.0}, "", {3, 0}},
      {"rack without a radius", MateKind::RackPinion, top_face(), line(), false, false, false, {}, {},
       "Error(\"rack and pinion needs a pinion radius: a cylindrical end a, or a value\")", {}},
      {"rack on a pinion", MateKind::RackPinion, small_round(), line(), false, false, false, {}, {}, "", {3}, 2.0},
      {"cam on an edge", MateKind::Cam, small_round(), line(), false, false, false, {}, {}, "",
       {}},  // verdict filled below
      {"path on a face", MateKind::Path, small_round(), top_face(), false, false, false, {}, {},
       "Error(\"pick an edge for the path\")", {}},
      {"slot without its end c", MateKind::Slot, small_round(), top_face(), false, false, false, {}, {},
       "Error(\"mate 40 has no end c\")", {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    top.state.mates.clear();
    auto& m = add_mate(40, c.kind, end(1, c.a), end(2, c.b));
    m.flip = c.flip;
    m.driven = c.driven;
    m.suppressed = c.suppressed;
    m.value = c.value;
    m.range = c.range;
    const System sys = system();
    const std::string verdict =
        c.kind == MateKind::Cam ? "Error(\"pick the cam's flat end face\")" : c.verdict;
    if (!verdict.empty()) {
      EXPECT_TRUE(sys.eqs.empty()) << c.what;
      ASSERT_EQ(sys.statuses.size(), 1u) << c.what;
      EXPECT_EQ(sys.statuses[0].state.debug(), verdict) << c.what;
      EXPECT_EQ(sys.statuses[0].mate, 40u);
      EXPECT_TRUE(std::isnan(sys.statuses[0].residual));
      continue;
    }
    EXPECT_TRUE(sys.statuses.empty()) << c.what;
    std::vector<std::uint8_t> bounds;
    for (const auto& eq : sys.eqs) bounds.push_back(eq.bound);
    EXPECT_EQ(bounds, c.bounds) << c.what;
    if (sys.eqs.empty()) continue;
    EXPECT_NEAR(sys.eqs[0].value, c.derived, 1e-9) << c.what;
    EXPECT_EQ(sys.eqs[0].mate, 40u);
    EXPECT_EQ(sys.eqs[0].flipped, c.flip);
    if (c.range) {
      EXPECT_EQ(sys.eqs[1].lo, c.range->first);
      EXPECT_EQ(sys.eqs[1].hi, c.range->second);
      EXPECT_EQ(sys.eqs[1].kind, c.kind);
    }
  }
}

TEST_F(SetupFiles, CamOutlinesAndPathChainsInEndBsFrame) {
  add_mate(60, MateKind::Cam, end(1, small_round()), end(2, top_face()));
  add_mate(61, MateKind::Path, end(1, small_round()), end(2, line()));
  const System sys = system();
  ASSERT_TRUE(sys.statuses.empty()) << sys.statuses[0].state.debug();
  ASSERT_EQ(sys.eqs.size(), 2u);
  // The cam: the top face's square outline, 5 on a side, around end b's origin at its middle.
  const auto& cam = sys.eqs[0];
  EXPECT_NEAR(cam.value, 2.0, 1e-9);
  ASSERT_GE(cam.profile.size(), 4u);
  for (const auto& [u, v] : cam.profile) {
    EXPECT_NEAR(std::fabs(u), 2.5, 1e-9);
    EXPECT_NEAR(std::fabs(v), 2.5, 1e-9);
  }
  // The path: one straight open edge, its points on end b's z axis (a line's z runs along it).
  const auto& path = sys.eqs[1];
  EXPECT_FALSE(path.closed);
  ASSERT_GE(path.chain.size(), 2u);
  for (const auto& p : path.chain) {
    EXPECT_NEAR(p.x, 0.0, 1e-9);
    EXPECT_NEAR(p.y, 0.0, 1e-9);
  }
  EXPECT_NEAR(std::fabs(path.chain.back().z - path.chain.front().z), 5.0, 1e-9);
}

TEST_F(SetupFiles, PatternCopiesRideOnTheSeedsVar) {
  top.state.patterns = {model::ComponentPattern{50, "Row", {2}, model::PatternKind::Linear{{1.0, 0.0, 0.0}, 20.0, 3}, {}}};
  add_mate(70, MateKind::Coincident, end(1, top_face()),
           model::ConnRef::adhoc({50, 1, 2}, model::Target::Adhoc{top_face()}));
  auto r = lib.resolve(top);
  ASSERT_TRUE(r.problems.empty()) << r.problems.front().second;
  // The copy's leaf as the walk places it: the seed's, 20 along x.
  if (r.leaf(solver::Path{50, 1, 2}) == nullptr) {
    resolve::Leaf copy = *r.leaf(solver::Path{2});
    copy.path = {50, 1, 2};
    copy.placement.o.x += 20.0;
    r.leaf_index[copy.path] = r.leaves.size();
    r.leaves.push_back(copy);
  }
  const System sys = System::new_(top, lib, r, std::nullopt);
  ASSERT_TRUE(sys.statuses.empty()) << sys.statuses[0].state.debug();
  ASSERT_EQ(sys.eqs.size(), 1u);
  const auto& b = sys.eqs[0].ends[1];
  ASSERT_TRUE(b.var.has_value());
  EXPECT_EQ(sys.vars[*b.var].path, (solver::Path{2}));
  ASSERT_TRUE(b.post.has_value());
  // The end record is the seed's top face; moved by the pattern it is the copy's, where end_shape finds it.
  const auto shape = lib.end_shape(r, top.state.mates[0], model::End::B);
  ASSERT_TRUE(shape);
  const Frame world = solver::placed(sys.vars[*b.var].frame, b.frame).transform(*b.post);
  EXPECT_LT((world.o - shape->first.o).length(), 1e-9);
  EXPECT_LT((world.z - shape->first.z).length(), 1e-12);
  EXPECT_LT((sys.eqs[0].start[1].o - shape->first.o).length(), 1e-9);
  EXPECT_NEAR(shape->first.o.x, 22.5, 1e-9);
  const Frame seed_face = solver::placed(sys.vars[*b.var].frame, b.frame);
  EXPECT_NEAR(seed_face.o.y, 100.0 + 2.5, 1e-9);

  // Without the seed's leaf the end cannot be carried.
  r.leaf_index.erase(solver::Path{2});
  const System lost = System::new_(top, lib, r, std::nullopt);
  ASSERT_EQ(lost.statuses.size(), 1u);
  EXPECT_EQ(lost.statuses[0].state.debug(), "Error(\"end b: the pattern copy's seed is not resolved\")");
}

TEST_F(SetupFiles, FlexibleSubAssembliesAddTheirFreeInstances) {
  auto r = lib.resolve(top);
  ASSERT_TRUE(r.problems.empty()) << r.problems.front().second;
  assembly::Assembly sub = assembly::Assembly::new_();
  for (std::uint64_t id : {11, 12, 13}) {
    model::Instance inst;
    inst.id = id;
    inst.placement = setup_frame_at({static_cast<double>(id), 0, 0});
    sub.state.instances.push_back(inst);
  }
  sub.state.instances[1].fixed = true;
  r.flexible[solver::Path{2}] = sub;          // taken: instance 2 is placed at y = 100
  r.flexible[solver::Path{3, 7}] = sub;       // not taken: its parent [3] is not flexible
  top.state.instances[3].suppressed = true;
  r.flexible[solver::Path{4}] = sub;          // not taken: instance 4 is suppressed
  r.flexible[solver::Path{2, 12}] = sub;      // taken, after [2]
  const System sys = System::new_(top, lib, r, std::vector<std::uint64_t>{1});
  std::vector<solver::Path> paths;
  for (const auto& v : sys.vars) paths.push_back(v.path);
  // The drag is ignored once a flexible sub-assembly is taken: every free top-level instance moves.
  EXPECT_EQ(paths, (std::vector<solver::Path>{{1}, {2}, {3}, {2, 11}, {2, 13}, {2, 12, 11}, {2, 12, 13}}));
  ASSERT_EQ(sys.flex.size(), 2u);
  EXPECT_EQ(sys.flex.at(solver::Path{2}).o, (Vec3{0, 100, 0}));
  // Inner placements are mapped into the world by the sub-assembly's frame.
  EXPECT_EQ(sys.vars[3].frame.o, (Vec3{11, 100, 0}));
}

TEST_F(SetupFiles, SlotAndInactiveEnds) {
  // A slot's ends b and c on two parts.
  auto& slot = add_mate(41, MateKind::Slot, end(1, small_round()), end(2, top_face()));
  slot.extra_ends.push_back(end(4, top_face()));
  // Ends b and c the same face.
  auto& same = add_mate(42, MateKind::Slot, end(1, small_round()), end(2, top_face()));
  same.extra_ends.push_back(end(2, top_face()));
  // An end on a suppressed instance, and on one the assembly lacks.
  add_mate(43, MateKind::Coincident, end(1, top_face()), end(3, top_face()));
  add_mate(44, MateKind::Coincident, end(1, top_face()), end(9, top_face()));
  top.state.instances[2].suppressed = true;
  const System sys = system();
  ASSERT_EQ(sys.statuses.size(), 4u);
  EXPECT_EQ(sys.statuses[0].state.debug(), "Error(\"a slot's two ends must be on one part\")");
  EXPECT_EQ(sys.statuses[1].state.debug(), "Error(\"a slot's two ends are the same: pick the arcs at each end\")");
  EXPECT_EQ(sys.statuses[2].state, MateState{MateState::Inactive{}});
  EXPECT_EQ(sys.statuses[3].state, MateState{MateState::Inactive{}});
  EXPECT_TRUE(sys.eqs.empty());
}

TEST_F(SetupFiles, ADragKeepsOnlyWhatItReaches) {
  // 1–2 joined, 3–4 joined, 2–4 through fixed 4 would join them if a fixed part passed the drag on.
  top.state.instances[3].fixed = true;
  add_mate(50, MateKind::Coincident, end(1, top_face()), end(2, top_face()));
  add_mate(51, MateKind::Coincident, end(3, top_face()), end(4, top_face()));
  add_mate(52, MateKind::Coincident, end(2, top_face()), end(4, top_face()));
  auto& driven = add_mate(53, MateKind::Coincident, end(1, top_face()), end(3, top_face()));
  driven.driven = true;
  const System sys = system(std::vector<std::uint64_t>{1});
  ASSERT_EQ(sys.vars.size(), 2u);
  EXPECT_EQ(sys.vars[0].path, (solver::Path{1}));
  EXPECT_EQ(sys.vars[1].path, (solver::Path{2}));
  // Mate 51 touches no var: left out without a status. The driven 53 reaches 1, so it keeps its verdict.
  std::vector<std::uint64_t> mates;
  for (const auto& eq : sys.eqs) mates.push_back(eq.mate);
  EXPECT_EQ(mates, (std::vector<std::uint64_t>{50, 52}));
  ASSERT_EQ(sys.statuses.size(), 1u);
  EXPECT_EQ(sys.statuses[0].mate, 53u);

  // Dragging a fixed instance moves nothing.
  EXPECT_TRUE(system(std::vector<std::uint64_t>{4}).vars.empty());
  // Without a drag all free instances get vars.
  EXPECT_EQ(system().vars.size(), 3u);
}

}  // namespace
}  // namespace ombric_assembly
