// The action machinery: the flush's filter and order, the panic guard's rollback and wording, the dispatcher's
// window branches, the labs gate, the status job's stage and digit grouping, and the terminal glue.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "base/panic.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/state/guard.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace {

namespace state = tarnel_fe::state;
namespace ac = tarnel_fe::state::action;
namespace model = tarnel_fe::model;
using state::AppState;

// Builds the window most of these tests start from: one tab per name, in the given order and all
// of one model kind. Labs are switched on here because with labs off the window hides later-build
// messages, and many tests read those. The front index keeps its default, which the tests take to
// be the first tab.
AppState dispatch_window(std::initializer_list<const char*> names,
                         model::ModelKind kind = model::ModelKind::Design) {
  AppState s;
  s.labs = true;
  for (const char* name : names) {
    s.tabs.push_back(state::document::Document::new_(name, model::Model::new_(kind, {}, {}, model::build_nothing)));
  }
  return s;
}

// Fills in only the command and the optional name. Arming a tab matters to several tests: it moves
// a refusal from the prompt flash to a notice, and its command replaces the action's own words in
// a failure message.
state::document::Armed dispatch_armed(std::string command, std::optional<std::string> name = std::nullopt) {
  state::document::Armed armed;
  armed.command = std::move(command);
  armed.name = std::move(name);
  return armed;
}

// Takes the wording of the notices in list order and leaves out ids and buttons, so a comparison
// checks which messages show and in what order.
std::vector<std::string> dispatch_texts(const AppState& s) {
  std::vector<std::string> out;
  for (const auto& t : s.notices) out.push_back(t.text);
  return out;
}

// Reduces each action to the name of its kind, so an expectation compares kinds and order but not
// payloads.
std::vector<std::string> dispatch_kinds(const std::vector<ac::Action>& actions) {
  std::vector<std::string> out;
  for (const auto& a : actions) out.emplace_back(ac::kind_name(a));
  return out;
}

