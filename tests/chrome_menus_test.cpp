// The menu model over fixture windows: the twelve menus and what the labs switch, the chrome kind and an open
// sheet leave of them; later items, the filter's shortcut and separator rules; recents, revert, exports and
// outputs; the Edit substitutions while sketching; views, styles and tabs; and the mode menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/topo/naming.hpp"
#include "ombric_part/part.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/refs.hpp"
#include "support/design_script.hpp"
#include "support/fe_files.hpp"
#include "support/part_tab.hpp"
#include "support/sketch_session.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace chrome_menus_test {
namespace {

namespace ac = tarnel_fe::state::action;
namespace menus = tarnel_fe::chrome::menus;
namespace doc = tarnel_fe::state::document;
namespace fk = ombric_part::feature;
using menus::Item;
using menus::Menu;
using Chrome = tarnel_fe::chrome::Kind;
using ombric_part::part::Part;
using tarnel_fe::state::AppState;

// The sentence a demo's disabled commands give as their reason. It is compared byte for byte, so
// the dash must stay the single character U+2014 and not become a hyphen.
constexpr std::string_view kDemo = "Demo \u2014 not on the kernel yet";

// Adds one empty sketch and then count extrudes that all refer to it, each 10.0 deep and in
// NewBody mode so that each asks for a body of its own. A count of 2 gives features named "Body 0"
// and "Body 1". Nothing is rebuilt here: a part straight from this function has features but no
// results to pick from until built() has run the rebuild.
Part part_with_extrudes(std::size_t count) {
  Part part = Part::new_();
  const auto sketch = part.add_sketch("Outline", ombric_sketch::model::Sketch{}, ombric_core::form::StandardPlane::placement(1));
  for (std::size_t i = 0; i < count; ++i) part.add("Body " + std::to_string(i), fk::FeatureKind::Extrude{sketch, {}, 10.0, fk::Mode::NewBody});
  return part;
}

// A window of tabs: kernel part designs (optionally saved in a file), demo starters, assemblies and drawings.
struct Window {
  AppState s;
  // One script is shared by the part tabs of this window and by the evaluator that built() uses,
  // so a design is rebuilt by the same scripted services that its tab is opened with.
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  cadkernel::support::TempDir tmp;

  // The operation bar is installed into the seams before any tab exists. A test that replaces a
  // seam function does so after construction, so its own function is the one in place when the
  // model is built.
  explicit Window(bool labs = true) {
    s.labs = labs;
    tarnel_fe::keys::Hooks hooks;
    tarnel_fe::opbar::install(s.seams, hooks);
    s.ui.start_card = false;
  }
  // Forms a path inside the window's temporary directory without creating anything there. A test
  // that needs the file to exist writes it itself with put_text.
  std::string file(std::string_view name) const { return (tmp.path() / name).string(); }

  // With no path the design counts as never saved, which is what the Revert and Show in Files
  // reasons depend on. The tests rely on the new tab being in front afterwards.
  doc::DocId part(std::string name, std::optional<std::string> path = std::nullopt, Part design = Part::new_()) {
    return tarnel_fe::support::add_part_tab(s, script, std::move(name), std::move(design), path);
  }
  // A part design whose features are built, so that its bodies can be picked.
  doc::DocId built(std::string name, std::size_t bodies) {
    Part design = part_with_extrudes(bodies);
    // Fills the results that face_of later reads. Without this step the design would have extrudes
    // but no bodies, and a pick on one could not be formed.
    design.rebuild_with({}, tarnel_fe::testing::design_services(script).evaluate);
    // Empties the undo history before the design goes into its tab, so the window starts with
    // nothing to undo.
    design.undo.clear();
    return part(std::move(name), std::nullopt, std::move(design));
  }
  // Appends the document and makes it the front one. The front is an index, so it can be set only
  // after the push: with two tabs already open the new one is index 2. The id is returned by value
  // because a reference into the tab vector would not survive later additions.
  doc::DocId tab(std::string name, tarnel_fe::model::ModelKind kind) {
    s.tabs.push_back(doc::Document::new_(std::move(name),
                                         tarnel_fe::model::Model::new_(kind, {}, {}, tarnel_fe::model::build_nothing)));
    s.front = s.tabs.size() - 1;
    return s.tabs.back().id;
  }
  // A demo has the same model kind as a design. What sets it apart is its id in demo_documents, so
  // both steps are needed.
  doc::DocId demo(std::string name) {
    const auto id = tab(std::move(name), tarnel_fe::model::ModelKind::Design);
    s.demo_documents.insert(id);
    return id;
  }
  // The id is entered with a null pointer, so the window has an entry for the assembly but no
  // loaded content behind it. Code reached from these tests must cope with the null value.
  doc::DocId assembly(std::string name) {
    const auto id = tab(std::move(name), tarnel_fe::model::ModelKind::Assembly);
    s.assemblies[id] = nullptr;
    return id;
  }
  // The model kind is all that marks a drawing here; unlike demo() and assembly(), no further
  // table is filled.
  doc::DocId drawing(std::string name) { return tab(std::move(name), tarnel_fe::model::ModelKind::Drawing); }
  // The reference points into the tab vector, so adding a tab may invalidate it. Call this again
  // after opening one. It needs at least one tab.
  doc::Document& front() { return s.tabs[s.front]; }
  // A face of the body of the front design's last build.
  doc::Item face_of(std::size_t body) const {
    // The front tab must be a design that has been rebuilt, as built() leaves it. A window without
    // one has no results to take the last of, and the pointer is not checked here.
    const Part& p = tarnel_fe::state::design::design(s)->part();
    // The last result holds the bodies as they stand after all the features. The call to at()
    // throws for a body index beyond them, so a wrong number fails the test instead of reading
    // past the end.
    const auto& solid = p.results.back().bodies->at(body);
    // The reference is made against the last feature, whichever body is asked for. In a design of
    // two extrudes, face_of(0) and face_of(1) both carry the id of the second extrude.
    const std::uint64_t feature = p.results.back().feature_id;
    // The face is named by three things: the feature, the face's tag with that feature's salt
    // taken out, and the centre of the face. The id used for unsalting must be the id stored in
    // the reference, which is why both come from the same variable.
    fk::FaceRef ref{feature, cadkernel::topo::naming::unsalted_tag(solid.faces[0].tag, feature),
                    ombric_part::refs::face_centre(solid, 0)};
    return doc::Item{doc::Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{ref}}}};
  }
  // A sketch open on the Top plane of the front design.
  void sketching() {
    // The mode and the session go together: the mode says the tab is sketching, and the session,
    // found by the tab's id, is the sketch it works on. A session already stored under that id is
    // kept, since emplace does not replace.
    front().mode = doc::Mode::Sketch;
    s.sketches.sessions.emplace(front().id, tarnel_fe::support::blank_session());
  }

  // Builds a fresh model from the state at the moment of the call and returns it by value.
  // Pointers got from menu() or command() point into that value, so a test that keeps one must
  // first store the model in a local. Using the pointer within the same statement is fine, because
  // the temporary lives until the statement ends.
  std::vector<Menu> model(Chrome chrome = Chrome::Native) const { return menus::model_for(s, chrome); }
};

