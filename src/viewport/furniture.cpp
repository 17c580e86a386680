// The canvas furniture: mode frame and pill, view row and Display style menu, lost pill and hover tips.
#include "tarnel_fe/viewport/furniture.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "base/hash.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/repair.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::viewport::furniture {
namespace {

using renderer::premultiplied;
using renderer::Rgba8;
using renderer::TypeStyle;
using renderer::V2;

constexpr TypeStyle MODE_NAME{11, 14, 600, theme::Face::Sans};
constexpr TypeStyle SUBJECT{12, 15, 400, theme::Face::Sans};
constexpr TypeStyle ROW_TEXT{13, 16, 400, theme::Face::Sans};
constexpr TypeStyle PILL_TEXT{13, 16, 400, theme::Face::Sans};
constexpr TypeStyle PILL_LABEL{13, 16, 500, theme::Face::Sans};
// Used only to measure the key text in lost_pill_layout; nothing in the code here is drawn with
// it.
constexpr TypeStyle KEY_MEASURE{11, 14, 600, theme::Face::Numeric};

constexpr std::string_view MARKUP_TIP = "Draw on the view for the agent \u00b7 \u2318L sends it with what is picked \u00b7 esc clears";
constexpr std::string_view MODE_TIP = "The mode's subject. Done \u23ce keeps, Cancel discards";

// All four edges count as inside, so a rect of zero width still holds a point lying on it.
bool inside(const layout::Rect& r, V2 p) { return p[0] >= r.x0 && p[0] <= r.x1 && p[1] >= r.y0 && p[1] <= r.y1; }

// The colour is premultiplied, so red, green, blue and alpha are all scaled by 0.92 together;
// scaling alpha alone would leave the colour channels too strong for it. An opaque channel of 255
// becomes lround(234.6) = 235.
Rgba8 popup_92(const renderer::Palette& p) {
  const Rgba8 c = premultiplied(p.popup_fill);
  const auto k = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(float(v) * 0.92f)); };
  return {k(c.r), k(c.g), k(c.b), k(c.a)};
}

// Gives nullopt when the region has no pointer, so callers have to test the result before they
// hit-test with it.
std::optional<V2> pointer_of(const Region& region) {
  if (!region.input.pointer) return std::nullopt;
  return V2{(*region.input.pointer)[0], (*region.input.pointer)[1]};
}

// "Reference planes" is ticked when the planes are on, or automatic and shown (a design without features).
bool planes_checked(const state::AppState& app) {
  const state::document::Document* doc = app.front_doc();
  if (doc == nullptr) return false;
  if (doc->camera.plane_mode == nav::PlaneMode::On) return true;
  // One visible plane out of the three is enough for the tick.
  for (std::size_t k = 0; k < 3; ++k)
    if (state::design::plane_on(app, k)) return true;
  return false;
}

}  // namespace

// The section button goes in after the first three, so the divider that view_row and button_rects
// put before position 2 stays put with or without it. Display style then sits at position 3 or 4,
// which is why view_row tells buttons apart by their index field and not by position.
std::vector<RowButton> row_buttons(bool with_section) {
  std::vector<RowButton> out = {{"t-fit", "Fit", "F", Button::Fit},
                                {"t-normal", "Normal to", "N", Button::NormalTo},
                                {"t-views", "Standard views", "\u21e71\u20137", Button::StandardViews}};
  if (with_section) out.push_back({"i41-section", "Section view", "\u21e7X", Button::Section});
  out.push_back({"t-display", "Display style", "", Button::DisplayStyle});
  return out;
}

// The width is 28 per button plus 5: an inset of 2 at each end and 1 for the divider. Five buttons
// give 145 and four give 117. The row hangs from the canvas's right edge, its top 140 below the
// canvas top (12 + 120 + 8), or 104 (8 + 88 + 8) when the canvas is narrower than 600. The count
// passed here must also go to button_rects, or the buttons will not fill the row.
layout::Rect view_row_rect(const layout::Rect& canvas, std::size_t buttons) {
  const bool small = canvas.width() < 600.0f;
  const float m = small ? 8.0f : 12.0f, c = small ? 88.0f : 120.0f;
  const float right = canvas.x1 - m, top = canvas.y0 + std::min(m + c + 8.0f, 140.0f);
  return {right - (28.0f * float(buttons) + 5.0f), top, right, top + 28.0f};
}

