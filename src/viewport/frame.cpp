// The 3D frame of the central canvas, step by step. Steps whose pieces are not built yet are empty.
#include "tarnel_fe/viewport/frame.hpp"

#include <algorithm>
#include <cmath>

#include "tarnel_fe/state.hpp"
#include "tarnel_fe/viewport/pick.hpp"

namespace tarnel_fe::viewport {
namespace {

constexpr std::size_t HISTORY_LIMIT = 10;
constexpr double LOST_VIEW_WAIT = 0.6;

struct CubeGeometry {
  float size = 0.0f;
  float inset = 0.0f;
};

CubeGeometry cube_of(float canvas_width) {
  return canvas_width < 600.0f ? CubeGeometry{88.0f, 8.0f} : CubeGeometry{120.0f, 12.0f};
}

// What one frame works on.
struct Frame3d {
  Region& region;
  const layout::Rect& rect;
  state::AppState& app;
  ViewState& view;
  state::document::Document& doc;
  nav::Camera camera;
  float w = 0.0f;
  float h = 0.0f;
  bool sketching = false;
  std::uint8_t mask = 0;  // planes shown, bit per RefPlane
  scene::Box content{};
  float diagonal = 0.0f;
  FreeArea free{};
  std::optional<scene::F3> picks_centre;
  std::vector<nav::ViewRequest> requests;
  NavMoves moves;
};

bool has_content(const scene::Scene& s) {
  return std::any_of(s.geos.begin(), s.geos.end(), [](const auto& g) { return g != nullptr; });
}

std::uint8_t plane_bits(const scene::Scene& s) {
  std::uint8_t bits = 0;
  for (const auto& p : s.planes) bits = static_cast<std::uint8_t>(bits | (1u << (p.kind & 7u)));
  return bits;
}

nav::Box3f box3f(const scene::Box& b) { return {{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]}}; }

float diagonal_of(const scene::Box& b) {
  const float dx = b.max[0] - b.min[0], dy = b.max[1] - b.min[1], dz = b.max[2] - b.min[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

nav::Camera fitted(const Frame3d& f, const nav::Camera& c, float azimuth, float elevation) {
  const float margin = azimuth == nav::HOME_AZIMUTH && elevation == nav::HOME_ELEVATION ? nav::HOME_FACTOR : 1.0f;
  return nav::Camera::framed(c, box3f(f.content), f.w, f.h, reserved_of(f.free), azimuth, elevation, margin);
}

// 1. The canvas widget: the region's input is the canvas's response.
void canvas_widget(Frame3d&) {}

// 2. Core and assembly scenes come with the GPU render state; without one both are absent.
void scenes_of_frame(Frame3d&) {}

// 3. The standard planes to show: none when off, automatic over a model without a design, or sketching.
void visible_planes(Frame3d& f) {
  const std::uint8_t setting = f.camera.plane_mode;
  if (setting == 0 || setting == 2 || f.sketching) {
    f.mask = 0;
    return;
  }
  f.mask = static_cast<std::uint8_t>(~f.camera.hidden_planes & 7u);
}

// 4. The viewport scene, rebuilt only when the cached one no longer matches the model and the planes.
void scene_lookup(Frame3d& f) {
  const bool with_planes = f.mask != 0;
  const std::uint64_t key = scene::key(f.doc.model, with_planes);
  const auto& cached = f.view.scene;
  if (cached && cached->key == key && plane_bits(*cached) == f.mask) return;
  auto built = std::make_shared<scene::Scene>(scene::Scene::build(f.doc.model, with_planes));
  std::erase_if(built->planes, [&](const scene::PlaneRect& p) { return ((f.mask >> (p.kind & 7u)) & 1u) == 0; });
  f.view.scene = std::move(built);
}

// 5. The content box: what the scene reaches.
void content_box(Frame3d& f) {
  f.content = f.view.scene->reach();
  f.diagonal = diagonal_of(f.content);
}

// 6. The free area of this canvas.
void free_area_step(Frame3d& f) { f.free = free_area(f.rect, f.region.card); }

// 7. Automatic fit until the user moves the view; then the pending requests join the list.
void automatic_fit(Frame3d& f) {
  const bool content = has_content(*f.view.scene);
  const bool appeared = content && !f.view.content_present;
  const bool resized = f.view.size && ((*f.view.size)[0] != f.w || (*f.view.size)[1] != f.h);
  if (!f.view.user_moved && !f.view.flight && (appeared || resized) && content)
    f.camera = fitted(f, f.camera, f.camera.azimuth, f.camera.elevation);
  f.view.size = std::array<float, 2>{f.w, f.h};
  f.view.content_present = content;
  if (f.camera.request) f.requests.push_back(*f.camera.request);
  if (f.doc.view_request) f.requests.push_back(*f.doc.view_request);
  const std::uint8_t shown = f.mask != 0 ? 2 : 1;
  if (f.view.planes_shown == 1 && shown == 2 && !f.view.user_moved) f.requests.push_back({nav::ViewRequest::Fit{}});
  f.view.planes_shown = shown;
}

// 8. View keys: not taken by the canvas yet.
void view_keys(Frame3d&) {}

// 9. Handles of the armed command, and the centre of the tab's picks (the pivot's fallback).
void handles(Frame3d&) {}

// 10. Markup strokes, hole presses and placed-part drags.
void markup_and_holes(Frame3d&) {}

// 11. Orbit, pan and zoom from the pointer, the wheel and the trackpad.
void navigation(Frame3d& f) {
  CanvasInput& in = f.region.input;
  NavInput nav_in;
  nav_in.canvas_w = f.w;
  nav_in.canvas_h = f.h;
  if (in.pointer) nav_in.pointer = std::array<float, 2>{(*in.pointer)[0] - f.rect.x0, (*in.pointer)[1] - f.rect.y0};
  nav_in.content_diagonal = f.diagonal;
  nav_in.now = f.region.now;
  nav_in.swipe_orbits = f.app.settings.trackpad == state::ui::TrackpadPreset::Native;
  nav_in.zoom_factor = in.zoom_factor;
  const scene::Scene& s = *f.view.scene;
  const nav::Camera& cam = f.camera;
  nav_in.pivot_at = [&](float x, float y) -> std::optional<nav::Vec3f> {
    const std::optional<scene::F3> prev =
        f.view.orbit.pivot ? std::optional<scene::F3>(scene::F3{f.view.orbit.pivot->x, f.view.orbit.pivot->y,
                                                                 f.view.orbit.pivot->z})
                           : f.picks_centre;
    const scene::F3 p = pick::pivot(s, cam, f.rect, prev, x + f.rect.x0, y + f.rect.y0);
    return nav::Vec3f{p[0], p[1], p[2]};
  };

  // Press.
  static constexpr std::array<Button, 3> BUTTONS = {Button::Primary, Button::Secondary, Button::Middle};
  if (f.view.gesture == Gesture::None && in.hovered) {
    for (const Button b : BUTTONS) {
      if (!in.pressed[static_cast<std::size_t>(b)]) continue;
      if (b == Button::Middle) start::saw_device(f.region, true);
      // GPU picking needs the core scene of the design engine, which the frame does not have yet.
      const PressFacts facts{static_cast<int>(f.app.settings.mouse), f.sketching, false};
      f.view.gesture = press_gesture(b, in.mods, facts);
      f.view.press = nav_in.pointer.value_or(std::array<float, 2>{f.w / 2, f.h / 2});
      if (f.view.gesture == Gesture::Orbit) {
        f.view.orbit.pivot = nav_in.pivot_at(f.view.press[0], f.view.press[1]);
        f.view.orbit.fade_from = -1.0;
        f.view.orbit.sign = 0.0f;
      }
      break;
    }
  } else if (f.view.gesture != Gesture::None) {
    // Drag, then release.
    const NavMoves d = drag_moves(f.camera, f.view.orbit, f.view.gesture, in.dx, in.dy, nav_in);
    f.moves.orbited |= d.orbited;
    f.moves.panned |= d.panned;
    f.moves.zoomed |= d.zoomed;
    const bool any_down = in.down[0] || in.down[1] || in.down[2];
    if (!any_down) {
      if (f.view.gesture == Gesture::Box) {
        const auto to = nav_in.pointer.value_or(f.view.press);
        f.view.released_box = ReleasedBox{f.view.press, to, in.mods.alt, in.mods, f.view.press[0] <= to[0]};
      }
      switch (f.view.gesture) {
        case Gesture::Orbit: case Gesture::Pan: case Gesture::Zoom: case Gesture::Others: case Gesture::Box:
          f.view.gesture = Gesture::None;
          if (f.view.orbit.pivot) f.view.orbit.fade_from = f.region.now;
          break;
        default:
          break;
      }
    }
  }

  // Wheel and trackpad, while hovered or dragging.
  if (in.hovered || f.view.gesture != Gesture::None) {
    const NavMoves w = wheel_moves(f.camera, f.view.orbit, in.wheels, nav_in);
    if (w.mouse_seen) start::saw_device(f.region, *w.mouse_seen);
    f.moves.orbited |= w.orbited;
    f.moves.panned |= w.panned;
    f.moves.zoomed |= w.zoomed;
  }

  if (f.moves.orbited) start::practise(f.region, 0, f.region.dt);
  if (f.moves.panned) start::practise(f.region, 1, f.region.dt);
  if (f.moves.zoomed) start::practise(f.region, 2, f.region.dt);
  if (f.moves.any()) {
    f.view.user_moved = true;
    f.view.flight.reset();
    f.view.last_move = f.region.now;
  }
}

// 12. Hole drags.
void hole_drags(Frame3d&) {}
// 13. Hover, clicks, box selection and the canvas menu request.
void clicks(Frame3d&) {}
// 14. The drawing-tool notice and the middle-button double click.
void double_click(Frame3d&) {}

// 15. Render: the scene painter, until the GPU scene of the design engine is at hand.
void render(Frame3d& f) {
  const renderer::Marks marks = renderer::Marks::of(f.doc);
  renderer::paint(f.region.painter, f.rect,
                  renderer::PaintInputs{f.camera, *f.view.scene, f.doc, marks, f.region.palette, f.sketching});
}

// 16. Overlays.
void overlays(Frame3d&) {}
// 17. View cube and view row.
void cube_and_row(Frame3d&) {}
// 18. Normal-to requests.
void normal_to(Frame3d&) {}
// 19. Furniture, the canvas menu and the start page.
void furniture(Frame3d&) {}

// 20. The lost view: asks to look again once the camera has rested.
void lost_view(Frame3d& f) {
  if (!f.view.user_moved || f.view.flight) return;
  if (f.region.now - f.view.last_move < LOST_VIEW_WAIT) f.region.repaint = true;
}

// 21. The requests, in order.
void apply_requests(Frame3d& f) {
  for (const nav::ViewRequest& r : f.requests) {
    const nav::Camera before = f.camera;
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, nav::ViewRequest::Fit>) {
            f.camera = fitted(f, f.camera, f.camera.azimuth, f.camera.elevation);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Home>) {
            f.camera = fitted(f, f.camera, nav::HOME_AZIMUTH, nav::HOME_ELEVATION);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Look>) {
            f.camera = fitted(f, f.camera, k.azimuth, k.elevation);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Turn>) {
            f.camera.orbit(std::nullopt, k.azimuth, k.elevation);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Pan>) {
            pan_by(f.camera, k.x, k.y, f.h);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Zoom>) {
            zoom_about(f.camera, 0.0f, 0.0f, k.factor, f.h, f.diagonal);
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Projection>) {
            f.camera.orthographic = !f.camera.orthographic;
          } else if constexpr (std::is_same_v<K, nav::ViewRequest::Previous>) {
            if (!f.view.history.empty()) {
              f.camera = f.view.history.back();
              f.view.history.pop_back();
            }
          }
        },
        r.value);
    f.camera.request.reset();
    if (!(f.camera == before)) {
      if (!std::holds_alternative<nav::ViewRequest::Previous>(r.value)) {
        f.view.history.push_back(before);
        if (f.view.history.size() > HISTORY_LIMIT) f.view.history.erase(f.view.history.begin());
      }
      f.view.user_moved = true;
      f.view.last_move = f.region.now;
    }
  }
}

