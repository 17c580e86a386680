// The value field's frame: its caption, the box at rest with its step arrows, the editor with the parameter
// picker, the scrub handle over the caption, and the framed boxes other text fields share.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/props/fields/value.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::props::fields {

namespace {

using theme::Role;

// The theme's slot of `field_active` (a selected value box), which has no role name of its own.
constexpr std::size_t VF_FIELD_ACTIVE_SLOT = 10;

// This style and the mono one share a line height of 16, so the editor can change between them as
// the text changes while the tint behind names keeps its height.
constexpr theme::TypeStyle VF_VALUE{13, 16, 400, theme::Face::Numeric};
constexpr theme::TypeStyle VF_MONO{12, 16, 400, theme::Face::Mono};
constexpr theme::TypeStyle VF_NOTE{11, 14, 400, theme::Face::Numeric};
constexpr theme::TypeStyle VF_PICK_NAME{12, 16, 400, theme::Face::Mono};
constexpr theme::TypeStyle VF_CAP{10, 12, 600, theme::Face::Numeric};

// The ids of one field: the pair ("tn-insp-field", key) on the toolkit's id stack.
struct VfIds {
  // Notes in on whether there was a window to push to. Without one nothing is pushed, and the
  // destructor has nothing to pop.
  explicit VfIds(std::string_view key) : on(ImGui::GetCurrentContext() != nullptr && ImGui::GetCurrentContext()->CurrentWindow != nullptr) {
    if (!on) return;
    ImGui::PushID("tn-insp-field");
    ImGui::PushID(key.data(), key.data() + key.size());
  }
  ~VfIds() {
    if (!on) return;
    // Two pops answer the two pushes of the constructor.
    ImGui::PopID();
    ImGui::PopID();
  }
  bool on = false;
  VfIds(const VfIds&) = delete;
  VfIds& operator=(const VfIds&) = delete;
};

// Asked before registering controls: where it is false their responses keep their defaults, and
// the boxes are still painted.
bool vf_in_window() {
  ImGuiContext* g = ImGui::GetCurrentContext();
  return g != nullptr && g->CurrentWindow != nullptr;
}

// The first unused press of the key whose modifiers pass: marked used; its modifiers. Every further such press
// of the frame is taken too (one press counts).
template <class Match>
std::optional<keys::Mods> vf_take(keys::Input& input, keys::Key key, const Match& match) {
  std::optional<keys::Mods> first;
  for (keys::Event& e : input.events) {
    // Presses already used are passed over, so the order of the calls in editor() decides who gets
    // a key: what the picker takes is gone when the field looks for it.
    if (e.used || e.kind != keys::Event::Kind::Press || e.key != key || !match(e.mods)) continue;
    e.used = true;
    if (!first) first = e.mods;
  }
  return first;
}

// Shift and Alt are let through on purpose of the callers: Shift turns Tab backwards, and both are
// passed on to step_of for the arrow keys.
bool vf_plain_mods(const keys::Mods& m) { return !m.cmd && !m.ctrl; }
bool vf_cmd_mods(const keys::Mods& m) { return m.cmd && !m.ctrl; }

void vf_outline_ring(theme::Painter& painter, const layout::Rect& rect, const theme::Palette& palette) {
  // Seen from the original rectangle, the halo covers 1 to 2 outside it and the focus ring 2 to 4,
  // so they touch but do not overlap.
  const layout::Rect grown{rect.x0 - 1, rect.y0 - 1, rect.x1 + 1, rect.y1 + 1};
  // Outside the grown edge: the halo 1 wide, then the focus ring 2 wide.
  painter.stroke_rect({grown.x0 - 0.5f, grown.y0 - 0.5f, grown.x1 + 0.5f, grown.y1 + 0.5f}, 6.5f, 1.0f,
                      palette[Role::faint]);
  painter.stroke_rect({grown.x0 - 2.0f, grown.y0 - 2.0f, grown.x1 + 2.0f, grown.y1 + 2.0f}, 8.0f, 2.0f,
                      palette[Role::focus]);
}

// A rectangle outlined inside its edge.
void vf_inner_outline(theme::Painter& painter, const layout::Rect& rect, float radius, float width,
                      theme::Rgba8 colour) {
  // The path is moved in by half the stroke, and the radius shrinks by as much so that the outer
  // corner keeps the radius asked for: radius 5 and width 1.5 give an inset of 0.75 and a radius
  // of 4.25.
  const float h = width / 2;
  painter.stroke_rect({rect.x0 + h, rect.y0 + h, rect.x1 - h, rect.y1 - h}, std::max(0.0f, radius - h), width,
                      colour);
}

// A layout job painted on one line from x, centred on cy: each section after the last, names on their tint.
float vf_paint_job(theme::Painter& painter, const Job& job, float x, float cy) {
  for (const Section& s : job.sections) {
    const theme::V2 size = painter.text_size(s.text, s.style);
    // The tint goes down before its section's text and sticks out 1 at either side; x itself moves
    // on by the bare text width, so tints do not spread the sections apart.
    if (s.background) painter.fill_rect({x - 1, cy - s.style.line / 2, x + size[0] + 1, cy + s.style.line / 2}, 3,
                                        *s.background);
    painter.text(x, cy - size[1] / 2, s.text, s.style, s.colour);
    x += size[0];
  }
  return x;
}

// Adds up the same section widths that vf_paint_job advances by, so a caller can tell beforehand
// whether the job fits its room.
float vf_job_width(theme::Painter& painter, const Job& job) {
  float w = 0;
  for (const Section& s : job.sections) w += s.text.empty() ? 0 : painter.text_size(s.text, s.style)[0];
  return w;
}

// The caption: right-aligned in the label style, a star and the formula mark to its left.
void vf_paint_under(theme::Painter& painter, const UnderLine& line, float left, float top, float right,
                    const theme::Palette& palette) {
  // Wrapped to the width between left and right, which is held at 0 or more, in the error colour
  // or the muted one. The text passes through unmarked first, because the whole galley has a
  // single colour.
  const theme::Galley g = theme::galley_wrapped(painter, unmarked(line.text), VF_NOTE,
                                                line.error ? palette[Role::error] : palette[Role::text_muted],
                                                std::max(0.0f, right - left));
  g.paint(painter, {left, top + 4});
}

void vf_font_push(const theme::TypeStyle& style, bool& pushed) {
  ImFont* font = theme::baked_font(style.family(), style.size);
  // The caller pops the font just when pushed comes back true; where no baked font is found, the
  // current one stays in use.
  pushed = font != nullptr;
  if (pushed) ImGui::PushFont(font);
}

// Under the open editor's text, each of the scope's names on its tint, where the editor lays out its glyphs:
// measured in the editor's font from the start of its text area, shifted by its scroll while it is active.
void vf_name_tints(theme::Painter& painter, const std::string& text, const theme::TypeStyle& style,
                   const std::vector<std::string>& names, const layout::Rect& area, ImGuiID text_id,
                   theme::Rgba8 tint) {
  if (names.empty() || text.empty()) return;
  // The job serves for its split into sections and their backgrounds; its text is not painted
  // here, so the tint can stand in for the text colour.
  const Job job = text_job(text, style, tint, names, tint);
  const ImGuiContext& g = *GImGui;
  // The toolkit keeps one shared text state for the active editor, so its scroll counts here only
  // if both the active id and that state belong to this field.
  const bool scrolled = text_id != 0 && g.ActiveId == text_id && g.InputTextState.ID == text_id;
  float x = area.x0 - (scrolled ? g.InputTextState.ScrollX : 0.0f);
  const float cy = (area.y0 + area.y1) / 2;
  for (const Section& section : job.sections) {
    // Unrounded, as the editor advances its glyphs.
    const float w = ImGui::GetFont()
                        ->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, section.text.data(),
                                        section.text.data() + section.text.size())
                        .x;
    if (section.background) {
      // Cut to the text area, so a name scrolled partly out of view does not spill its tint over
      // the box's edge or the key cap; one wholly outside is skipped.
      const float x0 = std::max(area.x0, x - 1), x1 = std::min(area.x1, x + w + 1);
      if (x1 > x0) painter.fill_rect({x0, cy - style.line / 2, x1, cy + style.line / 2}, 3, *section.background);
    }
    x += w;
  }
}

