// STEP faces that go all the way round a closed surface, as other systems write them: split along meridians or
// iso-lines, re-looped without a bridge or replaced by the kernel's own sphere or torus; the refusals; the
// diagnostic lines; the same bits on every worker count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/io/step_read.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "io/step_wrap_files.hpp"
#include "support/checks.hpp"

namespace {

using namespace cadkernel;
using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec3;
using step_wrap::PI;

Result<io::step::StepAssembly> read_text(const std::string& text) { return io::step_structure::read_assembly_with(text, {}); }

// The one body of a file, or an empty one after a test failure naming the error.
topo::Solid body(const std::string& text) {
  auto a = read_text(text);
  EXPECT_TRUE(a.has_value()) << (a ? "" : a.error().display());
  if (!a || a->products.size() != 1 || a->products[0].solids.size() != 1) {
    ADD_FAILURE() << "expected one body";
    return {};
  }
  return std::move(a->products[0].solids[0]);
}

// The ADVANCED_FACE numbers of a file, in file order.
std::vector<std::uint64_t> face_ids(const std::string& text) {
  std::vector<std::uint64_t> out;
  for (std::size_t at = text.find("=ADVANCED_FACE"); at != std::string::npos; at = text.find("=ADVANCED_FACE", at + 1)) {
    const std::size_t hash = text.rfind('#', at);
    out.push_back(std::stoull(text.substr(hash + 1, at - hash - 1)));
  }
  return out;
}

// The volume between the cylinder of radius R + d and the outer part of a torus (R, r) beyond it: the circular
// segment of the tube beyond the chord at d turned about the axis (Pappus).
double outer_band_volume(double major, double minor, double d) {
  const double area = minor * minor * std::acos(d / minor) - d * std::sqrt(minor * minor - d * d);
  const double moment = 2.0 / 3.0 * std::pow(minor * minor - d * d, 1.5);
  return 2.0 * PI * (major * area + moment);
}

// The first face of a file with an EDGE_LOOP of no edges listed before its bounds.
std::string with_empty_first_bound(std::string text) {
  const std::size_t end = text.rfind("ENDSEC;");
  text.insert(end, "#9000=EDGE_LOOP('',());\n#9001=FACE_BOUND('',#9000,.T.);\n");
  const std::size_t face = text.find("ADVANCED_FACE('',(");
  text.insert(face + 18, "#9001,");
  return text;
}

// ---------------------------------------------------------------------------------------------------------
// Whole bodies: valid, closed, watertight, of their exact volume, split faces keeping tag and side.

TEST(StepWrap, FixturesImportAsValidBodiesOfTheirVolume) {
  struct Case {
    std::string what;
    std::string text;
    double volume;
    std::size_t faces;  // after the rework
  };
  const double torus_volume = 2.0 * PI * PI * 20.0 * 25.0;
  const std::vector<Case> cases{
      {"cylinder side with a seam", step_wrap::cylinder(5, 10, true), 250.0 * PI, 4},
      {"cylinder side bounded by two circles", step_wrap::cylinder(5, 10, false), 250.0 * PI, 4},
      {"tube", step_wrap::tube(5, 2, 10), 210.0 * PI, 6},
      {"cone frustum, seam from circle to circle", step_wrap::frustum(5, 2, 10), 10.0 * PI / 3.0 * 39.0, 4},
      {"sphere as one face", step_wrap::sphere(5), 4.0 / 3.0 * PI * 125.0, 0},
      {"torus as one face", step_wrap::torus(20, 5), torus_volume, 0},
      {"sphere zone between two circles", step_wrap::zone(5, -3, 3), PI * 6.0 * (48.0 + 48.0 + 36.0) / 6.0, 4},
      {"torus ring cut across the tube", step_wrap::ring_segment(20, 5, 0, PI / 2, false), torus_volume / 4, 4},
      {"torus ring cut across the tube, loops the other way round",
       step_wrap::ring_segment(20, 5, 0, PI / 2, false, true), torus_volume / 4, 4},
      {"torus ring with a seam on the outer equator", step_wrap::ring_segment(20, 5, -PI / 4, PI / 4, true),
       torus_volume / 4, 4},
      {"torus outer band and cylinder, seams", step_wrap::outer_band(20, 5, PI / 3, true),
       outer_band_volume(20, 5, 2.5), 4},
      {"torus outer band and cylinder, circles", step_wrap::outer_band(20, 5, PI / 3, false),
       outer_band_volume(20, 5, 2.5), 4},
      {"B-spline side seamed on a u rim", step_wrap::spline_cylinder(5, 10, false), 250.0 * PI, 4},
      {"B-spline side seamed on a v rim", step_wrap::spline_cylinder(5, 10, true), 250.0 * PI, 4},
      {"plate whose hole hangs on a bridge", step_wrap::bridged_plate(10, 4, 2), (100.0 - 16.0) * 2.0, 10},
      {"band whose first bound is an empty loop", with_empty_first_bound(step_wrap::cylinder(5, 10, false)),
       250.0 * PI, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const topo::Solid s = body(c.text);
    support::expect_valid(s, c.what);
    EXPECT_NEAR(support::volume(s), c.volume, 1e-6 * c.volume);
    if (c.faces > 0) {
      EXPECT_EQ(s.faces.size(), c.faces);
    }
    // Every piece carries the tag of an ADVANCED_FACE of the file.
    const auto ids = face_ids(c.text);
    for (const auto& f : s.faces) EXPECT_NE(std::find(ids.begin(), ids.end(), f.tag), ids.end()) << f.tag;
  }
}

TEST(StepWrap, SplitPiecesKeepTheFaceTagAndSide) {
  struct Case {
    std::string what;
    std::string text;
    std::size_t face;  // position of the split face among the file's faces
    bool reversed;
  };
  const std::vector<Case> cases{
      {"cylinder side", step_wrap::cylinder(5, 10, true), 0, false},
      {"tube's inner side", step_wrap::tube(5, 2, 10), 1, true},
      {"ring across the tube", step_wrap::ring_segment(20, 5, 0, PI / 2, false), 0, false},
      {"closed B-spline side on its v rim", step_wrap::spline_cylinder(5, 10, true), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const topo::Solid s = body(c.text);
    const std::uint64_t tag = face_ids(c.text)[c.face];
    const auto pieces = s.faces_with_tag(tag);
    ASSERT_EQ(pieces.size(), 2u);
    for (const std::size_t i : pieces) EXPECT_EQ(s.faces[i].reversed, c.reversed);
  }
  // The bridge is gone: the top face of the plate holds an outer loop and its hole, none uses an edge twice.
  const std::string plate = step_wrap::bridged_plate(10, 4, 2);
  const topo::Solid s = body(plate);
  const auto top = s.faces_with_tag(face_ids(plate)[1]);
  ASSERT_EQ(top.size(), 1u);
  ASSERT_EQ(s.faces[top[0]].loops.size(), 2u);
  EXPECT_EQ(s.faces[top[0]].loops[0].size(), 4u);
  EXPECT_EQ(s.faces[top[0]].loops[1].size(), 4u);
}

TEST(StepWrap, WholeSurfacesBecomeThePrimitiveFaces) {
  const std::string text = step_wrap::sphere(5);
  const topo::Solid s = body(text);
  const topo::Solid ball = *ops::primitives::make_sphere({}, 5);
  ASSERT_EQ(s.faces.size(), ball.faces.size());
  for (const auto& f : s.faces) {
    EXPECT_EQ(f.tag, face_ids(text)[0]);
    EXPECT_FALSE(f.reversed);
  }
  // The torus keeps its placement: a torus tilted and moved in the file is the primitive at that frame.
  const Vec3 o{1, 2, 3}, z = Vec3{1, 1, 1}.unit(), x = Vec3{1, -1, 0}.unit();
  const topo::Solid t = body(step_wrap::torus(20, 5, o, z, x));
  support::expect_valid(t, "tilted torus");
  EXPECT_NEAR(support::volume(t), 2.0 * PI * PI * 20.0 * 25.0, 1e-6 * 9869.6);
  const topo::Solid ring = *ops::primitives::make_torus(math::Frame::new_(o, z, x), 20, 5);
  ASSERT_EQ(t.faces.size(), ring.faces.size());
  for (std::size_t i = 0; i < t.faces.size(); ++i) {
    const auto* mine = t.faces[i].surface.as<Surface::Torus>();
    const auto* theirs = ring.faces[i].surface.as<Surface::Torus>();
    ASSERT_TRUE(mine && theirs);
    EXPECT_NEAR(mine->f.o.distance(theirs->f.o), 0.0, 1e-12);
    EXPECT_NEAR(mine->f.z.distance(theirs->f.z), 0.0, 1e-12);
  }
}

// Direct on a solid: the imported side is kept, with the loops turned when the primitive's side differs; a
// refused primitive leaves the solid as it was.
TEST(StepWrap, WholeSurfaceReplacementSidesAndRefusals) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    topo::Solid s;
    s.faces.push_back(topo::Face{Surface::Sphere{math::Frame{Vec3{1, 2, 3}}, 4.0}, {}, {}, 77, reversed});
    ASSERT_TRUE(io::step_read::replace_whole_surface(s, 0).has_value());
    const topo::Solid ball = *ops::primitives::make_sphere({1, 2, 3}, 4);
    ASSERT_EQ(s.faces.size(), ball.faces.size());
    EXPECT_EQ(s.vertices.size(), ball.vertices.size());
    EXPECT_EQ(s.edges.size(), ball.edges.size());
    for (std::size_t i = 0; i < s.faces.size(); ++i) {
      EXPECT_EQ(s.faces[i].tag, 77u);
      EXPECT_EQ(s.faces[i].reversed, reversed);
      const bool turned = ball.faces[i].reversed != reversed;
      ASSERT_EQ(s.faces[i].loops.size(), ball.faces[i].loops.size());
      const auto& mine = s.faces[i].loops[0];
      const auto& theirs = ball.faces[i].loops[0];
      ASSERT_EQ(mine.size(), theirs.size());
      if (turned) {
        EXPECT_EQ(mine.front().edge, theirs.back().edge);
        EXPECT_NE(mine.front().fwd, theirs.back().fwd);
      } else {
        EXPECT_EQ(mine, theirs);
      }
    }
    if (reversed) {
      // A spherical cavity: the whole sphere turned inside out encloses minus its volume.
      EXPECT_NEAR(support::volume(s), -4.0 / 3.0 * PI * 64.0, 1e-6);
    } else {
      EXPECT_NEAR(support::volume(s), 4.0 / 3.0 * PI * 64.0, 1e-6);
    }
  }

  topo::Solid fat;
  fat.vertices.push_back({1, 1, 1});
  fat.faces.push_back(topo::Face{Surface::Torus{math::Frame{}, 5.0, 5.0}, {}, {}, 9, false});
  const auto r = io::step_read::replace_whole_surface(fat, 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), ops::primitives::make_torus(math::Frame{}, 5.0, 5.0).error().message());
  EXPECT_EQ(fat.vertices.size(), 1u);
  EXPECT_TRUE(fat.edges.empty());
  ASSERT_EQ(fat.faces.size(), 1u);
  EXPECT_TRUE(fat.faces[0].loops.empty());
}

