// The inspector card: placement by width class, the per-command reset of its memory, live formulas, section
// headers, the label column, shortened hints, Acts applied and what a field's report becomes, the rows'
// heights and gestures in a headless toolkit, the grid's layout, and the card's frame in the window.
#include <gtest/gtest.h>
#include <imgui.h>

#include <random>
#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::card_testing {

namespace in = props;
namespace ac = state::action;
namespace tg = state::document::target;
namespace fl = props::fields;
using chrome_testing::ChromePainter;
using chrome_testing::HeadlessToolkit;

// A window state whose front tab is a plain model with the given parameters.
state::AppState card_state(std::vector<model::Param> params = {}) {
  state::AppState s = state::AppState::new_();
  model::Model m;
  m.params = std::move(params);
  s.tabs.clear();
  s.tabs.push_back(state::document::Document::new_("Card", std::move(m)));
  s.front = 0;
  s.queue.clear();
  return s;
}

model::Param card_param(std::string name, double value, std::optional<std::string> formula = std::nullopt,
                        double lo = -1e6, double hi = 1e6) {
  model::Param p;
  p.name = std::move(name);
  p.value = value;
  p.formula = std::move(formula);
  p.min = lo;
  p.max = hi;
  return p;
}

// ---- placement ----

TEST(InspectorCardPlace, WidthClassesGiveTheCardItsEdges) {
  // The 1440 × 900 window with the navigator shown.
  layout::BenchParams params;
  const layout::Bench bench = layout::bench({0, 0, 1440, 900}, params);
  const in::Place wide = in::place(bench.canvas, bench.width_class);
  EXPECT_EQ(bench.width_class, 4);
  EXPECT_FLOAT_EQ(wide.left, 1108);
  EXPECT_FLOAT_EQ(wide.right, 1428);
  EXPECT_FLOAT_EQ(wide.top, 252);

  struct Case {
    float width;
    std::uint8_t cls;
    float card_width;
    float top_below;
  };
  const Case cases[] = {{700, 1, 288, 180}, {500, 2, 288, 144}, {300, 2, 240, 144}, {1000, 4, 320, 180},
                        {59, 1, 0, 144}};
  for (const Case& c : cases) {
    const layout::Rect canvas{100, 50, 100 + c.width, 650};
    const in::Place p = in::place(canvas, c.cls);
    EXPECT_FLOAT_EQ(p.right - p.left, c.card_width) << c.width;
    EXPECT_FLOAT_EQ(p.right, canvas.x1 - 12) << c.width;
    EXPECT_FLOAT_EQ(p.top, canvas.y0 + c.top_below) << c.width;
    EXPECT_FALSE(p.from_bottom);
  }
}

TEST(InspectorCardPlace, HeightFollowsTheContentOfTheLastFrame) {
  const layout::Rect canvas{0, 100, 900, 800};
  const in::Place p = in::place(canvas, 2);
  // First frame: no content height yet, the whole height down to the bottom margin.
  EXPECT_EQ(in::sized(p, std::nullopt), (layout::Rect{p.left, 280, p.right, 788}));
  EXPECT_EQ(in::sized(p, 100.0f), (layout::Rect{p.left, 280, p.right, 436}));
  EXPECT_EQ(in::sized(p, 5000.0f), (layout::Rect{p.left, 280, p.right, 788}));
  // A narrow window: 12 in from the canvas's sides, at most 60 % of its height, standing on the bottom.
  const in::Place narrow = in::place({0, 100, 500, 600}, 0);
  EXPECT_TRUE(narrow.from_bottom);
  EXPECT_EQ(in::sized(narrow, std::nullopt), (layout::Rect{12, 288, 488, 588}));
  EXPECT_EQ(in::sized(narrow, 44.0f), (layout::Rect{12, 488, 488, 588}));
}

// ---- the command key ----

TEST(InspectorCardMemory, CommandKeyDropsOnlyTheCommandsChoices) {
  state::AppState s = card_state();
  EXPECT_EQ(in::command_key(s), "");
  s.tabs[0].armed = state::document::Armed{};
  s.tabs[0].armed->command = "Extrude";
  s.tabs[0].armed->since = 0.1 + 0.2;
  EXPECT_EQ(in::command_key(s), "0:Extrude@0.30000000000000004");

  in::Mem mem;
  in::new_command_key(mem, in::command_key(s));
  const auto choose = [&] {
    mem.choices["cmd:Blind|Mid-plane"] = 2;
    mem.choices["units"] = 1;
    mem.folded = {"cmd:more", "collapsed:options"};
  };
  choose();
  // The same arming keeps everything.
  in::new_command_key(mem, in::command_key(s));
  EXPECT_EQ(mem.choices.size(), 2u);
  EXPECT_EQ(mem.folded.size(), 2u);
  // Arming the same verb again, another tab in front, and nothing armed each drop the "cmd:" entries.
  const std::vector<std::function<void()>> changes = {
      [&] { s.tabs[0].armed->since = 4.5; },
      [&] {
        s.tabs.push_back(s.tabs[0]);
        s.front = 1;
      },
      [&] { s.tabs[s.front].armed.reset(); }};
  for (const auto& change : changes) {
    choose();
    change();
    in::new_command_key(mem, in::command_key(s));
    EXPECT_EQ(mem.command_key, in::command_key(s));
    EXPECT_EQ(mem.choices, (std::map<std::string, std::uint64_t>{{"units", 1}}));
    EXPECT_EQ(mem.folded, (std::set<std::string>{"collapsed:options"}));
  }
}

