// Top edges of a 12 × 12 × 20 box filleted and chamfered up to half its width, where the blends of opposite
// edges meet on the top, against the closed form of the body; prisms over polygons with an incircle blended up to
// its radius, where every top edge's blend meets at its centre, and past it refused naming a size that builds; a
// loft of squares blended over its top and down its leaning edges against the rolling ball's and the chamfer
// planes' bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "blend_fixture.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"
#include "support/convex.hpp"
#include "support/profiles.hpp"

namespace {

using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::support::expect_volume;
using cadkernel::topo::Solid;

namespace blend = cadkernel::ops::blend;

// Which top edges are blended: across y (the edges at y = 0 and y = 12) and across x.
struct Top {
  bool y0, x12, y12, x0;
  const char* name;
};

// The box (12 wide in x, wide in y, 20 high) with the top slab of height s blended: at height h into the slab the
// blend stands in by s − w from each blended edge, w = √(s² − h²) for a fillet and s − h for a chamfer, so the
// slab's section is (wide − a·(s − w)) × (12 − b·(s − w)), a and b the blended edges across y and across x; its
// integral takes ∫w dh (πs²/4, s²/2) and ∫w² dh (2s³/3, s³/3).
double closed_form(const Top& t, double s, bool fillet, double wide = 12) {
  const double a = (t.y0 ? 1 : 0) + (t.y12 ? 1 : 0), b = (t.x0 ? 1 : 0) + (t.x12 ? 1 : 0);
  const double ca = wide - a * s, cb = 12 - b * s;
  const double w1 = fillet ? PI * s * s / 4 : s * s / 2, w2 = fillet ? 2 * s * s * s / 3 : s * s * s / 3;
  return 12 * wide * (20 - s) + ca * cb * s + (a * cb + b * ca) * w1 + a * b * w2;
}

// The listed top edges of the box 12 by wide.
std::vector<std::size_t> edges_of(const Solid& s, const Top& t, bool reversed, double wide = 12) {
  std::vector<std::size_t> out;
  if (t.y0) out.push_back(blend_fixture::edge_near(s, {6, 0, 20}));
  if (t.x12) out.push_back(blend_fixture::edge_near(s, {12, wide / 2, 20}));
  if (t.y12) out.push_back(blend_fixture::edge_near(s, {6, wide, 20}));
  if (t.x0) out.push_back(blend_fixture::edge_near(s, {0, wide / 2, 20}));
  if (reversed) std::reverse(out.begin(), out.end());
  return out;
}

cadkernel::Result<Solid> made(const Solid& box, const std::vector<std::size_t>& edges, double s, bool fillet) {
  return fillet ? blend::fillet(box, edges, s) : blend::chamfer(box, edges, s);
}

// The size a refusal names: "a size of X or less".
double named_size(const std::string& message) {
  const auto at = message.find("a size of ");
  if (at == std::string::npos) return NAN;
  return std::strtod(message.c_str() + at + 10, nullptr);
}

// Every size up to half the width, and past it by rounding, builds the closed form's body, in either edge order;
// past half by more than rounding all four are refused.
TEST(BoxTopBlends, UpToHalfTheWidthTheClosedFormsBody) {
  const Solid box = blend_fixture::box({0, 0, 0}, {12, 12, 20});
  const std::vector<Top> tops{{true, false, true, false, "two parallel"},
                              {true, true, false, false, "two adjacent"},
                              {true, true, true, false, "three"},
                              {true, true, true, true, "four"}};
  for (const Top& top : tops)
    for (const bool fillet : {true, false})
      for (const bool reversed : {false, true})
        for (const double s : {6 - 1e-3, 6 - 1e-4, 6 - 2e-5, 6 - 1e-5, 6 - 1e-6, 6 - 1e-9, 6.0, 6 + 1e-9}) {
          const std::string what =
              fmt::format("{} {} {}{}", top.name, fillet ? "fillet" : "chamfer", s, reversed ? " reversed" : "");
          const auto edges = edges_of(box, top, reversed);
          const auto body = made(box, edges, s, fillet);
          ASSERT_TRUE(body.has_value()) << what << ": " << body.error().message();
          expect_volume(*body, closed_form(top, s, fillet), what);
          // At half the width four blends meet at the apex: four round faces or four triangles, the four sides
          // and the bottom.
          if (top.x0 && s == 6.0) {
            EXPECT_EQ(body->faces.size(), 9u) << what;
          }
        }
  for (const bool fillet : {true, false}) {
    const auto past = made(box, edges_of(box, tops[3], false), 6.01, fillet);
    EXPECT_FALSE(past.has_value()) << (fillet ? "fillet" : "chamfer");
  }
}

// On a 12 × 20 top the four blends at half the narrow width leave a ridge 8 long between them.
TEST(BoxTopBlends, LongTopUpToHalfItsWidthLeavesARidge) {
  const Solid box = blend_fixture::box({0, 0, 0}, {12, 20, 20});
  const Top four{true, true, true, true, "four"};
  for (const bool fillet : {true, false})
    for (const double s : {6 - 1e-4, 6 - 1e-5, 6 - 1e-6, 6 - 1e-9, 6.0, 6 + 1e-9}) {
      const auto body = made(box, edges_of(box, four, false, 20), s, fillet);
      ASSERT_TRUE(body.has_value()) << s << ": " << body.error().message();
      expect_volume(*body, closed_form(four, s, fillet, 20), fmt::format("{} {}", fillet ? "fillet" : "chamfer", s));
    }
}

// A prism 10 high over a polygon with an incircle of radius ρ (its corners counter-clockwise), its top edges
// blended by s ≤ ρ: at height h into the top slab each blend stands in by s − w from its edge (w as for the box),
// which leaves the polygon drawn in by that much, similar to the top about the incircle's centre: its area
// A·(1 − (s − w)/ρ)². At s = ρ all the blends meet at that centre.
struct Incircled {
  const char* name;
  std::vector<cadkernel::math::Vec2> corners;
  double rho, area;
  static Incircled regular(const char* name, int n, double rho) {
    std::vector<cadkernel::math::Vec2> c;
    const double out = rho / std::cos(PI / n);
    for (int i = 0; i < n; ++i)
      c.push_back({out * std::cos(PI / 2 + 2 * PI * i / n), out * std::sin(PI / 2 + 2 * PI * i / n)});
    return {name, c, rho, n * std::tan(PI / n) * rho * rho};
  }
  // Any triangle has one: ρ = 2A / perimeter.
  static Incircled triangle(const char* name, std::vector<cadkernel::math::Vec2> c) {
    const double area = ((c[1] - c[0]).x * (c[2] - c[0]).y - (c[1] - c[0]).y * (c[2] - c[0]).x) / 2;
    const double perimeter = (c[1] - c[0]).length() + (c[2] - c[1]).length() + (c[0] - c[2]).length();
    return {name, c, 2 * area / perimeter, area};
  }
  Solid prism() const {
    std::vector<cadkernel::profile::Seg2> segs;
    for (std::size_t i = 0; i < corners.size(); ++i)
      segs.push_back(cadkernel::profile::Seg2::line(corners[i], corners[(i + 1) % corners.size()]));
    return *cadkernel::ops::sweep::extrude(
        *cadkernel::profile::Profile::new_(cadkernel::math::Frame{}, std::move(segs), {}), 10);
  }
  std::vector<std::size_t> top(const Solid& prism, bool reversed) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const auto m = (corners[i] + corners[(i + 1) % corners.size()]) * 0.5;
      out.push_back(blend_fixture::edge_near(prism, {m.x, m.y, 10}));
    }
    if (reversed) std::reverse(out.begin(), out.end());
    return out;
  }
  double volume(double s, bool fillet) const {
    const double t = rho - s;
    const double w1 = fillet ? PI * s * s / 4 : s * s / 2, w2 = fillet ? 2 * s * s * s / 3 : s * s * s / 3;
    return area * ((10 - s) + (t * t * s + 2 * t * w1 + w2) / (rho * rho));
  }
};

