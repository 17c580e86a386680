/*
 * Turns flat outlines into triangle meshes whose triangles carry face ids. A Contour is given its
 * direction by oriented(), then cap() makes the flat ends and sides() the walls, with
 * triangulate_holes() filling areas that have openings; solid() and cup() run these steps in
 * order. Winding carries meaning: outlines run counter-clockwise and holes clockwise, and both ear
 * clipping and wall normals depend on it. sides() also records where bores pierce the walls, which
 * solid() needs afterwards to line them. extrude() is a separate, shorter route for a plain
 * outline along z, and it adds outline edges as well.
 */
#include "tarnel_fe/model/geom.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include <fmt/core.h>

#include "base/convert.hpp"
#include "base/order.hpp"
#include "base/panic.hpp"

namespace tarnel_fe::model::geom {

namespace {

// Smallest divisor used when normalising: 2^-23.
constexpr float kGeomTinyLength = 1.1920929e-7f;
constexpr float kGeomTwoPi = 2.0f * std::numbers::pi_v<float>;

P3 geom_sub(P3 a, P3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 geom_cross(P3 a, P3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float geom_dot(P3 a, P3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
P3 geom_scaled(P3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
P3 geom_plus(P3 a, P3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
// The floor on the divisor makes a zero vector come out as zero instead of NaN.
P3 geom_normalised(P3 a) { return geom_scaled(a, 1.0f / std::max(std::sqrt(geom_dot(a, a)), kGeomTinyLength)); }

// cross(b − a, c − a) in the plane.
float geom_turn(P2 a, P2 b, P2 c) { return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]); }

// Shoelace sum: positive for counter-clockwise points, 0 for an empty list. Summed in double
// because the products can be large and nearly cancel.
double geom_signed_area(std::span<const P2> p) {
  double twice = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const P2 a = p[i], b = p[(i + 1) % p.size()];
    twice += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
  }
  return twice / 2;
}

// Points per ring of radius r: round(8r) kept within 32..64; NaN counts as 32.
std::uint32_t geom_ring_segments(float r) {
  const float k = std::round(8.0f * r);
  // Negated so that NaN lands here too. A radius of 1.7 gives 14 and is raised to 32; a radius of
  // 5 gives 40 and is kept.
  if (!(k > 32.0f)) return 32;
  if (k > 64.0f) return 64;
  return static_cast<std::uint32_t>(k);
}

// Inside or on the triangle: the three edge functions all ≥ 0 or all ≤ 0.
bool geom_in_triangle(P2 q, P2 a, P2 b, P2 c) {
  // Taking either sign makes the test work for both windings.
  const float e1 = geom_turn(a, b, q), e2 = geom_turn(b, c, q), e3 = geom_turn(c, a, q);
  return (e1 >= 0 && e2 >= 0 && e3 >= 0) || (e1 <= 0 && e2 <= 0 && e3 <= 0);
}

// Splices a hole into the ring through a bridge from its rightmost point; false when no ring edge to the
// right of that point crosses the ray towards +x.
bool geom_bridge(std::vector<std::uint32_t>& ring, const std::vector<P2>& pts, std::uint32_t first,
                 std::uint32_t count) {
  // The rightmost point; on equal x the later one wins. The hole must not be empty, which the
  // caller sees to.
  std::uint32_t m = first;
  for (std::uint32_t k = first + 1; k < first + count; ++k)
    if (!base::total_less(pts[k][0], pts[m][0])) m = k;
  const P2 mp = pts[m];
  const std::size_t len = ring.size();
  bool found = false;
  float best_x = 0;
  std::size_t p_pos = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const P2 p1 = pts[ring[i]], p2 = pts[ring[(i + 1) % len]];
    // Only edges going up count: in a counter-clockwise ring they have the inside on their left,
    // facing the hole. The half-open range counts a vertex shared by two edges once and leaves out
    // level edges, which would divide by zero below.
    if (!(p1[1] <= mp[1] && mp[1] < p2[1])) continue;
    const float x = p1[0] + (mp[1] - p1[1]) / (p2[1] - p1[1]) * (p2[0] - p1[0]);
    if (!(x >= mp[0]) || (found && !(x < best_x))) continue;
    found = true;
    best_x = x;
    // The bridge aims at the end of the crossed edge that lies further right, or on an upright
    // edge at the end nearer in height.
    const bool take_p1 = p1[0] > p2[0] || (p1[0] == p2[0] && std::abs(p1[1] - mp[1]) < std::abs(p2[1] - mp[1]));
    p_pos = take_p1 ? i : (i + 1) % len;
  }
  if (!found) return false;
  // A reflex ring vertex inside the triangle (M, crossing, P) would hide P: take the one nearest the ray.
  const P2 p = pts[ring[p_pos]], cross_pt{best_x, mp[1]};
  std::size_t best = p_pos;
  float best_angle = 0, best_dist = 0;
  bool replaced = false;
  for (std::size_t i = 0; i < len; ++i) {
    const P2 v = pts[ring[i]];
    // Compared by position, not index, since earlier bridges leave the same point in the ring
    // twice.
    if (v == p) continue;
    const P2 prev = pts[ring[(i + len - 1) % len]], next = pts[ring[(i + 1) % len]];
    // A negative turn marks a reflex corner in a counter-clockwise ring; the others are passed
    // over.
    if (!((v[0] - prev[0]) * (next[1] - v[1]) - (v[1] - prev[1]) * (next[0] - v[0]) < 0)) continue;
    if (!geom_in_triangle(v, mp, cross_pt, p)) continue;
    const float angle = std::atan2(std::abs(v[1] - mp[1]), v[0] - mp[0]);
    const float dist = std::hypot(v[0] - mp[0], v[1] - mp[1]);
    // Smallest angle to the ray first, then the shortest distance, so that the chosen bridge does
    // not run through another candidate.
    if (!replaced || angle < best_angle || (angle == best_angle && dist < best_dist)) {
      replaced = true;
      best = i;
      best_angle = angle;
      best_dist = dist;
    }
  }
  std::vector<std::uint32_t> splice;
  splice.reserve(count + 2);
  // Walks once round the hole from m, then closes on m and returns to the ring vertex. With first
  // = 4, count = 3 and m = 5 this adds 5, 6, 4, 5 and ring[best]. The ring stays one loop, with
  // the bridge run along once each way.
  for (std::uint32_t k = 0; k < count; ++k) splice.push_back(first + (m - first + k) % count);
  splice.push_back(m);
  splice.push_back(ring[best]);
  ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(best + 1), splice.begin(), splice.end());
  return true;
}

// Two axes square to a bore's axis, spanning its rings.
std::pair<P3, P3> geom_ring_axes(P3 axis) {
  // The helper must not be near parallel to the axis, or the cross product would shrink towards
  // zero; past 0.9 in z it changes to x.
  const P3 h = std::abs(axis[2]) < 0.9f ? P3{0, 0, 1} : P3{1, 0, 0};
  const P3 u = geom_normalised(geom_cross(axis, h));
  return {u, geom_cross(axis, u)};
}

// The ring of a bore in frame coordinates.
void geom_ring_local(const Bore& bore, float depth, float radius, std::vector<P3>& out) {
  const P3 c = geom_plus(bore.origin, geom_scaled(bore.axis, depth));
  const auto [u, v] = geom_ring_axes(bore.axis);
  out.clear();
  // The point count comes from the bore and not from the radius passed in, so rings of different
  // radius match point for point. solid() joins them by index.
  for (std::uint32_t i = 0; i < bore.segments; ++i) {
    const float a = kGeomTwoPi * static_cast<float>(i) / static_cast<float>(bore.segments);
    const float ca = std::cos(a), sa = std::sin(a);
    out.push_back(geom_plus(c, geom_scaled(geom_plus(geom_scaled(u, ca), geom_scaled(v, sa)), radius)));
  }
}

// Indices are checked against the points of this one call, before the mesh offset is added; an
// index past the end panics before positions or triangles grow.
void geom_check_indices(std::size_t points, std::span<const Tri> tris) {
  for (const Tri& t : tris)
    if (t[0] >= points || t[1] >= points || t[2] >= points)
      base::panic(fmt::format("mesh triangle ({}, {}, {}) indexes past {} points", t[0], t[1], t[2], points));
}

P3 geom_map(const Frame& f, P3 p) { return f.at(p[0], p[1], p[2]); }

Contour geom_rounded_rect(Rect r, float radius) {
  // Runs counter-clockwise from the lower corner as long as width and height are positive.
  const P3 corners[] = {{r.x, r.y, radius},
                        {r.x + r.width, r.y, radius},
                        {r.x + r.width, r.y + r.height, radius},
                        {r.x, r.y + r.height, radius}};
  return Contour::filleted(corners);
}

// The spans borrow the contours' points, so the contours must outlive the result and stay
// unchanged.
std::vector<std::span<const P2>> geom_hole_spans(std::span<const Contour> holes) {
  std::vector<std::span<const P2>> out;
  out.reserve(holes.size());
  for (const Contour& h : holes) out.emplace_back(h.points);
  return out;
}

}  // namespace

// Adds a fresh copy of the points and turns each triangle to agree with the normal, so callers
// need not care about winding. The face id is the caller's: faces is not raised here.
void Mesh3::push(std::span<const P3> points, std::span<const Tri> tris, std::uint32_t face, P3 normal) {
  const auto n = static_cast<std::uint32_t>(positions.size());
  geom_check_indices(points.size(), tris);
  positions.insert(positions.end(), points.begin(), points.end());
  for (const Tri& t : tris) {
    const P3 pa = points[t[0]], pb = points[t[1]], pc = points[t[2]];
    // A negative dot product means the triangle faces away, and swapping its last two corners
    // turns it. A product of 0 keeps the order given.
    const bool flip = geom_dot(normal, geom_cross(geom_sub(pb, pa), geom_sub(pc, pa))) < 0;
    triangles.push_back(flip ? Tri{n + t[0], n + t[2], n + t[1]} : Tri{n + t[0], n + t[1], n + t[2]});
    face_ids.push_back(face);
  }
}

// Unlike push, takes a new face id itself and keeps the winding as given, so callers must pass
// triangles already facing outwards.
void Mesh3::add_face(std::span<const P3> points, std::span<const Tri> tris) {
  const std::uint32_t id = faces++;
  const auto n = static_cast<std::uint32_t>(positions.size());
  geom_check_indices(points.size(), tris);
  positions.insert(positions.end(), points.begin(), points.end());
  for (const Tri& t : tris) {
    triangles.push_back({n + t[0], n + t[1], n + t[2]});
    face_ids.push_back(id);
  }
}

void Mesh3::append(const Mesh3& other) {
  const auto n = static_cast<std::uint32_t>(positions.size());
  // Both offsets are read before anything grows. Appending a mesh with 3 faces to one with 5 turns
  // its ids 0 to 2 into 5 to 7, and the count into 8.
  const std::uint32_t f = faces;
  positions.insert(positions.end(), other.positions.begin(), other.positions.end());
  for (const Tri& t : other.triangles) triangles.push_back({t[0] + n, t[1] + n, t[2] + n});
  for (const auto& e : other.edges) edges.push_back({e[0] + n, e[1] + n});
  for (const std::uint32_t id : other.face_ids) face_ids.push_back(id + f);
  faces += other.faces;
}

Contour Contour::circle(P2 centre, float radius) {
  const std::uint32_t k = geom_ring_segments(radius);
  Contour c;
  c.points.reserve(k);
  for (std::uint32_t i = 0; i < k; ++i) {
    const float a = kGeomTwoPi * static_cast<float>(i) / static_cast<float>(k);
    c.points.push_back({centre[0] + radius * std::cos(a), centre[1] + radius * std::sin(a)});
  }
  // One id for every edge makes sides() treat the whole round wall as a single face.
  c.edge_ids.assign(k, 0);
  return c;
}

// Each corner holds x, y and a radius. edge_ids[j] belongs to the edge leaving point j: a sharp
// corner uses one id, a round one two, for its arc and for the straight edge after it. Four round
// corners thus give ids 0 to 7, with the arcs even.
Contour Contour::filleted(std::span<const P3> corners) {
  Contour c;
  const auto emit = [&c](P2 p, std::uint32_t id) {
    if (!c.points.empty()) {
      const P2 last = c.points.back();
      // Of two points closer than this the later one stays with its id, because that id names the
      // edge that goes on from there.
      if (std::hypot(p[0] - last[0], p[1] - last[1]) <= 1e-4f) {
        c.points.pop_back();
        c.edge_ids.pop_back();
      }
    }
    c.points.push_back(p);
    c.edge_ids.push_back(id);
  };
  const std::size_t n = corners.size();
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const P3 a = corners[(i + n - 1) % n], p = corners[i], b = corners[(i + 1) % n];
    const float r = p[2];
    const float lin = std::hypot(p[0] - a[0], p[1] - a[1]), lout = std::hypot(b[0] - p[0], b[1] - p[1]);
    const P2 din{(p[0] - a[0]) / std::max(lin, kGeomTinyLength), (p[1] - a[1]) / std::max(lin, kGeomTinyLength)};
    const P2 dout{(b[0] - p[0]) / std::max(lout, kGeomTinyLength), (b[1] - p[1]) / std::max(lout, kGeomTinyLength)};
    const float turn = std::acos(std::clamp(din[0] * dout[0] + din[1] * dout[1], -1.0f, 1.0f));
    // A corner that hardly turns is kept as a point as well: half_tan would be close to 0 and is a
    // divisor below.
    if (r <= 0 || turn < 0.001f) {
      emit({p[0], p[1]}, s);
      s += 1;
      continue;
    }
    const float half_tan = std::tan(turn / 2);
    // The tangent length never passes 49.9 % of either edge, so neighbouring arcs never meet.
    const float t = std::fmin(std::fmin(r * half_tan, 0.499f * lin), 0.499f * lout);
    // The radius follows from the capped tangent length. A radius of 10 at a right angle between
    // edges of length 10 is cut to about 4.99.
    const float rr = t / half_tan;
    const P2 tp{p[0] - t * din[0], p[1] - t * din[1]};
    const bool left = din[0] * dout[1] > din[1] * dout[0];
    // The centre lies square to the incoming edge at the tangent point, on the side the corner
    // turns to.
    const P2 centre =
        left ? P2{tp[0] - rr * din[1], tp[1] + rr * din[0]} : P2{tp[0] + rr * din[1], tp[1] - rr * din[0]};
    const float a0 = std::atan2(tp[1] - centre[1], tp[0] - centre[0]);
    const float sweep = left ? turn : -turn;
    const float degrees = turn * (180.0f / std::numbers::pi_v<float>);
    // At most about 7.5 degrees a step, and at least two steps: a turn of 50 degrees gives 6.67,
    // so 7 steps and 8 points.
    const auto m = std::max<std::uint32_t>(2, base::saturating_cast<std::uint32_t>(std::ceil(degrees / 7.5f)));
    for (std::uint32_t e = 0; e <= m; ++e) {
      const float ang = a0 + sweep * static_cast<float>(e) / static_cast<float>(m);
      emit({centre[0] + rr * std::cos(ang), centre[1] + rr * std::sin(ang)}, e < m ? s : s + 1);
    }
    s += 2;
  }
  if (c.points.size() > 2) {
    // emit compares only with the point before, so the seam between last and first is checked
    // here. The dropped id belonged to the tiny closing edge.
    const P2 first = c.points.front(), last = c.points.back();
    if (std::hypot(first[0] - last[0], first[1] - last[1]) <= 1e-4f) {
      c.points.pop_back();
      c.edge_ids.pop_back();
    }
  }
  return c;
}

