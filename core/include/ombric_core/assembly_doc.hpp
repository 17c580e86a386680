// What an open assembly keeps of itself so that it can be rebuilt after a crash: its folder, its text, the
// designs it holds in memory with their pictures, and its file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::assembly_doc {

// One design the assembly holds in memory: the path it is held under, the part and its pictures.
struct HeldDesign {
  std::string path;
  ombric_part::part::Part part;
  picture::Pictures pictures;
};

struct Recovery {
  // The folder its relative design paths are resolved against.
  std::string folder;
  // The assembly's text.
  std::string text;
  // In the order of the held map, that is by path.
  std::vector<HeldDesign> designs;
  std::optional<std::string> file;
};

}  // namespace ombric_core::assembly_doc
