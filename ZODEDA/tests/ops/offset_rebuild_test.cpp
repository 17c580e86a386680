// The rebuild after face changes: unchanged bodies come back as they were, moved faces close up again
// with volumes from the closed form, and every refusal has its sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "support/hand_built.hpp"

namespace {

using cadkernel::Error;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::ops::offset::rebuild;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;
namespace support = cadkernel::support;
using cadkernel::math::PI;

// The body's own surfaces, each face moved by its distance: planes along their outward normal, cylinders
// and spheres by a radius change of the same sign as the outward normal's.
std::vector<Surface> moved_surfaces(const Solid& s, const std::vector<double>& d) {
  std::vector<Surface> out;
  for (std::size_t f = 0; f < s.faces.size(); ++f) {
    const auto& face = s.faces[f];
    const double a = face.reversed ? -d[f] : d[f];
    if (d[f] == 0.0) {
      out.push_back(face.surface);
    } else if (const auto* p = face.surface.as<Surface::Plane>()) {
      Frame fr = p->f;
      fr.o += fr.z * a;
      out.push_back(Surface::Plane{fr});
    } else if (const auto* c = face.surface.as<Surface::Cylinder>()) {
      out.push_back(Surface::Cylinder{c->f, c->r + a});
    } else if (const auto* sp = face.surface.as<Surface::Sphere>()) {
      out.push_back(Surface::Sphere{sp->f, sp->r + a});
    } else {
      ADD_FAILURE() << "no hand offset for face " << f;
      out.push_back(face.surface);
    }
  }
  return out;
}

cadkernel::Result<Solid> faces_moved(const Solid& s, const std::vector<double>& d) {
  return rebuild(s, moved_surfaces(s, d), d, std::vector<bool>(s.edges.size(), false));
}

std::vector<double> each(const Solid& s, double d) { return std::vector<double>(s.faces.size(), d); }

using cadkernel::support::expect_volume;

using cadkernel::support::unwrap;

// A square pyramid on [0, 10]² at z = 0 with its apex at the point given.
Solid pyramid(Vec3 apex) {
  Solid s;
  s.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, apex};
  const std::vector<std::vector<std::size_t>> faces = {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
  std::uint64_t tag = 1;
  for (const auto& vs : faces) {
    const Vec3 a = s.vertices[vs[0]], b = s.vertices[vs[1]], c = s.vertices[vs[2]];
    const Vec3 n = (b - a).cross(c - b).unit();
    auto loop = support::loop_through(s, vs);
    s.faces.push_back(support::plane_face(Frame::new_(a, n, b - a), {std::move(loop)}, tag++));
  }
  return s;
}

Solid rebuild_extruded(std::vector<Seg2> outer, double h) {
  auto p = cadkernel::profile::Profile::new_(Frame{}, std::move(outer), {});
  EXPECT_TRUE(p.has_value()) << p.error();
  return unwrap(cadkernel::ops::sweep::extrude(*p, h));
}

// The stadium of two half circles of radius r about (0, 0) and (l, 0) and the lines tangent to both.
Solid stadium(double l, double r, double h) {
  return rebuild_extruded({Seg2::line({0, -r}, {l, -r}), Seg2::arc({l, 0}, r, -PI / 2, PI), Seg2::line({l, r}, {0, r}),
                   Seg2::arc({0, 0}, r, PI / 2, PI)},
                  h);
}

// The plate [0, 20]² × [0, 10] less a through hole of radius 2 on the vertical axis through (5, 10).
Solid plate_with_side_hole() {
  auto plate = cadkernel::ops::primitives::make_box({0, 0, 0}, {20, 20, 10});
  auto drill = cadkernel::ops::primitives::make_cylinder(Frame{{5, 10, -1}}, 2, 12);
  return unwrap(cadkernel::ops::boolean::subtract(*plate, *drill));
}

std::size_t face_facing(const Solid& s, Vec3 n) {
  for (std::size_t f = 0; f < s.faces.size(); ++f) {
    const auto* p = s.faces[f].surface.as<Surface::Plane>();
    if (p && s.faces[f].normal_at(p->f.o).distance(n) < 1e-12) return f;
  }
  ADD_FAILURE() << "no face facing " << n;
  return 0;
}

TEST(OffsetRebuild, UnchangedSurfacesGiveTheBodyBack) {
  for (const auto& [name, body] : support::named()) {
    for (const bool recompute : {false, true}) {
      const std::string what = name + (recompute ? " recomputed" : " kept");
      std::vector<Surface> surfaces;
      for (const auto& f : body.faces) surfaces.push_back(f.surface);
      const auto out = rebuild(body, surfaces, each(body, 0.0), std::vector<bool>(body.edges.size(), recompute));
      ASSERT_TRUE(out.has_value()) << what << ": " << out.error();
      EXPECT_EQ(out->vertices, body.vertices) << what;
      ASSERT_EQ(out->edges.size(), body.edges.size()) << what;
      ASSERT_EQ(out->faces.size(), body.faces.size()) << what;
      for (std::size_t e = 0; e < body.edges.size(); ++e) {
        const auto& a = out->edges[e];
        const auto& b = body.edges[e];
        EXPECT_EQ(std::pair(a.v0, a.v1), std::pair(b.v0, b.v1)) << what << ": edge " << e;
        for (int k = 0; k <= 4; ++k) {
          const double t = b.t0 + (b.t1 - b.t0) * k / 4.0;
          EXPECT_LT(b.curve.eval(t).distance(a.curve.eval(a.t0 + (a.t1 - a.t0) * k / 4.0)), 1e-9)
              << what << ": edge " << e << " at " << k;
        }
        if (!recompute) {
          EXPECT_EQ(a.curve.kind.index(), b.curve.kind.index()) << what;
        }
      }
      for (std::size_t f = 0; f < body.faces.size(); ++f) {
        EXPECT_EQ(out->faces[f].loops, body.faces[f].loops) << what << ": face " << f;
        EXPECT_EQ(out->faces[f].tag, body.faces[f].tag) << what;
        EXPECT_EQ(out->faces[f].reversed, body.faces[f].reversed) << what;
        EXPECT_EQ(out->faces[f].uv_center, body.faces[f].uv_center) << what;
        EXPECT_TRUE(out->faces[f].surface == body.faces[f].surface) << what;
      }
    }
  }
}

TEST(OffsetRebuild, CubeTopRaisedKeepsTheSideEdgesLines) {
  const Solid cube = support::box({0, 0, 0}, {10, 10, 10});
  std::vector<double> d = each(cube, 0.0);
  const std::size_t top = face_facing(cube, {0, 0, 1});
  d[top] = 2.0;
  const Solid out = unwrap(faces_moved(cube, d));
  expect_volume(out, 1200.0, "cube top up 2");
  const auto uses = cube.edge_faces();
  int vertical = 0;
  for (std::size_t e = 0; e < cube.edges.size(); ++e) {
    const bool touches_top = uses[e][0].face == top || uses[e][1].face == top;
    const auto& before = cube.edges[e];
    const auto& after = out.edges[e];
    const Vec3 chord = cube.vertices[before.v1] - cube.vertices[before.v0];
    if (touches_top || std::abs(chord.z) < 1e-12) continue;
    ++vertical;
    // The line itself is kept; only its range grows to the raised corner.
    const auto* a = after.curve.as<Curve::Line>();
    const auto* b = before.curve.as<Curve::Line>();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->o, b->o);
    EXPECT_EQ(a->d, b->d);
    EXPECT_NEAR(after.t1 - after.t0, 12.0, 1e-12);
  }
  EXPECT_EQ(vertical, 4);
  for (const Vec3 v : out.vertices) EXPECT_TRUE(v.z == 0.0 || std::abs(v.z - 12.0) < 1e-12) << v;
  for (std::size_t f = 0; f < cube.faces.size(); ++f) EXPECT_EQ(out.faces[f].tag, cube.faces[f].tag);
}