// Returns a copy running the requested way. Equal counts of points and ids are required, otherwise
// it panics. An area of 0 counts as clockwise.
Contour Contour::oriented(bool counter_clockwise) const {
  const std::size_t n = points.size();
  if (edge_ids.size() != n) base::panic(fmt::format("contour has {} points but {} edge ids", n, edge_ids.size()));
  if ((geom_signed_area(points) > 0) == counter_clockwise) return *this;
  Contour out;
  out.points.assign(points.rbegin(), points.rend());
  out.edge_ids.resize(n);
  // Reversed, an edge leaves from what was its far end, so the ids shift by one against the
  // points. For n = 4 the ids 0, 1, 2, 3 become 2, 1, 0, 3.
  for (std::size_t j = 0; j < n; ++j) out.edge_ids[j] = edge_ids[(2 * n - 2 - j) % n];
  return out;
}

// Has unit length only if the two axes are square to each other and of unit length, which the bore
// conversion also counts on.
P3 Frame::normal() const { return geom_cross(x_axis, y_axis); }

P3 Frame::at(float x, float y, float z) const { return geom_plus(origin, along(x, y, z)); }

// Turns a direction only, without the origin; at() adds that for positions.
P3 Frame::along(float x, float y, float z) const {
  return geom_plus(geom_plus(geom_scaled(x_axis, x), geom_scaled(y_axis, y)), geom_scaled(normal(), z));
}

