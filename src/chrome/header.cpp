// The header row: the Model / Notes switch, the document tabs, the Demo chip, overflow, "+" and the tab menu.
#include "tarnel_fe/chrome/header.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <numeric>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/navigator/menu.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files/saving.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::chrome::header {
namespace {

namespace ac = state::action;
namespace fa = state::files;
using controls::Response;
using layout::Rect;
using theme::Painter;
using theme::Rgba8;
using theme::Role;

// Used twice: fit sets this width aside when tabs don't fit, and tabs draws the button with it.
// demo_label repeats this and the next value as the literals 72 and 28, so a change here has to be
// made there too.
constexpr float OVERFLOW_WIDTH = 72.0f;
constexpr float ADD_WIDTH = 28.0f;
constexpr std::size_t ACTIVE_TAB_SLOT = 16;
constexpr std::size_t DEMO_CHIP_SLOT = 35;

const theme::Palette& palette_for(const app::Cx& cx) { return cx.dark ? theme::DARK : theme::LIGHT; }

float text_width(Painter& painter, std::string_view text, const theme::TypeStyle& style) {
  return text.empty() ? 0.0f : painter.text_size(text, style)[0];
}

// Centred vertically on cy alone; x stays the left edge of the text.
void text_centred_on(Painter& painter, float x, float cy, std::string_view text, const theme::TypeStyle& style,
                     Rgba8 colour) {
  if (text.empty()) return;
  painter.text(x, cy - painter.text_size(text, style)[1] / 2, text, style, colour);
}

// A premultiplied colour with its alpha made full.
Rgba8 opaque(Rgba8 c) {
  // Alpha 0 has nothing to divide by, and at 255 the channels are already right, so both just get
  // full alpha. Otherwise each channel is scaled back up: 64 at alpha 128 becomes 64 * 255 / 128 =
  // 127. The cap at 255 keeps a channel larger than its alpha from wrapping when narrowed to a
  // byte.
  if (c.a == 0 || c.a == 255) return {c.r, c.g, c.b, 255};
  const auto un = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, v * 255 / c.a)); };
  return {un(c.r), un(c.g), un(c.b), 255};
}

// A purely geometric test, limited to the current window being hovered. The flag lets it stay true
// while a pressed item holds the mouse, and the context check comes first because the ImGui calls
// need one.
bool pointer_in(const Rect& r) {
  return ImGui::GetCurrentContext() != nullptr && ImGui::IsMouseHoveringRect({r.x0, r.y0}, {r.x1, r.y1}, false) &&
         ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

// Right and bottom edges are outside, so rectangles that share an edge never both claim a point.
bool contains(const Rect& r, ImVec2 at) { return at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1; }

// An unknown document and a known one without a path give the same empty answer.
std::optional<fa::Path> path_of(const state::AppState& app, state::DocId id) {
  const fa::Saved* record = app.files.record(id);
  return record != nullptr ? record->path : std::nullopt;
}

}  // namespace

Kept& kept(ImGuiContext& ui) { return memory::kept<Kept>(ui); }

// The 64 is the room around the title, 32 of it to the left for the icon, and the 12 is for the
// edited dot. A 50 wide title gives 114, raised to 120; a 100 wide edited one gives 176; a 200
// wide one gives 264, cut to 200, and tabs then elides the title. tabs subtracts the same 64 and
// 12, so the numbers must stay in step.
float tab_width(Painter& painter, std::string_view title, bool edited) {
  const float w = text_width(painter, title, TAB_TITLE) + 64.0f + (edited ? 12.0f : 0.0f);
  return std::clamp(w, 120.0f, 200.0f);
}

