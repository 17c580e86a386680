// The navigator's actions through the window's dispatcher: Esc and ⏎, new designs, examples, the rows of a
// starter's model record (suppressing, renaming) and the parts it shows while rolled back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "tarnel_fe/model/planter.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace {

namespace ac = tarnel_fe::state::action;
namespace na = tarnel_fe::navigator::actions;
namespace model = tarnel_fe::model;
namespace sel = ombric_core::selection::item;
using NA = na::NavAction;
using tarnel_fe::state::AppState;
using tarnel_fe::state::DocId;

// A window holding tabs over empty model records, with the navigator's seams.
AppState nav_window(std::initializer_list<const char*> names) {
  AppState s;
  s.labs = true;
  tarnel_fe::navigator::install(s.seams);
  for (const char* name : names) {
    s.tabs.push_back(tarnel_fe::state::document::Document::new_(
        name, model::Model::new_(model::ModelKind::Design, {}, {}, model::build_nothing)));
  }
  return s;
}

// The planter shelf's full model record in a tab of its own: a starter not on the kernel.
AppState nav_starter() {
  AppState s = nav_window({});
  s.tabs.push_back(tarnel_fe::state::document::Document::new_("Planter shelf", model::planter::model()));
  s.ui.start_card = false;
  return s;
}

void nav_run(AppState& s, NA action) { s.run(ac::Nav{std::move(action)}); }

std::vector<std::string> nav_notices(const AppState& s) {
  std::vector<std::string> out;
  for (const auto& t : s.notices) out.push_back(t.text);
  return out;
}

std::vector<std::string> nav_tab_names(const AppState& s) {
  std::vector<std::string> out;
  for (const auto& t : s.tabs) out.push_back(t.name);
  return out;
}

TEST(NavActions, EscDropsOneThingAtATime) {
  AppState s = nav_window({"A"});
  s.ui.start_card = true;
  s.nav_state.pending_delete = {{7}, {}};
  nav_run(s, NA::OpenMenu{na::Target{na::Target::Root{}}, {10, 20}});
  s.nav_state.drawer_open = true;
  ASSERT_TRUE(s.nav_state.menu);
  const auto& e = *s.seams.command.engine;
  ASSERT_TRUE(e.nav_esc);
  EXPECT_TRUE(e.nav_esc(s));
  EXPECT_FALSE(s.nav_state.pending_delete);
  EXPECT_TRUE(s.nav_state.menu);
  EXPECT_TRUE(e.nav_esc(s));
  EXPECT_FALSE(s.nav_state.menu);
  EXPECT_TRUE(s.nav_state.drawer_open);
  EXPECT_TRUE(e.nav_esc(s));
  EXPECT_FALSE(s.nav_state.drawer_open);
  EXPECT_TRUE(s.ui.start_card);
  // The start view goes last; then the key is not the navigator's.
  EXPECT_TRUE(e.nav_esc(s));
  EXPECT_FALSE(s.ui.start_card);
  EXPECT_FALSE(e.nav_esc(s));
  // The waiting delete goes through its own seam too.
  s.nav_state.pending_delete = {{7}, {}};
  EXPECT_TRUE(s.seams.navigator.cancel_delete(s));
  EXPECT_FALSE(s.seams.navigator.cancel_delete(s));
}

TEST(NavActions, EnterOpensTheHighlightedExample) {
  AppState s = nav_window({"A"});
  const auto& e = *s.seams.command.engine;
  // Not on the start view: the key is not the navigator's.
  s.ui.start_card = false;
  EXPECT_FALSE(e.nav_enter(s));
  // A highlight past the examples takes the key and opens nothing.
  nav_run(s, NA::OpenExample{});
  ASSERT_TRUE(s.ui.start_card);
  nav_run(s, NA::HighlightExample{3});
  EXPECT_TRUE(e.nav_enter(s));
  EXPECT_EQ(nav_tab_names(s), std::vector<std::string>{"A"});
  // A selection hides the start view.
  s.tabs[0].selection = {sel::Item{sel::Item::Feature{1}}};
  EXPECT_FALSE(e.nav_enter(s));
  s.tabs[0].selection.clear();
  nav_run(s, NA::HighlightExample{1});
  EXPECT_TRUE(e.nav_enter(s));
  EXPECT_EQ(nav_tab_names(s), (std::vector<std::string>{"A", "Enclosure"}));
  EXPECT_EQ(s.front, 1u);
  EXPECT_FALSE(s.ui.start_card);
  // Opening it again by name brings a copy under a free title; a starter not on the kernel opens its model.
  nav_run(s, NA::OpenNamed{"Motor mount drawing"});
  EXPECT_EQ(s.tabs.back().name, "Motor mount drawing");
  EXPECT_EQ(s.front, s.tabs.size() - 1);
  EXPECT_TRUE(s.demo_documents.contains(s.tabs.back().id));
  const std::size_t count = s.tabs.size();
  s.front = 0;
  nav_run(s, NA::OpenNamed{"Motor mount drawing"});
  EXPECT_EQ(s.tabs.size(), count);
  EXPECT_EQ(s.front, count - 1);
  nav_run(s, NA::OpenNamed{"No such design"});
  EXPECT_EQ(s.tabs.size(), count);
}

