// Undo and redo: steps kept per document on the shared stacks, every payload reverted twice giving the first
// state back, the layers that answer before the window's stacks (a pending deletion, the armed command's own
// histories), engines whose history ran out, the menu item's text and committing typed values.
#include <gtest/gtest.h>

#include <random>

#include "support/sketch_session.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace {

namespace state = tarnel_fe::state;
namespace history = tarnel_fe::state::history;
namespace document = tarnel_fe::state::document;
namespace model = tarnel_fe::model;
using state::AppState;
using state::DocId;

model::Built undo_four_parts(const model::Model&) {
  model::Built b;
  for (const char* name : {"Base", "Lid", "Clip", "Pin"}) {
    model::Part p;
    p.name = name;
    b.parts.push_back(std::move(p));
  }
  return b;
}

model::Model undo_model(std::size_t rows) {
  std::vector<model::Feature> features;
  for (std::size_t i = 0; i < rows; ++i) {
    features.push_back(model::Feature::new_(model::FeatureKind::Extrude, "Extrude " + std::to_string(i + 1), {0}));
  }
  model::Param width;
  width.name = "Width";
  width.value = 40;
  width.min = 10;
  width.max = 100;
  model::Param count;
  count.name = "Count";
  count.value = 4;
  count.min = 1;
  count.max = 12;
  count.measure = model::ParamMeasure::Count;
  return model::Model::new_(model::ModelKind::Design, {width, count}, std::move(features), undo_four_parts);
}

AppState undo_window(std::size_t tabs, std::size_t rows = 5) {
  AppState s;
  for (std::size_t i = 0; i < tabs; ++i) {
    s.tabs.push_back(document::Document::new_(std::string(1, static_cast<char>('A' + i)), undo_model(rows)));
  }
  return s;
}

std::string undo_last_notice(const AppState& s) { return s.notices.empty() ? "" : s.notices.back().text; }

std::vector<std::string> undo_labels(const std::vector<history::Step>& stack) {
  std::vector<std::string> out;
  for (const auto& st : stack) out.push_back(st.label);
  return out;
}

// What the reverts of the row, part, sketch and value payloads change.
struct UndoShape {
  std::vector<model::Feature> features;
  std::size_t rollback;
  std::vector<bool> shown;
  std::vector<model::Param> params;
  document::Mode mode;
  std::optional<std::size_t> sketch;
  document::SketchPlane plane;
  std::uint64_t sketch_count;
  friend bool operator==(const UndoShape&, const UndoShape&) = default;
};
UndoShape undo_shape(const document::Document& d) {
  UndoShape out{d.model.features, d.model.rollback, {}, d.model.params, d.mode, d.sketch, d.sketch_plane,
                d.sketch_count};
  for (const auto& p : d.model.parts) out.shown.push_back(p.shown);
  return out;
}

TEST(ShellUndo, StepsStayWithTheirDocument) {
  AppState s = undo_window(2);
  const DocId a = s.tabs[0].id, b = s.tabs[1].id;
  s.record(history::PartsShown{{0}, true}, "Hid Base", "Undid hiding Base");
  s.front = 1;
  s.record(history::PartsShown{{1}, true}, "Hid Lid", "Undid hiding Lid");
  s.record(history::PartsShown{{2}, true}, "Hid Clip", "Undid hiding Clip");
  s.undo(false);
  EXPECT_EQ(undo_last_notice(s), "Undid hiding Clip");
  ASSERT_TRUE(s.notices.back().button);
  EXPECT_EQ(s.notices.back().button->first, "Redo \u21e7\u2318Z");
  EXPECT_EQ(s.notices.back().button->second, state::action::Action{state::action::Redo{}});
  // A's step is untouched while B undoes all of its own.
  s.undo(false);
  s.undo(false);
  EXPECT_EQ(undo_last_notice(s), "Nothing to undo");
  EXPECT_FALSE(s.notices.back().button);
  EXPECT_EQ(undo_labels(s.undo_stack), std::vector<std::string>{"Hid Base"});
  EXPECT_EQ(s.undo_stack[0].doc, a);
  // Recording in A leaves B's redo steps; recording in B drops them.
  s.front = 0;
  s.undo(false);
  s.record(history::PartsShown{{3}, true}, "Hid Pin", "Undid hiding Pin");
  EXPECT_EQ(undo_labels(s.redo_stack), (std::vector<std::string>{"Hid Clip", "Hid Lid"}));
  s.front = 1;
  s.undo(true);
  EXPECT_EQ(undo_last_notice(s), "Hid Lid");
  EXPECT_EQ(s.notices.back().button->first, "Undo \u2318Z");
  EXPECT_EQ(s.undo_stack.back().doc, b);
  s.clear_redo();
  EXPECT_TRUE(s.redo_stack.empty());
  s.undo(true);
  EXPECT_EQ(undo_last_notice(s), "Nothing to redo");
}

