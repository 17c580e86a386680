// Tooltips: the dwell and fade of the control under the pointer, the surfaces that hide controls behind
// them, the card's layout and painting, and balanced line breaks.
#include "tarnel_fe/status/tooltip.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "base/white_space.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::status::tooltip {
namespace {

using theme::Role;

constexpr float CARD_WIDTH = 264.0f;

// What the tooltips keep in a toolkit context.
struct Memory {
  // One dwell serves all controls, so at most one tooltip is tracked at a time.
  Dwell dwell;
  Surfaces surfaces;
  // The soonest repaint asked for in a pass.
  std::optional<double> repaint;
  std::uint64_t repaint_pass = 0;
};

// The state lives with the toolkit context, so two contexts do not disturb each other's tooltips.
Memory& memory(ImGuiContext& ctx) { return chrome::memory::kept<Memory>(ctx); }

std::uint64_t pass_of(const ImGuiContext& ctx) { return static_cast<std::uint64_t>(std::max(ctx.FrameCount, 0)); }

bool contains(const layout::Rect& outer, const layout::Rect& r) {
  return r.x0 >= outer.x0 && r.y0 >= outer.y0 && r.x1 <= outer.x1 && r.y1 <= outer.y1;
}

// The control the pointer rested on was left at `at`.
void left(Dwell& d, double at) {
  d.id = 0;
  if (d.showing) {
    d.showing = false;
    d.closed = at;
  }
}

// Room the key takes beside the title: the cap, at least 16 wide, and a gap of 6. A key that is
// present but empty still takes 22; no key takes none.
float key_room(Painter& painter, const TipContent& content) {
  if (!content.key) return 0.0f;
  const float w = content.key->empty() ? 0.0f : painter.text_size(*content.key, theme::NUM_10_12_600)[0];
  return std::max(w + 6.0f, 16.0f) + 6.0f;
}

std::size_t rows_of(const theme::Galley& g) { return g.lines.empty() ? 1 : g.lines.size(); }

std::string_view last_row(const theme::Galley& g) {
  if (g.lines.empty()) return g.text;
  const auto [b, e] = g.lines.back();
  return std::string_view(g.text).substr(b, e - b);
}

// Straight alpha of the toolkit's vertices from `first` on, times the opacity.
void fade(ImDrawList& list, int first, float opacity) {
  if (opacity >= 1.0f) return;
  for (int i = first; i < list.VtxBuffer.Size; ++i) {
    ImU32& c = list.VtxBuffer[i].col;
    const float a = float((c >> IM_COL32_A_SHIFT) & 0xFF) * opacity;
    c = (c & ~IM_COL32_A_MASK) | (static_cast<ImU32>(std::clamp(std::lround(a), 0L, 255L)) << IM_COL32_A_SHIFT);
  }
}

}  // namespace

// Called once per control per pass with the shared dwell, so a control that is not under the
// pointer must leave another's state alone. The result carries an opacity when the tooltip is to
// be painted, and a delay when another frame is needed.
Decision decide(Dwell& d, const Response& r, Pointer pointer, std::span<const layout::Rect> surfaces, double now,
                std::uint64_t pass) {
  // A stored control that stopped asking was left when it last asked.
  if (d.id != 0 && d.seen_pass + 1 < pass) left(d, d.seen);
  // Pressing a control silences its tooltip until the pointer leaves it, which the next line
  // notices.
  if (r.clicked || r.long_pressed || r.press_began) d.suppressed = r.id;
  if (d.suppressed == r.id && !r.hovered) d.suppressed = 0;
  // A control must lie wholly inside one surface to count as in front; partial overlap does not
  // do. With no surfaces, nothing is behind.
  const bool behind =
      !surfaces.empty() && std::none_of(surfaces.begin(), surfaces.end(), [&](const layout::Rect& s) { return contains(s, r.rect); });
  const bool candidate = r.id != 0 && r.hovered && !pointer.button_down && !pointer.dragging && !behind &&
                         d.suppressed != r.id;
  if (!candidate) {
    if (d.id == r.id && d.id != 0) left(d, now);
    return {};
  }
  if (d.id != r.id) {
    // Moving over from a showing tooltip, or within GRACE of one closing, backdates the start by a
    // full DWELL, so the next one is due at once and only fades in.
    d.start = d.showing || now - d.closed < GRACE ? now - DWELL : now;
    d.id = r.id;
    d.showing = false;
  }
  d.seen = now;
  d.seen_pass = pass;
  // Rounding of the clock's sum does not hold back a tooltip due now.
  const double remaining = d.start + DWELL - now;
  if (remaining > 1e-9) return {std::nullopt, remaining};
  const float opacity = static_cast<float>(std::clamp((now - d.start - DWELL) / FADE, 0.0, 1.0));
  d.showing = true;
  // A delay of 0 asks for the next frame straight away until the fade is complete; after that
  // nothing more is asked.
  return {opacity, opacity < 1.0f ? std::optional<double>(0.0) : std::nullopt};
}

