// Fuzz drivers of the kernel's entry points for outside data. Each takes arbitrary bytes and returns what
// went wrong, empty when nothing did; a crash, a hang or a sanitizer report is a failure too. The tests
// replay the seed corpus under corpus/<driver>/; libfuzzer.cc runs one driver under libFuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace cadkernel::geom::nurbs::curve {
struct NurbsCurve;
}
namespace cadkernel::geom::nurbs::surface {
class NurbsSurface;
}

namespace fuzz {

// Raw DEFLATE stream; results are compared with zlib's when both decode.
std::string inflate_bytes(std::span<const std::uint8_t> data);
// ZIP archive; what reads back must zip and read back unchanged.
std::string unzip_bytes(std::span<const std::uint8_t> data);
// Text: "curve" degree, knot count, knots, point count, x y z per point, weight count, weights; or
// "surface" degree_u degree_v, u and v knot counts each followed by its knots, rows, columns,
// x y z per point row by row, then one weight per point.
std::string nurbs_text(std::span<const std::uint8_t> data);
// Text: optional "frame" ox oy oz zx zy zz xx xy xz, "distance" d, then loops, each "loop" followed by
// segments: "L" x0 y0 x1 y1, "A" cx cy r start sweep, "S" degree knot count, knots, point count, x y per
// point, weight count, weights. The first loop is the outer one.
std::string extrude_text(std::span<const std::uint8_t> data);

// Native solid text; what reads must write a text that reads back to the same text.
std::string native_text(std::span<const std::uint8_t> data);
// STEP text; every curve, surface and conic read from its table refuses with a "STEP: " sentence or is finite.
std::string step_text(std::span<const std::uint8_t> data);

// 3MF model part text, packed alone into a package; what reads holds whole meshes with one colour entry per
// triangle and items that name read objects.
std::string threemf_model(std::span<const std::uint8_t> data);

// Problems of an accepted curve or surface: a NaN or infinite answer, or a point outside the control
// points' box.
std::string check_curve(const cadkernel::geom::nurbs::curve::NurbsCurve& c);
std::string check_surface(const cadkernel::geom::nurbs::surface::NurbsSurface& s);

}  // namespace fuzz
