// The GPU bridge's panel over a Dear ImGui draw list.
#include "tarnel_fe/viewport/imgui_panel.hpp"

#include <cstdint>

#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::viewport::gpu {

void ImGuiPanel::image(std::uint32_t texture, const layout::Rect& rect) {
  // The image is opaque: drawn without the toolkit's tint.
  list_.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), {rect.x0, rect.y0},
                 {rect.x1, rect.y1}, {0.0f, 0.0f}, {1.0f, 1.0f}, IM_COL32_WHITE);
}

void ImGuiPanel::dot(float x, float y, float radius, ombric_core::tokens::Rgba8 fill, ombric_core::tokens::Rgba8 line,
                     float line_width) {
  list_.AddCircleFilled({x, y}, radius, renderer::imgui_colour(fill), 12);
  if (line_width > 0.0f) list_.AddCircle({x, y}, radius, renderer::imgui_colour(line), 12, line_width);
}

}  // namespace tarnel_fe::viewport::gpu
