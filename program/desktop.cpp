// The window, the toolkit and the frame loop.
#include "desktop.hpp"

#define GLFW_INCLUDE_NONE
#define GLFW_EXPOSE_NATIVE_EGL
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <sys/random.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ombric_part/interface.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/keys/trickle.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/alltools.hpp"
#include "tarnel_fe/opbar/paint.hpp"
#include "tarnel_fe/chrome/header.hpp"
#include "tarnel_fe/chrome/import.hpp"
#include "tarnel_fe/chrome/insert.hpp"
#include "tarnel_fe/chrome/keysheet.hpp"
#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/chrome/palette.hpp"
#include "tarnel_fe/chrome/settings.hpp"
#include "tarnel_fe/chrome/sheet.hpp"
#include "tarnel_fe/chrome/licences.hpp"
#include "tarnel_fe/navigator/frame.hpp"
#include "tarnel_fe/chrome/toolbar.hpp"
#include "tarnel_fe/navigator/tree/view.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/bridge/secrets.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/terminal/dock.hpp"
#include "tarnel_fe/terminal/shell.hpp"
#include "tarnel_fe/status/status.hpp"
#include "tarnel_fe/status/toasts.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::main {
namespace {

// What the window's callbacks gathered since the last frame.
struct Gathered {
  bool focus_gained = false;
  keys::Input input;
  std::array<float, 2> pointer{-1, -1};
  bool down = false;
  std::vector<std::optional<std::string>> dropped;
  keys::ButtonTrickle buttons;
  std::optional<std::array<float, 2>> motion;
  // The buttons and place the frame's toolkit is handed, over what its backend polled.
  keys::ButtonTrickle::Step step;
  // Frames still to put on screen whether or not they changed: the window system asked for its picture again
  // (uncovered, restored), or the window took a new size, whose first frame may still be drawn at the old one.
  int damaged = 1;
  // Callbacks run so far: a wait that runs none brought no input.
  std::uint64_t events = 0;
};
Gathered gathered;
// A worker asked for a frame (from its own thread).
std::atomic<bool> woken{false};

// A 16 × 16 pointer image: black inside the shape, a white rim one pixel wide around it.
template <class Inside>
GLFWcursor* drawn_cursor(const Inside& inside, int hot_x, int hot_y) {
  constexpr int N = 16;
  std::array<unsigned char, N * N * 4> pixels{};
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      unsigned char* px = &pixels[static_cast<std::size_t>((y * N + x) * 4)];
      bool rim = false;
      for (int dy = -1; dy <= 1 && !rim; ++dy)
        for (int dx = -1; dx <= 1 && !rim; ++dx) rim = inside(x + dx, y + dy);
      if (inside(x, y)) {
        px[0] = px[1] = px[2] = 0;
        px[3] = 255;
      } else if (rim) {
        px[0] = px[1] = px[2] = px[3] = 255;
      }
    }
  }
  GLFWimage image{N, N, pixels.data()};
  return glfwCreateCursor(&image, hot_x, hot_y);
}

// An open hand (fingers up), a closed hand (knuckles only), a ring crossed by a slash.
std::array<GLFWcursor*, 4> make_cursors() {
  const auto palm = [](int x, int y) { return x >= 4 && x <= 12 && y >= 8 && y <= 14; };
  const auto open = [palm](int x, int y) {
    const bool finger = y >= 2 && y < 8 && (x == 4 || x == 5 || x == 7 || x == 8 || x == 10 || x == 11);
    const bool thumb = x >= 1 && x <= 3 && y >= 9 && y <= 11;
    return palm(x, y) || finger || thumb;
  };
  const auto closed = [palm](int x, int y) {
    const bool knuckles = y >= 6 && y < 8 && x >= 4 && x <= 12;
    return palm(x, y) || knuckles;
  };
  const auto refused = [](int x, int y) {
    const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const bool ring = r >= 4.5f && r <= 6.5f;
    const bool slash = std::abs(dx - dy) <= 1.0f && r <= 6.0f;
    return ring || slash;
  };
  return {drawn_cursor(open, 8, 8), drawn_cursor(closed, 8, 8), drawn_cursor(refused, 8, 8),
          glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR)};
}

