// The armed command's form: title, icon, prompt line and pulse; the result captions; the shared row
// builders and short labels; the option rows bound to the tool bar or the card's memory; the pick wells; the
// New sketch and generic forms; and the card reaching the form with typed digits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_core/slots.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace tarnel_fe::forms_testing {

namespace fm = props::forms;
namespace ac = state::action;
namespace fk = ombric_part::feature;
using props::Act;
using props::Mem;
using props::Panel;
using props::Row;
using ombric_core::selection::Pick;
using ombric_core::selection::item::Item;
using state::document::Armed;

// ---- fixtures ----

model::Feature row(model::FeatureKind kind, std::string name, std::vector<std::size_t> parts = {0}) {
  // A row belongs to body 0 ("Base" on a ModelDesk) unless the caller says otherwise. The caption
  // test passes {1} so that its row leads to "Lid" instead.
  return model::Feature::new_(kind, std::move(name), std::move(parts));
}

// A window whose one tab is a light model with these rows and bodies ("Base", "Lid"), `verb` armed.
struct ModelDesk {
  state::AppState s = state::AppState::new_();
  Mem mem;

  explicit ModelDesk(std::string verb, std::vector<model::Feature> rows = {}) {
    model::Model m;
    m.features = std::move(rows);
    // The rollback mark goes past the last row, so every row given to the desk lies before it. The
    // count has to be taken after the rows are moved in.
    m.rollback = m.features.size();
    m.parts.resize(2);
    m.parts[0].name = "Base";
    m.parts[1].name = "Lid";
    // The state comes with tabs of its own making cleared out first, because doc() reads tabs[0]
    // and must find the model pushed here.
    s.tabs.clear();
    s.tabs.push_back(state::document::Document::new_("Model", std::move(m)));
    s.front = 0;
    // An empty queue at the start lets a test compare the whole queue with the actions it expects,
    // as the typed digits test does.
    s.queue.clear();
    arm(std::move(verb));
  }
  state::document::Document& doc() { return s.tabs[0]; }
  // Dereferences the optional without a check, so a command must be armed. The constructor arms
  // one; after armed.reset() this must not be called until arm() has run again.
  Armed& armed() { return *doc().armed; }
  void arm(std::string verb) {
    // Starting from a fresh Armed drops the options, edited row, name and inputs of the previous
    // command. The selection and `mem` are left alone, so a test that arms twice still has its
    // earlier picks and stored choices.
    doc().armed = Armed{};
    doc().armed->command = std::move(verb);
  }
  Panel panel() { return fm::form(s, armed(), mem); }
  // The form context as `form` fills it, for the row builders.
  template <class F>
  auto with(F&& f) {
    // The options and the form live only for this call, and the form is built anew each time, so a
    // change to armed(), mem or the selection shows in the next call. The plain `auto` return
    // gives results back by value; a callable must not return a pointer or view into the form,
    // which is why the tests wrap the current choice in a std::string.
    const fm::Opts opts{armed(), mem, state::command::tool_bar(armed().command)};
    const fm::Form form{std::nullopt, state::design::design_mut(s), doc(), armed(), opts, mem, false, s.labs, {}};
    return f(form);
  }
};

// On a ModelDesk the body number is an index into the model's parts, so face_on(1, 4) lies on
// "Lid" and face_on(2, 0) on no body at all. In a design it stands for a body of the part and is
// no such index.
Item face_on(std::uint64_t body, std::uint64_t face) {
  return Item{Item::Pick{Pick{Pick::Face{fk::FaceRef{body, face, std::nullopt}}}}};
}
Item feature_item(std::uint64_t i) { return Item{Item::Feature{i}}; }
Item body_item(std::uint64_t i) { return Item{Item::Body{fk::BodyKey{i, 0}}}; }

// A part design: a block (Part 1), a second block apart from it (Part 2) and a cut through the first.
struct DesignDesk {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  // Ids handed out by add_block, which returns the sketch and the feature made from it as a pair.
  // They are ids and not row indexes, so a test must pass these fields and not 0, 1, 2.
  std::uint64_t sketch_a = 0, block_a = 0, sketch_b = 0, block_b = 0, sketch_c = 0, cut = 0;
  std::unique_ptr<testing::OverlayWindow> w;
  Mem mem;

  DesignDesk() {
    std::tie(sketch_a, block_a) = command_support::add_block(part, 0, 0, 40, 30, 10);
    // The first block spans 0 to 40 and this one 100 to 140, so they never touch and stay two
    // bodies. The cut from 5 to 10 lies inside the first, so the design ends with two bodies, two
    // extrudes and one cut, the counts the title and caption tests rely on.
    std::tie(sketch_b, block_b) = command_support::add_block(part, 100, 0, 140, 30, 10);
    std::tie(sketch_c, cut) = command_support::add_block(part, 5, 5, 10, 10, 10, fk::Mode::Cut);
    // Building the blocks is set-up work, so the undo list is emptied before the window gets the
    // part.
    part.undo.clear();
    // The window is made last, when the part has its features. From here on the tests read the
    // part through design().part().
    w = std::make_unique<testing::OverlayWindow>(
        part, std::make_shared<state::command::Engine>(*state::command::feature_engine()), true);
  }
  state::document::Document& doc() { return w->doc(); }
  engine::design::DesignDoc& design() { return w->design(); }
  void arm(std::string verb) {
    doc().armed = Armed{};
    doc().armed->command = std::move(verb);
  }
  Panel panel() { return fm::form(w->s, *doc().armed, mem); }
  template <class F>
  auto with(F&& f) {
    const Armed& armed = *doc().armed;
    const fm::Opts opts{armed, mem, state::command::tool_bar(armed.command)};
    const fm::Form form{std::nullopt, &design(), doc(), armed, opts, mem, false, w->s.labs, {}};
    return f(form);
  }
  // The bodies as they stand after the last feature, here the cut. The order matters to callers:
  // index 0 is "Part 1" and index 1 is "Part 2". back() needs at least one result, which the
  // constructor's three features provide.
  std::vector<fk::BodyKey> keys() const { return w->design().part().results.back().body_keys; }
};

template <class T>
const T& kind_of(const Row& row) {
  // A row of the wrong kind throws, which gtest reports as a failure of that test instead of a
  // crash on a null pointer. The returned reference points into the row, so a caller that keeps it
  // must keep the row too; a temporary row may be read or copied from only within the same
  // expression.
  const T* got = std::get_if<T>(&row.kind);
  if (got == nullptr) throw std::runtime_error("the row is of another kind");
  return *got;
}

// Returns the first section with that title, or null when the panel has none, which is how tests
// check that a section is absent. The pointer leads into the panel, so the panel has to be a named
// variable that outlives it.
const props::Section* section(const Panel& panel, std::string_view title) {
  for (const auto& s : panel.sections) {
    if (s.title == title) return &s;
  }
  return nullptr;
}

