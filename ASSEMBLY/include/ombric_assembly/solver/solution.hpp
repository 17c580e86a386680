// What a solve returns: solved placements, the verdict of every mate and the freedom left to every
// instance; and the record of one live-drag step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"

namespace ombric_assembly::solver {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using Path = std::vector<std::uint64_t>;

// The verdict of one mate. Cases in order from best to worst: the first two hold.
struct MateState {
  struct Satisfied {
    friend bool operator==(Satisfied, Satisfied) = default;
  };
  // Holds, but adds no condition its group lacks, or joins only parts that do not move.
  struct Redundant {
    friend bool operator==(Redundant, Redundant) = default;
  };
  // One of a smallest set of mates that cannot hold together.
  struct Conflicting {
    friend bool operator==(Conflicting, Conflicting) = default;
  };
  // Its group did not solve and this mate was not singled out.
  struct Unsatisfied {
    friend bool operator==(Unsatisfied, Unsatisfied) = default;
  };
  // Its group did not solve, no conflicting set was found, and its own rows are off.
  struct Unsolved {
    friend bool operator==(Unsolved, Unsolved) = default;
  };
  // Suppressed, or an instance of it is missing or suppressed.
  struct Inactive {
    friend bool operator==(Inactive, Inactive) = default;
  };
  // Driven by a motion study; imposes nothing.
  struct Driven {
    friend bool operator==(Driven, Driven) = default;
  };
  // Cannot be built; the sentence says why.
  struct Error {
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
  };

  using Kind = std::variant<Satisfied, Redundant, Conflicting, Unsatisfied, Unsolved, Inactive, Driven, Error>;
  Kind kind;

  MateState() = default;
  MateState(Satisfied v) : kind(v) {}         // NOLINT: a state is one of its cases
  MateState(Redundant v) : kind(v) {}         // NOLINT
  MateState(Conflicting v) : kind(v) {}       // NOLINT
  MateState(Unsatisfied v) : kind(v) {}       // NOLINT
  MateState(Unsolved v) : kind(v) {}          // NOLINT
  MateState(Inactive v) : kind(v) {}          // NOLINT
  MateState(Driven v) : kind(v) {}            // NOLINT
  MateState(Error v) : kind(std::move(v)) {}  // NOLINT

  // Satisfied or Redundant.
  bool holds() const { return kind.index() <= 1; }
  // The case's place in the order; a larger rank is worse.
  std::size_t rank() const { return kind.index(); }
  // "Satisfied", or "Error(\"pick an edge for the path\")".
  std::string debug() const;

  friend bool operator==(const MateState&, const MateState&) = default;
};

struct MateStatus {
  Path owner;  // empty for the assembly's own mates, else the flexible sub-assembly's path
  MateState state;
  std::uint64_t mate = 0;
  // Largest absolute row value at the final poses (0 without rows); NaN for verdicts given at setup.
  double residual = 0.0;

  friend bool operator==(const MateStatus&, const MateStatus&) = default;
};

// One free motion: velocity of the centre along world x, y, z, then angular velocity about them.
struct Motion {
  std::array<double, 6> twist{};
  Vec3 centre;  // the instance's box centre

  friend bool operator==(const Motion&, const Motion&) = default;
};

// A free motion's axis: a slide along dir, or a turn about the line through at along dir.
struct Axis {
  Vec3 at;
  Vec3 dir;
  bool turn = false;

  friend bool operator==(const Axis&, const Axis&) = default;
};

struct InstanceDof {
  Path path;
  std::vector<Motion> motions;  // a basis, relative to the nearest moving ancestor occurrence
  std::uint64_t instance = 0;   // path[0]
  std::size_t dof = 0;          // motions.size()
  std::size_t own_dof = 0;      // left by its own equations with every partner still; at most dof

  // The slides, then the turns, through the first motion's centre.
  std::vector<Axis> axes() const;

  friend bool operator==(const InstanceDof&, const InstanceDof&) = default;
};

struct Hanging {
  Path path;
  std::vector<std::uint64_t> held_by;  // mate partners nearer to the parts that do not move
  std::size_t dof = 0;

  friend bool operator==(const Hanging&, const Hanging&) = default;
};

struct Solution {
  // Solved world frames of top-level instances, group by group, then the other members of instance groups.
  std::vector<std::pair<std::uint64_t, Frame>> placements;
  std::vector<MateStatus> statuses;
  std::vector<InstanceDof> dofs;  // full solves only
  std::vector<Hanging> hanging;   // full solves only
  // Frames of instances inside flexible sub-assemblies, relative to their parent occurrence.
  std::vector<std::pair<Path, Frame>> flexible;
  std::size_t total_dof = 0;  // full solves: free motions summed over the connected groups

  friend bool operator==(const Solution&, const Solution&) = default;
};

// One live-drag step.
struct Drag {
  std::size_t var = 0;  // the dragged variable's index in the system
  Vec3 grab;            // in the coordinates of the variable's start frame
  Vec3 target;          // world point the grab point is pulled to
  std::size_t iterations = 0;

  friend bool operator==(const Drag&, const Drag&) = default;
};

}  // namespace ombric_assembly::solver