void on_key(GLFWwindow*, int key, int, int action, int mods) {
  ++gathered.events;
  const keys::Key k = keys::key_from_glfw(key, mods);
  const keys::Mods m = keys::mods_from_glfw(mods);
  keys::Event event = action == GLFW_RELEASE ? keys::Event::release(k, m) : keys::Event::press(k, m, action == GLFW_REPEAT);
  if (gathered.buttons.pass(event)) gathered.input.events.push_back(std::move(event));
}

void on_char(GLFWwindow*, unsigned int code) {
  ++gathered.events;
  std::string text;
  if (code < 0x80) {
    text += char(code);
  } else if (code < 0x800) {
    text += char(0xC0 | (code >> 6));
    text += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += char(0xE0 | (code >> 12));
    text += char(0x80 | ((code >> 6) & 0x3F));
    text += char(0x80 | (code & 0x3F));
  } else {
    text += char(0xF0 | (code >> 18));
    text += char(0x80 | ((code >> 12) & 0x3F));
    text += char(0x80 | ((code >> 6) & 0x3F));
    text += char(0x80 | (code & 0x3F));
  }
  keys::Event event = keys::Event::typed(std::move(text));
  if (gathered.buttons.pass(event)) gathered.input.events.push_back(std::move(event));
}

// The pointer's place as its motion events came: asking GLFW for the place asks the X server for where the
// pointer is now, which after a slow frame is past the button changes still being handed out.
void on_motion(GLFWwindow*, double x, double y) {
  ++gathered.events;
  gathered.motion = {float(x), float(y)};
}

// The wheel, the pointer entering or leaving and a new size reach the toolkit through its own callbacks, which
// chain to these.
void on_scroll(GLFWwindow*, double, double) { ++gathered.events; }
void on_enter(GLFWwindow*, int) { ++gathered.events; }
void on_size(GLFWwindow*, int, int) {
  ++gathered.events;
  gathered.damaged = 2;
}

void on_button(GLFWwindow* window, int button, int action, int mods) {
  ++gathered.events;
  if (!gathered.motion) {
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    gathered.motion = {float(x), float(y)};
  }
  gathered.buttons.push(button, action == GLFW_PRESS, (*gathered.motion)[0], (*gathered.motion)[1],
                        keys::mods_from_glfw(mods));
}

void on_focus(GLFWwindow*, int focused) {
  ++gathered.events;
  if (focused == GLFW_TRUE) gathered.focus_gained = true;
}

// Files dropped on the window: the platform hands over their paths only.
void on_drop(GLFWwindow*, int count, const char** paths) {
  ++gathered.events;
  for (int i = 0; i < count; ++i) {
    if (paths[i] != nullptr) gathered.dropped.emplace_back(std::string(paths[i]));
  }
}

// The modifiers held now, as GLFW's modifier bits.
int held_bits(GLFWwindow* w) {
  const auto down = [w](int a, int b) { return glfwGetKey(w, a) == GLFW_PRESS || glfwGetKey(w, b) == GLFW_PRESS; };
  return (down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT) ? GLFW_MOD_SHIFT : 0) |
         (down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL) ? GLFW_MOD_CONTROL : 0) |
         (down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT) ? GLFW_MOD_ALT : 0) |
         (down(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER) ? GLFW_MOD_SUPER : 0);
}

void on_refresh(GLFWwindow*) {
  ++gathered.events;
  gathered.damaged = std::max(gathered.damaged, 1);
}