// 22. The flight's repaint, and the camera back into the tab.
void write_back(Frame3d& f) {
  if (f.view.flight) f.region.repaint = true;
  f.camera.request.reset();
  f.doc.camera = f.camera;
  f.doc.view_request.reset();
}

}  // namespace

FreeArea free_area(const layout::Rect& canvas, const std::optional<CardRegion>& card) {
  const float w = canvas.width();
  const CubeGeometry cube = cube_of(w);
  FreeArea a;
  a.block_width = cube.inset + std::max(cube.size, 145.0f);
  a.block_height = std::min(cube.inset + cube.size + 8.0f, 140.0f) + 28.0f;
  if (w < 720.0f) {
    a.hidden_width = cube.inset + cube.size;
  } else if (card) {
    const float width = std::max(0.0f, std::min(card->kind == 4 ? 320.0f : 288.0f, card->right - card->left - 60.0f));
    const float left = card->kind == 0 ? card->left + 12.0f : card->right - 12.0f - width;
    a.hidden_width = std::max(0.0f, canvas.x1 - left);
  }
  return a;
}

nav::Reserved reserved_of(const FreeArea& area) {
  return {area.block_width, area.block_height, area.hidden_width};
}

namespace start {

void saw_device(Region& region, bool mouse) { region.memory.learning.mouse = mouse; }

void practise(Region& region, int skill, float seconds) {
  if (skill < 0 || skill > 2) return;
  region.memory.learning.practice[static_cast<std::size_t>(skill)] += seconds;
}

Learning learning(const Region& region) { return region.memory.learning; }

}  // namespace start

void show_3d(Region& region, const layout::Rect& rect, state::AppState& app, ViewState& view) {
  state::document::Document* doc = app.front_doc();
  if (doc == nullptr || !(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  Frame3d f{region, rect, app, view, *doc, doc->camera, rect.width(), rect.height(), false, 0, {}, 0.0f, {}, {}, {}, {}};
  f.sketching = doc->mode == state::document::kSketchMode;
  canvas_widget(f);
  scenes_of_frame(f);
  visible_planes(f);
  scene_lookup(f);
  content_box(f);
  free_area_step(f);
  automatic_fit(f);
  view_keys(f);
  handles(f);
  markup_and_holes(f);
  navigation(f);
  hole_drags(f);
  clicks(f);
  double_click(f);
  render(f);
  overlays(f);
  cube_and_row(f);
  normal_to(f);
  furniture(f);
  lost_view(f);
  apply_requests(f);
  write_back(f);
}

}  // namespace tarnel_fe::viewport
