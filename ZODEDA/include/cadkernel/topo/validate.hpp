// Consistency checks of a body: topology, geometry against topology, parameter windows, warnings for
// bodies too small for the kernel tolerance, and the largest gap between topology and geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cadkernel::geom::curve {
struct Curve;
}
namespace cadkernel::geom::surface {
struct Surface;
}
namespace cadkernel::topo {
struct Solid;
struct Face;
}  // namespace cadkernel::topo

namespace cadkernel::topo::validate {

// Every problem of the body as a sentence; empty when valid. open accepts edges used once (sheets).
std::vector<std::string> check(const Solid& solid, bool open);
// check, with no window errors for the faces f whose clean_windows[f] is nonzero: the caller has found
// window_errors(solid, f, tol) empty at the tolerance check uses, 0.001 × the diagonal of the vertices' box
// (at least the linear tolerance), and changed nothing of that face, its edges or vertices since.
std::vector<std::string> check(const Solid& solid, bool open, std::span<const std::uint8_t> clean_windows);
// Problems of one face's parameter window, its polygons sampled at tolerance tol: boundary at the window's edge,
// a full period spanned, loops turned the wrong way, loops crossing themselves or each other (touching at
// vertices, or within the body's tolerance, is no crossing).
std::vector<std::string> window_errors(const Solid& solid, std::size_t face, double tol);
// The same for face, not (or not yet) in the solid, named as the solid's face f.
std::vector<std::string> window_errors(const Solid& solid, const Face& face, std::size_t f, double tol);
// Conditions the user should hear of that do not make the body invalid.
std::vector<std::string> validate_warnings(const Solid& solid);
// Largest distance between the body's vertices, edges and surfaces; ≥ 0.
double measure_gap(const Solid& solid);
// Largest distance from the surface of the curve's points strictly between t0 and t1 (either order), sampled where
// the curve needs it: every break of the curve (distinct knots, polyline vertices) and the quarters of each piece
// between them, conics cut in pieces of at most π/4 (eight at most). NaN where a point is nowhere. For fits that must
// hold between their points.
double curve_off_surface(const geom::curve::Curve& curve, double t0, double t1, const geom::surface::Surface& surface);
// Problems as one text, separated by "; ", for the messages that report them.
std::string joined(std::span<const std::string> problems);

}  // namespace cadkernel::topo::validate
