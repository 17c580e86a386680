// The canvas: the frame's pointer, wheel and keys handed to the viewport's entry.
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "ombric_render/gpu.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/app/canvas_hover.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/navigator/start.hpp"
#include "tarnel_fe/sketch/pointer.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/imgui_panel.hpp"

namespace tarnel_fe::app {
namespace {

// Said once when the GPU view is lost mid-run.
constexpr std::string_view GPU_LOST_NOTICE = "The 3D view lost its GPU context \u00b7 it is painted in software now";

// Squared points a press may travel and still count as a click.
constexpr float CLICK_SLOP_SQ = 16.0f;

viewport::CanvasInput canvas_input(const Frame& frame, const layout::Rect& area, bool tree_keys) {
  const ImGuiIO& io = ImGui::GetIO();
  viewport::CanvasInput in;
  if (ImGui::IsMousePosValid()) in.pointer = std::array<float, 2>{io.MousePos.x, io.MousePos.y};
  // The toolkit's buttons: 0 primary, 1 secondary, 2 middle.
  constexpr std::array<int, 3> TOOLKIT_BUTTON = {0, 1, 2};
  for (std::size_t b = 0; b < 3; ++b) {
    in.down[b] = io.MouseDown[TOOLKIT_BUTTON[b]];
    in.pressed[b] = ImGui::IsMouseClicked(TOOLKIT_BUTTON[b]);
    in.released[b] = ImGui::IsMouseReleased(TOOLKIT_BUTTON[b]);
  }
  if (ImGui::IsMousePosValid(&io.MousePosPrev)) {
    in.dx = io.MouseDelta.x;
    in.dy = io.MouseDelta.y;
  }
  in.mods = frame.input.held;
  if (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f)
    in.wheels.push_back(viewport::wheel_from_scroll(io.MouseWheelH, io.MouseWheel, in.mods));
  // Panels later in the root (the tab row's area spans the whole content) lie over the canvas as sibling
  // areas: the canvas is hovered when the pointer is over its rectangle inside the root, not over a popup or
  // another window.
  in.hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows) &&
               ImGui::IsMouseHoveringRect({area.x0, area.y0}, {area.x1, area.y1}, false);
  in.clicked = in.hovered && in.released[0] && io.MouseDragMaxDistanceSqr[0] < CLICK_SLOP_SQ;
  in.click_count = static_cast<std::uint8_t>(std::min<int>(io.MouseClickedLastCount[0], 255));
  in.secondary_clicked = in.hovered && in.released[1] && io.MouseDragMaxDistanceSqr[1] < CLICK_SLOP_SQ;
  in.middle_double = in.hovered && in.released[2] && io.MouseClickedLastCount[2] == 2;
  // The model tree keeps ↑ and ↓ while it has the keyboard.
  in.keyboard_taken = io.WantTextInput || ImGui::IsAnyItemActive() || tree_keys;
  return in;
}

// The window's render state is lost (its context cannot be made current, or the driver reset it): the canvas
// paints in software from now on, and says so once.
void lose_render_state(TnApp& app, Cx& cx, std::optional<ombric_render::gpu::Device::Current>& current) {
  current.reset();
  app.render = {};
  cx.gpu = nullptr;
  app.state.toast(std::string(GPU_LOST_NOTICE));
  cx.frame.repaint = true;
}

// The right-hand region the card stands in while it shows (stored by the card this frame or last): the
// canvas's edges and the window's width class, from which the fits work out the card's left edge.
std::optional<viewport::CardRegion> card_region(const Cx& cx) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (ctx == nullptr || !props::card_rect(*ctx)) return std::nullopt;
  return viewport::CardRegion{cx.bench.canvas.x0, cx.bench.canvas.x1, cx.bench.width_class};
}

}  // namespace

void canvas(TnApp& app, const layout::Rect& area, Cx& cx) {
  state::document::Document* doc = app.state.front_doc();
  if (doc == nullptr) return;
  if (app.panels.viewport && !doc->model.sheet) {
    app.panels.viewport(area, cx);
    return;
  }
  // The window's render state: its device current while the canvas draws, the window's context again after.
  std::optional<ombric_render::gpu::Device::Current> current;
  std::optional<viewport::gpu::ImGuiPanel> panel;
  std::optional<viewport::GpuState> lent;
  if (cx.gpu != nullptr) {
    current.emplace(*cx.gpu->device);
    if (!current->ok()) lose_render_state(app, cx, current);
  }
  if (cx.gpu != nullptr) {
    panel.emplace(*ImGui::GetWindowDrawList(), ImGui::GetIO().DisplayFramebufferScale.x, cx.dark);
    lent.emplace(viewport::GpuState{*cx.gpu->view, *panel, *cx.gpu->device, cx.gpu->assembly});
  }
  viewport::CanvasInput input = canvas_input(cx.frame, area, app.state.nav_state.tree_focused);
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f,
                                           cx.dark ? theme::DARK : theme::LIGHT);
  // The frame's keys as the router left them.
  viewport::Region region{painter, input, app.gui.input, app.canvas_memory, cx.palette, app.state.now,
                          ImGui::GetIO().DeltaTime, lent ? &*lent : nullptr, card_region(cx), false, {}, {}, {}, {},
                          &app.gui, std::nullopt};
  const ImGuiViewport* shown = ImGui::GetMainViewport();
  region.window = layout::Rect{shown->WorkPos.x, shown->WorkPos.y, shown->WorkPos.x + shown->WorkSize.x,
                               shown->WorkPos.y + shown->WorkSize.y};
  region.colours = cx.dark ? &theme::DARK : &theme::LIGHT;
  region.esc_taken = [&app] { return keys::esc_taken(app.gui); };
  region.claim_esc = [&app] { keys::claim_esc(app.gui); };
  region.hover = [&](const std::optional<ombric_core::selection::item::Item>& item) { cx.hover(item); };
  region.layers = cx.layers;
  region.layer_count = cx.layer_count;
  region.context = ImGui::GetCurrentContext();
  Cx here{cx.frame, cx.app, cx.bench, cx.palette, painter, cx.dark, cx.hovered,
          cx.gpu, cx.chrome, cx.layers, cx.layer_count};
  region.start_page = [&](const layout::Rect& rect) {
    navigator::start::show(*ImGui::GetCurrentContext(), rect, here, app.canvas_memory);
  };
  region.start_keys = [&] { navigator::start::arrows(*ImGui::GetCurrentContext(), here, app.gui.input); };
  {
    const CanvasHover hover(input.hovered, area);
    viewport::show(region, area, app.state);
  }
  if (region.cursor) {
    switch (*region.cursor) {
      case viewport::Cursor::Grab: cx.frame.cursor = Cursor::Grab; break;
      case viewport::Cursor::ResizeLeftRight: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW); break;
      case viewport::Cursor::Crosshair: cx.frame.cursor = Cursor::Crosshair; break;
    }
  }
  if (region.repaint || (panel && panel->repaint_asked())) cx.frame.repaint = true;
  sooner(cx.frame.repaint_after, sketch::draw::take_repaint(*ImGui::GetCurrentContext()));
  sooner(cx.frame.repaint_after, region.repaint_after);
}

}  // namespace tarnel_fe::app
