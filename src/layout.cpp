// The window zones of a frame.
#include "tarnel_fe/layout.hpp"

#include <algorithm>

namespace tarnel_fe::layout {

namespace {

// The tests run from widest to narrowest, so the first hit is the right class; NaN fails them all
// and gives 0.
std::uint8_t width_class_of(float w) {
  if (w >= 1440) return 4;
  if (w >= 1200) return 3;
  if (w >= 840) return 2;
  if (w >= 600) return 1;
  return 0;
}

// The first row whose threshold for the style fits the width; 5 when none does.
std::uint8_t bar_class_of(float w, std::uint8_t style) {
  // The second column serves style 1, the first every other style. A width of 900 gives row 3 in
  // the first column, but row 4 in the second, where row 3 needs 971.
  static constexpr float kThresholds[5][2] = {{1381, 1481}, {1253, 1353}, {1157, 1257}, {871, 971}, {600, 614}};
  for (std::uint8_t row = 0; row < 5; ++row) {
    if (kThresholds[row][style == 1 ? 1 : 0] <= w) return row;
  }
  return 5;
}

}  // namespace

// Stacks the zones from the top: toolbar, 28 for the heads, canvas, operation bar, 24 for the
// status line. With H = 800, a toolbar and a 52 bar, the canvas zone E is 800 - 44 - 28 - 52 - 24
// = 652.
Bench bench(Rect r, const BenchParams& p) {
  const float x0 = r.x0, y0 = r.y0, W = r.width(), H = r.height();
  Bench b;
  b.rect = r;
  b.width_class = width_class_of(W);
  const bool compact = b.width_class < 3;
  float f = 0;
  if (b.width_class == 4) {
    f = p.navigator ? 256 : 0;
  } else if (b.width_class == 3) {
    f = p.navigator ? 232 : 0;
  } else if (b.width_class >= 1) {
    f = 48;  // a rail, shown or not
  }
  const float B = f > 0 ? 1 : 0;
  b.bar_class = bar_class_of(W, p.bar_keys);
  const float v = b.bar_class >= 4 ? 80 : 52;
  const float w = p.toolbar ? 44 : 0;
  const float C = y0 + w, D = C + 28;
  const float E = std::max(H - w - 28 - v - 24, 0.0f);
  const float I = D + E, F = x0 + f, K = F + B;
  float J = std::max(W - f - B, 0.0f);
  const float Q = C + std::max(E + 28, 0.0f);

  float S = 0;
  if (p.terminal) {
    if (p.terminal->at_bottom) {
      S = p.terminal->stored ? std::max(*p.terminal->stored, 120.0f) : 300.0f;
      // Comes after the minimum of 120, so the canvas wins: it keeps 160 plus 1 for the divider.
      // With E = 400 the terminal gets at most 239.
      S = std::min(S, std::max(E - 161, 0.0f));
    } else {
      S = p.terminal->stored ? std::max(*p.terminal->stored, 320.0f) : 440.0f;
      // The same rule sideways: 360 stay for the canvas and 1 for the divider.
      S = std::min(S, std::max(J - 361, 0.0f));
    }
  }
  float M = I;
  if (p.terminal && S > 0 && p.terminal->at_bottom) {
    b.terminal = {K, I - S, K + J, I};
    b.terminal_divider = {K, I - S - 1, K + J, I - S};
    M = D + std::max(E - S - 1, 0.0f);
  } else if (p.terminal && S > 0) {
    const float o = x0 + W - S;
    b.terminal = {o, C, o + S, Q};
    b.terminal_divider = {o - 1, C, o, Q};
    // Narrows the tab row and canvas below, so this must run before they are set.
    J = std::max(J - S - 1, 0.0f);
  } else {
    // No terminal, or one squeezed to 0, leaves empty rectangles at the window's corner.
    b.terminal = {x0, y0, x0, y0};
    b.terminal_divider = {x0, y0, x0, y0};
  }

  const float L = compact ? 200 : f + B;
  const float U = b.width_class >= 2 ? 288 : 0;
  const float X1 = x0 + std::max(W, 0.0f);
  b.top_bar = {x0, y0, X1, y0 + w};
  b.navigator_head = {x0, C, x0 + f, D};
  b.tab_row = {K, C, K + J, D};
  // Rail and navigator share one column; the one not in use gets zero width.
  b.rail = compact ? Rect{x0, D, x0 + f, I} : Rect{x0, D, x0, D};
  b.navigator = compact ? Rect{x0, D, x0, I} : Rect{x0, D, x0 + f, I};
  b.canvas = {K, D, K + J, M};
  b.navigator_divider = {F, C, F + B, Q};
  b.operation_bar = {x0, I, X1, I + v};
  b.status_line = {x0, I + v, X1, I + v + 24};
  b.status_left = {x0, I + v, x0 + L, I + v + 24};
  b.status_middle = {x0 + L, I + v, x0 + L + std::max(W - L - U, 0.0f), I + v + 24};
  b.status_right = {x0 + W - U, I + v, x0 + W, I + v + 24};
  return b;
}

}  // namespace tarnel_fe::layout