// What a frame shows, flattened so that two frames compare byte for byte: the framebuffer's size and the render
// device's image changes, then each draw list's vertices, indices and commands. Flattened over `shown`, the
// last frame's: compared as it goes, and copied only from the first byte that differs. Whether it differs.
bool flatten_over(std::vector<std::byte>& shown, const ImDrawData& d, int fw, int fh, std::uint64_t images) {
  std::size_t at = 0;
  bool same = true;
  const auto put = [&](const void* p, std::size_t n) {
    if (n == 0) return;
    const auto* b = static_cast<const std::byte*>(p);
    if (same) {
      if (n <= shown.size() - at && std::memcmp(shown.data() + at, b, n) == 0) {
        at += n;
        return;
      }
      same = false;
      shown.resize(at);
    }
    shown.insert(shown.end(), b, b + n);
  };
  const int size[2] = {fw, fh};
  put(size, sizeof size);
  put(&images, sizeof images);
  put(&d.DisplayPos, sizeof d.DisplayPos);
  put(&d.DisplaySize, sizeof d.DisplaySize);
  put(&d.FramebufferScale, sizeof d.FramebufferScale);
  for (int l = 0; l < d.CmdListsCount; ++l) {
    const ImDrawList& list = *d.CmdLists[l];
    const int counts[3] = {list.VtxBuffer.Size, list.IdxBuffer.Size, list.CmdBuffer.Size};
    put(counts, sizeof counts);
    put(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    put(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& c : list.CmdBuffer) {
      put(&c.ClipRect, sizeof c.ClipRect);
      put(&c.TextureId, sizeof c.TextureId);
      const unsigned int place[3] = {c.VtxOffset, c.IdxOffset, c.ElemCount};
      put(place, sizeof place);
      put(&c.UserCallback, sizeof c.UserCallback);
      put(&c.UserCallbackData, sizeof c.UserCallbackData);
    }
  }
  if (same && at != shown.size()) {
    same = false;
    shown.resize(at);
  }
  return !same;
}

void on_error(int code, const char* text) { std::fprintf(stderr, "tarnel-fe: window system error %d: %s\n", code, text); }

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

// The window requests through GLFW: full screen on the primary monitor, back to the opening size when it ends.
platform::WindowCalls glfw_window_calls(GLFWwindow* window) {
  platform::WindowCalls calls;
  calls.fullscreen = [window] { return std::optional<bool>(glfwGetWindowMonitor(window) != nullptr); };
  calls.maximized = [window] { return std::optional<bool>(glfwGetWindowAttrib(window, GLFW_MAXIMIZED) == GLFW_TRUE); };
  calls.set_fullscreen = [window](bool on) {
    if (!on) {
      glfwSetWindowMonitor(window, nullptr, 80, 80, 1440, 900, GLFW_DONT_CARE);
    } else if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
      const GLFWvidmode* mode = glfwGetVideoMode(monitor);
      if (mode != nullptr) glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    }
  };
  calls.set_maximized = [window](bool on) {
    if (on) glfwMaximizeWindow(window);
    else glfwRestoreWindow(window);
  };
  calls.close = [window] { glfwSetWindowShouldClose(window, GLFW_TRUE); };
  return calls;
}

// The renderer's device joined to the window's context, which stays current; none, said once on stderr, when
// the display cannot share a context.
std::unique_ptr<WindowGpu> window_gpu(GLFWwindow* window) {
  auto device = ombric_render::gpu::Device::shared_with(glfwGetEGLDisplay(), glfwGetEGLContext(window));
  if (!device) {
    std::fprintf(stderr, "tarnel-fe: the 3D view is painted in software: %s\n", device.error().c_str());
    return nullptr;
  }
  std::fprintf(stderr, "tarnel-fe: the 3D view is drawn on the GPU (%s)\n", std::string(device->renderer_name()).c_str());
  return std::make_unique<WindowGpu>(WindowGpu{std::move(*device), {}, {}});
}

}  // namespace

viewport::RenderState Shell::render_state() const {
  if (!gpu) return {};
  return {&gpu->device, &gpu->view, &gpu->assembly};
}

void Desktop::draw(GLFWwindow* window, app::Frame& frame) {
  if (minimized) {
    minimized = false;
    glfwIconifyWindow(window);
  }
  app.show(frame);
}

void Desktop::logic(const app::Frame& frame) { app.logic(frame); }

void Desktop::exit() { app.state.keep_recovery(); }

