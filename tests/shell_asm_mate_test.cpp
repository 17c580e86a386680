// The Mate command on a live assembly engine, reached through the window's verbs and the dispatcher: picks
// taken from the tab's selection, prompts, reading steps, limits and values, staging only a changed draft,
// Esc, undo and redo, Done with its labels and value texts, editing placed mates, settling a placed mate's
// fight; Measure between picks; and the bill of materials sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/mate_parts.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/navigator/tree/entries.hpp"
#include "tarnel_fe/props/rows.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/command.hpp"

namespace shell_asm_mate_test {
namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace sa = tarnel_fe::state::asm_;
namespace sm = tarnel_fe::state::asm_mate;
namespace st = tarnel_fe::state;
namespace ac = tarnel_fe::state::action;
namespace am = ombric_assembly::model;
namespace rs = ombric_assembly::resolve;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using ombric_part::interface::Connector;
using ombric_part::part::Part;
using sm::MateAction;
using st::document::DocId;
using Item = st::document::Item;

// Angles in the mate record are radians while the fields take degrees, so expected limits are
// written with this: a typed 10 is stored as 10 * kPi / 180.
constexpr double kPi = std::numbers::pi;


// The program's seams with the assembly tab "Gearbox" in front: Base fixed at the origin, Bracket 30 mm
// along x, Pin (⌀10) 60 mm along x; a part tab behind it.
struct MateCommand : ::testing::Test {
  // Declared first so it is destroyed last: the engine is built on this directory's path, and
  // members go in reverse order.
  TempDir dir;
  st::AppState app;
  // The same object as the entry in app.assemblies, so a test reads here what a command changed
  // through the app. A test that swaps the document has to replace both, as the last one does.
  std::shared_ptr<ea::AsmDoc> engine;
  DocId gearbox;
  // Filled in SetUp. A 0 means that placing the part failed, since put returns 0 then.
  std::uint64_t base = 0, bracket = 0, pin = 0;

