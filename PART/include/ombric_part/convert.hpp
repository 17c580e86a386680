// Sketch curves that follow model geometry: the pieces of model curve a picked face or edge gives, their
// projection into the sketch plane, adding them to a sketch as linked entities, and following the links
// again on every rebuild (entities refreshed in place, or kept and marked lost when the source is gone).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_sketch/linked.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/profile.hpp"

namespace cadkernel::topo {
struct Solid;
}
namespace ombric_sketch::model {
struct Sketch;
}

namespace ombric_part::convert {

using ombric_sketch::profile::Curve2;

// A piece of model curve: the curve over [t0, t1] (an edge's range, or a merged one).
struct Run {
  cadkernel::geom::curve::Curve curve;
  double t0 = 0.0;
  double t1 = 0.0;

  // b joined after a: circles and ellipses on one carrier turning on, tangent-continuous NURBS pieces
  // joined; lines, polylines and mixed kinds never.
  static std::optional<Run> then(const Run& a, const Run& b);
  // a grown by b's span when it fits in one turn and b connects at a's end (b's start when the two run
  // the same way, else its end).
  static std::optional<Run> turning_on(const Run& a, const Run& b, bool same_way);
};

// The runs of a face's loops (edge by edge) or of one edge; with chain, neighbours that join are merged
// (within each loop of a face; across the edge's body for an edge).
std::expected<std::vector<Run>, std::string> source_runs(std::span<const cadkernel::topo::Solid> bodies,
                                                         const feature::LinkSource& source, bool chain);
// The runs projected into the sketch plane, in order; the first that cannot be converted ends it.
std::expected<std::vector<Curve2>, std::string> curves_of(std::span<const cadkernel::topo::Solid> bodies,
                                                          const feature::LinkSource& source,
                                                          const ombric_sketch::plane::SketchPlane& plane, bool chain);
// The piece of the curve between a and b projected into the plane, run backwards when a > b; refused
// above degree 3.
std::expected<Curve2, std::string> spline(const cadkernel::geom::nurbs::curve::NurbsCurve& curve,
                                          const ombric_sketch::plane::SketchPlane& plane, double a, double b);
// The shape a linked entity takes from the curve: a full arc is a circle, an arc runs counter-clockwise.
ombric_sketch::linked::LinkedGeometry linked(const Curve2& curve);

// Adds the curves as linked entities and answers their ids in curve order; on a refusal the sketch is
// left as it was.
std::expected<std::vector<std::uint64_t>, std::string> add_curves(ombric_sketch::model::Sketch& sketch,
                                                                  std::span<const Curve2> curves);
// Follows the link into the bodies and refreshes its entities. A source that no longer resolves marks
// them lost and answers why; the entities keep their last shape.
std::expected<std::optional<std::string>, std::string> follow(ombric_sketch::model::Sketch& sketch,
                                                              const feature::Link& link,
                                                              std::span<const cadkernel::topo::Solid> bodies,
                                                              const ombric_sketch::plane::SketchPlane& plane);
// Each linked entity of the link refreshed from the nearest unused curve of its kind and marked found.
std::optional<std::string> refresh(ombric_sketch::model::Sketch& sketch, std::span<const std::uint64_t> ids,
                                   std::span<const Curve2> curves, const feature::Link& link);
// The kept curves given to the entities in order, the i-th curve for the i-th id.
std::optional<std::string> refresh_in_order(ombric_sketch::model::Sketch& sketch, std::span<const std::uint64_t> ids,
                                            const std::vector<Curve2>& curves);
// A link read from an older design: its entities linked, and the radius dimensions and fixed relations
// that used to hold them removed; nothing when any of them is linked already.
void migrate_legacy(ombric_sketch::model::Sketch& sketch, std::span<const std::uint64_t> ids);

}  // namespace ombric_part::convert
