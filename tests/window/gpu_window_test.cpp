// The program's window with its render state, under an X server (DISPLAY set; Mesa's llvmpipe without a GPU):
// the Enclosure starter drawn on the GPU against the scene painter's picture of the same view, a face click and a
// box drag through the id texture against the CPU scene, the renderer's GL objects after 20 tabs opened and
// closed, ⌘. and ⌘B stopping and continuing the rebuild of a slow design; the notices and about sheets and the view
// cube's Home tooltip. The pointer moves and the keys are pressed through xdotool, so input takes the window's own
// road.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "desktop.hpp"
#include "tarnel_fe/chrome/licences.hpp"
#include "tarnel_fe/status/tooltip.hpp"
#include "tarnel_fe/viewport/cube.hpp"
#include "ombric_core/png.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/starters.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/terminal.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/datum.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace gpu_window_test {

namespace tmain = tarnel_fe::main;
namespace state = tarnel_fe::state;
namespace ac = tarnel_fe::state::action;
namespace sel = ombric_core::selection;
using sel::item::Item;

// The canvas of the 1440 × 900 window: left of it the navigator, above it the bars, below the tool bar.
constexpr int CANVAS_X0 = 257, CANVAS_Y0 = 72, CANVAS_X1 = 1440, CANVAS_Y1 = 824;
constexpr int WINDOW_W = 1440, WINDOW_H = 900;
constexpr std::size_t ENCLOSURE_TAB = 1;

// Empty documents and application folders, once for the program.
void empty_folders() {
  static const bool made = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "ombric-gpu-window-XXXXXX").string();
    const char* root = mkdtemp(dir.data());
    std::filesystem::create_directories(std::string(root) + "/docs");
    std::filesystem::create_directories(std::string(root) + "/app");
    setenv("TNFE_DOCUMENTS", (std::string(root) + "/docs").c_str(), 1);
    setenv("TNFE_APP_DIR", (std::string(root) + "/app").c_str(), 1);
    return true;
  }();
  (void)made;
}

