// Sweeps along a path: volumes against closed forms (Pappus, tube length, mitred prisms), framed and
// axis-locked sections, mitres at joints and at a closing corner, runs, face tags, sheets, and every
// refusal with its sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/checks.hpp"
#include "support/numbers.hpp"
#include "support/profiles.hpp"
#include "support/random.hpp"

namespace {

using cadkernel::Error;
using cadkernel::Result;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Chain;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::centred_square;
using cadkernel::support::expect_valid;
using cadkernel::support::full_circle;
using cadkernel::support::profile_on;
using cadkernel::support::tags_of;
using cadkernel::support::volume;
using cadkernel::topo::Solid;
namespace ff = cadkernel::ops::freeform;
using ff::Section;
using ff::SweepAxis;
using cadkernel::support::NaN;

// The plane through o facing along t, its x axis the world z (so paths in the x-y plane keep it there).
Frame facing(Vec3 o, Vec3 t) { return Frame::new_(o, t, {0, 0, 1}); }

NurbsCurve path_line(Vec3 a, Vec3 b) { return NurbsCurve::from_line(a, b); }

// Counter-clockwise about the world z axis through centre, at height 0.
NurbsCurve path_arc(Vec3 centre, double r, double a0, double a1) {
  return *NurbsCurve::from_circle_arc(Frame{centre}, r, a0, a1);
}

NurbsCurve joined(std::vector<NurbsCurve> pieces) {
  auto c = NurbsCurve::join(pieces);
  EXPECT_TRUE(c.has_value()) << c.error();
  return *c;
}

// A 10 mm line along x, then a quarter arc of radius 10 turning left, tangent to it.
NurbsCurve line_then_tangent_arc() { return joined({path_line({0, 0, 0}, {10, 0, 0}), path_arc({10, 10, 0}, 10, -PI / 2, 0)}); }

// A 10 mm line along x, then a quarter arc of radius 10 about the origin leaving it at a right angle.
NurbsCurve line_then_square_arc() { return joined({path_line({0, 0, 0}, {10, 0, 0}), path_arc({}, 10, 0, PI / 2)}); }

NurbsCurve square_loop(double side) {
  const Vec3 c[] = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
  return joined({path_line(c[0], c[1]), path_line(c[1], c[2]), path_line(c[2], c[3]), path_line(c[3], c[0])});
}

// A closed cubic through 65 points of the circle of radius r about z, in one smooth piece.
NurbsCurve round_loop(double r) {
  std::vector<Vec3> pts;
  for (int k = 0; k <= 64; ++k) pts.push_back({r * std::cos(2 * PI * k / 64), r * std::sin(2 * PI * k / 64), 0});
  return *NurbsCurve::interpolate(pts, 3);
}

// A smooth closed cubic leaving and returning along +x through points at heights ±3: not planar, so frames
// transported round it arrive turned.
NurbsCurve twisted_loop() {
  const std::vector<Vec3> ctrl = {{0, 0, 0},  {4, 0, 0},   {8, 4, 3},  {4, 8, -3},
                                  {-4, 8, 3}, {-8, 4, -3}, {-4, 0, 0}, {0, 0, 0}};
  return *NurbsCurve::polynomial(3, {0, 0, 0, 0, 0.2, 0.4, 0.6, 0.8, 1, 1, 1, 1}, ctrl);
}

NurbsCurve helix() { return *NurbsCurve::helix(Frame{}, false, 5, 4, 3); }

std::size_t count_tag(const Solid& s, std::uint64_t tag) {
  std::size_t n = 0;
  for (const auto& f : s.faces) n += f.tag == tag;
  return n;
}

// A sweep checked against the closed form of its volume, its face tags and its caps.
struct SweepCase {
  std::string name;
  Profile profile;
  NurbsCurve path;
  std::optional<SweepAxis> axis;
  double volume;
  double rel;
  // Face tags in order where they are known: the sides run by run, then the caps.
  std::vector<std::uint64_t> tags;
  bool capped;
};

// The body, for further checks.
std::optional<Solid> expect_sweep(const SweepCase& c) {
  auto s = ff::sweep_along_framed(c.profile, c.path, c.axis);
  EXPECT_TRUE(s.has_value()) << c.name << ": " << s.error().display();
  if (!s) return std::nullopt;
  expect_valid(*s, c.name);
  EXPECT_NEAR(volume(*s), c.volume, c.rel * c.volume) << c.name;
  if (!c.tags.empty()) {
    EXPECT_EQ(tags_of(*s), c.tags) << c.name;
  }
  EXPECT_EQ(count_tag(*s, 1), c.capped ? 1u : 0u) << c.name;
  EXPECT_EQ(count_tag(*s, 2), c.capped ? 1u : 0u) << c.name;
  // Every other face, whichever piece, run or sub-path it comes from, is named after a profile segment.
  const auto& segment_tags = c.profile.tags[0];
  for (const auto& f : s->faces) {
    if (f.tag > 2) {
      EXPECT_NE(std::find(segment_tags.begin(), segment_tags.end(), f.tag), segment_tags.end()) << c.name;
    }
  }
  return std::move(*s);
}

// The sides run by run, then the caps.
std::vector<std::uint64_t> sides(std::vector<std::uint64_t> run, std::size_t runs, bool capped) {
  std::vector<std::uint64_t> out;
  out.reserve(runs * run.size() + 2);
  for (std::size_t k = 0; k < runs; ++k) out.insert(out.end(), run.begin(), run.end());
  if (capped) {
    out.push_back(1);
    out.push_back(2);
  }
  return out;
}

// Straight pieces and mitred joints give prisms of profile area × centreline length.
TEST(Sweep, MitredPrismsAgainstClosedForms) {
  const std::vector<std::uint64_t> square_tags = {10, 11, 12, 13};
  const Profile square = profile_on(facing({0, 0, 0}, {1, 0, 0}), centred_square(1));
  const std::vector<SweepCase> cases = {
      {"square along a line", square, path_line({0, 0, 0}, {10, 0, 0}), std::nullopt, 40, 1e-9, sides(square_tags, 1, true),
       true},
      {"square along an L", square, joined({path_line({0, 0, 0}, {10, 0, 0}), path_line({10, 0, 0}, {10, 10, 0})}), std::nullopt,
       80, 1e-9, sides(square_tags, 2, true), true},
      {"square round a closed square", square, square_loop(20), std::nullopt, 320, 1e-9, sides(square_tags, 4, false),
       false},
      // Bent out of the x-y plane: the two arms meet at an oblique bisector.
      {"square along a tilted L", square, joined({path_line({0, 0, 0}, {10, 0, 0}), path_line({10, 0, 0}, {16, 3, 4})}),
       std::nullopt, 4 * (10 + std::sqrt(61.0)), 1e-9, sides(square_tags, 2, true), true},
  };
  for (const auto& c : cases) expect_sweep(c);
}

// Curved runs: tubes of π r² × length, and tori and helical tubes by Pappus.
TEST(Sweep, CurvedPathsAgainstClosedForms) {
  const double helix_length = 3 * std::sqrt(std::pow(2 * PI * 5, 2) + 16);
  const Vec3 helix_start{5, 0, 0};
  const auto helix_tangent = *helix().tangent(helix().t0());
  const std::vector<SweepCase> cases = {
      {"circle along a line and a tangent arc", profile_on(facing({0, 0, 0}, {1, 0, 0}), full_circle(1)),
       line_then_tangent_arc(), std::nullopt, 10 * PI + 5 * PI * PI, 1e-4, sides({10, 10}, 2, true), true},
      {"circle round a circle",
       profile_on(facing({10, 0, 0}, {0, 1, 0}), full_circle(1)),
       path_arc({}, 10, 0, 2 * PI),
       std::nullopt,
       2 * PI * PI * 10,
       1e-4,
       {},
       false},
      {"circle along the helix, framed",
       profile_on(Frame::new_(helix_start, helix_tangent, {0, 0, 1}), full_circle(1)),
       helix(),
       std::nullopt,
       PI * helix_length,
       1e-4,
       {},
       true},
      // Sections stay in planes through the axis: each turn sweeps the torus of Pappus.
      {"circle along the helix, locked to z",
       profile_on(Frame::new_(helix_start, {0, 1, 0}, {1, 0, 0}), full_circle(1)),
       helix(),
       SweepAxis{{0, 0, 0}, {0, 0, 1}},
       2 * PI * PI * 5 * 3,
       1e-4,
       {},
       true},
      {"circle round a circle, locked to z",
       profile_on(Frame::new_({10, 0, 0}, {0, 1, 0}, {1, 0, 0}), full_circle(1)),
       round_loop(10),
       SweepAxis{{0, 0, -3}, {0, 0, 2}},
       2 * PI * PI * 10,
       1e-4,
       {},
       false},
  };
  for (const auto& c : cases) expect_sweep(c);
}

// One arc or one line of any attitude: the sweep is the revolution or extrusion of the profile, so every side is
// an analytic surface and the volume is Pappus's (area × the path of the centroid) to rounding.
TEST(Sweep, OneArcOrLineSweepsExactly) {
  std::mt19937_64 rng(0x5EE9A2C);
  using cadkernel::support::random_direction;
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 12; ++k) {
    const Vec3 axis = random_direction(rng);
    const Frame arc_frame = Frame::new_(Vec3{random_uniform(rng, -20, 20), random_uniform(rng, -20, 20), 0}, axis,
                                        axis.cross(random_direction(rng)).unit());
    const double big = random_uniform(rng, 8, 30), a0 = random_uniform(rng, -PI, PI);
    // Every third path a whole circle, every third a line, the rest arcs on either side of a half turn.
    const int shape = k % 3;
    const double sweep = shape == 0 ? 2 * PI : random_uniform(rng, 0.2, 1.9 * PI);
    const Vec3 start = arc_frame.o + big * (std::cos(a0) * arc_frame.x + std::sin(a0) * arc_frame.y);
    const Vec3 tangent = -std::sin(a0) * arc_frame.x + std::cos(a0) * arc_frame.y;
    const double length = random_uniform(rng, 2, 40);
    const NurbsCurve path = shape == 1 ? path_line(start, start + length * tangent)
                                       : *NurbsCurve::from_circle_arc(arc_frame, big, a0, a0 + sweep);
    // Profile x runs along the arc's axis and y outwards from it.
    const Frame pf = Frame::new_(start, tangent, axis);
    const double r = random_uniform(rng, 0.5, 3), u = random_uniform(rng, -2, 2), v = random_uniform(rng, -3, 3);
    const bool round = k % 2 == 0;
    Profile profile = round ? profile_on(pf, {Seg2::arc({u, v}, r, 0.3, 2 * PI)})
                            : cadkernel::support::rectangle(pf, {u - r, v - r}, {u + r, v + 1.5 * r});
    const double area = round ? PI * r * r : 2 * r * 2.5 * r;
    const double centroid = round ? v : v + 0.25 * r;
    const std::size_t segments = profile.outer.size();
    std::vector<std::uint64_t> seg_tags;
    for (std::size_t i = 0; i < segments; ++i) seg_tags.push_back(20 + i);
    profile = *std::move(profile).with_tags({seg_tags});
    const std::string name = fmt::format("{} {} along {} {}", k, round ? "circle" : "rectangle",
                                         shape == 1 ? "line" : "arc", shape == 1 ? length : sweep);
    const double want = shape == 1 ? area * length : area * (big + centroid) * sweep;
    const auto s = expect_sweep({name, profile, path, std::nullopt, want, 1e-12, {}, shape != 0});
    if (!s) continue;
    for (const auto& f : s->faces) EXPECT_EQ(f.surface.as<Surface::Nurbs>(), nullptr) << name;
  }
}

