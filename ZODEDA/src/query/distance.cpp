// Distances between picked entities: nearest samples in both directions, then the best candidates refined
// on the exact faces, edges and vertices.
#include <algorithm>
#include <cmath>

#include "base/order.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "constants.hpp"

namespace cadkernel::query {

using math::Vec3;

namespace {

// The a and b fields name the solid, not the direction of the search: pa and ea lie on the first
// solid whichever side the sample came from.
struct Candidate {
  double distance = INFINITY;
  Vec3 pa;
  Entity ea;
  Vec3 pb;
  Entity eb;
};

// The exact features to try around a coarse point of an entity.
std::vector<Feature> features_near(const SolidIndex& index, const Entity& e, Vec3 p, double r) {
  std::vector<Feature> out;
  if (const auto* f = e.as<Entity::Face>()) {
    // The face itself always comes first; its edges are added because the closest point of a
    // trimmed face may lie on its boundary, where the face feature alone gives no answer.
    out.push_back(Feature::Face{f->index});
    const topo::Face& face = index.solid->face(f->index);
    const math::BBox box{p - Vec3{r, r, r}, p + Vec3{r, r, r}};
    for (std::size_t edge : index.edges.overlapping(index.edge_boxes, box, 0.0)) {
      // The box query returns edges from the whole solid, so those that do not bound the picked
      // face are dropped; otherwise the distance could be measured to geometry that was not
      // picked.
      const bool bounds_face = std::any_of(face.loops.begin(), face.loops.end(), [&](const auto& loop) {
        return std::any_of(loop.begin(), loop.end(), [&](const topo::Coedge& ce) { return ce.edge == edge; });
      });
      if (bounds_face) out.push_back(Feature::Edge{edge});
    }
  } else if (const auto* ed = e.as<Entity::Edge>()) {
    out.push_back(Feature::Edge{ed->index});
  } else {
    out.push_back(Feature::Point{index.solid->vertex(std::get<Entity::Vertex>(e.kind).index)});
  }
  return out;
}

using Answer = std::optional<std::tuple<double, Vec3, Vec3>>;

// Keeps the first of equal distances, in the total order.
void keep_smaller(Answer& best, const Answer& next) {
  if (next && (!best || base::total_less(std::get<0>(*next), std::get<0>(*best)))) best = next;
}

}  // namespace

Distance entity_distance(const topo::Solid& a, std::span<const Entity> entities_a, const topo::Solid& b,
                         std::span<const Entity> entities_b) {
  const Samples sa = Samples::new_(a, entities_a);
  const Samples sb = Samples::new_(b, entities_b);
  const SolidIndex ia = SolidIndex::new_(a);
  const SolidIndex ib = SolidIndex::new_(b);

  auto candidates = par::par_map(sa.points.size(), [&](std::size_t i) {
    const auto& [p, e] = sa.points[i];
    const auto [d, q, f] = sb.nearest(p);
    return Candidate{d, p, e, q, f};
  });
  auto backward = par::par_map(sb.points.size(), [&](std::size_t i) {
    const auto& [p, e] = sb.points[i];
    // Searching from b swaps the roles: the hit q, f lies on a and therefore fills the first pair
    // of fields.
    const auto [d, q, f] = sa.nearest(p);
    return Candidate{d, q, f, p, e};
  });
  candidates.insert(candidates.end(), backward.begin(), backward.end());
  // The stable sort keeps forward candidates ahead of backward ones at equal distance, so the
  // choice below does not depend on chance.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return base::total_less(x.distance, y.distance); });

  const double reach = sa.chord + sb.chord;
  std::vector<Candidate> chosen;
  for (const Candidate& c : candidates) {
    if (chosen.size() == consts::REFINED_CANDIDATES) break;
    // Infinite and NaN distances carry no usable points to start from, and they do not count
    // towards the limit.
    if (std::isfinite(c.distance)) chosen.push_back(c);
  }
  const auto refined = par::par_map(chosen.size(), [&](std::size_t k) {
    const Candidate& c = chosen[k];
    // The radius covers the gap plus the sampling error of both sides: distance 5 with chords 0.1
    // and 0.2 gives 5.3.
    const double r = c.distance + reach;
    const auto near_a = features_near(ia, c.ea, c.pa, r);
    const auto near_b = features_near(ib, c.eb, c.pb, r);
    Answer best;
    // Each feature of a is tried against each of b: a face with four near edges against a single
    // edge makes five solves.
    for (const Feature& fa : near_a) {
      for (const Feature& fb : near_b) keep_smaller(best, closest_features(ia, fa, c.pa, ib, fb, c.pb));
    }
    return best;
  });
  Answer best;
  for (const Answer& r : refined) keep_smaller(best, r);
  // Reached when no finite candidate exists or each refinement was rejected. The points are then
  // mere placeholders, so callers must test the distance for infinity before using them.
  if (!best) return Distance{INFINITY, Vec3{}, Vec3{}};
  return Distance{std::get<0>(*best), std::get<1>(*best), std::get<2>(*best)};
}

}  // namespace cadkernel::query
