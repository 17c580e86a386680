// Picking through the id texture, box selection, and the geometry of picks on the scene.
#include <algorithm>
#include <cmath>

#include "cadkernel/topo.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::viewport::gpu {
namespace {

namespace math = cadkernel::math;
namespace sel = ombric_core::selection;
using ombric_core::scene::Scene;
using sel::item::Item;

// The edge search radius of a point pick, points.
constexpr double PICK_RADIUS = 4.0;
// Surfaces this share of the view height in front of a point do not hide it.
constexpr double HIDE_MARGIN = 0.002;
// Pick rays start this many scene radii in front of the eye.
constexpr double BACK_RADII = 4.0;
// Samples of each edge curve before a feature, ends included.
constexpr int BEFORE_SAMPLES = 65;
// Lower bound for a divisor in `edge_plate_of`, so a segment without length does not divide zero
// by zero.
constexpr double MIN_SEGMENT = 2.220446049250313e-16;

// Points to whole pixels: 4 points at 1.5 pixels per point give 6. Negative, NaN and infinite
// values become 0, and larger ones stop at the 32-bit maximum, since converting a value out of
// range is undefined.
std::uint32_t pixels(double points, float ppp) {
  const double v = std::round(points * ppp);
  return v > 0.0 && std::isfinite(v) ? static_cast<std::uint32_t>(std::min(v, 4294967295.0)) : 0u;
}

// The ray through a pointer relative to the viewport, started in front of the whole scene.
ombric_core::camera::Ray backed_ray(const ombric_core::camera::Camera& c, double x, double y) {
  ombric_core::camera::Ray r = c.ray(x, y);
  // The first term is the distance at which the field of view spans `view_height`; the scene radii
  // are added to clear the geometry. With height 10, a 30° field and radius 3 this is about 18.66
  // + 12 = 30.66. Distances along the ray count from the moved origin.
  const double m = (c.view_height / 2.0) / std::tan(c.fov_y / 2.0) + BACK_RADII * c.scene_radius;
  r.origin = r.origin - r.dir * m;
  return r;
}

// The borders count as inside; a NaN coordinate fails the comparisons and counts as outside.
bool inside(const layout::Rect& box, double x, double y) {
  return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
}

// Scene points are stored relative to the scene's origin, so it is added back before projecting or
// measuring.
math::Vec3 at(const Scene& s, const ombric_core::scene::F3& p) { return math::Vec3{p[0], p[1], p[2]} + s.origin; }

// Every point of the range projects inside the box (an empty range does too).
bool range_inside(const Design& d, const std::vector<ombric_core::scene::F3>& points, ombric_core::scene::Range r,
                  const layout::Rect& box) {
  // Callers must have checked that the design has a scene.
  const Scene& s = *d.scene;
  for (std::uint32_t i = r.first; i < r.end && i < points.size(); ++i) {
    const math::Vec2 p = d.camera.project(at(s, points[i]));
    if (!inside(box, d.rect.x0 + p.x, d.rect.y0 + p.y)) return false;
  }
  return true;
}

// The first face of the pick: a face pick's own, an edge pick's first.
const ombric_part::feature::FaceRef* first_face(const sel::Pick& p) {
  // The returned pointer points into the pick and is valid only as long as the pick is. Other
  // kinds of pick give null.
  if (const auto* f = std::get_if<sel::Pick::Face>(&p.value)) return &f->face;
  if (const auto* e = std::get_if<sel::Pick::Edge>(&p.value)) return &e->edge.faces[0];
  return nullptr;
}

// Points at equal steps of the curve's parameter, not of its length: 65 samples make 64 steps, so
// a range of 0 to 2 advances by 0.03125.
std::vector<math::Vec3> sampled(const cadkernel::topo::Edge& e) {
  std::vector<math::Vec3> out;
  out.reserve(BEFORE_SAMPLES);
  for (int i = 0; i < BEFORE_SAMPLES; ++i) out.push_back(e.curve.eval(e.t0 + (e.t1 - e.t0) * i / (BEFORE_SAMPLES - 1)));
  return out;
}

}  // namespace

