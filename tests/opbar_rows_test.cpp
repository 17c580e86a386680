// The bar's cells from the mode table's slots: the flat row's rules and F-key groups, empty slots, the ⇧
// layer's twins and the cell that stands for an armed twin, tips, and the tidying of gaps.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/bar.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace opbar_rows_test {

namespace bar = tarnel_fe::opbar::bar;
namespace document = tarnel_fe::state::document;
namespace model = tarnel_fe::model;
using tarnel_fe::state::AppState;
using tarnel_fe::state::BarRow;

struct RowsWindow {
  AppState s;
  tarnel_fe::keys::Hooks hooks;
  explicit RowsWindow(document::Mode kind = document::Mode::Part) {
    s.labs = true;
    tarnel_fe::opbar::install(s.seams, hooks);
    s.tabs.push_back(document::Document::new_("Part 1", model::Model::new_(model::ModelKind::Design, {}, {},
                                                                            model::build_nothing)));
    s.tabs.back().mode = kind;
    s.ui.start_card = false;
  }
};

BarRow rows_mode_row(std::string_view name) {
  const auto* row = tarnel_fe::commands::mode(name);
  if (row == nullptr) throw std::runtime_error("no mode row");
  return BarRow{row->glyph, row->upper, row->slots, row->dividers, false};
}

// Items by their cap (the key, else the F-key, else "·"), rules as │ ‖ and blank gaps as _.
std::string rows_caps(const std::vector<bar::Elem>& elems, bool fkeys) {
  std::string out;
  for (const auto& elem : elems) {
    if (!out.empty()) out += ' ';
    if (const auto* gap = std::get_if<bar::Gap>(&elem)) {
      out += gap->kind == bar::GapKind::Single ? "\u2502" : gap->kind == bar::GapKind::Double ? "\u2016" : "_";
      continue;
    }
    const auto& item = std::get<bar::Item>(elem);
    if (fkeys) out += item.fkey.value_or("·");
    else out += item.keyless ? "·" : item.key;
  }
  return out;
}

const bar::Item& rows_item(const std::vector<bar::Elem>& elems, std::uint32_t index) {
  for (const auto& elem : elems) {
    if (const auto* item = std::get_if<bar::Item>(&elem); item != nullptr && item->index == index) return *item;
  }
  throw std::runtime_error("no such cell");
}

const tarnel_fe::commands::VerbDef& rows_slot(std::string_view mode, std::string_view label) {
  for (const auto& slot : tarnel_fe::commands::mode(mode)->slots) {
    if (slot.label == label) return slot;
  }
  throw std::runtime_error("no such slot");
}

TEST(OpbarRows, FlatRowTakesTheModeRulesOrFKeyGroups) {
  RowsWindow w;
  const BarRow part = rows_mode_row("Part");
  const auto letters = bar::stable(w.s, part, false, false, false);
  EXPECT_EQ(rows_caps(letters, false), "S \u2502 E R H \u2502 L C W P \u2502 A \u2016 /");
  const auto& all = rows_item(letters, 10);
  EXPECT_EQ(all.name, "All tools");
  EXPECT_EQ(all.label, "All tools");
  EXPECT_EQ(all.tip, "Every tool here by group, and a filter");
  EXPECT_FALSE(all.on);
  w.s.ui.all_tools_filter = std::string();
  EXPECT_TRUE(rows_item(bar::stable(w.s, part, false, false, false), 10).on);

  const auto fkeys = bar::stable(w.s, part, false, true, false);
  EXPECT_EQ(rows_caps(fkeys, true), "F1 F2 F3 F4 _ F5 F6 F7 F8 _ F9 F10");
  // Asked for, the mode's own rules stay in F-key mode.
  EXPECT_EQ(rows_caps(bar::stable(w.s, part, false, true, true), true), "F1 \u2502 F2 F3 F4 \u2502 F5 F6 F7 F8 \u2502 F9 \u2016 F10");
  // Letter mode shows no F-key caps.
  EXPECT_FALSE(rows_item(letters, 2).fkey);
  EXPECT_EQ(rows_item(letters, 2).action, tarnel_fe::state::action::Action{tarnel_fe::state::action::PressSlot{2}});
}

TEST(OpbarRows, EmptySlotsKeepTheirPlaceAndOnlyTheirFKeyCap) {
  RowsWindow w;
  const BarRow review = rows_mode_row("Review");
  const auto letters = bar::stable(w.s, review, false, false, false);
  const auto& eight = rows_item(letters, 8);
  EXPECT_TRUE(eight.keyless);
  EXPECT_FALSE(eight.fkey);
  EXPECT_TRUE(rows_item(letters, 9).keyless);
  // The last cell is the keyed tenth: the empty ones before it stay.
  EXPECT_EQ(std::get<bar::Item>(letters.back()).index, 10u);
  const auto fkeys = bar::stable(w.s, review, false, true, false);
  EXPECT_EQ(rows_item(fkeys, 8).fkey, "F8");
  EXPECT_EQ(rows_item(fkeys, 9).fkey, "F9");
  // Empty slots at the very end are trimmed in letter mode.
  std::vector<tarnel_fe::commands::VerbDef> cut(review.slots.begin(), review.slots.begin() + 9);
  BarRow shorter = review;
  shorter.slots = cut;
  const auto trimmed = bar::stable(w.s, shorter, false, false, false);
  EXPECT_FALSE(std::get<bar::Item>(trimmed.back()).keyless);
  EXPECT_EQ(std::get<bar::Item>(bar::stable(w.s, shorter, false, true, false).back()).fkey, "F9");
}