// Splits the tab indexes into shown and hidden, both ascending. With five tabs of 120, active 4
// and room 450, the total of 600 is too much: the active tab and the overflow button take 192, tab
// 0 makes 312, tab 1 makes 432, tab 2 would make 552. Shown is 0, 1, 4 and hidden is 2, 3.
Fit fit(std::span<const float> widths, std::size_t active, float room) {
  Fit out;
  const std::size_t n = widths.size();
  if (n == 0) return out;
  const float total = std::accumulate(widths.begin(), widths.end(), 0.0f);
  // An exact fit counts as fitting, and no overflow width is charged here because that button
  // won't be drawn.
  if (total <= room) {
    out.shown.resize(n);
    std::iota(out.shown.begin(), out.shown.end(), std::size_t{0});
    return out;
  }
  const bool has_active = active < n;
  // The active tab is paid for first and added without a test, so it is shown even when it alone
  // is wider than the room. An active index past the end means no tab is favoured.
  float sum = (has_active ? widths[active] : 0.0f) + OVERFLOW_WIDTH;
  if (has_active) out.shown.push_back(active);
  for (std::size_t i = 0; i < n; ++i) {
    if (i == active) continue;
    sum += widths[i];
    // Stops at the first tab that doesn't fit instead of trying narrower ones after it, so apart
    // from the active tab the shown ones are an unbroken run from the left.
    if (sum > room) break;
    out.shown.push_back(i);
  }
  // The active tab was pushed first, so the list may be out of order. Both the binary search below
  // and the left-to-right drawing in tabs need it sorted.
  std::ranges::sort(out.shown);
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::ranges::binary_search(out.shown, i)) out.hidden.push_back(i);
  }
  return out;
}

// Each segment is dropped when its own action is hidden, so the result may hold two, one or none.
// Callers must look values up in this list and not assume fixed positions.
std::vector<SwitchSegment> switch_segments(const std::function<bool(const ac::Action&)>& hides) {
  std::vector<SwitchSegment> out;
  if (!hides(ac::Action{ac::SetNavSegment{ac::NavSegment::Model}}))
    out.push_back({"Model", "\u2303\u23181", ac::NavSegment::Model});
  if (!hides(ac::Action{ac::SetNavSegment{ac::NavSegment::Notes}}))
    out.push_back({"Notes", "\u2303\u23183", ac::NavSegment::Notes});
  return out;
}

// The long label is used when it fits beside the active tab, the overflow button and "+". With an
// active tab of 120 and a long text of 150, 120 + 108 + 150 + 20 = 398 fits a strip of 400; a text
// of 160 needs 408 and falls back to "Demo".
std::string_view demo_label(Painter& painter, float strip_width, std::optional<float> active_width) {
  const float wanted = (active_width ? *active_width + 72.0f + 28.0f + 8.0f : 108.0f) +
                       text_width(painter, DEMO_LONG, theme::SANS_12_15_400) + 12.0f + 8.0f;
  return wanted > strip_width ? std::string_view("Demo") : DEMO_LONG;
}

// The rows are the same whatever the document: those that can't apply are dimmed with a reason,
// not left out. The index must be valid, since at() throws otherwise; tabs checks it before
// calling.
std::vector<navigator::menu::Entry> tab_menu(const state::AppState& app, std::size_t index) {
  using navigator::menu::Entry;
  const state::document::Document& doc = app.tabs.at(index);
  const bool engine = app.has_design(doc.id);
  const std::optional<fa::Path> path = path_of(app, doc.id);
  const auto act = [](fa::FileAction a) { return ac::Action{ac::File{std::move(a)}}; };
  // A dimmed row carries an empty action and is switched off; its reason sits in the field that
  // live rows leave empty.
  const auto dimmed = [](std::string label, std::string reason, std::optional<std::string> key = std::nullopt) {
    return Entry{std::move(label), std::move(reason), ac::Action{}, std::move(key), false};
  };
  constexpr std::string_view NOTHING_TO_COPY = "A demo isn't saved: there is nothing to copy";
  std::vector<Entry> out;
  out.push_back(Entry{"Close Tab", std::nullopt, ac::Action{ac::CloseTab{index}}, "\u2318W", true});
  out.push_back(Entry::separator());
  const std::string reveal(fa::reveal_label());
  // Three cases: a design with a path can be revealed, a design without one is told to save first,
  // and a document with no design has nothing on disk to show.
  if (engine && path) {
    out.push_back(Entry{reveal, std::nullopt, act(fa::Reveal{*path}), std::nullopt, true});
  } else if (engine) {
    out.push_back(dimmed(reveal, doc.name + " has never been saved \u00b7 \u2318S asks where"));
  } else {
    out.push_back(dimmed(reveal, std::string(NOTHING_TO_COPY)));
  }
  if (engine) out.push_back(Entry{"Rename\u2026", std::nullopt, act(fa::act::Rename{}), std::nullopt, true});
  else out.push_back(dimmed("Rename\u2026", "A demo isn't saved: its name stays"));
  if (engine) out.push_back(Entry{"Save As\u2026", std::nullopt, act(fa::SaveAs{}), "\u21e7\u2318S", true});
  else out.push_back(dimmed("Save As\u2026", std::string(NOTHING_TO_COPY), "\u21e7\u2318S"));
  return out;
}

