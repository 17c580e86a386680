// The sketch check for features: curves of no size, end clusters, crossings and overlaps, then the
// crossings, overlaps and branching points that region extraction resolves into regions taken out.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "base/casemap.hpp"
#include "base/convert.hpp"
#include "base/hash.hpp"
#include "check/steps.hpp"
#include "curve_names.hpp"
#include "profile/steps.hpp"
#include "ombric_sketch/arrange.hpp"
#include "ombric_sketch/check.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::check {

namespace {

// Marks both the end of a chain and the lack of a match. As the largest index it also lets add
// look for the lowest match with a plain comparison.
constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// Overflow needs both numbers to have the same sign, so the sign of b tells which limit was
// passed: the maximum plus 1 stays the maximum.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The kinds of problem that splitting the curves can settle. An open end or a curve of no size
// remains whatever the split does.
bool resolvable(ProblemKind kind) {
  return kind == ProblemKind::BranchingPoint || kind == ProblemKind::Crossing || kind == ProblemKind::Overlap;
}

}  // namespace

std::size_t Clusters::CellHash::operator()(const Cell& c) const {
  return base::hash_combine(static_cast<std::size_t>(c.first), static_cast<std::size_t>(c.second));
}

// Rounding down, not towards zero, keeps the cells around zero the same size as the others: with a
// cell of 0.01, 0.025 falls in cell 2 and -0.005 in cell -1.
Clusters::Cell Clusters::cell_of(Vec2 p) const {
  return {base::saturating_cast<std::int64_t>(std::floor(p.x / cell_)),
          base::saturating_cast<std::int64_t>(std::floor(p.y / cell_))};
}

// Cells are as wide as the matching distance, so whatever lies within it is in the position's own
// cell or one of the eight around it. Visitors still have to test the distance, as those cells
// reach further.
template <class Visit>
void Clusters::near(Vec2 position, Visit&& visit) const {
  if (clusters_.empty()) return;
  const auto [cx, cy] = cell_of(position);
  // Saturated neighbours can name one cell twice; each cell is read once.
  Cell seen[9];
  std::size_t count = 0;
  for (const std::int64_t dx : {-1, 0, 1})
    for (const std::int64_t dy : {-1, 0, 1}) {
      const Cell c{saturating_add(cx, dx), saturating_add(cy, dy)};
      if (std::find(seen, seen + count, c) != seen + count) continue;
      seen[count++] = c;
      const auto it = heads_.find(c);
      if (it == heads_.end()) continue;
      // Clusters of one cell form a linked list through next_, newest first.
      for (std::size_t i = it->second; i != NONE; i = next_[i]) visit(i);
    }
}

// Joins the position to the lowest-numbered cluster within reach, or starts a new one. A cluster
// stays where its first position was: with a distance of 0.01, positions 0, 0.008 and 0.016 on a
// line give two clusters, since the third is 0.016 from the first.
std::size_t Clusters::add(Vec2 position, std::uint64_t entity) {
  std::size_t best = NONE;
  near(position, [&](std::size_t i) {
    if (i < best && clusters_[i].at.distance(position) <= cell_) best = i;
  });
  if (best != NONE) {
    clusters_[best].entities.push_back(entity);
    return best;
  }
  const std::size_t index = clusters_.size();
  clusters_.push_back({position, {entity}});
  // A new cluster becomes the head of its cell's list and points to the previous head. next_ grows
  // by one entry with each cluster, so both share the same index.
  auto [it, inserted] = heads_.try_emplace(cell_of(position), index);
  next_.push_back(inserted ? NONE : it->second);
  it->second = index;
  return index;
}

std::size_t Clusters::count_near(Vec2 position) const {
  std::size_t k = 0;
  near(position, [&](std::size_t i) { k += clusters_[i].at.distance(position) <= cell_ ? 1 : 0; });
  return k;
}

std::string cap(std::string_view text) { return base::upper_first(text); }

