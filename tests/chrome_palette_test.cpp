// The command palette: menu item glyphs, the fuzzy score against a brute-force placement, ranking and the
// result list, the entry list over fixture windows (sections, reasons, de-duplication, the labs filter, the
// tree row), and the window's frame (rows shown, caption, selection, outcomes) headless and through the
// toolkit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_part/part.hpp"
#include "support/chrome_rig.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "support/sketch_session.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/chrome/palette.hpp"
#include "tarnel_fe/chrome/tools.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace chrome_palette_test {
namespace {

namespace ac = tarnel_fe::state::action;
namespace pal = tarnel_fe::chrome::palette;
namespace menus = tarnel_fe::chrome::menus;
namespace doc = tarnel_fe::state::document;
namespace fk = ombric_part::feature;
using ombric_part::part::Part;
using pal::Entry;
using Chrome = tarnel_fe::chrome::Kind;
using tarnel_fe::state::AppState;

constexpr std::string_view kLater = "Not built yet \u00b7 comes in a later build";

Entry entry(std::string name, std::string section, bool runs = true, std::optional<std::string_view> keycap = {}) {
  Entry e;
  e.name = std::move(name);
  e.section = std::move(section);
  if (runs) e.action = ac::Toast{e.name};
  else e.reason = "No";
  e.keycap = keycap;
  return e;
}

std::vector<std::string> names(const std::vector<Entry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.name);
  return out;
}

const Entry* named(const std::vector<Entry>& list, std::string_view name) {
  const auto it = std::ranges::find(list, name, &Entry::name);
  return it == list.end() ? nullptr : &*it;
}

// ---- glyphs ----

