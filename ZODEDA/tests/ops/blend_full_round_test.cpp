// Full rounds of rib tops: straight and tapered ribs against the corner-angle closed form, a rib running
// into a wall, and every refusal by its sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "blend_fixture.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::fillet_full_round;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::expect_valid;
using cadkernel::support::volume;
using cadkernel::topo::Solid;
using Set = std::vector<std::size_t>;

namespace prim = cadkernel::ops::primitives;
namespace boolean = cadkernel::ops::boolean;

using blend_fixture::box;
using blend_fixture::face_near;

// The closed polygon in the frame's plane extruded by h.
Solid prism(const Frame& f, std::vector<Vec2> pts, double h) {
  std::vector<Seg2> segs;
  for (std::size_t i = 0; i < pts.size(); ++i) segs.push_back(Seg2::line(pts[i], pts[(i + 1) % pts.size()]));
  return *cadkernel::ops::sweep::extrude(*Profile::new_(f, std::move(segs), {}), h);
}

// A rib 20 long along y, centred on x = 20, standing on z = 5 with half-widths foot and top, 10 high.
Solid rib(double foot, double top) {
  const Frame f = Frame::new_({0, 20, 0}, {0, -1, 0}, {1, 0, 0});
  return prism(f, {{20 - foot, 5}, {20 + foot, 5}, {20 + top, 15}, {20 - top, 15}}, 20);
}

Solid ribbed_plate(double foot, double top) { return *boolean::union_(box({0, 0, 0}, {40, 20, 5}), rib(foot, top)); }

// Picks side, top, side of the rib standing on x = 20 with its top at z = 15.
struct Picks {
  Set a;
  Set b;
  Set c;
};
Picks picks(const Solid& s, double foot, double top) {
  const double mid = 0.5 * (foot + top);
  return {{face_near(s, {20 - mid, 10, 10})}, {face_near(s, {20, 10, 15})}, {face_near(s, {20 + mid, 10, 10})}};
}

// Cross-section area the round takes off a symmetric rib: each top corner of interior angle φ holds a kite
// of tangent length l = the top's half-width less the sector of the round, ρ = l·tan(φ/2).
double round_loss(double foot, double top) {
  const double phi = std::acos(-(foot - top) / std::hypot(foot - top, 10.0));
  const double rho = top * std::tan(phi / 2);
  return 2 * (top * rho - rho * rho * (PI - phi) / 2);
}

TEST(FilletFullRound, RibsAgainstTheCornerAngleForm) {
  struct Case {
    double foot;
    double top;
  };
  for (const Case c : {Case{2, 2}, Case{3, 2}, Case{2.5, 1.5}}) {
    const std::string what = "rib " + std::to_string(c.foot) + " / " + std::to_string(c.top);
    const Solid s = ribbed_plate(c.foot, c.top);
    const Picks p = picks(s, c.foot, c.top);
    const auto r = fillet_full_round(s, p.a, p.b, p.c);
    ASSERT_TRUE(r.has_value()) << what << ": " << r.error().message();
    expect_valid(*r, what);
    const double expect = 4000 + (c.foot + c.top) * 10 * 20 - round_loss(c.foot, c.top) * 20;
    EXPECT_NEAR(volume(*r), expect, 1e-9 * expect) << what;
    // The picks the other way round give the same round.
    const auto back = fillet_full_round(s, p.c, p.b, p.a);
    ASSERT_TRUE(back.has_value()) << what;
    EXPECT_NEAR(volume(*back), expect, 1e-9 * expect) << what << " reversed";
  }
  // The figures quoted for the straight and the tapered rib, whose radius is 20 / (√101 − 1).
  EXPECT_NEAR(4800 - round_loss(2, 2) * 20, 4765.663706, 1e-6);
  EXPECT_NEAR(5000 - round_loss(3, 2) * 20, 4966.901449, 1e-6);
  EXPECT_NEAR(2 * std::tan(std::acos(-1 / std::sqrt(101.0)) / 2), 20 / (std::sqrt(101.0) - 1), 1e-12);
}

