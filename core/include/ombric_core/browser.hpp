// What the feature tree shows of each feature: its row state from the part's features and rebuild results,
// and the one body a feature stands for. Read-only; callers recompute them whenever the part changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ombric_part/feature/refs.hpp"

namespace ombric_part::part {
struct Part;
}  // namespace ombric_part::part

namespace ombric_core::browser {

// Numbers are the order of the states.
struct RowState {
  struct Built {
    friend bool operator==(const Built&, const Built&) = default;
  };
  // At or after the roll-back position.
  struct RolledBack {
    friend bool operator==(const RolledBack&, const RolledBack&) = default;
  };
  struct Suppressed {
    friend bool operator==(const Suppressed&, const Suppressed&) = default;
  };
  // Suppressed because of the named feature.
  struct Inactive {
    std::string by;
    friend bool operator==(const Inactive&, const Inactive&) = default;
  };
  // Failed on its own, and no earlier feature failed on its own.
  struct Broken {
    std::string message;
    friend bool operator==(const Broken&, const Broken&) = default;
  };
  // Failed on its own after an earlier feature also did.
  struct AlsoBroken {
    std::string message;
    friend bool operator==(const AlsoBroken&, const AlsoBroken&) = default;
  };
  // Failed because a feature it depends on failed; `root` is the feature at the start of that chain.
  struct BrokenUpstream {
    std::uint64_t root = 0;
    friend bool operator==(const BrokenUpstream&, const BrokenUpstream&) = default;
  };
  // Missing or out of date; a rebuild is due.
  struct NotUpToDate {
    friend bool operator==(const NotUpToDate&, const NotUpToDate&) = default;
  };
  // Built, with notes or flagged regions for the user to check.
  struct Check {
    friend bool operator==(const Check&, const Check&) = default;
  };

  using Value =
      std::variant<Built, RolledBack, Suppressed, Inactive, Broken, AlsoBroken, BrokenUpstream, NotUpToDate, Check>;
  Value value;

  RowState() = default;
  template <class V>
  requires std::is_constructible_v<Value, V&&> RowState(V&& v) : value(std::forward<V>(v)) {}  // NOLINT

  // Copied, compared and destroyed in the library: every includer would emit the states' tables again.
  RowState(const RowState&);
  RowState(RowState&&) noexcept;
  RowState& operator=(const RowState&);
  RowState& operator=(RowState&&) noexcept;
  ~RowState();
  friend bool operator==(const RowState&, const RowState&);
};

// The state of the feature at `index`; `limit` is the roll-back position when the part has one, else the
// feature count.
RowState state(const ombric_part::part::Part& part, std::size_t index, std::size_t limit);

// The one body the feature made or changed, when it is still among the part's last bodies.
std::optional<ombric_part::feature::BodyKey> result_body(const ombric_part::part::Part& part, std::uint64_t feature);

}  // namespace ombric_core::browser
