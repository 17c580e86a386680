// The raw boolean's working context: set-up, incidence tables, candidate points of face pairs, vertex
// contacts, the quick rejection test and the points where edges of one side meet the other side.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tolerance.hpp"
#include "common.hpp"

namespace cadkernel::ops::boolean {

using geom::curve::Curve;
using geom::surface::Surface;
using math::BBox;
using math::Vec3;
using topo::facepoly::Loc;

namespace detail {

BBox around(Vec3 p, double h) { return BBox{p - Vec3{h, h, h}, p + Vec3{h, h, h}}; }

bool inside_grown(const BBox& box, double h, Vec3 p) {
  return box.min.x - h <= p.x && p.x <= box.max.x + h && box.min.y - h <= p.y && p.y <= box.max.y + h &&
         box.min.z - h <= p.z && p.z <= box.max.z + h;
}

PointSet::PointSet(std::span<const Vec3> points) {
  boxes.reserve(points.size());
  for (Vec3 p : points) boxes.push_back(BBox{p, p});
  tree = bvh::Bvh::new_(boxes);
}

std::vector<std::size_t> PointSet::inside(const BBox& box, double h) const {
  std::vector<std::size_t> out;
  inside_into(box, h, out);
  return out;
}

void PointSet::inside_into(const BBox& box, double h, std::vector<std::size_t>& out) const {
  tree.overlapping_into(boxes, box, h + SEARCH_SLACK, out);
  std::erase_if(out, [&](std::size_t i) { return !inside_grown(box, h, boxes[i].min); });
}

std::optional<BBox> rejection_box(const query::SolidIndex& index, std::size_t face) {
  const Surface& s = index.solid->face(face).surface;
  if (s.as<Surface::Plane>() || s.as<Surface::Cylinder>() || s.as<Surface::Cone>()) return index.face_boxes[face];
  if (const auto* n = s.as<Surface::Nurbs>()) {
    BBox b;
    for (const auto& row : n->s->ctrl())
      for (Vec3 p : row) b.grow(p);
    return b;
  }
  return std::nullopt;
}

const char* loc_name(Loc l) {
  switch (l) {
    case Loc::In:
      return "In";
    case Loc::On:
      return "On";
    case Loc::Out:
      return "Out";
  }
  base::unreachable("location out of range");
}

std::string sci2(double v) {
  if (!std::isfinite(v)) return fmt::format("{}", v);
  std::string s = fmt::format("{:.2e}", v);
  const auto e = s.find('e');
  std::string exp = s.substr(e + 1);
  bool neg = false;
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
    neg = exp[0] == '-';
    exp.erase(0, 1);
  }
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return s.substr(0, e + 1) + (neg ? "-" : "") + exp;
}

}  // namespace detail

std::string_view op_name(BoolOp op) {
  switch (op) {
    case BoolOp::Union:
      return "Union";
    case BoolOp::Intersect:
      return "Intersect";
    case BoolOp::Subtract:
      return "Subtract";
  }
  base::unreachable("boolean operation out of range");
}

