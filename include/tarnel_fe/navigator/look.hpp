// How a part feature is called and drawn everywhere in the front end: its kind word and icon, its display
// name (the name the user gave it, else the kind word and its ordinal among features of that word), its tree
// title, the name sentences and undo steps use, and the short readout of its leading value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnel_fe/fwd.hpp"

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

// The display names and titles of every feature of a part, made in one pass: what a whole tree of rows reads.
class Names {
 public:
  explicit Names(const ombric_part::part::Part& part);
  // The display name of the feature, as `name` gives it; none without such a feature.
  std::optional<std::string_view> of(std::uint64_t id) const;
  // The tree title, as `title` gives it.
  std::optional<std::string> title(std::uint64_t id) const;
  // The feature's position in the part.
  std::optional<std::size_t> index(std::uint64_t id) const;

 private:
  const ombric_part::part::Part* part_;
  std::vector<std::string> names_;
  std::unordered_map<std::uint64_t, std::size_t> at_;
};

// A step label: the name when it already begins with the word (then a blank or its end), else the word, a
// blank and the name in straight single quotes ("Extrude 'Base'").
std::string step(std::string_view word, std::string_view name);

// The tree title: the display name when it begins with the kind word, else "<word> · <name>"; none without
// such a feature.
std::optional<std::string> title(const ombric_part::part::Part& part, std::uint64_t id);

// The display name, or the part's label of a deleted feature ("deleted …").
std::string called(const ombric_part::part::Part& part, std::uint64_t id);

// The readout beside an unnamed feature: an extrude's forward end (its depth, "through all" or "up to"), else
// the kind's first numeric field with its unit; none for named features, sketches and kinds without one.
std::optional<std::string> detail(const ombric_part::part::Part& part, std::uint64_t id);
std::optional<std::string> detail(const ombric_part::feature::Feature& feature);

}  // namespace tarnel_fe::navigator::look
