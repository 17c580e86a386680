// The status line: key words of the prompt, its layout with the bar keys, shortening by whole words, the
// flash, the unit chip's words, health items, and the line drawn on a headless toolkit as a job runs on.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/paint.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/readout.hpp"
#include "tarnel_fe/status/status.hpp"

namespace status_line_testing {

namespace st = tarnel_fe::status::status;
namespace ac = tarnel_fe::state::action;
namespace vr = tarnel_fe::viewport::renderer;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::state::AppState;

std::string joined(const st::Prompt& p) {
  std::string out;
  for (const auto& r : p.runs) out += r.text;
  return out;
}

TEST(StatusLine, KeyWordsAreNamedKeysChordsCapitalsAndFunctionKeys) {
  for (const char* yes : {"\u23ce", "esc", "\u232b", "tab", "\u2318B", "\u2318.", "\u21e7E", "\u2303\u23181", "A", "Z",
                          "F1", "F9", "F10", "F12"}) {
    EXPECT_TRUE(st::key_word(yes)) << yes;
  }
  for (const char* no : {"\u2318", "\u21e7", "F13", "F0", "AB", "a", "Esc", "F1x", "", "tabs", "F100"}) {
    EXPECT_FALSE(st::key_word(no)) << no;
  }
}

TEST(StatusLine, PromptWordsAreSetApartFromTheirPunctuationAndBarKeysAddTheirFunctionKey) {
  ChromePainter painter;
  const st::Prompt p = st::prompt(painter, "Pick  an edge, press E, then \u2318. or \u23ce.", 1000);
  EXPECT_FALSE(p.cut);
  std::vector<std::pair<std::string, bool>> runs;
  for (const auto& r : p.runs) runs.emplace_back(r.text, r.key);
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, bool>>{{"Pick an edge, press ", false},
                                                             {"E", true},
                                                             {", then ", false},
                                                             {"\u2318.", true},
                                                             {" or ", false},
                                                             {"\u23ce", true},
                                                             {".", false}}));
  // Runs follow one another at their measured widths.
  EXPECT_EQ(p.runs[1].x, 7 * 20);
  EXPECT_EQ(p.width, 7 * 36);
  const std::vector<std::pair<std::string, std::string>> bar = {{"X", "F1"}, {"E", "F2"}};
  const st::Prompt keyed = st::prompt(painter, "Press E to extrude", 1000, bar);
  EXPECT_EQ(keyed.runs[1].text, "E (F2)");
  EXPECT_TRUE(keyed.runs[1].key);
}

TEST(StatusLine, ALongPromptDropsWholeWordsAndOneWordStaysCut) {
  ChromePainter painter;
  const std::string text = "Pick an edge, then press \u23ce to finish";
  // Room for "Pick an edge…" but not for one more word: the comma goes before the ellipsis.
  const st::Prompt p = st::fitted(painter, text, 7 * 15);
  EXPECT_FALSE(p.cut);
  EXPECT_EQ(joined(p), "Pick an edge\u2026");
  EXPECT_EQ(p.width, 7 * 13);
  // Room for everything: unchanged.
  EXPECT_EQ(joined(st::fitted(painter, text, 7 * 36)), text);
  // One word cannot drop: cut inside it.
  const st::Prompt one = st::fitted(painter, "Supercalifragilistic", 7 * 6);
  EXPECT_TRUE(one.cut);
  EXPECT_EQ(joined(one), "Super\u2026");
  // Too narrow even for the first word with "…": the cut full prompt.
  const st::Prompt narrow = st::fitted(painter, text, 7 * 4);
  EXPECT_TRUE(narrow.cut);
  EXPECT_EQ(joined(narrow), "Pic\u2026");
  // An unpaired "**" is closed; a trailing middle dot goes.
  EXPECT_EQ(joined(st::fitted(painter, "Type **Depth and** angle now", 7 * 15)), "Type **Depth**\u2026");
  EXPECT_EQ(joined(st::fitted(painter, "Fillet \u00b7 pick edges now please", 7 * 10)), "Fillet\u2026");
  // Nothing fits at all: only the ellipsis.
  EXPECT_EQ(joined(st::fitted(painter, text, 7)), "\u2026");
}

