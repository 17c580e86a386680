// Fillets and chamfers of whole solids: volumes against closed forms, face names, refusals that leave the
// input alone, and the spherical corners of rounded boxes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/hash.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "blend_fixture.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Transform;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::chamfer;
using cadkernel::ops::blend::fillet;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::expect_valid;
using cadkernel::support::volume;
using cadkernel::topo::Solid;

namespace prim = cadkernel::ops::primitives;
namespace boolean = cadkernel::ops::boolean;

using blend_fixture::box;
using blend_fixture::l_block;
using blend_fixture::edge_near;

std::vector<std::size_t> all_edges(const Solid& s) {
  std::vector<std::size_t> out(s.edges.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

using cadkernel::support::expect_volume;

// Removed by a fillet of radius r along length L of a 90° edge: (1 − π/4)·r²·L; a chamfer: d²/2·L.
double fillet_loss(double r, double len) { return (1 - PI / 4) * r * r * len; }

TEST(Fillet, OneBoxEdgeOfEachLength) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  struct Case {
    Vec3 mid;
    double len;
  };
  for (const Case c : {Case{{10, 20, 15}, 30}, Case{{10, 10, 30}, 20}, Case{{5, 20, 30}, 10}}) {
    const std::vector<std::size_t> list{edge_near(b, c.mid)};
    const auto f = fillet(b, list, 2);
    ASSERT_TRUE(f.has_value()) << f.error().message();
    expect_volume(*f, 6000 - fillet_loss(2, c.len), "fillet");
    const auto ch = chamfer(b, list, 2);
    ASSERT_TRUE(ch.has_value()) << ch.error().message();
    expect_volume(*ch, 6000 - 2 * c.len, "chamfer");
  }
}

TEST(Fillet, AllTwelveBoxEdges) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  const auto f = fillet(b, all_edges(b), 2);
  ASSERT_TRUE(f.has_value()) << f.error().message();
  expect_volume(*f, 5804.696111, "fillet 12");
}

using blend_fixture::rounded_box;

TEST(Fillet, RoundedBoxesAgainstTheClosedForm) {
  struct Case {
    Vec3 hi;
    double r;
  };
  for (const Case c : {Case{{10, 20, 30}, 2}, Case{{10, 10, 10}, 1}, Case{{10, 10, 10}, 4}}) {
    const Solid b = box({0, 0, 0}, c.hi);
    const auto f = fillet(b, all_edges(b), c.r);
    ASSERT_TRUE(f.has_value()) << f.error().message();
    expect_volume(*f, rounded_box(c.hi.x, c.hi.y, c.hi.z, c.r), "rounded box");
  }
  // Turned off the axes: the corner cells are cut from planes rather than made as boxes; on the cube their
  // boxes overlap, so the corners go one at a time.
  for (const Case c : {Case{{10, 20, 30}, 2}, Case{{10, 10, 10}, 4}}) {
    const Solid turned = box({0, 0, 0}, c.hi).transformed(Transform::rotation({1, 2, 3}, Vec3{1, 2, 3}.unit(), 0.7));
    const auto f = fillet(turned, all_edges(turned), c.r);
    ASSERT_TRUE(f.has_value()) << f.error().message();
    expect_volume(*f, rounded_box(c.hi.x, c.hi.y, c.hi.z, c.r), "turned rounded box");
  }
}