TEST(PaletteGlyphs, TableUndoFoldViewsAndTheIconSet) {
  struct Case {
    std::string_view label;
    std::optional<std::string_view> icon;
  };
  const Case cases[] = {
      {"Undo Extrude 2", "t-undo"}, {"Undo", "t-undo"},        {"Redo Fillet 1", "t-redo"},
      {"Front", "t-views"},         {"Isometric", "t-views"},  {"Save a Copy\u2026", "n-copies"},
      {"Next project window", "t-right"}, {"Zqxv nowhere", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(menus::item_glyph(c.label), c.icon) << c.label;
  // "Undone" is not an undo label: it is looked up as itself.
  EXPECT_NE(menus::item_glyph("Undone"), std::optional<std::string_view>("t-undo"));
  // A label the table doesn't know falls to the icon set's names and aliases.
  const auto extrude = tarnel_fe::icons::glyph("Extrude");
  ASSERT_TRUE(extrude);
  EXPECT_EQ(menus::item_glyph("Extrude"), extrude->name);
}

// ---- score, tier, rank ----

TEST(PaletteScore, ScoresAndTiersOfTheTable) {
  struct Case {
    std::string_view query, name;
    std::optional<std::int32_t> score;
  };
  const Case cases[] = {
      {"ex", "Extrude", 38},       {"fil", "Fillet", 43},      {"fil", "Sketch fillet", 18},
      {"xt", "Extrude", std::nullopt}, {"trude", "Extrude", 21}, {"rev cut", "Revolve cut", 37},
      {"sk", "Sketch", 38},        {"cut", "Revolve cut", 18}, {"let", "Fillet", 11},
      {"", "Anything", 0},         {"EX", "Extrude", 38},      {"zz", "Extrude", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pal::score(c.query, c.name), c.score) << c.query << " / " << c.name;
  EXPECT_EQ(pal::tier("fillet", "Fillet"), pal::Tier::Exact);
  EXPECT_EQ(pal::tier("fil", "Sketch fillet"), pal::Tier::Begins);
  EXPECT_EQ(pal::tier("let", "Fillet"), pal::Tier::Other);
  EXPECT_EQ(pal::tier("revolve c", "Revolve cut"), pal::Tier::Begins);
  EXPECT_EQ(pal::tier("  Fillet ", "Fillet"), pal::Tier::Exact);
}

TEST(PaletteScore, SpellingFoldsMeetOnBothSides) {
  EXPECT_EQ(pal::spelled("Colour by Component"), "colour by component");
  EXPECT_EQ(pal::spelled("CENTER the LICENSE colors"), "centre the licence colours");
  EXPECT_EQ(pal::rank("color", "Colour by Component", {}), pal::rank("colour", "Colour by Component", {}));
  ASSERT_TRUE(pal::rank("color", "Colour by Component", {}));
  // Unicode lower-casing on the name's side.
  EXPECT_EQ(pal::score("\u00e9t", "\u00c9tude"), pal::score("\u00e9t", "\u00e9tude"));
}

TEST(PaletteScore, RankTakesTheBestCandidateLaterWinningTies) {
  // "pad" reaches Extrude only through its synonym.
  EXPECT_FALSE(pal::score("pad", "Extrude"));
  const auto pad = pal::rank("pad", "Extrude", {});
  ASSERT_TRUE(pad);
  EXPECT_EQ(*pad, (pal::Rank{pal::Tier::Exact, *pal::score("pad", "Pad")}));
  EXPECT_FALSE(pal::rank("pad", "Revolve", {}));
  // An extra name ranks too; the tier outranks the score.
  const std::string_view extra[] = {"Round"};
  EXPECT_EQ(pal::rank("round", "Fillet", extra), (pal::Rank{pal::Tier::Exact, *pal::score("round", "Round")}));
  EXPECT_EQ(pal::synonyms().size(), 44u);
}

// The placement as written: every admissible position tried, no memo.
std::optional<std::int32_t> brute(const std::u32string& q, const std::u32string& n, std::size_t i, std::size_t start,
                                  std::optional<std::size_t> previous) {
  if (i == q.size()) return 0;
  const auto alnum = [](char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  std::optional<std::int32_t> best;
  for (std::size_t p = start; p < n.size(); ++p) {
    const bool ws = p == 0 || !alnum(n[p - 1]);
    const bool cont = previous && p == *previous + 1;
    if (n[p] != q[i] || !(ws || cont)) continue;
    const auto rest = brute(q, n, i + 1, p + 1, p);
    if (!rest) continue;
    const std::int32_t total = (ws ? 9 : 1) + (cont ? 4 : 0) + *rest;
    if (!best || total > *best) best = total;
  }
  return best;
}

TEST(PaletteScore, RunsScoreEqualsTheExhaustivePlacement) {
  std::mt19937 rng(221);
  const std::u32string alphabet = U"abc -";
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1), qletter(0, 2);
  for (int round = 0; round < 3000; ++round) {
    std::u32string n, q;
    const std::size_t nl = 1 + rng() % 12, ql = 1 + rng() % 5;
    for (std::size_t k = 0; k < nl; ++k) n.push_back(alphabet[letter(rng)]);
    for (std::size_t k = 0; k < ql; ++k) q.push_back(alphabet[qletter(rng)]);
    ASSERT_EQ(pal::runs_score(q, n, 0, 0, std::nullopt), brute(q, n, 0, 0, std::nullopt))
        << "round " << round;
    // A call from the middle, after a match.
    const std::size_t i = rng() % q.size(), prev = rng() % n.size();
    ASSERT_EQ(pal::runs_score(q, n, i, prev + 1, prev), brute(q, n, i, prev + 1, prev)) << "round " << round;
  }
}

TEST(PaletteScore, ManyWordStartsStayFast) {
  // 30 word starts: every placement tried would be C(30, 15); the memo makes it |q| × |n|.
  std::string name = "a";
  for (int k = 1; k < 30; ++k) name += "-a";
  const auto t0 = std::chrono::steady_clock::now();
  // 15 letters on word starts (9 each), no run, no prefix, penalty 59 / 8.
  EXPECT_EQ(pal::score(std::string(15, 'a'), name), 15 * 9 - 7);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

// ---- search ----

TEST(PaletteSearch, OrderOfTheSortKeys) {
  // A keycap equal to the query adds 30 within its tier.
  {
    const std::vector<Entry> list = {entry("Eraser", "Everywhere"), entry("Extrude sideways", "Everywhere", true, "E")};
    EXPECT_EQ(names(pal::search(list, "e", doc::Mode::Part)), (std::vector<std::string>{"Extrude sideways", "Eraser"}));
  }
  // The current mode's entry beats another mode's of the same tier with a higher value.
  {
    const std::vector<Entry> list = {entry("Fillet", "Sketch \u25b8 More Tools"), entry("Fillet round edges", "Model menu")};
    EXPECT_EQ(names(pal::search(list, "fil", doc::Mode::Part)), (std::vector<std::string>{"Fillet round edges", "Fillet"}));
    // In the Sketch mode the other way round.
    EXPECT_EQ(names(pal::search(list, "fil", doc::Mode::Sketch)), (std::vector<std::string>{"Fillet", "Fillet round edges"}));
  }
  // An exact runnable name comes first of all, even from another mode.
  {
    const std::vector<Entry> list = {entry("Shell out", "Model menu"), entry("Shell", "Sketch \u25b8 All tools")};
    EXPECT_EQ(names(pal::search(list, "shell", doc::Mode::Part)).front(), "Shell");
  }
  // Runnable before not; then entries of the mode's own places.
  {
    const std::vector<Entry> list = {entry("Loft away", "Everywhere", false), entry("Loft here", "Part \u25b8 All tools", false),
                                     entry("Loft runs", "Everywhere")};
    EXPECT_EQ(names(pal::search(list, "loft", doc::Mode::Part)), (std::vector<std::string>{"Loft runs", "Loft here", "Loft away"}));
  }
  // Synonyms: "pad" finds Extrude with the synonym's score and the action's 6.
  {
    const std::vector<Entry> list = {entry("Extrude", "Part \u25b8 E \u00b7 Model menu"), entry("Revolve", "Model menu")};
    EXPECT_EQ(names(pal::search(list, "pad", doc::Mode::Part)), (std::vector<std::string>{"Extrude"}));
  }
  // At most seven.
  {
    std::vector<Entry> list;
    for (int k = 0; k < 12; ++k) list.push_back(entry("Tool " + std::to_string(k), "Everywhere"));
    EXPECT_EQ(pal::search(list, "tool", doc::Mode::Part).size(), 7u);
  }
}

TEST(PaletteSearch, EmptyQueryListsTheModesMoreRowsThenItsTools) {
  // Part's More list: Cut, Revolve cut, Mirror, Axis, Sweep, …; five of them runnable, one not.
  std::vector<Entry> list = {entry("Revolve cut", "Part \u25b8 \u21e7R \u00b7 Model menu", false),
                             entry("Cut", "Part \u25b8 \u21e7E \u00b7 Model menu"),
                             entry("Axis", "Part \u25b8 \u21e7A \u00b7 Model menu"),
                             entry("Sweep", "Part \u25b8 All tools"),
                             entry("Loft", "Part \u25b8 All tools"),
                             entry("Draft", "Part \u25b8 All tools"),
                             entry("Extrude", "Part \u25b8 E \u00b7 Model menu"),
                             entry("Open\u2026", "File menu"),
                             entry("Circle", "Sketch \u25b8 C \u00b7 Sketch menu")};
  for (int k = 0; k < 6; ++k) list.push_back(entry("Part tool " + std::to_string(k), "Part \u25b8 All tools"));
  EXPECT_EQ(names(pal::search(list, "  ", doc::Mode::Part)), (std::vector<std::string>{"Cut", "Axis", "Sweep", "Loft", "Draft",
                                                                         "Extrude", "Part tool 0"}));
  // A mode with nothing runnable: nothing.
  EXPECT_TRUE(pal::search(list, "", doc::Mode::Drawing).empty());
}

// ---- entries of the modes ----

TEST(PaletteEntries, MoreNamesElsewhereAndMoreRows) {
  const auto part = pal::more_names(doc::Mode::Part);
  EXPECT_EQ(part.front(), "Cut");
  EXPECT_NE(std::ranges::find(part, "Move/Copy body"), part.end());
  const auto sketch = pal::more_names(doc::Mode::Sketch);
  ASSERT_GE(sketch.size(), 9u);
  EXPECT_EQ(std::vector<std::string_view>(sketch.end() - 9, sketch.end()),
            (std::vector<std::string_view>{"Centerline", "Sketch chamfer", "Split", "Horizontal ordinate",
                                           "Vertical ordinate", "Fully Define", "Check sketch", "Show open ends",
                                           "Close gaps"}));
  EXPECT_TRUE(pal::more_names(static_cast<doc::Mode>(9)).empty());

  struct Case {
    std::string_view section;
    doc::Mode mode;
    bool away;
  };
  const Case cases[] = {
      {"Model \u25b8 More Features \u00b7 Body", doc::Mode::Sketch, true}, {"Model \u25b8 More Features \u00b7 Body", doc::Mode::Part, false},
      {"Part \u25b8 All tools", doc::Mode::Sketch, true},                 {"Model menu", doc::Mode::Assembly, true},
      {"Sketch menu", doc::Mode::Sketch, false},                          {"Everywhere", doc::Mode::Sketch, false},
      {"File menu", doc::Mode::Part, false},                            {"Assembly \u25b8 G \u00b7 Assembly menu", doc::Mode::Drawing, true},
  };
  for (const auto& c : cases) EXPECT_EQ(pal::elsewhere(c.section, c.mode), c.away) << c.section << " " << int(c.mode);

  // Each name once, runnable first, each group in More order.
  const std::vector<Entry> list = {entry("Axis", "Part \u25b8 All tools", false), entry("Cut", "Part \u25b8 All tools"),
                                   entry("Cut", "Part \u25b8 \u21e7E \u00b7 Model menu"), entry("Mirror", "Model menu"),
                                   entry("Sweep", "Part \u25b8 All tools")};
  const auto rows = pal::more_rows(list, doc::Mode::Part);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"Cut", "Sweep", "Axis"}));
  EXPECT_EQ(rows[0].section, "Part \u25b8 All tools");
}

// ---- fixture windows ----

Part part_with_extrudes(std::size_t count) {
  Part part = Part::new_();
  const auto sketch =
      part.add_sketch("Outline", ombric_sketch::model::Sketch{}, ombric_core::form::StandardPlane::placement(1));
  for (std::size_t i = 0; i < count; ++i) {
    part.add("Body " + std::to_string(i), fk::FeatureKind::Extrude{sketch, {}, 10.0, fk::Mode::NewBody});
  }
  return part;
}

struct Window {
  AppState s;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();

  explicit Window(bool labs = true, Part design = part_with_extrudes(2)) {
    s.labs = labs;
    tarnel_fe::keys::Hooks hooks;
    tarnel_fe::opbar::install(s.seams, hooks);
    s.ui.start_card = false;
    tarnel_fe::support::add_part_tab(s, script, "Bracket", std::move(design), std::nullopt);
  }
  doc::Document& front() { return s.tabs[s.front]; }
  void sketching() {
    front().mode = doc::Mode::Sketch;
    s.sketches.sessions.emplace(front().id, tarnel_fe::support::blank_session());
  }
  std::vector<Entry> list(Chrome chrome = Chrome::Native) const { return pal::entries(s, chrome); }
};

TEST(PaletteList, MenuItemSectionsIconsAndKeycaps) {
  Window w;
  const auto list = w.list();
  const Entry* extrude = named(list, "Extrude");
  ASSERT_NE(extrude, nullptr);
  EXPECT_EQ(extrude->section, "Part \u25b8 E \u00b7 Model menu");
  EXPECT_EQ(extrude->keycap, std::optional<std::string_view>("E"));
  const Entry* rebuild = named(list, "Rebuild");
  ASSERT_NE(rebuild, nullptr);
  EXPECT_EQ(rebuild->section, "Model menu");
  EXPECT_EQ(rebuild->icon, std::optional<std::string_view>("t-rebuild"));
  const Entry* finish = named(list, "Finish Sketch");
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->section, "Sketch menu");
  // Example designs open by name.
  const Entry* planter = named(list, "Open Example \u00b7 Planter shelf");
  ASSERT_NE(planter, nullptr);
  EXPECT_EQ(planter->action, ac::Action(ac::Nav{tarnel_fe::navigator::actions::NavAction{
                                 tarnel_fe::navigator::actions::NavAction::OpenNamed{"Planter shelf"}}}));
  EXPECT_EQ(planter->icon, std::optional<std::string_view>("t-plus"));
  // Every entry keeps the rule: an action and no reason, or no action.
  for (const Entry& e : list) {
    EXPECT_FALSE(e.action && e.reason) << e.name;
    EXPECT_FALSE(e.action && ac::holds_alternative<ac::NotYet>(*e.action)) << e.name;
  }
}

