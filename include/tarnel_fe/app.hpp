// The application object: the window's one state and the order of work in each frame (intake, keys,
// layout, panels and overlays each under its own guard, the queued actions, then the window's title, close
// request and repaint). It draws with the GUI toolkit but knows nothing of the window system: the program's
// shell hands it a `Frame` and carries out what the frame asks of the window.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/app/panels.hpp"
#include "tarnel_fe/chrome/kind.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::app {

// Pointer shapes the toolkit's own cursors lack: an open hand, a closed hand, a not-allowed sign.
enum class Cursor : std::uint8_t { Grab = 0, Grabbing = 1, NotAllowed = 2, Crosshair = 3 };

// What the window system told this frame, and what the frame asks of the window.
struct Frame {
  // In: seconds of the toolkit's input time, the window gained focus, the window was asked to close.
  double time = 0;
  bool focus_gained = false;
  bool close_requested = false;
  // The keyboard and pointer input gathered since the last frame.
  keys::Input input;
  // Items dragged over the window (file path, media type) and the paths of those dropped since the last
  // frame, in drop order (none for an item without a path).
  std::vector<std::pair<std::optional<std::string>, std::string>> hovering;
  std::vector<std::optional<std::string>> dropped;
  // Out: keep the window open after all, a new title, window commands and
  // whether another frame should follow without waiting for input.
  bool cancel_close = false;
  std::optional<std::string> title;
  std::vector<state::action::WindowCommand> window_commands;
  bool repaint = false;
  // Another frame after that many seconds even without input (a tooltip's rest running out).
  std::optional<double> repaint_after;
  // The pointer's shape this frame when a panel asks for one of ours; none leaves it to the toolkit.
  std::optional<Cursor> cursor;
};

// The frame context handed to every panel and overlay.
struct Cx {
  Frame& frame;
  state::AppState& app;
  const layout::Bench& bench;
  const viewport::renderer::Palette& palette;
  // The painter of the root area, clipped to the content rectangle.
  viewport::renderer::Painter& painter;
  bool dark = false;
  bool hovered = false;
  // The window's GPU render state, when it has one.
  const viewport::RenderState* gpu = nullptr;
  chrome::Kind chrome = chrome::Kind::Native;
  // The layers the 3D view paints over its image, in order.
  const viewport::Layer* layers = nullptr;
  std::size_t layer_count = 0;

  // Reports what the pointer is over; a change is queued as Hover and takes effect at the flush.
  void hover(const std::optional<ombric_core::selection::item::Item>& item);
};

using PanelFn = std::function<void(const layout::Rect& area, Cx& cx)>;
using OverlayFn = std::function<void(Cx& cx)>;

// The panels and overlays of the subsystems that draw inside the frame; each empty one draws nothing. The
// canvas shows the front document's drawing sheet and hands any other document to `viewport`.
struct Panels {
  PanelFn viewport, toolbar, header, navigator, card, opbar, status, terminal;
  // In drawing order: notices, key sheet, all tools, command search, settings, drop target, Insert sheet,
  // import sheet, file sheet, application menu.
  std::vector<std::pair<std::string, OverlayFn>> overlays;

  static Panels empty();
};

class TnApp {
 public:
  state::AppState state;
  keys::KeyState keys;
  // What the key router and the claiming widgets share from frame to frame.
  keys::Gui gui;
  std::string title;
  bool pointer_seen = false;
  bool logic_ran = false;
  // Agent calls wait for the window: frames keep coming.
  bool agent_waiting = false;
  // The terminal asks for a frame after that many seconds (its foreground check).
  std::optional<double> terminal_repaint;
  // The count of notices raised when a frame last ended: one raised after the notices drew asks for a frame.
  std::uint64_t notices_raised = 0;
  // The relay bridge asks for a frame after that many seconds.
  std::optional<double> bridge_repaint;
  std::optional<theme::ThemeChoice> theme_applied;
  Panels panels = Panels::empty();
  // The canvas's per-tab view states and the learning record.
  viewport::CanvasMemory canvas_memory;
  // The file panels: the one shown and those waiting.
  panels::Desk file_panels;
  // Lent by the window when it has a GPU render state; empty, the canvas paints in software.
  viewport::RenderState render;

  // The chrome kind the application was launched with, for its whole life.
  chrome::Kind chrome = chrome::Kind::Native;

  // The state with its folders from the environment, the labs switch on, started, for a window of that
  // chrome kind; the keys use the toolkit's clipboard, which a test may replace in `gui.clipboard`.
  static TnApp launch(chrome::Kind kind, state::Seams seams = {});
  // The theme and the process-wide wake hook (`wake` is called from any thread to ask for a frame).
  void install(ImGuiContext& ctx, std::function<void()> wake);
  // The frame's intake.
  void logic(const Frame& frame);
  // One frame inside the toolkit's frame: between its NewFrame and Render.
  void show(Frame& frame);
  // The window title for the front document.
  std::string window_title() const;
};

// The program's seams (design engines, files, the command flow on the feature command engine) and the key
// router's hooks; what they leave empty waits for the subsystems that fill it.
state::Seams program_seams();
keys::Hooks program_hooks();

// The canvas of the front document: the viewport's entry, or a registered viewport panel for 3D tabs.
void canvas(TnApp& app, const layout::Rect& area, Cx& cx);

// Runs one panel or overlay under its guard: a failure is reported as "Drawing the <name> failed: …", the
// toolkit's window and id stacks opened since are closed again, and the frame goes on.
void guarded(state::AppState& state, std::string_view name, const std::function<void()>& draw);

}  // namespace tarnel_fe::app
