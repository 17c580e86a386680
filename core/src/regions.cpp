// Shown sketches: which ones, their wires and region faces in model space, picking a region with a ray,
// and the pictures placed in them.
#include "ombric_core/regions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/order.hpp"
#include "form/internal.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/sketch3d/path.hpp"

namespace ombric_core::regions {

namespace {

namespace fk = ombric_part::feature;
using ombric_sketch::plane::SketchPlane;

// Relative to the length of each 3D curve: a curve 200 long is flattened to within 0.2.
constexpr double WIRE3_TOLERANCE = 0.001;
constexpr double MESH_TOLERANCE = 0.001;
// The smallest determinant magnitude nearest accepts, equal to the double machine epsilon. It is
// absolute, so it does not scale with the triangle or with the direction's length.
constexpr double DET_FLOOR = 2.220446049250313e-16;

// Empty when the feature has no result or its result carries no plane. Callers take that as
// nothing to draw, not as an error.
std::optional<SketchPlane> resolved_plane(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto* result = form::detail::result_of(part, id);
  if (result == nullptr || !result->plane) return std::nullopt;
  return ombric_part::bridge::plane_of(*result->plane);
}

// Maps sketch coordinates to model space: the origin plus x and y steps along the plane's axes.
Point3 placed(const SketchPlane& plane, ombric_sketch::model::Vec2 p) {
  const auto q = plane.origin + p.x * plane.x_axis + p.y * plane.y_axis;
  return {q.x, q.y, q.z};
}

// Visible by the part's map, else a 2D sketch that later features use is hidden (unless forced).
bool is_shown(const ombric_part::part::Part& part, const fk::Feature& f, std::optional<std::uint64_t> forced) {
  const bool flat = f.kind.as<fk::FeatureKind::Sketch>() != nullptr;
  if (!flat && f.kind.as<fk::FeatureKind::Sketch3D>() == nullptr) return false;
  const auto& visible = *part.state.feature_visible;
  // An entry in the map decides before the rule about later features is looked at; a forced sketch
  // is shown even when its entry says hidden.
  if (const auto entry = visible.find(f.id); entry != visible.end()) return entry->second || forced == f.id;
  if (flat && !part.children(f.id).empty()) return forced == f.id;
  return true;
}

}  // namespace

// Gives model-space polylines tagged with the entity they come from. A 3D sketch supplies its
// points directly, while a flat one needs its resolved plane. An unknown id, another kind of
// feature or a missing sketch gives an empty list.
std::vector<Wire> wires(const ombric_part::part::Part& part, std::uint64_t sketch) {
  const auto at = part.state.find(sketch);
  if (!at) return {};
  const fk::Feature* f = &part.state.features[*at];
  std::vector<Wire> out;
  if (const auto* in_space = f->kind.as<fk::FeatureKind::Sketch3D>()) {
    if (!in_space->sketch) return {};
    const auto& s3 = *in_space->sketch;
    for (const std::uint64_t id : s3.entities.ids) {
      const auto curve = s3.curve(id);
      if (!curve) continue;
      Wire wire{{}, id, s3.construction.contains(id)};
      for (const auto& p : curve->flatten(WIRE3_TOLERANCE * curve->length())) wire.points.push_back({p.x, p.y, p.z});
      out.push_back(std::move(wire));
    }
    return out;
  }
  const auto* flat = f->kind.as<fk::FeatureKind::Sketch>();
  if (flat == nullptr || !flat->sketch) return {};
  const auto plane = resolved_plane(part, sketch);
  if (!plane) return {};
  const auto& s = *flat->sketch;
  // Walked by index because ids and values are parallel: values[k] is the entity whose id is
  // ids[k].
  for (std::size_t k = 0; k < s.entities.ids.size(); ++k) {
    const std::uint64_t id = s.entities.ids[k];
    const bool construction = s.construction.contains(id);
    // A text entity yields one wire per outline, so several wires can share the same entity id.
    if (s.entities.values[k].as<ombric_sketch::model::Entity::Text>() != nullptr) {
      for (const auto& outline : sketch_mode::text_outlines(s, id)) {
        Wire wire{{}, id, construction};
        for (const auto& p : outline) wire.points.push_back(placed(*plane, p));
        out.push_back(std::move(wire));
      }
      continue;
    }
    const auto curve = s.curve(id);
    if (!curve) continue;
    Wire wire{{}, id, construction};
    for (const auto& p : sketch_mode::sample_curve(*curve)) wire.points.push_back(placed(*plane, p));
    out.push_back(std::move(wire));
  }
  return out;
}

std::vector<RegionShape> shapes(const ombric_part::part::Part& part, std::uint64_t sketch, double size) {
  const auto plane = resolved_plane(part, sketch);
  if (!plane) return {};
  const double tolerance = size * MESH_TOLERANCE;
  // Written as a negated comparison so that a NaN size is turned away together with zero and
  // negative ones; infinity is caught by the second test.
  if (!(tolerance > 0.0) || !std::isfinite(tolerance)) return {};
  const auto meshes = part.region_meshes(sketch, tolerance);
  if (!meshes) return {};
  std::vector<RegionShape> out;
  out.reserve(meshes->size());
  for (const auto& mesh : *meshes) {
    RegionShape shape;
    shape.key = mesh.key;
    std::vector<Point3> points;
    for (const auto& loop : mesh.loops) {
      std::vector<Point3> outline;
      outline.reserve(loop.size());
      for (const auto& p : loop) outline.push_back(placed(*plane, p));
      // The mesh's triangles index the points of all loops laid end to end, so loops must be
      // appended in their given order. With loops of 4 and 3 points, index 5 is the second point
      // of the second loop.
      points.insert(points.end(), outline.begin(), outline.end());
      shape.outlines.push_back(std::move(outline));
    }
    shape.triangles.reserve(mesh.triangles.size());
    for (const auto& t : mesh.triangles) shape.triangles.push_back({points[t[0]], points[t[1]], points[t[2]]});
    out.push_back(std::move(shape));
  }
  return out;
}

// Collects the sketches to draw in feature order. A sketch without wires is left out entirely,
// even if it would have regions; 3D sketches get wires but no region faces.
std::vector<Shown> shown_with(const ombric_part::part::Part& part, std::optional<std::uint64_t> forced,
                              double minimum_size) {
  std::vector<Shown> out;
  for (const auto& f : part.state.features) {
    if (!is_shown(part, f, forced)) continue;
    std::vector<Wire> drawn = wires(part, f.id);
    if (drawn.empty()) continue;
    // Starts inverted so that the first point sets both corners. If no wire has a point, the half
    // diagonal comes out infinite and shapes returns nothing for it.
    Point3 lo{INFINITY, INFINITY, INFINITY};
    Point3 hi{-INFINITY, -INFINITY, -INFINITY};
    for (const auto& wire : drawn) {
      for (const auto& p : wire.points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
    }
    const Point3 diagonal = hi - lo;
    const double half = std::sqrt(diagonal.dot(diagonal)) / 2.0;
    const bool is_3d = f.kind.as<fk::FeatureKind::Sketch3D>() != nullptr;
    // The region tolerance follows the sketch's half diagonal, but not below minimum_size. Wires
    // spanning 30 by 40 have a half diagonal of 25, which gives a tolerance of 0.025 when
    // minimum_size is smaller.
    std::vector<RegionShape> faces = is_3d ? std::vector<RegionShape>{} : shapes(part, f.id, std::max(minimum_size, half));
    out.push_back(Shown{std::move(drawn), std::move(faces), f.id, is_3d});
  }
  return out;
}

// Tests the ray against every triangle of every shape and returns the shape's index with the ray
// parameter. The parameter is in multiples of the direction's length, so it is a true distance
// only for a unit direction.
std::optional<std::pair<std::size_t, double>> nearest(const std::vector<RegionShape>& shapes, Point3 origin,
                                                      Point3 direction) {
  std::optional<std::pair<std::size_t, double>> best;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    for (const auto& [a, b, c] : shapes[i].triangles) {
      // Worked case: triangle (0,0,0), (4,0,0), (0,4,0) and a ray from (1,1,5) along (0,0,-1) give
      // a determinant of 16, u and v of 0.25 and t of 5.
      const Point3 e1 = b - a;
      const Point3 e2 = c - a;
      const Point3 p = direction.cross(e2);
      const double det = e1.dot(p);
      // The absolute value lets a triangle be hit from either side. This test and the ones below
      // are negated so that NaN counts as a miss.
      if (!(std::fabs(det) >= DET_FLOOR)) continue;
      const double inv = 1.0 / det;
      const Point3 s = origin - a;
      const double u = s.dot(p) * inv;
      if (!(u >= 0.0)) continue;
      const Point3 q = s.cross(e1);
      const double v = direction.dot(q) * inv;
      if (!(v >= 0.0) || !(u + v <= 1.0)) continue;
      const double t = e2.dot(q) * inv;
      if (!(t >= 0.0)) continue;
      // Strictly less, so at equal distance the earlier shape stays the pick.
      if (!best || base::total_less(t, best->second)) best = std::pair{i, t};
    }
  }
  return best;
}

// Takes the nearest region over all sketches. The parameters can be compared between sketches
// because each is measured along the same ray; a tie keeps the sketch that comes first.
std::optional<std::pair<double, selection::item::Item>> pick_shown(const std::vector<Shown>& shown, Point3 origin,
                                                                    Point3 direction) {
  std::optional<std::pair<double, std::pair<std::size_t, std::size_t>>> best;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const auto hit = nearest(shown[k].shapes, origin, direction);
    if (hit && (!best || base::total_less(hit->second, best->first))) best = std::pair{hit->second, std::pair{k, hit->first}};
  }
  if (!best) return std::nullopt;
  const Shown& in = shown[best->second.first];
  using Item = selection::item::Item;
  return std::pair{best->first, Item{Item::Region{in.sketch, in.shapes[best->second.second].key}}};
}

