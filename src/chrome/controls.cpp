// Push buttons, tool buttons, pop-up rows, segmented controls, key badges, elision, sheen and brightness.
#include "tarnel_fe/chrome/controls.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/utf8.hpp"
#include "tarnel_fe/chrome/front.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::chrome::controls {
namespace {

using theme::Role;
using theme::TypeStyle;
using theme::V2;

constexpr TypeStyle BUTTON_LABEL = theme::SANS_13_16_500;
constexpr TypeStyle SMALL_KEY = theme::NUM_10_12_600;
constexpr TypeStyle ROW_LABEL = theme::SANS_13_16_400;
constexpr TypeStyle ROW_SHORTCUT = theme::NUM_13_16_400;
constexpr TypeStyle SEGMENT_LABEL = theme::SANS_11_14_500;
constexpr TypeStyle BADGE_TEXT = theme::NUM_11_14_600;
constexpr std::size_t SHEEN_SLOT = 122;
constexpr float LONG_PRESS = 0.5f;
constexpr std::string_view ELLIPSIS = "\u2026";

// An empty text is 0 wide without asking the painter.
float width_of(Painter& painter, std::string_view text, const TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// The small keycap's width for a key text.
float small_cap_width(Painter& painter, std::string_view key) {
  // The floor of 16 makes a short key's cap as wide as accent_cap draws it high: a text 7 wide
  // gives 13, which is raised to 16.
  return std::max(width_of(painter, key, SMALL_KEY) + 6.0f, 16.0f);
}

// Takes the vertical centre and not the top, so texts of different styles line up on one row.
void text_at(Painter& painter, float x, float cy, std::string_view text, const TypeStyle& style, Rgba8 colour) {
  if (text.empty()) return;
  const V2 size = painter.text_size(text, style);
  painter.text(x, cy - size[1] / 2, text, style, colour);
}

// Byte offsets of the character boundaries of a text, its end included.
std::vector<std::size_t> boundaries(std::string_view text) {
  // The list starts with 0 and ends with the text's size, so an empty text gives just {0}. A byte
  // that doesn't decode counts as one character, which keeps the loop moving.
  std::vector<std::size_t> out{0};
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = base::utf8_decode(text, i);
    i += c ? c->length : 1;
    out.push_back(i);
  }
  return out;
}

// Clicks asked for controls by id, with the frame they were asked in.
struct ClickRequests {
  std::vector<std::pair<ImGuiID, int>> asked;
};

// Whether a click was asked for the control in this frame or the one before; the ask is used up.
bool take_request(ImGuiContext& ctx, ImGuiID id) {
  auto& asked = memory::kept<ClickRequests>(ctx).asked;
  if (asked.empty()) return false;
  // An ask of frame 10 is good in frames 10 and 11 and dropped from frame 12 on. The extra frame
  // serves a control that was already drawn when the click was asked for.
  std::erase_if(asked, [&](const auto& r) { return ctx.FrameCount - r.second > 1; });
  const auto at = std::ranges::find(asked, id, &std::pair<ImGuiID, int>::first);
  if (at == asked.end()) return false;
  // One entry is removed per call, so two asks for the same control give two clicks if both are
  // still fresh.
  asked.erase(at);
  return true;
}

}  // namespace

// Queues a click that interact reports later. The id has to be the one interact returns in its
// response, as that one also depends on the window's id stack. Without an ImGui context, or with
// id 0, nothing is queued.
void request_click(std::uint32_t id) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr || id == 0) return;
  memory::kept<ClickRequests>(*g).asked.emplace_back(id, g->FrameCount);
}

