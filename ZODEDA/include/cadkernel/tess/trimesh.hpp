// Editable planar triangle mesh of a face's parameter plane: point insertion by splits, Delaunay flips,
// and a directed-side map that finds the neighbour across a side in one lookup.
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

struct TriMesh {
  std::vector<math::Vec2> points;
  std::vector<Tri> tris;
  SideMap edges;

  TriMesh() = default;
  // Takes the points as they are and the corners three at a time, each triangle indexed at once.
  TriMesh(std::vector<math::Vec2> points, std::span<const std::size_t> corners);

  // Enters the three directed sides of triangle t.
  void index(std::size_t t);
  // Replaces triangle t, dropping only the map entries that still name it.
  void set(std::size_t t, Tri corners);
  // Splits the interior side a-b at (u, v); the new point's index is the previous point count.
  void split_edge_at(std::size_t a, std::size_t b, double u, double v);
  // Splits triangle t at (u, v), strictly inside it; the new point's index is the previous point count.
  void split_triangle_at(std::size_t t, double u, double v);
  // Delaunay flips starting from the given sides (taken from the back); the list is consumed.
  void legalize(std::vector<Side>& sides);
  // Every interior side once, as (a, b) with a < b, ascending.
  std::vector<Side> interior_edges() const;
  // (repeated directed sides, triangles that are not strictly counter-clockwise).
  std::pair<std::size_t, std::size_t> defects() const;

  // The triangle holding the directed side a -> b.
  std::optional<std::size_t> tri_of(std::size_t a, std::size_t b) const { return edges.get(a, b); }
  // The first corner of triangle t that is neither a nor b.
  std::size_t third(std::size_t t, std::size_t a, std::size_t b) const {
    const Tri& p = tris.at(t);
    for (std::size_t c : p)
      if (c != a && c != b) return c;
    no_third(t);
  }

  // When set, every side whose directed key `index` adds to the side map (it was not there) is appended here as
  // (smaller end, larger end): a side becomes interior only so, so with the interior sides known before these
  // are all the sides that can have become interior since.
  std::vector<Side>* entered = nullptr;
  // Reused side list for the legalization after a split (no allocation per split).
  std::vector<Side> scratch;
  // When set, a Delaunay flip of two triangles is made only when this accepts the two that replace them.
  bool (*accept_flip)(void* context, const Tri& old1, const Tri& old2, const Tri& new1, const Tri& new2) = nullptr;
  void* flip_context = nullptr;

 private:
  // Replaces triangles t1 = (a, b, c) and t2 = (b, a, d), which share the side a-b, by (c, a, d) and (d, b, c).
  void flip(std::size_t t1, std::size_t t2, std::size_t a, std::size_t b, std::size_t c, std::size_t d);
  // Names t for the directed side a -> b, listing the side when it is new.
  void enter(std::size_t a, std::size_t b, std::size_t t) {
    if (edges.put(a, b, t) && entered) entered->emplace_back(std::min(a, b), std::max(a, b));
  }
  [[noreturn]] static void no_third(std::size_t t);
};

}  // namespace cadkernel::tess::trimesh
