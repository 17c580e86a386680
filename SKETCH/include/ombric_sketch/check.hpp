// What would spoil a sketch's profiles before a feature uses it: curves of no size, open ends, points
// where three or more curve ends meet, crossings and overlaps; and the open ends as sketch points with
// the gaps between nearly meeting ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::check {

using model::Vec2;

enum class ProblemKind : std::uint8_t {
  OpenEnd = 0,
  BranchingPoint = 1,
  Crossing = 2,
  Overlap = 3,
  NoSize = 4,
  Unchecked = 5,
};

struct Problem {
  std::vector<std::uint64_t> entities;  // may repeat an id; empty when the sketch could not be checked
  std::string message;
  Vec2 position;
  ProblemKind kind = ProblemKind::OpenEnd;

  friend bool operator==(const Problem&, const Problem&) = default;
};

struct SketchCheck {
  std::vector<Problem> problems;
  // Closed regions; 0 while a crossing, overlap, curve of no size or failed check remains.
  std::size_t regions = 0;

  friend bool operator==(const SketchCheck&, const SketchCheck&) = default;
};

// Curve ends grouped by position: an end joins the lowest-numbered cluster whose first end lies within
// the tolerance, looked up in the 3 × 3 grid cells (as wide as the tolerance) around it.
class Clusters {
 public:
  struct Cluster {
    Vec2 at;                              // the first end's position
    std::vector<std::uint64_t> entities;  // one per end, in joining order

    friend bool operator==(const Cluster&, const Cluster&) = default;
  };

  explicit Clusters(double cell) : cell_(cell) {}

  // Puts the end into its cluster; answers the cluster's index.
  std::size_t add(Vec2 position, std::uint64_t entity);
  // The number of clusters whose first end lies within the tolerance of the position.
  std::size_t count_near(Vec2 position) const;

  const std::vector<Cluster>& clusters() const { return clusters_; }
  double cell() const { return cell_; }

 private:
  using Cell = std::pair<std::int64_t, std::int64_t>;
  struct CellHash {
    std::size_t operator()(const Cell& c) const;
  };
  Cell cell_of(Vec2 p) const;
  // Calls visit(index) for every cluster listed in the nine cells around the position's cell.
  template <class Visit>
  void near(Vec2 position, Visit&& visit) const;

  double cell_ = 0.0;
  std::vector<Cluster> clusters_;
  // Per cell, the most recent cluster listed there; `next_` chains each cluster to the one listed before.
  std::unordered_map<Cell, std::size_t, CellHash> heads_;
  std::vector<std::size_t> next_;
};

// The text with its first character replaced by its full Unicode upper case ("ßa" gives "SSa").
std::string cap(std::string_view text);

// An open end as the sketch point a user would drag or tie.
struct OpenEndPoint {
  Vec2 position;
  std::uint64_t point = 0;  // 0 is the origin
  std::uint64_t entity = 0;

  friend bool operator==(const OpenEndPoint&, const OpenEndPoint&) = default;
};

// Two open ends of different curves that nearly meet; `a` belongs to the earlier open end.
struct Gap {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  double distance = 0.0;

  friend bool operator==(const Gap&, const Gap&) = default;
};

}  // namespace ombric_sketch::check
