// Concave corners where a chain of filleted edges on one plane turns round a convex edge square to that plane:
// the ball rolling on the plane and the two walls turns about the convex edge, and the piece it leaves is the
// fillet's section revolved about that edge, bounded by a horn torus (major radius = minor radius = r).
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "base/try.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec2;
using math::Vec3;
using topo::facepoly::Loc;

namespace {

// Sine of the angle within which the convex edge is taken as square to the plane (and the walls as upright).
constexpr double SQUARE_SINE = 1e-9;
// Halvings of the piece's depth below the plane before it is left flat on the plane.
constexpr int DEPTH_HALVINGS = 12;

// The outward unit normal of a planar face.
std::optional<Vec3> plane_normal(const topo::Face& face) {
  const auto* pl = face.surface.as<Surface::Plane>();
  if (!pl) return std::nullopt;
  return face.reversed ? -pl->f.z : pl->f.z;
}

}  // namespace

std::vector<TurnPlace> turn_places(const topo::Solid& solid, std::span<const std::size_t> edges, double r) {
  std::vector<TurnPlace> out;
  if (edges.size() < 2) return out;
  std::vector<bool> listed(solid.edges.size(), false);
  for (const std::size_t e : edges)
    if (e < listed.size()) listed[e] = true;
  // The edges at each vertex, gathered once; vertices with more than three are not corners of this kind.
  std::vector<std::array<std::size_t, 3>> at(solid.vertices.size());
  std::vector<int> count(solid.vertices.size(), 0);
  for (std::size_t e = 0; e < solid.edges.size(); ++e)
    for (const std::size_t v : {solid.edges[e].v0, solid.edges[e].v1}) {
      if (solid.edges[e].v0 == solid.edges[e].v1) continue;
      if (count[v] < 3) at[v][count[v]] = e;
      ++count[v];
    }
  const auto uses = solid.edge_faces();
  std::optional<query::SolidIndex> index;

  for (std::size_t v = 0; v < solid.vertices.size(); ++v) {
    if (count[v] != 3) continue;
    std::vector<std::size_t> chain;
    std::optional<std::size_t> turn;
    for (const std::size_t e : at[v]) {
      if (listed[e])
        chain.push_back(e);
      else
        turn = e;
    }
    if (chain.size() != 2 || !turn) continue;
    const auto straight = [&](std::size_t e) { return solid.edges[e].curve.as<Curve::Line>() != nullptr; };
    if (!straight(chain[0]) || !straight(chain[1]) || !straight(*turn)) continue;
    if (uses[chain[0]].size() != 2 || uses[chain[1]].size() != 2 || uses[*turn].size() != 2) continue;
    // The plane both chain edges lie on, and the wall of each.
    std::optional<std::size_t> plane;
    for (const auto& a : uses[chain[0]])
      for (const auto& b : uses[chain[1]])
        if (a.face == b.face) plane = a.face;
    if (!plane) continue;
    const auto other = [&](std::size_t e) { return uses[e][0].face == *plane ? uses[e][1].face : uses[e][0].face; };
    const std::size_t wall_a = other(chain[0]);
    const std::size_t wall_b = other(chain[1]);
    if (wall_a == wall_b || wall_a == *plane || wall_b == *plane) continue;
    const std::size_t t0 = uses[*turn][0].face, t1 = uses[*turn][1].face;
    if (!((t0 == wall_a && t1 == wall_b) || (t0 == wall_b && t1 == wall_a))) continue;
    const auto nt = plane_normal(solid.faces[*plane]);
    const auto na = plane_normal(solid.faces[wall_a]);
    const auto nb = plane_normal(solid.faces[wall_b]);
    if (!nt || !na || !nb) continue;

    // The convex edge runs from the vertex out of the plane, square to it.
    const topo::Edge& te = solid.edges[*turn];
    const Vec3 vp = solid.vertices[v];
    const Vec3 far = solid.vertices[te.v0 == v ? te.v1 : te.v0];
    const Vec3 up = far - vp;
    const double height = up.length();
    if (!(height > tol::LINEAR) || !(up.dot(*nt) > 0.0) || !(up.cross(*nt).length() <= SQUARE_SINE * height)) continue;
    const double cos_turn = std::clamp(na->dot(*nb), -1.0, 1.0);
    const Vec3 bisector = *na + *nb;
    if (!(bisector.length() > tol::LINEAR)) continue;

    // Probes a small step off the vertex: the walls' outer side is air above the plane, their inner side
    // material, and the chain edges are concave (material above the plane behind each wall).
    const auto len = [&](std::size_t e) {
      return solid.vertices[solid.edges[e].v0].distance(solid.vertices[solid.edges[e].v1]);
    };
    const double step = std::min({r, height, len(chain[0]), len(chain[1])}) / 8.0;
    if (!index) index = query::SolidIndex::new_(solid);
    const Vec3 lift = vp + *nt * step;
    const Vec3 b = bisector.unit();
    if (index->classify(lift + b * step) != Loc::Out || index->classify(lift - b * step) != Loc::In) continue;
    bool concave = true;
    for (int k = 0; k < 2 && concave; ++k) {
      const topo::Edge& ce = solid.edges[chain[k]];
      const Vec3 along = solid.vertices[ce.v0 == v ? ce.v1 : ce.v0] - vp;
      const Vec3 n = k == 0 ? *na : *nb;
      const Vec3 p = lift + along.unit() * (len(chain[k]) / 2.0);
      concave = index->classify(p - n * step) == Loc::In && index->classify(p + n * step) == Loc::Out;
    }
    if (!concave) continue;

    // Depth of the piece below the plane: as deep as the straight tools' backs, halved until it lies in the
    // material (a thin plate under the plane), else none.
    double depth = (std::sqrt(2.0) - 1.0) * r;
    const auto in_material = [&](double d) {
      const Vec3 mid = b * (r / 2.0);
      return index->classify(vp - *nt * d) == Loc::In && index->classify(vp + mid - *nt * (d / 2.0)) == Loc::In;
    };
    int halvings = 0;
    while (halvings < DEPTH_HALVINGS && !in_material(depth)) {
      depth *= 0.5;
      ++halvings;
    }
    if (halvings == DEPTH_HALVINGS) depth = 0.0;

    std::array<std::uint64_t, 3> tags{solid.faces[*plane].tag, solid.faces[wall_a].tag, solid.faces[wall_b].tag};
    std::sort(tags.begin(), tags.end());
    const std::uint64_t m = topo::naming::salted_tag(
        TURN_KIND, topo::naming::salted_tag(tags[2], topo::naming::salted_tag(tags[1], tags[0])));
    out.push_back(TurnPlace{vp, *nt, *na, *nb, std::acos(cos_turn), depth, {chain[0], chain[1]}, m});
  }
  return out;
}