// A right prism over a convex polygon (counter-clockwise) with every edge rounded by r is its inner prism
// dilated by a ball of radius r (Steiner): V0 + S0·r + M0·r² + 4/3·π·r³, where the inner prism has the polygon
// offset inwards by r as its base and height h − 2r, area S0, and M0 = Σ over its edges of length ×
// (π − dihedral angle) / 2: lateral edges at the polygon's angles, cap edges at right angles.
double rounded_prism(const std::vector<Vec2>& poly, double h, double r) {
  const std::size_t n = poly.size();
  std::vector<Vec2> inner(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Offset lines of the sides into and out of vertex i, met by Cramer's rule.
    const Vec2 a = poly[(i + n - 1) % n], b = poly[i], c = poly[(i + 1) % n];
    const Vec2 d0 = (b - a) / (b - a).length(), d1 = (c - b) / (c - b).length();
    const Vec2 p0 = a + Vec2{-d0.y, d0.x} * r, p1 = b + Vec2{-d1.y, d1.x} * r;
    const double det = d0.x * -d1.y + d1.x * d0.y;
    const Vec2 q = p1 - p0;
    inner[i] = p0 + d0 * ((q.x * -d1.y + d1.x * q.y) / det);
  }
  double area = 0, perimeter = 0, turning = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = inner[i], b = inner[(i + 1) % n], c = inner[(i + 2) % n];
    area += (a.x * b.y - b.x * a.y) / 2;
    perimeter += (b - a).length();
    // π − interior angle at b.
    turning += std::atan2((b - a).x * (c - b).y - (b - a).y * (c - b).x, (b - a).dot(c - b));
  }
  const double height = h - 2 * r;
  const double s0 = 2 * area + perimeter * height;
  const double m0 = height * turning / 2 + 2 * perimeter * (PI / 2) / 2;
  return area * height + s0 * r + m0 * r * r + 4.0 / 3.0 * PI * r * r * r;
}

Solid prism(const std::vector<Vec2>& poly, double h) {
  std::vector<Seg2> sides;
  for (std::size_t i = 0; i < poly.size(); ++i) sides.push_back(Seg2::line(poly[i], poly[(i + 1) % poly.size()]));
  return *cadkernel::ops::sweep::extrude(*Profile::new_(Frame{}, sides, {}), h);
}

TEST(Fillet, AcutePrismsAgainstSteinersFormula) {
  // The formula holds on boxes, where it is the rounded box above.
  EXPECT_NEAR(rounded_prism({{0, 0}, {10, 0}, {10, 20}, {0, 20}}, 30, 2), rounded_box(10, 20, 30, 2), 1e-9);
  // Corners of about 8.5° and 14°: every corner gets its spherical piece.
  struct Case {
    double y;
    double r;
    double want;
  };
  for (const Case c : {Case{3, 0.5, 265.702055}, Case{5, 0.5, 477.804235}, Case{3, 0.2, 294.377086}}) {
    const std::vector<Vec2> tri{{0, 0}, {20, 0}, {20, c.y}};
    const Solid p = prism(tri, 10);
    const auto f = fillet(p, all_edges(p), c.r);
    ASSERT_TRUE(f.has_value()) << f.error().message();
    EXPECT_NEAR(rounded_prism(tri, 10, c.r), c.want, 1e-6);
    expect_volume(*f, rounded_prism(tri, 10, c.r), "prism " + std::to_string(c.y));
    EXPECT_EQ(f->faces.size(), 20u);
  }
  // Random triangles with a corner of 3° to 30°, anywhere and turned, at radii up to 0.8 of what fits.
  std::mt19937_64 rng(77);
  const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * ((rng() >> 11) * 0x1p-53); };
  for (int k = 0; k < 5; ++k) {
    const double alpha = uniform(3, 30) * PI / 180, beta = uniform(30, 150) * PI / 180 - alpha / 2;
    const double len = uniform(5, 30), turn = uniform(0, 2 * PI), h = uniform(3, 20);
    // The side from the acute corner along the x axis, the third corner by the law of sines.
    const double side = len * std::sin(beta) / std::sin(alpha + beta);
    const Vec2 at{uniform(-50, 50), uniform(-50, 50)};
    const auto place = [&](Vec2 q) {
      return at + Vec2{q.x * std::cos(turn) - q.y * std::sin(turn), q.x * std::sin(turn) + q.y * std::cos(turn)};
    };
    const std::vector<Vec2> tri{place({0, 0}), place({len, 0}),
                                place({side * std::cos(alpha), side * std::sin(alpha)})};
    const double a = len * side * std::sin(alpha) / 2;
    const double inradius = 2 * a / (len + side + (tri[2] - tri[1]).length());
    const double r = uniform(0.1, 0.8) * std::min(inradius, h / 2);
    const Solid p = prism(tri, h);
    const auto f = fillet(p, all_edges(p), r);
    const std::string what =
        "case " + std::to_string(k) + " corner " + std::to_string(alpha * 180 / PI) + "° r " + std::to_string(r);
    ASSERT_TRUE(f.has_value()) << what << ": " << f.error().message();
    expect_volume(*f, rounded_prism(tri, h, r), what);
  }
}

