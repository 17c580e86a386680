// The solid index: face polygons and box hierarchies built once, then point location, ray hits, normals
// and closest boundary points.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "base/panic.hpp"
#include "cadkernel/bvh.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "../slab.hpp"
#include "../topo/edge_samples.hpp"
#include "constants.hpp"
#include "search.hpp"

namespace cadkernel::query {

using math::BBox;
using math::Vec3;
using geom::surface::Surface;
using topo::facepoly::FacePoly;
using topo::facepoly::Loc;

namespace {

// Classification rays: six skewed away from the axes (used as stored), then the six axis directions.
constexpr std::array<Vec3, 12> CLASSIFY_RAYS = {{
    {0.5773, 0.5211, 0.6285},
    {-0.3124, 0.8517, 0.4207},
    {0.7071, -0.4082, -0.5774},
    {-0.6389, -0.5417, 0.5462},
    {0.1353, -0.9048, 0.4036},
    {0.866, 0.2887, -0.4082},
    {0, 0, 1},
    {0, 0, -1},
    {1, 0, 0},
    {-1, 0, 0},
    {0, 1, 0},
    {0, -1, 0},
}};

// A sheet's crossing is found wherever the ray passes within the tolerance of it, also where it only passes by,
// the sheet curving away on one side all along: at a few times the tolerance over the cosine either way (where a
// crossing found within the tolerance has the surface on opposite sides) the ray must lie on opposite sides.
bool crosses(const Surface& surface, Vec3 p, Vec3 d, double cos) {
  const double k = 2.0 * tol::LINEAR / cos;
  return (surface.sdf(p - d * k) < 0.0) != (surface.sdf(p + d * k) < 0.0);
}

BBox widened(Vec3 p, double h) { return BBox{p - Vec3{h, h, h}, p + Vec3{h, h, h}}; }

// The number of items Bvh::along_ray gives, without listing them.
std::size_t count_along_ray(const bvh::Bvh& tree, std::span<const BBox> boxes, Vec3 origin, Vec3 direction,
                            double t_min) {
  if (tree.nodes.empty()) return 0;
  std::array<std::size_t, consts::SEARCH_STACK> stack;
  std::size_t top = 0, count = 0;
  stack[top++] = 0;
  while (top > 0) {
    const bvh::Node& node = tree.nodes[stack[--top]];
    if (!bvh::detail::slab_crossed(node.bbox, origin, direction, t_min)) continue;
    if (node.count == 0) {
      if (top + 2 > stack.size()) base::panic("box hierarchy deeper than the search stack");
      stack[top++] = node.start;
      stack[top++] = node.start + 1;
      continue;
    }
    for (std::size_t k = node.start; k < node.start + node.count; ++k)
      count += bvh::detail::slab_crossed(boxes[tree.items[k]], origin, direction, t_min) ? 1 : 0;
  }
  return count;
}

}  // namespace

namespace detail {

struct IndexLazy : std::enable_shared_from_this<IndexLazy> {
  struct Poly {
    std::once_flag once;
    std::atomic<bool> ready{false};
    FacePoly poly;
  };
  std::shared_ptr<const topo::Solid> solid;
  double tol = 0.0;
  std::unique_ptr<Poly[]> polys;
  std::once_flag edges_once;
  std::atomic<bool> edges_ready{false};
  std::vector<BBox> edge_boxes;
  bvh::Bvh edge_tree;

  const FacePoly& poly(std::size_t f) {
    Poly& slot = polys[f];
    if (!slot.ready.load(std::memory_order_acquire)) {
      std::call_once(slot.once, [&] {
        const topo::Face& face = solid->faces[f];
        slot.poly = FacePoly::of_loops(*solid, face, face.loops, tol);
        // The index's state lives no longer than the solid: its polygons may keep their coedges' boxes.
        topo::facepoly::keep_coedge_boxes(slot.poly, weak_from_this(), *solid, face);
        slot.ready.store(true, std::memory_order_release);
      });
    }
    return slot.poly;
  }

