// What a 3D printer would print badly in a built part: thin walls, flat overhangs, sideways holes that
// sag and details under the nozzle, each with the faces concerned and ready-made fixes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_part/feature/refs.hpp"

namespace cadkernel::topo {
struct Solid;
}
namespace ombric_part::feature {
struct FeatureKind;
}

namespace ombric_part::print_check {

// Lengths in millimetres, angles in radians.
struct PrintOptions {
  cadkernel::math::Vec3 build_direction{0.0, 0.0, 1.0};  // bed towards print head; any non-zero length
  double nozzle = 0.4;
  double overhang = 0.5235987755982988;  // steepest angle from horizontal that still needs support
  double safe_hole_diameter = 6.0;       // sideways holes up to this size print without sagging
};

enum class PrintIssueKind : std::uint8_t { ThinWall, Overhang, SaggingHole, SmallDetail };

struct PrintFix {
  // A feature to add: "Make teardrop" / "Teardrop", or a support chamfer.
  struct AddFeature {
    std::string label;
    std::string title;
    std::shared_ptr<const feature::FeatureKind> feature_kind;
  };
  // A new value of a number field of an existing feature, in the part's length unit.
  struct SetNumber {
    std::string label;
    std::string field;
    std::uint64_t feature = 0;
    double value = 0.0;
  };
  std::variant<AddFeature, SetNumber> value;
};

struct PrintIssue {
  std::string message;
  std::vector<feature::FaceRef> faces;
  std::vector<PrintFix> fixes;
  PrintIssueKind kind = PrintIssueKind::ThinWall;
};

// The start vertex of each coedge's edge, as the edge stores it, loop by loop; the face must be in range.
std::vector<cadkernel::math::Vec3> corners(const cadkernel::topo::Solid& solid, std::size_t face);

}  // namespace ombric_part::print_check
