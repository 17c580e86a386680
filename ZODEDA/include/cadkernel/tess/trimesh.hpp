// Editable planar triangle mesh of a face's parameter plane: point insertion by splits and Delaunay flips, with
// neighbour links across the sides, or a directed-side map for meshes whose sides repeat.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::tess::trimesh {

using Side = std::pair<std::size_t, std::size_t>;
using Tri = std::array<std::size_t, 3>;

// Open-addressing map from a directed side to a triangle index (linear probing, backward-shift erase).
// Point indices must stay below 2^32 - 1.
class SideMap {
 public:
  SideMap() = default;
  SideMap(const SideMap&) = default;
  SideMap(SideMap&&) noexcept = default;
  SideMap& operator=(const SideMap&) = default;
  SideMap& operator=(SideMap&&) noexcept = default;
  // Leaves its storage to the next map grown on this thread.
  ~SideMap();

  std::optional<std::size_t> get(std::size_t a, std::size_t b) const {
    if (keys_.empty()) return std::nullopt;
    const std::size_t i = find(pack(a, b));
    if (keys_[i] == EMPTY) return std::nullopt;
    return tris_[i];
  }
  bool contains(std::size_t a, std::size_t b) const { return get(a, b).has_value(); }
  // True when the key was not there before.
  bool put(std::size_t a, std::size_t b, std::size_t t) {
    const std::uint64_t key = pack(a, b);
    if (t > MAX_INDEX) triangle_out_of_range();
    if ((count_ + 1) * 2 > keys_.size()) grow();
    const std::size_t i = find(key);
    tris_[i] = static_cast<std::uint32_t>(t);
    if (keys_[i] != EMPTY) return false;
    keys_[i] = key;
    ++count_;
    return true;
  }
  // Removes the entry of (a, b) when it names t; other entries stay.
  void erase_if_names(std::size_t a, std::size_t b, std::size_t t) {
    if (keys_.empty()) return;
    const std::size_t i = find(pack(a, b));
    if (keys_[i] == EMPTY || tris_[i] != t) return;
    erase_slot(i);
  }
  void erase(std::size_t a, std::size_t b);
  // Room for n entries without growing on the way.
  void reserve(std::size_t n);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Every key, in no particular order.
  std::vector<Side> keys() const;
  // f(a, b) for every key, in no particular order.
  template <class F>
  void each_key(F&& f) const {
    for (const std::uint64_t k : keys_)
      if (k != EMPTY) f(static_cast<std::size_t>(k >> 32), static_cast<std::size_t>(k & 0xffffffffull));
  }

 private:
  static constexpr std::uint64_t EMPTY = ~std::uint64_t{0};
  static constexpr std::size_t MAX_INDEX = 0xffffffffull;
  // Multiplicative hashing: the top bits of the product pick the slot (one multiply per probe start).
  std::size_t home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> shift_);
  }
  [[noreturn]] static void index_out_of_range();
  [[noreturn]] static void triangle_out_of_range();
  static std::uint64_t pack(std::size_t a, std::size_t b) {
    if (a >= MAX_INDEX || b >= MAX_INDEX) index_out_of_range();
    return (std::uint64_t{a} << 32) | std::uint64_t{b};
  }
  // The slot of key, or the empty slot where it would go.
  std::size_t find(std::uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = home(key);
    while (keys_[i] != EMPTY && keys_[i] != key) i = (i + 1) & mask;
    return i;
  }
  void erase_slot(std::size_t i);
  [[gnu::noinline]] void grow() { rehash(std::max<std::size_t>(16, keys_.size() * 2)); }
  void rehash(std::size_t slots);

  // Keys apart from values, so probing reads only keys.
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> tris_;
  std::size_t count_ = 0;
  // 64 - log2 of the slot count.
  unsigned shift_ = 64;
};

// A side a -> b (or a - b) and a triangle that held it when it was listed: a hint, checked before it is used.
struct SideAt {
  std::uint32_t a, b, t;
};

// The distinct sides of `in` (each with a < b < points), ascending by (a, b), into out, each with the hint of one
// of its copies; `in` is left in use as scratch. Two stable counting sorts, by b and then by a, or for few sides
// a comparison sort.
void sort_sides(std::vector<SideAt>& in, std::size_t points, std::vector<SideAt>& out, std::vector<std::uint32_t>& start);

// The in-circle test of D against A, B, C: det = |ad|^2 (bd x cd) + |bd|^2 (cd x ad) + |cd|^2 (ad x bd), summed in
// that order (positive for D inside when A, B, C run counter-clockwise), and w2, the largest of the three squared
// lengths. Legalization flips only where det is above a small fraction of w2^2.
struct InCircle {
  double det, w2;
};
InCircle in_circle_terms(math::Vec2 a, math::Vec2 b, math::Vec2 c, math::Vec2 d);