std::vector<std::string> chip_labels(const Row& row) {
  std::vector<std::string> out;
  // Throws through kind_of when the row is no well, so a form that changes its row kind fails here
  // and does not pass with an empty list.
  for (const auto& c : kind_of<Row::Well>(row).chips) out.push_back(c.label);
  return out;
}

// ---- title, icon, prompt line, pulse ----

TEST(FormHead, TitlesFollowTheEditedRowTheNameTheSketchAndTheRowCount) {
  const std::vector<model::Feature> rows = {row(model::FeatureKind::Sketch, "Sketch 1"),
                                            row(model::FeatureKind::Extrude, "Extrude 1"),
                                            row(model::FeatureKind::Extrude, "Extrude 2")};
  ModelDesk d("Extrude", rows);
  // The number is the count of rows of the same kind plus one: two Extrude rows give 3, and the
  // Sketch row is not counted.
  EXPECT_EQ(d.panel().subject.title, "Extrude 3");
  // Editing the row titled "Extrude 2" keeps its title whatever the command calls itself.
  d.armed().edit = 2;
  d.armed().name = "Boss";
  EXPECT_EQ(d.panel().subject.title, "Extrude 2");
  // An edited row past the model falls through to the command's own name.
  d.armed().edit = 9;
  EXPECT_EQ(d.panel().subject.title, "Boss");
  d.arm("Sketch");
  // Sketch has a fixed title of its own. The model already holds "Sketch 1", yet the form does not
  // count on to "Sketch 2".
  EXPECT_EQ(d.panel().subject.title, "New sketch");
  // A verb with no rows of its kind word starts at 1.
  d.arm("Frobnicate");
  EXPECT_EQ(d.panel().subject.title, "Frobnicate 1");
}

TEST(FormHead, ADesignNamesTheNextFeatureFromItsOwnRows) {
  DesignDesk d;
  d.arm("Cut");
  // The design holds one cut and two extrudes, so the next ones are Cut 2 and Extrude 3. The cut
  // is not counted among the extrudes although add_block made it the same way.
  EXPECT_EQ(d.panel().subject.title, "Cut 2");
  d.arm("Extrude");
  EXPECT_EQ(d.panel().subject.title, "Extrude 3");
  // Extrude with Remove on (slot 6) is a cut.
  d.doc().armed->options = {6};
  EXPECT_EQ(d.panel().subject.title, "Cut 2");
  EXPECT_EQ(d.panel().icon, "i18-cut");
}

TEST(FormHead, IconsAndPromptLinesFallBackInOrder) {
  ModelDesk d("Frobnicate");
  Panel p = d.panel();
  // An unknown verb still gets a complete head: a stand-by icon, a prompt built from the verb
  // itself, and no alarm.
  EXPECT_EQ(p.icon, "t-more");
  EXPECT_EQ(p.subject.hint, "Pick what Frobnicate works on");
  EXPECT_FALSE(p.alarm);
  // A verb of the Part mode takes the icon of the icon set and its slot's prompt.
  d.arm("Fillet");
  p = d.panel();
  EXPECT_EQ(p.icon, "i23-fillet");
  d.arm("Revolve");
  // With slot 6 on, a revolve shows its cut icon, as an extrude does, although the armed verb
  // stays "Revolve".
  d.armed().options = {6};
  EXPECT_EQ(d.panel().icon, "i20-revolve-cut");
}

TEST(FormHead, ATypedValueLeadsThePromptLineEvenWhenDoneIsBlocked) {
  ModelDesk d("Extrude");
  // This must hold before the next line, which dereferences the refusal. It also makes the test
  // meaningful: the typed value has to win over a refusal that is really there.
  ASSERT_TRUE(state::readout::done_blocked(d.s)) << "Extrude with nothing picked cannot finish";
  EXPECT_EQ(d.panel().subject.hint, *state::readout::done_blocked(d.s));
  // The edit is matched to a field by key, "cmd:" plus the field's label. Here "12" reads as 12
  // mm, so the prompt offers to set it. The two edits below keep the refusal on show: one has text
  // that is an unfinished sum, the other a key of no field on this page.
  d.mem.fields.edit = props::fields::Edit{"cmd:Depth", "12"};
  EXPECT_EQ(d.panel().subject.hint, "**\u23ce** sets 12 mm \u00b7 **\u2318\u23ce** finishes");
  // Text that does not read leaves the line to the next rule.
  d.mem.fields.edit->text = "12 +";
  EXPECT_EQ(d.panel().subject.hint, *state::readout::done_blocked(d.s));
  // A field the page does not hold is no typed value of it.
  d.mem.fields.edit = props::fields::Edit{"cmd:Elsewhere", "3"};
  EXPECT_EQ(d.panel().subject.hint, *state::readout::done_blocked(d.s));
}

TEST(FormHead, DonesRefusalPulsesForSixTenthsOfASecondWhileBlocked) {
  struct Case {
    const char* verb;
    double ago;
    bool alarm;
  };
  // The clock stands at 100 and the refusal at 100 minus `ago`. A refusal at 99.7 pulses and one
  // at 99.3 is over; one at exactly 100 already pulses, while one at 100.1 lies in the future and
  // does not.
  const Case cases[] = {
      {"Extrude", 0.3, true}, {"Extrude", 0.7, false}, {"Extrude", 0.0, true}, {"Extrude", -0.1, false},
      // Nothing blocks a verb without a want: never a pulse.
      {"Frobnicate", 0.3, false},
  };
  for (const Case& c : cases) {
    ModelDesk d(c.verb);
    d.s.now = 100;
    d.s.ui.flash_time = 100 - c.ago;
    EXPECT_EQ(d.panel().alarm, c.alarm) << c.verb << " " << c.ago;
  }
  // Extrude is blocked here too, but no flash time has been set, so being blocked is not enough to
  // raise the alarm.
  ModelDesk none("Extrude");
  EXPECT_FALSE(none.panel().alarm) << "no refusal yet";
}