TEST(NavActions, OpenExampleInSketchModeAsksThePalette) {
  AppState s = nav_window({"A"});
  s.tabs[0].mode = tarnel_fe::state::document::Mode::Drawing;
  s.ui.start_card = false;
  nav_run(s, NA::OpenExample{});
  EXPECT_FALSE(s.ui.start_card);
  EXPECT_EQ(s.ui.palette_query, "Open Example \u00b7 ");
}

TEST(NavActions, NewDesignPrefersAnUntouchedTab) {
  AppState s = nav_window({"A"});
  nav_run(s, NA::NewDesign{});
  EXPECT_EQ(nav_tab_names(s), (std::vector<std::string>{"A", "Untitled"}));
  EXPECT_EQ(s.front, 1u);
  const DocId first = s.tabs[1].id;
  EXPECT_TRUE(tarnel_fe::state::files::untouched(s, first));
  // Back on A, the untouched design is brought to the front rather than another made.
  s.front = 0;
  nav_run(s, NA::NewDesign{});
  EXPECT_EQ(s.tabs.size(), 2u);
  EXPECT_EQ(s.front, 1u);
  EXPECT_EQ(s.flash_prompt, "Untitled is new and empty \u00b7 press S to start a sketch");
  // Once it is edited, the next new design takes the next free title.
  s.files.saved.at(first).edited = true;
  nav_run(s, NA::NewDesign{});
  EXPECT_EQ(nav_tab_names(s), (std::vector<std::string>{"A", "Untitled", "Untitled 2"}));
  EXPECT_EQ(s.front, 2u);
  EXPECT_TRUE(s.nav_state.doc(s.tabs[2].id).folded_groups.empty());
  EXPECT_TRUE(s.ui.navigator_shown);
}

TEST(NavActions, SuppressingARowOfAStarter) {
  AppState s = nav_starter();
  const auto& rows = s.tabs[0].model.features;
  ASSERT_GT(rows.size(), 2u);
  const std::string title = rows[2].title();
  const auto was = rows[2].state;
  nav_run(s, NA::ToggleSuppressRow{2});
  EXPECT_EQ(s.tabs[0].model.features[2].state, tarnel_fe::model::FeatureState::Suppressed);
  EXPECT_EQ(nav_notices(s), std::vector<std::string>{"Suppressed " + title});
  EXPECT_TRUE(s.tabs[0].edited);
  nav_run(s, NA::ToggleSuppressRow{2});
  EXPECT_EQ(s.tabs[0].model.features[2].state, was);
  EXPECT_EQ(nav_notices(s).back(), "Unsuppressed " + title);
  // A row past the end changes nothing.
  const auto before = s.tabs[0].model.features;
  nav_run(s, NA::ToggleSuppressRow{rows.size()});
  EXPECT_EQ(s.tabs[0].model.features, before);
}

