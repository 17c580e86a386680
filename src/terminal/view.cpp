// The terminal view: sizing, wheel, mouse reports, selection, cells painted in runs, box and block glyphs
// drawn as rectangles, the cursor and the composition.
#include "tarnel_fe/terminal/view.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

#include "base/utf8.hpp"
#include "tarnel_fe/terminal.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::terminal::view {
namespace {

using layout::Rect;
using theme::Rgba8;
using theme::Role;
namespace vr = viewport::renderer;

// A running total shared by the whole process and read back through runs_painted. Relaxed ordering
// is enough because no other data is published through it.
std::atomic<std::uint64_t> run_count{0};

// U+2500 … U+257F: up, right, down, left.
constexpr std::array<std::string_view, 128> BOX = {
    "0101", "0202", "1010", "2020", "0101", "0202", "1010", "2020", "0101", "0202", "1010", "2020",  // 2500
    "0110", "0210", "0120", "0220", "0011", "0012", "0021", "0022", "1100", "1200", "2100", "2200",  // 250C
    "1001", "1002", "2001", "2002", "1110", "1210", "2110", "1120", "2120", "2210", "1220", "2220",  // 2518
    "1011", "1012", "2011", "1021", "2021", "2012", "1022", "2022", "0111", "0112", "0211", "0212",  // 2524
    "0121", "0122", "0221", "0222", "1101", "1102", "1201", "1202", "2101", "2102", "2201", "2202",  // 2530
    "1111", "1112", "1211", "1212", "2111", "1121", "2121", "2112", "2211", "1122", "1221", "2212",  // 253C
    "1222", "2122", "2221", "2222", "0101", "0202", "1010", "2020", "0303", "3030", "0310", "0130",  // 2548
    "0330", "0013", "0031", "0033", "1300", "3100", "3300", "1003", "3001", "3003", "1310", "3130",  // 2554
    "3330", "1013", "3031", "3033", "0313", "0131", "0333", "1303", "3101", "3303", "1313", "3131",  // 2560
    "3333", "0110", "0011", "1001", "1100", "----", "----", "----", "0001", "1000", "0100", "0010",  // 256C
    "0002", "2000", "0200", "0020", "0201", "1020", "0102", "2010",                                  // 2578
};

Rgba8 opaque(core::Rgb c) { return {c.r, c.g, c.b, 255}; }
core::Rgb rgb_of(Rgba8 c) { return {c.r, c.g, c.b}; }

Rgba8 times(Rgba8 c, float f) {
  const auto ch = [f](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0f, v * f + 0.5f)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Alpha is set rather than scaled: 168 is what the same 0.66 makes of an opaque 255, and resolve
// hands out opaque colours. A channel of 200 becomes 132.
Rgba8 dimmed(Rgba8 c) {
  const auto ch = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0f, v * 0.66f + 0.5f)); };
  return {ch(c.r), ch(c.g), ch(c.b), 168};
}

// The pending text run of a line.
struct Run {
  float x = 0, y = 0;
  Rgba8 colour{};
  std::string text;
};

// Clearing the text is what marks the run as ended, and show tests for that before starting
// another. An empty run is neither painted nor counted, so calling this twice in a row is
// harmless.
void paint_run(vr::Painter& painter, Run& run) {
  if (run.text.empty()) return;
  painter.text(run.x, run.y, run.text, TEXT, run.colour);
  run_count.fetch_add(1, std::memory_order_relaxed);
  run.text.clear();
}

