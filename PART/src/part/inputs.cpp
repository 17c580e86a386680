// Feature inputs: earlier results, sketches and their regions, planes, axes, motions and scopes, turned
// into geometry against the part just before the feature being built.
#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/schema.hpp"
#include "part/axes.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_sketch::plane::SketchPlane;
using PlaneVec = ombric_sketch::plane::Vec3;

// A vector this short has no direction; planes whose normals cross shorter than this are parallel.
constexpr double INPUT_ZERO_LENGTH = 1e-300;
constexpr double INPUT_PARALLEL = 1e-9;

// The sketch library and the kernel each have a Vec3 of their own; these two conversions change
// just the type, so units and axes stay as they are.
PlaneVec input_plane_vec(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 input_kernel_vec(PlaneVec v) { return {v.x, v.y, v.z}; }

std::expected<Vec3, std::string> input_vertex_point(std::span<const cadkernel::topo::Solid> bodies,
                                                    const feature::VertexRef& ref) {
  // The body and index found are positions in this same span, so the lookup and the read must use
  // the same bodies.
  const auto at = refs::resolve_vertex(bodies, ref);
  if (!at) return std::unexpected(at.error());
  return bodies[at->body].vertex(at->index);
}

}  // namespace

// Returns a unit vector perpendicular to the unit vector z, used as the x hint of a frame. z is
// crossed with X, or with Y once its x part reaches 0.9 either way, because a cross with a nearly
// parallel axis leaves almost no length to normalise. For example, z = (0, 0, 1) gives (0, 1, 0)
// and z = (1, 0, 0) gives (0, 0, 1).
Vec3 square_hint(Vec3 z) {
  constexpr double NEAR_X = 0.9;
  const Vec3 axis = std::fabs(z.x) >= NEAR_X ? Vec3{0.0, 1.0, 0.0} : Vec3{1.0, 0.0, 0.0};
  return z.cross(axis).unit();
}

// Finds a feature's result as seen from position index. With 5 results, a feature at position 6
// asked for from index 8 gets the rebuild message; other cases, unknown ids among them, go to
// upstream_detail, and just the message of its error is passed on.
std::expected<const FeatureResult*, std::string> Part::upstream(std::size_t index, std::uint64_t id) const {
  // A rolled-back or stopped part lacks results past its end: say so rather than read past them.
  if (const auto at = state.find(id); at && *at < index && *at >= results.size())
    return std::unexpected(std::string("rebuild first, or roll forward to the feature"));
  auto r = upstream_detail(index, id);
  if (!r) return std::unexpected(std::move(r.error().message));
  return *r;
}

std::expected<SketchInput, std::string> Part::sketch(std::size_t index, std::uint64_t id) const {
  const auto r = upstream(index, id);
  if (!r) return std::unexpected(r.error());
  // The kind is tested as well as the plane, because a plane alone does not make a result a
  // sketch.
  const auto at = state.find(id);
  if (!at || state.features[*at].kind.as<feature::FeatureKind::Sketch>() == nullptr || !(*r)->plane)
    return std::unexpected(fmt::format("feature #{} is not a sketch", id));
  return SketchInput{bridge::plane_of(*(*r)->plane), *r};
}

