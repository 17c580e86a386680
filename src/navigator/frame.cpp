// The navigator's two forms (docked, or a rail with its floating drawer), the rule of presses elsewhere, and
// the Notes page the drawer can show.
#include "tarnel_fe/navigator/frame.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/front.hpp"
#include "tarnel_fe/chrome/toolbar.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/navigator/notes.hpp"
#include "tarnel_fe/navigator/tree/view.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::navigator {

namespace {

namespace ac = state::action;
using actions::NavAction;
using chrome::controls::Response;
using theme::Rgba8;
using theme::Role;

// Draws the navigator in the form the bench's width class asks for: from 3 up its content fills
// the given rectangle, below that a column of buttons stands in for it and may have a drawer
// beside it. The rail, the drawer and the check for presses elsewhere append actions to one list,
// which show queues last, so a rail press cannot bring up the drawer in the same pass. The drawer
// is placed from the rail's rectangle and gets a window, painter and context of its own. The Notes
// page is painted by the same content call in both forms.
constexpr std::size_t kCloseHoverSlot = 121;
constexpr float kHeader = 32.0f;

// The right and bottom edges lie outside, so a point on the border of two touching rectangles
// counts for one of them, not both.
bool nf_inside(const layout::Rect& r, float x, float y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

// The model tree, or the Notes page when that segment is current.
void content(ImGuiContext& ui, const layout::Rect& rect, app::Cx& cx, keys::Gui& gui) {
  if (cx.app.nav_segment == ac::NavSegment::Notes) {
    notes::show(ui, rect, cx, gui);
  } else {
    tree::show(ui, rect, cx, gui);
  }
}

// The first press of any button this frame, and whether it fell on the window's background panels: the
// hovered window belongs to the same root as the navigator's.
std::optional<Press> first_press() {
  // Call this while the navigator's own window is current, because that window stands for the
  // background panels. In show the drawer has already ended its window by then.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // When two buttons go down in the same frame, the lower index wins and the other press is not
  // looked at.
  for (int b = 0; b < 3; ++b) {
    if (!ImGui::IsMouseClicked(b)) continue;
    const ImVec2 at = g.IO.MouseClickedPos[b];
    const ImGuiWindow* mine = ImGui::GetCurrentWindow();
    // Roots are compared so that a child window inside the panels still counts as the base. A
    // hovered window with another root, or none at all, gives false, and press_elsewhere then
    // leaves everything as it is.
    const bool base = g.HoveredWindow != nullptr && mine != nullptr && g.HoveredWindow->RootWindow == mine->RootWindow;
    return Press{at.x, at.y, base};
  }
  return std::nullopt;
}

// Buttons are placed by position among the shown entries, so a hidden entry leaves no gap in the
// column.
void rail(app::Cx& cx, const layout::Rect& column, std::vector<ac::Action>& out) {
  const state::AppState& app = cx.app;
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  theme::Painter& painter = cx.painter;
  const Shown shown = rail_entries(app);
  for (std::size_t i = 0; i < shown.count; ++i) {
    const RailEntry& entry = RAIL[shown.entries[i]];
    const layout::Rect b = rail_button(column, i);
    const Response r = chrome::controls::interact(b, "rail" + std::to_string(i));
    // An entry without a segment is the search button. The test has to come before the segment is
    // dereferenced in the next line and in the click branches.
    const bool search = !entry.segment;
    // A segment that is current behind a closed drawer does not look selected, and pressing it
    // opens the drawer again.
    const bool selected = !search && app.nav_state.drawer_open && app.nav_segment == *entry.segment;
    painter.fill_rect(b, 6, selected ? p[Role::press] : r.hovered ? p[Role::hover] : p[Role::faint]);
    const Rgba8 ink = selected || r.hovered ? p[Role::text] : p[Role::text_muted];
    const float cx0 = (b.x0 + b.x1) / 2, cy0 = (b.y0 + b.y1) / 2;
    icons::Icon{entry.icon}.paint(painter, {cx0 - 10, cy0 - 10, cx0 + 10, cy0 + 10}, ink, std::nullopt, p);
    status::tooltip::show(r, {std::string(entry.label), "", std::string(entry.shortcut)}, p);
    if (!r.clicked) continue;
    if (search) {
      out.emplace_back(ac::OpenPalette{});
    } else if (selected) {
      // Pressing the segment whose page is already open folds the drawer away.
      out.emplace_back(ac::Nav{NavAction::SetDrawerOpen{false}});
    } else {
      // The segment is queued ahead of the opening, so that actions taken in order have the right
      // page set when the drawer opens.
      out.emplace_back(ac::SetNavSegment{*entry.segment});
      out.emplace_back(ac::Nav{NavAction::SetDrawerOpen{true}});
    }
  }
}

// The header takes the top 32 and the body the rest. The local painter draws into this window's
// list, while cx.painter belongs to the caller.
void drawer(ImGuiContext& ui, const layout::Rect& d, app::Cx& cx, keys::Gui& gui, std::vector<ac::Action>& out) {
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  chrome::controls::begin_front("nav-drawer", d, ImGuiWindowFlags_NoScrollWithMouse);
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  // The shadow falls outside the drawer.
  const ImGuiViewport* screen = ImGui::GetMainViewport();
  // Passing false replaces the window's clip rectangle instead of intersecting with it, which
  // would cut the shadow off at the window's edge.
  ImGui::PushClipRect(screen->Pos, {screen->Pos.x + screen->Size.x, screen->Pos.y + screen->Size.y}, false);
  theme::paint_elevation(painter, d, p.elevation(2), 0);
  ImGui::PopClipRect();
  painter.fill_rect(d, 0, p[Role::faint]);
  const float mid = d.y0 + kHeader / 2;
  const bool notes = cx.app.nav_segment == ac::NavSegment::Notes;
  theme::caps(painter, {theme::HAlign::Left, theme::VAlign::Middle}, notes ? "Notes" : "Model", theme::SANS_11_12_600, p[Role::text_muted],
              {d.x0 + 16, mid});
  // The centre of the close button: its 24 wide square ends 4 short of the drawer's right edge.
  const float bx = d.x1 - 16;
  const layout::Rect close{bx - 12, mid - 12, bx + 12, mid + 12};
  const Response r = chrome::controls::interact(close, "nav-drawer-close");
  if (r.hovered) painter.fill_rect(close, 6, p.slot(kCloseHoverSlot));
  icons::Icon{"t-close"}.paint(painter, {bx - 8, mid - 8, bx + 8, mid + 8}, p[Role::text_muted], std::nullopt, p);
  status::tooltip::show(r, {"Close", "", std::string("esc")}, p);
  if (r.clicked) out.emplace_back(ac::Nav{NavAction::SetDrawerOpen{false}});
  const layout::Rect body{d.x0, d.y0 + kHeader, d.x1, d.y1};
  // ImGui reads a child size of zero or less as a share of the remaining space, so a drawer no
  // taller than its header must skip the body.
  if (body.height() > 0) {
    ImGui::SetCursorScreenPos({body.x0, body.y0});
    ImGui::BeginChild("nav-drawer-body", {body.width(), body.height()}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PushClipRect({body.x0, body.y0}, {body.x1, body.y1}, true);
    // A child window has a draw list of its own, so the body needs a second painter bound to it.
    viewport::renderer::ImGuiPainter inner(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
    // The content paints through its context, so it gets one that differs from the caller's in the
    // painter.
    app::Cx here{cx.frame, cx.app, cx.bench, cx.palette, inner, cx.dark, cx.hovered, cx.gpu, cx.chrome};
    content(ui, body, here, gui);
    // What the content found under the pointer was set on the local context and would be lost
    // without this copy back.
    cx.hovered = here.hovered;
    ImGui::PopClipRect();
    ImGui::EndChild();
  }
  ImGui::End();
}

}  // namespace

// The result holds indexes into RAIL in table order, valid up to count. An entry drops out when
// the app hides the action that would select its segment; one without a segment stays.
Shown rail_entries(const state::AppState& app) {
  Shown out;
  for (std::size_t i = 0; i < RAIL.size(); ++i) {
    const auto segment = RAIL[i].segment;
    if (segment && app.hides_action(ac::Action{ac::SetNavSegment{*segment}})) continue;
    out.entries[out.count++] = i;
  }
  return out;
}

// Squares of 32 repeat every 36, the first 8 below the top. For i = 2 the button runs from 80 to
// 112 below the rail's top. The rail's bottom is not considered.
layout::Rect rail_button(const layout::Rect& rail, std::size_t i) {
  const float cx = (rail.x0 + rail.x1) / 2;
  const float top = rail.y0 + 8 + 36 * static_cast<float>(i);
  return {cx - 16, top, cx + 16, top + 32};
}

// One unit is left free between the rail and the drawer: a rail ending at 48 puts the drawer's
// left edge at 49.
layout::Rect drawer_rect(const layout::Rect& rail) {
  return {rail.x1 + 1, rail.y0, rail.x1 + 1 + DRAWER_WIDTH, rail.y1};
}

// Decides from its arguments alone. Blurring the tree and closing the drawer are separate answers,
// and one press can give both.
Elsewhere press_elsewhere(const Press& press, const layout::Rect& navigator, const layout::Rect& nav_area,
                          const std::optional<layout::Rect>& drawer, const std::optional<layout::Rect>& toggle,
                          bool drawer_open, bool tree_focused) {
  Elsewhere out;
  if (!drawer_open && !tree_focused) return out;
  if (nf_inside(navigator, press.x, press.y) || nf_inside(nav_area, press.x, press.y) || !press.base_layer) return out;
  if (drawer_open && drawer && press.x >= drawer->x0 && press.x < drawer->x0 + DRAWER_WIDTH && press.y >= drawer->y0 &&
      press.y < drawer->y1) {
    return out;
  }
  out.blur = tree_focused;
  // A press on the toggle still blurs the tree but does not close the drawer here, since the
  // toggle acts on the drawer too and one press would count twice.
  out.close = drawer_open && !(toggle && nf_inside(*toggle, press.x, press.y));
  return out;
}

void show(ImGuiContext& ui, const layout::Rect& rect, app::Cx& cx, keys::Gui& gui) {
  state::AppState& app = cx.app;
  std::vector<ac::Action> out;
  // Stays empty in the docked form even if drawer_open is still set. A press elsewhere then clears
  // that flag with no drawer area to spare.
  std::optional<layout::Rect> shown_drawer;
  if (cx.bench.width_class >= 3) {
    // 1. Docked.
    if (rect.width() > 0) content(ui, rect, cx, gui);
  } else {
    // 2. The rail, 3. its drawer.
    const layout::Rect column = cx.bench.rail;
    // Without a rail of some area there is no drawer either, because its place is derived from the
    // rail.
    if (column.width() > 0 && column.height() > 0) {
      rail(cx, column, out);
      if (app.nav_state.drawer_open) {
        shown_drawer = drawer_rect(column);
        drawer(ui, *shown_drawer, cx, gui, out);
      }
    }
  }
  // 4. Presses elsewhere.
  if (app.nav_state.drawer_open || app.nav_state.tree_focused) {
    if (const auto press = first_press()) {
      // The toolbar's navigator toggle decides for itself.
      std::optional<layout::Rect> toggle;
      // If the toolbar painted no such button the toggle stays empty, and no press is exempt from
      // closing the drawer.
      for (const chrome::toolbar::Painted& c : chrome::toolbar::painted(ui))
        if (c.name == "navigator") toggle = c.rect;
      // The smallest rectangle around both the rail and the navigator, so a press in a gap between
      // them counts as inside.
      const layout::Rect area{std::min(cx.bench.rail.x0, cx.bench.navigator.x0),
                              std::min(cx.bench.rail.y0, cx.bench.navigator.y0),
                              std::max(cx.bench.rail.x1, cx.bench.navigator.x1),
                              std::max(cx.bench.rail.y1, cx.bench.navigator.y1)};
      const Elsewhere e = press_elsewhere(*press, rect, area, shown_drawer, toggle, app.nav_state.drawer_open,
                                          app.nav_state.tree_focused);
      if (e.blur) out.emplace_back(ac::Nav{NavAction::Unfocus{}});
      if (e.close) out.emplace_back(ac::Nav{NavAction::SetDrawerOpen{false}});
    }
  }
  for (auto& a : out) app.queue_action(std::move(a));
}

}  // namespace tarnel_fe::navigator

namespace tarnel_fe::navigator::notes {

namespace {

constexpr std::string_view kNotesText =
    "Threads, design intent and the agent's change sets for this project collect here.";

}  // namespace

// Leaves 12 free on each side until the text is 200 wide: a page of 180 wraps at 156, one of 224
// or more at 200.
float wrap_width(float page_width) { return std::min(page_width - 24, 200.0f); }

void show(ImGuiContext&, const layout::Rect& rect, app::Cx& cx, keys::Gui&) {
  if (!(rect.width() > 0 && rect.height() > 0)) return;
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  theme::Painter& painter = cx.painter;
  const float mid = (rect.x0 + rect.x1) / 2;
  // The rest of the page hangs from this height, each block starting below the measured size of
  // the one before. On a page 500 high the icon's centre is 140 down and the title starts at 168.
  const float icon_y = rect.y0 + 0.28f * rect.height();
  icons::Icon{"t-notes"}.paint(painter, {mid - 16, icon_y - 16, mid + 16, icon_y + 16}, p[Role::text_muted],
                               std::nullopt, p);
  const theme::Galley title = theme::galley(painter, "No notes yet", theme::TEXT_HEADING, p[Role::text]);
  const float title_top = icon_y + 16 + 12;
  title.paint(painter, {mid - title.size[0] / 2, title_top});
  const theme::Galley text =
      theme::galley_wrapped(painter, kNotesText, theme::TEXT_SMALL, p[Role::text_muted], wrap_width(rect.width()));
  const float text_top = title_top + title.size[1] + 4;
  // Each line centred on the page.
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    // Each pair is a start and an end offset into the galley's text, the end not included.
    const auto [from, to] = text.lines[i];
    const std::string_view line = std::string_view(text.text).substr(from, to - from);
    const float w = painter.text_size(line, text.style)[0];
    painter.text(mid - w / 2, text_top + static_cast<float>(i) * text.style.line, line, text.style, text.colour);
  }
  const theme::Galley label = theme::galley(painter, "New Note", theme::TEXT_BUTTON, p[Role::text]);
  const float bw = label.size[0] + 16, top = text_top + text.size[1] + 12;
  const layout::Rect button{mid - bw / 2, top, mid + bw / 2, top + 24};
  const Response r = chrome::controls::interact(button, "new-note");
  theme::paint_elevation(painter, button, p.elevation(1), 6);
  painter.fill_rect(button, 6, r.hovered ? p[Role::hover] : p[Role::field]);
  painter.stroke_rect(button, 6, 1, p[Role::line]);
  label.paint(painter, {mid - label.size[0] / 2, top + 12 - label.size[1] / 2});
  // The button makes no note: it queues a NotYet action under the page's name.
  if (r.clicked) cx.app.queue_action(ac::Action{ac::NotYet{"Notes"}});
}

}  // namespace tarnel_fe::navigator::notes
