// Painting the open 2D sketch over the 3D view once per frame, from the editor's view model: curves by
// state, the origin, the tool's rubber band and previews, handles, dimensions with value chips, the
// dimension being typed, relation badges, receipts, the box selection, open ends and gaps, free motions,
// the snap marker and the drawing tool's value fields. It only paints; the one thing it keeps is the list
// of receipts already shown, in the GUI memory. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sketch/drafting.hpp"
#include "ombric_sketch/editor/draw_input.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::sketch::draw {

using viewport::renderer::Painter;
using viewport::renderer::Rgba8;
using viewport::renderer::V2;

struct Stroke {
  float width = 1;
  Rgba8 colour;
};

// Sketch points (mm) to screen points: the session's projection in the sketch camera, plus the canvas
// origin; computed in f64, narrowed to f32. An orthographic camera maps the plane affinely, so its mapping is
// taken once from the screen points of (0, 0), (1, 0) and (0, 1).
struct Mapping {
  Mapping(const ombric_core::camera::Camera& camera, V2 origin, const ombric_core::sketch_mode::SketchSession& session);

  const ombric_core::camera::Camera& camera;
  V2 origin{0, 0};
  const ombric_core::sketch_mode::SketchSession& session;

  V2 at(double x, double y) const;
  V2 at(ombric_sketch::model::Vec2 p) const { return at(p.x, p.y); }

 private:
  bool affine_ = false;
  double at0_[2]{}, along_x_[2]{}, along_y_[2]{};
};

// The colours the sketch paints with, premultiplied: the state colours 0 fully defined, 1 still free,
// 2 unknown, conflicting or not solving; then the marks, fills and the card's.
struct Colours {
  Rgba8 state[3];
  Rgba8 dimension, driven, accent, hover, halo, ghost, box_fill, handle_fill, motion, badge, plate;
};
Colours colours_of(const viewport::renderer::Palette& palette);

// The dimension entry card the canvas frame laid out: its optional name, its value text, its rectangle, and
// whether the dimension line is drawn whole under it.
struct Card {
  std::optional<std::string> name;
  std::string value;
  layout::Rect rect;
  bool whole_line = false;
};

// Where the pointer is: inside the canvas (screen point), and the dimension whose value chip it is over.
struct Pointer {
  std::optional<V2> hover;
  std::optional<std::uint64_t> chip;
};

// The GUI context (its memory keeps the receipts shown) and the frame's repaint request, which receipts
// lower to the time they have left.
struct Gui {
  ImGuiContext& context;
  std::optional<double>& repaint_after;
};

// Paints the open sketch in the canvas rectangle; `now` is the frame time in seconds.
void paint(Painter& painter, const layout::Rect& canvas, const Mapping& mapping, const Pointer& pointer,
           const Card* card, const viewport::renderer::Palette& palette, Gui gui, double now, bool split_armed);

// The parameters along a → b of its part inside the box; none when it misses the box.
std::optional<std::pair<float, float>> clipped(V2 a, V2 b, const layout::Rect& box);
// A screen polyline: dashed in dashes of 6 and gaps of 4 points starting with a dash, else one open path;
// a width of 0, a transparent colour or fewer than two points draw nothing. A point that is not finite
// breaks the line there. Given bounds, dashes stop 64 points outside them (the pattern keeps its phase).
void curve(Painter& painter, std::span<const V2> points, Stroke stroke, bool dashed,
           const layout::Rect* within = nullptr);
// Every line of the graphic with the stroke, then every arrowhead filled and outlined; not its label.
void drafting(Painter& painter, const Mapping& mapping, const ombric_sketch::drafting::Graphic& graphic, Stroke stroke);
// A value chip's text: the reading with "°" or the unit's word, "⌀" before a diameter, "R" before a radius,
// in round brackets when driven.
std::string chip_text(const ombric_sketch::editor::Editor& editor, const ombric_sketch::editor::view::DimensionView& row);
// The plate beside a chip holding "⏎ set".
layout::Rect set_plate(Painter& painter, const layout::Rect& chip);
// The graphic of the dimension being typed: the preview of one being placed, else the row of the one
// reopened; none without an open entry.
std::optional<ombric_sketch::drafting::Graphic> entry_graphic(const ombric_sketch::editor::Editor& editor);
// The drawing tool's value fields as a row of chips near the anchor, kept inside the canvas.
void entry_fields(Painter& painter, const layout::Rect& canvas, const ombric_sketch::editor::draw_input::DrawInput& input,
                  const viewport::renderer::Palette& palette, V2 anchor);

// The glyph of a relation marker kind (0 coincident … 18 dimension) and of a receipt label (then 19 "Copy"
// … 31 "Y"); empty past the table.
std::string_view glyph(std::size_t label);
// The icon of a marker kind; none for the kinds drawn by their glyph.
std::optional<std::string_view> badge_icon(std::size_t kind);

// Seconds a receipt stays on the canvas.
inline constexpr double RECEIPT_SECONDS = 1.5;

}  // namespace tarnel_fe::sketch::draw
