// The keys sheet: its sections from the bar row, the tall row and the mode's selection keys, the grid and
// geometry, and the overlay that paints it with its close button and Letters / F-keys toggle.
#include "tarnel_fe/chrome/keysheet.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "base/casemap.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/chrome/tools.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/opbar/keys.hpp"
#include "tarnel_fe/opbar/tall.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/labs.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"

namespace tarnel_fe::chrome::keysheet {

namespace {

namespace ac = state::action;
using theme::Role;

// sections() gathers the keys to list as groups of rows, without drawing; line_count(), height(),
// geometry() and grid() set them out four to a line, and show() paints the result. The groups are
// built in a fixed order, because later ones leave out keys or labels that earlier ones already
// hold. The slide's progress is kept per ImGui context and advanced by show(), which therefore has
// to be called while the sheet is closed too. Clicks only queue actions, so their effect is seen
// in a later frame.
constexpr float kLine = 30.0f;
constexpr float kSeconds = 0.2f;
constexpr float kSlide = 12.0f;

// `off` is the label with labs off and `on` the one with labs on; only the search entry differs.
struct Global {
  std::string_view key;
  std::string_view off;
  std::string_view on;
};
constexpr std::array<Global, 6> kGlobals = {{{"\u2318K", "Search", "Search or ask"},
                                             {"\u2318Z", "Undo", "Undo"},
                                             {"F", "Fit", "Fit"},
                                             {"N", "Normal to", "Normal to"},
                                             {"\u2318.", "Stop", "Stop"},
                                             {"?", "Keys", "Keys"}}};

// Selection keys the labs gate leaves out while it is off.
constexpr std::array<std::string_view, 3> kLabsOnly = {"Group", "Check fit (these)", "Extrude face"};

// Indexed by the number of the document's mode, so the order must match that enum.
constexpr std::array<std::string_view, 4> kKinds = {"Part", "Sketch", "Assembly", "Drawing"};

// Looks at the main key only; a row's F-key twin does not count as holding the key.
bool sheet_holds_key(std::span<const Section> sections, std::string_view key) {
  return std::ranges::any_of(sections, [&](const Section& s) {
    return std::ranges::find(s, key, &Row::key) != s.end();
  });
}

bool sheet_holds_label(std::span<const Section> sections, std::string_view label) {
  return std::ranges::any_of(sections, [&](const Section& s) {
    return std::ranges::find(s, label, &Row::label) != s.end();
  });
}

// The slot must have a key, since it is read without a test; both callers check first. The F-key
// is set only in F-keys mode and only when the slot has one.
Row sheet_slot_row(const commands::VerbDef& slot, bool fkeys) {
  Row row{*slot.key, slot.label.value_or(""), std::nullopt};
  if (fkeys && !slot.fkey.empty()) row.fkey = slot.fkey;
  return row;
}

// What the animation keeps between frames.
struct SheetAnim {
  // 0 is fully closed and 1 fully open.
  float t = 0;
  double at = 0;
  // False until the first frame, which then steps by zero seconds instead of by the whole clock
  // reading.
  bool seen = false;
};

// The palette with every colour faded to the sheet's opacity.
theme::Palette sheet_faded(const theme::Palette& p, float opacity) {
  theme::Palette out = p;
  // Only the role colours fade. The work is done on a copy, as the source palette is shared.
  for (auto& c : out.roles) c = theme::scaled(c, opacity);
  return out;
}

}  // namespace

// Gives nothing without a bar row or a front document. The order is slots or tool cells, twins,
// picked-item keys, then globals, and that order decides which of two duplicates survives.
std::vector<Section> sections(const state::AppState& state) {
  const auto row = state.bar();
  const auto* doc = state.front_doc();
  if (!row || doc == nullptr) return {};
  const bool fkeys = state.settings.keys == commands::KeysMode::FKeys;
  // True for what must stay hidden: its reason is a "later" one and labs is off.
  const auto later = [&](const std::string& why) { return !state.labs && state::labs::is_later(why); };
  const bool open = row->command_row;
  std::vector<Section> out;

  // The slots and tool cells.
  if (open || doc->mode > state::document::Mode::Assembly) {
    // A command row, or a mode past Assembly, lists its slots as one section; the other modes
    // follow the tall row's layout.
    Section slots;
    for (const auto& slot : row->slots) {
      if (slot.key && !state.hides_slot(slot)) slots.push_back(sheet_slot_row(slot, fkeys));
    }
    out.push_back(std::move(slots));
  } else {
    // Opened before the loop so that `out.back()` is valid for the first cell. Each rule starts
    // another section, and those that stay empty are erased at the end.
    out.emplace_back();
    for (const auto& cell : opbar::tall::layout(doc->mode)) {
      if (cell.kind == opbar::tall::Cell::Kind::Rule) {
        out.emplace_back();
      } else if (cell.kind == opbar::tall::Cell::Kind::Tool) {
        const auto answer = cell.tool->action(state);
        // A tool that cannot run now for any other reason is still listed, since its key exists
        // all the same.
        if (!answer && later(answer.error())) continue;
        out.back().push_back(Row{std::string(cell.tool->key), std::string(cell.tool->name), std::nullopt});
      } else {
        // The remaining kind of cell names a slot by number; it is passed over when this row has
        // no such slot, or the slot has no key or is hidden.
        const auto slot = std::ranges::find(row->slots, cell.n, &commands::VerbDef::slot);
        if (slot == row->slots.end() || !slot->key || state.hides_slot(*slot)) continue;
        Row r = sheet_slot_row(*slot, fkeys);
        if (r.key == "/") r.label = "All tools";
        out.back().push_back(std::move(r));
      }
    }
  }

  // The ⇧ twins not already listed.
  Section twins;
  for (const auto& slot : row->slots) {
    if (!slot.twin_key) continue;
    const std::string label = slot.twin_label.value_or("");
    if (const auto why = opbar::verbs::unavailable_shift(state, slot); why && later(*why)) continue;
    // Compared by label, not key, so an action already listed under another key is not shown
    // twice. `twins` needs its own search because it joins `out` only after the loop.
    if (sheet_holds_label(out, label) || std::ranges::find(twins, label, &Row::label) != twins.end()) continue;
    Row r{*slot.twin_key, label, std::nullopt};
    if (fkeys && slot.twin_fkey) r.fkey = *slot.twin_fkey;
    twins.push_back(std::move(r));
  }
  out.push_back(std::move(twins));

  // The keys of what is picked, once each, less those listed earlier.
  if (!open) {
    Section picks;
    const auto kind = std::to_underlying(doc->mode);
    // A mode beyond the four kinds gives null, and so no picked-item keys.
    const auto* mode = kind < kKinds.size() ? commands::mode(kKinds[kind]) : nullptr;
    if (mode != nullptr) {
      for (const auto& [group, keys] : mode->selection_keys) {
        for (const auto& key : keys) {
          if (!state.labs && std::ranges::find(kLabsOnly, key.label) != kLabsOnly.end()) continue;
          // The first group to use a key wins: if two groups both bind one key, only the first
          // one's label is listed.
          if (std::ranges::find(picks, key.key, &Row::key) != picks.end()) continue;
          picks.push_back(Row{key.key, key.label, std::nullopt});
        }
      }
    }
    // Done before `picks` joins `out`; afterwards every pick would find itself there and be
    // erased.
    std::erase_if(picks, [&](const Row& r) { return sheet_holds_key(out, r.key); });
    out.push_back(std::move(picks));
  }

  Section globals;
  for (const Global& g : kGlobals) {
    // A bar slot or pick that uses the same key takes precedence: a slot on F, for instance,
    // removes "Fit" from this group.
    if (sheet_holds_key(out, g.key)) continue;
    globals.push_back(Row{std::string(g.key), std::string(state.labs ? g.on : g.off), std::nullopt});
  }
  out.push_back(std::move(globals));
  // Callers thus get only sections with at least one row.
  std::erase_if(out, [](const Section& s) { return s.empty(); });
  return out;
}

std::size_t line_count(std::span<const Section> sections) {
  std::size_t lines = 0;
  // Each section starts on a new line, so its count is rounded up by itself: 5 rows take 2 lines.
  // grid() uses the same sum, and the two must agree or rows would fall outside the sheet's
  // height.
  for (const auto& s : sections) lines += (s.size() + 3) / 4;
  return lines;
}

// 6 lines come to 234 and are raised to the minimum of 240; 7 lines give 264.
float height(std::size_t lines) { return std::max(static_cast<float>(lines) * kLine + 54.0f, 240.0f); }

// Cells are 24 high at a pitch of 30, with 24 between columns; the first line begins 40 below the
// sheet's top, under the title.
layout::Rect Geometry::cell(std::size_t line, std::size_t column) const {
  const float x = sheet.x0 + 20.0f + static_cast<float>(column) * (column_width + 24.0f);
  const float y = sheet.y0 + 40.0f + kLine * static_cast<float>(line);
  return {x, y, x + column_width, y + 24.0f};
}

Geometry geometry(float left, float right, float bar_top, std::size_t lines, float t) {
  Geometry g;
  // The whole sheet moves without changing height: at t = 0 its bottom is 12 below the bar's top,
  // at 0.5 it is 6 below, and at 1 it rests on it.
  const float bottom = bar_top + kSlide * (1.0f - std::clamp(t, 0.0f, 1.0f));
  g.sheet = {left, bottom - height(lines), right, bottom};
  // 40 is the two side margins of 20 and 72 the three gaps of 24: a sheet 1312 wide gets columns
  // of 300.
  g.column_width = (right - left - 40.0f - 72.0f) / 4.0f;
  g.title_y = g.sheet.y0 + 22.0f;
  return g;
}

std::vector<Placed> grid(std::span<const Section> sections) {
  std::vector<Placed> out;
  std::size_t line = 0;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    for (std::size_t r = 0; r < sections[s].size(); ++r) out.push_back(Placed{s, r, line + r / 4, r % 4});
    line += (sections[s].size() + 3) / 4;
  }
  return out;
}

