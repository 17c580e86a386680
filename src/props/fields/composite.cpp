// The card's composite widgets: the pick well with its chips, the option menu, the section header, the scrub
// display and the line under a field; the pop-up box, the remove cross and the field notes.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "base/casemap.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"
#include "look.hpp"

namespace tarnel_fe::props::fields {
namespace {

constexpr std::string_view PART_ELLIPSIS = "\u2026";

// A negative amount shrinks the rectangle. Strokes straddle their path, so a 1 wide outline on a
// rectangle grown by -0.5 lies just inside the original edge.
layout::Rect part_grown(const layout::Rect& r, float by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

// Pushes an id made of the caller's text.
struct FieldIdScope {
  // Remembers whether an id went on the stack, so the destructor pops nothing that this scope did
  // not push.
  bool pushed = false;
  explicit FieldIdScope(std::string_view id) {
    // The id stack belongs to the current window; with no context or no window the push is skipped
    // and the painting around it can still run.
    if (ImGui::GetCurrentContext() && ImGui::GetCurrentContext()->CurrentWindow) {
      ImGui::PushID(id.data(), id.data() + id.size());
      pushed = true;
    }
  }
  explicit FieldIdScope(int index) {
    if (ImGui::GetCurrentContext() && ImGui::GetCurrentContext()->CurrentWindow) {
      ImGui::PushID(index);
      pushed = true;
    }
  }
  ~FieldIdScope() {
    if (pushed) ImGui::PopID();
  }
  // A copy would pop the same id a second time and unbalance the stack.
  FieldIdScope(const FieldIdScope&) = delete;
  FieldIdScope& operator=(const FieldIdScope&) = delete;
};

void part_tip(const Response& r, std::string title, const Palette& palette) {
  if (r.id != 0 && ImGui::GetCurrentContext()) status::tooltip::show(r, {std::move(title), {}, std::nullopt}, look::theme_of(palette));
}

void hand_over(const Response& r) {
  if (r.hovered && ImGui::GetCurrentContext()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// Letters of spaced capitals: each measured alone, 0.06 × size apart.
float caps_width(Painter& painter, std::string_view text, const theme::TypeStyle& style) {
  float width = 0;
  std::size_t n = 0;
  // Walks by code point and counts them in n; a byte that does not decode counts as one letter, so
  // the loop still advances on malformed text.
  for (std::size_t i = 0; i < text.size(); ++n) {
    const auto c = base::utf8_decode(text, i);
    const std::size_t len = c ? c->length : 1;
    width += look::width(painter, text.substr(i, len), style);
    i += len;
  }
  // The gaps lie between letters, one fewer than the letters: four letters at size 10 add 3 × 0.6
  // = 1.8, while one letter or none adds nothing.
  return width + (n > 1 ? float(n - 1) * 0.06f * style.size : 0.0f);
}

// The capitals cut to the room, ending in "…".
std::string caps_fitted(Painter& painter, std::string_view caps, const theme::TypeStyle& style, float room) {
  if (caps_width(painter, caps, style) <= room) return std::string(caps);
  std::size_t end = caps.size();
  // Drops one letter from the end per round and measures again with the ellipsis on, so the
  // longest cut that fits is returned.
  while (end > 0) {
    // UTF-8 continuation bytes have the form 10xxxxxx; stepping back over them finds the lead
    // byte, so the cut does not split a letter.
    std::size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(caps[at]) & 0xC0) == 0x80) --at;
    end = at;
    std::string candidate = std::string(caps.substr(0, end)) + std::string(PART_ELLIPSIS);
    if (caps_width(painter, candidate, style) <= room) return candidate;
  }
  // Reached when even the ellipsis alone is too wide. It is returned all the same, so in a very
  // small room the result can overrun.
  return std::string(PART_ELLIPSIS);
}

}  // namespace

// Paints the well and returns the index of the chip whose cross was clicked in this frame. The
// chips themselves stay as they are, so removing one is the caller's work. A well without chips
// shows a hint and returns nothing.
std::optional<std::size_t> well(Painter& painter, const layout::Rect& rect, std::string_view id,
                                std::span<const WellChip> chips, bool armed, std::span<const std::string> hints,
                                const Palette& p) {
  FieldIdScope scope(id);
  if (!chips.empty()) painter.fill_rect(rect, 6, look::ink(p.field_fill));
  painter.stroke_rect(part_grown(rect, -0.5f), 6, 1, look::ink(p.control_edge));
  if (armed) {
    // Two rings that meet without overlapping: the halo's stroke covers 1 to 2 beyond the
    // rectangle, the focus ring's stroke 2 to 4.
    const layout::Rect ring = part_grown(rect, 1);
    painter.stroke_rect(part_grown(ring, 0.5f), 7, 1, look::ink(p.field_halo));
    painter.stroke_rect(part_grown(ring, 2), 7, 2, look::ink(p.focus_ring));
  }
  if (chips.empty()) {
    // The hint is chosen for the width at hand; an empty one leaves the bare outline.
    const std::string_view hint = well_hint(painter, hints, rect.width());
    if (hint.empty()) return std::nullopt;
    const RichGalley g =
        rich(painter, hint, look::SMALL, look::ink(p.ink_muted), look::ink(p.ink), RowMode::One, 1, rect.width() - 16);
    paint_rich(painter, g, p, {rect.x0 + 8, (rect.y0 + rect.y1 - g.size[1]) / 2});
    return std::nullopt;
  }
  std::optional<std::size_t> removed;
  // Places are matched to chips by index below, so there must be one for each chip, in the same
  // order.
  const std::vector<ChipPlace> places = chip_lines(painter, chips, rect.width());
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const WellChip& c = chips[i];
    const float x0 = rect.x0 + places[i].x + 3, y0 = rect.y0 + 26 * float(places[i].line) + 3;
    const layout::Rect box{x0, y0, x0 + places[i].width, y0 + 22};
    const float cy = y0 + 11;
    if (c.lost) {
      painter.fill_rect(box, 4, look::ink(p.warning_tint));
      painter.stroke_rect(part_grown(box, -0.5f), 4, 1, look::ink(p.warning_line));
    } else {
      painter.fill_rect(box, 4, look::ink(p.field_tint));
    }
    painter.fill_rect(look::square(x0 + 10, cy, 10), 3, look::ink(p.hot_rim));
    painter.fill_rect(look::square(x0 + 10, cy, 8), 2, look::ink(p.hot));
    // With a cross, the label ends 23 before the box's right edge and the cross's hit square takes
    // the last 14, so the two controls do not overlap.
    const float label_right = box.x1 - 4 - (c.removable ? 19.0f : 0.0f);
    const std::string shown = chip_label(painter, c, label_right - (x0 + 19));
    look::text_at(painter, shown, look::WELL_CHIP, look::ink(c.lost ? p.warning : p.ink), x0 + 19, cy);
    // The chips share the control names "name" and "x"; the index on the id stack keeps them
    // apart.
    FieldIdScope chip_scope(static_cast<int>(i));
    const Response name = chrome::controls::interact({x0, y0, label_right, box.y1}, "name");
    // The full label is offered as a tooltip just when the chip shows something shorter.
    if (shown != c.label) part_tip(name, c.label, p);
    if (c.removable) {
      const layout::Rect x_box = look::square(box.x1 - 7, cy, 14);
      const Response x = chrome::controls::interact(x_box, "x");
      painter.icon("t-close", look::square(box.x1 - 7, cy, 10), look::ink(x.hovered ? p.ink : p.ink_muted), {});
      part_tip(x, "Remove from the picks", p);
      // Noted instead of returned at once, so the chips after this one are still painted in the
      // frame.
      if (x.clicked) removed = i;
    }
  }
  return removed;
}

// The popup borrows the control's own id, so this is to be called every frame with the same
// control: a click on it opens the list, later calls draw it, and the call that sees an option
// clicked returns its index.
std::optional<std::size_t> menu(Painter& painter, const Response& control, std::span<const std::string> options,
                                std::optional<std::size_t> current, const Palette& p) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr || g->CurrentWindow == nullptr || control.id == 0) return std::nullopt;
  if (control.clicked && !ImGui::IsPopupOpen(control.id, ImGuiPopupFlags_None)) ImGui::OpenPopupEx(control.id);
  if (!ImGui::IsPopupOpen(control.id, ImGuiPopupFlags_None)) return std::nullopt;

  const float width = menu_width(painter, options, control.rect.width());
  // Each option takes 28, with 4 above and below the list: three options give a height of 92.
  const ImVec2 size{width, 8 + 28 * float(options.size())};
  // Below the control, or where the toolkit finds room.
  const ImGuiViewport* view = ImGui::GetMainViewport();
  const ImRect outer(view->Pos, {view->Pos.x + view->Size.x, view->Pos.y + view->Size.y});
  const ImRect avoid(control.rect.x0, control.rect.y0, control.rect.x1, control.rect.y1);
  ImGuiDir dir = ImGuiDir_Down;
  ImGui::SetNextWindowPos(ImGui::FindBestWindowPosForPopupEx({control.rect.x0, control.rect.y1}, size, &dir, outer, avoid,
                                                             ImGuiPopupPositionPolicy_ComboBox));
  ImGui::SetNextWindowSize(size);
  // The popup reads padding, rounding, border and background as it begins, so they are pushed
  // before and popped straight after, which keeps them off later windows. The background is
  // transparent because the frame is painted by hand below.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {4, 4});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, IM_COL32(0, 0, 0, 0));
  const bool open = ImGui::BeginPopupEx(control.id, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                                        ImGuiWindowFlags_NoScrollbar);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  // EndPopup may be called only after a begin that returned true, so a closed popup leaves here.
  if (!open) return std::nullopt;
  std::optional<std::size_t> chosen;
  {
    // The popup is a window with a draw list of its own; the caller's painter draws elsewhere, so
    // the list gets a second painter at the same pixel density.
    viewport::renderer::ImGuiPainter body(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), painter.pixels_per_point(),
                                          look::theme_of(p));
    const ImVec2 at = ImGui::GetWindowPos();
    const layout::Rect frame{at.x, at.y, at.x + size.x, at.y + size.y};
    const std::span<const theme::Shadow> lift = look::theme_of(p).elevation(3);
    // The shadow spreads past the popup's window, whose own clip rectangle would cut it off.
    ImGui::GetWindowDrawList()->PushClipRectFullScreen();
    theme::paint_elevation(body, frame, lift, 12);
    body.fill_rect(frame, 12, look::ink(p.popup_fill));
    // Taking front() of an empty span is undefined, so the hairline depends on there being a
    // shadow to take its colour from.
    if (!lift.empty()) body.stroke_rect(frame, 12, 0.5f, lift.front().colour);
    ImGui::GetWindowDrawList()->PopClipRect();
    for (std::size_t i = 0; i < options.size(); ++i) {
      // The rows touch, leaving no dead strip between options: row 2 runs from 60 to 88 below the
      // frame's top.
      const layout::Rect row{frame.x0 + 4, frame.y0 + 4 + 28 * float(i), frame.x1 - 4, frame.y0 + 32 + 28 * float(i)};
      FieldIdScope row_scope(static_cast<int>(i));
      const Response r = chrome::controls::interact(row, "option");
      const float cy = (row.y0 + row.y1) / 2;
      if (r.hovered) body.fill_rect(row, 6, look::ink(p.field_tint));
      // An empty current equals no index, so then no row gets the check mark.
      if (current == i) body.icon("t-check", look::square(row.x0 + 14, cy, 12), look::ink(p.ink), {});
      look::text_at(body, options[i], look::BODY, look::ink(p.ink), row.x0 + 28, cy);
      if (r.clicked) chosen = i;
    }
  }
  // This closes the popup being drawn, so it has to come before EndPopup.
  if (chosen) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return chosen;
}

