// What the 3D frame paints over the drawn scene, in order: lost picks, plane name chips, datum planes, edge
// values, the measurement and the centre of mass (or the assembly's marks and freedom plates), the origin axes,
// the insert sentence, edge facts, the sketch offer, the angle chip, the pattern's seeds, the handles and their
// chips, the orbit pivot and the selection box. The pure pieces (texts, colours, placements, fades) are here for
// the frame and its tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport.hpp"
#include "tarnel_fe/viewport/datum_paint.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::viewport::overlay {

using renderer::V2;

// A handle's arrow as laid out this frame, with its chip's name and value text.
struct Handle {
  HandleArrow arrow;
  std::string name;
  std::string value;
  bool hot = false;
  bool dragging = false;
  // While dragged: the model points the ruler starts from, its direction and the value it reads.
  std::vector<scene::F3> ruler;
  scene::F3 ruler_dir{};
  double ruled = 0.0;
};

// The Revolve angle chip as laid out this frame.
struct AngleChip {
  layout::Rect rect;
  std::string text;
  bool hot = false;
};

// What the frame hands its overlays.
struct Frame {
  Region& region;
  const layout::Rect& rect;
  state::AppState& app;
  ViewState& view;
  const state::document::Document& doc;
  const nav::Camera& camera;
  // The content box the frame fitted, which the core camera spans.
  scene::Box content{};
  bool sketching = false;
  const engine::design::DesignDoc* engine = nullptr;
  std::shared_ptr<const ombric_core::scene::Scene> core;
  // The GPU drew the design's scene (else the scene painter drew the viewport scene).
  bool gpu_scene = false;
  // The assembly view drew the front assembly.
  const asm_::View* assembly = nullptr;
  // The handles laid out this frame.
  std::optional<Handle> section;
  std::optional<Handle> value;
  std::optional<AngleChip> angle;
  // The hovered face of the viewport scene when it is flat: its unit normal and centre, for the Sketch offer
  // where no design scene answers.
  std::optional<std::pair<nav::Vec3f, nav::Vec3f>> flat_face;
};

// Items 1 to 17 of the frame's overlays, in order; the markup, the view cube and the furniture follow them.
void paint(Frame& f);

// The tab model's driving dimensions with their scrubbable chips, on part tabs without a design scene while
// nothing is armed and the picks, if any, are all parameters or dimensions; a scrub queues the parameter's
// actions. The chips drawn are kept in the view state.
void dimensions(Frame& f);

// The design's datum planes for the scene painter, which paints them among the model's faces: filled with
// `datum_fill`, outlined 1 point wide in `plane_edge`, or 1.5 points in `hot` when picked or hovered. On the
// GPU path the renderer draws them with the model's depth instead.
std::vector<renderer::DatumQuad> datum_quads(const ombric_part::part::Part& part, const scene::Box& content,
                                             const state::document::Document& doc, const renderer::Palette& palette);

// ---- pure pieces ----

// A picked edge's length in the document unit: the unit's decimals, more when that would show zero
// (1 − floor(log10 |length|), at most 12), the unit after a space.
std::string edge_length(double length);

// The relative luminance of a colour (0.3 R + 0.59 G + 0.11 B of its linear-light channels).
double luminance(renderer::Colour colour);
// The fill of datum planes: `plane_fill`, or on a dark canvas whose `plane_fill` is fainter than 18 % of
// `plane_edge`'s opacity, `plane_edge` at 18 % opacity.
renderer::Colour datum_fill(const renderer::Palette& palette);

// Where the insert sentence's chip (w × 20) goes by the pointer: 14 right of and below it, flipped to end 14
// left of it past the right limit and 14 above it past the bottom limit, never out of the canvas at the
// left or top. The limits come from last frame's card rectangle, when there is one.
layout::Rect insert_chip(V2 pointer, float width, const layout::Rect& canvas, const std::optional<layout::Rect>& card);

// The pivot mark's opacity: 1 during an orbit or while held, then falling linearly to 0 over 0.2 s after
// `fade_from`; none once it reached 0 (the pivot is then invalid).
std::optional<float> pivot_opacity(bool orbiting, double fade_from, double now);
inline constexpr double PIVOT_FADE = 0.2;

// One origin axis on screen: its end, its unit screen direction, and whether it is shown end on (a dot).
struct AxisShown {
  V2 origin{};
  V2 end{};
  V2 dir{};
  bool end_on = false;
};
// The three axes of the origin, each 26 points long at the target's depth; none when the origin's screen
// point lies outside the canvas.
std::optional<std::array<AxisShown, 3>> origin_axes(const nav::Camera& camera, const layout::Rect& rect);
// An axis whose unit direction projects shorter than this is drawn end on.
inline constexpr float END_ON = 0.17f;

}  // namespace tarnel_fe::viewport::overlay
