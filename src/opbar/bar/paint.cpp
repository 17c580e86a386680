// The operation bar's painting and its frame entry.
#include "tarnel_fe/opbar/paint.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fmt/format.h>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/front.hpp"
#include "tarnel_fe/opbar/tall.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/widgets.hpp"
#include "styles.hpp"

namespace tarnel_fe::opbar::bar {

namespace {

using Colour = theme::Role;

// Icon ids carry a dash ("i17-extrude"); anything else is a glyph drawn as text.
bool paint_is_icon(std::string_view glyph) { return glyph.find('-') != std::string_view::npos; }

// Returns the gap's right edge, so the caller can go on from there. A Blank gap draws nothing but
// still takes its width. With x at 100 and a Double gap 12 wide, mid is 106 and the two rules
// cover 103.5 to 104.5 and 107.5 to 108.5.
float paint_gap(Painting& paint, float x, float top, float bottom, GapKind kind) {
  const float w = gap_w(paint.look, kind);
  const float mid = x + w / 2, cy = (top + bottom) / 2;
  if (kind == GapKind::Single) {
    paint.painter.fill_rect({mid - 0.5f, cy - 10, mid + 0.5f, cy + 10}, 0, paint.palette[Colour::line]);
  } else if (kind == GapKind::Double) {
    const theme::Rgba8 c = theme::scaled(paint.palette[Colour::line_strong], 0.45f);
    paint.painter.fill_rect({mid - 2.5f, cy - 11, mid - 1.5f, cy + 11}, 0, c);
    paint.painter.fill_rect({mid + 1.5f, cy - 11, mid + 2.5f, cy + 11}, 0, c);
  }
  return x + w;
}

// Seconds a full hover tint takes to fade, since ImGui's DeltaTime is in seconds. At 60 frames a
// second each frame takes off about 0.17, so the tint is gone after about six frames.
constexpr float kHoverFade = 0.1f;
constexpr theme::TypeStyle kStripStyle{11, 14, 400, theme::Face::Sans};

}  // namespace

// Hovering jumps straight to full strength and only leaving is animated. Id 0 has no entry of its
// own in the storage, so it switches on and off without a fade.
float hover_fade(Painting& paint, unsigned id, bool hovered) {
  if (id == 0) return hovered ? 1.0f : 0.0f;
  // The amount lives in the current ImGui window's storage, so the same window must be current on
  // each frame for the fade to carry on. The reference holds only until another entry is added to
  // that storage; keep calls that may add one out of this function.
  float& amount = *ImGui::GetStateStorage()->GetFloatRef(id, 0.0f);
  if (hovered) {
    amount = 1.0f;
  } else if (amount > 0.0f) {
    amount = std::max(0.0f, amount - ImGui::GetIO().DeltaTime / kHoverFade);
    // ImGui only advances the fade when a frame is drawn, so another one is asked for while tint
    // remains. Without it the tint would stay half faded until something else caused a repaint.
    if (amount > 0.0f) app::sooner(paint.repaint_after, 0.0);
  }
  return amount;
}

void paint_label_strip(theme::Painter& painter, const layout::Rect& bar,
                       std::span<const std::pair<layout::Rect, std::string>> labels, const theme::Palette& palette) {
  // The strip lies above the bar's own rectangle, 24 high and ending at its top edge, so the
  // painter passed in must be able to draw outside the bar.
  const layout::Rect strip{bar.x0, bar.y0 - 24, bar.x1, bar.y0};
  painter.fill_rect(strip, 0, palette[Colour::faint]);
  painter.fill_rect({strip.x0, strip.y0, strip.x1, strip.y0 + 1}, 0, palette[Colour::line]);
  const float cy = (strip.y0 + strip.y1) / 2;
  for (const auto& [cell, name] : labels) {
    const auto size = painter.text_size(name, kStripStyle);
    // Each name is centred on its cell, and a name wider than the cell spreads equally to both
    // sides: for a cell from 100 to 140 and text 50 wide, it starts at 95.
    painter.text((cell.x0 + cell.x1 - size[0]) / 2, cy - size[1] / 2, name, kStripStyle, palette[Colour::text_muted]);
  }
}

// Paints the chip at the bar's left end and returns where the row may start, which can lie further
// right than the pill itself.
float paint_chip(Painting& paint, const layout::Rect& bar, const Model& model) {
  const Look& look = paint.look;
  const float w = chip_w(paint.painter, model, look);
  const float cy = (bar.y0 + bar.y1) / 2;
  const layout::Rect pill{bar.x0 + 12, cy - 14, bar.x0 + 12 + w, cy + 14};
  // This exact comparison relies on chip_w giving 36 for the chip that shows its glyph alone. If
  // that width changes there, it must change here too, or the caps text is painted into a pill
  // with no room for it.
  const bool compact = w == 36.0f;
  theme::Rgba8 ink = paint.palette[Colour::text];
  if (model.chip == ChipKind::Mode) {
    theme::paint_elevation(paint.painter, pill, paint.palette.elevation(1), 14);
    paint.painter.fill_rect(pill, 14, paint.palette[Colour::card]);
    paint.painter.stroke_rect(pill, 14, 1, paint.palette[Colour::line]);
  } else if (model.chip == ChipKind::Command) {
    ink = paint.palette[Colour::accent];
    paint.painter.fill_rect(pill, 14, paint.palette.slot(kActiveFill));
    paint.painter.stroke_rect(pill, 14, 1, theme::scaled(ink, 0.3f));
  } else {
    paint.painter.stroke_rect(pill, 14, 1, paint.palette[Colour::line_strong]);
  }
  float x = compact ? pill.x0 + (w - 16) / 2 : pill.x0 + 10;
  if (model.chip == ChipKind::CmdLayer || !paint_is_icon(model.glyph)) {
    const auto size = paint.painter.text_size(model.glyph, kNameStyle);
    paint.painter.text(x, cy - size[1] / 2, model.glyph, kNameStyle, ink);
    // A glyph narrower than 16 still takes 16, so the caps text starts where it would after an
    // icon. A wider one pushes the text along.
    x += std::max(16.0f, size[0]);
  } else {
    paint.painter.icon(model.glyph, {x, cy - 8, x + 16, cy + 8}, ink, paint.palette[Colour::card]);
    x += 16;
  }
  if (!compact) theme::caps(paint.painter, {theme::HAlign::Left, theme::VAlign::Middle}, model.upper, kChipCaps, ink, {x + 6, cy});
  const auto response = chrome::controls::interact(pill, "opbar-chip", true);
  status::tooltip::show(response, {model.title, model.help, std::nullopt}, paint.palette);
  const bool flat_room = !look.tall && look.cls <= 2 && look.stage < 5;
  // The least width keeps the row from shifting when a short chip text changes. In a roomy form
  // with bar.x0 at 0 and a chip 60 wide, the pill ends at 72 but 116 is returned; a chip 120 wide
  // returns 132.
  const float least = flat_room || (look.tall && look.stage <= 1) ? 104.0f : look.tall ? 36.0f : 0.0f;
  return std::max(pill.x1, pill.x0 + std::max(w, least));
}

// Paints one cell and handles its hover, focus, tooltip and click, then returns the cell's right
// edge. Clicks are only collected in paint.actions; show queues them once painting is over.
float paint_item(Painting& paint, float x, float top, float bottom, const Item& item, CellRole role) {
  const Spacing spacing = role == CellRole::Slot ? slot_spacing(paint.look) : role == CellRole::Verb ? Spacing{7, 6} : Spacing{8, 6};
  const bool compact = role == CellRole::Slot && slot_compact(paint.look);
  const float w = item_w(paint.painter, item, compact, spacing);
  // A cell that measures to nothing leaves x where it was and registers no widget.
  if (w <= 0) return x;
  const float cy = (top + bottom) / 2;
  // Verbs in the tall bar are 24 high instead of 32, which exactly fills the band show gives them,
  // from 26 to 50 below the bar's top.
  const float half = role == CellRole::Verb && paint.look.tall ? 12.0f : 16.0f;
  const layout::Rect rect{x, cy - half, x + w, cy + half};
  // The widget id joins role and index, so an index must not repeat within one role in a frame.
  // Two cells sharing an id would share hover, focus and clicks.
  const auto response =
      chrome::controls::interact(rect, fmt::format("opbar-{}-{}", static_cast<int>(role), item.index), true);
  // A cell flashes while the mouse holds it or after its key or F key was heard, so keyboard and
  // mouse look alike. A dimmed cell does not flash.
  const bool flashing = !item.dimmed && (response.held || paint.heard.flashing(item.key, paint.now) ||
                                         (item.fkey && paint.heard.flashing(*item.fkey, paint.now)));
  if (item.on) paint.painter.fill_rect(rect, 6, paint.palette.slot(kActiveFill));
  else if (flashing) paint.painter.fill_rect(rect, 6, paint.palette[Colour::press]);
  // Called even when the active or press fill hides the tint, so the stored amount keeps following
  // the pointer. Moved inside the condition below, the fade would stop during a press and resume
  // from an old value.
  const float hover = hover_fade(paint, response.id, response.hovered);
  if (!item.on && !flashing && hover > 0.0f) paint.painter.fill_rect(rect, 6, theme::scaled(paint.palette[Colour::hover], hover));
  // The focus ring appears only once Tab has been used. NavId is 0 when nothing has focus, so the
  // test against 0 keeps a widget without an id from matching it.
  if (paint.heard.tabbed && paint.ctx.NavId == response.id && response.id != 0) {
    paint.painter.stroke_rect({rect.x0 - 1, rect.y0 - 1, rect.x1 + 1, rect.y1 + 1}, 7, 2, paint.palette[Colour::focus]);
  }
  // The first match wins: a dimmed cell has an empty cap even when it is on, and a flash shows
  // over the lit state.
  const widgets::CapKind cap = item.keyless || item.dimmed ? widgets::CapKind::Empty
                               : flashing                  ? widgets::CapKind::Sunk
                               : item.on                   ? widgets::CapKind::Highlighted
                                                           : widgets::CapKind::Plain;
  const float cap_w = keycap_w(paint.painter, item);
  // An F key replaces the letter on the cap only. Flashing and clicks still go by item.key.
  const std::string cap_text = item.fkey ? *item.fkey : item.key;
  const float left = item.keyless ? x + spacing.margin : x + spacing.margin;
  widgets::keycap_min(paint.painter, {cap_text, ""}, cap, paint.palette, left, cy, cap_w);
  if (!item.keyless) {
    const float nx = left + cap_w + spacing.gap;
    const theme::Rgba8 ink = item.dimmed ? paint.palette[Colour::text_faint]
                             : item.on   ? paint.palette[Colour::accent]
                             : role == CellRole::Keys && !response.hovered ? paint.palette[Colour::text_muted]
                                                                       : paint.palette[Colour::text];
    if (compact && item.icon) {
      paint.painter.icon(*item.icon, {nx, cy - 8, nx + 16, cy + 8}, ink, paint.palette[Colour::panel]);
      // The name gives way to the icon, so it is kept with its cell for the strip show paints
      // while ⌘ is held.
      paint.labels.emplace_back(rect, item.name);
    } else {
      const auto size = paint.painter.text_size(item.name, kNameStyle);
      paint.painter.text(nx, cy - size[1] / 2, item.name, kNameStyle, ink);
    }
  }
  status::tooltip::show(response, {item.label, item.tip, cap_text.empty() ? std::nullopt : std::optional(cap_text)},
                        paint.palette);
  if (item.key == "/") set_all_tools_button(paint.ctx, rect);
  if (response.clicked) {
    // A dimmed cell still sends its action, which lets a click say why it can't run: tall_row
    // gives such tools a Refuse action. Cells whose action was reset do nothing here.
    if (item.action) paint.actions.push_back(*item.action);
    // Reports the click under the cell's key, which a dimmed cell skips because it must not look
    // pressed.
    if (!item.dimmed) keys::clicked(paint.ctx, item.key, paint.now);
  }
  return x + w;
}

float paint_stable(Painting& paint, float x, float top, float bottom, std::span<const Elem> row) {
  for (const auto& elem : row) {
    if (const auto* gap = std::get_if<Gap>(&elem)) x = paint_gap(paint, x, top, bottom, gap->kind);
    else x = paint_item(paint, x, top, bottom, std::get<Item>(elem), CellRole::Slot);
  }
  return x;
}

void show(ImGuiContext& ctx, const layout::Rect& area, app::Cx& cx, tarnel_fe::keys::Gui& gui) {
  const theme::Palette& palette = cx.dark ? theme::DARK : theme::LIGHT;
  cx.painter.fill_rect({area.x0, area.y0, area.x1, area.y0 + 1}, 0, palette[Colour::line]);
  // The rectangle and the heard keys are updated before the early return below, so key handling
  // stays current even when there is no model to paint.
  tarnel_fe::keys::set_bar_rect(gui, {area.x0, area.y0, area.x1, area.y1});
  // The "+N" list closes under any overlay.
  if (cx.app.overlay_open()) close_more(ctx);
  const keys::Heard heard = keys::hear(ctx, gui, cx.app);
  app::sooner(cx.frame.repaint_after, keys::repaint_in(ctx, cx.app.now));
  const auto model = compose(cx.app, cx.bench.bar_class);
  if (!model) return;
  Painting paint{ctx, cx.painter, palette, {}, heard, cx.app.now, {}, {}, {}};
  // The look depends on measured text, so it is filled in after Painting is built and before
  // anything reads paint.look.
  paint.look = choose_look(cx.painter, *model, area.width(), cx.bench.bar_class);
  const Look& look = paint.look;
  const float help = help_width(cx.painter, *model, look);
  const bool full_keys = look.cls <= 1 && look.stage < 7;
  Item keys_cell = model->keys;
  // Only the copy loses its name; the model stays as composed. help is the width kept at the right
  // end, and the Keys cell starts 12 plus that width from the edge.
  if (!full_keys) keys_cell.name.clear();
  if (look.cls >= 4) {
    // Two lines: the chip and positions 1-5 above, the rest and the Keys cell below.
    const float mid = (area.y0 + area.y1) / 2;
    // Finds the first cell numbered 6 or more. Gaps never match, so a divider just before it stays
    // at the end of the upper line. With no such cell the split falls at the end and the lower
    // line holds only the Keys cell.
    const auto split = std::ranges::find_if(model->row, [](const Elem& e) {
      const auto* item = std::get_if<Item>(&e);
      return item != nullptr && item->index >= 6;
    });
    const std::span<const Elem> all(model->row);
    const auto at = static_cast<std::size_t>(split - model->row.begin());
    const float g = look.stage >= 5 ? 8.0f : 12.0f;
    const float x = paint_chip(paint, {area.x0, area.y0, area.x1, mid}, *model);
    paint_stable(paint, x + g, area.y0, mid, all.first(at));
    paint_stable(paint, area.x0 + 12, mid, area.y1, all.subspan(at));
    paint_item(paint, area.x1 - 12 - help, mid, area.y1, keys_cell, CellRole::Keys);
  } else if (look.tall) {
    // The tiles, then the readout over the verbs between them and the Keys cell.
    const float g = 12;
    float x = paint_chip(paint, area, *model);
    x = tall::paint_row(paint, gui, cx.app, cx.chrome, model->row, model->plain, area.y0, area.y1, x + g);
    const float keys_x = area.x1 - 12 - help;
    paint_item(paint, keys_x, area.y0, area.y1, keys_cell, CellRole::Keys);
    // What is left for the readout and verbs, with the same margin on both sides. It can be
    // negative in a narrow bar; then the readout is dropped and no verb is shown.
    const float left = x + g, room = keys_x - g - left;
    if (model->readout) {
      const auto size = cx.painter.text_size(*model->readout, kReadoutStyle);
      // A readout that doesn't fit is left out whole, not cut short.
      if (size[0] <= room) {
        const float cy = area.y0 + 14;
        cx.painter.text(left, cy - size[1] / 2, *model->readout, kReadoutStyle, palette[Colour::text_muted]);
        const layout::Rect readout{left, cy - size[1] / 2, left + size[0], cy + size[1] / 2};
        status::tooltip::show(chrome::controls::interact(readout, "opbar-readout", true),
                              {model->readout_tip, "", std::nullopt}, palette);
      }
    }
    // The most leading verbs that fit with the "+N" chip for the rest.
    const auto& all = model->verbs;
    std::vector<float> widths;
    widths.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      // Measured with the spacing paint_item uses for verbs, 7 and 6, and never compact. The two
      // must agree, or the verbs would run past the room counted here.
      widths.push_back(item_w(cx.painter, verb_item(all[i], static_cast<std::uint32_t>(i)), false, {7, 6}));
    }
    std::size_t shown = all.size();
    // Width of the first k verbs, plus a space of 6 and the "+N" chip when some are left over.
    // With verbs of 80, 60 and 70, a chip of 30 and room for 190, three need 210 and two need 176,
    // so two are shown.
    const auto needs = [&](std::size_t k) {
      float w = 0;
      for (std::size_t i = 0; i < k; ++i) w += widths[i];
      return k < all.size() ? w + 6 + more_w(cx.painter, all.size() - k) : w;
    };
    while (shown > 0 && needs(shown) > room) --shown;
    const float top = area.y0 + 26, bottom = area.y0 + 50;
    float vx = left;
    for (std::size_t i = 0; i < shown; ++i) {
      vx = paint_item(paint, vx, top, bottom, verb_item(all[i], static_cast<std::uint32_t>(i)), CellRole::Verb);
    }
    if (shown < all.size()) {
      const std::vector<verbs::Verb> hidden(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end());
      more_chip(paint, gui, vx + 6, (top + bottom) / 2, 22, hidden);
    }
  } else {
    const float g = look.stage >= 5 ? 8.0f : 12.0f;
    float x = paint_chip(paint, area, *model);
    x = paint_stable(paint, x + g, area.y0, area.y1, model->row);
    paint_item(paint, area.x1 - 12 - help, area.y0, area.y1, keys_cell, CellRole::Keys);
    // The middle: the readout, then the verbs this form shows.
    x += g;
    const float cy = (area.y0 + area.y1) / 2;
    const auto shown = look_verbs(look, model->verbs);
    // The hidden verbs are gathered only in the first two stages; from stage 2 on the list is
    // empty and no chip follows the verbs.
    const auto hidden = look.stage <= 1 ? hidden_verbs(look, model->verbs) : std::vector<verbs::Verb>{};
    if (model->readout && look.stage < 6) {
      const auto size = cx.painter.text_size(*model->readout, kReadoutStyle);
      cx.painter.text(x, cy - size[1] / 2, *model->readout, kReadoutStyle, palette[Colour::text_muted]);
      const layout::Rect readout{x, cy - size[1] / 2, x + size[0], cy + size[1] / 2};
      status::tooltip::show(chrome::controls::interact(readout, "opbar-readout", true), {model->readout_tip, "", std::nullopt},
                            palette);
      x += size[0] + 2;
      // The rule is drawn only when a verb or chip follows it. Its 15 is 8 before the line, 1 for
      // the line and 6 after.
      if (!shown.empty() || !hidden.empty()) {
        cx.painter.fill_rect({x + 8, cy - 10, x + 9, cy + 10}, 0, palette[Colour::line]);
        x += 15;
      }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      x = paint_item(paint, x, area.y0, area.y1, verb_item(shown[i], static_cast<std::uint32_t>(i)), CellRole::Verb);
    }
    if (!hidden.empty()) more_chip(paint, gui, x + 2, cy, 24, hidden);
  }
  // Names the compact form hid, over their cells while ⌘ is held.
  if (cx.app.cmd_layer && !paint.labels.empty() && ImGui::GetCurrentContext() != nullptr) {
    // The strip needs its own front window because it lies above the bar. NoInputs lets the
    // pointer reach what is underneath, and the painter is made after this call so that it takes
    // the new window's draw list.
    chrome::controls::begin_front("tn-label-strip", {area.x0, area.y0 - 24, area.x1, area.y0},
                                  ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing);
    viewport::renderer::ImGuiPainter front(*ImGui::GetWindowDrawList(), *ImGui::GetFont(),
                                           cx.painter.pixels_per_point(), palette);
    paint_label_strip(front, area, paint.labels, palette);
    ImGui::End();
  }
  // Merged only now, because hover fades ask for their next frame while the cells are painted.
  app::sooner(cx.frame.repaint_after, paint.repaint_after);
  // Queued after all painting, so a click can't change the state halfway through a frame. The
  // actions are moved out and paint is not used again.
  for (auto& action : paint.actions) cx.app.queue_action(std::move(action));
}

}  // namespace tarnel_fe::opbar::bar
