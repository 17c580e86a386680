// The STEP import sheet's card: its texts from the import record, its rows and buttons, and the import
// actions they make, queued after the frame.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <utility>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/front.hpp"
#include "tarnel_fe/chrome/import.hpp"
#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/labs.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::chrome::import {

namespace {

namespace ai = state::asm_import;
namespace ac = state::action;
using theme::Role;

// kRow is the pitch of plan's rows, but card_height and some rectangles use a plain 28. Changing
// one without the other would push the rows into the buttons.
constexpr float kRow = 28, kMargin = 20, kLabels = 120, kNote = 18;

ai::ImportAction act(ai::ImportStep code, std::string text = {}, bool on = false) {
  return ai::ImportAction{code, std::move(text), on};
}

}  // namespace

// Leaves 24 on each side until the cap: a content width of 500 gives 452, and one of 700 gives
// 560.
float card_width(float content_width) { return std::min(content_width - 48, 560.0f); }

// Must keep pace with the rows plan lays out, since plan sets the bottom buttons from the card's
// lower edge. Three stages without a warning give 322 + 84 + 123 = 529; with a warning 32 high
// they give 392 + 84 + 123 = 599.
float card_height(std::optional<float> guard_height, std::size_t stages) {
  const float top = guard_height ? *guard_height + 360 : 322;
  return top + 28 * static_cast<float>(stages) + 123;
}

// The tests are in order of strength. A known guard wins even over a unit equal to the one read;
// "(from the file)" needs a known unit that is still the current one; whatever is left was chosen.
std::string unit_text(const Importing& r) {
  const ai::ImportUnit read = ai::unit_of(r.read);
  std::string tag = ai::known(r.guard)                     ? "(suggested)"
                    : ai::known(read) && r.unit == read ? "(from the file)"
                                                        : "(chosen)";
  return std::string(ai::unit_name(r.unit)) + " " + tag;
}

// With a known guard the same model is measured twice, once in the current unit and once in the
// guard's, so both sizes can be compared.
std::string size_text(const Importing& r) {
  std::string out = r.size(r.unit);
  if (ai::known(r.guard)) out += "   (was " + r.size(r.guard) + ")";
  return out;
}

// Faces are summed over the solids: two solids with 6 and 8 faces read as 2 parts and 14 faces.
std::string contents(const Importing& r) {
  std::size_t faces = 0;
  for (const auto& solid : r.read.solids) faces += solid.faces.size();
  const std::size_t n = r.read.solids.size();
  return std::to_string(n) + (n == 1 ? " part" : " parts") + " \u00b7 " + std::to_string(faces) + " faces";
}

// With labs off, stages whose note is a later one are dropped; a stage without a note stays. The
// length of this list sets the card's height, so plan and content must both work from the same
// filtered list.
std::vector<ai::Stage> shown_stages(const Importing& r, bool labs) {
  auto out = r.stages();
  if (!labs) std::erase_if(out, [](const ai::Stage& s) { return s.note && state::labs::is_later(*s.note); });
  return out;
}

// Draws the box itself and lays a frameless ImGui input over it. Typing happens in a copy, so the
// record isn't changed here: the caller gets the new text on a frame where it differs, and nothing
// otherwise.
std::optional<std::string> field(const layout::Rect& rect, std::string_view id, const std::string& text,
                                 const theme::Palette& p) {
  ImDrawList& list = *ImGui::GetWindowDrawList();
  viewport::renderer::ImGuiPainter painter(list, *ImGui::GetFont(), 1.0f, p);
  painter.fill_rect(rect, 6, p[Role::field]);
  painter.stroke_rect(rect, 6, 1, p[Role::line_strong]);
  std::string edited = text;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  // The input's own background is made clear, or it would cover the box painted above.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(p[Role::text]));
  ImGui::SetCursorScreenPos({rect.x0 + 6, rect.y0 + 4});
  ImGui::SetNextItemWidth(std::max(1.0f, rect.width() - 12));
  // The "##" prefix keeps the label from being shown while it still identifies the input, so ids
  // must differ between fields in the sheet.
  const std::string label = "##" + std::string(id);
  ImGui::InputText(label.c_str(), &edited);
  // Two colours and two style variables were pushed; the counts must match or the styles leak into
  // later widgets.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  if (edited == text) return std::nullopt;
  return edited;
}