// ---------------------------------------------------------------------------------------------------------
// Refusals

// A cylinder side whose seam runs from angle 0 at the bottom to angle 1 at the top.
std::string helix_seam() {
  step_wrap::Writer w;
  const int surface = w.add(fmt::format("CYLINDRICAL_SURFACE('',#{},5.)", w.axis({})));
  const Vec3 p{5, 0, 0}, q{5 * std::cos(1.0), 5 * std::sin(1.0), 10};
  const int vb = w.vertex(p), vt = w.vertex(q);
  const int bottom = w.edge(vb, vb, w.circle({}, 5)), top = w.edge(vt, vt, w.circle({0, 0, 10}, 5));
  const int e = w.edge(vb, vt, w.seam(w.line(p, (q - p).unit())));
  w.sheet({w.face({w.bound({{bottom, true}, {e, true}, {top, false}, {e, false}}, true)}, surface)});
  return w.text();
}

// The ring of a torus cut across the tube with a hole that the cut circle crosses twice more.
std::string tube_band_with_hole() {
  step_wrap::Writer w;
  const auto [c0, v0] = step_wrap::tube_circle(w, 20, 5, 0);
  const auto [c1, v1] = step_wrap::tube_circle(w, 20, 5, PI / 2);
  const int surface = step_wrap::toroidal(w, 20, 5);
  // A small circle on the top of the tube, crossed by the parallel at tube angle π/2 twice.
  const Vec3 centre{20 * std::cos(PI / 4), 20 * std::sin(PI / 4), 5};
  const Vec3 radial{std::cos(PI / 4), std::sin(PI / 4), 0};
  const int hv = w.vertex(centre + radial);
  const int hole = w.edge(hv, hv, w.circle(centre, 1, {0, 0, 1}, radial));
  w.sheet({w.face({w.bound({{c1, true}}, true), w.bound({{c0, false}}), w.bound({{hole, false}})}, surface)});
  return w.text();
}

