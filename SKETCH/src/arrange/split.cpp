// Cutting curves at crossings: the groups of curves that cross, overlap or branch are cut at every
// crossing and every curve end lying on them; the groups that only meet end to end stay whole.
//
// Notation: tol is the tolerance; a cut (t, p) is a normalised curve parameter and the point cut at.
#include <algorithm>
#include <cmath>

#include "ombric_sketch/arrange.hpp"
#include "profile/common.hpp"
#include "profile/steps.hpp"

namespace ombric_sketch::arrange {

namespace {

using profile::Box;
using Line = Curve2::Line;
using Arc = Curve2::Arc;
using Spline = Curve2::Spline;

// Piece k of an edge (from 1) carries its source's segment plus this times k.
constexpr std::uint32_t PIECE_STEP = 65536;

// Parameter of the point's nearest position, when it lies within the tolerance of the curve.
std::optional<double> parameter_on(const Curve2& curve, Vec2 p, double tol) {
  if (const auto* l = curve.as<Line>()) {
    const Vec2 d = l->end - l->start;
    // The parameter comes from projecting onto the line and is not clamped, so a point just beyond
    // an end gives a value slightly below 0 or above 1. On a line from (0, 0) to (10, 0), the
    // point (4, 0.001) gives 40 / 100 = 0.4. A line of no length gives NaN, and the negated
    // comparison below turns that into no parameter.
    const double t = (p - l->start).dot(d) / d.dot(d);
    if (!(p.distance(l->start + d * t) <= tol)) return std::nullopt;
    return t;
  }
  if (const auto* a = curve.as<Arc>()) {
    if (!(std::fabs(p.distance(a->centre) - a->radius) <= tol)) return std::nullopt;
    const double h = profile::angular_offset(*a, p);
    // The tolerance becomes an angle here: with radius 10 and tol 0.01 the slack is 0.001 radians.
    // A point past the end by no more than that clamps to 1, and one just before the start, whose
    // offset is nearly a full turn, becomes 0.
    const double slack = tol / a->radius, sweep = std::fabs(a->sweep);
    if (h <= slack + sweep) return std::fmin(h / sweep, 1.0);
    if (profile::FULL_TURN - h <= slack) return 0.0;
    return std::nullopt;
  }
  const auto& s = curve.as<Spline>()->spline;
  const double u = s.closest_parameter(p);
  if (!(p.distance(s.point(u)) <= tol)) return std::nullopt;
  // The knot range maps onto 0 to 1: with knots from 2 to 6, u = 3 gives 0.25. piece applies the
  // inverse mapping.
  const double k0 = s.knots.front();
  return (u - k0) / (s.knots.back() - k0);
}

// The end points of every edge that is not a full circle, in edge order.
std::vector<Vec2> free_ends(std::span<const ProfileEdge> edges) {
  std::vector<Vec2> ends;
  ends.reserve(2 * edges.size());
  for (const ProfileEdge& e : edges) {
    // A full circle starts and ends at a mere seam, which must not cut the curves that pass
    // through it.
    if (e.curve.full_circle()) continue;
    ends.push_back(e.curve.evaluate(0.0));
    ends.push_back(e.curve.evaluate(1.0));
  }
  return ends;
}

// The pieces of one edge between its kept cuts, numbered from 1.
void cut_edge(const ProfileEdge& edge, std::vector<Cut>& cuts, double tol, std::vector<ProfileEdge>& out) {
  // The cuts arrive as curve ends first, then crossings, in no order along the edge. The stable
  // sort leaves an end ahead of a crossing with the same parameter, so the end's point is the one
  // kept.
  std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.t < b.t; });
  std::vector<Cut> chain{{0.0, edge.curve.evaluate(0.0)}};
  for (const Cut& c : cuts) {
    // Each cut is compared with the last one kept, not with the last one seen: with tol 0.01, cuts
    // at 4.000, 4.006 and 4.012 along a line leave 4.000 and 4.012. The edge's start is exempt,
    // since inside has already turned away cuts too near either end.
    if (chain.size() > 1 && c.point.distance(chain.back().point) <= tol) continue;
    chain.push_back(c);
  }
  chain.push_back({1.0, edge.curve.evaluate(1.0)});
  for (std::size_t k = 1; k < chain.size(); ++k) {
    // Neighbouring pieces are built from the same Cut, which makes them meet there. An edge of
    // segment 2 with one cut yields segments 65538 and 131074; an uncut edge still yields one
    // piece, numbered 1.
    out.push_back({piece(edge.curve, chain[k - 1], chain[k]), edge.entity,
                   edge.segment + PIECE_STEP * static_cast<std::uint32_t>(k)});
  }
}

}  // namespace