// Computes positions and draws nothing. Each row is placed from the one above, so a change in one
// height moves the rest down. Widths are measured from the same texts that content draws later,
// and the two must stay the same.
Plan plan(theme::Painter& painter, const layout::Rect& content_rect, const layout::Rect& centre, float top,
          const Importing& r, std::optional<float> warning_height, std::size_t stages) {
  Plan at;
  const float w = card_width(content_rect.width());
  // The width comes from content_rect but the card is centred on the other rectangle, so the card
  // may reach past that one's sides when it is narrow.
  const float x0 = (centre.x0 + centre.x1 - w) / 2;
  at.card = {x0, top, x0 + w, top + card_height(warning_height, stages)};
  at.left = x0 + kMargin;
  at.value = at.left + kLabels;
  at.right = at.card.x1 - kMargin;
  const float value_w = at.right - at.value;
  at.title = top + 28;
  at.name_row = top + 46;
  at.name = {at.value, at.name_row + 2, at.value + value_w / 2, at.name_row + 26};
  at.units_row = at.name_row + kRow;
  float below = at.units_row + kRow;
  if (warning_height) {
    // The warning takes the place of the unit text and has its two buttons beneath it.
    at.warning_top = at.units_row + 4;
    // 160 is the left margin, the label column and the right margin: 20 + 120 + 20. A card of 560
    // leaves 400, the same width show wraps the sentence to, which is what makes the measured
    // height right.
    at.warning_width = w - 160;
    const float by = at.warning_top + *warning_height + 10;
    const float first = controls::push_width(painter, unit_text(r), "\u23ce").width;
    const float second = controls::push_width(painter, r.keep_declared().value_or(""), std::nullopt).width;
    at.suggested = layout::Rect{at.value, by, at.value + first, by + 28};
    at.keep_unit = layout::Rect{at.value + first + 6, by, at.value + first + 6 + second, by + 28};
    // The 14 is the gap of 4 above the text and 10 below it. The buttons fill the 28 already
    // counted for the units row, so their lower edge lands exactly on the size row.
    below += *warning_height + 14;
  } else {
    const float link_w = painter.text_size("Change\u2026", theme::SANS_13_16_400)[0];
    // Set just when there is no warning, while the two button rectangles are set just when there
    // is one. content picks its branch by which of them exist.
    at.change = layout::Rect{at.right - link_w, at.units_row, at.right, at.units_row + kRow};
  }
  at.size_row = below;
  at.contents_row = at.size_row + kRow;
  at.keep_row = at.contents_row + kRow;
  at.copy = {at.value, at.keep_row, at.right, at.keep_row + kRow};
  at.note = {at.value + 22, at.copy.y1, at.right, at.copy.y1 + kNote};
  at.link = {at.value, at.note.y1, at.right, at.note.y1 + kRow};
  at.make_row = at.link.y1;
  const float middle = at.value + value_w / 2;
  at.buy = {at.value, at.make_row, middle, at.make_row + kRow};
  at.make = {middle, at.make_row, at.right, at.make_row + kRow};
  at.vendor_row = at.make_row + kRow;
  // For a value column of 400 the vendor box is (400 - 16) / 2 - 60 = 132 wide; after a gap of 16
  // and a label of 60, the part number box gets the remaining 192.
  const float vendor_w = (value_w - 16) / 2 - 60;
  at.vendor = {at.value, at.vendor_row + 2, at.value + vendor_w, at.vendor_row + 26};
  const float label_x = at.vendor.x1 + 16;
  at.part_label = {label_x, at.vendor_row, label_x + 60, at.vendor_row + kRow};
  at.part_no = {label_x + 60, at.vendor_row + 2, at.right, at.vendor_row + 26};
  at.rule = at.vendor_row + 38;
  at.heading = at.rule + 10;
  at.running = at.heading + 18;
  at.track = {at.left, at.running + 20, at.right, at.running + 24};
  at.stages = at.track.y1 + 8;
  // Measured up from the card's lower edge and not down from the stages, so the space between them
  // depends on card_height.
  const float foot = at.card.y1 - kMargin - 28;
  at.foot_rule = foot - 12;
  // With a warning the Enter hint belongs to the suggested unit's button, so Import is measured
  // without it. content makes the same choice when it draws.
  const std::optional<std::string_view> go_key =
      warning_height ? std::nullopt : std::optional<std::string_view>("\u23ce");
  const float go_w = controls::push_width(painter, "Import", go_key).width;
  const float cancel_w = controls::push_width(painter, "Cancel", "esc").width;
  at.go = {at.right - go_w, foot, at.right, foot + 28};
  at.cancel = {at.go.x0 - 6 - cancel_w, foot, at.go.x0 - 6, foot + 28};
  return at;
}

