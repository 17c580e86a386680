// Solid meshing steps on plain lists: sample thinning, crossing detection and refinement, face appending
// and seam repair.
#include "cadkernel/tess/assemble.hpp"

#include <algorithm>
#include <cmath>

#include "base/convert.hpp"
#include "base/order.hpp"
#include "base/panic.hpp"
#include "cadkernel/tess.hpp"
#include "limits.hpp"
#include "cadkernel/tess/trimesh.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::tess::assemble {

using math::Vec2;
using math::Vec3;

EdgeSamples thin_samples(std::span<const double> ts, std::span<const Vec3> points) {
  EdgeSamples out{{ts.begin(), ts.end()}, {points.begin(), points.end()}};
  thin_in_place(out);
  return out;
}

void thin_in_place(EdgeSamples& samples) {
  auto& ts = samples.t;
  auto& points = samples.p;
  const std::size_t n = ts.size();
  if (n < 2 || points.size() != n) base::panic("edge sampling: fewer than two samples");
  std::size_t kept = 1;
  Vec3 last = points.front();
  const Vec3 end = points.back();
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const Vec3 p = points[i];
    if ((p - last).length() > tol::LINEAR && (p - end).length() > tol::LINEAR) {
      ts[kept] = ts[i];
      points[kept] = p;
      ++kept;
      last = p;
    }
  }
  ts[kept] = ts[n - 1];
  points[kept] = end;
  ts.resize(kept + 1);
  points.resize(kept + 1);
}

namespace {

double orient(Vec2 p, Vec2 q, Vec2 r) { return (q - p).cross(r - p); }

// A chord with its box (NaN coordinates left out where the other end has a number).
struct Segment {
  Vec2 a, b;
  Vec2 lo, hi;
  std::optional<Tag> tag;

  Segment(Vec2 from, Vec2 to, std::optional<Tag> t)
      : a(from),
        b(to),
        lo{math::min_num(from.x, to.x), math::min_num(from.y, to.y)},
        hi{math::max_num(from.x, to.x), math::max_num(from.y, to.y)},
        tag(t) {}
};

bool boxes_overlap(const Segment& s, const Segment& t) {
  return s.lo.x <= t.hi.x && t.lo.x <= s.hi.x && s.lo.y <= t.hi.y && t.lo.y <= s.hi.y;
}

bool crosses(const Segment& s, const Segment& t) {
  if (!boxes_overlap(s, t)) return false;
  return orient(s.a, s.b, t.a) * orient(s.a, s.b, t.b) < 0 && orient(t.a, t.b, s.a) * orient(t.a, t.b, s.b) < 0;
}

// Up to this many chords the crossing test tries every pair rather than a grid.
constexpr std::size_t CROSSING_PAIRS_FROM = 32;

// The cells a segment's box covers: columns i0..i1, rows j0..j1.
struct CellSpan {
  std::uint32_t i0, i1, j0, j1;
};

// Buffers of one crossing test, kept per thread.
struct CrossingScratch {
  std::vector<Segment> segs;
  std::vector<CellSpan> spans;
  std::vector<std::uint32_t> starts;  // per cell, the first of its entries in items (one more at the end)
  std::vector<std::uint32_t> items;   // segment indices, cell by cell, ascending in each cell
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
};

}  // namespace

