// A painter that counts its mesh's vertices, measures text 7 points a byte and 16 high, and draws nothing:
// what the benchmarks paint with when only the work before painting counts.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport::painter_testing {

class NullPainter final : public renderer::Painter {
 public:
  std::size_t vertices = 0;
  float pixels_per_point() const override { return 1.0f; }
  void mesh(const renderer::Mesh& m) override { vertices += m.vertices.size(); }
  renderer::V2 text_size(std::string_view t, const renderer::TypeStyle&) override { return {7.0f * float(t.size()), 16}; }
  void text(float, float, std::string_view, const renderer::TypeStyle&, renderer::Rgba8) override {}
  void text_up(float, float, std::string_view, const renderer::TypeStyle&, renderer::Rgba8) override {}
  renderer::FontMetrics metrics(const renderer::TypeStyle& s) override { return {0.75f * s.size, 0.25f * s.size}; }
  void fill_rect(const layout::Rect&, float, renderer::Rgba8) override {}
  void stroke_rect(const layout::Rect&, float, float, renderer::Rgba8) override {}
  void elevation(const layout::Rect&, int, float) override {}
  void disc(float, float, float, renderer::Rgba8) override {}
  void ring(float, float, float, float, renderer::Rgba8) override {}
  void polyline(std::span<const renderer::V2>, bool, float, renderer::Rgba8) override {}
  void convex(std::span<const renderer::V2>, renderer::Rgba8) override {}
  void icon(std::string_view, const layout::Rect&, renderer::Rgba8, renderer::Rgba8) override {}
};

}  // namespace tarnel_fe::viewport::painter_testing
