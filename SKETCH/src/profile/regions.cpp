// Region extraction: groups of curves that meet end to end are walked into wires here, the rest are cut
// and arranged; every wire is checked, boundaries must not meet, wires nest by containment, and wires of
// even depth become regions with the wires directly inside them as holes.
//
// Notation: tol is the tolerance; W is the list of candidate wires (simple wires, then the outline of
// every arranged group); a wire's depth is its number of nesting steps to a wire without parent.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <variant>

#include "ombric_sketch/arrange.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/order.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/spline.hpp"
#include "steps.hpp"

namespace ombric_sketch::profile {

namespace {

// An end of a group's edge: the edge's place in the group and which end.
struct End {
  std::size_t edge = 0;
  bool at_end = false;
};

using Wires = std::vector<ClosedWire>;

// Gives one id per edge in wire order, so an entity that supplies several edges is repeated.
std::vector<std::uint64_t> entities_of(const ClosedWire& wire) {
  std::vector<std::uint64_t> out;
  out.reserve(wire.edges.size());
  for (const ProfileEdge& e : wire.edges) out.push_back(e.entity);
  return out;
}

// An area of exactly tol² still counts as degenerate, as do NaN and infinity. With tol 0.01 the
// area must exceed 0.0001 in size.
bool degenerate_area(double area, double tol) { return !std::isfinite(area) || !(std::fabs(area) > tol * tol); }

// The wires of one group of simple edges, or the group's one problem.
std::variant<Wires, ProfileError> walk_group(std::span<const ProfileEdge> simple, const std::vector<std::size_t>& group,
                                             double tol) {
  Wires wires;
  // A full circle closes on itself and needs no joining. Only the first edge is examined, so this
  // branch relies on such a circle being alone in its group.
  if (simple[group.front()].curve.full_circle()) {
    wires.push_back({{simple[group.front()]}});
  } else {
    const std::size_t m = group.size();
    std::vector<Vec2> ends(2 * m);
    for (std::size_t k = 0; k < m; ++k) {
      // Edge k owns slots 2k (start) and 2k + 1 (end); the vertex numbers from join_ends use the
      // same slots.
      ends[2 * k] = simple[group[k]].curve.evaluate(0.0);
      ends[2 * k + 1] = simple[group[k]].curve.evaluate(1.0);
    }
    auto joined = join_ends(ends, tol);
    if (!joined) return std::move(joined.error());
    const std::vector<std::size_t>& vertex = *joined;
    // Indexed by the representative slot of each joined vertex. Slots that represent no vertex
    // keep an empty list, which the check below passes over.
    std::vector<std::vector<End>> incident(2 * m);
    for (std::size_t k = 0; k < m; ++k) {
      incident[vertex[2 * k]].push_back({k, false});
      incident[vertex[2 * k + 1]].push_back({k, true});
    }
    // A closed wire needs exactly two edge ends at every vertex. An edge whose two ends join each
    // other supplies both by itself. Scanning in slot order makes the reported problem the one at
    // the lowest slot.
    for (std::size_t v = 0; v < 2 * m; ++v) {
      const auto& list = incident[v];
      if (list.size() == 1) return ProfileError::OpenVertex{ends[v], simple[group[list[0].edge]].entity};
      if (list.size() >= 3) {
        std::vector<std::uint64_t> entities;
        for (const End& e : list) entities.push_back(simple[group[e.edge]].entity);
        return ProfileError::BranchedVertex{ends[v], std::move(entities)};
      }
    }
    std::vector<bool> walked(m, false);
    // Each pass starts at the first edge not yet used and follows one loop, so a group holding
    // several loops gives several wires.
    for (std::size_t first = 0; first < m; ++first) {
      if (walked[first]) continue;
      const std::size_t home = vertex[2 * first];
      std::size_t at = home, k = first;
      ClosedWire wire;
      wire.edges.reserve(m);
      while (true) {
        if (walked[k]) return ProfileError::Invalid{"Wire traversal reused an edge"};
        walked[k] = true;
        const ProfileEdge& e = simple[group[k]];
        // Arriving at the edge's start vertex means it is walked forwards; otherwise it is
        // reversed so that each edge begins where the last one stopped. An edge closed on itself
        // takes the first branch and ends the loop at once.
        if (at == vertex[2 * k]) {
          wire.edges.push_back(e);
          at = vertex[2 * k + 1];
        } else {
          wire.edges.push_back({e.curve.reversed(), e.entity, e.segment});
          at = vertex[2 * k];
        }
        if (at == home) break;
        // One of the two ends at this vertex belongs to the edge just walked, so at most one
        // unwalked edge can be left to follow.
        const auto next = std::find_if(incident[at].begin(), incident[at].end(), [&](const End& x) { return !walked[x.edge]; });
        if (next == incident[at].end()) return ProfileError::Invalid{"Wire traversal did not close"};
        k = next->edge;
      }
      wires.push_back(std::move(wire));
    }
  }
  for (const ClosedWire& w : wires) {
    if (degenerate_area(w.signed_area(), tol)) return ProfileError::DegenerateWire{entities_of(w)};
  }
  std::vector<std::uint64_t> smallest(wires.size());
  for (std::size_t w = 0; w < wires.size(); ++w) {
    const auto entities = entities_of(wires[w]);
    // Every wire holds at least one edge here, so the minimum exists. The wires of a group are
    // returned in ascending order of their smallest entity id.
    smallest[w] = *std::min_element(entities.begin(), entities.end());
  }
  return order::reorder(std::move(wires), order::order_ord(smallest));
}

bool finite_curve(const Curve2& curve) {
  if (const auto* l = curve.as<Curve2::Line>()) return l->start.is_finite() && l->end.is_finite();
  if (const auto* a = curve.as<Curve2::Arc>()) {
    return a->centre.is_finite() && std::isfinite(a->radius) && std::isfinite(a->start_angle) &&
           std::isfinite(a->sweep) && a->radius > 0.0 && std::fabs(a->sweep) <= FULL_TURN;
  }
  // Any curve that is neither line nor arc is taken to be a spline, and the pointer is used
  // without a test.
  const auto& s = curve.as<Curve2::Spline>()->spline;
  return std::all_of(s.control_points.begin(), s.control_points.end(), [](Vec2 p) { return p.is_finite(); }) &&
         spline::validate_knots(s.degree, s.knots, s.control_points.size()).has_value();
}

// A wire fit to bound a region: sound edges of more than tol in length, each ending where the next starts,
// and an area above tol².
bool sound_wire(const ClosedWire& wire, double tol) {
  const std::size_t m = wire.edges.size();
  for (std::size_t k = 0; k < m; ++k) {
    const Curve2& c = wire.edges[k].curve;
    if (!finite_curve(c) || !(c.length() > tol)) return false;
    // The modulo pairs the last edge with the first; a wire of one edge has its end compared with
    // its own start. The negated comparisons make a NaN distance or length fail.
    if (!(c.evaluate(1.0).distance(wire.edges[(k + 1) % m].curve.evaluate(0.0)) <= tol)) return false;
  }
  return !degenerate_area(wire.signed_area(), tol);
}

// The first pair of edges of different wires (or of one wire, away from where consecutive edges join)
// that overlap or meet; pairs within one arranged outline are the arrangement's concern.
std::optional<ProfileError> meeting_boundaries(const Wires& w, const std::vector<bool>& outline, double tol) {
  struct Place {
    std::size_t wire = 0;
    std::size_t index = 0;
  };
  std::vector<Place> places;
  std::vector<Box> boxes;
  for (std::size_t i = 0; i < w.size(); ++i) {
    for (std::size_t k = 0; k < w[i].edges.size(); ++k) {
      places.push_back({i, k});
      boxes.push_back(w[i].edges[k].curve.bounds());
    }
  }
  std::vector<Vec2> allowed;
  // Places are filled wire by wire and pairs come lower index first, so within one wire a.index is
  // always below b.index.
  for (const auto& [p, q] : overlapping_pairs(boxes, tol)) {
    const Place a = places[p], b = places[q];
    if (a.wire == b.wire && outline[a.wire]) continue;
    const ClosedWire& wire = w[a.wire];
    const ProfileEdge& ea = wire.edges[a.index];
    const ProfileEdge& eb = w[b.wire].edges[b.index];
    allowed.clear();
    if (a.wire == b.wire) {
      // Consecutive edges may meet only at their common end. In a wire of four edges, pair (0, 1)
      // may meet at the end of edge 0, pair (0, 3) at its start, and pair (0, 2) nowhere. In a
      // wire of two edges both conditions hold, so both ends are allowed.
      if (b.index == a.index + 1) allowed.push_back(ea.curve.evaluate(1.0));
      if (a.index == 0 && b.index + 1 == wire.edges.size()) allowed.push_back(ea.curve.evaluate(0.0));
    }
    const Intersections r = intersections(ea.curve, eb.curve, tol);
    const bool stray = std::any_of(r.points.begin(), r.points.end(), [&](Vec2 x) {
      return std::none_of(allowed.begin(), allowed.end(), [&](Vec2 y) { return x.distance(y) <= tol; });
    });
    // An overlap is refused even between consecutive edges, since allowed points excuse only
    // single meeting points.
    if (r.overlap || stray) return ProfileError::IntersectingBoundaries{{ea.entity, eb.entity}};
  }
  return std::nullopt;
}

Vec2 first_point(const ClosedWire& wire) { return wire.edges.front().curve.evaluate(0.0); }

void sort_by_key(std::vector<Region>& regions) {
  std::stable_sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.key < b.key; });
}

}  // namespace