// Cells are 28 wide and 24 tall, centred in the row and touching each other except at the divider.
// For a row from view_row_rect with the same count, the last cell ends 2 short of row.x1, matching
// the inset on the left.
std::vector<layout::Rect> button_rects(const layout::Rect& row, std::size_t buttons) {
  std::vector<layout::Rect> out;
  const float mid = (row.y0 + row.y1) / 2;
  float x = row.x0 + 2.0f;
  for (std::size_t i = 0; i < buttons; ++i) {
    // Leaves the one-unit gap in which view_row draws the divider, just left of the third button.
    if (i == 2) x += 1.0f;
    out.push_back({x, mid - 12.0f, x + 28.0f, mid + 12.0f});
    x += 28.0f;
  }
  return out;
}

// The order is a contract with view_row: rows 0 to 3 are compared with and cast to
// nav::DisplayStyle by their index, and whatever follows the separator acts as the planes row. A
// new style or a reordering here needs the enum and the "< 4" tests changed with it.
std::vector<DisplayRow> display_rows() {
  return {{"Shaded with edges"}, {"Shaded"}, {"Hidden Lines Removed"}, {"Wireframe"}, {"", true}, {"Reference planes"}};
}

// Works out the box and one rect per display row, separator included, so place.rows and
// display_rows share their indices. With the present rows the height is 10 + 5 * 22 + 9 = 129.
cube::MenuPlace display_menu_place(renderer::Painter& painter, const layout::Rect& row, float window_bottom) {
  const std::vector<DisplayRow> rows = display_rows();
  float widest = 0.0f, height = 10.0f;
  for (const DisplayRow& r : rows) {
    height += r.separator ? 9.0f : 22.0f;
    if (!r.separator) widest = std::max(widest, painter.text_size(r.label, ROW_TEXT)[0]);
  }
  // The 32 added to the widest label is the 24 at which view_row starts the text, leaving room for
  // the tick, and 8 on the right. The menu is never narrower than 198 + 10 = 208.
  const float row_w = std::max(198.0f, widest + 32.0f);
  const float width = row_w + 10.0f;
  float top = row.y1 + 4.0f;
  // Opens upwards when the menu would pass the window bottom. With a row from 140 to 168 the menu
  // would span 172 to 301; in a window ending at 290 it goes to 7 to 136 instead.
  if (top + height > window_bottom) top = row.y0 - 4.0f - height;
  cube::MenuPlace out;
  out.box = {row.x1 - width, top, row.x1, top + height};
  float y = top + 5.0f;
  for (const DisplayRow& r : rows) {
    const float h = r.separator ? 9.0f : 22.0f;
    out.rows.push_back({out.box.x0 + 5.0f, y, out.box.x0 + 5.0f + row_w, y + h});
    y += h;
  }
  return out;
}

