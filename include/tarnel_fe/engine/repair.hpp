// One reference of a feature that the rebuild could not find, with the candidates offered in its place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnel_fe::engine::repair {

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
