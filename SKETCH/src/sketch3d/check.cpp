// Checks of a 3D sketch before it is swept: branching ends, ends that nearly meet, sharp corners the
// sweep mitres, and paths that touch themselves.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "base/order.hpp"
#include "ombric_sketch/sketch3d/check.hpp"
#include "sketch3d/path/ends.hpp"
#include "sketch3d/path/near.hpp"
#include "sketch3d/unit3.hpp"

namespace ombric_sketch::sketch3d::check {

namespace {

using model::Sketch3;
using path::Curve3;
using plane::Vec3;

// Ends nearer than this (mm) ought to be joined; curves of a path nearer than this (sketch units) touch;
// the tolerance the touch test flattens with (sketch units).
constexpr double GAP_MM = 0.5;
constexpr double TOUCH = 0.001;
constexpr double TOUCH_FLATTEN = 0.01;

struct FreeEnd {
  std::uint64_t entity = 0;
  Vec3 at;
};

Vec3 position_or_zero(const Sketch3& s, std::uint64_t point) { return s.point(point).value_or(Vec3{}); }

PathProblem gap_problem(const FreeEnd& a, const FreeEnd& b, double mm) {
  return {{a.entity, b.entity}, fmt::format("Gap of {:.3f} mm: join the ends", mm), (a.at + b.at) * 0.5,
          PathProblemKind::Gap};
}

// Pairs (i, j), i < j, of free ends with unit × distance < GAP_MM, in pair order.
void find_gaps(const std::vector<FreeEnd>& ends, double unit, std::vector<PathProblem>& out) {
  const auto gap = [&](std::size_t i, std::size_t j) { return unit * ends[i].at.distance(ends[j].at) < GAP_MM; };
  if (!(unit > 0.0) || !std::isfinite(unit)) {
    // No distance bound to sort by: every pair is a candidate.
    for (std::size_t i = 0; i < ends.size(); ++i)
      for (std::size_t j = i + 1; j < ends.size(); ++j)
        if (gap(i, j)) out.push_back(gap_problem(ends[i], ends[j], unit * ends[i].at.distance(ends[j].at)));
    return;
  }
  // Sweep along x: a pair in a gap is at most GAP_MM / unit apart in x (slack for rounding).
  const double reach = GAP_MM / unit * (1.0 + 1e-9);
  std::vector<std::size_t> by_x(ends.size());
  for (std::size_t i = 0; i < by_x.size(); ++i) by_x[i] = i;
  std::sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) {
    return base::total_less_then_index(ends[a].at.x, a, ends[b].at.x, b);
  });
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t a = 0; a < by_x.size(); ++a)
    for (std::size_t b = a + 1; b < by_x.size() && ends[by_x[b]].at.x - ends[by_x[a]].at.x <= reach; ++b)
      if (gap(by_x[a], by_x[b])) pairs.emplace_back(std::minmax(by_x[a], by_x[b]));
  std::sort(pairs.begin(), pairs.end());
  for (const auto& [i, j] : pairs) out.push_back(gap_problem(ends[i], ends[j], unit * ends[i].at.distance(ends[j].at)));
}

Vec3 end_of(const Curve3& c) {
  if (const auto* l = std::get_if<Curve3::Line>(&c.kind)) return l->end;
  if (const auto* a = std::get_if<Curve3::Arc>(&c.kind)) return a->end;
  const auto& points = std::get<Curve3::Spline>(c.kind).control_points;
  return points.empty() ? Vec3{} : points.back();
}

void check_path(const path::Path3& p, std::vector<PathProblem>& out) {
  const std::size_t n = p.curves.size();
  for (std::size_t i = 0; i < p.joints.size(); ++i)
    if (p.joints[i] == path::Joint::Corner)
      out.push_back({{p.entities[i], p.entities[(i + 1) % n]},
                     "Sharp corner: the sweep mitres here (Bend Radius rounds it)",
                     end_of(p.curves[i]),
                     PathProblemKind::SharpCorner});
  std::vector<std::vector<Vec3>> lines;
  std::vector<path::PolylineBoxes> boxes;
  lines.reserve(n);
  boxes.reserve(n);
  for (const Curve3& c : p.curves) {
    lines.push_back(c.flatten(TOUCH_FLATTEN));
    boxes.emplace_back(lines.back());
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 2; j < n; ++j) {
      if (p.closed && i == 0 && j == n - 1) continue;
      const auto& a = lines[i];
      const auto& b = lines[j];
      // Twice the touch distance: boxes never leave out a pair the segment rule would find.
      path::for_near_segments(boxes[i], boxes[j], 2.0 * TOUCH, [&](std::size_t si, std::size_t sj) {
        const path::SegmentClosest c = path::segment_closest(a[si], a[si + 1], b[sj], b[sj + 1]);
        if (!(c.distance < TOUCH)) return false;
        out.push_back({{p.entities[i], p.entities[j]},
                       "The path touches itself; the swept solid would too",
                       (c.on_p + c.on_q) * 0.5,
                       PathProblemKind::SelfTouch});
        return true;
      });
    }
  }
}

}  // namespace

}  // namespace ombric_sketch::sketch3d::check

namespace ombric_sketch::sketch3d::model {

std::vector<check::PathProblem> Sketch3::check_path_in(double unit) const {
  using check::PathProblem;
  using check::PathProblemKind;
  const path::PointAliases aliases(*this);
  std::map<std::uint64_t, std::vector<std::uint64_t>> ends;
  for (const path::PathCurve& c : path::path_curves(*this, aliases)) {
    ends[c.start].push_back(c.entity);
    ends[c.end].push_back(c.entity);
  }
  std::vector<PathProblem> out;
  std::vector<check::FreeEnd> free;
  for (const auto& [point, list] : ends) {
    if (list.size() > 2)
      out.push_back({list, fmt::format("{} curves meet here; a sweep path cannot branch", list.size()),
                     check::position_or_zero(*this, point), PathProblemKind::Branch});
    else if (list.size() == 1)
      free.push_back({list.front(), check::position_or_zero(*this, point)});
  }
  check::find_gaps(free, unit, out);
  for (const path::Path3& p : paths()) check::check_path(p, out);
  return out;
}

}  // namespace ombric_sketch::sketch3d::model