std::optional<Shell> open_shell(bool minimized, bool gpu) {
  glfwSetErrorCallback(on_error);
  if (glfwInit() != GLFW_TRUE) {
    std::fprintf(stderr, "tarnel-fe: no window system (is DISPLAY set?)\n");
    return std::nullopt;
  }
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_FOCUSED, minimized ? GLFW_FALSE : GLFW_TRUE);
  glfwWindowHint(GLFW_FOCUS_ON_SHOW, minimized ? GLFW_FALSE : GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(1440, 900, "OMBRIC", nullptr, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "tarnel-fe: could not open a window with OpenGL 3.3 through EGL\n");
    return std::nullopt;
  }
  glfwSetWindowSizeLimits(window, 1024, 640, GLFW_DONT_CARE, GLFW_DONT_CARE);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  // Ours first: the toolkit's backend chains to them.
  glfwSetKeyCallback(window, on_key);
  glfwSetCharCallback(window, on_char);
  glfwSetWindowFocusCallback(window, on_focus);
  glfwSetMouseButtonCallback(window, on_button);
  glfwSetCursorPosCallback(window, on_motion);
  glfwSetDropCallback(window, on_drop);
  glfwSetWindowRefreshCallback(window, on_refresh);
  glfwSetScrollCallback(window, on_scroll);
  glfwSetCursorEnterCallback(window, on_enter);
  glfwSetFramebufferSizeCallback(window, on_size);
  gathered = {};

  IMGUI_CHECKVERSION();
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The built-in interface fonts, baked at the window's content scale.
  float scale_x = 1, scale_y = 1;
  glfwGetWindowContentScale(window, &scale_x, &scale_y);
  theme::register_fonts(*io.Fonts, std::max(scale_x, scale_y));
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  Shell shell;
  shell.window = window;
  shell.toolkit = ctx;
  shell.cursors = make_cursors();
  if (gpu) {
    shell.gpu = window_gpu(window);
  } else {
    std::fprintf(stderr, "tarnel-fe: the 3D view is painted in software: no render state asked for\n");
  }
  return shell;
}

void take_input(Shell& shell, app::Frame& frame) {
  GLFWwindow* window = shell.window;
  frame.time = glfwGetTime();
  frame.focus_gained = gathered.focus_gained;
  frame.close_requested = glfwWindowShouldClose(window) == GLFW_TRUE;
  frame.input = std::move(gathered.input);
  frame.dropped = std::exchange(gathered.dropped, {});
  frame.input.held = keys::mods_from_glfw(held_bits(window));
  keys::ButtonTrickle::Buttons polled{};
  for (int b = 0; b < keys::ButtonTrickle::kButtons; ++b) {
    polled[static_cast<std::size_t>(b)] = glfwGetMouseButton(window, b) == GLFW_PRESS;
  }
  double x = 0, y = 0;
  glfwGetCursorPos(window, &x, &y);
  gathered.step = gathered.buttons.take(polled, {float(x), float(y)});
  if (gathered.step.at) {
    x = (*gathered.step.at)[0];
    y = (*gathered.step.at)[1];
  }
  // A change handed out late comes with the modifiers held when it happened, not those held now; the keys
  // that waited behind earlier changes follow what this frame's callbacks passed on.
  if (gathered.step.mods) frame.input.held = *gathered.step.mods;
  for (keys::Event& event : gathered.step.events) frame.input.events.push_back(std::move(event));
  gathered.step.events.clear();
  auto& p = frame.input.pointer;
  p.moved = float(x) != gathered.pointer[0] || float(y) != gathered.pointer[1];
  p.x = float(x);
  p.y = float(y);
  p.down = gathered.step.down[GLFW_MOUSE_BUTTON_LEFT] || gathered.step.down[GLFW_MOUSE_BUTTON_RIGHT];
  p.pressed = p.down && !gathered.down;
  p.released = !p.down && gathered.down;
  gathered.input = {};
  gathered.focus_gained = false;
  gathered.pointer = {p.x, p.y};
  gathered.down = p.down;
}

