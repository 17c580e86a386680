// The central canvas: the per-tab view state, the free area every fit keeps clear, the first-use learning
// record, the 3D frame and the canvas entry that picks the drawing sheet or the 3D view.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/viewport/asm.hpp"
#include "tarnel_fe/viewport/clicks.hpp"
#include "tarnel_fe/viewport/cube.hpp"
#include "tarnel_fe/viewport/dims.hpp"
#include "tarnel_fe/viewport/drags.hpp"
#include "tarnel_fe/viewport/furniture.hpp"
#include "tarnel_fe/viewport/menu.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/painter.hpp"
#include "tarnel_fe/viewport/pointer.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::viewport {

// Points: the top-right block of the view cube and view row, and the width the card hides on the right.
struct FreeArea {
  float block_width = 0.0f;
  float block_height = 0.0f;
  float hidden_width = 0.0f;
  friend bool operator==(const FreeArea&, const FreeArea&) = default;
};

// The window's right-hand region that holds the inspector card: its edges and the card kind.
struct CardRegion {
  float left = 0.0f;
  float right = 0.0f;
  std::uint8_t kind = 0;
};

FreeArea free_area(const layout::Rect& canvas, const std::optional<CardRegion>& card);
nav::Reserved reserved_of(const FreeArea& area);

namespace start {

// How far a new user has got with moving around: practice seconds of orbit (0), pan (1) and zoom (2), and
// whether the device last seen was a mouse.
struct Learning {
  std::array<float, 3> practice{};
  bool mouse = false;
  friend bool operator==(const Learning&, const Learning&) = default;
};

}  // namespace start

// A box drag that ended, for box selection.
struct ReleasedBox {
  std::array<float, 2> from{};
  std::array<float, 2> to{};
  bool alt = false;
  keys::Mods mods;
  bool left_to_right = true;
};

struct InsertSent {
  std::array<float, 2> at{};
  std::array<double, 3> dir{};
};

// What the central canvas remembers of one tab between frames.
struct ViewState {
  // Scene cache, with the design engine's scene it was made for.
  std::shared_ptr<const scene::Scene> scene;
  std::shared_ptr<const ombric_core::scene::Scene> core_scene;
  // The design's bodies as the model a software-painted design scene was built from (their kinds by colour).
  std::shared_ptr<const model::Model> scene_model;
  // The tab's model, the design's scene painted in software, or planes about the design drawn on the GPU.
  enum class Source : std::uint8_t { Model = 0, Design = 1, Framing = 2 };
  Source scene_source = Source::Model;
  // Fitting memory.
  bool user_moved = false;
  std::optional<std::array<float, 2>> size;
  bool content_present = false;
  enum class Planes : std::uint8_t { Unknown = 0, Hidden = 1, Shown = 2 };
  Planes planes_shown = Planes::Unknown;
  double last_move = -1.0;
  // Gesture memory.
  Gesture gesture = Gesture::None;
  std::array<float, 2> press{};
  // The markup stroke being drawn: its window points.
  std::vector<std::array<float, 2>> stroke;
  OrbitMemory orbit;
  std::optional<ReleasedBox> released_box;
  // The value a handle drag started from; the pointer was over a handle or dragging it last frame.
  double gesture_value = 0.0;
  bool handle_hot = false;
  // The value arrow's, angle chip's, hole's and placed part's drag memory.
  drags::Memory drags;
  // View memory.
  std::optional<nav::Flight> flight;
  std::vector<nav::Camera> history;
  // The view cube's memory and the view row's Display style menu.
  cube::CubeState cube;
  furniture::DisplayMenu display;
  // The lost pill showed last frame.
  bool lost_shown = false;
  // The tab was in sketch mode last frame, with the camera from before it.
  bool was_sketching = false;
  std::optional<nav::Camera> before_sketch;
  bool moved_in_sketch = false;
  // The camera from before a preview grew out of view, with the generation it belongs to; the preview seen
  // last frame and the number of datum planes.
  std::optional<nav::Camera> before_preview;
  std::uint64_t preview_generation = 0;
  std::shared_ptr<const void> last_preview;
  std::size_t datum_count = 0;
  // The design's shown bounds were valid last frame.
  bool bounds_valid = false;
  // A click waiting for its pick, and the open canvas menu.
  std::optional<PendingPress> pending;
  std::optional<menu::Open> menu;
  // Drawing sheet: fitted at least once.
  bool sheet_fitted = false;
  // Where the pointer was, and its ray's direction, when Insert's placement last followed it.
  std::optional<InsertSent> insert_sent;
  // The driving dimensions' chips: when they first showed, the scrub under way, what each parameter drives.
  // Fresh whenever the tab comes to the front. The chips drawn last frame, whose presses are theirs.
  dims::DimState dims;
  std::vector<layout::Rect> dim_chips;
  // The camera height and the design's scene revision the view last asked a finer mesh for.
  std::optional<std::pair<float, std::uint64_t>> finer_asked;
};

