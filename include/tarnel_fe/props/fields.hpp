// The inspector's field widgets: the pure helpers of its value fields, text layout jobs, the measured
// pieces of chips, wells, menus and the scrub display, and small painters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::props::fields {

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

// ---- rich text ----

using Palette = viewport::renderer::Palette;
using Response = chrome::controls::Response;

// One run of a laid-out text: its top-left corner (from the text's), its text, style and colour.
struct Run {
  theme::V2 at{0, 0};
  std::string text;
  theme::TypeStyle style;
  Rgba8 colour;
};

// The room a laid-out text leaves for a key cap: the key, the room's left edge and width, and the centre of
// its row (from the text's top-left).
struct KeyRoom {
  std::string key;
  float x = 0;
  float width = 0;
  float centre_y = 0;
};

// A text laid out in rows of runs, with the rooms of its key caps in reading order.
struct RichGalley {
  std::vector<Run> runs;
  std::vector<KeyRoom> keys;
  theme::V2 size{0, 0};
  std::size_t rows = 0;

  // The texts of the runs joined, in order.
  std::string text() const;
};

// One piece of a text to lay out: a run of text in a style and colour, or a key cap's key.
struct Piece {
  std::string text;
  theme::TypeStyle style;
  Rgba8 colour;
  bool key = false;
};

// Row modes of a laid-out text: any number of rows, one row cut anywhere, at most a given count.
enum class RowMode : std::uint8_t { Any = 0, One = 1, AtMost = 2 };

// The pieces wrapped between words at `width` (a word wider than the width stands alone on its row), rows
// broken at newlines; a text cut by the row mode ends in "…". A key cap takes the width of a small cap.
RichGalley lay_out(Painter& painter, std::span<const Piece> pieces, RowMode mode, std::size_t rows, float width);
// Rich text: "**" toggles bold (weight 600 in `bold`; other runs in the style's weight snapped to 400 … 700 and
// `normal`), "[[key]]" a key cap; a "[[" with no "]]" after it is dropped.
RichGalley rich(Painter& painter, std::string_view text, const theme::TypeStyle& style, Rgba8 normal, Rgba8 bold,
                RowMode mode, std::size_t rows, float width);
// Paints the runs with the text's top-left at `at`, then a small key cap in each key room.
void paint_rich(Painter& painter, const RichGalley& text, const Palette& palette, theme::V2 at);

// ---- field widgets ----

// Status chips: kinds in this order.
enum class ChipKind : std::uint8_t { Ok = 0, Under = 1, Plain = 2, Error = 3, Warning = 4 };
// A pill 18 high centred on `centre_y` from `left`: the text in 11/14 numeric 500 + 14 wide (+ 16 with the
// kind's icon); the rectangle.
layout::Rect chip(Painter& painter, ChipKind kind, std::string_view text, const Palette& palette, float left,
                  float centre_y);

// A row's caption, right-aligned and centred in the rectangle in 12/15 ident 400 (`ink` when strong), cut to
// leave room for the formula mark "ƒ" 3 left of it and the key star 8 left of that.
void label(Painter& painter, const layout::Rect& rect, std::string_view text, bool star, bool formula, bool strong,
           const Palette& palette);
// The same caption in given colours: the text in `ink`, the formula mark and the star in `muted`. Every
// caption of the card and its value fields is painted by it.
void caption(Painter& painter, const layout::Rect& rect, std::string_view text, bool star, bool formula, Rgba8 ink,
             Rgba8 muted);
// The text with its bold marks ("**") dropped.
std::string unmarked(std::string_view text);

// A key/value row: the label column's edges and the value's rectangle.
struct KvRow {
  float label_left = 0;
  float label_right = 0;
  layout::Rect value{};
};
// The value in 13/16 numeric 400 `ink`, then a no-break space and the unit in `ink_muted`, wrapped to `width`.
RichGalley kv_galley(Painter& painter, std::string_view value, std::optional<std::string_view> unit,
                     const Palette& palette, float width);
// The label over the label column (20 high) and the value: one row centred in the value's rectangle, more rows
// from 3 under its top; the rectangle the value takes.
layout::Rect kv(Painter& painter, const KvRow& row, std::string_view label_text, std::string_view value,
                std::optional<std::string_view> unit, const Palette& palette);

// An `accent` text with a "t-right" after it and the key's cap after that; the whole row takes clicks.
Response link(Painter& painter, const layout::Rect& row, std::string_view id, std::string_view text,
              std::optional<std::string_view> key, const Palette& palette);
// A 14-point check box and its text 8 after it; only an enabled box takes clicks.
Response check(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view text, bool checked,
               bool enabled, const Palette& palette);

// Samples of a radio option.
enum class Sample : std::uint8_t { Solid = 0, Hatched = 1, Stroke = 2, Outline = 3, None = 4 };
// A radio circle of radius 7, the 14 × 10 sample 8 after it, the text after both.
Response radio(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view text, Sample sample,
               bool chosen, const Palette& palette);

