// Sweep entry points: a one-loop profile into a solid or a chain into a sheet along a path, framed or locked
// to an axis; framed solid sweeps split their path at sharp corners next to curved pieces and fill each
// such corner with two extensions cut at the mitre plane.
#include <cmath>
#include <string>

#include "base/try.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "sweep_path.hpp"

namespace cadkernel::ops::freeform {

using geom::nurbs::curve::NurbsCurve;
using math::Frame;
using math::Vec3;

namespace {

using Runs = std::vector<std::vector<Section>>;

Result<Runs> sections_for(const Frame& frame, const NurbsCurve& path,
                          std::span<const std::pair<profile::Seg2, std::uint64_t>> segments,
                          const std::optional<SweepAxis>& axis) {
  if (axis) return axis_sections(frame, path, segments, axis->first, axis->second);
  return sweep_sections(frame, path, segments);
}

// The profile's outer loop along a path with no corner to split at, validated as a closed solid.
Result<topo::Solid> swept_solid(const profile::Profile& profile, const NurbsCurve& path,
                                const std::optional<SweepAxis>& axis) {
  const std::optional<CapTags> caps =
      is_closed(path) ? std::nullopt : std::optional<CapTags>{{profile.start_cap_tag, profile.end_cap_tag}};
  const auto loops = sweep::split_loops(profile);
  auto runs = sections_for(profile.frame, path, loops.front(), axis);
  BASE_TRY(runs);
  auto body = loft_pieces_with(*runs, caps, {}, {}, SWEEP_DEGREE);
  BASE_TRY(body);
  const auto problems = topo::validate::check(*body, false);
  if (!problems.empty())
    return std::unexpected(Error::failed("sweep produced an invalid solid: " + topo::validate::joined(problems)));
  return body;
}

// Indices of the pieces that begin after a corner with a curved piece on either side.
std::vector<std::size_t> curved_corners(std::span<const NurbsCurve> pieces) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
    const auto corner = corner_between(pieces[k], pieces[k + 1]);
    if (corner.value_or(false) && !(is_straight(pieces[k]) && is_straight(pieces[k + 1]))) out.push_back(k + 1);
  }
  return out;
}

}  // namespace

Result<topo::Solid> sweep_along_framed(const profile::Profile& profile, const NurbsCurve& path,
                                       const std::optional<SweepAxis>& axis) {
  if (!profile.holes.empty()) return std::unexpected(fail("swept profiles need one loop"));
  if (axis) return swept_solid(profile, path, axis);
  if (auto exact = exact_sweep(profile, path)) return std::move(*exact);
  const auto pieces = path.smooth_pieces();
  const auto corners = curved_corners(pieces);
  if (corners.empty()) {
    if (auto exact = exact_chain_sweep(profile, pieces)) return std::move(*exact);
    return swept_solid(profile, path, std::nullopt);
  }
  return split_at_corners(profile, pieces, corners);
}

Result<topo::Solid> sweep_sheet_framed(const profile::Chain& chain, const NurbsCurve& path,
                                       const std::optional<SweepAxis>& axis) {
  const auto pieces = chain.pieces();
  auto runs = sections_for(chain.frame, path, pieces, axis);
  BASE_TRY(runs);
  auto body = loft_pieces_with(*runs, std::nullopt, {}, {}, SWEEP_DEGREE);
  BASE_TRY(body);
  return bodies::checked_sheet(std::move(*body));
}

}  // namespace cadkernel::ops::freeform