// Copies the titles in menu order, so one comparison checks presence, order and absence together.
std::vector<std::string> titles(const std::vector<Menu>& model) {
  std::vector<std::string> out;
  for (const auto& m : model) out.emplace_back(m.title);
  return out;
}

// Returns a pointer into the given model, or null when no menu has the title. The pointer is valid
// only as long as that model.
const Menu* menu(const std::vector<Menu>& model, std::string_view title) {
  const auto it = std::ranges::find(model, title, &Menu::title);
  return it == model.end() ? nullptr : &*it;
}

// Commands and native items give their own label. What is left is a separator, shown as a dash so
// that expected lists can state where the separators stand.
std::string label_of(const Item& item) {
  if (const auto* c = item.as_command()) return c->label;
  if (const auto* n = item.as_native()) return std::string(n->label);
  return "—";
}

// Keeps one entry for each item, separators included, so an index into this list is also the index
// into the items.
std::vector<std::string> labels(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(label_of(i));
  return out;
}

// The command of that label in the menu; none when it is not there.
const Item::Command* command(const std::vector<Menu>& model, std::string_view title, std::string_view label) {
  // A missing menu and a missing label both end in null, so a null result does not tell which was
  // absent. Native items are passed over even when their label matches: a native "Copy" is not
  // found here, though has_label() would find it.
  const Menu* m = menu(model, title);
  if (m == nullptr) return nullptr;
  for (const auto& i : m->items) {
    if (const auto* c = i.as_command(); c != nullptr && c->label == label) return c;
  }
  return nullptr;
}

// Looks through all menus and all kinds of item. That makes it the stronger check for absence:
// false means that the label is nowhere in the model, whether as a command or as a native entry.
bool has_label(const std::vector<Menu>& model, std::string_view label) {
  for (const auto& m : model) {
    for (const auto& i : m.items) {
      if (label_of(i) == label) return true;
    }
  }
  return false;
}

// What every built model keeps: no empty menu; separators never first, last or twice in a row; a command is
// enabled exactly when it has no reason (a drawing sheet's camera entries and an open sheet aside).
void check_shape(const std::vector<Menu>& model, bool sheet_open, bool drawing) {
  for (const auto& m : model) {
    // Ends the check before front() and back() are called on an empty list, which would be
    // undefined. It returns from this function only, so the calling test carries on.
    ASSERT_FALSE(m.items.empty()) << m.title;
    EXPECT_FALSE(m.items.front().is_separator()) << m.title;
    EXPECT_FALSE(m.items.back().is_separator()) << m.title;
    // Starts at 1 because each item is compared with the one before it. A menu of one item has no
    // pair to compare.
    for (std::size_t i = 1; i < m.items.size(); ++i) {
      EXPECT_FALSE(m.items[i].is_separator() && m.items[i - 1].is_separator()) << m.title << " " << i;
    }
    for (const auto& item : m.items) {
      const auto* c = item.as_command();
      if (c == nullptr) continue;
      // An open sheet turns commands off without giving them a new reason, so the rule that ties
      // enabled to a missing reason cannot hold and is replaced by a plain check that the command
      // is off.
      if (sheet_open) {
        EXPECT_FALSE(c->enabled) << c->label;
      } else if (!(drawing && !c->enabled && !c->reason)) {
        // For a drawing only the pair "disabled, no reason" is let through. An enabled command
        // that still carries a reason is compared as usual and fails, in a drawing as well.
        EXPECT_EQ(c->enabled, !c->reason.has_value()) << m.title << " · " << c->label;
      }
    }
  }
}

// ---- the menus and the filter ----

TEST(MenuModel, TwelveMenusInOrderAndWhatTheLabsSwitchLeavesOut) {
  const std::vector<std::string> all = {"OMBRIC", "File",   "Edit",   "View",   "Sketch", "Model",
                                        "Assembly", "Drawing", "Inspect", "Review", "Window", "Help"};
  struct Case {
    const char* name;
    bool labs;
    int front;  // 0 part design, 1 assembly, 2 demo, 3 drawing
    std::vector<std::string> want;
  };
  // With the labs on the list does not depend on the front tab. With them off a part loses
  // Assembly and Drawing; an assembly loses Sketch, Drawing, Inspect and Review; a demo loses
  // Model, Assembly, Drawing, Inspect and Review. The order of the remaining menus stays the same.
  const std::vector<Case> cases = {
      {"labs on, part", true, 0, all},
      {"labs on, assembly", true, 1, all},
      {"labs on, demo", true, 2, all},
      {"labs off, part", false, 0, {"OMBRIC", "File", "Edit", "View", "Sketch", "Model", "Inspect", "Review", "Window", "Help"}},
      {"labs off, assembly", false, 1, {"OMBRIC", "File", "Edit", "View", "Model", "Assembly", "Window", "Help"}},
      {"labs off, demo", false, 2, {"OMBRIC", "File", "Edit", "View", "Sketch", "Window", "Help"}},
  };
  for (const auto& c : cases) {
    for (const Chrome chrome : {Chrome::Native, Chrome::InWindow}) {
      Window w(c.labs);
      // The part is opened in each case and the other tab goes on top of it, so the expected lists
      // show that the front tab decides and not merely what is open somewhere in the window.
      w.part("Bracket");
      if (c.front == 1) w.assembly("Assembly");
      if (c.front == 2) w.demo("Planter shelf");
      if (c.front == 3) w.drawing("Motor mount drawing");
      const auto model = w.model(chrome);
      EXPECT_EQ(titles(model), c.want) << c.name << " kind " << int(chrome);
      check_shape(model, false, false);
    }
  }
}

TEST(MenuModel, WithTheLabsSwitchOffNothingLaterIsShown) {
  // Whatever is in front, no command left carries a later-build sentence, and the unfinished-feature action,
  // terminal actions and navigator pages are gone.
  for (int front = 0; front < 4; ++front) {
    Window w(false);
    w.part("Bracket");
    if (front == 1) w.assembly("Assembly");
    if (front == 2) w.demo("Planter shelf");
    // A design with two built bodies brings in the entries that depend on there being parts, which
    // the empty "Bracket" cannot show.
    if (front == 3) w.built("Box", 2);
    for (const Chrome chrome : {Chrome::Native, Chrome::InWindow}) {
      for (const auto& m : w.model(chrome)) {
        for (const auto& item : m.items) {
          const auto* c = item.as_command();
          if (c == nullptr) continue;
          // The reason is tested before it is read. The one in the message is also safe to read,
          // because the message is put together only when the expectation fails, and it fails only
          // if there is a reason.
          EXPECT_FALSE(c->reason && tarnel_fe::state::labs::is_later(*c->reason)) << c->label << ": " << *c->reason;
          // The kind of action is checked apart from the reason, so an unfinished entry cannot
          // slip through by having no reason or a differently worded one.
          EXPECT_FALSE(ac::holds_alternative<ac::NotYet>(c->action)) << c->label;
          EXPECT_FALSE(ac::holds_alternative<ac::Terminal>(c->action)) << c->label;
          EXPECT_FALSE(ac::holds_alternative<ac::SetNavSegment>(c->action)) << c->label;
          EXPECT_NE(c->label, "Ask the Agent\u2026");
        }
      }
    }
  }
}

