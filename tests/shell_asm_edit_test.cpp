// Assembly editing of the front tab on real assembly engines: the picks that name parts, the badges, the
// edit step with its notice and undo, suppress and rename, typed moves and drags, copy, paste, duplicate and
// delete, fix, hide and ungroup, and the command flow's hide and delete reaching them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace shell_asm_edit_test {
namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace sa = tarnel_fe::state::asm_;
namespace st = tarnel_fe::state;
namespace ac = tarnel_fe::state::action;
namespace am = ombric_assembly::model;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using ombric_part::part::Part;
using st::document::DocId;
using st::document::Item;
using PA = sa::PartAction;

// Expected refusal text, shared by the flash prompt and the notice checks. It names the rig's own
// tab, so a tab with another title would need other words. The two escaped bytes are the UTF-8
// form of the middle dot.
constexpr const char* kOpening = "Gearbox is still opening \xC2\xB7 try again in a moment";

// Builds a one-solid design, a 10 by 10 by 10 box with one corner at its origin. Tests count on
// that size: a box placed at z 10 sits exactly on one placed at z 0.
Part edit_box(const std::string& name) {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  part.rebuild();
  return part;
}

// The builder returns an empty result because nothing here reads geometry from the tab's model.
// What the tests look at comes from the engine that add_tab files under the tab's id.
st::document::Document asm_tab(std::string title) {
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  return st::document::Document::new_(
      std::move(title), tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder));
}

// The window's seams as the program sets them up, with one assembly tab "Gearbox" on a live engine.
struct EditRig : ::testing::Test {
  // Declared before the app and the engine, so it is destroyed after them and the folder outlives
  // the engines that were given its path.
  TempDir dir;
  st::AppState app;
  // The engine that assembly(), place() and the other helpers work on, shared with app.assemblies.
  // It does not follow the front tab: a test that adds a tab and wants the helpers to use it must
  // assign the result of add_tab here.
  std::shared_ptr<ea::AsmDoc> engine;

  EditRig() {
    app.seams = tarnel_fe::app::program_seams();
    // Has to come after the assignment above, which replaces the whole set of seams and would wipe
    // out whatever was installed before it.
    sa::install(app.seams);
    engine = add_tab("Gearbox");
  }

  // Adds an assembly tab at the end, brings it to the front and files a live engine under the
  // tab's id. The engine is returned and not stored in the fixture, so the caller decides whether
  // the helpers switch to it.
  std::shared_ptr<ea::AsmDoc> add_tab(const std::string& title) {
    app.tabs.push_back(asm_tab(title));
    app.front = app.tabs.size() - 1;
    auto made = std::make_shared<ea::AsmDoc>(ea::AsmDoc::new_(dir.path().string(), title));
    app.assemblies[app.tabs.back().id] = made;
    return made;
  }
  // Follows the front tab, while assembly() follows the engine field. The two part company as soon
  // as a test brings another tab forward. There must be a front tab, since the pointer is
  // dereferenced unchecked.
  st::document::Document& doc() { return *app.front_doc(); }
  ombric_assembly::assembly::Assembly& assembly() { return engine->doc->assembly; }

