// Notices, the frame's intake and the preferences file: cleaning and replacing notices, transient output
// notices per document, closing overlays one at a time, expiry and the status job at their exact seconds,
// the repair list kept across rebuilds, and "prefs" read and written (read back by Python).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "support/fe_files.hpp"
#include "support/command.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace state = tarnel_fe::state;
namespace model = tarnel_fe::model;
namespace repair = tarnel_fe::state::repair;
namespace vfs = cadkernel::vfs;
using state::AppState;
using state::DocId;
using state::prefs::Prefs;
using tarnel_fe::support::put_text;
using tarnel_fe::support::text_in;

// A window with plain design tabs of these names.
AppState notice_window(std::initializer_list<const char*> names) {
  // Each tab's model is built by build_nothing, so notices and repair lists can be tested without
  // geometry. The notice tests treat the first name as the front tab until they set front.
  AppState s;
  for (const char* name : names) {
    s.tabs.push_back(state::document::Document::new_(
        name, model::Model::new_(model::ModelKind::Design, {}, {}, model::build_nothing)));
  }
  return s;
}

std::vector<std::string> notice_texts(const AppState& s) {
  // The texts come out in list order, so the comparisons check order and count as well as wording.
  // A notice that was raised again shows up at the end.
  std::vector<std::string> out;
  for (const auto& t : s.notices) out.push_back(t.text);
  return out;
}

// Cleaning happens before the comparison: these three texts are one notice, the last with its button.
TEST(ShellNotices, EqualAfterCleaningIsEqual) {
  AppState s = notice_window({"A"});
  s.toast("`Bolt` \u00d8 5 and \u00d8 6");
  s.toast("Bolt \u2300 5 and \u2300 6");
  s.toast_with("B`o`lt \u00d8 5 and \u2300 6", std::pair<std::string, state::action::Action>{"Open", state::action::Undo{}});
  ASSERT_EQ(notice_texts(s), std::vector<std::string>{"Bolt \u2300 5 and \u2300 6"});
  // The three raises took the ids 1, 2 and 3. A notice that replaces an equal one gets a new id
  // instead of keeping the old one.
  EXPECT_EQ(s.notices[0].id, 3u);
  EXPECT_TRUE(s.notices[0].button);
}

TEST(ShellNotices, DoneNoticesArePerDocumentAndTransientWithoutDetail) {
  AppState s = notice_window({"A", "B"});
  // toast_done ties its notice to the front document. An empty detail makes it transient, which
  // means it can be pushed out by a later one and it expires.
  s.toast_done("Exported ", "");
  s.toast("Plain");
  s.front = 1;
  s.toast_done("Exported ", "");
  // The same text raised for B replaced A's notice of that text.
  EXPECT_EQ(notice_texts(s), (std::vector<std::string>{"Plain", "Exported "}));
  s.front = 0;
  // These two texts differ, so the rule for equal texts cannot be what removes the first. It goes
  // because a second done notice was raised for the same document.
  s.toast_done("Wrote a.stl", "");
  s.toast_done("Wrote b.stl", "");
  // A's first transient went, B's stays, the plain one stays.
  EXPECT_EQ(notice_texts(s), (std::vector<std::string>{"Plain", "Exported ", "Wrote b.stl"}));
  EXPECT_TRUE(s.notices.back().transient);
  // With a detail it stays until dismissed; it still clears A's transient ones.
  s.toast_done("Wrote c.stl", " \u00b7 in `Exports`");
  // The detail is joined to the text and cleaned with it, so the backticks around Exports are gone
  // here as well.
  EXPECT_EQ(notice_texts(s), (std::vector<std::string>{"Plain", "Exported ", "Wrote c.stl \u00b7 in Exports"}));
  EXPECT_FALSE(s.notices.back().transient);
  // Gone 6 seconds after its time.
  s.toast_done("Wrote d.stl", "");
  // No poll has run yet, so every notice so far carries time 0. At 5.99 the age is still under 6
  // and the notice stays; at exactly 6 it goes, so the limit itself counts as expired.
  s.poll(5.99);
  EXPECT_EQ(s.notices.back().text, "Wrote d.stl");
  s.poll(6);
  // B's transient notice of time 0 went as well.
  EXPECT_EQ(notice_texts(s), (std::vector<std::string>{"Plain", "Wrote c.stl \u00b7 in Exports"}));
}

