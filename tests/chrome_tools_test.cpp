// Tools beyond the bar's slots: the all-tools tables and families against their written lists, what added
// tools queue or refuse with on designs and demos, the sketch keys' sentences, and the tall rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ombric_part/part.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "support/sketch_session.hpp"
#include "tarnel_fe/chrome/tools.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/tall.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace chrome_tools_test {
namespace {

namespace ac = tarnel_fe::state::action;
namespace doc = tarnel_fe::state::document;
namespace tools = tarnel_fe::chrome::tools;
namespace tall = tarnel_fe::opbar::tall;
using tarnel_fe::state::AppState;

// The refusal expected from tools on a demo document, compared word for word.
constexpr std::string_view kDemo = "Demo \u2014 not on the kernel yet";

// An app state with the operation bar installed, plus helpers that open the kind of document a
// test needs. Each helper adds a tab and leaves the earlier ones open.
struct ToolsWindow {
  AppState s;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();

  explicit ToolsWindow(bool labs = false) {
    s.labs = labs;
    tarnel_fe::keys::Hooks hooks;
    // Only s.seams outlives the constructor; the hooks are a local that install asks for, and the
    // tests reach the bar through the state.
    tarnel_fe::opbar::install(s.seams, hooks);
    s.ui.start_card = false;
  }
  // Opens a part with no features, so tools that need a profile have nothing to work on. The
  // sketching helper relies on this tab being the front one.
  doc::DocId design() {
    return tarnel_fe::support::add_part_tab(s, script, "Part 1", ombric_part::part::Part::new_(), std::nullopt);
  }
  doc::DocId demo() {
    s.tabs.push_back(doc::Document::new_("Demo", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {},
                                                                              {}, tarnel_fe::model::build_nothing)));
    // Set after the push, so that size() - 1 is the index of the new tab.
    s.front = s.tabs.size() - 1;
    // The document counts as a demo through its id in this set; its model is an ordinary design
    // model.
    s.demo_documents.insert(s.tabs.back().id);
    return s.tabs.back().id;
  }
  // The front design in Sketch mode with a session on its Top plane.
  void sketching() {
    design();
    s.tabs[s.front].mode = doc::Mode::Sketch;
    // Sessions are keyed by document id, so the mode and the session must be set for the same
    // front tab.
    s.sketches.sessions.emplace(s.tabs[s.front].id, tarnel_fe::support::blank_session());
  }
};

// Gives the names as shown to the user, in order, which can differ from the names entries are
// found by.
std::vector<std::string> listed(std::span<const tools::Entry> entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.emplace_back(e.listed());
  return out;
}

// Finds a group by its exact name, or gives null when the mode's table has none; a mode without a
// table gives null too. The pointer leads into the table itself, so the table's groups must
// outlive the call.
const tools::Group* group_of(doc::Mode mode, std::string_view name) {
  for (const auto& g : tools::table(mode)) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

// An unexpected success becomes a text of its own, so a comparison with a reason fails with a
// readable message and error() is never called on a value.
std::string reason_of(const std::expected<ac::Action, std::string>& answer) {
  return answer ? std::string("(an action)") : answer.error();
}

TEST(ChromeTools, TablesHoldTheirGroupsAndEntryCounts) {
  struct Want {
    doc::Mode mode;
    std::vector<std::pair<std::string_view, std::size_t>> groups;
  };
  const std::vector<Want> wants = {
      {doc::Mode::Part, {{"Create", 18}, {"Modify", 15}, {"Pattern", 9}, {"Construct", 12}, {"Body", 12}, {"Inspect", 9},
           {"Surface", 7}, {"Sheet Metal", 5}}},
      {doc::Mode::Sketch, {{"Draw", 26}, {"Constrain", 24}, {"Modify", 21}, {"Insert", 8}, {"Check", 6}}},
      {doc::Mode::Assembly, {{"Parts & mates", 10}, {"Check", 6}}},
  };
  // Indexed by the mode's underlying value, so Part, Sketch and Assembly must stay 0, 1 and 2. The
  // totals are the sums of the groups above, for example 26 + 24 + 21 + 8 + 6 = 85 for Sketch.
  const std::array<std::size_t, 3> totals = {87, 85, 16};
  for (const auto& want : wants) {
    const auto groups = tools::table(want.mode);
    // Stops the test on a wrong group count, because the loop below indexes both lists together.
    ASSERT_EQ(groups.size(), want.groups.size()) << int(want.mode);
    std::size_t total = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      EXPECT_EQ(groups[i].name, want.groups[i].first);
      EXPECT_EQ(groups[i].entries.size(), want.groups[i].second) << groups[i].name;
      total += groups[i].entries.size();
    }
    EXPECT_EQ(total, totals[std::to_underlying(want.mode)]);
  }
  // A drawing, and any other mode, has none.
  EXPECT_TRUE(tools::table(doc::Mode::Drawing).empty());
  // Mode values cast from plain numbers must also get an empty table, not an index past the last
  // one.
  EXPECT_TRUE(tools::table(static_cast<doc::Mode>(4)).empty());
  EXPECT_TRUE(tools::table(static_cast<doc::Mode>(255)).empty());
}

