// The application's frame driven headless through the GUI toolkit: panel guards and the toolkit's stacks,
// hover reports and their clearing, the title, the close request and the repaint rule.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/chrome/sheet.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/platform/mac.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::app_frame_testing {
namespace {

using ombric_core::selection::item::Item;
namespace ac = state::action;

// A toolkit context of a 1440 × 900 window with the default font, and the application in temporary folders.
class FrameRig {
 public:
  // The seams of the subsystems the test needs; none by default.
  explicit FrameRig(state::Seams seams = {}) {
    env_.set("TNFE_DOCUMENTS", (dir_ / "docs").c_str());
    env_.set("TNFE_APP_DIR", (dir_ / "app").c_str());
    std::filesystem::create_directories(dir_ / "docs");
    std::filesystem::create_directories(dir_ / "app");
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1440, 900};
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    app = app::TnApp::launch(tarnel_fe::chrome::Kind::InWindow, std::move(seams));
    app.install(*ctx_, {});
  }
  ~FrameRig() { ImGui::DestroyContext(ctx_); }

  // One frame; the frame record comes back with what it asks of the window.
  app::Frame frame(app::Frame in = {}) {
    const double step = 1.0 / 60 + std::exchange(waited_, 0.0);
    in.time = time_ += step;
    ImGui::GetIO().DeltaTime = static_cast<float>(step);
    ImGui::NewFrame();
    app.show(in);
    ImGui::Render();
    return in;
  }
  // The next frame comes `seconds` later than a frame's step.
  void wait(double seconds) { waited_ += seconds; }

  // ⇧⌘[ steps back to the drawing tab; its document after one more frame.
  const state::document::Document* to_drawing() {
    app::Frame keys;
    keys.input.events.push_back(
        keys::Event::press(keys::Key::OpenBracket, {.shift = true, .cmd = true, .command = true}));
    frame(keys);
    frame();
    return app.state.front_doc();
  }

  app::TnApp app;

 private:
  cadkernel::support::TempDir tmp_;
  std::filesystem::path dir_ = tmp_.path();
  support::EnvScope env_;
  ImGuiContext* ctx_ = nullptr;
  double time_ = 0;
  double waited_ = 0;
};

// The canvas of the rig's window as the frame lays it out.
layout::Rect canvas_of(const FrameRig& rig) {
  layout::BenchParams params;
  params.navigator = rig.app.state.ui.navigator_shown;
  params.toolbar = rig.app.state.ui.toolbar_shown;
  return layout::bench({0, 0, 1440, 900}, params).canvas;
}

// Frames with nothing new until one asks for none, each timed ask waited out: the count of frames it took, or
// none while the window still asks after `most` frames. Five more frames then ask for nothing either.
std::optional<int> frames_to_rest(FrameRig& rig, int most = 400) {
  for (int k = 1; k <= most; ++k) {
    const app::Frame f = rig.frame();
    if (f.repaint) continue;
    if (f.repaint_after) {
      rig.wait(std::max(*f.repaint_after - 1.0 / 60, 0.0));
      continue;
    }
    for (int i = 0; i < 5; ++i) {
      const app::Frame after = rig.frame();
      if (after.repaint || after.repaint_after) return std::nullopt;
    }
    return k;
  }
  return std::nullopt;
}

// The starter designs are built only for the starter tabs the launch keeps: a first launch that puts a new design
// in their place builds none; one that keeps them builds them once, after the launch.
TEST(AppFrame, TheLaunchBuildsOnlyTheStartersItKeeps) {
  for (const bool navigator : {true, false}) {
    SCOPED_TRACE(navigator ? "a new design in their place" : "the starters kept");
    std::vector<std::size_t> tabs_when_built;
    state::Seams seams;
    seams.part.open_designs = [&](state::AppState& s) { tabs_when_built.push_back(s.tabs.size()); };
    if (navigator) {
      seams.navigator.nav = [](state::AppState& s, navigator::actions::NavAction a) {
        if (a.is<navigator::actions::NavAction::NewDesign>()) {
          s.tabs.push_back(state::document::Document::new_(
              "Untitled", model::Model::new_(model::ModelKind::Design, {}, {}, model::build_nothing)));
          s.front = s.tabs.size() - 1;
        }
        return true;
      };
    }
    FrameRig rig(std::move(seams));
    if (navigator) {
      ASSERT_EQ(rig.app.state.tabs.size(), 1u);
      EXPECT_EQ(rig.app.state.tabs[0].name, "Untitled");
      EXPECT_TRUE(tabs_when_built.empty());
    } else {
      EXPECT_EQ(tabs_when_built, std::vector<std::size_t>{rig.app.state.tabs.size()});
      EXPECT_GT(rig.app.state.tabs.size(), 1u);
    }
  }
}

