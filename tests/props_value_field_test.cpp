// The value field driven through a headless toolkit: the box at rest and its step arrows, the editor's keys,
// commits and refusals, Tab between fields, the picker's keys, and scrubbing the caption.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cfloat>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"
#include "support/value_field_rig.hpp"
#include "tarnel_fe/theme/toolkit.hpp"

namespace value_field_test {

namespace fl = tarnel_fe::props::fields;
namespace ex = tarnel_fe::props::expr;
namespace keys = tarnel_fe::keys;
using tarnel_fe::value_field_testing::alt;
using tarnel_fe::value_field_testing::cmd;
using tarnel_fe::value_field_testing::FieldRig;
using tarnel_fe::value_field_testing::OneField;
using tarnel_fe::value_field_testing::press;
using tarnel_fe::value_field_testing::shift;
using ombric_part::feature::LengthUnit;

struct MmDocument {
  LengthUnit before = ombric_core::sketch_mode::LENGTH;
  MmDocument() { ombric_core::sketch_mode::LENGTH = LengthUnit::Millimeter; }
  ~MmDocument() { ombric_core::sketch_mode::LENGTH = before; }
  MmDocument(const MmDocument&) = delete;
  MmDocument& operator=(const MmDocument&) = delete;
};

const std::vector<tarnel_fe::model::Param> FIELD_PARAMS = [] {
  tarnel_fe::model::Param w;
  w.name = "w";
  w.value = 10;
  tarnel_fe::model::Param width = w;
  width.name = "width";
  return std::vector<tarnel_fe::model::Param>{w, width};
}();

OneField field_of(ex::Kind kind, double value, std::string label = "Depth") {
  OneField f;
  f.spec.key = "k:" + label;
  f.spec.label = std::move(label);
  f.spec.kind = kind;
  f.spec.value = value;
  f.scope = fl::Scope{fl::Scope::List{FIELD_PARAMS}};
  return f;
}

template <class T>
const T* as(const std::optional<fl::FieldOut>& out) {
  return out ? std::get_if<T>(&*out) : nullptr;
}

bool any_report(const std::vector<std::optional<fl::FieldOut>>& outs) {
  return std::ranges::any_of(outs, [](const auto& o) { return o.has_value(); });
}

// ---- at rest ----

TEST(ValueFieldRest, StepArrowsCommitOnTheGrid) {
  const MmDocument mm;
  struct Row {
    ex::Kind kind;
    double value;
    float y;
    keys::Mods held;
    double expected;
  };
  const Row rows[] = {
      {ex::Kind::Angle, 12.34, OneField::UP_Y, shift(), 27.3},
      {ex::Kind::Count, 3, OneField::DOWN_Y, alt(), 2},
      {ex::Kind::Length, 12, OneField::UP_Y, {}, 13},
      {ex::Kind::Length, 12, OneField::DOWN_Y, alt(), 11.9},
      {ex::Kind::Number, 0.5, OneField::UP_Y, shift(), 1.5},
  };
  for (const Row& row : rows) {
    OneField f = field_of(row.kind, row.value);
    const auto out = f.click(OneField::ARROW_X, row.y, row.held);
    const auto* commit = as<fl::Commit>(out);
    ASSERT_NE(commit, nullptr) << row.value;
    EXPECT_NEAR(commit->value, row.expected, 1e-9);
    EXPECT_EQ(commit->before, row.value);
    EXPECT_FALSE(commit->text);
    EXPECT_FALSE(f.rig.mem.edit) << "a step never opens the field";
  }
}

TEST(ValueFieldRest, ClickOpensWithTheWholeTextSelected) {
  OneField f = field_of(ex::Kind::Length, 0.1 + 0.2);
  EXPECT_FALSE(f.click(OneField::BOX_X, OneField::MID_Y));
  ASSERT_TRUE(f.rig.mem.edit);
  EXPECT_EQ(f.rig.mem.edit->text, "0.3");
  EXPECT_TRUE(f.rig.mem.edit->select_all);
  EXPECT_EQ(f.rig.mem.edit->start, 0.1 + 0.2);
  EXPECT_TRUE(f.rig.gui.repaint);
}

TEST(ValueFieldRest, ReadOnlyAndFormulaBoxes) {
  // Read-only: no arrows, never opens; its outline is the quiet one.
  OneField ro = field_of(ex::Kind::Length, 5);
  ro.spec.read_only = true;
  ro.rig.move(OneField::BOX_X, OneField::MID_Y);
  ro.frame();
  ro.frame();
  EXPECT_EQ(ro.rig.painter.lines, 0u) << "no chevrons while hovered";
  EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_TextInput);
  EXPECT_FALSE(ro.click(OneField::BOX_X, OneField::MID_Y));
  EXPECT_FALSE(ro.click(OneField::ARROW_X, OneField::UP_Y));
  EXPECT_FALSE(ro.rig.mem.edit);
  EXPECT_TRUE(ro.rig.painter.fills.empty()) << "no fill";

