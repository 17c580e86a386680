// The program's shell: one GLFW window with an OpenGL 3.3 core context made through EGL, Dear ImGui over it,
// and the application object driven once per frame.
#pragma once

#include "tarnel_fe/app.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ombric_render/gpu.hpp"
#include "tarnel_fe/viewport/asm.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

struct GLFWwindow;
struct GLFWcursor;
struct ImGuiContext;

namespace tarnel_fe::main {

// What the toolkit's shell holds: the application and whether the first frame minimises the window.
struct Desktop {
  app::TnApp app;
  bool minimized = false;

  // The drawing callback: the first frame minimises when asked, then the application's frame.
  void draw(GLFWwindow* window, app::Frame& frame);
  void logic(const app::Frame& frame);
  // Recovery copies of unsaved work before the process ends.
  void exit();
};

// The window's GPU render state: the renderer's device on the window's EGL display, sharing with its context,
// and the viewport's cache of that device.
struct WindowGpu {
  ombric_render::gpu::Device device;
  viewport::gpu::View view;
  viewport::asm_::Cache assembly;
};

// The window with its context current and the toolkit over it, and its render state when one could be made.
struct Shell {
  GLFWwindow* window = nullptr;
  ImGuiContext* toolkit = nullptr;
  std::unique_ptr<WindowGpu> gpu;
  // The pointer shapes the toolkit's cursors lack, by `app::Cursor`.
  std::array<GLFWcursor*, 4> cursors{};
  // What the window shows, flattened as `draw_frame` compares it; and how many frames were drawn and shown.
  std::vector<std::byte> shown;
  std::uint64_t frames_shown = 0;

  // What the window lends the application's canvas; empty without a render state.
  viewport::RenderState render_state() const;
};

// Opens the window (unfocused when minimised) and the toolkit with the interface font; none when the window
// system or OpenGL 3.3 through EGL is missing (said on stderr). With `gpu` the renderer's device joins the
// window's context; standard error says in one line whether the 3D view draws on the GPU or in software, and
// why. Opening again after `close_shell` works.
std::optional<Shell> open_shell(bool minimized, bool gpu = true);
// The frame's input: what the window's callbacks gathered, the held modifiers and the pointer.
void take_input(Shell& shell, app::Frame& frame);
// One whole frame: the toolkit's frame around the application's logic and drawing, rendered and shown;
// then the title and window commands the frame asked for. A frame that would show just what the window shows
// (the same draw lists, framebuffer size and render-device images) is not drawn again, unless the window lost
// its picture or `before_swap` is given. `before_swap` runs with the finished picture in the back buffer.
void draw_frame(Shell& shell, Desktop& desktop, app::Frame& frame, const std::function<void()>& before_swap = {});
// Closes the toolkit and the window; the window system stays open for the next `open_shell`.
void close_shell(Shell& shell);

// The overlays the program fills: the settings slot draws the notices and about sheets while they are open.
void install_overlays(app::TnApp& app);

// The program: window, toolkit and frame loop; returns the exit code.
int run();

}  // namespace tarnel_fe::main
