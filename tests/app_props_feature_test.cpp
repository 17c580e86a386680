// The feature panel through the card's dispatch over kernel designs: its head and Feature section, the
// section order, holes and their positions, broken features and the repair section, with facts states and
// repair rows forced through the engine's seams where a real break is hard to make, and the real rows of a
// fillet that lost its top face.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ombric_core/form/values.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/lost_top_face.hpp"
#include "support/overlay_window.hpp"
#include "support/panel_reads.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/engine/repair.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/design.hpp"
#include "tarnel_fe/props/subjects.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/repair.hpp"

namespace tarnel_fe::feature_panel_testing {

namespace dp = props::design;
namespace ac = state::action;
namespace sel = ombric_core::selection;
namespace fk = ombric_part::feature;
namespace repair = state::repair;
using command_support::FilletedBox;
using command_support::near;
using engine::command::Command;
using ombric_part::part::Part;
using panel_reads::kvs;
using panel_reads::section;
using props::Panel;
using props::Row;
using RS = ombric_core::browser::RowState;
using sel::item::Item;

// A window over the part built by the kernel, with the feature command engine and its reopening.
struct Rig {
  std::unique_ptr<testing::OverlayWindow> w;
  props::Mem mem;

  explicit Rig(Part part)
      : w(std::make_unique<testing::OverlayWindow>(
            std::move(part), std::make_shared<state::command::Engine>(*state::command::feature_engine()), true)) {
    state::design::reopen_in_commands(w->design());
  }
  engine::design::DesignDoc& design() { return w->design(); }
  const Part& part() { return w->design().part(); }
  // The panel the card shows with the feature's tree row clicked.
  Panel click(std::uint64_t feature) {
    w->doc().selection = {Item{Item::Feature{feature}}};
    return props::subjects::subject(w->s, mem);
  }
  void force(std::uint64_t feature, RS state) {
    for (auto& row : design().facts.rows)
      if (row.id == feature) row.state = std::move(state);
  }
  // The engine's repair rows of the feature replaced; every other feature has none.
  void rows(std::uint64_t feature, std::vector<repair::Row> forced) {
    w->engine().repair_rows = [feature, forced = std::move(forced)](const engine::design::DesignDoc&, std::uint64_t f) {
      return f == feature ? forced : std::vector<repair::Row>{};
    };
  }
};

std::vector<std::string> keys(const Panel& p) {
  std::vector<std::string> out;
  for (const auto& s : p.sections) out.push_back(s.key);
  return out;
}

std::string text_of(const Row& row) {
  if (const auto* t = std::get_if<Row::Text>(&row.kind)) return t->text;
  if (const auto* t = std::get_if<Row::TextItem>(&row.kind)) return t->text;
  return {};
}

std::vector<std::string> texts(const props::Section* s) {
  std::vector<std::string> out;
  if (s != nullptr)
    for (const auto& r : s->rows) out.push_back(text_of(r));
  return out;
}

// The front face of the filleted box (y = 0).
Item front_face(const FilletedBox& box) {
  return command_support::face_item(*box.part.face_ref(0, *box.face_where([](fk::Vec3 p) { return near(p.y, 0); })));
}

// The Hole command of clicked positions on the face.
Command hole_command(const FilletedBox& box, const Item& face, std::vector<std::pair<std::string, std::uint64_t>> choices,
                     std::vector<std::string> options, std::vector<std::pair<std::string, double>> values,
                     std::vector<engine::command::Place> places) {
  Command c = box.verb("Hole", {face});
  c.places = std::move(places);
  c.place_points.assign(c.places.size(), std::nullopt);
  c.choices = std::move(choices);
  c.options = std::move(options);
  c.values = std::move(values);
  return c;
}

// The hole the command makes, added to the part; its id.
std::uint64_t add_hole(FilletedBox& box, const Command& c) {
  const auto made = c.feature(box.part);
  EXPECT_TRUE(made) << made.error();
  const std::uint64_t id = box.part.add("", made->kind);
  box.part.rebuild();
  return id;
}

// A scripted repair row: the pick `edges[index]` lost a face called `label`.
repair::Row lost(std::size_t index, std::string label, repair::State state, std::vector<std::string> candidates) {
  repair::Row r;
  r.key = {0, index, std::nullopt};
  r.uses = {{"edges", index}};
  r.label = std::move(label);
  r.state = state;
  for (std::size_t k = 0; k < candidates.size(); ++k)
    r.candidates.push_back({std::move(candidates[k]), "same plane", fk::FaceRef{1, 40 + k, std::nullopt}});
  r.slot = {"edges", index};
  return r;
}

// ---- the head and the Feature section ----

TEST(FeaturePanel, HeadStepChangesAndHints) {
  FilletedBox box;
  // Twelve features: the sketch, the block, the fillet and nine imports that touch nothing.
  for (int i = 0; i < 9; ++i) box.part.add("", fk::FeatureKind::Import{});
  box.part.rebuild();
  Rig rig(box.part);
  // The block and the fillet make and change the one body; name it to read it back.
  const fk::BodyKey body = rig.part().results.back().body_keys.at(0);
  rig.design().doc.part.set_part_name(body, "Lid");

  Panel fillet = rig.click(box.fillet);
  EXPECT_EQ(fillet.subject.title, "Fillet 1");
  EXPECT_EQ(fillet.icon, "i23-fillet");
  EXPECT_FALSE(fillet.subject.chip);
  EXPECT_FALSE(fillet.alarm);
  EXPECT_EQ(kvs(section(fillet, "feature")), (std::vector<std::string>{"Kind=Fillet", "Step=3 of 12", "Changes=Lid"}));
  EXPECT_EQ(fillet.subject.hint, "**\u23ce** edits it \u00b7 **\u232b** deletes it");
  // The design panel appends the Appearance section of a feature that touches a body.
  EXPECT_EQ(keys(fillet), (std::vector<std::string>{"feature", "appearance"}));

  // An import no feature command reopens, touching nothing: no Changes, no Appearance.
  const std::uint64_t last = rig.part().state.features.back().id;
  Panel import = rig.click(last);
  EXPECT_EQ(import.subject.hint, "**\u232b** deletes it");
  EXPECT_EQ(kvs(section(import, "feature")), (std::vector<std::string>{"Kind=Import", "Step=12 of 12"}));
  EXPECT_EQ(keys(import), (std::vector<std::string>{"feature"}));

  // Both body lists, only the bodies still in the last result, in that order.
  auto& result = rig.design().doc.part.results[*rig.part().state.find(box.fillet)];
  const fk::BodyKey gone{99, 0};
  result.new_keys = {gone, body};
  result.changed_keys = {body};
  rig.mem = {};
  EXPECT_EQ(kvs(section(rig.click(box.fillet), "feature")).back(), "Changes=Lid, Lid");

  // A suppressed fillet: the chip, no Broken section; the other states' chips.
  const std::pair<RS, std::pair<props::fields::ChipKind, std::string>> chips[] = {
      {RS::Suppressed{}, {props::fields::ChipKind::Plain, "Suppressed"}},
      {RS::RolledBack{}, {props::fields::ChipKind::Plain, "Rolled back"}},
      {RS::Inactive{"Sketch 1"}, {props::fields::ChipKind::Plain, "Inactive"}},
      {RS::NotUpToDate{}, {props::fields::ChipKind::Plain, "Not up to date"}},
      {RS::Check{}, {props::fields::ChipKind::Warning, "Check"}},
      {RS::BrokenUpstream{box.box}, {props::fields::ChipKind::Error, "Broken"}},
  };
  for (const auto& [state, chip] : chips) {
    rig.force(box.fillet, state);
    rig.mem = {};
    const Panel p = rig.click(box.fillet);
    EXPECT_EQ(p.subject.chip, chip) << chip.second;
    EXPECT_EQ(p.alarm, chip.second == "Broken") << chip.second;
    EXPECT_EQ(section(p, "broken") != nullptr, chip.second == "Broken") << chip.second;
  }

  // A feature the design does not hold: no feature panel.
  rig.w->doc().selection = {Item{Item::Feature{777}}};
  EXPECT_FALSE(dp::feature(rig.w->s, 777, nullptr));
  EXPECT_FALSE(dp::panel(rig.w->s, rig.mem));
}

// ---- the order of the sections, and Check ----

TEST(FeaturePanel, SectionsInOrderWithCheckFirst) {
  FilletedBox box;
  const std::uint64_t hole =
      add_hole(box, hole_command(box, box.top_face(), {{"type", 0}}, {"Through all"}, {{"Diameter", 5}}, {{12, 8}}));
  Rig rig(box.part);
  rig.design().doc.part.results[*rig.part().state.find(hole)].warnings = {"Hole 1 removes nothing here: it misses"};
  rig.force(hole, RS::Broken{"Hole 1 can't be made: the face is gone"});
  rig.rows(hole, {lost(0, "Top face", repair::State::Lost, {"Top face (Cut 1)"})});
  const Panel p = rig.click(hole);
  EXPECT_EQ(keys(p),
            (std::vector<std::string>{"check", "broken", "repair", "feature", "hole", "positions", "appearance"}));
  EXPECT_EQ(texts(section(p, "check")), (std::vector<std::string>{"It removes nothing here: it misses"}));
  // A message without the phrases reads as it is.
  rig.design().doc.part.results[*rig.part().state.find(hole)].warnings = {"Look at the seat"};
  rig.mem = {};
  EXPECT_EQ(texts(section(rig.click(hole), "check")), (std::vector<std::string>{"Look at the seat"}));
}

// ---- holes ----

TEST(FeaturePanel, HoleSections) {
  FilletedBox box;
  const std::uint64_t simple =
      add_hole(box, hole_command(box, front_face(box), {{"type", 0}}, {"Through all"}, {{"Diameter", 5}}, {{12, 4}}));
  // The hole feature keeps no type or seat: the design remembers the commands that made these two.
  Command bored_by = hole_command(box, box.top_face(), {{"type", 1}, {"size", 4}, {"seat", 2}}, {"Seat", "Through all"},
                                  {}, {{10, 10}, {20, 10}});
  Command deep_by = hole_command(box, box.top_face(), {{"type", 1}, {"size", 8}}, {}, {{"Depth", 6}}, {{30, 20}});
  const std::uint64_t bored = add_hole(box, bored_by);
  const std::uint64_t deep = add_hole(box, deep_by);
  Rig rig(box.part);
  EXPECT_EQ(simple, 4u);
  bored_by.editing = bored;
  deep_by.editing = deep;
  rig.design().commands[bored] = bored_by;
  rig.design().commands[deep] = deep_by;

  Panel p = rig.click(simple);
  const auto hole = kvs(section(p, "hole"));
  ASSERT_EQ(hole.size(), 4u);
  EXPECT_EQ(hole[0], "Type=Simple");
  EXPECT_EQ(hole[1], "Size=\u23005 mm");
  EXPECT_EQ(hole[2], "End=Through all");
  EXPECT_TRUE(hole[3].starts_with("Callout=")) << hole[3];
  // On the front face (facing −Y) the positions read X and Z, typed through the feature's positions.
  const auto* positions = section(p, "positions");
  ASSERT_TRUE(positions);
  ASSERT_EQ(positions->rows.size(), 3u);
  const auto& made = rig.part().state.features[*rig.part().state.find(simple)];
  const auto centres = rig.part().hole_centres(made.kind);
  ASSERT_TRUE(centres && centres->size() == 1);
  const double expect[] = {centres->front().x, centres->front().z};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto* field = std::get_if<Row::Field>(&positions->rows[i].kind);
    ASSERT_TRUE(field) << i;
    const std::uint8_t axis = i == 0 ? 0 : 2;
    EXPECT_EQ(field->spec.label, i == 0 ? "1 \u00b7 X" : "1 \u00b7 Z");
    EXPECT_EQ(field->spec.key, "place:Position { feature: 4, hole: 0, axis: " + std::to_string(axis) + " }");
    EXPECT_EQ(field->target, (state::document::Target{state::document::target::Position{4, 0, axis}}));
    EXPECT_NEAR(field->spec.value, expect[i], 1e-9) << i;
  }
  // A hole of clicked positions ends with its dimensioning control.
  const auto* control = std::get_if<Row::Button>(&positions->rows.back().kind);
  ASSERT_TRUE(control);
  EXPECT_EQ(control->label, "Dimension positions");
  EXPECT_EQ(control->icon, "i13-dimension");
  EXPECT_EQ(control->act, props::Act::app(ac::DimensionPositions{simple}));

