// The join table of an import: positions in the order they were added, found again by nearness through
// a hashed grid, so that a look-up costs the same however many positions there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::dxf {

class JoinTable {
 public:
  explicit JoinTable(double reach);

  // Room for this many positions without growing.
  void reserve(std::size_t count);

  // The index of the earliest added position at most `reach` from p, if any.
  std::optional<std::size_t> find(model::Vec2 p) const;
  // Adds p under the next index; a position that is not finite is kept but never found.
  void add(model::Vec2 p);
  std::size_t size() const { return positions_.size(); }

 private:
  struct Slot {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::size_t head = 0;  // newest position in the cell + 1; 0 for an empty slot
  };
  std::int64_t cell(double v) const;
  std::size_t slot_of(std::int64_t x, std::int64_t y) const;
  void grow();

  double reach_ = 0.0;
  double size_ = 1.0;
  std::vector<model::Vec2> positions_;
  std::vector<std::size_t> next_;  // the older position in the same cell + 1, or 0
  std::vector<Slot> slots_;        // a power of two, at most half full
  std::size_t used_ = 0;
  int shift_ = 64;
};

}  // namespace ombric_sketch::dxf