// Opens a bare window over the main viewport's work area and returns that area in screen
// coordinates. The caller draws into it and must finish with ImGui::End.
layout::Rect begin_layer(const char* id, int flags) {
  const ImGuiViewport* shown = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(shown->WorkPos);
  ImGui::SetNextWindowSize(shown->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(id, nullptr,
               flags | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav);
  // Begin has already read the padding and border by now, so they can be popped here without
  // reaching the windows opened inside this one.
  ImGui::PopStyleVar(2);
  return {shown->WorkPos.x, shown->WorkPos.y, shown->WorkPos.x + shown->WorkSize.x, shown->WorkPos.y + shown->WorkSize.y};
}

// Like begin_layer, but for a given rectangle and raised above the other windows on each call. The
// caller ends it with ImGui::End.
void begin_front(const char* id, const layout::Rect& rect, int flags) {
  ImGui::SetNextWindowPos({rect.x0, rect.y0});
  // A size of 0 would tell ImGui to fit that axis to the content, so both sides are kept at 1 or
  // more.
  ImGui::SetNextWindowSize({std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // Without this, ImGui's default minimum size would enlarge small windows past their rectangle.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  ImGui::Begin(id, nullptr,
               flags | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleVar(3);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

// Registers a rectangle as an ImGui item of the current window and reports the mouse on it. The
// salt must be unique within the window's id stack, since equal salts give equal ids and the
// controls would share their state.
Response interact(const layout::Rect& rect, std::string_view salt, bool enabled) {
  Response out;
  out.rect = rect;
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr || g->CurrentWindow == nullptr) return out;
  // Both ends are passed because a string_view need not end in a zero byte.
  const ImGuiID id = ImGui::GetID(salt.data(), salt.data() + salt.size());
  out.id = id;
  // A disabled control doesn't use up an ask, which then goes stale in take_request.
  const bool requested = enabled && take_request(*g, id);
  const ImRect bb(rect.x0, rect.y0, rect.x1, rect.y1);
  if (!(rect.width() > 0.0f && rect.height() > 0.0f) || !ImGui::ItemAdd(bb, id)) {
    // A control that is clipped or has no area can't be hit by the mouse, but a requested click
    // still counts.
    out.clicked = requested;
    return out;
  }
  if (!enabled) {
    // The hover is still claimed, so a disabled control can show that the mouse is on it. It
    // reports no click or press.
    out.hovered = ImGui::ItemHoverable(bb, id);
    return out;
  }
  bool hovered = false, held = false;
  out.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft) || requested;
  out.hovered = hovered;
  // True in the first frame of a hover, as the previous frame's hovered item was a different one.
  out.entered = hovered && g->HoveredIdPreviousFrame != id;
  out.held = held;
  out.press_began = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  // Stays true in each frame from half a second on while the button is held, so a caller that
  // wants one event must remember that it has acted.
  out.long_pressed = held && ImGui::GetIO().MouseDownDuration[0] >= LONG_PRESS;
  return out;
}

// Has to agree with the layout in push_button: 20 of padding, and for a key its cap and a gap of
// 6. A label 40 wide with a key text 8 wide gives 40 + 20 + 16 + 6 = 82.
Size push_width(Painter& painter, std::string_view label, std::optional<std::string_view> key) {
  float w = width_of(painter, label, BUTTON_LABEL) + 20.0f;
  if (key) w += small_cap_width(painter, *key) + 6.0f;
  return {w, 20.0f};
}

Response push_button(Painter& painter, const layout::Rect& rect, std::string_view salt, std::string_view label,
                     std::optional<std::string_view> key, bool accent, std::optional<Rgba8> disabled_against,
                     const theme::Palette& p) {
  // One optional carries both facts: that the button is disabled, and the backdrop colour its body
  // and ink are mixed with to look faint.
  const bool disabled = disabled_against.has_value();
  const Response r = interact(rect, salt, !disabled);
  // 1. Shadows.
  const std::span<const theme::Shadow> shadows = p.elevation(1);
  if (disabled) {
    std::vector<theme::Shadow> faint(shadows.begin(), shadows.end());
    for (theme::Shadow& s : faint) s.colour = theme::scaled(s.colour, 0.4f);
    theme::paint_elevation(painter, rect, faint, 6.0f);
  } else {
    theme::paint_elevation(painter, rect, shadows, 6.0f);
  }
  // 2. Body.
  Rgba8 body = accent ? p[Role::accent_fill] : p[Role::field];
  // Held is tested before hovered because both are usually true during a press, and the darker
  // shade has to win.
  if (disabled) body = theme::mix(body, *disabled_against, 0.4f);
  else if (r.held) body = brightness(body, 0.94f);
  else if (r.hovered) body = brightness(body, 1.04f);
  painter.fill_rect(rect, 6.0f, body);
  // 3. Sheen and outline.
  const auto faded = [&](Rgba8 c) { return disabled ? theme::mix(c, *disabled_against, 0.6f) : c; };
  if (accent) {
    sheen(painter, rect, theme::scaled(p[Role::on_accent], 0.1f), 6.0f, 0.75f);
  } else {
    sheen(painter, rect, p.slot(SHEEN_SLOT), 6.0f, 0.6f);
    painter.stroke_rect({rect.x0 + 0.5f, rect.y0 + 0.5f, rect.x1 - 0.5f, rect.y1 - 0.5f}, 6.0f, 1.0f,
                        faded(p[Role::line_strong]));
  }
  // 4-5. Label and keycap, centred together.
  const Rgba8 ink = faded(accent ? p[Role::on_accent] : p[Role::text]);
  const float label_w = width_of(painter, label, BUTTON_LABEL);
  const float cap_w = key ? small_cap_width(painter, *key) : 0.0f;
  // In a rect from 100 to 200, a label of 40 and a cap of 16 make a group of 62. The label starts
  // at 119 and the cap runs from 165 to 181, which leaves 19 free on both sides.
  const float group = label_w + (key ? cap_w + 6.0f : 0.0f);
  const float x = (rect.x0 + rect.x1 - group) / 2, cy = (rect.y0 + rect.y1) / 2;
  text_at(painter, x, cy, label, BUTTON_LABEL, ink);
  if (key) {
    const float kx = x + label_w + 6.0f;
    if (accent) accent_cap(painter, *key, ink, kx, cy);
    else widgets::keycap_min(painter, {std::string(*key), ""}, widgets::CapKind::Small, p, kx, cy, 0.0f);
  }
  return r;
}

Response tool_button(Painter& painter, const layout::Rect& rect, std::string_view salt, std::string_view icon, bool on,
                     const theme::Palette& p) {
  const Response r = interact(rect, salt, true);
  const bool body = r.hovered || r.held;
  if (body) painter.fill_rect(rect, 6.0f, p[Role::weak_fill]);
  // The icon is told the opaque colour it ends up on, so the translucent hover fill is first laid
  // over the panel colour. Being on changes the ink and adds no fill.
  const Rgba8 backing = body ? widgets::over(p[Role::weak_fill], p[Role::panel]) : p[Role::panel];
  const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
  icons::Icon{icon}.paint(painter, {cx - 9.0f, cy - 9.0f, cx + 9.0f, cy + 9.0f},
                          body || on ? p[Role::text] : p[Role::text_muted], backing, p);
  return r;
}

Response pop_row(Painter& painter, const layout::Rect& rect, std::string_view salt, const PopRow& row, bool highlighted,
                 const theme::Palette& p) {
  const Response r = interact(rect, salt, row.enabled);
  // The lit row is the caller's choice and not taken from the mouse state, so the highlight can
  // follow other input too. A disabled row is not lit.
  const bool lit = highlighted && row.enabled;
  if (lit) painter.fill_rect(rect, 6.0f, p[Role::hover]);
  const Rgba8 backing = lit ? widgets::over(p[Role::hover], p[Role::card]) : p[Role::card];
  const float mid = (rect.y0 + rect.y1) / 2, cx = rect.x0 + 16.0f;
  const Rgba8 ink = row.enabled ? p[Role::text] : p[Role::text_faint];
  // The icon and the check mark share one place, and the icon wins when a row has both. The label
  // starts at 32 either way, so labels line up down the list.
  if (row.icon) {
    icons::Icon{*row.icon}.paint(painter, {cx - 8.0f, mid - 8.0f, cx + 8.0f, mid + 8.0f}, ink, backing, p);
  } else if (row.checked) {
    icons::Icon{"t-check"}.paint(painter, {cx - 7.0f, mid - 7.0f, cx + 7.0f, mid + 7.0f}, ink, backing, p);
  }
  text_at(painter, rect.x0 + 32.0f, mid, row.label, ROW_LABEL, ink);
  const float right = rect.x1 - 8.0f;
  // The right edge holds either the submenu arrow or the shortcut, and the arrow wins.
  if (row.submenu) {
    icons::Icon{"t-right"}.paint(painter, {right - 12.0f, mid - 6.0f, right, mid + 6.0f}, p[Role::text_muted], backing,
                                 p);
  } else if (row.shortcut) {
    const float w = width_of(painter, *row.shortcut, ROW_SHORTCUT);
    text_at(painter, right - w, mid, *row.shortcut, ROW_SHORTCUT, row.enabled ? p[Role::text_muted] : p[Role::text_faint]);
  }
  return r;
}

// The 40 covers the label's inset of 32 and the right margin of 8 used by pop_row. A label 60 wide
// gives 100, and a shortcut 20 wide brings the total to 144.
PopRowWidth pop_row_width(Painter& painter, const PopRow& row) {
  PopRowWidth out;
  out.label = width_of(painter, row.label, ROW_LABEL) + 40.0f;
  out.arrow = row.submenu ? 36.0f : 0.0f;
  out.width = out.label + out.arrow;
  if (row.shortcut) out.width += width_of(painter, *row.shortcut, ROW_SHORTCUT) + 24.0f;
  return out;
}

std::vector<layout::Rect> segment_rects(Painter& painter, const layout::Rect& track, std::span<const Segment> segments,
                                        bool by_content) {
  std::vector<layout::Rect> out;
  const std::size_t n = segments.size();
  // An empty result means there is nothing to draw, and segments then returns without a choice.
  // The track must be higher than 4 because 2 are taken off at the top and bottom.
  if (n == 0 || !(track.width() > 0.0f) || !(track.height() > 4.0f)) return out;
  const float y0 = track.y0 + 2.0f, y1 = track.y1 - 2.0f;
  if (by_content) {
    float x = track.x0 + 2.0f;
    for (const Segment& s : segments) {
      // The 22 is the icon's 16 and a gap of 6. The track's width doesn't limit these rects, so
      // the caller has to supply a track wide enough.
      const float w = width_of(painter, s.label, SEGMENT_LABEL) + (s.icon ? 22.0f : 0.0f) + 20.0f;
      out.push_back({x, y0, x + w, y1});
      x += w + 2.0f;
    }
    return out;
  }
  // Equal shares after 2 at each end and 2 between neighbours: a track 200 wide with three
  // segments gives (200 - 4 - 4) / 3 = 64 each, starting at 2, 68 and 134.
  const float w = (track.width() - 4.0f - 2.0f * float(n - 1)) / float(n);
  if (!(w > 0.0f)) return out;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = track.x0 + 2.0f + float(i) * (w + 2.0f);
    out.push_back({x, y0, x + w, y1});
  }
  return out;
}

// Draws the control and reports a click, but leaves the choice to the caller, who passes it in
// again as chosen. A click on the segment already chosen is reported too. With no choice set, none
// is raised.
Chosen segments(Painter& painter, const layout::Rect& track, std::string_view salt, std::span<const Segment> segs,
                std::optional<std::size_t> chosen, bool by_content, bool reveal_keys, const theme::Palette& p) {
  Chosen out;
  const std::vector<layout::Rect> rects = segment_rects(painter, track, segs, by_content);
  if (rects.empty()) return out;
  painter.fill_rect(track, 6.0f, p[Role::segment_track]);
  const Rgba8 track_backing = widgets::over(p[Role::segment_track], p[Role::panel]);
  std::vector<RevealItem> badges;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const layout::Rect& r = rects[i];
    const Segment& s = segs[i];
    // The position is part of the id, so "#0" after the salt is the first segment. Reordering
    // segments moves their ids as well.
    const Response resp = interact(r, std::string(salt) + "#" + std::to_string(i), true);
    const bool on = chosen == i;
    if (on) {
      theme::paint_elevation(painter, r, p.elevation(1), 4.0f);
      painter.fill_rect(r, 4.0f, p[Role::segment_face]);
      painter.stroke_rect({r.x0 + 0.25f, r.y0 + 0.25f, r.x1 - 0.25f, r.y1 - 0.25f}, 4.0f, 0.5f, p[Role::segment_shadow]);
    }
    const Rgba8 ink = on || resp.hovered ? p[Role::text] : p[Role::text_muted];
    const float label_w = width_of(painter, s.label, SEGMENT_LABEL);
    const float group = label_w + (s.icon ? 22.0f : 0.0f);
    float x = (r.x0 + r.x1 - group) / 2;
    const float cy = (r.y0 + r.y1) / 2;
    if (s.icon) {
      icons::Icon{*s.icon}.paint(painter, {x, cy - 8.0f, x + 16.0f, cy + 8.0f}, ink,
                                 on ? p[Role::segment_face] : track_backing, p);
      x += 22.0f;
    }
    text_at(painter, x, cy, s.label, SEGMENT_LABEL, ink);
    if (s.key) {
      status::tooltip::show(resp, {s.label, "", *s.key}, p);
      if (reveal_keys) badges.push_back({r, *s.key});
    }
    if (resp.clicked) {
      out.clicked = true;
      out.index = i;
    }
  }
  // Badges wait until after the loop so that they are spread apart as one group and no later
  // segment is painted over them.
  if (!badges.empty()) reveal_badges(painter, badges, p);
  return out;
}