void show(ImGuiContext& ui, app::Cx& cx, keys::Gui& gui) {
  const theme::Palette& p = palette_for(cx);
  Painter& painter = cx.painter;
  const Rect area = cx.bench.navigator_head;
  if (area.width() > 0) painter.fill_rect({area.x0, area.y1 - 1.0f, area.x1, area.y1}, 0, p[Role::line]);
  const std::vector<SwitchSegment> shown =
      switch_segments([&](const ac::Action& a) { return cx.app.hides_action(a); });
  // The switch is left out when every segment is hidden or the head is narrower than 120. The tab
  // row is drawn either way.
  if (!shown.empty() && area.width() >= 120.0f) {
    const float cy = (area.y0 + area.y1) / 2 - 0.5f;
    const Rect track{area.x0 + 8.0f, cy - 12.0f, area.x1 - 8.0f, cy + 12.0f};
    std::vector<controls::Segment> segs;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      segs.push_back({shown[i].label, std::nullopt, shown[i].key});
      // chosen stays empty when the current segment is one of the hidden ones, so nothing is
      // marked.
      if (shown[i].value == cx.app.nav_segment) chosen = i;
    }
    const controls::Chosen c = controls::segments(painter, track, "tn-switch", segs, chosen, false, cx.app.cmd_layer, p);
    // segs was filled in the order of shown, which is what makes the clicked index valid for both.
    if (c.clicked) cx.app.queue_action(ac::Action{ac::SetNavSegment{shown[c.index].value}});
  }
  tabs(ui, cx.bench.tab_row, cx, gui);
}

