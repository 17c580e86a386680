// The value field: the one widget a number is typed into. Its description, its owner's memory between frames,
// what it reports, the names a formula may use, reading typed text, the Tab order, the box at rest with its
// step arrows, the editor with its parameter picker, and scrubbing a value by dragging its caption.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::props::fields {

// One row of the parameter picker: the name, its value as shown (may be empty), the key star.
struct PickerRow {
  std::string name;
  std::string value;
  bool key_mark = false;
  friend bool operator==(const PickerRow&, const PickerRow&) = default;
};

// The names a typed formula may use, and who reads typed text: the front model's parameters, a part design
// or an assembly, each borrowed for the frame.
struct Scope {
  struct List {
    std::span<const model::Param> params;
  };
  struct Part {
    const ombric_part::part::Part* part = nullptr;
  };
  struct Assembly {
    const ombric_assembly::assembly::Assembly* assembly = nullptr;
    // The mates the value is typed for (those being edited), which its formula may not follow.
    std::span<const std::uint64_t> mates;
  };
  std::variant<List, Part, Assembly> of;

  // The scope's names: the list's in order, a part's in stored order, an assembly's own then its designs'.
  static std::vector<std::string> names(const Scope& scope);
  // The candidates whose lower-case name holds `typed` in lower case, in the scope's order.
  static std::vector<PickerRow> matching(const Scope& scope, std::string_view typed);
};

// A reading of typed text: the value and whether the text was a formula.
struct Reading {
  double value = 0;
  bool formula = false;
  friend bool operator==(const Reading&, const Reading&) = default;
};

// What a field shows and accepts.
struct ValueSpec {
  std::string key;
  std::string label;
  std::optional<std::string> note;
  std::optional<std::string> scrub_note;
  // The formula that drives the value now: shown instead of it, no scrubbing, no step arrows.
  std::optional<std::string> formula;
  // Names that already follow this value; a formula typed here may use none of them.
  std::vector<std::string> dependents;
  // Lengths in the document's unit, angles in degrees.
  double value = 0;
  std::optional<std::string> own_name;
  bool key_mark = false;
  bool read_only = false;
  bool primary = false;
  expr::Kind kind = expr::Kind::Length;

  // The typed text read in the scope, or the sentence why it cannot be.
  static std::expected<Reading, std::string> evaluate(const ValueSpec& spec, std::string_view text,
                                                      const Scope& scope);
};

// The formula a commit keeps with its value; none for a plain number or a formula of numbers only.
std::optional<std::string> binding(std::string_view text, bool is_formula, const Scope& scope, expr::Kind kind);

// The field open for typing.
struct Edit {
  std::string key;
  std::string text;
  // The value when the edit began; what Escape puts back.
  double start = 0;
  // The picker's highlighted row.
  std::uint32_t pick = 0;
  // On the next frame: select the whole text (else the cursor goes to its end); take the keyboard focus.
  bool select_all = false;
  bool focus = false;
  friend bool operator==(const Edit&, const Edit&) = default;
};

// A drag on a caption in progress.
struct Scrub {
  std::string key;
  std::string label;
  std::optional<std::string> note;
  double start = 0;
  double value = 0;
  std::int64_t steps = 0;
  // Signed horizontal travel so far, points.
  float travel = 0;
  float anchor = 0;
  // The travel reached the dead zone once; Escape was pressed during the drag.
  bool moved = false;
  bool cancelled = false;
  expr::Kind kind = expr::Kind::Length;
};

// A control drawn this frame: its key, caption rectangle and box rectangle.
struct Control {
  std::string key;
  layout::Rect caption;
  layout::Rect box;
};

// The fields' memory between frames; each owner keeps one.
struct FieldMem {
  std::optional<Edit> edit;
  std::optional<Scrub> scrub;
  // The keys drawn on the owner's previous frame, in order (the Tab order), and those drawn so far.
  std::vector<std::string> last_keys;
  std::vector<std::string> keys;
  // The key of a field that opens for typing when next drawn.
  std::optional<std::string> focus_next;
  std::vector<Control> controls;
  std::optional<std::string> prompt;

  // Opens `key` for typing with the text; replaces any open edit and asks for the keyboard focus.
  static void begin(FieldMem& fields, std::string_view key, std::string text, bool select_all, double start);
};

// What a field reports in a frame.
struct Live {
  double value = 0;
  friend bool operator==(const Live&, const Live&) = default;
};
struct Commit {
  std::optional<std::string> text;
  double value = 0;
  double before = 0;
  // Made with ⌘⏎: the owner also finishes the open command.
  bool finish = false;
  friend bool operator==(const Commit&, const Commit&) = default;
};
struct Refused {
  // A live preview had moved the value away from the field's value.
  bool changed = false;
  double before = 0;
  std::string message;
  friend bool operator==(const Refused&, const Refused&) = default;
};
using FieldOut = std::variant<Live, Commit, Refused>;

