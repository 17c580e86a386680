// A design to be placed in an assembly: its part, its pictures and where it comes from.
#pragma once

#include <optional>
#include <string>

#include "ombric_core/picture/bytes.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/files.hpp"

namespace tarnel_fe::engine::asm_ {

struct Placing {
  ombric_part::part::Part part;
  std::optional<files::DesignKey> key;
  std::string name;
  std::string path;
  ombric_core::picture::Pictures pictures;
};

}  // namespace tarnel_fe::engine::asm_
