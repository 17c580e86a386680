// The assembly tab's card panels over hand-made facts and assembly documents: the assembly, placed parts one
// and several at a time, the placement readout against rotation matrices built here, the mating panel, one
// and several picked mates.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/panel_reads.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/props/subjects/asm.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/command.hpp"

namespace props_asm_panels_test {
namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace pa = tarnel_fe::props::asm_;
namespace ac = tarnel_fe::state::action;
namespace mt = tarnel_fe::state::asm_mate;
namespace tg = tarnel_fe::state::document::target;
namespace in = tarnel_fe::props;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using Sel = ombric_core::selection::item::Item;
using panel_reads::kvs;
using panel_reads::list_of;
using panel_reads::section;
using panel_reads::texts;

// A part directly in the assembly, as its path is its own id alone. The facts not set here keep
// their defaults, which the panels read as fully held by its mates: tests start from that and
// change one thing at a time.
ea::PartFact part(std::uint64_t id, std::string label, std::string design = "Block") {
  ea::PartFact f;
  f.id = id;
  f.path = {id};
  f.label = std::move(label);
  f.name = f.label;
  f.design = std::move(design);
  return f;
}

// A mate that holds: no problem, no waiting and no conflict. The parts matter just where a panel
// looks for the mates of one part.
ea::MateFact mate(std::uint64_t id, std::string words, std::string kind, std::vector<std::uint64_t> parts = {}) {
  ea::MateFact m;
  m.id = id;
  m.words = std::move(words);
  m.kind = std::move(kind);
  m.parts = std::move(parts);
  return m;
}

// The last argument marks a key parameter, which is what puts the star before its name in the
// panel.
ea::ParamFact param(std::string design, std::string name, double mm, bool key) {
  return {std::move(design), std::move(name), ombric_part::params::Quantity{mm, ombric_part::params::Dim{1, 0}}, key};
}

// The result points at the facts and the document without owning them. Both must outlive it, and
// facts changed later show through it. A null document leaves the panels without a placement to
// read.
pa::Doc doc_of(const ea::AsmFacts& facts, const ombric_core::assembly_doc::AssemblyDocument* doc = nullptr) {
  pa::Doc d;
  d.name = "Gearbox";
  d.facts = &facts;
  d.doc = doc;
  return d;
}

const in::Act& act_of(const in::Item& item) { return item.act; }

// Any other kind of act gives an empty list, so a comparison fails with a message instead of
// throwing. Indexing the result needs an act that is known to hold actions.
std::vector<ac::Action> actions(const in::Act& act) {
  const auto* app = std::get_if<in::Act::App>(&act.what);
  return app == nullptr ? std::vector<ac::Action>{} : app->actions;
}

ac::Action mate_action(mt::MateAction a) { return ac::Action{ac::Mate{std::move(a)}}; }

// ---- the assembly ----

TEST(AsmDocumentPanel, HintsCountPartsMatesAndGroupsOrSayWhyNot) {
  struct Case {
    std::size_t parts, mates, groups;
    std::string hint;
  };
  // Mates are named even at zero, so that a lone part reads "1 part · 0 mates", unless there are
  // groups to name: then zero mates drop out, as in "2 parts · 1 group". A count of one takes the
  // singular.
  const std::vector<Case> cases = {
      {1, 0, 0, "1 part \u00b7 0 mates"},
      {2, 1, 3, "2 parts \u00b7 1 mate \u00b7 3 groups"},
      {2, 0, 1, "2 parts \u00b7 1 group"},
      {3, 2, 0, "3 parts \u00b7 2 mates"},
      {0, 0, 0, "Empty assembly \u00b7 press **I** to insert a part"},
  };
  for (const auto& c : cases) {
    ea::AsmFacts facts;
    for (std::size_t i = 0; i < c.parts; ++i) facts.parts.push_back(part(i + 1, "P" + std::to_string(i)));
    for (std::size_t i = 0; i < c.mates; ++i) facts.mates.push_back(mate(i + 1, "M", "revolute"));
    for (std::size_t i = 0; i < c.groups; ++i) facts.groups.push_back({"G", {}, i + 1});
    const auto panel = pa::document(doc_of(facts), "Gearbox");
    EXPECT_EQ(panel.subject.hint, c.hint) << c.parts << " " << c.mates << " " << c.groups;
    EXPECT_EQ(panel.subject.title, "Gearbox");
    EXPECT_EQ(panel.icon, "m-assembly");
    EXPECT_FALSE(panel.alarm);
    EXPECT_EQ(kvs(section(panel, "document")), (std::vector<std::string>{"Units=mm", "Up axis=Z"}));
  }
  ea::AsmFacts facts;
  facts.parts.push_back(part(1, "A"));
  auto d = doc_of(facts);
  // The part is still in the facts, but an assembly that isn't open yet says so instead of giving
  // counts.
  d.opened = false;
  EXPECT_EQ(pa::document(d, "Gearbox").subject.hint, "Gearbox is still opening \u00b7 try again in a moment");
  // The failure wins over "still opening", although opened is false in both cases.
  d.failed = "Couldn't open Gearbox.asm \u00b7 it is not an assembly";
  EXPECT_EQ(pa::document(d, "Gearbox").subject.hint, "Couldn't open Gearbox.asm \u00b7 it is not an assembly");
}

TEST(AsmDocumentPanel, ProblemsListOnlyMatesThatWaitOrFail) {
  ea::AsmFacts facts;
  facts.parts.push_back(part(1, "A"));
  facts.mates = {mate(1, "Fine", "fastened"), mate(2, "Broken", "planar"), mate(3, "Waits", "revolute")};
  facts.mates[1].problem = "Can't hold it";
  facts.mates[2].waiting = "waiting for Shaft";
  // This mate both waits and has a problem, to show which of the two its note takes.
  facts.mates[2].problem = "also a problem";
  const auto panel = pa::document(doc_of(facts), "Gearbox");
  const auto* list = list_of(section(panel, "problems"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->items.size(), 2u);
  EXPECT_EQ(list->items[0].label, "Broken");
  EXPECT_EQ(list->items[0].note, "Can't hold it");
  EXPECT_EQ(list->items[1].note, "waiting for Shaft") << "the waiting sentence comes before the problem";
  EXPECT_EQ(actions(list->items[1].act), (std::vector<ac::Action>{ac::Select{Sel{Sel::Mate{3}}}}));
  // Just the mate without trouble is left, and the section goes altogether instead of standing
  // empty.
  facts.mates.resize(1);
  EXPECT_EQ(section(pa::document(doc_of(facts), "Gearbox"), "problems"), nullptr);
}

TEST(AsmDocumentPanel, KeyParametersOpenTheDesignOfTheFirstPartPlacingItCaseFolded) {
  ea::AsmFacts facts;
  // Unlike the problems, this section stays when it has nothing to list and says where parameters
  // come from.
  EXPECT_EQ(texts(section(pa::document(doc_of(facts), "G"), "key parameters")),
            (std::vector<std::string>{"None yet \u00b7 the designs you insert bring theirs"}));
  // The first part is a trap for matching by the start of a name: its design is "Brackets", while
  // the parameters belong to "Bracket". The other two have that name in lower case, so whole names
  // have to be compared without regard to case.
  facts.parts = {part(4, "Brackets \u00b7 1", "Brackets"), part(7, "bracket \u00b7 1", "bracket"),
                 part(9, "bracket \u00b7 2", "bracket")};
  facts.params = {param("Bracket", "width", 10, false), param("Bracket", "hole", 5, true),
                  param("Brackets", "depth", 3, true), param("Shaft", "length", 40, true)};
  const auto panel = pa::document(doc_of(facts), "G");
  const auto* list = list_of(section(panel, "key parameters"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->items.size(), 3u) << "with a key parameter only the key ones are listed";
  // The item carries two actions in this order: open the part, then select the parameter. "width"
  // is missing from the list because it isn't a key parameter while others are.
  EXPECT_EQ(list->items[0].label, "\u2605 hole");
  ASSERT_TRUE(list->items[0].note);
  // The note names the design as the parameter spells it, "Bracket", not "bracket" as the placed
  // part does. The value in front of it is not checked here.
  EXPECT_TRUE(list->items[0].note->ends_with(" \u00b7 change it in Bracket")) << *list->items[0].note;
  EXPECT_EQ(list->items[0].icon, "n-parameter");
  // "Bracket" is placed by "bracket" (id 7, the first such part), not by "Brackets".
  EXPECT_EQ(actions(act_of(list->items[0])),
            (std::vector<ac::Action>{ac::AsmPart{7, {tarnel_fe::state::asm_::PartAction::Open{}}},
                                     ac::Select{Sel{Sel::Parameter{"hole"}}}}));
  // "depth" belongs to "Brackets" and so opens part 4, the one that "Bracket" had to pass over.
  EXPECT_EQ(actions(act_of(list->items[1]))[0], (ac::Action{ac::AsmPart{4, {tarnel_fe::state::asm_::PartAction::Open{}}}}));
  EXPECT_TRUE(std::holds_alternative<in::Act::Nothing>(list->items[2].act.what)) << "no part places Shaft";
  // Without key marks every parameter is listed, by name alone.
  for (auto& p : facts.params) p.key = false;
  const auto all = pa::document(doc_of(facts), "G");
  ASSERT_EQ(list_of(section(all, "key parameters"))->items.size(), 4u);
  EXPECT_EQ(list_of(section(all, "key parameters"))->items[0].label, "width");
}

// ---- one placed part ----

TEST(AsmPlacedPart, HintsAndItemNotesInTheirOrder) {
  struct Case {
    std::string what;
    ea::PartFact fact;
    std::string hint;
    std::optional<std::string> note;
  };
  // Each case starts from a fresh part 3 that is fully held, so just what the change sets can
  // account for the outcome.
  auto f = [](auto change) {
    auto p = part(3, "Bracket \u00b7 1");
    change(p);
    return p;
  };
  // The cases run from the strongest fact down. A missing file wins over suppressed, suppressed
  // over fixed, and fixed over the count of free motions; not being held wins over that count too.
  // So the first part reads "Can't find", though it is also suppressed and fixed. Six free motions
  // aren't spelled out, as nothing restrains the part; two are, as "slide, rotate". A failed
  // formula stands behind the free motions when there are some and behind "Held where its formula
  // left it" when there are none.
  const std::vector<Case> cases = {
      {"missing, suppressed, fixed",
       f([](ea::PartFact& p) { p.waits_on = "Bracket.part", p.suppressed = true, p.fixed = true; }),
       "Can't find Bracket.part \u00b7 Locate\u2026 on the strip above the canvas finds it", "Can't find Bracket.part"},
      {"suppressed, fixed", f([](ea::PartFact& p) { p.suppressed = true, p.fixed = true; }),
       "Suppressed \u00b7 Unsuppress from its menu", "Suppressed"},
      {"fixed, free count", f([](ea::PartFact& p) { p.fixed = true, p.free = 6; }),
       "Fixed in place \u00b7 **K** unfixes it", "Fixed"},
      {"six free", f([](ea::PartFact& p) { p.free = 6, p.can_slide = true, p.can_rotate = true; }),
       "6 free \u00b7 **K** fixes it", "6 free"},
      {"two free", f([](ea::PartFact& p) { p.free = 2, p.can_slide = true, p.can_rotate = true; }),
       "2 free \u00b7 slide, rotate \u00b7 **K** fixes it", "2 free \u00b7 slide, rotate"},
      {"trouble", f([](ea::PartFact& p) { p.unheld = "Not held by its mates \u00b7 they hold it elsewhere", p.free = 1; }),
       "Not held by its mates \u00b7 they hold it elsewhere", "Not held by its mates"},
      {"stale, no chip", f([](ea::PartFact& p) { p.stale = "its formula failed"; }),
       "Held where its formula left it \u00b7 its formula failed", "Held where its formula left it"},
      {"stale with chip", f([](ea::PartFact& p) { p.stale = "its formula failed", p.free = 1, p.can_rotate = true; }),
       "1 free \u00b7 rotate \u00b7 its formula failed", "1 free \u00b7 rotate"},
      {"held", f([](ea::PartFact&) {}), "Fully held by its mates", std::nullopt},
      {"grouped, unknown group", f([](ea::PartFact& p) { p.group = 99; }), "Fully held by its mates", "Grouped"},
      {"grouped", f([](ea::PartFact& p) { p.group = 5; }),
       "Grouped as designed \u00b7 the Frame row under Mates ungroups it", "Grouped"},
  };
  ea::AsmFacts facts;
  // The group has id 5, so the part with group 99 finds no row to point at: its hint falls back to
  // "Fully held by its mates". Its item still notes "Grouped", since placed_item gets just the
  // part's fact and can't look the group up.
  facts.groups.push_back({"Frame", {3, 4}, 5});
  for (const auto& c : cases) {
    const auto panel = pa::placed_part(doc_of(facts), "Gearbox", &c.fact);
    EXPECT_EQ(panel.subject.hint, c.hint) << c.what;
    EXPECT_EQ(panel.subject.title, "Bracket \u00b7 1") << c.what;
    // The pin follows the fixed flag alone, so the missing and the suppressed part wear it too,
    // although their hints speak of something else.
    EXPECT_EQ(panel.icon, c.fact.fixed ? "s-pin" : "m-part") << c.what;
    EXPECT_FALSE(panel.subject.chip) << c.what;
    const auto item = pa::placed_item(c.fact);
    EXPECT_EQ(item.note, c.note) << c.what;
    EXPECT_EQ(item.label, "Bracket \u00b7 1");
    // The item selects by path, not by id; for a part directly in the assembly the path is the id
    // alone.
    EXPECT_EQ(actions(item.act), (std::vector<ac::Action>{ac::Select{Sel{Sel::Occurrence{{3}}}}}));
  }
  // No part is the assembly's own panel.
  const auto none = pa::placed_part(doc_of(facts), "Gearbox", nullptr);
  EXPECT_EQ(none.subject.title, "Gearbox");
  EXPECT_EQ(none.icon, "m-assembly");
}

// An assembly document in a directory of its own, with facts set by hand beside it. The directory
// is declared first because the document is made from its path, and so it also goes last.
struct PlacedRig : ::testing::Test {
  cadkernel::support::TempDir dir;
  ombric_core::assembly_doc::AssemblyDocument doc = ombric_core::assembly_doc::AssemblyDocument::new_(dir.path().string());
  ea::AsmFacts facts;

  // Puts an instance straight into the document's state. The facts don't change with it, so a test
  // has to add a part fact with the same id for a panel to bring the two together.
  void place(std::uint64_t id, Frame at) {
    ombric_assembly::model::Instance instance;
    instance.id = id;
    instance.name = "P";
    instance.placement = at;
    doc.assembly.state.instances.push_back(instance);
  }
};

// Sets the origin and the turned x and y axes; z keeps the frame's default, as a turn about z
// leaves it alone. At 30 degrees x is (0.866, 0.5, 0) and y is (-0.5, 0.866, 0).
Frame turned_about_z(double degrees, Vec3 origin) {
  const double r = degrees * std::numbers::pi / 180;
  Frame f;
  f.o = origin;
  f.x = {std::cos(r), std::sin(r), 0};
  f.y = {-std::sin(r), std::cos(r), 0};
  return f;
}

TEST_F(PlacedRig, PlacementRowsEditableAloneReadOnlyInAGroupAndMatesHoldingIt) {
  place(3, turned_about_z(30, {10, 0, 2.5}));
  // The group lists part 3, but the part's own fact doesn't name the group yet. The part's fact
  // decides, so its position can be edited until f.group is set below.
  facts.groups.push_back({"Frame", {3}, 5});
  // The second mate joins parts 2 and 4, so it must not appear in the panel of part 3.
  facts.mates = {mate(1, "Bracket on Base", "planar", {2, 3}), mate(2, "Other", "revolute", {2, 4})};
  auto f = part(3, "Bracket \u00b7 1", "Bracket");
  const auto alone = pa::placed_part(doc_of(facts, &doc), "Gearbox", &f);
  EXPECT_EQ(panel_reads::keys_of(alone), (std::vector<std::string>{"part", "placement", "mates"}));
  EXPECT_EQ(kvs(section(alone, "part")), (std::vector<std::string>{"Design=Bracket"}));
  const auto* placement = section(alone, "placement");
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(kvs(placement), (std::vector<std::string>{"Fixed=No"}));
  std::vector<std::string> fields;
  for (const auto& row : placement->rows) {
    const auto* field = std::get_if<in::Row::Field>(&row.kind);
    if (field == nullptr) continue;
    // std::get throws for any other target, so a field that edits something else fails the test
    // here.
    const auto& t = std::get<tg::AsmPosition>(field->target.what);
    EXPECT_EQ(t.part, 3u);
    EXPECT_FALSE(field->spec.formula);
    EXPECT_FALSE(field->spec.read_only);
    // Axes 0 to 2 are the coordinates in millimetres, 3 to 5 the turns about x, y and z in
    // degrees.
    EXPECT_EQ(field->spec.kind, t.axis < 3 ? tarnel_fe::props::expr::Kind::Length : tarnel_fe::props::expr::Kind::Angle);
    // Six decimals hide the rounding of the trigonometry, but not a sign: a tiny negative value
    // would print as -0.000000 and fail the comparison.
    fields.push_back(fmt::format("{}|{}|{}|{:.6f}", field->spec.key, field->spec.label, t.axis, field->spec.value));
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"asm-position:3:0|X|0|10.000000", "asm-position:3:1|Y|1|0.000000",
                                              "asm-position:3:2|Z|2|2.500000", "asm-position:3:3|Rx|3|0.000000",
                                              "asm-position:3:4|Ry|4|0.000000", "asm-position:3:5|Rz|5|30.000000"}));
  const auto* held = list_of(section(alone, "mates"));
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->items.size(), 1u);
  EXPECT_EQ(held->items[0].label, "Bracket on Base");
  EXPECT_EQ(held->items[0].note, "planar");
  EXPECT_EQ(held->items[0].icon, "i39-mate");