TEST(ChromeTools, TitledEntriesAreFoundByOneNameAndListedByAnother) {
  const auto* create = group_of(doc::Mode::Part, "Create");
  ASSERT_NE(create, nullptr);
  // The search goes by name, the key that stays the same across tables and families; listed() is
  // only the wording shown.
  const auto sweep = std::ranges::find(create->entries, "Sweep (keep normal to axis)", &tools::Entry::name);
  ASSERT_NE(sweep, create->entries.end());
  EXPECT_EQ(sweep->shape, tools::Entry::Shape::Titled);
  EXPECT_EQ(sweep->listed(), "Sweep (normal to axis)");

  const auto* pattern = group_of(doc::Mode::Part, "Pattern");
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->entries[0].name, "Pattern");
  EXPECT_EQ(pattern->entries[0].listed(), "Linear Pattern");

  // The Inspect group starts with the ⌘I tool cell, listed under its own name.
  const auto* inspect = group_of(doc::Mode::Part, "Inspect");
  ASSERT_NE(inspect, nullptr);
  EXPECT_EQ(inspect->entries[0].shape, tools::Entry::Shape::Tool);
  // A Tool entry points to its added tool, so the pointer is checked before its key is read.
  ASSERT_NE(inspect->entries[0].added, nullptr);
  EXPECT_EQ(inspect->entries[0].added->key, "\u2318I");
  EXPECT_EQ(inspect->entries[0].listed(), "Inspect");

  // Keyed entries of Sketch carry their key.
  const auto* insert = group_of(doc::Mode::Sketch, "Insert");
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->entries[1].shape, tools::Entry::Shape::Key);
  EXPECT_EQ(insert->entries[1].key, "\u2325U");
  EXPECT_EQ(insert->entries[1].listed(), "Unlink");
}

TEST(ChromeTools, SharedNamesStandInEachTableThatListsThem) {
  // A missing group counts as not holding the name, so a renamed group fails the expectation and
  // does not crash the test.
  const auto holds = [](doc::Mode mode, std::string_view group, std::string_view name) {
    const auto* g = group_of(mode, group);
    return g != nullptr && std::ranges::find(g->entries, name, &tools::Entry::name) != g->entries.end();
  };
  EXPECT_TRUE(holds(doc::Mode::Part, "Inspect", "Section View"));
  EXPECT_TRUE(holds(doc::Mode::Sketch, "Check", "Section View"));
  EXPECT_TRUE(holds(doc::Mode::Part, "Pattern", "Mirror"));
  EXPECT_TRUE(holds(doc::Mode::Sketch, "Modify", "Mirror"));
  EXPECT_TRUE(holds(doc::Mode::Assembly, "Parts & mates", "Mirror"));
  // Within one table no tool is listed twice.
  for (const doc::Mode mode : {doc::Mode::Part, doc::Mode::Sketch, doc::Mode::Assembly}) {
    // The set spans all groups of one mode and starts afresh for the next: Mirror may stand in
    // three tables, but not twice in one. Duplicates are judged by the wording shown.
    std::set<std::string> seen;
    for (const auto& g : tools::table(mode)) {
      for (const auto& e : g.entries) EXPECT_TRUE(seen.insert(std::string(e.listed())).second) << e.listed();
    }
  }
}

