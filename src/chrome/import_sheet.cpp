// The STEP import sheet's card: its texts from the import record, its rows and buttons, and the import
// actions they make, queued after the frame.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <utility>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/front.hpp"
#include "tarnel_fe/chrome/import.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/labs.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::chrome::import {

namespace {

namespace ai = state::asm_import;
namespace ac = state::action;
using theme::Role;

constexpr float kRow = 28, kMargin = 20, kLabels = 120;

ai::ImportAction act(std::uint8_t code, std::string text = {}, bool on = false) {
  return ai::ImportAction{code, std::move(text), on};
}

// A radio: a ring, filled when chosen, and its label; true when clicked.
bool radio(theme::Painter& painter, float x, float y, std::string_view id, std::string_view label, bool chosen,
           const theme::Palette& p) {
  const theme::V2 size = painter.text_size(label, theme::SANS_13_16_400);
  const layout::Rect r{x, y, x + 22 + size[0], y + kRow};
  const auto response = controls::interact(r, id);
  const float cy = y + kRow / 2;
  painter.ring(x + 8, cy, 7, 1, p[response.hovered ? Role::accent : Role::line_strong]);
  if (chosen) painter.disc(x + 8, cy, 4, p[Role::accent]);
  painter.text(x + 22, cy - size[1] / 2, label, theme::SANS_13_16_400, p[Role::text]);
  return response.clicked;
}

}  // namespace

float card_width(float content_width) { return std::min(content_width - 48, 560.0f); }

float card_height(std::optional<float> guard_height, std::size_t stages) {
  const float top = guard_height ? *guard_height + 360 : 322;
  return top + 28 * static_cast<float>(stages) + 123;
}

std::string unit_text(const Importing& r) {
  std::string tag = r.guard < ai::kNoUnit                          ? "(suggested)"
                    : r.read.unit < ai::kNoUnit && r.unit == r.read.unit ? "(from the file)"
                                                                       : "(chosen)";
  return std::string(ai::unit_name(r.unit)) + " " + tag;
}

std::string size_text(const Importing& r) {
  std::string out = r.size(r.unit);
  if (r.guard < ai::kNoUnit) out += "   (was " + r.size(r.guard) + ")";
  return out;
}

std::string contents(const Importing& r) {
  std::size_t faces = 0;
  for (const auto& solid : r.read.solids) faces += solid.faces.size();
  const std::size_t n = r.read.solids.size();
  return std::to_string(n) + (n == 1 ? " part" : " parts") + " \u00b7 " + std::to_string(faces) + " faces";
}

std::vector<ai::Stage> shown_stages(const Importing& r, bool labs) {
  auto out = r.stages();
  if (!labs) std::erase_if(out, [](const ai::Stage& s) { return s.note && state::labs::is_later(*s.note); });
  return out;
}

std::optional<std::string> field(const layout::Rect& rect, std::string_view id, const std::string& text,
                                 const theme::Palette& p) {
  ImDrawList& list = *ImGui::GetWindowDrawList();
  viewport::renderer::ImGuiPainter painter(list, *ImGui::GetFont(), 1.0f, p);
  painter.fill_rect(rect, 6, p[Role::field]);
  painter.stroke_rect(rect, 6, 1, p[Role::line_strong]);
  std::string edited = text;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(p[Role::text]));
  ImGui::SetCursorScreenPos({rect.x0 + 6, rect.y0 + 4});
  ImGui::SetNextItemWidth(std::max(1.0f, rect.width() - 12));
  const std::string label = "##" + std::string(id);
  ImGui::InputText(label.c_str(), &edited);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  if (edited == text) return std::nullopt;
  return edited;
}