// Puts each badge at the upper right of its item, 6 past the right edge and 18 above the top, but
// not above content_top. Neighbours that collide are then pushed left.
std::vector<layout::Rect> badge_rects(Painter& painter, std::span<const RevealItem> items, float content_top) {
  std::vector<layout::Rect> out;
  out.reserve(items.size());
  for (const RevealItem& item : items) {
    const float w = std::max(width_of(painter, item.key, BADGE_TEXT) + 10.0f, 18.0f);
    const float right = item.rect.x1 + 6.0f;
    const float top = std::max(item.rect.y0 - 18.0f, content_top);
    out.push_back({right - w, top, right, top + 18.0f});
  }
  // Indices are sorted and not the rects, because the result must stay in item order:
  // paint_badges_on pairs rects and items by position.
  std::vector<std::size_t> order(out.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return out[a].x0 != out[b].x0 ? out[a].x0 < out[b].x0 : out[a].y0 < out[b].y0;
  });
  // Runs from right to left, so the right badge of each pair has its final place before the left
  // one is moved. Spans 100 to 118 and 110 to 128 on one row clash by 118 + 2 - 110 = 10, and the
  // left one moves to 90 to 108.
  for (std::size_t k = order.size(); k-- > 1;) {
    layout::Rect& left = out[order[k - 1]];
    const layout::Rect& next = out[order[k]];
    const bool overlaps = left.y0 < next.y1 && next.y0 < left.y1;
    const float clash = left.x1 + 2.0f - next.x0;
    if (overlaps && clash > 0.0f) {
      left.x0 -= clash;
      left.x1 -= clash;
    }
  }
  return out;
}

