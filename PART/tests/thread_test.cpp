// Modelled threads: coarse pitches from the table, the checked start of a thread at a rim of a rod or a hole,
// and the cut groove measured against the ISO thread form it sweeps (Pappus for a screw motion).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/validate.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/memos.hpp"
#include "ombric_part/thread.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::thread_tests {
namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::LengthUnit;
constexpr double PI = std::numbers::pi;
constexpr double DEPTH = thread::THREAD_DEPTH;

Frame thread_up(double z) { return Frame::new_({0, 0, z}, {0, 0, 1}, {1, 0, 0}); }

Solid thread_rod(double radius, double height, double z = 0.0) {
  return *cadkernel::ops::primitives::make_cylinder(thread_up(z), radius, height);
}

// A 20 × 20 block, `height` tall, with a round hole through it along z.
Solid thread_block(double diameter, double height) {
  const auto block = cadkernel::ops::primitives::make_box({-10, -10, 0}, {10, 10, height});
  return *cadkernel::ops::boolean::subtract(*block, thread_rod(diameter / 2.0, height + 2.0, -1.0));
}

// The circular edge centred at the point.
std::size_t thread_rim(const Solid& body, Vec3 centre) {
  for (std::size_t i = 0; i < body.edges.size(); ++i) {
    const auto* c = body.edges[i].curve.as<cadkernel::geom::curve::Curve::Circle>();
    if (c && c->f.o.distance(centre) < 1e-9) return i;
  }
  ADD_FAILURE() << "no rim at " << centre.x << " " << centre.y << " " << centre.z;
  return 0;
}

double thread_volume(const Solid& s) { return cadkernel::query::mass_props(s).volume; }

// The body is closed and valid, and no vertex lies nearer the axis than `inner` or farther than `outer`
// (radii about the z axis).
void thread_expect_between(const Solid& s, double inner, double outer) {
  const auto problems = cadkernel::topo::validate::check(s, false);
  EXPECT_TRUE(problems.empty()) << problems.front();
  for (const Vec3& v : s.vertices) {
    const double r = std::hypot(v.x, v.y);
    EXPECT_GE(r, inner - 1e-7);
    EXPECT_LE(r, outer + 1e-7);
  }
}

TEST(Thread, CoarsePitchIsTheNearestRowFirstOnTies) {
  struct CoarseCase {
    bool internal;
    double diameter;
    double pitch;
    double nominal;
  };
  const CoarseCase cases[] = {
      {false, 10.0, 1.5, 10.0},
      {false, 6.35, 1.0, 6.0},                  // a quarter inch takes M6
      {false, 9.0, 1.25, 8.0},                  // halfway between M8 and M10: the first row
      {false, 0.1, 0.35, 1.6},                  // below the table
      {false, 500.0, 6.0, 64.0},                // above it
      {true, 8.376202367904177, 1.5, 10.0},     // M10's basic minor diameter
      {true, 10.0, 1.75, 12.0},                 // M12's minor is 10.106
      {true, 5.0, 1.0, 6.0},                    // M6's minor 4.917 is nearer than M5's 4.134
  };
  for (const auto& c : cases) {
    const auto row = thread::coarse_pitch(c.internal, c.diameter);
    EXPECT_EQ(row.pitch, c.pitch) << c.diameter;
    EXPECT_EQ(row.nominal, c.nominal) << c.diameter;
  }
}