// A cylinder side bounded only by a seam line used both ways.
std::string seams_only_cylinder() {
  step_wrap::Writer w;
  const int surface = w.add(fmt::format("CYLINDRICAL_SURFACE('',#{},5.)", w.axis({})));
  const int vb = w.vertex({5, 0, 0}), vt = w.vertex({5, 0, 10});
  const int e = w.edge(vb, vt, w.seam(w.line({5, 0, 0}, {0, 0, 1})));
  w.sheet({w.face({w.bound({{e, true}, {e, false}}, true)}, surface)});
  return w.text();
}

// A cylinder band whose hole touches the first cutting half-plane (angle π/2) at one vertex.
std::string band_touching_the_cut() {
  step_wrap::Writer w;
  const int surface = w.add(fmt::format("CYLINDRICAL_SURFACE('',#{},5.)", w.axis({})));
  const step_wrap::Side s = step_wrap::side(w, surface, 5, 0, 5, 10, true, false);
  (void)s;
  // Re-make the face with a triangular hole one of whose corners lies on the half-plane x = 0, y > 0.
  const std::vector<Vec3> pts{{0, 5, 5}, {1, 4.9, 4}, {1, 4.9, 6}};
  const int a = w.vertex(pts[0]), b = w.vertex(pts[1]), c = w.vertex(pts[2]);
  const auto ab = w.straight(a, pts[0], b, pts[1]), bc = w.straight(b, pts[1], c, pts[2]),
             ca = w.straight(c, pts[2], a, pts[0]);
  const int f = w.face({w.bound({{s.bottom, true}}, true), w.bound({{s.top, false}}), w.bound({ca, bc, ab})}, surface);
  w.sheet({f});
  return w.text();
}