  // Editable and hovered: the chevrons and the I-beam.
  OneField plain = field_of(ex::Kind::Length, 5);
  plain.rig.move(OneField::BOX_X, OneField::MID_Y);
  plain.frame();
  plain.frame();
  EXPECT_EQ(plain.rig.painter.lines, 2u);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_TextInput);

  // A formula: no arrows, its last 16 points do nothing, the rest opens it on the formula.
  OneField formula = field_of(ex::Kind::Length, 20);
  formula.spec.formula = "w * 2";
  formula.rig.move(OneField::BOX_X, OneField::MID_Y);
  formula.frame();
  formula.frame();
  EXPECT_EQ(formula.rig.painter.lines, 0u);
  EXPECT_FALSE(formula.click(OneField::ARROW_X, OneField::UP_Y));
  EXPECT_FALSE(formula.rig.mem.edit);
  formula.click(OneField::BOX_X, OneField::MID_Y);
  ASSERT_TRUE(formula.rig.mem.edit);
  EXPECT_EQ(formula.rig.mem.edit->text, "w * 2");
  // The result sits at the right, the name w on its tint.
  formula.rig.mem.edit.reset();
  formula.frame();
  const auto& texts = formula.rig.painter.texts;
  EXPECT_TRUE(std::ranges::any_of(texts, [](const auto& t) { return t.text == "= 20 mm"; }));
  EXPECT_TRUE(std::ranges::any_of(texts, [](const auto& t) { return t.text == "w"; }));
}

TEST(FieldBox, OutlinesAndTextRectangle) {
  namespace th = tarnel_fe::theme;
  struct Row {
    bool invalid, focused;
    std::vector<th::Role> strokes;
  };
  const Row rows[] = {{true, true, {th::Role::error_line}},
                      {false, true, {th::Role::line_strong, th::Role::faint, th::Role::focus}},
                      {false, false, {th::Role::line_strong}}};
  for (const Row& row : rows) {
    tarnel_fe::chrome_testing::ChromePainter p;
    const tarnel_fe::layout::Rect text = fl::field_box(p, {10, 20, 110, 44}, row.invalid, row.focused, th::LIGHT);
    EXPECT_EQ(text, (tarnel_fe::layout::Rect{16, 20, 106, 44}));
    ASSERT_EQ(p.fills.size(), 1u);
    EXPECT_EQ(p.fills[0].colour, th::LIGHT[th::Role::field]);
    ASSERT_EQ(p.strokes.size(), row.strokes.size());
    for (std::size_t i = 0; i < row.strokes.size(); ++i) EXPECT_EQ(p.strokes[i].colour, th::LIGHT[row.strokes[i]]);
    // The error outline and the plain one lie inside the rectangle, the rings outside it.
    EXPECT_GE(p.strokes[0].rect.x0, 10);
    if (row.strokes.size() == 3) {
      EXPECT_LT(p.strokes[2].rect.x0, 9);
    }
  }
}

