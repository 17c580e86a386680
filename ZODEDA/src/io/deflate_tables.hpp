// The length and distance code tables shared by the compressor and the decoder (RFC 1951 3.2.5).
#pragma once

#include <array>
#include <cstdint>

namespace cadkernel::deflate_tables {

// Length codes 257 to 285, indexed by code - 257.
inline constexpr std::array<std::uint16_t, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                              15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                              67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance codes 0 to 29.
inline constexpr std::array<std::uint16_t, 30> DIST_BASE = {1,    2,    3,    4,    5,    7,     9,     13,
                                                            17,   25,   33,   49,   65,   97,    129,   193,
                                                            257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                                            4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, 30> DIST_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

inline constexpr std::uint32_t END_OF_BLOCK = 256;
inline constexpr std::uint32_t MAX_MATCH = 258;
inline constexpr std::uint32_t MIN_MATCH = 3;
inline constexpr std::uint32_t WINDOW = 32768;  // farthest distance a match may reach back

}  // namespace cadkernel::deflate_tables
