// The inspector's field widgets: the pure helpers of its value fields, text layout jobs, the measured
// pieces of chips, wells, menus and the scrub display, and small painters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/inspector/expr.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::inspector::fields {

// Typed text for the assembly's value reader: trimmed, leading "=" dropped, "−", "×" and "÷" as ASCII.
std::string mate_text(std::string_view text);

struct Snapped {
  double value = 0;
  // The fine step the value was snapped to.
  double step = 0;
  friend bool operator==(const Snapped&, const Snapped&) = default;
};
// The value rounded (halves away from zero) to a whole number of the kind's fine step.
Snapped snap(expr::Kind kind, double value);

// ---- text layout ----

using Rgba8 = theme::Rgba8;
using Painter = viewport::renderer::Painter;

// One run of a layout job: text in a style and colour, on an optional background.
struct Section {
  std::string text;
  theme::TypeStyle style;
  Rgba8 colour;
  std::optional<Rgba8> background;
  friend bool operator==(const Section&, const Section&) = default;
};

// Runs of text with their wrapping: the width (none: no limit), at most `max_rows` rows (0: any number),
// whether rows may break anywhere, and the character that ends a cut text.
struct Job {
  std::vector<Section> sections;
  std::optional<float> width;
  std::size_t max_rows = 0;
  bool break_anywhere = false;
  std::string overflow;

  // The texts of the sections joined.
  std::string text() const;
};

// The names of a formula set apart, each first whole-word occurrence on `tint` in 12/16 ident 400.
Job text_job(std::string_view text, const theme::TypeStyle& style, Rgba8 colour, std::span<const std::string> names,
             Rgba8 tint);
// The value in 13/16 numeric 400 with the decimals of `expr::with_unit`: a length's unit after a no-break
// space in `second`, an angle's "°" in `main`, counts and numbers bare.
Job value_job(expr::Kind kind, Rgba8 main, Rgba8 second, double value);
// One line at most `width` wide (a negative width counts as 0), its cut end replaced by "…".
theme::Galley clipped(Painter& painter, std::string_view text, const theme::TypeStyle& style, Rgba8 colour,
                      float width);

// The laid-out text placed in the rectangle and painted in the colour: horizontal alignment in the low byte
// (0 left, 1 centre, 2 right), vertical in the next (0 top, 1 centre); the rectangle it covers.
layout::Rect paint_at(Painter& painter, const theme::Galley& text, const layout::Rect& rect, std::uint16_t align,
                      Rgba8 colour);

// ---- chips ----

// One picked item of a pick well; a lost one's label ends in " · lost".
struct WellChip {
  std::string label;
  bool removable = false;
  bool lost = false;
};

// Where `chip_lines` puts a chip: its x offset, its line and its width.
struct ChipPlace {
  float x = 0;
  std::uint32_t line = 0;
  float width = 0;
  friend bool operator==(const ChipPlace&, const ChipPlace&) = default;
};
// Chips left to right 4 apart, each its label in the well chip style + 23 (+ 19 removable), at most the
// width − 6; a chip past the width − 6 starts a line unless it is first on its own.
std::vector<ChipPlace> chip_lines(Painter& painter, std::span<const WellChip> chips, float width);

// The label of a chip shortened to fit `room`: a lost label keeps its " · lost" ("Face 1… · lost", then
// "lost"), another ends in "…".
std::string chip_label(Painter& painter, const WellChip& chip, float room);
// The first hint that fits the width (the last when none does).
std::string_view well_hint(Painter& painter, std::span<const std::string> hints, float width);

// ---- menus and the scrub display ----

// The option menu's width: the control's, or the widest option + 36 when that is wider (36 for none).
float menu_width(Painter& painter, std::span<const std::string> options, float control);
// Where the scrub display goes: `left` + 8 when the scrub has one, else ending 8 left of `reference`; its
// top the larger of `anchor` − 20 and `top_min`.
theme::V2 hud_place(std::optional<float> left, float width, float reference, float anchor, float top_min);

// ---- small painters ----

// Two open chevrons, up and down, on a 24-unit grid across the rectangle's width.
void updown(Painter& painter, const layout::Rect& rect, Rgba8 colour);
// The key-parameter star: five points at radius 5 (the first straight up) between inner ones at 2.25,
// centred at (x, y + 0.5).
void star_mark(Painter& painter, Rgba8 colour, float x, float y);
// The outline of `star_mark`, ten points.
std::array<theme::V2, 10> star_points(float x, float y);
// Two lines of 11/14 sans rich text, at least 14.
float caption_room(Painter& painter);

}  // namespace tarnel_fe::inspector::fields