  // A counterbored clearance hole: its size by name and its seat; on the top face the positions read X and Y.
  p = rig.click(bored);
  const auto seated = kvs(section(p, "hole"));
  ASSERT_GE(seated.size(), 4u);
  EXPECT_EQ(seated[0], "Type=Clearance");
  EXPECT_EQ(seated[1], "Size=M5");
  EXPECT_EQ(seated[2], "Seat=Counterbore");
  std::vector<std::string> labels;
  for (const auto& r : section(p, "positions")->rows)
    if (const auto* f = std::get_if<Row::Field>(&r.kind)) labels.push_back(f->spec.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1 \u00b7 X", "1 \u00b7 Y", "2 \u00b7 X", "2 \u00b7 Y"}));

  // A blind clearance hole ends at its depth, and has no seat row.
  const auto blind = kvs(section(rig.click(deep), "hole"));
  ASSERT_EQ(blind.size(), 4u);
  EXPECT_EQ((std::vector<std::string>(blind.begin(), blind.begin() + 3)),
            (std::vector<std::string>{"Type=Clearance", "Size=M12", "End=Depth 6 mm"}));

  // A size past the table (a kept choice that makes the same hole as the table's last): no Hole section, the
  // positions still shown.
  rig.design().commands[deep].choices = {{"type", 1}, {"size", 40}};
  rig.mem = {};
  p = rig.click(deep);
  EXPECT_FALSE(section(p, "hole"));
  EXPECT_TRUE(section(p, "positions"));
  // Not a hole: neither section.
  p = rig.click(box.fillet);
  EXPECT_FALSE(section(p, "hole"));
  EXPECT_FALSE(section(p, "positions"));
}

// ---- broken features ----

TEST(FeaturePanel, BrokenExplanations) {
  FilletedBox box;
  // A sketch on a datum the design lacks fails to build.
  const std::uint64_t lost_sketch =
      box.part.add_sketch("", command_support::rectangle(0, 0, 5, 5), fk::Placement{fk::Placement::Datum{999}});
  box.part.rebuild();
  Rig rig(box.part);
  auto& dd = rig.design();

  // Uses a broken feature: named as the tree names it.
  rig.force(box.fillet, RS::BrokenUpstream{box.box});
  EXPECT_EQ(dp::broken_why(dd, box.fillet), "It uses a feature that is broken: Extrude 1");
  // The sketch that does not solve: its name and why.
  EXPECT_EQ(dp::broken_why(dd, lost_sketch), "Sketch 2 doesn't solve as it is stored");
  const auto sections = dp::broken_sections(dd, lost_sketch);
  ASSERT_EQ(sections.size(), 1u);  // its relations do not fight: no fixes
  EXPECT_EQ(sections[0].key, "broken");
  // A broken feature that solves: its message in plain words.
  const std::string message = "Fillet 1 can't be made: the radius is too large. try a smaller one.";
  rig.force(box.fillet, RS::Broken{message});
  const auto plain = dp::broken_why(dd, box.fillet);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, engine::design::plain(message));
  EXPECT_NE(*plain, message);
  rig.force(box.fillet, RS::AlsoBroken{message});
  EXPECT_EQ(dp::broken_why(dd, box.fillet), plain);
  // Rolled back, suppressed, built, or not in the design: nothing.
  for (RS state : {RS{RS::RolledBack{}}, RS{RS::Suppressed{}}, RS{RS::Built{}}}) {
    rig.force(box.fillet, state);
    EXPECT_FALSE(dp::broken_why(dd, box.fillet));
    EXPECT_TRUE(dp::broken_sections(dd, box.fillet).empty());
  }
  EXPECT_FALSE(dp::broken_why(dd, 777));
  EXPECT_TRUE(dp::broken_sections(dd, 777).empty());

