// The viewport scene: display geometry of part meshes and its cache, keys, plane rectangles, scene edges and the
// polygons of the partition tree.
#include "tarnel_fe/viewport/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "base/hash.hpp"
#include "base/panic.hpp"
#include "f3.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::viewport::scene {
namespace {

using f3::add;
using f3::cross;
using f3::dot;
using f3::len;
using f3::mul;
using f3::sub;
using model::geom::Mesh3;

// Welding cell size; the smallest cross product a triangle keeps; the smallest 64-bit plane normal.
constexpr float WELD_CELL = 0.001f;
// Also the floor for divisors when vectors are normalised, so a zero-length vector comes out as
// zero instead of dividing by zero.
constexpr float MIN_CROSS = 1.1920929e-7f;
constexpr double MIN_PLANE = 2.220446049250313e-16;
// cos 30° and cos 0.5°.
constexpr float COS_SHARP = 0.8660254f;
constexpr float COS_FLAT = 0.9999619f;
// Cells this far from zero do not fit the 64-bit cell integers.
constexpr double MAX_CELL = 9.0e18;
// The box of a scene with nothing in it, and the smallest half size of a rectangle, millimetres; rectangles
// reach 20 % past the box.
constexpr float DEFAULT_HALF = 60.0f;
constexpr float MIN_HALF = 10.0f;
constexpr float RECT_MARGIN = 1.2f;
// Edge facts: straightness and roundness tolerances.
constexpr float STRAIGHT = 1e-4f;
// A fraction of the mean radius, while STRAIGHT is an absolute limit on 1 - |cos| of the angle
// between two edges.
constexpr float ROUND = 0.02f;
// Entries kept per thread, since the cache in geo() is thread_local.
constexpr std::size_t CACHE_SIZE = 16;

using D3 = std::array<double, 3>;
D3 d3(F3 a) { return {a[0], a[1], a[2]}; }
D3 dsub(D3 a, D3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 dcross(D3 a, D3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double ddot(D3 a, D3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct CellHash {
  std::size_t operator()(const std::array<std::int64_t, 3>& c) const {
    base::Hasher h;
    for (const std::int64_t v : c) h.u64(static_cast<std::uint64_t>(v));
    return static_cast<std::size_t>(h.finish());
  }
};

// Disjoint sets over edge indices. The root of a set is its smallest index, whatever order the
// unions come in.
struct UnionFind {
  std::vector<std::uint32_t> parent;
  explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  std::uint32_t find(std::uint32_t x) {
    while (parent[x] != x) {
      // Halves the path on the way up, so later lookups are shorter; the root itself does not
      // change.
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  void unite(std::uint32_t a, std::uint32_t b) {
    a = find(a), b = find(b);
    // Hanging the larger root under the smaller keeps the smallest index as root.
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

// Keeps the positions, triangles and face ids of a mesh in the key stream.
void feed_mesh(base::SipHash13& h, const Mesh3& m) {
  for (const auto& p : m.positions) {
    h.u64(3);
    for (const float c : p) h.f32(c);
  }
  // The counts go in ahead of the lists, so the split between face ids and triangles is part of
  // the hash. Changing this order changes each key.
  h.u64(m.face_ids.size());
  for (const std::uint32_t f : m.face_ids) h.u32(f);
  h.u64(m.triangles.size());
  for (const auto& t : m.triangles)
    for (const std::uint32_t i : t) h.u32(i);
}

// Drops the axis across the plane: Top keeps x and y, Front x and z, Right y and z. map_rect()
// puts zero back on the dropped axis, so the rectangles pass through the origin wherever the box
// lies.
PlaneRect rect_of(RefPlane kind, F3 c, F3 h) {
  switch (kind) {
    case RefPlane::Top:
      return {c[0] - h[0], c[1] - h[1], c[0] + h[0], c[1] + h[1], RefPlane::Top};
    case RefPlane::Front:
      return {c[0] - h[0], c[2] - h[2], c[0] + h[0], c[2] + h[2], RefPlane::Front};
    case RefPlane::Right:
      break;
  }
  return {c[1] - h[1], c[2] - h[2], c[1] + h[1], c[2] + h[2], RefPlane::Right};
}

// min_half is in the same unit as the box; framing() passes a scaled value.
std::vector<PlaneRect> rects_about(const Box& box, float min_half) {
  F3 c{}, h{};
  for (int k = 0; k < 3; ++k) {
    c[k] = (box.min[k] + box.max[k]) * 0.5f;
    // An extent of 100 gives 50 * 1.2 = 60. An extent of 10 gives 6, which is raised to a min_half
    // of 10, so a flat or empty box still gets a visible rectangle.
    h[k] = std::max(std::abs(box.max[k] - box.min[k]) * 0.5f * RECT_MARGIN, min_half);
  }
  return {rect_of(RefPlane::Top, c, h), rect_of(RefPlane::Front, c, h), rect_of(RefPlane::Right, c, h)};
}

// A welded vertex per mesh position, or none for a position that cannot be welded.
std::vector<std::optional<std::uint32_t>> weld(const Mesh3& m, std::vector<F3>& positions) {
  std::unordered_map<std::array<std::int64_t, 3>, std::uint32_t, CellHash> cells;
  std::vector<std::optional<std::uint32_t>> map(m.positions.size());
  for (std::size_t i = 0; i < m.positions.size(); ++i) {
    std::array<std::int64_t, 3> cell{};
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      // Rounds to the nearest cell, so closeness alone does not decide: 0.0096 and 0.0104 both
      // land in cell 10 and weld, while 0.0104 and 0.0106 land in cells 10 and 11 and stay apart.
      const double v = std::round(static_cast<double>(m.positions[i][k] / WELD_CELL));
      // Written as a negated comparison so that NaN fails too. Casting NaN, infinity or a value
      // outside the 64-bit range to an integer would be undefined.
      if (!(std::abs(v) < MAX_CELL)) {
        ok = false;
        break;
      }
      cell[k] = static_cast<std::int64_t>(v);
    }
    if (!ok) continue;
    // The first position in a cell stands for the whole cell and is not averaged with later ones.
    // The candidate index is the size before the push, so it matches the slot filled on the next
    // line.
    const auto [it, fresh] = cells.try_emplace(cell, static_cast<std::uint32_t>(positions.size()));
    if (fresh) positions.push_back(m.positions[i]);
    map[i] = it->second;
  }
  return map;
}

// Drops back-to-back pairs of triangles on the same side of a side shared by three or more.
void drop_touching(const PartGeo& g, std::uint32_t a, std::uint32_t b, std::vector<std::uint32_t>& tris) {
  const F3 pa = g.positions[a], pb = g.positions[b];
  F3 d = sub(pb, pa);
  d = mul(d, 1.0f / std::max(len(d), MIN_CROSS));
  std::vector<F3> away(tris.size());
  for (std::size_t i = 0; i < tris.size(); ++i) {
    F3 v{};
    // Looks for the corner that is off the side, comparing coordinates rather than indices.
    for (const std::uint32_t c : g.triangles[tris[i]]) {
      const F3 p = g.positions[c];
      if (p != pa && p != pb) {
        v = sub(p, pa);
        break;
      }
    }
    // Removing the part along the side leaves a vector square to it that points into the triangle,
    // which tells on which side of the line the triangle lies.
    away[i] = sub(v, mul(d, dot(v, d)));
  }
  std::vector<bool> marked(tris.size(), false);
  for (std::size_t l = 0; l < tris.size(); ++l)
    for (std::size_t m = l + 1; m < tris.size(); ++m) {
      if (marked[l] || marked[m]) continue;
      // Normals opposed to within 0.5° and both triangles leaning the same way mean two surfaces
      // lying against each other. Where two boxes touch along a side with four triangles, this can
      // remove the two touching ones and leave an ordinary pair. Marking both keeps a triangle
      // from being used in a second pair.
      if (dot(g.normals[tris[l]], g.normals[tris[m]]) < -COS_FLAT && dot(away[l], away[m]) > 0.0f) {
        marked[l] = marked[m] = true;
      }
    }
  // Compacts in place and keeps the order. The list can end up empty, for example when four
  // triangles form two such pairs; the caller checks for that.
  std::size_t w = 0;
  for (std::size_t i = 0; i < tris.size(); ++i)
    if (!marked[i]) tris[w++] = tris[i];
  tris.resize(w);
}

// Returns the unit normal n and the offset n·a, so points p on the plane satisfy n·p = offset. The
// normal follows the right-hand rule for a, b, c. When ok comes back false the result is all zeros
// and must not be used.
std::array<double, 4> plane_of(D3 a, D3 b, D3 c, bool& ok) {
  const D3 n = dcross(dsub(b, a), dsub(c, a));
  const double l = std::sqrt(ddot(n, n));
  ok = l > MIN_PLANE;
  if (!ok) return {};
  const D3 u{n[0] / l, n[1] / l, n[2] / l};
  return {u[0], u[1], u[2], ddot(u, a)};
}

F3 map_rect(RefPlane kind, float u, float v) {
  if (kind == RefPlane::Top) return {u, v, 0.0f};
  if (kind == RefPlane::Front) return {u, 0.0f, v};
  return {0.0f, u, v};
}

}  // namespace

std::string_view name_of(RefPlane plane) {
  switch (plane) {
    case RefPlane::Top:
      return "Top";
    case RefPlane::Front:
      return "Front";
    case RefPlane::Right:
      break;
  }
  return "Right";
}

// Goes round the rectangle, so neighbouring corners share a side. Scene::build() relies on this
// both for the outline segments and for the normal it takes from the first three corners.
std::array<F3, 4> PlaneRect::corners() const {
  return {map_rect(kind, ua, va), map_rect(kind, ub, va), map_rect(kind, ub, vb), map_rect(kind, ua, vb)};
}

// Welds the positions, keeps the usable triangles, smooths the corner normals, groups triangle
// sides into edges and numbers the edge chains. Triangles, faces, normals and corner normals are
// parallel arrays, so a triangle must be added to or left out of all of them together.
PartGeo PartGeo::from_mesh(const Mesh3& mesh) {
  PartGeo g;
  const auto welded = weld(mesh, g.positions);
  // Length of the cross product, twice the area, indexed by kept triangle and not by mesh
  // triangle.
  std::vector<float> area2;
  // Triangles without a face id, and face ids without a triangle, are ignored.
  const std::size_t n = std::min(mesh.triangles.size(), mesh.face_ids.size());
  for (std::size_t t = 0; t < n; ++t) {
    std::array<std::uint32_t, 3> w{};
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t i = mesh.triangles[t][k];
      if (i >= welded.size() || !welded[i]) {
        ok = false;
        break;
      }
      w[k] = *welded[i];
    }
    // Welding can pull two corners of a thin triangle into one vertex, which leaves no area and no
    // normal.
    if (!ok || w[0] == w[1] || w[1] == w[2] || w[0] == w[2]) continue;
    const F3 c = cross(sub(g.positions[w[1]], g.positions[w[0]]), sub(g.positions[w[2]], g.positions[w[0]]));
    const float l = len(c);
    // The negated test also drops triangles whose cross product is NaN.
    if (!(l > MIN_CROSS)) continue;
    g.triangles.push_back(w);
    g.faces.push_back(mesh.face_ids[t]);
    g.normals.push_back(mul(c, 1.0f / l));
    area2.push_back(l);
  }
  // Fans, then corner normals smoothed over neighbours within 30°, weighted by area.
  std::vector<std::vector<std::uint32_t>> fans(g.positions.size());
  for (std::uint32_t t = 0; t < g.triangles.size(); ++t)
    for (const std::uint32_t v : g.triangles[t]) fans[v].push_back(t);
  g.corner_normals.resize(g.triangles.size());
  for (std::uint32_t t = 0; t < g.triangles.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      F3 sum{};
      for (const std::uint32_t s : fans[g.triangles[t][k]]) {
        // Neighbours are compared with triangle t itself, so one vertex can carry different
        // normals in different triangles. At a cube corner the other sides give a dot product of 0
        // and are left out, which keeps the corner crisp. Triangle t passes its own test, so the
        // sum is not empty.
        if (dot(g.normals[s], g.normals[t]) >= COS_SHARP) sum = add(sum, mul(g.normals[s], area2[s]));
      }
      g.corner_normals[t][k] = mul(sum, 1.0f / std::max(len(sum), MIN_CROSS));
    }
  // Sides by (a, b), each with its triangles in order.
  struct Side {
    std::uint32_t a, b, tri;
  };
  std::vector<Side> sides;
  sides.reserve(g.triangles.size() * 3);
  for (std::uint32_t t = 0; t < g.triangles.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t p = g.triangles[t][k], q = g.triangles[t][(k + 1) % 3];
      // Ordering the two ends gives a side the same key whichever way a triangle runs along it.
      sides.push_back({std::min(p, q), std::max(p, q), t});
    }
  // The stable sort puts equal sides next to each other and keeps their triangles in ascending
  // order, so the result is the same on each run.
  std::stable_sort(sides.begin(), sides.end(),
                   [](const Side& x, const Side& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  for (std::size_t i = 0; i < sides.size();) {
    std::size_t j = i;
    std::vector<std::uint32_t> tris;
    for (; j < sides.size() && sides[j].a == sides[i].a && sides[j].b == sides[i].b; ++j) tris.push_back(sides[j].tri);
    const std::uint32_t a = sides[i].a, b = sides[i].b;
    // Advanced before the continue statements below, which would otherwise loop on the same side
    // forever.
    i = j;
    if (tris.size() >= 3) drop_touching(g, a, b, tris);
    Edge e;
    e.a = a;
    e.b = b;
    if (tris.empty()) continue;
    if (tris.size() == 2) {
      const float c = dot(g.normals[tris[0]], g.normals[tris[1]]);
      // Normals 45° apart give 0.707 and are Sharp, 10° apart give 0.985 and are Smooth, 0.1°
      // apart give more than COS_FLAT and are Flat. Edges with one triangle, or with three or
      // more, keep the default kind.
      e.kind = c < COS_SHARP ? EdgeKind::Sharp : c < COS_FLAT ? EdgeKind::Smooth : EdgeKind::Flat;
      // A flat side inside one face is only a seam of the triangulation and is not an edge. A flat
      // side between two faces stays, as it still bounds both.
      if (g.faces[tris[0]] == g.faces[tris[1]] && !(c < COS_FLAT)) continue;
    }
    e.triangles = std::move(tris);
    g.edges.push_back(std::move(e));
  }
  // Chains of edges between the same two faces, through shared vertices.
  const auto pair_of = [&](const Edge& e) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
    // A border edge pairs its face with itself, so borders of one face chain together and do not
    // mix with edges between two faces.
    if (e.triangles.size() == 1) return std::pair{g.faces[e.triangles[0]], g.faces[e.triangles[0]]};
    if (e.triangles.size() == 2 && g.faces[e.triangles[0]] != g.faces[e.triangles[1]]) {
      const std::uint32_t f = g.faces[e.triangles[0]], h = g.faces[e.triangles[1]];
      return std::pair{std::min(f, h), std::max(f, h)};
    }
    // Curved sides inside one face and sides with three or more triangles belong to no chain and
    // get no number.
    return std::nullopt;
  };
  // One vertex as reached by edges of one face pair; two edges with an equal key are neighbours in
  // a chain.
  struct ChainKey {
    std::uint32_t f0, f1, v;
    bool operator==(const ChainKey&) const = default;
  };
  struct ChainHash {
    std::size_t operator()(const ChainKey& k) const {
      base::Hasher h;
      h.u64(k.f0);
      h.u64(k.f1);
      h.u64(k.v);
      return static_cast<std::size_t>(h.finish());
    }
  };
  UnionFind chains(g.edges.size());
  std::unordered_map<ChainKey, std::uint32_t, ChainHash> seen;
  std::vector<std::optional<std::pair<std::uint32_t, std::uint32_t>>> pairs(g.edges.size());
  for (std::uint32_t i = 0; i < g.edges.size(); ++i) {
    pairs[i] = pair_of(g.edges[i]);
    if (!pairs[i]) continue;
    for (const std::uint32_t v : {g.edges[i].a, g.edges[i].b}) {
      const auto [it, fresh] = seen.try_emplace(ChainKey{pairs[i]->first, pairs[i]->second, v}, i);
      // The map keeps the first edge seen at the key, and each later one joins it. Two edges
      // between the same faces that are not linked through shared vertices stay separate chains.
      if (!fresh) chains.unite(i, it->second);
    }
  }
  std::unordered_map<std::uint32_t, std::uint32_t> numbers;
  for (std::uint32_t i = 0; i < g.edges.size(); ++i) {
    if (!pairs[i]) continue;
    // Edges are visited in index order, so chains are numbered by their first edge and the ids
    // have no gaps.
    const auto [it, fresh] = numbers.try_emplace(chains.find(i), g.edge_count);
    if (fresh) ++g.edge_count;
    g.edges[i].id = it->second;
  }
  return g;
}

// Measures the whole chain of edges carrying this id, and returns nothing if no edge has it.
std::optional<EdgeFacts> PartGeo::edge_facts(std::uint32_t id) const {
  std::vector<const Edge*> chain;
  for (const Edge& e : edges)
    if (e.id == id) chain.push_back(&e);
  if (chain.empty()) return std::nullopt;
  EdgeFacts f;
  F3 centre{};
  for (const Edge* e : chain) {
    f.length += len(sub(positions[e->b], positions[e->a]));
    centre = add(centre, mul(add(positions[e->a], positions[e->b]), 0.5f));
  }
  // The plain mean of the edge midpoints, not weighted by length.
  centre = mul(centre, 1.0f / static_cast<float>(chain.size()));
  float best = std::numeric_limits<float>::infinity();
  for (const Edge* e : chain) {
    const F3 mid = mul(add(positions[e->a], positions[e->b]), 0.5f);
    const float d = len(sub(mid, centre));
    // The centre of a bent chain can lie off it, so the reported position is the edge midpoint
    // nearest the centre. On a tie the earlier edge wins.
    if (d < best) {
      best = d;
      f.position = mid;
    }
  }
  std::unordered_map<std::uint32_t, int> uses;
  std::vector<std::uint32_t> order;
  for (const Edge* e : chain)
    for (const std::uint32_t v : {e->a, e->b})
      if (uses[v]++ == 0) order.push_back(v);
  // Closed means each vertex is used exactly twice. Four edges of a square pass; with one removed,
  // two vertices have a single use and the chain is open. A branching vertex with three uses also
  // counts as open.
  const bool closed = std::all_of(order.begin(), order.end(), [&](std::uint32_t v) { return uses[v] == 2; });
  if (!closed) {
    const auto unit = [&](const Edge* e) {
      const F3 d = sub(positions[e->b], positions[e->a]);
      return mul(d, 1.0f / std::max(len(d), MIN_CROSS));
    };
    const F3 first = unit(chain.front());
    // The absolute value is needed because an edge stores its ends by index, so neighbours may
    // point opposite ways. The limit allows about 0.8° from the first edge. An open chain that
    // fails is called an arc without any test of its curvature.
    const bool straight = std::all_of(chain.begin(), chain.end(),
                                      [&](const Edge* e) { return 1.0f - std::abs(dot(unit(e), first)) < STRAIGHT; });
    f.shape = straight ? EdgeShape::Line : EdgeShape::Arc;
    return f;
  }
  float mean = 0.0f;
  for (const std::uint32_t v : order) mean += len(sub(positions[v], centre));
  mean /= static_cast<float>(order.size());
  // With a mean radius of 10, vertices between 9.8 and 10.2 from the centre pass. One vertex
  // outside that band makes the chain a Loop.
  const bool round = std::all_of(order.begin(), order.end(), [&](std::uint32_t v) {
    return std::abs(len(sub(positions[v], centre)) - mean) <= ROUND * mean;
  });
  f.shape = round ? EdgeShape::Circle : EdgeShape::Loop;
  return f;
}

// Averages triangle centroids weighted by area; the weight is twice the area, and the factor
// cancels in the final division. Centroids at x = 0 and x = 4 with weights 2 and 6 give 24 / 8 =
// 3. On a curved face the point may lie off the surface.
std::optional<F3> PartGeo::face_centroid(std::uint32_t face) const {
  F3 sum{};
  float weight = 0.0f;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    if (faces[t] != face) continue;
    const F3 a = positions[triangles[t][0]], b = positions[triangles[t][1]], c = positions[triangles[t][2]];
    const float w = len(cross(sub(b, a), sub(c, a)));
    sum = add(sum, mul(add(add(a, b), c), w / 3.0f));
    weight += w;
  }
  if (!(weight > 0.0f)) return std::nullopt;
  return mul(sum, 1.0f / weight);
}

// The first feature that lists the part decides. With rollback at 2, parts of features 0 and 1
// stay and those of feature 2 onwards are rolled back. A part that no feature lists is never
// rolled back.
bool rolled_back(const model::Model& model, std::size_t part) {
  for (std::size_t i = 0; i < model.features.size(); ++i) {
    const auto& parts = model.features[i].parts;
    if (std::find(parts.begin(), parts.end(), part) != parts.end()) return i >= model.rollback;
  }
  return false;
}

// Depends on contents alone, so parts with identical meshes share one cached geometry.
std::uint64_t mesh_key(const Mesh3& mesh) {
  base::SipHash13 h;
  feed_mesh(h, mesh);
  return h.finish();
}

std::uint64_t key(const model::Model& model, bool with_planes) {
  base::SipHash13 h;
  h.u64(model.rollback);
  for (const model::Part& p : model.parts) {
    h.u8(p.shown ? 1 : 0);
    h.u64(p.mesh.positions.size());
    feed_mesh(h, p.mesh);
  }
  h.u8(with_planes ? 1 : 0);
  return h.finish();
}

// Returns the display geometry for a mesh, building it on a miss. The cache belongs to the thread
// and needs no lock. Callers share ownership, so geometry they hold outlives its removal from the
// cache.
std::shared_ptr<const PartGeo> geo(const Mesh3& mesh) {
  struct Cache {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const PartGeo>>> entries;
    bool busy = false;
  };
  thread_local Cache cache;
  if (cache.busy) base::panic("viewport geometry cache entered twice");
  cache.busy = true;
  // Clears the flag on each way out, including the early return on a hit and an exception from the
  // build. A flag left set would make the next call panic.
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{cache.busy};
  const std::uint64_t k = mesh_key(mesh);
  for (const auto& [key_of, g] : cache.entries)
    if (key_of == k) return g;
  auto made = std::make_shared<const PartGeo>(PartGeo::from_mesh(mesh));
  // Removes the oldest insertion; a hit does not move an entry back. With 16 entries held, the
  // next new mesh pushes out the first one.
  if (cache.entries.size() >= CACHE_SIZE) cache.entries.erase(cache.entries.begin());
  cache.entries.emplace_back(k, made);
  return made;
}

Scene Scene::build(const model::Model& model, bool with_planes) {
  Scene s;
  // One slot per model part, null for parts not drawn, so a slot index is also the part index used
  // in tags and edge owners.
  s.geos.resize(model.parts.size());
  for (std::size_t i = 0; i < model.parts.size(); ++i)
    if (model.parts[i].shown && !rolled_back(model, i)) s.geos[i] = geo(model.parts[i].mesh);
  bool any = false;
  // Starts inside out, so the first point sets both ends.
  Box box{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
           std::numeric_limits<float>::infinity()},
          {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
           -std::numeric_limits<float>::infinity()}};
  for (const auto& g : s.geos) {
    if (!g) continue;
    for (const F3& p : g->positions) {
      any = true;
      for (int k = 0; k < 3; ++k) box.min[k] = std::min(box.min[k], p[k]), box.max[k] = std::max(box.max[k], p[k]);
    }
  }
  if (!any) {
    // With no drawn points the model's own bounds are used, and if those have no size, a cube 120
    // mm across.
    const model::Box b = model.bounds();
    box = {b.min, b.max};
    if (b.min == b.max)
      box = {{-DEFAULT_HALF, -DEFAULT_HALF, -DEFAULT_HALF}, {DEFAULT_HALF, DEFAULT_HALF, DEFAULT_HALF}};
  }
  if (with_planes) s.planes = rects_about(box, MIN_HALF);

  std::vector<bsp::Poly<Tag>> polys;
  for (std::uint32_t i = 0; i < s.geos.size(); ++i) {
    const auto& g = s.geos[i];
    if (!g) continue;
    // Polygon index for each triangle, empty where the double-precision plane test rejected it.
    // Indices rather than pointers are kept because polys still grows.
    std::vector<std::optional<std::size_t>> poly_of(g->triangles.size());
    for (std::size_t t = 0; t < g->triangles.size(); ++t) {
      const auto& tri = g->triangles[t];
      const D3 a = d3(g->positions[tri[0]]), b = d3(g->positions[tri[1]]), c = d3(g->positions[tri[2]]);
      bool ok = false;
      const auto plane = plane_of(a, b, c, ok);
      if (!ok) continue;
      bsp::Poly<Tag> p;
      p.points = {a, b, c};
      p.attrs = {g->corner_normals[t][0], g->corner_normals[t][1], g->corner_normals[t][2]};
      p.normal = {plane[0], plane[1], plane[2]};
      p.d = plane[3];
      p.tag = {i, g->faces[t]};
      poly_of[t] = polys.size();
      polys.push_back(std::move(p));
    }
    for (const Edge& e : g->edges) {
      SceneEdge se;
      for (const std::uint32_t t : e.triangles) {
        se.faces.push_back(g->faces[t]);
        // Each triangle adds a face but only those with a polygon add a plane, so planes can be
        // shorter than faces.
        if (poly_of[t]) {
          const auto& p = polys[*poly_of[t]];
          se.planes.push_back({p.normal[0], p.normal[1], p.normal[2], p.d});
        }
      }
      se.id = e.id;
      se.owner = i;
      se.kind = e.kind;
      const auto index = static_cast<std::uint32_t>(s.edges.size());
      s.edges.push_back(std::move(se));
      // The edge is attached to each polygon beside it. Segments refer to edges by index, so
      // s.edges may only be appended to from here on.
      for (const std::uint32_t t : e.triangles)
        if (poly_of[t]) polys[*poly_of[t]].segments.push_back({d3(g->positions[e.a]), d3(g->positions[e.b]), index});
    }
  }
  for (const PlaneRect& r : s.planes) {
    const auto c = r.corners();
    const std::array<D3, 4> p{d3(c[0]), d3(c[1]), d3(c[2]), d3(c[3])};
    bool ok = false;
    const auto plane = plane_of(p[0], p[1], p[2], ok);
    if (!ok) continue;
    const RefPlane ref = r.kind;
    bsp::Poly<Tag> poly;
    poly.points = {p[0], p[1], p[2], p[3]};
    const F3 n{static_cast<float>(plane[0]), static_cast<float>(plane[1]), static_cast<float>(plane[2])};
    poly.attrs = {n, n, n, n};
    poly.normal = {plane[0], plane[1], plane[2]};
    poly.d = plane[3];
    poly.tag = {ref, 0};
    // Each side of the rectangle gets its own edge without an id, owned by the plane; the modulo
    // joins the last corner to the first.
    for (int k = 0; k < 4; ++k) {
      const auto index = static_cast<std::uint32_t>(s.edges.size());
      s.edges.push_back({{plane}, {0}, std::nullopt, ref, EdgeKind::Sharp});
      poly.segments.push_back({p[k], p[(k + 1) % 4], index});
    }
    polys.push_back(std::move(poly));
  }
  s.key = scene::key(model, !s.planes.empty());
  // The polygons are moved into the tree, so this must come after all triangles, rectangles and
  // segments have been added.
  s.tree = bsp::build(std::move(polys), s.polygon_count);
  s.bounds = {box.min[0], box.min[1], box.min[2], box.max[0], box.max[1], box.max[2]};
  s.scale = 1.0f;
  return s;
}

// Sets up only bounds, scale and planes, with no parts or tree. Scale is units per millimetre: if
// a unit were 25.4 mm it would be about 0.0394, and the default half size of 60 mm would become
// about 2.36 units. A given box is taken as already being in those units.
Scene Scene::framing(const std::optional<Box>& box, bool with_planes) {
  Scene s;
  s.scale = static_cast<float>(1.0 / ombric_part::feature::mm_per_unit(ombric_core::sketch_mode::LENGTH));
  const float h = DEFAULT_HALF * s.scale;
  const Box b = box.value_or(Box{{-h, -h, -h}, {h, h, h}});
  s.bounds = {b.min[0], b.min[1], b.min[2], b.max[0], b.max[1], b.max[2]};
  if (with_planes) s.planes = rects_about(b, MIN_HALF * s.scale);
  return s;
}

Box Scene::box() const { return {{bounds[0], bounds[1], bounds[2]}, {bounds[3], bounds[4], bounds[5]}}; }

// Grows the box to take in the plane rectangles. They pass through the origin, so for a part
// between z = 100 and 120 the Top rectangle pulls the lower z down to 0 or below.
Box Scene::reach() const {
  Box b = box();
  for (const PlaneRect& r : planes)
    for (const F3& c : r.corners())
      for (int k = 0; k < 3; ++k) b.min[k] = std::min(b.min[k], c[k]), b.max[k] = std::max(b.max[k], c[k]);
  return b;
}

}  // namespace tarnel_fe::viewport::scene