// One frame of pointer input over the canvas, in window points.
struct CanvasInput {
  std::optional<std::array<float, 2>> pointer;
  // By `Button`: held, pressed this frame, released this frame.
  std::array<bool, 3> down{};
  std::array<bool, 3> pressed{};
  std::array<bool, 3> released{};
  // The pointer's movement this frame.
  float dx = 0.0f;
  float dy = 0.0f;
  std::vector<Wheel> wheels;
  // Touch zoom of the frame, else the toolkit's zoom factor.
  float zoom_factor = 1.0f;
  keys::Mods mods;
  // A primary click that was not a drag.
  bool clicked = false;
  // The primary click's count (2 for a double click), and a secondary click that was not a drag.
  std::uint8_t click_count = 1;
  bool secondary_clicked = false;
  // A middle-button double click released this frame.
  bool middle_double = false;
  bool hovered = false;
  // A text field or another widget holds the keyboard.
  bool keyboard_taken = false;
};

// The GUI memory of the canvas: the view state of each tab and the window's learning record.
struct CanvasMemory {
  std::map<state::document::DocId, ViewState> views;
  start::Learning learning;
  // The tab shown last.
  std::optional<state::document::DocId> front;
  // A canvas menu another layer asked for, until the 3D frame takes it.
  std::optional<menu::Request> menu_request;
};

// What the window lends the canvas to render on the GPU: the view cache of its context, the GUI side of the
// image and the device.
struct GpuState {
  gpu::View& view;
  gpu::Panel& panel;
  const ombric_render::gpu::Device& device;
  // The assembly view's cache of the same device, when the window keeps one.
  asm_::Cache* assembly = nullptr;
};

// The render state the window lends the canvas: the renderer's device, whose context shares the window's, and
// the view cache of that device; both stay the window's. The canvas makes the device current while it draws.
struct RenderState {
  const ombric_render::gpu::Device* device = nullptr;
  gpu::View* view = nullptr;
  asm_::Cache* assembly = nullptr;
};

struct Region;

// A layer painted over the 3D view each frame, after the model image and before the view's own overlays.
using Layer = void (*)(Region& region, const layout::Rect& rect, state::AppState& app);

// The pointer shapes the 3D frame asks for over its handles and while a drawing tool is on.
enum class Cursor : std::uint8_t { Grab = 0, ResizeLeftRight = 1, Crosshair = 2 };