void xdotool(const std::string& args) {
  const std::string line = "xdotool " + args;
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// RGB rows of the window, top first.
struct Picture {
  std::vector<std::uint8_t> rgb;
  std::array<std::uint8_t, 3> at(int x, int y) const {
    const std::size_t k = (static_cast<std::size_t>(y) * WINDOW_W + static_cast<std::size_t>(x)) * 3;
    return {rgb[k], rgb[k + 1], rgb[k + 2]};
  }
};

// With OMBRIC_WINDOW_DUMP set to a folder, the picture is written there as a PNG file.
void dump(const Picture& p, const std::string& name) {
  const char* folder = std::getenv("OMBRIC_WINDOW_DUMP");
  if (folder == nullptr) return;
  std::vector<std::uint8_t> rgba;
  rgba.reserve(p.rgb.size() / 3 * 4);
  for (std::size_t k = 0; k < p.rgb.size(); k += 3) rgba.insert(rgba.end(), {p.rgb[k], p.rgb[k + 1], p.rgb[k + 2], 255});
  const auto png = ombric_core::png::encode_rgba(WINDOW_W, WINDOW_H, rgba);
  std::FILE* f = std::fopen((std::string(folder) + "/" + name + ".png").c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
}

// The program's window, toolkit and application with the program's own seams, the render state lent or not.
struct ProgramWindow {
  tmain::Shell shell;
  std::optional<tmain::Desktop> desktop;

  explicit ProgramWindow(bool gpu) {
    empty_folders();
    auto opened = tmain::open_shell(false, gpu);
    if (!opened) return;
    shell = std::move(*opened);
    state::Seams seams;
    state::design::install(seams);
    state::files::install(seams);
    state::command::install(seams, state::command::feature_engine());
    desktop.emplace(tmain::Desktop{tarnel_fe::app::TnApp::launch(tarnel_fe::chrome::Kind::InWindow, std::move(seams)),
                                   false});
    desktop->app.install(*shell.toolkit, {});
    desktop->app.render = shell.render_state();
    tmain::install_overlays(desktop->app);
  }
  ~ProgramWindow() {
    if (shell.window == nullptr) return;
    desktop.reset();
    tmain::close_shell(shell);
  }
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  bool open() const { return shell.window != nullptr; }
  state::AppState& app() { return desktop->app.state; }

  // A frame as the program draws it; with a picture, drawn even when it shows nothing new and read back.
  void frame(Picture* picture = nullptr) {
    glfwPollEvents();
    tarnel_fe::app::Frame f;
    tmain::take_input(shell, f);
    if (picture == nullptr) {
      tmain::draw_frame(shell, *desktop, f);
      return;
    }
    tmain::draw_frame(shell, *desktop, f, [&] {
      picture->rgb.assign(static_cast<std::size_t>(WINDOW_W) * WINDOW_H * 3, 0);
      std::vector<std::uint8_t> rows(picture->rgb.size());
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, WINDOW_W, WINDOW_H, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
      const std::size_t row = static_cast<std::size_t>(WINDOW_W) * 3;
      for (int y = 0; y < WINDOW_H; ++y)
        std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>((WINDOW_H - 1 - y) * row), row,
                    picture->rgb.begin() + static_cast<std::ptrdiff_t>(y * row));
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // A frame as the program draws it, with nothing read back; whether it was drawn and shown.
  bool bare_frame() {
    glfwPollEvents();
    tarnel_fe::app::Frame f;
    tmain::take_input(shell, f);
    const std::uint64_t before = shell.frames_shown;
    tmain::draw_frame(shell, *desktop, f);
    return shell.frames_shown != before;
  }
  // Bare frames until two in a row show nothing new; false if that takes more than 120.
  bool bare_frames_rest() {
    int still = 0;
    for (int i = 0; i < 120 && still < 2; ++i) {
      still = bare_frame() ? 0 : still + 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return still == 2;
  }
  // Frames until the front design's engine rests with a shown scene; false after a minute.
  bool settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
      frame();
      if (!state::design::busy(app()) && state::analysis::shown_scene(app()) != nullptr) {
        frames(6);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool show_enclosure() {
    app().run(ac::Action{ac::SelectTab{ENCLOSURE_TAB}});
    app().notices.clear();
    return settle();
  }
  // Moves the pointer to a window point; the window's own origin on the screen is added.
  void pointer(int x, int y) {
    int wx = 0, wy = 0;
    glfwGetWindowPos(shell.window, &wx, &wy);
    xdotool("mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y));
    frames(3);
  }
  std::vector<Item> selection() { return app().front_doc()->selection; }
  // Open on the path asked for, the Enclosure built and shown, the pointer resting on empty canvas.
  ::testing::AssertionResult on_enclosure(bool gpu) {
    if (!open()) return ::testing::AssertionFailure() << "no window";
    if ((shell.gpu != nullptr) != gpu) return ::testing::AssertionFailure() << "render state " << (shell.gpu != nullptr);
    if (!show_enclosure()) return ::testing::AssertionFailure() << "the Enclosure did not settle";
    pointer(CANVAS_X0 + 40, CANVAS_Y1 - 40);
    return ::testing::AssertionSuccess();
  }
};

// What a face item names, without the point the click left on it.
std::optional<std::pair<std::uint64_t, std::uint64_t>> face_of(const Item& item) {
  const auto* p = std::get_if<Item::Pick>(&item.value);
  const auto* f = p != nullptr ? std::get_if<sel::Pick::Face>(&p->pick.value) : nullptr;
  if (f == nullptr) return std::nullopt;
  return std::pair{f->face.feature, f->face.tag};
}

// The design's camera on the canvas, as the frame gives it to the renderer.
ombric_core::camera::Camera canvas_camera(ProgramWindow& w) {
  const auto scene = state::analysis::shown_scene(w.app());
  std::optional<tarnel_fe::viewport::nav::Box3f> box;
  if (const auto b = scene->bbox())
    box = tarnel_fe::viewport::nav::Box3f{{float(b->min.x), float(b->min.y), float(b->min.z)},
                                          {float(b->max.x), float(b->max.y), float(b->max.z)}};
  return tarnel_fe::viewport::gpu::core_camera(w.app().front_doc()->camera, float(CANVAS_X1 - CANVAS_X0),
                                               float(CANVAS_Y1 - CANVAS_Y0), box);
}

// The faces the CPU scene finds along the ray through a window point, nearest first, and the view height.
std::pair<std::vector<ombric_core::scene::Hit>, double> cpu_hits(ProgramWindow& w, double x, double y) {
  const auto scene = state::analysis::shown_scene(w.app());
  const auto camera = canvas_camera(w);
  auto ray = camera.ray(x - CANVAS_X0, y - CANVAS_Y0);
  ray.origin = ray.origin - ray.dir * (10.0 * camera.scene_radius + camera.view_height * 10.0);
  return {scene->hits_along(ray.origin, ray.dir), camera.view_height};
}

// The face the CPU scene finds first along the ray through a window point.
std::optional<std::size_t> cpu_face_at(ProgramWindow& w, double x, double y) {
  const auto hits = cpu_hits(w, x, y).first;
  if (hits.empty()) return std::nullopt;
  return hits.front().face;
}

// Whether the face is hit along the ray through a window point no further than 0.2 % of the view height behind
// the first face hit.
bool cpu_face_level(ProgramWindow& w, double x, double y, std::size_t face) {
  const auto [hits, view_height] = cpu_hits(w, x, y);
  for (const auto& h : hits) {
    if (h.distance > hits.front().distance + 0.002 * view_height) break;
    if (h.face == face) return true;
  }
  return false;
}

// Whether a pixel differs from the canvas's own colour: part of the model.
bool inked(const Picture& p, int x, int y, const std::array<std::uint8_t, 3>& background) {
  const auto c = p.at(x, y);
  int d = 0;
  for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(c[k]) - int(background[k])));
  return d > 12;
}

// The middle of the model's pixels in the canvas, away from the view cube's corner.
std::array<int, 2> model_middle(const Picture& p) {
  const auto background = p.at(CANVAS_X0 + 4, CANVAS_Y1 - 4);
  long sx = 0, sy = 0, n = 0;
  for (int y = CANVAS_Y0; y < CANVAS_Y1; ++y)
    for (int x = CANVAS_X0; x < CANVAS_X1 - 170; ++x)
      if (y > CANVAS_Y0 + 170 && inked(p, x, y, background)) sx += x, sy += y, ++n;
  if (n == 0) return {0, 0};
  return {int(sx / n), int(sy / n)};
}

class GpuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server";
  }
};

TEST_F(GpuWindow, TheWindowLendsARenderStateAndTheEnclosureIsDrawnThroughIt) {
  ProgramWindow w(true);
  ASSERT_TRUE(w.open());
  ASSERT_NE(w.shell.gpu, nullptr) << "the renderer's device joins the window's context";
  ASSERT_TRUE(w.show_enclosure());
  const auto& counts = w.shell.gpu->view.counts;
  EXPECT_GT(counts.frames, 0u) << "the design is drawn by the renderer";
  EXPECT_EQ(counts.builds, 1u);
  // Frames of a still view reuse the uploads and show the image rendered last; a turned view renders again.
  const auto uploads = counts.uploads;
  const auto rendered = counts.frames;
  Picture still;
  w.frames(5);
  w.frame(&still);
  EXPECT_EQ(w.shell.gpu->view.counts.uploads, uploads);
  EXPECT_EQ(w.shell.gpu->view.counts.frames, rendered) << "a still view renders nothing new";
  EXPECT_GT(model_middle(still)[0], CANVAS_X0) << "and still shows the model";
  w.app().front_doc()->camera.orbit(std::nullopt, 2.0f, 0.5f);
  w.frames(2);
  EXPECT_GT(w.shell.gpu->view.counts.frames, rendered) << "a turned view renders";
  EXPECT_EQ(w.shell.gpu->view.counts.uploads, uploads);
}

// Whether two colours lie within `tol` levels in every channel.
bool levels_near(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b, int tol) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(int(a[k]) - int(b[k])) > tol) return false;
  return true;
}

// Outside the view cube's block and the canvas's rim: what both paths paint alike.
bool compared(int x, int y) {
  return x >= CANVAS_X0 + 4 && x < CANVAS_X1 - 4 && y >= CANVAS_Y0 + 4 && y < CANVAS_Y1 - 4 &&
         !(x >= CANVAS_X1 - 170 && y < CANVAS_Y0 + 170);
}

// A frame that would show what the window shows is not drawn again; what the window shows still changes with
// the pointer over a button, an image the renderer changes under the same draw lists, and the window being
// shown again after it was hidden.
TEST_F(GpuWindow, AStillWindowIsNotDrawnAgainUntilWhatItShowsChanges) {
  ProgramWindow w(true);
  ASSERT_TRUE(w.on_enclosure(true));
  ASSERT_TRUE(w.bare_frames_rest());
  EXPECT_FALSE(w.bare_frame());
  // The pointer on the tool bar's first button lights it.
  int wx = 0, wy = 0;
  glfwGetWindowPos(w.shell.window, &wx, &wy);
  const std::uint64_t resting = w.shell.frames_shown;
  xdotool("mousemove " + std::to_string(wx + 20) + " " + std::to_string(wy + 60));
  bool drawn = false;
  for (int i = 0; i < 20 && !drawn; ++i) {
    drawn = w.bare_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(drawn);
  EXPECT_GT(w.shell.frames_shown, resting);
  ASSERT_TRUE(w.bare_frames_rest());
  // An image made on the renderer's device: the same draw lists are drawn again.
  {
    const ombric_render::gpu::Device::Current current(w.shell.gpu->device);
    const auto made = w.shell.gpu->device.create_texture(
        {"still window test", 4, 4, 1, ombric_render::gpu::Format::Rgba8Unorm, ombric_render::gpu::USAGE_TEXTURE_BINDING});
  }
  EXPECT_TRUE(w.bare_frame());
  EXPECT_FALSE(w.bare_frame());
  // Hidden and shown again, the window asks for its picture.
  glfwHideWindow(w.shell.window);
  w.bare_frame();
  glfwShowWindow(w.shell.window);
  bool again = false;
  for (int i = 0; i < 50 && !again; ++i) {
    again = w.bare_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(again);
}

// The renderer's image reaches the canvas unchanged: the window's picture against the image read back from the
// target it rendered into.
TEST_F(GpuWindow, TheCanvasShowsTheRenderersImage) {
  ProgramWindow w(true);
  ASSERT_TRUE(w.on_enclosure(true));
  Picture shown;
  w.frame(&shown);
  std::vector<std::uint8_t> image;
  std::uint32_t iw = 0, ih = 0;
  {
    const ombric_render::gpu::Device::Current current(w.shell.gpu->device);
    const auto& target = *w.shell.gpu->view.target;
    iw = target.width, ih = target.height;
    image = w.shell.gpu->device.read_texture(target.gui_view, 0, 0, iw, ih);
  }
  ASSERT_EQ(iw, std::uint32_t(CANVAS_X1 - CANVAS_X0));
  ASSERT_EQ(ih, std::uint32_t(CANVAS_Y1 - CANVAS_Y0));
  // The datum planes' name chips are painted over the image at each plane's topmost corner: the corners as the
  // frame sizes them, against the scene's box widened by the planes once.
  std::vector<std::array<int, 4>> chips;
  if (const auto* engine = state::design::design_of(w.app(), w.app().front_doc()->id)) {
    const auto b = *state::analysis::shown_scene(w.app())->bbox();
    tarnel_fe::viewport::datum::ModelBox box{float(b.min.x), float(b.min.y), float(b.min.z),
                                             float(b.max.x), float(b.max.y), float(b.max.z)};
    const auto planes = tarnel_fe::viewport::datum::of(engine->part(), box);
    for (const auto& d : planes)
      for (const auto& c : d.corners)
        for (int k = 0; k < 3; ++k) {
          box[k] = std::min(box[k], float(c[k]));
          box[k + 3] = std::max(box[k + 3], float(c[k]));
        }
    const auto camera = canvas_camera(w);
    for (const auto& d : tarnel_fe::viewport::datum::of(engine->part(), box)) {
      std::optional<cadkernel::math::Vec2> top;
      for (const auto& c : d.corners) {
        const auto at = camera.project({c[0], c[1], c[2]});
        if (!top || at.y < top->y) top = at;
      }
      const int x = CANVAS_X0 + int(top->x), y = CANVAS_Y0 + int(top->y);
      chips.push_back({x - 20, y - 40, x + 260, y + 40});
    }
  }
  const auto on_chip = [&](int x, int y) {
    return std::any_of(chips.begin(), chips.end(),
                       [&](const auto& r) { return x >= r[0] && x < r[2] && y >= r[1] && y < r[3]; });
  };
  long count = 0, off = 0;
  for (int y = CANVAS_Y0; y < CANVAS_Y1; ++y) {
    for (int x = CANVAS_X0; x < CANVAS_X1; ++x) {
      if (!compared(x, y) || on_chip(x, y)) continue;
      const std::size_t k = (std::size_t(y - CANVAS_Y0) * iw + std::size_t(x - CANVAS_X0)) * 4;
      ++count;
      if (!levels_near(shown.at(x, y), {image[k], image[k + 1], image[k + 2]}, 2)) ++off;
    }
  }
  // The origin axes' chips and the view row's tips are painted over the image too.
  EXPECT_EQ(chips.size(), 1u) << "the Enclosure's split plane";
  EXPECT_LT(double(off), 0.002 * double(count)) << off << " of " << count << " canvas pixels differ by more than 2 levels";
}

// The shaded colour of a face with world normal n in base colour c (sRGB bytes), lit as both paths light it:
// ambient, key and fill lights, sky, highlight and rim in gamma space, for the camera's angles in degrees.
std::array<std::uint8_t, 3> lit_colour(std::array<double, 3> n, std::array<std::uint8_t, 3> c, double azimuth,
                                       double elevation) {
  const double a = azimuth * M_PI / 180, e = elevation * M_PI / 180;
  const std::array<double, 3> d{std::sin(a) * std::cos(e), -std::cos(a) * std::cos(e), std::sin(e)};
  const std::array<double, 3> r{std::cos(a), std::sin(a), 0}, u{-std::sin(a) * std::sin(e), std::cos(a) * std::sin(e), std::cos(e)};
  const auto dot = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
    return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
  };
  const double x = dot(r, n), y = dot(u, n), z = dot(d, n);
  const double light = 0.56 + 0.44 * std::max(-0.5503028 * x + 0.6003304 * y + 0.5803193 * z, 0.0) +
                       0.08 * std::max(0.7796492 * x - 0.2998651 * y + 0.5497527 * z, 0.0) + 0.06 * n[2];
  const double half = std::pow(std::max(-0.3095 * x + 0.3377 * y + 0.8889 * z, 0.0), 64) * 0.06;
  const double rim = 0.04 * std::pow(1 - std::max(z, 0.0), 4);
  std::array<std::uint8_t, 3> out{};
  for (int k = 0; k < 3; ++k)
    out[k] = static_cast<std::uint8_t>(std::lround(std::clamp(c[k] / 255.0 * light + half + rim, 0.0, 1.0) * 255));
  return out;
}

// The same view through both paths: the model's outline within a pixel, and its shading within a few levels
// away from edges (the renderer's lines and the painter's feathered ones differ in width); the lid's top against
// the lighting worked out here.
TEST_F(GpuWindow, TheGpuPictureMatchesTheScenePaintersOutlineAndShading) {
  Picture on_gpu, painted;
  std::array<int, 2> lid_top{};
  std::array<double, 2> angles{};
  for (int path = 0; path < 2; ++path) {
    ProgramWindow w(path == 0);
    ASSERT_TRUE(w.on_enclosure(path == 0));
    w.frame(path == 0 ? &on_gpu : &painted);
    if (path == 1) continue;
    // A point on the top face, a quarter of the way in from its corner of least x and y.
    const auto box = *state::analysis::shown_scene(w.app())->bbox();
    const auto camera = canvas_camera(w);
    const auto at = camera.project({0.75 * box.min.x + 0.25 * box.max.x, 0.75 * box.min.y + 0.25 * box.max.y, box.max.z});
    lid_top = {CANVAS_X0 + int(at.x), CANVAS_Y0 + int(at.y)};
    angles = {w.app().front_doc()->camera.azimuth, w.app().front_doc()->camera.elevation};
  }
  dump(on_gpu, "gpu");
  dump(painted, "painted");
  const auto background = painted.at(CANVAS_X0 + 4, CANVAS_Y1 - 4);
  ASSERT_EQ(on_gpu.at(CANVAS_X0 + 4, CANVAS_Y1 - 4), background) << "the canvas behind the model";
  const auto mask_near = [&](const Picture& p, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (inked(p, x + dx, y + dy, background)) return true;
    return false;
  };
  // Level within 3 of its neighbours two pixels around in every channel: inside a face, away from lines.
  const auto even = [&](const Picture& p, int x, int y) {
    const auto c = p.at(x, y);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (!inked(p, x + dx, y + dy, background) || !levels_near(p.at(x + dx, y + dy), c, 3)) return false;
    return true;
  };
  long model = 0, misses = 0, compared_faces = 0, off = 0;
  int worst = 0;
  for (int y = CANVAS_Y0; y < CANVAS_Y1; ++y) {
    for (int x = CANVAS_X0; x < CANVAS_X1; ++x) {
      if (!compared(x, y)) continue;
      const bool a = inked(on_gpu, x, y, background), b = inked(painted, x, y, background);
      if (a || b) ++model;
      if ((a && !mask_near(painted, x, y)) || (b && !mask_near(on_gpu, x, y))) ++misses;
      if (!a || !b || !even(on_gpu, x, y) || !even(painted, x, y)) continue;
      ++compared_faces;
      const auto g = on_gpu.at(x, y), q = painted.at(x, y);
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(g[k]) - int(q[k])));
      worst = std::max(worst, d);
      if (d > 3) ++off;
    }
  }
  ASSERT_GT(model, 20000) << "the model shows";
  EXPECT_EQ(misses, 0) << "model pixels with no model pixel of the other picture within 1 px, of " << model;
  EXPECT_GT(compared_faces, model / 2) << "most of the model is face, away from lines";
  EXPECT_LT(double(off), 0.002 * double(compared_faces))
      << off << " of " << compared_faces << " face pixels differ by more than 3 levels (worst " << worst << ")";
  // The lid's top: the starter's lid colour (200, 230, 255) lit from above.
  const auto want = lit_colour({0, 0, 1}, {200, 230, 255}, angles[0], angles[1]);
  for (const Picture* p : {&on_gpu, &painted}) {
    const auto got = p->at(lid_top[0], lid_top[1]);
    EXPECT_TRUE(levels_near(got, want, 2)) << (p == &on_gpu ? "gpu" : "painted") << " (" << int(got[0]) << ", "
                                           << int(got[1]) << ", " << int(got[2]) << ") against (" << int(want[0])
                                           << ", " << int(want[1]) << ", " << int(want[2]) << ")";
  }
}

