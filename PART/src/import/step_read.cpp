// Reading a STEP file for import: the solids placed by the file's tree, the model's measured size, the
// solids rescaled to another unit and the unit worth proposing next to a reference size.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "cadkernel/control.hpp"
#include "cadkernel/error.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/step_structure.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "ombric_part/import.hpp"
#include "ombric_part/interface.hpp"

namespace ombric_part::import {

using cadkernel::math::BBox;
using cadkernel::math::Vec3;

// A cancelled read stays a separate Stopped value, so a caller of read_with can tell it from a
// failure; every other kernel error becomes a Failed holding its display text.
ImportError ImportError::from(const cadkernel::Error& error) {
  if (error.is_cancelled()) return {Stopped{}};
  return failed(error.display());
}

std::string ImportError::text() const {
  if (const auto* f = std::get_if<Failed>(&value)) return f->sentence;
  return "stopped";
}

// Codes 0 to 5 index the table. Any other code, such as the 6 that suggested_unit returns for no
// proposal, gives 1.0 instead of reading past the end.
double step_unit_mm(std::uint8_t code) {
  constexpr double MM[] = {1.0, 10.0, 0.001, 1000.0, 25.4, 304.8};
  return code < 6 ? MM[code] : 1.0;
}

namespace {

// The solid's box, from its faces' boundary polygons and samples inside its curved freeform faces.
BBox step_solid_box(const cadkernel::topo::Solid& solid) {
  const BBox corners = BBox::of_points(solid.vertices);
  const double diagonal = corners.is_empty() ? 0.0 : (corners.max - corners.min).length();
  // The polygon tolerance follows the solid's size but never drops below 1e-6: a diagonal of 1000
  // gives 0.01, while any diagonal under 0.1 ends at the floor.
  const double tol = solid.vertices.empty() ? 1e-6 : std::max(1e-5 * diagonal, 1e-6);
  BBox box;
  for (const auto& face : solid.faces) {
    const auto poly = cadkernel::topo::facepoly::FacePoly::of_loops(solid, face, face.loops, tol);
    for (const auto& loop : poly.pts)
      for (const Vec3 p : loop) box.grow(p);
    using S = cadkernel::geom::surface::Surface;
    // Spheres, tori and NURBS faces can bulge past their boundary polygon, so they go on to the
    // sampling below. For the other surfaces the boundary points grown above are all that counts.
    if (!face.surface.as<S::Sphere>() && !face.surface.as<S::Torus>() && !face.surface.as<S::Nurbs>()) continue;
    double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
    bool any = false;
    for (const auto& loop : poly.loops)
      for (const auto q : loop) {
        any = true;
        umin = cadkernel::math::min_num(umin, q.x);
        umax = cadkernel::math::max_num(umax, q.x);
        vmin = cadkernel::math::min_num(vmin, q.y);
        vmax = cadkernel::math::max_num(vmax, q.y);
      }
    // Without a single (u, v) point the ranges are still infinite and the grid below would be
    // computed from infinities.
    if (!any) continue;
    const double du = umax - umin;
    const double dv = vmax - vmin;
    // The grid has 9 by 9 points, both ends of each range included. It covers the loops' bounding
    // rectangle, so each point still has to be tested against the loops.
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= 8; ++j) {
        const double u = umin + du * i / 8.0;
        const double v = vmin + dv * j / 8.0;
        bool inside = false;
        for (const auto& loop : poly.loops)
          for (std::size_t k = 0; k < loop.size(); ++k) {
            const auto a = loop[k];
            const auto b = loop[(k + 1) % loop.size()];
            // Even-odd rule over all loops together: a point within a hole is flipped twice and
            // ends outside. The first test passes only when the edge's ends lie on different sides
            // of v, which also keeps the divisor b.y - a.y from being zero.
            if ((a.y > v) != (b.y > v) && u < a.x + (v - a.y) / (b.y - a.y) * (b.x - a.x)) inside = !inside;
          }
        if (inside) box.grow(face.surface.eval(u, v));
      }
  }
  return box;
}

}  // namespace

