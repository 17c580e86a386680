// Screen-point helpers the sketch canvas's frame, pointer, previews and overlays share.
#pragma once

#include <cmath>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::sketch::draw::points {

using viewport::renderer::V2;

// The type of the greyed labels beside previews.
inline constexpr viewport::renderer::TypeStyle GHOST_TEXT = viewport::renderer::SMALL;

inline bool finite(V2 p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }
inline float distance(V2 a, V2 b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }
inline V2 centre(const layout::Rect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

}  // namespace tarnel_fe::sketch::draw::points