TEST(ParamValue, FillByStateAndClick) {
  namespace th = tarnel_fe::theme;
  FieldRig rig;
  tarnel_fe::props::fields::BoxResponse r;
  const auto frame = [&](bool selected) {
    rig.frame([&](fl::Ui& ui) { r = fl::param_value(ui, {10, 10, 90, 34}, "param:w", "12 mm", selected, th::LIGHT); });
  };
  rig.move(300, 300);
  frame(true);
  EXPECT_EQ(rig.painter.fills.at(0).colour, th::LIGHT.slot(10)) << "selected";
  frame(false);
  EXPECT_EQ(rig.painter.fills.at(0).colour, th::LIGHT[th::Role::field]);
  rig.move(50, 20);
  frame(false);
  frame(true);
  EXPECT_TRUE(r.hovered);
  EXPECT_EQ(rig.painter.fills.at(0).colour, th::LIGHT[th::Role::hover]) << "hovered wins";
  rig.down = true;
  frame(false);
  rig.down = false;
  frame(false);
  EXPECT_TRUE(r.clicked);
}

// ---- the editor ----

// The open edit's whole text is selected: still to be done on the next frame, or done by the text editor.
bool whole_text_selected(const FieldRig& rig) {
  if (rig.mem.edit->select_all) return true;
  const ImGuiInputTextState& state = GImGui->InputTextState;
  const int len = static_cast<int>(rig.mem.edit->text.size());
  return state.ID != 0 && std::min(state.Stb.select_start, state.Stb.select_end) == 0 &&
         std::max(state.Stb.select_start, state.Stb.select_end) == len;
}

// A length field open on `text` with 12 as its value.
OneField open_on(std::string text, double value = 12) {
  OneField f = field_of(ex::Kind::Length, value);
  fl::FieldMem::begin(f.rig.mem, f.spec.key, std::move(text), false, value);
  f.frame();
  return f;
}

TEST(ValueFieldEditor, TextOpenedByTypingKeepsTheCaretAfterItWhenTheEditorTakesTheKeyboard) {
  const MmDocument mm;
  // The frame the digits open the field asks for the keyboard; the editor takes it on the next.
  OneField f = open_on("1");
  f.frame();
  const ImGuiInputTextState& state = GImGui->InputTextState;
  ASSERT_NE(state.ID, 0u) << "the editor holds the keyboard";
  EXPECT_EQ(state.Stb.cursor, 1);
  EXPECT_EQ(state.Stb.select_start, state.Stb.select_end) << "nothing selected";
  // The next digit goes after the first.
  ImGui::SetCurrentContext(f.rig.toolkit->ctx);
  ImGui::GetIO().AddInputCharacter('2');
  f.frame();
  EXPECT_EQ(f.rig.mem.edit->text, "12");
}

TEST(ValueFieldEditor, ArrowsStepTheTypedValue) {
  const MmDocument mm;
  struct Row {
    const char* text;
    keys::Key key;
    keys::Mods mods;
    const char* shown;
    double live;
  };
  const Row rows[] = {
      {"12", keys::Key::Up, {}, "13", 13},
      {"12", keys::Key::Up, shift(), "22", 22},
      {"12", keys::Key::Down, alt(), "11.9", 11.9},
      // Unreadable text steps the field's own value (12).
      {"12+", keys::Key::Up, {}, "13", 13},
      {"w", keys::Key::Up, {}, "11", 11},
  };
  for (const Row& row : rows) {
    OneField f = open_on(row.text);
    const auto out = f.frame({press(row.key, row.mods)});
    const auto* live = as<fl::Live>(out);
    ASSERT_NE(live, nullptr) << row.text;
    EXPECT_NEAR(live->value, row.live, 1e-9);
    ASSERT_TRUE(f.rig.mem.edit);
    EXPECT_EQ(f.rig.mem.edit->text, row.shown);
    EXPECT_TRUE(whole_text_selected(f.rig)) << row.text;
    EXPECT_TRUE(f.rig.gui.typing);
  }
  // Up and down together cancel out.
  OneField f = open_on("12");
  EXPECT_FALSE(f.frame({press(keys::Key::Up), press(keys::Key::Down)}));
  EXPECT_EQ(f.rig.mem.edit->text, "12");
}