// Arms are given as weights for up, right, down, left: 1 is a stroke of width t, 2 a stroke of 2t,
// 3 two strokes of t with a gap of t between them. The centre is rounded so that neighbouring
// cells' strokes line up.
void box(vr::Painter& painter, std::string_view arms, const Rect& cell, Rgba8 colour) {
  const float t = std::max(std::round(0.12f * cell.width()), 1.0f);
  const float cx = std::round((cell.x0 + cell.x1) / 2), cy = std::round((cell.y0 + cell.y1) / 2);
  const bool bold = std::ranges::any_of(arms, [](char c) { return c == '2' || c == '3'; });
  // How far an arm runs past the centre, so that corners close without a notch. A double stroke
  // reaches from -1.5t to 1.5t across its line, hence 1.5t once a heavy or double arm is present;
  // light arms need half their own width.
  const float e = bold ? 1.5f * t : 0.5f * t;
  // Strokes across the centre line: (offset, width) pairs.
  const auto strokes = [t](char weight, auto&& each) {
    if (weight == '1') each(0.0f, t);
    if (weight == '2') each(0.0f, 2 * t);
    if (weight == '3') {
      each(-t, t);
      each(t, t);
    }
  };
  strokes(arms[0], [&](float off, float w) {
    painter.fill_rect({cx + off - w / 2, cell.y0, cx + off + w / 2, cy + e}, 0, colour);
  });
  strokes(arms[1], [&](float off, float w) {
    painter.fill_rect({cx - e, cy + off - w / 2, cell.x1, cy + off + w / 2}, 0, colour);
  });
  strokes(arms[2], [&](float off, float w) {
    painter.fill_rect({cx + off - w / 2, cy - e, cx + off + w / 2, cell.y1}, 0, colour);
  });
  strokes(arms[3], [&](float off, float w) {
    painter.fill_rect({cell.x0, cy + off - w / 2, cx + e, cy + off + w / 2}, 0, colour);
  });
}

// Takes U+2580 to U+259F; the last branch indexes QUADS without a check, so the caller must keep
// to that range.
void block(vr::Painter& painter, char32_t ch, const Rect& c, Rgba8 colour) {
  const float w = c.width(), h = c.height(), mx = c.x0 + w / 2, my = c.y0 + h / 2;
  const auto fill = [&](Rect r, float f = 1) { painter.fill_rect(r, 0, times(colour, f)); };
  const Rect ul{c.x0, c.y0, mx, my}, ur{mx, c.y0, c.x1, my}, ll{c.x0, my, mx, c.y1}, lr{mx, my, c.x1, c.y1};
  // Eighths for the lower blocks: U+2584 gives 4, the lower half, and U+2588 gives 8, the full
  // cell. U+2580 would give 0 and is therefore taken first. The left blocks count down instead:
  // U+2589 is 7/8 wide, U+258F 1/8. The shades U+2591 to U+2593 fill the cell at 0.25, 0.5 and
  // 0.75.
  const unsigned n = static_cast<unsigned>(ch - 0x2580);
  if (ch == 0x2580) fill({c.x0, c.y0, c.x1, my});
  else if (ch <= 0x2588) fill({c.x0, c.y1 - h * float(n) / 8, c.x1, c.y1});
  else if (ch <= 0x258F) fill({c.x0, c.y0, c.x0 + w * float(0x2590 - ch) / 8, c.y1});
  else if (ch == 0x2590) fill({mx, c.y0, c.x1, c.y1});
  else if (ch <= 0x2593) fill(c, 0.25f * float(ch - 0x2590));
  else if (ch == 0x2594) fill({c.x0, c.y0, c.x1, c.y0 + h / 8});
  else if (ch == 0x2595) fill({c.x1 - w / 8, c.y0, c.x1, c.y1});
  else {
    // Quadrants U+2596 … U+259F as (upper left, upper right, lower left, lower right).
    static constexpr std::array<std::array<bool, 4>, 10> QUADS = {{{0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0},
                                                                   {1, 0, 1, 1}, {1, 0, 0, 1}, {1, 1, 1, 0},
                                                                   {1, 1, 0, 1}, {0, 1, 0, 0}, {0, 1, 1, 0},
                                                                   {0, 1, 1, 1}}};
    const auto& q = QUADS[ch - 0x2596];
    if (q[0]) fill(ul);
    if (q[1]) fill(ur);
    if (q[2]) fill(ll);
    if (q[3]) fill(lr);
  }
}

// Both ends belong to the selection, and the pair must be ordered, first not after second, or
// nothing matches.
bool selected(const std::optional<std::pair<core::Point, core::Point>>& sel, core::Point p) {
  return sel && sel->first <= p && p <= sel->second;
}

bool mouse_reporting(std::uint32_t mode) {
  return (mode & (core::kMouseClick | core::kMouseDrag | core::kMouseMotion)) != 0;
}

}  // namespace

