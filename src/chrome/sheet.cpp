// The file sheet's card: scrim, title and body, the name field, the rows with their ticks and links, the
// buttons, and the one answer of the frame.
#include "tarnel_fe/chrome/sheet.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/props/fields/value.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::chrome::sheet {
namespace {

namespace files = state::files;
using theme::Role;

// Serves as the empty field's hint, as the text of the refusal and so as the tooltip on the
// refused button. It is a plain char pointer because InputTextWithHint wants a terminated string.
constexpr const char* kRefusal = "Type a name";
constexpr std::string_view kChange = "Change\u2026";

bool in_window() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  return g != nullptr && g->CurrentWindow != nullptr;
}

// The name field's editor: typed "/", ":" and "\" turn into "-", control characters are dropped, and the
// caret goes after the last character when the field takes the keyboard.
struct EditCall {
  bool to_end = false;
};

// For a typed character, returning 1 drops it and 0 keeps what is in EventChar: "a/b" goes in as
// "a-b", and a tab is lost.
int edit_callback(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
    const ImWchar c = data->EventChar;
    if (c == '/' || c == ':' || c == '\\') data->EventChar = '-';
    return c < 0x20 || c == 0x7F ? 1 : 0;
  }
  auto* call = static_cast<EditCall*>(data->UserData);
  if (call != nullptr && data->EventFlag == ImGuiInputTextFlags_CallbackAlways && call->to_end) {
    // Caret and both selection ends go to the text's length in bytes, so nothing stays selected.
    // The flag is then cleared, or a further call with the same EditCall would pull the caret back
    // again.
    data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
    call->to_end = false;
  }
  return 0;
}

// The field's editor inside its box; true when Return was pressed in it.
bool name_editor(const layout::Rect& inner, std::string& text, const theme::Palette& p, bool had) {
  // Whenever it is not the focused widget, the field takes the keyboard back, once no other control is held
  // (a button pressed keeps its press until released).
  const bool take = !had && ImGui::GetActiveID() == 0;
  EditCall call{take};
  // SetKeyboardFocusHere(0) aims at the next widget submitted, so no other widget may come between
  // it and the field.
  if (take) {
    ImGui::SetCursorScreenPos({inner.x0, inner.y0});
    ImGui::SetKeyboardFocusHere(0);
  }
  ImFont* font = theme::baked_font(theme::SANS_13_16_400.family(), 13);
  if (font != nullptr) ImGui::PushFont(font);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max(0.0f, (inner.height() - ImGui::GetFontSize()) / 2)});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(p[Role::text]));
  // ImGui draws the hint in its disabled text colour, which is why that one is set as well.
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, viewport::renderer::imgui_colour(p[Role::text_muted]));
  ImGui::SetCursorScreenPos({inner.x0, inner.y0});
  ImGui::SetNextItemWidth(std::max(1.0f, inner.width()));
  const bool entered = ImGui::InputTextWithHint(
      "##name", kRefusal, &text,
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_CallbackCharFilter,
      edit_callback, &call);
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
  if (font != nullptr) ImGui::PopFont();
  return entered;
}

// A button whose choice is a Note counts as refused; draw uses this one test for its look, its
// tooltip and the click it still answers.
bool is_refusal(const files::Choice& c) { return std::holds_alternative<files::choice::Note>(c); }

}  // namespace