std::vector<Incircled> incircled() {
  return {Incircled::regular("equilateral triangle", 3, 3),
          Incircled::triangle("scalene triangle", {{0, 0}, {9, 0}, {2, 6}}), Incircled::regular("pentagon", 5, 3),
          Incircled::regular("hexagon", 6, 3)};
}

// Up to the incircle's radius every size builds the closed form's body, in either edge order: at half of it
// and more a pentagon's and a hexagon's blends reach across the middles of the edges beside them (the body once
// came out with those edges left sharp), and at the radius itself the blends meet at the centre, one round or
// bevel per edge on the sides. Chamfers within rounding of the radius build too (they were once refused for the
// sliver of the top they leave): the top's sliver left out, the bevels meeting at their common point.
TEST(BoxTopBlends, TopsWithAnIncircleUpToItsRadius) {
  for (const Incircled& shape : incircled()) {
    const Solid prism = shape.prism();
    const double rho = shape.rho;
    for (const bool fillet : {true, false})
      for (const bool reversed : {false, true}) {
        std::vector<double> sizes{0.5 * rho, 0.9 * rho, rho};
        if (!fillet) sizes.insert(sizes.end(), {rho - 5e-7, rho - 1e-8, rho + 1e-8, rho + 5e-7});
        for (const double s : sizes) {
          const std::string what =
              fmt::format("{} {} {}{}", shape.name, fillet ? "fillet" : "chamfer", s, reversed ? " reversed" : "");
          const auto body = made(prism, shape.top(prism, reversed), s, fillet);
          ASSERT_TRUE(body.has_value()) << what << ": " << body.error().message();
          expect_volume(*body, shape.volume(s, fillet), what);
          // No sliver of the top is kept.
          if (std::abs(s - rho) <= 1e-8) {
            EXPECT_EQ(body->faces.size(), 2 * shape.corners.size() + 1) << what;
          }
        }
      }
  }
}

