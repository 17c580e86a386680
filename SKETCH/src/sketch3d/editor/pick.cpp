// Picking and snapping in the 3D sketch editor, in view pixels: points, curves and planes under the pointer,
// snaps to points, the drawing tools' picks on the active plane, axis inference for lines, and the curve point
// under the pointer.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/order.hpp"
#include "base/panic.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"
#include "sketch3d/editor/screen.hpp"
#include "sketch3d/unit3.hpp"

namespace ombric_sketch::sketch3d::editor {

namespace {

// Answers what lies under the pointer by projecting geometry to pixels, keeping what is within the
// pick distance and sorting it nearest first; without a view nothing is found. Candidates list
// points before curves and curves before planes, so a point wins over a nearer curve. Drawing
// tools try a snap first and fall back to the pointer's ray on the active plane. Lines try the
// world axes through their start between those two steps.
struct Near3 {
  double distance = 0.0;
  std::uint64_t id = 0;
};

// Nearest first; equal distances keep the order of the visit.
std::vector<std::uint64_t> sorted_ids3(std::vector<Near3>& found) {
  // A total order on doubles keeps the sort well defined for any distance.
  base::stable_sort_short(found.begin(), found.end(),
                          [](const Near3& a, const Near3& b) { return base::total_less(a.distance, b.distance); });
  std::vector<std::uint64_t> out;
  out.reserve(found.size());
  for (const Near3& n : found) out.push_back(n.id);
  return out;
}

double pixel_distance3(std::pair<double, double> a, double x, double y) {
  return std::hypot(a.first - x, a.second - y);
}

// The pixel distance from (x, y) to a curve as shown; a line is measured without flattening it.
std::optional<double> curve_distance3(const std::optional<View3>& view, const path::Curve3& curve, double x,
                                      double y) {
  if (const auto* l = std::get_if<path::Curve3::Line>(&curve.kind)) {
    const std::array<Vec3, 2> ends{l->start, l->end};
    return Editor3::polyline_distance(view, ends, x, y);
  }
  const std::vector<Vec3> flat = curve.flatten(FLATTEN3_MM);
  return Editor3::polyline_distance(view, flat, x, y);
}

// The world axis, unit.
Vec3 axis_vector3(Axis3 a) {
  switch (a) {
    case Axis3::X: return {1.0, 0.0, 0.0};
    case Axis3::Y: return {0.0, 1.0, 0.0};
    case Axis3::Z: return {0.0, 0.0, 1.0};
  }
  base::unreachable("axis out of range");
}

}  // namespace

std::vector<std::uint64_t> Editor3::points_near(double x, double y) const {
  std::vector<Near3> found;
  if (!view) return {};
  const auto visit = [&](std::uint64_t id, Vec3 p) {
    const auto at = view->project(p);
    if (!at) return;
    const double d = pixel_distance3(*at, x, y);
    if (d <= POINT_PICK_PX) found.push_back({d, id});
  };
  for (const auto& [id, p] : sketch.points) visit(id, p);
  // The model origin can be picked as id 0 though it is visited apart from the stored points.
  // Coming last, it loses a tie to a sketch point at the same place.
  visit(0, Vec3{});
  return sorted_ids3(found);
}

std::vector<std::uint64_t> Editor3::curves_near(double x, double y) const {
  std::vector<Near3> found;
  if (!view) return {};
  for (const std::uint64_t id : sketch.entities.ids) {
    const auto curve = sketch.curve(id);
    if (!curve) continue;
    const auto d = curve_distance3(view, *curve, x, y);
    if (d && *d <= CURVE_PICK_PX) found.push_back({*d, id});
  }
  return sorted_ids3(found);
}

std::vector<Selection> Editor3::candidates_at(double x, double y) const {
  std::vector<Selection> out;
  if (!view) return out;
  for (const std::uint64_t id : points_near(x, y)) out.push_back(Selection::point(id));
  for (const std::uint64_t id : curves_near(x, y)) out.push_back(Selection::entity(id));
  std::vector<Near3> planes;
  for (const auto& [id, plane] : sketch.planes) {
    const std::vector<Vec3> outline = sketch_plane_outline3(plane);
    const auto d = polyline_distance(view, outline, x, y);
    if (d && *d <= CURVE_PICK_PX) planes.push_back({*d, id});
  }
  // Planes are sorted on their own and appended, so they never come ahead of a curve.
  for (const std::uint64_t id : sorted_ids3(planes)) out.push_back(Selection::entity(id));
  return out;
}

std::optional<Target3> Editor3::snap(double x, double y) const {
  const std::vector<std::uint64_t> near = points_near(x, y);
  // A sketch point is returned by id, so the target stays tied to it, and it wins even over a
  // nearer snap point.
  if (!near.empty()) return Target3::Point{near.front()};
  if (!view) return std::nullopt;
  // The first snap point within reach is taken, not the nearest, so the order of snap_points
  // matters.
  for (const Vec3& p : snap_points) {
    const auto at = view->project(p);
    if (at && pixel_distance3(*at, x, y) <= POINT_PICK_PX) return Target3::Position{p};
  }
  return std::nullopt;
}

std::optional<Target3> Editor3::target(double x, double y) const {
  if (auto hit = snap(x, y)) return hit;
  if (!view) return std::nullopt;
  const DrawingPlane3 plane = active_plane();
  const auto ray = view->ray(x, y);
  if (!ray) return std::nullopt;
  const auto& [o, d] = *ray;
  const double denominator = plane.normal.dot(d);
  // Seen edge-on, the plane has no usable crossing with the ray, so there is no target.
  if (std::abs(denominator) <= DIRECTION_FLOOR) return std::nullopt;
  // For the plane z = 0, o = (1, 2, 10) and d = (0, 0, -1), t = -10 / -1 = 10 and the target is
  // (1, 2, 0).
  const double t = plane.normal.dot(plane.origin - o) / denominator;
  return Target3::Position{o + t * d};
}

std::optional<std::pair<Target3, std::optional<Axis3>>> Editor3::line_target(double x, double y) const {
  using Pick = std::pair<Target3, std::optional<Axis3>>;
  const auto plain = [&]() -> std::optional<Pick> {
    auto t = target(x, y);
    if (!t) return std::nullopt;
    return Pick{*t, std::nullopt};
  };
  // Snapping comes before axis inference, so a line can end on a point that lies close to an axis.
  if (auto hit = snap(x, y)) return Pick{*hit, std::nullopt};
  if (!start || !view) return plain();
  const Vec3 S = position(*start);
  const auto s = view->project(S);
  if (!s) return plain();
  const auto ray = view->ray(x, y);
  if (!ray) return plain();
  const auto& [o, d] = *ray;
  const DrawingPlane3 plane = active_plane();

  std::optional<std::pair<double, Vec3>> best;
  std::optional<Axis3> best_axis;
  for (const Axis3 axis : {Axis3::X, Axis3::Y, Axis3::Z}) {
    const Vec3 a = axis_vector3(axis);
    // On a sketch plane only axes lying in it are offered, or the end would leave the plane. With
    // a normal along Z, that rules out Z and keeps X and Y.
    if (plane.sketch_plane && std::abs(plane.normal.dot(a)) > DIRECTION_FLOOR) continue;
    const auto q = view->project(S + a);
    if (!q) continue;
    const double ex = q->first - s->first, ey = q->second - s->second;
    const double e_len = std::hypot(ex, ey);
    // An axis pointing at the camera shrinks to a dot and gives no direction to measure against.
    if (!(e_len > DIRECTION_FLOOR)) continue;
    // The distance in pixels from the pointer to the axis line as shown. With s = (100, 100), q =
    // (110, 100) and the pointer at (150, 104), it is |0 * 50 - 10 * 4| / 10 = 4.
    const double off = std::abs(ey * (x - s->first) - ex * (y - s->second)) / e_len;
    if (!(off <= AXIS_PICK_PX)) continue;
    const double c = a.dot(d);
    // For a unit ray direction this is the squared sine of the angle between axis and ray; near
    // zero they are parallel and the division below would blow up.
    const double denominator = 1.0 - c * c;
    if (!(denominator > DIRECTION_FLOOR)) continue;
    const Vec3 w0 = S - o;
    // Finds the point of the axis line closest to the ray. With S at zero, the X axis, o = (5, 0,
    // 10) and d = (0, 0, -1), c is 0 and t = 5, giving (5, 0, 0).
    const double t = (c * d.dot(w0) - a.dot(w0)) / denominator;
    // Strictly less, so on a tie the earlier axis in X, Y, Z order stays.
    if (!best || off < best->first) {
      best = std::pair{off, S + t * a};
      best_axis = axis;
    }
  }
  if (!best) return plain();
  return Pick{Target3::Position{best->second}, best_axis};
}

std::optional<Vec3> Editor3::nearest_curve_point(std::span<const Vec3> polyline, double x, double y) const {
  if (!view) return std::nullopt;
  std::optional<double> best;
  std::optional<Vec3> out;
  // Written as i + 1 < size because size - 1 would wrap around for an empty polyline.
  for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
    const auto a = view->project(polyline[i]), b = view->project(polyline[i + 1]);
    if (!a || !b) continue;
    const SegmentFoot3 foot = segment_foot3(*a, *b, x, y);
    if (!best || foot.distance < *best) {
      best = foot.distance;
      // The foot's fraction along the pixel segment is applied to the model segment: 0.25 between
      // (0, 0, 0) and (8, 0, 0) gives (2, 0, 0).
      out = polyline[i] + foot.t * (polyline[i + 1] - polyline[i]);
    }
  }
  return out;
}

}  // namespace ombric_sketch::sketch3d::editor