// Draws and hit-tests the row, then the menu if it is open, all in one pass. Fit, Normal to and
// Standard views are handed back in the result for the caller to carry out, the section and plane
// toggles are queued on the app, and the display style is written straight into the style
// argument.
RowOut view_row(Region& region, const layout::Rect& canvas, const layout::Rect& window, state::AppState& app,
                nav::DisplayStyle& style, DisplayMenu& menu) {
  RowOut out;
  renderer::Painter& painter = region.painter;
  const renderer::Palette& pal = region.palette;
  const CanvasInput& in = region.input;
  const auto pointer = pointer_of(region);
  // Two separate conditions govern the section button: a hidden action removes it from the row,
  // while a missing design keeps it there, faint and unclickable but still with a tip that says
  // why.
  const bool with_section = !app.hides_action(state::action::Action(state::action::Section{}));
  const std::vector<RowButton> buttons = row_buttons(with_section);
  const layout::Rect row = view_row_rect(canvas, buttons.size());
  const std::vector<layout::Rect> rects = button_rects(row, buttons.size());
  const bool has_design = state::design::design(app) != nullptr;
  painter.elevation(row, 2, 14.0f);
  painter.fill_rect(row, 14.0f, premultiplied(pal.chip_fill));
  // The bar's keys: a key the operation bar already shows is not shown again.
  std::vector<std::string> bar_keys;
  if (const auto bar = app.bar())
    for (const auto& slot : bar->slots)
      if (slot.key) bar_keys.push_back(*slot.key);
  std::vector<chrome::controls::RevealItem> badges;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const RowButton& b = buttons[i];
    const layout::Rect& r = rects[i];
    if (i == 2) {
      const float mid = (row.y0 + row.y1) / 2;
      painter.fill_rect({r.x0 - 1.0f, mid - 7.0f, r.x0, mid + 7.0f}, 0.0f, premultiplied(pal.quiet_edge));
    }
    const bool disabled = b.index == Button::Section && !has_design;
    const bool active = b.index == Button::DisplayStyle && menu.open;
    const bool hovered = in.hovered && pointer && inside(r, *pointer);
    if (active || (hovered && !disabled)) painter.fill_rect(r, 12.0f, premultiplied(pal.hover_wash));
    const renderer::Colour ink = disabled ? pal.ink_faint : (active || hovered) ? pal.ink : pal.ink_muted;
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    painter.icon(b.icon, {cx - 7.5f, cy - 7.5f, cx + 7.5f, cy + 7.5f}, premultiplied(ink), Rgba8{});
    const bool shown_on_bar = std::find(bar_keys.begin(), bar_keys.end(), b.key) != bar_keys.end();
    // One flag decides both the badge and the key in the tip, so a key is left out of both when
    // the button is disabled, has no key or has its key on the bar.
    const bool keyed = !disabled && !shown_on_bar && !b.key.empty();
    if (keyed) badges.push_back({r, std::string(b.key)});
    if (hovered) {
      cube::Tip t{std::string(b.label), "", "", r};
      if (keyed) t.key = std::string(b.key);
      if (b.index == Button::Section) {
        if (has_design)
          t.detail = "Cuts the view at the picked plane or face (else Front) \u00b7 Inspect opens with it \u00b7 \u21e7X again takes it off";
        else if (const auto* doc = app.front_doc(); doc != nullptr && doc->mode == state::document::Mode::Assembly)
          t.detail = "Section cuts a design \u00b7 \u2325\u23ce on a part opens its design";
        else
          t.detail = "Section reads a design \u00b7 this tab is a demo";
      } else if (b.index == Button::DisplayStyle) {
        t.detail = "Shaded with edges \u00b7 Shaded \u00b7 Hidden Lines Removed \u00b7 Wireframe \u00b7 Planes";
      }
      out.tip = std::move(t);
    }
    // The tip is set before this test, so a disabled button still explains itself but never
    // reaches the switch.
    if (!(hovered && in.clicked) || disabled) continue;
    switch (b.index) {
      case Button::Fit: out.request = nav::ViewRequest{nav::ViewRequest::Fit{}}; break;
      case Button::NormalTo: out.normal_to = true; break;
      case Button::StandardViews: out.standard_views = true; break;
      case Button::Section: app.queue_action(state::action::Section{}); break;
      case Button::DisplayStyle:
        // The menu code below reads the new value in this same call, so a click shows or drops the
        // menu at once. Clearing lit makes each opening start without the row lit last time.
        menu.open = !menu.open;
        menu.lit.reset();
        break;
    }
    // This button was painted before its click was handled, so another frame is needed to show the
    // new state.
    region.repaint = true;
  }
  // Drawn after the loop, so no later button's wash or icon is painted over a badge.
  if (app.cmd_layer) chrome::controls::reveal_badges(painter, badges, colours_of(region));
  if (!menu.open) {
    // Drops the rect of a closed menu, so menu.box does not go on naming an area where nothing is
    // drawn.
    menu.box.reset();
    return out;
  }

  // The Display style menu.
  const std::vector<DisplayRow> rows = display_rows();
  const cube::MenuPlace place = display_menu_place(painter, row, window.y1);
  menu.box = place.box;
  painter.elevation(place.box, 3, 12.0f);
  painter.fill_rect(place.box, 12.0f, premultiplied(pal.popup_fill));
  std::vector<std::uint8_t> enabled;
  // The separator is marked 0 so that keyboard movement can tell it from the choices.
  for (const DisplayRow& r : rows) enabled.push_back(r.separator ? 0 : 1);
  std::optional<keys::Lit> lit;
  // Without a gui there is no keyboard handling and the row under the pointer is lit instead. With
  // one, the lit row comes from the keys object, which is given last frame's row in menu.lit and
  // each choice's rect below.
  if (region.gui != nullptr) lit = keys::Lit::new_(*region.gui, "tn-display-menu", enabled, menu.lit);
  std::optional<std::size_t> lit_row;
  if (lit && lit->lit) lit_row = lit->index;
  const bool planes = planes_checked(app);
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const layout::Rect& r = place.rows[i];
    if (rows[i].separator) {
      painter.fill_rect({place.box.x0 + 11, r.y0 + 4, place.box.x1 - 11, r.y0 + 5}, 0.0f, premultiplied(pal.quiet_edge));
      continue;
    }
    const bool over = pointer && inside(r, *pointer);
    if (over && !lit) lit_row = i;
    if (over && in.clicked) clicked = i;
    if (lit) lit->rows.push_back(keys::LitRow{i, keys::Rect{r.x0, r.y0, r.x1, r.y1}});
    const bool is_lit = lit_row == i;
    if (is_lit) painter.fill_rect(r, 4.0f, premultiplied(pal.accent_fill));
    const Rgba8 ink = premultiplied(is_lit ? pal.on_accent : pal.ink);
    const float mid = (r.y0 + r.y1) / 2;
    // Rows 0 to 3 are ticked by the current style, exactly one at a time for a style in that
    // range; the row after the separator is ticked by the planes state.
    const bool checked = i < 4 ? static_cast<std::size_t>(style) == i : planes;
    if (checked) painter.icon("t-check", {r.x0 + 4, mid - 8, r.x0 + 20, mid + 8}, ink, Rgba8{});
    // Text is placed by its top, so half the line height is taken off the middle to centre it.
    painter.text(r.x0 + 24, mid - ROW_TEXT.line / 2, rows[i].label, ROW_TEXT, ink);
  }
  std::optional<std::size_t> chosen = clicked;
  if (lit) {
    const keys::Lit::Finished done = lit->finish(*region.gui);
    menu.lit = done.index;
    // A click wins over a keyboard choice made in the same frame. The index is checked against the
    // row count and the separator before it is used.
    if (!chosen && done.activated && done.index && *done.index < rows.size() && !rows[*done.index].separator)
      chosen = done.index;
  }
  // Clears all three parts of the menu state together, so no box or lit row outlives the open
  // menu.
  const auto close = [&] {
    menu.open = false;
    menu.box.reset();
    menu.lit.reset();
  };
  if (chosen) {
    if (*chosen < 4) style = static_cast<nav::DisplayStyle>(*chosen);
    else app.queue_action(state::action::ShowOrigin{!planes});
    close();
    region.repaint = true;
    return out;
  }
  const bool pressed = in.pressed[0] || in.pressed[1] || in.pressed[2];
  // A press on the button row does not count as outside. Otherwise pressing Display style would
  // close the menu here and the click that follows would open it again.
  if ((region.esc_taken && region.esc_taken()) ||
      (pressed && pointer && !inside(place.box, *pointer) && !inside(row, *pointer))) {
    close();
  } else if (region.claim_esc) {
    // Reached on each frame that leaves the menu open, so the claim on Esc is renewed for as long
    // as the menu is showing and ends with it.
    region.claim_esc();
  }
  return out;
}

