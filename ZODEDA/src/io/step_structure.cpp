// STEP product structure over the instance table.
#include "cadkernel/io/step_structure.hpp"

#include "base/try.hpp"
#include "cadkernel/io/step_read.hpp"

namespace cadkernel::io::step_structure {

Result<std::uint64_t> ref_arg(const step_read::Reader& r, std::uint64_t id, std::size_t index) {
  BASE_ASSIGN_OR_RETURN(const step_read::Arg* a, r.arg(id, index));
  return step_read::reference(*a);
}

}  // namespace cadkernel::io::step_structure
