// The settings sheet and the document properties card: the rows built from the state, one card renderer for
// both, and the overlay that draws the information sheets first.
#include "tarnel_fe/chrome/settings.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <map>
#include <utility>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/about.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/design_table.hpp"
#include "tarnel_fe/chrome/licences.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/fields/value.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::chrome::settings {
namespace ui_ = state::ui;
namespace {

namespace ac = state::action;
using theme::Role;

// Offsets from the card's left edge: labels are right-aligned to end at 148, values start at 160.
// The 180 that card_rect and card take off the width is this 160 plus a right margin of 20, so the
// three change together.
constexpr float kLabelEnd = 148.0f, kValueLeft = 160.0f;
constexpr std::string_view kUnitNote = "Lengths are typed and read in this unit; exports keep the part's real size";
// Indexed by the numeric value of LengthUnit, and properties_card casts the index back to the enum
// for SetUnits, so the order here must stay that of the enum.
constexpr std::string_view kUnits[] = {"mm", "cm", "m", "in"};

// Without a current window the card can still be painted, but PushID and InputText would have
// nothing to work on, so callers test this first.
bool in_window() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  return g != nullptr && g->CurrentWindow != nullptr;
}

// options and actions run in parallel: card answers a click on segment i with actions[i], so both
// lists need the same order. chosen is an index into options.
Choice options_row(std::string label, std::vector<Option> options, std::vector<Action> actions, std::size_t chosen,
                   std::optional<std::string> note = std::nullopt) {
  Choice c;
  c.label = std::move(label);
  c.options = std::move(options);
  c.actions = std::move(actions);
  c.chosen = chosen;
  c.note = std::move(note);
  return c;
}

float card_width(float window_width) { return std::min(window_width - 48.0f, 600.0f); }

// Wraps the text with the same style and width that card uses to paint it, so the measured lines
// are the drawn lines. The colour is left empty as only the size is read.
float note_height(theme::Painter& painter, const Choice& row, float v) {
  if (!row.note) return 0.0f;
  return theme::galley_wrapped(painter, *row.note, theme::SANS_11_14_400, {}, v).size[1];
}

// 28 for the control and, with a note, a gap of 4 plus its wrapped height: a note 30 high makes
// the row 62. card steps down by this same value.
float row_height(theme::Painter& painter, const Choice& row, float v) {
  return 28.0f + (row.note ? 4.0f + note_height(painter, row, v) : 0.0f);
}

// Adds up beforehand what card will step through: 73 of header, 22 for the first section's title,
// 39 (6 + 11 + 22) for a later one, 8 between rows, then 16 and the footer's 52. Two sections of
// one row without notes come to 258. A spacing changed in card must change here too.
float card_height(theme::Painter& painter, const Card& card, float v) {
  float h = 73.0f;
  for (std::size_t s = 0; s < card.sections.size(); ++s) {
    h += s == 0 ? 22.0f : 39.0f;
    const auto& rows = card.sections[s].rows;
    for (std::size_t r = 0; r < rows.size(); ++r) h += row_height(painter, rows[r], v) + (r > 0 ? 8.0f : 0.0f);
  }
  return h + 16.0f + 52.0f;
}

// The typed text of a focused field, kept across frames under the field's id.
std::map<ImGuiID, std::string>& typed_texts() {
  thread_local std::map<ImGuiID, std::string> texts;
  return texts;
}

bool pressed(const keys::Input* keys, keys::Key key) {
  return keys != nullptr && std::ranges::any_of(keys->events, [&](const keys::Event& e) {
           return e.kind == keys::Event::Kind::Press && e.key == key && !e.repeat;
         });
}

