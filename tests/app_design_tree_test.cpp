// The tree's edits of a part design through the window's dispatcher: deletes that ask first, hides of the
// selection, roll-back, renames and configuration suppression, each one undo step or nothing; the folder
// edits and moves; and the rows, entries and readouts the tree builds from a design.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cadkernel/topo/naming.hpp"
#include "ombric_core/form/values.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/folders.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_more.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace design_tree_test {

namespace ac = tarnel_fe::state::action;
namespace na = tarnel_fe::navigator::actions;
namespace nd = tarnel_fe::navigator::design;
namespace nf = tarnel_fe::navigator::folders;
namespace tree = tarnel_fe::navigator::tree;
namespace sel = ombric_core::selection::item;
namespace fk = ombric_part::feature;
using NA = na::NavAction;
using fk::FeatureKind;
using ombric_part::part::Part;
using sel::Item;
using tarnel_fe::state::AppState;

// A part design in the front tab, built once by the scripted evaluation (feature i leaves i + 1 cubes) so
// that its bodies are there; its engine's own rebuilds are never taken in.
struct Tree {
  AppState s;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();

  explicit Tree(Part part) {
    s.labs = true;
    tarnel_fe::state::design::install(s.seams);
    tarnel_fe::navigator::install(s.seams);
    const auto services = tarnel_fe::testing::design_services(script);
    part.rebuild_with({}, services.evaluate);
    part.undo.clear();
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Bracket", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    s.designs[s.tabs.back().id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part), services));
    s.front = 0;
    s.ui.start_card = false;
  }
  const Part& part() const { return s.designs.begin()->second->part(); }
  Part& part_mut() { return s.designs.begin()->second->doc.part; }
  std::vector<Item>& selection() { return s.tabs[0].selection; }
  void nav(NA action) { s.run(ac::Nav{std::move(action)}); }
  void edit(nd::DesignEdit edit) { nav(NA::Design{std::move(edit)}); }
  std::uint64_t id(std::string_view name) const {
    for (const auto& f : part().state.features) {
      if (f.name == name) return f.id;
    }
    ADD_FAILURE() << "no feature " << name;
    return 0;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& f : part().state.features) out.push_back(f.name);
    return out;
  }
  std::string last_notice() const { return s.notices.empty() ? "" : s.notices.back().text; }
  // The face of a body of the last build, as a pick.
  Item face_of(std::size_t body) const {
    const auto& solid = part().results.back().bodies->at(body);
    const std::uint64_t feature = part().results.back().feature_id;
    fk::FaceRef ref{feature, cadkernel::topo::naming::unsalted_tag(solid.faces[0].tag, feature),
                    ombric_part::refs::face_centre(solid, 0)};
    return Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{ref}}}};
  }
};

fk::Placement top() { return ombric_core::form::StandardPlane::placement(1); }

FeatureKind extrude_of(std::uint64_t sketch) { return FeatureKind::Extrude{sketch, {}, 10.0, fk::Mode::NewBody}; }

// Outline (a sketch used by Body and Lid), Body, Lid, a datum plane Datum, a sketch Spare nothing uses.
Part used_sketch_part() {
  Part part = Part::new_();
  const auto outline = part.add_sketch("Outline", ombric_sketch::model::Sketch{}, top());
  part.add("Body", extrude_of(outline));
  part.add("Lid", extrude_of(outline));
  part.add("Datum", FeatureKind(FeatureKind::Datum{}));
  part.add_sketch("Spare", ombric_sketch::model::Sketch{}, top());
  return part;
}

// Datum planes named A, B, C, … : features nothing uses, for folders.
Part plane_part(std::size_t count) {
  Part part = Part::new_();
  for (std::size_t i = 0; i < count; ++i)
    part.add(std::string(1, static_cast<char>('A' + i)), FeatureKind(FeatureKind::Datum{}));
  return part;
}

// What a refusal must leave exactly as it was.
struct Kept {
  ombric_part::part::State state;
  std::size_t undo = 0;
  std::vector<ombric_part::part::Step> redo;
  std::uint64_t revision = 0;
  std::size_t app_undo = 0;

  static Kept of(const Tree& t) {
    return Kept{t.part().state, t.part().undo.size(), t.part().redo, t.part().revision, t.s.undo_stack.size()};
  }
  friend bool operator==(const Kept&, const Kept&) = default;
};

// ---- design edits ----

