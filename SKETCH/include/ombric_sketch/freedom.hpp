// Freedom left to the points and curves of a solved sketch, and the motions that name it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ombric_sketch/idmap.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::freedom {

enum class FreedomState { Fixed, Partial, Free, Unknown };

// Freedom of one point or entity; `dof` is empty when it cannot be determined.
struct GeometryFreedom {
  std::optional<std::size_t> dof;
  FreedomState state = FreedomState::Unknown;
  friend bool operator==(const GeometryFreedom&, const GeometryFreedom&) = default;
};

// The geometry can slide rigidly along a unit direction.
struct Translate {
  model::Vec2 direction;
  friend bool operator==(const Translate&, const Translate&) = default;
};
// The geometry can turn rigidly about a centre.
struct Rotate {
  model::Vec2 centre;
  friend bool operator==(const Rotate&, const Rotate&) = default;
};
// The geometry can change its size along its own resize pattern.
struct Resize {
  friend bool operator==(const Resize&, const Resize&) = default;
};
using Motion = std::variant<Translate, Rotate, Resize>;

struct ConstraintAnalysis {
  std::optional<std::string> message;  // why freedom is unknown; empty after a normal analysis
  idmap::IdMap<GeometryFreedom> points;  // always holds the origin (id 0)
  idmap::IdMap<GeometryFreedom> entities;
  idmap::IdMap<std::vector<Motion>> point_motions;
  idmap::IdMap<std::vector<Motion>> entity_motions;

  friend bool operator==(const ConstraintAnalysis&, const ConstraintAnalysis&) = default;

  // Every listed point and entity of unknown freedom; the origin stays fixed.
  static ConstraintAnalysis unknown(const std::vector<std::uint64_t>& points,
                                    const std::vector<std::uint64_t>& entities, std::string message);
};

using Matrix = std::vector<std::vector<double>>;

struct Eigen {
  std::vector<double> values;  // unsorted
  Matrix vectors;              // eigenvector i is column i
};

// Cyclic Jacobi eigen-decomposition of a small symmetric matrix.
Eigen symmetric_eigen(Matrix a);
// The same on row-major n × n storage: `a` is overwritten, `vectors` gets eigenvector i as column i.
void symmetric_eigen_flat(std::span<double> a, std::size_t n, std::span<double> vectors, std::span<double> values);

// Names the motions open to one piece of geometry: slots are x, y per point and then `extra`
// scalar unknowns; `basis` holds orthonormal slot vectors spanning its moves. At most `dof`
// motions, translations first, then a rotation, then a resize.
std::vector<Motion> motions(const std::vector<model::Vec2>& points, std::size_t extra, const Matrix& basis,
                            const std::optional<std::vector<double>>& resize, std::optional<model::Vec2> pivot,
                            std::size_t dof);

}  // namespace ombric_sketch::freedom