TEST(StatusLine, FlashUnitsAndHealthWords) {
  EXPECT_FLOAT_EQ(*st::flash_mix(0.03), 0.5f);
  EXPECT_FLOAT_EQ(*st::flash_mix(0.0), 0.0f);
  EXPECT_FLOAT_EQ(*st::flash_mix(0.2), 1.0f);
  EXPECT_FLOAT_EQ(*st::flash_mix(0.42), 0.5f);
  EXPECT_FALSE(st::flash_mix(0.6));
  EXPECT_FALSE(st::flash_mix(-0.01));
  EXPECT_EQ(st::units_tip(false, true), "Every length here is in millimetres");
  EXPECT_EQ(st::units_tip(true, false), "Every length in this design is in this unit \u00b7 click for Document Properties");
  EXPECT_EQ(st::health_items({1, 0}), std::vector<std::string>{"1 error"});
  EXPECT_EQ(st::health_items({2, 3}), (std::vector<std::string>{"2 errors", "3"}));
  EXPECT_EQ(st::health_items({0, 3}), std::vector<std::string>{"3"});
  EXPECT_TRUE(st::health_items({0, 0}).empty());
}

// The line at 1440 × 900 over a window with one plain tab.
struct LineRig {
  AppState app;
  HeadlessToolkit kit{1440, 900};
  ChromePainter painter;
  tarnel_fe::app::Frame frame;
  tarnel_fe::keys::Gui gui;
  tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});

  LineRig() {
    app.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Plate", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  }
  std::vector<ac::Action> frame_at(float x, float y, bool down = false) {
    painter.clear();
    app.queue.clear();
    frame.repaint = false;
    kit.frame(x, y, down, [&] {
      tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
      st::show(*kit.ctx, bench.status_line, cx, gui);
    });
    return app.queue;
  }
  bool says(std::string_view text) const {
    return std::ranges::any_of(painter.texts, [&](const auto& t) { return t.text == text; });
  }
  // The 40-point progress track.
  bool bar() const {
    return std::ranges::any_of(painter.fills, [](const auto& f) { return f.rect.width() == 40 && f.rect.height() == 4; });
  }
};

TEST(StatusLine, TheJobShowsAfterHalfASecondAndItsBarFromTwoSeconds) {
  LineRig rig;
  rig.app.job = tarnel_fe::state::job::Job::demo(100);
  struct Case {
    double at;
    bool chip;
    bool bar;
  };
  for (const Case c : {Case{100.49, false, false}, Case{100.51, true, false}, Case{101.9, true, false},
                       Case{102.0, true, true}, Case{110, true, true}}) {
    rig.app.now = c.at;
    rig.frame_at(-1, -1);
    EXPECT_EQ(rig.says("Stop"), c.chip) << c.at;
    EXPECT_EQ(rig.says("\u2318."), c.chip) << c.at;
    EXPECT_EQ(rig.bar(), c.bar) << c.at;
    EXPECT_EQ(rig.frame.repaint, c.chip) << c.at;
  }
  // A finished job shows nothing.
  rig.app.job->ended = 105;
  rig.frame_at(-1, -1);
  EXPECT_FALSE(rig.says("Stop"));
}

TEST(StatusLine, TheUnitChipOfAWindowWithoutADesignDoesNothing) {
  LineRig rig;
  rig.frame_at(-1, -1);
  ASSERT_TRUE(rig.says("mm"));
  // The chip's right edge is 12 points in from the line's right.
  const auto& line = rig.bench.status_line;
  const float x = line.x1 - 12 - 10, y = (line.y0 + line.y1) / 2;
  rig.frame_at(x, y);
  rig.frame_at(x, y, true);
  EXPECT_TRUE(rig.frame_at(x, y).empty());
  // The prompt starts 12 points right of the central column.
  rig.app.flash_prompt = "Pick a face";
  rig.frame_at(-1, -1);
  const auto it = std::ranges::find_if(rig.painter.texts, [](const auto& t) { return t.text == "Pick a face"; });
  ASSERT_NE(it, rig.painter.texts.end());
  EXPECT_EQ(it->x, rig.bench.status_middle.x0 + 12);
}

