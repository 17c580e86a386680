// The bar's model: which state the chip and rows show (⌘ layer by width class, open command over the ⇧
// layer, the mode), the fixed chips of the ⌘ layer and the Keys item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/bar.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace opbar_model_test {

namespace ac = tarnel_fe::state::action;
namespace bar = tarnel_fe::opbar::bar;
namespace document = tarnel_fe::state::document;
namespace model = tarnel_fe::model;
using tarnel_fe::state::AppState;

struct ModelWindow {
  AppState s;
  tarnel_fe::keys::Hooks hooks;
  ModelWindow() {
    s.labs = true;
    tarnel_fe::opbar::install(s.seams, hooks);
    s.tabs.push_back(document::Document::new_("Part 1", model::Model::new_(model::ModelKind::Design, {}, {},
                                                                            model::build_nothing)));
    s.ui.start_card = false;
  }
};

std::vector<std::uint32_t> model_indices(const std::vector<bar::Elem>& elems) {
  std::vector<std::uint32_t> out;
  for (const auto& e : elems) out.push_back(std::get<bar::Item>(e).index);
  return out;
}

TEST(OpbarModel, FixedChipsRunTheBoundActionsOrTheNotYetAnswer) {
  ModelWindow w;
  const auto chips = bar::model(w.s);
  ASSERT_EQ(chips.size(), 6u);
  const char* keys[] = {"\u2318S", "\u2318Z", "\u2318K", "\u21e7\u2318M", "\u2325\u2318R", "\u2325\u2318E"};
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const auto& item = std::get<bar::Item>(chips[i]);
    EXPECT_EQ(item.key, keys[i]);
    EXPECT_EQ(item.index, i);
    ASSERT_TRUE(item.action);
    bool bound = false;
    for (const auto& row : tarnel_fe::keys::bound()) {
      if (row.text == item.key) {
        EXPECT_EQ(*item.action, row.action) << item.key;
        bound = true;
      }
    }
    // The one chip the binding table lacks answers that it is not built yet.
    if (!bound) {
      EXPECT_EQ(item.label, "Review");
      EXPECT_EQ(tarnel_fe::state::refusal_words(*item.action), tarnel_fe::state::not_yet("Review"));
    }
  }
  // The gate hides some chips with labs off; those left keep their table places.
  w.s.labs = false;
  std::vector<std::uint32_t> expected;
  for (std::size_t i = 0; i < chips.size(); ++i) {
    if (!w.s.hides_action(*std::get<bar::Item>(chips[i]).action)) expected.push_back(static_cast<std::uint32_t>(i));
  }
  EXPECT_EQ(model_indices(bar::model(w.s)), expected);
}

TEST(OpbarModel, CmdLayerShowsOnlyWhereThereIsRoom) {
  ModelWindow w;
  w.s.cmd_layer = true;
  for (std::uint8_t cls = 0; cls <= 5; ++cls) {
    const auto m = bar::compose(w.s, cls);
    ASSERT_TRUE(m);
    // A Part tab takes the tall bar below class 4, where the layer shows; the flat form would need class 0-2.
    EXPECT_EQ(m->chip == bar::ChipKind::CmdLayer, cls < 4) << int(cls);
    if (cls < 4) {
      EXPECT_EQ(m->title, "\u2318 layer");
      EXPECT_EQ(m->upper, "LAYER");
      EXPECT_EQ(m->help, "Release \u2318 to return to the bar");
      EXPECT_EQ(m->row.size(), 6u);
    } else {
      EXPECT_EQ(m->title, "Part mode");
      EXPECT_EQ(m->chip, bar::ChipKind::Mode);
    }
  }
}

TEST(OpbarModel, OpenCommandShowsItsOptionsUnshiftedUnderItsName) {
  ModelWindow w;
  document::Armed armed;
  armed.command = "Extrude";
  w.s.tabs.back().armed = armed;
  w.s.shift_twins = true;
  const auto row = w.s.bar();
  ASSERT_TRUE(row && row->command_row);
  const auto m = bar::compose(w.s, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->chip, bar::ChipKind::Command);
  EXPECT_EQ(m->title, "Extrude");
  EXPECT_EQ(m->glyph, "i17-extrude");
  EXPECT_EQ(m->help, "A command is open: its options replace the bar");
  EXPECT_EQ(m->row, bar::stable(w.s, *row, false, false, false));
  EXPECT_EQ(m->row, m->plain);
}

TEST(OpbarModel, ModeChipAndShiftLayerAndKeysItem) {
  ModelWindow w;
  auto m = bar::compose(w.s, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->title, "Part mode");
  EXPECT_EQ(m->chip, bar::ChipKind::Mode);
  EXPECT_TRUE(m->help.empty());
  EXPECT_TRUE(m->tall);
  EXPECT_FALSE(bar::compose(w.s, 4)->tall);
  EXPECT_EQ(m->keys.key, "?");
  EXPECT_EQ(m->keys.name, "Keys");
  EXPECT_EQ(m->keys.label, "Keys for this mode");
  EXPECT_FALSE(m->keys.on);
  w.s.shift_twins = true;
  w.s.ui.key_sheet = true;
  m = bar::compose(w.s, 0);
  EXPECT_EQ(m->row, bar::tall_row(w.s, *w.s.bar(), true, false));
  EXPECT_EQ(m->plain, bar::tall_row(w.s, *w.s.bar(), false, false));
  EXPECT_EQ(bar::compose(w.s, 4)->row, bar::stable(w.s, *w.s.bar(), true, false, false));
  EXPECT_TRUE(m->keys.on);
  // No tab: no bar row, no model.
  w.s.tabs.clear();
  EXPECT_FALSE(bar::compose(w.s, 0));
}

}  // namespace opbar_model_test
