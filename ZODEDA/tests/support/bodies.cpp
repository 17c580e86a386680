// Test bodies assembled piece by piece through the solid builder, each face's outer loop counter-clockwise
// about its outward normal.
#include "support/bodies.hpp"

#include <cmath>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo/builder.hpp"

namespace cadkernel::support {

namespace {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using topo::builder::Builder;
using topo::builder::Piece;

using math::PI;
const Vec3 X{1.0, 0.0, 0.0};
const Vec3 Y{0.0, 1.0, 0.0};
const Vec3 Z{0.0, 0.0, 1.0};

// The direction is a unit vector, so the parameter is the distance from a. From (0, 0, 0) to (3,
// 4, 0) the direction is (0.6, 0.8, 0) and the range 0 to 5. The points must differ, or there is
// no direction.
Piece segment(Vec3 a, Vec3 b) { return {Curve::Line{a, (b - a).unit()}, 0.0, (b - a).length()}; }

// Angles are in radians from f.x towards f.y. A t0 above t1 is meant: it runs the same circle
// backwards, which is how the neighbouring face uses a shared edge.
Piece arc(Frame f, double r, double t0, double t1) { return {Curve::Circle{f, r}, t0, t1}; }

Frame horizontal(Vec3 o) { return Frame{o, X, Y, Z}; }

// A plane face through corners given counter-clockwise about its outward normal, with optional holes.
void polygon_face(Builder& b, const std::vector<Vec3>& corners, std::uint64_t tag,
                  std::vector<std::vector<Piece>> holes = {}) {
  // The first three corners fix the normal, so they must not lie on one line and the polygon must
  // turn left at corners[1]. For the -x side of a box the steps are +z then +y, and their cross
  // product is -x.
  const Vec3 n = (corners[1] - corners[0]).cross(corners[2] - corners[1]).unit();
  // Loop 0 is the outer boundary and the holes follow it.
  std::vector<std::vector<Piece>> loops(1);
  for (std::size_t i = 0; i < corners.size(); ++i)
    loops[0].push_back(segment(corners[i], corners[(i + 1) % corners.size()]));
  for (auto& h : holes) loops.push_back(std::move(h));
  b.face_from_curves(Surface::Plane{Frame::new_(corners[0], n, corners[1] - corners[0])}, false, loops, tag);
}

// The four side faces of the box [lo, hi] in x and y between z = lo.z and hi.z, tags from first_tag.
void box_sides(Builder& b, Vec3 lo, Vec3 hi, std::uint64_t first_tag) {
  // The digits stand for x, y and z, 0 for lo and 1 for hi. The body stays open at the bottom and
  // top; box, plate_with_holes and pillow each close it with faces of their own.
  const Vec3 p000{lo.x, lo.y, lo.z}, p100{hi.x, lo.y, lo.z}, p110{hi.x, hi.y, lo.z}, p010{lo.x, hi.y, lo.z};
  const Vec3 p001{lo.x, lo.y, hi.z}, p101{hi.x, lo.y, hi.z}, p111{hi.x, hi.y, hi.z}, p011{lo.x, hi.y, hi.z};
  polygon_face(b, {p000, p001, p011, p010}, first_tag);      // -x
  polygon_face(b, {p100, p110, p111, p101}, first_tag + 1);  // +x
  polygon_face(b, {p000, p100, p101, p001}, first_tag + 2);  // -y
  polygon_face(b, {p010, p011, p111, p110}, first_tag + 3);  // +y
}

// Takes the builder as an rvalue because checking uses it up; callers must not touch b afterwards.
topo::Solid finish(Builder&& b) { return std::move(b).checked().value(); }

}  // namespace

// Needs lo below hi in each coordinate. With one coordinate swapped the corners are mirrored and
// the normals point inwards. Sides take tags 1 to 4, the bottom 5 and the top 6.
topo::Solid box(Vec3 lo, Vec3 hi) {
  Builder b;
  box_sides(b, lo, hi, 1);
  // Going along y first makes the turn clockwise seen from above, so the normal comes out as -z.
  polygon_face(b, {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}}, 5);  // -z
  polygon_face(b, {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}, 6);  // +z
  return finish(std::move(b));
}

topo::Solid unit_cube() { return box({0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}); }