TEST(NavActions, RenamingARowOfAStarter) {
  AppState s = nav_starter();
  const na::Target row{na::Target::Pick{sel::Item{sel::Item::Feature{1}}}};
  const std::string name = s.tabs[0].model.features[1].name;
  // Targets without a name to edit start no rename.
  for (const na::Target& target : {na::Target{na::Target::Plane{1}}, na::Target{na::Target::Group{na::TreeGroup::Origin}},
                                   na::Target{na::Target::Root{}},
                                   na::Target{na::Target::Pick{sel::Item{sel::Item::Feature{999}}}}}) {
    nav_run(s, NA::StartRename{target});
    EXPECT_FALSE(s.nav_state.rename) << target.value.index();
  }
  nav_run(s, NA::OpenMenu{row, {1, 2}});
  nav_run(s, NA::StartRename{row});
  ASSERT_TRUE(s.nav_state.rename);
  EXPECT_EQ(s.nav_state.rename->text, name);
  EXPECT_TRUE(s.nav_state.rename->focus);
  EXPECT_FALSE(s.nav_state.menu);
  // Blanks only, or the same name: nothing changes, and the rename ends.
  for (const std::string& text : {std::string("   "), name, " " + name + "\t"}) {
    nav_run(s, NA::StartRename{row});
    s.nav_state.rename->text = text;
    nav_run(s, NA::CommitRename{});
    EXPECT_FALSE(s.nav_state.rename);
    EXPECT_EQ(s.tabs[0].model.features[1].name, name);
    EXPECT_FALSE(s.tabs[0].edited);
  }
  nav_run(s, NA::StartRename{row});
  s.nav_state.rename->text = "  Wall board ";
  nav_run(s, NA::CommitRename{});
  EXPECT_EQ(s.tabs[0].model.features[1].name, "Wall board");
  EXPECT_TRUE(s.tabs[0].edited);
}

TEST(NavActions, RenamingAPartOfAStarterRenamesItsPartRow) {
  AppState s = nav_starter();
  auto& record = s.tabs[0].model;
  record.features.push_back(model::Feature::new_(model::FeatureKind::Part, "Shelf", {0}));
  ASSERT_FALSE(record.parts.empty());
  const na::Target part{na::Target::Pick{sel::Item{sel::Item::Body{{~std::uint64_t{0}, 0}}}}};
  EXPECT_EQ(na::name_of(s, part), record.parts[0].name);
  na::rename(s, part, "Board");
  EXPECT_EQ(s.tabs[0].model.parts[0].name, "Board");
  EXPECT_EQ(s.tabs[0].model.features.back().name, "Board");
  const na::Target row{na::Target::Pick{sel::Item{sel::Item::Feature{s.tabs[0].model.features.size() - 1}}}};
  na::rename(s, row, "Top");
  EXPECT_EQ(s.tabs[0].model.parts[0].name, "Top");
}

TEST(NavActions, RollingBackHidesThePartsNotBuilt) {
  AppState s = nav_starter();
  const auto& record = s.tabs[0].model;
  const auto makes = [](model::FeatureKind k) {
    return k == model::FeatureKind::Extrude || k == model::FeatureKind::Revolve || k == model::FeatureKind::Mirror ||
           k == model::FeatureKind::Part;
  };
  // The first part-making row and a part it makes first; a later row's first part to hide by hand.
  std::size_t maker = record.features.size();
  for (std::size_t i = 0; i < record.features.size() && maker == record.features.size(); ++i) {
    if (makes(record.features[i].kind) && !record.features[i].parts.empty()) maker = i;
  }
  ASSERT_LT(maker, record.features.size());
  const std::size_t part = record.features[maker].parts.front();
  ASSERT_TRUE(na::built(record, part));
  ASSERT_GT(record.parts.size(), 1u);
  const std::size_t by_hand = (part + 1) % record.parts.size();
  nav_run(s, NA::SetPartVisible{by_hand, false});

  nav_run(s, NA::RollTo{maker});
  EXPECT_FALSE(na::built(s.tabs[0].model, part));
  EXPECT_FALSE(s.tabs[0].model.parts[part].shown);
  EXPECT_FALSE(na::parts_out_of_sync(s));
  nav_run(s, NA::RollTo{1000});
  EXPECT_EQ(s.tabs[0].model.rollback, s.tabs[0].model.features.size());
  EXPECT_TRUE(s.tabs[0].model.parts[part].shown);
  EXPECT_FALSE(s.tabs[0].model.parts[by_hand].shown);
  EXPECT_TRUE(s.nav_state.doc(s.tabs[0].id).hidden_unbuilt.empty());
  // Suppressing the row unbuilds its part the same way; a part shown by hand is out of step until synced.
  nav_run(s, NA::ToggleSuppressRow{maker});
  EXPECT_FALSE(s.tabs[0].model.parts[part].shown);
  s.tabs[0].model.parts[part].shown = true;
  EXPECT_TRUE(na::parts_out_of_sync(s));
  nav_run(s, NA::SyncParts{});
  EXPECT_FALSE(s.tabs[0].model.parts[part].shown);
  nav_run(s, NA::ShowAll{});
  EXPECT_FALSE(s.tabs[0].model.parts[part].shown);
  EXPECT_TRUE(s.tabs[0].model.parts[by_hand].shown || !na::built(s.tabs[0].model, by_hand));
  EXPECT_FALSE(na::parts_out_of_sync(s));
  nav_run(s, NA::ShowOnlyPart{by_hand});
  for (std::size_t j = 0; j < s.tabs[0].model.parts.size(); ++j) EXPECT_EQ(s.tabs[0].model.parts[j].shown, j == by_hand);
}