// Past the radius by more than rounding, and fillets just short of it (a sliver of the top left, which the
// booleans cannot hold where the rounds meet almost flat), are refused naming a size that builds the closed
// form's body.
TEST(BoxTopBlends, TopsWithAnIncircleRefusedPastItNameASizeThatBuilds) {
  for (const Incircled& shape : incircled()) {
    const Solid prism = shape.prism();
    const auto top = shape.top(prism, false);
    for (const bool fillet : {true, false}) {
      std::vector<double> sizes{shape.rho + 2e-3, shape.rho + 0.5};
      if (fillet) sizes.push_back(shape.rho - 1e-7);
      for (const double s : sizes) {
        const std::string what = fmt::format("{} {} {}", shape.name, fillet ? "fillet" : "chamfer", s);
        const auto body = made(prism, top, s, fillet);
        ASSERT_FALSE(body.has_value()) << what << ": volume " << cadkernel::support::volume(*body);
        const double named = named_size(body.error().message());
        ASSERT_TRUE(named < std::min(s, shape.rho) && named > 0.9 * shape.rho)
            << what << ": " << body.error().message();
        const auto smaller = made(prism, top, named, fillet);
        ASSERT_TRUE(smaller.has_value()) << what << " at " << named << ": " << smaller.error().message();
        expect_volume(*smaller, shape.volume(named, fillet), fmt::format("{} at {}", what, named));
      }
    }
  }
}

