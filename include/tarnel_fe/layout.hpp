// The window's zones for one frame: toolbar, navigator, tab row, canvas, operation bar, status line and the
// terminal dock, from the content rectangle and a few flags. Pure; allocates nothing.
#pragma once

#include <cstdint>
#include <optional>

namespace tarnel_fe::layout {

// Points; min x, min y, max x, max y.
struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Terminal {
  bool at_bottom = true;
  std::optional<float> stored;  // height at the bottom, width at the right
};

struct BenchParams {
  bool navigator = true;
  bool toolbar = true;
  std::uint8_t bar_keys = 0;  // bar-key style, 0 or 1
  std::optional<Terminal> terminal;
};

struct Bench {
  Rect rect;
  Rect top_bar, navigator_head, tab_row, rail, navigator, canvas, navigator_divider, operation_bar, status_line,
      status_left, status_middle, status_right, terminal, terminal_divider;
  std::uint8_t bar_class = 0;    // 0 … 5, 0 the most room for the operation bar
  std::uint8_t width_class = 0;  // 0 … 4
  friend bool operator==(const Bench&, const Bench&) = default;
};

Bench bench(Rect rect, const BenchParams& params);

}  // namespace tarnel_fe::layout