TEST(Thread, StartsAtTheRimOfARodOrAHole) {
  const Solid rod = thread_rod(5, 12);
  const auto bottom = thread::thread_start_in(rod, thread_rim(rod, {0, 0, 0}), false, false, LengthUnit::Millimeter, 0, 0);
  ASSERT_TRUE(bottom) << bottom.error();
  EXPECT_FALSE(bottom->internal);
  EXPECT_EQ(bottom->pitch, 1.5);
  EXPECT_EQ(bottom->major, 10.0);
  EXPECT_NEAR(bottom->radius, 5.0, 1e-12);
  EXPECT_NEAR(bottom->length, 12.0, 1e-9);
  EXPECT_LT(bottom->axis.distance({0, 0, 1}), 1e-12);
  EXPECT_LT(bottom->centre.distance({0, 0, 0}), 1e-12);
  EXPECT_NEAR(std::hypot(bottom->start.x, bottom->start.y), 5.0, 1e-9);
  // From the other end the axis points back down into the rod.
  const auto top = thread::thread_start_in(rod, thread_rim(rod, {0, 0, 12}), false, false, LengthUnit::Millimeter, 0, 0);
  ASSERT_TRUE(top) << top.error();
  EXPECT_LT(top->axis.distance({0, 0, -1}), 1e-12);
  EXPECT_NEAR(top->length, 12.0, 1e-9);

  const Solid block = thread_block(8.376202367904177, 12);
  const auto hole = thread::thread_start_in(block, thread_rim(block, {0, 0, 12}), false, false, LengthUnit::Millimeter, 0, 0);
  ASSERT_TRUE(hole) << hole.error();
  EXPECT_TRUE(hole->internal);
  EXPECT_EQ(hole->pitch, 1.5);
  EXPECT_NEAR(hole->major, 10.0, 1e-12);
  EXPECT_LT(hole->axis.distance({0, 0, -1}), 1e-12);
  EXPECT_NEAR(hole->length, 12.0, 1e-9);

  // In inches the pitch of the nearest metric size comes back in inches: M6 for a quarter-inch rod.
  const Solid inch = thread_rod(0.125, 1);
  const auto in = thread::thread_start_in(inch, thread_rim(inch, {0, 0, 0}), false, false, LengthUnit::Inch, 0, 0);
  ASSERT_TRUE(in) << in.error();
  EXPECT_EQ(in->pitch, 0.03937007874015748);
  EXPECT_EQ(in->major, 0.25);
}

TEST(Thread, TheAvailableLengthFollowsOnlyTheSameCylinder) {
  // A rod of radius 5 up to 12 with a radius-3 spigot on to 20.
  const Solid stepped = *cadkernel::ops::boolean::union_(thread_rod(5, 12), thread_rod(3, 8, 12));
  const auto big = thread::thread_start_in(stepped, thread_rim(stepped, {0, 0, 0}), false, false,
                                           LengthUnit::Millimeter, 0, 0);
  ASSERT_TRUE(big) << big.error();
  EXPECT_NEAR(big->length, 12.0, 1e-9);
  const auto small = thread::thread_start_in(stepped, thread_rim(stepped, {0, 0, 20}), false, false,
                                             LengthUnit::Millimeter, 0, 0);
  ASSERT_TRUE(small) << small.error();
  EXPECT_NEAR(small->length, 8.0, 1e-9);
  EXPECT_EQ(small->pitch, 1.0);  // M6
}

TEST(Thread, Refusals) {
  const Solid rod = thread_rod(5, 12);
  const std::size_t rim = thread_rim(rod, {0, 0, 0});
  const auto start = [&](bool cp, bool cl, double pitch, double length) {
    const auto s = thread::thread_start_in(rod, rim, cp, cl, LengthUnit::Millimeter, pitch, length);
    return s ? std::string("ok") : s.error();
  };
  EXPECT_EQ(start(false, true, 0, 12.00001), "ok");
  EXPECT_EQ(start(false, true, 0, 12.1), "the thread (12.1) is longer than the cylinder (12); shorten it");
  EXPECT_EQ(start(true, false, 0, 0), "the thread pitch must be positive, not 0");
  EXPECT_EQ(start(true, false, std::numeric_limits<double>::quiet_NaN(), 0),
            "the thread pitch must be positive, not NaN");
  EXPECT_EQ(start(false, true, 0, -1), "the thread length must be positive, not -1");
  EXPECT_EQ(start(false, true, 0, std::numeric_limits<double>::infinity()), "the thread length must be positive, not inf");

  const Solid thin = thread_rod(0.6, 5);
  const auto coarse = thread::thread_start_in(thin, thread_rim(thin, {0, 0, 0}), true, false, LengthUnit::Millimeter,
                                              1.25, 0);
  ASSERT_FALSE(coarse);
  EXPECT_EQ(coarse.error(), "a pitch of 1.25 mm is too coarse for this rod; use a finer pitch");

  const Solid box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {2, 2, 2});
  EXPECT_EQ(thread::thread_start_in(box, 0, false, false, LengthUnit::Millimeter, 0, 0).error(),
            "a thread starts at a circular edge; pick the rim of a rod or a hole");
  // A cone's rim is circular but has no cylinder beside it.
  const Solid cone = *cadkernel::ops::primitives::make_cone(thread_up(0), 5, 3, 4);
  EXPECT_EQ(thread::thread_start_in(cone, thread_rim(cone, {0, 0, 0}), false, false, LengthUnit::Millimeter, 0, 0).error(),
            "pick an edge of a cylindrical face (a rod or a hole) to thread");

  // A pitch so fine the helix would need more than 10,000 turns is refused before anything is built.
  const auto fine = thread::cut_thread_in(rod, rim, true, false, false, false, {}, LengthUnit::Millimeter, 1e-9, 0);
  ASSERT_FALSE(fine);
  EXPECT_EQ(fine.error(), "a pitch of 0.000000001 mm is too fine for a thread this long; use a coarser pitch");
  // 12 / 9999.5 asks for 10000.5 turns.
  const auto just_over =
      thread::cut_thread_in(rod, rim, true, false, false, false, {}, LengthUnit::Millimeter, 12.0 / 9999.5, 0);
  ASSERT_FALSE(just_over);
  EXPECT_NE(just_over.error().find(" mm is too fine for a thread this long"), std::string::npos) << just_over.error();
}