// A triangle's top edges filleted by any size up to its inradius, upright or turned: the closed form's body
// (edge by edge, a scalene triangle's later rounds, sectioned at the middles of the edges the rounds before them
// leave, fell off the top well short of the radius and were refused). Just short of the radius the top left is
// too narrow to hold: closed where that keeps the volume, else refused naming sizes that build.
TEST(BoxTopBlends, TriangleTopsFilletedUpToTheInradius) {
  std::mt19937_64 rng(88);
  const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * ((rng() >> 11) * 0x1p-53); };
  std::vector<Incircled> shapes{Incircled::triangle("scalene", {{0, 0}, {9, 0}, {2, 6}}),
                                Incircled::triangle("obtuse", {{0, 0}, {12, 0}, {1, 1.5}})};
  for (int k = 0; k < 6; ++k) {
    std::vector<cadkernel::math::Vec2> c{
        {uniform(-6, 0), uniform(-6, 0)}, {uniform(1, 8), uniform(-6, 1)}, {uniform(-4, 6), uniform(2, 8)}};
    if ((c[1] - c[0]).x * (c[2] - c[0]).y < (c[1] - c[0]).y * (c[2] - c[0]).x) std::swap(c[1], c[2]);
    shapes.push_back(Incircled::triangle("random", c));
  }
  const cadkernel::math::Transform turn =
      cadkernel::math::Transform::rotation({1, 2, 3}, Vec3{1, 2, 3}.unit(), 0.7);
  for (const Incircled& shape : shapes) {
    const double rho = shape.rho;
    for (const bool turned : {false, true}) {
      Solid prism = shape.prism();
      const auto top = shape.top(prism, turned);
      if (turned) prism = prism.transformed(turn);
      for (const double f : {0.05, 0.5, 0.9, 0.99, 0.999, 0.99999, 1 - 1e-9, 1.0, 1 + 1e-9}) {
        const double s = f * rho;
        std::string what = shape.name;
        for (const auto& c : shape.corners) what += fmt::format(" ({}, {})", c.x, c.y);
        what += fmt::format(" at {}{}", s, turned ? " turned" : "");
        const auto body = blend::fillet(prism, top, s);
        ASSERT_TRUE(body.has_value()) << what << ": " << body.error().message();
        expect_volume(*body, shape.volume(std::min(s, rho), true), what);
        // Top, three rounds, three sides and the bottom; at the radius the top is gone.
        EXPECT_EQ(body->faces.size(), f > 1 - 1e-6 ? 7u : 8u) << what;
      }
      // 1e-7 short the top left is too narrow, and closing it moves the volume by more than its precision.
      const auto sliver = blend::fillet(prism, top, rho - 1e-7);
      ASSERT_FALSE(sliver.has_value()) << shape.name;
      const std::string message = sliver.error().message();
      for (const char* named : {"a size of ", "one of "}) {
        const auto at = message.find(named);
        ASSERT_NE(at, std::string::npos) << message;
        const double size = std::strtod(message.c_str() + at + std::string(named).size(), nullptr);
        ASSERT_TRUE(size > rho - 1e-5 && size < rho + 1e-12) << message;
        const auto built = blend::fillet(prism, top, size);
        ASSERT_TRUE(built.has_value()) << shape.name << " at " << size << ": " << built.error().message();
        expect_volume(*built, shape.volume(std::min(size, rho), true), fmt::format("{} at {}", shape.name, size));
      }
    }
  }
}

// Fillets of every top edge of the pentagon and the hexagon just short of the inradius: the rounds meet on the top
// along the edges of a small polygon like it, and cut in turn leave a sliver past the last edge, where the lines of
// the edges beside it meet, which that edge's round meets almost flat (at 0.998 of the radius the boolean once kept
// the sliver as lying on the round, failed, and the edges whose middles the rounds beside them took away were left
// to those rounds: the hexagon came out 2.7% too big). Each size builds the closed form's body, or, where the top
// left is under 4e-4 across, is refused for the sliver, naming a size that builds.
TEST(BoxTopBlends, TopsWithAnIncircleJustShortOfItsRadius) {
  const struct {
    double fraction;
    bool builds;
  } rows[] = {{0.99, true},    {0.995, true},  {0.998, true},   {0.999, true},    {0.9993, true},  {0.9995, true},
              {0.9998, true},  {0.9999, true}, {0.99995, true}, {0.99998, false}, {0.99999, false}};
  for (const Incircled& shape : incircled()) {
    if (shape.corners.size() < 5) continue;
    const Solid prism = shape.prism();
    const auto top = shape.top(prism, false);
    for (const auto& row : rows) {
      const double s = row.fraction * shape.rho;
      const std::string what = fmt::format("{} fillet {}", shape.name, s);
      const auto body = made(prism, top, s, true);
      if (row.builds) {
        ASSERT_TRUE(body.has_value()) << what << ": " << body.error().message();
        expect_volume(*body, shape.volume(s, true), what);
        continue;
      }
      ASSERT_FALSE(body.has_value()) << what << ": volume " << cadkernel::support::volume(*body);
      EXPECT_NE(body.error().message().find("almost flat"), std::string::npos) << what << ": " << body.error().message();
      const double named = named_size(body.error().message());
      ASSERT_TRUE(named < s && named > 0.999 * shape.rho) << what << ": " << body.error().message();
      const auto smaller = made(prism, top, named, true);
      ASSERT_TRUE(smaller.has_value()) << what << " at " << named << ": " << smaller.error().message();
      expect_volume(*smaller, shape.volume(named, true), fmt::format("{} at {}", what, named));
    }
  }
}

