// Shells opened at curved faces that meet their neighbours tangentially (a fillet's cylinder or torus, a
// rimmed cylinder's side): the wall over the open face goes, the tangent walls beside it end square, against
// closed-form volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

#include "blend_fixture.hpp"
#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace shell_curved_open {

using blend_fixture::rounded_box;
using blend_fixture::spandrel;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
namespace prim = cadkernel::ops::primitives;

const double DIAG = 1 / std::sqrt(2.0);

// The wall between radii a < b over a quarter turn, per unit length.
double quarter_ring(double a, double b) { return PI / 4 * (b * b - a * a); }

// Distance from the centre of a quarter ring's (radii a < b) centroid along either of its edges' directions.
double quarter_ring_centroid(double a, double b) { return 4 * (b * b * b - a * a * a) / (3 * PI * (b * b - a * a)); }

// Cylinder of radius R and height h with its top rim rounded by r: Pappus on the spandrel about the axis.
double rimmed_cylinder(double R, double h, double r) {
  const double centroid = R - r + (r / 6) / (1 - PI / 4);
  return PI * R * R * h - 2 * PI * centroid * spandrel(r);
}

Solid filleted(const Solid& s, const std::vector<std::size_t>& edges, double r) {
  auto f = cadkernel::ops::blend::fillet(s, edges, r);
  EXPECT_TRUE(f.has_value()) << f.error().display();
  return f ? std::move(*f) : Solid{};
}

