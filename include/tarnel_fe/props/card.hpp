// The inspector card: the floating card at the right of the canvas (at the bottom of narrow windows) that
// describes the armed command or the selection. Each frame it takes a panel of titled sections of rows from
// its builders, draws them, applies what the rows did and keeps its memory in the toolkit's per-widget memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/props/act.hpp"
#include "tarnel_fe/props/design_key.hpp"
#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/props/fields/value.hpp"
#include "tarnel_fe/props/rows.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::props {

// One titled group of rows; its folded state is kept under "collapsed:" + `key`.
struct Section {
  struct HeaderAction {
    std::string label;
    std::string_view icon;
    Act act;
  };
  std::string title;
  // The title in lower case.
  std::string key;
  std::vector<Row> rows;
  std::optional<std::uint64_t> count;
  // Shown after the count (never without one).
  std::optional<std::string_view> note;
  std::optional<HeaderAction> action;

  static Section new_(std::string title, std::vector<Row> rows);
  // The section with its header action set, replacing any earlier one.
  static Section with_action(Section section, std::string label, std::string_view icon, Act act);
};

// The head of a panel: its title, a one-line rich-text hint and an optional chip.
struct Subject {
  std::string title;
  std::string hint;
  std::optional<std::pair<fields::ChipKind, std::string>> chip;
};

// What the card shows for one command or subject.
struct Panel {
  Subject subject;
  std::string_view icon;
  // The title in `error` (a broken feature, a failed command).
  bool alarm = false;
  std::vector<Section> sections;
};

// The open `AddParam` row: open (or open with a field to focus next), the field, the texts, an error.
struct NewParam {
  bool focus = false;
  std::uint8_t field = 0;
  std::string name;
  std::string value;
  std::optional<std::string> error;
};

// A parameter value being typed.
struct ParamEdit {
  std::string name;
  std::string text;
  std::optional<std::string> error;
  bool fresh = false;
};

// The card's memory between frames, under "tn-inspector-mem".
struct Mem {
  std::optional<NewParam> new_param;
  // The design subject panel with the key it was built for (its builder keeps it).
  std::optional<std::pair<design::Key, Panel>> design_panel;
  fields::FieldMem fields;
  std::string command_key;
  std::string table_filter;
  std::optional<ParamEdit> param_edit;
  std::optional<std::string> new_config_name;
  // The one-line edits of the rows: (what the edit started from, the typed text).
  std::optional<std::pair<std::string, std::string>> config_rename, name_edit, text_edit;
  std::optional<std::string> digits;
  std::optional<std::pair<std::string, double>> typed_size;
  // What each parameter of the front tab's model drives.
  table::DrivesCache drives;
  std::optional<float> body_height;
  // Local choices and folds; keys beginning "cmd:" belong to the armed command.
  std::map<std::string, std::uint64_t> choices;
  std::set<std::string> folded;

  static Mem load(ImGuiContext& ctx);
  static void store(Mem mem, ImGuiContext& ctx);
};

// ---- the card ----

// The per-frame entry, in the panel pass after the navigator.
void card(app::Cx& cx, keys::Gui& gui);
// The card's rectangle as the card stored it this frame or last; none while it is hidden.
std::optional<layout::Rect> card_rect(ImGuiContext& ctx);
// Fills and paints the card's inside; true when its close button was used.
bool show(keys::Gui& gui, const layout::Rect& rect, app::Cx& cx, Mem& mem, bool closable);
// Carries out one Act; `hover` marks an item hovered for the frame.
void apply(Act act, app::Cx& cx, Mem& mem);
void apply(Act act, state::AppState& app, Mem& mem,
           const std::function<void(const ombric_core::selection::item::Item&)>& hover);
// Ends the edit and the scrub whose field was not drawn this frame and rolls the drawn keys into the Tab
// order; true when the fields want another frame (a focus to take, a selection to make).
bool finish_fields(Mem& mem);

// Draws the panel's sections from `top` between `left` and `right` (headers, rules and rows), appending the
// Acts fired; the content height.
float draw_sections(RowUi& ui, const Panel& panel, float left, float right, float top, Mem& mem,
                    std::vector<Act>& acts);

// ---- the card's pure steps ----

// "<front tab>:<verb>@<arming time>", the time as its shortest round-trip decimal; empty with nothing armed.
std::string command_key(const state::AppState& app);
// Drops the "cmd:" choices and folds when the key changed, and keeps the new key.
void new_command_key(Mem& mem, std::string key);

// The actions that bring the front tab's formula-bound values up to date: its parameters' (clamped to their
// range), then the armed command's typed values'.
std::vector<state::action::Action> live_formulas(const state::AppState& app);

// The parameters a formula for `name` must not use: `name`, then every parameter whose formula follows it,
// directly or through others, in the order found.
std::vector<std::string> blocked(std::span<const model::Param> params, std::string_view name);
// For each parameter, whether its formula follows itself, directly or through others.
std::vector<bool> on_loops(std::span<const model::Param> params);

// Where the card goes in a canvas of a window width class: its left, right, top and bottom edges (the card
// hangs from the top, or stands on the bottom in class 0).
struct Place {
  float left = 0, right = 0, top = 0, bottom = 0;
  bool from_bottom = false;
};
Place place(const layout::Rect& canvas, std::uint8_t width_class);
// The card's rectangle for the content height of the last frame (none yet: the whole height).
layout::Rect sized(const Place& place, std::optional<float> body_height);

// "Title · 3 shown": the title, its count and the note after the count.
std::string header_label(const Section& section);
// The label column's width for a section's widest label G in a width W, with or without a key column.
float label_column(float width, float widest, bool keys);
// The hint shortened word by word to one line of `width` (bold runs kept closed, "…" at the end); the hint
// itself when it fits or has one word, none when no shortened form fits.
std::optional<std::string> short_hint(fields::Painter& painter, std::string_view hint, float width);

// The panel of the open 3D sketch, from what the 3D sketch mode reports.
struct Sketch3Report {
  std::string title;
  std::string hint;
  std::array<std::string, 3> planes;
  std::size_t plane = 0;
  // The offered verbs: name, verb code, flag.
  struct Verb {
    std::string name;
    std::uint8_t code = 0;
    bool flag = false;
  };
  std::vector<Verb> verbs;
  std::string holds;
  std::size_t dimensions = 0;
  std::int64_t freedom = 0;
  std::optional<std::vector<std::string>> problems;
  std::string path;
};
Panel sketch3_panel(const std::optional<Sketch3Report>& report);

// ---- the builders the card asks, until their subsystems land each answering an empty panel ----

// The selection's panel.
Panel subject_panel(state::AppState& app, Mem& mem);
// The armed command's form.
Panel form_panel(state::AppState& app, Mem& mem);
// What the 3D sketch mode reports of the open 3D sketch.
std::optional<Sketch3Report> sketch3_report(const state::AppState& app);
// An Insert, or a mate being proposed, in progress in the front tab.
bool insert_here(const state::AppState& app);
bool mating_here(const state::AppState& app);
// Why the feature of the front design is broken, in the feature panel's words.
std::optional<std::string> broken_why(const state::AppState& app, std::uint64_t feature);
// The problem the open assembly's facts keep for its one selected part or mate.
std::optional<std::string> asm_problem(const state::AppState& app);

}  // namespace tarnel_fe::props
