// A walk back through a design's history, newest step first: the part's own undo steps, then those of the
// earlier versions a shared design keeps from before each install. Each step carries its label and the author
// its edit recorded.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ombric_part/part.hpp"

namespace tarnel_fe::engine::sync {

class Walk {
 public:
  // The earlier versions run oldest first; they are walked from the newest end.
  explicit Walk(const ombric_part::part::Part& part, std::span<const ombric_part::part::Part> earlier = {})
      : part_(&part), left_(part.undo.size()), earlier_(earlier), versions_(earlier.size()) {}

  struct Step {
    std::string label;
    std::optional<std::string> author;
  };
  // The newest step not yet stepped past, crossing into earlier versions; none when no step remains.
  std::optional<Step> step();
  // Steps past the newest step, as undoing it on the walked part would.
  void back();

 private:
  const ombric_part::part::Part* part_;
  std::size_t left_;
  std::span<const ombric_part::part::Part> earlier_;
  std::size_t versions_;
};

}  // namespace tarnel_fe::engine::sync
