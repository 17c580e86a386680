// A GUI toolkit context for the front end's benchmarks: 1440 × 900, the light theme installed and the
// built-in fonts' atlas built; destroyed with the object.
#pragma once

#include <imgui.h>

#include "tarnel_fe/theme/toolkit.hpp"

namespace tarnel_fe::bench_support {

struct ToolkitBench {
  ImGuiContext* ctx = nullptr;
  ToolkitBench() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1440, 900};
    io.DeltaTime = 1.0f / 60;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    theme::install(*ctx, theme::ThemeChoice::Light);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~ToolkitBench() { ImGui::DestroyContext(ctx); }
  ToolkitBench(const ToolkitBench&) = delete;
  ToolkitBench& operator=(const ToolkitBench&) = delete;
  // One frame with the pointer at (x, y) and the wheel turned by `wheel`, `draw` inside a window over the display.
  template <class Draw>
  void frame(float x, float y, float wheel, const Draw& draw) {
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {x, y};
    io.MouseWheel = wheel;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    draw();
    ImGui::End();
    ImGui::Render();
  }
};

}  // namespace tarnel_fe::bench_support