// What the text editor's callback is to do this frame.
struct VfEditCall {
  // Text to put into the toolkit's own buffer. While an editor is active it works on that copy, so
  // changing the caller's string alone would not show.
  std::optional<std::string> replace;
  bool select_all = false;
  bool to_end = false;
  // Set once the callback has run, which tells editor() that a requested selection was carried out
  // and need not be asked for again.
  bool applied = false;
};

int vf_edit_callback(ImGuiInputTextCallbackData* data) {
  auto* call = static_cast<VfEditCall*>(data->UserData);
  if (call == nullptr || data->EventFlag != ImGuiInputTextFlags_CallbackAlways) return 0;
  if (call->replace) {
    // The old text is deleted and the new inserted through the callback's own methods, which keep
    // its length and cursor in step. The request is then cleared so that it is carried out once.
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, call->replace->data(), call->replace->data() + call->replace->size());
    call->replace.reset();
  }
  // Comes after the replacement, so the selection or caret uses the new text's length. A request
  // to select everything wins over one to move the caret to the end.
  if (call->select_all) {
    data->SelectionStart = 0;
    data->SelectionEnd = data->CursorPos = data->BufTextLen;
  } else if (call->to_end) {
    data->SelectionStart = data->SelectionEnd = data->CursorPos = data->BufTextLen;
  }
  call->applied = true;
  return 0;
}

// Gives up the keyboard focus when the text editor holds it.
void vf_release_focus(ImGuiID text_id) {
  // Checks the id first, so another control that is active keeps its hold.
  if (text_id != 0 && ImGui::GetActiveID() == text_id) ImGui::ClearActiveID();
}