TEST(ShellNotices, DropNotesKeepsButtons) {
  AppState s = notice_window({"A"});
  const std::pair<std::string, state::action::Action> undo{"Undo \u2318Z", state::action::Undo{}};
  // All four texts differ on purpose, since equal ones would replace each other. Only the button
  // decides who stays, and the survivors keep their order.
  s.toast("one");
  s.toast_with("two", undo);
  s.toast("three");
  s.toast_with("four", undo);
  s.drop_notes();
  EXPECT_EQ(notice_texts(s), (std::vector<std::string>{"two", "four"}));
}

TEST(ShellNotices, CloseOverlayClosesOneLevelInOrder) {
  AppState s{};
  // An optional that holds a value counts as open, so a default-made palette query is enough to
  // open that level. All nine levels are open at once before the first close.
  s.ui.palette_query.emplace();
  s.ui.all_tools_filter = "ho";
  s.ui.app_menu = s.ui.settings = s.ui.document_properties = s.ui.key_sheet = s.ui.licences_sheet =
      s.ui.about_sheet = true;
  s.ui.last_text = "typed";
  std::vector<std::string> closed;
  // Ten turns for nine levels: the last call finds nothing open and must add no name.
  for (int i = 0; i < 10; ++i) {
    // The copy taken before the call lets the checks below see a change from open to closed, so a
    // name is added in the turn in which its overlay closes.
    const auto before = s.ui;
    s.close_overlay();
    if (before.palette_query && !s.ui.palette_query) closed.push_back("palette");
    if (before.all_tools_filter && !s.ui.all_tools_filter) closed.push_back("tools");
    if (before.app_menu && !s.ui.app_menu) closed.push_back("menu");
    if (before.settings && !s.ui.settings) closed.push_back("settings");
    if (before.document_properties && !s.ui.document_properties) closed.push_back("properties");
    if (before.key_sheet && !s.ui.key_sheet) closed.push_back("keys");
    if (before.licences_sheet && !s.ui.licences_sheet) closed.push_back("licences");
    if (before.about_sheet && !s.ui.about_sheet) closed.push_back("about");
    if (before.last_text && !s.ui.last_text) closed.push_back("text");
  }
  EXPECT_EQ(closed, (std::vector<std::string>{"palette", "tools", "menu", "settings", "properties", "keys",
                                              "licences", "about", "text"}));
}

TEST(ShellPoll, TransientExpiryAndTheStatusJob) {
  AppState s = notice_window({"A"});
  // Sums such as 1000.25 + 6 and 1000.25 + 14 are exact in a double, so the polls at the limits
  // hit them without rounding.
  const double t = 1000.25;
  // Polling first sets the window's clock, and the notice raised next is stamped with t. Without
  // this poll it would carry time 0 and already be gone at the first check.
  s.poll(t);
  s.toast_done("Wrote part.stl", "");
  s.toast("Stays");
  s.job = state::job::Job::demo(t);
  s.poll(t + 5.99);
  EXPECT_EQ(notice_texts(s), (std::vector<std::string>{"Wrote part.stl", "Stays"}));
  s.poll(t + 6);
  EXPECT_EQ(notice_texts(s), std::vector<std::string>{"Stays"});
  // The demo job runs for 14 seconds from its start t: it is still there at 13.99, and at 14 it
  // ends and leaves a notice without a button.
  s.poll(t + 13.99);
  EXPECT_TRUE(s.job);
  s.poll(t + 14);
  EXPECT_FALSE(s.job);
  EXPECT_EQ(notice_texts(s), (std::vector<std::string>{"Stays", "Imported motor_N20.step"}));
  EXPECT_FALSE(s.notices.back().button);

  // A job with steps ends after its time without a word; one with an end time is never ended here.
  s.notices.clear();
  // The time handed to poll now goes back from t + 14 to t + 2.9. That works because the job's age
  // is counted from its own start, which is t again.
  s.job = state::job::Job::rebuild("Bracket", {"Sketch 1", "Extrude 1"}, t);
  EXPECT_EQ(s.job->title, "Rebuilding Bracket");
  s.poll(t + 2.9);
  EXPECT_TRUE(s.job);
  s.poll(t + 3);
  EXPECT_FALSE(s.job);
  EXPECT_TRUE(s.notices.empty());
  s.job = state::job::Job::demo(t);
  // The same demo job without an end time was gone at t + 14, so its survival at t + 100 comes
  // from this field alone.
  s.job->ended = t + 1;
  s.poll(t + 100);
  EXPECT_TRUE(s.job);
}

