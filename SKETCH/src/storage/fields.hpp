// Field forms of the sketch text: ids, counts and numbers read from one token and appended to the output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombric_sketch::storage {

// Ids and counts lie below 2^63.
inline constexpr std::uint64_t ID_LIMIT = std::uint64_t{1} << 63;

// Unsigned decimal with an optional leading "+", up to 2^64 - 1.
std::optional<std::uint64_t> read_u64(std::string_view token);
// The same below 2^63.
std::optional<std::uint64_t> read_id(std::string_view token);
std::optional<std::uint32_t> read_u32(std::string_view token);
// Any decimal float spelling, consumed whole, with a finite value.
std::optional<double> read_number(std::string_view token);

void append_u64(std::string& out, std::uint64_t v);
// The shortest round-trip decimal, in exponent form only where a plain one would be very long.
void append_number(std::string& out, double v);

}  // namespace ombric_sketch::storage
