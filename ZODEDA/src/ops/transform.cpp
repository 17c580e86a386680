// Scaling and mirroring rebuild every curve and surface exactly and keep edges stored with increasing
// ranges; patterns are rigid copies.
#include "cadkernel/ops/transform.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numtext.hpp"
#include "base/panic.hpp"
#include "cadkernel/geom/placement.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::transform {

namespace {

using geom::curve::Curve;
using math::Transform;
using math::Vec3;
using topo::Solid;

using math::TWO_PI;

// Stores a range that came out decreasing the other way round; true when the edge was turned.
bool store_increasing(topo::Edge& e, double t0, double t1) {
  // Equal ends count as increasing, so a range of zero length is stored as given.
  if (t1 < t0) {
    e.t0 = t1;
    e.t1 = t0;
    // The vertices swap with the range, so v0 stays the vertex at t0.
    std::swap(e.v0, e.v1);
    return true;
  }
  e.t0 = t0;
  e.t1 = t1;
  return false;
}

}  // namespace

Result<Solid> scale(const Solid& solid, Vec3 c, double f) {
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
  if (!(f > tol::PARAM) || std::isinf(f))
    return std::unexpected(Error::invalid_input("scale factor " + base::display(f) + " must be positive"));
  Solid out = solid;
  std::vector<bool> flipped(out.edges.size(), false);
  for (std::size_t i = 0; i < out.edges.size(); ++i) {
    auto& e = out.edges[i];
    const bool by_length = e.curve.as<Curve::Line>() || e.curve.as<Curve::Poly>();
    e.curve = e.curve.scaled(c, f);
    // Line and Poly ranges grow with the factor: at f = 2, the range 1 to 3 becomes 2 to 6. Other
    // curves keep their range.
    flipped[i] = by_length ? store_increasing(e, f * e.t0, f * e.t1) : false;
  }
  for (auto& face : out.faces) {
    face.surface = face.surface.scaled(c, f);
    // Coedges name their edge by index, so an edge whose ends were swapped needs its flag inverted
    // for the loop to keep its direction.
    for (auto& loop : face.loops)
      for (auto& ce : loop)
        if (flipped[ce.edge]) ce.fwd = !ce.fwd;
  }
  for (auto& p : out.vertices) p = geom::placement::scale_point(p, c, f);
  // The gap is multiplied like any other length.
  out.gap = solid.gap * f;
  return out;
}

Result<Solid> mirror(const Solid& solid, Vec3 q, Vec3 n) {
  const double len = n.length();
  if (!(len > tol::DIVISOR_FLOOR)) return std::unexpected(Error::invalid_input("mirror normal is zero"));
  n = n / len;
  Solid out = solid;
  std::vector<bool> flipped(out.edges.size(), false);
  for (std::size_t i = 0; i < out.edges.size(); ++i) {
    auto& e = out.edges[i];
    const bool by_angle = e.curve.as<Curve::Circle>() || e.curve.as<Curve::Ellipse>();
    e.curve = e.curve.mirrored(q, n);
    // Circle and Ellipse ranges change sign: 0.5 to 2 becomes -0.5 to -2, which is stored as -2 to
    // -0.5 with the vertices swapped.
    flipped[i] = by_angle ? store_increasing(e, -e.t0, -e.t1) : false;
  }
  for (auto& face : out.faces) {
    face.surface = face.surface.mirrored(q, n);
    // A swapped edge already runs the other way under an unchanged flag, so only the remaining
    // coedges have theirs inverted.
    for (auto& loop : face.loops) {
      // The image of a loop runs clockwise about the image normal: turn it round.
      for (auto& ce : loop) ce.fwd = flipped[ce.edge] ? ce.fwd : !ce.fwd;
      // With each coedge now running backwards, the order must reverse as well, or neighbours
      // would no longer meet end to start.
      std::reverse(loop.begin(), loop.end());
    }
    face.uv_center.x = -face.uv_center.x;
  }
  for (auto& p : out.vertices) p = geom::placement::reflect_point(p, q, n);
  return out;
}

std::vector<Solid> linear_pattern(const Solid& solid, Vec3 step, std::size_t count) {
  std::vector<Solid> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Transform t;
    // Each offset is computed from the index, so rounding does not add up along the row. Copy 0
    // stays in place.
    t.t = static_cast<double>(i) * step;
    out.push_back(solid.transformed(t));
  }
  return out;
}

std::vector<Solid> circular_pattern(const Solid& solid, Vec3 point, Vec3 direction, std::size_t count,
                                    double angle) {
  if (!(direction.length() > tol::DIVISOR_FLOOR)) base::panic("circular pattern needs a non-zero axis direction");
  const Vec3 d = direction.unit();
  double divisor = 1.0;
  // A full turn divides by the count, so the last copy does not land on the first: four copies
  // stand 90 degrees apart. A partial angle has copies at both ends: four over 90 degrees stand 30
  // apart. Below two copies the divisor stays 1, which avoids dividing by zero.
  if (count >= 2) divisor = std::abs(angle - TWO_PI) < tol::PARAM ? double(count) : double(count - 1);
  const double step = angle / divisor;
  std::vector<Solid> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(solid.transformed(Transform::rotation(point, d, static_cast<double>(i) * step)));
  return out;
}

Result<Solid> union_all(std::span<const Solid> solids) {
  if (solids.empty()) return Solid{};
  if (solids.size() == 1) return solids.front();
  // Neighbours are united in rounds, so each body takes part in about log n unions instead of the running
  // result growing through n of them.
  std::vector<Solid> round(solids.begin(), solids.end());
  // Five bodies become three, then two, then one.
  while (round.size() > 1) {
    std::vector<Solid> next;
    next.reserve((round.size() + 1) / 2);
    for (std::size_t i = 0; i + 1 < round.size(); i += 2) {
      auto r = boolean::union_(round[i], round[i + 1]);
      // The first union that fails ends the whole call with its error.
      if (!r) return std::unexpected(r.error());
      next.push_back(std::move(*r));
    }
    // An odd body out moves on unchanged, still last in order.
    if (round.size() % 2 == 1) next.push_back(std::move(round.back()));
    round = std::move(next);
  }
  return std::move(round.front());
}

}  // namespace cadkernel::ops::transform