TEST(MenuModel, ADemoInFrontIsDisabledWithTheLabsOnAndLeftOutWithThemOff) {
  // The File entries that act on the front design. The same list is used twice: these must be
  // present but disabled with the labs on, and absent with them off.
  const std::vector<std::string> front_design = {"Save",   "Save As\u2026",      "Save a Copy\u2026", "Revert to Saved",
                                                 "Rename\u2026", "Show in Files", "Document Properties\u2026",
                                                 "Import\u2026", "Export STEP\u2026", "Export 3MF\u2026",
                                                 "Export STL\u2026", "Export OBJ\u2026"};
  Window on(true);
  on.demo("Planter shelf");
  const auto shown = on.model(Chrome::InWindow);
  for (const auto& label : front_design) {
    const auto* c = command(shown, "File", label);
    // Stops the test on a missing label, since the next lines read through the pointer.
    ASSERT_NE(c, nullptr) << label;
    EXPECT_FALSE(c->enabled) << label;
    EXPECT_EQ(c->reason, kDemo) << label;
  }
  const Menu* inspect = menu(shown, "Inspect");
  ASSERT_NE(inspect, nullptr);
  // Seven tools and no separators. The line after this relies on it, because it reads each item as
  // a command without a null check.
  EXPECT_EQ(inspect->items.size(), 7u);
  for (const auto& item : inspect->items) EXPECT_EQ(item.as_command()->reason, kDemo);
  EXPECT_EQ(command(shown, "Model", "Rebuild")->reason, kDemo);

  Window off(false);
  off.demo("Planter shelf");
  const auto left = off.model(Chrome::InWindow);
  for (const auto& label : front_design) EXPECT_FALSE(has_label(left, label)) << label;
  // These menus go altogether: once all their entries are filtered out there is nothing left to
  // show, and an empty menu is not kept.
  EXPECT_EQ(menu(left, "Inspect"), nullptr);
  EXPECT_EQ(menu(left, "Review"), nullptr);
  EXPECT_EQ(menu(left, "Model"), nullptr);
  // What does not hang on the design stays.
  EXPECT_NE(command(left, "File", "New Design"), nullptr);
  // In the window About is the last Help entry, behind the licences. The dash stands for the one
  // separator left after filtering.
  EXPECT_EQ(labels(menu(left, "Help")->items), (std::vector<std::string>{"Keys for This Mode", "—", "Third-party Licences", "About OMBRIC"}));
}

TEST(MenuModel, LaterItemsKeepTheirLabelAndLoseEveryEllipsisInTheirReason) {
  struct Case {
    std::string_view label;
    std::optional<std::string_view> shortcut;
    std::string reason;
  };
  // The third row has two ellipsis characters and loses both in the reason, so "Twice……" becomes
  // "Twice is coming in a later build". The last row has three ASCII full stops, which are not
  // that character and therefore stay.
  const Case cases[] = {
      {"Compare\u2026", std::nullopt, "Compare is coming in a later build"},
      {"Make Drawing", std::nullopt, "Make Drawing is coming in a later build"},
      {"Twice\u2026\u2026", "\u2325\u2318R", "Twice is coming in a later build"},
      {"Dots...", std::nullopt, "Dots... is coming in a later build"},
  };
  for (const auto& c : cases) {
    const Item item = menus::later(c.label, c.shortcut);
    const auto* cmd = item.as_command();
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->label, c.label);
    EXPECT_EQ(cmd->reason, c.reason);
    EXPECT_EQ(cmd->shortcut, c.shortcut);
    EXPECT_FALSE(cmd->enabled);
    EXPECT_FALSE(cmd->ticked);
    // The action keeps the label as it was given, with its ellipses; they are dropped only when
    // the sentence is made.
    EXPECT_EQ(cmd->action, ac::Action{ac::NotYet{c.label}});
    // Its reason is what the unfinished-feature action itself says.
    EXPECT_EQ(tarnel_fe::state::refusal_words(cmd->action), c.reason);
  }
}

TEST(MenuModel, SeparatorsAreCleanedUpAndNativesFollowTheChromeKind) {
  Window w(true);
  w.part("Bracket");
  const auto a = Item::command("A", std::nullopt, ac::Fit{});
  const auto b = Item::command("B", std::nullopt, ac::Fit{});
  const auto sep = Item::separator();
  // The leading and trailing separators go and the doubled one in the middle becomes one, so six
  // items come out as three.
  EXPECT_EQ(menus::shown_items(w.s, Chrome::Native, {sep, a, sep, sep, b, sep}), (std::vector<Item>{a, sep, b}));
  // With nothing but separators the result is empty, which is what lets a whole menu disappear.
  EXPECT_TRUE(menus::shown_items(w.s, Chrome::Native, {sep, sep}).empty());

  // Quit and Copy stand for the two sorts of native entry: one that has no place in a menu drawn
  // inside the window, and one that the window still offers.
  const std::vector<Item> natives = {Item::native("Quit OMBRIC", "\u2318Q", menus::NativeRole::Quit), sep,
                                     Item::native("Copy", "\u2318C", menus::NativeRole::Copy)};
  EXPECT_EQ(menus::shown_items(w.s, Chrome::Native, natives), natives);
  EXPECT_EQ(menus::shown_items(w.s, Chrome::Painted, natives), natives);
  // Quit is dropped for this chrome kind, which leaves the separator in front. The clean-up must
  // therefore come after the filtering, or the list would start with a separator.
  EXPECT_EQ(labels(menus::shown_items(w.s, Chrome::InWindow, natives)), (std::vector<std::string>{"Copy"}));
  w.s.labs = false;
  // With the labs off Copy goes from the window's menu too, so the list is empty. The native bar
  // in the next check still has all three items: the switch does not touch native entries there.
  EXPECT_TRUE(menus::shown_items(w.s, Chrome::InWindow, natives).empty());
  EXPECT_EQ(menus::shown_items(w.s, Chrome::Native, natives), natives);
}

TEST(MenuModel, AShortcutOnTheBarAndInTheChordTableIsTheBars) {
  // The 3D sketch's bar has N (Spline), which the chord table binds to Normal To; F is bound but not on it, and
  // the Sketch menu's L is on it but not bound.
  Window w(true);
  w.part("Bracket");
  // The 3D sketch is set up in two parts, the armed command with its name and the session stored
  // under the tab's id.
  w.front().armed = doc::Armed{};
  w.front().armed->command = "3D Sketch";
  w.s.sketches.three.emplace(w.front().id, tarnel_fe::support::blank_sketch3());
  const auto model = w.model();
  // The command must still be there, since the pointer is read. It is the shortcut alone that is
  // given up, so that N does not promise two things at once.
  EXPECT_EQ(command(model, "View", "Normal To")->shortcut, std::nullopt);
  EXPECT_EQ(command(model, "View", "Fit")->shortcut, "F");
  EXPECT_EQ(command(model, "Sketch", "Line")->shortcut, "L");
  // Without that bar the menu keeps N.
  w.front().armed.reset();
  // The session is still stored at this point. Clearing the armed command is enough to take the
  // bar away and give the shortcut back to the menu.
  EXPECT_EQ(command(w.model(), "View", "Normal To")->shortcut, "N");
}

