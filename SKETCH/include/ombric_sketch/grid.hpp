// The sketch grid as the editor keeps it: spacings and display switches.
#pragma once

#include <optional>

namespace ombric_sketch::grid {

// Both spacings are valid when finite and within these bounds (mm), bounds included.
inline constexpr double MIN_SPACING = 1e-6;
inline constexpr double MAX_SPACING = 1e6;

struct GridSettings {
  double spacing = 10.0;      // mm between grid lines
  double snap_spacing = 5.0;  // mm between snap points
  bool show_grid = true;
  bool show_axes = true;
  bool snap_to_grid = false;
  bool adaptive = true;  // the displayed step follows the zoom

  friend bool operator==(const GridSettings&, const GridSettings&) = default;

  // The step (mm) between displayed grid lines at a zoom in pixels per mm: the spacing, or when adaptive
  // the spacing times a power of 5 that puts lines 20 to 100 px apart; nothing when the grid is hidden,
  // a spacing is invalid, the zoom is not a positive normal number, or lines would be under 4 px apart.
  std::optional<double> display_spacing(double zoom) const;
};

}  // namespace ombric_sketch::grid