std::array<CornerStop, 2> turn_stops(const TurnPlace& p, double r) {
  const Vec3 back = -p.up * p.depth;
  return {CornerStop{p.vertex + (p.up + p.from) * r, p.vertex, true, back},
          CornerStop{p.vertex + (p.up + p.to) * r, p.vertex, true, back}};
}

void back_under_plane(EdgeSection& sec, Vec3 back) { set_back(sec, {back.dot(sec.frame.x), back.dot(sec.frame.y)}); }

EdgeSection off_the_axis(const EdgeSection& sec, const Curve::Circle& circle) {
  // Section coordinates of the axis (the section's plane holds it), and the side of it a point lies on.
  const Vec2 o = to_section(sec.frame, circle.f.o);
  const Vec2 d{circle.f.z.dot(sec.frame.x), circle.f.z.dot(sec.frame.y)};
  const auto side = [&](Vec2 q) { return (q.x - o.x) * d.y - (q.y - o.y) * d.x; };
  // The edge lies at the section's origin, a radius off the axis; the back point is kept 1e-4 of that off.
  const double edge = side({0.0, 0.0});
  const auto clear = [&](Vec2 q) { return side(q) * edge >= 1e-4 * edge * edge; };
  EdgeSection out = sec;
  if (clear(sec.k)) return out;
  Vec2 k = sec.k;
  for (int halvings = 0; halvings < DEPTH_HALVINGS && !clear(k); ++halvings) k = k * 0.5;
  if (clear(k)) set_back(out, k);
  return out;
}