  // In a group the six fields give way to two lines of text, so the part can't be moved by typing
  // while its group holds it in place.
  f.group = 5;
  f.fixed = true;
  const auto grouped = pa::placed_part(doc_of(facts, &doc), "Gearbox", &f);
  EXPECT_EQ(kvs(section(grouped, "placement")),
            (std::vector<std::string>{"Fixed=Yes", "Grouped=As designed", "Position=X 10 \u00b7 Y 0 \u00b7 Z 2.5[mm]",
                                      "Rotation=Rx 0\u00b0 \u00b7 Ry 0\u00b0 \u00b7 Rz 30\u00b0"}));
  EXPECT_EQ(grouped.icon, "s-pin");
  // No document, or an instance it doesn't know: no coordinate rows.
  f.group.reset();
  using DocPtr = const ombric_core::assembly_doc::AssemblyDocument*;
  // There are two ways to have no placement: no document at all with a known id, or a document
  // without an instance 77. The Fixed row is left in both, since it comes from the facts.
  for (const DocPtr d : {DocPtr{nullptr}, DocPtr{&doc}}) {
    auto unknown = f;
    unknown.id = d == nullptr ? 3 : 77;
    const auto panel = pa::placed_part(doc_of(facts, d), "Gearbox", &unknown);
    EXPECT_EQ(section(panel, "placement")->rows.size(), 1u);
  }
}

