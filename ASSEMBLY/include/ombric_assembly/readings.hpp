// The mates a pair of picks could mean: which pick moves, what each pick is and the round feature it
// sits on, and the candidate kinds in order with their flip flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/resolve/types.hpp"
#include "ombric_assembly/solver/solution.hpp"

namespace ombric_assembly::readings {

// A cylindrical or conical face coaxial with a pick: outer long or short against its diameter, inner
// deep or shallow against twice it.
enum class RoundFeature : std::uint8_t { None, LongOuter, ShortOuter, DeepInner, ShallowInner };

struct Round {
  double radius = 0.0;
  RoundFeature kind = RoundFeature::None;
  double min = 0.0;  // extent along the reference axis from its origin
  double max = 0.0;
};

struct PickedEnd {
  resolve::Shape shape;
  RoundFeature feature = RoundFeature::None;
  double side = 0.0;  // where the feature lies along the pick's z: -1 behind, 0 across, +1 in front
  cadkernel::math::Frame frame;
};

struct Reading {
  model::Mate mate;  // a: the staying pick, b: the moving one
  std::string label;  // "Revolute · rotate"
  model::MateKind kind = model::MateKind::Coincident;
};

// The candidates for a pair of picks, moving end first; empty when either pick does not resolve.
std::vector<Reading> readings(const resolve::Library& library, const resolve::Resolved& resolved,
                              const model::ConnRef& moving, const model::ConnRef& staying);
std::expected<PickedEnd, std::string> picked(const resolve::Library& library, const resolve::Resolved& resolved,
                                             const model::ConnRef& end);
// (moving, staying): the pick whose instance keeps more freedom moves; ties move the first.
std::pair<model::ConnRef, model::ConnRef> moves_stays(const assembly::State& state, const solver::Solution& solution,
                                                      const model::ConnRef& first, const model::ConnRef& second);
// The round feature of the face about the reference frame's z axis through its origin.
Round feature(const cadkernel::topo::Solid& body, std::size_t face, const cadkernel::math::Frame& reference);
// The flip flag of a reading of the kind for the moving pick p and the staying pick q.
bool flipped(model::MateKind kind, const PickedEnd& p, const PickedEnd& q);
// Every (body, face) pair in order.
std::vector<std::pair<std::size_t, std::size_t>> all_faces(std::span<const cadkernel::topo::Solid> bodies);

}  // namespace ombric_assembly::readings