TEST(MenuModel, AnOpenSheetDisablesEveryCommandAndKeepsItsReason) {
  Window w(true);
  w.part("Bracket");
  const auto before = w.model();
  // A sheet with default values will do; the test depends on one being open and not on which.
  w.s.files.sheet = tarnel_fe::state::files::Sheet{};
  const auto during = w.model();
  check_shape(during, true, false);
  // The loops below index both models by the same positions, so equal titles here and equal item
  // counts inside the loop must be settled first.
  ASSERT_EQ(titles(during), titles(before));
  for (std::size_t m = 0; m < during.size(); ++m) {
    ASSERT_EQ(during[m].items.size(), before[m].items.size());
    for (std::size_t i = 0; i < during[m].items.size(); ++i) {
      if (const auto* c = during[m].items[i].as_command()) {
        // A command that was enabled before has no reason, and it must still have none now that it
        // is disabled. This is the case that check_shape sets apart for an open sheet.
        EXPECT_EQ(c->reason, before[m].items[i].as_command()->reason) << c->label;
      } else {
        EXPECT_EQ(during[m].items[i], before[m].items[i]);
      }
    }
  }
}

// ---- application, File and Edit ----

TEST(FileMenu, OpenRecentListsEightNewestAndTicksAnOpenFileOnce) {
  Window w(true);
  const std::string open = w.file("gears.part");
  w.part("gears", open);
  // Puts another design in front, so the tick on gears shows that the file is open in some tab and
  // not that it is the front one.
  w.part("Bracket");
  // Nine designs here and the open file inserted below make ten recents, two more than the menu
  // lists.
  for (int i = 0; i < 9; ++i) w.s.files.recent.push_back(w.file("design" + std::to_string(i) + ".part"));
  // The open file, spelt with a doubled slash, is the third newest.
  w.s.files.recent.insert(w.s.files.recent.begin() + 2, w.tmp.path().string() + "//gears.part");
  const auto file_model = w.model();
  const Menu* file = menu(file_model, "File");
  // The pointers lead into file_model, which is why that model is kept in a local until the checks
  // are done.
  std::vector<const Item::Command*> recent;
  for (const auto& item : file->items) {
    const auto* c = item.as_command();
    if (c != nullptr && c->label.starts_with("Open Recent")) recent.push_back(c);
  }
  // Eight of the ten files and the entry that clears the list, which comes last.
  ASSERT_EQ(recent.size(), 9u);
  EXPECT_EQ(recent.back()->label, "Open Recent \u00b7 Clear Menu");
  EXPECT_EQ(recent.back()->action, ac::Action{ac::File{tarnel_fe::state::files::act::ClearRecent{}}});
  int ticked = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const auto& path = w.s.files.recent[i];
    EXPECT_EQ(recent[i]->label, "Open Recent \u00b7 " + tarnel_fe::state::files::recent_label(w.s, path));
    // The action carries the path as the recents list spells it. For the third entry that is the
    // one with the doubled slash, although the tick has recognised it as the same file as the open
    // tab.
    EXPECT_EQ(recent[i]->action, ac::Action{ac::File{tarnel_fe::state::files::act::OpenFile{path}}});
    EXPECT_TRUE(recent[i]->enabled);
    ticked += recent[i]->ticked ? 1 : 0;
    EXPECT_EQ(recent[i]->ticked, i == 2);
  }
  EXPECT_EQ(ticked, 1);

  w.s.files.recent.clear();
  const auto none_model = w.model();
  const auto* none = command(none_model, "File", "Open Recent \u00b7 none yet");
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->enabled);
  EXPECT_EQ(none->reason, "The designs you open and save are listed here");
  // The placeholder is disabled but still holds an action, the ordinary Open.
  EXPECT_EQ(none->action, ac::Action{ac::File{tarnel_fe::state::files::act::Open{}}});
}

TEST(FileMenu, RevertSaysWhyThereIsNothingToGoBackTo) {
  Window w(true);
  w.part("Untitled");
  // The reason starts with the tab's name and points to the save shortcut. Show in Files gives the
  // same sentence, since both need a file to go to.
  EXPECT_EQ(command(w.model(), "File", "Revert to Saved")->reason, "Untitled has never been saved \u00b7 \u2318S asks where");
  EXPECT_EQ(command(w.model(), "File", "Show in Files")->reason, "Untitled has never been saved \u00b7 \u2318S asks where");
  const std::string path = w.file("gears.part");
  const auto id = w.part("gears", path);
  // Having a path is not enough for Revert: the design must also differ from what was saved. Show
  // in Files needs the path alone and is enabled at this stage.
  EXPECT_EQ(command(w.model(), "File", "Revert to Saved")->reason, "\"gears\" has no changes since it was saved");
  const auto reveal_model = w.model();
  const auto* reveal = command(reveal_model, "File", "Show in Files");
  EXPECT_TRUE(reveal->enabled);
  EXPECT_EQ(reveal->action, ac::Action{ac::File{tarnel_fe::state::files::act::Reveal{path}}});
  // The save record is looked up by the tab's id. Setting its edited flag is all that Revert needs
  // to become available; the design itself is left unchanged.
  w.s.files.saved[id].edited = true;
  const auto revert_model = w.model();
  const auto* revert = command(revert_model, "File", "Revert to Saved");
  EXPECT_TRUE(revert->enabled);
  EXPECT_EQ(revert->reason, std::nullopt);
}

TEST(FileMenu, KeptDesignsAreOfferedWhileOneWasNeverSavedElsewhere) {
  Window w(true);
  w.part("Bracket");
  const std::string docs = w.file("docs");
  tarnel_fe::support::put_text(docs + "/Bracket.part", Part::new_().text(true));
  w.s.files.documents_dir = docs;
  constexpr std::string_view kKept = "Designs Kept on This Computer\u2026";
  // A design in the documents folder does not bring up the entry on its own. It appears once
  // keep_designs is set as well, as the next lines show.
  EXPECT_FALSE(has_label(w.model(Chrome::InWindow), kKept));
  w.s.files.keep_designs = true;
  const auto model = w.model(Chrome::InWindow);
  const auto* kept = command(model, "File", kKept);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->action, ac::Action{ac::File{tarnel_fe::state::files::act::NewFromExample{}}});
  // Saved somewhere else as well: nothing to offer.
  w.s.files.kept.designs["Bracket"] = w.file("elsewhere/Bracket.part");
  // The record is found by the design's name without its extension. No file is written at the path
  // given there, so the recorded place is enough to withdraw the offer.
  EXPECT_FALSE(has_label(w.model(Chrome::InWindow), kKept));
}

