// The window's own pop-up lists: their size and scrolling, the list itself, the chrome pop-up of hidden tabs
// and the in-window application menu.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/front.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/platform/mac.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::chrome::menus {
namespace {

namespace ac = state::action;
using layout::Rect;
using theme::Role;

// Floor for the room pop_scroll works with. The room is the space left below the pop-up's top and
// may be tiny or negative, yet the height still comes out positive.
constexpr float MIN_POP = 36.0f;
// Reserved at both ends as soon as the rows do not fit, even when one arrow is hidden, so the band
// keeps its size while the list scrolls.
constexpr float SCROLL_PAD = 14.0f;
constexpr float TITLE_COLUMN = 160.0f;
// Serves as the window name and as the key into Kept::lists, so menu_popover and forget_scroll
// must be given the same string.
constexpr std::string_view CHROME_POP = "chrome-pop-area";
constexpr std::string_view APP_ITEMS = "app-menu-items";
// Indexed by a tab's position in app.tabs; the ninth tab and later ones have no key.
constexpr std::array<std::string_view, 8> TAB_KEYS = {"\u23181", "\u23182", "\u23183", "\u23184",
                                                      "\u23185", "\u23186", "\u23187", "\u23188"};

// A list's scroll offset and lit row.
struct ListKept {
  // Distance in pixels from the top of the first row, as last clamped by pop_scroll.
  float offset = 0;
  // Item index that keys::Lit::finish returned, handed back to keys::Lit::new_ on the next frame.
  std::optional<std::size_t> lit;
};

// What must outlive a frame. The lists are drawn afresh each frame, so their scroll, lit row and
// open state live here.
struct Kept {
  // The transparent comparator lets a string_view be looked up without building a std::string.
  std::map<std::string, ListKept, std::less<>> lists;
  // "chrome-pop": the pop-up's anchor while it is open; "chrome-hidden-tabs".
  std::optional<Rect> pop;
  // Positions in app.tabs, stored unchecked; hidden_tab_items drops those out of range when it
  // builds the rows.
  std::vector<std::size_t> hidden;
  // "app-menu-open".
  std::size_t open = 0;
};

Kept& kept(ImGuiContext& ui) { return memory::kept<Kept>(ui); }

// The sizing in pop_size and the layout in menu_popover both take heights from here, which keeps
// the surface and its rows in agreement.
float row_height(const Item& item) { return item.is_separator() ? POP_SEPARATOR : POP_ROW; }

// The standard edit commands run here; the others belong to a native menu bar.
bool native_runs(const Item::Native& n) {
  // Depends on the order of the NativeRole enumerators: Cut and those after it run here, those
  // before it do not. Moving or inserting a role can change its side.
  return static_cast<std::uint8_t>(n.role) >= static_cast<std::uint8_t>(NativeRole::Cut);
}

// An item that is neither a command nor a native one counts as not runnable.
bool runs(const Item& item) {
  if (const auto* c = item.as_command()) return c->enabled;
  const auto* n = item.as_native();
  return n != nullptr && native_runs(*n);
}

// What choosing the row does: its action, or the standard command.
void choose(PopResult& out, const Item& item) {
  if (const auto* c = item.as_command()) {
    // Checked here because menu_popover passes on a click without looking at the row's state.
    if (c->enabled) out.chosen = c->action;
  } else if (const auto* n = item.as_native(); n != nullptr && native_runs(*n)) {
    out.native = n->role;
  }
}

// Used for measuring as well as drawing, so a row is as wide as pop_size reckoned. Native items
// that do not run here appear disabled.
controls::PopRow row_of(const Item& item) {
  controls::PopRow row;
  if (const auto* c = item.as_command()) {
    row.label = c->label;
    if (c->shortcut) row.shortcut = std::string(*c->shortcut);
    row.enabled = c->enabled;
    row.checked = c->ticked;
  } else if (const auto* n = item.as_native()) {
    row.label = std::string(n->label);
    if (!n->shortcut.empty()) row.shortcut = std::string(n->shortcut);
    row.enabled = native_runs(*n);
  }
  return row;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so a point on
// the border of two adjoining rectangles lies in one of them.
bool inside(const Rect& r, ImVec2 at) { return at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1; }

// True only on the frame a button goes down, so holding it does not dismiss anything a second
// time.
bool pressed_now() {
  return ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right);
}

Rect content_rect() {
  const ImGuiIO& io = ImGui::GetIO();
  return {0, 0, io.DisplaySize.x, io.DisplaySize.y};
}

// Opens a floating area over `rect` in front of every other window; its painter draws unclipped.
void begin_area(std::string_view id, const Rect& rect) {
  // begin_front takes a C string and a string_view need not end in a null, hence the copy.
  const std::string name(id);
  controls::begin_front(name.c_str(), rect, ImGuiWindowFlags_NoFocusOnAppearing);
  // Without this the window's own clip rectangle would cut off the shadow painted outside `rect`.
  // end_area must undo it.
  ImGui::GetWindowDrawList()->PushClipRectFullScreen();
}

void end_area() {
  // Must come before End, after which the current draw list is another window's.
  ImGui::GetWindowDrawList()->PopClipRect();
  ImGui::End();
}

void surface(theme::Painter& painter, const Rect& rect, const theme::Palette& p) {
  // The shadow goes first so that the card fill covers the part of it under the surface.
  theme::paint_elevation(painter, rect, p.elevation(3), 12.0f);
  painter.fill_rect(rect, 12.0f, p[Role::card]);
  status::tooltip::surface(*ImGui::GetCurrentContext(), rect);
}

void arrow(theme::Painter& painter, float cx, float cy, bool up, theme::Rgba8 colour) {
  constexpr float HALF_W = 4.6666665f, HALF_H = 2.3333333f;
  // Screen y grows downwards, so the tip of an upward arrow has the smaller y. The triangle is
  // centred on cy.
  const float tip = up ? cy - HALF_H : cy + HALF_H, base = up ? cy + HALF_H : cy - HALF_H;
  const std::array<theme::V2, 3> points = {theme::V2{cx - HALF_W, base}, theme::V2{cx, tip}, theme::V2{cx + HALF_W, base}};
  painter.convex(points, colour);
}

}  // namespace