// What lies under the pointer. `NoAnswer` means it cannot be told yet, so the caller should not
// take it for an empty spot; `Nothing` means the ids were read and no design item is there.
PointPick pick(View& view, Panel& panel, const ombric_render::gpu::Device& device, const Design& design,
               math::Vec2 pointer) {
  const float ppp = panel.pixels_per_point();
  const auto size = physical_size(design.rect, ppp);
  if (!size) return NoAnswer{};
  // While the view moves, ids drawn now would answer for a view gone by the time they are read: none are asked
  // until it rests.
  if (view.shown && view.shown->camera != design.camera) return NoAnswer{};
  Prepared prepared(view, device, design, *size, ppp);
  // From window to viewport coordinates, still in points: the id lookup wants pixels, while
  // `candidates` takes these as they are.
  const double x = pointer.x - design.rect.x0, y = pointer.y - design.rect.y0;
  const ombric_render::Pick hit =
      prepared.renderer().pick_ids(device, device, prepared.target(), design.camera, pixels(x, ppp), pixels(y, ppp),
                                   pixels(PICK_RADIUS, ppp), false);
  // Tested before the missing scene or part, so an id not yet read is never reported as `Nothing`.
  if (hit.kind == ombric_render::Pick::Kind::NotReady) return NoAnswer{};
  if (hit.kind == ombric_render::Pick::Kind::Nothing || !design.scene || design.part == nullptr) return Nothing{};
  const bool edge = hit.kind == ombric_render::Pick::Kind::Edge;
  // Ids past the design's own are the planes scene's, whose records name nothing.
  const auto c = sel::Pick::candidates(*design.part, *design.scene, design.camera, edge ? 1 : 0, hit.number, x, y);
  if (c.empty()) return Nothing{};
  // Where several candidates fit the hit, the first in their order wins.
  return c.front();
}

// Faces and edges the renderer finds in the box. No value means no answer, because the viewport
// has no size or the hits are not there; an empty list means the box holds nothing to pick.
std::optional<std::vector<sel::Pick>> picks_in(View& view, Panel& panel, const ombric_render::gpu::Device& device,
                                               const Design& design, const layout::Rect& box) {
  const float ppp = panel.pixels_per_point();
  const auto size = physical_size(design.rect, ppp);
  if (!size) return std::nullopt;
  Prepared prepared(view, device, design, *size, ppp);
  const layout::Rect& r = design.rect;
  // Clips the box to the viewport and makes it relative to its corner: a box from 90 to 250 over a
  // viewport from 100 to 200 becomes 0 to 100.
  const double lx = std::max(box.x0, r.x0) - r.x0, ly = std::max(box.y0, r.y0) - r.y0;
  const double hx = std::min(box.x1, r.x1) - r.x0, hy = std::min(box.y1, r.y1) - r.y0;
  const auto hits = prepared.renderer().box_hits(device, device, prepared.target(), design.camera, pixels(lx, ppp),
                                                 pixels(ly, ppp), pixels(hx, ppp), pixels(hy, ppp), false);
  if (!hits) return std::nullopt;
  std::vector<sel::Pick> out;
  if (!design.scene) return out;
  const auto& mesh = design.scene->mesh;
  for (const ombric_render::BoxHit& h : *hits) {
    if (h.edge) {
      // A hit counts only if its number is in the design mesh and the record there carries a
      // reference; others are passed over.
      if (h.number < mesh.edges.size() && mesh.edges[h.number].edge)
        out.push_back(sel::Pick::Edge{*mesh.edges[h.number].edge});
    } else if (h.number < mesh.faces.size() && mesh.faces[h.number].face) {
      out.push_back(sel::Pick::Face{*mesh.faces[h.number].face});
    }
  }
  return out;
}

