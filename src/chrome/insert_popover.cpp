// The Insert popover: its plan from the Insert state, its keys, and its painting with the segments, the
// search field and the rows in a foreground area of its own.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/front.hpp"
#include "tarnel_fe/chrome/insert.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/labs.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::chrome::insert {

namespace {

namespace ai = state::asm_insert;
namespace ac = state::action;
using theme::Role;

// Each frame, plan() turns the Insert state into rectangles, segment labels and a run of visible
// rows, with no drawing; show() then takes the keys against that plan, paints it and gathers what
// the user asked for. Nothing is kept here between frames, and the Insert state is not changed
// here: keys, clicks and typing become actions, queued at the end of show(), so a frame is painted
// wholly from the plan it began with.
constexpr float kWidth = 520, kHeight = 440, kMargin = 12, kRow = 48;
constexpr std::string_view kFooter = "Click to place \u00b7 click again for another \u00b7 \u23ce when done";
constexpr std::string_view kHint = "Search parts, sizes, part numbers";

}  // namespace

std::optional<Plan> plan(const state::AppState& app, const layout::Rect& bar) {
  const ai::Insert* insert = ai::active(app);
  if (insert == nullptr || !insert->list_shown) return std::nullopt;
  Plan out;
  // The bottom edge sits 8 above the bar and the left edge 128 in from it: a bar at x 0, y 700
  // gives x 128 to 648 and y 252 to 692.
  out.window = {bar.x0 + 128, bar.y0 - 8 - kHeight, bar.x0 + 128 + kWidth, bar.y0 - 8};
  const float left = out.window.x0 + kMargin, right = out.window.x1 - kMargin, top = out.window.y0 + kMargin;
  out.segments = {left, top + 32, right, top + 60};
  out.search = {left, out.segments.y0 + 36, right, out.segments.y0 + 64};
  out.rows_top = out.search.y0 + 36;
  const std::string& name = app.front_doc()->name;
  // Counts through the segments by number, so the enum's values must run from 0 to 4.
  for (std::uint8_t s = 0; s < 5; ++s) {
    const auto segment = static_cast<ai::Segment>(s);
    const auto why = ai::insert_segment_why(app, segment);
    // Only a "later" reason with labs off drops a segment, and the first one always stays. A
    // segment barred for another reason is still listed, and its reason becomes the empty line
    // below.
    if (s > 0 && why && state::labs::is_later(*why) && !app.labs) continue;
    // An index into `shown`, not a segment number: with segment 1 dropped, segment 2 is at index
    // 1. It must be read before the push.
    if (segment == insert->segment) out.current = out.shown.size();
    out.shown.push_back(segment);
    out.labels.push_back(ai::label(segment, name));
  }
  out.rows = ai::insert_rows(app);
  out.query = insert->query;
  // The rows start 116 below the window's top, so 440 - 12 - 28 - 116 = 284 is left, and 284 / 48
  // rounds down to 5 rows.
  const auto fit = std::floor((out.window.y1 - kMargin - 28 - out.rows_top) / kRow);
  // At least one row, so that `room - 1` below cannot wrap.
  const std::size_t room = std::max<std::size_t>(1, fit > 0 ? static_cast<std::size_t>(fit) : 0);
  if (out.rows.empty()) {
    if (auto why = ai::insert_segment_why(app, insert->segment)) {
      out.empty_line = std::move(why);
    } else if (insert->segment == ai::Segment::Designs) {
      out.empty_line = "No other design is open \u00b7 open one, or use From file\u2026";
    } else {
      out.empty_line = "No designs here \u00b7 From file\u2026 finds one anywhere";
    }
    // Leaving here also keeps `rows.size() - 1` below from wrapping on an empty list.
    return out;
  }
  // The stored row can lie past the end of the present list: row 7 of 3 rows becomes row 2.
  out.highlight = std::min(insert->row, out.rows.size() - 1);
  // The shown rows follow the highlight, so that Return never chooses a row out of view.
  out.first = out.highlight >= room ? out.highlight - (room - 1) : 0;
  // With room for 5 of 10 rows and the highlight at 7, `first` is 3 and rows 3 to 7 show, the
  // highlight last.
  out.visible = std::min(room, out.rows.size() - out.first);
  return out;
}

// Only presses without modifiers are taken. Return comes first in the result, so it chooses the
// highlight of this plan, before any arrow pressed in the same frame moves it.
std::vector<ac::Action> take_keys(keys::Input& input, const Plan& plan) {
  const auto plain = [](const keys::Mods& m) { return !m.any(); };
  std::vector<ac::Action> out;
  // The key is consumed before the rows are tested, so Return on an empty list is used up and does
  // nothing.
  if (input.consume(keys::Key::Enter, plain) > 0 && !plan.rows.empty()) out.push_back(ac::InsertChoose{plan.highlight});
  // One move for each press counted, so quick presses within one frame are not lost.
  for (int n = input.consume(keys::Key::Up, plain); n > 0; --n) out.push_back(ac::InsertMove{-1});
  for (int n = input.consume(keys::Key::Down, plain); n > 0; --n) out.push_back(ac::InsertMove{1});
  if (input.consume(keys::Key::Escape, plain) > 0) out.push_back(ac::Cancel{});
  return out;
}