// ---- the placement readout ----

Frame from_rows(const std::array<std::array<double, 3>, 3>& r, Vec3 o) {
  // A frame holds its axes, which are the columns of the matrix, while r is given by rows; that is
  // why the second index stays the same along each line. Copying rows instead would give the
  // inverse turn, and each angle would be read wrong.
  Frame f;
  f.o = o;
  f.x = {r[0][0], r[1][0], r[2][0]};
  f.y = {r[0][1], r[1][1], r[2][1]};
  f.z = {r[0][2], r[1][2], r[2][2]};
  return f;
}

using M3 = std::array<std::array<double, 3>, 3>;
// The sum runs into c, so c has to start at zero, which the empty braces see to.
M3 mul(const M3& a, const M3& b) {
  M3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}
// Rz(c)·Ry(b)·Rx(a), angles in degrees.
M3 zyx(double a, double b, double c) {
  const double k = std::numbers::pi / 180;
  const double ca = std::cos(a * k), sa = std::sin(a * k), cb = std::cos(b * k), sb = std::sin(b * k),
               cc = std::cos(c * k), sc = std::sin(c * k);
  const M3 rx = {{{1, 0, 0}, {0, ca, -sa}, {0, sa, ca}}};
  const M3 ry = {{{cb, 0, sb}, {0, 1, 0}, {-sb, 0, cb}}};
  const M3 rz = {{{cc, -sc, 0}, {sc, cc, 0}, {0, 0, 1}}};
  // The turn about x acts first and the one about z last. Any other order gives a different matrix
  // for the same three angles, and the readout would not give them back.
  return mul(rz, mul(ry, rx));
}

// Works just on a key and value row; std::get throws on others.
std::string value_of(const in::Row& row) { return std::get<in::Row::Kv>(row.kind).value; }

