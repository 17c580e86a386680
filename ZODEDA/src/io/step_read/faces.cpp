// STEP faces: edge curves between welded vertices, edge loops with their orientations, and the face built at
// once with its outer loop first or set aside whole for rework.
#include <algorithm>
#include <cmath>

#include "base/try.hpp"
#include "cadkernel/ops/facegraph.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/validate.hpp"
#include "internal.hpp"

namespace cadkernel::io::step_read {

using geom::curve::Curve;
using math::Vec3;
using topo::Coedge;

namespace {

using Loops = std::vector<std::vector<Coedge>>;

// Distance below which two points of an edge are one.
constexpr double POINT_TOL = tol::LINEAR;

// Flips each coedge as well as the order, so that one coedge still ends where the next starts. A
// loop of edges 1, 2, 3, used forwards, becomes 3, 2, 1, used backwards.
void reverse_loop(std::vector<Coedge>& loop) {
  std::reverse(loop.begin(), loop.end());
  for (Coedge& c : loop) c.fwd = !c.fwd;
}

// Some edge is used in both directions.
bool has_seam(const Loops& loops) {
  // The coedges of all loops go into one list, so an edge used forwards in one loop and backwards
  // in another counts as well.
  std::vector<Coedge> all;
  for (const auto& loop : loops) all.insert(all.end(), loop.begin(), loop.end());
  // Sorting by edge and then by direction puts the uses of one edge side by side, backwards before
  // forwards, so comparing neighbours is enough. An edge used twice in the same direction does not
  // count.
  std::sort(all.begin(), all.end(), [](Coedge a, Coedge b) { return a.edge != b.edge ? a.edge < b.edge : a.fwd < b.fwd; });
  for (std::size_t i = 1; i < all.size(); ++i)
    if (all[i].edge == all[i - 1].edge && all[i].fwd != all[i - 1].fwd) return true;
  return false;
}

// The basis curve below any chain of surface and seam curves from instance id.
Result<std::uint64_t> basis_curve(const Reader& r, std::uint64_t id) {
  // The counter bounds the walk, so a chain of references that leads back to itself ends in an
  // error. That error names the instance reached, not the one the walk began at.
  for (int links = 0;; ++links) {
    if (links > MAX_LINKS) return std::unexpected(chain_error(id));
    BASE_ASSIGN_OR_RETURN(const Entity* e, r.ent(id));
    if (e->parts.empty() || (e->parts[0].name != "SURFACE_CURVE" && e->parts[0].name != "SEAM_CURVE")) return id;
    BASE_ASSIGN_OR_RETURN(id, detail::ref_at(r, id, 1));
  }
}

// A face whose boundary samples balance about the axis (a half sphere between two meridians, its poles as
// vertices) has no circular mean to stand on: when its window still fails, the centre of its outer loop
// unwrapped from a point just inside it.
void centre_by_outer_loop(const Assembly& a, topo::Face& f, std::size_t index) {
  const topo::Solid& solid = a.builder.solid;
  // The remedy moves a centre along a period, so a surface without one in u is left alone. The
  // loops must be in their final order by now, since the front one is taken as the outer loop.
  if (!topo::builder::periodic_u(f.surface)) return;
  const double tol = a.tolerance();
  if (topo::validate::window_errors(solid, f, index, tol).empty()) return;
  const math::Vec2 before = f.uv_center;
  f.uv_center = loop_center(solid, f, f.loops.front(), tol);
  // The new centre stays only if it clears the window errors; otherwise the face leaves exactly as
  // it came.
  if (!topo::validate::window_errors(solid, f, index, tol).empty()) f.uv_center = before;
}

}  // namespace

void FaceProgress::face_done() {
  // fetch_add returns the count before the addition, so adding 1 gives this caller its own number
  // even when several threads finish faces at once. Relaxed order is enough for a bare count, but
  // reports may arrive out of sequence.
  const std::uint64_t n = done.fetch_add(1, std::memory_order_relaxed) + 1;
  control.report(n, total, STAGE_READ_FACES);
}

std::size_t Assembly::vertex(Vec3 p) {
  const std::size_t before = builder.solid.vertices.size();
  const std::size_t v = builder.vertex(p);
  // An index equal to the earlier vertex count means that a vertex was added. A point welded to an
  // existing vertex leaves the box as it is.
  if (v == before) box.grow(p);
  return v;
}

// Follows the box of the vertices added so far, so the value can grow while faces are still being
// read.
double Assembly::tolerance() const { return detail::box_tolerance(box); }

// Gives the coedges that lead from the edge's start vertex to its end vertex: one between distinct
// vertices, two when both ends are one vertex. Callers must take them in this order, or backwards
// with the directions flipped.
Result<std::vector<Coedge>> Reader::edge(std::uint64_t id, Assembly& a, double factor) const {
  BASE_ASSIGN_OR_RETURN(const Arg* start, arg(id, 1));
  BASE_ASSIGN_OR_RETURN(const Vec3 p0, vertex(*start, factor));
  BASE_ASSIGN_OR_RETURN(const Arg* end, arg(id, 2));
  BASE_ASSIGN_OR_RETURN(const Vec3 p1, vertex(*end, factor));
  BASE_ASSIGN_OR_RETURN(const std::uint64_t geometry, detail::ref_at(*this, id, 3));
  BASE_ASSIGN_OR_RETURN(const std::uint64_t basis, basis_curve(*this, geometry));
  BASE_ASSIGN_OR_RETURN(const Entity* b, ent(basis));
  std::optional<Curve> made;
  // These two open conics are built from the end points too, so their instance is looked up
  // beneath any surface or seam curve around it.
  if (!b->parts.empty() && (b->parts[0].name == "PARABOLA" || b->parts[0].name == "HYPERBOLA")) {
    const std::string& name = b->parts[0].name;
    BASE_ASSIGN_OR_RETURN(const std::uint64_t pl, detail::ref_at(*this, basis, 1));
    BASE_ASSIGN_OR_RETURN(const math::Frame f, axis(pl, factor));
    BASE_ASSIGN_OR_RETURN(const double first, detail::scaled_arg(*this, basis, 2, factor));
    double second = 0.0;
    if (name == "HYPERBOLA") {
      BASE_ASSIGN_OR_RETURN(second, detail::scaled_arg(*this, basis, 3, factor));
    }
    BASE_ASSIGN_OR_RETURN(made, conic_arc(name, f, p0, p1, first, second));
  } else {
    BASE_ASSIGN_OR_RETURN(made, curve(geometry, factor));
  }
  const Curve& c = *made;
  BASE_ASSIGN_OR_RETURN(const Arg* sense_arg, arg(id, 4));
  BASE_ASSIGN_OR_RETURN(const bool same, flag(*sense_arg));
  const double s = same ? 1.0 : -1.0;

  double t0 = c.param_of(p0), t1 = 0.0;
  if (const auto period = c.period()) {
    const double T = *period;
    // The travel from start to end in the edge's own direction, brought into one turn. With T =
    // 6.28, t0 = 5 and an end at 1, a forward edge gets −4 + 6.28 = 2.28 and so t1 = 7.28; a
    // reversed one gets 4 and so t1 = 1.
    double d = std::fmod(s * (c.param_of(p1) - t0), T);
    if (d < 0.0) d += std::abs(T);
    // Ends that coincide mean a full turn, not an edge without length. The distance test also
    // covers rounding that leaves d just below T instead of just above 0.
    const double span = d < c.dt_for_length(t0, POINT_TOL) || p0.distance(p1) < POINT_TOL ? T : d;
    t1 = t0 + s * span;
  } else {
    t1 = c.param_of(p1);
  }
  const std::size_t va = a.vertex(p0), vb = a.vertex(p1);
  // The joint of a closed curve has two parameters, and projecting the point cannot tell which is
  // meant. On a domain of 0 to 1, an edge that starts and ends at the joint runs 0 to 1 when its
  // sense agrees and 1 to 0 when it does not.
  if (!c.period()) {
    if (const auto dom = c.domain()) {
      const Vec3 lo = c.eval(dom->first);
      if (lo.distance(c.eval(dom->second)) < POINT_TOL) {
        // A closed curve: a vertex on its ends takes the end its direction starts or finishes at.
        if (p0.distance(lo) < POINT_TOL) t0 = same ? dom->first : dom->second;
        if (p1.distance(lo) < POINT_TOL) t1 = same ? dom->second : dom->first;
      }
    }
  }
  if (va != vb) return std::vector<Coedge>{a.builder.edge_between(c, va, vb, t0, t1)};
  const double tm = 0.5 * (t0 + t1);
  // Equal parameters leave no span to halve, so such an edge is divided at the curve's joint
  // instead of at its middle.
  if (!c.period() && t0 == t1) {
    // A closed spline round from a vertex inside its domain: on to the curve's end, then from its start back.
    const auto dom = c.domain();
    if (dom && dom->first < t0 && t0 < dom->second && c.eval(dom->second).distance(c.eval(dom->first)) < POINT_TOL) {
      const std::size_t ve = a.vertex(c.eval(dom->second));
      if (ve != va) {
        // far is the end the travel reaches first and near the one it resumes from. On a domain of
        // 0 to 1 with the vertex at 0.3, the pieces are 0.3 to 1 and 0 to 0.3, or 0.3 to 0 and 1
        // to 0.3 when reversed.
        const auto [far, near] = same ? std::pair{dom->second, dom->first} : std::pair{dom->first, dom->second};
        return std::vector<Coedge>{a.builder.edge_between(c, va, ve, t0, far),
                                   a.builder.edge_between(c, ve, va, near, t0)};
      }
    }
  }
  // A closed edge gets a second vertex halfway, so that neither piece starts and ends at the same
  // one. If the halfway point welds to the start, the edge is too small to divide and is refused.
  const std::size_t vm = a.vertex(c.eval(tm));
  if (vm == va) return std::unexpected(err("#{}: degenerate closed edge", id));
  return std::vector<Coedge>{a.builder.edge_between(c, va, vm, t0, tm), a.builder.edge_between(c, vm, va, tm, t1)};
}

Result<void> Reader::face(std::uint64_t id, Assembly& a, Units units) const {
  BASE_ASSIGN_OR_RETURN(const Arg* sense_arg, arg(id, 3));
  BASE_ASSIGN_OR_RETURN(const bool same, flag(*sense_arg));
  BASE_ASSIGN_OR_RETURN(const Arg* bounds_arg, arg(id, 1));
  BASE_ASSIGN_OR_RETURN(const auto bounds, list(*bounds_arg));
  Loops loops;
  for (const Arg& item : bounds) {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t bound, reference(item));
    BASE_ASSIGN_OR_RETURN(const std::uint64_t lid, detail::ref_at(*this, bound, 1));
    BASE_ASSIGN_OR_RETURN(const Entity* le, ent(lid));
    // Other kinds of loop add no edges. A face left with no loops at all is set aside below.
    if (le->parts.empty() || le->parts[0].name != "EDGE_LOOP") continue;
    BASE_ASSIGN_OR_RETURN(const Arg* oriented_arg, arg(lid, 1));
    BASE_ASSIGN_OR_RETURN(const auto oriented, list(*oriented_arg));
    std::vector<Coedge> loop;
    for (const Arg& o : oriented) {
      BASE_ASSIGN_OR_RETURN(const std::uint64_t oe, reference(o));
      BASE_ASSIGN_OR_RETURN(const std::uint64_t e, detail::ref_at(*this, oe, 3));
      // Edges are kept by instance id, so faces that name the same edge share its coedges and the
      // solid's edge is made once.
      auto cached = a.edges.find(e);
      if (cached == a.edges.end()) {
        BASE_ASSIGN_OR_RETURN(auto made, edge(e, a, units.length));
        cached = a.edges.emplace(e, std::move(made)).first;
      }
      BASE_ASSIGN_OR_RETURN(const Arg* orient_arg, arg(oe, 4));
      BASE_ASSIGN_OR_RETURN(const bool along, flag(*orient_arg));
      const auto& ces = cached->second;
      if (along) {
        loop.insert(loop.end(), ces.begin(), ces.end());
      } else {
        // Against the edge, its pieces run last to first with their directions flipped: A, B
        // becomes B reversed, A reversed.
        for (auto it = ces.rbegin(); it != ces.rend(); ++it) loop.push_back({it->edge, !it->fwd});
      }
    }
    BASE_ASSIGN_OR_RETURN(const Arg* bound_orient, arg(bound, 2));
    BASE_ASSIGN_OR_RETURN(const bool bound_along, flag(*bound_orient));
    // The bound's own flag turns the finished loop as a whole, on top of the flags of its single
    // edges.
    if (!bound_along) reverse_loop(loop);
    loops.push_back(std::move(loop));
  }

