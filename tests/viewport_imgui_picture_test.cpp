// The software-painted scene through ImGui's OpenGL 3 backend into an off-screen framebuffer, compared with a
// stored picture: a lit cube with a picked face and edge, the reference planes and their chips.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ombric_core/picture.hpp"
#include "ombric_core/png.hpp"
#include "support/gl.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace imgui_picture_test {

namespace vr = tarnel_fe::viewport::renderer;
namespace vs = tarnel_fe::viewport::scene;
namespace sel = ombric_core::selection;
using sel::item::Item;

constexpr std::uint32_t PIC_W = 320, PIC_H = 240;

tarnel_fe::model::geom::Mesh3 picture_cube() {
  tarnel_fe::model::geom::Mesh3 m;
  const auto c = [](int i) { return vs::F3{(i & 1) ? 20.0f : 0.0f, (i & 2) ? 20.0f : 0.0f, (i & 4) ? 20.0f : 0.0f}; };
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (std::uint32_t s = 0; s < 6; ++s) {
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (int k = 0; k < 4; ++k) m.positions.push_back(c(quads[s][k]));
    m.triangles.push_back({base, base + 1, base + 2});
    m.triangles.push_back({base, base + 2, base + 3});
    m.face_ids.insert(m.face_ids.end(), {s, s});
  }
  return m;
}

std::filesystem::path picture_golden() {
  return std::filesystem::path(OMBRIC_SOURCE_DIR) / "tests/golden/viewport_software_cube.png";
}

TEST(SoftwarePicture, CubeThroughTheOpenGl3Backend) {
  const auto& dev = ombric_render::gltest::device();
  dev.make_current();
  tarnel_fe::model::Model model;
  tarnel_fe::model::Part part;
  part.mesh = picture_cube();
  part.colour = 2;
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
  const vr::Marks marks = vr::Marks::of(doc);

  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {float(PIC_W), float(PIC_H)};
  ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));

  const auto target = dev.create_texture({"software picture", PIC_W, PIC_H, 1, ombric_render::gpu::Format::Rgba8Unorm,
                                          ombric_render::gpu::USAGE_RENDER_ATTACHMENT | ombric_render::gpu::USAGE_COPY_SRC});
  {
    const vr::Palette& pal = vr::palette_of(false);
    const auto canvas = vr::premultiplied(pal.canvas);
    ombric_render::gpu::CommandEncoder enc(dev);
    auto pass = enc.begin_pass({"software picture", {target.view(), std::nullopt,
                                                     std::array<double, 4>{canvas.r / 255.0, canvas.g / 255.0,
                                                                           canvas.b / 255.0, 1.0}},
                                std::nullopt});
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 1.0f);
    vr::paint(painter, {0, 0, float(PIC_W), float(PIC_H)}, {cam, scene, doc, marks, pal, false});
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    pass.end();
  }
  // ImGui draws y down from GL's bottom-left origin, so the read rows come upside down.
  auto got = ombric_render::gltest::read(target);
  for (std::uint32_t y = 0; y < PIC_H / 2; ++y)
    std::swap_ranges(got.rgba.begin() + std::ptrdiff_t(y) * PIC_W * 4, got.rgba.begin() + std::ptrdiff_t(y + 1) * PIC_W * 4,
                     got.rgba.begin() + std::ptrdiff_t(PIC_H - 1 - y) * PIC_W * 4);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(ctx);

  if (std::getenv("OMBRIC_UPDATE_GOLDENS") != nullptr) {
    const auto png = ombric_core::png::encode_rgba(got.width, got.height, got.rgba);
    std::ofstream(picture_golden(), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }
  std::ifstream in(picture_golden(), std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto want = ombric_core::picture::decode(bytes);
  ASSERT_TRUE(want) << picture_golden();
  ASSERT_EQ(want->width, got.width);
  ASSERT_EQ(want->height, got.height);
  // Within 2/255 per channel but for at most 0.5 % of the pixels.
  std::size_t further = 0;
  for (std::size_t i = 0; i < got.rgba.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(got.rgba[i + c]) - int(want->rgba[i + c])));
    further += worst > 2;
  }
  EXPECT_LE(further, got.rgba.size() / 4 / 200);
  // The picture is not blank: the picked face's tint and the canvas both show.
  std::size_t canvas_pixels = 0;
  const auto canvas = vr::premultiplied(vr::palette_of(false).canvas);
  for (std::size_t i = 0; i < got.rgba.size(); i += 4)
    canvas_pixels += got.rgba[i] == canvas.r && got.rgba[i + 1] == canvas.g && got.rgba[i + 2] == canvas.b;
  EXPECT_GT(canvas_pixels, 0u);
  EXPECT_LT(canvas_pixels, got.rgba.size() / 4);
}

}  // namespace imgui_picture_test
