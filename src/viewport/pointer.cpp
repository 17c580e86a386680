/*
 * Turns button presses, drags and scrolls into camera moves. A press is mapped to a gesture, which
 * drag_moves then applies for each pointer step, while wheel_moves handles scrolling and the zoom
 * factor directly. Both share the orbit, pan and zoom helpers and report what moved in NavMoves.
 * OrbitMemory carries the pivot and direction sign between calls, so one instance must last
 * through a whole drag or swipe.
 */
#include "tarnel_fe/viewport/pointer.hpp"

#include <cmath>
#include <limits>

namespace tarnel_fe::viewport {
namespace {

bool command_held(const keys::Mods& m) { return m.cmd || m.command; }

// Also serves the primary button with Alt held, so a scheme's modifiers act alike on both.
Gesture middle_gesture(const keys::Mods& m, int scheme) {
  switch (scheme) {
    case 1:
      return m.shift ? Gesture::Orbit : Gesture::Pan;
    case 2:
      return Gesture::Pan;
    default:
      if (command_held(m)) return Gesture::Pan;
      return m.shift ? Gesture::Zoom : Gesture::Orbit;
  }
}

// Offset of the pointer from the canvas centre; the centre itself when the pointer is unknown.
std::array<float, 2> centre_offset(const NavInput& in) {
  if (!in.pointer) return {0.0f, 0.0f};
  return {(*in.pointer)[0] - in.canvas_w / 2.0f, (*in.pointer)[1] - in.canvas_h / 2.0f};
}

}  // namespace

// Order matters: sketching claims the plain primary button first, Alt hands it back to navigation,
// and box picking comes before the Shift choice.
Gesture press_gesture(Button button, const keys::Mods& mods, const PressFacts& facts) {
  switch (button) {
    case Button::Primary:
      if (facts.sketching && !mods.alt) return Gesture::Others;
      if (mods.alt) return middle_gesture(mods, facts.scheme);
      if (facts.gpu_picking) return Gesture::Box;
      return mods.shift ? Gesture::Pan : Gesture::Orbit;
    case Button::Middle:
      return middle_gesture(mods, facts.scheme);
    case Button::Secondary:
      if (facts.scheme == 2) return mods.ctrl ? Gesture::Pan : Gesture::Orbit;
      return Gesture::Pan;
  }
  return Gesture::None;
}

// Whole numbers on both axes are read as wheel lines, anything else as smooth scrolling: (0, 1) is
// one line, (0, 0.5) becomes half of SMOOTH_SCROLL_POINTS.
Wheel wheel_from_scroll(double x, double y, const keys::Mods& mods) {
  const bool whole = std::isfinite(x) && std::isfinite(y) && x == std::trunc(x) && y == std::trunc(y);
  if (whole) return {WheelUnit::Line, static_cast<float>(x), static_cast<float>(y), mods};
  return {WheelUnit::Point, static_cast<float>(x * SMOOTH_SCROLL_POINTS), static_cast<float>(y * SMOOTH_SCROLL_POINTS),
          mods};
}

// Flips horizontal orbiting when the camera is upside down, as at elevation 120. Near a pole,
// where the cosine is close to zero, the previous sign holds so the direction doesn't flicker.
float orbit_sign(float elevation, float previous) {
  const float c = std::cos(elevation * nav::DEG);
  if (std::abs(c) >= POLE_COS) return c < 0.0f ? -1.0f : 1.0f;
  return previous < 0.0f ? -1.0f : 1.0f;
}

void orbit_by(nav::Camera& camera, OrbitMemory& memory, float dx, float dy, float per_point) {
  const float s = orbit_sign(camera.elevation, memory.sign);
  memory.sign = s;
  camera.orbit(memory.pivot, -per_point * dx * s, per_point * dy);
  memory.spin = dx * s < 0.0f ? 1.0f : -1.0f;
}

// With a view height of 100 on a 500 point canvas, a 10 point drag to the right moves the target 2
// units left, so the model follows the pointer.
void pan_by(nav::Camera& camera, float dx, float dy, float canvas_height) {
  if (!std::isfinite(dx) || !std::isfinite(dy) || !(canvas_height > 0.0f)) return;
  const float u = camera.height / canvas_height;
  const nav::Basis b = camera.basis();
  camera.target = camera.target + b.r * (-dx * u) + b.u * (dy * u);
}

// The view height at which the content's diagonal covers 24 points: a diagonal of 12 on an 800
// point canvas gives 400.
float zoom_out_limit(float content_diagonal, float canvas_height) {
  const float limit = content_diagonal * canvas_height / 24.0f;
  // Without content there is nothing to keep in sight.
  if (!std::isfinite(limit) || !(limit > 0.0f)) return std::numeric_limits<float>::infinity();
  return limit;
}

void zoom_about(nav::Camera& camera, float x, float y, float factor, float canvas_height, float content_diagonal) {
  camera.zoom(x, y, factor, canvas_height, zoom_out_limit(content_diagonal, canvas_height));
}

// Dragging up 20 points equals one wheel line of positive dy.
float drag_zoom_factor(float dy) { return std::pow(WHEEL_ZOOM, -dy / 20.0f); }

NavMoves wheel_moves(nav::Camera& camera, OrbitMemory& memory, std::span<const Wheel> wheels, const NavInput& in) {
  NavMoves moves;
  const auto [ox, oy] = centre_offset(in);
  for (const Wheel& w : wheels) {
    // Scrolls with Ctrl or a command key held leave the camera alone.
    if (w.mods.ctrl || command_held(w.mods)) continue;
    if (w.unit != WheelUnit::Point) {
      moves.mouse_seen = true;
      zoom_about(camera, ox, oy, std::pow(WHEEL_ZOOM, w.dy), in.canvas_h, in.content_diagonal);
      moves.zoomed = true;
      continue;
    }
    moves.mouse_seen = false;
    if (!in.swipe_orbits) {
      zoom_about(camera, ox, oy, std::pow(WHEEL_ZOOM, w.dy / 100.0f), in.canvas_h, in.content_diagonal);
      moves.zoomed = true;
    } else if (w.mods.shift) {
      pan_by(camera, -w.dx, w.dy, in.canvas_h);
      moves.panned = true;
    } else {
      // A pause over 0.3 starts a new swipe, which picks a fresh pivot and forgets the old sign.
      // Within a swipe the pivot stays put although the model moves under the pointer.
      if (memory.last_swipe < 0.0 || in.now - memory.last_swipe > 0.3) {
        const auto p = in.pointer.value_or(std::array<float, 2>{in.canvas_w / 2.0f, in.canvas_h / 2.0f});
        memory.pivot = in.pivot_at ? in.pivot_at(p[0], p[1]) : std::nullopt;
        memory.sign = 0.0f;
      }
      orbit_by(camera, memory, w.dx, w.dy, SWIPE_ORBIT);
      memory.last_swipe = in.now;
      memory.fade_from = in.now;
      moves.orbited = true;
    }
  }
  // Applied once, after all wheel events; 1 means no zoom, and zero, negative or non-finite
  // factors are ignored.
  if (in.zoom_factor != 1.0f && std::isfinite(in.zoom_factor) && in.zoom_factor > 0.0f) {
    zoom_about(camera, ox, oy, in.zoom_factor, in.canvas_h, in.content_diagonal);
    moves.zoomed = true;
  }
  return moves;
}

NavMoves drag_moves(nav::Camera& camera, OrbitMemory& memory, Gesture gesture, float dx, float dy,
                    const NavInput& in) {
  NavMoves moves;
  // A still pointer must not reach orbit_by, which would reset the spin direction and report a
  // move.
  if (dx == 0.0f && dy == 0.0f) return moves;
  switch (gesture) {
    case Gesture::Orbit:
      orbit_by(camera, memory, dx, dy, DRAG_ORBIT);
      moves.orbited = true;
      break;
    case Gesture::Pan:
      pan_by(camera, dx, dy, in.canvas_h);
      moves.panned = true;
      break;
    case Gesture::Zoom: {
      const auto [ox, oy] = centre_offset(in);
      zoom_about(camera, ox, oy, drag_zoom_factor(dy), in.canvas_h, in.content_diagonal);
      moves.zoomed = true;
      break;
    }
    default:
      break;
  }
  return moves;
}

}  // namespace tarnel_fe::viewport