Bore Bore::in_frame(const BoreSpec& spec, const Frame& frame) {
  const P3 n = frame.normal();
  // Dot products undo along() only for square unit axes.
  const auto local = [&](P3 v) { return P3{geom_dot(v, frame.x_axis), geom_dot(v, frame.y_axis), geom_dot(v, n)}; };
  Bore b;
  // Taken from the shank radius, so the wider head ring has the same number of points.
  b.segments = geom_ring_segments(spec.radius);
  b.has_head = spec.has_head;
  b.head_radius = spec.head_radius;
  b.head_dir = local(geom_normalised(spec.head_dir));
  b.origin = local(geom_sub(spec.origin, frame.origin));
  b.axis = local(geom_normalised(spec.axis));
  b.radius = spec.radius;
  return b;
}

std::vector<P3> Bore::ring(const Frame& frame, float depth, float ring_radius) const {
  std::vector<P3> out;
  geom_ring_local(*this, depth, ring_radius, out);
  for (P3& p : out) p = geom_map(frame, p);
  return out;
}

// The indices returned count through the outline first and then the holes in the order given, so
// callers must lay out their points that way. The outline has to run counter-clockwise and the
// holes clockwise. Fewer than three outline points give no triangles.
std::vector<Tri> triangulate_holes(std::span<const P2> outline, std::span<const std::span<const P2>> holes) {
  std::vector<Tri> out;
  const std::size_t n = outline.size();
  if (n < 3) return out;
  std::vector<P2> pts(outline.begin(), outline.end());
  std::vector<std::uint32_t> firsts;
  for (const auto& h : holes) {
    firsts.push_back(static_cast<std::uint32_t>(pts.size()));
    pts.insert(pts.end(), h.begin(), h.end());
  }
  std::vector<std::uint32_t> ring(n);
  for (std::uint32_t i = 0; i < n; ++i) ring[i] = i;

  // Holes by their greatest x, largest first.
  std::vector<std::pair<float, std::size_t>> order;
  for (std::size_t k = 0; k < holes.size(); ++k) {
    if (holes[k].empty()) continue;
    float mx = holes[k][0][0];
    for (const P2& q : holes[k])
      if (base::total_less(mx, q[0])) mx = q[0];
    order.emplace_back(mx, k);
  }
  // A hole looks for its bridge to the right, so the holes further right must already be part of
  // the ring.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return base::total_less(b.first, a.first); });
  // A hole that finds no bridge is left out of the ring, and the rest is still triangulated.
  for (const auto& [mx, k] : order) geom_bridge(ring, pts, firsts[k], static_cast<std::uint32_t>(holes[k].size()));

  out.reserve(ring.size());
  std::size_t s = 0;
  // Every pass takes one vertex out, so the loop ends whatever the points (NaN, all in a line).
  while (ring.size() > 3) {
    const std::size_t len = ring.size();
    bool clipped = false;
    for (std::size_t k = 0; k < len && !clipped; ++k) {
      const std::size_t i = (s + k) % len;
      const std::uint32_t prev = ring[(i + len - 1) % len], cur = ring[i], next = ring[(i + 1) % len];
      const P2 a = pts[prev], b = pts[cur], c = pts[next];
      // Only a clear left turn can be an ear; flat and reflex corners are passed over, and so is
      // NaN.
      if (!(geom_turn(a, b, c) > 1e-6f)) continue;
      bool empty = true;
      // Points outside the triangle's box cannot be in it.
      const float lo_x = std::min({a[0], b[0], c[0]}), hi_x = std::max({a[0], b[0], c[0]});
      const float lo_y = std::min({a[1], b[1], c[1]}), hi_y = std::max({a[1], b[1], c[1]});
      for (const std::uint32_t r : ring) {
        const P2 q = pts[r];
        if (q[0] < lo_x || q[0] > hi_x || q[1] < lo_y || q[1] > hi_y) continue;
        // Skips the corners by position, because bridged points occur twice in the ring and would
        // otherwise block their own ear.
        if (q == a || q == b || q == c) continue;
        if (geom_in_triangle(q, a, b, c)) {
          empty = false;
          break;
        }
      }
      if (!empty) continue;
      out.push_back({prev, cur, next});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
      // Clipping changes the corners on both sides of the gap, so the next search starts at the
      // one before it.
      s = i == 0 ? 0 : i - 1;
      clipped = true;
    }
    if (clipped) continue;
    // No ear: drop a vertex in line with its neighbours, else cut off the most convex corner.
    std::size_t take = len, best = 0;
    float best_turn = 0;
    for (std::size_t i = 0; i < len; ++i) {
      const float t = geom_turn(pts[ring[(i + len - 1) % len]], pts[ring[i]], pts[ring[(i + 1) % len]]);
      // take == len stands for "none found yet", so the first vertex in line is kept.
      if (take == len && std::abs(t) <= 1e-6f) take = i;
      if (i == 0 || !base::total_less(t, best_turn)) {
        best = i;
        best_turn = t;
      }
    }
    // A vertex in line spans no area and goes without a triangle. Only when there is none is the
    // corner with the greatest turn cut off, and its triangle kept.
    if (take == len) {
      take = best;
      out.push_back({ring[(take + len - 1) % len], ring[take], ring[(take + 1) % len]});
    }
    ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(take));
    if (s >= ring.size()) s = 0;
  }
  if (ring.size() == 3) out.push_back({ring[0], ring[1], ring[2]});
  return out;
}