// The order of the tests sets the precedence: repair first, then an active markup tool, then the
// document's own mode. In a sketch the markup tool does not change the name, so it stays "Sketch".
std::optional<std::string> mode_name(const state::AppState& app) {
  const state::document::Document* doc = app.front_doc();
  if (doc == nullptr) return std::nullopt;
  if (state::repair::repair_subject(app)) return "Repair";
  if (doc->markup.tool && doc->mode != state::document::Mode::Sketch) return "Markup";
  // Indexed by the numeric value of Mode, so the names must follow the enum's order. A value past
  // the end gives no name, and mode_frame then draws nothing.
  static constexpr std::array<std::string_view, 4> NAMES = {"Part", "Sketch", "Assembly", "Drawing"};
  const auto row = std::to_underlying(doc->mode);
  if (row >= NAMES.size()) return std::nullopt;
  return std::string(NAMES[row]);
}

// Adds up from the left: 30 for inset, glyph and gap, the name widened by 6% for letter spacing,
// an optional gap of 6 and subject, then 6 + 11 + 8 for the arrow and right inset. A name of 40
// with a subject of 50 gives 42.4 + 30 + 56 + 25 = 153.4. mode_frame steps through the same
// amounts when drawing, so the two must change together.
layout::Rect pill_rect(const layout::Rect& canvas, float name_width, std::optional<float> subject_width) {
  const float w = 1.06f * name_width + 30.0f + (subject_width ? *subject_width + 6.0f : 0.0f) + 6.0f + 11.0f + 8.0f;
  return {canvas.x0 + 12.0f, canvas.y0 + 12.0f, canvas.x0 + 12.0f + w, canvas.y0 + 36.0f};
}