  // A placed box of its own design, or of the named one.
  std::uint64_t place(const std::string& name, Vec3 at, std::string design = {}) {
    // Without a design the name serves as one, so differently named parts get separate .part
    // files. Passing the same design twice writes the same file again.
    if (design.empty()) design = name;
    const auto part = edit_box(design);
    const auto path = dir / (design + ".part");
    // The part is written to disk before staging, because the placing below refers to it by this
    // path.
    tarnel_fe::support::put_text(path, part.text(true));
    const auto added =
        engine->stage(ea::Placing{part, std::nullopt, name, path, {}}, ea::Seat{ea::Seat::At{at}}, false);
    // The streamed error is evaluated only when the check fails, so error() is never called on a
    // result that holds a value.
    EXPECT_TRUE(added) << added.error();
    // Inserting this way goes straight to the engine. It adds steps to the assembly's own undo
    // list but none to app.undo_stack, which is why tests can expect exactly one app step after
    // their first edit.
    EXPECT_TRUE(engine->commit_staged("Insert " + name));
    if (!added || added->empty()) return 0;
    // Named as the test calls it, whatever the design's own name.
    const auto id = added->front();
    // Renaming runs as a transaction on the assembly, not through app.run, so it leaves no notice
    // and no app step behind for the test to trip over.
    const auto renamed =
        assembly().transact_as([&](ombric_assembly::assembly::State& s) -> std::expected<void, std::string> {
          for (auto& i : s.instances)
            if (i.id == id) i.name = name;
          return {};
        });
    EXPECT_TRUE(renamed) << renamed.error();
    // A direct change to the assembly does not pass through the app's edit step, so the facts are
    // brought up to date here. Otherwise checks that read the facts could still see the design's
    // name.
    engine->redraw();
    return id;
  }
  // Looks the part up in the assembly's state. The result refers into that state, so copy what you
  // need before running another edit. A missing id fails the test and yields the first instance
  // just to have something to return, which needs at least one to exist.
  const am::Instance& instance(std::uint64_t id) {
    for (const auto& i : assembly().state.instances)
      if (i.id == id) return i;
    ADD_FAILURE() << "no instance " << id;
    return assembly().state.instances.front();
  }
  // Looks the part up in the engine's facts, not in the assembly's state. Checking both instance()
  // and this shows that an edit was made and also redrawn.
  const ea::PartFact& fact(std::uint64_t id) {
    for (const auto& p : engine->facts.parts)
      if (p.id == id) return p;
    ADD_FAILURE() << "no part fact " << id;
    return engine->facts.parts.front();
  }
  // The flat face of the placed box whose world normal points along `normal`.
  am::ConnRef face(std::uint64_t id, Vec3 normal) {
    auto& d = *engine->doc;
    // Parts may have been added or moved since the last resolve, and the lookup below reads the
    // resolved tree.
    d.refresh();
    // A path of one id addresses a part placed directly in this assembly, not one inside a
    // sub-assembly.
    const std::uint64_t path[] = {id};
    const auto* leaf = d.resolved.leaf(path);
    const auto* built = leaf ? d.library.part(leaf->key) : nullptr;
    if (built == nullptr) {
      ADD_FAILURE() << "instance " << id << " is not built";
      return {};
    }
    // Looks at the first body alone, which is enough because edit_box makes a single solid.
    const auto& solid = (*built->results.back().bodies)[0];
    for (std::size_t f = 0; f < solid.faces.size(); ++f) {
      const auto ref = built->face_ref(0, f);
      if (!ref) continue;
      // Each face is tried as a connector and turned into its placed shape, so the direction
      // compared is the one in the assembly and a turned part gives a different face for the same
      // normal.
      auto end = am::ConnRef::adhoc({id}, am::Target::Adhoc{ombric_part::interface::Connector::Face{*ref}});
      const auto shape = d.library.connector_shape(d.resolved, end);
      // The normal passed in must have unit length. A dot product above 0.999 allows about 2.5
      // degrees of tilt, while the other faces of a box give 0 or -1.
      if (shape && std::holds_alternative<ombric_assembly::resolve::Shape::Flat>(shape->second.kind) &&
          shape->first.z.dot(normal) > 0.999)
        return end;
    }
    ADD_FAILURE() << "no face of instance " << id << " faces that way";
    return {};
  }
  // A coincident mate of a's top on b's bottom.
  std::uint64_t stack(std::uint64_t a, std::uint64_t b) {
    am::Mate m;
    m.kind = am::MateKind::Coincident;
    m.a = face(a, {0, 0, 1});
    m.b = face(b, {0, 0, -1});
    // Added directly to the assembly, so the mate is no step on app.undo_stack and the first app
    // undo of a test does not take it away.
    const auto id = assembly().add_mate(m);
    EXPECT_TRUE(id) << id.error();
    engine->redraw();
    // A refused mate has already failed the test above; 0 lets the rest of the test run on without
    // reading a missing value.
    return id.value_or(0);
  }
  static Item whole(std::uint64_t id) { return Item{Item::Occurrence{{id}}}; }
  // Picks the top face of the part as a connector. It needs the part to be placed and built at the
  // time of the call, so make the pick before deleting the part.
  Item face_pick(std::uint64_t id) {
    const auto end = face(id, {0, 0, 1});
    const auto& target = std::get<am::Target::Adhoc>(end.target.kind);
    return Item{Item::OccurrencePick{{id}, target.connector}};
  }
  // The newest notice's text, and its button's.
  std::string notice() const { return app.notices.empty() ? std::string() : app.notices.back().text; }
  // Gives an empty string both when there is no notice and when the newest notice has no button,
  // so pair it with a check of notice() where the difference matters.
  std::string button() const {
    return app.notices.empty() || !app.notices.back().button ? std::string() : app.notices.back().button->first;
  }
  // The flash prompt is a separate channel from the notices. Most refusals here are expected in it
  // and finished edits in the notices, so checking the right one also checks how the app answered.
  std::string said() const { return app.flash_prompt.value_or(""); }
  // Call this before an action whose words are checked. Otherwise text left by an earlier action
  // could satisfy the check, or spoil one that expects silence.
  void clear_words() {
    app.notices.clear();
    app.flash_prompt.reset();
  }
};

// ---- the front assembly and its picks ----

TEST_F(EditRig, AccessorsFindOnlyAssemblyTabs) {
  EXPECT_EQ(sa::asm_(app), engine.get());
  EXPECT_EQ(sa::asm_mut(app), engine.get());
  EXPECT_EQ(sa::asm_of(app, doc().id), engine.get());
  // A freshly drawn id belongs to no tab, so the lookup has to answer null and must not fall back
  // to the front assembly.
  EXPECT_EQ(sa::asm_of(app, st::document::DocId::next()), nullptr);
  app.tabs.push_back(st::document::Document::new_(
      "Plate",
      tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {},
                                    [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; })));
  app.front = 1;
  // The assembly tab and its engine still exist at index 0. The answer is null purely because the
  // front tab is now a design.
  EXPECT_EQ(sa::asm_(app), nullptr);
  EXPECT_TRUE(sa::picked_occurrences(app).empty());
  // Edits on a part tab do nothing and say nothing.
  const auto steps = app.undo_stack.size();
  app.run(ac::PlacePart{1, 0, 5});
  app.run(ac::Ungroup{1});
  EXPECT_EQ(app.undo_stack.size(), steps);
  EXPECT_TRUE(app.notices.empty());
}

TEST_F(EditRig, NamesAndPickedParts) {
  const auto a = place("Bracket", {0, 0, 0});
  const auto b = place("Shaft", {30, 0, 0});
  struct Case {
    std::vector<std::uint64_t> ids;
    std::string want;
  };
  // One id gives the quoted name, with empty quotes when no part has that id. Any other number of
  // ids gives a count of the list as passed: {a, a} is 2 parts and {a, b, 999} is 3, with no check
  // for repeats or unknown ids.
  const Case cases[] = {
      {{a}, "'Bracket'"}, {{b}, "'Shaft'"},    {{999}, "''"},
      {{}, "0 parts"},    {{a, a}, "2 parts"}, {{a, b, 999}, "3 parts"},
  };
  for (const auto& c : cases) EXPECT_EQ(sa::named(app, c.ids), c.want) << c.want;

  // Twice picked once, in the facts' order; a face pick is not the part.
  doc().selection = {whole(b), face_pick(a), whole(b), Item{Item::Mate{4}}};
  EXPECT_EQ(sa::picked_occurrences(app), (std::vector<std::uint64_t>{b}));
  doc().selection = {whole(b), whole(a)};
  EXPECT_EQ(sa::picked_occurrences(app), (std::vector<std::uint64_t>{a, b}));
}

