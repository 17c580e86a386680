// The solids of a 3MF package already read: one per build item (or per object without items), in
// millimetres.
#pragma once

#include <expected>
#include <string>

#include "cadkernel/io/threemf.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::interface {

std::expected<part::NamedBodies, std::string> threemf_bodies(const cadkernel::io::threemf::Read3mf& package);

}  // namespace ombric_part::interface
