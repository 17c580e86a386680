// The terminal dock: space and splitter, keyboard ownership and the focus ring, the header's buttons, tabs,
// New Terminal, the target picker with its menu, and the shown session's view or its waiting message.
#include "tarnel_fe/terminal/dock.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/bridge/ui.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/toolbar.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/terminal.hpp"
#include "tarnel_fe/terminal/view.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::terminal::dock {
namespace {

namespace ac = state::action;
namespace st = state::terminal;
namespace controls = chrome::controls;
using layout::Rect;
using theme::Rgba8;
using theme::Role;

constexpr theme::TypeStyle TAB_TEXT = theme::MONO_12_16_400;
constexpr theme::TypeStyle TARGET_TEXT = theme::SANS_12_15_400;
constexpr theme::TypeStyle MENU_TEXT = theme::SANS_13_16_400;

Rect dock_grown(const Rect& r, float dx, float dy) { return {r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy}; }
// The smallest rectangle holding both; show uses it to treat the dock and its splitter as one area
// when it decides who owns the keyboard.
Rect dock_union(const Rect& a, const Rect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
// The right and bottom edges are excluded, so a point on the edge between two touching rectangles
// belongs to just one of them.
bool dock_inside(const Rect& r, ImVec2 p) { return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1; }
Rect square(float cx, float cy, float side) { return {cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2}; }

// show requests session, focus, side and size changes through here instead of assigning those
// fields of app itself.
void queue(state::AppState& app, st::TermAction action) { app.queue_action(ac::Action{ac::Terminal{std::move(action)}}); }

void text_centred_v(theme::Painter& painter, float x, float cy, std::string_view text, const theme::TypeStyle& style,
                    Rgba8 colour) {
  if (text.empty()) return;
  painter.text(x, cy - painter.text_size(text, style)[1] / 2, text, style, colour);
}

// The pointer refers into app.tabs, so it holds only until that list changes. Null means no open
// tab has this id, which callers must handle.
const state::document::Document* doc_of(const state::AppState& app, state::document::DocId id) {
  for (const auto& doc : app.tabs)
    if (doc.id == id) return &doc;
  return nullptr;
}

// The first button pressed this frame and where.
struct Press {
  // While this is false, the position below is only its default and must not be tested against a
  // rectangle.
  bool any = false;
  ImVec2 at{};
};
Press frame_press() {
  // If several buttons go down in one frame, the lowest-numbered one supplies the position.
  const ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; b < IM_ARRAYSIZE(io.MouseClicked); ++b)
    if (io.MouseClicked[b]) return {true, io.MouseClickedPos[b]};
  return {};
}

// The dock-side pictogram: a window with its divider where the dock would be.
void side_picture(theme::Painter& painter, float cx, float cy, bool bottom, Rgba8 ink) {
  const Rect r{cx - 6.5f, cy - 5.5f, cx + 6.5f, cy + 5.5f};
  painter.stroke_rect(r, 2, 1.5f, ink);
  // The picture shows the side the button would switch to: with the dock at the bottom, the bar
  // stands upright near the right edge, matching the "Dock on the Right" tooltip.
  if (bottom) painter.fill_rect({r.x1 - 5.75f, r.y0, r.x1 - 4.25f, r.y1}, 0, ink);
  else painter.fill_rect({r.x0, r.y1 - 4.75f, r.x1, r.y1 - 3.25f}, 0, ink);
}

}  // namespace

// Insets of 14 at the sides and 10 above and below, under the header: a dock from x 0 to 400 gives
// content from 14 to 386. The focus ring is drawn in this margin.
Rect content(const Rect& dock) { return {dock.x0 + 14, dock.y0 + HEADER + 10, dock.x1 - 14, dock.y1 - 10}; }