TEST_F(EditRig, PruningAfterADeleteKeepsFacePicks) {
  const auto a = place("Bracket", {0, 0, 0});
  const auto b = place("Shaft", {0, 0, 10});
  const auto c = place("Gear", {40, 0, 0});
  const auto mate = stack(a, b);
  // Taken before the delete, because finding the face needs the part to be placed and built.
  const Item kept_face = face_pick(a);
  doc().selection = {whole(a), Item{Item::Mate{mate}}, kept_face, whole(c)};
  sa::delete_parts(app, std::vector<std::uint64_t>{a});
  // Deleting a drops the pick of a itself and the pick of the mate that went with it. The face
  // pick on a stays although its part is gone, and the pick of c is untouched.
  EXPECT_EQ(doc().selection, (std::vector<Item>{kept_face, whole(c)}));
  // A sub-assembly path that no part has is not a part pick any more.
  doc().selection = {Item{Item::Occurrence{{c, 5}}}, whole(c)};
  // c is a plain part with nothing inside it, so the path {c, 5} leads nowhere, while {c} alone
  // still matches.
  sa::prune_asm_selection(app);
  EXPECT_EQ(doc().selection, (std::vector<Item>{whole(c)}));
}

TEST_F(EditRig, BadgesFollowTheSetting) {
  const auto a = place("Bracket", {0, 0, 0});
  const auto b = place("Shaft", {0, 0, 10});
  const auto c = place("Gear", {40, 0, 0});
  const auto m1 = stack(a, b);
  const auto m2 = stack(b, c);
  using st::prefs::Badges;
  doc().selection = {whole(a)};
  app.settings.badges = Badges::Always;
  // No value means no restriction, so badges show on everything. An empty list is the opposite and
  // means badges on nothing; callers must keep the two apart.
  EXPECT_EQ(sa::badged(app), std::nullopt);
  app.settings.badges = Badges::Never;
  EXPECT_EQ(sa::badged(app), std::vector<std::uint64_t>{});
  app.settings.badges = Badges::Selection;
  // A sub-assembly part's face badges its top-level part; hovering badges too; a mate badges its parts.
  doc().selection = {Item{Item::OccurrencePick{{c, 77}, ombric_part::interface::Connector{}}}, Item{Item::Mate{m1}},
                     Item{Item::Mate{999}}};
  doc().hovered = whole(b);
  // Traced in order: the pick at {c, 77} gives c, mate m1 gives a and b, the unknown mate 999
  // gives nothing, and the hovered part gives the last b. Repeats are kept.
  EXPECT_EQ(sa::badged(app), (std::vector<std::uint64_t>{c, a, b, b}));
  doc().hovered.reset();
  doc().selection.clear();
  EXPECT_EQ(sa::badged(app), std::vector<std::uint64_t>{});

  // The Mate command editing two mates badges their parts, only on its own tab with Mate armed.
  app.seams.assembly.mate_open = [id = doc().id, m1, m2](const st::AppState&) {
    return std::optional{std::pair{id, std::vector<std::uint64_t>{m2, m1, 999}}};
  };
  // The seam now reports open mates, but no command is armed on the tab, so the result is still
  // empty.
  EXPECT_EQ(sa::badged(app), std::vector<std::uint64_t>{});
  doc().armed = st::document::Armed{};
  doc().armed->command = "Mate";
  // The order follows the seam's list: m2 gives b and c, then m1 gives a and b, and 999 matches no
  // mate and is skipped.
  EXPECT_EQ(sa::badged(app), (std::vector<std::uint64_t>{b, c, a, b}));
  doc().armed->command = "Measure";
  EXPECT_EQ(sa::badged(app), std::vector<std::uint64_t>{});
}

// ---- the edit step ----

TEST_F(EditRig, SuppressIsOneStepThatUndoTakesBack) {
  const auto a = place("Bracket", {0, 0, 0});
  // Placing the part has already left steps on the assembly's own list, so the checks below
  // compare against this count and not against zero.
  const auto own_steps = assembly().undo.size();
  const auto edits = engine->edits;
  app.run(ac::AsmPart{a, PA{PA::Suppress{true}}});
  EXPECT_TRUE(instance(a).suppressed);
  EXPECT_TRUE(fact(a).suppressed);  // redrawn
  EXPECT_EQ(notice(), "Suppress 'Bracket'");
  EXPECT_EQ(button(), "Undo \u2318Z");
  ASSERT_EQ(app.undo_stack.size(), 1U);
  EXPECT_EQ(app.undo_stack.back().label, "Suppress 'Bracket'");
  // The detail is the finished sentence that undo shows as its notice, as seen after the Undo
  // below. It is stored with the step when the edit is made.
  EXPECT_EQ(app.undo_stack.back().detail, "Undid suppressing Bracket");
  // Two lists move together: one step on the app's stack stands for one on the assembly's own. If
  // an edit added to just one of them, a later undo would take back the wrong change.
  EXPECT_EQ(assembly().undo.size(), own_steps + 1);
  EXPECT_EQ(engine->edits, edits + 1);

  app.run(ac::Undo{});
  EXPECT_FALSE(instance(a).suppressed);
  EXPECT_FALSE(fact(a).suppressed);
  // Undo has to consume the assembly's own step as well, bringing that list back to its length
  // before the edit.
  EXPECT_EQ(assembly().undo.size(), own_steps);
  EXPECT_EQ(notice(), "Undid suppressing Bracket");
  app.run(ac::Redo{});
  EXPECT_TRUE(instance(a).suppressed);

  app.run(ac::AsmPart{a, PA{PA::Suppress{false}}});
  EXPECT_EQ(notice(), "Unsuppress 'Bracket'");
}

