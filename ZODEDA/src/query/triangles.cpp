// Closest points on triangles and segments, the triangle index and the nearest-sample search.
#include <algorithm>
#include <cstdint>
#include <span>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "base/order.hpp"
#include "base/panic.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/tolerance.hpp"
#include "constants.hpp"
#include "search.hpp"

namespace cadkernel::query {

using math::BBox;
using math::Vec3;

namespace {

BBox corner_box(Vec3 a, Vec3 b, Vec3 c) {
  BBox box;
  box.grow(a);
  box.grow(b);
  box.grow(c);
  return box;
}

// BBox::grow for coordinates that are never NaN: the same bits, without the NaN tests.
double min_ordered(double a, double b) { return a < b ? a : b; }
// Like min_ordered it returns b whenever either operand is NaN, so (1, NaN) gives NaN but (NaN, 1)
// gives 1. That is why callers must rule NaN out first.
double max_ordered(double a, double b) { return a > b ? a : b; }
void grow_ordered(BBox& box, Vec3 p) {
  box.min = {min_ordered(box.min.x, p.x), min_ordered(box.min.y, p.y), min_ordered(box.min.z, p.z)};
  box.max = {max_ordered(box.max.x, p.x), max_ordered(box.max.y, p.y), max_ordered(box.max.z, p.z)};
}
void grow_ordered(BBox& box, const BBox& b) {
  box.min = {min_ordered(box.min.x, b.min.x), min_ordered(box.min.y, b.min.y), min_ordered(box.min.z, b.min.z)};
  box.max = {max_ordered(box.max.x, b.max.x), max_ordered(box.max.y, b.max.y), max_ordered(box.max.z, b.max.z)};
}

// Exact comparison is meant: Samples stores a segment as a triangle whose last two corners are
// copies of one point.
bool same_point(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// closest_on_triangle, inline where the nearest-triangle walk measures.
[[gnu::always_inline]] inline Vec3 closest_on(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 ab = b - a;
  const Vec3 ac = c - a;
  const Vec3 ap = p - a;
  // The dot products d1 to d6 place p along ab and ac as seen from each corner. Their signs tell
  // whether the nearest point is a corner, on an edge or inside, and the tests below rely on being
  // made in this order.
  const double d1 = ab.dot(ap);
  const double d2 = ac.dot(ap);
  if (d1 <= 0.0 && d2 <= 0.0) return a;
  const Vec3 bp = p - b;
  const double d3 = ab.dot(bp);
  const double d4 = ac.dot(bp);
  if (d3 >= 0.0 && d4 <= d3) return b;
  // vc is the unscaled weight of corner c; at zero or below, p lies on or across edge ab. The
  // divisor d1 − d3 is |ab|². For a = (0,0), b = (4,0), c = (0,4) and p = (1,−2), d1 = 4 and d3 =
  // −12, so the step is 4/16 and the answer (1,0).
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const double d5 = ab.dot(cp);
  const double d6 = ac.dot(cp);
  if (d6 >= 0.0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  // Along bc, d4 − d3 is the progress of p from b and d5 − d6 its progress back from c; together
  // they make |bc|².
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  // Inside, the three weights are scaled to sum to one and a's share is implied. With the same
  // triangle and p = (1,1), va, vb and vc are 128, 64 and 64, giving a quarter each of ab and ac:
  // (1,1).
  const double s = 1.0 / (va + vb + vc);
  return a + ab * (vb * s) + ac * (vc * s);
}

// The nearest triangle of an index within bound of p over one of its trees.
template <class Tree>
std::optional<std::pair<double, Vec3>> nearest_triangle(Tree& tree, const TriIndex& index, Vec3 p, double bound) {
  // The tree is taken by non-const reference because a LazyTriTree may split nodes while it is
  // searched.
  const auto best = detail::nearest_in(
      tree, p,
      [&](std::size_t t) {
        const Triangle& tri = index.triangles[t];
        const Vec3 q = closest_on(p, index.positions[tri[0]], index.positions[tri[1]], index.positions[tri[2]]);
        return std::pair{(q - p).length(), q};
      },
      bound);
  if (!best.found) return std::nullopt;
  return std::pair{best.distance, best.point};
}

}  // namespace

Vec3 detail::closest_on_segment(Vec3 p, Vec3 a, Vec3 b) {
  const Vec3 ab = b - a;
  const double len2 = ab.dot(ab);
  // The squared length is compared, and a segment this short answers with its start instead of
  // dividing by almost zero. Vertex samples, whose corners all coincide, depend on this.
  if (len2 <= tol::DIVISOR_FLOOR) return a;
  double t = (p - a).dot(ab) / len2;
  // Clamping keeps the foot on the segment: from (0,0,0) to (4,0,0), p = (6,1,0) gives t = 24/16 =
  // 1.5, cut to 1, the far end.
  if (t < 0.0) t = 0.0;
  if (t > 1.0) t = 1.0;
  return a + ab * t;
}

Vec3 closest_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) { return closest_on(p, a, b, c); }

TriIndex TriIndex::new_(const tess::Mesh& mesh) {
  TriIndex index = unbuilt(mesh);
  index.bvh = bvh::Bvh::new_(index.boxes);
  return index;
}

// Fills the positions, triangles and boxes but leaves bvh unbuilt. That is enough for a
// LazyTriTree, while nearest, nearest_within and clearly_outside search bvh and need new_.
TriIndex TriIndex::unbuilt(const tess::Mesh& mesh) {
  TriIndex index;
  index.positions = mesh.positions;
  index.triangles = mesh.triangles;
  const std::span<const Vec3> pos = index.positions;
  for (const Triangle& t : index.triangles) {
    // Corners are checked once here, so the box loops and later searches can index positions
    // without a test.
    if (t[0] >= pos.size() || t[1] >= pos.size() || t[2] >= pos.size()) {
      base::panic("triangle corner outside the mesh positions");
    }
  }
  index.boxes.reserve(index.triangles.size());
  // Only a NaN differs from itself. A single one anywhere in the positions sends all triangles
  // through BBox::grow, as the ordered comparisons would give results that depend on the corner
  // order.
  const bool ordered = std::none_of(pos.begin(), pos.end(), [](Vec3 p) { return p.x != p.x || p.y != p.y || p.z != p.z; });
  if (!ordered) {
    for (const Triangle& t : index.triangles) index.boxes.push_back(corner_box(pos[t[0]], pos[t[1]], pos[t[2]]));
    return index;
  }
  index.boxes.resize(index.triangles.size());
  for (std::size_t k = 0; k < index.triangles.size(); ++k) {
    const Triangle& t = index.triangles[k];
    const Vec3& a = pos[t[0]];
    const Vec3& b = pos[t[1]];
    const Vec3& c = pos[t[2]];
    BBox& box = index.boxes[k];
    box.min.x = min_ordered(min_ordered(a.x, b.x), c.x);
    box.min.y = min_ordered(min_ordered(a.y, b.y), c.y);
    box.min.z = min_ordered(min_ordered(a.z, b.z), c.z);
    box.max.x = max_ordered(max_ordered(a.x, b.x), c.x);
    box.max.y = max_ordered(max_ordered(a.y, b.y), c.y);
    box.max.z = max_ordered(max_ordered(a.z, b.z), c.z);
  }
  return index;
}

std::pair<double, Vec3> TriIndex::nearest(Vec3 p) const {
  // With nothing found the distance is +∞ and the point is p itself, so callers must look at the
  // distance first.
  return nearest_within(p, INFINITY).value_or(std::pair{INFINITY, p});
}

std::optional<std::pair<double, Vec3>> TriIndex::nearest_within(Vec3 p, double bound) const {
  detail::BuiltTree tree{bvh};
  return nearest_triangle(tree, *this, p, bound);
}

// Splits as bvh::Bvh::new_ does: items with a box in index order; a node's box and centre spread over its items in
// their order at the time; a split along the axis of the widest spread (x, then y, on ties) into the lower half by
// the total order of the centres (then index) and the rest, by std::nth_element over the same sequence, so that
// even the order inside the leaves is the same.
detail::LazyTriTree::LazyTriTree(const TriIndex& index) : index_(index) {
  const std::span<const BBox> boxes = index.boxes;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const BBox& b = boxes[i];
    // Empty boxes have their limits the wrong way round and are left out, so items_ can be shorter
    // than the triangle list.
    if (b.min.x > b.max.x) continue;
    items_.push_back(i);
    // One infinite limit is enough to clear this: the centre of a box from −∞ to +∞ is NaN, which
    // grow_ordered cannot take.
    finite_ = finite_ && math::finite(b.min) && math::finite(b.max);
  }
  if (items_.empty()) return;
  // A binary tree with at least one item in every leaf has fewer than twice as many nodes as items.
  const std::size_t most = 2 * items_.size();
  // The storage is reserved once, and add panics rather than exceed it, so nodes keep their
  // addresses while the tree grows.
  nodes_.reserve(most);
  ranges_.reserve(most);
  keys_ = std::make_unique_for_overwrite<OrderKey[]>(items_.size());
  // Centres are looked up by triangle index, not by place in items_, hence the size from boxes.
  // Slots of left-out boxes stay unset and are not read, because no item refers to them.
  centres_ = std::make_unique_for_overwrite<double[]>(3 * boxes.size());
  for (const std::size_t i : items_) {
    const Vec3 c = (boxes[i].min + boxes[i].max) / 2.0;
    centres_[3 * i] = c.x;
    centres_[3 * i + 1] = c.y;
    centres_[3 * i + 2] = c.z;
  }
  // Only the root is made here; further nodes appear when split is called.
  add(0, items_.size());
}

std::size_t detail::LazyTriTree::add(std::size_t start, std::size_t count) {
  const std::span<const BBox> boxes = index_.boxes;
  BBox box;
  if (finite_) {
    for (std::size_t k = start; k < start + count; ++k) grow_ordered(box, boxes[items_[k]]);
  } else {
    for (std::size_t k = start; k < start + count; ++k) box.grow(boxes[items_[k]]);
  }
  if (nodes_.size() == nodes_.capacity()) base::panic("lazy triangle tree grew beyond its nodes");
  // A leaf records its items. An inner node has count 0, and start 0 until split stores its first
  // child; 0 is the root's own index, so no child can have it.
  nodes_.push_back(count <= LEAF_MAX ? bvh::Node{box, start, count} : bvh::Node{box, 0, 0});
  // Kept in step with nodes_, because an inner node does not carry the range that split needs.
  ranges_.emplace_back(start, count);
  return nodes_.size() - 1;
}

// Makes the two children of inner node i and returns the index of the first, the second being the
// next one. It must run once per node: a second call would add another pair and use up the
// reserved nodes.
std::size_t detail::LazyTriTree::split(std::size_t i) {
  const auto [start, count] = ranges_[i];
  const std::span<const std::size_t> items = std::span(items_).subspan(start, count);
  // The items are still in the order they had when the node was made. The spread's bits could depend on that
  // order (signed zeros), but the comparisons of its extents do not.
  const auto centre = [&](std::size_t item) {
    return Vec3{centres_[3 * item], centres_[3 * item + 1], centres_[3 * item + 2]};
  };
  BBox spread;
  if (finite_) {
    for (const std::size_t item : items) grow_ordered(spread, centre(item));
  } else {
    for (const std::size_t item : items) spread.grow(centre(item));
  }
  const Vec3 extent = spread.max - spread.min;
  // Ties go to the earlier axis: extents (2, 2, 1) split along x, and (1, 2, 2) along y.
  const std::size_t axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
  const std::span<OrderKey> keys(keys_.get(), count);
  // The key joins the centre with the item's index, so equal centres still have a definite order
  // and the index can be read back from the key below. The buffer is scratch space, overwritten by
  // each split.
  for (std::size_t k = 0; k < count; ++k) keys[k] = order_key(centres_[3 * items[k] + axis], items[k]);
  // An odd count puts the extra item in the upper half: 9 items split into 4 and 5.
  const std::size_t half = count / 2;
  std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(half), keys.end());
  // Only this node's own range is rewritten, so the ranges of nodes outside its subtree stay
  // valid.
  for (std::size_t k = 0; k < count; ++k) items_[start + k] = static_cast<std::size_t>(keys[k]);
  // The children are added back to back because only the first index is stored, and after the
  // reordering because add computes each box from items_.
  const std::size_t first = add(start, half);
  add(start + half, count - half);
  nodes_[i].start = first;
  return first;
}

