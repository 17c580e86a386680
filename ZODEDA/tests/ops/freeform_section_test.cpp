// Sections and frames of lofts and sweeps: station counts, transported frames against the analytic
// rotation-minimising frame of a plane curve, rotations, mitres, runs, turned sections and segment curves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/freeform/section.hpp"
#include "cadkernel/profile.hpp"

namespace {

using cadkernel::Error;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Seg2;
using cadkernel::profile::Spline2;
namespace ff = cadkernel::ops::freeform;
using ff::Section;
using cadkernel::math::PI;

// The arc runs from (r, 0, 0) to (0, r, 0) and sets off along +y.
NurbsCurve quarter_circle(double r) { return *NurbsCurve::from_circle_arc(Frame{}, r, 0.0, PI / 2); }

// A square, an arc and a rational spline, so every segment kind is turned and placed.
std::vector<std::pair<Seg2, std::uint64_t>> mixed_loop() {
  const Vec2 ctrl[] = {{2, 2}, {1, 3}, {-1, 2.5}, {-2, 2}};
  // The unequal weights make the spline truly rational. It starts at (2, 2), where the arc ends,
  // and stops at (-2, 2), where the last line begins, so the four segments close into a loop.
  auto spline = Spline2::new_(3, {0, 0, 0, 0, 1, 1, 1, 1}, ctrl, {1, 2, 0.5, 1});
  EXPECT_TRUE(spline.has_value());
  return {{Seg2::line({-2, -2}, {2, -2}), 10},
          {Seg2::arc({2, 0}, 2, -PI / 2, PI), 11},
          {Seg2::spline(*spline), 12},
          {Seg2::line({-2, 2}, {-2, -2}), 13}};
}

Section section_at(Vec3 origin, Vec3 z, std::vector<std::pair<Seg2, std::uint64_t>> segs = {}) {
  // An empty list stands for the mixed loop, so a caller can't ask for a section without segments
  // through this helper.
  if (segs.empty()) segs = mixed_loop();
  // The x direction is a fixed hint that isn't square to z in general; z must not be parallel to
  // (1, 0.3, 0), or the hint gives no x axis.
  return Section::on_frame(Frame::new_(origin, z, {1, 0.3, 0}), std::move(segs));
}

// Success maps to the empty string, so the tables can write an accepted case as "" and compare it
// like a refusal.
std::string message_of(const cadkernel::Result<std::vector<Frame>>& r) { return r ? "" : r.error().message(); }

TEST(SweepStations, CountsDistinctKnotSpans) {
  const std::vector<double> ten = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9};
  std::vector<double> ten_with_twins = ten;
  // The twin goes in right after the knot 2 and before 3, which keeps the list sorted. It lies
  // 5e-13 from its neighbour and must not count as a span of its own.
  ten_with_twins.insert(ten_with_twins.begin() + 6, 2 + 5e-13);
  struct Case {
    std::vector<double> knots;
    std::size_t count;
  };
  // The counts fit two stations for each distinct span with a floor of eight: nine spans give 18
  // and six give 12, while one or two spans, or no knots, give 8.
  const std::vector<Case> cases = {
      {{}, 8},
      {{0, 0, 0, 0, 1, 1, 1, 1}, 8},
      {{0, 0, 0.5, 1, 1}, 8},
      {ten, 18},
      {ten_with_twins, 18},
      {{0, 0, 1, 2, 3, 4, 5, 6, 6}, 12},
  };
  for (const auto& c : cases) EXPECT_EQ(ff::sweep_station_count(c.knots), c.count) << c.knots.size();
}