TEST(PaletteList, DisabledItemsReadWhyByMode) {
  // An open sheet disables every command and keeps reasons: the reasonless Model items tell the mode.
  for (const bool sketch : {false, true}) {
    Window w;
    if (sketch) w.sketching();
    w.s.files.sheet = tarnel_fe::state::files::Sheet{};
    const auto list = w.list();
    const Entry* params = named(list, "Add Configuration\u2026");
    ASSERT_NE(params, nullptr);
    const Entry* rebuild = named(list, "Rebuild");
    ASSERT_NE(rebuild, nullptr);
    EXPECT_FALSE(rebuild->action);
    EXPECT_EQ(rebuild->reason, sketch ? "Works in Part" : "Not available now") << sketch;
    // A plain menu's reasonless item is never another mode's.
    const Entry* open = named(list, "Open\u2026");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->reason, "Not available now");
  }
}

TEST(PaletteList, OneEntryPerCommandWherePlacesRepeatIt) {
  for (const bool labs : {true, false}) {
    Window w(labs);
    const auto list = w.list();
    // The plain menus and the shortcut rows never give one name twice in places without "▸".
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (std::size_t j = i + 1; j < list.size(); ++j) {
        const bool plain = list[i].section.find("\u25b8") == std::string::npos &&
                           list[j].section.find("\u25b8") == std::string::npos;
        const bool modes = pal::elsewhere(list[j].section, static_cast<doc::Mode>(9)) || pal::elsewhere(list[i].section, static_cast<doc::Mode>(9));
        if (plain && !modes && list[j].section != "Tree row menu") {
          EXPECT_NE(list[i].name, list[j].name) << list[i].section << " / " << list[j].section;
        }
      }
    }
    // ⌘K: the menu's item holds it; the shortcut row adds nothing.
    const auto cmd_k = std::ranges::count_if(list, [](const Entry& e) {
      return e.keycap == std::optional<std::string_view>("\u2318K") && e.section == "Everywhere";
    });
    EXPECT_EQ(cmd_k, 0);
    // One entry per action among the shortcut rows.
    for (const Entry& e : list) {
      if (e.section != "Everywhere" || !e.action) continue;
      EXPECT_EQ(std::ranges::count_if(list, [&](const Entry& o) { return o.action == e.action; }), 1) << e.name;
    }
    // A More name a Model item already lists under "Part ▸" is listed once.
    EXPECT_EQ(std::ranges::count_if(list, [](const Entry& e) {
                return e.name == "Cut" && e.section.starts_with("Part \u25b8");
              }),
              1);
  }
}