TEST(DesignTreeEdits, DeleteAsksFirstWhenOtherFeaturesUseIt) {
  Tree t(used_sketch_part());
  const auto outline = t.id("Outline");
  // Nothing uses Spare: it goes at once, as one part step and one application step with "Undo ⌘Z".
  const Kept before = Kept::of(t);
  t.edit(nd::DesignEdit::Delete{t.id("Spare")});
  EXPECT_EQ(t.names(), (std::vector<std::string>{"Outline", "Body", "Lid", "Datum"}));
  EXPECT_EQ(t.part().undo.size(), before.undo + 1);
  EXPECT_EQ(t.part().undo.back().label, "Delete 'Spare'");
  EXPECT_EQ(t.part().revision, before.revision + 1);
  EXPECT_EQ(t.s.undo_stack.size(), before.app_undo + 1);
  ASSERT_FALSE(t.s.notices.empty());
  EXPECT_EQ(t.s.notices.back().text, "Deleted Spare");
  ASSERT_TRUE(t.s.notices.back().button);
  EXPECT_EQ(t.s.notices.back().button->first, "Undo \u2318Z");

  // Two features use Outline: the question waits and nothing is gone.
  t.selection() = {Item{Item::Sketch{outline}}};
  t.edit(nd::DesignEdit::Delete{outline});
  ASSERT_TRUE(t.s.nav_state.pending_delete);
  EXPECT_EQ(t.names().size(), 4u);
  const auto entries = nd::confirm_entries(t.s, *t.s.nav_state.pending_delete);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].label, "Delete 'Outline'? 2 features use it and would break");
  EXPECT_FALSE(entries[0].enabled);
  EXPECT_EQ(entries[0].reason, "Body, Lid");
  EXPECT_TRUE(entries[1].is_separator());
  EXPECT_EQ(entries[2].label, "Delete anyway");
  EXPECT_EQ(entries[2].key, "\u23ce");
  EXPECT_EQ(entries[2].action, ac::Action{ac::Nav{NA::ConfirmDelete{}}});
  EXPECT_EQ(entries[3].label, "Cancel");
  EXPECT_EQ(entries[3].key, "esc");
  EXPECT_EQ(entries[3].action, ac::Action{ac::Nav{NA::CancelDelete{}}});
  t.nav(NA::ConfirmDelete{});
  EXPECT_FALSE(t.s.nav_state.pending_delete);
  EXPECT_EQ(t.names(), (std::vector<std::string>{"Body", "Lid", "Datum"}));
  // The deleted sketch leaves the selection.
  EXPECT_TRUE(t.selection().empty());
}

TEST(DesignTreeEdits, DeletingAFeatureWithItsOnlyUserGoesAtOnce) {
  Tree t(used_sketch_part());
  const auto outline = t.id("Outline");
  // With both users deleted too, nobody is left to break; several features make one step.
  nd::delete_(t.s, {outline, t.id("Body"), t.id("Lid")});
  EXPECT_FALSE(t.s.nav_state.pending_delete);
  EXPECT_EQ(t.names(), (std::vector<std::string>{"Datum", "Spare"}));
  EXPECT_EQ(t.part().undo.back().label, "Delete 3 features");
  // One user left out: the question counts it alone, and "them" for several deleted.
  Tree u(used_sketch_part());
  nd::delete_(u.s, {u.id("Outline"), u.id("Body")});
  ASSERT_TRUE(u.s.nav_state.pending_delete);
  EXPECT_EQ(u.s.nav_state.pending_delete->second, std::vector<std::uint64_t>{u.id("Lid")});
  EXPECT_EQ(nd::confirm_entries(u.s, *u.s.nav_state.pending_delete)[0].label,
            "Delete 2 features? 1 feature uses them and would break");
  // ⏎ carries the waiting delete out.
  EXPECT_TRUE(u.s.seams.command.engine->nav_enter(u.s));
  EXPECT_EQ(u.names(), (std::vector<std::string>{"Lid", "Datum", "Spare"}));
}

TEST(DesignTreeEdits, DeleteWhileACommandIsArmedDoesNothing) {
  Tree t(used_sketch_part());
  t.s.tabs[0].armed = tarnel_fe::state::document::Armed{};
  const Kept before = Kept::of(t);
  nd::delete_(t.s, {t.id("Spare")});
  EXPECT_EQ(Kept::of(t), before);
  EXPECT_FALSE(t.s.nav_state.pending_delete);
}

TEST(DesignTreeEdits, DeletingTheSelectionNamesEachFeatureOnce) {
  Tree t(used_sketch_part());
  const auto lid = t.id("Lid");
  // The Lid's feature item and a body it makes name one feature: one remove, not a refused second one.
  t.selection() = {Item{Item::Feature{lid}}, Item{Item::Body{{lid, 0}}}, Item{Item::Feature{lid}}};
  t.s.run(ac::Delete{});
  EXPECT_EQ(t.names(), (std::vector<std::string>{"Outline", "Body", "Datum", "Spare"}));
  EXPECT_EQ(t.part().undo.back().label, "Delete 'Lid'");
  // A selection naming nothing deletable is not the navigator's.
  t.selection() = {Item{Item::Plane{sel::PlaneItem::Standard{}}}};
  EXPECT_FALSE(nd::delete_selection(t.s));
}