TEST(SweepFrames, StartFrameMustSitOnThePathAlongItsTangent) {
  const auto path = NurbsCurve::from_line({0, 0, 0}, {0, 0, 30});
  const std::string refused = "the profile plane must start the path, facing along its tangent";
  struct Case {
    Frame start;
    std::string message;
  };
  // The cases bracket two tolerances. An origin 5e-6 off the path's start passes and 2e-5 doesn't;
  // a tilt of 0.0009 radians passes and 0.002 doesn't. A frame facing backwards is refused even
  // though it lies on the same line.
  const std::vector<Case> cases = {
      {Frame{}, ""},
      {Frame{{5e-6, 0, 0}}, ""},
      {Frame{{2e-5, 0, 0}}, refused},
      {Frame::new_({}, {std::sin(0.0009), 0, std::cos(0.0009)}, {1, 0, 0}), ""},
      {Frame::new_({}, {std::sin(0.002), 0, std::cos(0.002)}, {1, 0, 0}), refused},
      {Frame::new_({}, {0, 0, -1}, {1, 0, 0}), refused},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(ff::sweep_frames(c.start, path)), c.message) << c.start.o.x;

  // Both control points coincide, so the curve has no length and no tangent. The start frame sits
  // on that point, and the message has to blame the path instead of the frame.
  const auto point = NurbsCurve::new_(1, {0, 0, 1, 1}, {{1, 1, 1}, {1, 1, 1}}, {1, 1});
  ASSERT_TRUE(point.has_value());
  EXPECT_EQ(message_of(ff::sweep_frames(Frame{{1, 1, 1}}, *point)), "degenerate path");
}

TEST(SweepFrames, OneSpanGivesNineFramesAndAStraightPathKeepsTheXAxis) {
  const auto path = NurbsCurve::from_line({0, 0, 0}, {0, 0, 30});
  // The x axis is turned away from the world axes, so a frame rebuilt from a default direction
  // would show up in the comparison below.
  const Frame start = Frame::new_({}, {0, 0, 1}, {0.6, 0.8, 0});
  const auto frames = ff::sweep_frames(start, path);
  ASSERT_TRUE(frames.has_value()) << frames.error().message();
  // Eight stations divide the path into eight equal steps, and both ends get a frame, hence nine.
  ASSERT_EQ(frames->size(), 9u);
  // The comparison is exact: the first frame is the caller's start frame, not one recomputed from
  // the path.
  EXPECT_EQ(frames->front(), start);
  for (std::size_t i = 0; i < frames->size(); ++i) {
    EXPECT_LT((*frames)[i].x.distance(start.x), 1e-15) << i;
    EXPECT_LT((*frames)[i].o.distance({0, 0, 30.0 * static_cast<double>(i) / 8}), 1e-12) << i;
  }
}

// On a plane curve the rotation-minimising frame keeps the plane's normal as a fixed axis: a start frame whose
// x axis is that normal keeps it at every station, and the frame's z follows the tangent.
TEST(SweepFrames, PlaneCurveKeepsItsNormalAsTheXAxis) {
  const Vec3 pts[] = {{0, 0, 0}, {10, 0, 0}, {15, 8, 0}, {12, 20, 0}, {0, 25, 0}, {-10, 18, 0}};
  const auto path = NurbsCurve::interpolate(pts, 3);
  ASSERT_TRUE(path.has_value());
  // The z axis is taken from the path's own tangent, because sweep_frames refuses a start frame
  // that doesn't face along it.
  const Frame start = Frame::new_({}, *path->tangent(path->t0()), {0, 0, 1});
  const auto frames = ff::sweep_frames(start, *path);
  ASSERT_TRUE(frames.has_value()) << frames.error().message();
  EXPECT_EQ(frames->size(), ff::sweep_station_count(path->knots) + 1);
  // Frame 0 is the start frame itself, so the checks begin with the first transported one.
  for (std::size_t i = 1; i < frames->size(); ++i) {
    // Stations are evenly spaced in the curve's parameter, not in arc length: frame i of n lies at
    // t0 + (t1 - t0) · i / (n - 1).
    const double t = path->t0() + (path->t1() - path->t0()) * static_cast<double>(i) / static_cast<double>(frames->size() - 1);
    EXPECT_LT((*frames)[i].x.distance({0, 0, 1}), 1e-12) << i;
    EXPECT_LT((*frames)[i].z.distance(*path->tangent(t)), 1e-12) << i;
    EXPECT_LT((*frames)[i].o.distance(path->point(t)), 1e-12) << i;
  }
}

