// The program's shell: one GLFW window with an OpenGL 3.3 core context made through EGL, Dear ImGui over it,
// and the application object driven once per frame.
#pragma once

#include "tarnel_fe/app.hpp"

struct GLFWwindow;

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

// The program: window, toolkit and frame loop; returns the exit code.
int run();

}  // namespace tarnel_fe::main