std::expected<RegionExtraction, ProfileError> regions_of_edges(std::span<const ProfileEdge> edges,
                                                               const std::set<std::uint64_t>& linked,
                                                               double tolerance) {
  return steps::regions_of_split(arrange::split_pieces(edges, linked, tolerance), tolerance);
}

std::expected<RegionExtraction, ProfileError> steps::regions_of_split(arrange::SplitPieces split, double tolerance) {
  const double tol = tolerance;
  RegionExtraction out;

  Wires w;
  // A problem in one group is recorded and the other groups still yield wires, unlike the failures
  // further down, which end the whole extraction.
  for (const auto& group : steps::end_groups(split.simple, tol)) {
    auto walked = walk_group(split.simple, group, tol);
    if (auto* problem = std::get_if<ProfileError>(&walked)) {
      out.problems.push_back(std::move(*problem));
      continue;
    }
    for (ClosedWire& wire : std::get<Wires>(walked)) w.push_back(std::move(wire));
  }
  {
    std::vector<RegionKey> keys;
    keys.reserve(w.size());
    for (const ClosedWire& wire : w) keys.push_back(RegionKey::of(wire));
    // Sorting must happen before the outlines are appended, because the outline flags and all
    // later arrays refer to wires by their position in w.
    w = order::reorder(std::move(w), order::order_ord(keys));
  }

  auto arranged = arrange::arrange(std::move(split.pieces), out.problems, tol);
  if (!arranged) return std::unexpected(std::move(arranged.error()));
  std::vector<bool> outline(w.size(), false);
  // Regions are sorted by key later and lose their position in w, so the key is what leads back to
  // the arranged group.
  std::map<RegionKey, std::size_t> group_of_outline;
  for (std::size_t g = 0; g < arranged->size(); ++g) {
    w.push_back((*arranged)[g].outline);
    outline.push_back(true);
    group_of_outline.emplace(RegionKey::of(w.back()), g);
  }

  for (const ClosedWire& wire : w) {
    // Empty wires are refused first, because code further down takes a wire's first edge without
    // checking.
    if (wire.edges.empty()) return std::unexpected(ProfileError::DegenerateWire{{}});
    if (!sound_wire(wire, tol)) return std::unexpected(ProfileError::DegenerateWire{entities_of(wire)});
  }
  // This has to precede the nesting, since containment of one wire in another is only clear-cut
  // when their boundaries do not meet.
  if (auto meeting = meeting_boundaries(w, outline, tol)) return std::unexpected(std::move(*meeting));

  const std::size_t n = w.size();
  std::vector<double> areas(n);
  for (std::size_t i = 0; i < n; ++i) areas[i] = w[i].signed_area();
  const auto parent = steps::nesting_parents(w, areas, tol);
  constexpr std::size_t UNKNOWN = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> depth(n, UNKNOWN);
  std::vector<std::size_t> chain;
  for (std::size_t i = 0; i < n; ++i) {
    // Parents have strictly larger areas, so every chain ends.
    std::size_t j = i;
    chain.clear();
    // Climbs until a wire of known depth or one without parent, then fills in the chain from the
    // outermost inwards. If wire 0 lies in 1 and 1 in 2, starting from 0 gives the chain 0, 1;
    // wire 2 gets depth 0, then 1 gets 1 and 0 gets 2. Known depths are reused, so no chain is
    // climbed twice.
    while (depth[j] == UNKNOWN && parent[j]) {
      chain.push_back(j);
      j = *parent[j];
    }
    if (depth[j] == UNKNOWN) depth[j] = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) depth[*it] = depth[*parent[*it]] + 1;
  }
  std::vector<std::vector<std::size_t>> children(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (parent[i]) children[*parent[i]].push_back(i);
  }

  std::vector<Region> regions;
  for (std::size_t i = 0; i < n; ++i) {
    // Odd depths are holes and are emitted with their parent. For three nested wires, the outer
    // one becomes a region with the middle one as its hole, and the innermost becomes a region of
    // its own.
    if (depth[i] % 2 != 0) continue;
    // Outer boundaries are turned to positive area and holes to negative, whichever way the wires
    // were walked.
    Region r{RegionKey::of(w[i]), areas[i] <= 0.0 ? w[i].reversed() : w[i], {}};
    for (const std::size_t c : children[i]) r.holes.push_back(areas[c] > 0.0 ? w[c].reversed() : w[c]);
    regions.push_back(std::move(r));
  }
  sort_by_key(regions);

  for (Region& region : regions) {
    const auto found = group_of_outline.find(region.key);
    // A region bounded by a simple wire is final as it stands. One bounded by an arranged outline
    // is replaced by the faces of its group, and its holes are shared out among them.
    if (found == group_of_outline.end()) {
      out.regions.push_back(std::move(region));
      continue;
    }
    const Wires& faces = (*arranged)[found->second].faces;
    std::vector<Vec2> starts;
    for (const ClosedWire& hole : region.holes) starts.push_back(first_point(hole));
    // This only narrows down which holes to try for each face; the call to contains below decides,
    // using the hole's first point to stand for the whole hole.
    const auto maybe = steps::points_maybe_inside(faces, starts, tol);
    for (std::size_t f = 0; f < faces.size(); ++f) {
      Region face{RegionKey::of(faces[f]), faces[f].oriented(true), {}};
      for (const std::size_t h : maybe[f]) {
        if (contains(starts[h], faces[f].edges, tol)) face.holes.push_back(region.holes[h]);
      }
      out.regions.push_back(std::move(face));
    }
  }
  // Faces were put in at the place of their outline, which can break the key order, so the final
  // list is sorted again.
  sort_by_key(out.regions);
  return out;
}

}  // namespace ombric_sketch::profile

namespace ombric_sketch::model {

std::expected<profile::RegionExtraction, profile::ProfileError> Sketch::regions(bool include_construction,
                                                                               double tolerance) const {
  // The same tolerance serves the export and the extraction, and an export error is passed on
  // before any region work starts.
  auto edges = export_curves(include_construction, tolerance);
  if (!edges) return std::unexpected(std::move(edges.error()));
  return profile::regions_of_edges(*edges, linked, tolerance);
}

}  // namespace ombric_sketch::model
