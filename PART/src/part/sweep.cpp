// Sweeps: a sketch region along a path into a solid (following the path, or kept square to an axis), a
// sketch's curves along a path into a sheet, and the warning for a path that misses its profile.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/extrude.hpp"
#include "ombric_part/part/on_path.hpp"
#include "ombric_part/path.hpp"
#include "ombric_part/sweep_room.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_sketch::plane::SketchPlane;
using ombric_sketch::profile::Vec2;

// Builds sweep results by finding the profile in its sketch, resolving the path near that profile,
// placing the profile at the path's start and handing both to the kernel. Sweep and the off-path
// warning share sweep_setup, which refuses fold-backs and yields one or more paths leaving the
// profile. The axis-locked sweep takes the path whole from sweep_parts and does its own start and
// direction checks. Surface sweeps repeat the setup steps on a sketch's open edges and sew the
// sheets. The arm functions at the end wrap each result as a tool in an Eval, and failures travel
// up as sentences in std::expected.
constexpr double SWEEP_ALONG = 1e-9;
// A fraction of the profile's size, not a length: a profile 50 across lets the path start 5e-5 off
// the sketch plane.
constexpr double SWEEP_OFF_PLANE = 1e-6;

// Takes sketch coordinates to space as origin + x axis * p.x + y axis * p.y. sweep_off_path goes
// the other way with dot products on the same axes.
Vec3 sweep_placed(const SketchPlane& plane, Vec2 p) {
  return bridge::kernel_vec(plane.origin) + bridge::kernel_vec(plane.x_axis) * p.x +
         bridge::kernel_vec(plane.y_axis) * p.y;
}

// The picked region of the sketch; the "reference lost" sentence when none carries the key.
std::expected<std::pair<region::Region, SketchPlane>, std::string> sweep_region(const Part& part, std::size_t index,
                                                                                std::uint64_t sketch,
                                                                                const region::RegionKey& key) {
  const auto found = part.sketch_result(index, sketch);
  if (!found) return std::unexpected(found.error());
  const auto picked = region::select(found->regions(), key);
  if (!picked) return std::unexpected(picked.error());
  // The region is copied out of the sketch result, so the pair outlives `found` and callers can
  // move the region on.
  return std::pair<region::Region, SketchPlane>{**picked, found->plane()};
}

// The loop swept along the path following it, the cap tags exchanged when `swapped`.
std::expected<Solid, std::string> sweep_loop(const region::Region& loop, const PathPlacement& placed,
                                             const NurbsCurve& path, bool swapped) {
  // The placement's flip and shift go into the region and its plane into the profile. Part::sweep
  // checks room with the same moved region, so the two must stay in step.
  auto profile = kernel(region::profile(region::moved(loop, placed.flipped, placed.du, placed.dv), placed.plane, true));
  if (!profile) return std::unexpected(std::move(profile.error()));
  // A second piece leaves the profile in the opposite direction. With its tags exchanged, its far
  // cap carries the start tag while the first piece's far cap carries the end tag, so the joined
  // solid has one of each.
  if (swapped) std::swap(profile->start_cap_tag, profile->end_cap_tag);
  // No axis is given here, which lets the profile follow the path; axis_locked_sweep passes one to
  // the same kernel call.
  return kernel(cadkernel::ops::freeform::sweep_along_framed(*profile, path, std::nullopt));
}

// The chain run from its end to its start, each segment keeping its tag.
std::expected<cadkernel::profile::Chain, std::string> sweep_reversed(const cadkernel::profile::Chain& chain) {
  std::vector<cadkernel::profile::Seg2> segments;
  segments.reserve(chain.segments.size());
  // Both the order and each segment are reversed, so neighbours still meet: A to B, B to C becomes
  // C to B, B to A.
  for (auto it = chain.segments.rbegin(); it != chain.segments.rend(); ++it) segments.push_back(it->reversed());
  auto turned = kernel(cadkernel::profile::Chain::new_(chain.frame, std::move(segments)));
  if (!turned) return turned;
  // Tags are reversed in step with the segments; left in the old order, a three-segment chain
  // would give its first segment's tag to the last.
  return kernel(std::move(*turned).with_tags({chain.tags.rbegin(), chain.tags.rend()}));
}

}  // namespace

