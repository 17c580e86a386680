// The pointer's hover handed to the canvas while it draws, under a sibling area that spans it.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include "tarnel_fe/layout.hpp"

namespace tarnel_fe::app {

// A sibling area of the root that spans the whole canvas (the tab row's) lies over it in the toolkit's order and
// so takes the pointer's hover: while the canvas draws, with the pointer over it, the hover is the canvas's, so
// that the toolkit items it draws (the dimension chips) take presses; it is the other area's again after.
class CanvasHover {
 public:
  CanvasHover(bool over, const layout::Rect& area) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr || g->CurrentWindow == nullptr || !over) return;
    ImGuiWindow* canvas = g->CurrentWindow;
    ImGuiWindow* hovered = g->HoveredWindow;
    if (hovered == nullptr || hovered == canvas || hovered->RootWindow != canvas->RootWindow) return;
    const ImRect r = hovered->Rect();
    if (!(r.Min.x <= area.x0 && r.Min.y <= area.y0 && r.Max.x >= area.x1 && r.Max.y >= area.y1)) return;
    g_ = g;
    before_ = hovered;
    g->HoveredWindow = canvas;
  }
  ~CanvasHover() {
    if (g_ != nullptr) g_->HoveredWindow = before_;
  }
  CanvasHover(const CanvasHover&) = delete;
  CanvasHover& operator=(const CanvasHover&) = delete;

 private:
  ImGuiContext* g_ = nullptr;
  ImGuiWindow* before_ = nullptr;
};

}  // namespace tarnel_fe::app
