// Length, distance, finiteness and debug text of sketch points.
#include "ombric_sketch/model/vec2.hpp"

#include <cmath>

#include "base/numtext.hpp"

namespace ombric_sketch::model {

double Vec2::length() const { return std::sqrt(x * x + y * y); }

double Vec2::distance(Vec2 other) const { return (*this - other).length(); }

bool Vec2::is_finite() const { return std::isfinite(x) && std::isfinite(y); }

std::string Vec2::debug() const { return base::debug_struct("Vec2", {{"x", x}, {"y", y}}); }

}  // namespace ombric_sketch::model