// A sharp corner next to an arc splits the path; the sub-sweeps are joined by two extensions of the profile
// cut at the mitre plane, and all four are united.
TEST(Sweep, CornerNextToAnArcIsSplitAndFilled) {
  const auto s = expect_sweep({"circle along a line and an arc at a right angle",
                               profile_on(facing({0, 0, 0}, {1, 0, 0}), full_circle(1)),
                               line_then_square_arc(),
                               std::nullopt,
                               80.743657,
                               1e-4,
                               {},
                               true});
  ASSERT_TRUE(s.has_value());
  // The extensions are extrusions: their sides are what is left of two cylinders.
  std::size_t cylinders = 0;
  for (const auto& f : s->faces) cylinders += std::holds_alternative<Surface::Cylinder>(f.surface.kind);
  EXPECT_GE(cylinders, 2u);
}

// The control points of a section's curves in space, in order.
std::vector<Vec3> points_of(const Section& s) {
  std::vector<Vec3> out;
  const auto curves = s.curves();
  for (const auto& c : *curves) out.insert(out.end(), c.ctrl.begin(), c.ctrl.end());
  return out;
}

void expect_same_points(const Section& a, const Section& b, const std::string& what) {
  const auto p = points_of(a), q = points_of(b);
  ASSERT_EQ(p.size(), q.size()) << what;
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_LT(p[i].distance(q[i]), 1e-12) << what << " point " << i;
}

