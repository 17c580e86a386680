// The inspector's sketch panel: its head (title, hint and the refused Done's flash), its sections in order
// with their conditions, settings and their options, selection values, the tool sections, and the panel of a
// real sketch session reached through the subject dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/shapes.hpp"
#include "support/command_part.hpp"
#include "support/panel_reads.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/props/design.hpp"
#include "tarnel_fe/props/subjects.hpp"
#include "tarnel_fe/props/subjects/sketch.hpp"
#include "tarnel_fe/sketch/start.hpp"
#include "tarnel_fe/sketch/typed.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace props_sketch_panel_test {

namespace sj = tarnel_fe::props::subjects;
namespace ac = tarnel_fe::state::action;
namespace doc_ = tarnel_fe::state::document;
using C = ombric_sketch::model::Constraint;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::settings::SettingId;
using ombric_sketch::editor::settings::SettingRow;
using ombric_sketch::model::Sketch;
using panel_reads::keys_of;
using panel_reads::kvs;
using panel_reads::list_of;
using panel_reads::section;
using tarnel_fe::props::Act;
using tarnel_fe::props::Panel;
using tarnel_fe::props::Row;
using tarnel_fe::props::Section;
using tarnel_fe::testing::SketchTab;

// A null section, a row past the end and a row of another kind all give an empty string, so a
// lookup that goes wrong appears as a text mismatch in the caller's EXPECT_EQ and not as a crash.
std::string text_of(const Section* s, std::size_t row = 0) {
  if (s == nullptr || row >= s->rows.size()) return "";
  const auto* t = std::get_if<Row::Text>(&s->rows[row].kind);
  return t != nullptr ? t->text : "";
}

// Sets the hint and leaves every other field at its default, so a test sees only the sections
// whose facts it fills in afterwards.
tarnel_fe::sketch::props::Subject subject_with(std::string hint = "How to") {
  tarnel_fe::sketch::props::Subject s;
  s.hint = std::move(hint);
  return s;
}

// Facts with every section's query answering.
sj::SketchFacts everything() {
  // The session tool goes in the subject's armed while the facts' own armed stays unset. That
  // difference matters: the settings section takes its name from the first, and "add" would
  // disappear if the second were set.
  sj::SketchFacts f;
  f.title = "Sketch 4";
  f.plane = "Top plane";
  f.session = true;
  auto s = subject_with();
  s.armed = "Fillet";
  s.settings = std::vector<SettingRow>{SettingRow{"Radius", "mm", {}, 2.0, 0, 10, SettingId::CornerSize, false}};
  // The last two numbers are the curve's id and its own freedom: 3 ends up in the row's act and 2
  // in its aside.
  s.moves = {{"Line 1", "slides", "i02-line", 3, 2}};
  s.degrees_of_freedom = 2;
  s.relations = {{"Line 1", "i14-relation", "Horizontal", 7, false}};
  s.dimensions = {{std::uint64_t{9}, "Width", "10", std::nullopt, "mm", 10}};
  // The subject is copied here, so everything put into s has to come before this line; a later
  // change to s would not reach the facts.
  f.subject = s;
  f.unsolved = "Sketch 4 doesn't solve as it is stored";
  f.fixes = {{"Remove the last relation", "it over-defines the sketch"}};
  f.text = tarnel_fe::sketch::text::Armed{"Hello", 5};
  // With no curve armed, this picked value alone is enough to bring up the conic section.
  f.picked_rho = 0.3;
  f.arcs = sj::ArcConditions{12, {{"Arc 1 end", 4, 0}}};
  f.mirror = tarnel_fe::sketch::MirrorCard{.line = "Line 2"};
  f.pictures = {{"plan.png", 1, 0.5}};
  f.slots = {tarnel_fe::sketch::SlotRow{{"Line 1"}, std::nullopt, "Edges", "pick an edge", 1, true}};
  f.selection = {{sj::SelectionValue::Kind::Turn, std::nullopt, "", 30}};
  f.verbs = {{std::nullopt, std::string("H"), "Horizontal"}};
  return f;
}

// ---- the head ----