namespace {

void paint_badges_on(Painter& on, std::span<const RevealItem> items, std::span<const layout::Rect> rects,
                     const theme::Palette& p) {
  // The items must be at least as many as the rects and in the same order.
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const layout::Rect& b = rects[i];
    theme::paint_elevation(on, b, p.elevation(3), 5.0f);
    on.fill_rect(b, 5.0f, p[Role::text]);
    const V2 size = on.text_size(items[i].key, BADGE_TEXT);
    on.text((b.x0 + b.x1 - size[0]) / 2, (b.y0 + b.y1 - size[1]) / 2, items[i].key, BADGE_TEXT, p[Role::field]);
  }
}

// Runs `paint` on the toolkit's foreground (with the top of its work area), or on the painter without a toolkit.
template <class F>
void on_front(Painter& painter, const theme::Palette& p, F&& paint) {
  // Without a context there is no foreground list, and the content is taken to start at 0.
  if (ImGui::GetCurrentContext() == nullptr) {
    paint(painter, 0.0f);
    return;
  }
  const ImGuiViewport* shown = ImGui::GetMainViewport();
  viewport::renderer::ImGuiPainter front(*ImGui::GetForegroundDrawList(), *ImGui::GetFont(), painter.pixels_per_point(),
                                         p);
  paint(front, shown->WorkPos.y);
}

}  // namespace