Solid rounded(double a, double b, double c, double r) {
  const Solid box = blend_fixture::box({0, 0, 0}, {a, b, c});
  std::vector<std::size_t> all(box.edges.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  return filleted(box, all, r);
}

// The box a × b × c with its edge along x at y = 0, z = c rounded by r.
Solid one_edge_rounded(double a, double b, double c, double r) {
  const Solid box = blend_fixture::box({0, 0, 0}, {a, b, c});
  return filleted(box, {blend_fixture::edge_near(box, {a / 2, 0, c})}, r);
}

// The L of a 20 × 10 × 10 block with a 10 × 10 × 10 block on its x < 10 half, its concave edge along y rounded by
// r.
Solid l_rounded(double r) {
  const Solid l = blend_fixture::l_block();
  return filleted(l, {blend_fixture::edge_near(l, {10, 5, 10})}, r);
}

// The cylinder of radius R and height h on the x-y plane with its top rim rounded by r.
Solid rimmed(double R, double h, double r) {
  const Solid c = *prim::make_cylinder(Frame{}, R, h);
  std::vector<std::size_t> rim;
  for (std::size_t e = 0; e < c.edges.size(); ++e)
    if (std::abs(c.vertex(c.edges[e].v0).z - h) < 1e-9 && std::abs(c.vertex(c.edges[e].v1).z - h) < 1e-9)
      rim.push_back(e);
  return filleted(c, rim, r);
}

// Points on a rimmed cylinder's faces, on both sides of the axis, so that every piece of a split face is picked.
std::vector<Vec3> both_sides(double radial, double z) { return {{radial, 0, z}, {-radial, 0, z}, {0, radial, z}, {0, -radial, z}}; }

std::vector<std::size_t> faces_at(const Solid& s, const std::vector<Vec3>& points) {
  std::vector<std::size_t> out;
  for (const Vec3 p : points) {
    const std::size_t f = blend_fixture::face_near(s, p);
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  }
  return out;
}

struct Opened {
  std::string name;
  Solid body;
  std::vector<Vec3> open;  // points on the open faces
  double t;
  double want;  // the shell's volume
  std::size_t shells;
};

void expect_opened(const Opened& c) {
  const auto out = cadkernel::ops::offset::shell(c.body, faces_at(c.body, c.open), c.t);
  ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().display();
  cadkernel::support::expect_valid(*out, c.name);
  EXPECT_NEAR(cadkernel::support::volume(*out), c.want, 1e-9 * c.want) << c.name;
  EXPECT_EQ(out->shells().size(), c.shells) << c.name;
}

// The box a × b × c rounded by r, shelled by t open at a fillet along an edge of length `edge` (and at the top):
// the inner body is the box offset by t rounded by r − t; the fillet's wall, a quarter ring between r − t and r,
// goes along the inner fillet's length edge − 2r; the top's wall goes over the inner top, (a − 2r) × (b − 2r).
double rounded_open_at_fillet(double a, double b, double c, double r, double t, double edge, bool top) {
  const double inner = rounded_box(a - 2 * t, b - 2 * t, c - 2 * t, r - t);
  return rounded_box(a, b, c, r) - inner - quarter_ring(r - t, r) * (edge - 2 * r) -
         (top ? (a - 2 * r) * (b - 2 * r) * t : 0.0);
}

// A point on the fillet along x at y = 0, z = c of a box rounded by r.
Vec3 on_top_front_fillet(double a, double c, double r) { return {a / 2, r - r * DIAG, c - r + r * DIAG}; }

TEST(ShellCurvedOpen, ReproductionsOpenAtFillets) {
  const double R = 15, h = 30, r = 3, t = 1;
  // The cylinder's top and rim open: a cup to the rim's lower tangent circle, h − r high.
  const double cup = PI * R * R * (h - r) - PI * (R - t) * (R - t) * (h - r - t);
  // The inner body of the rimmed cylinder, from z = t to h − t, its rim rounded by r − t.
  const double rim_cavity = rimmed_cylinder(R - t, h - 2 * t, r - t);
  // The rim's wall alone: the quarter ring between r − t and r about the tube's centre, turned about the axis.
  const double rim_wall = 2 * PI * (R - r + quarter_ring_centroid(r - t, r)) * quarter_ring(r - t, r);
  // The side's wall alone: the ring between R − t and R from the inner floor z = t to the rim's tangent circle.
  const double side_wall = PI * (R * R - (R - t) * (R - t)) * (h - r - t);
  // The L's concave fillet opened: the inner body's fillet has radius r + t; the wall under the fillet, a
  // quarter ring between r and r + t, goes along the inner fillet's length 10 − 2t.
  const auto l_open = [](double rl, double tl) {
    const double body = 3000 + spandrel(rl) * 10;
    const double inner = (20 - 2 * tl) * (10 - 2 * tl) * (10 - 2 * tl) + (10 - 2 * tl) * (10 - 2 * tl) * 10 +
                         spandrel(rl + tl) * (10 - 2 * tl);
    return body - inner - quarter_ring(rl, rl + tl) * (10 - 2 * tl);
  };
  // A box with one fillet opened: its ends meet the box's end faces square.
  const double one_edge = 40 * 30 * 20 - spandrel(3) * 40 -
                          (38 * 28 * 18 - spandrel(2) * 38) - quarter_ring(2, 3) * 38;
  const std::vector<Opened> cases{
      {"box all edges r3 t1 open at a fillet", rounded(40, 30, 20, 3), {on_top_front_fillet(40, 20, 3)}, 1.0,
       rounded_open_at_fillet(40, 30, 20, 3, 1, 40, false), 1},
      {"box all edges r3 t1 open at the top and a fillet beside it", rounded(40, 30, 20, 3),
       {on_top_front_fillet(40, 20, 3), {20, 15, 20}}, 1.0, rounded_open_at_fillet(40, 30, 20, 3, 1, 40, true), 1},
      {"box one edge r3 t1 open at the fillet", one_edge_rounded(40, 30, 20, 3), {on_top_front_fillet(40, 20, 3)},
       1.0, one_edge, 1},
      {"L concave r2 t0.5 open at the fillet", l_rounded(2), {{10 + 2 - 2 * DIAG, 5, 10 + 2 - 2 * DIAG}}, 0.5,
       l_open(2, 0.5), 1},
      {"L concave r1 t2 open at the fillet", l_rounded(1), {{10 + 1 - DIAG, 5, 10 + 1 - DIAG}}, 2.0, l_open(1, 2),
       1},
      {"cylinder rim r3 t1 open at the top and the rim", rimmed(R, h, r),
       [&] {
         auto p = both_sides(R - r + r * DIAG, h - r + r * DIAG);
         p.push_back({0, 0, h});
         return p;
       }(),
       t, cup, 1},
      // The lid comes away from the side: two shells.
      {"cylinder rim r3 t1 open at the rim", rimmed(R, h, r), both_sides(R - r + r * DIAG, h - r + r * DIAG), t,
       rimmed_cylinder(R, h, r) - rim_cavity - rim_wall, 2},
      // The floor comes away from the lid and rim: two shells.
      {"cylinder rim r3 t1 open at the side", rimmed(R, h, r), both_sides(R, h / 2), t,
       rimmed_cylinder(R, h, r) - rim_cavity - side_wall, 2},
  };
  EXPECT_NEAR(cases[0].want, 4333.042681, 5e-7);
  for (const Opened& c : cases) expect_opened(c);
}

// A rimmed cylinder with its foot chamfered by c, opened at its side: the side's wall goes from the rim's tangent
// circle, z = h − r, down to the inner chamfer, the line z = ρ − R + c + t√2 (the chamfer z = ρ − R + c moved in by
// t), whose legs are c − (2 − √2)t on the inner body; the floor comes away from the lid.
TEST(ShellCurvedOpen, AnOpenSideFollowsTheChamferedFootsInside) {
  std::mt19937_64 rng(0xC4A3F3);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 5; ++k) {
    const double R = k == 0 ? 15 : random_uniform(rng, 8, 20), h = k == 0 ? 30 : random_uniform(rng, 15, 40);
    const double r = k == 0 ? 3 : random_uniform(rng, 1, 5), c = k == 0 ? 2 : random_uniform(rng, 1.5, 4);
    const double t = k == 0 ? 1 : random_uniform(rng, 0.3, std::min(0.9 * r, c / 2));
    Solid body = rimmed(R, h, r);
    std::vector<std::size_t> foot;
    for (std::size_t e = 0; e < body.edges.size(); ++e)
      if (std::abs(body.vertex(body.edges[e].v0).z) < 1e-9 && std::abs(body.vertex(body.edges[e].v1).z) < 1e-9)
        foot.push_back(e);
    auto chamfered = cadkernel::ops::blend::chamfer(body, foot, c);
    ASSERT_TRUE(chamfered.has_value()) << chamfered.error().display();
    const auto ring_of = [](double at, double legs) { return 2 * PI * (at - legs / 3) * legs * legs / 2; };
    const double outer = rimmed_cylinder(R, h, r) - ring_of(R, c);
    const double legs = c - (2 - std::sqrt(2.0)) * t;
    const double inner = rimmed_cylinder(R - t, h - 2 * t, r - t) - ring_of(R - t, legs);
    const double A = h - r + R - c - t * std::sqrt(2.0), a = R - t, b = R;
    const double wall = 2 * PI * (A * (b * b - a * a) / 2 - (b * b * b - a * a * a) / 3);
    expect_opened({fmt::format("cylinder R {} h {} r {} foot {} t {}", R, h, r, c, t), std::move(*chamfered),
                   both_sides(R, h / 2), t, outer - inner - wall, 2});
  }
}

