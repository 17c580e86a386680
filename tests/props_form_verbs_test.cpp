// The hand-built forms of the verbs: extrude and cut, revolve, shell, fillet and chamfer, with and without
// the command engine; the generic form of a verb with a tool bar; and the schema-driven form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ombric_core/schema_form.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_core/slots.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace tarnel_fe::form_verbs_testing {

namespace fm = props::forms;
namespace ac = state::action;
namespace fk = ombric_part::feature;
using ombric_core::selection::Pick;
using ombric_core::selection::item::Item;
using props::Act;
using props::Mem;
using props::Panel;
using props::Row;
using state::document::Armed;

// ---- fixtures ----

// The length unit of the design in front, put back when the test ends.
struct UnitIs {
  // Default member initialisers run before the constructor body, so this reads the old unit before
  // the body overwrites the global. Swapping the two would save the new unit and leave it set for
  // the tests that follow.
  fk::LengthUnit before = ombric_core::sketch_mode::LENGTH;
  explicit UnitIs(fk::LengthUnit unit) { ombric_core::sketch_mode::LENGTH = unit; }
  ~UnitIs() { ombric_core::sketch_mode::LENGTH = before; }
  // A copy would write the saved unit back a second time from its own destructor, possibly while
  // the original guard is still in force, so copying is ruled out.
  UnitIs(const UnitIs&) = delete;
  UnitIs& operator=(const UnitIs&) = delete;
};

// A light model with two bodies ("Base", "Lid") and these rows, `verb` armed with no pick slots.
struct Light {
  state::AppState s = state::AppState::new_();
  // The memory outlives the panels built from it: local choices, held digits and the open editor
  // stay between calls of panel(). A test can therefore change one entry, build the form again and
  // see just that change.
  Mem mem;

  // The tab is made by hand and has no design behind it, which sends the forms down their path
  // without pick slots. The queue is emptied so that a test can compare it whole with the actions
  // its own typing produced.
  explicit Light(std::string verb, std::vector<model::Feature> rows = {}) {
    model::Model m;
    m.features = std::move(rows);
    // Read after the rows have moved into the model, so it counts the stored rows: two rows give a
    // rollback of 2, which stands behind the last of them.
    m.rollback = m.features.size();
    m.parts.resize(2);
    m.parts[0].name = "Base";
    m.parts[1].name = "Lid";
    s.tabs.clear();
    s.tabs.push_back(state::document::Document::new_("Model", std::move(m)));
    s.front = 0;
    s.queue.clear();
    // Arming comes last because it writes into tabs[0], which exists once the document has been
    // pushed.
    arm(std::move(verb));
  }
  state::document::Document& doc() { return s.tabs[0]; }
  // The optional is dereferenced without a check, so a verb must be armed first; the constructor
  // sees to that for this fixture.
  Armed& armed() { return *doc().armed; }
  // A fresh Armed drops the options, values, choices and edited row of the earlier verb. The
  // selection and `mem` are left alone, and several tests rely on that to see what a form carries
  // over from one command to the next.
  void arm(std::string verb) {
    doc().armed = Armed{};
    doc().armed->command = std::move(verb);
  }
  Panel panel() { return fm::form(s, armed(), mem); }
  template <class F>
  auto with(F&& f) {
    // The Form is put together here by hand so that a single page builder, such as Form::profile
    // or Form::mate, can be called without the dispatch of fm::form. `opts` and `form` end with
    // this call, so what `f` returns must not refer to them.
    const fm::Opts opts{armed(), mem, state::command::tool_bar(armed().command)};
    const fm::Form form{std::nullopt, nullptr, doc(), armed(), opts, mem, false, s.labs, {}};
    return f(form);
  }
};

// A box with rounded vertical edges built by the kernel, in a part tab with the real command engine: verbs
// are armed through the dispatcher with the selection given.
struct Box {
  command_support::FilletedBox box;
  std::unique_ptr<testing::OverlayWindow> w;
  Mem mem;

  Box() {
    // The engine is copied into a new shared object, so this window works on its own Engine and
    // not on the one that feature_engine() hands out.
    w = std::make_unique<testing::OverlayWindow>(
        box.part, std::make_shared<state::command::Engine>(*state::command::feature_engine()), true);
  }
  state::document::Document& doc() { return w->doc(); }
  Armed& armed() { return *doc().armed; }
  engine::design::DesignDoc& design() { return w->design(); }
  // The selection is put in place before Arm runs, so the verb starts with those picks. Clearing
  // `armed` first gives the assertion at the end its meaning: if the dispatcher refuses the verb,
  // the optional is empty and does not still hold the previous command.
  void arm(std::string verb, std::vector<Item> selection = {}) {
    doc().armed.reset();
    doc().selection = std::move(selection);
    w->run(ac::Arm{std::move(verb)});
    // ASSERT_TRUE returns from this helper and not from the test that called it, so after a
    // failure the test runs on. The macro also needs a function returning void, which is why arm()
    // gives nothing back.
    ASSERT_TRUE(doc().armed);
  }
  Panel panel() { return fm::form(w->s, armed(), mem); }
  template <class F>
  auto with(F&& f) {
    // Same assembly as in Light, with the window's design in the second place of the Form, so page
    // builders that need a design can be called directly.
    const fm::Opts opts{armed(), mem, state::command::tool_bar(armed().command)};
    const fm::Form form{std::nullopt, &design(), doc(), armed(), opts, mem, false, w->s.labs, {}};
    return f(form);
  }
  // The key comes from the last result of the part, which is the state after its final feature.
  // at(0) throws if that result has no body.
  Item body() const { return Item{Item::Body{box.part.results.back().body_keys.at(0)}}; }
};

// Throws where a gtest assertion might be expected, because ASSERT macros do not compile in a
// function that returns a value. The exception ends the test before the wrong kind of row is read.
template <class T>
const T& as(const Row& row) {
  const T* got = std::get_if<T>(&row.kind);
  if (got == nullptr) throw std::runtime_error("the row is of another kind");
  return *got;
}

// The first section with the title wins. The reference points into the panel, so the panel must
// outlive it; passing a temporary works when the value is used within the same statement, as in
// `section(d.panel(), "Edges").count`.
const props::Section& section(const Panel& panel, std::string_view title) {
  for (const auto& s : panel.sections) {
    if (s.title == title) return s;
  }
  throw std::runtime_error("no section " + std::string(title));
}
bool has_section(const Panel& panel, std::string_view title) {
  return std::ranges::any_of(panel.sections, [&](const auto& s) { return s.title == title; });
}

// The labels of a section's rows, by kind: a field's label, a menu's or check's label, a readout's key.
std::vector<std::string> labels(const props::Section& s) {
  std::vector<std::string> out;
  for (const Row& row : s.rows) {
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          // A field keeps its label inside `spec` and a readout in `key`, so both are handled by
          // type before the general test for a `label` member. A kind with none of these adds "?",
          // so that the row still counts in the list and an unexpected one shows up as a mismatch.
          if constexpr (std::is_same_v<K, Row::Field>) out.push_back(k.spec.label);
          else if constexpr (std::is_same_v<K, Row::Kv>) out.push_back(k.key);
          else if constexpr (requires { k.label; }) out.push_back(std::string(k.label));
          else out.push_back("?");
        },
        row.kind);
  }
  return out;
}

// The first row of the panel of kind T whose label is `label`.
template <class T>
const T* find(const Panel& panel, std::string_view label) {
  // A row of another kind with the same label is passed over. Tests use this to tell a control
  // from a readout: "Draft" is found as a Menu while it can be chosen and as a Kv while it is
  // blocked.
  for (const auto& s : panel.sections) {
    for (const Row& row : s.rows) {
      const T* got = std::get_if<T>(&row.kind);
      if (got == nullptr) continue;
      if constexpr (std::is_same_v<T, Row::Field>) {
        if (got->spec.label == label) return got;
      } else if constexpr (std::is_same_v<T, Row::Kv>) {
        if (got->key == label) return got;
      } else {
        if (got->label == label) return got;
      }
    }
  }
  // Null means that no such row exists, which the tests check directly when a row must be gone.
  // The pointer otherwise leads into the panel and ends with it.
  return nullptr;
}
// For rows a test cannot go on without: it throws with the label in the message, where find()
// would give null. The result points into the panel, so keep the panel in a variable when the
// reference is used later.
template <class T>
const T& must(const Panel& panel, std::string_view label) {
  const T* got = find<T>(panel, label);
  if (got == nullptr) throw std::runtime_error("no row " + std::string(label));
  return *got;
}

// `body` is an index into the parts of the model: in a Light, 0 is Base and 1 is Lid. Tests pass
// larger numbers, such as 5, 7 or 9, to get a face whose body does not exist.
Item face_on(std::uint64_t body, std::uint64_t face) {
  return Item{Item::Pick{Pick{Pick::Face{fk::FaceRef{body, face, std::nullopt}}}}};
}
// An edge is named by two faces, one on body `a` and one on body `b`. edge_on(0, 0) belongs to
// Base, while edge_on(0, 1) spans two bodies and gives no chip in the fillet form.
Item edge_on(std::uint64_t a, std::uint64_t b) {
  return Item{Item::Pick{Pick{Pick::Edge{fk::EdgeRef{{fk::FaceRef{a, 1, {}}, fk::FaceRef{b, 2, {}}}, {}}}}}};
}

// One App act holding the actions in the order given. Acts compare by that order too, so an
// expected list must name the actions in the sequence in which the form sends them.
Act presses(std::vector<ac::Action> actions) { return Act{Act::App{std::move(actions)}}; }

// ---- extrude and cut ----

TEST(FormExtrude, ANewExtrudeWithNothingPickedWaitsAtBlindAndAdd) {
  Light d("Extrude");
  const Panel p = d.panel();
  EXPECT_EQ(labels(p.sections[0]), (std::vector<std::string>{"Profile"}));
  const auto& profile = as<Row::Well>(section(p, "Profile").rows[0]);
  EXPECT_TRUE(profile.chips.empty());
  EXPECT_TRUE(profile.active);
  EXPECT_EQ(labels(section(p, "End")), (std::vector<std::string>{"End", "Depth", "Direction"}));
  EXPECT_EQ(must<Row::Menu>(p, "End").shown, "Blind");
  EXPECT_EQ(must<Row::Menu>(p, "End").key, "E");
  const auto& depth = must<Row::Field>(p, "Depth");
  EXPECT_EQ(depth.spec.value, 20);
  EXPECT_TRUE(depth.spec.primary);
  EXPECT_FALSE(depth.spec.read_only);
  EXPECT_FALSE(depth.spec.note);
  const auto& direction = must<Row::Button>(p, "Direction");
  EXPECT_EQ(direction.caption, "Reverse");
  EXPECT_TRUE(direction.enabled);
  const auto& result = must<Row::Radio>(p, "Result");
  // Selection and note are checked together for each option, so the test fails both when a second
  // option is selected and when an unselected one keeps its note.
  for (std::size_t i = 0; i < result.options.size(); ++i) {
    EXPECT_EQ(result.options[i].selected, i == 0) << i;
    EXPECT_EQ(result.options[i].note.has_value(), i == 0) << i;
  }
  EXPECT_EQ(result.options[0].note, "Adds to the part it touches");
  // No profile yet: no hint of the form's own; the prompt line says why Done waits.
  EXPECT_EQ(p.subject.hint, *state::readout::done_blocked(d.s));
  // Without the engine the later options wait under "More".
  EXPECT_EQ(labels(section(p, "Options")), (std::vector<std::string>{"Thin wall", "More"}));
  // The three engine options appear by name in the text of one menu, joined by middle dots, and
  // have no rows of their own here.
  EXPECT_EQ(must<Row::Menu>(p, "More").shown, "Draft \u00b7 Second side \u00b7 Start offset");
}

