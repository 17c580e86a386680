// The parameter rows of the card: one parameter with its value box, editor and key star; the small form that
// adds a parameter; the name field that adds a configuration; and the searchable parameter table. Beside
// them, what the part design's rows carry: a parameter's row and panel and the configurations section.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include <fmt/core.h>

#include "base/white_space.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/design.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "fields/look.hpp"
#include "param_rows.hpp"

namespace tarnel_fe::props {

namespace ac = state::action;
namespace look = fields::look;
using SelItem = ombric_core::selection::item::Item;

namespace {

// Paints parameter rows frame by frame and turns clicks, drags and typed text into Acts. A drawer
// starts at `top` and returns the y below what it painted, so rows of changing height can be
// stacked. Changes to the part leave through `acts`; what is written here is `Mem`, which carries
// unfinished text, errors and focus requests from one frame to the next. The app state decides
// which form is open, and a drawer that finds its own closed drops the leftover text. The builders
// at the end fill in the row data, such as `editing` and `key_mark`, on which the drawers branch.
constexpr theme::TypeStyle PT_TEXT{13, 16, 400, theme::Face::Sans};
constexpr theme::TypeStyle PT_UNIT{13, 16, 400, theme::Face::Numeric};
constexpr theme::TypeStyle PT_NAME{13, 16, 400, theme::Face::Ident};
constexpr theme::TypeStyle PT_NAME_FOCUSED{13, 16, 600, theme::Face::Ident};
constexpr theme::TypeStyle PT_COUNT{11, 14, 500, theme::Face::Numeric};
constexpr theme::TypeStyle PT_FORMULA{12, 16, 400, theme::Face::Mono};
constexpr std::string_view kPrScrubTip = "Drag to scrub (\u21e7 \u00d710, \u2325 \u00f710) \u00b7 click the value to type";

// Guards the direct ImGui calls below, which need a context and a current window. The context is
// tested first because CurrentWindow is read through it. Where this is false the rows still paint
// and return their heights.
bool pr_in_window() { return ImGui::GetCurrentContext() != nullptr && ImGui::GetCurrentContext()->CurrentWindow; }

// ⏎ pressed in this frame's key events, taken or not.
bool pr_enter_pressed(const keys::Gui& gui) {
  // Scans the whole event list, so the answer still holds after a text box has dealt with the key.
  // The commit tests rely on this, as they run after typed_box.
  return std::ranges::any_of(gui.input.events, [](const keys::Event& e) {
    return e.kind == keys::Event::Kind::Press && e.key == keys::Key::Enter;
  });
}

// Has to equal the key under which the scrub is held in `mem.fields.scrub`, or draw_param would go
// on showing the old value during a drag.
std::string pr_param_key(std::string_view name) { return "param:" + std::string(name); }

// A scrub of the key past its dead zone, not cancelled.
const fields::Scrub* pr_moved_scrub(const Mem& mem, std::string_view key) {
  // The pointer leads into `mem.fields.scrub`, so it is good only until that scrub is reset or
  // replaced. Callers use it at once and do not keep it.
  const auto& s = mem.fields.scrub;
  return s && s->key == key && s->moved && !s->cancelled ? &*s : nullptr;
}

float pr_note_under(RowUi& ui, float left, float right, float top, std::string_view text, bool error) {
  // The rectangle has no height: its upper and lower edges are both `top`, so the note hangs
  // directly below that line. The result is the height that callers add to their own y.
  return fields::field_note(ui.ui.painter, {left, top, right, top}, text, error, ui.palette);
}

// The sections of a layout job on one line from x centred on cy, cut with "…" at `right`.
void pr_paint_job_line(fields::Painter& painter, const fields::Job& job, float x, float cy, float right) {
  for (const fields::Section& s : job.sections) {
    // Sections are laid end to end, so once x has reached the limit nothing later can fit.
    // Stopping here also keeps the room passed to the clipping, right - x, above zero.
    if (x >= right) return;
    const theme::Galley g = fields::clipped(painter, s.text, s.style, s.colour, right - x);
    // The background is one pixel wider than the text on either side and is filled before the
    // text, which would otherwise be covered.
    if (s.background) painter.fill_rect({x - 1, cy - s.style.line / 2, x + g.size[0] + 1, cy + s.style.line / 2}, 3, *s.background);
    g.paint(painter, {x, cy - g.size[1] / 2});
    x += g.size[0];
  }
}

// The text a parameter entry opens with: its formula, else its value with 6 decimals at most.
std::string pr_entry_text(const fields::ValueSpec& spec) {
  return spec.formula ? *spec.formula : expr::trimmed(6, spec.value);
}

}  // namespace

// ---- one parameter ----

float draw_param(RowUi& ui, const Row::Param& p, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  auto& painter = ui.ui.painter;
  const layout::Rect label{c.left, top, c.left + c.label_width, top + 24};
  fields::label(painter, label, p.name, false, false, false, ui.palette);
  const layout::Rect box{c.value_left(), top, c.value_right(), top + 24};
  const auto* dd = state::design::design(ui.app);
  // Grows when a note appears under the box. The star's area, the hover test and the returned y
  // use the grown value, so they have to come after the editor.
  float bottom = top + 24;
  if (!p.editing) {
    if (p.scrub) {
      if (auto act = param_scrub(ui.ui, label, p.name, *p.scrub, p.number, mem)) acts.push_back(std::move(*act));
    }
    if (pr_in_window()) {
      const chrome::controls::Response tip = chrome::controls::interact(label, "name-tip");
      if (tip.hovered) {
        std::string body(kPrScrubTip);
        if (dd != nullptr)
          if (auto drives = engine::params::drives(dd->part(), p.name)) body = *drives + " \u00b7 " + body;
        status::tooltip::show(tip, {p.note.empty() ? p.name : p.name + " \u00b7 " + p.note, body, std::nullopt},
                              look::theme_of(ui.palette));
      }
    }
    // Drops text left over from an editor that has since closed, so that the next opening starts
    // from the current formula. An entry marked fresh is spared, because it still waits for its
    // first editing frame.
    if (mem.param_edit && mem.param_edit->name == p.name && !mem.param_edit->fresh) mem.param_edit.reset();
    std::string shown = p.value;
    // During a moved drag the box shows the value being dragged instead of the row's stored text.
    if (const fields::Scrub* s = pr_moved_scrub(mem, pr_param_key(p.name))) shown = expr::with_unit(s->kind, s->value);
    const fields::BoxResponse r = fields::param_value(ui.ui, box, "param-value", shown, p.selected, look::theme_of(ui.palette));
    if (r.clicked) acts.push_back(Act::app(ac::Action{ac::EditParam{p.name}}));
  } else {
    bool fresh = false;
    // An entry is made on the first editing frame, or when the editor passes to another parameter,
    // and starts from the row's formula. An entry already marked fresh keeps its text and has the
    // mark cleared, so `fresh` reaches typed_box for one frame only and does not restart the box
    // while the user types.
    if (!mem.param_edit || mem.param_edit->name != p.name) {
      mem.param_edit = ParamEdit{p.name, p.formula, std::nullopt, false};
      fresh = true;
    } else if (mem.param_edit->fresh) {
      fresh = true;
      mem.param_edit->fresh = false;
    }
    ParamEdit& edit = *mem.param_edit;
    // The text is copied before the box runs so that an edit can be noticed. A refused entry keeps
    // its error until the text changes; after that the live reading takes its place.
    const std::string before = edit.text;
    const BoxOut out = typed_box(ui, box, "param-field:" + p.name, edit.text, edit.error.has_value(), fresh);
    if (edit.text != before) edit.error.reset();
    bool open = true;
    // Leaving the box settles the entry. Esc, or having no design, discards it. Text that parses
    // is committed however the box was left, by ⏎ or by a click elsewhere. Refused text keeps the
    // editor open after ⏎ and is dropped otherwise.
    if (out.lost) {
      const bool esc = keys::esc_pressed(ui.ui.gui);
      const auto close = [&] {
        mem.param_edit.reset();
        acts.push_back(Act::app(ac::Action{ac::EditParam{std::nullopt}}));
        open = false;
      };
      if (dd == nullptr || esc) {
        close();
      } else {
        const auto& part = dd->part();
        const auto entry = engine::params::entry_as(part, p.name, edit.text, engine::params::kind(part, p.name));
        if (entry) {
          // The reset ends the life of what `edit` refers to, so `edit` must not be used past this
          // point. `open` records that for the note below, which fetches the entry again from
          // `mem`.
          mem.param_edit.reset();
          acts.push_back(Act::app(ac::Action{ac::SetPartParam{p.name, *entry}}));
          open = false;
        } else if (pr_enter_pressed(ui.ui.gui)) {
          edit.error = entry.error();
          // Asks for the focus again on the next frame, since the box has just lost it and the
          // user has to correct the text.
          edit.fresh = true;
        } else {
          close();
        }
      }
    }
    if (open && mem.param_edit) {
      const ParamEdit& held = *mem.param_edit;
      if (held.error) {
        bottom += pr_note_under(ui, box.x0, c.right, box.y1, *held.error, true);
      } else if (dd != nullptr) {
        // With no error held, the text is evaluated on each frame and its reading shown beneath
        // the box, in the error style if it would be refused. A reading of Nothing adds no height.
        const engine::params::Reading reading = engine::params::reading(dd->part(), p.name, held.text);
        if (reading.is != engine::params::Reading::Is::Nothing)
          bottom += pr_note_under(ui, box.x0, c.right, box.y1, reading.text, reading.is == engine::params::Reading::Is::Refused);
      }
    }
  }
  // The key star.
  if (p.key_mark != KeyMark::Hidden) {
    const bool key = p.key_mark == KeyMark::Key;
    const layout::Rect area{c.left, top, c.left + 10, bottom};
    chrome::controls::Response star;
    bool over_label = false;
    if (pr_in_window()) {
      star = chrome::controls::interact(area, "star" + p.name);
      if (star.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      const ImVec2 m = ImGui::GetIO().MousePos;
      over_label = m.x >= label.x0 && m.x <= label.x1 && m.y >= top && m.y <= bottom;
    }
    // A key parameter shows its star all the time. Another parameter shows a faint one only while
    // the pointer is over the name column, down to the bottom of any note.
    if (key || over_label)
      fields::star_mark(painter, look::ink(key ? ui.palette.ink_muted : ui.palette.ink_faint), (area.x0 + area.x1) / 2,
                        (area.y0 + area.y1) / 2);
    if (star.hovered)
      status::tooltip::show(star,
                            {key ? "A key parameter \u00b7 Inspect lists it first \u00b7 click to take it off the list"
                                 : "Make it a key parameter \u00b7 Inspect lists the key parameters first, the few numbers worth changing",
                             {}, std::nullopt},
                            look::theme_of(ui.palette));
    if (star.clicked) acts.push_back(Act::app(ac::Action{ac::SetParamKey{p.name, !key}}));
  }
  if (pr_in_window()) {
    // A plain rectangle test, not a widget, so it also holds while the pointer is over the label
    // or the box. The Hover act is pushed again on each frame that the pointer stays inside.
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (m.x >= c.left && m.x <= c.value_right() && m.y >= top && m.y <= bottom)
      acts.push_back(Act{Act::Hover{SelItem{SelItem::Parameter{p.name}}}});
  }
  return bottom;
}

// ---- adding a parameter ----

float draw_add_param(RowUi& ui, const Row::AddParam& a, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  const auto* dd = state::design::design(ui.app);
  if (!a.open || dd == nullptr) {
    // Forgetting the form while it is closed makes the next opening start with empty boxes and the
    // focus on the name.
    mem.new_param.reset();
    if (table::plus_row(ui.ui.painter, {c.left, top, c.right, top + 22}, "add-param", "Add parameter", ui.palette))
      acts.push_back(Act::app(ac::Action{ac::NewParam{true}}));
    return top + 22;
  }
  const auto& part = dd->part();
  if (!mem.new_param) mem.new_param = NewParam{true, 0, {}, {}, std::nullopt};
  const bool enter = pr_enter_pressed(ui.ui.gui);
  float y = top;
  for (std::uint8_t i = 0; i < 2 && mem.new_param; ++i) {
    NewParam& np = *mem.new_param;
    if (i > 0) y += 8;
    const layout::Rect line{c.left, y, c.right, y + 24};
    fields::label(ui.ui.painter, {c.left, y, c.left + c.label_width, y + 24}, i == 0 ? "Name" : "Value", false, false,
                  false, ui.palette);
    // The focus request is for one box and is used up when that box is drawn. Without clearing it,
    // the box would be told to take the focus on each frame.
    const bool fresh = np.focus && np.field == i;
    if (fresh) np.focus = false;
    std::string& text = i == 0 ? np.name : np.value;
    const std::string before = text;
    const BoxOut out = typed_box(ui, {c.value_left(), y, c.value_right(), y + 24}, i == 0 ? "new-param-0" : "new-param-1",
                                 text, np.error.has_value() && np.field == i, fresh);
    if (text != before) np.error.reset();
    const std::string name(base::trim(np.name));
    const auto added = engine::params::added(part, name, np.value);
    // Only ⏎ moves the form on. Leaving a box by a click or Tab keeps the typed text and changes
    // nothing else.
    if (out.lost && enter) {
      // The name is checked first, whichever box was left. With a bad name, ⏎ in the value box
      // therefore sends the focus back to the name, and the error shows under it from the next
      // frame, as the name box has already been drawn in this one.
      if (const auto named = engine::params::new_name(part, name); !named) {
        np.error = named.error();
        np.field = 0;
        np.focus = true;
      } else if (i == 0) {
        // The value box comes later in this same loop, so it picks up the focus request within the
        // current frame.
        np.field = 1;
        np.focus = true;
      } else if (added) {
        acts.push_back(Act::app(ac::Action{ac::AddPartParam{name, added->formula}}));
        mem.new_param.reset();
        y = line.y1;
        // `np` refers into the form that was just reset, so the loop has to end before the note
        // code below reads it.
        break;
      } else {
        np.error = added.error();
        np.field = 1;
        np.focus = true;
      }
    }
    y = line.y1;
    // An error appears only under the box it belongs to. Under the value box, a pair that would be
    // accepted shows a sentence saying what ⏎ will add.
    if (np.error && np.field == i) y += pr_note_under(ui, c.value_left(), c.right, y, *np.error, true);
    else if (i == 1 && !np.error && added) y += pr_note_under(ui, c.value_left(), c.right, y, "\u23ce adds " + added->sentence, false);
  }
  return y;
}

// ---- adding a configuration ----

float draw_add_config(RowUi& ui, const Row::AddConfig& a, const Columns& c, Mem& mem, std::vector<Act>& acts, float top) {
  if (!a.open) {
    mem.new_config_name.reset();
    if (table::plus_row(ui.ui.painter, {c.left, top, c.right, top + 22}, "add-config", "Add configuration", ui.palette))
      acts.push_back(Act::app(ac::Action{ac::NewConfig{true}}));
    return top + 22;
  }
  fields::label(ui.ui.painter, {c.left, top, c.left + c.label_width, top + 24}, "Name", false, false, false, ui.palette);
  // The missing optional marks the first frame of an open form. Filling it with an empty string
  // ends that state, so focus is asked for once.
  const bool fresh = !mem.new_config_name.has_value();
  if (fresh) mem.new_config_name = std::string();
  const BoxOut out = typed_box(ui, {c.value_left(), top, c.value_right(), top + 24}, "new-config", *mem.new_config_name,
                               false, fresh);
  if (out.lost && pr_enter_pressed(ui.ui.gui)) {
    const std::string name(base::trim(*mem.new_config_name));
    // A name of spaces alone trims to nothing and adds nothing; the typed text stays in the box.
    // After a successful add the name is reset, so a form that remains open begins again with an
    // empty, focused box.
    if (!name.empty()) {
      acts.push_back(Act::app(ac::Action{ac::AddConfig{name}}));
      mem.new_config_name.reset();
    }
  }
  return top + 24;
}

// ---- the parameter table ----

float draw_param_table(RowUi& ui, const Row::ParamTable& t, const Columns& c, Mem& mem, std::vector<Act>& acts,
                       float top) {
  auto& painter = ui.ui.painter;
  const auto& p = ui.palette;
  const float left = c.left, right = c.right;
  const theme::Palette& colours = look::theme_of(p);
  // 1. The search box.
  const layout::Rect search{left, top, right - 4, top + 24};
  painter.fill_rect(search, 5, look::ink(p.field_fill));
  painter.stroke_rect(search, 5, 1.0f, look::ink(p.control_edge));
  bool searching = false, left_search = false;
  if (pr_in_window()) {
    ImGui::PushID("search");
    const ImGuiID id = ImGui::GetID("##find");
    // Read before the input runs. On the frame where ⏎ ends the search it is still true, so the
    // keys of that frame are still claimed. The id is built in the same PushID scope and from the
    // same label as the InputText, or the two would not match.
    searching = ImGui::GetActiveID() == id;
    // Centres the text in the 24 pixel box: a 13 pixel font gets 5.5 above and below. A font
    // taller than the box gets zero and not a negative padding.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max(0.0f, (24 - ImGui::GetFontSize()) / 2)});
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(look::ink(p.ink)));
    ImGui::SetCursorScreenPos({left + 25, top});
    // ImGui reads zero and negative widths as special cases, so a very narrow panel is held at one
    // pixel.
    ImGui::SetNextItemWidth(std::max(1.0f, right - 12 - (left + 25)));
    ImGui::InputText("##find", &mem.table_filter);
    left_search = ImGui::IsItemDeactivated();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
    ImGui::PopID();
    if (searching) keys::claim_typing(ui.ui.gui);
  }
  if (searching) {
    const layout::Rect ring{search.x0 - 1, search.y0 - 1, search.x1 + 1, search.y1 + 1};
    painter.stroke_rect(ring, 6, 1.0f, look::ink(p.field_halo));
    painter.stroke_rect(ring, 6, 2.0f, look::ink(p.focus_ring));
  }
  look::icon_at(painter, "t-search", left + 12.5f, top + 12, 13, look::ink(p.ink_muted));
  if (mem.table_filter.empty() && !searching)
    look::text_at(painter, "Find, or type a new name", PT_TEXT, look::ink(p.ink_muted), left + 25, top + 12);
  // ⏎ opens an editor only if a single row is listed; with none or several there is no clear
  // choice. The edit begins before the rows are drawn, so the editor appears in this frame.
  if (left_search && pr_enter_pressed(ui.ui.gui) && t.table.rows.size() == 1) {
    const fields::ValueSpec& spec = t.table.rows.front().spec;
    fields::FieldMem::begin(mem.fields, spec.key, pr_entry_text(spec), true, spec.value);
    // The ⏎ that left the search is not the opened editor's.
    ui.ui.gui.input.consume(keys::Key::Enter, [](const keys::Mods&) { return true; });
  }
  // 2. The heading.
  look::text_at(painter, "Units", PT_TEXT, look::ink(p.ink_muted), left + 20, top + 28 + 11);
  const float unit_w = look::width(painter, "mm", PT_UNIT);
  look::text_at(painter, "mm", PT_UNIT, look::ink(p.ink), right - 46 - unit_w, top + 28 + 11);
  // 3. The entries.
  const fields::Scope scope = front_scope(ui.app);
  const std::vector<std::string> names = fields::Scope::names(scope);
  float y = top + 50;
  for (const table::TRow& row : t.table.rows) {
    const fields::ValueSpec& spec = row.spec;
    // A formula takes a second line. With the rows starting at top + 50, a plain row, a formula
    // row and a plain row end at 50 + 22 + 40 + 22 = 134 below `top`.
    const float h = spec.formula ? 40.0f : 22.0f;
    const layout::Rect line{left, y, right - 4, y + h};
    const layout::Rect box{right - 150, y, right - 46, y + 22};
    const float cy = y + 11;
    mem.fields.keys.push_back(spec.key);
    // Runs before `typing` is read, so a change it makes to the current edit already counts for
    // this row in this frame.
    fields::take_tab(spec, mem.fields);
    mem.fields.controls.push_back({spec.key, line, box});
    const bool typing = mem.fields.edit && mem.fields.edit->key == spec.key;
    const bool focused = t.table.focus == row.index;
    const bool scrubbing = mem.fields.scrub && mem.fields.scrub->key == spec.key;
    // The box's widget first: where they overlap, the box takes the pointer.
    std::optional<fields::FieldOut> out;
    bool box_hovered = false, box_clicked = false;
    if (!typing && !spec.formula) {
      // Taken before the handle runs, because the handle may clear the scrub. A press that had not
      // moved, is gone afterwards and reported nothing was a click.
      const bool held = scrubbing && !mem.fields.scrub->moved;
      const bool window = pr_in_window();
      if (window) {
        ImGui::PushID("tn-insp-pval");
        // The row's name goes on the id stack so that the handles of different rows get different
        // ids. Two pushes need the two pops after the call, which sit behind the same `window`
        // test.
        ImGui::PushID(row.name.data(), row.name.data() + row.name.size());
      }
      const fields::ScrubSense sense = fields::scrub_handle(ui.ui, box, spec, mem.fields, cy);
      if (window) {
        ImGui::PopID();
        ImGui::PopID();
      }
      box_hovered = sense.caption_hot;
      out = sense.out;
      // Pressed and let go without moving: a click.
      box_clicked = held && !mem.fields.scrub && !out;
    } else if (!typing && pr_in_window()) {
      // A value that comes from a formula cannot be dragged, so its box answers only to hovering
      // and clicking.
      const chrome::controls::Response r = chrome::controls::interact(box, "tn-insp-pval" + row.name);
      if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
      box_hovered = r.hovered;
      box_clicked = r.clicked;
    }
    chrome::controls::Response line_r;
    if (pr_in_window()) line_r = chrome::controls::interact(line, "tn-insp-prow" + row.name);
    const bool hot = line_r.hovered || box_hovered || scrubbing;
    if (focused) painter.fill_rect(line, 4, look::ink(p.accent_fill));
    else if (hot) painter.fill_rect(line, 4, look::ink(p.field_tint));
    const theme::Rgba8 on = look::ink(p.on_accent);
    // The name, star and count.
    const float name_room = box.x0 - 4 - (left + 20);
    look::clipped_at(painter, row.name, focused ? PT_NAME_FOCUSED : PT_NAME, focused ? on : look::ink(p.ink), left + 20, cy,
                     name_room);
    if (spec.key_mark) fields::star_mark(painter, focused ? on : look::ink(p.ink_muted), left + 8, cy);
    const std::string count = std::to_string(row.count);
    look::text_at(painter, count, PT_COUNT, focused ? on : look::ink(p.ink_muted),
                  right - 6 - look::width(painter, count, PT_COUNT), cy);
    // The formula on the second line.
    if (spec.formula) {
      // On the accent fill the tint is the text colour with all four channels scaled by 0.22,
      // alpha included: 255 becomes 56.
      const theme::Rgba8 tint = focused ? theme::Rgba8{static_cast<std::uint8_t>(std::lround(on.r * 0.22)),
                                                        static_cast<std::uint8_t>(std::lround(on.g * 0.22)),
                                                        static_cast<std::uint8_t>(std::lround(on.b * 0.22)),
                                                        static_cast<std::uint8_t>(std::lround(on.a * 0.22))}
                                        : look::ink(p.field_tint);
      const fields::Job job =
          fields::text_job(*spec.formula, PT_FORMULA, focused ? on : look::ink(p.ink_muted), names, tint);
      pr_paint_job_line(painter, job, left + 20, y + 22 + 9, right - 6);
    }
    // The value.
    if (typing) {
      out = fields::editor(ui.ui, box, spec, scope, mem.fields, colours);
    } else {
      double value = spec.value;
      if (const fields::Scrub* s = pr_moved_scrub(mem, spec.key)) value = s->value;
      const fields::Job job = fields::value_job(spec.kind, focused ? on : look::ink(p.ink), focused ? on : look::ink(p.ink_muted), value);
      float w = 0;
      // The widths are added up first so that the value can end at the right edge of the box,
      // whatever its length. The limit passed on leaves one pixel of slack.
      for (const fields::Section& s : job.sections) w += look::width(painter, s.text, s.style);
      pr_paint_job_line(painter, job, box.x1 - w, cy, box.x1 + 1);
    }
    // 6. Clicks.
    const Act pick = Act::app(ac::Action{ac::Select{SelItem{SelItem::Parameter{row.name}}}});
    // Clicking the box opens its editor and selects the row. This row has already been painted as
    // a value, so the editor shows from the next frame.
    if (box_clicked && !typing) {
      fields::FieldMem::begin(mem.fields, spec.key, pr_entry_text(spec), true, spec.value);
      acts.push_back(pick);
    } else if (line_r.clicked && !box_hovered && !focused) {
      acts.push_back(pick);
    }
    // 7. What the field reported.
    if (out) acts.push_back(value_act(state::document::Target{state::document::target::Param{row.name}}, *out));
    y += h;
  }
  // 4. Nothing listed.
  if (t.table.rows.empty()) {
    look::text_at(painter, "No match", PT_TEXT, look::ink(p.ink_muted), left + 20, y + 11);
    y += 22;
  }
  // 5. The last line.
  const std::string_view query = base::trim(mem.table_filter);
  // The search is trimmed first, so one made of spaces alone gets the plain label and not a pair
  // of quotes around nothing.
  const std::string label = query.empty() ? std::string("New parameter") : "Create \u201c" + std::string(query) + "\u201d";
  if (table::plus_row(painter, {left, y, right - 4, y + 22}, "create-param", label, p))
    acts.push_back(Act::app(ac::Action{ac::NotYet{"New parameters"}}));
  return y + 22;
}

}  // namespace tarnel_fe::props

