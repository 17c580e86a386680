// Shells of filleted bodies whose open faces meet their fillets tangentially, against closed-form volumes:
// the walls follow the fillets and stop at the open face, and a fillet thinner than the wall leaves a
// sharp inner corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cadkernel/integrate.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"

#include "blend_fixture.hpp"
#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace shell_blended {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::fillet;
using cadkernel::ops::offset::shell;
using cadkernel::topo::Solid;
namespace prim = cadkernel::ops::primitives;

using blend_fixture::rounded_box;

// The hollow of a box a × b × c rounded by r with walls t, open at faces of sides p × q: the inner body is
// the box offset inward by t, rounded by r − t or sharp when r ≤ t, and each open face's inner face (its
// sides max(r, t) in from the box's) reaches out through the wall.
struct OpenSides {
  double p;
  double q;
};
double hollow_box(double a, double b, double c, double r, double t, const std::vector<OpenSides>& open) {
  double cavity = rounded_box(a - 2 * t, b - 2 * t, c - 2 * t, r > t ? r - t : 0.0);
  const double inset = r > t ? r : t;
  for (const OpenSides f : open) cavity += (f.p - 2 * inset) * (f.q - 2 * inset) * t;
  return rounded_box(a, b, c, r) - cavity;
}

// Cylinder of radius R and height h with one rim rounded by r: Pappus on the spandrel about the axis.
double rimmed_cylinder(double R, double h, double r) {
  const double area = (1 - PI / 4) * r * r;
  const double centroid = R - r + (r / 6) / (1 - PI / 4);
  return PI * R * R * h - 2 * PI * centroid * area;
}