TEST(StatusLine, TheCardsPromptLineWinsWithoutItsBoldMarks) {
  LineRig rig;
  rig.app.flash_prompt = "Pick a face";
  tarnel_fe::props::Mem mem;
  mem.fields.prompt = "**depth** 20 mm";
  tarnel_fe::props::Mem::store(mem, *rig.kit.ctx);
  rig.frame_at(-1, -1);
  EXPECT_TRUE(rig.says("depth 20 mm"));
  EXPECT_FALSE(rig.says("Pick a face"));
  mem.fields.prompt.reset();
  tarnel_fe::props::Mem::store(mem, *rig.kit.ctx);
  rig.frame_at(-1, -1);
  EXPECT_TRUE(rig.says("Pick a face"));
}

// A design with a failing feature shows its health; a click on it narrows the tree to the failing rows.
TEST(StatusLine, AClickOnTheHealthChipShowsOnlyTheFailingRows) {
  LineRig rig;
  auto design = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_()));
  design->facts.rows.push_back({ombric_core::browser::RowState::Broken{"no face to cut"}, "Cut 1", 1});
  rig.app.designs[rig.app.tabs[0].id] = design;
  rig.frame_at(-1, -1);
  const auto it = std::ranges::find_if(rig.painter.texts, [](const auto& t) { return t.text == "1 error"; });
  ASSERT_NE(it, rig.painter.texts.end());
  const float x = it->x + 4, y = (rig.bench.status_line.y0 + rig.bench.status_line.y1) / 2;
  rig.frame_at(x, y);
  rig.frame_at(x, y, true);
  EXPECT_EQ(rig.frame_at(x, y),
            std::vector<ac::Action>{ac::Action{ac::Nav{tarnel_fe::navigator::actions::NavAction::ToggleFailingOnly{}}}});
  // With the filter already on, a click leaves it on.
  rig.app.nav_state.doc_mut(rig.app.tabs[0].id).failing_only = true;
  rig.frame_at(x, y);
  rig.frame_at(x, y, true);
  EXPECT_EQ(rig.frame_at(x, y), std::vector<ac::Action>{});
}

// A tab that is not a part design counts its model's rows marked as error or warning.
TEST(StatusLine, ALightModelTabCountsItsMarkedRows) {
  LineRig rig;
  auto& rows = rig.app.tabs[0].model.features;
  using FS = tarnel_fe::model::FeatureState;
  for (const FS state : {FS::Failed, FS::Warning, FS::Warning, FS::Suppressed, FS::Fine}) {
    rows.push_back(tarnel_fe::model::Feature::new_(tarnel_fe::model::FeatureKind::Extrude, "Extrude", {}));
    rows.back().state = state;
  }
  EXPECT_EQ(st::health(rig.app).errors, 1u);
  EXPECT_EQ(st::health(rig.app).warnings, 2u);
  rig.frame_at(-1, -1);
  EXPECT_TRUE(rig.says("1 error"));
  EXPECT_TRUE(rig.says("2"));
}

// An assembly in front with nothing picked names the mates that do not hold in place of the readout.
TEST(StatusLine, AnAssemblyWithMatesThatDoNotHoldSaysSoAndAClickBringsUpTheCard) {
  LineRig rig;
  cadkernel::support::TempDir dir;
  auto engine = std::make_shared<tarnel_fe::engine::asm_::AsmDoc>(
      tarnel_fe::engine::asm_::AsmDoc::new_(dir.path().string(), "Gearbox"));
  rig.app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {},
                                               tarnel_fe::model::build_nothing)));
  rig.app.front = 1;
  rig.app.assemblies[rig.app.tabs[1].id] = engine;
  tarnel_fe::engine::asm_::MateFact holds, off, broken;
  holds.id = 1;
  off.id = 2;
  off.problem = "the faces are 2 mm apart";
  broken.id = 3;
  broken.broken = "its face is gone";
  engine->facts.mates = {holds, off};
  EXPECT_EQ(st::mates_warning(rig.app), std::optional<std::string>("1 mate doesn't hold"));
  engine->facts.mates.push_back(broken);
  EXPECT_EQ(st::mates_warning(rig.app), std::optional<std::string>("2 mates don't hold"));
  rig.frame_at(-1, -1);
  const auto it = std::ranges::find_if(rig.painter.texts, [](const auto& t) { return t.text == "2 mates don't hold"; });
  ASSERT_NE(it, rig.painter.texts.end());
  const float x = it->x + 4, y = (rig.bench.status_line.y0 + rig.bench.status_line.y1) / 2;
  rig.frame_at(x, y);
  rig.frame_at(x, y, true);
  EXPECT_EQ(rig.frame_at(x, y), std::vector<ac::Action>{ac::Action{ac::FocusCard{}}});
  // Something picked: the readout again; every mate holding: nothing.
  rig.app.tabs[1].selection.push_back(tarnel_fe::state::document::Item{tarnel_fe::state::document::Item::Occurrence{{7}}});
  EXPECT_EQ(st::mates_warning(rig.app), std::nullopt);
  rig.app.tabs[1].selection.clear();
  engine->facts.mates = {holds};
  EXPECT_EQ(st::mates_warning(rig.app), std::nullopt);
  rig.frame_at(-1, -1);
  EXPECT_FALSE(rig.says("1 mate doesn't hold"));
}

}  // namespace status_line_testing