void expect_on_plane(const Section& s, Vec3 o, Vec3 n, const std::string& what) {
  for (const Vec3 p : points_of(s)) EXPECT_LT(std::fabs((p - o).dot(n)), 1e-12) << what;
}

std::vector<std::pair<Seg2, std::uint64_t>> tagged_square() {
  std::vector<std::pair<Seg2, std::uint64_t>> out;
  for (const auto& seg : centred_square(1)) out.emplace_back(seg, 10 + out.size());
  return out;
}

// Straight pieces take two sections, curved ones runs of at most 32 spans within each knot span; neighbouring
// pieces meet on one section in the bisector plane, and a closed path's first and last sections share the
// closing mitre.
TEST(SweepSections, StationsMitresAndRuns) {
  const auto segs = tagged_square();
  const Frame f = facing({0, 0, 0}, {1, 0, 0});
  const auto straight = ff::sweep_sections(f, path_line({0, 0, 0}, {10, 0, 0}), segs);
  ASSERT_TRUE(straight.has_value());
  ASSERT_EQ(straight->size(), 1u);
  ASSERT_EQ((*straight)[0].size(), 2u);
  EXPECT_EQ((*straight)[0][0].plane, f);
  EXPECT_LT((*straight)[0][1].plane->o.distance({10, 0, 0}), 1e-12);
  EXPECT_LT((*straight)[0][1].plane->x.distance(f.x), 1e-12);

  // A 3-D L: the arms meet on the plane bisecting their directions.
  const Vec3 bend{10, 0, 0}, out = Vec3{6, 3, 4}.unit();
  const auto ell = ff::sweep_sections(f, joined({path_line({0, 0, 0}, bend), path_line(bend, bend + 5 * out)}), segs);
  ASSERT_TRUE(ell.has_value());
  ASSERT_EQ(ell->size(), 2u);
  const Vec3 bisector = (Vec3{1, 0, 0} + out).unit();
  expect_same_points((*ell)[0].back(), (*ell)[1].front(), "L joint");
  expect_on_plane((*ell)[0].back(), bend, bisector, "L joint");
  EXPECT_FALSE((*ell)[0].back().plane.has_value());

  // A tangent joint: the arc's first section is the line's last. Each knot span of the arc is skinned in runs of
  // its own, every one after the first carrying on the one before it (so its faces join them).
  const auto bent = ff::sweep_sections(f, line_then_tangent_arc(), segs);
  ASSERT_TRUE(bent.has_value());
  const NurbsCurve arc = path_arc({10, 10, 0}, 10, -PI / 2, 0);
  ASSERT_GE(bent->size(), NurbsCurve::breaks_in(arc.knots, arc.t0(), arc.t1()).size());
  expect_same_points((*bent)[0].back(), (*bent)[1].front(), "tangent joint");
  EXPECT_FALSE((*bent)[1].front().continues);
  for (std::size_t k = 2; k < bent->size(); ++k) {
    const auto core = std::find_if((*bent)[k].begin(), (*bent)[k].end(), [](const Section& s) { return !s.margin; });
    ASSERT_NE(core, (*bent)[k].end());
    EXPECT_TRUE(core->continues) << k;
  }

  const auto loop = ff::sweep_sections(f, square_loop(20), segs);
  ASSERT_TRUE(loop.has_value());
  ASSERT_EQ(loop->size(), 4u);
  expect_same_points(loop->front().front(), loop->back().back(), "closing joint");
  expect_on_plane(loop->front().front(), {}, Vec3{1, -1, 0}.unit(), "closing joint");
  for (std::size_t k = 0; k + 1 < 4; ++k) expect_same_points((*loop)[k].back(), (*loop)[k + 1].front(), "square joint");

  // The helix has many spans: at least one run each, every run after the first carrying on the one before.
  const auto h = helix();
  const auto spiral = ff::sweep_sections(Frame::new_(h.point(h.t0()), *h.tangent(h.t0()), {0, 0, 1}), h, segs);
  ASSERT_TRUE(spiral.has_value());
  EXPECT_GE(spiral->size(), NurbsCurve::breaks_in(h.knots, h.t0(), h.t1()).size() - 1);
  EXPECT_FALSE(spiral->front().front().margin);
  EXPECT_FALSE(spiral->front().front().continues);
  EXPECT_FALSE(spiral->back().back().margin);
  EXPECT_LT(spiral->back().back().plane->o.distance(h.point(h.t1())), 1e-12);
  for (std::size_t k = 1; k < spiral->size(); ++k) {
    const auto core = std::find_if((*spiral)[k].begin(), (*spiral)[k].end(), [](const Section& s) { return !s.margin; });
    ASSERT_NE(core, (*spiral)[k].end());
    EXPECT_TRUE(core->continues) << k;
  }
}