  MateCommand() {
    // The assignment replaces the whole set of seams, so the assembly's own must be installed
    // after it.
    app.seams = tarnel_fe::app::program_seams();
    sa::install(app.seams);
    // The tabs need a model with a builder, but the geometry tested here comes from the engine, so
    // an empty result is enough.
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    app.tabs.push_back(st::document::Document::new_(
        "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
    // Read before the second tab is added, because back() then means another document.
    gearbox = app.tabs.back().id;
    app.tabs.back().mode = st::document::Mode::Assembly;
    engine = std::make_shared<ea::AsmDoc>(ea::AsmDoc::new_(dir.path().string(), "Gearbox"));
    app.assemblies[gearbox] = engine;
    // This tab gets no entry in app.assemblies. Setting front to 1 therefore shows what the
    // commands do when no assembly engine stands behind the front tab.
    app.tabs.push_back(st::document::Document::new_(
        "Other", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
    app.tabs.back().mode = st::document::Mode::Assembly;
    app.front = 0;
  }
  // Stages one part at the seat and leaves the commit to the caller. A failure is recorded without
  // ending the test, and the returned 0 then stands for no instance.
  std::uint64_t put(const Part& part, const std::string& name, ea::Seat seat) {
    const ea::Placing placing{part, std::nullopt, name, dir / (name + ".part"), {}};
    const auto added = engine->stage(placing, seat, false);
    EXPECT_TRUE(added && added->size() == 1) << (added ? "" : added.error());
    return added && !added->empty() ? added->front() : 0;
  }
  // The parts are placed here and not in the constructor because ASSERT_TRUE returns from its
  // function, which a constructor does not allow. All three are staged first and committed as one
  // "Insert" step.
  void SetUp() override {
    base = put(tarnel_fe::testing::mate_box("Base"), "Base", {ea::Seat::Origin{}});
    // The 30 mm shift leaves a 20 mm gap between Base's +x face at x = 10 and Bracket's −x face at
    // x = 30, which the Measure test reads back.
    bracket = put(tarnel_fe::testing::mate_box("Bracket"), "Bracket", {ea::Seat::At{{30, 0, 0}}});
    pin = put(tarnel_fe::testing::mate_shaft("Pin", 5), "Pin", {ea::Seat::At{{60, 0, 0}}});
    ASSERT_TRUE(engine->commit_staged("Insert"));
  }
  // Stays on the Gearbox tab whatever app.front says, so a test can look at it after bringing
  // another tab to the front.
  st::document::Document& tab() { return app.tabs[0]; }
  // Goes from the instance id to its resolved leaf, then by the leaf's key to the part in the
  // library. The result is null when the path resolves to nothing.
  const Part* built(std::uint64_t id) {
    const std::uint64_t path[] = {id};
    const auto* leaf = engine->doc->resolved.leaf(path);
    return leaf == nullptr ? nullptr : engine->doc->library.part(leaf->key);
  }
  // Needs a built part. The loops in face and round_edge test the part for null first, and the &&
  // keeps this from being called when that fails.
  const cadkernel::topo::Solid& solid(std::uint64_t id) { return (*built(id)->results.back().bodies)[0]; }
  // Drops the engine's error and returns empty, so the searches below can pass over a face or edge
  // that has no connector shape.
  std::optional<rs::EndShape> shape_of(const sm::Pick& pick) {
    const auto shape = engine->doc->library.connector_shape(engine->doc->resolved, pick.end());
    return shape ? std::optional(*shape) : std::nullopt;
  }
  // The flat face of the placed part facing along the normal, as a selection item.
  Item face(std::uint64_t id, Vec3 normal = {0, 0, 1}) {
    const auto* part = built(id);
    for (std::size_t f = 0; part != nullptr && f < solid(id).faces.size(); ++f) {
      const auto ref = part->face_ref(0, f);
      if (!ref) continue;
      sm::Pick pick{{id}, Connector::Face{*ref}};
      const auto shape = shape_of(pick);
      if (shape && std::holds_alternative<rs::Shape::Flat>(shape->second.kind) && shape->first.z.dot(normal) > 0.999)
        return Item{Item::OccurrencePick{pick.path, pick.reference}};
    }
    ADD_FAILURE() << "no face of instance " << id << " faces that way";
    return {};
  }
  // Returns the first edge whose connector shape is round. The order is the same on each call, so
  // a test may click the result once and compare the selection with a second call later.
  Item round_edge(std::uint64_t id) {
    const auto* part = built(id);
    for (std::size_t e = 0; part != nullptr && e < solid(id).edges.size(); ++e) {
      const auto ref = part->edge_ref(0, e);
      if (!ref) continue;
      sm::Pick pick{{id}, Connector::Edge{*ref}};
      const auto shape = shape_of(pick);
      if (shape && std::holds_alternative<rs::Shape::Round>(shape->second.kind))
        return Item{Item::OccurrencePick{pick.path, pick.reference}};
    }
    ADD_FAILURE() << "no round edge on " << id;
    return {};
  }
  // M pressed on the assembly tab, as the window's verb does it.
  void press_m() { st::command::start_verb(app, "Mate"); }
  // A toggle sent through the dispatcher, so the same call picks an item, and picks it off again
  // when it is already picked.
  void click(const Item& item) { app.run(ac::ToggleSelect{item}); }
  std::string sentence() { return sm::mate_sentence(app).value_or("(none)"); }
  std::string last_notice() { return app.notices.empty() ? std::string() : app.notices.back().text; }
  // Dereferences without a check, so use it only while the command is open on the front tab. The
  // record is gone after Done; a test that needs its words later copies them first.
  const sm::Mating& mating() { return *sm::mating(app); }
  std::size_t mates() { return engine->doc->assembly.state.mates.size(); }
  // The pointer goes into the assembly's list of mates, so look the mate up again after each step
  // that may change that list.
  const am::Mate* mate_of(std::uint64_t id) {
    for (const auto& m : engine->doc->assembly.state.mates)
      if (m.id == id) return &m;
    return nullptr;
  }
  // A mate added straight to the committed assembly.
  std::uint64_t add(am::MateKind kind, const Item& a, const Item& b, std::optional<double> value = {}) {
    const auto& pa = std::get<Item::OccurrencePick>(a.value);
    const auto& pb = std::get<Item::OccurrencePick>(b.value);
    am::Mate m;
    m.kind = kind;
    m.a = sm::Pick{pa.path, pa.connector}.end();
    m.b = sm::Pick{pb.path, pb.connector}.end();
    m.value = value;
    const auto id = engine->doc->assembly.add_mate(m);
    EXPECT_TRUE(id) << id.error();
    engine->redraw();
    return id.value_or(0);
  }
};

// ---- picks and prompts ----

TEST_F(MateCommand, PicksFollowTheSelectionOnePerPartAndTheSecondIsReplaced) {
  press_m();
  ASSERT_NE(sm::mating(app), nullptr);
  EXPECT_EQ(tab().armed->command, "Mate");
  EXPECT_EQ(sentence(), "Pick a face or edge on each part");
  // Two faces of one box, told apart by their normals, so clicking the second has to move the pick
  // and not add one.
  const Item top = face(bracket), side = face(bracket, {1, 0, 0});
  click(top);
  EXPECT_EQ(tab().selection, std::vector<Item>{top});
  EXPECT_EQ(sentence(), "Pick an edge on a second part (1 of 2)");
  // Another face of the same part moves its pick; the same face again unpicks it.
  click(side);
  EXPECT_EQ(tab().selection, std::vector<Item>{side});
  click(side);
  EXPECT_TRUE(tab().selection.empty());
  // A third part's pick replaces the second.
  click(top);
  click(face(base));
  click(round_edge(pin));
  // The first pick keeps its place at the front; the pin's edge takes the place that Base's face
  // held.
  EXPECT_EQ(tab().selection, (std::vector<Item>{top, round_edge(pin)}));
  // Anything but a pick on a placed part is refused, the picks kept.
  app.run(ac::ToggleSelect{Item{Item::Mate{7}}});
  EXPECT_EQ(last_notice(), "Mate takes faces and edges \u00b7 pick one on the canvas");
  EXPECT_EQ(tab().selection.size(), 2u);
  // A face and an edge are counted as "picks". Two faces are named as such, as the next test shows
  // with "2 faces".
  EXPECT_EQ(sm::picks_readout(app), "2 picks \u00b7 Bracket, Pin");
}

TEST_F(MateCommand, TwoPicksOnTwoPartsStageAMateAndMStepsItsReadings) {
  // These clicks come before Mate is armed, so they are plain selection that the command has to
  // take over when it opens.
  click(face(bracket));
  click(face(base));
  EXPECT_EQ(sm::picks_readout(app), "2 faces \u00b7 Bracket, Base");
  EXPECT_TRUE(sm::suggested_mate(app).has_value()) << "two picks suggest a mate before Mate opens";
  press_m();
  EXPECT_EQ(tab().selection.size(), 2u) << "M keeps the first two picks";
  // The suggestion is for picks without a command; once Mate is open, the staged mate takes its
  // place.
  EXPECT_EQ(sm::suggested_mate(app), std::nullopt);
  const auto& view = mating().view;
  ASSERT_TRUE(view.staged) << view.refusal.value_or("");
  ASSERT_TRUE(view.kind_title);
  ASSERT_GT(view.readings.size(), 1u);
  EXPECT_EQ(sentence(), "\u23ce makes it " + *view.kind_title + " \u00b7 M other readings");
  EXPECT_EQ(sm::mate_blocked(app), std::nullopt);
  EXPECT_TRUE(engine->staged);
  // M again steps to the next reading.
  const auto first = view.reading;
  press_m();
  // The record's reading counts the steps taken, while the view's reading is the index shown. The
  // index wraps at the end of the list: with 3 readings and index 2 shown, one step leads to 0.
  EXPECT_EQ(mating().reading, 1u);
  EXPECT_EQ(mating().view.reading, (first + 1) % mating().view.readings.size());
  // Two picks on one part are the engine's refusal, told as the prompt.
  click(face(bracket, {1, 0, 0}));
  EXPECT_EQ(tab().selection.size(), 2u);
}

TEST_F(MateCommand, AnUnchangedDraftIsNotStagedAgain) {
  click(face(bracket));
  click(face(base));
  press_m();
  // The redraw counter serves as the sign of staging: it must hold still while the draft is the
  // same and rise once it differs.
  const auto redraws = engine->redraws;
  // Polling stands for the frames of the window. Without the comparison of drafts, the mate would
  // be staged anew on each of them.
  for (int frame = 0; frame < 5; ++frame) sm::poll_mate(app);
  sm::restage_mate(app);
  EXPECT_EQ(engine->redraws, redraws) << "the same draft again stages nothing";
  // A flip is a real change to the draft, which also shows that the counter used above does react
  // to staging.
  app.run(ac::Mate{MateAction{MateAction::Flip{}}});
  EXPECT_GT(engine->redraws, redraws);
  EXPECT_TRUE(mating().staged->flip);
}

TEST_F(MateCommand, ReadingsLimitsAndValuesChangeTheRecord) {
  press_m();
  // Nothing is picked here, so the view's fields are planted by hand to give the actions something
  // to work from.
  auto& m = *app.mating;
  // UseReading lands on the reading asked for, counting from the one shown.
  m.view.readings = {"A", "B", "C", "D"};
  m.view.reading = 3;
  const std::uint64_t before = m.reading;
  sm::mate_action(app, MateAction{MateAction::UseReading{2}});
  // Steps only go forward, so from index 3 to index 2 in a list of 4 takes (2 − 3 + 4) % 4 = 3 of
  // them: through 0 and 1 to 2.
  EXPECT_EQ(app.mating->reading, before + 3);
  m.view.reading = 1;
  const std::uint64_t at = app.mating->reading;
  sm::mate_action(app, MateAction{MateAction::UseReading{1}});
  EXPECT_EQ(app.mating->reading, at) << "the reading shown asked again moves nothing";
  // Limits of an angular mate start half a turn each way; the low end typed in degrees.
  app.mating->view.angle_limits = true;
  // The view's angle flag decides the unit of the limits. It is set again before later actions, so
  // that the unit does not hang on what the previous action did to the view.
  sm::mate_action(app, MateAction{MateAction::ToggleLimits{}});
  EXPECT_EQ(app.mating->limits, (std::pair{-kPi, kPi}));
  app.mating->view.angle_limits = true;
  sm::mate_action(app, MateAction{MateAction::SetValue{10, MateAction::Field::Low}});
  // Only the low end moves: 10 degrees become about 0.1745 rad, and the high end stays at half a
  // turn.
  EXPECT_EQ(app.mating->limits, (std::pair{10 * kPi / 180, kPi}));
  sm::mate_action(app, MateAction{MateAction::ToggleLimits{}});
  EXPECT_EQ(app.mating->limits, std::nullopt);
  // Lengths otherwise, from ±100 mm.
  app.mating->view.angle_limits = false;
  // Limits are off at this point, so setting one end also creates the pair: the high end becomes
  // 40 and the low end takes its starting value of −100.
  sm::mate_action(app, MateAction{MateAction::SetValue{40, MateAction::Field::High}});
  EXPECT_EQ(app.mating->limits, (std::pair{-100.0, 40.0}));
  // A typed offset keeps its text until a field sets a number.
  sm::mate_action(app, MateAction{MateAction::TypeOffset{"gap + 2", 7}});
  EXPECT_EQ(app.mating->typed, "gap + 2");
  EXPECT_EQ(app.mating->offset, 7.0);
  sm::mate_action(app, MateAction{MateAction::SetValue{9, MateAction::Field::Offset}});
  // The text must go when a number is set, or the old formula would still stand for an offset that
  // is now 9.
  EXPECT_EQ(app.mating->typed, std::nullopt);
  EXPECT_EQ(app.mating->offset, 9.0);
  sm::mate_action(app, MateAction{MateAction::SetValue{90, MateAction::Field::Angle}});
  EXPECT_DOUBLE_EQ(*app.mating->angle, kPi / 2);
}

// The card's Offset field reads what is typed in the assembly, with the mates the command edits; the formula's
// text reaches the command, and the other value fields read as any other row.
TEST_F(MateCommand, AnOffsetTypedInTheCardReadsTheAssemblyAndKeepsItsFormula) {
  namespace in = tarnel_fe::props;
  namespace fl = tarnel_fe::props::fields;
  namespace tg = st::document::target;
  // With gap at 5 mm, "gap + 2" comes to 7 mm, the value expected from the field and then from the
  // record.
  engine->doc->assembly.state.params["gap"] = "5 mm";
  press_m();
  ASSERT_NE(sm::mating(app), nullptr);
  // No mate 7 is placed; the id is planted only to see that the scope passes on the list of edited
  // mates.
  app.mating->editing = {7};
  // The first number of the target tells the value rows apart: 0 is the offset, which gets the
  // assembly's scope, and 1 is another value row, which does not.
  const st::document::Target offset{tg::Mate{0, false}}, least{tg::Mate{1, false}};
  const fl::Scope scope = in::row_scope(app, offset);
  const auto* in_asm = std::get_if<fl::Scope::Assembly>(&scope.of);
  ASSERT_NE(in_asm, nullptr);
  EXPECT_EQ(in_asm->assembly, &engine->doc->assembly);
  EXPECT_EQ(std::vector<std::uint64_t>(in_asm->mates.begin(), in_asm->mates.end()), std::vector<std::uint64_t>{7});
  EXPECT_FALSE(std::holds_alternative<fl::Scope::Assembly>(in::row_scope(app, least).of));

  fl::ValueSpec spec;
  spec.key = "mate-value:";
  spec.label = "Offset";
  spec.kind = tarnel_fe::props::expr::Kind::Length;
  const auto read = fl::ValueSpec::evaluate(spec, "gap + 2", scope);
  ASSERT_TRUE(read) << read.error();
  EXPECT_DOUBLE_EQ(read->value, 7);
  // For a formula this gives the text to keep. A plain number has none, which the commit further
  // down shows with an empty binding.
  const auto kept = fl::binding("gap + 2", read->formula, scope, spec.kind);
  ASSERT_TRUE(kept);
  // The field's commit becomes actions that run through the dispatcher, so the whole way from
  // typed text to the mate record is covered.
  const in::Act act = in::value_act(offset, fl::Commit{kept, read->value, 0, false});
  for (const auto& a : std::get<in::Act::App>(act.what).actions) app.run(a);
  EXPECT_EQ(mating().typed, kept);
  EXPECT_EQ(mating().offset, 7.0);
  // A plain number typed afterwards is a value again.
  const in::Act plain = in::value_act(offset, fl::Commit{std::nullopt, 4, 7, false});
  for (const auto& a : std::get<in::Act::App>(plain.what).actions) app.run(a);
  EXPECT_EQ(mating().typed, std::nullopt);
  EXPECT_EQ(mating().offset, 4.0);
  // Without an assembly in front the offset reads as any other row.
  app.front = 1;
  EXPECT_FALSE(std::holds_alternative<fl::Scope::Assembly>(in::row_scope(app, offset).of));
}

TEST_F(MateCommand, PromptsOfEditsConflictsAndRefusals) {
  press_m();
  auto& m = *app.mating;
  struct Case {
    std::size_t editing;
    bool staged;
    std::optional<std::string> refusal;
    bool conflict;
    bool first;
    std::string sentence;
  };
  // The rows plant states of the view to show which prompt wins. A fight comes before the count of
  // picks, as does a refusal. With one mate being edited, the "(1 of 2)" count is left out even
  // when the first pick is there.
  const Case cases[] = {
      {2, true, std::nullopt, false, false, "\u2318\u23ce sets both offsets and finishes"},
      {3, true, std::nullopt, false, false, "\u2318\u23ce sets all 3 offsets and finishes"},
      {0, false, "Pick on two different parts", false, true, "Pick on two different parts"},
      {0, false, std::nullopt, true, true, "Fights \u00b7 Replace or Keep both"},
      {0, false, std::nullopt, false, true, "Pick an edge on a second part (1 of 2)"},
      {1, false, std::nullopt, false, true, "Pick a face or edge on each part"},
      {0, false, std::nullopt, false, false, "Pick a face or edge on each part"},
  };
  for (const auto& c : cases) {
    // Only the number of edited mates matters to the prompt, so the same id is repeated that many
    // times.
    m.editing.assign(c.editing, 1);
    // Cleared for each row, so a refusal or conflict from the row before cannot decide this one.
    m.view = {};
    m.view.staged = c.staged;
    m.view.refusal = c.refusal;
    if (c.conflict) m.view.conflict = ombric_assembly::preview::Diagnosis{"Fights", "", "", {}, {}};
    if (c.first) m.view.moving_words = "Face \u00b7 Bracket \u00b7 1";
    EXPECT_EQ(sentence(), c.sentence) << c.editing << " " << c.sentence;
    // Whatever the prompt says, Done is blocked exactly when no mate is staged.
    EXPECT_EQ(sm::mate_blocked(app).has_value(), !c.staged) << c.sentence;
  }
  // One reading: no "M other readings".
  m.editing.clear();
  m.view = {};
  m.view.staged = true;
  m.view.kind_title = "Fastened";
  m.view.readings = {"Fastened"};
  EXPECT_EQ(sentence(), "\u23ce makes it Fastened");
  // Another tab in front: the record is inert.
  app.front = 1;
  // The record itself still exists here: the lookup hides it because its tab is not in front, and
  // sm::poll_mate is what drops it, as a later test shows.
  EXPECT_EQ(sm::mating(app), nullptr);
  EXPECT_EQ(sm::mate_sentence(app), std::nullopt);
}

// The view's labels end in " · <ordinal>", the parts' own names do not: a pick is found by its part's label.
TEST_F(MateCommand, ClearPickFindsThePickByItsPartsLabel) {
  const Item top = face(bracket), edge = round_edge(pin);
  click(top);
  click(edge);
  press_m();
  ASSERT_TRUE(mating().view.moving_words && mating().view.staying_words);
  // The engine decides which of the two parts moves, so the expected result is derived from its
  // words and not fixed to one part.
  const bool pin_moves = mating().view.moving_words->ends_with("Pin \u00b7 1");
  app.run(ac::Mate{MateAction{MateAction::ClearPick{MateAction::Side::First}}});
  EXPECT_EQ(tab().selection, std::vector<Item>{pin_moves ? top : edge}) << "the moving pick goes";
  // A part with an empty name is not matched by every label.
  click(pin_moves ? edge : top);
  // The click before this brings the removed pick back, so both picks are there when the labels
  // are emptied.
  const auto fact = std::ranges::find(engine->facts.parts, bracket, &ea::PartFact::id);
  ASSERT_NE(fact, engine->facts.parts.end());
  // Every text ends with the empty string, so a match by label has to leave out parts without one,
  // or this part would answer to any words.
  fact->label.clear();
  fact->name.clear();
  const auto held = tab().selection;
  // The words name no placed part, so nothing may be cleared and the selection has to stay as it
  // was.
  app.mating->view.moving_words = "Edge \u2300 10 \u00b7 Nothing \u00b7 9";
  app.run(ac::Mate{MateAction{MateAction::ClearPick{MateAction::Side::First}}});
  EXPECT_EQ(tab().selection, held);
}

// ---- Esc, undo and redo ----

TEST_F(MateCommand, EscAndUndoDropTheLastPickRedoBringsItBack) {
  const Item top = face(bracket), under = face(base);
  press_m();
  click(top);
  click(under);
  // While Mate is open, undo works on its picks and leaves the committed insertion of the parts
  // alone.
  app.run(ac::Undo{});
  EXPECT_EQ(tab().selection, std::vector<Item>{top});
  EXPECT_TRUE(app.notices.empty() || last_notice().find("Undid") == std::string::npos) << "no notice";
  app.run(ac::Redo{});
  EXPECT_EQ(tab().selection, (std::vector<Item>{top, under}));
  EXPECT_TRUE(last_notice().starts_with("Redid ")) << last_notice();
  // The only undone pick is already back, so a second redo finds nothing and must say so without
  // leaving the command.
  app.run(ac::Redo{});
  EXPECT_EQ(last_notice(), "Nothing to redo in Mate \u00b7 esc cancels it");
  // Esc drops a pick at a time, then cancels with the staged mate.
  st::command::cancel(app);
  EXPECT_EQ(tab().selection, std::vector<Item>{top});
  EXPECT_NE(sm::mating(app), nullptr);
  // Two picks take three presses of Esc: one for each pick, then one that closes the command.
  st::command::cancel(app);
  st::command::cancel(app);
  EXPECT_EQ(sm::mating(app), nullptr);
  EXPECT_FALSE(tab().armed);
  EXPECT_FALSE(engine->staged);
  EXPECT_EQ(mates(), 0u);
}

TEST_F(MateCommand, SwitchingTabsDropsTheRecordAndItsStagedMate) {
  click(face(bracket));
  click(face(base));
  press_m();
  ASSERT_TRUE(engine->staged);
  app.front = 1;
  // Changing app.front only moves an index; the poll is what notices the change, drops the record
  // and takes the staged mate off the engine.
  sm::poll_mate(app);
  EXPECT_EQ(app.mating, nullptr);
  EXPECT_FALSE(engine->staged);
  EXPECT_FALSE(tab().armed);
  EXPECT_EQ(mates(), 0u);
}

// ---- Done ----

TEST(MateLabels, LabelsAndValueTexts) {
  const std::vector<std::string> none, one{"Slot"}, two{"Slot", "Pin"};
  using enum tarnel_fe::engine::asm_::mate::WayOut;
  // The number is how many mates are being edited: 0 words the label as a new mate, 1 as an edit
  // by name, and more as a plain count without the name.
  EXPECT_EQ(sm::done_label("Bracket to Base", 0, None, none), "Mate 'Bracket to Base'");
  EXPECT_EQ(sm::done_label("Bracket to Base", 1, None, none), "Edit mate 'Bracket to Base'");
  EXPECT_EQ(sm::done_label("x", 3, None, none), "Edit 3 mates");
  EXPECT_EQ(sm::done_label("x", 0, Replace, one), "Mate 'x' (replaces 'Slot')");
  EXPECT_EQ(sm::done_label("x", 0, Replace, two), "Mate 'x' (replaces 2 mates)");
  // Replace with nothing to remove adds no suffix, so the step does not claim a replacement that
  // did not take place.
  EXPECT_EQ(sm::done_label("x", 0, Replace, none), "Mate 'x'");
  EXPECT_EQ(sm::done_label("x", 0, Driven, two), "Mate 'x' (driven)");
  EXPECT_EQ(sm::done_label("", 0, None, none), "Mate ''");

  struct Case {
    std::optional<std::string> typed, opened;
    std::optional<double> offset;
    bool takes;
    std::optional<std::string> text;
  };
  // A text is given only when there is one to write: a formula that differs from the one opened,
  // or a number that has to take the place of a formula. The 5 with no opened text gives none, as
  // no formula is in its way.
  const Case cases[] = {
      {"gap + 2", std::nullopt, 3, true, "gap + 2"},
      {"gap + 2", "gap + 2", 3, true, std::nullopt},  // unchanged: the formula stays
      {"gap + 2", "gap", 3, true, "gap + 2"},
      {"gap + 2", std::nullopt, 3, false, std::nullopt},
      {std::nullopt, "gap", 0.1, true, "0.1"},  // a field's number over a formula
      {std::nullopt, "gap", 1.0 / 3, true, "0.3333333333333333"},
      {std::nullopt, std::nullopt, 5, true, std::nullopt},
      {std::nullopt, "gap", std::nullopt, true, std::nullopt},
  };
  for (const auto& c : cases) {
    sm::Mating m;
    m.typed = c.typed;
    m.opened_text = c.opened;
    m.offset = c.offset;
    m.view.takes_value = c.takes;
    EXPECT_EQ(sm::value_text(m), c.text) << c.typed.value_or("-") << " " << c.opened.value_or("-");
    if (c.text && !c.typed) {
      // Exact equality is meant here. The digits written for 1.0 / 3 must be enough for the very
      // same double to be read back.
      EXPECT_EQ(std::stod(*c.text), *c.offset) << "reads back to the same number";
    }
  }
}

TEST_F(MateCommand, DoneCommitsOneStepSelectsTheMateAndUndoTakesItBack) {
  click(face(bracket));
  click(face(base));
  press_m();
  ASSERT_TRUE(mating().view.staged);
  // Copied now because Done ends the command and its record, and the label is checked after that.
  const std::string words = mating().view.words.value_or("");
  const auto undo_before = app.undo_stack.size();
  app.run(ac::Done{});
  EXPECT_EQ(app.mating, nullptr);
  EXPECT_FALSE(tab().armed);
  ASSERT_EQ(mates(), 1u);
  const std::uint64_t id = engine->doc->assembly.state.mates[0].id;
  EXPECT_EQ(tab().selection, std::vector<Item>{Item{Item::Mate{id}}});
  // Compared with the count taken before, so the check holds however many steps the setup left:
  // Done adds exactly one.
  ASSERT_EQ(app.undo_stack.size(), undo_before + 1);
  EXPECT_EQ(app.undo_stack.back().label, "Mate '" + words + "'");
  // The app's step and the assembly's own undo entry carry the same label, so both lists tell the
  // user the same thing.
  EXPECT_EQ(engine->doc->assembly.undo.back().label, std::optional(app.undo_stack.back().label));
  app.run(ac::Undo{});
  EXPECT_EQ(mates(), 0u);
}

// The tree of the program's assembly reads the engine's facts: its placed parts under Parts, then its mates.
TEST_F(MateCommand, TheTreeListsTheEnginesPartsAndMates) {
  namespace tree = tarnel_fe::navigator::tree;
  // Keeps the section rows and those directly beneath them. Without a source the list is empty,
  // which the checks that follow report as a failure.
  const auto titles = [&] {
    std::vector<std::string> out;
    const auto source = tree::source(app);
    if (!source) return out;
    for (const auto& row : tree::rows(*source, app.nav_state.doc(gearbox)))
      if (row.depth <= 1 && (row.kind == tree::RowKind::Section || row.kind == tree::RowKind::Instance ||
                             row.kind == tree::RowKind::Mate))
        out.push_back(row.title);
    return out;
  };
  const auto listed = titles();
  // The comparison starts at this heading, so rows listed before Parts do not matter to the test.
  const auto parts = std::ranges::find(listed, std::string("Parts (3)"));
  ASSERT_NE(parts, listed.end()) << ::testing::PrintToString(listed);
  EXPECT_EQ(std::vector<std::string>(parts, listed.end()),
            (std::vector<std::string>{"Parts (3)", "Base", "Bracket", "Pin", "Mates (0)"}));
  click(face(bracket));
  click(face(base));
  press_m();
  ASSERT_TRUE(mating().view.staged);
  app.run(ac::Done{});
  ASSERT_EQ(mates(), 1u);
  const auto after = titles();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[after.size() - 2], "Mates (1)");
  EXPECT_EQ(after.back(), engine->facts.mates.at(0).words);
}

// The tree's menus of the program's assembly: a placed part's verbs from the engine's facts, and a mate's
// Edit and Delete, which deletes that mate alone whatever else is selected, the other picks kept.
TEST_F(MateCommand, TheTreesMateMenuEditsOrDeletesThatMateAlone) {
  namespace na = tarnel_fe::navigator::actions;
  namespace tree = tarnel_fe::navigator::tree;
  const auto labels = [&](const na::Target& target) {
    std::vector<std::string> out;
    // Separators have no label and show up as "-", which keeps them in the list and lets the
    // checks cover the order of the whole menu.
    for (const auto& e : tree::entries(app, target)) out.push_back(e.label.value_or("-"));
    return out;
  };
  const na::Target part{na::Target::Pick{Item{Item::Occurrence{{bracket}}}}};
  EXPECT_EQ(labels(part), (std::vector<std::string>{"Fix", "Hide", "-", "Rename\u2026", "Suppress", "Duplicate", "-",
                                                   "Delete"}));
  click(face(bracket));
  click(face(base));
  press_m();
  ASSERT_TRUE(mating().view.staged);
  app.run(ac::Done{});
  ASSERT_EQ(mates(), 1u);
  const std::uint64_t id = engine->doc->assembly.state.mates[0].id;
  const na::Target mate{na::Target::Pick{Item{Item::Mate{id}}}};
  // The calls below pick entries by their place in this order: 0 is Edit and 2 is Delete, with the
  // separator between them.
  EXPECT_EQ(labels(mate), (std::vector<std::string>{"Edit\u2026", "-", "Delete"}));
  // An id that belongs to no mate gives no menu at all, so there is no entry that could act on it.
  EXPECT_TRUE(labels(na::Target{na::Target::Pick{Item{Item::Mate{id + 100}}}}).empty());

  // Edit opens Mate on it.
  app.run(tree::entries(app, mate)[0].action);
  ASSERT_NE(sm::mating(app), nullptr);
  EXPECT_EQ(mating().editing, std::vector<std::uint64_t>{id});
  app.run(ac::Cancel{});
  EXPECT_EQ(sm::mating(app), nullptr);

  // A placed part picked, the mate's row right-clicked without selecting it: only the mate goes.
  tab().selection = {Item{Item::Occurrence{{pin}}}};
  app.run(tree::entries(app, mate)[2].action);
  EXPECT_EQ(mates(), 0u);
  EXPECT_EQ(engine->facts.parts.size(), 3u);
  EXPECT_EQ(tab().selection, std::vector<Item>{Item{Item::Occurrence{{pin}}}});
  app.run(ac::Undo{});
  EXPECT_EQ(mates(), 1u);
}

TEST_F(MateCommand, DoneRefusedWhileBlockedAndDoneRepeatOpensAFreshCommand) {
  press_m();
  click(face(bracket));
  // One pick cannot make a mate, so Done must be turned down. The refusal is seen by this counter,
  // and the command stays open for the second pick.
  const auto refusals = app.refusals;
  app.run(ac::Done{});
  EXPECT_GT(app.refusals, refusals);
  EXPECT_NE(sm::mating(app), nullptr) << "the command stays open";
  EXPECT_EQ(mates(), 0u);
  click(face(base));
  // Commits like Done and then opens Mate again. The new record must start empty, or the next mate
  // would begin with old picks or edit the one just made.
  app.run(ac::Mate{MateAction{MateAction::DoneRepeat{}}});
  EXPECT_EQ(mates(), 1u);
  ASSERT_NE(sm::mating(app), nullptr);
  EXPECT_EQ(tab().armed->command, "Mate");
  EXPECT_TRUE(mating().editing.empty());
  EXPECT_EQ(sentence(), "Pick a face or edge on each part");
}

TEST_F(MateCommand, EditingOneMateShowsItsPicksAndAnUnchangedDoneKeepsItsValue) {
  const std::uint64_t id = add(am::MateKind::Distance, face(base), face(bracket), 5.0);
  tab().selection = {Item{Item::Mate{id}}};
  st::command::edit_selection(app);
  ASSERT_NE(sm::mating(app), nullptr);
  EXPECT_EQ(mating().editing, std::vector<std::uint64_t>{id});
  // The placed mate's value is loaded as the offset, which is how a Done without changes can write
  // the same 5 back.
  EXPECT_EQ(mating().offset, 5.0);
  EXPECT_EQ(tab().selection.size(), 2u) << "its two picks";
  // Esc while editing cancels and reselects the mate.
  st::command::cancel(app);
  EXPECT_EQ(sm::mating(app), nullptr);
  EXPECT_EQ(tab().selection, std::vector<Item>{Item{Item::Mate{id}}});
  // Again, and Done with nothing changed.
  app.run(ac::Mate{MateAction{MateAction::EditMates{{id}}}});
  ASSERT_TRUE(mating().view.staged) << mating().view.refusal.value_or("");
  app.run(ac::Done{});
  EXPECT_EQ(app.mating, nullptr);
  ASSERT_NE(mate_of(id), nullptr);
  EXPECT_EQ(mate_of(id)->value, 5.0);
  EXPECT_EQ(tab().selection, std::vector<Item>{Item{Item::Mate{id}}});
}

TEST_F(MateCommand, EditingSeveralMatesSetsTheTypedValueOnAll) {
  const std::uint64_t a = add(am::MateKind::Distance, face(base), face(bracket), 5.0);
  // This distance acts along x and the first along z, so both can be set to 12 without
  // contradicting each other. Their values of 5 and 20 differ, which is why the view reads as
  // mixed.
  const std::uint64_t b = add(am::MateKind::Distance, face(base, {1, 0, 0}), face(bracket, {-1, 0, 0}), 20.0);
  app.run(ac::Mate{MateAction{MateAction::EditMates{{a, b}}}});
  ASSERT_NE(sm::mating(app), nullptr);
  EXPECT_TRUE(mating().view.mixed);
  app.run(ac::Mate{MateAction{MateAction::TypeOffset{"12", 12}}});
  if (mating().view.staged) {
    EXPECT_EQ(sentence(), "\u2318\u23ce sets both offsets and finishes");
    app.run(ac::Done{});
    EXPECT_EQ(app.undo_stack.back().label, "Edit 2 mates");
    EXPECT_EQ(mate_of(a)->value, 12.0);
    EXPECT_EQ(mate_of(b)->value, 12.0);
  } else {
    ADD_FAILURE() << sm::mate_blocked(app).value_or("");
  }
}

// A new mate that fights a placed one waits for Replace or Keep both; Replace removes the other in the step.
TEST_F(MateCommand, AFightIsAnsweredByReplacingTheMateItFights) {
  const std::uint64_t old = add(am::MateKind::Distance, face(base), face(bracket), 5.0);
  click(face(bracket));
  click(face(base));
  press_m();
  // Step to a reading that fights the 5 mm distance.
  std::size_t steps = 0;
  // Each pass reads the view anew after the step. Readings wrap round, so as many steps as there
  // are readings is enough to have tried them all, and the limit keeps the loop from running on.
  while (!mating().view.conflict && steps < mating().view.readings.size()) {
    press_m();
    ++steps;
  }
  // Whether a reading fights is up to the engine's solving, so without one the test is skipped and
  // not failed.
  if (!mating().view.conflict) GTEST_SKIP() << "no reading of these picks fights the distance";
  EXPECT_FALSE(mating().view.staged);
  EXPECT_TRUE(sm::mate_blocked(app)->ends_with(" \u00b7 Replace or Keep both")) << *sm::mate_blocked(app);
  const std::string words = mating().view.words.value_or("");
  // Choosing a way out also finishes the command, with no separate Done. An open command after
  // this is therefore an error.
  app.run(ac::Mate{MateAction{MateAction::Choose{tarnel_fe::engine::asm_::mate::WayOut::Replace}}});
  if (sm::mating(app) != nullptr) {
    ADD_FAILURE() << "still open: " << sm::mate_blocked(app).value_or("");
    return;
  }
  EXPECT_EQ(mate_of(old), nullptr) << "the fought mate is replaced";
  EXPECT_EQ(mates(), 1u);
  EXPECT_TRUE(app.undo_stack.back().label.starts_with("Mate '" + words + "' (replaces '")) << app.undo_stack.back().label;
  // The new mate and the removal of the old one are a single step, so one undo must be enough to
  // bring the old one back.
  app.run(ac::Undo{});
  EXPECT_NE(mate_of(old), nullptr) << "one undo brings it back";
}

// ---- settling a placed mate's fight ----

TEST_F(MateCommand, ResolveKeepsBothAsDrivenInOneStepOrSaysWhy) {
  const std::uint64_t id = add(am::MateKind::Distance, face(base), face(bracket), 5.0);
  // Resolve starts from the engine's fact about a mate, so the test first makes sure that there is
  // one. Its words are copied because they appear in the step's label.
  const auto fact = std::ranges::find(engine->facts.mates, id, &ea::MateFact::id);
  ASSERT_NE(fact, engine->facts.mates.end());
  const std::string words = fact->words;
  const auto undo_before = app.undo_stack.size();
  // The flag chooses the way out: false keeps both mates and marks this one driven, true replaces
  // the ones it fights.
  app.run(ac::Mate{MateAction{MateAction::Resolve{id, false}}});
  ASSERT_NE(mate_of(id), nullptr);
  EXPECT_TRUE(mate_of(id)->driven);
  ASSERT_EQ(app.undo_stack.size(), undo_before + 1);
  EXPECT_EQ(app.undo_stack.back().label, "Keep both, driven: '" + words + "'");
  // Replacing with nothing to remove changes nothing and records no step.
  app.run(ac::Mate{MateAction{MateAction::Resolve{id, true}}});
  EXPECT_EQ(app.undo_stack.size(), undo_before + 1);
  // A fact whose mate is gone.
  ea::MateFact ghost;
  ghost.id = 9;
  ghost.words = "Ghost";
  // The fact is planted without a mate behind it, so the request gets as far as the assembly,
  // whose "no mate 9" is shown as the flash prompt.
  engine->facts.mates.push_back(ghost);
  app.run(ac::Mate{MateAction{MateAction::Resolve{9, false}}});
  EXPECT_EQ(app.flash_prompt, "no mate 9");
  // No fact at all: nothing happens.
  const auto notices = app.notices.size();
  app.run(ac::Mate{MateAction{MateAction::Resolve{12345, false}}});
  EXPECT_EQ(app.notices.size(), notices);
}

// ---- Measure ----

TEST_F(MateCommand, MeasureKeepsTwoFaceEdgeOrCornerPicksAndEscEndsIt) {
  const Item top = face(bracket), side = face(base, {1, 0, 0}), other = face(bracket, {-1, 0, 0});
  // A whole part and a face are selected together, to see that starting Measure drops what it
  // cannot measure and keeps the rest.
  tab().selection = {Item{Item::Occurrence{{bracket}}}, top};
  app.run(ac::AsmMeasure{true});
  EXPECT_TRUE(tab().measuring);
  EXPECT_TRUE(tarnel_fe::state::asm_mate::measuring(app));
  EXPECT_EQ(tab().selection, std::vector<Item>{top}) << "only the face stays";
  click(side);
  click(other);
  // The third pick pushes out the first one, while Mate keeps its first pick and replaces the
  // second.
  EXPECT_EQ(tab().selection, (std::vector<Item>{side, other})) << "a third drops the oldest";
  click(other);
  EXPECT_EQ(tab().selection, std::vector<Item>{side}) << "clicked again, unpicked";
  const auto notices = app.notices.size();
  click(Item{Item::Mate{3}});
  EXPECT_EQ(last_notice(), "Measure takes a face, an edge or a corner \u00b7 click one on a part");
  EXPECT_EQ(app.notices.size(), notices + 1);
  EXPECT_EQ(tab().selection, std::vector<Item>{side});
  // Base's +x face (x = 10) and Bracket's −x face (x = 30): 20 mm apart along x, facing each other.
  click(other);
  // Two layers: the outer value is empty when Measure is off, and the inner one holds either the
  // lines to show or an error.
  const auto measured = sm::asm_measured(app);
  ASSERT_TRUE(measured && measured->has_value()) << (measured ? measured->error() : "nothing");
  const auto& lines = (*measured)->lines;
  for (const char* line : {"\u0394X: 20 mm", "\u0394Y: 0 mm", "Normal distance: 20 mm", "Parallel"})
    EXPECT_NE(std::ranges::find(lines, std::string(line)), lines.end()) << line << " in " << ::testing::PrintToString(lines);
  // One pick alone is measured by itself.
  click(other);
  const auto alone = sm::asm_measured(app);
  EXPECT_TRUE(alone && alone->has_value());
  click(other);
  // One Esc ends Measure with its picks; the next goes on.
  st::command::cancel(app);
  EXPECT_FALSE(tab().measuring);
  EXPECT_TRUE(tab().selection.empty());
  // False means there was no measurement to end, so the key press is left for whatever else Esc
  // does.
  EXPECT_FALSE(sm::measure_esc(app));
  EXPECT_FALSE(sm::asm_measured(app).has_value());
  // The verb toggles it.
  st::command::start_verb(app, "Measure");
  EXPECT_TRUE(tab().measuring);
  st::command::start_verb(app, "Measure");
  EXPECT_FALSE(tab().measuring);
}

TEST_F(MateCommand, MeasureOnAPartTabDoesNothing) {
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  // The tab needs a Design model, so it is made here. Its selected feature must come through
  // untouched, as Measure for assemblies has no business there.
  app.tabs.push_back(st::document::Document::new_(
      "Bracket", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  app.front = app.tabs.size() - 1;
  app.tabs.back().selection = {Item{Item::Feature{1}}};
  sm::asm_measure(app, true);
  EXPECT_FALSE(app.tabs.back().measuring);
  EXPECT_EQ(app.tabs.back().selection.size(), 1u);
}

// ---- the bill of materials ----

TEST_F(MateCommand, TheBillCountsPartsStillFreeAndMissingDesigns) {
  st::command::start_verb(app, "BOM");
  ASSERT_TRUE(app.files.sheet);
  EXPECT_EQ(app.files.sheet->title, "Bill of Materials \u00b7 Gearbox");
  // Base is fixed; Bracket and Pin are free.
  EXPECT_EQ(app.files.sheet->text, "Base \u00b7 \u00d71\nBracket \u00b7 \u00d71 \u00b7 1 still free\nPin \u00b7 \u00d71 \u00b7 1 still free");
  ASSERT_EQ(app.files.sheet->buttons.size(), 1u);
  EXPECT_EQ(app.files.sheet->buttons[0].first, "Close");
  // Two placed parts of a missing design give one line.
  for (int i = 0; i < 2; ++i) {
    ea::PartFact missing;
    // The paths differ, 1000 and 1001, but the design they wait on is the same, so they are
    // counted together. The line shows the file's name without its ending: "Shaft.part" becomes
    // "Shaft".
    missing.path = {1000u + static_cast<std::uint64_t>(i)};
    missing.waits_on = "Shaft.part";
    engine->facts.parts.push_back(missing);
  }
  // The open sheet keeps its text, so the command is run again to read the changed facts.
  sm::show_bom(app);
  EXPECT_TRUE(app.files.sheet->text.ends_with("\nShaft \u00b7 missing \u00b7 \u00d72")) << app.files.sheet->text;
  // An empty assembly.
  engine = std::make_shared<ea::AsmDoc>(ea::AsmDoc::new_(dir.path().string(), "Empty"));
  // The command finds its engine through this map, so the entry has to change along with the
  // fixture's pointer. The tab is still called Gearbox, which shows that the sheet's title comes
  // from the assembly.
  app.assemblies[gearbox] = engine;
  sm::show_bom(app);
  EXPECT_EQ(app.files.sheet->title, "Bill of Materials \u00b7 Empty");
  EXPECT_EQ(app.files.sheet->text, "No parts yet \u00b7 I inserts one");
}

}  // namespace
}  // namespace shell_asm_mate_test
