// Reference pictures in a sketch: adding, finding the topmost one under a position, placing and
// calibrating, with refusals that leave the sketch as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using ::support::INF;
using ::support::NOT_A_NUMBER;
using testing::must;

// Adding, placing and calibrating share this sentence, so a calibration can fail with it too when
// the resulting width is not valid.
constexpr const char* picture_refusal = "Picture needs pixels, a positive width and opacity 0 to 1";

// The sketch position of the picture's fractional position (s, t), built from its corners.
Vec2 on_picture(const picture::Picture& p, double s, double t) {
  // The height is not stored but follows from the width and the pixel ratio: 200 by 100 pixels at
  // width 50 gives 25.
  const double h = p.width * p.pixel_height / p.pixel_width;
  const double c = std::cos(p.angle), sn = std::sin(p.angle);
  // s runs along the picture's turned width and t at right angles to it. Values outside 0 to 1 are
  // allowed and lie off the picture, which the random checks use.
  return p.origin + s * p.width * Vec2{c, sn} + t * h * Vec2{-sn, c};
}

TEST(Pictures, Add) {
  Sketch s;
  s.add_point(0, 0);
  const auto id = must(s.add_picture("scan.png", 200, 100, 1, 2, 50));
  EXPECT_EQ(id, 2u) << "ids come from the sketch's counter";
  // A new picture starts with no turn, full opacity and unlocked.
  EXPECT_EQ(s.pictures[id], (picture::Picture{"scan.png", 200, 100, {1, 2}, 50, 0.0, 1.0, false}));

  struct Case {
    const char* name;
    std::uint32_t pw, ph;
    double x, y, width;
  };
  // The width must be greater than 1e-9: the floor itself is refused, and 1.1e-9 below is
  // accepted.
  const Case refused[] = {
      {"no pixel width", 0, 100, 0, 0, 50},   {"no pixel height", 200, 0, 0, 0, 50},
      {"x not a number", 200, 100, NOT_A_NUMBER, 0, 50}, {"y infinite", 200, 100, 0, INF, 50},
      {"width 1e-10", 200, 100, 0, 0, 1e-10},  {"width at the floor", 200, 100, 0, 0, 1e-9},
      {"negative width", 200, 100, 0, 0, -5}, {"infinite width", 200, 100, 0, 0, INF},
      {"width not a number", 200, 100, 0, 0, NOT_A_NUMBER},
  };
  for (const Case& c : refused) {
    const Sketch before = s;
    const auto r = s.add_picture("x", c.pw, c.ph, c.x, c.y, c.width);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), picture_refusal) << c.name;
    EXPECT_EQ(s, before) << c.name;
  }
  EXPECT_TRUE(s.add_picture("x", 1, 1, 0, 0, 1.1e-9));
}

TEST(Pictures, TopmostUnderAPosition) {
  Sketch s;
  const auto flat = must(s.add_picture("a", 200, 100, 0, 0, 50));
  // The picture is 25 high, so y = 24 hits and y = 26 misses.
  EXPECT_EQ(s.picture_at(49, 24), flat);
  EXPECT_EQ(s.picture_at(49, 26), std::nullopt);
  EXPECT_EQ(s.picture_at(0, 0), flat) << "edges are covered";
  EXPECT_EQ(s.picture_at(-0.1, 1), std::nullopt);

  // This one covers x 40 to 60 and y 20 to 40. (45, 22) lies in both pictures, (45, 30) is above
  // the first one's top, and (30, 10) is in the first alone.
  const auto over = must(s.add_picture("b", 10, 10, 40, 20, 20));
  EXPECT_EQ(s.picture_at(45, 22), over) << "the later picture lies on top";
  EXPECT_EQ(s.picture_at(45, 30), over);
  EXPECT_EQ(s.picture_at(30, 10), flat);

  // Turned a quarter turn about its origin, the picture extends up and to the left.
  Sketch t;
  const auto turned = must(t.add_picture("c", 200, 100, 0, 0, 50));
  // The turned picture covers x -25 to 0 and y 0 to 50, so (-10, 40) is inside and (10, 40) is
  // not.
  ASSERT_TRUE(t.place_picture(turned, 0, 0, 50, std::numbers::pi / 2));
  EXPECT_EQ(t.picture_at(-10, 40), turned);
  EXPECT_EQ(t.picture_at(10, 40), std::nullopt);
}

TEST(Pictures, RandomPlacementsCoverTheirOwnArea) {
  std::mt19937_64 rng(11);
  // The gap between 0.99 and 1.01 keeps samples off the border, where rounding could decide either
  // way.
  std::uniform_real_distribution<double> any(-100, 100), inside(0.01, 0.99), beyond(1.01, 2.0);
  for (int i = 0; i < 300; ++i) {
    Sketch s;
    // Widths fall between 1 and 21, well above the floor, so adding is expected to succeed each
    // time.
    const auto id = must(s.add_picture("p", 1 + rng() % 400, 1 + rng() % 400, any(rng), any(rng), 1 + any(rng) / 10 + 10));
    ASSERT_TRUE(s.place_picture(id, any(rng), any(rng), s.pictures[id].width, any(rng)));
    const picture::Picture& p = s.pictures[id];
    const Vec2 in = on_picture(p, inside(rng), inside(rng));
    EXPECT_EQ(s.picture_at(in.x, in.y), id);
    // Leaves the picture either past its right side or below its bottom edge, as seen in the
    // picture's own turned frame.
    const Vec2 out = rng() % 2 ? on_picture(p, beyond(rng), inside(rng)) : on_picture(p, inside(rng), -beyond(rng));
    EXPECT_EQ(s.picture_at(out.x, out.y), std::nullopt);
  }
}

