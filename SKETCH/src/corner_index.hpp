// Steps of the corner queries shared by the corner geometry and the fillet edits, with the relation
// indexes that let a pick test every pair of curves without scanning the relations per pair.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/corner.hpp"

namespace ombric_sketch::model {
struct Entity;
struct Sketch;
}

namespace ombric_sketch::corner {

struct Ends {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The coincident relations of a sketch.
struct Joins {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;  // (smaller, larger), sorted

  explicit Joins(const model::Sketch& sketch);
  // Equal ids, or a coincident relation between them in either order.
  bool joined(std::uint64_t a, std::uint64_t b) const;
  // The first joined pair of ends (start-start, start-end, end-start, end-end).
  std::optional<std::pair<std::uint64_t, std::uint64_t>> first_joined(const Ends& a, const Ends& b) const;
};

// The tangent relations of a sketch: for each entity the arcs held tangent to it.
struct Tangents {
  std::map<std::uint64_t, std::vector<std::uint64_t>> arcs;  // ascending, no repeats

  explicit Tangents(const model::Sketch& sketch);
  bool touches(std::uint64_t entity) const { return arcs.contains(entity); }
};

// The end point ids of a line, an arc or an open spline; nothing for other entities.
std::optional<Ends> curve_ends(const model::Entity& e);
// The same for the entity under the id, refused with the reason for linked or other curves.
std::expected<Ends, std::string> corner_ends(const model::Sketch& sketch, std::uint64_t id);
// The corner point ids (on first, on second) of the first joined pair of ends.
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> meeting(const model::Sketch& sketch,
                                                                             std::uint64_t first,
                                                                             std::uint64_t second,
                                                                             const Joins& joins);
std::optional<ExistingFillet> find_fillet(const model::Sketch& sketch, std::uint64_t first, std::uint64_t second,
                                          const Tangents& tangents);

}  // namespace ombric_sketch::corner