TEST_F(EditRig, AnAssemblyStillOpeningRefusesEveryEdit) {
  // An idle document on a worker that is never started stays in the opening state for the whole
  // test, so the result does not depend on thread timing.
  auto opening = std::make_shared<ea::AsmDoc>(ea::AsmDoc::idle(
      "Gearbox",
      ea::AsmWorker::unstarted(
          "assembly",
          [](std::uint64_t id, ea::Work work, std::atomic<bool>& stop) { return ea::run(id, std::move(work), stop); },
          [] {})));
  // Replaces the engine the app finds for this tab. The fixture's engine field still points at the
  // old, live one, so the checks below read the local variable.
  app.assemblies[doc().id] = opening;
  // No part 1 exists in this assembly. Getting the opening text and not a message about an unknown
  // part shows that the opening check comes first.
  const std::vector<ac::Action> edits = {
      ac::AsmPart{1, PA{PA::Suppress{true}}}, ac::AsmPart{1, PA{PA::Rename{"B"}}}, ac::PlacePart{1, 0, 3},
      ac::AsmPart{1, PA{PA::Delete{}}},       ac::AsmPart{1, PA{PA::Fix{true}}},   ac::AsmPart{1, PA{PA::Show{false}}},
      ac::AsmPart{1, PA{PA::Duplicate{}}},
  };
  for (const auto& edit : edits) {
    clear_words();
    app.run(edit);
    EXPECT_EQ(said(), kOpening) << ac::kind_name(edit);
  }
  clear_words();
  app.run(ac::PartDrag{ac::PartDragStep{ac::PartDragStep::Start{1, {}, {0, 0, 1}}}});
  // Unlike the edits above, a refused drag speaks through a notice and not through the flash
  // prompt.
  EXPECT_EQ(notice(), kOpening);
  EXPECT_FALSE(opening->dragging);
  EXPECT_TRUE(app.undo_stack.empty());
  // A step recorded for the tab waits while it opens.
  app.record(st::history::AssemblyStep{true}, "Fix 'Bracket'", "Undid fixing Bracket");
  app.run(ac::Undo{});
  EXPECT_EQ(notice(), kOpening);
  // The undo is refused, not lost: the step stays on the stack for when the assembly has opened.
  EXPECT_EQ(app.undo_stack.size(), 1U);
}

TEST_F(EditRig, RenameTrimsAndRefusesWhatTheChecksRefuse) {
  const auto a = place("A", {0, 0, 0});
  app.run(ac::AsmPart{a, PA{PA::Rename{"  B  "}}});
  EXPECT_EQ(instance(a).name, "B");
  EXPECT_EQ(notice(), "Rename 'A' \u2192 'B'");
  ASSERT_EQ(app.undo_stack.size(), 1U);

  // Only spaces: nothing at all.
  clear_words();
  // Trimming leaves an empty name, which counts as no rename at all and not as an error, so
  // neither channel says anything.
  app.run(ac::AsmPart{a, PA{PA::Rename{" \t "}}});
  EXPECT_TRUE(app.notices.empty());
  EXPECT_EQ(said(), "");
  // A line feed: refused by the assembly's checks; nothing changes.
  const auto before = assembly().state;
  app.run(ac::AsmPart{a, PA{PA::Rename{"B\nC"}}});
  // Checks that something was said and not the exact sentence, since the wording belongs to the
  // assembly's own checks.
  EXPECT_NE(said(), "");
  EXPECT_EQ(assembly().state, before);
  EXPECT_EQ(app.undo_stack.size(), 1U);
  // An unknown part: the engine's sentence.
  clear_words();
  app.run(ac::AsmPart{999, PA{PA::Rename{"X"}}});
  EXPECT_EQ(said(), "no instance 999");
}

// An edit that leaves the assembly as it was records no step: the next ⌘Z takes back the edit before it
// with that edit's own words.
TEST_F(EditRig, AnUnchangedEditRecordsNothing) {
  const auto a = place("Bracket", {0, 0, 0});
  app.run(ac::AsmPart{a, PA{PA::Suppress{true}}});
  clear_words();
  // Both undo lists are watched, because an empty step on either one would put them out of line
  // with each other.
  const auto own = assembly().undo.size();
  app.run(ac::AsmPart{a, PA{PA::Rename{"Bracket"}}});
  app.run(ac::AsmPart{a, PA{PA::Suppress{true}}});
  EXPECT_TRUE(app.notices.empty());
  EXPECT_EQ(app.undo_stack.size(), 1U);
  EXPECT_EQ(assembly().undo.size(), own);
  EXPECT_TRUE(instance(a).suppressed);  // the edit stays

  app.run(ac::Undo{});
  EXPECT_EQ(notice(), "Undid suppressing Bracket");
  EXPECT_FALSE(instance(a).suppressed);
  // The stack is empty now. The two unchanged edits left nothing on it, so this undo reports that
  // and alters nothing.
  app.run(ac::Undo{});
  EXPECT_EQ(notice(), "Nothing to undo");
  EXPECT_FALSE(instance(a).suppressed);
}

TEST_F(EditRig, OpenDesignOpensThePlacedPartsDesignInItsOwnTabOnce) {
  const auto a = place("Bracket", {0, 0, 0});
  const std::size_t tabs = app.tabs.size();
  app.run(ac::AsmPart{a, PA{PA::Open{}}});
  ASSERT_EQ(app.tabs.size(), tabs + 1);
  EXPECT_EQ(app.front_doc()->name, "Bracket");
  EXPECT_EQ(said(), "");
  // Asked again from the assembly, the open tab comes to the front.
  for (std::size_t i = 0; i < app.tabs.size(); ++i)
    if (app.tabs[i].name != "Bracket") app.run(ac::SelectTab{i});
  // The loop has brought the assembly tab back to the front, which this needs because the action
  // applies to the front assembly. The tab count must then stay the same while the front tab
  // changes.
  app.run(ac::AsmPart{a, PA{PA::Open{}}});
  EXPECT_EQ(app.tabs.size(), tabs + 1);
  EXPECT_EQ(app.front_doc()->name, "Bracket");
}

// ---- moving ----

TEST_F(EditRig, TypedPlacementTurnsAboutWorldZAndMovesOneCoordinate) {
  const auto a = place("Bracket", {10, 20, 0});
  // The second value chooses the field: 0 to 2 are X, Y and Z, and 3 to 5 are angles in degrees.
  // Field 5 with 90 turns about world Z, so the part's x axis becomes (0, 1, 0) and its y axis
  // (-1, 0, 0).
  app.run(ac::PlacePart{a, 5, 90});
  const Frame turned = instance(a).placement;
  EXPECT_NEAR(turned.x.y, 1.0, 1e-12);
  EXPECT_NEAR(turned.x.x, 0.0, 1e-12);
  EXPECT_NEAR(turned.y.x, -1.0, 1e-12);
  EXPECT_NEAR(turned.z.z, 1.0, 1e-12);
  // The part turns about its own origin, not about the world's, so (10, 20, 0) stays exactly as it
  // was.
  EXPECT_EQ(turned.o, (Vec3{10, 20, 0}));
  EXPECT_EQ(notice(), "Turn 'Bracket'");
  EXPECT_EQ(app.undo_stack.back().detail, "Undid turning Bracket");

  app.run(ac::PlacePart{a, 0, -7.5});
  const Frame moved = instance(a).placement;
  EXPECT_EQ(moved.o, (Vec3{-7.5, 20, 0}));
  EXPECT_LT(moved.x.distance(turned.x) + moved.y.distance(turned.y) + moved.z.distance(turned.z), 1e-12);
  EXPECT_EQ(notice(), "Move 'Bracket'");

  // Turn and move are separate steps, so one undo puts X back from -7.5 to 10 and leaves the turn
  // in place.
  app.run(ac::Undo{});
  EXPECT_EQ(instance(a).placement.o, (Vec3{10, 20, 0}));

  clear_words();
  const auto steps = app.undo_stack.size();
  app.run(ac::PlacePart{999, 1, 3});
  EXPECT_EQ(said(), "no such part");
  EXPECT_EQ(app.undo_stack.size(), steps);
}