// Opens the field when `focus_next` names it (a read-only field leaves the target pending).
void take_tab(const ValueSpec& spec, FieldMem& fields);
// The Tab rule: the field after (or, with `back`, before) `key` in `last_keys`; none when missing or alone.
std::optional<std::string> tab_target(std::span<const std::string> last_keys, std::string_view key, bool back);
// The text a field opens with: its formula, else its value with 6 decimals.
std::string open_text(const ValueSpec& spec);
// One step of the kind: ⇧ the large one (which wins), ⌥ the fine one, else the normal one.
double step_of(expr::Kind kind, bool shift, bool alt);
// The value on the kind's fine grid, halves away from zero.
double on_grid(expr::Kind kind, double value);

// What a field's frame draws with: the painter, the key router's side of the toolkit, and the toolkit's
// current window (the toolkit's context is the current one).
struct Ui {
  theme::Painter& painter;
  keys::Gui& gui;
};

// The caption rectangle and the box's left, top and right; the box is 24 points tall.
struct Cells {
  layout::Rect caption;
  float left = 0;
  float top = 0;
  float right = 0;
};

inline constexpr float FIELD_HEIGHT = 24;

std::optional<FieldOut> value_field(Ui& ui, const layout::Rect& row, const Cells& cells, const ValueSpec& spec,
                                    const Scope& scope, FieldMem& fields, const theme::Palette& palette);
// The same field in a table cell: no caption, no scrubbing, no line under it.
std::optional<FieldOut> cell_field(Ui& ui, const layout::Rect& cell, const ValueSpec& spec, const Scope& scope,
                                   FieldMem& fields, const theme::Palette& palette);

// The box of a field not open for typing: the value or the formula, step arrows, a click opens it.
std::optional<FieldOut> rest_box(Ui& ui, const layout::Rect& rect, const ValueSpec& spec, bool caption_hot,
                                 const Scope& scope, FieldMem& fields, const theme::Palette& palette);
// The box of the field open for typing.
std::optional<FieldOut> editor(Ui& ui, const layout::Rect& rect, const ValueSpec& spec, const Scope& scope,
                               FieldMem& fields, const theme::Palette& palette);

// The editor's type style: numeric for digits, a sign and a point, or a number ending in the kind's unit with
// no letter in it (30°); mono for everything else (formulas, lengths typed with their unit letters).
theme::TypeStyle editor_style(std::string_view text, expr::Kind kind);

// The reading of an open field's text shown under it, or its note: the text and whether it is an error.
struct UnderLine {
  std::string text;
  bool error = false;
  friend bool operator==(const UnderLine&, const UnderLine&) = default;
};
std::optional<UnderLine> line_under(const ValueSpec& spec, const FieldMem& fields, const Scope& scope);

// ---- the parameter picker ----

struct Picker {
  // Where the chosen name goes, and the part of it typed so far.
  std::size_t start = 0;
  std::string typed;
  std::vector<PickerRow> rows;
  friend bool operator==(const Picker&, const Picker&) = default;
};

// Whether the text calls for a parameter name, and the rows that match.
std::optional<Picker> picker_open(std::string_view text, const Scope& scope);

// ---- scrubbing ----

struct ScrubSense {
  bool caption_hot = false;
  std::optional<FieldOut> out;
};
// The drag handle over the caption, and one frame of its scrub.
ScrubSense scrub_handle(Ui& ui, const layout::Rect& rect, const ValueSpec& spec, FieldMem& fields, float anchor);
// One frame of a scrub given the handle's state: a drag began, the button was released, the horizontal drag.
struct DragSense {
  bool began = false;
  bool released = false;
  bool dragging = false;
  float dx = 0;
};
std::optional<FieldOut> scrub_step(Ui& ui, const DragSense& drag, const ValueSpec& spec, FieldMem& fields,
                                   float anchor);
// "Depth 20 mm · **⇧** steps 10 · **⌥** steps 0.1 · **esc** puts it back".
std::string scrub_prompt(const Scrub& scrub);

// ---- small painters ----

// A framed one-line text box: the error outline, or the plain one with the focus ring; the text rectangle.
layout::Rect field_box(theme::Painter& painter, const layout::Rect& rect, bool invalid, bool focused,
                       const theme::Palette& palette);
// What the toolkit says of a clickable value box this frame.
struct BoxResponse {
  bool hovered = false;
  bool clicked = false;
};
// A value box that opens something when clicked.
BoxResponse param_value(Ui& ui, const layout::Rect& rect, std::string_view id, std::string_view text, bool selected,
                        const theme::Palette& palette);

}  // namespace tarnel_fe::props::fields