// A click on the middle of the model selects one face, the same on both paths, and the one the CPU scene finds.
TEST_F(GpuWindow, AFaceClickSelectsTheSameFaceOnBothPaths) {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> faces[2];
  for (int path = 0; path < 2; ++path) {
    ProgramWindow w(path == 0);
    ASSERT_TRUE(w.on_enclosure(path == 0));
    Picture p;
    w.frame(&p);
    const auto at = model_middle(p);
    ASSERT_GT(at[0], CANVAS_X0);
    w.pointer(at[0], at[1]);
    xdotool("click 1");
    for (int i = 0; i < 30 && w.selection().empty(); ++i) w.frame();
    const auto picked = w.selection();
    ASSERT_EQ(picked.size(), 1u) << "path " << path;
    faces[path] = face_of(picked.front());
    ASSERT_TRUE(faces[path].has_value()) << "a face is selected";
    const auto cpu = cpu_face_at(w, at[0] + 0.5, at[1] + 0.5);
    ASSERT_TRUE(cpu.has_value());
    const auto& patch = state::analysis::shown_scene(w.app())->mesh.faces[*cpu];
    ASSERT_TRUE(patch.face.has_value());
    EXPECT_EQ(*faces[path], std::pair(patch.face->feature, patch.face->tag)) << "path " << path;
    // A click on empty canvas clears it.
    w.pointer(CANVAS_X1 - 300, CANVAS_Y1 - 60);
    xdotool("click 1");
    for (int i = 0; i < 30 && !w.selection().empty(); ++i) w.frame();
    EXPECT_TRUE(w.selection().empty()) << "path " << path;
  }
  EXPECT_EQ(faces[0], faces[1]);
}