TEST(SketchPanelHead, TitleHintAndTheRefusedDonesFlash) {
  // Only the title is set: no plane, no subject and nothing blocked. The "On" row is still
  // present, just blank, and the chip is absent because it comes from a subject.
  sj::SketchFacts f;
  f.title = "Sketch 3";
  Panel p = sj::sketch(f);
  EXPECT_EQ(p.subject.title, "Sketch 3");
  EXPECT_EQ(kvs(section(p, "sketch")), (std::vector<std::string>{"Name=Sketch 3", "On="}));
  EXPECT_EQ(p.icon, "i01-sketch");
  EXPECT_FALSE(p.subject.chip);
  struct HintCase {
    std::optional<std::string> armed;
    std::string hint;
  };
  // Without a subject the hint is chosen by the armed tool's name. Nothing armed gives the drawing
  // hint, and a tool's hint begins with its own name, followed by a middle dot and what to do
  // next.
  const HintCase cases[] = {{std::nullopt, "Draw a profile \u00b7 **L R C**"},
                            {"Rectangle", "Rectangle \u00b7 click the first corner"},
                            {"Move entities", "Move entities \u00b7 pick what to move, then click a base point and where it "
                                              "goes \u00b7 \u21e7 on the second click copies"},
                            {"Lasso", "Lasso \u00b7 click to place it"}};
  // The same facts are reused, so armed is still "Lasso" after the loop. The checks below
  // therefore also show that a subject's hint beats the hint of an armed tool.
  for (const auto& c : cases) {
    f.armed = c.armed;
    EXPECT_EQ(sj::sketch(f).subject.hint, c.hint);
  }
  // A subject's how-to line wins over the table; the blocked sentence flashes over it for 0.6 s.
  f.subject = subject_with("Click the next point, or type a value");
  // The chip is set once and should survive whatever the flash does to the hint, which is checked
  // after the loop.
  f.subject->chip = tarnel_fe::sketch::props::Chip{tarnel_fe::sketch::props::Tone::Under, "Under-defined \u00b7 3 DOF"};
  f.blocked = "Sketch 3 is empty";
  struct FlashCase {
    std::optional<double> since;
    bool flashing;
  };
  // The flash window is half open, from 0 up to but not including 0.6: 0.0 and 0.5999 flash, 0.6
  // does not. A missing time, a negative one such as -0.1 and NaN all count as no flash. The alarm
  // must change together with the hint.
  for (const auto& c : {FlashCase{std::nullopt, false}, FlashCase{0.0, true}, FlashCase{0.3, true},
                        FlashCase{0.5999, true}, FlashCase{0.6, false}, FlashCase{0.7, false}, FlashCase{-0.1, false},
                        FlashCase{std::numeric_limits<double>::quiet_NaN(), false}}) {
    f.since_refusal = c.since;
    p = sj::sketch(f);
    EXPECT_EQ(p.subject.hint, c.flashing ? "Sketch 3 is empty" : "Click the next point, or type a value") << c.since.value_or(-9);
    EXPECT_EQ(p.alarm, c.flashing);
  }
  // p is the panel of the last case, the NaN one, so this reads the chip with no flash showing.
  // ASSERT is needed because the next two lines dereference it.
  ASSERT_TRUE(p.subject.chip);
  EXPECT_EQ(p.subject.chip->first, tarnel_fe::props::fields::ChipKind::Under);
  EXPECT_EQ(p.subject.chip->second, "Under-defined \u00b7 3 DOF");
  // Nothing blocked: no flash whatever the time.
  f.blocked.reset();
  // 0.1 lies inside the flash window, so the missing blocked sentence is the only thing that can
  // keep the alarm off.
  f.since_refusal = 0.1;
  EXPECT_FALSE(sj::sketch(f).alarm);
}

// ---- the sections ----

TEST(SketchPanelSections, InTheirOrderEachOnlyWhenItsQueryAnswers) {
  // Const so that the panels below are built from the same facts; the hover check at the end works
  // on a copy.
  const auto all = everything();
  // Compares the whole list, so an extra section, a lost one or a swapped pair fails. "fillet" is
  // the settings section, keyed by the armed tool's name in lower case.
  EXPECT_EQ(keys_of(sj::sketch(all)),
            (std::vector<std::string>{"broken", "fix", "text", "conic", "measure to", "dynamic mirror", "pictures",
                                      "fillet", "picks", "selection", "what can still move", "constraints", "add",
                                      "sketch", "dimensions"}));
  // Nothing answers: only the sketch and its (empty) dimensions.
  const sj::SketchFacts none;
  // The panel is kept in a local because section() hands back a pointer to one of its sections.
  // Calls on a temporary panel elsewhere work only because the result is used up within the same
  // full expression.
  const Panel bare = sj::sketch(none);
  EXPECT_EQ(keys_of(bare), (std::vector<std::string>{"sketch", "dimensions"}));
  EXPECT_EQ(text_of(section(bare, "dimensions")), "None yet. Press [[D]], or type a value while you draw.");
  // With no dimensions the count is absent, not zero.
  EXPECT_FALSE(section(bare, "dimensions")->count);
  // Broken, Fix and the picks.
  const Panel p = sj::sketch(all);
  EXPECT_EQ(text_of(section(p, "broken")), "Sketch 4 doesn't solve as it is stored");
  const auto* fix = list_of(section(p, "fix"));
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->items[0].label, "Remove the last relation");
  EXPECT_EQ(fix->items[0].note, "it over-defines the sketch");
  EXPECT_EQ(fix->items[0].icon, "i14-relation");
  // The act names the fix by 0, its place in the list, so the order of the facts' fixes has to
  // match what the action expects.
  EXPECT_EQ(fix->items[0].act, Act::app(ac::FixOpenSketch{0}));
  const auto& slot = std::get<Row::Slot>(section(p, "picks")->rows[0].kind);
  EXPECT_EQ(slot.label, "Edges");
  // The slot's act carries the number 1 from its row, although it is the only slot and sits at
  // position 0 in the section.
  EXPECT_EQ(slot.act, Act::app(ac::SketchSlot{1}));
  ASSERT_EQ(slot.chips.size(), 1u);
  EXPECT_EQ(slot.chips[0].label, "Line 1");
  EXPECT_TRUE(slot.chips[0].removable);
  // The removes run parallel to the chips. Unpicking needs both numbers: the slot, 1, and the
  // chip's place within it, 0.
  EXPECT_EQ(slot.removes[0], Act::app(ac::SketchUnpick{1, 0}));
  EXPECT_EQ(slot.hints, std::vector<std::string_view>{"pick an edge"});
  EXPECT_TRUE(slot.active);
  // The relations and the dimensions, each with its count.
  const auto* constraints = section(p, "constraints");
  EXPECT_EQ(constraints->count, 1u);
  const auto& relation = list_of(constraints)->items[0];
  // The kind of relation becomes the label and the curve it holds becomes the note, the reverse of
  // the order in which the facts list them.
  EXPECT_EQ(relation.label, "Horizontal");
  EXPECT_EQ(relation.note, "Line 1");
  EXPECT_FALSE(relation.aside);
  EXPECT_EQ(relation.act, Act::app(ac::SketchRelation{7}));
  EXPECT_EQ(section(p, "dimensions")->count, 1u);
  EXPECT_EQ(kvs(section(p, "dimensions")), std::vector<std::string>{"Width=10[mm]"});
  // Hovering is the only difference from the facts above. The erase key then appears as the row's
  // aside, which was empty before.
  auto hovered = all;
  hovered.subject->relations[0].hovered = true;
  EXPECT_EQ(list_of(section(sj::sketch(hovered), "constraints"))->items[0].aside, "\u232b");
}

