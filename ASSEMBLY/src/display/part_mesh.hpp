// The display mesh of a built part without a stop flag: one body of it or all of them.
#pragma once

#include <optional>

#include "cadkernel/control.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::display {

// The chosen body (an empty mesh when the part has no such body) or the whole part; none on a kernel error.
inline std::optional<ombric_part::display::DisplayMesh> unstopped_part_mesh(const resolve::Part& part,
                                                                            std::optional<std::size_t> body,
                                                                            double tolerance) {
  using Mesh = ombric_part::display::DisplayMesh;
  using Made = std::expected<Mesh, cadkernel::Error>;
  const cadkernel::control::Control control;
  Made made;
  if (body) {
    auto one = part.display_mesh_for_with(*body, control, tolerance);
    made = one ? Made(std::move(*one).value_or(Mesh{})) : Made(std::unexpected(one.error()));
  } else {
    made = part.display_mesh_with(control, tolerance);
  }
  made = ombric_part::display::unstoppable(std::move(made));
  if (!made) return std::nullopt;
  return std::move(*made);
}

}  // namespace ombric_assembly::display