// A left-to-right box around the whole model selects the faces that show: every face the CPU scene finds first
// along a ray through the middle of one of its triangles, and besides those only faces it finds first, or level
// with the first, somewhere on their triangles: slivers between the middles, and faces meeting the outline
// edge-on, whose pixels there tie in depth with the faces in front.
TEST_F(GpuWindow, ABoxDragSelectsTheFacesTheCpuSceneSees) {
  ProgramWindow w(true);
  ASSERT_TRUE(w.on_enclosure(true));
  const auto scene = state::analysis::shown_scene(w.app());
  const auto camera = canvas_camera(w);
  // The model's box on the canvas, and the faces seen at the middles of their triangles.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  std::map<std::size_t, int> seen;
  for (std::size_t f = 0; f < scene->face_ranges.size(); ++f) {
    const auto r = scene->face_ranges[f];
    for (std::uint32_t c = r.first; c + 2 < r.end && c + 2 < scene->corner_positions.size(); c += 3) {
      cadkernel::math::Vec3 middle{0, 0, 0};
      for (std::uint32_t k = 0; k < 3; ++k) {
        const auto& q = scene->corner_positions[c + k];
        const cadkernel::math::Vec3 m = cadkernel::math::Vec3{q[0], q[1], q[2]} + scene->origin;
        const auto s = camera.project(m);
        x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
        middle = middle + m * (1.0 / 3.0);
      }
      const auto s = camera.project(middle);
      if (cpu_face_at(w, CANVAS_X0 + s.x, CANVAS_Y0 + s.y) == f) ++seen[f];
    }
  }
  ASSERT_FALSE(seen.empty());
  const int bx0 = CANVAS_X0 + int(std::floor(x0)) - 12, by0 = CANVAS_Y0 + int(std::floor(y0)) - 12;
  const int bx1 = CANVAS_X0 + int(std::ceil(x1)) + 12, by1 = CANVAS_Y0 + int(std::ceil(y1)) + 12;
  // Clear of the canvas's rim and of the view cube's block (157 points wide, 168 high).
  ASSERT_TRUE(bx0 > CANVAS_X0 && by0 > CANVAS_Y0 && by1 < CANVAS_Y1 && bx1 < CANVAS_X1 - 157) << "room for the box";
  w.pointer(bx0, by0);
  xdotool("mousedown 1");
  w.frames(3);
  for (int k = 1; k <= 8; ++k) w.pointer(bx0 + (bx1 - bx0) * k / 8, by0 + (by1 - by0) * k / 8);
  xdotool("mouseup 1");
  for (int i = 0; i < 30 && w.selection().empty(); ++i) w.frame();
  std::set<std::pair<std::uint64_t, std::uint64_t>> got, want;
  for (const Item& item : w.selection()) {
    const auto f = face_of(item);
    ASSERT_TRUE(f.has_value()) << "only faces are box-selected";
    got.insert(*f);
  }
  const auto name_of = [&](std::size_t f) {
    const auto& patch = scene->mesh.faces[f];
    return patch.face ? std::optional(std::pair{patch.face->feature, patch.face->tag}) : std::nullopt;
  };
  for (const auto& [f, n] : seen)
    if (const auto name = name_of(f)) want.insert(*name);
  for (const auto& name : want) EXPECT_TRUE(got.contains(name)) << "face " << name.first << ":" << name.second;
  // A face selected beyond those must show somewhere on the triangles of a face of its name (faces of one
  // name in the base and the lid count as one): 10 points spread over each, corners and sides included.
  std::set<std::pair<std::uint64_t, std::uint64_t>> shown;
  for (std::size_t f = 0; f < scene->face_ranges.size(); ++f) {
    const auto name = name_of(f);
    if (!name || !got.contains(*name) || want.contains(*name) || shown.contains(*name)) continue;
    const auto r = scene->face_ranges[f];
    bool shows = false;
    for (std::uint32_t c = r.first; !shows && c + 2 < r.end && c + 2 < scene->corner_positions.size(); c += 3) {
      std::array<cadkernel::math::Vec3, 3> corner;
      for (std::uint32_t k = 0; k < 3; ++k) {
        const auto& q = scene->corner_positions[c + k];
        corner[k] = cadkernel::math::Vec3{q[0], q[1], q[2]} + scene->origin;
      }
      for (int i = 0; i <= 3 && !shows; ++i) {
        for (int j = 0; i + j <= 3 && !shows; ++j) {
          const double a = i / 3.0, b = (i == 3 ? 0.0 : j / double(3 - i)) * (1.0 - a);
          const auto at = camera.project(corner[0] * (1.0 - a - b) + corner[1] * a + corner[2] * b);
          shows = cpu_face_level(w, CANVAS_X0 + at.x, CANVAS_Y0 + at.y, f);
        }
      }
    }
    if (shows) shown.insert(*name);
  }
  for (const auto& name : got)
    EXPECT_TRUE(want.contains(name) || shown.contains(name))
        << "face " << name.first << ":" << name.second << " is selected but hidden";
}

