// The rebuild loop, detached copies for workers and their adoption, and the rebuild summary.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>

#include "cadkernel/control.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/memos.hpp"

namespace ombric_part::part {

namespace {

// Brings the results up to date by evaluating from the first changed feature onward and keeping
// those before it. The valid part is marked by first_changed together with the length of results,
// and a stop leaves both at the interrupted feature so the next rebuild resumes there. A
// remembered preview can stand in for a call to the evaluator. A worker may run the same loop on a
// detached copy, and adoption then takes over its results as far as the two states agree.
bool raised(const std::shared_ptr<std::atomic<bool>>& stop) { return stop && stop->load(); }

std::chrono::nanoseconds now(const RebuildOptions& options) {
  if (options.clock) return (*options.clock)();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

// A preview entry for the feature at i when the store is free: newest first, same index, same feature, and
// both States agreeing on every feature before it.
std::optional<FeatureResult> preview_hit(MemoStore& store, const State& state, std::size_t i) {
  std::unique_lock lock(store.mutex, std::try_to_lock);
  // A store in use counts as a miss, so the feature is simply evaluated.
  if (!lock.owns_lock()) return std::nullopt;
  const auto& previews = store.memos.previews;
  for (auto it = previews.rbegin(); it != previews.rend(); ++it) {
    if (it->index != i || it->state.features.size() <= i) continue;
    const auto& kept = it->state.features[i];
    const auto& current = state.features[i];
    // Equal addresses mean one shared object, which spares the full comparison.
    if (&kept != &current && !(kept == current)) continue;
    if (first_change(it->state, state) <= i) continue;
    return it->result;
  }
  return std::nullopt;
}

}  // namespace

RebuildOutcome Part::rebuild_with(const RebuildOptions& options, const Evaluate& evaluate) {
  const std::size_t end = state.active_count();
  // The smallest bound wins: with first_changed 4, 6 active features and 3 results, work starts at
  // 3.
  const std::size_t start = std::min({first_changed, end, results.size()});

  // Collected before the resize below discards the old results; the report needs it to tell new
  // failures from old ones.
  std::set<std::uint64_t> failed_before;
  for (std::size_t i = start; i < results.size(); ++i) {
    if (results[i].error) failed_before.insert(results[i].feature_id);
  }
  results.resize(start);

  const params::Quantities quantities = param_quantities();
  const cadkernel::control::Control context{nullptr, options.stop};
  FeatureProgress progress;
  progress.total = end;

  for (std::size_t i = start; i < end; ++i) {
    if (raised(options.stop)) {
      first_changed = i;
      return {RebuildOutcome::Stopped{i}};
    }
    const feature::Feature& feature = state.features[i];
    if (options.progress) {
      progress.label = feature_label(feature.id);
      progress.index = i;
      progress.feature_id = feature.id;
      progress.after = false;
      (*options.progress)(progress);
    }
    // A hit bypasses the evaluator and the timing, and is not added to the evaluated count.
    std::optional<FeatureResult> result = memos ? preview_hit(*memos, state, i) : std::nullopt;
    const bool hit = result.has_value();
    if (!hit) {
      const auto before = now(options);
      result = evaluate(*this, i, feature, quantities, context);
      const auto after = now(options);
      // A clock that steps back, say from 10 to 7, yields zero instead of a negative duration.
      result->elapsed = after > before ? after - before : std::chrono::nanoseconds{0};
      // The stop may have been raised during evaluation, so the result is dropped unread. At this
      // point results holds exactly i entries, matching first_changed.
      if (raised(options.stop)) {
        first_changed = i;
        return {RebuildOutcome::Stopped{i}};
      }
    }
    if (options.progress) {
      progress.after = true;
      (*options.progress)(progress);
    }
    results.push_back(std::move(*result));
    if (!hit) evaluated += 1;
  }

  // Covers the whole list, even features past the active count. With 8 features and 5 active this
  // becomes 8 while results holds 5, so activating two more still starts at 5 through the minimum
  // above.
  first_changed = state.features.size();
  RebuildReport next;
  for (std::size_t i = start; i < results.size(); ++i) {
    const FeatureResult& r = results[i];
    const std::uint64_t id = r.feature_id;
    const bool before = failed_before.contains(id);
    next.rebuilt.push_back(id);
    if (r.error) {
      next.failing.push_back(id);
      if (!before) next.newly_failed.push_back(id);
    } else if (before) {
      next.works_again.push_back(id);
    }
    if (!r.rebound_regions.empty()) next.found_again.push_back(id);
  }
  report = std::move(next);
  return {RebuildOutcome::Done{}};
}

RebuildOutcome Part::rebuild_with(const RebuildOptions& options) {
  return rebuild_with(options, [](const Part& part, std::size_t index, const feature::Feature& feature,
                                  const params::Quantities& quantities, const cadkernel::control::Control& context) {
    return part.evaluate(index, feature, quantities, context);
  });
}

const std::vector<FeatureResult>& Part::rebuild() {
  rebuild_with(RebuildOptions{});
  return results;
}

// The memo store is shared with the copy, so previews serve both. The evaluated count is not
// carried over, because adopt adds the worker's count to this part's own.
Part Part::detached() const {
  Part copy;
  copy.state = state;
  copy.results = results;
  copy.memos = memos;
  copy.next_id = next_id;
  copy.first_changed = first_changed;
  copy.revision = revision;
  copy.settled_features = settled_features;
  return copy;
}

bool Part::adopt(Part worker) {
  const std::size_t end = state.active_count();
  if (results.size() > end) results.resize(end);
  // Only results whose features match in both states can be used. If the states first differ at 4,
  // the worker has 6 results and 7 features are active, agree is 4.
  const std::size_t agree = std::min({first_change(worker.state, state), worker.results.size(), end});
  // Takes the worker's results only when they reach further than what is already valid here, so a
  // late worker cannot replace newer progress with less.
  if (std::min(first_changed, results.size()) < agree) {
    worker.results.resize(agree);
    results = std::move(worker.results);
    first_changed = agree;
  }
  evaluated += worker.evaluated;
  report = std::move(worker.report);
  // True only when every active feature has a current result; false means a rebuild is still
  // needed.
  return first_changed >= end && results.size() == end;
}

// Empty lists add nothing, so the text may read "Rebuilt 3 features; A, B failed; C works again",
// with feature labels in place of the letters.
std::string Part::rebuild_summary() const {
  const std::size_t n = report.rebuilt.size();
  std::string out = "Rebuilt " + std::to_string(n) + (n == 1 ? " feature" : " features");
  const auto list = [&](const std::vector<std::uint64_t>& ids, const char* word) {
    if (ids.empty()) return;
    out += "; ";
    for (std::size_t k = 0; k < ids.size(); ++k) {
      if (k > 0) out += ", ";
      out += feature_label(ids[k]);
    }
    out += ' ';
    out += word;
  };
  list(report.newly_failed, "failed");
  list(report.works_again, "works again");
  list(report.found_again, "found its profile again: check it");
  return out;
}

}  // namespace ombric_part::part
