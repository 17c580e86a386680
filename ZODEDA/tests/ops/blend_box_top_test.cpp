// Top edges of a 12 × 12 × 20 box filleted and chamfered up to half its width, where the blends of opposite
// edges meet on the top, against the closed form of the body; where they close a triangle's top the refusal
// names a size that builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "blend_fixture.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"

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

// A prism on an equilateral triangle of inradius 3, 10 high, its top edges blended at the inradius: the blends
// meet at the top's middle. A fillet is refused naming a size whose body agrees with the closed form (the top's
// section at height h into the slab the triangle of inradius 3 − (s − w), of area 3√3 times its square), and so
// is a chamfer just under it; a chamfer at it is the prism cut by the three bevel planes, a pyramid on the prism.
TEST(BoxTopBlends, TriangleTopClosedAtItsInradiusNamesASizeThatBuilds) {
  using cadkernel::math::Vec2;
  using cadkernel::profile::Seg2;
  const double q = 3 * std::sqrt(3.0);
  const std::vector<Vec2> pts{{0, 6}, {-q, -3}, {q, -3}};
  std::vector<Seg2> segs;
  for (std::size_t i = 0; i < 3; ++i) segs.push_back(Seg2::line(pts[i], pts[(i + 1) % 3]));
  const Solid prism = *cadkernel::ops::sweep::extrude(
      *cadkernel::profile::Profile::new_(cadkernel::math::Frame{}, std::move(segs), {}), 10);
  std::vector<std::size_t> top;
  for (const Vec2 m : {Vec2{q / 2, 1.5}, Vec2{0, -3}, Vec2{-q / 2, 1.5}})
    top.push_back(blend_fixture::edge_near(prism, {m.x, m.y, 10}));
  const auto closed_form = [&](double named, bool fillet) {
    const double t = 3 - named;
    const double w1 = fillet ? PI * named * named / 4 : named * named / 2;
    const double w2 = fillet ? 2 * named * named * named / 3 : named * named * named / 3;
    return 3 * std::sqrt(3.0) * (9 * (10 - named) + t * t * named + 2 * t * w1 + w2);
  };
  for (const bool fillet : {true, false})
    for (const double s : {3.0, 3 - 1e-7}) {
      const auto body = made(prism, top, s, fillet);
      if (!fillet && s == 3.0) {
        ASSERT_TRUE(body.has_value()) << s << ": " << body.error().message();
        expect_volume(*body, closed_form(s, false), fmt::format("chamfer at {}", s));
        continue;
      }
      ASSERT_FALSE(body.has_value()) << s;
      const double named = named_size(body.error().message());
      ASSERT_TRUE(named < s && named > 2.99) << body.error().message();
      const auto smaller = made(prism, top, named, fillet);
      ASSERT_TRUE(smaller.has_value()) << named << ": " << smaller.error().message();
      expect_volume(*smaller, closed_form(named, fillet), fmt::format("{} at {}", fillet ? "fillet" : "chamfer", named));
    }
}

// The crossed blends of the four top edges at half the width give the same bits on one worker as spread.
TEST(BoxTopBlends, SameBitsOnOneWorker) {
  const Solid box = blend_fixture::box({0, 0, 0}, {12, 12, 20});
  const auto edges = edges_of(box, {true, true, true, true, "four"}, false);
  for (const bool fillet : {true, false}) {
    const auto text_of = [&] {
      const auto body = made(box, edges, 6, fillet);
      EXPECT_TRUE(body.has_value()) << body.error().display();
      return body ? cadkernel::io::native::write(*body) : body.error().display();
    };
    const std::string spread = text_of();
    const cadkernel::par::OnCallingThread here;
    EXPECT_EQ(text_of(), spread) << (fillet ? "fillet" : "chamfer");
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

}  // namespace
