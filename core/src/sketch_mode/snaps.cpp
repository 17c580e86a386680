// Host snap geometry of a sketch session: model edges lying in the sketch plane, curves of the other shown
// sketches carried into it, and the points where their curves pass through it.
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "../form/internal.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/convert.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::sketch_mode {

namespace {

namespace fk = ombric_part::feature;
using ombric_sketch::model::Vec2;
using ombric_sketch::plane::SketchPlane;
using ombric_sketch::plane::Vec3;
using ombric_sketch::profile::Curve2;

// Collects what a sketch can snap to outside itself and hands it to the editor as flat curves and
// points in the sketch plane. One pass replaces the editor's host snaps with model edges lying in
// the plane. The other appends curves and crossing points of other sketches, so it has to run
// after the first, which would wipe its additions. Both keep the snap curves and host_sources at
// equal length, so an index into one finds the source of the other.
constexpr double EDGE_REACH = 1e-6;  // of the scene's radius
// About 0.0026 degrees of tilt.
constexpr double PARALLEL_COS = 0.999999999;
constexpr double IN_PLANE = 0.001;
constexpr double CROSSING_APART = 0.001;
constexpr int CURVE_SAMPLES = 64;
// Halving a 1/64 step 60 times leaves 2^-66, finer than doubles resolve over nearly the whole
// parameter range, so the search needs no tolerance test.
constexpr int HALVINGS = 60;

Vec3 in_space(const SketchPlane& p, Vec2 q) { return p.origin + q.x * p.x_axis + q.y * p.y_axis; }

// The sketch-plane point of a model point, by orthogonal projection.
Vec2 flattened(const SketchPlane& p, Vec3 q) {
  // Plain dot products give coordinates only because the axes are unit length and perpendicular;
  // the offset along the normal is dropped.
  const Vec3 d = q - p.origin;
  return {d.dot(p.x_axis), d.dot(p.y_axis)};
}

// Signed: positive on the side the normal points to, which is what lets a crossing show up as a
// sign change.
double height(const SketchPlane& p, Vec3 q) { return p.normal.dot(q - p.origin); }

// The other plane's curve carried into this plane by orthogonal projection.
Curve2 carried(const Curve2& curve, const SketchPlane& from, const SketchPlane& to) {
  if (const auto* line = curve.as<Curve2::Line>()) {
    return Curve2::Line{flattened(to, in_space(from, line->start)), flattened(to, in_space(from, line->end))};
  }
  // The radius is kept as it is, which holds only between parallel planes; a tilted circle would
  // project to an ellipse. The caller sends arcs here only in the parallel case.
  if (const auto* arc = curve.as<Curve2::Arc>()) {
    const Vec2 centre = flattened(to, in_space(from, arc->centre));
    const Vec2 start = flattened(to, in_space(from, curve.evaluate(0.0)));
    const Vec2 x{from.x_axis.dot(to.x_axis), from.x_axis.dot(to.y_axis)};
    const Vec2 y{from.y_axis.dot(to.x_axis), from.y_axis.dot(to.y_axis)};
    // The determinant of the projected axes is near 1 when both planes face the same way and near
    // -1 when they face opposite ways. With axes (1,0) and (0,-1) it is -1, so a sweep of +90
    // degrees becomes -90.
    const double turn = x.x * y.y - x.y * y.x;
    const double sign = turn < 0.0 ? -1.0 : 1.0;
    return Curve2::Arc{centre, arc->radius, std::atan2(start.y - centre.y, start.x - centre.x), arc->sweep * sign};
  }
  // Projection is affine, so moving the control points moves the whole spline. A curve of any
  // further kind would make std::get throw.
  auto spline = std::get<Curve2::Spline>(curve.kind);
  for (Vec2& p : spline.spline.control_points) p = flattened(to, in_space(from, p));
  return spline;
}

// Where the curve passes through the plane, by the parameter: samples on it, or halvings of a sign change.
// `heights` holds the signed heights of the curve's 65 samples.
void crossings_of(const Curve2& curve, const SketchPlane& from, const SketchPlane& to,
                  const std::array<double, CURVE_SAMPLES + 1>& heights, std::vector<Vec2>& out) {
  const auto d = [&](double t) { return height(to, in_space(from, curve.evaluate(t))); };
  const auto at = [&](double t) { out.push_back(flattened(to, in_space(from, curve.evaluate(t)))); };
  for (int i = 0; i < CURVE_SAMPLES; ++i) {
    double a = static_cast<double>(i) / CURVE_SAMPLES;
    double b = static_cast<double>(i + 1) / CURVE_SAMPLES;
    const double da = heights[static_cast<std::size_t>(i)];
    const double db = heights[static_cast<std::size_t>(i) + 1];
    // A sample on the plane is reported by the step that starts at it. A step that merely ends on
    // one leaves it to the next step, except the last step, which has no successor and reports t =
    // 1 itself.
    if (std::fabs(da) <= IN_PLANE) {
      at(a);
    } else if (std::fabs(db) <= IN_PLANE) {
      if (i == CURVE_SAMPLES - 1) {
        at(1.0);
        return;
      }
    } else if ((da < 0.0) != (db < 0.0)) {
      double lo_value = da;
      for (int k = 0; k < HALVINGS; ++k) {
        const double m = (a + b) / 2.0;
        const double dm = d(m);
        // Keeps the sign change between a and b: lo_value is the height at a, and the half whose
        // ends differ in sign survives.
        if ((lo_value < 0.0) != (dm < 0.0)) {
          b = m;
        } else {
          a = m;
          lo_value = dm;
        }
      }
      at((a + b) / 2.0);
    }
  }
}

}  // namespace