// The crossed blends of a box's four top edges at half the width, a hexagon's top edges blended at its inradius
// and a triangle's near it give the same bits on one worker as spread.
TEST(BoxTopBlends, SameBitsOnOneWorker) {
  const Solid box = blend_fixture::box({0, 0, 0}, {12, 12, 20});
  const Incircled hexagon = Incircled::regular("hexagon", 6, 3);
  const Solid prism = hexagon.prism();
  const Incircled scalene = Incircled::triangle("scalene", {{0, 0}, {9, 0}, {2, 6}});
  const Solid wedge = scalene.prism();
  // The box's crossed pairs, the hexagon's six blends each alone, meeting at the centre, and a triangle's top
  // (its fillet from the closed description) near its inradius.
  const struct {
    const Solid& body;
    std::vector<std::size_t> edges;
    double size;
  } rows[] = {{box, edges_of(box, {true, true, true, true, "four"}, false), 6},
              {prism, hexagon.top(prism, false), 3},
              {wedge, scalene.top(wedge, false), 2.2}};
  for (const auto& row : rows)
    for (const bool fillet : {true, false}) {
      const auto text_of = [&] {
        const auto body = made(row.body, row.edges, row.size, fillet);
        EXPECT_TRUE(body.has_value()) << body.error().display();
        return body ? cadkernel::io::native::write(*body) : body.error().display();
      };
      const std::string spread = text_of();
      const cadkernel::par::OnCallingThread here;
      EXPECT_EQ(text_of(), spread) << row.edges.size() << " edges, " << (fillet ? "fillet" : "chamfer");
    }
}

// With an upright edge filleted too its corner is the ball's: the four-edge body less the upright's spandrel
// below the slab and, in the corner's cube, the ball's eighth (πs³/6) in place of the crossing (2s³/3).
TEST(BoxTopBlends, FourTopEdgesAndAnUprightAtHalfTheWidth) {
  const Solid box = blend_fixture::box({0, 0, 0}, {12, 12, 20});
  const Top four{true, true, true, true, "four"};
  auto edges = edges_of(box, four, false);
  edges.push_back(blend_fixture::edge_near(box, {0, 0, 10}));
  for (const double s : {5.99, 6 - 1e-5, 6.0}) {
    const auto body = blend::fillet(box, edges, s);
    ASSERT_TRUE(body.has_value()) << s << ": " << body.error().message();
    const double want =
        closed_form(four, s, true) - blend_fixture::spandrel(s) * (20 - s) - (2 * s * s * s / 3 - PI * s * s * s / 6);
    expect_volume(*body, want, fmt::format("{}", s));
  }
}