void draw_frame(Shell& shell, Desktop& desktop, app::Frame& frame, const std::function<void()>& before_swap) {
  GLFWwindow* window = shell.window;
  const platform::WindowCalls calls = glfw_window_calls(window);
  desktop.app.state.ui.full_screen = platform::fullscreen(calls);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  {
    // One button change a frame, where it happened (the backend would hand a short click's release to the
    // frame after with the pointer's place then).
    ImGuiIO& io = ImGui::GetIO();
    for (int b = 0; b < keys::ButtonTrickle::kButtons; ++b) io.MouseDown[b] = gathered.step.down[static_cast<std::size_t>(b)];
    if (gathered.step.at) io.MousePos = ImVec2((*gathered.step.at)[0], (*gathered.step.at)[1]);
  }
  ImGui::NewFrame();
  desktop.logic(frame);
  desktop.draw(window, frame);
  ImGui::Render();
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(window, &fw, &fh);
  const bool changed =
      flatten_over(shell.shown, *ImGui::GetDrawData(), fw, fh, shell.gpu ? shell.gpu->device.image_changes() : 0);
  if (gathered.damaged > 0 || before_swap || changed) {
    glViewport(0, 0, fw, fh);
    glClearColor(0.96f, 0.96f, 0.97f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (before_swap) before_swap();
    glfwSwapBuffers(window);
    if (gathered.damaged > 0) --gathered.damaged;
    ++shell.frames_shown;
  }
  if (frame.title) glfwSetWindowTitle(window, frame.title->c_str());
  // The toolkit's backend sets its own cursor at the next frame's start; a panel's shape holds this frame.
  if (frame.cursor) {
    const auto at = static_cast<std::size_t>(*frame.cursor);
    if (at < shell.cursors.size() && shell.cursors[at] != nullptr) glfwSetCursor(window, shell.cursors[at]);
  }
  for (const auto command : frame.window_commands) platform::window(calls, command);
}

// Runs a panel with a painter on the toolkit window it draws in.
void in_own_window(app::Cx& cx, const std::function<void(app::Cx&)>& draw) {
  const theme::Palette& p = cx.dark ? theme::DARK : theme::LIGHT;
  viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, p);
  app::Cx here{cx.frame, cx.app, cx.bench, cx.palette, painter, cx.dark, cx.hovered, cx.gpu, cx.chrome};
  draw(here);
  cx.hovered = here.hovered;
}

