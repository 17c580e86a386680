// The open sketch's pointer on the canvas: the view cube's square, picks applied to the editor's selection,
// the previews some tools need before a click (the Split point, model edges and faces, curves of other
// sketches, suggested dimensions as ghosts), the pointer handling that turns one frame of input into
// session events and an outcome, and the overlays drawn over the sketch. GUI thread only; screen points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_sketch/editor/selection.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys/input.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::sketch::draw {

using ombric_core::camera::Camera;
using ombric_core::sketch_mode::SketchSession;
using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using viewport::renderer::Painter;
using viewport::renderer::V2;

// Whether a point lies in a rectangle, edges included: how the canvas hit-tests its chips, cards and squares.
bool within(const layout::Rect& rect, V2 point);

// The view cube's square in the top-right corner of the canvas (120 points, inset 12; 88 and 8 on a canvas
// narrower than 600), and whether a point lies in it (edges included).
layout::Rect cube_square(const layout::Rect& canvas);
bool over_cube(const layout::Rect& canvas, V2 point);

// Applies one pick to the editor's selection with the frame's modifiers, clearing the focused constraint:
// a picked one is removed with ⌘, kept with ⇧, else made the only pick; an unpicked one is appended with
// ⇧ or ⌘, else made the only pick.
void pick(Editor& editor, Selection item, const tarnel_fe::keys::Mods& mods);

// ---- previews ----

enum class SplitKind : std::uint8_t { None, Midpoint, Crossing, Plain };

// Where the Split tool would split: the point, its kind, the curve under the pointer and its screen ends.
struct SplitPreview {
  V2 point{};
  SplitKind kind = SplitKind::None;
  std::uint64_t curve = 0;
  V2 first{};
  V2 last{};
};

// Where two screen segments cross; none when they are parallel or miss each other.
std::optional<V2> split_point(V2 a0, V2 a1, V2 b0, V2 b1);
// The Split preview at the hover point (canvas corner `origin`): the midpoint or a crossing with another
// curve within 11 points and clear of the ends, else the nearest point of the curve under the pointer.
SplitPreview split_preview(SketchSession& session, const Camera& camera, V2 origin, V2 hover);

// A model edge or face under the pointer as the source a projection takes, with the edge's screen polyline.
struct ModelPick {
  ombric_part::feature::LinkSource source;
  std::vector<V2> polyline;
};
// The first edge within `radius` of the hover point (a later one only when strictly nearer), else the
// first face along the pointer's ray; none without either.
std::optional<ModelPick> model_pick(const ombric_core::scene::Scene& scene, const Camera& camera, V2 origin, V2 hover,
                                    float radius);

// A curve of another shown sketch within 11 points of the hover point: its index among the session's other
// curves and its screen polyline.
struct OtherPick {
  std::size_t index = 0;
  std::vector<V2> polyline;
};
std::optional<OtherPick> other_under(const SketchSession& session, const Camera& camera, V2 origin, V2 hover);

// A suggested dimension shown as a ghost chip: its drafting, chip rectangle and text.
struct Ghost {
  ombric_sketch::editor::view::DimensionPreview preview;
  layout::Rect chip;
  std::string text;
};
// The editor's suggested dimensions, asked again only when the sketch changed since the cached ones.
std::shared_ptr<const std::vector<ombric_sketch::editor::view::DimensionPreview>> suggestions(Editor& editor);
// The suggestions with a label as ghosts: "⌀" before a diameter, "R" before a radius, the reading in the
// length unit or "°"; the chip is the text plus 8 × 4 points, centred on the label.
std::vector<Ghost> ghosts(Painter& painter, const Camera& camera, V2 origin, const SketchSession& session,
                          const std::vector<ombric_sketch::editor::view::DimensionPreview>& suggested);

// What the armed verb previews this frame.
struct Previews {
  SplitPreview split;
  std::optional<ModelPick> model;
  std::optional<OtherPick> other;
  std::vector<Ghost> ghosts;
};
// The previews of the armed verb ("Split", "Project", "Dimension", "Suggest dimensions") at the hover point;
// none off the canvas or over the view cube. `scene` is the design's display scene, when there is one.
Previews previews(Painter& painter, SketchSession& session, const Camera& camera, const layout::Rect& canvas,
                  std::optional<V2> hover, std::string_view verb, const ombric_core::scene::Scene* scene);

