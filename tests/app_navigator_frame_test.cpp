// The navigator's frame on a headless toolkit: docked or a rail by the window's width, the rail's entries
// under the labs gate, clicks on them, the rule of presses elsewhere (pure and through whole frames, a pop-up
// over the viewport keeping the drawer), requested clicks, and the Notes page.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/toolbar.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/navigator/frame.hpp"
#include "tarnel_fe/navigator/notes.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/theme.hpp"

namespace {

namespace nv = tarnel_fe::navigator;
namespace na = tarnel_fe::navigator::actions;
namespace ac = tarnel_fe::state::action;
namespace vr = tarnel_fe::viewport::renderer;
using NA = na::NavAction;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;
using tarnel_fe::state::AppState;

// Wraps a navigator action twice, in ac::Nav and then ac::Action, so an expected value has the
// same shape as the entries in the app's queue.
ac::Action nav(NA a) { return ac::Action{ac::Nav{std::move(a)}}; }

// Compares whole actions, payload included: a queued SetDrawerOpen{true} does not count as
// SetDrawerOpen{false}. Order and duplicates are ignored.
bool has(const std::vector<ac::Action>& list, const ac::Action& a) { return std::ranges::find(list, a) != list.end(); }

// ---- the pure rule ----

TEST(NavigatorFrame, PressesElsewhereAsATable) {
  const Rect navigator{0, 72, 48, 824}, area{0, 72, 48, 824};
  const Rect drawer = nv::drawer_rect(navigator);
  const Rect toggle{60, 8, 88, 36};
  // One press and the state it meets. open is the stored drawer flag, while with_drawer says
  // whether a drawer rectangle is passed in. They differ in the docked row, where the flag is
  // still set but no drawer is drawn.
  struct Case {
    const char* what;
    nv::Press press;
    bool open, focused, with_drawer;
    nv::Elsewhere out;
  };
  // In out, the first flag gives up the tree's focus and the second closes the drawer. Each is
  // expected only if there is something to undo: with focus alone the result is {true, false},
  // with an open drawer alone {false, true}. The drawer spans x 49 to 305 and y 72 to 824, so x
  // 306 is just past its right edge and y 850 is below it. The pop-up row uses the viewport's own
  // point, 700, 400, and differs from that row only in the press's third member.
  const Case cases[] = {
      {"nothing open", {700, 400, true}, false, false, true, {}},
      {"on the viewport", {700, 400, true}, true, true, true, {true, true}},
      {"tree focus only", {700, 400, true}, false, true, false, {true, false}},
      {"on the rail", {20, 400, true}, true, true, true, {}},
      {"on a pop-up", {700, 400, false}, true, true, true, {}},
      {"in the drawer", {200, 400, true}, true, true, true, {}},
      {"in the drawer's column below it", {200, 850, true}, true, true, true, {true, true}},
      {"right of the drawer", {306, 400, true}, true, false, true, {false, true}},
      {"on the toolbar's toggle", {70, 20, true}, true, true, true, {true, false}},
      {"docked, drawer state left open", {200, 400, true}, true, false, false, {false, true}},
  };
  for (const Case& c : cases) {
    const auto d = c.with_drawer ? std::optional<Rect>(drawer) : std::nullopt;
    EXPECT_EQ(nv::press_elsewhere(c.press, navigator, area, d, toggle, c.open, c.focused), c.out) << c.what;
  }
}

TEST(NavigatorFrame, RailGeometryAndTheLabsGate) {
  const Rect rail{0, 72, 48, 824};
  // Buttons are 32 points square and start 8 points in from the rail's corner: 72 + 8 = 80. The
  // next starts at 116, leaving a gap of 4. The drawer begins one point right of the rail and is
  // 256 wide.
  EXPECT_EQ(nv::rail_button(rail, 0), (Rect{8, 80, 40, 112}));
  EXPECT_EQ(nv::rail_button(rail, 1).y0, 72 + 44);
  EXPECT_EQ(nv::drawer_rect(rail), (Rect{49, 72, 305, 824}));
  AppState s;
  s.labs = true;
  // The entries are indexes into RAIL, in the order of their places on the rail, so a place must
  // be looked up through them and not used as a RAIL index itself.
  auto shown = nv::rail_entries(s);
  ASSERT_EQ(shown.count, 3u);
  EXPECT_EQ(nv::RAIL[shown.entries[1]].label, "Notes");
  // Labs off hides Notes: Search takes the second place.
  s.labs = false;
  shown = nv::rail_entries(s);
  ASSERT_EQ(shown.count, 2u);
  EXPECT_EQ(nv::RAIL[shown.entries[0]].label, "Model");
  EXPECT_EQ(nv::RAIL[shown.entries[1]].label, "Search");
}

// ---- whole frames ----

// The navigator in a window of the given width; a test window "test-pop" may lie over the viewport.
struct FrameRig {
  AppState app;
  float width;
  HeadlessToolkit kit;
  ChromePainter painter;
  tarnel_fe::app::Frame frame;
  tarnel_fe::layout::Bench bench;
  tarnel_fe::keys::Gui gui;
  // While set, a window of this rectangle is submitted after the navigator in each frame.
  std::optional<Rect> pop;
  // Draws the toolbar in its strip before the navigator.
  bool toolbar = false;