  // The card's problem line asks the same sentence of the front design.
  rig.force(box.fillet, RS::Broken{message});
  EXPECT_EQ(props::broken_why(rig.w->s, box.fillet), plain);
  // Through the dispatch: Broken first, then Feature.
  rig.mem = {};
  const Panel p = rig.click(box.fillet);
  EXPECT_EQ(keys(p).front(), "broken");
  EXPECT_EQ(texts(section(p, "broken")), (std::vector<std::string>{*plain}));

  // Fixes, in the offered order, each sending its position.
  const dp::FixLine fixes[] = {{"Remove the length", "moves 2 mm"}, {"Make the width driven", std::nullopt}};
  const auto fix = dp::fix_section(lost_sketch, fixes);
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->key, "fix");
  const auto& list = std::get<Row::List>(fix->rows.at(0).kind);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[1].label, "Make the width driven");
  EXPECT_EQ(list.items[0].note, "moves 2 mm");
  EXPECT_EQ(list.items[1].icon, "i14-relation");
  EXPECT_EQ(list.items[1].act, props::Act::app(ac::FixSketch{lost_sketch, 1}));
  EXPECT_FALSE(dp::fix_section(lost_sketch, {}));
}

// ---- the repair section ----

TEST(FeaturePanel, RepairRowsAsATable) {
  FilletedBox box;
  Rig rig(box.part);
  auto& dd = rig.design();
  const std::uint64_t f = box.fillet;
  using repair::State;

  // All re-found: no section, and the hint says nothing of repair.
  rig.rows(f, {lost(0, "Top face", State::Fine, {}), lost(1, "Right face", State::Fine, {})});
  Panel p = rig.click(f);
  EXPECT_FALSE(section(p, "repair"));
  EXPECT_EQ(p.subject.hint, "**\u23ce** edits it \u00b7 **\u232b** deletes it");

  struct Case {
    std::vector<repair::Row> rows;
    std::vector<std::string> texts;
    std::uint64_t count;
  };
  const Case cases[] = {
      {{lost(0, "Top face", State::Fine, {}), lost(1, "Side", State::Lost, {})},
       {"\u2713 **Top face** \u00b7 re-found",
        "**Side** \u00b7 missing \u00b7 no likely match \u00b7 **\u23ce** edits it to pick a face"},
       1},
      {{lost(0, "A", State::Fine, {}), lost(1, "B", State::Fine, {}), lost(2, "C", State::Fine, {}),
        lost(3, "D", State::Repaired, {}), lost(4, "Side", State::Check, {"Top face (Cut 1)"})},
       {"\u2713 **3 faces** \u00b7 re-found", "\u2713 **D** \u00b7 set by you",
        "**Side** \u00b7 changed shape \u00b7 same plane"},
       1},
      {{lost(0, "Top", State::Lost, {"Top (Cut 1)"}), lost(1, "Side", State::Lost, {"Side (Cut 1)", "Other"}),
        lost(2, "Back", State::Lost, {})},
       {"", "**Top** \u00b7 missing \u00b7 same plane", "**Side** \u00b7 missing \u00b7 same plane",
        "**Back** \u00b7 missing \u00b7 no likely match \u00b7 **\u23ce** edits it to pick a face"},
       3},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto s = dp::repair_section(dd, f, cases[i].rows, nullptr);
    ASSERT_TRUE(s) << i;
    EXPECT_EQ(s->title, "Repair");
    EXPECT_EQ(texts(&*s), cases[i].texts) << i;
    EXPECT_EQ(s->count, cases[i].count) << i;
  }
  // Two waiting rows with candidates: "Use the likeliest for each" over the three waiting.
  const auto all = dp::repair_section(dd, f, cases[2].rows, nullptr);
  const auto& item = std::get<Row::List>(all->rows.at(0).kind).items.at(0);
  EXPECT_EQ(item.label, "Use the likeliest for each");
  EXPECT_EQ(item.note, "3 faces");
  EXPECT_EQ(item.icon, "i36-plane");
  EXPECT_EQ(item.act, props::Act::app(ac::RepairAll{f}));
  // One with candidates does not get it.
  const auto single = dp::repair_section(dd, f, cases[1].rows, nullptr);
  for (const auto& r : single->rows) EXPECT_FALSE(std::holds_alternative<Row::List>(r.kind));

  // The link: over the candidate face, staging the row's reference.
  const auto& link = std::get<Row::TextItem>(all->rows.at(1).kind);
  EXPECT_EQ(link.item.label, "Use Top (Cut 1)");
  EXPECT_EQ(link.item.icon, "i36-plane");
  const props::Act use = props::Act::app(ac::RepairUse{f, 0, 0, std::nullopt, 0});
  EXPECT_EQ(link.item.act,
            (props::Act{props::Act::OnItem{command_support::face_item(fk::FaceRef{1, 40, std::nullopt}), props::ActBox(use)}}));

  // Through the dispatch, without a Repair state: the repair hint.
  rig.rows(f, cases[2].rows);
  rig.mem = {};
  p = rig.click(f);
  EXPECT_EQ(keys(p).front(), "repair");
  EXPECT_EQ(p.subject.hint, "**Use** a face below to repair it \u00b7 **\u23ce** edits it");
}