// Random bodies over the range designers use: fillets r from 0.5 to 5, walls t from 0.5 to 3 under r (over r on a
// concave fillet too), one or two open faces.
TEST(ShellCurvedOpen, RandomFilletOpeningsAgainstTheClosedForms) {
  std::mt19937_64 rng(0xC0E5EA1);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 12; ++k) {
    const double a = random_uniform(rng, 24, 50), b = random_uniform(rng, 20, 40), c = random_uniform(rng, 14, 30);
    const double r = random_uniform(rng, 0.6, 5), t = random_uniform(rng, 0.5, std::min(3.0, 0.9 * r));
    const bool top = k % 2 == 1;
    // The fillet along x at the top front, along y at the top right, or upright at the front left.
    const int which = k % 3;
    const double in = r - r * DIAG;
    const Vec3 on_fillet = which == 0   ? on_top_front_fillet(a, c, r)
                           : which == 1 ? Vec3{a - in, b / 2, c - in}
                                        : Vec3{in, in, c / 2};
    std::vector<Vec3> open{on_fillet};
    if (top) open.push_back({a / 2, b / 2, c});
    expect_opened({fmt::format("box {} x {} x {} r {} t {} fillet {} top {}", a, b, c, r, t, which, top),
                   rounded(a, b, c, r), open, t,
                   rounded_open_at_fillet(a, b, c, r, t, which == 0 ? a : which == 1 ? b : c, top), 1});
  }
  for (int k = 0; k < 4; ++k) {
    const double R = random_uniform(rng, 8, 20), h = random_uniform(rng, 15, 40);
    const double r = random_uniform(rng, 0.6, 5), t = random_uniform(rng, 0.5, std::min(3.0, 0.9 * r));
    auto open = both_sides(R - r + r * DIAG, h - r + r * DIAG);
    open.push_back({0, 0, h});
    expect_opened({fmt::format("cylinder R {} h {} r {} t {}", R, h, r, t), rimmed(R, h, r), open, t,
                   PI * R * R * (h - r) - PI * (R - t) * (R - t) * (h - r - t), 1});
  }
}

