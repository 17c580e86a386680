// Hashed grid of the join table. Cells are many times the reach wide, so a look-up usually reads the one
// cell of the position, and its neighbours only when it lies within reach of their border.
#include "dxf/join.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "base/hash.hpp"

namespace ombric_sketch::dxf {

namespace {

// Cell numbers are kept within ±2^50, where doubles still count whole cells; farther positions share the
// outermost cells, which stays correct and only searches longer.
constexpr double MAX_CELL = 1125899906842624.0;
// Cell width in reaches.
constexpr double CELL_REACHES = 64.0;
// Beyond 2^40 cells a cell number's rounding nears the border band's margin; every neighbour is read.
constexpr double EXACT_CELLS = 1099511627776.0;
// Margin (in cells) added to the border band for the rounding of cell numbers.
constexpr double BAND_MARGIN = 1e-3;

}  // namespace

JoinTable::JoinTable(double reach) : reach_(reach), size_(reach > 0.0 ? CELL_REACHES * reach : 1.0) {
  slots_.assign(16, Slot{});
  shift_ = 64 - std::countr_zero(slots_.size());
}

void JoinTable::reserve(std::size_t count) {
  positions_.reserve(count);
  next_.reserve(count);
  if (used_ == 0 && slots_.size() < 2 * count) {
    slots_.assign(std::bit_ceil(2 * count), Slot{});
    shift_ = 64 - std::countr_zero(slots_.size());
  }
}

std::int64_t JoinTable::cell(double v) const {
  const double c = std::clamp(std::floor(v / size_), -MAX_CELL, MAX_CELL);
  return static_cast<std::int64_t>(c);
}

std::size_t JoinTable::slot_of(std::int64_t x, std::int64_t y) const {
  // Drawings put points on regular lattices; a byte-wise hash keeps their cells from clustering.
  base::Hasher h;
  h.u64(static_cast<std::uint64_t>(x));
  h.u64(static_cast<std::uint64_t>(y));
  return static_cast<std::size_t>(h.finish()) & (slots_.size() - 1);
}

std::optional<std::size_t> JoinTable::find(model::Vec2 p) const {
  if (!p.is_finite() || used_ == 0) return std::nullopt;
  const std::int64_t cx = cell(p.x), cy = cell(p.y);
  // Which neighbours along an axis can hold a position within reach: (lower, upper).
  const double band = reach_ / size_ + BAND_MARGIN;
  const auto sides = [&](double v) {
    const double c = v / size_;
    if (!(std::fabs(c) < EXACT_CELLS)) return std::pair{true, true};
    const double f = c - std::floor(c);
    return std::pair{f < band, f > 1.0 - band};
  };
  const auto [left, right] = sides(p.x);
  const auto [below, above] = sides(p.y);
  const std::size_t mask = slots_.size() - 1;
  std::optional<std::size_t> best;
  for (std::int64_t dx = -1; dx <= 1; ++dx) {
    if ((dx < 0 && !left) || (dx > 0 && !right)) continue;
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
      if ((dy < 0 && !below) || (dy > 0 && !above)) continue;
      const std::int64_t x = cx + dx, y = cy + dy;
      for (std::size_t s = slot_of(x, y); slots_[s].head != 0; s = (s + 1) & mask) {
        if (slots_[s].x != x || slots_[s].y != y) continue;
        for (std::size_t k = slots_[s].head; k != 0; k = next_[k - 1]) {
          const std::size_t i = k - 1;
          if ((!best || i < *best) && positions_[i].distance(p) <= reach_) best = i;
        }
        break;
      }
    }
  }
  return best;
}

void JoinTable::add(model::Vec2 p) {
  positions_.push_back(p);
  next_.push_back(0);
  if (!p.is_finite()) return;
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::int64_t x = cell(p.x), y = cell(p.y);
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = slot_of(x, y);
  while (slots_[s].head != 0 && (slots_[s].x != x || slots_[s].y != y)) s = (s + 1) & mask;
  if (slots_[s].head == 0) {
    slots_[s].x = x;
    slots_[s].y = y;
    ++used_;
  }
  next_.back() = slots_[s].head;
  slots_[s].head = positions_.size();
}

void JoinTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  shift_ = 64 - std::countr_zero(slots_.size());
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& o : old) {
    if (o.head == 0) continue;
    std::size_t s = slot_of(o.x, o.y);
    while (slots_[s].head != 0) s = (s + 1) & mask;
    slots_[s] = o;
  }
}

}  // namespace ombric_sketch::dxf
