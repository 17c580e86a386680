// Clash search: gap screen and common volumes per distinct pair key, cached in the library, the new keys
// computed on the parallel map.
#include "ombric_assembly/query/clash.hpp"
#include "ombric_assembly/resolve.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/query.hpp"

namespace ombric_assembly::query {

namespace {

using cadkernel::math::BBox;
using cadkernel::topo::Solid;

// The code after this check indexes placed without further tests, so both public searches call it
// before anything else.
void check_clash_pairs(std::span<const Placed> placed, std::span<const PlacedPair> pairs) {
  for (const auto& [a, b] : pairs)
    if (a >= placed.size() || b >= placed.size())
      base::panic(fmt::format("clash pair ({}, {}) is out of range of {} placed parts", a, b, placed.size()));
}

// Runs the job once per distinct key not yet in the cache, first pair of a key first, and stores the answers.
template <class Value, class KeyFn, class Job>
void clash_per_pair(std::unordered_map<PairKey, Value, PairKeyHash>& cache, std::span<const Placed> placed,
                    std::span<const PlacedPair> pairs, std::vector<PairKey>& keys, KeyFn&& key_of, Job&& job) {
  // Filled in step with pairs, so that the caller can find the answer for pairs[i] under keys[i]
  // afterwards.
  keys.clear();
  keys.reserve(pairs.size());
  for (const auto& [a, b] : pairs) keys.push_back(key_of(placed[a], placed[b]));
  std::vector<PlacedPair> scheduled;
  std::vector<std::size_t> scheduled_keys;
  KeySet seen;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Skips keys answered earlier as well as repeats within this call: for keys K1, K2, K1 with K2
    // cached, only the first pair is run.
    if (cache.contains(keys[i]) || !seen.insert(keys[i]).second) continue;
    scheduled.push_back(pairs[i]);
    scheduled_keys.push_back(i);
  }
  // The cache is read before the parallel run and written after it, so this function never changes
  // it while jobs are running.
  auto answers = resolve::par_map(std::span<const PlacedPair>(scheduled),
                                  [&](const PlacedPair& p) { return job(placed[p.first], placed[p.second]); });
  // Answers are matched to the schedule by position, and scheduled_keys leads from there back to
  // the key.
  for (std::size_t s = 0; s < scheduled.size(); ++s) cache.insert_or_assign(keys[scheduled_keys[s]], std::move(answers[s]));
}

// The margin widens the test on each axis: with 1e-6, boxes 5e-7 apart still count as meeting.
bool clash_boxes_meet(const BBox& a, const BBox& b, double margin) {
  return a.min.x <= b.max.x + margin && b.min.x <= a.max.x + margin && a.min.y <= b.max.y + margin &&
         b.min.y <= a.max.y + margin && a.min.z <= b.max.z + margin && b.min.z <= a.max.z + margin;
}

}  // namespace

// An edge used by exactly one face is an open border, so such a body encloses no volume. A body
// without faces is not closed either.
bool closed_body(const Solid& body) {
  if (body.faces.empty()) return false;
  return std::ranges::none_of(body.edge_faces(), [](const auto& uses) { return uses.size() == 1; });
}

// An empty result means one side has no bodies to measure; clashes_among does not take it as
// apart. Otherwise the smallest distance over all body pairs wins, and with none found the answer
// is that the gap lies beyond the limit.
std::optional<Gap> gap_job(const Placed& first, const Placed& second, double limit) {
  if (second.bodies.empty() || first.bodies.empty()) return std::nullopt;
  using P = cadkernel::query::Proximity;
  const cadkernel::control::Control none;
  std::optional<double> nearest;
  for (const auto& a : first.bodies)
    for (const auto& b : second.bodies) {
      const auto answer = cadkernel::control::unstoppable(cadkernel::query::proximity(a, b, false, none, limit));
      std::optional<double> d;
      if (const auto* apart = answer.as<P::Apart>()) d = apart->distance.distance;
      if (const auto* touching = answer.as<P::Touching>()) d = touching->distance.distance;
      if (const auto* unproved = answer.as<P::TouchingUnproved>()) d = unproved->distance.distance;
      if (answer.as<P::Overlapping>() != nullptr) d = 0.0;
      // Dropping non-finite distances here keeps a NaN out of the running minimum.
      if (!d || !std::isfinite(*d)) continue;
      nearest = nearest ? std::min(*nearest, *d) : *d;
    }
  if (nearest) return Gap{Gap::Near{*nearest}};
  return Gap{Gap::Beyond{limit}};
}