std::optional<std::pair<double, Vec3>> detail::LazyTriTree::nearest_within(Vec3 p, double bound) {
  // Nodes split during one search stay split for the next, so a search can change the tree and one
  // tree must not be searched from two threads at once.
  return nearest_triangle(*this, index_, p, bound);
}

// True only when p is farther than the limit and in front of all the triangles nearest to it.
// False means not certain, not that p is inside.
bool TriIndex::clearly_outside(Vec3 p, double limit) const {
  const auto [d, q] = nearest(p);
  // An index without triangles gives an infinite distance, which says nothing about a side, so it
  // also answers false.
  if (d <= limit + tol::LINEAR || !std::isfinite(d)) return false;
  // The radius is widened from d so that triangles tied for nearest, as around a shared edge or
  // corner, are judged together and not just the one the search returned.
  const double r = d * consts::OUTSIDE_RADIUS_SCALE + consts::OUTSIDE_RADIUS_FLOOR;
  const Vec3 reach{r, r, r};
  for (std::size_t t : bvh.overlapping(boxes, BBox{p - reach, p + reach}, 0.0)) {
    const Triangle& tri = triangles[t];
    const Vec3 a = positions[tri[0]];
    const Vec3 b = positions[tri[1]];
    const Vec3 c = positions[tri[2]];
    const Vec3 foot = closest_on_triangle(p, a, b, c);
    // The cross product follows the corner order, so the triangles must wind outward. For (0,0,0),
    // (1,0,0), (0,1,0), a point 3 above gives 3 and one 3 below gives −3. A triangle without area
    // gives 0 and also blocks the proof.
    if ((foot - p).length() <= r && (b - a).cross(c - a).dot(p - foot) <= 0.0) return false;
  }
  return true;
}

