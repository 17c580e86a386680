// The central canvas in process: an application, the canvas's memory and one frame's input, fed to
// `viewport::show` frame by frame.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "support/painter_fixture.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport/frame.hpp"

namespace tarnel_fe::viewport::canvas_testing {

// Opens a design tab named "Box" whose engine holds the part and shows the scene; the engine.
inline std::shared_ptr<engine::design::DesignDoc> open_shown_design(
    state::AppState& app, const ombric_part::part::Part& part, std::shared_ptr<const ombric_core::scene::Scene> scene) {
  auto engine = std::make_shared<engine::design::DesignDoc>(engine::design::DesignDoc::unstarted(part));
  engine->scene = std::move(scene);
  state::design::open_design(app, "Box", engine);
  return engine;
}

struct CanvasRig {
  state::AppState app{};
  painter_testing::RecordingPainter painter;
  CanvasInput input;
  keys::Input keys;
  CanvasMemory memory;
  double now = 10.0;
  std::optional<ombric_core::selection::item::Item> hovered;
  // Lent as the window's render state when set.
  GpuState* gpu = nullptr;
  // Stands in for the id buffer's point pick when set.
  std::function<PickAnswer(float, float)> point_pick;
  // The key router's Escape: taken this frame, and claimed for the next.
  std::function<bool()> esc_taken;
  std::function<void()> claim_esc;
  // The layers over the 3D view and the GUI context they keep their records in; none by default.
  std::span<const Layer> layers;
  ImGuiContext* context = nullptr;
  // The pointer shape the last frame asked for.
  std::optional<Cursor> cursor;

  CanvasRig() = default;
  // One tab showing the model.
  explicit CanvasRig(model::Model model) {
    app.tabs.push_back(state::document::Document::new_("Tab", std::move(model)));
    app.front = 0;
  }
  state::document::Document& doc() { return app.tabs[app.front]; }
  ViewState& view() { return memory.views[doc().id]; }

  // One frame over `rect`; the input's events are used once. Answers whether a repaint was asked for.
  bool frame(const layout::Rect& rect, float dt = 1.0f / 60) {
    now += dt;
    app.now = now;
    Region region{painter,      input, keys, memory, renderer::palette_of(false), now, dt, gpu, std::nullopt, false, {}, {}, {},
                  {},           nullptr, std::nullopt};
    region.hover = [&](const std::optional<ombric_core::selection::item::Item>& item) { hovered = item; };
    region.point_pick = point_pick;
    region.esc_taken = esc_taken;
    region.claim_esc = claim_esc;
    region.layers = layers.data();
    region.layer_count = layers.size();
    region.context = context;
    show(region, rect, app);
    cursor = region.cursor;
    input.wheels.clear();
    input.clicked = false;
    input.secondary_clicked = false;
    input.middle_double = false;
    input.click_count = 1;
    keys.events.clear();
    input.pressed = {};
    input.released = {};
    input.dx = input.dy = 0;
    input.zoom_factor = 1;
    return region.repaint;
  }
  // A middle-button press at (x, y), hovering the canvas.
  void press_middle(const layout::Rect& rect, float x, float y, float dt = 1.0f / 60) {
    input.hovered = true;
    input.pointer = std::array<float, 2>{x, y};
    input.down[2] = input.pressed[2] = true;
    frame(rect, dt);
  }
  // A middle drag of (dx, dy) points in `steps` frames from the canvas centre.
  void middle_drag(const layout::Rect& rect, float dx, float dy, int steps = 1) {
    press_middle(rect, (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
    for (int i = 0; i < steps; ++i) {
      input.dx = dx / steps;
      input.dy = dy / steps;
      frame(rect);
    }
    input.down[2] = false;
    input.released[2] = true;
    frame(rect);
  }
};

}  // namespace tarnel_fe::viewport::canvas_testing
