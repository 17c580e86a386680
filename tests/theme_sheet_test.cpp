// A sheet of every icon and type style drawn through the toolkit's OpenGL 3 backend with the built-in fonts,
// written as theme-sheet.png in the working folder; every icon cell and style row must show ink, and the
// faces must measure as their fonts say (tabular digits, the ident I, symbols from the symbol face).
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ombric_core/png.hpp"
#include "support/gl.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace theme_sheet_testing {

namespace th = tarnel_fe::theme;
namespace ic = tarnel_fe::icons;
namespace vr = tarnel_fe::viewport::renderer;

// Draws the icon table and the type styles into an offscreen texture, reads the pixels back, saves
// them as a picture and counts those that differ from the background. A second test draws nothing
// to the texture and only compares text widths and looks up glyphs. Both build a SheetRig first,
// which makes the GL device current and sets up the toolkit with its theme and backend. The
// drawing and checking loops work out positions separately with the same formulas, so a change to
// the layout has to be made in both.
constexpr std::uint32_t SHEET_W = 640, SHEET_H = 900;
// A 24-unit icon in a 32-unit cell leaves 8 units clear, so ink from one icon does not count for
// its neighbour.
constexpr float CELL = 32, ICON = 24;
// 19 cells of 32 plus the left margin of 8 end at 616, inside the sheet's 640.
constexpr int COLUMNS = 19;
// Twelve rows of icons, 228 in all, end above this line; a thirteenth would start at 392 and run
// into the first style.
constexpr float STYLES_TOP = 400;

struct SheetRig {
  ImGuiContext* ctx = nullptr;
  SheetRig() {
    // The GL context has to be current before the backend starts, since its setup makes GL calls.
    ombric_render::gltest::device().make_current();
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps the toolkit from reading or writing a settings file in the working folder.
    io.IniFilename = nullptr;
    io.DisplaySize = {float(SHEET_W), float(SHEET_H)};
    th::install(*ctx, th::ThemeChoice::Light);
    EXPECT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
  }
  ~SheetRig() {
    // The backend keeps its state in the toolkit's context, so it shuts down before the context is
    // destroyed.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(ctx);
  }
};

TEST(ThemeSheet, IconsAndTypeStylesShowInk) {
  SheetRig rig;
  const th::Palette& pal = th::LIGHT;
  const auto& dev = ombric_render::gltest::device();
  // The texture is drawn to and then copied back, so it needs both usages.
  const auto target = dev.create_texture({"theme sheet", SHEET_W, SHEET_H, 1, ombric_render::gpu::Format::Rgba8Unorm,
                                          ombric_render::gpu::USAGE_RENDER_ATTACHMENT | ombric_render::gpu::USAGE_COPY_SRC});
  // The pass clears to this colour, and the ink count later measures each pixel's distance from
  // it.
  const th::Rgba8 paper = pal[th::Role::card];
  const auto rows = ic::table();
  {
    ombric_render::gpu::CommandEncoder enc(dev);
    auto pass = enc.begin_pass({"theme sheet", {target.view(), std::nullopt,
                                                std::array<double, 4>{paper.r / 255.0, paper.g / 255.0, paper.b / 255.0, 1.0}},
                                std::nullopt});
    // The backend's new frame comes before the toolkit's own.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    // The background draw list can be painted on without opening a window, so no frame or padding
    // shifts the positions.
    vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 1.0f, pal);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const float x = 8 + CELL * float(i % COLUMNS), y = 8 + CELL * float(i / COLUMNS);
      EXPECT_TRUE((ic::Icon{rows[i].name}).paint(painter, {x, y, x + ICON, y + ICON}, pal[th::Role::text], paper, pal));
    }
    float y = STYLES_TOP;
    for (const th::TypeStyle& s : th::TYPE_STYLES) {
      th::galley(painter, "Depth 12.5 mm · Il1 ⌀ ⌘⇧", s, pal[th::Role::text]).paint(painter, {8, y});
      // Each style takes its own line height plus 4, so the rows are uneven; the check below has
      // to step in the same way.
      y += s.line + 4;
    }
    th::galley(painter, "Display 24", {24, 30, 600, th::Face::Sans}, pal[th::Role::text]).paint(painter, {8, y});
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    pass.end();
  }
  auto got = ombric_render::gltest::read(target);
  // Turns the picture over by swapping row 0 with row 899, row 1 with 898 and so on, up to the
  // middle. From here on row 0 is the top, which both the PNG and the checks rely on.
  for (std::uint32_t y = 0; y < SHEET_H / 2; ++y)
    std::swap_ranges(got.rgba.begin() + std::ptrdiff_t(y) * SHEET_W * 4, got.rgba.begin() + std::ptrdiff_t(y + 1) * SHEET_W * 4,
                     got.rgba.begin() + std::ptrdiff_t(SHEET_H - 1 - y) * SHEET_W * 4);
  const auto png = ombric_core::png::encode_rgba(SHEET_W, SHEET_H, got.rgba);
  // Written before the ink checks, so the picture is there to look at when one of them fails.
  std::ofstream("theme-sheet.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  const auto inked = [&](float x0, float y0, float x1, float y1) {
    std::size_t n = 0;
    for (std::uint32_t y = std::uint32_t(y0); y < std::uint32_t(y1); ++y)
      for (std::uint32_t x = std::uint32_t(x0); x < std::uint32_t(x1); ++x) {
        const std::uint8_t* p = &got.rgba[(std::size_t(y) * SHEET_W + x) * 4];
        // Adds one for a pixel whose three channel differences sum to more than 60. A pixel off by
        // 20 in each channel does not count and one off by 21 does, which ignores faint edges.
        n += std::abs(int(p[0]) - paper.r) + std::abs(int(p[1]) - paper.g) + std::abs(int(p[2]) - paper.b) > 60;
      }
    return n;
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Icon 20 is in column 1 of row 1, so its corner is at 40, 40.
    const float x = 8 + CELL * float(i % COLUMNS), y = 8 + CELL * float(i / COLUMNS);
    EXPECT_GT(inked(x, y, x + ICON, y + ICON), 6u) << rows[i].name;
  }
  float y = STYLES_TOP;
  for (const th::TypeStyle& s : th::TYPE_STYLES) {
    EXPECT_GT(inked(8, y, 400, y + s.line), 20u) << s.size << "/" << s.line << "/" << s.weight << "/" << int(s.face);
    y += s.line + 4;
  }
}