// Laid out from the right: the chevron, then the action if there is one, and the title gets what
// is left. Clicks that fold and clicks on the action are returned apart; folded is just read here,
// so the caller has to flip it.
HeaderClicks section_header(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view title,
                            const std::optional<HeaderAction>& action, bool folded, const Palette& p) {
  FieldIdScope scope(id);
  const float cy = (rect.y0 + rect.y1) / 2;
  const layout::Rect chevron{rect.x1 - 23, cy - 5.5f, rect.x1 - 12, cy + 5.5f};
  float header_end = chevron.x0 - 6;
  Response act{};
  if (action) {
    const float label_w = look::width(painter, action->label, look::ACTION);
    // The key cap is measured before it is painted, because the action's left edge follows from
    // the width of label and cap together.
    const float cap_w =
        action->key ? widgets::keycap_rect(painter, {*action->key, {}}, widgets::CapKind::Small, 0, 0, 0).width() + 4
                    : 0.0f;
    const layout::Rect area{chevron.x0 - 6 - label_w - cap_w, rect.y0, chevron.x0 - 6, rect.y1};
    act = chrome::controls::interact(area, "action");
    hand_over(act);
    look::text_at(painter, action->label, look::ACTION, look::ink(p.accent), area.x0, cy);
    if (action->key)
      widgets::keycap_min(painter, {*action->key, {}}, widgets::CapKind::Small, look::theme_of(p),
                          area.x0 + label_w + 4, cy, 0);
    // The header's hit area and the title stop 6 before the action, so a click on the action does
    // not also fold the section.
    header_end = area.x0 - 6;
  }
  const Response head = chrome::controls::interact({rect.x0, rect.y0, header_end, rect.y1}, "header");
  const Response chev = chrome::controls::interact(chevron, "chevron");
  const Rgba8 title_ink = look::ink(head.hovered || chev.hovered ? p.ink : p.ink_muted);
  // Raised to capitals before the cut, since capitals differ in width from the small letters they
  // replace.
  const std::string shown_title = caps_fitted(painter, base::upper(title), look::TITLE, header_end - (rect.x0 + 16));
  theme::caps(painter, {theme::HAlign::Left, theme::VAlign::Middle}, shown_title, look::TITLE, title_ink, {rect.x0 + 16, cy});
  painter.icon(folded ? "t-right" : "t-down", chevron, look::ink(p.ink_muted, 0.8f), {});
  return {head.clicked || chev.clicked, act.clicked};
}