// The picker's panel under the box: the row clicked, if any.
std::optional<std::size_t> vf_picker_panel(theme::Painter& painter, const layout::Rect& box, const Picker& picker,
                                           std::size_t pick, const theme::Palette& palette) {
  // The panel is 280 wide and lines up with the box's right edge, whatever the box's width. Three
  // rows make it 28 × 3 + 4 = 88 high.
  const float left = box.x1 - 280, top = box.y1 + 2;
  const layout::Rect panel{left, top, left + 280, top + 28 * float(picker.rows.size()) + 4};
  // Painted on the foreground layer, over the card's edges and the panels after it.
  std::optional<viewport::renderer::ImGuiPainter> front;
  // With no context there is no foreground layer, and the panel is painted with the caller's
  // painter.
  if (ImGui::GetCurrentContext() != nullptr)
    front.emplace(*ImGui::GetForegroundDrawList(), *ImGui::GetFont(), painter.pixels_per_point(), palette);
  theme::Painter& layer = front ? static_cast<theme::Painter&>(*front) : painter;
  theme::paint_elevation(layer, panel, palette.elevation(3), 12);
  layer.fill_rect(panel, 12, palette[Role::card]);
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < picker.rows.size(); ++i) {
    const PickerRow& row = picker.rows[i];
    const layout::Rect r{left, top + 2 + 28 * float(i), panel.x1, top + 30 + 28 * float(i)};
    // The rows share the name "row"; the index pushed after the common id tells them apart.
    ImGui::PushID("tn-param-pick");
    ImGui::PushID(static_cast<int>(i));
    const chrome::controls::Response res = chrome::controls::interact(r, "row");
    ImGui::PopID();
    ImGui::PopID();
    // The row chosen by the arrow keys and the one under the mouse get the same tint, so two rows
    // can be lit at once.
    if (i == pick || res.hovered) layer.fill_rect({r.x0 + 2, r.y0, r.x1 - 2, r.y1}, 6, palette[Role::hover]);
    const float cy = (r.y0 + r.y1) / 2;
    if (row.key_mark) star_mark(layer, palette[Role::text_muted], left + 12, cy);
    layer.text(left + 24, cy - VF_PICK_NAME.line / 2, row.name, VF_PICK_NAME, palette[Role::text]);
    if (!row.value.empty()) {
      const float w = layer.text_size(row.value, VF_VALUE)[0];
      // Placed from its measured width so that it ends 8 before the panel's right edge.
      layer.text(r.x1 - 8 - w, cy - VF_VALUE.line / 2, row.value, VF_VALUE, palette[Role::text_muted]);
    }
    // Noted without leaving the loop, so the rows below are still painted.
    if (res.clicked) clicked = i;
  }
  return clicked;
}

// True for empty text too, so an empty editor gets the numeric style. Malformed UTF-8 makes it
// false.
bool vf_all_numeric(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = base::utf8_decode(text, i);
    if (!c) return false;
    const char32_t cp = c->cp;
    // Both the keyboard's hyphen and the true minus sign U+2212 count as part of a number.
    if (!((cp >= '0' && cp <= '9') || cp == ' ' || cp == '.' || cp == '-' || cp == U'\u2212')) return false;
    i += c->length;
  }
  return true;
}

// Lengths take the unit set in sketch_mode, angles the degree sign. Other kinds get an empty text,
// and since every string ends with an empty one, the ending test in editor_style then passes.
std::string_view vf_unit_text(expr::Kind kind) {
  if (kind == expr::Kind::Angle) return "\u00b0";
  if (kind != expr::Kind::Length) return {};
  switch (ombric_core::sketch_mode::LENGTH) {
    case ombric_part::feature::LengthUnit::Centimeter:
      return "cm";
    case ombric_part::feature::LengthUnit::Meter:
      return "m";
    case ombric_part::feature::LengthUnit::Inch:
      return "in";
    case ombric_part::feature::LengthUnit::Millimeter:
      break;
  }
  return "mm";
}

}  // namespace

// Chooses numeric or mono from the text as it stands, so the style can change while typing. For an
// angle, "45" and "45°" are numeric: the second ends in its unit and the degree sign is no letter.
// "a°" holds a letter and turns mono.
theme::TypeStyle editor_style(std::string_view text, expr::Kind kind) {
  if (vf_all_numeric(text)) return VF_VALUE;
  const std::string_view t = base::trim(text);
  if (!t.ends_with(vf_unit_text(kind))) return VF_MONO;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = base::utf8_decode(text, i);
    if (!c || u_isUAlphabetic(static_cast<UChar32>(c->cp))) return VF_MONO;
    i += c->length;
  }
  return VF_VALUE;
}

// ---- small painters ----