TEST(OpbarRows, ShiftLayerShowsTwinsOrSaysWhyNot) {
  RowsWindow w;
  const auto shifted = bar::stable(w.s, rows_mode_row("Part"), true, false, false);
  const auto& extrude = rows_item(shifted, 2);
  EXPECT_EQ(extrude.key, "\u21e7E");
  EXPECT_EQ(extrude.name, "Cut");
  EXPECT_EQ(extrude.label, "Cut");
  EXPECT_TRUE(extrude.action.has_value());
  const auto& hole = rows_item(shifted, 4);
  EXPECT_EQ(hole.key, "H");
  EXPECT_EQ(hole.tip, "No \u21e7 twin on this slot");
  EXPECT_FALSE(hole.action);
  EXPECT_TRUE(hole.dimmed);
  // With the twin on a cell of its own the slot points at it.
  const auto tall = bar::slot_item(w.s, false, rows_slot("Part", "Extrude"), true, false, true);
  EXPECT_EQ(tall.tip, "\u21e7E is Cut, on the bar");
  EXPECT_FALSE(tall.action);
  EXPECT_TRUE(tall.dimmed);
  EXPECT_FALSE(tall.on);
}

TEST(OpbarRows, ArmedCommandLightsItsSlotOrStandsInForItsTwin) {
  RowsWindow w;
  const BarRow part = rows_mode_row("Part");
  document::Armed armed;
  armed.command = "Extrude";
  w.s.tabs.back().armed = armed;
  EXPECT_TRUE(rows_item(bar::stable(w.s, part, false, false, false), 2).on);
  EXPECT_FALSE(rows_item(bar::stable(w.s, part, false, false, false), 4).on);
  w.s.tabs.back().armed->command = "Cut";
  const auto armed_row = bar::stable(w.s, part, false, false, false);
  const auto& cut = rows_item(armed_row, 2);
  EXPECT_EQ(cut.key, "\u21e7E");
  EXPECT_EQ(cut.name, "Cut");
  EXPECT_TRUE(cut.on);
  // Where the twin has its own cell the slot stays itself, unlit.
  const auto own = bar::slot_item(w.s, false, rows_slot("Part", "Extrude"), false, false, true);
  EXPECT_EQ(own.key, "E");
  EXPECT_FALSE(own.on);
  // An open command lights the options that are on.
  w.s.tabs.back().armed->options = {3};
  EXPECT_TRUE(bar::slot_item(w.s, true, rows_slot("Part", "Revolve"), false, false, false).on);
  EXPECT_FALSE(bar::slot_item(w.s, true, rows_slot("Part", "Extrude"), false, false, false).on);
}

TEST(OpbarRows, MoreSlotTipListsTheFirstFourEntries) {
  RowsWindow w(document::Mode::Drawing);
  const auto& more = tarnel_fe::commands::mode("Drawing")->slots.back();
  const auto item = bar::slot_item(w.s, false, more, false, false, false);
  EXPECT_EQ(item.name, "More");
  EXPECT_EQ(item.tip, "The rest, searchable: \u21e7V Detail view \u00b7 \u21e7D Auto dimension \u00b7 Balloons \u00b7 BOM table \u2026");
  // A drawing's "/" slot stays the More slot.
  EXPECT_EQ(std::get<bar::Item>(bar::stable(w.s, rows_mode_row("Drawing"), false, false, false).back()).name, "More");
}

TEST(OpbarRows, CollapseDropsLeadingMergesAndTrimsGaps) {
  const auto item = [](std::string key, bool keyless = false, std::optional<std::string> fkey = std::nullopt) {
    bar::Item i;
    i.key = std::move(key);
    i.keyless = keyless;
    i.fkey = std::move(fkey);
    return bar::Elem{i};
  };
  const auto gap = [](bar::GapKind kind) { return bar::Elem{bar::Gap{kind}}; };
  constexpr auto S = bar::GapKind::Single, D = bar::GapKind::Double, B = bar::GapKind::Blank;
  const struct {
    std::vector<bar::Elem> in;
    std::vector<bar::Elem> out;
  } cases[] = {
      {{gap(S), item("A"), gap(S), gap(D), item("B"), gap(S), item("", true)}, {item("A"), gap(D), item("B")}},
      {{}, {}},
      {{gap(B), gap(S)}, {}},
      {{item("A"), gap(D), gap(S), item("B")}, {item("A"), gap(S), item("B")}},
      // An empty slot inside the row stays; one with an F-key cap stays at the end too.
      {{item("A"), item("", true), item("B")}, {item("A"), item("", true), item("B")}},
      {{item("A"), gap(B), item("", true, "F9")}, {item("A"), gap(B), item("", true, "F9")}},
      {{item("A"), item("", true), gap(S), item("", true)}, {item("A")}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(bar::collapse(cases[i].in), cases[i].out) << i;
}

}  // namespace opbar_rows_test