TEST(ValueFieldEditor, CommitsAndWhatTheyReport) {
  const MmDocument mm;
  // ⏎ on the unchanged value reports nothing and closes.
  OneField same = open_on("12");
  EXPECT_FALSE(same.frame({press(keys::Key::Enter)}));
  EXPECT_FALSE(same.rig.mem.edit);
  // Tab on it still commits.
  OneField tab = open_on("12");
  tab.frame({press(keys::Key::Tab)});
  const auto* tab_commit = as<fl::Commit>(tab.outs.back());
  ASSERT_NE(tab_commit, nullptr);
  EXPECT_EQ(*tab_commit, (fl::Commit{std::nullopt, 12, 12, false}));
  EXPECT_TRUE(tab.rig.gui.typed_waits);
  // ⏎ on a formula keeps it; ⌘⏎ finishes.
  OneField formula = open_on("w*2");
  formula.frame({press(keys::Key::Enter)});
  const auto* kept = as<fl::Commit>(formula.outs.back());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(*kept, (fl::Commit{ex::pretty("w*2"), 20, 12, false}));
  OneField finish = open_on("15");
  finish.frame({press(keys::Key::Enter, cmd())});
  const auto* done = as<fl::Commit>(finish.outs.back());
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(*done, (fl::Commit{std::nullopt, 15, 12, true}));
  // A ⌃-held Tab is not the editor's.
  OneField ctrl = open_on("15");
  keys::Mods c;
  c.ctrl = true;
  EXPECT_FALSE(ctrl.frame({press(keys::Key::Tab, c)}));
  EXPECT_TRUE(ctrl.rig.mem.edit);
}

TEST(ValueFieldEditor, UnreadableTextStaysUntilTheFocusGoes) {
  const MmDocument mm;
  OneField f = open_on("12+");
  const std::string error = fl::ValueSpec::evaluate(f.spec, "12+", f.scope).error();
  EXPECT_EQ(f.rig.mem.prompt, error);
  EXPECT_FALSE(f.frame({press(keys::Key::Enter)}));
  ASSERT_TRUE(f.rig.mem.edit);
  EXPECT_TRUE(f.rig.mem.edit->focus) << "⏎ keeps the focus";
  for (const keys::Event& e : {press(keys::Key::Tab), press(keys::Key::Enter, cmd())}) {
    EXPECT_FALSE(f.frame({e}));
    ASSERT_TRUE(f.rig.mem.edit);
  }
  // The error ring, and no focus ring.
  const auto count = [&](tarnel_fe::theme::Role role) {
    return std::ranges::count_if(f.rig.painter.strokes,
                                 [&](const auto& s) { return s.colour == tarnel_fe::theme::LIGHT[role]; });
  };
  EXPECT_EQ(count(tarnel_fe::theme::Role::error_line), 1);
  EXPECT_EQ(count(tarnel_fe::theme::Role::focus), 0);
  // A click elsewhere refuses.
  f.frame();
  f.frame();
  const auto out = f.click(350, 300);
  std::optional<fl::FieldOut> refused;
  for (const auto& o : f.outs)
    if (as<fl::Refused>(o)) refused = o;
  ASSERT_TRUE(refused) << "no refusal";
  EXPECT_EQ(*as<fl::Refused>(refused), (fl::Refused{false, 12, "Depth \u00b7 " + error}));
  EXPECT_FALSE(f.rig.mem.edit);
  (void)out;
}

TEST(ValueFieldEditor, BlankAndEscapePutTheStartBack) {
  const MmDocument mm;
  // Blank, focus lost, value unchanged: nothing; after a live change: Live(start).
  for (const double value : {12.0, 14.0}) {
    OneField f = open_on("", 12);
    f.spec.value = value;
    f.frame();
    f.frame();
    f.click(350, 300);
    EXPECT_FALSE(f.rig.mem.edit);
    std::vector<fl::FieldOut> reports;
    for (const auto& o : f.outs)
      if (o) reports.push_back(*o);
    if (value == 12) {
      EXPECT_TRUE(reports.empty());
    } else {
      EXPECT_EQ(reports, (std::vector<fl::FieldOut>{fl::Live{12}}));
    }
  }
  // Escape after a step that moved the value: Live(start); with nothing moved: nothing.
  OneField stepped = open_on("12");
  const auto live = stepped.frame({press(keys::Key::Up)});
  ASSERT_TRUE(as<fl::Live>(live));
  stepped.spec.value = 13;  // the owner previewed it
  EXPECT_EQ(stepped.frame({press(keys::Key::Escape)}), (std::optional<fl::FieldOut>{fl::Live{12}}));
  EXPECT_FALSE(stepped.rig.mem.edit);
  OneField quiet = open_on("12");
  EXPECT_FALSE(quiet.frame({press(keys::Key::Escape)}));
  EXPECT_FALSE(quiet.rig.mem.edit);
}