TEST(ChromeTools, FamiliesByModeAndCell) {
  const tools::Added* inspect = tools::added("part-inspect");
  const tools::Added* sketch_mirror = tools::added("sketch-mirror");
  // Both pointers are used as cells below, and a null one would ask for the family of no tool.
  ASSERT_NE(inspect, nullptr);
  ASSERT_NE(sketch_mirror, nullptr);
  struct Case {
    doc::Mode mode;
    // A cell is either a slot number counted from 1 or a pointer to an added tool; index() in the
    // failure message tells which of the two it was.
    tools::Cell cell;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {doc::Mode::Part, std::uint8_t{1}, {"3D Sketch"}},
      {doc::Mode::Part, std::uint8_t{2},
       {"Cut", "Sweep", "Sweep (keep normal to axis)", "Loft", "Loft (with options)", "Rib", "Dome", "Wrap"}},
      {doc::Mode::Part, std::uint8_t{3}, {"Revolve cut"}},
      {doc::Mode::Part, std::uint8_t{8},
       {"Linear (Two Directions)", "Circular Pattern", "Mirror", "Sketch Driven Pattern", "Table Driven Pattern",
        "Curve Driven Pattern", "Fill Pattern", "Variable Pattern"}},
      {doc::Mode::Part, inspect,
       {"Measure", "Mass Properties", "Interference", "Draft Analysis", "Check Entity", "Twins", "Repair References"}},
      {doc::Mode::Part, std::uint8_t{10}, {}},
      {doc::Mode::Sketch, std::uint8_t{6}, {"Unlink", "Insert DXF\u2026", "Insert SVG\u2026", "Insert Picture\u2026", "Calibrate picture"}},
      {doc::Mode::Sketch, sketch_mirror, {"Dynamic mirror", "Linear sketch pattern", "Circular sketch pattern"}},
      {doc::Mode::Sketch, std::uint8_t{8}, {}},
      {doc::Mode::Sketch, std::uint8_t{10}, {}},
      {doc::Mode::Assembly, std::uint8_t{5}, {"Mirror"}},
      {doc::Mode::Assembly, std::uint8_t{2}, {}},
      // The Part tool under another mode, and every Drawing cell.
      {doc::Mode::Sketch, inspect, {}},
      {doc::Mode::Drawing, std::uint8_t{1}, {}},
      {doc::Mode::Drawing, std::uint8_t{5}, {}},
      {doc::Mode::Drawing, std::uint8_t{10}, {}},
  };
  for (const auto& c : cases) {
    // A family can show an entry in other words than the table: here it reads "Sweep (keep normal
    // to axis)", while the Part table lists that entry as "Sweep (normal to axis)". Only the name
    // ties the two together.
    EXPECT_EQ(listed(tools::family(c.mode, c.cell)), c.names) << int(c.mode) << " " << c.cell.index();
  }
  // The Unlink entry is a sketch key.
  const auto project = tools::family(doc::Mode::Sketch, std::uint8_t{6});
  EXPECT_EQ(project[0].shape, tools::Entry::Shape::Key);
  EXPECT_EQ(project[0].key, "\u2325U");
}

TEST(ChromeTools, EveryFamilyEntryIsATableEntryOfItsMode) {
  // The family menus resolve their entries the way the sheet does: each must be found in its mode's table.
  for (const doc::Mode mode : {doc::Mode::Part, doc::Mode::Sketch, doc::Mode::Assembly}) {
    std::set<std::string> names;
    for (const auto& g : tools::table(mode)) {
      // Collected by name and not by listed wording, since the two wordings may differ for a
      // titled entry.
      for (const auto& e : g.entries) names.insert(std::string(e.name));
    }
    std::vector<tools::Cell> cells;
    for (std::uint8_t n = 1; n <= 10; ++n) cells.emplace_back(n);
    // Each mode is asked about every added tool, including those of other modes, whose families
    // are empty and add nothing to check.
    for (const auto& a : tools::added()) cells.emplace_back(&a);
    for (const auto& cell : cells) {
      for (const auto& e : tools::family(mode, cell)) EXPECT_TRUE(names.contains(std::string(e.name))) << e.name;
    }
  }
}

