// Planar profiles: refusal messages in check order, orientation and tag bookkeeping, splitting,
// sampled polygons and the crossing test against an independent segment solve.
#include "cadkernel/profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using cadkernel::Error;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using namespace cadkernel::profile;

using cadkernel::math::PI;

// Joins each point to the next and the last back to the first, so n points give n segments and
// segment i starts at pts[i]. Two points give a line out and the same line back, which the
// zero-area cases rely on.
std::vector<Seg2> polyline(std::vector<Vec2> pts) {
  std::vector<Seg2> out;
  // The modulo makes the last segment end on the very value of pts[0], so the loop has no gap at
  // its seam.
  for (std::size_t i = 0; i < pts.size(); ++i) out.push_back(Seg2::line(pts[i], pts[(i + 1) % pts.size()]));
  return out;
}

// For a positive side the corners run counter-clockwise from the lower left: segment 0 is the
// bottom, 1 the right side, 2 the top and 3 the left. The tag tests count on such an outer loop
// keeping its order.
std::vector<Seg2> square(double x0, double y0, double s) {
  return polyline({{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}});
}

// A loop of one segment that starts at angle 0, the point (c.x + r, c.y). With the default sweep
// it also ends there, running counter-clockwise.
std::vector<Seg2> circle(Vec2 c, double r, double sweep = 2 * PI) { return {Seg2::arc(c, r, 0.0, sweep)}; }

