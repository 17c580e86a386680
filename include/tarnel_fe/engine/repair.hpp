// The repair panel's rows of a feature's broken picks and the candidates offered in their place; the
// replacement of a feature's picks, and sentences naming deleted features as the user knew them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "ombric_part/form.hpp"
#include "tarnel_fe/engine/repair_state.hpp"
#include "tarnel_fe/fwd.hpp"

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

// (pick slot name, index).
using Slot = std::pair<std::string, std::size_t>;

// One row of the repair panel: every pick of the feature that lost one face.
struct Row {
  // The lost face of the row's first item.
  ombric_part::form::Ref lost{ombric_part::form::Ref::Face{}};
  // The highest state among the row's items.
  State state = State::Fine;
  // The chosen item's number when `state` is `Check`.
  double check_value = 0.0;
  // Every pick in the row, in plan order.
  std::vector<Slot> picks;
  // The lost face's readable name, numbered when another row reads the same.
  std::string called;
  // (candidate label, reason) of the chosen item's candidates, likeliest first; `candidates` in that order.
  std::vector<std::pair<std::string, std::string>> offers;
  std::vector<ombric_part::form::Ref> candidates;
  // The candidates' faces, in that order.
  std::vector<ombric_part::feature::FaceRef> faces;
  // The chosen item: the first with the highest state.
  Slot slot;
  friend bool operator==(const Row&, const Row&) = default;
};

// A face as the user reads it, with its surface when it resolves on the part's current bodies.
struct FaceKey {
  std::string label;
  std::optional<cadkernel::geom::surface::Surface> surface;
  friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

FaceKey face_key(const ombric_part::part::Part& part, const ombric_part::feature::FaceRef& face);

// The panel rows of the feature's repair plan against the last healthy part; none without a healthy part,
// when an earlier feature is to blame or when the plan fails.
std::vector<Row> rows(const design::DesignDoc& design, std::uint64_t feature);

// Whether the feature has a changed or lost pick the user has not repaired (false in the cases `rows` has
// none).
bool needs(const design::DesignDoc& design, std::uint64_t feature);

// The pick with the chosen candidate, then each other waiting pick that lost the same face with its first
// candidate on the chosen one's surface; "That choice is gone · the design changed since" when the plan no
// longer holds the pick or the candidate.
std::expected<std::vector<Replacement>, std::string> choose(const ombric_part::part::Part& live,
                                                            const ombric_part::part::Part& healthy,
                                                            std::uint64_t feature, std::string_view slot,
                                                            std::size_t index,
                                                            const ombric_part::feature::FaceRef& lost,
                                                            std::size_t candidate);

// `replace` of what `choose` gives against the design's last healthy part.
std::expected<std::vector<Slot>, std::string> apply(const design::DesignDoc& design, ombric_part::part::Part& live,
                                                    std::uint64_t feature, std::string_view slot,
                                                    std::size_t index, const ombric_part::feature::FaceRef& lost,
                                                    std::size_t candidate);

}  // namespace tarnel_fe::engine::repair
