// Named runs of consecutive features in the feature tree.
#pragma once

#include <cstdint>
#include <string>

namespace ombric_part::folders {

// The run is whatever lies between the two end features in the list, whichever comes first.
struct Folder {
  std::string name;  // trimmed, not empty, unique among the part's folders
  std::uint64_t first = 0;
  std::uint64_t last = 0;

  friend bool operator==(const Folder&, const Folder&) = default;
};

}  // namespace ombric_part::folders