// Looks at the extension of the last path part, in upper or lower case: "a/Lid.STEP" gives no
// icon, "rig.asm" gives m-assembly, "lid." and ".step" give m-part, since a leading dot does not
// start an extension. Having no icon also moves the row's label 20 to the left in draw.
std::optional<std::string> row_glyph(std::string_view label) {
  std::string_view last = label;
  if (const auto slash = last.find_last_of('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
  if (last.empty() || last == "." || last == "..") return "m-part";
  const auto dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "m-part";
  std::string ext(last.substr(dot + 1));
  // tolower is undefined for negative values other than EOF, which a plain char can hold in
  // non-ASCII text, hence the cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "step" || ext == "stp") return std::nullopt;
  if (ext == "asm") return "m-assembly";
  return "m-part";
}

float card_width(float window_width) { return std::min(window_width - 48.0f, 420.0f); }

// Leaves the sheet as it is and hands back the changed name and one answer. A control handled
// later overwrites an earlier answer, so a clicked button wins over Return in the name field.
Drawn draw(theme::Painter& painter, const Place& place, const files::Sheet& sheet, bool enter, bool dark) {
  const bool live = in_window();
  const theme::Palette& p = dark ? theme::DARK : theme::LIGHT;
  const auto& vp = viewport::renderer::palette_of(dark);
  Drawn out;
  const float w = card_width(place.window.width()), c = w - 40.0f;
  // Title, body and the card's height.
  const theme::Galley title = theme::galley_wrapped(painter, sheet.title, theme::SANS_13_16_600, p[Role::text], c);
  const theme::Galley body = theme::galley_wrapped(painter, sheet.text, theme::SANS_13_18_400, p[Role::text_muted], c);
  const float title_h = sheet.title.empty() ? 0.0f : title.size[1], body_h = sheet.text.empty() ? 0.0f : body.size[1];
  // Must equal the steps taken while painting, as the buttons hang from the card's bottom. A title
  // 16 high and a body 36 high give 140; a name field adds 42 and two rows add 62, so 244 with
  // both.
  float height = 20.0f + title_h + 6.0f + body_h + 14.0f + 28.0f + 20.0f;
  if (sheet.name_field) height += 14.0f + 28.0f;
  if (!sheet.rows.empty()) height += 14.0f + 24.0f * static_cast<float>(sheet.rows.size());
  // Centred on the working area, while the scrim and the click guard cover the whole window.
  const float mid = (place.working.x0 + place.working.x1) / 2;
  const layout::Rect card{mid - w / 2, place.toolbar_bottom + 8.0f, mid + w / 2, place.toolbar_bottom + 8.0f + height};
  out.card = card;
  // Scrim and modality: the whole window is one widget, so nothing below takes a click.
  if (live) status::tooltip::surface(*ImGui::GetCurrentContext(), card);
  painter.fill_rect(place.window, 0.0f, p[Role::scrim]);
  theme::paint_elevation(painter, card, p.elevation(4), 16.0f);
  painter.fill_rect(card, 16.0f, p[Role::card]);
  const float left = card.x0 + 20.0f, right = left + c;
  title.paint(painter, {left, card.y0 + 20.0f});
  body.paint(painter, {left, card.y0 + 20.0f + title_h + 6.0f});
  float y = card.y0 + 20.0f + title_h + 6.0f + body_h;
  std::optional<files::Choice> answer;
  // The name field and the usable name.
  bool empty_name = false;
  if (sheet.name_field) {
    y += 14.0f;
    const layout::Rect box{left, y, right, y + 28.0f};
    y += 28.0f;
    std::string text = *sheet.name_field;
    bool entered = enter;
    if (live) {
      // name_editor must run inside this scope: the id of "##name" asked for here then equals the
      // one its input gets, and had tells truly whether the field is focused.
      ImGui::PushID("sheet-name-field");
      const bool had = ImGui::GetActiveID() == ImGui::GetID("##name");
      const layout::Rect inner = props::fields::field_box(painter, box, false, had, p);
      entered = name_editor(inner, text, p, had) || entered;
      ImGui::PopID();
    } else {
      const layout::Rect inner = props::fields::field_box(painter, box, false, false, p);
      const bool hint = text.empty();
      const theme::Galley g = theme::galley(painter, hint ? std::string_view(kRefusal) : std::string_view(text),
                                            theme::SANS_13_16_400, p[hint ? Role::text_muted : Role::text]);
      g.paint(painter, {inner.x0, (inner.y0 + inner.y1 - g.size[1]) / 2});
    }
    // The name goes back only if it differs from the sheet's own, which includes a change made by
    // file_safe alone. Whether it is usable is judged on design_name's result, so text that is not
    // empty can still count as an empty name.
    text = engine::files::file_safe(text);
    if (text != *sheet.name_field) out.name = text;
    empty_name = engine::files::design_name(text).empty();
    // Return stands for the last button. With an empty name it answers the refusal in place of
    // that button's choice.
    if (entered && !sheet.buttons.empty()) {
      answer = empty_name ? files::Choice{files::choice::Note{kRefusal}} : sheet.buttons.back().second;
    }
  }
  // Rows.
  if (!sheet.rows.empty()) {
    y += 14.0f;
    float label_col = 0.0f, detail_col = 0.0f;
    for (const files::SheetRow& row : sheet.rows) {
      // The lead is 24 for the tick plus 20 for an icon if there is one. All rows are measured
      // before the first is drawn, so that their columns line up.
      const float lead = row_glyph(row.title) ? 44.0f : 24.0f;
      label_col = std::max(label_col, lead + painter.text_size(row.title, theme::SANS_13_16_500)[0] + 6.0f);
      detail_col = std::max(detail_col, painter.text_size(row.state, theme::SANS_12_15_400)[0] + 6.0f);
    }
    // With c at 380 the label column stays between 144.4 and 228 and the detail column at 95 or
    // less, so at least 57 is left for the place and the link. A measured 90 becomes 144.4.
    label_col = std::clamp(label_col, 0.38f * c, 0.6f * c);
    detail_col = std::min(detail_col, 0.25f * c);
    for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
      const files::SheetRow& row = sheet.rows[i];
      const layout::Rect rect{left, y, right, y + 24.0f};
      const float cy = y + 12.0f;
      // The rows share the names "sheet-tick", "sheet-change" and "sheet-row", so the index is
      // what keeps their ids apart.
      if (live) ImGui::PushID(static_cast<int>(i));
      const controls::Response tick =
          props::fields::check(painter, {left, y, left + 24.0f, y + 24.0f}, "sheet-tick", "", row.checked, true, vp);
      if (tick.clicked) answer = files::choice::ToggleRow{i};
      const std::optional<std::string> glyph = row_glyph(row.title);
      if (glyph) painter.icon(*glyph, {left + 24.0f, cy - 8.0f, left + 40.0f, cy + 8.0f}, p[Role::text_muted], p[Role::card]);
      const float shift = glyph ? 20.0f : 0.0f;
      // Takes off again what the measuring loop added: in a column of 150, a title with an icon
      // gets 150 - 24 - 6 - 20 = 100.
      const theme::Galley label = controls::elided_keeping_end(painter, row.title, theme::SANS_13_16_500, p[Role::text],
                                                               label_col - 24.0f - 6.0f - shift);
      label.paint(painter, {left + 24.0f + shift, cy - label.size[1] / 2});
      const theme::Galley detail = controls::elide(painter, row.state, theme::SANS_12_15_400, p[Role::text_muted], false,
                                                   detail_col);
      detail.paint(painter, {left + label_col, cy - detail.size[1] / 2});
      float note_end = right;
      if (row.change) {
        const theme::V2 size = painter.text_size(kChange, theme::SANS_12_15_400);
        const layout::Rect link{right - size[0] - 2.0f, cy - size[1] / 2 - 2.0f, right + 2.0f, cy + size[1] / 2 + 2.0f};
        const controls::Response r = controls::interact(link, "sheet-change");
        painter.text(right - size[0], cy - size[1] / 2, kChange, theme::SANS_12_15_400,
                     r.hovered ? p[Role::text] : p[Role::accent_fill]);
        if (r.clicked) answer = files::choice::ChangeRow{i};
        note_end = right - size[0] - 6.0f;
      }
      const float note_left = left + label_col + detail_col;
      // The place gets what remains before the link, and is left out when the columns and the link
      // use up the line.
      if (!row.place.empty() && note_end > note_left) {
        const theme::Galley note = controls::elide(painter, row.place, theme::SANS_12_15_400, p[Role::text_muted], false,
                                                   note_end - note_left);
        note.paint(painter, {note_left, cy - note.size[1] / 2});
      }
      // The whole row after its tick and link, which take their own clicks first.
      const controls::Response whole = controls::interact(rect, "sheet-row");
      if (row.locked && whole.hovered) status::tooltip::show(whole, {row.title, *row.locked, std::nullopt}, p);
      if (whole.clicked) answer = files::choice::ToggleRow{i};
      if (live) ImGui::PopID();
      y += 24.0f;
    }
    painter.fill_rect({left, y, right, y + 1.0f}, 0.0f, p[Role::line]);
  }
  // Buttons, on one line 20 above the card's bottom.
  const float bottom = card.y1 - 20.0f, top = bottom - 28.0f;
  if (sheet.extra) {
    const float bw = painter.text_size(sheet.extra->first, theme::SANS_13_16_500)[0] + 20.0f;
    const controls::Response r = controls::push_button(painter, {left, top, left + bw, bottom}, "sheet-" + sheet.extra->first,
                                                       sheet.extra->first, std::nullopt, false, std::nullopt, p);
    if (r.clicked) answer = sheet.extra->second;
  }
  float x = right;
  // Runs from the last button to the first, placing them from the right edge inwards. Testing k
  // before the decrement lets the unsigned index stop after 0 and makes an empty list draw
  // nothing.
  for (std::size_t k = sheet.buttons.size(); k-- > 0;) {
    const auto& [label, own] = sheet.buttons[k];
    const bool last = k + 1 == sheet.buttons.size();
    const std::optional<std::string_view> key = last ? std::optional<std::string_view>("\u23ce") : std::nullopt;
    files::Choice choice = own;
    // Only the last button is turned into a refusal by an empty name; the others keep their own
    // choice, so the sheet can still be answered. The copy in choice leaves the sheet's button
    // unchanged.
    if (last && sheet.name_field && empty_name) choice = files::choice::Note{kRefusal};
    const bool refused = is_refusal(choice);
    if (last) out.refused = refused;
    const controls::Size size = controls::push_width(painter, label, key);
    const layout::Rect rect{x - size.width, top, x, bottom};
    const controls::Response r = controls::push_button(painter, rect, "sheet-" + label, label, key, last,
                                                       refused ? std::optional<theme::Rgba8>(p[Role::card]) : std::nullopt, p);
    // std::get throws if another alternative is held; refused has already shown that this one is a
    // Note.
    if (refused && r.hovered) status::tooltip::show(r, {label, std::get<files::choice::Note>(choice).text, std::nullopt}, p);
    // A disabled button takes no click of its own; the refusal still answers one.
    const bool clicked = r.clicked || (refused && r.hovered && live && ImGui::IsMouseReleased(0));
    if (clicked) answer = choice;
    // With right at 400 and widths of 80 and 60, the last button spans 320 to 400 and the one
    // before it 254 to 314.
    x -= size.width + 6.0f;
  }
  // Modality: the rest of the window is one widget, after the card's own, so nothing below takes a click.
  if (live) controls::interact(place.window, "save-sheet-scrim");
  out.answer = std::move(answer);
  return out;
}

layout::Rect show(ImGuiContext& ctx, app::Cx& cx, bool enter) {
  if (!cx.app.files.sheet) return {};
  ImGui::SetCurrentContext(&ctx);
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  // Copied, so that draw works on a sheet that stays the same while the state's own name_field is
  // written below.
  const files::Sheet sheet = *cx.app.files.sheet;
  const layout::Rect window = controls::begin_layer("save-sheet", 0);
  // Over the panels drawn before it; the file panel drawn after comes over it.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  const layout::Bench& b = cx.bench;
  // The wider reach of rail and navigator bounds the working area: with edges at 48 and 300 in a
  // window from 0 to 1300, the card centres on 800.
  const float nav_right = std::max(b.rail.x1, b.navigator.x1);
  const Place place{window, {nav_right, window.y0, window.x1, window.y1}, b.top_bar.y1};
  Drawn drawn = draw(painter, place, sheet, enter, cx.dark);
  ImGui::End();
  // The name is stored before the choice is queued, so the choice is handled with the name typed
  // in that same frame.
  if (drawn.name && cx.app.files.sheet) cx.app.files.sheet->name_field = std::move(*drawn.name);
  if (drawn.answer) cx.app.queue_action(state::action::Action{state::action::File{files::act::SheetChoice{*drawn.answer}}});
  return drawn.card;
}

}  // namespace tarnel_fe::chrome::sheet