TEST(DesignTreeEdits, ARefusalLeavesEverythingAsItWasAndNoChangeAddsNothing) {
  Part part = used_sketch_part();
  (void)part.set_param("width", "10");
  (void)part.set_param("depth", "5");
  Tree t(std::move(part));
  const Kept before = Kept::of(t);
  const auto notices = t.s.notices.size();
  // A taken parameter name: the part's sentence as a plain notice.
  nd::rename(t.s, Item{Item::Parameter{"width"}}, "depth");
  EXPECT_EQ(Kept::of(t), before);
  ASSERT_EQ(t.s.notices.size(), notices + 1);
  EXPECT_FALSE(t.s.notices.back().button);
  EXPECT_FALSE(t.s.notices.back().text.empty());
  // Rolling forward a part that is not rolled back changes nothing: no step, no notice.
  const auto quiet = t.s.notices.size();
  nd::roll_back(t.s, t.part().state.features.size());
  EXPECT_EQ(Kept::of(t), before);
  EXPECT_EQ(t.s.notices.size(), quiet);
}

TEST(DesignTreeEdits, HidingTheSelection) {
  Tree t(used_sketch_part());
  // A face of a shown body hides that body, not its feature.
  t.selection() = {t.face_of(1)};
  const auto body = t.part().results.back().body_keys[1];
  t.s.run(ac::Hide{});
  EXPECT_FALSE(t.part().is_body_visible(body));
  // Its part row is greyed, the others are not.
  for (const auto& info : t.part().parts()) {
    const auto row = nd::part_row(t.part(), info);
    EXPECT_EQ(row.hidden, info.key == body);
    EXPECT_EQ(row.pick, Item{Item::Body{info.key}});
    EXPECT_EQ(row.kind, tree::RowKind::Part);
  }
  EXPECT_EQ(t.part().undo.back().label, "Hide '" + t.part().part_name(body) + "'");
  EXPECT_TRUE(t.selection().empty());
  // The used sketch is already hidden: nothing to hide.
  t.selection() = {Item{Item::Sketch{t.id("Outline")}}};
  EXPECT_FALSE(nd::hide_selection(t.s));
  // Repeats anywhere in the selection count once.
  const auto datum = t.id("Datum");
  const auto spare = t.id("Spare");
  t.selection() = {Item{Item::Plane{sel::PlaneItem::Datum{datum}}}, Item{Item::Sketch{spare}},
                   Item{Item::Feature{datum}}};
  EXPECT_TRUE(nd::hide_selection(t.s));
  EXPECT_EQ(t.part().undo.back().label, "Hide 2 features");
  EXPECT_FALSE(*nd::shown(t.part(), datum));
  EXPECT_FALSE(*nd::shown(t.part(), spare));
  // Two bodies, and Show all parts brings them back.
  t.selection() = {t.face_of(0), Item{Item::Body{t.part().results.back().body_keys[2]}}};
  EXPECT_TRUE(nd::hide_selection(t.s));
  EXPECT_EQ(t.part().undo.back().label, "Hide 2 parts");
  t.nav(NA::ShowAll{});
  EXPECT_EQ(t.part().undo.back().label, "Show all parts");
  for (const auto& key : t.part().results.back().body_keys) EXPECT_TRUE(t.part().is_body_visible(key));
}

TEST(DesignTreeEdits, RollBackAndRenames) {
  Part part = used_sketch_part();
  (void)part.set_param("width", "10");
  Tree t(std::move(part));
  t.nav(NA::RollTo{1});
  EXPECT_EQ(t.part().state.rollback, 1u);
  EXPECT_EQ(t.part().undo.back().label, "Roll back to before 'Body'");
  EXPECT_EQ(nd::roll_label(t.part(), t.part().state.features.size()), "Roll forward to the end");
  t.nav(NA::RollTo{t.part().state.features.size()});
  EXPECT_FALSE(t.part().state.rollback);
  EXPECT_EQ(t.part().undo.back().label, "Roll forward to the end");

  // A parameter renamed through the tree stays selected under its new name.
  t.selection() = {Item{Item::Parameter{"width"}}, Item{Item::Feature{t.id("Body")}}};
  t.nav(NA::StartRename{na::Target{na::Target::Pick{Item{Item::Parameter{"width"}}}}});
  ASSERT_TRUE(t.s.nav_state.rename);
  t.s.nav_state.rename->text = " span ";
  t.nav(NA::CommitRename{});
  EXPECT_EQ(t.part().undo.back().label, "Rename 'width' to 'span'");
  EXPECT_EQ(t.selection().front(), Item{Item::Parameter{"span"}});
  // A feature: the notice without quotes, the step with them.
  const auto body = t.id("Body");
  na::rename(t.s, na::Target{na::Target::Pick{Item{Item::Feature{body}}}}, "Shell");
  EXPECT_EQ(t.part().state.features[1].name, "Shell");
  EXPECT_EQ(t.part().undo.back().label, "Rename 'Body'");
  EXPECT_EQ(t.last_notice(), "Renamed Body to Shell");
}

