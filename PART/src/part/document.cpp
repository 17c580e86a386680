// The part document: making parts, commit, undo and redo, transactions and checked edits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "ombric_part/interface.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/memos.hpp"
#include "part/first_change.hpp"

namespace ombric_part::part {

namespace {

bool has_older_form(const feature::FeatureKind& kind) {
  using K = feature::FeatureKind;
  return kind.as<K::ThinExtrude>() != nullptr || kind.as<K::Extrude>() != nullptr ||
         kind.as<K::TwistExtrude>() != nullptr || kind.as<K::Revolve>() != nullptr ||
         kind.as<K::ExtrudeUpTo>() != nullptr;
}

// Each feature's name settled against the feature with its id in the current State.
void settle_names(const State& current, State& next) {
  const auto& old = current.features;
  std::unordered_map<std::uint64_t, std::size_t> by_id;  // filled only when positions do not line up
  for (std::size_t i = 0; i < next.features.size(); ++i) {
    auto& f = next.features[i];
    const feature::Feature* before = nullptr;
    if (i < old.size() && old[i].id == f.id) {
      before = &old[i];
    } else {
      if (by_id.empty()) {
        for (std::size_t k = 0; k < old.size(); ++k) by_id.emplace(old[k].id, k);
      }
      if (const auto it = by_id.find(f.id); it != by_id.end()) before = &old[it->second];
    }
    f.settle_name_after(before);
  }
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
  for (auto& f : next.features) {
    if (has_older_form(f.kind)) f.kind = f.kind.canonical();
  }
  settle_names(state, next);
  // One pass over the features serves both the equality and the first change.
  const std::size_t prefix = equal_prefix(state, next);
  if (prefix == state.features.size() && prefix == next.features.size()) {
    std::vector<feature::Feature> held = std::move(next.features);
    next.features.clear();
    std::vector<feature::Feature> current = std::move(state.features);
    state.features.clear();
    const bool same = next == state;
    state.features = std::move(current);
    next.features = std::move(held);
    if (same) return;
  }
  first_changed = std::min(first_changed, first_change_after(state, next, prefix));
  undo.push_back(Step{std::move(state), std::nullopt, std::nullopt});
  state = std::move(next);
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