Common clash_job(const Placed& first, const Placed& second, const KeySet& apart) {
  Common out;
  // Must use the same key function as gaps_among, or the lookup would miss the pairs that were
  // screened out.
  if (apart.contains(Placed::gap_key(first, second))) return out;
  // Bodies and boxes belong together by index, so the loops stop at the shorter list.
  const std::size_t nf = std::min(first.bodies.size(), first.boxes.size());
  const std::size_t ns = std::min(second.bodies.size(), second.boxes.size());
  // Worked out once here, as the inner loop would otherwise repeat the edge scan for each body of
  // the first part.
  std::vector<bool> second_closed(ns);
  for (std::size_t j = 0; j < ns; ++j) second_closed[j] = closed_body(second.bodies[j]);
  for (std::size_t i = 0; i < nf; ++i) {
    if (!closed_body(first.bodies[i])) continue;
    for (std::size_t j = 0; j < ns; ++j) {
      if (!second_closed[j] || !clash_boxes_meet(first.boxes[i], second.boxes[j], 1e-6)) continue;
      auto common = cadkernel::query::interference(first.bodies[i], second.bodies[j]);
      if (!common) {
        // A failed body pair does not end the job: volumes of the other pairs still add up, and
        // the message of the last failure remains.
        out.message = common.error().display();
        continue;
      }
      if (!*common) continue;
      out.volume += cadkernel::query::mass_props(**common).volume;
      out.solids.push_back(std::move(**common));
    }
  }
  // Solids are stored in the first part's own frame, because the cached answer serves every pair
  // with the same relative placement, wherever it stands in the world.
  const auto back = first.transform.inverse();
  for (auto& solid : out.solids) solid = solid.transformed(back);
  return out;
}

void gaps_among(const resolve::Library& library, std::span<const Placed> placed, std::span<const PlacedPair> pairs) {
  check_clash_pairs(placed, pairs);
  // An entry that was searched to a shorter limit cannot tell whether a gap lies between that
  // limit and the present one. It has to go before the next step, which skips every key it finds
  // in the cache. The caches change even though the library is passed as const.
  std::erase_if(library.gaps, [](const auto& entry) {
    const auto* beyond = entry.second ? std::get_if<Gap::Beyond>(&entry.second->kind) : nullptr;
    return beyond != nullptr && beyond->limit < GAP_LIMIT;
  });
  std::vector<PairKey> keys;
  clash_per_pair(library.gaps, placed, pairs, keys, Placed::gap_key,
                 [](const Placed& a, const Placed& b) { return gap_job(a, b, GAP_LIMIT); });
}

std::vector<Interference> clashes_among(const resolve::Library& library, std::span<const Placed> placed,
                                        std::span<const PlacedPair> pairs) {
  check_clash_pairs(placed, pairs);
  BBox all;
  for (const auto& p : placed)
    for (const auto& box : p.boxes) all.grow(box);
  const double d = all.is_empty() ? 0.0 : (all.max - all.min).length();
  // The threshold grows with the square of the diagonal over all boxes: a diagonal of 1000 gives a
  // volume of 1, a diagonal of 100 gives 0.01.
  const double threshold = d * (d * 1e-6);

  // Has to run first, since the set of apart pairs is read from the gaps it stores.
  gaps_among(library, placed, pairs);
  KeySet apart;
  for (const auto& [key, gap] : library.gaps) {
    if (!gap) continue;
    const auto* near = std::get_if<Gap::Near>(&gap->kind);
    // Apart means beyond the limit or measured farther than it. Pairs without a gap answer were
    // skipped above and go on to the volume job.
    if (near == nullptr || near->distance > GAP_LIMIT) apart.insert(key);
  }

  std::vector<PairKey> keys;
  clash_per_pair(library.interference, placed, pairs, keys, Placed::pair_key,
                 [&apart](const Placed& a, const Placed& b) { return clash_job(a, b, apart); });
  std::vector<Interference> out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Cannot miss: each key was either cached already or has just been computed.
    const auto& common = library.interference.at(keys[i]);
    // The negated comparison also drops a NaN volume. A pair with a message is kept whatever its
    // volume, so a failed calculation shows up in the result.
    if (!(common.volume > threshold) && !common.message) continue;
    const auto& first = placed[pairs[i].first];
    Interference clash{first.path, placed[pairs[i].second].path, {}, common.message, common.volume};
    clash.solids.reserve(common.solids.size());
    // Brings the shared solids from the first part's frame to where this particular pair stands.
    for (const auto& solid : common.solids) clash.solids.push_back(solid.transformed(first.transform));
    out.push_back(std::move(clash));
  }
  return out;
}

}  // namespace ombric_assembly::query
