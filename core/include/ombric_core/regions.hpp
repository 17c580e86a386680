// What the 3D view shows of a design's sketches outside sketch mode: their curves as wires, their closed
// regions as pickable faces and the reference pictures placed in them, in model space. Read from the part
// and its built results; nothing is kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_part/region.hpp"

namespace ombric_part::part {
struct Part;
}

namespace ombric_core::regions {

using Point3 = cadkernel::math::Vec3;

// One drawn curve of a sketch, as a polyline.
struct Wire {
  std::vector<Point3> points;
  std::uint64_t entity = 0;
  bool construction = false;

  friend bool operator==(const Wire&, const Wire&) = default;
};

// One closed region of a sketch: its fill triangles and its outer and hole loops.
struct RegionShape {
  ombric_part::region::RegionKey key;
  std::vector<std::array<Point3, 3>> triangles;
  std::vector<std::vector<Point3>> outlines;

  friend bool operator==(const RegionShape&, const RegionShape&) = default;
};

struct Shown {
  std::vector<Wire> wires;
  std::vector<RegionShape> shapes;
  std::uint64_t sketch = 0;
  bool is_3d = false;  // a 3D sketch has wires only

  friend bool operator==(const Shown&, const Shown&) = default;
};

// A reference picture placed in a shown sketch.
struct ShownPicture {
  std::string name;
  std::array<Point3, 4> corners;  // bottom-left, bottom-right, top-right, top-left
  double opacity = 0.0;

  friend bool operator==(const ShownPicture&, const ShownPicture&) = default;
};

// Every shown sketch in feature order (the forced one shown even when hidden or used); its regions meshed
// at 0.001 of the larger of the minimum size and half its wires' box diagonal.
std::vector<Shown> shown_with(const ombric_part::part::Part& part, std::optional<std::uint64_t> forced,
                              double minimum_size);
// The wires of a 2D sketch with a resolved plane or of a 3D sketch; none for anything else.
std::vector<Wire> wires(const ombric_part::part::Part& part, std::uint64_t sketch);
// The regions of a 2D sketch with a resolved plane, meshed at 0.001 × size.
std::vector<RegionShape> shapes(const ombric_part::part::Part& part, std::uint64_t sketch, double size);
// The region nearest along the ray over all shown sketches, with its distance; ties keep the earlier.
std::optional<std::pair<double, selection::item::Item>> pick_shown(const std::vector<Shown>& shown, Point3 origin,
                                                                    Point3 direction);
// The index of the shape a ray meets first, with the distance; ties keep the earlier.
std::optional<std::pair<std::size_t, double>> nearest(const std::vector<RegionShape>& shapes, Point3 origin,
                                                             Point3 direction);
// The reference pictures of the shown 2D sketches with a resolved plane, but the skipped one.
std::vector<ShownPicture> shown_pictures(const ombric_part::part::Part& part, std::optional<std::uint64_t> skip);

}  // namespace ombric_core::regions
