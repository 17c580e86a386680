// One reference of a feature that the rebuild could not find, with the candidates offered in its place; the
// replacement of a feature's picks, and sentences naming deleted features as the user knew them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "ombric_part/form.hpp"

namespace ombric_part::part {
struct Part;
}
namespace tarnel_fe::engine::design {
struct DesignDoc;
}

namespace tarnel_fe::engine::repair {

// (pick slot name, index, replacement reference).
using Replacement = std::tuple<std::string, std::size_t, ombric_part::form::Ref>;

// Replaces the feature's picks in turn in a copy of the state, stopping at the first refusal, and commits
// the copy as one step, the replacements before a refusal included; the (slot, index) pairs replaced, or
// the refusal. "no feature #" and the id, nothing committed, when the part has no such feature.
std::expected<std::vector<std::pair<std::string, std::size_t>>, std::string> replace(
    ombric_part::part::Part& part, std::uint64_t feature, std::span<const Replacement> replacements);

// The readable name of a face: its label with its feature's row name as the tree names the feature, and a
// numbered instance as "#2" or "(copy 2)".
std::string called(const ombric_part::part::Part& part, const ombric_part::feature::FaceRef& face);

// The text with each "{name} was deleted" of a feature the last healthy part held and the live part lost
// naming it as the healthy part called it; unchanged without a healthy part.
std::string deleted_by_tree(const design::DesignDoc& design, std::string text);

struct Candidate {
  std::string title;
  std::string detail;
  friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct Row {
  // Where the lost reference was, for rows that carry a position.
  std::optional<std::array<double, 3>> position;
  // The two numbers that identify the reference within its feature.
  std::uint64_t slot = 0;
  std::uint64_t entry = 0;
  std::vector<Candidate> candidates;
  friend bool operator==(const Row&, const Row&) = default;
};

}  // namespace tarnel_fe::engine::repair