// Answers only on the frame the edit ends, and only if the text differs from the state's. With
// "80" in the state, typing "81" and pressing Enter answers edit("81"); Escape answers nothing and
// the next frame shows the state's value again.
std::optional<Action> text_field(theme::Painter& painter, const layout::Rect& rect, const std::string& id, const Value& value,
                                 const theme::Palette& p, const keys::Input* keys) {
  if (!in_window()) {
    const layout::Rect inner = props::fields::field_box(painter, rect, false, false, p);
    painter.text(inner.x0, (inner.y0 + inner.y1) / 2 - 8.0f, value.text, theme::SANS_13_16_400, p[Role::text]);
    return std::nullopt;
  }
  ImGui::PushID(id.c_str());
  // Taken inside the PushID scope and with the label InputText gets below, since an id made
  // elsewhere would not match the active one. It is needed early because field_box draws the focus
  // before the input itself runs.
  const ImGuiID text_id = ImGui::GetID("##text");
  const bool had = ImGui::GetActiveID() == text_id;
  const layout::Rect inner = props::fields::field_box(painter, rect, false, had, p);
  auto& texts = typed_texts();
  // While the field is held, the typed text wins over the state's value, which does not change
  // until the edit has ended and been answered.
  std::string text = had && texts.contains(text_id) ? texts[text_id] : value.text;
  ImFont* font = theme::baked_font(theme::SANS_13_16_400.family(), 13);
  if (font != nullptr) ImGui::PushFont(font);
  // Centres the text in the box: 24 high with a font size of 13 gives 5.5 above and below. It has
  // to follow PushFont, because GetFontSize reads the font in force.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, std::max(0.0f, (inner.height() - ImGui::GetFontSize()) / 2)});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, viewport::renderer::imgui_colour(p[Role::text]));
  ImGui::SetCursorScreenPos({inner.x0, inner.y0});
  ImGui::SetNextItemWidth(std::max(1.0f, inner.width()));
  ImGui::InputText("##text", &text);
  const bool active = ImGui::IsItemActive();
  bool left = ImGui::IsItemDeactivated(), given_up = false;
  // Ends the edit by hand if ImGui has not done so itself. ClearActiveID releases the keyboard,
  // and left is set here because IsItemDeactivated was read before the release.
  if (!left && active && (pressed(keys, keys::Key::Escape) || pressed(keys, keys::Key::Enter))) {
    given_up = pressed(keys, keys::Key::Escape);
    ImGui::ClearActiveID();
    left = true;
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  if (font != nullptr) ImGui::PopFont();
  ImGui::PopID();
  std::optional<Action> out;
  if (active) texts[text_id] = text;
  if (left) {
    if (!given_up && text != value.text && value.edit) out = value.edit(text);
    texts.erase(text_id);
  }
  return out;
}

}  // namespace

namespace {
std::string_view mouse_note(ui_::MousePreset m) {
  switch (m) {
    case ui_::MousePreset::Fusion:
      return "Left-drag box-selects (\u2192 inside, \u2190 touching) \u00b7 \u21e7 middle-drag or \u2325\u21e7-drag orbits "
             "\u00b7 middle-drag or \u2325-drag pans \u00b7 the wheel zooms";
    case ui_::MousePreset::Onshape:
      return "Left-drag box-selects \u00b7 right-drag orbits \u00b7 middle-drag or \u2325-drag pans \u00b7 the wheel zooms";
    case ui_::MousePreset::Solidworks:
    default:
      return "Left-drag box-selects (\u2192 inside, \u2190 touching) \u00b7 middle-drag or \u2325-drag orbits \u00b7 "
             "\u2318 middle-drag pans \u00b7 the wheel zooms";
  }
}
}  // namespace

// A row that carries a value keeps its text and editor as a pair, and card then draws it as a
// field even if it also has actions.
Choice from_relay(const state::SettingsRow& row) {
  Choice c;
  c.label = row.label;
  for (const std::string& label : row.choices) c.options.push_back({label, std::nullopt});
  c.actions = row.actions;
  if (row.value) c.value = Value{row.value->first, row.value->second};
  c.note = row.note;
  c.chosen = row.chosen;
  return c;
}

