// The open-source notices sheet, and the sheet frame the about and design table sheets are drawn in: the
// veil over the window, the card with its title, its body and its foot with push buttons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::chrome::licences {

using theme::Painter;

// The notices text: the outside software the program is built from with its licence texts, then the
// material embedded in the program's own components.
std::string_view notices();

// Where a sheet lies in the window's content: min(width − 48, 720) wide, centred, 52 below the top and 24
// above the bottom.
layout::Rect sheet_rect(const layout::Rect& content);

struct Areas {
  layout::Rect body{};
  layout::Rect foot{};
};
// The sheet's frame: the scrim over the area, the card with its shadows and the title; where the body
// (20 in, 48 below the top to 52 above the bottom) and the foot (its last 52 points) go.
Areas sheet(Painter& painter, const layout::Rect& area, const layout::Rect& sheet, std::string_view title,
            const theme::Palette& palette);

// A push button of a sheet's foot.
struct FootButton {
  std::string salt{};
  std::string label{};
  std::string key{};
  bool accent = false;
};
struct FootClick {
  layout::Rect rect{};
  bool clicked = false;
};
// The button 28 high, centred in the foot, its right edge `right_inset` left of the foot's right.
FootClick foot_button(Painter& painter, const layout::Rect& foot, const FootButton& button, const theme::Palette& palette,
                      float right_inset);

// The text broken into display lines of at most max(per_line, 20) characters: at ", " or a space where it can,
// every further line of one text line starting with two spaces.
std::vector<std::string> fold(std::string_view text, std::size_t per_line);

// The folded lines the sheet keeps, the width in characters they were folded for, how often they were folded,
// and the rows laid out in the last frame.
struct Folded {
  std::size_t per_line = 0;
  std::vector<std::string> lines{};
  std::uint64_t folds = 0;
  std::size_t first_row = 0;
  std::size_t rows_laid = 0;
};
const Folded& folded(ImGuiContext& ctx);

// Draws the notices sheet while the application state has it open; Done queues the close.
void show(ImGuiContext& ctx, state::AppState& app);

}  // namespace tarnel_fe::chrome::licences
