// Texts shared by the 3MF writer and reader: unit words and the names of the package's parts.
#pragma once

#include <array>
#include <string_view>

namespace cadkernel::io::threemf {

// Indexed by the unit's number.
inline constexpr std::array<std::string_view, 6> UNIT_WORDS = {"micron", "millimeter", "centimeter",
                                                              "inch",   "foot",       "meter"};
inline constexpr std::string_view MODEL_PART = "3D/3dmodel.model";

}  // namespace cadkernel::io::threemf
