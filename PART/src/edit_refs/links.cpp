// Direction links: a direction, free axis or sketch line of a feature that follows a model axis.
#include <cmath>
#include <string>
#include <variant>

#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs_mut.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Vec3;

// These are the three kinds of value that `linked_ref` can turn. A type added here needs a branch
// there as well.
bool link_slot_type(schema::PickType t) {
  return t == schema::PickType::SketchAxis || t == schema::PickType::Direction || t == schema::PickType::Line;
}

ombric_sketch::plane::Vec3 link_sketch_vec(Vec3 v) { return {v.x, v.y, v.z}; }

}  // namespace

// Recomputes the pick's value from the frame's origin and z axis. The value keeps its kind and its
// sense: where the new axis points against the old direction it is reversed, so relinking does not
// flip the feature.
std::expected<form::Ref, std::string> Part::linked_ref(std::span<const FeatureResult> results,
                                                       const feature::FeatureKind& kind, std::string_view pick,
                                                       const cadkernel::math::Frame& frame) {
  const Vec3 o = frame.o;
  const Vec3 d = frame.z;
  const auto values = kind.picks(pick);
  const auto nothing = [&] { return std::unexpected(std::string(pick) + " has no direction or axis to turn"); };
  // An empty pick has no old value to take a sense from, and several values leave it unclear which
  // one to turn.
  if (values.size() != 1) return nothing();
  const form::Ref& value = values.front();
  if (const auto* dir = std::get_if<form::Ref::Direction>(&value.kind)) {
    const Vec3 v = dir->direction;
    // Keeps the length of the old direction, since only the heading should follow the axis. With
    // an old direction of (0, 0, -5) and an axis of (0, 0, 1), `w` is first (0, 0, 5) and is then
    // reversed to (0, 0, -5). At a right angle the axis is taken as it points.
    Vec3 w = d * (v.length() / d.length());
    if (d.dot(v) < 0.0) w = -w;
    return form::Ref(form::Ref::Direction{w});
  }
  if (const auto* line = std::get_if<form::Ref::Line>(&value.kind)) {
    // A line takes the frame's origin and axis as they are, apart from the sign; the length of its
    // old direction is not carried over.
    return form::Ref(form::Ref::Line{o, d.dot(line->direction) < 0.0 ? -d : d});
  }
  const auto* axis = std::get_if<form::Ref::SketchAxis>(&value.kind);
  if (axis == nullptr) return nothing();

  const auto sketch = kind.picks("sketch");
  const FeatureResult* built = nullptr;
  if (!sketch.empty()) {
    if (const auto id = sketch.front().id()) {
      for (const auto& r : results) {
        // A result counts only if it succeeded and has a plane, because the axis must be expressed
        // in that plane's coordinates.
        if (r.feature_id == *id && std::holds_alternative<Status::Ok>(r.status.value) && r.plane) built = &r;
      }
    }
  }
  if (built == nullptr) return std::unexpected(std::string("the sketch isn't built; rebuild first"));
  const auto plane = bridge::plane_of(*built->plane);
  // Projecting two points of the axis gives both its place and its heading in the sketch, as their
  // difference is the 2D direction.
  const auto a = plane.project(link_sketch_vec(o));
  const auto b = plane.project(link_sketch_vec(o + d));
  const double limit = 10.0 * 1e-6;
  // The first test refuses an axis that starts off the plane, the second one that tilts out of it.
  // An axis parallel to the plane at a height of 0.00002 fails the first, since the limit is
  // 0.00001.
  if (std::abs(a.height) > limit || std::abs(b.height - a.height) > limit)
    return std::unexpected(
        std::string("that axis runs out of the sketch's plane; a revolve turns about a line in it "
                    "(an edge, an axis or a line in that plane)"));
  feature::Axis out;
  out.origin = {a.position.x, a.position.y};
  out.dir = {b.position.x - a.position.x, b.position.y - a.position.y};
  if (out.dir.x * axis->axis.dir.x + out.dir.y * axis->axis.dir.y < 0.0) out.dir = {-out.dir.x, -out.dir.y};
  return form::Ref(form::Ref::SketchAxis{out});
}

// With an axis, sets the link and moves the value onto it; without one, removes the link. The
// checks come before `modify`, so a refusal leaves the feature as it was.
Done Part::link_direction(std::uint64_t id, std::string_view pick, std::optional<feature::AxisRef> axis) {
  const auto position = state.find(id);
  if (!position) return std::unexpected(std::string("no such feature"));
  const feature::Feature& feature = state.features[*position];
  const auto& info = feature.kind.info();
  const schema::PickSlot* slot = nullptr;
  for (const auto& s : info.picks) {
    // The name alone is not enough: a slot of another type, such as one for faces, cannot follow
    // an axis.
    if (s.name == pick && link_slot_type(s.accepts)) slot = &s;
  }
  if (slot == nullptr)
    return std::unexpected(std::string(info.label) + " has no direction or axis " + std::string(pick) + " to link");

  std::optional<feature::AxisRef> project;
  if (axis) {
    // Walking the references needs a mutable object, so it is done on a copy.
    feature::AxisRef copy = *axis;
    for (const std::uint64_t dep : refs_mut::features_of(copy.refs_mut())) {
      const auto at = state.find(dep);
      // A dependency at the feature's own position is refused as well, so an axis cannot rest on
      // the feature it drives. A dependency missing from the tree passes this test and is left to
      // `axis_frame`.
      if (!at || *at < *position) continue;
      const std::string a = feature_label(dep);
      const std::string b = feature_label(id);
      return std::unexpected(a + " comes after " + b + " in the tree; move " + a + " above " + b +
                             ", or pick an axis made before it");
    }
    project = axis;
  } else if (const auto link = feature.directions.find(std::string(pick)); link != feature.directions.end()) {
    // On removal the old link is evaluated one last time, so the value stays where the axis is now
    // instead of where it was last stored.
    project = link->second;
  }

  std::optional<form::Ref> projected;
  if (project) {
    // The axis is looked up on the bodies from before this feature. Using later ones would let the
    // feature depend on its own outcome.
    const auto bodies = bodies_before(id);
    if (!bodies) return std::unexpected(bodies.error());
    const std::span<const cadkernel::topo::Solid> before = **bodies;
    const auto frame = axis_frame(before, *project);
    if (!frame) return std::unexpected(frame.error());
    auto value = linked_ref(results, feature.kind, pick, *frame);
    if (!value) return std::unexpected(value.error());
    projected = std::move(*value);
  }

  // A value the slot refuses would fail the feature at every rebuild: refuse the link instead.
  feature::FeatureKind kind = feature.kind;
  if (projected) {
    // Tried on the copy, so the stored feature is untouched if the slot refuses. The accepted copy
    // is what gets stored below.
    if (auto refused = kind.set_picks(pick, {&*projected, 1})) return std::unexpected(std::move(*refused));
  }
  const std::string key(pick);
  // The link and the value change in the same `modify` call, so the two are not stored out of
  // step. Removing a link that does not exist leaves the value alone, because nothing was
  // projected.
  return modify(id, [&](feature::Feature& f) {
    if (axis) {
      f.directions.insert_or_assign(key, *axis);
    } else {
      f.directions.erase(key);
    }
    if (projected) f.kind = kind;
  });
}

}  // namespace ombric_part::part
