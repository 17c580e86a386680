// The editor's own panels: the value dialog, the grid panel with its typed spacings, the dimension list,
// and what a press on them runs.
#include "ombric_sketch/editor/panels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/numtext.hpp"
#include "base/utf8.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/tool.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Constraint;
using model::Vec2;

// Lays out the editor's own buttons afresh for the current state and runs what a press hits.
// `panel_current` chooses the grid panel, else the value dialog, else the side panel with the
// dimension list, and both `panel_buttons` and `panel_press` go through it, so what is listed and
// what is hit agree. A button carries either a host command or a panel action. A typed spacing
// lives in `grid_entry`: an action opens it, `insert_grid_text` fills it, and `commit_grid_value`
// stores the result or puts the entry back.
constexpr std::size_t GRID_TEXT_LIMIT = 128;
// Counted in characters, whereas the text limit above is in bytes.
constexpr std::size_t GRID_LABEL_CHARS = 26;
// Spacing limits in mm, both inclusive.
constexpr double GRID_MIN = 1e-6;
constexpr double GRID_MAX = 1e6;
constexpr double LIST_TOP = 706.0;
constexpr double LIST_ROW = 32.0;
constexpr double LIST_BOTTOM = 68.0;
// The wheel area begins 27 px above the first row.
constexpr double LIST_WHEEL_Y = 679.0;

// Digits and ".-+eE*/() mmcintfradeg°": numbers, arithmetic and the unit words mm, cm, in, ft, rad, deg.
bool grid_accepts(char32_t c) {
  if (c >= U'0' && c <= U'9') return true;
  // Characters are checked one at a time, not as words, so "tin" passes here and is left to the
  // evaluation on commit.
  constexpr std::u32string_view extra = U".-+eE*/() mmcintfradeg\u00b0";
  return extra.find(c) != std::u32string_view::npos;
}

bool grid_text_accepted(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<base::Utf8Char> c = base::utf8_decode(text, at);
    // One malformed or unlisted character rejects the whole text; an empty text is accepted.
    if (!c || !grid_accepts(c->cp)) return false;
    at += c->length;
  }
  return true;
}

// The last `count` characters of a UTF-8 text, cut where a character starts.
std::string_view grid_tail(std::string_view text, std::size_t count) {
  std::size_t at = text.size();
  for (std::size_t seen = 0; at > 0 && seen < count; ++seen) {
    // Steps back one byte, then on past continuation bytes. For "5°" and one character it passes
    // the second byte of the degree sign and stops on its first.
    --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U) --at;
  }
  // A text with fewer characters than `count` is returned whole.
  return text.substr(at);
}

// "  K" for a shortcut that is one plain character, upper case; empty otherwise. With `letters_only`
// only a letter counts.
std::string shortcut_suffix(const std::optional<host::Shortcut>& key, bool letters_only) {
  // A key with any of these modifiers gives no suffix, as the suffix could not show the modifier.
  if (!key || key->key >= host::Shortcut::NONE || key->shift || key->command || key->option) return {};
  char32_t c = key->key;
  // Only ASCII letters are raised: 'g' becomes "  G", while '1' stays and is dropped when only
  // letters count.
  if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  if (letters_only && (c < U'A' || c > U'Z')) return {};
  std::string out = "  ";
  base::utf8_append(out, c);
  return out;
}

// NaN and infinity fail as well as values outside the limits.
bool grid_spacing_valid(double v) { return std::isfinite(v) && v >= GRID_MIN && v <= GRID_MAX; }

// The range sentence for the first spacing of the pair out of range; none when both are fine.
std::optional<std::string> grid_range_problem(double spacing, double snap) {
  // When both are out of range, only the grid spacing is named.
  const char* name = !grid_spacing_valid(spacing) ? "Grid spacing" : !grid_spacing_valid(snap) ? "Snap spacing" : nullptr;
  if (name == nullptr) return std::nullopt;
  return std::string(name) + " must be between " + base::display(GRID_MIN) + " and " + base::display(GRID_MAX) + " mm";
}

Button panel_button(std::string label, std::variant<host::Command, PanelAction> action, double x, double y,
                    double width, double height, bool checked = false, bool enabled = true) {
  return Button{std::move(label), std::move(action), x, y, width, height, checked, enabled};
}

host::Command panel_host(host::Command::Kind kind) { return host::Command{std::move(kind)}; }
PanelAction panel_act(PanelAction::Kind kind) { return PanelAction{kind}; }