PopSize pop_size(theme::Painter& painter, std::span<const Item> items) {
  float widest = 0, height = 8.0f;
  for (const Item& item : items) {
    height += row_height(item);
    if (!item.is_separator()) widest = std::max(widest, controls::pop_row_width(painter, row_of(item)).width);
  }
  // The 8 is a margin of 4 on both sides, as is the 8 that height starts from. An empty list gives
  // 208 by 8; a widest row of 250 gives a width of 258.
  return {std::max(200.0f, widest) + 8.0f, height};
}

// Works out which whole rows show. Ten rows of 30 in a room of 200 give height 200, pad 14 and
// band 200 - 8 - 28 = 164. With offset 0 and row 7 lit, the offset becomes 210 + 30 - 164 = 76;
// the first row starting at or after 76 is row 3, and five rows fit, so rows 3 to 7 are drawn.
PopScroll pop_scroll(std::span<const float> heights, float room, float offset, std::optional<std::size_t> lit,
                     float wheel) {
  PopScroll out;
  const float content = std::accumulate(heights.begin(), heights.end(), 0.0f);
  out.height = std::min(content + 8.0f, std::max(room, MIN_POP));
  out.pad = content + 8.0f > out.height ? SCROLL_PAD : 0.0f;
  out.band = out.height - 8.0f - 2 * out.pad;
  if (lit && *lit < heights.size()) {
    float top = 0;
    for (std::size_t i = 0; i < *lit; ++i) top += heights[i];
    // min pulls the list back when the lit row starts above the band; max pushes it on when the
    // row ends below. A row already in view leaves the offset alone.
    offset = std::max(std::min(offset, top), top + heights[*lit] - out.band);
  }
  // A positive wheel value moves towards the top. A list that fits ignores the wheel.
  if (out.pad > 0) offset -= wheel;
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
  out.offset = std::clamp(offset, 0.0f, std::max(content - out.band, 0.0f));
  float top = 0;
  // Stays so when no row qualifies, as with an empty list, and then first equals end and nothing
  // is drawn.
  out.first = heights.size();
  for (std::size_t i = 0; i < heights.size(); ++i) {
    // A row the offset cuts through is skipped whole, so the first row drawn sits flush with the
    // top of the band.
    if (top >= out.offset) {
      out.first = i;
      break;
    }
    top += heights[i];
  }
  // Rows are taken while they fit whole. The half pixel of slack keeps rounding in the sums from
  // dropping the last one.
  float used = 0;
  out.end = out.first;
  while (out.end < heights.size() && used + heights[out.end] <= out.band + 0.5f) used += heights[out.end++];
  return out;
}

