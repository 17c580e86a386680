// The STEP reader against the STEP writer: random names, curves and surfaces written and read back give
// what was written.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/step_read.hpp"
#include "support/numbers.hpp"

namespace {

namespace step = cadkernel::io::step;
namespace rd = cadkernel::io::step_read;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;

// Puts the writer's lines between the keywords of a DATA section and hands that text to the
// reader. A failed scan is recorded without stopping the test, and a default Reader comes back in
// its place.
rd::Reader scan(const step::Writer& w) {
  auto r = rd::Reader::scan("DATA;\n" + w.out + "ENDSEC;\n", cadkernel::control::Control{});
  EXPECT_TRUE(r) << r.error().message();
  return r ? std::move(*r) : rd::Reader{};
}

// One generator stands behind every draw, so a draw added or moved changes the values that come
// after it. The tests seed it with fixed numbers, but the standard distributions may still give
// other values under another standard library.
struct Random {
  std::mt19937 rng;
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  Vec3 vec(double s) { return {uniform(-s, s), uniform(-s, s), uniform(-s, s)}; }
  // The two directions are drawn neither unit length nor perpendicular; Frame::new_ has to make
  // the axes from them.
  Frame frame() { return Frame::new_(vec(100.0), vec(1.0), vec(1.0)); }
  // Builds a clamped knot vector of count + degree + 1 values. For degree 2 and count 4 that is
  // three zeros, one inner knot and three equal end knots, 7 in all. Steps of at least 0.1 keep
  // the inner knots distinct and rising.
  std::vector<double> knots(std::size_t degree, std::size_t count) {
    std::vector<double> k(degree + 1, 0.0);
    double t = 0.0;
    // The sum stands on the left because the unsigned count - degree - 1 would wrap round for a
    // count below degree + 1.
    for (std::size_t i = 0; i + degree + 1 < count; ++i) k.push_back(t += uniform(0.1, 1.0));
    k.insert(k.end(), degree + 1, t + uniform(0.1, 1.0));
    return k;
  }
};

using cadkernel::support::expect_near;
void expect_frame(const Frame& a, const Frame& b) {
  expect_near(a.o, b.o, 0.0);
  // The placement re-normalises its axes: a few ulps.
  expect_near(a.x, b.x, 4e-15);
  expect_near(a.y, b.y, 4e-15);
  expect_near(a.z, b.z, 4e-15);
}

// Joining up to eight pieces also makes escapes across a join: a lone backslash followed by X2
// spells the start of one. Zero pieces gives the empty name.
TEST(StepRoundTrip, Names) {
  // Texts full of what STEP strings must escape, and of what looks like an escape.
  const std::vector<std::string> pieces = {"a", "Z", "\\", "'", "''", "X", "X2", "\\X\\E9", "\\X2\\00E9\\X0\\",
                                           "\\S\\", "\\P", "A\\", "\n", "\t", "\x01", "\x7f", "é", "€", "😀",
                                           " ", ";", ")", "/*", "*/", "$"};
  Random rnd{std::mt19937(7)};
  for (int n = 0; n < 300; ++n) {
    std::string name;
    for (int k = rnd.integer(0, 8); k > 0; --k) name += pieces[rnd.integer(0, static_cast<int>(pieces.size()) - 1)];
    // The parentheses turn the quoted text into an argument list with one entry, which is what the
    // lexer is asked for below.
    const std::string text = "(" + step::quoted(name) + ")";
    rd::Lexer lx(text);
    const auto args = lx.args();
    // This check and the next two are ASSERTs because the lines after them dereference what they
    // test.
    ASSERT_TRUE(args) << text << ": " << args.error().message();
    ASSERT_EQ(args->size(), 1u);
    ASSERT_TRUE((*args)[0].as<rd::Arg::Str>()) << text;
    EXPECT_EQ((*args)[0].as<rd::Arg::Str>()->s, name) << text;
  }
}

TEST(StepRoundTrip, Curves) {
  Random rnd{std::mt19937(11)};
  for (int n = 0; n < 40; ++n) {
    step::Writer w;
    const Curve line = Curve::Line{rnd.vec(100.0), rnd.vec(1.0).unit()};
    const Curve circle = Curve::Circle{rnd.frame(), rnd.uniform(0.1, 50.0)};
    // The two ranges meet at 5.0, so the first size is never smaller than the second.
    const Curve ellipse = Curve::Ellipse{rnd.frame(), rnd.uniform(5.0, 50.0), rnd.uniform(0.1, 5.0)};
    const std::size_t degree = static_cast<std::size_t>(rnd.integer(2, 5));
    // A clamped spline needs at least degree + 1 control points. When the draw adds 0 there is no
    // inner knot and the curve is a single span.
    const std::size_t count = degree + 1 + static_cast<std::size_t>(rnd.integer(0, 6));
    std::vector<Vec3> ctrl;
    std::vector<double> weights;
    // Even rounds use random positive weights and odd rounds use weights of 1.0, so both rational
    // and plain splines are covered.
    const bool rational = n % 2 == 0;
    for (std::size_t i = 0; i < count; ++i) {
      ctrl.push_back(rnd.vec(50.0));
      weights.push_back(rational ? rnd.uniform(0.2, 3.0) : 1.0);
    }
    const NurbsCurve nc = NurbsCurve::new_(degree, rnd.knots(degree, count), ctrl, weights).value();
    // Braced initialisers run left to right, so ids follow the order line, circle, ellipse, spline
    // that the reads below index by. The spline is copied into its shared pointer, which leaves nc
    // for the final comparison.
    const std::size_t ids[4] = {w.curve(line, 0, 1, 0.1), w.curve(circle, 0, 1, 0.1), w.curve(ellipse, 0, 1, 0.1),
                                w.curve(Curve::Nurbs{std::make_shared<const NurbsCurve>(nc)}, 0, 1, 0.1)};
    // The scan takes the writer's text as it stands now, so everything to be read back must be
    // written before this line.
    const rd::Reader r = scan(w);

    const Curve l = r.curve(ids[0], 1.0).value();
    expect_near(l.as<Curve::Line>()->o, line.as<Curve::Line>()->o, 0.0);
    expect_near(l.as<Curve::Line>()->d, line.as<Curve::Line>()->d, 1e-15);
    const Curve c = r.curve(ids[1], 1.0).value();
    expect_frame(c.as<Curve::Circle>()->f, circle.as<Curve::Circle>()->f);
    // Radii are compared with ==, since they are written and read as plain numbers and, unlike the
    // axes, not normalised again.
    EXPECT_EQ(c.as<Curve::Circle>()->r, circle.as<Curve::Circle>()->r);
    const Curve e = r.curve(ids[2], 1.0).value();
    expect_frame(e.as<Curve::Ellipse>()->f, ellipse.as<Curve::Ellipse>()->f);
    EXPECT_EQ(e.as<Curve::Ellipse>()->a, ellipse.as<Curve::Ellipse>()->a);
    EXPECT_EQ(e.as<Curve::Ellipse>()->b, ellipse.as<Curve::Ellipse>()->b);
    // Shortest round-trip numbers: the free-form curve comes back bit for bit.
    const Curve b = r.curve(ids[3], 1.0).value();
    ASSERT_TRUE(b.as<Curve::Nurbs>());
    EXPECT_EQ(*b.as<Curve::Nurbs>()->c, nc);
  }
}

TEST(StepRoundTrip, Surfaces) {
  Random rnd{std::mt19937(13)};
  for (int n = 0; n < 30; ++n) {
    step::Writer w;
    // The torus draws its first radius from 10 upwards and its second below 9, so the tube never
    // reaches the axis. The cone's last value takes both signs.
    const Surface kinds[5] = {Surface::Plane{rnd.frame()}, Surface::Cylinder{rnd.frame(), rnd.uniform(0.1, 50.0)},
                              Surface::Cone{rnd.frame(), rnd.uniform(0.1, 50.0), rnd.uniform(-1.4, 1.4)},
                              Surface::Sphere{rnd.frame(), rnd.uniform(0.1, 50.0)},
                              Surface::Torus{rnd.frame(), rnd.uniform(10.0, 50.0), rnd.uniform(0.1, 9.0)}};
    // Degrees and counts are drawn separately for u and v, so the net is often not square and a
    // swap of the two directions would show.
    const std::size_t du = static_cast<std::size_t>(rnd.integer(1, 4)), dv = static_cast<std::size_t>(rnd.integer(1, 4));
    const std::size_t nu = du + 1 + static_cast<std::size_t>(rnd.integer(0, 3));
    const std::size_t nv = dv + 1 + static_cast<std::size_t>(rnd.integer(0, 3));
    cadkernel::geom::nurbs::surface::Net net(nu);
    cadkernel::geom::nurbs::surface::WeightNet weights(nu);
    for (std::size_t i = 0; i < nu; ++i)
      for (std::size_t j = 0; j < nv; ++j) {
        net[i].push_back(rnd.vec(50.0));
        weights[i].push_back(n % 2 ? rnd.uniform(0.2, 3.0) : 1.0);
      }
    const NurbsSurface ns = NurbsSurface::new_(du, dv, rnd.knots(du, nu), rnd.knots(dv, nv), net, weights).value();
    std::vector<std::size_t> ids;
    // The five kinds go first and the free-form surface last, so ids[0] to ids[4] match kinds and
    // ids[5] is the spline.
    for (const Surface& s : kinds) ids.push_back(w.surface(s));
    ids.push_back(w.surface(Surface::Nurbs{std::make_shared<const NurbsSurface>(ns)}));
    const rd::Reader r = scan(w);

    for (std::size_t k = 0; k < 5; ++k) {
      const auto got = r.surface(ids[k], {}, nullptr).value();
      EXPECT_FALSE(got.second);
      EXPECT_EQ(got.first.kind.index(), kinds[k].kind.index());
      // Same frame and sizes: points at the same parameters agree.
      for (const auto& [u, v] : {std::pair{0.3, 0.2}, std::pair{-1.0, 0.7}, std::pair{2.5, -0.4}})
        expect_near(got.first.eval(u, v), kinds[k].eval(u, v), 1e-12);
    }
    const auto got = r.surface(ids[5], {}, nullptr).value();
    ASSERT_TRUE(got.first.as<Surface::Nurbs>());
    // This reference points into the surface that got shares ownership of, so got has to stay
    // alive while back is used.
    const NurbsSurface& back = *got.first.as<Surface::Nurbs>()->s;
    EXPECT_EQ(back.knots_u(), ns.knots_u());
    EXPECT_EQ(back.knots_v(), ns.knots_v());
    EXPECT_EQ(back.ctrl(), ns.ctrl());
    EXPECT_EQ(back.weights(), ns.weights());
  }
}

TEST(StepRoundTrip, PolylineAsDegreeOneSpline) {
  // The writer sends a polyline out as a degree-1 B-spline through samples of it; it reads back as a polyline.
  const std::vector<Vec3> pts{{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {3, 4, 12}};
  const Curve poly = Curve::Poly{std::make_shared<const cadkernel::geom::curve::PolyCurve>(
      cadkernel::geom::curve::PolyCurve::new_(pts, false, std::nullopt))};
  step::Writer w;
  // The segments are 3, 4 and 12 long, so 0 to 19 covers the whole chain.
  const std::size_t id = w.curve(poly, 0.0, 19.0, 0.01);
  const Curve back = scan(w).curve(id, 1.0).value();
  ASSERT_TRUE(back.as<Curve::Poly>());
  // Samples along the same segments: the same chain at every arc length.
  EXPECT_EQ(back.as<Curve::Poly>()->c->total(), 19.0);
  // Steps of 0.5 land on the corners too: i = 6 is arc length 3, i = 14 is 7 and i = 38 is the end
  // at 19.
  for (int i = 0; i <= 38; ++i) expect_near(back.eval(i * 0.5), poly.eval(i * 0.5), 1e-14);
}

}  // namespace