void show(ImGuiContext& ctx, app::Cx& cx) {
  ImGui::SetCurrentContext(&ctx);
  state::AppState& app = cx.app;
  if (!ai::import_sheet(app)) return;
  const Importing& r = *app.importing;
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const ImGuiIO& io = ImGui::GetIO();
  const float w = card_width(io.DisplaySize.x);
  const float inner = w - 2 * kMargin;
  const auto stages = shown_stages(r, app.labs);
  const auto guard = r.guard_sentence();
  // The warning's height is known only once laid out; a first painter on the root lays it out.
  std::optional<theme::Galley> warning;
  if (guard) warning = theme::galley_wrapped(cx.painter, *guard, theme::SANS_13_16_400, p[Role::warning], w - 160);
  const float h = card_height(warning ? std::optional(warning->size[1]) : std::nullopt, stages.size());
  const layout::Rect& centre = cx.bench.canvas;
  const float x0 = (centre.x0 + centre.x1 - w) / 2, y0 = cx.bench.tab_row.y1 + 8;
  const layout::Rect card{x0, y0, x0 + w, y0 + h};
  std::vector<ai::ImportAction> actions;
  controls::begin_front("import-sheet", card, ImGuiWindowFlags_NoScrollWithMouse);
  ImDrawList& list = *ImGui::GetWindowDrawList();
  list.PushClipRect({0, 0}, {io.DisplaySize.x, io.DisplaySize.y}, false);
  viewport::renderer::ImGuiPainter painter(list, *ImGui::GetFont(), 1.0f, p);
  theme::paint_elevation(painter, card, p.elevation(4), 16);
  painter.fill_rect(card, 16, p[Role::card]);
  const float left = x0 + kMargin, value = left + kLabels, right = card.x1 - kMargin;
  const float value_w = right - value;
  {
    const std::string title = r.title();
    const theme::V2 size = painter.text_size(title, theme::SANS_13_16_600);
    painter.text((card.x0 + card.x1 - size[0]) / 2, y0 + 28 - size[1] / 2, title, theme::SANS_13_16_600, p[Role::text]);
  }
  float y = y0 + 46;
  const auto label = [&](std::string_view text, float top) {
    const theme::V2 size = painter.text_size(text, theme::SANS_12_15_400);
    painter.text(left, top + (kRow - size[1]) / 2, text, theme::SANS_12_15_400, p[Role::text_muted]);
  };
  const auto value_text = [&](std::string_view text, float x, float top) {
    const theme::V2 size = painter.text_size(text, theme::SANS_13_16_400);
    painter.text(x, top + (kRow - size[1]) / 2, text, theme::SANS_13_16_400, p[Role::text]);
  };
  // Name.
  label("Name", y);
  const float name_right = value + value_w / 2;
  if (auto typed = field({value, y + 2, name_right, y + 26}, "import-name", r.name, p)) {
    actions.push_back(act(ai::kSetName, std::move(*typed)));
  }
  {
    const std::string from = r.from_file();
    const theme::V2 size = painter.text_size(from, theme::SANS_11_14_400);
    painter.text(name_right + 8, y + (kRow - size[1]) / 2, from, theme::SANS_11_14_400, p[Role::text_muted]);
  }
  y += kRow;
  // Units.
  label("Units", y);
  if (warning) {
    warning->paint(painter, {value, y + 4});
    const float by = y + 4 + warning->size[1] + 10;
    const std::string unit = unit_text(r);
    const auto first = controls::push_width(painter, unit, "\u23ce");
    if (controls::push_button(painter, {value, by, value + first.width, by + 28}, "import-suggested", unit, "\u23ce",
                              true, std::nullopt, p)
            .clicked)
      actions.push_back(act(ai::kKeepUnit));
    const std::string keep = r.keep_declared().value_or("");
    const auto second = controls::push_width(painter, keep, std::nullopt);
    const float kx = value + first.width + 6;
    if (controls::push_button(painter, {kx, by, kx + second.width, by + 28}, "import-keep-unit", keep, std::nullopt,
                              false, std::nullopt, p)
            .clicked)
      actions.push_back(act(ai::kKeepDeclared));
    y += warning->size[1] + 14 + kRow;
  } else {
    value_text(unit_text(r), value, y);
    const std::string_view change = "Change\u2026";
    const theme::V2 size = painter.text_size(change, theme::SANS_13_16_400);
    const layout::Rect link{right - size[0], y, right, y + kRow};
    const auto response = controls::interact(link, "import-link Change\u2026");
    painter.text(link.x0, y + (kRow - size[1]) / 2, change, theme::SANS_13_16_400,
                 p[response.hovered ? Role::text : Role::accent_fill]);
    if (response.clicked) actions.push_back(act(ai::kNextUnit));
  }
  y += kRow;
  label("Size", y);
  value_text(size_text(r), value, y);
  y += kRow;
  label("Contents", y);
  value_text(contents(r), value, y);
  y += kRow;
  // Keep.
  label("Keep", y);
  if (radio(painter, value, y, "import-copy", "Copy beside the assembly (when you save it)", r.keep_copy, p))
    actions.push_back(act(ai::kSetKeepCopy, {}, true));
  y += kRow;
  painter.text(value + 22, y, "Keeps the original path for Replace with newer file\u2026", theme::SANS_11_14_400,
               p[Role::text_muted]);
  y += 18;
  if (radio(painter, value, y, "import-link", "Link to the file where it is", !r.keep_copy, p))
    actions.push_back(act(ai::kSetKeepCopy, {}, false));
  y += kRow;
  // Make.
  label("Make", y);
  if (radio(painter, value, y, "import-buy", "Buy", r.bought, p)) actions.push_back(act(ai::kSetBought, {}, true));
  if (radio(painter, value + value_w / 2, y, "import-make", "Make", !r.bought, p))
    actions.push_back(act(ai::kSetBought, {}, false));
  y += kRow;
  // Vendor and part number.
  label("Vendor", y);
  const float vendor_w = (value_w - 16) / 2 - 60;
  if (auto typed = field({value, y + 2, value + vendor_w, y + 26}, "import-vendor", r.vendor, p))
    actions.push_back(act(ai::kSetVendor, std::move(*typed)));
  const float part_x = value + vendor_w + 16;
  {
    const theme::V2 size = painter.text_size("Part no.", theme::SANS_12_15_400);
    painter.text(part_x, y + (kRow - size[1]) / 2, "Part no.", theme::SANS_12_15_400, p[Role::text_muted]);
  }
  if (auto typed = field({part_x + 60, y + 2, right, y + 26}, "import-part-no", r.part_number, p))
    actions.push_back(act(ai::kSetPartNumber, std::move(*typed)));
  // The check.
  const float rule = y + 38;
  painter.fill_rect({left, rule, right, rule + 1}, 0, p[Role::line]);
  y = rule + 10;
  painter.text(left, y, "CHECKING THE GEOMETRY", theme::SANS_11_14_400, p[Role::text_muted]);
  y += 20;
  const auto running = r.running();
  if (running) painter.text(left, y, running->first, theme::SANS_11_14_400, p[Role::text_muted]);
  y += 18;
  painter.fill_rect({left, y, left + inner, y + 4}, 2, p[Role::hover]);
  const float fraction = running ? std::clamp(running->second, 0.0f, 1.0f) : 1.0f;
  painter.fill_rect({left, y, left + inner * fraction, y + 4}, 2, p[Role::progress]);
  y += 10;
  for (const auto& stage : stages) {
    const std::string_view glyph = stage.done ? "\u2713" : "\u25cc";
    const theme::V2 g = painter.text_size(glyph, theme::SANS_13_16_400);
    painter.text(left + 8, y + (kRow - g[1]) / 2, glyph, theme::SANS_13_16_400,
                 p[stage.done ? Role::ok : Role::stale]);
    value_text(stage.text + (stage.note ? " \u00b7 " + *stage.note : std::string()), left + 32, y);
    y += kRow;
  }
  // The bottom row.
  const float foot = card.y1 - kMargin - 28;
  painter.fill_rect({left, foot - 12, right, foot - 11}, 0, p[Role::line]);
  {
    const theme::V2 size = painter.text_size("Checking continues after import.", theme::SANS_11_14_400);
    painter.text(left, foot + (28 - size[1]) / 2, "Checking continues after import.", theme::SANS_11_14_400,
                 p[Role::text_muted]);
  }
  const std::optional<std::string_view> go_key = warning ? std::nullopt : std::optional<std::string_view>("\u23ce");
  const auto go = controls::push_width(painter, "Import", go_key);
  const layout::Rect go_rect{right - go.width, foot, right, foot + 28};
  if (controls::push_button(painter, go_rect, "import-go", "Import", go_key, true, std::nullopt, p).clicked)
    actions.push_back(act(ai::kImportNow));
  const auto cancel = controls::push_width(painter, "Cancel", "esc");
  const layout::Rect cancel_rect{go_rect.x0 - 6 - cancel.width, foot, go_rect.x0 - 6, foot + 28};
  if (controls::push_button(painter, cancel_rect, "import-cancel", "Cancel", "esc", false, std::nullopt, p).clicked)
    actions.push_back(act(ai::kClose));
  list.PopClipRect();
  ImGui::End();
  if (!actions.empty()) cx.frame.repaint = true;
  for (auto& a : actions) app.queue_action(ac::Import{std::move(a)});
}

}  // namespace tarnel_fe::chrome::import