  BASE_ASSIGN_OR_RETURN(const std::uint64_t sid, detail::ref_at(*this, id, 2));
  const topo::Solid& solid = a.builder.solid;
  // Reads the loops by reference when called, so it must run before they are moved into the face
  // below.
  const BoundaryFn boundary = [&]() {
    std::vector<Vec3> pts;
    for (const auto& loop : loops)
      for (const Coedge c : loop) {
        const topo::Edge& e = solid.edge(c.edge);
        sample_edge(e.curve, e.t0, e.t1, pts);
      }
    return pts;
  };
  BASE_ASSIGN_OR_RETURN(auto read, surface(sid, units, boundary));
  // The face is reversed when the two flags agree. A true sense with a false second value gives an
  // unreversed face, and changing either one flips it.
  topo::Face f{std::move(read.first), std::move(loops), math::Vec2{0.0, 0.0}, id, same == read.second};

  // A sphere face round a pole fits no window, whatever its centre, and a B-spline face round its closed patch
  // or holed in a patch closed both ways has none: they are cut later.
  if (!f.loops.empty() && !has_seam(f.loops) && !is_band(solid, f) && !is_tube_band(solid, f) &&
      held_poles(solid, f).empty() && !patch_winding(solid, f) && !patch_hole_gaps(solid, f)) {
    topo::Face built = f;
    // The order of these steps matters: the centre is computed from the ordered loops, the window
    // is oriented around that centre, and the last correction relies on the outer loop being in
    // front.
    built.loops = order_loops(a, f, f.loops);
    built.uv_center = topo::builder::uv_center(solid.edges, f.surface, built.loops);
    topo::builder::orient_window(solid, built);
    // The face is not in the solid yet, so it goes by the index it will have once appended.
    centre_by_outer_loop(a, built, solid.faces.size());
    a.builder.face_with_center(std::move(built.surface), built.reversed, std::move(built.loops), id, built.uv_center.x,
                               built.uv_center.y);
    return {};
  }
  // Noted before the face is appended, so the number is the slot it is about to take.
  a.set_aside.push_back(a.builder.solid.faces.size());
  a.builder.solid.faces.push_back(std::move(f));
  return {};
}

Loops order_loops(const Assembly& a, const topo::Face& face, Loops loops) {
  const topo::Solid& solid = a.builder.solid;
  topo::Face centred = face;
  // Grouping needs a centre that fits the loops passed in, which need not be the one the face
  // carries.
  centred.uv_center = topo::builder::uv_center(solid.edges, face.surface, loops);
  auto groups = ops::facegraph::group_loops(solid, centred, loops, a.tolerance());
  // The grouped order is taken only when a single group holds every loop. Otherwise the loops
  // return in the order given, so none is lost.
  if (groups.size() == 1 && groups[0].size() == loops.size()) return std::move(groups[0]);
  return loops;
}

// With no edge to skip the comparison is true for every edge, so all are kept. A seam that occurs
// twice in the loops is listed once, which matters to callers that split each listed edge.
std::vector<std::size_t> face_edges(std::span<const std::vector<Coedge>> loops, std::optional<std::size_t> skip) {
  std::vector<std::size_t> out;
  for (const auto& loop : loops)
    for (const Coedge c : loop)
      if (c.edge != skip) out.push_back(c.edge);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace cadkernel::io::step_read