TEST(AppFrame, AFailingPanelIsNamedOnceAndTheFrameGoesOn) {
  FrameRig rig;
  int toolbar_frames = 0, overlay_frames = 0;
  // The canvas panel of a design throws after opening a window, an id and a style; the later panels still draw.
  rig.app.panels.viewport = [](const layout::Rect&, app::Cx&) {
    ImGui::PushID("left open");
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
    ImGui::BeginChild("inner", {10, 10});
    ImGui::PushID(7);
    throw std::runtime_error("boom");
  };
  rig.app.panels.toolbar = [&](const layout::Rect&, app::Cx&) {
    ++toolbar_frames;
    // Drawn in its own child area of the root, with nothing of the canvas left open.
    EXPECT_NE(std::string(GImGui->CurrentWindow->Name).find("toolbar"), std::string::npos);
    EXPECT_EQ(GImGui->CurrentWindowStack.Size, 3);  // the toolkit's own, the root, this area
    EXPECT_EQ(GImGui->StyleVarStack.Size, 0);
    EXPECT_EQ(GImGui->CurrentWindow->IDStack.Size, 1);
  };
  rig.app.panels.overlays[0].second = [&](app::Cx&) { ++overlay_frames; };
  const int depth_before = 0;
  for (int i = 0; i < 5; ++i) {
    rig.frame();
    EXPECT_EQ(GImGui->CurrentWindowStack.Size, depth_before);
    EXPECT_EQ(GImGui->StyleVarStack.Size, 0);
  }
  EXPECT_EQ(toolbar_frames, 5);
  EXPECT_EQ(overlay_frames, 5);
  std::size_t failures = 0;
  for (const auto& t : rig.app.state.notices)
    failures += t.text == "Drawing the canvas failed: boom \u00b7 your design is unchanged";
  EXPECT_EQ(failures, 1u);
  // An overlay's failure is named by the overlay.
  rig.app.panels.overlays[3].second = [](app::Cx&) {
    ImGui::Begin("palette");
    throw 42;
  };
  rig.frame();
  EXPECT_EQ(GImGui->CurrentWindowStack.Size, 0);
  bool named = false;
  for (const auto& t : rig.app.state.notices)
    named |= t.text == "Drawing the command search failed: unknown panic \u00b7 your design is unchanged";
  EXPECT_TRUE(named);
}

TEST(AppFrame, TitleFollowsTheFrontTabAndItsFileRecord) {
  FrameRig rig;
  auto f = rig.frame();
  ASSERT_TRUE(f.title);
  EXPECT_EQ(*f.title, "Planter shelf \u2014 Demo \u00b7 not saved");
  // Unchanged: not sent again.
  EXPECT_FALSE(rig.frame().title);
  // ⇧⌘[ steps back to the motor mount drawing.
  app::Frame keys;
  keys.input.events.push_back(keys::Event::press(keys::Key::OpenBracket, {.shift = true, .cmd = true, .command = true}));
  f = rig.frame(keys);
  ASSERT_TRUE(f.title);
  EXPECT_EQ(*f.title, "Motor mount drawing \u2014 Demo \u00b7 not saved");
  // An edited record marks the title.
  const auto id = rig.app.state.front_doc()->id;
  rig.app.state.files.saved[id] = state::files::Saved{std::string("/tmp/plate.part"), std::nullopt, true};
  EXPECT_EQ(*rig.frame().title, "Motor mount drawing \u2014 Edited");
  // Saved again: the place of its file, from its own record.
  rig.app.state.files.saved[id].edited = false;
  EXPECT_EQ(rig.app.window_title(), "Motor mount drawing \u2014 Demo \u00b7 not saved");
}

TEST(AppFrame, CloseRequestWithEditedWorkIsCancelledOtherwiseLetThrough) {
  FrameRig rig;
  rig.frame();
  app::Frame close;
  close.close_requested = true;
  EXPECT_FALSE(rig.frame(close).cancel_close);
  const auto id = rig.app.state.front_doc()->id;
  rig.app.state.files.saved[id] = state::files::Saved{std::nullopt, std::nullopt, true};
  close.close_requested = true;
  EXPECT_TRUE(rig.frame(close).cancel_close);
  // While a value is typed the close is cancelled all the same and Quit waits for the key router's next frame.
  rig.app.gui.typing = true;
  close.close_requested = true;
  const auto typed = rig.frame(close);
  EXPECT_TRUE(typed.cancel_close);
  EXPECT_TRUE(typed.repaint);
  EXPECT_NE(rig.app.gui.memory.get(keys::kQuitWaits), nullptr);
  rig.app.gui.typing = false;
  rig.app.state.quit_now();
  close.close_requested = true;
  EXPECT_FALSE(rig.frame(close).cancel_close);
}