TEST(ValueFieldEditor, PromptAndFaces) {
  const MmDocument mm;
  OneField f = open_on("12");
  EXPECT_EQ(f.rig.mem.prompt,
            "**\u23ce** sets 12 mm \u00b7 **\u2318\u23ce** sets it and finishes \u00b7 **esc** reverts");
  struct Row {
    const char* text;
    ex::Kind kind;
    tarnel_fe::theme::Face face;
  };
  const Row rows[] = {{"30\u00b0", ex::Kind::Angle, tarnel_fe::theme::Face::Numeric},
                      {"12 mm", ex::Kind::Length, tarnel_fe::theme::Face::Mono},
                      {"w*2", ex::Kind::Length, tarnel_fe::theme::Face::Mono},
                      {"", ex::Kind::Length, tarnel_fe::theme::Face::Numeric},
                      {"\u221212.5", ex::Kind::Length, tarnel_fe::theme::Face::Numeric},
                      {"3*4", ex::Kind::Count, tarnel_fe::theme::Face::Numeric},
                      {"30\u00b0", ex::Kind::Length, tarnel_fe::theme::Face::Mono}};
  for (const Row& row : rows) EXPECT_EQ(fl::editor_style(row.text, row.kind).face, row.face) << row.text;
  // The line under an open formula reads it; a plain number shows the note.
  OneField noted = open_on("w*2");
  noted.spec.note = "Through the part";
  EXPECT_EQ(fl::line_under(noted.spec, noted.rig.mem, noted.scope), (fl::UnderLine{"= 20 mm", false}));
  noted.rig.mem.edit->text = "12";
  EXPECT_EQ(fl::line_under(noted.spec, noted.rig.mem, noted.scope), (fl::UnderLine{"Through the part", false}));
  noted.rig.mem.edit->text = "2*";
  EXPECT_TRUE(fl::line_under(noted.spec, noted.rig.mem, noted.scope)->error);
}

// While typing, the scope's names stand on their tint under the editor's own glyphs, at its scroll.
struct Tints {
  tarnel_fe::layout::Rect box;
  std::vector<tarnel_fe::layout::Rect> tints;
};

Tints tints_of(const OneField& f) {
  Tints out;
  for (const auto& fill : f.rig.painter.fills) {
    if (fill.colour == tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::field] && out.box.x1 == 0) out.box = fill.rect;
    if (fill.colour == tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::hover]) out.tints.push_back(fill.rect);
  }
  return out;
}