// Turns points into whole cells, rounding down: 805 points at a cell width of 8 give 100 columns.
// The result has at least one line and two columns, and a size that is not finite falls back to
// those minimums. The cell width is floored here as well, while show goes on placing cells with
// the fractional one.
Grid grid(float width, float height, float cell_width) {
  const float cw = std::max(cell_width, 1.0f);
  const auto clamp16 = [](double v, double lo) {
    return static_cast<std::uint16_t>(std::clamp(std::isfinite(v) ? std::floor(v) : lo, lo, 65535.0));
  };
  return {clamp16(double(height) / LINE_HEIGHT, 1), clamp16(double(width) / cw, 2), clamp16(cw, 1)};
}

// Whole lines are taken out and the rest is carried to the next call. Truncation towards zero
// treats both directions alike: 1.5 line heights give 1 line and 0.5 left over, -1.5 give -1 and
// -0.5. Input that is not finite counts as no movement, so it can't spoil the stored remainder.
Wheel wheel(float remainder, float points) {
  if (!std::isfinite(remainder)) remainder = 0;
  const float total = std::isfinite(points) ? remainder + points : remainder;
  const int lines = static_cast<int>(std::trunc(total / LINE_HEIGHT));
  return {lines, total - float(lines) * LINE_HEIGHT};
}

// Chooses who gets the wheel; positive lines mean up. With reporting on, the program gets one
// button press (64 up, 65 down) per line. Otherwise the view's own history scrolls, unless the
// alternate screen and alternate scroll are both on: then each line becomes an arrow key, so -3
// sends cursor down three times.
Scroll scroll(std::uint32_t mode, int lines, bool reporting, int column, int line) {
  Scroll out;
  const int n = std::abs(lines);
  if (lines == 0) return out;
  if (reporting) {
    for (int i = 0; i < n; ++i) out.bytes += report(mode, lines > 0 ? 64 : 65, column, line, true);
  } else if ((mode & core::kAltScreen) == 0 || (mode & core::kAlternateScroll) == 0) {
    out.lines = lines;
  } else {
    const std::string_view key = (mode & core::kAppCursor) != 0 ? (lines > 0 ? "\x1bOA" : "\x1bOB")
                                                                : (lines > 0 ? "\x1b[A" : "\x1b[B");
    for (int i = 0; i < n; ++i) out.bytes += key;
  }
  return out;
}

core::SelectKind click_kind(int clicks) {
  if (clicks >= 3) return core::SelectKind::Lines;
  return clicks == 2 ? core::SelectKind::Word : core::SelectKind::Simple;
}

std::string report(std::uint32_t mode, int button, int column, int line, bool pressed) {
  if ((mode & core::kSgrMouse) != 0)
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column + 1) + ";" + std::to_string(line + 1) +
           (pressed ? "M" : "m");
  std::string out = "\x1b[M";
  // The older form packs each number into one byte offset by 32, with positions counted from 1,
  // hence 33. Its release code 35 does not say which button was let go. Positions stop at 255, so
  // columns past 222 are all reported as 222.
  out += static_cast<char>(pressed ? button + 32 : 35);
  out += static_cast<char>(std::min(column + 33, 255));
  out += static_cast<char>(std::min(line + 33, 255));
  return out;
}

// An explicit RGB value wins, then a colour the terminal itself holds for the index. That lookup
// comes before dim indices are folded onto the first eight, so an override of a dim entry still
// counts. What remains comes from the palette, with the field's red channel deciding between the
// dark and light answer.
Rgba8 resolve(const core::Colour& colour, const core::Term& term, const theme::Palette& palette) {
  if (colour.rgb) return opaque(colour.value);
  std::size_t index = colour.index;
  if (const auto own = term.colour(index)) return opaque(*own);
  if (index >= core::kDimBlack && index < core::kDimBlack + 8) index -= core::kDimBlack;
  const Rgba8 bg = palette[Role::field];
  if (index < 256) return opaque(answer_colour(index, bg.r <= 128, term));
  if (index == core::kBackground) return opaque(rgb_of(bg));
  return opaque(rgb_of(palette[Role::text]));
}