TEST(Chamfer, AllTwelveBoxEdgesMeetInPoints) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  const auto ch = chamfer(b, all_edges(b), 2);
  ASSERT_TRUE(ch.has_value()) << ch.error().message();
  expect_volume(*ch, 5568, "chamfer 12");
  EXPECT_EQ(ch->faces.size(), 18u);
  EXPECT_EQ(ch->edges.size(), 48u);
  EXPECT_EQ(ch->vertices.size(), 32u);
}

TEST(Blend, ConcaveWallAndCircularEdges) {
  const Solid l = l_block();
  const Solid step = *boolean::union_(box({0, 0, 0}, {20, 20, 5}), box({10, 0, 5}, {20, 20, 15}));
  const Solid cyl = *prim::make_cylinder(Frame{}, 5, 10);
  const Solid plate = *boolean::subtract(box({-10, -10, 0}, {10, 10, 10}), *prim::make_cylinder(Frame{{0, 0, -1}}, 3, 12));
  const Solid boss = *boolean::union_(box({-10, -10, 0}, {10, 10, 5}), *prim::make_cylinder(Frame{{0, 0, 5}}, 5, 10));
  struct Case {
    std::string name;
    const Solid* solid;
    Vec3 mid;
    double fillet_volume;
    double chamfer_volume;  // NaN: not checked
  };
  const std::vector<Case> cases{
      {"L block", &l, {10, 5, 10}, 3000 + fillet_loss(2, 10), 3020},
      {"step into wall", &step, {5, 0, 5}, 4000 - fillet_loss(2, 10), 3980},
      {"cylinder rim", &cyl, {5 * std::sqrt(0.5), 5 * std::sqrt(0.5), 10}, 778.957433, 770.737398},
      {"hole rim", &plate, {3 * std::sqrt(0.5), 3 * std::sqrt(0.5), 10}, 3712.910326, NAN},
      {"boss foot", &boss, {5 * std::sqrt(0.5), 5 * std::sqrt(0.5), 5}, 2792.441264, NAN},
  };
  for (const auto& c : cases) {
    const std::vector<std::size_t> list{edge_near(*c.solid, c.mid)};
    const auto f = fillet(*c.solid, list, c.name == "hole rim" || c.name == "boss foot" || c.name == "cylinder rim" ? 1 : 2);
    ASSERT_TRUE(f.has_value()) << c.name << ": " << f.error().message();
    expect_volume(*f, c.fillet_volume, c.name);
    if (std::isnan(c.chamfer_volume)) continue;
    const auto ch = chamfer(*c.solid, list, c.name == "cylinder rim" ? 1 : 2);
    ASSERT_TRUE(ch.has_value()) << c.name << ": " << ch.error().message();
    expect_volume(*ch, c.chamfer_volume, c.name + " chamfer");
  }
}

using cadkernel::geom::surface::Surface;