// Twenty tabs opened, drawn and closed leave the renderer's GL objects as they were.
TEST_F(GpuWindow, TwentyTabsOpenedAndClosedReleaseTheirGlObjects) {
  ProgramWindow w(true);
  ASSERT_TRUE(w.on_enclosure(true));
  const auto& device = w.shell.gpu->device;
  const ombric_render::gpu::LiveObjects before = device.live_objects();
  EXPECT_GT(before.buffers, 0);
  const std::size_t tabs = w.app().tabs.size();
  const auto uploads = w.shell.gpu->view.counts.uploads;
  for (int k = 0; k < 20; ++k) {
    state::design::open_part(w.app(), "Enclosure " + std::to_string(k + 2), ombric_part::starters::enclosure());
    ASSERT_TRUE(w.settle()) << "tab " << k;
    w.app().run(ac::Action{ac::CloseTab{w.app().front}});
    w.frames(2);
  }
  ASSERT_EQ(w.app().tabs.size(), tabs);
  ASSERT_TRUE(w.show_enclosure());
  EXPECT_GE(w.shell.gpu->view.counts.uploads, uploads + 20) << "each tab was drawn on the GPU";
  EXPECT_EQ(device.live_objects(), before);
}

// The window's light chrome colour at a point, as it is without a sheet over it.
bool near_rgb(std::array<std::uint8_t, 3> got, std::array<int, 3> want, int slack) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(got[c]) - want[c]) > slack) return false;
  return true;
}