TEST(FileMenu, AnAssemblyEnablesSaveImportAndSavingWithParts) {
  Window w(true);
  w.assembly("Assembly");
  const auto model = w.model();
  for (const auto* label : {"Save", "Import\u2026", "Save a Copy with Parts\u2026"}) {
    EXPECT_TRUE(command(model, "File", label)->enabled) << label;
  }
  // The two reasons are worded differently: the File entry has the bare sentence, while Rebuild
  // puts its own name in front of it.
  EXPECT_EQ(command(model, "File", "Save As\u2026")->reason, "Comes in a later build");
  EXPECT_EQ(command(model, "Model", "Rebuild")->reason, "Rebuild \u00b7 Comes in a later build");
  // A part design in front: no assembly to save with its parts.
  w.part("Bracket");
  EXPECT_EQ(command(w.model(), "File", "Save a Copy with Parts\u2026")->reason, "Needs an assembly in front");
  // With the labs off the assembly's sketch exports and its Rebuild are left out.
  Window off(false);
  off.assembly("Assembly");
  const auto left = off.model();
  EXPECT_FALSE(has_label(left, "Export Sketch DXF\u2026"));
  EXPECT_FALSE(has_label(left, "Rebuild"));
  // Save works for an assembly, so it survives the filter that removes the entries still waiting
  // for a later build.
  EXPECT_NE(command(left, "File", "Save"), nullptr);
}

TEST(FileMenu, OnePartExportsNameThePartAllThePicksLieOn) {
  Window w(true);
  // Two bodies are needed to tell picks on a single part from picks spread over two.
  w.built("Box", 2);
  // Nothing picked: the palette's list, the design having parts.
  const auto one_model = w.model();
  auto one = command(one_model, "File", "Export One Part\u2026");
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one->enabled);
  EXPECT_EQ(one->action, ac::Action{ac::OpenList{tarnel_fe::state::ui::PaletteList::ExportPart}});
  // Two picks of the same face still lie on one part, so the count of picks must not matter, only
  // the part they belong to.
  w.front().selection = {w.face_of(1), w.face_of(1)};
  const auto model = w.model();
  // The expected name comes from the navigator's own lookup, so the test does not depend on how
  // bodies are named. The lookup has a value here because both picks lie on body 1.
  const auto name = tarnel_fe::navigator::design::one_part(w.s)->second;
  int found = 0;
  for (const auto* format : {"STEP", "3MF", "STL", "OBJ"}) {
    const auto* c = command(model, "File", "Export '" + name + "' as " + format + "\u2026");
    ASSERT_NE(c, nullptr) << format;
    EXPECT_TRUE(c->enabled);
    ++found;
  }
  EXPECT_EQ(found, 4);
  // The four named exports take the place of the general entry; the two forms are not shown
  // together. Picks on bodies 0 and 1 bring the general one back.
  EXPECT_EQ(command(model, "File", "Export One Part\u2026"), nullptr);
  // Picks on two parts.
  w.front().selection = {w.face_of(0), w.face_of(1)};
  EXPECT_NE(command(w.model(), "File", "Export One Part\u2026"), nullptr);
  // A design without parts.
  w.part("Empty");
  EXPECT_EQ(command(w.model(), "File", "Export One Part\u2026")->reason,
            "The design has no parts to export \u00b7 make one first");
}

TEST(FileMenu, OutputsOfTheFrontDesignOfferAnUpdateWhenOutOfDate) {
  Window w(true);
  const auto id = w.part("gears", w.file("gears.part"));
  const std::string printed = w.file("out/gears.3mf"), stepped = w.file("out/gears.step");
  // Both output files are really written, because the menu entries are for files that exist in the
  // expected place.
  tarnel_fe::support::put_text(printed, "x");
  tarnel_fe::support::put_text(stepped, "x");
  const std::uint64_t key = tarnel_fe::state::design::design(w.s)->part().content_key();
  // Each output remembers the content key of the design it was made from. The first has the
  // present key and counts as up to date; the second has a key one higher, so it no longer matches
  // and is offered for an update.
  w.s.files.saved[id].outputs = {{"3mf", printed, key}, {"step", stepped, key + 1}};
  const auto model = w.model();
  const std::string place = tarnel_fe::state::files::file_place(w.s, printed);
  const auto* fresh = command(model, "File", "gears.3mf \u00b7 up to date \u00b7 " + place);
  ASSERT_NE(fresh, nullptr);
  // An output that is up to date is listed with a reason, so it can be seen but not run.
  EXPECT_EQ(fresh->reason, "gears.3mf is up to date");
  const auto* stale = command(model, "File", "Update gears.step \u00b7 " + place);
  ASSERT_NE(stale, nullptr);
  EXPECT_TRUE(stale->enabled);
  // The action names the design by its tab id and the output by its kind, not by its path. It is
  // built as a separate variable to keep the comparison readable.
  const ac::Action make = ac::Nav{tarnel_fe::navigator::actions::NavAction::MakeOutput{id, tarnel_fe::state::files::OutputKind::Step}};
  EXPECT_EQ(stale->action, make);
  // Another tab in front lists none of them.
  w.part("Bracket");
  EXPECT_FALSE(has_label(w.model(), "Update gears.step \u00b7 " + place));
}

TEST(EditMenu, UndoLabelsDeleteAndStop) {
  Window w(true);
  w.built("Box", 1);
  const auto model = w.model();
  // The native bar is used here, so Cut, Copy and Paste are among the native items. The labels are
  // compared with the separators in place.
  EXPECT_EQ(labels(menu(model, "Edit")->items),
            (std::vector<std::string>{"Undo", "Redo", "—", "Cut", "Copy", "Paste", "Delete", "Select All", "—",
                                      "Filter Tree", "Search Commands\u2026", "Send to Agent", "Stop"}));
  EXPECT_EQ(command(model, "Edit", "Delete")->reason, "Pick a feature, a part or a sketch to delete");
  EXPECT_EQ(command(model, "Edit", "Stop")->reason, "Nothing is running");
  // Selects the last feature by its id, which is enough to enable Delete.
  w.front().selection = {doc::Item{doc::Item::Feature{tarnel_fe::state::design::design(w.s)->part().state.features.back().id}}};
  EXPECT_TRUE(command(w.model(), "Edit", "Delete")->enabled);
  w.front().armed = doc::Armed{};
  w.front().armed->command = "Fillet";
  // The feature is still selected, so this shows the order of the checks: a running command is
  // reported before the selection is looked at.
  EXPECT_EQ(command(w.model(), "Edit", "Delete")->reason, "Finish Fillet first");
  w.s.job = tarnel_fe::state::job::Job::demo(0);
  EXPECT_TRUE(command(w.model(), "Edit", "Stop")->enabled);
}