// The loft of squares, half side 10 at z = 0 to 6 at z = 20: its sides x + kz ≤ 10 (k = 0.2) and the like, their
// outward normals (±1, 0, k)/s and (0, ±1, k)/s, s = √(1 + k²).
struct SquareLoft {
  double a0 = 10, a1 = 6, h = 20;
  double k() const { return (a0 - a1) / h; }
  double s() const { return std::sqrt(1 + k() * k()); }
  Solid body() const {
    using cadkernel::support::centred_square;
    using cadkernel::support::profile_on;
    return *cadkernel::ops::freeform::loft(
        std::vector{profile_on(cadkernel::math::Frame{}, centred_square(a0)),
                    profile_on(cadkernel::math::Frame{Vec3{0, 0, h}}, centred_square(a1))});
  }
  // The four top edges and the four leaning ones, then the four bottom ones when asked.
  std::vector<std::size_t> edges(const Solid& body, bool bottom, bool reversed) const {
    std::vector<std::size_t> out;
    for (const double side : {1.0, -1.0}) {
      out.push_back(blend_fixture::edge_near(body, {side * a1, 0, h}));
      out.push_back(blend_fixture::edge_near(body, {0, side * a1, h}));
      for (const double other : {1.0, -1.0})
        out.push_back(blend_fixture::edge_near(body, {side * (a0 + a1) / 2, other * (a0 + a1) / 2, h / 2}));
    }
    for (const double side : {1.0, -1.0})
      if (bottom) {
        out.push_back(blend_fixture::edge_near(body, {side * a0, 0, 0}));
        out.push_back(blend_fixture::edge_near(body, {0, side * a0, 0}));
      }
    if (reversed) std::reverse(out.begin(), out.end());
    return out;
  }
  // The size at which the top's fillets meet at its centre: the ball's centre plane z = h − r meets the sides'
  // offsets x + kz = a0 − rs at x = a1 − r(s − k).
  double shut() const { return a1 / (s() - k()); }

  // The rolling ball's body: every point within r of the inner body Q, the loft with its faces moved in by r
  // (convex, so Steiner's pieces: Q, a slab r deep on each face, a wedge about each edge, a ball's sector at each
  // corner). Q's half side at height z is q(z) = a0 − rs − kz, from z = r (the bottom blended) to h − r.
  // With the bottom edges sharp Q runs down past z = 0 and its pieces are cut there: the side slabs by the
  // plane (a face's point at height z moved out by t along the normal rises by tk/s), the leaning wedges (their
  // sector's mean rise), the top's pieces all above.
  double fillet_volume(double r, bool bottom) const {
    const double kk = k(), ss = s(), zt = h - r, zb = bottom ? r : 0;
    const auto q = [&](double z) { return a0 - r * ss - kk * z; };
    const auto simpson = [](auto g, double a, double b) { return (b - a) / 6 * (g(a) + 4 * g((a + b) / 2) + g(b)); };
    const Vec3 up{0, 0, 1}, nx = Vec3{1, 0, kk}.unit(), ny = Vec3{0, 1, kk}.unit();
    const double top_turn = std::acos(up.dot(nx)), lean_turn = std::acos(nx.dot(ny));
    const double lean = std::sqrt(1 + 2 * kk * kk);  // length of a leaning edge per unit of height
    const auto square = [&](double z) { return 4 * q(z) * q(z); };
    const double core = simpson(square, zb, zt);
    const double top = square(zt) * r + 4 * 2 * q(zt) * top_turn * r * r / 2;
    if (bottom) {
      const double sides = 4 * ss * simpson([&](double z) { return 2 * q(z); }, zb, zt) * r;
      const double foot = square(zb) * r + 4 * 2 * q(zb) * (PI - top_turn) * r * r / 2;
      return core + top + sides + foot + 4 * (zt - zb) * lean * lean_turn * r * r / 2 + 4 * PI * r * r * r / 3;
    }
    const double sides =
        4 * simpson([&](double t) { return ss * simpson([&](double z) { return 2 * q(z); }, -t * kk / ss, zt); }, 0, r);
    // A leaning wedge: the sector (angle lean_turn) at each point of the edge from below to z = zt, cut where the
    // point's height plus the sector point's rise is 0: the sector's area times zt, plus its first moment of rise
    // (2/3 r³ sin(φ/2) times the bisector's rise), over the edge's rise per length.
    const double wedges =
        4 * lean * (zt * lean_turn * r * r / 2 + 2.0 / 3 * r * r * r * std::sin(lean_turn / 2) * (nx + ny).unit().z);
    // A top corner's sector of the ball: the solid angle of the cone of the three normals there.
    const double omega = 2 * std::atan2(std::abs(up.dot(nx.cross(ny))), 1 + up.dot(nx) + nx.dot(ny) + ny.dot(up));
    return core + top + sides + wedges + 4 * omega * r * r * r / 3;
  }