// Turns box picks into items of the filtered kind, each at most once. With `window` set, an item
// must project wholly inside the box; otherwise being among the picks is enough. Filters other
// than face, edge and body give an empty list.
std::vector<Item> boxed(const Design& design, std::span<const sel::Pick> picks, const layout::Rect& box, bool window,
                        sel::item::ItemKind filter) {
  std::vector<Item> out;
  if (!design.scene || design.part == nullptr) return out;
  const Scene& s = *design.scene;
  const ombric_part::part::Part& part = *design.part;
  const auto add = [&](Item item) {
    // Several picked faces or edges of one body lead to the same item, so repeats are dropped here
    // while the first one's place is kept.
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(std::move(item));
  };
  for (const sel::Pick& p : picks) {
    if (filter == sel::item::ItemKind::Face || filter == sel::item::ItemKind::Edge) {
      const bool face = filter == sel::item::ItemKind::Face;
      if (face ? !std::holds_alternative<sel::Pick::Face>(p.value) : !std::holds_alternative<sel::Pick::Edge>(p.value))
        continue;
      if (window) {
        const sel::Located at = p.locate(part, s);
        bool keep = false;
        if (const auto* f = std::get_if<sel::Located::Face>(&at.value); face && f && f->record < s.face_ranges.size()) {
          keep = range_inside(design, s.corner_positions, s.face_ranges[f->record], box);
        } else if (const auto* e = std::get_if<sel::Located::Edge>(&at.value);
                   !face && e && e->record < s.edge_ranges.size()) {
          keep = range_inside(design, s.edge_points, s.edge_ranges[e->record], box);
        }
        // A pick that no longer locates in the scene leaves `keep` false, so a window selection
        // drops it.
        if (!keep) continue;
      }
      add(Item::Pick{p});
    } else if (filter == sel::item::ItemKind::Body) {
      const auto* ref = first_face(p);
      if (ref == nullptr || part.results.empty() || !part.results.back().bodies) continue;
      const auto& last = part.results.back();
      const auto found = ombric_part::refs::resolve_face(*last.bodies, *ref);
      // The body index is about to be used in `body_keys`, so it must lie within that list.
      if (!found || found->body >= last.body_keys.size()) continue;
      if (window) {
        bool keep = true;
        // Tests all faces of the body, not just the picked one, and ends at the first that reaches
        // outside the box.
        for (std::size_t f = 0; f < s.mesh.faces.size() && f < s.face_ranges.size() && keep; ++f) {
          if (s.mesh.faces[f].body == found->body)
            keep = range_inside(design, s.corner_positions, s.face_ranges[f], box);
        }
        if (!keep) continue;
      }
      add(Item::Body{last.body_keys[found->body]});
    }
  }
  return out;
}

// The point where the pointer's ray first meets the scene. `origin` is the viewport's corner, and
// the distance is applied to the same backed origin it was measured from. This relies on the hits
// being listed nearest first.
std::optional<math::Vec3> surface_at(const Scene& scene, const ombric_core::camera::Camera& camera, math::Vec2 origin,
                                     math::Vec2 pointer) {
  const auto r = backed_ray(camera, pointer.x - origin.x, pointer.y - origin.y);
  const auto hits = scene.hits_along(r.origin, r.dir);
  if (hits.empty()) return std::nullopt;
  return r.origin + r.dir * hits.front().distance;
}

// Whether a surface lies in front of the point, as seen along the ray through its projection. A
// point that does not project to finite coordinates counts as visible.
bool hidden(const Scene& scene, const ombric_core::camera::Camera& camera, std::array<float, 3> point) {
  const math::Vec3 p{point[0], point[1], point[2]};
  const math::Vec2 s = camera.project(p);
  if (!std::isfinite(s.x) || !std::isfinite(s.y)) return false;
  const auto r = backed_ray(camera, s.x, s.y);
  const auto hits = scene.hits_along(r.origin, r.dir);
  // The dot product is the point's distance along the ray. The margin keeps the surface a point
  // lies on from hiding it: at view height 100 it is 0.2, so for a point at 50 a hit at 49.9 does
  // not hide it, but one at 49.7 does.
  return !hits.empty() && hits.front().distance < r.dir.dot(p - r.origin) - HIDE_MARGIN * camera.view_height;
}

