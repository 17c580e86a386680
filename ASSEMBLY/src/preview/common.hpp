// What the preview sources share: scratch copies, the references of a mate, the failing test and the
// move test of placements.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "../assembly/ids.hpp"
#include "ombric_assembly/preview.hpp"

namespace ombric_assembly::preview::common {

// The first end, the second end and the first two extra references.
inline std::vector<const model::ConnRef*> references_of(const model::Mate& mate) {
  std::vector<const model::ConnRef*> out{&mate.a, &mate.b};
  for (std::size_t i = 0; i < mate.extra_ends.size() && i < 2; ++i) out.push_back(&mate.extra_ends[i]);
  return out;
}

inline const model::Mate* find_mate(const assembly::State& state, std::uint64_t id) {
  const auto at = std::ranges::find(state.mates, id, &model::Mate::id);
  return at == state.mates.end() ? nullptr : &*at;
}

inline const model::Instance* find_instance(const assembly::State& state, std::uint64_t id) {
  const auto at = std::ranges::find(state.instances, id, &model::Instance::id);
  return at == state.instances.end() ? nullptr : &*at;
}

// A missing instance counts as not fixed.
inline bool is_fixed(const assembly::State& state, std::uint64_t id) {
  const auto* instance = find_instance(state, id);
  return instance != nullptr && instance->fixed;
}

// The top instances of the mate's references that are not fixed (an id naming no instance is not fixed),
// over an index of the state's instances.
inline std::vector<std::uint64_t> free_tops(const assembly::State& state, const assembly::ids::IdIndex& instances,
                                            const model::Mate& mate) {
  std::vector<std::uint64_t> out;
  for (const auto* r : references_of(mate)) {
    const auto top = state.anchor(*r);
    const auto at = instances.find(top);
    if (at == assembly::ids::NONE || !state.instances[at].fixed) out.push_back(top);
  }
  return out;
}

// Conflicting, Unsatisfied, Unsolved or an Error.
inline bool is_failing(const solver::MateState& state) {
  using S = solver::MateState;
  return std::holds_alternative<S::Conflicting>(state.kind) || std::holds_alternative<S::Unsatisfied>(state.kind) ||
         std::holds_alternative<S::Unsolved>(state.kind) || std::holds_alternative<S::Error>(state.kind);
}

// Origin, x or z axis farther than 1e-6 from where they were.
inline bool frame_moved(const Frame& before, const Frame& after) {
  return before.o.distance(after.o) > 1e-6 || before.x.distance(after.x) > 1e-6 || before.z.distance(after.z) > 1e-6;
}

// The status of one of the assembly's own mates.
inline const solver::MateStatus* own_status(const solver::Solution& solution, std::uint64_t mate) {
  for (const auto& s : solution.statuses)
    if (s.mate == mate && s.owner.empty()) return &s;
  return nullptr;
}

// One transaction replacing the mate with the id by `mate`, keeping the id.
inline std::expected<void, std::string> replace_mate(assembly::Assembly& a, std::uint64_t id, const model::Mate& mate) {
  return a.transact_as([&](assembly::State& s) -> std::expected<void, std::string> {
    const auto at = std::ranges::find(s.mates, id, &model::Mate::id);
    if (at == s.mates.end()) return std::unexpected(fmt::format("no mate {}", id));
    *at = mate;
    at->id = id;
    return {};
  });
}

// One transaction per id setting the mate's suppressed flag; false at the first that fails.
inline bool suppress_each(assembly::Assembly& a, std::span<const std::uint64_t> ids) {
  for (const auto id : ids) {
    const auto done = a.transact_as([id](assembly::State& s) -> std::expected<void, std::string> {
      const auto at = std::ranges::find(s.mates, id, &model::Mate::id);
      if (at == s.mates.end()) return std::unexpected(fmt::format("no mate {}", id));
      at->suppressed = true;
      return {};
    });
    if (!done) return false;
  }
  return true;
}

// A free motion turns when its angular part is longer than 1e-6, and slides when it does not turn and
// its linear part is.
struct MotionKinds {
  bool slides = false;
  bool turns = false;
};

inline MotionKinds motion_kinds(std::span<const solver::InstanceDof> entries) {
  MotionKinds out;
  for (const auto& entry : entries)
    for (const auto& m : entry.motions) {
      const Vec3 linear{m.twist[0], m.twist[1], m.twist[2]};
      const Vec3 angular{m.twist[3], m.twist[4], m.twist[5]};
      if (angular.length() > 1e-6)
        out.turns = true;
      else if (linear.length() > 1e-6)
        out.slides = true;
    }
  return out;
}

}  // namespace ombric_assembly::preview::common