TEST(OffsetRebuild, MovedBodiesAgainstTheirClosedForms) {
  struct Case {
    std::string name;
    Solid body;
    double d;
    double volume;
  };
  const double r = 5, h = 10, l = 8;
  const Case cases[] = {
      {"box grown", support::box({0, 0, 0}, {10, 20, 30}), 1.0, 12 * 22 * 32},
      {"box shrunk", support::box({0, 0, 0}, {10, 20, 30}), -1.0, 8 * 18 * 28},
      // Both caps' circles are split in two halves: each half keeps its side after the change.
      {"cylinder grown", support::cylinder(r, h), 1.0, PI * 36 * 12},
      {"sphere shrunk", support::sphere(10), -1.0, 4.0 / 3.0 * PI * 729},
      // Planes tangent to the half cylinders: the tangent edges are carried along.
      {"stadium grown", stadium(l, r, h), 0.5, (2 * l * 5.5 + PI * 5.5 * 5.5) * 11},
      {"regular pyramid grown", pyramid({5, 5, 5}), 1.0, 4.0 / 3.0 * std::pow(6 + std::sqrt(2.0), 3)},
  };
  for (const auto& c : cases) {
    const auto out = faces_moved(c.body, each(c.body, c.d));
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error();
    expect_volume(*out, c.volume, c.name);
  }
}