TEST(SketchPanelSections, WhatCanStillMove) {
  sj::SketchFacts f;
  f.subject = subject_with();
  // A fully defined sketch needs no entries to show the section: it gets one sentence and no
  // count.
  f.subject->fully_defined = true;
  const Panel shown1 = sj::sketch(f);
  const Section* held = section(shown1, "what can still move");
  ASSERT_TRUE(held);
  EXPECT_EQ(text_of(held), "Nothing can move. Every line is held.");
  EXPECT_FALSE(held->count);
  f.subject->fully_defined = false;
  // Under-defined without entries: no section.
  EXPECT_FALSE(section(sj::sketch(f), "what can still move"));
  // The entries' freedoms, 4 and 3, add up to the 7 set on the next line, as they would in a
  // consistent subject.
  f.subject->moves = {{"Line 1", "slides, turns and stretches", "i02-line", 3, 4}, {"Circle 1", "moves and resizes", "i04-circle", 5, 3}};
  f.subject->degrees_of_freedom = 7;
  const Panel p = sj::sketch(f);
  const Section* moving = section(p, "what can still move");
  ASSERT_TRUE(moving);
  EXPECT_EQ(moving->count, 7u);
  EXPECT_EQ(moving->note, "DOF");
  const auto& items = list_of(moving)->items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].label, "Circle 1");
  EXPECT_EQ(items[1].note, "moves and resizes");
  // The aside is this entry's own freedom, 3, not the total of 7, while the act below carries the
  // curve's id, 5.
  EXPECT_EQ(items[1].aside, "3");
  EXPECT_EQ(items[1].icon, "i04-circle");
  EXPECT_EQ(items[1].act, Act::app(ac::SketchCurve{5}));
}