// Locked to an axis, a helix about it keeps every section in a plane through the axis, and after three
// turns the section is back to its first attitude.
TEST(SweepSections, AxisLockedSectionsStayInPlanesThroughTheAxis) {
  const auto h = helix();
  const Frame f = Frame::new_({5, 0, 0}, {0, 1, 0}, {1, 0, 0});
  const auto runs = ff::axis_sections(f, h, tagged_square(), {0, 0, 7}, {0, 0, -3});
  ASSERT_TRUE(runs.has_value()) << runs.error().display();
  std::size_t count = 0;
  const Section* last = nullptr;
  for (const auto& run : *runs)
    for (const auto& s : run) {
      const Frame& p = *s.plane;
      EXPECT_LT(std::fabs(p.z.z), 1e-12);
      EXPECT_LT(std::fabs(p.z.dot({p.o.x, p.o.y, 0})), 1e-9);
      EXPECT_LT(std::fabs(p.x.dot({-p.o.y, p.o.x, 0})), 1e-9);
      count += !s.margin;
      last = &s;
    }
  // One station per span, the sections where runs meet counted in both.
  EXPECT_EQ(count, ff::sweep_station_count(h.knots) / 2 + runs->size());
  EXPECT_LT(last->plane->x.distance(f.x), 1e-9);
  EXPECT_LT(last->plane->z.distance(f.z), 1e-9);
  EXPECT_LT(last->plane->o.distance({5, 0, 12}), 1e-6);
}

