// Grid and sweep forms of the all-pairs steps: close ends through a grid of cells, points against boxes
// through a sort on y, pruning through a work list of vertices of degree one, nesting through boxes
// before containment.
#include "steps.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/hash.hpp"
#include "base/order.hpp"

namespace ombric_sketch::profile::steps {

namespace {

// Cell numbers are clamped here: a point beyond shares the border cell, which keeps neighbours adjacent.
constexpr double MAX_CELL = 4611686018427387904.0;  // 2^62

// Rounding margins of `grown`: per unit of box size (square roots near the top of a circle lose half the
// digits) and per unit of coordinate.
constexpr double SIZE_MARGIN = 1e-6;
constexpr double COORDINATE_MARGIN = 1e-9;

// Cell offsets of a position are trusted below this cell number (their rounding stays under a
// thousandth of a cell), and a position within this fraction of a cell's middle reads both sides.
constexpr double MAX_TRUSTED_CELL = 1099511627776.0;  // 2^40
constexpr double MIDDLE_BAND = 1e-3;

std::int64_t cell_of(double v, double size) {
  return static_cast<std::int64_t>(std::clamp(std::floor(v / size), -MAX_CELL, MAX_CELL));
}

// Slots 2i and 2i + 1 hold edge i's ends; a full circle's stay NaN, so no grid holds them.
std::vector<Vec2> slot_ends(std::span<const ProfileEdge> edges) {
  constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
  std::vector<Vec2> ends(2 * edges.size(), Vec2{NONE, NONE});
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].curve.full_circle()) continue;
    ends[2 * i] = edges[i].curve.evaluate(0.0);
    ends[2 * i + 1] = edges[i].curve.evaluate(1.0);
  }
  return ends;
}

}  // namespace

PointGrid::PointGrid(std::span<const Vec2> points, double reach) : size_(reach > 0.0 ? 2.0 * reach : 1.0) {
  cells_.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].is_finite()) cells_.push_back(cell(points[i], i));
  }
  std::sort(cells_.begin(), cells_.end());
  for (std::size_t k = 0; k < cells_.size();) {
    std::size_t e = k + 1;
    while (e < cells_.size() && cells_[e].x == cells_[k].x && cells_[e].y == cells_[k].y) ++e;
    runs_.push_back({cells_[k].x, cells_[k].y, k, e});
    k = e;
  }
  table_.assign(std::bit_ceil(2 * runs_.size() + 1), 0);
  shift_ = 64 - std::countr_zero(table_.size());
  for (std::size_t r = 0; r < runs_.size(); ++r) {
    std::size_t s = slot(runs_[r].x, runs_[r].y);
    while (table_[s] != 0) s = (s + 1) & (table_.size() - 1);
    table_[s] = r + 1;
  }
}

PointGrid::Cell PointGrid::cell(Vec2 p, std::size_t index) const {
  return Cell{cell_of(p.x, size_), cell_of(p.y, size_), index};
}

std::size_t PointGrid::slot(std::int64_t x, std::int64_t y) const {
  // Fibonacci scaling spreads the combined key over the table's bits.
  const std::uint64_t h = base::hash_combine(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
  return static_cast<std::size_t>((h * 0x9e3779b97f4a7c15ull) >> shift_);
}

void PointGrid::near(Vec2 position, std::vector<std::size_t>& out) const {
  out.clear();
  if (!position.is_finite() || runs_.empty()) return;
  const Cell own = cell(position, 0);
  // Cells are twice the reach wide, so only the neighbours on the nearer side can hold points within
  // reach. Near a cell's middle, and where cell numbers are too large for the offset to be trusted, both
  // sides are read.
  const auto sides = [&](double v) {
    const double c = v / size_;
    if (!(std::fabs(c) < MAX_TRUSTED_CELL)) return std::pair{true, true};
    const double f = c - std::floor(c);
    return std::pair{f < 0.5 + MIDDLE_BAND, f > 0.5 - MIDDLE_BAND};
  };
  const auto [left, right] = sides(position.x);
  const auto [below, above] = sides(position.y);
  for (const std::int64_t dx : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}}) {
    if ((dx < 0 && !left) || (dx > 0 && !right)) continue;
    for (const std::int64_t dy : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}}) {
      if ((dy < 0 && !below) || (dy > 0 && !above)) continue;
      const std::int64_t x = own.x + dx, y = own.y + dy;
      for (std::size_t s = slot(x, y); table_[s] != 0; s = (s + 1) & (table_.size() - 1)) {
        const Run& r = runs_[table_[s] - 1];
        if (r.x != x || r.y != y) continue;
        for (std::size_t k = r.begin; k < r.end; ++k) out.push_back(cells_[k].index);
        break;
      }
    }
  }
}

