// A walk back through a design's history, newest step first: the part's own undo steps. Each step carries
// its label and the author its edit recorded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "ombric_part/part.hpp"

namespace tarnel_fe::engine::sync {

class Walk {
 public:
  explicit Walk(const ombric_part::part::Part& part) : part_(&part), left_(part.undo.size()) {}

  struct Step {
    std::string label;
    std::optional<std::string> author;
  };
  // The newest remaining step, then one step further back; none when no step remains.
  std::optional<Step> step();

 private:
  const ombric_part::part::Part* part_;
  std::size_t left_;
};

}  // namespace tarnel_fe::engine::sync