TEST(FormExtrude, DepthStartsAtTwentyMillimetresInTheUnit) {
  struct Case {
    fk::LengthUnit unit;
    double depth, wall;
  };
  // The expected values are 20 mm and 2 mm rounded to a plain number in the unit. In inches 20 mm
  // is 0.787 and becomes 1, and 2 mm is 0.079 and becomes 0.1; the metric units convert exactly.
  const Case cases[] = {{fk::LengthUnit::Millimeter, 20, 2},
                        {fk::LengthUnit::Centimeter, 2, 0.2},
                        {fk::LengthUnit::Meter, 0.02, 0.002},
                        {fk::LengthUnit::Inch, 1, 0.1}};
  for (const Case& c : cases) {
    // Declared before the desk so that the unit is already set when the form picks its defaults.
    // It is destroyed at the end of each pass, so the next case starts from the original unit.
    const UnitIs unit(c.unit);
    Light d("Extrude");
    d.armed().options = {9};  // Thin wall
    const Panel p = d.panel();
    // The unit is printed as its number because a scoped enum has no stream output of its own.
    EXPECT_DOUBLE_EQ(must<Row::Field>(p, "Depth").spec.value, c.depth) << static_cast<int>(c.unit);
    EXPECT_DOUBLE_EQ(must<Row::Field>(p, "Wall").spec.value, c.wall) << static_cast<int>(c.unit);
  }
}

TEST(FormExtrude, TheEndChoiceReshapesTheEndRows) {
  Light d("Extrude");
  // Mid-plane (slot 2) with Reverse (slot 4) on: the direction means nothing and reads "Reverse".
  d.armed().options = {4, 2};
  // The depth is given outright so that the note can be worked out from it: 20 in total is 10 on
  // each side.
  d.armed().values = {{"Depth", 20}};
  Panel p = d.panel();
  EXPECT_EQ(must<Row::Field>(p, "Depth").spec.note, "Total \u00b7 10 mm each side of the sketch");
  EXPECT_EQ(must<Row::Button>(p, "Direction").caption, "Reverse");
  EXPECT_FALSE(must<Row::Button>(p, "Direction").enabled);
  // Slot 4 is still among the options, yet the button reads as off. The form hides the stored
  // Reverse while Mid-plane is on and leaves the option itself in place.
  EXPECT_FALSE(must<Row::Button>(p, "Direction").on);

  // Through all (slot 1): the depth is shown but not in use.
  d.armed().options = {1};
  p = d.panel();
  const auto& depth = must<Row::Field>(p, "Depth");
  EXPECT_TRUE(depth.spec.read_only);
  EXPECT_FALSE(depth.spec.primary);
  // With the depth read-only the panel has no primary field at all, so typed digits have nowhere
  // to go at once. The later test of typing under Through all builds on this state.
  EXPECT_FALSE(props::primary_field(p));
  EXPECT_EQ(must<Row::Menu>(p, "End").shown, "Through all");

  // Up to… (slot 3): the target well in place of the depth.
  d.armed().options = {3};
  p = d.panel();
  EXPECT_EQ(labels(section(p, "End")), (std::vector<std::string>{"End", "Up to", "Direction"}));
  // Row 0 is the End menu, so index 1 is the place where the depth stood. An empty target makes
  // this well the active one.
  const auto& up_to = as<Row::Well>(section(p, "End").rows[1]);
  EXPECT_TRUE(up_to.active);
  EXPECT_EQ(up_to.hints, (std::vector<std::string_view>{"Face or vertex"}));
}

TEST(FormExtrude, ACutRemovesByDefaultAndKeepsItsChoicesInTheCard) {
  Light d("Cut");
  // The face lies on body 1, which is Lid, and that is where the name in the note "Cuts from Lid"
  // comes from.
  d.doc().selection = {face_on(1, 3)};
  Panel p = d.panel();
  const auto& result = must<Row::Radio>(p, "Result");
  EXPECT_TRUE(result.options[1].selected);
  EXPECT_EQ(result.options[1].note, "Cuts from Lid");
  EXPECT_EQ(p.subject.hint, "Drag the arrow, or type a depth to cut");
  EXPECT_EQ(section(p, "Profile").count, 1u);
  // No tool bar: the end is a local choice of the card.
  const auto& end = must<Row::Menu>(p, "End");
  // Without a tool bar the choice is stored under a key made of the option labels joined by bars.
  // Changing a label or the order of the options therefore changes the key, and the next line must
  // follow.
  EXPECT_EQ(end.acts[1], (Act{Act::Choose{"cmd:Blind|Mid-plane|Through all|Up to\u2026", 1}}));
  // Writing the index by hand stands for pressing that act: 1 is Mid-plane, so the default depth
  // of 20 reads as 10 on each side.
  d.mem.choices["cmd:Blind|Mid-plane|Through all|Up to\u2026"] = 1;
  p = d.panel();
  EXPECT_EQ(must<Row::Field>(p, "Depth").spec.note, "Total \u00b7 10 mm each side of the sketch");
  // An extrude with a profile reads the plain hint.
  d.arm("Extrude");
  // arm() kept the selected face, so the extrude has its profile straight away and the words "to
  // cut" drop out of the hint.
  EXPECT_EQ(d.panel().subject.hint, "Drag the arrow, or type a depth");
}

TEST(FormExtrude, AReopenedRowShowsItsProfileText) {
  model::Feature row = model::Feature::new_(model::FeatureKind::Extrude, "Extrude 1", {0});
  row.source = "Sketch 1";
  Light d("Extrude", {row});
  // An `edit` index marks the command as a reopened row. Together with the row's `source` it makes
  // the well show "Sketch 1" although the selection holds the row itself.
  d.armed().edit = 0;
  d.doc().selection = {Item{Item::Feature{0}}};
  // The builder returns the row and a flag saying whether a profile is held. The flag is true here
  // even though the chip comes from the stored text and not from a pick.
  const auto [well, held] = d.with([](const fm::Form& f) { return fm::Form::profile(f, {"Profile"}); });
  const auto& w = as<Row::Well>(well);
  ASSERT_EQ(w.chips.size(), 1u);
  EXPECT_EQ(w.chips[0].label, "Sketch 1");
  EXPECT_FALSE(w.chips[0].removable);
  // A chip that cannot be removed has no entry in `removes`, so the two lists differ in length
  // here. Code that pairs them by index has to allow for that.
  EXPECT_TRUE(w.removes.empty());
  EXPECT_FALSE(w.active);
  EXPECT_TRUE(held);
  // A new extrude takes faces and rows from the selection, never a row past the model.
  d.armed().edit.reset();
  // Row 4 lies past a model of one row, and body 5 past its two bodies. Out of three selected
  // items one chip is expected.
  d.doc().selection = {Item{Item::Feature{4}}, face_on(5, 1), Item{Item::Feature{0}}};
  const auto [picked, any] = d.with([](const fm::Form& f) { return fm::Form::profile(f, {"Profile"}); });
  EXPECT_EQ(as<Row::Well>(picked).chips.size(), 1u);
  EXPECT_TRUE(any);
}

TEST(FormExtrude, TheEngineOffersDraftSecondSideAndStartAndSaysWhatCannotBeSwitchedOn) {
  Box d;
  d.arm("Extrude", {d.box.region(d.box.sketch)});
  // Pick slots show that the engine path is in use. Without this check a failed setup would run
  // the fallback form and the later comparisons would fail for a reason that is hard to read.
  ASSERT_TRUE(d.armed().inputs);
  Panel p = d.panel();
  EXPECT_EQ(section(p, "Profile").count, 1u);
  EXPECT_EQ(p.subject.hint, "Drag the arrow, or type a depth");
  EXPECT_EQ(labels(section(p, "Options")),
            (std::vector<std::string>{"Thin wall", "Draft", "Second side", "Start offset"}));

  // A draft chosen: its angle shows, and the second side cannot be switched on.
  d.armed().choices = {{"draft", 1}, {"start", 1}};
  p = d.panel();
  EXPECT_EQ(must<Row::Menu>(p, "Draft").shown, "Inward");
  EXPECT_EQ(must<Row::Field>(p, "Draft angle").spec.value, 3);
  // A blocked option is shown as a readout with the reason in place of its menu, so it cannot be
  // pressed and the user learns what to turn off first.
  EXPECT_EQ(must<Row::Kv>(p, "Second side").value, "A draft runs one way \u00b7 turn off the draft first");
  EXPECT_EQ(must<Row::Field>(p, "Start distance").spec.value, 5);
  // Index 0 of the choice is the "off" entry, so the act at position 0 sends the value 0 for the
  // recorded key "start".
  EXPECT_EQ(must<Row::Menu>(p, "Start offset").acts[0], Act::app(ac::Action{ac::Choose{"start", 0}}));

  // A second side chosen: its depth shows, and the draft cannot.
  d.armed().choices = {{"second side", 1}};
  p = d.panel();
  EXPECT_EQ(must<Row::Kv>(p, "Draft").value, "A draft runs one way \u00b7 turn off Mid-plane and the second side first");
  EXPECT_EQ(must<Row::Field>(p, "Depth 2").spec.value, 10);

  // Mid-plane runs both ways already.
  d.armed().choices.clear();
  // The choices are emptied first, so Mid-plane alone is left to block both the second side and
  // the draft. The option is appended to what arming set up, which keeps the other defaults.
  d.armed().options.push_back(2);
  p = d.panel();
  EXPECT_EQ(must<Row::Kv>(p, "Second side").value, "Mid-plane runs both ways");
  EXPECT_TRUE(find<Row::Kv>(p, "Draft"));

  // Thin wall with the engine offers its side.
  d.armed().options = {5, 9};
  d.armed().choices = {{"wall side", 2}};
  p = d.panel();
  // The wall field comes directly after its switch, so it takes index 1 and pushes the engine's
  // other options down.
  EXPECT_EQ(labels(section(p, "Options")).at(1), "Wall");
  EXPECT_EQ(must<Row::Menu>(p, "Wall side").shown, "Both sides");
}

TEST(FormExtrude, ThroughAllAndUpToHintsAndTheTargetsOffset) {
  Box d;
  d.arm("Extrude", {d.box.region(d.box.sketch)});
  // Slot 5 is Add in the tool bar order checked by the generic form test: the four end and
  // direction slots come first, then the four results, then Thin wall at 9.
  d.armed().options = {1, 5};
  EXPECT_EQ(d.panel().subject.hint, "Through all \u00b7 type a depth for Blind");
  constexpr std::string_view kStops =
      "Click the face, corner or part it stops at (none: the next face), or type a depth for Blind";
  d.armed().options = {3, 5};
  Panel p = d.panel();
  EXPECT_EQ(p.subject.hint, kStops);
  const auto& empty = must<Row::Well>(p, "Up to");
  EXPECT_TRUE(empty.active);
  EXPECT_TRUE(empty.chips.empty());
  // The offset is measured from a target, so its field stays away until there is one. It appears
  // below as soon as a face is set.
  EXPECT_FALSE(find<Row::Field>(p, "Offset"));
  // A face as target: its chip, then the offset from it.
  d.armed().extra = d.box.top_face();
  // The target is not part of the selection: it sits in `extra`, which is why the profile region
  // picked on arming stays untouched.
  p = d.panel();
  const auto& target = must<Row::Well>(p, "Up to");
  EXPECT_FALSE(target.active);
  ASSERT_EQ(target.chips.size(), 1u);
  EXPECT_FALSE(target.chips[0].label.empty());
  EXPECT_EQ(labels(section(p, "End")), (std::vector<std::string>{"End", "Up to", "Offset", "Direction"}));
  EXPECT_EQ(must<Row::Field>(p, "Offset").spec.value, 0);
  // Through all and Up to are both on, and the hint follows Up to. The order of the options in the
  // list puts slot 1 first, so the result does not come from position.
  d.armed().options = {1, 3, 5};
  EXPECT_EQ(d.panel().subject.hint, kStops);
}