namespace steps {

// All ends are clustered before the crossings are examined, because count_near has to see the
// complete set.
Found find(std::span<const profile::ProfileEdge> edges, double tolerance) {
  Found found{Clusters(tolerance), {}};
  // Sizes and ends.
  for (const auto& e : edges) {
    const double length = e.curve.length();
    const Vec2 start = e.curve.evaluate(0.0);
    // NaN needs its own test, since comparing it with the tolerance is false. A curve of no size
    // adds no ends, so it causes no open end or branching point.
    if (std::isnan(length) || length <= tolerance) {
      found.problems.push_back({{e.entity}, {}, start, ProblemKind::NoSize});
      continue;
    }
    const Vec2 end = e.curve.evaluate(1.0);
    // A closed curve has no ends to connect.
    if (start.distance(end) <= tolerance) continue;
    found.clusters.add(start, e.entity);
    found.clusters.add(end, e.entity);
  }
  for (const auto& c : found.clusters.clusters()) {
    // Two ends in a cluster are an ordinary joint and go unreported; one is open, and three or
    // more branch.
    if (c.entities.size() == 1) found.problems.push_back({c.entities, {}, c.at, ProblemKind::OpenEnd});
    if (c.entities.size() >= 3) found.problems.push_back({c.entities, {}, c.at, ProblemKind::BranchingPoint});
  }
  // Crossings and overlaps.
  std::vector<profile::Box> boxes;
  boxes.reserve(edges.size());
  for (const auto& e : edges) boxes.push_back(e.curve.bounds());
  for (const auto& [i, j] : profile::overlapping_pairs(boxes, tolerance)) {
    const auto& a = edges[i];
    const auto& b = edges[j];
    if (a.entity == b.entity && a.segment == b.segment) continue;
    const auto r = profile::intersections(a.curve, b.curve, tolerance);
    if (r.overlap) {
      // An overlap may come without points, and then the start of the first curve serves as its
      // position. The pair is reported once, and its points are not listed as crossings too.
      const Vec2 at = r.points.empty() ? a.curve.evaluate(0.0) : r.points.front();
      found.problems.push_back({{a.entity, b.entity}, {}, at, ProblemKind::Overlap});
      continue;
    }
    // A point near exactly one cluster is taken as a place where curves join. With no cluster
    // nearby, or with several, it is reported as a crossing.
    for (const Vec2 p : r.points)
      if (found.clusters.count_near(p) != 1)
        found.problems.push_back({{a.entity, b.entity}, {}, p, ProblemKind::Crossing});
  }
  return found;
}

}  // namespace steps

namespace {

// The sentence of a problem, with each entity named once per check.
class Messages {
 public:
  Messages(const model::Sketch& sketch, double unit) : names_(sketch, unit) {}

  // Reads as many entities as find stores for the kind: one for a size or open end, two for a
  // crossing or overlap. An Unchecked problem keeps the message it came with.
  std::string of(const Problem& p) {
    switch (p.kind) {
      case ProblemKind::NoSize:
        return cap(name(p.entities[0])) + " has no size: delete it or give it a length";
      case ProblemKind::OpenEnd:
        return "Open end of " + name(p.entities[0]) + ": connect it to another curve or trim it";
      case ProblemKind::BranchingPoint:
        return fmt::format("{} curves meet at one point: trim or delete all but two", p.entities.size());
      case ProblemKind::Crossing:
        return cap(name(p.entities[0])) + " crosses " + name(p.entities[1]) +
               ": trim at the crossing or make one construction";
      case ProblemKind::Overlap:
        return cap(name(p.entities[0])) + " overlaps " + name(p.entities[1]) + ": delete or trim one of them";
      case ProblemKind::Unchecked:
        break;
    }
    return p.message;
  }

 private:
  // The returned reference survives later calls, because a std::map does not move its elements on
  // insertion. The sentences with two names depend on that.
  const std::string& name(std::uint64_t id) {
    auto it = cache_.find(id);
    if (it == cache_.end()) it = cache_.emplace(id, names_.of(id)).first;
    return it->second;
  }