// Each edge appears in two loops, once in each direction: the bottom arc from 0 to π on the first
// wall returns from π to 0 on the bottom face. Changing one loop means changing its neighbour.
// Walls take tags 1 and 2, the bottom 3 and the top 4.
topo::Solid cylinder(double r, double h) {
  Builder b;
  const Frame bottom = horizontal({0.0, 0.0, 0.0});
  const Frame top = horizontal({0.0, 0.0, h});
  const Surface side = Surface::Cylinder{bottom, r};
  const Vec3 at0{r, 0.0, 0.0}, atpi{-r, 0.0, 0.0};
  // Half faces u ∈ [0, π] and [π, 2π], each counter-clockwise in (u, v).
  b.face_from_curves(side, false,
                     std::vector<std::vector<Piece>>{{arc(bottom, r, 0.0, PI), segment(atpi, atpi + h * Z),
                                                      arc(top, r, PI, 0.0), segment(at0 + h * Z, at0)}},
                     1);
  b.face_from_curves(side, false,
                     std::vector<std::vector<Piece>>{{arc(bottom, r, PI, 2.0 * PI), segment(at0, at0 + h * Z),
                                                      arc(top, r, 2.0 * PI, PI), segment(atpi + h * Z, atpi)}},
                     2);
  // Swapping X and Y gives a right-handed frame whose normal is -Z, so the face needs no reversal.
  // Its circle runs from 2π down to 0, which is counter-clockwise seen from below.
  b.face_from_curves(Surface::Plane{Frame{{0.0, 0.0, 0.0}, Y, X, -Z}}, false,
                     std::vector<std::vector<Piece>>{{arc(bottom, r, 2.0 * PI, PI), arc(bottom, r, PI, 0.0)}}, 3);
  b.face_from_curves(Surface::Plane{top}, false,
                     std::vector<std::vector<Piece>>{{arc(top, r, 0.0, PI), arc(top, r, PI, 2.0 * PI)}}, 4);
  return finish(std::move(b));
}

topo::Solid sphere(double r) {
  Builder b;
  const Surface s = Surface::Sphere{horizontal({0.0, 0.0, 0.0}), r};
  // Meridians from the south pole (t = 0) to the north pole (t = π) at u = 0 and u = π.
  const Frame m0{{0.0, 0.0, 0.0}, -Z, X, -Y};
  // At t = π/2 the first meridian passes through +x and this one through -x.
  const Frame mpi{{0.0, 0.0, 0.0}, -Z, -X, Y};
  // East is the half with y above 0, from u = 0 to π. Its boundary climbs at u = π and descends at
  // u = 0, counter-clockwise in (u, v); west uses both meridians the other way round.
  const std::vector<std::vector<Piece>> east{{arc(mpi, r, 0.0, PI), arc(m0, r, PI, 0.0)}};
  const std::vector<std::vector<Piece>> west{{arc(m0, r, 0.0, PI), arc(mpi, r, PI, 0.0)}};
  // The meridians are 180° apart, so their circular mean has no direction: the centres are given.
  for (const auto& [loops, centre, tag] : {std::tuple{&east, PI / 2.0, 1}, std::tuple{&west, -PI / 2.0, 2}}) {
    std::vector<std::vector<topo::Coedge>> coedges(1);
    for (const Piece& p : (*loops)[0]) {
      const std::size_t a = b.vertex(p.curve.eval(p.t0));
      const std::size_t c = b.vertex(p.curve.eval(p.t1));
      // The parameters keep their order, so a descending meridian is passed with t0 = π and t1 = 0
      // and its vertices swapped to match.
      coedges[0].push_back(b.edge_between(p.curve, a, c, p.t0, p.t1));
    }
    b.face_with_center(s, false, std::move(coedges), static_cast<std::uint64_t>(tag), centre, 0.0);
  }
  return finish(std::move(b));
}

// Four faces, split at 0 and π in both angles, with tags 1 to 4. It needs big above small, or the
// inner ring at v = π has no positive radius: torus(3, 1) has rings of radius 4 and 2.
topo::Solid torus(double big, double small) {
  Builder b;
  const Surface s = Surface::Torus{horizontal({0.0, 0.0, 0.0}), big, small};
  // Circle about the axis at tube angle v, and tube circle at axis angle u; both parameterised by angle.
  const auto ring = [&](double v) { return Frame{{0.0, 0.0, small * std::sin(v)}, X, Y, Z}; };
  const auto ring_r = [&](double v) { return big + small * std::cos(v); };
  // The tube circle starts at its outermost point and rises towards +z, so its angle is the
  // surface's own v.
  const auto tube = [&](double u) {
    const Vec3 e{std::cos(u), std::sin(u), 0.0};
    return Frame{big * e, e, Z, e.cross(Z)};
  };
  std::uint64_t tag = 1;
  for (const double u0 : {0.0, PI})
    for (const double v0 : {0.0, PI}) {
      // For the second halves u1 or v1 is 2π, where the ring or tube circle is the one at 0 again,
      // equal up to rounding in sin and cos.
      const double u1 = u0 + PI, v1 = v0 + PI;
      b.face_from_curves(s, false,
                         std::vector<std::vector<Piece>>{{arc(ring(v0), ring_r(v0), u0, u1),
                                                          arc(tube(u1), small, v0, v1),
                                                          arc(ring(v1), ring_r(v1), u1, u0),
                                                          arc(tube(u0), small, v1, v0)}},
                         tag++);
    }
  return finish(std::move(b));
}