// Empty outside U+2500 to U+257F. The diagonals U+2571 to U+2573 return dashes, which show takes
// as a sign to draw them as text.
std::string_view box_arms(char32_t ch) {
  if (ch < 0x2500 || ch > 0x257F) return {};
  return BOX[ch - 0x2500];
}

std::uint64_t runs_painted() { return run_count.load(std::memory_order_relaxed); }

// One frame: fit the terminal to the rectangle, take mouse input, then paint. Input goes first so
// that scrolling and selection show in the same frame. The terminal's mutex is taken in short
// scopes that must close before the painting lock is taken near the end.
Response show(vr::Painter& painter, const Rect& rect, Live& live, bool focused, std::string_view preedit,
              const theme::Palette& palette) {
  // 1-2. Cell metrics and the grid.
  const float cell_w = std::max(painter.text_size("M", TEXT)[0], 1.0f);
  const Grid g = grid(rect.width(), rect.height(), cell_w);
  // Reached on a change of lines or columns. The terminal is resized under its lock, the new size
  // is sent after the lock is released, and live.size is stored last so that the next frame finds
  // nothing to do.
  if (g.lines != live.size.lines || g.cols != live.size.cols) {
    {
      const std::lock_guard lock(live.term->mutex);
      live.term->term.resize(g.lines, g.cols);
    }
    const core::Size size{g.lines, g.cols, g.cell_width, static_cast<std::uint16_t>(LINE_HEIGHT)};
    live.input->send(size);
    live.size = size;
  }
  // 3. The widget.
  const ImGuiID id = ImGui::GetID("term-view");
  const ImRect bb({rect.x0, rect.y0}, {rect.x1, rect.y1});
  ImGui::ItemSize(bb);
  ImGui::ItemAdd(bb, id);
  bool hovered = false, held = false;
  const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClickRelease);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  // Hashing with the widget's id as seed gives separate terminals separate drag and wheel state.
  const ImGuiID drag_key = ImHashStr("term-drag", 0, id), rest_key = ImHashStr("term-rest", 0, id);
  // A drag begins past the toolkit's threshold, so a click that did not move is a click.
  const bool dragging = held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  // Last frame's value has to be read before it is overwritten; comparing the two shows the frame
  // in which a drag starts or ends.
  const bool was_dragging = memory.GetBool(drag_key, false);
  memory.SetBool(drag_key, dragging);
  const std::uint32_t mode = live.mode();
  const ImGuiIO& io = ImGui::GetIO();
  // 4. Mouse reporting and the cell under the pointer.
  const bool reporting = mouse_reporting(mode) && !io.KeyShift;
  const bool pointer = ImGui::IsMousePosValid(&io.MousePos);
  // A drag may leave the rectangle, so the position is clamped to the grid: left of the edge is
  // column 0, past the right edge the last column.
  const float fx = std::max((io.MousePos.x - rect.x0) / cell_w, 0.0f);
  const int col = std::min(int(g.cols) - 1, static_cast<int>(fx));
  const int row = std::min(int(g.lines) - 1, static_cast<int>(std::max((io.MousePos.y - rect.y0) / LINE_HEIGHT, 0.0f)));
  // 5. Wheel.
  if (hovered || ImGui::IsItemHovered()) {
    // One wheel notch is one line. Fractions add up over frames: three frames of 0.4 make 0.4,
    // 0.8, then 1.2, which scrolls one line and keeps 0.2.
    const Wheel w = wheel(memory.GetFloat(rest_key, 0.0f), io.MouseWheel * LINE_HEIGHT);
    memory.SetFloat(rest_key, w.remainder);
    const Scroll step = scroll(mode, w.lines, reporting && pointer, col, row);
    if (step.lines != 0) {
      const std::lock_guard lock(live.term->mutex);
      live.term->term.scroll_display(step.lines);
    }
    live.write(step.bytes);
  }
  // 6. Mouse reports.
  if (reporting && pointer) {
    // At most one report goes out per frame. The press is sent when the button goes down; the
    // release is sent when a drag ends or, without a drag, when the click completes. Both can hold
    // in the same frame, and the joined condition still sends one release.
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      live.write(report(mode, 0, col, row, true));
    } else if ((mode & (core::kMouseDrag | core::kMouseMotion)) && dragging) {
      // 32 is the motion flag added to button 0, the left button.
      live.write(report(mode, 32, col, row, true));
    } else if ((was_dragging && !dragging) || clicked) {
      live.write(report(mode, 0, col, row, false));
    }
  } else if (pointer) {
    // 7. Selection, from the cell where the button went down, grown by the unit the run of clicks chose.
    const std::lock_guard lock(live.term->mutex);
    core::Term& term = live.term->term;
    // The anchor is stored as a terminal line rather than a screen row, so scrolling the view
    // during a drag does not move it.
    const core::Point at{term.line_at_row(row), col};
    const ImGuiID line_key = ImHashStr("term-anchor-line", 0, id), col_key = ImHashStr("term-anchor-col", 0, id);
    const ImGuiID kind_key = ImHashStr("term-kind", 0, id);
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      const core::SelectKind kind = click_kind(io.MouseClickedCount[ImGuiMouseButton_Left]);
      memory.SetInt(line_key, at.line);
      memory.SetInt(col_key, at.col);
      memory.SetInt(kind_key, static_cast<int>(kind));
      // A double or triple click selects its word or line at once. A single press selects nothing
      // until it becomes a drag.
      if (kind != core::SelectKind::Simple) term.select(at, at, kind);
    }
    const core::Point anchor{memory.GetInt(line_key, at.line), memory.GetInt(col_key, at.col)};
    const auto kind = static_cast<core::SelectKind>(memory.GetInt(kind_key, 0));
    // The first frame of a drag starts a selection; later frames extend it while it still exists,
    // so one cleared in the meantime is not brought back.
    if (dragging && (!was_dragging || term.selection())) {
      term.select(anchor, at, kind);
    } else if (!dragging && !was_dragging && clicked && kind == core::SelectKind::Simple) {
      term.clear_selection();
    }
  }
  // 8-12. Painting under the lock.
  const std::lock_guard lock(live.term->mutex);
  const core::Term& term = live.term->term;
  const Rgba8 fg_default = resolve(core::Colour::of(core::kForeground), term, palette);
  const Rgba8 bg_default = resolve(core::Colour::of(core::kBackground), term, palette);
  // Needed once the terminal's background differs from the palette's field. It reaches 14 points
  // sideways and 10 up and down beyond the cells, so it has to come before the clip is set.
  if (bg_default != opaque(rgb_of(palette[Role::field])))
    painter.fill_rect({rect.x0 - 14, rect.y0 - 10, rect.x1 + 14, rect.y1 + 10}, 0, bg_default);
  ImGui::PushClipRect({rect.x0, rect.y0}, {rect.x1, rect.y1}, true);
  const int offset = term.display_offset();
  const core::Point cursor = term.cursor();
  const bool show_cursor = (term.mode() & core::kShowCursor) != 0;
  const core::CursorShape shape = term.cursor_shape();
  const auto sel = term.selection();
  const Rgba8 sel_bg = palette[Role::selection];
  Run run;
  for (int r = 0; r < term.lines(); ++r) {
    const int line = term.line_at_row(r);
    const float y = rect.y0 + float(r) * LINE_HEIGHT;
    for (int c = 0; c < term.cols(); ++c) {
      const core::Cell cell = term.cell(line, c);
      // The wide cell before it already covers both columns.
      if (cell.flags & core::kWideSpacer) continue;
      Rgba8 fg = resolve(cell.fg, term, palette), bg = resolve(cell.bg, term, palette);
      // The order matters: colours are swapped first so that dimming hits the one used for the
      // glyph, selection then replaces the background, and the focused block cursor overrides
      // both.
      if (cell.flags & core::kInverse) std::swap(fg, bg);
      if (cell.flags & core::kDim) fg = dimmed(fg);
      if (selected(sel, {line, c})) bg = sel_bg;
      if (focused && show_cursor && shape == core::CursorShape::Block && offset == 0 && line == cursor.line &&
          c == cursor.col) {
        fg = {bg_default.r, bg_default.g, bg_default.b, 255};
        bg = fg_default;
      }
      const float x = rect.x0 + float(c) * cell_w;
      const bool wide = (cell.flags & core::kWide) != 0;
      const Rect box_rect{x, y, x + cell_w * (wide ? 2.0f : 1.0f), y + LINE_HEIGHT};
      if (bg != bg_default) {
        // The fill is drawn at once, so earlier text goes out first and this cell's own text
        // starts a new run on top of its background.
        paint_run(painter, run);
        painter.fill_rect(box_rect, 0, bg);
      }
      const char32_t ch = cell.ch == 0x23FA ? U'\u25CF' : cell.ch;
      if ((ch == U' ' && run.text.empty()) || (cell.flags & core::kHidden)) continue;
      // Spaces inside a run hold the column for what follows. Leading ones are skipped, because a
      // run takes its position from its first visible character.
      if (ch == U' ') {
        run.text += ' ';
        continue;
      }
      const std::string_view arms = box_arms(ch);
      if (arms.size() == 4 && arms[0] != '-') {
        box(painter, arms, box_rect, fg);
        // A glyph drawn as rectangles adds nothing to the run's text, so the run must end here or
        // later characters would slide one cell to the left.
        paint_run(painter, run);
        continue;
      }
      if (ch >= 0x2580 && ch <= 0x259F) {
        block(painter, ch, box_rect, fg);
        paint_run(painter, run);
        continue;
      }
      if (cell.flags & (core::kUnderline | core::kDoubleUnderline))
        painter.fill_rect({box_rect.x0, box_rect.y1 - 1.5f, box_rect.x1, box_rect.y1 - 0.5f}, 0, fg);
      if (cell.flags & core::kStrike) {
        const float my = (box_rect.y0 + box_rect.y1) / 2;
        painter.fill_rect({box_rect.x0, my - 0.5f, box_rect.x1, my + 0.5f}, 0, fg);
      }
      if (wide || ch > 0x7F) {
        // Other characters may come from a face with a different advance, so each is measured,
        // centred in its one or two cells and painted as a run of its own.
        paint_run(painter, run);
        std::string glyph;
        base::utf8_append(glyph, ch);
        const float gw = painter.text_size(glyph, TEXT)[0];
        run = {box_rect.x0 + (box_rect.width() - gw) / 2, y, fg, std::move(glyph)};
        paint_run(painter, run);
        continue;
      }
      if (!run.text.empty() && run.colour != fg) paint_run(painter, run);
      if (run.text.empty()) run = {x, y, fg, {}};
      run.text += static_cast<char>(ch);
    }
    // A run has a single y, so it can't continue on the next line.
    paint_run(painter, run);
  }
  // 11. Cursor.
  const float cx = rect.x0 + cell_w * float(cursor.col), cy = rect.y0 + float(cursor.line + offset) * LINE_HEIGHT;
  if (show_cursor && cursor.line + offset >= 0) {
    switch (shape) {
      case core::CursorShape::Block:
        // With focus, the block was already drawn through its cell's colours, so what is left here
        // is the outline for a view without focus.
        if (!focused) painter.stroke_rect({cx + 0.5f, cy + 0.5f, cx + cell_w - 0.5f, cy + 15.5f}, 0, 1, fg_default);
        break;
      case core::CursorShape::Underline:
        painter.fill_rect({cx, cy + 14, cx + cell_w, cy + 16}, 0, fg_default);
        break;
      case core::CursorShape::Beam:
        painter.fill_rect({cx, cy, cx + 2, cy + 16}, 0, fg_default);
        break;
    }
  }
  // 12. Composition and the input method's rectangle.
  if (focused) {
    if (!preedit.empty()) {
      const float w = painter.text_size(preedit, TEXT)[0];
      // The cells beneath are covered first so that the composition does not mix with their text.
      painter.fill_rect({cx, cy, cx + w, cy + 16}, 0, bg_default);
      painter.text(cx, cy, preedit, TEXT, fg_default);
      painter.fill_rect({cx, cy + 14.5f, cx + w, cy + 15.5f}, 0, fg_default);
    }
    ImGuiContext& ctx = *ImGui::GetCurrentContext();
    // The toolkit hands the position on to the backend's input-method hook at the end of the frame.
    ctx.PlatformImePos = {cx, cy + LINE_HEIGHT};
  }
  ImGui::PopClipRect();
  return {id, hovered};
}

}  // namespace tarnel_fe::terminal::view