void tabs(ImGuiContext& ui, const Rect& strip, app::Cx& cx, keys::Gui& gui) {
  const theme::Palette& p = palette_for(cx);
  Painter& painter = cx.painter;
  state::AppState& app = cx.app;
  Kept& memo = kept(ui);
  // Actions made while drawing wait here until the end of the method, so the tab indexes used
  // throughout keep meaning the same tabs, and the order of pushing is the order of queueing.
  std::vector<ac::Action> queued;
  const std::size_t n = app.tabs.size();
  const std::size_t active = app.front;
  const auto edited = [&](std::size_t i) { return app.files.edited(app.tabs[i].id); };

  // 2. Widths.
  std::vector<float> widths(n);
  // Hidden tabs are measured too, because fit can't decide what to hide without every width.
  for (std::size_t i = 0; i < n; ++i) widths[i] = tab_width(painter, app.tabs[i].name, edited(i));
  const std::optional<float> active_width = active < n ? std::optional(widths[active]) : std::nullopt;
  const float cy = (strip.y0 + strip.y1) / 2;

  // 3. Demo chip.
  float chip_space = 0.0f;
  // The chip comes before the fitting since its width is taken out of the tabs' room. The 16 added
  // to it is 8 of margin on either side.
  if (app.demo()) {
    const std::string_view label = demo_label(painter, strip.width(), active_width);
    const float w = text_width(painter, label, theme::SANS_12_15_400) + 12.0f;
    const Rect chip{strip.x1 - 8.0f - w, cy - 10.0f, strip.x1 - 8.0f, cy + 10.0f};
    painter.fill_rect(chip, 4.0f, p.slot(DEMO_CHIP_SLOT));
    text_centred_on(painter, chip.x0 + 6.0f, cy, label, theme::SANS_12_15_400, p[Role::warning]);
    const Response r = controls::interact(chip, "tn-demo");
    status::tooltip::show(r,
                          {std::string(DEMO_LONG),
                           "A picture of what's coming: its commands can't make anything yet. The Planter shelf and "
                           "new designs run on the kernel.",
                           std::nullopt},
                          p);
    chip_space = w + 16.0f;
  }

  // 4. Fitting.
  const float room_end = strip.x1 - chip_space;
  // "+" is always set aside. A strip from 0 to 800 with a chip space of 100 ends at 700 for the
  // tabs and "+", which leaves 672 for the tabs.
  const float room = room_end - strip.x0 - ADD_WIDTH;
  const Fit fitted = fit(widths, active, room);
  // The same hidden list goes to the memo and to the menus, so the overflow list and the "N more"
  // label agree.
  memo.hidden = fitted.hidden;
  menus::set_hidden_tabs(ui, fitted.hidden);

  // 5-6. Tabs.
  std::optional<std::size_t> clicked;
  bool twice = false;
  bool opened_now = false;
  float x = strip.x0;
  std::optional<Rect> active_rect;
  std::vector<controls::RevealItem> badges;
  for (const std::size_t i : fitted.shown) {
    const state::document::Document& doc = app.tabs[i];
    const Rect r{x, strip.y0, x + widths[i], strip.y1};
    x = r.x1;
    const bool is_active = i == active;
    if (is_active) active_rect = r;
    const Rect close{r.x1 - 26.0f, cy - 8.0f, r.x1 - 10.0f, cy + 8.0f};
    // The close button first: it takes the pointer from the tab under it.
    const Response close_r = controls::interact(close, "tab-close#" + std::to_string(i));
    const Response tab_r = controls::interact(r, "tab#" + std::to_string(i));
    // The tab's own response may lose the hover to the close button lying on it, so the lit state
    // joins both responses with the plain geometric test. Without that the tab would go dim under
    // its own close button.
    const bool over = tab_r.hovered || close_r.hovered || pointer_in(r);
    // The hover colour is worked out as a solid mix of weak fill and panel, because the icons
    // drawn on top are handed this fill as their background. The weak fill is premultiplied, so
    // opaque undoes that before its alpha serves as the weight.
    const Rgba8 fill = is_active ? p.slot(ACTIVE_TAB_SLOT)
                       : over    ? theme::mix(opaque(p[Role::weak_fill]), p[Role::panel], p[Role::weak_fill].a / 255.0f)
                                 : p[Role::panel];
    painter.fill_rect(r, 0, fill);
    painter.fill_rect({r.x1 - 1.0f, r.y0, r.x1, r.y1}, 0, p[Role::line]);
    const Rgba8 ink = is_active || over ? p[Role::text] : p[Role::text_muted];
    icons::Icon{doc.model.kind == model::ModelKind::Assembly ? "m-assembly"
                : doc.model.kind == model::ModelKind::Drawing ? "m-drawing"
                                                              : "m-part"}
        .paint(painter, {r.x0 + 10.0f, cy - 8.0f, r.x0 + 26.0f, cy + 8.0f}, ink, fill, p);
    const bool is_edited = edited(i);
    const theme::Galley title = controls::elide(painter, doc.name, TAB_TITLE, ink, true,
                                                r.width() - 64.0f - (is_edited ? 12.0f : 0.0f));
    title.paint(painter, {r.x0 + 32.0f, cy - title.size[1] / 2});
    // Placed after the elided title's measured width, so the dot follows the text and not the
    // tab's edge.
    if (is_edited) painter.disc(r.x0 + 32.0f + title.size[0] + 9.0f, cy, 3.0f, p[Role::text_muted]);
    if (is_active || over || close_r.hovered) {
      if (close_r.hovered) painter.fill_rect(close, 4.0f, p[Role::hover]);
      icons::Icon{"t-close"}.paint(painter, {close.x0 + 2.0f, cy - 6.0f, close.x0 + 14.0f, cy + 6.0f},
                                   close_r.hovered ? p[Role::text] : p[Role::text_muted],
                                   close_r.hovered ? p[Role::hover] : fill, p);
    }
    status::tooltip::show(close_r, {"Close Tab", "", "\u2318W"}, p);
    // Skipped over the close button, so the two tooltips don't compete.
    if (!close_r.hovered) status::tooltip::show(tab_r, {doc.name, fa::design_tip(app, doc.id), std::nullopt}, p);
    // Badges number the tab's place in app.tabs, not its place on screen: index 0 is 1 and index 7
    // is 8, and hidden tabs in between leave gaps. They are drawn after the loop so later tabs
    // don't paint over them.
    if (i < 8 && app.cmd_layer) badges.push_back({{r.x0 + 10.0f, r.y0, r.x0 + 32.0f + title.size[0], r.y1}, "\u2318" + std::to_string(i + 1)});
    // Gestures.
    const bool hovering = tab_r.hovered && !close_r.hovered;
    // The order decides who wins: a click on the close button must not also select the tab.
    if (close_r.clicked) {
      queued.push_back(ac::Action{ac::CloseTab{i}});
    } else if (hovering && ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) {
      queued.push_back(ac::Action{ac::CloseTab{i}});
    } else if (tab_r.clicked) {
      clicked = i;
      // The last click count is read because it survives the button's release, when the plain
      // per-frame count may already be zero.
      twice = ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] >= 2;
    } else if (hovering && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
      const ImVec2 at = ImGui::GetIO().MousePos;
      // Without a usable mouse position the menu hangs from the tab's lower left corner.
      if (ImGui::IsMousePosValid(&at)) memo.menu = Kept::Menu{i, at.x, at.y, std::nullopt};
      else memo.menu = Kept::Menu{i, r.x0, strip.y1, std::nullopt};
      menus::close_pop(ui);
      // The press that opens the menu is still reported as a click further down in this frame;
      // this flag keeps it from closing the menu at once.
      opened_now = true;
    }
  }
  if (clicked) {
    // Selection goes before Rename, which names no tab and so depends on the right one being in
    // front.
    queued.push_back(ac::Action{ac::SelectTab{*clicked}});
    if (twice) queued.push_back(ac::Action{ac::File{fa::act::Rename{}}});
  }
  if (!badges.empty()) controls::reveal_badges(painter, badges, p);

  // 7. Bottom hairline, open under the active tab.
  if (active_rect) {
    painter.fill_rect({strip.x0, strip.y1 - 1.0f, active_rect->x0, strip.y1}, 0, p[Role::line]);
    painter.fill_rect({active_rect->x1, strip.y1 - 1.0f, strip.x1, strip.y1}, 0, p[Role::line]);
  } else {
    painter.fill_rect({strip.x0, strip.y1 - 1.0f, strip.x1, strip.y1}, 0, p[Role::line]);
  }

  // 8. Overflow.
  if (!fitted.hidden.empty()) {
    // The button is pinned to the right end of the room, not to the last tab, so a gap may lie
    // between them. Moving x to its right edge then puts "+" flush against room_end; with nothing
    // hidden, "+" follows the last tab.
    const Rect b{room_end - ADD_WIDTH - OVERFLOW_WIDTH, strip.y0, room_end - ADD_WIDTH, strip.y1};
    const Response r = controls::interact(b, "tn-tab-overflow");
    if (r.hovered) painter.fill_rect(b, 0, p[Role::weak_fill]);
    painter.fill_rect({b.x0, b.y0, b.x0 + 1.0f, b.y1}, 0, p[Role::line]);
    const Rgba8 ink = r.hovered ? p[Role::text] : p[Role::text_muted];
    const std::string label = std::to_string(fitted.hidden.size()) + " more";
    const float lw = text_width(painter, label, theme::NUM_11_14_500);
    const float gx = (b.x0 + b.x1 - (12.0f + 4.0f + lw)) / 2;
    icons::Icon{"t-down"}.paint(painter, {gx, cy - 6.0f, gx + 12.0f, cy + 6.0f}, ink, r.hovered ? p[Role::weak_fill] : p[Role::panel], p);
    text_centred_on(painter, gx + 16.0f, cy, label, theme::NUM_11_14_500, ink);
    if (r.clicked) {
      menus::toggle_pop(ui, b);
      // The overflow list and the tab menu give way to each other: opening one here drops the
      // other, as the right click above does the reverse.
      memo.menu.reset();
    }
    x = b.x1;
  } else {
    // Runs on each frame with nothing hidden, so a list left open closes once the tabs fit again.
    menus::close_pop(ui);
  }

  // 10. "+".
  {
    const Rect b{x, strip.y0, x + ADD_WIDTH, strip.y1};
    memo.add = b;
    const Response r = controls::interact(b, "tn-tab-add");
    const Rgba8 ink = r.hovered ? p[Role::text] : p[Role::text_muted];
    icons::Icon{"t-plus"}.paint(painter, {b.x0 + 7.0f, cy - 7.0f, b.x0 + 21.0f, cy + 7.0f}, ink, p[Role::panel], p);
    status::tooltip::show(r, {"New design", "", "\u2318N"}, p);
    if (r.clicked) queued.push_back(ac::Action{ac::Nav{navigator::actions::NavAction::NewDesign{}}});
  }

  // 9. The tab menu.
  if (memo.menu) {
    Kept::Menu& menu = *memo.menu;
    // The index was stored on an earlier frame and tabs may have closed since, so it is checked
    // before tab_menu uses it. Esc is looked at before this menu makes its own claim on it.
    if (keys::esc_taken(gui) || menu.index >= n) {
      memo.menu.reset();
    } else {
      keys::claim_esc(gui);
      const std::vector<navigator::menu::Entry> entries = tab_menu(app, menu.index);
      const std::string id = "tn-tab-menu#" + std::to_string(menu.index);
      const std::size_t index = menu.index;
      const navigator::menu::Shown answer = navigator::menu::show_layer(id, entries, p, {menu.x, menu.y}, gui, menu.lit);
      if (answer.tip) {
        // The dimmed row's reason, over the list.
        const controls::Response over{ImGui::GetID("tn-tab-menu-tip"), answer.rect, true};
        status::tooltip::show(over, {*answer.tip, "", std::nullopt}, p);
      }
      const bool pressed_outside = !opened_now &&
                                   (ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
                                    ImGui::IsMouseClicked(ImGuiMouseButton_Right)) &&
                                   !contains(answer.rect, ImGui::GetIO().MousePos);
      if (answer.taken) {
        // A file action applies to the tab in front: its tab comes to the front first.
        if (ac::holds_alternative<ac::File>(*answer.taken)) queued.push_back(ac::Action{ac::SelectTab{index}});
        queued.push_back(*answer.taken);
        // From here the menu reference is dead, so nothing after the reset may read it.
        memo.menu.reset();
      } else if (pressed_outside) {
        memo.menu.reset();
      }
    }
  }
  for (ac::Action& a : queued) app.queue_action(std::move(a));
}

}  // namespace tarnel_fe::chrome::header
