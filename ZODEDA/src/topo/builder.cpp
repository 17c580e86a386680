// Vertex welding on a grid, edge reuse between equal end pairs, face parameter centres and window turning.
#include "cadkernel/topo/builder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "base/convert.hpp"
#include "base/hash.hpp"
#include "base/panic.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/facepoly.hpp"

namespace cadkernel::topo::builder {

namespace {

using geom::surface::Surface;
using math::Vec2;
using math::Vec3;

// Side of a welding cell in mm; four times the welding distance so a 27-cell scan covers it.
constexpr double CELL = 4 * tol::LINEAR;
// Reach of the neighbour scan in mm: past the welding distance by far more than the distance's rounding,
// so a neighbour cell this far from the point along an axis holds no vertex that can weld.
constexpr double REACH = 1.5 * tol::LINEAR;
static_assert(tol::LINEAR < REACH && REACH < CELL);
// Angle tolerance (radians) of the boundary sampling behind a face centre; the chord is unbounded.
constexpr double CENTER_SAMPLE_ANGLE = 0.5;
// Circular means whose |Σcos| + |Σsin| (unitless) fall below this have no direction and are 0.
constexpr double EMPTY_SUM = 1e-12;
// Window sampling tolerance relative to the face box diagonal.
constexpr double WINDOW_TOL_RATIO = 0.001;

std::int64_t cell_of(double c) { return base::saturating_cast<std::int64_t>(std::floor(c / CELL)); }

// Points with every coordinate below this in size (mm) are welded on the coarse grid, the rest on the grid of
// the rule itself. Below it a coordinate's rounding stays far under the welding distance and the fine cells
// never saturate, so the fine cell offsets between nearby points are plain differences.
constexpr double NEAR_LIMIT = 0x1p30;
// Width of the border (mm) whose vertices go into both grids: far past the welding distance.
constexpr double NEAR_BAND = 1.0;
// Side of a coarse cell in mm (about 62 welding distances): most points lie farther than REACH from every
// side of theirs, so a lookup mostly visits one cell. The cells are shifted by half and sized off the round
// numbers, so that the corners of boxes of round sizes lie inside them rather than on their sides.
constexpr double COARSE_SCALE = 16180.339887498949;
static_assert(REACH * COARSE_SCALE < 0.5 && NEAR_LIMIT * COARSE_SCALE < 0x1p52);

// The coarse cell along one axis of a near point: any monotone map serves, as long as lookups and insertions
// share it.
std::int64_t coarse_of(double c) {
  const double t = c * COARSE_SCALE + 0.5;
  const auto k = static_cast<std::int64_t>(t);
  return static_cast<double>(k) > t ? k - 1 : k;
}

// Whether every coordinate of p is finite and smaller in size than the near limit widened by band.
bool in_near(Vec3 p, double band) {
  const double limit = NEAR_LIMIT + band;
  return std::abs(p.x) < limit && std::abs(p.y) < limit && std::abs(p.z) < limit;
}

double circular_mean(double c, double s) { return std::abs(c) + std::abs(s) < EMPTY_SUM ? 0.0 : std::atan2(s, c); }

// The window test: no polygon, or an outer polygon of positive area about the outward normal.
bool window_ok(const Solid& solid, const Face& face, double tol) {
  const auto fp = facepoly::FacePoly::of_loops(solid, face, face.loops, tol);
  if (fp.loops.empty()) return true;
  const double area = signed_area(fp.loops[0]);
  return (face.reversed ? -area : area) > 0.0;
}

}  // namespace

// Words of the occupancy bits of the welding grid.
constexpr std::size_t OCCUPIED_WORDS = 64;

// An open-addressing table from cell to the chain of vertex indices that fell in it, in insertion order.
// Chains run through one link per vertex, so no cell owns an allocation of its own.
struct Builder::Cells {
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  struct Slot {
    std::array<std::int64_t, 3> cell{};
    std::size_t head = NONE;  // NONE marks a free slot
    std::size_t tail = NONE;
  };
  std::vector<Slot> slots;  // size a power of two, at most half full
  std::vector<std::size_t> next;  // per vertex index: the next one in its cell, or NONE
  std::size_t used = 0;
  // One bit per group of cells, set when any cell of the group holds a vertex: most of the 27 cells a
  // lookup visits are empty, and a clear bit answers for them without probing the table.
  std::array<std::uint64_t, OCCUPIED_WORDS> occupied{};

