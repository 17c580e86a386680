// The built-in material table and the helpers that turn a material into a stored density or a colour.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ombric_part/feature/named.hpp"
#include "ombric_part/part/rgb.hpp"
#include "ombric_part/parts.hpp"

namespace tarnel_fe::state::analysis {

struct MaterialRow {
  std::string_view name;
  double density = 0.0;  // g/cm³
  ombric_part::part::Rgb colour;
};

// The 13 built-in materials, in menu order.
std::span<const MaterialRow> materials();

// mm³ per cubic design unit; 1 for a byte past the four units.
double cubic_factor(ombric_part::feature::LengthUnit unit);

// The material as a part stores it: its density in grams per cubic design unit.
ombric_part::parts::Material material(std::string_view name, ombric_part::feature::LengthUnit unit,
                                      double grams_per_cm3);

// The table colour of a material name, compared exactly; none for any other name.
std::optional<ombric_part::part::Rgb> material_appearance(std::string_view name);

}  // namespace tarnel_fe::state::analysis