TEST(CentrelineFrames, StartFrameAndPlaneCurve) {
  // The start x axis follows the perpendicular rule: T × x-axis, or T × y-axis once |T.x| ≥ 0.9.
  const auto up = NurbsCurve::from_line({1, 2, 3}, {1, 2, 13});
  const auto f_up = ff::centreline_frames(up, std::vector<double>{0.0});
  ASSERT_TRUE(f_up.has_value());
  // With T = (0, 0, 1), |T.x| is 0, so x = T × (1, 0, 0) = (0, 1, 0).
  EXPECT_LT((*f_up)[0].x.distance({0, 1, 0}), 1e-15);
  EXPECT_LT((*f_up)[0].o.distance({1, 2, 3}), 1e-15);
  const auto along_x = NurbsCurve::from_line({0, 0, 0}, {10, 0, 0});
  const auto f_x = ff::centreline_frames(along_x, std::vector<double>{0.0, 0.5});
  ASSERT_TRUE(f_x.has_value());
  // Here T is (1, 0, 0), and T × x-axis would vanish. The other branch gives T × (0, 1, 0) = (0,
  // 0, 1).
  EXPECT_LT((*f_x)[0].x.distance({0, 0, 1}), 1e-15);
  EXPECT_LT((*f_x)[1].x.distance({0, 0, 1}), 1e-15);
  EXPECT_LT((*f_x)[1].o.distance({5, 0, 0}), 1e-12);

  // A quarter circle in the x-y plane starts along y, so x = (0, 1, 0) × (1, 0, 0) = −z and stays there.
  const auto arc = quarter_circle(10);
  // Unlike sweep_frames, centreline_frames takes its parameters from the caller and returns one
  // frame for each, in the same order; the uneven spacing checks that they are used as given.
  const std::vector<double> params = {0.0, 0.25, 0.5, 1.0};
  const auto frames = ff::centreline_frames(arc, params);
  ASSERT_TRUE(frames.has_value());
  ASSERT_EQ(frames->size(), params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    EXPECT_LT((*frames)[i].x.distance({0, 0, -1}), 1e-12) << i;
    EXPECT_LT((*frames)[i].o.distance(arc.point(params[i])), 1e-12) << i;
    EXPECT_LT((*frames)[i].z.distance(*arc.tangent(params[i])), 1e-12) << i;
  }
  // Integrated from the start every time: the same request gives the same bits.
  EXPECT_EQ(*ff::centreline_frames(arc, params), *frames);

  const auto point = NurbsCurve::new_(1, {0, 0, 1, 1}, {{1, 1, 1}, {1, 1, 1}}, {1, 1});
  // The same zero-length curve as in the sweep test, but the message speaks of the centreline.
  EXPECT_EQ(message_of(ff::centreline_frames(*point, std::vector<double>{0.5})), "degenerate centreline");
}

TEST(RotationBetween, TurnsOneDirectionOntoTheOtherAboutTheirNormal) {
  EXPECT_EQ(ff::rotation_between({0, 0, 1}, {0, 0, 1}), Transform::identity());
  // Opposite directions have a zero cross product and so no single axis to turn about. The result
  // is the identity, which does not carry one onto the other, so a caller has to handle a reversal
  // itself.
  EXPECT_EQ(ff::rotation_between({0, 0, 1}, {0, 0, -1}), Transform::identity());
  // The fixed seed repeats the same pairs on each run with a given standard library. Normalised
  // Gaussian components spread the directions evenly over the sphere.
  std::mt19937_64 rng(230);
  std::normal_distribution<double> g;
  for (int i = 0; i < 200; ++i) {
    const Vec3 a = Vec3{g(rng), g(rng), g(rng)}.unit(), b = Vec3{g(rng), g(rng), g(rng)}.unit();
    const Transform r = ff::rotation_between(a, b);
    EXPECT_LT(r.apply(a).distance(b), 1e-12);
    // Many rigid turns carry a onto b. Keeping a × b fixed as well singles out the one about their
    // common normal, with no added twist.
    EXPECT_LT(r.apply(a.cross(b)).distance(a.cross(b)), 1e-12);
    EXPECT_TRUE(r.is_rigid(1e-12));
    EXPECT_EQ(r.t, Vec3{});
  }
}