TEST(EditMenu, WhileSketchingTheMenusInTheWindowRunTheSketchsOwnEdits) {
  Window w(true);
  w.part("Bracket");
  w.sketching();
  // Sketch mode's rows for a sketch with nothing picked and curves drawn.
  w.s.seams.sketch.sketch_edit_rows = [](const AppState&) {
    // Each row is a key and the reason against it, and no value means that the edit can run.
    // "Select all" is the row's own spelling and differs from the menu's "Select All" in one
    // letter.
    return std::optional<std::vector<tarnel_fe::state::EditRow>>({{"Cut", "Pick the curves first"},
                                                                  {"Copy", "Pick the curves first"},
                                                                  {"Paste", "Copy curves first (\u2318C)"},
                                                                  {"Delete", "Pick what to delete first"},
                                                                  {"Select all", std::nullopt}});
  };
  const auto inside = w.model(Chrome::InWindow);
  const auto* cut = command(inside, "Edit", "Cut");
  ASSERT_NE(cut, nullptr);
  EXPECT_FALSE(cut->enabled);
  EXPECT_EQ(cut->reason, "Pick the curves first");
  // The shortcut is taken over from the item that the sketch's edit replaces, since a row has
  // none.
  EXPECT_EQ(cut->shortcut, "\u2318X");
  EXPECT_EQ(cut->action, ac::Action{ac::SketchEdit{"Cut"}});
  EXPECT_EQ(command(inside, "Edit", "Delete")->reason, "Pick what to delete first");
  const auto* all = command(inside, "Edit", "Select All");
  EXPECT_TRUE(all->enabled);
  // The label shown is the menu's, but the action carries the row's key, because that is the name
  // by which the sketch knows the edit.
  EXPECT_EQ(all->action, ac::Action{ac::SketchEdit{"Select all"}});
  // The native menu bar keeps the operating system's own edits.
  const auto native_model = w.model();
  const Menu* native = menu(native_model, "Edit");
  // Index 3 is Cut, after Undo, Redo and a separator. It is still native although the sketch
  // offers rows, so the substitution belongs to the menus drawn in the window.
  EXPECT_NE(native->items[3].as_native(), nullptr);
  EXPECT_EQ(native->items[3].as_native()->role, menus::NativeRole::Cut);
}

TEST(EditMenu, EditItemTakesTheRowOfItsKeyOnly) {
  const std::vector<tarnel_fe::state::EditRow> rows = {{"Cut", "Pick the curves first"}, {"Paste", std::nullopt}};
  const Item native = Item::native("Cut", "\u2318X", menus::NativeRole::Cut);
  const Item copy = Item::native("Copy", "\u2318C", menus::NativeRole::Copy);
  // Without rows, and likewise without a row for the key, the item comes back unchanged.
  EXPECT_EQ(menus::edit_item({}, "Cut", native), native);
  EXPECT_EQ(menus::edit_item(rows, "Copy", copy), copy);
  // Exact bytes: "cut" is not "Cut".
  EXPECT_EQ(menus::edit_item(rows, "cut", native), native);
  const Item cut = menus::edit_item(rows, "Cut", native);
  // The result is a mixture: label and shortcut from the item given, reason from the row, and an
  // action that carries the key.
  EXPECT_EQ(cut, Item::command("Cut", "Pick the curves first", ac::SketchEdit{"Cut"}, "\u2318X"));
  // This item starts with a reason and an action of its own. Both must be replaced: the row for
  // "Paste" has no reason, so "old" disappears and the command becomes enabled.
  const Item paste = menus::edit_item(rows, "Paste", Item::command("Paste it", "old", ac::Fit{}, "\u2318V"));
  EXPECT_EQ(paste, Item::command("Paste it", std::nullopt, ac::SketchEdit{"Paste"}, "\u2318V"));
}

TEST(AppMenu, InTheWindowOnlyTheApplicationsOwnEntriesStay) {
  Window w(true);
  w.part("Bracket");
  const auto inside = w.model(Chrome::InWindow);
  // Entries that belong to the operating system or its window handling. They are searched for in
  // all the menus, so moving one elsewhere would be noticed as well.
  for (const auto* gone : {"Hide OMBRIC", "Hide Others", "Quit OMBRIC", "Minimize", "Zoom", "Function-Key Slots"}) {
    EXPECT_FALSE(has_label(inside, gone)) << gone;
  }
  EXPECT_EQ(labels(menu(inside, "OMBRIC")->items), (std::vector<std::string>{"About OMBRIC", "—", "Settings\u2026"}));
  EXPECT_EQ(label_of(menu(inside, "Help")->items.back()), "About OMBRIC");
  EXPECT_NE(command(inside, "File", "Rename\u2026"), nullptr);
  EXPECT_NE(command(inside, "File", "Show in Files"), nullptr);
  // The native menu bar has them all, and About only in the application menu.
  const auto native = w.model();
  for (const auto* there : {"Hide OMBRIC", "Hide Others", "Quit OMBRIC", "Minimize", "Zoom", "Function-Key Slots"}) {
    EXPECT_TRUE(has_label(native, there)) << there;
  }
  // With About in the native application menu, Help ends with the licences. In the window it ends
  // with About, as checked above.
  EXPECT_EQ(label_of(menu(native, "Help")->items.back()), "Third-party Licences");
}

// ---- View and Window ----

TEST(ViewMenu, ADrawingSheetHasNoCameraButFitsAndZooms) {
  Window w(true);
  w.drawing("Motor mount drawing");
  const auto model = w.model();
  // The last argument allows for the camera entries, which a drawing leaves disabled without a
  // reason.
  check_shape(model, false, true);
  for (const auto* off : {"Normal To", "Front", "Back", "Left", "Right", "Top", "Bottom", "Isometric", "Home View",
                          "Shaded with edges", "Shaded", "Hidden Lines Removed", "Wireframe"}) {
    const auto* c = command(model, "View", off);
    ASSERT_NE(c, nullptr) << off;
    EXPECT_FALSE(c->enabled) << off;
  }
  for (const auto* on : {"Fit", "Zoom In", "Zoom Out"}) EXPECT_TRUE(command(model, "View", on)->enabled) << on;
  EXPECT_EQ(command(model, "View", "Zoom In")->action,
            ac::Action{ac::View{tarnel_fe::viewport::nav::ViewRequest{tarnel_fe::viewport::nav::ViewRequest::Zoom{1.25f}}}});
  // A disabled entry still has its full action, so being off is a matter of the enabled flag
  // alone.
  EXPECT_EQ(command(model, "View", "Isometric")->action,
            ac::Action{ac::View{tarnel_fe::viewport::nav::ViewRequest{
                tarnel_fe::viewport::nav::ViewRequest::Standard{tarnel_fe::viewport::nav::StandardView::Isometric}}}});
}