// Draws one list for this frame and reports what was hovered or chosen. It sizes the rows, settles
// the scroll, paints the visible rows while collecting them for the keyboard, then lets keys::Lit
// finish. Acting on the result and closing the list are left to the caller, which also needs
// out.rect to recognise presses outside.
PopResult menu_popover(ImGuiContext& ui, keys::Gui& gui, std::string_view id, std::span<const Item> items,
                       const theme::Palette& p, float x, float y, float room) {
  ImGui::SetCurrentContext(&ui);
  PopResult out;
  // The pop-up's window does not exist yet, so this painter sits on the background draw list; it
  // is used just to measure text.
  viewport::renderer::ImGuiPainter measure(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 1.0f, p);
  const PopSize size = pop_size(measure, items);
  // Both vectors run parallel to items, so an index means the same row in all three.
  std::vector<float> heights(items.size());
  std::vector<std::uint8_t> enabled(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    heights[i] = row_height(items[i]);
    enabled[i] = runs(items[i]) ? 1 : 0;
  }
  Kept& all = kept(ui);
  auto found = all.lists.find(id);
  if (found == all.lists.end()) found = all.lists.emplace(std::string(id), ListKept{}).first;
  // Map nodes stay where they are, so this reference holds until the end of the call.
  ListKept& list = found->second;
  keys::Lit lit = keys::Lit::new_(gui, "pop:" + std::string(id), enabled, list.lit);
  // The lit row is brought into view only on a frame where it moved. Doing so on every frame would
  // pull the list back and undo the wheel.
  const std::optional<std::size_t> moved = lit.moved && lit.lit ? std::optional(lit.index) : std::nullopt;
  PopScroll scroll = pop_scroll(heights, room, list.offset, moved, 0);
  out.rect = {x, y, x + size.width, y + scroll.height};
  const ImGuiIO& io = ImGui::GetIO();
  // The pointer test needs the rectangle, hence a second pass for the wheel. One wheel unit
  // scrolls by one POP_ROW.
  if (scroll.pad > 0 && io.MouseWheel != 0 && inside(out.rect, io.MousePos))
    scroll = pop_scroll(heights, room, scroll.offset, std::nullopt, io.MouseWheel * POP_ROW);
  // The clamped value is kept, so wheel movement past an end does not build up.
  list.offset = scroll.offset;

  begin_area(id, out.rect);
  // GetWindowDrawList means the current window, so this painter can be made only after begin_area.
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  surface(painter, out.rect, p);
  float top = y + 4.0f + scroll.pad;
  for (std::size_t i = scroll.first; i < scroll.end; ++i) {
    const Item& item = items[i];
    const Rect r{x + 4.0f, top, out.rect.x1 - 4.0f, top + heights[i]};
    top = r.y1;
    if (item.is_separator()) {
      // Rounded down so the one-pixel line falls on a whole pixel. Separators are not added to
      // lit.rows.
      const float mid = std::floor((r.y0 + r.y1) / 2);
      painter.fill_rect({r.x0 + 6.0f, mid, r.x1 - 6.0f, mid + 1.0f}, 0, p[Role::line]);
      continue;
    }
    // Registered under the item index, not the position on screen, so it matches enabled and items
    // however far the list is scrolled.
    lit.rows.push_back(keys::LitRow{i, keys::Rect{r.x0, r.y0, r.x1, r.y1}});
    const controls::PopRow row = row_of(item);
    const controls::Response resp =
        controls::pop_row(painter, r, "row" + std::to_string(i), row, lit.lit && lit.index == i, p);
    const auto* command = item.as_command();
    if (command != nullptr && command->reason) status::tooltip::show(resp, {command->label, *command->reason, {}}, p);
    if (resp.hovered) {
      out.hovered = true;
      out.hovered_row = i;
    }
    if (resp.clicked) choose(out, item);
  }
  const float mid_x = (out.rect.x0 + out.rect.x1) / 2;
  // Centred in the reserved strip: 4 of margin plus half of 14 puts it 11 below the top edge.
  if (scroll.first > 0) arrow(painter, mid_x, out.rect.y0 + scroll.pad / 2 + 4.0f, true, p[Role::text_muted]);
  if (scroll.end < items.size()) arrow(painter, mid_x, out.rect.y1 - scroll.pad / 2 - 4.0f, false, p[Role::text_muted]);
  end_area();
  // Must follow the loop, which fills lit.rows.
  const keys::Lit::Finished done = lit.finish(gui);
  list.lit = done.index;
  // Goes through the same choose as a click, so a disabled command has no effect from the keyboard
  // either.
  if (done.activated && done.index && *done.index < items.size()) choose(out, items[*done.index]);
  return out;
}

