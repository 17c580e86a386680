// Building a batch of parts several at a time, with progress reports that never overlap, and building the
// parts of chosen occurrences.
#include <algorithm>
#include <mutex>
#include <utility>

#include "base/panic.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::resolve {

namespace {

// With its own copy of the design, a worker never has to look into docs.
struct BuildItem {
  PartKey key;
  Part doc;  // the item's own copy of the loaded design, made on the calling thread
  std::string title;
};

// What the building threads share: the finished count and the titles in flight, under one lock.
struct Batch {
  std::mutex lock;
  std::uint64_t finished = 0;
  std::vector<std::string> building;
  std::uint64_t total = 0;
  std::shared_ptr<const ProgressFn> progress;
  StopFlag stop;

  // The caller must hold the lock: it keeps the counts steady and the callback from running twice
  // at once.
  void report(const std::string& label) const {
    if (progress && *progress) (*progress)(Progress{label, finished, total});
  }
};

}  // namespace

// Loading and storing stay on the calling thread. The workers touch only their item and the batch,
// so docs and builds need no lock.
void Library::build_parallel(std::span<const PartKey> keys) {
  std::vector<PartKey> kept;
  for (const auto& key : keys) {
    auto build_key = key.build_key();
    if (std::ranges::find(kept, build_key) == kept.end()) kept.push_back(std::move(build_key));
  }
  for (const auto& key : kept) (void)load(key.file);
  std::vector<BuildItem> items;
  for (auto& key : kept) {
    if (builds.contains(key)) continue;
    const auto at = docs.find(key.file);
    if (at == docs.end() || !at->second) continue;
    const auto* doc = std::get_if<Part>(&*at->second);
    if (doc == nullptr) continue;
    // The title needs key.file, so it is made before the key is moved away.
    auto title = titled(doc->state.meta.name, key.file);
    items.push_back({std::move(key), *doc, std::move(title)});
  }
  if (items.empty()) return;
  Batch batch;
  batch.total = items.size();
  batch.progress = progress;
  batch.stop = stop;
  auto results = par_map(std::span<const BuildItem>(items), [&batch](const BuildItem& item) -> std::optional<Build> {
    if (batch.stop && batch.stop->load(std::memory_order_relaxed)) return std::nullopt;
    {
      const std::lock_guard guard(batch.lock);
      batch.building.push_back(item.title);
      batch.report(item.title);
    }
    auto made = configured(item.doc, item.key, batch.stop);
    const std::lock_guard guard(batch.lock);
    ++batch.finished;
    const auto at = std::ranges::find(batch.building, item.title);
    if (at == batch.building.end()) base::panic("building");
    batch.building.erase(at);
    // Reports the newest build still running. With A and B: A at 0 of 2, B at 0 of 2, then B at 1
    // of 2 when A ends. The last one to end reports nothing.
    if (!batch.building.empty()) batch.report(batch.building.back());
    return made;
  });
  // Failed builds are stored with their error. Stopped ones have no result and stay absent, so
  // they can be built later.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (results[i]) builds.insert_or_assign(std::move(items[i].key), std::move(*results[i]));
}

void Library::build_occurrences(std::span<const Leaf> leaves, std::span<const Path> paths) {
  std::vector<PartKey> keys;
  for (const auto& leaf : leaves) {
    const bool under = std::ranges::any_of(paths, [&](const Path& p) {
      // A path covers all occurrences below it: 3/7 takes in 3/7/2, and an empty path takes in
      // every leaf. The length test keeps std::equal inside the leaf's path.
      return leaf.path.size() >= p.size() && std::equal(p.begin(), p.end(), leaf.path.begin());
    });
    if (!under) continue;
    // Skips only runs of equal keys; build_parallel removes the other repeats.
    if (!keys.empty() && keys.back() == leaf.key) continue;
    keys.push_back(leaf.key);
  }
  build_parallel(keys);
}

}  // namespace ombric_assembly::resolve