// Names of the new faces come from the tags of the faces they join, not from edge indices.
TEST(Blend, ToolFaceTags) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  // The 30 mm edge between the side faces tagged 10 and 11.
  const std::vector<std::size_t> one{edge_near(b, {10, 0, 15})};
  const auto f = fillet(b, one, 2);
  ASSERT_TRUE(f.has_value());
  const auto round = f->faces_with_tag(0xa7bc1bd31c7bb4bd);
  ASSERT_EQ(round.size(), 1u);
  EXPECT_NE(f->faces[round[0]].surface.as<Surface::Cylinder>(), nullptr);
  const auto ch = chamfer(b, one, 2);
  ASSERT_TRUE(ch.has_value());
  const auto bevel = ch->faces_with_tag(0x90020baf2d94b9f6);
  ASSERT_EQ(bevel.size(), 1u);
  EXPECT_NE(ch->faces[bevel[0]].surface.as<Surface::Plane>(), nullptr);

  const auto all = fillet(b, all_edges(b), 2);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->faces_with_tag(0xa7bc1bd31c7bb4bd).size(), 1u);
  const auto patch = all->faces_with_tag(0xfd07ec824fad6cb8);
  ASSERT_EQ(patch.size(), 1u);
  const auto* sphere = all->faces[patch[0]].surface.as<Surface::Sphere>();
  ASSERT_NE(sphere, nullptr);
  EXPECT_LT((sphere->f.o - Vec3{8, 2, 28}).length(), 1e-9);
}

TEST(Blend, InputChecks) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  const std::vector<std::size_t> one{edge_near(b, {10, 20, 15})};
  for (const double size : {1e-6, 0.0, -1.0, std::nan(""), HUGE_VAL}) {
    const auto r = fillet(b, one, size);
    ASSERT_FALSE(r.has_value()) << size;
    EXPECT_EQ(r.error().message(), "blend size must be positive and finite");
  }
  // Just above the floor passes the size check (what the booleans make of it is their business).
  const auto tiny = chamfer(b, one, 1.0000001e-6);
  EXPECT_TRUE(tiny.has_value() || tiny.error().message() != "blend size must be positive and finite");
  const std::vector<std::size_t> none;
  const auto copy = fillet(b, none, 1);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->faces.size(), b.faces.size());
  EXPECT_NEAR(volume(*copy), 6000, 1e-9);
  const std::vector<std::size_t> bad{one[0], 12};
  const auto r = fillet(b, bad, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "no edge 12");
  // The same edge twice: the second finds no edge any more and is skipped.
  const std::vector<std::size_t> twice{one[0], one[0]};
  const auto t = fillet(b, twice, 2);
  ASSERT_TRUE(t.has_value()) << t.error().message();
  expect_volume(*t, 6000 - fillet_loss(2, 30), "twice");
}

// Sizes that do not fit give an error and no body.
TEST(Blend, SizesThatDoNotFit) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  const Solid cube = box({0, 0, 0}, {10, 10, 10});
  const Solid cyl = *prim::make_cylinder(Frame{}, 5, 10);
  const std::size_t long_edge = edge_near(b, {10, 20, 15});
  const auto r11 = fillet(b, std::vector<std::size_t>{long_edge}, 11);
  ASSERT_FALSE(r11.has_value());
  EXPECT_EQ(r11.error().message(), "cannot blend edge " + std::to_string(long_edge) + ": blend size exceeds the adjacent face");
  // At half the side the cube's every edge rounds to the ball; past it nothing fits.
  for (const double r : {6.0}) {
    const auto f = fillet(cube, all_edges(cube), r);
    ASSERT_FALSE(f.has_value()) << r;
    EXPECT_EQ(f.error().kind(), cadkernel::Error::Kind::InvalidInput) << f.error().message();
    // Each end stops at the corner at its own vertex, so past half the edge the stops cross.
    EXPECT_TRUE(f.error().message().ends_with(": the radius does not fit between the corners")) << f.error().message();
  }
  const std::vector<std::size_t> rim{edge_near(cyl, {5 * std::sqrt(0.5), 5 * std::sqrt(0.5), 10})};
  for (const double r : {5.5, 7.0}) {
    const auto f = fillet(cyl, rim, r);
    ASSERT_FALSE(f.has_value()) << r;
    // The tool's profile would reach past the axis; the revolution refuses it.
    EXPECT_EQ(f.error().message(), "profile crosses the revolution axis");
  }
}

