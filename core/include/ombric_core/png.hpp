// PNG files of 8-bit RGBA pictures, written without compression: the rows go into stored deflate blocks
// of a zlib stream, so the cost is one copy of the pixels and two checksum passes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ombric_core::png {

// The PNG file of a width × height picture given as red, green, blue, alpha bytes per pixel, rows from the
// top, no padding. A pixel buffer of another size, a size that overflows, or a zero width or height
// raises base::InternalError: callers always pass a buffer read back at the size they name.
std::vector<std::uint8_t> encode_rgba(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels);

// Appends one chunk: data length, the four type bytes, the data, the CRC-32 of type and data.
void chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data);

}  // namespace ombric_core::png