// A tab switch made while a value is typed runs after the value's commit, which its field queues as it is
// drawn: the commit still lands in the tab it was typed in.
TEST(AppFrame, ATabSwitchWaitsBehindTheCommitOfATypedValue) {
  FrameRig rig;
  rig.frame();
  rig.app.state.tabs.push_back(state::document::Document::new_("Second", model::Model{}));
  const state::DocId typed_in = rig.app.state.front_doc()->id;
  bool typing = true;
  rig.app.gui.end_typing = [&typing](keys::Gui&, bool) { return std::exchange(typing, false); };
  // The card's field: the ended edit commits on the frame it is drawn.
  rig.app.panels.card = [&typing](const layout::Rect&, app::Cx& cx) {
    if (!typing) cx.app.queue_action(state::action::Action{state::action::Toast{"committed"}});
  };
  app::Frame keys;
  keys.input.events.push_back(keys::Event::press(keys::Key::Num2, {.cmd = true, .command = true}));
  rig.frame(keys);
  EXPECT_EQ(rig.app.state.front, 1u);
  const auto& notices = rig.app.state.notices;
  const auto committed = std::ranges::find_if(notices, [](const state::ui::Toast& t) { return t.text == "committed"; });
  ASSERT_NE(committed, notices.end());
  EXPECT_EQ(committed->document, typed_in);
  EXPECT_TRUE(rig.app.gui.after_typing.empty());
}

TEST(AppFrame, HoverIsQueuedOnChangeAndClearedWhenNothingReportsIt) {
  FrameRig rig;
  const Item front_view{Item::Feature{0}};
  std::optional<Item> report = front_view;
  rig.app.panels.navigator = [&](const layout::Rect&, app::Cx& cx) {
    if (report) cx.hover(*report);
  };
  // Over the navigator, which reports the item; the canvas reports nothing there.
  ImGui::GetIO().MousePos = {100, 400};
  rig.frame();
  ASSERT_TRUE(rig.app.state.front_doc()->hovered);
  EXPECT_EQ(*rig.app.state.front_doc()->hovered, front_view);
  // The same item again queues nothing.
  rig.frame();
  EXPECT_TRUE(rig.app.state.queue.empty());
  // Nobody reports: cleared at the flush, and the change asks for a repaint.
  report.reset();
  const auto f = rig.frame();
  EXPECT_FALSE(rig.app.state.front_doc()->hovered);
  EXPECT_TRUE(f.repaint);
}

TEST(AppFrame, RepaintOnlyWhileSomethingIsShowingOrRunning) {
  FrameRig rig;
  rig.frame();
  rig.app.state.notices.clear();
  EXPECT_FALSE(rig.frame().repaint);
  // A new notice asks for one more frame; one that stays asks for none, however long it stays.
  rig.app.state.toast("Saved");
  EXPECT_TRUE(rig.frame().repaint);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(rig.frame().repaint) << "frame " << i;
  rig.app.state.notices.clear();
  EXPECT_FALSE(rig.frame().repaint);
  // A notice raised after the panels drew (a close request's quit, say) is shown by the next frame.
  rig.app.panels.overlays.emplace_back("late", [](app::Cx& cx) { cx.app.toast("Late"); });
  EXPECT_TRUE(rig.frame().repaint);
}

// A modifier held alone asks for the one frame its layer (the key badges) shows in, at its time, and the frame
// after, where the badges' windows settle; then none however long it stays held. Letting go asks for a frame.
TEST(AppFrame, AModifierHeldAloneAsksForTheFrameItsLayerShowsInThenNone) {
  FrameRig rig;
  rig.frame();
  rig.app.state.notices.clear();
  ASSERT_FALSE(rig.frame().repaint);
  struct Case {
    const char* name;
    keys::Mods held;
    bool state::AppState::*layer;
  };
  for (const Case& c : {Case{"shift", {.shift = true}, &state::AppState::shift_twins},
                        Case{"cmd", {.cmd = true, .command = true}, &state::AppState::cmd_layer}}) {
    SCOPED_TRACE(c.name);
    const auto held = [&] {
      app::Frame in;
      in.input.held = c.held;
      return rig.frame(in);
    };
    const app::Frame first = held();
    EXPECT_FALSE(first.repaint);
    ASSERT_TRUE(first.repaint_after.has_value());
    EXPECT_NEAR(*first.repaint_after, keys::kHoldSeconds, 1e-9);
    // A frame drawn before then (for other input) asks for the rest of the time.
    const app::Frame between = held();
    EXPECT_FALSE(rig.app.state.*c.layer);
    ASSERT_TRUE(between.repaint_after.has_value());
    EXPECT_NEAR(*between.repaint_after, keys::kHoldSeconds - 1.0 / 60, 1e-9);
    rig.wait(*between.repaint_after - 1.0 / 60);
    EXPECT_TRUE(held().repaint);
    EXPECT_TRUE(rig.app.state.*c.layer);
    for (int i = 0; i < 5; ++i) {
      const app::Frame still = held();
      EXPECT_FALSE(still.repaint) << "frame " << i;
      EXPECT_FALSE(still.repaint_after.has_value()) << "frame " << i;
    }
    EXPECT_TRUE(rig.app.state.*c.layer);
    EXPECT_TRUE(rig.frame().repaint);
    EXPECT_FALSE(rig.app.state.*c.layer);
    EXPECT_FALSE(rig.frame().repaint);
  }
}