// A payload reverted, and its inverse reverted, leaves the document as it was, over random rows, parts,
// values and sketches.
TEST(ShellUndo, EveryPayloadRevertedTwiceGivesTheFirstStateBack) {
  std::mt19937_64 rng(113);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int round = 0; round < 400; ++round) {
    AppState s = undo_window(2, 1 + pick(8));
    s.front = pick(2);
    const std::size_t tab = 1 - s.front;  // reverting makes the step's document current
    document::Document& d = s.tabs[tab];
    d.model.rollback = pick(d.model.features.size() + 1);
    for (auto& f : d.model.features) f.note = std::to_string(rng() % 1000);
    history::Undo payload;
    switch (round % 7) {
      case 0: {
        history::RowsAdded p;
        for (std::size_t i = pick(4); i-- > 0;) p.rows.push_back(pick(d.model.features.size() + 2));
        p.rollback = pick(d.model.features.size() + 1);
        payload = p;
        break;
      }
      case 1: {
        history::RowsRemoved p;
        for (std::size_t i = pick(4); i-- > 0;) {
          p.rows.emplace_back(pick(d.model.features.size() + 3), model::Feature::new_(model::FeatureKind::Hole, "Hole " + std::to_string(i), {}));
        }
        p.rollback = pick(d.model.features.size() + 5);
        payload = p;
        break;
      }
      case 2: {
        history::PartsShown p;
        p.shown = rng() % 2;
        for (std::size_t i = pick(4); i-- > 0;) p.parts.push_back(pick(6));
        // The step was recorded when the listed parts changed to the other flag.
        for (const std::size_t part : p.parts) {
          if (part < d.model.parts.size()) d.model.parts[part].shown = !p.shown;
        }
        payload = p;
        break;
      }
      case 3:
        payload = history::RowReplaced{model::Feature::new_(model::FeatureKind::Fillet, "Fillet 9", {1}),
                                       pick(d.model.features.size() + 2)};
        break;
      case 4: {
        d.mode = document::Mode::Sketch;
        if (rng() % 2) d.sketch = pick(d.model.features.size());
        if (rng() % 3 == 0) d.new_sketch_name = "Outline";
        d.sketch_count = 1 + pick(4);
        d.sketch_plane = document::SketchPlane::reference(static_cast<tarnel_fe::viewport::scene::RefPlane>(pick(3)));
        payload = history::SketchOpened{};
        break;
      }
      case 5: {
        d.sketch_count = pick(4);
        history::SketchClosed p;
        if (rng() % 2) p.subject = pick(d.model.features.size());
        p.text = "Front plane";
        p.origin = {1, 2, static_cast<float>(pick(9))};
        p.normal = {0, -1, 0};
        p.up = {0, 0, 1};
        // Closing this sketch made the payload: the document still names its plane.
        d.sketch_plane = {p.text, p.origin, p.normal, p.up};
        payload = p;
        break;
      }
      default: {
        const bool width = rng() % 2;
        if (rng() % 2) d.model.params[width ? 0 : 1].formula = "Depth * 2";
        d.model.params[width ? 0 : 1].value = width ? 10 + pick(91) : 1 + pick(12);
        std::optional<std::string> formula;
        if (rng() % 2) formula = "Width / 2";
        payload = history::ValueSet{formula, width ? "Width" : "Count", static_cast<double>(pick(200)) - 50};
        break;
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " kind " << payload.index());
    const UndoShape first = undo_shape(d);
    const UndoShape other = undo_shape(s.tabs[1 - tab]);
    const DocId id = d.id;
    history::Undo inverse = s.revert(id, payload);
    EXPECT_EQ(s.front, tab);
    (void)s.revert(id, std::move(inverse));
    EXPECT_EQ(undo_shape(s.tabs[tab]), first);
    EXPECT_EQ(undo_shape(s.tabs[1 - tab]), other);
  }
}

