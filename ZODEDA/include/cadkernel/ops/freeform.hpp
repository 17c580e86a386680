// Lofts: solids skinned through planar profiles and sheets through planar chains, with tangent conditions
// at the ends, guide curves and a centreline; sweeps of a profile or chain along a path, framed or locked
// to an axis; and the skinning of runs of sections into faces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/freeform/section.hpp"

namespace cadkernel::profile {
struct Profile;
struct Chain;
}  // namespace cadkernel::profile
namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::freeform {

// How the loft leaves its first section or reaches its last one. A weight of 0 switches it off.
struct LoftEnd {
  // Along the section's plane normal.
  struct Normal {
    double weight = 0.0;
  };
  // Along the direction, normalised before use.
  struct Along {
    math::Vec3 direction;
    double weight = 0.0;
  };
  struct Free {};

  std::variant<Normal, Along, Free> kind = Free{};

  LoftEnd() = default;
  LoftEnd(Normal v) : kind(v) {}  // NOLINT: an end is one of its kinds
  LoftEnd(Along v) : kind(v) {}   // NOLINT
  LoftEnd(Free v) : kind(v) {}    // NOLINT
};

struct LoftOptions {
  LoftEnd start;
  LoftEnd end;
  std::vector<geom::nurbs::curve::NurbsCurve> guides;
  std::optional<geom::nurbs::curve::NurbsCurve> centreline;
};

// A derived tangent condition: the skinning's derivative across the sections is direction × weight × the
// total chord length of the centroids.
struct EndCondition {
  bool on = false;
  math::Vec3 direction;
  double weight = 0.0;
};

using CapTags = std::pair<std::uint64_t, std::uint64_t>;
// (point, direction) of the line a sweep's sections keep their attitude to.
using SweepAxis = std::pair<math::Vec3, math::Vec3>;

Result<topo::Solid> loft(std::span<const profile::Profile> profiles);
Result<topo::Solid> loft_with(std::span<const profile::Profile> profiles, const LoftOptions& options);
Result<topo::Solid> loft_sheet(std::span<const profile::Chain> chains);
Result<topo::Solid> loft_sheet_with(std::span<const profile::Chain> chains, const LoftOptions& options);

// Every planar section turned over where its normal points back along the loft; with `reverse` turned
// sections also run the other way and start at the segment nearest their neighbour's start.
Result<std::vector<Section>> facing_along(std::vector<Section> sections,
                                          const std::optional<geom::nurbs::curve::NurbsCurve>& centreline,
                                          bool reverse);
// Seven sections of explicit curves inserted between every two neighbours, following the centreline, then
// pulled onto the guides.
Result<std::vector<Section>> with_options(std::vector<Section> sections, const LoftOptions& options);
// One NURBS face per segment of every run, trimmed to the run's core, and planar caps when tags are given;
// the body is built but not validated.
Result<topo::Solid> loft_pieces_with(std::span<const std::vector<Section>> runs, std::optional<CapTags> caps,
                                     const EndCondition& start, const EndCondition& end, std::size_t degree);
// The profile along the path: carried by rotation-minimising frames without an axis, else turned only about
// the axis. Without an axis, a path that is one straight line or one circular arc gives the extrusion or the
// revolution of the profile, whose sides are exact surfaces. Caps on an open path take the profile's cap tags;
// side faces their segment's tag.
Result<topo::Solid> sweep_along_framed(const profile::Profile& profile, const geom::nurbs::curve::NurbsCurve& path,
                                       const std::optional<SweepAxis>& axis);
// The chain along the path as a sheet; the path is never split.
Result<topo::Solid> sweep_sheet_framed(const profile::Chain& chain, const geom::nurbs::curve::NurbsCurve& path,
                                       const std::optional<SweepAxis>& axis);
// Sections on transported frames, piece by piece, mitred at every joint and at a closing corner, in runs.
Result<std::vector<std::vector<Section>>> sweep_sections(
    const math::Frame& frame, const geom::nurbs::curve::NurbsCurve& path,
    std::span<const std::pair<profile::Seg2, std::uint64_t>> segments);
// Sections keeping the frame's attitude to the axis, turned about it as the path goes round it, in runs.
Result<std::vector<std::vector<Section>>> axis_sections(
    const math::Frame& frame, const geom::nurbs::curve::NurbsCurve& path,
    std::span<const std::pair<profile::Seg2, std::uint64_t>> segments, math::Vec3 axis_point,
    math::Vec3 axis_direction);

// InvalidInput carrying the text.
Error fail(std::string_view text);

}  // namespace cadkernel::ops::freeform