TEST(SketchPanelSections, AddOffersTheFreeVerbsOnlyWithNothingArmedOrAloneDimensionPicked) {
  sj::SketchFacts f;
  // Each verb is a reason it is refused, a key and a label. "Vertical" has a reason, so it is left
  // out; "Delete" has none but is left out for its erase key. The other three stay in their order,
  // and "Symmetric" and "Equal" get buttons without a key.
  f.verbs = {{std::nullopt, std::string("H"), "Horizontal"},
             {std::string("lines only"), std::string("V"), "Vertical"},
             {std::nullopt, std::string("\u232b"), "Delete"},
             {std::nullopt, std::nullopt, "Symmetric"},
             {std::nullopt, std::string(""), "Equal"}};
  const Panel shown2 = sj::sketch(f);
  const Section* add = section(shown2, "add");
  ASSERT_TRUE(add);
  std::vector<std::string> captions;
  std::vector<std::optional<std::string_view>> keys;
  for (const auto& row : add->rows) {
    const auto& b = std::get<Row::Button>(row.kind);
    // These buttons carry their text in the caption and leave the label empty, so a reader looking
    // for the label finds nothing.
    EXPECT_TRUE(b.label.empty());
    EXPECT_TRUE(b.enabled);
    EXPECT_FALSE(b.on);
    EXPECT_FALSE(b.icon);
    // The caption doubles as the command's name, so rewording a caption also changes which command
    // the button sends.
    EXPECT_EQ(b.act, Act::app(ac::SketchCommand{b.caption}));
    captions.push_back(b.caption);
    // The keys are views that own no text, so they have to be compared while the panel and the
    // verbs they come from are still unchanged.
    keys.push_back(b.key);
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Horizontal", "Symmetric", "Equal"}));
  EXPECT_EQ(keys, (std::vector<std::optional<std::string_view>>{"H", std::nullopt, std::nullopt}));
  // Each condition is tried alone and undone before the next, so a failure points to one cause.
  f.armed = "Line";
  EXPECT_FALSE(section(sj::sketch(f), "add"));
  f.armed.reset();
  f.lone_dimension = true;
  EXPECT_FALSE(section(sj::sketch(f), "add"));
  // Only the erasing verb: nothing to offer.
  f.lone_dimension = false;
  f.verbs = {{std::nullopt, std::string("\u232b"), "Delete"}};
  EXPECT_FALSE(section(sj::sketch(f), "add"));
}

TEST(SketchPanelSections, SettingsPopupsAndFields) {
  sj::SketchFacts f;
  f.subject = subject_with();
  f.subject->armed = "Chamfer";
  static constexpr std::string_view kTypes[] = {"Equal", "Two distances", "Distance and angle"};
  // Rows that come with options turn into popups and rows with none into fields, in the same
  // order. The first value, 2.7, is deliberately not whole: its whole part 2 selects "Distance and
  // angle".
  f.subject->settings = std::vector<SettingRow>{
      SettingRow{"Type", "", kTypes, 2.7, 0, 2, SettingId::ChamferType, true},
      SettingRow{"Angle", "\u00b0", {}, 45, 0, 90, SettingId::ChamferAngle, false},
      SettingRow{"Second", "mm", {}, 3, 0, 100, SettingId::ChamferSecond, false},
      SettingRow{"Sides", "", {}, 6, 3, 64, SettingId::PolygonSides, true}};
  const Panel shown3 = sj::sketch(f);
  const Section* s = section(shown3, "chamfer");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->rows.size(), 4u);
  const auto& menu = std::get<Row::Menu>(s->rows[0].kind);
  EXPECT_EQ(menu.label, "Type");
  EXPECT_EQ(menu.chosen, 2u);
  EXPECT_EQ(menu.shown, "Distance and angle");
  EXPECT_EQ(menu.options, (std::vector<std::string>{"Equal", "Two distances", "Distance and angle"}));
  ASSERT_EQ(menu.acts.size(), 3u);
  // Each option's act sends the setting's id and the option's index as a double, so the second
  // option sends 1.0.
  EXPECT_EQ(menu.acts[1], Act::app(ac::SketchSetting{static_cast<std::uint16_t>(SettingId::ChamferType), 1.0}));
  EXPECT_FALSE(menu.key);
  EXPECT_FALSE(menu.plain);
  struct FieldCase {
    std::size_t row;
    std::string key;
    tarnel_fe::props::expr::Kind kind;
    double value;
    SettingId id;
  };
  // The field's kind follows from the row: the degree sign gives an angle, "mm" a length, and the
  // row without a unit whose flag is true, "Sides", a count.
  for (const auto& c : {FieldCase{1, "sketch-setting:Angle", tarnel_fe::props::expr::Kind::Angle, 45, SettingId::ChamferAngle},
                        FieldCase{2, "sketch-setting:Second", tarnel_fe::props::expr::Kind::Length, 3, SettingId::ChamferSecond},
                        FieldCase{3, "sketch-setting:Sides", tarnel_fe::props::expr::Kind::Count, 6, SettingId::PolygonSides}}) {
    const auto& field = std::get<Row::Field>(s->rows[c.row].kind);
    EXPECT_EQ(field.spec.key, c.key);
    // 15 is the length of the prefix "sketch-setting:", so this leaves the bare label. A change to
    // the prefix has to be matched here and in the target check below.
    EXPECT_EQ(field.spec.label, c.key.substr(15));
    EXPECT_EQ(field.spec.kind, c.kind) << c.key;
    EXPECT_EQ(field.spec.value, c.value);
    EXPECT_EQ(field.target, (doc_::Target{doc_::target::Setting{c.key.substr(15), static_cast<std::uint16_t>(c.id)}}));
  }
  // No settings, or an empty list: no section.
  f.subject->settings = std::vector<SettingRow>{};
  EXPECT_FALSE(section(sj::sketch(f), "chamfer"));
}