TEST(ShellUndo, RevertsOfRowsAndParts) {
  AppState s = undo_window(1, 4);
  document::Document& d = s.tabs[0];
  const DocId id = d.id;
  const auto before = d.model.features;
  // Undo then redo of a removal: back at their indices with the last one selected, then gone again.
  history::Undo removed = d.remove_rows({1, 3}, 4);
  ASSERT_EQ(d.model.features.size(), 2u);
  history::Undo added = s.revert(id, removed);
  EXPECT_EQ(d.model.features, before);
  EXPECT_EQ(d.selection, std::vector<document::Item>{document::Item::Feature{3}});
  EXPECT_EQ(added, (history::Undo{history::RowsAdded{{1, 3}, 2}}));
  (void)s.revert(id, added);
  EXPECT_EQ(d.model.features.size(), 2u);
  EXPECT_EQ(d.model.features[1].name, "Extrude 3");

  // Rows past the model: a replacement changes nothing and comes back as it was; removed rows go to the
  // end; added rows past the end are passed over. Nothing reads past the rows.
  const auto rows = d.model.features;
  const history::Undo past = history::RowReplaced{model::Feature::new_(model::FeatureKind::Shell, "Shell 1", {}), 2};
  EXPECT_EQ(s.revert(id, past), past);
  EXPECT_EQ(d.model.features, rows);
  const history::Undo late = history::RowsRemoved{{{9, model::Feature::new_(model::FeatureKind::Hole, "Hole 1", {})}}, 9};
  EXPECT_EQ(s.revert(id, late), (history::Undo{history::RowsAdded{{2}, 2}}));
  EXPECT_EQ(d.model.features.back().name, "Hole 1");
  EXPECT_EQ(d.model.rollback, 3u);
  EXPECT_EQ(s.revert(id, history::RowsAdded{{7, 8}, 1}), (history::Undo{history::RowsRemoved{{}, 3}}));
  EXPECT_EQ(d.model.features.size(), 3u);
  EXPECT_EQ(d.model.rollback, 1u);
  // Nothing inserted: nothing selected.
  (void)s.revert(id, history::RowsRemoved{{}, 3});
  EXPECT_TRUE(d.selection.empty());

  // A replacement in range swaps and selects that row.
  const history::Undo swapped = s.revert(id, history::RowReplaced{model::Feature::new_(model::FeatureKind::Shell, "Shell 1", {}), 0});
  EXPECT_EQ(d.model.features[0].name, "Shell 1");
  EXPECT_EQ(std::get<history::RowReplaced>(swapped).row.name, "Extrude 1");
  EXPECT_EQ(d.selection, std::vector<document::Item>{document::Item::Feature{0}});

  // Showing parts selects the bodies that exist; hiding empties the selection.
  const history::Undo hide = s.revert(id, history::PartsShown{{3, 1, 7}, true});
  const auto body = [](std::uint32_t i) {
    return document::Item{document::Item::Body{{~std::uint64_t{0}, i}}};
  };
  EXPECT_EQ(d.selection, (std::vector<document::Item>{body(3), body(1)}));
  EXPECT_EQ(hide, (history::Undo{history::PartsShown{{3, 1, 7}, false}}));
  (void)s.revert(id, hide);
  EXPECT_FALSE(d.model.parts[1].shown);
  EXPECT_TRUE(d.selection.empty());

  // A document that is no longer open: nothing happens and the payload comes back.
  AppState other = undo_window(1);
  other.front = 0;
  EXPECT_EQ(other.revert(id, past), past);
}