TEST(AsmPlaceRows, ReadoutsOfKnownTurnsAndSmallValues) {
  struct Case {
    double a, b, c;
    Vec3 o;
    std::string position, rotation;
  };
  // Lengths read to two decimals, 123.456 as 123.46, but a small one keeps the digits it needs not
  // to read 0: 0.001 and 0.0004. A turn of 1e-10 degrees does read 0, while 0.01 stays. Negative
  // numbers take the sign U+2212 and not a hyphen.
  const std::vector<Case> cases = {
      {0, 0, 0, {10, 0, 2.5}, "X 10 \u00b7 Y 0 \u00b7 Z 2.5", "Rx 0\u00b0 \u00b7 Ry 0\u00b0 \u00b7 Rz 0\u00b0"},
      {0, 0, 30, {0, 0, 0}, "X 0 \u00b7 Y 0 \u00b7 Z 0", "Rx 0\u00b0 \u00b7 Ry 0\u00b0 \u00b7 Rz 30\u00b0"},
      {90, 0, 0, {-1.25, 0, 0}, "X \u22121.25 \u00b7 Y 0 \u00b7 Z 0", "Rx 90\u00b0 \u00b7 Ry 0\u00b0 \u00b7 Rz 0\u00b0"},
      {0, 0, 1e-10, {0.001, 0.0004, 123.456}, "X 0.001 \u00b7 Y 0.0004 \u00b7 Z 123.46",
       "Rx 0\u00b0 \u00b7 Ry 0\u00b0 \u00b7 Rz 0\u00b0"},
      {0, 0, 0.01, {0, 0, 0}, "X 0 \u00b7 Y 0 \u00b7 Z 0", "Rx 0\u00b0 \u00b7 Ry 0\u00b0 \u00b7 Rz 0.01\u00b0"},
      {0, -45, 0, {0, 0, 0}, "X 0 \u00b7 Y 0 \u00b7 Z 0", "Rx 0\u00b0 \u00b7 Ry \u221245\u00b0 \u00b7 Rz 0\u00b0"},
  };
  for (const auto& c : cases) {
    const auto rows = pa::place_rows(from_rows(zyx(c.a, c.b, c.c), c.o));
    EXPECT_EQ(std::get<in::Row::Kv>(rows[0].kind).key, "Position");
    EXPECT_EQ(std::get<in::Row::Kv>(rows[0].kind).unit, "mm");
    EXPECT_EQ(value_of(rows[0]), c.position);
    EXPECT_EQ(std::get<in::Row::Kv>(rows[1].kind).key, "Rotation");
    // The rotation has no unit because each of its numbers carries its own degree sign.
    EXPECT_FALSE(std::get<in::Row::Kv>(rows[1].kind).unit);
    EXPECT_EQ(value_of(rows[1]), c.rotation) << c.a << " " << c.b << " " << c.c;
  }
}

// The readout's three angles read back from random rotations built as Rz·Ry·Rx products.
TEST(AsmPlaceRows, AnglesReadBackFromRandomRotationMatrices) {
  std::mt19937 rng(213);
  // With the turn about y inside ±90 degrees the three angles of a rotation are unique. At ±90 the
  // turns about x and z act about the same axis and can't be told apart, so the range stops at 89.
  // The others stop at 179, where rounding can't carry an angle over to the other side of 180.
  std::uniform_real_distribution<double> any(-179, 179), tilt(-89, 89);
  auto number = [](std::string_view text) {
    std::string t(text);
    // The minus U+2212 takes three bytes in UTF-8 and is swapped for the hyphen that std::stod
    // understands.
    if (t.starts_with("\u2212")) t = "-" + t.substr(3);
    return std::stod(t);
  };
  for (int i = 0; i < 300; ++i) {
    const double a = any(rng), b = tilt(rng), c = any(rng);
    const auto rotation = value_of(pa::place_rows(from_rows(zyx(a, b, c), {0, 0, 0}))[1]);
    // "Rx a° · Ry b° · Rz c°": each number between its name's space and its degree sign.
    std::vector<double> read;
    // Each R starts a name, "Rx", "Ry" or "Rz". The search goes on from the degree sign after the
    // number, so it moves forward each time and ends when no R is left.
    for (std::size_t at = 0; (at = rotation.find('R', at)) != std::string::npos;) {
      const auto from = rotation.find(' ', at) + 1;
      const auto end = rotation.find("\u00b0", from);
      read.push_back(number(std::string_view(rotation).substr(from, end - from)));
      at = end;
    }
    ASSERT_EQ(read.size(), 3u) << rotation;
    // The tolerance leaves room for the rounding of the text, which has fewer digits than the
    // angle put in.
    EXPECT_NEAR(read[0], a, 0.05) << rotation;
    EXPECT_NEAR(read[1], b, 0.05) << rotation;
    EXPECT_NEAR(read[2], c, 0.05) << rotation;
  }
}

// ---- several placed parts ----

TEST(AsmSeveral, HintsByWhatThePickedPartsAre) {
  // Label and path both follow from the id, so a part can be picked by its path and recognized by
  // its name.
  auto f = [](std::uint64_t id, auto change) {
    auto p = part(id, "P" + std::to_string(id));
    change(p);
    return p;
  };
  auto fixed = [](ea::PartFact& p) { p.fixed = true; };
  auto loose = [](ea::PartFact& p) { p.free = 1, p.can_rotate = true; };
  auto held = [](ea::PartFact&) {};
  // Suppressed and fixed at once, to check that such a part counts as suppressed and not as fixed.
  auto suppressed = [](ea::PartFact& p) { p.suppressed = true, p.fixed = true; };
  // No free motion is set, yet a part its mates can't hold counts as not fully held.
  auto troubled = [](ea::PartFact& p) { p.unheld = "Not held"; };
  struct Case {
    std::string what;
    std::vector<ea::PartFact> parts;
    bool group;
    std::string hint;
  };
  // When all the parts are alike the hint says what to do with them; otherwise it counts them as
  // not fully held, fixed, fully held, suppressed, in that order and without the zeros. So held,
  // suppressed and troubled give "1 not fully held · 1 fully held · 1 suppressed". A group speaks
  // as one: a single fixed member makes it fixed.
  const std::vector<Case> cases = {
      {"mixed", {f(1, fixed), f(2, loose), f(3, held)}, false, "1 not fully held \u00b7 1 fixed \u00b7 1 fully held"},
      {"all suppressed", {f(1, suppressed), f(2, suppressed)}, false, "Suppressed \u00b7 Unsuppress from their menu"},
      {"group with a fixed member", {f(1, fixed), f(2, held)}, true, "Fixed \u00b7 **I** inserts the next part"},
      {"group held", {f(1, held), f(2, held)}, true, "Grouped as designed"},
      {"all fixed", {f(1, fixed), f(2, fixed)}, false, "Fixed in place \u00b7 **K** unfixes them"},
      {"all held", {f(1, held), f(2, held)}, false, "Fully held by its mates"},
      {"all loose", {f(1, loose), f(2, troubled)}, false, "Pick an edge on each, then press **M**"},
      {"held and suppressed", {f(1, held), f(2, suppressed), f(3, troubled)}, false,
       "1 not fully held \u00b7 1 fully held \u00b7 1 suppressed"},
  };
  for (const auto& c : cases) {
    ea::AsmFacts facts;
    facts.parts = c.parts;
    // In the facts but not picked, so it must neither be counted nor listed.
    facts.parts.push_back(part(50, "Not picked"));
    const ombric_assembly::model::Group group{"G", {1, 2}, 8};
    std::vector<Sel> picks;
    // Picked in reverse, so a list that followed the picks would start with the wrong part.
    for (auto it = c.parts.rbegin(); it != c.parts.rend(); ++it) picks.push_back(Sel{Sel::Occurrence{it->path}});
    // A mate among the picks is passed over: the number of items below is that of the parts alone.
    picks.push_back(Sel{Sel::Mate{3}});
    const auto panel = pa::several(doc_of(facts), picks, c.group ? &group : nullptr, "3 parts");
    EXPECT_EQ(panel.subject.hint, c.hint) << c.what;
    EXPECT_EQ(panel.subject.title, "3 parts");
    EXPECT_EQ(panel.icon, "m-part");
    const auto* list = list_of(section(panel, "parts"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), c.parts.size()) << c.what;
    EXPECT_EQ(list->items.front().label, c.parts.front().label) << "the parts are listed in the facts' order";
    // Several parts have a placement in common just when they are a group; otherwise the section
    // is left out.
    EXPECT_EQ(section(panel, "placement") != nullptr, c.group) << c.what;
  }
}

