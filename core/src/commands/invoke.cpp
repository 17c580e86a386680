// Whether a part has what a kind of command input asks for.
#include "ombric_core/commands/invoke.hpp"

#include <algorithm>

#include "ombric_part/part.hpp"

namespace ombric_core::commands::invoke {
namespace {

using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using ombric_part::schema::PickType;

bool is_sketch(const ombric_part::feature::Feature& f) { return f.kind.as<FeatureKind::Sketch>() != nullptr; }

bool has_sketch(const Part& part) { return std::ranges::any_of(part.state.features, is_sketch); }

// A sketch whose result (the first one carrying its id) lists a region.
bool has_region(const Part& part) {
  // Both conditions are tested per feature, so regions listed under a result whose feature is not
  // a sketch do not count.
  return std::ranges::any_of(part.state.features, [&](const auto& f) {
    if (!is_sketch(f)) return false;
    const auto result = std::ranges::find(part.results, f.id, &ombric_part::part::FeatureResult::feature_id);
    return result != part.results.end() && !result->regions.empty();
  });
}

// Only the last result is asked, as it stands for the part after all its features. No results, a
// null body list and an empty one all give false.
bool last_has_body(const Part& part) {
  return !part.results.empty() && part.results.back().bodies && !part.results.back().bodies->empty();
}

}  // namespace

// This tells whether a pick could exist at all; it does not count, so a need for three points
// passes like a need for one.
bool part_has(const Part& part, NeedKind kind) {
  if (kind.tag == NeedKind::Tag::FeatureRow) return !part.state.features.empty();
  // Kinds other than a feature row or a pick are not judged from the part and pass.
  if (kind.tag != NeedKind::Tag::Pick) return true;
  switch (kind.pick) {
    case PickType::Feature:
      return !part.state.features.empty();
    case PickType::Sketch:
    case PickType::Path:
    case PickType::SketchAxis:
      return has_sketch(part);
    case PickType::Region:
    case PickType::Section:
      return has_region(part);
    // Planes pass even in an empty part.
    case PickType::Plane:
      return true;
    case PickType::Axis:
      // A sketch is enough for an axis, without any body.
      return last_has_body(part) || has_sketch(part);
    case PickType::Face:
    case PickType::CylindricalFace:
    case PickType::Edge:
    case PickType::StraightEdge:
    case PickType::CircularEdge:
    case PickType::Vertex:
    case PickType::Body:
    case PickType::FaceThickness:
    case PickType::Direction:
    case PickType::Line:
    case PickType::Point:
    case PickType::Entity:
      return last_has_body(part);
  }
  // Reached only for a value outside the enumerators above.
  return last_has_body(part);
}

}  // namespace ombric_core::commands::invoke
