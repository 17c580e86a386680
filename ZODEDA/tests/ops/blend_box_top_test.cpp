// Top edges of a 12 × 12 × 20 box filleted and chamfered up to half its width, where the blends of opposite
// edges meet on the top, against the closed form of the body; the sizes refused name one that builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/ops/blend.hpp"
#include "cadkernel/topo.hpp"
#include "blend_fixture.hpp"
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

// The box with the top slab of height s blended: at height h into the slab the blend stands in by s − w from
// each blended edge, w = √(s² − h²) for a fillet and s − h for a chamfer, so the slab's section is
// (12 − a·(s − w)) × (12 − b·(s − w)), a and b the blended edges across y and across x; its integral takes
// ∫w dh (πs²/4, s²/2) and ∫w² dh (2s³/3, s³/3).
double closed_form(const Top& t, double s, bool fillet) {
  const double a = (t.y0 ? 1 : 0) + (t.y12 ? 1 : 0), b = (t.x0 ? 1 : 0) + (t.x12 ? 1 : 0);
  const double ca = 12 - a * s, cb = 12 - b * s;
  const double w1 = fillet ? PI * s * s / 4 : s * s / 2, w2 = fillet ? 2 * s * s * s / 3 : s * s * s / 3;
  return 144 * (20 - s) + ca * cb * s + (a * cb + b * ca) * w1 + a * b * w2;
}

std::vector<std::size_t> edges_of(const Solid& s, const Top& t, bool reversed) {
  std::vector<std::size_t> out;
  if (t.y0) out.push_back(blend_fixture::edge_near(s, {6, 0, 20}));
  if (t.x12) out.push_back(blend_fixture::edge_near(s, {12, 6, 20}));
  if (t.y12) out.push_back(blend_fixture::edge_near(s, {6, 12, 20}));
  if (t.x0) out.push_back(blend_fixture::edge_near(s, {0, 6, 20}));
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

// Every size up to and just past half the width either builds the closed form's body or is refused naming a
// size that does; well short of half it builds. Past half by more than rounding all four are refused.
TEST(BoxTopBlends, UpToHalfTheWidthTheBodyOrARefusalNamingASizeThatBuilds) {
  const Solid box = blend_fixture::box({0, 0, 0}, {12, 12, 20});
  const std::vector<Top> tops{{true, false, true, false, "two parallel"},
                              {true, true, false, false, "two adjacent"},
                              {true, true, true, false, "three"},
                              {true, true, true, true, "four"}};
  for (const Top& top : tops)
    for (const bool fillet : {true, false})
      for (const bool reversed : {false, true})
        for (const double s : {6 - 1e-3, 6 - 1e-4, 6 - 2e-5, 6 - 1e-5, 6 - 1e-6, 6 - 1e-9, 6.0, 6 + 1e-9}) {
          const std::string what = fmt::format("{} {} {}{}", top.name, fillet ? "fillet" : "chamfer", s,
                                               reversed ? " reversed" : "");
          const auto edges = edges_of(box, top, reversed);
          const auto body = made(box, edges, s, fillet);
          if (body) {
            expect_volume(*body, closed_form(top, s, fillet), what);
            continue;
          }
          EXPECT_GT(s, 6 - 1.5e-5) << what << ": " << body.error().message();
          EXPECT_TRUE(top.x0) << what << ": " << body.error().message();
          const double named = named_size(body.error().message());
          ASSERT_TRUE(named < s && named > 5.99) << what << ": " << body.error().message();
          const auto smaller = made(box, edges, named, fillet);
          ASSERT_TRUE(smaller.has_value()) << what << " at " << named << ": " << smaller.error().message();
          expect_volume(*smaller, closed_form(top, named, fillet), what + " at the named size");
        }
  for (const bool fillet : {true, false}) {
    const auto past = made(box, edges_of(box, tops[3], false), 6.01, fillet);
    EXPECT_FALSE(past.has_value()) << (fillet ? "fillet" : "chamfer");
  }
}

}  // namespace
