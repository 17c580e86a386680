// Finished clicks in the 3D view turned into queued actions: selecting, toggling and adding, holes, opening
// the feature that made a face, Done on empty canvas, and opening the canvas menu.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/keys/input.hpp"

namespace tarnel_fe::viewport {

// What lies under a point: an item, nothing, or no answer yet (the GPU answers in a later frame).
struct PickAnswer {
  bool ready = true;
  std::optional<ombric_core::selection::item::Item> item;
};

enum class ClickKind : std::uint8_t { Primary = 0, Double = 1, Secondary = 2, None = 3 };

// The click of the frame: a primary double click, a primary click, a secondary click, or none.
ClickKind classify_click(const CanvasInput& in);

// A ray through the pointer into the model (64-bit; the direction unit length).
struct PickRay {
  std::array<double, 3> origin{};
  std::array<double, 3> dir{};
};

// A click whose pick was not ready, resolved in a later frame.
struct PendingPress {
  std::array<float, 2> at{};
  ClickKind kind = ClickKind::Primary;
  keys::Mods mods;
  std::optional<PickRay> ray;
};

// One finished click on the item under the pointer (or none); Primary, Double and Secondary act.
void pressed(state::AppState& app, ViewState& view, const std::optional<ombric_core::selection::item::Item>& item,
             const keys::Mods& mods, ClickKind kind, const std::optional<PickRay>& ray, float x, float y);

}  // namespace tarnel_fe::viewport