// Draws the card and gathers what the user did in one pass. The record is read-only here: a click
// or an edit becomes an action, and the values drawn this frame are still the old ones.
std::vector<ai::ImportAction> content(theme::Painter& painter, const Plan& at, const Importing& r,
                                      const std::vector<ai::Stage>& stages, const std::optional<theme::Galley>& warning,
                                      const theme::Palette& p, const viewport::renderer::Palette& fields) {
  std::vector<ai::ImportAction> actions;
  theme::paint_elevation(painter, at.card, p.elevation(4), 16);
  painter.fill_rect(at.card, 16, p[Role::card]);
  // Centres within the height alone; x is the left edge of the text.
  const auto centred = [&](std::string_view text, float x, float top, float height, const theme::TypeStyle& style,
                           Role ink) {
    const theme::V2 size = painter.text_size(text, style);
    painter.text(x, top + (height - size[1]) / 2, text, style, p[ink]);
  };
  const auto label = [&](std::string_view text, float top) {
    centred(text, at.left, top, kRow, theme::SANS_12_15_400, Role::text_muted);
  };
  const auto value_text = [&](std::string_view text, float x, float top) {
    centred(text, x, top, kRow, theme::SANS_13_16_400, Role::text);
  };
  {
    const std::string title = r.title();
    const theme::V2 size = painter.text_size(title, theme::SANS_13_16_600);
    painter.text((at.card.x0 + at.card.x1 - size[0]) / 2, at.title - size[1] / 2, title, theme::SANS_13_16_600,
                 p[Role::text]);
  }
  // Name, and where it came from.
  label("Name", at.name_row);
  if (auto typed = field(at.name, "import-name", r.name, p)) actions.push_back(act(ai::ImportStep::SetName, std::move(*typed)));
  centred(r.from_file(), at.name.x1 + 8, at.name_row, kRow, theme::SANS_11_14_400, Role::text_muted);
  // Units: the warning with its two buttons, or the unit and "Change…".
  label("Units", at.units_row);
  const std::string unit = unit_text(r);
  // plan sets both buttons when it is given a warning height, so the three normally come together;
  // testing them all guards the dereferences below.
  if (warning && at.suggested && at.keep_unit) {
    warning->paint(painter, {at.value, at.warning_top});
    if (controls::push_button(painter, *at.suggested, "import-suggested", unit, "\u23ce", true, std::nullopt, p).clicked)
      actions.push_back(act(ai::ImportStep::KeepUnit));
    const std::string keep = r.keep_declared().value_or("");
    if (controls::push_button(painter, *at.keep_unit, "import-keep-unit", keep, std::nullopt, false, std::nullopt, p)
            .clicked)
      actions.push_back(act(ai::ImportStep::KeepDeclared));
  } else if (at.change) {
    // The unit itself is plain text, and just the link at the right end takes clicks, each asking
    // for the next unit.
    value_text(unit, at.value, at.units_row);
    ImGui::PushID("import-link");
    const auto response = controls::interact(*at.change, "Change\u2026");
    ImGui::PopID();
    centred("Change\u2026", at.change->x0, at.change->y0, kRow, theme::SANS_13_16_400,
            response.hovered ? Role::text : Role::accent_fill);
    if (response.clicked) actions.push_back(act(ai::ImportStep::NextUnit));
  }
  label("Size", at.size_row);
  value_text(size_text(r), at.value, at.size_row);
  label("Contents", at.contents_row);
  value_text(contents(r), at.value, at.contents_row);
  // Keep and Make: the inspector's radios.
  using props::fields::radio;
  using props::fields::Sample;
  label("Keep", at.keep_row);
  // The two Keep radios show one flag from opposite sides. Each sends the value it stands for and
  // not a toggle, so clicking the one already chosen changes nothing.
  if (radio(painter, at.copy, "import-copy", "Copy beside the assembly (when you save it)", Sample::None, r.keep_copy,
            fields)
          .clicked)
    actions.push_back(act(ai::ImportStep::SetKeepCopy, {}, true));
  centred("Keeps the original path for Replace with newer file\u2026", at.note.x0, at.note.y0, at.note.height(),
          theme::SANS_11_14_400, Role::text_muted);
  if (radio(painter, at.link, "import-link", "Link to the file where it is", Sample::None, !r.keep_copy, fields)
          .clicked)
    actions.push_back(act(ai::ImportStep::SetKeepCopy, {}, false));
  label("Make", at.make_row);
  // Buy and Make share the bought flag in the same way.
  if (radio(painter, at.buy, "import-buy", "Buy", Sample::None, r.bought, fields).clicked)
    actions.push_back(act(ai::ImportStep::SetBought, {}, true));
  if (radio(painter, at.make, "import-make", "Make", Sample::None, !r.bought, fields).clicked)
    actions.push_back(act(ai::ImportStep::SetBought, {}, false));
  // Vendor and part number.
  label("Vendor", at.vendor_row);
  if (auto typed = field(at.vendor, "import-vendor", r.vendor, p))
    actions.push_back(act(ai::ImportStep::SetVendor, std::move(*typed)));
  centred("Part no.", at.part_label.x0, at.vendor_row, kRow, theme::SANS_12_15_400, Role::text_muted);
  if (auto typed = field(at.part_no, "import-part-no", r.part_number, p))
    actions.push_back(act(ai::ImportStep::SetPartNumber, std::move(*typed)));
  // The check: its running pass, the track and the stages.
  painter.fill_rect({at.left, at.rule, at.right, at.rule + 1}, 0, p[Role::line]);
  painter.text(at.left, at.heading, "CHECKING THE GEOMETRY", theme::SANS_11_14_400, p[Role::text_muted]);
  const auto running = r.running();
  if (running) painter.text(at.left, at.running, running->first, theme::SANS_11_14_400, p[Role::text_muted]);
  painter.fill_rect(at.track, 2, p[Role::hover]);
  // No running pass is drawn as a full track. A reported fraction is clamped so the bar can't
  // leave the track: on one 520 wide, 0.25 fills 130 and 1.4 fills 520.
  const float fraction = running ? std::clamp(running->second, 0.0f, 1.0f) : 1.0f;
  if (fraction > 0) {
    painter.fill_rect({at.track.x0, at.track.y0, at.track.x0 + at.track.width() * fraction, at.track.y1}, 2,
                      p[Role::progress]);
  }
  float y = at.stages;
  for (const auto& stage : stages) {
    centred(stage.done ? "\u2713" : "\u25cc", at.left + 8, y, kRow, theme::SANS_13_16_400,
            stage.done ? Role::ok : Role::stale);
    value_text(stage.text + (stage.note ? " \u00b7 " + *stage.note : std::string()), at.left + 32, y);
    // Advances by the same 28 a stage that card_height allows for.
    y += kRow;
  }
  // The bottom row.
  painter.fill_rect({at.left, at.foot_rule, at.right, at.foot_rule + 1}, 0, p[Role::line]);
  centred("Checking continues after import.", at.left, at.go.y0, 28, theme::SANS_11_14_400, Role::text_muted);
  // Must match the key plan measured with, or the button's text won't suit its width.
  const std::optional<std::string_view> go_key = warning ? std::nullopt : std::optional<std::string_view>("\u23ce");
  if (controls::push_button(painter, at.go, "import-go", "Import", go_key, true, std::nullopt, p).clicked)
    actions.push_back(act(ai::ImportStep::ImportNow));
  if (controls::push_button(painter, at.cancel, "import-cancel", "Cancel", "esc", false, std::nullopt, p).clicked)
    actions.push_back(act(ai::ImportStep::Close));
  return actions;
}