std::optional<cube::Tip> mode_frame(Region& region, const layout::Rect& canvas, const state::AppState& app) {
  const auto name = mode_name(app);
  if (!name) return std::nullopt;
  const commands::ModeRow* mode = commands::mode(*name);
  if (mode == nullptr || mode->frame == commands::Frame::None) return std::nullopt;
  // mode_name returns a name only when there is a front document, so this pointer cannot be null
  // here.
  const state::document::Document& doc = *app.front_doc();
  renderer::Painter& painter = region.painter;
  const renderer::Palette& pal = region.palette;
  const layout::Rect inset{canvas.x0 + 1, canvas.y0 + 1, canvas.x1 - 1, canvas.y1 - 1};
  if (mode->frame == commands::Frame::Solid) {
    painter.stroke_rect(inset, 0.0f, 2.0f, premultiplied(pal.frame_line));
  } else {
    // The first corner is repeated as the fifth point so that the left side is drawn too and the
    // outline closes.
    const std::array<V2, 5> loop = {V2{inset.x0, inset.y0}, V2{inset.x1, inset.y0}, V2{inset.x1, inset.y1},
                                    V2{inset.x0, inset.y1}, V2{inset.x0, inset.y0}};
    renderer::dashed(painter, loop, 8.0f, 6.0f, 2.0f, premultiplied(pal.frame_line));
  }
  // A repair subject takes priority; failing that, only Sketch supplies one, and the other modes
  // show their name alone.
  std::optional<std::string> subject = state::repair::repair_subject(app);
  if (!subject && *name == "Sketch") subject = doc.sketch_subject();
  // Capitals spaced 0.06 of the size apart.
  const float spacing = 0.06f * MODE_NAME.size;
  const float name_w = painter.text_size(mode->upper, MODE_NAME)[0];
  const std::optional<float> subject_w =
      subject ? std::optional<float>(painter.text_size(*subject, SUBJECT)[0]) : std::nullopt;
  const layout::Rect pill = pill_rect(canvas, name_w, subject_w);
  painter.elevation(pill, 2, 6.0f);
  painter.fill_rect(pill, 6.0f, popup_92(pal));
  painter.stroke_rect({pill.x0 + 0.5f, pill.y0 + 0.5f, pill.x1 - 0.5f, pill.y1 - 0.5f}, 6.0f, 1.0f,
                      premultiplied(pal.frame_line));
  const float mid = (pill.y0 + pill.y1) / 2;
  painter.icon(mode->glyph, {pill.x0 + 8, mid - 8, pill.x0 + 24, mid + 8}, premultiplied(pal.ink_muted),
               premultiplied(pal.popup_fill));
  float x = pill.x0 + 30.0f;
  // The capitals one by one with their spacing.
  for (std::size_t i = 0; i < mode->upper.size();) {
    // Takes a whole UTF-8 character at a time: bytes of the form 10xxxxxx continue the one before
    // them, and splitting there would hand the painter broken text.
    std::size_t n = 1;
    while (i + n < mode->upper.size() && (static_cast<unsigned char>(mode->upper[i + n]) & 0xC0) == 0x80) ++n;
    const std::string_view letter(mode->upper.data() + i, n);
    painter.text(x, mid - MODE_NAME.line / 2, letter, MODE_NAME, premultiplied(pal.ink));
    x += painter.text_size(letter, MODE_NAME)[0] + spacing;
    i += n;
  }
  // Starts again from the width that pill_rect reserved instead of the x left by the loop, because
  // summed letter widths plus 0.66 each need not equal 1.06 times the measured name. This keeps
  // the subject and arrow where the pill has room for them.
  x = pill.x0 + 30.0f + 1.06f * name_w;
  if (subject) {
    x += 6.0f;
    painter.text(x, mid - SUBJECT.line / 2, *subject, SUBJECT, premultiplied(pal.ink_muted));
    x += *subject_w;
  }
  x += 6.0f;
  painter.icon("t-down", {x, mid - 5.5f, x + 11.0f, mid + 5.5f}, premultiplied(pal.ink_muted), Rgba8{});
  const auto pointer = pointer_of(region);
  if (!pointer || !inside(pill, *pointer)) return std::nullopt;
  cube::Tip t{mode->upper, std::string(*name == "Markup" ? MARKUP_TIP : MODE_TIP), "", pill};
  if (subject) t.title += " \u00b7 " + *subject;
  return t;
}