TEST(ShellUndo, SketchesAndValues) {
  AppState s = undo_window(1, 2);
  document::Document& d = s.tabs[0];
  d.mode = document::Mode::Sketch;
  d.sketch_count = 3;
  d.sketch_plane = document::SketchPlane::reference(tarnel_fe::viewport::scene::RefPlane::Front);
  d.armed = document::Armed{};
  const history::Undo closed = s.revert(d.id, history::SketchOpened{});
  EXPECT_EQ(d.mode, document::Mode::Part);
  EXPECT_EQ(d.sketch_count, 2u);
  ASSERT_TRUE(std::holds_alternative<history::SketchClosed>(closed));
  EXPECT_EQ(std::get<history::SketchClosed>(closed).text, "Front plane");
  d.armed = document::Armed{};
  d.selection = {document::Item::Feature{1}};
  EXPECT_EQ(s.revert(d.id, closed), (history::Undo{history::SketchOpened{}}));
  EXPECT_EQ(d.mode, document::Mode::Sketch);
  EXPECT_EQ(d.sketch_count, 3u);
  EXPECT_FALSE(d.armed);
  EXPECT_TRUE(d.selection.empty());
  // Closing with no sketch open gives SketchOpened back.
  d.mode = document::Mode::Part;
  EXPECT_EQ(s.revert(d.id, history::SketchOpened{}), (history::Undo{history::SketchOpened{}}));

  // A value past the parameter's range is kept in it; the inverse holds the value and formula before.
  d.model.params[0].formula = "Depth * 2";
  const history::Undo back = s.revert(d.id, history::ValueSet{std::nullopt, "Width", 500});
  EXPECT_EQ(d.model.params[0].value, 100);
  EXPECT_EQ(d.model.params[0].formula, std::nullopt);
  EXPECT_EQ(back, (history::Undo{history::ValueSet{"Depth * 2", "Width", 40}}));
}