// How many list rows fit on a canvas this high.
std::size_t list_rows_shown(double height) {
  // The `max` keeps a low canvas from giving a negative count. At height 900 there are 126 px
  // left, so 3 whole rows fit.
  const double rows = std::floor(std::max((height - LIST_BOTTOM - LIST_TOP) / LIST_ROW, 0.0));
  // Checked before the cast, since converting NaN or infinity to an integer is undefined.
  return std::isfinite(rows) ? static_cast<std::size_t>(rows) : 0;
}

}  // namespace

std::vector<Button> Editor::value_dialog_buttons() const {
  // Centres a 380 by 210 dialog: on a 1280 by 800 canvas its corner is (450, 295) and the buttons
  // sit at y 443.
  const double cx = (canvas.x - 380.0) / 2.0;
  const double cy = (canvas.y - 210.0) / 2.0;
  const double y = cy + 148.0;
  std::vector<Button> out;
  out.push_back(panel_button("Apply / Enter", panel_host({host::Command::CommitValue{}}), cx + 20.0, y, 104.0, 34.0, true));
  out.push_back(panel_button("Driven", panel_host({host::Command::KeepValue{}}), cx + 138.0, y, 104.0, 34.0));
  out.push_back(panel_button("Cancel / Esc", panel_host({host::Command::CancelValue{}}), cx + 256.0, y, 104.0, 34.0));
  return out;
}

std::vector<Button> Editor::grid_panel_buttons() const {
  const double gx = (canvas.x - 440.0) / 2.0;
  const double gy = (canvas.y - 450.0) / 2.0;
  // While a spacing is being typed, only its own field, Apply and Cancel stay enabled;
  // `panel_press` passes over the rest.
  const bool typing = grid_entry.has_value();
  // The order matters: a row's index becomes the `Toggle` flag, and `run_panel_action` switches on
  // that number.
  const std::array<std::pair<const char*, bool>, 4> flags = {{{"Show grid", grid.show_grid},
                                                               {"Show axes", grid.show_axes},
                                                               {"Snap to grid", grid_snap},
                                                               {"Adaptive display", grid.adaptive}}};
  std::vector<Button> out;
  for (std::size_t n = 0; n < flags.size(); ++n) {
    const auto& [name, on] = flags[n];
    std::string label = std::string(on ? "\u2713" : "\u25cb") + "  " + name;
    // Index 2 is the snap row, the one whose setting has a host command with a shortcut to show.
    if (n == 2) label += shortcut_suffix(host::Command{host::Command::GridSnap{}}.shortcut(), true);
    out.push_back(panel_button(std::move(label), panel_act(PanelAction::Toggle{static_cast<std::uint8_t>(n)}),
                               gx + 18.0, gy + 62.0 + 42.0 * static_cast<double>(n), 404.0, 30.0, false, !typing));
  }
  // The grid spacing comes first, the snap spacing 42 px below it.
  for (const bool snap : {false, true}) {
    const bool typed = typing && grid_entry->snap == snap;
    std::string label;
    if (typed) {
      // Shows the end of a long text, where typing happens. The bar appears only once the entry is
      // no longer fresh, that is, when typing appends instead of replacing.
      label = std::string(grid_tail(grid_entry->text, GRID_LABEL_CHARS));
      if (!grid_entry->fresh) label += " |";
    } else {
      label = base::display(snap ? grid.snap_spacing : grid.spacing) + " mm";
    }
    // The field being typed stays enabled, and pressing it starts the entry again from the stored
    // spacing.
    out.push_back(panel_button(std::move(label), panel_act(PanelAction::EditSpacing{snap}), gx + 168.0,
                               gy + (snap ? 272.0 : 230.0), 254.0, 30.0, typed, !typing || typed));
  }
  const double y = gy + 384.0;
  // The same two places hold Apply and Cancel during typing, and Reset and Done otherwise.
  if (typing) {
    out.push_back(panel_button("Apply / Enter", panel_act(PanelAction::ApplySpacing{}), gx + 18.0, y, 190.0, 30.0));
    out.push_back(panel_button("Cancel / Esc", panel_act(PanelAction::CancelSpacing{}), gx + 216.0, y, 188.0, 30.0));
  } else {
    out.push_back(panel_button("Reset defaults", panel_act(PanelAction::ResetGrid{}), gx + 18.0, y, 190.0, 30.0));
    out.push_back(panel_button("Done / Esc", panel_act(PanelAction::Done{}), gx + 216.0, y, 188.0, 30.0));
  }
  return out;
}