// Gives no text while Inspect is open on the document, which also removes the chip, since the
// layout depends on this text.
std::optional<std::string> section_text(const state::AppState& app) {
  const state::document::Document* doc = app.front_doc();
  if (doc == nullptr || !doc->section || doc->inspect) return std::nullopt;
  return "Section \u00b7 " + doc->section->label + " \u00b7 " +
         props::expr::with_unit(props::expr::Kind::Length, doc->section->offset);
}

std::optional<SectionChip> section_chip_layout(renderer::Painter& painter, const layout::Rect& canvas,
                                               const state::AppState& app) {
  auto text = section_text(app);
  if (!text) return std::nullopt;
  const state::document::Document& doc = *app.front_doc();
  // The mode pill ends 36 below the canvas top. Moving the chip from 12 to 42 puts it under the
  // pill with a gap of 6.
  const bool below_pill = doc.mode == state::document::Mode::Sketch || doc.repairing != nullptr;
  const float top = canvas.y0 + 12.0f + (below_pill ? 30.0f : 0.0f);
  SectionChip out;
  // The 33 is 8 on the left, 6 before the close icon, 11 for the icon and 8 on the right. Text 100
  // wide makes a chip of 133 with the icon from 114 to 125.
  out.chip = {canvas.x0 + 12.0f, top, canvas.x0 + 12.0f + painter.text_size(*text, SUBJECT)[0] + 33.0f, top + 24.0f};
  const float mid = top + 12.0f;
  out.close = {out.chip.x1 - 8.0f - 11.0f, mid - 5.5f, out.chip.x1 - 8.0f, mid + 5.5f};
  out.text = std::move(*text);
  return out;
}