layout::Rect field_box(theme::Painter& painter, const layout::Rect& rect, bool invalid, bool focused,
                       const theme::Palette& palette) {
  // Fills first and then outlines inside the edge. An invalid box gets the error line in place of
  // both the normal line and the focus ring, even when focused is set.
  painter.fill_rect(rect, 5, palette[Role::field]);
  if (invalid) {
    vf_inner_outline(painter, rect, 5, 1.5f, palette[Role::error_line]);
  } else {
    vf_inner_outline(painter, rect, 5, 1.0f, palette[Role::line_strong]);
    if (focused) vf_outline_ring(painter, rect, palette);
  }
  // The area left for text: 6 in from the left, 4 from the right, at full height.
  return {rect.x0 + 6, rect.y0, rect.x1 - 4, rect.y1};
}

// A box that reports hover and click and changes nothing itself; what a click leads to is up to
// the caller. Outside a window it is painted with both reported as false.
BoxResponse param_value(Ui& ui, const layout::Rect& rect, std::string_view id, std::string_view text, bool selected,
                        const theme::Palette& palette) {
  BoxResponse out;
  if (vf_in_window()) {
    ImGui::PushID(id.data(), id.data() + id.size());
    const chrome::controls::Response r = chrome::controls::interact(rect, "value");
    ImGui::PopID();
    out = {r.hovered, r.clicked};
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  }
  // Hover goes before selection, so a selected box under the mouse shows the hover fill.
  const theme::Rgba8 fill = out.hovered ? palette[Role::hover]
                            : selected  ? palette.slot(VF_FIELD_ACTIVE_SLOT)
                                        : palette[Role::field];
  ui.painter.fill_rect(rect, 5, fill);
  vf_inner_outline(ui.painter, rect, 5, 1.0f, palette[Role::line_strong]);
  const float cy = (rect.y0 + rect.y1) / 2;
  ui.painter.text(rect.x0 + 6, cy - VF_VALUE.line / 2, text, VF_VALUE, palette[Role::text]);
  return out;
}

// ---- at rest ----

std::optional<FieldOut> rest_box(Ui& ui, const layout::Rect& rect, const ValueSpec& spec, bool caption_hot,
                                 const Scope& scope, FieldMem& fields, const theme::Palette& palette) {
  theme::Painter& painter = ui.painter;
  const bool editable = !spec.read_only;
  // A formula gets no step arrows: a step commits a bare number with no binding, which would take
  // the formula's place.
  const bool arrows = editable && !spec.formula;
  const float cy = (rect.y0 + rect.y1) / 2;
  // Ends where the arrows' area begins, so a click either opens the editor or steps the value, not
  // both.
  const layout::Rect box_area{rect.x0, rect.y0, rect.x1 - 16, rect.y1};
  const layout::Rect arrow_area{rect.x1 - 16, cy - 10, rect.x1 - 4, cy + 10};
  chrome::controls::Response box, steps;
  if (vf_in_window()) {
    VfIds ids(spec.key);
    // A read-only field is still registered, because its hover is needed for the tooltip of a
    // formula that is cut short.
    box = chrome::controls::interact(box_area, "box", editable);
    if (arrows) steps = chrome::controls::interact(arrow_area, "steps");
  }
  const theme::Rgba8 main = editable ? palette[Role::text] : palette[Role::text_faint];
  const theme::Rgba8 second = editable ? palette[Role::text_muted] : palette[Role::text_faint];
  if (editable) {
    painter.fill_rect(rect, 5, palette[Role::field]);
    vf_inner_outline(painter, rect, 5, 1.0f, palette[Role::line_strong]);
    if (box.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  } else {
    vf_inner_outline(painter, rect, 5, 1.0f, palette[Role::line]);
  }
  const float x0 = rect.x0 + 6, x1 = rect.x1 - 4;
  if (!spec.formula) {
    vf_paint_job(painter, value_job(spec.kind, main, second, spec.value), x0, cy);
  } else {
    // The result is placed first, against the right edge, and the formula gets the rest. In a box
    // 120 wide with a result 30 wide, the result starts at 86 and the formula has 86 - 4 - 6 = 76.
    const std::string result = "= " + expr::with_unit(spec.kind, spec.value);
    const float rw = painter.text_size(result, VF_VALUE)[0];
    const float xr = x1 - rw;
    painter.text(xr, cy - VF_VALUE.line / 2, result, VF_VALUE, second);
    const float room = xr - 4 - x0;
    const std::vector<std::string> names = Scope::names(scope);
    const Job job = text_job(*spec.formula, VF_MONO, main, names, palette[Role::hover]);
    // A formula too long for its room is cut and loses the tints on its names; hovering the box
    // then shows it whole with its result.
    if (vf_job_width(painter, job) > room) {
      if (box.hovered) ImGui::SetTooltip("%s", (*spec.formula + " = " + expr::with_unit(spec.kind, spec.value)).c_str());
      const theme::Galley cut = clipped(painter, *spec.formula, VF_MONO, main, room);
      cut.paint(painter, {x0, cy - cut.size[1] / 2});
    } else {
      vf_paint_job(painter, job, x0, cy);
    }
  }
  // This governs the painting only; the arrows' area was registered above and takes clicks however
  // it is drawn.
  if (arrows && (box.hovered || steps.hovered || caption_hot)) {
    const theme::Rgba8 c = steps.hovered ? palette[Role::text] : palette[Role::text_muted];
    const float ax = (arrow_area.x0 + arrow_area.x1) / 2, ay = cy;
    const theme::V2 up[3] = {{ax - 2.5f, ay - 2}, {ax, ay - 4.5f}, {ax + 2.5f, ay - 2}};
    const theme::V2 down[3] = {{ax - 2.5f, ay + 2}, {ax, ay + 4.5f}, {ax + 2.5f, ay + 2}};
    painter.polyline(up, false, 1.5f, c);
    painter.polyline(down, false, 1.5f, c);
  }
  // The half in which the button went down decides the direction, not where the mouse is at
  // release. Without a valid press position the step goes up.
  if (steps.clicked) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool has_press = ImGui::IsMousePosValid(&io.MouseClickedPos[0]);
    const bool up = !has_press || io.MouseClickedPos[0].y < cy;
    const keys::Mods& held = ui.gui.input.held;
    const double step = step_of(spec.kind, held.shift, held.alt);
    // Put on the grid after the step is added, so an off-grid value lands on it with the first
    // click.
    const double value = on_grid(spec.kind, spec.value + (up ? step : -step));
    ui.gui.typed_waits = true;
    // The old value travels with the new one, and the empty binding marks a plain number.
    return Commit{std::nullopt, value, spec.value, false};
  }
  // This starts the edit in fields and returns nothing; the editor takes the box's place when the
  // field is next drawn, hence the repaint.
  if (box.clicked) {
    FieldMem::begin(fields, spec.key, open_text(spec), true, spec.value);
    ui.gui.repaint = true;
  }
  return std::nullopt;
}

