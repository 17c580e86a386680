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
  if (ts.size() < 2 || points.size() != ts.size()) base::panic("edge sampling: fewer than two samples");
  EdgeSamples out;
  out.t.push_back(ts.front());
  out.p.push_back(points.front());
  Vec3 last = points.front();
  const Vec3 end = points.back();
  for (std::size_t i = 1; i + 1 < ts.size(); ++i) {
    const Vec3 p = points[i];
    if ((p - last).length() > tol::LINEAR && (p - end).length() > tol::LINEAR) {
      out.t.push_back(ts[i]);
      out.p.push_back(p);
      last = p;
    }
  }
  out.t.push_back(ts.back());
  out.p.push_back(points.back());
  return out;
}

namespace {

double orient(Vec2 p, Vec2 q, Vec2 r) { return (q - p).cross(r - p); }

struct Segment {
  Vec2 a, b;
  std::optional<Tag> tag;
};

bool boxes_overlap(const Segment& s, const Segment& t) {
  return std::fmin(s.a.x, s.b.x) <= std::fmax(t.a.x, t.b.x) && std::fmin(t.a.x, t.b.x) <= std::fmax(s.a.x, s.b.x) &&
         std::fmin(s.a.y, s.b.y) <= std::fmax(t.a.y, t.b.y) && std::fmin(t.a.y, t.b.y) <= std::fmax(s.a.y, s.b.y);
}

bool crosses(const Segment& s, const Segment& t) {
  if (!boxes_overlap(s, t)) return false;
  return orient(s.a, s.b, t.a) * orient(s.a, s.b, t.b) < 0 && orient(t.a, t.b, s.a) * orient(t.a, t.b, s.b) < 0;
}

}  // namespace

std::vector<Tag> crossing_tags(const std::vector<std::vector<BoundarySample>>& loops, bool reversed) {
  std::vector<Tag> orientation;
  std::vector<Segment> segs;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const auto& loop = loops[l];
    double twice = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const auto& s = loop[i];
      const auto& n = loop[(i + 1) % loop.size()];
      twice += s.uv.cross(n.uv);
      segs.push_back({s.uv, n.uv, s.tag});
    }
    double area = twice / 2;
    if (reversed) area = -area;
    const bool wrong = l == 0 ? !(area > 0) : area > 0;
    if (wrong)
      for (const auto& s : loop)
        if (s.tag) orientation.push_back(*s.tag);
  }

  std::vector<Tag> out;
  if (!segs.empty()) {
    double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
    for (const auto& s : segs)
      for (Vec2 p : {s.a, s.b}) {
        umin = std::fmin(umin, p.x), umax = std::fmax(umax, p.x);
        vmin = std::fmin(vmin, p.y), vmax = std::fmax(vmax, p.y);
      }
    const std::size_t g = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(segs.size())))));
    const double cu = std::max(umax - umin, tol::DIVISOR_FLOOR) / static_cast<double>(g);
    const double cv = std::max(vmax - vmin, tol::DIVISOR_FLOOR) / static_cast<double>(g);
    auto cell = [&](double x, double lo, double size) {
      return std::min(base::saturating_cast<std::size_t>(std::floor((x - lo) / size)), g - 1);
    };
    std::vector<std::vector<std::uint32_t>> cells(g * g);
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const auto& s = segs[i];
      const std::size_t i0 = cell(std::fmin(s.a.x, s.b.x), umin, cu), i1 = cell(std::fmax(s.a.x, s.b.x), umin, cu);
      const std::size_t j0 = cell(std::fmin(s.a.y, s.b.y), vmin, cv), j1 = cell(std::fmax(s.a.y, s.b.y), vmin, cv);
      for (std::size_t j = j0; j <= j1; ++j)
        for (std::size_t k = i0; k <= i1; ++k) cells[j * g + k].push_back(static_cast<std::uint32_t>(i));
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const auto& c : cells)
      for (std::size_t x = 0; x < c.size(); ++x)
        for (std::size_t y = x + 1; y < c.size(); ++y)
          if (crosses(segs[c[x]], segs[c[y]])) pairs.emplace_back(c[x], c[y]);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (const auto& [x, y] : pairs) {
      if (segs[x].tag) out.push_back(*segs[x].tag);
      if (segs[y].tag) out.push_back(*segs[y].tag);
    }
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
  for (Triangle t : face.triangles) {
    for (auto& k : t)
      if (k >= base) k += shift;
    mesh.triangles.push_back(t);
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
  for (const Triangle& t : face.triangles)
    if (!heights_surely_at_least(at(t[0]), at(t[1]), at(t[2]), 2 * tol)) return false;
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
      if (!d) continue;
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