// Nothing is changed directly: a click queues an action, so the chip drawn in this call still
// shows the section as it was.
std::optional<cube::Tip> section_chip(Region& region, const layout::Rect& canvas, state::AppState& app) {
  renderer::Painter& painter = region.painter;
  const renderer::Palette& pal = region.palette;
  const auto laid = section_chip_layout(painter, canvas, app);
  if (!laid) return std::nullopt;
  const SectionChip& at = *laid;
  painter.elevation(at.chip, 2, 6.0f);
  painter.fill_rect(at.chip, 6.0f, popup_92(pal));
  painter.stroke_rect({at.chip.x0 + 0.5f, at.chip.y0 + 0.5f, at.chip.x1 - 0.5f, at.chip.y1 - 0.5f}, 6.0f, 1.0f,
                      premultiplied(pal.quiet_edge));
  const float mid = (at.chip.y0 + at.chip.y1) / 2;
  painter.text(at.chip.x0 + 8.0f, mid - SUBJECT.line / 2, at.text, SUBJECT, premultiplied(pal.ink));
  const auto pointer = pointer_of(region);
  const bool hovered = region.input.hovered && pointer && inside(at.chip, *pointer);
  // The close button answers a little around its icon, within the canvas.
  const layout::Rect reach{std::max(at.close.x0 - 2.0f, canvas.x0), std::max(at.close.y0 - 2.0f, canvas.y0),
                           std::min(at.close.x1 + 2.0f, canvas.x1), std::min(at.close.y1 + 2.0f, canvas.y1)};
  const bool on_close = region.input.hovered && pointer && inside(reach, *pointer);
  painter.icon("t-close", at.close, premultiplied(on_close ? pal.ink : pal.ink_muted), Rgba8{});
  if (!hovered && !on_close) return std::nullopt;
  if (region.input.clicked) {
    // The close button lies within the chip, so it has to be tested first; otherwise its clicks
    // would open the section for editing.
    if (on_close) {
      app.queue_action(state::action::SectionOff{});
    } else {
      app.queue_action(state::action::EditSection{});
    }
    region.repaint = true;
  }
  if (on_close) return cube::Tip{"Take the section off", "", "\u21e7X", at.close};
  return cube::Tip{"Section", "The view's section \u00b7 click to change it in Inspect", "", at.chip};
}

// The pill is centred on the canvas, 32 tall and 16 above its bottom edge. Its width comes to 14
// at each end, the message, and 8 before each button.
LostPill lost_pill_layout(renderer::Painter& painter, const layout::Rect& canvas) {
  const float message = painter.text_size("Lost the model?", PILL_TEXT)[0];
  struct PillButton {
    std::string_view key, label;
  };
  static constexpr PillButton BUTTONS[2] = {{"F", "Fit all"}, {"\u21e70", "Home"}};
  std::array<float, 2> widths{};
  float width = message + 28.0f;
  for (std::size_t i = 0; i < 2; ++i) {
    // A button is its keycap, at least 20 wide, plus 4 inside each end, 6 between cap and label,
    // and the label. A key text of 7 and a label of 40 give 20 + 8 + 6 + 40 = 74. The cap is only
    // estimated here, while lost_pill draws it with widgets::keycap_min, so the two need to agree
    // for the label to fit.
    const float cap = std::max(painter.text_size(BUTTONS[i].key, KEY_MEASURE)[0] + 10.0f, 20.0f);
    widths[i] = cap + 8.0f + 6.0f + painter.text_size(BUTTONS[i].label, PILL_LABEL)[0];
    width += widths[i] + 8.0f;
  }
  LostPill out;
  const float cx = (canvas.x0 + canvas.x1) / 2;
  out.pill = {cx - width / 2, canvas.y1 - 16.0f - 32.0f, cx + width / 2, canvas.y1 - 16.0f};
  float x = out.pill.x0 + 14.0f + message;
  x += 8.0f;
  out.fit = {x, out.pill.y0 + 4.0f, x + widths[0], out.pill.y1 - 4.0f};
  x = out.fit.x1 + 8.0f;
  out.home = {x, out.pill.y0 + 4.0f, x + widths[1], out.pill.y1 - 4.0f};
  return out;
}