TEST(FormHead, AFailedPreviewSaysWhyItCantBeMadeFirst) {
  DesignDesk d;
  d.arm("Extrude");
  // An empty fill stands for inputs with nothing picked. It is set before armed_command is asked
  // for the command, which the assertion below needs to exist.
  d.doc().armed->inputs = std::make_shared<const ombric_core::slots::Fill>();
  auto& dd = d.design();
  const auto command = tarnel_fe::state::command::armed_command(*d.doc().armed);
  ASSERT_TRUE(command);
  // The preview is recorded as made from the very command that is armed and at the part's present
  // revision, so the failure set below belongs to what the form shows. Changing the armed command
  // after this point would break that match.
  dd.previewed = *command;
  dd.previewed_at = dd.part().revision;
  dd.shown = engine::design::Shown{ombric_core::preview::Failure{std::nullopt, "failed", {}}, {}};
  struct Case {
    const char* problem;
    bool shown;
  };
  // Both texts come with the same failed preview. The first tells of real trouble with the
  // geometry and gets a section; the second merely says that a pick is missing and gets none.
  const Case cases[] = {{"The profile is open", true}, {"Extrude needs at least 1 profile", false}};
  for (const Case& c : cases) {
    dd.problem = c.problem;
    const Panel p = d.panel();
    const auto* s = section(p, "Can't be made");
    EXPECT_EQ(s != nullptr, c.shown) << c.problem;
    if (s != nullptr) {
      // The reason has to be the first section of the panel, above the command's own rows, and not
      // just present somewhere.
      EXPECT_EQ(s, &p.sections.front());
      EXPECT_EQ(kind_of<Row::Text>(s->rows.at(0)).text, c.problem);
    }
  }
  // A preview that succeeded says nothing of the kind.
  dd.problem = "The profile is open";
  dd.shown = engine::design::Shown{std::make_shared<const ombric_core::preview::Change>(), {}};
  const Panel fine = d.panel();
  EXPECT_FALSE(section(fine, "Can't be made"));
}

TEST(FormHead, TheCardShowsTheFormOfTheArmedCommand) {
  ModelDesk d("Frobnicate");
  const Panel p = props::form_panel(d.s, d.mem);
  EXPECT_EQ(p.subject.title, "Frobnicate 1");
  // With nothing armed the card must still return a panel, one with an empty title. d.armed() may
  // not be used after this line.
  d.doc().armed.reset();
  EXPECT_EQ(props::form_panel(d.s, d.mem).subject.title, "");
}

TEST(FormHead, SlotOfFindsALabelOrATwinInSlotOrder) {
  const auto extrude = fm::slot_of("Part", "Extrude");
  ASSERT_TRUE(extrude);
  EXPECT_EQ(extrude->prompt, "Pick a profile, a sketch or a flat face");
  // "Cut" is the ⇧ twin of the Extrude slot.
  const auto cut = fm::slot_of("Part", "Cut");
  ASSERT_TRUE(cut);
  // A twin shares its slot with the main verb, so both lookups must give the same slot number. An
  // unknown verb and an unknown mode both give an empty optional.
  EXPECT_EQ(cut->slot, extrude->slot);
  EXPECT_FALSE(fm::slot_of("Part", "Frobnicate"));
  EXPECT_FALSE(fm::slot_of("Nowhere", "Extrude"));
}

// ---- result captions ----

TEST(FormCaptions, NameListsReadAsProse) {
  const std::vector<std::string> three = {"Part 3", "Part 4", "Part 5"};
  // No names give no caption at all, which differs from an empty string and lets the caller fall
  // back to a general sentence.
  EXPECT_FALSE(fm::design_captions({}));
  EXPECT_EQ(fm::design_captions(std::span(three).first(1)), "Part 3");
  EXPECT_EQ(fm::design_captions(std::span(three).first(2)), "Part 3 and Part 4");
  EXPECT_EQ(fm::design_captions(three), "Part 3, Part 4 and Part 5");
}

TEST(FormCaptions, AStarterNamesTheBodyThePicksLeadTo) {
  // The one row belongs to body 1, so a pick of that feature leads to "Lid". The four captions
  // come in the order add, cut, keep the overlap, new part, and with two bodies in the model the
  // new one would be Part 3.
  ModelDesk d("Extrude", {row(model::FeatureKind::Extrude, "Extrude 1", {1})});
  const auto none = d.with([](const fm::Form& f) { return fm::Form::result_captions(f); });
  EXPECT_EQ(none, (std::array<std::string, 4>{"Adds to the part it touches", "Cuts from the part it touches",
                                              "Keeps only where they overlap", "Makes Part 3 in this design"}));
  struct Case {
    std::vector<Item> selection;
    const char* cut;
  };
  // A face leads to its body, a feature to the first body of its row, and a body to itself. In the
  // long case body 7 and row 5 do not exist, so body 0 is the first usable pick and "Base" wins
  // over the later face on "Lid". The last case has a valid body but a face number of 2 to the
  // 33rd, beyond 32 bits, and the caption stays general.
  const Case cases[] = {
      {{face_on(1, 4)}, "Cuts from Lid"},
      {{feature_item(0)}, "Cuts from Lid"},
      {{body_item(0)}, "Cuts from Base"},
      // Out-of-range items are skipped; the first that leads to a body wins.
      {{face_on(7, 1), feature_item(5), body_item(0), face_on(1, 1)}, "Cuts from Base"},
      {{face_on(0, std::uint64_t{1} << 33)}, "Cuts from the part it touches"},
  };
  for (const Case& c : cases) {
    d.doc().selection = c.selection;
    const auto got = d.with([](const fm::Form& f) { return fm::Form::result_captions(f); });
    EXPECT_EQ(got[1], c.cut);
  }
  // The edited row's first body wins over the picks.
  d.armed().edit = 0;
  d.doc().selection = {body_item(0)};
  EXPECT_EQ(d.with([](const fm::Form& f) { return fm::Form::result_captions(f); })[0], "Adds to Lid: they touch");
}

TEST(FormCaptions, ADesignsPreviewNamesThePartsItTouchesAndMakes) {
  DesignDesk d;
  d.arm("Extrude");
  const auto keys = d.keys();
  // The test indexes keys[0] and keys[1] below, so it has to stop here if the blocks did not stay
  // apart.
  ASSERT_EQ(keys.size(), 2u);
  ASSERT_EQ(d.design().facts.parts.size(), 2u);
  // `change` stays writable here while the design holds the same object through its own shared
  // pointer. Editing it further down therefore alters the preview the form reads, without setting
  // `shown` again.
  auto change = std::make_shared<ombric_core::preview::Change>();
  change->targets.joined = keys;
  change->made = 3;
  d.design().shown = engine::design::Shown{change, {}};
  const auto got = d.with([](const fm::Form& f) { return fm::Form::result_captions(f); });
  EXPECT_EQ(got[0], "Adds to " + d.design().part().part_name(keys[0]) + " and " +
                        d.design().part().part_name(keys[1]) + ": they touch");
  EXPECT_EQ(got[0], "Adds to Part 1 and Part 2: they touch");
  // The preview has joined bodies but no cut ones yet, so the cut caption names no part. Three
  // bodies made on top of the two there give Parts 3, 4 and 5.
  EXPECT_EQ(got[1], "Removes from the parts it overlaps");
  EXPECT_EQ(got[3], "Makes Part 3, Part 4 and Part 5 in this design");
  // A change that touches nothing adds as a new part; with no preview the sentences are general.
  change->targets.joined.clear();
  change->targets.cut = {keys[1]};
  change->made = 0;
  const auto lone = d.with([](const fm::Form& f) { return fm::Form::result_captions(f); });
  // With nothing joined, even the add caption speaks of a new part. It says Part 3 although `made`
  // is 0, because the next free number follows from the two existing parts.
  EXPECT_EQ(lone[0], "Makes Part 3 in this design");
  EXPECT_EQ(lone[1], "Removes from Part 2");
  d.design().shown.reset();
  const auto general = d.with([](const fm::Form& f) { return fm::Form::result_captions(f); });
  EXPECT_EQ(general[0], "Adds to the part it touches");
  EXPECT_EQ(general[3], "Makes Part 3 in this design");
}