  model::CurveNames names_;
  std::map<std::uint64_t, std::string> cache_;
};

SketchCheck checked(const model::Sketch& sketch, bool include_construction, double tolerance, double unit) {
  SketchCheck out;
  const auto edges = sketch.export_curves(include_construction, tolerance);
  if (!edges) {
    // Without curves nothing else can be examined, so this one problem is the whole result.
    out.problems.push_back(
        {{}, "The sketch cannot be checked: " + edges.error().display(), {0.0, 0.0}, ProblemKind::Unchecked});
    return out;
  }
  auto found = steps::find(*edges, tolerance);
  auto& problems = found.problems;

  // Crossings, overlaps and branching points among curves that only meet end to end are never resolved,
  // so the curves are split only when one of them is found.
  // The split, once made, serves the regions too.
  std::optional<std::expected<profile::RegionExtraction, profile::ProfileError>> extraction;
  std::optional<arrange::SplitPieces> split;
  if (std::ranges::any_of(problems, [](const Problem& p) { return resolvable(p.kind); })) {
    split = arrange::split_pieces(*edges, sketch.linked, tolerance);
    std::set<std::uint64_t> all, simple;
    for (const auto& e : *edges) all.insert(e.entity);
    for (const auto& e : split->simple) simple.insert(e.entity);
    std::set<std::uint64_t> complex;
    // set_difference needs sorted input, which the sets provide. An entity with even one edge
    // among the simple ones does not count as complex.
    std::ranges::set_difference(all, simple, std::inserter(complex, complex.end()));
    if (!complex.empty()) {
      // The split is moved away here, and extraction is set by the same statement, so the region
      // count below does not read the split again.
      extraction = profile::steps::regions_of_split(std::move(*split), tolerance);
      if (*extraction) {
        // Gathers the curves that bound a region, along its outside or around a hole.
        std::set<std::uint64_t> boundary;
        for (const auto& region : (*extraction)->regions) {
          for (const auto& e : region.outer.edges) boundary.insert(e.entity);
          for (const auto& hole : region.holes)
            for (const auto& e : hole.edges) boundary.insert(e.entity);
        }
        // A problem is settled when all its curves were split and at least one of them bounds a
        // region. A crossing of curves 3 and 7, both complex, goes if 3 lies on a boundary and
        // stays if neither does. If the extraction failed, nothing is removed.
        std::erase_if(problems, [&](const Problem& p) {
          return resolvable(p.kind) && !p.entities.empty() &&
                 std::ranges::all_of(p.entities, [&](std::uint64_t id) { return complex.contains(id); }) &&
                 std::ranges::any_of(p.entities, [&](std::uint64_t id) { return boundary.contains(id); });
        });
      }
    }
  }

  // Open ends and branching points do not prevent the region count; the other kinds still left
  // here do.
  const bool blocked = std::ranges::any_of(problems, [](const Problem& p) {
    return p.kind == ProblemKind::Crossing || p.kind == ProblemKind::Overlap || p.kind == ProblemKind::NoSize;
  });
  if (!blocked) {
    // An extraction already made is used again. Otherwise a split that found nothing complex is
    // passed on, and without a split the regions come from the edges directly.
    if (!extraction)
      extraction = split ? profile::steps::regions_of_split(std::move(*split), tolerance)
                         : profile::regions_of_edges(*edges, sketch.linked, tolerance);
    // A failed extraction counts as no regions and adds no problem of its own.
    out.regions = *extraction ? (*extraction)->regions.size() : 0;
  }

  Messages messages(sketch, unit);
  // Messages are written last, so names are looked up just for the problems that remain.
  for (auto& p : problems) p.message = messages.of(p);
  out.problems = std::move(problems);
  return out;
}

}  // namespace

}  // namespace ombric_sketch::check

namespace ombric_sketch::model {

check::SketchCheck Sketch::check_for_feature_in(bool include_construction, double tolerance, double unit) const {
  return check::checked(*this, include_construction, tolerance, unit);
}

}  // namespace ombric_sketch::model
