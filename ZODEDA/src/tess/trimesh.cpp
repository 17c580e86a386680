// Planar triangle mesh editing: the side map, splits and Delaunay legalization.
#include "cadkernel/tess/trimesh.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "base/panic.hpp"
#include "limits.hpp"

namespace cadkernel::tess::trimesh {

using math::Vec2;

namespace {

// Storage of side maps that are gone, kept for the next ones grown on the same thread: a mesh's maps grow
// through the same sizes, and fresh memory costs a page fault per page. Two sets, since a growth needs the new
// storage while the old is still read; none above SPARE_SLOTS slots.
constexpr std::size_t SPARE_SLOTS = std::size_t{1} << 18;
struct Storage {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> tris;
};
thread_local std::array<Storage, 2> spare;

// Keeps s in place of the smaller spare set when it is larger.
void give_back(Storage&& s) {
  if (s.keys.capacity() > SPARE_SLOTS || s.tris.capacity() != s.keys.capacity()) return;
  Storage& low = spare[0].keys.capacity() <= spare[1].keys.capacity() ? spare[0] : spare[1];
  if (s.keys.capacity() > low.keys.capacity()) low = std::move(s);
}

// Storage for n slots: the smallest spare set that holds them, else new.
Storage take(std::size_t n) {
  Storage* best = nullptr;
  for (Storage& s : spare)
    if (s.keys.capacity() >= n && (!best || s.keys.capacity() < best->keys.capacity())) best = &s;
  Storage out;
  if (best) out = std::move(*best), *best = Storage{};
  out.keys.assign(n, ~std::uint64_t{0});
  // A value is read only beside its key: old values may stay.
  out.tris.resize(n);
  return out;
}

}  // namespace

SideMap::~SideMap() { give_back(Storage{std::move(keys_), std::move(tris_)}); }

void SideMap::index_out_of_range() { base::panic("triangle mesh: point index out of range"); }

void SideMap::triangle_out_of_range() { base::panic("triangle mesh: triangle index out of range"); }

void SideMap::reserve(std::size_t n) {
  if (n * 2 <= keys_.size()) return;
  rehash(std::max<std::size_t>(16, std::bit_ceil(n * 2)));
}

void SideMap::rehash(std::size_t slots) {
  Storage fresh = take(slots);
  std::vector<std::uint64_t> keys = std::move(fresh.keys);
  std::vector<std::uint32_t> tris = std::move(fresh.tris);
  keys.swap(keys_);
  tris.swap(tris_);
  shift_ = static_cast<unsigned>(64 - std::countr_zero(keys_.size()));
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] != EMPTY) {
      const std::size_t j = find(keys[i]);
      keys_[j] = keys[i];
      tris_[j] = tris[i];
    }
  give_back(Storage{std::move(keys), std::move(tris)});
}

void SideMap::erase(std::size_t a, std::size_t b) {
  if (keys_.empty()) return;
  const std::size_t i = find(pack(a, b));
  if (keys_[i] != EMPTY) erase_slot(i);
}

void SideMap::erase_slot(std::size_t i) {
  // Backward shift keeps every probe chain unbroken without tombstones.
  const std::size_t mask = keys_.size() - 1;
  std::size_t j = i;
  for (;;) {
    j = (j + 1) & mask;
    if (keys_[j] == EMPTY) break;
    const std::size_t h = home(keys_[j]);
    const bool movable = (j > i) ? (h <= i || h > j) : (h <= i && h > j);
    if (movable) {
      keys_[i] = keys_[j];
      tris_[i] = tris_[j];
      i = j;
    }
  }
  keys_[i] = EMPTY;
  --count_;
}

std::vector<Side> SideMap::keys() const {
  std::vector<Side> out;
  out.reserve(count_);
  for (const std::uint64_t k : keys_)
    if (k != EMPTY) out.emplace_back(static_cast<std::size_t>(k >> 32), static_cast<std::size_t>(k & MAX_INDEX));
  return out;
}

TriMesh::TriMesh(std::vector<Vec2> pts, std::span<const std::size_t> corners) : points(std::move(pts)) {
  if (corners.size() % 3 != 0) base::panic("triangle mesh: corner list is not made of whole triples");
  tris.reserve(corners.size() / 3);
  for (std::size_t i = 0; i < corners.size(); i += 3) {
    tris.push_back({corners[i], corners[i + 1], corners[i + 2]});
    index(tris.size() - 1);
  }
}