  // The first vertex index in the cell, or NONE.
  std::size_t first(const std::array<std::int64_t, 3>& cell) const;
  // The same for a cell whose mixed bits h are known.
  std::size_t first_mixed(const std::array<std::int64_t, 3>& cell, std::uint64_t h) const;
  std::size_t after(std::size_t i) const { return next[i]; }
  // Appends vertex index i to its cell's chain; indices come in increasing order.
  void push(const std::array<std::int64_t, 3>& cell, std::size_t i);
};

namespace {

// Multipliers of the three cell coordinates in the mixed bits.
constexpr std::array<std::uint64_t, 3> CELL_FACTORS = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull};

// The mixed bits from the sum of the coordinates' products.
std::uint64_t cell_finish(std::uint64_t h) {
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h;
}

// Mixed bits of a cell; only lookups are made, so the mixing need not be stable or keyed.
std::uint64_t cell_mix(const std::array<std::int64_t, 3>& c) {
  return cell_finish(static_cast<std::uint64_t>(c[0]) * CELL_FACTORS[0] ^ static_cast<std::uint64_t>(c[1]) * CELL_FACTORS[1] ^
                     static_cast<std::uint64_t>(c[2]) * CELL_FACTORS[2]);
}

// Slot of a cell before probing.
std::size_t cell_slot(std::uint64_t h, std::size_t mask) { return static_cast<std::size_t>(h) & mask; }

// Word and bit of a cell's occupancy, from the high bits (the slot takes the low ones).
std::pair<std::size_t, std::uint64_t> occupancy_bit(std::uint64_t h) {
  const std::uint64_t k = (h >> 40) % (OCCUPIED_WORDS * 64);
  return {static_cast<std::size_t>(k / 64), std::uint64_t{1} << (k % 64)};
}

// Table size of an empty grid's first insertion.
constexpr std::size_t FIRST_SLOTS = 64;

bool same_cell(const std::array<std::int64_t, 3>& a, const std::array<std::int64_t, 3>& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

std::size_t Builder::Cells::first(const std::array<std::int64_t, 3>& cell) const {
  if (slots.empty()) return NONE;
  return first_mixed(cell, cell_mix(cell));
}

std::size_t Builder::Cells::first_mixed(const std::array<std::int64_t, 3>& cell, std::uint64_t h) const {
  if (const auto [word, bit] = occupancy_bit(h); (occupied[word] & bit) == 0) return NONE;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t s = cell_slot(h, mask);; s = (s + 1) & mask) {
    const Slot& slot = slots[s];
    if (slot.head == NONE) return NONE;
    if (same_cell(slot.cell, cell)) return slot.head;
  }
}

void Builder::Cells::push(const std::array<std::int64_t, 3>& cell, std::size_t i) {
  if (next.size() <= i) next.resize(i + 1, NONE);
  if (2 * (used + 1) > slots.size()) {
    std::vector<Slot> old(std::max(FIRST_SLOTS, 2 * slots.size()));
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& o : old) {
      if (o.head == NONE) continue;
      std::size_t s = cell_slot(cell_mix(o.cell), mask);
      while (slots[s].head != NONE) s = (s + 1) & mask;
      slots[s] = o;
    }
  }
  const std::size_t mask = slots.size() - 1;
  const std::uint64_t h = cell_mix(cell);
  const auto [word, bit] = occupancy_bit(h);
  occupied[word] |= bit;
  std::size_t s = cell_slot(h, mask);
  while (slots[s].head != NONE && !same_cell(slots[s].cell, cell)) s = (s + 1) & mask;
  Slot& slot = slots[s];
  if (slot.head == NONE) {
    slot = {cell, i, i};
    ++used;
  } else {
    next[slot.tail] = i;
    slot.tail = i;
  }
}

