// The tall rows, read from the tools data file.
#include "tarnel_fe/opbar/tall.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/opbar/tools.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/status.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/widgets.hpp"
#include "bar/styles.hpp"

namespace tarnel_fe::opbar::tall {

namespace {

// One line of the data file's tall rows: a row's start or end, or a cell.
struct TallLine {
  bool start = false;
  bool end = false;
  // Read on a start line alone; end and cell lines leave it at 0.
  std::uint8_t mode = 0;
  Cell cell{};
};

// Runs while tall_rows fills its static table, so an unknown id throws out of the first layout
// call, and the next call tries to build the table again.
const chrome::tools::Added* tall_tool(std::string_view id) {
  const auto* tool = chrome::tools::added(id);
  if (tool == nullptr) throw base::InternalError("a tall cell names an unknown tool");
  return tool;
}

const std::array<std::vector<Cell>, 3>& tall_rows() {
  static const std::array<std::vector<Cell>, 3> rows = [] {
    // The data file is included as a list of macro calls. The tall macros expand to one TallLine
    // each and the others to nothing, so a new macro in the data file needs a definition here too.
    const TallLine lines[] = {
#define ADDED(id, kind, slot, chord, name, icon, key, tier)
#define TALL(mode) TallLine{true, false, mode, {}},
#define END_TALL TallLine{false, true, 0, {}},
#define CELL(slot) TallLine{false, false, 0, Cell{Cell::Kind::Slot, slot, nullptr}},
#define RULE(kind) TallLine{false, false, 0, Cell{Cell::Kind::Rule, kind, nullptr}},
#define TOOLCELL(id) TallLine{false, false, 0, Cell{Cell::Kind::Tool, 0, tall_tool(id)}},
#define FAMILY(mode, slot)
#define FAMILY_TOOL(mode, id)
#define END_FAMILY
#define TABLE(mode)
#define END_TABLE
#define GROUP(name)
#define PLAIN(name)
#define TITLED(name, shown)
#define TOOL(id)
#define KEYED(key, name)
#include "../tools_table.def"
    };
    // Indexed by the mode's numeric value, which layout uses in the same way.
    std::array<std::vector<Cell>, 3> out;
    std::vector<Cell>* row = nullptr;
    for (const TallLine& line : lines) {
      // A row whose mode is outside the array sets row to null, and its cells are then dropped
      // until the next start line. Cells between an end and a start are dropped the same way.
      if (line.start) row = line.mode < out.size() ? &out[line.mode] : nullptr;
      else if (line.end) row = nullptr;
      else if (row != nullptr) row->push_back(line.cell);
    }
    return out;
  }();
  return rows;
}

}  // namespace

// The span points into the static table, so it stays valid between frames. A mode numbered past
// the table gives an empty span.
std::span<const Cell> layout(state::document::Mode mode) {
  const auto& rows = tall_rows();
  const auto row = std::to_underlying(mode);
  if (row >= rows.size()) return {};
  return rows[row];
}

namespace {

// These two styles measure the tiles. paint_row names the same theme styles directly when it
// draws, so a change here has to be made there too, or text and tile width drift apart.
constexpr theme::TypeStyle kTileCap = theme::NUM_9_11_600;
constexpr theme::TypeStyle kTileLabel = theme::SANS_11_14_500;

// Gaps do not fold. A collapsible item of tier 2 folds at look tier 2 or higher and stays at 1.
bool tall_folds(const bar::Elem& elem, const bar::Look& look) {
  const auto* item = std::get_if<bar::Item>(&elem);
  return item != nullptr && item->collapsible && item->tier <= look.tier;
}

}  // namespace

// Positions in the result differ from those in row once something folds. widths and paint_row both
// go through here with the same look, which keeps their indexes in step.
std::vector<bar::Elem> shown(std::span<const bar::Elem> row, const bar::Look& look) {
  std::vector<bar::Elem> out;
  out.reserve(row.size());
  for (const auto& elem : row) {
    if (!tall_folds(elem, look)) out.push_back(elem);
  }
  return bar::collapse(std::move(out));
}

// Gives one width for each element that shown returns, in the same order. Elements that take no
// room still push a 0, because paint_row pairs tiles and widths by index.
std::vector<float> widths(theme::Painter& painter, std::span<const bar::Elem> row, const bar::Look& look) {
  const auto kept = shown(row, look);
  // paint_row repeats this test as compact_form; the two must agree, or tiles sized for an icon
  // alone would be drawn with labels.
  const bool compact = (look.cls == 3 && !look.tall) || look.stage > (look.tall ? 3u : 7u);
  std::vector<float> out;
  out.reserve(kept.size());
  for (const auto& elem : kept) {
    if (const auto* gap = std::get_if<bar::Gap>(&elem)) {
      out.push_back(gap->kind == bar::GapKind::Blank ? 0.0f : 13.0f);
      continue;
    }
    const auto& item = std::get<bar::Item>(elem);
    if (item.keyless) {
      out.push_back(0);
      continue;
    }
    const std::string& cap_text = item.fkey ? *item.fkey : item.key;
    // The key cap is its text plus 6 of padding, and at least 14: text 20 wide gives 26, text 5
    // wide gives 14.
    const float cap = std::max(painter.text_size(cap_text, kTileCap)[0] + 6, 14.0f);
    if (compact && item.icon) {
      // The 28 is what paint_row uses up: 4 at the left, a 20 wide icon, 1 between icon and cap,
      // and 3 at the right. A cap of 14 makes a tile of 42.
      out.push_back(std::max(cap + 28, 40.0f));
      continue;
    }
    // A family label reserves 28 rather than 16: 4 at its left, and the 24 wide corner at its
    // right.
    const float label = painter.text_size(item.name, kTileLabel)[0] + (item.family ? 28.0f : 16.0f);
    // The widest need wins. With a one-character cap of 14, an icon and a label text of 50, the
    // needs are 56, 44 and 66, so the tile is 66 wide.
    out.push_back(std::max({status::status::characters(cap_text) <= 1 ? 56.0f : 68.0f, item.icon ? cap + 30 : cap + 6, label}));
  }
  return out;
}

std::vector<std::string> folded(std::span<const bar::Elem> row, const bar::Look& look) {
  std::vector<std::pair<std::uint8_t, std::string>> tiers;
  for (const auto& elem : row) {
    if (!tall_folds(elem, look)) continue;
    const auto& item = std::get<bar::Item>(elem);
    std::string name = item.name;
    // Turns the bar's name into the one the tools list uses, before sorting, so names within a
    // tier are ordered as listed.
    for (const auto& [bar_name, listed] : chrome::tools::kAliases) {
      if (name == bar_name) name = std::string(listed);
    }
    tiers.emplace_back(item.tier, std::move(name));
  }
  // Pairs compare by tier and then by name, so (1, "Shell") comes before (2, "Mirror").
  std::ranges::sort(tiers);
  std::vector<std::string> out;
  out.reserve(tiers.size());
  for (auto& [tier, name] : tiers) out.push_back(std::move(name));
  return out;
}

}  // namespace tarnel_fe::opbar::tall