TEST(FeaturePanel, RepairStateMarksTheReferenceInHand) {
  FilletedBox box;
  Rig rig(box.part);
  const std::uint64_t f = box.fillet;
  const std::vector<repair::Row> rows = {lost(0, "Top", repair::State::Lost, {"Top (Cut 1)"}),
                                         lost(1, "Back", repair::State::Lost, {})};
  rig.rows(f, rows);
  rig.w->run(ac::Repair{});
  ASSERT_TRUE(rig.w->doc().repairing) << rig.w->note();
  const repair::Repairing& open = *rig.w->doc().repairing;
  Panel p = rig.click(f);
  EXPECT_EQ(p.subject.hint,
            "**\u23ce** uses the likeliest face \u00b7 **tab** the next \u00b7 **Done** applies the choices");
  auto t = texts(section(p, "repair"));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], "\u25b8 **Top** \u00b7 missing \u00b7 same plane");
  // The row without candidates takes the Repair's ways out.
  EXPECT_EQ(t[1], "**Back** \u00b7 missing \u00b7 " + open.rows[1].ways_out(rig.design(), true, true));
  EXPECT_TRUE(t[1].find("**X** suppresses the feature") != std::string::npos) << t[1];

  // Staging the likeliest through the link's own action: the choice worded, the hand on the next row.
  const auto& link = std::get<Row::TextItem>(section(p, "repair")->rows.at(0).kind);
  const auto& inner = std::get<props::Act::OnItem>(link.item.act.what).act.get();
  rig.w->run(std::get<props::Act::App>(inner.what).actions.at(0));
  p = rig.click(f);
  t = texts(section(p, "repair"));
  EXPECT_EQ(t[0], "**Top** \u00b7 missing \u00b7 \u2713 uses Top (Cut 1) \u00b7 same plane");
  EXPECT_TRUE(t[1].starts_with("\u25b8 **Back** \u00b7 missing \u00b7 no likely face")) << t[1];
  EXPECT_EQ(p.subject.hint, "**tab** the next \u00b7 **Done** applies the choices");
}

