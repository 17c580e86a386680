// The prompt line and the selection readout as tables of states and texts, and the side word of a picked
// face against the direction of its normal.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace shell_readout_test {

namespace ac = tarnel_fe::state::action;
namespace document = tarnel_fe::state::document;
namespace readout = tarnel_fe::state::readout;
namespace model = tarnel_fe::model;
namespace fk = ombric_part::feature;
using document::Item;
using ombric_part::part::Part;
using tarnel_fe::state::AppState;
using tarnel_fe::testing::OverlayWindow;

// Every stubbed `picked` hook that stands in for the summary returns this fixed text, whatever is
// selected. A case with one face still reads "2 faces", so such cases check the words after the
// summary, not the count.
constexpr const char* kPicked = "2 faces";
// The ending of an armed prompt while Done is available. A prompt whose Done is blocked ends in "
// · esc Cancel" alone, so it is spelled out where it is expected.
const std::string kTail = " \u00b7 \u23ce or right-click Done \u00b7 esc Cancel";

// `body` is an index into the window's bodies and `tag` is matched against the mesh's face ids, so
// `face_pick(0, 5)` hits the face that `square_facing` makes. Nothing checks here that either
// exists, and some cases rely on that.
Item face_pick(std::uint64_t body, std::uint64_t tag) {
  return Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{{body, tag, std::nullopt}}}}};
}
// An edge is named by the two faces it lies between, here tags 1 and 2 of one body.
// `square_facing` has neither tag, so the texts expected for an edge can depend on its body but
// not on finding its faces.
Item edge_pick(std::uint64_t body) {
  fk::EdgeRef e;
  e.faces[0] = {body, 1, std::nullopt};
  e.faces[1] = {body, 2, std::nullopt};
  return Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Edge{e}}}};
}
Item plane_item(ombric_core::form::StandardPlane::Value p) {
  return Item{Item::Plane{ombric_core::selection::item::PlaneItem::Standard{p}}};
}

// A body of one square face on the plane through the origin square to the normal's main axis, wound so
// that it faces `normal`; tagged 5.
model::Part square_facing(std::string name, std::array<float, 3> normal) {
  model::Part p;
  p.name = std::move(name);
  // Two axes in the plane, their cross product along the normal.
  std::array<float, 3> u{}, v{};
  const float ax = std::abs(normal[0]), ay = std::abs(normal[1]), az = std::abs(normal[2]);
  // Ties go to z first, then to y, and an all-zero normal takes the z branch too. There `normal[2]
  // > 0` is false, so it gives a square that faces down.
  if (az >= ax && az >= ay) {
    u = {1, 0, 0};
    // Only v changes sign, which turns the cross product around: u (1,0,0) with v (0,1,0) gives
    // (0,0,1), and with v (0,-1,0) it gives (0,0,-1). The other two branches work the same way for
    // y and x.
    v = {0, normal[2] > 0 ? 1.0f : -1.0f, 0};
  } else if (ay >= ax) {
    u = {0, 0, 1};
    v = {normal[1] > 0 ? 1.0f : -1.0f, 0, 0};
  } else {
    u = {0, 1, 0};
    v = {0, 0, normal[0] > 0 ? 1.0f : -1.0f};
  }
  // Turns plane coordinates into a point. The plane passes through the origin, so no offset is
  // added.
  const auto at = [&](float a, float b) {
    return model::geom::P3{a * u[0] + b * v[0], a * u[1] + b * v[1], a * u[2] + b * v[2]};
  };
  // The corners run from u towards v, which winds both triangles about the normal. For {0, 0, 1}
  // they are (0,0,0), (2,0,0), (2,2,0) and (0,2,0). Swapping two of them would turn the face over
  // and change its side word.
  p.mesh.positions = {at(0, 0), at(2, 0), at(2, 2), at(0, 2)};
  p.mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
  // One id for each triangle, in the same order. Both carry 5, so the two triangles make a single
  // face.
  p.mesh.face_ids = {5, 5};
  return p;
}

model::Param named_param(std::string name) {
  model::Param p;
  p.name = std::move(name);
  return p;
}

// A window whose tab has no design: its own model with the rows, bodies and parameters, and a picked
// phrase when one is given.
struct ModelWindow {
  AppState s;
  explicit ModelWindow(std::vector<model::Feature> rows = {}, std::vector<model::Part> parts = {},
                       std::vector<model::Param> params = {}) {
    // The engine goes in before any test asks for a prompt. Tests that script a hook copy this
    // engine, change the copy and put it back in the seam.
    tarnel_fe::state::command::install(s.seams, std::make_shared<tarnel_fe::state::command::Engine>());
    // The model gets `build_nothing` as its builder, so the rows make no bodies. The bodies are
    // placed by hand below, which lets a case have rows without bodies or bodies without rows.
    s.tabs.push_back(document::Document::new_("Part", model::Model::new_(model::ModelKind::Design, std::move(params),
                                                                         std::move(rows), model::build_nothing)));
    s.tabs.back().model.parts = std::move(parts);
    // Off by default here, because an empty window with the start card on reads "Open an example
    // with ⏎, ..." instead of the plain sketch hint.
    s.ui.start_card = false;
    // Looks at the selection on each call, so tests may change it at any time. An empty selection
    // gives no phrase at all rather than an empty string.
    s.seams.bar.picked = [](const AppState& a) -> std::optional<std::string> {
      return a.front_doc()->selection.empty() ? std::nullopt : std::optional<std::string>(kPicked);
    };
  }
  // Gives the one tab the constructor added, which is also the tab the prompt is read from.
  document::Document& doc() { return s.tabs.back(); }
};

