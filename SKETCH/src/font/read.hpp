// Bounds-checked reads of big-endian font data and the font error texts, shared by the font sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace ombric_sketch::font::read {

using Bytes = std::span<const std::uint8_t>;
template <class T>
using Result = std::expected<T, std::string>;

// Every font error but the two complete texts below is a short text behind this prefix.
inline constexpr std::string_view PREFIX = "Unsupported or corrupt font: ";

// Limits against hostile files: composite component visits and points per outline, operators run per
// CFF glyph, pair subtables kept from GPOS, points of a laid-out text.
inline constexpr std::size_t MAX_COMPONENTS = 4096;
inline constexpr std::size_t MAX_OUTLINE_POINTS = 65536;
inline constexpr std::size_t MAX_CHARSTRING_OPERATORS = 1000000;
inline constexpr std::size_t MAX_PAIR_SUBTABLES = 4096;
inline constexpr std::size_t MAX_LAYOUT_POINTS = 4194304;

std::string corrupt(std::string_view short_text);
std::string past_end();
std::string overflow();

inline std::unexpected<std::string> fail(std::string_view short_text) { return std::unexpected(corrupt(short_text)); }

// a + b, or "overflow".
inline Result<std::size_t> add(std::size_t a, std::size_t b) {
  if (a > std::numeric_limits<std::size_t>::max() - b) return std::unexpected(overflow());
  return a + b;
}

// `offset` when [offset, offset + size) lies inside the data.
inline Result<std::size_t> check(Bytes d, std::size_t offset, std::size_t size) {
  if (offset > std::numeric_limits<std::size_t>::max() - size) return std::unexpected(overflow());
  if (offset + size > d.size()) return std::unexpected(past_end());
  return offset;
}

// Unchecked loads from a range already checked.
inline std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

inline Result<std::uint8_t> u8(Bytes d, std::size_t offset) {
  if (offset >= d.size()) return std::unexpected(past_end());
  return d[offset];
}
inline Result<std::int8_t> i8(Bytes d, std::size_t offset) {
  if (offset >= d.size()) return std::unexpected(past_end());
  return static_cast<std::int8_t>(d[offset]);
}
inline Result<std::uint16_t> u16(Bytes d, std::size_t offset) {
  auto at = check(d, offset, 2);
  if (!at) return std::unexpected(std::move(at.error()));
  return be16(d.data() + offset);
}
inline Result<std::int16_t> i16(Bytes d, std::size_t offset) {
  auto v = u16(d, offset);
  if (!v) return std::unexpected(std::move(v.error()));
  return static_cast<std::int16_t>(*v);
}
inline Result<std::uint32_t> u32(Bytes d, std::size_t offset) {
  auto at = check(d, offset, 4);
  if (!at) return std::unexpected(std::move(at.error()));
  return be32(d.data() + offset);
}
inline Result<std::int32_t> i32(Bytes d, std::size_t offset) {
  auto v = u32(d, offset);
  if (!v) return std::unexpected(std::move(v.error()));
  return static_cast<std::int32_t>(*v);
}

}  // namespace ombric_sketch::font::read