std::optional<double> inside(const Curve2& curve, Vec2 point, double tolerance) {
  const auto t = parameter_on(curve, point, tolerance);
  if (!t) return std::nullopt;
  const double length = curve.length();
  if (*t * length > tolerance && (1.0 - *t) * length > tolerance) return t;
  return std::nullopt;
}

Curve2 piece(const Curve2& curve, const Cut& from, const Cut& to) {
  if (curve.as<Line>() != nullptr) return Line{from.point, to.point};
  // An arc keeps its centre and radius and narrows its angles, so the cut points themselves are
  // not used. Start angle 0 and sweep 2, cut from 0.25 to 0.75, give start angle 0.5 and sweep 1.
  // A negative sweep stays negative.
  if (const auto* a = curve.as<Arc>()) return Arc{a->centre, a->radius, a->start_angle + from.t * a->sweep, (to.t - from.t) * a->sweep};
  const auto& s = curve.as<Spline>()->spline;
  const double k0 = s.knots.front(), kn = s.knots.back();
  const double u0 = k0 + from.t * (kn - k0), u1 = k0 + to.t * (kn - k0);
  // A range that is empty, reversed, outside the knots or NaN fails this test, and the curve comes
  // back whole.
  if (!(k0 <= u0 && u0 < u1 && u1 <= kn)) return curve;
  spline::BSplineN<Vec2> out = s;
  if (u0 > k0) {
    auto parts = out.split(u0);
    if (!parts) return curve;
    out = std::move(parts->second);
  }
  // The second split works on what the first one left, with u1 still in the source's knot values.
  // An end that coincides with the knot range needs no split.
  if (u1 < kn) {
    auto parts = out.split(u1);
    if (!parts) return curve;
    out = std::move(parts->first);
  }
  // The outer control points are set to the cut points, so that two neighbouring pieces hold
  // exactly the same value where they join.
  out.control_points.front() = from.point;
  out.control_points.back() = to.point;
  return Spline{std::move(out)};
}

// Equal ends in either direction are not enough, since an arc and its chord share both; the middle
// of a must also lie on b.
bool same_piece(const Curve2& a, const Curve2& b, double tolerance) {
  const Vec2 a0 = a.evaluate(0.0), a1 = a.evaluate(1.0), b0 = b.evaluate(0.0), b1 = b.evaluate(1.0);
  const bool along = a0.distance(b0) <= tolerance && a1.distance(b1) <= tolerance;
  const bool against = a0.distance(b1) <= tolerance && a1.distance(b0) <= tolerance;
  if (!along && !against) return false;
  const Vec2 m = a.evaluate(0.5);
  return b.closest_point(m, tolerance).distance(m) <= tolerance;
}