TEST_F(GpuWindow, TheNoticesSheetScrollsToItsEndLayingOutOnlyTheRowsInViewAndDoneTakesItAway) {
  ProgramWindow w(false);
  ASSERT_TRUE(w.open());
  w.frames(3);
  Picture before;
  w.frame(&before);
  // The navigator's fill, undimmed.
  const auto navigator = before.at(128, 450);
  w.app().run(ac::Action{ac::ShowLicences{}});
  w.frames(3);
  Picture open;
  w.frame(&open);
  dump(open, "notices");
  const tarnel_fe::layout::Rect sheet = tarnel_fe::chrome::licences::sheet_rect({0, 0, WINDOW_W, WINDOW_H});
  const auto veiled = open.at(128, 450);
  EXPECT_LT(veiled[0] + veiled[1] + veiled[2] + 30, navigator[0] + navigator[1] + navigator[2]) << "the scrim";
  EXPECT_TRUE(near_rgb(open.at(int(sheet.x0) + 12, int(sheet.y0) + 40), {255, 255, 255}, 3)) << "the card";
  const auto& folded = tarnel_fe::chrome::licences::folded(*w.shell.toolkit);
  const std::size_t in_view = std::size_t((sheet.height() - 100) / 20) + 3;
  EXPECT_LE(folded.rows_laid, in_view);
  EXPECT_EQ(folded.first_row, 0u);
  // The scroll bar's grab dragged past the bottom.
  const int bar_x = int(sheet.x1) - 20 - 5, bar_top = int(sheet.y0) + 48 + 4;
  w.pointer(bar_x, bar_top);
  xdotool("mousedown 1");
  w.frames(3);
  w.pointer(bar_x, WINDOW_H - 2);
  xdotool("mouseup 1");
  w.frames(4);
  Picture end;
  w.frame(&end);
  dump(end, "notices-end");
  EXPECT_EQ(folded.first_row + folded.rows_laid, folded.lines.size());
  EXPECT_LE(folded.rows_laid, in_view);
  // Done, at the foot's right.
  w.pointer(int(sheet.x1) - 20 - 25, int(sheet.y1) - 26);
  xdotool("click 1");
  w.frames(4);
  Picture closed;
  w.frame(&closed);
  EXPECT_FALSE(w.app().ui.licences_sheet);
  EXPECT_TRUE(near_rgb(closed.at(128, 450), {navigator[0], navigator[1], navigator[2]}, 2)) << "no scrim";
}

// The quit request reaches the window system through the program's calls: the loop sees the close.
TEST_F(GpuWindow, TheCloseRequestClosesTheWindow) {
  ProgramWindow w(false);
  ASSERT_TRUE(w.open());
  w.frames(2);
  EXPECT_EQ(glfwWindowShouldClose(w.shell.window), GLFW_FALSE);
  EXPECT_FALSE(w.app().ui.full_screen) << "the state reads the window's own full-screen state each frame";
  w.app().window_commands.push_back(ac::WindowCommand::Close);
  w.frame();
  EXPECT_EQ(glfwWindowShouldClose(w.shell.window), GLFW_TRUE);
}

TEST_F(GpuWindow, TheAboutSheetHoldsItsLinesAndReturnClosesIt) {
  ProgramWindow w(false);
  ASSERT_TRUE(w.open());
  w.frames(3);
  w.app().run(ac::Action{ac::ShowAbout{}});
  w.frames(3);
  Picture open;
  w.frame(&open);
  dump(open, "about");
  const tarnel_fe::layout::Rect sheet = tarnel_fe::chrome::licences::sheet_rect({0, 0, WINDOW_W, WINDOW_H});
  // Down the sheet's left margin: card from its top to a bottom well above the usual one.
  const int x = int(sheet.x0) + 8;
  int bottom = int(sheet.y0) + 20;
  while (bottom < WINDOW_H && near_rgb(open.at(x, bottom), {255, 255, 255}, 3)) ++bottom;
  EXPECT_GT(bottom, int(sheet.y0) + 132 + 16);
  EXPECT_LT(bottom, int(sheet.y0) + 132 + 6 * 16);
  // Ink of the title and the lines.
  int ink = 0;
  for (int y = int(sheet.y0) + 16; y < int(sheet.y0) + 100; ++y)
    for (int xx = int(sheet.x0) + 20; xx < int(sheet.x0) + 400; ++xx) ink += !near_rgb(open.at(xx, y), {255, 255, 255}, 60);
  EXPECT_GT(ink, 200);
  xdotool("key Return");
  w.frames(4);
  EXPECT_FALSE(w.app().ui.about_sheet);
}

