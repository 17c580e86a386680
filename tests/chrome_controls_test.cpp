// The chrome's controls: sizes of push buttons, keycaps, pop-up rows and segments, the disabled button, key
// badges kept apart, elision keeping a readable end, and brightness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/widgets.hpp"

namespace chrome_controls_testing {

namespace ct = tarnel_fe::chrome::controls;
namespace wd = tarnel_fe::widgets;
namespace th = tarnel_fe::theme;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;
using tarnel_fe::layout::Rect;

TEST(ChromeControls, PushButtonsKeycapsAndRowsMeasureTheirParts) {
  ChromePainter painter;
  // Label 4 × 7, keycap max(2 × 7 + 6, 16), gap 6, padding 20.
  EXPECT_EQ(ct::push_width(painter, "Save", std::nullopt), (ct::Size{48, 20}));
  EXPECT_EQ(ct::push_width(painter, "Save", "\u2318S"), (ct::Size{28 + 20 + 6 + 20, 20}));
  EXPECT_EQ(ct::push_width(painter, "Done", "\u23ce"), (ct::Size{28 + 16 + 6 + 20, 20}));
  // A small cap asked for 40 is exactly 40 × 16; a cap with a word is at least 30 × 24; a plain cap pads 10.
  const Rect small = wd::keycap_rect(painter, {"F", ""}, wd::CapKind::Small, 10, 50, 40);
  EXPECT_EQ(small, (Rect{10, 42, 50, 58}));
  const Rect worded = wd::keycap_rect(painter, {"\u2318F", "Find"}, wd::CapKind::Plain, 0, 50, 0);
  EXPECT_GE(worded.width(), 30);
  EXPECT_EQ(worded.height(), 24);
  EXPECT_EQ(wd::keycap_rect(painter, {"esc", ""}, wd::CapKind::Plain, 0, 50, 0).width(), 31);
  // Sunk caps sit a point lower; caps snap to physical pixels.
  EXPECT_EQ(wd::keycap_rect(painter, {"F", ""}, wd::CapKind::Sunk, 0, 50, 0).y0, 41);
  painter.ppp = 2;
  const Rect snapped = wd::keycap_rect(painter, {"F", ""}, wd::CapKind::Small, 10.3f, 50.1f, 0);
  EXPECT_EQ(snapped.x0, 10.5f);
  EXPECT_EQ(snapped.y0, 42.0f);
  painter.ppp = 1;
  // Pop-up rows: label + 40; a shortcut adds its width + 24; a submenu an arrow column of 36.
  EXPECT_EQ(ct::pop_row_width(painter, {"Paste"}), (ct::PopRowWidth{75, 0, 75, 40}));
  ct::PopRow keyed{"Paste"};
  keyed.shortcut = "\u2318V";
  EXPECT_EQ(ct::pop_row_width(painter, keyed).width, 75 + 14 + 24);
  ct::PopRow sub{"Open Recent"};
  sub.submenu = true;
  EXPECT_EQ(ct::pop_row_width(painter, sub), (ct::PopRowWidth{117 + 36, 36, 117, 40}));
}

TEST(ChromeControls, SegmentsShareTheTrackAndAnEmptyOneDrawsNothing) {
  ChromePainter painter;
  const std::vector<ct::Segment> three = {{"Letters"}, {"F-keys"}, {"Both"}};
  const std::vector<Rect> rects = ct::segment_rects(painter, {100, 10, 300, 38}, three, false);
  ASSERT_EQ(rects.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(rects[i].width(), 64);
    EXPECT_EQ(rects[i].y0, 12);
    EXPECT_EQ(rects[i].y1, 36);
  }
  EXPECT_EQ(rects[0].x0, 102);
  EXPECT_FLOAT_EQ(rects[1].x0 - rects[0].x1, 2);
  EXPECT_FLOAT_EQ(rects[2].x1, 298);
  // By content: label + 20, an icon 22 more.
  std::vector<ct::Segment> iconed = {{"Light", "t-sun"}, {"Dark"}};
  const std::vector<Rect> by = ct::segment_rects(painter, {0, 0, 50, 28}, iconed, true);
  EXPECT_EQ(by[0].width(), 35 + 22 + 20);
  EXPECT_EQ(by[1].x0, by[0].x1 + 2);
  // No segment, or no track: nothing painted and no click (no division by zero).
  HeadlessToolkit kit;
  ct::Chosen none{true, 7}, flat{true, 7};
  kit.frame(150, 20, false, [&] {
    none = ct::segments(painter, {100, 10, 300, 38}, "seg", {}, std::nullopt, false, false, th::LIGHT);
    flat = ct::segments(painter, {100, 10, 100, 38}, "seg2", three, 0, false, true, th::LIGHT);
  });
  EXPECT_FALSE(none.clicked);
  EXPECT_FALSE(flat.clicked);
  EXPECT_TRUE(painter.fills.empty());
  EXPECT_TRUE(painter.meshes.empty());
}

TEST(ChromeControls, SegmentClickAnswersItsIndex) {
  ChromePainter painter;
  HeadlessToolkit kit;
  const std::vector<ct::Segment> two = {{"Mouse"}, {"Trackpad"}};
  ct::Chosen got;
  const auto draw = [&] { got = ct::segments(painter, {0, 0, 200, 28}, "input", two, 0, false, false, th::LIGHT); };
  kit.frame(150, 14, false, draw);
  kit.frame(150, 14, false, draw);
  kit.frame(150, 14, true, draw);
  kit.frame(150, 14, false, draw);
  EXPECT_TRUE(got.clicked);
  EXPECT_EQ(got.index, 1u);
}

// The body of a push button: the first fill of the button's own rectangle.
th::Rgba8 body_of(const ChromePainter& painter, const Rect& r) {
  for (const auto& f : painter.fills)
    if (f.rect == r && f.radius == 6) return f.colour;
  ADD_FAILURE() << "no body";
  return {};
}

TEST(ChromeControls, ADisabledButtonNeitherHoversNorPressesAndFadesItsShadows) {
  HeadlessToolkit kit;
  const Rect r{100, 100, 180, 128};
  const th::Palette& p = th::LIGHT;
  const th::Rgba8 surface = p[th::Role::card];
  const auto run = [&](float x, bool down, bool disabled) {
    ChromePainter painter;
    ct::Response resp;
    // A settled hover: the toolkit sees the pointer over the item on the frame after.
    for (int i = 0; i < 2; ++i) {
      painter.clear();
      kit.frame(x, 114, down, [&] {
        resp = ct::push_button(painter, r, "ok", "OK", std::nullopt, true,
                               disabled ? std::optional<th::Rgba8>(surface) : std::nullopt, p);
      });
    }
    return std::pair{body_of(painter, r), painter.meshes};
  };
  const auto [rest, rest_meshes] = run(20, false, false);
  EXPECT_EQ(rest, p[th::Role::accent_fill]);
  EXPECT_EQ(run(140, false, false).first, ct::brightness(p[th::Role::accent_fill], 1.04f));
  EXPECT_EQ(run(140, true, false).first, ct::brightness(p[th::Role::accent_fill], 0.94f));
  const th::Rgba8 still = run(20, false, true).first;
  EXPECT_EQ(still, th::mix(p[th::Role::accent_fill], surface, 0.4f));
  EXPECT_EQ(run(140, false, true).first, still);
  EXPECT_EQ(run(140, true, true).first, still);
  // Shadows: the same meshes with every colour at 0.4.
  const auto faded = run(20, false, true).second;
  ASSERT_EQ(faded.size(), rest_meshes.size());
  ASSERT_FALSE(faded.empty());
  for (std::size_t m = 0; m + 1 < faded.size(); ++m) {
    ASSERT_EQ(faded[m].vertices.size(), rest_meshes[m].vertices.size());
    for (std::size_t v = 0; v < faded[m].vertices.size(); ++v)
      // Each shadow layer is scaled before its blur rounds it: within one step.
      EXPECT_NEAR(faded[m].vertices[v].colour.a, 0.4f * float(rest_meshes[m].vertices[v].colour.a), 1.01f);
  }
}

TEST(ChromeControls, BrightnessScalesStraightChannelsAndKeepsAlpha) {
  EXPECT_EQ(ct::brightness({0, 0, 0, 0}, 1.5f), (th::Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(ct::brightness({128, 128, 128, 255}, 1.04f), (th::Rgba8{133, 133, 133, 255}));
  EXPECT_EQ(ct::brightness({250, 10, 128, 255}, 1.1f), (th::Rgba8{255, 11, 141, 255}));
  // Half-transparent: straight 200 × 0.94 = 188, premultiplied by 128 / 255 again.
  const th::Rgba8 half = ct::brightness({100, 100, 100, 128}, 0.94f);
  EXPECT_EQ(half.a, 128);
  EXPECT_NEAR(half.r, 188 * 128 / 255.0, 1.0);
}

TEST(ChromeControls, KeyBadgesStayApartAndInsideTheContent) {
  ChromePainter painter;
  // Two 20-point controls 2 apart; badges of 4-character keys (38 wide) would overlap.
  const std::vector<ct::RevealItem> pair = {{{100, 50, 120, 70}, "\u21e71\u20137"}, {{122, 50, 142, 70}, "\u21e7X"}};
  const std::vector<Rect> b = ct::badge_rects(painter, pair, 0);
  EXPECT_EQ(b[1], (Rect{148 - 24, 32, 148, 50}));
  EXPECT_FLOAT_EQ(b[0].x1, b[1].x0 - 2);
  EXPECT_LT(b[0].x1, 126);
  // Never above the content's top.
  EXPECT_EQ(ct::badge_rects(painter, std::vector<ct::RevealItem>{{{10, 5, 30, 25}, "F"}}, 0)[0].y0, 0);
  // A row of random controls: neighbours keep 2 points between them, whatever their keys.
  std::mt19937 rng(227);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<ct::RevealItem> row;
    float x = 40;
    for (int i = 0; i < 8; ++i) {
      const float w = std::uniform_real_distribution<float>(12, 40)(rng);
      row.push_back({{x, 200, x + w, 224}, std::string(std::uniform_int_distribution<int>(1, 6)(rng), 'K')});
      x += w + std::uniform_real_distribution<float>(0, 6)(rng);
    }
    const std::vector<Rect> got = ct::badge_rects(painter, row, 0);
    // In the order of where the badges would stand unmoved.
    std::vector<std::pair<float, std::size_t>> order;
    for (std::size_t i = 0; i < row.size(); ++i)
      order.emplace_back(row[i].rect.x1 + 6 - std::max(ChromePainter::width_of(row[i].key) + 10, 18.0f), i);
    std::stable_sort(order.begin(), order.end());
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
      EXPECT_GE(got[order[k + 1].second].x0 - got[order[k].second].x1, 2.0f - 1e-3f) << trial;
    }
  }
}

struct EndCase {
  const char* text;
  float width;
  const char* want;
};

TEST(ChromeControls, ElisionKeepsTheEndThatMatters) {
  ChromePainter painter;
  const th::TypeStyle s = th::SANS_13_16_400;
  // 7 points a character.
  const EndCase cases[] = {
      {"Bracket for the left shelf", 200, "Bracket for the left shelf"},
      {"Bracket for the left shelf", 100, "Bracket\u2026 shelf"},
      {"averylongname.step", 84, "averyl\u2026.step"},
      {"averylongnamewithoutdot", 70, "averylong\u2026"},
  };
  for (const EndCase& c : cases) {
    const th::Galley g = ct::elided_keeping_end(painter, c.text, s, {}, c.width);
    EXPECT_EQ(g.text, c.want) << c.text;
    EXPECT_LE(g.size[0], c.width) << c.text;
  }
  // Between words unless asked otherwise.
  EXPECT_EQ(ct::elide(painter, "Open the design file", s, {}, false, 100).text, "Open the\u2026");
  EXPECT_EQ(ct::elide(painter, "Open the design file", s, {}, true, 100).text, "Open the desi\u2026");
  // Against a brute-force search: the longest head before "…" and the kept end that fits.
  std::mt19937 rng(40104);
  const std::string letters = "ab .cd";
  for (int trial = 0; trial < 200; ++trial) {
    std::string t(std::uniform_int_distribution<int>(1, 30)(rng), 'x');
    for (char& ch : t) ch = letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(rng)];
    const float width = std::uniform_real_distribution<float>(20, 220)(rng);
    const std::string got = ct::elided_keeping_end(painter, t, s, {}, width).text;
    if (ChromePainter::width_of(t) <= width) {
      EXPECT_EQ(got, t);
      continue;
    }
    std::size_t from = t.rfind(' ');
    if (from == std::string::npos) from = t.rfind('.');
    if (from == std::string::npos) from = t.size();
    std::string want;
    for (std::size_t k = from; k-- > 1;) {
      const std::string tried = t.substr(0, k) + "\u2026" + t.substr(from);
      if (ChromePainter::width_of(tried) <= width) {
        want = tried;
        break;
      }
    }
    if (!want.empty()) {
      EXPECT_EQ(got, want) << t << " at " << width;
    } else {
      EXPECT_LE(ChromePainter::width_of(got), width) << t;
    }
  }
}