TEST(FormExtrude, DigitsTypedUnderThroughAllWaitForBlindThenFillTheDepth) {
  Light d("Extrude");
  d.armed().options = {1};
  // Each call stands for one frame: a new Gui with just these events, and a panel built afresh
  // from the present state. What passes from one frame to the next does so through `mem` and the
  // queue.
  const auto typed = [&](std::vector<std::string> texts) {
    keys::Gui gui;
    for (auto& t : texts) gui.input.events.push_back(keys::Event::typed(t));
    props::type_values(gui, d.s, d.panel(), d.mem);
  };
  typed({"2", "5"});
  // Two digits queue a single press of slot 1, which takes Through all off. The digits themselves
  // are kept in the memory, so no editor may be open yet.
  EXPECT_EQ(d.s.queue, (std::vector<ac::Action>{ac::PressSlot{1}}));
  EXPECT_FALSE(d.mem.fields.edit);
  // The press lands: the end is Blind and the held digits open the depth.
  d.s.queue.clear();
  // The queue is not run in this test, so the effect of the press is set by hand: without option 1
  // the end is Blind and the depth can be edited.
  d.armed().options.clear();
  // A frame without events is enough to open the editor, since the digits come from memory. Had
  // they been lost, the text below could not read "25".
  typed({});
  ASSERT_TRUE(d.mem.fields.edit);
  EXPECT_EQ(d.mem.fields.edit->key, "cmd:Depth");
  EXPECT_EQ(d.mem.fields.edit->text, "25");
}

TEST(FormExtrude, DigitsTypedBeforeTheEditorHoldsTheKeyboardJoinTheDepth) {
  Light d("Extrude");
  const auto typed = [&](std::string text) {
    keys::Gui gui;
    gui.input.events.push_back(keys::Event::typed(std::move(text)));
    props::type_values(gui, d.s, d.panel(), d.mem);
  };
  typed("2");
  ASSERT_TRUE(d.mem.fields.edit);
  // The flag asks for the keyboard and is still pending, so the next digit reaches the card and
  // not the editor. That is the gap this test covers.
  EXPECT_TRUE(d.mem.fields.edit->focus) << "the editor has yet to take the keyboard";
  typed("5");
  EXPECT_EQ(d.mem.fields.edit->text, "25");
  // Once it holds the keyboard the editor takes what is typed itself.
  d.mem.fields.edit->focus = false;
  typed("7");
  // The text must stay "25": from here on the editor reads the events itself, and if the card
  // added the 7 as well the digit would be entered twice.
  EXPECT_EQ(d.mem.fields.edit->text, "25");
  // A field opened with its text selected (a click, a tab) is no typing of the card's.
  props::fields::FieldMem::begin(d.mem.fields, "cmd:Depth", "20", true, 20);
  typed("3");
  // The editor was opened by begin() and not by typing, so the card leaves the digit alone even
  // though the editor may not have the keyboard yet.
  EXPECT_EQ(d.mem.fields.edit->text, "20");
}

// ---- revolve ----

TEST(FormRevolve, TwoAnglesAndMidPlaneChosenInOneAct) {
  Box d;
  d.arm("Revolve");
  ASSERT_TRUE(d.armed().inputs);
  // The choice is recorded in the armed command, while Mid-plane is a slot of the tool bar. The
  // End menu has to merge these two kinds of state into one list of three.
  d.armed().choices = {{"two angles", 1}};
  Panel p = d.panel();
  EXPECT_EQ(labels(section(p, "End")), (std::vector<std::string>{"End", "Angle", "Angle 2", "Direction"}));
  const auto& end = must<Row::Menu>(p, "End");
  EXPECT_EQ(end.chosen, 2u);
  EXPECT_EQ(end.shown, "Two angles");
  EXPECT_EQ(end.options, (std::vector<std::string>{"One side", "Mid-plane", "Two angles"}));
  EXPECT_EQ(end.key, "M");
  EXPECT_EQ(end.fkey, "F2");
  // Choosing Mid-plane takes two steps in one act: press its slot on and set the second angle back
  // to 0. Sent apart, there would be a moment with both switched on.
  EXPECT_EQ(end.acts[1], presses({ac::PressSlot{2}, ac::Choose{"two angles", 0}}));
  // Mid-plane is off here, so there is no slot to press and the choice alone is enough.
  EXPECT_EQ(end.acts[2], presses({ac::Choose{"two angles", 1}}));
  EXPECT_EQ(must<Row::Field>(p, "Angle").spec.value, 360);
  EXPECT_TRUE(must<Row::Field>(p, "Angle").spec.primary);
  EXPECT_EQ(must<Row::Field>(p, "Angle 2").spec.value, 90);
  EXPECT_EQ(must<Row::Check>(p, "Thin wall").act, Act::app(ac::Action{ac::Choose{"revolve thin", 1}}));

  // Mid-plane on: half the angle each side, no second angle, no direction; leaving it presses it off.
  d.armed().options.push_back(2);
  // "two angles" is still 1 at this point and Mid-plane wins: the menu shows index 1 and the
  // second angle is gone. The full 360 degrees are split into 180 on each side.
  p = d.panel();
  EXPECT_EQ(must<Row::Menu>(p, "End").chosen, 1u);
  EXPECT_EQ(must<Row::Field>(p, "Angle").spec.note, "Total \u00b7 180\u00b0 each side");
  EXPECT_FALSE(find<Row::Field>(p, "Angle 2"));
  EXPECT_FALSE(must<Row::Button>(p, "Direction").enabled);
  // Going back to One side clears both sources at once. If just the slot were pressed, the
  // recorded second angle would come back into view.
  EXPECT_EQ(must<Row::Menu>(p, "End").acts[0], presses({ac::PressSlot{2}, ac::Choose{"two angles", 0}}));

  // A thin revolve shows its wall.
  d.armed().choices = {{"revolve thin", 1}};
  p = d.panel();
  EXPECT_TRUE(must<Row::Check>(p, "Thin wall").on);
  EXPECT_EQ(must<Row::Field>(p, "Wall").spec.value, 2);
  EXPECT_TRUE(find<Row::Menu>(p, "Wall side"));
}

TEST(FormRevolve, TheAxisWellWaitsForTheProfile) {
  Light d("Revolve");
  Panel p = d.panel();
  // The wells fill in order: while the profile is empty the axis cannot be the active one, so a
  // click goes to the profile.
  EXPECT_FALSE(as<Row::Well>(section(p, "Axis").rows[0]).active);
  EXPECT_FALSE(has_section(p, "Options"));
  // Two angles needs the engine, so this form offers two ends where the one above offers three.
  EXPECT_EQ(must<Row::Menu>(p, "End").options, (std::vector<std::string>{"One side", "Mid-plane"}));
  d.doc().selection = {face_on(0, 2)};
  p = d.panel();
  EXPECT_TRUE(as<Row::Well>(section(p, "Axis").rows[0]).active);
  EXPECT_FALSE(as<Row::Well>(section(p, "Profile").rows[0]).active);
  // Mid-plane is the tool bar's F2; a revolve cut chooses in the card and removes.
  d.armed().options = {2};
  EXPECT_EQ(must<Row::Field>(d.panel(), "Angle").spec.note, "Total \u00b7 180\u00b0 each side");
  d.arm("Revolve cut");
  // arm() keeps the face but clears the options, so Mid-plane is off again when the revolve cut is
  // built.
  p = d.panel();
  EXPECT_TRUE(must<Row::Radio>(p, "Result").options[1].selected);
  EXPECT_FALSE(must<Row::Menu>(p, "End").key);

  // With pick slots the axis well is active while the axis slot takes picks.
  Box b;
  b.arm("Revolve", {b.box.region(b.box.sketch)});
  ASSERT_TRUE(b.armed().inputs);
  // The region given on arming fills the profile slot, which moves the active mark to the axis.
  p = b.panel();
  EXPECT_FALSE(as<Row::Well>(section(p, "Profile").rows[0]).active);
  EXPECT_TRUE(as<Row::Well>(section(p, "Axis").rows[0]).active);
  // The profile is there but the axis is missing, so the hint that invites Done must not appear
  // yet.
  EXPECT_NE(p.subject.hint, "Type an angle, or **\u23ce** Done");
}

// ---- shell and generic ----

TEST(FormShell, NoFaceHollowsClosedAFaceInvitesTheThickness) {
  Box d;
  d.arm("Shell");
  ASSERT_TRUE(d.armed().inputs);
  Panel p = d.panel();
  EXPECT_EQ(p.sections[0].title, "Open faces");
  // A shell without a face is still a complete command, so the form says what Done will do and
  // does not ask for a pick.
  EXPECT_EQ(p.subject.hint, "No face picked: Done hollows it closed");
  EXPECT_EQ(labels(section(p, "Walls")), (std::vector<std::string>{"Direction", "Thickness"}));
  EXPECT_EQ(must<Row::Button>(p, "Direction").caption, "Inward");
  EXPECT_EQ(must<Row::Field>(p, "Thickness").spec.value, 2);
  EXPECT_TRUE(must<Row::Field>(p, "Thickness").spec.primary);

  d.arm("Shell", {d.box.top_face()});
  p = d.panel();
  EXPECT_EQ(p.sections[0].count, 1u);
  EXPECT_EQ(p.subject.hint, "Type a thickness, or **\u23ce** Done");
  // Slot 4 is the direction switch of this tool bar. Replacing the whole list is enough, since the
  // caption depends on that slot.
  d.armed().options = {4};
  EXPECT_EQ(must<Row::Button>(d.panel(), "Direction").caption, "Outward");

  // A whole body in place of a face changes the title of the first section from "Open faces" to
  // "Part".
  d.arm("Shell", {d.body()});
  EXPECT_EQ(d.panel().sections[0].title, "Part");
}

TEST(FormShell, WithoutTheEngineTheFaceWellIsTheSelection) {
  // The guard comes before the desk, so the thickness default is taken in inches: 2 mm is 0.079 in
  // and rounds to 0.1.
  const UnitIs inch(fk::LengthUnit::Inch);
  Light d("Shell");
  Panel p = d.panel();
  EXPECT_EQ(p.sections[0].title, "Open faces");
  EXPECT_DOUBLE_EQ(must<Row::Field>(p, "Thickness").spec.value, 0.1);
  EXPECT_NE(p.subject.hint, "No face picked: Done hollows it closed");
  // Body 9 does not exist in a model of two bodies, so the second face is left out and the count
  // is 1.
  d.doc().selection = {face_on(0, 4), face_on(9, 4)};
  p = d.panel();
  EXPECT_EQ(p.sections[0].count, 1u);
  EXPECT_EQ(p.subject.hint, "Type a thickness, or **\u23ce** Done");
}

TEST(FormGeneric, ExtrudesOwnRowGivesItsDepthOptionsAndNeeds) {
  Light d("Extrude");
  // The generic builder is called directly because panel() sends Extrude to its own form and would
  // not show this page.
  const fm::Page page = d.with([](const fm::Form& f) { return fm::Form::generic(f); });
  // The indexes 0 to 2 are read below without a bounds check, so the test stops here if the page
  // is shorter.
  ASSERT_GE(page.sections.size(), 3u);
  EXPECT_EQ(page.sections[0].title, "Value");
  EXPECT_EQ(as<Row::Field>(page.sections[0].rows[0]).spec.label, "Depth");
  EXPECT_EQ(page.sections[1].title, "Options");
  // Nine options; the "/" More slot gives no check.
  EXPECT_EQ(labels(page.sections[1]), (std::vector<std::string>{"Through all", "Mid-plane", "Up to\u2026", "Reverse",
                                                                "Add", "Remove", "Intersect", "New part",
                                                                "Thin wall"}));
  EXPECT_EQ(page.sections[2].title, "Needs");
  EXPECT_EQ(as<Row::Text>(page.sections[2].rows[0]).text, "Closed region(s) | sketch | planar face.");
  EXPECT_FALSE(page.hint);
}

// ---- fillet and chamfer ----