// Typing X, Y or Z into a turned part moves only its origin; the frame is rebuilt from its own angles.
TEST_F(EditRig, TypedCoordinatesKeepTheOthers) {
  const auto a = place("Bracket", {0, 0, 0});
  // A fixed seed makes each run use the same angles and positions, so a failure can be repeated.
  std::mt19937_64 rng(247);
  // The range stops short of 90 degrees, near which describing a turn by three angles becomes
  // ambiguous.
  std::uniform_real_distribution<double> angle(-80.0, 80.0);
  std::uniform_real_distribution<double> where(-300.0, 300.0);
  for (int i = 0; i < 12; ++i) {
    app.run(ac::PlacePart{a, 3, angle(rng)});
    app.run(ac::PlacePart{a, 4, angle(rng)});
    const Frame was = instance(a).placement;
    // Cycles through X, Y and Z, so twelve rounds type each coordinate four times, each time on a
    // part turned further than before.
    const auto axis = static_cast<std::uint8_t>(i % 3);
    const double value = where(rng);
    app.run(ac::PlacePart{a, axis, value});
    const Frame now = instance(a).placement;
    const double olds[] = {was.o.x, was.o.y, was.o.z};
    const double news[] = {now.o.x, now.o.y, now.o.z};
    // Coordinates are compared exactly, because the typed value and the two others should pass
    // through untouched. The axes below get a small tolerance since they are recomputed from
    // angles.
    for (std::uint8_t k = 0; k < 3; ++k) EXPECT_EQ(news[k], k == axis ? value : olds[k]) << i;
    EXPECT_LT(now.x.distance(was.x) + now.y.distance(was.y) + now.z.distance(was.z), 1e-12) << i;
  }
}

TEST_F(EditRig, ADragIsOneStepAndUndoInADragOnlyEndsIt) {
  const auto base = place("Base", {0, 0, 0});
  const auto a = place("Bracket", {30, 0, 0});
  ASSERT_TRUE(assembly().set_fixed(base, true));
  engine->redraw();
  using Step = ac::PartDragStep;

  // A fixed part is held.
  app.run(ac::PartDrag{Step{Step::Start{base, {5, 5, 10}, {0, 0, 1}}}});
  EXPECT_EQ(notice(), "Fixed in place");
  EXPECT_EQ(button(), "");
  EXPECT_FALSE(engine->dragging);
  EXPECT_FALSE(app.seams.assembly.part_drag(app, doc().id));
  // The refused start opened no drag, so this drop has nothing to finish and must not record a
  // step.
  app.run(ac::PartDrag{Step{Step::Drop{}}});
  EXPECT_TRUE(app.undo_stack.empty());

  // A step before the drag.
  app.run(ac::PlacePart{a, 1, 5});
  ASSERT_EQ(app.undo_stack.size(), 1U);
  const auto before = assembly().state;

  // Dropped where it was: nothing.
  app.run(ac::PartDrag{Step{Step::Start{a, {35, 10, 10}, {0, 0, 1}}}});
  // The part is now at (30, 5, 0), so the grab point (35, 10, 10) is the middle of its top face.
  ASSERT_TRUE(engine->dragging);
  app.run(ac::PartDrag{Step{Step::Drop{}}});
  EXPECT_EQ(app.undo_stack.size(), 1U);
  EXPECT_EQ(assembly().state, before);

  // ⌘Z in a drag ends it; the second takes back the step before.
  app.run(ac::PartDrag{Step{Step::Start{a, {35, 10, 10}, {0, 0, 1}}}});
  // The pointer is a ray from (80, 10, 100) straight down. It meets the grab's plane at z 10 in
  // (80, 10, 10), which is 45 further along X than where the part was grabbed.
  app.run(ac::PartDrag{Step{Step::To{{80, 10, 100}, {0, 0, -1}}}});
  EXPECT_TRUE(app.seams.assembly.part_drag(app, doc().id));
  // A running drag has not been recorded yet, so this undo drops it and puts the part back without
  // using up the step on the stack.
  app.run(ac::Undo{});
  EXPECT_FALSE(engine->dragging);
  EXPECT_EQ(assembly().state, before);
  EXPECT_EQ(app.undo_stack.size(), 1U);
  // With no drag running, undo reaches the typed move and takes Y from 5 back to 0.
  app.run(ac::Undo{});
  EXPECT_EQ(instance(a).placement.o.y, 0.0);
  app.run(ac::Redo{});
  EXPECT_EQ(assembly().state, before);

  // A drop after a move is one step, taken back whole.
  app.run(ac::PartDrag{Step{Step::Start{a, {35, 10, 10}, {0, 0, 1}}}});
  app.run(ac::PartDrag{Step{Step::To{{80, 10, 100}, {0, 0, -1}}}});
  clear_words();
  app.run(ac::PartDrag{Step{Step::Drop{}}});
  EXPECT_FALSE(engine->dragging);
  EXPECT_TRUE(app.notices.empty());  // no notice after a drop
  // Toward the pointer along X, in the plane of the grab.
  EXPECT_GT(instance(a).placement.o.x, 50.0);
  // The full pull of 45 from X 30 gives 75, so the part may stop short of the pointer but never
  // pass it.
  EXPECT_LE(instance(a).placement.o.x, 75.0 + 1e-9);
  // The typed move and the drop make two steps. The pointer moves in between add none of their
  // own.
  ASSERT_EQ(app.undo_stack.size(), 2U);
  EXPECT_EQ(app.undo_stack.back().label, "Move 'Bracket'");
  app.run(ac::Undo{});
  EXPECT_EQ(assembly().state, before);
}

