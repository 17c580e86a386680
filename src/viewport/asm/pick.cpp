// Picking in the assembly view: the id texture's answer turned into a placed part, its face, edge or corner;
// boxes of placed parts; and ray tests on each placed item's part scene in its own frame.
#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <numeric>

#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/screen_map.hpp"
#include "ready.hpp"

namespace tarnel_fe::viewport::asm_ {
namespace {

namespace math = cadkernel::math;
namespace sel = ombric_core::selection;
namespace ifc = ombric_part::interface;
using ombric_core::assembly_doc::AssemblyScene;
using ombric_core::camera::Mat4;
using sel::item::Item;

// The edge search radius of a point pick, and how near a corner must lie, points.
constexpr double PICK_RADIUS = 4.0;
constexpr double CORNER_RADIUS = 8.0;
// A named vertex within this distance of a candidate point is that point's vertex.
constexpr double SAME_POINT = 1e-6;
// Pick rays start this many scene radii in front of the eye.
constexpr double BACK_RADII = 4.0;
// Parts this share of the view height in front of a point do not hide it.
constexpr double HIDE_MARGIN = 0.002;

std::uint32_t to_pixels(double points, float ppp) {
  const double v = std::round(points * ppp);
  return v > 0.0 && std::isfinite(v) ? static_cast<std::uint32_t>(std::min(v, 4294967295.0)) : 0u;
}

math::Vec3 placed_at(const Mat4& m, const math::Vec3& p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// The inverse of an affine matrix as rows of its 3 × 3 part and its translation; none when singular.
struct Inverse {
  double r[3][3];
  math::Vec3 t;
  math::Vec3 dir(const math::Vec3& d) const {
    return {r[0][0] * d.x + r[0][1] * d.y + r[0][2] * d.z, r[1][0] * d.x + r[1][1] * d.y + r[1][2] * d.z,
            r[2][0] * d.x + r[2][1] * d.y + r[2][2] * d.z};
  }
  math::Vec3 point(const math::Vec3& p) const { return dir(p) + t; }
};

std::optional<Inverse> inverse(const Mat4& m) {
  const auto a = [&](int r, int c) { return m[c * 4 + r]; };
  const double c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  const double c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
  const double c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  const double det = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
  if (!(std::abs(det) > 0.0) || !std::isfinite(det)) return std::nullopt;
  const double k = 1.0 / det;
  Inverse inv{{{c00 * k, (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * k, (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * k},
               {c01 * k, (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * k, (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * k},
               {c02 * k, (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * k, (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * k}},
              {}};
  inv.t = -inv.dir({a(0, 3), a(1, 3), a(2, 3)});
  return inv;
}

ombric_core::camera::Ray backed_ray(const ombric_core::camera::Camera& c, double x, double y) {
  ombric_core::camera::Ray r = c.ray(x, y);
  const double m = (c.view_height / 2.0) / std::tan(c.fov_y / 2.0) + BACK_RADII * c.scene_radius;
  r.origin = r.origin - r.dir * m;
  return r;
}

// The first hit of the world ray on the placed item's part scene, in multiples of |dir|.
std::optional<double> first_hit(const AssemblyScene& s, const ombric_core::assembly_doc::Item& item,
                                const ombric_core::camera::Ray& ray) {
  if (item.mesh >= s.meshes.size()) return std::nullopt;
  const auto inv = inverse(item.matrix);
  if (!inv) return std::nullopt;
  const auto& scene = s.meshes[item.mesh];
  const auto hits = scene.hits_along(inv->point(ray.origin) + scene.origin, inv->dir(ray.dir));
  if (hits.empty()) return std::nullopt;
  return hits.front().distance;
}

bool lies_under(std::span<const std::uint64_t> path, std::span<const std::uint64_t> prefix) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// A window's test of placed items: every triangle corner of the item's part scene, placed by its matrix, projects
// inside the box (edges included). A part scene's box whose eight placed corners lie in front of the eye and
// project inside the box by a margin holds every corner's projection inside too (the projection of a convex
// solid in front of the eye is the hull of its corners' projections), so only items whose box pokes out are
// tested corner by corner, up to the first corner outside.
class WindowTest {
 public:
  WindowTest(const AssemblyScene& scene, const ombric_core::camera::Camera& camera, const layout::Rect& view,
             const layout::Rect& box)
      : scene_(scene), map_(camera), view_(view), box_(box), boxes_(scene.meshes.size()) {}

  bool keeps(const ombric_core::assembly_doc::Item& item) {
    if (item.mesh >= scene_.meshes.size()) return true;
    const auto& corners = scene_.meshes[item.mesh].corner_positions;
    if (const auto& b = box_of(item.mesh)) {
      bool inside = true;
      for (int k = 0; k < 8 && inside; ++k) {
        const math::Vec3 p = placed_at(item.matrix, {k & 1 ? b->max.x : b->min.x, k & 2 ? b->max.y : b->min.y,
                                                     k & 4 ? b->max.z : b->min.z});
        inside = map_.w(p) > 0.0 && in_box(map_.at(p), BOX_MARGIN);
      }
      if (inside) return true;
    }
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3)
      for (std::size_t k = i; k < i + 3; ++k) {
        const auto& c = corners[k];
        if (!in_box(map_.at(placed_at(item.matrix, {c[0], c[1], c[2]})), 0.0)) return false;
      }
    return true;
  }

 private:
  // How far inside the box a part scene's box corners must project to stand for all its corners, in points.
  static constexpr double BOX_MARGIN = 1e-3;

  bool in_box(math::Vec2 at, double margin) const {
    const double x = view_.x0 + at.x, y = view_.y0 + at.y;
    return x >= box_.x0 + margin && x <= box_.x1 - margin && y >= box_.y0 + margin && y <= box_.y1 - margin;
  }

  // The box of the part scene's whole triangles' corners, in its own coordinates; none without a triangle.
  const std::optional<math::BBox>& box_of(std::size_t mesh) {
    auto& [made, box] = boxes_[mesh];
    if (made) return box;
    made = true;
    const auto& corners = scene_.meshes[mesh].corner_positions;
    const std::size_t whole = corners.size() / 3 * 3;
    if (whole == 0) return box;
    math::BBox b = math::BBox::empty();
    for (std::size_t k = 0; k < whole; ++k) b.grow(math::Vec3{corners[k][0], corners[k][1], corners[k][2]});
    box = b;
    return box;
  }

  const AssemblyScene& scene_;
  ombric_core::camera::ScreenMap map_;
  layout::Rect view_;
  layout::Rect box_;
  std::vector<std::pair<bool, std::optional<math::BBox>>> boxes_;
};

std::optional<std::size_t> owner_of(const AssemblyScene& s, bool edge, std::uint32_t id) {
  const auto at = std::upper_bound(s.items.begin(), s.items.end(), id, [&](std::uint32_t v, const auto& item) {
    return v < (edge ? item.edge_base : item.face_base);
  });
  if (at == s.items.begin()) return std::nullopt;
  return static_cast<std::size_t>(at - s.items.begin()) - 1;
}

}  // namespace

std::optional<std::size_t> owner(const AssemblyScene& scene, bool edge, std::uint32_t id) {
  const auto i = owner_of(scene, edge, id);
  if (!i) return std::nullopt;
  // An id past the owner's own faces or edges (the planes' ids) belongs to no placed part.
  const auto& item = scene.items[*i];
  if (item.mesh >= scene.meshes.size()) return std::nullopt;
  const auto& m = scene.meshes[item.mesh];
  const std::uint32_t base = edge ? item.edge_base : item.face_base;
  const std::size_t count = edge ? m.edge_ranges.size() : m.face_ranges.size();
  if (id - base >= count) return std::nullopt;
  return i;
}

std::optional<Item> corner(const View& view, bool edge, std::uint32_t id, math::Vec2 pointer) {
  if (!view.scene) return std::nullopt;
  const AssemblyScene& s = *view.scene;
  const auto i = owner(s, edge, id);
  if (!i) return std::nullopt;
  const auto& item = s.items[*i];
  const auto& scene = s.meshes[item.mesh];
  const auto& mesh = scene.mesh;
  const std::uint32_t local = id - (edge ? item.edge_base : item.face_base);
  std::vector<math::Vec3> candidates;
  if (edge) {
    if (local >= mesh.edges.size()) return std::nullopt;
    const auto& points = mesh.edges[local].points;
    if (!points.empty()) {
      for (const std::uint32_t k : {points.front(), points.back()})
        if (k < mesh.positions.size()) candidates.push_back(mesh.positions[k]);
    }
  } else {
    if (local >= mesh.faces.size()) return std::nullopt;
    const auto& f = mesh.faces[local];
    for (std::size_t t = f.first; t < f.end && t < mesh.triangles.size(); ++t)
      for (const std::uint32_t k : mesh.triangles[t])
        if (k < mesh.positions.size()) candidates.push_back(mesh.positions[k]);
  }
  const Mat4& placed = view.dragged && *i < view.dragged->size() ? (*view.dragged)[*i] : item.matrix;
  std::optional<std::size_t> best;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    const auto& vertex = mesh.vertices[v];
    if (!vertex.vertex) continue;
    const bool on = std::any_of(candidates.begin(), candidates.end(),
                                [&](const math::Vec3& c) { return (c - vertex.position).length() <= SAME_POINT; });
    if (!on) continue;
    const math::Vec2 at = view.camera.project(placed_at(placed, vertex.position - scene.origin));
    const double d = std::hypot(view.rect.x0 + at.x - pointer.x, view.rect.y0 + at.y - pointer.y);
    if (d < best_d) {
      best_d = d;
      best = v;
    }
  }
  if (!best || !(best_d <= CORNER_RADIUS)) return std::nullopt;
  return Item{Item::OccurrencePick{item.path, ifc::Connector::Vertex{*mesh.vertices[*best].vertex}}};
}

Pick pick(Cache& cache, gpu::Panel& panel, const ombric_render::gpu::Device& device, const View& view, bool faces,
          bool corners, math::Vec2 pointer, const PartColours& palette) {
  const float ppp = panel.pixels_per_point();
  const auto size = gpu::physical_size(view.rect, ppp);
  if (!size) return gpu::NoAnswer{};
  // No ids while the view moves (they would be read for a view already gone): asked once it rests.
  if (cache.rendered && cache.rendered->camera != view.camera) return gpu::NoAnswer{};
  Ready ready(cache, device, view, *size, ppp, panel.dark(), palette);
  const double x = pointer.x - view.rect.x0, y = pointer.y - view.rect.y0;
  const ombric_render::Pick hit = ready.renderer().pick_ids(device, device, ready.target(), view.camera,
                                                            to_pixels(x, ppp), to_pixels(y, ppp),
                                                            to_pixels(PICK_RADIUS, ppp), false);
  if (hit.kind == ombric_render::Pick::Kind::NotReady) return gpu::NoAnswer{};
  if (hit.kind == ombric_render::Pick::Kind::Nothing || !view.scene) return gpu::Nothing{};
  const bool edge = hit.kind == ombric_render::Pick::Kind::Edge;
  if (corners) {
    if (auto v = corner(view, edge, hit.number, pointer)) return *v;
  }
  const AssemblyScene& s = *view.scene;
  const auto i = owner(s, edge, hit.number);
  if (!i) return gpu::Nothing{};
  const auto& item = s.items[*i];
  const auto& mesh = s.meshes[item.mesh].mesh;
  const std::uint32_t local = hit.number - (edge ? item.edge_base : item.face_base);
  if (edge && local < mesh.edges.size() && mesh.edges[local].edge)
    return Item{Item::OccurrencePick{item.path, ifc::Connector::Edge{*mesh.edges[local].edge}}};
  if (!edge && faces && local < mesh.faces.size() && mesh.faces[local].face)
    return Item{Item::OccurrencePick{item.path, ifc::Connector::Face{*mesh.faces[local].face}}};
  return Item{Item::Occurrence{item.path}};
}

std::optional<std::vector<Item>> picks_in(Cache& cache, gpu::Panel& panel, const ombric_render::gpu::Device& device,
                                          const View& view, const layout::Rect& box, bool window,
                                          const PartColours& palette) {
  const float ppp = panel.pixels_per_point();
  const auto size = gpu::physical_size(view.rect, ppp);
  if (!size) return std::nullopt;
  Ready ready(cache, device, view, *size, ppp, panel.dark(), palette);
  const layout::Rect& r = view.rect;
  const layout::Rect clamped{std::max(box.x0, r.x0), std::max(box.y0, r.y0), std::min(box.x1, r.x1),
                             std::min(box.y1, r.y1)};
  const auto hits = ready.renderer().box_hits(
      device, device, ready.target(), view.camera, to_pixels(clamped.x0 - r.x0, ppp),
      to_pixels(clamped.y0 - r.y0, ppp), to_pixels(clamped.x1 - r.x0, ppp), to_pixels(clamped.y1 - r.y0, ppp), false);
  if (!hits) return std::nullopt;
  return parts_in(view, *hits, clamped, window);
}

std::vector<Item> parts_in(const View& view, std::span<const ombric_render::BoxHit> hits, const layout::Rect& clamped,
                           bool window) {
  std::vector<Item> out;
  if (!view.scene || hits.empty()) return out;
  const AssemblyScene& s = *view.scene;
  const std::size_t n = s.items.size();
  // The items in path order: equal paths are one part, and the items under a path follow it.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return s.items[a].path < s.items[b].path; });
  // Per item, the first place in `order` of its path; a part is collected once, by that place.
  std::vector<std::size_t> first(n);
  for (std::size_t k = 0; k < n; ++k)
    first[order[k]] = k > 0 && s.items[order[k]].path == s.items[order[k - 1]].path ? first[order[k - 1]] : k;
  std::vector<std::uint8_t> seen(n, 0);
  WindowTest test(s, view.camera, view.rect, clamped);
  for (const ombric_render::BoxHit& h : hits) {
    const auto i = owner(s, h.edge, h.number);
    if (!i) continue;
    const std::size_t head = first[*i];
    if (seen[head] != 0) continue;
    seen[head] = 1;
    const auto& path = s.items[*i].path;
    if (window) {
      bool all = true;
      for (std::size_t k = head; all && k < n && lies_under(s.items[order[k]].path, path); ++k)
        all = test.keeps(s.items[order[k]]);
      if (!all) continue;
    }
    out.push_back(Item{Item::Occurrence{path}});
  }
  return out;
}

std::optional<std::pair<std::vector<std::uint64_t>, math::Vec3>> part_under(const AssemblyScene& scene,
                                                                           const ombric_core::camera::Camera& camera,
                                                                           math::Vec2 origin, math::Vec2 pointer) {
  const ombric_core::camera::Ray ray = backed_ray(camera, pointer.x - origin.x, pointer.y - origin.y);
  std::optional<std::size_t> best;
  double best_d = 0.0;
  for (std::size_t i = 0; i < scene.items.size(); ++i) {
    const auto d = first_hit(scene, scene.items[i], ray);
    if (!d) continue;
    if (!best || std::strong_order(*d, best_d) < 0) {
      best = i;
      best_d = *d;
    }
  }
  if (!best) return std::nullopt;
  return std::pair{scene.items[*best].path, ray.origin + ray.dir * best_d};
}

bool hidden(const View& view, std::array<float, 3> point) {
  if (!view.scene) return false;
  const math::Vec3 p{point[0], point[1], point[2]};
  const math::Vec2 at = view.camera.project(p);
  const ombric_core::camera::Ray ray = backed_ray(view.camera, at.x, at.y);
  const double limit = ray.dir.dot(p - ray.origin) - HIDE_MARGIN * view.camera.view_height;
  for (const auto& item : view.scene->items) {
    const auto d = first_hit(*view.scene, item, ray);
    if (d && *d < limit) return true;
  }
  return false;
}

}  // namespace tarnel_fe::viewport::asm_