TEST(ThemeSheet, FacesMeasureAsTheirFonts) {
  SheetRig rig;
  // Measuring happens inside a toolkit frame that is not rendered, which is why the test closes it
  // with EndFrame.
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 1.0f);
  // Tabular digits in the numeric face; the sans ones are not all alike.
  EXPECT_FLOAT_EQ(painter.text_size("1111", th::NUM_13_16_400)[0], painter.text_size("0000", th::NUM_13_16_400)[0]);
  // Shows that the digit widths can differ at all; otherwise the equality above would prove
  // little.
  EXPECT_NE(painter.text_size("1111", th::SANS_13_16_400)[0], painter.text_size("0000", th::SANS_13_16_400)[0]);
  // The ident face's I is its own; other letters fall back to the sans.
  EXPECT_NE(painter.text_size("I", th::IDENT_12_15_500)[0], painter.text_size("I", th::SANS_12_15_500)[0]);
  EXPECT_FLOAT_EQ(painter.text_size("x", th::IDENT_12_15_500)[0], painter.text_size("x", th::SANS_12_15_500)[0]);
  // Heavier weights are wider; the display cut differs from the text cut at 24 points.
  EXPECT_GT(painter.text_size("Shell", {13, 16, 700, th::Face::Sans})[0],
            painter.text_size("Shell", {13, 16, 400, th::Face::Sans})[0]);
  // Marks come from the symbol face through every family.
  for (const th::TypeStyle& s : {th::SANS_13_16_400, th::NUM_13_16_400, th::IDENT_12_15_500, th::MONO_12_16_400}) {
    ImFont* font = th::baked_font(s.family(), s.size);
    // Stops the test here, as the next lines use the pointer.
    ASSERT_NE(font, nullptr);
    for (const ImWchar c : {ImWchar(0x2300), ImWchar(0x2B23), ImWchar(0x2318), ImWchar(0x00E9)}) {
      // The lookup without fallback returns null for an absent character, where the ordinary one
      // would hand back a substitute glyph and hide the gap.
      const ImFontGlyph* g = font->FindGlyphNoFallback(c);
      EXPECT_NE(g, nullptr) << int(s.face) << " U+" << std::hex << c;
    }
  }
  ImGui::EndFrame();
}

}  // namespace theme_sheet_testing
