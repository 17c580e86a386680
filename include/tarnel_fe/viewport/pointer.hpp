// Pointer navigation of the 3D view: which gesture a press starts, and orbit, pan and zoom of the camera from
// drags, the wheel and the trackpad. Pure functions over the camera and the gesture memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace tarnel_fe::viewport {

// The canvas's gesture kind, set on press and back to None on release or Esc.
enum class Gesture : std::uint8_t {
  None = 0,
  Orbit = 1,
  Pan = 2,
  Zoom = 3,
  Value = 4,
  Others = 5,
  Box = 6,
  Hole = 7,
  Section = 8,
  Placed = 9,
  Markup = 10,
};

enum class Button : std::uint8_t { Primary, Secondary, Middle };

// What a press depends on besides the button and the modifiers.
struct PressFacts {
  // Mouse scheme 0, 1 or 2 (others count as 0).
  int scheme = 0;
  // A 2D or 3D sketch is being edited.
  bool sketching = false;
  // A GPU render state and a core or assembly scene this frame.
  bool gpu_picking = false;
};

Gesture press_gesture(Button button, const keys::Mods& mods, const PressFacts& facts);

// Wheel units: a mouse wheel counts lines (or pages), a trackpad or smooth wheel counts points.
enum class WheelUnit : std::uint8_t { Point, Line, Page };

struct Wheel {
  WheelUnit unit = WheelUnit::Line;
  float dx = 0.0f;
  float dy = 0.0f;
  keys::Mods mods;
};

// Points per unit of a smooth (fractional) scroll offset.
inline constexpr float SMOOTH_SCROLL_POINTS = 20.0f;

// A window-system scroll offset: whole numbers are wheel lines, a fractional offset is smooth scrolling in
// points.
Wheel wheel_from_scroll(double x, double y, const keys::Mods& mods);

// The orbit memory of the view state.
struct OrbitMemory {
  std::optional<nav::Vec3f> pivot;
  // ±1, or 0 before the first orbit of a gesture.
  float sign = 0.0f;
  float spin = 0.0f;
  // GUI clock of the last swipe orbit; negative when none.
  double last_swipe = -1.0;
  // Time the pivot mark starts fading; negative while it is held fully opaque.
  double fade_from = -1.0;
};

// Degrees of orbit per point of drag and of trackpad swipe.
inline constexpr float DRAG_ORBIT = 0.4f;
inline constexpr float SWIPE_ORBIT = 0.3f;
// |cos elevation| below which the horizontal orbit direction is kept.
inline constexpr float POLE_COS = 0.17f;
inline constexpr float WHEEL_ZOOM = 1.15f;

// The orbit sign at this elevation: the sign of cos elevation, or near the poles the previous sign (0 is +1).
float orbit_sign(float elevation, float previous);
// Orbits by (dx, dy) points at `per_point` degrees a point about the memory's pivot; updates sign and spin.
void orbit_by(nav::Camera& camera, OrbitMemory& memory, float dx, float dy, float per_point);
// Moves the target so that the model follows a pointer moved by (dx, dy) points, y down.
void pan_by(nav::Camera& camera, float dx, float dy, float canvas_height);
// Largest view height a zoom may reach.
float zoom_out_limit(float content_diagonal, float canvas_height);
// Zooms by `factor` about a pointer offset (x, y) from the canvas centre, within the zoom-out limit.
void zoom_about(nav::Camera& camera, float x, float y, float factor, float canvas_height, float content_diagonal);
// The factor of a vertical drag of dy points (dragging down zooms out).
float drag_zoom_factor(float dy);

// The frame's navigation input and the facts it needs.
struct NavInput {
  float canvas_w = 0.0f;
  float canvas_h = 0.0f;
  // Pointer relative to the canvas's top-left corner, when known.
  std::optional<std::array<float, 2>> pointer;
  float content_diagonal = 0.0f;
  double now = 0.0;
  // Trackpad behaviour: a two-finger swipe orbits (else it zooms).
  bool swipe_orbits = true;
  // Touch zoom of the frame, else the toolkit's zoom factor; 1 is none.
  float zoom_factor = 1.0f;
  // The orbit pivot under a canvas point.
  std::function<std::optional<nav::Vec3f>(float, float)> pivot_at;
};

// What the frame's navigation did, for the learning record and the user-moved flag.
struct NavMoves {
  bool orbited = false;
  bool panned = false;
  bool zoomed = false;
  // Last device seen this frame: true a mouse wheel, false a trackpad.
  std::optional<bool> mouse_seen;
  bool any() const { return orbited || panned || zoomed; }
};

// Applies the frame's wheel and trackpad events in order (those with ⌃ or ⌘ are left alone), then the zoom
// factor of the frame.
NavMoves wheel_moves(nav::Camera& camera, OrbitMemory& memory, std::span<const Wheel> wheels, const NavInput& in);

// One drag frame of an active gesture by (dx, dy) points; only orbit, pan and zoom move the camera.
NavMoves drag_moves(nav::Camera& camera, OrbitMemory& memory, Gesture gesture, float dx, float dy,
                    const NavInput& in);

}  // namespace tarnel_fe::viewport
