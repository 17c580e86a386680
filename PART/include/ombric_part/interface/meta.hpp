// The part's metadata: identity, name, material, origin, properties and length unit, with their check.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "ombric_part/feature/named.hpp"
#include "ombric_part/parts.hpp"

namespace ombric_part::interface {

struct Meta {
  std::string id;                           // 16 lowercase hexadecimal digits
  std::string name;                         // one line; empty when unnamed
  std::optional<parts::Material> material;  // density in g/cm³
  std::optional<std::string> from;          // id of the part this one was copied from
  std::map<std::string, std::string> props;
  feature::LengthUnit units = feature::LengthUnit::Millimeter;

  friend bool operator==(const Meta&, const Meta&) = default;

  // The first refusal: a line break in the name or the material's name, a density that is not finite, a
  // line break in a property value (in name order), then a property name that is not one word.
  std::optional<std::string> check() const;
};

}  // namespace ombric_part::interface
