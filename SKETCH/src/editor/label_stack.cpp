// Label stacking through a grid of the placed labels' collision regions.
#include "editor/label_stack.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

namespace ombric_sketch::editor::label_stack {

namespace {

using model::Vec2;

// Moves labels off the ones placed before them, using a grid of square cells to find the few that
// could collide and the exact pair test to decide. For each label, `stack` asks the index whether
// it collides, steps it along its normal while it does, and adds it where it ends, so order
// matters. The index files a label under the cells its region covers and under the cell of its
// position. Labels that cannot be gridded go to a list every query checks. `stack_all_pairs` runs
// the same loop without the grid.
constexpr double STACK_CELL = 64.0;
// Regions and lanes over more cells than this are checked against everything instead.
constexpr double STACK_MAX_CELLS = 1024.0;
// Box corners are widened by this much so that rounding never drops a pair the exact test keeps.
constexpr double STACK_MARGIN = 1.0;
// Stays below 2^63, about 9.2e18, so casting a huge quotient is defined. NaN would pass through
// the clamp, so callers keep it out.
constexpr double STACK_INDEX_BOUND = 4.0e18;

struct StackBox {
  Vec2 lo;
  Vec2 hi;
};

// Floors rather than truncates: -1 falls in cell -1, 63.9 in cell 0 and 64 in cell 1.
std::int64_t stack_index(double v) {
  return static_cast<std::int64_t>(std::clamp(std::floor(v / STACK_CELL), -STACK_INDEX_BOUND, STACK_INDEX_BOUND));
}

// The box of the label's lane band, or nothing when the band cannot be boxed (no unit direction, not
// finite).
std::optional<StackBox> lane_box(const Label& l) {
  // Needs a label that has a lane; both callers check first.
  const Lane& lane = *l.lane;
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(std::abs(lane.t.length() - 1.0) < 1e-9) || !l.position.is_finite() || !std::isfinite(lane.lo) ||
      !std::isfinite(lane.hi))
    return std::nullopt;
  // `u` is `t` turned a quarter, so `w` is the offset of the lane's centre line from the origin.
  // With t = (1, 0), position (100, 50), lo 80 and hi 300, the band is x 80 to 300, y 28 to 72
  // before the margin.
  const Vec2 u{-lane.t.y, lane.t.x};
  const double w = u.dot(l.position);
  StackBox box{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  for (const double s : {lane.lo, lane.hi})
    for (const double across : {w - STEP, w + STEP}) {
      const Vec2 c = lane.t * s + u * across;
      box.lo = {std::min(box.lo.x, c.x), std::min(box.lo.y, c.y)};
      box.hi = {std::max(box.hi.x, c.x), std::max(box.hi.y, c.y)};
    }
  box.lo = box.lo - Vec2{STACK_MARGIN, STACK_MARGIN};
  box.hi = box.hi + Vec2{STACK_MARGIN, STACK_MARGIN};
  return box;
}

bool box_small(const StackBox& b) {
  // Counted in double before any cast, so an infinite or enormous box fails the test instead of
  // overflowing.
  const double nx = std::floor(b.hi.x / STACK_CELL) - std::floor(b.lo.x / STACK_CELL) + 1.0;
  const double ny = std::floor(b.hi.y / STACK_CELL) - std::floor(b.lo.y / STACK_CELL) + 1.0;
  return std::isfinite(nx) && std::isfinite(ny) && nx * ny <= STACK_MAX_CELLS;
}

template <class F>
void box_cells(const StackBox& b, F&& each) {
  // Both ends are inclusive. Call it only for a box that passed `box_small`, or the loop may be
  // huge.
  for (std::int64_t x = stack_index(b.lo.x); x <= stack_index(b.hi.x); ++x)
    for (std::int64_t y = stack_index(b.lo.y); y <= stack_index(b.hi.y); ++y) each(std::pair{x, y});
}

using StackKey = std::pair<std::int64_t, std::int64_t>;

// The placed labels: by the cells their collision region (box and lane band) covers, and by the cell
// of their position.
class StackIndex {
 public:
  void add(const Label& q) {
    const std::size_t k = placed_.size();
    placed_.push_back(q);
    if (!q.position.is_finite()) {
      everywhere_.push_back(k);
      return;
    }
    positions_[{stack_index(q.position.x), stack_index(q.position.y)}].push_back(k);
    // A label at (100, 100) covers x 43 to 157 and y 77 to 123: three cells.
    StackBox region{q.position - Vec2{WIDE + STACK_MARGIN, STEP + STACK_MARGIN},
                    q.position + Vec2{WIDE + STACK_MARGIN, STEP + STACK_MARGIN}};
    if (q.lane) {
      const auto band = lane_box(q);
      if (!band) {
        everywhere_.push_back(k);
        return;
      }
      // One rectangle round both parts may cover extra cells, which costs only extra exact tests.
      region = {{std::min(region.lo.x, band->lo.x), std::min(region.lo.y, band->lo.y)},
                {std::max(region.hi.x, band->hi.x), std::max(region.hi.y, band->hi.y)}};
    }
    if (!box_small(region)) {
      everywhere_.push_back(k);
      return;
    }
    box_cells(region, [&](StackKey c) { regions_[c].push_back(k); });
  }

