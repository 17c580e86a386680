// The steps the starter designs share: every call into the part either succeeds or stops building with
// the internal error "<starter> builds: <sentence>".
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_part::starters::steps {

using ombric_sketch::model::Sketch;
using ombric_sketch::plane::SketchPlane;
using PlaneVec = ombric_sketch::plane::Vec3;
using ombric_sketch::model::Vec2;

// A parameter of a starter: name, expression, key or not.
struct StarterParam {
  std::string_view name;
  std::string_view text;
  bool key = false;
};

// A sketch dimension (constraint id) and the expression it is bound to.
using DimensionBinding = std::pair<std::uint64_t, std::string>;
// A feature's number slot and the expression it is bound to.
using SlotBinding = std::pair<std::string_view, std::string_view>;

class StarterBuild {
 public:
  // A new part with the starter's id and name in its state; `what` words the failure ("the chassis
  // starter builds").
  StarterBuild(std::string_view what, std::string_view id, std::string_view name);

  // Stops building with the sentence.
  [[noreturn]] void fail(std::string_view sentence) const;
  template <class T>
  T need(std::expected<T, std::string> outcome) const {
    if (!outcome) fail(outcome.error());
    return std::move(*outcome);
  }
  void need(const std::expected<void, std::string>& outcome) const {
    if (!outcome) fail(outcome.error());
  }

  // Adds the parameters, marks the key ones and evaluates every one.
  void params(std::initializer_list<StarterParam> list);
  // An evaluated parameter in millimetres.
  double value(std::string_view name) const;

  // Adds the sketch feature and binds its dimensions.
  std::uint64_t sketch(std::string name, Sketch sketch, feature::Placement placement,
                       const std::vector<DimensionBinding>& dimensions = {});
  // Adds the feature and binds its numbers.
  std::uint64_t feature(std::string name, feature::FeatureKind kind, std::initializer_list<SlotBinding> slots = {});
  // Limits the feature to one body, one commit.
  void scope(std::uint64_t id, feature::BodyKey body);

  // A fixed plane through the model point with the normal and x direction.
  SketchPlane plane(PlaneVec origin, PlaneVec normal, PlaneVec x_direction) const;

  // Rebuilds the whole part.
  void rebuild();
  // The plane of a named face of the last rebuild.
  SketchPlane face_plane(const feature::FaceRef& face) const;
  // The last rebuild's bodies; empty when nothing was built.
  std::span<const cadkernel::topo::Solid> bodies() const;

  // The part made from the final state: no history, nothing built.
  part::Part finish() const;

  part::Part& part() { return part_; }
  const part::Part& part() const { return part_; }

 private:
  std::string what_;
  part::Part part_;
  params::Values values_;
};

// A placement on a fixed plane.
feature::Placement on_plane(const SketchPlane& plane);
// The model point in the plane's coordinates.
Vec2 project(const SketchPlane& plane, PlaneVec point);

// One region, by the whole entities that bound it.
feature::FeatureKind::Regions regions_of(std::span<const std::uint64_t> entities);
// A blind extrude of the regions with the mode; no second end, taper, thin wall, twist or offset.
feature::FeatureKind::ExtrudeEnds blind_extrude(std::uint64_t sketch, feature::FeatureKind::Regions regions,
                                                double distance, feature::Mode mode);
// A fillet of the edges where the side faces an extrude swept from the lines meet, each line with the
// next and the last with the first; no hint points.
feature::FeatureKind::Blend corner_fillet(std::uint64_t extrude, std::span<const std::uint64_t> side_lines,
                                          double size);
// A horizontal or vertical distance between two points drawn at the positions, entered from the lower
// coordinate to the higher so that its value is their difference.
ombric_sketch::model::Constraint axis_distance(bool horizontal, std::uint64_t a, Vec2 at_a, std::uint64_t b,
                                               Vec2 at_b);
// The horizontal and vertical distances from the sketch origin to a stored point.
std::pair<ombric_sketch::model::Constraint, ombric_sketch::model::Constraint> origin_distances(const Sketch& sketch,
                                                                                              std::uint64_t point);
// The start point of a line entity; 0 when there is none.
std::uint64_t line_start(const Sketch& sketch, std::uint64_t line);
// The centre point of a circle entity, or nothing.
std::optional<std::uint64_t> circle_centre(const Sketch& sketch, std::uint64_t circle);

// The side face an extrude swept from a sketch line.
feature::FaceRef side_face(std::uint64_t extrude, std::uint64_t line);

}  // namespace ombric_part::starters::steps
