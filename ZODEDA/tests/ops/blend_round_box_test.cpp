// Every edge of a box filleted or chamfered up to half its smallest side: the rounded box of Steiner's formula
// (the inner box grown by the ball: at half the cube's side the ball, a capsule, a slab with round ends) and the
// box cut by the twelve bevel planes, against closed forms and a brute-force polytope; where a face would be left
// too narrow to hold, the refusal names sizes that build.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "blend_fixture.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::math::PI;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::support::expect_volume;
using cadkernel::topo::Solid;

namespace blend = cadkernel::ops::blend;

std::vector<std::size_t> every_edge(const Solid& s, bool reversed) {
  std::vector<std::size_t> out;
  for (std::size_t e = 0; e < s.edges.size(); ++e) out.push_back(e);
  if (reversed) std::reverse(out.begin(), out.end());
  return out;
}

cadkernel::Result<Solid> round_box_made(const Solid& box, const std::vector<std::size_t>& edges, double s, bool fillet) {
  return fillet ? blend::fillet(box, edges, s) : blend::chamfer(box, edges, s);
}

// The box a × b × c less the twelve edge prisms of legs d (d²/2 each per length), with at each corner the three
// pairs' overlaps (d³/3 each) put back and the three prisms' common part (d³/4) taken again: abc − 2d²(a + b + c)
// + 6d³, up to half the smallest side.
double bevelled_box(double a, double b, double c, double d) {
  return a * b * c - 2 * d * d * (a + b + c) + 6 * d * d * d;
}

// Brute force: the volume of the convex polytope {x : n·x ≤ h} from its vertices (every three planes' common point
// inside all), each face's vertices ordered about their mean, pyramids from the origin (inside).
double polytope_volume(const std::vector<std::pair<Vec3, double>>& planes) {
  std::vector<Vec3> vertices;
  for (std::size_t i = 0; i < planes.size(); ++i)
    for (std::size_t j = i + 1; j < planes.size(); ++j)
      for (std::size_t k = j + 1; k < planes.size(); ++k) {
        const auto& [n0, h0] = planes[i];
        const auto& [n1, h1] = planes[j];
        const auto& [n2, h2] = planes[k];
        const double det = n0.dot(n1.cross(n2));
        if (std::abs(det) < 1e-12) continue;
        const Vec3 p = (n1.cross(n2) * h0 + n2.cross(n0) * h1 + n0.cross(n1) * h2) / det;
        if (std::all_of(planes.begin(), planes.end(),
                        [&](const auto& pl) { return pl.first.dot(p) <= pl.second + 1e-9; }))
          vertices.push_back(p);
      }
  double volume = 0;
  for (const auto& [n, h] : planes) {
    std::vector<Vec3> on;
    for (const Vec3 p : vertices)
      if (std::abs(n.dot(p) - h) < 1e-9 &&
          std::none_of(on.begin(), on.end(), [&](Vec3 q) { return q.distance(p) < 1e-9; }))
        on.push_back(p);
    if (on.size() < 3) continue;
    Vec3 mean{};
    for (const Vec3 p : on) mean = mean + p / static_cast<double>(on.size());
    const Vec3 u = (on[0] - mean).unit(), v = n.cross(u);
    std::sort(on.begin(), on.end(), [&](Vec3 p, Vec3 q) {
      return std::atan2((p - mean).dot(v), (p - mean).dot(u)) < std::atan2((q - mean).dot(v), (q - mean).dot(u));
    });
    Vec3 area{};
    for (std::size_t k = 0; k < on.size(); ++k) area = area + (on[k] - mean).cross(on[(k + 1) % on.size()] - mean);
    volume += area.dot(n) / 2 * h / 3;
  }
  return volume;
}

// The box [0, hi] cut by the bevel plane of each listed edge, d in from both its faces.
double bevelled_polytope(const Solid& box, Vec3 hi, const std::vector<std::size_t>& edges, double d) {
  // About the box's middle, so that the origin lies inside.
  const Vec3 c = hi / 2;
  std::vector<std::pair<Vec3, double>> planes;
  for (const Vec3 n : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}})
    planes.push_back({n, std::abs(n.dot(hi)) / 2});
  for (const std::size_t e : edges) {
    const auto& edge = box.edges[e];
    const Vec3 m = edge.curve.eval(0.5 * (edge.t0 + edge.t1)) - c;
    // The sum of the edge's two faces' normals: m's components off the middle.
    const auto sign = [](double x) { return std::abs(x) > 1e-9 ? std::copysign(1.0, x) : 0.0; };
    const Vec3 n{sign(m.x), sign(m.y), sign(m.z)};
    planes.push_back({n / std::sqrt(2.0), (n.dot(m) - d) / std::sqrt(2.0)});
  }
  return polytope_volume(planes);
}