TEST(FormFillet, TheEdgesCountFollowsThePicksThenThePreviewsBlend) {
  Box d;
  d.arm("Fillet", {d.box.top_edge(0), d.box.top_edge(1), d.box.top_edge(2)});
  ASSERT_TRUE(d.armed().inputs);
  Panel p = d.panel();
  EXPECT_EQ(section(p, "Edges").count, 3u);
  EXPECT_EQ(as<Row::Well>(section(p, "Edges").rows[0]).chips.size(), 3u);
  EXPECT_EQ(p.subject.hint, "Type a radius, or **\u23ce** Done");
  EXPECT_EQ(must<Row::Field>(p, "Radius").spec.value, 2);
  EXPECT_TRUE(must<Row::Field>(p, "Radius").spec.primary);
  // Labs off in a design: nothing under "More".
  EXPECT_EQ(labels(section(p, "Options")), (std::vector<std::string>{"Tangent chain"}));
  EXPECT_TRUE(must<Row::Check>(p, "Tangent chain").on) << "on by default";
  // The same armed command is used before and after, so the extra "More" row comes from the labs
  // flag alone.
  d.w->s.labs = true;
  EXPECT_EQ(labels(section(d.panel(), "Options")), (std::vector<std::string>{"Tangent chain", "More"}));

  // The preview's blend grew the picks along their tangent chain.
  fk::Feature blend;
  // The blend carries seven edges while three are still picked, so the count below tells which
  // source the form reads.
  blend.kind = testing::fillet_of(7);
  // Storing a Shown by hand stands for a finished preview. Its change is empty, since the edge
  // count is taken from the feature beside it.
  d.design().shown = engine::design::Shown{std::make_shared<const ombric_core::preview::Change>(), blend};
  EXPECT_EQ(section(d.panel(), "Edges").count, 7u);
}

TEST(FormFillet, WithoutSlotsTheEdgesAreTheSelectedEdgesFacesAndBodies) {
  Light d("Fillet", {model::Feature::new_(model::FeatureKind::Sketch, "Sketch 1", {})});
  Panel p = d.panel();
  EXPECT_TRUE(as<Row::Well>(section(p, "Edges").rows[0]).active);
  // The count is absent and not zero, which keeps a number from being drawn beside the title of an
  // empty well.
  EXPECT_FALSE(section(p, "Edges").count);
  EXPECT_NE(p.subject.hint, "Type a radius, or **\u23ce** Done");
  EXPECT_EQ(labels(section(p, "Options")), (std::vector<std::string>{"Tangent chain", "More"}));
  EXPECT_EQ(must<Row::Menu>(p, "More").shown, "Variable radius \u00b7 Setback");
  ombric_part::region::RegionKey key;
  // Seven items give three chips. The region, the sketch row, the edge between two bodies and body
  // 7, which does not exist, drop out; the edge of Base, the face of Lid and the body Lid stay in
  // the order of the selection.
  d.doc().selection = {Item{Item::Region{0, key}}, Item{Item::Feature{0}}, edge_on(0, 0), edge_on(0, 1),
                       face_on(1, 2),         Item{Item::Body{fk::BodyKey{1, 0}}}, Item{Item::Body{fk::BodyKey{7, 0}}}};
  p = d.panel();
  std::vector<std::string> chips;
  for (const auto& c : as<Row::Well>(section(p, "Edges").rows[0]).chips) chips.push_back(c.label);
  EXPECT_EQ(chips, (std::vector<std::string>{"Edge \u00b7 Base", "Face \u00b7 Lid", "Lid"}));
  EXPECT_EQ(section(p, "Edges").count, 3u);
  EXPECT_EQ(p.subject.hint, "Type a radius, or **\u23ce** Done");
}

TEST(FormChamfer, DistanceAndAngleFlipsThroughTheDispatcher) {
  Box d;
  d.arm("Chamfer", {d.box.top_edge(0), d.box.top_edge(1)});
  ASSERT_TRUE(d.armed().inputs);
  Panel p = d.panel();
  EXPECT_EQ(labels(section(p, "Size")), (std::vector<std::string>{"Type", "Distance"}));
  EXPECT_EQ(must<Row::Menu>(p, "Type").shown, "Equal distance");
  // The types are counted from 0: equal distance, two distances, distance and angle. The act
  // carries the same index as its place in the menu.
  EXPECT_EQ(must<Row::Menu>(p, "Type").acts[2], Act::app(ac::Action{ac::Choose{"chamfer type", 2}}));
  EXPECT_EQ(p.subject.hint, "Type a distance, or **\u23ce** Done");

  // The dispatcher is used here in place of writing the choice by hand, so the test also covers
  // how the choice is recorded.
  d.w->run(ac::Choose{"chamfer type", 2});
  p = d.panel();
  EXPECT_EQ(labels(section(p, "Size")), (std::vector<std::string>{"Type", "Distance", "Angle", "Direction"}));
  EXPECT_EQ(must<Row::Menu>(p, "Type").shown, "Distance and angle");
  EXPECT_EQ(must<Row::Field>(p, "Distance").spec.value, 1);
  EXPECT_TRUE(must<Row::Field>(p, "Distance").spec.primary);
  EXPECT_EQ(must<Row::Field>(p, "Angle").spec.value, 45);
  const auto& flip = must<Row::Button>(p, "Direction");
  EXPECT_EQ(flip.caption, "Flip");
  EXPECT_FALSE(flip.on);
  EXPECT_EQ(flip.icon, "n-flip");
  EXPECT_FALSE(flip.key);
  const auto* app = std::get_if<Act::App>(&flip.act.what);
  ASSERT_TRUE(app);
  ASSERT_EQ(app->actions.size(), 1u);
  // The button's own action is run, and the form is built again from the result. This closes the
  // loop from form to dispatcher and back, where a wrong key in the button would leave the caption
  // at "Flip".
  d.w->run(app->actions[0]);
  ASSERT_FALSE(d.armed().choices.empty());
  // The newest choice is at the end of the list, so back() is the flip and not the type chosen
  // before it.
  EXPECT_EQ(d.armed().choices.back(), (std::pair<std::string, std::uint64_t>{"chamfer flip", 1}));
  p = d.panel();
  EXPECT_EQ(must<Row::Button>(p, "Direction").caption, "Flipped");
  EXPECT_TRUE(must<Row::Button>(p, "Direction").on);

  d.w->run(ac::Choose{"chamfer type", 1});
  p = d.panel();
  EXPECT_EQ(labels(section(p, "Size")), (std::vector<std::string>{"Type", "Distance", "Distance 2", "Direction"}));
  d.w->run(ac::Choose{"chamfer type", 0});
  // The test does not undo the flip before this, so the button goes because of the type and not
  // because the flip was cleared.
  EXPECT_FALSE(find<Row::Button>(d.panel(), "Direction")) << "an equal distance has no direction";
}

TEST(FormChamfer, WithoutTheEngineTheTypeIsTheCardsAndANewCommandResetsIt) {
  Light d("Hole");
  // Records that the memory belongs to the Hole command. Without this first call the later one
  // would have no earlier command to differ from.
  props::new_command_key(d.mem, props::command_key(d.s));
  // The hole form's Type popup left at "Clearance".
  d.mem.choices["cmd:type"] = 1;
  d.arm("Chamfer");
  // The memory has not been told about the new command yet, so index 1 from the hole form is read
  // as the second chamfer type. This shows why the reset below is needed.
  Panel p = d.panel();
  EXPECT_EQ(must<Row::Menu>(p, "Type").shown, "Two distances");
  EXPECT_EQ(must<Row::Field>(p, "Distance 2").spec.value, 2);
  EXPECT_FALSE(find<Row::Button>(p, "Direction")) << "no engine, no direction";
  // The card starts each command with its own local choices.
  props::new_command_key(d.mem, props::command_key(d.s));
  // The key now names Chamfer and differs from the recorded one, which drops "cmd:type" and brings
  // the menu back to index 0.
  p = d.panel();
  EXPECT_EQ(must<Row::Menu>(p, "Type").shown, "Equal distance");
  EXPECT_EQ(labels(section(p, "Size")), (std::vector<std::string>{"Type", "Distance"}));
  // An index past the types: no text and no third row.
  d.mem.choices["cmd:type"] = 7;
  // Index 7 is past the three types. The menu then shows an empty text and the form keeps its
  // first two rows, so a stray index does not read outside the list.
  p = d.panel();
  EXPECT_EQ(must<Row::Menu>(p, "Type").shown, "");
  EXPECT_EQ(labels(section(p, "Size")), (std::vector<std::string>{"Type", "Distance"}));
}

// ---- the schema-driven form ----

TEST(FormSchema, AxisChipsShortenTheSecondOwner) {
  // Both labels have the owner "P", so it is written once: "P: 3" and "P: 5" become 3 → 5 under
  // one name.
  EXPECT_EQ(fm::axis_chip("P: 3", "P: 5"), "P: 3 \u2192 5");
  EXPECT_EQ(fm::axis_chip("P: 3", "Q: 5"), "P: 3 \u2192 Q: 5");
  // Labels without an owner stay whole on both sides, even when they are equal.
  EXPECT_EQ(fm::axis_chip("Corner", "Corner"), "Corner \u2192 Corner");
  // The owner ends at the first colon. For "A: d: e" that leaves "d: e", so the second colon stays
  // in the text.
  EXPECT_EQ(fm::axis_chip("A: b: c", "A: d: e"), "A: b: c \u2192 d: e");
}

// A schema form of the key on the box, armed as the command's form.
struct SchemaDesk : Box {
  void arm_form(std::string_view key, std::vector<Pick> picks = {}) {
    auto schema = ombric_core::schema_form::SchemaForm::new_(key, design().part(), picks);
    // A schema that cannot be built stops this helper and leaves the earlier command armed. The
    // calling test still goes on, because the assertion returns from here alone.
    ASSERT_TRUE(schema) << key;
    doc().armed = Armed{};
    // The label is copied before the next line moves the schema away. With the two lines swapped
    // it would be read from a moved-from object.
    armed().command = std::string(schema->info->label);
    armed().generic = ombric_core::form::Form::of_schema(std::move(*schema), std::nullopt, "");
  }
  // Both optional steps are followed without a check, so call this after arm_form(), which fills
  // them.
  ombric_core::schema_form::SchemaForm& schema() { return *armed().generic->schema; }
};

TEST(FormSchema, AHiddenSlotKeepsTheSchemaPositionsOfTheSlotsAfterIt) {
  SchemaDesk d;
  d.arm_form("extrude");
  ASSERT_TRUE(d.schema().choose("forward", "offset"));
  const Panel p = d.panel();
  const auto& picks = section(p, "Picks");
  // Sketch and regions, then the offset face: the face and vertex slots are hidden.
  const auto& offset = as<Row::Slot>(picks.rows.back());
  EXPECT_EQ(offset.label, "Offset face");
  // The number is the place in the schema, hidden slots included: sketch 0, regions 1, face 2,
  // vertex 3, offset face 4. Counted by visible rows it would be 2, and a click would pick into
  // the wrong slot.
  EXPECT_EQ(offset.act, Act::app(ac::Action{ac::FeatureSlot{4}}));
  EXPECT_EQ(offset.hints, (std::vector<std::string_view>{"Pick the flat face to offset from"}));
  EXPECT_FALSE(find<Row::Slot>(p, "Face"));
  // The hint is read from the page itself and not from the panel, so it is checked before the
  // dispatch of fm::form can put other text in its place.
  const fm::Page page = d.with([&](const fm::Form& f) { return fm::Form::schema(f, *d.armed().generic); });
  EXPECT_EQ(page.hint, "\u23ce Done adds it \u00b7 a click on a well picks into it");
  EXPECT_EQ(must<Row::Field>(p, "Offset").spec.value, 1);
  EXPECT_FALSE(must<Row::Field>(p, "Offset").spec.primary);
}