TEST(DesignTreeEdits, SuppressingInAConfiguration) {
  Part part = used_sketch_part();
  const std::vector<std::pair<std::string, std::string>> values;
  ASSERT_TRUE(part.set_config("Big", values));
  ASSERT_TRUE(part.activate_config("Big"));
  Tree t(std::move(part));
  const auto lid = t.id("Lid");
  EXPECT_EQ(nd::config_label(t.part(), lid, "Big", true), "Suppress 'Lid' in Big");
  t.edit(nd::DesignEdit::ToggleConfigSuppress{lid});
  EXPECT_TRUE(t.part().config_suppressed("Big").contains(lid));
  EXPECT_EQ(t.part().undo.back().label, "Suppress 'Lid' in Big");
  t.edit(nd::DesignEdit::ToggleConfigSuppress{lid});
  EXPECT_EQ(t.part().undo.back().label, "Unsuppress 'Lid' in Big");
  // The feature's own suppression.
  t.edit(nd::DesignEdit::ToggleSuppress{lid});
  EXPECT_TRUE(t.part().state.features[2].suppressed);
  EXPECT_EQ(t.last_notice(), "Suppressed Lid");
}

// ---- folders ----

TEST(DesignTreeFolders, NewFolderOverARunOfPicks) {
  Tree t(plane_part(6));
  const auto B = t.id("B"), C = t.id("C"), D = t.id("D");
  // Picks 2, 3 and 4 in any order, with a repeat: Folder 1 over them, its name field opened.
  t.selection() = {Item{Item::Feature{D}}, Item{Item::Feature{B}}, Item{Item::Plane{sel::PlaneItem::Datum{C}}},
                   Item{Item::Feature{B}}};
  const auto entry = nf::new_entry(t.s, t.part());
  EXPECT_TRUE(entry.enabled);
  EXPECT_EQ(entry.label, "Add to New Folder");
  t.nav(NA::Folder{nf::FolderVerb::New{}});
  const auto shown = nf::shown(t.part());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (nf::Shown{"Folder 1", {B, C, D}, 0}));
  EXPECT_EQ(t.part().undo.back().label, "Add to new folder 'Folder 1'");
  ASSERT_TRUE(t.s.nav_state.rename);
  EXPECT_EQ(t.s.nav_state.rename->target, na::Target{na::Target::Folder{"Folder 1"}});
  EXPECT_EQ(t.s.nav_state.rename->text, "Folder 1");

  // Over features in a folder already: the part's sentence, nothing recorded.
  t.selection() = {Item{Item::Feature{C}}};
  const Kept before = Kept::of(t);
  t.nav(NA::Folder{nf::FolderVerb::New{}});
  EXPECT_EQ(Kept::of(t), before);
  EXPECT_EQ(t.last_notice(), "some of these features are in folder Folder 1 already; folders cannot overlap");
}

TEST(DesignTreeFolders, TheNextFreeNumberAndPicksThatMakeNoRun) {
  Part part = plane_part(6);
  ASSERT_TRUE(part.add_folder("Folder 1", part.state.features[0].id, part.state.features[0].id));
  ASSERT_TRUE(part.add_folder("Folder 3", part.state.features[5].id, part.state.features[5].id));
  Tree t(std::move(part));
  t.selection() = {Item{Item::Feature{t.id("C")}}};
  t.nav(NA::Folder{nf::FolderVerb::New{}});
  EXPECT_EQ(nf::shown(t.part()).back().name, "Folder 2");
  // 2 and 4, or only a standard plane: dimmed with the reason, and running it anyway says it.
  for (const std::vector<Item>& picks :
       {std::vector<Item>{Item{Item::Feature{t.id("B")}}, Item{Item::Feature{t.id("D")}}},
        std::vector<Item>{Item{Item::Plane{sel::PlaneItem::Standard{}}}}}) {
    t.selection() = picks;
    const auto entry = nf::new_entry(t.s, t.part());
    EXPECT_FALSE(entry.enabled);
    EXPECT_EQ(entry.reason, "Pick rows next to each other \u00b7 a folder holds a run of the tree");
    const Kept before = Kept::of(t);
    t.nav(NA::Folder{nf::FolderVerb::New{}});
    EXPECT_EQ(Kept::of(t), before);
    EXPECT_EQ(t.s.flash_prompt, "Pick rows next to each other \u00b7 a folder holds a run of the tree");
  }
}