topo::Solid plate_with_hole(double w, double d, double t, double r) { return plate_with_holes(w, d, t, r, 1, 1); }

// The plate is divided into nx by ny cells with a hole in the middle of each, so r must stay below
// half a cell's width and depth. For a 6 by 4 plate with 3 by 2 holes the cells are 2 by 2 and the
// centres lie at x = 1, 3, 5 and y = 1, 3.
topo::Solid plate_with_holes(double w, double d, double t, double r, int nx, int ny) {
  Builder b;
  box_sides(b, {0.0, 0.0, 0.0}, {w, d, t}, 1);
  std::vector<std::vector<Piece>> bottom_loops, top_loops;
  // The sides hold tags 1 to 4 and each hole takes two, so the bottom gets 5 + 2·nx·ny and the top
  // one more: 17 and 18 for 3 by 2 holes.
  std::uint64_t tag = 5;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const Vec3 c{w * (i + 0.5) / nx, d * (j + 0.5) / ny, 0.0};
      const Frame bottom = horizontal(c);
      const Frame top = horizontal(c + t * Z);
      const Vec3 at0 = c + r * X, atpi = c - r * X;
      // The hole's wall faces the axis: reversed cylinder halves, clockwise in (u, v).
      const Surface wall = Surface::Cylinder{bottom, r};
      b.face_from_curves(wall, true,
                         std::vector<std::vector<Piece>>{{segment(at0, at0 + t * Z), arc(top, r, 0.0, PI),
                                                          segment(atpi + t * Z, atpi), arc(bottom, r, PI, 0.0)}},
                         tag++);
      b.face_from_curves(wall, true,
                         std::vector<std::vector<Piece>>{{segment(atpi, atpi + t * Z), arc(top, r, PI, 2.0 * PI),
                                                          segment(at0 + t * Z, at0), arc(bottom, r, 2.0 * PI, PI)}},
                         tag++);
      // Hole loops run against the outer loop of their face. On the bottom, seen from below, the
      // outer loop is counter-clockwise and these are clockwise; the top list is therefore the
      // reverse. Both also run against the wall's use of the same arcs.
      bottom_loops.push_back({arc(bottom, r, 0.0, PI), arc(bottom, r, PI, 2.0 * PI)});
      top_loops.push_back({arc(top, r, 2.0 * PI, PI), arc(top, r, PI, 0.0)});
    }
  polygon_face(b, {{0.0, 0.0, 0.0}, {0.0, d, 0.0}, {w, d, 0.0}, {w, 0.0, 0.0}}, tag, std::move(bottom_loops));
  polygon_face(b, {{0.0, 0.0, t}, {w, 0.0, t}, {w, d, t}, {0.0, d, t}}, tag + 1, std::move(top_loops));
  return finish(std::move(b));
}

