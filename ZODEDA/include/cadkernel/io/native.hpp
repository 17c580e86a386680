// The kernel's own solid text ("cadkernel 1"): exact geometry and full topology, written byte for byte the
// same for equal solids and read back to the same solid.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cadkernel/error.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::io::native {

// Largest NURBS sizes the reader accepts: control points of a curve or surface, knots of a curve or of
// both directions of a surface together.
inline constexpr std::size_t MAX_NURBS_POINTS = 1'048'576;
inline constexpr std::size_t MAX_NURBS_KNOTS = 2'097'152;

// The solid's text; equal solids give equal bytes.
std::string write(const topo::Solid& solid);

// The solid of a text, or InvalidInput "native format: ..." naming the first problem. Only index ranges
// are checked, not the topology.
Result<topo::Solid> read(std::string_view text);

}  // namespace cadkernel::io::native