Card settings_card(const state::AppState& app) {
  const state::prefs::Settings& s = app.settings;
  Card card;
  card.id = "settings";
  card.title = "Settings";
  card.subtitle = "Changes apply at once";
  card.footnote = "\u2318, opens Settings from anywhere";
  card.done = ac::ToggleSettings{};
  // The cast works as an index only while the three options keep the order of ThemeChoice; moving
  // one would highlight the wrong segment.
  const auto theme_index = static_cast<std::size_t>(s.theme);
  card.sections.push_back(
      {"Appearance",
       {options_row("Theme", {{"System", "t-laptop"}, {"Light", "t-sun"}, {"Dark", "t-moon"}},
                    {ac::SetTheme{theme::ThemeChoice::System}, ac::SetTheme{theme::ThemeChoice::Light},
                     ac::SetTheme{theme::ThemeChoice::Dark}},
                    theme_index,
                    s.theme == theme::ThemeChoice::System
                        ? std::optional<std::string>("Follows your desktop's light or dark setting")
                        : std::nullopt)}});
  const bool fkeys = s.keys == commands::KeysMode::FKeys;
  card.sections.push_back(
      {"Keyboard",
       {options_row("Operation Bar keys", {{"Letters", {}}, {"Letters + F1\u2013F10", {}}},
                    {ac::SetKeys{commands::KeysMode::Letters}, ac::SetKeys{commands::KeysMode::FKeys}}, fkeys ? 1 : 0,
                    fkeys ? std::optional<std::string>("Many keyboards send media keys from the top row unless Fn is "
                                                       "held or Fn Lock is on \u00b7 the app never changes that setting")
                          : std::nullopt)}});
  // SetGrid carries both flags, so each row passes the other's current value along: with snap on,
  // Hidden sends {false, true} and leaves snapping as it was.
  card.sections.push_back(
      {"Sketch",
       {options_row("Grid", {{"Shown", {}}, {"Hidden", {}}}, {ac::SetGrid{true, s.snap}, ac::SetGrid{false, s.snap}},
                    s.grid ? 0 : 1),
        options_row("Grid snap", {{"Off", {}}, {"Snap to grid", {}}}, {ac::SetGrid{s.grid, false}, ac::SetGrid{s.grid, true}},
                    s.snap ? 1 : 0,
                    s.snap ? std::optional<std::string>("New points land on the grid's lines; its step follows the zoom "
                                                        "(the Sketch menu turns it on and off too)")
                           : std::nullopt)}});
  const bool zooms = s.trackpad == ui_::TrackpadPreset::ScrollZooms;
  // The mouse index is the enum's own number, so its options must keep the order of MousePreset;
  // the trackpad's comes from a comparison.
  card.sections.push_back(
      {"Navigation",
       {options_row("Mouse", {{"SOLIDWORKS", {}}, {"Fusion", {}}, {"Onshape", {}}},
                    {ac::SetMouse{ui_::MousePreset::Solidworks}, ac::SetMouse{ui_::MousePreset::Fusion},
                     ac::SetMouse{ui_::MousePreset::Onshape}},
                    static_cast<std::size_t>(s.mouse), std::string(mouse_note(s.mouse))),
        options_row("Trackpad", {{"Native", {}}, {"Scroll zooms", {}}},
                    {ac::SetTrackpad{ui_::TrackpadPreset::Native}, ac::SetTrackpad{ui_::TrackpadPreset::ScrollZooms}},
                    zooms ? 1 : 0,
                    zooms ? "Two-finger scroll zooms, as in Onshape \u00b7 \u21e7 scroll pans"
                          : "Two-finger swipe orbits \u00b7 \u21e7 swipe pans")}});
  // relay_rows is a callable that may be unset, so it is tested before the call. A section without
  // rows is dropped, as its title would otherwise stand alone.
  if (app.labs && app.seams.relay.relay_rows) {
    Section web{"Web access", {}};
    for (const state::SettingsRow& row : app.seams.relay.relay_rows(app)) web.rows.push_back(from_relay(row));
    if (!web.rows.empty()) card.sections.push_back(std::move(web));
  }
  return card;
}