namespace tarnel_fe::opbar::tall {

namespace {

using Colour = theme::Role;
namespace ac = state::action;

constexpr theme::TypeStyle kMenuName = theme::SANS_13_16_400;
constexpr theme::TypeStyle kMenuCap = theme::NUM_10_12_600;

// Kept per GUI context between frames, so a single family menu can be open in a context at a time.
struct TallKept {
  // Empty until set_menu first runs. Closing stores a menu with open false, so test both the
  // optional and the flag.
  std::optional<Menu> menu;
  // The highlighted menu row, handed back to Lit on the next frame and cleared when tall_menu
  // closes the menu.
  std::optional<std::size_t> lit;
};

// All four edges count as inside.
bool tall_inside(const layout::Rect& r, ImVec2 at) { return at.x >= r.x0 && at.x <= r.x1 && at.y >= r.y0 && at.y <= r.y1; }

theme::Rgba8 tall_alpha(theme::Rgba8 c, float a) { return theme::scaled(c, a); }

// One row of the family menu.
struct MenuRow {
  std::string name;
  std::optional<std::string> icon;
  std::string key;
  // Without an action the row is drawn faint, and clicking it sends a refusal that carries the
  // reason.
  std::optional<ac::Action> action;
  std::optional<std::string> reason;
};

// The family menu over the owner tile; the actions chosen go to `paint.actions`.
void tall_menu(bar::Painting& paint, tarnel_fe::keys::Gui& gui, const state::AppState& app, chrome::Kind chrome,
               const bar::Item& owner, const layout::Rect& tile, const layout::Rect& corner, float bar_top) {
  TallKept& kept = chrome::memory::kept<TallKept>(paint.ctx);
  const auto* doc = app.front_doc();
  // With no document in front, the menu uses the Part tables.
  const state::document::Mode kind = doc != nullptr ? doc->mode : state::document::Mode::Part;
  // A titled entry in the tools table replaces the owner's label with the name it is shown under.
  std::string name = owner.label;
  for (const auto& group : chrome::tools::table(kind)) {
    for (const auto& entry : group.entries) {
      if (entry.shape == chrome::tools::Entry::Shape::Titled && entry.name == owner.label) name = std::string(entry.shown);
    }
  }
  std::vector<MenuRow> rows;
  // The owner itself is row 0, so the menu has at least one row. A dimmed owner gives up its
  // action and shows its tip as the reason.
  MenuRow first{name, owner.icon, owner.key, owner.dimmed ? std::nullopt : owner.action, std::nullopt};
  if (owner.dimmed) first.reason = owner.tip;
  rows.push_back(std::move(first));
  chrome::tools::Cell cell = std::uint8_t(owner.index);
  // An index below 100 is the slot number itself. From 100 up it is 100 plus a position in layout,
  // so 103 means the tool in cell 3; if that cell holds no tool, nothing is drawn.
  if (owner.index >= 100) {
    const auto cells = layout(kind);
    const std::size_t at = owner.index - 100;
    if (at >= cells.size() || cells[at].tool == nullptr) return;
    cell = cells[at].tool;
  }
  const auto family = chrome::tools::family(kind, cell);
  if (!family.empty()) {
    const tools::Sources sources = tools::Sources::new_(app, chrome);
    for (const auto& entry : family) {
      // Entries that do not resolve are left out, so row numbers count what is shown and not the
      // family's entries.
      if (auto shown = sources.resolve(app, entry)) {
        rows.push_back({shown->name, shown->icon, shown->key, shown->action, shown->reason});
      }
    }
  }
  const ImGuiViewport* view = ImGui::GetMainViewport();
  const float content_x0 = view->WorkPos.x, content_x1 = view->WorkPos.x + view->WorkSize.x;
  // Each row is 28 high, with 4 above the first and 4 below the last: three rows make 92.
  const float width = 272, height = 28 * static_cast<float>(rows.size()) + 8;
  // Lines up with the tile, then keeps 12 from the right edge and finally 12 from the left, which
  // wins in a narrow window. In a work area from 0 to 1000, a tile at 900 puts the menu at 716.
  const float left = std::max(std::min(tile.x0, content_x1 - 12 - width), content_x0 + 12);
  const layout::Rect menu{left, bar_top - 4 - height, left + width, bar_top - 4};
  bar::backdrop(gui);
  status::tooltip::surface(paint.ctx, menu);
  std::vector<std::uint8_t> enabled;
  // One flag per row in the same order, because Lit's index is used directly as an index into
  // rows.
  for (const auto& r : rows) enabled.push_back(r.action ? 1 : 0);
  auto lit = tarnel_fe::keys::Lit::new_(gui, "tn-tall-menu-lit", enabled, kept.lit);
  bar::front_area("tn-tall-menu-area", menu);
  // Takes the draw list of the current window, so it has to be made after front_area and used
  // before End.
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, paint.palette);
  const theme::Palette& p = paint.palette;
  theme::paint_elevation(painter, menu, p.elevation(3), 12);
  painter.fill_rect(menu, 12, p[Colour::card]);
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& r = rows[i];
    const float y = menu.y0 + 4 + 28 * static_cast<float>(i);
    const layout::Rect rect{menu.x0 + 4, y, menu.x1 - 4, y + 28};
    const auto response = chrome::controls::interact(rect, fmt::format("tn-tall-menu-row{}", i), true);
    // Each rectangle is added under its row number, and all are in place before finish runs.
    lit.rows.push_back({i, {rect.x0, rect.y0, rect.x1, rect.y1}});
    if (lit.lit && lit.index == i) painter.fill_rect(rect, 6, p[Colour::hover]);
    const theme::Rgba8 ink = r.action ? p[Colour::text] : p[Colour::text_faint];
    const float cy = y + 14;
    if (r.icon) painter.icon(*r.icon, {rect.x0 + 8, cy - 8, rect.x0 + 24, cy + 8}, ink, p[Colour::card]);
    const auto size = paint.painter.text_size(r.name, kMenuName);
    painter.text(rect.x0 + 32, cy - size[1] / 2, r.name, kMenuName, ink);
    if (!r.key.empty()) {
      const float kw = std::max(paint.painter.text_size(r.key, kMenuCap)[0] + 6, 16.0f);
      widgets::keycap_min(painter, {r.key, ""}, widgets::CapKind::Small, p, rect.x1 - 8 - kw, cy, kw);
    }
    if (!r.action) status::tooltip::show(response, {r.name, r.reason.value_or(""), r.key.empty() ? std::nullopt : std::optional(r.key)}, p);
    // Only remembered here; the action is sent after the window has ended.
    if (response.clicked) picked = i;
  }
  ImGui::End();
  const auto done = lit.finish(gui);
  kept.lit = done.index;
  bool close = false;
  // A click outranks the keyboard. Clicking a row without an action sends a refusal and closes the
  // menu, while activating such a row by key does neither.
  if (picked) {
    const MenuRow& r = rows[*picked];
    if (r.action) paint.actions.push_back(*r.action);
    else paint.actions.push_back(ac::Action{ac::Refuse{fmt::format("{} \u00b7 {}", r.name, r.reason.value_or(""))}});
    close = true;
  } else if (done.activated && done.index && *done.index < rows.size() && rows[*done.index].action) {
    paint.actions.push_back(*rows[*done.index].action);
    close = true;
  }
  const ImVec2 at = ImGui::GetIO().MousePos;
  // The owner's corner does not count as outside, because paint_row handles clicks there as a
  // toggle.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !tall_inside(menu, at) && !tall_inside(corner, at)) close = true;
  if (tarnel_fe::keys::esc_taken(gui)) close = true;
  if (close) {
    // Closes the record only if it still names this owner, so a menu set for another tile stays
    // open.
    if (kept.menu && kept.menu->index == owner.index) kept.menu = Menu{false, 0};
    kept.lit.reset();
  } else {
    // Claimed only while the menu stays open, so a closing menu leaves no new claim on Esc.
    tarnel_fe::keys::claim_esc(gui);
  }
}

}  // namespace