TEST(ShellPoll, StepsRunInOrder) {
  std::vector<std::string> calls;
  AppState s = notice_window({"A"});
  // The number of notices is recorded with the call, which proves that expiry had already run: a 1
  // here would mean that the units were followed first.
  s.seams.part.follow_units = [&](AppState& a) { calls.push_back("units " + std::to_string(a.notices.size())); };
  s.seams.part.poll_designs = [&](AppState&) { calls.push_back("designs"); };
  // Returning no stamp means there are no settled results to compare with, so the repair list is
  // left alone and the step ends after this call.
  s.seams.part.settled = [&](const AppState&, DocId) {
    calls.push_back("settled");
    return std::optional<repair::Stamp>{};
  };
  // Raised at time 0, so the poll at 7 is past the 6 seconds that a transient notice lasts.
  s.toast_done("gone", "");
  s.tabs[0].repairing = std::make_shared<repair::Repairing>();
  s.poll(7);
  // The expired notice was gone before the units were followed; the time was set first.
  EXPECT_EQ(calls, (std::vector<std::string>{"units 0", "designs", "settled"}));
}

// Builds one broken reference. Feature, slot and position are what the tests vary to get the same
// reference or another one; the 1 in the key is common to all. seen is set exactly when a choice
// is staged, so an old entry with a choice carries a flag that a fresh entry lacks.
repair::Broken repair_ref(std::uint64_t feature, std::uint64_t slot, std::vector<const char*> candidates,
                          repair::Choice kind = repair::Choice::Open, std::size_t index = 0,
                          std::optional<std::array<double, 3>> at = std::nullopt) {
  repair::Broken b;
  b.feature = feature;
  b.row.key = {slot, 1, at};
  // The detail is made from the name, so candidates of the same name are equal in both texts and
  // those of different names differ.
  for (const char* c : candidates) b.row.candidates.push_back({c, std::string(c) + " detail", {}});
  b.staged = {kind, index};
  b.seen = kind != repair::Choice::Open;
  return b;
}