// Finds the middle of an edge by length, and its total length. One pass adds up the segments, a
// second walks to half the sum. With segments of 2 and 6 the half is 4, reached a third of the way
// into the second.
std::optional<EdgePlate> edge_plate_of(const Scene& scene, std::size_t edge) {
  if (edge >= scene.edge_ranges.size()) return std::nullopt;
  const auto r = scene.edge_ranges[edge];
  const auto seg = [&](std::uint32_t i) {
    return std::pair{at(scene, scene.edge_points[i]), at(scene, scene.edge_points[i + 1])};
  };
  const std::uint32_t end = std::min<std::uint32_t>(r.end, static_cast<std::uint32_t>(scene.edge_points.size()));
  double total = 0.0;
  bool any = false;
  // Points come in pairs, two for each segment, hence the step of 2; `i + 1 < end` keeps a lone
  // last point from being read as a segment.
  for (std::uint32_t i = r.first; i + 1 < end; i += 2) {
    const auto [a, b] = seg(i);
    total += (b - a).length();
    any = true;
  }
  if (!any) return std::nullopt;
  double run = 0.0;
  for (std::uint32_t i = r.first; i + 1 < end; i += 2) {
    const auto [a, b] = seg(i);
    const double l = (b - a).length();
    if (run + l >= total / 2.0) {
      // For an edge of zero length this is 0 divided by the minimum, so the plate sits at its
      // first point.
      const double f = (total / 2.0 - run) / std::max(l, MIN_SEGMENT);
      return EdgePlate{a + (b - a) * f, total};
    }
    run += l;
  }
  // Reached only if no segment met the half in the walk; the edge's last point then stands in.
  // `any` guarantees that `end` is at least 2.
  return EdgePlate{seg(end - 2).second, total};
}

std::optional<EdgePlate> Design::edge_plate(const sel::Pick& p) const {
  if (!scene || part == nullptr) return std::nullopt;
  const sel::Located at = p.locate(*part, *scene);
  const auto* e = std::get_if<sel::Located::Edge>(&at.value);
  if (e == nullptr) return std::nullopt;
  return edge_plate_of(*scene, e->record);
}

// Lines for a pick that the current scene no longer contains, taken from the bodies as they stood
// before `feature`. The list is empty if the pick still locates in the scene, or if it cannot be
// resolved in those earlier bodies.
std::vector<std::vector<math::Vec3>> before_lines(const ombric_part::part::Part& part, const Scene& scene,
                                                  std::uint64_t feature, const sel::Pick& p) {
  std::vector<std::vector<math::Vec3>> out;
  if (!std::holds_alternative<sel::Located::Nothing>(p.locate(part, scene).value)) return out;
  const auto before = part.bodies_before(feature);
  // Both levels are checked before the double dereference below.
  if (!before || !*before) return out;
  const std::span<const cadkernel::topo::Solid> bodies = **before;
  if (const auto* f = std::get_if<sel::Pick::Face>(&p.value)) {
    const auto found = ombric_part::refs::resolve_face(bodies, f->face);
    if (!found) return out;
    const auto& body = bodies[found->body];
    // A face pick gives one line for each use of an edge in its loops, so an edge used twice
    // appears twice.
    for (const auto& loop : body.face(found->index).loops)
      for (const auto& co : loop) out.push_back(sampled(body.edge(co.edge)));
  } else if (const auto* e = std::get_if<sel::Pick::Edge>(&p.value)) {
    const auto found = ombric_part::refs::resolve_edge(bodies, e->edge);
    if (!found) return out;
    // An edge pick gives a single line.
    out.push_back(sampled(bodies[found->body].edge(found->index)));
  }
  return out;
}

}  // namespace tarnel_fe::viewport::gpu