// A closed quadratic spline loop through (0, 0) with its control points on a square.
Spline2 closed_spline() {
  // Five control points of degree 2 need 5 + 2 + 1 = 8 knots, and the inner knots 1/3 and 2/3 make
  // three spans. The repeated (0, 0) closes the curve. It stays within the square of its control
  // points, so used as a hole on the side y = 0 it meets that side at the single point (0, 0).
  const std::vector<Vec2> ctrl{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
  // The result is dereferenced unchecked, so the knots, points and weights above have to stay
  // acceptable to the constructor.
  return *Spline2::new_(2, {0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1}, ctrl, {1, 1, 1, 1, 1});
}

// Folds a result into one string so that accepted and refused profiles can share a table column.
std::string refusal(const cadkernel::Result<Profile>& r) {
  if (r) return "accepted";
  // A non-fatal check: a wrong kind is recorded and the text is still returned for the caller to
  // compare.
  EXPECT_EQ(r.error().kind(), Error::Kind::InvalidProfile);
  return r.error().display();
}

TEST(Profile, RefusalsInCheckOrder) {
  const Frame f;
  Frame nan_frame;
  // A single bad component in one axis. The origin stays finite, so a check of the origin alone
  // would let this frame through.
  nan_frame.y.z = NAN;
  // Builds a triangle whose only open join is the one after segment 0, from (10, 0) to (10, gap).
  // The table passes 1.1e-6 and 0.9e-6, which puts the join tolerance between the two.
  auto open_gap = [](double gap) {
    return std::vector<Seg2>{Seg2::line({0, 0}, {10, 0}), Seg2::line({10, gap}, {10, 10}), Seg2::line({10, 10}, {0, 0})};
  };
  auto tiny_line = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // The short segment becomes number 1 and pushes the old right side to number 2.
  tiny_line.insert(tiny_line.begin() + 1, Seg2::line({10, 0}, {10, 1e-7}));
  // The right side now starts where the short segment ends. Without this the loop would also have
  // a join that is off by 1e-7, and the case would no longer be about length alone.
  tiny_line[2] = Seg2::line({10, 1e-7}, {10, 10});
  // One row of the table: a label for the failure output, the finished result, and the full text
  // that refusal() has to give for it.
  struct Case {
    const char* what;
    cadkernel::Result<Profile> got;
    std::string want;
  };
  // Rows that break two rules fix the check order. In the tiny radius row the line ends at (5, 5)
  // but the arc starts at (1e-6, 0), and the radius is still what gets reported, so segments are
  // examined before joins. The round holes start at odd angles such as 0.1 so that their 64
  // samples miss the point of contact: the hole about (5, 3) with radius 3 meets y = 0 at angle
  // 3π/2, which lies between two samples, so its polygon alone would not show the contact.
  const Case cases[] = {
      {"non-finite frame", Profile::new_(nan_frame, square(0, 0, 1), {}), "invalid profile: plane is not finite"},
      {"empty outer", Profile::new_(f, {}, {}), "invalid profile: outer: no segments"},
      {"nan line", Profile::new_(f, polyline({{0, 0}, {NAN, 0}, {1, 1}}), {}),
       "invalid profile: outer: segment 0 is not finite or has a non-positive radius"},
      {"tiny radius before a gap", Profile::new_(f, {Seg2::line({0, 0}, {5, 5}), Seg2::arc({0, 0}, 1e-6, 0, 1)}, {}),
       "invalid profile: outer: segment 1 is not finite or has a non-positive radius"},
      // Numbers whose sums and sample counts would overflow: far coordinates, huge radii, arcs of many turns.
      {"line at 1e308", Profile::new_(f, polyline({{0, 0}, {1e308, 0}, {1, 1}}), {}),
       "invalid profile: outer: segment 0 has a coordinate or radius beyond 1e30"},
      {"radius 1e31", Profile::new_(f, {Seg2::arc({0, 0}, 1e31, 0, 2 * M_PI)}, {}),
       "invalid profile: outer: segment 0 has a coordinate or radius beyond 1e30"},
      {"sweep 1e300", Profile::new_(f, {Seg2::arc({0, 0}, 1, 0, 1e300), Seg2::line({std::cos(1e300), std::sin(1e300)}, {1, 0})}, {}),
       "invalid profile: outer: segment 0 turns more than once"},
      {"circle run twice", Profile::new_(f, {Seg2::arc({0, 0}, 1, 0, 4 * M_PI)}, {}),
       "invalid profile: outer: segment 0 turns more than once"},
      {"square of side 2e30", Profile::new_(f, square(-1e30, -1e30, 2e30), {}), "accepted"},
      {"plane at 1e308", Profile::new_(Frame::new_({0, -1e308, 0}, {0, 0, 1}, {1, 0, 0}), square(0, 0, 1), {}),
       "invalid profile: plane origin is beyond 1e30"},
      {"gap 1.1e-6", Profile::new_(f, open_gap(1.1e-6), {}), "invalid profile: outer: gap after segment 0"},
      {"gap 0.9e-6", Profile::new_(f, open_gap(0.9e-6), {}), "accepted"},
      {"zero-length line", Profile::new_(f, tiny_line, {}), "invalid profile: outer: zero-length segment 1"},
      {"figure eight", Profile::new_(f, polyline({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), {}),
       "invalid profile: outer: loop intersects itself"},
      {"out and back", Profile::new_(f, polyline({{0, 0}, {10, 0}}), {}), "invalid profile: outer: zero area"},
      {"third hole flat", Profile::new_(f, square(0, 0, 100), {square(10, 10, 5), square(30, 30, 5), polyline({{50, 50}, {60, 50}})}),
       "invalid profile: hole 2: zero area"},
      {"hole outside", Profile::new_(f, square(0, 0, 10), {square(20, 20, 2)}),
       "invalid profile: hole 0 is not inside the outer loop"},
      {"hole crossing the outer", Profile::new_(f, square(0, 0, 10), {square(8, 8, 4)}),
       "invalid profile: hole 0 is not inside the outer loop"},
      {"hole inside a hole", Profile::new_(f, square(0, 0, 100), {square(20, 20, 50), square(30, 30, 5)}),
       "invalid profile: holes 0 and 1 overlap"},
      {"holes crossing", Profile::new_(f, square(0, 0, 100), {square(20, 20, 10), square(25, 25, 10)}),
       "invalid profile: holes 0 and 1 overlap"},
      {"outer holding the hole's first point", Profile::new_(f, square(0, 0, 100), {square(30, 30, 5), square(20, 20, 50)}),
       "invalid profile: holes 0 and 1 overlap"},
      {"hole touching the outer at a corner", Profile::new_(f, square(0, 0, 10), {polyline({{5, 5}, {10, 10}, {5, 8}})}),
       "invalid profile: hole 0 touches the outer loop"},
      {"hole along the outer side", Profile::new_(f, square(0, 0, 10), {polyline({{2, 2}, {4, 0}, {6, 0}})}),
       "invalid profile: hole 0 touches the outer loop"},
      {"holes sharing a corner", Profile::new_(f, square(0, 0, 100), {square(10, 10, 10), square(20, 20, 10)}),
       "invalid profile: holes 0 and 1 touch"},
      {"round hole tangent to a side between its samples",
       Profile::new_(f, square(0, 0, 10), {{Seg2::arc({5, 3}, 3, 0.1, 2 * PI)}}),
       "invalid profile: hole 0 touches the outer loop"},
      {"round hole 1e-5 from a side", Profile::new_(f, square(0, 0, 10), {{Seg2::arc({5, 3 + 1e-5}, 3, 0.1, 2 * PI)}}),
       "accepted"},
      {"round holes tangent between their samples",
       Profile::new_(f, square(0, 0, 100), {{Seg2::arc({20, 20}, 5, 0.02, 2 * PI)}, {Seg2::arc({30, 20}, 5, 0.03, 2 * PI)}}),
       "invalid profile: holes 0 and 1 touch"},
      {"round holes overlapping between samples",
       Profile::new_(f, square(0, 0, 100), {{Seg2::arc({20, 20}, 5, 0.02, 2 * PI)}, {Seg2::arc({30 - 1e-4, 20}, 5, 0.03, 2 * PI)}}),
       "invalid profile: holes 0 and 1 touch"},
      {"round holes apart", Profile::new_(f, square(0, 0, 100), {circle({20, 20}, 5), circle({30 + 1e-5, 20}, 5)}),
       "accepted"},
      {"spline hole on a side", Profile::new_(f, square(-1, 0, 10), {{Seg2::spline(closed_spline())}}),
       "invalid profile: hole 0 touches the outer loop"},
      {"holes 1e-5 apart", Profile::new_(f, square(0, 0, 100), {square(10, 10, 10), square(20 + 1e-5, 10, 10)}),
       "accepted"},
      {"pinch", Profile::new_(f, polyline({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}), {}),
       "invalid profile: outer: loop touches itself at (1.0, 1.0)"},
      {"T-touch", Profile::new_(f, polyline({{0, 0}, {4, 0}, {4, 4}, {3, 4}, {2, 0.0}, {1, 4}, {0, 4}}), {}),
       "invalid profile: outer: loop touches itself at (2.0, 0.0)"},
      {"spike doubling back", Profile::new_(f, polyline({{0, 0}, {4, 0}, {6, 0}, {5, 0}, {4, 4}, {0, 4}}), {}),
       "invalid profile: outer: loop touches itself at (5.0, 0.0)"},
      {"vertex on an arc of its loop",
       Profile::new_(f, {Seg2::line({0, 0}, {1, 0}), Seg2::line({1, 0}, {2, 6 - std::sqrt(8.0)}),
                         Seg2::line({2, 6 - std::sqrt(8.0)}, {3, 0}), Seg2::line({3, 0}, {4, 0}), Seg2::line({4, 0}, {4, 4}),
                         Seg2::arc({2, 6}, std::sqrt(8.0), -PI / 4, -PI / 2), Seg2::line({0, 4}, {0, 0})}, {}),
       "invalid profile: outer: loop touches itself at (2.0, 3.1715728752538097)"},
      {"hole pinched", Profile::new_(f, square(-10, -10, 30), {polyline({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}})}),
       "invalid profile: hole 0: loop touches itself at (1.0, 1.0)"},
      {"slot", Profile::new_(f, {Seg2::line({0, 0}, {4, 0}), Seg2::arc({4, 1}, 1, -PI / 2, PI), Seg2::line({4, 2}, {0, 2}),
                                 Seg2::arc({0, 1}, 1, PI / 2, PI)}, {}),
       "accepted"},
      {"two half circles", Profile::new_(f, {Seg2::arc({0, 0}, 1, 0, PI), Seg2::arc({0, 0}, 1, PI, PI)}, {}), "accepted"},
      {"line across an arc at a sample point",
       Profile::new_(f, {Seg2::arc({0, 0}, 2, -PI / 2, PI), Seg2::line({0, 2}, {5, 3}), Seg2::line({5, 3}, {5, -1}),
                         Seg2::line({5, -1}, {-4, 2}), Seg2::line({-4, 2}, {-4, -2}), Seg2::line({-4, -2}, {0, -2})},
                     {}),
       "invalid profile: outer: loop touches itself at (2.0, 1.1102230246251568e-16)"},
      {"quarter disc", Profile::new_(f, {Seg2::line({0, 0}, {1, 0}), Seg2::arc({0, 0}, 1, 0, PI / 2),
                                         Seg2::line({0, 1}, {0, 0})}, {}),
       "accepted"},
      {"half disc", Profile::new_(f, {Seg2::arc({0, 0}, 1, 0, PI), Seg2::line({-1, 0}, {1, 0})}, {}), "accepted"},
      {"lens", Profile::new_(f, {Seg2::arc({0, 0}, std::sqrt(2.0), -PI / 4, PI / 2),
                                 Seg2::arc({2, 0}, std::sqrt(2.0), 3 * PI / 4, PI / 2)}, {}),
       "accepted"},
      {"notch 1e-5 short of the far side", Profile::new_(f, polyline({{0, 0}, {4, 0}, {4, 4}, {3, 4}, {2, 1e-5}, {1, 4}, {0, 4}}), {}),
       "accepted"},
  };
  // The profiles were already built while the table was filled, so this loop only compares text,
  // and a mismatch in one row does not hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.got), c.want) << c.what;
}

// Points on a circle (a convex loop) with one side replaced by two lines to a point t of another side, of
// its arc of the circle, or of its corner; or with a spike doubling back on itself.
TEST(Profile, RandomSelfTouchingLoopsAreRefused) {
  // A fixed seed repeats the same loops on each run, so the index printed on failure is enough to
  // find a case again.
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 300; ++i) {
    // Gives 5 to 9 corners. At least 4 are needed for an edge that is neither a chosen edge nor
    // its neighbour.
    const std::size_t n = 5 + i % 5;
    const double r = 1 + 20 * unit(rng);
    const Vec2 c{50 * unit(rng) - 25, 50 * unit(rng) - 25};
    std::vector<double> angles;
    // One angle per sector of 2π/n, kept in the middle 0.2 to 0.8 of it. The angles therefore
    // increase, and neighbours are 0.4 to 1.6 sectors apart: for n = 5 that is 28.8 to 115.2
    // degrees, less than half a turn.
    for (std::size_t k = 0; k < n; ++k) angles.push_back((k + 0.2 + 0.6 * unit(rng)) * 2 * PI / n);
    const auto at = [&](double a) { return c + r * Vec2{std::cos(a), std::sin(a)}; };
    // The last modulo on e covers a product that rounds up to n. The offset from e to f runs from
    // 2 to n - 2, so f shares no corner with e; for n = 5 it is 2 or 3. A neighbour would meet e
    // at their common corner, which is no refusal.
    const std::size_t e = static_cast<std::size_t>(unit(rng) * n) % n, f = (e + 2 + i % (n - 3)) % n;
    // The edge after the last angle wraps to the first one, so a full turn is added to keep a1
    // above a0 and the arc's sweep positive.
    const double a0 = angles[e], a1 = e + 1 < n ? angles[e + 1] : angles[0] + 2 * PI;
    // Chooses the contact: 0 puts t on the chord e, 1 on an arc that replaces that chord, 2 on the
    // first corner of e, and 3 makes a spike along e.
    const int kind = i % 4;
    // Stays 0.2 away from both ends, so a contact inside an edge is not confused with one at its
    // corner.
    const double s = 0.2 + 0.6 * unit(rng);
    Vec2 t = kind == 1 ? at(a0 + s * (a1 - a0)) : kind == 2 ? at(a0) : at(a0) + s * (at(a1) - at(a0));
    std::vector<Seg2> loop;
    for (std::size_t k = 0; k < n; ++k) {
      const Vec2 p = at(angles[k]), q = at(angles[(k + 1) % n]);
      if (k == e && kind == 1) {
        // The arc runs between the same two corners as the chord it replaces, so the joins on both
        // sides still close.
        loop.push_back(Seg2::arc(c, r, a0, a1 - a0));
      } else if (k == f && kind != 3) {
        // The side f is bent inwards to reach t and then returns to its own end. The loop stays
        // closed while t now belongs to two distant parts of it.
        loop.push_back(Seg2::line(p, t));
        loop.push_back(Seg2::line(t, q));
      } else if (k == e && kind == 3) {
        t = p + s * (q - p);
        // The tip lies past q by s times the edge length. With p at 0, q at 1 and s = 0.5 the path
        // runs to 1.5, back to 0.5 and on to 1, so it covers the stretch from 0.5 to 1 three
        // times.
        const Vec2 tip = p + (q - p) * (1 + s);
        loop.push_back(Seg2::line(p, tip));
        loop.push_back(Seg2::line(tip, t));
        loop.push_back(Seg2::line(t, q));
      } else {
        loop.push_back(Seg2::line(p, q));
      }
    }
    const auto got = Profile::new_(Frame{}, loop, {});
    // Has to be a fatal check, because the next statements read the error, which an accepted
    // profile does not have.
    ASSERT_FALSE(got) << i << " kind " << kind;
    // Touching points off the sampled polygon can make its chords cross.
    const std::string m = got.error().message();
    EXPECT_TRUE(m.starts_with("outer: loop touches itself at") || m == "outer: loop intersects itself") << m;
  }
}

