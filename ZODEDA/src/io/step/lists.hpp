// Reference lists of the STEP writer, shared by its records and its export.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace cadkernel::io::step {

// "#a,#b,#c"
inline std::string ref_list(std::span<const std::size_t> ids) {
  std::string s;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) s += ',';
    s += '#';
    s += std::to_string(ids[i]);
  }
  return s;
}

}  // namespace cadkernel::io::step