std::vector<Tag> crossing_tags(const std::vector<std::vector<BoundarySample>>& loops, bool reversed) {
  thread_local CrossingScratch scratch;
  std::vector<Tag> orientation;
  auto& segs = scratch.segs;
  segs.clear();
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const auto& loop = loops[l];
    double twice = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const auto& s = loop[i];
      const auto& n = loop[i + 1 < loop.size() ? i + 1 : 0];
      twice += s.uv.cross(n.uv);
      segs.emplace_back(s.uv, n.uv, s.tag);
    }
    double area = twice / 2;
    if (reversed) area = -area;
    const bool wrong = l == 0 ? !(area > 0) : area > 0;
    if (wrong)
      for (const auto& s : loop)
        if (s.tag) orientation.push_back(*s.tag);
  }

  std::vector<Tag> out;
  auto& pairs = scratch.pairs;
  pairs.clear();
  if (segs.size() <= CROSSING_PAIRS_FROM) {
    // Few chords: every pair, in order. The grid below finds the same pairs: crossing chords' boxes overlap.
    for (std::size_t x = 0; x < segs.size(); ++x)
      for (std::size_t y = x + 1; y < segs.size(); ++y)
        if (crosses(segs[x], segs[y]))
          pairs.emplace_back(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  } else {
    using math::max_num, math::min_num;
    if (segs.size() > 0xffffffffu) base::panic("crossing test: more than 2^32 segments");
    double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
    // Any cells that grow with the coordinates find every pair of overlapping boxes, so the order of these
    // minima (which only a zero's sign could tell) does not matter.
    for (const auto& s : segs) {
      umin = min_num(umin, s.lo.x), umax = max_num(umax, s.hi.x);
      vmin = min_num(vmin, s.lo.y), vmax = max_num(vmax, s.hi.y);
    }
    const std::size_t g = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(segs.size())))));
    const double cu = std::max(umax - umin, tol::DIVISOR_FLOOR) / static_cast<double>(g);
    const double cv = std::max(vmax - vmin, tol::DIVISOR_FLOOR) / static_cast<double>(g);
    // x is never below lo, so the quotient is at least zero (or NaN) and truncation floors it.
    auto cell = [&](double x, double lo, double size) {
      return static_cast<std::uint32_t>(std::min(base::saturating_cast<std::size_t>((x - lo) / size), g - 1));
    };
    // Cells as one list: counted, then filled in segment order.
    auto& spans = scratch.spans;
    auto& starts = scratch.starts;
    auto& items = scratch.items;
    spans.resize(segs.size());
    starts.assign(g * g + 1, 0);
    std::size_t entries = 0;
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const auto& s = segs[i];
      CellSpan& c = spans[i];
      c = {cell(s.lo.x, umin, cu), cell(s.hi.x, umin, cu), cell(s.lo.y, vmin, cv), cell(s.hi.y, vmin, cv)};
      for (std::size_t j = c.j0; j <= c.j1; ++j)
        for (std::size_t k = c.i0; k <= c.i1; ++k) ++starts[j * g + k + 1];
      entries += std::size_t{c.j1 - c.j0 + 1} * (c.i1 - c.i0 + 1);
    }
    if (entries > 0xffffffffu) base::panic("crossing test: more than 2^32 cell entries");
    for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
    items.resize(entries);
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const CellSpan& c = spans[i];
      for (std::size_t j = c.j0; j <= c.j1; ++j)
        for (std::size_t k = c.i0; k <= c.i1; ++k) items[starts[j * g + k]++] = static_cast<std::uint32_t>(i);
    }
    // The fill moved every start to the next cell's: cell k's entries now begin at starts[k - 1].
    for (std::size_t j = 0; j < g; ++j)
      for (std::size_t k = 0; k < g; ++k) {
        const std::size_t at = j * g + k;
        const std::uint32_t begin = at == 0 ? 0 : starts[at - 1], end = starts[at];
        for (std::uint32_t x = begin; x < end; ++x) {
          const std::uint32_t sx = items[x];
          const CellSpan& cx = spans[sx];
          for (std::uint32_t y = x + 1; y < end; ++y) {
            const std::uint32_t sy = items[y];
            const CellSpan& cy = spans[sy];
            // A pair is tested in the first cell the two share only.
            if (std::max(cx.i0, cy.i0) != k || std::max(cx.j0, cy.j0) != j) continue;
            if (crosses(segs[sx], segs[sy])) pairs.emplace_back(sx, sy);
          }
        }
      }
    std::sort(pairs.begin(), pairs.end());
  }
  for (const auto& [x, y] : pairs) {
    if (segs[x].tag) out.push_back(*segs[x].tag);
    if (segs[y].tag) out.push_back(*segs[y].tag);
  }
  out.insert(out.end(), orientation.begin(), orientation.end());
  return out;
}

std::size_t halve_segments(std::vector<EdgeSamples>& edges, std::vector<Tag> tags,
                           const std::function<Vec3(std::size_t, double)>& eval) {
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a > b; });
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  for (const auto& [e, s] : tags) {
    auto& samples = edges.at(e);
    if (s + 1 >= samples.t.size()) base::panic("edge sampling: segment index out of range");
    const double t = (samples.t[s] + samples.t[s + 1]) * 0.5;
    samples.t.insert(samples.t.begin() + static_cast<std::ptrdiff_t>(s + 1), t);
    samples.p.insert(samples.p.begin() + static_cast<std::ptrdiff_t>(s + 1), eval(e, t));
  }
  return tags.size();
}

void append_face(Mesh& mesh, const FaceMesh& face, std::uint32_t face_index, std::size_t base) {
  const std::size_t n = mesh.positions.size();
  if (n + face.positions.size() > 0xffffffffull) base::panic("mesh: more than 2^32 positions");
  const auto shift = static_cast<std::uint32_t>(n - base);
  const std::size_t first = mesh.triangles.size();
  mesh.triangles.insert(mesh.triangles.end(), face.triangles.begin(), face.triangles.end());
  // Indices from base on are the face's own: moved past the positions already there. (No index reaches a base
  // beyond 32 bits.)
  if (base <= 0xffffffffull && shift != 0) {
    const auto from = static_cast<std::uint32_t>(base);
    for (Triangle& t : std::span(mesh.triangles).subspan(first))
      for (std::uint32_t& k : t) k += k >= from ? shift : 0;
  }
  mesh.normals.insert(mesh.normals.end(), face.normals.begin(), face.normals.end());
  mesh.face_of.insert(mesh.face_of.end(), face.triangles.size(), face_index);
  mesh.positions.insert(mesh.positions.end(), face.positions.begin(), face.positions.end());
}

