// The row renderer of the inspector card: one row laid out, painted and hit-tested in one call, its
// gestures turned into Acts; the list rows, the grid's remove marks and the one-line text box it shares.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/white_space.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/rows.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/widgets.hpp"
#include "fields/look.hpp"
#include "param_rows.hpp"

namespace tarnel_fe::props {

namespace ac = state::action;
namespace look = fields::look;
using fields::Response;

namespace {

// The menu box's text, a stacked menu's label, a check's label, the label column and the formula mark are the
// field widgets' own styles.
constexpr const theme::TypeStyle& ROW_MENU_TEXT = look::BODY;
constexpr const theme::TypeStyle& ROW_STACKED_LABEL = look::LABEL;
constexpr const theme::TypeStyle& ROW_CHECK_LABEL = look::SMALL;
constexpr const theme::TypeStyle& ROW_LABEL = look::LABEL;
constexpr const theme::TypeStyle& ROW_FORMULA_MARK = look::MARK;
constexpr theme::TypeStyle ROW_PARAGRAPH{13, 18, 400, theme::Face::Sans};
constexpr theme::TypeStyle ROW_NOTES{11, 14, 400, theme::Face::Sans};
constexpr theme::TypeStyle ROW_KEY_CAP{10, 12, 600, theme::Face::Numeric};

// False when there is no ImGui context or no current window. The ImGui calls that need a window
// are guarded by it, so a row can still be laid out and painted without one.
bool row_in_window() { return ImGui::GetCurrentContext() != nullptr && ImGui::GetCurrentContext()->CurrentWindow; }

// The row's widgets take their ids under the row's.
struct RowIdScope {
  // The number of PushID calls the destructor has to undo. It stays 0 outside a window, so PopID
  // is not called there either.
  int pushed = 0;
  explicit RowIdScope(std::string_view id) {
    if (row_in_window()) {
      ImGui::PushID(id.data(), id.data() + id.size());
      pushed = 1;
    }
  }
  // Two levels, the word and then the index, so that repeated widgets with the same inner id stay
  // apart. Option 1 of a radio row gets its ids under "radio", then 1.
  RowIdScope(std::string_view word, std::size_t index) {
    if (row_in_window()) {
      ImGui::PushID(word.data(), word.data() + word.size());
      ImGui::PushID(static_cast<int>(index));
      pushed = 2;
    }
  }
  // Pops exactly what was pushed. ImGui needs its id stack balanced within a window, and an early
  // return from the enclosing block still passes through here.
  ~RowIdScope() {
    for (; pushed > 0; --pushed) ImGui::PopID();
  }
  // A copy would pop the same ids a second time.
  RowIdScope(const RowIdScope&) = delete;
  RowIdScope& operator=(const RowIdScope&) = delete;
};

// Records where a control landed under the key "word:text", for example "check:Visible". Entries
// are appended without looking for an equal key, so two rows with the same word and label give two
// entries.
void row_control(Mem& mem, std::string_view word, std::string_view text, const layout::Rect& rect) {
  std::string key;
  key.reserve(word.size() + 1 + text.size());
  key.append(word).append(":").append(text);
  mem.fields.controls.push_back({std::move(key), rect, rect});
}

void row_fire(std::vector<Act>& acts, const Act& act) { acts.push_back(act); }

// The key hint in the key column, centred on `centre_y`.
void row_key_hint(RowUi& ui, const Columns& c, std::optional<std::string_view> key, std::optional<std::string_view> fkey,
                  float centre_y) {
  // The key decides whether a hint is shown at all: a row with only an fkey shows nothing. The
  // fkey replaces the key's text only when the settings are in FKeys mode.
  if (!c.keys || !key) return;
  const bool f = ui.app.settings.keys == commands::KeysMode::FKeys && fkey.has_value();
  const std::string_view text = f ? *fkey : *key;
  const float w = look::width(ui.ui.painter, text, ROW_KEY_CAP);
  // The cap is the text plus 6, but at least 16 wide: text 6 wide gives 16, text 20 wide gives 26.
  // Half of it is taken off below, so the cap's right edge stays 8 inside the column whatever its
  // width.
  const float cap = std::max(w + 6, 16.0f);
  widgets::keycap_min(ui.ui.painter, {std::string(text), {}}, widgets::CapKind::Small, look::theme_of(ui.palette),
                      c.right - 8 - cap / 2, centre_y, 16);
}

void row_label(RowUi& ui, const Columns& c, std::string_view text, float top, float bottom) {
  fields::label(ui.ui.painter, {c.left, top, c.left + c.label_width, bottom}, text, false, false, false, ui.palette);
}

// Passed to the InputText callback through UserData. It lives on typed_box's stack for one
// InputText call, so nothing may keep a pointer to it.
struct RowBoxCall {
  bool to_end = false;
};

// With CallbackAlways, ImGui calls this while the box is active. It acts once per call object,
// because to_end is cleared after the caret has moved.
int row_box_callback(ImGuiInputTextCallbackData* data) {
  auto* call = static_cast<RowBoxCall*>(data->UserData);
  if (call == nullptr || data->EventFlag != ImGuiInputTextFlags_CallbackAlways || !call->to_end) return 0;
  // Equal selection ends mean that nothing is selected, so the next typed character is appended
  // instead of replacing the text.
  data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
  call->to_end = false;
  return 0;
}

fields::KvRow kv_cells(const Columns& c, float top, float bottom) {
  return {c.left, c.left + c.label_width, {c.value_left(), top, c.right, bottom}};
}

// ---- the kinds ----

float draw_field(RowUi& ui, const Row::Field& f, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  // The target decides which names a formula in the field can use; see row_scope.
  const fields::Scope scope = row_scope(ui.app, f.target);
  const layout::Rect label{c.left, top, c.left + c.label_width, top + 24};
  const fields::Cells cells{label, c.value_left(), top, c.value_right()};
  std::optional<fields::Note> note;
  // The note is asked for before value_field handles this frame's input, because the height of the
  // row, which value_field is given, depends on it.
  if (auto line = fields::line_under(f.spec, mem.fields, scope)) note = fields::Note{line->text, line->error};
  // The note may run on to c.right, under the key column, while the value box itself stops at
  // value_right.
  const float extra = fields::field_extra(ui.ui.painter, note, c.value_left(), c.right);
  const layout::Rect row{c.left, top, c.right, top + 24 + extra};
  // The field reports a result only when there is something to apply. value_act then ties that
  // result to this row's target.
  if (auto out = fields::value_field(ui.ui, row, cells, f.spec, scope, mem.fields, look::theme_of(ui.palette)))
    row_fire(acts, value_act(f.target, *out));
  return top + 24 + extra;
}

float draw_menu(RowUi& ui, const Row::Menu& m, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  const float column = c.value_right() - c.value_left();
  // The label moves above the box when the shown text plus 32 is wider than the value column. In a
  // column of 120, text 90 wide needs 122 and is stacked; text 88 wide needs exactly 120 and stays
  // beside its label.
  const bool stacked = look::width(ui.ui.painter, m.shown, ROW_MENU_TEXT) + 32 > column;
  layout::Rect box;
  float bottom = 0;
  if (stacked) {
    look::text_at(ui.ui.painter, m.label, ROW_STACKED_LABEL, look::ink(ui.palette.ink_muted), c.left, top + 7.5f);
    // Stacked, the box starts at the row's left edge and so gains the label column's width. The
    // row is then 43 high instead of 24.
    box = {c.left, top + 19, c.value_right(), top + 43};
    bottom = top + 43;
  } else {
    row_label(ui, c, m.label, top, top + 24);
    box = {c.value_left(), top, c.value_right(), top + 24};
    bottom = top + 24;
  }
  row_control(mem, "popup", m.label, box);
  const Response r = fields::popup_box(ui.ui.painter, box, "popup", m.shown, m.plain, ui.palette);
  // A chosen index past the end of the options is treated as no choice, so the menu is not handed
  // an index it has no option for.
  const std::optional<std::size_t> current =
      m.chosen && *m.chosen < m.options.size() ? m.chosen : std::optional<std::size_t>{};
  // Options and acts are parallel lists: the picked option's index selects the act. act_at covers
  // an act list shorter than the option list.
  if (auto picked = fields::menu(ui.ui.painter, r, m.options, current, ui.palette)) row_fire(acts, act_at(m.acts, *picked));
  // Centred on the box and not on the row: a stacked menu has its hint at top + 31, a plain one at
  // top + 12.
  row_key_hint(ui, c, m.key, m.fkey, (box.y0 + box.y1) / 2);
  return bottom;
}

float draw_button(RowUi& ui, const Row::Button& b, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  layout::Rect box{c.left, top, c.value_right(), top + 24};
  // Without a label the button fills the label column too, and its caption stands in for the label
  // in the recorded control key.
  if (!b.label.empty()) {
    row_label(ui, c, b.label, top, top + 24);
    box.x0 = c.value_left();
  }
  row_control(mem, "button", b.label.empty() ? b.caption : b.label, box);
  fields::Button look_of;
  if (b.icon) look_of.icon = std::string(*b.icon);
  look_of.label = b.caption;
  look_of.on = b.on;
  look_of.enabled = b.enabled;
  const Response r = fields::ctl_button(ui.ui.painter, box, "button", look_of, ui.palette);
  // The enabled flag is tested here as well as given to the widget, so a disabled button cannot
  // queue its act whatever the response says.
  if (b.enabled && r.clicked) row_fire(acts, b.act);
  row_key_hint(ui, c, b.key, b.fkey, top + 12);
  return top + 24;
}

// Each line of chips takes 22, with 4 between lines and 6 in all for the edges: one line gives 28,
// two give 54, three give 80. An empty well is as high as one line, so it does not grow when the
// first chip arrives.
float well_height(std::size_t lines) {
  if (lines == 0) return 28;
  const float n = float(lines);
  return std::max(22 * n + 6 + 4 * (n - 1), 28.0f);
}

// Line numbers start at 0, so the count is the highest one plus 1. The width has to be the one the
// well is drawn with, or the height would not match the chips' wrapping.
std::size_t chip_line_count(fields::Painter& painter, std::span<const fields::WellChip> chips, float width) {
  if (chips.empty()) return 0;
  const auto places = fields::chip_lines(painter, chips, width);
  std::uint32_t most = 0;
  for (const auto& p : places) most = std::max(most, p.line);
  return places.empty() ? 0 : std::size_t(most) + 1;
}

// Draws both wells and slots. A null `slot` gives a plain well, where only the chips' remove marks
// act; otherwise a click on the box also queues the slot's act.
float draw_well(RowUi& ui, std::string_view word, const std::string& label, std::span<const fields::WellChip> chips,
                std::span<const Act> removes, std::span<const std::string_view> hints, bool active, const Act* slot,
                const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  const float column = c.value_right() - c.value_left();
  const float bottom = top + well_height(chip_line_count(ui.ui.painter, chips, column));
  row_label(ui, c, label, top, bottom);
  const layout::Rect box{c.value_left(), top, c.value_right(), bottom};
  row_control(mem, word, label, box);
  Response clicked_slot{};
  if (slot != nullptr) {
    clicked_slot = chrome::controls::interact(box, "slot");
    if (clicked_slot.hovered && row_in_window()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  // The buffer is kept between calls so that its storage is reused. assign replaces the whole
  // contents, so no hints of the row drawn before it remain.
  thread_local std::vector<std::string> hint_texts;
  hint_texts.assign(hints.begin(), hints.end());
  const auto removed = fields::well(ui.ui.painter, box, word, chips, active, hint_texts, ui.palette);
  // A chip's remove mark lies inside the slot's box, so one click can count for both. The removal
  // wins and the slot's act is not queued.
  if (removed) row_fire(acts, act_at(removes, *removed));
  else if (slot != nullptr && clicked_slot.clicked) row_fire(acts, *slot);
  return bottom;
}

// A rich-text note under an option: the height it moves the option's bottom down.
float option_note(RowUi& ui, const Opt& o, const Columns& c, float line_bottom) {
  // A missing note and an empty one both take no height.
  if (!o.note || o.note->empty()) return 0;
  const float x = c.value_left() + 22;
  const fields::RichGalley g = fields::rich(ui.ui.painter, *o.note, ROW_NOTES, look::ink(ui.palette.ink_muted),
                                            look::ink(ui.palette.ink), fields::RowMode::Any, 0, c.right - x);
  fields::paint_rich(ui.ui.painter, g, ui.palette, {x, line_bottom + 2});
  // At least 14 for the text plus the 2 of gap above it, so a note of one 14-high line moves the
  // option's bottom down by 16.
  return std::max(g.size[1], 14.0f) + 2;
}

float draw_radio(RowUi& ui, const Row::Radio& r, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  // With no options nothing is drawn, not even the label, and the row has no height.
  if (r.options.empty()) return top;
  // If even one option can carry a note, room for a caption is held back. Without this the rows
  // below would jump when the notes shown change.
  const bool any_note = std::ranges::any_of(r.options, [](const Opt& o) { return o.note.has_value(); });
  const float reserved = any_note ? fields::caption_room(ui.ui.painter) + 2 : 0.0f;
  float y = top;
  float moved = 0;
  for (std::size_t i = 0; i < r.options.size(); ++i) {
    const Opt& o = r.options[i];
    if (i > 0) y += 8;
    const layout::Rect line{c.value_left(), y, c.value_right(), y + 24};
    // The label belongs to the group, so it stands beside the first option only.
    if (i == 0) row_label(ui, c, r.label, y, y + 24);
    row_control(mem, "radio", o.label, line);
    Response resp;
    {
      // All options use the widget id "option"; the index in the scope is what tells them apart.
      RowIdScope scope("radio", i);
      resp = fields::radio(ui.ui.painter, line, "option", o.label, o.sample, o.selected, ui.palette);
    }
    // The selected option is not excluded: clicking it queues its act again.
    if (resp.clicked) row_fire(acts, o.act);
    row_key_hint(ui, c, o.key, o.fkey, y + 12);
    const float note = option_note(ui, o, c, y + 24);
    // Adds up the height the notes really took, to be set against the reserved room at the end.
    moved += note;
    y += 24 + note;
  }
  // Only the unused part of the reserve is added. With 30 reserved and notes that took 16, 14 is
  // added; notes that took 40 add nothing, and the row simply grows.
  return y + (any_note ? std::max(reserved - moved, 0.0f) : 0.0f);
}

// An option that turns into a text box while its name is edited. It has an edit mode only if
// `rename` holds the name to change.
float draw_choice(RowUi& ui, const Row::Choice& ch, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  const Opt& o = ch.option;
  const layout::Rect line{c.value_left(), top, c.value_right(), top + 24};
  row_control(mem, "radio", o.label, line);
  if (!ch.rename || !ch.renaming) {
    // Drops typed text left over from an earlier edit of this same name, so the next rename starts
    // from the current name. An edit of another row's name is left alone.
    if (ch.rename && mem.config_rename && mem.config_rename->first == *ch.rename) mem.config_rename.reset();
    const Response resp = fields::radio(ui.ui.painter, line, "choice", o.label, o.sample, o.selected, ui.palette);
    if (resp.clicked) row_fire(acts, o.act);
    if (ch.rename && row_in_window()) {
      // The same press may also have selected the option above; in that case the option's own act
      // comes first in the list.
      if (resp.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
        row_fire(acts, Act::app(ac::EditConfigName{*ch.rename}));
      // BeginPopupContextItem tests the last item given to ImGui, so no other item may come
      // between the radio and this call. An id of 0 means there is no item to attach the menu to.
      if (resp.id != 0 && ImGui::BeginPopupContextItem("choice-menu")) {
        if (ImGui::MenuItem("Rename\u2026")) row_fire(acts, Act::app(ac::EditConfigName{*ch.rename}));
        ImGui::EndPopup();
      }
    }
  } else {
    bool fresh = false;
    // The pair holds the name being changed and the text typed so far. It is made on the first
    // frame of the edit, and only that frame is fresh, so the keyboard is taken once and not on
    // each frame.
    if (!mem.config_rename || mem.config_rename->first != *ch.rename) {
      mem.config_rename = std::pair{*ch.rename, *ch.rename};
      fresh = true;
    }
    const BoxOut out = typed_box(ui, line, "rename", mem.config_rename->second, false, fresh);
    if (out.lost) {
      // The text is moved out before the reset, which destroys the buffer it lives in.
      std::string typed = std::move(mem.config_rename->second);
      mem.config_rename.reset();
      // Losing the keyboard ends the edit in either case. Escape sends an empty EditConfigName;
      // any other way out sends the text as a rename, even if it was not changed.
      if (keys::esc_pressed(ui.ui.gui)) row_fire(acts, Act::app(ac::EditConfigName{std::nullopt}));
      else row_fire(acts, Act::app(ac::RenameConfig{*ch.rename, std::move(typed)}));
    }
  }
  return top + 24 + option_note(ui, o, c, top + 24);
}

float draw_check(RowUi& ui, const Row::Check& k, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  row_label(ui, c, k.label, top, top + 24);
  const layout::Rect box{c.value_left(), top, c.value_right(), top + 24};
  row_control(mem, "check", k.label, box);
  const Response r = fields::check(ui.ui.painter, box, "check", k.note, k.on, k.enabled, ui.palette);
  // The label is a second click target with its own id, so a click on the text works like a click
  // on the box.
  const Response l = chrome::controls::interact({c.left, top, c.left + c.label_width, top + 24}, "check-label");
  // The full label is shown as a tooltip only when it is wider than its column.
  if (l.hovered && look::width(ui.ui.painter, k.label, ROW_CHECK_LABEL) > c.label_width)
    status::tooltip::show(l, {k.label, {}, std::nullopt}, look::theme_of(ui.palette));
  if (k.enabled && (r.clicked || l.clicked)) row_fire(acts, k.act);
  row_key_hint(ui, c, k.key, k.fkey, top + 12);
  return top + 24;
}

// The value is laid out once here just to learn its height, and `kv` then paints it into the
// resulting cells.
float draw_kv(RowUi& ui, const Row::Kv& k, const Columns& c, float top) {
  const std::optional<std::string_view> unit = k.unit ? std::optional<std::string_view>(*k.unit) : std::nullopt;
  const fields::RichGalley g =
      fields::kv_galley(ui.ui.painter, k.value, unit, ui.palette, c.right - (c.left + c.label_width + 8));
  // One line gives a fixed height of 20. More lines give the text's own height plus 6, so a value
  // 36 high makes a row of 42.
  const float bottom = g.rows <= 1 ? top + 20 : top + g.size[1] + 6;
  fields::kv(ui.ui.painter, kv_cells(c, top, bottom), k.key, k.value, unit, ui.palette);
  return bottom;
}

// A paragraph uses the full width from c.left to c.right, across the label and key columns.
float draw_text(RowUi& ui, std::string_view text, const Columns& c, float top) {
  const fields::RichGalley g = fields::rich(ui.ui.painter, text, ROW_PARAGRAPH, look::ink(ui.palette.ink_muted),
                                            look::ink(ui.palette.ink), fields::RowMode::Any, 0, c.right - c.left);
  fields::paint_rich(ui.ui.painter, g, ui.palette, {c.left, top});
  return top + g.size[1];
}

// Serves two targets: a dimension being renamed, which takes the keyboard at once, and a part's
// name, which waits to be clicked.
float draw_name(RowUi& ui, const Row::Name& n, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  row_label(ui, c, n.label, top, top + 24);
  const layout::Rect box{c.value_left(), top, c.value_right(), top + 24};
  row_control(mem, "name", n.name, box);
  const bool renaming = std::holds_alternative<Row::Renaming>(n.target);
  bool fresh = false;
  // The buffer is tied to the name it was started from. If the row now shows another name, the old
  // text is dropped and editing starts over from the new one.
  if (!mem.name_edit || mem.name_edit->first != n.name) {
    mem.name_edit = std::pair{n.name, n.name};
    fresh = renaming;
  } else if (!renaming && row_in_window()) {
    // A part's name follows changes made elsewhere while the field is not being typed in.
    ImGui::PushID("name");
    // The id must be built just as typed_box builds it, "name" and then "##box", or the test would
    // never find the active box.
    const bool active = ImGui::GetActiveID() == ImGui::GetID("##box");
    ImGui::PopID();
    if (!active) mem.name_edit->second = n.name;
  }
  const BoxOut out = typed_box(ui, box, "name", mem.name_edit->second, false, fresh);
  if (out.lost) {
    // Taken out before the reset; the next frame starts a new buffer from the name the row then
    // has.
    std::string typed = std::move(mem.name_edit->second);
    mem.name_edit.reset();
    const bool esc = keys::esc_pressed(ui.ui.gui);
    if (renaming) {
      // A dimension's rename is always answered, with no value on Escape, so the rename also ends
      // when nothing is to change.
      row_fire(acts, Act::app(ac::RenameDimension{esc ? std::nullopt : std::optional<std::string>(std::move(typed))}));
    } else if (!esc && base::trim(typed) != n.name) {
      const auto& p = std::get<Row::PartName>(n.target);
      // The comparison above ignores white space at the ends, so "Plate " against "Plate" queues
      // nothing. The text sent is the one typed, not the trimmed one.
      ac::PartSet change{ac::PartSet::Rename{std::move(typed)}};
      row_fire(acts, Act::app(ac::SetPart{{p.feature, p.index}, std::move(change)}));
    }
  }
  return top + 24;
}

float draw_sketch_text(RowUi& ui, const Row::SketchText& s, const Columns& c, Mem& mem, std::vector<Act>& acts,
                       float top) {
  row_label(ui, c, "Text", top, top + 24);
  const layout::Rect box{c.value_left(), top, c.value_right(), top + 24};
  row_control(mem, "sketch-text", "Text", box);
  // A live text is identified by command and id, for example "cmd#3", so its key stays the same
  // while its text changes with each keystroke. A text that is not live is identified by its own
  // content.
  const std::string key = s.live ? mem.command_key + "#" + std::to_string(s.id) : s.text;
  bool focused_now = false;
  if (row_in_window()) {
    ImGui::PushID("sketch-text");
    focused_now = ImGui::GetActiveID() == ImGui::GetID("##box");
    ImGui::PopID();
  }
  bool fresh = false;
  // The buffer is kept only while this same text has the keyboard. Otherwise it is refilled from
  // the row on each frame, so changes made elsewhere show up.
  if (!(mem.text_edit && mem.text_edit->first == key && focused_now)) {
    const bool same_command =
        mem.text_edit && mem.text_edit->first.starts_with(mem.command_key + "#") && !mem.command_key.empty();
    // A new key under the same command means that the command has moved on to another text, for
    // example from "cmd#3" to "cmd#4", and the keyboard follows it. The first text of a command
    // does not take the keyboard here. An empty command key never counts as the same command.
    const bool new_key = !mem.text_edit || mem.text_edit->first != key;
    mem.text_edit = std::pair{key, s.text};
    fresh = s.live && new_key && same_command;
  }
  // Kept so that a change report that leaves the text as it was does not queue an act.
  const std::string before = mem.text_edit->second;
  const BoxOut out = typed_box(ui, box, "sketch-text", mem.text_edit->second, false, fresh);
  if (mem.text_edit->second.empty() && !out.focused)
    look::text_at(ui.ui.painter, "Type the text", ROW_MENU_TEXT, look::ink(ui.palette.ink_muted), c.value_left() + 8,
                  top + 12);
  // A live text is sent at each change. One that is not live is sent once, when the box loses the
  // keyboard, and only if it differs and Escape was not pressed.
  if (s.live) {
    if (out.changed && mem.text_edit->second != before) row_fire(acts, Act::app(ac::SketchText{mem.text_edit->second}));
  } else if (out.lost && !keys::esc_pressed(ui.ui.gui) && mem.text_edit->second != s.text) {
    row_fire(acts, Act::app(ac::SketchText{mem.text_edit->second}));
  }
  return top + 24;
}

float draw_link(RowUi& ui, const Row::Link& l, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  const layout::Rect line{c.value_left(), top, c.right, top + 20};
  row_control(mem, "link", l.text, line);
  if (fields::link(ui.ui.painter, line, "link", l.text, l.keys, ui.palette).clicked) row_fire(acts, l.act);
  return top + 20;
}

float draw_swatches(RowUi& ui, const Row::Swatches& s, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  const float column = c.value_right() - c.value_left();
  // A swatch is 18 wide with 4 between, and the last one needs no gap, hence the + 4: a column of
  // 128 gives 132 / 22 = 6. A very narrow column still gets one per line, which also keeps the
  // divisions below from dividing by 0.
  const std::size_t per_line = std::max<std::size_t>(1, std::size_t(std::floor((column + 4) / 22)));
  // Rounds up: 7 swatches at 6 per line give (7 + 5) / 6 = 2 lines. No swatches still count as one
  // line, so the label has its height.
  const std::size_t lines = std::max<std::size_t>(1, (s.swatches.size() + per_line - 1) / per_line);
  const float bottom = top + std::max(22.0f * float(lines), 24.0f);
  row_label(ui, c, s.label, top, bottom);
  auto& painter = ui.ui.painter;
  for (std::size_t i = 0; i < s.swatches.size(); ++i) {
    const Swatch& w = s.swatches[i];
    const float x = c.value_left() + 22 * float(i % per_line), y = top + 2 + 22 * float(i / per_line);
    const layout::Rect sq{x, y, x + 18, y + 18};
    Response r;
    {
      RowIdScope scope("swatch", i);
      r = chrome::controls::interact(sq, "swatch");
    }
    if (r.hovered && row_in_window()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (w.colour) painter.fill_rect(sq, 3, *w.colour);
    painter.stroke_rect(sq, 3, 1, look::ink(ui.palette.control_edge));
    // A swatch without a colour is drawn as an outline with one diagonal line.
    if (!w.colour) {
      const theme::V2 cross[] = {{sq.x0, sq.y1}, {sq.x1, sq.y0}};
      painter.polyline(cross, false, 1, look::ink(ui.palette.ink_muted));
    }
    // The ring lies 2 outside the square, within the 4 of gap between neighbours.
    if (s.chosen && *s.chosen == i)
      painter.stroke_rect({sq.x0 - 2, sq.y0 - 2, sq.x1 + 2, sq.y1 + 2}, 5, 1.5f, look::ink(ui.palette.accent));
    row_control(mem, "swatch", w.name, sq);
    if (r.hovered) status::tooltip::show(r, {w.name, {}, std::nullopt}, look::theme_of(ui.palette));
    if (r.clicked) row_fire(acts, act_at(s.acts, i));
  }
  return bottom;
}

// Has two layouts, chosen by grid_plan: a table under a line of headings, or, when the columns
// would be too narrow, one line per cell with its heading in the label column.
float draw_grid(RowUi& ui, const Row::Grid& g, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  auto& painter = ui.ui.painter;
  const fields::Scope scope = front_scope(ui.app);
  const GridPlan plan = grid_plan(painter, g, c);
  const float value_left = c.value_left();
  const float value_right = c.value_right();
  // The 24 kept free on the right is where grid_remove puts its mark.
  const float room = value_right - value_left - 24;
  const theme::Rgba8 muted = look::ink(ui.palette.ink_muted);
  // Draws one value box and addresses its act by row and column. The id k * 4096 + j is unique as
  // long as a row has fewer than 4096 cells: row 2, cell 3 gives 8195.
  const auto cell = [&](std::size_t k, std::size_t j, const layout::Rect& r) {
    RowIdScope scope_id("cell", k * 4096 + j);
    if (auto out = fields::cell_field(ui.ui, r, g.rows[k].cells[j], scope, mem.fields, look::theme_of(ui.palette)))
      row_fire(acts, value_act(state::document::Target{state::document::target::Cell{k, j}}, *out));
  };
  float y = top;
  if (plan.columns) {
    // The heading line is as high as its tallest heading, but at least 22. Headings are aligned at
    // the bottom, so a short one sits right above its column.
    float band = 22;
    thread_local std::vector<theme::Galley> heads;
    heads.clear();
    for (const auto& h : g.columns) {
      heads.push_back(theme::galley_wrapped(painter, h, ROW_NOTES, muted, plan.column));
      band = std::max(band, heads.back().size[1]);
    }
    for (std::size_t i = 0; i < heads.size(); ++i)
      heads[i].paint(painter, {value_left + (plan.column + 4) * float(i), top + band - heads[i].size[1]});
    y = top + band;
    for (std::size_t k = 0; k < g.rows.size(); ++k) {
      const float line = y + 8;
      row_label(ui, c, g.rows[k].label, line, line + 24);
      // Without headings one cell per row is still drawn. Cells beyond the last heading are left
      // out.
      const std::size_t n = std::min(g.rows[k].cells.size(), std::max<std::size_t>(g.columns.size(), 1));
      for (std::size_t j = 0; j < n; ++j) {
        const float x = value_left + (plan.column + 4) * float(j);
        cell(k, j, {x, line, x + plan.column, line + 24});
      }
      grid_remove(ui, "grid", k, g.rows[k].remove, acts, line, value_right);
      y = line + 24;
    }
    return y;
  }
  for (std::size_t k = 0; k < g.rows.size(); ++k) {
    // The first row starts right at the top, since there is no heading line above it here.
    const float line = k == 0 ? y : y + 8;
    row_label(ui, c, g.rows[k].label, line, line + 24);
    grid_remove(ui, "grid", k, g.rows[k].remove, acts, line, value_right);
    y = line + 24;
    const std::size_t n = std::min(g.columns.size(), g.rows[k].cells.size());
    for (std::size_t j = 0; j < n; ++j) {
      const theme::Galley head = theme::galley_wrapped(painter, g.columns[j], ROW_NOTES, muted, c.label_width);
      // A wrapped heading can be higher than the box. Both are centred on `mid`: beside a heading
      // 42 high, the 24-high box starts 9 below the block's top.
      const float block = y + 8, high = std::max(24.0f, head.size[1]);
      const float mid = block + high / 2;
      head.paint(painter, {c.left + c.label_width - head.size[0], mid - head.size[1] / 2});
      // The right edge is the same as that of the last column in the table layout.
      cell(k, j, {value_left, mid - 12, value_left + room - 4, mid + 12});
      y = block + high;
    }
  }
  return y;
}

}  // namespace

// ---- public pieces ----

fields::Scope front_scope(const state::AppState& app) {
  // An open design comes first and offers its part; otherwise the front document's parameters are
  // used, or an empty list without a document. The part is passed as a pointer into the engine, so
  // the scope must not outlive it.
  if (const auto* engine = state::design::design(app)) return fields::Scope{fields::Scope::Part{&engine->part()}};
  const auto* doc = app.front_doc();
  if (doc == nullptr) return fields::Scope{fields::Scope::List{}};
  return fields::Scope{fields::Scope::List{doc->model.params}};
}

fields::Scope row_scope(const state::AppState& app, const state::document::Target& target) {
  const auto* mate = std::get_if<state::document::target::Mate>(&target.what);
  // Only field 0 of a mate is read against the assembly. Other targets, and a mate without an open
  // assembly document, fall through to the front document's scope.
  if (mate != nullptr && mate->field == 0) {
    const auto* engine = state::asm_::asm_(app);
    if (engine != nullptr && engine->doc != nullptr) {
      fields::Scope::Assembly scope{&engine->doc->assembly, {}};
      const auto* doc = app.front_doc();
      const auto* command = state::asm_mate::mating(app);
      // The command's `editing` value is passed on only while the armed command of the front
      // document really is "Mate". Otherwise `mates` keeps its default.
      if (command != nullptr && doc != nullptr && doc->armed && doc->armed->command == "Mate") scope.mates = command->editing;
      return fields::Scope{scope};
    }
  }
  return front_scope(app);
}

BoxOut typed_box(RowUi& ui, const layout::Rect& rect, std::string_view id, std::string& text, bool error, bool fresh) {
  BoxOut out;
  // Without a window only the frame is painted, and the result says unchanged, not lost and not
  // focused, so callers queue nothing.
  if (!row_in_window()) {
    fields::field_box(ui.ui.painter, rect, error, false, look::theme_of(ui.palette));
    return out;
  }
  ImGui::PushID(id.data(), id.data() + id.size());
  const ImGuiID text_id = ImGui::GetID("##box");
  // Read before InputText runs, so it tells whether the box already had the keyboard when this
  // frame began.
  const bool had = ImGui::GetActiveID() == text_id;
  const layout::Rect inner = fields::field_box(ui.ui.painter, rect, error, had, look::theme_of(ui.palette));
  // Fresh, or just given the keyboard: the caret goes after the last character.
  RowBoxCall call{fresh || !had};
  // SetKeyboardFocusHere(0) applies to the next item submitted, so it has to come before InputText
  // with no other item between them.
  if (fresh) {
    ImGui::SetCursorScreenPos({inner.x0, inner.y0});
    ImGui::SetKeyboardFocusHere(0);
  }
  // The padding centres the text in the box: an inner height of 22 and a font of 13 give 4.5 above
  // and below. It cannot go below 0 in a low box.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max(0.0f, (inner.height() - ImGui::GetFontSize()) / 2)});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  // field_box has already painted the background, so ImGui's own frame is made transparent and
  // would otherwise cover it.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(look::ink(ui.palette.ink)));
  ImGui::SetCursorScreenPos({inner.x0, inner.y0});
  ImGui::SetNextItemWidth(std::max(1.0f, inner.width()));
  out.changed = ImGui::InputText("##box", &text, ImGuiInputTextFlags_CallbackAlways, row_box_callback, &call);
  // These calls describe the last submitted item, so they must directly follow InputText. `lost`
  // is also set when Escape ends the typing; callers that treat that differently ask
  // keys::esc_pressed themselves.
  out.lost = ImGui::IsItemDeactivated();
  out.focused = ImGui::IsItemActive();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  ImGui::PopID();
  // Claimed again on each frame in which the box is active.
  if (out.focused) keys::claim_typing(ui.ui.gui);
  return out;
}


Row Row::kv(std::string_view key, std::string_view value) { return Row{Kv{std::string(key), std::string(value), {}}}; }

Row Row::kv(std::string_view key, std::string value, std::optional<std::string> unit) {
  return Row{Kv{std::string(key), std::move(value), std::move(unit)}};
}

// An index past the end gives a default Act instead of an invalid read. The result is a reference
// into the caller's list or to the static, so it is valid only as long as that list is.
const Act& act_at(std::span<const Act> acts, std::size_t index) {
  static const Act nothing{};
  return index < acts.size() ? acts[index] : nothing;
}

// Names the kinds whose drawing code calls row_key_hint. As there, an fkey without a key does not
// count.
bool row_has_key(const Row& row) {
  if (const auto* m = std::get_if<Row::Menu>(&row.kind)) return m->key.has_value();
  if (const auto* b = std::get_if<Row::Button>(&row.kind)) return b->key.has_value();
  if (const auto* k = std::get_if<Row::Check>(&row.kind)) return k->key.has_value();
  if (const auto* r = std::get_if<Row::Radio>(&row.kind))
    return std::ranges::any_of(r->options, [](const Opt& o) { return o.key.has_value(); });
  return false;
}

// The width a row's label would like, measured by kind so that it includes the marks drawn beside
// the text. A kind with no label returns 0 and so does not widen the label column.
float row_label_width(fields::Painter& painter, const Row& row) {
  const auto w = [&](std::string_view text) { return look::width(painter, text, ROW_LABEL); };
  return std::visit(
      [&]<typename K>(const K& k) -> float {
        if constexpr (std::is_same_v<K, Row::Field>) {
          float width = w(k.spec.label);
          if (k.spec.formula) width += look::width(painter, "\u0192", ROW_FORMULA_MARK) + 3;
          if (k.spec.key_mark) width += 13;
          return width;
        } else if constexpr (std::is_same_v<K, Row::Menu> || std::is_same_v<K, Row::Swatches> ||
                             std::is_same_v<K, Row::Button> || std::is_same_v<K, Row::Slot> ||
                             std::is_same_v<K, Row::Check> || std::is_same_v<K, Row::Well> ||
                             std::is_same_v<K, Row::Radio> || std::is_same_v<K, Row::Name>) {
          return w(k.label);
        } else if constexpr (std::is_same_v<K, Row::Kv>) {
          return w(k.key);
        } else if constexpr (std::is_same_v<K, Row::Param>) {
          return w(k.name) + (k.key_mark == KeyMark::Hidden ? 0.0f : 13.0f);
        } else if constexpr (std::is_same_v<K, Row::SketchText>) {
          return w("Text");
        } else if constexpr (std::is_same_v<K, Row::Grid>) {
          // Only one label is measured, the one with the most bytes, the first of them on a tie. A
          // grid without rows gives 0.
          const GridRow* longest = nullptr;
          for (const auto& r : k.rows)
            if (longest == nullptr || r.label.size() > longest->label.size()) longest = &r;
          return longest ? w(longest->label) : 0.0f;
        } else {
          return 0.0f;
        }
      },
      row.kind);
}

// Decides between draw_grid's two layouts. It uses the same room as draw_grid, and the two must
// stay in step or the columns would run into the remove mark.
GridPlan grid_plan(fields::Painter& painter, const Row::Grid& grid, const Columns& c) {
  const float room = c.value_right() - c.value_left() - 24;
  const float n = float(std::max<std::size_t>(grid.columns.size(), 1));
  GridPlan plan;
  // Each column pays for a gap of 4. With room 180, three columns are (180 - 12) / 3 = 56 wide and
  // are kept; four are (180 - 16) / 4 = 41, below 48, and give up the table. No headings count as
  // one column.
  plan.column = (room - 4 * n) / n;
  plan.columns = plan.column >= 48;
  // A heading may wrap between words but not inside one, so a single word wider than the column is
  // enough to give up the table.
  for (const auto& heading : grid.columns) {
    if (!plan.columns) break;
    std::size_t i = 0;
    while (plan.columns && i < heading.size()) {
      while (i < heading.size() && base::is_white_space(static_cast<unsigned char>(heading[i]))) ++i;
      std::size_t j = i;
      while (j < heading.size() && !base::is_white_space(static_cast<unsigned char>(heading[j]))) ++j;
      // j equals i only when white space ended the heading, and then there is no word to measure.
      if (j > i && look::width(painter, std::string_view(heading).substr(i, j - i), ROW_NOTES) > plan.column)
        plan.columns = false;
      i = j;
    }
  }
  return plan;
}

float list_rows(RowUi& ui, std::span<const Item> items, std::string_view id, std::vector<Act>& acts, float left,
                float right, float top) {
  float y = top;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    // The line reaches 6 beyond the text edges on both sides, and lines follow each other without
    // a gap.
    const layout::Rect line{left - 6, y, right + 6, y + 28};
    Response r;
    {
      RowIdScope scope(id, i);
      r = fields::list_row(ui.ui.painter, line, "item", item.icon, item.label, item.note.value_or(std::string()),
                           item.aside.value_or(std::string()), ui.palette);
    }
    // Such an item reports its hover in every frame the pointer is over it, ahead of any click.
    // Other items act on a click alone.
    if (const auto* on = std::get_if<Act::OnItem>(&item.act.what)) {
      if (r.hovered) acts.push_back(Act{Act::Hover{on->item}});
      if (r.clicked) acts.push_back(on->act.get());
    } else if (r.clicked) {
      acts.push_back(item.act);
    }
    y += 28;
  }
  return y;
}

void grid_remove(RowUi& ui, std::string_view id, std::size_t index, const std::optional<Act>& act,
                 std::vector<Act>& acts, float top, float right) {
  // A row that cannot be removed has no mark, but its space stays empty because the layout has
  // already kept it free.
  if (!act) return;
  RowIdScope scope(id, index);
  if (fields::remove_mark(ui.ui.painter, {right - 24, top, right, top + 24}, "remove", "Take this row out", ui.palette))
    acts.push_back(*act);
}

float draw_row(RowUi& ui, const Row& row, std::string_view id, const Columns& c, Mem& mem, std::vector<Act>& acts,
               float top) {
  // The scope stays open for the whole row. The kinds use fixed ids such as "button" or "check",
  // so two rows of one kind would collide without it, and `id` must be unique in the card.
  RowIdScope scope(id);
  return std::visit(
      [&]<typename K>(const K& k) -> float {
        if constexpr (std::is_same_v<K, Row::Field>) {
          return draw_field(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Menu>) {
          return draw_menu(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Button>) {
          return draw_button(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Well>) {
          return draw_well(ui, "well", k.label, k.chips, k.removes, k.hints, k.active, nullptr, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Slot>) {
          // Passing the act's address is what makes the box itself clickable, in contrast to the
          // well above.
          return draw_well(ui, "slot", k.label, k.chips, k.removes, k.hints, k.active, &k.act, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Radio>) {
          return draw_radio(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Check>) {
          return draw_check(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Kv>) {
          return draw_kv(ui, k, c, top);
        } else if constexpr (std::is_same_v<K, Row::Choice>) {
          return draw_choice(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::List>) {
          return list_rows(ui, k.items, "list", acts, c.left, c.right, top);
        } else if constexpr (std::is_same_v<K, Row::Text>) {
          return draw_text(ui, k.text, c, top);
        } else if constexpr (std::is_same_v<K, Row::TextItem>) {
          // The item is placed at the bottom of the wrapped text, so its position follows the
          // paragraph's height.
          const float bottom = draw_text(ui, k.text, c, top);
          return list_rows(ui, std::span<const Item>(&k.item, 1), "item", acts, c.left, c.right, bottom);
        } else if constexpr (std::is_same_v<K, Row::Name>) {
          return draw_name(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::SketchText>) {
          return draw_sketch_text(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Link>) {
          return draw_link(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Grid>) {
          return draw_grid(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Swatches>) {
          return draw_swatches(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::Param>) {
          return draw_param(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::AddParam>) {
          return draw_add_param(ui, k, c, mem, acts, top);
        } else if constexpr (std::is_same_v<K, Row::AddConfig>) {
          return draw_add_config(ui, k, c, mem, acts, top);
        } else {
          // A kind added to the variant without a branch of its own stops the build here, instead
          // of being drawn as a parameter table.
          static_assert(std::is_same_v<K, Row::ParamTable>);
          return draw_param_table(ui, k, c, mem, acts, top);
        }
      },
      row.kind);
}

}  // namespace tarnel_fe::props