// ---- pointer handling ----

// A rectangle hit-tested this frame: a dimension's value chip or named chip, or a relation badge.
struct Hit {
  std::uint64_t id = 0;
  layout::Rect rect;
};
struct PointerHits {
  std::vector<Hit> values;
  std::vector<Hit> named;
  std::vector<Hit> badges;
};

// The conflict card as laid out: its rectangle and its buttons with the way out each chooses.
struct PointerCard {
  layout::Rect rect;
  std::vector<std::pair<layout::Rect, std::uint8_t>> buttons;
};

// What the frame does after the pointer handling, in this order.
struct Went {
  bool clear_note = false;
  // The conflict card's choice: its text for the status note (true) or a message (false).
  std::optional<std::pair<bool, std::string>> chose;
  std::optional<V2> menu;
  bool done = false;
  bool enter_param = false;
  std::optional<ombric_sketch::model::Vec2> place_text;
  std::optional<std::size_t> accept;
  std::optional<ombric_sketch::model::Vec2> curve_click;
  std::optional<ombric_part::feature::LinkSource> project;
  std::optional<std::size_t> copy_other;
  std::optional<std::string> receipt;
  std::optional<std::string> message;
  std::optional<std::string> refusal;
  // The value chip under the pointer, and the hover point the pointer accepted (none over the view cube).
  std::optional<std::uint64_t> chip;
  std::optional<V2> hover;
};

// One frame of the pointer: the GUI context keeping the press, dwell and last-click records; the
// canvas's input; the canvas; the sketch camera; the document's viewport camera with its pending request;
// the session; the armed verb's name (empty: none); the frame time; the hit lists, the conflict card and
// the previews laid out this frame; and the frame's repaint request, lowered to the dwell's time left.
struct PointerFrame {
  ImGuiContext& gui;
  const viewport::CanvasInput& input;
  layout::Rect canvas;
  const Camera& camera;
  const viewport::nav::Camera& view;
  SketchSession& session;
  std::string_view verb;
  double now = 0;
  const PointerHits& hits;
  const PointerCard* card = nullptr;
  const Previews& previews;
  std::optional<double>& repaint_after;
  // The sketch's name for the conflict card's choices.
  std::string_view sketch_name;
  // The open entry edits a dimension that stands for the followed design parameter.
  bool param_typed = false;
};

// Dwell: drifting up to this far keeps the resting place; it fires this long after it began.
inline constexpr float DWELL_DRIFT = 2.0f;
inline constexpr double DWELL_SECONDS = 0.25;
// Two clicks on empty canvas this close make a double click that finishes.
inline constexpr float DOUBLE_CLICK_REACH = 4.0f;

// The pointer handling of one frame: session pointer events, dwell, picks and what the frame is to do.
Went pointer(const PointerFrame& frame);
// Forgets the Split tool's first point (the tool was disarmed).
void forget_split(ImGuiContext& gui);
// The timed frame the open sketch asked for this frame (a dwell or a receipt running out): stored by the
// canvas, taken (and cleared) by the window, which waits at most that many seconds for input.
void ask_repaint(ImGuiContext& gui, double seconds);
std::optional<double> take_repaint(ImGuiContext& gui);

// ---- overlays ----

// The sketch's text entities' outlines, drawn before the sketch: hovered, else by their anchor's state; a
// selected one with the 6-point halo under it, construction text dashed.
void text_outlines(Painter& painter, const Camera& camera, V2 origin, SketchSession& session,
                   const viewport::renderer::Palette& palette, std::optional<V2> hover, std::string_view verb);
// After the sketch: the ghosts, the curve tools' points with the rubber line to the pointer's point on the
// plane, the text ghost, the paste preview, the Split marker and the picked model edge or other curve.
void overlays(Painter& painter, const Camera& camera, V2 origin, const SketchSession& session,
              const viewport::renderer::Palette& palette, std::optional<V2> hover, std::string_view verb,
              const Previews& previews);

}  // namespace tarnel_fe::sketch::draw