TEST(DesignTreeFolders, EntriesRenameSuppressAndRemove) {
  Part part = plane_part(4);
  ASSERT_TRUE(part.add_folder("Holes", part.state.features[1].id, part.state.features[2].id));
  Tree t(std::move(part));
  const auto labels = [&] {
    std::vector<std::string> out;
    for (const auto& e : nf::entries(t.s, "Holes")) out.push_back(e.label.value_or("-"));
    return out;
  };
  EXPECT_EQ(labels(),
            (std::vector<std::string>{"Rename\u2026", "Suppress Folder", "Expand / Collapse", "-", "Remove Folder"}));
  t.nav(NA::Folder{nf::FolderVerb::Suppress{"Holes", true}});
  EXPECT_EQ(t.part().undo.back().label, "Suppress folder 'Holes'");
  EXPECT_EQ(labels()[1], "Unsuppress Folder");
  const ac::Action unsuppress = ac::Nav{NA::Folder{nf::FolderVerb::Suppress{"Holes", false}}};
  EXPECT_EQ(nf::entries(t.s, "Holes")[1].action, unsuppress);

  // A folded folder stays folded under its new name; a refused rename leaves the list alone.
  t.nav(NA::ToggleFolder{"Holes"});
  t.nav(NA::StartRename{na::Target{na::Target::Folder{"Holes"}}});
  ASSERT_TRUE(t.s.nav_state.rename);
  t.s.nav_state.rename->text = "Bores";
  t.nav(NA::CommitRename{});
  EXPECT_EQ(t.part().undo.back().label, "Rename folder 'Holes' \u2192 'Bores'");
  EXPECT_EQ(t.s.nav_state.doc(t.s.tabs[0].id).folded_folders, std::vector<std::string>{"Bores"});
  ASSERT_TRUE(t.part_mut().add_folder("Top", t.id("D"), t.id("D")));
  const Kept before = Kept::of(t);
  nf::rename(t.s, "Bores", "Top");
  EXPECT_EQ(Kept::of(t), before);
  EXPECT_EQ(t.s.nav_state.doc(t.s.tabs[0].id).folded_folders, std::vector<std::string>{"Bores"});

  // Removing keeps the features; undo brings the folder back.
  t.nav(NA::Folder{nf::FolderVerb::Remove{"Bores"}});
  EXPECT_EQ(t.part().undo.back().label, "Remove folder 'Bores'");
  EXPECT_EQ(t.names().size(), 4u);
  EXPECT_EQ(nf::shown(t.part()).size(), 1u);
  t.s.run(ac::Undo{});
  EXPECT_EQ(nf::shown(t.part()).size(), 2u);
}

TEST(DesignTreeFolders, MovesIntoOutOfAndAlongFolders) {
  Part part = plane_part(6);
  const auto& f = part.state.features;
  ASSERT_TRUE(part.add_folder("Left", f[1].id, f[1].id));
  ASSERT_TRUE(part.add_folder("Right", f[4].id, f[5].id));
  Tree t(std::move(part));
  const auto B = t.id("B");
  // Back on its own slot in its own folder: nothing, not even a notice.
  const auto notices = t.s.notices.size();
  EXPECT_EQ(nf::move_label(t.part(), B, {"Left", 1}), std::nullopt);
  EXPECT_EQ(nf::move_label(t.part(), B, {"Left", 2}), std::nullopt);
  t.nav(NA::MoveFeature{"Left", 2, B});
  EXPECT_EQ(t.s.notices.size(), notices);
  // The only feature dragged out: the folder goes.
  t.nav(NA::MoveFeature{std::nullopt, 0, B});
  EXPECT_EQ(t.names(), (std::vector<std::string>{"B", "A", "C", "D", "E", "F"}));
  EXPECT_EQ(t.part().undo.back().label, "Move 'B' out of 'Left'");
  ASSERT_EQ(nf::shown(t.part()).size(), 1u);
  EXPECT_EQ(nf::shown(t.part())[0].name, "Right");
  // Dragged into a folder far away: the folder widens over what lies between.
  t.nav(NA::MoveFeature{"Right", 0, t.id("C")});
  EXPECT_EQ(t.part().undo.back().label, "Move 'C' into 'Right'");
  EXPECT_EQ(t.names(), (std::vector<std::string>{"C", "B", "A", "D", "E", "F"}));
  EXPECT_EQ(nf::shown(t.part())[0].features.size(), 6u);
}

TEST(DesignTreeFolders, MovesThatWouldOverlapOrBreakOrderAreRefused) {
  Part part = plane_part(6);
  const auto& f = part.state.features;
  ASSERT_TRUE(part.add_folder("Refs", f[3].id, f[4].id));
  ASSERT_TRUE(part.add_folder("Solid", f[1].id, f[1].id));
  Tree t(std::move(part));
  // Widening Solid over the Refs folder: refused, order and folders kept.
  const Kept before = Kept::of(t);
  t.nav(NA::MoveFeature{"Solid", 6, t.id("F")});
  EXPECT_EQ(Kept::of(t), before);
  EXPECT_EQ(t.last_notice(), "some of these features are in folder Refs already; folders cannot overlap");

  // Above what it uses: the display name, "can't go there" and the part's reason; nothing moves.
  Tree u(used_sketch_part());
  const Kept kept = Kept::of(u);
  u.nav(NA::MoveFeature{std::nullopt, 0, u.id("Lid")});
  EXPECT_EQ(Kept::of(u), kept);
  EXPECT_EQ(u.s.flash_prompt, "Lid can't go there \u00b7 Lid uses Outline, which would come after it");
}

