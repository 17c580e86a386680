// CPU picking against the viewport scene.
#include "tarnel_fe/viewport/pick.hpp"
#include "tarnel_fe/viewport/pick_ray.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/order.hpp"
#include "f3.hpp"
#include "tarnel_fe/viewport.hpp"

namespace tarnel_fe::viewport {
namespace {

using f3::add;
using f3::cross;
using f3::dot;
using f3::mul;
using f3::sub;
using scene::F3;

// Floor for the view height, triangle determinants and squared screen lengths, so that none of the
// divisions meets a zero.
constexpr float TINY = 1.1920929e-7f;
// Pick rays start this many view heights back, plus the scene's diagonal.
constexpr float BACK_HEIGHTS = 50.0f;
// Edges within this many points of the pointer are candidates.
constexpr float EDGE_REACH = 4.0f;
// Surfaces this share of the view height in front of a point do not hide it.
constexpr float HIDE_SHARE = 0.002f;
// Perspective depths are held at this share of the eye distance.
constexpr float MIN_DEPTH = 0.001f;
// Starting bound for an empty rectangle, so the first projected corner replaces all four sides.
constexpr float NO_EXTENT = 3.4028235e38f;

F3 to_f3(nav::Vec3f v) { return {v.x, v.y, v.z}; }

// The camera reduced to what projection needs: target t, axes r and u, back pointing from the
// target towards the eye, k0 screen points per model unit at the target, and d the eye distance.
// cx and cy are the rectangle's centre, where the target lands.
struct OrbitView {
  F3 t, r, u, back;
  float k0, d;
  bool ortho;
  float cx, cy;
};

OrbitView view_of(const nav::Camera& c, const layout::Rect& rect) {
  const nav::Basis b = c.basis();
  return {to_f3(c.target),
          to_f3(b.r),
          to_f3(b.u),
          to_f3(b.f * -1.0f),
          rect.height() / std::max(c.height, TINY),
          c.eye_distance(),
          c.orthographic,
          (rect.x0 + rect.x1) * 0.5f,
          (rect.y0 + rect.y1) * 0.5f};
}

// In perspective the scale is k0 at the target's depth and grows towards the eye: a point halfway
// there, with d 10 and depth 5, is drawn at 10 / (10 - 5) = 2 times k0. The depth floor keeps
// points at or behind the eye from dividing by zero or flipping sides. Screen y grows downwards,
// hence the minus.
std::array<float, 2> project(const OrbitView& v, F3 p) {
  const F3 q = sub(p, v.t);
  const float k = v.ortho ? v.k0 : v.k0 * v.d / std::max(v.d - dot(q, v.back), MIN_DEPTH * v.d);
  return {v.cx + k * dot(q, v.r), v.cy - k * dot(q, v.u)};
}

float diagonal(const scene::Box& b) {
  return std::hypot(b.max[0] - b.min[0], b.max[1] - b.min[1], b.max[2] - b.min[2]);
}

// Takes x and y in the same space as rect and makes them relative to its corner for the camera.
// Adding the scene's diagonal to the back-off scales the start distance with large models.
nav::Ray ray_of(const scene::Scene& s, const nav::Camera& c, const layout::Rect& rect, float x, float y) {
  return c.ray(x - rect.x0, y - rect.y0, rect.width(), rect.height(), c.height * BACK_HEIGHTS + diagonal(s.box()));
}

bool inside(const layout::Rect& r, float x, float y) { return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1; }

}  // namespace

std::array<float, 2> screen_at(const nav::Camera& camera, const layout::Rect& rect, F3 point) {
  return project(view_of(camera, rect), point);
}

// Screen bounds of the box in a w by h canvas at the origin. The three low bits of i choose max or
// min per axis, so 0 to 7 visits every corner; i = 5 takes max x, min y, max z.
layout::Rect projected(const nav::Camera& camera, float w, float h, const scene::Box& box) {
  const OrbitView v = view_of(camera, {0, 0, w, h});
  layout::Rect out{NO_EXTENT, NO_EXTENT, -NO_EXTENT, -NO_EXTENT};
  for (int i = 0; i < 8; ++i) {
    const F3 c{(i & 1) ? box.max[0] : box.min[0], (i & 2) ? box.max[1] : box.min[1], (i & 4) ? box.max[2] : box.min[2]};
    const auto s = project(v, c);
    out = {std::min(out.x0, s[0]), std::min(out.y0, s[1]), std::max(out.x1, s[0]), std::max(out.y1, s[1])};
  }
  return out;
}

namespace pick {

// Distance to step back from the target, against the view direction, to get behind every corner of
// the box, plus one unit of margin. With the target at z 0, looking down, and the box top at z 5,
// it gives 6. A box with a non-finite bound gives 0.
float ray_back(const nav::Camera& camera, const scene::Box& box) {
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(box.min[k]) || !std::isfinite(box.max[k])) return 0.0f;
  }
  const nav::Vec3f f = camera.basis().f;
  float back = 0.0f;
  for (int k = 0; k < 8; ++k) {
    const nav::Vec3f corner{(k & 1) != 0 ? box.max[0] : box.min[0], (k & 2) != 0 ? box.max[1] : box.min[1],
                            (k & 4) != 0 ? box.max[2] : box.min[2]};
    back = std::max(back, (camera.target - corner).dot(f));
  }
  return std::isfinite(back) ? back + 1.0f : 0.0f;
}