TEST(FormSchema, CandidateSlotsOfManyAddWhatIsNotHeldAndOfOneShowThePromptUnmatched) {
  SchemaDesk d;
  d.arm_form("point_pattern");
  // A guessed slot is treated as empty by the form whatever the kind holds. The list is cleared so
  // that the picks set below are shown as they are.
  d.schema().guessed.clear();
  // set_picks returns an empty optional when it succeeds, so the comparison checks that the call
  // went through.
  ASSERT_TRUE(d.schema().kind.set_picks("seeds", {}) == std::nullopt);
  const auto candidates = engine::generic::candidates(d.design().part(), *d.armed().generic, 0);
  ASSERT_GE(candidates.size(), 1u);
  Panel p = d.panel();
  const auto& picks = section(p, "Picks");
  // Row 0 is the seeds slot, row 1 the menu that adds to it and row 2 the menu of the sketch slot.
  // The indexes below depend on this order.
  ASSERT_GE(picks.rows.size(), 3u);
  EXPECT_TRUE(as<Row::Slot>(picks.rows[0]).chips.empty());
  const auto& add = as<Row::Menu>(picks.rows[1]);
  EXPECT_EQ(add.shown, "Add seeds");
  EXPECT_TRUE(add.plain);
  EXPECT_FALSE(add.chosen);
  EXPECT_EQ(add.options.size(), candidates.size());
  // The action names the slot first and the candidate second, counted from 0, so the last of the
  // list is the number of candidates less one.
  EXPECT_EQ(add.acts.back(), Act::app(ac::Action{ac::FeatureListed{0, candidates.size() - 1}}));
  // The sketch slot of one: the candidate it holds, or its prompt when it holds none of them.
  const auto sketches = engine::generic::candidates(d.design().part(), *d.armed().generic, 1);
  ASSERT_FALSE(sketches.empty());
  const auto& sketch = as<Row::Menu>(picks.rows[2]);
  EXPECT_EQ(sketch.label, "Sketch");
  EXPECT_FALSE(sketch.plain);
  EXPECT_EQ(sketch.options.size(), sketches.size());
  EXPECT_EQ(sketch.acts[0], Act::app(ac::Action{ac::FeatureListed{1, 0}}));
  ASSERT_TRUE(sketch.chosen);
  EXPECT_EQ(sketch.shown, sketches[*sketch.chosen].second);
  // The id is not among the candidates, so the slot is filled and yet matches no entry of the
  // menu. It then shows its prompt and has no chosen index.
  const std::vector<ombric_part::form::Ref> stray = {ombric_part::form::Ref::Feature{987654}};
  ASSERT_TRUE(d.schema().kind.set_picks("sketch", stray) == std::nullopt);
  const Panel unmatched = d.panel();
  const auto& prompt = as<Row::Menu>(section(unmatched, "Picks").rows[2]);
  EXPECT_FALSE(prompt.chosen);
  EXPECT_EQ(prompt.shown, "Pick the sketch of points");

  // Every candidate held: their chips, and nothing left to add.
  std::vector<ombric_part::form::Ref> all;
  for (const auto& c : candidates) all.push_back(c.first);
  ASSERT_TRUE(d.schema().kind.set_picks("seeds", all) == std::nullopt);
  p = d.panel();
  const auto& held = as<Row::Slot>(section(p, "Picks").rows[0]);
  ASSERT_EQ(held.chips.size(), candidates.size());
  EXPECT_EQ(held.chips[0].label, candidates[0].second);
  // Removing goes by slot and by place among the held picks, so the last chip has the index one
  // below the count.
  EXPECT_EQ(held.removes.back(), Act::app(ac::Action{ac::FeatureUnpick{0, candidates.size() - 1}}));
  EXPECT_TRUE(std::holds_alternative<Row::Menu>(section(p, "Picks").rows[1].kind));
  // With the add menu gone, the sketch menu moves up from row 2 to row 1, which proves that no
  // empty menu is left behind.
  EXPECT_EQ(as<Row::Menu>(section(p, "Picks").rows[1]).label, "Sketch") << "no add menu";
  // A slot the form treats as empty shows no chips whatever the kind holds.
  d.schema().guessed.push_back("seeds");
  EXPECT_TRUE(as<Row::Slot>(section(d.panel(), "Picks").rows[0]).chips.empty());
}

TEST(FormSchema, AHalfMadeAxisIsTheLastChipAndRemovesAtTheHeldCount) {
  SchemaDesk d;
  d.arm_form("plane_angled");
  const Item corner = Item{Item::Pick{Pick{Pick::Vertex{*d.box.part.vertex_ref(0, 0)}}}};
  // The half is tied to its slot by name and holds the vertex alone, so it has to be unwrapped
  // from the item built above.
  d.schema().half = std::pair{std::string_view("axis"), ombric_core::schema_form::Half{
                                                            ombric_core::schema_form::Half::Point{
                                                                std::get<Pick::Vertex>(std::get<Item::Pick>(corner.value).pick.value).vertex}}};
  const Panel p = d.panel();
  const auto& axis = must<Row::Slot>(p, "Axis");
  ASSERT_FALSE(axis.chips.empty());
  EXPECT_EQ(axis.chips.back().label, fm::Form::chip(&d.design(), d.doc(), corner));
  // The kind counts finished picks and leaves out the half. The half's chip therefore sits at
  // index `held`: with nothing held there is one chip, and removing it sends index 0.
  const std::size_t held = d.schema().kind.picks("axis").size();
  EXPECT_EQ(axis.chips.size(), held + 1);
  EXPECT_EQ(axis.removes.back(), Act::app(ac::Action{ac::FeatureUnpick{1, held}}));
  // Its angle default is 45° though the schema keeps radians.
  EXPECT_NEAR(must<Row::Field>(p, "Angle").spec.value, 45, 1e-9);
  EXPECT_EQ(must<Row::Field>(p, "Angle").spec.kind, props::expr::Kind::Angle);
}

TEST(FormSchema, TablesOfPositionsAndCopies) {
  SchemaDesk d;
  d.arm_form("table_pattern");
  const auto grid_of = [&] {
    const Panel p = d.panel();
    const auto& positions = section(p, "Positions");
    const auto& add = as<Row::Link>(positions.rows.back());
    EXPECT_EQ(add.text, "+ Add copy");
    EXPECT_EQ(add.act, Act::app(ac::Action{ac::FeatureRow{std::nullopt}}));
    // The grid is returned by value because the panel it lives in ends with the lambda. It stands
    // second from last, with the link for adding a copy behind it.
    return as<Row::Grid>(positions.rows.at(positions.rows.size() - 2));
  };
  EXPECT_EQ(grid_of().columns, (std::vector<std::string>{"X", "Y"}));
  // An empty row index means "add a row", while a number means "remove that one". The first row
  // added is the original itself, so one press gives no copy yet.
  d.w->run(ac::FeatureRow{std::nullopt});
  const Row::Grid one = grid_of();
  ASSERT_EQ(one.rows.size(), 1u);
  EXPECT_EQ(one.rows[0].label, "Original");
  EXPECT_FALSE(one.rows[0].remove) << "the lone original cannot go";
  ASSERT_EQ(one.rows[0].cells.size(), 2u);
  // The key holds the row and then the column, both from 0, so this is the Y cell of the original.
  EXPECT_EQ(one.rows[0].cells[1].key, "cell:0:1");
  EXPECT_EQ(one.rows[0].cells[1].label, "Y \u00b7 Original");
  EXPECT_EQ(one.rows[0].cells[1].kind, props::expr::Kind::Length);
  d.w->run(ac::FeatureRow{std::nullopt});
  const Row::Grid two = grid_of();
  ASSERT_EQ(two.rows.size(), 2u);
  EXPECT_EQ(two.rows[1].label, "Copy 1");
  // With two rows the original can be removed as well. The action carries the index in the table
  // and not the number in the label: "Copy 1" is row 1.
  EXPECT_EQ(two.rows[0].remove, Act::app(ac::Action{ac::FeatureRow{0}}));
  EXPECT_EQ(two.rows[1].remove, Act::app(ac::Action{ac::FeatureRow{1}}));

  // A variable pattern before any seed: only the sentence.
  d.arm_form("variable_pattern");
  // Marking the seeds as guessed makes the form see the slot as empty, and the next line empties
  // the picks themselves, so neither source can bring rows into the section.
  d.schema().guessed.push_back("seeds");
  ASSERT_TRUE(d.schema().kind.set_picks("seeds", {}) == std::nullopt);
  const Panel p = d.panel();
  const auto& copies = section(p, "Copies");
  ASSERT_EQ(copies.rows.size(), 1u);
  EXPECT_EQ(as<Row::Text>(copies.rows[0]).text,
            "Pick the features to repeat: each copy's values are theirs and their sketches' numbers.");
}

TEST(FormSchema, FamiliesOfMethodsGetATypeAndChoicesAndTogglesTheirRows) {
  SchemaDesk d;
  d.arm_form("plane_angled");
  Panel p = d.panel();
  ASSERT_EQ(p.sections[0].title, "Type");
  const auto& type = as<Row::Menu>(p.sections[0].rows[0]);
  const auto methods = engine::generic::methods(d.schema().info->family()->key);
  ASSERT_EQ(type.options.size(), methods.size());
  // The expected text is looked up by the method's key, so the test does not depend on the order
  // of the family. The result is dereferenced unchecked, which needs the key to be in the list.
  EXPECT_EQ(type.shown, std::string(std::ranges::find_if(methods, [](const auto& m) {
                                      return m.first == "plane_angled";
                                    })->second));
  EXPECT_EQ(type.acts[0], Act::app(ac::Action{ac::Choose{"method", 0}}));
  // The fill pattern's layout: its choice popup; no family of two methods, no Type.
  d.arm_form("fill_pattern");
  p = d.panel();
  EXPECT_FALSE(has_section(p, "Type"));
  const auto& layout = must<Row::Menu>(p, "Layout");
  EXPECT_EQ(layout.shown, "Square");
  EXPECT_EQ(layout.acts[1], Act::app(ac::Action{ac::Choose{"layout", 1}}));
  ASSERT_TRUE(d.schema().choose("layout", "rings"));
  EXPECT_EQ(must<Row::Menu>(d.panel(), "Layout").shown, "Rings");
  // A typed number shows as typed; text that is no number falls back to the default.
  for (auto& n : d.schema().numbers) {
    // The spaces around the number do not matter: the text reads as 12.5. "2 *" is an unfinished
    // expression and no number, so the margin shows its default of 1.
    if (n.name == "spacing") n.text = " 12.5 ";
    if (n.name == "margin") n.text = "2 *";
  }
  p = d.panel();
  EXPECT_EQ(must<Row::Field>(p, "Spacing").spec.value, 12.5);
  EXPECT_EQ(must<Row::Field>(p, "Margin").spec.value, 1);
  // The armed command's own value wins.
  d.armed().values = {{"Spacing", 7}};
  EXPECT_EQ(must<Row::Field>(d.panel(), "Spacing").spec.value, 7);
}

TEST(FormSchema, TogglesFlipThroughTheDispatcher) {
  SchemaDesk d;
  d.arm_form("rib");
  // The row is returned by value, since the panel is a temporary. Every call builds the form anew
  // and so sees the state after the last action.
  const auto flip = [&] { return must<Row::Check>(d.panel(), "Flip side"); };
  EXPECT_FALSE(flip().on);
  EXPECT_TRUE(flip().enabled);
  const Act on = flip().act;
  EXPECT_EQ(on, Act::app(ac::Action{ac::Choose{"flip", 1}}));
  // The action comes from the row itself, so its key and value are tested together with the
  // dispatcher. The act seen afterwards asks for 0, which makes the row a switch in both
  // directions.
  d.w->run(std::get<Act::App>(on.what).actions.at(0));
  EXPECT_TRUE(flip().on);
  EXPECT_EQ(flip().act, Act::app(ac::Action{ac::Choose{"flip", 0}}));
}

TEST(FormSchema, NoSchemaFormOrNoDesignGivesAnEmptyPage) {
  SchemaDesk d;
  d.arm_form("fill_pattern");
  const ombric_core::form::Form core = *d.armed().generic;
  Light light("Fill pattern");
  // The schema form is complete, but the light desk has no design. The page stays empty in that
  // case, without even a hint.
  const fm::Page none = light.with([&](const fm::Form& f) { return fm::Form::schema(f, core); });
  EXPECT_TRUE(none.sections.empty());
  EXPECT_FALSE(none.hint);
}


