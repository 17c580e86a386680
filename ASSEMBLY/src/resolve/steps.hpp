// The later steps of walking one assembly level: component pattern copies and assembly cuts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/limits.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::resolve {

// A mirror plane through a point with a unit normal.
struct MirrorPlane {
  cadkernel::math::Vec3 point;
  cadkernel::math::Vec3 normal;
};
// One copy before skips: its number and how it places the seeds.
struct PatternCopy {
  std::uint64_t number = 0;
  std::variant<cadkernel::math::Transform, MirrorPlane> place;
};

// The copies of the level's pattern, skips applied, or the sentence the pattern fails with.
std::expected<std::vector<PatternCopy>, std::string> pattern_copies(Library& library, const assembly::State& state,
                                                                    const Scope& scope,
                                                                    const model::ComponentPattern& pattern);
// The frame reflected in the plane, kept right-handed (the y axis negated after reflecting).
cadkernel::math::Frame mirrored(const cadkernel::math::Frame& frame, const MirrorPlane& plane);

// A polyline parametrised by arc length; a closed one has the closing segment too.
struct ArcLength {
  std::vector<cadkernel::math::Vec3> points;
  std::vector<double> starts;  // start length of each segment, then the total
  bool closed = false;

  explicit ArcLength(std::vector<cadkernel::math::Vec3> pts, bool is_closed);
  std::size_t segments() const { return starts.size() - 1; }
  double total() const { return starts.back(); }
  // The point and unit tangent at length t, clamped to the ends.
  std::pair<cadkernel::math::Vec3, cadkernel::math::Vec3> at(double t) const;
};
// The copies along a chain: start nearest `near`, then count − 1 steps of `spacing`.
std::vector<cadkernel::math::Transform> curve_copies(const ArcLength& chain, cadkernel::math::Vec3 near,
                                                     std::uint64_t count, double spacing, bool align);

// Every pattern of the level, each copy visited per seed.
void expand_patterns(Library& library, const assembly::State& state, const Scope& plain, const Scope& envelope,
                     std::vector<std::string>& stack, Resolved& resolved);
// Every unsuppressed cut of the level applied to the leaves it reaches.
void apply_cuts(Library& library, const assembly::State& state, const Scope& scope, Resolved& resolved);

}  // namespace ombric_assembly::resolve
