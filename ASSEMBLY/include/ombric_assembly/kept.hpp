// Interference checks kept with an assembly, and the last result of one.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ombric_assembly/model.hpp"

namespace ombric_assembly::assembly {
struct State;
}

namespace ombric_assembly::kept {

struct KeptCheck {
  std::string name;  // one line
  std::vector<std::pair<model::Path, model::Path>> ignored_pairs;
  std::optional<std::vector<std::uint64_t>> scope;  // instance ids; none: every part
  double gap = 0.0;                                 // a length of 0 or more
  std::uint64_t id = 0;
  bool flag = false;

  friend bool operator==(const KeptCheck&, const KeptCheck&) = default;
};

// The worst clash a check found: its value and the two occurrences.
struct WorstPair {
  double value = 0.0;
  model::Path a;
  model::Path b;

  friend bool operator==(const WorstPair&, const WorstPair&) = default;
};

struct CheckResult {
  std::uint64_t fingerprint = 0;
  std::array<std::uint64_t, 4> counts{};
  std::optional<WorstPair> worst;

  friend bool operator==(const CheckResult&, const CheckResult&) = default;
};

// The kept checks' rules of the structural check: the sentence of the first fault, or success.
std::expected<void, std::string> check_structure(const assembly::State& state);

}  // namespace ombric_assembly::kept
