// The sketch grid as the editor keeps it: spacings and display switches.
#pragma once

namespace ombric_sketch::grid {

struct GridSettings {
  double spacing = 10.0;      // mm between grid lines
  double snap_spacing = 5.0;  // mm between snap points
  bool show_grid = true;
  bool show_axes = true;
  bool snap_to_grid = false;
  bool adaptive = true;  // the displayed step follows the zoom

  friend bool operator==(const GridSettings&, const GridSettings&) = default;
};

}  // namespace ombric_sketch::grid
