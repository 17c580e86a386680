// What the viewport draws of a resolved assembly: one mesh per distinct part appearance and one item per
// placed part; and the face a world ray meets first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/resolve/types.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/feature/refs.hpp"

namespace ombric_assembly::display {

using ombric_part::display::DisplayMesh;

// One placed part occurrence to draw.
struct DisplayItem {
  resolve::Path path;
  std::size_t mesh = 0;  // into AssemblyDisplay::meshes
  cadkernel::math::Transform transform;
  std::optional<resolve::Color> color;  // none when the mesh carries its own face colours
  bool envelope = false;
  std::uint8_t visibility = 2;  // 0 hidden, 1 inside a hidden occurrence, 2 shown

  friend bool operator==(const DisplayItem&, const DisplayItem&) = default;
};

// Meshes in part coordinates in order of first use, and one item per leaf that has a mesh, in leaf order.
struct AssemblyDisplay {
  std::vector<std::pair<resolve::PartKey, DisplayMesh>> meshes;
  std::vector<DisplayItem> items;

  friend bool operator==(const AssemblyDisplay&, const AssemblyDisplay&) = default;
};

// The face a ray met first.
struct Hit {
  resolve::Path path;
  std::size_t body = 0;  // within the built part
  std::size_t face = 0;
  std::optional<ombric_part::feature::FaceRef> face_ref;
  cadkernel::math::Vec3 point;
  cadkernel::math::Vec3 normal;
  double distance = 0.0;  // in multiples of the ray's direction

  friend bool operator==(const Hit&, const Hit&) = default;
};

// The appearance text of a leaf's mesh key: its cut chain, "look " and the 16 hex digits of its face-colour
// signature, or empty.
std::string appearance(const resolve::Resolved& resolved, const resolve::Leaf& leaf,
                       const std::optional<resolve::FaceColors>& colors);
// SipHash-1-3 with zero keys over the counts and colours of the face colours.
std::uint64_t face_color_signature(const resolve::FaceColors& colors);
// The position of the first body of the part's last result with the key's body, 0 when none does; none
// when the key names no body.
std::optional<std::size_t> chosen_body(const resolve::Part& part, const resolve::PartKey& key);

// The display list; meshes are built in parallel and kept in the library's display_meshes. Never fails.
AssemblyDisplay display(const resolve::Library& library, const resolve::Resolved& resolved, double tolerance);
// The nearest face that the ray meets on a shown placed part; the direction need not be unit length.
std::optional<Hit> pick(const resolve::Library& library, std::span<const query::Placed> placed,
                        cadkernel::math::Vec3 origin, cadkernel::math::Vec3 direction);
// Bodies in part coordinates as one mesh, body index = position in the list; no references or colours.
DisplayMesh display_mesh_of(std::span<const cadkernel::topo::Solid> bodies, double tolerance);

}  // namespace ombric_assembly::display