// Every triangle holds its directed sides counter-clockwise: tris[t][k] -> tris[t][k + 1]. While no directed side
// repeats, no triangle repeats a corner and the triangles around each point form one fan, the mesh keeps links to
// the triangle across each side and one triangle of each point. An edit that would break this (a defective mesh)
// turns the mesh to the directed-side map for good: the map names, for each directed side, the triangle that
// entered it last, and that is what every lookup answers from then on.
struct TriMesh {
  // No triangle (a hint that names none).
  static constexpr std::uint32_t NONE = 0xffffffffu;

  std::vector<math::Vec2> points;
  std::vector<Tri> tris;

  TriMesh() = default;
  // Takes the points as they are and the corners three at a time, each triangle indexed at once. With `linked`
  // false the mesh keeps the side map from the start.
  TriMesh(std::vector<math::Vec2> points, std::span<const std::size_t> corners, bool linked = true);

  // Whether the mesh still keeps links (no defect met).
  bool linked() const { return linked_; }
  // The number of directed sides known.
  std::size_t side_count() const { return linked_ ? 3 * tris.size() : edges_.size(); }
  // Room for n more directed sides (only the side map needs it).
  void reserve_sides(std::size_t n) {
    if (!linked_) edges_.reserve(edges_.size() + n);
  }

  // Replaces triangle t, dropping only the map entries that still name it.
  void set(std::size_t t, Tri corners);
  // As set(t, at_t) then set(n, at_n), where t holds x -> y and n holds y -> x, at_t = (a, x, d) and at_n =
  // (d, y, a) for a the third corner of t and d of n: the shared side flipped. Only the new diagonal is listed
  // as entered.
  void flip_pair(std::size_t t, std::size_t n, Tri at_t, Tri at_n);
  // Splits the interior side a-b at (u, v); the new point's index is the previous point count. The hint is a
  // triangle tried first.
  void split_edge_at(std::size_t a, std::size_t b, double u, double v, std::size_t hint = NONE);
  // The same, t1 and t2 being the triangles of a -> b and b -> a.
  void split_side(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, double u, double v);
  // Splits triangle t at (u, v), strictly inside it; the new point's index is the previous point count.
  void split_triangle_at(std::size_t t, double u, double v);
  // Delaunay flips starting from the given sides (taken from the back); the list is consumed.
  void legalize(std::vector<Side>& sides);
  void legalize(std::vector<SideAt>& sides);
  // Every interior side once, as (a, b) with a < b, ascending; with a triangle of each.
  std::vector<Side> interior_edges() const;
  std::vector<SideAt> interior_sides() const;
  // (repeated directed sides, triangles that are not strictly counter-clockwise).
  std::pair<std::size_t, std::size_t> defects() const;

  // The triangle holding the directed side a -> b; the hint is tried first.
  std::optional<std::size_t> tri_of(std::size_t a, std::size_t b) const { return tri_of(a, b, NONE); }
  std::optional<std::size_t> tri_of(std::size_t a, std::size_t b, std::size_t hint) const {
    if (!linked_) return edges_.get(a, b);
    const std::uint32_t s = side_index(a, b, hint);
    if (s == NONE) return std::nullopt;
    return s / 3;
  }
  // The triangles of a -> b and of b -> a when a-b is interior.
  std::optional<std::pair<std::size_t, std::size_t>> both_of(std::size_t a, std::size_t b, std::size_t hint) const {
    if (linked_ && hint < tris.size()) {
      // The hint holds the side one way or the other, or neither.
      std::uint32_t s = held(hint, a, b);
      bool forward = true;
      if (s == NONE) s = held(hint, b, a), forward = false;
      if (s != NONE) {
        const std::uint32_t n = nbr_[s];
        if (n == NONE) return std::nullopt;
        return forward ? std::pair{hint, std::size_t{n}} : std::pair{std::size_t{n}, hint};
      }
    }
    return both_away(a, b, hint);
  }
  // The triangle across side k of triangle t (the one holding its reverse).
  std::optional<std::size_t> across(std::size_t t, int k) const {
    if (!linked_) {
      const Tri& p = tris.at(t);
      return edges_.get(p[k == 2 ? 0 : k + 1], p[k]);
    }
    const std::uint32_t n = nbr_.at(3 * t + k);
    if (n == NONE) return std::nullopt;
    return n;
  }
  // The first corner of triangle t that is neither a nor b.
  std::size_t third(std::size_t t, std::size_t a, std::size_t b) const {
    const Tri& p = tris.at(t);
    for (std::size_t c : p)
      if (c != a && c != b) return c;
    no_third(t);
  }