struct Size {
  Vec3 hi;
  // Faces of the fillet and of the chamfer at half the smallest side.
  std::size_t round_faces, bevel_faces;
  const char* name;
};
const std::vector<Size> BOXES{{{10, 10, 10}, 8, 12, "cube: a ball, twelve rhombi"},
                              {{10, 10, 20}, 12, 12, "10 x 10 x 20: a capsule"},
                              {{10, 20, 30}, 18, 14, "10 x 20 x 30: a slab with round ends"}};

// Every size from half the smallest side less 4e-3 up to it, and past it by rounding, builds the closed form's
// body in either edge order, on the axes and turned; at half the faces that close are gone.
TEST(BoxEveryEdgeBlend, UpToHalfTheSmallestSideTheClosedFormsBody) {
  const Transform turn = Transform::rotation({1, 2, 3}, Vec3{1, 2, 3}.unit(), 0.7);
  for (const Size& box_size : BOXES)
    for (const bool turned : {false, true}) {
      const Vec3 hi = box_size.hi;
      Solid box = blend_fixture::box({0, 0, 0}, hi);
      if (turned) box = box.transformed(turn);
      for (const bool fillet : {true, false})
        for (const bool reversed : {false, true})
          for (const double s : {5 - 4e-3, 5 - 1e-3, 5 - 1e-4, 5 - 1e-5, 5 - 1e-6, 5.0, 5 + 1e-9}) {
            const std::string what = fmt::format("{}{} {} {}{}", box_size.name, turned ? " turned" : "",
                                                 fillet ? "fillet" : "chamfer", s, reversed ? " reversed" : "");
            const auto body = round_box_made(box, every_edge(box, reversed), s, fillet);
            ASSERT_TRUE(body.has_value()) << what << ": " << body.error().message();
            const double t = std::min(s, 5.0);
            expect_volume(*body,
                          fillet ? blend_fixture::rounded_box(hi.x, hi.y, hi.z, t) : bevelled_box(hi.x, hi.y, hi.z, t),
                          what);
            if (s >= 5.0) {
              EXPECT_EQ(body->faces.size(), fillet ? box_size.round_faces : box_size.bevel_faces) << what;
            } else {
              EXPECT_EQ(body->faces.size(), fillet ? 26u : 18u) << what;
            }
          }
    }
}

// Every point of the rounded box's surface lies r from the inner box, which the ball rolls round.
TEST(BoxEveryEdgeBlend, RoundedSurfaceIsTheBallsReachFromTheInnerBox) {
  for (const Size& box_size : BOXES)
    for (const double r : {5 - 1e-3, 5 - 2e-5, 5.0}) {
      const Vec3 hi = box_size.hi;
      const Solid box = blend_fixture::box({0, 0, 0}, hi);
      const auto body = blend::fillet(box, every_edge(box, false), r);
      ASSERT_TRUE(body.has_value()) << body.error().message();
      const Vec3 lo{r, r, r}, top{std::max(hi.x - r, r), std::max(hi.y - r, r), std::max(hi.z - r, r)};
      const auto mesh = cadkernel::tess::tessellate(*body, {0.01, 0.3});
      double worst = 0;
      for (const Vec3 p : mesh.positions) {
        const Vec3 q{std::clamp(p.x, lo.x, top.x), std::clamp(p.y, lo.y, top.y), std::clamp(p.z, lo.z, top.z)};
        worst = std::max(worst, std::abs(p.distance(q) - r));
      }
      EXPECT_LT(worst, 1e-9) << box_size.name << " " << r;
    }
}

