/*
 * Checks the residual rows that System::rows builds for a mate: their values in placements worked
 * out by hand, and their gradients against finite differences. Apart from the drag test, which
 * poses a body, each system holds one equation whose ends are fixed in the world, so a test
 * changes a row by editing an end's frame. An equation is wrapped into a system, its rows are
 * asked for, and the value tests keep the numbers alone. The gradient check nudges each coordinate
 * of each end and compares the change with the stored partial.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "ombric_assembly/solver.hpp"

namespace solver_rows_tests {

using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using ombric_assembly::model::MateKind;
using ombric_assembly::solver::Drag;
using ombric_assembly::solver::Eq;
using ombric_assembly::solver::EqEnd;
using ombric_assembly::solver::OwnedRow;
using ombric_assembly::solver::System;

constexpr double kPi = std::numbers::pi;

// A z close to zero has no usable direction, so one shorter than 0.2 is replaced by a fixed
// vector.
Frame random_frame(std::mt19937_64& rng, double spread = 5.0) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  Vec3 z{d(rng), d(rng), d(rng)};
  if (z.length() < 0.2) z = {0.3, -0.5, 0.8};
  return Frame::new_({spread * d(rng), spread * d(rng), spread * d(rng)}, z, {d(rng), d(rng), d(rng)});
}

// A system of one equation whose ends are fixed in the world, so its rows read the stored frames directly.
System world_system(const Eq& eq, double scale) {
  System sys;
  sys.scale = scale;
  sys.eqs.push_back(eq);
  return sys;
}

// The single index 0 names the system's one equation; the poses are empty because no end refers to
// a body.
std::vector<OwnedRow> rows_of(const System& sys) {
  const std::size_t first = 0;
  return sys.rows(std::span(&first, 1), {}, nullptr);
}

// Numbers a frame's coordinates 0 to 11 as origin, x, y, z, three apiece, which is also the order
// of each end's block in the gradient: k = 7 is the y component of the y axis. The result is a
// reference, so the caller changes the frame in place.
double& coordinate(Frame& f, int k) {
  Vec3& v = k < 3 ? f.o : k < 6 ? f.x : k < 9 ? f.y : f.z;
  return k % 3 == 0 ? v.x : k % 3 == 1 ? v.y : v.z;
}

// Central differences of every row by every one of the 48 end coordinates. Returns how many partials were
// compared (a perturbation that changes the number of rows, a branch, is not compared).
std::size_t check_partials(System sys, const std::string& what) {
  // The system is a copy, so the nudges below do not reach the caller. An equation without rows
  // compares nothing and gives 0, which is why most callers test the count.
  const std::vector<OwnedRow> base = rows_of(sys);
  std::size_t compared = 0;
  const double h = 1e-6;
  Eq& eq = sys.eqs[0];
  for (std::size_t end = 0; end < eq.ends.size(); ++end) {
    for (int k = 0; k < 12; ++k) {
      double& c = coordinate(eq.ends[end].frame, k);
      const double keep = c;
      // One coordinate moves alone and nothing is normalised again, so an axis may be slightly off
      // unit length. The partials treat the twelve numbers as independent, and this matches them.
      c = keep + h;
      const auto up = rows_of(sys);
      c = keep - h;
      const auto down = rows_of(sys);
      // Restored before the row counts are compared, or a skipped coordinate would stay shifted
      // for the ones after it.
      c = keep;
      if (up.size() != base.size() || down.size() != base.size()) continue;
      for (std::size_t r = 0; r < base.size(); ++r) {
        const double fd = (up[r].row.value - down[r].row.value) / (2.0 * h);
        const double exact = base[r].row.grad[end * 12 + static_cast<std::size_t>(k)];
        // The tolerance is relative for partials above 1 and absolute below: 50 may differ by
        // 5e-5, 0.01 by 1e-6.
        EXPECT_NEAR(fd, exact, 1e-6 * std::max(1.0, std::fabs(exact)))
            << what << ": row " << r << " end " << end << " coordinate " << k;
        ++compared;
      }
    }
  }
  // Blocks of ends the equation lacks stay zero.
  for (const auto& row : base) {
    // The gradient has room for four ends, so a two-ended mate must leave entries 24 to 47 at
    // zero.
    for (std::size_t i = eq.ends.size() * 12; i < 48; ++i) EXPECT_EQ(row.row.grad[i], 0.0) << what;
  }
  return compared;
}

// The start frames are drawn apart from the ends, so a kind that measures from the start sees a
// real displacement. Limits, mode, profile and chain are left for the caller to set.
Eq random_eq(MateKind kind, std::size_t ends, std::mt19937_64& rng) {
  Eq eq;
  eq.kind = kind;
  for (std::size_t i = 0; i < ends; ++i) {
    eq.ends.push_back(EqEnd{std::nullopt, std::nullopt, random_frame(rng)});
    eq.start.push_back(random_frame(rng));
  }
  std::uniform_real_distribution<double> d(0.2, 1.5);
  eq.value = d(rng);
  eq.clocking = d(rng);
  eq.sign = rng() % 2 ? 1.0 : -1.0;
  eq.flipped = rng() % 2 == 0;
  return eq;
}

TEST(SolverRows, EveryPartialOfEveryKindMatchesCentralDifferences) {
  std::mt19937_64 rng(22102);
  struct KindCase {
    MateKind kind;
    std::size_t ends;
  };
  const std::vector<KindCase> kinds = {
      {MateKind::Coincident, 2}, {MateKind::Concentric, 2},   {MateKind::Distance, 2},     {MateKind::Angle, 2},
      {MateKind::Parallel, 2},   {MateKind::Perpendicular, 2}, {MateKind::Lock, 2},        {MateKind::Width, 4},
      {MateKind::Symmetric, 3},  {MateKind::LimitDistance, 2}, {MateKind::LimitAngle, 2},  {MateKind::Gear, 2},
      {MateKind::RackPinion, 2}, {MateKind::Hinge, 4},         {MateKind::Slot, 3},        {MateKind::Screw, 2},
      {MateKind::LinearCoupler, 2}, {MateKind::Universal, 2},  {MateKind::ProfileCentre, 2}, {MateKind::Cam, 2},
      {MateKind::Path, 2},       {MateKind::Fastened, 2},      {MateKind::Revolute, 2},    {MateKind::Slider, 2},
      {MateKind::Cylindrical, 2}, {MateKind::Planar, 2},       {MateKind::Ball, 2},
  };
  for (const auto& kc : kinds) {
    std::size_t compared = 0;
    for (int trial = 0; trial < 6; ++trial) {
      Eq eq = random_eq(kc.kind, kc.ends, rng);
      const std::string what =
          "kind " + std::to_string(static_cast<int>(kc.kind)) + " trial " + std::to_string(trial);
      if (kc.kind == MateKind::LimitDistance) {
        // The range is laid beside the present distance, above it on odd trials and below it on
        // even ones: d = 2 gives 3 to 4, or -1 to 1.
        const double d = (eq.ends[1].frame.o - eq.ends[0].frame.o).dot(eq.ends[0].frame.z);
        eq.lo = trial % 2 ? d + 1.0 : d - 3.0;
        eq.hi = trial % 2 ? d + 2.0 : d - 1.0;
      }
      if (kc.kind == MateKind::LimitAngle) {
        const double a = std::acos(eq.ends[0].frame.z.dot(eq.ends[1].frame.z));
        eq.lo = trial % 2 ? a + 0.1 : std::max(0.0, a - 0.5);
        eq.hi = trial % 2 ? std::min(kPi, a + 0.5) : a - 0.1;
        // An angle under 0.1 would put the upper bound below zero: a = 0.05 gives hi = -0.05, so
        // both bounds become 0.
        if (!(trial % 2) && eq.hi <= 0.0) eq.lo = eq.hi = 0.0;
      }
      if (kc.kind == MateKind::Cam) {
        // The follower somewhere around a hexagon in end b's plane, inside or outside.
        for (int i = 0; i < 6; ++i) {
          const double t = i * kPi / 3.0;
          // The growing shift of 0.3 per corner makes the hexagon uneven: corner 0 is at (3, 0),
          // corner 3 at about (-2.1, 0).
          eq.profile.emplace_back(3.0 * std::cos(t) + 0.3 * i, 2.5 * std::sin(t));
        }
      }
      if (kc.kind == MateKind::Path) {
        eq.chain = {{-2, 0, 0}, {0, 1, 0.5}, {2, 1, 0}, {3, -1, 1}};
        // The same bent chain is open on even trials and closed on odd ones.
        eq.closed = trial % 2 == 1;
      }
      for (std::uint64_t mode = 0; mode < (kc.kind == MateKind::Tangent ? 4u : 1u); ++mode) {
        eq.mode = mode;
        compared += check_partials(world_system(eq, 7.5), what);
      }
    }
    // One trial may compare nothing, but the six together must compare something.
    EXPECT_GT(compared, 0u) << "kind " << static_cast<int>(kc.kind);
  }
  // Tangent in each of its four modes.
  for (std::uint64_t mode = 0; mode < 4; ++mode) {
    for (int trial = 0; trial < 4; ++trial) {
      Eq eq = random_eq(MateKind::Tangent, 2, rng);
      eq.mode = mode;
      EXPECT_GT(check_partials(world_system(eq, 3.0), "tangent mode " + std::to_string(mode)), 0u);
    }
  }
  // Limit equations: turn (bound 1) and slide (bound 0), on the far and the near side.
  for (int trial = 0; trial < 8; ++trial) {
    Eq turn = random_eq(MateKind::Revolute, 2, rng);
    turn.bound = 1;
    turn.lo = 0.1;
    // Equal bounds pin the turn to one angle. With 0.3 a turn that already lies in the range gives
    // no row, so the count is not tested for this limit.
    turn.hi = trial % 2 ? 0.1 : 0.3;
    check_partials(world_system(turn, 4.0), "turn limit");
    Eq slide = random_eq(MateKind::Slider, 2, rng);
    slide.bound = 0;
    // The origins stay within 5 of zero on each axis, at most about 17.3 apart, so a slide cannot
    // reach 50 and the limit has to give its row.
    slide.lo = 50.0;
    slide.hi = trial % 2 ? 40.0 : 60.0;
    EXPECT_EQ(rows_of(world_system(slide, 4.0)).size(), 1u);
    EXPECT_GT(check_partials(world_system(slide, 4.0), "slide limit"), 0u);
  }
}

// Both ends share one origin and x axis while their z axes oppose, so their y axes oppose as well.
// Tests start from this and disturb one thing.
Eq facing_pair(MateKind kind) {
  Eq eq;
  eq.kind = kind;
  const Frame a = Frame::new_({1, 2, 3}, {0, 0, 1}, {1, 0, 0});
  const Frame b = Frame::new_({1, 2, 3}, {0, 0, -1}, {1, 0, 0});
  eq.ends = {EqEnd{std::nullopt, std::nullopt, a}, EqEnd{std::nullopt, std::nullopt, b}};
  eq.start = {a, b};
  return eq;
}

std::vector<double> values_of(const System& sys) {
  std::vector<double> v;
  for (const auto& r : rows_of(sys)) v.push_back(r.row.value);
  return v;
}

TEST(SolverRows, CoincidentDistanceAndSliderValues) {
  const double s = 12.0;
  Eq eq = facing_pair(MateKind::Coincident);
  EXPECT_EQ(values_of(world_system(eq, s)), (std::vector<double>{0, 0, 0, 0}));
  eq.flipped = true;
  // Flipped asks for normals that point the same way. These oppose, so their dot product of -1
  // misses 1 by -2, which the scale of 12 turns into -24.
  EXPECT_EQ(values_of(world_system(eq, s)), (std::vector<double>{0, 0, -2 * s, 0}));

  // Parallel faces 2·v apart with a distance v: P reads v.
  Eq dist = facing_pair(MateKind::Distance);
  dist.value = 1.5;
  dist.ends[1].frame.o.z += 3.0;
  EXPECT_DOUBLE_EQ(values_of(world_system(dist, s))[3], 1.5);

  // x axes a quarter turn apart: s·(x_b·x_a − 1) = −s.
  Eq slider = facing_pair(MateKind::Slider);
  slider.ends[1].frame = Frame::new_({1, 2, 3}, {0, 0, -1}, {0, 1, 0});
  EXPECT_DOUBLE_EQ(values_of(world_system(slider, s)).back(), -s);
}

Frame turned_about_z(const Frame& f, double angle) {
  return f.transform(Transform::rotation(f.o, f.z, angle));
}

TEST(SolverRows, TurnLimitTakesTheNearerEnd) {
  struct TurnCase {
    double turn;
    std::size_t rows;
    double delta;
  };
  // The range is 0 to π/2. A turn of 3π/2 lies π past the upper end but, going round, just π/2
  // short of the lower one, hence the negative delta. 3π/4 is π/4 past the upper end, and π/4 is
  // inside and gives no row.
  const std::vector<TurnCase> cases = {
      {3 * kPi / 2, 1, -kPi / 2}, {3 * kPi / 4, 1, kPi / 4}, {kPi / 4, 0, 0.0}, {-0.1, 1, -0.1}};
  for (const auto& c : cases) {
    Eq eq = facing_pair(MateKind::Revolute);
    eq.bound = 1;
    eq.lo = 0.0;
    eq.hi = kPi / 2;
    // θ = atan2(x_b·y_a, x_b·x_a): turning end b about a's z by the angle.
    Frame b = eq.ends[1].frame;
    b.x = Vec3{std::cos(c.turn), std::sin(c.turn), 0.0};
    // y is rebuilt from z and x so that the frame stays right-handed.
    b.y = b.z.cross(b.x);
    eq.ends[1].frame = b;
    const auto v = values_of(world_system(eq, 2.0));
    ASSERT_EQ(v.size(), c.rows) << c.turn;
    if (c.rows == 1) {
      EXPECT_NEAR(v[0], 2.0 * c.delta, 1e-12) << c.turn;
    }
  }
  // lo = hi: inside gives a row of value 0.
  Eq pinned = facing_pair(MateKind::Revolute);
  pinned.bound = 1;
  EXPECT_EQ(values_of(world_system(pinned, 2.0)), std::vector<double>{0.0});
}

TEST(SolverRows, ScrewHoldsAtAQuarterLeadAfterAQuarterTurn) {
  Eq eq;
  eq.kind = MateKind::Screw;
  eq.value = 8.0;
  const Frame a = Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  const Frame b0 = Frame::new_({0, 0, 5}, {0, 0, 1}, {1, 0, 0});
  eq.start = {a, b0};
  // A quarter turn at a lead of 8 calls for a rise of 8 / 4 = 2 from the start height of 5.
  Frame b = turned_about_z(b0, kPi / 2);
  for (const double rise : {2.0, 0.0}) {
    Frame moved = b;
    moved.o.z += rise;
    eq.ends = {EqEnd{std::nullopt, std::nullopt, a}, EqEnd{std::nullopt, std::nullopt, moved}};
    const auto v = values_of(world_system(eq, 3.0));
    ASSERT_EQ(v.size(), 5u);
    if (rise == 2.0) {
      for (const double x : v) EXPECT_NEAR(x, 0.0, 1e-12);
    } else {
      // With no rise the last row reads 0 - 2 = -2, a plain length that the scale of 3 does not
      // multiply.
      EXPECT_NEAR(v[4], -2.0, 1e-12);
    }
  }
}

TEST(SolverRows, CamAndPathRows) {
  // A unit-square cam; a follower of radius 0.25 on the outline reads −v, inside and outside signed.
  Eq cam = facing_pair(MateKind::Cam);
  cam.value = 0.25;
  cam.profile = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const Frame b = cam.ends[1].frame;  // axes (1,0,0), (0,-1,0), (0,0,-1)
  struct CamCase {
    double u;
    double v;
    double row;
  };
  // Each row is the signed distance to the outline, negative inside, less the radius of 0.25: (1,
  // 0.5) lies 0.5 inside and gives -0.75, (3, 1) lies 1 outside and gives 0.75.
  for (const auto& c : std::vector<CamCase>{{1.0, 0.0, -0.25}, {2.0, 1.0, -0.25}, {1.0, 0.5, -0.75},
                                            {3.0, 1.0, 0.75}}) {
    // The point is built from b's own axes because the profile is in b's plane, whose y axis runs
    // against the world's.
    cam.ends[0].frame.o = b.o + c.u * b.x + c.v * b.y;
    const auto v = values_of(world_system(cam, 1.0));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0], c.row, 1e-12) << c.u << "," << c.v;
  }

  // A path along x from 0 to 4 in end b's frame: beyond its free end the point gets a third row, on a closed
  // chain never.
  Eq path = facing_pair(MateKind::Path);
  path.chain = {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}};
  for (const bool closed : {false, true}) {
    path.closed = closed;
    for (const double u : {-1.0, 2.5, 5.0}) {
      path.ends[0].frame.o = b.o + u * b.x + 0.5 * b.y;
      const auto v = values_of(world_system(path, 1.0));
      const bool beyond = !closed && (u < 0.0 || u > 4.0);
      ASSERT_EQ(v.size(), beyond ? 3u : 2u) << closed << " " << u;
      if (beyond) {
        // Both -1 and 5 overshoot their end by 1; the size alone is checked, not the sign.
        EXPECT_NEAR(std::fabs(v[2]), 1.0, 1e-12);
      }
    }
  }
}

TEST(SolverRows, DragRowsComeLastWithOneAttachment) {
  System sys;
  sys.scale = 5.0;
  sys.vars.push_back({{7}, Frame{}, {}});
  sys.eqs.push_back(facing_pair(MateKind::Coincident));
  const std::vector<Frame> poses = {Frame::new_({1, 0, 0}, {0, 0, 1}, {0, 1, 0})};
  // The grabbed point is at (1, 2, 0) in the world and the target at (0, 0, 10). Their difference
  // (1, 2, -10) times 0.001 gives the three rows, whatever the system's scale of 5.
  const Drag drag{0, {2, 0, 0}, {0, 0, 10}, 5};
  const std::size_t first = 0;
  for (const bool with_eq : {true, false}) {
    const auto rows = sys.rows(with_eq ? std::span(&first, 1) : std::span<const std::size_t>{}, poses, &drag);
    // Four coincident rows and three drag rows, or the drag rows alone.
    ASSERT_EQ(rows.size(), with_eq ? 7u : 3u);
    const std::size_t d = rows.size() - 3;
    // The grabbed point: (1, 0, 0) + 2·(0, 1, 0).
    const double expect[3] = {0.001, 0.002, -0.01};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(rows[d + i].owner, ombric_assembly::solver::DRAG_OWNER);
      EXPECT_NEAR(rows[d + i].row.value, expect[i], 1e-15);
      // Each drag row depends on one coordinate of the attachment's origin, which is the grabbed
      // point itself.
      EXPECT_EQ(rows[d + i].row.grad[i], 0.001);
      ASSERT_TRUE(rows[d + i].attachments[0].has_value());
      EXPECT_EQ(rows[d + i].attachments[0]->frame.o, (Vec3{1, 2, 0}));
      EXPECT_FALSE(rows[d + i].attachments[1].has_value());
    }
  }
  // Without equations or a drag there are no rows, even though the system has a body.
  EXPECT_TRUE(sys.rows({}, poses, nullptr).empty());
}

}  // namespace solver_rows_tests
