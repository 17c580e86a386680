// The sheet frame, its foot buttons, folding the notices text into display lines, and the notices sheet.
#include "tarnel_fe/chrome/licences.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::chrome::licences {

namespace data {
// The notices bytes are viewed as text, folded to the width of the sheet and shown in a scrolled
// list that lays out only the rows in view. The folded lines are kept per ImGui context and made
// again only when the number of characters per line changes, so scrolling does not repeat the
// folding. show() does nothing while the sheet's flag is off, and the Done button closes it
// through a queued action. sheet() and foot_button() hold nothing of the notices and work from
// their arguments alone.
std::span<const std::uint8_t> notices_text();
}

namespace {

using theme::Role;

// Folding counts characters, not widths, so the style must be monospaced for the lines to fit.
constexpr theme::TypeStyle ROW_STYLE = theme::MONO_12_16_400;
constexpr float ROW_HEIGHT = 16.0f;

// One text line folded onto `out`; `cuts` is scratch space for its character boundaries.
void fold_line(std::string_view line, std::size_t w, std::vector<std::size_t>& cuts, std::vector<std::string>& out) {
  // Afterwards character k spans the bytes from cuts[k] to cuts[k + 1]; the line's end is added as
  // a last boundary for that reason.
  cuts.clear();
  for (std::size_t i = 0; i < line.size();) {
    cuts.push_back(i);
    const auto c = base::utf8_decode(line, i);
    // A byte that does not decode counts as one character, so the loop always moves on.
    i += c ? c->length : 1;
  }
  cuts.push_back(line.size());
  const std::size_t count = cuts.size() - 1;
  // The characters [from, …) remain; `ch(k)` is the byte of the k-th character after `from` (ASCII tests only).
  std::size_t from = 0;
  bool first = true;
  // Takes character indexes, not bytes. Every piece after the first is indented by two spaces,
  // which is why the limit for those is `w - 2`.
  const auto emit = [&](std::size_t a, std::size_t b) {
    std::string s = first ? std::string() : std::string("  ");
    s += base::trim_end(line.substr(cuts[a], cuts[b] - cuts[a]));
    out.push_back(std::move(s));
    first = false;
  };
  // The one-byte test keeps part of a longer character from being taken for ASCII.
  const auto is = [&](std::size_t k, char c) { return k < count && cuts[k + 1] - cuts[k] == 1 && line[cuts[k]] == c; };
  while (count - from > (first ? w : w - 2)) {
    const std::size_t limit = first ? w : w - 2;
    // 0 means no break found yet. A comma pair wins over any plain space, even one nearer the
    // limit. With a limit of 20, a comma at 19 and a space at 20 cut after 21 characters, and
    // trimming the space brings the piece back to 20.
    std::size_t cut = 0;
    // After the comma-and-space pair nearest the limit (its space may be the character just past it).
    for (std::size_t k = limit; k >= 1 && cut == 0; --k)
      if (is(from + k, ' ') && is(from + k - 1, ',')) cut = k + 1;
    // After the last space at or before the character just past the limit.
    for (std::size_t k = limit + 1; k-- > 0 && cut == 0;)
      if (is(from + k, ' ')) cut = k + 1;
    // A word longer than the limit is split in the middle; `cut` is thus never 0 and the loop
    // ends.
    if (cut == 0) cut = limit;
    emit(from, from + cut);
    from += cut;
  }
  // Runs for an empty line too, which keeps blank lines in the text.
  emit(from, count);
}

struct SheetMemory {
  Folded folded;
};

SheetMemory& sheet_memory(ImGuiContext& ctx) { return memory::kept<SheetMemory>(ctx); }

}  // namespace

