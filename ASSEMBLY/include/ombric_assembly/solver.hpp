// The mate system of one assembly: the bodies that may move, one equation per active mate with its ends
// in world geometry, residual rows with exact partials, and the damped least-squares iteration over them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/linalg.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/resolve/types.hpp"
#include "ombric_assembly/solver/solution.hpp"

namespace ombric_assembly::assembly {
struct Assembly;
}

namespace ombric_assembly::solver {

using cadkernel::math::Transform;

// One free rigid body.
struct Var {
  Path path;
  Frame frame;  // world placement at set-up
  Vec3 centre;  // its world box centre in the coordinates of frame; zero without a box

  friend bool operator==(const Var&, const Var&) = default;
};

// How one mate end is carried: by a var (frame in its coordinates) or fixed in the world, and for a
// pattern copy the move from the seed's place to the copy's, applied last.
struct EqEnd {
  std::optional<std::size_t> var;
  std::optional<Transform> post;
  Frame frame;

  friend bool operator==(const EqEnd&, const EqEnd&) = default;
};

struct Eq {
  std::uint64_t mode = 0;  // tangent: 0 round–flat, 1 flat–round, 2 parallel rounds, 3 crossing rounds
  double sign = 1.0;       // tangent mode 3: the side end b's axis passes end a's
  Path owner;
  std::vector<EqEnd> ends;
  std::vector<Frame> start;  // world frames of the ends at set-up
  std::vector<std::pair<double, double>> profile;  // cam outline in end b's plane
  std::vector<Vec3> chain;                         // path points in end b's start frame
  bool closed = false;
  std::uint64_t mate = 0;
  double value = 0.0;
  double lo = 0.0;
  double hi = 0.0;
  double clocking = 0.0;
  bool flipped = false;
  std::uint8_t bound = 3;  // 3 the mate itself, 1 its turn limit, 0 its slide limit
  model::MateKind kind = model::MateKind::Coincident;

  friend bool operator==(const Eq&, const Eq&) = default;
};

// One residual and its partials: per end a … d, by its world origin, x, y and z axis.
struct Row {
  std::array<double, 48> grad{};
  double value = 0.0;
};

// An end as a row sees it: the var, the end's frame moved by the var's pose, the pattern move after it.
struct Attachment {
  std::size_t var = 0;
  Frame frame;
  std::optional<Transform> post;
};
using Attachments = std::array<std::optional<Attachment>, 4>;

inline constexpr std::size_t DRAG_OWNER = std::numeric_limits<std::size_t>::max();

struct OwnedRow {
  std::size_t owner = 0;  // index into eqs, DRAG_OWNER for a drag row
  Row row;
  Attachments attachments;
};

// Rows comparing the z axes: w·(z_g·x_f), w·(z_g·y_f) and, with third, w·(z_g·z_f − c); f block 0, g block 1.
void align(const Frame& f, const Frame& g, bool third, std::vector<Row>& rows, double w, double c);
// g's origin on f's z axis: (o_g − o_f)·x_f, (o_g − o_f)·y_f.
void on_axis(const Frame& f, const Frame& g, std::vector<Row>& rows);
// A round's axis in a flat's plane, at distance d on the given side: w·(z_r·z_p), z_p·(o_r − o_p) − d·side.
void cyl_plane(const Frame& r, const Frame& p, std::vector<Row>& rows, double d, double side, double w);

// The rank of chosen rows of one Jacobian.
struct RowRank {
  const linalg::Sparse& jacobian;
  std::size_t operator()(std::span<const std::size_t> rows) const;
};

// Rank of JᵀJ and an orthonormal basis of its null space.
linalg::RankNull rank_null(const linalg::Sparse& jacobian);

struct System {
  std::vector<Var> vars;
  std::vector<Eq> eqs;
  std::vector<MateStatus> statuses;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> groups;
  std::vector<std::uint64_t> held;
  std::unordered_map<Path, Frame, resolve::PathHash> flex;
  double scale = 1.0;

  static System new_(const assembly::Assembly& assembly, const resolve::Library& library,
                     const resolve::Resolved& resolved, std::optional<std::span<const std::uint64_t>> drag);

  // The rows of the listed equations at one pose per var, then the drag's three rows.
  std::vector<OwnedRow> rows(std::span<const std::size_t> eqs, std::span<const Frame> poses,
                             const Drag* drag) const;

  struct Evaluation {
    std::vector<double> residual;
    linalg::Sparse jacobian;  // six columns per listed var
    std::vector<std::size_t> owners;
  };
  Evaluation eval(std::span<const std::size_t> var_indices, std::span<const std::size_t> eq_indices,
                  std::span<const Frame> poses, const Drag* drag) const;
  // (owner, value) of every row of the listed equations, drag rows left out.
  std::pair<std::vector<std::size_t>, std::vector<double>> residual_of(std::span<const std::size_t> eq_indices,
                                                                      std::span<const Frame> poses) const;
  // Moves the listed vars until the listed equations hold; true when they do (drag rows left out).
  bool lm(std::span<const std::size_t> var_indices, std::span<const std::size_t> eq_indices,
          std::vector<Frame>& poses, const Drag* drag) const;

  static RowRank redundancy(const linalg::Sparse& jacobian) { return RowRank{jacobian}; }

  // Verdicts, placements and, when full, redundancy and remaining freedom.
  Solution solve(const Drag* drag, bool full) const;
  // The frame of the first var with the path, else the flexible occurrence's, else the identity.
  Frame final_world(const Path& path) const;
};

// Solves the assembly (its active configuration applied) in full: verdicts, redundancy and freedom.
Solution solve(const assembly::Assembly& assembly, resolve::Library& library);
// The quick-solve statuses that are Conflicting, Unsatisfied, Unsolved or Error, in order.
std::vector<MateStatus> failing(const assembly::Assembly& assembly, resolve::Library& library);
// One quick live-drag step: the instance at path, grabbed at a world point, pulled to target.
Solution drag_with(const assembly::Assembly& assembly, resolve::Library& library, std::span<const std::uint64_t> path,
                   Vec3 grab, Vec3 target, std::size_t iterations);

// The first group listing the instance, when one of its members is fixed.
const model::Group* held_in(const assembly::Assembly& assembly, std::uint64_t instance);

// How many ends a mate of the kind reads: width and hinge four, symmetric and slot three, else two.
std::size_t ends_read(model::MateKind kind);

// The frame local to `pose` taken to world: the pose used as the transform of its local coordinates.
Frame placed(const Frame& pose, const Frame& local);

}  // namespace ombric_assembly::solver
