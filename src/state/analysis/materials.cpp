// The built-in material table.
#include <array>
#include <string>

#include "tarnel_fe/state/analysis/materials.hpp"

namespace tarnel_fe::state::analysis {

namespace {

// Densities are in g/cm³, not in the design unit. `material_appearance` finds a row by its exact
// name, so a renamed row no longer gives its colour to parts that carry the old name.
constexpr std::array<MaterialRow, 13> MATERIALS{{
    {"PLA", 1.24, {236, 230, 211}},
    {"PETG", 1.27, {201, 217, 224}},
    {"ABS", 1.04, {232, 226, 207}},
    {"ASA", 1.07, {227, 224, 214}},
    {"TPU", 1.21, {90, 94, 102}},
    {"Nylon", 1.14, {239, 234, 220}},
    {"Acrylic", 1.18, {216, 232, 238}},
    {"Plywood", 0.6, {201, 168, 124}},
    {"Aluminium", 2.7, {183, 189, 196}},
    {"Steel", 7.85, {134, 141, 149}},
    {"Stainless steel", 8, {164, 171, 178}},
    {"Brass", 8.5, {200, 160, 72}},
    {"Copper", 8.96, {184, 115, 51}},
}};

}  // namespace

std::span<const MaterialRow> materials() { return MATERIALS; }

// Cubic millimetres in one cubic design unit; an inch gives 25.4³ = 16387.064, and any unit not
// listed counts as millimetres.
double cubic_factor(ombric_part::feature::LengthUnit unit) {
  using ombric_part::feature::LengthUnit;
  switch (unit) {
    case LengthUnit::Centimeter: return 1000.0;
    case LengthUnit::Meter: return 1000000000.0;
    case LengthUnit::Inch: return 16387.064;
    default: return 1.0;
  }
}

// Steel at 7.85 g/cm³ is stored as 0.00785 in a millimetre design and 7.85 in a centimetre one.
ombric_part::parts::Material material(std::string_view name, ombric_part::feature::LengthUnit unit,
                                      double grams_per_cm3) {
  return {std::string(name), grams_per_cm3 / 1000.0 * cubic_factor(unit)};
}

// The match is case-sensitive; an unknown name has no colour.
std::optional<ombric_part::part::Rgb> material_appearance(std::string_view name) {
  for (const auto& row : MATERIALS) {
    if (row.name == name) return row.colour;
  }
  return std::nullopt;
}

}  // namespace tarnel_fe::state::analysis