void reveal_badges(Painter& painter, std::span<const RevealItem> items, const theme::Palette& p) {
  if (items.empty()) return;
  on_front(painter, p, [&](Painter& on, float content_top) {
    // Measured with the same painter that paints them, so the widths match the text drawn.
    const std::vector<layout::Rect> rects = badge_rects(on, items, content_top);
    paint_badges_on(on, items, rects, p);
  });
}

// Uses the given rects as they are, with no spreading or limit at the top as in reveal_badges.
void paint_badges(Painter& painter, std::span<const RevealItem> badges, const theme::Palette& p) {
  if (badges.empty()) return;
  std::vector<layout::Rect> rects;
  rects.reserve(badges.size());
  for (const RevealItem& b : badges) rects.push_back(b.rect);
  on_front(painter, p, [&](Painter& on, float) { paint_badges_on(on, badges, rects, p); });
}

theme::Galley elide(Painter& painter, std::string_view text, const TypeStyle& style, Rgba8 colour, bool break_anywhere,
                    float width) {
  // Without a line feed, find gives npos and the minimum is the text's size. A text with one gets
  // the ellipsis even if its first line would fit, to show that more follows.
  const std::string_view line = text.substr(0, std::min(text.find('\n'), text.size()));
  if (line.size() == text.size() && width_of(painter, text, style) <= width) return theme::galley(painter, text, style, colour);
  const std::vector<std::size_t> cuts = boundaries(line);
  const auto fits = [&](std::size_t end) {
    std::string s(line.substr(0, end));
    s += ELLIPSIS;
    return width_of(painter, s, style) <= width;
  };
  // The longest prefix that fits with the ellipsis (widths grow with the prefix).
  std::size_t lo = 0, hi = cuts.size() - 1;
  // The cut at lo is known to fit, or is 0. The middle is rounded up because with hi = lo + 1 a
  // rounded-down middle would equal lo and the loop wouldn't end. If nothing fits, the ellipsis
  // stands alone, even if it is wider than the width.
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(cuts[mid])) lo = mid;
    else hi = mid - 1;
  }
  std::size_t end = cuts[lo];
  if (!break_anywhere) {
    // Back to the end of the last whole word, unless the first word is all that would remain.
    std::size_t word_end = end;
    // A cut just before a space already ends on a whole word. For "front bracket" cut after "front
    // bra", the last space is at 5, which leaves "front" and the ellipsis.
    if (end < line.size() && line[end] != ' ') {
      const std::size_t space = line.rfind(' ', end == 0 ? 0 : end - 1);
      word_end = space == std::string_view::npos ? end : space;
    }
    end = word_end;
  }
  while (end > 0 && line[end - 1] == ' ') --end;
  std::string cut(line.substr(0, end));
  cut += ELLIPSIS;
  return theme::galley(painter, cut, style, colour);
}