layout::Rect hud_box(Painter& painter, const ScrubShown& s, float reference_x, float top_min) {
  // Composed just as in hud(); if one changes without the other, the text no longer fits the box
  // measured here.
  std::string first = s.label + "\u00a0 " + expr::with_unit(s.kind, s.value);
  if (s.note) first += " \u00b7 " + *s.note;
  const theme::V2 a = painter.text_size(first, look::HUD_VALUE);
  const theme::V2 b = painter.text_size(expr::step_line(s.kind), look::HUD_STEPS);
  // The padding is 8 at either side and 5 above and below, matching the offsets at which hud()
  // draws its text.
  const float w = std::max(a[0], b[0]) + 16, h = a[1] + b[1] + 10;
  const theme::V2 at = hud_place(s.left, w, reference_x, s.anchor, top_min);
  return {at[0], at[1], at[0] + w, at[1] + h};
}

void hud(Painter& painter, const ScrubShown& s, const Palette& p, float reference_x, float top_min) {
  const layout::Rect box = hud_box(painter, s, reference_x, top_min);
  // Takes the painter as an argument, so the same drawing serves the caller's painter and the
  // window's painter.
  const auto paint = [&](Painter& on) {
    std::string first = s.label + "\u00a0 " + expr::with_unit(s.kind, s.value);
    if (s.note) first += " \u00b7 " + *s.note;
    theme::paint_elevation(on, box, look::theme_of(p).elevation(3), 6);
    on.fill_rect(box, 6, look::ink(p.overlay_card));
    on.text(box.x0 + 8, box.y0 + 5, first, look::HUD_VALUE, look::ink(p.ink));
    on.text(box.x0 + 8, box.y0 + 5 + on.text_size(first, look::HUD_VALUE)[1], expr::step_line(s.kind), look::HUD_STEPS,
            look::ink(p.ink_muted));
  };
  ImGuiContext* g = ImGui::GetCurrentContext();
  // A window can be begun only within a frame; otherwise the display goes straight to the caller's
  // painter.
  if (g == nullptr || !g->WithinFrameScope) {
    paint(painter);
    return;
  }
  ImGui::SetNextWindowPos({box.x0, box.y0});
  ImGui::SetNextWindowSize({box.width(), box.height()});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // NoInputs lets the mouse through to what lies beneath, so the display does not get in the way
  // of the drag it reports.
  ImGui::Begin("tn-insp-hud", nullptr,
               ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
  ImGui::PopStyleVar(2);
  viewport::renderer::ImGuiPainter on(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), painter.pixels_per_point(),
                                      look::theme_of(p));
  ImGui::GetWindowDrawList()->PushClipRectFullScreen();
  paint(on);
  ImGui::GetWindowDrawList()->PopClipRect();
  ImGui::End();
}

