// The part document: making parts, commit, undo and redo, transactions and checked edits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ombric_part/interface.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/memos.hpp"
#include "part/bound_numbers.hpp"
#include "part/first_change.hpp"

namespace ombric_part::part {

Part::Part() noexcept = default;
Part::Part(const Part&) = default;
Part::Part(Part&&) noexcept = default;
Part& Part::operator=(const Part&) = default;
Part& Part::operator=(Part&&) noexcept = default;
Part::~Part() = default;

namespace {

bool has_older_form(const feature::FeatureKind& kind) {
  using K = feature::FeatureKind;
  return kind.as<K::ThinExtrude>() != nullptr || kind.as<K::Extrude>() != nullptr ||
         kind.as<K::TwistExtrude>() != nullptr || kind.as<K::Revolve>() != nullptr ||
         kind.as<K::ExtrudeUpTo>() != nullptr;
}

// Kinds in canonical form and each feature's name settled against the feature with its id in the current
// State; only features that change are copied. When the current State is settled, a feature it holds at
// the same place, or one place away, is passed over unread. Gives the indices of the features read that
// hold bindings.
std::vector<std::size_t> settle_features(const State& current, State& next, bool current_settled) {
  std::vector<std::size_t> bound;
  const auto& old = current.features;
  std::unordered_map<std::uint64_t, std::size_t> by_id;  // filled only when positions do not line up
  auto before_it = old.begin();
  const feature::Feature* previous = nullptr;  // the current feature one place back
  std::size_t i = 0;
  for (auto it = next.features.begin(); it != next.features.end(); ++it, ++i) {
    const feature::Feature* f = &*it;
    const bool aligned = i < old.size();
    const feature::Feature* here = aligned ? &*before_it : nullptr;
    if (current_settled && (f == here || f == previous || (aligned && i + 1 < old.size() && f == &old[i + 1]))) {
      if (aligned) {
        previous = here;
        ++before_it;
      }
      continue;
    }
    if (aligned) {
      previous = here;
      ++before_it;
    }
    if (!f->bindings.empty()) bound.push_back(i);
    // Only a generated name reads the feature before the edit.
    const feature::Feature* before = nullptr;
    if (f->name_generated) {
      if (here != nullptr && here->id == f->id) {
        before = here;
      } else {
        if (by_id.empty()) {
          std::size_t k = 0;
          for (const auto& o : old) by_id.emplace(o.id, k++);
        }
        if (const auto found = by_id.find(f->id); found != by_id.end()) before = &old[found->second];
      }
    }
    // Writing copies a shared feature and may replace the list's nodes, so the iterator is taken again.
    const bool older = has_older_form(f->kind);
    if (!older && !f->name_unsettled(before)) continue;
    feature::Feature& written = next.features.edit(i);
    if (older) written.kind = written.kind.canonical();
    written.settle_name_after(before);
    it = next.features.iterator_at(i);
  }
  return bound;
}

// Kept curves and status describe the other part as last seen, which undo and redo do not roll back.
void carry_links(const State& current, State& restored) {
  for (const auto& [id, link] : current.links) {
    const auto it = restored.links.find(id);
    if (it == restored.links.end() || it->second.entities != link.entities) continue;
    auto& target = it->second;
    target.curves = link.curves;
    if (target.state == context::LinkState::Locked) continue;
    target.state = link.state == context::LinkState::Locked ? context::LinkState::Live : link.state;
    target.reason = link.reason;
  }
}

}  // namespace

Part Part::new_() {
  State state;
  state.meta.id = interface::new_part_id();
  return from_state(std::move(state), 1);
}

Part Part::from_state(State state, std::uint64_t next_id) {
  Part part;
  part.state = std::move(state);
  part.memos = std::make_shared<MemoStore>();
  part.next_id = next_id;
  return part;
}

Part Part::duplicate() const {
  Part copy = detached();
  State renamed = state;
  renamed.meta.from = renamed.meta.id;
  renamed.meta.id = interface::new_part_id();
  if (!(renamed == copy.state)) {
    copy.lower_first_changed(copy.state, renamed);
    copy.state = std::move(renamed);
    copy.revision += 1;
  }
  return copy;
}

void Part::lower_first_changed(const State& a, const State& b) {
  first_changed = std::min(first_changed, first_change(a, b));
}

void Part::commit(State next) {
  const bool current_settled = settled_features != nullptr && settled_features == state.features.handle();
  const auto read_bound = settle_features(state, next, current_settled);
  // Bound numbers follow the new parameters before the States are compared; names generated from them
  // follow too (the other names were settled above). Features passed over unread are the settled ones: with
  // the same parameters and no binding reading another feature, only the features read need settling.
  Settled settled;
  if (!read_bound.empty() || (current_settled && settled_bound)) {
    if (current_settled && !settled_refs && same_parameters(state, next)) {
      settled = settle_some(next, read_bound);
      settled.bound = settled.bound || settled_bound;
    } else {
      settled = settle_state(next, false, current_settled ? &state : nullptr);
    }
  }
  // One pass over the features serves both the equality and the first change.
  const std::size_t prefix = equal_prefix(state, next);
  if (prefix == state.features.size() && prefix == next.features.size()) {
    FeatureList held = std::move(next.features);
    next.features = state.features;
    const bool same = next == state;
    next.features = std::move(held);
    if (same) {
      settled_features = state.features.handle();
      settled_bound = settled.bound;
      settled_refs = settled.refs;
      return;
    }
  }
  first_changed = std::min(first_changed, first_change_after(state, next, prefix));
  undo.push_back(Step{std::move(state), std::nullopt, std::nullopt});
  state = std::move(next);
  settled_features = state.features.handle();
  settled_bound = settled.bound;
  settled_refs = settled.refs;
  redo.clear();
  revision += 1;
}

bool Part::step(bool redo_flag) {
  auto& source = redo_flag ? redo : undo;
  auto& target = redo_flag ? undo : redo;
  if (source.empty()) return false;
  Step popped = std::move(source.back());
  source.pop_back();
  carry_links(state, popped.state);
  lower_first_changed(state, popped.state);
  target.push_back(Step{std::move(state), std::move(popped.label), std::move(popped.detail)});
  state = std::move(popped.state);
  revision += 1;
  return true;
}

Part::Snapshot Part::take_snapshot() const { return Snapshot{state, next_id, undo.size(), redo, revision}; }

void Part::roll_back(Snapshot snapshot) {
  if (undo.size() > snapshot.undo_length) undo.resize(snapshot.undo_length);
  lower_first_changed(state, snapshot.state);
  state = std::move(snapshot.state);
  next_id = snapshot.next_id;
  redo = std::move(snapshot.redo);
  revision = snapshot.revision;
}

void Part::keep(Snapshot snapshot) {
  if (undo.size() > snapshot.undo_length) undo.resize(snapshot.undo_length);
  if (state == snapshot.state) {
    revision = snapshot.revision;
    return;
  }
  undo.push_back(Step{std::move(snapshot.state), std::nullopt, std::nullopt});
  revision = snapshot.revision + 1;
}

Done Part::commit_checked(State next) {
  if (auto refusal = next.meta.check()) return std::unexpected(std::move(*refusal));
  commit(std::move(next));
  return {};
}

}  // namespace ombric_part::part
