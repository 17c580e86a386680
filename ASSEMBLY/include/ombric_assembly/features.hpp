// Relations between occurrences that come from an assembly's structure rather than its mates: copies made
// by component patterns, and placed parts derived from another placed design.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/resolve/types.hpp"

namespace ombric_assembly::features {

struct Relation {
  // Copy `copy` of seed `seed` made by pattern `pattern`; the occurrence is [pattern, copy, seed].
  struct PatternCopy {
    std::uint64_t pattern = 0;
    std::uint64_t copy = 0;
    std::uint64_t seed = 0;
    friend bool operator==(const PatternCopy&, const PatternCopy&) = default;
  };
  // The opposite-hand mirror of the design placed by the top-level instances `sources`.
  struct DerivedMirror {
    std::vector<std::uint64_t> sources;
    friend bool operator==(const DerivedMirror&, const DerivedMirror&) = default;
  };
  // A linked copy of the design placed by the top-level instances `sources`.
  struct DerivedCopy {
    std::vector<std::uint64_t> sources;
    friend bool operator==(const DerivedCopy&, const DerivedCopy&) = default;
  };
  using Kind = std::variant<PatternCopy, DerivedMirror, DerivedCopy>;
  Kind kind;

  friend bool operator==(const Relation&, const Relation&) = default;
};

// Pattern copies in tree order, then the top-level parts made by a Derived Part feature, in leaf order.
std::vector<std::pair<model::Path, Relation>> relationships(const assembly::Assembly& assembly,
                                                            resolve::Library& library);

}  // namespace ombric_assembly::features