std::vector<std::size_t> every_edge(const Solid& s) {
  std::vector<std::size_t> out(s.edges.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

Solid rounded(double a, double b, double c, double r) {
  const Solid box = blend_fixture::box({0, 0, 0}, {a, b, c});
  auto f = fillet(box, every_edge(box), r);
  EXPECT_TRUE(f.has_value()) << f.error().display();
  return f ? std::move(*f) : Solid{};
}

// The cylinder of radius R and height h on the x-y plane with its top rim (the edges at z = h) rounded by r.
Solid rimmed(double R, double h, double r) {
  const Solid c = *prim::make_cylinder(Frame{}, R, h);
  std::vector<std::size_t> rim;
  for (std::size_t e = 0; e < c.edges.size(); ++e)
    if (std::abs(c.vertex(c.edges[e].v0).z - h) < 1e-9 && std::abs(c.vertex(c.edges[e].v1).z - h) < 1e-9)
      rim.push_back(e);
  auto f = fillet(c, rim, r);
  EXPECT_TRUE(f.has_value()) << f.error().display();
  return f ? std::move(*f) : Solid{};
}

// The hollow is valid and takes away what the closed forms say: the body's volume `outer` less the hollow's
// `want`, to 1e-9 of the hollow. Measured as the difference of the two bodies' volumes, so that the integral's
// own error on the outer fillet (8e-10 of a torus-rimmed cylinder) cancels.
void expect_hollow(const Solid& body, const Solid& out, double outer, double want, const std::string& name) {
  cadkernel::support::expect_valid(out, name);
  EXPECT_NEAR(cadkernel::support::volume(body) - cadkernel::support::volume(out), outer - want, 1e-9 * want) << name;
  EXPECT_EQ(out.shells().size(), 1u) << name;
}

TEST(ShellBlended, ReproductionsOfFilletsMeetingTheOpenFace) {
  struct Case {
    std::string name;
    Solid body;
    std::vector<Vec3> open;  // a point inside each open face
    double thickness;
    double outer;
    double volume;
  };
  const Case cases[] = {
      {"box r3 t1 top open", rounded(40, 30, 20, 3), {{20, 15, 20}}, 1.0, rounded_box(40, 30, 20, 3), 3650.560369},
      {"cylinder r3 t1 top open", rimmed(15, 30, 3), {{0, 0, 30}}, 1.0, rimmed_cylinder(15, 30, 3), 3411.500847},
      {"cylinder r3 t1 bottom open", rimmed(15, 30, 3), {{0, 0, 0}}, 1.0, rimmed_cylinder(15, 30, 3), 3248.138029},
      {"box r1 t2 top open", rounded(40, 30, 20, 1), {{20, 15, 20}}, 2.0, rounded_box(40, 30, 20, 1), 7076.082573},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> open;
    for (const Vec3 p : c.open) open.push_back(blend_fixture::face_near(c.body, p));
    const auto out = shell(c.body, open, c.thickness);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error().display();
    expect_hollow(c.body, *out, c.outer, c.volume, c.name);
  }
}

TEST(ShellBlended, ClosedFormsMatchTheReproductions) {
  EXPECT_NEAR(hollow_box(40, 30, 20, 3, 1, {{40, 30}}), 3650.560369, 5e-7);
  EXPECT_NEAR(hollow_box(40, 30, 20, 1, 2, {{40, 30}}), 7076.082573, 5e-7);
  const double cavity = rimmed_cylinder(14, 28, 2);  // the inner body, z from 1 to 29
  EXPECT_NEAR(rimmed_cylinder(15, 30, 3) - cavity - PI * 12 * 12, 3411.500847, 5e-7);
  EXPECT_NEAR(rimmed_cylinder(15, 30, 3) - cavity - PI * 14 * 14, 3248.138029, 5e-7);
}

// A prism of length L along −y over the trapezoid (0, 0), (W, 0), (W − xr, H), (xl, H) in x-z, its top edge
// over the side at x = W − xr rounded by r.
struct Trapezoid {
  double W, H, xl, xr, L;
};

Solid trapezoid_prism(const Trapezoid& p, double r) {
  const std::vector<cadkernel::math::Vec2> corners{{0, 0}, {p.W, 0}, {p.W - p.xr, p.H}, {p.xl, p.H}};
  std::vector<cadkernel::profile::Seg2> sides;
  for (std::size_t i = 0; i < corners.size(); ++i)
    sides.push_back(cadkernel::profile::Seg2::line(corners[i], corners[(i + 1) % corners.size()]));
  // The profile's plane is x-z (its y axis along world z), swept along −y.
  const Frame xz{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  const Solid prism = *cadkernel::ops::sweep::extrude(*cadkernel::profile::Profile::new_(xz, sides, {}), p.L);
  const std::vector<std::size_t> edge{blend_fixture::edge_near(prism, {p.W - p.xr, -p.L / 2, p.H})};
  auto f = fillet(prism, edge, r);
  EXPECT_TRUE(f.has_value()) << f.error().display();
  return f ? std::move(*f) : Solid{};
}

// Area between a corner of interior angle a and the arc of radius r tangent to both its sides.
double corner_spandrel(double a, double r) { return r * r / std::tan(a / 2) - r * r * (PI - a) / 2; }

// The prism's volume, and what its shell with walls t open at the top takes away. The cavity is the
// trapezoid with every side moved in by t (its rounded corner r − t about the same centre, sharp when r ≤ t),
// L − 2t long, and above it up to the top (z from H − t to H) the opening: between the left side moved in by
// t and, beside a fillet thicker than the wall, the plane x = xc standing over the inner fillet's tangent
// line (xc the fillet centre's x), else the right side moved in by t.
struct TrapezoidShell {
  double outer;
  double removed;
};
TrapezoidShell trapezoid_shell(const Trapezoid& p, double r, double t) {
  const double kl = p.xl / p.H, kr = p.xr / p.H;
  const auto left = [&](double z) { return z * kl + t * std::sqrt(1 + kl * kl); };
  const auto right = [&](double z) { return p.W - z * kr - t * std::sqrt(1 + kr * kr); };
  const double corner = PI / 2 + std::atan(kr);  // interior angle at (W − xr, H)
  const double outer = (p.H * (p.W - (p.xl + p.xr) / 2) - corner_spandrel(corner, r)) * p.L;
  double inner = (p.H - 2 * t) * (right(p.H / 2) - left(p.H / 2));
  double bound = right(p.H - t / 2);
  if (r > t) {
    inner -= corner_spandrel(corner, r - t);
    bound = p.W - p.xr - r / std::tan(corner / 2);
  }
  const double opening = t * (bound - left(p.H - t / 2));
  return {outer, (inner + opening) * (p.L - 2 * t)};
}

// An open top beside a tangent fillet and a sloping side: the opening follows the sloping wall's inside, so
// that wall keeps its thickness up to the top, and ends square where the fillet's wall stops.
TEST(ShellBlended, AnOpeningBesideATangentFilletFollowsTheSlopingSide) {
  const Trapezoid p{30, 20, 5, 5, 15};
  const Solid body = trapezoid_prism(p, 3);
  const std::vector<std::size_t> top{blend_fixture::face_near(body, {12, -7.5, 20})};
  const auto out = shell(body, top, 1.0);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const auto want = trapezoid_shell(p, 3, 1);
  expect_hollow(body, *out, want.outer, want.outer - want.removed, "trapezoid r3 t1");
  // The left wall is 1 thick up to its top, where an opening swept straight out would leave 1 − 0.25 across x.
  const auto at = cadkernel::query::SolidIndex::new_(*out);
  const double inside = 19.9 * 0.25 + std::sqrt(1 + 0.25 * 0.25);  // the wall's inside at z = 19.9
  EXPECT_EQ(at.classify({inside - 0.01, -7.5, 19.9}), cadkernel::topo::facepoly::Loc::In) << "the sloping wall";
  EXPECT_EQ(at.classify({inside + 0.01, -7.5, 19.9}), cadkernel::topo::facepoly::Loc::Out) << "the opening";
}

// A drafted hole through the open top beside the tangent fillet: the opening's hole follows the hole's wall
// moved out by t (a cone), both where the hole widens and where it narrows upwards.
TEST(ShellBlended, AnOpeningAroundADraftedHoleFollowsItsWall) {
  const double W = 40, D = 30, H = 20, r = 3, t = 1;
  for (const auto& [bottom, top] : {std::pair{4.0, 6.0}, std::pair{6.5, 4.5}}) {
    const std::string name = fmt::format("hole {} to {}", bottom, top);
    const double k = (top - bottom) / H;
    const auto radius = [&](double z) { return bottom + k * z; };
    const Frame axis{{15, 15, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Solid hole = *prim::make_cone(axis, radius(-1), radius(H + 1), H + 2);
    const Solid holed = *cadkernel::ops::boolean::subtract(blend_fixture::box({0, 0, 0}, {W, D, H}), hole);
    const std::vector<std::size_t> edge{blend_fixture::edge_near(holed, {W, D / 2, H})};
    const auto body = fillet(holed, edge, r);
    ASSERT_TRUE(body.has_value()) << name << ": " << body.error().display();
    const std::vector<std::size_t> open{blend_fixture::face_near(*body, {30, 5, H})};
    const auto out = shell(*body, open, t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    // Frustum of radii a and b, h high.
    const auto frustum = [](double a, double b, double h) { return PI * h * (a * a + a * b + b * b) / 3; };
    const double far = t * std::sqrt(1 + k * k);  // the hole's wall moved out by t, across
    const auto moved = [&](double z) { return radius(z) + far; };
    const double outer = W * D * H - frustum(radius(0), radius(H), H) - blend_fixture::spandrel(r) * D;
    const double inner = (W - 2 * t) * (D - 2 * t) * (H - 2 * t) - blend_fixture::spandrel(r - t) * (D - 2 * t) -
                         frustum(moved(t), moved(H - t), H - 2 * t);
    // The opening, from the side at x = t to the plane x = W − r over the inner fillet's tangent line.
    const double opening = (W - r - t) * (D - 2 * t) * t - frustum(moved(H - t), moved(H), t);
    expect_hollow(*body, *out, outer, outer - inner - opening, name);
  }
}

// Random trapezoids (sides leaning in or out on the left, in on the filleted right), fillets on both sides
// of the wall thickness.
TEST(ShellBlended, RandomSlopingPrismsAgainstTheClosedForm) {
  std::mt19937_64 rng(0x5107E5);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 12; ++k) {
    const Trapezoid p{random_uniform(rng, 25, 40), random_uniform(rng, 12, 25), random_uniform(rng, -4, 6),
                      random_uniform(rng, 0.5, 6), random_uniform(rng, 10, 25)};
    // Walls t from 0.5 to 3: thinner than the fillet on odd k, thicker on even k.
    const double r = k % 2 ? random_uniform(rng, 0.8, 5) : random_uniform(rng, 0.4, 2.7);
    const double t = k % 2 ? random_uniform(rng, 0.5, std::min(3.0, 0.9 * r)) : random_uniform(rng, 1.1 * r, 3);
    const std::string name = fmt::format("trapezoid {} {} {} {} {} r {} t {}", p.W, p.H, p.xl, p.xr, p.L, r, t);
    const Solid body = trapezoid_prism(p, r);
    const std::vector<std::size_t> top{blend_fixture::face_near(body, {(p.xl + p.W - p.xr) / 2 - r, -p.L / 2, p.H})};
    const auto out = shell(body, top, t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    const auto want = trapezoid_shell(p, r, t);
    expect_hollow(body, *out, want.outer, want.outer - want.removed, name);
  }
}

// Random boxes and rimmed cylinders over the range designers use: fillets r from 0.5 to 5, walls t from 0.5
// to 3, on both sides of r = t, with one or two open faces.
TEST(ShellBlended, RandomBodiesAgainstTheClosedForms) {
  std::mt19937_64 rng(0x5E11B1E7);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 12; ++k) {
    const double a = random_uniform(rng, 24, 50), b = random_uniform(rng, 20, 40), c = random_uniform(rng, 14, 30);
    const double r = random_uniform(rng, 0.5, 5), t = random_uniform(rng, 0.5, k % 2 ? std::min(3.0, r) : 3.0);
    const Solid body = rounded(a, b, c, r);
    // Top; top and bottom; top and front (y = 0, a fillet left between the openings) while t < r.
    const int kind = k % 3 == 2 && t >= r ? 1 : k % 3;
    std::vector<Vec3> points{{a / 2, b / 2, c}};
    std::vector<OpenSides> sides{{a, b}};
    if (kind == 1) points.push_back({a / 2, b / 2, 0}), sides.push_back({a, b});
    if (kind == 2) points.push_back({a / 2, 0, c / 2}), sides.push_back({a, c});
    std::vector<std::size_t> open;
    for (const Vec3 p : points) open.push_back(blend_fixture::face_near(body, p));
    const std::string name = fmt::format("box {} x {} x {} r {} t {} opening {}", a, b, c, r, t, kind);
    const auto out = shell(body, open, t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    expect_hollow(body, *out, rounded_box(a, b, c, r), hollow_box(a, b, c, r, t, sides), name);
  }
  for (int k = 0; k < 6; ++k) {
    const double R = random_uniform(rng, 8, 20), h = random_uniform(rng, 15, 40);
    const double r = random_uniform(rng, 0.5, 5), t = random_uniform(rng, 0.5, k % 2 ? std::min(3.0, r) : 3.0);
    const Solid body = rimmed(R, h, r);
    const std::string name = fmt::format("cylinder R {} h {} r {} t {}", R, h, r, t);
    const auto out = shell(body, std::vector<std::size_t>{blend_fixture::face_near(body, {0, 0, h})}, t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    // The inner body from z = t to h − t, its rim rounded by r − t (sharp when r ≤ t); the open face's inner
    // disc, of radius R − max(r, t), through the top wall.
    const double cavity = r > t ? rimmed_cylinder(R - t, h - 2 * t, r - t) : PI * (R - t) * (R - t) * (h - 2 * t);
    const double disc = R - std::max(r, t);
    const double outer = rimmed_cylinder(R, h, r);
    expect_hollow(body, *out, outer, outer - cavity - PI * disc * disc * t, name);
  }
}

// Every box and rimmed cylinder over the range designers use: fillets r from 0.5 to 5, walls t from 0.5 to 3 on
// both sides of r, one or two open faces (opposite or adjacent), against the closed forms, with the faces each
// shell must have.
TEST(ShellBlended, OneOrTwoOpenFacesOverTheWholeRange) {
  std::mt19937_64 rng(0x0F17E7);
  using cadkernel::support::random_uniform;
  // Walls thinner than the fillet on even k, thicker on odd k.
  const auto walls = [&](int k) {
    const double r = k % 2 ? random_uniform(rng, 0.5, 2.9) : random_uniform(rng, 0.52, 5);
    return std::pair{r, k % 2 ? random_uniform(rng, 1.02 * r, 3) : random_uniform(rng, 0.5, std::min(3.0, 0.98 * r))};
  };
  for (int k = 0; k < 24; ++k) {
    const double d[3] = {random_uniform(rng, 24, 50), random_uniform(rng, 20, 40), random_uniform(rng, 14, 30)};
    const auto [r, t] = walls(k);
    const Solid body = rounded(d[0], d[1], d[2], r);
    // Faces as (axis, high side); the second one none, opposite or adjacent to the first.
    const int axis = k % 3, pair = (k / 2) % 3;
    std::vector<std::pair<int, int>> open{{axis, 1}};
    if (pair == 1) open.push_back({axis, 0});
    if (pair == 2) open.push_back({(axis + 1 + k / 6 % 2) % 3, k / 12});
    std::vector<std::size_t> faces;
    std::vector<OpenSides> sides;
    for (const auto& [i, high] : open) {
      Vec3 p{d[0] / 2, d[1] / 2, d[2] / 2};
      (i == 0 ? p.x : i == 1 ? p.y : p.z) = high ? d[i] : 0;
      faces.push_back(blend_fixture::face_near(body, p));
      sides.push_back({d[(i + 1) % 3], d[(i + 2) % 3]});
    }
    double want = hollow_box(d[0], d[1], d[2], r, t, sides);
    // Two adjacent openings through walls thicker than the fillet also take the square corner between them, less
    // the spandrel outside the body, along the shared edge between the inner walls.
    const bool adjacent = pair == 2;
    if (adjacent && r < t) want -= (t * t - blend_fixture::spandrel(r)) * (d[3 - axis - open[1].first] - 2 * t);
    const std::string name =
        fmt::format("box {} x {} x {} r {} t {} open {}", d[0], d[1], d[2], r, t, fmt::join(faces, " "));
    const auto out = shell(body, faces, t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    expect_hollow(body, *out, rounded_box(d[0], d[1], d[2], r), want, name);
    // Beside a thicker fillet, both bodies keep their 26 faces less the open ones and each opening adds four
    // walls; beside a thinner one the inner body is a box without its open faces, the outer body whole, its
    // fillet between adjacent openings cut in two.
    const std::size_t n = open.size();
    EXPECT_EQ(out->faces.size(), r > t ? 52 + 2 * n : 26 + 6 - n + (adjacent ? 1 : 0)) << name;
  }
  for (int k = 0; k < 20; ++k) {
    const double R = random_uniform(rng, 8, 20), h = random_uniform(rng, 15, 40);
    const auto [r, t] = walls(k / 5);
    const Solid body = rimmed(R, h, r);
    // Open at the top, the bottom, both, the side, or the side and the top.
    const int kind = k % 5;
    const bool top = kind == 0 || kind == 2 || kind == 4, bottom = kind == 1 || kind == 2, side = kind >= 3;
    std::vector<std::size_t> faces;
    if (top) faces.push_back(blend_fixture::face_near(body, {0, 0, h}));
    if (bottom) faces.push_back(blend_fixture::face_near(body, {0, 0, 0}));
    if (side)
      for (const std::size_t f : body.faces_with_tag(body.faces[blend_fixture::face_near(body, {R, 0, h / 2})].tag))
        faces.push_back(f);
    const std::string name = fmt::format("cylinder R {} h {} r {} t {} open {}", R, h, r, t, fmt::join(faces, " "));
    const auto out = shell(body, faces, t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    const double outer = rimmed_cylinder(R, h, r);
    // The inner body from z = t (0 with the bottom open) to h − t, its rim rounded by r − t or sharp; an open top's
    // inner disc, of radius R − max(r, t), through the top wall.
    const double floor = bottom ? 0 : t, height = h - t - floor;
    double cavity = r > t ? rimmed_cylinder(R - t, height, r - t) : PI * (R - t) * (R - t) * height;
    if (top) cavity += PI * (R - std::max(r, t)) * (R - std::max(r, t)) * t;
    // An open side: beside a thicker rim, the wall ring from the inner floor up to the rim's tangent circle goes;
    // beside a thinner one, everything above the inner floor up to the inner top, or to the top when it opens too.
    if (side && r > t) cavity += PI * (R * R - (R - t) * (R - t)) * (h - r - t);
    if (side && r < t) cavity = top ? outer - PI * R * R * t : PI * R * R * height;
    cadkernel::support::expect_valid(*out, name);
    EXPECT_NEAR(cadkernel::support::volume(body) - cadkernel::support::volume(*out), outer - (outer - cavity),
                1e-9 * (outer - cavity))
        << name;
    // The lid comes away from the floor when the side opens, unless it opens too beside a thinner rim.
    EXPECT_EQ(out->shells().size(), side && !(top && r < t) ? 2u : 1u) << name;
    // The body's six faces (its side and rim in halves). Beside a thicker rim: the outer body less an open top
    // (an open bottom keeps its ring), the inner body less the open faces, two half walls for each opening
    // swept through (the top's always, the bottom's only beside the top's). Beside a thinner one: the whole
    // outer body, the inner side halves and its closed caps.
    if (!side) {
      const std::size_t closed = 2 - (top ? 1 : 0) - (bottom ? 1 : 0);
      const std::size_t swept = top ? (bottom ? 4 : 2) : 0;
      EXPECT_EQ(out->faces.size(), r > t ? (top ? 5 : 6) + 6 - faces.size() + swept : 8 + closed) << name;
    }
  }
}

// Walls within a few tolerances of the fillet's radius, on both sides of it (found by the survey: t = r + 4.8e-6
// on a cylinder open at both ends failed inside the boolean), cylinders open at the top, the bottom or both and
// boxes open at the top, against the closed forms. Within the linear tolerance of the radius the body may take
// the two as equal: it then lies within their difference of the exact one, and its volume within that times its
// area. Further off the body is exact, down to the rim a few 1e-6 wide that walls a little thicker than the
// fillet leave at an opening.
void expect_hollow_near(const Solid& body, const cadkernel::Result<Solid>& out, double outer, double want, double gap,
                        const std::string& name) {
  ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
  cadkernel::support::expect_valid(*out, name);
  const double slack = std::abs(gap) <= cadkernel::tol::LINEAR ? cadkernel::integrate::solid_integrals_about(*out, {}).area * std::abs(gap) : 0.0;
  EXPECT_NEAR(cadkernel::support::volume(body) - cadkernel::support::volume(*out), outer - want, 1e-9 * want + slack) << name;
  EXPECT_EQ(out->shells().size(), 1u) << name;
}

TEST(ShellBlended, WallsAsThickAsTheFilletToWithinTolerances) {
  const double R = 23.703883005694266, h = 25.129356821627237, r = 1.2832859542521129;
  const Solid body = rimmed(R, h, r);
  const double a = 31, b = 23, c = 17;
  const Solid box = rounded(a, b, c, r);
  const std::vector<std::size_t> box_faces{blend_fixture::face_near(box, {a / 2, b / 2, c})};
  for (const double gap : {-5e-5, -2e-5, -1e-5, -4.8e-6, -2e-6, -1e-6, -3e-7, -1e-8, 0.0, 1e-8, 3e-7, 1e-6, 2e-6,
                           4.8e-6, 1e-5, 2e-5, 5e-5}) {
    for (const int kind : {0, 1, 2}) {
      const bool top = kind != 1, bottom = kind != 0;
      std::vector<std::size_t> faces;
      if (top) faces.push_back(blend_fixture::face_near(body, {0, 0, h}));
      if (bottom) faces.push_back(blend_fixture::face_near(body, {0, 0, 0}));
      const auto cavity = [&](double t) {
        double v = rimmed_cylinder(R - t, h - 2 * t, std::max(r - t, 0.0));
        if (top) v += PI * std::pow(R - std::max(r, t), 2) * t;
        if (bottom) v += PI * std::pow(R - t, 2) * t;
        return v;
      };
      const double outer = rimmed_cylinder(R, h, r);
      const std::string name =
          fmt::format("cylinder r {} t r{:+} open {}", r, gap, kind == 0 ? "top" : kind == 1 ? "bottom" : "both");
      expect_hollow_near(body, shell(body, faces, r + gap), outer, outer - cavity(r + gap), gap, name);
    }
    expect_hollow_near(box, shell(box, box_faces, r + gap), rounded_box(a, b, c, r),
                       hollow_box(a, b, c, r, r + gap, {{a, b}}), gap, fmt::format("box r {} t r{:+} open top", r, gap));
  }
}

}  // namespace shell_blended

}  // namespace
