// The notice overlay: its layout, its cards and buttons, and the layers it draws on.
#include "tarnel_fe/status/toasts.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <limits>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/status/status.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::status::toasts {
namespace {

namespace ac = state::action;
using layout::Rect;
using theme::Painter;
using theme::Rgba8;
using theme::Role;
using namespace std::chrono_literals;

// The separator is four bytes of UTF-8, the dot taking two, so code that steps over it adds
// CLAUSE.size() and not a count of characters.
constexpr std::string_view CLAUSE = " \u00b7 ";
constexpr theme::TypeStyle BODY = theme::SANS_13_16_400;
constexpr theme::TypeStyle LABEL = theme::SANS_13_16_500;
constexpr theme::TypeStyle CAP = theme::NUM_10_12_600;
constexpr theme::TypeStyle JOB_TITLE = theme::SANS_13_16_600;
constexpr theme::TypeStyle JOB_STEP_NUM{13, 18, 400, theme::Face::Numeric};
constexpr theme::TypeStyle JOB_TIME{11, 14, 400, theme::Face::Numeric};
constexpr theme::TypeStyle STOP = theme::SANS_11_14_400;
constexpr theme::TypeStyle PILL = theme::NUM_11_14_500;
constexpr float JOB_HEIGHT = 94.0f;

// Empty text is answered here without asking the painter, so callers can add its width to a sum
// unconditionally.
float width_of(Painter& painter, std::string_view text, const theme::TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// A key gets 3 points of padding on each side but never less than 16 in all: a glyph 5 wide gives
// 16, not 11. Measuring and drawing both use this value, so a cap fills exactly the room reserved
// for it.
float cap_width(Painter& painter, std::string_view key) { return std::max(width_of(painter, key, CAP) + 6.0f, 16.0f); }

// The sum mirrors what draw_buttons paints: 6 of padding, the label, then with a key a gap of 5
// and the cap, and 6 of padding again. A label 40 wide with a 16 wide cap makes 40 + 12 + 21 = 73.
// Change the offsets in both places together.
float button_width(Painter& painter, const Button& b) {
  return width_of(painter, b.label, LABEL) + 12.0f + (b.key ? cap_width(painter, *b.key) + 5.0f : 0.0f);
}

// Gaps count only between buttons, so an empty list gives 0 and two buttons of 73 give 151.
float buttons_width(Painter& painter, const std::vector<Button>& buttons) {
  float w = 0;
  for (std::size_t i = 0; i < buttons.size(); ++i) w += button_width(painter, buttons[i]) + (i > 0 ? 5.0f : 0.0f);
  return w;
}

// Places the buttons right-aligned 8 points inside the card, 5 apart, 24 high and centred on it.
void place_buttons(Painter& painter, Card& card) {
  float right = card.rect.x1 - 8.0f;
  const float cy = (card.rect.y0 + card.rect.y1) / 2;
  // Walking backwards from the right edge keeps the first button leftmost. The card's rect must be
  // final before this runs, since both the edge and the centre line come from it.
  for (auto it = card.buttons.rbegin(); it != card.buttons.rend(); ++it) {
    const float w = button_width(painter, *it);
    it->rect = {right - w, cy - 12.0f, right, cy + 12.0f};
    right -= w + 5.0f;
  }
}

bool key_tail(std::string_view tail) {
  if (tail == "\u23ce" || tail == "esc" || tail == "\u232b" || tail == "tab") return true;
  for (const std::string_view m : {"\u2303", "\u2318", "\u2325", "\u21e7"}) {
    if (tail.starts_with(m)) return true;
  }
  return false;
}

// Centres the text vertically on `cy` by its measured height; `x` is its left edge.
void text_on(Painter& painter, float x, float cy, std::string_view text, const theme::TypeStyle& style, Rgba8 colour) {
  if (text.empty()) return;
  painter.text(x, cy - painter.text_size(text, style)[1] / 2, text, style, colour);
}

// The actions of this frame's clicks, and the pill's ask to see every notice.
struct Queue {
  std::vector<ac::Action> actions;
  bool all = false;
  void push_back(ac::Action a) { actions.push_back(std::move(a)); }
};

// Draws the buttons; true when one was clicked.
bool draw_buttons(Painter& painter, const Card& card, const theme::Palette& p, Queue& queued) {
  bool any = false;
  for (std::size_t i = 0; i < card.buttons.size(); ++i) {
    const Button& b = card.buttons[i];
    const chrome::controls::Response r =
        chrome::controls::interact(b.rect, "tn-button#" + std::to_string(card.serial) + "#" + std::to_string(i));
    if (r.hovered) painter.fill_rect(b.rect, 6.0f, p[Role::selection]);
    const float cy = (b.rect.y0 + b.rect.y1) / 2;
    text_on(painter, b.rect.x0 + 6.0f, cy, b.label, LABEL, p[Role::accent]);
    if (b.key) {
      const float left = b.rect.x0 + 6.0f + width_of(painter, b.label, LABEL) + 5.0f;
      widgets::keycap_min(painter, {*b.key, ""}, widgets::CapKind::Small, p, left, cy, cap_width(painter, *b.key));
    }
    if (r.clicked) {
      queued.push_back(b.action);
      any = true;
    }
  }
  return any;
}

void draw_card(Painter& painter, const Card& card, const std::optional<jobs::Live>& live, const theme::Palette& p,
               Queue& queued) {
  const Rect& r = card.rect;
  switch (card.kind) {
    case Card::Kind::Job: {
      theme::paint_elevation(painter, r, p.elevation(2), 10.0f);
      painter.fill_rect(r, 10.0f, p[Role::card]);
      painter.stroke_rect(r, 10.0f, 0.5f, p[Role::line]);
      // A job card is only laid out when there is a live job, and the callers pass the same `live`
      // to the layout and to the drawing. The check guards the dereferences below.
      if (!live) return;
      painter.text(r.x0 + 14.0f, r.y0 + 12.0f, live->title(), JOB_TITLE, p[Role::text]);
      painter.text(r.x0 + 14.0f, r.y0 + 32.0f, live->step(), JOB_STEP_NUM, p[Role::text_muted]);
      const Rect track{r.x0 + 14.0f, r.y0 + 58.0f, r.x0 + 306.0f, r.y0 + 62.0f};
      painter.fill_rect(track, 2.0f, p[Role::line]);
      // Without counts, or with a total of 0, only the empty track is drawn, which also avoids
      // dividing by zero. The track is 292 wide, so 50 done of 200 fills 73 points; a count past
      // the total is held at the full width.
      if (live->reading.counts && live->reading.total > 0) {
        const float f = std::min(1.0f, static_cast<float>(live->reading.done) / static_cast<float>(live->reading.total));
        if (f > 0) painter.fill_rect({track.x0, track.y0, track.x0 + 292.0f * f, track.y1}, 2.0f, p[Role::progress]);
      }
      const float ty = r.y0 + 75.0f;
      text_on(painter, r.x0 + 14.0f, ty, live->meta(), JOB_TIME, p[Role::text_muted]);
      const float cap = cap_width(painter, "\u2318.");
      const float w = 4.0f + width_of(painter, "Stop", STOP) + 4.0f + cap + 4.0f;
      // The hit area ends at 310, 4 beyond the track's end at 306. With its own padding of 4, the
      // key cap therefore lines up with the end of the track.
      const Rect stop{r.x0 + 310.0f - w, ty - 12.0f, r.x0 + 310.0f, ty + 12.0f};
      const chrome::controls::Response sr = chrome::controls::interact(stop, "tn-job-stop");
      if (sr.hovered) painter.fill_rect(stop, 6.0f, p[Role::hover]);
      text_on(painter, stop.x0 + 4.0f, ty, "Stop", STOP, sr.hovered ? p[Role::text] : p[Role::text_muted]);
      widgets::keycap_min(painter, {"\u2318.", ""}, widgets::CapKind::Small, p, stop.x1 - 4.0f - cap, ty, cap);
      if (sr.clicked) queued.push_back(ac::Action{ac::StopJob{}});
      return;
    }
    case Card::Kind::More: {
      // The response is needed before the fill, because hovering picks the fill colour.
      const chrome::controls::Response pr = chrome::controls::interact(r, "tn-toasts-more");
      theme::paint_elevation(painter, r, p.elevation(1), 12.0f);
      painter.fill_rect(r, 255.0f, pr.hovered ? p[Role::hover] : p[Role::card]);
      painter.stroke_rect(r, 255.0f, 1.0f, p[Role::line]);
      const float tw = width_of(painter, card.text, PILL);
      text_on(painter, (r.x0 + r.x1 - tw) / 2, (r.y0 + r.y1) / 2, card.text, PILL, p[Role::text_muted]);
      if (pr.clicked) queued.all = true;
      return;
    }
    case Card::Kind::Notice:
    case Card::Kind::Parked: {
      theme::paint_elevation(painter, r, p.elevation(3), 10.0f);
      painter.fill_rect(r, 10.0f, p[Role::card]);
      // The text is wrapped again with the style and width the layout measured with, so it comes
      // out at the height the card was sized for. A different style or wrap here would let it
      // spill over the card.
      const theme::Galley g = theme::galley_wrapped(painter, card.text, BODY, p[Role::text], card.wrap);
      g.paint(painter, {r.x0 + 12.0f, (r.y0 + r.y1) / 2 - g.size[1] / 2});
      const bool pressed = draw_buttons(painter, card, p, queued);
      // Parked cards stop here: their buttons work, but a click on the card itself does nothing
      // and they are never dismissed from this code.
      if (card.kind == Card::Kind::Parked) return;
      const chrome::controls::Response cr = chrome::controls::interact(r, "tn-toast#" + std::to_string(card.serial));
      // A notice goes away after a click on its body or on any of its buttons. The button's own
      // action was queued by draw_buttons already, so it comes ahead of the dismissal.
      if (pressed || cr.clicked) queued.push_back(ac::Action{ac::DismissToast{card.serial}});
      return;
    }
  }
}

// Smallest rectangle around all the cards. The list must not be empty, as the first card seeds the
// result.
Rect bounds(const std::vector<Card>& cards) {
  Rect b = cards.front().rect;
  for (const Card& c : cards) {
    b = {std::min(b.x0, c.rect.x0), std::min(b.y0, c.rect.y0), std::max(b.x1, c.rect.x1), std::max(b.y1, c.rect.y1)};
  }
  return b;
}

// Queues the frame's actions and keeps the pill's ask.
void settle(ImGuiContext& ctx, app::Cx& cx, const Layout& laid, Queue& queued) {
  Kept& memo = kept(ctx);
  for (ac::Action& a : queued.actions) cx.app.queue_action(std::move(a));
  if (queued.all) memo.all = true;
  // Runs after the pill's ask is stored, so with three notices or fewer the ask does not last. A
  // later pile of four or more starts folded again.
  if (laid.total <= 3) memo.all = false;
  // Timed notices go 6 s after they were raised: a frame then.
  std::optional<double> soonest;
  // All notices are looked at, including those listed() leaves out for belonging to another
  // document. One raised at 100 s asks at 104.5 s for a frame in 1.5 s; one already overdue asks
  // for a frame at once, never for a negative delay.
  for (const auto& t : cx.app.notices) {
    if (!t.transient) continue;
    const double left = std::max(t.time + 6.0 - cx.app.now, 0.0);
    app::sooner(soonest, left);
  }
  app::sooner(cx.frame.repaint_after, soonest);
  // The job card shows running time and progress, so it asks for a frame every time. Looking at
  // the front is enough because layout places that card first.
  if (!laid.column.empty() && laid.column.front().kind == Card::Kind::Job) cx.frame.repaint = true;
}

}  // namespace

std::string brief(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find(CLAUSE, start), text.size());
    const std::string_view clause = text.substr(start, end - start);
    std::vector<std::string_view> parts;
    for (std::size_t i = 0;;) {
      const std::size_t slash = clause.find('/', i);
      parts.push_back(clause.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i));
      if (slash == std::string_view::npos) break;
      i = slash + 1;
    }
    // The length is counted in characters, not bytes, so accented names are not shortened early.
    // Four parts are the least from which something can be left out.
    if (status::characters(clause) >= 49 && parts.size() >= 4) {
      out += parts.front();
      out += "/\u2026/";
      out += parts[parts.size() - 2];
      out += '/';
      out += parts.back();
    } else {
      out += clause;
    }
    if (end >= text.size()) break;
    out += CLAUSE;
    start = end + CLAUSE.size();
  }
  return out;
}