Card properties_card(const state::AppState& app) {
  Card card;
  card.id = "doc-props";
  const auto* doc = app.front_doc();
  card.title = (doc ? doc->name : std::string()) + " \u00b7 Document Properties";
  card.subtitle = "This design's own settings, kept in its file";
  card.footnote = "File \u203a Document Properties\u2026 \u00b7 the status line's units";
  card.done = ac::DocProps{false};
  const auto* engine = state::design::design(app);
  // With no engine the card has no sections and shrinks to its header and footer: 73 + 16 + 52 =
  // 141 high.
  if (engine == nullptr) return card;
  const auto& part = engine->part();
  // The cap keeps the index inside kUnits: a stored 7 would read as index 3, "in".
  const auto unit = std::min<std::size_t>(static_cast<std::size_t>(part.state.meta.units), 3);
  Choice row;
  row.label = "Lengths in";
  if (app.labs) {
    for (std::size_t k = 0; k < 4; ++k) {
      row.options.push_back({std::string(kUnits[k]), std::nullopt});
      row.actions.push_back(ac::SetUnits{static_cast<ombric_part::feature::LengthUnit>(k)});
    }
    row.chosen = unit;
    const std::size_t n = part.state.features.size();
    row.note = n == 0 ? std::string(kUnitNote)
                      : "Units are chosen before a design's first feature \u00b7 this one has " + std::to_string(n) +
                            ", whose sizes would change with them";
  } else {
    // One option and no action: card takes this for a plain reading and draws the text without a
    // control.
    row.options.push_back({std::string(kUnits[unit]), std::nullopt});
    row.note = std::string(kUnitNote);
  }
  card.sections.push_back({"Units", {std::move(row)}});
  return card;
}

// The height depends on the width, since notes wrap to the space beside the labels. A window from
// 0 to 1000 puts the card at 200 to 800, with 420 for values and notes.
layout::Rect card_rect(theme::Painter& painter, const layout::Rect& window, const Card& card) {
  const float w = card_width(window.width());
  const float mid = (window.x0 + window.x1) / 2;
  const float top = window.y0 + 52.0f;
  return {mid - w / 2, top, mid + w / 2, top + card_height(painter, card, w - 180.0f)};
}

