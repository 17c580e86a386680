// The STEP import sheet's card: where its rows and controls lie for every stage count, with and without the
// unit warning, and what its controls make when clicked or typed into in headless toolkit frames.
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "support/chrome_rig.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/import.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/theme.hpp"

namespace chrome_import_sheet_test {
namespace {

namespace ci = tarnel_fe::chrome::import;
namespace sm = tarnel_fe::state::asm_import;
using U = sm::ImportUnit;
namespace ac = tarnel_fe::state::action;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;

// One box read from Bracket.step, declared in `unit`; `warned` puts millimetres in place of metres.
sm::Importing record(U unit, bool warned) {
  sm::Importing r;
  r.path = "/work/Bracket.step";
  r.name = "Bracket";
  // The solid gives the parts line its figures: one box has six faces, which the frames test reads
  // as "1 part · 6 faces".
  r.read.solids = {cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  r.read.names = {std::nullopt};
  r.read.unit = static_cast<std::uint8_t>(unit);
  // A file that declares no usable unit falls back to millimetres, while read.unit above keeps
  // what the file said. The click test relies on this with U::None.
  r.unit = sm::known(unit) ? unit : U::Millimeter;
  // The extents are set by hand and don't follow from the 10-wide box above. 12000 × 50 × 50 are
  // the sizes under the declared unit, so a warned record can show both the old and the new
  // reading.
  r.extents = warned ? std::array<double, 3>{12000, 50, 50} : std::array<double, 3>{10, 10, 10};
  r.reference = "the bracket";
  r.reference_size = 300;
  if (warned) {
    // With a guard set, unit holds the replacement and guard the declared unit, so both choices
    // stay open to the sheet's two unit buttons.
    r.unit = U::Millimeter;
    r.guard = unit;
  }
  return r;
}

// One import action, as the list a frame gives.
std::vector<sm::ImportAction> one(sm::ImportStep code, std::string text = {}, bool on = false) {
  // Comparing a click's whole result with this one-element list also proves that nothing else was
  // made and that the action didn't come twice.
  return {sm::ImportAction{code, std::move(text), on}};
}

// Shared edges count as inside, because controls such as Import end exactly on the margin.
bool inside(const Rect& inner, const Rect& outer) {
  return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

const Rect kWindow{0, 0, 1440, 900};
// The panel area is 840 wide with its middle at 720, so a full 560 card fits and spans x 440 to
// 1000.
const Rect kCentre{300, 60, 1140, 860};

TEST(ImportSheetPlan, RowsStayInOrderInsideTheCardAndAWarningMovesTheRestDownByItsHeightAnd14) {
  ChromePainter painter;
  const auto plain = record(U::Millimeter, false);
  const auto warned = record(U::Meter, true);
  for (const std::size_t stages : {0u, 1u, 3u, 7u}) {
    // The plan without a warning, for the same stage count, is the baseline that the shifted rows
    // are measured against below.
    const ci::Plan base = ci::plan(painter, kWindow, kCentre, 88, plain, std::nullopt, stages);
    for (const std::optional<float> warning : {std::optional<float>(), std::optional<float>(16), std::optional<float>(48)}) {
      // The record and the warning height have to agree: a height goes with the guarded record, no
      // height with the plain one.
      const auto& r = warning ? warned : plain;
      const ci::Plan at = ci::plan(painter, kWindow, kCentre, 88, r, warning, stages);
      SCOPED_TRACE(testing::Message() << stages << " stages, warning " << warning.value_or(-1));
      EXPECT_FLOAT_EQ(at.card.width(), 560);
      EXPECT_FLOAT_EQ(at.card.x0 + at.card.x1, kCentre.x0 + kCentre.x1) << "centred between the side panels";
      EXPECT_FLOAT_EQ(at.card.height(), ci::card_height(warning, stages));
      EXPECT_FLOAT_EQ(at.right - at.left, 520) << "the inner width";
      // Every control inside the margins, top to bottom in the Part's row order.
      const Rect inner{at.left, at.card.y0, at.right, at.card.y1 - 20};
      std::vector<Rect> controls = {at.name, at.copy, at.note, at.link, at.buy, at.make, at.vendor, at.part_no,
                                    at.track, at.cancel, at.go};
      // These three exist only in one shape of the unit row, so they join the containment check
      // when present.
      for (const auto& c : {at.suggested, at.keep_unit, at.change}) {
        if (c) controls.push_back(*c);
      }
      for (const Rect& c : controls) EXPECT_TRUE(inside(c, inner)) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
      const std::vector<float> tops = {at.title, at.name_row, at.units_row, at.size_row, at.contents_row, at.keep_row,
                                       at.note.y0, at.link.y0, at.make_row, at.vendor_row, at.rule, at.heading,
                                       at.running, at.track.y0, at.stages};
      for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_LT(tops[i - 1], tops[i]) << i;
      // Each stage line takes 28 points, so seven of them need 196 between the first stage and the
      // bottom rule.
      EXPECT_LE(at.stages + 28.0f * static_cast<float>(stages), at.foot_rule) << "the last stage above the bottom row";
      EXPECT_LT(at.foot_rule, at.go.y0);
      EXPECT_FLOAT_EQ(at.go.y1, at.card.y1 - 20);
      EXPECT_FLOAT_EQ(at.go.x1, at.right);
      EXPECT_FLOAT_EQ(at.cancel.x1 + 6, at.go.x0);
      EXPECT_FLOAT_EQ(at.copy.y1, at.note.y0);
      EXPECT_FLOAT_EQ(at.note.x0, at.copy.x0 + 22) << "the note is indented under its radio";
      EXPECT_LE(at.buy.x1, at.make.x0);
      EXPECT_FLOAT_EQ(at.make.x0, (at.value + at.right) / 2) << "Make at the middle of the value area";
      // The value area is split into two halves with a gap of 16, and 60 points are kept free
      // before each half's field. The part number field therefore starts 16 + 60 after the vendor
      // field ends.
      EXPECT_FLOAT_EQ(at.vendor.width(), (at.right - at.value - 16) / 2 - 60);
      EXPECT_FLOAT_EQ(at.part_no.x0, at.vendor.x1 + 16 + 60);
      EXPECT_FLOAT_EQ(at.part_no.x1, at.right);
      EXPECT_FLOAT_EQ(at.rule, at.vendor_row + 38);
      EXPECT_FLOAT_EQ(at.heading, at.rule + 10);
      // The unit row's two shapes: the buttons under the warning, or the link word flush right.
      EXPECT_EQ(at.suggested.has_value(), warning.has_value());
      EXPECT_EQ(at.keep_unit.has_value(), warning.has_value());
      EXPECT_EQ(at.change.has_value(), !warning.has_value());
      // A warning of height 16 moves the later rows by 30, one of 48 by 62. The unit row itself
      // stays put, as the warning opens up below it.
      const float shift = warning ? *warning + 14 : 0;
      EXPECT_FLOAT_EQ(at.units_row, base.units_row);
      for (const auto& [got, was] : {std::pair{at.size_row, base.size_row}, std::pair{at.vendor_row, base.vendor_row},
                                     std::pair{at.link.y0, base.link.y0}, std::pair{at.stages, base.stages}}) {
        EXPECT_FLOAT_EQ(got, was + shift);
      }
      if (warning) {
        EXPECT_FLOAT_EQ(at.warning_top, at.units_row + 4);
        EXPECT_FLOAT_EQ(at.suggested->y0, at.warning_top + *warning + 10);
        EXPECT_FLOAT_EQ(at.suggested->height(), 28);
        EXPECT_FLOAT_EQ(at.keep_unit->x0, at.suggested->x1 + 6);
        // The two just touch. For a warning of 16 the buttons start at units_row + 4 + 16 + 10 =
        // 30 and end at 58, and the Size row lies at 28 + 30 = 58. Changing one of these gaps
        // alone makes them overlap or drift apart.
        EXPECT_LE(at.suggested->y1, at.size_row) << "the buttons end above the Size row";
        // SheetFrames wraps its warning at this same 400. If the two widths differ, the height
        // given to the plan no longer belongs to the text as wrapped.
        EXPECT_FLOAT_EQ(at.warning_width, 560 - 160);
      } else {
        EXPECT_FLOAT_EQ(at.change->x1, at.right);
        EXPECT_FLOAT_EQ(at.size_row, at.units_row + 28);
      }
    }
  }
  // A narrow window: the card is its width less 48.
  const ci::Plan narrow = ci::plan(painter, {0, 0, 600, 900}, {0, 60, 600, 860}, 88, plain, std::nullopt, 3);
  // 600 - 48 = 552, which leaves (600 - 552) / 2 = 24 on either side.
  EXPECT_FLOAT_EQ(narrow.card.width(), 552);
  EXPECT_FLOAT_EQ(narrow.card.x0, 24);
}

// The card's content drawn in a headless toolkit with a recording painter; a test changes the record between
// frames as the queued actions would.
struct SheetFrames {
  HeadlessToolkit kit{1440, 900};
  ChromePainter painter;
  sm::Importing r;
  std::optional<tarnel_fe::theme::Galley> warning;
  ci::Plan at;

  // The order matters: the sentence is wrapped first because the plan needs its height. The plan
  // is made once, so the control rectangles stay fixed when a test later edits the record.
  explicit SheetFrames(sm::Importing importing) : r(std::move(importing)) {
    if (const auto sentence = r.guard_sentence()) {
      warning = tarnel_fe::theme::galley_wrapped(painter, *sentence, tarnel_fe::theme::SANS_13_16_400, {}, 400);
    }
    at = ci::plan(painter, kWindow, kCentre, 88, r, warning ? std::optional(warning->size[1]) : std::nullopt, 3);
  }
  std::vector<sm::ImportAction> frame(float x, float y, bool down, const std::string& typed = {}) {
    std::vector<sm::ImportAction> out;
    // Clearing first means the recorded texts are those of the latest frame only, which is what
    // drawn and drawn_in search.
    painter.clear();
    // GetIO works on the current context, so this rig's context must be set before characters are
    // added; they are then read by the frame that follows. Each char is passed as a code point, so
    // typed has to be ASCII.
    ImGui::SetCurrentContext(kit.ctx);
    for (const char c : typed) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    kit.frame(x, y, down, [&] {
      out = ci::content(painter, at, r, ci::shown_stages(r, false), warning, tarnel_fe::theme::LIGHT,
                        tarnel_fe::viewport::renderer::palette_of(false));
    });
    return out;
  }
  // Pointer over the centre, pressed, released: the actions of the three frames.
  std::vector<sm::ImportAction> click(const Rect& rect) {
    // The first frame lets the toolkit see the pointer over the control before the press, and the
    // last one supplies the release. Joining all three shows an action whichever frame makes it,
    // and shows a doubled one too.
    const float x = (rect.x0 + rect.x1) / 2, y = (rect.y0 + rect.y1) / 2;
    std::vector<sm::ImportAction> out = frame(x, y, false);
    for (auto& a : frame(x, y, true)) out.push_back(std::move(a));
    for (auto& a : frame(x, y, false)) out.push_back(std::move(a));
    return out;
  }
  // Whether a text was drawn starting inside the rectangle.
  bool drawn_in(std::string_view text, const Rect& rect) const {
    for (const auto& t : painter.texts) {
      // Only the text's starting point is compared, with 8 points of slack above the rectangle and
      // none on the other sides.
      if (t.text == text && t.x >= rect.x0 && t.x <= rect.x1 && t.y >= rect.y0 - 8 && t.y <= rect.y1) return true;
    }
    return false;
  }
  bool drawn(std::string_view text) const {
    for (const auto& t : painter.texts) {
      if (t.text == text) return true;
    }
    return false;
  }
};

TEST(ImportSheetFrames, EachControlMakesItsActionOnceWhenClicked) {
  SheetFrames sheet(record(U::None, false));
  // The constructor only plans, so one frame has to run before there are texts to look for.
  sheet.frame(700, 10, false);
  EXPECT_TRUE(sheet.drawn("Millimetres (chosen)"));
  EXPECT_TRUE(sheet.drawn("1 part \u00b7 6 faces"));
  EXPECT_TRUE(sheet.drawn("Change\u2026"));
  EXPECT_TRUE(sheet.drawn_in("\u23ce", sheet.at.go)) << "Import shows its key without a warning";
  const auto a = [](sm::ImportStep code, bool on = false) { return sm::ImportAction{code, {}, on}; };
  // The Keep pair shares one step and so does the Buy and Make pair; the flag alone tells the two
  // sides apart.
  const std::pair<Rect, sm::ImportAction> table[] = {
      {sheet.at.copy, a(sm::ImportStep::SetKeepCopy, true)}, {sheet.at.link, a(sm::ImportStep::SetKeepCopy, false)},
      {sheet.at.buy, a(sm::ImportStep::SetBought, true)},    {sheet.at.make, a(sm::ImportStep::SetBought, false)},
      {*sheet.at.change, a(sm::ImportStep::NextUnit)},       {sheet.at.go, a(sm::ImportStep::ImportNow)},
      {sheet.at.cancel, a(sm::ImportStep::Close)},
  };
  // The record is never updated between clicks, so each control is tried from the same starting
  // state and the order of the table doesn't matter.
  for (const auto& [rect, want] : table) {
    EXPECT_EQ(sheet.click(rect), one(want.code, want.text, want.on)) << int(want.code);
  }
  // The note between the Keep radios and the labels take no clicks.
  EXPECT_TRUE(sheet.click(sheet.at.note).empty());
  // This rectangle covers the label column of the Size row, from the left margin to where the
  // values begin.
  EXPECT_TRUE(sheet.click({sheet.at.left, sheet.at.size_row, sheet.at.value, sheet.at.size_row + 28}).empty());
}

TEST(ImportSheetFrames, AWarningPutsTheUnitButtonsInPlaceOfChangeAndTakesImportsKey) {
  SheetFrames sheet(record(U::Meter, true));
  // The plan has the two unit buttons only with a warning, so this must hold before they are
  // dereferenced below.
  ASSERT_TRUE(sheet.warning);
  sheet.frame(700, 10, false);
  EXPECT_FALSE(sheet.drawn("Change\u2026"));
  EXPECT_TRUE(sheet.drawn("Millimetres (suggested)"));
  EXPECT_TRUE(sheet.drawn("Keep metres"));
  EXPECT_TRUE(sheet.drawn_in("\u23ce", *sheet.at.suggested));
  EXPECT_FALSE(sheet.drawn_in("\u23ce", sheet.at.go));
  // Taking metres as millimetres divides by 1000: 12000 becomes 12, and 50 becomes 0.05, which is
  // shown as 0.
  EXPECT_TRUE(sheet.drawn("12 mm \u00d7 0 mm \u00d7 0 mm   (was 12000 mm \u00d7 50 mm \u00d7 50 mm)"));
  // The step names run against the button names. The suggested button sends KeepUnit, keeping the
  // replacement already in the record, while keep_unit sends KeepDeclared to go back to the file's
  // own unit.
  EXPECT_EQ(sheet.click(*sheet.at.suggested), one(sm::ImportStep::KeepUnit));
  EXPECT_EQ(sheet.click(*sheet.at.keep_unit), one(sm::ImportStep::KeepDeclared));
}

TEST(ImportSheetFrames, TypingMakesOneTextActionPerChangedFrame) {
  SheetFrames sheet(record(U::Millimeter, false));
  // A click puts the keyboard in the name field; nothing is changed yet.
  EXPECT_TRUE(sheet.click(sheet.at.name).empty());
  // The pointer has moved away without a press, so the name field keeps the keyboard. The action
  // carries the whole new text, not just the typed letter.
  const auto typed = sheet.frame(10, 10, false, "X");
  ASSERT_EQ(typed, one(sm::ImportStep::SetName, "BracketX"));
  sheet.r.name = "BracketX";  // the queued action ran after the frame
  EXPECT_TRUE(sheet.frame(10, 10, false).empty()) << "a frame without typing makes nothing";
  EXPECT_EQ(sheet.frame(10, 10, false, "2"), one(sm::ImportStep::SetName, "BracketX2"));
  // The part number field has a kind of its own.
  sheet.r.name = "BracketX2";
  // Moving the keyboard to another field makes no action for the name field it leaves.
  EXPECT_TRUE(sheet.click(sheet.at.part_no).empty());
  EXPECT_EQ(sheet.frame(10, 10, false, "7"), one(sm::ImportStep::SetPartNumber, "7"));
}

// The sheet's frame entry: drawn only for the front tab's asking import, its actions queued after the frame.
TEST(ImportSheetFrames, ShowQueuesTheActionsOnlyWhileTheFrontTabsImportAsks) {
  HeadlessToolkit kit{1440, 900};
  ChromePainter painter;
  tarnel_fe::app::Frame frame;
  const tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench(kWindow, {});
  tarnel_fe::state::AppState app;
  // The sheet needs a tab to belong to but no geometry, so the model builds to an empty result.
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
  sm::open_sheet(app, record(U::Millimeter, false));
  // The import is tied to the front tab by id; the last case below breaks just this link.
  app.importing->doc = app.tabs[0].id;
  // A second painter does the measuring, so the one handed to the frames records only what they
  // draw.
  ChromePainter measure;
  const auto stages = ci::shown_stages(*app.importing, false);
  // These arguments must match what show works out from the same bench and record, or the clicks
  // would miss Cancel.
  const ci::Plan at = ci::plan(measure, bench.rect, bench.canvas, bench.tab_row.y1 + 8, *app.importing, std::nullopt,
                               stages.size());
  // The position is kept from the plan above, so the later cases press the same spot even though
  // no sheet is drawn there.
  const auto click = [&] {
    const float x = (at.cancel.x0 + at.cancel.x1) / 2, y = (at.cancel.y0 + at.cancel.y1) / 2;
    for (const bool down : {false, true, false}) {
      kit.frame(x, y, down, [&] {
        tarnel_fe::app::Cx cx{frame, app, bench, tarnel_fe::viewport::renderer::palette_of(false), painter, false};
        ci::show(*kit.ctx, cx);
      });
    }
  };
  click();
  const std::vector<ac::Action> queued = {ac::Import{sm::ImportAction{sm::ImportStep::Close, {}, false}}};
  ASSERT_EQ(app.queue, queued);
  EXPECT_NE(app.importing, nullptr) << "queued, not yet run";
  EXPECT_TRUE(frame.repaint);
  // Nothing here runs or empties the queue between frames, so it is cleared by hand for the next
  // case.
  app.queue.clear();
  app.importing->shown = false;
  click();
  EXPECT_TRUE(app.queue.empty()) << "not asking: no sheet";
  // Asking is switched back on so that the foreign id is the only reason left for the sheet to
  // stay away. With a single tab, its id plus 1000 belongs to none.
  app.importing->shown = true;
  app.importing->doc = tarnel_fe::state::document::DocId{app.tabs[0].id.value + 1000};
  click();
  EXPECT_TRUE(app.queue.empty()) << "another tab's import";
}

}  // namespace
}  // namespace chrome_import_sheet_test
