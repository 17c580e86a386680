// Grid strokes.
#include "tarnel_fe/viewport/grid.hpp"

#include <algorithm>
#include <cmath>

namespace tarnel_fe::viewport::grid {
namespace {

// Lines on each side of the origin, segments per line, and the share of the radius shown in full.
constexpr int HALF_LINES = 56;
constexpr int SEGMENTS = 8;
constexpr double FULL_SHARE = 0.45;
constexpr int MAJOR_EVERY = 5;
constexpr int LEVELS = 4;

std::array<double, 3> at(const std::array<double, 3>& o, const std::array<double, 3>& place, double s,
                         const std::array<double, 3>& along, double t) {
  return {o[0] + place[0] * s + along[0] * t, o[1] + place[1] * s + along[1] * t, o[2] + place[2] * s + along[2] * t};
}

}  // namespace

std::vector<Stroke> Grid::strokes() const {
  const double l = spacing * HALF_LINES;
  std::vector<Stroke> out;
  // Lines along v placed along u, then lines along u placed along v.
  const std::array<const std::array<double, 3>*, 2> place{&u, &v}, along{&v, &u};
  for (int family = 0; family < 2; ++family) {
    for (int i = -HALF_LINES; i <= HALF_LINES; ++i) {
      const double s = spacing * i;
      const bool major = i % MAJOR_EVERY == 0;
      for (int j = 0; j < SEGMENTS; ++j) {
        const double t0 = 2.0 * l * j / SEGMENTS - l, t1 = 2.0 * l * (j + 1) / SEGMENTS - l;
        const double r = std::hypot((t0 + t1) / 2.0, s);
        const double a = std::clamp((r / l - FULL_SHARE) / (1.0 - FULL_SHARE), 0.0, 1.0);
        const double level = std::ceil((1.0 - a * a * (3.0 - 2.0 * a)) * LEVELS);
        if (!(level >= 1.0)) continue;
        const auto lv = static_cast<std::uint64_t>(level);
        auto it =
            std::find_if(out.begin(), out.end(), [&](const Stroke& k) { return k.major == major && k.level == lv; });
        if (it == out.end()) it = out.insert(out.end(), Stroke{{}, lv, major});
        it->segments.push_back(
            {at(origin, *place[family], s, *along[family], t0), at(origin, *place[family], s, *along[family], t1)});
      }
    }
  }
  return out;
}

}  // namespace tarnel_fe::viewport::grid