// Replaces whatever was there, so opening one tile's menu closes another's.
void set_menu(ImGuiContext& ctx, bool open, std::uint32_t index) {
  chrome::memory::kept<TallKept>(ctx).menu = Menu{open, index};
}

// Returns a copy, which does not follow later set_menu calls; paint_row asks again after its loop
// for that reason.
std::optional<Menu> open_menu(ImGuiContext& ctx) { return chrome::memory::kept<TallKept>(ctx).menu; }

// Draws the tiles from x rightwards and returns the x after the last one. Chosen actions are
// appended to paint.actions, and the open family menu is painted after all the tiles.
float paint_row(bar::Painting& paint, tarnel_fe::keys::Gui& gui, const state::AppState& app, chrome::Kind chrome,
                std::span<const bar::Elem> row, std::span<const bar::Elem> plain, float top, float bottom, float x) {
  ImGuiContext& ctx = paint.ctx;
  const theme::Palette& p = paint.palette;
  theme::Painter& painter = paint.painter;
  const bar::Look& look = paint.look;
  // Done before the menu is read below, so an overlay hides it in this same frame.
  if (app.overlay_open()) set_menu(ctx, false, 0);
  const std::optional<Menu> menu = open_menu(ctx);
  bar::set_folded(ctx, folded(row, look));
  const auto cells = shown(row, look);
  const auto plain_cells = shown(plain, look);
  // Tiles take the widths of plain while both rows show the same number of cells. With differing
  // counts the indexes would not pair up, so row is measured instead.
  const auto w = plain_cells.size() == cells.size() ? widths(painter, plain, look) : widths(painter, row, look);
  const bool compact_form = (look.cls == 3 && !look.tall) || look.stage > (look.tall ? 3u : 7u);
  const float mid = (top + bottom) / 2;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Points into cells, which outlives the loop and the menu call at the end.
  const bar::Item* owner = nullptr;
  layout::Rect owner_tile{}, owner_corner{};
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const float width = c < w.size() ? w[c] : 0.0f;
    if (const auto* gap = std::get_if<bar::Gap>(&cells[c])) {
      // In a gap of 13 the single rule covers x + 6 to x + 7, and a double one covers 4 to 5 and 8
      // to 9. A blank gap draws nothing.
      const float rx = x + width / 2 - 0.5f;
      if (gap->kind == bar::GapKind::Single) {
        painter.fill_rect({rx, mid - 18, rx + 1, mid + 18}, 0, p[Colour::line]);
      } else if (gap->kind == bar::GapKind::Double) {
        const theme::Rgba8 strong = tall_alpha(p[Colour::line_strong], 0.45f);
        painter.fill_rect({x + width / 2 - 2.5f, mid - 18, x + width / 2 - 1.5f, mid + 18}, 0, strong);
        painter.fill_rect({x + width / 2 + 1.5f, mid - 18, x + width / 2 + 2.5f, mid + 18}, 0, strong);
      }
      x += width;
      continue;
    }
    const bar::Item& item = std::get<bar::Item>(cells[c]);
    if (item.keyless) {
      x += width;
      continue;
    }
    const layout::Rect tile{x, top + 2, x + width, top + 50};
    // The bottom right 24 by 24 of the tile, where a family item opens its menu.
    const layout::Rect corner{x + width - 24, top + 26, x + width, top + 50};
    const bool family = item.family.has_value();
    // The corner first: of two overlapping widgets the first takes the pointer.
    chrome::controls::Response corner_r;
    if (family) corner_r = chrome::controls::interact(corner, fmt::format("tn-tile-corner-{}", item.index), true);
    const auto tile_r = chrome::controls::interact(tile, fmt::format("tn-tile-{}-{}", item.index, item.key), true);
    const bool hovered = tile_r.hovered || corner_r.hovered;
    const bool menu_here = menu && menu->open && menu->index == item.index;
    // Looks pressed while held, or while either of its keys is flashing. Clicks flash too, through
    // keys::clicked. Dimmed tiles do not sink.
    const bool pressed = !item.dimmed && (tile_r.held || paint.heard.flashing(item.key, paint.now) ||
                                          (item.fkey && paint.heard.flashing(*item.fkey, paint.now)));
    // One fill at most: active wins over pressed, and pressed over the hover fade.
    if (item.on) painter.fill_rect(tile, 6, p.slot(bar::kActiveFill));
    else if (pressed) painter.fill_rect(tile, 6, p[Colour::press]);
    else if (const float hover = bar::hover_fade(paint, tile_r.id, hovered); hover > 0.0f) {
      painter.fill_rect(tile, 6, theme::scaled(p[Colour::hover], hover));
    }
    if (family && (corner_r.hovered || menu_here)) {
      theme::Rgba8 fill = p[Colour::panel];
      if (item.on) fill = p.slot(bar::kActiveFill);
      painter.fill_rect(corner, 6, fill);
      painter.fill_rect(corner, 6, menu_here ? p[Colour::press] : p[Colour::hover]);
      painter.fill_rect({corner.x0, corner.y0, corner.x0 + 1, corner.y1}, 0, p[Colour::line]);
      painter.fill_rect({corner.x0, corner.y0, corner.x1, corner.y0 + 1}, 0, p[Colour::line]);
    }
    // The ring shows after Tab and goes away on a pointer press. NavId is 0 when nothing has
    // focus, so id 0 must not match.
    if (paint.heard.tabbed && ctx.NavId == tile_r.id && tile_r.id != 0) {
      painter.stroke_rect({x - 1, top + 1, x + width + 1, top + 51}, 7, 2, p[Colour::focus]);
    }
    const theme::Rgba8 ink = item.dimmed ? p[Colour::text_faint] : item.on ? p[Colour::accent] : p[Colour::text];
    const float nudge = pressed ? 1.0f : 0.0f;
    // An item without an icon keeps its label even in the compact form, since its tile would
    // otherwise show the cap alone.
    const bool compact = compact_form && item.icon.has_value();
    const std::string& cap_text = item.fkey ? *item.fkey : item.key;
    const float cap = std::max(painter.text_size(cap_text, theme::NUM_9_11_600)[0] + 6, 14.0f);
    if (item.icon) {
      // Centred, unless that would run into the cap. In a tile 56 wide, a cap of 14 leaves the
      // icon at 18, its centre, while a cap of 20 pushes it left to 12.
      const float left = std::min(x + width / 2 - 10, x + width - 3 - cap - 1 - 20);
      const float icon_top = top + (compact ? 16.0f : 8.0f) + nudge;
      // Left out when it would start less than 4 from the tile's left edge.
      if (left >= x + 4) painter.icon(*item.icon, {left, icon_top, left + 20, icon_top + 20}, ink, p[Colour::panel]);
    }
    if (!compact) {
      const theme::Galley label = chrome::controls::elide(painter, item.name, theme::SANS_11_14_500, ink, false,
                                                          std::max(width - 8, 1.0f));
      float lx = x + (width - label.size[0]) / 2;
      // Keeps the label's end 24 short of the right edge, for the arrow and the corner. A label of
      // 56 in a tile of 84 would centre at 14 and is moved to 4.
      if (family) lx = std::min(lx, x + width - 24 - label.size[0]);
      const float ly = item.icon ? top + 32 + nudge : top + 26 + nudge - label.size[1] / 2;
      label.paint(painter, {lx, ly});
      if (family) {
        const float cy = ly + label.size[1] / 2;
        painter.icon("t-down", {lx + label.size[0] + 4, cy - 4.5f, lx + label.size[0] + 13, cy + 4.5f}, ink, p[Colour::panel]);
      }
    } else {
      // A compact tile has no room for its name, so the name goes out with the tile's rectangle
      // through paint.labels.
      paint.labels.emplace_back(tile, item.name);
    }
    const widgets::CapKind cap_kind = item.dimmed ? widgets::CapKind::Empty
                                      : pressed   ? widgets::CapKind::Sunk
                                      : item.on   ? widgets::CapKind::Highlighted
                                                  : widgets::CapKind::Plain;
    widgets::corner_cap(painter, {cap_text, ""}, cap_kind, p, x + width - 3, top + 5);
    status::tooltip::show(tile_r, {item.label, item.tip, cap_text.empty() ? std::nullopt : std::optional(cap_text)}, p);
    if (item.key == "/") bar::set_all_tools_button(ctx, tile);
    // Where corner and tile overlap, the tile may report the click. Testing the mouse position
    // keeps such a click from running the tile's action.
    const bool in_corner = family && (corner_r.clicked || (tile_r.clicked && tall_inside(corner, mouse)));
    if (in_corner) {
      set_menu(ctx, !menu_here, item.index);
    } else if (tile_r.clicked) {
      // A dimmed tile still sends an action if it carries one, but it does not flash.
      if (item.action) paint.actions.push_back(*item.action);
      if (!item.dimmed) keys::clicked(ctx, item.key, paint.now);
    }
    if (menu_here) {
      owner = &item;
      owner_tile = tile;
      owner_corner = corner;
    }
    x += width;
  }
  // The menu may have been closed or moved to another tile by a click in the loop, so it is read
  // again. One opened in this call has no owner yet and is drawn from the next call.
  if (owner != nullptr) {
    const auto now_open = open_menu(ctx);
    if (now_open && now_open->open && now_open->index == owner->index) {
      tall_menu(paint, gui, app, chrome, *owner, owner_tile, owner_corner, top);
    }
  }
  return x;
}

}  // namespace tarnel_fe::opbar::tall