TEST(NavActions, PerDocumentStateIsKeptByDocument) {
  AppState s = nav_window({"A", "B"});
  nav_run(s, NA::ToggleGroup{na::TreeGroup::Origin});
  nav_run(s, NA::ToggleFolder{"Holes"});
  nav_run(s, NA::ToggleExpanded{42});
  nav_run(s, NA::ToggleFailingOnly{});
  nav_run(s, NA::DragRollback{3});
  s.front = 1;
  nav_run(s, NA::ToggleGroup{na::TreeGroup::Parts});
  nav_run(s, NA::ToggleGroup{na::TreeGroup::Parts});
  const na::DocNav a = s.nav_state.doc(s.tabs[0].id);
  EXPECT_EQ(a.folded_groups, std::vector<na::TreeGroup>{na::TreeGroup::Origin});
  EXPECT_EQ(a.folded_folders, std::vector<std::string>{"Holes"});
  EXPECT_EQ(a.expanded, std::vector<std::uint64_t>{42});
  EXPECT_TRUE(a.failing_only);
  EXPECT_EQ(a.rollback_drag, 3u);
  EXPECT_EQ(s.nav_state.doc(s.tabs[1].id), na::DocNav{});
  EXPECT_EQ(s.nav_state.doc(DocId{987654}), na::DocNav{});
  // The keyboard in the tree and its filter.
  nav_run(s, NA::FocusRow{sel::Item{sel::Item::Feature{2}}});
  EXPECT_TRUE(s.nav_state.tree_focused);
  nav_run(s, NA::Unfocus{});
  EXPECT_FALSE(s.nav_state.tree_focused);
  EXPECT_EQ(s.nav_state.cursor, sel::Item{sel::Item::Feature{2}});
  s.ui.navigator_shown = false;
  nav_run(s, NA::FilterTree{});
  EXPECT_TRUE(s.nav_state.focus_filter);
  EXPECT_TRUE(s.ui.navigator_shown);
  nav_run(s, NA::MarkLearned{2});
  nav_run(s, NA::MarkLearned{9});
  EXPECT_EQ(s.nav_state.learned, (std::array<bool, 3>{false, false, true}));
}

TEST(NavActions, APartDesignsEditsLeaveAModelRecordAlone) {
  AppState s = nav_window({"A"});
  const auto before = s.tabs[0].model.features;
  const std::uint64_t refusals = s.refusals;
  nav_run(s, NA::MoveFeature{std::nullopt, 0, 1});
  nav_run(s, NA::Folder{tarnel_fe::navigator::folders::FolderVerb::New{}});
  nav_run(s, NA::Design{tarnel_fe::navigator::design::DesignEdit::Delete{1}});
  nav_run(s, NA::ConfirmDelete{});
  EXPECT_EQ(s.tabs[0].model.features, before);
  EXPECT_EQ(s.refusals, refusals);
  EXPECT_TRUE(s.notices.empty());
  // A part tab whose design is not on the kernel says so instead.
  s.designs[s.tabs[0].id] = nullptr;
  nav_run(s, NA::Folder{tarnel_fe::navigator::folders::FolderVerb::Remove{"Holes"}});
  EXPECT_EQ(nav_notices(s), std::vector<std::string>{"This document isn't on the kernel yet"});
  s.notices.clear();
  nav_run(s, NA::Design{tarnel_fe::navigator::design::DesignEdit::ToggleSuppress{1}});
  EXPECT_EQ(nav_notices(s), std::vector<std::string>{"This document isn't on the kernel yet"});
  EXPECT_EQ(s.tabs[0].model.features, before);
}

}  // namespace