// ---- hole ----

std::vector<std::string> titles(const Panel& panel) {
  std::vector<std::string> out;
  for (const auto& s : panel.sections) out.push_back(s.title);
  return out;
}
std::vector<std::string> titles(const fm::Page& page) {
  std::vector<std::string> out;
  for (const auto& s : page.sections) out.push_back(s.title);
  return out;
}
// The text "none" stands for a page without the section, so a comparison fails with a readable
// value and no exception.
std::string callout(const fm::Page& page) {
  for (const auto& s : page.sections) {
    if (s.title == "Callout preview") return as<Row::Text>(s.rows.at(0)).text;
  }
  return "none";
}
// The slot is found by name in the tool bar, so the hole tests do not depend on its number and
// stop with a clear message if the name is gone.
std::uint8_t hole_slot(std::string_view name) {
  const auto* slot = fm::Opts::option(state::command::tool_bar("Hole"), name);
  if (slot == nullptr) throw std::runtime_error("no Hole slot " + std::string(name));
  return slot->slot;
}
// The reference leads into the page. A temporary page works while the result is used in the same
// statement; otherwise the page or the value has to be kept.
const Row::Menu& menu_of(const fm::Page& page, std::string_view label) {
  for (const auto& s : page.sections) {
    for (const Row& row : s.rows) {
      if (const auto* m = std::get_if<Row::Menu>(&row.kind); m != nullptr && m->label == label) return *m;
    }
  }
  throw std::runtime_error("no menu " + std::string(label));
}
// Looks at rows of different kinds alike, which suits the tests that ask whether a label is there
// at all. Rows without a label, such as plain text, count as no match.
bool has_row(const fm::Page& page, std::string_view label) {
  for (const auto& s : page.sections) {
    for (const Row& row : s.rows) {
      bool hit = false;
      std::visit(
          [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Row::Field>) hit = k.spec.label == label;
            else if constexpr (std::is_same_v<K, Row::Kv>) hit = k.key == label;
            else if constexpr (requires { k.label; }) hit = std::string_view(k.label) == label;
          },
          row.kind);
      if (hit) return true;
    }
  }
  return false;
}

TEST(FormHole, TheSimpleFormStartsAtAnM4ClearanceHoleTenDeep) {
  Light d("Hole");
  const Panel p = d.panel();
  EXPECT_EQ(titles(p), (std::vector<std::string>{"Placement", "Type", "Seat", "End", "Callout preview", "Positions"}));
  EXPECT_EQ(must<Row::Menu>(p, "Type").shown, "Clearance");
  EXPECT_EQ(must<Row::Menu>(p, "Size").shown, "M4 \u00b7 \u23004.5");
  EXPECT_EQ(must<Row::Menu>(p, "Seat").shown, "None");
  EXPECT_EQ(must<Row::Menu>(p, "End").shown, "Blind");
  EXPECT_EQ(must<Row::Field>(p, "Depth").spec.value, 10);
  // The callout is built from the same values as the rows above it: the M4 clearance diameter of
  // 4.5 and the depth of 10.
  EXPECT_EQ(as<Row::Text>(section(p, "Callout preview").rows[0]).text, "**\u23004.5 \u21a7 10**");
  EXPECT_EQ(as<Row::Text>(section(p, "Positions").rows[0]).text, "Pick a face first, then click centres.");
  d.doc().selection = {face_on(0, 4)};
  EXPECT_EQ(d.panel().subject.hint, "Click centres, or type them in");
}

TEST(FormHole, TheSimpleCalloutFollowsSeatEndAndType) {
  struct Case {
    std::uint64_t seat;  // stored "cmd:seat"; 0: seat off
    bool through;
    std::uint64_t type;
    std::string want;
  };
  // The base is an M4 hole 10 deep. Seat 2 adds a counterbore of diameter 8 and depth 4.4, seat 1
  // a countersink of diameter 9 at 90 degrees; Through all replaces the depth, and type 2 names
  // the thread in place of the drill diameter.
  const std::vector<Case> cases = {
      {2, false, 1, "**\u23004.5 \u21a7 10 \u2334 \u23008 \u21a7 4.4**"},
      {1, false, 1, "**\u23004.5 \u21a7 10 \u2335 \u23009 \u00d7 90\u00b0**"},
      // A stored seat past the seats reads as a countersink.
      {7, false, 1, "**\u23004.5 \u21a7 10 \u2335 \u23009 \u00d7 90\u00b0**"},
      {0, true, 1, "**\u23004.5 THRU**"},
      {0, false, 2, "**M4\u00d70.7 \u21a7 10**"},
  };
  for (const Case& c : cases) {
    Light d("Hole");
    // A seat needs two things: the slot switched on and the kind stored in the card's memory. For
    // 0 neither is set, so the row tests the plain hole.
    if (c.seat != 0) {
      d.armed().options.push_back(hole_slot("Seat"));
      d.mem.choices["cmd:seat"] = c.seat;
    }
    if (c.through) d.armed().options.push_back(hole_slot("Through all"));
    d.mem.choices["cmd:type"] = c.type;
    const fm::Page page = d.with([](const fm::Form& f) { return fm::Form::simple_hole(f); });
    EXPECT_EQ(callout(page), c.want) << c.seat << " " << c.through << " " << c.type;
    // A through hole has no depth to type, so the row must go when the callout says THRU.
    EXPECT_EQ(has_row(page, "Depth"), !c.through);
    EXPECT_EQ(menu_of(page, "Seat").shown, c.seat == 0 ? "None" : c.seat == 2 ? "Counterbore" : "Countersink");
  }
}

TEST(FormHole, TappedSizesAreThreadsAndASeatChoiceSwitchesTheSeatOnInOneUse) {
  Light d("Hole");
  d.mem.choices["cmd:type"] = 2;
  d.mem.choices["cmd:size"] = 9;  // clamped to the last size
  Panel p = d.panel();
  // Four threads are offered, so the stored index 9 is brought down to 3, which is M6. Tapped
  // sizes show the pitch where clearance sizes show a diameter.
  EXPECT_EQ(must<Row::Menu>(p, "Size").options,
            (std::vector<std::string>{"M3\u00d70.5", "M4\u00d70.7", "M5\u00d70.8", "M6\u00d71"}));
  EXPECT_EQ(must<Row::Menu>(p, "Size").shown, "M6\u00d71");

  const Act off = must<Row::Menu>(p, "Seat").acts[1];
  // The seat is off, so one use of the menu has to do both: press the slot and store the kind.
  // They are acts of different kinds, which is why they are joined by Each and not by one App.
  EXPECT_EQ(off, (Act{Act::Each{{presses({ac::PressSlot{hole_slot("Seat")}}), Act{Act::Choose{"cmd:seat", 1}}}}}));
  // None is already the state, so the act is empty. Pressing the slot here would switch the seat
  // on.
  EXPECT_EQ(must<Row::Menu>(p, "Seat").acts[0], Act{});
  d.armed().options.push_back(hole_slot("Seat"));
  p = d.panel();
  // With the seat on, changing its kind is a matter of the stored index alone; pressing the slot
  // again would turn the seat off.
  EXPECT_EQ(must<Row::Menu>(p, "Seat").acts[2], (Act{Act::Choose{"cmd:seat", 2}}));
  EXPECT_EQ(must<Row::Menu>(p, "Seat").acts[0], presses({ac::PressSlot{hole_slot("Seat")}}));
}

// The Hole armed on the box's top face through the dispatcher, and its command as the engine reads it.
struct HoleDesk : Box {
  engine::command::Command command;
  // The command is taken once from the armed state and kept, so the tests can change its options
  // and places without going through the dispatcher.
  HoleDesk() {
    arm("Hole", {box.top_face()});
    auto made = tarnel_fe::state::command::armed_command(armed());
    if (!made) throw std::runtime_error("no hole command");
    command = std::move(*made);
  }
  fm::Page page(std::vector<std::pair<std::string, std::uint64_t>> choices = {}) {
    // Works on a copy, so the choices of one call do not reach the next. Changes a test makes to
    // `command` itself do carry over until it clears them.
    engine::command::Command c = command;
    for (auto& choice : choices) c.choices.push_back(std::move(choice));
    return with([&](const fm::Form& f) { return fm::Form::design_hole(f, c); });
  }
};

TEST(FormHole, TheDesignFormShowsTheTablesOfItsStandard) {
  HoleDesk d;
  const Panel p = d.panel();
  EXPECT_EQ(titles(p), (std::vector<std::string>{"Placement", "Type", "Seat", "End", "Callout preview", "Positions"}));
  EXPECT_EQ(must<Row::Menu>(p, "Type").shown, "Clearance");
  EXPECT_TRUE(find<Row::Menu>(p, "Fit") != nullptr);
  // The start and the end of the text are checked and the number between them is left open, since
  // it comes from the table of the standard.
  EXPECT_TRUE(must<Row::Menu>(p, "Fit").shown.starts_with("Normal \u00b7 \u2300")) << must<Row::Menu>(p, "Fit").shown;
  EXPECT_TRUE(must<Row::Menu>(p, "Fit").shown.ends_with(" mm"));

  // Simple: a diameter instead of standard and size.
  fm::Page simple = d.page({{"type", 0}});
  EXPECT_FALSE(has_row(simple, "Standard"));
  EXPECT_FALSE(has_row(simple, "Size"));
  ASSERT_TRUE(has_row(simple, "Diameter"));
  for (const auto& row : simple.sections[1].rows) {
    if (const auto* f = std::get_if<Row::Field>(&row.kind)) {
      EXPECT_TRUE(f->spec.primary);
    }
  }

  // ANSI inch: three types, a countersink refused.
  fm::Page ansi = d.page({{"standard", 1}, {"type", 1}});
  EXPECT_EQ(menu_of(ansi, "Type").options.size(), 3u);
  // The refused kind stays in the menu at its usual place, so the indexes do not shift between
  // standards. Choosing it gives the reason and a way out and sets no seat.
  EXPECT_EQ(menu_of(ansi, "Seat").acts[1],
            Act::app(ac::Action{ac::Refuse{"Hole \u00b7 The ANSI inch table has no countersinks \u00b7 choose "
                                           "Counterbore, or ISO metric"}}));
  // Index 3 exists in the metric list, where it is the insert, but not among the three inch types,
  // so the menu shows an empty text.
  EXPECT_EQ(menu_of(d.page({{"standard", 1}, {"type", 3}}), "Type").shown, "");

  // Insert: no seat control, no depth.
  fm::Page insert = d.page({{"type", 3}});
  // The sections are read by place: 2 is the seat and 3 the end, in the order checked at the top
  // of this test.
  EXPECT_EQ(as<Row::Kv>(insert.sections[3].rows[0]).value, "Blind \u00b7 as deep as the insert, and 1 mm more");
  EXPECT_EQ(as<Row::Kv>(insert.sections[2].rows[0]).value, "None \u00b7 Only a clearance hole takes a seat");
  EXPECT_FALSE(has_row(insert, "Depth"));
  EXPECT_FALSE(has_row(insert, "Bottom"));

  // A recorded seat past the seats reads as a countersink; a seated hole offers its seat values.
  d.command.options.push_back("Seat");
  fm::Page seated = d.page({{"seat", 9}});
  EXPECT_EQ(menu_of(seated, "Seat").shown, "Countersink");
  EXPECT_TRUE(has_row(seated, "Seat \u2300"));
  EXPECT_TRUE(has_row(seated, "Seat angle"));
  // The depth of the seat belongs to the counterbore, seat 2; the countersink above is described
  // by its diameter and angle.
  EXPECT_TRUE(has_row(d.page({{"seat", 2}}), "Seat depth"));
  d.command.options.clear();

  // A seat chosen while it is off: recorded, then switched on.
  const Act counterbore = menu_of(d.page(), "Seat").acts[2];
  const auto& each = std::get<Act::Each>(counterbore.what).acts;
  ASSERT_EQ(each.size(), 2u);
  // The kind is recorded before the slot is switched on, so the seat is not shown for a moment
  // with the kind left from before.
  EXPECT_EQ(each[0], Act::app(ac::Action{ac::Choose{"seat", 2}}));
}