TEST(MiterNormal, HalvesTheTurnAndRefusesFoldingBack) {
  const auto right = ff::miter_normal({1, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(right.has_value());
  // The plane's normal is the unit bisector of the two directions, and the second value is the
  // cosine of half the turn: 90 degrees gives (1, 1, 0) / √2 and cos 45°.
  EXPECT_LT(right->first.distance(Vec3{1, 1, 0}.unit()), 1e-15);
  EXPECT_NEAR(right->second, std::cos(PI / 4), 1e-15);
  struct Case {
    double turn_degrees;
    bool folds;
  };
  // The limit lies between the two close cases: a turn of 179.8 degrees leaves a half-angle cosine
  // of about 0.0017 and passes, while 179.9 leaves about 0.0009 and is refused. A straight path is
  // a valid joint with cosine 1.
  for (const Case c : {Case{0, false}, Case{90, false}, Case{179.8, false}, Case{179.9, true}, Case{180, true}}) {
    const double a = c.turn_degrees * PI / 180;
    const auto m = ff::miter_normal({1, 0, 0}, {std::cos(a), std::sin(a), 0});
    EXPECT_EQ(!m.has_value(), c.folds) << c.turn_degrees;
    if (m) {
      EXPECT_NEAR(m->second, std::cos(a / 2), 1e-12) << c.turn_degrees;
    } else {
      EXPECT_EQ(m.error(), Error::invalid_input("the sweep path folds back on itself"));
    }
  }
}

TEST(SplitRuns, RunsOfAtMost32SpansOverlappingByThree) {
  const auto run_of = [](std::size_t n) {
    std::vector<Section> s(n);
    // Each section carries its index as the z of its placement, so that it can still be recognised
    // after split_runs has divided and copied the list.
    for (std::size_t i = 0; i < n; ++i) s[i].placement.t = {0, 0, static_cast<double>(i)};
    return ff::split_runs(std::move(s));
  };
  const auto index = [](const Section& s) { return static_cast<std::size_t>(s.placement.t.z); };

  // 33 sections have 32 spans between them, the most one run may hold, so nothing is split and no
  // section is a margin.
  const auto one = run_of(33);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].size(), 33u);
  for (const auto& s : one[0]) EXPECT_FALSE(s.margin);

  // One section more makes 33 spans and forces a split. The cores are 0 to 17 and 17 to 33; adding
  // three margin sections at the inner ends gives runs 0 to 20 (21 sections) and 14 to 33 (20
  // sections).
  const auto two = run_of(34);
  ASSERT_EQ(two.size(), 2u);
  ASSERT_EQ(two[0].size(), 21u);
  ASSERT_EQ(two[1].size(), 20u);
  for (const auto& s : two[0]) EXPECT_EQ(s.margin, index(s) >= 18) << index(s);
  for (const auto& s : two[1]) EXPECT_EQ(s.margin, index(s) <= 16) << index(s);
  EXPECT_EQ(index(two[1].front()), 14u);
  EXPECT_EQ(index(two[1].back()), 33u);

  // Cores tile the sections, neighbours share one boundary section, margins stay within three.
  for (std::size_t n = 2; n < 200; ++n) {
    const auto runs = run_of(n);
    std::size_t next_core = 0;
    for (const auto& run : runs) {
      std::vector<std::size_t> core;
      for (const auto& s : run)
        if (!s.margin) core.push_back(index(s));
      ASSERT_FALSE(core.empty()) << n;
      EXPECT_EQ(core.front(), next_core) << n;
      EXPECT_LE(core.back() - core.front(), 32u) << n;
      // The size matches the index range, so no section is missing or repeated inside a core.
      EXPECT_EQ(core.size(), core.back() - core.front() + 1) << n;
      EXPECT_LE(core.front() - index(run.front()), 3u) << n;
      EXPECT_LE(index(run.back()) - core.back(), 3u) << n;
      // The next core must begin with the section this one ended on, not the one after it, so that
      // adjoining runs meet at a common boundary.
      next_core = core.back();
    }
    EXPECT_EQ(next_core, n - 1) << n;
  }
}