// Moves of random features to random slots and folders against the folders formed again by hand: the feature
// list moved, each folder's members without the dragged one (with it in the target), spanning from its
// earliest to its latest member; overlapping runs refuse the whole move.
TEST(DesignTreeFolders, MoveFeatureMatchesFoldersFormedAgain) {
  std::mt19937 random(216);
  for (int round = 0; round < 60; ++round) {
    Part part = plane_part(9);
    std::vector<std::uint64_t> order;
    for (const auto& f : part.state.features) order.push_back(f.id);
    // Up to three folders over disjoint runs.
    std::size_t at = 0;
    for (int k = 0; k < 3 && at < order.size(); ++k) {
      at += random() % 2;
      const std::size_t length = 1 + random() % 3;
      if (at + length > order.size()) break;
      ASSERT_TRUE(part.add_folder("F" + std::to_string(k), order[at], order[at + length - 1]));
      at += length;
    }
    const auto folders = nf::shown(part);
    const std::uint64_t dragged = order[random() % order.size()];
    const std::size_t slot = random() % (order.size() + 1);
    std::optional<std::string> into;
    if (!folders.empty() && random() % 3 != 0) into = folders[random() % folders.size()].name;

    // By hand.
    const std::size_t from = static_cast<std::size_t>(std::ranges::find(order, dragged) - order.begin());
    const std::size_t final = from < slot ? slot - 1 : slot;
    std::vector<std::uint64_t> moved = order;
    moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(from));
    const bool in_range = final < order.size();
    if (in_range) moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(final), dragged);
    std::map<std::string, std::vector<std::uint64_t>> expected;
    bool overlap = false;
    std::set<std::uint64_t> taken;
    for (const auto& folder : folders) {
      std::set<std::uint64_t> members(folder.features.begin(), folder.features.end());
      members.erase(dragged);
      if (into == folder.name) members.insert(dragged);
      if (members.empty()) continue;
      std::size_t low = moved.size(), high = 0;
      for (std::size_t i = 0; i < moved.size(); ++i) {
        if (members.contains(moved[i])) low = std::min(low, i), high = std::max(high, i);
      }
      std::vector<std::uint64_t> run(moved.begin() + static_cast<std::ptrdiff_t>(low),
                                     moved.begin() + static_cast<std::ptrdiff_t>(high) + 1);
      for (const auto id : run) overlap = overlap || !taken.insert(id).second;
      expected[folder.name] = run;
    }

    const auto state = part.state;
    const auto done = nf::move_feature(part, dragged, {into, slot});
    if (!in_range || overlap) {
      EXPECT_FALSE(done) << round;
      EXPECT_EQ(part.state, state) << round;
      continue;
    }
    ASSERT_TRUE(done) << round << ": " << done.error();
    std::vector<std::uint64_t> now;
    for (const auto& f : part.state.features) now.push_back(f.id);
    EXPECT_EQ(now, moved) << round;
    std::map<std::string, std::vector<std::uint64_t>> got;
    for (auto& folder : nf::shown(part)) got[folder.name] = folder.features;
    EXPECT_EQ(got, expected) << round;
  }
}

// ---- rows and entries ----