TEST(AsmSeveral, NothingPlacedPickedSaysNothingAndListsNothing) {
  ea::AsmFacts facts;
  facts.parts = {part(1, "A"), part(2, "B")};
  // A mate is not a part, and no part has the path {9}, so neither pick counts. The section stays
  // with an empty list.
  const std::vector<Sel> picks = {Sel{Sel::Mate{1}}, Sel{Sel::Occurrence{{9}}}};
  const auto panel = pa::several(doc_of(facts), picks, nullptr, "");
  EXPECT_EQ(panel.subject.hint, "");
  const auto* list = list_of(section(panel, "parts"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->items.empty());
}

TEST_F(PlacedRig, APickedGroupReadsItsFirstMembersPlacement) {
  place(2, turned_about_z(-90, {0, 5, 0}));
  facts.parts = {part(1, "A"), part(2, "B")};
  facts.parts[0].fixed = true;
  // Part 2 comes first in the group although part 1 comes first in the facts and the picks, so the
  // placement has to follow the group's own order. Fixed comes from part 1: one fixed member is
  // enough.
  const ombric_assembly::model::Group group{"G", {2, 1}, 8};
  const std::vector<Sel> picks = {Sel{Sel::Occurrence{{1}}}, Sel{Sel::Occurrence{{2}}}};
  const auto panel = pa::several(doc_of(facts, &doc), picks, &group, "2 parts");
  EXPECT_EQ(kvs(section(panel, "placement")),
            (std::vector<std::string>{"Fixed=Yes", "Grouped=As designed", "Position=X 0 \u00b7 Y 5 \u00b7 Z 0[mm]",
                                      "Rotation=Rx 0\u00b0 \u00b7 Ry 0\u00b0 \u00b7 Rz \u221290\u00b0"}));
  // Now part 1 leads, and it has no instance in the document. The panel doesn't turn to part 2 for
  // a placement; just the Fixed and Grouped rows remain.
  const ombric_assembly::model::Group unplaced{"G", {1, 2}, 8};
  EXPECT_EQ(kvs(section(pa::several(doc_of(facts, &doc), picks, &unplaced, ""), "placement")).size(), 2u);
}

// ---- the mating panel ----

const in::Row::Well& well(const in::Panel& p, std::size_t i) {
  // The panel must have a "picks" section, whose null pointer would otherwise be followed; a wrong
  // index or another kind of row throws. The reference points into the panel, so it ends when the
  // panel is replaced.
  return std::get<in::Row::Well>(section(p, "picks")->rows.at(i).kind);
}

// One well at a time takes the next pick: the first that is empty or has lost its pick. The steps
// move that well from Moves to the other and back again.
TEST(AsmMatePanel, WellsTakeTheNextPickAndALostPickAgain) {
  pa::MatingFacts m;
  pa::MatingContext context;
  auto p = pa::mate_panel(m, context);
  EXPECT_EQ(well(p, 0).label, "Moves");
  EXPECT_TRUE(well(p, 0).active);
  EXPECT_FALSE(well(p, 1).active);
  EXPECT_TRUE(well(p, 0).chips.empty());
  EXPECT_EQ(well(p, 1).hints, (std::vector<std::string_view>{"Pick in canvas"}));
  EXPECT_EQ(texts(section(p, "type")), (std::vector<std::string>{"Pick two to see the readings"}));
  EXPECT_EQ(section(p, "settings"), nullptr);
  EXPECT_EQ(p.subject.title, "Mate");
  EXPECT_FALSE(p.alarm);

  m.moving = pa::MatingFacts::Pick{"Face \u00b7 Bracket \u00b7 1", false};
  p = pa::mate_panel(m, context);
  EXPECT_FALSE(well(p, 0).active);
  EXPECT_TRUE(well(p, 1).active);
  ASSERT_EQ(well(p, 0).chips.size(), 1u);
  EXPECT_EQ(well(p, 0).chips[0].label, "Face \u00b7 Bracket \u00b7 1");
  EXPECT_TRUE(well(p, 0).chips[0].removable);
  // The remove act names its side, so clearing one pick leaves the other alone.
  EXPECT_EQ(well(p, 0).removes, (std::vector<in::Act>{in::Act::app(mate_action({mt::MateAction::ClearPick{mt::MateAction::Side::First}}))}));

  // The first pick is lost while the second is good. The lost chip stays to show what is missing,
  // but it can't be removed, and the next pick replaces it.
  m.moving->lost = true;
  m.staying = pa::MatingFacts::Pick{"Edge \u00b7 Pin \u00b7 1", false};
  p = pa::mate_panel(m, context);
  EXPECT_TRUE(well(p, 0).chips[0].lost);
  EXPECT_FALSE(well(p, 0).chips[0].removable);
  EXPECT_TRUE(well(p, 0).active) << "a lost pick's well takes the next pick";
  EXPECT_FALSE(well(p, 1).active);
  EXPECT_EQ(well(p, 1).removes, (std::vector<in::Act>{in::Act::app(mate_action({mt::MateAction::ClearPick{mt::MateAction::Side::Second}}))}));
}

TEST(AsmMatePanel, ReadingsSpinHintMoreRowAndTitles) {
  pa::MatingFacts m;
  m.readings = {"Fastened", "Planar"};
  // An index into the readings, so 1 chooses Planar, which the radio and the title both show.
  m.chosen = 1;
  pa::MatingContext context;
  context.labs = false;
  auto p = pa::mate_panel(m, context);
  const auto* type = section(p, "type");
  ASSERT_NE(type, nullptr);
  const auto& radio = std::get<in::Row::Radio>(type->rows[0].kind);
  ASSERT_EQ(radio.options.size(), 2u);
  EXPECT_FALSE(radio.options[0].selected);
  EXPECT_TRUE(radio.options[1].selected);
  EXPECT_EQ(radio.options[1].act, in::Act::app(mate_action({mt::MateAction::UseReading{1}})));
  // Neither Fastened nor Planar gets a part to spin on an axis, so the panel says what to pick for
  // that. With Revolute and Cylindrical among the readings below, the sentence goes.
  EXPECT_EQ(texts(type), (std::vector<std::string>{"To spin, pick a round edge on each part, such as a hole and a shaft"}));
  EXPECT_TRUE(kvs(type).empty()) << "labs off and the sentence is a later build's: no More";
  ASSERT_TRUE(type->action);
  EXPECT_EQ(type->action->label, "next");
  EXPECT_EQ(type->action->icon, "M");
  EXPECT_EQ(type->action->act, in::Act::app(mate_action({mt::MateAction::NextReading{}})));
  EXPECT_EQ(p.subject.title, "Mate \u00b7 Planar");

  context.labs = true;
  m.readings = {"Revolute", "Cylindrical", "Fastened"};
  m.chosen = 0;
  p = pa::mate_panel(m, context);
  EXPECT_TRUE(texts(section(p, "type")).empty());
  // The same row is absent above with labs off, so the switch alone brings it in.
  EXPECT_EQ(kvs(section(p, "type")), (std::vector<std::string>{"More=Comes in a later build"}));
  EXPECT_EQ(p.subject.title, "Mate \u00b7 Revolute");

  // The title goes by the number of mates being edited: one is called by its name, while several
  // are counted and followed by the chosen reading.
  m.editing = {4};
  m.name = "Pin in Bracket";
  EXPECT_EQ(pa::mate_panel(m, context).subject.title, "Edit mate \u00b7 Pin in Bracket");
  m.editing = {4, 5, 6};
  EXPECT_EQ(pa::mate_panel(m, context).subject.title, "3 mates \u00b7 Revolute");
  // chosen is still 0 here, so the panel has to check that there are readings before it uses the
  // index. Without one the title keeps just the count.
  m.readings.clear();
  m.no_reading = "Pick on two different parts";
  p = pa::mate_panel(m, context);
  EXPECT_EQ(p.subject.title, "3 mates");
  EXPECT_TRUE(p.alarm);
  EXPECT_EQ(texts(section(p, "type")), (std::vector<std::string>{"Pick on two different parts"}));
}

TEST(AsmMatePanel, ResultSentencesBoldWhatTheMateKeeps) {
  // The bold part runs from after "keeps" to the colon that follows it. Without such a colon the
  // sentence stays as it is: in the third case the colon comes before "keeps", and in the last
  // there is none.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Bolt keeps 1 free motion: rotate about the shared axis",
       "Bolt keeps **1 free motion**: rotate about the shared axis"},
      {"They move as one", "They move as one"},
      {"Note: Bolt keeps 1 free motion", "Note: Bolt keeps 1 free motion"},
      {"Bolt keeps no motion", "Bolt keeps no motion"},
  };
  for (const auto& [sentence, shown] : cases) {
    pa::MatingFacts m;
    m.result = sentence;
    EXPECT_EQ(texts(section(pa::mate_panel(m, {}), "result")), (std::vector<std::string>{shown})) << sentence;
  }
}