namespace tarnel_fe::props::design {

namespace {

namespace ac = state::action;
using ombric_part::part::Part;

std::string dg_note_of(const Part& part, std::string_view name) {
  const auto at = part.state.param_notes.find(std::string(name));
  return at != part.state.param_notes.end() ? at->second.comment : std::string();
}

}  // namespace

Row::Param param_row(const Part& part, const state::AppState& app, std::string_view name,
                     const ombric_part::params::QuantityResult& value, bool highlight, KeyMark mark) {
  Row::Param row;
  row.name = std::string(name);
  row.value = navigator::design::param_value(value);
  // Becomes the text with which the editor opens; a parameter without an expression opens empty.
  row.formula = engine::params::expr_now(part.state, name).value_or("");
  row.note = dg_note_of(part, name);
  // Without a grammar value, `number` and `scrub` keep their defaults, and draw_param offers a
  // drag only where `scrub` is set.
  if (const auto grammar = engine::params::grammar_value(part, name)) {
    using engine::params::Kind;
    switch (grammar->first) {
      case Kind::Length:
        // Lengths are divided by the millimetres in one design unit: with inches, 50.8 / 25.4
        // gives 2. The other kinds are passed through unchanged.
        row.number = grammar->second / ombric_part::feature::mm_per_unit(part.state.meta.units);
        row.scrub = expr::Kind::Length;
        break;
      case Kind::Angle:
        row.number = grammar->second;
        row.scrub = expr::Kind::Angle;
        break;
      case Kind::Count:
        row.number = grammar->second;
        row.scrub = expr::Kind::Count;
        break;
      default:
        row.number = grammar->second;
        row.scrub = expr::Kind::Number;
        break;
    }
  }
  // Decides whether draw_param shows the value box or the text editor. The name is compared, so
  // one parameter at a time can be in editing.
  row.editing = app.design_editors.editing_param && *app.design_editors.editing_param == name;
  row.selected = highlight;
  row.key_mark = mark;
  return row;
}

std::optional<Panel> parameter(const Part& own, const state::AppState& app, std::string_view name) {
  const auto pending = with_param_edits(app);
  // Where there are pending edits, the whole panel reads from the part that includes them, so
  // value, note and key state agree. `pending` has to outlive `part`, which may refer into it.
  const Part& part = pending ? *pending : own;
  const auto quantities = part.param_quantities();
  const auto at = quantities.find(name);
  // A name the part does not know, such as one just removed, gives no panel.
  if (at == quantities.end()) return std::nullopt;
  const auto keys = part.key_params();
  const bool key = std::ranges::find(keys, name) != keys.end();
  Row::Check check;
  // The act carries the opposite of the current state, so a click on the check toggles it. The
  // row's own star is hidden below, since this check does the same job.
  check.act = Act::app(ac::SetParamKey{std::string(name), !key});
  check.label = "Key parameter";
  check.on = key;
  Panel panel;
  panel.subject.title = std::string(name);
  panel.subject.hint = dg_note_of(part, name);
  panel.icon = "n-parameter";
  panel.sections.push_back(Section::new_(
      "Parameter", {Row{param_row(part, app, name, at->second, true, KeyMark::Hidden)}, Row{std::move(check)}}));
  return panel;
}

Section configurations(const Part& part, const state::AppState& app) {
  const auto& ed = app.design_editors;
  // The pointer is followed without a test, so the state must hold a configuration map, even an
  // empty one.
  const auto& configs = *part.state.configs;
  std::vector<Row> rows;
  // The Default choice is listed only beside at least one configuration. With none, the section
  // holds just the row that adds one.
  if (!configs.empty()) {
    Opt own;
    own.act = Act::app(ac::ActivateConfig{std::nullopt});
    own.label = "Default";
    own.note = "the design's own values";
    own.selected = !part.state.active_config;
    rows.push_back(Row{Row::Choice{std::move(own), std::nullopt, false}});
    for (const auto& [name, values] : configs) {
      Opt opt;
      opt.act = Act::app(ac::ActivateConfig{name});
      opt.label = name;
      if (values.empty()) {
        opt.note = "sets nothing yet · values typed while it is active are its own";
      } else {
        std::string note;
        // Joins the overrides with a dot between them and none in front: width 40 and depth 12
        // read "width 40 · depth 12".
        for (const auto& [param, value] : values) note += fmt::format("{}{} {}", note.empty() ? "" : " · ", param, value);
        opt.note = std::move(note);
      }
      opt.selected = part.state.active_config && *part.state.active_config == name;
      const bool renaming = ed.renaming_config && *ed.renaming_config == name;
      rows.push_back(Row{Row::Choice{std::move(opt), name, renaming}});
    }
  }
  rows.push_back(Row{Row::AddConfig{ed.new_config}});
  Section section = Section::new_("Configurations", std::move(rows));
  // Counts the stored configurations, so neither Default nor the adding row is included.
  section.count = configs.size();
  return Section::with_action(std::move(section), "Design table", "", Act::app(ac::OpenDesignTable{}));
}

}  // namespace tarnel_fe::props::design