// Makes a prism along z. Face 0 is the top, 1 the bottom, and each outline edge then gets its own;
// code that merges faces afterwards depends on this order.
Mesh3 extrude(std::span<const P2> points, float base, float height) {
  std::vector<P2> p(points.begin(), points.end());
  // triangulate_holes and the side quads below both need counter-clockwise points.
  if (!(geom_signed_area(p) > 0)) std::reverse(p.begin(), p.end());
  const std::vector<Tri> tris = triangulate_holes(p, {});
  const std::size_t n = p.size();
  const float top = base + height;
  Mesh3 mesh;
  std::vector<P3> ring(n);
  for (std::size_t i = 0; i < n; ++i) ring[i] = {p[i][0], p[i][1], top};
  mesh.add_face(ring, tris);
  for (std::size_t i = 0; i < n; ++i) ring[i][2] = base;
  std::vector<Tri> flipped(tris);
  // add_face does not correct winding, so the bottom has to be turned here to face down.
  for (Tri& t : flipped) std::swap(t[1], t[2]);
  mesh.add_face(ring, flipped);
  static constexpr Tri kQuad[] = {{0, 1, 2}, {0, 2, 3}};
  for (std::size_t j = 0; j < n; ++j) {
    const P2 a = p[j], b = p[(j + 1) % n];
    const P3 quad[] = {{a[0], a[1], base}, {b[0], b[1], base}, {b[0], b[1], top}, {a[0], a[1], top}};
    mesh.add_face(quad, kQuad);
  }
  // Outline: the bottom and top rings, and the vertical edge at every corner turning more than 30 degrees.
  for (const float z : {base, top}) {
    // The outline has its own copies of the points, which no triangle uses.
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    for (std::size_t i = 0; i < n; ++i) mesh.positions.push_back({p[i][0], p[i][1], z});
    for (std::uint32_t i = 0; i < n; ++i)
      mesh.edges.push_back({first + i, first + (i + 1) % static_cast<std::uint32_t>(n)});
  }
  constexpr float kSharp = 30.0f * std::numbers::pi_v<float> / 180.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const P2 a = p[(i + n - 1) % n], c = p[i], b = p[(i + 1) % n];
    const float lin = std::max(std::hypot(c[0] - a[0], c[1] - a[1]), kGeomTinyLength);
    const float lout = std::max(std::hypot(b[0] - c[0], b[1] - c[1]), kGeomTinyLength);
    const float cosine = ((c[0] - a[0]) * (b[0] - c[0]) + (c[1] - a[1]) * (b[1] - c[1])) / (lin * lout);
    // A square's corners turn 90 degrees and get an upright edge; a regular 16-gon turns 22.5 at
    // each corner and gets none.
    if (!(std::acos(std::clamp(cosine, -1.0f, 1.0f)) > kSharp)) continue;
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    mesh.positions.push_back({c[0], c[1], base});
    mesh.positions.push_back({c[0], c[1], top});
    mesh.edges.push_back({first, first + 1});
  }
  return mesh;
}