// Finds the column's left edge. From width class 1 up it stands 12 points left of a strip of 288,
// or 320 from class 4, kept free at the canvas's right. On a canvas from 0 to 1000 in class 1 that
// strip starts at 700 and the column ends at 688. When this would pass the left margin, and so in
// class 0, the column sits against the right margin instead.
float column_left(const Rect& V, std::uint8_t width_class) {
  float a = V.x0 + 12.0f;
  if (width_class >= 1) {
    const float w = width_class >= 4 ? 320.0f : 288.0f;
    a = V.x1 - 12.0f - std::max(std::min(w, V.width() - 60.0f), 0.0f);
  }
  const float x = a - 12.0f - COLUMN;
  return x >= V.x0 + 12.0f ? x : V.x1 - 12.0f - COLUMN;
}

// Returns indices into app.notices, last entry first, so they hold only while that list is
// unchanged. A notice tied to a document is listed only while that document is in front; one
// without a document is listed always.
std::vector<std::size_t> listed(const state::AppState& app) {
  std::vector<std::size_t> out;
  const state::document::Document* front = app.front_doc();
  for (std::size_t i = app.notices.size(); i-- > 0;) {
    const auto& doc = app.notices[i].document;
    if (doc && (front == nullptr || *doc != front->id)) continue;
    out.push_back(i);
  }
  return out;
}

