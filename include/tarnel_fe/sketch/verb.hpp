// A sketch verb as the menus and cards list it, and the name of a sketch's camera framing: what headers
// that offer verbs or framings need without the open sessions.
#pragma once

#include <optional>
#include <string>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

// The camera framing of a sketch plane: what it lies on, origin, unit normal and screen-up direction.
using SketchFrame = state::document::SketchPlane;

// One sketch verb: why it cannot run (none when it can), its key, its label (its identity).
struct SketchVerb {
  std::optional<std::string> why;
  std::optional<std::string> key;
  std::string label;

  friend bool operator==(const SketchVerb&, const SketchVerb&) = default;
};

}  // namespace tarnel_fe::sketch