SplitPieces split_pieces(std::span<const ProfileEdge> edges, const std::set<std::uint64_t>& linked,
                         double tolerance) {
  const double tol = tolerance;
  const std::size_t n = edges.size();
  std::vector<Box> boxes(n);
  for (std::size_t i = 0; i < n; ++i) boxes[i] = edges[i].curve.bounds();
  std::vector<std::size_t> parent(n);
  // Edges are grouped by union-find, each one starting as its own root.
  for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  std::vector<std::vector<Vec2>> splits(n);
  std::vector<bool> marked = profile::steps::branched(edges, tol);

  // A full circle has no ends, so any contact counts as interior to it.
  const auto interior = [&](const Curve2& c, Vec2 p) {
    return c.full_circle() || (p.distance(c.evaluate(0.0)) > tol && p.distance(c.evaluate(1.0)) > tol);
  };
  for (const auto& [i, j] : profile::overlapping_pairs(boxes, tol)) {
    const profile::Intersections r = profile::intersections(edges[i].curve, edges[j].curve, tol);
    // Contact at the ends of both curves is no crossing, but an end of one touching the middle of
    // the other is. An overlap counts even without points.
    bool crossing = r.overlap;
    for (const Vec2 p : r.points) {
      if (interior(edges[i].curve, p)) {
        splits[i].push_back(p);
        crossing = true;
      }
      if (interior(edges[j].curve, p)) {
        splits[j].push_back(p);
        crossing = true;
      }
    }
    if (!r.points.empty() || r.overlap) {
      const std::size_t ri = profile::steps::root(parent, i), rj = profile::steps::root(parent, j);
      // Any contact joins the two groups, and the smaller index stays root.
      if (ri != rj) parent[std::max(ri, rj)] = std::min(ri, rj);
    }
    // Marking i is enough: a crossing implies contact, so i and j are in one group by now.
    if (crossing) marked[i] = true;
  }

  // This waits until all groups are joined, because roots change until then. One marked edge makes
  // its whole group complex.
  std::vector<bool> complex_root(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (marked[i]) complex_root[profile::steps::root(parent, i)] = true;
  }
  SplitPieces out;
  out.simple.reserve(n);
  std::vector<std::size_t> complex;
  for (std::size_t i = 0; i < n; ++i) {
    if (complex_root[profile::steps::root(parent, i)]) complex.push_back(i);
    else out.simple.push_back(edges[i]);
  }

  // Every complex end that may lie on a complex edge, by box.
  std::vector<ProfileEdge> complex_edges;
  complex_edges.reserve(complex.size());
  for (const std::size_t i : complex) complex_edges.push_back(edges[i]);
  const std::vector<Vec2> ends = free_ends(complex_edges);
  std::vector<Box> reach(complex.size());
  for (std::size_t k = 0; k < complex.size(); ++k) reach[k] = profile::steps::grown(boxes[complex[k]], tol);
  const auto candidates = profile::steps::points_in_boxes(reach, ends);

  std::vector<ProfileEdge> pieces;
  std::vector<Cut> cuts;
  for (std::size_t k = 0; k < complex.size(); ++k) {
    const ProfileEdge& e = edges[complex[k]];
    cuts.clear();
    for (const std::size_t c : candidates[k]) {
      // An edge's own ends can be among its candidates; inside drops cuts that close to an end.
      if (const auto t = inside(e.curve, ends[c], tol)) cuts.push_back({*t, ends[c]});
    }
    for (const Vec2 p : splits[complex[k]]) {
      if (const auto t = inside(e.curve, p, tol)) cuts.push_back({*t, p});
    }
    cut_edge(e, cuts, tol, pieces);
  }

  std::vector<Box> piece_boxes(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) piece_boxes[i] = pieces[i].curve.bounds();
  std::vector<bool> kept(pieces.size(), true);
  for (const auto& [a, b] : profile::overlapping_pairs(piece_boxes, tol)) {
    // A piece already dropped takes no further part, so of several equal pieces one always
    // remains.
    if (!kept[a] || !kept[b] || !same_piece(pieces[a].curve, pieces[b].curve, tol)) continue;
    const bool la = linked.contains(pieces[a].entity), lb = linked.contains(pieces[b].entity);
    // When just one of the two is linked, the linked piece goes. Otherwise the higher pair of
    // entity and segment goes: of (3, 65536) and (5, 65536), the piece of entity 5.
    if (la != lb) kept[la ? a : b] = false;
    else kept[std::pair{pieces[a].entity, pieces[a].segment} > std::pair{pieces[b].entity, pieces[b].segment} ? a : b] = false;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (kept[i]) out.pieces.push_back(std::move(pieces[i]));
  }
  return out;
}

}  // namespace ombric_sketch::arrange