TEST(ChromeControls, KeycapBodiesFollowTheirKind) {
  ChromePainter painter;
  const th::Palette& p = th::LIGHT;
  // An empty cap draws a dashed outline and no face; its label is faint.
  EXPECT_EQ(wd::cap_face(painter, {0, 0, 20, 20}, wd::CapKind::Empty, p, 5, 2), p[th::Role::text_faint]);
  EXPECT_TRUE(painter.fills.empty());
  EXPECT_FALSE(painter.meshes.empty());
  // Others: the rim, then the face raised by the depth (1 for a sunk cap).
  painter.clear();
  EXPECT_EQ(wd::cap_face(painter, {0, 0, 20, 20}, wd::CapKind::Sunk, p, 5, 2), p[th::Role::cap_text]);
  ASSERT_EQ(painter.fills.size(), 2u);
  EXPECT_EQ(painter.fills[0].colour, p[th::Role::cap_edge]);
  EXPECT_EQ(painter.fills[1].rect, (Rect{1, 1, 19, 19}));
  painter.clear();
  wd::cap_face(painter, {0, 0, 20, 20}, wd::CapKind::Selected, p, 5, 2);
  EXPECT_EQ(painter.fills[0].colour, th::mix(p[th::Role::accent], p[th::Role::cap_edge], 0.45f));
  EXPECT_EQ(painter.fills[1].rect, (Rect{1, 1, 19, 18}));
  // The dashed outline's corners are quarter arcs of four segments from the top edge.
  const auto outline = wd::round_rect_outline({0, 0, 40, 20}, 30);
  EXPECT_EQ(outline.size(), 21u);
  EXPECT_EQ(outline.front(), outline.back());
  for (const auto& q : outline) EXPECT_LE(std::hypot(q[0] - 20, q[1] - 10), 20.0f + 1e-3f);
}

TEST(ChromeControls, TheSheenFadesDownTheButton) {
  ChromePainter painter;
  ct::sheen(painter, {0, 0, 60, 20}, {100, 100, 100, 100}, 6, 0.5f);
  ASSERT_EQ(painter.meshes.size(), 1u);
  for (const auto& v : painter.meshes[0].vertices) {
    if (v.y <= 0.01f) { EXPECT_EQ(v.colour.a, 100); }
    if (v.y >= 10.0f) { EXPECT_EQ(v.colour.a, 0); }
  }
}

}  // namespace chrome_controls_testing