namespace {

// The list rows with the given constraint's row checked.
std::vector<Button> panel_list_rows(const Editor& e, std::optional<std::uint64_t> highlighted) {
  const model::Sketch& sketch = e.sketch;
  const std::uint64_t list_scroll = e.list_scroll;
  // The panel keeps to the right edge, but never starts left of the canvas when that is narrower
  // than the panel.
  const double left = std::max(e.canvas.x - PANEL_SIDE, 0.0) + 18.0;
  const std::size_t shown = list_rows_shown(e.canvas.y);
  std::vector<Button> out;
  std::size_t index = 0;
  std::size_t row = 0;
  for (const auto& [id, c] : sketch.constraints) {
    // `list_scroll` counts constraints, not pixels: with scroll 2 and room for 3 rows, the third
    // to fifth constraints appear.
    if (index++ < list_scroll) continue;
    if (row >= shown) break;
    std::string label = std::string(c.name()) + "  ";
    if (c.is_dimension()) {
      const bool angle = c.as<Constraint::Angle>() != nullptr;
      label += display_value(angle, dimension_value(c), e.dimension_unit);
      if (angle) label += "\u00b0";
    } else {
      // Relations have no value to show, so the id tells rows of the same kind apart.
      label += "#" + std::to_string(id);
    }
    const double y = LIST_TOP + LIST_ROW * static_cast<double>(row);
    // With no highlighted constraint the comparison is false for each row, so none is checked.
    out.push_back(panel_button(std::move(label), panel_host({host::Command::EditConstraint{id}}), left, y, 216.0,
                               30.0, highlighted == id));
    out.push_back(panel_button("\u00d7", panel_host({host::Command::RemoveConstraint{id}}), left + 220.0, y, 28.0, 30.0));
    ++row;
  }
  return out;
}

// The first tool of each family; one button stands for the whole family.
constexpr std::array<Tool, 9> SIDE_FAMILY_HEADS{Tool::Line,   Tool::Rectangle, Tool::Circle,
                                                Tool::CenterpointArc, Tool::StraightSlot, Tool::Ellipse,
                                                Tool::Spline, Tool::Move,      Tool::SmartDimension};

// The head of the tool's family; none for a tool that stands alone.
std::optional<Tool> side_family_head(Tool tool) {
  for (const Tool head : SIDE_FAMILY_HEADS) {
    // Follows `next_in_family` from each head until it comes round again. This ends only if the
    // steps lead back to the head, so keep every family a closed cycle.
    Tool t = head;
    do {
      if (t == tool) return head;
      t = next_in_family(t);
    } while (t != head);
  }
  return std::nullopt;
}

const Tool* side_tool_of(const host::Control& c) {
  // The pointer refers into the control, so it must not outlive it.
  const auto* chosen = std::get_if<host::Command::Tool>(&c.command.kind);
  return chosen != nullptr ? &chosen->tool : nullptr;
}

std::string side_label(const host::Control& c) { return c.label + shortcut_suffix(c.shortcut, false); }

// The side panel: the controls by group, one button per tool family, and "Grid..." after Fit.
std::vector<Button> panel_side(const Editor& e) {
  using C = host::Command;
  // Kept in a local because `current` below points into it.
  const std::vector<host::Control> controls = e.controls();
  const double right = std::max(e.canvas.x - PANEL_SIDE, 0.0) + 18.0;
  // One counter per group 0 to 5; the check on `c.group` keeps the index inside the array.
  std::array<std::size_t, 6> placed{};
  // Groups 1 and 2 share this running x, so they form one row in the order the controls arrive.
  double cursor = 20.0;
  std::vector<Button> out;
  out.reserve(controls.size() + 1);
  for (const host::Control& c : controls) {
    if (c.group > 5) continue;
    std::string label = side_label(c);
    C command = c.command;
    bool checked = c.active;
    bool enabled = c.enabled;
    if (const Tool* chosen = side_tool_of(c)) {
      const std::optional<Tool> head = side_family_head(*chosen);
      // Other members of a family get no button of their own; the head's button stands for them.
      if (head && *head != *chosen) continue;
      // The current tool's family shows the current tool; a press picks the next one.
      if (head && side_family_head(e.tool) == head && next_in_family(e.tool) != e.tool) {
        // Label, shortcut and enabled state come from the current tool's own control, or from the
        // head's when the list has none for it.
        const host::Control* current = &c;
        if (e.tool != *chosen) {
          const auto found = std::ranges::find_if(controls, [&](const host::Control& k) {
            const Tool* t = side_tool_of(k);
            return t != nullptr && *t == e.tool;
          });
          if (found != controls.end()) current = &*found;
        }
        label = side_label(*current) + " >";
        // In a family A, B, C with B current, the button reads "B >" and a press picks C; after C
        // it comes round to A.
        command = C{C::Tool{next_in_family(e.tool)}};
        checked = true;
        enabled = current->enabled;
      }
    }
    // Counted only for controls that get a button, so skipped family members leave no gaps.
    const std::size_t k = placed[c.group]++;
    double x = 0.0;
    double y = 0.0;
    double width = 119.0;
    switch (c.group) {
      case 0:
        // Steps of 74 px with buttons 66 wide leave 8 px between them; the third starts at 278.
        x = 130.0 + 74.0 * static_cast<double>(k);
        y = 14.0;
        width = 66.0;
        break;
      case 1:
      case 2: {
        const bool undo = command == C{C::Undo{}};
        const bool redo = command == C{C::Redo{}};
        const bool fit = command == C{C::Fit{}};
        width = undo || redo ? 58.0 : fit ? 56.0 : 66.0;
        // Sets Undo apart from the button before it.
        if (undo) cursor += 14.0;
        x = cursor;
        y = 58.0;
        cursor += width + 8.0;
        // Fit is pushed here so that "Grid..." directly follows it in the row. The `continue` is
        // needed, or the push after the switch would add a second button from moved-from values.
        if (fit) {
          out.push_back(Button{std::move(label), std::move(command), x, y, width, 30.0, checked, enabled});
          out.push_back(panel_button("Grid...", panel_act(PanelAction::OpenGrid{}), cursor, y, 86.0, 30.0,
                                     e.grid_snap));
          cursor += 86.0 + 8.0;
          continue;
        }
        break;
      }
      case 3:
        x = right + 129.0 * static_cast<double>(k);
        y = 174.0;
        break;
      case 4:
        // Two columns filled left to right: k = 5 goes in the right column of the third row, at y
        // 350.
        x = right + (k % 2 == 0 ? 0.0 : 129.0);
        y = 278.0 + 36.0 * static_cast<double>(k / 2);
        break;
      default:
        // Only group 5 arrives here, as 0 to 4 have their own cases and higher ones were skipped.
        if (command == C{C::CycleBadges{}}) {
          x = right + 129.0;
          y = 672.0;
        } else {
          x = right;
          y = 238.0;
          width = 248.0;
        }
        break;
    }
    out.push_back(Button{std::move(label), std::move(command), x, y, width, 30.0, checked, enabled});
  }
  return out;
}

// The buttons of the current state; the list rows unchecked when `checked` is false, for a hit test.
std::vector<Button> panel_current(const Editor& e, bool checked) {
  // The grid panel wins over the value dialog, and either one replaces the side panel, whose
  // buttons then cannot be hit.
  if (e.grid_panel) return e.grid_panel_buttons();
  if (e.value_edit) return e.value_dialog_buttons();
  std::vector<Button> out = panel_side(e);
  std::vector<Button> rows = panel_list_rows(e, checked ? e.highlighted_constraint() : std::nullopt);
  out.insert(out.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  return out;
}

}  // namespace

std::vector<Button> Editor::dimension_list_buttons() const { return panel_list_rows(*this, highlighted_constraint()); }

std::vector<Button> Editor::panel_buttons() const { return panel_current(*this, true); }

bool Editor::panel_press(Vec2 at) {
  // False tells the caller that no button took the press.
  if (!panels) return false;
  // Which row is highlighted changes no rectangle.
  const std::vector<Button> buttons = panel_current(*this, false);
  // The first enabled button under the point wins; a press on a disabled one counts as a miss.
  const auto hit = std::ranges::find_if(buttons, [&](const Button& b) { return b.enabled && b.contains(at); });
  if (hit == buttons.end()) return false;
  // The action is read from the local button list, so it stays valid while the command changes the
  // state the list was built from.
  if (const auto* host_command = std::get_if<host::Command>(&hit->action)) {
    command(*host_command);
  } else {
    run_panel_action(std::get<PanelAction>(hit->action));
  }
  return true;
}

void Editor::run_panel_action(const PanelAction& action) {
  using A = PanelAction;
  if (std::holds_alternative<A::OpenGrid>(action.kind)) {
    // A gesture in progress is dropped before the panel opens over it.
    cancel_gesture();
    grid_panel = true;
    status = "Grid preferences affect this view; Snap to grid places points on it.";
  } else if (const auto* toggle = std::get_if<A::Toggle>(&action.kind)) {
    // No flag changes while a stored spacing is out of range; the status names the spacing
    // instead.
    if (const auto problem = grid_range_problem(grid.spacing, grid.snap_spacing)) {
      status = *problem;
      return;
    }
    switch (toggle->flag) {
      case 0: grid.show_grid = !grid.show_grid; break;
      case 1: grid.show_axes = !grid.show_axes; break;
      case 2:
        grid_snap = !grid_snap;
        // `grid_snap` and `grid.snap_to_grid` hold the same choice and are set together here, on
        // reset and on commit. Change one only with the other.
        grid.snap_to_grid = grid_snap;
        break;
      case 3: grid.adaptive = !grid.adaptive; break;
      default: break;
    }
  } else if (const auto* spacing = std::get_if<A::EditSpacing>(&action.kind)) {
    // The last field marks the entry fresh, so the first text typed replaces the shown spacing.
    grid_entry = GridEntry{base::display(spacing->snap ? grid.snap_spacing : grid.spacing), spacing->snap, true};
    status = "Type spacing in mm, cm or in; arithmetic is supported.";
  } else if (std::holds_alternative<A::ApplySpacing>(action.kind)) {
    commit_grid_value();
  } else if (std::holds_alternative<A::CancelSpacing>(action.kind)) {
    grid_entry.reset();
  } else if (std::holds_alternative<A::Done>(action.kind)) {
    // Leaving the panel discards an unfinished entry without storing it.
    grid_entry.reset();
    grid_panel = false;
  } else if (std::holds_alternative<A::ResetGrid>(action.kind)) {
    grid = grid::GridSettings{};
    // Snapping is switched off explicitly, whatever the default settings hold, so both copies
    // agree.
    grid_snap = false;
    grid.snap_to_grid = false;
    grid_entry.reset();
    status = "Default grid settings restored.";
  }
}

void Editor::insert_grid_text(std::string_view text) {
  // Text with a character outside the allowed set is ignored whole, with no status.
  if (!grid_entry || !grid_text_accepted(text)) return;
  GridEntry& entry = *grid_entry;
  // A fresh entry's text is about to be replaced, so it does not count towards the limit. A total
  // of 128 bytes is accepted, 129 refused with the entry unchanged.
  const std::size_t kept = entry.fresh ? 0 : entry.text.size();
  if (kept + text.size() > GRID_TEXT_LIMIT) {
    status = "Spacing expression is too long.";
    return;
  }
  if (entry.fresh) {
    entry.text.assign(text);
    entry.fresh = false;
  } else {
    entry.text.append(text);
  }
}

void Editor::commit_grid_value() {
  if (!grid_entry) return;
  // The entry is taken out first and put back on either failure, so the typed text stays for
  // correction; only success leaves it closed.
  GridEntry entry = std::move(*grid_entry);
  grid_entry.reset();
  // Finds no parameter, so a name in the expression has no value here.
  const value::ParameterLookup none = [](std::string_view) -> std::optional<double> { return std::nullopt; };
  const std::expected<double, std::string> read = value::evaluate(entry.text, value::DimensionKind::Length, none);
  if (!read) {
    status = read.error();
    grid_entry = std::move(entry);
    return;
  }
  // Only the spacing being edited takes the new value, but both are checked: a snap entry of 5
  // tests the stored grid spacing together with 5.
  const double spacing = entry.snap ? grid.spacing : *read;
  const double snap = entry.snap ? *read : grid.snap_spacing;
  if (const auto problem = grid_range_problem(spacing, snap)) {
    status = *problem;
    grid_entry = std::move(entry);
    return;
  }
  // Reached only after both checks, so a failed commit leaves the settings as they were.
  grid.spacing = spacing;
  grid.snap_spacing = snap;
  grid.snap_to_grid = grid_snap;
  status = "Grid preferences updated. Sketch geometry is unchanged.";
}

bool Editor::dimension_list_wheel(Vec2 at, double delta) {
  // Only the strip from the list heading down, within the side panel, takes the wheel. Written
  // negated so that a NaN position is not taken.
  if (!(at.y > LIST_WHEEL_Y && at.x >= std::max(canvas.x - PANEL_SIDE, 0.0))) return false;
  const std::uint64_t n = sketch.constraints.size();
  // Avoids the unsigned wrap of 0 - 1 when there are no constraints.
  const std::uint64_t last = n > 0 ? n - 1 : 0;
  if (delta > 0.0) {
    // A positive delta moves towards the start of the list and stops at 0.
    if (list_scroll > 0) --list_scroll;
  } else {
    ++list_scroll;
  }
  // Keeps at least the last constraint in view: with 5 constraints the scroll ends at 4. It also
  // pulls back a scroll left too far after constraints were removed.
  list_scroll = std::min(list_scroll, last);
  return true;
}

}  // namespace ombric_sketch::editor