// Engine steps go through the seams; an engine with nothing left drops the stale steps of its kind.
TEST(ShellUndo, EngineSteps) {
  AppState s = undo_window(2);
  const DocId a = s.tabs[0].id;
  std::vector<std::string> calls;
  std::optional<bool> design_has = true;
  s.seams.part.design_history = [&](const AppState&, DocId, bool) { return design_has; };
  s.seams.part.design_step = [&](AppState&, DocId doc, bool back) {
    calls.push_back(std::string(back ? "undo " : "redo ") + std::to_string(doc.value - s.tabs[0].id.value));
    return std::vector<std::string>{"Rebuilt `Base`"};
  };
  s.seams.part.prune_selection = [&](AppState&) { calls.push_back("prune"); };
  s.seams.part.said_with = [](std::string_view verb, std::string_view label, bool assembly) {
    return std::string(verb) + (assembly ? " the assembly's " : " the design's ") + std::string(label);
  };
  s.record(history::DesignStep{true}, "Extruded Base", "Undid extruding Base");
  s.undo(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"undo 0", "prune"}));
  // The design's notice first, then the step's.
  ASSERT_GE(s.notices.size(), 2u);
  EXPECT_EQ(s.notices[s.notices.size() - 2].text, "Rebuilt Base");
  EXPECT_EQ(undo_last_notice(s), "Undid extruding Base");
  s.undo(true);
  EXPECT_EQ(calls.back(), "prune");
  EXPECT_EQ(calls[2], "redo 0");
  EXPECT_EQ(undo_last_notice(s), "Redid the design's Extruded Base");
  EXPECT_EQ(s.undo_stack.back().undo, (history::Undo{history::DesignStep{true}}));

  // The part's history is empty: every design step of A goes, B's and A's other steps stay.
  s.front = 1;
  s.record(history::DesignStep{true}, "B step", "Undid B");
  s.front = 0;
  s.record(history::PartsShown{{0}, true}, "Hid Base", "Undid hiding Base");
  s.record(history::DesignStep{true}, "Filleted", "Undid the fillet");
  design_has = false;
  calls.clear();
  s.undo(false);
  EXPECT_EQ(undo_last_notice(s), "Nothing to undo");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(undo_labels(s.undo_stack), (std::vector<std::string>{"B step", "Hid Base"}));
  // An engine that is absent lets the step through.
  design_has = std::nullopt;
  s.record(history::DesignStep{true}, "Chamfered", "Undid the chamfer");
  s.undo(false);
  EXPECT_EQ(undo_last_notice(s), "Undid the chamfer");

  // Health: taken and installed, the design stepping only with the step flag; redo says "Redid".
  std::vector<std::string> installed;
  std::optional<std::shared_ptr<const tarnel_fe::engine::design::Health>> current;
  s.seams.part.health = [&](AppState&, DocId) { return current; };
  s.seams.part.set_health = [&](AppState&, DocId, std::shared_ptr<const tarnel_fe::engine::design::Health> h) {
    installed.push_back(h ? "record" : "none");
  };
  s.redo_stack.clear();
  calls.clear();
  s.record(history::DesignHealth{nullptr, true, false}, "Repaired", "Undid the repair");
  s.undo(false);
  // No open design: only the direction turns.
  EXPECT_TRUE(installed.empty());
  EXPECT_EQ(s.redo_stack.back().undo, (history::Undo{history::DesignHealth{nullptr, false, false}}));
  current = std::shared_ptr<const tarnel_fe::engine::design::Health>();
  s.undo(true);
  EXPECT_EQ(undo_last_notice(s), "Redid Repaired");
  EXPECT_EQ(installed, std::vector<std::string>{"none"});
  EXPECT_EQ(calls, std::vector<std::string>{"prune"});

  // An assembly still opening keeps its step; one with nothing left drops its kind.
  std::optional<state::AsmHistory> assembly = state::AsmHistory{"Robot", true};
  s.seams.assembly.asm_history = [&](const AppState&, DocId, bool) { return assembly; };
  int asm_steps = 0;
  s.seams.assembly.asm_step = [&](AppState&, DocId, bool) { ++asm_steps; };
  s.record(history::AssemblyStep{true}, "Mated", "Undid the mate");
  s.undo(false);
  EXPECT_EQ(undo_last_notice(s), "Robot is still opening \u00b7 try again in a moment");
  EXPECT_EQ(s.undo_stack.back().label, "Mated");
  assembly = state::AsmHistory{std::nullopt, true};
  s.undo(false);
  EXPECT_EQ(asm_steps, 1);
  s.undo(true);
  EXPECT_EQ(undo_last_notice(s), "Redid the assembly's Mated");
  assembly = state::AsmHistory{std::nullopt, false};
  s.undo(false);
  EXPECT_EQ(undo_last_notice(s), "Nothing to undo");
  EXPECT_EQ(asm_steps, 2);
  EXPECT_NE(s.undo_stack.back().label, "Mated");
  EXPECT_EQ(s.undo_stack.back().doc, a);
}