// Shortens the middle, so that the last word or the extension stays readable: "bracket.step" can
// become "brac", an ellipsis and ".step".
theme::Galley elided_keeping_end(Painter& painter, std::string_view text, const TypeStyle& style, Rgba8 colour,
                                 float width) {
  if (width_of(painter, text, style) <= width) return theme::galley(painter, text, style, colour);
  // The last space is preferred to the last dot. With neither, the kept end is empty and
  // characters simply come off the end.
  std::size_t from = text.rfind(' ');
  if (from == std::string_view::npos) from = text.rfind('.');
  if (from == std::string_view::npos) from = text.size();
  const std::string_view end = text.substr(from);
  const std::vector<std::size_t> cuts = boundaries(text.substr(0, from));
  // One character off at a time while the part before the end keeps more than one.
  std::string tried;
  for (std::size_t k = cuts.size() - 1; k-- > 1;) {
    tried.assign(text.substr(0, cuts[k]));
    tried += ELLIPSIS;
    tried += end;
    if (width_of(painter, tried, style) <= width) return theme::galley(painter, tried, style, colour);
  }
  // Reached when even one character before the kept end is too wide, or there is none before it.
  // The end is then given up too.
  return elide(painter, text, style, colour, true, width);
}

// Lays a gradient over the rect, at full strength at the top and gone at the given fraction of the
// height. With height 20 and fraction 0.6, it is at half strength 6 down and at zero from 12 down.
void sheen(Painter& painter, const layout::Rect& rect, Rgba8 colour, float radius, float fraction) {
  const float h = rect.height();
  if (!(h > 0.0f) || !(rect.width() > 0.0f) || !(fraction > 0.0f)) return;
  const std::vector<V2> outline = widgets::round_rect_outline(rect, radius);
  const auto at = [&](float y) { return theme::scaled(colour, std::clamp(1.0f - (y - rect.y0) / (fraction * h), 0.0f, 1.0f)); };
  // One mesh per thread is reused to save allocations, so it must be cleared before each use.
  thread_local viewport::renderer::Mesh mesh;
  mesh.clear();
  mesh.begin_piece();
  const V2 c{(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
  // Vertex 0 is the centre and the outline follows from 1, which the triangle indices below rely
  // on.
  mesh.vertices.push_back({c[0], c[1], 0, 0, at(c[1])});
  // The closing point repeats the first: the fan runs over each outline edge once.
  for (const V2& q : outline) mesh.vertices.push_back({q[0], q[1], 0, 0, at(q[1])});
  for (std::uint32_t i = 1; i + 1 < mesh.vertices.size(); ++i) mesh.indices.insert(mesh.indices.end(), {0, i, i + 1});
  painter.mesh(mesh);
}

// Scales the straight channels and premultiplies again, leaving alpha as it was. A channel of 250
// times 1.04 is 260 and is clamped to 255.
Rgba8 brightness(Rgba8 colour, float factor) {
  if (colour.a == 0) return colour;
  viewport::renderer::Colour s = viewport::renderer::straight(colour);
  const auto k = [&](std::uint8_t v) {
    // A factor that isn't finite gives 0, since converting NaN to an integer is undefined and
    // clamp doesn't remove it.
    const float x = std::isfinite(factor) ? std::round(float(v) * factor) : 0.0f;
    return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
  };
  s.r = k(s.r);
  s.g = k(s.g);
  s.b = k(s.b);
  return viewport::renderer::premultiplied(s);
}

// Derives fill, outline and lower edge from the ink colour, so the cap suits whatever fill it lies
// on. An empty key still gives a cap 16 wide, without text.
layout::Rect accent_cap(Painter& painter, std::string_view key, Rgba8 colour, float left, float centre_y) {
  const float w = small_cap_width(painter, key);
  const layout::Rect r{left, centre_y - 8.0f, left + w, centre_y + 8.0f};
  painter.fill_rect(r, 4.0f, theme::scaled(colour, 0.2f));
  painter.stroke_rect({r.x0 + 0.5f, r.y0 + 0.5f, r.x1 - 0.5f, r.y1 - 0.5f}, 4.0f, 1.0f, theme::scaled(colour, 0.35f));
  painter.fill_rect({r.x0 + 4.0f, r.y1 - 1.5f, r.x1 - 4.0f, r.y1 - 1.0f}, 0.0f, theme::scaled(colour, 0.35f));
  const V2 size = key.empty() ? V2{0, 0} : painter.text_size(key, SMALL_KEY);
  if (!key.empty()) painter.text((r.x0 + r.x1 - size[0]) / 2, centre_y - size[1] / 2, key, SMALL_KEY, colour);
  return r;
}

}  // namespace tarnel_fe::chrome::controls
