// The box filter that fits a picture under a side limit: one pass over the source rows, 64-bit sums.
#include "tarnel_fe/sketch/fit_side.hpp"

#include <algorithm>
#include <cstddef>

namespace tarnel_fe::sketch::draw {

// The pixels are either a view of the caller's bytes or a buffer that Fitted owns, so the returned
// span lives as long as whichever of the two it points into.
std::span<const std::uint8_t> Fitted::bytes() const {
  if (const auto* view = std::get_if<std::span<const std::uint8_t>>(&pixels)) return *view;
  return std::get<std::vector<std::uint8_t>>(pixels);
}

Fitted fit_side(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels,
                std::uint32_t limit) {
  const std::uint64_t side = std::max<std::uint32_t>(limit, 1);
  const std::uint64_t longer = std::max(width, height);
  // Rounded up, so that the longer side ends within the limit: 1001 pixels under a limit of 300
  // give 1300 / 300 = 4, then (1001 + 3) / 4 = 251 columns.
  const std::uint64_t f = (longer + side - 1) / side;
  // An empty picture, or one already within the limit, comes back as a view without a copy, so the
  // caller has to keep its pixels alive.
  if (width == 0 || height == 0 || f <= 1) return {width, height, pixels};
  const auto out_w = static_cast<std::uint32_t>((width + f - 1) / f);
  const auto out_h = static_cast<std::uint32_t>((height + f - 1) / f);
  std::vector<std::uint8_t> out(std::size_t{out_w} * out_h * 4, 0);
  // One output row's sums at a time, filled by the f source rows it covers.
  std::vector<std::uint64_t> sums(std::size_t{out_w} * 4);
  const std::size_t stride = std::size_t{width} * 4;
  for (std::uint32_t oy = 0; oy < out_h; ++oy) {
    std::ranges::fill(sums, 0);
    const std::uint64_t y0 = oy * f;
    const std::uint64_t y1 = std::min<std::uint64_t>(height, y0 + f);
    for (std::uint64_t y = y0; y < y1; ++y) {
      const std::uint8_t* row = pixels.data() + y * stride;
      for (std::uint32_t ox = 0; ox < out_w; ++ox) {
        const std::uint64_t x0 = ox * f;
        // The last box is cut at the right edge: with 1001 columns and f = 4, column 250 covers
        // source pixel 1000 alone.
        const std::uint64_t x1 = std::min<std::uint64_t>(width, x0 + f);
        std::uint64_t* s = &sums[std::size_t{ox} * 4];
        for (std::uint64_t x = x0; x < x1; ++x) {
          const std::uint8_t* p = row + x * 4;
          s[0] += p[0];
          s[1] += p[1];
          s[2] += p[2];
          s[3] += p[3];
        }
      }
    }
    const std::uint64_t rows = y1 - y0;
    std::uint8_t* dst = &out[std::size_t{oy} * out_w * 4];
    for (std::uint32_t ox = 0; ox < out_w; ++ox) {
      const std::uint64_t x0 = ox * f;
      // A cut box is divided by the pixels it really covers, or the edges would come out too low.
      // The output size is rounded up just far enough that no box is empty, so n is at least 1.
      const std::uint64_t n = (std::min<std::uint64_t>(width, x0 + f) - x0) * rows;
      for (std::size_t c = 0; c < 4; ++c)
        dst[std::size_t{ox} * 4 + c] = static_cast<std::uint8_t>(sums[std::size_t{ox} * 4 + c] / n);
    }
  }
  return {out_w, out_h, std::move(out)};
}

}  // namespace tarnel_fe::sketch::draw