  // The four top edges alone filleted, mitred where they meet: at height z the section is the square of half
  // side a0 − kz, or above the round's contact with the sides (z1 = zc + rk/s, zc = h − r the round's axis) that
  // of half side xc + √(r² − (z − zc)²), xc = q(zc) the axis's offset from the middle.
  double top_fillet_volume(double r) const {
    const double kk = k(), zc = h - r, xc = a0 - r * s() - kk * zc, u1 = r * kk / s(), z1 = zc + u1;
    const auto area = [&](double z) { return 4 * (a0 - kk * z) * (a0 - kk * z); };
    // ∫√(r² − u²) du.
    const auto arc = [&](double u) { return (u * std::sqrt(r * r - u * u) + r * r * std::asin(u / r)) / 2; };
    const double low = z1 / 6 * (area(0) + 4 * area(z1 / 2) + area(z1));
    return low +
           4 * (xc * xc * (r - u1) + 2 * xc * (arc(r) - arc(u1)) + (2 * r * r * r / 3 - r * r * u1 + u1 * u1 * u1 / 3));
  }

  // The chamfer planes' body: the loft's half-spaces and, for each blended edge, the plane through the lines d
  // off the edge on either face, square to the edge.
  double chamfer_volume(double d, bool bottom, bool leaning = true) const {
    const double kk = k();
    std::vector<std::pair<Vec3, double>> faces{{{0, 0, 1}, h}, {{0, 0, -1}, 0}};
    for (const Vec3 n : {Vec3{1, 0, kk}, Vec3{-1, 0, kk}, Vec3{0, 1, kk}, Vec3{0, -1, kk}})
      faces.push_back({n.unit(), a0 / n.length()});
    std::vector<std::pair<Vec3, double>> halves = faces;
    const auto bevel = [&](std::size_t i, std::size_t j) {
      const auto& [n1, c1] = faces[i];
      const auto& [n2, c2] = faces[j];
      const Vec3 e = n1.cross(n2).unit();
      const double g = n1.dot(n2), det = 1 - g * g;
      const Vec3 o = n1 * ((c1 - g * c2) / det) + n2 * ((c2 - g * c1) / det);  // on the edge's line
      Vec3 w1 = e.cross(n1), w2 = e.cross(n2);
      if (w1.dot(n2) > 0) w1 = -w1;
      if (w2.dot(n1) > 0) w2 = -w2;
      Vec3 m = e.cross(w1 - w2).unit();
      if (m.dot(n1 + n2) < 0) m = -m;
      halves.push_back({m, m.dot(o + w1 * d)});
    };
    for (std::size_t i = 2; i < 6; ++i) bevel(0, i);
    for (const auto& [i, j] : {std::pair{2, 4}, {2, 5}, {3, 4}, {3, 5}})
      if (leaning) bevel(i, j);
    if (bottom)
      for (std::size_t i = 2; i < 6; ++i) bevel(1, i);
    return cadkernel::support::convex_volume(halves);
  }
};