// The points go in as outline first, then holes, to match the indices of triangulate_holes. The
// whole cap is one face, and push turns its triangles to the side that up names.
void cap(Mesh3& mesh, std::span<const P2> outline, std::span<const Contour> holes, const Frame& frame, float z,
         bool up) {
  const auto spans = geom_hole_spans(holes);
  const std::vector<Tri> tris = triangulate_holes(outline, spans);
  std::vector<P3> pts;
  pts.reserve(outline.size() + holes.size() * 32);
  for (const P2& q : outline) pts.push_back(frame.at(q[0], q[1], z));
  for (const Contour& h : holes)
    for (const P2& q : h.points) pts.push_back(frame.at(q[0], q[1], z));
  const P3 n = frame.normal();
  mesh.push(pts, tris, mesh.faces++, up ? n : geom_scaled(n, -1.0f));
}

// Builds one wall per contour edge from z0 up to z1, cutting openings where bores pass through.
// The contour's direction decides which way the walls face. Hits are added to the bores passed in
// and build up over several calls.
void sides(Mesh3& mesh, const Contour& contour, const Frame& frame, std::span<Bore> bores, float z0, float z1) {
  static constexpr Tri kQuad[] = {{0, 1, 2}, {0, 2, 3}};
  const std::size_t n = contour.points.size();
  // Edge id → face id, for this call only.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> taken;
  std::vector<P3> ring_local, pts;
  std::vector<std::vector<P2>> rings_2d;
  for (std::size_t j = 0; j < n; ++j) {
    const P2 pj = contour.points[j], pk = contour.points[(j + 1) % n];
    const float w = std::hypot(pk[0] - pj[0], pk[1] - pj[1]);
    // Skips edges too short to give a direction, before the division by w.
    if (!(w >= 1e-4f)) continue;
    const std::uint32_t edge_id = j < contour.edge_ids.size() ? contour.edge_ids[j] : 0;
    std::uint32_t face = 0;
    const auto hit = std::find_if(taken.begin(), taken.end(), [&](const auto& e) { return e.first == edge_id; });
    // Edges sharing an id share a face, so an arc of many walls counts as one. Ids from separate
    // calls do not merge.
    if (hit != taken.end()) {
      face = hit->second;
    } else {
      face = mesh.faces++;
      taken.emplace_back(edge_id, face);
    }
    const float dx = (pk[0] - pj[0]) / w, dy = (pk[1] - pj[1]) / w;
    // Points to the right of travel: an edge along +x faces -y. That is outwards for a
    // counter-clockwise outline and into the opening for a clockwise hole.
    const P3 normal = frame.along(dy, -dx, 0);
    pts.assign({frame.at(pj[0], pj[1], z0), frame.at(pk[0], pk[1], z0), frame.at(pk[0], pk[1], z1),
                frame.at(pj[0], pj[1], z1)});
    rings_2d.clear();
    for (Bore& bore : bores) {
      // The cosine between the bore's axis and the wall's normal. Below 0.999, about 2.6 degrees
      // off square, the bore leaves this wall alone.
      const float den = dy * bore.axis[0] - dx * bore.axis[1];
      if (!(std::abs(den) >= 0.999f)) continue;
      // The head belongs to the wall whose outward normal agrees with head_dir, so the far wall
      // gets the plain radius.
      const bool head = bore.has_head && dy * bore.head_dir[0] - dx * bore.head_dir[1] > 0.9f;
      const float q = head ? bore.head_radius : bore.radius;
      // The depth along the axis at which the bore meets the wall's plane; u and h are that
      // point's place along the wall and its height.
      const float t = (dy * (pj[0] - bore.origin[0]) - dx * (pj[1] - bore.origin[1])) / den;
      const float u =
          dx * (bore.origin[0] + t * bore.axis[0] - pj[0]) + dy * (bore.origin[1] + t * bore.axis[1] - pj[1]);
      const float h = bore.origin[2] + t * bore.axis[2];
      // The full circle must fit within the wall. One that crosses an edge makes neither an
      // opening nor a hit.
      if (u < q || u > w - q || h < z0 + q || h > z1 - q) continue;
      bore.hits.push_back({t, q, head});
      geom_ring_local(bore, t, q, ring_local);
      // Wall coordinates: along the wall from pj, and up it.
      std::vector<P2> flat;
      flat.reserve(ring_local.size());
      for (const P3& r : ring_local) flat.push_back({dx * (r[0] - pj[0]) + dy * (r[1] - pj[1]), r[2]});
      // Openings must run clockwise in wall coordinates. Both lists are reversed together, since
      // the triangles found in 2D index the points in 3D.
      const bool reverse = geom_signed_area(flat) > 0;
      if (reverse) {
        std::reverse(flat.begin(), flat.end());
        std::reverse(ring_local.begin(), ring_local.end());
      }
      for (const P3& r : ring_local) pts.push_back(geom_map(frame, r));
      rings_2d.push_back(std::move(flat));
    }
    if (rings_2d.empty()) {
      mesh.push(pts, kQuad, face, normal);
      continue;
    }
    const P2 quad_2d[] = {{0, z0}, {w, z0}, {w, z1}, {0, z1}};
    std::vector<std::span<const P2>> spans(rings_2d.begin(), rings_2d.end());
    mesh.push(pts, triangulate_holes(quad_2d, spans), face, normal);
  }
}