// The groove's cross-section inside the body in the plane through the axis: a trapezoid from the body surface
// (width `surface` pitches) to the root (width `root` pitches), 5H/8 deep; its area and the distance of its
// centroid from the surface.
struct ThreadForm {
  double area;
  double centroid_depth;
};

ThreadForm thread_form(double p, double surface, double root) {
  const double h = DEPTH * p, a = surface * p, b = root * p;
  return {(a + b) / 2.0 * h, h * (a + 2.0 * b) / (3.0 * (a + b))};
}

struct ThreadCuts : ::testing::Test {
  static void SetUpTestSuite() {
    rod = std::make_unique<Solid>(thread_rod(5, 20));
    const std::size_t rim = thread_rim(*rod, {0, 0, 0});
    const auto cut = [&](bool left, bool chamfer, double length) {
      auto s = thread::cut_thread_in(*rod, rim, false, true, left, chamfer, {}, LengthUnit::Millimeter, 0, length);
      if (!s) ADD_FAILURE() << s.error();
      return std::make_unique<Solid>(s ? std::move(*s) : Solid{});
    };
    right12 = cut(false, false, 12);
    right6 = cut(false, false, 6);
    left12 = cut(true, false, 12);
    chamfered12 = cut(false, true, 12);
  }
  static void TearDownTestSuite() {
    volumes.clear();
    rod.reset();
    right12.reset();
    right6.reset();
    left12.reset();
    chamfered12.reset();
  }
  // A threaded body's volume integrates along its helical edges, the costliest check here: each once a run.
  static double volume(const std::unique_ptr<Solid>& s) {
    const auto [at, fresh] = volumes.try_emplace(s.get(), 0.0);
    if (fresh) at->second = thread_volume(*s);
    return at->second;
  }
  static inline std::unique_ptr<Solid> rod, right12, right6, left12, chamfered12;
  static inline std::map<const Solid*, double> volumes;
};

TEST_F(ThreadCuts, AnM10RodGrooveIsTheThreadForm) {
  const double p = 1.5, r = 5.0;
  const double root = r - DEPTH * p;
  ASSERT_NEAR(root, 4.188101, 1e-6);
  for (const Solid* s : {right12.get(), right6.get(), left12.get()}) thread_expect_between(*s, root, r);

  // A screw motion of a section through the axis sweeps area × 2π × centroid radius per turn, so the four
  // turns between the 6 and the 12 long threads remove exactly that; the two ends are the same shapes.
  const auto form = thread_form(p, 0.875, 0.25);
  const double per_turn = form.area * 2.0 * PI * (r - form.centroid_depth);
  const double whole = volume(rod);
  const double removed12 = whole - volume(right12), removed6 = whole - volume(right6);
  EXPECT_NEAR(removed12 - removed6, per_turn * 4.0, per_turn * 4.0 * 1e-7);
  // Over 12 the groove runs between 12 - p and 12 + p of full form.
  EXPECT_GT(removed12, per_turn * (12.0 - p) / p);
  EXPECT_LT(removed12, per_turn * (12.0 + p) / p);

  // A left hand is the mirror image of the right.
  EXPECT_NEAR(volume(left12), volume(right12), volume(right12) * 1e-9);
}

TEST_F(ThreadCuts, TheSameInputsGiveTheSameBody) {
  const auto again = thread::cut_thread_in(*rod, thread_rim(*rod, {0, 0, 0}), false, true, false, false, {},
                                           LengthUnit::Millimeter, 0, 12);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(cadkernel::io::native::write(*again), cadkernel::io::native::write(*right12));
}