TEST(Profile, RoundHolesAreRefusedExactlyWhenTheyMeet) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  // Signed distances between the two circles, negative for an overlap. The values 5e-7 and 2e-6
  // lie on either side of the 1e-6 limit used below, and none sits on it, so rounding cannot
  // change the expected answer.
  const double gaps[] = {-1e-3, -1e-5, -5e-7, 0.0, 5e-7, 2e-6, 1e-4, 0.5};
  for (int n = 0; n < 400; ++n) {
    const double gap = gaps[n % 8];
    // With radii of at least 1 and an overlap of at most 1e-3, neither circle can lie inside the
    // other.
    const double r1 = 1 + 4 * unit(rng), r2 = 1 + 4 * unit(rng), dir = 2 * PI * unit(rng);
    const Vec2 c1{50, 50};
    // The centres are at most 10.5 apart and the radii at most 5, so the second circle stays
    // between 34.5 and 65.5 on both axes. The outer square is far away, and only the pair of holes
    // can cause a refusal.
    const Vec2 c2 = c1 + (r1 + r2 + gap) * Vec2{std::cos(dir), std::sin(dir)};
    // Random start angles move the sample points around the circles, so the contact falls at
    // varying places between them. The second circle is swept clockwise, which brings both
    // orientations into the check.
    const auto p = Profile::new_(Frame{}, square(0, 0, 100),
                                 {{Seg2::arc(c1, r1, 2 * PI * unit(rng), 2 * PI)}, {Seg2::arc(c2, r2, 2 * PI * unit(rng), -2 * PI)}});
    if (gap > 1e-6) {
      // The streamed text is evaluated only when the expectation fails, so p.error() is not read
      // on an accepted profile.
      EXPECT_TRUE(p) << n << " " << p.error().message();
    } else {
      ASSERT_FALSE(p) << n;
      EXPECT_TRUE(p.error().message() == "holes 0 and 1 touch" || p.error().message() == "holes 0 and 1 overlap")
          << p.error().message();
    }
  }
}