namespace status_line_testing {

// In the bar's two most compact classes the picks' verbs wait behind the "+N" chip after the readout.
TEST(StatusLine, ANarrowWindowOffersThePicksVerbsBehindTheMoreChip) {
  LineRig rig;
  tarnel_fe::keys::Hooks hooks;
  tarnel_fe::opbar::install(rig.app.seams, hooks);
  rig.app.ui.start_card = false;
  auto& tab = rig.app.tabs[0];
  tab.model.features.push_back(tarnel_fe::model::Feature::new_(tarnel_fe::model::FeatureKind::Sketch, "Sketch 1", {}));
  tab.model.features.push_back(tarnel_fe::model::Feature::new_(tarnel_fe::model::FeatureKind::Extrude, "Extrude 1", {0}));
  tab.selection = {tarnel_fe::state::document::Item{tarnel_fe::state::document::Item::Feature{1}}};
  const auto verbs = tarnel_fe::opbar::verbs::selection_verbs(rig.app);
  ASSERT_GE(verbs.size(), 2u);
  ASSERT_TRUE(verbs[1].action);
  const float cy = (rig.bench.status_line.y0 + rig.bench.status_line.y1) / 2;
  const std::string readout = tarnel_fe::state::readout::selection_readout(rig.app);
  ASSERT_FALSE(readout.empty());
  const auto readout_end = [&] {
    const auto it = std::ranges::find_if(rig.painter.texts, [&](const auto& t) { return t.text == readout; });
    EXPECT_NE(it, rig.painter.texts.end());
    return it == rig.painter.texts.end() ? 0.0f : it->x + ChromePainter::width_of(readout);
  };
  // A roomy bar shows the verbs itself: a click where the chip would be does nothing.
  rig.frame_at(-1, -1);
  const float chip_x = readout_end() + 8 + 6;
  rig.frame_at(chip_x, cy);
  rig.frame_at(chip_x, cy, true);
  EXPECT_TRUE(rig.frame_at(chip_x, cy).empty());
  EXPECT_FALSE(tarnel_fe::opbar::bar::more_open(*rig.kit.ctx));
  // Class 4: the chip opens its list above the line; the second row runs the second verb.
  rig.bench.bar_class = 4;
  rig.frame_at(chip_x, cy);
  rig.frame_at(chip_x, cy, true);
  rig.frame_at(chip_x, cy);
  ASSERT_TRUE(tarnel_fe::opbar::bar::more_open(*rig.kit.ctx));
  const float rows_bottom = cy - 12 - 4 - 4;
  const float second = rows_bottom - 28 * static_cast<float>(verbs.size() - 2) - 14;
  rig.frame_at(chip_x + 20, second);
  rig.frame_at(chip_x + 20, second, true);
  EXPECT_EQ(rig.frame_at(chip_x + 20, second), std::vector<ac::Action>{*verbs[1].action});
  EXPECT_FALSE(tarnel_fe::opbar::bar::more_open(*rig.kit.ctx));
}

}  // namespace status_line_testing
