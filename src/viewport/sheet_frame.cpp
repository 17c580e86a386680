// The canvas entry and the drawing sheet's frame: fitting, pan, zoom, arrow keys, hover, clicks, the pill
// and its flights.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tarnel_fe/state.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/sheet.hpp"

namespace tarnel_fe::viewport {
namespace {

namespace sh = sheet;
using ombric_core::selection::item::Item;

// Stands in for a zero divisor, so a flat box or a camera of no height still gives a finite scale.
constexpr float SHEET_FLOOR = 1.1920929e-7f;
constexpr float SHEET_MARGIN = 0.94f;
constexpr float SHEET_KEPT_FREE = 104.0f;

// Canvas points per paper unit, since the camera's height is the stretch of paper that fills the
// canvas from top to bottom.
float scale_of(const nav::Camera& c, float canvas_h) { return canvas_h / std::max(c.height, SHEET_FLOOR); }

std::array<float, 4> box_of(const sh::PaperBox& b) { return {b.x0, b.y0, b.x1, b.y1}; }

// Arrow keys, each at most once a frame, without ⌘ or ⌃; true when one moved the view.
bool sheet_arrows(keys::Input& keys, nav::Camera& c, float w, float h) {
  // A tenth of the shorter canvas side, turned into paper units, so a key press covers the same
  // distance on screen at every zoom: 60 points on an 800 by 600 canvas.
  const float step = 0.1f * std::min(w, h) / scale_of(c, h);
  const auto free_of_commands = [](const keys::Mods& m) { return !m.cmd && !m.command && !m.ctrl; };
  bool moved = false;
  const std::array<std::pair<keys::Key, std::array<float, 2>>, 4> arrows = {{
      {keys::Key::Left, {-1, 0}}, {keys::Key::Right, {1, 0}}, {keys::Key::Up, {0, 1}}, {keys::Key::Down, {0, -1}}}};
  for (const auto& [key, dir] : arrows) {
    if (keys.consume(key, free_of_commands) == 0) continue;
    c.target.x += dir[0] * step;
    c.target.y += dir[1] * step;
    moved = true;
  }
  return moved;
}

// Needs a front document that has a sheet; `show` checks both. All steps work on a local camera
// that is written back once at the end. Input moves it first, hover and paint then use the result,
// and a flight may replace it last.
void sheet_frame(Region& region, const layout::Rect& rect, state::AppState& app, ViewState& view) {
  state::document::Document& doc = *app.front_doc();
  const model::Sheet sheet_copy = *doc.model.sheet;
  nav::Camera camera = doc.camera;
  CanvasInput& in = region.input;
  const float w = rect.width(), h = rect.height();
  const std::array<float, 4> paper{0, 0, sheet_copy.paper[0], sheet_copy.paper[1]};

  // Fit when needed.
  const bool resized = view.size && ((*view.size)[0] != w || (*view.size)[1] != h);
  // The first frame fits the whole paper, and a resize fits it again only while the user hasn't
  // moved the view. This fit is immediate, without a flight.
  if (!view.sheet_fitted || (resized && !view.user_moved)) {
    camera = sheet_fit(camera, w, h, paper);
    view.sheet_fitted = true;
  }
  view.size = std::array<float, 2>{w, h};

  const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
  // The pointer measured from the canvas centre with y downwards, as `sheet_zoom` expects; without
  // a pointer it is the centre itself.
  const std::array<float, 2> anchor = in.pointer ? std::array<float, 2>{(*in.pointer)[0] - cx, (*in.pointer)[1] - cy}
                                                 : std::array<float, 2>{0, 0};
  bool moved = false;
  std::optional<nav::Camera> refit;
  if (camera.request) {
    if (const auto* z = std::get_if<nav::ViewRequest::Zoom>(&camera.request->value)) {
      // A requested zoom holds the point under the pointer only while the canvas is hovered;
      // otherwise it zooms about the centre.
      const auto a = in.hovered && in.pointer ? anchor : std::array<float, 2>{0, 0};
      sheet_zoom(camera, h, a[0], a[1], z->factor);
      moved = true;
    } else {
      // Any request other than a zoom becomes a fit of the paper. It is only noted here and flown
      // to further down, unless a pill action sets its own target.
      refit = sheet_fit(camera, w, h, paper);
    }
  }
  if (doc.view_request && !refit) refit = sheet_fit(camera, w, h, paper);
  if (in.down[0] && (in.dx != 0 || in.dy != 0)) {
    sheet_pan(camera, h, in.dx, in.dy);
    moved = true;
  }
  if (in.hovered) {
    for (const Wheel& wh : in.wheels) {
      if (wh.mods.ctrl || wh.mods.cmd || wh.mods.command) continue;
      // Wheel steps in points pan. Other units zoom by a power of the step, so a step of 0 changes
      // nothing and opposite steps cancel out within the zoom limits.
      if (wh.unit == WheelUnit::Point) {
        sheet_pan(camera, h, wh.dx, wh.dy);
      } else {
        sheet_zoom(camera, h, anchor[0], anchor[1], std::pow(WHEEL_ZOOM, wh.dy));
      }
      moved = true;
    }
    if (in.zoom_factor != 1.0f) {
      sheet_zoom(camera, h, anchor[0], anchor[1], in.zoom_factor);
      moved = true;
    }
  }
  // The arrows are consumed only when this condition holds, so otherwise the keys stay available.
  // `|=` still calls `sheet_arrows` when something else has already moved the view.
  if (!in.keyboard_taken && !app.overlay_open()) moved |= sheet_arrows(region.keys, camera, w, h);
  if (moved) {
    // A flight left running would overwrite the user's move with its own sample below.
    view.flight.reset();
    view.user_moved = true;
  }

  // Hover and click.
  const float s = scale_of(camera, h);
  std::optional<Item> over;
  if (in.hovered && in.pointer) {
    // Undoes the paper-to-canvas mapping; y changes sign because paper y grows upwards. At scale
    // 2, a pointer 100 points right of and 50 above the centre lies 50 and 25 units from the
    // target.
    const float px = camera.target.x + ((*in.pointer)[0] - cx) / s;
    const float py = camera.target.y - ((*in.pointer)[1] - cy) / s;
    // The first view whose bounds hold the point decides, edges included. If no View feature bears
    // its name, `over` stays empty and later views aren't tried.
    for (const auto& v : sheet_copy.views) {
      const sh::PaperBox b = sh::view_bounds(v);
      if (px < b.x0 || px > b.x1 || py < b.y0 || py > b.y1) continue;
      for (std::size_t i = 0; i < doc.model.features.size(); ++i) {
        const auto& f = doc.model.features[i];
        if (f.kind == model::FeatureKind::View && f.name == v.name) {
          over = Item{Item::Feature{i}};
          break;
        }
      }
      break;
    }
    // Also called with nothing when the pointer is over bare paper, so the receiver can drop its
    // last hover.
    if (region.hover) region.hover(over);
  }
  if (in.clicked) {
    if (!over) {
      app.queue_action(state::action::ClearSelection{});
    } else if (in.mods.shift || in.mods.cmd || in.mods.command) {
      app.queue_action(state::action::ToggleSelect{*over});
    } else {
      app.queue_action(state::action::Select{*over});
    }
  }

  // Paint and the pill.
  const sh::PaperMap map{rect, {camera.target.x, camera.target.y}, s};
  sh::paint(region.painter, map, sheet_copy, doc, region.palette);
  sh::PillAction pill;
  if (ImGui::GetCurrentContext() != nullptr)
    pill = sh::pill(region.painter, rect, camera, sheet_copy, !view.user_moved && !view.flight, region.palette);

  std::optional<nav::Camera> to;
  // Each action only chooses a target camera; the shared code after the visit starts the flight.
  // Actions without a target of their own fall to the last branch, which lets a noted refit
  // through.
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, sh::PillAction::Fit>) {
          to = sheet_fit(camera, w, h, paper);
          view.user_moved = false;
        } else if constexpr (std::is_same_v<A, sh::PillAction::ActualSize>) {
          nav::Camera c = camera;
          // Makes `scale_of` return exactly SHEET_TRUE_SIZE while the centre stays where it is.
          c.height = h / SHEET_TRUE_SIZE;
          c.request.reset();
          to = c;
          view.user_moved = true;
        } else if constexpr (std::is_same_v<A, sh::PillAction::TitleBlock>) {
          to = sheet_fit(camera, w, h, box_of(sh::title_block_box(paper[2], paper[3])));
          view.user_moved = true;
        } else if constexpr (std::is_same_v<A, sh::PillAction::View>) {
          // An index past the views leaves the target empty, so no flight starts.
          if (a.index < sheet_copy.views.size()) to = sheet_fit(camera, w, h, box_of(sh::view_bounds(sheet_copy.views[a.index])));
          view.user_moved = true;
        } else if constexpr (std::is_same_v<A, sh::PillAction::Zoom>) {
          nav::Camera c = camera;
          sheet_zoom(c, h, 0, 0, a.factor);
          c.request.reset();
          to = c;
          view.user_moved = true;
        } else {
          to = refit;
        }
      },
      pill.value);
  if (to) {
    to->target.z = 0;
    // Starts from the camera as it stands now, so an action during a flight continues from the
    // current position instead of jumping.
    view.flight = nav::Flight::new_(camera, *to, app.now, 0.0f);
  }
  // The paper was painted before the flight's step: its last step too is painted by the next frame.
  if (view.flight) {
    const nav::Flight::Sample at = view.flight->sample(app.now);
    camera = at.camera;
    if (at.finished) view.flight.reset();
    region.repaint = true;
  }
  // Requests last one frame; left set, they would zoom or refit again on the next.
  camera.request.reset();
  doc.camera = camera;
  doc.view_request.reset();
}

}  // namespace

