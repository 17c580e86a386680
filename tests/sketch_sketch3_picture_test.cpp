// The 3D sketch's layer painted through ImGui's OpenGL 3 backend into an off-screen picture: lines that run
// from in front of the eye to behind it and back into view show their visible pieces and nothing else.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ombric_core/sketch3_mode.hpp"
#include "ombric_part/part.hpp"
#include "support/gl.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/sketch3.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace sketch_sketch3_picture_test {

namespace vr = tarnel_fe::viewport::renderer;
namespace s3 = tarnel_fe::sketch::sketch3;
using ombric_sketch::plane::Vec3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;

// Draws one frame of the 3D sketch layer into a 400 by 300 texture and checks the pixels against
// geometry worked out separately. The test builds a document with a perspective camera and a
// hand-made sketch session, then sets up ImGui on the device's GL context and runs the layer
// inside a render pass. The view the editor holds after that frame projects sample points of each
// line, and the blue pixels read back are sorted by their distance to those projected pieces.
constexpr std::uint32_t PIC_W = 400, PIC_H = 300;

// Distance in pixels from a point to a segment, not to its endless line, because t is clamped to
// the ends. For (0,0) to (10,0) and the point (13,4), t is 1.3, clamped to 1, which gives 5.
// Coincident ends take t = 0, avoiding a division by zero.
double to_segment(double px, double py, std::pair<double, double> a, std::pair<double, double> b) {
  const double ux = b.first - a.first, uy = b.second - a.second, l2 = ux * ux + uy * uy;
  const double t = l2 > 0 ? std::clamp(((px - a.first) * ux + (py - a.second) * uy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(a.first + t * ux - px, a.second + t * uy - py);
}

TEST(Sketch3Picture, LinesThroughTheEyeShowOnlyTheirVisiblePieces) {
  tarnel_fe::state::AppState app;
  auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_()));
  tarnel_fe::state::design::open_design(app, "Box", engine);
  auto& doc = *app.front_doc();
  doc.camera = tarnel_fe::viewport::nav::Camera{};
  doc.camera.target = {0, 0, 0};
  doc.camera.elevation = 10;
  doc.camera.height = 100;
  doc.camera.orthographic = false;
  const tarnel_fe::layout::Rect rect{0, 0, float(PIC_W), float(PIC_H)};
  const auto camera = tarnel_fe::sketch::canvas::camera(app, rect);
  const Vec3 eye{camera.eye().x, camera.eye().y, camera.eye().z};
  const Vec3 ahead = (Vec3{0, 0, 0} - eye) * (1.0 / (Vec3{0, 0, 0} - eye).length());
  // Two lines: from in front on the left to 60 behind the eye, and from there to in front on the right.
  const Vec3 a{-30, 0, 10}, b = eye - ahead * 60.0 + Vec3{0, 0, 5}, c{30, 0, -10};
  Sketch3 sketch;
  // Both lines use the id pb, so the chain turns at a single shared point behind the eye.
  const auto pa = sketch.add_point(a), pb = sketch.add_point(b), pc = sketch.add_point(c);
  ASSERT_TRUE(sketch.add_entity(Entity3::Line{pa, pb}));
  ASSERT_TRUE(sketch.add_entity(Entity3::Line{pb, pc}));
  auto session = ombric_core::sketch3_mode::Sketch3Session::new_in(ombric_part::feature::LengthUnit::Millimeter);
  ASSERT_TRUE(session.editor.set_sketch(sketch));
  // The session is stored under the document's id and its command armed by hand, in place of
  // opening the mode through the menu.
  app.sketches.three.emplace(doc.id, std::move(session));
  doc.armed = tarnel_fe::state::document::Armed{};
  doc.armed->command = "3D Sketch";

  const auto& dev = ombric_render::gltest::device();
  // The backend's Init makes GL calls and keeps its data in the current ImGui context, so both
  // contexts must be current before it.
  dev.make_current();
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  // No platform backend runs here to supply the size; matching the texture makes one ImGui unit
  // one pixel.
  io.DisplaySize = {float(PIC_W), float(PIC_H)};
  ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
  const auto target = dev.create_texture({"3D sketch picture", PIC_W, PIC_H, 1, ombric_render::gpu::Format::Rgba8Unorm,
                                          ombric_render::gpu::USAGE_RENDER_ATTACHMENT | ombric_render::gpu::USAGE_COPY_SRC});
  std::optional<ombric_sketch::sketch3d::view::View3> view;
  {
    ombric_render::gpu::CommandEncoder enc(dev);
    auto pass = enc.begin_pass(
        {"3D sketch picture", {target.view(), std::nullopt, std::array<double, 4>{1.0, 1.0, 1.0, 1.0}}, std::nullopt});
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 1.0f);
    tarnel_fe::viewport::CanvasInput input;
    tarnel_fe::keys::Input keys;
    tarnel_fe::viewport::CanvasMemory memory;
    tarnel_fe::viewport::Region region{painter, input, keys, memory, vr::palette_of(false), 1.0, 1.0f / 60, nullptr,
                                       std::nullopt, false, {}, {}, {}, {}, nullptr, std::nullopt};
    s3::layer(region, rect, app);
    // Copied after the layer has run, so the expected image uses the view the editor holds for
    // this frame.
    view = s3::session(app)->editor.view;
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    pass.end();
  }
  auto got = ombric_render::gltest::read(target);
  // Reverses the row order so that row 0 is the top, as in ImGui's coordinates: row 0 trades with
  // 299, and 149 with 150.
  for (std::uint32_t y = 0; y < PIC_H / 2; ++y)
    std::swap_ranges(got.rgba.begin() + std::ptrdiff_t(y) * PIC_W * 4, got.rgba.begin() + std::ptrdiff_t(y + 1) * PIC_W * 4,
                     got.rgba.begin() + std::ptrdiff_t(PIC_H - 1 - y) * PIC_W * 4);
  // The backend finds its data through the current context, so it shuts down before that context
  // is destroyed.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(ctx);
  ASSERT_TRUE(view);

  // The true image of each piece: points along it that lie in front of the eye, projected by the view.
  const auto image = [&](Vec3 from, Vec3 to) {
    std::vector<std::pair<double, double>> out;
    for (int k = 0; k <= 400; ++k) {
      const Vec3 p = from + (to - from) * (k / 400.0);
      // Depth changes steadily along a straight line, so once a sample is less than 1 ahead of the
      // eye, the later ones towards the hidden end are too.
      if ((p - eye).dot(ahead) < 1.0) break;
      if (const auto s = view->project(p)) out.push_back(*s);
    }
    return out;
  };
  // Both calls start at the visible end; starting at b would stop at the first sample and return
  // nothing.
  const auto left = image(a, b), right = image(c, b);
  ASSERT_GT(left.size(), 2u);
  ASSERT_GT(right.size(), 2u);
  const auto near_piece = [&](const std::vector<std::pair<double, double>>& piece, double x, double y) {
    for (std::size_t k = 0; k + 1 < piece.size(); ++k)
      if (to_segment(x, y, piece[k], piece[k + 1]) < 4.0) return true;
    return false;
  };
  // The curve's ink (slot 81, blue): every inked pixel lies on one of the two pieces, and both show.
  std::size_t on_left = 0, on_right = 0, stray = 0;
  for (std::uint32_t y = 0; y < PIC_H; ++y) {
    for (std::uint32_t x = 0; x < PIC_W; ++x) {
      const auto* px = &got.rgba[(std::size_t(y) * PIC_W + x) * 4];
      // White fails, since 255 is not above 255 + 60, and so does any grey. A strong blue such as
      // (60, 110, 220) passes, while faint edge pixels blended mostly with white do not.
      if (!(px[2] > px[0] + 60 && px[2] > px[1] + 40)) continue;
      const double cx = x + 0.5, cy = y + 0.5;
      // A pixel near both pieces counts for the left one only.
      if (near_piece(left, cx, cy)) {
        ++on_left;
      } else if (near_piece(right, cx, cy)) {
        ++on_right;
      } else {
        ++stray;
      }
    }
  }
  EXPECT_GT(on_left, 40u);
  EXPECT_GT(on_right, 40u);
  EXPECT_EQ(stray, 0u);
}

}  // namespace sketch_sketch3_picture_test
