// The software-painted scene through ImGui's OpenGL 3 backend into an off-screen framebuffer, compared with a
// stored picture: a lit cube with a picked face and edge, the reference planes and their chips.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ombric_core/selection/item.hpp"
#include "support/gl.hpp"
#include "support/golden.hpp"
#include "support/painter_fixture.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace imgui_picture_test {

namespace vr = tarnel_fe::viewport::renderer;
namespace vs = tarnel_fe::viewport::scene;
namespace sel = ombric_core::selection;
using sel::item::Item;

// The stored picture must have this size too, so a change here needs a new picture.
constexpr std::uint32_t PIC_W = 320, PIC_H = 240;

// The path starts from a source directory fixed at build time, so the test does not depend on the
// directory it is run from.
std::filesystem::path picture_golden() {
  return std::filesystem::path(OMBRIC_SOURCE_DIR) / "tests/golden/viewport_software_cube.png";
}

TEST(SoftwarePicture, CubeThroughTheOpenGl3Backend) {
  const auto& dev = ombric_render::gltest::device();
  // The ImGui backend makes its OpenGL calls in whatever context is current, so this has to come
  // before its initialisation.
  dev.make_current();
  tarnel_fe::model::Model model;
  tarnel_fe::model::Part part;
  part.mesh = tarnel_fe::viewport::painter_testing::cube_mesh({0, 0, 0}, {20, 20, 20});
  part.colour = tarnel_fe::model::PartColour::Second;
  model.parts.push_back(std::move(part));
  auto doc = tarnel_fe::state::document::Document::new_("Cube", std::move(model));
  doc.selection = {Item::Pick{sel::Pick{sel::Pick::Face{ombric_part::feature::FaceRef{0, 1, std::nullopt}}}}};
  doc.hovered = Item::Plane{sel::item::PlaneItem::Standard{ombric_core::form::StandardPlane::Front}};
  const vs::Scene scene = vs::Scene::build(doc.model, true);
  tarnel_fe::viewport::nav::Camera cam;
  cam.target = {10, 10, 10};
  cam.azimuth = 30;
  cam.elevation = 25;
  cam.height = 90;
  // The marks are derived from the document, so the selection and the hovered plane have to be set
  // before this line.
  const vr::Marks marks = vr::Marks::of(doc);

  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Without a file name ImGui neither reads nor writes its settings file, so no saved state can
  // reach the picture.
  io.IniFilename = nullptr;
  // No platform backend runs here to supply the display size, and ImGui needs it before a new
  // frame.
  io.DisplaySize = {float(PIC_W), float(PIC_H)};
  ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));

  const auto target = dev.create_texture({"software picture", PIC_W, PIC_H, 1, ombric_render::gpu::Format::Rgba8Unorm,
                                          ombric_render::gpu::USAGE_RENDER_ATTACHMENT | ombric_render::gpu::USAGE_COPY_SRC});
  {
    const vr::Palette& pal = vr::palette_of(false);
    const auto canvas = vr::premultiplied(pal.canvas);
    ombric_render::gpu::CommandEncoder enc(dev);
    // The pass clears to the canvas colour, with its bytes scaled from 0..255 to 0..1.
    auto pass = enc.begin_pass({"software picture", {target.view(), std::nullopt,
                                                     std::array<double, 4>{canvas.r / 255.0, canvas.g / 255.0,
                                                                           canvas.b / 255.0, 1.0}},
                                std::nullopt});
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    // The background draw list needs no window, so no window frame or padding gets into the
    // picture. The list and the font are fetched after NewFrame, which makes them ready.
    vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 1.0f);
    vr::paint(painter, {0, 0, float(PIC_W), float(PIC_H)}, {cam, scene, doc, marks, pal, false});
    ImGui::Render();
    // The draw data exists only after Render, and it has to be drawn before the pass ends to land
    // in the target texture.
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    pass.end();
  }
  // ImGui draws y down from GL's bottom-left origin, so the read rows come upside down.
  auto got = ombric_render::gltest::read(target);
  // Each row of 320 * 4 = 1280 bytes changes places with its mirror: row 0 with row 239, up to row
  // 119 with row 120. Going past half the height would swap the rows back.
  for (std::uint32_t y = 0; y < PIC_H / 2; ++y)
    std::swap_ranges(got.rgba.begin() + std::ptrdiff_t(y) * PIC_W * 4, got.rgba.begin() + std::ptrdiff_t(y + 1) * PIC_W * 4,
                     got.rgba.begin() + std::ptrdiff_t(PIC_H - 1 - y) * PIC_W * 4);
  // The backend keeps its state in the ImGui context, so it is shut down while that context still
  // exists.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(ctx);

  EXPECT_TRUE(cadkernel::support::matches_golden_picture(picture_golden(), got.width, got.height, got.rgba));
  // The picture is not blank: the picked face's tint and the canvas both show.
  std::size_t canvas_pixels = 0;
  const auto canvas = vr::premultiplied(vr::palette_of(false).canvas);
  for (std::size_t i = 0; i < got.rgba.size(); i += 4)
    canvas_pixels += got.rgba[i] == canvas.r && got.rgba[i + 1] == canvas.g && got.rgba[i + 2] == canvas.b;
  // Of the 320 * 240 = 76800 pixels at least one must have the canvas colour, and at least one
  // must not. Alpha is left out of the count.
  EXPECT_GT(canvas_pixels, 0u);
  EXPECT_LT(canvas_pixels, got.rgba.size() / 4);
}

}  // namespace imgui_picture_test