  // The layout is worked out once, here, from the width; later frames reuse it. Labs is on so that
  // the rail holds all three entries.
  explicit FrameRig(float w) : width(w), kit(w, 900), bench(tarnel_fe::layout::bench({0, 0, w, 900}, {})) {
    app.labs = true;
    app.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "A", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  }
  // The smallest rectangle around both the rail and the navigator.
  Rect area() const {
    return {std::min(bench.rail.x0, bench.navigator.x0), std::min(bench.rail.y0, bench.navigator.y0),
            std::max(bench.rail.x1, bench.navigator.x1), std::max(bench.rail.y1, bench.navigator.y1)};
  }
  // Runs one frame and returns the actions it queued. They are never applied, so a click leaves
  // nav_state and nav_segment as they were, and tests set the next state by hand.
  std::vector<ac::Action> frame_at(float x, float y, bool down) {
    app.queue.clear();
    painter.clear();
    frame = {};
    kit.frame(x, y, down, [&] {
      tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
      if (toolbar) tarnel_fe::chrome::toolbar::show(*kit.ctx, bench.top_bar, cx, gui);
      nv::show(*kit.ctx, area(), cx, gui);
      if (pop) {
        ImGui::SetNextWindowPos({pop->x0, pop->y0});
        ImGui::SetNextWindowSize({pop->width(), pop->height()});
        ImGui::Begin("test-pop", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::End();
      }
    });
    return app.queue;
  }
  // Three frames: pointer over the point, button down, button up. The first matters because Dear
  // ImGui finds the hovered window from windows submitted earlier, so a window that has just
  // appeared must be drawn once before it can take the press. Each frame clears the queue, hence
  // the gathering in out.
  std::vector<ac::Action> click(float x, float y) {
    std::vector<ac::Action> out = frame_at(x, y, false);
    for (auto& a : frame_at(x, y, true)) out.push_back(std::move(a));
    for (auto& a : frame_at(x, y, false)) out.push_back(std::move(a));
    return out;
  }
  // The rail's buttons as painted this frame (rounded 6 fills on the rail).
  std::size_t rail_fills() const {
    // Docked, the rail has no width, so no fill 32 wide can lie within it and the count is 0.
    return static_cast<std::size_t>(std::ranges::count_if(painter.fills, [&](const auto& f) {
      return f.radius == 6 && f.rect.width() == 32 && f.rect.x0 >= bench.rail.x0 && f.rect.x1 <= bench.rail.x1 + 0.5f;
    }));
  }
};

TEST(NavigatorFrame, RailBelow1200PointsDockedFrom1200) {
  {
    // A scope of its own, so this rig's toolkit is gone before the wide one is built.
    FrameRig narrow(1199);
    narrow.frame_at(700, 400, false);
    EXPECT_EQ(narrow.rail_fills(), 3u);
  }
  FrameRig wide(1200);
  wide.frame_at(700, 400, false);
  EXPECT_EQ(wide.rail_fills(), 0u);
  EXPECT_EQ(wide.bench.rail.width(), 0);
  // Docked, an open drawer is not drawn.
  wide.app.nav_state.drawer_open = true;
  wide.frame_at(700, 400, false);
  // Dear ImGui keeps a window it has once created, so null means the drawer was never submitted in
  // this rig, not just absent from the last frame.
  EXPECT_EQ(ImGui::FindWindowByName("nav-drawer"), nullptr);
}

TEST(NavigatorFrame, RailClicksOpenSwitchAndClose) {
  FrameRig rig(1100);
  const Rect model = nv::rail_button(rig.bench.rail, 0), notes = nv::rail_button(rig.bench.rail, 1),
             search = nv::rail_button(rig.bench.rail, 2);
  const auto centre = [](const Rect& r) { return std::pair{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; };
  // Closed: Model opens the drawer on the tree.
  auto [mx, my] = centre(model);
  auto out = rig.click(mx, my);
  EXPECT_TRUE(has(out, ac::Action{ac::SetNavSegment{ac::NavSegment::Model}}));
  EXPECT_TRUE(has(out, nav(NA::SetDrawerOpen{true})));
  // Open on the tree: Model closes it.
  rig.app.nav_state.drawer_open = true;
  // The same click as before; only the drawer flag, set by hand, turns opening into closing.
  out = rig.click(mx, my);
  EXPECT_TRUE(has(out, nav(NA::SetDrawerOpen{false})));
  EXPECT_FALSE(has(out, ac::Action{ac::SetNavSegment{ac::NavSegment::Model}}));
  EXPECT_NE(ImGui::FindWindowByName("nav-drawer"), nullptr);
  // Open on Notes: Model switches and keeps it open.
  rig.app.nav_segment = ac::NavSegment::Notes;
  out = rig.click(mx, my);
  EXPECT_TRUE(has(out, ac::Action{ac::SetNavSegment{ac::NavSegment::Model}}));
  EXPECT_TRUE(has(out, nav(NA::SetDrawerOpen{true})));
  EXPECT_FALSE(has(out, nav(NA::SetDrawerOpen{false})));
  // Notes through a requested click; Search opens the palette.
  rig.app.nav_segment = ac::NavSegment::Model;
  rig.app.nav_state.drawer_open = false;
  rig.frame_at(700, 400, false);
  // The id is hashed from the window the button is drawn in, so that window must exist from an
  // earlier frame. "rail1" is the second place, Notes. The pointer stays at 700, 400 with the
  // button up, so the action can come only from the request.
  tarnel_fe::chrome::controls::request_click(ImGui::FindWindowByName("chrome-rig")->GetID("rail1"));
  out = rig.frame_at(700, 400, false);
  EXPECT_TRUE(has(out, ac::Action{ac::SetNavSegment{ac::NavSegment::Notes}}));
  EXPECT_TRUE(has(out, nav(NA::SetDrawerOpen{true})));
  // A request is used once.
  EXPECT_FALSE(has(rig.frame_at(700, 400, false), nav(NA::SetDrawerOpen{true})));
  auto [sx, sy] = centre(search);
  EXPECT_TRUE(has(rig.click(sx, sy), ac::Action{ac::OpenPalette{}}));
  (void)notes;
}

TEST(NavigatorFrame, APopUpOverTheViewportKeepsTheDrawerAPressOnTheViewportCloses) {
  FrameRig rig(1100);
  rig.app.nav_state.drawer_open = true;
  rig.app.nav_state.tree_focused = true;
  rig.pop = Rect{600, 300, 800, 500};
  // The point 700, 400 lies inside the pop-up's 600 to 800 by 300 to 500. Drawer and focus are
  // both set, so a press counted as elsewhere would queue both actions.
  auto out = rig.click(700, 400);
  EXPECT_FALSE(has(out, nav(NA::SetDrawerOpen{false})));
  EXPECT_FALSE(has(out, nav(NA::Unfocus{})));
  // The drawer itself takes its presses.
  out = rig.click(200, 400);
  EXPECT_FALSE(has(out, nav(NA::SetDrawerOpen{false})));
  // The pop-up is still shown, but 900, 600 is outside it and right of the drawer.
  out = rig.click(900, 600);
  EXPECT_TRUE(has(out, nav(NA::SetDrawerOpen{false})));
  EXPECT_TRUE(has(out, nav(NA::Unfocus{})));
  // The toolbar's navigator toggle decides for itself: a press on it toggles, the press rule keeps off.
  rig.toolbar = true;
  // A frame with the toolbar has to run first, so that there are painted controls to read the
  // toggle's rectangle from.
  rig.frame_at(0, 0, false);
  std::optional<Rect> toggle;
  for (const auto& c : tarnel_fe::chrome::toolbar::painted(*rig.kit.ctx))
    if (c.name == "navigator") toggle = c.rect;
  ASSERT_TRUE(toggle.has_value());
  // The drawer flag is still set, so a close from the press rule would show here beside the
  // toggle's own action: two answers to one click. Focus is still given up, as in the table's
  // toggle row.
  out = rig.click((toggle->x0 + toggle->x1) / 2, (toggle->y0 + toggle->y1) / 2);
  EXPECT_FALSE(has(out, nav(NA::SetDrawerOpen{false})));
  EXPECT_TRUE(has(out, nav(NA::Unfocus{})));
  EXPECT_TRUE(has(out, ac::Action{ac::ToggleNavigator{}}));
}

// ---- the Notes page ----

TEST(NotesPage, WrapsTheExplanationAndSaysNotesComeLater) {
  // A page of 180 leaves 24 points free; at 400 the width stops at 200 rather than growing to 376.
  EXPECT_EQ(nv::notes::wrap_width(180), 156);
  EXPECT_EQ(nv::notes::wrap_width(400), 200);
  AppState app;
  app.labs = true;
  app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "A", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  HeadlessToolkit kit(800, 900);
  ChromePainter painter;
  tarnel_fe::app::Frame frame;
  const auto bench = tarnel_fe::layout::bench({0, 0, 800, 900}, {});
  tarnel_fe::keys::Gui gui;
  for (const float w : {180.0f, 400.0f}) {
    // Without this the second width would also measure the lines painted for the first.
    painter.clear();
    // The page starts at x 10, not 0, so centring is checked against the page: the middle is 100
    // for the narrow one and 210 for the wide one.
    const Rect page{10, 100, 10 + w, 700};
    kit.frame(0, 0, false, [&] {
      tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
      nv::notes::show(*kit.ctx, page, cx, gui);
    });
    float widest = 0;
    std::size_t lines = 0;
    for (const auto& t : painter.texts) {
      if (!(t.style == tarnel_fe::theme::TEXT_SMALL)) continue;
      const float tw = ChromePainter::width_of(t.text);
      widest = std::max(widest, tw);
      ++lines;
      EXPECT_NEAR(t.x + tw / 2, page.x0 + w / 2, 0.01f) << t.text;
    }
    EXPECT_GT(lines, 1u);
    EXPECT_LE(widest, nv::notes::wrap_width(w));
    // The upper limit alone would also pass text broken after every word. The widest line must
    // therefore exceed 156 - 84 = 72 on the narrow page and 200 - 84 = 116 on the wide one.
    EXPECT_GT(widest, nv::notes::wrap_width(w) - 7 * 12) << "wrapped far narrower than asked";
  }
  // "New Note" twice: one notice.
  for (int i = 0; i < 2; ++i) {
    tarnel_fe::chrome::controls::request_click(ImGui::FindWindowByName("chrome-rig")->GetID("new-note"));
    app.queue.clear();
    kit.frame(0, 0, false, [&] {
      tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
      nv::notes::show(*kit.ctx, {10, 100, 410, 700}, cx, gui);
    });
    ASSERT_EQ(app.queue.size(), 1u);
    EXPECT_EQ(app.queue[0], ac::Action{ac::NotYet{"Notes"}});
    // Runs the queued action, which is what posts the notice. Both passes queue it, yet one notice
    // remains after the loop.
    app.flush();
  }
  ASSERT_EQ(app.notices.size(), 1u);
  EXPECT_EQ(app.notices[0].text, "Notes is coming in a later build");
}

}  // namespace
