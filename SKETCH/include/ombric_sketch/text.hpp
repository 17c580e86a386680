// Text entities in sketches: the check of their stored outline, angle and height, and outlines as splines.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_sketch::text {

// Every contour closed (first point equal to last), odd-sized with at least 3 points and finite;
// the angle finite; the height finite and above the minimum. No contours at all is valid.
std::expected<void, std::string> validate(std::span<const std::vector<model::Vec2>> contours, double angle,
                                          double height);

// The closed quadratic spline through one contour (P0, C1, P1, …, Ck, Pk = P0): every interior knot
// doubled, so each span is one of the contour's quadratic pieces; the spline's own message on refusal.
spline::Outcome<spline::BSplineN<model::Vec2>> contour_spline(std::span<const model::Vec2> points);

}  // namespace ombric_sketch::text
