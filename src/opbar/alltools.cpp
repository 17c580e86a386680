// The tool sources of the front tab and the all-tools sheet: its groups, the column trials and the overlay.
#include "tarnel_fe/opbar/alltools.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <fmt/format.h>

#include "base/casemap.hpp"
#include "base/white_space.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/opbar/paint.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::opbar {

namespace {

namespace ac = state::action;
namespace pal = chrome::palette;
using Colour = theme::Role;

// Folds ASCII letters alone: "Fillet" equals "FILLET", while bytes outside A to Z have to match
// exactly.
bool same_title(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

// Takes everything but the name from the palette entry, since the tool may be listed under another
// title. A missing keycap becomes an empty key, which the sheet reads as "no cap and no room for
// one".
tools::Shown shown_of(const pal::Entry& entry, std::string_view name) {
  tools::Shown out;
  out.name = std::string(name);
  out.reason = entry.reason;
  out.action = entry.action;
  out.key = std::string(entry.keycap.value_or(""));
  if (entry.icon) out.icon = std::string(*entry.icon);
  return out;
}

}  // namespace

namespace tools {

// Gathers the lists once so that `resolve` can search them for every table entry without building
// them again. The labs filter is applied here to the mode's own tools, not to the palette.
Sources Sources::new_(const state::AppState& app, chrome::Kind chrome) {
  Sources out;
  out.mode = pal::front_mode(app);
  out.palette = pal::entries(app, chrome);
  out.tools = out.mode == state::document::Mode::Sketch ? pal::sketch_tool_entries(app) : pal::feature_entries(app);
  pal::labs_filter(app, out.tools);
  return out;
}

// Tool and key entries are answered directly. The other two shapes are looked up by name in four
// passes, from most to least specific: the palette's sections for this mode, the mode's tools, a
// palette entry that can act, and last any palette entry of that title. No match gives nothing,
// and the caller leaves the tool out.
std::optional<Shown> Sources::resolve(const state::AppState& app, const Entry& entry) const {
  switch (entry.shape) {
    case Entry::Shape::Tool: {
      if (entry.added == nullptr) return std::nullopt;
      const auto acts = entry.added->action(app);
      Shown out;
      out.name = std::string(entry.added->name);
      // Either the action or the reason it can't run is filled in; the sheet greys a tool without
      // an action and shows the reason.
      if (acts) out.action = *acts;
      else out.reason = acts.error();
      out.key = std::string(entry.added->key);
      if (!entry.added->icon.empty()) out.icon = std::string(entry.added->icon);
      return out;
    }
    case Entry::Shape::Key: return chrome::tools::picked(app, entry.key, entry.name);
    case Entry::Shape::Plain:
    case Entry::Shape::Titled: break;
  }
  const std::string_view name = entry.name;
  // A titled entry is searched by `name` but listed as `shown`.
  const std::string_view listed = entry.shape == Entry::Shape::Titled ? entry.shown : entry.name;
  const std::string_view own = pal::mode_name(mode);
  const auto titled = [&](const pal::Entry& e) { return same_title(e.name, name); };
  const auto in_mode = [&](const pal::Entry& e) {
    return !own.empty() && e.section.starts_with(own) && std::string_view(e.section).substr(own.size()).starts_with(" \u25b8") &&
           titled(e);
  };
  if (const auto it = std::ranges::find_if(palette, in_mode); it != palette.end()) return shown_of(*it, listed);
  if (const auto it = std::ranges::find_if(tools, titled); it != tools.end()) return shown_of(*it, listed);
  // Without this pass a disabled entry earlier in the palette would hide a runnable one of the
  // same title.
  const auto acting = [&](const pal::Entry& e) { return e.action.has_value() && titled(e); };
  if (const auto it = std::ranges::find_if(palette, acting); it != palette.end()) return shown_of(*it, listed);
  if (const auto it = std::ranges::find_if(palette, titled); it != palette.end()) return shown_of(*it, listed);
  return std::nullopt;
}

}  // namespace tools

namespace alltools {

namespace {

constexpr theme::TypeStyle kTitle = theme::SANS_13_16_600;
constexpr theme::TypeStyle kCaption = theme::SANS_11_14_600;
constexpr theme::TypeStyle kName = theme::SANS_12_15_400;
constexpr theme::TypeStyle kCap = theme::NUM_10_12_600;
constexpr theme::TypeStyle kHint = theme::SANS_13_16_400;

// Indexed by the numeric value of the front mode, so the order has to follow that enum; values
// past the end are titled "Drawing".
constexpr std::array<std::string_view, 4> kKinds = {"Part", "Sketch", "Assembly", "Drawing"};

// What the sheet keeps between frames: its lit row and the filter it was lit under.
struct SheetKept {
  // Counts through all groups in listing order, not within one group.
  std::optional<std::size_t> lit;
  std::string query;
};

// The name another word finds a listed tool by: the bar's name of an aliased tool.
std::optional<std::string_view> extra_word(std::string_view name) {
  for (const auto& [bar_name, listed] : chrome::tools::kAliases) {
    if (listed == name) return bar_name;
  }
  return std::nullopt;
}

// Higher tier first, then tools that can run, then higher score.
bool ranks_before(const pal::Rank& a, bool a_runs, const pal::Rank& b, bool b_runs) {
  if (a.tier != b.tier) return a.tier > b.tier;
  if (a_runs != b_runs) return a_runs;
  return a.score > b.score;
}

// Cap width plus a gap of 12: a key text 8 wide gets the minimum cap of 16 and takes 28, one 20
// wide takes 38. The cap drawn in `show` uses the same width formula, and the two must stay equal
// or names run into caps.
float key_room(theme::Painter& painter, const tools::Shown& tool) {
  if (tool.key.empty()) return 0;
  return std::max(painter.text_size(tool.key, kCap)[0] + 6, 16.0f) + 12;
}

// Lays the name out exactly as it will be painted, so one line gives 24 and two give 39. The
// colour doesn't affect the size and is left blank. Holding the count to at least 1 keeps the
// unsigned subtraction from wrapping.
float tool_height(theme::Painter& painter, const tools::Shown& tool, float width) {
  const auto lines = name_galley(painter, tool, {}, width).lines.size();
  return 24 + 15 * static_cast<float>(std::max<std::size_t>(lines, 1) - 1);
}

// The width at which no name in the group wraps: icon column of 22, name and key room, but at
// least 140 and never narrower than the heading in capitals.
float natural_width(theme::Painter& painter, const Group& group) {
  float w = std::max(140.0f, painter.text_size(base::upper(group.name), kCaption)[0]);
  for (const auto& tool : group.tools) w = std::max(w, painter.text_size(tool.name, kName)[0] + 22 + key_room(painter, tool));
  return w;
}

// The 32 is the 26 above the rows and the 6 below them that `show` steps through, so three
// one-line tools take 104. A continued block reserves the heading's space as well.
float block_height(theme::Painter& painter, const Group& group, const Block& block, float width) {
  float h = 32;
  for (std::size_t i = block.first; i < block.end; ++i) h += tool_height(painter, group.tools[i], width);
  return h;
}

// One trial with Z columns; none when a block fits nowhere. `wraps` tells whether a name took two lines.
std::optional<Arrangement> trial(theme::Painter& painter, std::span<const Group> groups, std::span<const float> natural,
                                 std::size_t z, float width, float height, bool& wraps) {
  Arrangement out;
  // Only the `z` narrowest groups are used to work out the width cap.
  std::vector<float> smallest(natural.begin(), natural.end());
  std::ranges::sort(smallest);
  smallest.resize(std::min(z, smallest.size()));
  float room = width - 8 * static_cast<float>(z - 1);
  float n = static_cast<float>(smallest.size());
  std::optional<float> cap;
  for (const float w : smallest) {
    // Widths are granted from the narrowest up until the rest can't all have the next one; those
    // then share what is left. Natural widths 140, 200 and 300 in a total of 616 leave 600 after
    // two gaps: 140 and 200 are granted, and the cap becomes 260. If everything fits, there is no
    // cap.
    if (room < n * w) {
      cap = room / n;
      break;
    }
    room -= w;
    n -= 1;
  }
  out.widths.reserve(groups.size());
  for (const float w : natural) out.widths.push_back(cap ? std::min(w, *cap) : w);
  wraps = false;
  std::vector<float> left;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    const float w = out.widths[g];
    std::vector<Block> blocks;
    Block block{g, 0, 0, true};
    float h = 32;
    for (std::size_t i = 0; i < group.tools.size(); ++i) {
      const float th = tool_height(painter, group.tools[i], w);
      // Anything above the one-line height means a second line, which `arrange` treats as second
      // best.
      if (th > 24) wraps = true;
      // A block is closed before the tool that would overflow it. At a height of 100, five
      // one-line tools split into 2, 2 and 1, because a third would reach 104. The second
      // condition gives each block at least one tool, so a tool too tall by itself is caught by
      // the height check below instead of producing empty blocks.
      if (h + th > height && i > block.first) {
        block.end = i;
        blocks.push_back(block);
        block = Block{g, i, i, false};
        h = 32;
      }
      h += th;
    }
    block.end = group.tools.size();
    blocks.push_back(block);
    for (const Block& b : blocks) {
      const float bh = block_height(painter, group, b, w);
      if (bh > height) return std::nullopt;
      // The first `z` blocks each open a column, which keeps them in table order from left to
      // right.
      if (out.columns.size() < z) {
        out.columns.push_back({{b}, 0});
        left.push_back(height - bh);
        continue;
      }
      std::optional<std::size_t> best;
      for (std::size_t c = 0; c < out.columns.size(); ++c) {
        // Later blocks go where the most height remains, and ties go to the rightmost column: with
        // 50, 80 and 80 left, a block of 40 lands in the third.
        if (left[c] >= bh && (!best || left[c] >= left[*best])) best = c;
      }
      if (!best) return std::nullopt;
      out.columns[*best].blocks.push_back(b);
      left[*best] -= bh;
    }
  }
  for (auto& column : out.columns) {
    // A column is as wide as the widest group that has a block in it.
    for (const Block& b : column.blocks) column.width = std::max(column.width, out.widths[b.group]);
  }
  return out;
}

}  // namespace

// Resolves the front mode's tool table into groups ready to lay out. Tools that don't resolve or
// don't match the filter are dropped, and so are groups left empty by that. Without a filter the
// groups keep the table's order.
std::vector<Group> sections(const state::AppState& app, chrome::Kind chrome, std::span<const std::string> folded,
                            std::string_view filter) {
  std::vector<Group> out;
  const state::document::Mode mode = pal::front_mode(app);
  const auto table = chrome::tools::table(mode);
  if (table.empty()) return out;
  const tools::Sources sources = tools::Sources::new_(app, chrome);
  const std::string_view query = base::trim(filter);
  struct Ranked {
    tools::Shown tool;
    pal::Rank rank;
    // Position in the folded list, or that list's length for a tool not in it, which sorts such
    // tools behind the folded ones.
    std::size_t folded = 0;
  };
  // The second half carries the group's best rank and whether that tool can run; it serves the
  // group sort and is dropped at the end.
  std::vector<std::pair<Group, std::optional<std::pair<pal::Rank, bool>>>> groups;
  for (const auto& group : table) {
    std::vector<Ranked> listed;
    for (const auto& entry : group.entries) {
      auto shown = sources.resolve(app, entry);
      if (!shown) continue;
      Ranked r{std::move(*shown), {}, folded.size()};
      if (!query.empty()) {
        std::vector<std::string_view> extra;
        if (const auto word = extra_word(r.tool.name)) extra.push_back(*word);
        const auto rank = pal::rank(query, r.tool.name, extra);
        // No rank means the query matches neither the name nor the alias.
        if (!rank) continue;
        r.rank = *rank;
      }
      if (const auto at = std::ranges::find(folded, r.tool.name); at != folded.end()) {
        r.folded = static_cast<std::size_t>(at - folded.begin());
      }
      listed.push_back(std::move(r));
    }
    // Also makes the `front()` calls below valid.
    if (listed.empty()) continue;
    // Folded tools lead, in the folded list's order: with Shell and Draft folded, a table of
    // Draft, Fillet, Shell becomes Shell, Draft, Fillet. Being stable, the rank sort after it
    // keeps this order among equals.
    std::ranges::stable_sort(listed, {}, &Ranked::folded);
    if (!query.empty()) {
      std::ranges::stable_sort(listed, [](const Ranked& a, const Ranked& b) {
        return ranks_before(a.rank, a.tool.action.has_value(), b.rank, b.tool.action.has_value());
      });
    }
    Group g{std::string(group.name), {}};
    g.tools.reserve(listed.size());
    for (auto& r : listed) g.tools.push_back(std::move(r.tool));
    const bool runs = g.tools.front().action.has_value();
    // The tools have been moved out of `listed` by now, but their ranks have not, so the rank is
    // read there and the runnable flag from the group.
    groups.emplace_back(std::move(g), std::pair{listed.front().rank, runs});
  }
  if (!query.empty()) {
    std::ranges::stable_sort(groups, [](const auto& a, const auto& b) {
      return ranks_before(a.second->first, a.second->second, b.second->first, b.second->second);
    });
  }
  out.reserve(groups.size());
  for (auto& [g, rank] : groups) out.push_back(std::move(g));
  return out;
}

// Gives a name at most two lines. Measuring and painting both go through here, so a row's height
// fits what is drawn in it.
theme::Galley name_galley(theme::Painter& painter, const tools::Shown& tool, theme::Rgba8 colour, float width) {
  const float room = std::max(width - 22 - key_room(painter, tool), 1.0f);
  theme::Galley g = theme::galley_wrapped(painter, tool.name, kName, colour, room);
  if (g.lines.size() <= 2) return g;
  // Each line is a begin and end offset into the text. The first line is kept as wrapped, and
  // everything from the second line on is joined and cut to fit.
  const std::string first = g.text.substr(g.lines[0].first, g.lines[0].second - g.lines[0].first);
  const std::string_view rest = base::trim(std::string_view(g.text).substr(g.lines[1].first));
  const theme::Galley cut = chrome::controls::elide(painter, std::string(rest) + "\u2026", kName, colour, false, room);
  std::string second = cut.text;
  // The mark is added again if the cut result doesn't end in one, so a shortened name is
  // recognisable as such.
  if (!second.ends_with("\u2026")) second += "\u2026";
  return theme::galley(painter, first + "\n" + second, kName, colour);
}

// Tries column counts from the most that could fit down to one. The first trial without a wrapped
// name wins; failing that, the first that fitted with wraps, which is the one with the most
// columns.
Arrangement arrange(theme::Painter& painter, std::span<const Group> groups, float width, float height) {
  std::vector<float> natural;
  natural.reserve(groups.size());
  for (const auto& g : groups) natural.push_back(natural_width(painter, g));
  std::optional<Arrangement> fallback;
  // 148 is the minimum group width of 140 plus a gap of 8, and the last column needs no gap: a
  // width of 1000 gives 1008 / 148, so 6 columns. Very narrow sheets still try one.
  const auto most = static_cast<std::size_t>(std::max(std::floor((width + 8) / 148), 1.0f));
  for (std::size_t z = most; z >= 1; --z) {
    bool wraps = false;
    auto placed = trial(painter, groups, natural, z, width, height, wraps);
    if (placed && !wraps) return std::move(*placed);
    if (placed && !fallback) fallback = std::move(placed);
  }
  if (fallback) return std::move(*fallback);
  // When no trial fits, each group gets its own unsplit column at its natural width, with no check
  // against the room.
  Arrangement out;
  out.widths = natural;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    out.columns.push_back({{Block{g, 0, groups[g].tools.size(), true}}, natural[g]});
  }
  return out;
}