Incidence Incidence::new_(const topo::Solid& solid) {
  // Counting sorts by vertex and by edge of the (face, vertex) and (face, edge) uses in face, loop and coedge
  // order; a vertex's repeats within one face then lie side by side and are dropped.
  Incidence inc;
  inc.vertex_start.assign(solid.vertices.size() + 1, 0);
  inc.edge_start.assign(solid.edges.size() + 1, 0);
  std::size_t uses = 0;
  for (const topo::Face& face : solid.faces) {
    for (const auto& loop : face.loops) {
      for (const topo::Coedge& c : loop) {
        const topo::Edge& e = solid.edge(c.edge);
        ++inc.edge_start.at(c.edge + 1);
        ++inc.vertex_start.at(e.v0 + 1);
        ++inc.vertex_start.at(e.v1 + 1);
        ++uses;
      }
    }
  }
  for (std::size_t i = 1; i < inc.vertex_start.size(); ++i) inc.vertex_start[i] += inc.vertex_start[i - 1];
  for (std::size_t i = 1; i < inc.edge_start.size(); ++i) inc.edge_start[i] += inc.edge_start[i - 1];
  inc.vertex_faces.resize(2 * uses);
  inc.edge_faces.resize(uses);
  std::vector<std::size_t> vertex_fill(inc.vertex_start.begin(), inc.vertex_start.end() - 1);
  std::vector<std::size_t> edge_fill(inc.edge_start.begin(), inc.edge_start.end() - 1);
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    for (const auto& loop : solid.faces[f].loops) {
      for (const topo::Coedge& c : loop) {
        const topo::Edge& e = solid.edges[c.edge];
        inc.edge_faces[edge_fill[c.edge]++] = f;
        for (std::size_t v : {e.v0, e.v1}) {
          const std::size_t at = vertex_fill[v];
          if (at > inc.vertex_start[v] && inc.vertex_faces[at - 1] == f) continue;
          inc.vertex_faces[vertex_fill[v]++] = f;
        }
      }
    }
  }
  // Close the gaps the repeats left.
  std::size_t kept = 0;
  for (std::size_t v = 0; v + 1 < inc.vertex_start.size(); ++v) {
    const std::size_t from = inc.vertex_start[v], to = vertex_fill[v];
    inc.vertex_start[v] = kept;
    for (std::size_t i = from; i < to; ++i) inc.vertex_faces[kept++] = inc.vertex_faces[i];
  }
  inc.vertex_start.back() = kept;
  inc.vertex_faces.resize(kept);
  return inc;
}

Ctx Ctx::new_(query::SolidIndex a, query::SolidIndex b) {
  Ctx ctx;
  BBox all = a.bbox;
  all.grow(b.bbox);
  if (all.is_empty()) {
    ctx.tol = tol::LINEAR;
  } else {
    constexpr double FRAGMENT_TOL_FRACTION = 1e-3;
    ctx.tol = std::fmax(FRAGMENT_TOL_FRACTION * (all.max - all.min).length(), tol::LINEAR);
  }
  ctx.solid_index = {std::move(a), std::move(b)};
  for (int s = 0; s < 2; ++s) {
    for (Vec3 p : ctx.solid(s).vertices) ctx.vertex_map[s].push_back(ctx.builder.vertex(p));
  }
  for (int s = 0; s < 2; ++s) {
    const topo::Solid& solid = ctx.solid(s);
    ctx.incidence[s] = Incidence::new_(solid);
    ctx.face_edges[s].resize(solid.faces.size());
    ctx.edge_pieces[s].resize(solid.edges.size());
  }
  return ctx;
}

std::size_t Ctx::vertex_at(const Hit& hit) {
  // Beyond this many new vertices the search is cheaper than the scan.
  constexpr std::size_t MAX_SCAN = 32;
  const auto& vertices = builder.solid.vertices;
  const std::size_t n = vertices.size();
  if (hit.v < n) {
    if (vertices[hit.v] == hit.p) return hit.v;
    // The search returns the first vertex within reach in a fixed scan order; with hit.v within reach and no
    // new one, that is still hit.v (a NaN point welds to nothing and always gets a new vertex).
    if (hit.seen <= n && n - hit.seen <= MAX_SCAN && vertices[hit.v].distance(hit.p) < tol::LINEAR &&
        std::none_of(vertices.begin() + static_cast<std::ptrdiff_t>(hit.seen), vertices.end(),
                     [&](Vec3 q) { return q.distance(hit.p) < tol::LINEAR; }))
      return hit.v;
  }
  return builder.vertex(hit.p);
}