// ---- live formulas ----

TEST(InspectorCardFormulas, ParametersFollowTheirFormulasWithinTheirLimits) {
  struct Case {
    const char* what;
    model::Param param;
    std::optional<double> queued;
  };
  const Case cases[] = {
      {"moved", card_param("b", 5, "w * 2"), 20},
      {"past its maximum", card_param("b", 5, "w * 20", 0, 150), 150},
      {"below its minimum", card_param("b", 5, "-w", 1, 150), 1},
      {"already at the clamp", card_param("b", 150, "w * 20", 0, 150), std::nullopt},
      {"within 1e-9", card_param("b", 20 + 1e-10, "w * 2"), std::nullopt},
      {"unreadable", card_param("b", 5, "nope + 1"), std::nullopt},
      {"its own name", card_param("b", 5, "b = w + 1"), 11},
  };
  for (const Case& c : cases) {
    const state::AppState s = card_state({card_param("w", 10), c.param});
    const auto actions = in::live_formulas(s);
    if (!c.queued) {
      EXPECT_TRUE(actions.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(actions.size(), 1u) << c.what;
    EXPECT_EQ(actions[0], ac::Action{(ac::SetParam{"b", *c.queued})}) << c.what;
  }
}

TEST(InspectorCardFormulas, ALoopIsLeftAloneAndChainsAreFoundWhateverTheOrder) {
  // a follows b and b follows a: no value is ever queued for either.
  const state::AppState loop = card_state({card_param("a", 1, "b + 1"), card_param("b", 1, "a + 1")});
  EXPECT_TRUE(in::live_formulas(loop).empty());
  const std::vector<model::Param> chain = {card_param("c", 5, "b * 2"), card_param("b", 0, "a + 1"), card_param("a", 1),
                                           card_param("d", 7)};
  EXPECT_EQ(in::blocked(chain, "a"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(in::blocked(chain, "d"), (std::vector<std::string>{"d"}));
  // A chain with no loop still settles: c follows b, which follows a.
  const state::AppState chained = card_state(chain);
  const auto actions = in::live_formulas(chained);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0], ac::Action{(ac::SetParam{"c", 0})});
  EXPECT_EQ(actions[1], ac::Action{(ac::SetParam{"b", 2})});
}

TEST(InspectorCardFormulas, CommandValuesCompareUnclamped) {
  state::AppState s = card_state({card_param("w", 10)});
  s.tabs[0].armed = state::document::Armed{};
  s.tabs[0].armed->command = "Extrude";
  s.tabs[0].armed->bound = {{"Depth", "w * 3"}, {"Taper", "w"}, {"Offset", "zz"}};
  s.tabs[0].armed->values = {{"Depth", 30}};
  // Depth is current, Taper was never stored, Offset does not read.
  EXPECT_EQ(in::live_formulas(s), (std::vector<ac::Action>{ac::SetValue{"Taper", 10}}));
}

TEST(InspectorCardFormulas, LoopsAreTheFormulasThatUseTheirOwnBlockedNames) {
  // Random models against the blocked lists: a parameter is on a loop exactly when its formula uses a name of
  // its own blocked list.
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = 2 + rng() % 9;
    std::vector<model::Param> params;
    for (std::size_t i = 0; i < n; ++i) {
      std::optional<std::string> formula;
      if (rng() % 3 != 0) {
        std::string f = "1";
        for (std::size_t k = rng() % 3; k > 0; --k) f += " + p" + std::to_string(rng() % n);
        formula = f;
      }
      params.push_back(card_param("p" + std::to_string(i), 0, formula));
    }
    const std::vector<bool> loops = in::on_loops(params);
    ASSERT_EQ(loops.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      bool uses_own = false;
      if (params[i].formula) {
        const auto list = in::blocked(params, params[i].name);
        for (const auto& name : props::expr::refs(*params[i].formula, params))
          uses_own = uses_own || std::ranges::find(list, name) != list.end();
      }
      EXPECT_EQ(loops[i], uses_own) << round << " p" << i << " = " << params[i].formula.value_or("-");
    }
  }
}

// ---- sections, label column, hints ----

TEST(InspectorCardSections, HeaderLabelsAndKeys) {
  in::Section s = in::Section::new_("Title", {});
  EXPECT_EQ(s.key, "title");
  EXPECT_EQ(in::header_label(s), "Title");
  s.note = "shown";
  EXPECT_EQ(in::header_label(s), "Title");
  s.count = 3;
  EXPECT_EQ(in::header_label(s), "Title \u00b7 3 shown");
  s.note.reset();
  EXPECT_EQ(in::header_label(s), "Title \u00b7 3");
  s = in::Section::with_action(s, "Add", "t-plus", in::Act::app(ac::Action{ac::CloseCard{}}));
  s = in::Section::with_action(s, "Clear", "t-close", in::Act{});
  ASSERT_TRUE(s.action);
  EXPECT_EQ(s.action->label, "Clear");
  EXPECT_EQ(in::Section::new_("Émaux Ω", {}).key, "émaux ω");
}

TEST(InspectorCardSections, LabelColumnGrowsOnlyAsFarAsTheValuesAllow) {
  struct Case {
    float widest;
    float plain, keyed;
  };
  const Case cases[] = {{80, 96, 96}, {110, 110, 110}, {150, 150, 128}, {200, 152, 128}, {0, 96, 96}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(in::label_column(260, c.widest, false), c.plain) << c.widest;
    EXPECT_FLOAT_EQ(in::label_column(260, c.widest, true), c.keyed) << c.widest;
  }
  // Whatever the widths: never under 96, never past the widest label once that is over 96, and leaving 108
  // (132 with keys) for the values whenever the label grew past 45 %.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> width(200, 800), label(0, 600);
  for (int i = 0; i < 500; ++i) {
    const float w = width(rng), g = label(rng);
    for (const bool keys : {false, true}) {
      const float col = in::label_column(w, g, keys);
      EXPECT_GE(col, 96);
      if (g > 96) {
        EXPECT_LE(col, g + 1e-3f);
      }
      if (col > std::max(0.45f * w, 96.0f) + 1e-3f) {
        EXPECT_LE(col, w - 108 - (keys ? 24 : 0) + 1e-3f);
      }
    }
  }
}

TEST(InspectorCardSections, ShortHintsKeepBoldRunsClosed) {
  ChromePainter painter;
  // 7 points a character.
  EXPECT_EQ(in::short_hint(painter, "Pick a face", 200), "Pick a face");
  EXPECT_EQ(in::short_hint(painter, "Pick **one face** or a sketch region", 110), "Pick **one face**\u2026");
  EXPECT_EQ(in::short_hint(painter, "Pick **one face** or a sketch region", 140), "Pick **one face** or a\u2026");
  EXPECT_EQ(in::short_hint(painter, "Pick **one face or a sketch** region", 110), "Pick **one face**\u2026");
  EXPECT_EQ(in::short_hint(painter, "Pick one, · then a region", 84), "Pick one\u2026");
  EXPECT_EQ(in::short_hint(painter, "Unbreakableword", 20), "Unbreakableword");
  EXPECT_EQ(in::short_hint(painter, "Longword another", 20), std::nullopt);

  std::mt19937 rng(11);
  const std::vector<std::string> words = {"Pick", "**a", "face**", "or", "**region**", "·", "sketch,", "x", "**"};
  for (int i = 0; i < 300; ++i) {
    std::string hint;
    const int n = 2 + int(rng() % 8);
    for (int k = 0; k < n; ++k) hint += (k ? " " : "") + words[rng() % words.size()];
    const float width = float(40 + rng() % 200);
    const auto shown = in::short_hint(painter, hint, width);
    if (!shown || *shown == hint) continue;
    std::size_t marks = 0;
    for (auto at = shown->find("**"); at != std::string::npos; at = shown->find("**", at + 2)) ++marks;
    EXPECT_EQ(marks % 2, 0u) << hint << " → " << *shown;
    EXPECT_TRUE(shown->ends_with("\u2026")) << *shown;
  }
}

// ---- Acts ----

TEST(InspectorCardActs, ApplyChoosesFoldsQueuesAndHovers) {
  state::AppState s = card_state();
  in::Mem mem;
  std::vector<ombric_core::selection::item::Item> hovered;
  const auto hover = [&](const ombric_core::selection::item::Item& item) { hovered.push_back(item); };
  const ombric_core::selection::item::Item item{};
  in::Act::Each each;
  each.acts.push_back(in::Act{in::Act::Choose{"cmd:end", 2}});
  each.acts.push_back(in::Act{in::Act::Choose{"cmd:end", 3}});
  each.acts.push_back(in::Act{in::Act::Fold{"collapsed:options"}});
  each.acts.push_back(in::Act{in::Act::OnItem{item, in::ActBox(in::Act::app(ac::Action{ac::CloseCard{}}))}});
  each.acts.push_back(in::Act{in::Act::Hover{item}});
  each.acts.push_back(in::Act{in::Act::App{{ac::Action{ac::OpenCard{}}, ac::Action{ac::FocusCard{}}}}});
  each.acts.push_back(in::Act{});
  const in::Act all{each};
  // Copies are deep: applying one leaves the other as it was.
  const in::Act copy = all;
  in::apply(all, s, mem, hover);
  EXPECT_EQ(copy, all);
  EXPECT_EQ(mem.choices, (std::map<std::string, std::uint64_t>{{"cmd:end", 3}}));
  EXPECT_EQ(mem.folded, (std::set<std::string>{"collapsed:options"}));
  EXPECT_EQ(s.queue, (std::vector<ac::Action>{ac::CloseCard{}, ac::OpenCard{}, ac::FocusCard{}}));
  EXPECT_EQ(hovered.size(), 1u);
  in::apply(in::Act{in::Act::Fold{"collapsed:options"}}, s, mem, hover);
  EXPECT_TRUE(mem.folded.empty());
}

TEST(InspectorCardActs, FieldReportsBecomeTheirTargetsActions) {
  using state::document::Target;
  const auto app = [](std::vector<ac::Action> a) { return in::Act{in::Act::App{std::move(a)}}; };
  const fl::Commit commit{std::string("w*2"), 12, 10, false};
  const fl::Commit finish{std::nullopt, 12, 10, true};
  struct Case {
    const char* what;
    Target target;
    in::Act live, committed, finished;
  };
  const Target depth{tg::Command{"Depth"}}, width{tg::Param{"w"}}, place{tg::Place{1, 2}}, pos{tg::Position{9, 1, 0}};
  const Target draft{tg::DraftAngle{}}, section{tg::SectionOffset{}}, cell{tg::Cell{2, 3}};
  const Target setting{tg::Setting{"Sides", 2}};
  const Case cases[] = {
      {"command", depth, app({ac::SetValue{"Depth", 7}}), app({ac::CommitValue{depth, 12, "w*2", 10}}),
       app({ac::CommitValue{depth, 12, std::nullopt, 10}, ac::Done{}})},
      {"parameter", width, app({ac::SetParam{"w", 7}}), app({ac::CommitValue{width, 12, "w*2", 10}}),
       app({ac::CommitValue{width, 12, std::nullopt, 10}, ac::Done{}})},
      {"hole place", place, app({ac::SetPlace{1, 2, 7, false}}), app({ac::SetPlace{1, 2, 12, true}}),
       app({ac::SetPlace{1, 2, 12, true}, ac::Done{}})},
      {"hole position", pos, in::Act{}, app({ac::SetPosition{9, 1, 0, 12}}), app({ac::SetPosition{9, 1, 0, 12}})},
      {"draft angle", draft, in::Act{}, app({ac::DraftAngle{12}}), app({ac::DraftAngle{12}})},
      {"section offset", section, app({ac::SectionOffset{7}}), app({ac::SectionOffset{12}}), app({ac::SectionOffset{12}})},
      {"table cell", cell, in::Act{}, app({ac::FeatureCell{2, 3, 12}}), app({ac::FeatureCell{2, 3, 12}})},
      // A sketch tool's setting is set by its code, live and on commit, and never finishes the command.
      {"tool setting", setting, app({ac::SketchSetting{2, 7}}), app({ac::SketchSetting{2, 12}}),
       app({ac::SketchSetting{2, 12}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in::value_act(c.target, fl::Live{7}), c.live) << c.what;
    EXPECT_EQ(in::value_act(c.target, commit), c.committed) << c.what;
    EXPECT_EQ(in::value_act(c.target, finish), c.finished) << c.what;
    // A refusal after a preview puts the value back first, then says why.
    const in::Act refused = in::value_act(c.target, fl::Refused{true, 3, "Depth · no"});
    const auto& each = std::get<in::Act::Each>(refused.what);
    ASSERT_EQ(each.acts.size(), 2u) << c.what;
    EXPECT_EQ(each.acts[0], in::value_act(c.target, fl::Live{3})) << c.what;
    EXPECT_EQ(each.acts[1], in::Act::app(ac::Action{ac::Toast{"Depth · no"}})) << c.what;
    EXPECT_EQ(std::get<in::Act::Each>(in::value_act(c.target, fl::Refused{false, 3, "x"}).what).acts.size(), 1u);
  }
}

// ---- rows in a headless toolkit ----

struct RowRig {
  std::unique_ptr<HeadlessToolkit> toolkit = [] {
    ImGui::SetCurrentContext(nullptr);
    return std::make_unique<HeadlessToolkit>(800, 600);
  }();
  ChromePainter painter;
  keys::Gui gui;
  state::AppState app = card_state();
  in::Mem mem;
  std::vector<in::Act> acts;
  float x = -100, y = -100;
  bool down = false;

  // The row's bottom when drawn from `top`.
  float draw(const in::Row& row, const in::Columns& columns, float top = 100) {
    float bottom = 0;
    painter.clear();
    toolkit->frame(x, y, down, [&] {
      fl::Ui ui{painter, gui};
      in::RowUi rows{ui, app, viewport::renderer::palette_of(false)};
      bottom = in::draw_row(rows, row, "section#0", columns, mem, acts, top);
    });
    return bottom;
  }
  // Press and release over a point; the Acts fired on the way.
  std::vector<in::Act> click(const in::Row& row, const in::Columns& columns, float px, float py) {
    acts.clear();
    x = px, y = py;
    draw(row, columns);
    down = true;
    draw(row, columns);
    down = false;
    draw(row, columns);
    return acts;
  }
};

in::Row menu_row(std::string shown) {
  in::Row::Menu m;
  m.label = "End";
  m.shown = std::move(shown);
  m.options = {"Blind", "Through all"};
  m.chosen = 5;
  return in::Row{m};
}

TEST(InspectorRows, HeightsByKind) {
  RowRig rig;
  // Value column 172 wide: a text of 20 characters (140 + 32) just fits, 21 stack the label above the box.
  const in::Columns fits{0, 280, 100, false};
  EXPECT_FLOAT_EQ(rig.draw(menu_row(std::string(20, 'm')), fits), 124);
  EXPECT_FLOAT_EQ(rig.draw(menu_row(std::string(21, 'm')), fits), 143);
  EXPECT_FLOAT_EQ(rig.draw(menu_row(std::string(20, 'm')), {0, 279, 100, false}), 143);

  in::Row::Well well;
  well.label = "Faces";
  well.hints = {"Pick faces"};
  EXPECT_FLOAT_EQ(rig.draw(in::Row{well}, fits), 128);
  well.chips = {{std::string(15, 'f'), true, false}};
  EXPECT_FLOAT_EQ(rig.draw(in::Row{well}, fits), 128);
  well.chips.push_back({std::string(15, 'g'), true, false});
  EXPECT_FLOAT_EQ(rig.draw(in::Row{well}, fits), 154);

  // Swatches: none 24; five in a 100-point column, four a line, two lines.
  const in::Columns hundred{0, 208, 100, false};
  in::Row::Swatches sw;
  sw.label = "Colour";
  EXPECT_FLOAT_EQ(rig.draw(in::Row{sw}, hundred), 124);
  sw.swatches = {{"Red", theme::Rgba8{200, 0, 0, 255}}, {"None", std::nullopt}, {"a", {}}, {"b", {}}, {"c", {}}};
  EXPECT_FLOAT_EQ(rig.draw(in::Row{sw}, hundred), 144);

  EXPECT_FLOAT_EQ(rig.draw(in::Row{in::Row::Radio{"Side", {}}}, fits), 100);
  in::Row::List list;
  list.items.resize(3);
  EXPECT_FLOAT_EQ(rig.draw(in::Row{list}, fits), 184);
  EXPECT_FLOAT_EQ(rig.draw(in::Row::kv("Volume", "12", "cm³"), fits), 120);
  EXPECT_FLOAT_EQ(rig.draw(in::Row::kv("", ""), fits), 120);
  EXPECT_FALSE(std::get<in::Row::Kv>(in::Row::kv("Volume", "12").kind).unit);

  in::Row::Radio radio{"Side", {}};
  radio.options.resize(2);
  radio.options[0].label = "One";
  radio.options[1].label = "Two";
  EXPECT_FLOAT_EQ(rig.draw(in::Row{radio}, fits), 156);
}

TEST(InspectorRows, GesturesFireTheirActsOrNothing) {
  RowRig rig;
  const in::Columns columns{0, 300, 100, false};
  const in::Act act = in::Act::app(ac::Action{ac::OpenCard{}});

  in::Row::Check check{act, "Flip", "", std::nullopt, std::nullopt, false, true};
  EXPECT_EQ(rig.click(in::Row{check}, columns, 115, 112), (std::vector<in::Act>{act}));
  // The label takes the click too.
  EXPECT_EQ(rig.click(in::Row{check}, columns, 50, 112), (std::vector<in::Act>{act}));
  check.enabled = false;
  EXPECT_TRUE(rig.click(in::Row{check}, columns, 115, 112).empty());
  EXPECT_TRUE(rig.click(in::Row{check}, columns, 50, 112).empty());

  in::Row::Button button;
  button.act = act;
  button.caption = "Apply";
  EXPECT_EQ(rig.click(in::Row{button}, columns, 150, 112), (std::vector<in::Act>{act}));
  button.enabled = false;
  EXPECT_TRUE(rig.click(in::Row{button}, columns, 150, 112).empty());

  // Five swatches, two Acts: the fifth fires Nothing.
  in::Row::Swatches sw;
  sw.label = "Colour";
  sw.swatches = {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}, {"e", {}}};
  sw.acts = {act, act};
  EXPECT_EQ(rig.click(in::Row{sw}, columns, 108 + 4 * 22 + 9, 111), (std::vector<in::Act>{in::Act{}}));
  EXPECT_EQ(rig.click(in::Row{sw}, columns, 108 + 22 + 9, 111), (std::vector<in::Act>{act}));
  EXPECT_EQ(in::act_at(sw.acts, 7), in::Act{});

  // Every control registers its key.
  rig.mem.fields.controls.clear();
  rig.draw(in::Row{sw}, columns);
  ASSERT_FALSE(rig.mem.fields.controls.empty());
  EXPECT_EQ(rig.mem.fields.controls.front().key, "swatch:a");
  rig.mem.fields.controls.clear();
  rig.draw(menu_row("Blind"), columns);
  EXPECT_EQ(rig.mem.fields.controls.back().key, "popup:End");
}

TEST(InspectorRows, FieldsAndCellsFireTheValueActOfTheirTarget) {
  RowRig rig;
  const in::Columns columns{0, 300, 100, false};
  const state::document::Target depth{tg::Command{"Depth"}};
  in::Row::Field field{depth, {}};
  field.spec.key = "cmd:Depth";
  field.spec.label = "Depth";
  field.spec.value = 12;
  EXPECT_FLOAT_EQ(rig.draw(in::Row{field}, columns), 124);
  // The box's up arrow at its right end steps the value and commits it through the target.
  const auto fired = rig.click(in::Row{field}, columns, 290, 106);
  ASSERT_EQ(fired.size(), 1u);
  const auto& app = std::get<in::Act::App>(fired[0].what);
  ASSERT_EQ(app.actions.size(), 1u);
  const auto* commit = ac::get_if<ac::CommitValue>(&app.actions[0]);
  ASSERT_NE(commit, nullptr);
  EXPECT_EQ(commit->target, depth);
  EXPECT_DOUBLE_EQ(commit->value, 13);
  EXPECT_DOUBLE_EQ(commit->previous, 12);
  // A field with a note is as much taller as the note under it.
  field.spec.note = "Goes into the part";
  EXPECT_GT(rig.draw(in::Row{field}, columns), 124);

  // A grid cell's step commits to its table cell; the row's remove mark fires the row's Act.
  in::GridRow line;
  line.label = "Hole 1";
  line.cells.resize(1);
  line.cells[0].key = "cell:0:0";
  line.cells[0].label = "X";
  line.cells[0].value = 4;
  line.remove = in::Act::app(ac::Action{ac::CloseCard{}});
  const in::Row grid{in::Row::Grid{{"X"}, {line}}};
  // One column in a 200-point room: the cell spans 108 … 304 on the line 8 under the 22-point band.
  const in::Columns room{0, 332, 100, false};
  const auto stepped = rig.click(grid, room, 304 - 10, 130 + 6);
  ASSERT_EQ(stepped.size(), 1u);
  EXPECT_EQ(stepped[0], in::Act::app(ac::Action{ac::FeatureCell{0, 0, 5}}));
  EXPECT_EQ(rig.click(grid, room, 320, 130 + 12), (std::vector<in::Act>{*line.remove}));
}

TEST(InspectorRows, TextBoxesSetTheirContentAndNames) {
  RowRig rig;
  const in::Columns columns{0, 300, 100, false};
  const auto typed = [&](const in::Row& row, char c) {
    rig.acts.clear();
    ImGui::SetCurrentContext(rig.toolkit->ctx);
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    rig.draw(row, columns);
    return rig.acts;
  };
  // A live sketch text sets its content on every character typed.
  const in::Row live{in::Row::SketchText{"", 7, true}};
  rig.click(live, columns, 200, 112);
  EXPECT_EQ(typed(live, 'a'), (std::vector<in::Act>{in::Act::app(ac::Action{ac::SketchText{"a"}})}));
  EXPECT_EQ(typed(live, 'b'), (std::vector<in::Act>{in::Act::app(ac::Action{ac::SketchText{"ab"}})}));
  ASSERT_TRUE(rig.mem.text_edit);
  EXPECT_EQ(rig.mem.text_edit->first, rig.mem.command_key + "#7");

  // A part's name: typed, then the box left by a click elsewhere, renames the part; left unchanged, nothing.
  const in::Row name{in::Row::Name{in::Row::PartName{9, 1}, "Name", "Part"}};
  rig.click(name, columns, 200, 112);
  typed(name, 'X');
  const auto left = rig.click(name, columns, 500, 400);
  ac::PartSet change{ac::PartSet::Rename{std::string("PartX")}};
  EXPECT_EQ(left, (std::vector<in::Act>{in::Act::app(ac::Action{ac::SetPart{{9, 1}, change}})}));
  rig.click(name, columns, 200, 112);
  EXPECT_TRUE(rig.click(name, columns, 500, 400).empty());
}

TEST(InspectorRows, ListItemsHoverTheirSubjectAndFireTheInnerAct) {
  RowRig rig;
  const in::Columns columns{0, 300, 100, false};
  const ombric_core::selection::item::Item item{};
  const in::Act inner = in::Act::app(ac::Action{ac::OpenCard{}});
  in::Row::List list;
  list.items.resize(2);
  list.items[0].label = "Plain";
  list.items[0].act = in::Act::app(ac::Action{ac::CloseCard{}});
  list.items[1].label = "Face";
  list.items[1].act = in::Act{in::Act::OnItem{item, in::ActBox(inner)}};
  const auto fired = rig.click(in::Row{list}, columns, 150, 100 + 28 + 14);
  ASSERT_FALSE(fired.empty());
  EXPECT_TRUE(std::ranges::all_of(fired, [&](const in::Act& a) {
    return a == in::Act{in::Act::Hover{item}} || a == inner;
  }));
  EXPECT_EQ(std::ranges::count(fired, inner), 1);
  EXPECT_EQ(rig.click(in::Row{list}, columns, 150, 114), (std::vector<in::Act>{list.items[0].act}));
}

TEST(InspectorRows, KeyColumnLabelsAndGridLayouts) {
  ChromePainter painter;
  in::Row::Field field;
  field.spec.label = "Depth";
  EXPECT_FLOAT_EQ(in::row_label_width(painter, in::Row{field}), 35);
  field.spec.formula = "w*2";
  field.spec.key_mark = true;
  EXPECT_FLOAT_EQ(in::row_label_width(painter, in::Row{field}), 35 + 7 + 3 + 13);
  EXPECT_FLOAT_EQ(in::row_label_width(painter, in::Row{in::Row::Text{"long paragraph"}}), 0);
  EXPECT_FLOAT_EQ(in::row_label_width(painter, in::Row{in::Row::SketchText{}}), 28);

  in::Row::Radio radio{"Side", {in::Opt{}, in::Opt{}}};
  EXPECT_FALSE(in::row_has_key(in::Row{radio}));
  radio.options[1].key = "S";
  EXPECT_TRUE(in::row_has_key(in::Row{radio}));
  EXPECT_FALSE(in::row_has_key(in::Row::kv("a", "b")));

  // Room 200: two columns are 96 wide and drawn side by side, four would be 46 and are stacked.
  const in::Columns room{0, 332, 100, false};
  in::Row::Grid grid{{"X", "Y"}, {}};
  EXPECT_FLOAT_EQ(in::grid_plan(painter, grid, room).column, 96);
  EXPECT_TRUE(in::grid_plan(painter, grid, room).columns);
  grid.columns = {"A", "B", "C", "D"};
  EXPECT_FLOAT_EQ(in::grid_plan(painter, grid, room).column, 46);
  EXPECT_FALSE(in::grid_plan(painter, grid, room).columns);
  // A heading word wider than the column stacks even with room: 14 characters are 98 points.
  grid.columns = {"X", "Extraordinarys"};
  EXPECT_FALSE(in::grid_plan(painter, grid, room).columns);
  grid.columns = {"X", "Extra ordinary"};
  EXPECT_TRUE(in::grid_plan(painter, grid, room).columns);
  // With a key column the room is 24 narrower.
  EXPECT_FLOAT_EQ(in::grid_plan(painter, grid, {0, 356, 100, true}).column, 96);
}

TEST(InspectorRows, GridHeightsInBothLayouts) {
  RowRig rig;
  const in::Columns room{0, 332, 100, false};
  in::GridRow line;
  line.label = "Row 1";
  line.cells.resize(2);
  in::Row::Grid grid{{"X", "Y"}, {}};
  // Columns: the heading band alone, then a 24-point line 8 below per grid row.
  EXPECT_FLOAT_EQ(rig.draw(in::Row{grid}, room), 122);
  grid.rows = {line, line};
  EXPECT_FLOAT_EQ(rig.draw(in::Row{grid}, room), 122 + 2 * 32);
  // Stacked: no rows draw nothing; each row a line, then a block per cell under a heading.
  grid.columns = {"A", "B", "C", "D"};
  grid.rows.clear();
  EXPECT_FLOAT_EQ(rig.draw(in::Row{grid}, room), 100);
  grid.rows = {line};
  EXPECT_FLOAT_EQ(rig.draw(in::Row{grid}, room), 100 + 24 + 2 * 32);
}

TEST(InspectorRows, SectionsFoldAndStackTheirRows) {
  RowRig rig;
  in::Panel panel;
  in::Section first = in::Section::new_("Title", {in::Row::kv("Volume", "12")});
  first.count = 3;
  first.note = "shown";
  panel.sections = {first, in::Section::new_("More", {in::Row::kv("a", "1"), in::Row::kv("b", "2")})};
  float height = 0;
  const auto sections = [&] {
    rig.acts.clear();
    rig.painter.clear();
    rig.toolkit->frame(rig.x, rig.y, rig.down, [&] {
      fl::Ui ui{rig.painter, rig.gui};
      in::RowUi rows{ui, rig.app, viewport::renderer::palette_of(false)};
      height = in::draw_sections(rows, panel, 0, 300, 100, rig.mem, rig.acts);
    });
  };
  // Header 28, 2, the rows 8 apart, 12 after them.
  sections();
  EXPECT_FLOAT_EQ(height, (28 + 2 + 20 + 12) + (28 + 2 + 20 + 8 + 20 + 12));
  rig.mem.folded.insert("collapsed:title");
  sections();
  EXPECT_FLOAT_EQ(height, 28 + (28 + 2 + 20 + 8 + 20 + 12));
  // A rule 1 high starts the second section, right under the folded header.
  EXPECT_TRUE(std::ranges::any_of(rig.painter.fills, [](const ChromePainter::Fill& f) {
    return f.rect == layout::Rect{0, 128, 300, 129};
  }));
  // A click on the header folds or unfolds it.
  rig.x = 40, rig.y = 114;
  sections();
  rig.down = true;
  sections();
  rig.down = false;
  sections();
  EXPECT_EQ(rig.acts, (std::vector<in::Act>{in::Act{in::Act::Fold{"collapsed:title"}}}));
  // A panel with no sections is 0 high.
  panel.sections.clear();
  sections();
  EXPECT_FLOAT_EQ(height, 0);
}

// ---- the 3D sketch panel ----

TEST(InspectorCardPanels, TheThreeDSketchPanel) {
  EXPECT_TRUE(in::sketch3_panel(std::nullopt).sections.empty());
  in::Sketch3Report r;
  r.title = "3D Sketch 1";
  r.planes = {"XY", "YZ", "ZX"};
  r.plane = 1;
  r.verbs = {{"Line", 3, false}};
  r.holds = "Nothing";
  r.dimensions = 2;
  r.freedom = 5;
  r.path = "One open path";
  const in::Panel p = in::sketch3_panel(r);
  EXPECT_EQ(p.icon, "i01-sketch");
  ASSERT_EQ(p.sections.size(), 4u);
  EXPECT_EQ(p.sections[0].title, "Draw");
  const auto& plane = std::get<in::Row::Menu>(p.sections[0].rows[0].kind);
  EXPECT_EQ(plane.shown, "YZ");
  EXPECT_EQ(plane.key, std::optional<std::string_view>("tab"));
  EXPECT_EQ(plane.acts[2], in::Act::app(ac::Action{ac::Sketch3Plane{2}}));
  EXPECT_EQ(std::get<in::Row::Button>(p.sections[1].rows[0].kind).act, in::Act::app(ac::Action{ac::Sketch3{3}}));
  EXPECT_EQ(std::get<in::Row::Kv>(p.sections[2].rows[2].kind).value, "5 DOF");
  r.verbs.clear();
  r.problems = std::vector<std::string>{"A gap", "A branch"};
  const in::Panel q = in::sketch3_panel(r);
  ASSERT_EQ(q.sections.size(), 3u);
  EXPECT_EQ(q.sections[2].rows.size(), 2u);
}

// ---- the card in the window ----

struct CardRig {
  std::unique_ptr<HeadlessToolkit> toolkit = [] {
    ImGui::SetCurrentContext(nullptr);
    return std::make_unique<HeadlessToolkit>(1440, 900);
  }();
  ChromePainter painter;
  keys::Gui gui;
  state::AppState app = card_state();
  app::Frame frame;
  layout::Bench bench = layout::bench({0, 0, 1440, 900}, {});

  void draw() {
    toolkit->frame(-100, -100, false, [&] {
      app::Cx cx{frame, app, bench, viewport::renderer::palette_of(false), painter, false};
      in::card(cx, gui);
    });
  }
};

TEST(InspectorCardFrame, ShownHiddenAndSizedByItsContent) {
  CardRig rig;
  rig.draw();
  EXPECT_FALSE(in::card_rect(*rig.toolkit->ctx));
  rig.app.ui.card_open = true;
  rig.draw();
  const auto first = in::card_rect(*rig.toolkit->ctx);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (layout::Rect{1108, 252, 1428, rig.bench.canvas.y1 - 12}));
  EXPECT_TRUE(rig.frame.repaint);
  // Nothing picked: the document panel ("Key parameters" with its link, "Design" with the unit and the
  // drawing standard), 156 high under the 56-point header.
  rig.draw();
  EXPECT_EQ(*in::card_rect(*rig.toolkit->ctx), (layout::Rect{1108, 252, 1428, 464}));
  // The memory outlives the frame; a fold made under an arming goes with the next one.
  in::Mem mem = in::Mem::load(*rig.toolkit->ctx);
  EXPECT_EQ(mem.body_height, 156.0f);
  mem.folded.insert("cmd:more");
  in::Mem::store(std::move(mem), *rig.toolkit->ctx);
  rig.app.tabs[0].armed = state::document::Armed{};
  rig.app.tabs[0].armed->command = "Extrude";
  rig.draw();
  EXPECT_TRUE(in::Mem::load(*rig.toolkit->ctx).folded.empty());
  EXPECT_EQ(in::Mem::load(*rig.toolkit->ctx).command_key, "0:Extrude@0");
  // Closed: nothing reported from then on.
  rig.app.tabs[0].armed.reset();
  rig.app.ui.card_open = false;
  rig.draw();
  EXPECT_FALSE(in::card_rect(*rig.toolkit->ctx));
}

TEST(InspectorCardFrame, FocusRequestsAreClearedAndFormulasQueuedWhileHidden) {
  CardRig rig;
  rig.app.tabs[0].model.params = {card_param("w", 10), card_param("b", 1, "w + 1")};
  rig.app.ui.card_open = true;
  rig.app.open_value = state::document::Target{tg::Param{"b"}};
  rig.draw();
  EXPECT_EQ(rig.app.queue,
            (std::vector<ac::Action>{ac::SetParam{"b", 11}, ac::OpenValue{std::nullopt}}));
  rig.app.queue.clear();
  rig.app.open_value.reset();
  rig.app.ui.card_open = false;
  rig.draw();
  EXPECT_EQ(rig.app.queue, (std::vector<ac::Action>{ac::SetParam{"b", 11}}));
}

}  // namespace tarnel_fe::card_testing
