// The editor's own controls, shown when no host embeds it: laid-out buttons, the actions of its grid
// panel, and the bands of the canvas they take.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "ombric_sketch/editor/host.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::editor {

// Width of the right panel kept for the editor's own controls, in pixels.
inline constexpr double PANEL_SIDE = 284.0;

// What a press on a button of the editor's own panels does besides running a host command.
struct PanelAction {
  struct OpenGrid {
    friend bool operator==(const OpenGrid&, const OpenGrid&) = default;
  };
  // Flips grid flag 0 show grid, 1 show axes, 2 snap to grid, 3 adaptive display.
  struct Toggle {
    std::uint8_t flag = 0;
    friend bool operator==(const Toggle&, const Toggle&) = default;
  };
  // Starts typing the grid spacing, or the snap spacing.
  struct EditSpacing {
    bool snap = false;
    friend bool operator==(const EditSpacing&, const EditSpacing&) = default;
  };
  struct ApplySpacing {
    friend bool operator==(const ApplySpacing&, const ApplySpacing&) = default;
  };
  struct CancelSpacing {
    friend bool operator==(const CancelSpacing&, const CancelSpacing&) = default;
  };
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };
  struct ResetGrid {
    friend bool operator==(const ResetGrid&, const ResetGrid&) = default;
  };
  using Kind = std::variant<OpenGrid, Toggle, EditSpacing, ApplySpacing, CancelSpacing, Done, ResetGrid>;
  Kind kind = OpenGrid{};

  friend bool operator==(const PanelAction&, const PanelAction&) = default;
};

// One laid-out control; its rectangle in canvas pixels holds x <= px < x + width, y <= py < y + height.
struct Button {
  std::string label;
  std::variant<host::Command, PanelAction> action;
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool checked = false;
  bool enabled = true;  // only enabled buttons can be hit

  friend bool operator==(const Button&, const Button&) = default;

  bool contains(model::Vec2 at) const { return x <= at.x && at.x < x + width && y <= at.y && at.y < y + height; }
};

}  // namespace ombric_sketch::editor
