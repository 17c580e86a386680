// The about sheet: the version and build, and how designs are kept, in the sheet frame.
#include "tarnel_fe/chrome/about.hpp"

#include <imgui.h>

#include <algorithm>
#include <string_view>

#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/licences.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::chrome::about {

namespace data {
std::string_view commit();
}

std::string build_id() { return std::string(data::commit()); }

std::vector<std::string> lines() {
  return {"Version 0.1.0 \u00b7 build " + build_id(),
          "Designs are files you save where you choose. Unsaved work is kept for you until you save it or close it."};
}

float sheet_bottom(float top, float usual_bottom, float lines_height) {
  return std::min(usual_bottom, top + lines_height + 132.0f);
}

void show(ImGuiContext& ctx, state::AppState& app) {
  if (!app.ui.about_sheet) return;
  ImGui::SetCurrentContext(&ctx);
  const theme::Palette& p = theme::dark_now() ? theme::DARK : theme::LIGHT;
  // This opens an ImGui window, so each path from here on has to reach the End below.
  const layout::Rect content = controls::begin_layer("about", 0);
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  layout::Rect s = licences::sheet_rect(content);
  std::vector<theme::Galley> laid;
  float height = 0.0f;
  // The lines are laid out before anything is drawn, because their total height decides the
  // sheet's bottom edge. The same galleys are painted once the frame is there.
  for (const std::string& line : lines()) {
    laid.push_back(theme::galley_wrapped(painter, line, theme::SANS_13_16_400, p[theme::Role::text], s.width() - 48.0f));
    height += laid.back().size[1];
  }
  s.y1 = sheet_bottom(s.y0, s.y1, height);
  status::tooltip::surface(ctx, s);
  const licences::Areas areas = licences::sheet(painter, content, s, "About OMBRIC", p);
  float y = areas.body.y0;
  for (const theme::Galley& g : laid) {
    g.paint(painter, {areas.body.x0, y});
    y += g.size[1];
  }
  const licences::FootClick done = licences::foot_button(painter, areas.foot, {"about-done", "Done", "\u23ce", false}, p, 0.0f);
  ImGui::End();
  // Closing goes through the action queue, and the flag that shows the sheet isn't touched here.
  if (done.clicked) app.queue_action(state::action::CloseOverlay{});
}

}  // namespace tarnel_fe::chrome::about