TEST(AsmMatePanel, SettingsRowsAndTheirTargets) {
  pa::MatingFacts m;
  m.readings = {"Revolute"};
  m.takes_offset = true;
  m.offset = 4;
  m.formula = "Bracket.hole";
  m.mixed_offsets = true;
  // The facts hold angles in radians and the fields show degrees: π/2 reads 90, and the limits
  // -π/4 and π/2 read -45 and 90.
  m.clocking = std::numbers::pi / 2;
  m.clocking_applies = true;
  m.limits = {-std::numbers::pi / 4, std::numbers::pi / 2};
  m.limits_kind = pa::MatingFacts::Limits::Angles;
  m.name = "Pin in Bracket";
  auto p = pa::mate_panel(m, {});
  const auto* settings = section(p, "settings");
  ASSERT_NE(settings, nullptr);
  std::vector<std::string> shown;
  // Each row is flattened to one line of text, so a single comparison covers order, values and
  // targets. Kinds of row other than these three are passed over without a word.
  for (const auto& row : settings->rows) {
    if (const auto* f = std::get_if<in::Row::Field>(&row.kind)) {
      // The target's number says which value is edited: 0 the offset, 1 and 2 the limits, 3 the
      // clocking. Its angle flag is set for all of them here except the offset, which is a length.
      const auto& t = std::get<tg::Mate>(f->target.what);
      shown.push_back(fmt::format("{}|{}|{}|{}|{:.3f}|{}|{}", f->spec.key, f->spec.label, t.field, t.angle,
                                  f->spec.value, f->spec.formula.value_or("-"), f->spec.note.value_or("-")));
    } else if (const auto* b = std::get_if<in::Row::Button>(&row.kind)) {
      shown.push_back(fmt::format("{}={} key {} on {} enabled {}", b->label, b->caption, b->key.value_or("-"), b->on,
                                  b->enabled));
    } else if (const auto* kv = std::get_if<in::Row::Kv>(&row.kind)) {
      shown.push_back(kv->key + "=" + kv->value);
    }
  }
  // The offset's key ends at the colon, while the others add their number, so the keys stay apart
  // within the panel. The alignment button is shown even with nothing to flip, but disabled, and
  // its caption reads "None".
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "mate-value:|Offset|0|false|4.000|Bracket.hole|Mixed \u00b7 a value typed sets each mate",
                       "mate-value:3|Clocking|3|true|90.000|-|-",
                       "Alignment=None key R on false enabled false",
                       "Limits=\u221245\u00b0 to 90\u00b0 key L on true enabled true",
                       "mate-value:1|Least|1|true|-45.000|-|-",
                       "mate-value:2|Most|2|true|90.000|-|-",
                       "Name=Pin in Bracket",
                   }));
  // Limits set where none are possible: on but disabled, and no Least or Most.
  m.limits_kind = pa::MatingFacts::Limits::None;
  // With an alignment to name, the button comes alive, and flipped decides whether it is on.
  m.alignment = "Aligned";
  m.flipped = true;
  p = pa::mate_panel(m, {});
  std::size_t fields = 0;
  for (const auto& row : section(p, "settings")->rows) {
    if (std::holds_alternative<in::Row::Field>(row.kind)) ++fields;
    if (const auto* b = std::get_if<in::Row::Button>(&row.kind)) {
      EXPECT_TRUE(b->on) << b->label;
      // Limits are still set, so their button stays on, but this mate can't have any, so it is
      // disabled. Alignment is the other way to be on, and it stays enabled.
      EXPECT_EQ(b->enabled, b->label == "Alignment") << b->label;
      if (b->label == "Alignment") {
        EXPECT_EQ(b->act, in::Act::app(mate_action({mt::MateAction::Flip{}})));
      } else {
        EXPECT_EQ(b->act, in::Act::app(mate_action({mt::MateAction::ToggleLimits{}})));
      }
    }
  }
  EXPECT_EQ(fields, 2u) << "the offset and the clocking only";
}

