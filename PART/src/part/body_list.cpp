// Body lists after features: shared handles, and stores that later lists extend in place. A store holds its
// bodies in slots that never move; a list is a count of leading slots, so a list made by appending shares
// every slot of the list before it. Only the slots past the longest list are ever written.
#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "base/panic.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "ombric_part/part/result.hpp"

namespace ombric_part::part {

Status::Status(const Status&) = default;
Status::Status(Status&&) noexcept = default;
Status& Status::operator=(const Status&) = default;
Status& Status::operator=(Status&&) noexcept = default;
Status::~Status() = default;
bool operator==(const Status&, const Status&) = default;

FeatureResult::FeatureResult() = default;
FeatureResult::FeatureResult(const FeatureResult&) = default;
FeatureResult::FeatureResult(FeatureResult&&) noexcept = default;
FeatureResult& FeatureResult::operator=(const FeatureResult&) = default;
FeatureResult& FeatureResult::operator=(FeatureResult&&) noexcept = default;
FeatureResult::~FeatureResult() = default;

using cadkernel::topo::Solid;

struct BodyStore {
  explicit BodyStore(std::size_t capacity_)
      : capacity(capacity_),
        solids(std::make_unique<Solid[]>(capacity_)),
        warnings(std::make_unique<std::vector<std::string>[]>(capacity_)) {}

  const std::size_t capacity;
  const std::unique_ptr<Solid[]> solids;
  const std::unique_ptr<std::vector<std::string>[]> warnings;

  // Guards everything below; the slots before `used` never change again.
  std::mutex mutex;
  std::size_t used = 0;
  bool faced = true;     // every body in use has faces
  bool distinct = true;  // no face tag is carried by two bodies in use
  std::unordered_set<std::uint64_t> tags;  // the tags in use while distinct

  // Appends under the lock; whether the whole list keeps the rule of `Bodies::appended`.
  bool add(std::span<Solid> more) {
    const bool before_faced = faced;
    for (Solid& body : more) {
      if (distinct) {
        std::vector<std::uint64_t> own;
        own.reserve(body.faces.size());
        for (const auto& f : body.faces) own.push_back(f.tag);
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        for (const std::uint64_t t : own) {
          if (!tags.insert(t).second) {
            distinct = false;
            break;
          }
        }
        if (!distinct) tags.clear();
      }
      faced = faced && !body.faces.empty();
      warnings[used] = cadkernel::topo::validate::validate_warnings(body);
      solids[used] = std::move(body);
      ++used;
    }
    return before_faced && distinct;
  }
};

struct BodyView {
  std::shared_ptr<const void> owner;
  Bodies::List solids;
  std::shared_ptr<BodyStore> store;  // set when the list lies in a store's leading slots
  mutable std::once_flag indexed;
  mutable refs::TagIndex index;
};

const Solid& BodySpan::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("a body past the end of its list");
  return (*this)[i];
}

Bodies::Bodies(std::shared_ptr<const std::vector<Solid>> list) {
  if (list == nullptr) return;
  auto view = std::make_shared<BodyView>();
  view->solids = *list;
  view->owner = std::move(list);
  view_ = std::move(view);
}

Bodies Bodies::of(std::vector<Solid> list) { return Bodies(std::make_shared<const std::vector<Solid>>(std::move(list))); }

const Bodies::List& Bodies::operator*() const {
  if (view_ == nullptr) base::panic("a body list read before it was made");
  return view_->solids;
}

const Bodies::List* Bodies::get() const { return view_ == nullptr ? nullptr : &view_->solids; }

Bodies::Appended Bodies::appended(std::vector<Solid> more) const {
  const List before = view_ == nullptr ? List{} : view_->solids;
  const std::size_t n = before.size();
  std::shared_ptr<BodyStore> store = view_ == nullptr ? nullptr : view_->store;
  std::unique_lock<std::mutex> lock;
  if (store != nullptr) {
    lock = std::unique_lock<std::mutex>(store->mutex);
    // Another list already extends these slots, or there is no room: start a store of its own.
    if (store->used != n || store->capacity - n < more.size()) {
      lock.unlock();
      store = nullptr;
    }
  }
  if (store == nullptr) {
    store = std::make_shared<BodyStore>(std::max<std::size_t>(16, 2 * (n + more.size())));
    lock = std::unique_lock<std::mutex>(store->mutex);
    std::vector<Solid> copied(before.begin(), before.end());
    store->add(copied);
  }
  const bool distinct = store->add(more);
  auto view = std::make_shared<BodyView>();
  view->solids = List(store->solids.get(), store->used);
  view->store = store;
  view->owner = store;
  lock.unlock();
  return {Bodies(std::shared_ptr<const BodyView>(std::move(view))), distinct};
}

std::optional<std::span<const std::vector<std::string>>> Bodies::warnings() const {
  if (view_ == nullptr || view_->store == nullptr) return std::nullopt;
  return std::span<const std::vector<std::string>>(view_->store->warnings.get(), view_->solids.size());
}

std::shared_ptr<const Solid> Bodies::share(std::size_t i) const {
  const List& list = **this;
  if (i >= list.size()) base::panic("a body past the end of its list");
  return std::shared_ptr<const Solid>(view_, &list[i]);
}

const refs::TagIndex& Bodies::tag_index() const {
  if (view_ == nullptr) base::panic("a body list read before it was made");
  std::call_once(view_->indexed, [this] { view_->index = refs::TagIndex(view_->solids); });
  return view_->index;
}

}  // namespace ombric_part::part