TEST(ViewMenu, ExactlyOneStyleAndOneBadgeChoiceAreTickedAndLabelsFollowTheWindow) {
  Window w(true);
  w.part("Bracket");
  // The state is set so that each entry has something to show: the style and badge choice decide
  // the ticks, and the three flags decide whether a label says Show, Hide or Exit.
  w.front().camera.style = tarnel_fe::viewport::nav::DisplayStyle::HiddenLines;
  w.s.settings.badges = tarnel_fe::state::prefs::Badges::Never;
  w.s.ui.toolbar_shown = false;
  w.s.ui.terminal_open = true;
  w.s.ui.full_screen = true;
  const auto view_model = w.model();
  const Menu* view = menu(view_model, "View");
  std::vector<std::string> ticked;
  for (const auto& item : view->items) {
    if (const auto* c = item.as_command(); c != nullptr && c->ticked) ticked.push_back(c->label);
  }
  // "Model" is ticked as well, apart from the style and the badge choice. Other styles or badge
  // settings with a tick would make this list longer and fail.
  EXPECT_EQ(ticked, (std::vector<std::string>{"Model", "Hidden Lines Removed", "Motion Badges: Never"}));
  const auto labelled = labels(view->items);
  EXPECT_EQ(labelled.front(), "Show Toolbar");
  // The index counts separators, because labels() keeps an entry for them.
  EXPECT_EQ(labelled[3], "Hide Terminal");
  EXPECT_EQ(labelled.back(), "Exit Full Screen");
  // With the labs off the terminal entry goes with every terminal action.
  w.s.labs = false;
  EXPECT_FALSE(has_label(w.model(), "Hide Terminal"));
  EXPECT_FALSE(has_label(w.model(), "Show Terminal"));
}

// The menu, the agent and the view row's chooser set one style: the camera's, which the view draws.
TEST(ViewMenu, TheStyleChosenIsTheOneTheViewDrawsAndTheOneTicked) {
  Window w(true);
  w.part("Bracket");
  // Runs a View entry the way a click would, by applying its action to the state. The model is a
  // separate value built beforehand, so changing the state while going through it does not disturb
  // the loop.
  const auto choose = [&](std::string_view label) {
    const auto model = w.model();
    for (const auto& item : menu(model, "View")->items) {
      if (const auto* c = item.as_command(); c != nullptr && c->label == label) w.s.apply(c->action);
    }
  };
  // Picks out the ticks that belong to styles by the kind of action, which leaves out other ticked
  // entries in the same menu. Labels are copied, so the list outlives the model it came from.
  const auto ticked_style = [&] {
    std::vector<std::string> ticked;
    const auto model = w.model();
    for (const auto& item : menu(model, "View")->items) {
      const auto* c = item.as_command();
      if (c != nullptr && c->ticked && ac::holds_alternative<ac::SetStyle>(c->action)) ticked.push_back(c->label);
    }
    return ticked;
  };
  using tarnel_fe::viewport::nav::DisplayStyle;
  // A new tab starts with this style, before anything has been chosen.
  EXPECT_EQ(ticked_style(), std::vector<std::string>{"Shaded with edges"});
  choose("Wireframe");
  EXPECT_EQ(w.front().camera.style, DisplayStyle::Wireframe);
  EXPECT_EQ(ticked_style(), std::vector<std::string>{"Wireframe"});
  // The view row's chooser writes the camera: the menu follows it.
  w.front().camera.style = DisplayStyle::Shaded;
  EXPECT_EQ(ticked_style(), std::vector<std::string>{"Shaded"});
}

TEST(WindowMenu, TenTabsGetEightShortcutsAndTheFrontOneIsTicked) {
  Window w(true);
  for (int i = 0; i < 10; ++i) w.part("Tab " + std::to_string(i));
  // Sets the front tab outright, so the tick expected at index 9 does not hang on how the tabs
  // were opened.
  w.s.front = 9;
  const auto window_model = w.model(Chrome::InWindow);
  const Menu* window = menu(window_model, "Window");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(labels(window->items)[0], "Show Previous Tab");
  std::vector<const Item::Command*> tabs(window->items.size() >= 10 ? 10 : 0);
  // The tabs are the last ten entries. With 16 entries, for example, tab 0 would be at index 6 and
  // tab 9 at index 15.
  for (std::size_t i = 0; i < 10; ++i) tabs[i] = window->items[window->items.size() - 10 + i].as_command();
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(tabs[i]->label, "Tab " + std::to_string(i));
    EXPECT_EQ(tabs[i]->action, ac::Action{ac::SelectTab{i}});
    EXPECT_EQ(tabs[i]->ticked, i == 9);
    if (i < 8) {
      // Shortcuts count from one and tabs from zero: tab 0 has the digit 1 and tab 7 the digit 8.
      // Tabs 8 and 9 get none.
      EXPECT_EQ(tabs[i]->shortcut, "\u2318" + std::to_string(i + 1));
    } else {
      EXPECT_EQ(tabs[i]->shortcut, std::nullopt);
    }
  }
}

// ---- the mode menus ----

TEST(ModeMenus, InThePartModeSketchVerbsSayWhereTheyWork) {
  Window w(true);
  w.part("Bracket");
  const auto model = w.model();
  EXPECT_TRUE(command(model, "Sketch", "Sketch")->enabled);
  for (const auto* verb : {"Line", "Centre rectangle", "Trim", "Construction", "Point", "Slot", "Close gaps",
                           "More Tools\u2026", "Constraints\u2026", "Finish Sketch", "Discard Sketch"}) {
    const auto* c = command(model, "Sketch", verb);
    ASSERT_NE(c, nullptr) << verb;
    EXPECT_EQ(c->reason, "Works in Sketch") << verb;
  }
  EXPECT_EQ(command(model, "Sketch", "Insert DXF\u2026")->reason, "Open a sketch first (S)");
  // A shortcut is shown even while the command cannot run.
  EXPECT_EQ(command(model, "Sketch", "Finish Sketch")->shortcut, "\u23ce");
  // The Model menu: the Part row's verbs without Sketch, each ⇧ twin after its slot.
  const std::vector<std::string> verbs = {"Extrude", "Cut",     "Revolve", "Revolve cut", "Hole",  "Fillet",
                                          "Chamfer", "Shell",   "Pattern", "Mirror",      "Plane", "Axis"};
  const auto model_labels = labels(menu(model, "Model")->items);
  // Compares the first twelve labels only, since other entries such as the configurations follow.
  // The menu must have at least that many for the range to be valid.
  EXPECT_EQ(std::vector<std::string>(model_labels.begin(), model_labels.begin() + 12), verbs);
  EXPECT_EQ(std::ranges::count(model_labels, std::string("Sketch")), 0);
  EXPECT_EQ(command(model, "Model", "Cut")->shortcut, "\u21e7E");
  EXPECT_EQ(command(model, "Model", "Add Configuration\u2026")->reason, std::nullopt);
  // Outside the Assembly mode the assembly verbs say where they work.
  EXPECT_EQ(command(model, "Assembly", "Insert")->reason, "Works in Assembly");
  EXPECT_EQ(command(model, "Assembly", "Duplicate")->reason, "Needs an assembly in front");
}