// Lays the pill out afresh on each call and returns a request only on the frame a button is
// clicked. The message, keys and labels are written out both here and in lost_pill_layout, and
// must match or the measured widths will not suit what is drawn.
std::optional<nav::ViewRequest> lost_pill(Region& region, const layout::Rect& canvas, const renderer::Palette& pal) {
  renderer::Painter& painter = region.painter;
  const LostPill lay = lost_pill_layout(painter, canvas);
  painter.elevation(lay.pill, 3, 16.0f);
  painter.fill_rect(lay.pill, 16.0f, premultiplied(pal.popup_fill));
  const float mid = (lay.pill.y0 + lay.pill.y1) / 2;
  painter.text(lay.pill.x0 + 14.0f, mid - PILL_TEXT.line / 2, "Lost the model?", PILL_TEXT, premultiplied(pal.ink));
  const auto pointer = pointer_of(region);
  std::optional<nav::ViewRequest> out;
  const auto button = [&](const layout::Rect& r, std::string_view key, std::string_view label, nav::ViewRequest req) {
    const bool hovered = pointer && inside(r, *pointer);
    if (hovered) painter.fill_rect(r, 6.0f, premultiplied(pal.field_tint));
    const layout::Rect keycap = widgets::keycap_min(painter, {std::string(key), ""}, widgets::CapKind::Plain,
                                                    colours_of(region), r.x0 + 4.0f, mid, 0.0f);
    painter.text(keycap.x1 + 6.0f, mid - PILL_LABEL.line / 2, label, PILL_LABEL, premultiplied(pal.ink));
    if (hovered && region.input.clicked) out = req;
  };
  button(lay.fit, "F", "Fit all", nav::ViewRequest{nav::ViewRequest::Fit{}});
  button(lay.home, "\u21e70", "Home", nav::ViewRequest{nav::ViewRequest::Home{}});
  return out;
}

// Falls back to the light palette when the region carries none, so callers can use the result
// without a null test.
const theme::Palette& colours_of(const Region& region) {
  return region.colours != nullptr ? *region.colours : theme::LIGHT;
}

// Canvas furniture has no real control behind it, so one is made up here for the shared tooltip
// code. It is reported as hovered unconditionally, so call this only with a tip whose anchor the
// pointer is on.
void show_tip(const Region& region, const cube::Tip& t) {
  if (ImGui::GetCurrentContext() == nullptr) return;
  chrome::controls::Response r;
  // The control is the tip's words at its place.
  base::Hasher h;
  h.str("tn-canvas-tip");
  h.str(t.title);
  h.u64(std::bit_cast<std::uint32_t>(t.anchor.x0));
  h.u64(std::bit_cast<std::uint32_t>(t.anchor.y0));
  // The id depends on the title and the anchor's top left corner, not on the detail or key, so new
  // detail text keeps the same id while a moved anchor gets a new one. Setting the low bit keeps
  // the id from being zero after the hash is cut to 32 bits.
  r.id = static_cast<std::uint32_t>(h.finish()) | 1u;
  r.rect = t.anchor;
  r.hovered = true;
  r.clicked = region.input.clicked;
  r.press_began = region.input.pressed[0];
  status::tooltip::show(r, {t.title, t.detail, t.key.empty() ? std::nullopt : std::optional<std::string>(t.key)},
                        colours_of(region));
}

// Takes its rects from the same camera angles and canvas as the cube view, so the badges follow
// it. The second badge is added only when chip_rect returns a place for it.
void cube_badges(Region& region, const layout::Rect& canvas, const nav::Camera& camera) {
  const cube::CubeView view = cube::CubeView::of(canvas, camera.azimuth, camera.elevation);
  std::vector<chrome::controls::RevealItem> items{{cube::home_rect(view.box), "\u21e70"}};
  if (const auto chip = cube::chip_rect(region.painter, view.box, camera.orthographic)) items.push_back({*chip, "\u21e79"});
  chrome::controls::reveal_badges(region.painter, items, colours_of(region));
}

}  // namespace tarnel_fe::viewport::furniture
