// What the GPU bridge paints through in the window: the viewport image and the vertex dots on a Dear ImGui draw
// list, the toolkit's pixel density and the theme of the frame.
#pragma once

#include <imgui.h>

#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::viewport::gpu {

class ImGuiPanel final : public Panel {
 public:
  ImGuiPanel(ImDrawList& list, float pixels_per_point, bool dark) : list_(list), ppp_(pixels_per_point), dark_(dark) {}

  float pixels_per_point() const override { return ppp_; }
  bool dark() const override { return dark_; }
  // The texture is a GL name of a context that shares with the toolkit's.
  void image(std::uint32_t texture, const layout::Rect& rect) override;
  void dot(float x, float y, float radius, ombric_core::tokens::Rgba8 fill, ombric_core::tokens::Rgba8 line,
           float line_width) override;
  void repaint() override { repaint_ = true; }
  // Another frame was asked for.
  bool repaint_asked() const { return repaint_; }

 private:
  ImDrawList& list_;
  float ppp_ = 1.0f;
  bool dark_ = false;
  bool repaint_ = false;
};

}  // namespace tarnel_fe::viewport::gpu
