// Tooltips: the dwell and fade on a fake clock, the grace after a close, suppression by a click, surfaces,
// the card's place in the window, balanced breaks, and the whole road through the toolkit.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <vector>

#include "support/chrome_rig.hpp"
#include "tarnel_fe/status/tooltip.hpp"

namespace status_tooltip_testing {

namespace tt = tarnel_fe::status::tooltip;
namespace th = tarnel_fe::theme;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;

tt::Response over(std::uint32_t id, Rect rect = {10, 10, 40, 30}) {
  tt::Response r;
  r.id = id;
  r.rect = rect;
  r.hovered = true;
  return r;
}

tt::Response away(std::uint32_t id) {
  tt::Response r = over(id);
  r.hovered = false;
  return r;
}

struct RestCase {
  double at;
  std::optional<float> opacity;
};

TEST(Tooltip, ShowsAfterTheRestAndFadesIn) {
  const RestCase cases[] = {{0.0, std::nullopt}, {0.39, std::nullopt}, {0.4, 0.0f}, {0.5, 0.5f}, {0.6, 1.0f}, {2.0, 1.0f}};
  tt::Dwell d;
  std::uint64_t pass = 1;
  for (const RestCase& c : cases) {
    const tt::Decision got = tt::decide(d, over(7), {}, {}, c.at, pass++);
    ASSERT_EQ(got.opacity.has_value(), c.opacity.has_value()) << c.at;
    if (c.opacity) { EXPECT_NEAR(*got.opacity, *c.opacity, 1e-6) << c.at; }
    // A repaint when the rest runs out, then each frame of the fade; none once shown whole.
    if (!c.opacity) {
      EXPECT_NEAR(*got.repaint_in, 0.4 - c.at, 1e-9);
    } else {
      EXPECT_EQ(got.repaint_in.has_value(), *c.opacity < 1.0f) << c.at;
    }
  }
  // A button held, or a drag, hides it.
  EXPECT_FALSE(tt::decide(d, over(7), {true, false}, {}, 2.1, pass++).opacity);
  EXPECT_FALSE(d.showing);
}

TEST(Tooltip, TheNextControlShowsAtOnceOnlyWithinTheGrace) {
  // Shown on 1 at 0.6; the pointer leaves at 1.0.
  const auto after_close = [](double next_at) {
    tt::Dwell d;
    tt::decide(d, over(1), {}, {}, 0.0, 1);
    EXPECT_TRUE(tt::decide(d, over(1), {}, {}, 0.6, 2).opacity);
    tt::decide(d, away(1), {}, {}, 1.0, 3);
    EXPECT_FALSE(d.showing);
    return tt::decide(d, over(2), {}, {}, next_at, 4).opacity;
  };
  ASSERT_TRUE(after_close(1.5));
  EXPECT_NEAR(*after_close(1.5), 0.0f, 1e-6);
  EXPECT_EQ(after_close(1.7), std::nullopt);
  // Straight from one showing tooltip to the next, in either order of the calls.
  tt::Dwell d;
  tt::decide(d, over(1), {}, {}, 0.0, 1);
  tt::decide(d, over(1), {}, {}, 1.0, 2);
  const std::optional<float> at_once = tt::decide(d, over(2), {}, {}, 1.1, 3).opacity;
  ASSERT_TRUE(at_once);
  EXPECT_NEAR(*at_once, 0.0f, 1e-6);
  EXPECT_EQ(tt::decide(d, away(1), {}, {}, 1.1, 3).opacity, std::nullopt);
  EXPECT_NEAR(*tt::decide(d, over(2), {}, {}, 1.2, 4).opacity, 0.5f, 1e-6);
  // A control that stops asking (it was not drawn) counts as left when it last asked.
  tt::decide(d, over(2), {}, {}, 1.5, 5);
  EXPECT_EQ(tt::decide(d, over(3), {}, {}, 3.0, 9).opacity, std::nullopt);
}

TEST(Tooltip, AClickSuppressesUntilThePointerLeaves) {
  tt::Dwell d;
  tt::decide(d, over(5), {}, {}, 0.0, 1);
  EXPECT_TRUE(tt::decide(d, over(5), {}, {}, 0.7, 2).opacity);
  tt::Response click = over(5);
  click.clicked = true;
  EXPECT_FALSE(tt::decide(d, click, {}, {}, 0.8, 3).opacity);
  EXPECT_FALSE(tt::decide(d, over(5), {}, {}, 2.0, 4).opacity);
  tt::decide(d, away(5), {}, {}, 2.1, 5);
  EXPECT_FALSE(tt::decide(d, over(5), {}, {}, 2.2, 6).opacity);
  EXPECT_TRUE(tt::decide(d, over(5), {}, {}, 2.8, 7).opacity);
}

TEST(Tooltip, SurfacesHideWhatLiesBehindThem) {
  tt::Surfaces s;
  tt::add_surface(s, {0, 0, 100, 100}, 10);
  // Judged against the previous pass's list: none yet in pass 10, the palette's in pass 11.
  EXPECT_TRUE(tt::judged_against(s, 10).empty());
  ASSERT_EQ(tt::judged_against(s, 11).size(), 1u);
  tt::add_surface(s, {200, 0, 300, 100}, 11);
  tt::add_surface(s, {400, 0, 500, 100}, 11);
  EXPECT_EQ(tt::judged_against(s, 11).size(), 1u);
  EXPECT_EQ(tt::judged_against(s, 12).size(), 2u);
  // A gap of a pass empties both lists.
  EXPECT_TRUE(tt::judged_against(s, 13).empty());
  tt::add_surface(s, {0, 0, 10, 10}, 14);
  EXPECT_TRUE(s.previous.empty());
  const std::vector<Rect> palette = {{0, 0, 100, 100}};
  tt::Dwell behind, inside;
  tt::decide(behind, over(1, {150, 10, 170, 30}), {}, palette, 0.0, 1);
  EXPECT_FALSE(tt::decide(behind, over(1, {150, 10, 170, 30}), {}, palette, 1.0, 2).opacity);
  tt::decide(inside, over(1, {50, 10, 70, 30}), {}, palette, 0.0, 1);
  EXPECT_TRUE(tt::decide(inside, over(1, {50, 10, 70, 30}), {}, palette, 1.0, 2).opacity);
}

TEST(Tooltip, TheCardStaysInTheWindowBesideItsControl) {
  ChromePainter painter;
  const Rect window{0, 0, 1000, 800};
  const tt::TipContent tip{"Home", "Back to the view the design opened in", "\u21e70"};
  const tt::Card near_right = tt::card_layout(painter, {980, 100, 1000, 120}, tip, th::LIGHT, window);
  EXPECT_FLOAT_EQ(near_right.card.x1, 992);
  EXPECT_FLOAT_EQ(near_right.card.y0, 128);
  const tt::Card low = tt::card_layout(painter, {480, 700, 520, 720}, tip, th::LIGHT, window);
  EXPECT_FLOAT_EQ(low.card.y1, 692);
  EXPECT_FLOAT_EQ((low.card.x0 + low.card.x1) / 2, 500);
  const tt::Card near_left = tt::card_layout(painter, {0, 10, 4, 20}, tip, th::LIGHT, window);
  EXPECT_FLOAT_EQ(near_left.card.x0, 8);
  // Sizes: title 4 × 7 with a keycap of max(2 × 7 + 6, 16) and 6 apart; the explanation wider, on 15-point rows.
  EXPECT_FLOAT_EQ(near_right.card.width(), 37 * 7 + 16);
  EXPECT_FLOAT_EQ(near_right.card.height(), 16 + 15 + 2 + 12);
  ASSERT_TRUE(near_right.keycap);
  EXPECT_FLOAT_EQ(near_right.keycap->x1, near_right.card.x1 - 8);
}

TEST(Tooltip, BalancedBreaksLeaveNoWordAloneOnTheLastRow) {
  ChromePainter painter;
  // 7 points a character: at 120, "Open the design" / "file".
  const tt::TextJob job = tt::text_job("Open the design file", th::SANS_13_16_600, {}, 120);
  const th::Galley plain = th::galley_wrapped(painter, job.text, job.style, job.colour, job.wrap);
  ASSERT_EQ(plain.lines.size(), 2u);
  const th::Galley even = tt::balanced(painter, job);
  ASSERT_EQ(even.lines.size(), 2u);
  const auto [b, e] = even.lines.back();
  EXPECT_EQ(even.text.substr(b, e - b), "design file");
  EXPECT_LT(even.size[0], plain.size[0]);
  // One row, or a last row with a space, stays as laid out.
  EXPECT_EQ(tt::balanced(painter, tt::text_job("Open", th::SANS_13_16_600, {}, 120)).size[0], 28);
  const th::Galley kept = tt::balanced(painter, tt::text_job("Open the design file now", th::SANS_13_16_600, {}, 120));
  EXPECT_EQ(kept.size[0], th::galley_wrapped(painter, "Open the design file now", th::SANS_13_16_600, {}, 120).size[0]);
}

// Whether the tooltip layer was drawn with anything in the last frame.
bool card_drawn() {
  ImGuiWindow* w = ImGui::FindWindowByName("tn-tooltip");
  return w != nullptr && w->Active && w->DrawList->VtxBuffer.Size > 0;
}

TEST(Tooltip, ThroughTheToolkitItWaitsAsksForARepaintAndPaints) {
  HeadlessToolkit kit;
  const Rect control{100, 100, 140, 124};
  const auto draw = [&] {
    tt::Response r;
    r.id = ImGui::GetID("tip-control");
    r.rect = control;
    r.hovered = ImGui::IsMouseHoveringRect({control.x0, control.y0}, {control.x1, control.y1});
    tt::show(r, {"Fit", "", "F"}, th::LIGHT);
  };
  kit.frame(120, 110, false, draw, 0.1f);
  EXPECT_FALSE(card_drawn());
  ASSERT_TRUE(tt::repaint_in(*kit.ctx));
  EXPECT_NEAR(*tt::repaint_in(*kit.ctx), 0.4, 1e-6);
  kit.frame(120, 110, false, draw, 0.3f);
  EXPECT_FALSE(card_drawn());
  kit.frame(120, 110, false, draw, 0.2f);
  EXPECT_TRUE(card_drawn());
  EXPECT_TRUE(tt::dwell(*kit.ctx).showing);
  // Fading: the card's alpha is below the full card's.
  kit.frame(120, 110, false, draw, 0.3f);
  EXPECT_TRUE(card_drawn());
  EXPECT_FALSE(tt::repaint_in(*kit.ctx));
  // Left: no card, and the close is remembered.
  kit.frame(400, 400, false, draw, 0.1f);
  EXPECT_FALSE(tt::dwell(*kit.ctx).showing);
}

}  // namespace status_tooltip_testing