TEST(ShellUndo, LayersThatAnswerFirst) {
  AppState s = undo_window(1);
  s.record(history::PartsShown{{0}, true}, "Hid Base", "Undid hiding Base");
  s.undo(false);
  s.record(history::PartsShown{{1}, true}, "Hid Lid", "Undid hiding Lid");
  s.undo(false);
  const auto undo_before = undo_labels(s.undo_stack), redo_before = undo_labels(s.redo_stack);
  bool pending = true;
  s.seams.navigator.cancel_delete = [&](AppState&) { return std::exchange(pending, false); };
  pending = true;
  s.undo(false);
  EXPECT_EQ(undo_last_notice(s), "Delete cancelled \u00b7 nothing was deleted");
  EXPECT_EQ(undo_labels(s.undo_stack), undo_before);
  EXPECT_EQ(undo_labels(s.redo_stack), redo_before);
  // Redo passes a pending deletion by.
  pending = true;
  s.undo(true);
  EXPECT_TRUE(pending);
  EXPECT_EQ(undo_last_notice(s), "Hid Lid");

  // An open sketch session steps its own history: here an untouched one, with nothing to step.
  tarnel_fe::sketch::install(s.seams);
  const auto said = [&] { return s.tabs[0].armed ? undo_last_notice(s) : s.flash_prompt.value_or(""); };
  const auto label_before = s.undo_label(false);
  s.sketches.sessions.emplace(s.tabs[0].id, tarnel_fe::support::blank_session());
  // Only while the document is in Sketch mode: a session left behind in Part mode is not open.
  const auto stacks = std::pair{undo_labels(s.undo_stack), undo_labels(s.redo_stack)};
  EXPECT_EQ(s.undo_label(false), label_before);
  s.tabs[0].mode = document::Mode::Sketch;
  pending = false;
  s.undo(false);
  EXPECT_EQ(said(), "Nothing to undo in " + s.tabs[0].sketch_name());
  s.undo(true);
  EXPECT_EQ(said(), "Nothing to redo in " + s.tabs[0].sketch_name());
  EXPECT_EQ(std::pair(undo_labels(s.undo_stack), undo_labels(s.redo_stack)), stacks);
  EXPECT_EQ(s.undo_label(false), std::nullopt);
  s.sketches.sessions.clear();
  s.tabs[0].mode = document::Mode::Part;

  // A 3D sketch command of this document runs the 3D sketch mode's history.
  std::vector<int> codes;
  s.seams.sketch.sketch3_run = [&](AppState&, tarnel_fe::state::SketchSeams::Sketch3Step step) {
    codes.push_back(static_cast<int>(step));
  };
  s.tabs[0].armed = document::Armed{};
  s.tabs[0].armed->command = "3D Sketch";
  s.sketches.three.emplace(s.tabs[0].id, tarnel_fe::support::blank_sketch3());
  s.undo(false);
  s.undo(true);
  EXPECT_EQ(codes, (std::vector<int>{1, 2}));
  // In Sketch mode an armed command leaves it to the window's stacks.
  s.sketches.three.reset();
  s.tabs[0].armed->command = "Line";
  s.tabs[0].mode = document::Mode::Sketch;
  s.undo(false);
  EXPECT_EQ(undo_last_notice(s), "Undid hiding Lid");
}