// The chamfer body is the convex polytope of the box's six planes and the twelve bevel planes: its volume by brute
// force over random boxes and distances up to half the smallest side, the closed form agreeing; at half the cube's
// side the rhombic dodecahedron of volume 2(a/2)³.
TEST(BoxEveryEdgeBlend, ChamferIsTheBevelPlanesPolytope) {
  const Solid cube = blend_fixture::box({0, 0, 0}, {10, 10, 10});
  EXPECT_NEAR(bevelled_polytope(cube, {10, 10, 10}, every_edge(cube, false), 5), 250, 1e-9);
  const auto rhombic = blend::chamfer(cube, every_edge(cube, false), 5);
  ASSERT_TRUE(rhombic.has_value()) << rhombic.error().message();
  EXPECT_EQ(rhombic->vertices.size(), 14u);
  EXPECT_EQ(rhombic->edges.size(), 24u);
  std::mt19937_64 rng(79);
  const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * ((rng() >> 11) * 0x1p-53); };
  for (int k = 0; k < 12; ++k) {
    const double a = uniform(2, 20), b = uniform(2, 20), c = uniform(2, 20);
    const double half = std::min({a, b, c}) / 2;
    // Half of them within the last hundredth of half the smallest side.
    const double d = k % 2 ? half - uniform(2e-5, 1e-2) : uniform(0.1, 0.9) * half;
    const Solid box = blend_fixture::box({0, 0, 0}, {a, b, c});
    const std::string what = fmt::format("{} x {} x {} at {}", a, b, c, d);
    const double want = bevelled_polytope(box, {a, b, c}, every_edge(box, false), d);
    EXPECT_NEAR(bevelled_box(a, b, c, d), want, 1e-9 * want) << what;
    const auto body = blend::chamfer(box, every_edge(box, false), d);
    ASSERT_TRUE(body.has_value()) << what << ": " << body.error().message();
    expect_volume(*body, want, what);
  }
}

// The size a refusal names as keeping a face ("a size of X or less") and as closing it ("one of Y closes it").
double round_box_named(const std::string& message, const std::string& before) {
  const auto at = message.find(before);
  if (at == std::string::npos) return NAN;
  return std::strtod(message.c_str() + at + before.size(), nullptr);
}

// Nearer half the blends would leave a face narrower than the builder holds: built at half where that keeps the
// volume to the closed form's at the size asked; else a fillet is refused naming a smaller size and half, both of
// which build, and a chamfer leaves the slivers out, the bevels meeting at ridges just over them (it was once
// refused 2e-7 short of half).
TEST(BoxEveryEdgeBlend, SliverUnderHalfClosedOrRefusedNamingSizesThatBuild) {
  for (const Size& box_size : BOXES) {
    const Vec3 hi = box_size.hi;
    const Solid box = blend_fixture::box({0, 0, 0}, hi);
    const auto closed_form = [&](double s, bool fillet) {
      return fillet ? blend_fixture::rounded_box(hi.x, hi.y, hi.z, s) : bevelled_box(hi.x, hi.y, hi.z, s);
    };
    for (const bool fillet : {true, false})
      for (const double s : {5 - 1e-7, 5 - 1e-8, 5 - 1e-9}) {
        const std::string what = fmt::format("{} {} {}", box_size.name, fillet ? "fillet" : "chamfer", s);
        const auto body = round_box_made(box, every_edge(box, false), s, fillet);
        if (!fillet) {
          ASSERT_TRUE(body.has_value()) << what << ": " << body.error().message();
        }
        if (body) {
          expect_volume(*body, closed_form(s, fillet), what);
          EXPECT_EQ(body->faces.size(), fillet ? box_size.round_faces : box_size.bevel_faces) << what;
          continue;
        }
        // 2e-7 short of closing moves every volume by far more than its precision.
        const std::string message = body.error().message();
        EXPECT_NE(message.find("narrower than the linear tolerance"), std::string::npos) << message;
        for (const double size : {round_box_named(message, "a size of "), round_box_named(message, "one of ")}) {
          ASSERT_TRUE(size >= 4.9999 && size <= 5) << what << ": " << message;
          const auto built = round_box_made(box, every_edge(box, false), size, fillet);
          ASSERT_TRUE(built.has_value()) << what << " at " << size << ": " << built.error().message();
          expect_volume(*built, closed_form(size, fillet), what + fmt::format(" at {}", size));
        }
      }
    EXPECT_FALSE(round_box_made(box, every_edge(box, false), 5 - 1e-7, true).has_value()) << box_size.name;
    for (const bool fillet : {true, false}) {
      // Past half by more than rounding there is no body.
      EXPECT_FALSE(round_box_made(box, every_edge(box, false), 5.01, fillet).has_value()) << box_size.name;
    }
  }
}

