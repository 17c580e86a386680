// The tool sources' search order and labs filter, the all-tools sheet's groups (folded tools first, the
// filter's ranking), its column trials against their rules, and the sheet drawn on a headless toolkit.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ombric_part/part.hpp"
#include "support/chrome_rig.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/alltools.hpp"
#include "tarnel_fe/opbar/paint.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace opbar_alltools_test {
namespace {

namespace ac = tarnel_fe::state::action;
namespace doc = tarnel_fe::state::document;
namespace pal = tarnel_fe::chrome::palette;
namespace tools = tarnel_fe::opbar::tools;
namespace at = tarnel_fe::opbar::alltools;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::state::AppState;
using Chrome = tarnel_fe::chrome::Kind;

struct ToolsWindow {
  AppState s;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  explicit ToolsWindow(bool labs = true) {
    s.labs = labs;
    tarnel_fe::keys::Hooks hooks;
    tarnel_fe::opbar::install(s.seams, hooks);
    s.ui.start_card = false;
    tarnel_fe::support::add_part_tab(s, script, "Part 1", ombric_part::part::Part::new_(), std::nullopt);
  }
};

tools::Entry plain(std::string_view name) { return tools::Entry{tools::Entry::Shape::Plain, name, "", "", nullptr}; }

pal::Entry entry(std::string name, std::string section, std::optional<ac::Action> action) {
  return pal::Entry{std::move(name), std::move(section), action ? std::nullopt : std::optional<std::string>("Not here"),
                    std::move(action), std::nullopt, std::nullopt};
}

TEST(OpbarTools, ResolveSearchesTheModesSectionThenToolsThenRunnableThenAny) {
  const AppState s;
  const ac::Action a{ac::NotYet{"a"}}, b{ac::NotYet{"b"}}, c{ac::NotYet{"c"}};
  struct Case {
    const char* what;
    std::vector<pal::Entry> palette;
    std::vector<pal::Entry> tools;
    std::optional<ac::Action> want;
    bool found = true;
  };
  const Case cases[] = {
      {"the mode's section wins over an earlier entry elsewhere",
       {entry("Mirror", "Sketch \u25b8 All tools", a), entry("mirror", "Part \u25b8 All tools", b)},
       {entry("Mirror", "Part tools", c)},
       b},
      {"a section that only begins with the mode's name is elsewhere",
       {entry("Mirror", "Partial \u25b8 x", a)},
       {entry("MIRROR", "Tools", c)},
       c},
      {"then an entry that can run", {entry("Mirror", "Edit menu", std::nullopt), entry("Mirror", "View", a)}, {}, a},
      {"then any entry", {entry("Mirror", "Edit menu", std::nullopt)}, {}, std::nullopt},
      {"nothing of that title", {entry("Mirrors", "Part \u25b8 x", a)}, {}, std::nullopt, false},
  };
  for (const Case& one : cases) {
    tools::Sources sources{one.palette, one.tools, doc::Mode::Part};
    const auto got = sources.resolve(s, plain("mirror"));
    ASSERT_EQ(got.has_value(), one.found) << one.what;
    if (!one.found) continue;
    EXPECT_EQ(got->name, "mirror") << one.what;
    EXPECT_EQ(got->action, one.want) << one.what;
    EXPECT_EQ(got->reason.has_value(), !one.want.has_value()) << one.what;
  }
  // A titled entry is listed under its shown name.
  tools::Sources sources{{entry("Pattern", "Part \u25b8 x", a)}, {}, doc::Mode::Part};
  const auto titled = sources.resolve(s, tools::Entry{tools::Entry::Shape::Titled, "Pattern", "Linear Pattern", "", nullptr});
  ASSERT_TRUE(titled);
  EXPECT_EQ(titled->name, "Linear Pattern");
  EXPECT_EQ(titled->action, a);
}

TEST(OpbarTools, SourcesOfADesignFollowTheLabsSwitchAndTheirTables) {
  ToolsWindow on(true);
  const tools::Sources with = tools::Sources::new_(on.s, Chrome::Native);
  EXPECT_EQ(with.mode, doc::Mode::Part);
  // "sweep" and "Sweep" find the same entry.
  const auto lower = with.resolve(on.s, plain("sweep"));
  const auto upper = with.resolve(on.s, plain("Sweep"));
  ASSERT_TRUE(lower && upper);
  EXPECT_EQ(lower->action, upper->action);
  EXPECT_EQ(lower->reason, upper->reason);
  EXPECT_EQ(lower->key, upper->key);
  // A feature whose reason says it comes later: listed with that reason and no action, gone with labs off.
  const auto later = std::ranges::find_if(with.tools, [](const pal::Entry& e) {
    return e.reason && tarnel_fe::state::labs::is_later(*e.reason);
  });
  ASSERT_NE(later, with.tools.end());
  const auto shown = with.resolve(on.s, plain(later->name));
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->action);
  EXPECT_EQ(shown->reason, later->reason);
  ToolsWindow off(false);
  const tools::Sources without = tools::Sources::new_(off.s, Chrome::Native);
  EXPECT_FALSE(without.resolve(off.s, plain(later->name))) << later->name;
  // An added tool is resolved by its own action.
  const auto* section = tarnel_fe::chrome::tools::added("part-section");
  const auto tool = with.resolve(on.s, tools::Entry{tools::Entry::Shape::Tool, "", "", "", section});
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->name, section->name);
  EXPECT_EQ(tool->action, ac::Action{ac::Section{}});
  EXPECT_EQ(tool->key, section->key);
}