void show(ImGuiContext& ctx, app::Cx& cx, keys::Gui& gui) {
  ImGui::SetCurrentContext(&ctx);
  state::AppState& app = cx.app;
  const auto planned = plan(app, cx.bench.operation_bar);
  if (!planned) return;
  const Plan& v = *planned;
  // Reached only while the popover is up; otherwise the keys stay in the input.
  std::vector<ac::Action> actions = take_keys(gui.input, v);
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const layout::Rect& w = v.window;
  controls::begin_front("insert-popover", w, ImGuiWindowFlags_NoScrollWithMouse);
  ImDrawList& list = *ImGui::GetWindowDrawList();
  const ImGuiIO& io = ImGui::GetIO();
  // Not intersected with the window's own clip, so the shadow can be painted outside the window.
  list.PushClipRect({0, 0}, {io.DisplaySize.x, io.DisplaySize.y}, false);
  viewport::renderer::ImGuiPainter painter(list, *ImGui::GetFont(), 1.0f, p);
  theme::paint_elevation(painter, w, p.elevation(3), 12);
  painter.fill_rect(w, 12, p[Role::card]);
  const float left = w.x0 + kMargin;
  painter.text(left, w.y0 + kMargin, "Insert", theme::SANS_13_16_600, p[Role::text]);
  // Segments.
  std::vector<controls::Segment> segments;
  for (const auto& label : v.labels) segments.push_back(controls::Segment{label, std::nullopt, std::nullopt});
  const auto chosen = controls::segments(painter, v.segments, "insert-segments", segments, v.current, false, false, p);
  // The click gives a place among the shown segments, which `shown` maps back to the segment
  // itself.
  if (chosen.clicked && chosen.index < v.shown.size()) actions.push_back(ac::InsertSegment{v.shown[chosen.index]});
  // The search field, which takes the keyboard back whenever another widget holds it.
  painter.fill_rect(v.search, 6, p[Role::segment_track]);
  // The field edits this copy; comparing it with the plan's query afterwards tells whether the
  // user typed.
  std::string text = v.query;
  {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(p[Role::text]));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, viewport::renderer::imgui_colour(p[Role::text_muted]));
    ImGui::SetCursorScreenPos({v.search.x0 + 6, v.search.y0 + 6});
    ImGui::SetNextItemWidth(std::max(1.0f, v.search.width() - 12));
    const ImGuiID field = ImGui::GetID("##insert-search");
    // Focus goes to the next widget submitted, so this must stay directly before the field, and
    // the ID must be taken in the same ID scope.
    if (ImGui::GetActiveID() != field) ImGui::SetKeyboardFocusHere();
    ImGui::InputTextWithHint("##insert-search", std::string(kHint).c_str(), &text);
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(2);
  }
  keys::claim_typing(gui);
  // The rows painted below still answer the old query; the new one takes effect through the queue.
  if (text != v.query) actions.push_back(ac::InsertQuery{text});
  // Rows, or the line that says why there are none.
  if (v.rows.empty()) {
    const theme::V2 size = painter.text_size(v.empty_line.value_or(""), theme::SANS_13_16_400);
    painter.text(left, v.rows_top + 24 - size[1] / 2, v.empty_line.value_or(""), theme::SANS_13_16_400,
                 p[Role::text_muted]);
  }
  // Width kept free for the Return cap on the highlighted row: a glyph 8 wide gives max(14, 16) +
  // 8 = 24.
  const float cap_room = std::max(painter.text_size("\u23ce", theme::NUM_10_12_600)[0] + 6, 16.0f) + 8;
  for (std::size_t k = 0; k < v.visible; ++k) {
    // `k` is the place on screen and `i` the index in the whole list; the widget's ID and the
    // chosen row both use `i`.
    const std::size_t i = v.first + k;
    const auto& row = v.rows[i];
    const layout::Rect r{left, v.rows_top + kRow * static_cast<float>(k), w.x1 - kMargin,
                         v.rows_top + kRow * static_cast<float>(k + 1)};
    const auto response = controls::interact(r, "insert-row" + std::to_string(i));
    const bool lit = i == v.highlight;
    if (lit) {
      painter.fill_rect(r, 6, p.slot(9));
    } else if (response.hovered) {
      painter.fill_rect(r, 6, p[Role::hover]);
    }
    const theme::Rgba8 ink = lit ? p[Role::on_accent] : p[Role::text];
    const theme::Rgba8 muted = lit ? p[Role::on_accent] : p[Role::text_muted];
    const float mid = (r.y0 + r.y1) / 2;
    painter.icon("m-part", {r.x0 + 12, mid - 12, r.x0 + 36, mid + 12}, ink, lit ? p.slot(9) : p[Role::card]);
    // A row is 520 - 24 = 496 wide and its text starts 52 in, so 438 leaves 6 free at the right;
    // the highlighted row gives up the cap's width as well.
    const float room = 438 - (lit ? cap_room : 0);
    controls::elide(painter, row.title, theme::SANS_13_16_500, ink, false, room).paint(painter, {r.x0 + 52, r.y0 + 6});
    controls::elide(painter, row.detail, theme::SANS_11_14_400, muted, false, room).paint(painter, {r.x0 + 52, mid + 2});
    if (lit) controls::accent_cap(painter, "\u23ce", p[Role::on_accent], r.x1 - cap_room, mid);
    if (response.clicked) actions.push_back(ac::InsertChoose{i});
  }
  const theme::V2 foot = painter.text_size(kFooter, theme::SANS_11_14_400);
  painter.text(left, w.y1 - 22 - foot[1] / 2, kFooter, theme::SANS_11_14_400, p[Role::text_muted]);
  list.PopClipRect();
  ImGui::End();
  // Asks for another frame, so that the effect of the queued actions gets painted.
  if (!actions.empty()) cx.frame.repaint = true;
  for (auto& a : actions) app.queue_action(std::move(a));
}

}  // namespace tarnel_fe::chrome::insert