// Any of a box's edges chamfered, up to half the narrower side beside each: the polytope of the box's planes and
// the listed edges' bevel planes, by brute force. Where a face would be left too narrow the refusal's sizes build it.
TEST(BoxEveryEdgeBlend, ChamferOfAnyEdgesIsTheirBevelPlanesPolytope) {
  std::mt19937_64 rng(179);
  for (const Vec3 hi : {Vec3{10, 10, 10}, Vec3{10, 20, 30}}) {
    const Solid box = blend_fixture::box({0, 0, 0}, hi);
    for (int k = 0; k < 40; ++k) {
      const std::uint64_t mask = k == 0 ? 0xFFF : rng() & 0xFFF;
      std::vector<std::size_t> edges;
      for (std::size_t e = 0; e < 12; ++e)
        if (mask >> e & 1) edges.push_back(e);
      if (edges.empty()) continue;
      for (const double d : {3.0, 5 - 1e-3, 5 - 1e-5, 5 - 1e-7, 5.0, 5 + 1e-9}) {
        const std::string what = fmt::format("{} x {} x {} edges {:03x} at {}", hi.x, hi.y, hi.z, mask, d);
        const auto body = blend::chamfer(box, edges, d);
        std::vector<double> sizes{d};
        if (!body) {
          const std::string message = body.error().message();
          ASSERT_NE(message.find("narrower than the linear tolerance"), std::string::npos) << what << ": " << message;
          sizes = {round_box_named(message, "a size of "), round_box_named(message, "one of ")};
        }
        for (const double size : sizes) {
          if (std::isnan(size)) continue;
          const auto built = size == d ? body : blend::chamfer(box, edges, size);
          ASSERT_TRUE(built.has_value()) << what << " at " << size << ": " << built.error().message();
          expect_volume(*built, bevelled_polytope(box, hi, edges, std::min(size, 5.0)),
                        what + fmt::format(" at {}", size));
        }
      }
    }
  }
}

// Near half the body is built whole rather than cut: its faces keep the names the cut body's have.
TEST(BoxEveryEdgeBlend, FacesKeepTheCutBodysNames) {
  const Solid box = blend_fixture::box({0, 0, 0}, {10, 20, 30});
  for (const bool fillet : {true, false}) {
    const auto cut = round_box_made(box, every_edge(box, false), 4.9, fillet);
    const auto whole = round_box_made(box, every_edge(box, false), 4.999, fillet);
    ASSERT_TRUE(cut.has_value() && whole.has_value());
    auto a = cadkernel::support::tags_of(*cut), b = cadkernel::support::tags_of(*whole);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << (fillet ? "fillet" : "chamfer");
  }
}

// The same bits on one worker as spread, and a boolean across the body's narrowest faces (a little over the
// touching distance wide, and twice it) holds them.
TEST(BoxEveryEdgeBlend, SameBitsOnOneWorkerAndUsableByBooleans) {
  const Solid box = blend_fixture::box({0, 0, 0}, {10, 20, 30});
  for (const bool fillet : {true, false})
    for (const double s : {5 - 5.5e-6, 5 - 1e-5, 5.0}) {
      const auto text_of = [&] {
        const auto body = round_box_made(box, every_edge(box, false), s, fillet);
        return body ? cadkernel::io::native::write(*body) : body.error().display();
      };
      const std::string spread = text_of();
      {
        const cadkernel::par::OnCallingThread here;
        EXPECT_EQ(text_of(), spread) << s;
      }
      // Halved across its narrow side, through the narrow faces.
      const auto body = round_box_made(box, every_edge(box, false), s, fillet);
      ASSERT_TRUE(body.has_value());
      const auto half = cadkernel::ops::boolean::intersect(*body, blend_fixture::box({-1, -1, -1}, {5, 21, 31}));
      ASSERT_TRUE(half.has_value()) << s << ": " << half.error().message();
      const double t = std::min(s, 5.0);
      expect_volume(*half, (fillet ? blend_fixture::rounded_box(10, 20, 30, t) : bevelled_box(10, 20, 30, t)) / 2,
                    fmt::format("{} {} halved", fillet ? "fillet" : "chamfer", s));
    }
}

}  // namespace