// The width the editor gives the text, in its own font.
float editor_width(const OneField& f, const std::string& text) {
  ImGui::SetCurrentContext(f.rig.toolkit->ctx);
  const auto style = fl::editor_style(f.rig.mem.edit->text, f.spec.kind);
  ImFont* font = tarnel_fe::theme::baked_font(style.family(), style.size);
  if (font == nullptr) font = ImGui::GetIO().Fonts->Fonts[0];
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

TEST(ValueFieldEditor, NamesStandOnTheirTintUnderTheTypedText) {
  const MmDocument mm;
  // Texts with no whole name show no tint.
  for (const char* plain : {"12", "wd*2", "2*widths", ""}) {
    OneField f = open_on(plain);
    f.frame();
    EXPECT_TRUE(tints_of(f).tints.empty()) << plain;
  }
  OneField f = open_on("w*2+width*3");
  f.frame();
  ASSERT_NE(GImGui->InputTextState.ID, 0u) << "the editor holds the keyboard";
  const Tints shown = tints_of(f);
  ASSERT_EQ(shown.tints.size(), 2u);
  const float x0 = shown.box.x0 + 6, cy = (shown.box.y0 + shown.box.y1) / 2;
  // The first name starts the text (its tint clipped to the text area); the second follows "w*2+".
  EXPECT_NEAR(shown.tints[0].x0, x0, 0.01);
  EXPECT_NEAR(shown.tints[0].x1, x0 + editor_width(f, "w") + 1, 0.01);
  EXPECT_NEAR(shown.tints[1].x0, x0 + editor_width(f, "w*2+") - 1, 0.01);
  EXPECT_NEAR(shown.tints[1].x1, x0 + editor_width(f, "w*2+width") + 1, 0.01);
  for (const auto& t : shown.tints) {
    EXPECT_NEAR(t.y0, cy - 8, 0.01);
    EXPECT_NEAR(t.y1, cy + 8, 0.01);
  }
  // A long text scrolls to its end: the last name's tint follows it, the first is out of sight.
  std::string longer = "w";
  for (int i = 0; i < 40; ++i) longer += "+1";
  longer += "+width*2";
  OneField scrolled = open_on(longer);
  scrolled.frame();
  // Typing at its end makes the editor follow the caret.
  ImGui::SetCurrentContext(scrolled.rig.toolkit->ctx);
  ImGui::GetIO().AddInputCharacter('0');
  scrolled.frame();
  longer = scrolled.rig.mem.edit->text;
  ASSERT_EQ(longer.substr(longer.size() - 9), "+width*20");
  const float scroll = GImGui->InputTextState.ScrollX;
  ASSERT_GT(scroll, editor_width(scrolled, "w") + 1) << "the text is wider than its area";
  const Tints far = tints_of(scrolled);
  ASSERT_EQ(far.tints.size(), 1u);
  const float start = far.box.x0 + 6 - scroll;
  EXPECT_NEAR(far.tints[0].x0, start + editor_width(scrolled, longer.substr(0, longer.size() - 8)) - 1, 0.01);
  EXPECT_NEAR(far.tints[0].x1, start + editor_width(scrolled, longer.substr(0, longer.size() - 3)) + 1, 0.01);
}

// ---- Tab between fields ----

struct ThreeFields {
  FieldRig rig;
  std::vector<fl::ValueSpec> specs;
  fl::Scope scope{fl::Scope::List{FIELD_PARAMS}};
  std::vector<std::optional<fl::FieldOut>> outs;

  explicit ThreeFields(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      fl::ValueSpec s;
      s.key = "f" + std::to_string(i);
      s.label = "F" + std::to_string(i);
      s.value = double(i);
      specs.push_back(s);
    }
  }
  void frame(std::vector<keys::Event> events = {}) {
    outs.assign(specs.size(), std::nullopt);
    rig.frame(
        [&](fl::Ui& ui) {
          for (std::size_t i = 0; i < specs.size(); ++i) {
            const float top = 30.0f * float(i);
            outs[i] = fl::value_field(ui, {0, top, 400, top + 24}, {{0, top, 120, top + 24}, 130, top, 300}, specs[i],
                                      scope, rig.mem, tarnel_fe::theme::LIGHT);
          }
        },
        std::move(events));
  }
  std::optional<std::string> open_key() const {
    return rig.mem.edit ? std::optional(rig.mem.edit->key) : std::nullopt;
  }
};