TEST(PaletteList, LabsFilter) {
  Window off(false);
  const auto list = off.list();
  EXPECT_EQ(named(list, "Ask the Agent\u2026"), nullptr);
  for (const Entry& e : list) {
    EXPECT_FALSE(e.reason && tarnel_fe::state::labs::is_later(*e.reason)) << e.name << ": " << *e.reason;
    EXPECT_FALSE(e.action && off.s.hides_action(*e.action)) << e.name;
  }
  Window on(true);
  const auto all = on.list();
  EXPECT_NE(named(all, "Ask the Agent\u2026"), nullptr);
  EXPECT_TRUE(std::ranges::any_of(all, [](const Entry& e) { return e.reason == kLater; }));
  EXPECT_GT(all.size(), list.size());
}

TEST(PaletteList, FeatureAndSketchToolEntries) {
  Window w;
  const auto features = pal::feature_entries(w.s);
  ASSERT_FALSE(features.empty());
  const auto import = std::ranges::find_if(features, [](const Entry& e) { return e.name.starts_with("Import"); });
  ASSERT_NE(import, features.end());
  EXPECT_EQ(import->action, ac::Action(ac::File{tarnel_fe::state::files::act::Import{}}));
  for (const Entry& e : features) {
    EXPECT_TRUE(e.section.starts_with("Model \u25b8 More Features \u00b7 ")) << e.section;
    EXPECT_EQ(e.name.find(", "), std::string::npos) << e.name;
  }
  // Outside the Part mode every feature says why, the import still runs.
  w.sketching();
  for (const Entry& e : pal::feature_entries(w.s)) {
    if (e.name.starts_with("Import")) continue;
    EXPECT_FALSE(e.action) << e.name;
  }
  const auto tools = pal::sketch_tool_entries(Window().s);
  ASSERT_EQ(tools.size(), 34u);
  for (const Entry& e : tools) {
    EXPECT_EQ(e.reason, "Works in Sketch") << e.name;
    EXPECT_EQ(e.section, "Sketch \u25b8 More Tools");
  }
  // A feature named like a Model item is dropped in Part and in Sketch.
  for (const bool sketch : {false, true}) {
    Window v;
    if (sketch) v.sketching();
    const auto list = v.list();
    EXPECT_EQ(std::ranges::count_if(list, [](const Entry& e) { return e.name == "Fillet"; }), 1) << sketch;
  }
}

