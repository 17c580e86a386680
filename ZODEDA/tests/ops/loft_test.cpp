// Lofts: solids and sheets through profiles and chains with volumes against closed forms, tags and counts,
// turned sections, tangent conditions, centreline and guides, runs, and every refusal with its sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/checks.hpp"
#include "support/numbers.hpp"
#include "support/profiles.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"

namespace {

using cadkernel::support::centred_square;
using cadkernel::support::expect_valid;
using cadkernel::support::full_circle;
using cadkernel::support::profile_on;
using cadkernel::support::tags_of;
using cadkernel::support::volume;
using cadkernel::Error;
using cadkernel::Result;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Chain;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;
namespace ff = cadkernel::ops::freeform;
using ff::LoftEnd;
using ff::LoftOptions;
using ff::Section;
using cadkernel::math::PI;
using cadkernel::support::NaN;

// Gives only the origin, so the axes keep their defaults and the normal points up.
Frame at_z(double z) { return Frame{{0, 0, z}}; }
// The plane at height z sketched from above, its normal pointing down.
Frame facing_down(double z) { return Frame::new_({0, 0, z}, {0, 0, -1}, {1, 0, 0}); }

Chain chain_on(const Frame& f, std::vector<Seg2> segs) {
  // The text after a gtest check is evaluated only when the check fails, so error() is not asked
  // of a chain that was made.
  auto c = Chain::new_(f, std::move(segs));
  EXPECT_TRUE(c.has_value()) << c.error().display();
  return *c;
}

NurbsCurve line(Vec3 a, Vec3 b) { return NurbsCurve::from_line(a, b); }

// Takes the first loop of each profile, which is the whole outline for profiles without holes. It
// lets tests call the section-level functions with the shapes they also give to loft().
std::vector<Section> sections_of(const std::vector<Profile>& ps) {
  std::vector<Section> out;
  for (const auto& p : ps) out.push_back(Section::on_frame(p.frame, cadkernel::ops::sweep::split_loops(p)[0]));
  return out;
}

// Success gives an empty string, so one comparison covers both "refused with this sentence" and
// "accepted".
std::string message(const Result<Solid>& r) { return r ? "" : r.error().message(); }

// A cubic guide through the corner (5, 5) of squares at z = 0, 10 and 20, bulging out between them.
NurbsCurve bulging_guide() {
  // Points 0, 2 and 4 sit on the corners. The two between them are 1.5 and 1 further out in x and
  // y.
  const Vec3 pts[] = {{5, 5, 0}, {6.5, 6.5, 5}, {5, 5, 10}, {6, 6, 15}, {5, 5, 20}};
  return *NurbsCurve::interpolate(pts, 3);
}

TEST(Loft, TwoSquaresMakeATaggedBox) {
  const std::vector<Profile> ps = {profile_on(at_z(0), centred_square(5)), profile_on(at_z(10), centred_square(5))};
  const auto s = ff::loft(ps);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  // Sides come first in segment order, then the two caps.
  EXPECT_EQ(tags_of(*s), (std::vector<std::uint64_t>{10, 11, 12, 13, 1, 2}));
  EXPECT_EQ(s->vertices.size(), 8u);
  // Four edges on each square and four between them: neighbouring faces share their edges rather
  // than holding copies.
  EXPECT_EQ(s->edges.size(), 12u);
  expect_valid(*s);
  EXPECT_NEAR(volume(*s), 1000, 1e-9 * 1000);
}

// Volumes by the integrals against the closed forms of the lofted shapes.
TEST(Loft, VolumesAgainstClosedForms) {
  // Circles r1 ending a quarter circle of radius 10 about z: a quarter torus, π r² · 2πR / 4.
  const auto arc = *NurbsCurve::from_circle_arc(Frame{}, 10, 0, PI / 2);
  LoftOptions bent;
  bent.centreline = arc;
  struct Case {
    std::string name;
    std::vector<Profile> profiles;
    LoftOptions options;
    double volume;
    // Relative tolerance. The quarter torus gets a wider one because its skin passes through a
    // limited number of sections along the arc and only comes close to the true torus.
    double rel;
  };
  // For the frustum, 10/3 * (100 + 25 + 50) = 1750/3. For r5 r3 r5, put w = v - 1/2: the integral
  // of (3 + 8w²)² from -1/2 to 1/2 is 9 + 4 + 0.8 = 13.8, and 20π * 13.8 = 276π. The quarter torus
  // is π * 20π / 4 = 5π².
  const std::vector<Case> cases = {
      {"box", {profile_on(at_z(0), centred_square(5)), profile_on(at_z(10), centred_square(5))}, {}, 1000, 1e-9},
      {"second sketched facing back", {profile_on(at_z(0), centred_square(5)), profile_on(facing_down(10), centred_square(5))}, {}, 1000,
       1e-9},
      // Straight rulings between squares 10 and 5: the frustum h/3 (A + a + √(A a)).
      {"frustum", {profile_on(at_z(0), centred_square(5)), profile_on(at_z(10), centred_square(2.5))}, {}, 1750.0 / 3, 1e-9},
      // Quadratic across: r(v) = 3 + 8 (v − 1/2)², z = 20 v, so V = 20π ∫ r² dv = 276π.
      {"r5 r3 r5",
       {profile_on(at_z(0), full_circle(5)), profile_on(at_z(10), full_circle(3)), profile_on(at_z(20), full_circle(5))},
       {},
       276 * PI,
       1e-9},
      {"quarter torus",
       {profile_on(Frame::new_({10, 0, 0}, {0, 1, 0}, {1, 0, 0}), full_circle(1)),
        profile_on(Frame::new_({0, 10, 0}, {-1, 0, 0}, {0, 1, 0}), full_circle(1))},
       bent,
       5 * PI * PI,
       1e-4},
  };
  for (const auto& c : cases) {
    const auto s = ff::loft_with(c.profiles, c.options);
    ASSERT_TRUE(s.has_value()) << c.name << ": " << s.error().display();
    expect_valid(*s, c.name);
    EXPECT_NEAR(volume(*s), c.volume, c.rel * c.volume) << c.name;
  }
}

// A turned square starts at its corner nearest the neighbour's start; a sheet chain is only mirrored.
TEST(Loft, TurnedSectionsAndTheirStartSegment) {
  std::vector<Seg2> from_corner_two = centred_square(5);
  // The square now starts at its local corner (5, 5). The downward frame has its y axis reversed,
  // so in space that is (5, -5, 10), not above the first square's start at (-5, -5, 0).
  std::rotate(from_corner_two.begin(), from_corner_two.begin() + 2, from_corner_two.end());
  const std::vector<Profile> ps = {profile_on(at_z(0), centred_square(5)), profile_on(facing_down(10), from_corner_two)};
  // Start of segment j in space. Local coordinates can't be compared directly, since turning a
  // section changes both its placement and its segments.
  const auto start_of = [](const Section& s, std::size_t j) {
    const Vec2 p = s.segments[j].first.start();
    return s.placement.apply({p.x, p.y, 0});
  };
  const auto before = sections_of(ps);
  // With `true` the section may reverse its loop and choose a new starting segment; the call below
  // with `false` allows neither.
  const auto turned = ff::facing_along(before, std::nullopt, true);
  ASSERT_TRUE(turned.has_value());
  // The first section already faces the loft, so it must come back exactly as given, not merely
  // close to it.
  EXPECT_EQ((*turned)[0].placement, before[0].placement);
  EXPECT_EQ(start_of((*turned)[0], 0), start_of(before[0], 0));
  EXPECT_LT((*turned)[1].normal().distance({0, 0, 1}), 1e-15);
  // Corner (-5, -5, 10) lies straight above the first section's start. Starting anywhere else
  // would join corners that are not above each other and twist the solid.
  EXPECT_LT(start_of((*turned)[1], 0).distance({-5, -5, 10}), 1e-12);
  const auto s = ff::loft(ps);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  expect_valid(*s);
  EXPECT_NEAR(volume(*s), 1000, 1e-9 * 1000);

  // Without reversal the turned section keeps each segment's run in space.
  const auto mirrored = ff::facing_along(before, std::nullopt, false);
  ASSERT_TRUE(mirrored.has_value());
  // The mirrored placement and mirrored segments cancel out: segment j still begins at the same
  // point in space, in the same order.
  for (std::size_t j = 0; j < 4; ++j) EXPECT_LT(start_of((*mirrored)[1], j).distance(start_of(before[1], j)), 1e-12);
}

TEST(Loft, SheetsThroughOpenChains) {
  // The line lies on the local x axis, which both frames share, so it is the same line in space
  // either way. Both rounds must give the 10 x 10 rectangle of area 100.
  for (const Frame& second : {at_z(10), facing_down(10)}) {
    const std::vector<Chain> chains = {chain_on(at_z(0), {Seg2::line({0, 0}, {10, 0})}),
                                       chain_on(second, {Seg2::line({0, 0}, {10, 0})})};
    const auto s = ff::loft_sheet(chains);
    ASSERT_TRUE(s.has_value()) << s.error().display();
    EXPECT_EQ(s->kind(), cadkernel::topo::BodyKind::Sheet);
    EXPECT_EQ(s->faces.size(), 1u);
    EXPECT_TRUE(cadkernel::topo::validate::check(*s, true).empty());
    EXPECT_NEAR(cadkernel::integrate::solid_integrals_about(*s, {}).area, 100, 1e-9 * 100);
  }
}

TEST(Loft, RefusalsWithTheirSentences) {
  const Profile sq0 = profile_on(at_z(0), centred_square(5)), sq10 = profile_on(at_z(10), centred_square(5));
  // A second loop, the circle, is what makes this profile unusable for a loft.
  const Profile holed = profile_on(at_z(20), centred_square(5), {{Seg2::arc({0, 0}, 1, 0, 2 * PI)}});
  LoftOptions nan_weight;
  nan_weight.start = LoftEnd::Normal{NaN};
  LoftOptions inf_direction;
  inf_direction.end = LoftEnd::Along{{0, 0, INFINITY}, 1};
  LoftOptions backwards;
  // Runs down from z = 30 while the sections climb, so their places along it come in falling
  // order.
  backwards.centreline = line({0, 0, 30}, {0, 0, -5});
  LoftOptions on_a_line;
  // Runs the right way and is refused only when two sections sit at the same place on it.
  on_a_line.centreline = line({0, 0, -5}, {0, 0, 30});
  LoftOptions switching_guide;  // through corner (5, 5) at z = 0 and corner (-5, 5) at z = 10
  switching_guide.guides = {line({5, 5, 0}, {-5, 5, 10})};
  LoftOptions guide_1e3_off;  // centroids span 100 mm: the guide tolerance is 1e-4 mm
  // The miss of 1e-3 is ten times the tolerance. The line is parallel to the corner's path, so it
  // misses by the same amount at both squares.
  guide_1e3_off.guides = {line({5, 5 + 1e-3, 0}, {5, 5 + 1e-3, 100})};
  LoftOptions guide;
  guide.guides = {line({5, 5, 0}, {5, 5, 10})};
  // Two segments here against three in `closed`. The case that mixes them must name open and
  // closed, not the differing segment counts, so that check comes first.
  const auto open = chain_on(at_z(0), {Seg2::line({0, 0}, {10, 0}), Seg2::line({10, 0}, {10, 10})});
  const auto closed = chain_on(at_z(10), {Seg2::line({0, 0}, {10, 0}), Seg2::line({10, 0}, {10, 10}),
                                          Seg2::line({10, 10}, {0, 0})});
  const std::string along = "a section's plane lies along the loft, so it can't face the next section; sketch each "
                            "section on a plane across the loft";
  struct Case {
    std::string name;
    // Holds the call back until the loop at the end. The lambdas refer to the test's locals, which
    // live until then.
    std::function<Result<Solid>()> run;
    Error error;
  };
  // Several rows have more than one fault and so fix the order of the checks: a hole is reported
  // before a NaN weight, and a NaN weight before there being too few sections. The square against
  // the circle gives the same sentence with a guide as without, so segments are counted before the
  // guide is used.
  const std::vector<Case> cases = {
      {"a hole anywhere, before anything else",
       [&] { return ff::loft_with(std::vector<Profile>{sq0, holed}, nan_weight); },
       Error::invalid_input("loft sections need one loop each")},
      {"NaN end weight, before any geometry", [&] { return ff::loft_with(std::vector<Profile>{sq0}, nan_weight); },
       Error::invalid_input("loft end conditions must be finite")},
      {"infinite end direction", [&] { return ff::loft_with(std::vector<Profile>{sq0, sq10}, inf_direction); },
       Error::invalid_input("loft end conditions must be finite")},
      {"sheet with a NaN end", [&] { return ff::loft_sheet_with(std::vector<Chain>{open, open}, nan_weight); },
       Error::invalid_input("loft end conditions must be finite")},
      {"one profile", [&] { return ff::loft(std::vector<Profile>{sq0}); },
       Error::invalid_input("loft needs at least two sections")},
      {"plane along the loft",
       [&] {
         return ff::loft(std::vector<Profile>{sq0, profile_on(Frame::new_({0, 0, 10}, {1, 0, 0}, {0, 1, 0}), centred_square(5))});
       },
       Error::invalid_input(along)},
      {"open and closed chains", [&] { return ff::loft_sheet(std::vector<Chain>{open, open, open, closed}); },
       Error::invalid_input("loft chains must be all open or all closed")},
      {"square and circle", [&] { return ff::loft(std::vector<Profile>{sq0, profile_on(at_z(10), full_circle(5))}); },
       Error::invalid_input("loft sections need the same number of segments")},
      {"square and circle with a guide",
       [&] { return ff::loft_with(std::vector<Profile>{sq0, profile_on(at_z(10), full_circle(5))}, guide); },
       Error::invalid_input("loft sections need the same number of segments")},
      {"against the centreline", [&] { return ff::loft_with(std::vector<Profile>{sq0, sq10}, backwards); },
       Error::invalid_input("the sections must lie along the centreline in order")},
      {"two sections at one centreline point",
       [&] { return ff::loft_with(std::vector<Profile>{sq0, profile_on(at_z(0), centred_square(3))}, on_a_line); },
       Error::invalid_input("the sections must lie along the centreline in order")},
      {"guide switching vertex", [&] { return ff::loft_with(std::vector<Profile>{sq0, sq10}, switching_guide); },
       Error::invalid_input("each guide must pass through the same vertex of every section")},
      {"guide 1e-3 off at a 100 mm loft",
       [&] { return ff::loft_with(std::vector<Profile>{sq0, profile_on(at_z(100), centred_square(5))}, guide_1e3_off); },
       Error::invalid_input("each guide must pass through the same vertex of every section")},
      // Both centres in one place: no chord length to divide by.
      {"coincident sections with a guide",
       [&] { return ff::loft_with(std::vector<Profile>{sq0, sq0}, guide); },
       Error::invalid_input("coincident sections")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run().error(), c.error) << c.name;

  // 89.99° between the normal and the loft still faces along it.
  const double a = 89.99 * PI / 180;
  // The normal's part along the loft is cos 89.99°, about 0.000175. That is small but not zero,
  // unlike the plane at exactly 90° refused above.
  const auto tilted = ff::facing_along(
      sections_of({sq0, profile_on(Frame::new_({0, 0, 10}, {std::sin(a), 0, std::cos(a)}, {0, 1, 0}), centred_square(5))}),
      std::nullopt, true);
  EXPECT_TRUE(tilted.has_value());
}

// A spline side whose end weights change between sections gives side curves that part from their
// neighbours' between the sections: every validation problem is reported in one message.
TEST(Loft, InvalidResultReportsEveryProblem) {
  // A square of half size h whose top side is a cubic spline bowed up towards 1.4h. The section
  // keeps four segments whatever the weights, so the sections still match.
  const auto side = [](double h, std::vector<double> w) {
    const Vec2 ctrl[] = {{h, h}, {0.4 * h, 1.4 * h}, {-0.4 * h, 1.4 * h}, {-h, h}};
    auto s = cadkernel::profile::Spline2::new_(3, {0, 0, 0, 0, 1, 1, 1, 1}, ctrl, std::move(w));
    EXPECT_TRUE(s.has_value());
    return std::vector<Seg2>{Seg2::line({-h, -h}, {h, -h}), Seg2::line({h, -h}, {h, h}), Seg2::spline(*s),
                             Seg2::line({-h, h}, {-h, -h})};
  };
  // Only the middle section weights the spline's ends by 4. With equal weights throughout there
  // would be nothing to part the side curves.
  const std::vector<Profile> ps = {profile_on(at_z(0), side(5, {1, 1, 1, 1})),
                                   profile_on(at_z(4), side(3, {4, 1, 1, 4})),
                                   profile_on(at_z(20), side(5, {1, 1, 1, 1}))};
  const std::vector<Section> runs[] = {sections_of(ps)};
  // Builds the same body through the lower-level call, which returns it despite its problems. They
  // can then be collected here and compared with what loft() reports.
  const auto raw = ff::loft_pieces_with(runs, ff::CapTags{1, 2}, {}, {}, 3);
  ASSERT_TRUE(raw.has_value());
  const auto problems = cadkernel::topo::validate::check(*raw, false);
  // One problem could not show that all are reported, nor how they are joined.
  ASSERT_GE(problems.size(), 2u);
  std::string joined;
  // The separator goes before each problem except the first.
  for (const auto& p : problems) joined += (joined.empty() ? "" : "; ") + p;
  EXPECT_EQ(ff::loft(ps).error(), Error::failed("loft produced an invalid solid: " + joined));
}

TEST(Loft, EndConditions) {
  const std::vector<Profile> ps = {profile_on(at_z(0), full_circle(5)), profile_on(at_z(10), full_circle(3))};
  // Copies out the surfaces alone, so two lofts can be compared by shape.
  const auto surfaces = [](const Solid& s) {
    std::vector<Surface> out;
    for (const auto& f : s.faces) out.push_back(f.surface);
    return out;
  };
  const auto free = ff::loft(ps);
  ASSERT_TRUE(free.has_value());
  LoftOptions off;
  // A weight of zero and a direction of zero length each switch an end condition off, even though
  // the second has a weight of 2. The surfaces must then equal those of the free loft exactly.
  off.start = LoftEnd::Normal{0};
  off.end = LoftEnd::Along{{0, 0, 0}, 2};
  const auto same = ff::loft_with(ps, off);
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(surfaces(*same), surfaces(*free));

  // The derivative across the sections is direction × weight × the centroids' chord length (10).
  LoftOptions on;
  on.start = LoftEnd::Normal{1};
  on.end = LoftEnd::Along{{1, 0, 1}, 0.5};
  const auto s = ff::loft_with(ps, on);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  expect_valid(*s);
  // At the start 1 * 10 along the normal. At the end 0.5 * 10 = 5 along (1, 0, 1) brought to unit
  // length, so the length of the direction given has no effect.
  const Vec3 d_start{0, 0, 10}, d_end = Vec3{1, 0, 1}.unit() * 5;
  // The first two faces are sides. On them v runs from the first section to the last and u along
  // the circle, so dv at the two ends of v is what the conditions set.
  for (std::size_t f = 0; f < 2; ++f) {
    const auto& n = *s->faces[f].surface.as<Surface::Nurbs>()->s;
    const auto dom = n.domain();
    for (const double u : {0.0, 0.3, 1.0}) {
      // Maps the fraction onto the surface's own u range, which need not be 0 to 1.
      const double uu = dom.u.first + u * (dom.u.second - dom.u.first);
      EXPECT_LT(n.derivs(uu, dom.v.first).dv.distance(d_start), 1e-9) << f << " " << u;
      EXPECT_LT(n.derivs(uu, dom.v.second).dv.distance(d_end), 1e-9) << f << " " << u;
    }
  }
}

TEST(Loft, CentrelineAndGuideSectionCounts) {
  const std::vector<Profile> ps = {profile_on(at_z(0), centred_square(5)), profile_on(at_z(8), centred_square(3)),
                                   profile_on(at_z(20), centred_square(5))};
  LoftOptions o;
  // Extends past the sections at both ends; only the part between them receives new ones.
  o.centreline = line({0, 0, -2}, {0, 0, 30});
  const auto with_line = ff::with_options(sections_of(ps), o);
  ASSERT_TRUE(with_line.has_value()) << with_line.error().display();
  // Each gap is cut into eight, which adds seven sections to it: 3 + 2 * 7 = 17, the same as 8n -
  // 7 for n = 3.
  ASSERT_EQ(with_line->size(), 8u * 3 - 7);
  // On a straight centreline the inserted sections blend their neighbours linearly, at the eighths.
  for (std::size_t k = 1; k < 8; ++k) {
    const double s = static_cast<double>(k) / 8;
    const Section& mid = (*with_line)[k];
    // An inserted section carries its curves in space and no plane, but keeps the four segments.
    ASSERT_TRUE(mid.explicit_curves.has_value());
    EXPECT_FALSE(mid.plane.has_value());
    EXPECT_EQ(mid.segments.size(), 4u);
    const double h = 5 * (1 - s) + 3 * s;
    const auto& c = (*mid.explicit_curves)[0];
    EXPECT_LT(c.point(c.t0()).distance({-h, -h, 8 * s}), 1e-12) << k;
    EXPECT_LT(c.point(c.t1()).distance({h, -h, 8 * s}), 1e-12) << k;
    EXPECT_LT(mid.centroid().distance({0, 0, 8 * s}), 1e-12) << k;
  }
  // The guide must also pass through the inserted sections: it misses the narrowing squares' corners.
  o.guides = {line({5, 5, -5}, {5, 5, 25})};
  EXPECT_EQ(ff::with_options(sections_of(ps), o).error(),
            Error::invalid_input("each guide must pass through the same vertex of every section"));
  const std::vector<Profile> even = {profile_on(at_z(0), centred_square(5)), profile_on(at_z(10), centred_square(5)),
                                     profile_on(at_z(20), centred_square(5))};
  const auto guided = ff::with_options(sections_of(even), o);
  ASSERT_TRUE(guided.has_value()) << guided.error().display();
  // The centreline and the guide each cut the gaps into eight. Three sections become 17, and those
  // become 8 * 17 - 7 = 129.
  EXPECT_EQ(guided->size(), 8u * (8 * 3 - 7) - 7);
}

// The guide passes through corner 2 of every square; the loft's edge through that corner follows it.
TEST(Loft, GuidePullsItsVertexOntoTheCurve) {
  const std::vector<Profile> ps = {profile_on(at_z(0), centred_square(5)), profile_on(at_z(10), centred_square(5)),
                                   profile_on(at_z(20), centred_square(5))};
  LoftOptions o;
  o.guides = {bulging_guide()};
  const auto& g = o.guides[0];
  const auto placed = ff::with_options(sections_of(ps), o);
  ASSERT_TRUE(placed.has_value()) << placed.error().display();
  // A guide alone refines the sections just as a centreline does: 8 * 3 - 7 = 17.
  ASSERT_EQ(placed->size(), 17u);
  // Parameters of the guide at the first two squares. The inserted sections follow the guide at
  // even steps of parameter, not of height, so the expected points are computed the same way.
  const double g0 = g.closest_param({5, 5, 0}), g1 = g.closest_param({5, 5, 10});
  for (std::size_t k = 1; k < 8; ++k) {
    const auto& curves = *(*placed)[k].explicit_curves;
    const Vec3 on_guide = g.point(g0 + (g1 - g0) * static_cast<double>(k) / 8);
    // Corner 2 is the start of segment 2 and the end of segment 1. Both curves must move to the
    // guide, or the loop would open at that corner.
    EXPECT_LT(curves[2].point(curves[2].t0()).distance(on_guide), 1e-12) << k;
    EXPECT_LT(curves[1].point(curves[1].t1()).distance(on_guide), 1e-12) << k;
    // Makes sure the guide really leaves the straight edge at x = 5. Otherwise the checks above
    // would pass without any pull.
    EXPECT_GT(on_guide.x, 5.0) << k;
  }
  const auto s = ff::loft_with(ps, o);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  expect_valid(*s);
  // The straight loft would hold 10 * 10 * 20 = 2000, and a corner pulled outwards can only add to
  // it.
  EXPECT_GT(volume(*s), 2000.0);
  for (std::size_t k = 1; k < 8; ++k) {
    const Vec3 on_guide = g.point(g0 + (g1 - g0) * static_cast<double>(k) / 8);
    // The finished solid must have an edge through the same points, not just the sections it was
    // made from.
    EXPECT_TRUE(s->edge_at(on_guide).has_value()) << k;
  }
}

// A guide through the start of open chains moves that end only: the far end of the last segment stays on the
// straight skin between the chains' ends, and the sheet's free edge through the start follows the guide.
TEST(Loft, GuideAtTheStartOfOpenChainsLeavesTheFarEndAlone) {
  const auto ell = [](double z) {
    return chain_on(at_z(z), {Seg2::line({0, 0}, {10, 0}), Seg2::line({10, 0}, {10, 10})});
  };
  const std::vector<Chain> chains = {ell(0), ell(10)};
  // Three points and degree 2. Only the middle one leaves the straight line, by 2 in -x.
  const Vec3 pts[] = {{0, 0, 0}, {-2, 0, 5}, {0, 0, 10}};
  LoftOptions o;
  o.guides = {*NurbsCurve::interpolate(pts, 2)};
  const auto& g = o.guides[0];
  std::vector<Section> sections;
  // The sections are built by hand from the chains' pieces, since sections_of works on closed
  // profiles.
  for (const auto& c : chains) sections.push_back(Section::on_frame(c.frame, c.pieces()));
  const auto placed = ff::with_options(sections, o);
  ASSERT_TRUE(placed.has_value()) << placed.error().display();
  // Two sections have one gap, so 8 * 2 - 7 = 9.
  ASSERT_EQ(placed->size(), 9u);
  for (std::size_t k = 1; k < 8; ++k) {
    const double s = static_cast<double>(k) / 8;
    const auto& curves = *(*placed)[k].explicit_curves;
    // The guide begins on one chain and ends on the other, so its whole parameter range is divided
    // into eighths.
    EXPECT_LT(curves[0].point(curves[0].t0()).distance(g.point(g.t0() + s * (g.t1() - g.t0()))), 1e-12) << k;
    // For k = 4 this is (10, 10, 5). Moving the far end as well would be right for a closed loop,
    // where the last segment ends at the first one's start, but not for an open chain.
    EXPECT_LT(curves[1].point(curves[1].t1()).distance({10, 10, 10 * s}), 1e-12) << k;
  }
  const auto sheet = ff::loft_sheet_with(chains, o);
  ASSERT_TRUE(sheet.has_value()) << sheet.error().display();
  EXPECT_EQ(sheet->kind(), cadkernel::topo::BodyKind::Sheet);
  // The middle of the guide's range must lie on the sheet's edge, as must the unmoved point
  // halfway up the far side below.
  EXPECT_TRUE(sheet->edge_at(g.point(0.5 * (g.t0() + g.t1()))).has_value());
  EXPECT_TRUE(sheet->edge_at({10, 10, 5}).has_value());
}

// Forty sections in two runs: faces meet on the shared section, caps close the ends, conditions are off.
TEST(LoftPieces, TwoRunsShareTheirBoundarySection) {
  std::vector<Section> sections;
  for (int i = 0; i < 40; ++i)
    sections.push_back(Section::on_frame(at_z(i), {{Seg2::line({0, 0}, {10, 0}), 10},
                                                   {Seg2::line({10, 0}, {10, 10}), 11},
                                                   {Seg2::line({10, 10}, {0, 10}), 12},
                                                   {Seg2::line({0, 10}, {0, 0}), 13}}));
  const auto runs = ff::split_runs(sections);
  ASSERT_EQ(runs.size(), 2u);
  // A switched-on condition, slanted and with weight 2, that would bend the ends visibly if it
  // were applied.
  const ff::EndCondition pull{true, {0.3, 0, 1}, 2};
  const auto plain = ff::loft_pieces_with(runs, ff::CapTags{1, 2}, {}, {}, 3);
  const auto pulled = ff::loft_pieces_with(runs, ff::CapTags{1, 2}, pull, pull, 3);
  ASSERT_TRUE(plain.has_value()) << plain.error().display();
  ASSERT_TRUE(pulled.has_value()) << pulled.error().display();
  // Every run has its own four sides, with the same tags as in the other run. The caps come once,
  // after all the sides.
  EXPECT_EQ(tags_of(*plain), (std::vector<std::uint64_t>{10, 11, 12, 13, 10, 11, 12, 13, 1, 2}));
  expect_valid(*plain);
  // Forty sections at unit spacing leave 39 gaps of 100 each. A gap lost between the runs would
  // show as a missing 100.
  EXPECT_NEAR(volume(*plain), 3900, 1e-9 * 3900);
  ASSERT_EQ(pulled->faces.size(), plain->faces.size());
  // Exact equality on all faces: the conditions passed in must leave no trace when there is more
  // than one run.
  for (std::size_t f = 0; f < plain->faces.size(); ++f) EXPECT_EQ(pulled->faces[f].surface, plain->faces[f].surface) << f;
}

// Runs are prepared and skinned side by side; the body is assembled run after run, and of several failing runs
// the first in run order is the one reported.
TEST(LoftPieces, ManyRunsAssembleInOrderAndReportTheFirstFailure) {
  const auto square_at = [](double z) {
    return Section::on_frame(at_z(z), {{Seg2::line({0, 0}, {10, 0}), 10},
                                       {Seg2::line({10, 0}, {10, 10}), 11},
                                       {Seg2::line({10, 10}, {0, 10}), 12},
                                       {Seg2::line({0, 10}, {0, 0}), 13}});
  };
  std::vector<Section> sections;
  // 301 sections from z = 0 to 300, so the volume is 100 * 300 = 30000.
  for (int i = 0; i <= 300; ++i) sections.push_back(square_at(i));
  const auto runs = ff::split_runs(sections);
  ASSERT_EQ(runs.size(), 10u);
  const auto body = ff::loft_pieces_with(runs, ff::CapTags{1, 2}, {}, {}, 3);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  std::vector<std::uint64_t> tags;
  // Repeats the side tags once per run, then adds the two caps, which is the face order expected
  // of the body.
  for (std::size_t r = 0; r < runs.size(); ++r) tags.insert(tags.end(), {10, 11, 12, 13});
  tags.insert(tags.end(), {1, 2});
  EXPECT_EQ(tags_of(*body), tags);
  expect_valid(*body);
  EXPECT_NEAR(volume(*body), 30000, 1e-9 * 30000);
  // Side edges of neighbouring runs meet on their shared section.
  EXPECT_EQ(body->vertices.size(), 4u * (runs.size() + 1));

  // A run turned sideways (run 4) and a run of one section (run 7), in either order.
  const Section sideways = Section::on_frame(Frame::new_({5, 5, 0}, {1, 0, 0}, {0, 1, 0}), square_at(0).segments);
  // Works on a copy, and the copy is made afresh for the second round so the first round's damage
  // does not carry over.
  auto broken = runs;
  broken[4][2] = sideways;
  broken[7].resize(1);
  // Run 4 faces sideways and run 7 is too short. The sentence is run 4's, though run 7 has the
  // simpler fault.
  EXPECT_EQ(message(ff::loft_pieces_with(broken, ff::CapTags{1, 2}, {}, {}, 3)),
            "section planes must face the next section");
  broken = runs;
  broken[3].resize(1);
  broken[8][2] = sideways;
  // The same two faults the other way round: run 3 is too short and run 8 sideways. Now the count
  // is reported, so the run's place decides and not the kind of fault.
  EXPECT_EQ(message(ff::loft_pieces_with(broken, ff::CapTags{1, 2}, {}, {}, 3)), "loft needs at least two sections");
}

TEST(LoftPieces, FacingAndCapRefusals) {
  // A triangle with its centre at (1/3, 1/3), made afresh on each call so that every section owns
  // its segments.
  const auto loop = [] {
    return std::vector<std::pair<Seg2, std::uint64_t>>{{Seg2::line({0, 0}, {1, 0}), 10},
                                                       {Seg2::line({1, 0}, {0, 1}), 11},
                                                       {Seg2::line({0, 1}, {0, 0}), 12}};
  };
  const Section base = Section::on_frame(at_z(0), loop());
  const Section top = Section::on_frame(at_z(5), loop());
  // Its centre (1/3, 1/3, 1/3) lies straight below the top's, across its normal.
  const Section sideways = Section::on_frame(Frame::new_({1.0 / 3, 0, 0}, {1, 0, 0}, {0, 1, 0}), loop());
  // Has the same curves as `top` but no plane, so no normal to check and no flat face to close.
  Section explicit_top = top;
  explicit_top.explicit_curves = *top.curves();
  explicit_top.plane.reset();
  Section explicit_sideways = sideways;
  explicit_sideways.explicit_curves = *sideways.curves();
  // Lofts one run and returns its sentence, or an empty string if it succeeded.
  const auto run = [](std::vector<Section> s, std::optional<ff::CapTags> caps) {
    const std::vector<Section> runs[] = {std::move(s)};
    return message(ff::loft_pieces_with(runs, caps, {}, {}, 3));
  };
  EXPECT_EQ(run({sideways, top}, std::nullopt), "section planes must face the next section");
  // The same geometry as the line above is accepted once the section has no plane, because the
  // facing rule needs a normal to apply to.
  EXPECT_EQ(run({explicit_sideways, top}, std::nullopt), "");
  // A cap needs a plane to lie in. Without caps, as in the next check, the same sections are
  // accepted.
  EXPECT_EQ(run({base, explicit_top}, ff::CapTags{1, 2}), "caps need planar end sections");
  EXPECT_EQ(run({base, explicit_top}, std::nullopt), "");
  EXPECT_EQ(run({base}, std::nullopt), "loft needs at least two sections");
  // Without caps the section edges stay free: a tube open at both ends.
  const std::vector<Section> runs[] = {{base, top}};
  const auto tube = ff::loft_pieces_with(runs, std::nullopt, {}, {}, 3);
  ASSERT_TRUE(tube.has_value());
  EXPECT_EQ(tube->kind(), cadkernel::topo::BodyKind::Sheet);
  // One face per side of the triangle and nothing at the ends, which is why the body counts as a
  // sheet.
  EXPECT_EQ(tube->faces.size(), 3u);
}

}  // namespace