// Keeps the lists of two passes. The first surface of a new pass moves the last pass's list to
// `previous`, or empties it if a pass went by without surfaces, so stale rectangles do not linger.
void add_surface(Surfaces& s, const layout::Rect& rect, std::uint64_t pass) {
  if (s.pass == pass) {
    s.current.push_back(rect);
    return;
  }
  if (s.pass + 1 == pass) {
    s.previous = std::move(s.current);
  } else {
    s.previous.clear();
  }
  s.current.clear();
  s.current.push_back(rect);
  s.pass = pass;
}

// Judges by the last pass's complete list, since the present one is still filling up. Until a
// surface is added in this pass, that list is still in `current`.
std::span<const layout::Rect> judged_against(const Surfaces& s, std::uint64_t pass) {
  if (s.pass == pass) return s.previous;
  if (s.pass + 1 == pass) return s.current;
  return {};
}

// Returns the response it was given, so the call can wrap a control in place.
const Response& show(const Response& response, const TipContent& content, const theme::Palette& palette) {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr) return response;
  Memory& m = memory(*g);
  const std::uint64_t pass = pass_of(*g);
  const Pointer pointer{ImGui::IsAnyMouseDown(), ImGui::GetDragDropPayload() != nullptr};
  const Decision d = decide(m.dwell, response, pointer, judged_against(m.surfaces, pass), ImGui::GetTime(), pass);
  if (d.repaint_in) {
    // The first ask of a pass drops what an earlier pass left behind.
    if (m.repaint_pass != pass) m.repaint.reset();
    app::sooner(m.repaint, *d.repaint_in);
    m.repaint_pass = pass;
  }
  if (d.opacity) paint(*g, response.rect, content, palette, *d.opacity);
  return response;
}

void surface(ImGuiContext& ctx, const layout::Rect& rect) { add_surface(memory(ctx).surfaces, rect, pass_of(ctx)); }

std::optional<double> repaint_in(ImGuiContext& ctx) {
  const Memory& m = memory(ctx);
  // An ask counts only in the pass that made it, so read this after that pass's controls have
  // called show.
  if (m.repaint_pass != pass_of(ctx)) return std::nullopt;
  return m.repaint;
}

Dwell dwell(ImGuiContext& ctx) { return memory(ctx).dwell; }

TextJob text_job(std::string_view text, const theme::TypeStyle& style, theme::Rgba8 colour, float wrap) {
  return {std::string(text), style, colour, wrap};
}

// Finds about the narrowest width that keeps the row count, to avoid a last row of a single word.
// One row, or a last row with white space in it, is returned as it is.
theme::Galley balanced(Painter& painter, const TextJob& job) {
  const auto at = [&](float w) { return theme::galley_wrapped(painter, job.text, job.style, job.colour, w); };
  theme::Galley first = at(job.wrap);
  const std::size_t rows = rows_of(first);
  if (rows == 1 || base::has_white_space(last_row(first))) return first;
  float lo = 0.0f, hi = job.wrap, best = job.wrap;
  const float half = job.wrap / 2;
  if (rows_of(at(half)) > rows) {
    lo = half;
  } else {
    best = half;
    hi = half;
  }
  // `best` always holds a width tried without extra rows. Eleven halvings cut a range of 132, half
  // of the full card width, to under 0.1 point.
  for (int trial = 0; trial < 11; ++trial) {
    const float mid = (lo + hi) / 2;
    if (rows_of(at(mid)) > rows) {
      lo = mid;
    } else {
      best = mid;
      hi = mid;
    }
  }
  return at(best);
}