// A setting's value selects an option only when it is finite and below the option count; the whole part of it.
TEST(SketchPanelSections, OptionIndexNeverCastsWhatItCannot) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct IndexCase {
    double value;
    std::size_t options;
    std::optional<std::size_t> index;
  };
  // The whole part is taken, so 2.7 and 2.9999999999 give 2, and finite negatives such as -2.5
  // give 0. The infinities and NaN give none, and so does any value at or above the count, such as
  // 3.0 of 3. With zero options there is no index at all, even for -1.0. In C++ converting a
  // double that doesn't fit the integer type is undefined, so 1e300 has to be turned away before
  // any cast.
  const IndexCase cases[] = {{2.7, 3, 2},
                             {0.999, 3, 0},
                             {-0.0, 3, 0},
                             {-2.5, 3, 0},
                             {-inf, 3, std::nullopt},
                             {inf, 3, std::nullopt},
                             {std::numeric_limits<double>::quiet_NaN(), 3, std::nullopt},
                             {1e300, 3, std::nullopt},
                             {3.0, 3, std::nullopt},
                             {2.9999999999, 3, 2},
                             {0.0, 0, std::nullopt},
                             {-1.0, 0, std::nullopt},
                             {std::numeric_limits<double>::max(), std::numeric_limits<std::size_t>::max(), std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(sj::option_index(c.value, c.options), c.index) << c.value << " of " << c.options;
  // Against a count: the index is the number of whole k in 1..n-1 at or below the value.
  for (std::size_t n = 1; n <= 5; ++n) {
    // Quarters are exact in binary, so v lands precisely on each whole number, where the index
    // changes. With n = 3, v = 2.25 counts k = 1 and 2 and expects 2; v = -3 counts nothing and
    // expects 0; v = 3 is not below n and expects none.
    for (double v = -3; v <= 7; v += 0.25) {
      std::size_t below = 0;
      for (std::size_t k = 1; k < n; ++k) below += static_cast<double>(k) <= v ? 1 : 0;
      const bool inside = v < static_cast<double>(n);
      EXPECT_EQ(sj::option_index(v, n), inside ? std::optional<std::size_t>(below) : std::nullopt) << v << " of " << n;
    }
  }
  // A value past the options shows no choice on the popup.
  sj::SketchFacts f;
  f.subject = subject_with();
  f.subject->armed = "Offset";
  static constexpr std::string_view kSides[] = {"One side", "Both sides"};
  // Infinity is a value no option can match. The row must still be a popup, because std::get
  // throws on any other kind.
  f.subject->settings = std::vector<SettingRow>{SettingRow{"Sides", "", kSides, inf, 0, 1, SettingId::OffsetSides, true}};
  EXPECT_FALSE(std::get<Row::Menu>(section(sj::sketch(f), "offset")->rows[0].kind).chosen);
}

TEST(SketchPanelSections, SelectionValuesByKind) {
  sj::SketchFacts f;
  using VK = sj::SelectionValue::Kind;
  // The group, 3, and the value, 4, differ on purpose: the count's target below must carry 4 and
  // not the group. Turn and scale belong to no group and have no label of their own.
  f.selection = {{VK::Count, std::uint64_t{3}, "Instances", 4}, {VK::Turn, std::nullopt, "", 30}, {VK::Scale, std::nullopt, "", 1.5}};
  const Panel shown4 = sj::sketch(f);
  const Section* s = section(shown4, "selection");
  ASSERT_TRUE(s);
  ASSERT_EQ(s->rows.size(), 3u);
  struct ValueCase {
    std::string key;
    std::string label;
    tarnel_fe::props::expr::Kind kind;
    doc_::SketchValue target;
    double value;
  };
  // For turn and scale the key and the label differ: the key ends in "Rotate" while the label
  // reads "Rotate by". A count uses its own name for both.
  const ValueCase cases[] = {
      {"sketch-selection:Instances", "Instances", tarnel_fe::props::expr::Kind::Count, doc_::SketchCount{"Instances", 4}, 4},
      {"sketch-selection:Rotate", "Rotate by", tarnel_fe::props::expr::Kind::Angle, doc_::SketchRotate{}, 30},
      {"sketch-selection:Scale", "Scale by", tarnel_fe::props::expr::Kind::Number, doc_::SketchScale{}, 1.5}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& field = std::get<Row::Field>(s->rows[i].kind);
    EXPECT_EQ(field.spec.key, cases[i].key);
    EXPECT_EQ(field.spec.label, cases[i].label);
    EXPECT_EQ(field.spec.kind, cases[i].kind);
    EXPECT_EQ(field.spec.value, cases[i].value);
    EXPECT_EQ(field.target, doc_::Target{doc_::target::Sketch{cases[i].target}});
  }
}

// ---- the tool sections ----

TEST(SketchToolSections, TextConicMeasureToMirrorAndPictures) {
  sj::SketchFacts f;
  f.session = true;
  // The text box number and the second number of the armed text differ, so the check for id 4
  // shows which of them reaches the row.
  f.text_box = 4;
  f.text = tarnel_fe::sketch::text::Armed{"Hi", 5};
  // Returns the row by value, because the panel it comes from ends with the lambda. EXPECT is used
  // since gtest's ASSERT macros can't return from a function that yields a value.
  auto text_row = [&] {
    const Panel shown5 = sj::sketch(f);
    const auto* s = section(shown5, "text");
    EXPECT_TRUE(s);
    return std::get<Row::SketchText>(s->rows[0].kind);
  };
  EXPECT_EQ(text_row().text, "Hi");
  EXPECT_EQ(text_row().id, 4u);
  EXPECT_TRUE(text_row().live);
  // A picked text is not live and adds a second row for its height, 2.5, which is read as a
  // length.
  f.text = tarnel_fe::sketch::text::Picked{8, "Label", 2.5};
  EXPECT_FALSE(text_row().live);
  EXPECT_EQ(text_row().text, "Label");
  const Panel shown6 = sj::sketch(f);
  const auto& height = std::get<Row::Field>(section(shown6, "text")->rows[1].kind);
  EXPECT_EQ(height.spec.key, "sketch-selection:Height");
  EXPECT_EQ(height.spec.kind, tarnel_fe::props::expr::Kind::Length);
  EXPECT_EQ(height.spec.value, 2.5);
  EXPECT_EQ(height.target, doc_::Target{doc_::target::Sketch{doc_::SketchTextHeight{}}});
  f.text = std::monostate{};
  EXPECT_FALSE(section(sj::sketch(f), "text"));

  // Conic: the session's rho while armed, none without a session; else the picked conic's.
  f.armed_curve = "Conic";
  f.session_rho = 0.7;
  f.picked_rho = 0.2;
  // Gives no value when the section is absent, so one comparison covers both whether it shows and
  // what it holds.
  auto rho = [&]() -> std::optional<double> {
    const Panel shown7 = sj::sketch(f);
    const auto* s = section(shown7, "conic");
    if (s == nullptr) return std::nullopt;
    const auto& field = std::get<Row::Field>(s->rows[0].kind);
    EXPECT_EQ(field.spec.key, "sketch-setting:Rho");
    EXPECT_EQ(field.spec.kind, tarnel_fe::props::expr::Kind::Number);
    return field.spec.value;
  };
  EXPECT_EQ(rho(), 0.7);
  // The armed conic still wins over the picked one here: without a session the section goes away
  // and does not fall back to 0.2.
  f.session = false;
  EXPECT_EQ(rho(), std::nullopt);
  f.armed_curve.reset();
  EXPECT_EQ(rho(), 0.2);
  // An armed curve other than "Conic" doesn't block the picked conic, so 0.2 still shows.
  f.armed_curve = "Parabola";
  EXPECT_EQ(rho(), 0.2);
  f.picked_rho.reset();
  EXPECT_EQ(rho(), std::nullopt);

  // Measure to: also with an empty list; a condition past the three shows none.
  f.arcs = sj::ArcConditions{12, {}};
  ASSERT_TRUE(section(sj::sketch(f), "measure to"));
  EXPECT_TRUE(section(sj::sketch(f), "measure to")->rows.empty());
  // Each end is a label, an id and its condition. Condition 2 selects the third option, "Far
  // edge"; 9 is beyond the three options, so that popup shows no choice.
  f.arcs->ends = {{"Arc 1 start", 4, 2}, {"Arc 2 end", 6, 9}};
  const Panel shown8 = sj::sketch(f);
  const auto& rows = section(shown8, "measure to")->rows;
  const auto& far = std::get<Row::Menu>(rows[0].kind);
  EXPECT_EQ(far.label, "Arc 1 start");
  EXPECT_EQ(far.chosen, 2u);
  EXPECT_EQ(far.shown, "Far edge");
  EXPECT_EQ(far.options, (std::vector<std::string>{"Centre", "Near edge", "Far edge"}));
  // An option's act combines the 12 of the whole list, the end's id 4 and the option's own index
  // 1.
  EXPECT_EQ(far.acts[1], Act::app(ac::SketchArcCondition{12, 4, 1}));
  EXPECT_FALSE(std::get<Row::Menu>(rows[1].kind).chosen);

  // The dynamic mirror card.
  f.mirror = tarnel_fe::sketch::MirrorCard{.line = "Line 3"};
  const Panel shown9 = sj::sketch(f);
  const auto* mirror = section(shown9, "dynamic mirror");
  ASSERT_TRUE(mirror);
  EXPECT_EQ(text_of(mirror), "On about **Line 3** \u00b7 what you draw is mirrored, Symmetric");
  const auto& off = std::get<Row::Button>(mirror->rows[1].kind);
  EXPECT_EQ(off.caption, "Turn off");
  EXPECT_TRUE(off.label.empty());
  // Here the caption is not the command's name, unlike the buttons under "add": "Turn off" sends
  // the same "Dynamic mirror" command.
  EXPECT_EQ(off.act, Act::app(ac::SketchCommand{"Dynamic mirror"}));

  // Two pictures: eight rows, each opacity keyed by its own picture.
  f.pictures = {{"plan.png", 3, 0.5}, {"side.jpg", 11, 1}};
  const Panel shown10 = sj::sketch(f);
  const auto* pictures = section(shown10, "pictures");
  ASSERT_TRUE(pictures);
  ASSERT_EQ(pictures->rows.size(), 8u);
  EXPECT_EQ(panel_reads::kv_rows(pictures->rows), (std::vector<std::string>{"Picture=plan.png", "Picture=side.jpg"}));
  const auto& second = std::get<Row::Field>(pictures->rows[5].kind);
  // Both opacity fields have the same label, so the picture's id, 11, is what keeps their keys
  // apart.
  EXPECT_EQ(second.spec.key, "sketch-selection:Opacity:11");
  EXPECT_EQ(second.spec.label, "Opacity");
  EXPECT_EQ(second.spec.value, 1.0);
  EXPECT_EQ(second.target, doc_::Target{doc_::target::Sketch{doc_::SketchPictureOpacity{11}}});
  EXPECT_EQ(std::get<Row::Button>(pictures->rows[6].kind).act, Act::app(ac::Arm{"Calibrate picture"}));
  EXPECT_EQ(std::get<Row::Button>(pictures->rows[7].kind).act, Act::app(ac::RemovePicture{11}));
  EXPECT_EQ(std::get<Row::Button>(pictures->rows[7].kind).caption, "Remove picture");
}

// ---- a real sketch session ----

std::uint64_t line(SketchTab& t, double x1, double y1, double x2, double y2) {
  std::uint64_t id = 0;
  t.change([&](Sketch& s) { id = s.add_line(x1, y1, x2, y2); });
  return id;
}

TEST(SketchPanelWindow, TheDispatchShowsTheOpenSketch) {
  SketchTab t;
  tarnel_fe::props::Mem mem;
  // Empty: its name, what it lies on, no dimensions yet.
  Panel p = sj::subject(t.s(), mem);
  EXPECT_EQ(p.subject.title, "Sketch 2");
  EXPECT_EQ(p.subject.hint, "Draw a profile \u00b7 **L R C**");
  EXPECT_EQ(kvs(section(p, "sketch")), (std::vector<std::string>{"Name=Sketch 2", "On=" + t.w->doc().sketch_plane.name}));
  EXPECT_EQ(keys_of(p), (std::vector<std::string>{"sketch", "dimensions"}));
  // A refused Done flashes why for 0.6 s, then the hint falls back.
  t.s().now = 100;
  t.w->run(ac::Done{});
  ASSERT_TRUE(t.s().flash_prompt);
  // Copied out, so the later comparison doesn't depend on the state still holding the prompt.
  const std::string blocked = *t.s().flash_prompt;
  t.s().now = 100.3;
  p = sj::subject(t.s(), mem);
  EXPECT_EQ(p.subject.hint, blocked);
  EXPECT_TRUE(p.alarm);
  t.s().now = 100.7;
  p = sj::subject(t.s(), mem);
  EXPECT_EQ(p.subject.hint, "Draw a profile \u00b7 **L R C**");
  EXPECT_FALSE(p.alarm);

  // Two free lines: what can still move, with their freedom counted.
  const auto a = line(t, 0, 0, 10, 3);
  const auto b = line(t, 0, 5, 10, 9);
  p = sj::subject(t.s(), mem);
  const Section* moving = section(p, "what can still move");
  ASSERT_TRUE(moving);
  // Each free line has two ends with two coordinates, which makes 4 degrees of freedom, and two
  // lines make 8. The chip below has to give the same number.
  EXPECT_EQ(moving->count, 8u);
  EXPECT_EQ(moving->note, "DOF");
  EXPECT_EQ(list_of(moving)->items.size(), 2u);
  ASSERT_TRUE(p.subject.chip);
  EXPECT_EQ(p.subject.chip->second, "Under-defined \u00b7 8 DOF");
  // Both picked: the relations they allow, never the erasing one.
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  p = sj::subject(t.s(), mem);
  const Section* add = section(p, "add");
  ASSERT_TRUE(add);
  std::vector<std::string> captions;
  for (const auto& row : add->rows) captions.push_back(std::get<Row::Button>(row.kind).caption);
  EXPECT_NE(std::ranges::find(captions, "Parallel"), captions.end());
  // The erasing verb is looked up by its key in the session's own verbs, so the check holds
  // whatever its label is.
  for (const auto& verb : tarnel_fe::sketch::verbs(t.s())) {
    if (verb.key == std::optional<std::string>("\u232b")) {
      EXPECT_EQ(std::ranges::find(captions, verb.label), captions.end());
    }
  }
  // A relation between them is listed; a lone dimension hides "Add" and has its row.
  t.change([&](Sketch& s) { static_cast<void>(s.add_constraint(C::Parallel{.a = a, .b = b})); });
  std::uint64_t width = 0;
  // Ties line a's own two ends together at 12. The constraint's id is kept because the focus below
  // needs it.
  t.change([&](Sketch& s) {
    const auto ends = s.entities[a].points();
    width = *s.add_constraint(C::Distance{.a = ends[0], .b = ends[1], .value = 12});
  });
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  p = sj::subject(t.s(), mem);
  ASSERT_TRUE(section(p, "constraints"));
  EXPECT_EQ(list_of(section(p, "constraints"))->items[0].label, "Parallel");
  // The distance is counted here under the dimensions, while the parallel relation is the first
  // entry under the constraints.
  EXPECT_EQ(section(p, "dimensions")->count, 1u);
  t.editor().selection.clear();
  // A dimension counts as alone when it has the focus and nothing is selected, which is why the
  // selection is cleared first.
  t.editor().focus = width;
  p = sj::subject(t.s(), mem);
  EXPECT_FALSE(section(p, "add"));
  // Armed: no "Add" either.
  t.editor().focus.reset();
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  t.arm("Line");
  EXPECT_FALSE(section(sj::subject(t.s(), mem), "add"));
}

// The card's Selection section is sketch mode's own values for the picked curves.
TEST(SketchPanelWindow, PickedCurvesShowTurnScaleAndTheirGroupsCount) {
  SketchTab t;
  tarnel_fe::props::Mem mem;
  const auto loose = line(t, 0, 0, 10, 3);
  std::vector<std::uint64_t> edges;
  // The six sides are made in one call and form one group, which is what lets a pick of some of
  // them offer a count.
  t.change([&](Sketch& s) { edges = s.add_polygon({40, 40}, 10, 6, false, 0)->edges; });
  EXPECT_FALSE(section(sj::subject(t.s(), mem), "selection"));
  // Writes each field as its key, label and ten times its value, cut to a whole number: a scale of
  // 1 reads 10 and six sides read 60. An empty list means the section is not shown.
  const auto fields = [&] {
    std::vector<std::string> out;
    const Panel panel = sj::subject(t.s(), mem);
    const Section* shown = section(panel, "selection");
    if (shown == nullptr) return out;
    for (const auto& row : shown->rows) {
      const auto& field = std::get<Row::Field>(row.kind);
      out.push_back(field.spec.key + "|" + field.spec.label + "=" + std::to_string(static_cast<int>(field.spec.value * 10)));
    }
    return out;
  };
  t.editor().selection = {Selection::entity(loose)};
  // A lone line starts at the values that change nothing: a turn of 0 and a scale of 1.
  EXPECT_EQ(fields(), (std::vector<std::string>{"sketch-selection:Rotate|Rotate by=0", "sketch-selection:Scale|Scale by=10"}));
  // Two of the hexagon's sides: its count first, aimed at the count of that group.
  t.editor().selection = {Selection::entity(edges[0]), Selection::entity(edges[3])};
  EXPECT_EQ(fields(), (std::vector<std::string>{"sketch-selection:Sides|Sides=60", "sketch-selection:Rotate|Rotate by=0",
                                                "sketch-selection:Scale|Scale by=10"}));
  const auto values = sj::selection_values(t.s());
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].kind, sj::SelectionValue::Kind::Count);
  EXPECT_EQ(values[0].group, t.sketch().group_of(edges[0]));
  EXPECT_EQ(values[1].kind, sj::SelectionValue::Kind::Turn);
  EXPECT_EQ(values[1].group, std::nullopt);
  EXPECT_EQ(values[2].kind, sj::SelectionValue::Kind::Scale);
  // A side with a loose line is no one group; an armed tool shows no values.
  t.editor().selection = {Selection::entity(edges[0]), Selection::entity(loose)};
  // The two left are the turn and the scale; only the count needs a shared group.
  EXPECT_EQ(fields().size(), 2u);
  t.arm("Line");
  EXPECT_TRUE(fields().empty());
}