// The carry-over rule of staged choices: kept, opened again, or carried as it was.
TEST(ShellPoll, RepairCarryOverTable) {
  using repair::Choice;
  struct RepairCarryCase {
    const char* what;
    repair::Broken old, fresh;
    Choice kind;
  };
  // A staged Use survives only if both lists have the same candidate at its index. With index 1,
  // {a, b} against {x, b} finds b twice and keeps the choice, although entry 0 changed; against
  // {a, c} it is opened again. An index past either list has nothing to compare and is opened too.
  // Suppress points at no candidate, so it is carried even when a became z.
  const RepairCarryCase cases[] = {
      {"same candidate at the index", repair_ref(1, 1, {"a", "b"}, Choice::Use, 1), repair_ref(1, 1, {"x", "b"}),
       Choice::Use},
      {"candidate changed", repair_ref(1, 1, {"a", "b"}, Choice::Use, 1), repair_ref(1, 1, {"a", "c"}), Choice::Open},
      {"index now within, was past", repair_ref(1, 1, {"a"}, Choice::Use, 1), repair_ref(1, 1, {"a", "b"}),
       Choice::Open},
      {"index now past, was within", repair_ref(1, 1, {"a", "b"}, Choice::Use, 1), repair_ref(1, 1, {"a"}),
       Choice::Open},
      {"index past both", repair_ref(1, 1, {"a"}, Choice::Use, 3), repair_ref(1, 1, {"a", "b"}), Choice::Open},
      {"other kind carried", repair_ref(1, 1, {"a"}, Choice::Suppress, 0), repair_ref(1, 1, {"z"}), Choice::Suppress},
      {"nothing staged stays", repair_ref(1, 1, {"a"}), repair_ref(1, 1, {"a"}), Choice::Open},
      {"another feature", repair_ref(1, 1, {"a"}, Choice::Use, 0), repair_ref(2, 1, {"a"}), Choice::Open},
      {"another slot", repair_ref(1, 1, {"a"}, Choice::Use, 0), repair_ref(1, 2, {"a"}), Choice::Open},
      {"with and without a position", repair_ref(1, 1, {"a"}, Choice::Use, 0, std::array{1.0, 2.0, 3.0}),
       repair_ref(1, 1, {"a"}), Choice::Open},
      {"another position", repair_ref(1, 1, {"a"}, Choice::Use, 0, std::array{1.0, 2.0, 3.0}),
       repair_ref(1, 1, {"a"}, Choice::Open, 0, std::array{1.0, 2.0, 3.5}), Choice::Open},
      {"same position", repair_ref(1, 1, {"a"}, Choice::Use, 0, std::array{1.0, 2.0, 3.0}),
       repair_ref(1, 1, {"a"}, Choice::Open, 0, std::array{1.0, 2.0, 3.0}), Choice::Use},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = repair::carried({c.old}, {c.fresh});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].staged.kind, c.kind);
    // In "candidate changed" the choice falls back to Open, yet seen stays true because the
    // reference matched. In "another feature" nothing matched, so seen is false.
    const bool matched = c.old.same_reference(c.fresh);
    // The seen flag comes along with the reference, whatever happens to its choice.
    EXPECT_EQ(out[0].seen, matched && c.old.seen);
    // Only the choice and the flag come from the old entry. The row, with its candidates, is the
    // fresh one.
    EXPECT_EQ(out[0].row, c.fresh.row);
  }
  // The first old entry of the same reference is the one that counts.
  const auto out = repair::carried({repair_ref(1, 1, {"a"}, Choice::Suppress), repair_ref(1, 1, {"a"}, Choice::Skip)},
                                   {repair_ref(1, 1, {"a"})});
  EXPECT_EQ(out[0].staged.kind, Choice::Suppress);
}

TEST(ShellPoll, RepairListFollowsTheDesign) {
  AppState s = notice_window({"A", "B"});
  // The hooks below capture stamp and found by reference, so assigning to them between polls
  // changes what the next poll is told about the design.
  std::optional<repair::Stamp> stamp = repair::Stamp{1, 4};
  std::vector<repair::Broken> found;
  int rebuilt = 0;
  std::vector<std::size_t> focused;
  s.seams.part.settled = [&](const AppState&, DocId) { return stamp; };
  s.seams.part.broken = [&](const AppState&, DocId) {
    ++rebuilt;
    return found;
  };
  s.seams.part.focus = [&](AppState&, std::size_t row) { focused.push_back(row); };
  auto list = std::make_shared<repair::Repairing>();
  list->rows = {repair_ref(1, 1, {"a"}), repair_ref(2, 1, {"a", "b"}, repair::Choice::Use, 1),
                repair_ref(3, 1, {"a"})};
  // Row 1 is the reference of feature 2. Focus is a row number, so it has to be worked out again
  // when the rows change their order.
  list->focus = 1;
  // This differs from the {1, 4} that settled reports, and that difference makes the first poll
  // take the list again.
  list->stamp = {1, 3};
  list->propagate = false;
  s.tabs[0].repairing = list;

  // Taken again in a new order: the focused reference moved to row 0.
  found = {repair_ref(2, 1, {"a", "b"}), repair_ref(3, 1, {"a"})};
  s.poll(1);
  ASSERT_TRUE(s.tabs[0].repairing);
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(s.tabs[0].repairing->focus, 0u);
  EXPECT_EQ(s.tabs[0].repairing->stamp, (repair::Stamp{1, 4}));
  EXPECT_FALSE(s.tabs[0].repairing->propagate);
  // The choice moved with its reference from row 1 to row 0. Its index 1 still finds b there, so
  // it was not opened again.
  EXPECT_EQ(s.tabs[0].repairing->rows[0].staged, (repair::Staged{repair::Choice::Use, 1}));
  EXPECT_EQ(focused, std::vector<std::size_t>{0});
  // Same results: not taken again.
  s.poll(2);
  EXPECT_EQ(rebuilt, 1);
  // Busy or stale: left as it was.
  stamp = std::nullopt;
  s.poll(3);
  EXPECT_EQ(rebuilt, 1);
  // The focused reference is gone: row 0.
  s.tabs[0].repairing = std::make_shared<repair::Repairing>(repair::Repairing{found, 1, {1, 4}, true});
  // The list above copied found while it still held two rows, so its focus 1 means feature 3. The
  // new stamp forces another take, and that one no longer has feature 3.
  stamp = repair::Stamp{2, 4};
  found = {repair_ref(2, 1, {"a", "b"})};
  s.poll(4);
  EXPECT_EQ(s.tabs[0].repairing->focus, 0u);
  // A background tab's list is not touched.
  s.tabs[1].repairing = s.tabs[0].repairing;
  s.front = 1;
  // The last fix closes the front list with a prompt.
  stamp = repair::Stamp{3, 4};
  found.clear();
  s.front = 0;
  s.poll(5);
  // Both tabs were given the same shared list. Closing it drops the front tab's pointer only, so
  // tab 1 still holds the list.
  EXPECT_FALSE(s.tabs[0].repairing);
  EXPECT_TRUE(s.tabs[1].repairing);
  EXPECT_EQ(s.flash_prompt, "Repair closed \u00b7 nothing is left to repair");
}

