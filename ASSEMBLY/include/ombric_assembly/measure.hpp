// Measuring faces, edges, vertices and whole occurrences picked on the placed parts of an assembly, in
// world space, through the part library's measurement.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ombric_assembly/resolve/types.hpp"
#include "ombric_part/measure.hpp"

namespace ombric_assembly::measure {

// One pick: an item of body `body` (counted over the built part's bodies) of the occurrence at `path`, or
// every body at and below an occurrence.
struct AsmPick {
  struct Face {
    std::uint64_t body = 0;
    std::uint64_t index = 0;
    resolve::Path path;
    friend bool operator==(const Face&, const Face&) = default;
  };
  struct Edge {
    std::uint64_t body = 0;
    std::uint64_t index = 0;
    resolve::Path path;
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  struct Vertex {
    std::uint64_t body = 0;
    std::uint64_t index = 0;
    resolve::Path path;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };
  struct Occurrence {
    resolve::Path path;
    friend bool operator==(const Occurrence&, const Occurrence&) = default;
  };
  std::variant<Face, Edge, Vertex, Occurrence> value;
  friend bool operator==(const AsmPick&, const AsmPick&) = default;
};

// The readout of the picks in millimetres, or the sentence of the first pick that names nothing.
std::expected<ombric_part::measure::Measurement, std::string> measure(const resolve::Library& library,
                                                                       const resolve::Resolved& resolved,
                                                                       std::span<const AsmPick> picks);

}  // namespace ombric_assembly::measure