// Möller-Trumbore test returning the hit's distance in lengths of d. Taking the determinant's
// absolute value accepts both windings, so back faces hit too.
std::optional<float> ray_triangle(F3 o, F3 d, F3 a, F3 b, F3 c) {
  const F3 e1 = sub(b, a), e2 = sub(c, a);
  const F3 p = cross(d, e2);
  const float det = dot(e1, p);
  // Rejects rays nearly parallel to the triangle; the negated form also rejects NaN, as do the
  // tests below.
  if (!(std::abs(det) >= TINY)) return std::nullopt;
  const F3 s = sub(o, a);
  const float u = dot(s, p) / det;
  if (!(u >= 0.0f && u <= 1.0f)) return std::nullopt;
  const F3 q = cross(s, e1);
  const float v = dot(d, q) / det;
  if (!(v >= 0.0f) || u + v > 1.0f) return std::nullopt;
  const float t = dot(e2, q) / det;
  if (!(t > 0.0f)) return std::nullopt;
  return t;
}

// Tests the rectangle as two triangles sharing the diagonal from corner 0 to corner 2, which needs
// the corners in order around the outline.
std::optional<PlaneHit> plane_at(F3 o, F3 d, const scene::PlaneRect& rect) {
  const auto c = rect.corners();
  auto t = ray_triangle(o, d, c[0], c[1], c[2]);
  if (!t) t = ray_triangle(o, d, c[0], c[2], c[3]);
  if (!t) return std::nullopt;
  return PlaneHit{*t, rect.kind, add(o, mul(d, *t))};
}

// Tries every triangle and keeps the nearest hit. On equal distances the earlier part or triangle
// stays, so the result is stable between calls.
std::optional<FaceHit> face_at(const scene::Scene& s, const nav::Camera& camera, const layout::Rect& rect, float x,
                               float y) {
  const nav::Ray r = ray_of(s, camera, rect, x, y);
  const F3 o = to_f3(r.origin), d = to_f3(r.dir);
  std::optional<FaceHit> best;
  for (std::size_t part = 0; part < s.geos.size(); ++part) {
    const auto& g = s.geos[part];
    if (!g) continue;
    for (std::size_t t = 0; t < g->triangles.size(); ++t) {
      const auto& tri = g->triangles[t];
      const auto hit = ray_triangle(o, d, g->positions[tri[0]], g->positions[tri[1]], g->positions[tri[2]]);
      if (!hit || (best && !(*hit < best->t))) continue;
      best = FaceHit{g->faces[t], add(o, mul(d, *hit)), part, *hit};
    }
  }
  return best;
}

