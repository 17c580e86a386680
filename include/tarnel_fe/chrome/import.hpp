// The STEP import sheet: the card over the assembly that shows a STEP file's name, unit, size, contents
// and check, and turns each of the user's choices into an import action.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::chrome::import {

using state::asm_import::Importing;

// min(content width − 48, 560).
float card_width(float content_width);
// 322 (with a warning: its wrapped height + 360) + 28 per stage line + 123.
float card_height(std::optional<float> guard_height, std::size_t stages);
// "Millimetres (suggested)", "(from the file)" or "(chosen)".
std::string unit_text(const Importing& importing);
// The size in the unit in use, with "   (was …)" after a replaced unit.
std::string size_text(const Importing& importing);
// "1 part · 6 faces".
std::string contents(const Importing& importing);
// The stage lines, without later-build notes unless labs is on.
std::vector<state::asm_import::Stage> shown_stages(const Importing& importing, bool labs);
// Where the card's pieces lie, in points: row tops, the controls' rectangles.
struct Plan {
  layout::Rect card;
  // The margins and the value column.
  float left = 0, value = 0, right = 0;
  // The title's centre line.
  float title = 0;
  float name_row = 0, units_row = 0, size_row = 0, contents_row = 0, keep_row = 0, make_row = 0, vendor_row = 0;
  layout::Rect name;
  // With a warning: its top-left, wrapped to `warning_width`, and the two unit buttons under it.
  float warning_top = 0, warning_width = 0;
  std::optional<layout::Rect> suggested, keep_unit;
  // Without one: the "Change…" link.
  std::optional<layout::Rect> change;
  // The Keep and Make radios, and the note under the first.
  layout::Rect copy, note, link, buy, make;
  layout::Rect vendor, part_label, part_no;
  // The separator above the check, its heading's top, the running line's top, the track and the first stage line.
  float rule = 0, heading = 0, running = 0;
  layout::Rect track;
  float stages = 0;
  // The separator above the bottom row and the row's buttons.
  float foot_rule = 0;
  layout::Rect cancel, go;
};
// The card over `content` (the window's), centred over `centre` (between the side panels), `top` its top;
// `warning_height` the laid-out warning's height when there is one.
Plan plan(theme::Painter& painter, const layout::Rect& content, const layout::Rect& centre, float top,
          const Importing& importing, std::optional<float> warning_height, std::size_t stages);
// Draws the card in the current toolkit window and gives the import actions of this frame, in order made.
std::vector<state::asm_import::ImportAction> content(theme::Painter& painter, const Plan& at, const Importing& importing,
                                                     const std::vector<state::asm_import::Stage>& stages,
                                                     const std::optional<theme::Galley>& warning,
                                                     const theme::Palette& p,
                                                     const viewport::renderer::Palette& fields);
// A one-line text field; the new text when the user changed it this frame.
std::optional<std::string> field(const layout::Rect& rect, std::string_view id, const std::string& text,
                                 const theme::Palette& p);
void show(ImGuiContext& ctx, app::Cx& cx);

}  // namespace tarnel_fe::chrome::import