Card card_layout(Painter& painter, const layout::Rect& anchor, const TipContent& content, const theme::Palette& p,
                 const layout::Rect& window) {
  const float room = key_room(painter, content);
  Card out;
  out.title = balanced(painter, text_job(content.title, theme::SANS_13_16_600, p[Role::text], CARD_WIDTH - room));
  if (!content.explanation.empty())
    out.explanation = balanced(painter, text_job(content.explanation, theme::SANS_12_15_400, p[Role::text_muted], CARD_WIDTH));
  const float expl_w = out.explanation ? out.explanation->size[0] : 0.0f;
  const float width = std::min(std::max(room + out.title.size[0], expl_w), CARD_WIDTH);
  const float first = std::max(out.title.size[1], 16.0f);
  const float expl_h = out.explanation ? out.explanation->size[1] + 2.0f : 0.0f;
  const float cw = width + 16.0f, ch = first + expl_h + 12.0f;
  float x = (anchor.x0 + anchor.x1) / 2 - cw / 2;
  // The right edge is clamped first and the left second, so in a window too narrow for both the
  // left margin wins.
  x = std::min(x, window.x1 - 8.0f - cw);
  x = std::max(x, window.x0 + 8.0f);
  // Anchors in the lower half get the card above, others below, 8 away. In a window from 0 to 800,
  // an anchor at 500 with a card 40 high puts it at 452.
  const float y = anchor.y0 > (window.y0 + window.y1) / 2 ? anchor.y0 - 8.0f - ch : anchor.y1 + 8.0f;
  out.card = {x, y, x + cw, y + ch};
  if (content.key)
    out.keycap = widgets::keycap_rect(painter, {*content.key, ""}, widgets::CapKind::Small,
                                      out.card.x1 - 8.0f - (room - 6.0f), y + 6.0f + 8.0f, 0.0f);
  return out;
}

void paint_card(Painter& painter, const Card& c, const TipContent& content, const theme::Palette& p) {
  theme::paint_elevation(painter, c.card, p.elevation(3), 6.0f);
  painter.fill_rect(c.card, 6.0f, p[Role::card]);
  const float top = c.card.y0 + 6.0f;
  // Must match the first row's height in card_layout, or the explanation shifts against the card.
  const float first = std::max(c.title.size[1], 16.0f);
  c.title.paint(painter, {c.card.x0 + 8.0f, top + (first - c.title.size[1]) / 2});
  if (c.keycap && content.key)
    widgets::keycap_min(painter, {*content.key, ""}, widgets::CapKind::Small, p, c.keycap->x0, top + 8.0f, 0.0f);
  if (c.explanation) c.explanation->paint(painter, {c.card.x0 + 8.0f, top + first + 2.0f});
}

void paint(ImGuiContext& ctx, const layout::Rect& anchor, const TipContent& content, const theme::Palette& palette,
           float opacity) {
  ImGuiContext* before = ImGui::GetCurrentContext();
  // The context given need not be the current one; it is made current for the drawing and the
  // former one is put back at the end.
  ImGui::SetCurrentContext(&ctx);
  const layout::Rect window = chrome::controls::begin_layer(
      "tn-tooltip", ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing);
  ImDrawList& list = *ImGui::GetWindowDrawList();
  list.PushClipRect({window.x0, window.y0}, {window.x1, window.y1}, false);
  // Taken before anything of the card is drawn, so the fade covers its shadow, fill and text
  // alike.
  const int first = list.VtxBuffer.Size;
  viewport::renderer::ImGuiPainter painter(list, *ImGui::GetFont(), 1.0f, palette);
  const Card card = card_layout(painter, anchor, content, palette, window);
  paint_card(painter, card, content, palette);
  fade(list, first, std::clamp(opacity, 0.0f, 1.0f));
  list.PopClipRect();
  ImGui::End();
  ImGui::SetCurrentContext(before);
}

}  // namespace tarnel_fe::status::tooltip