// ⌘Z inside an armed Hole: typed values, then centres, then picks since arming, then nothing; never the
// window's steps. ⇧⌘Z brings them back in the opposite order.
TEST(ShellUndo, InsideAnArmedHole) {
  AppState s = undo_window(1);
  document::Document& d = s.tabs[0];
  s.record(history::PartsShown{{0}, true}, "Hid Base", "Undid hiding Base");
  const document::Item face = document::Item::Feature{7};
  const document::Item earlier = document::Item::Feature{6};
  d.selection = {earlier};
  d.armed = document::Armed{};
  document::Armed& hole = *d.armed;
  hole.command = "Hole";
  hole.preselected = 1;
  hole.values = {{"Diameter", 6}};
  int refills = 0;
  s.seams.command.refill_slots = [&](AppState&) { ++refills; };
  s.seams.part.pick_label = [&](const AppState&, const document::Item& item) -> std::optional<std::string> {
    if (item == face) return std::string("top face of Base");
    return std::nullopt;
  };
  // Picks and centres made since arming, in the order the command flow would keep them.
  d.selection.push_back(face);
  d.selection.push_back(document::Item::Feature{8});
  hole.centres = {{{0, 0, 0}, document::CentreSource{2, 0}}, {{5, 0, 0}, document::CentreSource{1, 0}},
                  {{9, 9, 0}, document::CentreSource{2, 0}}, {{1, 1, 0}, std::nullopt}};
  hole.moves = {{1, {4, 0, 0}, 4}};
  hole.removed = {{2, {7, 7, 0}, document::CentreSource{1, 0}, 4}};
  s.commit_value(document::Target{document::target::Command{"Diameter"}}, std::nullopt, 8, 6);
  EXPECT_EQ(hole.undo.size(), 1u);

  const auto centres_now = [&] {
    std::vector<double> xs;
    for (const auto& c : hole.centres) xs.push_back(c.at[0]);
    return xs;
  };
  std::vector<std::string> said;
  for (int i = 0; i < 8; ++i) {
    s.undo(false);
    said.push_back(undo_last_notice(s));
  }
  EXPECT_EQ(said, (std::vector<std::string>{
                      "Undid Diameter 8 mm \u00b7 back to 6 mm",
                      "Undid moving hole 2",
                      "Undid removing hole 3",
                      "Undid hole 5",
                      "Undid hole 4",
                      "Undid 1 feature",
                      "Undid top face of Base",
                      "Nothing to undo in Hole \u00b7 esc cancels it",
                  }));
  EXPECT_FALSE(s.notices.back().button);
  EXPECT_EQ(hole.values, (std::vector<std::pair<std::string, double>>{{"Diameter", 6}}));
  // The centre placed from another source stays; the earlier pick stays.
  EXPECT_EQ(centres_now(), (std::vector<double>{0, 4, 7}));
  EXPECT_EQ(d.selection, std::vector<document::Item>{earlier});
  EXPECT_EQ(refills, 2);
  EXPECT_EQ(undo_labels(s.undo_stack), std::vector<std::string>{"Hid Base"});
  EXPECT_EQ(s.undo_label(false), std::nullopt);

  said.clear();
  for (int i = 0; i < 8; ++i) {
    s.undo(true);
    said.push_back(undo_last_notice(s));
  }
  EXPECT_EQ(said, (std::vector<std::string>{
                      "Redid top face of Base",
                      "Redid 1 feature",
                      "Redid hole 4",
                      "Redid hole 5",
                      "Redid removing hole 3",
                      "Redid moving hole 2",
                      "Redid Diameter 8 mm",
                      "Nothing to redo in Hole \u00b7 esc cancels it",
                  }));
  EXPECT_EQ(centres_now(), (std::vector<double>{0, 5, 9, 1}));
  EXPECT_EQ(d.selection, (std::vector<document::Item>{earlier, face, document::Item::Feature{8}}));
  EXPECT_EQ(hole.values, (std::vector<std::pair<std::string, double>>{{"Diameter", 8}}));
  ASSERT_TRUE(s.notices.size() >= 2);
  EXPECT_EQ(s.notices[s.notices.size() - 2].button->first, "Undo \u2318Z");
}

// A move or removal made before more centres came no longer applies, nor a move of a centre that is gone.
TEST(ShellUndo, StaleCentreEntriesAreSkipped) {
  AppState s = undo_window(1);
  document::Document& d = s.tabs[0];
  d.armed = document::Armed{};
  d.armed->command = "Hole";
  d.armed->centres = {{{1, 0, 0}, document::CentreSource{1, 0}}, {{2, 0, 0}, document::CentreSource{1, 0}}};
  for (const auto& [moves, removed] :
       {std::pair{std::vector<document::CentreMove>{{0, {9, 0, 0}, 1}}, std::vector<document::CentreRemoval>{}},
        std::pair{std::vector<document::CentreMove>{{2, {9, 0, 0}, 3}}, std::vector<document::CentreRemoval>{}},
        std::pair{std::vector<document::CentreMove>{}, std::vector<document::CentreRemoval>{{0, {9, 0, 0}, {}, 1}}}}) {
    d.armed->moves = moves;
    d.armed->removed = removed;
    s.undo(false);
    EXPECT_EQ(undo_last_notice(s), "Nothing to undo in Hole \u00b7 esc cancels it");
    EXPECT_EQ(d.armed->centres.size(), 2u);
    EXPECT_EQ(d.armed->centres[0].at[0], 1);
  }
}

