// Closed test bodies made through the solid builder, shared by the kernel's test programs.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::support {

// Axis-aligned box from lo to hi: 8 vertices, 12 line edges, 6 plane faces (-x, +x, -y, +y, -z, +z).
topo::Solid box(math::Vec3 lo, math::Vec3 hi);
// The box [0, 1]³.
topo::Solid unit_cube();
// Radius r about the z axis from z = 0 to z = h: two plane caps and two half-cylinder faces.
topo::Solid cylinder(double r, double h);
// Radius r about the origin: two half-sphere lunes between the meridians at u = 0 and u = π.
topo::Solid sphere(double r);
// Major radius big, minor radius small about the z axis: four patches split at u, v ∈ {0, π}.
topo::Solid torus(double big, double small);
// The plate [0, w] × [0, d] × [0, t] with a through hole of radius r on the vertical axis at its centre.
topo::Solid plate_with_hole(double w, double d, double t, double r);
// The same plate with nx × ny holes of radius r centred in the cells of an even grid: faces -x, +x, -y, +y,
// two wall halves per hole (holes by x, then y), bottom, top; tags 1, 2, ... in that order.
topo::Solid plate_with_holes(double w, double d, double t, double r, int nx, int ny);
// The unit cube with a biquadratic NURBS top whose middle control point rises by 0.5: volume 1 + 1/18.
topo::Solid pillow();
// A flat bicubic patch over n by n control points a unit apart in the plane of f, its inner ones shifted within
// the plane by up to `shift` of a unit, its sides straight: its parameters run unevenly along f.x and f.y, from f.o
// to n − 1 units along each, and its normal is f.z.
geom::nurbs::surface::NurbsSurface flat_freeform_patch(const math::Frame& f, std::size_t n, double shift,
                                                       std::mt19937_64& rng);
// The cylinder of radius r from f.o up f.z by h whose caps are flat freeform patches (n by n, shifted by up to
// `shift`) centred on its axis and trimmed by its rims across their knot spans.
topo::Solid capped_cylinder(const math::Frame& f, double r, double h, std::size_t n, double shift,
                            std::mt19937_64& rng);
// A copy moved by the offset.
topo::Solid moved(const topo::Solid& s, math::Vec3 by);
// One of each body above at a typical size, with its name, for tests that run over all of them.
std::vector<std::pair<std::string, topo::Solid>> named();

}  // namespace cadkernel::support