void show(ImGuiContext& ctx, app::Cx& cx, tarnel_fe::keys::Gui& gui) {
  state::AppState& app = cx.app;
  // The optional filter is also the open flag: no value means the sheet is closed, an empty string
  // means it is open and unfiltered.
  if (!app.ui.all_tools_filter) return;
  const std::string filter = *app.ui.all_tools_filter;
  const std::string query(base::trim(filter));
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const std::vector<Group> groups = sections(app, cx.chrome, bar::folded(ctx), filter);
  const layout::Rect& window = cx.bench.rect;
  const float bar_top = cx.bench.operation_bar.y0;
  const float toolbar_top = cx.bench.top_bar.y0;
  // 12 outside and 12 inside the sheet on both sides.
  const float room_w = window.x1 - window.x0 - 48;
  // Room between the bars less a margin of 12 at each, with 72 set aside for the header and
  // padding. Bars at 40 and 800 leave 664.
  const float room_h = (bar_top - 12) - (toolbar_top + 12) - 72;
  const Arrangement arranged = arrange(cx.painter, groups, room_w, room_h);
  float tallest = 0;
  for (const auto& column : arranged.columns) {
    float h = 0;
    for (const Block& b : column.blocks) h += block_height(cx.painter, groups[b.group], b, arranged.widths[b.group]);
    tallest = std::max(tallest, h);
  }
  // 48 above the columns and 12 below make the 60; with nothing listed, 84 holds the header and
  // the message.
  const float sheet_h = arranged.columns.empty() ? 84.0f : std::max(tallest, 24.0f) + 60;
  const float bottom = bar_top - 12;
  // The bottom edge stays put above the operation bar, so the sheet grows upward as more is
  // listed, stopping 12 below the top bar's upper edge.
  const layout::Rect sheet{window.x0 + 12, std::max(bottom - sheet_h, toolbar_top + 12), window.x1 - 12, bottom};
  const float header = sheet.y0 + 24;

  bar::backdrop(gui);
  status::tooltip::surface(ctx, sheet);
  bar::front_area("tn-all-tools", sheet);
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  // Lifts the window's own clip, which would otherwise cut off what is painted beyond the sheet's
  // edge, such as its elevation. It is popped before the window ends.
  draw.PushClipRectFullScreen();
  // Laid out with the frame's painter, drawn on the sheet's own.
  theme::Painter& measure = cx.painter;
  viewport::renderer::ImGuiPainter painter(draw, *ImGui::GetFont(), 1.0f, p);
  if (ImGui::IsMouseHoveringRect({sheet.x0, sheet.y0}, {sheet.x1, sheet.y1}, false)) cx.hovered = true;
  theme::paint_elevation(painter, sheet, p.elevation(3), 12);
  painter.fill_rect(sheet, 12, p[Colour::card]);

  // Title, filter, the esc cap and its caption.
  const auto mode = std::to_underlying(pal::front_mode(app));
  const std::string title = fmt::format("All {} tools", mode < kKinds.size() ? kKinds[mode] : "Drawing");
  const auto title_size = measure.text_size(title, kTitle);
  painter.text(sheet.x0 + 12, header - title_size[1] / 2, title, kTitle, p[Colour::text]);
  const float box_x = sheet.x0 + 12 + title_size[0] + 12;
  const layout::Rect box{box_x, header - 14, box_x + 260, header + 14};
  painter.fill_rect(box, 6, p[Colour::card]);
  painter.stroke_rect(box, 6, 1, p[Colour::focus]);
  painter.icon("t-filter", {box.x0 + 8, header - 8, box.x0 + 24, header + 8}, p[Colour::text_muted], p[Colour::card]);
  // The input edits a copy; it reaches the app state at the end of the function, and only if the
  // sheet stays open.
  std::string text = filter;
  {
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
    ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(p[Colour::text]));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, viewport::renderer::imgui_colour(p[Colour::text_muted]));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max(0.0f, (28 - ImGui::GetFontSize()) / 2)});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    ImGui::SetCursorScreenPos({box.x0 + 30, box.y0});
    ImGui::SetNextItemWidth(222);
    // Takes the focus back whenever another item or none is active, so typing goes to the filter.
    // It must precede the input, as it acts on the next item.
    if (ImGui::GetActiveID() != ImGui::GetID("##tn-all-tools-filter")) ImGui::SetKeyboardFocusHere();
    ImGui::InputTextWithHint("##tn-all-tools-filter", "Filter", &text);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
  }
  const float esc_w = std::max(measure.text_size("esc", kCap)[0] + 6, 16.0f);
  widgets::keycap_min(painter, {"esc", ""}, widgets::CapKind::Small, p, sheet.x1 - 12 - esc_w, header, esc_w);
  const std::string_view caption = "\u2318K searches every command";
  const auto caption_size = measure.text_size(caption, kCaption);
  painter.text(sheet.x1 - 12 - esc_w - 6 - caption_size[0], header - caption_size[1] / 2, caption, kCaption,
               p[Colour::text_muted]);

  // The rows, tied to one lit list over every listed tool.
  SheetKept& kept = chrome::memory::kept<SheetKept>(ctx);
  // `flat` and `enabled` share one index, which is also the lit index. The pointers refer into
  // `groups`, which stays unchanged until the function returns.
  std::vector<const tools::Shown*> flat;
  std::vector<std::uint8_t> enabled;
  for (const auto& g : groups) {
    for (const auto& tool : g.tools) {
      flat.push_back(&tool);
      enabled.push_back(tool.action ? 1 : 0);
    }
  }
  // A changed query makes the old index meaningless. The first tool that can run is lit instead:
  // flags 0, 0, 1 light index 2. Clearing the query lights nothing, and since the trimmed text is
  // compared, added spaces at the ends change nothing.
  if (kept.query != query) {
    kept.query = query;
    kept.lit.reset();
    if (!query.empty()) {
      if (const auto first = std::ranges::find(enabled, 1); first != enabled.end()) {
        kept.lit = static_cast<std::size_t>(first - enabled.begin());
      }
    }
  }
  auto lit = tarnel_fe::keys::Lit::new_(gui, "tn-all-tools-lit", enabled, kept.lit);
  // Running totals turn a group and a place in it into the flat index: sizes 3, 5 and 2 start at
  // 0, 3 and 8. They are needed because blocks are drawn column by column, which may differ from
  // the listing order.
  std::vector<std::size_t> group_start(groups.size(), 0);
  for (std::size_t g = 1; g < groups.size(); ++g) group_start[g] = group_start[g - 1] + groups[g - 1].tools.size();
  const tools::Shown* picked = nullptr;
  float x = sheet.x0 + 12;
  for (const auto& column : arranged.columns) {
    float y = sheet.y0 + 48;
    for (const Block& b : column.blocks) {
      const Group& group = groups[b.group];
      const float w = arranged.widths[b.group];
      // A continued block has no heading but keeps its space, so its rows stay in line with those
      // of neighbouring columns.
      if (b.starts) {
        theme::caps(painter, {theme::HAlign::Left, theme::VAlign::Middle}, base::upper(group.name), kCaption, p[Colour::text_muted], {x, y + 13});
      }
      float row_y = y + 26;
      for (std::size_t i = b.first; i < b.end; ++i) {
        const tools::Shown& tool = group.tools[i];
        const std::size_t index = group_start[b.group] + i;
        // Measured with the same painter as in `arrange`, so the rows add up to the heights the
        // sheet was sized for.
        const float th = tool_height(measure, tool, w);
        const layout::Rect row{x - 4, row_y, x + w + 4, row_y + th};
        const auto response = chrome::controls::interact(row, fmt::format("tn-all-tools-row{}", index), true);
        lit.rows.push_back({index, {row.x0, row.y0, row.x1, row.y1}});
        const bool lit_here = lit.lit && lit.index == index;
        theme::Rgba8 ink = p[Colour::text];
        widgets::CapKind cap = widgets::CapKind::Small;
        // Lit comes before blocked, so a row that is both gets the accent colours.
        if (lit_here) {
          painter.fill_rect(row, 6, p[Colour::accent_fill]);
          ink = p[Colour::on_accent];
          cap = widgets::CapKind::OnAccent;
        } else if (!tool.action) {
          ink = p[Colour::text_faint];
          cap = widgets::CapKind::Empty;
        }
        if (tool.icon) painter.icon(*tool.icon, {x, row_y + 4, x + 16, row_y + 20}, ink, p[Colour::card]);
        name_galley(measure, tool, ink, w).paint(painter, {x + 22, row_y + 4.5f});
        if (!tool.key.empty()) {
          const float kw = std::max(measure.text_size(tool.key, kCap)[0] + 6, 16.0f);
          widgets::keycap_min(painter, {tool.key, ""}, cap, p, row.x1 - 4 - kw, row_y + 12, kw);
        }
        if (!tool.action && tool.reason) {
          status::tooltip::show(response, {tool.name, *tool.reason, tool.key.empty() ? std::nullopt : std::optional(tool.key)},
                                p);
        }
        // Blocked rows can be picked as well; the click is answered with a refusal below.
        if (response.clicked) picked = &tool;
        row_y += th;
      }
      y = row_y + 6;
    }
    x += column.width + 8;
  }
  if (groups.empty()) {
    const std::string empty = fmt::format("Nothing matches \u201c{}\u201d", query);
    const auto size = measure.text_size(empty, kHint);
    painter.text(sheet.x0 + 12, sheet.y0 + 60 - size[1] / 2, empty, kHint, p[Colour::text_muted]);
  }
  draw.PopClipRect();
  ImGui::End();
  const auto done = lit.finish(gui);
  kept.lit = done.index;
  // A click wins over an activation of the lit row, and an activation counts only for a tool that
  // can run. A refusal can therefore only come from a click.
  if (!picked && done.activated && done.index && *done.index < flat.size() && flat[*done.index]->action) {
    picked = flat[*done.index];
  }

  // A pick, an outside press, or the edited text written back.
  if (picked != nullptr) {
    // The close is queued ahead of the tool's action, or ahead of the refusal that names the tool
    // and its reason. Returning afterwards discards this frame's edit of the filter.
    app.queue_action(ac::Action{ac::CloseAllTools{}});
    if (picked->action) app.queue_action(*picked->action);
    else app.queue_action(ac::Action{ac::Refuse{fmt::format("{} \u00b7 {}", picked->name, picked->reason.value_or(""))}});
    return;
  }
  const ImVec2 at = ImGui::GetIO().MousePos;
  const auto button = bar::all_tools_button(ctx);
  const auto inside = [&](const layout::Rect& r) { return at.x >= r.x0 && at.x <= r.x1 && at.y >= r.y0 && at.y <= r.y1; };
  // A press on the button that belongs to the sheet isn't counted as outside, so it doesn't queue
  // a close here.
  const bool outside = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !inside(sheet) && !(button && inside(*button));
  if (outside) {
    app.queue_action(ac::Action{ac::CloseAllTools{}});
  } else if (text != filter) {
    // This frame's rows were built from the old filter, so a repaint is requested to show the new
    // matches.
    app.ui.all_tools_filter = std::move(text);
    cx.frame.repaint = true;
  }
}

}  // namespace alltools

}  // namespace tarnel_fe::opbar