// Shared by sweep and sweep_off_path, so the warning judges the very paths that the solid is built
// from.
std::expected<SweepSetup, std::string> Part::sweep_setup(std::size_t index, std::uint64_t sketch,
                                                         const region::RegionKey& key, std::uint64_t path_id) const {
  auto found = sweep_region(*this, index, sketch, key);
  if (!found) return std::unexpected(std::move(found.error()));
  auto& [picked, plane] = *found;
  // The outer loop's centroid, placed in space, is the one reference point for both the path
  // lookup and the division of the path at the plane.
  const Vec3 near = sweep_placed(plane, picked.outer.centroid());
  const auto curve = path(index, path_id, near);
  if (!curve) return std::unexpected(curve.error());
  // Fold-backs are refused on the whole curve, before path_from_plane turns it into the paths to
  // sweep.
  if (auto folds = check_fold_back(*curve); !folds) return std::unexpected(std::move(folds.error()));
  auto paths = path_from_plane(plane, *curve, near, state.meta.units);
  if (!paths) return std::unexpected(std::move(paths.error()));
  return SweepSetup{std::move(picked), plane, std::move(*paths)};
}

// Gives the axis-locked sweep its profile and the path as one curve: nothing is divided at the
// plane, so the caller must check where the path starts.
std::expected<SweepParts, std::string> Part::sweep_parts(std::size_t index, std::uint64_t sketch,
                                                         const region::RegionKey& key, std::uint64_t path_id) const {
  auto found = sweep_region(*this, index, sketch, key);
  if (!found) return std::unexpected(std::move(found.error()));
  auto& [picked, plane] = *found;
  Vec2 mean{0.0, 0.0};
  const auto& edges = picked.outer.edges;
  for (const auto& e : edges) {
    // One point per edge is enough on a closed loop, since each edge ends where the next starts. A
    // square with corners (0,0), (4,0), (4,4), (0,4) gives (2,2).
    const Vec2 p = e.curve.evaluate(0.0);
    mean.x += p.x;
    mean.y += p.y;
  }
  // Without edges the mean stays (0,0), the sketch's origin, instead of dividing by zero.
  if (!edges.empty()) {
    mean.x /= static_cast<double>(edges.size());
    mean.y /= static_cast<double>(edges.size());
  }
  auto curve = path(index, path_id, sweep_placed(plane, mean));
  if (!curve) return std::unexpected(std::move(curve.error()));
  // The region and curve are moved out of locals that end here; the plane is copied.
  return SweepParts{std::move(picked), plane, std::move(*curve)};
}

std::expected<Solid, std::string> Part::sweep(std::size_t index, std::uint64_t sketch, const region::RegionKey& key,
                                              std::uint64_t path_id) const {
  const auto setup = sweep_setup(index, sketch, key, path_id);
  if (!setup) return std::unexpected(setup.error());
  // Guarantees that the loop below runs at least once, which the final dereference of `whole`
  // depends on.
  if (setup->paths.empty()) return std::unexpected(std::string("the path has no piece to sweep along"));

  // Every path is checked for room before anything is swept.
  std::vector<PathPlacement> placements;
  // placements[i] belongs to paths[i]; the sweeping loop relies on the two lists having the same
  // order and length.
  placements.reserve(setup->paths.size());
  for (const auto& p : setup->paths) {
    auto placed = normal_to_path(setup->plane, p);
    if (!placed) return std::unexpected(std::move(placed.error()));
    // The room check sees the region where it will really be swept, after the flip and shift, with
    // its holes still in it.
    const auto moved = region::moved(setup->region, placed->flipped, placed->du, placed->dv);
    if (auto room = sweep_room::check(moved, placed->plane, p, state.meta.units); !room)
      return std::unexpected(std::move(room.error()));
    placements.push_back(std::move(*placed));
  }

  std::optional<Solid> whole;
  for (std::size_t i = 0; i < setup->paths.size(); ++i) {
    const auto& p = setup->paths[i];
    const auto& placed = placements[i];
    // The first path runs forward from the profile and keeps its cap tags; a later one runs the
    // other way and has them exchanged.
    const bool swapped = i >= 1;
    // The helper works loop by loop, so the outline and any holes all go through the same
    // placement and path.
    auto solid = outline_less_holes(setup->region, [&](const region::Region& loop) {
      return sweep_loop(loop, placed, p, swapped);
    });
    if (!solid) return std::unexpected(std::move(solid.error()));
    if (!whole) {
      whole = std::move(*solid);
      continue;
    }
    // Pieces meet at the profile, and the union makes them one solid. A failed union fails the
    // whole sweep instead of returning only the first piece.
    auto joined = kernel(cadkernel::ops::boolean::boolean_with(*whole, *solid, cadkernel::ops::boolean::BoolOp::Union,
                                                               {}));
    if (!joined) return std::unexpected(std::move(joined.error()));
    whole = std::move(*joined);
  }
  // `whole` is set here: there is at least one path, and each failure has already returned.
  return std::move(*whole);
}

