// A 3D sketch edited in place: the 3D sketch editor with the working copy, the feature it edits and the
// sketch as it was when it opened; and writing the edited sketch into the part.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ombric_part/feature/named.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_part::part {
struct Part;
}

namespace ombric_core::sketch3_mode {

// The name of a new 3D sketch feature.
inline constexpr const char* NEW_SKETCH3_NAME = "3D Sketch";

struct Sketch3Session {
  std::optional<std::uint64_t> feature;  // none for a new 3D sketch
  ombric_sketch::sketch3d::editor::Editor3 editor;
  ombric_sketch::sketch3d::model::Sketch3 as_opened;  // empty for a new one

  // On a stored 3D sketch feature; "not a 3D sketch" for any other id.
  static std::expected<Sketch3Session, std::string> begin(const ombric_part::part::Part& part, std::uint64_t id);
  // A new 3D sketch in the design's unit.
  static Sketch3Session new_in(ombric_part::feature::LengthUnit unit);
};

// Writes the sketch into the feature (one undo step unless nothing changed), or adds it as a new feature
// under the name at the rollback position; the feature's id.
std::expected<std::uint64_t, std::string> commit(ombric_part::part::Part& part, std::optional<std::uint64_t> feature,
                                                 const std::string& name, ombric_sketch::sketch3d::model::Sketch3 sketch);

}  // namespace ombric_core::sketch3_mode
