// Closed triangle meshes built from grids, wound counter-clockwise seen from outside.
#include "support/meshes.hpp"

#include <cmath>
#include <numbers>

namespace cadkernel::support {

using math::Vec3;

// Each side gets its own (n + 1)² vertices, so corners are shared inside a side but not across the
// cube's edges. n must be at least 1, since the grid steps divide by it.
tess::Mesh gridded_cube(std::uint32_t n, double size) {
  struct Side {
    Vec3 o, u, v;  // u × v points outward
  };
  const double s = size;
  const Side sides[6] = {{{0, 0, 0}, {0, s, 0}, {s, 0, 0}}, {{0, 0, s}, {s, 0, 0}, {0, s, 0}},
                         {{0, 0, 0}, {s, 0, 0}, {0, 0, s}}, {{0, s, 0}, {0, 0, s}, {s, 0, 0}},
                         {{0, 0, 0}, {0, 0, s}, {0, s, 0}}, {{s, 0, 0}, {0, s, 0}, {0, 0, s}}};
  tess::Mesh m;
  for (const Side& side : sides) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (std::uint32_t j = 0; j <= n; ++j)
      for (std::uint32_t i = 0; i <= n; ++i)
        m.positions.push_back(side.o + (double(i) / n) * side.u + (double(j) / n) * side.v);
    // Row stride is n + 1 because a row of n cells has n + 1 points: for n = 2, at(1, 2) is base +
    // 7.
    const auto at = [&](std::uint32_t i, std::uint32_t j) { return base + i + (n + 1) * j; };
    for (std::uint32_t j = 0; j < n; ++j)
      for (std::uint32_t i = 0; i < n; ++i) {
        // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run from u towards
        // v, so their normals follow the side's u × v.
        m.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        m.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
  }
  return m;
}

// Vertex 0 is the south pole, the rings follow from south to north, and the north pole comes last.
// At least one ring is needed, as both fans hang on one.
tess::Mesh uv_sphere(std::uint32_t segments, std::uint32_t rings, double r) {
  tess::Mesh m;
  m.positions.push_back({0, 0, -r});
  for (std::uint32_t j = 0; j < rings; ++j) {
    // Dividing by rings + 1 keeps the rings off the poles: three rings lie at -45°, 0° and 45°.
    const double lat = -std::numbers::pi / 2 + std::numbers::pi * (j + 1) / (rings + 1);
    for (std::uint32_t i = 0; i < segments; ++i) {
      const double lon = 2 * std::numbers::pi * (i + 0.5 * (j % 2)) / segments;
      m.positions.push_back({r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon), r * std::sin(lat)});
    }
  }
  const auto top = static_cast<std::uint32_t>(m.positions.size());
  m.positions.push_back({0, 0, r});
  // The modulo closes each ring: with 8 segments, at(0, 8) is vertex 1 again, not vertex 9, which
  // starts the next ring.
  const auto at = [&](std::uint32_t j, std::uint32_t i) { return 1 + j * segments + i % segments; };
  for (std::uint32_t i = 0; i < segments; ++i) {
    // The south fan takes its ring points in falling order and the north fan in rising order, so
    // that both face outward.
    m.triangles.push_back({0, at(0, i + 1), at(0, i)});
    m.triangles.push_back({top, at(rings - 1, i), at(rings - 1, i + 1)});
  }
  // Between rings, the ring turned by half a step has its point i between points i and i + 1 of the other.
  for (std::uint32_t j = 0; j + 1 < rings; ++j)
    for (std::uint32_t i = 0; i < segments; ++i) {
      if (j % 2 == 0) {
        m.triangles.push_back({at(j, i), at(j, i + 1), at(j + 1, i)});
        m.triangles.push_back({at(j + 1, i), at(j, i + 1), at(j + 1, i + 1)});
      } else {
        // Here the lower ring is the turned one, so its point i is the tip under the upper ring's
        // edge from i to i + 1. The even case's split would give slanted, overlong triangles.
        m.triangles.push_back({at(j + 1, i), at(j, i), at(j + 1, i + 1)});
        m.triangles.push_back({at(j, i), at(j, i + 1), at(j + 1, i + 1)});
      }
    }
  return m;
}

}  // namespace cadkernel::support