  bool collides(const Label& g) const {
    const auto hit = [&](std::size_t k) { return collide(g, placed_[k]); };
    if (std::ranges::any_of(everywhere_, hit)) return true;
    if (!g.position.is_finite()) return std::ranges::any_of(placed_, [&](const Label& q) { return collide(g, q); });
    // A placed label whose box or lane holds this position is filed under this cell, so one lookup
    // settles two of the three tests in `collide`.
    if (const auto found = regions_.find({stack_index(g.position.x), stack_index(g.position.y)});
        found != regions_.end() && std::ranges::any_of(found->second, hit))
      return true;
    if (!g.lane) return false;
    // Placed positions inside this label's lane band.
    const auto band = lane_box(g);
    if (!band || !box_small(*band)) return std::ranges::any_of(placed_, [&](const Label& q) { return collide(g, q); });
    bool any = false;
    box_cells(*band, [&](StackKey c) {
      // `box_cells` cannot stop early, so the remaining cells are skipped here.
      if (any) return;
      if (const auto found = positions_.find(c); found != positions_.end()) any = std::ranges::any_of(found->second, hit);
    });
    return any;
  }

 private:
  std::vector<Label> placed_;
  std::vector<std::size_t> everywhere_;
  std::map<StackKey, std::vector<std::size_t>> regions_;
  std::map<StackKey, std::vector<std::size_t>> positions_;
};

}  // namespace

bool Lane::holds(Vec2 at, Vec2 q) const {
  // `lo` and `hi` are measured along `t` from the origin, not from the label.
  const double along = t.dot(q);
  return std::abs(t.cross(q - at)) < STEP && lo < along && along < hi;
}

bool collide(const Label& g, const Label& q) {
  if (std::abs(g.position.x - q.position.x) < WIDE && std::abs(g.position.y - q.position.y) < STEP) return true;
  if (g.lane && g.lane->holds(g.position, q.position)) return true;
  // Testing both lanes makes the result the same whichever label comes first.
  return q.lane && q.lane->holds(q.position, g.position);
}

void stack(std::span<const Vec2> fixed, std::vector<Label>& moving, std::span<const Vec2> normals,
           std::span<const std::size_t> order) {
  StackIndex index;
  for (const Vec2& p : fixed) index.add({p, std::nullopt});
  for (const std::size_t k : order) {
    Label& g = moving[k];
    // `normals` is indexed by label, not by place in `order`. After the last move the label is
    // kept even if it still collides.
    for (std::size_t moves = 0; moves < MOVES && index.collides(g); ++moves) g.position = g.position + normals[k] * STEP;
    index.add(g);
  }
}

void stack_all_pairs(std::span<const Vec2> fixed, std::vector<Label>& moving, std::span<const Vec2> normals,
                     std::span<const std::size_t> order) {
  std::vector<Label> placed;
  for (const Vec2& p : fixed) placed.push_back({p, std::nullopt});
  for (const std::size_t k : order) {
    Label& g = moving[k];
    for (std::size_t moves = 0; moves < MOVES; ++moves) {
      if (!std::ranges::any_of(placed, [&](const Label& q) { return collide(g, q); })) break;
      g.position = g.position + normals[k] * STEP;
    }
    placed.push_back(g);
  }
}

}  // namespace ombric_sketch::editor::label_stack