Builder::Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

// The plain 27-cell scan of the welding rule on a grid of CELL cells, skipping neighbours out of reach;
// cell_of is monotone, so a vertex in a skipped cell lies farther than REACH along that axis and never welds.
std::size_t Builder::scan_cells(const Cells& grid, Vec3 p) const {
  const std::array<std::int64_t, 3> cell{cell_of(p.x), cell_of(p.y), cell_of(p.z)};
  const double c[3] = {p.x, p.y, p.z};
  std::int64_t lo[3], hi[3];
  bool inner = !grid.slots.empty();
  for (int k = 0; k < 3; ++k) {
    lo[k] = cell_of(c[k] - REACH) < cell[k] ? -1 : 0;
    hi[k] = cell_of(c[k] + REACH) > cell[k] ? 1 : 0;
    inner = inner && cell[k] > std::numeric_limits<std::int64_t>::min() && cell[k] < std::numeric_limits<std::int64_t>::max();
  }
  if (inner) {
    // No neighbour lies past the edge of the grid: each axis's products are made once for its at most three
    // neighbours, and the cells are visited in the order of the plain scan below.
    std::array<std::array<std::uint64_t, 3>, 3> term{};
    for (int k = 0; k < 3; ++k)
      for (std::int64_t d = lo[k]; d <= hi[k]; ++d)
        term[k][static_cast<std::size_t>(d + 1)] = static_cast<std::uint64_t>(cell[k] + d) * CELL_FACTORS[k];
    for (std::int64_t dx = lo[0]; dx <= hi[0]; ++dx)
      for (std::int64_t dy = lo[1]; dy <= hi[1]; ++dy) {
        const std::uint64_t hxy = term[0][static_cast<std::size_t>(dx + 1)] ^ term[1][static_cast<std::size_t>(dy + 1)];
        for (std::int64_t dz = lo[2]; dz <= hi[2]; ++dz) {
          const std::array<std::int64_t, 3> near{cell[0] + dx, cell[1] + dy, cell[2] + dz};
          const std::uint64_t h = cell_finish(hxy ^ term[2][static_cast<std::size_t>(dz + 1)]);
          for (std::size_t i = grid.first_mixed(near, h); i != Cells::NONE; i = grid.after(i))
            if (solid.vertices[i].distance(p) < tol::LINEAR) return i;
        }
      }
    return Cells::NONE;
  }
  for (std::int64_t dx = lo[0]; dx <= hi[0]; ++dx)
    for (std::int64_t dy = lo[1]; dy <= hi[1]; ++dy)
      for (std::int64_t dz = lo[2]; dz <= hi[2]; ++dz) {
        std::array<std::int64_t, 3> near{};
        // Cells past the saturated edge of the grid do not exist.
        if (__builtin_add_overflow(cell[0], dx, &near[0]) || __builtin_add_overflow(cell[1], dy, &near[1]) ||
            __builtin_add_overflow(cell[2], dz, &near[2]))
          continue;
        for (std::size_t i = grid.first(near); i != Cells::NONE; i = grid.after(i))
          if (solid.vertices[i].distance(p) < tol::LINEAR) return i;
      }
  return Cells::NONE;
}