// Feeds whole queues to flush_order, which returns what would run without running it. From Delete,
// SetPartParam a, Hide, SetPartParam b the two value commits move to the front, while Delete and
// Hide keep their order. A FieldRefused goes first too and removes what would commit the document
// (Done, CloseTab, Save, SaveAs, SaveCopy); Delete and Reveal stay.
TEST(ShellFlush, ValueCommitsRunFirstAndARefusedFieldBlocksCommits) {
  struct FlushCase {
    const char* name;
    std::vector<ac::Action> queued;
    std::vector<std::string> ran;
  };
  const std::vector<FlushCase> cases = {
      {"commit after done", {ac::Done{}, ac::SetPartParam{"w", "3"}}, {"SetPartParam", "Done"}},
      {"stable within groups",
       {ac::Delete{}, ac::SetPartParam{"a", "1"}, ac::Hide{}, ac::SetPartParam{"b", "2"}},
       {"SetPartParam", "SetPartParam", "Delete", "Hide"}},
      {"refusal drops done", {ac::Done{}, ac::FieldRefused{"No"}}, {"FieldRefused"}},
      {"refusal drops close, save, save as and copy",
       {ac::CloseTab{0}, ac::Save{}, ac::File{state::files::SaveAs{}}, ac::File{state::files::SaveCopy{}},
        ac::FieldRefused{"No"}, ac::Delete{}},
       {"FieldRefused", "Delete"}},
      {"a reveal is not a save",
       {ac::File{state::files::Reveal{"/x"}}, ac::FieldRefused{"No"}},
       {"FieldRefused", "File"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dispatch_kinds(state::guard::flush_order(c.queued)), c.ran) << c.name;
  // The flush takes the whole queue.
  {
    AppState s = dispatch_window({"A"});
    s.queue_action(ac::Duplicate{});
    s.queue_action(ac::FieldRefused{"No"});
    s.flush();
    EXPECT_TRUE(s.queue.empty());
    // Two refusals show that Duplicate was not dropped with the commits: FieldRefused counts for
    // one, and Duplicate, run with nothing selected, for the other.
    EXPECT_EQ(s.refusals, 2u);
  }
  // The refusal itself runs, as a refusal: counted and flashed.
  AppState s = dispatch_window({"A"});
  s.queue_action(ac::Done{});
  s.queue_action(ac::FieldRefused{"Width must be positive"});
  s.flush();
  EXPECT_EQ(s.refusals, 1u);
  EXPECT_EQ(s.flash_prompt, "Width must be positive");
}

TEST(ShellFlush, DismissalsAfterARefusalAreDropped) {
  AppState s = dispatch_window({"A"});
  // With a command armed the refusal becomes a notice, which gives the second dismissal below
  // something it could remove.
  s.tabs[0].armed = dispatch_armed("Extrude");
  s.toast("Older");
  const std::uint64_t older = s.notices[0].id;
  s.queue_action(ac::Refuse{"Pick a face first"});
  s.queue_action(ac::DismissToast{older});
  // older + 1 is the id the refusal's own notice would take if ids count up by one. That notice
  // does not exist yet when the dismissal is queued, so running it would remove the message before
  // anyone saw it.
  s.queue_action(ac::DismissToast{older + 1});
  s.flush();
  EXPECT_EQ(dispatch_texts(s), (std::vector<std::string>{"Older", "Pick a face first"}));
  // Without a refusal before it, a dismissal runs.
  s.queue_action(ac::DismissToast{older});
  s.flush();
  EXPECT_EQ(dispatch_texts(s), (std::vector<std::string>{"Pick a face first"}));
}

// The card closes on the change from a selection to none, not on the state of having none. Closing
// it whenever the selection is empty would make OpenCard useless with nothing selected.
TEST(ShellFlush, TheCardClosesOnceWhenTheSelectionEmpties) {
  AppState s = dispatch_window({"A"});
  const state::document::Item face{state::document::Item::Feature{7}};
  s.ui.card_open = true;
  s.queue_action(ac::select(face));
  s.flush();
  EXPECT_TRUE(s.ui.card_open);
  s.queue_action(ac::ClearSelection{});
  s.flush();
  EXPECT_FALSE(s.ui.card_open);
  s.queue_action(ac::OpenCard{});
  s.flush();
  // The second flush has an empty queue and an empty selection. The card must survive it, because
  // the selection did not change since the flush before.
  s.flush();
  EXPECT_TRUE(s.ui.card_open);
}

// Runs a handler that damages the window and then throws, and checks that run_guarded restores the
// tabs, front index, selection, undo stack and notices. The loop covers both sources of the
// failure's label: the armed command (Fillet) or, with none armed, the action's words (Stop job).
TEST(ShellGuard, APanicAfterClosingTheTabPutsEverythingBack) {
  for (const bool armed : {false, true}) {
    AppState s = dispatch_window({"A", "B", "C"});
    // The middle tab is in front, so closing it shifts C into its place. A restore that got the
    // order or the index wrong would then show up in the checks.
    s.front = 1;
    if (armed) s.tabs[1].armed = dispatch_armed("Fillet");
    s.tabs[1].selection = {state::document::Item{state::document::Item::Feature{3}}};
    s.toast("Kept");
    s.record(state::history::PartsShown{}, "Hide", "");
    // Copied by value, since the handler removes this tab from the vector and a reference would
    // dangle.
    const auto before_doc = s.tabs[1];
    const auto before_undo = s.undo_stack.size();
    const auto before_notices = dispatch_texts(s);
    // The seam stands in for the real stop and fails only after three changes, so each of them has
    // to be undone: the closed tab, the emptied undo stack and the extra notice.
    s.seams.part.stop_design = [](AppState& w, state::DocId) -> state::Stopped {
      w.close_tab(w.front);
      w.undo_stack.clear();
      w.toast("Half done");
      throw std::runtime_error("index out of range");
    };
    s.run_guarded(ac::StopJob{});
    // An assertion rather than an expectation, because the lines below index the second tab.
    ASSERT_EQ(s.tabs.size(), 3u);
    EXPECT_EQ(s.front, 1u);
    EXPECT_EQ(s.tabs[1].id, before_doc.id);
    EXPECT_EQ(s.tabs[1].selection, before_doc.selection);
    EXPECT_EQ(s.undo_stack.size(), before_undo);
    // The rollback takes "Half done" away with the other changes, and the failure is reported
    // after it. The list is therefore the old notices plus exactly one.
    auto expected = before_notices;
    expected.push_back(std::string(armed ? "Fillet" : "Stop job") +
                       " failed: index out of range \u00b7 your design is unchanged");
    EXPECT_EQ(dispatch_texts(s), expected);
  }
}

TEST(ShellGuard, LabelsAndPayloadsOfFailures) {
  AppState s = dispatch_window({"A"});
  // Arming is labelled with the command it arms, not with the name of its kind; Delete falls back
  // to its kind's words. A feature identifier is split at the underscore and before the inner
  // capital, so sheet_metalFlange becomes "Sheet metal flange".
  EXPECT_EQ(state::guard::label_of(s, ac::ArmChoosing{"Extrude", "two sided", 1}), "Extrude");
  EXPECT_EQ(state::guard::label_of(s, ac::Delete{}), "Delete");
  EXPECT_EQ(state::guard::label_of(s, ac::Feature{"sheet_metalFlange"}), "Sheet metal flange");
  // What a failure says, by what was thrown.
  int thrown = 0;
  // Each call throws something different: first an int, which carries no message and reads as
  // "unknown panic", then a base::panic with its text, then a standard exception whose what() is
  // quoted.
  s.seams.part.stop_design = [&thrown](AppState&, state::DocId) -> state::Stopped {
    ++thrown;
    if (thrown == 1) throw 42;
    if (thrown == 2) base::panic("slot 9 past 3");
    throw std::runtime_error("boom");
  };
  for (int i = 0; i < 3; ++i) s.run_guarded(ac::StopJob{});
  EXPECT_EQ(dispatch_texts(s), (std::vector<std::string>{
                                   "Stop job failed: unknown panic \u00b7 your design is unchanged",
                                   "Stop job failed: slot 9 past 3 \u00b7 your design is unchanged",
                                   "Stop job failed: boom \u00b7 your design is unchanged",
                               }));
  // A current-tab index past the tabs is a caught internal error, not a crash.
  s.front = 5;
  s.run_guarded(ac::Toast{"x"});
  // Only the first 14 characters are compared, the length of "Toast failed: ", as the rest is the
  // internal error's own wording.
  EXPECT_EQ(s.notices.back().text.substr(0, 14), "Toast failed: ");
}

// The word splitter breaks at underscores and before inner capitals, lowers those capitals and
// raises the first letter. The accented and Greek cases need it to work on whole characters:
// handling single bytes would miss the capital in ÉtéÀ or break its UTF-8. An empty string comes
// back empty.
TEST(ShellGuard, WordsAndDrawingFailures) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"ArmChoosing", "Arm choosing"}, {"SetPartParam", "Set part param"}, {"set_units", "Set units"},
      {"X", "X"}, {"", ""}, {"ÉtéÀ", "Été à"}, {"ΑβΓ", "Αβ γ"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(state::guard::words(in), out) << in;
  AppState s = dispatch_window({"A"});
  // Drawing repeats every frame, so the same failure comes again and again; three calls must leave
  // one notice. The message is also tidied: the backticks go and Ø becomes the diameter sign.
  for (int frame = 0; frame < 3; ++frame) state::guard::drew_badly(s, "card", "`Ø` bad");
  EXPECT_EQ(dispatch_texts(s),
            std::vector<std::string>{"Drawing the card failed: \u2300 bad \u00b7 your design is unchanged"});
}

TEST(ShellRun, RefusedWithoutChangeKeepsOlderNoticesOnce) {
  AppState s = dispatch_window({"A"});
  s.tabs[0].armed = dispatch_armed("Extrude");
  s.toast("Older");
  s.toast("Depth must be positive");
  // Done refused by the command engine's first question, with nothing changed.
  auto refusing = std::make_shared<state::command::Engine>();
  refusing->nav_enter = [](AppState& w) {
    w.refuse("Depth must be positive");
    return true;
  };
  s.seams.command.engine = refusing;
  s.run(ac::Done{});
  EXPECT_EQ(dispatch_texts(s), (std::vector<std::string>{"Older", "Depth must be positive"}));
  // A successful undo clears the notices that were showing.
  s.seams.command.engine.reset();
  s.tabs[0].armed.reset();
  s.run(ac::Undo{});
  EXPECT_EQ(dispatch_texts(s), std::vector<std::string>{"Nothing to undo"});
}

TEST(ShellCatalogue, WindowBranches) {
  AppState s = dispatch_window({"A"});
  // With a single tab there is nowhere to go, so the front stays at 0 and the prompt says how to
  // open another.
  s.run(ac::NextTab{});
  EXPECT_EQ(s.flash_prompt, "One tab is open \u00b7 \u2318N or \u2318O opens another");
  EXPECT_EQ(s.front, 0u);
  AppState three = dispatch_window({"A", "B", "C"});
  // Moving between tabs wraps at both ends: from 2 the next of three is 0, and from 0 the previous
  // is 2. SelectTab takes indices 0 to 2 here, and 3 is ignored without moving the front.
  three.front = 2;
  three.run(ac::NextTab{});
  EXPECT_EQ(three.front, 0u);
  three.run(ac::PreviousTab{});
  EXPECT_EQ(three.front, 2u);
  three.run(ac::SelectTab{3});
  EXPECT_EQ(three.front, 2u);

  // Where a refusal appears depends on the front tab: with nothing armed it only flashes in the
  // prompt, with a command armed it becomes a notice. It is counted either way, hence 2 below.
  s.run(ac::Refuse{"No face"});
  EXPECT_EQ(s.flash_prompt, "No face");
  EXPECT_TRUE(s.notices.empty());
  s.tabs[0].armed = dispatch_armed("Hole");
  s.run(ac::Refuse{"No face"});
  EXPECT_EQ(dispatch_texts(s), std::vector<std::string>{"No face"});
  EXPECT_EQ(s.refusals, 2u);

  s.notices.clear();
  // Passing the current snap value back leaves snapping unchanged, so nothing is announced; the
  // next call turns it on and gets its notice.
  s.run(ac::SetGrid{true, s.settings.snap});
  EXPECT_TRUE(s.notices.empty());
  s.run(ac::SetGrid{true, true});
  s.run(ac::SetBadges{state::prefs::Badges::Never});
  s.run(ac::ColourByComponent{true});
  // Both trailing ellipses are stripped from the label before the sentence is built around it.
  s.run(ac::NotYet{"Sweep\u2026\u2026"});
  EXPECT_EQ(dispatch_texts(s), (std::vector<std::string>{
                                   "Snap to grid on",
                                   "Motion badges hidden \u00b7 the tree and the parts list say what moves",
                                   "Each part in a colour of its own, to tell them apart",
                                   "Sweep is coming in a later build",
                               }));
  // A part design's view asking for a finer mesh is the design module's, not a later build's.
  s.notices.clear();
  // The prompt still holds the earlier refusal, so it is cleared for the last check to mean
  // anything.
  s.flash_prompt.reset();
  s.run(ac::RefineMesh{{800, 600}});
  EXPECT_TRUE(dispatch_texts(s).empty());
  EXPECT_FALSE(s.flash_prompt);
}

// One action of every kind with its payload's defaults, by kind index; none for a kind without defaults.
template <class K>
std::optional<ac::Action> dispatch_default_of() {
  // The choice has to be made at compile time, since K{} would not compile for a kind that has no
  // default constructor.
  if constexpr (std::is_default_constructible_v<K>) {
    return ac::Action{K{}};
  } else {
    return std::nullopt;
  }
}
template <class... Ts>
std::vector<std::optional<ac::Action>> dispatch_every_kind(ac::KindList<Ts...>) {
  return {dispatch_default_of<Ts>()...};
}

TEST(ShellCatalogue, EveryKindHasAHandlerBeforeTheLaterBuildsRefusal) {
  const std::vector<std::optional<ac::Action>> every = dispatch_every_kind(ac::ActionKinds{});
  ASSERT_EQ(every.size(), ac::kind_count);
  EXPECT_TRUE(state::later_kinds().empty());
  // With every handler the program installs, no kind run with its defaults reaches the last handler, whose
  // refusal names the kind itself; but the open sketch's kinds, which its handler passes on without one.
  const std::set<std::string> sketch_only = {"SketchSlot",     "SketchUnpick",   "Finish",       "SketchCommand",
                                             "SketchRelation", "SketchCurve",    "SketchSetting", "SketchCurveClick"};
  for (std::size_t index = 0; index < every.size(); ++index) {
    if (!every[index]) continue;
    const std::string name(ac::kind_name(*every[index]));
    if (sketch_only.contains(name)) continue;
    // A fresh window for each kind, because an action may close the tab, arm a command or leave a
    // prompt that would affect the next one.
    AppState s = dispatch_window({"A"});
    s.seams = tarnel_fe::app::program_seams();
    s.run(*every[index]);
    // The last handler's refusal is built from the kind's own name, for example "Set units · Comes
    // in a later build" for SetUnits, so finding exactly that text means no earlier handler took
    // the action.
    EXPECT_NE(s.flash_prompt, state::guard::words(name) + " \u00b7 Comes in a later build") << name;
  }
}

TEST(ShellCatalogue, StopAndRebuild) {
  AppState s = dispatch_window({"Bracket"});
  s.run(ac::StopJob{});
  EXPECT_EQ(s.flash_prompt, "Nothing is running");
  // Four features give the rebuild four steps to count. No rebuild seam is set in this window, so
  // Rebuild starts a job timed by s.now.
  s.tabs[0].model.features = {model::Feature::new_(model::FeatureKind::Sketch, "Sketch 1", {}),
                              model::Feature::new_(model::FeatureKind::Extrude, "Extrude 1", {}),
                              model::Feature::new_(model::FeatureKind::Fillet, "Fillet 1", {}),
                              model::Feature::new_(model::FeatureKind::Hole, "Hole 1", {})};
  s.now = 10;
  s.run(ac::Rebuild{});
  ASSERT_TRUE(s.job);
  EXPECT_EQ(s.job->title, "Rebuilding Bracket");
  // At 1.6 after the start the job is on its third step of four, so the notice reads "Stopped
  // after 3" and counts 4 - 3 = 1 as not up to date.
  s.now = 11.6;
  s.run(ac::StopJob{});
  EXPECT_FALSE(s.job);
  ASSERT_EQ(s.notices.size(), 1u);
  EXPECT_EQ(s.notices[0].text, "Stopped after 3 \u00b7 1 not up to date");
  ASSERT_TRUE(s.notices[0].button);
  // The notice's button carries the action that takes the work up again.
  EXPECT_EQ(s.notices[0].button->second, ac::Action{ac::Rebuild{}});
  // The demo job has no steps to count, so stopping it names the job instead.
  s.run(ac::StartDemoJob{});
  s.run(ac::StopJob{});
  EXPECT_EQ(s.notices.back().text, "Stopped \u00b7 Importing motor_N20.step");

  s.demo_documents.insert(s.tabs[0].id);
  s.run(ac::Rebuild{});
  EXPECT_EQ(s.flash_prompt, "Demo \u2014 not on the kernel yet");
  AppState a = dispatch_window({"Robot"}, model::ModelKind::Assembly);
  a.seams.assembly.asm_running = [](const AppState&, state::DocId) { return true; };
  a.run(ac::StopJob{});
  EXPECT_EQ(a.flash_prompt, "An assembly's open runs to its end \u00b7 it can't be stopped");

  // Rebuild on a design that is already up to date depends on the mode. In Part mode the rebuild
  // seam is still called once; in Sketch mode it is not called, and the prompt says the sketch
  // joins at Done.
  for (const auto mode : {state::document::Mode::Part, state::document::Mode::Sketch}) {
    AppState d = dispatch_window({"Plate"});
    int rebuilt = 0;
    d.tabs[0].mode = mode;
    d.seams.part.up_to_date = [](const AppState&, state::DocId) { return std::optional<bool>(true); };
    d.seams.part.rebuild = [&](AppState&, state::DocId) { ++rebuilt; };
    d.run(ac::Rebuild{});
    EXPECT_EQ(rebuilt, mode == state::document::Mode::Sketch ? 0 : 1);
    EXPECT_EQ(d.flash_prompt, mode == state::document::Mode::Sketch
                                  ? "Plate is up to date \u00b7 the open sketch joins it at Done"
                                  : "Plate was up to date \u00b7 rebuilt as it is");
  }
}

TEST(ShellLabs, TheGate) {
  // The test for later-build wording is by text and is case-sensitive: words may come before the
  // known phrase, but a cut-off phrase or a small "c" in "comes" does not match. Changing the
  // wording of those messages therefore also affects what the gate hides.
  EXPECT_TRUE(state::labs::is_later("Loft is coming in a later build"));
  EXPECT_TRUE(state::labs::is_later("x Demo \u2014 not on the kernel yet"));
  EXPECT_FALSE(state::labs::is_later("Comes in a later"));
  EXPECT_FALSE(state::labs::is_later("comes in a later build"));
  EXPECT_EQ(state::not_yet("Sweep\u2026\u2026"), "Sweep is coming in a later build");
  EXPECT_EQ(state::refusal_words(ac::NotYet{"Loft\u2026"}), "Loft is coming in a later build");
  EXPECT_EQ(state::refusal_words(ac::Done{}), std::nullopt);

  AppState s = dispatch_window({"A"});
  // One action for each way of being gated: the terminal, NotYet, two ordinary kinds, and a Refuse
  // that is caught by its text alone. With labs on none is hidden, with labs off all are, while a
  // plain refusal such as "Pick a face" still gets through.
  std::vector<ac::Action> all = {ac::Terminal{state::terminal::Toggle{}}, ac::NotYet{"X"}, ac::SetUnits{},
                                 ac::Refuse{"Comes in a later build"}, ac::Print{}};
  for (const auto& a : all) EXPECT_FALSE(s.hides_action(a)) << ac::kind_name(a);
  s.labs = false;
  for (const auto& a : all) EXPECT_TRUE(s.hides_action(a)) << ac::kind_name(a);
  EXPECT_FALSE(s.hides_action(ac::Refuse{"Pick a face"}));
  // Running a hidden action has no visible effect: the terminal stays shut, and the later-build
  // messages leave neither a notice nor a prompt.
  s.run(ac::Terminal{state::terminal::Toggle{}});
  EXPECT_FALSE(s.ui.terminal_open);
  s.run(ac::NotYet{"Sweep"});
  s.run(ac::Refuse{"Loft \u00b7 Comes in a later build"});
  EXPECT_TRUE(s.notices.empty());
  EXPECT_FALSE(s.flash_prompt);

  const auto& row = tarnel_fe::commands::assembly_slots();
  std::vector<std::string> hidden;
  for (const auto& slot : row) {
    // The label is dereferenced, so each hidden slot in this row must have one.
    if (s.hides_slot(slot)) hidden.push_back(*slot.label);
  }
  EXPECT_EQ(hidden, (std::vector<std::string>{"Move", "Pattern", "Mates", "Check fit", "Explode"}));
  s.labs = true;
  for (const auto& slot : row) EXPECT_FALSE(s.hides_slot(slot));
}

TEST(ShellLabs, SwitchingClosesDemoTabsButNeverTheLast) {
  // A drawing would be closed when labs go off, but it is the only tab, so it stays.
  AppState one = dispatch_window({"Sheet"}, model::ModelKind::Drawing);
  one.set_labs(false);
  EXPECT_EQ(one.tabs.size(), 1u);
  AppState s = dispatch_window({"Demo", "Sheet", "Plate"});
  s.tabs[1].model.kind = model::ModelKind::Drawing;
  s.demo_documents.insert(s.tabs[0].id);
  // The tab is followed by its id, as its position moves from 2 to 0 while the others close.
  const auto plate = s.tabs[2].id;
  // Labs are already on here, yet the call still closes one of the three tabs. Switching off then
  // leaves Plate alone.
  s.set_labs(true);
  EXPECT_EQ(s.tabs.size(), 2u);
  s.set_labs(false);
  ASSERT_EQ(s.tabs.size(), 1u);
  EXPECT_EQ(s.tabs[0].id, plate);
  EXPECT_EQ(s.not_a_design_of(plate), "Demo \u2014 not on the kernel yet");
}

TEST(ShellJob, StepsAndThousands) {
  const std::vector<std::pair<std::uint32_t, const char*>> numbers = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {999999, "999,999"}, {1000000, "1,000,000"},
      {4294967295u, "4,294,967,295"}};
  for (const auto& [n, text] : numbers) EXPECT_EQ(state::job::thousands(n), text);
  // Against a plain reading: dropping the commas gives the number, and every group after the first has 3.
  std::mt19937 rng(141);
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t n = rng();
    const std::string text = state::job::thousands(n);
    std::string digits;
    for (char c : text) {
      if (c != ',') digits += c;
    }
    EXPECT_EQ(digits, std::to_string(n));
    const auto first = text.find(',');
    if (first != std::string::npos) {
      // The first group has one to three digits, so the first comma is at index 3 or less, and
      // each later one is four characters on: "1,234,567" has them at 1 and 5.
      EXPECT_LE(first, 3u);
      for (std::size_t at = first; at < text.size(); at += 4) EXPECT_EQ(text[at], ',') << text;
    }
  }
  // A step is a number counted from 1 and a label, chosen by the time since the start at 10. For
  // "Extrude · Board outline" only the part after the dot is shown. The number is held within the
  // list: a time before the start gives step 1, and a time well past the end gives step 4.
  const auto job = state::job::Job::rebuild("A", {"Sketch 1", "Extrude \u00b7 Board outline", "Extrude 3", "Hole"}, 10);
  EXPECT_EQ(job.step(11.6), (std::pair<std::size_t, std::string>{3, "Extrude 3"}));
  EXPECT_EQ(job.step(10.8), (std::pair<std::size_t, std::string>{2, "Board outline"}));
  EXPECT_EQ(job.step(5), (std::pair<std::size_t, std::string>{1, "Sketch 1"}));
  EXPECT_EQ(job.step(20), (std::pair<std::size_t, std::string>{4, "Hole"}));
  EXPECT_EQ(state::job::Job::demo(0).step(3), std::nullopt);
  auto nan_job = job;
  // With no expected duration and no time elapsed the progress is 0 / 0, which is NaN in floating
  // point. Converting NaN to an integer is undefined in C++, so the first step has to be chosen
  // without relying on it.
  nan_job.expected = 0;
  EXPECT_EQ(nan_job.step(10)->first, 1u);
}