// The pointer resting on the view cube, or in the open canvas menu, asks for no frames once the tip under it has
// shown: what it lights it lights in the frame the pointer moved in.
TEST(AppFrame, ThePointerRestingOnTheCubeOrInTheCanvasMenuAsksForNoFrames) {
  FrameRig rig;
  rig.frame();
  rig.app.state.notices.clear();
  const auto* doc = rig.app.state.front_doc();
  ASSERT_NE(doc, nullptr);
  ImGuiIO& io = ImGui::GetIO();
  const layout::Rect canvas = canvas_of(rig);
  // The cube's centre: 72 points in from the canvas's right edge, 70 down from its top.
  io.MousePos = {canvas.x1 - 72, canvas.y0 + 70};
  const auto cube = frames_to_rest(rig);
  EXPECT_TRUE(cube.has_value());
  const viewport::ViewState& view = rig.app.canvas_memory.views[doc->id];
  EXPECT_TRUE(view.cube.hovered.has_value());
  // A right click on empty canvas opens the menu; the pointer rests on its first row.
  io.MousePos = {canvas.x1 - 300, canvas.y1 - 60};
  ASSERT_TRUE(frames_to_rest(rig).has_value());
  io.MouseDown[1] = true;
  rig.frame();
  io.MouseDown[1] = false;
  rig.frame();
  ASSERT_TRUE(view.menu.has_value());
  ASSERT_TRUE(view.menu->shown.has_value());
  io.MousePos = {view.menu->shown->x0 + 40, view.menu->shown->y0 + 18};
  const auto menu = frames_to_rest(rig);
  EXPECT_TRUE(menu.has_value());
  EXPECT_TRUE(view.menu.has_value());
}

// With the navigator in, the start card's example row under a resting pointer lights in the next frame and asks
// for none after (without it the row's ask is dropped and comes again every frame). Over the model, wherever
// the pointer rests, the face or edge under it is lit by the frame it moved in and no more frames are asked for.
TEST(AppFrame, ThePointerRestingOnTheStartCardOrTheModelAsksForNoFrames) {
  FrameRig rig(app::program_seams());
  rig.frame();
  rig.app.state.notices.clear();
  ASSERT_TRUE(rig.app.state.ui.start_card);
  ImGuiIO& io = ImGui::GetIO();
  // The second example's row.
  io.MousePos = {317, 624};
  EXPECT_TRUE(frames_to_rest(rig, 4).has_value());
  EXPECT_EQ(rig.app.state.nav_state.start_highlight, 1u);

  rig.app.state.queue_action(ac::Action{ac::DismissStartCard{}});
  rig.frame();
  ASSERT_FALSE(rig.app.state.ui.start_card);
  const auto* doc = rig.app.state.front_doc();
  ASSERT_NE(doc, nullptr);
  const layout::Rect canvas = canvas_of(rig);
  int lit = 0;
  // A grid over the canvas below the cube, clear of the view row.
  for (float y = canvas.y0 + 150; y < canvas.y1 - 60; y += 37) {
    for (float x = canvas.x0 + 20; x < canvas.x1 - 160; x += 41) {
      SCOPED_TRACE(::testing::Message() << "at " << x << ", " << y);
      io.MousePos = {x, y};
      rig.frame();
      const auto first = doc->hovered;
      EXPECT_TRUE(frames_to_rest(rig, 4).has_value());
      EXPECT_EQ(doc->hovered, first);
      if (first) ++lit;
    }
  }
  // The shelf lies under a good part of the grid.
  EXPECT_GT(lit, 40);
}