TEST(PaletteList, WhatTheOpenSketchAnswers) {
  Window w;
  w.sketching();
  w.s.seams.sketch.sketch_edit_rows = [](const AppState&) {
    return std::optional<std::vector<tarnel_fe::state::EditRow>>(
        {{"Cut", "Pick the curves first"}, {"Copy", std::nullopt}, {"Select all", std::nullopt}});
  };
  w.s.seams.sketch.sketch_more = [](const AppState&,
                                    std::string_view name) -> std::optional<tarnel_fe::state::SketchTool> {
    if (name == "Centerline" || name == "Ellipse") return tarnel_fe::state::SketchTool{ac::Arm{name}, std::nullopt};
    if (name == "Conic") return tarnel_fe::state::SketchTool{std::nullopt, std::string("Pick two ends first")};
    return std::nullopt;
  };
  const auto list = w.list();
  // The Edit rows take the Edit menu's place, one entry each.
  EXPECT_EQ(std::ranges::count_if(list, [](const Entry& e) { return e.name == "Cut" && e.section == "Edit menu"; }), 1);
  const auto cut = std::ranges::find_if(list, [](const Entry& e) { return e.name == "Cut" && e.section == "Edit menu"; });
  EXPECT_EQ(cut->reason, "Pick the curves first");
  EXPECT_FALSE(cut->action);
  EXPECT_EQ(cut->keycap, std::optional<std::string_view>("\u2318X"));
  const auto copy = std::ranges::find_if(list, [](const Entry& e) { return e.name == "Copy" && e.section == "Edit menu"; });
  ASSERT_NE(copy, list.end());
  EXPECT_EQ(copy->action, ac::Action(ac::SketchEdit{"Copy"}));
  // A More name of the Sketch mode: the sketch's answer, the override icon.
  const Entry* centerline = named(list, "Centerline");
  ASSERT_NE(centerline, nullptr);
  EXPECT_EQ(centerline->section, "Sketch \u25b8 All tools");
  EXPECT_EQ(centerline->action, ac::Action(ac::Arm{"Centerline"}));
  EXPECT_EQ(centerline->icon, std::optional<std::string_view>("i02-line"));
  // The sketch tools with a session: its action, its reason, else "Works in Sketch".
  const auto tools = pal::sketch_tool_entries(w.s);
  const auto tool = [&](std::string_view name) { return *std::ranges::find(tools, name, &Entry::name); };
  EXPECT_EQ(tool("Ellipse").action, ac::Action(ac::Arm{"Ellipse"}));
  EXPECT_EQ(tool("Conic").reason, "Pick two ends first");
  EXPECT_EQ(tool("Parabola").reason, "Works in Sketch");
}