TEST(FilletFullRound, WallMaterialRestored) {
  const Solid s = *boolean::union_(
      *boolean::union_(box({0, 0, 0}, {40, 30, 5}), box({0, 20, 5}, {40, 30, 25})), rib(2, 2));
  const Picks p = picks(s, 2, 2);
  const auto r = fillet_full_round(s, p.a, p.b, p.c);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  expect_valid(*r, "rib into a wall");
  const double expect = 6000 + 8000 + 800 - round_loss(2, 2) * 20;
  EXPECT_NEAR(volume(*r), expect, 1e-9 * expect);
  EXPECT_NEAR(expect, 14765.663706, 1e-6);
}

TEST(FilletFullRound, Refusals) {
  const Solid s = ribbed_plate(2, 2);
  const Picks p = picks(s, 2, 2);
  const std::size_t plate_top = face_near(s, {5, 10, 5});
  // A second top 2e-5 above the rib's, on a disjoint block.
  const Solid offset = s.merged(box({50, 0, 0}, {55, 5, 15.00002}));
  const std::size_t high_top = face_near(offset, {52, 2, 15.00002});
  // The rib's top ends on a slope y = z + 5 that passes below the round's middle: no face there.
  const Solid slope = *boolean::union_(
      *boolean::union_(box({0, 0, 0}, {40, 30, 5}), prism(Frame::new_({}, {1, 0, 0}, {0, 1, 0}),
                                                           {{10, 5}, {30, 5}, {30, 25}}, 40)),
      rib(2, 2));
  const Picks sp = picks(slope, 2, 2);
  const Solid bossed = *boolean::union_(box({-10, -10, 0}, {10, 10, 5}), *prim::make_cylinder(Frame{{0, 0, 5}}, 5, 10));
  struct Case {
    std::string name;
    const Solid* solid;
    Set a;
    Set b;
    Set c;
    std::string reason;
  };
  const Case cases[] = {
      {"empty centre", &s, p.a, {}, p.c, "a face set is empty"},
      {"no such face", &s, p.a, p.b, {p.c[0], 99}, "no such face"},
      {"a cylinder side", &bossed, {face_near(bossed, {5, 0, 10})}, {face_near(bossed, {0, 0, 15})},
       {face_near(bossed, {-5, 0, 10})}, "only planar faces are supported"},
      {"top offset by 2e-5", &offset, p.a, {p.b[0], high_top}, p.c, "a face set's faces are not on one plane"},
      {"side as the other side", &s, p.a, {p.b[0], p.c[0]}, p.c, "a face set's faces are not on one plane"},
      {"parallel side and top", &s, p.a, p.c, p.b, "a side is parallel to the centre"},
      {"end face as a side", &s, p.a, p.b, {face_near(s, {20, 0, 10})},
       "the sides and the centre do not run the same way (not a straight rib)"},
      {"top as the other side", &s, p.a, p.b, p.b, "the sides and the centre do not bound a section"},
      // The other side faces away from the top: it meets the top's plane nowhere.
      {"bottom as the other side", &s, p.a, p.b, {face_near(s, {5, 10, 0})}, "a side is parallel to the centre"},
      {"the plate as the top", &s, p.a, {plate_top}, p.c,
       "the centre meets the sides at inside edges (it is not the rib's top)"},
      {"no wall", &slope, sp.a, sp.b, sp.c, "its end meets no wall"},
  };
  for (const Case& c : cases) {
    const auto r = fillet_full_round(*c.solid, c.a, c.b, c.c);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().kind(), cadkernel::Error::Kind::InvalidInput) << c.name;
    EXPECT_EQ(r.error().message(), "cannot round this rib: " + c.reason) << c.name;
  }
}

}  // namespace
