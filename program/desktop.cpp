// The window, the toolkit and the frame loop.
#include "desktop.hpp"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "ombric_part/interface.hpp"

namespace tarnel_fe::main::fonts {
// The interface font's bytes, compiled in from assets/fonts.
std::span<const std::uint8_t> ui_font();
}  // namespace tarnel_fe::main::fonts

namespace tarnel_fe::main {
namespace {

// Latin, Greek, punctuation, arrows, mathematical and technical signs, boxes and shapes, symbols.
const ImWchar UI_GLYPHS[] = {0x0020, 0x00FF, 0x0131, 0x0131, 0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x017E,
                             0x0192, 0x0192, 0x02C6, 0x02DC, 0x0394, 0x03C0, 0x2013, 0x2122, 0x2190, 0x21FF,
                             0x2200, 0x22FF, 0x2300, 0x23FF, 0x2500, 0x25FF, 0x2600, 0x27BF, 0};

// What the window's callbacks gathered since the last frame.
struct Gathered {
  bool focus_gained = false;
  std::uint32_t previous_tab = 0;
  std::uint32_t next_tab = 0;
  bool ctrl = false;
  bool shift = false;
  bool other_key = false;
};
Gathered gathered;

// Until the key router takes the window's key events: ⇧⌘[ and ⇧⌘] (⌘ is Control here) step the tabs.
void on_key(GLFWwindow*, int key, int, int action, int mods) {
  const bool ctrl_shift = (mods & (GLFW_MOD_CONTROL | GLFW_MOD_SHIFT | GLFW_MOD_ALT | GLFW_MOD_SUPER)) ==
                          (GLFW_MOD_CONTROL | GLFW_MOD_SHIFT);
  if (action == GLFW_PRESS || action == GLFW_REPEAT) {
    if (ctrl_shift && key == GLFW_KEY_LEFT_BRACKET) ++gathered.previous_tab;
    if (ctrl_shift && key == GLFW_KEY_RIGHT_BRACKET) ++gathered.next_tab;
  }
  const bool down = action != GLFW_RELEASE;
  if (key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL) gathered.ctrl = down;
  else if (key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT) gathered.shift = down;
  else if (down) gathered.other_key = true;
  if (!gathered.ctrl && !gathered.shift) gathered.other_key = false;
}

void on_focus(GLFWwindow*, int focused) {
  if (focused == GLFW_TRUE) gathered.focus_gained = true;
}

void on_error(int code, const char* text) { std::fprintf(stderr, "ombric: window system error %d: %s\n", code, text); }

std::uint64_t random_seed() {
  std::uint64_t seed = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&seed);
  std::size_t got = 0;
  while (got < sizeof seed) {
    const ssize_t n = getrandom(bytes + got, sizeof seed - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return seed;
}

void window_command(GLFWwindow* window, std::uint8_t command) {
  switch (command) {
    case 0: {
      if (glfwGetWindowMonitor(window) != nullptr) {
        glfwSetWindowMonitor(window, nullptr, 80, 80, 1440, 900, GLFW_DONT_CARE);
      } else if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
      }
      break;
    }
    case 1:
      if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE) glfwRestoreWindow(window);
      else glfwMaximizeWindow(window);
      break;
    case 2: glfwSetWindowShouldClose(window, GLFW_TRUE); break;
    default: break;
  }
}

}  // namespace

void Desktop::draw(GLFWwindow* window, app::Frame& frame) {
  if (minimized) {
    minimized = false;
    glfwIconifyWindow(window);
  }
  app.show(frame);
}

void Desktop::logic(const app::Frame& frame) { app.logic(frame); }

void Desktop::exit() { app.state.keep_recovery(); }

int run() {
  ombric_part::interface::seed_part_ids(random_seed());
  // The inherited environment is scrubbed here once the terminal's shell lands.
  const bool minimized = std::getenv("TNFE_MINIMIZED") != nullptr;

  glfwSetErrorCallback(on_error);
  if (glfwInit() != GLFW_TRUE) {
    std::fprintf(stderr, "ombric: no window system (is DISPLAY set?)\n");
    return 1;
  }
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  if (minimized) {
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
  }
  GLFWwindow* window = glfwCreateWindow(1440, 900, "OMBRIC", nullptr, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "ombric: could not open a window with OpenGL 3.3 through EGL\n");
    glfwTerminate();
    return 1;
  }
  glfwSetWindowSizeLimits(window, 1024, 640, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  // Ours first: the toolkit's backend chains to them.
  glfwSetKeyCallback(window, on_key);
  glfwSetWindowFocusCallback(window, on_focus);

  IMGUI_CHECKVERSION();
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  {
    const auto font = fonts::ui_font();
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    std::snprintf(config.Name, sizeof config.Name, "%s", "Inter-Subset.ttf");
    io.Fonts->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(font.data()), static_cast<int>(font.size()), 15.0f,
                                   &config, UI_GLYPHS);
  }
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 330 core");

  int code = 0;
  {
    Desktop desktop{app::TnApp::launch(), minimized};
    desktop.app.install(*ctx, [] { glfwPostEmptyEvent(); });
    // Frames still to draw before waiting for input: the toolkit settles hover and layout over a second frame.
    int settle = 2;
    bool repaint = false;
    while (true) {
      if (settle > 0) {
        glfwPollEvents();
      } else if (repaint) {
        glfwWaitEventsTimeout(1.0 / 60);
      } else {
        glfwWaitEvents();
        settle = 2;
      }
      if (settle > 0) --settle;
      app::Frame frame;
      frame.time = glfwGetTime();
      frame.focus_gained = gathered.focus_gained;
      frame.close_requested = glfwWindowShouldClose(window) == GLFW_TRUE;
      frame.previous_tab_keys = gathered.previous_tab;
      frame.next_tab_keys = gathered.next_tab;
      frame.modifier_held_alone = (gathered.ctrl || gathered.shift) && !gathered.other_key;
      gathered.focus_gained = false;
      gathered.previous_tab = gathered.next_tab = 0;

      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      ImGui::NewFrame();
      desktop.logic(frame);
      desktop.draw(window, frame);
      ImGui::Render();
      int fw = 0, fh = 0;
      glfwGetFramebufferSize(window, &fw, &fh);
      glViewport(0, 0, fw, fh);
      glClearColor(0.96f, 0.96f, 0.97f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glfwSwapBuffers(window);

      if (frame.title) glfwSetWindowTitle(window, frame.title->c_str());
      for (const std::uint8_t command : frame.window_commands) window_command(window, command);
      if (frame.close_requested) {
        if (!frame.cancel_close) break;
        glfwSetWindowShouldClose(window, GLFW_FALSE);
      }
      // A close asked for by the frame's own window commands is taken up on the next frame.
      repaint = frame.repaint;
      if (glfwWindowShouldClose(window) == GLFW_TRUE) settle = 1;
    }
    desktop.exit();
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext(ctx);
  glfwDestroyWindow(window);
  glfwTerminate();
  return code;
}

}  // namespace tarnel_fe::main