TEST(FormCaptions, RevolveEndPressesTheAngleOptionOnlyWhenItMustChange) {
  const ac::Action press{ac::PressSlot{2}};
  const ac::Action choose{ac::Choose{"two angles", 1}};
  // The press is a toggle, so it is sent just when the option's state differs from the wanted one;
  // pressing when it is already on would switch it off. When it is sent it comes before the
  // choice, and without a press action the choice goes out alone.
  EXPECT_EQ(fm::Form::revolve_end(press, false, true, 1), (Act{Act::App{{press, choose}}}));
  EXPECT_EQ(fm::Form::revolve_end(press, true, true, 1), (Act{Act::App{{choose}}}));
  EXPECT_EQ(fm::Form::revolve_end(std::nullopt, false, true, 1), (Act{Act::App{{choose}}}));
}

// ---- row builders ----

TEST(FormRows, CapitaliseMapsTheFirstCharacterInFull) {
  // The first character is two bytes long here, and in the next line one letter becomes two, so
  // the mapping has to work on whole characters and may change the length of the text.
  EXPECT_EQ(fm::capitalise("\u00e9clat"), "\u00c9clat");
  EXPECT_EQ(fm::capitalise("\u00df"), "SS");
  EXPECT_EQ(fm::capitalise(""), "");
  EXPECT_EQ(fm::capitalise("closed region(s) | sketch"), "Closed region(s) | sketch");
}

TEST(FormRows, ShortEdgeAndCornerLabels) {
  struct Case {
    const char* label;
    const char* edge;
    const char* corner;
  };
  // An edge is shortened when it has exactly two faces with one owner: the owner is written once
  // and each trailing "face" is dropped, even a doubled one. One face, three faces or two owners
  // leave the text as it is. A corner needs just a shared owner, so the three-face label still
  // gives "A: corner", and a label without an owner gives plain "Corner".
  const Case cases[] = {
      {"Extrude 1: Top face / Extrude 1: Side face", "Extrude 1: Top / Side", "Extrude 1: corner"},
      {"Extrude 1: Top face / Sketch 2: Side face", "Extrude 1: Top face / Sketch 2: Side face", "Corner"},
      {"A: Top face", "A: Top face", "A: corner"},
      {"A: Top face face / A: Side face", "A: Top / Side", "A: corner"},
      {"A: Top face / A: Side face / A: Front face", "A: Top face / A: Side face / A: Front face", "A: corner"},
      {"A: x / B: y", "A: x / B: y", "Corner"},
      {"no owner here", "no owner here", "Corner"},
      // The owner is what comes before the last ": ".
      {"Cut 1: Pocket: floor face / Cut 1: Pocket: wall face", "Cut 1: Pocket: floor / wall", "Cut 1: Pocket: corner"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fm::short_edge(c.label), c.edge) << c.label;
    EXPECT_EQ(fm::short_corner(c.label), c.corner) << c.label;
  }
}

TEST(FormRows, HoleSizesReadAsDiametersOrThreads) {
  const auto sizes = fm::hole_sizes();
  ASSERT_EQ(sizes.size(), 4u);
  EXPECT_EQ(fm::HoleSize::cut(sizes[0], "Clearance"), "\u23003.4");
  EXPECT_EQ(fm::HoleSize::cut(sizes[0], "Tapped"), "M3\u00d70.5");
  EXPECT_EQ(fm::HoleSize::cut(sizes[3], "Simple"), "\u23006");
  EXPECT_EQ(fm::HoleSize::cut(sizes[3], "Tapped"), "M6\u00d71");
  fm::HoleSize zero = sizes[0];
  // With a diameter of zero there are no significant digits to find, and the text must still come
  // out as a plain 0.
  zero.diameters = {0, 0, 0, 0};
  EXPECT_EQ(fm::HoleSize::cut(zero, "Insert"), "\u23000");
  // A diameter too small for the unit's decimals gets two significant digits.
  zero.diameters = {0.0012, 0, 0, 0};
  EXPECT_EQ(fm::HoleSize::cut(zero, "Simple"), "\u23000.0012");
}

TEST(FormRows, ValueFieldsTakeTheFirstTypedValueAndTheStoredFormula) {
  ModelDesk d("Extrude");
  // Two entries with one name check that the first wins: 7 and not 9. The last argument, 20, is
  // used when the list has no entry of that name, as the call with an empty list shows.
  const std::vector<std::pair<std::string, double>> values = {{"Depth", 7}, {"Depth", 9}};
  const Row::Field f = fm::Form::val(d.doc(), values, "Depth", props::expr::Kind::Length, 20);
  EXPECT_EQ(f.target, (state::document::Target{state::document::target::Command{"Depth"}}));
  EXPECT_EQ(f.spec.key, "cmd:Depth");
  EXPECT_EQ(f.spec.label, "Depth");
  EXPECT_EQ(f.spec.value, 7);
  EXPECT_FALSE(f.spec.primary);
  EXPECT_EQ(fm::Form::val(d.doc(), {}, "Depth", props::expr::Kind::Angle, 20).spec.value, 20);
  // The formula is stored under the field's target, so it is found again only if `val` builds an
  // equal target for the same name. The typed value stays a separate matter from the formula.
  d.doc().bind(f.target, "width * 2");
  EXPECT_EQ(fm::Form::val(d.doc(), values, "Depth", props::expr::Kind::Length, 20).spec.formula, "width * 2");
}

TEST(FormRows, ChoicePopupsNeverIndexPastTheirOptions) {
  // Index 5 with three options must not be looked up. The popup shows an empty text but still
  // offers the three options, each with the act that chooses its own index.
  const Row r = fm::choice_popup("Draft", {"None", "Inward", "Outward"}, 5, "draft", std::nullopt);
  const auto& m = kind_of<Row::Menu>(r);
  EXPECT_EQ(m.shown, "");
  EXPECT_EQ(m.options.size(), 3u);
  ASSERT_EQ(m.acts.size(), 3u);
  EXPECT_EQ(m.acts[2], Act::app(ac::Action{ac::Choose{"draft", 2}}));
  EXPECT_EQ(kind_of<Row::Menu>(fm::choice_popup("Draft", {"None", "Inward"}, 1, "draft", std::nullopt)).shown,
            "Inward");
}