// After the camera moves, the lost-view check waits for it to rest with one timed frame, not a frame each
// step of the wait.
TEST(AppFrame, TheLostViewCheckWaitsForTheCameraToRestWithOneTimedFrame) {
  FrameRig rig;
  rig.frame();
  rig.app.state.notices.clear();
  const auto* doc = rig.app.state.front_doc();
  ASSERT_NE(doc, nullptr);
  ImGuiIO& io = ImGui::GetIO();
  const layout::Rect canvas = canvas_of(rig);
  io.MousePos = {(canvas.x0 + canvas.x1) / 2, (canvas.y0 + canvas.y1) / 2};
  ASSERT_TRUE(frames_to_rest(rig).has_value());
  const float height = doc->camera.height;
  io.MouseWheel = 1;
  rig.frame();
  ASSERT_NE(doc->camera.height, height);
  const app::Frame next = rig.frame();
  EXPECT_FALSE(next.repaint);
  ASSERT_TRUE(next.repaint_after.has_value());
  EXPECT_GT(*next.repaint_after, 0.3);
  EXPECT_LE(*next.repaint_after, 0.6);
  EXPECT_TRUE(frames_to_rest(rig, 4).has_value());
}

// The window loop's pace: input is drawn by its frame and one more whichever wait it ended, then the loop
// waits as the last frame asked; a wait that ends with nothing is drawn by one frame.
TEST(WindowPace, InputIsDrawnByTwoFramesThenTheLoopWaitsAsTheLastFrameAsked) {
  using Wait = app::Pace::Wait;
  struct Case {
    const char* name;
    bool repaint;
    std::optional<double> after;
    Wait wait;
    double seconds;
  };
  for (const Case& c : {Case{"nothing asked", false, std::nullopt, Wait::Input, 0.0},
                        Case{"the next frame", true, std::nullopt, Wait::Timed, app::Pace::kFrame},
                        Case{"a frame later", false, 0.25, Wait::Timed, 0.25},
                        Case{"a frame soon", false, 0.001, Wait::Timed, app::Pace::kFrame}}) {
    SCOPED_TRACE(c.name);
    app::Pace pace;
    // The first two frames settle without waiting.
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(pace.next().wait, Wait::None);
      pace.woke(false);
      pace.drew(c.repaint, c.after);
    }
    const auto waits_as_asked = [&] {
      const app::Pace::Next n = pace.next();
      EXPECT_EQ(n.wait, c.wait);
      if (c.wait == Wait::Timed) {
        EXPECT_DOUBLE_EQ(n.seconds, c.seconds);
      }
    };
    waits_as_asked();
    // Input ends the wait: its frame and one more, then the wait as asked.
    pace.woke(true);
    pace.drew(c.repaint, c.after);
    EXPECT_EQ(pace.next().wait, Wait::None);
    pace.woke(false);
    pace.drew(c.repaint, c.after);
    waits_as_asked();
    // Input in the settling frame settles anew.
    pace.woke(true);
    pace.drew(c.repaint, c.after);
    pace.woke(true);
    pace.drew(c.repaint, c.after);
    EXPECT_EQ(pace.next().wait, Wait::None);
    pace.woke(false);
    pace.drew(c.repaint, c.after);
    waits_as_asked();
    // A wait ended by nothing: one frame.
    pace.woke(false);
    pace.drew(c.repaint, c.after);
    waits_as_asked();
    // A frame more on demand.
    pace.at_least(1);
    EXPECT_EQ(pace.next().wait, Wait::None);
    pace.woke(false);
    pace.drew(c.repaint, c.after);
    waits_as_asked();
  }
}

