// Display geometry of part meshes and the scene of a model.
#include "tarnel_fe/viewport/scene.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace tarnel_fe::viewport::scene {

namespace {

// Vector lengths at or below this are zero (2^-23).
constexpr float kSceneTiny = 1.1920929e-7f;
// Weld grid, model units.
constexpr float kWeldCell = 0.001f;
// cos 30°: neighbours smoothed into a corner normal.
constexpr float kSmoothCosine = 0.8660254f;

F3 minus(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 cross3(F3 a, F3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot3(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float norm3(F3 a) { return std::sqrt(dot3(a, a)); }

}  // namespace

std::array<F3, 4> PlaneRect::corners() const {
  const std::array<std::array<float, 2>, 4> uv{{{ua, va}, {ub, va}, {ub, vb}, {ua, vb}}};
  std::array<F3, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const float u = uv[i][0], v = uv[i][1];
    if (kind == 1) {
      out[i] = {u, 0, v};
    } else if (kind == 2) {
      out[i] = {0, u, v};
    } else {
      out[i] = {u, v, 0};
    }
  }
  return out;
}

PartGeo PartGeo::from_mesh(const model::geom::Mesh3& mesh) {
  PartGeo g;
  // Welding: the first position seen in a grid cell stands for the cell. Positions that are not finite, or
  // whose cell does not fit the integers, stay unwelded and no triangle may use them.
  constexpr std::uint32_t kNoVertex = 0xffffffffu;
  std::vector<std::uint32_t> welded(mesh.positions.size(), kNoVertex);
  std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::uint32_t> cells;
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const F3 p = mesh.positions[i];
    std::array<std::int64_t, 3> cell{};
    bool fits = true;
    for (int k = 0; k < 3; ++k) {
      const float q = std::round(p[k] / kWeldCell);
      if (!std::isfinite(q) || std::abs(q) > 9.0e18f) fits = false;
      cell[k] = fits ? static_cast<std::int64_t>(q) : 0;
    }
    if (!fits) continue;
    const auto [it, added] =
        cells.emplace(std::tuple{cell[0], cell[1], cell[2]}, static_cast<std::uint32_t>(g.positions.size()));
    if (added) g.positions.push_back(p);
    welded[i] = it->second;
  }
  const std::size_t n = std::min(mesh.triangles.size(), mesh.face_ids.size());
  for (std::size_t t = 0; t < n; ++t) {
    std::array<std::uint32_t, 3> tri{};
    bool usable = true;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = mesh.triangles[t][k];
      usable = usable && v < welded.size() && welded[v] != kNoVertex;
      if (usable) tri[k] = welded[v];
    }
    if (!usable || tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
    const F3 a = g.positions[tri[0]], b = g.positions[tri[1]], c = g.positions[tri[2]];
    const F3 cr = cross3(minus(b, a), minus(c, a));
    const float len = norm3(cr);
    if (!(len > kSceneTiny)) continue;
    g.triangles.push_back(tri);
    g.faces.push_back(mesh.face_ids[t]);
    g.normals.push_back({cr[0] / len, cr[1] / len, cr[2] / len});
  }
  // Corner normals: the area-weighted normals of the triangles round the corner within 30° of this one.
  std::vector<std::vector<std::uint32_t>> fans(g.positions.size());
  std::vector<float> areas(g.triangles.size());
  for (std::size_t t = 0; t < g.triangles.size(); ++t) {
    for (const std::uint32_t v : g.triangles[t]) fans[v].push_back(static_cast<std::uint32_t>(t));
    const auto& tri = g.triangles[t];
    areas[t] = norm3(cross3(minus(g.positions[tri[1]], g.positions[tri[0]]), minus(g.positions[tri[2]], g.positions[tri[0]])));
  }
  g.corner_normals.resize(g.triangles.size());
  for (std::size_t t = 0; t < g.triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      F3 sum{};
      for (const std::uint32_t s : fans[g.triangles[t][k]]) {
        if (dot3(g.normals[s], g.normals[t]) < kSmoothCosine) continue;
        for (int c = 0; c < 3; ++c) sum[c] += g.normals[s][c] * areas[s];
      }
      const float len = std::max(norm3(sum), kSceneTiny);
      g.corner_normals[t][k] = {sum[0] / len, sum[1] / len, sum[2] / len};
    }
  }
  return g;
}

bool rolled_back(const model::Model& model, std::size_t part) {
  for (std::size_t i = 0; i < model.features.size(); ++i) {
    const auto& parts = model.features[i].parts;
    if (std::find(parts.begin(), parts.end(), part) != parts.end()) return i >= model.rollback;
  }
  return false;
}

Scene Scene::build(const model::Model& model, bool with_planes) {
  Scene s;
  bool any = false;
  F3 lo{}, hi{};
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const model::Part& part = model.parts[i];
    if (!part.shown || rolled_back(model, i)) {
      s.geos.push_back(nullptr);
      continue;
    }
    auto geo = std::make_shared<const PartGeo>(PartGeo::from_mesh(part.mesh));
    for (const F3& p : geo->positions) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = any ? std::min(lo[k], p[k]) : p[k];
        hi[k] = any ? std::max(hi[k], p[k]) : p[k];
      }
      any = true;
    }
    s.geos.push_back(std::move(geo));
  }
  if (!any) {
    const model::Box box = model.bounds();
    lo = box.min;
    hi = box.max;
    if (lo == hi) {
      lo = {-60, -60, -60};
      hi = {60, 60, 60};
    }
  }
  if (with_planes) {
    F3 c{}, h{};
    for (int k = 0; k < 3; ++k) {
      c[k] = (lo[k] + hi[k]) * 0.5f;
      h[k] = std::max(std::abs(hi[k] - lo[k]) * 0.5f * 1.2f, 10.0f);
    }
    s.planes = {PlaneRect{c[0] - h[0], c[1] - h[1], c[0] + h[0], c[1] + h[1], 0},
                PlaneRect{c[0] - h[0], c[2] - h[2], c[0] + h[0], c[2] + h[2], 1},
                PlaneRect{c[1] - h[1], c[2] - h[2], c[1] + h[1], c[2] + h[2], 2}};
  }
  s.bounds = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
  return s;
}

}  // namespace tarnel_fe::viewport::scene