TEST(ValueFieldTab, MovesAlongTheLastFramesOrder) {
  struct Row {
    std::size_t fields;
    std::size_t from;
    bool back;
    std::optional<std::string> opens;
  };
  const Row rows[] = {{3, 2, false, "f0"}, {3, 0, true, "f2"}, {3, 0, false, "f1"}, {1, 0, false, std::nullopt}};
  for (const Row& row : rows) {
    ThreeFields t(row.fields);
    t.frame();
    fl::FieldMem::begin(t.rig.mem, t.specs[row.from].key, "7", false, t.specs[row.from].value);
    t.frame();
    t.frame({press(keys::Key::Tab, row.back ? shift() : keys::Mods{})});
    ASSERT_TRUE(as<fl::Commit>(t.outs[row.from])) << row.from;
    EXPECT_EQ(as<fl::Commit>(t.outs[row.from])->value, 7);
    t.frame();
    EXPECT_EQ(t.open_key(), row.opens) << row.from << (row.back ? " back" : "");
  }
  // A read-only target stays pending.
  ThreeFields t(3);
  t.specs[1].read_only = true;
  t.frame();
  fl::FieldMem::begin(t.rig.mem, "f0", "7", false, 0);
  t.frame();
  t.frame({press(keys::Key::Tab)});
  t.frame();
  EXPECT_FALSE(t.open_key());
  EXPECT_EQ(t.rig.mem.focus_next, "f1");
}

// ---- the picker in the editor ----

TEST(ParameterPickerKeys, InsertRemoveAndStayOnTheLastRow) {
  const MmDocument mm;
  // ⏎ replaces "=" and the typed letters by the highlighted name.
  OneField enter = open_on("2 * =w");
  EXPECT_FALSE(enter.frame({press(keys::Key::Down)}));
  EXPECT_EQ(enter.rig.mem.edit->pick, 1u);
  EXPECT_EQ(enter.rig.mem.prompt, "**\u23ce** inserts width \u00b7 **\u2191\u2193** choose \u00b7 **esc** closes the list");
  EXPECT_FALSE(enter.frame({press(keys::Key::Down)}));
  EXPECT_EQ(enter.rig.mem.edit->pick, 1u) << "↓ on the last row stays";
  EXPECT_FALSE(enter.frame({press(keys::Key::Enter)}));
  EXPECT_EQ(enter.rig.mem.edit->text, "2 * width");
  EXPECT_EQ(enter.rig.mem.edit->pick, 0u);
  EXPECT_TRUE(enter.rig.mem.edit->focus);
  // Escape on the "=" form removes the "=", and the editor does not close.
  OneField esc = open_on("2 * =w");
  EXPECT_FALSE(esc.frame({press(keys::Key::Escape)}));
  ASSERT_TRUE(esc.rig.mem.edit);
  EXPECT_EQ(esc.rig.mem.edit->text, "2 * w");
  // ↑ at the top stays; the picker's ↑ never steps the value.
  OneField up = open_on("=");
  EXPECT_FALSE(up.frame({press(keys::Key::Up)}));
  EXPECT_EQ(up.rig.mem.edit->pick, 0u);
  EXPECT_EQ(up.rig.mem.edit->text, "=");
  // While the picker shows, the line under the field is the note.
  up.spec.note = "n";
  EXPECT_EQ(fl::line_under(up.spec, up.rig.mem, up.scope), (fl::UnderLine{"n", false}));
}

