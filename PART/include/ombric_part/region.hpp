// The persistent key of a sketch region: the sorted, unique (entity, piece) pairs of the sketch curve pieces
// that bound it; and a region of a solved sketch. Both are the profile's types under the part library's
// names. Here too: the key's text form, finding a feature's region again, its kernel profile with tags
// from the sketch ids, moving it in its plane, its triangulation and the fill pattern's offsets inside it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/profile.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_part::region {

using RegionKey = ombric_sketch::profile::RegionKey;
using Region = ombric_sketch::profile::Region;
using ombric_sketch::profile::ProfileEdge;
using ombric_sketch::profile::Vec2;

// A triangulated region: the outer loop then the holes as closed polylines (last point not repeated), and
// triangles indexing the loops' points taken one after another.
struct RegionMesh {
  RegionKey key;
  std::vector<std::vector<Vec2>> loops;
  std::vector<std::array<std::uint32_t, 3>> triangles;

  friend bool operator==(const RegionMesh&, const RegionMesh&) = default;
};

// The key of the edges: every (entity, piece), sorted, repeats dropped.
RegionKey key_of(std::span<const ProfileEdge> edges);
// The key of whole entities: (id, 0) for each id, sorted, repeats dropped.
RegionKey key_of_entities(std::span<const std::uint64_t> ids);

// "3,12.1": entity ids in key order, a piece other than 0 after a "."; "-" for the empty key.
std::string key_text(const RegionKey& key);
// The text form read back; "Invalid region key {quoted}" for a malformed text and
// "Region key {quoted} is not sorted and unique" for entries out of order or repeated.
std::expected<RegionKey, std::string> parse_key(std::string_view text);

// The first region carrying exactly the key; a "reference lost: …" sentence when none does.
std::expected<const Region*, std::string> select(std::span<const Region> regions, const RegionKey& key);

// The tag of faces made from one sketch curve: its entity id plus 10, mixed with the piece when it is not 0.
std::uint64_t side_tag(const ProfileEdge& edge);

// The start and end cap tags of the region's extrusion: 1 and 2 for the first region of a feature, else
// mixed from the key.
std::array<std::uint64_t, 2> cap_tags(const RegionKey& key, bool first);

// The region as a kernel profile on the plane: each side tagged by its entity id plus 10 (mixed with the
// piece when it is not 0); caps 1 and 2 for the first region of a feature, else mixed from the key.
cadkernel::Result<cadkernel::profile::Profile> profile(const Region& region,
                                                       const ombric_sketch::plane::SketchPlane& plane, bool first);

// The point at fraction t of the curve: lines and arcs by their own parameter, splines over their knot range.
Vec2 point_at(const ombric_sketch::profile::Curve2& curve, double t);

// Every point (x, y) to (x + dx, s·(y + dy)), s = -1 when mirrored; ids and pieces kept.
std::vector<ProfileEdge> moved_edges(std::span<const ProfileEdge> edges, bool mirrored, double dx, double dy);
Region moved(const Region& region, bool mirrored, double dx, double dy);

// The region's loops flattened within the tolerance (not positive and finite: a thousandth of its size)
// and ear-cut; refused for a region whose size is not finite.
std::expected<RegionMesh, std::string> mesh(const Region& region, double tolerance);

// The fill pattern's copies inside the region about the anchor, as offsets from it, in lattice or ring
// order; refused for a bad spacing or margin, and for more than 10000 estimated copies.
std::expected<std::vector<Vec2>, std::string> fill_offsets(const Region& region, feature::FillLayout layout,
                                                           double anchor_x, double anchor_y, double spacing,
                                                           double angle, double margin);

}  // namespace ombric_part::region