// Runs in a fixed order: filter the stages, wrap the warning, plan, then open the window at the
// planned card and draw. The later steps need sizes from the earlier ones.
void show(ImGuiContext& ctx, app::Cx& cx) {
  ImGui::SetCurrentContext(&ctx);
  state::AppState& app = cx.app;
  // This test has to pass before app.importing is dereferenced on the next line.
  if (!ai::import_sheet(app)) return;
  const Importing& r = *app.importing;
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const ImGuiIO& io = ImGui::GetIO();
  const auto stages = shown_stages(r, app.labs);
  const auto guard = r.guard_sentence();
  const float w = card_width(cx.bench.rect.width());
  // The warning's height is known only once laid out; the root's painter lays it out.
  std::optional<theme::Galley> warning;
  // Wrapped to the card's width less 160, the value column's width in plan.
  if (guard) warning = theme::galley_wrapped(cx.painter, *guard, theme::SANS_13_16_400, p[Role::warning], w - 160);
  // The root painter measures here because the sheet's window, and so its own painter, doesn't
  // exist yet.
  const Plan at = plan(cx.painter, cx.bench.rect, cx.bench.canvas, cx.bench.tab_row.y1 + 8, r,
                       warning ? std::optional(warning->size[1]) : std::nullopt, stages.size());
  controls::begin_front("import-sheet", at.card, ImGuiWindowFlags_NoScrollWithMouse);
  ImDrawList& list = *ImGui::GetWindowDrawList();
  // Passing false replaces the clip instead of narrowing it, so the card's elevation can be
  // painted beyond the window's edges. The matching pop has to come before End.
  list.PushClipRect({0, 0}, {io.DisplaySize.x, io.DisplaySize.y}, false);
  viewport::renderer::ImGuiPainter painter(list, *ImGui::GetFont(), 1.0f, p);
  auto actions = content(painter, at, r, stages, warning, p, cx.palette);
  list.PopClipRect();
  ImGui::End();
  // Drawing is finished with the old values, so another frame is asked for to show the result.
  if (!actions.empty()) cx.frame.repaint = true;
  // Queued after the last use of r, which refers into app and mustn't change under the drawing
  // code.
  for (auto& a : actions) app.queue_action(ac::Import{std::move(a)});
}

}  // namespace tarnel_fe::chrome::import