TEST(PromptNote, AStampedNoteGivesWayAfterFourSecondsAnUnstampedOneStays) {
  ModelWindow w;
  // The clock is a plain number the test sets. The note is stamped at 10, so at 14.0 it is exactly
  // 4 seconds old and still shown, and at 14.01 it has given way to the usual hint.
  w.s.now = 10;
  w.s.run(ac::FlashPrompt{"Saved"});
  w.s.now = 14.0;
  EXPECT_EQ(readout::prompt(w.s), "Saved");
  w.s.now = 14.01;
  EXPECT_EQ(readout::prompt(w.s), "Press S to sketch on a plane");
  // Set without the stamp: it stays, and an empty one gives an empty prompt.
  w.s.flash_prompt = "Repair cancelled";
  // The action above left a stamp, so it has to be removed by hand. With no stamp the note has no
  // age and outlasts even a clock of 1000.
  w.s.ui.flash_time.reset();
  w.s.now = 1000;
  EXPECT_EQ(readout::prompt(w.s), "Repair cancelled");
  // An empty note still counts as a note: it blanks the line instead of letting the usual hint
  // through.
  w.s.flash_prompt = "";
  EXPECT_EQ(readout::prompt(w.s), "");
}

TEST(PromptNothingArmed, PartModeWithoutADesignAsATable) {
  struct PromptModelCase {
    const char* what;
    std::vector<model::Feature> rows;
    std::vector<model::Part> parts;
    std::vector<Item> selection;
    std::string prompt;
    // Last and defaulted, so only the start view's row has to name it.
    bool start = false;
  };
  const auto sketch_row = model::Feature::new_(model::FeatureKind::Sketch, "Sketch 1", {});
  const auto extrude_row = model::Feature::new_(model::FeatureKind::Extrude, "Extrude 1", {0});
  const auto base = square_facing("Base", {0, 0, 1});
  const std::string picked = kPicked;
  // The wording turns on the kind and number of items. One face gives "it" and several give "the
  // first" and "them", while a region or two bodies have no verbs here and fall back to clearing
  // the selection. A parameter the model lacks leaves the bare summary.
  const PromptModelCase cases[] = {
      {"empty, sketch rows do not count", {sketch_row}, {}, {}, "Press S to sketch on a plane"},
      {"the start view", {}, {}, {}, "Open an example with \u23ce, or press S to sketch on a plane", true},
      {"bodies shown", {}, {base}, {},
       "Select a face and press S to sketch on it, or a sketch's region and press E to extrude it"},
      {"one face", {}, {base}, {face_pick(0, 5)}, picked + " \u00b7 S sketches on it \u00b7 E extrudes it"},
      {"several faces", {}, {base}, {face_pick(0, 5), face_pick(0, 6)},
       picked + " \u00b7 S sketches on the first \u00b7 E extrudes them"},
      {"one edge", {}, {base}, {edge_pick(0)}, picked + " \u00b7 L rounds it \u00b7 C chamfers it"},
      {"several edges", {}, {base}, {edge_pick(0), edge_pick(0)}, picked + " \u00b7 L rounds them \u00b7 C chamfers them"},
      {"a plane", {}, {}, {plane_item(ombric_core::form::StandardPlane::Top)}, picked + " \u00b7 S sketches on it"},
      {"a body", {}, {base}, {Item{Item::Body{{0, 0}}}}, picked + " \u00b7 Y hides it \u00b7 \u2318I inspects it"},
      {"a feature row", {sketch_row, extrude_row}, {}, {Item{Item::Feature{1}}},
       picked + " \u00b7 \u23ce edits it \u00b7 \u232b deletes it"},
      {"a sketch row counts as a sketch", {sketch_row}, {}, {Item{Item::Feature{0}}},
       picked + " \u00b7 \u23ce edits it \u00b7 E extrudes it \u00b7 \u21e7E cuts it"},
      {"a region", {}, {}, {Item{Item::Region{1, {}}}}, picked + " \u00b7 esc clears the selection"},
      {"several bodies", {}, {base}, {Item{Item::Body{{0, 0}}}, Item{Item::Body{{0, 1}}}},
       picked + " \u00b7 esc clears the selection"},
      {"a parameter the model lacks", {}, {}, {Item{Item::Parameter{"w"}}}, picked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each row, so no selection or start card carries over from the row before.
    ModelWindow w(c.rows, c.parts);
    w.doc().selection = c.selection;
    w.s.ui.start_card = c.start;
    EXPECT_EQ(readout::prompt(w.s), c.prompt);
  }
  // A parameter of the model: its name and what the inspector says it drives.
  ModelWindow w({}, {}, {named_param("width")});
  // The prompt joins the parameter's name and this sentence with a space, which is why the
  // expected text says "width" twice. The "2 faces" summary does not appear for a parameter the
  // model has.
  w.s.seams.inspector.drive_sentence = [](const AppState&, const std::string& name) -> std::optional<std::string> {
    return "drives the " + name + " of 2 parts";
  };
  w.doc().selection = {Item{Item::Parameter{"width"}}};
  EXPECT_EQ(readout::prompt(w.s), "width drives the width of 2 parts");
}

TEST(PromptNothingArmed, OtherModesAndTheFileProblem) {
  ModelWindow w;
  w.doc().mode = document::Mode::Drawing;
  EXPECT_EQ(readout::prompt(w.s), "Pick a view, or press V to place one");
  // Drawing mode has no verbs for two views, so the summary is followed by the general way out.
  w.doc().selection = {Item{Item::View{1}}, Item{Item::View{2}}};
  EXPECT_EQ(readout::prompt(w.s), std::string(kPicked) + " \u00b7 esc clears the selection");
  // Sketch mode: Done blocked or not.
  w.doc().mode = document::Mode::Sketch;
  w.doc().sketch_count = 2;
  w.doc().new_sketch_name = "Sketch 2";
  // A copy keeps the other hooks of the installed engine. Only `sketch_blocked` is replaced, and
  // the copy takes effect once it is put into the seam.
  auto e = std::make_shared<tarnel_fe::state::command::Engine>(*w.s.seams.command.engine);
  std::optional<std::string> held = "Sketch 2 is empty \u00b7 draw a profile, or click Cancel";
  // `held` is captured by reference, so the `reset` below changes the answer without installing
  // the hook again.
  e->sketch_blocked = [&held](const AppState&) { return held; };
  w.s.seams.command.engine = e;
  // A blocked Done switches to the "Draw a profile" hint, and the reason's own text is not shown.
  // The two views are still selected, but sketch mode's prompt leaves them out.
  EXPECT_EQ(readout::prompt(w.s), "Draw a profile \u00b7 L Line \u00b7 R Rectangle \u00b7 C Circle");
  held.reset();
  EXPECT_EQ(readout::prompt(w.s), "Pick a tool: L Line, R Rectangle, C Circle \u00b7 \u23ce or right-click finishes " +
                                      w.doc().sketch_name());
  // Sketch mode's own prompt comes first.
  w.s.seams.sketch.sketch_prompt = [](const AppState&) { return std::optional<std::string>("Click the line's end"); };
  EXPECT_EQ(readout::prompt(w.s), "Click the line's end");
  // The file problem, with and without picks.
  ModelWindow f;
  // The file problem takes the place of the hint that would otherwise show. With a face picked it
  // follows the summary, where the face's verbs would have been.
  f.s.seams.inspector.file_problem = [](const AppState&) { return std::optional<std::string>("The file moved"); };
  EXPECT_EQ(readout::prompt(f.s), "The file moved");
  f.doc().selection = {face_pick(0, 1)};
  EXPECT_EQ(readout::prompt(f.s), std::string(kPicked) + " \u00b7 The file moved");
}

TEST(PromptAssembly, NothingSelectedAndTheFixedWording) {
  struct PromptAsmCase {
    const char* what;
    // Without a value the front tab has no assembly to ask about, and the prompt falls back to the
    // plain pick or insert hint.
    std::optional<tarnel_fe::state::AsmPrompt> a;
    std::vector<Item> selection;
    std::string prompt;
  };
  const Item part_a{Item::Occurrence{{1}}}, part_b{Item::Occurrence{{2}}};
  const std::string picked = kPicked;
  // Going by the rows, the values are: opened or not, the text while opening, the number of placed
  // parts, whether an edit is staged, and which picked parts are fixed. K unfixes when all the
  // picked parts are fixed. With {true, false} it fixes them.
  const PromptAsmCase cases[] = {
      {"no assembly", std::nullopt, {}, "Pick a part, or press I to insert one"},
      {"still opening", tarnel_fe::state::AsmPrompt{false, "Opening Robot", 0, false, {}}, {}, "Opening Robot"},
      {"nothing placed", tarnel_fe::state::AsmPrompt{true, std::nullopt, 0, false, {}}, {},
       "Press I to insert a part, or drop a STEP file anywhere"},
      {"a staged edit", tarnel_fe::state::AsmPrompt{true, std::nullopt, 2, true, {}}, {}, ""},
      {"placed parts", tarnel_fe::state::AsmPrompt{true, std::nullopt, 2, false, {}}, {},
       "Pick a part, or drag a box around parts"},
      {"two fixed parts", tarnel_fe::state::AsmPrompt{true, std::nullopt, 2, false, {true, true}}, {part_a, part_b},
       picked + " \u00b7 K unfixes them \u00b7 Y hides them \u00b7 \u232b deletes them"},
      {"one fixed, one free", tarnel_fe::state::AsmPrompt{true, std::nullopt, 2, false, {true, false}},
       {part_a, part_b}, picked + " \u00b7 K fixes them \u00b7 Y hides them \u00b7 \u232b deletes them"},
      {"one part", tarnel_fe::state::AsmPrompt{true, std::nullopt, 2, false, {false}}, {part_a},
       picked + " \u00b7 K fixes it \u00b7 Y hides it \u00b7 \u232b deletes it"},
      {"two faces suggest a mate", tarnel_fe::state::AsmPrompt{true, std::nullopt, 2, false, {}},
       {face_pick(0, 1), face_pick(1, 1)}, "Press M to mate them as flush faces"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModelWindow w;
    w.doc().mode = document::Mode::Assembly;
    w.doc().selection = c.selection;
    // The value is copied into the hook, so it does not depend on the table row.
    w.s.seams.assembly.asm_prompt = [a = c.a](const AppState&) { return a; };
    // Set for every row, yet only the row with two faces mentions a mate. Two picked parts keep
    // their own verbs even while a mate is on offer.
    w.s.seams.assembly.suggested_mate = [](const AppState&) { return std::optional<std::string>("flush faces"); };
    EXPECT_EQ(readout::prompt(w.s), c.prompt);
  }
}

// The Insert and Mate sessions of the front tab, scripted.
struct SessionWindow : ModelWindow {
  // Tests change `sessions` and `blocked` after construction. The hooks read them at each prompt,
  // so nothing has to be installed again.
  tarnel_fe::state::command::AsmSessions sessions;
  std::optional<std::string> blocked;
  SessionWindow() {
    doc().mode = document::Mode::Assembly;
    auto e = std::make_shared<tarnel_fe::state::command::Engine>(*s.seams.command.engine);
    // Both hooks hold `this`, so a SessionWindow has to stay where it was built. In a copy they
    // would still read the fields of the first object.
    e->sessions = [this](const AppState&) { return sessions; };
    e->asm_blocked = [this](const AppState&) { return blocked; };
    s.seams.command.engine = e;
  }
  void arm(std::string command) {
    // Starts from a fresh `Armed`, so values or a name left by an earlier command do not leak into
    // the next one.
    doc().armed = document::Armed{};
    doc().armed->command = std::move(command);
  }
};

TEST(PromptAssembly, InsertAndMateSessions) {
  SessionWindow w;
  w.arm("Insert");
  w.sessions.inserting = true;
  // With the list open and no sentence yet, the prompt is a general search hint. Once
  // `insert_sentence` is set, that sentence leads and the search hint follows it.
  w.sessions.insert_list = true;
  EXPECT_EQ(readout::prompt(w.s), "Type to search, or pick another list \u00b7 esc closes");
  w.s.seams.assembly.insert_sentence = [](const AppState&) {
    return std::optional<std::string>("Bolt · on the top face");
  };
  EXPECT_EQ(readout::prompt(w.s), "Bolt · on the top face \u00b7 type to search \u00b7 esc closes");
  // Hovering leaves the sentence alone, although the list is still open.
  w.sessions.hovering = true;
  EXPECT_EQ(readout::prompt(w.s), "Bolt · on the top face");
  // Assigns a whole new value, so `insert_list` and `hovering` return to their defaults and cannot
  // affect the placing text.
  w.sessions = {.inserting = true, .placing = true};
  EXPECT_EQ(readout::prompt(w.s), "Bolt · on the top face \u00b7 esc stops placing");
  // With neither the list open nor a part being placed, the prompt offers Done.
  w.sessions.placing = false;
  EXPECT_EQ(readout::prompt(w.s), "Bolt · on the top face \u00b7 \u23ce Done \u00b7 esc Cancel");
  // A blocked Done drops the "⏎ Done" part, but the reason is not shown here. That differs from
  // the armed commands further down, where the reason leads the prompt.
  w.blocked = "Place the part first";
  EXPECT_EQ(readout::prompt(w.s), "Bolt · on the top face \u00b7 esc Cancel");
  // Mate: the sentence with its readings worded for the key, then what Esc does first.
  w.arm("Mate");
  // Insert is now off, and its sentence no longer shows although its hook is still set. `blocked`
  // is also still set, which is why the Mate prompt below offers no Done.
  w.sessions = {.mating = true};
  w.s.seams.assembly.mate_sentence = [](const AppState&) {
    // The phrase "M other readings" stands once in the middle and once at the end. Both must gain
    // the "for", so replacing only the first would fail.
    return std::optional<std::string>("Coincident · M other readings · F flips · M other readings");
  };
  EXPECT_EQ(readout::prompt(w.s),
            "Coincident · M for other readings · F flips · M for other readings \u00b7 esc Cancel");
}

TEST(PromptArmed, HintsInOrderAsATable) {
  struct PromptArmedCase {
    const char* what;
    // Changes a window that already has `Wiggle` armed, so it may use `d.armed` straight away and
    // sets only what its row is about.
    std::function<void(document::Document&, AppState&)> set;
    std::string prompt;
  };
  const PromptArmedCase cases[] = {
      {"a sketch tool",
       [](document::Document& d, AppState&) {
         d.mode = document::Mode::Sketch;
         d.armed->command = "Line";
       },
       "Line \u00b7 " + std::string(tarnel_fe::state::command::sketch_tool_prompt("Line")) +
           " \u00b7 \u23ce or esc puts Line down"},
      {"a tool not in the table",
       [](document::Document& d, AppState&) {
         d.mode = document::Mode::Sketch;
         d.armed->command = "Spiral";
       },
       "Spiral \u00b7 click to place it \u00b7 \u23ce or esc puts Spiral down"},
      {"Sketch", [](document::Document& d, AppState&) { d.armed->command = "Sketch"; },
       "Pick a plane or flat face to sketch on \u00b7 S again uses the Top plane \u00b7 esc Cancel"},
      {"editing a row",
       [](document::Document& d, AppState&) {
         d.model.features.push_back(model::Feature::new_(model::FeatureKind::Extrude, "Boss", {}));
         // An index into the rows. The window starts with none, so 0 is the "Boss" row pushed just
         // before, and the prompt takes its title from there.
         d.armed->edit = 0;
       },
       "Editing Boss" + kTail},
      {"editing a feature",
       [](document::Document& d, AppState&) {
         // A feature of a design is named by `armed->name`. No row 7 exists in this window and
         // none is needed for the text.
         d.armed->feature = 7;
         d.armed->name = "Round 2";
       },
       "Editing Round 2" + kTail},
      {"a schema-driven form",
       [](document::Document& d, AppState&) {
         d.armed->generic = ombric_core::form::Form{};
         d.armed->name = "Draft 1";
       },
       "Draft 1 is ready \u00b7 a click picks into the ringed well" + kTail},
      {"the next input",
       [](document::Document&, AppState& s) {
         s.seams.bar.next_input = [](const AppState&) { return std::optional<std::string>("Type a radius"); };
       },
       "Type a radius" + kTail},
      {"nothing else", [](document::Document&, AppState&) {}, "Pick what to work on" + kTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModelWindow w;
    w.doc().armed = document::Armed{};
    // A command name with no hints of its own. It is not blocked either, so the general texts
    // show, whereas "Fillet" further down is held back in the same kind of window.
    w.doc().armed->command = "Wiggle";
    c.set(w.doc(), w.s);
    EXPECT_EQ(readout::prompt(w.s), c.prompt);
  }
  // Typed values: what the form reads for the last one, and ⏎ again finishes.
  ModelWindow w;
  w.doc().armed = document::Armed{};
  w.doc().armed->command = "Wiggle";
  w.doc().armed->values = {{"Radius", 2}};
  w.doc().armed->undo = {{"Radius", std::nullopt, 1}};
  // The expected text comes from the document itself, so this checks which value is read back and
  // what follows it, not how a radius is formatted.
  const std::string reading =
      w.doc().reading(document::Target{document::target::Command{"Radius"}});
  EXPECT_EQ(readout::prompt(w.s), reading + " \u00b7 \u23ce again finishes Wiggle \u00b7 esc Cancel");
  // A name, when there is one, replaces the command word in the finishing hint.
  w.doc().armed->name = "Wiggle 2";
  EXPECT_EQ(readout::prompt(w.s), reading + " \u00b7 \u23ce again finishes Wiggle 2 \u00b7 esc Cancel");
  // Done blocked: its reason comes before the typed values.
  w.doc().armed->command = "Fillet";
  const auto blocked = readout::done_blocked(w.s);
  // Stops the test before the reason is dereferenced if nothing is blocked.
  ASSERT_TRUE(blocked);
  EXPECT_EQ(readout::prompt(w.s), *blocked + " \u00b7 esc Cancel");
}

TEST(PromptArmed, AShellWithNoFaceOnOneBodyHollowsItClosed) {
  Part part = Part::new_();
  part.add("Base", fk::FeatureKind(fk::FeatureKind::Datum{}));
  part.undo.clear();
  OverlayWindow w(std::move(part));
  // The hook has an answer in both halves of the test, so the first one shows that Shell's own
  // sentence goes ahead of it.
  w.s.seams.bar.next_input = [](const AppState&) { return std::optional<std::string>("Faces · none yet"); };
  w.doc().armed = document::Armed{};
  w.doc().armed->command = "Shell";
  // An empty fill: the command has its input slots, but nothing has been picked into them.
  w.doc().armed->inputs = std::make_shared<const ombric_core::slots::Fill>();
  EXPECT_EQ(readout::prompt(w.s), "No face picked: Done hollows it closed" + kTail);
  // Another command with the same state takes the next-input hint.
  w.doc().armed->command = "Fillet";
  EXPECT_EQ(readout::prompt(w.s), "Faces · none yet" + kTail);
}

TEST(PromptNothingArmed, WithADesign) {
  // Several faces of the filleted box, the first on a fillet: round its edges.
  command_support::FilletedBox box;
  OverlayWindow w(box.part, std::make_shared<tarnel_fe::state::command::Engine>(), true);
  // This hook answers even when nothing is selected. The prompt for an empty selection below still
  // has no summary, so it must look at the selection itself.
  w.s.seams.bar.picked = [](const AppState&) { return std::optional<std::string>(kPicked); };
  const auto& solid = (*w.part().results.back().bodies)[0];
  std::optional<std::size_t> curved, flat;
  // Finds one flat and one curved face by asking the engine. Each match overwrites the one before,
  // so the last of each kind is kept, and faces without a reference are skipped.
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto ref = w.part().face_ref(0, f);
    if (!ref) continue;
    (tarnel_fe::engine::command::flat(w.part(), *ref) ? flat : curved) = f;
  }
  // Both kinds are needed, and both are dereferenced in the next lines.
  ASSERT_TRUE(curved && flat);
  const Item curved_face{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{*w.part().face_ref(0, *curved)}}}};
  const Item flat_face{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{*w.part().face_ref(0, *flat)}}}};
  // The same two faces in both orders: the first pick decides. Curved first offers the edge verbs,
  // flat first offers a sketch on it.
  w.doc().selection = {curved_face, flat_face};
  EXPECT_EQ(readout::prompt(w.s), std::string(kPicked) + " \u00b7 L rounds its edges \u00b7 C chamfers them");
  w.doc().selection = {flat_face, curved_face};
  EXPECT_EQ(readout::prompt(w.s), std::string(kPicked) + " \u00b7 S sketches on it");
  // A design with bodies and nothing picked.
  w.doc().selection.clear();
  EXPECT_EQ(readout::bodies(w.s), 1u);
  EXPECT_EQ(readout::prompt(w.s),
            "Select a face and press S to sketch on it, or a sketch's region and press E to extrude it");
  // A feature item: the fillet a command reopens, one the part no longer holds; a region; a parameter without
  // and with what it drives.
  w.doc().selection = {Item{Item::Feature{box.fillet}}};
  EXPECT_EQ(readout::prompt(w.s), std::string(kPicked) + " \u00b7 \u23ce edits it \u00b7 \u232b deletes it");
  // The fillet's id plus 100 is one the part does not hold. There is nothing to reopen, so "edits
  // it" goes and only deleting is left.
  w.doc().selection = {Item{Item::Feature{box.fillet + 100}}};
  EXPECT_EQ(readout::prompt(w.s), std::string(kPicked) + " \u00b7 \u232b deletes it");
  // With a design a region can be extruded or cut. The same kind of item in the window without a
  // design only offered to clear the selection.
  w.doc().selection = {Item{Item::Region{box.sketch, {}}}};
  EXPECT_EQ(readout::prompt(w.s), std::string(kPicked) + " \u00b7 \u23ce or E extrudes it \u00b7 \u21e7E cuts it");
  w.doc().selection = {Item{Item::Parameter{"unused"}}};
  EXPECT_EQ(readout::prompt(w.s), std::string(kPicked) + " \u00b7 \u23ce edits its value \u00b7 \u232b deletes it");
  // A sketch: what its keys do.
  w.doc().selection = {Item{Item::Sketch{box.sketch}}};
  EXPECT_EQ(readout::prompt(w.s),
            std::string(kPicked) + " \u00b7 " + std::string(tarnel_fe::engine::command::sketch_offers(w.part(), box.sketch)));
  // A design with only a sketch and no bodies.
  Part sketched = Part::new_();
  ombric_sketch::model::Sketch sk;
  // One open line from (0,0) to (1,0) encloses nothing. The prompt still speaks of a sketch's
  // region, so having a sketch is enough for this wording.
  sk.add_line(0, 0, 1, 0);
  sketched.add_sketch("", std::move(sk), ombric_core::form::StandardPlane::placement(1));
  sketched.undo.clear();
  OverlayWindow only(std::move(sketched), std::make_shared<tarnel_fe::state::command::Engine>(), true);
  EXPECT_EQ(readout::bodies(only.s), 0u);
  EXPECT_EQ(readout::prompt(only.s), "Select a sketch's region and press E to extrude it, or S to sketch");
}