void TriMesh::index(std::size_t t) {
  const Tri& p = tris.at(t);
  const std::size_t n = points.size();
  if (p[0] >= n || p[1] >= n || p[2] >= n) base::panic("triangle mesh: corner index out of range");
  for (int k = 0; k < 3; ++k) {
    const std::size_t a = p[k], b = p[k == 2 ? 0 : k + 1];
    if (edges.put(a, b, t) && entered) entered->emplace_back(std::min(a, b), std::max(a, b));
  }
}

void TriMesh::set(std::size_t t, Tri corners) {
  const Tri old = tris.at(t);
  // A side the new corners keep would be entered again for t at once: it stays.
  auto kept = [&](std::size_t a, std::size_t b) {
    for (int k = 0; k < 3; ++k)
      if (corners[k] == a && corners[k == 2 ? 0 : k + 1] == b) return true;
    return false;
  };
  for (int k = 0; k < 3; ++k) {
    const std::size_t a = old[k], b = old[k == 2 ? 0 : k + 1];
    if (!kept(a, b)) edges.erase_if_names(a, b, t);
  }
  tris[t] = corners;
  index(t);
}

void TriMesh::flip(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
  // The side map ends as after set(t1, {c, a, d}) then set(t2, {d, b, c}), given that the map names t1 for a -> b
  // and t2 for b -> a: the shared side goes, the outer sides are named again and the new diagonal enters.
  const std::size_t n = points.size();
  if (c >= n || d >= n) base::panic("triangle mesh: corner index out of range");
  edges.erase_if_names(a, b, t1);
  edges.erase_if_names(b, a, t2);
  tris[t1] = {c, a, d};
  tris[t2] = {d, b, c};
  enter(c, a, t1);
  enter(a, d, t1);
  enter(d, c, t1);
  enter(d, b, t2);
  enter(b, c, t2);
  enter(c, d, t2);
}

void TriMesh::no_third(std::size_t t) {
  base::panic("triangle mesh: triangle " + std::to_string(t) + " has no third corner");
}

void TriMesh::split_edge_at(std::size_t a, std::size_t b, double u, double v) {
  const auto t1 = tri_of(a, b);
  const auto t2 = tri_of(b, a);
  if (!t1 || !t2) base::panic("triangle mesh: split of a side that is not interior");
  const std::size_t c = third(*t1, a, b);
  const std::size_t d = third(*t2, a, b);
  const std::size_t m = points.size();
  points.push_back({u, v});
  // The side map ends as after set(*t1, {a, m, c}), set(*t2, {b, m, d}) and the two new triangles indexed: the
  // split side goes, and the outer sides b -> c and a -> d, which set would drop and the new triangles enter
  // again, are named anew in place (they were interior or not before, as after).
  const std::size_t t3 = tris.size(), t4 = t3 + 1;
  tris[*t1] = {a, m, c};
  tris[*t2] = {b, m, d};
  tris.push_back({m, b, c});
  tris.push_back({m, a, d});
  edges.erase_if_names(a, b, *t1);
  edges.erase_if_names(b, a, *t2);
  enter(a, m, *t1), enter(m, c, *t1), enter(c, a, *t1);
  enter(b, m, *t2), enter(m, d, *t2), enter(d, b, *t2);
  enter(m, b, t3), enter(b, c, t3), enter(c, m, t3);
  enter(m, a, t4), enter(a, d, t4), enter(d, m, t4);
  scratch.clear();
  scratch.emplace_back(b, c), scratch.emplace_back(c, a), scratch.emplace_back(a, d), scratch.emplace_back(d, b);
  legalize(scratch);
}

void TriMesh::split_triangle_at(std::size_t t, double u, double v) {
  const auto [a, b, c] = tris.at(t);
  const std::size_t n = points.size();
  points.push_back({u, v});
  // As set(t, {a, b, n}) and the two new triangles indexed, with b -> c and c -> a named anew in place.
  const std::size_t t1 = tris.size(), t2 = t1 + 1;
  tris[t] = {a, b, n};
  tris.push_back({b, c, n});
  tris.push_back({c, a, n});
  enter(a, b, t), enter(b, n, t), enter(n, a, t);
  enter(b, c, t1), enter(c, n, t1), enter(n, b, t1);
  enter(c, a, t2), enter(a, n, t2), enter(n, c, t2);
  scratch.clear();
  scratch.emplace_back(a, b), scratch.emplace_back(b, c), scratch.emplace_back(c, a);
  legalize(scratch);
}