// The origins of the axis-locked sections of a square along the path about the axis through o along unit d,
// its plane through the axis facing along the path; the sections where runs meet taken once.
std::vector<Vec3> axis_station_origins(const NurbsCurve& path, Vec3 o, Vec3 d) {
  const Vec3 start = path.point(path.t0()), r = start - o;
  const Vec3 out = (r - d * r.dot(d)).unit(), across = d.cross(out);
  const Vec3 z = path.tangent(path.t0())->dot(across) < 0 ? -across : across;
  const auto runs = ff::axis_sections(Frame::new_(start, z, out), path, tagged_square(), o, d);
  EXPECT_TRUE(runs.has_value()) << runs.error().display();
  std::vector<Vec3> origins;
  if (!runs) return origins;
  for (const auto& run : *runs)
    for (const auto& s : run)
      if (!s.margin && (origins.empty() || origins.back().distance(s.plane->o) > 0)) origins.push_back(s.plane->o);
  return origins;
}

// Whether the origins are the stations of a sampled helix: N / 2 of them past N = 17, else 8, evenly spread in
// the path's parameter, N the path's station count.
bool at_helix_stations(const NurbsCurve& path, const std::vector<Vec3>& origins) {
  const std::size_t n = ff::sweep_station_count(path.knots), stations = n > 17 ? n / 2 : 8;
  if (origins.size() != stations + 1) return false;
  for (std::size_t i = 0; i <= stations; ++i) {
    const double t = i == stations ? path.t1() : path.t0() + (path.t1() - path.t0()) * double(i) / double(stations);
    if (origins[i].distance(path.point(t)) > 1e-12) return false;
  }
  return true;
}

// Helices of fine and coarse pitches, small and large radii, either hand, about a tilted axis too, keep the
// stations at their breaks; so do cubics through points of a helix further apart than the helix builder takes
// them, sagging by more than the linear tolerance between them as any cubic through those points must. A cubic
// through points so far apart that it sags many tolerances is swept along as it is.
TEST(SweepSections, SampledHelicesKeepTheirStations) {
  const Vec3 tilted = Vec3{1, -2, 5}.unit();
  const Frame frames[] = {Frame{{0, 0, -3}}, Frame::new_({4, 1, -2}, tilted, tilted.cross({0, 0, 1}).unit())};
  int row = 0;
  for (const double radius : {0.05, 0.8, 3.0, 12.0, 60.0})
    for (const double pitch : {0.35, 1.75, 8.0}) {
      const Frame& f = frames[row % 2];
      const bool left = row++ % 4 >= 2;
      const auto h = NurbsCurve::helix(f, left, radius, pitch, 2.5);
      ASSERT_TRUE(h.has_value()) << h.error();
      EXPECT_TRUE(at_helix_stations(*h, axis_station_origins(*h, f.o, f.z)))
          << "radius " << radius << " pitch " << pitch << (left ? " left-handed" : "");
    }
  // A cubic through points of the helix of radius 10 and pitch 3 about the z axis, `sag` linear tolerances
  // apart as a cubic through them sags (ρ δ⁴ / 384 for a step δ), over two turns and on past them, trimmed.
  const auto sampled = [](double sag) {
    const double radius = 10, pitch = 3, turns = 2;
    const double step = std::pow(384 * sag * cadkernel::tol::LINEAR / radius, 0.25);
    const int count = static_cast<int>(std::ceil(turns * 2 * PI / step));
    std::vector<Vec3> pts;
    for (int k = -8; k <= count + 8; ++k) {
      const double a = k * turns * 2 * PI / count;
      pts.push_back({radius * std::cos(a), radius * std::sin(a), pitch * a / (2 * PI)});
    }
    auto c = NurbsCurve::interpolate(pts, 3);
    EXPECT_TRUE(c.has_value());
    return c->trimmed(c->closest_param(pts[8]), c->closest_param(pts[static_cast<std::size_t>(count) + 8]));
  };
  for (const double sag : {1.3, 2.0, 3.5}) {
    const auto c = sampled(sag);
    EXPECT_TRUE(at_helix_stations(c, axis_station_origins(c, {}, {0, 0, 1}))) << "sagging " << sag;
  }
  const auto coarse = sampled(16);
  const auto origins = axis_station_origins(coarse, {}, {0, 0, 1});
  EXPECT_FALSE(at_helix_stations(coarse, origins));
  EXPECT_GT(origins.size(), NurbsCurve::breaks_in(coarse.knots, coarse.t0(), coarse.t1()).size());
}

}  // namespace

