// The choice among the candidates of one reference, shared by the face, edge and vertex resolvers.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/order.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::refs {

template <class Ref>
std::string lost_text(const Ref& ref) {
  return fmt::format("reference lost: {} no longer exists", ref.display());
}

// The only candidate, or the one whose point (where(candidate)) is nearest the reference's hint, earlier
// winning ties; lost without candidates, ambiguous with several and no hint.
template <class Ref, class Where>
std::expected<Found, std::string> pick_candidate(const std::vector<Found>& found, const Ref& ref, Where where) {
  if (found.empty()) return std::unexpected(lost_text(ref));
  if (found.size() == 1) return found.front();
  if (!ref.hint) {
    return std::unexpected(fmt::format("reference ambiguous: {} matches {} entities and has no position hint",
                                       ref.display(), found.size()));
  }
  std::size_t best = 0;
  double best_d = 0.0;
  for (std::size_t k = 0; k < found.size(); ++k) {
    const double d = where(found[k]).distance(*ref.hint);
    if (k == 0 || base::total_less(d, best_d)) {
      best = k;
      best_d = d;
    }
  }
  return found[best];
}

}  // namespace ombric_part::refs