// The rule's answer among the vertices of the coarse grid about a point of the near region: every vertex
// closer than the welding distance lies in a coarse cell the scan visits, and where several do, the one the
// fine scan meets first wins (its fine cell first in scan order, then insertion order).
std::size_t Builder::scan_coarse(Vec3 p) const {
  const Cells& grid = *coarse_;
  const double c[3] = {p.x, p.y, p.z};
  std::int64_t cell[3], lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    cell[k] = coarse_of(c[k]);
    lo[k] = coarse_of(c[k] - REACH) < cell[k] ? -1 : 0;
    hi[k] = coarse_of(c[k] + REACH) > cell[k] ? 1 : 0;
  }
  // A vertex's fine cell less the point's: its place in the rule's scan.
  const auto rank_of = [&](std::size_t i) {
    const Vec3 q = solid.vertices[i];
    return std::array<std::int64_t, 3>{cell_of(q.x) - cell_of(p.x), cell_of(q.y) - cell_of(p.y), cell_of(q.z) - cell_of(p.z)};
  };
  std::size_t best = Cells::NONE;
  std::optional<std::array<std::int64_t, 3>> best_rank;  // made when a second vertex welds
  for (std::int64_t dx = lo[0]; dx <= hi[0]; ++dx)
    for (std::int64_t dy = lo[1]; dy <= hi[1]; ++dy)
      for (std::int64_t dz = lo[2]; dz <= hi[2]; ++dz) {
        const std::array<std::int64_t, 3> near{cell[0] + dx, cell[1] + dy, cell[2] + dz};
        for (std::size_t i = grid.first(near); i != Cells::NONE; i = grid.after(i)) {
          if (!(solid.vertices[i].distance(p) < tol::LINEAR)) continue;
          if (best == Cells::NONE) {
            best = i;
            continue;
          }
          if (!best_rank) best_rank = rank_of(best);
          const auto rank = rank_of(i);
          if (rank < *best_rank || (rank == *best_rank && i < best)) {
            best = i;
            best_rank = rank;
          }
        }
      }
  return best;
}

std::size_t Builder::vertex(Vec3 p) {
  if (in_near(p, 0.0)) {
    if (coarse_) {
      if (const std::size_t i = scan_coarse(p); i != Cells::NONE) return i;
    }
  } else if (far_) {
    if (const std::size_t i = scan_cells(*far_, p); i != Cells::NONE) return i;
  }
  const std::size_t i = solid.vertices.size();
  solid.vertices.push_back(p);
  // A vertex near the border of the two regions goes into both grids, so that a point on either side finds it.
  if (in_near(p, NEAR_BAND)) {
    if (!coarse_) coarse_ = std::make_unique<Cells>();
    coarse_->push({coarse_of(p.x), coarse_of(p.y), coarse_of(p.z)}, i);
  }
  if (!in_near(p, -NEAR_BAND)) {
    if (!far_) far_ = std::make_unique<Cells>();
    far_->push({cell_of(p.x), cell_of(p.y), cell_of(p.z)}, i);
  }
  return i;
}

Coedge Builder::edge_between(const geom::curve::Curve& curve, std::size_t a, std::size_t b, double t0, double t1) {
  if (a >= solid.vertices.size() || b >= solid.vertices.size()) base::panic("builder: edge names a missing vertex");
  if (a == b && !problem)
    problem = "an edge of the result has no length (both its ends at " + solid.vertices[a].debug() + ")";
  const Vec3 m = curve.eval((t0 + t1) * 0.5);
  const std::pair key{std::min(a, b), std::max(a, b)};
  if (!edges_by_ends.empty()) {
    if (const auto it = edges_by_ends.find(key); it != edges_by_ends.end()) {
      for (std::size_t i : it->second) {
        const Edge& e = solid.edges[i];
        const double d = std::min({m.distance(e.curve.eval(e.curve.param_in(m, e.t0, e.t1))),
                                   m.distance(e.curve.eval(e.t0)), m.distance(e.curve.eval(e.t1))});
        if (d < tol::SECOND) return {i, a == e.v0};
      }
    }
  }
  const std::size_t i = solid.edges.size();
  const bool fwd = t0 < t1;
  if (fwd)
    solid.edges.push_back(Edge{curve, t0, t1, a, b});
  else
    solid.edges.push_back(Edge{curve, t1, t0, b, a});
  edges_by_ends[key].push_back(i);
  return {i, fwd};
}

std::size_t Builder::face(Surface surface, bool reversed, std::vector<std::vector<Coedge>> loops, std::uint64_t tag) {
  const Vec2 c = uv_center(solid.edges, surface, loops);
  return face_with_center(std::move(surface), reversed, std::move(loops), tag, c.x, c.y);
}

