// What sketch verbs tell when the editor turns them down in its message, what a refused tool setting
// says, and the turn and scale tools beyond the bar opening the card's rows of the picked curves.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "support/chrome_rig.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state/seams.hpp"

namespace sketch_verb_outcomes_test {

namespace sk = tarnel_fe::sketch;
namespace ac = tarnel_fe::state::action;
namespace doc = tarnel_fe::state::document;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::Tool;
using ombric_sketch::editor::host::Command;
using ombric_sketch::editor::settings::SettingId;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::SketchTab;

std::uint64_t line(SketchTab& t, double x1, double y1, double x2, double y2) {
  std::uint64_t id = 0;
  t.change([&](Sketch& s) { id = s.add_line(x1, y1, x2, y2); });
  return id;
}

std::uint64_t arc(SketchTab& t) {
  std::uint64_t id = 0;
  t.change([&](Sketch& s) { id = s.add_arc(0, 0, 10, 0, 0, 10); });
  return id;
}

ac::Action open_row(doc::SketchValue row) { return ac::OpenValue{doc::Target{doc::target::Sketch{std::move(row)}}}; }

// A one-shot verb the editor turns down only in its message ("… rejected: …", "… refused: …") is a notice
// of the verb with the reason alone; nothing changes and no step is named.
TEST(SketchVerbOutcomes, AVerbTurnedDownInTheEditorsMessageIsANoticeOfItsReason) {
  struct Case {
    const char* label;
    bool arc;
    const char* reason;
  };
  for (const Case& c : {Case{"Flip arc", true, "can only be changed by its host"},
                        Case{"Replace with arc", false, "Linked geometry cannot be replaced; unlink it first"}}) {
    SCOPED_TRACE(c.label);
    SketchTab t;
    const auto id = c.arc ? arc(t) : line(t, 0, 0, 10, 0);
    // Projected geometry: only its host may change it.
    t.sketch().linked.insert(id);
    t.editor().selection = {Selection::entity(id)};
    const Sketch before = t.sketch();
    const auto revision = t.editor().revision;
    const auto refusals = t.s().refusals;
    sk::run_verb(t.s(), c.label);
    EXPECT_EQ(t.sketch(), before);
    EXPECT_EQ(t.editor().revision, revision);
    EXPECT_EQ(std::ranges::count(t.steps(), std::string(c.label)), 0);
    EXPECT_EQ(t.s().refusals, refusals + 1);
    const std::string said = t.note().empty() ? t.last_notice() : t.note();
    const std::string head = std::string(c.label) + " \u00b7 ";
    ASSERT_TRUE(said.starts_with(head)) << said;
    EXPECT_TRUE(said.ends_with(c.reason)) << said;
    // The editor's own prefix is not repeated after the verb's label.
    EXPECT_EQ(said.find("rejected"), std::string::npos) << said;
    EXPECT_EQ(said.find("refused"), std::string::npos) << said;
  }
}

// The same one-shot verbs still run where the editor allows them.
TEST(SketchVerbOutcomes, TheSameVerbsRunOnGeometryOfTheSketchsOwn) {
  SketchTab t;
  const auto a = arc(t);
  t.editor().selection = {Selection::entity(a)};
  const auto refusals = t.s().refusals;
  const auto revision = t.editor().revision;
  sk::run_verb(t.s(), "Flip arc");
  EXPECT_EQ(t.s().refusals, refusals);
  EXPECT_GT(t.editor().revision, revision);
  ASSERT_FALSE(t.steps().empty());
  EXPECT_EQ(t.steps().back(), "Flip arc");
}

// A setting out of its range names what was asked, the editor's reason without its full stop, and what stays.
TEST(SketchVerbOutcomes, ARefusedSettingNamesTheAskAndWhatStays) {
  SketchTab t;
  t.arm("Sketch fillet");
  t.editor().command(Command{Command::Tool{Tool::Fillet}});
  t.s().run(ac::SketchSetting{static_cast<std::uint16_t>(SettingId::CornerSize), 2.5});
  const auto refusals = t.s().refusals;
  t.s().run(ac::SketchSetting{static_cast<std::uint16_t>(SettingId::CornerSize), -1.0});
  EXPECT_EQ(t.s().refusals, refusals + 1);
  EXPECT_EQ(t.last_notice(),
            "Sketch fillet \u00b7 Radius -1 mm rejected \u00b7 it must be more than 0\u00a0mm \u00b7 it stays 2.5 mm");
  EXPECT_EQ(t.editor().corner_size, 2.5);
  // A value the tool takes after a refused one is news on the status line again.
  t.s().run(ac::SketchSetting{static_cast<std::uint16_t>(SettingId::CornerSize), 4.0});
  EXPECT_EQ(t.note(), "Sketch fillet \u00b7 Radius 4 mm");
}

// Rotate and Scale entities beyond the bar open the card's turn or scale row of the picked curves; without
// picked curves, or with a tool in hand (the rows are not offered then), they say what to pick.
TEST(SketchVerbOutcomes, TurnAndScaleToolsOpenTheCardsRowOfThePickedCurves) {
  SketchTab t;
  const auto reason = [&](std::string_view label) {
    const auto m = sk::more(t.s(), label);
    return std::holds_alternative<std::string>(m) ? std::get<std::string>(m) : std::string();
  };
  const auto a = line(t, 0, 0, 10, 0);
  EXPECT_EQ(reason("Rotate entities"), "Pick the curves to turn first");
  EXPECT_EQ(reason("Scale entities"), "Pick the curves to scale first");
  t.editor().selection = {Selection::entity(a)};
  EXPECT_EQ(sk::more(t.s(), "Rotate entities"), sk::More{open_row(doc::SketchRotate{})});
  EXPECT_EQ(sk::more(t.s(), "Scale entities"), sk::More{open_row(doc::SketchScale{})});
  // The palette and menus read the same through the seam.
  const auto tool = t.s().seams.sketch.sketch_more(t.s(), "Scale entities");
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->action, std::optional<ac::Action>(open_row(doc::SketchScale{})));
  EXPECT_FALSE(tool->reason);
  // Only a picked point: no curve to turn.
  t.editor().selection = {Selection::point(t.sketch().entities.get(a)->points().front())};
  EXPECT_EQ(reason("Rotate entities"), "Pick the curves to turn first");
  t.editor().selection = {Selection::entity(a)};
  t.arm("Line");
  EXPECT_EQ(reason("Rotate entities"), "Pick the curves to turn first");
}

