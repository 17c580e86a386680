// Shrinking an RGBA picture so that its longer side fits a limit, before it becomes a texture.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace tarnel_fe::sketch::draw {

// A picture of width × height RGBA pixels, rows top to bottom without padding: the caller's bytes when
// nothing had to change, else a buffer of its own.
struct Fitted {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> pixels;

  bool borrowed() const { return pixels.index() == 0; }
  std::span<const std::uint8_t> bytes() const;
};

// The picture shrunk by the whole factor f = ⌈longer side / limit⌉ (a limit of 0 counts as 1): each output
// pixel is the mean, rounded down per channel, of the f × f block it covers, blocks at the right and bottom
// edges averaging only the pixels they have. A picture that fits, or has no rows or columns, comes back
// borrowed. `pixels` holds at least width × height × 4 bytes.
Fitted fit_side(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels,
                std::uint32_t limit);

}  // namespace tarnel_fe::sketch::draw
