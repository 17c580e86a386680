// The drop target: files dropped on the window go into the assembly in front, one insert each; anywhere
// else each gets a notice saying where files go. While items hover over an assembly, the view is outlined
// and a chip names the first one.
#include <imgui.h>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/insert.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files/act.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::chrome::drop {

namespace {

namespace ac = state::action;

// A front document isn't enough: its id must also be in app.assemblies. With no document in front
// the answer is false, so callers need no null check of their own.
bool assembly_in_front(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return doc != nullptr && app.assemblies.contains(doc->id);
}

}  // namespace

// The front document is tested once, so the whole batch goes one way. An item without a path is
// skipped when an assembly is in front, but still gets its notice elsewhere, with name_of given an
// empty string.
std::vector<ac::Action> dropped(const state::AppState& app, std::span<const std::optional<std::string>> paths) {
  std::vector<ac::Action> out;
  const bool assembly = assembly_in_front(app);
  for (const auto& path : paths) {
    if (assembly) {
      if (path) out.push_back(ac::File{state::files::act::ImportFile{*path}});
    } else {
      out.push_back(ac::Toast{engine::files::name_of(path.value_or("")) +
                              " \u00b7 a file dropped here goes into an open assembly; File \u203a Open\u2026 opens "
                              "designs and assemblies"});
    }
  }
  return out;
}

// The path's file name wins over the media text, which stands in when the first item has no path.
std::optional<std::string> chip_text(std::span<const Hovering> hovering) {
  if (hovering.empty()) return std::nullopt;
  const auto& first = hovering.front();
  return first.path ? engine::files::name_of(*first.path) : first.media;
}

void paint(theme::Painter& painter, const layout::Rect& view, std::span<const Hovering> hovering,
           std::optional<std::pair<float, float>> pointer, const theme::Palette& p,
           const viewport::renderer::Palette& chips) {
  const auto text = chip_text(hovering);
  if (!text) return;
  painter.stroke_rect({view.x0 + 1, view.y0 + 1, view.x1 - 1, view.y1 - 1}, 6, 2, p[theme::Role::focus]);
  // Without a pointer the chip hangs from the middle of the view: for a view from 0,0 to 800,600
  // it is placed at 414, 314.
  const auto [x, y] = pointer.value_or(std::pair{(view.x0 + view.x1) / 2, (view.y0 + view.y1) / 2});
  (void)viewport::renderer::named_chip(painter, {}, std::nullopt, *text, false, chips, x + 14, y + 14);
}

void show(ImGuiContext& ctx, app::Cx& cx) {
  ImGui::SetCurrentContext(&ctx);
  // Drops are handled before the hover test, since a drop can arrive with nothing hovering. The
  // list is cleared afterwards so the next frame doesn't queue the same files again.
  for (auto& a : dropped(cx.app, cx.frame.dropped)) cx.app.queue_action(std::move(a));
  if (!cx.frame.dropped.empty()) cx.frame.repaint = true;
  cx.frame.dropped.clear();
  // This return has to come before begin_layer, because the End at the bottom pairs with it.
  if (cx.frame.hovering.empty() || !assembly_in_front(cx.app)) return;
  std::vector<Hovering> hovering;
  for (const auto& [path, media] : cx.frame.hovering) hovering.push_back(Hovering{path, media});
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  (void)controls::begin_layer("drop-target", ImGuiWindowFlags_NoInputs);
  // The painter draws into the current window's list, so it can't be made before the layer is
  // begun.
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  const ImVec2 at = ImGui::GetIO().MousePos;
  std::optional<std::pair<float, float>> pointer;
  if (ImGui::IsMousePosValid(&at)) pointer = std::pair{at.x, at.y};
  paint(painter, cx.bench.canvas, hovering, pointer, p, cx.palette);
  ImGui::End();
}

}  // namespace tarnel_fe::chrome::drop