// The body lies between z = 0 and the thickness along the frame's normal, so a thickness of -3
// fills -3 to 0.
Mesh3 solid(const Contour& outline, std::span<const Contour> holes, const Frame& frame, std::span<const BoreSpec> bores,
            float thickness) {
  const Contour outer = outline.oriented(true);
  std::vector<Contour> inner;
  inner.reserve(holes.size());
  for (const Contour& h : holes) inner.push_back(h.oriented(false));
  const float lo = std::min(thickness, 0.0f), hi = std::max(thickness, 0.0f);
  Mesh3 mesh;
  cap(mesh, outer.points, inner, frame, hi, true);
  cap(mesh, outer.points, inner, frame, lo, false);
  std::vector<Bore> work;
  work.reserve(bores.size());
  // These copies collect the hits of all sides() calls below, so the lining must wait until the
  // last wall is done.
  for (const BoreSpec& spec : bores) work.push_back(Bore::in_frame(spec, frame));
  sides(mesh, outer, frame, work, lo, hi);
  for (const Contour& h : inner) sides(mesh, h, frame, work, lo, hi);

  // Lining between the first and last wall a bore pierced, a 45-degree countersink at a head side.
  std::vector<P3> ring_a, ring_b;
  for (Bore& bore : work) {
    // A bore needs a wall to enter and one to leave by; with fewer hits there is nothing to join.
    if (bore.hits.size() < 2) continue;
    std::stable_sort(bore.hits.begin(), bore.hits.end(),
                     [](const Bore::Hit& a, const Bore::Hit& b) { return base::total_less(a.depth, b.depth); });
    const Bore::Hit h0 = bore.hits.front(), h1 = bore.hits.back();
    const float g = h1.depth >= h0.depth ? 1.0f : -1.0f, big_r = bore.radius;
    std::vector<std::pair<float, float>> profile{{h0.depth, h0.radius}};
    // The countersink goes as deep as the radius shrinks. A head of 4 on a bore of 2, at depth 0
    // of 10, gives the profile (0, 4), (2, 2), (10, 2).
    if (h0.head && h0.radius > big_r) profile.emplace_back(h0.depth + g * (h0.radius - big_r), big_r);
    if (h1.head && h1.radius > big_r) profile.emplace_back(h1.depth - g * (h1.radius - big_r), big_r);
    profile.emplace_back(h1.depth, h1.radius);
    const auto [u, v] = geom_ring_axes(bore.axis);
    static constexpr Tri kQuad[] = {{0, 1, 2}, {0, 2, 3}};
    for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
      geom_ring_local(bore, profile[k].first, profile[k].second, ring_a);
      geom_ring_local(bore, profile[k + 1].first, profile[k + 1].second, ring_b);
      const std::uint32_t face = mesh.faces++;
      const std::uint32_t segs = bore.segments;
      for (std::uint32_t i = 0; i < segs; ++i) {
        const std::uint32_t i1 = (i + 1) % segs;
        const P3 quad[] = {geom_map(frame, ring_a[i]), geom_map(frame, ring_a[i1]), geom_map(frame, ring_b[i1]),
                           geom_map(frame, ring_b[i])};
        // Towards the axis at the middle of the quad.
        const float mid = kGeomTwoPi * (static_cast<float>(i) + 0.5f) / static_cast<float>(segs);
        // Facing the axis makes push turn the lining so that it is seen from inside the bore.
        const P3 inward = geom_scaled(geom_plus(geom_scaled(u, std::cos(mid)), geom_scaled(v, std::sin(mid))), -1.0f);
        mesh.push(quad, kQuad, face, frame.along(inward[0], inward[1], inward[2]));
      }
    }
  }
  return mesh;
}

