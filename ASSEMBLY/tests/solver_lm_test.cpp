#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "ombric_assembly/solver.hpp"

namespace solver_lm_tests {

using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using ombric_assembly::model::MateKind;
using ombric_assembly::solver::Drag;
using ombric_assembly::solver::Eq;
using ombric_assembly::solver::EqEnd;
using ombric_assembly::solver::System;
using ombric_assembly::solver::Var;

Frame lm_random_frame(std::mt19937_64& rng, double spread) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  return Frame::new_({spread * d(rng), spread * d(rng), spread * d(rng)}, {d(rng), d(rng), 1.0 + d(rng) * 0.1},
                     {1.0, d(rng), d(rng)});
}

// The end's frame in the coordinates of a pose.
Frame local_in(const Frame& pose, const Frame& world) {
  return Frame{pose.to_local(world.o), {world.x.dot(pose.x), world.x.dot(pose.y), world.x.dot(pose.z)},
               {world.y.dot(pose.x), world.y.dot(pose.y), world.y.dot(pose.z)},
               {world.z.dot(pose.x), world.z.dot(pose.y), world.z.dot(pose.z)}};
}

// The pose moved by a six-coordinate step (translation, then rotation × scale about the world centre).
Frame moved(const Var& var, const Frame& pose, const double step[6], double scale) {
  const Vec3 c = pose.o + var.centre.x * pose.x + var.centre.y * pose.y + var.centre.z * pose.z;
  const Vec3 w = Vec3{step[3], step[4], step[5]} / scale;
  Frame f = pose;
  if (w.dot(w) > 0.0) f = pose.transform(Transform::rotation(c, w, w.length()));
  return Frame::new_(f.o + Vec3{step[0], step[1], step[2]}, f.z, f.x);
}

TEST(SolverEval, JacobianMatchesDifferencesOfThePoseUpdate) {
  std::mt19937_64 rng(22103);
  for (int trial = 0; trial < 5; ++trial) {
    System sys;
    sys.scale = 9.0;
    for (int v = 0; v < 2; ++v) {
      sys.vars.push_back(Var{{static_cast<std::uint64_t>(v + 1)}, lm_random_frame(rng, 4.0), {0.5, -1.0, 2.0}});
    }
    const std::vector<Frame> poses = {lm_random_frame(rng, 4.0), lm_random_frame(rng, 4.0)};
    // Fastened between the two vars, end b on a pattern copy (a post move); a slider from var 0 to the world;
    // the drag grabs var 1.
    Eq fastened;
    fastened.kind = MateKind::Fastened;
    fastened.value = 0.7;
    fastened.clocking = 0.3;
    const Transform copy = Transform::rotation({1, 2, 3}, {0.2, 1, 0.4}, 0.9).then_after(Transform{{}, {0, 0, 0}});
    fastened.ends = {EqEnd{0, std::nullopt, lm_random_frame(rng, 2.0)}, EqEnd{1, copy, lm_random_frame(rng, 2.0)}};
    fastened.start = {Frame{}, Frame{}};
    Eq slider;
    slider.kind = MateKind::Slider;
    slider.ends = {EqEnd{std::nullopt, std::nullopt, lm_random_frame(rng, 2.0)}, EqEnd{0, std::nullopt, lm_random_frame(rng, 2.0)}};
    slider.start = {Frame{}, Frame{}};
    sys.eqs = {fastened, slider};
    const Drag drag{1, {1, 1, 0}, {3, 3, 3}, 10};
    const std::vector<std::size_t> vars = {1, 0};  // slots in reverse order
    const std::vector<std::size_t> eqs = {0, 1};
    const auto ev = sys.eval(vars, eqs, poses, &drag);
    ASSERT_EQ(ev.jacobian.cols, 12u);
    ASSERT_EQ(ev.jacobian.rows.size(), 8u + 7u + 3u);
    EXPECT_EQ(ev.owners.back(), ombric_assembly::solver::DRAG_OWNER);
    for (std::size_t s = 0; s < 2; ++s) {
      for (std::size_t c = 0; c < 6; ++c) {
        double step[6] = {0, 0, 0, 0, 0, 0};
        const double h = 1e-6;
        std::vector<Frame> up = poses;
        std::vector<Frame> down = poses;
        step[c] = h;
        up[vars[s]] = moved(sys.vars[vars[s]], poses[vars[s]], step, sys.scale);
        step[c] = -h;
        down[vars[s]] = moved(sys.vars[vars[s]], poses[vars[s]], step, sys.scale);
        const auto ru = sys.eval(vars, eqs, up, &drag).residual;
        const auto rd = sys.eval(vars, eqs, down, &drag).residual;
        for (std::size_t r = 0; r < ev.residual.size(); ++r) {
          double exact = 0.0;
          for (const auto& [col, x] : ev.jacobian.rows[r]) {
            if (col == 6 * s + c) exact += x;
          }
          const double fd = (ru[r] - rd[r]) / (2 * h);
          EXPECT_NEAR(fd, exact, 1e-6 * std::max(1.0, std::fabs(exact))) << "row " << r << " column " << 6 * s + c;
        }
      }
    }
    // Without vars every Jacobian row is empty; residual_of leaves the drag rows out.
    const auto none = sys.eval({}, eqs, poses, &drag);
    for (const auto& row : none.jacobian.rows) EXPECT_TRUE(row.empty());
    const auto [owners, values] = sys.residual_of(eqs, poses);
    EXPECT_EQ(values.size(), 15u);
    EXPECT_EQ(std::vector<double>(ev.residual.begin(), ev.residual.begin() + 15), values);
  }
}