TEST(Profile, ClockwiseOuterIsReversedAndTagsFollowTheirSegments) {
  const auto cw = polyline({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  auto p = Profile::new_(Frame{}, cw, {});
  ASSERT_TRUE(p);
  // One flag per loop, with the outer loop first; here there are no holes.
  EXPECT_EQ(p->reversed, std::vector<bool>{true});
  ASSERT_EQ(p->outer.size(), 4u);
  // Default tags count up from 10 in the caller's order, so the given segments were 10, 11, 12,
  // 13. Reversing the loop reverses the list too, and each tag stays with its own segment.
  EXPECT_EQ(p->tags[0], (std::vector<std::uint64_t>{13, 12, 11, 10}));
  // Segment i of the stored loop is given segment 3 - i run backwards, so its start and end swap
  // as well as its position.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p->outer[i].start(), cw[3 - i].end());
    EXPECT_EQ(p->outer[i].end(), cw[3 - i].start());
  }
  EXPECT_GT(signed_area(loop_polygon(p->outer)), 0.0);
  // The caller lists tags in the order in which the segments were given, not the stored order.
  // Since the loop was reversed, 100 ends up last.
  auto t = std::move(*p).with_tags({{100, 101, 102, 103}});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->tags[0], (std::vector<std::uint64_t>{103, 102, 101, 100}));
  // Replacing the segment tags leaves the two cap tags at their defaults.
  EXPECT_EQ(t->start_cap_tag, 1u);
  EXPECT_EQ(t->end_cap_tag, 2u);
}