Button button_of(std::string_view label, ac::Action action) {
  Button b{std::string(label), std::nullopt, std::move(action), {}};
  if (const std::size_t at = label.rfind(' '); at != std::string_view::npos && key_tail(label.substr(at + 1))) {
    b.label = std::string(label.substr(0, at));
    b.key = std::string(label.substr(at + 1));
  }
  return b;
}

Kept& kept(ImGuiContext& ctx) { return chrome::memory::kept<Kept>(ctx); }

// Computes all cards without drawing or changing state; the painter serves to measure text. The
// column grows upward from the bottom, while the parked banner and the strip hang from the top.
Layout layout(Painter& painter, const state::AppState& app, const layout::Bench& bench,
              const std::optional<jobs::Live>& live, bool all) {
  Layout out;
  const Rect V = bench.canvas;
  if (V.width() < 344.0f || V.height() < 60.0f) return out;
  const float x = column_left(V, bench.width_class);
  // B is the bottom edge of the next card up. With the canvas ending at 400 it starts at 388; a
  // job card then covers 294 to 388 and leaves B at 286, 8 above it.
  float B = V.y1 - 12.0f;
  const std::vector<std::size_t> notices = listed(app);
  const bool banner = live && !live->job.finished && live->elapsed() >= 10s;
  out.total = notices.size() + (banner ? 1 : 0);
  // The job card counts toward the limit of three. A job and four notices make a total of 5: the
  // job and two notices show, and the pill reads "+2 more".
  const std::size_t most = out.total >= 4 && all ? out.total : 3;
  if (banner) {
    Card job;
    job.kind = Card::Kind::Job;
    job.rect = {x, B - JOB_HEIGHT, x + COLUMN, B};
    out.column.push_back(std::move(job));
    B = B - JOB_HEIGHT - 8.0f;
    out.shown = 1;
  }
  for (const std::size_t i : notices) {
    // The room test looks at the bottom edge alone, before the height is known. It applies to an
    // unfolded list too, so the pill can still appear after the user asked for all.
    if (out.shown >= most || B < V.y0 + 48.0f) break;
    const state::ui::Toast& t = app.notices[i];
    Card card;
    card.serial = t.id;
    card.text = brief(t.text);
    if (t.button) card.buttons.push_back(button_of(t.button->first, t.button->second));
    // The 30 beside the buttons is 12 before the text, 10 between text and buttons, and 8 after
    // them.
    card.wrap = card.buttons.empty() ? 300.0f : COLUMN - (buttons_width(painter, card.buttons) + 30.0f);
    // The colour is left empty because only the size is used. The minimum of 36 leaves 6 above and
    // below a 24 high button.
    const float h = std::max(theme::galley_wrapped(painter, card.text, BODY, {}, card.wrap).size[1] + 12.0f, 36.0f);
    card.rect = {x, B - h, x + COLUMN, B};
    place_buttons(painter, card);
    out.column.push_back(std::move(card));
    B = B - h - 8.0f;
    ++out.shown;
  }
  if (out.shown < out.total) {
    Card more;
    more.kind = Card::Kind::More;
    more.text = "+" + std::to_string(out.total - out.shown) + " more";
    const float w = width_of(painter, more.text, PILL) + 16.0f;
    more.rect = {x + COLUMN - w, B - 24.0f, x + COLUMN, B};
    out.column.push_back(std::move(more));
  }
  // The parked rebuild's banner.
  const state::document::Document* front = app.front_doc();
  const engine::design::DesignDoc* d = front != nullptr ? state::design::design_of(app, front->id) : nullptr;
  if (d != nullptr && d->stopped_at) {
    Card parked;
    parked.kind = Card::Kind::Parked;
    parked.text = brief(jobs::parked_line(d->part(), *d->stopped_at));
    parked.buttons.push_back(button_of("Rebuild \u2318B", ac::Action{ac::Rebuild{}}));
    const float bw = buttons_width(painter, parked.buttons);
    const float w = std::min(width_of(painter, parked.text, BODY) + bw + 30.0f, std::min(V.width() - 240.0f, 560.0f));
    // A text of 500 with buttons of 90 wants 620, is capped at 560 and wraps at 440. On a narrow
    // canvas the buttons alone can exceed the cap, so the wrap is held at 1 or more.
    parked.wrap = std::max(w - bw - 30.0f, 1.0f);
    const float h = std::max(theme::galley_wrapped(painter, parked.text, BODY, {}, parked.wrap).size[1] + 12.0f, 36.0f);
    const float left = (V.x0 + V.x1 - w) / 2;
    parked.rect = {left, V.y0 + 44.0f, left + w, V.y0 + 44.0f + h};
    place_buttons(painter, parked);
    out.top = std::move(parked);
  }
  // The assembly strip: a card a line, stacked down from where the parked banner would start.
  float top = V.y0 + 44.0f;
  std::uint64_t line_serial = std::numeric_limits<std::uint64_t>::max();
  for (auto& line : state::asm_::asm_strip(app)) {
    Card card;
    card.kind = Card::Kind::Parked;
    // Serials from the top of the range keep the buttons' ids apart from the notices'.
    card.serial = --line_serial;
    card.text = brief(line.text);
    for (auto& [label, action] : line.buttons) card.buttons.push_back(button_of(label, std::move(action)));
    const float bw = buttons_width(painter, card.buttons);
    const float pad = card.buttons.empty() ? 20.0f : 30.0f;
    const float w = std::min(width_of(painter, card.text, BODY) + bw + pad, std::min(V.width() - 240.0f, 760.0f));
    card.wrap = std::max(w - bw - pad, 1.0f);
    const float h = std::max(theme::galley_wrapped(painter, card.text, BODY, {}, card.wrap).size[1] + 12.0f, 36.0f);
    // A line that would reach into the canvas's last 60 points ends the strip; it and the lines
    // after it are not shown, and no pill counts them.
    if (top + h > V.y1 - 60.0f) break;
    const float left = (V.x0 + V.x1 - w) / 2;
    card.rect = {left, top, left + w, top + h};
    place_buttons(painter, card);
    out.strip.push_back(std::move(card));
    top += h + 8.0f;
  }
  return out;
}