// ---- the editor ----

std::optional<FieldOut> editor(Ui& ui, const layout::Rect& rect, const ValueSpec& spec, const Scope& scope,
                               FieldMem& fields, const theme::Palette& palette) {
  if (!fields.edit || fields.edit->key != spec.key) return std::nullopt;
  // The edit is moved out of fields for the length of the call. A return without put_back
  // therefore closes the editor, so each path that should keep it open has to put it back first.
  Edit edit = std::move(*fields.edit);
  fields.edit.reset();
  keys::Input& input = ui.gui.input;
  theme::Painter& painter = ui.painter;
  // Stays in scope to the end of the function, so the id computed next is the one the text editor
  // gets under the same stack.
  const VfIds ids(spec.key);
  const ImGuiID text_id = vf_in_window() ? ImGui::GetID("##text") : 0;
  // Also reports that typing is going on, which has to be said again for each frame the edit stays
  // open.
  const auto put_back = [&](Edit e) {
    fields.edit = std::move(e);
    ui.gui.typing = true;
  };

  // The picker, while the text calls for a name.
  bool picker_showing = false;
  if (auto picker = picker_open(edit.text, scope)) {
    // The list can shrink as the name is typed, so the pick is held to its last row. This relies
    // on an open picker having at least one row.
    edit.pick = std::min<std::uint32_t>(edit.pick, static_cast<std::uint32_t>(picker->rows.size() - 1));
    // The picker takes its keys before the field does: Enter here inserts a name instead of
    // committing, and Escape closes the list instead of reverting the edit.
    const bool enter = vf_take(input, keys::Key::Enter, vf_plain_mods).has_value();
    const bool escape = vf_take(input, keys::Key::Escape, vf_plain_mods).has_value();
    if (vf_take(input, keys::Key::Up, vf_plain_mods) && edit.pick > 0) --edit.pick;
    if (vf_take(input, keys::Key::Down, vf_plain_mods) && edit.pick + 1 < picker->rows.size()) ++edit.pick;
    const std::optional<std::size_t> clicked = vf_picker_panel(painter, rect, *picker, edit.pick, palette);
    if (enter || clicked || escape) {
      if (escape) {
        // Escape alters the text so that it no longer calls for a name: a leading "=" at the
        // picker's start is removed, anything else gets a space after it. It also wins over Enter
        // or a click in the same frame.
        if (edit.text[picker->start] == '=') edit.text.erase(picker->start, 1);
        else edit.text += ' ';
      } else {
        // The text before the picker's start is kept and everything from there on is replaced:
        // "2*wi" with a start of 2 and a picked row "width" becomes "2*width". A clicked row goes
        // before the one picked by keys.
        edit.text = edit.text.substr(0, picker->start) + picker->rows[clicked ? *clicked : edit.pick].name;
        edit.pick = 0;
      }
      edit.focus = true;
      // The toolkit's own copy of the text is replaced when it takes the focus again.
      vf_release_focus(text_id);
      ui.gui.repaint = true;
      put_back(std::move(edit));
      return std::nullopt;
    }
    // Asked for again after the keys, so the prompt names the row that Up or Down has just moved
    // to.
    if (auto still = picker_open(edit.text, scope)) {
      fields.prompt = "**\u23ce** inserts " + still->rows[std::min<std::size_t>(edit.pick, still->rows.size() - 1)].name +
                      " \u00b7 **\u2191\u2193** choose \u00b7 **esc** closes the list";
      picker_showing = true;
    }
  }

  // 1. Escape.
  if (!picker_showing && keys::esc_pressed(ui.gui)) {
    vf_release_focus(text_id);
    // The edit is already out of fields, so returning ends it. Steps may have changed the value
    // meanwhile: opened at 10 and stepped to 11, the field sends 10 back; with nothing changed it
    // sends nothing.
    if (edit.start != spec.value) return Live{edit.start};
    return std::nullopt;
  }
  // 2. Keys.
  const bool cmd_enter = vf_take(input, keys::Key::Enter, vf_cmd_mods).has_value();
  const std::optional<keys::Mods> tab = vf_take(input, keys::Key::Tab, vf_plain_mods);
  std::optional<keys::Mods> up, down;
  // While the list shows, the arrow keys belong to it and must not step the value.
  if (!picker_showing) {
    up = vf_take(input, keys::Key::Up, vf_plain_mods);
    down = vf_take(input, keys::Key::Down, vf_plain_mods);
  }
  // 3, 4. Read and prompt.
  auto read = ValueSpec::evaluate(spec, edit.text, scope);
  if (!picker_showing)
    fields.prompt = read ? "**\u23ce** sets " + expr::with_unit(spec.kind, read->value) +
                               " \u00b7 **\u2318\u23ce** sets it and finishes \u00b7 **esc** reverts"
                         : read.error();
  // 5. Tab, ⇧Tab, ⌘⏎.
  if (tab || cmd_enter) {
    // With unreadable text neither key commits: the press is used up, the field stays open and the
    // prompt holds the error.
    if (read) {
      vf_release_focus(text_id);
      // Fields add their keys as they are drawn, so this frame's list does not yet hold the ones
      // after this field; the neighbour is looked up in last_keys instead.
      if (tab) fields.focus_next = tab_target(fields.last_keys, spec.key, tab->shift);
      ui.gui.typed_waits = true;
      return Commit{binding(edit.text, read->formula, scope, spec.kind), read->value, edit.start, cmd_enter};
    }
  }
  // 6. Steps.
  std::optional<FieldOut> stepped;
  VfEditCall call;
  // Up and Down together cancel out.
  if ((up.has_value() != down.has_value())) {
    const keys::Mods m = up ? *up : *down;
    const double step = step_of(spec.kind, m.shift, m.alt);
    // Steps from what is typed if it reads, otherwise from the field's value.
    const double from = read ? read->value : spec.value;
    const double next = on_grid(spec.kind, from + (up ? step : -step));
    // The stepped number replaces the text, a typed formula included, and is selected whole so
    // that typing next overwrites it.
    edit.text = expr::trimmed(6, next);
    edit.select_all = true;
    call.replace = edit.text;
    // Read again, so the invalid mark below judges the new text and not the one it replaced.
    read = ValueSpec::evaluate(spec, edit.text, scope);
    // Sent as a live value while the edit stays open; edit.start keeps the value from before, for
    // the later commit or for Escape.
    stepped = Live{next};
  }
  // 7. The box.
  const bool blank = base::trim(edit.text).empty();
  // Blank text and a name still being picked are not marked as errors, though neither may read as
  // a value yet.
  const bool invalid = !read && !blank && !picker_showing;
  field_box(painter, rect, invalid, !invalid, palette);
  // 8. The ⏎ cap.
  const float cap_text = painter.text_size("\u23ce", VF_CAP)[0];
  const float cap_w = std::max(cap_text + 6, 16.0f);
  const float cy = (rect.y0 + rect.y1) / 2;
  const layout::Rect cap =
      widgets::keycap_min(painter, {"\u23ce", ""}, widgets::CapKind::Small, palette, rect.x1 - 4 - cap_w, cy, cap_w);
  // 9, 10. Style and text area.
  const theme::TypeStyle style = editor_style(edit.text, spec.kind);
  // Ends 4 before the key cap but stays at least 24 wide, however narrow the box is.
  const layout::Rect area{rect.x0 + 6, rect.y0, std::max(rect.x0 + 30, cap.x0 - 4), rect.y1};
  // 11. First frame of an edit, and the frame the editor takes the keyboard (a frame after asking for it):
  // the toolkit selects the whole text then, so text opened by typing gets its caret after it again.
  const bool editing = text_id != 0 && ImGui::GetActiveID() == text_id;
  call.select_all = edit.select_all;
  // The caret is sent to the end on the frames when the editor is gaining the keyboard; once it is
  // active the caret is left where the user puts it.
  call.to_end = !edit.select_all && (edit.focus || !editing);
  bool lost = false;
  if (vf_in_window()) {
    if (edit.focus) {
      // Asked every frame until the editor holds the keyboard, with frames coming meanwhile: the editor
      // takes it a frame after asking, and keys typed before then would wait for a frame that never comes.
      ImGui::SetCursorScreenPos({area.x0, area.y0});
      ImGui::SetKeyboardFocusHere(0);
      ui.gui.repaint = true;
    }
    // 12. The text editor.
    bool font = false;
    vf_font_push(style, font);
    // Centres the text in the box's height: 24 high with a font of 13 gives a padding of 5.5 above
    // and below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max(0.0f, (area.height() - ImGui::GetFontSize()) / 2)});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    // Transparent, because field_box has painted the fill and the toolkit's own frame would cover
    // it.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(palette[Role::text]));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, viewport::renderer::imgui_colour(theme::scaled(palette[Role::accent], 0.24f)));
    ImGui::SetCursorScreenPos({area.x0, area.y0});
    ImGui::SetNextItemWidth(area.width());
    // The editor draws over a layer of its own, so the names' tints painted after it lie under its text.
    ImDrawListSplitter layers;
    ImDrawList* list = ImGui::GetWindowDrawList();
    layers.Split(list, 2);
    layers.SetCurrentChannel(list, 1);
    ImGui::InputText("##text", &edit.text, ImGuiInputTextFlags_CallbackAlways, vf_edit_callback, &call);
    // True in the one frame when the editor gives up the keyboard, so leaving the field has to be
    // dealt with in this call.
    lost = ImGui::IsItemDeactivated();
    // The request for focus stands until the editor really is active.
    if (ImGui::IsItemActive()) edit.focus = false;
    layers.SetCurrentChannel(list, 0);
    // Painted after the editor has run, so the tints follow the text and scroll of this frame.
    vf_name_tints(painter, edit.text, style, Scope::names(scope), area, text_id, palette[Role::hover]);
    layers.Merge(list);
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(2);
    if (font) ImGui::PopFont();
    // Kept set as long as the callback has not run, so a selection asked for before the editor is
    // active is not lost.
    if (call.applied) edit.select_all = false;
  } else {
    keys::claim_typing(ui.gui);
  }
  // 13. Focus lost: ⏎ or a click elsewhere.
  const bool enter = vf_take(input, keys::Key::Enter, vf_plain_mods).has_value();
  // A frame that stepped the value does not close the edit, even if the editor lost the keyboard
  // in it.
  if ((lost || enter) && !stepped) {
    read = ValueSpec::evaluate(spec, edit.text, scope);
    if (read) {
      vf_release_focus(text_id);
      std::optional<std::string> kept = binding(edit.text, read->formula, scope, spec.kind);
      // Ending with the starting value and the field's present formula closes the edit without a
      // commit, so opening a field and leaving it changes nothing.
      if (read->value == edit.start && kept == spec.formula) return std::nullopt;
      ui.gui.typed_waits = true;
      return Commit{std::move(kept), read->value, edit.start, false};
    }
    // Enter on text that does not read keeps the field open and asks for the keyboard back, so the
    // text can be mended.
    if (enter) {
      edit.focus = true;
      put_back(std::move(edit));
      return std::nullopt;
    }
    // Leaving a blank field acts like Escape: the starting value returns if steps had changed it.
    if (base::trim(edit.text).empty()) {
      if (edit.start != spec.value) return Live{edit.start};
      return std::nullopt;
    }
    // Leaving with unreadable text closes the edit and hands on the error under the field's label,
    // saying also whether the value has to go back to its start.
    return Refused{edit.start != spec.value, edit.start, spec.label + " \u00b7 " + read.error()};
  }
  // 14. Still open.
  put_back(std::move(edit));
  return stepped;
}