// Deadlines asked by many parts of a frame meet in the soonest; one asked for nothing leaves it as it was.
TEST(WindowPace, AFramesDeadlineKeepsTheSoonestAsked) {
  struct Case {
    const char* name;
    std::optional<double> deadline;
    std::optional<double> in;
    std::optional<double> kept;
  };
  for (const Case& c : {Case{"none yet", std::nullopt, 0.5, 0.5}, Case{"an earlier one", 0.5, 0.25, 0.25},
                        Case{"a later one", 0.25, 0.5, 0.25}, Case{"at once", 0.25, 0.0, 0.0},
                        Case{"nothing asked", 0.25, std::nullopt, 0.25},
                        Case{"nothing either side", std::nullopt, std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    std::optional<double> deadline = c.deadline;
    app::sooner(deadline, c.in);
    EXPECT_EQ(deadline, c.kept);
    if (c.in) {
      deadline = c.deadline;
      app::sooner(deadline, *c.in);
      EXPECT_EQ(deadline, c.kept);
    }
  }
}

// A click's action is queued while the frame draws and runs at its flush, after the drawing: that frame asks
// for the next, which shows the change. Hover reports alone ask for nothing more than their own change.
TEST(AppFrame, AFrameWhosePanelsQueuedAnActionAsksForTheNextToShowIt) {
  FrameRig rig;
  rig.frame();
  rig.app.state.notices.clear();
  std::vector<ac::Action> queued;
  rig.app.panels.toolbar = [&](const layout::Rect&, app::Cx& cx) {
    for (auto& a : queued) cx.app.queue_action(std::move(a));
    queued.clear();
  };
  ASSERT_FALSE(rig.frame().repaint);
  const bool shown = rig.app.state.ui.key_sheet;
  queued.push_back(ac::Action{ac::ToggleKeySheet{}});
  const auto clicked = rig.frame();
  EXPECT_NE(rig.app.state.ui.key_sheet, shown);
  EXPECT_TRUE(clicked.repaint);
  queued.push_back(ac::Action{ac::ToggleKeySheet{}});
  rig.frame();
  rig.app.state.notices.clear();
  EXPECT_FALSE(rig.frame().repaint);
  // An unchanged hover queues nothing and asks for nothing.
  queued.push_back(ac::Action{ac::Hover{std::nullopt}});
  EXPECT_FALSE(rig.frame().repaint);
}

TEST(AppFrame, TheCanvasFitsADrawingsSheetAndThePillAnswers) {
  FrameRig rig;
  const auto* doc = rig.to_drawing();
  ASSERT_EQ(doc->name, "Motor mount drawing");
  EXPECT_TRUE(rig.app.canvas_memory.views[doc->id].sheet_fitted);
  EXPECT_FALSE(rig.app.canvas_memory.views[doc->id].user_moved);
  // The whole paper fits the canvas (1183 × 752 at 1440 × 900).
  const float s = 752.0f / doc->camera.height;
  EXPECT_LE(297 * s, 1183.0f);
  EXPECT_LE(210 * s, 752.0f);
  EXPECT_GT(210 * s, 752.0f * 0.7f);
}

TEST(AppFrame, ArrowKeysReachTheCanvasThroughTheRouter) {
  FrameRig rig;
  const auto* doc = rig.to_drawing();
  ASSERT_EQ(doc->name, "Motor mount drawing");
  ImGui::GetIO().MousePos = {850, 450};
  rig.frame();
  const float x = doc->camera.target.x;
  app::Frame keys;
  keys.input.events.push_back(keys::Event::press(keys::Key::Right));
  rig.frame(keys);
  EXPECT_NE(doc->camera.target.x, x);
}

TEST(AppFrame, TheWheelOverTheCanvasReachesItThoughLaterPanelsShareTheRoot) {
  FrameRig rig;
  const auto* doc = rig.to_drawing();
  ASSERT_EQ(doc->name, "Motor mount drawing");
  const float fitted = doc->camera.height;
  ImGuiIO& io = ImGui::GetIO();
  // Over the navigator the wheel is not the canvas's.
  io.MousePos = {100, 400};
  rig.frame();
  io.MouseWheel = 1;
  rig.frame();
  EXPECT_EQ(doc->camera.height, fitted);
  // Over the canvas one line zooms the paper by 1.15.
  io.MousePos = {850, 450};
  rig.frame();
  io.MouseWheel = 1;
  rig.frame();
  EXPECT_NEAR(doc->camera.height, fitted / 1.15f, 1e-3f * fitted);
}

// The file state's seams: opening, saving and the file actions.
state::Seams file_seams() {
  state::Seams seams;
  state::files::install(seams);
  return seams;
}

TEST(AppFrame, TheFilePanelTakesTheKeysAndItsAnswerOpensTheFile) {
  FrameRig rig(file_seams());
  rig.frame();
  const std::string box = *rig.app.state.files.documents_dir + "/Box.part";
  support::put_text(box, "PART 2\nNEXT 2\nF 1 datum\n");
  const std::size_t tabs = rig.app.state.tabs.size();
  // ⌘O queues the open panel; the frame's end opens it in the window, with the panel-open flag set.
  app::Frame open;
  open.input.events.push_back(keys::Event::press(keys::Key::O, {.cmd = true, .command = true}));
  EXPECT_TRUE(rig.frame(open).repaint);
  ASSERT_TRUE(rig.app.file_panels.open);
  EXPECT_EQ(rig.app.file_panels.open->title, "Open");
  EXPECT_TRUE(rig.app.file_panels.shown.open());
  // A chord while it is open is the panel's: ⌘O does not queue a second panel.
  rig.frame(open);
  EXPECT_TRUE(rig.app.file_panels.waiting.empty());
  // Return answers with the typed path; the next frame's step opens the file.
  std::snprintf(rig.app.file_panels.open->text.data(), rig.app.file_panels.open->text.size(), "%s", box.c_str());
  app::Frame enter;
  enter.input.events.push_back(keys::Event::press(keys::Key::Enter));
  rig.frame(enter);
  EXPECT_FALSE(rig.app.file_panels.open);
  EXPECT_FALSE(rig.app.file_panels.shown.open());
  EXPECT_EQ(rig.app.state.tabs.size(), tabs + 1);
  EXPECT_EQ(rig.app.state.front_doc()->name, "Box");
  // Escape cancels a panel: nothing opens.
  rig.frame(open);
  ASSERT_TRUE(rig.app.file_panels.open);
  app::Frame escape;
  escape.input.events.push_back(keys::Event::press(keys::Key::Escape));
  rig.frame(escape);
  EXPECT_FALSE(rig.app.file_panels.open);
  EXPECT_EQ(rig.app.state.tabs.size(), tabs + 1);
}

TEST(AppFrame, TheKeysUseTheToolkitsClipboardUnlessATestInstallsItsOwn) {
  FrameRig rig;
  rig.app.gui.clipboard.write("from the window");
  EXPECT_STREQ(ImGui::GetClipboardText(), "from the window");
  EXPECT_EQ(rig.app.gui.clipboard.read(), "from the window");
  // A menu's paste reads the installed clipboard, once, in the next frame.
  int reads = 0;
  rig.app.gui.clipboard.read = [&] {
    ++reads;
    return std::string("pasted");
  };
  platform::mac::click(*ImGui::GetCurrentContext(), {chrome::menus::NativeRole::Paste, false});
  rig.frame();
  EXPECT_EQ(reads, 1);
  rig.frame();
  EXPECT_EQ(reads, 1);
}

TEST(AppFrame, AClickOnTheSheetsExtraButtonRunsItsChoice) {
  FrameRig rig(file_seams());
  layout::Rect card{};
  for (auto& [name, draw] : rig.app.panels.overlays) {
    if (name != "sheet") continue;
    draw = [&](app::Cx& cx) { card = chrome::sheet::show(*ImGui::GetCurrentContext(), cx, false); };
  }
  rig.frame();
  const auto id = rig.app.state.front_doc()->id;
  rig.app.state.files.waiting = {id};
  state::files::Sheet sheet;
  sheet.title = "Save changes?";
  sheet.buttons = {{"Cancel", state::files::choice::Cancel{}}};
  // A note tells the extra button's click from the others'.
  sheet.extra = std::pair{std::string("Don't Save"), state::files::Choice{state::files::choice::Note{"extra"}}};
  rig.app.state.files.sheet = sheet;
  // A sheet that just came up asks for frames until it shows.
  EXPECT_TRUE(rig.frame().repaint);
  ASSERT_GT(card.width(), 0);
  // The extra button sits at the card's bottom left, the buttons' line 20 above its bottom.
  const auto click = [&](float x, float y) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {x, y};
    rig.frame();
    io.MouseDown[0] = true;
    rig.frame();
    io.MouseDown[0] = false;
    rig.frame();
  };
  click(card.x0 + 30, card.y1 - 34);
  EXPECT_EQ(rig.app.state.flash_prompt, "extra");
  EXPECT_TRUE(rig.app.state.files.sheet) << "a note keeps the sheet";
  EXPECT_FALSE(rig.app.state.files.waiting.empty());
  // Cancel, the rightmost button here, ends the sheet and the waiting close.
  click(card.x1 - 30, card.y1 - 34);
  EXPECT_FALSE(rig.app.state.files.sheet);
  EXPECT_TRUE(rig.app.state.files.waiting.empty());
}

TEST(AppFrame, EveryPanelAndOverlaySeesTheChromeKindTheApplicationLaunchedWith) {
  FrameRig rig;
  EXPECT_EQ(rig.app.chrome, tarnel_fe::chrome::Kind::InWindow);
  std::vector<tarnel_fe::chrome::Kind> seen;
  rig.app.panels.toolbar = [&](const layout::Rect&, app::Cx& cx) { seen.push_back(cx.chrome); };
  for (auto& [name, draw] : rig.app.panels.overlays) {
    if (name == "app menu") draw = [&](app::Cx& cx) { seen.push_back(cx.chrome); };
  }
  rig.frame();
  rig.app.chrome = tarnel_fe::chrome::Kind::Painted;
  rig.frame();
  using enum tarnel_fe::chrome::Kind;
  EXPECT_EQ(seen, (std::vector<tarnel_fe::chrome::Kind>{InWindow, InWindow, Painted, Painted}));
}

// K over the picked placed part (the first placed, fixed) frees it and marks the assembly edited; ⌘Z takes
// it back to as saved.
TEST(AppFrame, KeysReachThePartsOfAnAssemblyTab) {
  state::Seams seams = app::program_seams();
  state::asm_::install(seams);
  FrameRig rig(std::move(seams));
  rig.app.keys.hooks = app::program_hooks();
  opbar::install(rig.app.state.seams, rig.app.keys.hooks);
  auto& s = rig.app.state;
  cadkernel::support::TempDir dir;

  auto box = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  box.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)box.transact([](ombric_part::part::State& st) { st.meta.name = "Bracket"; });
  box.rebuild();
  const auto path = dir / "Bracket.part";
  support::put_text(path, box.text(true));
  auto engine = std::make_shared<engine::asm_::AsmDoc>(engine::asm_::AsmDoc::new_(dir.path().string(), "Gearbox"));
  const auto added = engine->stage(engine::asm_::Placing{box, std::nullopt, "Bracket", path, {}},
                                   engine::asm_::Seat{engine::asm_::Seat::At{{0, 0, 0}}}, false);
  ASSERT_TRUE(added) << added.error();
  ASSERT_TRUE(engine->commit_staged("Insert Bracket"));
  engine->saved_key = engine::asm_::text_key(engine->doc->assembly);
  engine->edited_memo.reset();
  const auto part = added->front();

  auto builder = [](const model::Model&) { return model::Built{}; };
  // The tab's light record lists the placed part, as the bar reads it.
  std::vector<model::Feature> rows{model::Feature::new_(model::FeatureKind::Part, "Bracket", {0})};
  s.tabs.push_back(state::document::Document::new_(
      "Gearbox", model::Model::new_(model::ModelKind::Assembly, {}, std::move(rows), builder)));
  s.front = s.tabs.size() - 1;
  auto& doc = s.tabs.back();
  s.assemblies[doc.id] = engine;
  doc.selection = {Item{Item::Occurrence{{part}}}};
  rig.frame();
  ASSERT_FALSE(engine->edited());
  ASSERT_TRUE(engine->doc->assembly.state.instances.at(0).fixed);

  app::Frame k;
  k.input.events.push_back(keys::Event::press(keys::Key::K));
  rig.frame(k);
  rig.frame();
  EXPECT_FALSE(engine->doc->assembly.state.instances.at(0).fixed) << s.flash_prompt.value_or("");
  EXPECT_TRUE(engine->edited());
  EXPECT_EQ(tarnel_fe::state::asm_::asm_edited(s, doc.id)->first, true);

  app::Frame undo;
  undo.input.events.push_back(keys::Event::press(keys::Key::Z, {.cmd = true, .command = true}));
  rig.frame(undo);
  rig.frame();
  EXPECT_TRUE(engine->doc->assembly.state.instances.at(0).fixed);
  EXPECT_FALSE(engine->edited());
}

