// Placed part occurrences: bodies and boxes in world space, density and symmetry; pair keys with
// symmetric turns reduced, and world boxes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/decimal.hpp"
#include "base/hash.hpp"
#include "cadkernel/ops/freeform/section.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::query {

namespace {

using cadkernel::math::BBox;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;

std::int64_t millionths(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v * 1e6);
  // The bound is 2^63, one above the largest integer, and converting such a value would be
  // undefined. Values out of range are clamped instead.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Needs both a property that parses as a whole number of at least 2 and a connector called "axis";
// if either is lacking, the part counts as having no symmetry.
std::optional<Symmetry> symmetry_of(const resolve::Part& part) {
  const auto& props = part.state.meta.props;
  const auto at = props.find("symmetry");
  if (at == props.end()) return std::nullopt;
  const auto order = base::parse_whole<std::uint64_t>(at->second);
  if (!order || *order < 2) return std::nullopt;
  const auto axis = part.connector("axis");
  if (!axis) return std::nullopt;
  return Symmetry{*order, *axis};
}

// R turned about the line through p along u by the multiple of 2π/n that brings v's angle into [0, 2π/n).
Transform reduced(const Transform& r, Vec3 p, Vec3 u, std::uint64_t n, Vec3 v) {
  // Leaves the component of v across the axis, which requires u to have unit length.
  const Vec3 w = v - u * v.dot(u);
  // A v that runs along the axis has no angle to reduce, so the placement is kept.
  if (w.length() <= 1e-6) return r;
  // Picks a reference well away from u so that the cross product cannot vanish. It depends on u
  // alone, so equal axes measure angles from the same zero.
  const Vec3 reference = std::abs(u.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 e = u.cross(reference).unit();
  double theta = std::fmod(std::atan2(u.dot(e.cross(w)), w.dot(e)), cadkernel::math::TWO_PI);
  if (theta < 0) theta += cadkernel::math::TWO_PI;
  const double s = cadkernel::math::TWO_PI / static_cast<double>(n);
  const double k = std::floor(theta / s);
  // With n = 4 and an angle of 200 degrees, s is 90 and k is 2, so turning back by 180 leaves 20.
  // Angles of 20, 110 and 290 end at the same place.
  return Transform::rotation(p, u, -k * s).then_after(r);
}

// Depends only on how the two stand to each other, so moving both together does not change the key
// beyond rounding noise.
Transform relative_of(const Placed& first, const Placed& second) {
  return first.transform.inverse().then_after(second.transform);
}

BBox faces_box(const cadkernel::topo::Solid& body) {
  BBox box;
  for (std::size_t f = 0; f < body.faces.size(); ++f) box.grow(cadkernel::topo::facepoly::face_bbox(body, f));
  return box;
}

}  // namespace

std::size_t PairKeyHash::operator()(const PairKey& key) const {
  const resolve::PartKeyHash part;
  // Feeds parts, cuts and placement in order, so swapping the two parts normally gives another
  // hash. The flag before each cut separates no cut from an empty text.
  base::Hasher h;
  h.u64(part(key.first));
  h.u64(key.first_cut ? 1 : 0);
  if (key.first_cut) h.str(*key.first_cut);
  h.u64(part(key.second));
  h.u64(key.second_cut ? 1 : 0);
  if (key.second_cut) h.str(*key.second_cut);
  for (const auto v : key.relative) h.u64(static_cast<std::uint64_t>(v));
  return static_cast<std::size_t>(h.finish());
}

// The nine rotation entries come first, row by row, then the translation: r[1][2] lands at index
// 5.
std::array<std::int64_t, 12> encoded(const Transform& t) {
  std::array<std::int64_t, 12> out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[static_cast<std::size_t>(3 * i + j)] = millionths(t.r[i][j]);
  out[9] = millionths(t.t.x);
  out[10] = millionths(t.t.y);
  out[11] = millionths(t.t.z);
  return out;
}

PairKey Placed::key_of(const Placed& first, const Transform& relative, const Placed& second) {
  return {first.key, first.cut, second.key, second.cut, encoded(relative)};
}

// Keeps the full placement, turns included, because the common solids cached under this key are
// stored in the first part's frame and would sit wrongly after a symmetric turn.
PairKey Placed::pair_key(const Placed& first, const Placed& second) {
  return key_of(first, relative_of(first, second), second);
}

// A symmetric turn leaves the distance between the parts the same, so such placements are folded
// into one key and measured once.
PairKey Placed::gap_key(const Placed& first, const Placed& second) {
  Transform r = relative_of(first, second);
  if (first.symmetry) {
    const auto& f = first.symmetry->axis;
    // When the second part is symmetric too, a point on its axis is used, because its own turns do
    // not move that point.
    const Vec3 q = second.symmetry ? r.apply(second.symmetry->axis.o) : r.t;
    r = reduced(r, f.o, f.z, first.symmetry->order, q - f.o);
  }
  if (second.symmetry) {
    // Taken after the first reduction, which may have moved the second part's axis. The frame's x
    // direction then serves as the mark whose angle is reduced.
    const Frame g = second.symmetry->axis.transform(r);
    r = reduced(r, g.o, g.z, second.symmetry->order, g.x);
  }
  return key_of(first, r, second);
}

// Boxes the eight turned corners, so the result encloses the local box but can be larger than the
// shape needs when the frame is rotated.
BBox world_box(const Frame& frame, const BBox& local) {
  BBox out;
  for (int corner = 0; corner < 8; ++corner) {
    const double x = (corner & 1) != 0 ? local.max.x : local.min.x;
    const double y = (corner & 2) != 0 ? local.max.y : local.min.y;
    const double z = (corner & 4) != 0 ? local.max.z : local.min.z;
    out.grow(frame.o + frame.x * x + frame.y * y + frame.z * z);
  }
  return out;
}

std::vector<Placed> placed(const resolve::Library& library, const resolve::Resolved& resolved) {
  std::vector<Placed> out;
  for (const auto& leaf : resolved.leaves) {
    const resolve::Part* part = library.part(leaf.key);
    // Leaves without a part are skipped, so positions in the result need not match positions among
    // the leaves.
    if (part == nullptr) continue;
    Placed p;
    p.key = leaf.key;
    p.path = leaf.path;
    p.transform = cadkernel::ops::freeform::frame_transform(leaf.placement);
    // A leaf that names a body takes that body's density; otherwise the part's material decides,
    // with 1.0 when there is none.
    if (leaf.key.body)
      p.density = part->part_density(*leaf.key.body);
    else
      p.density = part->state.meta.material ? part->state.meta.material->density : 1.0;
    for (const auto& body : library.bodies(resolved, leaf)) p.bodies.push_back(body.transformed(p.transform));
    const auto cut = resolved.leaf_cuts.find(leaf.path);
    // An uncut leaf can use the library's local boxes and the part's symmetry. A cut changes the
    // shape, so boxes are then measured from the cut bodies, symmetry stays unset, and the cut
    // enters the pair keys.
    if (cut == resolved.leaf_cuts.end()) {
      for (const auto& box : library.body_boxes(leaf)) p.boxes.push_back(world_box(leaf.placement, box));
      p.symmetry = symmetry_of(*part);
    } else {
      for (const auto& body : p.bodies) p.boxes.push_back(faces_box(body));
      p.cut = cut->second.first;
    }
    // A body the part does not find gets index 0.
    if (leaf.key.body) p.body_index = part->body_index(*leaf.key.body).value_or(0);
    p.envelope = leaf.envelope;
    p.visibility = leaf.visibility;
    out.push_back(std::move(p));
  }
  return out;
}

BBox instances_box(const resolve::Library& library, std::span<const resolve::Leaf> leaves,
                   std::span<const std::uint64_t> instances) {
  BBox out;
  for (const auto& leaf : leaves) {
    // Selects leaves by the first element of their path, the top-level instance.
    if (leaf.path.empty() || std::ranges::find(instances, leaf.path.front()) == instances.end()) continue;
    BBox local;
    for (const auto& box : library.body_boxes(leaf)) local.grow(box);
    // A leaf without boxes leaves this one inverted, and turning its corners would give no
    // meaningful extent.
    if (local.min.x <= local.max.x) out.grow(world_box(leaf.placement, local));
  }
  return out;
}

}  // namespace ombric_assembly::query
