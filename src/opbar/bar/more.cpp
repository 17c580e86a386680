// The "+N" chip of the verbs the bar has no room for, the list it opens above itself and the click-catching
// backdrop laid under the bar's pop-ups.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fmt/format.h>

#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/front.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/opbar/paint.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::opbar::bar {

namespace {

using Colour = theme::Role;

// Painting and `more_list_rect` share these styles and the row height, so the list's size follows
// its contents.
constexpr theme::TypeStyle kMoreText = theme::NUM_11_14_500;
constexpr theme::TypeStyle kRowText = theme::SANS_13_16_400;
constexpr theme::TypeStyle kRowCap = theme::NUM_10_12_600;
constexpr float kRowHeight = 28;

// What the chip keeps between frames: the list open, its lit row.
struct MoreKept {
  // One record per context, shared by `more_chip`, `more_chip_at`, `more_open` and `close_more`.
  bool open = false;
  std::optional<std::size_t> lit;
};

float more_cap_w(theme::Painter& painter, std::string_view key) {
  return std::max(16.0f, painter.text_size(key, kRowCap)[0] + 6);
}

// The all-tools records, with the frame the button was painted in.
struct ToolsKept {
  std::vector<std::string> folded;
  std::optional<layout::Rect> button;
  // Lets `all_tools_button` tell a current rectangle from one left over by a button no longer
  // painted.
  int button_frame = 0;
};

// All four edges count as inside.
bool more_contains(const layout::Rect& r, ImVec2 at) { return at.x >= r.x0 && at.x <= r.x1 && at.y >= r.y0 && at.y <= r.y1; }

// The chip itself: painted, hovered, toggling the list; its response.
chrome::controls::Response more_paint_chip(ImGuiContext& ctx, theme::Painter& painter, const theme::Palette& palette,
                                           float x, float cy, float height, std::span<const verbs::Verb> hidden) {
  MoreKept& kept = chrome::memory::kept<MoreKept>(ctx);
  const std::string text = fmt::format("+{}", hidden.size());
  const auto size = painter.text_size(text, kMoreText);
  // The 27 is 8 of left padding, 3 between text and arrow, 10 for the arrow and 6 at the right.
  const layout::Rect chip{x, cy - height / 2, x + size[0] + 27, cy + height / 2};
  const auto response = chrome::controls::interact(chip, "tn-more-chip", true);
  const bool lit = kept.open || response.hovered;
  if (lit) painter.fill_rect(chip, 6, palette[Colour::hover]);
  painter.stroke_rect(chip, 6, 1, palette[Colour::line]);
  const theme::Rgba8 ink = lit ? palette[Colour::text] : palette[Colour::text_muted];
  painter.text(x + 8, cy - size[1] / 2, text, kMoreText, ink);
  const float cx = x + 8 + size[0] + 3;
  // The last colour follows the fill behind the arrow, so it has to change together with the hover
  // fill.
  painter.icon("t-down", {cx, cy - 5, cx + 10, cy + 5}, ink, lit ? palette[Colour::hover] : palette[Colour::panel]);
  std::string body;
  for (const auto& verb : hidden) {
    // The separator goes in only after the first verb, giving "key name · key name"; a verb
    // without a key shows its name alone.
    if (!body.empty()) body += " \u00b7 ";
    body += verb.key ? fmt::format("{} {}", *verb.key, verb.name) : verb.name;
  }
  status::tooltip::show(response, {fmt::format("{} more", hidden.size()), body, std::nullopt}, palette);
  // A chip under the backdrop (the status line's) is not hovered while its list is open: a press on it closes.
  const ImVec2 at = ImGui::GetIO().MousePos;
  // Reads the raw mouse position because the backdrop takes the hover from a chip beneath it. It
  // needs the list to be open, so this path can only close it.
  const bool covered = kept.open && !response.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && more_contains(chip, at);
  // Runs before `more_list` in the same frame, so a toggle takes effect at once.
  if (response.clicked || covered) kept.open = !kept.open;
  return response;
}

// The list above the chip while it is open: a chosen row's action goes to `actions`.
void more_list(ImGuiContext& ctx, tarnel_fe::keys::Gui& gui, theme::Painter& measure, const theme::Palette& palette,
               const layout::Rect& chip, std::span<const verbs::Verb> hidden,
               std::vector<state::action::Action>& actions) {
  MoreKept& kept = chrome::memory::kept<MoreKept>(ctx);
  if (!kept.open) return;
  const ImGuiViewport* view = ImGui::GetMainViewport();
  // Measured with the caller's painter, since the list's own painter can't exist until its window
  // has begun.
  const layout::Rect list = more_list_rect(measure, hidden, chip, view->WorkPos.x + view->WorkSize.x);
  backdrop(gui);
  status::tooltip::surface(ctx, list);
  // Every row can be lit from the keyboard, including those whose verb has no action.
  std::vector<std::uint8_t> enabled(hidden.size(), 1);
  auto lit = tarnel_fe::keys::Lit::new_(gui, "tn-more-lit", enabled, kept.lit);
  front_area("tn-more-pop", list);
  // Must follow `front_area`: ImGui hands out the draw list of the current window, and the rows
  // belong in the list's.
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, palette);
  theme::paint_elevation(painter, list, palette.elevation(3), 12);
  painter.fill_rect(list, 12, palette[Colour::card]);
  float cap_w = 16;
  // The widest cap sets one column width, so the keys line up at the right edge of all rows.
  for (const auto& verb : hidden) cap_w = std::max(cap_w, more_cap_w(measure, verb.key.value_or("")));
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < hidden.size(); ++i) {
    const float top = list.y0 + 4 + kRowHeight * static_cast<float>(i);
    const layout::Rect row{list.x0 + 4, top, list.x1 - 4, top + kRowHeight};
    const auto response = chrome::controls::interact(row, fmt::format("tn-more-row{}", i), true);
    // `finish` runs after the loop, once each row has been registered with its rectangle.
    lit.rows.push_back({i, {row.x0, row.y0, row.x1, row.y1}});
    if (lit.lit && lit.index == i) painter.fill_rect(row, 6, palette[Colour::hover]);
    const float cy = (row.y0 + row.y1) / 2;
    const auto size = painter.text_size(hidden[i].label, kRowText);
    painter.text(row.x0 + 8, cy - size[1] / 2, hidden[i].label, kRowText, palette[Colour::text]);
    if (hidden[i].key) {
      widgets::keycap_min(painter, {*hidden[i].key, ""}, widgets::CapKind::Small, palette, row.x1 - 8 - cap_w, cy,
                          cap_w);
    }
    if (response.clicked) chosen = i;
  }
  // Closes the window begun by `front_area`.
  ImGui::End();
  const auto done = lit.finish(gui);
  kept.lit = done.index;
  // A mouse click wins over keyboard activation. The index is checked against the current list
  // because the lit row is remembered between frames while the verbs may change.
  if (!chosen && done.activated && done.index && *done.index < hidden.size()) chosen = done.index;
  if (chosen) {
    // A verb without an action still closes the list, but nothing is pushed.
    if (hidden[*chosen].action) actions.push_back(*hidden[*chosen].action);
    kept.open = false;
    return;
  }
  const ImVec2 at = ImGui::GetIO().MousePos;
  // The chip is left out because it does its own toggling; otherwise a press on it could close the
  // list here and its click open it again.
  const bool outside = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !more_contains(list, at) && !more_contains(chip, at);
  if (outside || tarnel_fe::keys::esc_taken(gui)) {
    kept.open = false;
    kept.lit.reset();
  } else {
    // Esc is claimed again in each frame the list stays open, and not in the frame that closes it.
    tarnel_fe::keys::claim_esc(gui);
  }
}

}  // namespace

