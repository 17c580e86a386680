// The sheet's pill: framing chips, the views, zoom steps and the zoom readout, under the canvas.
#include <imgui.h>

#include <string>
#include <vector>

#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/sheet.hpp"

namespace tarnel_fe::viewport::sheet {

// Lays the chips out in one centred row near the canvas's bottom edge and returns the action of
// the chip pressed in this frame. The caller carries it out.
PillAction pill(renderer::Painter& painter, const layout::Rect& canvas, const nav::Camera& camera,
                const model::Sheet& sheet, bool fit_current, const renderer::Palette& palette) {
  constexpr renderer::TypeStyle PILL_TEXT{12, 15, 400, theme::Face::Numeric};
  struct Chip {
    std::string text;
    PillAction action;
    float width = 0;
  };
  std::vector<Chip> chips;
  chips.push_back({"Fit", {PillAction::Fit{}}});
  chips.push_back({"1:1", {PillAction::ActualSize{}}});
  chips.push_back({"Title block", {PillAction::TitleBlock{}}});
  for (std::size_t i = 0; i < sheet.views.size(); ++i) chips.push_back({sheet.views[i].name, {PillAction::View{i}}});
  // 0.8 and 1.25 are reciprocals, so one step out and one step in restore the zoom unless a limit
  // was hit.
  chips.push_back({"\u2212", {PillAction::Zoom{0.8f}}});
  chips.push_back({zoom_readout(canvas.height(), camera.height), {PillAction::Nothing{}}});
  chips.push_back({"+", {PillAction::Zoom{1.25f}}});
  float total = 0;
  for (Chip& c : chips) {
    // Eight points of padding on either side, matching the text offset used when drawing. All
    // widths are needed before the row can be centred.
    c.width = painter.text_size(c.text, PILL_TEXT)[0] + 16;
    total += c.width;
  }
  const float pw = total + 4, cx = (canvas.x0 + canvas.x1) / 2, cy = canvas.y1 - 26;
  const layout::Rect body{cx - pw / 2, cy - 14, cx + pw / 2, cy + 14};
  painter.elevation(body, 6, 6);
  painter.fill_rect(body, 6, renderer::premultiplied(palette.pill));
  PillAction out;
  float x = body.x0 + 2;
  ImGui::PushID("sheet-pill");
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const Chip& c = chips[i];
    const layout::Rect r{x, body.y0 + 2, x + c.width, body.y0 + 26};
    x += c.width;
    // Relies on the readout being pushed second to last: with three views there are nine chips and
    // it is index 7. It gets no button, so it neither hovers nor clicks.
    const bool readout = i + 2 == chips.size();
    bool hovered = false;
    if (!readout) {
      // The index keeps the buttons apart, as they all share the label "chip" and views may share
      // a name.
      ImGui::PushID(static_cast<int>(i));
      ImGui::SetCursorScreenPos({r.x0, r.y0});
      if (ImGui::InvisibleButton("chip", {r.width(), r.height()})) out = c.action;
      hovered = ImGui::IsItemHovered();
      ImGui::PopID();
    }
    if (hovered) painter.fill_rect(r, 4, renderer::premultiplied(palette.chip_hover));
    // Hover takes precedence over the accent that marks a current fit on the first chip.
    const renderer::Colour ink = hovered ? palette.ink : (i == 0 && fit_current ? palette.handle_accent : palette.ink_muted);
    const renderer::V2 ts = painter.text_size(c.text, PILL_TEXT);
    painter.text(r.x0 + 8, r.y0 + (r.height() - ts[1]) / 2, c.text, PILL_TEXT, renderer::premultiplied(ink));
  }
  ImGui::PopID();
  return out;
}

}  // namespace tarnel_fe::viewport::sheet