std::array<double, 3> model_size(std::span<const cadkernel::topo::Solid> solids) {
  BBox box;
  for (const auto& solid : solids) box.grow(step_solid_box(solid));
  return {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
}

std::expected<StepRead, std::string> StepRead::read(std::string_view bytes) {
  auto read = read_with(bytes, cadkernel::control::Control{});
  if (!read) return std::unexpected(read.error().text());
  return *std::move(read);
}

std::expected<StepRead, ImportError> StepRead::read_with(std::string_view bytes,
                                                         const cadkernel::control::Control& control) {
  auto tree = cadkernel::io::step_structure::read_assembly_with(bytes, control);
  if (!tree) return std::unexpected(ImportError::from(tree.error()));
  std::vector<interface::PlacedSolid> placed;
  // The product count serves as the depth limit. A chain of links that visits no product twice
  // fits within it, and a chain that loops back is cut off when the depth reaches zero.
  if (auto walked = interface::place(*tree, tree->root, cadkernel::math::Transform::identity(),
                                     tree->products.size(), placed);
      !walked)
    return std::unexpected(ImportError::failed(walked.error()));
  if (placed.empty()) return std::unexpected(ImportError::failed("the file holds no solid to bring in"));
  StepRead out;
  out.solids.reserve(placed.size());
  out.names.reserve(placed.size());
  // Solids and names are filled in step, so index i means the same body in both lists.
  for (auto& p : placed) {
    out.solids.push_back(std::move(p.solid));
    out.names.push_back(std::move(p.name));
  }
  // Measured before any rescaling, which is why suggested_unit multiplies the size by a ratio for
  // each unit it tries.
  out.size = model_size(out.solids);
  out.unit = tree->unit;
  return out;
}

std::vector<std::pair<cadkernel::topo::Solid, std::optional<std::string>>> solids(const StepRead& read,
                                                                                   std::uint8_t code) {
  // The ratio leads from the read's unit to the requested one: a file read as code 0 and asked for
  // as code 4 gives 25.4, so a length of 10 becomes 254.
  const double ratio = step_unit_mm(code) / step_unit_mm(read.unit);
  const std::size_t n = std::min(read.solids.size(), read.names.size());
  std::vector<std::pair<cadkernel::topo::Solid, std::optional<std::string>>> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // At a ratio of exactly 1 the solids are copied with their coordinates untouched. Otherwise
    // they are scaled about the origin, so distances between bodies grow along with the bodies.
    if (ratio == 1.0) {
      out.emplace_back(read.solids[i], read.names[i]);
    } else {
      out.emplace_back(cadkernel::control::unstoppable(cadkernel::ops::transform::scale(read.solids[i], Vec3{}, ratio)),
                       read.names[i]);
    }
  }
  return out;
}

// Returns a unit code from 0 to 5, or 6 when there is nothing to propose. With unit 0, a largest
// side of 4 and a reference of 100, the size as read is too small, code 4 makes it 101.6 and code
// 3 makes it 4000, so 4 is returned.
std::uint8_t StepRead::suggested_unit(double reference) const {
  const double x = reference;
  // Written as a negated comparison so that NaN is turned away together with zero and negative
  // references.
  if (!(x > 0.0) || !std::isfinite(x)) return 6;
  const auto largest = [&](double r) { return std::max({size[0] * r, size[1] * r, size[2] * r}); };
  // A size is plausible from a twentieth of the reference to five times it: 5 to 500 for a
  // reference of 100.
  const auto plausible = [&](double s) { return x / 20.0 <= s && s <= 5.0 * x; };
  if (plausible(largest(1.0))) return 6;
  // Accepts the factor in either direction, so 25.4 and 1/25.4 both pass. The small relative
  // tolerance absorbs the rounding of the division that made r.
  const auto near = [](double r, double f) { return std::abs(r / f - 1.0) <= 1e-9 || std::abs((1.0 / r) / f - 1.0) <= 1e-9; };
  std::uint8_t best = 6;
  double best_gap = 0.0;
  for (std::uint8_t c = 0; c <= 5; ++c) {
    const double r = step_unit_mm(c) / step_unit_mm(unit);
    if (!near(r, 25.4) && !near(r, 1000.0)) continue;
    const double s = largest(r);
    if (!plausible(s)) continue;
    // The logarithm makes half and twice the reference equally far away. On a tie the lower code
    // stays, because only a strictly smaller gap replaces it.
    const double gap = std::abs(std::log(s / x));
    if (best == 6 || gap < best_gap) {
      best = c;
      best_gap = gap;
    }
  }
  return best;
}

}  // namespace ombric_part::import