// `a` and `b` are the path start's coordinates in the original sketch, and `plane` has its origin
// at that start. Shifting by -a, -b keeps the profile where it was drawn: with the start at (3,1)
// and no flip, a point at (5,1) becomes (2,0).
std::expected<Solid, std::string> axis_locked_sweep(const region::Region& loop, const SketchPlane& plane, double a,
                                                    double b, bool flip, const NurbsCurve& path, Vec3 axis_point,
                                                    Vec3 axis_direction) {
  auto profile = kernel(region::profile(region::moved(loop, flip, -a, -b), plane, true));
  if (!profile) return std::unexpected(std::move(profile.error()));
  auto swept = kernel(cadkernel::ops::freeform::sweep_along_framed(
      *profile, path, cadkernel::ops::freeform::SweepAxis{axis_point, axis_direction}));
  // Recognised by the kernel's wording, so the friendlier sentence depends on "smooth path"
  // staying in that message. Other errors pass through unchanged.
  if (!swept && swept.error().find("smooth path") != std::string::npos) {
    return std::unexpected(
        std::string("a sweep kept normal to an axis follows smooth paths only; round the path's sharp corners, or "
                    "use Sweep"));
  }
  return swept;
}

// Returns a warning only for a sweep whose path starts outside the box around the profile's outer
// loop; the sweep itself is not stopped.
std::optional<std::string> Part::sweep_off_path(std::size_t index, const feature::Feature& feature) const {
  const auto* sweep = feature.kind.as<feature::FeatureKind::Sweep>();
  if (sweep == nullptr) return std::nullopt;
  const auto setup = sweep_setup(index, sweep->profile.sketch, sweep->profile.region, sweep->path);
  // A failed setup gives no warning, because Part::sweep runs the same setup and reports that
  // failure as its error.
  if (!setup || setup->paths.empty()) return std::nullopt;
  const NurbsCurve& first = setup->paths.front();
  // The tolerance grows with the path: a control diagonal of 200 gives 2e-4. The inner floor keeps
  // it from falling below 1e-12 for a tiny path.
  const double tol = first.ctrl.empty() ? 1e-12 : 1e-6 * std::max(path::control_diagonal(first), 1e-6);
  const Vec3 t = first.point(first.t0());
  const SketchPlane& plane = setup->plane;
  const Vec3 rel = t - bridge::kernel_vec(plane.origin);
  // The start of the first path in sketch coordinates. Its offset along the plane's normal plays
  // no part in the test.
  const double u = rel.dot(bridge::kernel_vec(plane.x_axis)), v = rel.dot(bridge::kernel_vec(plane.y_axis));
  auto box = ombric_sketch::profile::Box::empty();
  // Only the outer loop counts, so a path that starts in a hole is still taken to pass through the
  // profile.
  for (const auto& e : setup->region.outer.edges) {
    const auto b = e.curve.bounds();
    box.min = {std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y)};
    box.max = {std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y)};
  }
  // The box is widened by the tolerance on all four sides: with a box from 0 to 10 and a tolerance
  // of 2e-4, u = -0.0001 still counts as inside.
  if (box.min.x - tol <= u && u <= box.max.x + tol && box.min.y - tol <= v && v <= box.max.y + tol) return std::nullopt;
  return "the path doesn't pass through the profile, so " + subject_within(feature) +
         " carries the profile along it from where it is, beside the path; draw the path through the profile to "
         "sweep along it";
}