TEST(PaletteList, EachKeyedSketchToolIsListedOnceWhileSketching) {
  namespace tl = tarnel_fe::chrome::tools;
  for (const bool labs : {false, true}) {
    Window w(labs);
    const auto sketch_named = [](const std::vector<Entry>& list, std::string_view name) {
      std::vector<const Entry*> out;
      for (const Entry& e : list) {
        if (e.section.starts_with("Sketch") && e.name.size() == name.size() &&
            std::ranges::equal(e.name, name, [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
          out.push_back(&e);
        }
      }
      return out;
    };
    // Outside a sketch the table adds nothing.
    const auto part = w.list();
    std::size_t keyed = 0, from_table = 0;
    for (const tl::Group& group : tl::table(doc::Mode::Sketch)) {
      for (const tl::Entry& tool : group.entries) {
        if (tool.shape != tl::Entry::Shape::Key) continue;
        ++keyed;
        for (const Entry* e : sketch_named(part, tool.name)) {
          if (e->section == "Sketch \u25b8 All tools") {
            EXPECT_NE(e->keycap, tool.key) << tool.name;
          }
        }
      }
    }
    ASSERT_GT(keyed, 10u);
    w.sketching();
    const auto list = w.list();
    for (const tl::Group& group : tl::table(doc::Mode::Sketch)) {
      for (const tl::Entry& tool : group.entries) {
        if (tool.shape != tl::Entry::Shape::Key) continue;
        const auto found = sketch_named(list, tool.name);
        ASSERT_EQ(found.size(), 1u) << tool.name << " labs " << labs;
        if (found[0]->section != "Sketch \u25b8 All tools") continue;
        ++from_table;
        // Nothing picked in the open sketch: the tool waits for its picks, with its key.
        EXPECT_EQ(found[0]->keycap, tool.key) << tool.name;
        EXPECT_FALSE(found[0]->action) << tool.name;
        ASSERT_TRUE(found[0]->reason) << tool.name;
        EXPECT_TRUE(found[0]->reason->starts_with("Needs ")) << *found[0]->reason;
        EXPECT_TRUE(found[0]->reason->ends_with(" \u00b7 none picked")) << *found[0]->reason;
      }
    }
    EXPECT_GT(from_table, 0u) << "labs " << labs;
  }
}

TEST(PaletteList, TreeRowsFollowThePickedRow) {
  Window w;
  // Nothing picked: each row's own reason.
  {
    const auto list = w.list();
    const Entry* suppress = named(list, "Suppress");
    ASSERT_NE(suppress, nullptr);
    EXPECT_EQ(suppress->section, "Tree row menu");
    EXPECT_EQ(suppress->reason, "Pick a feature or part in the tree first");
    EXPECT_EQ(named(list, "Edit Sketch")->reason, "Pick a sketch in the tree first");
  }
  // A suppressed feature picked: the tree offers Unsuppress, the palette shows it.
  auto* engine = tarnel_fe::state::design::design(w.s);
  ASSERT_NE(engine, nullptr);
  const std::uint64_t body = engine->part().state.features.back().id;
  auto part = engine->part();
  ASSERT_TRUE(part.set_suppressed(body, true));
  Window v(true, std::move(part));
  v.front().selection = {doc::Item{doc::Item::Feature{body}}};
  const auto list = v.list();
  const Entry* unsuppress = named(list, "Unsuppress");
  ASSERT_NE(unsuppress, nullptr);
  EXPECT_EQ(unsuppress->section, "Tree row menu");
  EXPECT_EQ(named(list, "Suppress"), nullptr);
  EXPECT_EQ(named(list, "Edit Sketch")->reason, "Pick a sketch in the tree first");
}

// ---- the window's frame ----

pal::Listing scoped(std::size_t rows) {
  pal::Listing l;
  l.scoped = true;
  for (std::size_t k = 0; k < rows; ++k) l.rows.push_back(entry("Row " + std::to_string(k), "Model \u25b8 More Features"));
  return l;
}

using tarnel_fe::layout::Rect;

TEST(PaletteWindow, RowsThatFitAndTheCaption) {
  pal::Memory memory;
  // 12 scoped rows in 500 points: fit = floor(254 / 36) = 7.
  const Rect content{0, 0, 900, 500};
  auto v = pal::step(scoped(12), "", false, content, {}, memory);
  EXPECT_EQ(v.visible, 7u);
  EXPECT_EQ(v.caption, "7 of 12 \u00b7 \u2191 \u2193 or scroll for more \u00b7 type to filter");
  EXPECT_EQ(v.window.width(), 600.0f);
  EXPECT_EQ(v.window.x0, 150.0f);
  EXPECT_EQ(v.window.y0, 96.0f);
  EXPECT_EQ(v.window.height(), 48.0f + 12 + 36 * 7 + 26);
  // The wheel scrolls by rows, never past the end.
  pal::Input wheel;
  wheel.wheel = -36 * 3;
  v = pal::step(scoped(12), "", false, content, wheel, memory);
  EXPECT_EQ(v.top, 3u);
  EXPECT_EQ(v.caption, "10 of 12 \u00b7 \u2191 \u2193 or scroll for more \u00b7 type to filter");
  v = pal::step(scoped(12), "", false, content, wheel, memory);
  EXPECT_EQ(v.top, 5u);
  // All fit: the ⌘K caption of the labs state.
  v = pal::step(scoped(3), "", true, content, {}, memory);
  EXPECT_EQ(v.caption, "\u2318K searches everything, or asks the agent");
  EXPECT_EQ(pal::step(scoped(3), "", false, content, {}, memory).caption, "\u2318K searches every command");
  // The usual palette with a query: no caption, the ask row below the rows.
  pal::Listing typed;
  for (int k = 0; k < 7; ++k) typed.rows.push_back(entry("Hit " + std::to_string(k), "Everywhere"));
  typed.ask = true;
  v = pal::step(typed, "hit", true, {0, 0, 900, 300}, {}, memory);
  EXPECT_FALSE(v.caption);
  EXPECT_EQ(v.visible, 7u);
  EXPECT_EQ(v.n, 8u);
  EXPECT_EQ(v.window.height(), 48.0f + 12 + 36 * 8);
  // Nothing found, or nothing more: one message row.
  pal::Listing none;
  v = pal::step(none, "zz", false, content, {}, memory);
  EXPECT_EQ(v.message, "Nothing matches \u201czz\u201d");
  none.more = true;
  EXPECT_EQ(pal::step(none, "", false, content, {}, memory).message,
            "Nothing more here \u00b7 type to search every command");
  none.more = false;
  v = pal::step(none, "", false, content, {}, memory);
  EXPECT_FALSE(v.message);
  EXPECT_EQ(v.window.height(), 48.0f);
}

TEST(PaletteWindow, SelectionWrapsFollowsTheQueryAndStaysInView) {
  pal::Memory memory;
  const Rect content{0, 0, 900, 500};
  pal::Input up;
  up.arrow = -1;
  pal::Input down;
  down.arrow = 1;
  // ↑ on the first row: the last row, the ask row when it shows.
  pal::Listing typed;
  for (int k = 0; k < 3; ++k) typed.rows.push_back(entry("Row " + std::to_string(k), "Everywhere"));
  typed.ask = true;
  EXPECT_EQ(pal::step(typed, "ro", true, content, up, memory).selected, 3u);
  EXPECT_EQ(pal::step(typed, "ro", true, content, down, memory).selected, 0u);
  EXPECT_EQ(pal::step(typed, "ro", true, content, down, memory).selected, 1u);
  // Typing starts the selection over.
  EXPECT_EQ(pal::step(typed, "row", true, content, {}, memory).selected, 0u);
  // Fewer rows than the selection: clamped.
  pal::Memory far;
  far.selected = 9;
  far.selected_query = "ro";
  EXPECT_EQ(pal::step(typed, "ro", true, content, {}, far).selected, 3u);
  // ↑ from the top of a long scoped list shows its last rows.
  pal::Memory scroll;
  const auto v = pal::step(scoped(12), "", false, content, up, scroll);
  EXPECT_EQ(v.selected, 11u);
  EXPECT_EQ(v.top, 5u);
  // A moved pointer selects the row under it.
  pal::Input hover;
  hover.hovered = 2;
  EXPECT_EQ(pal::step(scoped(12), "", false, content, hover, scroll).selected, 2u);
}

TEST(PaletteWindow, Outcomes) {
  pal::Memory memory;
  const Rect content{0, 0, 900, 700};
  pal::Listing list;
  list.rows = {entry("Runs", "Everywhere"), entry("Dimmed", "Everywhere", false), entry("Quiet", "Everywhere", false)};
  list.rows[2].reason.reset();
  list.ask = true;
  pal::Input enter;
  enter.enter = true;
  EXPECT_EQ(pal::step(list, "x", true, content, enter, memory).actions,
            (std::vector<ac::Action>{ac::ClosePalette{}, ac::Toast{"Runs"}}));
  pal::Input click;
  click.clicked = 1;
  EXPECT_EQ(pal::step(list, "x", true, content, click, memory).actions, (std::vector<ac::Action>{ac::Toast{"No"}}));
  click.clicked = 2;
  EXPECT_EQ(pal::step(list, "x", true, content, click, memory).actions,
            (std::vector<ac::Action>{ac::Toast{"Not available now"}}));
  click.clicked = 3;
  EXPECT_EQ(pal::step(list, "x", true, content, click, memory).actions,
            (std::vector<ac::Action>{ac::NotYet{"Asking the agent"}}));
  pal::Input outside;
  outside.press_outside = true;
  EXPECT_EQ(pal::step(list, "x", true, content, outside, memory).actions, (std::vector<ac::Action>{ac::ClosePalette{}}));
  EXPECT_TRUE(pal::step(list, "x", true, content, {}, memory).actions.empty());
}

TEST(PaletteWindow, ListingsByScopeAndMoreFlag) {
  Window w(false);
  w.s.ui.palette_query = std::string();
  // The More list of the Part mode with no command open: its More rows, runnable first.
  w.s.ui.palette_more = true;
  auto l = pal::listing(w.s, Chrome::Native);
  EXPECT_FALSE(l.scoped);
  EXPECT_FALSE(l.ask);
  ASSERT_FALSE(l.rows.empty());
  const auto more = pal::more_names(doc::Mode::Part);
  for (const Entry& e : l.rows) EXPECT_NE(std::ranges::find(more, e.name), more.end()) << e.name;
  EXPECT_TRUE(std::ranges::is_partitioned(l.rows, [](const Entry& e) { return e.action.has_value(); }));
  // Export One Part: four rows per part, in format order.
  w.s.ui.palette_more = false;
  w.s.ui.palette_list_kind = pal::PaletteList::ExportPart;
  const auto exports = pal::export_rows(w.s);
  const auto parts = tarnel_fe::state::design::design(w.s)->part().parts();
  EXPECT_EQ(exports.size(), 4 * parts.size());
  if (!parts.empty()) {
    EXPECT_EQ(exports[0].name, "'" + parts[0].name + "' as STEP\u2026");
    EXPECT_EQ(exports[3].name, "'" + parts[0].name + "' as OBJ\u2026");
    EXPECT_EQ(exports[0].section, "File \u25b8 Export One Part");
  }
  // The feature scope filtered by the query as typed: tier first, then runnable, then score.
  w.s.ui.palette_list_kind = pal::PaletteList::Features;
  w.s.ui.palette_query = "sweep";
  l = pal::listing(w.s, Chrome::Native);
  EXPECT_TRUE(l.scoped);
  ASSERT_FALSE(l.rows.empty());
  EXPECT_EQ(l.rows.front().name, "Sweep");
  // The usual palette: search, with the ask row only while the labs switch is on.
  w.s.ui.palette_list_kind = pal::PaletteList::All;
  w.s.ui.palette_query = "fillet";
  l = pal::listing(w.s, Chrome::Native);
  EXPECT_FALSE(l.ask);
  ASSERT_FALSE(l.rows.empty());
  EXPECT_EQ(l.rows.front().name, "Fillet");
  w.s.labs = true;
  EXPECT_TRUE(pal::listing(w.s, Chrome::Native).ask);
}

// ---- the window through the toolkit ----

// The kinds of the actions, a notice with its text.
std::string kinds(const std::vector<ac::Action>& actions) {
  std::string out;
  for (const auto& a : actions) {
    out += std::string(ac::kind_name(a));
    if (const auto* t = ac::get_if<ac::Toast>(&a)) out += "(" + t->text + ")";
    out += " ";
  }
  return out;
}

struct PaletteRig {
  Window w{false};
  tarnel_fe::chrome_testing::HeadlessToolkit kit{900, 700};
  tarnel_fe::chrome_testing::ChromePainter painter;
  tarnel_fe::keys::Gui gui;
  tarnel_fe::app::Frame frame;
  tarnel_fe::layout::Bench bench;

  std::vector<ac::Action> frame_at(float x, float y, bool down = false) {
    w.s.queue.clear();
    kit.frame(x, y, down, [&] {
      tarnel_fe::app::Cx cx{frame, w.s, bench, tarnel_fe::viewport::renderer::palette_of(false), painter, false};
      pal::show(*kit.ctx, cx, gui);
    });
    return w.s.queue;
  }
};

TEST(PaletteWindow, ThroughTheToolkit) {
  PaletteRig rig;
  // Closed: nothing drawn, nothing queued.
  EXPECT_TRUE(rig.frame_at(10, 10).empty());
  // A dimmed row explains itself: Fillet needs its edges first.
  rig.w.s.ui.palette_query = std::string("fillet");
  rig.frame_at(450, 30);
  rig.frame_at(450, 30);
  const auto enter = [&] {
    rig.gui.input.events = {tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::Enter)};
    auto out = rig.frame_at(450, 30);
    rig.gui.input.events.clear();
    return out;
  };
  EXPECT_EQ(enter(), (std::vector<ac::Action>{ac::Toast{"Needs edges or faces \u00b7 none yet"}}));
  // ⏎ on a runnable row: close, then its action.
  rig.w.s.ui.palette_query = std::string("settings");
  rig.frame_at(450, 30);
  {
    const auto out = enter();
    EXPECT_EQ(out, (std::vector<ac::Action>{ac::ClosePalette{}, ac::ToggleSettings{}})) << kinds(out);
  }
  // ↓ then ⏎: the second row's outcome.
  rig.w.s.ui.palette_query = std::string("open");
  rig.frame_at(450, 30);
  rig.gui.input.events = {tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::Down)};
  rig.frame_at(450, 30);
  const auto second = pal::search(pal::entries(rig.w.s, Chrome::Native), "open", doc::Mode::Part);
  ASSERT_GE(second.size(), 2u);
  const auto chosen = enter();
  ASSERT_FALSE(chosen.empty());
  if (second[1].action) {
    EXPECT_EQ(chosen.back(), *second[1].action) << kinds(chosen) << second[1].name;
  } else {
    EXPECT_TRUE(ac::holds_alternative<ac::Toast>(chosen.front()));
  }
  // Typed text goes back as the query; the field has the focus.
  ImGui::SetCurrentContext(rig.kit.ctx);
  ImGui::GetIO().AddInputCharactersUTF8("x");
  rig.frame_at(450, 30);
  rig.frame_at(450, 30);
  ASSERT_TRUE(rig.w.s.ui.palette_query);
  EXPECT_TRUE(rig.w.s.ui.palette_query->ends_with("x")) << *rig.w.s.ui.palette_query;
  // A press on the toolbar's search field keeps it open; one on the canvas closes it.
  rig.frame_at(450, 400);
  ImGui::SetCurrentContext(rig.kit.ctx);
  const auto on_field = [&](bool down) {
    rig.w.s.queue.clear();
    rig.kit.frame(60, 20, down, [&] {
      pal::set_search_rect(*rig.kit.ctx, {40, 10, 200, 30});
      tarnel_fe::app::Cx cx{rig.frame, rig.w.s, rig.bench, tarnel_fe::viewport::renderer::palette_of(false), rig.painter,
                            false};
      pal::show(*rig.kit.ctx, cx, rig.gui);
    });
    return rig.w.s.queue;
  };
  on_field(false);
  EXPECT_TRUE(on_field(true).empty());
  on_field(false);
  rig.frame_at(450, 600);
  EXPECT_EQ(rig.frame_at(450, 600, true), (std::vector<ac::Action>{ac::ClosePalette{}}));
}