std::string title(std::string_view upper) { return "Keys for " + base::lower(upper); }

std::string subtitle(bool fkeys) {
  std::string out = "\u00b7 keys you've pressed are tinted";
  if (fkeys) out += " \u00b7 F-key twins shown";
  return out;
}

bool used(const Row& row, const std::set<std::string, std::less<>>& heard) {
  // Either the letter or its F-key twin having been pressed is enough to tint the row.
  return heard.contains(row.key) || (row.fkey && heard.contains(*row.fkey));
}

float step(float t, bool open, double seconds) {
  // A zero, negative or non-finite time leaves `t` where it is; 0.05 s moves it by 0.25. A
  // reversed slide carries on from its present place.
  const float d = std::isfinite(seconds) && seconds > 0 ? static_cast<float>(seconds) / kSeconds : 0.0f;
  return std::clamp(open ? t + d : t - d, 0.0f, 1.0f);
}

void show(ImGuiContext& ctx, app::Cx& cx) {
  state::AppState& app = cx.app;
  SheetAnim& anim = memory::kept<SheetAnim>(ctx);
  const bool open = app.ui.key_sheet;
  anim.t = step(anim.t, open, anim.seen ? app.now - anim.at : 0.0);
  // Stored before the early returns below, so that a sheet opened after a long pause starts its
  // slide from the last frame, not from when it was last seen.
  anim.at = app.now;
  anim.seen = true;
  const float t = anim.t;
  // Keeps frames coming while the slide is under way and stops asking once it reaches either end.
  if ((open && t < 1.0f) || (!open && t > 0.0f)) cx.frame.repaint = true;
  // Tests the progress, not the flag, so a closing sheet is still painted until it has slid out.
  if (t <= 0.0f) return;
  const auto row = app.bar();
  if (!row) return;
  const std::vector<Section> secs = sections(app);
  const bool fkeys = app.settings.keys == commands::KeysMode::FKeys;
  const layout::Rect& bar = cx.bench.operation_bar;
  const layout::Rect& window = cx.bench.rect;
  const Geometry g = geometry(window.x0, window.x1, bar.y0, line_count(secs), t);
  const layout::Rect& s = g.sheet;
  const float opacity = std::min(t, 1.0f);
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const auto heard = opbar::keys::hear_used(ctx);
  std::vector<ac::Action> queued;

  ImGui::SetNextWindowPos({s.x0, s.y0});
  ImGui::SetNextWindowSize({s.width(), s.height()});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, opacity);
  ImGui::Begin("keysheet", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
  // Begin has already read these values. What is painted below fades through the faded palette
  // instead.
  ImGui::PopStyleVar(3);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImDrawList& list = *ImGui::GetWindowDrawList();
  // Lets the shadow spread past the window's edges; it is popped just before End.
  list.PushClipRectFullScreen();
  viewport::renderer::ImGuiPainter painter(list, *ImGui::GetFont(), 1.0f, p);
  status::tooltip::surface(ctx, s);
  const theme::Palette fp = sheet_faded(p, opacity);
  const auto ink = [&](Role role) { return fp[role]; };

  // 1. The surface.
  if (opacity >= 1.0f) theme::paint_elevation(painter, s, p.elevation(4), 0.0f);
  painter.fill_rect(s, 0.0f, ink(Role::card));
  // The flag is only ever set here, so a hover noted earlier in the frame is kept.
  if (ImGui::IsMouseHoveringRect({s.x0, s.y0}, {s.x1, s.y1}, false)) cx.hovered = true;

  // 2-3. Title and subtitle.
  const theme::Galley head = theme::galley(painter, title(row->title), theme::SANS_13_16_600, ink(Role::text));
  head.paint(painter, {s.x0 + 20.0f, g.title_y - head.size[1] / 2});
  // The subtitle follows the measured title, and the legend below uses the same point to tell how
  // much room is left.
  const float sub_x = s.x0 + 20.0f + head.size[0] + 8.0f;
  const theme::Galley sub = theme::galley(painter, subtitle(fkeys), theme::SANS_11_14_400, ink(Role::text_muted));
  sub.paint(painter, {sub_x, g.title_y - sub.size[1] / 2});

  // 4. The close button.
  const layout::Rect close{s.x1 - 20.0f - 24.0f, g.title_y - 12.0f, s.x1 - 20.0f, g.title_y + 12.0f};
  const auto closing = controls::interact(close, "tn-keysheet-close", true);
  if (closing.hovered) painter.fill_rect(close, 6.0f, ink(Role::hover));
  const float ccx = (close.x0 + close.x1) / 2, ccy = (close.y0 + close.y1) / 2;
  painter.icon("t-close", {ccx - 8, ccy - 8, ccx + 8, ccy + 8}, ink(Role::text_muted), ink(Role::card));
  status::tooltip::show(closing, {"Close", "esc closes it too", std::string("?")}, p);
  // The action is a toggle, so one click must queue it just once.
  if (closing.clicked) queued.push_back(ac::ToggleKeySheet{});

  // 5. Letters / F-keys, in every chrome kind: the function keys reach this window (only a browser host, which this
  // program never is, would leave the toggle out).
  float right_of_legend = close.x0 - 8.0f;
  {
    struct Seg {
      std::string_view label, cap, tip;
      commands::KeysMode mode;
    };
    const std::array<Seg, 2> segs = {{{"Letters", "E", "Single letters press the bar's slots", commands::KeysMode::Letters},
                                      {"F-keys", "F2", "F1\u2013F10 press slots 1\u201310; the letters still work",
                                       commands::KeysMode::FKeys}}};
    // Measured before anything is drawn, because the track is aligned to the right and needs the
    // total width first.
    std::array<float, 2> widths{};
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const float cap = painter.text_size(segs[i].cap, theme::NUM_10_12_600)[0];
      const float label = painter.text_size(segs[i].label, theme::SANS_12_15_500)[0];
      // The cap is at least 16 wide, with 10 at each side and 6 before the label: a cap text of 8
      // and a label of 40 give 16 + 20 + 6 + 40 = 82.
      widths[i] = std::max(cap + 6.0f, 16.0f) + 20.0f + 6.0f + label;
    }
    const float track_w = widths[0] + widths[1] + 4.0f;
    const layout::Rect track{close.x0 - 8.0f - track_w, g.title_y - 14.0f, close.x0 - 8.0f, g.title_y + 14.0f};
    painter.fill_rect(track, 8.0f, ink(Role::segment_track));
    float x = track.x0 + 2.0f;
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const layout::Rect seg{x, track.y0 + 2.0f, x + widths[i], track.y1 - 2.0f};
      x = seg.x1;
      const bool current = app.settings.keys == segs[i].mode;
      const auto response = controls::interact(seg, "tn-keys-toggle" + std::string(segs[i].label), true);
      if (current) {
        // The shadow uses the unfaded palette, so here, as for the sheet itself, it waits until
        // the sheet is fully opaque.
        if (opacity >= 1.0f) theme::paint_elevation(painter, seg, p.elevation(1), 6.0f);
        painter.fill_rect(seg, 6.0f, ink(Role::segment_face));
        painter.stroke_rect(seg, 6.0f, 0.5f, ink(Role::segment_shadow));
      }
      const float cy = (seg.y0 + seg.y1) / 2;
      const layout::Rect cap = widgets::keycap_min(painter, {std::string(segs[i].cap), ""}, widgets::CapKind::Small, fp,
                                                   seg.x0 + 10.0f, cy, 16.0f);
      const theme::Galley label = theme::galley(painter, segs[i].label, theme::SANS_12_15_500,
                                                ink(current || response.hovered ? Role::text : Role::text_muted));
      label.paint(painter, {cap.x1 + 6.0f, cy - label.size[1] / 2});
      status::tooltip::show(response, {std::string(segs[i].label), std::string(segs[i].tip), std::nullopt}, p);
      // Pressing the mode already in force queues nothing.
      if (response.clicked && !current) queued.push_back(ac::SetKeys{segs[i].mode});
    }
    right_of_legend = track.x0 - 12.0f;
  }

  // What the key glyphs stand for on this keyboard, once, where the title line has room.
  std::string legend;
  for (const std::string& part : tarnel_fe::keys::modifier_legend()) legend += (legend.empty() ? "" : " \u00b7 ") + part;
  const theme::Galley said = theme::galley(painter, legend, theme::SANS_11_14_400, ink(Role::text_muted));
  // The legend is left out unless more than 16 stays free after the subtitle: 200 wide and ending
  // at 900 it starts at 700, so the subtitle must end before 684.
  if (right_of_legend - said.size[0] > sub_x + sub.size[0] + 16.0f) {
    said.paint(painter, {right_of_legend - said.size[0], g.title_y - said.size[1] / 2});
  }

  // 6. The rows.
  for (const Placed& at : grid(secs)) {
    const Row& r = secs[at.section][at.row];
    const layout::Rect cell = g.cell(at.line, at.column);
    // Cuts a long label off at its cell, so that it cannot run into the next column.
    list.PushClipRect({cell.x0, cell.y0}, {cell.x1, cell.y1}, true);
    // `Selected` is the tint the subtitle speaks of.
    const widgets::CapKind kind = used(r, heard) ? widgets::CapKind::Selected : widgets::CapKind::Plain;
    const layout::Rect cap =
        widgets::keycap_min(painter, {r.key, r.fkey.value_or("")}, kind, fp, cell.x0, cell.y0 + 12.0f, 30.0f);
    const theme::Galley label = theme::galley(painter, r.label, theme::SANS_13_16_400, ink(Role::text));
    label.paint(painter, {cap.x1 + 8.0f, cell.y0 + 12.0f - label.size[1] / 2});
    list.PopClipRect();
  }
  list.PopClipRect();
  ImGui::End();

  // 7. What the presses asked for; the frame after the flush shows what they changed (the slide out).
  if (!queued.empty()) cx.frame.repaint = true;
  for (auto& action : queued) app.queue_action(std::move(action));
}

}  // namespace tarnel_fe::chrome::keysheet