TEST(OffsetRebuild, RegularPyramidApexLandsOnAllFourPlanes) {
  // The sides slope at 45°: moving every face by d lifts the apex by d·√2.
  const Solid out = unwrap(faces_moved(pyramid({5, 5, 5}), each(pyramid({5, 5, 5}), 1.0)));
  EXPECT_LT(out.vertices[4].distance({5, 5, 5 + std::sqrt(2.0)}), 1e-9) << out.vertices[4];
}

TEST(OffsetRebuild, CoplanarFacesMoveTogether) {
  // The bottom side of the rectangle split into two collinear lines: two faces on one plane.
  const Solid body = rebuild_extruded({Seg2::line({0, 0}, {4, 0}), Seg2::line({4, 0}, {10, 0}), Seg2::line({10, 0}, {10, 5}),
                               Seg2::line({10, 5}, {0, 5}), Seg2::line({0, 5}, {0, 0})},
                              3);
  ASSERT_EQ(body.faces.size(), 7u);
  expect_volume(unwrap(faces_moved(body, each(body, 1.0))), 12 * 7 * 5, "split rectangle grown");
}

TEST(OffsetRebuild, StrayVertexStaysPut) {
  Solid cube = support::box({0, 0, 0}, {10, 10, 10});
  cube.vertices.push_back({50, 50, 50});
  const Solid out = unwrap(faces_moved(cube, each(cube, 1.0)));
  EXPECT_EQ(out.vertices.back(), (Vec3{50, 50, 50}));
}

TEST(OffsetRebuild, RefusalsNameTheirReason) {
  struct Case {
    std::string name;
    Solid body;
    std::vector<double> d;
    std::string message;
  };
  const Solid slab = support::box({0, 0, 0}, {10, 2, 10});  // faces -x, +x, -y, +y, -z, +z
  auto sheet = support::box({0, 0, 0}, {1, 1, 1});
  sheet.faces.pop_back();
  const Solid plate = plate_with_side_hole();
  const std::size_t plate_cap = std::min(face_facing(plate, {0, 0, 1}), face_facing(plate, {0, 0, -1}));
  const Case cases[] = {
      {"slab closed to its middle",
       slab,
       {0, 0, -1, -1, 0, 0},
       "vertices merge: the distance exceeds a feature of the part"},
      {"slab closed past its middle",
       slab,
       {0, 0, -1.5, -1.5, 0, 0},
       "the distance exceeds a feature of the part (an edge collapses)"},
      {"irregular apex", pyramid({3, 4, 6}), each(pyramid({3, 4, 6}), 1.0), "a vertex does not converge"},
      {"open box", sheet, each(sheet, 0.5), "non-manifold edge"},
      // The hole grows to radius 4 and crosses the inner side x = 2: every edge still fits its faces.
      {"hole past a side", plate, each(plate, -2.0),
       "result is invalid (distance too large for this part?): face " + std::to_string(plate_cap) +
           " loops 0 and 1: cross each other near (2, 12.645730860218665, 2); face " + std::to_string(plate_cap + 1) +
           " loops 0 and 1: cross each other near (2, 12.645730860218665, 8)"},
  };
  for (const auto& c : cases) {
    const Solid before = c.body;
    const auto out = faces_moved(c.body, c.d);
    ASSERT_FALSE(out.has_value()) << c.name;
    EXPECT_EQ(out.error().kind(), Error::Kind::Failed) << c.name;
    EXPECT_EQ(out.error().display(), "operation failed: offset: " + c.message) << c.name;
  }
}

TEST(OffsetRebuild, TangentFacesMovedApartAreRefused) {
  // Planes moved by 1, the half cylinders they touch by 1.5: the new surfaces cross, and tilted caps steer
  // each corner off the old tangent line onto a crossing, so only the tangent edges are left to refuse.
  const Solid stad = stadium(8, 5, 10);
  std::vector<double> d = each(stad, 0.0);
  std::vector<Surface> surfaces;
  for (std::size_t f = 0; f < stad.faces.size(); ++f) {
    const auto& face = stad.faces[f];
    if (const auto* c = face.surface.as<Surface::Cylinder>()) {
      d[f] = 1.5;
      surfaces.push_back(Surface::Cylinder{c->f, c->r + 1.5});
    } else if (const Vec3 n = face.normal_at({}); std::abs(n.z) > 0.5) {
      surfaces.push_back(support::plane_surface({0, 0, n.z > 0 ? 10.0 : 0.0}, Vec3{0.3, 0.2, n.z}.unit()));
    } else {
      d[f] = 1.0;
      surfaces.push_back(moved_surfaces(stad, each(stad, 1.0))[f]);
    }
  }
  const auto out = rebuild(stad, surfaces, d, std::vector<bool>(stad.edges.size(), false));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().display(), "operation failed: offset: tangent faces offset by different distances");
}

}  // namespace
