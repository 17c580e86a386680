// The assembly document: its one transaction procedure, undo, and solver results written back with or
// without an undo step.
#include <algorithm>

#include <fmt/format.h>

#include "ids.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_part/interface.hpp"

namespace ombric_assembly::assembly {

namespace {

// A solved frame counts as a move when its origin, x or z axis is farther than this from the stored one.
constexpr double SETTLE_TOLERANCE = 1e-6;

// The y axis is not compared, so a frame that differs in y alone counts as unmoved. The test is
// strict and looks at each distance separately: an origin shifted by 5e-7 is no move, one shifted
// by 2e-6 is.
bool moved(const model::Frame& now, const model::Frame& solved) {
  return now.o.distance(solved.o) > SETTLE_TOLERANCE || now.x.distance(solved.x) > SETTLE_TOLERANCE ||
         now.z.distance(solved.z) > SETTLE_TOLERANCE;
}

std::string no_instance(std::uint64_t id) { return fmt::format("no instance {}", id); }

}  // namespace

// The copy starts with empty undo and redo lists, since neither is carried over. A field added to
// the class has to be added here too, or the copy holds its default value.
Assembly Assembly::without_history() const {
  Assembly copy;
  copy.state = state;
  copy.last_paths = last_paths;
  copy.check_results = check_results;
  copy.taken = taken;
  copy.next = next;
  copy.revision = revision;
  copy.old_names = old_names;
  return copy;
}

Assembly Assembly::new_() {
  Assembly a;
  a.state.id = ombric_part::interface::new_part_id();
  return a;
}

// Works on its own copy and replaces the stored state only after the last check, so a failed
// return leaves state, undo, redo and revision as they were.
std::expected<void, std::string> Assembly::commit_copy(State copy, std::optional<std::string> label,
                                                       std::optional<std::string> detail) {
  // The equality test below compares the copy with a state stored through this same call, so it
  // has to run before that test.
  canonical(copy);
  copy.follow_design_files(&state);
  const auto values = design_values_in(copy);
  copy.follow_set_values(state, values);
  if (auto held = copy.hold_bound_values(values); !held) return held;
  // Tracks of mates that are gone.
  const auto mates = ids::IdIndex::of(copy.mates, &model::Mate::id);
  // Needs the id index of the copy's mates built just above. A study that loses its last track
  // stays in the list.
  for (auto& study : copy.motion_studies)
    std::erase_if(study.tracks, [&](const model::Track& t) { return !mates.contains(t.mate); });
  if (auto ok = check(copy); !ok) return ok;
  // Each configuration is derived only to see that it can be; the result is dropped, and one
  // failure refuses the whole edit.
  for (const auto& [name, overrides] : copy.configurations)
    if (auto derived = copy.configured(name, values); !derived) return std::unexpected(std::move(derived.error()));
  // An edit that changes nothing succeeds without an undo step, and keeps the redo list and the
  // revision.
  if (copy == state) return {};
  undo.push_back(Step{std::move(state), std::move(label), std::move(detail)});
  state = std::move(copy);
  redo.clear();
  ++revision;
  return {};
}

// The label and detail travel with the state, so the redo entry describes the edit just undone.
// The revision goes up here as well, never back.
bool Assembly::undo_edit() {
  if (undo.empty()) return false;
  auto step = std::move(undo.back());
  undo.pop_back();
  redo.push_back(Step{std::move(state), std::move(step.label), std::move(step.detail)});
  state = std::move(step.state);
  ++revision;
  return true;
}

// Frames are written as the loop goes, so an unknown id leaves the earlier ones in place. Pass a
// list that can be thrown away on failure.
std::expected<void, std::string> set_placements(std::vector<model::Instance>& instances,
                                                std::span<const std::pair<std::uint64_t, model::Frame>> placements) {
  if (placements.empty()) return {};
  const auto index = ids::IdIndex::of(instances, &model::Instance::id);
  for (const auto& [id, frame] : placements) {
    const auto at = index.find(id);
    if (at == ids::NONE) return std::unexpected(no_instance(id));
    instances[at].placement = frame;
  }
  return {};
}

// The first id of a flexible path picks the instance and the rest is the key in its flex list: {7,
// 3, 2} sets the entry {3, 2} of instance 7.
std::expected<void, std::string> solved_into(std::vector<model::Instance>& instances,
                                             const solver::Solution& solution) {
  if (auto ok = set_placements(instances, solution.placements); !ok) return ok;
  for (const auto& [path, frame] : solution.flexible) {
    if (path.empty()) return std::unexpected(std::string("an empty flexible position"));
    const auto instance = std::ranges::find(instances, path.front(), &model::Instance::id);
    if (instance == instances.end()) return std::unexpected(no_instance(path.front()));
    model::Path inner(path.begin() + 1, path.end());
    auto& flex = instance->flex;
    // The binary search relies on flex being sorted by path; inserting at the position found keeps
    // it so.
    const auto at = std::ranges::lower_bound(flex, inner, {}, &std::pair<model::Path, model::Frame>::first);
    if (at != flex.end() && at->first == inner)
      at->second = frame;
    else
      flex.emplace(at, std::move(inner), frame);
  }
  return {};
}

std::expected<void, std::string> Assembly::apply(const solver::Solution& solution) {
  return transact_as([&solution](State& s) { return solved_into(s.instances, solution); });
}

// Returns true only when the stored state changed. The undo and redo lists are left alone, but the
// revision still goes up.
bool Assembly::settle(const solver::Solution& solution) {
  const auto index = ids::IdIndex::of(state.instances, &model::Instance::id);
  solver::Solution kept;
  for (const auto& entry : solution.placements) {
    const auto at = index.find(entry.first);
    // An unknown id is kept on purpose: solved_into then fails on it and the whole result is
    // refused.
    if (at == ids::NONE || moved(state.instances[at].placement, entry.second)) kept.placements.push_back(entry);
  }
  for (const auto& entry : solution.flexible) {
    const auto& path = entry.first;
    // An empty path maps to NONE, which keeps the entry and also skips the code below that steps
    // past the first id.
    const auto at = path.empty() ? ids::NONE : index.find(path.front());
    bool keep = at == ids::NONE;
    if (!keep) {
      const auto& flex = state.instances[at].flex;
      const model::Path inner(path.begin() + 1, path.end());
      const auto found = std::ranges::find(flex, inner, &std::pair<model::Path, model::Frame>::first);
      keep = found == flex.end() || moved(found->second, entry.second);
    }
    if (keep) kept.flexible.push_back(entry);
  }
  auto copy = state;
  if (!solved_into(copy.instances, kept)) return false;
  canonical(copy);
  if (copy == state) return false;
  state = std::move(copy);
  ++revision;
  return true;
}

}  // namespace ombric_assembly::assembly
