// The header: tab widths from their measured titles, which tabs fit (against a brute-force reading of the
// rule), the switch under the labs gate, the Demo chip's label, the tab menu's entries, and the gestures on a
// headless toolkit: a double click, the menu's Rename on a back tab, the "+" button and the overflow button.
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/header.hpp"
#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/state.hpp"

namespace chrome_header_testing {

namespace hd = tarnel_fe::chrome::header;
namespace ac = tarnel_fe::state::action;
namespace vr = tarnel_fe::viewport::renderer;
namespace fa = tarnel_fe::state::files;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;
using tarnel_fe::state::AppState;

// The chrome painter, with some texts measured at widths of the test's choosing.
class MeasuredPainter final : public vr::Painter {
 public:
  ChromePainter inner;
  std::map<std::string, float, std::less<>> widths;
  float pixels_per_point() const override { return 1; }
  void mesh(const vr::Mesh& m) override { inner.mesh(m); }
  vr::V2 text_size(std::string_view t, const vr::TypeStyle& s) override {
    if (const auto it = widths.find(t); it != widths.end()) return {it->second, s.line};
    return inner.text_size(t, s);
  }
  void text(float x, float y, std::string_view t, const vr::TypeStyle& s, vr::Rgba8 c) override { inner.text(x, y, t, s, c); }
  void text_up(float, float, std::string_view, const vr::TypeStyle&, vr::Rgba8) override {}
  vr::FontMetrics metrics(const vr::TypeStyle& s) override { return inner.metrics(s); }
  void fill_rect(const Rect& r, float radius, vr::Rgba8 c) override { inner.fill_rect(r, radius, c); }
  void stroke_rect(const Rect& r, float radius, float w, vr::Rgba8 c) override { inner.stroke_rect(r, radius, w, c); }
  void elevation(const Rect&, int, float) override {}
  void disc(float, float, float, vr::Rgba8) override {}
  void ring(float, float, float, float, vr::Rgba8) override {}
  void polyline(std::span<const vr::V2> p, bool closed, float w, vr::Rgba8 c) override { inner.polyline(p, closed, w, c); }
  void convex(std::span<const vr::V2>, vr::Rgba8) override {}
  void icon(std::string_view name, const Rect& r, vr::Rgba8 c, vr::Rgba8 b) override { inner.icon(name, r, c, b); }
};

TEST(ChromeHeader, TabWidthsComeFromTheTitlesInTheirStyle) {
  MeasuredPainter painter;
  painter.widths = {{"forty", 40}, {"hundred", 100}, {"one-fifty", 150}, {"fifty-six", 56}, {"one-thirty-six", 136}};
  struct Case {
    const char* title;
    bool edited;
    float width;
  };
  for (const Case& c : {Case{"forty", false, 120}, Case{"hundred", false, 164}, Case{"hundred", true, 176},
                        Case{"one-fifty", false, 200}, Case{"fifty-six", false, 120}, Case{"one-thirty-six", false, 200},
                        Case{"forty", true, 120}}) {
    EXPECT_EQ(hd::tab_width(painter, c.title, c.edited), c.width) << c.title << (c.edited ? " edited" : "");
  }
}

TEST(ChromeHeader, FittingKeepsTheActiveTabAndHidesEverythingAfterTheFirstMisfit) {
  const std::vector<float> four(4, 150);
  // Exactly the room: every tab, no overflow.
  EXPECT_EQ(hd::fit(four, 2, 600), (hd::Fit{{0, 1, 2, 3}, {}}));
  // A point short: the last tab stays in front, with the first two beside it and the overflow button.
  EXPECT_EQ(hd::fit(four, 3, 599), (hd::Fit{{0, 1, 3}, {2}}));
  EXPECT_EQ(hd::fit(four, 3, 521), (hd::Fit{{0, 3}, {1, 2}}));
  // A long early tab hides the later short one that would fit.
  const std::vector<float> long_early = {120, 200, 120};
  EXPECT_EQ(hd::fit(long_early, 0, 342), (hd::Fit{{0}, {1, 2}}));
  // No documents, or an index past the tabs, never index the list.
  EXPECT_EQ(hd::fit({}, 0, -50), hd::Fit{});
  EXPECT_EQ(hd::fit({}, 7, 500), hd::Fit{});
  EXPECT_EQ(hd::fit(four, 9, 400), (hd::Fit{{0, 1}, {2, 3}}));
  EXPECT_EQ(hd::fit(four, 9, 10), (hd::Fit{{}, {0, 1, 2, 3}}));
}

// The rule read plainly: with overflow, the shown tabs are the active one and the longest run of the others
// in order whose widths, the active one's and the button's fit the room.
TEST(ChromeHeader, FittingMatchesABruteForceReading) {
  std::mt19937 rng(230);
  std::uniform_real_distribution<float> width(120, 200), room_of(0, 1600);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t n = rng() % 12;
    std::vector<float> w(n);
    for (float& x : w) x = std::round(width(rng));
    const std::size_t active = n == 0 ? 0 : rng() % (n + 1);
    const float room = std::round(room_of(rng));
    const hd::Fit got = hd::fit(w, active, room);
    std::vector<std::size_t> shown;
    if (std::accumulate(w.begin(), w.end(), 0.0f) <= room) {
      for (std::size_t i = 0; i < n; ++i) shown.push_back(i);
    } else {
      std::vector<std::size_t> others;
      for (std::size_t i = 0; i < n; ++i) {
        if (i != active) others.push_back(i);
      }
      const float base = (active < n ? w[active] : 0.0f) + 72.0f;
      std::size_t k = 0;
      for (std::size_t take = 0; take <= others.size(); ++take) {
        float sum = base;
        for (std::size_t j = 0; j < take; ++j) sum += w[others[j]];
        if (sum <= room || take == 0) k = take;
        else break;
      }
      shown.assign(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(k));
      if (active < n) shown.push_back(active);
      std::ranges::sort(shown);
    }
    ASSERT_EQ(got.shown, shown) << "round " << round;
    ASSERT_EQ(got.shown.size() + got.hidden.size(), n);
  }
}