TEST(StepWrap, RefusalMessages) {
  struct Case {
    std::string what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases{
      {"helix seam", helix_seam(), "STEP: only seams along the axial direction are supported"},
      {"tube band meeting its boundary four times", tube_band_with_hole(),
       "STEP: could not find where to cut a tube band"},
      {"seam inside the patch", step_wrap::spline_cylinder(5, 10, false, PI),
       "STEP: a closed B-spline face's seam is not on the patch rim"},
      {"whole cylinder bounded by seams", seams_only_cylinder(),
       "STEP: a face bounded only by seams on an unsupported surface"},
      {"torus no thinner than its major radius", step_wrap::torus(5, 5),
       ops::primitives::make_torus(math::Frame{}, 5.0, 5.0).error().message()},
      {"three cut points", band_touching_the_cut(), "STEP: could not find where to cut a full-turn face"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = read_text(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// ---------------------------------------------------------------------------------------------------------
// The routines on their own

TEST(StepWrap, OnAxisWithinTheLinearTolerance) {
  const Vec3 o{1, 2, 3}, d{0, 0, 1};
  EXPECT_TRUE(io::step_read::on_axis(o, d, o + Vec3{1e-7, 0, 40}));
  EXPECT_FALSE(io::step_read::on_axis(o, d, o + Vec3{0, 1e-5, -40}));
}

// The box kept across reworks gives the tolerance of the box of all vertices, however they were appended.
TEST(StepWrap, VertexBoxFollowsAppendedVertices) {
  topo::Solid s;
  io::step_read::VertexBox box;
  EXPECT_EQ(box.tolerance(s), 1e-6);
  std::uint32_t seed = 7;
  const auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) * (1.0 / 16777216.0) - 0.5;
  };
  for (int round = 0; round < 20; ++round) {
    for (int k = 0; k < round % 4; ++k) s.vertices.push_back(Vec3{rnd(), rnd(), rnd()} * (round * 3.0));
    math::BBox all;
    for (const Vec3& p : s.vertices) all.grow(p);
    const double want = all.is_empty() ? 1e-6 : std::max(0.001 * (all.max - all.min).length(), 1e-6);
    EXPECT_EQ(box.tolerance(s), want) << round;
  }
}

TEST(StepWrap, CutTurnRefusesSurfacesWithoutAnAxis) {
  topo::Solid s;
  s.faces.push_back(topo::Face{Surface::Plane{math::Frame{}}, {}, {}, 1, false});
  io::step_read::VertexBox box;
  const double angles[] = {0.0};
  const auto r = io::step_read::cut_turn(s, box, 0, angles, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "STEP: full-turn face on a surface without an axis");
}

// The tube coordinate against the angle it measures, and crossings split only where the coordinate changes
// sign, not where it jumps by a period.
TEST(StepWrap, TubeCoordinateAndCrossings) {
  const Surface torus = Surface::Torus{math::Frame{}, 20.0, 5.0};
  for (const double v : {-3.0, -1.0, 0.0, 0.5, 3.1}) {
    const Vec3 p{20 + 5 * std::cos(v), 0, 5 * std::sin(v)};
    EXPECT_NEAR(io::step_read::tube_offset(torus, 0.5, p), std::remainder(v - 0.5, 2 * PI), 1e-12) << v;
  }
  EXPECT_FALSE(std::signbit(io::step_read::tube_offset(torus, 0.0, {25, 0, 0})));

  // A full tube circle at u = 0 from v = 0 round to 2π: it crosses v = π/2 once and jumps at v = π.
  topo::Solid s;
  s.vertices = {{25, 0, 0}, {25, 0, 0}};
  s.edges.push_back(topo::Edge{Curve::Circle{math::Frame::new_({20, 0, 0}, {0, -1, 0}, {1, 0, 0}), 5.0}, 0.0,
                               2 * PI - 1e-3, 0, 1});
  const std::size_t edges[] = {0};
  io::step_read::split_crossings(
      s, edges, [&](Vec3 p) { return io::step_read::tube_offset(torus, PI / 2, p); }, 2 * PI, 0.01);
  ASSERT_EQ(s.edges.size(), 2u);
  EXPECT_NEAR(s.edges[0].t1, PI / 2, 1e-9);
  EXPECT_NEAR(s.vertices[2].distance({20, 0, 5}), 0.0, 1e-9);
}

// ---------------------------------------------------------------------------------------------------------
// Diagnostics and workers

// One line per split with the switch, none without; the switch is read once per process, so in a child.
TEST(StepWrapDeathTest, OneDiagnosticLinePerSplit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string ring = step_wrap::ring_segment(20, 5, 0, PI / 2, false);
  const std::string cylinder = step_wrap::cylinder(5, 10, true);
  const auto run = [&] {
    (void)read_text(ring);
    (void)read_text(cylinder);
    std::exit(0);
  };
  const auto count = [](const std::string& what) {
    return [what](const std::string& err) {
      std::size_t n = 0;
      for (std::size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
      return n;
    };
  };
  if (!debug_enabled()) {
    testing::internal::CaptureStderr();
    (void)read_text(ring);
    (void)read_text(cylinder);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("split: "), std::string::npos);
  }
  setenv("CADKERNEL_DEBUG", "1", 1);
  EXPECT_EXIT(run(), testing::ExitedWithCode(0),
              testing::AllOf(testing::ResultOf(count("iso split: "), 1u), testing::ResultOf(count("full-turn split: "), 1u),
                             testing::ContainsRegex("iso split: 2 cut points, [0-9]+ half-edges -> loops \\[\\[Coedge "
                                                    "\\{ edge: [0-9]+, fwd: (true|false) \\}"),
                             testing::ContainsRegex("full-turn split: 1 cuts, [0-9]+ half-edges -> loops \\[\\[")));
  unsetenv("CADKERNEL_DEBUG");
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("split: ")));
}

// Every kind of rework in one file, read on the workers and one body at a time: the same bits.
TEST(StepWrap, WorkersGiveTheBitsOfAReadInOrder) {
  const std::vector<std::string> files{step_wrap::cylinder(5, 10, false), step_wrap::frustum(5, 2, 10),
                                       step_wrap::sphere(5), step_wrap::ring_segment(20, 5, 0, PI / 2, false),
                                       step_wrap::outer_band(20, 5, PI / 3, true), step_wrap::spline_cylinder(5, 10, true),
                                       step_wrap::bridged_plate(10, 4, 2)};
  const std::string text = step_wrap::joined(files);
  const auto all = read_text(text);
  ASSERT_TRUE(all.has_value()) << all.error().display();
  ASSERT_EQ(all->products.size(), 1u);
  ASSERT_EQ(all->products[0].solids.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const topo::Solid one = body(files[i]);
    // Face tags differ by the renumbering; the rest is the same bits.
    topo::Solid mine = all->products[0].solids[i];
    for (std::size_t k = 0; k < mine.faces.size() && k < one.faces.size(); ++k) mine.faces[k].tag = one.faces[k].tag;
    EXPECT_EQ(io::native::write(mine), io::native::write(one));
  }
}

}  // namespace