std::pair<int, double> smallest_height(Vec3 a, Vec3 b, Vec3 c) {
  const double twice = (b - a).cross(c - a).length();
  const double h[3] = {twice / std::max((c - b).length(), tol::DIVISOR_FLOOR),
                       twice / std::max((a - c).length(), tol::DIVISOR_FLOOR),
                       twice / std::max((b - a).length(), tol::DIVISOR_FLOOR)};
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (base::total_less(h[i], h[k])) k = i;
  return {k, h[k]};
}

namespace {

std::pair<int, double> smallest_height_of(const Mesh& m, const Triangle& t) {
  return smallest_height(m.positions[t[0]], m.positions[t[1]], m.positions[t[2]]);
}

bool thick(const Mesh& m, const Triangle& t, double tol) {
  return heights_surely_at_least(m.positions[t[0]], m.positions[t[1]], m.positions[t[2]], tol);
}

int corner_of(const Triangle& t, std::uint32_t v) {
  for (int i = 0; i < 3; ++i)
    if (t[i] == v) return i;
  base::panic("mesh: corner not in triangle");
}

void enter(trimesh::SideMap& map, const Triangle& t, std::size_t i) {
  map.put(t[0], t[1], i);
  map.put(t[1], t[2], i);
  map.put(t[2], t[0], i);
}

void drop(trimesh::SideMap& map, const Triangle& t) {
  map.erase(t[0], t[1]);
  map.erase(t[1], t[2]);
  map.erase(t[2], t[0]);
}

}  // namespace

bool clear_of_slivers(const FaceMesh& face, std::span<const Vec3> shared, double tol) {
  const std::size_t base = shared.size();
  auto at = [&](std::uint32_t k) { return k < base ? shared[k] : face.positions[k - base]; };
  for (const Triangle& t : face.triangles) {
    // A side with one of the face's own points has this face on both sides: only a triangle with two shared
    // corners can lie on a seam.
    if (int{t[0] < base} + int{t[1] < base} + int{t[2] < base} < 2) continue;
    if (!heights_surely_at_least(at(t[0]), at(t[1]), at(t[2]), 2 * tol)) return false;
  }
  return true;
}

void repair_seams(Mesh& mesh, double tol) {
  const std::pair<std::size_t, std::size_t> all{0, mesh.triangles.size()};
  repair_seams(mesh, tol, {&all, 1});
}

void repair_seams(Mesh& mesh, double tol, std::span<const std::pair<std::size_t, std::size_t>> suspects) {
  auto any = [&] {
    for (const auto& [begin, end] : suspects)
      for (std::size_t i = begin; i < std::min(end, mesh.triangles.size()); ++i) {
        const Triangle& t = mesh.triangles[i];
        if (!thick(mesh, t, tol) && smallest_height_of(mesh, t).second < tol) return true;
      }
    return false;
  };
  if (!any()) return;
  trimesh::SideMap map;
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) enter(map, mesh.triangles[i], i);
  for (int pass = 0; pass < limits::SEAM_PASSES; ++pass) {
    bool changed = false;
    for (std::size_t ti = 0; ti < mesh.triangles.size(); ++ti) {
      const Triangle t = mesh.triangles[ti];
      if (thick(mesh, t, tol)) continue;
      const auto [k, h] = smallest_height_of(mesh, t);
      if (!(h < tol)) continue;
      const std::uint32_t a = t[k], v = t[(k + 1) % 3], w = t[(k + 2) % 3];
      const auto ni = map.get(w, v);
      if (!ni || mesh.face_of[*ni] == mesh.face_of[ti]) continue;
      const Triangle nt = mesh.triangles[*ni];
      std::optional<std::uint32_t> d;
      for (auto c : nt)
        if (c != v && c != w) {
          d = c;
          break;
        }
      // A side a-d already in the mesh would be taken twice by the flip.
      if (!d || *d == a || map.contains(a, *d) || map.contains(*d, a)) continue;
      const Triangle t1{a, v, *d}, t2{*d, w, a};
      if (!(smallest_height_of(mesh, t1).second > h && smallest_height_of(mesh, t2).second > h)) continue;
      const Vec3 pa = mesh.positions[a], pv = mesh.positions[v], pw = mesh.positions[w];
      const CornerNormals nn = mesh.normals[*ni];
      const Vec3 nv = nn[corner_of(nt, v)], nw = nn[corner_of(nt, w)], nd = nn[corner_of(nt, *d)];
      const double r = std::clamp((pa - pv).dot(pw - pv) / std::max((pw - pv).dot(pw - pv), tol::DIVISOR_FLOOR), 0.0, 1.0);
      Vec3 n = (1 - r) * nv + r * nw;
      const double len = n.length();
      n = len > tol::DIVISOR_FLOOR ? n / len : nv;
      drop(map, t);
      drop(map, nt);
      mesh.triangles[ti] = t1;
      mesh.normals[ti] = {n, nv, nd};
      mesh.triangles[*ni] = t2;
      mesh.normals[*ni] = {nd, nw, n};
      mesh.face_of[ti] = mesh.face_of[*ni];
      enter(map, t1, ti);
      enter(map, t2, *ni);
      changed = true;
    }
    if (!changed) break;
  }
}

}  // namespace cadkernel::tess::assemble