Box wire_box(const ClosedWire& wire) {
  Box box = Box::empty();
  for (const ProfileEdge& e : wire.edges) {
    const Box b = e.curve.bounds();
    box.min = {std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y)};
    box.max = {std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y)};
  }
  return box;
}

Box grown(const Box& box, double tolerance) {
  const double size = (box.max.x - box.min.x) + (box.max.y - box.min.y);
  const double at = std::max({std::fabs(box.min.x), std::fabs(box.min.y), std::fabs(box.max.x), std::fabs(box.max.y)});
  const double m = tolerance + SIZE_MARGIN * size + COORDINATE_MARGIN * at;
  if (!std::isfinite(m)) return box;
  return {{box.min.x - m, box.min.y - m}, {box.max.x + m, box.max.y + m}};
}

std::vector<std::vector<std::size_t>> points_in_boxes(std::span<const Box> boxes, std::span<const Vec2> points) {
  // Points by height; one without a height lies in no box.
  std::vector<std::size_t> by_y;
  by_y.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!std::isnan(points[i].y)) by_y.push_back(i);
  }
  std::stable_sort(by_y.begin(), by_y.end(), [&](std::size_t a, std::size_t b) { return points[a].y < points[b].y; });

  std::vector<std::vector<std::size_t>> out(boxes.size());
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    const Box& box = boxes[b];
    auto& found = out[b];
    for (auto it = std::partition_point(by_y.begin(), by_y.end(), [&](std::size_t i) { return points[i].y < box.min.y; });
         it != by_y.end() && points[*it].y <= box.max.y; ++it) {
      const Vec2 p = points[*it];
      if (box.min.x <= p.x && p.x <= box.max.x) found.push_back(*it);
    }
    std::sort(found.begin(), found.end());
  }
  return out;
}

std::vector<bool> branched(std::span<const ProfileEdge> edges, double tolerance) {
  const std::vector<Vec2> ends = slot_ends(edges);
  const PointGrid grid(ends, tolerance);
  std::vector<std::size_t> near;
  const auto crowded = [&](Vec2 p) {
    grid.near(p, near);
    std::size_t count = 0;
    for (const std::size_t k : near) count += ends[k].distance(p) <= tolerance ? 1 : 0;
    return count >= 3;
  };
  std::vector<bool> marked(edges.size(), false);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].curve.full_circle()) continue;
    marked[i] = crowded(ends[2 * i]) || crowded(ends[2 * i + 1]);
  }
  return marked;
}