TEST(ShellGlue, BusyTerminalAndKeys) {
  AppState s = dispatch_window({"A", "B"});
  s.tabs[0].mode = state::document::Mode::Sketch;
  // The count supplies the number in "editing Sketch 4".
  s.tabs[0].sketch_count = 4;
  EXPECT_EQ(s.busy_on(s.tabs[0].id), "editing Sketch 4");
  // The files' own set-up: a sheet up on the front tab wins; the other tab is idle.
  state::files::install(s.seams);
  EXPECT_EQ(s.busy_on(s.tabs[0].id), "editing Sketch 4");
  s.files.sheet = state::files::Sheet{.title = "Save changes?"};
  EXPECT_EQ(s.busy_on(s.tabs[0].id), "answering \"Save changes?\"");
  EXPECT_EQ(s.busy_on(s.tabs[1].id), std::nullopt);
  // A name given to the armed command is preferred to the command itself, so this reads "in Bolt
  // holes" and not "in Hole".
  s.tabs[1].armed = dispatch_armed("Hole", "Bolt holes");
  EXPECT_EQ(s.busy_on(s.tabs[1].id), "in Bolt holes");
  s.files.sheet.reset();

  s.run(ac::Terminal{state::terminal::Toggle{}});
  EXPECT_TRUE(s.ui.terminal_open && s.terminal_focus);
  // While the terminal has the focus, keys are filtered: Undo is swallowed, the palette's key
  // clears the terminal, and Save passes through unchanged. With the key sheet up the filter is
  // off and Undo reaches the window again.
  EXPECT_EQ(s.keyed(ac::Undo{}), std::nullopt);
  EXPECT_EQ(s.keyed(ac::OpenPalette{}), ac::Action{ac::Terminal{state::terminal::Clear{}}});
  EXPECT_EQ(s.keyed(ac::Save{}), ac::Action{ac::Save{}});
  s.ui.key_sheet = true;
  EXPECT_EQ(s.keyed(ac::Undo{}), ac::Action{ac::Undo{}});
  s.ui.key_sheet = false;
  s.run(ac::Terminal{state::terminal::Dock{true}});
  s.run(ac::Terminal{state::terminal::Resize{240, true}});
  EXPECT_EQ(s.ui.terminal_height, 240.0f);
  s.run(ac::Terminal{state::terminal::Markup{}});
  EXPECT_EQ(s.tabs[0].markup.tool, state::markup::MarkTool::Pen);
  // The stroke lands on the front tab's markup, beside the tool chosen by the action before.
  s.run(ac::Terminal{state::terminal::Mark{{{1, 2, 3}}, state::markup::MarkTool::Arrow}});
  EXPECT_EQ(s.tabs[0].markup.strokes.size(), 1u);
  s.run(ac::Terminal{state::terminal::Toggle{}});
  EXPECT_FALSE(s.ui.terminal_open || s.terminal_focus);

  // Only documents with an engine are offered; the agent's scope reduces runs of one document.
  int engine = 0;
  // The shared_ptr aliasing constructor with an empty owner gives a non-null pointer that owns
  // nothing, so nothing is deleted at the end. It points at an int and must never be dereferenced;
  // it only marks the document as having an engine.
  s.designs[s.tabs[1].id] =
      std::shared_ptr<tarnel_fe::engine::design::DesignDoc>(std::shared_ptr<void>(),
                                                            reinterpret_cast<tarnel_fe::engine::design::DesignDoc*>(&engine));
  // Two bindings lead to tab B and one to tab A, which has no engine. The agent's list therefore
  // holds B once and leaves A out, and the Front scope is empty because A is the front tab.
  s.terminal_bindings = {{1, s.tabs[1].id}, {2, s.tabs[1].id}, {3, s.tabs[0].id}};
  using Shared = std::vector<std::pair<state::DocId, std::string>>;
  EXPECT_EQ(s.bridge_shared(AppState::ShareScope::Agent), (Shared{{s.tabs[1].id, "B"}}));
  EXPECT_EQ(s.bridge_shared(AppState::ShareScope::Front), Shared{});
  EXPECT_EQ(s.bridge_shared(AppState::ShareScope::All), (Shared{{s.tabs[1].id, "B"}}));
}