Eq fixed_pair(MateKind kind, Frame a, Frame b) {
  Eq eq;
  eq.kind = kind;
  eq.ends = {EqEnd{std::nullopt, std::nullopt, a}, EqEnd{std::nullopt, std::nullopt, b}};
  eq.start = {a, b};
  return eq;
}

TEST(SolverLm, EndsWithoutWork) {
  System sys;
  sys.scale = 10.0;
  sys.vars.push_back(Var{{1}, Frame{}, {1, 2, 3}});
  const std::vector<Frame> start = {Frame::new_({1, 2, 3}, {0, 1, 1}, {1, 0, 0})};
  const std::vector<std::size_t> one_var = {0};

  // No rows: true, poses untouched.
  std::vector<Frame> poses = start;
  EXPECT_TRUE(sys.lm(one_var, {}, poses, nullptr));
  EXPECT_EQ(poses, start);

  // A failing equation on two fixed ends and no vars: false, and no kick.
  sys.eqs.push_back(fixed_pair(MateKind::Coincident, Frame{}, Frame::new_({0, 0, 5}, {0, 0, -1}, {1, 0, 0})));
  const std::vector<std::size_t> first_eq = {0};
  EXPECT_FALSE(sys.lm({}, first_eq, poses, nullptr));
  EXPECT_EQ(poses, start);

  // A drag limit of 0 only checks.
  Drag drag{0, {}, {100, 0, 0}, 0};
  EXPECT_FALSE(sys.lm(one_var, first_eq, poses, &drag));
  EXPECT_EQ(poses, start);
  sys.eqs[0].ends[1].frame.o.z = 0.0;
  EXPECT_TRUE(sys.lm(one_var, first_eq, poses, &drag));
  EXPECT_EQ(poses, start);
}

TEST(SolverLm, AZeroJacobianKicksFourTimesThenEnds) {
  System sys;
  sys.scale = 10.0;
  const Vec3 centre{1, 2, 3};
  sys.vars.push_back(Var{{1}, Frame{}, centre});
  // The failing equation does not touch the var, so its Jacobian stays zero.
  sys.eqs.push_back(fixed_pair(MateKind::Coincident, Frame{}, Frame::new_({0, 0, 5}, {0, 0, -1}, {1, 0, 0})));
  std::vector<Frame> poses = {Frame::new_({4, 0, 0}, {0, 0, 1}, {1, 0, 0})};
  Frame expect = poses[0];
  const double r3 = 1.0 / std::sqrt(3.0);
  for (const Vec3 axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{r3, r3, r3}}) {
    const Vec3 c = expect.o + centre.x * expect.x + centre.y * expect.y + centre.z * expect.z;
    const Frame turned = expect.transform(Transform::rotation(c, axis, 0.25));
    expect = Frame::new_(turned.o, turned.z, turned.x);
  }
  const std::vector<std::size_t> vars = {0};
  const std::vector<std::size_t> eqs = {0};
  EXPECT_FALSE(sys.lm(vars, eqs, poses, nullptr));
  const auto near = [](Vec3 a, Vec3 b) { return (a - b).length() < 1e-12; };
  EXPECT_TRUE(near(poses[0].o, expect.o));
  EXPECT_TRUE(near(poses[0].x, expect.x));
  EXPECT_TRUE(near(poses[0].z, expect.z));
}