namespace {

TEST(Sweep, RefusalsWithTheirSentences) {
  const Frame start = facing({0, 0, 0}, {1, 0, 0});
  const auto straight = path_line({0, 0, 0}, {10, 0, 0});
  const auto h = helix();
  // The plane through the z axis at the helix start, crossing the helix.
  const Frame meridian = Frame::new_({5, 0, 0}, {0, 1, 0}, {1, 0, 0});
  const SweepAxis z_axis{{0, 0, 0}, {0, 0, 1}};
  const auto solid = [](Frame f, std::vector<Seg2> loop, NurbsCurve path, std::optional<SweepAxis> axis,
                        std::vector<std::vector<Seg2>> holes = {}) {
    return [=] { return ff::sweep_along_framed(profile_on(f, loop, holes), path, axis); };
  };
  const std::string facing_along = "the profile plane must start the path, facing along its tangent";
  const std::string cross_it = "the profile plane must start the path and cross it";
  const std::string no_direction = "the sweep axis has no direction";
  const std::string folds = "the sweep path folds back on itself";
  using Kind = Error::Kind;
  struct Case {
    std::string name;
    std::function<Result<Solid>()> run;
    Kind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a hole", solid(start, centred_square(1), straight, std::nullopt, {centred_square(0.5)}), Kind::InvalidInput,
       "swept profiles need one loop"},
      {"framed, 5e-6 off the start", solid(facing({0, 5e-6, 0}, {1, 0, 0}), centred_square(1), straight, std::nullopt),
       Kind::InvalidInput, ""},
      {"framed, 2e-5 off the start", solid(facing({0, 2e-5, 0}, {1, 0, 0}), centred_square(1), straight, std::nullopt),
       Kind::InvalidInput, facing_along},
      {"framed, tilted", solid(facing({0, 0, 0}, {1, 0.002, 0}), centred_square(1), straight, std::nullopt),
       Kind::InvalidInput, facing_along},
      {"axis, 2e-5 off the start",
       solid(Frame::new_({5, 2e-5, 0}, {0, 1, 0}, {1, 0, 0}), full_circle(1), h, z_axis), Kind::InvalidInput, cross_it},
      {"axis, plane along the path", solid(Frame::new_({5, 0, 0}, {1, 0, 0}, {0, 0, 1}), full_circle(1), h, z_axis),
       Kind::InvalidInput, cross_it},
      {"axis, plane facing back", solid(Frame::new_({5, 0, 0}, {0, -1, 0}, {1, 0, 0}), full_circle(1), h, z_axis),
       Kind::InvalidInput, cross_it},
      // Off the start and along a path of two pieces, but the missing direction is reported first.
      {"zero axis direction", solid(facing({0, 1, 0}, {1, 0, 0}), centred_square(1), line_then_tangent_arc(),
                                    SweepAxis{{0, 0, 0}, {0, 0, 0}}),
       Kind::InvalidInput, no_direction},
      {"NaN axis direction", solid(meridian, full_circle(1), h, SweepAxis{{0, 0, 0}, {0, NaN, 1}}), Kind::InvalidInput,
       no_direction},
      {"infinite axis direction",
       solid(meridian, full_circle(1), h, SweepAxis{{0, 0, 0}, {0, 0, std::numeric_limits<double>::infinity()}}),
       Kind::InvalidInput, no_direction},
      {"NaN axis point", solid(meridian, full_circle(1), h, SweepAxis{{NaN, 0, 0}, {0, 0, 1}}), Kind::InvalidInput,
       "the sweep axis point is not finite"},
      {"path starting on the axis", solid(meridian, full_circle(1), h, SweepAxis{{5, 0, -3}, {0, 0, 2}}),
       Kind::InvalidInput, "the sweep path starts on its axis"},
      // The sections turn a quarter turn within a few thousandths at the start of a 1000 long line.
      {"axis, a long line skimming the axis",
       solid(Frame::new_({0, -1e-3, 0}, {1, 0, 0}, {0, -1, 0}), full_circle(4e-4), path_line({0, -1e-3, 0}, {1000, -1e-3, 0}),
             z_axis),
       Kind::InvalidInput, "the sections turn too sharply along the sweep path to be followed"},
      {"axis, two pieces", solid(start, centred_square(1), line_then_tangent_arc(), SweepAxis{{0, 20, 0}, {0, 0, 1}}),
       Kind::InvalidInput, "axis-locked sweeps need a smooth path"},
      {"U-turn", solid(start, centred_square(1), joined({straight, path_line({10, 0, 0}, {5, 0, 0})}), std::nullopt),
       Kind::InvalidInput, folds},
      {"turn of 179.95 degrees",
       solid(start, centred_square(1), joined({straight, path_line({10, 0, 0}, {0, 0.01, 0})}), std::nullopt), Kind::InvalidInput,
       folds},
      {"closed loop with a sharp corner at an arc",
       solid(start, centred_square(1), joined({straight, path_arc({}, 10, 0, PI / 2), path_line({0, 10, 0}, {0, 0, 0})}),
             std::nullopt),
       Kind::InvalidInput, "closed sweep paths with sharp corners next to curved segments are not supported"},
      {"sheet with a sharp corner at an arc",
       [&] {
         return ff::sweep_sheet_framed(*Chain::new_(start, {Seg2::line({-1, 0}, {1, 0})}), line_then_square_arc(),
                                       std::nullopt);
       },
       Kind::InvalidInput, "sweep path corners must join straight segments (round the corner with a tangent arc)"},
  };
  for (const auto& c : cases) {
    const auto r = c.run();
    if (c.message.empty()) {
      EXPECT_TRUE(r.has_value()) << c.name << ": " << r.error().display();
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().kind(), c.kind) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
}

// Round a non-planar loop the frames arrive turned against the first section: the sweep reports the open
// body as invalid, naming its problems, or closes it; it never hands back an open body as a solid.
TEST(Sweep, TwistedClosedLoopIsRefusedOrClosed) {
  const auto path = twisted_loop();
  ASSERT_TRUE(ff::is_closed(path));
  const auto r =
      ff::sweep_along_framed(profile_on(facing({0, 0, 0}, {1, 0, 0}), centred_square(0.5)), path, std::nullopt);
  if (r) {
    expect_valid(*r, "twisted loop");
    return;
  }
  EXPECT_EQ(r.error().kind(), Error::Kind::Failed);
  EXPECT_TRUE(r.error().message().starts_with("sweep produced an invalid solid: edge ")) << r.error().message();
  // Every open edge is listed, not only the first.
  EXPECT_NE(r.error().message().find("; edge "), std::string::npos) << r.error().message();
}

}  // namespace

