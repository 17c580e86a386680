// Turning a 3D sketch's curves into sweep chains: ends joined through shared points or coincident
// relations, walked from free or branching ends first, then around the loops that remain.
#include <algorithm>
#include <set>
#include <utility>

#include "sketch3d/path/ends.hpp"

namespace ombric_sketch::sketch3d::path {

// Groups coincident points so that each group is known by its smallest id. Relations 5-3 and 3-1
// first give 5 to 3 and 3 to 1; the last pass turns 5 to 3 into 5 to 1. A group that includes the
// origin is known by 0.
PointAliases::PointAliases(const model::Sketch3& s) {
  auto& alias = larger_to_smaller_;
  // Root of a point, halving the path on the way so long chains of relations stay cheap.
  const auto root = [&](std::uint64_t p) {
    for (auto it = alias.find(p); it != alias.end(); it = alias.find(p)) {
      const auto up = alias.find(it->second);
      if (up != alias.end()) it->second = up->second;
      p = it->second;
    }
    return p;
  };
  for (const auto& [id, c] : s.constraints) {
    const auto* k = std::get_if<model::Constraint3::Coincident>(&c.kind);
    if (k == nullptr) continue;
    const std::uint64_t a = root(k->a), b = root(k->b);
    // Hanging the larger root under the smaller keeps each alias pointing downwards, so no cycle
    // can form and root() ends. The final pass relies on the same order.
    if (a != b) alias[std::max(a, b)] = std::min(a, b);
  }
  // Every alias names a smaller id, so in ascending order each target already names its root.
  for (auto& [point, target] : alias) {
    const auto up = alias.find(target);
    if (up != alias.end()) target = up->second;
  }
}

// One lookup is enough because the constructor has flattened the aliases. A point without a
// relation stands for itself.
std::uint64_t PointAliases::representative(std::uint64_t point) const {
  const auto it = larger_to_smaller_.find(point);
  return it == larger_to_smaller_.end() ? point : it->second;
}

// Leaves out construction entities and those whose geometry does not resolve. The order of
// entities is kept, and the positions in this list are the curve numbers that Walker and Chain
// use.
std::vector<PathCurve> path_curves(const model::Sketch3& s, const PointAliases& aliases) {
  std::vector<PathCurve> out;
  out.reserve(s.entities.size());
  for (std::size_t i = 0; i < s.entities.size(); ++i) {
    const std::uint64_t id = s.entities.ids[i];
    if (s.construction.contains(id)) continue;
    auto curve = s.curve(id);
    if (!curve) continue;
    const auto [start, end] = s.entities.values[i].ends();
    // Ends are stored as group representatives, so two curves meet exactly when these ids are
    // equal.
    out.push_back({id, aliases.representative(start), aliases.representative(end), *std::move(curve)});
  }
  return out;
}

namespace {

// One curve end at a point: the curve's position in the curve list and which end.
struct EndAt {
  std::size_t curve = 0;
  bool at_end = false;
  friend bool operator==(const EndAt&, const EndAt&) = default;
};

struct Chain {
  std::vector<std::pair<std::size_t, bool>> steps;  // (curve, entered at its end)
  bool closed = false;
};

// Follows curves from end to end over a table of which ends meet at each point. The visited marks
// last across walks, so each curve lands in one chain. It holds a reference to the curve list,
// which must outlive it.
class Walker {
 public:
  explicit Walker(const std::vector<PathCurve>& curves) : curves_(curves), visited_(curves.size(), false) {
    // Each curve is entered twice, once per end. A curve closed on itself puts both entries at one
    // point, which then has degree 2.
    for (std::size_t i = 0; i < curves.size(); ++i) {
      incidence_[curves[i].start].push_back({i, false});
      incidence_[curves[i].end].push_back({i, true});
    }
  }

  // 1 is a free end, 2 a plain joint between two ends, and 3 or more a branch.
  std::size_t degree(std::uint64_t point) const {
    const auto it = incidence_.find(point);
    return it == incidence_.end() ? 0 : it->second.size();
  }
  bool visited(std::size_t curve) const { return visited_[curve]; }

  // Marks and records curves from e onwards, crossing to the far end of each. The closed flag is
  // the caller's statement and is not tested here.
  Chain walk(std::size_t e, bool entered_at_end, bool closed) {
    Chain chain{{}, closed};
    for (;;) {
      visited_[e] = true;
      chain.steps.emplace_back(e, entered_at_end);
      const EndAt far{e, !entered_at_end};
      const std::uint64_t p = far.at_end ? curves_[e].end : curves_[e].start;
      const auto& here = incidence_.at(p);
      // Goes on only where exactly two ends meet; a free end or a branch ends the chain.
      if (here.size() != 2) break;
      const EndAt next = here[0] == far ? here[1] : here[0];
      // The first test stops at a single curve closed on itself, the second when a loop is back at
      // its start.
      if (next.curve == e || visited_[next.curve]) break;
      e = next.curve;
      entered_at_end = next.at_end;
    }
    return chain;
  }

 private:
  const std::vector<PathCurve>& curves_;
  std::map<std::uint64_t, std::vector<EndAt>> incidence_;
  std::vector<bool> visited_;
};

Path3 build_path(const std::vector<PathCurve>& curves, const Chain& chain) {
  Path3 out;
  out.closed = chain.closed;
  out.curves.reserve(chain.steps.size());
  for (const auto& [i, reversed] : chain.steps) {
    // A curve entered at its end is turned round, so in the output each curve starts where the one
    // before it stops.
    out.curves.push_back(reversed ? curves[i].curve.reversed() : curves[i].curve);
    out.entities.push_back(curves[i].entity);
  }
  const std::size_t n = out.curves.size();
  // Three curves have 2 joints when open and 3 when closed, the last pairing curve 2 with curve 0
  // through the modulo. A closed single curve is joined to itself. The chain must not be empty, or
  // n - 1 would wrap; walk() records at least one step.
  const std::size_t joints = n - 1 + (chain.closed ? 1 : 0);
  out.joints.reserve(joints);
  for (std::size_t i = 0; i < joints; ++i)
    out.joints.push_back(joint_between(out.curves[i].frame_at(true), out.curves[(i + 1) % n].frame_at(false)));
  return out;
}

}  // namespace

}  // namespace ombric_sketch::sketch3d::path

namespace ombric_sketch::sketch3d::model {

// Two passes, in this order. The first starts only at free or branching ends, so no open chain
// begins in its middle. What it leaves unvisited has degree 2 at every end and can only be loops,
// which the second pass walks as closed.
std::vector<path::Path3> Sketch3::paths() const {
  const path::PointAliases aliases(*this);
  const std::vector<path::PathCurve> curves = path::path_curves(*this, aliases);
  path::Walker walker(curves);
  std::vector<path::Chain> chains;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    if (walker.visited(i)) continue;
    // Starting at the curve's start runs it forwards; if only its end is free or branching, it is
    // entered there and runs backwards.
    if (walker.degree(curves[i].start) != 2)
      chains.push_back(walker.walk(i, false, false));
    else if (walker.degree(curves[i].end) != 2)
      chains.push_back(walker.walk(i, true, false));
  }
  for (std::size_t i = 0; i < curves.size(); ++i)
    if (!walker.visited(i)) chains.push_back(walker.walk(i, false, true));
  std::vector<path::Path3> out;
  out.reserve(chains.size());
  for (const auto& chain : chains) out.push_back(path::build_path(curves, chain));
  return out;
}

}  // namespace ombric_sketch::sketch3d::model