// An action owns its kind's payload: copies, moves and assignments between kinds that hold heap memory
// leave each side whole (the sanitizer build checks the memory), and two actions are equal only when kind
// and payload both are.
TEST(ShellAction, CopiesMovesAndComparesAcrossKinds) {
  // A hundred characters are more than the usual std::string keeps inline, so these payloads hold
  // heap memory and an ownership mistake shows up.
  const std::string long_text(100, 'x');
  const ac::Item face{ac::Item::Feature{7}};
  const std::vector<ac::Action> kinds = {ac::Toast{long_text},
                                         ac::Refuse{long_text},
                                         ac::BoxSelect{{face, face}, true},
                                         ac::Hover{face},
                                         ac::Terminal{state::terminal::Mark{{{1, 2, 3}}, state::markup::MarkTool::Pen}},
                                         ac::Save{},
                                         ac::CommitValue{state::document::Target{state::document::target::Param{"w"}},
                                                         2.5, long_text, 1.0}};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    for (std::size_t j = 0; j < kinds.size(); ++j) {
      // The first two entries carry the same text under different kinds, so equality has to look
      // at the kind as well as the payload.
      EXPECT_EQ(kinds[i] == kinds[j], i == j) << i << " " << j;
      ac::Action copy = kinds[i];
      // The double loop assigns every kind over every other, itself included, so the old payload
      // is destroyed as one type and the new one created as another.
      copy = kinds[j];
      EXPECT_EQ(copy, kinds[j]);
      ac::Action moved = kinds[i];
      ac::Action from = kinds[j];
      moved = std::move(from);
      EXPECT_EQ(moved, kinds[j]);
      from = kinds[i];  // a moved-from action takes a new kind
      EXPECT_EQ(from, kinds[i]);
      ac::Action built(std::move(moved));
      EXPECT_EQ(built, kinds[j]);
      EXPECT_EQ(ac::kind_name(built), ac::kind_name(kinds[j]));
    }
  }
  ac::Action self = kinds[0];
  // Assigning through a reference gives a self-assignment without the compiler warning about it.
  // An assignment that freed its payload before copying would read freed memory here.
  const ac::Action& alias = self;
  self = alias;
  EXPECT_EQ(self, kinds[0]);
  EXPECT_EQ(ac::get_if<ac::Toast>(&self)->text, long_text);
  // Asking for a kind the action does not hold gives null, so callers can test the result.
  EXPECT_EQ(ac::get_if<ac::Refuse>(&self), nullptr);
  EXPECT_EQ(ac::Action{}, ac::Action{ac::PressSlot{0}});
  EXPECT_EQ(ac::kind_name(ac::Action{ac::Window{}}), "Window");
  // Window is the last entry in the kind list. A kind added after it changes this expectation.
  EXPECT_EQ(ac::kind_index<ac::Window>, ac::kind_count - 1);
  EXPECT_FALSE(ac::Action{ac::Toast{"a"}} == ac::Action{ac::Toast{"b"}});
}

}  // namespace
