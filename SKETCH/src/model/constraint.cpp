// Per-kind reference lists, display names and value edits of sketch constraints.
#include "ombric_sketch/model/constraint.hpp"

#include <cmath>

namespace ombric_sketch::model {

namespace {

using C = Constraint;
using Ids = std::vector<std::uint64_t>;

struct PointRefs {
  Ids operator()(const C::Coincident& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Distance& k) const { return {k.a, k.b}; }
  Ids operator()(const C::HorizontalDistance& k) const { return {k.a, k.b}; }
  Ids operator()(const C::VerticalDistance& k) const { return {k.a, k.b}; }
  Ids operator()(const C::PointLineDistance& k) const { return {k.point}; }
  Ids operator()(const C::PointRoundDistance& k) const { return {k.point}; }
  Ids operator()(const C::HorizontalPoints& k) const { return {k.a, k.b}; }
  Ids operator()(const C::VerticalPoints& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Fixed& k) const { return {k.point}; }
  Ids operator()(const C::OnLine& k) const { return {k.point}; }
  Ids operator()(const C::OnCircle& k) const { return {k.point}; }
  Ids operator()(const C::OnSpline& k) const { return {k.point}; }
  Ids operator()(const C::Midpoint& k) const { return {k.point}; }
  Ids operator()(const C::Symmetric& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Translated& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Rotated& k) const { return {k.a, k.b, k.center}; }
  Ids operator()(const C::Rigid& k) const { return {k.a, k.b, k.c}; }
  Ids operator()(const auto&) const { return {}; }
};

struct EntityRefs {
  Ids operator()(const C::Horizontal& k) const { return {k.line}; }
  Ids operator()(const C::Vertical& k) const { return {k.line}; }
  Ids operator()(const C::LineDistance& k) const { return {k.a, k.b}; }
  Ids operator()(const C::PointLineDistance& k) const { return {k.line}; }
  Ids operator()(const C::PointRoundDistance& k) const { return {k.round}; }
  Ids operator()(const C::LineRoundDistance& k) const { return {k.line, k.round}; }
  Ids operator()(const C::RoundRoundDistance& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Offset& k) const {
    Ids ids;
    ids.reserve(k.pairs.size() * 2);
    for (const auto& [first, second] : k.pairs) {
      ids.push_back(first);
      ids.push_back(second);
    }
    return ids;
  }
  Ids operator()(const C::Length& k) const { return {k.line}; }
  Ids operator()(const C::Radius& k) const { return {k.entity}; }
  Ids operator()(const C::Diameter& k) const { return {k.round}; }
  Ids operator()(const C::ArcLength& k) const { return {k.arc}; }
  Ids operator()(const C::Angle& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Parallel& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Perpendicular& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Equal& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Tangent& k) const { return {k.a, k.b}; }
  Ids operator()(const C::InternalTangent& k) const { return {k.a, k.b}; }
  Ids operator()(const C::EqualCurvature& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Collinear& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Coradial& k) const { return {k.a, k.b}; }
  Ids operator()(const C::Concentric& k) const { return {k.a, k.b}; }
  Ids operator()(const C::OnLine& k) const { return {k.line}; }
  Ids operator()(const C::OnCircle& k) const { return {k.curve}; }
  Ids operator()(const C::OnSpline& k) const { return {k.spline}; }
  Ids operator()(const C::Midpoint& k) const { return {k.line}; }
  Ids operator()(const C::Symmetric& k) const { return {k.line}; }
  Ids operator()(const C::Translated& k) const { return {k.line}; }
  Ids operator()(const auto&) const { return {}; }
};

// Indexed by the kind tag.
constexpr std::string_view names[] = {
    "Coincident",          "Horizontal",          "Vertical",         "Distance",
    "Horizontal distance", "Vertical distance",   "Line distance",    "Point\u2013line distance",
    "Distance to an edge", "Distance to an edge", "Distance to an edge", "Offset",
    "Length",              "Radius",              "Diameter",         "Arc length",
    "Angle",               "Parallel",            "Perpendicular",    "Equal",
    "Tangent",             "Internal tangent",    "Equal curvature",  "Horizontal",
    "Vertical",            "Collinear",           "Coradial",         "Concentric",
    "Fixed",               "Point on line",       "Point on circle",  "Point on spline",
    "Midpoint",            "Symmetric",           "Translated",       "Rotated",
    "Block",
};
static_assert(std::size(names) == std::variant_size_v<Constraint::Kind>);

// Tags of the dimensions whose value is a positive length (every dimension but the angle).
constexpr std::uint8_t first_length_dimension = 3;
constexpr std::uint8_t last_length_dimension = 15;

// Degrees to radians, the constant written out so the product is the same everywhere.
constexpr double radians_per_degree = 0.017453292519943295;

}  // namespace

std::vector<std::uint64_t> Constraint::point_refs() const { return std::visit(PointRefs{}, kind); }

std::vector<std::uint64_t> Constraint::entity_refs() const { return std::visit(EntityRefs{}, kind); }

std::string_view Constraint::name() const { return names[kind.index()]; }

std::optional<Constraint> Constraint::with_value(double v) const {
  if (!std::isfinite(v)) return std::nullopt;
  if (const auto* angle = as<Angle>()) {
    Angle copy = *angle;
    copy.value = v * radians_per_degree;
    // Typing a magnitude keeps the angle's orientation.
    if (angle->value < 0.0 && !(v < 0.0)) copy.value = -copy.value;
    return Constraint(copy);
  }
  if (tag() < first_length_dimension || tag() > last_length_dimension || !(v > 0.0)) return std::nullopt;
  Constraint copy = *this;
  std::visit(
      [v](auto& k) {
        if constexpr (requires { k.value; }) k.value = v;
      },
      copy.kind);
  return copy;
}

}  // namespace ombric_sketch::model