// A parameter added in the open sketch waits there until Done; the design's panels read the part with it.
TEST(SketchPanelWindow, TheDesignPanelsReadTheOpenSketchsPendingParameters) {
  SketchTab t;
  tarnel_fe::props::Mem mem;
  // Lists the parameter rows as name=value. A missing section gives an empty list, and rows of
  // other kinds are skipped.
  const auto params_of = [&] {
    std::vector<std::string> out;
    const Panel p = sj::document(t.s(), mem, false, 0);
    if (const Section* params = section(p, "parameters"))
      for (const auto& row : params->rows)
        if (const auto* param = std::get_if<Row::Param>(&row.kind)) out.push_back(param->name + "=" + param->value);
    return out;
  };
  // With nothing pending there is no edited part at all, so callers have to be ready for null.
  EXPECT_EQ(tarnel_fe::props::design::with_param_edits(t.s()), nullptr);
  EXPECT_TRUE(params_of().empty());
  EXPECT_FALSE(tarnel_fe::props::design::parameter(t.w->part(), t.s(), "depth"));
  ASSERT_TRUE(tarnel_fe::sketch::add_param(t.s(), "depth", "12 mm"));
  // The design itself is untouched; the panels show the pending parameter.
  EXPECT_TRUE(t.w->part().param_quantities().empty());
  const auto pending = tarnel_fe::props::design::with_param_edits(t.s());
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->param_quantities().size(), 1u);
  const auto shown = params_of();
  ASSERT_EQ(shown.size(), 1u);
  // "depth=" is six characters. The value is only searched for 12, so the test doesn't depend on
  // how the number and its unit are written.
  EXPECT_EQ(shown[0].substr(0, 6), "depth=");
  EXPECT_NE(shown[0].find("12"), std::string::npos) << shown[0];
  // The part passed in still has no parameters, so the panel can only find "depth" through the
  // pending edits in the state.
  const auto panel = tarnel_fe::props::design::parameter(t.w->part(), t.s(), "depth");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->subject.title, "depth");
}