// Turning a section over moves none of its points: the centre, every edge curve and every space curve stay.
TEST(SectionTurnedOver, KeepsEveryPointInSpace) {
  const Section s = section_at({3, -1, 7}, {0.2, -0.5, 1});
  const auto curves = s.curves();
  ASSERT_TRUE(curves.has_value());
  const std::size_t k = s.segments.size();
  // Both settings flip the normal; the flag decides whether the segments are also listed and
  // traversed backwards.
  for (const bool reverse : {false, true}) {
    const Section t = s.turned_over(reverse);
    ASSERT_TRUE(t.plane.has_value());
    EXPECT_LT(t.normal().distance(-s.normal()), 1e-15);
    EXPECT_LT(t.centroid().distance(s.centroid()), 1e-12) << reverse;
    const auto turned_curves = t.curves();
    ASSERT_TRUE(turned_curves.has_value());
    for (std::size_t j = 0; j < k; ++j) {
      // With four segments and reverse set, new segment 0 is old segment 3. The tag has to move
      // with its segment, or faces built from it would be misnamed.
      const std::size_t o = reverse ? k - 1 - j : j;
      EXPECT_EQ(t.segments[j].second, s.segments[o].second);
      const auto a = s.edge_curve(o), b = t.edge_curve(j);
      ASSERT_TRUE(a && b);
      const auto& ca = (*curves)[o];
      const auto& cb = (*turned_curves)[j];
      for (const double f : {0.0, 0.3, 0.5, 1.0}) {
        // A reversed segment is traversed from its old end, so the point at 0.3 on the new curve
        // is the one at 0.7 on the old.
        const double g = reverse ? 1.0 - f : f;
        const Vec3 pa = a->curve.eval(a->t0 + g * (a->t1 - a->t0));
        EXPECT_LT(b->curve.eval(b->t0 + f * (b->t1 - b->t0)).distance(pa), 1e-12) << reverse << " " << j << " " << f;
        EXPECT_LT(cb.point(cb.t0() + f * (cb.t1() - cb.t0())).distance(ca.point(ca.t0() + g * (ca.t1() - ca.t0()))),
                  1e-12);
      }
    }
  }
}