// A unit cube with a bulging top. Lifting just the middle control point by 0.5 leaves the patch's
// borders straight at z = 1, so they still meet the sides. The middle point carries a quarter of
// the weight at the centre, so the top there is 1 + 0.25 · 0.5 = 1.125.
topo::Solid pillow() {
  Builder b;
  box_sides(b, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, 1);
  polygon_face(b, {{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {1.0, 1.0, 0.0}, {1.0, 0.0, 0.0}}, 5);
  geom::nurbs::surface::Net net(3, std::vector<Vec3>(3));
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      net[i][j] = {0.5 * static_cast<double>(i), 0.5 * static_cast<double>(j), i == 1 && j == 1 ? 1.5 : 1.0};
  const std::vector<double> knots{0.0, 0.0, 0.0, 1.0, 1.0, 1.0};
  auto top = geom::nurbs::surface::NurbsSurface::new_(2, 2, knots, knots, net,
                                                       geom::nurbs::surface::WeightNet(3, std::vector<double>(3, 1.0)))
                 .value();
  const Surface s =
      Surface::Nurbs{std::make_shared<const geom::nurbs::surface::NurbsSurface>(std::move(top))};
  const std::vector<Vec3> corners{{0.0, 0.0, 1.0}, {1.0, 0.0, 1.0}, {1.0, 1.0, 1.0}, {0.0, 1.0, 1.0}};
  std::vector<std::vector<Piece>> loop(1);
  for (std::size_t i = 0; i < 4; ++i) loop[0].push_back(segment(corners[i], corners[(i + 1) % 4]));
  b.face_from_curves(s, false, loop, 6);
  return finish(std::move(b));
}

// A cubic patch whose points all lie in the plane of f. Border control points stay on a grid of
// spacing 1, so the outline is a square of side n - 1; inner ones move within the plane by up to
// shift. It needs n of at least 4, since n - 3 is unsigned and must be above 0, and shift must not
// be negative.
geom::nurbs::surface::NurbsSurface flat_freeform_patch(const Frame& f, std::size_t n, double shift,
                                                       std::mt19937_64& rng) {
  std::uniform_real_distribution<double> draw(-shift, shift);
  std::vector<std::vector<Vec3>> net(n, std::vector<Vec3>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const bool side = i == 0 || j == 0 || i + 1 == n || j + 1 == n;
      // Border points draw nothing, so one patch takes 2(n - 2)² draws from rng: 8 for n = 4.
      const double a = static_cast<double>(i) + (side ? 0.0 : draw(rng));
      const double b = static_cast<double>(j) + (side ? 0.0 : draw(rng));
      net[i][j] = f.o + f.x * a + f.y * b;
    }
  std::vector<double> knots(4, 0.0);
  // Inner knots are 1 to n - 4. For n = 6 the vector is 0 0 0 0 1 2 3 3 3 3, which has the n + 4
  // values a cubic needs.
  for (std::size_t k = 1; k + 3 < n; ++k) knots.push_back(static_cast<double>(k));
  knots.insert(knots.end(), 4, static_cast<double>(n - 3));
  const std::vector<std::vector<double>> weights(n, std::vector<double>(n, 1.0));
  return geom::nurbs::surface::NurbsSurface::new_(3, 3, knots, knots, net, weights).value();
}

// The same four faces and tags as cylinder, placed in f, with free-form patches for caps. The rim
// must lie inside the square patch, so r has to be below (n - 1) / 2. The bottom cap is built
// first, and both advance the caller's rng.
topo::Solid capped_cylinder(const Frame& f, double r, double h, std::size_t n, double shift, std::mt19937_64& rng) {
  Builder b;
  const Frame bottom = f, top{f.o + f.z * h, f.x, f.y, f.z};
  const Surface side = Surface::Cylinder{bottom, r};
  const Vec3 at0 = f.o + f.x * r, atpi = f.o - f.x * r, up = f.z * h;
  b.face_from_curves(side, false,
                     std::vector<std::vector<Piece>>{{arc(bottom, r, 0.0, PI), segment(atpi, atpi + up),
                                                      arc(top, r, PI, 0.0), segment(at0 + up, at0)}},
                     1);
  b.face_from_curves(side, false,
                     std::vector<std::vector<Piece>>{{arc(bottom, r, PI, 2.0 * PI), segment(at0, at0 + up),
                                                      arc(top, r, 2.0 * PI, PI), segment(atpi + up, atpi)}},
                     2);
  const double w = static_cast<double>(n - 1);
  const auto cap = [&](const Frame& c) {
    // The patch starts at its corner, so the origin moves back by half a side along x and y to
    // centre it on the axis: 2.5 each way for n = 6.
    const auto s = flat_freeform_patch(Frame{c.o - (c.x + c.y) * (w / 2), c.x, c.y, c.z}, n, shift, rng);
    return Surface{Surface::Nurbs{std::make_shared<const geom::nurbs::surface::NurbsSurface>(s)}};
  };
  // The patch's own normal is +f.z, but outwards is down here, so the face is reversed and its rim
  // runs clockwise about f.z.
  b.face_from_curves(cap(bottom), true,
                     std::vector<std::vector<Piece>>{{arc(bottom, r, 2.0 * PI, PI), arc(bottom, r, PI, 0.0)}}, 3);
  b.face_from_curves(cap(top), false,
                     std::vector<std::vector<Piece>>{{arc(top, r, 0.0, PI), arc(top, r, PI, 2.0 * PI)}}, 4);
  return finish(std::move(b));
}

// Sets the translation and leaves the rest of the transform at its default; s itself is unchanged.
topo::Solid moved(const topo::Solid& s, Vec3 by) {
  math::Transform t;
  t.t = by;
  return s.transformed(t);
}

// Builds the bodies afresh on each call. The names tell a test which body it is working on.
std::vector<std::pair<std::string, topo::Solid>> named() {
  return {{"unit cube", unit_cube()},       {"box", box({-1.0, 0.0, 2.0}, {3.0, 1.0, 5.0})},
          {"cylinder", cylinder(1.5, 2.0)}, {"sphere", sphere(2.0)},
          {"torus", torus(3.0, 1.0)},       {"plate with hole", plate_with_hole(4.0, 3.0, 1.0, 0.5)},
          {"plate with holes", plate_with_holes(6.0, 4.0, 1.0, 0.5, 3, 2)},
          {"pillow", pillow()}};
}

}  // namespace cadkernel::support
