// Test helpers of the chrome: a painter that records what it is asked with its colours (text 7 points a
// character, as high as its style's line), and a headless toolkit whose clock and pointer the test sets.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::chrome_testing {

namespace vr = viewport::renderer;

class ChromePainter final : public vr::Painter {
 public:
  struct Fill {
    layout::Rect rect;
    float radius = 0;
    vr::Rgba8 colour;
  };
  struct Text {
    float x = 0, y = 0;
    std::string text;
    vr::TypeStyle style;
    vr::Rgba8 colour;
  };
  std::vector<Fill> fills;
  std::vector<Fill> strokes;
  std::vector<Text> texts;
  std::vector<vr::Mesh> meshes;
  std::vector<std::string> icons;
  std::size_t lines = 0;
  float ppp = 1;

  static float width_of(std::string_view t) {
    float n = 0;
    for (std::size_t i = 0; i < t.size(); ++n) {
      const auto c = base::utf8_decode(t, i);
      i += c ? c->length : 1;
    }
    return 7.0f * n;
  }
  float pixels_per_point() const override { return ppp; }
  void mesh(const vr::Mesh& m) override { meshes.push_back(m); }
  vr::V2 text_size(std::string_view t, const vr::TypeStyle& s) override { return {width_of(t), s.line}; }
  void text(float x, float y, std::string_view t, const vr::TypeStyle& s, vr::Rgba8 c) override {
    texts.push_back({x, y, std::string(t), s, c});
  }
  void text_up(float, float, std::string_view, const vr::TypeStyle&, vr::Rgba8) override {}
  vr::FontMetrics metrics(const vr::TypeStyle& s) override { return {0.75f * s.size, 0.25f * s.size}; }
  void fill_rect(const layout::Rect& r, float radius, vr::Rgba8 c) override { fills.push_back({r, radius, c}); }
  void stroke_rect(const layout::Rect& r, float radius, float, vr::Rgba8 c) override { strokes.push_back({r, radius, c}); }
  void elevation(const layout::Rect&, int, float) override {}
  void disc(float, float, float, vr::Rgba8) override {}
  void ring(float, float, float, float, vr::Rgba8) override {}
  void polyline(std::span<const vr::V2>, bool, float, vr::Rgba8) override { ++lines; }
  void convex(std::span<const vr::V2>, vr::Rgba8) override {}
  void icon(std::string_view name, const layout::Rect&, vr::Rgba8, vr::Rgba8) override { icons.emplace_back(name); }
  void clear() {
    fills.clear();
    strokes.clear();
    texts.clear();
    meshes.clear();
    icons.clear();
    lines = 0;
  }
};

// A toolkit context with its font atlas built, drawn one frame at a time inside a window over the display.
struct HeadlessToolkit {
  ImGuiContext* ctx = nullptr;
  explicit HeadlessToolkit(float width = 800, float height = 600) {
    ctx = ImGui::CreateContext();
    // The toolkit makes a new context current only when none is: a second rig would set up the first.
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {width, height};
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  }
  ~HeadlessToolkit() { ImGui::DestroyContext(ctx); }
  HeadlessToolkit(const HeadlessToolkit&) = delete;
  HeadlessToolkit& operator=(const HeadlessToolkit&) = delete;

  // One frame `dt` seconds after the last, the pointer at (x, y) with the primary button held or not.
  void frame(float x, float y, bool down, const std::function<void()>& draw, float dt = 1.0f / 60) {
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = dt;
    io.MousePos = {x, y};
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("chrome-rig", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    draw();
    ImGui::End();
    ImGui::Render();
  }
};

}  // namespace tarnel_fe::chrome_testing