struct CardOnSketch {
  std::unique_ptr<tarnel_fe::chrome_testing::HeadlessToolkit> toolkit = [] {
    ImGui::SetCurrentContext(nullptr);
    return std::make_unique<tarnel_fe::chrome_testing::HeadlessToolkit>(1440, 900);
  }();
  tarnel_fe::chrome_testing::ChromePainter painter;
  tarnel_fe::keys::Gui gui;
  tarnel_fe::app::Frame frame;
  tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});

  void draw(tarnel_fe::state::AppState& app) {
    toolkit->frame(-100, -100, false, [&] {
      tarnel_fe::app::Cx cx{frame, app, bench, tarnel_fe::viewport::renderer::palette_of(false), painter, false};
      tarnel_fe::props::card(cx, gui);
    });
  }
  std::optional<std::string> editing() {
    const auto mem = tarnel_fe::props::Mem::load(*toolkit->ctx);
    if (!mem.fields.edit) return std::nullopt;
    return mem.fields.edit->key;
  }
};

// The action the tool gives, run as the palette or the sketch keys run it, leaves the card typing into
// the picked curves' row of that kind, and only that one.
TEST(SketchVerbOutcomes, TheCardTakesTheTypingInTheRowAskedFor) {
  for (const bool turn : {true, false}) {
    SCOPED_TRACE(turn ? "turn" : "scale");
    SketchTab t;
    const auto a = line(t, 0, 0, 10, 0);
    const auto b = line(t, 0, 5, 10, 5);
    t.editor().selection = {Selection::entity(a), Selection::entity(b)};
    CardOnSketch card;
    card.draw(t.s());
    EXPECT_FALSE(card.editing());
    auto known = sk::more(t.s(), turn ? "Rotate entities" : "Scale entities");
    ASSERT_TRUE(std::holds_alternative<ac::Action>(known));
    t.s().run(std::get<ac::Action>(known));
    card.draw(t.s());
    card.draw(t.s());
    EXPECT_EQ(card.editing(), std::optional<std::string>(turn ? "sketch-selection:Rotate" : "sketch-selection:Scale"));
    // The request is spent: the card asks for nothing further.
    for (auto& queued : t.s().queue) t.s().run(queued);
    t.s().queue.clear();
    EXPECT_FALSE(t.s().open_value);
  }
}

}  // namespace sketch_verb_outcomes_test