TEST(Profile, HolesAreClockwiseAndNumberedAfterTheOuterLoop) {
  const std::vector<Seg2> ccw_triangle = polyline({{2, 2}, {6, 2}, {4, 6}});
  auto p = Profile::new_(Frame{}, square(0, 0, 10), {ccw_triangle});
  ASSERT_TRUE(p);
  // Numbering runs on across loops: the outer square takes 10 to 13 and the triangle 14 to 16. The
  // triangle was given counter-clockwise, so it is reversed and its tags are stored as 16, 15, 14.
  EXPECT_EQ(p->tags, (std::vector<std::vector<std::uint64_t>>{{10, 11, 12, 13}, {16, 15, 14}}));
  EXPECT_EQ(p->reversed, (std::vector<bool>{false, true}));
  EXPECT_LT(signed_area(loop_polygon(p->holes[0])), 0.0);
  EXPECT_EQ(p->start_cap_tag, 1u);
  EXPECT_EQ(p->end_cap_tag, 2u);

  // A clockwise hole keeps its order; touching is refused only when the hole meets a boundary.
  auto q = Profile::new_(Frame{}, square(0, 0, 10), {polyline({{2, 2}, {4, 6}, {6, 2}})});
  ASSERT_TRUE(q);
  EXPECT_EQ(q->tags[1], (std::vector<std::uint64_t>{14, 15, 16}));

  // One list of tags for a profile of two loops: the number of loops is wrong. The call is made on
  // an rvalue, so q is not used again.
  EXPECT_EQ(std::move(*q).with_tags({{1, 2, 3, 4}}).error().display(),
            "invalid profile: tags must match the loops and their segments");
  // A fresh profile, since q was given away above. This time there are two lists, but the second
  // holds 2 tags for a hole of 3 segments.
  auto r = Profile::new_(Frame{}, square(0, 0, 10), {polyline({{2, 2}, {4, 6}, {6, 2}})});
  EXPECT_EQ(std::move(*r).with_tags({{1, 2, 3, 4}, {5, 6}}).error().message(),
            "tags must match the loops and their segments");
}

TEST(Profile, CounterClockwiseSplineHoleIsReplacedByItsReversedCurve) {
  const Spline2 s = closed_spline();
  auto p = Profile::new_(Frame{}, square(-10, -10, 30), {{Seg2::spline(s)}});
  ASSERT_TRUE(p);
  // Index 0 is the outer loop, so index 1 is the first hole.
  ASSERT_TRUE(p->reversed[1]);
  const Seg2& r = p->holes[0][0];
  ASSERT_NE(r.as<Seg2::Spline>(), nullptr);
  const Seg2 orig = Seg2::spline(s);
  // Reversal has to keep the shape and the pace: fraction t of the stored curve is fraction 1 - t
  // of the original, so 0.1 is compared with 0.9. The values include both ends and points inside
  // the spans.
  for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
    const Vec2 a = r.eval(t), b = orig.eval(1.0 - t);
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
  }
}

TEST(Profile, FullCircleLoopAndPlacement) {
  auto p = Profile::new_(Frame{}, circle({0, 0}, 5), {circle({1, 1}, 1)});
  ASSERT_TRUE(p);
  // 64 samples give 64 corners, not 65: the closing point would repeat the first one and is left
  // out.
  EXPECT_EQ(loop_polygon(p->outer).size(), 64u);
  EXPECT_EQ(p->reversed, (std::vector<bool>{false, true}));
  // A full circle is reversed by negating its sweep. It remains a single arc, and the value is
  // exact.
  EXPECT_EQ(p->holes[0][0].as<Seg2::Arc>()->sweep, -2 * PI);
  // The sampled polygon's area approaches the circle's from below.
  const double a = signed_area(loop_polygon(p->outer));
  // A regular polygon of 64 corners on radius 5 has area 0.5 · 64 · 25 · sin(2π/64) ≈ 78.41,
  // against about 78.54 for the circle, so it passes the 99 percent bound with room to spare.
  EXPECT_LT(a, PI * 25);
  EXPECT_GT(a, PI * 25 * 0.99);

  const Frame g = Frame::new_({1, 2, 3}, {0, 1, 0}, {1, 0, 0});
  // Placing gives a second profile with another frame. The first is still readable, and the tags
  // carry over unchanged.
  const Profile q = p->on_plane(g);
  EXPECT_EQ(q.frame, g);
  EXPECT_EQ(q.tags, p->tags);
}