TEST(FormRows, PlainTextsAndSelectionTestsCheckEveryIndex) {
  ModelDesk d("Mirror", {row(model::FeatureKind::Sketch, "Outline"), row(model::FeatureKind::Extrude, "Extrude 1")});
  struct Case {
    Item item;
    const char* text;
  };
  // A sketch row carries a region count and an extrude row just its title. Items past the two rows
  // or two bodies give an empty text, except the largest 64-bit body number, which reads as
  // "Base". An edge is named by its body when both its faces lie on the same one; with faces on
  // bodies 0 and 1 it has no text.
  const Case cases[] = {
      {feature_item(0), "Outline \u00b7 1 region"},
      {feature_item(1), "Extrude 1"},
      {feature_item(2), ""},
      {body_item(1), "Lid"},
      {Item{Item::Body{fk::BodyKey{~std::uint64_t{0}, 0}}}, "Base"},
      {body_item(2), ""},
      {face_on(1, 3), "Face \u00b7 Lid"},
      {face_on(2, 3), ""},
      {Item{Item::Pick{Pick{Pick::Edge{fk::EdgeRef{{fk::FaceRef{0, 1, {}}, fk::FaceRef{0, 2, {}}}, {}}}}}},
       "Edge \u00b7 Base"},
      {Item{Item::Pick{Pick{Pick::Edge{fk::EdgeRef{{fk::FaceRef{0, 1, {}}, fk::FaceRef{1, 2, {}}}, {}}}}}}, ""},
      {Item{Item::Plane{ombric_core::selection::item::PlaneItem{ombric_core::selection::item::PlaneItem::Standard{ombric_core::form::StandardPlane::Right}}}},
       "Right plane"},
      {Item{Item::Parameter{"width"}}, "width"},
  };
  for (const Case& c : cases) EXPECT_EQ(fm::pick_text(d.doc(), c.item), c.text) << c.text;

  const auto has = [&](fm::Form::Test test) { return d.with([&](const fm::Form& f) { return fm::Form::has(f, test); }); };
  // Body 2 and row 7 are both past the model, so a selection that is not empty can still count as
  // having no pick.
  d.doc().selection = {face_on(2, 0), feature_item(7)};
  EXPECT_FALSE(has(fm::Form::Test::Face));
  EXPECT_FALSE(has(fm::Form::Test::FeatureOrBody));
  d.doc().selection = {feature_item(1)};
  EXPECT_TRUE(has(fm::Form::Test::FeatureOrBody));
  // The feature being edited is no pick of its own form.
  d.armed().edit = 1;
  EXPECT_FALSE(has(fm::Form::Test::FeatureOrBody));
  // Adding a body makes the test true again: the edited feature is passed over, and the search
  // goes on to the next pick.
  d.doc().selection = {feature_item(1), body_item(0)};
  EXPECT_TRUE(has(fm::Form::Test::FeatureOrBody));
}

TEST(FormRows, DesignChipsCountASketchsRegions) {
  DesignDesk d;
  d.arm("Extrude");
  // Calls the chip text with the design given. A sketch is counted by its result, a region pick
  // counts as one, and an id without a result still gets a label, with "0 regions" in the plural.
  const auto chip = [&](const Item& item) { return fm::Form::chip(&d.design(), d.doc(), item); };
  const std::string label = d.design().part().feature_label(d.sketch_a);
  EXPECT_EQ(chip(Item{Item::Sketch{d.sketch_a}}), label + " \u00b7 1 region");
  EXPECT_EQ(chip(Item{Item::Region{d.sketch_a, {}}}), label + " \u00b7 1 region");
  // A sketch the design holds no result for.
  EXPECT_EQ(chip(Item{Item::Sketch{999}}), d.design().part().feature_label(999) + " \u00b7 0 regions");
}

// ---- option rows ----

constexpr std::array<std::string_view, 4> kEnds = {"Blind", "Mid-plane", "Through all", "Up to\u2026"};

TEST(FormOptions, TheLatestSwitchedOnChoiceIsCurrentAndPickingPressesInChoiceOrder) {
  ModelDesk d("Extrude");
  // In this tool bar Blind has no slot and stands for nothing being on, Through all is slot 1,
  // Mid-plane slot 2 and Up to slot 3. `options` keeps the order of switching on, so its last
  // matching entry is the current choice.
  const auto current = [&] { return d.with([](const fm::Form& f) { return std::string(fm::Opts::current(f.opts, kEnds, "Blind")); }); };
  const auto pick = [&](std::string_view label) {
    return d.with([&](const fm::Form& f) { return fm::Opts::pick(f.opts, kEnds, label); });
  };
  const auto presses = [](std::vector<std::uint8_t> slots) {
    Act::App app;
    for (auto s : slots) app.actions.push_back(ac::Action{ac::PressSlot{s}});
    return Act{std::move(app)};
  };
  EXPECT_EQ(current(), "Blind");
  // Through all (slot 1), then Mid-plane (slot 2).
  d.armed().options = {1, 2};
  EXPECT_EQ(current(), "Mid-plane");
  // The options that are on are pressed off first, in the order of the choices and not of
  // switching on: Mid-plane (2), Through all (1), then the new one (3) is pressed on.
  EXPECT_EQ(pick("Up to\u2026"), presses({2, 1, 3}));
  d.armed().options = {2};
  EXPECT_EQ(pick("Blind"), presses({2}));
  // Picking what is already current gives an act with no presses. Pressing slot 2 here would
  // switch the option off and fall back to Blind.
  EXPECT_EQ(pick("Mid-plane"), presses({}));
  d.armed().options = {2, 1};
  EXPECT_EQ(current(), "Through all");

  // The end popup: its index, text and one act per choice.
  const Row popup = d.with([](const fm::Form& f) { return fm::Opts::popup(f.opts, kEnds, "Blind", {}); });
  const auto& m = kind_of<Row::Menu>(popup);
  EXPECT_EQ(m.label, "End");
  EXPECT_EQ(m.shown, "Through all");
  EXPECT_EQ(m.chosen, 2u);
  EXPECT_EQ(m.acts[0], presses({2, 1}));
  EXPECT_FALSE(m.plain);
}