TEST(ChromeHeader, TheSwitchFollowsTheGateAndTheDemoChipShortensWhenCramped) {
  const auto hide = [](ac::NavSegment which) {
    return [which](const ac::Action& a) {
      const auto* seg = ac::get_if<ac::SetNavSegment>(&a);
      return seg != nullptr && seg->segment == which;
    };
  };
  const auto labels = [](const std::vector<hd::SwitchSegment>& segs) {
    std::vector<std::string> out;
    for (const auto& s : segs) out.push_back(s.label);
    return out;
  };
  EXPECT_EQ(labels(hd::switch_segments([](const ac::Action&) { return false; })),
            (std::vector<std::string>{"Model", "Notes"}));
  const std::vector<hd::SwitchSegment> notes = hd::switch_segments(hide(ac::NavSegment::Model));
  ASSERT_EQ(labels(notes), std::vector<std::string>{"Notes"});
  EXPECT_EQ(notes[0].value, ac::NavSegment::Notes);
  EXPECT_EQ(notes[0].key, "\u2303\u23183");
  EXPECT_TRUE(hd::switch_segments([](const ac::Action&) { return true; }).empty());
  // The long label is 28 characters of 7 points: 196 + 20 beside an active tab of 120 + 108.
  ChromePainter painter;
  EXPECT_EQ(hd::demo_label(painter, 444, 120.0f), hd::DEMO_LONG);
  EXPECT_EQ(hd::demo_label(painter, 443, 120.0f), "Demo");
  EXPECT_EQ(hd::demo_label(painter, 324, std::nullopt), hd::DEMO_LONG);
  EXPECT_EQ(hd::demo_label(painter, 323, std::nullopt), "Demo");
}

// A window of plain tabs (demo tabs: no engine) with the shell's layout at 1440 × 900.
struct HeaderRig {
  AppState app;
  HeadlessToolkit kit{1440, 900};
  ChromePainter painter;
  tarnel_fe::app::Frame frame;
  tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  tarnel_fe::keys::Gui gui;

