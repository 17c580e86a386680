// Consistency checks of a body: topology, geometry against topology, parameter windows, warnings for
// bodies too small for the kernel tolerance, and the largest gap between topology and geometry.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::topo::validate {

// Every problem of the body as a sentence; empty when valid. open accepts edges used once (sheets).
std::vector<std::string> check(const Solid& solid, bool open);
// Problems of one face's parameter window, its polygons sampled at tolerance tol.
std::vector<std::string> window_errors(const Solid& solid, std::size_t face, double tol);
// Conditions the user should hear of that do not make the body invalid.
std::vector<std::string> validate_warnings(const Solid& solid);
// Largest distance between the body's vertices, edges and surfaces; ≥ 0.
double measure_gap(const Solid& solid);
// Problems as one text, separated by "; ", for the messages that report them.
std::string joined(std::span<const std::string> problems);

}  // namespace cadkernel::topo::validate