TEST(Seg2, SampleCounts) {
  EXPECT_EQ(Seg2::line({0, 0}, {1, 0}).samples(), 1u);
  EXPECT_EQ(Seg2::arc({0, 0}, 1, 0, 2 * PI).samples(), 64u);
  // The count follows the size of the sweep and ignores its sign: a quarter of a turn gets a
  // quarter of 64.
  EXPECT_EQ(Seg2::arc({0, 0}, 1, 0, -PI / 2).samples(), 16u);
  // An arc of 0.01 would earn a fraction of one sample, but arcs do not drop to a single chord
  // here.
  EXPECT_EQ(Seg2::arc({0, 0}, 1, 0, 0.01).samples(), 2u);
  // Three knot spans give 48 and the single span of the Bézier below gives 16, so the count grows
  // with the spans.
  EXPECT_EQ(Seg2::spline(closed_spline()).samples(), 48u);
  auto bezier = Spline2::new_(3, {0, 0, 0, 0, 1, 1, 1, 1}, std::vector<Vec2>{{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {1, 1, 1, 1});
  ASSERT_TRUE(bezier);
  EXPECT_EQ(Seg2::spline(*bezier).samples(), 16u);
}

TEST(Seg2, Split) {
  // The arc is cut into equal parts, not into a full π and a rest: 1.5π with a limit of π gives
  // two parts of 0.75π.
  auto arcs = Seg2::arc({1, 2}, 3, 0.5, 1.5 * PI).split(PI);
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_DOUBLE_EQ(arcs[0].as<Seg2::Arc>()->sweep, 0.75 * PI);
  EXPECT_DOUBLE_EQ(arcs[1].as<Seg2::Arc>()->start, 0.5 + 0.75 * PI);
  // An excess of 1e-13 over the limit counts as rounding; without that allowance a half circle
  // could come out as two pieces.
  EXPECT_EQ(Seg2::arc({0, 0}, 1, 0, PI + 1e-13).split(PI).size(), 1u);
  EXPECT_EQ(Seg2::arc({0, 0}, 1, 0, -2 * PI).split(PI).size(), 2u);
  EXPECT_EQ(Seg2::arc({0, 0}, 1, 0, 2 * PI).split(2 * PI).size(), 1u);

  const Seg2 closed = Seg2::spline(closed_spline());
  // A closed curve is cut although it has no knot at 0.5, so that neither piece begins and ends at
  // the same point.
  auto halves = closed.split(PI);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0].start(), closed.start());
  const auto m = closed_spline().curve.point(0.5);
  EXPECT_NEAR(halves[0].end().x, m.x, 1e-12);
  EXPECT_NEAR(halves[1].start().y, m.y, 1e-12);
  EXPECT_NEAR((halves[1].end() - closed.end()).length(), 0.0, 1e-12);

  // An open spline with a corner is cut there; an open smooth one stays whole and shared.
  auto corner = Spline2::new_(2, {0, 0, 0, 1, 1, 2, 2, 2}, std::vector<Vec2>{{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}},
                              {1, 1, 1, 1, 1});
  ASSERT_TRUE(corner);
  // The double knot at 1 in a quadratic makes the curve pass through the control point (2, 0). It
  // arrives along (1, -1) and leaves along (1, 1), which is a real corner.
  auto parts = Seg2::spline(*corner).split(PI);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NEAR(parts[0].end().x, 2.0, 1e-12);
  auto smooth = Spline2::new_(2, {0, 0, 0, 1, 1, 1}, std::vector<Vec2>{{0, 0}, {1, 1}, {2, 0}}, {1, 1, 1});
  const Seg2 whole = Seg2::spline(*smooth);
  auto one = whole.split(PI);
  ASSERT_EQ(one.size(), 1u);
  // Compares what the two segments hold, so a split that rebuilt an equal curve would not be the
  // same thing.
  EXPECT_EQ(one[0].as<Seg2::Spline>()->s, whole.as<Seg2::Spline>()->s);
}