std::expected<Solid, std::string> Part::surface_sweep(std::size_t index, std::uint64_t sketch,
                                                      std::uint64_t path_id) const {
  const auto drawn = this->sketch(index, sketch);
  if (!drawn) return std::unexpected(drawn.error());
  const auto& edges = drawn->result->profile_edges;
  const SketchPlane& plane = drawn->plane;
  Vec2 sum{0.0, 0.0};
  for (const auto& e : edges) {
    // The edges may form an open chain, whose last end is no other edge's start, so both ends of
    // each are summed. A single line from (0,0) to (4,0) gives (2,0).
    for (const double t : {0.0, 1.0}) {
      const Vec2 p = e.curve.evaluate(t);
      sum.x += p.x;
      sum.y += p.y;
    }
  }
  // Two points were added per edge. With no edges the divisor is 1, which leaves the sketch's
  // origin instead of 0/0.
  const double count = edges.empty() ? 1.0 : 2.0 * static_cast<double>(edges.size());
  const Vec3 near = sweep_placed(plane, {sum.x / count, sum.y / count});
  const auto curve = path(index, path_id, near);
  if (!curve) return std::unexpected(curve.error());
  if (auto folds = check_fold_back(*curve); !folds) return std::unexpected(std::move(folds.error()));
  const auto paths = path_from_plane(plane, *curve, near, state.meta.units);
  if (!paths) return std::unexpected(paths.error());

  std::vector<Solid> sheets;
  sheets.reserve(paths->size());
  for (std::size_t i = 0; i < paths->size(); ++i) {
    const auto& p = (*paths)[i];
    const auto placed = normal_to_path(plane, p);
    if (!placed) return std::unexpected(placed.error());
    // The sketch's edges get the same flip and shift that sweep gives a region, but stay curves,
    // since a sheet needs no closed loop.
    const auto moved = region::moved_edges(edges, placed->flipped, placed->du, placed->dv);
    auto chain = path::kernel_chain(moved, placed->plane);
    // Chain errors speak of the drawn curves, so the sketch's label is put in front to show which
    // sketch to mend.
    if (!chain) return std::unexpected("sketch " + feature_label(sketch) + ": " + chain.error());
    // The second sheet runs the other way from the profile; its chain turned round faces it the same way as
    // the first, so the two sew along the profile.
    if (i >= 1) {
      auto turned = sweep_reversed(*chain);
      if (!turned) return std::unexpected(std::move(turned.error()));
      chain = std::move(*turned);
    }
    auto sheet = kernel(cadkernel::ops::freeform::sweep_sheet_framed(*chain, p, std::nullopt));
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    sheets.push_back(std::move(*sheet));
  }
  // A single sheet is returned as it is; sewing is for sheets that meet along the profile.
  if (sheets.size() == 1) return std::move(sheets.front());
  return kernel(cadkernel::ops::bodies::sew(sheets));
}

// Only the new solid and its mode are handed back; this arm does not touch the existing bodies.
ArmResult sweep_arm(const Part& part, std::size_t index, const feature::FeatureKind::Sweep& kind) {
  auto solid = part.sweep(index, kind.profile.sketch, kind.profile.region, kind.path);
  if (!solid) return std::unexpected(std::move(solid.error()));
  Eval out;
  out.tools.emplace_back(std::move(*solid), kind.mode);
  return out;
}

