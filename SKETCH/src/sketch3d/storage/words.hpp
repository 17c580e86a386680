// The constraint records of the "SKETCH3D 1" text: each kind's keyword and its fields in text order.
#pragma once

#include <array>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_sketch::sketch3d::storage {

// In the order of the kinds of Constraint3.
inline constexpr std::array<std::string_view, 22> CONSTRAINT3_KEYWORDS = {
    "coincident",     "on_curve",        "fixed",          "along",          "tangent",        "length",
    "angle",          "radius",          "distance",       "parallel",       "perpendicular",  "equal",
    "midpoint",       "axis_distance",   "point_on_plane", "curve_on_plane", "parallel_plane", "perpendicular_plane",
    "plane_distance", "equal_curvature", "point_on_face",  "sharp"};

// The kind's fields in text order, as references: u64 ids, f64 values, a Vec3 (three numbers) and an
// axis letter.
template <class K>
auto fields3(K& k) {
  using C = model::Constraint3;
  using T = std::remove_const_t<K>;
  if constexpr (std::is_same_v<T, C::Fixed>)
    return std::tie(k.point, k.at);
  else if constexpr (std::is_same_v<T, C::Along>)
    return std::tie(k.line, k.axis);
  else if constexpr (std::is_same_v<T, C::AxisDistance>)
    return std::tie(k.a, k.b, k.axis, k.value);
  else if constexpr (std::is_same_v<T, C::Sharp>)
    return std::tie(k.point, k.a, k.b);
  else if constexpr (std::is_same_v<T, C::PlaneDistance>)
    return std::tie(k.point, k.plane, k.value);
  else if constexpr (std::is_same_v<T, C::Length>)
    return std::tie(k.line, k.value);
  else if constexpr (std::is_same_v<T, C::Radius>)
    return std::tie(k.arc, k.value);
  else if constexpr (std::is_same_v<T, C::Angle> || std::is_same_v<T, C::Distance>)
    return std::tie(k.a, k.b, k.value);
  else if constexpr (std::is_same_v<T, C::OnCurve>)
    return std::tie(k.point, k.curve);
  else if constexpr (std::is_same_v<T, C::Midpoint>)
    return std::tie(k.point, k.line);
  else if constexpr (std::is_same_v<T, C::PointOnPlane>)
    return std::tie(k.point, k.plane);
  else if constexpr (std::is_same_v<T, C::CurveOnPlane>)
    return std::tie(k.curve, k.plane);
  else if constexpr (std::is_same_v<T, C::ParallelPlane> || std::is_same_v<T, C::PerpendicularPlane>)
    return std::tie(k.line, k.plane);
  else if constexpr (std::is_same_v<T, C::PointOnFace>)
    return std::tie(k.point, k.face);
  else
    return std::tie(k.a, k.b);
}

}  // namespace ombric_sketch::sketch3d::storage
