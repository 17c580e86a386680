// Rework of faces set aside because they run all the way round a closed surface.
#include "cadkernel/io/step_read.hpp"

namespace cadkernel::io::step_read {

Result<void> rework_face(topo::Solid& solid, std::size_t face) {
  return std::unexpected(err("#{}: faces that go all the way round a closed surface are not supported", solid.face(face).tag));
}

}  // namespace cadkernel::io::step_read