TEST(OpbarTools, TheAssemblyMirrorFamilyResolvesThroughThePalette) {
  AppState s;
  s.labs = true;
  tarnel_fe::keys::Hooks hooks;
  tarnel_fe::opbar::install(s.seams, hooks);
  s.ui.start_card = false;
  s.tabs.push_back(doc::Document::new_("Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {},
                                                                                 {}, tarnel_fe::model::build_nothing)));
  s.tabs.back().mode = doc::Mode::Assembly;
  const tools::Sources sources = tools::Sources::new_(s, Chrome::Native);
  std::vector<std::string> names;
  for (const auto& e : tarnel_fe::chrome::tools::family(doc::Mode::Assembly, tarnel_fe::chrome::tools::Cell{std::uint8_t{5}})) {
    if (const auto shown = sources.resolve(s, e)) names.push_back(shown->name);
  }
  EXPECT_NE(std::ranges::find(names, "Mirror"), names.end());
}

std::vector<std::string> names_of(const at::Group& g) {
  std::vector<std::string> out;
  for (const auto& t : g.tools) out.push_back(t.name);
  return out;
}

TEST(OpbarAllTools, FoldedToolsComeFirstAndAFilterRanksToolsAndGroups) {
  ToolsWindow w;
  const std::vector<std::string> folded = {"Inspect", "Section View"};
  const auto groups = at::sections(w.s, Chrome::Native, folded, "");
  const auto inspect = std::ranges::find(groups, "Inspect", &at::Group::name);
  ASSERT_NE(inspect, groups.end());
  const auto names = names_of(*inspect);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 3)),
            (std::vector<std::string>{"Inspect", "Section View", "Measure"}));
  // Without the folded list the table's order stands.
  const auto plain_groups = at::sections(w.s, Chrome::Native, {}, "");
  const auto table = std::ranges::find(plain_groups, "Inspect", &at::Group::name);
  ASSERT_NE(table, plain_groups.end());
  EXPECT_NE(names_of(*table)[1], "Section View");

  // "pattern": every listed tool matches, best first within a group, groups by their first tool's rank.
  const auto found = at::sections(w.s, Chrome::Native, {}, "  pattern ");
  ASSERT_FALSE(found.empty());
  bool linear = false;
  const auto rank_of = [](const tarnel_fe::chrome::tools::Shown& t) {
    std::vector<std::string_view> extra;
    if (t.name == "Linear Pattern") extra.push_back("Pattern");
    if (t.name == "Section View") extra.push_back("Section");
    const auto r = pal::rank("pattern", t.name, extra);
    EXPECT_TRUE(r) << t.name;
    return std::tuple{r ? -int(r->tier) : 0, t.action ? 0 : 1, r ? -r->score : 0};
  };
  for (std::size_t g = 0; g < found.size(); ++g) {
    for (std::size_t i = 0; i < found[g].tools.size(); ++i) {
      linear = linear || found[g].tools[i].name == "Linear Pattern";
      if (i > 0) {
        EXPECT_LE(rank_of(found[g].tools[i - 1]), rank_of(found[g].tools[i])) << found[g].name;
      }
    }
    if (g > 0) {
      EXPECT_LE(rank_of(found[g - 1].tools[0]), rank_of(found[g].tools[0]));
    }
  }
  EXPECT_TRUE(linear);
  EXPECT_TRUE(at::sections(w.s, Chrome::Native, {}, "xyz").empty());
  // A drawing has no table.
  w.s.tabs[w.s.front].mode = doc::Mode::Drawing;
  EXPECT_TRUE(at::sections(w.s, Chrome::Native, {}, "").empty());
}

