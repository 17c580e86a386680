// Markup for the agent in the 3D view: the floating bar with the pen, cloud and arrow tools, the clear and
// the send buttons; the painting of a stroke; the outline a stroke of each tool becomes; and the projection
// of stored marks back to the screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ombric_core/camera.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/markup.hpp"
#include "tarnel_fe/viewport/cube.hpp"
#include "tarnel_fe/viewport/lists.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::viewport::markup {

using Point = std::array<float, 2>;

// Where the bar's pieces lie on the canvas.
struct BarLayout {
  layout::Rect bar;
  std::array<layout::Rect, 3> tools;
  std::optional<layout::Rect> clear;
  layout::Rect divider;
  layout::Rect send;
};

// The bar shows unless the agent's actions are hidden, while an agent runs in a terminal session, a tool is
// on or the front tab has marks.
bool bar_shown(const state::AppState& app);
std::optional<BarLayout> bar_layout(renderer::Painter& painter, const layout::Rect& canvas, const state::AppState& app);
// Paints the bar and queues what its buttons ask for; the tip of the button under the pointer.
std::optional<cube::Tip> bar(Region& region, const layout::Rect& canvas, state::AppState& app);

// The open polyline 6.5 points wide in the halo, then 2.5 wide in the ink; an arrow adds its 12-point head at
// the last point when the last two points differ.
void paint(renderer::Painter& painter, std::span<const Point> points, bool arrow, const renderer::Palette& palette);
// The polylines `paint` draws: the points, then the head when there is one.
std::vector<std::vector<Point>> strokes(std::span<const Point> points, bool arrow);
// The outline of a stroke by tool (a pen's as drawn; a cloud's the 49-point ellipse inscribed in the box of the
// first and last point; an arrow's the first and last point).
std::vector<Point> outline(state::markup::MarkTool tool, std::span<const Point> points);
// Model points on the canvas (window points): the camera's projection, then the canvas's corner; none when
// any of them lies behind the eye.
std::vector<Point> on_screen(const ombric_core::camera::Camera& camera, const layout::Rect& rect,
                             std::span<const std::array<double, 3>> points);

}  // namespace tarnel_fe::viewport::markup