Samples Samples::of_samples(std::vector<Sample> samples, double chord) {
  Samples out;
  std::vector<BBox> boxes;
  boxes.reserve(samples.size());
  out.points.reserve(samples.size() * 3);
  for (const Sample& s : samples) {
    // Boxes are pushed in sample order, as nearest uses the tree's item numbers as indexes into
    // samples.
    boxes.push_back(corner_box(s.a, s.b, s.c));
    out.points.emplace_back(s.a, s.entity);
    out.points.emplace_back(s.b, s.entity);
    out.points.emplace_back(s.c, s.entity);
  }
  out.bvh = bvh::Bvh::new_(boxes);
  out.samples = std::move(samples);
  out.chord = chord;
  return out;
}

Samples Samples::new_(const topo::Solid& solid, std::span<const Entity> entities) {
  const BBox vbox = BBox::of_points(solid.vertices);
  // A solid without vertices has no size to scale by and keeps the smallest chord; otherwise the
  // chord grows with the diagonal of the vertex box.
  double chord = tol::SECOND;
  if (!solid.vertices.empty() && !vbox.is_empty()) {
    chord = std::fmax(consts::SAMPLE_CHORD_FRACTION * (vbox.max - vbox.min).length(), tol::SECOND);
  }
  std::vector<std::size_t> face_list;
  for (const Entity& e : entities) {
    if (const auto* f = e.as<Entity::Face>()) face_list.push_back(f->index);
  }
  for (const std::size_t f : face_list) {
    if (f >= solid.faces.size()) base::panic("picked face outside the solid");
  }
  const tess::FaceFilter accept = std::make_shared<const std::function<bool(std::size_t)>>(
      [&face_list](std::size_t f) { return std::find(face_list.begin(), face_list.end(), f) != face_list.end(); });
  const tess::Mesh mesh = control::unstoppable(
      tess::tessellate_faces_with(solid, tess::TessParams{chord, consts::SAMPLE_ANGLE}, accept, control::Control{}));

  std::vector<Sample> samples;
  // Each triangle needs its entry in face_of to name its face, so the shorter of the two lists
  // sets the count.
  const std::size_t tris = std::min(mesh.triangles.size(), mesh.face_of.size());
  for (std::size_t k = 0; k < tris; ++k) {
    const tess::Triangle& t = mesh.triangles[k];
    samples.push_back(Sample{mesh.positions.at(t[0]), mesh.positions.at(t[1]), mesh.positions.at(t[2]),
                             Entity::Face{mesh.face_of[k]}});
  }
  for (const Entity& e : entities) {
    if (const auto* ed = e.as<Entity::Edge>()) {
      if (ed->index >= solid.edges.size()) base::panic("picked edge outside the solid");
      if (ed->index >= mesh.edges.size()) continue;
      const auto& line = mesh.edges[ed->index];
      for (std::size_t k = 1; k < line.size(); ++k) {
        const Vec3 p = mesh.positions.at(line[k - 1]);
        const Vec3 q = mesh.positions.at(line[k]);
        // Repeating the end point marks the sample as a segment for nearest. A polyline of n
        // points gives n − 1 of them, and one with fewer than two points gives none.
        samples.push_back(Sample{p, q, q, e});
      }
    } else if (const auto* v = e.as<Entity::Vertex>()) {
      const Vec3 p = solid.vertex(v->index);
      // Three equal corners also take the segment path in nearest, where the zero length returns
      // the vertex itself.
      samples.push_back(Sample{p, p, p, e});
    }
  }
  return of_samples(std::move(samples), chord);
}

std::tuple<double, Vec3, Entity> Samples::nearest(Vec3 p) const {
  const auto best = detail::nearest_item(bvh, p, [&](std::size_t i) {
    const Sample& s = samples[i];
    const Vec3 q =
        same_point(s.b, s.c) ? detail::closest_on_segment(p, s.a, s.b) : closest_on_triangle(p, s.a, s.b, s.c);
    return std::pair{(q - p).length(), q};
  });
  // Without samples the entity is only a filler, so the infinite distance has to be checked before
  // it is used.
  if (!best.found) return {INFINITY, p, Entity::Vertex{0}};
  return {best.distance, best.point, samples[best.item].entity};
}

}  // namespace cadkernel::query