// The real rows of the feature command engine: the fillet's two edges lost the top face Cut renamed.
TEST(FeaturePanel, LostTopFaceThroughTheEngine) {
  lost_top_face::LostTopFace lt;
  testing::OverlayWindow w(lt.current, std::make_shared<state::command::Engine>(*state::command::feature_engine()));
  w.part().results = lt.current.results;
  w.design().healthy = lt.healthy;
  // The top face is lost; the front and right faces the two edges also name were found again.
  const auto engine_rows = engine::repair::rows(w.design(), lt.fillet);
  ASSERT_EQ(engine_rows.size(), 3u);
  const auto top = std::ranges::find(engine_rows, engine::repair::State::Lost, &engine::repair::Row::state);
  ASSERT_NE(top, engine_rows.end());
  ASSERT_FALSE(top->candidates.empty());
  props::Mem mem;
  w.doc().selection = {Item{Item::Feature{lt.fillet}}};
  const Panel p = props::subjects::subject(w.s, mem);
  const auto* s = section(p, "repair");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->count, 1u);
  ASSERT_EQ(s->rows.size(), 2u) << ::testing::PrintToString(texts(s));
  EXPECT_EQ(text_of(s->rows[0]), "\u2713 **2 faces** \u00b7 re-found") << ::testing::PrintToString(texts(s));
  ASSERT_TRUE(std::holds_alternative<Row::TextItem>(s->rows[1].kind)) << ::testing::PrintToString(texts(s));
  const auto& link = std::get<Row::TextItem>(s->rows[1].kind);
  const std::string called = engine::repair::called(lt.healthy, lt.face({0, 0, 1}));
  EXPECT_TRUE(link.text.starts_with("**" + called + "** \u00b7 missing \u00b7 ")) << link.text;
  EXPECT_EQ(link.item.label, "Use " + top->offers[0].first);
  // The link marks the engine's likeliest face, and stages the reference as Repair keys it.
  const auto& on = std::get<props::Act::OnItem>(link.item.act.what);
  ASSERT_FALSE(top->faces.empty());
  EXPECT_EQ(on.item, command_support::face_item(top->faces[0]));
  w.run(ac::Repair{});
  ASSERT_TRUE(w.doc().repairing);
  w.run(std::get<props::Act::App>(on.act.get().what).actions.at(0));
  EXPECT_EQ(w.doc().repairing->rows.at(0).staged.kind, repair::Choice::Use);
  EXPECT_EQ(p.subject.hint, "**Use** a face below to repair it \u00b7 **\u23ce** edits it");
}

}  // namespace tarnel_fe::feature_panel_testing