TEST(SolverLm, NanRowsNeverHold) {
  // Two round tangent ends taken as crossing whose axes have turned parallel: the row is NaN.
  System sys;
  Eq eq = fixed_pair(MateKind::Tangent, Frame{}, Frame::new_({3, 0, 0}, {0, 0, 1}, {1, 0, 0}));
  eq.mode = 3;
  sys.eqs.push_back(eq);
  const std::vector<std::size_t> eqs = {0};
  std::vector<Frame> poses;
  const auto [owners, values] = sys.residual_of(eqs, poses);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_TRUE(std::isnan(values[0]));
  EXPECT_FALSE(sys.lm({}, eqs, poses, nullptr));
}

// A chain of bodies joined end to end by revolute mates, the first to the world, each started off its place.
struct RevoluteChain {
  System sys;
  std::vector<Frame> poses;
  std::vector<std::size_t> vars;
  std::vector<std::size_t> eqs;
};

RevoluteChain revolute_chain(std::size_t count, double offset_mm, double offset_deg) {
  RevoluteChain c;
  c.sys.scale = 10.0 * static_cast<double>(count);
  const double turn = offset_deg * std::numbers::pi / 180.0;
  for (std::size_t i = 0; i < count; ++i) {
    // Body i sits at x = 10·i; its end a at its left face, end b at its right (facing +x and −x).
    const Frame home{{10.0 * static_cast<double>(i), 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    c.sys.vars.push_back(Var{{i + 1}, home, {5, 0, 0}});
    const Frame moved_pose = home.transform(Transform::rotation(home.o, {0.3, 1, 0.2}, turn));
    Frame off = Frame::new_(moved_pose.o + Vec3{offset_mm, -offset_mm, offset_mm} * 0.577, moved_pose.z, moved_pose.x);
    c.poses.push_back(off);
    c.vars.push_back(i);
    Eq eq;
    eq.kind = MateKind::Revolute;
    const Frame left = Frame::new_({0, 0, 0}, {-1, 0, 0}, {0, 1, 0});
    const Frame right = Frame::new_({10, 0, 0}, {1, 0, 0}, {0, 1, 0});
    if (i == 0) {
      eq.ends = {EqEnd{std::nullopt, std::nullopt, Frame::new_({0, 0, 0}, {1, 0, 0}, {0, 1, 0})},
                 EqEnd{0, std::nullopt, left}};
    } else {
      eq.ends = {EqEnd{i - 1, std::nullopt, right}, EqEnd{i, std::nullopt, left}};
    }
    eq.start = {Frame{}, Frame{}};
    c.sys.eqs.push_back(eq);
    c.eqs.push_back(i);
  }
  return c;
}

TEST(SolverLm, RevoluteChainsSettle) {
  for (const std::size_t count : {1u, 5u, 40u}) {
    RevoluteChain c = revolute_chain(count, 1.0, 1.0);
    EXPECT_TRUE(c.sys.lm(c.vars, c.eqs, c.poses, nullptr)) << count;
    const auto [owners, values] = c.sys.residual_of(c.eqs, c.poses);
    for (const double v : values) EXPECT_LE(std::fabs(v), 1e-6);
    // Each body keeps unit, right-handed axes.
    for (const Frame& f : c.poses) {
      EXPECT_NEAR(f.x.length(), 1.0, 1e-12);
      EXPECT_NEAR(f.x.cross(f.y).dot(f.z), 1.0, 1e-12);
    }
  }
}

TEST(SolverLm, ADragPullsTheGrabbedPointAlong) {
  // One body on a slider along world x; dragged towards a point off the axis it moves as far as the slide allows.
  System sys;
  sys.scale = 10.0;
  sys.vars.push_back(Var{{1}, Frame{}, {}});
  Eq eq;
  eq.kind = MateKind::Slider;
  eq.ends = {EqEnd{std::nullopt, std::nullopt, Frame::new_({0, 0, 0}, {1, 0, 0}, {0, 1, 0})},
             EqEnd{0, std::nullopt, Frame::new_({0, 0, 0}, {-1, 0, 0}, {0, 1, 0})}};
  eq.start = {Frame{}, Frame{}};
  sys.eqs.push_back(eq);
  std::vector<Frame> poses = {Frame{}};
  const Drag drag{0, {}, {25, 4, 0}, 30};
  const std::vector<std::size_t> vars = {0};
  const std::vector<std::size_t> eqs = {0};
  // The drag's pull leaves the slide a little off (4 µm here, so the answer is no); a settle without it mends that.
  EXPECT_FALSE(sys.lm(vars, eqs, poses, &drag));
  EXPECT_GT(poses[0].o.x, 20.0);
  EXPECT_TRUE(sys.lm(vars, eqs, poses, nullptr));
  EXPECT_GT(poses[0].o.x, 20.0);
  EXPECT_NEAR(poses[0].o.y, 0.0, 1e-3);
}

}  // namespace solver_lm_tests
