// The ⌘K window: the rows it lists (search, scoped lists, the More list), selection and scrolling keyed to
// the query, the message and caption lines, its geometry and outcome, and the painting of it.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/white_space.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/chrome/palette.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::chrome::palette {

namespace {

namespace ac = state::action;
using theme::Role;
using state::files::Format;

// Heights of a row, the search field, the gap below it and the caption line. kInset is both the
// window's distance from the top and the total width left free at its sides. Rows begin at 54,
// which is kField plus half of kGap; show uses that number for painting and for finding the row
// under the pointer.
constexpr float kBand = 36, kField = 48, kGap = 12, kCaption = 26, kInset = 96;
constexpr std::string_view kCounted = "\u2191 \u2193 or scroll for more \u00b7 type to filter";

constexpr std::array<std::pair<Format, std::string_view>, 4> kFormats = {{
    {Format::Step, "STEP"},
    {Format::ThreeMf, "3MF"},
    {Format::Stl, "STL"},
    {Format::Obj, "OBJ"},
}};

constexpr theme::TypeStyle kNameStyle = theme::SANS_13_16_400;
constexpr theme::TypeStyle kSecondStyle = theme::SANS_11_14_400;
constexpr theme::TypeStyle kCapStyle = theme::SANS_11_14_500;

// What the window keeps in the toolkit context: "palette-selected", "palette-top", the last frame's layout
// for the pointer, and "palette-search-rect" with the frame it was written in.
struct Kept {
  Memory memory;
  View last;
  // The row count and the ask flag belong to the layout in last and are stored along with it,
  // since the pointer is matched against what was on screen and not against the new listing.
  std::size_t rows = 0;
  bool ask = false;
  std::optional<layout::Rect> search;
  int search_frame = -1;
  // The query the field showed last frame: another one set from outside restarts the field on it.
  std::optional<std::string> field;
};

std::string quoted(std::string_view text) { return "\u201c" + std::string(text) + "\u201d"; }

// The right and lower edges are outside, so a point on the border of two touching rectangles
// belongs to one of them.
bool contains(const layout::Rect& r, float x, float y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

}  // namespace

// One row per part and format, such as 'Bracket' as STEP…, in the order of the parts and then of
// kFormats. The action carries the part's key, so two parts of the same name still export
// separately. Without a design the list is empty.
std::vector<Entry> export_rows(const state::AppState& app) {
  std::vector<Entry> out;
  const auto* engine = state::design::design(app);
  if (engine == nullptr) return out;
  for (const auto& part : engine->part().parts()) {
    for (const auto& [format, word] : kFormats) {
      Entry e;
      e.name = "'" + part.name + "' as " + std::string(word) + "\u2026";
      e.section = "File \u25b8 Export One Part";
      e.action = ac::File{state::files::act::ExportPart{format, part.key}};
      out.push_back(std::move(e));
    }
  }
  return out;
}

// No value means that the palette is not limited to a list, and listing goes on to the full
// command search. An empty list is a different answer: the palette stays scoped and has nothing to
// show.
std::optional<std::vector<Entry>> scoped(const state::AppState& app, PaletteList scope) {
  std::vector<Entry> list;
  switch (scope) {
    case PaletteList::Features: list = feature_entries(app); break;
    case PaletteList::SketchTools: list = sketch_tool_entries(app); break;
    case PaletteList::ExportPart: list = export_rows(app); break;
    case PaletteList::All: return std::nullopt;
  }
  labs_filter(app, list);
  return list;
}

// Builds the rows from the palette's state and leaves painting and input to show and step. A
// closed palette gives an empty listing. A scoped list returns early, so it is filtered by its own
// names only, without synonyms, without the limit of search and without the ask row.
Listing listing(const state::AppState& app, Kind chrome) {
  Listing out;
  if (!app.ui.palette_query) return out;
  const std::string& query = *app.ui.palette_query;
  const bool typed = !base::trim(query).empty();
  out.more = app.ui.palette_more;
  if (auto list = scoped(app, app.ui.palette_list_kind)) {
    out.scoped = true;
    // Without a query the list keeps the order it was built in; scoring would only matter once
    // something is typed.
    if (!typed) {
      out.rows = std::move(*list);
      return out;
    }
    struct Scored {
      std::size_t index;
      Tier tier;
      std::int32_t score;
    };
    std::vector<Scored> scored;
    for (std::size_t k = 0; k < list->size(); ++k) {
      if (const auto s = score(query, (*list)[k].name)) scored.push_back({k, tier(query, (*list)[k].name), *s});
    }
    std::ranges::stable_sort(scored, [&](const Scored& a, const Scored& b) {
      if (a.tier != b.tier) return a.tier > b.tier;
      const bool ra = (*list)[a.index].action.has_value(), rb = (*list)[b.index].action.has_value();
      if (ra != rb) return ra;
      return a.score > b.score;
    });
    // The rows are moved out only after the sort, because its comparison still reads their
    // actions. An index occurs once in scored, so no row is moved twice.
    for (const Scored& s : scored) out.rows.push_back(std::move((*list)[s.index]));
    return out;
  }
  const std::vector<Entry> all = entries(app, chrome);
  const Mode mode = front_mode(app);
  // Typing leaves the More list: the query then runs over all entries and not just over the rows
  // that were showing.
  if (!out.more || typed) {
    out.rows = search(all, query, mode);
  } else if (const auto more = state::command::command_more(app)) {
    const std::string prefix = more->first + " \u25b8";
    for (const Entry& e : all) {
      if (std::string_view(e.section).starts_with(prefix)) out.rows.push_back(e);
    }
  } else {
    out.rows = more_rows(all, mode);
  }
  out.ask = app.labs && typed;
  return out;
}

// The second text explains a row that cannot run by its reason; without a reason, or if the row
// can run, it is the section.
Row row_of(const Entry& entry) {
  Row r;
  r.icon = entry.icon;
  r.keycap = entry.keycap;
  r.name = entry.name;
  r.second = !entry.action && entry.reason ? *entry.reason : entry.section;
  r.enabled = entry.action.has_value();
  return r;
}

// The agent flag makes paint_row draw the agent's mark and keeps the row out of the faint ink used
// for rows that are not enabled.
Row ask_row(std::string_view query) {
  Row r;
  r.name = "Ask the agent: " + quoted(query);
  r.second = "Agent \u00b7 a new thread";
  r.agent = true;
  return r;
}

// Centred across the content and at most 600 wide. For content 1280 wide with 8 bands and a
// caption, it spans x from 340 to 940 and y from 96 to 470, as 48 + 12 + 8 * 36 + 26 = 374. With
// below unset only the field remains.
layout::Rect window_rect(const layout::Rect& content, std::size_t bands, bool below, bool caption) {
  const float width = std::max(std::min(content.width() - kInset, 600.0f), 0.0f);
  const float mid = (content.x0 + content.x1) / 2, top = content.y0 + kInset;
  float height = kField;
  if (below) height += kGap + kBand * static_cast<float>(bands) + (caption ? kCaption : 0.0f);
  return {mid - width / 2, top, mid + width / 2, top + height};
}

// Turns one frame's listing and input into a View and the actions to queue, without touching the
// toolkit. Selection and scroll position come from memory and are written back at the end,
// together with the query they belong to; under another query both start at 0.
View step(const Listing& listing, std::string_view query, bool labs, const layout::Rect& content, const Input& input,
          Memory& memory) {
  View v;
  const std::size_t rows = listing.rows.size();
  const bool typed = !base::trim(query).empty();
  // The ask row has no entry in listing.rows. It is counted behind them and has the index rows,
  // which the outcome below and show rely on.
  v.n = rows + (listing.ask ? 1 : 0);
  // Selection, keyed to the query.
  std::size_t selected = memory.selected_query == query ? memory.selected : 0;
  if (v.n > 0) {
    // The pointer sets the starting place and an arrow moves on from there.
    if (input.hovered && *input.hovered < v.n) selected = *input.hovered;
    // Arrows wrap around: with 5 rows, down from 4 gives 0 and up from 0 gives (0 + 5 - 1) % 5 =
    // 4. Adding v.n first keeps the unsigned value from passing below zero. Without an arrow the
    // selection is limited, as the list may have become shorter under the same query.
    if (input.arrow > 0) selected = (selected + 1) % v.n;
    else if (input.arrow < 0) selected = (selected + v.n - 1) % v.n;
    else selected = std::min(selected, v.n - 1);
  } else {
    selected = 0;
  }
  // Visible rows and the first of them.
  const float room = std::floor((content.height() - 246.0f) / kBand);
  // A content height of 800 gives (800 - 246) / 36, so 15 rows. One row is the least, and the test
  // also keeps a negative room away from the conversion to an unsigned type.
  const std::size_t fit = room >= 1.0f ? static_cast<std::size_t>(room) : 1;
  // Scoped lists and the More list use the height there is. Other rows come from search, which
  // returns at most 7, so the limit of 8 does not cut them.
  v.visible = std::min(listing.scoped || listing.more ? fit : std::size_t{8}, rows);
  std::size_t top = memory.top_query == query ? memory.top : 0;
  if (v.visible < rows) {
    // show passes the wheel as notches times kBand, so one notch moves one row; the minus sign
    // makes a turn upwards lower the first row. The sum is signed and held at 0 before it becomes
    // unsigned again.
    const auto by = static_cast<long>(std::lround(input.wheel / -kBand));
    top = static_cast<std::size_t>(std::max(0L, static_cast<long>(top) + by));
    // Only an arrow pulls the view after the selection, so the wheel can scroll away from it. With
    // 10 rows visible from 0, moving down to row 10 makes the first row 10 + 1 - 10 = 1. The ask
    // row is excluded because it sits below the scrolled part.
    if (input.arrow != 0 && selected < rows) {
      if (selected < top) top = selected;
      else if (selected >= top + v.visible) top = selected + 1 - v.visible;
    }
  }
  // visible is at most rows, so the difference cannot wrap. It is 0 when everything fits, which
  // drops an old scroll position.
  top = std::min(top, rows - v.visible);
  v.top = top;
  v.selected = selected;
  // Message and caption lines.
  if (rows == 0 && !listing.ask && (typed || listing.scoped || listing.more)) {
    v.message = typed ? "Nothing matches " + quoted(query) : std::string("Nothing more here \u00b7 type to search every command");
  }
  if (rows > 0 && (!typed || listing.scoped)) {
    if (v.visible < rows) {
      // The first number is the last row in view: 10 rows visible from row 5 out of 40 read "15 of
      // 40".
      v.caption = std::to_string(std::min(rows, top + v.visible)) + " of " + std::to_string(rows) + " \u00b7 " +
                  std::string(kCounted);
    } else {
      v.caption = labs ? "\u2318K searches everything, or asks the agent" : "\u2318K searches every command";
    }
  }
  // show adds up the same bands when it paints. The two sums must agree, or the contents no longer
  // fit the rectangle made here.
  const std::size_t bands = v.visible + (listing.ask ? 1 : 0) + (v.message ? 1 : 0);
  v.window = window_rect(content, bands, bands > 0, v.caption.has_value());
  // Outcome.
  std::optional<std::size_t> chosen = input.clicked;
  // A click goes before Enter, and either goes before a press outside.
  if (!chosen && input.enter && v.n > 0) chosen = selected;
  if (chosen && *chosen < rows) {
    const Entry& e = listing.rows[*chosen];
    // The close is placed ahead of the entry's own action. An entry that cannot run only reports
    // its reason, and the palette is not asked to close.
    if (e.action) v.actions = {ac::ClosePalette{}, *e.action};
    else v.actions = {ac::Toast{e.reason.value_or("Not available now")}};
  } else if (chosen && listing.ask && *chosen == rows) {
    v.actions = {ac::NotYet{"Asking the agent"}};
  } else if (input.press_outside) {
    v.actions = {ac::ClosePalette{}};
  }
  memory.selected = selected;
  memory.selected_query = std::string(query);
  memory.top = top;
  memory.top_query = std::string(query);
  return v;
}

void paint_row(theme::Painter& painter, const layout::Rect& rect, const Row& row, bool selected,
               const theme::Palette& palette) {
  theme::Rgba8 name_ink = palette[Role::text], second_ink = palette[Role::text_muted];
  // Selection is tested first, so a selected row has the accent ink even if it cannot run.
  if (selected) {
    painter.fill_rect(rect, 6, palette[Role::selection]);
    name_ink = palette[Role::accent];
    second_ink = controls::brightness(name_ink, 0.85f);
  } else if (!row.enabled && !row.agent) {
    name_ink = second_ink = palette[Role::text_faint];
  }
  const float cy = (rect.y0 + rect.y1) / 2;
  const layout::Rect icon{rect.x0 + 10, cy - 10, rect.x0 + 30, cy + 10};
  if (row.agent) {
    const float x = (icon.x0 + icon.x1) / 2;
    const theme::Rgba8 ink = controls::brightness(palette[Role::on_agent], 0.95f);
    painter.disc(x, cy, 10, palette[Role::agent]);
    painter.ring(x, cy, 6.025f, 1.25f, ink);
    painter.disc(x, cy, 3.4f, ink);
  } else if (row.icon) {
    painter.icon(*row.icon, icon, name_ink, selected ? palette[Role::selection] : palette[Role::card]);
  }
  // The right side: ⏎ on the selected row, else the entry's keycap.
  float right = rect.x1;
  const std::optional<std::string_view> cap = selected ? std::optional<std::string_view>("\u23ce") : row.keycap;
  if (cap) {
    const float text_w = painter.text_size(*cap, kCapStyle)[0];
    // The cap is at least 16 wide, with 10 more around it. A text 8 wide takes max(14, 16) + 10 =
    // 26 from the right side, and the name must end before that.
    const float space = std::max(text_w + 6, 16.0f) + 10;
    const float left = rect.x1 - space + 2;
    if (selected) controls::accent_cap(painter, *cap, palette[Role::accent], left, cy);
    else widgets::keycap_min(painter, {std::string(*cap), ""}, widgets::CapKind::Plain, palette, left, cy, 16);
    right -= space;
  }
  const float name_x = rect.x0 + 40;
  const float name_room = std::max(right - name_x - 6, 0.0f);
  const theme::Galley name = controls::elide(painter, row.name, kNameStyle, name_ink, true, name_room);
  name.paint(painter, {name_x, cy - name.size[1] / 2});
  const float second_x = name_x + name.size[0] + 10;
  // The name takes the room it needs first. The second text gets what is left and is dropped when
  // that is under 20.
  if (right - second_x >= 20 && !row.second.empty()) {
    const theme::Galley second = controls::elide(painter, row.second, kSecondStyle, second_ink, true, right - second_x - 6);
    second.paint(painter, {second_x, cy - second.size[1] / 2});
  }
}

// The frame number lets the rectangle expire: show accepts it only from this frame or the one
// before, so it has to be set again for as long as it should count.
void set_search_rect(ImGuiContext& ctx, const layout::Rect& rect) {
  Kept& kept = memory::kept<Kept>(ctx);
  kept.search = rect;
  kept.search_frame = ctx.FrameCount;
}

// Runs one frame: listing gives the rows, the input is matched to last frame's layout, step
// decides, then the result is painted and kept for the next frame. Actions are queued and a
// changed query is stored only at the end, so listing, layout and painting work from the same
// query.
void show(ImGuiContext& ctx, app::Cx& cx, keys::Gui& gui) {
  ImGui::SetCurrentContext(&ctx);
  state::AppState& app = cx.app;
  if (!app.ui.palette_query) return;
  Kept& kept = memory::kept<Kept>(ctx);
  const std::string query = *app.ui.palette_query;
  const Listing list = listing(app, cx.chrome);
  const ImGuiIO& io = ImGui::GetIO();
  const layout::Rect content{0, 0, io.DisplaySize.x, io.DisplaySize.y};
  // Keys: ↑, ↓ and ⏎ without modifiers, taken from the frame's input.
  Input in;
  const auto plain = [](const keys::Mods& m) { return !m.any(); };
  // Both keys are consumed even when Down decides, so no Up is left over for others. Several
  // presses in one frame count as one step.
  const int down = gui.input.consume(keys::Key::Down, plain), up = gui.input.consume(keys::Key::Up, plain);
  in.arrow = down > 0 ? 1 : up > 0 ? -1 : 0;
  in.enter = gui.input.consume(keys::Key::Enter, plain) > 0;
  // The pointer, against last frame's layout.
  const ImVec2 at = io.MousePos;
  const bool moved = io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
  const auto row_at = [&](float x, float y) -> std::optional<std::size_t> {
    const View& last = kept.last;
    if (x < last.window.x0 + 6 || x >= last.window.x1 - 6) return std::nullopt;
    const float first = last.window.y0 + 54;
    // A negative distance must not reach the conversion to an unsigned band below. A point 100
    // under the window's top gives (100 - 54) / 36, so band 1, the second visible row.
    if (y < first) return std::nullopt;
    const auto band = static_cast<std::size_t>((y - first) / kBand);
    if (band < last.visible) return last.top + band;
    if (kept.ask && band == last.visible) return kept.rows;
    return std::nullopt;
  };
  const bool pointer = ImGui::IsMousePosValid(&at);
  // Hover counts only while the pointer moves. A resting pointer would otherwise take the
  // selection back after each arrow key.
  if (pointer && moved) in.hovered = row_at(at.x, at.y);
  // A click ends with the release: the primary button released over a row chooses it.
  if (pointer && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && contains(kept.last.window, at.x, at.y)) {
    in.clicked = row_at(at.x, at.y);
  }
  const bool pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
                       ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
  // Both this frame and the last are accepted, so it does not matter whether the rectangle is set
  // before or after the palette is shown. A press on it does not close the palette.
  const bool on_search = kept.search && kept.search_frame >= ctx.FrameCount - 1 && contains(*kept.search, at.x, at.y);
  // Without a layout from an earlier frame, inside and outside cannot be told apart, so a press in
  // the opening frame is not taken as one outside.
  const bool first_frame = kept.last.window.width() <= 0;
  in.press_outside = pointer && pressed && !first_frame && !contains(kept.last.window, at.x, at.y) && !on_search;
  in.wheel = contains(kept.last.window, at.x, at.y) ? io.MouseWheel * kBand : 0.0f;
  // The index comes from last frame's layout, while the list may have changed since. One past the
  // end is dropped before step sees it.
  if (in.hovered && *in.hovered >= list.rows.size() + (list.ask ? 1 : 0)) in.hovered.reset();
  if (in.clicked && *in.clicked >= list.rows.size() + (list.ask ? 1 : 0)) in.clicked.reset();
  View v = step(list, query, app.labs, content, in, kept.memory);

  // Paint, in a toolkit window of the palette's own rectangle over everything.
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const layout::Rect w = v.window;
  ImGui::SetNextWindowPos({w.x0, w.y0});
  ImGui::SetNextWindowSize({std::max(w.width(), 1.0f), std::max(w.height(), 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  // Scrolling with the wheel and moving with the arrows are done by step, so the toolkit's own
  // handling of both is switched off.
  ImGui::Begin("palette", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
  // The two values are read by Begin, so they can be taken back right after it.
  ImGui::PopStyleVar(2);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // The shadow reaches past the window's own rectangle.
  ImDrawList& list_of_window = *ImGui::GetWindowDrawList();
  list_of_window.PushClipRect({content.x0, content.y0}, {content.x1, content.y1}, false);
  viewport::renderer::ImGuiPainter painter(list_of_window, *ImGui::GetFont(), 1.0f, p);
  status::tooltip::surface(ctx, w);
  theme::paint_elevation(painter, w, p.elevation(3), 12);
  painter.fill_rect(w, 12, p[Role::card]);
  painter.icon("t-search", {w.x0 + 14, w.y0 + 14, w.x0 + 34, w.y0 + 34}, p[Role::text_muted], p[Role::card]);
  // The search field.
  std::string text = query;
  {
    ImFont* font = theme::baked_font(theme::SANS_17_22_400.family(), 17);
    if (font != nullptr) ImGui::PushFont(font);
    const float field_h = 22;
    // Centres the text in the field: at a font size of 17 the padding is (22 - 17) / 2 = 2.5 above
    // and below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max(0.0f, (field_h - ImGui::GetFontSize()) / 2)});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(p[Role::text]));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, viewport::renderer::imgui_colour(p[Role::text_faint]));
    ImGui::SetCursorScreenPos({w.x0 + 44, w.y0 + (kField - field_h) / 2});
    ImGui::SetNextItemWidth(std::max(1.0f, w.width() - 58));
    // The id depends on the current window and the label, so it is taken inside Begin and must use
    // the same label as the input below.
    const ImGuiID field = ImGui::GetID("##palette-input");
    if (kept.field && *kept.field != query) {
      if (ImGui::GetActiveID() == field) ImGui::ClearActiveID();
      // The toolkit would take the field's old text back up.
      if (ImGuiInputTextState* state = ImGui::GetInputTextState(field)) state->ID = 0;
    }
    // Asks for focus on the next item, the input, whenever it is not active, so typing goes to the
    // field without a click.
    if (ImGui::GetActiveID() != field) ImGui::SetKeyboardFocusHere();
    ImGui::InputTextWithHint("##palette-input", app.labs ? "Search commands, or ask\u2026" : "Search commands", &text);
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(2);
    if (font != nullptr) ImGui::PopFont();
  }
  const std::size_t bands = v.visible + (list.ask ? 1 : 0) + (v.message ? 1 : 0);
  if (bands > 0) painter.fill_rect({w.x0, w.y0 + 47, w.x1, w.y0 + 48}, 0, p[Role::line]);
  // The same start as in row_at, with the same step of kBand; a change to one without the other
  // makes clicks land on the wrong row.
  float y = w.y0 + 54;
  for (std::size_t k = v.top; k < v.top + v.visible; ++k, y += kBand) {
    paint_row(painter, {w.x0 + 6, y, w.x1 - 6, y + kBand}, row_of(list.rows[k]), k == v.selected, p);
  }
  if (list.ask) {
    paint_row(painter, {w.x0 + 6, y, w.x1 - 6, y + kBand}, ask_row(query), v.selected == list.rows.size(), p);
    y += kBand;
  }
  if (v.message) {
    const theme::V2 size = painter.text_size(*v.message, kNameStyle);
    painter.text(w.x0 + 16, y + (kBand - size[1]) / 2, *v.message, kNameStyle, p[Role::text_muted]);
    y += kBand;
  }
  if (v.caption) painter.text(w.x0 + 16, y + 8, *v.caption, kSecondStyle, p[Role::text_muted]);
  // Pairs with the clip rectangle pushed for the shadow and has to come before the window ends.
  list_of_window.PopClipRect();
  ImGui::End();

  kept.last = v;
  // Stores the text as the field left it, including this frame's typing. If the query differs next
  // frame, it was set from elsewhere and the field is restarted.
  kept.field = text;
  kept.rows = list.rows.size();
  kept.ask = list.ask;
  // The empty View makes the next call count as a first frame again. When there are actions, an
  // edit made in the same frame is not written to the query.
  if (!v.actions.empty()) {
    for (auto& a : v.actions) app.queue_action(std::move(a));
    kept.last = View{};
    cx.frame.repaint = true;
  } else if (text != query) {
    // What was typed affects the rows from the next frame on, so a repaint is requested to have it
    // show at once.
    app.ui.palette_query = std::move(text);
    cx.frame.repaint = true;
  }
}

}  // namespace tarnel_fe::chrome::palette