  explicit HeaderRig(std::size_t tabs) {
    for (std::size_t i = 0; i < tabs; ++i) {
      app.tabs.push_back(tarnel_fe::state::document::Document::new_(
          "Tab " + std::to_string(i),
          tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
    }
  }
  // One frame of the header with the pointer at (x, y); `buttons` held (0 primary, 1 secondary, 2 middle).
  std::vector<ac::Action> frame_at(float x, float y, int held = -1) {
    ImGui::SetCurrentContext(kit.ctx);
    ImGuiIO& io = ImGui::GetIO();
    for (int b = 1; b < 3; ++b) io.MouseDown[b] = held == b;
    app.queue.clear();
    kit.frame(x, y, held == 0, [&] {
      tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
      hd::show(*kit.ctx, cx, gui);
      tarnel_fe::chrome::menus::show_app_menu(*kit.ctx, cx, gui);
    });
    return app.queue;
  }
  // Press and release at a point: what the three frames queued.
  std::vector<ac::Action> click_at(float x, float y, int button = 0) {
    std::vector<ac::Action> out = frame_at(x, y);
    for (ac::Action& a : frame_at(x, y, button)) out.push_back(std::move(a));
    for (ac::Action& a : frame_at(x, y)) out.push_back(std::move(a));
    return out;
  }
};

TEST(ChromeHeader, ADoubleClickShowsTheTabAndRenamesIt) {
  HeaderRig rig(3);
  const float y = (rig.bench.tab_row.y0 + rig.bench.tab_row.y1) / 2;
  // Tab 1 starts 120 points into the strip; its title, not its close button.
  const float x = rig.bench.tab_row.x0 + 120 + 50;
  const std::vector<ac::Action> first = rig.click_at(x, y);
  EXPECT_EQ(first, (std::vector<ac::Action>{ac::SelectTab{1}}));
  rig.frame_at(x, y, 0);
  const std::vector<ac::Action> second = rig.frame_at(x, y);
  EXPECT_EQ(second, (std::vector<ac::Action>{ac::SelectTab{1}, ac::File{fa::act::Rename{}}}));
  // The middle button closes it; the close button too.
  EXPECT_EQ(rig.click_at(x, y, 2), (std::vector<ac::Action>{ac::CloseTab{1}}));
  EXPECT_EQ(rig.click_at(rig.bench.tab_row.x0 + 240 - 18, y), (std::vector<ac::Action>{ac::CloseTab{1}}));
  // "+" sits right after the last tab.
  EXPECT_EQ(rig.click_at(rig.bench.tab_row.x0 + 360 + 14, y),
            (std::vector<ac::Action>{ac::Nav{tarnel_fe::navigator::actions::NavAction::NewDesign{}}}));
}

TEST(ChromeHeader, TheTabMenuRenamesABackTabAfterFrontingIt) {
  HeaderRig rig(2);
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  tarnel_fe::support::add_part_tab(rig.app, script, "Bracket", ombric_part::part::Part::new_(), std::nullopt);
  rig.app.front = 0;
  // Demo tabs say why they cannot be renamed; the design never saved says where ⌘S asks.
  const std::vector<tarnel_fe::navigator::menu::Entry> demo = hd::tab_menu(rig.app, 0);
  ASSERT_EQ(demo.size(), 5u);
  EXPECT_EQ(demo[0].action, ac::Action{ac::CloseTab{0}});
  EXPECT_TRUE(demo[1].is_separator());
  EXPECT_EQ(demo[2].label, std::string(fa::reveal_label()));
  EXPECT_EQ(demo[2].reason, "A demo isn't saved: there is nothing to copy");
  EXPECT_EQ(demo[3].reason, "A demo isn't saved: its name stays");
  EXPECT_FALSE(demo[4].enabled);
  const std::vector<tarnel_fe::navigator::menu::Entry> design = hd::tab_menu(rig.app, 2);
  EXPECT_EQ(design[2].reason, "Bracket has never been saved \u00b7 \u2318S asks where");
  EXPECT_TRUE(design[3].enabled);
  EXPECT_EQ(design[4].action, ac::Action{ac::File{fa::SaveAs{}}});
  rig.app.files.saved[rig.app.tabs[2].id].path = "/home/user/Bracket.ombric";
  EXPECT_EQ(hd::tab_menu(rig.app, 2)[2].action, ac::Action{ac::File{fa::Reveal{"/home/user/Bracket.ombric"}}});

  // The secondary click opens the menu at the pointer; Rename… fronts the tab, then renames.
  const float y = (rig.bench.tab_row.y0 + rig.bench.tab_row.y1) / 2;
  const float x = rig.bench.tab_row.x0 + 240 + 50;
  EXPECT_TRUE(rig.click_at(x, y, 1).empty());
  ASSERT_TRUE(hd::kept(*rig.kit.ctx).menu);
  EXPECT_EQ(hd::kept(*rig.kit.ctx).menu->index, 2u);
  const float rename_y = y + 4 + 24 + 9 + 24 + 12;
  const std::vector<ac::Action> chosen = rig.click_at(x + 40, rename_y);
  EXPECT_EQ(chosen, (std::vector<ac::Action>{ac::SelectTab{2}, ac::File{fa::act::Rename{}}}));
  EXPECT_FALSE(hd::kept(*rig.kit.ctx).menu);
  // Opened again, a press outside closes it without acting.
  rig.click_at(x, y, 1);
  ASSERT_TRUE(hd::kept(*rig.kit.ctx).menu);
  EXPECT_TRUE(rig.click_at(900, 500).empty());
  EXPECT_FALSE(hd::kept(*rig.kit.ctx).menu);
  // A menu whose tab is gone closes.
  rig.click_at(x, y, 1);
  rig.app.tabs.pop_back();
  rig.frame_at(900, 500);
  EXPECT_FALSE(hd::kept(*rig.kit.ctx).menu);
}

TEST(ChromeHeader, FourteenTabsOverflowAndTheListFrontsAHiddenOne) {
  HeaderRig rig(14);
  rig.app.front = 12;
  rig.frame_at(-1, -1);
  const hd::Kept& memo = hd::kept(*rig.kit.ctx);
  // The strip of 1183 points holds 8 tabs of 120 beside the overflow button and "+"; the 13th stays in front.
  const float room = rig.bench.tab_row.width() - 28;
  const std::size_t beside = static_cast<std::size_t>((room - 72 - 120) / 120);
  ASSERT_EQ(memo.hidden.size(), 14 - 1 - beside);
  EXPECT_TRUE(std::ranges::find(memo.hidden, 12u) == memo.hidden.end());
  bool said_more = false;
  for (const auto& t : rig.painter.texts) said_more |= t.text == std::to_string(memo.hidden.size()) + " more";
  EXPECT_TRUE(said_more);
  // The overflow button opens the chrome pop-up of the hidden tabs, right edge on its own right edge; its
  // first row fronts the first hidden tab and closes it.
  const float y = (rig.bench.tab_row.y0 + rig.bench.tab_row.y1) / 2;
  const float button_x = rig.bench.tab_row.x1 - 28 - 36;
  EXPECT_TRUE(rig.click_at(button_x, y).empty());
  const std::optional<Rect> anchor = tarnel_fe::chrome::menus::open_pop(*rig.kit.ctx);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->x1, rig.bench.tab_row.x1 - 28);
  EXPECT_EQ(rig.click_at(anchor->x1 - 40, anchor->y1 + 4 + 4 + 14), (std::vector<ac::Action>{ac::SelectTab{memo.hidden[0]}}));
  EXPECT_FALSE(tarnel_fe::chrome::menus::open_pop(*rig.kit.ctx));
  // The button closes it again.
  rig.click_at(button_x, y);
  ASSERT_TRUE(tarnel_fe::chrome::menus::open_pop(*rig.kit.ctx));
  rig.click_at(button_x, y);
  EXPECT_FALSE(tarnel_fe::chrome::menus::open_pop(*rig.kit.ctx));
}

}  // namespace chrome_header_testing
