// The planar solver's view of a sketch: entity sizes and the check that no geometry has collapsed.
#pragma once

#include <cstdint>
#include <optional>

namespace ombric_sketch::model {
struct Sketch;
}

namespace ombric_sketch::solver {

// Line length, circle or arc radius, spline control polygon length, the smaller ellipse semi-axis, or
// text height; nothing when a spline's or ellipse's geometry cannot be read. A missing id stops the program.
std::optional<double> entity_size(const model::Sketch& sketch, std::uint64_t id);

// Every entity has a finite size above the collapse floor and every point finite coordinates.
bool nondegenerate(const model::Sketch& sketch);

}  // namespace ombric_sketch::solver