TEST(FormOptions, ACommandWithoutAToolBarChoosesLocally) {
  ModelDesk d("Cut");
  const Act act = d.with([](const fm::Form& f) { return fm::Opts::pick(f.opts, kEnds, "Through all"); });
  // Without slots to press, the choice is kept in the card's memory as an index, under a key made
  // of "cmd:" and the labels joined by bars. Changing a label or their order therefore changes the
  // key, and an earlier stored choice is no longer found.
  EXPECT_EQ(act, (Act{Act::Choose{"cmd:Blind|Mid-plane|Through all|Up to\u2026", 2}}));
  d.mem.choices["cmd:Blind|Mid-plane|Through all|Up to\u2026"] = 3;
  EXPECT_EQ(d.with([](const fm::Form& f) { return std::string(fm::Opts::current(f.opts, kEnds, "Blind")); }),
            "Up to\u2026");
  // A stored index past the group reads as the default, and the Type popup marks nothing.
  d.mem.choices["cmd:Blind|Mid-plane|Through all|Up to\u2026"] = 5;
  EXPECT_EQ(d.with([](const fm::Form& f) { return std::string(fm::Opts::current(f.opts, kEnds, "Blind")); }),
            "Blind");
  d.mem.choices["cmd:type"] = 5;
  const Row type = fm::Opts::local_popup(d.mem, kEnds, 0, {});
  const auto& m = kind_of<Row::Menu>(type);
  EXPECT_EQ(m.shown, "");
  // This popup treats a bad index differently from the end choice above: it keeps 5 as chosen with
  // no text, where the end choice falls back to its default.
  EXPECT_EQ(m.chosen, 5u);
  EXPECT_EQ(m.acts[1], (Act{Act::Choose{"cmd:type", 1}}));
  d.mem.choices.erase("cmd:type");
  EXPECT_EQ(kind_of<Row::Menu>(fm::Opts::local_popup(d.mem, kEnds, 1, {})).shown, "Mid-plane");
}

TEST(FormOptions, ChecksAndDirectionsFollowTheTableOrTheMemory) {
  ModelDesk d("Hole");
  // "Print threads" is blanked from the Hole tool bar: a local switch with no key hint.
  const auto check = [&](std::string_view name) {
    return d.with([&](const fm::Form& f) { return fm::Opts::check(f.opts, std::string(name), name); });
  };
  auto threads = kind_of<Row::Check>(check("Print threads"));
  EXPECT_EQ(threads.act, (Act{Act::Fold{"cmd:Print threads"}}));
  EXPECT_FALSE(threads.key);
  EXPECT_FALSE(threads.on);
  // For a local switch, the key being in the `folded` set means on, although the same set is used
  // for folding.
  d.mem.folded.insert("cmd:Print threads");
  EXPECT_TRUE(kind_of<Row::Check>(check("Print threads")).on);
  const auto seat = kind_of<Row::Check>(check("Seat"));
  EXPECT_EQ(seat.act, Act::app(ac::Action{ac::PressSlot{5}}));
  EXPECT_EQ(seat.key, "S");
  EXPECT_EQ(seat.fkey, "F5");

  // Reverse (slot 4) on: the enabled row reads the on text, the disabled one the off text.
  d.armed().options = {4};
  // Slot 4 stays on for both calls, so the change of caption comes from `enabled` alone: a
  // disabled row reads as off whatever its slot says.
  const auto dir = [&](bool enabled) {
    return kind_of<Row::Button>(
        d.with([&](const fm::Form& f) { return fm::Opts::direction(f.opts, "Reverse", "Down", "Up", enabled); }));
  };
  EXPECT_EQ(dir(true).caption, "Up");
  EXPECT_TRUE(dir(true).on);
  EXPECT_EQ(dir(false).caption, "Down");
  EXPECT_FALSE(dir(false).on);
  EXPECT_FALSE(dir(false).enabled);
  EXPECT_EQ(dir(true).key, "R");
  EXPECT_EQ(dir(true).fkey, "F4");
  EXPECT_EQ(dir(true).icon, "n-flip");
}

TEST(FormOptions, TheResultRadioNotesOnlyTheCurrentResult) {
  ModelDesk d("Extrude");
  // Slot 6 is the second of the four results, which sit on slots 5 to 8 and hence on F5 to F8. So
  // only index 1 may be selected and carry its note, here "r".
  d.armed().options = {6};
  const Row r = d.with([](const fm::Form& f) { return fm::Opts::result(f.opts, "Add", {"a", "r", "i", "n"}); });
  const auto& radio = kind_of<Row::Radio>(r);
  ASSERT_EQ(radio.options.size(), 4u);
  const char* keys[] = {"A", "X", "I", "B"};
  const char* fkeys[] = {"F5", "F6", "F7", "F8"};
  namespace fl = tarnel_fe::props::fields;
  const fl::Sample samples[] = {fl::Sample::Solid, fl::Sample::Hatched, fl::Sample::Stroke, fl::Sample::Outline};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& o = radio.options[i];
    EXPECT_EQ(o.selected, i == 1) << i;
    EXPECT_EQ(o.note.has_value(), i == 1) << i;
    EXPECT_EQ(o.key, keys[i]);
    EXPECT_EQ(o.fkey, fkeys[i]);
    EXPECT_EQ(o.sample, samples[i]);
  }
  EXPECT_EQ(radio.options[1].note, "r");
  // Results work as a group: choosing Add presses slot 6 off before pressing slot 5 on.
  EXPECT_EQ(radio.options[0].act, (Act{Act::App{{ac::Action{ac::PressSlot{6}}, ac::Action{ac::PressSlot{5}}}}}));
}

TEST(FormOptions, TheFilletsMoreRowWaitsForLabsInADesign) {
  constexpr std::array<std::string_view, 2> kLater = {"Variable radius", "Setback"};
  DesignDesk d;
  d.arm("Fillet");
  EXPECT_FALSE(d.with([&](const fm::Form& f) { return fm::Form::more(f, kLater); }));
  d.w->s.labs = true;
  const auto kv = d.with([&](const fm::Form& f) { return fm::Form::more(f, kLater); });
  ASSERT_TRUE(kv);
  // The design has no popup for these, so the labels are joined into one sentence with the second
  // put in lower case.
  EXPECT_EQ(kind_of<Row::Kv>(*kv).value, "Variable radius and setback come later");

  ModelDesk m("Fillet");
  const auto popup = m.with([&](const fm::Form& f) { return fm::Form::more(f, kLater); });
  ASSERT_TRUE(popup);
  const auto& menu = kind_of<Row::Menu>(*popup);
  EXPECT_EQ(menu.shown, "Variable radius \u00b7 Setback");
  EXPECT_FALSE(menu.chosen);
  EXPECT_TRUE(menu.plain);
  // Neither later option has an act of its own, so both press slot 10, the one that F10 also
  // stands for. For the same reason nothing is marked as chosen.
  EXPECT_EQ(menu.acts, (std::vector<Act>(2, Act::app(ac::Action{ac::PressSlot{10}}))));
  EXPECT_EQ(menu.key, "/");
  EXPECT_EQ(menu.fkey, "F10");
  // Without a tool bar the popup opens the palette.
  m.arm("Chamfer");
  const auto palette = m.with([&](const fm::Form& f) { return fm::Form::more(f, kLater); });
  EXPECT_EQ(kind_of<Row::Menu>(*palette).acts[0], Act::app(ac::Action{ac::OpenPalette{}}));
  EXPECT_EQ(kind_of<Row::Menu>(*palette).key, "/");
}

