// Per-kind reference lists, display names and value edits of sketch constraints.
#include "ombric_sketch/model/constraint.hpp"

#include <cmath>
#include <initializer_list>

namespace ombric_sketch::model {

namespace {

using C = Constraint;
using Ids = std::vector<std::uint64_t>;

// Each visitor appends a kind's references to `out`, in the order of the reference columns.
struct PointRefs {
  Ids& out;
  void add(std::initializer_list<std::uint64_t> ids) const { out.insert(out.end(), ids); }
  void operator()(const C::Coincident& k) const { add({k.a, k.b}); }
  void operator()(const C::Distance& k) const { add({k.a, k.b}); }
  void operator()(const C::HorizontalDistance& k) const { add({k.a, k.b}); }
  void operator()(const C::VerticalDistance& k) const { add({k.a, k.b}); }
  void operator()(const C::PointLineDistance& k) const { add({k.point}); }
  void operator()(const C::PointRoundDistance& k) const { add({k.point}); }
  void operator()(const C::HorizontalPoints& k) const { add({k.a, k.b}); }
  void operator()(const C::VerticalPoints& k) const { add({k.a, k.b}); }
  void operator()(const C::Fixed& k) const { add({k.point}); }
  void operator()(const C::OnLine& k) const { add({k.point}); }
  void operator()(const C::OnCircle& k) const { add({k.point}); }
  void operator()(const C::OnSpline& k) const { add({k.point}); }
  void operator()(const C::Midpoint& k) const { add({k.point}); }
  void operator()(const C::Symmetric& k) const { add({k.a, k.b}); }
  void operator()(const C::Translated& k) const { add({k.a, k.b}); }
  void operator()(const C::Rotated& k) const { add({k.a, k.b, k.center}); }
  void operator()(const C::Rigid& k) const { add({k.a, k.b, k.c}); }
  void operator()(const auto&) const {}
};

struct EntityRefs {
  Ids& out;
  void add(std::initializer_list<std::uint64_t> ids) const { out.insert(out.end(), ids); }
  void operator()(const C::Horizontal& k) const { add({k.line}); }
  void operator()(const C::Vertical& k) const { add({k.line}); }
  void operator()(const C::LineDistance& k) const { add({k.a, k.b}); }
  void operator()(const C::PointLineDistance& k) const { add({k.line}); }
  void operator()(const C::PointRoundDistance& k) const { add({k.round}); }
  void operator()(const C::LineRoundDistance& k) const { add({k.line, k.round}); }
  void operator()(const C::RoundRoundDistance& k) const { add({k.a, k.b}); }
  void operator()(const C::Offset& k) const {
    for (const auto& [first, second] : k.pairs) add({first, second});
  }
  void operator()(const C::Length& k) const { add({k.line}); }
  void operator()(const C::Radius& k) const { add({k.entity}); }
  void operator()(const C::Diameter& k) const { add({k.round}); }
  void operator()(const C::ArcLength& k) const { add({k.arc}); }
  void operator()(const C::Angle& k) const { add({k.a, k.b}); }
  void operator()(const C::Parallel& k) const { add({k.a, k.b}); }
  void operator()(const C::Perpendicular& k) const { add({k.a, k.b}); }
  void operator()(const C::Equal& k) const { add({k.a, k.b}); }
  void operator()(const C::Tangent& k) const { add({k.a, k.b}); }
  void operator()(const C::InternalTangent& k) const { add({k.a, k.b}); }
  void operator()(const C::EqualCurvature& k) const { add({k.a, k.b}); }
  void operator()(const C::Collinear& k) const { add({k.a, k.b}); }
  void operator()(const C::Coradial& k) const { add({k.a, k.b}); }
  void operator()(const C::Concentric& k) const { add({k.a, k.b}); }
  void operator()(const C::OnLine& k) const { add({k.line}); }
  void operator()(const C::OnCircle& k) const { add({k.curve}); }
  void operator()(const C::OnSpline& k) const { add({k.spline}); }
  void operator()(const C::Midpoint& k) const { add({k.line}); }
  void operator()(const C::Symmetric& k) const { add({k.line}); }
  void operator()(const C::Translated& k) const { add({k.line}); }
  void operator()(const auto&) const {}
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

std::vector<std::uint64_t> Constraint::point_refs() const {
  Ids ids;
  point_refs_into(ids);
  return ids;
}

std::vector<std::uint64_t> Constraint::entity_refs() const {
  Ids ids;
  entity_refs_into(ids);
  return ids;
}

void Constraint::point_refs_into(std::vector<std::uint64_t>& out) const {
  out.clear();
  std::visit(PointRefs{out}, kind);
}

void Constraint::entity_refs_into(std::vector<std::uint64_t>& out) const {
  out.clear();
  std::visit(EntityRefs{out}, kind);
}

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