void SketchSession::snaps_from(const scene::Scene& scene, std::span<const cadkernel::topo::Solid> bodies) {
  // Relative to the model's size: a radius of 50 allows a height of 0.00005.
  const double reach = scene.radius * EDGE_REACH;
  const auto& positions = scene.mesh.positions;
  ombric_sketch::editor::host::HostSnaps snaps;
  std::vector<std::optional<fk::EdgeRef>> sources;
  for (const auto& line : scene.mesh.edges) {
    bool off = false;
    for (const std::uint32_t k : line.points) {
      const auto& p = positions[k];
      // Written as a negated test so that a NaN height also counts as off the plane.
      if (!(std::fabs(height(plane, {p.x, p.y, p.z})) <= reach)) {
        off = true;
        break;
      }
    }
    // An edge without points passes the loop above, but front() and back() below need at least
    // one.
    if (off || line.points.empty()) continue;
    if (!bodies.empty() && line.edge) {
      auto curves = ombric_part::convert::curves_of(bodies, fk::LinkSource::Edge{*line.edge}, plane, true);
      // With no exact curves, whether by failure or an empty result, the edge falls through to its
      // mesh polyline, whose segments carry no edge reference.
      if (curves && !curves->empty()) {
        for (auto& curve : *curves) {
          snaps.curves.push_back(std::move(curve));
          sources.push_back(*line.edge);
        }
        continue;
      }
    }
    const auto point_at = [&](std::uint32_t k) {
      const auto& p = positions[k];
      return flattened(plane, {p.x, p.y, p.z});
    };
    for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
      snaps.curves.push_back(Curve2::Line{point_at(line.points[i]), point_at(line.points[i + 1])});
      sources.push_back(std::nullopt);
    }
    snaps.points.push_back(point_at(line.points.front()));
    snaps.points.push_back(point_at(line.points.back()));
  }
  editor.host_snaps = std::move(snaps);
  host_sources = std::move(sources);
}

void SketchSession::snap_to_sketches(const ombric_part::part::Part& part, std::span<const std::uint64_t> sketches) {
  std::vector<OtherCurve> found;
  std::vector<Vec2> through;
  for (const std::uint64_t id : sketches) {
    if (feature == id) continue;
    const auto* result = form::detail::result_of(part, id);
    if (result == nullptr || !result->plane) continue;
    const SketchPlane theirs = ombric_part::bridge::plane_of(*result->plane);
    const ombric_sketch::model::Sketch* sketch = form::detail::sketch_named(part.state.features, id);
    if (sketch == nullptr || sketch->entities.empty()) continue;
    const bool parallel = std::fabs(plane.normal.dot(theirs.normal)) >= PARALLEL_COS;
    for (const std::uint64_t entity : sketch->entities.ids) {
      const auto curve = sketch->curve(entity);
      if (!curve) continue;
      std::array<double, CURVE_SAMPLES + 1> heights{};
      bool lies_in = true;
      for (int i = 0; i <= CURVE_SAMPLES; ++i) {
        const double t = static_cast<double>(i) / CURVE_SAMPLES;
        heights[static_cast<std::size_t>(i)] = height(plane, in_space(theirs, curve->evaluate(t)));
        // True only if all 65 samples are within IN_PLANE.
        lies_in = lies_in && std::fabs(heights[static_cast<std::size_t>(i)]) <= IN_PLANE;
      }
      // Between parallel planes any curve is carried over, even from a distance, with lies_in
      // recording whether it is in the plane. Between tilted planes only a line lying in this
      // plane is; other curves leave just their crossing points.
      if (parallel || (lies_in && curve->as<Curve2::Line>() != nullptr)) {
        found.push_back(OtherCurve{carried(*curve, theirs, plane), id, entity, lies_in});
      } else if (!lies_in) {
        crossings_of(*curve, theirs, plane, heights, through);
      }
    }
  }
  // Kept crossings by grid cells of the merge distance: a near one lies in a neighbouring cell.
  std::vector<Vec2> kept;
  std::map<std::pair<double, double>, std::vector<std::size_t>> cells;
  for (const Vec2& p : through) {
    // A NaN key would break the ordering the map relies on.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    // Cells are as wide as the merge distance, so two points within it are at most one cell apart
    // each way: x = 0.00095 and 0.00105 fall in cells 0 and 1 and are still compared.
    const double cx = std::floor(p.x / CROSSING_APART);
    const double cy = std::floor(p.y / CROSSING_APART);
    bool near_kept = false;
    for (double dx = -1.0; dx <= 1.0 && !near_kept; dx += 1.0) {
      for (double dy = -1.0; dy <= 1.0 && !near_kept; dy += 1.0) {
        const auto cell = cells.find({cx + dx, cy + dy});
        if (cell == cells.end()) continue;
        for (const std::size_t k : cell->second) near_kept = near_kept || p.distance(kept[k]) <= CROSSING_APART;
      }
    }
    if (near_kept) continue;
    // The index is taken before the push, so it names the point added next.
    cells[{cx, cy}].push_back(kept.size());
    kept.push_back(p);
  }
  for (const OtherCurve& other : found) {
    // Curves at a height stay in others but are not offered to the editor as snaps.
    if (!other.in_plane) continue;
    editor.host_snaps.curves.push_back(other.curve);
    host_sources.push_back(std::nullopt);
  }
  editor.host_snaps.points.insert(editor.host_snaps.points.end(), kept.begin(), kept.end());
  others = std::move(found);
  crossings = std::move(kept);
}

}  // namespace ombric_core::sketch_mode