// ---- scrubbing ----

std::optional<FieldOut> scrub_step(Ui& ui, const DragSense& drag, const ValueSpec& spec, FieldMem& fields,
                                   float anchor) {
  // A new press replaces whatever scrub was there. It starts with no travel and no steps, and
  // keeps the value at the press both as start and as current value.
  if (drag.began) fields.scrub = Scrub{spec.key, spec.label, spec.scrub_note, spec.value, spec.value, 0, 0, anchor,
                                       false, false, spec.kind};
  // One scrub is held for all fields, so a field whose key does not match leaves it alone.
  if (!fields.scrub || fields.scrub->key != spec.key) return std::nullopt;
  Scrub& s = *fields.scrub;
  std::optional<FieldOut> out;
  bool esc_now = false;
  if (!s.cancelled) {
    // Claimed on every frame of a scrub that is not cancelled, before the press is looked for, so
    // that Escape goes to the drag.
    keys::claim_esc(ui.gui);
    if (keys::esc_pressed(ui.gui)) {
      // The scrub is marked and not removed, so moving on with the button still down cannot start
      // it again; it goes at release.
      s.cancelled = true;
      s.moved = false;
      s.value = s.start;
      esc_now = true;
      out = Live{s.start};
    }
  }
  if (drag.released) {
    // Moved out before the reset, since s refers into the optional being cleared.
    const Scrub done = std::move(s);
    fields.scrub.reset();
    // A press that hardly moved, a cancelled drag and one that came back to its start end without
    // a commit.
    if (!done.cancelled && done.moved && done.value != done.start) {
      ui.gui.typed_waits = true;
      return Commit{std::nullopt, done.value, done.start, false};
    }
    return out;
  }
  if (s.cancelled || esc_now || !drag.dragging) return out;
  s.travel += drag.dx;
  // Travel is the net distance, so the drag counts once it is 3 away to either side; after that it
  // stays a drag even when the mouse returns.
  if (std::abs(s.travel) >= 3) s.moved = true;
  if (!s.moved) return std::nullopt;
  // One step for each 4 of travel, cut toward zero: 9 gives 2 and -7 gives -1, so the first step
  // comes equally late in both directions.
  const auto t = static_cast<std::int64_t>(std::trunc(s.travel * 0.25f));
  if (t == s.steps) return std::nullopt;
  const keys::Mods& held = ui.gui.input.held;
  // Adds just the steps new since the last change, so pressing Shift or Alt midway alters the
  // steps to come and leaves those already made.
  s.value = on_grid(spec.kind, s.value + step_of(spec.kind, held.shift, held.alt) * double(t - s.steps));
  s.steps = t;
  return Live{s.value};
}