TEST(ShellUndo, MenuItemText) {
  AppState s = undo_window(1);
  EXPECT_EQ(s.undo_label(false), std::nullopt);
  struct UndoLabelCase {
    const char* label;
    const char* detail;
    const char* item;
  };
  const UndoLabelCase cases[] = {
      {"Extruded Base", "Undid the edit to Extrude 1", "Undo the edit to Extrude 1"},
      {"Extruded Base", "Undid   spaced  ", "Undo spaced"},
      // Five bytes is long enough: what follows "Undid" is the text, here none.
      {"Extruded Base", "Undid", "Undo "},
      {"Extruded Base", "Undi", "Undo Extruded Base"},
      {"Width 40 mm", "Width 30 mm", "Undo Width 40 mm"},
      {"Hid Base", "undid hiding", "Undo Hid Base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    s.record(history::DesignStep{true}, c.label, c.detail);
    EXPECT_EQ(s.undo_label(false), c.item);
  }
  EXPECT_EQ(s.undo_label(true), std::nullopt);
  s.undo_stack.back().undo = history::PartsShown{};
  s.undo(false);
  EXPECT_EQ(s.undo_label(true), "Redo Hid Base");
  s.tabs[0].armed = document::Armed{};
  EXPECT_EQ(s.undo_label(false), std::nullopt);
}

TEST(ShellUndo, CommittingTypedValues) {
  AppState s = undo_window(1);
  document::Document& d = s.tabs[0];
  const document::Target width{document::target::Param{"Width"}};
  // Unchanged, with the same formula: nothing recorded.
  s.commit_value(width, std::nullopt, 40, 40);
  EXPECT_TRUE(s.undo_stack.empty());
  EXPECT_TRUE(s.notices.empty());
  s.commit_value(width, std::nullopt, 55, 40);
  ASSERT_EQ(s.undo_stack.size(), 1u);
  EXPECT_EQ(s.undo_stack[0].label, "Width 55 mm");
  EXPECT_EQ(s.undo_stack[0].detail, "Width 40 mm");
  EXPECT_EQ(s.undo_stack[0].undo, (history::Undo{history::ValueSet{std::nullopt, "Width", 40}}));
  EXPECT_EQ(undo_last_notice(s), "Width 55 mm");
  EXPECT_EQ(s.notices.back().button->first, "Undo \u2318Z");
  EXPECT_TRUE(d.edited);
  // A formula alone is a change.
  s.commit_value(width, "Count * 10", 55, 55);
  EXPECT_EQ(s.undo_stack.size(), 2u);
  s.undo(false);
  EXPECT_EQ(d.model.params[0].formula, std::nullopt);
  s.undo(false);
  EXPECT_EQ(d.model.params[0].value, 40);
  EXPECT_EQ(undo_last_notice(s), "Width 40 mm");
  // Targets without a history change the value only.
  s.commit_value(document::Target{document::target::DraftAngle{}}, std::nullopt, 3, 1);
  EXPECT_EQ(s.undo_stack.size(), 0u);
  EXPECT_EQ(s.redo_stack.size(), 2u);

  // A command field: the back list grows, the forward lists and this document's redo steps go.
  d.armed = document::Armed{};
  d.armed->command = "Shell";
  d.armed->redo = {{"Thickness", std::nullopt, 9}};
  d.armed->forward = {document::Item{document::Item::Feature{1}}};
  s.seams.command.binds = [](const AppState&, const std::string& field) { return field != "Thickness"; };
  const document::Target thickness{document::target::Command{"Thickness"}};
  s.commit_value(thickness, "Width / 10", 2, 0);
  EXPECT_TRUE(s.redo_stack.empty());
  EXPECT_TRUE(d.armed->redo.empty());
  EXPECT_TRUE(d.armed->forward.empty());
  EXPECT_EQ(d.armed->undo, (std::vector<document::ValueEntry>{{"Thickness", std::nullopt, 0}}));
  // The formula was refused and dropped, the value kept.
  EXPECT_EQ(d.formula(thickness), std::nullopt);
  EXPECT_EQ(s.refusals, 1u);
  EXPECT_EQ(undo_last_notice(s), "Shell \u00b7 this value can't follow a parameter \u00b7 set to Thickness 2 mm");
  EXPECT_TRUE(s.step_command_value(false));
  EXPECT_EQ(undo_last_notice(s), "Undid Thickness 2 mm \u00b7 back to 0 mm");
  EXPECT_FALSE(s.step_command_value(false));
  // With nothing of its own to redo, redo first tries the command's value history.
  d.mode = document::Mode::Sketch;
  s.undo(true);
  EXPECT_EQ(undo_last_notice(s), "Redid Thickness 2 mm");
}

}  // namespace
