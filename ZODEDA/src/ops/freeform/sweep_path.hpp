// What the sweeps share about a path's smooth pieces: straight pieces, the joints between pieces, the split of
// a framed solid sweep at corners next to curved pieces, and the exact sweep along one line or arc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/profile.hpp"

namespace cadkernel::profile {
struct Profile;
}
namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::freeform {

// Skinning degree across the sections, framed or axis-locked: quintic skins keep a square swept round a
// quarter circle within 2e-7 of its volume, where cubic ones on the same stations were 4e-6 off.
inline constexpr std::size_t SWEEP_DEGREE = 5;

// cos(0.001): tangents meeting at a smaller dot product make a corner.
inline constexpr double CORNER_COS = 0.9999995000000417;

// Every control point within the linear tolerance of the line through the first and last, which has a length.
bool is_straight(const geom::nurbs::curve::NurbsCurve& piece);
// The farthest point of the segments' polygon from the plane's origin: how far the section reaches.
double segments_reach(std::span<const std::pair<profile::Seg2, std::uint64_t>> segments);
// Whether the tangents where a ends and b begins make a corner; none when either cannot be formed.
std::optional<bool> corner_between(const geom::nurbs::curve::NurbsCurve& a, const geom::nurbs::curve::NurbsCurve& b);
// The framed sweep of an open path cut before each listed piece, with the corners filled and all united.
Result<topo::Solid> split_at_corners(const profile::Profile& profile,
                                     std::span<const geom::nurbs::curve::NurbsCurve> pieces,
                                     std::span<const std::size_t> corners);
// The framed sweep built exactly when the path is one straight line or one circular arc that the profile starts
// facing along: an extrusion or a revolution. None for other paths, or when that body cannot be built.
std::optional<Result<topo::Solid>> exact_sweep(const profile::Profile& profile,
                                               const geom::nurbs::curve::NurbsCurve& path);

// The framed sweep of a path of several lines and circular arcs meeting tangentially, each piece built exactly on
// the profile carried along the pieces before it, the pieces sewn at their caps (without caps round a closed
// path). None for other paths, or when the body cannot be built or does not close up.
std::optional<Result<topo::Solid>> exact_chain_sweep(const profile::Profile& profile,
                                                     std::span<const geom::nurbs::curve::NurbsCurve> pieces);

}  // namespace cadkernel::ops::freeform
