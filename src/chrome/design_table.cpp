// The design table sheet: the table's text in a multi-line editor in the sheet frame, Apply (⌘⏎) and Cancel.
#include "tarnel_fe/chrome/design_table.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/licences.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::chrome::design_table {
namespace {

// ⌘⏎ of this frame, taken from the input so that no control sees it (the editor would end its edit).
bool take_cmd_return() {
  // Needs to run before any control reads the keys in this frame. Without the modifier nothing is
  // changed, so a plain return still reaches the editor.
  ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl) return false;
  bool pressed = false;
  for (const ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
    const int index = io.KeyMap[key];
    // An unmapped key has a negative index, which must not be used on the arrays.
    if (index < 0 || index >= IM_ARRAYSIZE(io.KeysDown)) continue;
    // Repeat is off, so holding the keys doesn't apply again and again.
    if (ImGui::IsKeyPressed(index, false)) pressed = true;
    if (io.KeysDown[index]) {
      // Clearing the state together with a duration of -1 makes the key look up to later readers.
      // This is also done for a key that was already held.
      io.KeysDown[index] = false;
      io.KeysDownDuration[index] = -1.0f;
    }
  }
  // The editor would type the line feed that the same press sent as text.
  if (pressed) io.InputQueueCharacters.resize(0);
  return pressed;
}

}  // namespace

// With no table open it returns before the keys are touched, so the shortcut stays available to
// others.
void show(ImGuiContext& ctx, state::AppState& app) {
  if (!app.open_design_table) return;
  ImGui::SetCurrentContext(&ctx);
  // Taken before the editor is drawn, but acted on after it, so that the action carries the text
  // as the editor left it in this frame.
  const bool applied_by_key = take_cmd_return();
  const theme::Palette& p = theme::dark_now() ? theme::DARK : theme::LIGHT;
  const layout::Rect content = controls::begin_layer("design-table", 0);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  const layout::Rect s = licences::sheet_rect(content);
  status::tooltip::surface(ctx, s);
  const licences::Areas areas = licences::sheet(painter, content, s, "Design table", p);
  const theme::Galley line = theme::galley_wrapped(
      painter, "A row per configuration, a column per parameter \u00b7 an empty cell keeps the design's own value",
      theme::SANS_13_16_400, p[theme::Role::text_muted], areas.body.width());
  line.paint(painter, {areas.body.x0, areas.body.y0});
  const float top = areas.body.y0 + line.size[1] + 8.0f;
  // The floor of 64 keeps the editor usable, and its size positive, when the sheet is very small.
  const float width = std::max(64.0f, areas.body.width()), height = std::max(64.0f, areas.body.y1 - top);
  ImGui::SetCursorScreenPos({areas.body.x0, top});
  ImGui::BeginChild("design-table-text", {width, height}, false);
  ImFont* font = theme::baked_font(theme::MONO_12_16_400.family(), 12);
  // The font may be missing, and the push and the pop use the same test to stay balanced.
  if (font != nullptr) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(p[theme::Role::text]));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, viewport::renderer::imgui_colour(p[theme::Role::field]));
  // Edits the string inside the app state directly, so the text lasts from frame to frame and
  // needs no copying back.
  ImGui::InputTextMultiline("##design-table-field", &*app.open_design_table, {width, height});
  ImGui::PopStyleColor(2);
  if (font != nullptr) ImGui::PopFont();
  ImGui::EndChild();
  const licences::FootClick apply =
      licences::foot_button(painter, areas.foot, {"design-table-apply", "Apply", "\u2318\u23ce", true}, p, 0.0f);
  // The last argument is the distance from the foot's right edge: with that edge at 600 and Apply
  // starting at 520, Cancel is set 88 in, which leaves a gap of 8.
  const licences::FootClick cancel = licences::foot_button(painter, areas.foot, {"design-table-cancel", "Cancel", "esc", false},
                                                           p, areas.foot.x1 - apply.rect.x0 + 8.0f);
  // Covers the whole area so that clicks beside the controls are absorbed. It comes last because
  // ImGui gives the hover to the first item that claims it; placed earlier, it would take the
  // clicks meant for Apply and Cancel.
  controls::interact(content, "design-table-scrim");
  ImGui::End();
  // Applying wins if both happen in one frame. The sheet isn't closed here: either way an action
  // is queued.
  if (applied_by_key || apply.clicked) {
    app.queue_action(state::action::ApplyDesignTable{*app.open_design_table});
  } else if (cancel.clicked) {
    app.queue_action(state::action::CloseOverlay{});
  }
}

}  // namespace tarnel_fe::chrome::design_table
