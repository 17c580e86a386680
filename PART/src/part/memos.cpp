// The memo store: preview entries and thread cuts, only ever try-locked.
#include "ombric_part/part/memos.hpp"

#include <mutex>
#include <utility>

#include "ombric_part/part.hpp"

namespace ombric_part::part {

// Returns false, with the entry dropped, when the lock is busy. A full list loses its oldest
// entries first, leaving room for exactly one more.
bool MemoStore::add_preview(Previewed entry) {
  std::unique_lock lock(mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  auto& previews = memos.previews;
  if (previews.size() >= MAX_PREVIEWS) previews.erase(previews.begin(), previews.end() - (MAX_PREVIEWS - 1));
  previews.push_back(std::move(entry));
  return true;
}

std::expected<cadkernel::topo::Solid, std::string> Part::memoised(std::uint64_t key, const Cut& cut) const {
  if (memos) {
    std::unique_lock lock(memos->mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      // The solid is copied out while the lock is still held.
      for (const auto& [k, solid] : memos->memos.cuts) {
        if (k == key) return solid;
      }
    }
  }
  // The cut runs without the lock, so others can use the store meanwhile. Failures are not stored,
  // and a busy lock afterwards just means the result goes unremembered.
  auto solid = cut();
  if (!solid) return solid;
  if (memos) {
    std::unique_lock lock(memos->mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      auto& cuts = memos->memos.cuts;
      if (cuts.size() >= MAX_CUTS) cuts.erase(cuts.begin(), cuts.end() - (MAX_CUTS - 1));
      cuts.emplace_back(key, *solid);
    }
  }
  return solid;
}

}  // namespace ombric_part::part
