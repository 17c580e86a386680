// The bound-number lookup of one State: parameter names answered from the evaluated parameters, "#id.field"
// from the numeric fields of features standing before the asking one. A bound field read this way is its
// own text evaluated for its feature; each is evaluated once per lookup and chains of them are followed on
// an explicit stack, so their depth costs no call frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_part/params.hpp"
#include "ombric_part/part/state.hpp"

namespace ombric_part::part {

class BoundNumbers {
 public:
  BoundNumbers(const State& state, const params::Quantities& quantities);

  // The text evaluated for the feature at the index: its references must stand before it.
  params::QuantityResult evaluate(std::string_view text, std::size_t at);
  // The text bound to the slot of the feature at the index, evaluated for that feature.
  params::QuantityResult slot(std::size_t at, const std::string& slot);
  double unit() const { return unit_; }

 private:
  using Key = std::pair<std::size_t, std::string>;
  // One evaluation; a bound field not yet known is set aside in `missing` and answered with a stand-in.
  params::QuantityResult once(std::string_view text, std::size_t at, std::optional<Key>& missing);
  params::QuantityResult answer(std::string_view name, std::size_t at, std::optional<Key>& missing);
  void settle(Key key);
  std::optional<std::size_t> index_of(std::uint64_t id);

  const State& state_;
  const params::Quantities& quantities_;
  double unit_;
  std::map<Key, params::QuantityResult> known_;
  std::vector<std::pair<std::uint64_t, std::size_t>> by_id_;  // sorted; filled on the first reference
};

struct Settled {
  std::size_t first = SIZE_MAX;  // the lowest index changed
  bool bound = false;            // some feature holds bindings
  bool refs = false;             // some binding reads another feature
};

// Whether the two States evaluate the same parameters in the same unit.
bool same_parameters(const State& a, const State& b);

// Writes the bound numbers of every feature of the State and refreshes generated names (of every feature,
// or only of those whose numbers changed). `settled`, when given, is a State settled before whose
// unchanged features need no second look.
Settled settle_state(State& state, bool every_name, const State* settled = nullptr);
// The same for the features at the indices (ascending) alone: enough when the others were settled with the
// same parameters and no binding reads another feature.
Settled settle_some(State& state, std::span<const std::size_t> indices);

}  // namespace ombric_part::part