void set_back(EdgeSection& sec, Vec2 k) {
  const auto& first = sec.segments.front();
  if (!((first.eval(0.0) - sec.q0).length() <= tol::LINEAR && (first.eval(1.0) - sec.q1).length() <= tol::LINEAR))
    return;
  std::vector<profile::Seg2> segs{first};
  for (auto& seg : {profile::Seg2::line(sec.q1, k), profile::Seg2::line(k, sec.q0)})
    if ((seg.eval(0.0) - seg.eval(1.0)).length() > tol::LINEAR) segs.push_back(seg);
  sec.k = k;
  sec.segments = std::move(segs);
  sec.i = (sec.segments.front().eval(0.5) + k) * 0.5;
}

void smooth_stops(const topo::Solid& solid, std::span<const std::size_t> edges,
                  std::span<std::vector<CornerStop>> stops) {
  // The listed edges' ends by vertex, gathered once: (vertex, place in the list, which end).
  struct End {
    std::size_t v, k;
    bool last;
  };
  std::vector<End> ends;
  ends.reserve(2 * edges.size());
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const topo::Edge& e = solid.edges[edges[k]];
    if (e.v0 == e.v1) continue;
    ends.push_back({e.v0, k, false});
    ends.push_back({e.v1, k, true});
  }
  std::sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.v < b.v || (a.v == b.v && a.k < b.k); });
  const auto uses = solid.edge_faces();
  // The unit tangent out of the vertex along the edge.
  const auto out_of = [&](const End& end) {
    const topo::Edge& e = solid.edges[edges[end.k]];
    const Vec3 d = e.curve.deriv(end.last ? e.t1 : e.t0);
    return (end.last ? -d : d).unit();
  };
  for (std::size_t a = 0; a < ends.size(); ++a)
    for (std::size_t b = a + 1; b < ends.size() && ends[b].v == ends[a].v; ++b) {
      const std::size_t ea = edges[ends[a].k], eb = edges[ends[b].k];
      if (ea == eb || !((out_of(ends[a]) + out_of(ends[b])).length() <= SQUARE_SINE)) continue;
      bool shared = false;
      for (const auto& ua : uses[ea])
        for (const auto& ub : uses[eb]) shared = shared || ua.face == ub.face;
      if (!shared) continue;
      const Vec3 at = solid.vertices[ends[a].v];
      CornerStop stop{at, at, false, {}, true};
      stops[ends[a].k].push_back(stop);
      stops[ends[b].k].push_back(stop);
    }
}

Result<topo::Solid> turn_tool(const TurnPlace& p, double r) {
  // Section coordinates: x along the start wall's normal, y along the plane's normal, the convex edge on x = 0.
  // Turned about the plane's normal, from the wall whose normal it takes to the other's.
  const bool forward = p.up.dot(p.from.cross(p.to)) >= 0.0;
  const Vec3 start = forward ? p.from : p.to;
  const Frame g = Frame::new_(p.vertex, start.cross(p.up), start);
  std::vector<profile::Seg2> segs{profile::Seg2::arc({r, r}, r, math::PI, math::PI / 2)};
  if (p.depth > 0.0) {
    segs.push_back(profile::Seg2::line({r, 0.0}, {0.0, -p.depth}));
    segs.push_back(profile::Seg2::line({0.0, -p.depth}, {0.0, r}));
  } else {
    segs.push_back(profile::Seg2::line({r, 0.0}, {0.0, 0.0}));
    segs.push_back(profile::Seg2::line({0.0, 0.0}, {0.0, r}));
  }
  BASE_ASSIGN_OR_RETURN(const auto profile, profile::Profile::new_(g, std::move(segs), {}));
  BASE_ASSIGN_OR_RETURN(auto tool, sweep::revolve(profile, 0.0, 0.0, 0.0, 1.0, p.angle));
  return topo::naming::tag_solid(tool, p.tag);
}

}  // namespace cadkernel::ops::blend