ArmResult axis_sweep_arm(const Part& part, std::size_t index, std::span<const Solid> bodies,
                         const feature::FeatureKind::AxisSweep& kind) {
  const auto parts = part.sweep_parts(index, kind.profile.sketch, kind.profile.region, kind.path);
  if (!parts) return std::unexpected(parts.error());
  // An axis picked by the user wins. Without one, a helix path lends its own axis, and any other
  // kind of path is refused.
  std::optional<feature::AxisRef> axis = kind.axis;
  if (!axis) {
    const auto at = part.state.find(kind.path);
    const auto* helix = at ? part.state.features[*at].kind.as<feature::FeatureKind::Helix>() : nullptr;
    if (helix == nullptr) return std::unexpected(std::string("pick the axis the profile turns about"));
    axis = helix->axis;
  }
  const auto frame = part.axis_frame(bodies, *axis);
  if (!frame) return std::unexpected(frame.error());

  const NurbsCurve& p = parts->path;
  const Vec3 start = p.point(p.t0());
  const auto tangent = p.tangent(p.t0());
  if (!tangent) return std::unexpected(std::string("the path has no direction at its start"));

  const SketchPlane& plane = parts->plane;
  const Vec3 o = bridge::kernel_vec(plane.origin), x = bridge::kernel_vec(plane.x_axis),
             y = bridge::kernel_vec(plane.y_axis), n = bridge::kernel_vec(plane.normal);
  // The profile's size sets how near the plane the path's start must be.
  Vec3 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::infinity()};
  // Starts as an inverted box, lo at +infinity and hi at -infinity, so the first point sets both
  // corners.
  Vec3 hi = lo * -1.0;
  const auto widen = [&](const ombric_sketch::profile::ClosedWire& wire) {
    for (const auto& e : wire.edges) {
      // Measures edge ends only, in space; the bulge of a curve between its ends does not add to
      // the size.
      for (const double t : {0.0, 1.0}) {
        const Vec3 q = sweep_placed(plane, e.curve.evaluate(t));
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
      }
    }
  };
  widen(parts->region.outer);
  for (const auto& hole : parts->region.holes) widen(hole);
  // If no point was added, lo is still above hi, and a tiny size stands in for an infinite one.
  const double size = lo.x <= hi.x ? (hi - lo).length() : 1e-12;
  const Vec3 rel = start - o;
  // The distance along the normal is held to a share of the profile's size, with the size taken as
  // at least 1e-6, so the limit never drops below 1e-12.
  if (std::fabs(rel.dot(n)) > std::max(size, 1e-6) * SWEEP_OFF_PLANE)
    return std::unexpected(std::string("sketch the profile on a plane through the start of the path"));
  // The sign tells which side of the plane the path leaves by. Near zero the path runs within the
  // plane, and the sweep would have no thickness.
  const double along = tangent->dot(n);
  if (std::fabs(along) <= SWEEP_ALONG)
    return std::unexpected(std::string("the profile's plane runs along the path; sketch the profile across the path"));

  // The profile plane moved to the path's start, turned over when it faces away from the path.
  const bool flip = along < 0.0;
  const double s = flip ? -1.0 : 1.0;
  // Y and the normal are negated together while x is kept, so the basis stays right-handed: x ×
  // (-y) = -n.
  auto at_start = SketchPlane::from_basis(bridge::sketch_vec(start), plane.x_axis, plane.y_axis * s, plane.normal * s);
  if (!at_start) return std::unexpected(std::move(at_start.error()));
  const double a = rel.dot(x), b = rel.dot(y);
  // Outline and holes share one plane, shift, flip and axis, so the holes stay in place relative
  // to the outline.
  auto solid = outline_less_holes(parts->region, [&](const region::Region& loop) {
    return axis_locked_sweep(loop, *at_start, a, b, flip, p, frame->o, frame->z);
  });
  if (!solid) return std::unexpected(std::move(solid.error()));
  Eval out;
  out.tools.emplace_back(std::move(*solid), kind.mode);
  return out;
}

ArmResult surface_sweep_arm(const Part& part, std::size_t index, const feature::FeatureKind::SurfaceSweep& kind) {
  auto sheet = part.surface_sweep(index, kind.profile, kind.path);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  Eval out;
  // The mode is fixed: a swept sheet becomes a body of its own and is not combined with the
  // others.
  out.tools.emplace_back(std::move(*sheet), feature::Mode::NewBody);
  return out;
}

}  // namespace ombric_part::part