// Places the list 4 above the chip and 28 per row plus 8 high. For three verbs and a chip top at
// 500, it runs from 404 to 496.
layout::Rect more_list_rect(theme::Painter& painter, std::span<const verbs::Verb> hidden, const layout::Rect& chip,
                            float right) {
  float width = 200;
  if (!hidden.empty()) {
    float label = 0, cap = 16;
    for (const auto& verb : hidden) {
      label = std::max(label, painter.text_size(verb.label, kRowText)[0]);
      cap = std::max(cap, more_cap_w(painter, verb.key.value_or("")));
    }
    // The 32 covers 12 at either side (4 to the row, 8 inside it) and 8 between label and cap.
    // Short labels still get a 200 wide list.
    width = std::max(width, label + cap + 32);
  }
  const float height = kRowHeight * static_cast<float>(hidden.size()) + 8;
  // Lines up with the chip unless that would pass the right limit: with a chip at 900, a limit of
  // 1000 and a width of 200, the left edge moves to 796.
  const float left = std::min(chip.x0, right - 4 - width);
  return {left, chip.y0 - 4 - height, left + width, chip.y0 - 4};
}

// Chip and list for the bar itself: the list is anchored to the rectangle the chip reports, and
// chosen actions go straight into the painting's list.
layout::Rect more_chip(Painting& paint, tarnel_fe::keys::Gui& gui, float x, float cy, float height,
                       std::span<const verbs::Verb> hidden) {
  const auto response = more_paint_chip(paint.ctx, paint.painter, paint.palette, x, cy, height, hidden);
  more_list(paint.ctx, gui, paint.painter, paint.palette, response.rect, hidden, paint.actions);
  return response.rect;
}