namespace {

// A wiggle in the x-y plane: a line, then tangent arcs turning left and right alternately, then a line and a
// square corner to a last line. Frames keep their x axis on the world z all along.
NurbsCurve wiggle(int arcs) {
  std::vector<NurbsCurve> pieces = {path_line({0, 0, 0}, {10, 0, 0})};
  Vec3 at{10, 0, 0};
  for (int k = 0; k < arcs; ++k) {
    const Vec3 d = *pieces.back().tangent(pieces.back().t1());
    const bool left = k % 2 == 0;
    const Vec3 centre = at + 10 * (left ? Vec3{-d.y, d.x, 0} : Vec3{d.y, -d.x, 0});
    const double a0 = std::atan2(at.y - centre.y, at.x - centre.x);
    pieces.push_back(left ? path_arc(centre, 10, a0, a0 + PI / 4) : path_arc(centre, 10, a0 - PI / 4, a0).reverse());
    at = pieces.back().point(pieces.back().t1());
  }
  const Vec3 dir = *pieces.back().tangent(pieces.back().t1());
  const Vec3 bend = at + 5 * dir;
  pieces.push_back(path_line(at, bend));
  pieces.push_back(path_line(bend, bend + 5 * Vec3{-dir.y, dir.x, 0}));
  return joined(pieces);
}

// Each side face is tagged with the segment that swept it: a point inside the face lies, in the plane across
// the path at its closest path point, on that segment's side of the square (x across = world z).
TEST(Sweep, SideFacesCarryTheirSegmentsTagsOverRunsAndPieces) {
  const auto path = wiggle(6);
  auto p = Profile::new_(facing({0, 0, 0}, {1, 0, 0}), centred_square(1), {});
  ASSERT_TRUE(p.has_value());
  const auto tagged = std::move(*p).with_tags({{101, 102, 103, 104}});
  ASSERT_TRUE(tagged.has_value());
  const auto s = ff::sweep_along_framed(*tagged, path, std::nullopt);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  expect_valid(*s, "wiggle");
  std::map<std::uint64_t, std::size_t> per_tag;
  for (const auto& f : s->faces) {
    ++per_tag[f.tag];
    const auto* nurbs = std::get_if<Surface::Nurbs>(&f.surface.kind);
    if (!nurbs) continue;
    const auto d = nurbs->s->domain();
    const Vec3 q = nurbs->s->eval((d.u.first + d.u.second) / 2, (d.v.first + d.v.second) / 2);
    const double t = path.closest_param(q);
    const Vec3 c = path.point(t);
    const Vec3 y_axis = path.tangent(t)->cross({0, 0, 1});
    const double x = q.z, y = (q - c).dot(y_axis);
    const std::uint64_t expected = y < -0.999 ? 101 : x > 0.999 ? 102 : y > 0.999 ? 103 : 104;
    EXPECT_EQ(f.tag, expected) << "face at " << q.x << " " << q.y << " " << q.z;
  }
  // A line, six arcs and two lines: nine pieces, each skinned in one run per side.
  EXPECT_EQ(per_tag, (std::map<std::uint64_t, std::size_t>{{1, 1}, {2, 1}, {101, 9}, {102, 9}, {103, 9}, {104, 9}}));
  const double length = 10 + 6 * (10 * PI / 4) + 5 + 5;
  EXPECT_NEAR(volume(*s), 4 * length, 1e-4 * 4 * length);
}

// Sheets: a closed circular chain round a line and a tangent arc is a tube without ends (Pappus: 2π r × path
// length), and a radial chain locked to the helix's axis sweeps a helicoid strip of closed-form area.
TEST(Sweep, SheetsAgainstClosedFormAreas) {
  const auto area = [](const Solid& s) { return cadkernel::integrate::solid_integrals_about(s, {}).area; };
  const auto tube = ff::sweep_sheet_framed(*Chain::new_(facing({0, 0, 0}, {1, 0, 0}), full_circle(1)),
                                           line_then_tangent_arc(), std::nullopt);
  ASSERT_TRUE(tube.has_value()) << tube.error().display();
  EXPECT_EQ(tube->kind(), cadkernel::topo::BodyKind::Sheet);
  EXPECT_EQ(tags_of(*tube), (std::vector<std::uint64_t>{10, 10, 10, 10}));
  EXPECT_NEAR(area(*tube), 2 * PI * (10 + 5 * PI), 1e-4 * 2 * PI * (10 + 5 * PI));

  const auto strip =
      ff::sweep_sheet_framed(*Chain::new_(Frame::new_({5, 0, 0}, {0, 1, 0}, {1, 0, 0}), {Seg2::line({-1, 0}, {1, 0})}),
                             helix(), SweepAxis{{0, 0, 0}, {0, 0, 1}});
  ASSERT_TRUE(strip.has_value()) << strip.error().display();
  EXPECT_EQ(strip->kind(), cadkernel::topo::BodyKind::Sheet);
  // |∂(r cos φ, r sin φ, c φ) / ∂r × ∂ / ∂φ| = √(r² + c²), integrated over r in [4, 6] and three turns.
  const double c = 4 / (2 * PI);
  const auto primitive = [c](double r) {
    const double h = std::sqrt(r * r + c * c);
    return r * h / 2 + c * c / 2 * std::log(r + h);
  };
  const double helicoid = 6 * PI * (primitive(6) - primitive(4));
  EXPECT_NEAR(area(*strip), helicoid, 1e-4 * helicoid);
}

}  // namespace