// Picks one line by rank: the reading error, then a formula's result, then the field's own note.
// Unfinished text is passed over when it is blank, while the picker is open, or when no reader is
// given.
std::optional<Note> under(std::optional<std::string_view> unfinished, bool picker, const TextReader& read, expr::Kind kind,
                          const std::optional<std::string>& note) {
  if (unfinished && !picker && !base::trim(*unfinished).empty() && read) {
    const auto reading = read(*unfinished);
    if (!reading) return Note{reading.error(), true};
    // A plain number needs no echo and falls through to the note; a formula reading as 24 shows "=
    // " and 24 with its unit.
    if (reading->formula) return Note{"= " + expr::with_unit(kind, reading->value), false};
  }
  if (note) return Note{*note, false};
  return std::nullopt;
}

// Draws the closed box and returns its response; opening a list from it, for instance with menu(),
// is left to the caller.
Response popup_box(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view text, bool plain,
                   const Palette& p) {
  const Response r = chrome::controls::interact(rect, id);
  theme::paint_elevation(painter, rect, look::theme_of(p).elevation(1), 5);
  painter.fill_rect(rect, 5, look::ink(p.field_fill));
  sheen(painter, rect, p, 5);
  painter.stroke_rect(part_grown(rect, -0.5f), 5, 1, look::ink(p.quiet_edge));
  const float right = rect.x1 - 4, cy = (rect.y0 + rect.y1) / 2;
  const layout::Rect chevrons = look::square(right - 8, cy, 10);
  if (plain) {
    updown(painter, chevrons, look::ink(p.ink_muted));
  } else {
    painter.fill_rect({right - 16, cy - 8, right, cy + 8}, 4, look::ink(p.accent_fill));
    updown(painter, chevrons, look::ink(p.on_accent));
  }
  // The label runs from 8 inside the left edge to 4 before the chevrons' square: a box 120 wide
  // leaves it 88.
  const theme::Galley label_text = clipped(painter, text, look::BODY, look::ink(p.ink), (right - 16) - 4 - (rect.x0 + 8));
  label_text.paint(painter, {rect.x0 + 8, cy - label_text.size[1] / 2});
  return r;
}

