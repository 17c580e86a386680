// Reading a State: effective parameters and suppression, feature lookup, and where two States first
// differ for a rebuild.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "ombric_part/part/state.hpp"
#include "part/first_change.hpp"

namespace ombric_part::part {

State::State() noexcept = default;
State::State(const State&) = default;
State::State(State&&) noexcept = default;
State& State::operator=(const State&) = default;
State& State::operator=(State&&) noexcept = default;
State::~State() = default;
// A defaulted comparison covers every member, so a field added to State takes part in equality
// without any change here.
bool operator==(const State&, const State&) = default;

// A missing text reads as an empty string. The static gives the returned reference something that
// outlives the call.
const std::string& SharedText::operator*() const {
  static const std::string empty;
  return text ? *text : empty;
}

// The part's parameters with the active configuration laid over them. Without an active
// configuration, or with one that has no entry, the base parameters are lent out and nothing is
// copied.
EffectiveParams State::effective_params() const {
  if (!active_config) return EffectiveParams::borrow(params);
  const auto config = configs.find(*active_config);
  if (config == configs.end()) return EffectiveParams::borrow(params);
  params::Params merged = *params;
  // The configuration wins on a shared name and may add new ones: base w=10, h=5 with w=20 gives
  // w=20, h=5. The merge works on a copy, so the base stays as it was.
  for (const auto& [name, text] : config->second) merged.insert_or_assign(name, text);
  return EffectiveParams::own(std::move(merged));
}

bool State::is_suppressed(std::uint64_t id, bool own) const {
  // A feature's own flag is final. A configuration can suppress further features but can't bring
  // back one that is suppressed itself.
  if (own) return true;
  if (!active_config) return false;
  const auto set = config_suppressed.find(*active_config);
  return set != config_suppressed.end() && set->second.contains(id);
}

std::size_t State::active_count() const {
  // A rollback beyond the end is ignored: with 5 features, 3 gives 3, 0 gives 0 and 9 gives 5. The
  // bound also means the cast can't lose digits.
  if (rollback && *rollback <= features.size()) return static_cast<std::size_t>(*rollback);
  return features.size();
}

// Walks the list from the front and returns a position, not an id, so the result holds just for
// this State's feature order.
std::optional<std::size_t> State::find(std::uint64_t id) const {
  std::size_t i = 0;
  for (const auto& f : features) {
    if (f.id == id) return i;
    ++i;
  }
  return std::nullopt;
}

namespace {

// A change of colour alone is not a change.
bool differ_in_substance(const feature::Feature& a, const feature::Feature& b) {
  // The address test comes first as a shortcut: when both States share the same stored feature,
  // the full comparison is skipped.
  if (&a == &b || a == b) return false;
  if (a.colour == b.colour) return true;
  // Reached just when the colours differ. Giving the copy the other colour and comparing again
  // shows whether anything else differs too.
  feature::Feature recoloured = a;
  recoloured.colour = b.colour;
  return !(recoloured == b);
}

// Equal features differ only in effective suppression, which needs the same configuration suppressing
// the same ids to agree.
bool same_suppression(const State& a, const State& b) {
  // Different configurations count as differing even if they suppress the same ids. That costs a
  // longer walk but can't hide a change.
  if (a.active_config != b.active_config) return false;
  if (!a.active_config) return true;
  const auto sa = a.config_suppressed.find(*a.active_config);
  const auto sb = b.config_suppressed.find(*b.active_config);
  if (sa == a.config_suppressed.end() || sb == b.config_suppressed.end()) {
    // A configuration without an entry suppresses nothing, so it agrees with one whose set is
    // empty.
    return (sa == a.config_suppressed.end() || sa->second.empty()) &&
           (sb == b.config_suppressed.end() || sb->second.empty());
  }
  return sa->second == sb->second;
}

// First position at which a feature or its effective suppression differs, or the shorter length if
// there is none. Lists of 5 and 7 features that agree on the first 5 give 5, the first added
// feature.
std::size_t first_feature_change(const State& a, const State& b, std::size_t prefix) {
  const std::size_t n = std::min(a.features.size(), b.features.size());
  // The known equal prefix may be skipped just when suppression agrees. Otherwise an unchanged
  // feature inside it may have been switched on or off, so the walk starts at 0.
  const std::size_t from = same_suppression(a, b) ? std::min(prefix, n) : 0;
  auto ia = a.features.iterator_at(from);
  auto ib = b.features.iterator_at(from);
  for (std::size_t j = from; j < n; ++j, ++ia, ++ib) {
    const auto& fa = *ia;
    const auto& fb = *ib;
    if (differ_in_substance(fa, fb)) return j;
    if (a.is_suppressed(fa.id, fa.suppressed) != b.is_suppressed(fb.id, fb.suppressed)) return j;
  }
  return n;
}

std::size_t first_in(const State& b, const std::set<std::uint64_t>& marked) {
  // SIZE_MAX stands for no change and drops out of the minimum taken in first_change_after.
  if (marked.empty()) return SIZE_MAX;
  std::size_t i = 0;
  for (const auto& f : b.features) {
    if (marked.contains(f.id)) return i;
    ++i;
  }
  return SIZE_MAX;
}

// Gathers the sketches whose links were removed, changed or added, then finds the earliest of them
// in b. A marked sketch that b no longer has adds nothing here.
std::size_t first_link_change(const State& a, const State& b) {
  std::set<std::uint64_t> marked;
  for (const auto& [id, link] : a.links) {
    const auto other = b.links.find(id);
    if (other == b.links.end()) {
      marked.insert(link.sketch);
    } else if (link.sketch != other->second.sketch || link.curves != other->second.curves ||
               link.entities != other->second.entities) {
      // A link that moved from one sketch to another affects both, the one it left and the one it
      // joined.
      marked.insert(link.sketch);
      marked.insert(other->second.sketch);
    }
  }
  for (const auto& [id, link] : b.links) {
    if (!a.links.contains(id)) marked.insert(link.sketch);
  }
  return first_in(b, marked);
}

std::size_t first_param_change(const State& a, const State& b) {
  const auto pa = a.effective_params();
  const auto pb = b.effective_params();
  if (*pa == *pb && a.meta.units == b.meta.units) return SIZE_MAX;
  // Differing texts or units need not change a result, so both sides are evaluated and compared by
  // name. Each side uses its own unit scale.
  const auto va = params::evaluate(*pa, feature::mm_per_unit(a.meta.units));
  const auto vb = params::evaluate(*pb, feature::mm_per_unit(b.meta.units));
  std::set<std::string, std::less<>> changed;
  for (const auto& [name, value] : va) {
    const auto other = vb.find(name);
    if (other == vb.end() || !(other->second == value)) changed.insert(name);
  }
  for (const auto& [name, value] : vb) {
    if (!va.contains(name)) changed.insert(name);
  }
  if (changed.empty()) return SIZE_MAX;
  std::size_t i = 0;
  for (const auto& f : b.features) {
    // The rebuild has to start at the first feature in b that uses a changed parameter, so a
    // change that no feature reads returns SIZE_MAX.
    for (const auto& use : f.parameter_uses()) {
      if (changed.contains(use.second)) return i;
    }
    ++i;
  }
  return SIZE_MAX;
}

}  // namespace

// Counts leading features that are fully equal, colour included. That is stricter than the
// substance test, so the count can be passed on as a prefix without skipping a real change. The
// length test must come before the iterators are read.
std::size_t equal_prefix(const State& a, const State& b) {
  const std::size_t n = std::min(a.features.size(), b.features.size());
  std::size_t j = 0;
  for (auto ia = a.features.begin(), ib = b.features.begin(); j < n && (&*ia == &*ib || *ia == *ib); ++ia, ++ib) ++j;
  return j;
}

// The prefix must not be longer than the true run of equal features, since nothing inside it is
// compared again when suppression agrees. The feature part is at most the shorter list's length,
// so the minimum is never SIZE_MAX.
std::size_t first_change_after(const State& a, const State& b, std::size_t prefix) {
  return std::min({first_feature_change(a, b, prefix), first_link_change(a, b), first_param_change(a, b)});
}

std::size_t first_change(const State& a, const State& b) { return first_change_after(a, b, 0); }

}  // namespace ombric_part::part
