// The feature list's tree: leaves of shared features, inner nodes of shared children with their feature
// counts. Nodes and features are written in place only while this list alone holds them; otherwise the
// path to the change is copied first.
#include "ombric_part/part/feature_list.hpp"

#include <algorithm>
#include <utility>

namespace ombric_part::part {

namespace {

constexpr std::size_t kFeatureListFanout = 32;

}  // namespace

struct FeatureList::Node {
  bool leaf = true;
  std::size_t total = 0;
  std::vector<Ptr> items;                   // a leaf's features
  std::vector<std::shared_ptr<Node>> kids;  // an inner node's children
  std::vector<std::size_t> counts;          // features under each child
};

namespace {

using ListNode = FeatureList::Node;

// The node, copied first when anything else holds it.
ListNode& owned_list_node(std::shared_ptr<ListNode>& node) {
  if (node.use_count() != 1) node = std::make_shared<ListNode>(*node);
  return *node;
}

// The child holding index i of an inner node; i becomes the index within that child.
std::size_t list_child_at(const ListNode& node, std::size_t& i) {
  std::size_t k = 0;
  while (k + 1 < node.kids.size() && i >= node.counts[k]) {
    i -= node.counts[k];
    ++k;
  }
  return k;
}

// The upper part of an overfull node as its new right sibling; a node that grew at its end keeps all but
// the last entry, so lists built by appending stay full.
std::shared_ptr<ListNode> split_list_node(ListNode& node, bool grew_at_end) {
  auto right = std::make_shared<ListNode>();
  right->leaf = node.leaf;
  if (node.leaf) {
    const std::size_t keep = grew_at_end ? node.items.size() - 1 : node.items.size() / 2;
    right->items.assign(std::make_move_iterator(node.items.begin() + static_cast<std::ptrdiff_t>(keep)),
                        std::make_move_iterator(node.items.end()));
    node.items.resize(keep);
    right->total = right->items.size();
    node.total = keep;
    return right;
  }
  const std::size_t keep = grew_at_end ? node.kids.size() - 1 : node.kids.size() / 2;
  const auto cut = static_cast<std::ptrdiff_t>(keep);
  right->kids.assign(std::make_move_iterator(node.kids.begin() + cut), std::make_move_iterator(node.kids.end()));
  right->counts.assign(node.counts.begin() + cut, node.counts.end());
  node.kids.resize(keep);
  node.counts.resize(keep);
  right->total = 0;
  for (const auto c : right->counts) right->total += c;
  node.total -= right->total;
  return right;
}

// Inserts at i under the owned node; the new right sibling when the node split.
std::shared_ptr<ListNode> insert_in_list_node(ListNode& node, std::size_t i, FeatureList::Ptr item) {
  node.total += 1;
  if (node.leaf) {
    node.items.insert(node.items.begin() + static_cast<std::ptrdiff_t>(i), std::move(item));
    if (node.items.size() <= kFeatureListFanout) return nullptr;
    return split_list_node(node, i + 1 == node.items.size());
  }
  // At a boundary the feature goes to the start of the later child, or the end of the last one.
  const std::size_t k = list_child_at(node, i);
  ListNode& kid = owned_list_node(node.kids[k]);
  auto extra = insert_in_list_node(kid, i, std::move(item));
  node.counts[k] = kid.total;
  if (!extra) return nullptr;
  const auto at = static_cast<std::ptrdiff_t>(k + 1);
  node.counts.insert(node.counts.begin() + at, extra->total);
  node.kids.insert(node.kids.begin() + at, std::move(extra));
  if (node.kids.size() <= kFeatureListFanout) return nullptr;
  return split_list_node(node, k + 2 == node.kids.size());
}

void erase_in_list_node(ListNode& node, std::size_t i) {
  node.total -= 1;
  if (node.leaf) {
    node.items.erase(node.items.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  const std::size_t k = list_child_at(node, i);
  ListNode& kid = owned_list_node(node.kids[k]);
  erase_in_list_node(kid, i);
  node.counts[k] = kid.total;
  if (kid.total == 0) {
    node.kids.erase(node.kids.begin() + static_cast<std::ptrdiff_t>(k));
    node.counts.erase(node.counts.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

}  // namespace

FeatureList::FeatureList(std::vector<feature::Feature> features) : size_(features.size()) {
  if (features.empty()) return;
  std::vector<std::shared_ptr<Node>> level;
  for (std::size_t i = 0; i < features.size(); i += kFeatureListFanout) {
    auto leaf = std::make_shared<Node>();
    const std::size_t end = std::min(features.size(), i + kFeatureListFanout);
    for (std::size_t j = i; j < end; ++j) leaf->items.push_back(std::make_shared<feature::Feature>(std::move(features[j])));
    leaf->total = leaf->items.size();
    level.push_back(std::move(leaf));
  }
  while (level.size() > 1) {
    std::vector<std::shared_ptr<Node>> up;
    for (std::size_t i = 0; i < level.size(); i += kFeatureListFanout) {
      auto inner = std::make_shared<Node>();
      inner->leaf = false;
      const std::size_t end = std::min(level.size(), i + kFeatureListFanout);
      for (std::size_t j = i; j < end; ++j) {
        inner->counts.push_back(level[j]->total);
        inner->total += level[j]->total;
        inner->kids.push_back(std::move(level[j]));
      }
      up.push_back(std::move(inner));
    }
    level = std::move(up);
  }
  root_ = std::move(level.front());
}

FeatureList::FeatureList(std::initializer_list<feature::Feature> features)
    : FeatureList(std::vector<feature::Feature>(features)) {}

std::pair<const FeatureList::Node*, std::size_t> FeatureList::leaf_of(std::size_t i) const {
  const Node* node = root_.get();
  while (!node->leaf) {
    const std::size_t k = list_child_at(*node, i);
    node = node->kids[k].get();
  }
  return {node, i};
}

const FeatureList::Ptr& FeatureList::shared(std::size_t i) const {
  const auto [leaf, at] = leaf_of(i);
  return leaf->items[at];
}

FeatureList::Node& FeatureList::own_root() {
  if (!root_) root_ = std::make_shared<Node>();
  return owned_list_node(root_);
}

feature::Feature& FeatureList::edit(std::size_t i) {
  Node* node = &own_root();
  while (!node->leaf) {
    const std::size_t k = list_child_at(*node, i);
    node = &owned_list_node(node->kids[k]);
  }
  Ptr& item = node->items[i];
  if (item.use_count() != 1) item = std::make_shared<feature::Feature>(*item);
  // Every feature is made non-const by this list, so writing the sole copy is sound.
  return const_cast<feature::Feature&>(*item);
}

void FeatureList::set(std::size_t i, feature::Feature feature) { edit(i) = std::move(feature); }

void FeatureList::insert(std::size_t i, feature::Feature feature) {
  insert_shared(i, std::make_shared<feature::Feature>(std::move(feature)));
}

void FeatureList::move(std::size_t from, std::size_t to) {
  Ptr moved = shared(from);
  erase(from);
  insert_shared(to, std::move(moved));
}

void FeatureList::insert_shared(std::size_t i, Ptr feature) {
  Node& root = own_root();
  auto extra = insert_in_list_node(root, i, std::move(feature));
  size_ += 1;
  if (!extra) return;
  auto top = std::make_shared<Node>();
  top->leaf = false;
  top->total = size_;
  top->counts = {root_->total, extra->total};
  top->kids = {std::move(root_), std::move(extra)};
  root_ = std::move(top);
}

void FeatureList::erase(std::size_t i) {
  erase_in_list_node(own_root(), i);
  size_ -= 1;
  if (size_ == 0) {
    root_.reset();
    return;
  }
  while (!root_->leaf && root_->kids.size() == 1) root_ = std::shared_ptr<Node>(root_->kids.front());
}

void FeatureList::resize(std::size_t n) {
  if (n == 0) clear();
  while (size_ > n) pop_back();
  while (size_ < n) push_back({});
}

bool operator==(const FeatureList& a, const FeatureList& b) {
  if (a.size_ != b.size_) return false;
  if (a.root_ == b.root_) return true;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (&*i != &*j && !(*i == *j)) return false;
  }
  return true;
}

FeatureList::const_iterator::const_iterator(const FeatureList* list, std::size_t index) : list_(list), index_(index) {
  if (index >= list->size_) return;
  const auto [leaf, at] = list->leaf_of(index);
  at_ = leaf->items.data() + at;
  leaf_end_ = leaf->items.data() + leaf->items.size();
}

FeatureList::const_iterator& FeatureList::const_iterator::operator++() {
  ++index_;
  ++at_;
  if (at_ == leaf_end_ && index_ < list_->size_) *this = const_iterator(list_, index_);
  return *this;
}

}  // namespace ombric_part::part
