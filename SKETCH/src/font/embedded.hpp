// The bytes of the built-in font, compiled in from assets/fonts/Inter-Subset.ttf.
#pragma once

#include <cstdint>
#include <span>

namespace ombric_sketch::font::embedded {

std::span<const std::uint8_t> inter_subset();

}  // namespace ombric_sketch::font::embedded
