// What the feature inputs hand back: a move as a rigid transform or a mirror plane, a sketch's plane with
// its stored result, and a sketch's regions, lent from the stored result unless rebinding added some.
#pragma once

#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_part/region.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_part::part {

struct FeatureResult;

struct MotionResult {
  // p' = R·p + t.
  struct Rigid {
    cadkernel::math::Transform transform;
  };
  struct Mirror {
    ombric_sketch::plane::SketchPlane plane;
  };
  std::variant<Rigid, Mirror> value;
};

// A sketch feature's plane and its stored result, which the part keeps.
struct SketchInput {
  ombric_sketch::plane::SketchPlane plane;
  const FeatureResult* result = nullptr;
};

// A sketch's plane and regions: the stored regions lent, or an owned list when rebound ones were added.
class SketchRegions {
 public:
  static SketchRegions borrow(ombric_sketch::plane::SketchPlane plane, const std::vector<region::Region>& regions) {
    return SketchRegions(plane, &regions, {});
  }
  static SketchRegions own(ombric_sketch::plane::SketchPlane plane, std::vector<region::Region> regions) {
    return SketchRegions(plane, nullptr, std::move(regions));
  }

  const ombric_sketch::plane::SketchPlane& plane() const { return plane_; }
  std::span<const region::Region> regions() const { return borrowed_ != nullptr ? *borrowed_ : owned_; }
  bool borrowed() const { return borrowed_ != nullptr; }

 private:
  SketchRegions(ombric_sketch::plane::SketchPlane plane, const std::vector<region::Region>* borrowed,
                std::vector<region::Region> owned)
      : plane_(plane), borrowed_(borrowed), owned_(std::move(owned)) {}
  ombric_sketch::plane::SketchPlane plane_;
  const std::vector<region::Region>* borrowed_;
  std::vector<region::Region> owned_;
};

}  // namespace ombric_part::part