std::string_view notices() {
  const std::span<const std::uint8_t> bytes = data::notices_text();
  // A view of the data without a copy; the length comes from the span, so no terminator is needed.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

layout::Rect sheet_rect(const layout::Rect& content) {
  // Leaves 24 at each side up to a width of 720: content 1000 wide gives 720 starting at 140, and
  // 600 wide gives 552 starting at 24.
  const float w = std::min(content.width() - 48.0f, 720.0f);
  const float x0 = (content.x0 + content.x1 - w) / 2;
  return {x0, content.y0 + 52.0f, x0 + w, content.y1 - 24.0f};
}

Areas sheet(Painter& painter, const layout::Rect& area, const layout::Rect& s, std::string_view title,
            const theme::Palette& p) {
  // Painted first, so that it dims the content but not the sheet.
  painter.fill_rect(area, 0.0f, p[Role::scrim]);
  theme::paint_elevation(painter, s, p.elevation(4), 16.0f);
  painter.fill_rect(s, 16.0f, p[Role::card]);
  theme::galley(painter, title, theme::SANS_15_20_600, p[Role::text]).paint(painter, {s.x0 + 20.0f, s.y0 + 20.0f});
  // The body ends where the foot begins, 52 above the sheet's bottom; the foot reaches down to the
  // edge.
  return {{s.x0 + 20.0f, s.y0 + 48.0f, s.x1 - 20.0f, s.y1 - 52.0f}, {s.x0 + 20.0f, s.y1 - 52.0f, s.x1 - 20.0f, s.y1}};
}

FootClick foot_button(Painter& painter, const layout::Rect& foot, const FootButton& b, const theme::Palette& p,
                      float right_inset) {
  const std::optional<std::string_view> key = b.key.empty() ? std::nullopt : std::optional<std::string_view>(b.key);
  const controls::Size size = controls::push_width(painter, b.label, key);
  const float right = foot.x1 - right_inset, mid = (foot.y0 + foot.y1) / 2;
  FootClick out;
  out.rect = {right - size.width, mid - 14.0f, right, mid + 14.0f};
  const controls::Response r = controls::push_button(painter, out.rect, b.salt, b.label, key, b.accent, std::nullopt, p);
  // Letting go of the left button over this one also counts as a click. The context is tested
  // first because ImGui's input calls need one.
  out.clicked = r.clicked || (r.hovered && ImGui::GetCurrentContext() != nullptr && ImGui::IsMouseReleased(0));
  return out;
}

std::vector<std::string> fold(std::string_view text, std::size_t per_line) {
  // The floor of 20 keeps `w - 2` in fold_line from wrapping round.
  const std::size_t w = std::max<std::size_t>(per_line, 20);
  std::vector<std::string> out;
  std::vector<std::size_t> cuts;
  std::size_t at = 0;
  // `<=` lets an empty text give one empty line. "a\n\nb\n" gives "a", "" and "b".
  while (at <= text.size()) {
    std::size_t nl = text.find('\n', at);
    const bool last = nl == std::string_view::npos;
    if (last) nl = text.size();
    std::string_view line = text.substr(at, nl - at);
    // A carriage return is dropped here only where a line feed follows it.
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A final line feed ends the last line; it starts none.
    if (last && line.empty() && at > 0) break;
    fold_line(line, w, cuts, out);
    if (last) break;
    at = nl + 1;
  }
  return out;
}

const Folded& folded(ImGuiContext& ctx) { return sheet_memory(ctx).folded; }

void show(ImGuiContext& ctx, state::AppState& app) {
  if (!app.ui.licences_sheet) return;
  ImGui::SetCurrentContext(&ctx);
  const theme::Palette& p = theme::dark_now() ? theme::DARK : theme::LIGHT;
  const layout::Rect content = controls::begin_layer("licences", 0);
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  const layout::Rect s = sheet_rect(content);
  status::tooltip::surface(ctx, s);
  const Areas areas = sheet(painter, content, s, "Third-party Licences", p);
  // Characters per line, and the lines folded for that many.
  Folded& f = sheet_memory(ctx).folded;
  const float em = painter.text_size("M", ROW_STYLE)[0];
  // A body 680 wide with characters 7 wide gives 97; a font that measures zero falls back to 20
  // rather than dividing by it.
  const std::size_t per_line =
      em > 0.0f ? static_cast<std::size_t>(std::max(0.0f, std::floor(areas.body.width() / em))) : 20;
  // The text never changes, so the width is the only thing to compare; `folds == 0` forces the
  // first folding whatever `per_line` starts as.
  if (f.per_line != per_line || f.folds == 0) {
    f.lines = fold(notices(), per_line);
    f.per_line = per_line;
    ++f.folds;
  }
  // The rows in view, in a scrolled area filling the body.
  ImGui::SetCursorScreenPos({areas.body.x0, areas.body.y0});
  ImGui::BeginChild("licences-text", {areas.body.width(), areas.body.height()}, false, ImGuiWindowFlags_NoBackground);
  {
    // The child window has a draw list of its own, so the rows need a second painter to be clipped
    // and scrolled with it.
    viewport::renderer::ImGuiPainter rows(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
    // Must equal what each Dummy moves the cursor by, its height plus the item spacing, or the
    // clipper would pick the wrong rows.
    const float pitch = ROW_HEIGHT + ImGui::GetStyle().ItemSpacing.y;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(f.lines.size()), pitch);
    f.rows_laid = 0;
    bool first = true;
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Holds the row's place even when the line is empty, since painting text does not move the
        // cursor.
        ImGui::Dummy({areas.body.width() - ImGui::GetStyle().ScrollbarSize, ROW_HEIGHT});
        const std::string& line = f.lines[static_cast<std::size_t>(i)];
        if (!line.empty()) rows.text(at.x, at.y, line, ROW_STYLE, p[Role::text_muted]);
        if (first) f.first_row = static_cast<std::size_t>(i);
        first = false;
        ++f.rows_laid;
      }
    }
    clipper.End();
  }
  ImGui::EndChild();
  // Comes after EndChild, so the button belongs to the layer and stays put while the text scrolls.
  const FootClick done = foot_button(painter, areas.foot, {"licences-done", "Done", "\u23ce", false}, p, 0.0f);
  ImGui::End();
  if (done.clicked) app.queue_action(state::action::CloseOverlay{});
}

}  // namespace tarnel_fe::chrome::licences
