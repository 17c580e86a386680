// One feature's outcome before the rebuild stores it: the geometry it defines, tool bodies with their
// modes, or the part's edited body list with the local tags of the faces it stamped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/sheet_metal.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_part::part {

// Every field stays empty unless the feature fills it; the default value means "nothing changed".
struct Eval {
  std::optional<ombric_sketch::plane::SketchPlane> plane;
  std::optional<cadkernel::math::Frame> axis;
  std::optional<cadkernel::math::Vec3> point;
  std::vector<region::Region> regions;
  std::vector<std::pair<cadkernel::topo::Solid, feature::Mode>> tools;
  std::vector<std::uint64_t> new_tags;  // local tags of the stamped faces, in stamping order
  std::vector<ombric_sketch::profile::ProfileEdge> profile_edges;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
  std::vector<ombric_sketch::profile::Vec2> points;  // free sketch points, sketch coordinates
  std::optional<std::string> profile_problem;
  std::optional<std::vector<cadkernel::topo::Solid>> bodies;  // the whole body list after the feature
  std::optional<cadkernel::geom::nurbs::curve::NurbsCurve> curve;
  std::vector<std::pair<std::size_t, std::size_t>> copy_pairs;  // (copy in bodies, source before)
  std::vector<std::size_t> copy_numbers;                        // one per tool of a pattern
  std::optional<std::vector<std::optional<std::size_t>>> body_sources;
  std::optional<sheet_metal::SheetRecord> sheet;
  double accuracy = 0.0;

  // The outcome of a body-editing feature; "no body remains" for an empty list.
  static std::expected<Eval, std::string> modified(std::vector<cadkernel::topo::Solid> bodies,
                                                   std::vector<std::uint64_t> new_tags);
};

// Nothing for a solid; else "{what} needs solid bodies, not a {Empty|Sheet|Wire} body".
std::expected<void, std::string> require_solid(const cadkernel::topo::Solid& body, std::string_view what);

// A kernel value passed through, a kernel error as its display text.
template <class T>
std::expected<T, std::string> kernel(cadkernel::Result<T> r) {
  if (!r) return std::unexpected(r.error().display());
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace ombric_part::part