// All pieces of the face through p (a turned face comes in halves).
std::vector<std::size_t> whole_face(const Solid& s, Vec3 p) {
  return s.faces_with_tag(s.faces[blend_fixture::face_near(s, p)].tag);
}

using cadkernel::profile::Seg2;

// Revolved bodies opened at a sphere, torus or cone face, beside tangent or square neighbours: random sizes
// against the closed forms of what stays, a floor and the walls below the opening.
TEST(ShellCurvedOpen, RevolvedFacesOpenAgainstTheClosedForms) {
  std::mt19937_64 rng(0x5E4E7A);
  using cadkernel::support::random_uniform;
  const auto expect_open = [](const std::string& name, const Solid& body, const std::vector<std::size_t>& open,
                              double t, double want, std::size_t shells) {
    const auto out = cadkernel::ops::offset::shell(body, open, t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_volume(*out, want, name);
    EXPECT_EQ(out->shells().size(), shells) << name;
  };
  for (int k = 0; k < 4; ++k) {
    const double R = random_uniform(rng, 6, 15), H = random_uniform(rng, 5, 20), t = random_uniform(rng, 0.5, 2);
    // A cylinder with a dome tangent to its side, opened at the dome: the floor and the side's wall stay.
    const Solid dome =
        *prim::revolve_about_z(Frame{}, {Seg2::line({0, 0}, {R, 0}), Seg2::line({R, 0}, {R, H}),
                                         Seg2::arc({0, H}, R, 0, PI / 2), Seg2::line({0, H + R}, {0, 0})});
    expect_open(fmt::format("dome R {} H {} t {}", R, H, t), dome, whole_face(dome, {R * DIAG, 0, H + R * DIAG}), t,
                PI * R * R * t + PI * (R * R - (R - t) * (R - t)) * (H - t), 1);
    // A cylinder under a lens, a sphere of radius rho > R meeting the side at an angle, opened at the lens: what
    // lies under the sphere outside the inner cylinder R − t above z = t stays.
    const double rho = random_uniform(rng, 1.2 * R, 3 * R), zc = H - std::sqrt(rho * rho - R * R);
    // The part of the sphere's ball over the disc of radius a, above z = H.
    const auto cap = [&](double a) {
      return 2 * PI * ((zc - H) * a * a / 2 + (rho * rho * rho - std::pow(rho * rho - a * a, 1.5)) / 3);
    };
    const double a0 = std::asin((H - zc) / rho);
    const Solid lens =
        *prim::revolve_about_z(Frame{}, {Seg2::line({0, 0}, {R, 0}), Seg2::line({R, 0}, {R, H}),
                                         Seg2::arc({0, zc}, rho, a0, PI / 2 - a0), Seg2::line({0, zc + rho}, {0, 0})});
    expect_open(fmt::format("lens R {} H {} rho {} t {}", R, H, rho, t), lens,
                whole_face(lens, {R / 2, 0, zc + std::sqrt(rho * rho - R * R / 4)}), t,
                PI * R * R * H + cap(R) - PI * (R - t) * (R - t) * (H - t) - cap(R - t), 1);
    // A cylinder of height h with a half-torus bead of tube b round its middle, opened at the bead: the caps'
    // walls stay, and between the inner side R − t and R the side's walls up to the bead's offset, the tube
    // b + t about the bead's centre circle.
    const double b = random_uniform(rng, 1, 4), h = 2 * (b + 2 * t) + random_uniform(rng, 1, 10);
    const Solid bead = *prim::revolve_about_z(
        Frame{}, {Seg2::line({0, 0}, {R, 0}), Seg2::line({R, 0}, {R, h / 2 - b}), Seg2::arc({R, h / 2}, b, -PI / 2, PI),
                  Seg2::line({R, h / 2 + b}, {R, h}), Seg2::line({R, h}, {0, h}), Seg2::line({0, h}, {0, 0})});
    // ∫ 2πr (h/2 − t − √(B² − (r − R)²)) dr over r from R − t to R, B = b + t.
    const double B = b + t, c = h / 2 - t, w = std::sqrt(B * B - t * t);
    const double ring =
        2 * PI *
        (c * (R * t - t * t / 2) + (B * B * B - w * w * w) / 3 - R * (t * w / 2 + B * B * std::asin(t / B) / 2));
    expect_open(fmt::format("bead R {} h {} b {} t {}", R, h, b, t), bead, whole_face(bead, {R + b, 0, h / 2}), t,
                2 * PI * R * R * t + 2 * ring, 2);
    // A frustum opened at its cone: a slab t thick at each end stays.
    const double r0 = R, r1 = random_uniform(rng, 0.3 * R, 0.9 * R), s = (r0 - r1) / H;
    const auto frustum = [](double a, double e, double height) { return PI * height * (a * a + a * e + e * e) / 3; };
    const Solid cone = *prim::make_cone(Frame{}, r0, r1, H);
    expect_open(fmt::format("frustum {} to {} over {} t {}", r0, r1, H, t), cone,
                whole_face(cone, {(r0 + r1) / 2, 0, H / 2}), t, frustum(r0, r0 - s * t, t) + frustum(r1 + s * t, r1, t),
                2);
  }
}

TEST(ShellCurvedOpen, OpeningEveryFaceIsRefused) {
  const Solid torus = *prim::make_torus(Frame{}, 10, 3);
  const Solid sphere = *prim::make_sphere({0, 0, 0}, 10);
  for (const Solid* s : {&torus, &sphere}) {
    std::vector<std::size_t> all(s->faces.size());
    for (std::size_t f = 0; f < all.size(); ++f) all[f] = f;
    const auto out = cadkernel::ops::offset::shell(*s, all, 1.0);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message(), "offset: every face is open, so no wall would be left");
  }
}

// A rimmed cylinder whose foot is cut by a sloping plane, opened at its side: the side's lower edge is an ellipse,
// which no opening turned from one meridian follows, so the shell is refused with the reason.
TEST(ShellCurvedOpen, ASideBoundedByASlopingCutIsRefused) {
  const double tilt = 0.2;
  const Frame slope{
      {0, 0, 3 - 60}, {1, 0, 0}, {0, std::cos(tilt), -std::sin(tilt)}, {0, std::sin(tilt), std::cos(tilt)}};
  const auto cut = cadkernel::ops::boolean::subtract(rimmed(15, 30, 3), *prim::make_cylinder(slope, 60, 60));
  ASSERT_TRUE(cut.has_value()) << cut.error().display();
  const auto out = cadkernel::ops::offset::shell(*cut, whole_face(*cut, {0, 15, 15}), 1.0);
  ASSERT_FALSE(out.has_value());
  EXPECT_NE(out.error().message().find("opens only where its edges run along its parallels and meridians"),
            std::string::npos)
      << out.error().message();
}

}  // namespace shell_curved_open

}  // namespace