// Lists edge segments close to the pointer on screen, nearest first, without checking whether
// something covers them; pick does that through hidden.
std::vector<Near> edge_near(const scene::Scene& s, const nav::Camera& camera, const layout::Rect& rect, float x,
                            float y) {
  const OrbitView v = view_of(camera, rect);
  const F3 eye = add(v.t, mul(v.back, v.d));
  std::vector<Near> out;
  for (std::size_t part = 0; part < s.geos.size(); ++part) {
    const auto& g = s.geos[part];
    if (!g) continue;
    for (const scene::Edge& e : g->edges) {
      if (!e.id || e.kind == scene::EdgeKind::Flat || e.triangles.empty()) continue;
      const F3 a = g->positions[e.a], b = g->positions[e.b];
      bool facing = false, away = false;
      for (const std::uint32_t t : e.triangles) {
        const F3 n = g->normals[t];
        // In perspective the direction to the eye differs from point to point, so facing is judged
        // from the edge's own end.
        const bool f = v.ortho ? dot(n, v.back) > 0.0f : dot(n, sub(eye, a)) > 0.0f;
        (f ? facing : away) = true;
      }
      // A sharp edge needs one triangle facing the viewer. Other kinds count only as silhouettes,
      // with one side facing and one turned away.
      if (e.kind == scene::EdgeKind::Sharp ? !facing : !(facing && away)) continue;
      const auto s0 = project(v, a), s1 = project(v, b);
      const float dx = s1[0] - s0[0], dy = s1[1] - s0[1];
      const float l2 = dx * dx + dy * dy;
      // Nearest position along the segment, held to its ends. For (0,0) to (10,0) and a pointer at
      // (12,3), 1.2 becomes 1 and the distance is about 3.6, within reach. A segment seen end-on
      // uses its start.
      const float param = l2 <= TINY ? 0.0f : std::clamp(((x - s0[0]) * dx + (y - s0[1]) * dy) / l2, 0.0f, 1.0f);
      const float dist = std::hypot(x - (s0[0] + dx * param), y - (s0[1] + dy * param));
      if (!(dist <= EDGE_REACH)) continue;
      Near n;
      n.distance = dist;
      for (const std::uint32_t t : e.triangles) n.faces.push_back(g->faces[t]);
      n.part = part;
      n.id = *e.id;
      n.point = add(a, mul(sub(b, a), param));
      out.push_back(std::move(n));
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Near& p, const Near& q) { return base::total_less(p.distance, q.distance); });
  return out;
}

// Casts a ray through the point's own screen position and compares depths along it, which relies
// on a unit ray direction. The slack, 0.2 for a view height of 100, keeps the surface the point
// lies on from hiding it.
bool hidden(const scene::Scene& s, const nav::Camera& camera, const layout::Rect& rect, F3 point) {
  const auto at = project(view_of(camera, rect), point);
  const auto face = face_at(s, camera, rect, at[0], at[1]);
  if (!face) return false;
  const nav::Ray r = ray_of(s, camera, rect, at[0], at[1]);
  return face->t < dot(sub(point, to_f3(r.origin)), to_f3(r.dir)) - HIDE_SHARE * camera.height;
}

// Prefers a visible edge, then a face, then a reference plane; outside the rectangle nothing is
// hit.
Hit pick(const scene::Scene& s, const nav::Camera& camera, const layout::Rect& rect, float x, float y) {
  if (!inside(rect, x, y)) return {};
  const auto face = face_at(s, camera, rect, x, y);
  std::set<std::pair<std::uint64_t, std::uint32_t>> tried;
  const Near* taken = nullptr;
  const auto near = edge_near(s, camera, rect, x, y);
  for (const Near& n : near) {
    // Segments can share an id, and each visibility test scans the whole scene, so only the
    // nearest segment of each part and id is tested.
    if (!tried.insert({n.part, n.id}).second) continue;
    if (!hidden(s, camera, rect, n.point)) {
      taken = &n;
      break;
    }
  }
  if (taken != nullptr) {
    // With a face under the pointer, the edge wins only if it borders that face. Otherwise the
    // face is picked, even with the edge within reach.
    const bool borders = face && face->part == taken->part &&
                         std::find(taken->faces.begin(), taken->faces.end(), face->face) != taken->faces.end();
    if (!face || borders) return {Hit::Edge{taken->id, taken->point, taken->part}};
  }
  if (face) return {Hit::Face{face->face, face->point, face->part}};
  const nav::Ray r = ray_of(s, camera, rect, x, y);
  std::optional<PlaneHit> best;
  for (const scene::PlaneRect& p : s.planes) {
    const auto h = plane_at(to_f3(r.origin), to_f3(r.dir), p);
    if (h && (!best || h->t < best->t)) best = h;
  }
  if (best) return {Hit::Plane{best->plane, best->point}};
  return {};
}

// Uses the surface under the pointer, else the previous pivot while it still projects inside the
// rectangle, else a point on the view axis.
F3 pivot(const scene::Scene& s, const nav::Camera& camera, const layout::Rect& rect, std::optional<F3> previous,
         float x, float y) {
  if (const auto face = face_at(s, camera, rect, x, y)) return face->point;
  const OrbitView v = view_of(camera, rect);
  if (previous) {
    const auto at = project(v, *previous);
    if (inside(rect, at[0], at[1])) return *previous;
  }
  const F3 c{(s.bounds[0] + s.bounds[3]) * 0.5f, (s.bounds[1] + s.bounds[4]) * 0.5f, (s.bounds[2] + s.bounds[5]) * 0.5f};
  // Puts the fallback at the depth of the scene's centre but on the axis through the target, so it
  // projects to the middle of the rectangle.
  return add(v.t, mul(v.back, dot(sub(c, v.t), v.back)));
}

}  // namespace pick
}  // namespace tarnel_fe::viewport