  void make_edges() {
    if (edges_ready.load(std::memory_order_acquire)) return;
    std::call_once(edges_once, [&] {
      const topo::Solid& s = *solid;
      // No map under the once flag: its items could wait on workers that are themselves waiting on the flag.
      edge_boxes.resize(s.edges.size());
      for (std::size_t i = 0; i < s.edges.size(); ++i) edge_boxes[i] = s.edge_bbox(i);
      edge_tree = bvh::Bvh::new_(edge_boxes);
      edges_ready.store(true, std::memory_order_release);
    });
  }
};

}  // namespace detail

std::size_t FacePolys::size() const { return lazy_ ? lazy_->solid->faces.size() : 0; }

const FacePoly& FacePolys::operator[](std::size_t face) const { return lazy_->poly(face); }

const FacePoly& FacePolys::at(std::size_t face) const {
  if (face >= size()) throw std::out_of_range("face polygon past the last face");
  return lazy_->poly(face);
}

std::size_t EdgeBoxes::size() const { return lazy_ ? lazy_->solid->edges.size() : 0; }

std::span<const BBox> EdgeBoxes::all() const {
  if (!lazy_) return {};
  lazy_->make_edges();
  return lazy_->edge_boxes;
}

const bvh::Bvh& EdgeTree::tree() const {
  static const bvh::Bvh none;
  if (!lazy_) return none;
  lazy_->make_edges();
  return lazy_->edge_tree;
}

SolidIndex SolidIndex::new_(const topo::Solid& solid) {
  return new_(std::make_shared<const topo::Solid>(solid));
}

SolidIndex SolidIndex::new_(std::shared_ptr<const topo::Solid> solid) {
  if (!solid) base::panic("solid index of no solid");
  const topo::Solid& s = *solid;
  auto lazy = std::make_shared<detail::IndexLazy>();
  lazy->solid = solid;
  lazy->tol = std::fmax(consts::INDEX_TOL_FRACTION * s.size(), tol::LINEAR);
  lazy->polys = std::make_unique<detail::IndexLazy::Poly[]>(s.faces.size());
  // Every edge sampled once at the box chords for the faces on both its sides.
  const topo::facepoly::EdgeSamples shared_boxes = topo::facepoly::EdgeSamples::of_boxes(s);
  SolidIndex index;
  index.face_boxes = par::par_map_joined(
      s.faces.size(), [&](std::size_t i) { return topo::facepoly::face_bbox_sharing(s, s.faces[i], nullptr, &shared_boxes); },
      topo::facepoly::box_inline_items(s));
  for (const BBox& box : index.face_boxes) index.bbox.grow(box);
  index.faces = bvh::Bvh::new_(index.face_boxes);
  index.polys.lazy_ = lazy;
  index.edge_boxes.lazy_ = lazy;
  index.edges.lazy_ = std::move(lazy);
  index.solid = std::move(solid);
  return index;
}

Loc SolidIndex::point_in_face(std::size_t face, Vec3 p) const {
  if (face >= polys.size()) base::panic("face index outside the indexed solid");
  return topo::facepoly::locate_in_face(*solid, solid->faces[face], polys[face], p, tol::LINEAR);
}

std::optional<std::size_t> SolidIndex::face_at(Vec3 p) const {
  for (std::size_t f : faces.overlapping(face_boxes, BBox{p, p}, tol::LINEAR)) {
    if (std::fabs(solid->faces[f].surface.sdf(p)) < tol::LINEAR && point_in_face(f, p) != Loc::Out) return f;
  }
  return std::nullopt;
}

std::vector<Vec3> SolidIndex::normals_at(Vec3 p) const {
  std::vector<Vec3> out;
  for (std::size_t f : faces.overlapping(face_boxes, widened(p, tol::SECOND), tol::LINEAR)) {
    if (std::fabs(solid->faces[f].surface.sdf(p)) < tol::SECOND && point_in_face(f, p) != Loc::Out) {
      out.push_back(solid->faces[f].normal_at(p));
    }
  }
  return out;
}

std::pair<std::vector<RayHit>, bool> SolidIndex::ray_hits(Vec3 origin, Vec3 direction) const {
  const Vec3 d = direction / direction.length();
  std::vector<RayHit> hits;
  bool failed = false;
  for (std::size_t f : faces.along_ray(face_boxes, origin, d, tol::LINEAR)) {
    const auto span = bvh::ray_interval(face_boxes[f], origin, d);
    if (!span) continue;
    const topo::Face& face = solid->faces[f];
    const geom::curve::Curve line(geom::curve::Curve::Line{origin, d});
    const auto ts = geom::intersect::curve_surface(line, face.surface, tol::LINEAR, span->second + tol::LINEAR);
    if (!ts) {
      failed = true;
      continue;
    }
    for (double t : *ts) {
      if (!(t > tol::LINEAR)) continue;
      const Vec3 p = origin + d * t;
      const Loc loc = point_in_face(f, p);
      if (loc == Loc::Out) continue;
      const Vec3 n = face.normal_at(p);
      const double cos = std::fabs(n.dot(d));
      const bool grazing =
          cos < consts::GRAZING_COS || (face.surface.as<Surface::Nurbs>() && !crosses(face.surface, p, d, cos));
      hits.push_back(RayHit{t, f, p, n, loc == Loc::On, grazing});
    }
  }
  std::stable_sort(hits.begin(), hits.end(), [](const RayHit& a, const RayHit& b) { return a.t < b.t; });
  return {std::move(hits), failed};
}

Loc SolidIndex::classify(Vec3 p) const {
  const bool in_box = bbox.min.x <= p.x + tol::LINEAR && p.x <= bbox.max.x + tol::LINEAR &&
                      bbox.min.y <= p.y + tol::LINEAR && p.y <= bbox.max.y + tol::LINEAR &&
                      bbox.min.z <= p.z + tol::LINEAR && p.z <= bbox.max.z + tol::LINEAR;
  if (!in_box) return Loc::Out;
  if (face_at(p)) return Loc::On;
  // Cheapest rays first: fewest face boxes along them, table order on ties.
  std::array<std::pair<std::size_t, std::size_t>, CLASSIFY_RAYS.size()> order;
  for (std::size_t k = 0; k < CLASSIFY_RAYS.size(); ++k) {
    order[k] = {count_along_ray(faces, face_boxes, p, CLASSIFY_RAYS[k], tol::LINEAR), k};
  }
  // Insertion sort: stable, and without the buffer a stable sort takes.
  for (std::size_t i = 1; i < order.size(); ++i) {
    const auto key = order[i];
    std::size_t j = i;
    for (; j > 0 && key.first < order[j - 1].first; --j) order[j] = order[j - 1];
    order[j] = key;
  }
  // A ray is taken where it meets no edge and grazes nothing. The first one is believed where its crossings
  // alternate, the last leaving the body (outward normal along the ray); where they do not, it has missed one or
  // counted one too many (or the body is turned inside out), and the count of all clean rays decides, ties going
  // to the first.
  std::optional<Loc> first;
  std::size_t odd = 0, even = 0;
  for (const auto& [count, k] : order) {
    const Vec3 d = CLASSIFY_RAYS[k];
    const auto [hits, failed] = ray_hits(p, d);
    if (failed) continue;
    const bool clean =
        std::none_of(hits.begin(), hits.end(), [](const RayHit& h) { return h.on_edge || h.grazing; });
    if (!clean) continue;
    const Loc parity = hits.size() % 2 == 1 ? Loc::In : Loc::Out;
    if (!first) {
      bool leaving = true, alternates = true;
      for (auto h = hits.rbegin(); h != hits.rend() && alternates; ++h, leaving = !leaving)
        alternates = (h->normal.dot(d) > 0.0) == leaving;
      if (alternates) return parity;
      first = parity;
    }
    ++(parity == Loc::In ? odd : even);
  }
  if (!first || odd == even) return first.value_or(Loc::Out);
  return odd > even ? Loc::In : Loc::Out;
}

ClosestPoint SolidIndex::closest_point(Vec3 p) const {
  // A face answers its surface's foot point when that lies in the face, else its nearest boundary point. The
  // walk keeps the least (distance, face) of the answers, so an answer beyond the least distance answered so
  // far is never kept: a face whose foot point and nearest boundary point both lie beyond it is not located.
  double least = INFINITY;  // NaN answers never lower it
  const auto best = detail::nearest_item(faces, p, [&](std::size_t f) {
    const topo::Face& face = solid->faces[f];
    const auto [u, v] = face.surface.uv(p);
    const Vec3 foot = face.surface.eval(u, v);
    const double to_foot = (foot - p).length();
    // The first nearest of the boundary points, or the foot point on a face without coedges.
    auto boundary = [&] {
      double nearest = INFINITY;
      Vec3 q = foot;
      bool any = false;
      for (const auto& loop : face.loops) {
        for (const topo::Coedge& ce : loop) {
          const topo::Edge& e = solid->edge(ce.edge);
          const Vec3 b = e.curve.eval(e.curve.param_in(p, e.t0, e.t1));
          const double d = (b - p).length();
          if (!any || d < nearest) {
            nearest = d;
            q = b;
            any = true;
          }
        }
      }
      return std::pair{(q - p).length(), q};
    };
    std::pair<double, Vec3> answer{to_foot, foot};
    if (to_foot > least) {
      const auto edge = boundary();
      if (!(edge.first > least)) answer = point_in_face(f, foot) == Loc::Out ? edge : answer;
    } else if (point_in_face(f, foot) == Loc::Out) {
      answer = boundary();
    }
    if (answer.first < least) least = answer.first;
    return answer;
  }, INFINITY, face_boxes);
  if (!best.found) return ClosestPoint{INFINITY, p, 0};
  return ClosestPoint{best.distance, best.point, best.item};
}

}  // namespace cadkernel::query
