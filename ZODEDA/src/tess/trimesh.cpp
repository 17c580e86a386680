// Planar triangle mesh editing: neighbour links or the side map, splits and Delaunay legalization.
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

void sort_sides(std::vector<SideAt>& in, std::size_t points, std::vector<SideAt>& out, std::vector<std::uint32_t>& start) {
  if (in.size() < points) {
    // Few sides for the points: a comparison sort costs less than two passes over every point.
    out.assign(in.begin(), in.end());
    std::sort(out.begin(), out.end(), [](const SideAt& x, const SideAt& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
    out.erase(std::unique(out.begin(), out.end(), [](const SideAt& x, const SideAt& y) { return x.a == y.a && x.b == y.b; }),
              out.end());
    return;
  }
  auto by = [&](const std::vector<SideAt>& from, std::vector<SideAt>& to, auto end) {
    start.assign(points + 1, 0);
    for (const SideAt& e : from) ++start[end(e) + 1];
    for (std::size_t i = 0; i < points; ++i) start[i + 1] += start[i];
    to.resize(from.size());
    for (const SideAt& e : from) to[start[end(e)]++] = e;
  };
  by(in, out, [](const SideAt& e) { return e.b; });
  by(out, in, [](const SideAt& e) { return e.a; });
  out.clear();
  for (const SideAt& e : in)
    if (out.empty() || out.back().a != e.a || out.back().b != e.b) out.push_back(e);
}

TriMesh::TriMesh(std::vector<Vec2> pts, std::span<const std::size_t> corners, bool linked) : points(std::move(pts)) {
  if (corners.size() % 3 != 0) base::panic("triangle mesh: corner list is not made of whole triples");
  tris.reserve(corners.size() / 3);
  edges_.reserve(corners.size());
  bool unique = true;
  for (std::size_t i = 0; i < corners.size(); i += 3) {
    tris.push_back({corners[i], corners[i + 1], corners[i + 2]});
    unique = index(tris.size() - 1) && unique;
  }
  if (linked && unique) link();
}

bool TriMesh::index(std::size_t t) {
  const Tri& p = tris.at(t);
  const std::size_t n = points.size();
  if (p[0] >= n || p[1] >= n || p[2] >= n) base::panic("triangle mesh: corner index out of range");
  bool fresh = true;
  for (int k = 0; k < 3; ++k) {
    const std::size_t a = p[k], b = p[next(k)];
    if (edges_.put(a, b, t)) {
      if (entered) list_new(a, b, t);
    } else {
      fresh = false;
    }
  }
  return fresh;
}

void TriMesh::broken_links() { base::panic("triangle mesh: broken neighbour links"); }

void TriMesh::check_counts() const {
  if (points.size() >= NONE || tris.size() >= NONE) base::panic("triangle mesh: too many points or triangles");
}

void TriMesh::link() {
  check_counts();
  for (const Tri& p : tris)
    if (p[0] == p[1] || p[1] == p[2] || p[2] == p[0]) return;
  nbr_.assign(3 * tris.size(), NONE);
  star_.assign(points.size(), NONE);
  std::vector<std::uint32_t> degree(points.size(), 0);
  for (std::size_t t = 0; t < tris.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      const std::size_t a = tris[t][k];
      if (const auto n = edges_.get(tris[t][next(k)], a)) nbr_[3 * t + k] = static_cast<std::uint32_t>(*n);
      if (star_[a] == NONE) star_[a] = static_cast<std::uint32_t>(t);
      ++degree[a];
    }
  linked_ = true;
  for (std::size_t p = 0; p < points.size(); ++p)
    if (degree[p] > 0 && fan_size(p) != degree[p]) {
      linked_ = false;
      nbr_.clear(), star_.clear();
      return;
    }
  SideMap gone = std::move(edges_);
  edges_ = SideMap();
}

void TriMesh::to_map() {
  // With no directed side repeated the map holds exactly the sides of the triangles.
  linked_ = false;
  nbr_.clear(), star_.clear();
  edges_.reserve(3 * tris.size());
  for (std::size_t t = 0; t < tris.size(); ++t)
    for (int k = 0; k < 3; ++k) edges_.put(tris[t][k], tris[t][next(k)], t);
}

namespace {

int corner_of(const Tri& p, std::size_t a) { return p[0] == a ? 0 : p[1] == a ? 1 : 2; }

}  // namespace

template <class F>
std::uint32_t TriMesh::around(std::size_t a, F&& stop) const {
  // Each triangle has one side leaving a and one entering it, and a link pairs a leaving side with an entering
  // one: the walk forward across the leaving sides either comes back to its start or ends at the boundary; then
  // it goes backward from the start.
  const std::uint32_t s = star_[a];
  if (s == NONE) return NONE;
  std::uint32_t t = s;
  for (std::size_t steps = 0;; ++steps) {
    if (stop(t)) return t;
    const std::uint32_t n = nbr_[3 * t + corner_of(tris[t], a)];
    if (n == s) return NONE;
    if (n == NONE) break;
    if (steps > tris.size()) broken_links();
    t = n;
  }
  t = s;
  for (std::size_t steps = 0;; ++steps) {
    const std::uint32_t n = nbr_[3 * t + prev(corner_of(tris[t], a))];
    if (n == NONE) return NONE;
    if (steps > tris.size()) broken_links();
    t = n;
    if (stop(t)) return t;
  }
}

std::uint32_t TriMesh::side_near(std::size_t a, std::size_t b, std::size_t hint) const {
  if (hint < tris.size())
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t n = nbr_[3 * hint + k];
      if (n == NONE) continue;
      const std::uint32_t s = held(n, a, b);
      if (s != NONE) return s;
    }
  if (a >= star_.size()) return NONE;
  const std::uint32_t t = around(a, [&](std::uint32_t x) { return tris[x][next(corner_of(tris[x], a))] == b; });
  if (t == NONE) return NONE;
  return 3 * t + static_cast<std::uint32_t>(corner_of(tris[t], a));
}

bool TriMesh::joined(std::size_t a, std::size_t b) const {
  return around(a, [&](std::uint32_t t) { return tris[t][0] == b || tris[t][1] == b || tris[t][2] == b; }) != NONE;
}

std::size_t TriMesh::fan_size(std::size_t a) const {
  std::size_t count = 0;
  around(a, [&](std::uint32_t) { return ++count, false; });
  return count;
}

void TriMesh::relink(std::uint32_t n, std::size_t x, std::size_t y, std::uint32_t t) {
  if (n == NONE) return;
  const Tri& p = tris[n];
  for (int k = 0; k < 3; ++k)
    if (p[k] == x && p[next(k)] == y) {
      nbr_[3 * n + k] = t;
      return;
    }
  broken_links();
}

std::optional<std::pair<std::size_t, std::size_t>> TriMesh::both_away(std::size_t a, std::size_t b, std::size_t hint) const {
  if (!linked_) {
    const auto ab = edges_.get(a, b);
    if (!ab) return std::nullopt;
    const auto ba = edges_.get(b, a);
    if (!ba) return std::nullopt;
    return std::pair{*ab, *ba};
  }
  const std::uint32_t s = side_near(a, b, hint);
  if (s == NONE || nbr_[s] == NONE) return std::nullopt;
  return std::pair{std::size_t{s / 3}, std::size_t{nbr_[s]}};
}

void TriMesh::set(std::size_t t, Tri corners) {
  if (linked_) to_map();
  const Tri old = tris.at(t);
  // A side the new corners keep would be entered again for t at once: it stays.
  auto kept = [&](std::size_t a, std::size_t b) {
    for (int k = 0; k < 3; ++k)
      if (corners[k] == a && corners[next(k)] == b) return true;
    return false;
  };
  for (int k = 0; k < 3; ++k) {
    const std::size_t a = old[k], b = old[next(k)];
    if (!kept(a, b)) edges_.erase_if_names(a, b, t);
  }
  tris[t] = corners;
  touch(t);
  index(t);
}

void TriMesh::flip_pair(std::size_t t, std::size_t n, Tri at_t, Tri at_n) {
  if (linked_) {
    // at_t = (a, x, d) and at_n = (d, y, a): the flip of x-y, a and d opposite it, unless some triangle already
    // joins a and d.
    const std::size_t a = at_t[0], x = at_t[1], d = at_t[2], y = at_n[1];
    const std::uint32_t s = side_index(x, y, t);
    if (s != NONE && s / 3 == t && nbr_[s] == n && at_n[0] == d && at_n[2] == a && third(t, x, y) == a &&
        third(n, x, y) == d && a != d && d < points.size() && !joined(a, d))
      return flip_linked(t, n, x, y, a, d);
  }
  set(t, at_t);
  set(n, at_n);
}

void TriMesh::flip_in_map(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
  // The side map ends as after set(t1, {c, a, d}) then set(t2, {d, b, c}), given that the map names t1 for a -> b
  // and t2 for b -> a: the shared side goes, the outer sides are named again and the new diagonal enters.
  edges_.erase_if_names(a, b, t1);
  edges_.erase_if_names(b, a, t2);
  tris[t1] = {c, a, d};
  tris[t2] = {d, b, c};
  touch(t1), touch(t2);
  enter(c, a, t1);
  enter(a, d, t1);
  enter(d, c, t1);
  enter(d, b, t2);
  enter(b, c, t2);
  enter(c, d, t2);
}

void TriMesh::flip(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
  const std::size_t n = points.size();
  if (c >= n || d >= n) base::panic("triangle mesh: corner index out of range");
  // A diagonal that some triangle already has would repeat its directed sides.
  if (linked_ && (c == d || joined(c, d))) to_map();
  if (linked_)
    flip_linked(t1, t2, a, b, c, d);
  else
    flip_in_map(t1, t2, a, b, c, d);
}

void TriMesh::flip_linked(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
  const Tri& p = tris[t1];
  const Tri& q = tris[t2];
  const int i = corner_of(p, a), j = corner_of(q, b);
  // t1 holds a -> b, b -> c, c -> a from i; t2 holds b -> a, a -> d, d -> b from j.
  const std::uint32_t n_bc = nbr_[3 * t1 + next(i)], n_ca = nbr_[3 * t1 + prev(i)];
  const std::uint32_t n_ad = nbr_[3 * t2 + next(j)], n_db = nbr_[3 * t2 + prev(j)];
  const auto u1 = static_cast<std::uint32_t>(t1), u2 = static_cast<std::uint32_t>(t2);
  tris[t1] = {c, a, d};
  tris[t2] = {d, b, c};
  touch(t1), touch(t2);
  nbr_[3 * t1] = n_ca, nbr_[3 * t1 + 1] = n_ad, nbr_[3 * t1 + 2] = u2;
  nbr_[3 * t2] = n_db, nbr_[3 * t2 + 1] = n_bc, nbr_[3 * t2 + 2] = u1;
  relink(n_ad, d, a, u1);
  relink(n_bc, c, b, u2);
  star_[a] = u1;
  star_[b] = u2;
  list_new(c, d, t1);
}

void TriMesh::no_third(std::size_t t) {
  base::panic("triangle mesh: triangle " + std::to_string(t) + " has no third corner");
}

void TriMesh::split_edge_at(std::size_t a, std::size_t b, double u, double v, std::size_t hint) {
  const auto both = both_of(a, b, hint);
  if (!both) base::panic("triangle mesh: split of a side that is not interior");
  split_side(both->first, both->second, a, b, u, v);
}

void TriMesh::split_side_in_map(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, std::size_t c,
                                std::size_t d) {
  // The side map ends as after set(t1, {a, m, c}), set(t2, {b, m, d}) and the two new triangles indexed: the
  // split side goes, and the outer sides b -> c and a -> d, which set would drop and the new triangles enter
  // again, are named anew in place (they were interior or not before, as after).
  const std::size_t m = points.size() - 1;
  const std::size_t t3 = tris.size() - 2, t4 = t3 + 1;
  edges_.erase_if_names(a, b, t1);
  edges_.erase_if_names(b, a, t2);
  enter(a, m, t1), enter(m, c, t1), enter(c, a, t1);
  enter(b, m, t2), enter(m, d, t2), enter(d, b, t2);
  enter(m, b, t3), enter(b, c, t3), enter(c, m, t3);
  enter(m, a, t4), enter(a, d, t4), enter(d, m, t4);
}

void TriMesh::split_side(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, double u, double v) {
  std::uint32_t s = NONE;
  if (linked_) {
    s = t1 < tris.size() ? held(t1, a, b) : NONE;
    if (s == NONE || nbr_[s] != t2) base::panic("triangle mesh: split of a side that is not interior");
  }
  const std::size_t c = third(t1, a, b);
  const std::size_t d = third(t2, a, b);
  const std::size_t m = points.size();
  // Both third corners the same would repeat the sides to the new point.
  if (linked_ && c == d) to_map();
  int i = 0, j = 0;
  std::uint32_t n_bc = NONE, n_ad = NONE;
  if (linked_) {
    i = static_cast<int>(s - 3 * t1), j = corner_of(tris[t2], b);
    n_bc = nbr_[3 * t1 + next(i)], n_ad = nbr_[3 * t2 + next(j)];
  }
  const std::uint32_t n_ca = linked_ ? nbr_[3 * t1 + prev(i)] : NONE, n_db = linked_ ? nbr_[3 * t2 + prev(j)] : NONE;
  points.push_back({u, v});
  const std::size_t t3 = tris.size(), t4 = t3 + 1;
  tris[t1] = {a, m, c};
  tris[t2] = {b, m, d};
  tris.push_back({m, b, c});
  tris.push_back({m, a, d});
  touch(t1), touch(t2), touch(t3), touch(t4);
  if (linked_) {
    check_counts();
    const auto u1 = static_cast<std::uint32_t>(t1), u2 = static_cast<std::uint32_t>(t2);
    const auto u3 = static_cast<std::uint32_t>(t3), u4 = static_cast<std::uint32_t>(t4);
    nbr_[3 * t1] = u4, nbr_[3 * t1 + 1] = u3, nbr_[3 * t1 + 2] = n_ca;
    nbr_[3 * t2] = u3, nbr_[3 * t2 + 1] = u4, nbr_[3 * t2 + 2] = n_db;
    nbr_.insert(nbr_.end(), {u2, n_bc, u1, u1, n_ad, u2});
    relink(n_bc, c, b, u3);
    relink(n_ad, d, a, u4);
    star_.push_back(u1);
    star_[a] = u1;
    star_[b] = u2;
    list_new(a, m, t1), list_new(c, m, t1), list_new(b, m, t2), list_new(d, m, t2);
  } else {
    split_side_in_map(t1, t2, a, b, c, d);
  }
  // t1 = (a, m, c), t2 = (b, m, d), t3 = (m, b, c), t4 = (m, a, d).
  const auto uc = static_cast<std::uint32_t>(c), ua = static_cast<std::uint32_t>(a);
  const auto ub = static_cast<std::uint32_t>(b), ud = static_cast<std::uint32_t>(d);
  pending_.clear();
  pending_.insert(pending_.end(), {{ub, uc, static_cast<std::uint32_t>(t3), 1},
                                   {uc, ua, static_cast<std::uint32_t>(t1), 2},
                                   {ua, ud, static_cast<std::uint32_t>(t4), 1},
                                   {ud, ub, static_cast<std::uint32_t>(t2), 2}});
  legalize_pending();
}

void TriMesh::split_triangle_at(std::size_t t, double u, double v) {
  const auto [a, b, c] = tris.at(t);
  const std::size_t n = points.size();
  points.push_back({u, v});
  const std::size_t t1 = tris.size(), t2 = t1 + 1;
  tris[t] = {a, b, n};
  tris.push_back({b, c, n});
  tris.push_back({c, a, n});
  touch(t), touch(t1), touch(t2);
  if (linked_) {
    check_counts();
    const auto u0 = static_cast<std::uint32_t>(t), u1 = static_cast<std::uint32_t>(t1), u2 = static_cast<std::uint32_t>(t2);
    const std::uint32_t n_bc = nbr_[3 * t + 1], n_ca = nbr_[3 * t + 2];
    nbr_[3 * t + 1] = u1, nbr_[3 * t + 2] = u2;
    nbr_.insert(nbr_.end(), {n_bc, u2, u0, n_ca, u0, u1});
    relink(n_bc, c, b, u1);
    relink(n_ca, a, c, u2);
    star_.push_back(u0);
    star_[c] = u1;
    list_new(b, n, t), list_new(a, n, t), list_new(c, n, t1);
  } else {
    // As set(t, {a, b, n}) and the two new triangles indexed, with b -> c and c -> a named anew in place.
    enter(a, b, t), enter(b, n, t), enter(n, a, t);
    enter(b, c, t1), enter(c, n, t1), enter(n, b, t1);
    enter(c, a, t2), enter(a, n, t2), enter(n, c, t2);
  }
  // t = (a, b, n), t1 = (b, c, n), t2 = (c, a, n): each listed side at corner 0.
  pending_.clear();
  pending_.insert(pending_.end(), {{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(t), 0},
                                   {static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(t1), 0},
                                   {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(t2), 0}});
  legalize_pending();
}

namespace {

[[gnu::always_inline]] inline InCircle terms_of(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  typedef double Lanes __attribute__((vector_size(16)));
  typedef long long Picks __attribute__((vector_size(16)));
  // Two at a time, each lane rounding as the scalar operation would: the squared lengths of ad and bd, and the
  // cross products bd x cd and cd x ad.
  const Lanes pd{d.x, d.y};
  const Lanes ad = Lanes{a.x, a.y} - pd, bd = Lanes{b.x, b.y} - pd, cd = Lanes{c.x, c.y} - pd;
  const Lanes xs = __builtin_shuffle(ad, bd, Picks{0, 2}), ys = __builtin_shuffle(ad, bd, Picks{1, 3});
  const Lanes lab = xs * xs + ys * ys;
  const double lc = cd[0] * cd[0] + cd[1] * cd[1];
  const Lanes cross = __builtin_shuffle(bd, cd, Picks{0, 2}) * __builtin_shuffle(cd, ad, Picks{1, 3}) -
                      __builtin_shuffle(bd, cd, Picks{1, 3}) * __builtin_shuffle(cd, ad, Picks{0, 2});
  const double cz = ad[0] * bd[1] - ad[1] * bd[0];
  const Lanes terms = lab * cross;
  return {terms[0] + terms[1] + lc * cz, std::max({lab[0], lab[1], lc})};
}

}  // namespace

InCircle in_circle_terms(Vec2 a, Vec2 b, Vec2 c, Vec2 d) { return terms_of(a, b, c, d); }

namespace {

double sq(double x) { return x * x; }

// D strictly inside the circle through A, B, C, relative to the size of the four points.
bool in_circle(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  const InCircle q = terms_of(a, b, c, d);
  return q.det > limits::INCIRCLE * (q.w2 * q.w2);
}

}  // namespace

void TriMesh::legalize(std::vector<Side>& sides) {
  pending_.clear();
  pending_.reserve(sides.size());
  for (const Side& s : sides) {
    if (s.first >= NONE || s.second >= NONE) base::panic("triangle mesh: point index out of range");
    pending_.push_back({static_cast<std::uint32_t>(s.first), static_cast<std::uint32_t>(s.second), NONE, NO_CORNER});
  }
  sides.clear();
  legalize_pending();
}

void TriMesh::legalize(std::vector<SideAt>& sides) {
  pending_.clear();
  pending_.reserve(sides.size());
  for (const SideAt& s : sides) pending_.push_back({s.a, s.b, s.t, NO_CORNER});
  sides.clear();
  legalize_pending();
}

void TriMesh::legalize_pending() {
  std::size_t budget = std::max(points.size(), limits::FLIP_MIN_POINTS) * limits::FLIPS_PER_POINT;
  while (!pending_.empty() && (linked_ ? !tris.empty() : !edges_.empty())) {
    const Pending s = pending_.back();
    pending_.pop_back();
    const std::size_t a = s.a, b = s.b;
    std::size_t t1, t2, c, d;
    if (linked_) {
      // The side is most often still where it was listed; else any lookup finds the one triangle holding it.
      // (nbr_ has three entries per triangle.)
      std::size_t at = std::size_t{3} * s.t + s.k;
      t1 = s.t;
      if (s.k == NO_CORNER || at >= nbr_.size() || tris[s.t][s.k] != a || tris[s.t][next(static_cast<int>(s.k))] != b) {
        const std::uint32_t k = side_index(a, b, s.t);
        if (k == NONE) continue;
        at = k, t1 = k / 3;
      }
      t2 = nbr_[at];
      if (t2 == NONE) continue;
      // Distinct corners: the third is what the sum leaves.
      const Tri& p = tris[t1];
      const Tri& q = tris[t2];
      c = p[0] + p[1] + p[2] - a - b;
      d = q[0] + q[1] + q[2] - a - b;
    } else {
      const auto ab = edges_.get(a, b);
      if (!ab) continue;
      const auto ba = edges_.get(b, a);
      if (!ba) continue;
      t1 = *ab, t2 = *ba;
      c = third(t1, a, b);
      d = third(t2, a, b);
    }
    const Vec2 pa = points[a], pb = points[b], pc = points[c], pd = points[d];
    if (!in_circle(pa, pb, pc, pd)) continue;
    const bool convex =
        (pa - pc).cross(pd - pc) > limits::CONVEX * sq(std::max((pc - pa).length(), (pa - pd).length())) &&
        (pb - pd).cross(pc - pd) > limits::CONVEX * sq(std::max((pd - pb).length(), (pb - pc).length()));
    if (!convex) continue;
    if (accept_flip && !accept_flip(flip_context, tris[t1], tris[t2], {c, a, d}, {d, b, c})) continue;
    if (budget == 0) break;
    flip(t1, t2, a, b, c, d);
    // Now t1 = (c, a, d) and t2 = (d, b, c).
    const auto u1 = static_cast<std::uint32_t>(t1), u2 = static_cast<std::uint32_t>(t2);
    const auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    const auto uc = static_cast<std::uint32_t>(c), ud = static_cast<std::uint32_t>(d);
    pending_.insert(pending_.end(), {{uc, ua, u1, 0}, {ua, ud, u1, 1}, {ud, ub, u2, 0}, {ub, uc, u2, 1}});
    --budget;
  }
  pending_.clear();
}

std::vector<SideAt> TriMesh::interior_sides() const {
  std::vector<SideAt> out;
  if (linked_) {
    std::vector<SideAt> all;
    all.reserve(3 * tris.size() / 2);
    for (std::size_t t = 0; t < tris.size(); ++t)
      for (int k = 0; k < 3; ++k) {
        const std::size_t a = tris[t][k], b = tris[t][next(k)];
        if (a < b && nbr_[3 * t + k] != NONE)
          all.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(t)});
      }
    std::vector<std::uint32_t> start;
    sort_sides(all, points.size(), out, start);
    return out;
  }
  // Keys are unique, so an unordered pair that occurs twice has both directions. The pairs are bucketed by
  // their smaller end (a counting sort) and each small bucket is sorted by the larger end.
  std::size_t top = 0;
  edges_.each_key([&](std::size_t a, std::size_t b) { top = std::max(top, std::min(a, b) + 1); });
  std::vector<std::uint32_t> start(top + 1, 0);
  edges_.each_key([&](std::size_t a, std::size_t b) { ++start[std::min(a, b) + 1]; });
  for (std::size_t i = 0; i < top; ++i) start[i + 1] += start[i];
  std::vector<std::uint32_t> hi(edges_.size());
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    edges_.each_key([&](std::size_t a, std::size_t b) { hi[fill[std::min(a, b)]++] = static_cast<std::uint32_t>(std::max(a, b)); });
  }
  out.reserve(edges_.size() / 2);
  for (std::size_t lo = 0; lo < top; ++lo) {
    const auto first = hi.begin() + start[lo], last = hi.begin() + start[lo + 1];
    std::sort(first, last);
    for (auto it = first; it != last && it + 1 != last; ++it)
      if (*it == *(it + 1)) {
        out.push_back({static_cast<std::uint32_t>(lo), *it, NONE});
        ++it;
      }
  }
  return out;
}

std::vector<Side> TriMesh::interior_edges() const {
  std::vector<Side> out;
  for (const SideAt& s : interior_sides()) out.emplace_back(s.a, s.b);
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