// ---- copies and deletes ----

TEST_F(EditRig, CopyAndPasteRefusals) {
  const auto a = place("Bracket", {0, 0, 0});
  const auto b = place("Shaft", {30, 0, 0});
  const DocId first = doc().id;
  // Runs an action that should be refused, then checks its words and that the clipboard is left
  // exactly as it was.
  const auto check = [&](const ac::Action& action, const std::string& want, const char* why) {
    clear_words();
    const auto before = app.copied_parts;
    app.run(action);
    EXPECT_EQ(said(), want) << why;
    EXPECT_EQ(app.copied_parts, before) << why;
  };
  check(ac::CopyParts{}, "Pick the parts to copy \u00b7 \u2318V then places copies beside them", "copy, no picks");
  check(ac::PasteParts{}, "Nothing to paste \u00b7 pick parts and press \u2318C first", "empty clipboard");
  check(ac::Duplicate{}, "Pick the parts to duplicate \u00b7 \u2318C then \u2318V does it too", "duplicate, no picks");

  doc().selection = {whole(b), whole(a)};
  clear_words();
  app.run(ac::CopyParts{});
  EXPECT_EQ(notice(), "Copied 2 parts \u00b7 \u2318V places copies beside them, with the mates among them");
  EXPECT_EQ(button(), "");
  // The clipboard holds the tab's id and the part ids, not the parts themselves. The ids come in
  // the facts' order, so picking b before a still gives {a, b}.
  EXPECT_EQ(app.copied_parts, (std::pair{first, std::vector<std::uint64_t>{a, b}}));
  EXPECT_TRUE(app.undo_stack.empty());

  // In another tab: named; once that tab is closed, nothing to paste.
  engine = add_tab("Drive");
  check(ac::PasteParts{}, "The parts copied are in Gearbox \u00b7 paste them there, or Insert their design here",
        "other tab");
  // Index 0 is the Gearbox tab. The clipboard keeps its id, but no tab has that id any more, so
  // the paste answers as if nothing had been copied.
  app.close_tab(0);
  check(ac::PasteParts{}, "Nothing to paste \u00b7 pick parts and press \u2318C first", "closed tab");
}

TEST_F(EditRig, PastesDuplicateWhatIsStillPlaced) {
  const auto a = place("Bracket", {0, 0, 0});
  const auto b = place("Shaft", {30, 0, 0});
  doc().selection = {whole(a), whole(b)};
  app.run(ac::CopyParts{});
  // Both parts are on the clipboard as ids. Deleting one of them leaves an id that matches
  // nothing, and the paste must skip it and still place the other.
  app.run(ac::AsmPart{a, PA{PA::Delete{}}});
  ASSERT_EQ(engine->facts.parts.size(), 1U);
  app.run(ac::PasteParts{});
  ASSERT_EQ(engine->facts.parts.size(), 2U);
  EXPECT_EQ(notice(), "Duplicate 'Shaft'");
  const auto first = engine->facts.parts.back().id;
  EXPECT_EQ(doc().selection, std::vector<Item>{whole(first)});
  // A second paste lands on the first copies.
  app.run(ac::PasteParts{});
  ASSERT_EQ(engine->facts.parts.size(), 3U);
  // Both pastes work from the copied original and not from the last copy, so the offset does not
  // add up from one paste to the next.
  EXPECT_EQ(instance(engine->facts.parts.back().id).placement, instance(first).placement);

  app.run(ac::AsmPart{b, PA{PA::Delete{}}});
  clear_words();
  app.run(ac::PasteParts{});
  // Copies of the part are still in the assembly, but the clipboard names the originals, and
  // neither of those is left.
  EXPECT_EQ(said(), "The parts copied aren't in this assembly any more \u00b7 pick parts and press \u2318C");
}

TEST_F(EditRig, DuplicateTellsTheMatesTakenAndLeftAndPicksTheCopies) {
  const auto a = place("A", {0, 0, 0});
  const auto b = place("B", {0, 0, 10});
  const auto c = place("C", {0, 0, 20});
  stack(a, b);
  stack(b, c);
  doc().selection = {whole(a), whole(b)};
  app.run(ac::Duplicate{});
  // The mate between a and b has both ends among the picks and is copied. The one between b and c
  // has an end outside and is left behind.
  EXPECT_EQ(notice(), "Duplicate 2 parts with the mate between them \u00b7 1 mate to parts not copied stays behind");
  EXPECT_EQ(app.undo_stack.back().label, notice());
  EXPECT_EQ(app.undo_stack.back().detail, "Undid Duplicate 2 parts");  // no verb of the tables
  ASSERT_EQ(engine->facts.parts.size(), 5U);
  // The three originals keep the first places in the facts and the copies follow in the order of
  // their sources, so index 3 is the copy of a and index 4 the copy of b.
  const auto copy_a = engine->facts.parts[3].id;
  const auto copy_b = engine->facts.parts[4].id;
  EXPECT_EQ(doc().selection, (std::vector<Item>{whole(copy_a), whole(copy_b)}));
  EXPECT_EQ(assembly().state.mates.size(), 3U);
  app.run(ac::Undo{});
  EXPECT_EQ(engine->facts.parts.size(), 3U);

  // From a part's menu: the picks when it is among them, else the part alone.
  doc().selection = {whole(a), whole(c)};
  app.run(ac::AsmPart{c, PA{PA::Duplicate{}}});
  // c is among the picks, so a and c are both copied. Each mate has b at one end, so neither can
  // go along.
  EXPECT_EQ(notice(), "Duplicate 2 parts \u00b7 2 mates to parts not copied stay behind");
  doc().selection = {whole(a), whole(c)};
  app.run(ac::AsmPart{b, PA{PA::Duplicate{}}});
  // b is not among the picks, so they are ignored and b is copied alone. Both mates join it to
  // parts that are not copied.
  EXPECT_EQ(notice(), "Duplicate 'B' \u00b7 2 mates to parts not copied stay behind");
  EXPECT_EQ(doc().selection.size(), 1U);

  // While the Mate panel is open here: refused, even through a paste.
  app.run(ac::CopyParts{});
  // Stands in for an open Mate panel on this tab with no mates in it. The refusal also needs Mate
  // to be the armed command, which is set next.
  app.seams.assembly.mate_open = [id = doc().id](const st::AppState&) {
    return std::optional{std::pair{id, std::vector<std::uint64_t>{}}};
  };
  doc().armed = st::document::Armed{};
  doc().armed->command = "Mate";
  const auto parts = engine->facts.parts.size();
  for (const ac::Action& action : {ac::Action{ac::Duplicate{}}, ac::Action{ac::PasteParts{}}}) {
    clear_words();
    app.run(action);
    EXPECT_EQ(notice(), "Duplicate waits for the Mate panel \u00b7 Done or esc, then Duplicate");
  }
  EXPECT_EQ(engine->facts.parts.size(), parts);
}