TEST(ChromeTools, AddedToolsNameIconsTheIconSetKnows) {
  ASSERT_EQ(tools::added().size(), 6u);
  for (const auto& a : tools::added()) {
    EXPECT_TRUE(tarnel_fe::icons::glyph(a.icon).has_value()) << a.icon;
    EXPECT_TRUE(a.collapsible);
    EXPECT_GE(a.tier, 1);
    EXPECT_LE(a.tier, 5);
    // Lookup by id must give the list's own element and not a copy, as the addresses are compared.
    EXPECT_EQ(tools::added(a.id), &a);
  }
  EXPECT_EQ(tools::added("no-such-tool"), nullptr);
}

TEST(ChromeTools, AddedActionOnDesignsAndDemos) {
  ToolsWindow w;
  w.design();
  // A ready action copies what its chord is bound to, on a design.
  const auto* section = tools::added("part-section");
  const auto* inspect = tools::added("part-inspect");
  ASSERT_NE(section, nullptr);
  ASSERT_NE(inspect, nullptr);
  // Nothing is queued here: action() answers with either the action to queue or the sentence that
  // says why not, judged against the state passed in.
  const auto ran = section->action(w.s);
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(*ran, ac::Action{ac::Section{}});
  const auto inspected = inspect->action(w.s);
  ASSERT_TRUE(inspected.has_value());
  EXPECT_EQ(*inspected, ac::Action{ac::Inspect{}});

  // A twin of a slot without one, or of no slot at all.
  tools::Added hole_twin{"t", tools::Added::Kind::Twin, 4, "", "Hole twin", "i26-hole", "\u21e7H", true, 1};
  // Slot 4 has no twin to follow, and slot 11 lies past the bar's ten slots; both must end in the
  // same answer, the second without reading beyond the slots.
  EXPECT_EQ(reason_of(hole_twin.action(w.s)), tools::kNotBuilt);
  hole_twin.slot = 11;
  EXPECT_EQ(reason_of(hole_twin.action(w.s)), tools::kNotBuilt);
  // A chord nobody binds.
  tools::Added unbound{"u", tools::Added::Kind::Ready, 0, "\u2325\u2318R", "Unbound", "m-inspect", "\u2325\u2318R", true, 1};
  EXPECT_EQ(reason_of(unbound.action(w.s)), tools::kNotBuilt);

  // On a demo, every ready action and twin refuses with the demo's words.
  w.demo();
  // The design is still open in the tab behind, so the refusal must come from looking at the front
  // document.
  EXPECT_EQ(reason_of(section->action(w.s)), kDemo);
  EXPECT_EQ(reason_of(tools::added("part-cut")->action(w.s)), kDemo);
  EXPECT_EQ(reason_of(tools::added("part-mirror")->action(w.s)), kDemo);
}

TEST(ChromeTools, TwinToolFollowsTheSlotsTwin) {
  ToolsWindow w;
  w.design();
  const auto* cut = tools::added("part-cut");
  ASSERT_NE(cut, nullptr);
  // Slots are numbered from 1, so index 1 is slot 2, the one the Cut tool is the twin of.
  const auto& extrude = tarnel_fe::commands::mode("Part")->slots[1];
  ASSERT_EQ(extrude.twin_label, "Cut");
  // An empty design has no profile: the twin's own sentence, no action.
  const auto why = tarnel_fe::opbar::verbs::unavailable_shift(w.s, extrude);
  ASSERT_TRUE(why.has_value());
  // The expected text is taken from the bar itself, so the tool and the shifted slot must give the
  // same sentence, whatever its wording.
  EXPECT_EQ(reason_of(cut->action(w.s)), *why);
}