TEST(Pictures, Place) {
  Sketch s;
  const auto id = must(s.add_picture("a", 200, 100, 0, 0, 50));
  // Opacity is set directly to a value other than the default, so the comparison after placing
  // shows that it was kept.
  s.pictures.get_mut(id)->opacity = 0.25;
  ASSERT_TRUE(s.place_picture(id, 3, 4, 20, 0.5));
  EXPECT_EQ(s.pictures[id], (picture::Picture{"a", 200, 100, {3, 4}, 20, 0.5, 0.25, false}));

  const Sketch placed = s;
  EXPECT_EQ(s.place_picture(id, NOT_A_NUMBER, 4, 20, 0).error(), picture_refusal);
  EXPECT_EQ(s.place_picture(id, 3, 4, 0, 0).error(), picture_refusal);
  EXPECT_EQ(s.place_picture(id, 3, 4, 20, INF).error(), picture_refusal);
  EXPECT_EQ(s.place_picture(id + 1, 3, 4, 20, 0).error(), "Unknown picture");
  s.pictures.get_mut(id)->locked = true;
  const Sketch locked = s;
  EXPECT_EQ(s.place_picture(id, 0, 0, 20, 0).error(), "The picture is locked");
  EXPECT_EQ(s.calibrate_picture(id, 0, 0, 1, 0, 5).error(), "The picture is locked");
  EXPECT_EQ(s, locked);
  // Undoing the lock must give back the placed sketch exactly, which shows that the lock was the
  // only change and the earlier refusals left no trace.
  s.pictures.get_mut(id)->locked = false;
  EXPECT_EQ(s, placed);
}

TEST(Pictures, Calibrate) {
  Sketch s;
  const auto id = must(s.add_picture("a", 200, 100, 0, 0, 50));
  // The picks are 10 apart and should be 20, so the scale is 2. The width becomes 100, and the
  // origin moves to 10 + (0 - 10) * 2 = -10, which holds the first pick in place.
  ASSERT_TRUE(s.calibrate_picture(id, 10, 0, 20, 0, 20));
  EXPECT_EQ(s.pictures[id].origin, (Vec2{-10, 0}));
  EXPECT_EQ(s.pictures[id].width, 100);

  struct Case {
    const char* name;
    double x1, y1, x2, y2, distance;
    const char* sentence;
  };
  const char* const pick = "Calibrate with two distinct points and a positive distance";
  // Picks 1e-9 apart count as one point. Picks 1e-8 apart pass that check, but a distance of 1e308
  // then asks for a scale of 1e316, which overflows and is refused as a picture width instead.
  const Case refused[] = {
      {"one point twice", 5, 5, 5, 5, 10, pick},
      {"points 1e-9 apart", 0, 5, 1e-9, 5, 10, pick},
      {"zero distance", 0, 0, 1, 0, 0, pick},
      {"infinite distance", 0, 0, 1, 0, INF, pick},
      {"distance not a number", 0, 0, 1, 0, NOT_A_NUMBER, pick},
      {"a scale past the largest width", 0, 0, 1e-8, 0, 1e308, picture_refusal},
  };
  for (const Case& c : refused) {
    const Sketch before = s;
    const auto r = s.calibrate_picture(id, c.x1, c.y1, c.x2, c.y2, c.distance);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.sentence) << c.name;
    EXPECT_EQ(s, before) << c.name;
  }
  EXPECT_EQ(s.calibrate_picture(id + 1, 0, 0, 1, 0, 5).error(), "Unknown picture");
}

// After calibrating, the spot under the first pick stays put and the spot under the second lies the
// asked distance from it, wherever the picture was and however it was turned.
TEST(Pictures, CalibrationKeepsTheFirstPickAndScalesToTheDistance) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> any(-100, 100), frac(0, 1), size(1, 200);
  for (int i = 0; i < 300; ++i) {
    Sketch s;
    const auto id = must(s.add_picture("p", 640, 480, any(rng), any(rng), size(rng)));
    ASSERT_TRUE(s.place_picture(id, any(rng), any(rng), s.pictures[id].width, any(rng)));
    // A copy by value is needed here, since calibrating changes the stored picture that the old
    // corners are computed from.
    const picture::Picture old = s.pictures[id];
    const double s1 = frac(rng), t1 = frac(rng), s2 = frac(rng), t2 = frac(rng);
    const Vec2 p1 = on_picture(old, s1, t1), p2 = on_picture(old, s2, t2);
    // Nearly coincident picks would magnify rounding errors through a very large scale, so such
    // rounds are skipped.
    if (p1.distance(p2) < 1) continue;
    const double distance = size(rng);
    ASSERT_TRUE(s.calibrate_picture(id, p1.x, p1.y, p2.x, p2.y, distance));
    const picture::Picture& now = s.pictures[id];
    EXPECT_EQ(now.angle, old.angle);
    // The same fractions on the new picture name the same spots of the image, so q1 should match
    // p1 and q2 should lie the asked distance away.
    const Vec2 q1 = on_picture(now, s1, t1), q2 = on_picture(now, s2, t2);
    const double scale = std::max({1.0, std::abs(p1.x), std::abs(p1.y), distance});
    EXPECT_NEAR(q1.x, p1.x, 1e-9 * scale);
    EXPECT_NEAR(q1.y, p1.y, 1e-9 * scale);
    EXPECT_NEAR(q1.distance(q2), distance, 1e-9 * scale);
  }
}

}  // namespace
}  // namespace ombric_sketch::model