// ---- preferences ----

TEST(ShellPrefs, ReadingTheFile) {
  const auto width = [](float w) {
    Prefs p;
    p.terminal_width = w;
    return p;
  };
  Prefs dark;
  dark.settings.theme = tarnel_fe::theme::ThemeChoice::Dark;
  Prefs light;
  light.settings.theme = tarnel_fe::theme::ThemeChoice::Light;
  Prefs every;
  every.settings.theme = tarnel_fe::theme::ThemeChoice::Light;
  every.settings.keys = tarnel_fe::commands::KeysMode::FKeys;
  every.settings.mouse = state::ui::MousePreset::Onshape;
  every.settings.trackpad = state::ui::TrackpadPreset::ScrollZooms;
  // The grid is on by default, so only false can show that its line was read.
  every.settings.grid = false;
  every.settings.snap = true;
  every.settings.badges = state::prefs::Badges::Never;
  every.settings.colour_by_component = true;
  every.terminal = state::terminal::DockSide::Bottom;
  every.terminal_width = 300;
  every.terminal_height = 12.25f;
  struct PrefsCase {
    const char* text;
    Prefs start;
    Prefs expect;
  };
  // Names and values must match exactly, in case and without spaces around them; a line that fails
  // sets nothing. Among repeated lines the last valid one wins: Dark, Light, Darker ends as Light.
  // Sizes must be finite and above zero, so 1e3 gives 1000, while 1e39 is too large for a float
  // and is ignored. The rows starting from width(100) show that an ignored line keeps the old
  // value and does not reset it.
  const PrefsCase cases[] = {
      {"theme=Dark\n", {}, dark},
      {"theme=Dark", {}, dark},
      {"theme=Dark\r\n", {}, dark},
      {"grid=TRUE\ntheme=dark\n", {}, {}},
      {" theme=Dark\ntheme =Dark\ntheme= Dark\ntheme\n", {}, {}},
      {"a=b=c\ntheme=Dark=Light\n", {}, {}},
      {"theme=Dark\ntheme=Light\ntheme=Darker\nunknown=1\n", {}, light},
      {"theme=Light\nkeys=FKeys\nmouse=Onshape\ntrackpad=ScrollZooms\ngrid=false\nsnap=true\nbadges=Never\n"
       "colour_by_component=true\nterminal=Bottom\nterminal_width=300\nterminal_height=12.25\n",
       {},
       every},
      {"terminal_width=420.5\n", width(100), width(420.5f)},
      {"terminal_width=wide\n", width(100), width(100)},
      {"terminal_width=+8\n", {}, width(8)},
      {"terminal_width=1e3\n", {}, width(1000)},
      // Sizes that would break the dock's layout leave it as it was.
      {"terminal_width=nan\nterminal_width=NaN\nterminal_width=inf\nterminal_width=-inf\n", width(100), width(100)},
      {"terminal_width=0\nterminal_width=-0\nterminal_width=-5\nterminal_width=1e39\n", width(100), width(100)},
      {"terminal_width=\nterminal_width= 5\nterminal_width=5 \nterminal_width=5px\n", width(100), width(100)},
      {"grid=false\nsnap=yes\ncolour_by_component=1\n", {},
       [] {
         // Neither yes nor 1 counts as true, so the grid is the only setting these three lines
         // change.
         Prefs p;
         p.settings.grid = false;
         return p;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Prefs p = c.start;
    state::prefs::apply(p, c.text);
    EXPECT_EQ(p, c.expect);
  }
}

// Random preferences survive the writer and the reader.
TEST(ShellPrefs, WrittenThenReadGivesTheSameValues) {
  // A fixed seed draws the same sequence of numbers in each run, so a failure can be repeated.
  std::mt19937_64 rng(140);
  for (int i = 0; i < 300; ++i) {
    Prefs p;
    // The remainders set how many values are drawn from each enum, counted from 0. An enumerator
    // added later is not covered until its number here grows.
    p.settings.theme = static_cast<tarnel_fe::theme::ThemeChoice>(rng() % 3);
    p.settings.keys = static_cast<tarnel_fe::commands::KeysMode>(rng() % 2);
    p.settings.mouse = static_cast<state::ui::MousePreset>(rng() % 3);
    p.settings.trackpad = static_cast<state::ui::TrackpadPreset>(rng() % 2);
    p.settings.grid = rng() % 2;
    p.settings.snap = rng() % 2;
    p.settings.badges = static_cast<state::prefs::Badges>(rng() % 3);
    p.settings.colour_by_component = rng() % 2;
    p.terminal = static_cast<state::terminal::DockSide>(rng() % 2);
    // The + 1 keeps the size above zero, which the reader would ignore. Dividing by a power of two
    // is exact, for example 3 / 4 = 0.75. In about half the turns the size stays unset and must
    // come back unset.
    if (rng() % 2) p.terminal_width = std::ldexp(static_cast<float>(rng() % 1000000 + 1), -static_cast<int>(rng() % 20));
    // Sevenths have no short decimal form, so the writer must print enough digits for the reader
    // to reach the same float again.
    if (rng() % 2) p.terminal_height = static_cast<float>(rng() % 100000 + 1) / 7.0f;
    Prefs back;
    state::prefs::apply(back, state::prefs::text_of(p));
    ASSERT_EQ(back, p) << state::prefs::text_of(p);
  }
}

// A temporary application folder for the preferences of one window.
class PrefsFolder {
 public:
  PrefsFolder() {
    // Members are built before this body runs, so app() can already use dir_ although it is
    // declared after s.
    std::filesystem::create_directories(app());
    s.files.app_dir = app();
  }
  std::string app() const { return dir_ / "app"; }
  std::string prefs() const { return app() + "/prefs"; }
  AppState s;

 private:
  cadkernel::support::TempDir dir_;
};

TEST(ShellPrefs, TheWindowReadsAndWritesItsFile) {
  PrefsFolder folder;
  AppState& s = folder.s;
  put_text(folder.prefs(), "theme=Dark\nterminal=Bottom\nterminal_height=240\n");
  s.load_prefs();
  EXPECT_EQ(s.settings.theme, tarnel_fe::theme::ThemeChoice::Dark);
  EXPECT_EQ(s.ui.terminal_side, state::terminal::DockSide::Bottom);
  EXPECT_EQ(s.ui.terminal_height, 240.0f);
  // The file has no line for the width, so it stays unset. That is also why the saved file further
  // down has no terminal_width line.
  EXPECT_EQ(s.ui.terminal_width, std::nullopt);
  EXPECT_TRUE(s.settings.grid);

  // SetGrid: the file holds the nine fixed lines in order and the one size that is set. Python reads it.
  s.settings.grid = false;
  s.save_prefs();
  const std::string script = folder.app() + "/read.py";
  put_text(script,
           "import sys\n"
           "text = open(sys.argv[1], encoding='utf-8').read()\n"
           "assert text.endswith('\\n')\n"
           "for line in text.split('\\n')[:-1]:\n"
           "    key, value = line.split('=', 1)\n"
           "    print(key + ' ' + value)\n");
  // If the text does not end in a line break, the script's assert stops it before it prints, and
  // the comparison below fails.
  const std::string read = cadkernel::support::command_output("/usr/bin/python3 " + script + " " + folder.prefs());
  // Dark, Bottom and 240 come from the file loaded above and the false grid from the change just
  // made. The other lines are defaults, written out although the first file never named them.
  EXPECT_EQ(read,
            "theme Dark\nkeys Letters\nmouse Solidworks\ntrackpad Native\ngrid false\nsnap false\n"
            "badges Selection\ncolour_by_component false\nterminal Bottom\nterminal_height 240\n");
  // Only the file is in the folder: the write left no temporary file beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder.app())) names.push_back(e.path().filename());
  // A directory iterator gives its entries in no fixed order, so they are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"prefs", "read.py"}));

  // A missing file, a file that is not UTF-8 and no folder all leave the values.
  const Prefs now = s.current_prefs();
  // The byte 0xff never occurs in UTF-8. The valid line before it must not count either: the theme
  // stays Dark, so the file is refused as a whole.
  put_text(folder.prefs(), "theme=Light\n\xff\n");
  s.load_prefs();
  EXPECT_EQ(s.current_prefs(), now);
  std::filesystem::remove(folder.prefs());
  s.load_prefs();
  EXPECT_EQ(s.current_prefs(), now);
  // The file was removed above, so finding none after this save proves that nothing was written
  // without a folder.
  s.files.app_dir.reset();
  s.save_prefs();
  EXPECT_FALSE(std::filesystem::exists(folder.prefs()));
}

// Records how files are written and can refuse every write.
class PrefsWrites final : public vfs::Backend {
 public:
  explicit PrefsWrites(bool fail) : fail_(fail) {}
  // The overrides are const, so the lists they record into have to be mutable.
  mutable std::vector<std::string> plain, atomic;
  vfs::IoResult<vfs::Bytes> read(const vfs::Path& p) const override { return real_.read(p); }
  vfs::IoResult<void> write(const vfs::Path& p, const vfs::Bytes& b) const override {
    plain.push_back(p);
    return real_.write(p, b);
  }
  vfs::IoResult<void> create_dir_all(const vfs::Path& p) const override { return real_.create_dir_all(p); }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path& p) const override { return real_.read_dir(p); }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& p) const override { return real_.metadata(p); }
  vfs::IoResult<void> remove_file(const vfs::Path& p) const override { return real_.remove_file(p); }
  vfs::IoResult<void> remove_dir_all(const vfs::Path& p) const override { return real_.remove_dir_all(p); }
  vfs::IoResult<void> rename(const vfs::Path& a, const vfs::Path& b) const override { return real_.rename(a, b); }
  vfs::IoResult<void> append(const vfs::Path& p, const vfs::Bytes& b) const override { return real_.append(p, b); }
  vfs::IoResult<void> write_atomic(const vfs::Path& p, const vfs::Bytes& b) const override {
    // The path is recorded before the refusal, so a failed attempt is visible to the test as well.
    atomic.push_back(p);
    // Returns before the real backend is called, so the file on disk is not touched.
    if (fail_) return std::unexpected(vfs::IoError{vfs::IoError::Kind::WriteZero, 0, "disk full"});
    return real_.write_atomic(p, b);
  }

 private:
  bool fail_;
  vfs::Std real_;
};

TEST(ShellPrefs, TheFileIsReplacedWholeOrNotAtAll) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    PrefsFolder folder;
    put_text(folder.prefs(), "theme=Dark\n");
    folder.s.load_prefs();
    // This change makes the new text differ from the old file, so the comparison below can tell a
    // completed write from a refused one.
    folder.s.settings.snap = true;
    auto writes = std::make_shared<PrefsWrites>(fail);
    // Only the save runs through the recording backend; the folder was filled and loaded before
    // it. The test keeps its own pointer so that it can read the lists afterwards.
    vfs::with_backend(writes, [&] { folder.s.save_prefs(); });
    EXPECT_EQ(writes->atomic, std::vector<std::string>{folder.prefs()});
    EXPECT_TRUE(writes->plain.empty());
    // A failed write is silent and the old file is still whole.
    EXPECT_EQ(text_in(folder.prefs()), fail ? "theme=Dark\n" : state::prefs::text_of(folder.s.current_prefs()));
    // A refused write does not take the setting back: the window keeps the new value although the
    // file still has the old text.
    EXPECT_TRUE(folder.s.settings.snap);
  }
}

}  // namespace