TEST_F(GpuWindow, TheCubesHomeButtonShowsItsTooltipAfterTheRestNotAtOnce) {
  ProgramWindow w(false);
  ASSERT_TRUE(w.open());
  w.frames(3);
  const auto& camera = w.app().front_doc()->camera;
  const auto view = tarnel_fe::viewport::cube::CubeView::of(
      {float(CANVAS_X0), float(CANVAS_Y0), float(CANVAS_X1), float(CANVAS_Y1)}, camera.azimuth, camera.elevation);
  const auto home = tarnel_fe::viewport::cube::home_rect(view.box);
  const auto shown = [] {
    ImGuiWindow* tip = ImGui::FindWindowByName("tn-tooltip");
    return tip != nullptr && tip->Active && tip->DrawList->VtxBuffer.Size > 0;
  };
  // The toolkit's clock reads GLFW's: set it before each frame so that frames come 50 ms apart whatever the load
  // (a loaded machine takes longer than the whole rest over one llvmpipe frame). A frame that read the clock
  // later than 50 ms after it was set has moved the toolkit past that: the clock never goes back behind it.
  double clock = glfwGetTime();
  const auto tick = [&] {
    clock = std::max(clock + 0.05, glfwGetTime() + 0.001);
    glfwSetTime(clock);
    w.frame();
  };
  tick();
  int wx = 0, wy = 0;
  glfwGetWindowPos(w.shell.window, &wx, &wy);
  // The pointer stays where the last test left it, maybe on a control whose tip showed: from bare canvas, past
  // the grace in which the next control's tip would show at once.
  xdotool("mousemove " + std::to_string(wx + CANVAS_X0 + 40) + " " + std::to_string(wy + CANVAS_Y1 - 40));
  for (int i = 0; i < 16; ++i) tick();
  const std::uint32_t away = tarnel_fe::status::tooltip::dwell(*w.shell.toolkit).id;
  xdotool("mousemove " + std::to_string(wx + int((home.x0 + home.x1) / 2)) + " " +
          std::to_string(wy + int((home.y0 + home.y1) / 2)));
  // Frames until the move reaches the toolkit and the rest on the button begins, so the first frame below is
  // the one it began in.
  for (int i = 0; i < 40 && tarnel_fe::status::tooltip::dwell(*w.shell.toolkit).id == away; ++i) tick();
  // Frames through the rest, each with the time since it began (the toolkit's clock) and whether a card shows.
  const double start = tarnel_fe::status::tooltip::dwell(*w.shell.toolkit).start;
  ASSERT_NE(tarnel_fe::status::tooltip::dwell(*w.shell.toolkit).id, 0u) << "the home button is rested on";
  ASSERT_NE(tarnel_fe::status::tooltip::dwell(*w.shell.toolkit).id, away) << "the home button is rested on";
  std::vector<std::pair<double, bool>> seen;
  while (ImGui::GetTime() - start < 0.8) {
    seen.emplace_back(ImGui::GetTime() - start, shown());
    tick();
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_LT(seen.front().first, 0.3) << "the first frames come within the rest";
  for (const auto& [at, card] : seen) {
    if (at < 0.39) { EXPECT_FALSE(card) << "shown " << at << " s into the rest"; }
    if (at > 0.45) { EXPECT_TRUE(card) << "not shown " << at << " s into the rest"; }
  }
  Picture tipped;
  w.frame(&tipped);
  dump(tipped, "home-tip");
  EXPECT_TRUE(shown()) << "after the rest";
  // The card lies under the button (the cube is in the window's upper half), in the card's colour.
  int card = 0;
  for (int y = int(home.y1) + 10; y < int(home.y1) + 22; ++y)
    for (int x = int(home.x0) - 10; x < int(home.x1) + 10; ++x) card += near_rgb(tipped.at(x, y), {255, 255, 255}, 3);
  EXPECT_GT(card, 40);
}

// The device's context lost mid-run (destroyed as a lost device loses it): the next frame paints the Enclosure
// with the scene painter, one notice says so, and clicks still select through the CPU scene; closing the window
// after it is clean.
// The longest run of pixels near a colour along a row or down a column of the window's lower part (the dock).
int longest_run(const Picture& p, std::array<int, 3> ink, bool along_rows, int* where = nullptr) {
  int best = 0;
  const int outer = along_rows ? WINDOW_H : WINDOW_W, inner = along_rows ? WINDOW_W : WINDOW_H;
  for (int o = along_rows ? WINDOW_H / 2 : 0; o < outer; ++o) {
    int run = 0;
    for (int i = along_rows ? 0 : WINDOW_H / 2; i < inner; ++i) {
      const auto c = along_rows ? p.at(i, o) : p.at(o, i);
      run = near_rgb(c, ink, 10) ? run + 1 : 0;
      if (run > best) {
        best = run;
        if (where != nullptr) *where = o;
      }
    }
  }
  return best;
}

TEST_F(GpuWindow, TheDockDrawsBoxLinesThatJoinAcrossCellsAndRoundedCornersSquare) {
  ProgramWindow w(false);
  ASSERT_TRUE(w.open());
  // The pointer where an earlier test left it would hover over the half compared below: out of it.
  w.pointer(WINDOW_W / 2, 12);
  w.frames(3);
  auto& app = w.app();
  app.notices.clear();
  app.labs = true;
  app.ui.terminal_open = true;
  app.ui.terminal_side = state::terminal::DockSide::Bottom;
  // A session with no shell behind it: its screen is fed directly.
  tarnel_fe::terminal::Session s;
  s.id = "t1";
  s.design = app.tabs.front().id;
  tarnel_fe::terminal::Live live;
  live.input = std::make_shared<tarnel_fe::terminal::core::Sender>();
  live.events = std::make_shared<tarnel_fe::terminal::Events>();
  live.term = std::make_shared<tarnel_fe::terminal::core::Locked>(24, 80);
  s.live = std::move(live);
  app.terms.sessions.push_back(std::move(s));
  const auto feed = [&](std::string_view bytes) {
    std::vector<tarnel_fe::terminal::core::Event> events;
    const std::lock_guard lock(app.terms.sessions[0].live->term->mutex);
    app.terms.sessions[0].live->term->term.feed(bytes, events);
  };
  w.frames(3);
  // ┌── on the first line, │ under the corner on the next two; no cursor.
  feed("\x1b[?25l\u250C\u2500\u2500\r\n\u2502\r\n\u2502");
  w.frames(2);
  Picture square;
  w.frame(&square);
  dump(square, "dock_box");
  const auto ink = tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::text];
  const std::array<int, 3> fg{ink.r, ink.g, ink.b};
  const int cell = int(app.terms.sessions[0].live->size.cell_width);
  ASSERT_GE(cell, 5);
  // The corner's right arm runs on through two more cells with no gap; its down arm through two lines.
  EXPECT_GE(longest_run(square, fg, true), 2 * cell + cell / 2 - 1);
  EXPECT_GE(longest_run(square, fg, false), 2 * 16 + 8 - 1);
  // ╭ leaves the same pixels as ┌.
  feed("\x1b[H\u256D");
  w.frames(2);
  Picture rounded;
  w.frame(&rounded);
  int differ = 0;
  for (int y = WINDOW_H / 2; y < WINDOW_H; ++y)
    for (int x = 0; x < WINDOW_W; ++x) differ += rounded.at(x, y) != square.at(x, y);
  EXPECT_EQ(differ, 0);
}

