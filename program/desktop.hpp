// The program's shell: one GLFW window with an OpenGL 3.3 core context made through EGL, Dear ImGui over it,
// and the application object driven once per frame.
#pragma once

#include "tarnel_fe/app.hpp"

#include <optional>

struct GLFWwindow;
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

// The window with its context current and the toolkit over it.
struct Shell {
  GLFWwindow* window = nullptr;
  ImGuiContext* toolkit = nullptr;
};

// Opens the window (unfocused when minimised) and the toolkit with the interface font; none when the window
// system or OpenGL 3.3 through EGL is missing (said on stderr). Opening again after `close_shell` works.
std::optional<Shell> open_shell(bool minimized);
// The frame's input: what the window's callbacks gathered, the held modifiers and the pointer.
void take_input(Shell& shell, app::Frame& frame);
// One whole frame: the toolkit's frame around the application's logic and drawing, rendered and shown;
// then the title and window commands the frame asked for.
void draw_frame(Shell& shell, Desktop& desktop, app::Frame& frame);
// Closes the toolkit and the window; the window system stays open for the next `open_shell`.
void close_shell(Shell& shell);

// The program: window, toolkit and frame loop; returns the exit code.
int run();

}  // namespace tarnel_fe::main
