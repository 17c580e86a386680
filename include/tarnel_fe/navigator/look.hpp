// How a part feature is called and drawn everywhere in the front end: its kind word and icon, and its
// display name (the name the user gave it, else the kind word and its ordinal among features of that word).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombric_part::feature {
struct FeatureKind;
}
namespace ombric_part::part {
struct Part;
}

namespace tarnel_fe::navigator::look {

// A kind's display word ("Extrude", "Cut", "Plane") and icon id ("i17-extrude"); both static texts.
struct Look {
  std::string_view word;
  std::string_view icon;
  friend bool operator==(const Look&, const Look&) = default;
};

// The look of a kind; allocates nothing.
Look look(const ombric_part::feature::FeatureKind& kind);

// The feature's own name when it has one (not empty, not generated), else its kind word, a blank and the
// count of features of the same word up to and including it ("Extrude 2"); none without such a feature.
std::optional<std::string> name(const ombric_part::part::Part& part, std::uint64_t id);

}  // namespace tarnel_fe::navigator::look