// Drops the lit row along with the offset, so the list next opens at its top. An unknown id is
// ignored.
void forget_scroll(ImGuiContext& ui, std::string_view id) {
  Kept& all = kept(ui);
  if (const auto it = all.lists.find(id); it != all.lists.end()) all.lists.erase(it);
}

std::optional<Rect> open_pop(ImGuiContext& ui) { return kept(ui).pop; }

// While a pop-up is open, a call closes it even if the anchor differs; it does not move it.
void toggle_pop(ImGuiContext& ui, const Rect& anchor) {
  Kept& k = kept(ui);
  if (k.pop) k.pop.reset();
  else k.pop = anchor;
}

void close_pop(ImGuiContext& ui) { kept(ui).pop.reset(); }

void set_hidden_tabs(ImGuiContext& ui, std::vector<std::size_t> tabs) { kept(ui).hidden = std::move(tabs); }

std::vector<Item> hidden_tab_items(const state::AppState& app, std::span<const std::size_t> tabs) {
  std::vector<Item> out;
  for (const std::size_t i : tabs) {
    // A tab may have closed since its position was stored.
    if (i >= app.tabs.size()) continue;
    // The key follows the tab's position in app.tabs, not its place in this list: tabs 2 and 9 get
    // the third key and none.
    const std::optional<std::string_view> key = i < TAB_KEYS.size() ? std::optional(TAB_KEYS[i]) : std::nullopt;
    out.push_back(Item::command(app.tabs[i].name, std::nullopt, ac::SelectTab{i}, key));
  }
  return out;
}

std::size_t open_menu(ImGuiContext& ui) { return kept(ui).open; }

// A step takes precedence over the hovered title, and with no menus `open` comes back unchanged.
std::size_t next_menu(std::size_t open, std::size_t count, std::optional<std::size_t> hovered, int step) {
  if (count == 0) return open;
  if (step != 0) {
    const auto n = static_cast<long long>(count);
    // The remainder of a negative number is negative in C++, hence the n added below. From menu 0
    // of 5, a step of -1 gives -1, then (-1 + 5) % 5 = 4. open % count first brings an outdated
    // position into range.
    const long long at = (static_cast<long long>(open % count) + step) % n;
    return static_cast<std::size_t>((at + n) % n);
  }
  return hovered && *hovered < count ? *hovered : open;
}