// An edge of an open sheet has one face: neither blend can be built there.
TEST(Blend, SheetEdgeIsNotManifold) {
  Solid sheet = box({0, 0, 0}, {10, 20, 30});
  sheet.faces.pop_back();
  const auto uses = sheet.edge_faces();
  std::size_t open = uses.size();
  for (std::size_t e = 0; e < uses.size(); ++e)
    if (uses[e].size() == 1) open = e;
  ASSERT_LT(open, uses.size());
  const std::string want = "cannot blend edge " + std::to_string(open) + ": not a manifold edge";
  for (const bool round : {true, false}) {
    const std::vector<std::size_t> edges{open};
    const auto r = round ? fillet(sheet, edges, 1) : chamfer(sheet, edges, 1);
    ASSERT_FALSE(r.has_value()) << round;
    EXPECT_EQ(r.error().kind(), cadkernel::Error::Kind::InvalidInput);
    EXPECT_EQ(r.error().message(), want) << round;
  }
}

// Diagnostics are read once per process, so each case runs in a fresh child: one line per blended edge with the
// variable set, none without.
TEST(BlendDeathTest, DebugLinePerBlendedEdge) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [] {
    const Solid b = box({0, 0, 0}, {10, 20, 30});
    const std::vector<std::size_t> edges{edge_near(b, {10, 20, 15}), edge_near(b, {5, 0, 0})};
    (void)fillet(b, edges, 2);
    (void)chamfer(b, std::vector<std::size_t>{edges[0]}, 1);
    std::exit(0);
  };
  const auto lines = [](const std::string& err) {
    std::size_t n = 0;
    for (std::size_t at = err.find("blend edge "); at != std::string::npos; at = err.find("blend edge ", at + 1)) ++n;
    return n;
  };
  setenv("CADKERNEL_DEBUG", "1", 1);
  EXPECT_EXIT(run(), testing::ExitedWithCode(0),
              testing::AllOf(testing::ContainsRegex("blend edge [0-9]+: Fillet\\(2\\.0\\) convex=true sections Section "
                                                    "\\{ shape: Line \\{ p: Vec2 \\{ x: [^\n]* \\} Section "
                                                    "\\{ shape: Line [^\n]* w: Vec2 \\{ [^\n]* \\} \\}\n"),
                             testing::ContainsRegex("blend edge [0-9]+: Chamfer\\(1\\.0\\) convex=true sections "),
                             testing::ResultOf(lines, 3u)));
  unsetenv("CADKERNEL_DEBUG");
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("blend edge")));
}

}  // namespace

