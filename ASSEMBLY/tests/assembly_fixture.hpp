// Small records the assembly tests build their states from.
#pragma once

#include <cstdint>
#include <optional>

#include "ombric_assembly/model.hpp"

namespace ombric_assembly::fixture {

// A mate from the connector "top" of one occurrence to "bottom" of another.
inline model::Mate mate_between(std::uint64_t id, model::MateKind kind, model::Path a, model::Path b,
                                std::optional<double> value = std::nullopt) {
  model::Mate m;
  m.id = id;
  m.kind = kind;
  m.a = model::ConnRef::adhoc(a, model::Target::Named{"top"});
  m.b = model::ConnRef::adhoc(b, model::Target::Named{"bottom"});
  m.value = value;
  return m;
}

}  // namespace ombric_assembly::fixture