TEST(ChromeTools, SketchToolsAskSketchMode) {
  ToolsWindow w;
  w.sketching();
  const auto* point = tools::added("sketch-point");
  ASSERT_NE(point, nullptr);
  // No sketch mode behind the seam yet.
  w.s.seams.sketch.sketch_more = {};
  EXPECT_EQ(reason_of(point->action(w.s)), tools::kNotBuilt);
  std::vector<std::string> asked;
  // Stands in for sketch mode with its three possible answers: an action, a reason for refusing,
  // or nothing for a name it does not know. It also records each name it is asked for.
  w.s.seams.sketch.sketch_more = [&](const AppState&,
                                     std::string_view name) -> std::optional<tarnel_fe::state::SketchTool> {
    asked.emplace_back(name);
    if (name == "Point") return tarnel_fe::state::SketchTool{ac::Action{ac::Arm{"Point"}}, std::nullopt};
    if (name == "Mirror") return tarnel_fe::state::SketchTool{std::nullopt, "Pick entities and a line"};
    return std::nullopt;
  };
  const auto armed = point->action(w.s);
  ASSERT_TRUE(armed.has_value());
  EXPECT_EQ(*armed, ac::Action{ac::Arm{"Point"}});
  EXPECT_EQ(reason_of(tools::added("sketch-mirror")->action(w.s)), "Pick entities and a line");
  const tools::Added other{"o", tools::Added::Kind::SketchTool, 0, "", "Spiral", "n-point", "", true, 1};
  // A name that sketch mode does not know reads the same to the user as having no sketch mode at
  // all.
  EXPECT_EQ(reason_of(other.action(w.s)), tools::kNotBuilt);
  // Each tool asks once and by its name; the first call, made while the seam was empty, left no
  // trace.
  EXPECT_EQ(asked, (std::vector<std::string>{"Point", "Mirror", "Spiral"}));
}

TEST(ChromeTools, NeedsPickedNamesTheKeysPickGroup) {
  ToolsWindow w;
  w.sketching();
  // The last two rows, a key with no group of its own and an empty key, fall back to "a pick".
  // Shift makes a different key, so the shifted keys have rows of their own although they share
  // the plain keys' words.
  const std::vector<std::pair<std::string_view, std::string_view>> groups = {
      {"H", "lines, or two points"}, {"V", "lines, or two points"},
      {"B", "two or more lines"},    {"\u21e7B", "two or more lines"},
      {"I", "two items"},            {"\u21e7I", "two items"},
      {"G", "line or arc plus an arc"},
      {"E", "two or more like entities"},
      {"M", "entities, optionally plus a line"},
      {"K", "a pick"},               {"\u232b", "a pick"},
      {"\u2325D", "a dimension"},    {"\u2325U", "a projected entity"},
      {"Q", "a pick"},               {"", "a pick"},
  };
  for (const auto& [key, words] : groups) {
    EXPECT_EQ(tools::needs_picked(w.s, key), "Needs " + std::string(words) + " \u00b7 none picked") << key;
  }
  // Something picked in the sketch: the sentence ends after the group's words.
  tarnel_fe::sketch::session_mut(w.s)->editor.selection.push_back(ombric_sketch::editor::Selection::point(1));
  EXPECT_EQ(tools::needs_picked(w.s, "H"), "Needs lines, or two points");
  EXPECT_EQ(tools::needs_picked(w.s, "X"), "Needs a pick");
  // Outside a sketch nothing counts as picked in it.
  ToolsWindow part;
  part.design();
  // With no sketch session there is no selection to read, and this must count as none picked.
  EXPECT_EQ(tools::needs_picked(part.s, "H"), "Needs lines, or two points \u00b7 none picked");
}