TEST(DesignTreeRows, ParameterValues) {
  namespace expr = tarnel_fe::props::expr;
  using ombric_part::params::Dim;
  using ombric_part::params::Quantity;
  EXPECT_EQ(nd::param_value(std::unexpected(std::string("no"))), "\u2013");
  EXPECT_EQ(nd::param_value(Quantity{std::numbers::pi / 2, Dim{0, 1}}), "90\u00b0");
  EXPECT_EQ(nd::param_value(Quantity{12.5, Dim{1, 0}}), expr::with_unit(expr::Kind::Length, 12.5));
  EXPECT_EQ(nd::param_value(Quantity{2.0 / 3.0, std::nullopt}), "0.67");
  EXPECT_EQ(nd::param_value(Quantity{4.0, Dim{2, 0}}), "4");
  // The agent's number text: at most two decimals, zeros dropped; "-0" stays.
  const std::pair<double, const char*> nums[] = {{0.0, "0"},       {-0.001, "-0"},   {1.5, "1.5"}, {-2.25, "-2.25"},
                                                 {1e6, "1000000"}, {0.125, "0.12"}, {3.999, "4"}};
  for (const auto& [value, text] : nums) EXPECT_EQ(tarnel_fe::state::agent_more::num(value), text) << value;
  // Against the C library's correctly rounded fixed form, its zeros stripped by hand.
  std::mt19937_64 random(38211);
  std::uniform_real_distribution<double> spread(-2000.0, 2000.0);
  for (int i = 0; i < 2000; ++i) {
    const double value = i % 4 == 0 ? std::round(spread(random) * 1000.0) / 8000.0 : spread(random);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string expected = buffer;
    while (expected.back() == '0') expected.pop_back();
    if (expected.back() == '.') expected.pop_back();
    EXPECT_EQ(tarnel_fe::state::agent_more::num(value), expected) << value;
  }

  Part part = Part::new_();
  ASSERT_TRUE(part.set_param("angle", "90 deg"));
  ASSERT_TRUE(part.set_param("count", "3"));
  ombric_part::part::State broken = part.state;
  broken.params.edit()["broken"] = "nothing_here * 2";
  part.commit(std::move(broken));
  ASSERT_TRUE(part.set_param_key("count", true));
  const auto rows = nd::param_rows(part);
  ASSERT_EQ(rows.size(), 3u);
  const auto readout = [](const tree::Row& r) { return std::get<tree::Meta::Readout>(r.meta.value).text; };
  EXPECT_EQ(rows[0].title, "angle");
  EXPECT_EQ(readout(rows[0]), "90\u00b0");
  EXPECT_EQ(readout(rows[1]), "\u2013");
  EXPECT_EQ(readout(rows[2]), "\u2605 3");
  EXPECT_EQ(rows[2].id, 2u);
  EXPECT_EQ(rows[2].kind, tree::RowKind::Parameter);
  EXPECT_EQ(rows[2].pick, Item{Item::Parameter{"count"}});
  EXPECT_EQ(rows[2].depth, 1);
}

TEST(DesignTreeRows, FeatureRowsVisibilityAndStatus) {
  Part part = used_sketch_part();
  const auto datum = part.state.features[3].id;
  const std::pair<std::uint64_t, bool> hidden{datum, false};
  ASSERT_TRUE(part.set_visible_many(std::span(&hidden, 1)));
  const nd::Gathered gathered(part);
  const auto row = [&](std::size_t i, std::uint8_t state = 0, bool faded = false, bool second = false) {
    return *nd::feature_row(gathered, static_cast<nd::RowCode>(state), part.state.features[i].id, faded, second);
  };
  // A sketch an extrude uses: not drawn, and not greyed for it.
  EXPECT_EQ(row(0).shown, tree::Visibility::NotDrawn);
  EXPECT_FALSE(row(0).hidden);
  EXPECT_EQ(row(0).pick, Item{Item::Sketch{part.state.features[0].id}});
  // A hidden datum plane: greyed. An unused sketch: drawn. An extrude: no eye.
  EXPECT_EQ(row(3).shown, tree::Visibility::NotDrawn);
  EXPECT_TRUE(row(3).hidden);
  EXPECT_EQ(row(4).shown, tree::Visibility::Drawn);
  EXPECT_EQ(row(1).shown, tree::Visibility::None);
  EXPECT_EQ(row(1).pick, Item{Item::Feature{part.state.features[1].id}});
  EXPECT_EQ(row(1).title, "Extrude \u00b7 Body");
  EXPECT_EQ(row(1).kind, tree::RowKind::Feature);
  EXPECT_FALSE(nd::feature_row(gathered, nd::RowCode::Built, 999, false, false));
  // State codes to status marks and fading.
  using St = tree::Status;
  const St marks[] = {St::Fine, St::Fine, St::Stale, St::Stale, St::Failed, St::Failed, St::Failed, St::Fine, St::Warning};
  for (std::uint8_t code = 0; code < 9; ++code) {
    EXPECT_EQ(row(1, code).status, marks[code]) << int(code);
    EXPECT_EQ(row(1, code).dim, code == 1) << int(code);
    EXPECT_EQ(row(1, code, false, true).dim, code == 1 || code == 7) << int(code);
    EXPECT_TRUE(row(1, code, true).dim);
  }
}

TEST(DesignTreeRows, APositionSketchNestsUnderItsHole) {
  Part part = Part::new_();
  part.add("Block", FeatureKind(FeatureKind::Datum{}));
  const auto spots = part.add_sketch("Spots", ombric_sketch::model::Sketch{}, top());
  FeatureKind::SketchHole hole;
  hole.sketch = spots;
  part.add("Bores", FeatureKind(hole));
  const nd::Gathered gathered(part);
  const auto rows_at = [&](std::size_t rollback) {
    std::vector<tree::Row> rows;
    for (const auto& f : part.state.features) rows.push_back(*nd::feature_row(gathered, nd::RowCode::Built, f.id, false, false));
    nd::nest_positions(gathered, rows, rollback);
    return rows;
  };
  const auto nested = rows_at(3);
  ASSERT_EQ(nested.size(), 3u);
  EXPECT_EQ(nested[1].title, "Hole \u00b7 Bores");
  EXPECT_EQ(nested[2].title, "Spots");
  EXPECT_EQ(nested[2].depth, 1);
  // The bar between them: they stay.
  const auto kept = rows_at(2);
  EXPECT_EQ(kept[1].title, "Sketch \u00b7 Spots");
  EXPECT_EQ(kept[1].depth, 0);
  EXPECT_EQ(rows_at(1)[2].title, "Spots");
}

