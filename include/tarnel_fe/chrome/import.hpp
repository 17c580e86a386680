// The STEP import sheet: the card over the assembly that shows a STEP file's name, unit, size, contents
// and check, and turns each of the user's choices into an import action.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/theme.hpp"

struct ImGuiContext;
namespace tarnel_fe::app {
struct Cx;
}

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
// A one-line text field; the new text when the user changed it this frame.
std::optional<std::string> field(const layout::Rect& rect, std::string_view id, const std::string& text,
                                 const theme::Palette& p);
void show(ImGuiContext& ctx, app::Cx& cx);

}  // namespace tarnel_fe::chrome::import
