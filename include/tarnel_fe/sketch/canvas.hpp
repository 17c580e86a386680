// The sketch layer the 3D view paints over its image each frame: the rebuild receipt of a finished sketch,
// the sketch camera, the projection of model points clipped at the eye, the cached list of the sketches
// shown in the model, the sketches drawn in Part mode with their hover, picks and the card under a sketch
// just finished, the faint background of Sketch mode, and which clicks the layer takes from the view.
// GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_core/regions.hpp"
#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::sketch::canvas {

using ombric_core::camera::Camera;
using ombric_core::regions::Shown;
using ombric_core::selection::item::Item;
using viewport::renderer::V2;
using ShownList = std::shared_ptr<const std::vector<Shown>>;

// The layer's entry, called by the 3D view once per frame after the model image and before the view's own
// overlays: the receipt, then the front document's mode decides what is drawn.
void layer(viewport::Region& region, const layout::Rect& rect, state::AppState& app);

// The receipt a finished sketch left: dropped once the undo stack has moved; once its design has settled,
// the status note it set (when still showing) is rewritten with what the rebuild did.
void complete_receipt(state::AppState& app);
// What the part's last rebuild did: "1 feature broke", "rebuilt 2 features, 1 with a warning", "rebuilt 0
// features".
std::string rebuild_words(const ombric_part::part::Part& part);

// The camera the view renders the front document with, for a view of that rectangle: the tab's camera, or
// the one the 3D frame renders with this frame when the region has it.
Camera camera(const state::AppState& app, const layout::Rect& rect);
Camera camera(const viewport::Region& region, const state::AppState& app, const layout::Rect& rect);

// Model points to screen points in a camera, the screen offset by `corner`. In perspective a segment is
// cut where it comes within 1e-6 of the eye distance of the eye plane, so a point behind the eye is never
// mirrored onto the screen.
class Projection {
 public:
  Projection(const Camera& camera, V2 corner);

  // The visible part of the segment a → b: its screen ends, the parameters along a → b they lie at, and
  // their distances in front of the eye (1 in an orthographic view); none when it lies wholly behind the eye.
  struct Piece {
    V2 a{};
    V2 b{};
    double t0 = 0;
    double t1 = 1;
    double wa = 1;
    double wb = 1;

    // The parameter along a → b of the point seen at `t` along the screen segment.
    double along(double t) const;
  };
  std::optional<Piece> segment(const cadkernel::math::Vec3& a, const cadkernel::math::Vec3& b) const;
  // A polyline's visible runs, kept within 64 points of the view, appended to `out` with a NaN point
  // between two runs.
  void polyline(std::span<const cadkernel::math::Vec3> points, std::vector<V2>& out) const;
  // The visible part of a triangle as a convex polygon of 0, 3 or 4 screen points; the count.
  std::size_t triangle(const std::array<cadkernel::math::Vec3, 3>& corners, std::array<V2, 4>& out) const;

 private:
  std::array<double, 4> clip(const cadkernel::math::Vec3& p) const;
  V2 screen(const std::array<double, 4>& c) const;
  std::optional<std::pair<float, float>> inside(V2 a, V2 b) const;

  ombric_core::camera::Mat4 view_{};
  ombric_core::camera::Mat4 proj_{};
  double near_ = 0;
  bool perspective_ = false;
  double x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
};

// The sketches of the front design shown in the model, cached in the GUI memory per document until the
// display scene or the edited feature changes (never remade while the part is still rebuilding); the 3D
// sketch being edited left out. None without a part design in front with a display scene.
ShownList shown_sketches(ImGuiContext& gui, const state::AppState& app);

// The shown item at a screen point: a wire within 4 points (the nearest, the earlier on a tie), else a
// region under it; none when the model hides it or the armed command does not take it.
std::optional<Item> taken_at(const state::AppState& app, const std::vector<Shown>& shown, const Camera& camera,
                             V2 corner, V2 point);
// Whether the layer takes a click at (x, y), and whether a double click there opens a shown 3D sketch; both
// false outside Part mode.
bool takes_click(const viewport::Region& region, const layout::Rect& rect, const state::AppState& app, float x,
                 float y);
bool opens_at(const viewport::Region& region, const layout::Rect& rect, const state::AppState& app, float x,
              float y);

// The design's sketches in the model (Part mode): region fills, wires and outlines by hover and selection,
// the hover, pick and open actions of the pointer, and the card under a sketch just finished.
void shown(viewport::Region& region, const layout::Rect& rect, state::AppState& app);

// One chip of the finished-sketch card: its label, why it can't run (present: unavailable), the action a
// click queues, and its key cap (the second text, when present, shown instead).
struct Offer {
  std::string label;
  std::optional<std::string> reason;
  state::action::Action action;
  std::optional<std::pair<std::string, std::optional<std::string>>> keys;
};

// The card's chips laid out in rows inside a view of that width: each chip's rectangle relative to the
// card's top-left corner, and the card's size. `widths` are the chips' widths in order, the last one the
// definition chip when `definition` is set.
struct CardLayout {
  std::vector<layout::Rect> chips;
  float width = 0;
  float height = 0;
  std::size_t rows = 0;
};
CardLayout card_layout(std::span<const float> widths, bool definition, float view_width);
// The card's top-left corner for its size, under the anchor, kept 8 points inside the view.
V2 card_place(V2 anchor, float width, float height, const layout::Rect& rect);

}  // namespace tarnel_fe::sketch::canvas