// A button of the card: an optional icon and the label, on (accent) or off, enabled or not.
struct Button {
  std::optional<std::string> icon;
  std::string label;
  bool on = false;
  bool enabled = true;
};
// Only an enabled button takes clicks; pressed, it is washed over.
Response ctl_button(Painter& painter, const layout::Rect& rect, std::string_view id, const Button& button,
                    const Palette& palette);
// A row of a list: its icon, the name, "· " + detail after it and the right-hand text; tinted while hovered.
Response list_row(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view icon,
                  std::string_view name, std::string_view detail, std::string_view right, const Palette& palette);
// The top highlight of a raised control: `sheen_tint` at the top edge, none from 60 % of the height.
void sheen(Painter& painter, const layout::Rect& rect, const Palette& palette, float radius);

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

// The picks of a slot as chips in a well (`armed`: the slot takes picks now), or the first hint that fits; the
// index of the chip whose remove button was clicked.
std::optional<std::size_t> well(Painter& painter, const layout::Rect& rect, std::string_view id,
                                std::span<const WellChip> chips, bool armed, std::span<const std::string> hints,
                                const Palette& palette);

// The option menu that drops from a control: a click on the control opens or closes it; the index of the
// option clicked this frame.
std::optional<std::size_t> menu(Painter& painter, const Response& control, std::span<const std::string> options,
                                std::optional<std::size_t> current, const Palette& palette);

// The action at a section header's right: its label and optional key.
struct HeaderAction {
  std::string label;
  std::optional<std::string> key;
};
struct HeaderClicks {
  // The header or its chevron: fold or unfold.
  bool header = false;
  bool action = false;
};
// A section's title in spaced capitals, its chevron ("t-right" when folded) and optional action.
HeaderClicks section_header(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view title,
                            const std::optional<HeaderAction>& action, bool folded, const Palette& palette);

// What the scrub display shows of a scrub: the field's label, the current value and kind, the scrub's note,
// the display's left x when the owner sets one, and the scrubbed field's y.
struct ScrubShown {
  std::string label;
  double value = 0;
  expr::Kind kind = expr::Kind::Length;
  std::optional<std::string> note;
  std::optional<float> left;
  float anchor = 0;
};
// The display's box: the value line in 13/16 numeric 600 and the kind's step line in 11/14 sans 400.
layout::Rect hud_box(Painter& painter, const ScrubShown& scrub, float reference_x, float top_min);
// The display in the tooltip layer, in an area of its own ("tn-insp-hud").
void hud(Painter& painter, const ScrubShown& scrub, const Palette& palette, float reference_x, float top_min);

// The line under a value field.
struct Note {
  std::string text;
  bool error = false;
  friend bool operator==(const Note&, const Note&) = default;
};
// How a field reads a typed text: its value and whether it is a formula, or a sentence.
using TextReader = std::function<std::expected<expr::Evaluated, std::string>(std::string_view)>;
// The line under a field: for the field's unfinished text (not blank, the parameter picker not showing) "= " and
// the value of a formula, or the sentence of a text that does not read; else the field's note.
std::optional<Note> under(std::optional<std::string_view> unfinished, bool picker, const TextReader& read,
                          expr::Kind kind, const std::optional<std::string>& note);

// ---- small painters ----

// A pop-up choice's box: raised and outlined, the label, the chevrons in their square (filled unless `plain`).
Response popup_box(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view text, bool plain,
                   const Palette& palette);
// The cross that removes a table row, with `tip` as its tooltip; clicked or activated by key.
bool remove_mark(Painter& painter, const layout::Rect& rect, std::string_view id, std::string_view tip,
                 const Palette& palette);
// A note in 11/14 numeric rich text (`error` when `alarm`) wrapped to the rectangle's width, 4 under it; its
// height + 4.
float field_note(Painter& painter, const layout::Rect& rect, std::string_view text, bool alarm,
                 const Palette& palette);
// The height `field_note` would take for a field's line from `left` to `right`: 0 without a line.
float field_extra(Painter& painter, const std::optional<Note>& line, float left, float right);


// Two open chevrons, up and down, on a 24-unit grid across the rectangle's width.
void updown(Painter& painter, const layout::Rect& rect, Rgba8 colour);
// The key-parameter star: five points at radius 5 (the first straight up) between inner ones at 2.25,
// centred at (x, y + 0.5).
void star_mark(Painter& painter, Rgba8 colour, float x, float y);
// The outline of `star_mark`, ten points.
std::array<theme::V2, 10> star_points(float x, float y);
// Two lines of 11/14 sans rich text, at least 14.
float caption_room(Painter& painter);

}  // namespace tarnel_fe::props::fields
