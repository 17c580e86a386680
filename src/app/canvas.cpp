// The canvas: the front document's drawing sheet with its pill and framing, else the 3D view's panel.
#include <imgui.h>

#include <algorithm>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/sheet.hpp"

namespace tarnel_fe::app {
namespace {

namespace sh = viewport::sheet;

// Room kept around a framed box: a margin on every side and the pill's band at the bottom.
constexpr float FRAME_MARGIN = 24;
constexpr float PILL_BAND = 56;

// Frames a paper box: the camera's target is the paper point at the canvas centre, its height the visible
// paper height in mm.
void frame_box(viewport::nav::Camera& camera, const layout::Rect& area, const sh::PaperBox& box) {
  const float bw = std::max(box.x1 - box.x0, 1.0f), bh = std::max(box.y1 - box.y0, 1.0f);
  const float s = std::max(std::min((area.width() - 2 * FRAME_MARGIN) / bw,
                                    (area.height() - 2 * FRAME_MARGIN - PILL_BAND) / bh),
                           0.01f);
  camera.height = area.height() / s;
  // The box's centre sits half the pill's band above the canvas centre.
  camera.target = {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2 - PILL_BAND / 2 / s, 0};
}

}  // namespace

void canvas(TnApp& app, const layout::Rect& area, Cx& cx) {
  state::document::Document* doc = app.state.front_doc();
  if (doc == nullptr || !doc->model.sheet) {
    if (app.panels.viewport) app.panels.viewport(area, cx);
    return;
  }
  const model::Sheet& sheet = *doc->model.sheet;
  SheetFraming& framing = app.sheets[doc->id];
  auto& camera = doc->camera;
  const sh::PaperBox paper{0, 0, sheet.paper[0], sheet.paper[1]};
  if (!framing.framed || !(camera.height > 0)) {
    frame_box(camera, area, paper);
    framing = {true, true};
  }
  const sh::PaperMap map{area, {camera.target.x, camera.target.y}, area.height() / camera.height};
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f);
  sh::paint(painter, map, sheet, *doc, cx.palette);

  // The pointer over a view hovers its feature row.
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  if (ImGui::IsWindowHovered() && ImGui::IsMousePosValid()) {
    std::optional<ombric_core::selection::item::Item> over;
    const float px = map.centre[0] + (mouse.x - (area.x0 + area.x1) / 2) / map.scale;
    const float py = map.centre[1] - (mouse.y - (area.y0 + area.y1) / 2) / map.scale;
    for (const auto& view : sheet.views) {
      const sh::PaperBox b = sh::view_bounds(view);
      if (px < b.x0 || px > b.x1 || py < b.y0 || py > b.y1) continue;
      for (std::size_t i = 0; i < doc->model.features.size(); ++i) {
        const auto& f = doc->model.features[i];
        if (f.kind == model::FeatureKind::View && f.name == view.name) {
          over = ombric_core::selection::item::Item{ombric_core::selection::item::Item::Feature{i}};
          break;
        }
      }
      if (over) break;
    }
    cx.hover(over);
  }

  const sh::PillAction action = sh::pill(painter, area, camera, sheet, framing.fitted, cx.palette);
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, sh::PillAction::Fit>) {
          frame_box(camera, area, paper);
          framing.fitted = true;
        } else if constexpr (std::is_same_v<A, sh::PillAction::ActualSize>) {
          camera.height = area.height() / sh::PX_PER_MM;
          framing.fitted = false;
        } else if constexpr (std::is_same_v<A, sh::PillAction::TitleBlock>) {
          frame_box(camera, area, sh::title_block_box(sheet.paper[0], sheet.paper[1]));
          framing.fitted = false;
        } else if constexpr (std::is_same_v<A, sh::PillAction::View>) {
          if (a.index < sheet.views.size()) frame_box(camera, area, sh::view_bounds(sheet.views[a.index]));
          framing.fitted = false;
        } else if constexpr (std::is_same_v<A, sh::PillAction::Zoom>) {
          camera.height = std::clamp(camera.height / a.factor, 1.0f, 1e5f);
          framing.fitted = false;
        }
      },
      action.value);
  if (!std::holds_alternative<sh::PillAction::Nothing>(action.value)) cx.frame.repaint = true;
}

}  // namespace tarnel_fe::app
