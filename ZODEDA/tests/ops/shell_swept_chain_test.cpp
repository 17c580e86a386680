// Sweeps along chains of lines and arcs meeting tangentially are built exactly, piece by piece, and shell exactly:
// against Pappus per piece (the profile's area times the length of its centroid's path), the profile carried
// along the chain by the test's own turns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

#include "support/checks.hpp"
#include "support/profiles.hpp"
#include "support/random.hpp"

namespace {

namespace shell_swept_chain {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;

// v turned by angle a about the unit axis k (Rodrigues).
Vec3 turned(Vec3 v, Vec3 k, double a) {
  return v * std::cos(a) + k.cross(v) * std::sin(a) + k * (k.dot(v) * (1 - std::cos(a)));
}

// A piece of the chain: a line of this length, or an arc of this radius turning by `angle` towards the side
// `bank` radians about the heading from the frame's x axis.
struct Piece {
  double length = 0;
  double radius = 0;
  double angle = 0;
  double bank = 0;
};

// The path and, for a profile starting on the start frame, its centroid (at c in the frame) carried along.
struct Chain {
  NurbsCurve path;
  Frame start;
  double centroid_path = 0;  // the length of the centroid's path
};

Chain chain(Frame f, const std::vector<Piece>& pieces, Vec2 c) {
  Chain out{{}, f, 0};
  std::vector<NurbsCurve> curves;
  for (const Piece& p : pieces) {
    if (p.radius == 0) {
      curves.push_back(NurbsCurve::from_line(f.o, f.o + f.z * p.length));
      out.centroid_path += p.length;
      f.o = f.o + f.z * p.length;
      continue;
    }
    const Vec3 towards = f.x * std::cos(p.bank) + f.y * std::sin(p.bank);
    const Vec3 centre = f.o + towards * p.radius;
    const Vec3 axis = f.z.cross(towards);
    // The arc's own frame: x from the centre to the start, y along the heading.
    const Frame arc{centre, -towards, f.z, -towards.cross(f.z)};
    curves.push_back(*NurbsCurve::from_circle_arc(arc, p.radius, 0, p.angle));
    const Vec3 g = f.o + f.x * c.x + f.y * c.y - centre;
    out.centroid_path += p.angle * (g - axis * g.dot(axis)).length();
    f = Frame{centre + turned(f.o - centre, axis, p.angle), turned(f.x, axis, p.angle), turned(f.y, axis, p.angle),
              turned(f.z, axis, p.angle)};
  }
  out.path = *NurbsCurve::join(curves);
  return out;
}

std::vector<Seg2> rectangle(Vec2 lo, Vec2 hi) {
  return {Seg2::line(lo, {hi.x, lo.y}), Seg2::line({hi.x, lo.y}, hi), Seg2::line(hi, {lo.x, hi.y}),
          Seg2::line({lo.x, hi.y}, lo)};
}

Solid swept(const Chain& c, const std::vector<Seg2>& segs) {
  const auto profile = Profile::new_(c.start, segs, {});
  EXPECT_TRUE(profile.has_value()) << profile.error().display();
  if (!profile) return {};
  auto s = cadkernel::ops::freeform::sweep_along_framed(*profile, c.path, std::nullopt);
  EXPECT_TRUE(s.has_value()) << s.error().display();
  return s ? std::move(*s) : Solid{};
}

// A profile and its inner offset by t, sharing a centroid, swept along a chain: the sweep is exact (no freeform
// face, Pappus to 1e-9) and its shell takes the inner section's sweep, open at both ends, at the end only (short
// by t along the first piece, a line), or round a closed chain, which makes no caps.
enum class Ends { Both, Last, Closed };
struct Case {
  std::string name;
  std::vector<Piece> pieces;
  std::vector<Seg2> outer;
  double area;
  Vec2 centroid;
  double t;
  double inner_area;
  Ends ends;
};

void expect_case(const Case& k) {
  const Chain c = chain(Frame::new_({1, 2, 3}, {0.6, 0, 0.8}, {0, 1, 0}), k.pieces, k.centroid);
  const Solid s = swept(c, k.outer);
  cadkernel::support::expect_valid(s, k.name);
  for (const auto& f : s.faces) EXPECT_EQ(f.surface.as<Surface::Nurbs>(), nullptr) << k.name << ": a freeform face";
  const double full = k.area * c.centroid_path;
  EXPECT_NEAR(cadkernel::support::volume(s), full, 1e-9 * full) << k.name;
  std::vector<std::size_t> open = s.faces_with_tag(2);
  if (k.ends == Ends::Both) open.push_back(s.faces_with_tag(1).at(0));
  ASSERT_EQ(open.size(), k.ends == Ends::Both ? 2u : k.ends == Ends::Last ? 1u : 0u) << k.name;
  if (k.ends == Ends::Closed) {
    EXPECT_TRUE(s.faces_with_tag(1).empty()) << k.name;
  }
  const auto out = cadkernel::ops::offset::shell(s, open, k.t);
  ASSERT_TRUE(out.has_value()) << k.name << ": " << out.error().display();
  cadkernel::support::expect_valid(*out, k.name);
  const double want = full - k.inner_area * (c.centroid_path - (k.ends == Ends::Last ? k.t : 0.0));
  EXPECT_NEAR(cadkernel::support::volume(*out), want, 1e-9 * want) << k.name;
}

double ring(double r, double t) { return PI * (r * r - (r - t) * (r - t)); }

TEST(ShellSweptChain, TubesAndBarsAlongLinesAndTangentArcs) {
  const std::vector<Piece> line_arc{{10, 0, 0, 0}, {0, 10, PI / 2, 0}};
  const std::vector<Piece> s_bend{{6, 0, 0, 0}, {0, 12, PI / 3, 0}, {0, 9, PI / 2, PI}, {4, 0, 0, 0}};
  const std::vector<Piece> stadium{{12, 0, 0, 0}, {0, 8, PI, 0}, {12, 0, 0, 0}, {0, 8, PI, 0}};
  const std::vector<Piece> rising{{5, 0, 0, 0}, {0, 15, PI / 2, 0.4}, {3, 0, 0, 0}, {0, 8, 0.75 * PI, 2.1}};
  const std::vector<Case> cases{
      // The circle r3 along a line of 10 and a tangent quarter arc of radius 10, walls 0.5, open at both ends.
      {"tube along a line and an arc", line_arc, cadkernel::support::full_circle(3), 9 * PI, {0, 0}, 0.5,
       PI * 2.5 * 2.5, Ends::Both},
      {"tube along an S bend, one end closed", s_bend, cadkernel::support::full_circle(2), 4 * PI, {0, 0}, 0.4,
       PI * 1.6 * 1.6, Ends::Last},
      // A bar beside the path: its centroid runs farther round one arc than the other.
      {"bar off the path along an S bend", s_bend, rectangle({0.5, -1}, {3.5, 1}), 6, {2, 0}, 0.3, 2.4 * 1.4, Ends::Both},
      {"bar along a rising chain, one end closed", rising, rectangle({-2, -1}, {1, 2}), 9, {-0.5, 0.5}, 0.5, 4,
       Ends::Last},
      // Round a stadium the frame comes back to the start: a ring without caps, hollowed all round.
      {"bar off the path round a stadium", stadium, rectangle({0.5, -1}, {3, 1.5}), 6.25, {1.75, 0.25}, 0.4, 1.7 * 1.7,
       Ends::Closed},
  };
  EXPECT_NEAR(ring(3, 0.5) * (10 + 5 * PI), 222.100858488698, 1e-9);
  for (const Case& k : cases) expect_case(k);
}

// Random chains of two to five lines and arcs in any attitude, tubes and bars off the path, open at one or both
// ends.
TEST(ShellSweptChain, RandomChainsAgainstPappusPerPiece) {
  std::mt19937_64 rng(0x5EEC4A1);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 10; ++k) {
    std::vector<Piece> pieces{{random_uniform(rng, 1, 8), 0, 0, 0}};
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
      if (rng() % 3 == 0 && pieces.back().radius != 0)
        pieces.push_back({random_uniform(rng, 1, 8), 0, 0, 0});
      else
        pieces.push_back({0, random_uniform(rng, 8, 20), random_uniform(rng, 0.2, 0.9 * PI), random_uniform(rng, 0, 2 * PI)});
    }
    const double t = random_uniform(rng, 0.2, 0.6);
    const Ends ends = k % 2 == 0 ? Ends::Both : Ends::Last;
    if (k % 3 == 0) {
      const double r = random_uniform(rng, 1.5, 4);
      expect_case({fmt::format("tube {} r {} t {}", k, r, t), pieces, cadkernel::support::full_circle(r), PI * r * r,
                   {0, 0}, t, PI * (r - t) * (r - t), ends});
    } else {
      const double x = random_uniform(rng, -2, 2), y = random_uniform(rng, -2, 2);
      const double w = random_uniform(rng, 1.5, 4), h = random_uniform(rng, 1.5, 4);
      expect_case({fmt::format("bar {} {} x {} at ({}, {}) t {}", k, w, h, x, y, t), pieces,
                   rectangle({x - w / 2, y - h / 2}, {x + w / 2, y + h / 2}), w * h, {x, y}, t,
                   (w - 2 * t) * (h - 2 * t), ends});
    }
  }
}

}  // namespace shell_swept_chain

}  // namespace
