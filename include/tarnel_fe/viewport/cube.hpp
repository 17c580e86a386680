// The view cube in the top-right corner of the 3D view: its projection, the 3 × 3 cells of each face, the hit
// test, drag snapping, the axes and the painting; the home and menu buttons, the projection chip and the view
// menu around it. Nothing here changes the camera: what the cube asks for leaves in its output.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/menu.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::viewport::cube {

using renderer::V2;

// One of the 26 pieces: each component −1, 0 or +1, never all zero.
struct Piece {
  std::int8_t x = 0;
  std::int8_t y = 0;
  std::int8_t z = 0;
  friend bool operator==(Piece, Piece) = default;
};

// A face: its name, outward normal and the right and down axes seen from outside.
struct FaceRow {
  std::string_view name;
  nav::Vec3f n;
  nav::Vec3f r;
  nav::Vec3f d;
};
// Front, Back, Right, Left, Top, Bottom.
const std::array<FaceRow, 6>& face_table();

// The cube's square in the canvas (88 or 120 points).
struct CubeBox {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float size() const { return right - left; }
};
CubeBox box_of(const layout::Rect& canvas);

// The frame's projection of the cube.
struct CubeView {
  CubeBox box;
  float cx = 0.0f;
  float cy = 0.0f;
  float scale = 0.0f;
  // Right, up and towards the eye.
  nav::Vec3f r;
  nav::Vec3f u;
  nav::Vec3f d;

  static CubeView of(const layout::Rect& canvas, float azimuth, float elevation);
  // A point of cube space on screen, always in perspective from 5.2 units.
  V2 project(nav::Vec3f p) const;
};

// Top-left, top-right, bottom-right, bottom-left as seen from outside.
std::array<V2, 4> face_corners(const CubeView& view, const FaceRow& face);
// Rows of the faces that face the eye, farthest first (equal depths in table order).
std::vector<std::size_t> faces_back_to_front(const CubeView& view);
// The piece under a screen point.
std::optional<Piece> hit(const CubeView& view, V2 point);
// The piece whose direction lies closest to the view from these angles, and the cosine between them.
std::pair<Piece, float> nearest_piece(float azimuth, float elevation);
// "Front-Top-Right": y, then z, then x.
std::string piece_name(Piece piece);
// The angles of a view from the piece's direction (azimuth 0 straight up or down).
nav::AzEl look_from(Piece piece);
// Where a drag released at these camera angles snaps: within 10° of a piece, kept upside down when the
// camera was; none farther away.
std::optional<nav::AzEl> snap(float azimuth, float elevation);

// One axis drawn along the cube's edges from the left-front-bottom corner.
struct AxisMark {
  std::string_view faces[2];
  std::string_view letter;
  V2 origin{};
  V2 label{};
  std::uint8_t axis = 0;
  bool hidden = false;
  bool toward_viewer = false;
};
std::array<AxisMark, 3> axis_marks(const CubeView& view);

// The convex hull by the monotone chain, counter-clockwise in screen terms; collinear points dropped.
std::vector<V2> hull(std::vector<V2> points);

// A hover text: title, optional detail and key, and the rectangle of the control it belongs to (the tooltip's
// anchor, not part of its words).
struct Tip {
  std::string title;
  std::string detail;
  std::string key;
  layout::Rect anchor{};
  friend bool operator==(const Tip& a, const Tip& b) {
    return a.title == b.title && a.detail == b.detail && a.key == b.key;
  }
};

// Kept by the caller between frames; starts clear.
struct CubeState {
  std::optional<Piece> hovered;
  bool dragging = false;
  bool menu_open = false;
  // A primary press that began on the cube and has not been released; where the primary press now held began.
  bool held = false;
  std::optional<V2> press_at;
  // The menu's lit row, and where the open menu lay last frame.
  std::optional<std::size_t> lit;
  std::optional<layout::Rect> menu_box;
};

// What the cube asks for this frame.
struct CubeOutput {
  std::optional<nav::AzEl> orbit;
  std::optional<nav::ViewRequest> request;
  bool hot = false;
  std::optional<Tip> tip;
};

// One frame of the pointer as the cube reads it (window points; primary button only) and the key router's
// share.
struct CubeInput {
  std::optional<V2> pointer;
  bool down = false;
  bool pressed = false;
  bool released = false;
  float dx = 0.0f;
  float dy = 0.0f;
  // The pointer is over the canvas, not over a window or pop-up above it.
  bool hovered = true;
  // The window's content rectangle, which the menu stays above.
  layout::Rect window;
  keys::Gui* gui = nullptr;
  std::function<bool()> esc_taken;
  std::function<void()> claim_esc;
};

// The controls' rectangles around a box.
layout::Rect home_rect(const CubeBox& box);
layout::Rect menu_button_rect(const CubeBox& box);
// None in the small box.
std::optional<layout::Rect> chip_rect(renderer::Painter& painter, const CubeBox& box, bool orthographic);
// The menu's rectangle and its row rectangles below (or above) the menu button.
struct MenuPlace {
  layout::Rect box;
  std::vector<layout::Rect> rows;
};
MenuPlace menu_place(renderer::Painter& painter, const std::vector<MenuRow>& rows, const CubeBox& box,
                     float window_bottom);
// Whether the pointer is the cube's this frame: on the cube, its buttons or chip, the open menu, or dragging.
bool covers(renderer::Painter& painter, const layout::Rect& canvas, const nav::Camera& camera, const CubeState& state,
            V2 pointer);

// Paints the cube and its controls and answers the pointer.
CubeOutput show(renderer::Painter& painter, const CubeInput& input, const layout::Rect& canvas,
                const nav::Camera& camera, CubeState& state, const renderer::Palette& palette);

}  // namespace tarnel_fe::viewport::cube
