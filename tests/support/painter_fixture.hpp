// Test helpers of the software painter: a painter that records what it is asked (text 7 points a character,
// 16 high), an axis cube mesh with one face id per side and a model of one such block.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnel_fe/model/geom.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport::painter_testing {

class RecordingPainter final : public renderer::Painter {
 public:
  std::vector<layout::Rect> fills;
  std::vector<layout::Rect> stroked;
  std::vector<std::string> texts;
  std::size_t strokes = 0;
  std::size_t outlines = 0;
  std::size_t mesh_vertices = 0;
  float ppp = 1;
  float pixels_per_point() const override { return ppp; }
  void mesh(const renderer::Mesh& m) override { mesh_vertices += m.vertices.size(); }
  renderer::V2 text_size(std::string_view t, const renderer::TypeStyle&) override {
    return {7.0f * float(t.size()), 16};
  }
  void text(float, float, std::string_view t, const renderer::TypeStyle&, renderer::Rgba8) override {
    texts.emplace_back(t);
  }
  void text_up(float, float, std::string_view, const renderer::TypeStyle&, renderer::Rgba8) override {}
  renderer::FontMetrics metrics(const renderer::TypeStyle& s) override { return {0.75f * s.size, 0.25f * s.size}; }
  void fill_rect(const layout::Rect& r, float, renderer::Rgba8) override { fills.push_back(r); }
  void stroke_rect(const layout::Rect& r, float, float, renderer::Rgba8) override {
    stroked.push_back(r);
    ++strokes;
    ++outlines;
  }
  void elevation(const layout::Rect&, int, float) override {}
  void disc(float, float, float, renderer::Rgba8) override {}
  void ring(float, float, float, float, renderer::Rgba8) override {}
  void polyline(std::span<const renderer::V2>, bool, float, renderer::Rgba8) override { ++strokes; }
  void convex(std::span<const renderer::V2>, renderer::Rgba8) override {}
  void icon(std::string_view, const layout::Rect&, renderer::Rgba8, renderer::Rgba8) override {}
};

// An axis box as 12 triangles, side s face id s, counter-clockwise from outside.
inline model::geom::Mesh3 cube_mesh(scene::F3 lo, scene::F3 hi) {
  model::geom::Mesh3 m;
  const auto c = [&](int i) {
    return scene::F3{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
  };
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (std::uint32_t s = 0; s < 6; ++s) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (int k = 0; k < 4; ++k) m.positions.push_back(c(quads[s][k]));
    m.triangles.push_back({base, base + 1, base + 2});
    m.triangles.push_back({base, base + 2, base + 3});
    m.face_ids.insert(m.face_ids.end(), {s, s});
  }
  return m;
}

// A design model of one part, the block (0, 0, 0)–(20, 10, 5) of `cube_mesh`.
inline model::Built block_parts(const model::Model&) {
  model::Built b;
  model::Part p;
  p.name = "Block";
  p.mesh = cube_mesh({0, 0, 0}, {20, 10, 5});
  b.parts.push_back(std::move(p));
  return b;
}
inline model::Model block_model() { return model::Model::new_(model::ModelKind::Design, {}, {}, block_parts); }

}  // namespace tarnel_fe::viewport::painter_testing