// Blends of the top and leaning edges, and of all twelve. The fillets leave the top a square of half side
// a1 − r(s − k), shrinking to the centre at shut(): up to within a sliver of it the body is the rolling ball's,
// past it refused. From d = 5.89 one leaning edge's chamfer plane reaches across the middle of the top edges
// beside it (the body once came out with those left sharp, 7% too large); the top's chamfers meet at its centre
// at d = 6, past which they are refused naming a size whose body is the planes' own.
TEST(BoxTopBlends, LoftOfSquaresBlendedOverItsTop) {
  const SquareLoft loft;
  const Solid body = loft.body();
  for (const bool fillet : {true, false}) {
    const std::vector<double> built =
        fillet ? std::vector{5.0, 6.5, 7.3, loft.shut() - 1e-5} : std::vector{5.5, 5.89, 5.95, 6 - 1e-4};
    const std::vector<double> past = fillet ? std::vector{loft.shut() + 1e-3, 7.5} : std::vector{6 + 1e-3, 6.5, 7.5};
    for (const bool bottom : {false, true}) {
      const auto want = [&](double s) {
        return fillet ? loft.fillet_volume(s, bottom) : loft.chamfer_volume(s, bottom);
      };
      for (const bool reversed : {false, true}) {
        const auto edges = loft.edges(body, bottom, reversed);
        for (const double s : built) {
          const std::string what = fmt::format("{} of {} edges, {}{}", fillet ? "fillet" : "chamfer", edges.size(), s,
                                               reversed ? " reversed" : "");
          const auto blended = made(body, edges, s, fillet);
          ASSERT_TRUE(blended.has_value()) << what << ": " << blended.error().message();
          expect_volume(*blended, want(s), what);
        }
      }
      const auto edges = loft.edges(body, bottom, false);
      for (const double s : past) {
        const std::string what = fmt::format("{} of {} edges, {}", fillet ? "fillet" : "chamfer", edges.size(), s);
        const auto blended = made(body, edges, s, fillet);
        ASSERT_FALSE(blended.has_value())
            << what << ": volume " << cadkernel::support::volume(*blended) << " for " << want(s);
        if (fillet) continue;
        const double named = named_size(blended.error().message());
        ASSERT_TRUE(named < 6 && named > 3) << what << ": " << blended.error().message();
        const auto smaller = made(body, edges, named, fillet);
        ASSERT_TRUE(smaller.has_value()) << what << " at " << named << ": " << smaller.error().message();
        expect_volume(*smaller, want(named), fmt::format("{} at {}", what, named));
      }
    }
  }
}

// The four top edges alone: the pairs of opposite edges' blends cross over the top up to where they meet at its
// centre (fillets at shut(), chamfers at d = 6), past which they are refused naming a size that builds; just
// short of it the fillets leave a face too small for the booleans, which they would close to a point (the body
// once came out 5e-9 of its volume short), refused too.
TEST(BoxTopBlends, LoftOfSquaresTopEdgesAlone) {
  const SquareLoft loft;
  const Solid body = loft.body();
  const auto all = loft.edges(body, false, false);
  const std::vector<std::size_t> top{all[0], all[1], all[4], all[5]};
  for (const bool fillet : {true, false}) {
    const double shut = fillet ? loft.shut() : 6;
    const auto want = [&](double s) {
      return fillet ? loft.top_fillet_volume(s) : loft.chamfer_volume(s, false, false);
    };
    for (const double s : {5.0, shut - 1e-3, shut - 1e-6, shut, shut + 1e-9}) {
      const std::string what = fmt::format("{} {}", fillet ? "fillet" : "chamfer", s);
      const auto made_ = made(body, top, s, fillet);
      ASSERT_TRUE(made_.has_value()) << what << ": " << made_.error().message();
      expect_volume(*made_, want(s), what);
      if (s == shut) {
        EXPECT_EQ(made_->faces.size(), 9u) << what;
      }
    }
    std::vector<double> refused{shut + 1e-3};
    if (fillet) refused.push_back(shut - 3e-7);
    for (const double s : refused) {
      const std::string what = fmt::format("{} {}", fillet ? "fillet" : "chamfer", s);
      const auto past = made(body, top, s, fillet);
      ASSERT_FALSE(past.has_value()) << what << ": volume " << cadkernel::support::volume(*past) << " for " << want(s);
      const double named = named_size(past.error().message());
      ASSERT_TRUE(named < std::min(s, shut) && named > shut - 0.01) << what << ": " << past.error().message();
      const auto smaller = made(body, top, named, fillet);
      ASSERT_TRUE(smaller.has_value()) << what << " at " << named << ": " << smaller.error().message();
      expect_volume(*smaller, want(named), fmt::format("{} at {}", what, named));
    }
  }
}

}  // namespace