TEST(SketchPanelWindow, AFixedPointHoldsEverything) {
  SketchTab t;
  // The point is fixed at the coordinates it was created with, so the constraint already holds. A
  // point has just two freedoms and this takes both, which leaves the sketch fully defined.
  t.change([&](Sketch& s) {
    const auto point = s.add_point(3, 4);
    static_cast<void>(s.add_constraint(C::Fixed{.point = point, .x = 3, .y = 4}));
  });
  tarnel_fe::props::Mem mem;
  const Panel p = sj::subject(t.s(), mem);
  const Section* held = section(p, "what can still move");
  ASSERT_TRUE(held);
  EXPECT_EQ(text_of(held), "Nothing can move. Every line is held.");
  EXPECT_FALSE(held->count);
  // A fully held sketch must not be taken for one that fails to solve.
  EXPECT_FALSE(section(p, "broken"));
}

TEST(SketchPanelWindow, AReopenedSketchIsNamedAsTheTreeNamesIt) {
  struct NameCase {
    std::string stored;
    std::string title;
  };
  // A sketch stored without a name gets a numbered title, "Sketch 1", while a stored name is shown
  // as it is.
  for (const auto& c : {NameCase{"", "Sketch 1"}, NameCase{"Flange", "Flange"}}) {
    auto part = ombric_part::part::Part::new_();
    // The id is taken before the part is moved into the tab below and is then used to reopen the
    // sketch there.
    const auto id = part.add_sketch(c.stored, command_support::rectangle(0, 0, 10, 10),
                                    ombric_core::form::StandardPlane::placement(1));
    SketchTab t(ombric_part::feature::LengthUnit::Millimeter, std::move(part));
    // Everything after this reads the open sketch, so the test stops here if it can't be reopened.
    ASSERT_TRUE(tarnel_fe::sketch::edit(t.s(), id));
    EXPECT_EQ(sj::sketch_facts(t.s()).title, c.title);
    // Every sentence naming the open sketch names it so too.
    EXPECT_EQ(t.w->doc().sketch_name(), c.title);
    tarnel_fe::props::Mem mem;
    const Panel p = sj::subject(t.s(), mem);
    EXPECT_EQ(p.subject.title, c.title);
    EXPECT_EQ(kvs(section(p, "sketch"))[0], "Name=" + c.title);
    EXPECT_EQ(section(p, "dimensions")->rows.size(), 1u);
  }
}

}  // namespace props_sketch_panel_test