TEST(Spline2, ConstructionMessages) {
  const std::vector<Vec2> three{{0, 0}, {1, 1}, {2, 0}};
  const std::vector<Vec2> bad{{0, 0}, {INFINITY, 1}, {2, 0}};
  EXPECT_EQ(Spline2::new_(2, {0, 0, 0, 1, 1, 1}, bad, {1, 1, 1}).error().display(),
            "invalid profile: spline control points must be finite");
  EXPECT_EQ(Spline2::new_(2, {0, 0, 0, 1, 1, 1}, three, {1, -1, 1}).error().message(),
            "spline: weights must be finite and positive");
  EXPECT_EQ(Spline2::new_(2, {0, 0, 0, 1, 1, 1}, three, {1, 1}).error().message(), "spline: 2 weights for 3 control points");
  EXPECT_EQ(Spline2::new_(2, {0, 1, 2, 3, 4, 5}, three, {1, 1, 1}).error().message(), "spline knot vector must be clamped");
  // 1 + 1e-15 is a different double from 1, so clamping is judged by exact equality of the end
  // knots, with no tolerance.
  EXPECT_EQ(Spline2::new_(2, {0, 0, 0, 1, 1, 1 + 1e-15}, three, {1, 1, 1}).error().message(),
            "spline knot vector must be clamped");

  const Frame g = Frame::new_({1, 2, 3}, {0, 0, -1}, {0, 1, 0});
  const auto placed = Spline2::new_(2, {0, 0, 0, 1, 1, 1}, three, {1, 2, 1})->curve_on(g);
  // The control point (1, 1) lands one step along each in-plane axis from the origin, and its
  // weight is carried over as it is.
  EXPECT_EQ(placed.ctrl[1], g.o + g.x + g.y);
  EXPECT_EQ(placed.weights[1], 2.0);
}

TEST(Chain, ConstructionTagsAndPieces) {
  auto one = Chain::new_(Frame{}, {Seg2::line({0, 0}, {1, 0})});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->tags, std::vector<std::uint64_t>{10});
  EXPECT_EQ(Chain::new_(Frame{}, {}).error().display(), "invalid profile: chain: no segments");
  // Only the inner join of an open run is checked.
  EXPECT_TRUE(Chain::new_(Frame{}, {Seg2::line({0, 0}, {1, 0}), Seg2::line({1, 0}, {1, 5})}));
  // An open run has no join from its last segment to its first, but inner joins must meet: here
  // segment 0 ends at (1, 0) and the next starts at (1, 1).
  EXPECT_EQ(Chain::new_(Frame{}, {Seg2::line({0, 0}, {1, 0}), Seg2::line({1, 1}, {1, 5})}).error().message(),
            "chain: gap after segment 0");
  EXPECT_EQ(Chain::new_(Frame{}, {Seg2::line({0, 0}, {0, 0})}).error().message(), "chain: zero-length segment 0");
  // Chains are bounded like loops: an arc of many turns would ask for as many pieces.
  EXPECT_EQ(Chain::new_(Frame{}, {Seg2::arc({0, 0}, 1, 0, 1e300)}).error().message(), "chain: segment 0 turns more than once");
  EXPECT_EQ(Chain::new_(Frame::new_({1e31, 0, 0}, {0, 0, 1}, {1, 0, 0}), {Seg2::line({0, 0}, {1, 0})}).error().message(),
            "plane origin is beyond 1e30");

  // The arc begins at angle 0, the point (1, 0) where the line ends, so the run is joined.
  auto c = Chain::new_(Frame{}, {Seg2::line({-1, 0}, {1, 0}), Seg2::arc({0, 0}, 1, 0, 1.5 * PI)});
  ASSERT_TRUE(c);
  // Works on a copy because with_tags uses up its object and c is needed for the valid call that
  // follows.
  EXPECT_EQ(Chain(*c).with_tags({7}).error().message(), "chain tags must match its segments");
  auto t = std::move(*c).with_tags({7, 8});
  ASSERT_TRUE(t);
  const auto pieces = t->pieces();
  // The line stays one piece and the arc of 1.5π becomes two, so 1 + 2 = 3. Both halves of the arc
  // repeat its tag 8.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].second, 7u);
  EXPECT_EQ(pieces[1].second, 8u);
  EXPECT_EQ(pieces[2].second, 8u);
}

// Proper crossing of two segments by solving a0 + s·da = b0 + t·db for s, t strictly inside (0, 1).
bool segments_cross(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1) {
  const Vec2 da = a1 - a0, db = b1 - b0;
  const double det = da.cross(db);
  // A zero determinant means parallel, collinear or zero-length input; none of these is a proper
  // crossing, and the division below needs a non-zero value.
  if (det == 0.0) return false;
  const double s = (b0 - a0).cross(db) / det, t = (b0 - a0).cross(da) / det;
  return s > 0 && s < 1 && t > 0 && t < 1;
}