TEST(FormHole, UpToWaitsForItsFaceAndPositionsAreTypeable) {
  HoleDesk d;
  d.command.options.push_back("Up to\u2026");
  fm::Page up = d.page();
  const Row::Menu& end = menu_of(up, "End");
  (void)end;
  bool well = false;
  for (const Row& row : up.sections[3].rows) {
    if (const auto* w = std::get_if<Row::Well>(&row.kind); w != nullptr && w->label == "Up to") {
      well = true;
      EXPECT_TRUE(w->active);
      EXPECT_TRUE(w->chips.empty());
    }
  }
  EXPECT_TRUE(well);
  EXPECT_FALSE(has_row(up, "Depth"));
  EXPECT_EQ(callout(up), "Each hole as deep as it runs to the face clicked");

  d.command.options.clear();
  d.command.places = {{1, 2}, {3, 4}};
  // One entry for each place: an empty one means that no sketch point fixes the hole, so its
  // coordinates can be typed.
  d.command.place_points = {std::nullopt, std::nullopt};
  fm::Page two = d.page();
  std::vector<std::string> rows;
  std::vector<std::string> keys;
  for (const Row& row : two.sections[5].rows) {
    if (const auto* f = std::get_if<Row::Field>(&row.kind)) {
      rows.push_back(f->spec.label);
      keys.push_back(f->spec.key);
    }
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1 \u00b7 X", "1 \u00b7 Y", "2 \u00b7 X", "2 \u00b7 Y"}));
  ASSERT_FALSE(keys.empty());
  // The key names the hole and the axis from 0, while the labels count holes from 1: "1 · X" is
  // hole 0, axis 0.
  EXPECT_EQ(keys[0], "place:Place { hole: 0, axis: 0 }");
  const auto& holes = as<Row::Well>(two.sections[5].rows[0]);
  EXPECT_EQ(holes.chips.size(), 2u);
  EXPECT_EQ(holes.removes[1], Act::app(ac::Action{ac::RemoveHole{1}}));
  EXPECT_EQ(two.hint, "Click for another, or type its place in Positions");

  d.command.places = {{1, 2}};
  d.command.place_points = {engine::command::PlacePoint{0, 0, 0}};
  const fm::Page fixed = d.page();
  // The hole is tied to a point, so the two coordinate fields give way to one readout. The well
  // and that readout are the two rows.
  ASSERT_EQ(fixed.sections[5].rows.size(), 2u);
  EXPECT_EQ(as<Row::Kv>(fixed.sections[5].rows[1]).value, "set by its sketch's dimensions");
}


// ---- pattern, plane and mirror ----

TEST(FormPattern, TheFallbackSpacingIsTwentyMillimetresRoundedInTheUnit) {
  // The factor is 20 mm: in inches 0.787 rounds to 1, and the metric units give 2 cm and 0.02 m
  // exactly.
  const std::vector<std::pair<fk::LengthUnit, double>> units = {{fk::LengthUnit::Millimeter, 20},
                                                                 {fk::LengthUnit::Centimeter, 2},
                                                                 {fk::LengthUnit::Meter, 0.02},
                                                                 {fk::LengthUnit::Inch, 1}};
  for (const auto& [unit, want] : units) {
    const UnitIs in(unit);
    Light d("Pattern");
    EXPECT_DOUBLE_EQ(must<Row::Field>(d.panel(), "Spacing").spec.value, want);
  }
}

TEST(FormPattern, TheFallbackTypeShapesTheRows) {
  Light d("Pattern", {model::Feature::new_(model::FeatureKind::Extrude, "Extrude 1", {})});
  Panel p = d.panel();
  EXPECT_EQ(labels(section(p, "Pattern")),
            (std::vector<std::string>{"Type", "Seed", "Along", "Count", "Spacing", "Direction"}));
  EXPECT_EQ(must<Row::Field>(p, "Count").spec.value, 4);
  EXPECT_TRUE(must<Row::Field>(p, "Count").spec.primary);
  EXPECT_FALSE(must<Row::Well>(p, "Along").active);
  EXPECT_FALSE(p.subject.hint.empty());
  d.doc().selection = {Item{Item::Feature{0}}};
  EXPECT_TRUE(must<Row::Well>(d.panel(), "Along").active);

  d.mem.choices["cmd:type"] = 1;
  p = d.panel();
  EXPECT_EQ(labels(section(p, "Pattern")),
            (std::vector<std::string>{"Type", "Seed", "Axis", "Count", "Total angle", "Direction"}));
  EXPECT_EQ(must<Row::Field>(p, "Total angle").spec.value, 360);
  d.mem.choices["cmd:type"] = 2;
  // The third type needs no axis and no spacing, so the seed and the count are all that is left
  // beside the type itself.
  EXPECT_EQ(labels(section(d.panel(), "Pattern")), (std::vector<std::string>{"Type", "Seed", "Count"}));
  // A type index from another form's longer list.
  d.mem.choices["cmd:type"] = 3;
  // Index 3 lies past the three types. No type-specific rows appear, while the direction does,
  // because it is left out for index 2 and not added for 0 and 1.
  p = d.panel();
  EXPECT_EQ(must<Row::Menu>(p, "Type").shown, "");
  EXPECT_EQ(labels(section(p, "Pattern")), (std::vector<std::string>{"Type", "Seed", "Count", "Direction"}));
}

TEST(FormPattern, WithTheEngineTheWellsFollowTheFillAndTheTypeReshapesTheSections) {
  Box d;
  // The seed is named by the id of the last feature, since a design refers to rows by id; the
  // light desk uses the row's index in the same place.
  d.arm("Pattern", {Item{Item::Feature{d.box.part.state.features.back().id}}});
  ASSERT_TRUE(d.armed().inputs);
  Panel p = d.panel();
  EXPECT_EQ(titles(p), (std::vector<std::string>{"Seed", "Direction", "Pattern"}));
  EXPECT_EQ(section(p, "Seed").count, 1u);
  EXPECT_FALSE(must<Row::Well>(p, "Seed").active);
  EXPECT_TRUE(must<Row::Well>(p, "Direction").active);
  // The count starts at 3 with the engine, against 4 in the fallback form, so the two defaults
  // must not be shared in a test.
  EXPECT_EQ(must<Row::Field>(p, "Count").spec.value, 3);
  EXPECT_EQ(must<Row::Field>(p, "Spacing").spec.value, 20);
  EXPECT_FALSE(must<Row::Check>(p, "Separate parts").on);
  EXPECT_EQ(must<Row::Check>(p, "Separate parts").act, Act::app(ac::Action{ac::Choose{"separate", 1}}));

  d.armed().choices.emplace_back("pattern", 1);
  p = d.panel();
  EXPECT_EQ(titles(p), (std::vector<std::string>{"Seed", "Axis", "Pattern"}));
  EXPECT_EQ(must<Row::Field>(p, "Total angle").spec.value, 360);
  EXPECT_EQ(find<Row::Field>(p, "Spacing"), nullptr);

  // Appended behind the 1 from above, so "pattern" is in the list twice. The form shows the grid,
  // which means that the later entry wins.
  d.armed().choices.emplace_back("pattern", 2);
  p = d.panel();
  EXPECT_EQ(titles(p), (std::vector<std::string>{"Seed", "Direction", "Direction 2", "Pattern"}));
  EXPECT_EQ(must<Row::Field>(p, "Count 2").spec.value, 3);

  // A grid asks for its second direction before its hint.
  const Item seed{Item::Feature{d.box.part.state.features.back().id}};
  // Arming again drops the earlier pattern choices. The seed and the first edge fill two wells,
  // and the grid still lacks its second direction.
  d.arm("Pattern", {seed, d.box.top_edge(0)});
  d.armed().choices.emplace_back("pattern", 2);
  p = d.panel();
  EXPECT_NE(p.subject.hint, "Type a count, or **\u23ce** Done");
  EXPECT_TRUE(must<Row::Well>(p, "Direction 2").active);
  // The second direction is held in `extra` and not in the selection. Setting it completes the
  // wells, and the hint turns to the count.
  d.armed().extra = d.box.top_edge(1);
  p = d.panel();
  EXPECT_EQ(must<Row::Well>(p, "Direction 2").chips.size(), 1u);
  EXPECT_FALSE(must<Row::Well>(p, "Direction 2").active);
  EXPECT_EQ(p.subject.hint, "Type a count, or **\u23ce** Done");

  // Nothing picked: the seed well waits.
  d.arm("Pattern");
  p = d.panel();
  EXPECT_TRUE(must<Row::Well>(p, "Seed").active);
  EXPECT_FALSE(must<Row::Well>(p, "Direction").active);
  EXPECT_EQ(section(p, "Seed").count, std::nullopt);
}

TEST(FormPlane, TheTypeFollowsThePicksWay) {
  Box d;
  d.arm("Plane", {d.box.top_face()});
  ASSERT_TRUE(d.armed().inputs);
  Panel p = d.panel();
  // The type is a readout here and not a menu, since it follows from what has been picked.
  EXPECT_EQ(must<Row::Kv>(p, "Type").value, "Offset");
  EXPECT_EQ(must<Row::Field>(p, "Offset").spec.value, 20);
  EXPECT_TRUE(must<Row::Field>(p, "Offset").spec.primary);
  EXPECT_EQ(p.subject.hint, "Type an offset, click an edge, or **\u23ce** Done");

  // The bottom face is found by its position, with z within a millionth of zero, so the test does
  // not depend on how the kernel numbers the faces.
  const Item bottom = command_support::face_item(
      *d.box.part.face_ref(0, *d.box.face_where([](auto q) { return std::abs(q.z) < 1e-6; })));
  d.arm("Plane", {d.box.top_face(), bottom});
  p = d.panel();
  EXPECT_EQ(must<Row::Kv>(p, "Type").value, "Midplane");
  // A plane midway between two faces has no value to type, so the reference section stands alone
  // and the hint offers Done.
  EXPECT_EQ(titles(p), (std::vector<std::string>{"Reference"}));
  EXPECT_EQ(p.subject.hint, "**\u23ce** Done");
}

TEST(FormPlane, AnEdgeToTurnAboutMakesItAtAnAngle) {
  Box d;
  d.arm("Plane", {d.box.top_face()});
  d.armed().extra = d.box.top_edge(0);
  engine::command::Command c = *tarnel_fe::state::command::armed_command(d.armed());
  // Shows that the edge in `extra` arrives in the command as its target, which is what the form
  // reads to choose the angle.
  ASSERT_TRUE(c.target);
  const Panel p = d.panel();
  EXPECT_EQ(must<Row::Kv>(p, "Type").value, "At an angle");
  EXPECT_FALSE(has_section(p, "Offset"));
  const auto& about = must<Row::Well>(p, "About");
  ASSERT_EQ(about.chips.size(), 1u);
  EXPECT_FALSE(about.chips[0].removable);
  EXPECT_EQ(must<Row::Field>(p, "Angle").spec.value, 45);
  EXPECT_EQ(p.subject.hint, "Type an angle, or **\u23ce** Done");
}

TEST(FormPlane, TheFallbackOffsetIsInTheUnitAndMidplaneCannotFlip) {
  {
    // The inner block ends the guard before the next desk is built, so the check after it sees the
    // original unit again. In inches 20 mm rounds to 1.
    const UnitIs inch(fk::LengthUnit::Inch);
    Light d("Plane");
    EXPECT_DOUBLE_EQ(must<Row::Field>(d.panel(), "Offset").spec.value, 1);
  }
  Light d("Plane");
  EXPECT_EQ(must<Row::Field>(d.panel(), "Offset").spec.value, 20);
  d.mem.choices["cmd:type"] = 2;
  const Panel p = d.panel();
  EXPECT_EQ(labels(section(p, "Plane")), (std::vector<std::string>{"Type", "Reference", "Direction"}));
  // The midplane lies the same way from both faces, so the button is shown but cannot be pressed.
  EXPECT_FALSE(must<Row::Button>(p, "Direction").enabled);
  EXPECT_EQ(must<Row::Button>(p, "Direction").caption, "Flip");
  d.doc().selection = {face_on(0, 4)};
  d.mem.choices["cmd:type"] = 1;
  EXPECT_EQ(must<Row::Field>(d.panel(), "Angle").spec.value, 45);
  EXPECT_EQ(d.panel().subject.hint, "Type a value, or **\u23ce** Done");
}

TEST(FormMirror, TheSeedCountAndThePlaneWell) {
  Light d("Mirror", {model::Feature::new_(model::FeatureKind::Sketch, "Sketch 1", {}),
                     model::Feature::new_(model::FeatureKind::Extrude, "Extrude 1", {})});
  Panel p = d.panel();
  EXPECT_EQ(titles(p), (std::vector<std::string>{"Seed", "Mirror plane"}));
  EXPECT_FALSE(must<Row::Well>(p, "Plane").active);
  d.doc().selection = {Item{Item::Feature{0}}, Item{Item::Feature{1}}};
  p = d.panel();
  // The sketch row counts as a seed as well as the extrude, so two rows give 2 and the plane well
  // becomes active.
  EXPECT_EQ(section(p, "Seed").count, 2u);
  EXPECT_TRUE(must<Row::Well>(p, "Plane").active);

  Box b;
  b.arm("Mirror", {b.body()});
  ASSERT_TRUE(b.armed().inputs);
  p = b.panel();
  EXPECT_EQ(section(p, "Seed").count, 1u);
  EXPECT_TRUE(must<Row::Well>(p, "Plane").active);
  // The order of the selection matters: the body is the seed and the face that follows it fills
  // the plane.
  b.arm("Mirror", {b.body(), b.box.top_face()});
  p = b.panel();
  EXPECT_EQ(as<Row::Well>(section(p, "Mirror plane").rows[0]).chips.size(), 1u);
  EXPECT_EQ(p.subject.hint, "**\u23ce** Done, or pick another plane");
}


// ---- the mate form ----

const props::Section& page_section(const fm::Page& page, std::string_view title) {
  for (const auto& s : page.sections) {
    if (s.title == title) return s;
  }
  throw std::runtime_error("no section " + std::string(title));
}

TEST(FormMate, PicksWaitInOrderAndTheFormAsksForTwo) {
  Light d("Mate");
  // Each call builds the page from the present state. The result is kept in a variable, because
  // the rows read below are references into it.
  const auto build = [&] { return d.with([](const fm::Form& f) { return fm::Form::mate(f); }); };
  fm::Page page = build();
  std::vector<std::string> titles_of;
  for (const auto& s : page.sections) titles_of.push_back(s.title);
  EXPECT_EQ(titles_of, (std::vector<std::string>{"Picks", "Type"}));
  const auto& moves = as<Row::Well>(page_section(page, "Picks").rows[0]);
  const auto& stays = as<Row::Well>(page_section(page, "Picks").rows[1]);
  EXPECT_EQ(moves.label, "Moves");
  EXPECT_TRUE(moves.active);
  EXPECT_FALSE(stays.active);
  EXPECT_EQ(as<Row::Text>(page_section(page, "Type").rows[0]).text, "Pick two to see the readings.");
  EXPECT_EQ(page.hint, std::nullopt);

  d.doc().selection = {face_on(1, 3)};
  // Assigning the new page ends the rows of the old one, so `moves` and `stays` from above must
  // not be used after this line.
  page = build();
  const auto& one = as<Row::Well>(page_section(page, "Picks").rows[0]);
  ASSERT_EQ(one.chips.size(), 1u);
  EXPECT_EQ(one.chips[0].label, "Face \u00b7 Lid");
  EXPECT_TRUE(one.chips[0].removable);
  // Removing a pick is the same as clicking it again: the act toggles that item in the selection.
  EXPECT_EQ(one.removes, std::vector<Act>{presses({ac::ToggleSelect{face_on(1, 3)}})});
  EXPECT_FALSE(one.active);
  EXPECT_TRUE(as<Row::Well>(page_section(page, "Picks").rows[1]).active);

  // Edges, faces past the bodies and a third pick are left out; a body counts.
  Item lid_body{Item::Body{fk::BodyKey{1, 0}}};
  d.doc().selection = {edge_on(0, 0), face_on(7, 1), face_on(1, 3), lid_body, face_on(0, 2)};
  page = build();
  // Of five items two count. The edge and the face on body 7 are left out, the face on Lid comes
  // first and the body Lid second; the face on Base would be a third and is ignored.
  EXPECT_EQ(as<Row::Kv>(page_section(page, "Settings").rows[3]).value, "Lid on Lid");
  EXPECT_EQ(as<Row::Well>(page_section(page, "Picks").rows[1]).chips[0].label, "Lid");
}

TEST(FormMate, ReadingsSettingsAndResultWithTheMateToolBar) {
  Light d("Mate", {});
  d.doc().selection = {face_on(0, 1), face_on(1, 2)};
  const auto build = [&] { return d.with([](const fm::Form& f) { return fm::Form::mate(f); }); };
  fm::Page page = build();
  std::vector<std::string> titles_of;
  for (const auto& s : page.sections) titles_of.push_back(s.title);
  EXPECT_EQ(titles_of, (std::vector<std::string>{"Picks", "Type", "Settings", "Result"}));
  const auto& type = page_section(page, "Type");
  const auto& radio = as<Row::Radio>(type.rows[0]);
  ASSERT_EQ(radio.options.size(), 3u);
  EXPECT_EQ(radio.options[0].label, "Revolute \u00b7 rotate");
  EXPECT_EQ(radio.options[2].label, "Fastened \u00b7 no motion");
  EXPECT_TRUE(radio.options[0].selected);
  EXPECT_EQ(radio.options[1].act, (Act{Act::Choose{"cmd:mate", 1}}));
  ASSERT_TRUE(type.action);
  EXPECT_EQ(type.action->label, "next");
  EXPECT_EQ(type.action->icon, "M");
  // The header steps through the readings by one: from 0 it goes to 1, and from the last, 2, it
  // starts again at 0, as checked further down.
  EXPECT_EQ(type.action->act, (Act{Act::Choose{"cmd:mate", 1}}));
  EXPECT_EQ(as<Row::Text>(page_section(page, "Result").rows[0]).text,
            "Base keeps **1 free motion**: rotate about the shared axis.");
  EXPECT_EQ(page.hint, "**\u23ce** makes it Revolute \u00b7 **M** other readings");
  const auto& settings = page_section(page, "Settings");
  EXPECT_TRUE(as<Row::Field>(settings.rows[0]).spec.primary);
  EXPECT_EQ(as<Row::Kv>(settings.rows[3]).value, "Base on Lid");
  // Limits off: "None", its own option does nothing, a kind switches limits on with F3.
  const auto& limits = as<Row::Menu>(settings.rows[2]);
  EXPECT_EQ(limits.chosen, 0u);
  EXPECT_EQ(limits.shown, "None");
  EXPECT_EQ(limits.key, "L");
  EXPECT_EQ(limits.acts[0], Act{Act::Nothing{}});
  // The kind is stored first and the slot pressed second, so the limits come on with the kind that
  // was chosen.
  EXPECT_EQ(limits.acts[2], (Act{Act::Each{{Act{Act::Choose{"cmd:limits", 2}}, presses({ac::PressSlot{3}})}}}));
  // Limits on with nothing stored: Angle.
  d.armed().options = {3};
  // With the slot on and nothing stored, the index would be 0, which is "None". That would
  // contradict the switch, so it reads as 1, Angle.
  EXPECT_EQ(as<Row::Menu>(page_section(build(), "Settings").rows[2]).shown, "Angle");
  // Flip alignment on: "Flipped", R and F4, pressing slot 4.
  d.armed().options = {4};
  page = build();
  const auto& alignment = as<Row::Button>(page_section(page, "Settings").rows[1]);
  EXPECT_EQ(alignment.caption, "Flipped");
  EXPECT_EQ(alignment.key, "R");
  EXPECT_EQ(alignment.fkey, "F4");
  EXPECT_EQ(alignment.act, presses({ac::PressSlot{4}}));
  // Fastened: the header steps back to Revolute.
  d.mem.choices["cmd:mate"] = 2;
  page = build();
  EXPECT_EQ(page_section(page, "Type").action->act, (Act{Act::Choose{"cmd:mate", 0}}));
  EXPECT_EQ(page.hint, "**\u23ce** makes it Fastened \u00b7 **M** other readings");
  EXPECT_EQ(as<Row::Text>(page_section(page, "Result").rows[0]).text, "Base keeps **no motion**: they move as one.");
  // The card's dispatch sends Mate here.
  EXPECT_EQ(d.panel().subject.hint, "**\u23ce** makes it Fastened \u00b7 **M** other readings");
}

// Stored choices outside their lists read as their defaults.
TEST(FormMate, StoredChoicesOutOfRangeReadAsDefaults) {
  Light d("Mate");
  d.doc().selection = {face_on(0, 1), face_on(1, 2)};
  d.armed().options = {3};
  // 3 is the first index past the readings, 99 lies far outside, and ~0 is the largest value,
  // where adding 1 would wrap round to 0 and slip past a careless range check.
  for (const std::uint64_t stored : {3ull, 99ull, ~0ull}) {
    d.mem.choices["cmd:mate"] = stored;
    d.mem.choices["cmd:limits"] = stored;
    const fm::Page page = d.with([](const fm::Form& f) { return fm::Form::mate(f); });
    const auto& radio = as<Row::Radio>(page_section(page, "Type").rows[0]);
    EXPECT_TRUE(radio.options[0].selected) << stored;
    EXPECT_EQ(page.hint, "**\u23ce** makes it Revolute \u00b7 **M** other readings") << stored;
    const auto& limits = as<Row::Menu>(page_section(page, "Settings").rows[2]);
    // With limits switched on, a stored index outside the list gives 1 and not 0, since "None"
    // would not fit the switch.
    EXPECT_EQ(limits.chosen, 1u) << stored;
    EXPECT_EQ(limits.shown, "Angle") << stored;
  }
  d.mem.choices["cmd:limits"] = 0;
  const fm::Page zero = d.with([](const fm::Form& f) { return fm::Form::mate(f); });
  EXPECT_EQ(as<Row::Menu>(page_section(zero, "Settings").rows[2]).shown, "Angle") << "0 is raised to Angle";
}

// Without the Mate tool bar the switches live in the card's memory and show no keys.
TEST(FormMate, WithoutItsToolBarTheSwitchesAreTheCardsOwn) {
  Light d("Mate");
  d.doc().selection = {face_on(0, 1), face_on(1, 2)};
  // The tool bar is null although the command is still called "Mate", so the form must go by the
  // tool bar it is given and not by the name.
  const fm::Opts opts{d.armed(), d.mem, nullptr};
  const fm::Form form{std::nullopt, nullptr, d.doc(), d.armed(), opts, d.mem, false, false, {}};
  const fm::Page page = fm::Form::mate(form);
  const auto& alignment = as<Row::Button>(page_section(page, "Settings").rows[1]);
  EXPECT_EQ(alignment.key, std::nullopt);
  // Without a slot to press, the switch is a fold entry in the card's memory, under a key made
  // from its label.
  EXPECT_EQ(alignment.act, (Act{Act::Fold{"cmd:Flip alignment"}}));
  const auto& limits = as<Row::Menu>(page_section(page, "Settings").rows[2]);
  EXPECT_EQ(limits.key, std::nullopt);
  // Storing the kind and switching the limits on both act on the memory here; with the tool bar
  // the second part is a press of slot 3.
  EXPECT_EQ(limits.acts[1], (Act{Act::Each{{Act{Act::Choose{"cmd:limits", 1}}, Act{Act::Fold{"cmd:Limits"}}}}}));
}

}  // namespace tarnel_fe::form_verbs_testing
