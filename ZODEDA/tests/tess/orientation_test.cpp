// Mesh orientation against the surface: no triangle of a face's mesh may face against the face's outward
// normal. Cone apexes (poles whose boundary copies carry their neighbours' parameters), bands narrower
// than the sagitta of their boundary chords and tori thinner than the chord are where meshes once folded.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::tess::Mesh;
using cadkernel::tess::TessParams;
using cadkernel::topo::Solid;
namespace primitives = cadkernel::ops::primitives;
namespace support = cadkernel::support;

struct Facing {
  int opposed = 0;
  double largest = 0.0;  // area of the largest opposed triangle
};

// Each triangle against the face's outward normal at the surface point nearest its centroid.
Facing facing(const Solid& s, const Mesh& m) {
  Facing out;
  for (std::size_t t = 0; t < m.triangles.size(); ++t) {
    const auto& tri = m.triangles[t];
    const Vec3 a = m.positions[tri[0]], b = m.positions[tri[1]], c = m.positions[tri[2]];
    const Vec3 n = (b - a).cross(c - a);
    const auto& f = s.faces[m.face_of[t]];
    const auto [u, v] = f.surface.uv((a + b + c) / 3.0);
    const Vec3 outward = f.surface.normal(u, v) * (f.reversed ? -1.0 : 1.0);
    if (n.dot(outward) < 0) {
      ++out.opposed;
      out.largest = std::max(out.largest, n.length() / 2);
    }
  }
  return out;
}

double cone_volume(double r1, double r2, double h) { return PI * h * (r1 * r1 + r1 * r2 + r2 * r2) / 3; }

// Area of the mesh on the faces of one surface kind.
template <class Kind>
double area_on(const Solid& s, const Mesh& m) {
  double sum = 0.0;
  for (std::size_t t = 0; t < m.triangles.size(); ++t) {
    if (!s.faces[m.face_of[t]].surface.as<Kind>()) continue;
    const auto& tri = m.triangles[t];
    sum += (m.positions[tri[1]] - m.positions[tri[0]]).cross(m.positions[tri[2]] - m.positions[tri[0]]).length() / 2;
  }
  return sum;
}

// No opposed triangle, closed, and the volume within the chord times the area of the exact one.
void expect_faithful(const Solid& s, TessParams p, double exact_volume, const std::string& what) {
  const Mesh m = cadkernel::tess::tessellate(s, p);
  const Facing f = facing(s, m);
  EXPECT_EQ(f.opposed, 0) << what << ": " << f.opposed << " of " << m.triangles.size()
                          << " triangles face inwards, the largest of area " << f.largest;
  EXPECT_TRUE(support::watertight(m)) << what;
  const double chord = TessParams::sanitized(p, s).chord;
  EXPECT_NEAR(m.volume(), exact_volume, chord * m.area()) << what;
}

Solid revolved(std::vector<Seg2> segs) {
  const auto p = Profile::new_(Frame{}, std::move(segs), {});
  EXPECT_TRUE(p) << p.error().display();
  const auto s = cadkernel::ops::sweep::revolve(*p, 0, 0, 0, 1, 2 * PI);
  EXPECT_TRUE(s) << s.error().display();
  return *s;
}

TEST(MeshOrientation, ConeApexesAndNarrowBandsFaceOutwards) {
  // A cone apex, on top and at the bottom: 26 of 846 triangles once faced inwards.
  expect_faithful(*primitives::make_cone(Frame{}, 0, 1, 10), {0.1, 0.5}, cone_volume(0, 1, 10), "apex below");
  expect_faithful(*primitives::make_cone(Frame{}, 1, 0, 10), {0.1, 0.5}, cone_volume(1, 0, 10), "apex on top");
  // A triangle touching the axis, revolved: a cone and a disc meeting at the apex.
  expect_faithful(revolved({Seg2::line({0, 0}, {3, 0}), Seg2::line({3, 0}, {0, 5}), Seg2::line({0, 5}, {0, 0})}),
                  {0.05, 0.4}, cone_volume(3, 0, 5), "revolved triangle");
  // A band 0.3 wide whose outer circle's chords have a sagitta of 0.31: 20 folded triangles, the side's area
  // +51 %. Its mesh keeps the side's area to the chord tolerance.
  const Solid band = *primitives::make_cone(Frame{}, 25.3, 25, 0.05);
  expect_faithful(band, {0.36, 0.5}, cone_volume(25.3, 25, 0.05), "narrow band");
  const double side = PI * (25.3 + 25) * std::hypot(0.3, 0.05);
  const Mesh m = cadkernel::tess::tessellate(band, {0.36, 0.5});
  EXPECT_NEAR(area_on<Surface::Cone>(band, m), side, 0.05 * side);
  // A thin tube revolved from a circle.
  expect_faithful(revolved({Seg2::arc({8.72, 0}, 0.2, 0, 2 * PI)}), {0.132, 0.5}, 2 * PI * PI * 8.72 * 0.04,
                  "thin tube");
}

TEST(MeshOrientation, RandomConesAndThinToriFaceOutwards) {
  std::mt19937_64 rng(1723);
  std::uniform_real_distribution<double> unit(0, 1), sym(-1, 1);
  auto frame = [&] {
    const Vec3 z = Vec3{sym(rng), sym(rng), sym(rng) + 1.5}.unit();
    const Vec3 x = z.cross(Vec3{0.3, 1, 0.2}).unit();
    return Frame::new_(Vec3{sym(rng), sym(rng), sym(rng)} * 20, z, x);
  };
  for (int n = 0; n < 16; ++n) {
    const double r = 0.5 + 20 * unit(rng), h = r * (0.05 + 5 * unit(rng));
    const double r1 = n % 2 ? r : 0, r2 = n % 2 ? 0 : r;
    const TessParams p{r * (0.01 + 0.3 * unit(rng)), 0.1 + 0.6 * unit(rng)};
    const auto s = primitives::make_cone(frame(), r1, r2, h);
    ASSERT_TRUE(s);
    expect_faithful(*s, p, cone_volume(r1, r2, h), "apex cone " + std::to_string(n));
  }
  for (int n = 0; n < 16; ++n) {
    // A band: the radii differ by a fraction of the chord's sagitta.
    const double r = 2 + 30 * unit(rng), chord = r * (0.005 + 0.02 * unit(rng));
    const double w = chord * (0.3 + 2 * unit(rng)), h = w * (0.05 + 2 * unit(rng));
    const double r1 = n % 2 ? r + w : r, r2 = n % 2 ? r : r + w;
    const auto s = primitives::make_cone(frame(), r1, r2, h);
    ASSERT_TRUE(s);
    expect_faithful(*s, {chord, 0.2 + 0.5 * unit(rng)}, cone_volume(r1, r2, h), "band " + std::to_string(n));
  }
  // Chords up to the tube's radius, then (from the ninth) up to four times longer than it.
  for (int n = 0; n < 16; ++n) {
    const double a = 2 + 10 * unit(rng), b = a * (0.005 + 0.05 * unit(rng));
    const TessParams p{b * (n < 8 ? 0.1 + 0.9 * unit(rng) : 1.2 + 3 * unit(rng)), 0.2 + 0.5 * unit(rng)};
    const auto s = primitives::make_torus(frame(), a, b);
    ASSERT_TRUE(s);
    expect_faithful(*s, p, 2 * PI * PI * a * b * b, "thin torus " + std::to_string(n));
  }
}

}  // namespace