// The canvas region: its painter, its input, its memory and the frame's time.
struct Region {
  renderer::Painter& painter;
  CanvasInput& input;
  keys::Input& keys;
  CanvasMemory& memory;
  const renderer::Palette& palette;
  double now = 0.0;
  float dt = 0.0f;
  // The window's GPU render state, when it has one.
  GpuState* gpu = nullptr;
  // The right-hand region of the window layout, when it has one.
  std::optional<CardRegion> card;
  // Asked of the window: another frame soon.
  bool repaint = false;
  // Reports what the pointer is over.
  std::function<void(const std::optional<ombric_core::selection::item::Item>&)> hover;
  // Answers the id buffer's pick at a point (window points) in place of the render state; unset, the frame
  // asks the render state.
  std::function<PickAnswer(float x, float y)> point_pick;
  // The key router's Escape: already taken this frame; claimed for the next (the open menu's).
  std::function<bool()> esc_taken;
  std::function<void()> claim_esc;
  // The key router's memory, for the lit rows of the canvas's menus; none in tests without one.
  keys::Gui* gui = nullptr;
  // The window's content rectangle, which the canvas's menus stay inside; unset, the canvas's own.
  std::optional<layout::Rect> window;
  // The theme's palette the chrome's controls paint with; unset, the light one.
  const theme::Palette* colours = nullptr;
  // The layers over the 3D view, in order, and the GUI context whose memory they keep their records in;
  // without a context no layer runs.
  const Layer* layers = nullptr;
  std::size_t layer_count = 0;
  ImGuiContext* context = nullptr;
  // While the 3D frame runs: the camera it renders with this frame.
  const nav::Camera* camera = nullptr;
  // The start page over the 3D view (given the view's rectangle) and its ↑ ↓, which go before the view's
  // keys; unset, none.
  std::function<void(const layout::Rect&)> start_page{};
  std::function<void()> start_keys{};
  // Out: the pointer's shape this frame; unset, the toolkit's.
  std::optional<Cursor> cursor{};
  // Asked of the window: a frame after that many seconds.
  std::optional<double> repaint_after{};
};

namespace start {

void saw_device(Region& region, bool mouse);
void saw_device(CanvasMemory& memory, bool mouse);
void practise(Region& region, int skill, float seconds);
Learning learning(const Region& region);
Learning learning(const CanvasMemory& memory);

}  // namespace start

namespace menu {

// Asks the 3D frame to open the canvas menu at (x, y) with these entries, replacing a request not yet taken.
void request_with(CanvasMemory& memory, std::vector<Entry> entries, float x, float y);

}  // namespace menu

// The drawing sheet's camera: the target is the paper point (mm) at the canvas centre, the height the paper
// millimetres spanning the canvas height.
inline constexpr float SHEET_TRUE_SIZE = 96.0f / 25.4f;
inline constexpr float SHEET_MIN_ZOOM = 0.1f;
inline constexpr float SHEET_MAX_ZOOM = 8.0f;
// The camera with a paper box (min x, min y, max x, max y in mm) fitted to a w × h canvas, kept clear of the
// pill's band; no pending request.
nav::Camera sheet_fit(const nav::Camera& camera, float w, float h, const std::array<float, 4>& box);
// Zooms by `factor` within 0.1 to 8 times true size, keeping the paper point under the anchor (an offset from
// the canvas centre, y down).
void sheet_zoom(nav::Camera& camera, float canvas_h, float ax, float ay, float factor);
// Moves the paper by (dx, dy) points with the pointer.
void sheet_pan(nav::Camera& camera, float canvas_h, float dx, float dy);

// The angles of a standard view; none for a byte past the seven views.
std::optional<nav::AzEl> standard_view(nav::StandardView view);
// The angles of a camera looking at a face of unit normal n from its outside (azimuth 0 when n is vertical).
nav::AzEl facing(const nav::Vec3f& n);

// The assembly view of the front tab for this frame: none for a tab without an assembly engine, or whose
// engine has no assembly scene yet.
std::optional<asm_::View> asm_on(const state::AppState& app, const scene::Scene& scene, const nav::Camera& camera,
                                 const layout::Rect& rect);

// The 3D view of the front tab for one frame.
void show_3d(Region& region, const layout::Rect& rect, state::AppState& app, ViewState& view);
// The central canvas: the front tab's drawing sheet or its 3D view, with the tab's view state.
void show(Region& region, const layout::Rect& rect, state::AppState& app);

}  // namespace tarnel_fe::viewport
