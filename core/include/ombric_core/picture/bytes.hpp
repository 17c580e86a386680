// A reference picture's bytes and a design's pictures by name, for those that only hold them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ombric_core::picture {

// A picture file's bytes as imported, shared and never changed.
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
// Picture name to bytes, in ascending byte order of the names.
using Pictures = std::map<std::string, Bytes, std::less<>>;

}  // namespace ombric_core::picture
