// The theme: palettes, blending, the toolkit style, font families, text layout in type styles, capitals and
// elevations, against a painter that records what it is asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/fonts.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/theme/toolkit.hpp"

namespace theme_testing {

namespace th = tarnel_fe::theme;
namespace fonts = tarnel_fe::theme::fonts;
namespace vr = tarnel_fe::viewport::renderer;
using th::Rgba8;

// Unpacks a 0xRRGGBBAA literal, highest byte first: 0x1660D6FF gives r 0x16, g 0x60, b 0xD6, a
// 0xFF. The channels go in as written, so a translucent literal here must already be
// premultiplied.
constexpr Rgba8 rgba(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

bool same(Rgba8 a, Rgba8 b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Text 7 points a character and the style's size high; records texts, strokes and meshes.
class ThemePainter final : public vr::Painter {
 public:
  // Owns a copy of the text, since the string_view passed to text() may not outlive the call.
  struct Text {
    float x, y;
    std::string text;
    th::TypeStyle style;
  };
  struct Stroke {
    tarnel_fe::layout::Rect rect;
    float radius, width;
    Rgba8 colour;
  };
  std::vector<Text> texts;
  std::vector<Stroke> strokes;
  std::vector<tarnel_fe::layout::Rect> fills;
  std::vector<vr::Mesh> meshes;
  // Counts text_size() calls only. The galley test compares it before and after a repeated layout
  // to show that the second one came from a cache.
  std::size_t measured = 0;

  // One pixel a point, so the expected coordinates below can be read as points.
  float pixels_per_point() const override { return 1; }
  void mesh(const vr::Mesh& m) override { meshes.push_back(m); }
  // Width goes by bytes, not characters: ASCII gives 7 a letter, while a two-byte UTF-8 character
  // would measure 14. The height is the type size and not the line height, which lets the tests
  // tell the two apart.
  vr::V2 text_size(std::string_view t, const vr::TypeStyle& s) override {
    ++measured;
    return {7.0f * float(t.size()), s.size};
  }
  void text(float x, float y, std::string_view t, const vr::TypeStyle& s, Rgba8) override {
    texts.push_back({x, y, std::string(t), s});
  }
  void text_up(float, float, std::string_view, const vr::TypeStyle&, Rgba8) override {}
  // The two values add up to the type size, so a line built from them is as high as text_size()
  // says.
  vr::FontMetrics metrics(const vr::TypeStyle& s) override { return {0.8f * s.size, 0.2f * s.size}; }
  // Keeps the rectangle alone; radius and colour are dropped, so tests on fills can check geometry
  // only.
  void fill_rect(const tarnel_fe::layout::Rect& r, float, Rgba8) override { fills.push_back(r); }
  void stroke_rect(const tarnel_fe::layout::Rect& r, float radius, float width, Rgba8 c) override {
    strokes.push_back({r, radius, width, c});
  }
  void elevation(const tarnel_fe::layout::Rect&, int, float) override {}
  void disc(float, float, float, Rgba8) override {}
  void ring(float, float, float, float, Rgba8) override {}
  void polyline(std::span<const vr::V2>, bool, float, Rgba8) override {}
  void convex(std::span<const vr::V2>, Rgba8) override {}
  void icon(std::string_view, const tarnel_fe::layout::Rect&, Rgba8, Rgba8) override {}
};

TEST(ThemePalette, SlotsAndShadowListsAsWritten) {
  // Slots count from 1 while the roles array counts from 0, so slot n is roles[n - 1]. Slots 0 and
  // 129 throw, and 128 is the last one.
  EXPECT_TRUE(same(th::LIGHT.slot(1), rgba(0xF5F5F7FF)));
  EXPECT_TRUE(same(th::DARK.slot(1), rgba(0x1C1C1FFF)));
  EXPECT_TRUE(same(th::LIGHT.slot(6), rgba(0x04040524)));
  EXPECT_TRUE(same(th::DARK.slot(6), rgba(0x22222324)));
  EXPECT_TRUE(same(th::LIGHT[th::Role::accent_fill], rgba(0x1660D6FF)));
  EXPECT_TRUE(same(th::DARK[th::Role::accent_fill], rgba(0x2A62D4FF)));
  EXPECT_TRUE(same(th::DARK[th::Role::weak_fill], th::DARK.slot(121)));
  EXPECT_TRUE(same(th::LIGHT.slot(128), rgba(0x000000FF)));
  EXPECT_EQ(th::LIGHT.version, 4u);
  EXPECT_EQ(th::DARK.version, 4u);
  EXPECT_THROW(static_cast<void>(th::LIGHT.slot(0)), std::exception);
  EXPECT_THROW(static_cast<void>(th::LIGHT.slot(129)), std::exception);
  // Stored premultiplied: no channel above its alpha.
  for (const th::Palette* p : {&th::LIGHT, &th::DARK})
    for (const Rgba8 c : p->roles) EXPECT_TRUE(c.r <= c.a && c.g <= c.a && c.b <= c.a);
  // The size is asserted first because the next lines index the list. Entry 0 is the thin ring and
  // entry 1 the cast shadow. A level outside the known ones, such as 0 or 5, gives an empty list
  // and no exception, unlike slot().
  ASSERT_EQ(th::LIGHT.elevation(4).size(), 2u);
  EXPECT_EQ(th::LIGHT.elevation(4)[0].spread, 0.5f);
  EXPECT_EQ(th::DARK.elevation(4)[1].colour.a, 140);
  EXPECT_TRUE(th::LIGHT.elevation(0).empty());
  EXPECT_TRUE(th::LIGHT.elevation(5).empty());
}

TEST(ThemeMix, EndsHalfwayAndTransparency) {
  for (const th::Palette* p : {&th::LIGHT, &th::DARK}) {
    for (std::size_t i = 0; i < th::ROLE_COUNT; ++i) {
      // Pairs each role with one far from it, index 0 with 11 and index 1 with 48, so the ends are
      // checked on unlike colours, translucent ones included.
      const Rgba8 a = p->roles[i], b = p->roles[(i * 37 + 11) % th::ROLE_COUNT];
      // The third argument is the weight of the first colour: 1 gives a and 0 gives b. The
      // comparison is exact, so unpremultiplying and premultiplying again must not lose a step at
      // either end.
      EXPECT_TRUE(same(th::mix(a, b, 1.0f), a)) << "slot " << i + 1;
      EXPECT_TRUE(same(th::mix(a, b, 0.0f), b)) << "slot " << i + 1;
    }
  }
  // Half of 255 is 127.5, which rounds up to 0x80.
  EXPECT_TRUE(same(th::mix(rgba(0xFFFFFFFF), rgba(0x000000FF), 0.5f), rgba(0x808080FF)));
  EXPECT_TRUE(same(th::mix(rgba(0x00000000), rgba(0x00000000), 0.5f), rgba(0x00000000)));
  // With weight 0 the answer is the second colour, but that one has alpha 0, so its leftover
  // channels 0x10, 0x20 and 0x30 are cleared too. Zero alpha comes out as all zeros.
  EXPECT_TRUE(same(th::mix(rgba(0x40404040), rgba(0x10203000), 0.0f), rgba(0x00000000)));
  // Translucent: straight channels blend, then are premultiplied again.
  EXPECT_TRUE(same(th::mix(rgba(0x80000080), rgba(0x00008080), 0.5f), rgba(0x40004080)));
}

TEST(ThemeMix, ChannelsStayInRangeAndNonFiniteTIsZero) {
  const Rgba8 white = rgba(0xFFFFFFFF), black = rgba(0x000000FF), half = rgba(0x40404080);
  struct Case {
    float t;
    Rgba8 want;
  };
  // Finite weights outside 0 to 1 end at the channel limits: 2 gives 2 × 255 = 510, capped at 255.
  // Infinity is not treated as a very large number: it counts as 0 and gives the second colour,
  // though 1e30 gives the first.
  const Case cases[] = {
      {2.0f, white},
      {-1.0f, black},
      {1e30f, white},
      {std::numeric_limits<float>::quiet_NaN(), black},
      {std::numeric_limits<float>::infinity(), black},
      {-std::numeric_limits<float>::infinity(), black},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(th::mix(white, black, c.t), c.want)) << c.t;
  // Alpha past 255 is capped; past 0 below, transparent.
  EXPECT_EQ(th::mix(white, half, 3.0f).a, 255);
  // The weight itself isn't clamped, only the result: alpha is 128 × -3 + 255 × 4 = 636, capped at
  // 255. A weight clamped to 0 would give the same answer here, but not in the next check.
  EXPECT_TRUE(same(th::mix(half, white, -3.0f), rgba(0xFFFFFFFF)));
  // Alpha is 255 × -3 + 128 × 4 = -253, which ends at 0 and makes the colour fully transparent.
  // Clamping the weight to 0 first would have returned half instead.
  EXPECT_TRUE(same(th::mix(white, half, -3.0f), rgba(0x00000000)));
  // Colour and alpha scale together, which keeps the result premultiplied, and each is rounded: 92
  // × 0.4 = 36.8 gives 37, 102 × 0.4 = 40.8 gives 41, 255 × 0.4 gives 102.
  EXPECT_TRUE(same(th::scaled(rgba(0x5C5C66FF), 0.4f), Rgba8{37, 37, 41, 102}));
  EXPECT_TRUE(same(th::scaled(white, 7.0f), white));
  EXPECT_TRUE(same(th::scaled(white, std::numeric_limits<float>::quiet_NaN()), rgba(0x00000000)));
}

TEST(ThemeStyle, ShadowsFromElevationsAndWidgetColours) {
  th::ToolkitStyle light, dark;
  th::style(light, th::LIGHT, false);
  th::style(dark, th::DARK, true);
  // All four optionals are asserted at once because the checks after this dereference them.
  ASSERT_TRUE(light.window_shadow && dark.window_shadow && light.popup_shadow && dark.popup_shadow);
  EXPECT_EQ(*light.window_shadow, (th::ToolkitShadow{0, 16, 40, 0, Rgba8{0, 0, 0, 51}}));
  EXPECT_EQ(*dark.window_shadow, (th::ToolkitShadow{0, 16, 40, 0, Rgba8{0, 0, 0, 140}}));
  EXPECT_EQ(light.popup_shadow->dy, 6);
  EXPECT_EQ(light.popup_shadow->blur, 16);
  EXPECT_EQ(dark.popup_shadow->colour.a, 115);
  // Rings alone give no shadow; the first of two equal blurs wins, a larger later one replaces it.
  const th::Shadow rings[] = {{0, 0, 0, 0.5f, Rgba8{0, 0, 0, 30}}, {0, 0, 0, 1.0f, Rgba8{0, 0, 0, 30}}};
  // toolkit_shadow() looks for the largest blur above zero. Both entries have blur 0, so nothing
  // is chosen and the optional stays empty.
  EXPECT_FALSE(th::toolkit_shadow(rings).has_value());
  const th::Shadow equal[] = {{1, 1, 8, 0, Rgba8{0, 0, 0, 10}}, {2, 2, 8, 0, Rgba8{0, 0, 0, 20}}, {3, 300, 4, 0, {}}};
  // Only a strictly larger blur replaces the current choice: the second 8 ties and loses, and the
  // third entry has blur 4, so its offset of 300 never matters.
  EXPECT_EQ(th::toolkit_shadow(equal)->dx, 1);
  const th::Shadow growing[] = {{1.4f, -300, 8, 999, Rgba8{}}, {0, 0, 300, 0, Rgba8{}}};
  // The second entry wins with blur 300, stored as 255, the largest value the field holds.
  EXPECT_EQ(*th::toolkit_shadow(growing), (th::ToolkitShadow{0, 0, 255, 0, Rgba8{}}));
  // With the first entry alone the other fields show their limits: 1.4 rounds to 1, -300 stops at
  // -128 and the spread of 999 stops at 255. Offsets are signed and blur and spread unsigned, so a
  // plain cast would wrap.
  EXPECT_EQ(*th::toolkit_shadow(std::span(growing).first(1)), (th::ToolkitShadow{1, -128, 8, 255, Rgba8{}}));
  // Widget states and spacing.
  const auto u32 = [](const ImVec4& c) { return ImGui::ColorConvertFloat4ToU32(c); };
  // Compared as packed bytes, since the style keeps colours as floats and an exact float
  // comparison would depend on rounding.
  EXPECT_EQ(u32(light.imgui.Colors[ImGuiCol_WindowBg]), IM_COL32(0xFF, 0xFF, 0xFF, 0xFF));
  EXPECT_EQ(u32(dark.imgui.Colors[ImGuiCol_WindowBg]), IM_COL32(0x2B, 0x2B, 0x30, 0xFF));
  EXPECT_EQ(u32(dark.imgui.Colors[ImGuiCol_Text]), IM_COL32(0xF2, 0xF2, 0xF5, 0xFF));
  EXPECT_EQ(u32(light.imgui.Colors[ImGuiCol_FrameBgHovered]), IM_COL32(0xE4, 0xE4, 0xE9, 0xFF));
  EXPECT_EQ(light.imgui.FrameRounding, 6);
  EXPECT_EQ(light.imgui.WindowRounding, 12);
  EXPECT_EQ(light.imgui.ItemSpacing.x, 8);
  EXPECT_EQ(light.imgui.ItemSpacing.y, 4);
  EXPECT_EQ(light.imgui.WindowPadding.x, 12);
  EXPECT_FLOAT_EQ(light.tooltip_delay, 0.4f);
  EXPECT_EQ(light.text_styles[3], th::TEXT_HEADING);
  EXPECT_TRUE(dark.dark);
}

TEST(ThemeFonts, FamilyOfFaceAndWeight) {
  using F = fonts::Face;
  struct Case {
    F face;
    // Weights go to the nearest of 400, 500, 600 and 700, with a tie going down: 450 gives 400,
    // 650 gives 600, 651 gives 700. Below 400 and above 700 the end weight is used, and the
    // monospace face ignores the weight.
    std::uint16_t weight;
    std::string_view family;
  };
  // A byte past the faces reads as sans.
  const Case cases[] = {
      {F::Sans, 0, "ui-400"},       {F::Sans, 399, "ui-400"},           {F::Sans, 900, "ui-700"},
      {F::Sans, 550, "ui-500"},     {F::Numeric, 450, "num-400"},       {F::Numeric, 650, "num-600"},
      {F::Ident, 651, "ident-700"}, {F::Display, 600, "display-600"},   {F::Mono, 700, "monospace"},
      {F::Mono, 0, "monospace"},    {static_cast<F>(9), 500, "ui-500"}, {static_cast<F>(255), 700, "ui-700"},
      {F::Sans, 65535, "ui-700"},   {F::Display, 400, "display-400"},   {F::Ident, 449, "ident-400"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fonts::family(c.face, c.weight).name, c.family) << int(c.face) << " " << c.weight;
  }
  // Every table entry is what its index says it is.
  for (std::size_t i = 0; i < fonts::TABLE.size(); ++i) EXPECT_EQ(fonts::TABLE[i].index, i);
  // Sans at 24 points or more is laid out in the display face.
  EXPECT_EQ((th::TypeStyle{23.5f, 28, 500, th::Face::Sans}).family().name, "ui-500");
  // The limit of 24 is inclusive and applies to Sans alone: the next line has Numeric at 30 points
  // staying in its own family.
  EXPECT_EQ((th::TypeStyle{24, 28, 500, th::Face::Sans}).family().name, "display-500");
  EXPECT_EQ((th::TypeStyle{30, 36, 500, th::Face::Numeric}).family().name, "num-500");
  const th::RichText rich = th::SANS_13_16_600.rich("Depth");
  EXPECT_EQ(rich.family.name, "ui-600");
  EXPECT_EQ(rich.text, "Depth");
  EXPECT_EQ(rich.line, 16);
}

TEST(ThemeFonts, DefinitionsNameTheBuiltInFontsTheTerminalFacesAndTheirFamilies) {
  const fonts::FontDefinitions defs = fonts::definitions();
  // 18 built in, the terminal's own entry for the built-in monospace data, and the system faces found.
  const std::vector<fonts::FontData> terminal =
      fonts::terminal_faces(fonts::TERMINAL_MONO_FILE, fonts::TERMINAL_SYMBOLS_FILE);
  // The expected count comes from the same two paths that definitions() is checked against, so it
  // holds on machines with and without those system files. It is an assert because families are
  // indexed below.
  ASSERT_EQ(defs.data.size(), 18u + terminal.size());
  ASSERT_EQ(defs.families.size(), 19u);
  for (const fonts::FontData& d : defs.data) {
    EXPECT_GT(d.bytes.size(), 1000u) << d.name;
    // TrueType outlines.
    EXPECT_EQ(d.bytes[0], 0);
    EXPECT_EQ(d.bytes[1], 1);
  }
  const fonts::FontData* display = defs.find("sans-display-600");
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(display->coordinates.size(), 2u);
  EXPECT_EQ(display->coordinates[0].axis, "wght");
  EXPECT_EQ(display->coordinates[0].value, 600);
  EXPECT_EQ(display->coordinates[1].value, 32);
  EXPECT_EQ(defs.find("ident-face-700")->file, "TN-Ident-700.ttf");
  EXPECT_TRUE(defs.find("mono")->coordinates.empty());
  // Family names and font names are separate: "ui-400" is a family made of fonts such as
  // "sans-400", so looking it up as a font gives null.
  EXPECT_EQ(defs.find("ui-400"), nullptr);
  // Each family's fonts exist, in fall-back order.
  for (const fonts::Family& f : defs.families)
    for (const std::string_view name : f.fonts) EXPECT_NE(defs.find(name), nullptr) << name;
  EXPECT_EQ(defs.families[5].family.name, "num-500");
  // A family lists its own face first, then the sans of the same weight, then the symbols; a
  // character is taken from the first face that has it.
  EXPECT_EQ(defs.families[5].fonts, (std::vector<std::string_view>{"numeric-500", "sans-500", "symbols"}));
  EXPECT_EQ(defs.families[17].fonts, (std::vector<std::string_view>{"mono", "sans-400", "symbols"}));
  EXPECT_EQ(defs.families[16].fonts, (std::vector<std::string_view>{"sans-400", "symbols"}));
  EXPECT_EQ(defs.families[18].family, fonts::TERMINAL);
  ASSERT_FALSE(defs.families[18].fonts.empty());
  EXPECT_EQ(defs.families[18].fonts[0], "tn-terminal");
  // Equal pointers, not just equal contents: both entries refer to the one block of built-in data.
  EXPECT_EQ(defs.find("tn-terminal")->bytes.data(), defs.find("mono")->bytes.data());
}

TEST(ThemeFonts, TerminalFacesFollowTheBuiltInOneAndSkipFilesThatCantBeRead) {
  const auto names = [](const std::vector<fonts::FontData>& faces) {
    std::vector<std::string_view> out;
    for (const auto& f : faces) out.push_back(f.name);
    return out;
  };
  EXPECT_EQ(names(fonts::terminal_faces("/nonexistent/mono.ttf", "/nonexistent/symbols.ttf")),
            (std::vector<std::string_view>{"tn-terminal"}));
  // A folder is no font file either.
  const auto from_folder = names(fonts::terminal_faces("/", "/nonexistent/symbols.ttf"));
  EXPECT_EQ(from_folder, (std::vector<std::string_view>{"tn-terminal"}));
  // Opened only to see whether this machine has the file. Without it the block below is skipped
  // and the test still passes.
  const std::ifstream mono{std::string(fonts::TERMINAL_MONO_FILE)};
  if (mono) {
    const auto faces = fonts::terminal_faces(fonts::TERMINAL_MONO_FILE, "/nonexistent/symbols.ttf");
    EXPECT_EQ(names(faces), (std::vector<std::string_view>{"tn-terminal", "tn-terminal-menlo"}));
    EXPECT_GT(faces[1].bytes.size(), 100'000u);
  }
  EXPECT_EQ(fonts::family(th::Face::Terminal, 400), fonts::TERMINAL);
  EXPECT_EQ((th::TypeStyle{12, 16, 400, th::Face::Terminal}).family().name, "tn-terminal");
}

TEST(ThemeGalley, OneLineWrappedAndCached) {
  ThemePainter p;
  const th::Galley one = th::galley(p, "Depth", th::SANS_13_16_400, Rgba8{1, 2, 3, 255});
  // Five letters at 7 make 35. The height is the style's line height of 16, not the 13 that
  // text_size() reported.
  EXPECT_EQ(one.size[0], 35);
  EXPECT_EQ(one.size[1], 16);
  // An unwrapped single line leaves the list of lines empty, so a reader of lines must take empty
  // to mean the whole text.
  EXPECT_TRUE(one.lines.empty());
  // The display rule.
  EXPECT_EQ(th::galley(p, "Big", {24, 30, 600, th::Face::Sans}, {}).style.face, th::Face::Display);
  EXPECT_EQ(th::galley(p, "Big", {23.5f, 30, 600, th::Face::Sans}, {}).style.face, th::Face::Sans);
  // Newlines break; the height counts the lines.
  const th::Galley two = th::galley(p, "ab\ncde", th::SANS_12_15_400, {});
  ASSERT_EQ(two.lines.size(), 2u);
  // The width is that of the widest line, "cde" at 3 × 7, and the height is two lines of 15.
  EXPECT_EQ(two.size[0], 21);
  EXPECT_EQ(two.size[1], 30);
  // Words wrap at the width: 7 a character, 7 a space.
  const th::Galley wrapped = th::galley_wrapped(p, "aaa bbb ccc  dddddddddd", th::SANS_13_16_400, {}, 49);
  ASSERT_EQ(wrapped.lines.size(), 3u);
  // Each line is a half-open pair of offsets, first to second, into the galley's own text, so the
  // text must be kept together with its lines.
  const auto line = [&](std::size_t i) {
    return wrapped.text.substr(wrapped.lines[i].first, wrapped.lines[i].second - wrapped.lines[i].first);
  };
  // Seven characters make exactly 49, so a line that just reaches the limit still fits. The space
  // where the line breaks belongs to neither line, nor do the two after "ccc".
  EXPECT_EQ(line(0), "aaa bbb");
  EXPECT_EQ(line(1), "ccc");
  EXPECT_EQ(line(2), "dddddddddd");
  // A word longer than the limit is kept whole on its own line, so the galley comes out 70 wide
  // though 49 was asked for.
  EXPECT_EQ(wrapped.size[0], 70);
  EXPECT_EQ(wrapped.size[1], 48);
  // A second layout of the same text measures nothing.
  const std::size_t before = p.measured;
  const th::Galley again = th::galley_wrapped(p, "aaa bbb ccc  dddddddddd", th::SANS_13_16_400, {}, 49);
  EXPECT_EQ(p.measured, before);
  EXPECT_EQ(again.lines, wrapped.lines);
  // Painting puts each line a line height lower.
  p.texts.clear();
  wrapped.paint(p, {10, 20});
  ASSERT_EQ(p.texts.size(), 3u);
  EXPECT_EQ(p.texts[2].text, "dddddddddd");
  // The third line starts two line heights of 16 down, and the 13-point text is centred in its
  // line: (16 - 13) / 2 = 1.5.
  EXPECT_FLOAT_EQ(p.texts[2].y, 20 + 32 + 1.5f);
  EXPECT_FLOAT_EQ(p.texts[0].x, 10);
}

TEST(ThemeCaps, SpacedCapitalsPlacedByAnchor) {
  ThemePainter p;
  const th::TypeStyle s{10, 12, 600, th::Face::Sans};
  const tarnel_fe::layout::Rect r = th::caps(p, {th::HAlign::Left, th::VAlign::Top}, "ab", s, {}, {5, 6});
  EXPECT_FLOAT_EQ(r.x0, 5);
  // Two letters of 7 and a single gap of 0.6 between them; no gap follows the last letter, or
  // right-aligned capitals would stop short of their anchor.
  EXPECT_FLOAT_EQ(r.width(), 14.6f);
  EXPECT_FLOAT_EQ(r.height(), 12);
  ASSERT_EQ(p.texts.size(), 2u);
  EXPECT_EQ(p.texts[0].text, "A");
  EXPECT_EQ(p.texts[1].text, "B");
  EXPECT_FLOAT_EQ(p.texts[1].x, 5 + 7 + 0.6f);
  const tarnel_fe::layout::Rect right = th::caps(p, {th::HAlign::Right, th::VAlign::Bottom}, "ab", s, {}, {100, 50});
  EXPECT_FLOAT_EQ(right.x1, 100);
  EXPECT_FLOAT_EQ(right.y1, 50);
  const tarnel_fe::layout::Rect mid = th::caps(p, {th::HAlign::Centre, th::VAlign::Middle}, "ß", s, {}, {100, 50});
  EXPECT_FLOAT_EQ((mid.x0 + mid.x1) / 2, 100);
  // Spacing goes by the characters of the input: "ß" is one character, so its capitals "SS" are
  // drawn in one call with no gap between them.
  EXPECT_EQ(p.texts.back().text, "SS");
  p.texts.clear();
  // Empty text draws nothing but still returns a rectangle of no width at the anchor, so a caller
  // can place things beside it as usual.
  const tarnel_fe::layout::Rect empty = th::caps(p, {th::HAlign::Centre, th::VAlign::Bottom}, "", s, {}, {40, 30});
  EXPECT_TRUE(p.texts.empty());
  EXPECT_EQ(empty.width(), 0);
  EXPECT_FLOAT_EQ(empty.x0, 40);
  EXPECT_FLOAT_EQ(empty.y1, 30);
}

TEST(ThemeElevation, RingsStrokeCastShadowsBlur) {
  ThemePainter p;
  const tarnel_fe::layout::Rect card{100, 100, 300, 200};
  th::paint_elevation(p, card, th::LIGHT.elevation(4), 16);
  ASSERT_EQ(p.strokes.size(), 1u);
  // The stroke is centred on its rectangle, so growing the card by half the width of 0.5 puts the
  // ring from 99.5 to 100, just outside the card's edge.
  EXPECT_FLOAT_EQ(p.strokes[0].rect.x0, 99.75f);
  EXPECT_FLOAT_EQ(p.strokes[0].rect.y1, 200.25f);
  EXPECT_FLOAT_EQ(p.strokes[0].width, 0.5f);
  EXPECT_FLOAT_EQ(p.strokes[0].radius, 16);
  EXPECT_EQ(p.strokes[0].colour.a, 36);
  ASSERT_EQ(p.meshes.size(), 1u);
  // The blurred fill spans the moved rectangle ± 2σ (σ = 20), nearly opaque inside, nearly clear outside.
  const vr::Mesh& m = p.meshes[0];
  // The limits start reversed, so the first vertex sets all four; an empty mesh would leave them
  // reversed and fail the checks below.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  std::uint8_t most = 0, least = 255;
  for (const vr::Vertex& v : m.vertices) {
    x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
    most = std::max(most, v.colour.a), least = std::min(least, v.colour.a);
  }
  EXPECT_NEAR(x0, 100 - 40, 1e-3);
  EXPECT_NEAR(x1, 300 + 40, 1e-3);
  // The vertical limits start from 116 and 216 because the shadow is moved 16 down before the blur
  // spreads it by 40.
  EXPECT_NEAR(y0, 116 - 40, 1e-3);
  EXPECT_NEAR(y1, 216 + 40, 1e-3);
  // The mesh ends 2σ from the edge, where a normal curve is at 97.7 % and 2.3 %. With an alpha of
  // 51, as the light window shadow has, that gives 50 and 1, not the full 51 and 0.
  EXPECT_EQ(most, 50);
  EXPECT_EQ(least, 1);
  for (const std::uint32_t i : m.indices) EXPECT_LT(i, m.vertices.size());
  // No list, nothing; a shadow without blur is a plain fill.
  p = ThemePainter{};
  th::paint_elevation(p, card, {}, 6);
  EXPECT_TRUE(p.meshes.empty() && p.strokes.empty() && p.fills.empty());
  const th::Shadow flat[] = {{0.4f, 2.6f, 0, 1.5f, Rgba8{0, 0, 0, 20}}};
  th::paint_elevation(p, card, flat, 6);
  ASSERT_EQ(p.fills.size(), 1u);
  // The offsets are rounded to whole points and the spread is not: 0.4 becomes 0 and 2.6 becomes
  // 3, so the left edge is 100 + 0 - 1.5 = 98.5 and the top 100 + 3 - 1.5 = 101.5.
  EXPECT_EQ(p.fills[0], (tarnel_fe::layout::Rect{98.5f, 101.5f, 301.5f, 204.5f}));
}

TEST(ThemeToolkit, PreferenceAndSystemAppearance) {
  ImGuiContext* ctx = ImGui::CreateContext();
  std::optional<bool> system_dark;
  // The callback holds a reference to a local variable, so it has to be replaced before this test
  // returns.
  th::set_system_appearance([&] { return system_dark; });
  const auto window_fill = [] { return ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]); };
  th::install(*ctx, th::ThemeChoice::System);
  // No answer reads as light; System follows a change without a new install.
  EXPECT_FALSE(th::dark_now());
  EXPECT_EQ(window_fill(), IM_COL32(0xFF, 0xFF, 0xFF, 0xFF));
  system_dark = true;
  // This call has to come before window_fill(): nothing else runs between the change of answer and
  // the reading of the style, so dark_now() is what applies the new colours.
  EXPECT_TRUE(th::dark_now());
  EXPECT_EQ(window_fill(), IM_COL32(0x2B, 0x2B, 0x30, 0xFF));
  // Dark shows dark on a light system; Light shows light on a dark one.
  system_dark = false;
  th::set_preference(th::ThemeChoice::Dark);
  EXPECT_TRUE(th::dark_now());
  system_dark = true;
  th::set_preference(th::ThemeChoice::Light);
  EXPECT_FALSE(th::dark_now());
  EXPECT_EQ(window_fill(), IM_COL32(0xFF, 0xFF, 0xFF, 0xFF));
  EXPECT_EQ(ImGui::GetStyle().FrameRounding, 6);
  // The fonts are in the atlas: 19 families, the text ones at three sizes, the display ones at two, the
  // terminal's at its one 12 points.
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 14 * 3 + 4 * 2 + 1);
  // The terminal family has one baked size, so every request lands on it. The text families share
  // sizes as well: 12 and 13 get the same font, 14 another, and 90 is served by the font that
  // serves 17.
  EXPECT_EQ(th::baked_font(fonts::TERMINAL, 12), th::baked_font(fonts::TERMINAL, 17));
  EXPECT_NE(th::baked_font(fonts::TERMINAL, 12), th::baked_font(fonts::MONOSPACE, 12));
  EXPECT_NE(th::baked_font(fonts::PROPORTIONAL, 13), nullptr);
  EXPECT_EQ(th::baked_font(fonts::TABLE[0], 12), th::baked_font(fonts::TABLE[0], 13));
  EXPECT_NE(th::baked_font(fonts::TABLE[0], 14), th::baked_font(fonts::TABLE[0], 13));
  EXPECT_EQ(th::baked_font(fonts::TABLE[0], 90), th::baked_font(fonts::TABLE[0], 17));
  EXPECT_EQ(ImGui::GetIO().FontDefault, th::baked_font(fonts::PROPORTIONAL, 13));
  // Drops the callback that refers to system_dark, so that a later test can't call it after the
  // variable is gone.
  th::set_system_appearance({});
  ImGui::DestroyContext(ctx);
  // With its context destroyed the fonts are gone too, and baked_font() answers null where a kept
  // pointer would dangle.
  EXPECT_EQ(th::baked_font(fonts::PROPORTIONAL, 13), nullptr);
}

// No built-in face holds "›" and the window has no system fonts behind them: every baked font draws it as a
// chevron of its own, pointing right, standing above the baseline; characters only the sketch's face holds come
// from it.
TEST(ThemeFonts, EveryBakedFontDrawsTheGuillemetAndFallsBackOnTheSketchsFace) {
  ImGuiContext* ctx = ImGui::CreateContext();
  th::install(*ctx, th::ThemeChoice::Light);
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Gives one byte of coverage per pixel in rows of w bytes, building the atlas first if that
  // hasn't happened yet.
  atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
  ASSERT_NE(pixels, nullptr);
  ASSERT_GT(atlas.Fonts.Size, 0);
  for (const ImFont* font : atlas.Fonts) {
    SCOPED_TRACE(font->GetDebugName());
    // FindGlyph() would hand back the font's fallback glyph for a missing character and hide its
    // absence; this lookup gives null.
    const ImFontGlyph* g = font->FindGlyphNoFallback(0x203A);
    ASSERT_NE(g, nullptr);
    EXPECT_GE(g->AdvanceX, g->X1 - g->X0) << "no overlap of the next character";
    EXPECT_GE(g->Y0, 0.0f);
    // Glyph coordinates run downwards from the top of the line, so the baseline is at Ascent and a
    // smaller Y1 is higher. The extra 1 allows for rounding to pixels.
    EXPECT_LE(g->Y1, font->Ascent + 1) << "above the baseline";
    EXPECT_GT(g->Y1, font->Ascent - 0.4f * font->FontSize) << "near it";
    // Each row's rightmost ink: furthest right about the middle, back left at the top and the bottom.
    const int x0 = int(std::lround(g->U0 * w)), x1 = int(std::lround(g->U1 * w));
    // Texture coordinates are fractions of the atlas, so they are scaled by its size and rounded
    // back to whole pixels.
    const int y0 = int(std::lround(g->V0 * h)), y1 = int(std::lround(g->V1 * h));
    std::vector<int> right;
    for (int y = y0; y < y1; ++y) {
      int r = -1;
      for (int x = x0; x < x1; ++x)
        if (pixels[y * w + x] > 127) r = x - x0;
      // Rows without ink are left out, so front() and back() are the top and bottom rows of the
      // shape itself and not its padding.
      if (r >= 0) right.push_back(r);
    }
    // Three rows are the fewest that have a middle apart from both ends.
    ASSERT_GE(right.size(), 3u);
    const auto most = std::max_element(right.begin(), right.end()) - right.begin();
    // In a chevron pointing left the rightmost ink is at the top and bottom rows, so the tip must
    // be at neither end.
    EXPECT_GT(most, 0);
    EXPECT_LT(most, std::ptrdiff_t(right.size() - 1));
    EXPECT_LT(right.front(), right[std::size_t(most)]);
    EXPECT_LT(right.back(), right[std::size_t(most)]);
  }
  ImFont* body = th::baked_font(fonts::PROPORTIONAL, 13);
  ASSERT_NE(body, nullptr);
  for (const ImWchar c : {ImWchar(0x25CF), ImWchar(0x25C6), ImWchar(0x21BB), ImWchar(0x03BA), ImWchar(0x2693)})
    EXPECT_NE(body->FindGlyphNoFallback(c), nullptr) << std::hex << int(c);
  // The atlas, its pixels and the body font all belong to the context, so this comes after the
  // last use of them.
  ImGui::DestroyContext(ctx);
}

}  // namespace theme_testing