// Turns the toolkit's press and hold into the plain DragSense that scrub_step works on. Outside a
// window the drag stays empty.
ScrubSense scrub_handle(Ui& ui, const layout::Rect& rect, const ValueSpec& spec, FieldMem& fields, float anchor) {
  DragSense drag;
  bool hovered = false;
  if (vf_in_window()) {
    const VfIds ids(spec.key);
    const chrome::controls::Response r = chrome::controls::interact(rect, "scrub");
    hovered = r.hovered;
    const bool mine = fields.scrub && fields.scrub->key == spec.key;
    drag.began = r.press_began;
    drag.dragging = r.held && !drag.began;
    // Judged by the mouse button and not by the caption's response, so letting go far away from
    // the caption still ends the scrub.
    drag.released = mine && !drag.began && !ImGui::IsMouseDown(ImGuiMouseButton_Left);
    // Movement in the frame of the press is left out, because dragging starts with the frame after
    // it.
    drag.dx = drag.dragging ? ImGui::GetIO().MouseDelta.x : 0;
    if (r.hovered || r.held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  }
  ScrubSense out;
  out.out = scrub_step(ui, drag, spec, fields, anchor);
  // Read after scrub_step, so the caption lights up in the very frame in which the drag first
  // counts.
  out.caption_hot = hovered || (fields.scrub && fields.scrub->key == spec.key && fields.scrub->moved);
  return out;
}

// ---- the field ----

std::optional<FieldOut> value_field(Ui& ui, const layout::Rect& row, const Cells& cells, const ValueSpec& spec,
                                    const Scope& scope, FieldMem& fields, const theme::Palette& palette) {
  const layout::Rect box{cells.left, cells.top, cells.right, cells.top + FIELD_HEIGHT};
  fields.keys.push_back(spec.key);
  fields.controls.push_back({spec.key, cells.caption, box});
  // Comes before open is worked out, so an edit begun by it is drawn as an editor in this same
  // frame.
  take_tab(spec, fields);
  const bool open = fields.edit && fields.edit->key == spec.key;
  ScrubSense sense;
  // A field that is open, read-only or driven by a formula has no scrub handle.
  if (!open && !spec.read_only && !spec.formula)
    sense = scrub_handle(ui, cells.caption, spec, fields, (row.y0 + row.y1) / 2);
  caption(ui.painter, cells.caption, spec.label, spec.key_mark, spec.formula.has_value(),
          sense.caption_hot ? palette[Role::text] : palette[Role::text_muted], palette[Role::text_muted]);
  std::optional<FieldOut> out;
  if (open) {
    out = editor(ui, box, spec, scope, fields, palette);
  } else {
    // While scrubbing, the box shows the scrub's own value from a copy of the spec, since spec
    // still holds the value from before this frame's step.
    ValueSpec shown = spec;
    if (fields.scrub && fields.scrub->key == spec.key && fields.scrub->moved) shown.value = fields.scrub->value;
    out = rest_box(ui, box, shown, sense.caption_hot, scope, fields, palette);
  }
  if (const auto line = line_under(spec, fields, scope)) vf_paint_under(ui.painter, *line, box.x0, box.y1, row.x1, palette);
  // What the box reports goes before what the scrub reports; one result leaves the field per
  // frame.
  return out ? out : sense.out;
}

// The field without caption, scrub handle or line beneath, for a cell that is all box. It joins
// the same key list as value_field, so Tab runs through both kinds, and the cell stands in for the
// caption's rectangle too.
std::optional<FieldOut> cell_field(Ui& ui, const layout::Rect& cell, const ValueSpec& spec, const Scope& scope,
                                   FieldMem& fields, const theme::Palette& palette) {
  fields.keys.push_back(spec.key);
  fields.controls.push_back({spec.key, cell, cell});
  take_tab(spec, fields);
  if (fields.edit && fields.edit->key == spec.key) return editor(ui, cell, spec, scope, fields, palette);
  return rest_box(ui, cell, spec, false, scope, fields, palette);
}

}  // namespace tarnel_fe::props::fields
