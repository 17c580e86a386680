// The front end's tooltips: a card with a title, an optional explanation and an optional keycap, shown after
// the pointer has rested 0.4 s on a control, faded in over 0.2 s and placed beside the control on screen.
// Controls call `show` every frame after drawing; floating panels register their rectangles with `surface` so
// that controls behind them show none.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::status::tooltip {

using chrome::controls::Response;
using theme::Painter;

struct TipContent {
  std::string title{};
  // Empty for none.
  std::string explanation{};
  std::optional<std::string> key{};
};

inline constexpr double DWELL = 0.4;
inline constexpr double FADE = 0.2;
inline constexpr double GRACE = 0.6;

// The rest of the pointer on a control, kept from frame to frame.
struct Dwell {
  std::uint32_t id = 0;
  double start = 0;
  double closed = -std::numeric_limits<double>::infinity();
  std::uint32_t suppressed = 0;
  bool showing = false;
  // When the stored control last asked as a candidate, and in which pass; a control that stops asking has
  // been left then.
  double seen = 0;
  std::uint64_t seen_pass = 0;
};

// Rectangles registered by floating panels: this pass's and the previous pass's.
struct Surfaces {
  std::vector<layout::Rect> current{};
  std::vector<layout::Rect> previous{};
  std::uint64_t pass = 0;
};

// The state of the pointer that the control does not report.
struct Pointer {
  bool button_down = false;
  bool dragging = false;
};

// What one `show` call decided: the card's opacity when it is drawn, and a repaint asked after that many
// seconds (0: the next frame).
struct Decision {
  std::optional<float> opacity{};
  std::optional<double> repaint_in{};
};

// One control's turn: suppression by a click, candidacy, surfaces (the previous pass's list), the dwell and
// the fade, at `now` in pass `pass`.
Decision decide(Dwell& dwell, const Response& response, Pointer pointer, std::span<const layout::Rect> surfaces,
                double now, std::uint64_t pass);
// Registers a rectangle for pass `pass`; lists roll over as the passes advance.
void add_surface(Surfaces& surfaces, const layout::Rect& rect, std::uint64_t pass);
// The list tooltips of pass `pass` are judged against: the previous pass's.
std::span<const layout::Rect> judged_against(const Surfaces& surfaces, std::uint64_t pass);

// Shows, fades in or holds the tooltip of the control (through the current toolkit context); returns the
// response unchanged.
const Response& show(const Response& response, const TipContent& content, const theme::Palette& palette);
// Registers a rectangle of this frame on which tooltips may show.
void surface(ImGuiContext& ctx, const layout::Rect& rect);
// The repaint the tooltips asked for this frame, in seconds from now; none when they asked for none.
std::optional<double> repaint_in(ImGuiContext& ctx);
// The context's dwell state (a default one when none is kept).
Dwell dwell(ImGuiContext& ctx);

// A run of text in a type style wrapped at a width.
struct TextJob {
  std::string text{};
  theme::TypeStyle style{};
  theme::Rgba8 colour{};
  float wrap = 0;
};
TextJob text_job(std::string_view text, const theme::TypeStyle& style, theme::Rgba8 colour, float wrap);
// The job laid out with balanced breaks: a last row holding one word is re-wrapped at the narrowest width
// that keeps the row count.
theme::Galley balanced(Painter& painter, const TextJob& job);

// The card of a control's tooltip and where it lies in a window (content rectangle).
struct Card {
  layout::Rect card{};
  theme::Galley title{};
  std::optional<theme::Galley> explanation{};
  std::optional<layout::Rect> keycap{};
};
Card card_layout(Painter& painter, const layout::Rect& anchor, const TipContent& content, const theme::Palette& palette,
                 const layout::Rect& window);
// Paints a card on the painter at full opacity.
void paint_card(Painter& painter, const Card& card, const TipContent& content, const theme::Palette& palette);
// Paints the card on the toolkit's tooltip layer ("tn-tooltip"), clipped to the window's content, at the
// opacity (0 … 1).
void paint(ImGuiContext& ctx, const layout::Rect& anchor, const TipContent& content, const theme::Palette& palette,
           float opacity);

}  // namespace tarnel_fe::status::tooltip
