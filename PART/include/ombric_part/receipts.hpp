// Repair plans: how each face a feature's picks name fared between a healthy and the current state, and
// ranked replacements for the broken ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/feature/refs.hpp"
#include "ombric_part/form.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::receipts {

// Every status after Resized needs a repair.
enum class RefStatus : std::uint8_t { Kept = 0, Shifted = 1, Resized = 2, Changed = 3, Lost = 4, Ambiguous = 5 };

struct Evidence {
  struct SameName {
    friend bool operator==(const SameName&, const SameName&) = default;
  };
  struct SameSurface {
    bool plane = false;
    friend bool operator==(const SameSurface&, const SameSurface&) = default;
  };
  // Labels of the features owning the faces it meets now and did not before.
  struct NowMeets {
    std::vector<std::string> labels;
    friend bool operator==(const NowMeets&, const NowMeets&) = default;
  };
  struct EdgeMoved {
    friend bool operator==(const EdgeMoved&, const EdgeMoved&) = default;
  };
  using Kind = std::variant<SameName, SameSurface, NowMeets, EdgeMoved>;
  Kind kind;

  Evidence(SameName v) : kind(v) {}             // NOLINT: evidence is one of its kinds
  Evidence(SameSurface v) : kind(v) {}          // NOLINT
  Evidence(NowMeets v) : kind(std::move(v)) {}  // NOLINT
  Evidence(EdgeMoved v) : kind(v) {}            // NOLINT

  // "same name", "same plane" or "same surface", "now meets A and B", "its edge moved here".
  std::string words() const;
  friend bool operator==(const Evidence&, const Evidence&) = default;
};

struct Suggestion {
  feature::FaceRef face;  // the candidate by its current name, with its hint
  form::Ref pick;         // the whole pick as it reads when taken
  std::vector<Evidence> evidence;
  double area_ratio = 0.0;  // candidate area over the lost face's healthy area
  double score = 0.0;       // 0..1

  // "Likely · same name, same plane · 88 %".
  std::string reason() const;
  friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

// One face named by one pick of the feature.
struct RepairItem {
  feature::FaceRef face;  // as the pick holds it; an edge's or vertex's hint when it has none
  std::string_view slot;
  std::size_t index = 0;
  RefStatus status = RefStatus::Kept;
  std::optional<double> area_ratio;     // current over healthy area, when found in both
  std::vector<Suggestion> suggestions;  // likeliest first
  friend bool operator==(const RepairItem&, const RepairItem&) = default;
};

// Tags of the other faces sharing an edge with the face.
std::set<std::uint64_t> meets(const cadkernel::topo::Solid& body, std::size_t face);
// Its neighbours and the number of faces of the body carrying its tag.
std::pair<std::set<std::uint64_t>, std::size_t> surroundings(const cadkernel::topo::Solid& body, std::size_t face);

}  // namespace ombric_part::receipts
