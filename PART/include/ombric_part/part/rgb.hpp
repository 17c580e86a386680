// A display colour: three bytes red, green, blue. An absent colour is an absent optional.
#pragma once

#include <cstdint>

namespace ombric_part::part {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace ombric_part::part