nav::Camera sheet_fit(const nav::Camera& camera, float w, float h, const std::array<float, 4>& box) {
  nav::Camera c = camera;
  const float bw = box[2] - box[0], bh = box[3] - box[1];
  // The tighter side sets the scale, after the height gives up the space kept free. A 400 by 300
  // box on a 1000 by 704 canvas gets min(940 / 400, 564 / 300) = 1.88. The 28-point minimum keeps
  // the scale positive on very low canvases.
  const float s = std::min(SHEET_MARGIN * w / std::max(bw, SHEET_FLOOR),
                           SHEET_MARGIN * std::max(h - SHEET_KEPT_FREE, 28.0f) / std::max(bh, SHEET_FLOOR));
  c.height = h / s;
  c.target = {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2, 0};
  c.request.reset();
  return c;
}

void sheet_zoom(nav::Camera& camera, float canvas_h, float ax, float ay, float factor) {
  // Unusable input leaves the camera untouched; the negated comparisons also catch NaN.
  if (!std::isfinite(factor) || !(factor > 0.0f) || !(canvas_h > 0.0f) || !std::isfinite(ax) || !std::isfinite(ay))
    return;
  const float s = scale_of(camera, canvas_h);
  // The limits apply to the zoom relative to true size, so an oversized factor stops at the limit
  // instead of being refused.
  const float z = std::clamp(s / SHEET_TRUE_SIZE * factor, SHEET_MIN_ZOOM, SHEET_MAX_ZOOM);
  const float s2 = z * SHEET_TRUE_SIZE;
  // The paper point under the anchor stays there.
  camera.target.x += ax / s - ax / s2;
  // With y downwards on the canvas the signs are reversed. Going from scale 2 to 4 with the anchor
  // 100 points below the centre, the target moves by -50 + 25 = -25 units.
  camera.target.y += -ay / s + ay / s2;
  camera.height = canvas_h / s2;
}

void sheet_pan(nav::Camera& camera, float canvas_h, float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  const float s = scale_of(camera, canvas_h);
  // The target moves against the drag so the paper follows the pointer: 10 points to the right at
  // scale 2 moves it 5 units left.
  camera.target.x -= dx / s;
  camera.target.y += dy / s;
}

void show(Region& region, const layout::Rect& rect, state::AppState& app) {
  state::document::Document* doc = app.front_doc();
  // The negated comparisons turn away NaN sizes as well as empty ones, before anything divides by
  // them.
  if (doc == nullptr || !(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  // Another tab came to the front: menus left open over the last one close, its dimensions start afresh.
  if (region.memory.front != doc->id) {
    for (auto& [id, v] : region.memory.views) v.menu.reset();
    region.memory.views[doc->id].dims = {};
    region.memory.front = doc->id;
  }
  ViewState& view = region.memory.views[doc->id];
  if (doc->model.sheet) {
    sheet_frame(region, rect, app, view);
  } else {
    show_3d(region, rect, app, view);
  }
}

}  // namespace tarnel_fe::viewport