TEST_F(ThreadCuts, TheChamferBevelsTheRimOnly) {
  const double p = 1.5, r = 5.0;
  thread_expect_between(*chamfered12, r - DEPTH * p - 0.15 * p, r);
  // The chamfer's leg is 5H/8 + 0.1 pitch; the ring it could remove at most is its triangle revolved.
  const double k = DEPTH * p + 0.1 * p;
  const double extra = volume(right12) - volume(chamfered12);
  EXPECT_GT(extra, 0.0);
  EXPECT_LT(extra, k * k / 2.0 * 2.0 * PI * (r - k / 3.0));
  // The rim's corner is gone: nothing of the body is left on the end face out at the radius.
  for (const Vec3& v : chamfered12->vertices) {
    if (std::fabs(v.z) < 1e-9) {
      EXPECT_LT(std::hypot(v.x, v.y), r - k + 1e-6);
    }
  }
}

TEST(Thread, AHoleIsCutOutToTheMajorDiameter) {
  const double p = 1.5, minor = 8.376202367904177, r = minor / 2.0;
  const Solid block = thread_block(minor, 12);
  const auto cut = thread::cut_thread_in(block, thread_rim(block, {0, 0, 12}), false, true, false, false, {},
                                         LengthUnit::Millimeter, 0, 6);
  ASSERT_TRUE(cut) << cut.error();
  const auto problems = cadkernel::topo::validate::check(*cut, false);
  EXPECT_TRUE(problems.empty()) << problems.front();
  for (const Vec3& v : cut->vertices) {
    const double at = std::hypot(v.x, v.y);
    EXPECT_GE(at, r - 1e-7);
    if (at < 6.0) {
      EXPECT_LE(at, r + DEPTH * p + 1e-7);
    }
  }
  const auto form = thread_form(p, 0.75, 0.125);
  const double per_turn = form.area * 2.0 * PI * (r + form.centroid_depth);
  const double removed = thread_volume(block) - thread_volume(*cut);
  EXPECT_GT(removed, per_turn * (6.0 - p) / p);
  EXPECT_LT(removed, per_turn * (6.0 + p) / p);
}

TEST(Thread, AStopIsReportedAsAStoppedCut) {
  const Solid rod = thread_rod(5, 12);
  cadkernel::control::Control stop;
  stop.cancel = std::make_shared<std::atomic<bool>>(true);
  for (const bool chamfer : {true, false}) {
    const auto cut = thread::cut_thread_in(rod, thread_rim(rod, {0, 0, 0}), false, true, false, chamfer, stop,
                                           LengthUnit::Millimeter, 0, 4);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), "the thread could not be cut into this body (stopped)") << chamfer;
  }
}

TEST(ThreadFeature, CutsTheRodItsRimBelongsTo) {
  auto p = part::Part::new_();
  ombric_sketch::model::Sketch circle;
  circle.add_circle(0, 0, 5);
  const auto plane = *ombric_sketch::plane::SketchPlane::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  const auto sketch = p.add_sketch("", std::move(circle), feature::Placement{feature::Placement::Plane{plane}});
  p.rebuild();
  const auto key = p.results.back().regions.front().key;
  p.add("", feature::FeatureKind::Extrude{sketch, {key}, 20.0, feature::Mode::NewBody});
  p.rebuild();
  const Solid rod = p.results.back().bodies->front();
  const auto rim = p.edge_ref(0, thread_rim(rod, {0, 0, 0}));
  ASSERT_TRUE(rim);
  const auto threaded = p.add("", feature::FeatureKind::ModelledThread{*rim, {}, 12.0, false, false});
  p.rebuild();
  const auto& r = p.results.back();
  ASSERT_EQ(r.feature_id, threaded);
  ASSERT_FALSE(r.error) << r.error->message;
  ASSERT_EQ(r.bodies->size(), 1u);
  thread_expect_between(r.bodies->front(), 5.0 - DEPTH * 1.5, 5.0);
  EXPECT_LT(thread_volume(r.bodies->front()), thread_volume(rod));
  EXPECT_FALSE(r.stamped.empty());
  EXPECT_EQ(p.memos->memos.cuts.size(), 1u);
}

}  // namespace
}  // namespace ombric_part::thread_tests
