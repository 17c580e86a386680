// A painter for the sketch canvas's tests that records what it is asked with its geometry: lines with their
// points, width and colour, meshes, texts with where they start, fills, discs and rings; text 7 points a
// character, 16 high.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::sketch::testing {

// Each override appends what it was given to the list of its kind, so order is kept within a list
// but not between kinds. Nothing empties the lists, so a second paint into the same recorder adds
// to the first. Overrides with an empty body leave no trace: a test cannot learn here that an icon
// or a stroked rectangle was asked for.
class Recorder final : public viewport::renderer::Painter {
 public:
  using V2 = viewport::renderer::V2;
  using Rgba8 = viewport::renderer::Rgba8;
  struct Line {
    std::vector<V2> points;
    float width = 0;
    Rgba8 colour;
  };
  struct Text {
    float x = 0, y = 0;
    std::string text;
  };
  std::vector<Line> lines;
  std::vector<std::vector<viewport::renderer::Vertex>> meshes;
  std::vector<Text> texts;
  std::vector<layout::Rect> fills;
  // Each entry is x, y and radius; colours and a ring's stroke width are dropped.
  std::vector<std::array<float, 3>> discs, rings;

  float pixels_per_point() const override { return 1; }
  void mesh(const viewport::renderer::Mesh& m) override { meshes.push_back(m.vertices); }
  // Counts bytes, not characters: "ab" is 14 wide, and so is one two-byte UTF-8 character.
  V2 text_size(std::string_view t, const viewport::renderer::TypeStyle&) override { return {7.0f * float(t.size()), 16}; }
  void text(float x, float y, std::string_view t, const viewport::renderer::TypeStyle&, Rgba8) override {
    texts.push_back({x, y, std::string(t)});
  }
  void text_up(float, float, std::string_view, const viewport::renderer::TypeStyle&, Rgba8) override {}
  viewport::renderer::FontMetrics metrics(const viewport::renderer::TypeStyle& s) override {
    // The two parts add up to the style's size: 16 gives 12 and 4.
    return {0.75f * s.size, 0.25f * s.size};
  }
  void fill_rect(const layout::Rect& r, float, Rgba8) override { fills.push_back(r); }
  void stroke_rect(const layout::Rect&, float, float, Rgba8) override {}
  void elevation(const layout::Rect&, int, float) override {}
  void disc(float x, float y, float r, Rgba8) override { discs.push_back({x, y, r}); }
  void ring(float x, float y, float r, float, Rgba8) override { rings.push_back({x, y, r}); }
  // The points are copied because a span does not own them.
  void polyline(std::span<const V2> p, bool, float w, Rgba8 c) override { lines.push_back({{p.begin(), p.end()}, w, c}); }
  void convex(std::span<const V2>, Rgba8) override {}
  void icon(std::string_view, const layout::Rect&, Rgba8, Rgba8) override {}

  // True only for a whole text equal to `t`, not for a part of one.
  bool has_text(std::string_view t) const {
    return std::ranges::any_of(texts, [&](const Text& shown) { return shown.text == t; });
  }
};

}  // namespace tarnel_fe::sketch::testing