std::vector<std::vector<std::size_t>> end_groups(std::span<const ProfileEdge> edges, double tolerance) {
  const std::vector<Vec2> ends = slot_ends(edges);
  const PointGrid grid(ends, tolerance);
  std::vector<bool> grouped(edges.size(), false);
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> near, found;
  for (std::size_t s = 0; s < edges.size(); ++s) {
    if (grouped[s]) continue;
    grouped[s] = true;
    std::vector<std::size_t> group{s};
    if (!edges[s].curve.full_circle()) {
      for (std::size_t q = 0; q < group.size(); ++q) {
        const std::size_t e = group[q];
        found.clear();
        for (const std::size_t slot : {2 * e, 2 * e + 1}) {
          grid.near(ends[slot], near);
          for (const std::size_t k : near) {
            if (!grouped[k / 2] && ends[k].distance(ends[slot]) <= tolerance) found.push_back(k / 2);
          }
        }
        std::sort(found.begin(), found.end());
        for (const std::size_t j : found) {
          if (grouped[j]) continue;
          grouped[j] = true;
          group.push_back(j);
        }
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

void prune(std::span<const std::size_t> vertex, std::vector<bool>& alive) {
  const std::size_t slots = vertex.size();
  std::vector<std::size_t> degree(slots, 0);
  // Incident edges per vertex, in slot order (a closed edge twice), with a cursor past the dead ones.
  std::vector<std::size_t> start(slots + 1, 0), cursor(slots, 0), incident(slots, 0);
  for (std::size_t s = 0; s < slots; ++s) ++start[vertex[s] + 1];
  for (std::size_t v = 0; v < slots; ++v) start[v + 1] += start[v];
  for (std::size_t v = 0; v < slots; ++v) cursor[v] = start[v];
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t s = 0; s < slots; ++s) incident[fill[vertex[s]]++] = s / 2;
  }
  for (std::size_t i = 0; 2 * i + 1 < slots; ++i) {
    if (!alive[i]) continue;
    ++degree[vertex[2 * i]];
    ++degree[vertex[2 * i + 1]];
  }
  std::vector<std::size_t> work;
  for (std::size_t v = 0; v < slots; ++v) {
    if (degree[v] == 1) work.push_back(v);
  }
  while (!work.empty()) {
    const std::size_t v = work.back();
    work.pop_back();
    if (degree[v] != 1) continue;
    while (!alive[incident[cursor[v]]]) ++cursor[v];
    const std::size_t e = incident[cursor[v]];
    alive[e] = false;
    for (const std::size_t end : {vertex[2 * e], vertex[2 * e + 1]}) {
      if (--degree[end] == 1) work.push_back(end);
    }
  }
}

std::vector<std::vector<std::size_t>> points_maybe_inside(std::span<const ClosedWire> wires,
                                                          std::span<const Vec2> points, double tolerance) {
  // A ray toward +x from a point left of a loop may still cross it an odd number of times where its ends
  // meet only within the tolerance, so each box is open to the left.
  std::vector<Box> strips(wires.size());
  for (std::size_t j = 0; j < wires.size(); ++j) {
    strips[j] = grown(wire_box(wires[j]), tolerance);
    strips[j].min.x = -std::numeric_limits<double>::infinity();
  }
  return points_in_boxes(strips, points);
}

std::vector<std::optional<std::size_t>> nesting_parents(std::span<const ClosedWire> wires,
                                                        std::span<const double> areas, double tolerance) {
  const std::size_t n = wires.size();
  std::vector<Vec2> firsts(n);
  for (std::size_t j = 0; j < n; ++j) {
    firsts[j] = wires[j].edges.empty() ? Vec2{} : wires[j].edges.front().curve.evaluate(0.0);
  }
  std::vector<std::vector<std::size_t>> candidates(n);
  const auto within = points_maybe_inside(wires, firsts, tolerance);
  for (std::size_t j = 0; j < n; ++j) {
    for (const std::size_t i : within[j]) {
      if (i != j && std::fabs(areas[j]) > std::fabs(areas[i])) candidates[i].push_back(j);
    }
  }
  std::vector<std::optional<std::size_t>> parent(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto& c = candidates[i];
    std::sort(c.begin(), c.end(), [&](std::size_t a, std::size_t b) {
      return base::total_less_then_index(std::fabs(areas[a]), a, std::fabs(areas[b]), b);
    });
    for (const std::size_t j : c) {
      if (contains(firsts[i], wires[j].edges, tolerance)) {
        parent[i] = j;
        break;
      }
    }
  }
  return parent;
}

}  // namespace ombric_sketch::profile::steps