// With open false this is a full block and wall goes unused. Otherwise wall is the thickness of
// both the sides and the floor, and the holes pierce only the floor.
Mesh3 cup(Rect rect, bool open, std::span<const Contour> holes, float corner_radius, float base, float height,
          float wall) {
  const Frame frame{{0, 0, base}, {1, 0, 0}, {0, 1, 0}};
  const Contour outer = geom_rounded_rect(rect, corner_radius).oriented(true);
  if (!open) return solid(outer, holes, frame, {}, height);
  const Rect inset{rect.x + wall, rect.y + wall, rect.width - 2 * wall, rect.height - 2 * wall};
  // Taking the wall off the radius keeps the thickness even round the corners: 4 - 2.4 leaves 1.6.
  // A wall thicker than the radius gives sharp inner corners.
  const Contour inner = geom_rounded_rect(inset, std::max(corner_radius - wall, 0.0f)).oriented(false);
  // The same loop the other way round: as an opening in the rim it runs clockwise, as the floor's
  // own outline counter-clockwise.
  const Contour floor = inner.oriented(true);
  std::vector<Contour> cw;
  cw.reserve(holes.size());
  for (const Contour& h : holes) cw.push_back(h.oriented(false));
  Mesh3 mesh;
  cap(mesh, outer.points, std::span<const Contour>(&inner, 1), frame, height, true);
  cap(mesh, floor.points, cw, frame, wall, true);
  cap(mesh, outer.points, cw, frame, 0, false);
  sides(mesh, outer, frame, {}, 0, height);
  // Starts at the floor's upper face, not at 0, so the inner walls meet the floor; the clockwise
  // loop makes them face into the cavity.
  sides(mesh, inner, frame, {}, wall, height);
  for (const Contour& h : cw) sides(mesh, h, frame, {}, 0, wall);
  return mesh;
}

}  // namespace tarnel_fe::model::geom