// Runs once a frame for both the chrome pop-up and the application menu. What the user picks is
// queued on the app, not carried out while drawing.
void show_app_menu(ImGuiContext& ui, app::Cx& cx, keys::Gui& gui) {
  ImGui::SetCurrentContext(&ui);
  state::AppState& app = cx.app;
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  Kept& k = kept(ui);
  const Rect content = content_rect();
  const ImVec2 at = ImGui::GetIO().MousePos;
  viewport::renderer::ImGuiPainter measure(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 1.0f, p);

  // The chrome pop-up.
  if (!k.pop) {
    forget_scroll(ui, CHROME_POP);
  } else {
    const Rect anchor = *k.pop;
    const std::vector<Item> items = shown_items(app, cx.chrome, hidden_tab_items(app, k.hidden));
    const PopSize size = pop_size(measure, items);
    // An anchor right of the middle lines up its right edge with the pop-up's, any other its left.
    // In a window 1000 wide, an anchor from 900 to 940 and a width of 208 give x = 732.
    float x = (anchor.x0 + anchor.x1) / 2 > (content.x0 + content.x1) / 2 ? anchor.x1 - size.width : anchor.x0;
    // max comes last, so in a window narrower than the pop-up the left edge stays visible.
    x = std::max(std::min(x, content.x1 - size.width), content.x0);
    const float y = anchor.y1 + 4.0f;
    const PopResult r = menu_popover(ui, gui, CHROME_POP, items, p, x, y, content.y1 - 8.0f - y);
    // The choice is tested first, then a press outside. A press on the anchor is left alone:
    // closing here would make a toggle_pop for that same press open the pop-up again.
    if (r.chosen) {
      k.pop.reset();
      app.queue_action(*r.chosen);
    } else if (pressed_now() && !inside(r.rect, at) && !inside(anchor, at)) {
      k.pop.reset();
    } else if (keys::esc_taken(gui)) {
      k.pop.reset();
    } else {
      // Claimed on the frames where the pop-up stays open, and not on the one where it closes.
      keys::claim_esc(gui);
    }
  }

  // The application menu.
  if (!app.ui.app_menu) {
    forget_scroll(ui, APP_ITEMS);
    return;
  }
  const std::vector<Menu> menus = model_for(app, cx.chrome);
  const std::size_t n = menus.size();
  std::size_t open = k.open;
  std::vector<controls::PopRow> titles;
  titles.reserve(n);
  float widest = TITLE_COLUMN;
  for (const Menu& menu : menus) {
    controls::PopRow row{std::string(menu.title)};
    // Set before measuring, so the row measured is the row drawn.
    row.submenu = true;
    widest = std::max(widest, controls::pop_row_width(measure, row).width);
    titles.push_back(std::move(row));
  }
  const Rect bar = cx.bench.top_bar;
  const float mid = (bar.y0 + bar.y1) / 2;
  // The height is n rows plus the 4 of margin above and below that the row loop relies on. A bar
  // from 0 to 40 has its middle at 20, so the column starts at 38.
  const Rect column{bar.x0 + 12.0f, mid + 18.0f, bar.x0 + 12.0f + widest + 8.0f,
                    mid + 18.0f + static_cast<float>(n) * POP_ROW + 8.0f};
  std::optional<std::size_t> hovered;
  begin_area("app-menu", column);
  {
    viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
    surface(painter, column, p);
    for (std::size_t j = 0; j < n; ++j) {
      const float top = column.y0 + 4.0f + POP_ROW * static_cast<float>(j);
      const Rect r{column.x0 + 4.0f, top, column.x0 + 4.0f + widest, top + POP_ROW};
      // Lit by the value of `open` from before this frame's hover and keys, so the highlight
      // follows a change one frame after the list beside it.
      if (controls::pop_row(painter, r, "title" + std::to_string(j), titles[j], j == open, p).hovered) hovered = j;
    }
  }
  end_area();
  // Left and Right without modifiers step through the menus; with none there is nothing to step.
  int step = 0;
  if (n > 0) {
    const auto plain = [](const keys::Mods& m) { return !m.any(); };
    // Both keys are consumed before the item list runs. Pressed together they cancel out.
    step = (gui.input.consume(keys::Key::Right, plain) > 0 ? 1 : 0) - (gui.input.consume(keys::Key::Left, plain) > 0 ? 1 : 0);
  }
  const std::size_t next = next_menu(open, n, hovered, step);
  if (next != open) {
    // All menus share the one list id, so without this the new menu would start with the old one's
    // scroll and lit row.
    forget_scroll(ui, APP_ITEMS);
    open = next;
  }
  // Presses inside these do not close the menu: the titles, and an area 48 by 28 at the left end
  // of the top bar.
  std::vector<Rect> collected = {column, {bar.x0 + 12.0f, mid - 14.0f, bar.x0 + 60.0f, mid + 14.0f}};
  std::optional<ac::Action> chosen;
  std::optional<NativeRole> native;
  // A kept position can lie past the end when the model has fewer menus than before; then just the
  // titles show.
  if (open < n) {
    const std::vector<Item>& items = menus[open].items;
    const float h = pop_size(measure, items).height;
    // Level with its title, but moved up if it would pass 8 above the window's bottom. With a
    // window 800 high, a list of 300 and a title at 600, top is 492.
    const float top = std::max(std::min(column.y0 + POP_ROW * static_cast<float>(open), content.y1 - 8.0f - h), content.y0);
    // Overlaps the column by 4, so the pointer crosses no gap between titles and items.
    const PopResult r = menu_popover(ui, gui, APP_ITEMS, items, p, column.x1 - 4.0f, top, content.y1 - 8.0f - top);
    collected.push_back(r.rect);
    chosen = r.chosen;
    native = r.native;
  }
  // Not reset on closing, so the menu reopens at the title last used.
  k.open = open;
  if (chosen) {
    // Queued ahead of the chosen action, so the closing comes first.
    app.queue_action(ac::ToggleAppMenu{});
    app.queue_action(std::move(*chosen));
  } else if (native) {
    // Carried out next frame, before key routing, once the menu has closed.
    app.queue_action(ac::ToggleAppMenu{});
    platform::mac::click(ui, {*native, false});
  } else if (pressed_now() && std::ranges::none_of(collected, [&](const Rect& r) { return inside(r, at); })) {
    app.queue_action(ac::ToggleAppMenu{});
  }
}

}  // namespace tarnel_fe::chrome::menus
