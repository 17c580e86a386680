// Open ends as sketch points, and the gaps between open ends of different curves that nearly meet.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/order.hpp"
#include "check/steps.hpp"
#include "profile/steps.hpp"
#include "ombric_sketch/check.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::check::steps {

std::vector<Gap> gaps_between(std::span<const OpenEndPoint> ends, double limit) {
  if (!(limit >= 0.0)) return {};
  struct Candidate {
    double distance;
    std::size_t i;
    std::size_t j;
  };
  std::vector<Candidate> candidates;
  const auto consider = [&](std::size_t i, std::size_t j) {
    if (ends[i].entity == ends[j].entity) return;
    const double d = ends[i].position.distance(ends[j].position);
    if (d <= limit) candidates.push_back({d, i, j});
  };
  if (std::isinf(limit)) {
    for (std::size_t i = 0; i < ends.size(); ++i)
      for (std::size_t j = i + 1; j < ends.size(); ++j) consider(i, j);
  } else {
    // Ends binned in cells as wide as the limit: each end meets only the ends in the cells around it
    // (ends that are not finite lie within no finite limit of anything).
    std::vector<Vec2> positions;
    positions.reserve(ends.size());
    for (const auto& e : ends) positions.push_back(e.position);
    const profile::steps::PointGrid grid(positions, limit);
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i < ends.size(); ++i) {
      grid.near(positions[i], near);
      for (const std::size_t j : near)
        if (j > i) consider(i, j);
    }
  }
  // Nearest first; equal distances in the order of the pairs (i, then j).
  std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
    if (const int c = base::total_cmp(a.distance, b.distance); c != 0) return c < 0;
    return std::tie(a.i, a.j) < std::tie(b.i, b.j);
  });
  // Used marks per distinct point id.
  std::vector<std::uint64_t> ids;
  ids.reserve(ends.size());
  for (const auto& e : ends) ids.push_back(e.point);
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<bool> used(ids.size(), false);
  const auto slot = [&](std::uint64_t point) {
    return static_cast<std::size_t>(std::ranges::lower_bound(ids, point) - ids.begin());
  };
  std::vector<Gap> out;
  for (const Candidate& c : candidates) {
    const std::size_t a = slot(ends[c.i].point), b = slot(ends[c.j].point);
    if (used[a] || used[b]) continue;
    used[a] = used[b] = true;
    out.push_back({ends[c.i].point, ends[c.j].point, c.distance});
  }
  return out;
}

}  // namespace ombric_sketch::check::steps

namespace ombric_sketch::model {

std::vector<check::OpenEndPoint> Sketch::open_ends() const {
  // The check's open ends are those found before crossings are resolved (resolving never takes an open
  // end away), so neither sentences nor regions are needed; a failed export has none.
  constexpr double TOLERANCE = 1e-6;
  const auto edges = export_curves(false, TOLERANCE);
  if (!edges) return {};
  const auto found = check::steps::find(*edges, TOLERANCE);
  std::vector<check::OpenEndPoint> out;
  for (const auto& problem : found.problems) {
    if (problem.kind != check::ProblemKind::OpenEnd || problem.entities.empty()) continue;
    const std::uint64_t e = problem.entities.front();
    const Entity* entity = entities.get(e);
    if (entity == nullptr) continue;
    std::optional<check::OpenEndPoint> chosen;
    double best = 0.0;
    for (const std::uint64_t id : entity->points()) {
      const Vec2* stored = points.get(id);
      if (id != 0 && stored == nullptr) continue;
      const Vec2 at = id == 0 ? Vec2{0.0, 0.0} : *stored;
      const double d = at.distance(problem.position);
      if (!chosen || d < best) {
        chosen = check::OpenEndPoint{at, id, e};
        best = d;
      }
    }
    if (chosen) out.push_back(*chosen);
  }
  return out;
}

std::vector<check::Gap> Sketch::gaps_in(double unit) const {
  const auto ends = open_ends();
  return check::steps::gaps_between(ends, 0.5 / unit);
}

}  // namespace ombric_sketch::model