std::expected<SketchRegions, std::string> Part::sketch_result(std::size_t index, std::uint64_t id) const {
  const auto s = sketch(index, id);
  if (!s) return std::unexpected(s.error());
  // A recorded profile problem is an error only when there are no regions; a sketch that still has
  // some passes with them.
  const FeatureResult& r = *s->result;
  if (r.regions.empty() && r.profile_problem)
    return std::unexpected("sketch " + feature_label(id) + ": " + *r.profile_problem);
  // Rebound regions go after the sketch's own, so a search by key that stops at the first match,
  // as in loft_profiles, meets the sketch's own region first.
  auto added = rebound_regions(index, id);
  if (added.empty()) return SketchRegions::borrow(s->plane, r.regions);
  std::vector<region::Region> all;
  all.reserve(r.regions.size() + added.size());
  all.insert(all.end(), r.regions.begin(), r.regions.end());
  all.insert(all.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  return SketchRegions::own(s->plane, std::move(all));
}

std::expected<SketchPlane, std::string> Part::plane(std::size_t index, std::span<const cadkernel::topo::Solid> bodies,
                                                    const feature::Placement& placement) const {
  using P = feature::Placement;
  if (const auto* fixed = std::get_if<P::Plane>(&placement.kind)) return fixed->plane;
  if (const auto* face = std::get_if<P::Face>(&placement.kind)) return refs::face_plane(bodies, face->face);
  // Any earlier result that carries a plane will do here, a sketch as well as a datum plane.
  if (const auto* datum = std::get_if<P::Datum>(&placement.kind)) {
    const auto r = upstream(index, datum->feature);
    if (!r) return std::unexpected(r.error());
    if (!(*r)->plane)
      return std::unexpected(feature_label(datum->feature) + " is not a plane; pick a plane or a sketch");
    return bridge::plane_of(*(*r)->plane);
  }
  // The parallel plane is wrapped as a Datum, so the call back into plane ends in the branch above
  // and cannot recurse further.
  const auto& through = std::get<P::Vertex>(placement.kind);
  return plane_through(index, bodies, P::Datum{through.parallel_to}, through.vertex);
}

std::expected<SketchPlane, std::string> Part::plane_through(std::size_t index,
                                                            std::span<const cadkernel::topo::Solid> bodies,
                                                            const feature::Placement& placement,
                                                            const feature::VertexRef& vertex) const {
  const auto base = plane(index, bodies, placement);
  if (!base) return base;
  const auto point = input_vertex_point(bodies, vertex);
  if (!point) return std::unexpected(point.error());
  // Only the origin moves to the vertex; the normal and x axis stay those of the base plane, so
  // the new plane is parallel to it and turned the same way.
  return SketchPlane::new_(input_plane_vec(*point), base->normal, base->x_axis);
}

std::expected<Frame, std::string> Part::axis_frame(std::span<const cadkernel::topo::Solid> bodies,
                                                   const feature::AxisRef& axis) const {
  using A = feature::AxisRef;
  // No index is passed in, so planes and datums are looked up from the position just after the
  // last result.
  const std::size_t n = results.size();
  if (const auto* along = std::get_if<A::Along>(&axis.kind)) return resolve_connector(bodies, along->connector);
  if (const auto* points = std::get_if<A::Points>(&axis.kind)) {
    const auto p = input_vertex_point(bodies, points->first);
    if (!p) return std::unexpected(p.error());
    const auto q = input_vertex_point(bodies, points->second);
    if (!q) return std::unexpected(q.error());
    const Vec3 d = *q - *p;
    const double length = d.length();
    // Written as a negated comparison so that a length that is not a number is refused too, before
    // the division below.
    if (!(length > INPUT_ZERO_LENGTH))
      return std::unexpected(std::string("the two points coincide; pick two different points"));
    const Vec3 z = d / length;
    return Frame::new_(*p, z, square_hint(z));
  }
  if (const auto* planes = std::get_if<A::Planes>(&axis.kind)) {
    const auto a = plane(n, bodies, planes->first);
    if (!a) return std::unexpected(a.error());
    const auto b = plane(n, bodies, planes->second);
    if (!b) return std::unexpected(b.error());
    const Vec3 na = input_kernel_vec(a->normal), nb = input_kernel_vec(b->normal);
    const Vec3 oa = input_kernel_vec(a->origin), ob = input_kernel_vec(b->origin);
    // For unit normals the cross product runs along the meeting line and its length is the sine of
    // the angle between the planes. Swapping the two planes reverses the axis.
    const Vec3 c = na.cross(nb);
    const double length = c.length();
    if (!(length > INPUT_PARALLEL))
      return std::unexpected(
          std::string("the two planes are parallel, so they never meet in a line; pick two that cross"));
    // p0 is the point of the line that lies in the span of the two normals; the formula relies on
    // unit normals, for which f equals 1 - j * j. Planes x = 2 and y = 3 give ha = 2, hb = 3, j =
    // 0, f = 1 and p0 = (2, 3, 0).
    const double ha = na.dot(oa), hb = nb.dot(ob), j = na.dot(nb), f = c.dot(c);
    const Vec3 p0 = (na * (ha - hb * j) + nb * (hb - ha * j)) / f;
    const Vec3 u = c / length;
    // The origin slides along the line to the spot nearest the midpoint of the plane origins,
    // which keeps the frame close to the picked planes. With origins (2, 0, 4) and (0, 3, 8) in
    // the example above, the midpoint has z = 6 and the frame sits at (2, 3, 6).
    const Vec3 middle = (oa + ob) / 2.0;
    return Frame::new_(p0 + u * (middle - p0).dot(u), u, na);
  }
  if (const auto* normal = std::get_if<A::Normal>(&axis.kind)) {
    const auto base = plane(n, bodies, normal->plane);
    if (!base) return std::unexpected(base.error());
    const auto p = input_vertex_point(bodies, normal->through);
    if (!p) return std::unexpected(p.error());
    return Frame::new_(*p, input_kernel_vec(base->normal), input_kernel_vec(base->x_axis));
  }
  const auto& datum = std::get<A::Datum>(axis.kind);
  const auto r = upstream(n, datum.feature);
  if (!r) return std::unexpected(r.error());
  if (!(*r)->axis)
    return std::unexpected(feature_label(datum.feature) + " is not an axis; pick an axis, an edge or a round face");
  return *(*r)->axis;
}

std::expected<MotionResult, std::string> Part::motion(std::size_t index, std::span<const cadkernel::topo::Solid> bodies,
                                                      const feature::Motion& motion) const {
  using M = feature::Motion;
  if (const auto* move = std::get_if<M::Translate>(&motion.kind)) {
    const double length = move->direction.length();
    if (!(length > INPUT_ZERO_LENGTH)) return std::unexpected(std::string("the move needs a direction"));
    cadkernel::math::Transform t;
    // The direction is normalised first, so its length has no effect on the move: direction (0, 0,
    // 2) with distance 10 moves by (0, 0, 10), and a negative distance moves the other way.
    t.t = move->direction / length * move->distance;
    return MotionResult{MotionResult::Rigid{t}};
  }
  if (const auto* turn = std::get_if<M::Rotate>(&motion.kind)) {
    const auto frame = axis_frame(bodies, turn->axis);
    if (!frame) return std::unexpected(frame.error());
    // The sense of the turn follows the frame's z, so the order of two picked points or planes
    // decides which way a positive angle goes.
    return MotionResult{MotionResult::Rigid{cadkernel::math::Transform::rotation(frame->o, frame->z, turn->angle)}};
  }
  const auto mirror = plane(index, bodies, std::get<M::Mirror>(motion.kind).plane);
  if (!mirror) return std::unexpected(mirror.error());
  // A mirror is handed back as its plane and not as a rigid transform, so callers have to handle
  // both kinds of result.
  return MotionResult{MotionResult::Mirror{*mirror}};
}

// Turns a scope into ascending body positions. An empty scope means all bodies, and with no bodies
// that gives an empty list, not an error.
std::expected<std::vector<std::size_t>, std::string> Part::scoped_bodies(std::span<const FeatureResult> results,
                                                                         std::size_t index,
                                                                         std::span<const feature::BodyKey> scope,
                                                                         std::size_t body_count) {
  std::vector<std::size_t> out;
  if (scope.empty()) {
    out.reserve(body_count);
    for (std::size_t i = 0; i < body_count; ++i) out.push_back(i);
    return out;
  }
  // Keys come from the result just before index and are paired with the bodies by position. With
  // keys A, B, C and scope C, A the answer is 0, 2; a scoped key that is no longer there is
  // skipped as long as another one matches.
  if (index > 0 && index - 1 < results.size()) {
    const auto& keys = results[index - 1].body_keys;
    for (std::size_t i = 0; i < body_count && i < keys.size(); ++i)
      if (std::find(scope.begin(), scope.end(), keys[i]) != scope.end()) out.push_back(i);
  }
  if (out.empty()) return std::unexpected(std::string("none of the scoped bodies exists"));
  return out;
}

}  // namespace ombric_part::part