void Ctx::add_pair_pt(int side, std::size_t f, std::size_t g, std::size_t v) {
  auto& list = pair_pts[side == 0 ? FacePair{f, g} : FacePair{g, f}];
  if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

namespace {

// The eight corners of a box.
std::array<Vec3, 8> box_corners(const BBox& box) {
  std::array<Vec3, 8> corners;
  for (int k = 0; k < 8; ++k) {
    corners[k] = {(k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y, (k & 4) ? box.max.z : box.min.z};
  }
  return corners;
}

// The box lies wholly on one side of the plane through f.o across f.z, clear of it.
bool plane_misses(const math::Frame& f, const BBox& box) {
  constexpr double M = tol::SECOND;
  bool above = true, below = true;
  for (Vec3 c : box_corners(box)) {
    const double d = (c - f.o).dot(f.z);
    above = above && d > M;
    below = below && d < -M;
  }
  return above || below;
}

// The box lies wholly inside the cylinder of radius r about the axis through f.o along f.z, clear of it.
bool cylinder_holds(const math::Frame& f, double r, const BBox& box) {
  constexpr double M = tol::SECOND;
  const auto corners = box_corners(box);
  return std::all_of(corners.begin(), corners.end(), [&](Vec3 c) {
    const Vec3 q = c - f.o;
    return (q - f.z * q.dot(f.z)).length() < r - M;
  });
}

}  // namespace

bool surely_apart(const Surface& surface, const BBox& box) {
  constexpr double M = tol::SECOND;
  if (const auto* pl = surface.as<Surface::Plane>()) return plane_misses(pl->f, box);
  if (const auto* cy = surface.as<Surface::Cylinder>()) return cylinder_holds(cy->f, cy->r, box);
  if (const auto* sp = surface.as<Surface::Sphere>()) {
    const auto corners = box_corners(box);
    return std::all_of(corners.begin(), corners.end(),
                       [&](Vec3 c) { return (c - sp->f.o).length() < sp->r - M; });
  }
  return false;
}

double edge_param(const topo::Edge& edge, Vec3 q) { return edge.curve.param_in(q, edge.t0, edge.t1); }

void Ctx::vertex_contacts(int s) {
  const int o = 1 - s;
  const query::SolidIndex& other = solid_index[o];
  const topo::Solid& mine = solid(s);
  std::vector<std::size_t> near;
  for (std::size_t w = 0; w < mine.vertices.size(); ++w) {
    const Vec3 p = mine.vertices[w];
    other.faces.overlapping_into(other.face_boxes, BBox{p, p}, tol::LINEAR, near);
    for (std::size_t g : near) {
      const topo::Face& face = other.solid->face(g);
      if (!(std::fabs(face.surface.sdf(p)) < tol::LINEAR)) continue;
      if (topo::facepoly::locate_in_face(*other.solid, face, other.polys[g], p, tol::LINEAR) == Loc::Out) continue;
      for (std::size_t f : incidence[s].faces_of_vertex(w)) add_pair_pt(s, f, g, vertex_map[s][w]);
    }
  }
}

namespace {

// The circle's plane misses the face's box, or its cylinder holds the box inside. Tested on the circle's
// frame without making surfaces of it: with such temporaries inlined into the edge loop, GCC 12 at -O3
// (strict aliasing) rejected faces the circle does cross, and their hits were lost.
bool circle_misses(const Curve::Circle& c, const BBox& box) {
  return plane_misses(c.f, box) || cylinder_holds(c.f, c.r, box);
}

// Distance from q to the curve at t or to either end (at e0 and e1), the smallest.
double near_edge(const topo::Edge& e, Vec3 e0, Vec3 e1, double t, Vec3 q) {
  return std::fmin(q.distance(e.curve.eval(t)), std::fmin(q.distance(e0), q.distance(e1)));
}

// A crossing of an edge with a face found beside a point where they already meet: a vertex of the face's side
// lying on the edge, or an end of the edge lying on the face's surface. Where the edge meets the face at a small
// angle the crossing is found only to about the square root of the tolerance; beyond the weld but within the
// second tolerance of such a point it is taken to be that point (its parameter and place), not another vertex a
// few 1e-6 from it. Nearer crossings weld to the point as they are.
void snap_to_contact(std::span<const Hit> at_vertices, const topo::Edge& edge, const Vec3 (&ends)[2],
                     const Surface& surface, Hit& hit) {
  const auto beside = [&](Vec3 q) {
    const double d = q.distance(hit.p);
    return !(d < tol::LINEAR) && d < tol::SECOND;
  };
  for (const Hit& h : at_vertices) {
    if (!beside(h.p)) continue;
    hit.t = h.t;
    hit.p = h.p;
    return;
  }
  for (int k = 0; k < 2; ++k) {
    if (!beside(ends[k]) || !(std::fabs(surface.sdf(ends[k])) < tol::LINEAR)) continue;
    hit.t = k == 0 ? edge.t0 : edge.t1;
    hit.p = ends[k];
    return;
  }
}

// How far from an end of the edge lying on the face's surface a crossing may be found where the edge runs into
// the surface tangentially there, and the samples of the edge between that show it stays on the surface. An edge
// passing under the tolerance inside a round of radius r crosses it up to sqrt(2 r tol) from its point of
// tangency: 1e-2 covers rounds up to 50.
constexpr double GRAZE_REACH = 1e4 * tol::LINEAR;
constexpr int GRAZE_SAMPLES = 8;

// A crossing found where the edge runs into the face's surface along it, ending on it or touching it at a vertex
// of the face's side: a curve tangent to the surface there stays within the tolerance of it up to about the
// square root of the tolerance times its radius away (1e-4 and more), and the crossing may be found anywhere
// there. Beyond the second tolerance and within GRAZE_REACH of such an end or vertex, the edge staying on the
// surface all the way to it, it is taken to be that point (its parameter and place), not a vertex splitting off
// a sliver of the edge.
void graze_to_end(std::span<const Hit> at_vertices, const topo::Edge& edge, const Vec3 (&ends)[2],
                  const Surface& surface, Hit& hit) {
  const auto grazes_to = [&](Vec3 q, double tq) {
    const double d = q.distance(hit.p);
    if (!(d >= tol::SECOND && d < GRAZE_REACH) || !(std::fabs(surface.sdf(q)) < tol::LINEAR)) return false;
    for (int i = 1; i < GRAZE_SAMPLES; ++i) {
      const double t = hit.t + (tq - hit.t) * (static_cast<double>(i) / GRAZE_SAMPLES);
      if (!(std::fabs(surface.sdf(edge.curve.eval(t))) < tol::LINEAR)) return false;
    }
    hit.t = tq;
    hit.p = q;
    return true;
  };
  for (int k = 0; k < 2; ++k)
    if (grazes_to(ends[k], k == 0 ? edge.t0 : edge.t1)) return;
  for (const Hit& h : at_vertices)
    if (grazes_to(h.p, h.t)) return;
}

}  // namespace

Result<Hits> Ctx::edge_hits(int s, const std::shared_ptr<std::atomic<bool>>& cancel) {
  const int o = 1 - s;
  const query::SolidIndex& mine = solid_index[s];
  const query::SolidIndex& other = solid_index[o];
  const detail::PointSet other_vertices(other.solid->vertices);
  // A face hit: the face and the hit's place in its edge's list.
  struct Record {
    std::size_t face;
    std::size_t hit;
  };
  struct EdgeHits {
    std::vector<Hit> hits;
    std::vector<Record> records;
    bool cancelled = false;
  };
  // Each edge meets the other side's faces and vertices on its own item; the points then join the builder and
  // the pairs edge after edge, as they are found.
  auto per_edge = par::par_map(mine.solid->edges.size(), [&](std::size_t j) {
    EdgeHits r;
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      r.cancelled = true;
      return r;
    }
    const topo::Edge& edge = mine.solid->edges[j];
    const Curve& c = edge.curve;
    const BBox& ebox = mine.edge_boxes[j];
    const auto* circle = c.as<Curve::Circle>();
    // Scratch of this thread's items: the vertices, then the faces, near the edge.
    thread_local std::vector<std::size_t> near;
    thread_local std::vector<Hit> at_vertices;
    at_vertices.clear();
    other_vertices.inside_into(ebox, tol::LINEAR, near);
    if (!near.empty()) {
      const Vec3 e0 = c.eval(edge.t0), e1 = c.eval(edge.t1);
      for (std::size_t w : near) {
        const Vec3 q = other.solid->vertices[w];
        const double t = edge_param(edge, q);
        if (near_edge(edge, e0, e1, t, q) < tol::LINEAR) at_vertices.push_back(Hit{t, q, vertex_map[o][w]});
      }
    }
    const Vec3 ends[2] = {mine.solid->vertices[edge.v0], mine.solid->vertices[edge.v1]};
    other.faces.overlapping_into(other.face_boxes, ebox, tol::LINEAR, near);
    // The hits found on a face's boundary, by their place in the hit list.
    thread_local std::vector<std::size_t> on_boundary;
    on_boundary.clear();
    for (std::size_t g : near) {
      if (circle) {
        if (const auto rb = detail::rejection_box(other, g); rb && circle_misses(*circle, *rb)) continue;
      }
      const topo::Face& face = other.solid->face(g);
      const auto params = geom::intersect::curve_surface(c, face.surface, edge.t0, edge.t1);
      if (!params) continue;
      for (double t : *params) {
        const Vec3 p = c.eval(t);
        const Loc at = topo::facepoly::locate_in_face(*other.solid, face, other.polys[g], p, tol::LINEAR);
        if (at == Loc::Out) continue;
        Hit hit{t, p};
        snap_to_contact(at_vertices, edge, ends, face.surface, hit);
        if (hit.p == p) graze_to_end(at_vertices, edge, ends, face.surface, hit);
        if (at == Loc::On) on_boundary.push_back(r.hits.size());
        r.records.push_back(Record{g, r.hits.size()});
        r.hits.push_back(hit);
      }
    }
    // A hit on a face's boundary lies on the faces meeting it there too: it is theirs as well, so that the
    // sections of those faces with the edge's faces end at the one point. Found on each face alone, where the edge
    // runs into them at small angles, the crossings may lie apart by more than the tolerance, or one be missed.
    const auto found = static_cast<std::ptrdiff_t>(r.records.size());
    for (const std::size_t i : on_boundary) {
      const Vec3 p = r.hits[i].p;
      for (std::size_t g : near) {
        const topo::Face& face = other.solid->face(g);
        if (!(std::fabs(face.surface.sdf(p)) < tol::LINEAR)) continue;
        // A face whose own crossing lies at the point already has it.
        const auto own = [&](const Record& k) { return k.face == g && r.hits[k.hit].p.distance(p) < tol::SECOND; };
        if (std::any_of(r.records.begin(), r.records.begin() + found, own)) continue;
        if (topo::facepoly::locate_in_face(*other.solid, face, other.polys[g], p, tol::LINEAR) == Loc::Out) continue;
        r.records.push_back(Record{g, i});
      }
    }
    r.hits.insert(r.hits.end(), at_vertices.begin(), at_vertices.end());
    return r;
  }, detail::INLINE_LIGHT_ITEMS);
  for (auto& r : per_edge) {
    if (r.cancelled) return std::unexpected(Error::cancelled());
  }
  Hits out;
  out.reserve(per_edge.size());
  for (std::size_t j = 0; j < per_edge.size(); ++j) {
    for (const Record& r : per_edge[j].records) {
      Hit& hit = per_edge[j].hits[r.hit];
      hit.v = builder.vertex(hit.p);
      hit.seen = builder.solid.vertices.size();
      for (std::size_t f : incidence[s].faces_of_edge(j)) add_pair_pt(s, f, r.face, hit.v);
    }
    out.push_back(std::move(per_edge[j].hits));
  }
  return out;
}

}  // namespace cadkernel::ops::boolean