// ---- pick wells ----

TEST(FormWells, RegionsOfOneSketchShareAChipInTheOrderOfTheirFirstPick) {
  DesignDesk d;
  d.arm("Extrude");
  ombric_part::region::RegionKey one, two, three;
  one.pairs = {{1, 0}};
  two.pairs = {{2, 0}};
  three.pairs = {{3, 0}};
  // The picks go first sketch, second sketch, first sketch again, so grouping has to reach past a
  // pick in between and keep the first sketch in front. The three keys differ so that the regions
  // stay distinct picks.
  const std::vector<Item> items = {Item{Item::Region{d.sketch_a, one}}, Item{Item::Region{d.sketch_b, two}},
                                   Item{Item::Region{d.sketch_a, three}}};
  const Row r = d.with([&](const fm::Form& f) { return fm::Form::well_of(f, "Profile", {"Profile"}, items); });
  const auto& part = d.design().part();
  EXPECT_EQ(chip_labels(r), (std::vector<std::string>{part.feature_label(d.sketch_a) + " \u00b7 2 regions",
                                                      part.feature_label(d.sketch_b) + " \u00b7 1 region"}));
  const auto& well = kind_of<Row::Well>(r);
  EXPECT_FALSE(well.active);
  EXPECT_TRUE(well.chips[0].removable);
  // Removing a shared chip has to take away both regions behind it, so its act holds one toggle
  // for each. A chip for one region has the plain toggle with no wrapper.
  EXPECT_EQ(well.removes[0], (Act{Act::Each{{Act::app(ac::Action{ac::ToggleSelect{items[0]}}),
                                            Act::app(ac::Action{ac::ToggleSelect{items[2]}})}}}));
  EXPECT_EQ(well.removes[1], Act::app(ac::Action{ac::ToggleSelect{items[1]}}));
  // The section counts chips and not picks: three regions on two sketches give 2. A row that is no
  // well gives no count at all.
  EXPECT_EQ(fm::picks("Profile", r).count, 2u);
  EXPECT_FALSE(fm::picks("Profile", Row::kv("a", "b")).count);

  // Without a design two regions read as the first one.
  ModelDesk m("Extrude");
  const Row plain = m.with([&](const fm::Form& f) { return fm::Form::well_of(f, "Profile", {}, items); });
  EXPECT_EQ(kind_of<Row::Well>(plain).chips.size(), 2u);
  const Row empty = m.with([&](const fm::Form& f) { return fm::Form::well_of(f, "Profile", {}, std::span<const Item>{}); });
  // A well asks for picks while it is empty; the filled one above is not active.
  EXPECT_TRUE(kind_of<Row::Well>(empty).active);
}

TEST(FormWells, LostMarksOnlyWhileEditingAndOnlyOnPicksThatNoLongerResolve) {
  DesignDesk d;
  d.arm("Extrude");
  // No body of the design has this number, so this is the one pick of the four that cannot be
  // resolved.
  const Item gone = face_on(987654, 1);
  const Item region{Item::Region{d.sketch_a, {}}};
  const std::vector<Item> items = {gone, region, Item{Item::Feature{d.block_a}}, Item{Item::Body{d.keys()[0]}}};
  const auto lost = [&] {
    const Row r = d.with([&](const fm::Form& f) { return fm::Form::well_of(f, "Edges", {}, items); });
    std::vector<bool> out;
    for (const auto& c : kind_of<Row::Well>(r).chips) {
      // The flag and the ending of the label must always agree, so that the text and the mark
      // never tell different things.
      EXPECT_EQ(c.lost, c.label.ends_with(" \u00b7 lost")) << c.label;
      out.push_back(c.lost);
    }
    return out;
  };
  EXPECT_EQ(lost(), (std::vector<bool>{false, false, false, false})) << "a new feature loses nothing";
  // Now the form edits the cut, and picks are looked up among what exists before it. The region,
  // the first block and its body are there, so just the made-up face is marked.
  d.doc().armed->feature = d.cut;
  EXPECT_EQ(lost(), (std::vector<bool>{true, false, false, false}));
  // A feature the part does not build that far: the bodies before it are not known.
  d.doc().armed->feature = 424242;
  EXPECT_EQ(lost(), (std::vector<bool>{false, false, false, false}));
}

TEST(FormWells, TheSeedWellSkipsTheEditedFeatureOccurrencesAndRowsPastTheModel) {
  ModelDesk d("Mirror", {row(model::FeatureKind::Sketch, "Outline"), row(model::FeatureKind::Extrude, "Extrude 1")});
  // Row 4 and body 3 are past the model and the face is no seed, so three chips remain, in the
  // order of picking and not of the rows.
  d.doc().selection = {feature_item(1), feature_item(0), feature_item(4), body_item(1), body_item(3),
                       face_on(0, 1)};
  const auto seed = [&](std::optional<Item> out) {
    return d.with([&](const fm::Form& f) { return fm::Form::well_of(f, fm::Form::Seed{out}); });
  };
  const Row all = seed(std::nullopt);
  EXPECT_EQ(kind_of<Row::Well>(all).label, "Seed");
  EXPECT_EQ(chip_labels(all), (std::vector<std::string>{"Extrude 1", "Outline \u00b7 1 region", "Lid"}));
  EXPECT_EQ(chip_labels(seed(feature_item(1))), (std::vector<std::string>{"Outline \u00b7 1 region", "Lid"}));
  // The face well takes the face picks on the model's bodies only.
  d.doc().selection.push_back(face_on(5, 1));
  const Row faces =
      d.with([&](const fm::Form& f) { return fm::Form::well_of(f, "Face", {"Flat face"}, fm::Form::Faces{}); });
  EXPECT_EQ(chip_labels(faces), (std::vector<std::string>{"Face \u00b7 Base"}));
}

TEST(FormWells, TheSeedWellOfADesignLeavesOutPlacedBodies) {
  DesignDesk d;
  d.arm("Mirror");
  // Feature 555 is not in the design, and the body key with 3 as its second number is a placed
  // one, unlike the keys made by body_item, which end in 0. That leaves the second block and its
  // body.
  d.doc().selection = {Item{Item::Feature{d.block_b}}, Item{Item::Body{d.keys()[1]}},
                       Item{Item::Body{fk::BodyKey{777, 3}}}, Item{Item::Feature{555}}};
  const Row r = d.with([&](const fm::Form& f) { return fm::Form::well_of(f, fm::Form::Seed{}); });
  EXPECT_EQ(kind_of<Row::Well>(r).chips.size(), 2u);
}

