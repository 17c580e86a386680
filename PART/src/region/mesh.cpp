// Triangulation of a sketch region (its loops flattened within a tolerance, then ear-cut) and the offsets of
// a fill pattern's copies inside it: lattice or ring candidates, counted before any is made, kept when
// inside and clear of the boundary by the margin.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/convert.hpp"
#include "base/numtext.hpp"
#include "cadkernel/tess/earcut.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "ombric_part/region.hpp"

namespace ombric_part::region {

namespace {

using ombric_sketch::profile::Curve2;

// The default tolerance is this share of the region's size, and a given one never goes below the finer share.
constexpr double MESH_DEFAULT_SHARE = 1e-3;
constexpr double MESH_FINEST_SHARE = 1e-6;
// Smallest chord-to-radius ratio an arc is flattened with, and fewest points per arc.
constexpr double ARC_MIN_RATIO = 1e-6;
constexpr double ARC_MIN_POINTS = 4.0;
// No regular arc needs more (a full turn at the smallest ratio takes about 2,222); an arc with an absurd
// sweep read from a file is cut off here instead of running without end.
constexpr double ARC_MAX_POINTS = 65536.0;
// Most copies a fill may place, and the tolerance of its closest-point search relative to the spacing.
constexpr double FILL_MAX_COPIES = 10000.0;
constexpr double FILL_CLOSEST_SHARE = 1e-6;
// Rings are counted one by one up to this many; beyond, the sum is long past the limit and taken in closed form.
constexpr double FILL_RINGS_COUNTED = 1e6;

double region_size(const Region& region) {
  const auto& edges = region.outer.edges;
  if (edges.empty()) return 0.0;
  const Vec2 first = edges.front().curve.evaluate(0.0);
  double size = 0.0;
  for (const auto& e : edges) {
    for (const double t : {0.0, 0.5}) {
      const double d = e.curve.evaluate(t).distance(first);
      // A NaN distance makes the size NaN, which the caller refuses.
      if (!(d <= size)) size = d;
    }
  }
  return size;
}

void flatten_arc(const Curve2::Arc& arc, double tolerance, std::vector<Vec2>& out) {
  const double f = std::max(tolerance / arc.radius, ARC_MIN_RATIO);
  const double alpha = std::acos(1.0 - std::min(f, 1.0));
  const double wanted = std::ceil(std::fabs(arc.sweep) / (2.0 * alpha));
  const auto n =
      base::saturating_cast<std::size_t>(std::clamp(std::isnan(wanted) ? 0.0 : wanted, ARC_MIN_POINTS, ARC_MAX_POINTS));
  for (std::size_t i = 0; i < n; ++i) {
    const double a = arc.start_angle + arc.sweep * (static_cast<double>(i) / static_cast<double>(n));
    out.push_back({arc.centre.x + arc.radius * std::cos(a), arc.centre.y + arc.radius * std::sin(a)});
  }
}

// The edges' points, each edge without its end point.
std::vector<Vec2> flatten_loop(std::span<const ProfileEdge> edges, double tolerance) {
  std::vector<Vec2> out;
  for (const auto& e : edges) {
    if (const auto* line = e.curve.as<Curve2::Line>()) {
      out.push_back(line->start);
    } else if (const auto* arc = e.curve.as<Curve2::Arc>()) {
      flatten_arc(*arc, tolerance, out);
    } else {
      auto points = std::get<Curve2::Spline>(e.curve.kind).spline.flatten(tolerance);
      points.pop_back();
      out.insert(out.end(), points.begin(), points.end());
    }
  }
  return out;
}

// Even-odd crossings of the ray from p toward +x with every closed polyline.
bool inside_loops(Vec2 p, std::span<const std::vector<Vec2>> loops) {
  bool inside = false;
  for (const auto& loop : loops) {
    for (std::size_t i = 0, n = loop.size(); i < n; ++i) {
      const Vec2 a = loop[i], b = loop[(i + 1) % n];
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
  }
  return inside;
}

bool clear_of(Vec2 p, std::span<const ProfileEdge> edges, double margin, double tolerance) {
  for (const auto& e : edges) {
    const double d = e.curve.closest_point(p, tolerance).distance(p);
    if (!(d >= margin)) return false;
  }
  return true;
}

std::unexpected<std::string> too_many(double estimate) {
  return std::unexpected("that spacing would place about " + base::display(estimate) + " copies; use a larger spacing");
}

}  // namespace

std::expected<RegionMesh, std::string> mesh(const Region& region, double tolerance) {
  const double size = region_size(region);
  if (!std::isfinite(size)) return std::unexpected(std::string("the region has no finite size; check the sketch"));
  const double tol = std::isfinite(tolerance) && tolerance > 0.0 ? std::max(tolerance, size * MESH_FINEST_SHARE)
                                                                 : size * MESH_DEFAULT_SHARE;
  RegionMesh out;
  out.key = region.key;
  out.loops.reserve(1 + region.holes.size());
  out.loops.push_back(flatten_loop(region.outer.edges, tol));
  for (const auto& hole : region.holes) out.loops.push_back(flatten_loop(hole.edges, tol));

  std::vector<std::vector<cadkernel::math::Vec2>> rings;
  rings.reserve(out.loops.size());
  for (const auto& loop : out.loops) {
    auto& ring = rings.emplace_back();
    ring.reserve(loop.size());
    for (const Vec2 p : loop) ring.push_back({p.x, p.y});
  }
  const auto [points, hole_starts] = cadkernel::topo::facepoly::flatten(rings);
  const auto indices = cadkernel::tess::earcut::earcut(points, hole_starts);
  out.triangles.reserve(indices.size() / 3);
  for (std::size_t i = 0; i + 3 <= indices.size(); i += 3) {
    out.triangles.push_back({static_cast<std::uint32_t>(indices[i]), static_cast<std::uint32_t>(indices[i + 1]),
                             static_cast<std::uint32_t>(indices[i + 2])});
  }
  return out;
}

std::expected<std::vector<Vec2>, std::string> fill_offsets(const Region& region, feature::FillLayout layout,
                                                           double anchor_x, double anchor_y, double spacing,
                                                           double angle, double margin) {
  if (!(std::isfinite(spacing) && spacing > 0.0) || !std::isfinite(angle))
    return std::unexpected("the fill spacing must be positive, not " + base::display(spacing));
  if (!(std::isfinite(margin) && margin >= 0.0))
    return std::unexpected("the fill margin must be zero or more, not " + base::display(margin));
  auto meshed = mesh(region, 0.0);
  if (!meshed) return std::unexpected(std::move(meshed.error()));
  const auto& loops = meshed->loops;
  const auto& outer = loops.front();
  const Vec2 anchor{anchor_x, anchor_y};

  // Candidates are counted in doubles first: huge or NaN ranges give a huge or NaN estimate, refused.
  std::vector<Vec2> candidates;
  if (layout == feature::FillLayout::Rings) {
    double reach = 0.0;
    for (const Vec2 p : outer) {
      const double d = p.distance(anchor);
      if (!(d <= reach)) reach = d;
    }
    const double rings = std::ceil(reach / spacing);
    if (rings == 0.0) return candidates;
    double estimate = 0.0;
    if (rings <= FILL_RINGS_COUNTED) {
      for (double k = 1.0; k <= rings; k += 1.0) estimate += std::floor(2.0 * std::numbers::pi * k);
    } else {
      estimate = std::floor(std::numbers::pi * rings * (rings + 1.0));
    }
    if (!(estimate <= FILL_MAX_COPIES)) return too_many(estimate);
    candidates.reserve(static_cast<std::size_t>(estimate));
    const auto ring_count = static_cast<std::size_t>(rings);
    for (std::size_t k = 1; k <= ring_count; ++k) {
      const double kd = static_cast<double>(k);
      const auto m = static_cast<std::size_t>(std::floor(2.0 * std::numbers::pi * kd));
      const double r = kd * spacing;
      for (std::size_t j = 0; j < m; ++j) {
        const double a = angle + 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(m);
        candidates.push_back({r * std::cos(a), r * std::sin(a)});
      }
    }
  } else {
    const double beta = layout == feature::FillLayout::Square ? std::numbers::pi / 2.0 : std::numbers::pi / 3.0;
    const Vec2 u{spacing * std::cos(angle), spacing * std::sin(angle)};
    const Vec2 v{spacing * std::cos(angle + beta), spacing * std::sin(angle + beta)};
    const double det = u.x * v.y - u.y * v.x;
    if (outer.empty()) return candidates;
    const double inf = std::numeric_limits<double>::infinity();
    double s_min = inf, s_max = -inf, t_min = inf, t_max = -inf;
    bool unknown = false;
    for (const Vec2 p : outer) {
      const Vec2 d = p - anchor;
      const double s = (d.x * v.y - d.y * v.x) / det;
      const double t = (u.x * d.y - u.y * d.x) / det;
      unknown = unknown || std::isnan(s) || std::isnan(t);
      s_min = std::min(s_min, s);
      s_max = std::max(s_max, s);
      t_min = std::min(t_min, t);
      t_max = std::max(t_max, t);
    }
    const double s0 = std::floor(s_min), s1 = std::ceil(s_max);
    const double t0 = std::floor(t_min), t1 = std::ceil(t_max);
    const double ns = s1 - s0 + 1.0, nt = t1 - t0 + 1.0;
    const double estimate = unknown ? std::numeric_limits<double>::quiet_NaN() : ns * nt;
    if (!(estimate <= FILL_MAX_COPIES)) return too_many(estimate);
    candidates.reserve(static_cast<std::size_t>(estimate));
    // Counted, not stepped: far from the origin s + 1 may equal s.
    const auto s_count = static_cast<std::size_t>(ns), t_count = static_cast<std::size_t>(nt);
    for (std::size_t j = 0; j < t_count; ++j) {
      const double t = t0 + static_cast<double>(j);
      for (std::size_t i = 0; i < s_count; ++i) {
        const double s = s0 + static_cast<double>(i);
        if (s == 0.0 && t == 0.0) continue;
        candidates.push_back({s * u.x + t * v.x, s * u.y + t * v.y});
      }
    }
  }

  const double closest_tolerance = spacing * FILL_CLOSEST_SHARE;
  std::vector<Vec2> kept;
  for (const Vec2 c : candidates) {
    const Vec2 p = anchor + c;
    if (!inside_loops(p, loops)) continue;
    if (!clear_of(p, region.outer.edges, margin, closest_tolerance)) continue;
    bool clear = true;
    for (const auto& hole : region.holes) {
      if (!clear_of(p, hole.edges, margin, closest_tolerance)) {
        clear = false;
        break;
      }
    }
    if (clear) kept.push_back(c);
  }
  return kept;
}

}  // namespace ombric_part::region