// Every tool of every group placed once, in order; blocks within the height; at most Z columns.
void expect_covers(ChromePainter& painter, const at::Arrangement& a, std::span<const at::Group> groups, float height,
                   bool bounded) {
  std::vector<std::vector<at::Block>> by_group(groups.size());
  for (const auto& column : a.columns) {
    float h = 0;
    for (const auto& b : column.blocks) {
      by_group[b.group].push_back(b);
      h += 32;
      for (std::size_t i = b.first; i < b.end; ++i) {
        // A galley of one line keeps no line list.
        const auto lines = std::max<std::size_t>(
            at::name_galley(painter, groups[b.group].tools[i], {}, a.widths[b.group]).lines.size(), 1);
        h += 24 + 15 * static_cast<float>(lines - 1);
      }
    }
    if (bounded) {
      EXPECT_LE(h, height);
    }
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    ASSERT_FALSE(by_group[g].empty()) << groups[g].name;
    EXPECT_TRUE(by_group[g].front().starts);
    EXPECT_EQ(by_group[g].front().first, 0u);
    EXPECT_EQ(by_group[g].back().end, groups[g].tools.size());
    for (std::size_t i = 1; i < by_group[g].size(); ++i) {
      EXPECT_FALSE(by_group[g][i].starts);
      EXPECT_EQ(by_group[g][i].first, by_group[g][i - 1].end);
    }
  }
}

TEST(OpbarAllTools, ColumnTrialsFitTheRoomOrFallBackToOneColumnPerGroup) {
  ToolsWindow w;
  ChromePainter painter;
  const auto groups = at::sections(w.s, Chrome::Native, {}, "");
  ASSERT_GT(groups.size(), 3u);
  // 1440 × 900: W = 1392, H = 728; trials start from 9 columns.
  const auto roomy = at::arrange(painter, groups, 1392, 728);
  EXPECT_LE(roomy.columns.size(), 9u);
  expect_covers(painter, roomy, groups, 728, true);
  float used = 0;
  for (const auto& c : roomy.columns) used += c.width;
  EXPECT_LE(used + 8 * static_cast<float>(roomy.columns.size() - 1), 1392 + 0.01f);
  // A short room splits the longest group into blocks, the later ones without their caption.
  std::size_t longest = 0;
  for (const auto& g : groups) longest = std::max(longest, g.tools.size());
  const float short_h = 32 + 24 * static_cast<float>(longest - 1);
  const auto split = at::arrange(painter, groups, 1392, short_h);
  expect_covers(painter, split, groups, short_h, true);
  EXPECT_TRUE(std::ranges::any_of(split.columns, [](const at::Column& c) {
    return std::ranges::any_of(c.blocks, [](const at::Block& b) { return !b.starts; });
  }));
  // No room at all: every trial fails; one column per group, each whole at its natural width.
  for (const float h : {0.0f, -40.0f}) {
    const auto tiny = at::arrange(painter, groups, 1392, h);
    ASSERT_EQ(tiny.columns.size(), groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      ASSERT_EQ(tiny.columns[g].blocks.size(), 1u);
      EXPECT_EQ(tiny.columns[g].blocks[0], (at::Block{g, 0, groups[g].tools.size(), true}));
      EXPECT_GE(tiny.columns[g].width, 140);
    }
  }
  // A name that needs two lines at the capped width goes to fewer, wider columns.
  std::vector<at::Group> wide = {{"A", {{"Alpha beta gamma delta epsilon zeta", {}, {}, "", {}}}},
                                 {"B", {{"b", {}, {}, "", {}}}}};
  // Two columns cap A at 152 points, where its name wraps; one column keeps it whole.
  EXPECT_GT(at::name_galley(painter, wide[0].tools[0], {}, 152).lines.size(), 1u);
  const auto fewer = at::arrange(painter, wide, 300, 500);
  ASSERT_EQ(fewer.columns.size(), 1u);
  EXPECT_LE(at::name_galley(painter, wide[0].tools[0], {}, fewer.columns[0].width).lines.size(), 1u);
}