TEST(PromptOverlay, PrintAndInspectHints) {
  Part part = Part::new_();
  part.add("Base", fk::FeatureKind(fk::FeatureKind::Datum{}));
  part.add("Two", fk::FeatureKind(fk::FeatureKind::Datum{}));
  part.undo.clear();
  OverlayWindow w(std::move(part));
  w.s.seams.bar.picked = [](const AppState& a) -> std::optional<std::string> {
    return a.front_doc()->selection.empty() ? std::nullopt : std::optional<std::string>(kPicked);
  };
  w.doc().print.on = true;
  // Nothing is selected here, so the text is the whole hint, with no summary in front.
  EXPECT_EQ(readout::prompt(w.s),
            "Print check \u00b7 pick a face on the canvas, then L Down face lays its part on it \u00b7 I Next issue");
  w.doc().print.on = false;
  // Running the action fills `doc().inspect`, which the loop below dereferences and copies.
  w.run(ac::Inspect{"Twins"});
  EXPECT_EQ(readout::prompt(w.s),
            "Inspect \u00b7 pick two things for M Measure, a part for G Mass, a plane or face for X Section");
  struct PromptHintCase {
    const char* what;
    std::vector<Item> selection;
    std::vector<std::string> on;
    std::string hint;
  };
  const Item part_item{Item::Body{{2, 0}}};
  const Item face = face_pick(0, 1);
  // An overlay that is already on turns "reads it" with its key into "the panel reads it". The
  // part's overlay goes by "Mass & CG", not by the "G Mass" of the hint. Mixed or unrelated picks
  // name both keys.
  const PromptHintCase cases[] = {
      {"a part", {part_item}, {}, "G Mass reads it"},
      {"a part with Mass on", {part_item}, {"Mass & CG"}, "the panel reads it"},
      {"a face", {face}, {}, "M Measure reads it"},
      {"a face with Measure on", {face}, {"Measure"}, "the panel reads it"},
      {"a part and a face", {part_item, face}, {}, "G Mass or M Measure reads it"},
      {"neither", {Item{Item::Feature{1}}}, {}, "G Mass or M Measure reads it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // `inspect` points to a const value, so a case changes a copy and puts that in its place. All
    // rows share one window, so each sets both the overlays and the selection.
    auto open = *w.doc().inspect;
    open.overlays = c.on;
    w.doc().inspect = std::make_shared<const tarnel_fe::state::analysis::Inspect>(open);
    w.doc().selection = c.selection;
    EXPECT_EQ(readout::prompt(w.s), std::string(kPicked) + " \u00b7 " + c.hint + " \u00b7 esc clears the selection");
  }
  // A section shown: the panel reads it; the selection's verbs come first.
  w.doc().section = tarnel_fe::state::analysis::Section{};
  EXPECT_EQ(readout::prompt(w.s), std::string(kPicked) + " \u00b7 the panel reads it \u00b7 esc clears the selection");
  // The verbs are listed by title without their keys, and they replace the panel text although the
  // section is still set.
  w.s.seams.bar.selection_verbs = [](const AppState&) {
    return std::vector<tarnel_fe::opbar::verbs::Verb>{{"Hide", "Y", std::nullopt, "Hide"}, {"Measure", "M", std::nullopt, "Measure"}};
  };
  EXPECT_EQ(readout::prompt(w.s), std::string(kPicked) + " \u00b7 Hide \u00b7 Measure \u00b7 esc clears the selection");
}

TEST(SelectionReadout, WhatIsSelectedAsATable) {
  struct ReadoutCase {
    const char* what;
    std::vector<Item> selection;
    std::string readout;
    // False takes the `picked` hook away. A selection of several items then has no text to fall
    // back on and reads as an empty string.
    bool summary = true;
  };
  const auto rows = std::vector<model::Feature>{model::Feature::new_(model::FeatureKind::Sketch, "Sketch 1", {}),
                                                model::Feature::new_(model::FeatureKind::Fillet, "Fillet 1", {0})};
  // A single item is described by kind and name; several items use the summary. So does an edge on
  // body 3, because the window has one body. A sketch row shows its title without the "Feature"
  // prefix, and a parameter is named even if the model lacks it.
  const ReadoutCase cases[] = {
      {"nothing", {}, "Nothing selected"},
      {"a feature row", {Item{Item::Feature{1}}}, "Feature \u00b7 " + rows[1].title()},
      {"a sketch row", {Item{Item::Feature{0}}}, rows[0].title()},
      {"a body", {Item{Item::Body{{0, 0}}}}, "Part \u00b7 Base"},
      {"a face", {face_pick(0, 5)}, "Face \u00b7 Top face \u00b7 Base"},
      {"an edge", {edge_pick(0)}, "Edge \u00b7 Base"},
      {"an edge off the bodies", {edge_pick(3)}, kPicked},
      {"a standard plane", {plane_item(ombric_core::form::StandardPlane::Right)}, "Plane \u00b7 Right plane"},
      {"a model parameter", {Item{Item::Parameter{"width"}}}, "Parameter \u00b7 width"},
      {"another parameter", {Item{Item::Parameter{"depth"}}}, "Parameter \u00b7 depth"},
      {"several", {face_pick(0, 5), edge_pick(0)}, kPicked},
      {"three without a summary", {face_pick(0, 5), edge_pick(0), edge_pick(0)}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The square faces up, which is where "Top face" in the face's row comes from.
    ModelWindow w(rows, {square_facing("Base", {0, 0, 1})}, {named_param("width")});
    if (!c.summary) w.s.seams.bar.picked = nullptr;
    w.doc().selection = c.selection;
    EXPECT_EQ(readout::selection_readout(w.s), c.readout);
  }
  // Sketch mode's readout and the Mate picks readout come first.
  ModelWindow w;
  w.s.seams.assembly.picks_readout = [](const AppState&) { return std::optional<std::string>("Faces · 2 picks"); };
  EXPECT_EQ(readout::selection_readout(w.s), "Faces · 2 picks");
  // `picks_readout` is still set, so this also shows that the sketch readout goes ahead of it.
  w.s.seams.sketch.sketch_picked = [](const AppState&) { return std::optional<std::string>("2 lines"); };
  EXPECT_EQ(readout::selection_readout(w.s), "2 lines");
}

TEST(FaceSide, SmallMeshesAndItemsThatGiveNone) {
  // The index in this list is the body number used below. The last body has no triangles, so no
  // direction can be taken from it, and it reads as "Top face".
  const std::vector<model::Part> parts{square_facing("minus x", {-1, 0, 0}), square_facing("plus x", {1, 0, 0}),
                                       square_facing("down", {0, 0, -1}), square_facing("back", {0, 1, 0}),
                                       square_facing("front", {0, -1, 0}), model::Part{"empty", {}, "", true, model::PartColour::Default}};
  // Both directions along x give "End face", while y and z have a word for each direction.
  const std::pair<std::size_t, const char*> sides[] = {{0, "End face"},  {1, "End face"},   {2, "Bottom face"},
                                                       {3, "Back face"}, {4, "Front face"}, {5, "Top face"}};
  for (const auto& [body, word] : sides) {
    const auto got = readout::face_side(parts, face_pick(body, 5));
    ASSERT_TRUE(got) << body;
    EXPECT_EQ(got->first, parts[body].name);
    EXPECT_EQ(got->second, word);
  }
  // Another tag has no triangles: Top.
  EXPECT_EQ(readout::face_side(parts, face_pick(0, 6))->second, "Top face");
  // A body past the list, a tag past 32 bits, an edge: none.
  EXPECT_FALSE(readout::face_side(parts, face_pick(6, 5)));
  // Mesh face ids have 32 bits. Cut down to that size, 1 << 33 would become 0 and could match a
  // face tagged 0, so such a tag must give no answer.
  EXPECT_FALSE(readout::face_side(parts, face_pick(0, std::uint64_t{1} << 33)));
  EXPECT_FALSE(readout::face_side(parts, edge_pick(0)));
  // The face-tag list shorter than the triangles: only the tagged triangles count.
  auto cut = square_facing("cut", {0, 0, 1});
  // Leaves three triangles against two ids. A loop that took an id for each triangle would read
  // past the end of `face_ids`.
  cut.mesh.triangles.push_back({0, 2, 1});  // faces down, untagged
  EXPECT_EQ(readout::face_side(std::vector<model::Part>{cut}, face_pick(0, 5))->second, "Top face");
}

// The side word of a planar polygon follows its normal's main axis, whatever the polygon's size and shape.
TEST(FaceSide, FollowsTheNormalOfRandomPlanarFaces) {
  // A fixed seed, so runs with the same standard library see the same normals and a failure can be
  // repeated.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  int checked = 0;
  for (int trial = 0; trial < 500; ++trial) {
    const double n0 = unit(rng), n1 = unit(rng), n2 = unit(rng);
    const double len = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2);
    // Leaves out vectors too short to give a steady direction, and with them a division by zero.
    if (len < 0.2) continue;
    const std::array<double, 3> n{n0 / len, n1 / len, n2 / len};
    const double ax = std::abs(n[0]), ay = std::abs(n[1]), az = std::abs(n[2]);
    // Near a tie the float sums may go either way.
    if (std::abs(ax - ay) < 0.05 || std::abs(ax - az) < 0.05 || std::abs(ay - az) < 0.05) continue;
    std::string expected;
    // States the rule apart from `face_side`: the longest component picks the axis, and its sign
    // picks the word, except along x. A normal of (0.6, 0, 0.8) is "Top face", and (-0.8, 0, 0.6)
    // is "End face".
    if (std::max(ax, ay) <= az) {
      expected = n[2] >= 0 ? "Top face" : "Bottom face";
    } else if (ax > ay) {
      expected = "End face";
    } else {
      expected = n[1] >= 0 ? "Back face" : "Front face";
    }
    // A fan of a random convex polygon in the plane square to n, wound about n.
    std::array<double, 3> u = std::abs(n[0]) < 0.9 ? std::array<double, 3>{1, 0, 0} : std::array<double, 3>{0, 1, 0};
    // Taken once before the loop. Working it out again while `u` changes would remove the wrong
    // amount.
    const double d = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
    for (int i = 0; i < 3; ++i) u[i] -= d * n[i];
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (auto& x : u) x /= ul;
    // v is n cross u, so u cross v gives n again. Corners at growing angles from u towards v
    // therefore run counterclockwise about n, which fixes the side the face looks to.
    const std::array<double, 3> v{n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    model::Part p;
    p.name = "p";
    // From 3 to 8 corners.
    const int corners = 3 + static_cast<int>(rng() % 6);
    // Sizes spread evenly on a log scale, from about 0.05 to about 20.
    const double scale = std::exp(unit(rng) * 3);
    const std::array<double, 3> origin{unit(rng) * 50, unit(rng) * 50, unit(rng) * 50};
    for (int k = 0; k < corners; ++k) {
      const double a = 2 * M_PI * k / corners;
      // The radius lies between half of `scale` and all of it, so no corner falls on the centre.
      // Neighbouring corners are at most 120 degrees apart, so the polygon's signed area about n
      // stays positive.
      const double r = scale * (0.5 + 0.5 * (unit(rng) + 1) / 2);
      model::geom::P3 q;
      for (int i = 0; i < 3; ++i) {
        // Rounding to float tilts the face slightly. Near 50 a float step is about 0.000004,
        // against a smallest radius of about 0.025, so the tilt is far below the 0.05 margin kept
        // between the axes.
        q[i] = static_cast<float>(origin[i] + r * (std::cos(a) * u[i] + std::sin(a) * v[i]));
      }
      p.mesh.positions.push_back(q);
    }
    // A fan from corner 0 with two triangles fewer than corners: five corners give (0,1,2),
    // (0,2,3) and (0,3,4). Each triangle gets its own id entry, which keeps the two lists equally
    // long.
    for (int k = 1; k + 1 < corners; ++k) {
      p.mesh.triangles.push_back({0, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k + 1)});
      p.mesh.face_ids.push_back(9);
    }
    const auto got = readout::face_side(std::vector<model::Part>{p}, face_pick(0, 9));
    ASSERT_TRUE(got);
    // Prints the normal on failure, since the trial number alone would not show which direction
    // went wrong.
    EXPECT_EQ(got->second, expected) << n[0] << " " << n[1] << " " << n[2];
    ++checked;
  }
  // Many trials are skipped above. Without this floor the test would also pass if none of them had
  // been checked.
  EXPECT_GT(checked, 100);
}

}  // namespace shell_readout_test
