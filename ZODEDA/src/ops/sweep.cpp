// Extrusion of planar profiles: one side face per loop piece, a planar cap at each end, all
// assembled in one builder so that neighbouring faces share their edges.
#include "cadkernel/ops/sweep.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "base/numtext.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"

namespace cadkernel::ops::sweep {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec3;
using profile::Seg2;

namespace {

// Pieces of a segment never sweep more than half a turn, so no side face closes on itself.
constexpr double MAX_PIECE_SWEEP = std::numbers::pi;
// Longest extrusion: with profile coordinates up to 1e30 every point of the body stays finite.
constexpr double MAX_DISTANCE = 1e30;

// A transform that only moves by t: the rest of the Transform keeps its default value.
math::Transform translation(Vec3 t) {
  math::Transform m;
  m.t = t;
  return m;
}

// The plane through a line piece and the sweep direction z, its normal to the right of the piece.
Surface side_plane(Vec3 p0, Vec3 p1, Vec3 z) {
  const Vec3 d = p1 - p0;
  // The normal is d × z: for d = (1, 0, 0) and z = (0, 0, 1) it is (0, -1, 0), and y = n × x comes
  // out as (0, 0, 1), the sweep direction.
  const Vec3 n = d.cross(z).unit();
  // n is already square to d but for rounding; taking out what is left keeps the frame's x square
  // to n. If almost nothing of d remains, any direction square to n serves.
  const Vec3 along = d - n * d.dot(n);
  const Vec3 x = along.length() > tol::LINEAR * d.length() ? along.unit() : n.any_perp();
  return Surface::Plane{math::Frame{p0, x, n.cross(x), n}};
}

}  // namespace

// Every piece cut from a segment carries that segment's tag, so an arc of 1.5π, which has to be
// cut, still gives side faces under one tag. Loops and segments without a matching tag are left
// out.
std::vector<std::vector<TaggedPiece>> split_loops(const profile::Profile& profile) {
  const std::size_t loops = std::min(profile.loop_count(), profile.tags.size());
  std::vector<std::vector<TaggedPiece>> out(loops);
  for (std::size_t k = 0; k < loops; ++k) {
    const auto& segs = profile.loop(k);
    const auto& tags = profile.tags[k];
    const std::size_t n = std::min(segs.size(), tags.size());
    for (std::size_t i = 0; i < n; ++i)
      for (auto& piece : segs[i].split(MAX_PIECE_SWEEP)) out[k].emplace_back(std::move(piece), tags[i]);
  }
  return out;
}

// The sides are built first and the caps last, from the edges the sides collected.
Result<topo::Solid> extrude(const profile::Profile& profile, double d) {
  if (!std::isfinite(d) || !(std::fabs(d) > tol::LINEAR))
    return std::unexpected(
        Error::invalid_input("extrusion distance must be finite and non-zero, got " + base::display(d)));
  if (std::fabs(d) > MAX_DISTANCE)
    return std::unexpected(Error::invalid_input("extrusion distance must be at most 1e30, got " + base::display(d)));
  const math::Frame& pf = profile.frame;
  if (!finite(pf.o) || !finite(pf.x) || !finite(pf.y) || !finite(pf.z))
    return std::unexpected(Error::invalid_input("the profile's plane is not finite"));

  math::Frame base = pf;
  // A negative distance moves the base to the far end, so the sweep below runs along +z with a
  // positive height. With d = -5 the base lies 5 below the profile, h is 5 and the top cap falls
  // in the profile's own plane, so there the end cap tag marks the profile's plane.
  if (d <= 0.0) base.o = pf.o + d * pf.z;
  const double h = std::fabs(d);
  const Vec3 lift = h * base.z;
  const math::Transform up = translation(lift);

  topo::builder::Builder b;
  std::vector<std::vector<topo::Coedge>> bottom_loops, top_loops;
  for (const auto& loop : split_loops(profile)) {
    std::vector<topo::Coedge> bottom, top;
    bottom.reserve(loop.size());
    top.reserve(loop.size());
    for (const auto& [piece, tag] : loop) {
      const auto placed = piece.to_curve(base);
      const Curve& c = placed.curve;
      const double t0 = placed.t0, t1 = placed.t1;
      const Vec3 p0 = c.eval(t0), p1 = c.eval(t1);
      const std::size_t v0 = b.vertex(p0), v1 = b.vertex(p1);
      // The side's boundary runs along the bottom from p0 to p1, up at p1, back along the top and
      // down at p0; the top edge and the second riser therefore take their parameters in
      // descending order.
      const topo::Coedge eb = b.edge_between(c, v0, v1, t0, t1);
      const std::size_t w1 = b.vertex(p1 + lift), w0 = b.vertex(p0 + lift);
      const topo::Coedge er = b.edge_between(Curve::Line{p1, base.z}, v1, w1, 0.0, h);
      const topo::Coedge et = b.edge_between(c.transform(up), w1, w0, t1, t0);
      const topo::Coedge el = b.edge_between(Curve::Line{p0, base.z}, w0, v0, h, 0.0);

      std::optional<Surface> surface;
      bool reversed = false;
      if (piece.as<Seg2::Line>()) {
        surface = side_plane(p0, p1, base.z);
      } else if (const auto* arc = piece.as<Seg2::Arc>()) {
        surface = Surface::Cylinder{c.as<Curve::Circle>()->f, arc->radius};
        // The outside is to the right of the piece: away from the centre on a counter-clockwise
        // arc, towards it on a clockwise one, where the cylinder's normal has to be flipped.
        reversed = arc->sweep < 0.0;
      } else {
        const auto& spline = *piece.as<Seg2::Spline>()->s;
        const auto low = spline.curve_on(base);
        surface = Surface::Nurbs{std::make_shared<const geom::nurbs::surface::NurbsSurface>(
            geom::nurbs::surface::NurbsSurface::ruled(low, low.transform(up)))};
        const double tm = 0.5 * (t0 + t1);
        // The tangent must follow the piece's own direction, so it is negated when the parameters
        // run downwards.
        const double s = t1 > t0 ? 1.0 : t1 < t0 ? -1.0 : 0.0;
        const Vec3 out = (s * c.deriv(tm).cross(base.z)).unit();
        // The surface's gradient is compared with the outward direction at the middle of the face;
        // without a gradient there the face stays unreversed.
        if (const auto g = surface->grad(c.eval(tm) + 0.5 * lift)) reversed = out.dot(*g) < 0.0;
      }
      b.face(std::move(*surface), reversed, {{eb, er, et, el}}, tag);
      bottom.push_back(eb);
      // The side runs its top edge backwards, so flipping it restores the profile's direction for
      // the top cap.
      top.push_back({et.edge, !et.fwd});
    }
    std::vector<topo::Coedge> cap;
    cap.reserve(bottom.size());
    // The bottom cap runs against the profile, in both order and direction: sides A, B, C give C,
    // B, A, each flipped. Each cap thus uses an edge opposite to the way its side face does.
    for (auto it = bottom.rbegin(); it != bottom.rend(); ++it) cap.push_back({it->edge, !it->fwd});
    bottom_loops.push_back(std::move(cap));
    top_loops.push_back(std::move(top));
  }
  // The base plane's normal points into the body, hence the reversed flag; the top plane's already
  // points out.
  b.face(Surface::Plane{base}, true, std::move(bottom_loops), profile.start_cap_tag);
  math::Frame top_frame = base;
  top_frame.o = base.o + lift;
  b.face(Surface::Plane{top_frame}, false, std::move(top_loops), profile.end_cap_tag);
  return std::move(b).checked();
}

// Each profile becomes a body of its own before the union; the first one that fails ends the call
// with its error.
Result<topo::Solid> extrude_regions(std::span<const profile::Profile> profiles, double d) {
  std::vector<topo::Solid> bodies;
  bodies.reserve(profiles.size());
  for (const profile::Profile& p : profiles) {
    auto body = extrude(p, d);
    if (!body) return std::unexpected(body.error());
    bodies.push_back(std::move(*body));
  }
  return transform::union_all(bodies);
}

}  // namespace cadkernel::ops::sweep
