// Faces that go all the way round a surface's axis cut along meridians: the boundary split where it meets each
// half-plane through the axis, the arcs of the surface's section laid between the cut points, and one face
// per traced outer loop.
#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <numbers>

#include <fmt/core.h>

#include "base/order.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/ops/facegraph.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/builder.hpp"
#include "internal.hpp"

namespace cadkernel::io::step_read {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec3;
using topo::Coedge;

namespace {


// The half-plane through the axis on the side of r.
struct HalfPlane {
  Vec3 o;
  Vec3 r;
  // The full plane, which also holds the half on the other side of the axis; holds tells the two
  // apart.
  Surface plane;

  // The tolerance lets points on the axis, such as poles, count as part of the half-plane
  // whichever way r points.
  bool holds(Vec3 p) const { return (p - o).dot(r) > -tol::LINEAR; }
};

int sign(double v) { return (v > 0.0) - (v < 0.0); }

// Splits the face's edges, the seam left out, where they cross the half-plane.
void split_at(topo::Solid& solid, std::size_t face, const HalfPlane& h, std::optional<std::size_t> seam) {
  std::vector<double> kept;
  for (const std::size_t i : face_edges(solid.face(face).loops, seam)) {
    const topo::Edge e = solid.edge(i);
    const auto hits = geom::intersect::curve_surface(e.curve, h.plane, e.t0, e.t1);
    if (!hits) continue;
    // Turns a length into a parameter step by dividing by the curve's speed at its start: at speed
    // 10 the margin is a tenth of tol::SECOND. The floor avoids a division by zero.
    const double eps = tol::SECOND / std::max(e.curve.deriv(e.t0).length(), tol::DIVISOR_FLOOR);
    kept.clear();
    // Hits at an edge's ends are dropped because a vertex is already there; cut_turn finds it when
    // it scans the boundary's vertices.
    for (const double t : *hits)
      if (e.t0 + eps < t && t < e.t1 - eps && h.holds(e.curve.eval(t))) kept.push_back(t);
    // Largest parameter first: index i is used again for each split, so edge i must still contain
    // the smaller parameters after a cut.
    std::sort(kept.begin(), kept.end(), [](double a, double b) { return base::total_less(b, a); });
    for (const double t : kept) solid.split_edge(i, t);
  }
}

// The surface's sections by the plane; none when they coincide or neither order has a closed form.
std::optional<std::vector<Curve>> sections(const Surface& s, const Surface& plane) {
  if (s.same_as(plane)) return std::nullopt;
  // Tries both argument orders, as a pair may be answered in only one of them. An answer with no
  // curves still counts as an answer, unlike none.
  auto a = geom::intersect::analytic_ssi(s, plane);
  if (a.answered()) return std::move(a.curves);
  auto b = geom::intersect::analytic_ssi(plane, s);
  if (b.answered()) return std::move(b.curves);
  return std::nullopt;
}

double distance_to(const Curve& c, Vec3 p) { return c.eval(c.param_of(p)).distance(p); }

}  // namespace

// The cross product's length is the distance from q to the axis only if d is a unit vector.
bool on_axis(Vec3 o, Vec3 d, Vec3 q) { return (q - o).cross(d).length() < tol::LINEAR; }

// Splits the boundary at all the half-planes, joins the cut points on each half-plane in pairs by
// section arcs, then traces loops over boundary and arcs together. The angles are radians from the
// frame's x axis about its z axis, and poles are vertices already added to the solid. Edges are
// split and added as it goes, so the solid may have changed even when an error is returned.
Result<void> cut_turn(topo::Solid& solid, VertexBox& box, std::size_t face, std::span<const double> angles,
                      std::optional<std::size_t> seam, std::span<const std::size_t> poles) {
  // Held by value, because the solid is split and extended below while the surface is still being
  // read.
  const Surface surface = solid.face(face).surface;
  const math::Frame* frame = detail::axis_frame(surface);
  if (!frame) return std::unexpected(err("full-turn face on a surface without an axis"));
  const math::Frame axes = *frame;
  std::vector<HalfPlane> halves;
  for (const double theta : angles) {
    const Vec3 r = axes.x * std::cos(theta) + axes.y * std::sin(theta);
    // The normal z × r makes the plane contain both the axis and r: z = (0, 0, 1) and r = (1, 0,
    // 0) give (0, 1, 0).
    halves.push_back(HalfPlane{axes.o, r, Surface::Plane{math::Frame::new_(axes.o, axes.z.cross(r), r)}});
  }
  for (const HalfPlane& h : halves) split_at(solid, face, h, seam);

  // Read only after all the splits, so that the loops contain the new vertices.
  const topo::Face f = solid.face(face);
  std::vector<Coedge> half = detail::flattened(f.loops);
  // A fixed copy of the boundary: half grows with the cut edges, and these must not be taken for
  // boundary when later half-planes look for their points.
  const std::vector<Coedge> boundary = half;
  double seam_length = 0.0;
  if (seam) {
    const topo::Edge& s = solid.edge(*seam);
    seam_length = s.curve.length(s.t0, s.t1);
  }

  for (const HalfPlane& h : halves) {
    struct CutPoint {
      double v;
      std::size_t vertex;
    };
    std::vector<CutPoint> points;
    for (const Coedge c : boundary) {
      const std::size_t v = detail::start_of(solid, c);
      const Vec3 p = solid.vertex(v);
      if (std::abs(h.plane.sdf(p)) < tol::SECOND && h.holds(p)) points.push_back({surface.uv(p).second, v});
    }
    // A pole inside the face lies on every half-plane.
    for (const std::size_t pole : poles) points.push_back({surface.uv(solid.vertex(pole)).second, pole});
    // Orders the points along the meridian by the surface's second parameter. This also brings
    // repeats of one vertex together, which std::unique needs because it compares neighbours only.
    std::stable_sort(points.begin(), points.end(),
                     [](const CutPoint& a, const CutPoint& b) { return base::total_less(a.v, b.v); });
    points.erase(std::unique(points.begin(), points.end(),
                             [](const CutPoint& a, const CutPoint& b) { return a.vertex == b.vertex; }),
                 points.end());
    // A pole on the boundary lies on every half-plane too, but only some of them leave it into the face: with
    // poles held inside, an odd count means this one leads into a hole.
    if (!poles.empty() && points.size() % 2 != 0) {
      const auto boundary_pole = std::find_if(points.begin(), points.end(), [&](const CutPoint& c) {
        return std::find(poles.begin(), poles.end(), c.vertex) == poles.end() &&
               on_axis(axes.o, axes.z, solid.vertex(c.vertex));
      });
      if (boundary_pole != points.end()) points.erase(boundary_pole);
    }
    // Points bound the stretches inside the face in pairs, so an odd number cannot be matched up.
    if (points.empty() || points.size() % 2 != 0)
      return std::unexpected(err("could not find where to cut a full-turn face"));
    const auto curves = sections(surface, h.plane);
    if (!curves) return std::unexpected(err("cut curve is not analytic"));

    // Joins first to second, third to fourth and so on. With points at v = 0, 1, 3 and 4 the arcs
    // run from 0 to 1 and from 3 to 4, and the stretch from 1 to 3 stays open as a hole.
    for (std::size_t k = 0; k < points.size(); k += 2) {
      const std::size_t pv = points[k].vertex, qv = points[k + 1].vertex;
      const Vec3 p = solid.vertex(pv), q = solid.vertex(qv);
      // A section may consist of several curves, as with the two lines of a cylinder cut through
      // its axis, so the one near both points is chosen.
      const auto through = std::find_if(curves->begin(), curves->end(), [&](const Curve& c) {
        return distance_to(c, p) < detail::NEAR_CUT && distance_to(c, q) < detail::NEAR_CUT;
      });
      if (through == curves->end()) return std::unexpected(err("no cut curve through the cut points"));
      Curve curve = *through;
      // A line that passes near the points but not closely enough is replaced by the one running
      // exactly through both.
      if (curve.as<Curve::Line>() && (distance_to(curve, p) > tol::SECOND || distance_to(curve, q) > tol::SECOND))
        curve = Curve::Line{p, (q - p) / (q - p).length()};

      const double a = curve.param_of(p);
      double b = curve.param_of(q);
      // On a closed section two arcs join p and q, one ending above a and one below it. The
      // midpoint of each shows whether it stays on this side of the axis: on a sphere's great
      // circle one may run round the far side, while a torus's tube circle can lie wholly on the
      // half-plane.
      if (const auto period = curve.period()) {
        const auto [b1, b2] = detail::arc_ends(a, b, *period);
        const bool stays1 = h.holds(curve.eval(0.5 * (a + b1)));
        const bool stays2 = h.holds(curve.eval(0.5 * (a + b2)));
        const auto leaving = std::find_if(boundary.begin(), boundary.end(),
                                          [&](Coedge c) { return detail::start_of(solid, c) == pv; });
        if (seam) {
          if (!stays1) {
            b = stays2 ? b2 : b1;
          } else {
            const double l1 = curve.length(a, b1), l2 = curve.length(b2, a);
            // With both arcs possible, the one closer in length to the seam wins; a tie goes to
            // b1.
            b = stays2 && std::abs(l2 - seam_length) < std::abs(l1 - seam_length) ? b2 : b1;
          }
        } else if (leaving == boundary.end()) {
          // From a pole inside the face: the arc on the half-plane.
          b = stays1 || !stays2 ? b1 : b2;
        } else if (stays1 && !stays2) {
          b = b1;
        } else if (!stays1) {
          b = stays2 ? b2 : b1;
        } else {
          // Both arcs stay on the half-plane: the cut edge leaves p into the face.
          const topo::Edge& e = solid.edge(leaving->edge);
          // The boundary's direction as it leaves p. A reversed coedge starts at its edge's t1, so
          // the derivative there is negated.
          const Vec3 t = leaving->fwd ? e.curve.deriv(e.t0) : -e.curve.deriv(e.t1);
          const double inward = curve.deriv(a).dot(f.normal_at(p).cross(t));
          // Normal × tangent is taken as pointing into the face. An arc towards lower parameters
          // leaves p against the derivative, so its sign flips: with inward = -2, the arc to b1
          // above a scores -2 and the one to b2 below a scores 2, and b2 is chosen.
          const double s1 = sign(b1 - a) * inward, s2 = sign(b2 - a) * inward;
          b = base::total_cmp(s1, s2) > 0 ? b1 : b2;
        }
      }
      // Edges are stored with rising parameters, so when b lies below a both the parameters and
      // the end vertices swap.
      const bool ascending = a <= b;
      const std::size_t e = solid.edges.size();
      solid.edges.push_back(
          topo::Edge{curve, ascending ? a : b, ascending ? b : a, ascending ? pv : qv, ascending ? qv : pv});
      // Each cut edge is added in both directions, because the pieces on its two sides run along
      // it in opposite senses.
      half.push_back({e, true});
      half.push_back({e, false});
    }
  }

  topo::Face centred = f;
  // Puts the centre a quarter turn before the first cut. For cuts at 0 and π that is -π/2, midway
  // between them and away from both.
  centred.uv_center = math::Vec2{angles.empty() ? 0.0 : angles[0] - 0.5 * std::numbers::pi,
                                 topo::builder::uv_center(solid.edges, f.surface, f.loops).y};
  const auto loops = ops::facegraph::trace_loops(solid, centred, half);
  if (debug_enabled())
    std::cerr << fmt::format("full-turn split: {} cuts, {} half-edges -> loops {}\n", angles.size(), half.size(),
                             detail::debug_loops(loops));
  const double tol = box.tolerance(solid);
  if (loops.empty()) return std::unexpected(err("splitting a full-turn face failed"));

  std::vector<topo::Face> pieces;
  for (const auto& loop : loops) {
    topo::Face at = f;
    at.uv_center = loop_center(solid, centred, loop, tol);
    // A loop for which piece_of returns nothing adds no face. Each piece gets the centre of its
    // own loop, not the one shared for tracing.
    if (auto p = detail::piece_of(solid, at, loops, loop, tol)) pieces.push_back(std::move(*p));
  }
  return detail::place_split(solid, face, std::move(pieces));
}

// For a sphere face holding one pole: adds a vertex at that pole and cuts along a great circle
// through it.
Result<void> cut_through_pole(topo::Solid& solid, VertexBox& box, std::size_t face) {
  const topo::Face& f = solid.face(face);
  const auto* sphere = f.surface.as<Surface::Sphere>();
  const int side = held_pole(solid, f);
  if (!sphere || side == 0) return std::unexpected(err("could not find where to cut a full-turn face"));
  const Vec3 p = sphere->f.o + sphere->f.z * (sphere->r * side);
  double theta = 0.0;
  for (const auto& loop : f.loops)
    if (!loop.empty()) {
      const Vec3 d = solid.vertex(detail::start_of(solid, loop.front())) - sphere->f.o;
      // A quarter turn from the first vertex found, so the cut stays clear of it: a vertex at
      // angle 0 gives cuts at π/2 and 3π/2.
      theta = std::atan2(sphere->f.y.dot(d), sphere->f.x.dot(d)) + 0.5 * std::numbers::pi;
      break;
    }
  // The index is taken before the push, so it names the vertex added next. The span passed below
  // points at this local, which outlives the call.
  const std::size_t v = solid.vertices.size();
  solid.vertices.push_back(p);
  const std::array<double, 2> angles{theta, theta + std::numbers::pi};
  return cut_turn(solid, box, face, angles, std::nullopt, std::span<const std::size_t>(&v, 1));
}

Result<void> cut_through_poles(topo::Solid& solid, VertexBox& box, std::size_t face) {
  const topo::Face& f = solid.face(face);
  const auto* sphere = f.surface.as<Surface::Sphere>();
  const std::vector<int> sides = held_poles(solid, f);
  if (!sphere || sides.empty()) return std::unexpected(err("could not find where to cut a full-turn face"));
  const math::Frame axes = sphere->f;
  const double r = sphere->r;
  // The cut runs along a great circle through the poles, half way across the widest gap between the angles of
  // the face's vertices, taken modulo half a turn.
  std::vector<double> at;
  for (const auto& loop : f.loops)
    for (const Coedge c : loop) {
      const Vec3 p = solid.vertex(detail::start_of(solid, c));
      // A vertex on the axis has no angle of its own.
      if (on_axis(axes.o, axes.z, p)) continue;
      const Vec3 d = p - axes.o;
      // One cut covers both theta and theta + π, so angles that differ by half a turn are the
      // same. Adding π first keeps the value from being negative: -π/4 becomes 3π/4.
      at.push_back(std::fmod(std::atan2(axes.y.dot(d), axes.x.dot(d)) + std::numbers::pi, std::numbers::pi));
    }
  std::sort(at.begin(), at.end(), [](double a, double b) { return base::total_less(a, b); });
  double theta = 0.5 * std::numbers::pi;
  if (!at.empty()) {
    double widest = -1.0;
    for (std::size_t i = 0; i < at.size(); ++i) {
      // The last gap wraps round to the first angle plus half a turn. For 0.2, 1.0 and 2.5 the
      // gaps are 0.8, 1.5 and about 0.84, so theta is 1.0 + 0.75 = 1.75. A single angle leaves a
      // gap of π and puts the cut a quarter turn away.
      const double next = i + 1 < at.size() ? at[i + 1] : at[0] + std::numbers::pi;
      if (next - at[i] > widest) {
        widest = next - at[i];
        theta = at[i] + 0.5 * widest;
      }
    }
  }
  std::vector<std::size_t> poles;
  for (const int side : sides) {
    poles.push_back(solid.vertices.size());
    solid.vertices.push_back(axes.o + axes.z * (r * side));
  }
  // Two opposite half-planes make up the full great circle, and cut_turn adds the pole vertices to
  // the cut points of both.
  const std::array<double, 2> angles{theta, theta + std::numbers::pi};
  return cut_turn(solid, box, face, angles, std::nullopt, poles);
}

}  // namespace cadkernel::io::step_read
