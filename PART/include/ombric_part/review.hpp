// Who made and who accepted each feature, and a feature's numeric fields with their bound expressions.
#pragma once

#include <optional>
#include <string>

#include "ombric_part/feature/field.hpp"

namespace ombric_part::review {

// Texts stored exactly as passed: one line each, not blank.
struct Provenance {
  std::string made_by;
  std::optional<std::string> accepted_by;

  friend bool operator==(const Provenance&, const Provenance&) = default;
};

struct FieldValue {
  feature::Field field;
  std::optional<std::string> expression;  // bound to the field's slot

  friend bool operator==(const FieldValue&, const FieldValue&) = default;
};

}  // namespace ombric_part::review