std::size_t Builder::face_with_center(Surface surface, bool reversed, std::vector<std::vector<Coedge>> loops,
                                      std::uint64_t tag, double u, double v) {
  const std::size_t i = solid.faces.size();
  solid.faces.push_back(Face{std::move(surface), std::move(loops), Vec2{u, v}, tag, reversed});
  return i;
}

std::size_t Builder::face_from_curves(Surface surface, bool reversed, std::span<const std::vector<Piece>> loops,
                                      std::uint64_t tag) {
  std::vector<std::vector<Coedge>> coedges;
  coedges.reserve(loops.size());
  for (const auto& loop : loops) {
    auto& out = coedges.emplace_back();
    out.reserve(loop.size());
    for (const Piece& piece : loop) {
      const std::size_t a = vertex(piece.curve.eval(piece.t0));
      const std::size_t b = vertex(piece.curve.eval(piece.t1));
      out.push_back(edge_between(piece.curve, a, b, piece.t0, piece.t1));
    }
  }
  return face(std::move(surface), reversed, std::move(coedges), tag);
}

Result<Solid> Builder::checked() && {
  if (problem) return std::unexpected(Error::failed(std::move(*problem)));
  return std::move(solid);
}

Vec2 uv_center(std::span<const Edge> edges, const Surface& surface, std::span<const std::vector<Coedge>> loops) {
  const auto* torus = surface.as<Surface::Torus>();
  if (!periodic_u(surface)) return {0.0, 0.0};
  double cu = 0.0, su = 0.0, cv = 0.0, sv = 0.0;
  for (const auto& loop : loops)
    for (const Coedge& ce : loop) {
      if (ce.edge >= edges.size()) base::panic("uv_center: coedge names a missing edge");
      const Edge& e = edges[ce.edge];
      for (double t : e.curve.sample(e.t0, e.t1, INFINITY, CENTER_SAMPLE_ANGLE)) {
        const Vec3 p = e.curve.eval(t);
        if (surface.singular_axis(p)) continue;  // the apex or a pole has no u
        const auto [u, v] = surface.uv(p);
        cu += std::cos(u);
        su += std::sin(u);
        if (torus) {
          cv += std::cos(v);
          sv += std::sin(v);
        }
      }
    }
  return {circular_mean(cu, su), torus ? circular_mean(cv, sv) : 0.0};
}

void orient_window(Solid& solid, std::size_t f) {
  if (f >= solid.faces.size()) base::panic("orient_window: missing face");
  orient_window(std::as_const(solid), solid.faces[f]);
}

void orient_window(const Solid& solid, Face& face) {
  // Without a periodic parameter there is no other window to move to.
  if (!periodic_u(face.surface)) return;
  const math::BBox box = facepoly::face_bbox(solid, face);
  const double tol = box.is_empty() ? tol::LINEAR
                                    : std::max(WINDOW_TOL_RATIO * (box.max - box.min).length(), tol::LINEAR);
  if (window_ok(solid, face, tol)) return;
  const bool pu = periodic_u(face.surface);
  const bool pv = face.surface.as<Surface::Torus>() != nullptr;
  const Vec2 before = face.uv_center;
  constexpr double HALF = std::numbers::pi;
  const std::array<std::pair<double, double>, 3> moves{{{HALF, 0.0}, {0.0, HALF}, {HALF, HALF}}};
  for (const auto& [du, dv] : moves) {
    if ((du != 0.0 && !pu) || (dv != 0.0 && !pv)) continue;
    face.uv_center = {before.x + du, before.y + dv};
    if (window_ok(solid, face, tol)) return;
  }
  face.uv_center = before;
}

bool periodic_u(const Surface& s) {
  return s.as<Surface::Cylinder>() || s.as<Surface::Cone>() || s.as<Surface::Sphere>() || s.as<Surface::Torus>();
}

}  // namespace cadkernel::topo::builder