TEST(AsmMatePanel, HintConflictDoneAndKeyParameters) {
  pa::MatingFacts m;
  m.readings = {"Revolute"};
  m.conflict = true;
  m.done_repeat = true;
  pa::MatingContext context;
  // The sentence comes as plain text and the panel makes its keys bold. M occurs twice, and just
  // the first one is marked, so the closing "M again" stays plain.
  context.sentence = "\u23ce makes it Revolute \u00b7 M other readings \u00b7 M again";
  auto p = pa::mate_panel(m, context);
  EXPECT_EQ(p.subject.hint, "**\u23ce** makes it Revolute \u00b7 **M** other readings \u00b7 M again");
  EXPECT_TRUE(p.alarm);
  EXPECT_EQ(p.icon, "i39-mate");
  const auto* conflict = section(p, "conflict");
  ASSERT_NE(conflict, nullptr);
  // The two buttons come after a first row, which is why they are read at 1 and 2.
  ASSERT_EQ(conflict->rows.size(), 3u);
  EXPECT_EQ(std::get<in::Row::Button>(conflict->rows[1].kind).caption, "Replace");
  EXPECT_EQ(std::get<in::Row::Button>(conflict->rows[1].kind).act,
            in::Act::app(mate_action({mt::MateAction::Choose{tarnel_fe::engine::asm_::mate::WayOut::Replace}})));
  EXPECT_EQ(std::get<in::Row::Button>(conflict->rows[2].kind).caption, "Keep both (driven)");
  EXPECT_EQ(std::get<in::Row::Button>(conflict->rows[2].kind).act,
            in::Act::app(mate_action({mt::MateAction::Choose{tarnel_fe::engine::asm_::mate::WayOut::Driven}})));
  const auto* done = section(p, "done");
  ASSERT_NE(done, nullptr);
  const auto& link = std::get<in::Row::Link>(done->rows[0].kind);
  EXPECT_EQ(link.text, "Done & repeat");
  EXPECT_EQ(link.keys, "\u21e7\u23ce");
  EXPECT_EQ(link.act, in::Act::app(mate_action({mt::MateAction::DoneRepeat{}})));
  EXPECT_EQ(section(p, "key parameters"), nullptr) << "no offset, no key parameters";
  // Taking an offset is not enough for the section: the list of key parameters has to be there
  // too. With no list the section is left out.
  m.takes_offset = true;
  EXPECT_EQ(section(pa::mate_panel(m, context), "key parameters"), nullptr) << "no document";
  m.key_params = std::vector<pa::MatingFacts::KeyParam>{{"Bracket.hole", 5}};
  // done_repeat is still set, but repeating makes sense for a new mate and not for one already
  // placed, so the section goes.
  m.editing = {3};
  p = pa::mate_panel(m, context);
  EXPECT_EQ(section(p, "done"), nullptr) << "editing a placed mate";
  const auto* keys = list_of(section(p, "key parameters"));
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->items[0].label, "\u2605 Bracket.hole");
  EXPECT_EQ(keys->items[0].note, "5 mm \u00b7 the Offset follows it");
  // Pressing the item enters the parameter's name as the offset's formula, together with the value
  // it has now.
  EXPECT_EQ(actions(keys->items[0].act), (std::vector<ac::Action>{mate_action({mt::MateAction::TypeOffset{"Bracket.hole", 5}})}));
}