// Draws and handles one frame of the dock. Backgrounds go first so everything else lies over them,
// and the header is laid out from both ends: buttons and relay status from the right, tabs and New
// Terminal from the left, with the target picker in whatever space remains.
void show(app::Cx& cx, keys::Gui& gui) {
  state::AppState& app = cx.app;
  const Rect dock = cx.bench.terminal;
  // Written as a negated comparison so that a NaN width returns here as well as a zero or negative
  // one.
  if (!(dock.width() > 0)) return;
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  theme::Painter& painter = cx.painter;
  const bool bottom = app.ui.terminal_side == st::DockSide::Bottom;
  const Rect split = cx.bench.terminal_divider;
  const ImGuiIO& io = ImGui::GetIO();
  // 3. Painting.
  painter.fill_rect(dock, 0, p[Role::field]);
  painter.fill_rect(split, 0, p[Role::line]);
  painter.fill_rect({dock.x0, dock.y0, dock.x1, dock.y0 + HEADER}, 0, p[Role::panel]);
  painter.fill_rect({dock.x0, dock.y0 + HEADER - 1, dock.x1, dock.y0 + HEADER}, 0, p[Role::line]);
  // 2. Splitter.
  {
    // The line is thin, so the grab area adds 4.5 on each side of it, across the direction of the
    // drag only.
    const Rect grab = bottom ? dock_grown(split, 0, 4.5f) : dock_grown(split, 4.5f, 0);
    const controls::Response r = controls::interact(grab, "term-split");
    ImGuiStorage& memory = *ImGui::GetStateStorage();
    // The key is hashed from the splitter's own id, so the flag belongs to this widget and
    // survives between frames.
    const ImGuiID was_key = ImHashStr("term-split-drag", 0, r.id);
    // A threshold of 0 is met as soon as the button is down, so there is no dead zone before the
    // splitter follows the pointer.
    const bool dragging = r.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f);
    const bool was = memory.GetBool(was_key, false);
    // The old value was read just above, so the frame of the release still sees was as true while
    // the stored flag is already cleared for the next frame.
    memory.SetBool(was_key, dragging || (was && r.held));
    if (r.hovered || r.held) ImGui::SetMouseCursor(bottom ? ImGuiMouseCursor_ResizeNS : ImGuiMouseCursor_ResizeEW);
    // Runs on each frame of the drag and once more on the release, when r.held is false and the
    // Resize therefore carries true as its second value.
    if (dragging || (was && !r.held)) {
      // The size runs from the pointer to the dock's fixed far edge: with dock.y1 at 900 and the
      // pointer at y 640.4, 259.6 rounds to 260.
      const float size = std::round(bottom ? dock.y1 - io.MousePos.y : dock.x1 - io.MousePos.x);
      if (std::isfinite(size)) queue(app, st::Resize{size, !r.held});
    }
  }
  // 4. Keyboard ownership.
  const bool has = app.terminal_has_keys();
  // Includes the splitter's grab margin, so a press that starts a resize counts as inside the dock
  // and does not give up the keyboard.
  const Rect area = dock_union(dock, dock_grown(split, 4.5f, 4.5f));
  const Press press = frame_press();
  if (!has && press.any && dock_inside(area, press.at)) queue(app, st::Focus{true});
  // 5. Header buttons.
  const float cy = dock.y0 + HEADER / 2;
  {
    // Centres 22 and 52 from the right edge with sides of 28 put the two buttons at 36 to 8 and 66
    // to 38 from that edge, 2 apart. The relay status starts 2 further left, at 68.
    const controls::Response hide = controls::tool_button(painter, square(dock.x1 - 22, cy, 28), "term-hide", "t-close", false, p);
    status::tooltip::show(hide, {"Hide Terminal", "", "\u2303`"}, p);
    if (hide.clicked) queue(app, st::Toggle{});
    const Rect side_rect = square(dock.x1 - 52, cy, 28);
    const controls::Response side = controls::interact(side_rect, "term-dock");
    if (side.hovered || side.held) painter.fill_rect(side_rect, 6, p[Role::weak_fill]);
    side_picture(painter, dock.x1 - 52, cy, bottom, side.hovered ? p[Role::text] : p[Role::text_muted]);
    status::tooltip::show(side, {bottom ? "Dock on the Right" : "Dock at the Bottom", "", std::nullopt}, p);
    // True asks for the bottom and false for the right, so the negation always names the other
    // side.
    if (side.clicked) queue(app, st::Dock{!bottom});
  }
  // 6. Relay status.
  const float x0 = bridge::ui::dock_status(painter, app, p, dock.x1 - 68, cy);
  // 7. Tabs.
  Terms& terms = app.terms;
  float x = dock.x0 + 8;
  // Tabs stop early enough to leave 28 for New Terminal, a gap of 4 and 110 more before x0: with
  // x0 at 600 no tab passes 458.
  const float limit = x0 - 4 - 28 - 110;
  for (std::size_t i = 0; i < terms.sessions.size(); ++i) {
    const Session& s = terms.sessions[i];
    const std::string name = label(s);
    const bool agent = s.agent.has_value();
    // Text has 10 on each side, and an agent's dot shifts it by 12 more: a name 50 wide makes a
    // tab of 70, or 82 with the dot. The text offsets 10 and 22 below must agree with this.
    const float w = painter.text_size(name, TAB_TEXT)[0] + 20 + (agent ? 12 : 0);
    // Stops at the first tab that does not fit rather than skipping it, so the tabs drawn are an
    // unbroken run from the first session.
    if (x + w > limit) break;
    const Rect tab{x, cy - 13, x + w, cy + 13};
    const controls::Response r = controls::interact(tab, "term-tab" + std::to_string(i));
    const bool shown = i == terms.current;
    if (shown) {
      painter.fill_rect(tab, 6, p[Role::field]);
      painter.stroke_rect(tab, 6, 1, p[Role::line]);
    } else if (r.hovered) {
      painter.fill_rect(tab, 6, p[Role::hover]);
    }
    if (agent) painter.disc(tab.x0 + 13, cy, 3, p[Role::ok]);
    text_centred_v(painter, tab.x0 + (agent ? 22 : 10), cy, name, TAB_TEXT, shown ? p[Role::text] : p[Role::text_muted]);
    // The middle button is tested first and the left click is its alternative, so one tab never
    // queues both Close and Select in a frame.
    if (r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) queue(app, st::Close{i});
    else if (r.clicked) queue(app, st::Select{i});
    x = tab.x1 + 2;
  }
  // 8. New Terminal.
  const Rect add{x, cy - 14, x + 28, cy + 14};
  const controls::Response added = controls::tool_button(painter, add, "term-new", "t-plus", false, p);
  status::tooltip::show(added, {"New Terminal", "", std::nullopt}, p);
  if (added.clicked) queue(app, st::New{});
  // 9-10. The target picker and its menu.
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  // The open flag lives in ImGui's per-window storage. It is worked on as a local below and
  // written back once, after every path that can close the menu.
  const ImGuiID menu_key = ImGui::GetID("term-target-open");
  bool menu_open = memory.GetBool(menu_key, false);
  std::optional<Rect> menu_rect;
  // terms.current may lie past the end, as it must when there are no sessions, so each use of it
  // as an index below sits behind this test.
  const bool has_current = terms.current < terms.sessions.size();
  if (!has_current) menu_open = false;
  if (has_current) {
    const Session& s = terms.sessions[terms.current];
    // The agent's chosen target wins; without one the session's own design is shown.
    const state::document::DocId target = app.agent_target(s.id).value_or(s.design);
    const state::document::Document* target_doc = doc_of(app, target);
    const float space = (x0 - 4) - (add.x1 + 8);
    // The 32 is 8 before the text and 24 for the arrow's end of the row. A space of 300 gives the
    // name the full 220, 100 gives 68, and anything under 32 gives 0 rather than a negative width.
    const float fit = std::max(std::min(space - 32, 220.0f), 0.0f);
    const theme::Galley text =
        controls::elide(painter, target_doc ? target_doc->name : "", TARGET_TEXT, p[Role::text_muted], false, fit);
    const float row_w = text.size[0] + 32;
    const Rect row{x0 - 4 - row_w, cy - 13, x0 - 4, cy + 13};
    // The picker is dropped entirely when it would come closer than 8 to New Terminal, and its
    // menu closes with it, since the menu hangs from this row.
    if (row.x0 >= add.x1 + 8) {
      const controls::Response r = controls::interact(row, "term-target");
      if (r.hovered) painter.fill_rect(row, 6, p[Role::hover]);
      text.paint(painter, {row.x0 + 8, cy - text.size[1] / 2});
      icons::Icon{"t-down"}.paint(painter, square(row.x1 - 12, cy, 16), p[Role::text_muted], p[Role::panel], p);
      // Toggled before the menu block, so the menu appears in the same frame as the click.
      if (r.clicked) menu_open = !menu_open;
      if (menu_open) {
        // The rows: open documents in tab order, then "Agent May Save".
        std::vector<controls::PopRow> rows;
        for (const auto& doc : app.tabs) {
          controls::PopRow pr;
          pr.label = doc.name;
          // A document without a file is listed but cannot be chosen as the target.
          pr.enabled = state::files::file_of(app, doc.id).has_value();
          pr.checked = target_doc != nullptr && doc.id == target_doc->id;
          pr.checkable = true;
          rows.push_back(std::move(pr));
        }
        // Kept out of rows because it sits below the separator and queues a different action; rows
        // must stay one entry per open document.
        const bool may_save = app.agent_may_save(s.id);
        controls::PopRow save_row;
        save_row.label = "Agent May Save";
        save_row.checked = may_save;
        save_row.checkable = true;
        float menu_w = 200;
        for (const auto& pr : rows) menu_w = std::max(menu_w, controls::pop_row_width(painter, pr).width);
        menu_w = std::max(menu_w, controls::pop_row_width(painter, save_row).width);
        const float docs_h = float(rows.size()) * 28;
        const Rect m{std::max(row.x1 - (menu_w + 8), 0.0f), row.y1 + 2, 0, 0};
        // The height is 28 per document, 28 for the save row, 9 for the separator and 4 of padding
        // at each end: three documents give 84 + 28 + 9 + 8 = 129. The row positions below repeat
        // these numbers.
        const Rect menu{m.x0, m.y0, m.x0 + menu_w + 8, m.y0 + docs_h + 28 + 9 + 8};
        // Remembered for the focus test at the end, because the menu can reach outside the dock
        // and a press on it must not take the keyboard from the terminal.
        menu_rect = menu;
        ImGui::SetNextWindowPos({menu.x0, menu.y0});
        ImGui::SetNextWindowSize({menu.width(), menu.height()});
        // Begin reads both values, so they are pushed before it and popped right after, before the
        // contents are drawn.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::Begin("term-target-menu", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
        ImGui::PopStyleVar(2);
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        // The menu needs a painter on its own window's draw list, so that its drawing is layered
        // with that window.
        viewport::renderer::ImGuiPainter mp(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), painter.pixels_per_point(), p);
        mp.elevation(menu, 3, 12);
        mp.fill_rect(menu, 12, p[Role::card]);
        bool chosen = false;
        for (std::size_t i = 0; i < rows.size(); ++i) {
          const Rect rr{menu.x0 + 4, menu.y0 + 4 + float(i) * 28, menu.x1 - 4, menu.y0 + 4 + float(i + 1) * 28};
          const controls::Response pr =
              controls::pop_row(mp, rr, "term-target-row" + std::to_string(i), rows[i], true, p);
          if (pr.clicked && rows[i].enabled) {
            // Index i fits both lists because rows was built from app.tabs in this same frame,
            // without skipping any document.
            queue(app, st::Target{terms.current, app.tabs[i].id});
            chosen = true;
          }
        }
        const float sep_y = menu.y0 + 4 + docs_h + 4;
        mp.fill_rect({menu.x0 + 6, sep_y, menu.x1 - 6, sep_y + 1}, 0, p[Role::line]);
        const Rect last{menu.x0 + 4, menu.y0 + 4 + docs_h + 9, menu.x1 - 4, menu.y0 + 4 + docs_h + 9 + 28};
        if (controls::pop_row(mp, last, "term-target-row" + std::to_string(rows.size()), save_row, true, p).clicked) {
          queue(app, st::MaySave{terms.current, !may_save});
          chosen = true;
        }
        ImGui::End();
        // A press on the row itself is left to the row's own toggle; closing here as well could
        // let the click that follows open the menu again.
        if (chosen || keys::esc_taken(gui) ||
            (press.any && !dock_inside(menu, press.at) && !dock_inside(row, press.at) && !r.clicked)) {
          menu_open = false;
        }
        // The claim on Escape is renewed on each frame the menu stays open and comes after the
        // closing test, so a frame that closes the menu makes no new claim.
        if (menu_open) keys::claim_esc(gui);
      }
    } else {
      menu_open = false;
    }
  }
  memory.SetBool(menu_key, menu_open);
  // 11. Content.
  const Rect view_rect = content(dock);
  if (has_current) {
    Session& s = terms.sessions[terms.current];
    if (!s.live) {
      // The wording follows the session's own design, not the agent's target. If that document is
      // not open, the part wording is used.
      const state::document::Document* doc = doc_of(app, s.design);
      const std::string_view waiting = doc != nullptr && doc->mode == state::document::Mode::Assembly
                                           ? "Save the assembly to get started"
                                           : "Save the part to get started";
      const theme::V2 size = painter.text_size(waiting, MENU_TEXT);
      painter.text((view_rect.x0 + view_rect.x1 - size[0]) / 2, (view_rect.y0 + view_rect.y1 - size[1]) / 2, waiting,
                   MENU_TEXT, p[Role::text_muted]);
    } else {
      ImGui::SetCursorScreenPos({view_rect.x0, view_rect.y0});
      const view::Response v = view::show(painter, view_rect, *s.live, has, terms.preedit, p);
      // Kept so that the end of the frame can hand ImGui's keyboard focus to this view.
      terms.view = v.id;
    }
  }
  // 4, at the end of the frame: the ring, the press elsewhere, the focused view.
  // The Menus button opens the window's menus, which act on whatever has the keyboard.
  const auto on_menus = [&] {
    for (const auto& c : chrome::toolbar::painted(*ImGui::GetCurrentContext())) {
      if (c.name == "menus" && dock_inside(c.rect, press.at)) return true;
    }
    return false;
  };
  // The open menu and the Menus button count as neither inside nor elsewhere: a press on them
  // leaves keyboard ownership as it is.
  const bool outside = press.any && !dock_inside(area, press.at) &&
                       !(menu_rect && dock_inside(*menu_rect, press.at)) && !on_menus();
  if (has) {
    // The ring is hidden while the application is in the background, though the dock still owns
    // the keys.
    if (!io.AppFocusLost) painter.stroke_rect(dock_grown(view_rect, 5, 5), 6, 2, p[Role::accent]);
    if (outside) queue(app, st::Focus{false});
    else if (terms.view != 0) ImGui::SetFocusID(terms.view, ImGui::GetCurrentWindow());
  }
}

}  // namespace tarnel_fe::terminal::dock
