// A sphere scene of a chosen triangle count, shared by the 3D view benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "ombric_core/scene.hpp"
#include "ombric_part/display.hpp"

namespace bench_scenes {

// A UV sphere of radius 50 about (0, 0, 50): `rings` × `segments` quads, one face.
inline std::shared_ptr<const ombric_core::scene::Scene> sphere_scene(int rings, int segments) {
  ombric_part::display::DisplayMesh m;
  // Both loops include their end value: the last column repeats the first at 2π, and each pole is
  // stored segments + 1 times. With 2 rings and 3 segments that is 12 points.
  for (int j = 0; j <= rings; ++j) {
    const double v = M_PI * j / rings;
    for (int i = 0; i <= segments; ++i) {
      const double u = 2.0 * M_PI * i / segments;
      m.positions.push_back({50.0 * std::sin(v) * std::cos(u), 50.0 * std::sin(v) * std::sin(u), 50.0 + 50.0 * std::cos(v)});
    }
  }
  // The stride is segments + 1, matching the repeated column.
  const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (segments + 1) + i); };
  // Uses the centre and radius of the points above; change them together.
  const auto normal = [&](std::uint32_t k) {
    const auto& p = m.positions[k];
    return cadkernel::math::Vec3{p.x / 50.0, p.y / 50.0, (p.z - 50.0) / 50.0};
  };
  for (int j = 0; j < rings; ++j) {
    for (int i = 0; i < segments; ++i) {
      const std::uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      // Counter-clockwise seen from outside. Next to a pole, one triangle of each quad has
      // practically no area, yet it counts in the total of 2 × rings × segments.
      m.triangles.push_back({a, d, c});
      m.normals.push_back({normal(a), normal(d), normal(c)});
      m.triangles.push_back({a, c, b});
      m.normals.push_back({normal(a), normal(c), normal(b)});
    }
  }
  ombric_part::display::FacePatch f;
  f.face = ombric_part::feature::FaceRef{1, 1, {}};
  // Read after the loops, so that the patch reaches the last triangle.
  f.end = m.triangles.size();
  m.faces.push_back(f);
  return std::make_shared<const ombric_core::scene::Scene>(
      ombric_core::scene::Scene::from_mesh_at(std::move(m), std::nullopt));
}

}  // namespace bench_scenes