// ---- New sketch and the generic form ----

TEST(FormPages, NewSketchTakesACornerFirstElseAFace) {
  ModelDesk d("Sketch");
  const Item corner{Item::Pick{Pick{Pick::Vertex{}}}};
  // The corner is picked after the face and still wins, so the kind of pick decides and not the
  // order. The form then shows two wells: the filled one for the corner and an active one that
  // still asks for something.
  d.doc().selection = {face_on(0, 2), corner};
  Panel p = d.panel();
  ASSERT_EQ(p.sections.size(), 1u);
  EXPECT_EQ(p.sections[0].title, "Sketch on");
  ASSERT_EQ(p.sections[0].rows.size(), 2u);
  const auto& through = kind_of<Row::Well>(p.sections[0].rows[0]);
  EXPECT_EQ(through.label, "Through");
  EXPECT_FALSE(through.active);
  EXPECT_EQ(through.removes, (std::vector<Act>{Act::app(ac::Action{ac::ToggleSelect{corner}})}));
  EXPECT_TRUE(kind_of<Row::Well>(p.sections[0].rows[1]).active);
  EXPECT_NE(p.subject.hint, "**\u23ce** opens the sketch on it") << "the corner shape has no hint";

  d.doc().selection = {face_on(0, 2)};
  p = d.panel();
  ASSERT_EQ(p.sections[0].rows.size(), 1u);
  EXPECT_EQ(chip_labels(p.sections[0].rows[0]), (std::vector<std::string>{"Face \u00b7 Base"}));
  EXPECT_EQ(p.subject.hint, "**\u23ce** opens the sketch on it");
  // Body 9 does not exist, so the face cannot carry a sketch and the prompt must not offer to open
  // one.
  d.doc().selection = {face_on(9, 2)};
  EXPECT_NE(d.panel().subject.hint, "**\u23ce** opens the sketch on it");
}

TEST(FormPages, TheGenericFormShowsTheValueOptionsNeedsAndPicks) {
  ModelDesk d("Move", {row(model::FeatureKind::Extrude, "Extrude 1")});
  d.doc().selection = {body_item(1), feature_item(0)};
  // The edited row is also among the picks, which lets the Picks section below show that it is
  // left out: two items selected, one counted.
  d.armed().edit = 0;
  const Panel p = d.panel();
  const auto* value = section(p, "Value");
  ASSERT_TRUE(value);
  const auto& field = kind_of<Row::Field>(value->rows[0]);
  EXPECT_EQ(field.spec.label, "Distance");
  EXPECT_TRUE(field.spec.primary);
  EXPECT_EQ(field.spec.value, 20);
  const auto* options = section(p, "Options");
  ASSERT_TRUE(options);
  ASSERT_EQ(options->rows.size(), 1u) << "the More slot gives no check";
  EXPECT_EQ(kind_of<Row::Check>(options->rows[0]).label, "Stop at contact");
  // The edited feature is left out of the picks.
  const auto* picked = section(p, "Picks");
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->count, 1u);
  EXPECT_EQ(kind_of<Row::List>(picked->rows[0]).items[0].label, "Lid");
  // Clicking a listed pick selects it; the wells use a toggle instead, which would remove it.
  EXPECT_EQ(kind_of<Row::List>(picked->rows[0]).items[0].act, Act::app(ac::Action{ac::Select{body_item(1)}}));

  // A verb of the mode says what it needs; one without a tool bar has no value or options.
  d.arm("Axis");
  d.doc().selection.clear();
  const Panel axis = d.panel();
  EXPECT_FALSE(section(axis, "Value"));
  EXPECT_FALSE(section(axis, "Options"));
  EXPECT_FALSE(section(axis, "Picks"));
  const auto* needs = section(axis, "Needs");
  ASSERT_TRUE(needs);
  // A twin verb needs what its slot does.
  const std::string inputs = fm::slot_of("Part", "Plane")->inputs.value_or("");
  EXPECT_EQ(kind_of<Row::Text>(needs->rows[0]).text, fm::capitalise(inputs) + ".");
  // A description that starts with a symbol names no value.
  d.arm("Fastener");
  EXPECT_FALSE(section(d.panel(), "Value"));
}

TEST(FormPages, TheGenericDefaultIsTwentyMillimetresInTheUnitRounded) {
  struct Case {
    fk::LengthUnit unit;
    double value;
  };
  // The default is 20 mm turned into the unit: 2 cm, 0.02 m, and 20 / 25.4 = 0.787 in, which
  // becomes 1. The metre case shows that the rounding is not simply to whole numbers, as that
  // would give 0.
  const Case cases[] = {{fk::LengthUnit::Millimeter, 20},
                        {fk::LengthUnit::Centimeter, 2},
                        {fk::LengthUnit::Meter, 0.02},
                        {fk::LengthUnit::Inch, 1}};
  for (const Case& c : cases) {
    const auto before = ombric_core::sketch_mode::LENGTH;
    ombric_core::sketch_mode::LENGTH = c.unit;
    ModelDesk d("Move");
    const Panel p = d.panel();
    const auto* value = section(p, "Value");
    // The unit is a global shared with other tests. It is put back before the assertion, because a
    // failing ASSERT leaves the function at once and would let later tests run in the wrong unit.
    ombric_core::sketch_mode::LENGTH = before;
    ASSERT_TRUE(value);
    EXPECT_DOUBLE_EQ(kind_of<Row::Field>(value->rows[0]).spec.value, c.value) << static_cast<int>(c.unit);
  }
}

TEST(FormPages, TypedDigitsReachTheFormsPrimaryField) {
  ModelDesk d("Move");
  // The panel is built before the keys are handled, because type_values looks in it for the field
  // that takes the digits. No field is being edited yet, so they go to the primary one, Distance.
  const Panel p = d.panel();
  keys::Gui gui;
  gui.input.events.push_back(keys::Event::typed("1"));
  gui.input.events.push_back(keys::Event::typed("2"));
  gui.input.events.push_back(keys::Event::press(keys::Key::Enter));
  props::type_values(gui, d.s, p, d.mem);
  const state::document::Target distance{state::document::target::Command{"Distance"}};
  // "1" and "2" are gathered into one number and Enter commits it once as 12, with no formula. The
  // final 20 is the value the field had before. The comparison covers the whole queue, so a stray
  // extra action would fail it.
  EXPECT_EQ(d.s.queue, (std::vector<ac::Action>{ac::CommitValue{distance, 12, std::nullopt, 20}}));
}

}  // namespace tarnel_fe::forms_testing