void install_overlays(app::TnApp& app) {
  // The toolbar has a window of its own over its strip, so that the full-window tab panel drawn after it
  // does not take its pointer (a window made with NoBringToFrontOnFocus would start behind the root).
  app.panels.toolbar = [&app](const layout::Rect& area, app::Cx& cx) {
    ImGui::SetNextWindowPos({area.x0, area.y0});
    ImGui::SetNextWindowSize({area.width(), area.height()});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("toolbar-strip", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar(2);
    in_own_window(cx, [&](app::Cx& here) { chrome::toolbar::show(*ImGui::GetCurrentContext(), area, here, app.gui); });
    ImGui::End();
  };
  app.panels.header = [&app](const layout::Rect&, app::Cx& cx) {
    in_own_window(cx, [&](app::Cx& here) { chrome::header::show(*ImGui::GetCurrentContext(), here, app.gui); });
  };
  app.panels.opbar = [&app](const layout::Rect& area, app::Cx& cx) {
    in_own_window(cx, [&](app::Cx& here) { opbar::bar::show(*ImGui::GetCurrentContext(), area, here, app.gui); });
  };
  // The navigator: docked, or a rail with its drawer.
  app.panels.navigator = [&app](const layout::Rect& area, app::Cx& cx) {
    in_own_window(cx, [&](app::Cx& here) { navigator::show(*ImGui::GetCurrentContext(), area, here, app.gui); });
  };
  app.panels.status = [&app](const layout::Rect& area, app::Cx& cx) {
    in_own_window(cx, [&](app::Cx& here) { status::status::show(*ImGui::GetCurrentContext(), area, here, app.gui); });
  };
  app.panels.terminal = [&app](const layout::Rect&, app::Cx& cx) {
    in_own_window(cx, [&](app::Cx& here) { terminal::dock::show(here, app.gui); });
  };
  for (auto& [name, draw] : app.panels.overlays) {
    if (name == "notices") draw = [](app::Cx& cx) { status::toasts::show(*ImGui::GetCurrentContext(), cx); };
    if (name == "key sheet") draw = [](app::Cx& cx) { chrome::keysheet::show(*ImGui::GetCurrentContext(), cx); };
    if (name == "sheet") {
      draw = [&app](app::Cx& cx) {
        chrome::sheet::show(*ImGui::GetCurrentContext(), cx, std::exchange(app.file_panels.sheet_enter, false));
      };
    }
    if (name == "settings") {
      draw = [&app](app::Cx& cx) { chrome::settings::show(*ImGui::GetCurrentContext(), cx, &app.gui.input); };
    }
    if (name == "app menu") {
      draw = [&app](app::Cx& cx) { chrome::menus::show_app_menu(*ImGui::GetCurrentContext(), cx, app.gui); };
    }
    if (name == "All tools") {
      draw = [&app](app::Cx& cx) { opbar::alltools::show(*ImGui::GetCurrentContext(), cx, app.gui); };
    }
    if (name == "drop target") draw = [](app::Cx& cx) { chrome::drop::show(*ImGui::GetCurrentContext(), cx); };
    if (name == "Insert sheet") {
      draw = [&app](app::Cx& cx) { chrome::insert::show(*ImGui::GetCurrentContext(), cx, app.gui); };
    }
    if (name == "import sheet") draw = [](app::Cx& cx) { chrome::import::show(*ImGui::GetCurrentContext(), cx); };
    if (name == "command search") {
      draw = [&app](app::Cx& cx) { chrome::palette::show(*ImGui::GetCurrentContext(), cx, app.gui); };
    }
  }
}

void close_shell(Shell& shell) {
  if (shell.gpu) {
    // The view's objects go under the device's context (vertex arrays and framebuffers are not shared).
    {
      const ombric_render::gpu::Device::Current current(shell.gpu->device);
      shell.gpu->view = {};
      shell.gpu->assembly = {};
    }
    shell.gpu.reset();
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  glfwSetCursor(shell.window, nullptr);
  for (GLFWcursor*& c : shell.cursors) {
    if (c != nullptr) glfwDestroyCursor(c);
    c = nullptr;
  }
  ImGui::DestroyContext(shell.toolkit);
  glfwDestroyWindow(shell.window);
  // GLFW stays initialised until the process ends: terminating it terminates the EGL display, which unloads
  // Mesa's driver and leaves a block of it behind that no longer belongs to any loaded library.
  shell = {};
}

int run() {
  // Before any thread runs: the terminal's sessions get only this window's agent variables.
  terminal::shell::scrub_inherited();
  ombric_part::interface::seed_part_ids(random_seed());
  // The relay pairing is kept in the desktop's keyring.
  bridge::secrets::install(bridge::secrets::keyring());
  const bool minimized = std::getenv("TNFE_MINIMIZED") != nullptr;
  auto shell = open_shell(minimized);
  if (!shell) return 1;
  {
    // The program's tabs of part designs run on the design engines; their unsaved work is kept for recovery.
    state::Seams seams = app::program_seams();
    state::asm_::install(seams);
    Desktop desktop{app::TnApp::launch(chrome::Kind::InWindow, std::move(seams)), minimized};
    desktop.app.keys.hooks = app::program_hooks();
    opbar::install(desktop.app.state.seams, desktop.app.keys.hooks);
    install_overlays(desktop.app);
    // The inspector card, right of the canvas; it opens a floating area of its own.
    desktop.app.panels.card = [&app = desktop.app](const layout::Rect&, app::Cx& cx) { props::card(cx, app.gui); };
    // A tab switch, save or quit ends the card's typing first.
    desktop.app.gui.end_typing = [](keys::Gui& gui, bool also_pending) { return props::end_typing(gui, also_pending); };
    desktop.app.state.started_minimised = minimized;
    desktop.app.render = shell->render_state();
    desktop.app.install(*shell->toolkit, [] {
      woken.store(true);
      glfwPostEmptyEvent();
    });
    app::Pace pace;
    // The callbacks counted when the loop last looked: those run since, in a wait or in a frame, were input.
    std::uint64_t seen = 0;
    while (true) {
      const app::Pace::Next next = pace.next();
      if (next.wait == app::Pace::Wait::None) glfwPollEvents();
      else if (next.wait == app::Pace::Wait::Timed) glfwWaitEventsTimeout(next.seconds);
      else glfwWaitEvents();
      const bool woke = woken.exchange(false);
      pace.woke(std::exchange(seen, gathered.events) != gathered.events || woke);
      app::Frame frame;
      take_input(*shell, frame);
      draw_frame(*shell, desktop, frame);
      if (frame.close_requested) {
        if (!frame.cancel_close) break;
        glfwSetWindowShouldClose(shell->window, GLFW_FALSE);
      }
      pace.drew(frame.repaint, frame.repaint_after);
      // Button changes still waiting are handed out a frame each without waiting for input.
      if (gathered.buttons.pending()) pace.at_least(1);
      // As are frames still to put on screen after a new size.
      if (gathered.damaged > 0) pace.at_least(1);
      // A close the frame's own window commands asked for is taken up on the next frame.
      if (glfwWindowShouldClose(shell->window) == GLFW_TRUE) pace.at_least(1);
    }
    desktop.exit();
  }
  tarnel_fe::platform::agent::stop();
  close_shell(*shell);
  return 0;
}

}  // namespace tarnel_fe::main
