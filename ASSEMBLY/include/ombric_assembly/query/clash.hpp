// Clash search among placed parts: a proximity screen per pair, then the common volume of the pairs that
// come near, both kept in the library across calls.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/query/pair.hpp"
#include "ombric_assembly/resolve/types.hpp"

namespace ombric_assembly::query {

// Indices into a placed list; the first names the first part of the pair.
using PlacedPair = std::pair<std::size_t, std::size_t>;
using KeySet = std::unordered_set<PairKey, PairKeyHash>;

// How near the screen looks.
inline constexpr double GAP_LIMIT = 1e-6;

// One clash: the two occurrences, their common volume in world space and its volume (mm³), and the last
// sentence of a body pair whose common volume could not be built.
struct Interference {
  resolve::Path first;
  resolve::Path second;
  std::vector<cadkernel::topo::Solid> solids;
  std::optional<std::string> message;
  double volume = 0.0;
};

// The pairs that interfere, in pair order; an index at or past the end of `placed` is an internal error.
std::vector<Interference> clashes_among(const resolve::Library& library, std::span<const Placed> placed,
                                        std::span<const PlacedPair> pairs);
// The gap screen of the pairs into the library's `gaps`, by gap key; entries that screened a nearer limit
// are dropped first.
void gaps_among(const resolve::Library& library, std::span<const Placed> placed, std::span<const PlacedPair> pairs);

// A body with faces whose every edge is used more than once: not an open sheet.
bool closed_body(const cadkernel::topo::Solid& body);

// The jobs run on worker threads; they never touch the library.
// None when either part has no bodies.
std::optional<Gap> gap_job(const Placed& first, const Placed& second, double limit);
// The common volume of the closed bodies whose boxes meet, in the first part's coordinates; nothing at
// once when the pair's gap key is in `apart`.
Common clash_job(const Placed& first, const Placed& second, const KeySet& apart);

}  // namespace ombric_assembly::query