TEST_F(EditRig, DeleteCountsMatesAndUndoBringsThemBack) {
  const auto a = place("Base", {0, 0, 0});
  const auto b = place("Bracket", {0, 0, 10});
  const auto c = place("Cap", {0, 0, 20});
  stack(a, b);
  stack(b, c);
  const auto before = assembly().state;
  EXPECT_EQ(sa::delete_label(app, std::vector<std::uint64_t>{a}), "Delete 'Base' (1 mate)");
  // b is an end of both mates, yet each mate is counted once, so the three parts give 2 and not 4.
  EXPECT_EQ(sa::delete_label(app, std::vector<std::uint64_t>{a, b, c}), "Delete 3 parts (2 mates)");
  EXPECT_EQ(sa::delete_label(app, std::vector<std::uint64_t>{999}), "Delete ''");

  // ⌫ on the picked part goes through the command flow.
  doc().selection = {whole(b)};
  app.run(ac::Delete{});
  EXPECT_EQ(notice(), "Delete 'Bracket' (2 mates)");
  EXPECT_EQ(assembly().state.instances.size(), 2U);
  EXPECT_TRUE(assembly().state.mates.empty());
  EXPECT_TRUE(doc().selection.empty());
  app.run(ac::Undo{});
  // Compares the whole state, so the part must come back together with both of its mates and its
  // old id.
  EXPECT_EQ(assembly().state, before);

  // A later part that fails leaves every part in place.
  clear_words();
  // a exists and could be deleted, but 999 cannot. The edit is all or nothing, so a has to be back
  // in place when the second id fails.
  sa::delete_parts(app, std::vector<std::uint64_t>{a, 999});
  EXPECT_EQ(said(), "no instance 999");
  EXPECT_EQ(assembly().state, before);
  EXPECT_EQ(app.undo_stack.size(), 0U);
}

TEST_F(EditRig, DeletingPickedMatesIsOneEditNamedByTheirWords) {
  const auto a = place("Base", {0, 0, 0});
  const auto b = place("Bracket", {0, 0, 10});
  const auto mate = stack(a, b);
  // Copied before the delete, because the facts lose the mate and its words once it is gone.
  const auto words = engine->facts.mates.at(0).words;
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(st::command::mate_name(app, mate), words);
  // A mate that no fact describes is named by its number, so the caller gets some text either way.
  EXPECT_EQ(st::command::mate_name(app, mate + 100), std::to_string(mate + 100));
  doc().selection = {Item{Item::Mate{mate}}};
  app.run(ac::Delete{});
  EXPECT_EQ(notice(), "Delete mate '" + words + "'");
  EXPECT_TRUE(assembly().state.mates.empty());
  EXPECT_TRUE(doc().selection.empty());
  app.run(ac::Undo{});
  EXPECT_EQ(assembly().state.mates.size(), 1U);
  // Two picked mates go as one edit named by their count, and one undo brings both back.
  const auto c = place("Cover", {0, 0, 20});
  const auto second = stack(b, c);
  doc().selection = {Item{Item::Mate{second}}, Item{Item::Mate{mate}}};
  app.run(ac::Delete{});
  EXPECT_EQ(notice(), "Delete 2 mates");
  EXPECT_TRUE(assembly().state.mates.empty());
  app.run(ac::Undo{});
  EXPECT_EQ(assembly().state.mates.size(), 2U);
}

// ---- holding and showing ----

TEST_F(EditRig, KFixesAMixAndThenFreesIt) {
  const auto a = place("Bracket", {0, 0, 0});
  const auto b = place("Shaft", {30, 0, 0});
  ASSERT_TRUE(assembly().set_fixed(a, true));
  engine->redraw();
  clear_words();
  sa::fix_selection(app);
  EXPECT_EQ(said(), "Pick a part first \u00b7 K fixes it, Y hides it, \u232b deletes it");

  doc().selection = {whole(a), whole(b)};
  // The word is Fix as long as one picked part is free, and Unfix once all of them are fixed. That
  // is why a mix is first fixed as a whole.
  EXPECT_EQ(sa::fix_word(app), "Fix");
  // This goes in through the command engine's verb, while the unfix below calls fix_selection
  // directly; both must lead to the same edit.
  app.seams.command.engine->assembly_verb(app, "Fix");
  EXPECT_TRUE(instance(a).fixed);
  EXPECT_TRUE(instance(b).fixed);
  EXPECT_EQ(notice(), "Fix 2 parts");
  EXPECT_EQ(sa::fix_word(app), "Unfix");
  EXPECT_EQ(app.seams.assembly.asm_prompt(app)->picked_fixed, (std::vector<bool>{true, true}));
  sa::fix_selection(app);
  EXPECT_FALSE(instance(a).fixed);
  EXPECT_FALSE(instance(b).fixed);
  EXPECT_EQ(notice(), "Unfix 2 parts");
  app.run(ac::Undo{});
  EXPECT_TRUE(instance(b).fixed);

  // Only whole parts count: a face of a free part beside a fixed part.
  ASSERT_TRUE(assembly().set_fixed(b, false));
  engine->redraw();
  doc().selection = {whole(a), face_pick(b)};
  // a is fixed and picked whole. b is free, but only its face is picked, so it does not count and
  // the word does not turn to Fix.
  EXPECT_EQ(sa::fix_word(app), "Unfix");
  app.run(ac::AsmPart{b, PA{PA::Fix{true}}});
  EXPECT_EQ(notice(), "Fix 'Shaft'");
  clear_words();
  // b could be freed, but the unknown id after it fails the edit, so b must still be fixed
  // afterwards.
  sa::fix_parts(app, std::vector<std::uint64_t>{b, 999}, false);
  EXPECT_EQ(said(), "no instance 999");
  EXPECT_TRUE(instance(b).fixed);
}

