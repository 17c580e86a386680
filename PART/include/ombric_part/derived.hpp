// The design files a part's derived-part features copy their bodies from.
#pragma once

#include <cstdint>
#include <string>

namespace ombric_part::derived {

struct Source {
  std::string id;  // the source part's id
  std::string path;
  std::uint64_t feature = 0;  // the derived-part feature
  std::uint64_t hash = 0;     // of the source as last copied

  friend bool operator==(const Source&, const Source&) = default;
};

}  // namespace ombric_part::derived
