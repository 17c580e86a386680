// The 3D sketch as a least-squares problem of the solver's numeric core: its unknowns (free point
// coordinates and arc normals), one residual block per arc and per relation, and the full and drag solves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/sketch3d/linked/surface.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::sketch3d::solve {

using model::Sketch3;
using model::Vec3;
using solver::Block;

// The host's curved faces by link key; answers nothing for a link it cannot lend. Borrowed by the solve.
using Faces = std::function<const linked::SurfaceRef*(std::uint64_t link)>;

// One unknown: a point coordinate or a component of an arc's normal.
struct Unknown3 {
  std::uint64_t id = 0;  // point id, or arc id when `normal`
  bool normal = false;
  unsigned axis = 0;  // 0 x, 1 y, 2 z
  friend bool operator==(const Unknown3&, const Unknown3&) = default;
};

struct Layout {
  std::vector<Unknown3> unknowns;  // position = global unknown index
  std::map<std::uint64_t, std::array<std::size_t, 3>> point_unknowns;
  std::map<std::uint64_t, std::array<std::size_t, 3>> normal_unknowns;
  friend bool operator==(const Layout&, const Layout&) = default;
};

// A curve's direction at one end: a chord between two points, an arc's tangent n × (P − C), or none.
struct Direction {
  struct Chord {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
  };
  struct ArcTangent {
    std::uint64_t arc = 0;
    std::uint64_t centre = 0;
    std::uint64_t end = 0;
  };
  struct None {};
  std::variant<Chord, ArcTangent, None> kind;
};

// A line's length, an arc's radius, a spline's control polygon length; nothing for a missing curve.
std::optional<double> entity_size(const Sketch3& sketch, std::uint64_t id);

struct Spatial final : solver::numeric::Problem<Block> {
  Sketch3 sketch;                    // working copy holding the unknowns' values
  Layout layout;
  std::vector<std::uint64_t> item_ids;  // every curve id, increasing; problem item k is curve item_ids[k]
  const Faces* faces = nullptr;       // borrowed
  std::map<std::uint64_t, std::uint64_t> face_links;  // curved face id -> link key carrying it
  double scale = 1.0;
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> tangent_ends;  // relation -> (shared, partner)

  // Builds the problem on a copy of a validated sketch; `faces` must outlive it.
  static Spatial new_(const Sketch3& sketch, const Faces& faces);

  std::size_t unknown_count() const override { return layout.unknowns.size(); }
  std::vector<Block> blocks() const override;
  std::vector<std::size_t> block_vars(const Block& block) const override;
  std::vector<std::vector<std::size_t>> items() const override;
  bool item_ok(std::size_t item) const override;
  double get(std::size_t unknown) const override;
  void set(std::size_t unknown, double value) override;
  void residual(const Block& block, std::vector<double>& out) const override;
  bool gradient(const Block& block, solver::numeric::GradientRows& out) const override;

  // A point's position in the working copy; the origin for id 0.
  Vec3 p(std::uint64_t id) const;
  // A line's start and end, an arc's start and end, a spline's first and last point.
  std::pair<std::uint64_t, std::uint64_t> line_ends(std::uint64_t curve) const;
  Direction direction(std::uint64_t curve, std::uint64_t end) const;
  Vec3 direction_vector(const Direction& d) const;
  // The x unknown of a point (y and z follow) or of an arc's normal; nothing when it is constant.
  std::optional<std::size_t> point_unknown(std::uint64_t id) const;
  std::optional<std::size_t> normal_unknown(std::uint64_t arc) const;
};

// (u, w) completing the unit vector t to a right-handed frame (u, w, t).
std::pair<Vec3, Vec3> perp(Vec3 t);
// [k (u·v), k (w·v)] with (u, w) = perp(t): both zero exactly when v is along t.
std::array<double, 2> parallel_rows(Vec3 t, Vec3 v, double k);

// Every curve usable (arc normals longer than 1e-9, sizes finite above 1e-9) and every point finite.
bool nondegenerate(const Sketch3& sketch);
// Some relation holds a point on a curved face the host cannot lend.
bool missing_face(const Sketch3& sketch, const Faces& faces);
// Curves at most scale × 1e-6 in size after the solve but above it before, increasing.
std::vector<std::uint64_t> collapsed(const Sketch3& before, const Sketch3& after, double scale);

// Solves every relation and dimension; the sketch changes only when the solve converged.
solver::SolveReport solve3_with(Sketch3& sketch, const Faces& faces, std::size_t max_iterations, double tolerance);
// The same without any model surface.
solver::SolveReport solve3(Sketch3& sketch, std::size_t max_iterations, double tolerance);
// Re-solves the clusters of the moved points, keeping `previous`'s status and analysis on success.
solver::SolveReport solve3_moved_with(Sketch3& sketch, std::span<const std::uint64_t> moved, const Faces& faces,
                                      std::size_t max_iterations, const solver::SolveReport& previous,
                                      double tolerance);

}  // namespace ombric_sketch::sketch3d::solve