// The same chip for callers without a `Painting`. It draws into the current ImGui window, so one
// must have begun, and uses a fixed height of 24. A chosen action is appended after those already
// in `actions`.
chrome::controls::Response more_chip_at(ImGuiContext& ctx, tarnel_fe::keys::Gui& gui, float x, float cy,
                                        std::span<const verbs::Verb> hidden, const theme::Palette& palette,
                                        std::vector<state::action::Action>& actions) {
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, palette);
  std::vector<state::action::Action> own;
  const auto response = more_paint_chip(ctx, painter, palette, x, cy, 24, hidden);
  more_list(ctx, gui, painter, palette, response.rect, hidden, own);
  for (auto& action : own) actions.push_back(std::move(action));
  return response;
}

// Leaves the window open, so each caller must end it with `ImGui::End()`. The flag keeps a pop-up
// from taking focus when it appears.
void front_area(const char* id, const layout::Rect& rect) {
  chrome::controls::begin_front(id, rect, ImGuiWindowFlags_NoFocusOnAppearing);
}

void set_folded(ImGuiContext& ctx, std::vector<std::string> names) {
  chrome::memory::kept<ToolsKept>(ctx).folded = std::move(names);
}

// A view into the kept record, not a copy: the next `set_folded` replaces the vector and leaves
// earlier spans dangling.
std::span<const std::string> folded(ImGuiContext& ctx) { return chrome::memory::kept<ToolsKept>(ctx).folded; }

void set_all_tools_button(ImGuiContext& ctx, const layout::Rect& rect) {
  ToolsKept& kept = chrome::memory::kept<ToolsKept>(ctx);
  kept.button = rect;
  kept.button_frame = ctx.FrameCount;
}

std::optional<layout::Rect> all_tools_button(ImGuiContext& ctx) {
  const ToolsKept& kept = chrome::memory::kept<ToolsKept>(ctx);
  // Accepts a rectangle painted in this frame or the one before, so callers that run ahead of the
  // button still find it. One stored in frame 100 is valid in 101 and gone in 102.
  if (!kept.button || ctx.FrameCount - kept.button_frame > 1) return std::nullopt;
  return kept.button;
}

bool more_open(ImGuiContext& ctx) { return chrome::memory::kept<MoreKept>(ctx).open; }

// Forgets the lit row as well, so the next opening starts with none lit.
void close_more(ImGuiContext& ctx) {
  MoreKept& kept = chrome::memory::kept<MoreKept>(ctx);
  kept.open = false;
  kept.lit.reset();
}

// Covers the work area above and below the bar but not the bar, whose items stay clickable. With a
// work area from 0 to 800 and a bar from 740 to 780, the parts are 0 to 740 and 780 to 800.
void backdrop(const tarnel_fe::keys::Gui& gui) {
  const auto bar = tarnel_fe::keys::bar_rect(gui);
  if (!bar) return;
  const ImGuiViewport* view = ImGui::GetMainViewport();
  const layout::Rect content{view->WorkPos.x, view->WorkPos.y, view->WorkPos.x + view->WorkSize.x,
                             view->WorkPos.y + view->WorkSize.y};
  const layout::Rect parts[2] = {{content.x0, content.y0, content.x1, bar->y0},
                                 {content.x0, bar->y1, content.x1, content.y1}};
  for (int i = 0; i < 2; ++i) {
    const layout::Rect& part = parts[i];
    // A bar touching the edge of the work area leaves a part with no height, which gets no window.
    if (!(part.width() > 0 && part.height() > 0)) continue;
    front_area(i == 0 ? "tn-bar-backdrop#0" : "tn-bar-backdrop#1", part);
    // The response is dropped on purpose: the area only has to absorb the click, while `more_list`
    // notices an outside press from the mouse position.
    chrome::controls::interact(part, fmt::format("tn-bar-backdrop{}", i), true);
    ImGui::End();
  }
}

}  // namespace tarnel_fe::opbar::bar