TEST(AppFrame, ZoomingInOnAPartRefinesItsMeshTowardsThePointSize) {
  FrameRig rig(app::program_seams());
  // The scene painter draws the finer meshes past 65,536 vertices, as the window's renderer allows.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  auto& s = rig.app.state;
  auto pin = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{
      cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame{}, 5, 20).value()};
  pin.add("Pin", ombric_part::feature::FeatureKind::import("pin.step", std::move(solids)));
  state::design::open_part(s, "Pin", std::move(pin));
  const auto* engine = state::design::design(s);
  ASSERT_NE(engine, nullptr);
  const auto until = [&](auto done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      rig.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  ASSERT_TRUE(until([&] { return engine->scene != nullptr && !state::design::busy(s); }));
  const std::size_t coarse = engine->scene->corner_positions.size();
  // At the fitted view a point covers about a thousandth of the part: the normal mesh is fine enough.
  for (int i = 0; i < 5; ++i) rig.frame();
  EXPECT_EQ(engine->refine_count, 0u);
  EXPECT_EQ(engine->tolerance, engine::design::REBUILT_TOLERANCE);
  // Fifty wheel lines over the canvas zoom in as far as the view goes (a point to a micrometre); the design
  // refines step by step, each step asked once the one before landed, until its chord is within three points.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = {850, 450};
  rig.frame();
  for (int i = 0; i < 50; ++i) {
    io.MouseWheel = 1;
    rig.frame();
  }
  const auto box = engine->scene->bbox();
  ASSERT_TRUE(box);
  const double diagonal = (box->max - box->min).length();
  const double point = static_cast<double>(s.front_doc()->camera.height) / s.front_doc()->view_size[1];
  double wanted = engine::design::REBUILT_TOLERANCE;
  std::uint64_t steps = 0;
  while (wanted * diagonal > 3 * point && wanted / 4 >= engine::design::FINEST_TOLERANCE) {
    wanted /= 4;
    ++steps;
  }
  ASSERT_GE(steps, 2u) << "the zoom reaches past one step";
  EXPECT_TRUE(until([&] { return engine->tolerance == wanted && !engine->refining; })) << engine->tolerance;
  EXPECT_EQ(engine->refine_count, steps);
  EXPECT_GT(engine->scene->corner_positions.size(), 2 * coarse);
  // At rest nothing more is asked.
  for (int i = 0; i < 5; ++i) rig.frame();
  EXPECT_EQ(engine->refine_count, steps);
}

}  // namespace
}  // namespace tarnel_fe::app_frame_testing