TEST_F(EditRig, HideThenUndoShowsAgain) {
  const auto a = place("Bracket", {0, 0, 0});
  const auto b = place("Shaft", {30, 0, 0});
  doc().selection = {whole(a)};
  app.run(ac::Hide{});
  EXPECT_TRUE(fact(a).hidden);
  EXPECT_EQ(notice(), "Hide 'Bracket'");
  // Y on parts that are all hidden shows them; on a mix hides them all.
  app.run(ac::Hide{});
  EXPECT_FALSE(fact(a).hidden);
  EXPECT_EQ(notice(), "Show 'Bracket'");
  // Takes back the Show, leaving a hidden and b visible, which is the mix the next Hide needs.
  app.run(ac::Undo{});
  EXPECT_TRUE(fact(a).hidden);
  doc().selection = {whole(a), whole(b)};
  app.run(ac::Hide{});
  EXPECT_TRUE(fact(a).hidden && fact(b).hidden);
  app.run(ac::Undo{});
  // The first undo takes back hiding both parts, which leaves a hidden as it was before. This one
  // takes back the very first Hide.
  app.run(ac::Undo{});
  EXPECT_FALSE(fact(a).hidden || fact(b).hidden);
  clear_words();
  doc().selection.clear();
  app.run(ac::Hide{});
  EXPECT_EQ(said(), "Pick a part first \u00b7 K fixes it, Y hides it, \u232b deletes it");
}

TEST_F(EditRig, PickedGroupAndUngroup) {
  const auto a = place("Arm", {0, 0, 0});
  const auto b = place("Pin", {30, 0, 0});
  const auto c = place("Cap", {60, 0, 0});
  // A group as a design part places it (its members then come from one design); only its record matters here.
  const std::optional<std::uint64_t> group = 900;
  // Written straight into the state, with no transaction and no undo step, so the redraw that
  // follows is needed before the facts know the group.
  assembly().state.groups.push_back(am::Group{"Arm", {a, b}, *group});
  engine->redraw();
  struct Case {
    std::vector<Item> picks;
    bool group;
  };
  // The picks must be exactly the group's members as whole parts, in any order. A missing member,
  // an extra part, a face pick or a mate among them each rule the group out.
  const Case cases[] = {
      {{whole(b), whole(a)}, true},
      {{whole(a)}, false},
      {{whole(a), whole(b), whole(c)}, false},
      {{whole(a), whole(b), face_pick(c)}, false},
      {{whole(a), whole(b), Item{Item::Mate{1}}}, false},
      {{whole(c)}, false},
      {{}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    doc().selection = cases[i].picks;
    const auto* got = sa::picked_group(app);
    EXPECT_EQ(got != nullptr, cases[i].group) << i;
    if (got != nullptr) {
      EXPECT_EQ(got->id, *group);
    }
  }

  const auto before = assembly().state.groups;
  app.run(ac::Ungroup{static_cast<std::size_t>(*group)});
  EXPECT_EQ(notice(), "Ungroup 'Arm'");
  EXPECT_TRUE(assembly().state.groups.empty());
  app.run(ac::Undo{});
  EXPECT_EQ(assembly().state.groups, before);
  // A group the facts don't hold: nothing, silently.
  clear_words();
  // Silence alone could hide an empty step, so the stack's length is compared as well.
  const auto steps = app.undo_stack.size();
  app.run(ac::Ungroup{999});
  EXPECT_TRUE(app.notices.empty());
  EXPECT_EQ(said(), "");
  EXPECT_EQ(app.undo_stack.size(), steps);
}

TEST_F(EditRig, ThePromptReadsTheFrontAssembly) {
  place("Base", {0, 0, 0});  // the first part placed is fixed
  const auto a = place("Bracket", {30, 0, 0});
  doc().selection = {whole(a)};
  const auto prompt = app.seams.assembly.asm_prompt(app);
  ASSERT_TRUE(prompt);
  EXPECT_TRUE(prompt->drawn);
  EXPECT_EQ(prompt->status, std::nullopt);
  EXPECT_EQ(prompt->placed, 2U);
  EXPECT_FALSE(prompt->staged);
  EXPECT_EQ(prompt->picked_fixed, std::vector<bool>{false});
  // The readout is checked in assembly mode, which the rig does not set by itself.
  doc().mode = st::document::Mode::Assembly;
  // Checks only the end of the prompt, the part that depends on the picked part being free or
  // fixed, and leaves its opening words open.
  EXPECT_TRUE(st::readout::prompt(app).ends_with("K fixes it \u00b7 Y hides it \u00b7 \u232b deletes it"))
      << st::readout::prompt(app);
  app.run(ac::AsmPart{a, PA{PA::Fix{true}}});
  EXPECT_TRUE(st::readout::prompt(app).ends_with("K unfixes it \u00b7 Y hides it \u00b7 \u232b deletes it"))
      << st::readout::prompt(app);
  // The history seams: an assembly's own list, and its name while it opens.
  EXPECT_EQ(app.seams.assembly.asm_history(app, doc().id, true)->any, true);
  // With the flag true the seam reports steps to undo, with false steps to redo. The last action
  // was an edit and not an undo, so there is nothing to redo.
  EXPECT_EQ(app.seams.assembly.asm_history(app, doc().id, false)->any, false);
  EXPECT_EQ(app.seams.assembly.asm_history(app, st::document::DocId::next(), true), std::nullopt);
}

}  // namespace
}  // namespace shell_asm_edit_test