TEST(ParameterPickerKeys, ThePanelIsPaintedOnTheForegroundLayer) {
  const MmDocument mm;
  // Nothing of a field at rest or an editor without the picker goes to the foreground layer; the picker's
  // panel does, so that no panel's clip hides it.
  OneField plain = open_on("12");
  EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
  OneField picking = open_on("=");
  picking.frame();
  EXPECT_GT(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
  EXPECT_TRUE(std::ranges::none_of(picking.rig.painter.texts, [](const auto& t) { return t.text == "width"; }));
}

// ---- scrubbing ----

struct Dragged {
  FieldRig rig;
  fl::ValueSpec spec;
  std::optional<fl::FieldOut> step(fl::DragSense drag, std::vector<keys::Event> events = {}, keys::Mods held = {}) {
    std::optional<fl::FieldOut> out;
    rig.frame([&](fl::Ui& ui) { out = fl::scrub_step(ui, drag, spec, rig.mem, 50); }, std::move(events), held);
    return out;
  }
};

Dragged dragged(ex::Kind kind, double value) {
  Dragged d;
  d.spec.key = "k:Depth";
  d.spec.label = "Depth";
  d.spec.kind = kind;
  d.spec.value = value;
  d.step({true, false, false, 0});
  return d;
}

TEST(Scrubbing, DeadZoneStepsAndRelease) {
  const MmDocument mm;
  Dragged d = dragged(ex::Kind::Length, 20);
  EXPECT_FALSE(d.step({false, false, true, 3.9f}));
  EXPECT_TRUE(d.rig.mem.scrub->moved) << "past the dead zone: the caption is hot";
  EXPECT_EQ(d.step({false, false, true, 0.1f}), (std::optional<fl::FieldOut>{fl::Live{21}}));
  EXPECT_EQ(d.step({false, false, true, -0.1f}), (std::optional<fl::FieldOut>{fl::Live{20}}));
  EXPECT_FALSE(d.step({false, true, false, 0}));
  EXPECT_FALSE(d.rig.mem.scrub);
  // Released after one step: committed once.
  Dragged once = dragged(ex::Kind::Length, 20);
  once.step({false, false, true, 4});
  EXPECT_EQ(once.step({false, true, false, 0}), (std::optional<fl::FieldOut>{fl::Commit{std::nullopt, 21, 20, false}}));
  // ⇧ 8 points left on a count of 3.
  Dragged count = dragged(ex::Kind::Count, 3);
  EXPECT_EQ(count.step({false, false, true, -8}, {}, shift()), (std::optional<fl::FieldOut>{fl::Live{-17}}));
}

TEST(Scrubbing, EscapePutsTheStartBackAndReleaseCommitsNothing) {
  const MmDocument mm;
  Dragged d = dragged(ex::Kind::Length, 20);
  d.step({false, false, true, 9});
  EXPECT_EQ(d.step({false, false, true, 1}, {press(keys::Key::Escape)}), (std::optional<fl::FieldOut>{fl::Live{20}}));
  EXPECT_TRUE(d.rig.gui.memory.get(keys::kEscClaimed)) << "outer layers do not also back out";
  EXPECT_FALSE(d.step({false, false, true, 40}));
  EXPECT_FALSE(d.step({false, true, false, 0}));
  EXPECT_FALSE(d.rig.mem.scrub);
  // Escape in the release frame reports the start value and nothing else.
  Dragged late = dragged(ex::Kind::Length, 20);
  late.step({false, false, true, 8});
  EXPECT_EQ(late.step({false, true, false, 0}, {press(keys::Key::Escape)}), (std::optional<fl::FieldOut>{fl::Live{20}}));
}

TEST(Scrubbing, CaptionDragThroughTheToolkit) {
  const MmDocument mm;
  OneField f = field_of(ex::Kind::Length, 20);
  f.rig.move(OneField::CAPTION_X, OneField::MID_Y);
  f.frame();
  f.rig.down = true;
  f.frame();
  ASSERT_TRUE(f.rig.mem.scrub);
  f.rig.move(OneField::CAPTION_X + 2, OneField::MID_Y);
  EXPECT_FALSE(f.frame());
  f.rig.move(OneField::CAPTION_X + 4, OneField::MID_Y);
  EXPECT_EQ(f.frame(), (std::optional<fl::FieldOut>{fl::Live{21}}));
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_ResizeEW);
  // The box shows the live value while the drag lasts.
  f.frame();
  EXPECT_TRUE(std::ranges::any_of(f.rig.painter.texts, [](const auto& t) { return t.text == "21"; }));
  f.rig.down = false;
  EXPECT_EQ(f.frame(), (std::optional<fl::FieldOut>{fl::Commit{std::nullopt, 21, 20, false}}));
  EXPECT_FALSE(f.rig.mem.scrub);
  // A formula's caption does not scrub.
  OneField formula = field_of(ex::Kind::Length, 20);
  formula.spec.formula = "w * 2";
  formula.rig.move(OneField::CAPTION_X, OneField::MID_Y);
  formula.frame();
  formula.rig.down = true;
  formula.frame();
  formula.rig.move(OneField::CAPTION_X + 12, OneField::MID_Y);
  formula.frame();
  EXPECT_FALSE(formula.rig.mem.scrub);
  EXPECT_FALSE(any_report(formula.outs));
}

}  // namespace value_field_test