TEST(OpbarAllTools, ANameTakesAtMostTwoLinesTheSecondCut) {
  ChromePainter painter;
  const tools::Shown tool{"Alpha beta gamma delta epsilon zeta", {}, {}, "", {}};
  // Room for 10 characters after the 22-point indent.
  const auto g = at::name_galley(painter, tool, {}, 22 + 70);
  ASSERT_EQ(g.lines.size(), 2u);
  const std::string second = g.text.substr(g.lines[1].first, g.lines[1].second - g.lines[1].first);
  EXPECT_TRUE(second.ends_with("\u2026")) << second;
  EXPECT_LE(painter.text_size(second, {})[0], 70);
}

// The sheet at 1440 × 900 over the design window.
struct SheetRig {
  ToolsWindow w;
  tarnel_fe::chrome_testing::HeadlessToolkit kit{1440, 900};
  ChromePainter painter;
  tarnel_fe::keys::Gui gui;
  tarnel_fe::app::Frame frame;
  tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  std::optional<tarnel_fe::layout::Rect> button;

  std::vector<ac::Action> at(float x, float y, bool down = false) {
    w.s.queue.clear();
    ++gui.pass;
    kit.frame(x, y, down, [&] {
      if (button) tarnel_fe::opbar::bar::set_all_tools_button(*kit.ctx, *button);
      tarnel_fe::app::Cx cx{frame, w.s, bench, tarnel_fe::viewport::renderer::palette_of(false), painter, false};
      at::show(*kit.ctx, cx, gui);
    });
    return w.s.queue;
  }
};

TEST(OpbarAllTools, TheSheetRunsTheLitToolOnReturnAndClosesOnAPressOutside) {
  SheetRig rig;
  rig.at(-1, -1);
  EXPECT_TRUE(rig.w.s.queue.empty());
  rig.w.s.ui.all_tools_filter = "fil";
  rig.at(-1, -1);
  // The first listed tool that can run is lit.
  const auto groups = at::sections(rig.w.s, Chrome::Native, {}, "fil");
  const tarnel_fe::chrome::tools::Shown* first = nullptr;
  for (const auto& g : groups) {
    for (const auto& t : g.tools) {
      if (first == nullptr && t.action) first = &t;
    }
  }
  ASSERT_NE(first, nullptr);
  const auto best = *first;
  EXPECT_TRUE(std::ranges::any_of(groups, [](const at::Group& g) {
    return std::ranges::any_of(g.tools, [](const auto& t) { return t.name == "Fillet"; });
  }));
  // Return through the lit list picks the first tool: the sheet closes, then the tool runs.
  rig.gui.memory.set(tarnel_fe::keys::kListKeys, std::array<std::uint8_t, 2>{1, 4});
  EXPECT_EQ(rig.at(-1, -1), (std::vector<ac::Action>{ac::Action{ac::CloseAllTools{}}, *best.action}));
  rig.gui.memory.set(tarnel_fe::keys::kListKeys, std::array<std::uint8_t, 2>{0, 4});
  // A press below the sheet closes it, but not one on the bar's "/" cell.
  rig.button = tarnel_fe::layout::Rect{600, 830, 700, 860};
  EXPECT_TRUE(rig.at(650, 845, true).empty());
  rig.at(650, 845);
  EXPECT_EQ(rig.at(300, 880, true), std::vector<ac::Action>{ac::Action{ac::CloseAllTools{}}});
  // Nothing matches: the sheet stays.
  rig.w.s.ui.all_tools_filter = "xyz";
  rig.at(-1, -1);
  // A press inside the sheet (84 high above the bar's top less 12) keeps it.
  rig.at(720, 780, true);
  EXPECT_TRUE(rig.at(720, 780).empty());
}

}  // namespace
}  // namespace opbar_alltools_test