namespace {

double sq(double x) { return x * x; }

// D strictly inside the circle through A, B, C, relative to the size of the four points.
bool in_circle(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  const Vec2 ad = a - d, bd = b - d, cd = c - d;
  const double la = ad.dot(ad), lb = bd.dot(bd), lc = cd.dot(cd);
  const double det = la * bd.cross(cd) + lb * cd.cross(ad) + lc * ad.cross(bd);
  const double w2 = std::max({la, lb, lc});
  return det > limits::INCIRCLE * (w2 * w2);
}

}  // namespace

void TriMesh::legalize(std::vector<Side>& sides) {
  std::size_t budget = std::max(points.size(), limits::FLIP_MIN_POINTS) * limits::FLIPS_PER_POINT;
  while (!sides.empty() && !edges.empty()) {
    const auto [a, b] = sides.back();
    sides.pop_back();
    const auto t1 = tri_of(a, b);
    if (!t1) continue;
    const auto t2 = tri_of(b, a);
    if (!t2) continue;
    const std::size_t c = third(*t1, a, b);
    const std::size_t d = third(*t2, a, b);
    const Vec2 pa = points[a], pb = points[b], pc = points[c], pd = points[d];
    if (!in_circle(pa, pb, pc, pd)) continue;
    const bool convex =
        (pa - pc).cross(pd - pc) > limits::CONVEX * sq(std::max((pc - pa).length(), (pa - pd).length())) &&
        (pb - pd).cross(pc - pd) > limits::CONVEX * sq(std::max((pd - pb).length(), (pb - pc).length()));
    if (!convex) continue;
    if (accept_flip && !accept_flip(flip_context, tris[*t1], tris[*t2], {c, a, d}, {d, b, c})) continue;
    if (budget == 0) break;
    flip(*t1, *t2, a, b, c, d);
    sides.insert(sides.end(), {{c, a}, {a, d}, {d, b}, {b, c}});
    --budget;
  }
  sides.clear();
}

std::vector<Side> TriMesh::interior_edges() const {
  // Keys are unique, so an unordered pair that occurs twice has both directions. The pairs are bucketed by
  // their smaller end (a counting sort) and each small bucket is sorted by the larger end.
  std::size_t top = 0;
  edges.each_key([&](std::size_t a, std::size_t b) { top = std::max(top, std::min(a, b) + 1); });
  std::vector<std::uint32_t> start(top + 1, 0);
  edges.each_key([&](std::size_t a, std::size_t b) { ++start[std::min(a, b) + 1]; });
  for (std::size_t i = 0; i < top; ++i) start[i + 1] += start[i];
  std::vector<std::uint32_t> hi(edges.size());
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    edges.each_key([&](std::size_t a, std::size_t b) { hi[fill[std::min(a, b)]++] = static_cast<std::uint32_t>(std::max(a, b)); });
  }
  std::vector<Side> out;
  out.reserve(edges.size() / 2);
  for (std::size_t lo = 0; lo < top; ++lo) {
    const auto first = hi.begin() + start[lo], last = hi.begin() + start[lo + 1];
    std::sort(first, last);
    for (auto it = first; it != last && it + 1 != last; ++it)
      if (*it == *(it + 1)) {
        out.emplace_back(lo, *it);
        ++it;
      }
  }
  return out;
}

std::pair<std::size_t, std::size_t> TriMesh::defects() const {
  std::vector<Side> all;
  all.reserve(tris.size() * 3);
  std::size_t flat = 0;
  for (const Tri& p : tris) {
    all.emplace_back(p[0], p[1]);
    all.emplace_back(p[1], p[2]);
    all.emplace_back(p[2], p[0]);
    const double area = (points[p[1]] - points[p[0]]).cross(points[p[2]] - points[p[0]]);
    if (area <= 0) ++flat;
  }
  std::sort(all.begin(), all.end());
  const std::size_t distinct = static_cast<std::size_t>(std::unique(all.begin(), all.end()) - all.begin());
  return {all.size() - distinct, flat};
}

}  // namespace cadkernel::tess::trimesh
