// The card's small widgets: status chips, captions, key/value rows, links, check boxes, radio options with
// their samples, buttons, list rows and the sheen of raised controls.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/widgets.hpp"
#include "look.hpp"

namespace tarnel_fe::props::fields {

layout::Rect chip(Painter& painter, ChipKind kind, std::string_view text, const Palette& p, float left, float centre_y) {
  struct Look {
    std::string_view icon;
    const viewport::renderer::Colour* ink;
    const viewport::renderer::Colour* fill;
  };
  const Look chosen = kind == ChipKind::Ok      ? Look{"s-ok", &p.ok, nullptr}
                    : kind == ChipKind::Under ? Look{"s-under", &p.accent_ink, &p.accent_wash}
                    : kind == ChipKind::Error ? Look{"s-error", &p.error, &p.error_tint}
                    : kind == ChipKind::Warning ? Look{"s-warning", &p.warning, &p.warning_tint}
                                                : Look{{}, &p.ink_muted, nullptr};
  const bool plain = kind == ChipKind::Plain;
  const float w = look::width(painter, text, look::CHIP) + 14 + (plain ? 0.0f : 16.0f);
  const layout::Rect r{left, centre_y - 9, left + w, centre_y + 9};
  if (plain) {
    painter.stroke_rect(r, 9, 1, look::ink(p.quiet_edge));
    look::text_at(painter, text, look::CHIP, look::ink(p.ink_muted), left + 7, centre_y);
    return r;
  }
  if (chosen.fill) painter.fill_rect(r, 9, look::ink(*chosen.fill));
  look::icon_at(painter, chosen.icon, left + 13, centre_y, 12, look::ink(*chosen.ink));
  look::text_at(painter, text, look::CHIP, look::ink(*chosen.ink), left + 23, centre_y);
  return r;
}

void label(Painter& painter, const layout::Rect& rect, std::string_view text, bool star, bool formula, bool strong,
           const Palette& p) {
  caption(painter, rect, text, star, formula, look::ink(strong ? p.ink : p.ink_muted), look::ink(p.ink_muted));
}

void caption(Painter& painter, const layout::Rect& rect, std::string_view text, bool star, bool formula, Rgba8 ink,
             Rgba8 muted) {
  const float mark = formula ? look::width(painter, "\u0192", look::MARK) + 3 : 0.0f;
  const float room = rect.width() - (star ? 13.0f : 0.0f) - mark;
  const float cy = (rect.y0 + rect.y1) / 2;
  const theme::Galley g = clipped(painter, text, look::LABEL, ink, room);
  const float x = rect.x1 - g.size[0];
  g.paint(painter, {x, cy - g.size[1] / 2});
  float left = x;
  if (formula) {
    left = x - mark;
    look::text_at(painter, "\u0192", look::MARK, muted, left, cy);
  }
  if (star) star_mark(painter, muted, left - 8, cy);
}

std::string unmarked(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with("**")) {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

RichGalley kv_galley(Painter& painter, std::string_view value, std::optional<std::string_view> unit, const Palette& p,
                     float width) {
  thread_local std::vector<Piece> pieces;
  pieces.clear();
  pieces.push_back({std::string(value), look::VALUE, look::ink(p.ink), false});
  if (unit) pieces.push_back({"\u00a0" + std::string(*unit), look::VALUE, look::ink(p.ink_muted), false});
  return lay_out(painter, pieces, RowMode::Any, 0, width);
}

layout::Rect kv(Painter& painter, const KvRow& row, std::string_view label_text, std::string_view value,
                std::optional<std::string_view> unit, const Palette& p) {
  const layout::Rect& v = row.value;
  label(painter, {row.label_left, v.y0, row.label_right, v.y0 + 20}, label_text, false, false, false, p);
  const RichGalley g = kv_galley(painter, value, unit, p, v.width());
  const theme::V2 at = g.rows <= 1 ? theme::V2{v.x0, (v.y0 + v.y1 - g.size[1]) / 2} : theme::V2{v.x0, v.y0 + 3};
  paint_rich(painter, g, p, at);
  return {at[0], at[1], at[0] + g.size[0], at[1] + g.size[1]};
}

Response link(Painter& painter, const layout::Rect& row, std::string_view id, std::string_view text,
              std::optional<std::string_view> key, const Palette& p) {
  const Response r = chrome::controls::interact(row, id);
  if (r.hovered && ImGui::GetCurrentContext()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const float cy = (row.y0 + row.y1) / 2;
  const float w = look::width(painter, text, look::LINK);
  look::text_at(painter, text, look::LINK, look::ink(p.accent), row.x0, cy);
  const float icon_left = row.x0 + w + 2;
  look::icon_at(painter, "t-right", icon_left + 5, cy, 10, look::ink(p.accent));
  if (key)
    widgets::keycap_min(painter, {std::string(*key), {}}, widgets::CapKind::Small, look::theme_of(p),
                        icon_left + 10 + 7, cy, 0);
  return r;
}

Response check(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view text, bool checked,
               bool enabled, const Palette& p) {
  const Response r = chrome::controls::interact(rect, id, enabled);
  const float cy = (rect.y0 + rect.y1) / 2;
  const layout::Rect box{rect.x0, cy - 7, rect.x0 + 14, cy + 7};
  if (!enabled) {
    painter.stroke_rect(box, 4, 1, look::ink(p.control_edge, 0.45f));
  } else if (checked) {
    painter.fill_rect(box, 4, look::ink(p.accent_fill));
    look::icon_at(painter, "t-check", rect.x0 + 7, cy, 11, look::ink(p.on_accent));
  } else {
    painter.fill_rect(box, 4, look::ink(p.field_fill));
    painter.stroke_rect(box, 4, 1, look::ink(r.hovered ? p.ink_muted : p.control_edge));
  }
  look::clipped_at(painter, text, look::BODY, look::ink(enabled ? p.ink : p.ink_faint), rect.x0 + 22, cy, rect.width() - 22);
  return r;
}

Response radio(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view text, Sample sample,
               bool chosen, const Palette& p) {
  const Response r = chrome::controls::interact(rect, id);
  const float cy = (rect.y0 + rect.y1) / 2;
  const float cx = rect.x0 + 7;
  if (chosen) {
    painter.disc(cx, cy, 7, look::ink(p.accent_fill));
    painter.disc(cx, cy, 3, look::ink(p.on_accent));
  } else {
    painter.disc(cx, cy, 7, look::ink(p.field_fill));
    painter.ring(cx, cy, 6.5f, 1, look::ink(r.hovered ? p.ink_muted : p.control_edge));
  }
  float text_x = rect.x0 + 22;
  if (sample != Sample::None) {
    const layout::Rect s{rect.x0 + 22, cy - 5, rect.x0 + 36, cy + 5};
    if (sample == Sample::Solid) {
      painter.fill_rect(s, 2, look::ink(p.sample_fill));
      painter.stroke_rect(s, 2, 1, look::ink(p.sample_line));
    } else if (sample == Sample::Hatched) {
      // Lines x + y = c, 4.5254836 apart, cut to the sample.
      constexpr float GAP = 4.5254836f * std::numbers::sqrt2_v<float>;
      const float h = s.height();
      for (float c = GAP / 2; c < s.width() + h; c += GAP) {
        const float x0 = std::max(0.0f, c - h), x1 = std::min(s.width(), c);
        const std::array<theme::V2, 2> seg{theme::V2{s.x0 + x0, s.y0 + (c - x0)}, theme::V2{s.x0 + x1, s.y0 + (c - x1)}};
        painter.polyline(seg, false, 1, look::ink(p.ink_muted));
      }
      painter.stroke_rect(s, 0, 1, look::ink(p.ink_muted));
    } else if (sample == Sample::Stroke) {
      const std::array<theme::V2, 2> seg{theme::V2{s.x0 + 0.3f * s.width(), s.y0}, theme::V2{s.x0 + 0.7f * s.width(), s.y1}};
      painter.polyline(seg, false, 1, look::ink(p.ink_muted, 0.7f));
      painter.stroke_rect(s, 0, 1, look::ink(p.ink_muted, 0.7f));
    } else {
      painter.stroke_rect(s, 0, 1, look::ink(p.ink));
    }
    text_x += 22;
  }
  look::clipped_at(painter, text, look::BODY, look::ink(p.ink), text_x, cy, rect.x1 - text_x);
  return r;
}

Response ctl_button(Painter& painter, const layout::Rect& rect, std::string_view id, const Button& b, const Palette& p) {
  const Response r = chrome::controls::interact(rect, id, b.enabled);
  Rgba8 ink;
  if (b.on) {
    painter.fill_rect(rect, 5, look::ink(p.accent_tint));
    painter.stroke_rect(rect, 5, 1, look::ink(p.accent, 0.35f));
    ink = look::ink(p.accent);
  } else if (b.enabled) {
    theme::paint_elevation(painter, rect, look::theme_of(p).elevation(1), 5);
    painter.fill_rect(rect, 5, look::ink(p.field_fill));
    sheen(painter, rect, p, 5);
    painter.stroke_rect(rect, 5, 1, look::ink(p.quiet_edge));
    ink = look::ink(p.ink);
  } else {
    painter.stroke_rect(rect, 5, 1, look::ink(p.quiet_edge));
    ink = look::ink(p.ink_faint);
  }
  const float cy = (rect.y0 + rect.y1) / 2;
  const float label_w = look::width(painter, b.label, look::BODY);
  const float group = (b.icon ? 20.0f : 0.0f) + label_w;
  const float left = (rect.x0 + rect.x1 - group) / 2;
  if (b.icon) look::icon_at(painter, *b.icon, left + 7, cy, 14, ink);
  look::text_at(painter, b.label, look::BODY, ink, left + (b.icon ? 20.0f : 0.0f), cy);
  if (r.held) painter.fill_rect(rect, 5, look::ink(p.hover_wash));
  return r;
}

Response list_row(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view icon,
                  std::string_view name, std::string_view detail, std::string_view right, const Palette& p) {
  const Response r = chrome::controls::interact(rect, id);
  if (r.hovered) painter.fill_rect(rect, 6, look::ink(p.field_tint));
  const float cy = (rect.y0 + rect.y1) / 2;
  if (!icon.empty()) look::icon_at(painter, icon, rect.x0 + 14, cy, 16, look::ink(p.ink_muted), look::ink(r.hovered ? p.field_tint : p.field_halo));
  const float right_w = look::width(painter, right, look::RIGHT);
  if (!right.empty()) look::text_at(painter, right, look::RIGHT, look::ink(p.ink_muted), rect.x1 - 6 - right_w, cy);
  const float right_edge = right.empty() ? rect.x1 - 6 : rect.x1 - 6 - right_w - 8;
  const float name_w = look::clipped_at(painter, name, look::LIST, look::ink(p.ink), rect.x0 + 30, cy, right_edge - (rect.x0 + 30));
  if (!detail.empty()) {
    const float x = rect.x0 + 30 + name_w + 8;
    if (right_edge - x > 0) look::clipped_at(painter, "\u00b7 " + std::string(detail), look::SMALL, look::ink(p.ink_muted), x, cy, right_edge - x);
  }
  return r;
}

void sheen(Painter& painter, const layout::Rect& rect, const Palette& p, float radius) {
  chrome::controls::sheen(painter, rect, look::ink(p.sheen_tint), radius, 0.6f);
}

}  // namespace tarnel_fe::props::fields