TEST(Polygons, CrossingAgreesWithASegmentSolve) {
  std::mt19937_64 rng(7);
  // Integer coordinates make touching and collinear cases common.
  std::uniform_int_distribution<int> coord(0, 6);
  // Braces fix the order of the two draws, x before y, so the sequence of points does not depend
  // on the compiler.
  auto pt = [&] { return Vec2{static_cast<double>(coord(rng)), static_cast<double>(coord(rng))}; };
  int crossings = 0;
  for (int n = 0; n < 3000; ++n) {
    std::vector<Vec2> a{pt(), pt(), pt()}, b{pt(), pt(), pt(), pt()};
    bool want = false;
    for (std::size_t i = 0; i < a.size(); ++i)
      for (std::size_t j = 0; j < b.size(); ++j)
        want = want || segments_cross(a[i], a[(i + 1) % a.size()], b[j], b[(j + 1) % b.size()]);
    crossings += want;
    ASSERT_EQ(polygons_cross(a, b, false), want) << n;
  }
  // Guards the test itself: if the random shapes hardly crossed, agreement would prove little.
  EXPECT_GT(crossings, 300);
  // A polygon without points has no edges and so crosses nothing.
  EXPECT_FALSE(polygons_cross({}, std::vector<Vec2>{{0, 0}, {1, 1}}, false));
  // Adjacent edges of one polygon meet at their shared corner and are skipped.
  const std::vector<Vec2> bow{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
  // The edges (0, 0) to (2, 2) and (2, 0) to (0, 2) are not neighbours and cross at (1, 1).
  EXPECT_TRUE(polygons_cross(bow, bow, true));
  const std::vector<Vec2> sq{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  EXPECT_FALSE(polygons_cross(sq, sq, true));
}

TEST(Polygons, SelfCrossingAgreesWithAllPairs) {
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> coord(0, 40);
  int crossing = 0;
  for (int n = 0; n < 300; ++n) {
    const std::size_t k = 3 + n % 40;
    std::vector<Vec2> poly;
    // The second modulo squeezes the heights into 2 to 21 values. Flat bands make overlapping and
    // collinear edges frequent, and tall ones give ordinary crossings.
    for (std::size_t i = 0; i < k; ++i) poly.push_back({double(coord(rng)), double(coord(rng) % (2 + n % 20))});
    bool want = false;
    // An edge is not tested against itself, its successor or its predecessor. In a triangle this
    // leaves no pair at all, so the expected answer there is false.
    for (std::size_t i = 0; i < k; ++i)
      for (std::size_t j = 0; j < k; ++j)
        if (j != i && j != (i + 1) % k && i != (j + 1) % k)
          want = want || segments_cross(poly[i], poly[(i + 1) % k], poly[j], poly[(j + 1) % k]);
    crossing += want;
    ASSERT_EQ(polygons_cross(poly, poly, true), want) << n;
  }
  // Together the two bounds require both answers to occur among the 300 polygons.
  EXPECT_GT(crossing, 50);
  EXPECT_LT(crossing, 300);
}

TEST(Polygons, EvenOddInside) {
  // A U shape: a 3 by 3 square with a slot 1 wide and 2 high cut from the top, so its area is 9 -
  // 2 = 7. The point (1.5, 2) is in the slot, within the bounding box but outside the polygon, and
  // (1.5, 0.5) is in the base below it.
  const std::vector<Vec2> u{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  EXPECT_TRUE(point_in_polygon({0.5, 2}, u));
  EXPECT_FALSE(point_in_polygon({1.5, 2}, u));
  EXPECT_TRUE(point_in_polygon({1.5, 0.5}, u));
  EXPECT_FALSE(point_in_polygon({4, 0.5}, u));
  EXPECT_DOUBLE_EQ(signed_area(u), 7.0);
}

}  // namespace

namespace {

TEST(Seg2, PlacedOnAFrameTracesStartToEnd) {
  const Frame f = Frame::new_({1, -2, 3}, {1, 1, 1}, {0, 0, 1});
  const auto place = [&f](Vec2 p) { return f.o + p.x * f.x + p.y * f.y; };
  // The knots run from 2 to 5 with an inner knot at 3, so the curve's own parameter differs from
  // the fraction 0 to 1 that eval takes.
  const auto spline = Spline2::new_(2, {2, 2, 2, 3, 5, 5, 5}, std::vector<Vec2>{{0, 0}, {1, 2}, {3, 2}, {4, 0}}, {1, 2, 1, 1});
  ASSERT_TRUE(spline);
  const Seg2 segs[] = {Seg2::line({1, 1}, {4, 5}), Seg2::arc({1, 1}, 2, 0.5, -2.0), Seg2::spline(*spline)};
  for (const Seg2& s : segs) {
    const auto placed = s.to_curve(f);
    for (double t : {0.0, 0.25, 1.0}) {
      const cadkernel::math::Vec3 want = place(s.eval(t));
      // Maps the fraction linearly onto the curve's range. The range may run downwards: the arc
      // goes from 0.5 to -1.5, so t = 0.25 is the angle 0.
      const cadkernel::math::Vec3 got = placed.curve.eval(placed.t0 + t * (placed.t1 - placed.t0));
      EXPECT_LT(got.distance(want), 1e-12);
    }
  }
  const auto line = segs[0].to_curve(f);
  EXPECT_EQ(line.t0, 0.0);
  // The line covers (3, 4), and its range ends at the length 5, so its parameter measures
  // distance.
  EXPECT_DOUBLE_EQ(line.t1, 5.0);
  const auto arc = segs[1].to_curve(f);
  EXPECT_EQ(arc.t0, 0.5);
  EXPECT_EQ(arc.t1, -1.5);
  // A clockwise arc keeps the frame's normal; its direction lies in t1 being smaller than t0, not
  // in a flipped circle.
  EXPECT_EQ(arc.curve.as<cadkernel::geom::curve::Curve::Circle>()->f.z, f.z);
  const auto sp = segs[2].to_curve(f);
  EXPECT_EQ(sp.t0, 2.0);
  EXPECT_EQ(sp.t1, 5.0);
}

}  // namespace