TEST(AsmMatePanel, SeveralEditedMatesListTheOnesFound) {
  ea::AsmFacts facts;
  facts.mates = {mate(1, "A", "revolute"), mate(2, "B", "planar"), mate(3, "C", "planar")};
  const auto d = doc_of(facts);
  pa::MatingFacts m;
  // There is no mate 9, so it drops out. The others keep the order in which they are edited, C
  // before A, unlike the list of several picked parts, which follows the facts.
  m.editing = {3, 9, 1};
  pa::MatingContext context;
  // The panel finds the mates through d, which itself points at the facts, so both have to live
  // until the panel is built.
  context.doc = &d;
  const auto p = pa::mate_panel(m, context);
  EXPECT_EQ(section(p, "picks"), nullptr);
  const auto* list = list_of(section(p, "mates"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->items.size(), 2u);
  EXPECT_EQ(list->items[0].label, "C");
  EXPECT_EQ(list->items[1].label, "A");
}

// ---- picked mates ----

TEST(AsmMates, OneMateHintsSectionsAndItsWaysOut) {
  // One mate gathers facts through the test, and each new one takes over the hint: a value it
  // reads, then a problem, then waiting.
  ea::AsmFacts facts;
  const auto d = doc_of(facts);
  auto m = mate(6, "Pin in Bracket", "revolute");
  auto p = pa::one_mate(d, "Gearbox", &m);
  EXPECT_EQ(p.subject.hint, "Holds \u00b7 revolute \u00b7 **\u23ce** edits it");
  EXPECT_EQ(p.subject.title, "Pin in Bracket");
  EXPECT_EQ(kvs(section(p, "mate")), (std::vector<std::string>{"Kind=revolute"}));
  EXPECT_FALSE(p.alarm);
  EXPECT_EQ(section(p, "conflict"), nullptr);
  // The reading arrives as finished text and is shown as it is, with both decimals of "12.50 mm".
  m.value = "12.50 mm";
  m.conflicting = {2};
  p = pa::one_mate(d, "Gearbox", &m);
  EXPECT_EQ(p.subject.hint, "Driven \u00b7 reads 12.50 mm \u00b7 **\u23ce** edits it");
  EXPECT_EQ(kvs(section(p, "mate")), (std::vector<std::string>{"Kind=revolute", "Reads=12.50 mm"}));
  const auto* conflict = section(p, "conflict");
  ASSERT_NE(conflict, nullptr);
  // The two buttons differ just in the flag beside the mate's id: true for the first and false for
  // the second.
  EXPECT_EQ(std::get<in::Row::Button>(conflict->rows[1].kind).act,
            in::Act::app(mate_action({mt::MateAction::Resolve{6, true}})));
  EXPECT_EQ(std::get<in::Row::Button>(conflict->rows[2].kind).act,
            in::Act::app(mate_action({mt::MateAction::Resolve{6, false}})));
  m.problem = "Can't hold it";
  // The problem fills the hint, while the broken reference gets a section of its own with its
  // sentence and two ways on.
  m.broken = "Its edge is gone";
  p = pa::one_mate(d, "Gearbox", &m);
  EXPECT_EQ(p.subject.hint, "Can't hold it");
  EXPECT_TRUE(p.alarm);
  const auto* broken = section(p, "broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(texts(broken), (std::vector<std::string>{"Its edge is gone"}));
  // Editing names mate 6, whereas the Delete of the next button carries no id.
  EXPECT_EQ(std::get<in::Row::Button>(broken->rows[1].kind).act,
            in::Act::app(mate_action({mt::MateAction::EditMates{{6}}})));
  EXPECT_EQ(std::get<in::Row::Button>(broken->rows[2].kind).caption, "Delete \u00b7 \u232b");
  EXPECT_EQ(std::get<in::Row::Button>(broken->rows[2].kind).act, in::Act::app(ac::Action{ac::Delete{}}));
  m.waiting = "waiting for Shaft";
  EXPECT_EQ(pa::one_mate(d, "Gearbox", &m).subject.hint, "waiting for Shaft");
  EXPECT_EQ(pa::one_mate(d, "Gearbox", nullptr).subject.title, "Gearbox");
}

TEST(AsmMates, TitlesCountTheMatesFoundAndNameASharedKind) {
  // The third kind has several words, to show that just the first letter is raised: "Rack and
  // pinion".
  const std::vector<ea::MateFact> all = {mate(1, "A", "revolute"), mate(2, "B", "revolute"), mate(3, "C", "rack and pinion")};
  struct Case {
    std::vector<Sel> items;
    std::string title;
    std::size_t listed;
  };
  // Only the mates found count. In the last case 99 is unknown and the occurrence is no mate, so
  // one remains, and its kind counts as shared. Different kinds, as in the second case, leave the
  // title with the count alone.
  const std::vector<Case> cases = {
      {{Sel{Sel::Mate{1}}, Sel{Sel::Mate{2}}}, "2 mates \u00b7 Revolute", 2},
      {{Sel{Sel::Mate{1}}, Sel{Sel::Mate{3}}}, "2 mates", 2},
      {{Sel{Sel::Mate{3}}, Sel{Sel::Mate{99}}, Sel{Sel::Occurrence{{1}}}}, "1 mates \u00b7 Rack and pinion", 1},
  };
  for (const auto& c : cases) {
    const auto p = pa::mates(all, c.items);
    EXPECT_EQ(p.subject.title, c.title);
    EXPECT_EQ(p.subject.hint, "**\u23ce** edits them in one panel \u00b7 **\u232b** deletes them");
    EXPECT_EQ(list_of(section(p, "mates"))->items.size(), c.listed);
  }
}

// ---- in the running program ----

ombric_part::part::Part box_part(const std::string& name) {
  // A part with one imported box of 10 mm. The name goes to the feature and also into the part's
  // own data, and the rebuild comes last so that it takes in both.
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add(name, ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  part.rebuild();
  return part;
}

// The program's seams with the assembly tab "Gearbox" in front: Base at the origin, Bracket 30 mm along x.
TEST(AsmCardInTheProgram, TheCardDescribesTheAssemblyAPickedPartAndTheMateBeingMade) {
  namespace st = tarnel_fe::state;
  // Declared before the program's state and the engine, so the directory is removed after both are
  // gone.
  cadkernel::support::TempDir dir;
  st::AppState app;
  // The assembly's seams go on top of the program's own, so the two steps can't trade places: the
  // assignment would wipe out what install had added.
  app.seams = tarnel_fe::app::program_seams();
  st::asm_::install(app.seams);
  // The tab needs a model to exist, but its parts come from the assembly engine, so building it
  // gives nothing.
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  app.tabs.push_back(st::document::Document::new_(
      "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
  app.tabs.back().mode = st::document::Mode::Assembly;
  auto engine = std::make_shared<ea::AsmDoc>(ea::AsmDoc::new_(dir.path().string(), "Gearbox"));
  // The engine is filed under the tab's id, which is how the panels reach it. The local pointer
  // shares the same object, so what is staged through it below shows in the panel.
  app.assemblies[app.tabs.back().id] = engine;
  app.front = 0;
  in::Mem mem;
  EXPECT_EQ(in::subject_panel(app, mem).subject.hint, "Empty assembly \u00b7 press **I** to insert a part");
  std::vector<std::uint64_t> ids;
  for (const auto& [name, seat] : {std::pair{std::string("Base"), ea::Seat{ea::Seat::Origin{}}},
                                   std::pair{std::string("Bracket"), ea::Seat{ea::Seat::At{{30, 0, 0}}}}}) {
    const ea::Placing placing{box_part(name), std::nullopt, name, dir / (name + ".part"), {}};
    // Staging gives back the new ids, or an error whose text the assertion prints. Both parts are
    // staged first and then go in with a single commit.
    const auto added = engine->stage(placing, seat, false);
    ASSERT_TRUE(added && added->size() == 1) << (added ? "" : added.error());
    ids.push_back(added->front());
  }
  ASSERT_TRUE(engine->commit_staged("Insert"));
  auto panel = in::subject_panel(app, mem);
  EXPECT_EQ(panel.subject.title, "Gearbox");
  EXPECT_EQ(panel.subject.hint, "2 parts \u00b7 0 mates");
  EXPECT_EQ(panel.icon, "m-assembly");

  // The ids handed out while staging still name the parts after the commit.
  app.tabs[0].selection = {Sel{Sel::Occurrence{{ids[1]}}}};
  panel = in::subject_panel(app, mem);
  // A pointer into the engine's facts, used again further down for the Insert panel, so the
  // assembly's parts must not change in between.
  const auto* fact = engine->facts.part(std::vector<std::uint64_t>{ids[1]});
  ASSERT_NE(fact, nullptr);
  EXPECT_EQ(panel.subject.title, fact->label);
  EXPECT_EQ(kvs(section(panel, "part")), (std::vector<std::string>{"Design=Bracket"}));
  std::vector<double> xyz;
  for (const auto& row : section(panel, "placement")->rows)
    if (const auto* f = std::get_if<in::Row::Field>(&row.kind)) xyz.push_back(f->spec.value);
  // Three coordinates and three angles: part 1 of the pair is in no group, so its fields can be
  // edited. The first is x, where the part was seated at 30.
  ASSERT_EQ(xyz.size(), 6u);
  EXPECT_NEAR(xyz[0], 30, 1e-9);

  app.tabs[0].selection = {Sel{Sel::Occurrence{{ids[0]}}}, Sel{Sel::Occurrence{{ids[1]}}}};
  panel = in::subject_panel(app, mem);
  EXPECT_EQ(list_of(section(panel, "parts"))->items.size(), 2u);

  // Insert shows its own panel, listing the parts already placed as placed-part items.
  app.tabs[0].selection.clear();
  st::asm_insert::start_insert(app);
  ASSERT_NE(st::asm_insert::active(app), nullptr);
  EXPECT_TRUE(in::insert_here(app));
  panel = in::subject_panel(app, mem);
  EXPECT_EQ(panel.subject.title, "Insert");
  const auto* placed = list_of(section(panel, "placed"));
  ASSERT_NE(placed, nullptr);
  ASSERT_EQ(placed->items.size(), 2u);
  EXPECT_EQ(placed->items[1].label, fact->label);
  EXPECT_EQ(placed->items[1].icon, "m-part");
  // Cancel runs just when esc did not handle it, as || stops at the first true; either way Insert
  // has to be over before the next command.
  EXPECT_TRUE(st::asm_insert::insert_esc(app) || st::asm_insert::insert_cancel(app));
  // Nothing may stay armed from Insert, so that Mate starts from a tab at rest.
  app.tabs[0].armed.reset();

  st::command::start_verb(app, "Mate");
  ASSERT_NE(mt::mating(app), nullptr);
  EXPECT_TRUE(in::mating_here(app));
  panel = in::subject_panel(app, mem);
  EXPECT_EQ(panel.subject.title, "Mate");
  EXPECT_EQ(panel.icon, "i39-mate");
  // The selection is empty, so neither well is filled when Mate starts and the first one waits for
  // a pick.
  EXPECT_TRUE(well(panel, 0).active) << "Moves takes the first pick";
}

}  // namespace
}  // namespace props_asm_panels_test