TEST(ChromeTools, PickedRunsTheOfferedSketchVerbOrSaysWhyNot) {
  ToolsWindow w;
  w.sketching();
  using tarnel_fe::opbar::verbs::SketchFacts;
  using tarnel_fe::opbar::verbs::SketchVerb;
  // Replaces the bar's own reading of the selection with two fixed verbs: H can run, while G is
  // offered but carries a reason against it.
  w.s.seams.sketch.sketch_facts = [](const AppState&) -> std::optional<SketchFacts> {
    SketchFacts facts;
    facts.verbs.push_back(SketchVerb{"H", "Horizontal", std::nullopt});
    facts.verbs.push_back(SketchVerb{"G", "Tangent", std::string("Needs an arc")});
    return facts;
  };
  const auto h = tools::picked(w.s, "H", "Horizontal");
  EXPECT_EQ(h.name, "Horizontal");
  EXPECT_EQ(h.key, "H");
  EXPECT_EQ(h.reason, std::nullopt);
  // In each of these cases just one of action and reason is set: a verb without a reason gives its
  // command, and one with a reason gives no action.
  EXPECT_EQ(h.action, std::optional<ac::Action>(ac::Action{ac::SketchCommand{"Horizontal"}}));

  const auto g = tools::picked(w.s, "G", "Tangent");
  EXPECT_EQ(g.reason, std::optional<std::string>("Needs an arc"));
  EXPECT_EQ(g.action, std::nullopt);

  // A key the picks do not offer.
  const auto v = tools::picked(w.s, "V", "Vertical");
  // V is missing from the offered verbs, so the reason falls back to the sentence needs_picked
  // builds for that key.
  EXPECT_EQ(v.reason, std::optional<std::string>("Needs lines, or two points \u00b7 none picked"));
  EXPECT_EQ(v.action, std::nullopt);

  // The icon is the icon set's canonical name for the tool's name, or none.
  const auto icon = tarnel_fe::icons::glyph("Horizontal");
  // The expectation follows the icon set, so it holds whether or not that set has a glyph for this
  // name; the canonical name can differ from the tool's.
  EXPECT_EQ(h.icon, icon ? std::optional<std::string>(icon->name) : std::nullopt);
  EXPECT_EQ(tools::picked(w.s, "K", "No such tool name").icon, std::nullopt);
}

// The tall rows as text: slot numbers, tools by name, rules as │ and ‖.
std::string tall_text(doc::Mode mode) {
  std::string out;
  // Cells are written in layout order with single spaces between them, so a moved, missing or
  // extra cell changes the text.
  for (const auto& cell : tall::layout(mode)) {
    if (!out.empty()) out += ' ';
    // The field n has two meanings: the slot number in a slot cell and the kind of rule in a rule
    // cell, where 0 is the single one. The tool pointer is read only for the remaining kind,
    // giving for example "Cut(⇧E)".
    if (cell.kind == tall::Cell::Kind::Slot) out += std::to_string(cell.n);
    else if (cell.kind == tall::Cell::Kind::Rule) out += cell.n == 0 ? "\u2502" : "\u2016";
    else out += std::string(cell.tool->name) + "(" + std::string(cell.tool->key) + ")";
  }
  return out;
}

TEST(ChromeTools, TallRowsByMode) {
  // The slots keep their order from 1 to 10 and the added tools stand between them. Part shows
  // four tools and Sketch two, which together are the six that added() holds. In all three modes
  // the double rule comes right before slot 10.
  EXPECT_EQ(tall_text(doc::Mode::Part), "1 \u2502 2 Cut(\u21e7E) 3 4 \u2502 5 6 7 \u2502 8 Mirror(\u21e7P) \u2502 9 \u2502 "
                          "Section(\u21e7X) Inspect(\u2318I) \u2016 10");
  EXPECT_EQ(tall_text(doc::Mode::Sketch), "1 2 3 4 Point(P) \u2502 5 \u2502 6 7 8 Mirror(M) 9 \u2016 10");
  EXPECT_EQ(tall_text(doc::Mode::Assembly), "1 2 3 4 \u2502 5 \u2502 6 7 8 9 \u2016 10");
  EXPECT_TRUE(tall::layout(doc::Mode::Drawing).empty());
  // The twin cells stand for the twins of the slots before them.
  for (const auto& cell : tall::layout(doc::Mode::Part)) {
    if (cell.kind != tall::Cell::Kind::Tool || cell.tool->kind != tools::Added::Kind::Twin) continue;
    // The tool's slot counts from 1 and the array from 0. Key and label must equal the slot's own
    // twin, or the tall row would show one chord and the bar another for the same operation.
    const auto& slot = tarnel_fe::commands::mode("Part")->slots[cell.tool->slot - 1];
    EXPECT_EQ(slot.twin_key, std::optional<std::string>(cell.tool->key));
    EXPECT_EQ(slot.twin_label, std::optional<std::string>(cell.tool->name));
  }
}

}  // namespace
}  // namespace chrome_tools_test