// Draws every group through the one painter given, with no layers of its own and no surfaces
// reported to the tooltips. It settles as show does, so clicks count here as well.
void paint(ImGuiContext& ctx, Painter& painter, app::Cx& cx) {
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const std::optional<jobs::Live> live = jobs::current(ctx, cx.app);
  const Layout laid = layout(painter, cx.app, cx.bench, live, kept(ctx).all);
  Queue queued;
  for (const Card& c : laid.column) draw_card(painter, c, live, p, queued);
  if (laid.top) draw_card(painter, *laid.top, live, p, queued);
  for (const Card& c : laid.strip) draw_card(painter, c, live, p, queued);
  settle(ctx, cx, laid, queued);
}

void show(ImGuiContext& ctx, app::Cx& cx) {
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const std::optional<jobs::Live> live = jobs::current(ctx, cx.app);
  // Layers need their size before they begin, so the layout is measured first with a painter on
  // the current window's list; nothing is drawn with it.
  viewport::renderer::ImGuiPainter measure(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  const Layout laid = layout(measure, cx.app, cx.bench, live, kept(ctx).all);
  Queue queued;
  // Each group on a layer as large as its cards, so the view keeps the pointer elsewhere; shadows paint past it.
  const auto layer = [&](const char* id, const std::vector<Card>& cards) {
    if (cards.empty()) return;
    const Rect b = bounds(cards);
    ImGui::SetNextWindowPos({b.x0, b.y0});
    ImGui::SetNextWindowSize({b.width(), b.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin(id, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
    // Begin has read the padding and border by now; popping here keeps them from reaching anything
    // drawn inside.
    ImGui::PopStyleVar(2);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList& list = *ImGui::GetWindowDrawList();
    // The window's own clip ends at the cards' edges and would cut off their shadows. The matching
    // pop must come before End.
    list.PushClipRectFullScreen();
    viewport::renderer::ImGuiPainter painter(list, *ImGui::GetFont(), 1.0f, p);
    // Reports the cards' bounds so that controls under them do not raise tooltips through the
    // layer.
    tooltip::surface(ctx, b);
    for (const Card& c : cards) draw_card(painter, c, live, p, queued);
    list.PopClipRect();
    ImGui::End();
  };
  layer("toasts", laid.column);
  if (laid.top) layer("toasts-top", {*laid.top});
  layer("toasts-strip", laid.strip);
  // One call after all three layers, since they share the queue.
  settle(ctx, cx, laid, queued);
}

}  // namespace tarnel_fe::status::toasts