TEST(DesignTreeRows, ContextEntries) {
  Part part = used_sketch_part();
  ASSERT_TRUE(part.set_param("width", "10"));
  ASSERT_TRUE(part.set_param("twice", "width * 2"));
  ASSERT_TRUE(part.set_config("Big", std::vector<std::pair<std::string, std::string>>{}));
  ASSERT_TRUE(part.activate_config("Big"));
  ASSERT_TRUE(part.set_suppressed(part.state.features[2].id, true));
  Tree t(std::move(part));
  const auto labels = [&](const Item& item) {
    std::vector<std::string> out;
    for (const auto& e : nd::entries(t.s, item)) out.push_back(e.label.value_or("-"));
    return out;
  };
  EXPECT_EQ(labels(Item{Item::Feature{t.id("Body")}}),
            (std::vector<std::string>{"Edit", "Rename\u2026", "Add to New Folder", "-", "Suppress", "Suppress in Big",
                                      "Roll Back to Here", "-", "Delete"}));
  // Suppressed: "Unsuppress" and no configuration entry.
  EXPECT_EQ(labels(Item{Item::Feature{t.id("Lid")}}),
            (std::vector<std::string>{"Edit", "Rename\u2026", "Add to New Folder", "-", "Unsuppress",
                                      "Roll Back to Here", "-", "Delete"}));
  // A sketch can be shown; rolled back, its roll entries change.
  t.nav(NA::RollTo{1});
  const auto sketch = nd::entries(t.s, Item{Item::Sketch{t.id("Outline")}});
  EXPECT_EQ(sketch[4].label, "Show");
  EXPECT_EQ(sketch[4].key, "Y");
  const ac::Action show = ac::Nav{NA::Design{nd::DesignEdit::SetFeatureVisible{true, t.id("Outline")}}};
  EXPECT_EQ(sketch[4].action, show);
  EXPECT_EQ(labels(Item{Item::Feature{t.id("Datum")}})[7], "Roll to End");
  // A parameter in use: Delete dimmed with its reason; one nothing uses can go.
  const auto width = nd::entries(t.s, Item{Item::Parameter{"width"}});
  ASSERT_EQ(width.size(), 5u);
  EXPECT_EQ(width[2].label, "Make Key Parameter");
  EXPECT_FALSE(width[4].enabled);
  EXPECT_EQ(width[4].reason, "In use \u00b7 delete what uses it first");
  EXPECT_TRUE(nd::entries(t.s, Item{Item::Parameter{"twice"}})[4].enabled);
  // A body: the eye, show-only, inspect and the four exports.
  const auto key = t.part().results.back().body_keys[0];
  EXPECT_EQ(labels(Item{Item::Body{key}}),
            (std::vector<std::string>{"Hide", "Show Only This", "-", "Inspect", "-", "Export as STEP\u2026",
                                      "Export as 3MF\u2026", "Export as STL\u2026", "Export as OBJ\u2026"}));
  EXPECT_TRUE(labels(Item{Item::Plane{sel::PlaneItem::Standard{}}}).empty());
  // The tree's own lists: a reason dims the entry, which then says it as a notice.
  const nd::Listed listed[] = {{"Fit", ac::Fit{}, std::nullopt}, {"Sort", ac::Fit{}, "Not yet"}};
  const auto list = nd::entry_list(listed);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].enabled);
  EXPECT_EQ(list[0].action, ac::Action{ac::Fit{}});
  EXPECT_FALSE(list[1].enabled);
  EXPECT_EQ(list[1].reason, "Not yet");
  EXPECT_EQ(list[1].action, ac::Action{ac::Toast{"Not yet"}});
  // Opening rows.
  EXPECT_EQ(nd::open(t.s, Item{Item::Parameter{"width"}}), ac::Action{ac::EditParam{"width"}});
  EXPECT_FALSE(nd::open(t.s, Item{Item::Body{key}}));
}

TEST(DesignTreeRows, OnePartUnderTheSelection) {
  Tree t(used_sketch_part());
  const auto& keys = t.part().results.back().body_keys;
  // Two faces of one body.
  Item same = t.face_of(1);
  t.selection() = {t.face_of(1), same, Item{Item::Body{keys[1]}}};
  const auto one = nd::one_part(t.s);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->first, keys[1]);
  EXPECT_EQ(one->second, t.part().part_name(keys[1]));
  t.selection() = {t.face_of(0), t.face_of(2)};
  EXPECT_FALSE(nd::one_part(t.s));
  t.selection().clear();
  EXPECT_FALSE(nd::one_part(t.s));
}

}  // namespace design_tree_test