TEST_F(GpuWindow, ALostContextFallsBackToTheScenePainterWithOneNotice) {
  ProgramWindow w(true);
  ASSERT_TRUE(w.on_enclosure(true));
  Picture on_gpu;
  w.frame(&on_gpu);
  const auto background = on_gpu.at(CANVAS_X0 + 4, CANVAS_Y1 - 4);
  const auto model_pixels = [&](const Picture& p) {
    long n = 0;
    for (int y = CANVAS_Y0; y < CANVAS_Y1; ++y)
      for (int x = CANVAS_X0; x < CANVAS_X1; ++x)
        if (compared(x, y) && inked(p, x, y, background)) ++n;
    return n;
  };
  const long shown = model_pixels(on_gpu);
  ASSERT_GT(shown, 20000);
  const auto lost_notices = [&] {
    return std::count_if(w.app().notices.begin(), w.app().notices.end(),
                         [](const auto& n) { return n.text.find("lost its GPU context") != std::string::npos; });
  };
  ASSERT_EQ(lost_notices(), 0);
  w.shell.gpu->device.lose_context();
  Picture painted;
  w.frame(&painted);
  w.frames(5);
  w.frame(&painted);
  dump(painted, "lost");
  EXPECT_TRUE(w.shell.gpu->device.lost());
  EXPECT_EQ(w.desktop->app.render.device, nullptr) << "the canvas no longer borrows the render state";
  EXPECT_EQ(lost_notices(), 1) << "one notice";
  EXPECT_EQ(painted.at(CANVAS_X0 + 4, CANVAS_Y1 - 4), background) << "the canvas keeps its colour, not black";
  const long now = model_pixels(painted);
  EXPECT_GT(now, shown * 9 / 10) << "the scene painter shows the model";
  EXPECT_LT(now, shown * 11 / 10);
  // Clicks select through the CPU scene now.
  const auto at = model_middle(painted);
  w.pointer(at[0], at[1]);
  xdotool("click 1");
  for (int i = 0; i < 30 && w.selection().empty(); ++i) w.frame();
  ASSERT_EQ(w.selection().size(), 1u);
  EXPECT_TRUE(face_of(w.selection().front()).has_value());
  w.frames(3);
  EXPECT_EQ(lost_notices(), 1) << "said once";
}

// A plate with `cuts` through-all cuts of `holes` holes each, one cut after the other along its length, not built:
// seconds of rebuild under the sanitizers.
ombric_part::part::Part slow_plate(std::uint64_t cuts, std::uint64_t holes) {
  namespace fk = ombric_part::feature;
  auto part = ombric_part::part::Part::new_();
  const double pitch = 8.0, length = pitch * double(cuts * holes);
  part.add("Plate", fk::FeatureKind::import("plate.step",
                                            {*cadkernel::ops::primitives::make_box({0, 0, -10}, {length, 10, 0})}));
  for (std::uint64_t c = 0; c < cuts; ++c) {
    ombric_sketch::model::Sketch circles;
    for (std::uint64_t h = 0; h < holes; ++h) circles.add_circle(4.0 + pitch * double(c * holes + h), 5, 2);
    const auto sketch = part.add_sketch("", std::move(circles), {});
    const auto& built = part.rebuild();
    fk::FeatureKind::ExtrudeEnds cut;
    cut.sketch = sketch;
    for (const auto& r : built.back().regions) cut.regions.push_back(r.key);
    cut.mode = fk::Mode::Cut;
    cut.forward = fk::Extent::ThroughAll{};
    cut.reverse = true;
    part.add("", std::move(cut));
  }
  return ombric_part::part::Part::from_state(part.state, part.next_id);
}

// ⌘. stops the rebuild of a slow design after the feature it is on, and ⌘B continues it from there: the
// design's first rebuild stopped, continued, stopped again and continued to the end. The keys take the window's
// own road.
TEST_F(GpuWindow, CommandPeriodStopsTheRebuildOfASlowDesign) {
  ProgramWindow w(true);
  ASSERT_TRUE(w.open());
  auto plate = slow_plate(12, 40);
  const std::size_t features = plate.state.features.size();
  const auto id = state::design::open_part(w.app(), "Slow plate", std::move(plate));
  auto* engine = state::design::design_of(w.app(), id);
  ASSERT_NE(engine, nullptr);
  w.pointer(CANVAS_X0 + 40, CANVAS_Y1 - 40);
  const auto until = [&](const auto& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      w.frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  const auto rebuilding = [&] { return engine->rebuild_worker.busy.has_value() && !engine->stopping && !engine->stopped_at; };
  const auto parked = [&] { return !engine->rebuild_worker.busy && !engine->stopping && engine->stopped_at.has_value(); };
  std::size_t stopped = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the rebuild on opening" : "the continued rebuild");
    ASSERT_TRUE(until(rebuilding, 30)) << "the design rebuilds";
    xdotool("key ctrl+period");
    ASSERT_TRUE(until(parked, 120)) << "⌘. stops the rebuild";
    EXPECT_GE(*engine->stopped_at, stopped);
    EXPECT_LT(*engine->stopped_at, features) << "stopped before its end";
    stopped = *engine->stopped_at;
    EXPECT_FALSE(state::design::busy(w.app()));
    EXPECT_FALSE(tarnel_fe::engine::facts::fully_built(engine->part()));
    w.frames(3);
    EXPECT_TRUE(parked()) << "a stopped rebuild stays stopped";
    xdotool("key ctrl+b");
  }
  ASSERT_TRUE(until([&] { return !engine->stopped_at && !state::design::busy(w.app()) &&
                                 tarnel_fe::engine::facts::fully_built(engine->part()); }, 240))
      << "⌘B continues the stopped rebuild to the end";
  EXPECT_EQ(engine->part().results.size(), features);
}

}  // namespace gpu_window_test
