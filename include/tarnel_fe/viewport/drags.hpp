// Handle drags of the 3D frame: the armed command's value arrow, the Revolve angle chip, holes of the Hole
// command, placed parts of an assembly and markup strokes; what they remember between frames and what they
// lay out for the overlays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/clicks.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/scene.hpp"
#include "tarnel_fe/viewport.hpp"

namespace tarnel_fe::viewport::drags {

// Below this many points for one model unit along a handle, a drag of it changes nothing.
inline constexpr float LEAST_FOLLOWED_UNIT = 0.05f;
// The Revolve angle's range, degrees.
inline constexpr double LEAST_ANGLE = 0.1;
inline constexpr double MOST_ANGLE = 360.0;

// What the drags remember between frames beside the gesture kind.
struct Memory {
  // The value arrow: the armed command it belongs to, the named number, its model base and unit direction at
  // the press.
  std::string command;
  std::string name;
  std::array<double, 3> base{};
  std::array<double, 3> dir{};
  // The points the ruler starts from, as at the press.
  std::vector<scene::F3> ruler;
  // The angle chip is being dragged, from this angle.
  bool angle_dragging = false;
  double angle_before = 0.0;
  // Where the drag's press was (window points).
  std::array<float, 2> press{};
  // The hole being dragged, and the pointer when its last move was sent.
  std::size_t hole = 0;
  std::optional<std::array<float, 2>> sent;
  // The placed part pressed: its top-level id, the grab point and the normal of the plane it moves in; the
  // drag was started in the engine.
  std::uint64_t part = 0;
  std::array<double, 3> grab{};
  std::array<double, 3> facing{};
  bool part_started = false;
};

// Where the armed command's value arrow comes from: its model base, unit direction, the named number it edits
// with its value, and the points the ruler starts from: the previewed extrude's base corners, or the point of
// the plane an offset plane is offset from.
struct ValueSource {
  std::array<double, 3> base{};
  std::array<double, 3> dir{};
  std::string name;
  double value = 0.0;
  std::vector<scene::F3> ruler;
};
std::optional<ValueSource> value_source(const state::AppState& app, const scene::Box& content);

// The value a drag of the arrow gives: the drag (points) along the arrow's unit screen direction over the
// screen length of one unit, added to the value before, rounded to `step` and kept at least `least`. The value
// before when one unit spans under `LEAST_FOLLOWED_UNIT` points or anything is not finite.
double arrow_value(double before, std::array<float, 2> drag, std::array<float, 2> dir, float unit, double step,
                   double least);
// The Revolve angle after a horizontal drag of `dx` points from `before` (one degree a point): to 15° with ⇧,
// 0.1° with ⌥, else 1°, within 0.1° and 360°.
double angle_value(double before, float dx, const keys::Mods& mods);
// The pointer's ray at (x, y) in window points, its origin moved back by the eye's distance and four times
// `radius`; none when not finite.
std::optional<PickRay> back_ray(const nav::Camera& camera, const layout::Rect& rect, float x, float y, double radius);

// The value arrow and the angle chip as laid out this frame, for the overlays.
struct Shown {
  struct Arrow {
    HandleArrow arrow;
    std::string name;
    std::string value;
    bool hot = false;
    bool dragging = false;
    std::vector<scene::F3> ruler;
    scene::F3 dir{};
    double length = 0.0;
  };
  std::optional<Arrow> arrow;
  struct Chip {
    layout::Rect rect;
    std::string text;
    bool dragging = false;
  };
  std::optional<Chip> chip;
};

// What one frame of the 3D view lends the drags.
struct Frame {
  Region& region;
  const layout::Rect& rect;
  state::AppState& app;
  ViewState& view;
  state::document::Document& doc;
  const nav::Camera& camera;
  // The content box (model units) and the radius the pointer's ray starts behind.
  const scene::Box& content;
  const engine::design::DesignDoc* engine = nullptr;
  const ombric_core::scene::Scene* core = nullptr;
  // The GPU draws the design's scene; picks of the id buffer can be had (the GPU's, or the window's stand-in).
  bool gpu_scene = false;
  bool picking = false;
  bool sketching = false;
  Shown& shown;
};

// Esc during a value, box, hole or part drag or an angle drag: claimed each frame, and when taken the drag is
// undone.
void escape(Frame& f);
// The value arrow and the angle chip: laid out, pressed, dragged and released.
void value_handles(Frame& f);
// A markup stroke while a drawing tool is on, then presses on holes and placed parts with the parts' drags.
void strokes_and_presses(Frame& f);
// Dragged holes follow the pointer's ray; the release drops them.
void hole_drags(Frame& f);

}  // namespace tarnel_fe::viewport::drags