TEST(ModeMenus, AnOpenSketchEnablesItsInsertsAndSaysWhatItLacks) {
  Window w(true);
  w.part("Bracket");
  w.sketching();
  const auto model = w.model();
  EXPECT_EQ(command(model, "Sketch", "Sketch")->reason, "Works in Part");
  EXPECT_TRUE(command(model, "Sketch", "Insert DXF\u2026")->enabled);
  // The blank session has nothing to list, so the entry names what the sketch lacks and no longer
  // the mode.
  EXPECT_EQ(command(model, "Sketch", "Constraints\u2026")->reason, "The sketch has no relations or dimensions");
  EXPECT_EQ(command(model, "Sketch", "Discard Sketch")->reason, std::nullopt);
  // Sketch mode knows none of the tools beyond the bar yet: they say where they work.
  EXPECT_EQ(command(model, "Sketch", "Spline")->reason, "Works in Sketch");
  w.s.seams.sketch.sketch_more = [](const AppState&,
                                    std::string_view name) -> std::optional<tarnel_fe::state::SketchTool> {
    // The two tools cover both halves of an answer: Spline has an action and no reason, Fully
    // Define a reason and no action. Any other name is answered with nothing, which means that the
    // tool is not known.
    if (name == "Spline") return tarnel_fe::state::SketchTool{ac::Action{ac::Arm{"Spline"}}, std::nullopt};
    if (name == "Fully Define") return tarnel_fe::state::SketchTool{std::nullopt, "Nothing to define"};
    return std::nullopt;
  };
  const auto told = w.model();
  EXPECT_TRUE(command(told, "Sketch", "Spline")->enabled);
  EXPECT_EQ(command(told, "Sketch", "Fully Define")->reason, "Nothing to define");
  // The answer brought no action, so the entry falls back on arming the command by its own name.
  EXPECT_EQ(command(told, "Sketch", "Fully Define")->action, ac::Action{ac::Arm{"Fully Define"}});
  EXPECT_EQ(command(told, "Sketch", "Slot")->reason, "Works in Sketch");
  // The Model menu's verbs now say where they work, and a configuration waits for the sketch.
  EXPECT_EQ(command(told, "Model", "Extrude")->reason, "Works in Part");
  // The reason is made from the sketch's name, read here from the tab so that the test does not
  // fix what a new sketch is called.
  EXPECT_EQ(command(told, "Model", "Add Configuration\u2026")->reason, "Finish " + w.front().sketch_name() + " first");
}

TEST(ModeMenus, ModeItemsSkipMoreAndLeaveOutAndSwapTheFixWord) {
  Window w(true);
  w.assembly("Assembly");
  const auto all = menus::mode_items(w.s, doc::Mode::Assembly);
  // The bar's "More" is not among the labels: it is a way to further tools and not a verb of its
  // own.
  EXPECT_EQ(labels(all), (std::vector<std::string>{"Insert", "Mate", "Fix", "Move", "Pattern", "Mirror", "Mates",
                                                    "Check fit", "Explode", "BOM"}));
  // Every picked part fixed: the verb reads "Unfix"; leaving out "Fix" still compares the slot's own label.
  w.s.seams.assembly.asm_prompt = [](const AppState&) {
    tarnel_fe::state::AsmPrompt p;
    // Two picked parts, both fixed. The verb turns to "Unfix" when that holds for all of them.
    p.picked_fixed = {true, true};
    return std::optional(p);
  };
  EXPECT_EQ(labels(menus::mode_items(w.s, doc::Mode::Assembly))[2], "Unfix");
  // The slot is left out by its own label "Fix", even though it would read "Unfix" at this point,
  // so "Move" slides to index 2. Asking to leave out "Unfix" matches no slot and removes nothing.
  EXPECT_EQ(labels(menus::mode_items(w.s, doc::Mode::Assembly, "Fix"))[2], "Move");
  EXPECT_EQ(labels(menus::mode_items(w.s, doc::Mode::Assembly, "Unfix"))[2], "Unfix");
  // A ⇧ twin follows its slot and carries the twin's own action.
  const auto part = menus::mode_items(w.s, doc::Mode::Part);
  const auto at = std::ranges::find_if(part, [](const Item& i) { return i.as_command()->label == "Extrude"; });
  ASSERT_NE(at + 1, part.end());
  EXPECT_EQ((at + 1)->as_command()->label, "Cut");
  EXPECT_EQ(at->as_command()->action, ac::Action{ac::PressVerb{2}});
  // The number 7 is cast to a mode that has no bar, and the answer is an empty list instead of a
  // failure.
  EXPECT_TRUE(menus::mode_items(w.s, static_cast<doc::Mode>(7)).empty());
  // With the labs off the verbs that wait for assembly editing go.
  w.s.labs = false;
  // The replaced prompt is still in place, so the third verb goes on reading "Unfix" while the
  // others are filtered.
  EXPECT_EQ(labels(menus::mode_items(w.s, doc::Mode::Assembly)), (std::vector<std::string>{"Insert", "Mate", "Unfix", "BOM"}));
}

TEST(ModeMenus, ConfigurationEntriesShareOneReason) {
  Window w(true);
  w.part("Bracket");
  auto entries = menus::config_entries(w.s);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "Add Configuration\u2026");
  EXPECT_EQ(entries[1].label, "Design Table\u2026");
  EXPECT_EQ(entries[0].reason, std::nullopt);
  w.front().armed = doc::Armed{};
  w.front().armed->command = "Hole";
  entries = menus::config_entries(w.s);
  // Both entries give the armed command's name, because they share one check and must not differ.
  EXPECT_EQ(entries[0].reason, "Finish Hole first");
  EXPECT_EQ(entries[1].reason, "Finish Hole first");
  w.demo("Planter shelf");
  // The demo is now in front and brings its own reason. The Hole armed in the other tab no longer
  // counts, since the check looks at the front tab.
  EXPECT_EQ(menus::config_entries(w.s)[1].reason, kDemo);
  EXPECT_EQ(menus::features_why(w.s), kDemo);
}

TEST(InspectMenu, EveryToolOpensTheOverlayWithItsName) {
  Window w(true);
  w.part("Bracket");
  const auto inspect_model = w.model();
  const Menu* inspect = menu(inspect_model, "Inspect");
  ASSERT_NE(inspect, nullptr);
  EXPECT_EQ(labels(inspect->items), (std::vector<std::string>{"Measure", "Section View", "Mass Properties",
                                                               "Interference", "Draft Analysis", "Check Entity",
                                                               "Twins"}));
  // The overlay's name differs from the menu's: "Mass Properties" opens "Mass & CG". The action
  // must carry the overlay's name and not the label.
  EXPECT_EQ(inspect->items[2].as_command()->action, ac::Action{ac::Inspect{"Mass & CG"}});
  // Section View has an action of its own and does not go through Inspect with a name.
  EXPECT_EQ(inspect->items[1].as_command()->action, ac::Action{ac::Section{}});
  // Review with the labs off: Repair References alone.
  w.s.labs = false;
  EXPECT_EQ(labels(menu(w.model(Chrome::InWindow), "Review")->items), (std::vector<std::string>{"Repair References"}));
}

}  // namespace
}  // namespace chrome_menus_test
