// The canvas's toolkit items under the tab row's area, which spans the whole content and lies over the canvas:
// a press on one is the item's, and the hover goes back to the area above after the canvas draws.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <variant>

#include "support/chrome_rig.hpp"
#include "support/painter_fixture.hpp"
#include "tarnel_fe/app/canvas_hover.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/viewport/sheet.hpp"

namespace {

using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;

struct Seen {
  bool hovered = false, held = false, began = false;
  ImGuiWindow* hovered_after = nullptr;
  ImGuiWindow* over = nullptr;
};

// One frame: the canvas area with a chip, then a sibling area over it (spanning it or not).
Seen frame(HeadlessToolkit& kit, float x, float y, bool down, const Rect& over, bool hand_over) {
  const Rect canvas{100, 100, 700, 500};
  const Rect chip{300, 300, 360, 320};
  Seen seen;
  kit.frame(x, y, down, [&] {
    ImGui::SetCursorScreenPos({canvas.x0, canvas.y0});
    ImGui::BeginChild("canvas", {canvas.width(), canvas.height()}, false, ImGuiWindowFlags_NoBackground);
    {
      std::optional<tarnel_fe::app::CanvasHover> hover;
      if (hand_over) hover.emplace(true, canvas);
      const auto r = tarnel_fe::chrome::controls::interact(chip, "chip");
      seen.hovered = r.hovered;
      seen.held = r.held;
      seen.began = r.press_began;
    }
    seen.hovered_after = ImGui::GetCurrentContext()->HoveredWindow;
    ImGui::EndChild();
    ImGui::SetCursorScreenPos({over.x0, over.y0});
    ImGui::BeginChild("over", {over.width(), over.height()}, false, ImGuiWindowFlags_NoBackground);
    seen.over = ImGui::GetCurrentWindow();
    ImGui::EndChild();
  });
  return seen;
}

TEST(CanvasHover, AChipUnderAnAreaSpanningTheCanvasTakesItsPressOnlyWithTheHandOver) {
  struct Case {
    const char* what;
    Rect over;
    bool hand_over;
    bool pressed;
  };
  const Case cases[] = {
      {"an area spanning the canvas, handed over", {0, 0, 800, 600}, true, true},
      {"an area spanning the canvas, no hand-over", {0, 0, 800, 600}, false, false},
      {"a smaller area over the chip keeps it", {250, 250, 450, 450}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessToolkit kit(800, 600);
    Seen s;
    for (int k = 0; k < 3; ++k) s = frame(kit, 330, 310, false, c.over, c.hand_over);
    EXPECT_EQ(s.hovered, c.pressed);
    s = frame(kit, 330, 310, true, c.over, c.hand_over);
    EXPECT_EQ(s.began, c.pressed);
    s = frame(kit, 350, 310, true, c.over, c.hand_over);
    EXPECT_EQ(s.held, c.pressed) << "the drag stays the chip's";
    EXPECT_EQ(s.hovered_after, s.over) << "the hover is the area's again after the canvas";
  }
}

// The sheet's pill, drawn by the canvas at its foot under the same spanning area: a click on its first chip
// (Fit) is the pill's with the hand-over, and nothing without it.
TEST(CanvasHover, TheSheetPillsChipsTakeTheirClickUnderAnAreaSpanningTheCanvas) {
  namespace vp = tarnel_fe::viewport;
  using vp::sheet::PillAction;
  const Rect canvas{100, 100, 700, 500};
  tarnel_fe::model::Sheet sheet;
  sheet.paper = {297, 210};
  vp::nav::Camera camera;
  camera.height = 300;
  for (const bool hand_over : {true, false}) {
    SCOPED_TRACE(hand_over ? "handed over" : "no hand-over");
    HeadlessToolkit kit(800, 600);
    tarnel_fe::viewport::painter_testing::RecordingPainter painter;
    const auto frame_at = [&](float x, float y, bool down) {
      PillAction out;
      painter.fills.clear();
      kit.frame(x, y, down, [&] {
        ImGui::SetCursorScreenPos({canvas.x0, canvas.y0});
        ImGui::BeginChild("canvas", {canvas.width(), canvas.height()}, false, ImGuiWindowFlags_NoBackground);
        {
          std::optional<tarnel_fe::app::CanvasHover> hover;
          if (hand_over) hover.emplace(true, canvas);
          out = vp::sheet::pill(painter, canvas, camera, sheet, false, vp::renderer::palette_of(false));
        }
        ImGui::EndChild();
        ImGui::SetCursorScreenPos({0, 0});
        ImGui::BeginChild("over", {800, 600}, false, ImGuiWindowFlags_NoBackground);
        ImGui::EndChild();
      });
      return out;
    };
    frame_at(10, 10, false);
    // The pill's body is its first fill; its first chip begins 2 points inside its left end.
    ASSERT_FALSE(painter.fills.empty());
    const Rect body = painter.fills.front();
    const float x = body.x0 + 8, y = (body.y0 + body.y1) / 2;
    for (int k = 0; k < 3; ++k) frame_at(x, y, false);
    EXPECT_TRUE(std::holds_alternative<PillAction::Nothing>(frame_at(x, y, true).value));
    const PillAction released = frame_at(x, y, false);
    EXPECT_EQ(std::holds_alternative<PillAction::Fit>(released.value), hand_over);
    if (!hand_over) {
      EXPECT_TRUE(std::holds_alternative<PillAction::Nothing>(released.value));
    }
  }
}

}  // namespace