// The exact text of blended bodies, by hash: work that makes blends faster must leave every bit as it was.
// A failure prints the hash it got.
TEST(Blend, ResultsKeepEveryBit) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  const Solid plate = [] {
    std::vector<Seg2> outer{Seg2::line({0, 0}, {30, 0}), Seg2::line({30, 0}, {30, 30}), Seg2::line({30, 30}, {0, 30}),
                            Seg2::line({0, 30}, {0, 0})};
    std::vector<std::vector<Seg2>> holes;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) holes.push_back({Seg2::arc({10.0 * j + 5, 10.0 * i + 5}, 2, 0, -2 * PI)});
    return *cadkernel::ops::sweep::extrude(*Profile::new_(Frame{}, std::move(outer), std::move(holes)), 10);
  }();
  const auto edges_where = [](const Solid& s, auto pick) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < s.edges.size(); ++i)
      if (pick(s.edges[i], s.vertices[s.edges[i].v0], s.vertices[s.edges[i].v1])) out.push_back(i);
    return out;
  };
  using Circle = cadkernel::geom::curve::Curve::Circle;
  const auto top_rims = edges_where(plate, [](const auto& e, Vec3 a, Vec3) { return e.curve.template as<Circle>() && a.z > 9; });
  const auto all_rims = edges_where(plate, [](const auto& e, Vec3, Vec3) { return e.curve.template as<Circle>() != nullptr; });
  const auto vertical = edges_where(b, [](const auto&, Vec3 a, Vec3 c) { return std::abs(a.z - c.z) > 1; });
  const auto top = edges_where(b, [](const auto&, Vec3 a, Vec3 c) { return a.z > 29 && c.z > 29; });
  const Solid l = l_block();
  struct Case {
    std::string name;
    const Solid* solid;
    std::vector<std::size_t> edges;
    double size;
    bool round;
    std::uint64_t hash;
  };
  const std::vector<Case> cases{
      {"box, every edge", &b, all_edges(b), 2, true, 0x193a8090303e04baull},
      {"box, every edge chamfered", &b, all_edges(b), 2, false, 0x11be240c2a2085e8ull},
      {"box, vertical edges", &b, vertical, 3, true, 0x149a33ef4bb0d421ull},
      {"box, top edges", &b, top, 1.5, true, 0xa1987b065e8dbcdfull},
      {"plate, top rims", &plate, top_rims, 0.5, true, 0x812f9b947ee39489ull},
      {"plate, every rim", &plate, all_rims, 0.5, true, 0x6b21696ed4b3739dull},
      {"plate, every rim chamfered", &plate, all_rims, 0.5, false, 0x8a0b4be6f310b268ull},
      {"L block, every edge", &l, all_edges(l), 1, true, 0x9f852fd03a0760f2ull},
  };
  for (const auto& c : cases) {
    const auto r = c.round ? fillet(*c.solid, c.edges, c.size) : chamfer(*c.solid, c.edges, c.size);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    base::Hasher h;
    h.str(cadkernel::io::native::write(*r));
    EXPECT_EQ(h.finish(), c.hash) << c.name << fmt::format(": 0x{:016x}ull", h.finish());
  }
}

// Rims well apart are cut together; an edge that then fails is named by its index in the body after the earlier
// rims' cuts, as when each edge is cut in turn.
TEST(Blend, FailureAfterRimsCutTogether) {
  std::vector<Seg2> outer{Seg2::line({0, 0}, {30, 0}), Seg2::line({30, 0}, {30, 30}), Seg2::line({30, 30}, {0, 30}),
                          Seg2::line({0, 30}, {0, 0})};
  std::vector<std::vector<Seg2>> holes;
  for (const Vec2 c : {Vec2{15, 5}, Vec2{15, 15}, Vec2{15, 25}, Vec2{3, 15}}) holes.push_back({Seg2::arc(c, 2, 0, -2 * PI)});
  const Solid plate = *cadkernel::ops::sweep::extrude(*Profile::new_(Frame{}, std::move(outer), std::move(holes)), 10);
  std::vector<std::size_t> rims;
  for (std::size_t i = 0; i < plate.edges.size(); ++i) {
    const Vec3 a = plate.vertices[plate.edges[i].v0];
    if (plate.edges[i].curve.as<cadkernel::geom::curve::Curve::Circle>() && a.z > 9 && a.x > 10) rims.push_back(i);
  }
  ASSERT_EQ(rims.size(), 6u);
  const auto rounded = fillet(plate, rims, 1.5);
  ASSERT_TRUE(rounded.has_value()) << rounded.error().message();
  // The side's top edge passes beside the hole near it: the fillet's trace on the top face falls in the hole.
  const auto alone = fillet(*rounded, std::vector<std::size_t>{edge_near(*rounded, {0, 15, 10})}, 1.5);
  ASSERT_FALSE(alone.has_value());
  auto listed = rims;
  listed.push_back(edge_near(plate, {0, 15, 10}));
  const auto all = fillet(plate, listed, 1.5);
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().message(), alone.error().message());
  EXPECT_THAT(alone.error().message(), testing::StartsWith("cannot blend edge "));
}