// Space curves run from each segment's start to its end (a clockwise arc built the other way and reversed),
// and the planar edge curves are the exact line, circle and spline through the same points.
TEST(SegmentCurve, RunsFromStartToEndUnderAnyLinearPlacement) {
  Transform shear = ff::frame_transform(Frame::new_({1, 2, 3}, {0, 0.6, 0.8}, {1, 0, 0}));
  shear.r[0][1] += 0.4;  // a mitre-like shear: not rigid
  // The arc starts at 60 degrees and sweeps by -2 radians, so it runs clockwise. The two segments
  // don't join into a loop, as they are examined one at a time.
  const Section s = section_at({1, 2, 3}, {0, 0.6, 0.8},
                               {{Seg2::arc({0, 0}, 3, PI / 3, -2.0), 1}, {Seg2::line({1, 1}, {4, -2}), 2}});
  for (const Transform& t : {s.placement, shear}) {
    for (const auto& [seg, tag] : s.segments) {
      const auto c = ff::segment_curve(seg, t);
      ASSERT_TRUE(c.has_value());
      for (const double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const Vec2 p = seg.eval(f);
        const Vec3 expected = t.apply({p.x, p.y, 0});
        // Lines and arcs are parameterised differently; compare with the nearest curve point.
        const double u = c->closest_param(expected);
        EXPECT_LT(c->point(u).distance(expected), 1e-12) << tag << " " << f;
      }
      // The nearest-point check above would also pass for a curve running backwards. These end
      // checks are what fix the direction.
      EXPECT_LT(c->point(c->t0()).distance(t.apply({seg.start().x, seg.start().y, 0})), 1e-12) << tag;
      EXPECT_LT(c->point(c->t1()).distance(t.apply({seg.end().x, seg.end().y, 0})), 1e-12) << tag;
    }
  }
  const auto edge = s.edge_curve(0);
  ASSERT_TRUE(edge.has_value());
  EXPECT_TRUE(edge->curve.as<cadkernel::geom::curve::Curve::Circle>());
  // A circle's own parameter grows anticlockwise, so the clockwise arc is expressed by a range
  // that decreases from t0 to t1. Code using the edge must not assume t0 < t1.
  EXPECT_GT(edge->t0, edge->t1);
  Section mitred = s;
  // Without a plane, and with a sheared placement under which the arc is no longer circular, the
  // edge curve comes back as a NURBS curve instead of an exact circle.
  mitred.plane.reset();
  mitred.placement = shear;
  const auto nurbs_edge = mitred.edge_curve(0);
  ASSERT_TRUE(nurbs_edge.has_value());
  EXPECT_TRUE(nurbs_edge->curve.as<cadkernel::geom::curve::Curve::Nurbs>());
  EXPECT_LT(nurbs_edge->curve.eval(nurbs_edge->t1).distance(shear.apply({3 * std::cos(PI / 3 - 2), 3 * std::sin(PI / 3 - 2), 0})),
            1e-12);
  // An arc of 2 radians has separate ends, while a full turn returns to its start; the shear moves
  // both ends alike and so changes neither answer.
  EXPECT_FALSE(ff::is_closed(*ff::segment_curve(s.segments[0].first, shear)));
  EXPECT_TRUE(ff::is_closed(*ff::segment_curve(Seg2::arc({0, 0}, 1, 0, 2 * PI), shear)));
}

TEST(Section, MisuseIsAnInternalError) {
  const Section s = section_at({0, 0, 0}, {0, 0, 1});
  // The mixed loop has segments 0 to 3, so 4 is the first index out of range.
  EXPECT_THROW((void)s.edge_curve(4), base::InternalError);
  Section without_plane = s;
  // turned_over needs the section's plane, which a mitred section lacks; calling it there throws
  // instead of returning an error result.
  without_plane.plane.reset();
  EXPECT_THROW((void)without_plane.turned_over(true), base::InternalError);
}

TEST(SectionParams, ChordLengthsOfTheCentresAndCoincidentSections) {
  // The sections share one shape and orientation, so their centres are as far apart as their
  // origins: 1, then 5 from the offset (0, 3, 4). The middle parameter is therefore 1 / (1 + 5).
  std::vector<Section> s = {section_at({0, 0, 0}, {0, 0, 1}), section_at({0, 0, 1}, {0, 0, 1}),
                            section_at({0, 3, 5}, {0, 0, 1})};
  const auto t = ff::section_params(s);
  ASSERT_TRUE(t.has_value());
  ASSERT_EQ(t->size(), 3u);
  EXPECT_EQ((*t)[0], 0.0);
  EXPECT_NEAR((*t)[1], 1.0 / 6.0, 1e-15);
  // The last parameter is compared exactly, so it must be 1 itself and not a sum that rounds close
  // to it.
  EXPECT_EQ((*t)[2], 1.0);
  // With three identical sections the total chord length is zero and there is nothing to divide
  // by, so the call returns an error.
  s[1] = s[0];
  s[2] = s[0];
  EXPECT_EQ(ff::section_params(s).error(), Error::invalid_input("coincident sections"));
}

}  // namespace