// Paints and reads clicks in one pass, with one answer for the frame: a control handled later
// overwrites an earlier answer, and Done comes last. The state is not changed here; the caller
// gets the answer back.
Drawn card(theme::Painter& painter, const layout::Rect& window, const Card& card, bool dark, const keys::Input* keys) {
  const theme::Palette& p = dark ? theme::DARK : theme::LIGHT;
  const bool live = in_window();
  Drawn out;
  const layout::Rect c = card_rect(painter, window, card);
  out.card = c;
  const float v = c.width() - 180.0f, value_left = c.x0 + kValueLeft;
  if (live) status::tooltip::surface(*ImGui::GetCurrentContext(), c);
  painter.fill_rect(window, 0.0f, p[Role::scrim]);
  theme::paint_elevation(painter, c, p.elevation(4), 16.0f);
  painter.fill_rect(c, 16.0f, p[Role::card]);
  painter.text(c.x0 + 20.0f, c.y0 + 18.0f, card.title, theme::SANS_15_20_600, p[Role::text]);
  painter.text(c.x0 + 20.0f, c.y0 + 44.0f, card.subtitle, theme::SANS_12_15_400, p[Role::text_muted]);
  std::optional<Action> answer;
  float y = c.y0 + 73.0f;
  for (std::size_t s = 0; s < card.sections.size(); ++s) {
    const Section& section = card.sections[s];
    if (s > 0) {
      y += 6.0f;
      painter.fill_rect({c.x0 + 20.0f, y, c.x1 - 20.0f, y + 1.0f}, 0.0f, p[Role::line]);
      y += 11.0f;
    }
    theme::caps(painter, {theme::HAlign::Left, theme::VAlign::Top}, section.title, theme::SANS_11_14_600, p[Role::text_muted], {c.x0 + 20.0f, y});
    y += 22.0f;
    for (std::size_t r = 0; r < section.rows.size(); ++r) {
      const Choice& row = section.rows[r];
      if (r > 0) y += 8.0f;
      const float cy = y + 14.0f;
      const theme::V2 label = painter.text_size(row.label, theme::SANS_12_15_400);
      painter.text(c.x0 + kLabelEnd - label[0], cy - label[1] / 2, row.label, theme::SANS_12_15_400, p[Role::text_muted]);
      if (row.value) {
        // The field's id is the card's id and the label, with no row index pushed, so two value
        // rows on one card need different labels or they would share their typed text.
        if (auto a = text_field(painter, {value_left, y, value_left + v, y + 28.0f}, card.id + row.label, *row.value, p, keys))
          answer = std::move(*a);
      } else if (!row.actions.empty()) {
        std::vector<controls::Segment> segs;
        // A segment is its text plus 20, or plus 42 with an icon, with 2 around and between: three
        // icon options with texts 40 wide give 8 + 3 * 82 = 254.
        float width = 2.0f * static_cast<float>(row.options.size() + 1);
        for (const Option& o : row.options) {
          segs.push_back({o.label, o.icon, std::nullopt});
          width += painter.text_size(o.label, theme::SANS_12_15_500)[0] + (o.icon ? 22.0f : 0.0f) + 20.0f;
        }
        // Gives each row its own id scope: section 1, row 2 gets 66. The numbers stay distinct as
        // long as a section has no more than 64 rows.
        if (live) ImGui::PushID(static_cast<int>(s * 64 + r));
        const controls::Chosen chosen = controls::segments(painter, {value_left, y, value_left + width, y + 28.0f},
                                                           card.id + row.label, segs, row.chosen, true, false, p);
        if (live) ImGui::PopID();
        // The bound matters for rows from the relay, whose labels and actions come as two separate
        // lists that may differ in length.
        if (chosen.clicked && chosen.index < row.actions.size()) answer = row.actions[chosen.index];
      } else if (!row.options.empty()) {
        const theme::V2 size = painter.text_size(row.options.front().label, theme::SANS_13_16_400);
        painter.text(value_left, cy - size[1] / 2, row.options.front().label, theme::SANS_13_16_400, p[Role::text]);
      }
      if (row.note) {
        theme::galley_wrapped(painter, *row.note, theme::SANS_11_14_400, p[Role::text_muted], v)
            .paint(painter, {value_left, y + 28.0f + 4.0f});
      }
      y += row_height(painter, row, v);
    }
  }
  // Footer: a hairline, the footnote and "Done".
  const float foot = c.y1 - 52.0f, mid = c.y1 - 26.0f;
  painter.fill_rect({c.x0, foot, c.x1, foot + 1.0f}, 0.0f, p[Role::line]);
  const theme::V2 note = painter.text_size(card.footnote, theme::SANS_12_15_400);
  painter.text(c.x0 + 20.0f, mid - note[1] / 2, card.footnote, theme::SANS_12_15_400, p[Role::text_muted]);
  const controls::Size done = controls::push_width(painter, "Done", "\u23ce");
  const layout::Rect button{c.x1 - 20.0f - done.width, mid - 14.0f, c.x1 - 20.0f, mid + 14.0f};
  if (controls::push_button(painter, button, card.id + "-done", "Done", "\u23ce", true, std::nullopt, p).clicked)
    answer = card.done;
  // Modality: the rest of the window is one widget, after the card's own; a click outside does nothing.
  if (live) controls::interact(window, card.id + "-scrim");
  out.answer = std::move(answer);
  return out;
}

void show(ImGuiContext& ctx, app::Cx& cx, const keys::Input* keys) {
  ImGui::SetCurrentContext(&ctx);
  state::AppState& app = cx.app;
  licences::show(ctx, app);
  about::show(ctx, app);
  design_table::show(ctx, app);
  if (!app.ui.settings && !app.ui.document_properties) return;
  // Settings wins if both flags are set.
  const Card shown = app.ui.settings ? settings_card(app) : properties_card(app);
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  const layout::Rect window = controls::begin_layer(shown.id.c_str(), 0);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // Made after begin_layer, because the draw list and font are taken from the window then current.
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  const Drawn drawn = card(painter, window, shown, cx.dark, keys);
  ImGui::End();
  // Queued after End, so the drawing is over before the state can change.
  if (drawn.answer) app.queue_action(*drawn.answer);
}

}  // namespace tarnel_fe::chrome::settings
