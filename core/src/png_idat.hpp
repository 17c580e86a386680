// The image-data chunks of a PNG file, shared by the encoder and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ombric_core::png {

// Largest data length of one chunk (2^31 − 1).
inline constexpr std::size_t MAX_CHUNK_DATA = 0x7FFFFFFF;

// Appends the zlib stream as IDAT chunks of at most `limit` bytes each.
void append_idat(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> zlib, std::size_t limit);

}  // namespace ombric_core::png