TEST(PaletteWindow, AClickOnARowChoosesItOnRelease) {
  PaletteRig rig;
  rig.w.s.ui.palette_query = std::string("settings");
  // The first row's band: 54 below the window's top at 96.
  rig.frame_at(450, 30);
  rig.frame_at(450, 165);
  EXPECT_TRUE(rig.frame_at(450, 165, true).empty());
  EXPECT_EQ(rig.frame_at(450, 165), (std::vector<ac::Action>{ac::ClosePalette{}, ac::ToggleSettings{}}));
}

TEST(PaletteWindow, PaintRow) {
  tarnel_fe::chrome_testing::ChromePainter painter;
  const auto& p = tarnel_fe::theme::LIGHT;
  pal::Row row = pal::row_of(entry("Fillet", "Part \u25b8 L \u00b7 Model menu", true, "L"));
  row.icon = "i23-fillet";
  pal::paint_row(painter, {0, 0, 500, 36}, row, true, p);
  ASSERT_FALSE(painter.fills.empty());
  EXPECT_EQ(painter.fills.front().colour, p[tarnel_fe::theme::Role::selection]);
  EXPECT_EQ(painter.icons, (std::vector<std::string>{"i23-fillet"}));
  const auto has_text = [&](std::string_view t) {
    return std::ranges::any_of(painter.texts, [&](const auto& x) { return x.text == t; });
  };
  EXPECT_TRUE(has_text("Fillet"));
  EXPECT_TRUE(has_text("\u23ce"));
  EXPECT_FALSE(has_text("L"));
  // Unselected and dimmed: the faint ink, the reason as the second line, the entry's keycap.
  painter.clear();
  pal::Row dim = pal::row_of(entry("Loft", "Part \u25b8 All tools", false, "\u21e7L"));
  pal::paint_row(painter, {0, 0, 500, 36}, dim, false, p);
  EXPECT_TRUE(has_text("No"));
  EXPECT_TRUE(has_text("\u21e7L"));
  for (const auto& t : painter.texts) {
    if (t.text == "Loft" || t.text == "No") {
      EXPECT_EQ(t.colour, p[tarnel_fe::theme::Role::text_faint]);
    }
  }
  EXPECT_EQ(pal::ask_row("bolt").name, "Ask the agent: \u201cbolt\u201d");
}

}  // namespace
}  // namespace chrome_palette_test