// Gives the four model-space corners of each picture in the visible flat sketches other than skip.
// No sketch is forced here, so one hidden by the map or by later use shows no pictures.
std::vector<ShownPicture> shown_pictures(const ombric_part::part::Part& part, std::optional<std::uint64_t> skip) {
  std::vector<ShownPicture> out;
  for (const auto& f : part.state.features) {
    const auto* flat = f.kind.as<fk::FeatureKind::Sketch>();
    if (flat == nullptr || !flat->sketch || f.id == skip || !is_shown(part, f, std::nullopt)) continue;
    const auto plane = resolved_plane(part, f.id);
    if (!plane) continue;
    for (const auto& picture : flat->sketch->pictures.values) {
      const double w = picture.width;
      // The height follows from the pixel proportions: a width of 10 with 400 by 200 pixels gives
      // 5.
      const double h = w * static_cast<double>(picture.pixel_height) / static_cast<double>(picture.pixel_width);
      const ombric_sketch::model::Vec2 along{std::cos(picture.angle), std::sin(picture.angle)};
      // The width direction turned a quarter turn counterclockwise. The corners therefore run
      // around the picture from its origin: along the width, up, and back.
      const ombric_sketch::model::Vec2 up{-along.y, along.x};
      const auto p0 = picture.origin;
      const ombric_sketch::model::Vec2 p1{p0.x + w * along.x, p0.y + w * along.y};
      const ombric_sketch::model::Vec2 p2{p1.x + h * up.x, p1.y + h * up.y};
      const ombric_sketch::model::Vec2 p3{p0.x + h * up.x, p0.y + h * up.y};
      out.push_back(ShownPicture{picture.image,
                                 {placed(*plane, p0), placed(*plane, p1), placed(*plane, p2), placed(*plane, p3)},
                                 picture.opacity});
    }
  }
  return out;
}

}  // namespace ombric_core::regions