  // When set, every side new to the mesh is appended here as (smaller end, larger end, a triangle holding it):
  // a side becomes interior only so, so with the interior sides known before these are all the sides that can
  // have become interior since.
  std::vector<SideAt>* entered = nullptr;
  // When set, the bit of every triangle an edit writes or adds is set here (bit t % 64 of word t / 64).
  std::vector<std::uint64_t>* touched = nullptr;
  // When set, a Delaunay flip of two triangles is made only when this accepts the two that replace them.
  bool (*accept_flip)(void* context, const Tri& old1, const Tri& old2, const Tri& new1, const Tri& new2) = nullptr;
  void* flip_context = nullptr;

 private:
  static int next(int k) { return k == 2 ? 0 : k + 1; }
  static int prev(int k) { return k == 0 ? 2 : k - 1; }
  // Enters the three directed sides of triangle t in the map; true when none was there.
  bool index(std::size_t t);
  // both_of past the hint.
  std::optional<std::pair<std::size_t, std::size_t>> both_away(std::size_t a, std::size_t b, std::size_t hint) const;
  // Links the sides when no directed side repeats, no triangle repeats a corner and every point has one fan.
  void link();
  // Gives up the links for the side map built from the triangles.
  void to_map();
  // 3t + k when triangle t holds a -> b at k (tris[t][k] == a), else NONE; corners are distinct.
  std::uint32_t held(std::size_t t, std::size_t a, std::size_t b) const {
    const Tri& p = tris[t];
    const int k = p[0] == a ? 0 : p[1] == a ? 1 : p[2] == a ? 2 : -1;
    if (k < 0 || p[next(k)] != b) return NONE;
    return static_cast<std::uint32_t>(3 * t + static_cast<std::size_t>(k));
  }
  // 3t + k of the side a -> b, the hint tried first; NONE when no triangle holds it.
  std::uint32_t side_index(std::size_t a, std::size_t b, std::size_t hint) const {
    if (hint < tris.size()) {
      const std::uint32_t s = held(hint, a, b);
      if (s != NONE) return s;
    }
    return side_near(a, b, hint);
  }
  // The same past the hint itself: the triangles beside it (where a flip moves a side), then the fan of a.
  std::uint32_t side_near(std::size_t a, std::size_t b, std::size_t hint) const;
  // The first triangle around point a (its fan, walked from star_[a]) for which stop(t) holds, else NONE.
  template <class F>
  std::uint32_t around(std::size_t a, F&& stop) const;
  // Whether some triangle has both a and b as corners (the fan of a is walked).
  bool joined(std::size_t a, std::size_t b) const;
  // The number of triangles in the fan of point a that holds star_[a].
  std::size_t fan_size(std::size_t a) const;
  // Points the link of n across its side x -> y at t.
  void relink(std::uint32_t n, std::size_t x, std::size_t y, std::uint32_t t);
  // Replaces triangles t1 = (a, b, c) and t2 = (b, a, d), which share the side a-b, by (c, a, d) and (d, b, c).
  void flip(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, std::size_t c, std::size_t d);
  // The same with links, the diagonal c-d new to the mesh.
  void flip_linked(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, std::size_t c, std::size_t d);
  void flip_in_map(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, std::size_t c, std::size_t d);
  void split_side_in_map(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, std::size_t c, std::size_t d);
  // Names t for the directed side a -> b, listing the side when it is new.
  void enter(std::size_t a, std::size_t b, std::size_t t) {
    if (edges_.put(a, b, t) && entered)
      entered->push_back({static_cast<std::uint32_t>(std::min(a, b)), static_cast<std::uint32_t>(std::max(a, b)),
                          static_cast<std::uint32_t>(t)});
  }
  void list_new(std::size_t a, std::size_t b, std::size_t t) {
    if (entered)
      entered->push_back({static_cast<std::uint32_t>(std::min(a, b)), static_cast<std::uint32_t>(std::max(a, b)),
                          static_cast<std::uint32_t>(t)});
  }
  [[gnu::always_inline]] void touch(std::size_t t) {
    if (!touched) return;
    std::vector<std::uint64_t>& bits = *touched;
    if (t / 64 >= bits.size()) bits.resize(t / 64 + 1, 0);
    bits[t / 64] |= std::uint64_t{1} << (t % 64);
  }
  void check_counts() const;
  [[noreturn]] static void no_third(std::size_t t);
  [[noreturn]] static void broken_links();

  bool linked_ = false;
  // Triangle across side k of triangle t at 3t + k, NONE on the boundary.
  std::vector<std::uint32_t> nbr_;
  // A triangle with point p as a corner, NONE for none.
  std::vector<std::uint32_t> star_;
  SideMap edges_;
  // A side waiting for its Delaunay test, with the triangle and corner it was listed at (a hint).
  static constexpr std::uint32_t NO_CORNER = 3;
  struct Pending {
    std::uint32_t a, b, t, k;
  };
  // The sides waiting, taken from the back (kept across calls: no allocation per split).
  std::vector<Pending> pending_;
  void legalize_pending();
};

}  // namespace cadkernel::tess::trimesh
