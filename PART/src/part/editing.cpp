// Feature list editing: adding, removing and moving features, the rollback bar, suppression, and the
// dependency queries that moves and failure reports rest on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "part/text.hpp"

namespace ombric_part::part {

namespace {

std::string no_feature(std::uint64_t id) { return "no feature #" + std::to_string(id); }

// The dimension an expression must have, as powers of length and angle. Radians and degrees share
// one, so a mix-up between them is not caught here.
params::Dim required(feature::Unit unit) {
  switch (unit) {
    case feature::Unit::Length:
      return {1, 0};
    case feature::Unit::Radians:
    case feature::Unit::Degrees:
      return {0, 1};
    case feature::Unit::Count:
    case feature::Unit::Ratio:
      return {0, 0};
  }
  return {0, 0};
}

}  // namespace

// Gives the reason for a refusal, or nothing when the expression fits. An expression with no known
// dimension is let through.
std::optional<std::string> fits(feature::Unit unit, std::optional<params::Dim> dim) {
  const params::Dim needed = required(unit);
  if (!dim || *dim == needed) return std::nullopt;
  return "this needs " + params::dim_name(needed) + ", but the expression gives " + params::dim_name(dim) +
         "; check its units";
}

std::string Part::kept_id(std::uint64_t id) { return "an edit cannot change the id of feature #" + std::to_string(id); }

std::expected<std::size_t, std::string> Part::index(std::uint64_t id) const {
  if (const auto at = state.find(id)) return *at;
  return std::unexpected(no_feature(id));
}

// Puts the feature at the rollback bar, or at the end when there is none. With five features and
// the bar at 2, it lands at index 2 and the bar moves to 3, so the new feature is active.
std::uint64_t Part::insert_new(feature::Feature feature) {
  const std::uint64_t id = next_id;
  feature.id = id;
  State next = state;
  const std::size_t count = next.features.size();
  const bool bar = next.rollback && *next.rollback <= count;
  const std::size_t at = bar ? static_cast<std::size_t>(*next.rollback) : count;
  next.features.insert(at, std::move(feature));
  if (next.rollback) next.rollback = at + 1;
  commit(std::move(next));
  // Undo and redo leave this counter alone, so the id of an undone feature is not handed out
  // again.
  next_id += 1;
  return id;
}

std::uint64_t Part::add(std::string name, feature::FeatureKind kind) {
  feature::Feature f;
  f.name = std::move(name);
  f.kind = std::move(kind);
  return insert_new(std::move(f));
}

std::expected<std::uint64_t, std::string> Part::add_bound(
    std::string name, feature::FeatureKind kind, const std::vector<std::pair<std::string, std::string>>& bindings) {
  // Every binding is checked before anything is stored, so a refusal leaves the part as it was.
  for (const auto& [slot, text] : bindings) {
    if (auto refusal = multi_line(text)) return std::unexpected(std::move(*refusal));
    if (auto error = params::check(text)) return std::unexpected(std::move(*error));
    // Setting 1.0 on a throwaway copy tests that the kind has this slot and takes a number.
    feature::FeatureKind trial = kind;
    if (auto error = trial.set_field(slot, 1.0)) return std::unexpected(std::move(*error));
  }
  feature::Feature f;
  f.name = std::move(name);
  f.kind = std::move(kind);
  // If a slot is given twice, the later text wins.
  for (const auto& [slot, text] : bindings) f.bindings.insert_or_assign(slot, std::string(trim(text)));
  return insert_new(std::move(f));
}

std::uint64_t Part::add_sketch(std::string name, ombric_sketch::model::Sketch sketch, feature::Placement placement) {
  return add(std::move(name), feature::FeatureKind::Sketch(std::move(sketch), std::move(placement)));
}

Done Part::remove(std::uint64_t id) {
  const auto at = index(id);
  if (!at) return std::unexpected(at.error());
  const std::size_t i = *at;
  State next = state;
  // The name is taken from the current state, where the feature still exists, and kept under its
  // id.
  next.deleted_names.insert_or_assign(id, row_name(id));
  next.features.erase(i);
  // A folder's features run between its two ends, in either order. An end on the removed feature moves to
  // its neighbour inside that run; a folder of that one feature goes.
  const auto has_end = [&](const folders::Folder& folder) { return folder.first == id || folder.last == id; };
  // Looked up first so that the folder list is opened for writing only when a folder ends on this
  // feature.
  if (std::any_of(state.folders.begin(), state.folders.end(), has_end)) {
    std::erase_if(next.folders.edit(), [&](folders::Folder& folder) {
      if (!has_end(folder)) return false;
      if (folder.first == folder.last) return true;
      auto& end = folder.first == id ? folder.first : folder.last;
      const auto other = state.find(folder.first == id ? folder.last : folder.first);
      if (!other) return false;  // the run was lost already
      // The feature is already gone from next, so index i now holds the one that followed it. With
      // A B C D and a folder from B to D, removing B gives index 1, which is C; removing D gives
      // index 2, also C.
      end = next.features[*other > i ? i : i - 1].id;
      return false;
    });
  }
  // The loop reads the current state while the edits go to next, so the map being walked doesn't
  // change.
  for (const auto& [name, ids] : state.config_suppressed) {
    if (ids.contains(id)) next.config_suppressed.edit()[name].erase(id);
  }
  next.feature_visible.erase(id);
  std::erase_if(next.links, [&](const auto& entry) { return entry.second.sketch == id; });
  // Only a feature before the bar shifts it: with the bar at 3, removing index 1 makes it 2, and
  // removing index 3 leaves it.
  if (next.rollback && i < *next.rollback) *next.rollback -= 1;
  commit(std::move(next));
  return {};
}

// Moving up is refused if it passes a feature this one uses, and moving down if it passes one that
// uses it. Direct links are enough in a list where features follow what they use, since an
// indirect parent stands before the direct one.
Done Part::can_move(std::uint64_t id, std::size_t target) const {
  const auto at = index(id);
  if (!at) return std::unexpected(at.error());
  const std::size_t count = state.features.size();
  if (target >= count) {
    return std::unexpected(fmt::format("position {} is past the end of the tree ({} features)", target, count));
  }
  const std::size_t from = *at;
  const auto refusal = [&](std::uint64_t user, std::uint64_t used) {
    return std::unexpected(feature_label(user) + " uses " + feature_label(used) + ", which would come after it");
  };
  if (target < from) {
    const auto mine = parents(id);
    for (std::size_t k = target; k <= from; ++k) {
      const auto other = state.features[k].id;
      if (other != id && std::find(mine.begin(), mine.end(), other) != mine.end()) return refusal(id, other);
    }
  } else {
    for (std::size_t k = from; k <= target; ++k) {
      const auto other = state.features[k].id;
      if (other == id) continue;
      const auto theirs = parents(other);
      if (std::find(theirs.begin(), theirs.end(), id) != theirs.end()) return refusal(other, id);
    }
  }
  return {};
}

Done Part::move_feature(std::uint64_t id, std::size_t target) {
  if (auto allowed = can_move(id, target); !allowed) return allowed;
  // This lookup can't fail, because can_move has already found the id.
  const std::size_t from = *index(id);
  State next = state;
  next.features.move(from, target);
  commit(std::move(next));
  return {};
}

void Part::set_rollback(std::optional<std::size_t> at) {
  State next = state;
  // A bar at or past the end is stored as no bar: with four features, 3 is kept and 4 clears it.
  if (at && *at < next.features.size()) {
    next.rollback = *at;
  } else {
    next.rollback.reset();
  }
  commit(std::move(next));
  const std::size_t active = state.active_count();
  // Results past the bar are dropped; the list is never lengthened here.
  if (results.size() > active) results.resize(active);
}

Done Part::set_suppressed(std::uint64_t id, bool flag) {
  const auto at = index(id);
  if (!at) return std::unexpected(at.error());
  State next = state;
  // Setting the flag to the value it has leaves the state equal, and commit then adds no undo
  // step.
  next.features.edit(*at).suppressed = flag;
  commit(std::move(next));
  return {};
}

// Direct dependencies in list order, each once. Ids that no longer name a feature are left out,
// and an unknown id gives an empty list.
std::vector<std::uint64_t> Part::parents(std::uint64_t id) const {
  const auto at = state.find(id);
  if (!at) return {};
  const auto deps = state.features[*at].dependencies();
  const std::set<std::uint64_t> named(deps.begin(), deps.end());
  std::vector<std::uint64_t> out;
  for (const auto& f : state.features) {
    if (named.contains(f.id)) out.push_back(f.id);
  }
  return out;
}

// Direct users only; dependents follows the chain further.
std::vector<std::uint64_t> Part::children(std::uint64_t id) const {
  std::vector<std::uint64_t> out;
  for (const auto& f : state.features) {
    const auto deps = f.dependencies();
    if (std::find(deps.begin(), deps.end(), id) != deps.end()) out.push_back(f.id);
  }
  return out;
}

// One pass is enough because features follow what they use. If 2 uses 1 and 3 uses 2, then asking
// for 1 reaches 2 first and through it 3.
std::vector<std::uint64_t> Part::dependents(std::uint64_t id) const {
  std::set<std::uint64_t> reached{id};
  std::vector<std::uint64_t> out;
  for (const auto& f : state.features) {
    if (f.id == id) continue;
    const auto deps = f.dependencies();
    if (std::any_of(deps.begin(), deps.end(), [&](std::uint64_t d) { return reached.contains(d); })) {
      reached.insert(f.id);
      out.push_back(f.id);
    }
  }
  return out;
}

// Suppressed features and those past the rollback bar still count as users of a sketch.
std::vector<std::uint64_t> Part::unconsumed_sketches() const {
  std::set<std::uint64_t> used;
  for (const auto& f : state.features) {
    for (const auto d : f.dependencies()) used.insert(d);
  }
  std::vector<std::uint64_t> out;
  for (const auto& f : state.features) {
    if (f.kind.as<feature::FeatureKind::Sketch>() != nullptr && !used.contains(f.id)) out.push_back(f.id);
  }
  return out;
}

}  // namespace ombric_part::part