bool remove_mark(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view tip_text,
                 const Palette& p) {
  // The whole rectangle answers the click, while the cross painted in its middle stays 10 across.
  const Response r = chrome::controls::interact(rect, id);
  part_tip(r, std::string(tip_text), p);
  painter.icon("t-close", look::square((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, 10),
               look::ink(r.hovered ? p.ink : p.ink_muted), {});
  return r.clicked;
}

// Returns the height used, including the gap of 4 above the text, so the caller can place what
// follows.
float field_note(Painter& painter, const layout::Rect& rect, std::string_view text, bool alarm, const Palette& p) {
  const RichGalley g = rich(painter, text, look::NOTE, look::ink(alarm ? p.error : p.ink_muted), look::ink(p.ink),
                            RowMode::Any, 0, rect.width());
  paint_rich(painter, g, p, {rect.x0, rect.y1 + 4});
  return g.size[1] + 4;
}

// Measures the room a note needs without painting it. Style, wrapping and gap match field_note, so
// with the same text and width both give the same height; the colours are left empty because they
// do not affect it. No line takes no room.
float field_extra(Painter& painter, const std::optional<Note>& line, float left, float right) {
  if (!line) return 0;
  const RichGalley g = rich(painter, line->text, look::NOTE, {}, {}, RowMode::Any, 0, right - left);
  return g.size[1] + 4;
}

}  // namespace tarnel_fe::props::fields
