// The features of a State in build order, held as a tree of shared nodes over shared immutable features:
// a copy shares everything, an edit copies only the features it changes and the nodes above them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "ombric_part/feature.hpp"

namespace ombric_part::part {

class FeatureList {
 public:
  struct Node;
  using value_type = feature::Feature;
  using size_type = std::size_t;
  using Ptr = std::shared_ptr<const feature::Feature>;

  // Reads the features in order, moving leaf by leaf.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = feature::Feature;
    using difference_type = std::ptrdiff_t;
    using pointer = const feature::Feature*;
    using reference = const feature::Feature&;

    const_iterator() = default;
    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }

   private:
    friend class FeatureList;
    const_iterator(const FeatureList* list, std::size_t index);
    const FeatureList* list_ = nullptr;
    std::size_t index_ = 0;
    const Ptr* at_ = nullptr;
    const Ptr* leaf_end_ = nullptr;
  };
  using iterator = const_iterator;

  FeatureList() = default;
  FeatureList(std::vector<feature::Feature> features);  // NOLINT(google-explicit-constructor)
  FeatureList(std::initializer_list<feature::Feature> features);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const feature::Feature& operator[](std::size_t i) const { return *shared(i); }
  const feature::Feature& front() const { return (*this)[0]; }
  const feature::Feature& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  // The iterator at position i, reached without walking from the start.
  const_iterator iterator_at(std::size_t i) const { return const_iterator(this, i); }
  // The shared feature at i; equal pointers in two lists mean one unchanged feature.
  const Ptr& shared(std::size_t i) const;

  // The feature at i for writing, copied first when another list or State shares it. The reference holds
  // until the list changes again.
  feature::Feature& edit(std::size_t i);
  void set(std::size_t i, feature::Feature feature);
  void insert(std::size_t i, feature::Feature feature);
  void erase(std::size_t i);
  // The feature at `from` taken out and put back so that it ends at `to`, still shared.
  void move(std::size_t from, std::size_t to);
  void push_back(feature::Feature feature) { insert(size_, std::move(feature)); }
  void pop_back() { erase(size_ - 1); }
  // Shrinks, or grows with default features.
  void resize(std::size_t n);
  void clear() {
    root_.reset();
    size_ = 0;
  }

  // The root node: while it is held, a change to the list replaces it, so an equal handle later means
  // the same features.
  std::shared_ptr<const void> handle() const { return root_; }

  // Feature by feature, by value; shared features compare without being read.
  friend bool operator==(const FeatureList& a, const FeatureList& b);

 private:
  // The leaf holding index i and i's place in it.
  std::pair<const Node*, std::size_t> leaf_of(std::size_t i) const;
  // The root node, copied first when shared.
  Node& own_root();
  void insert_shared(std::size_t i, Ptr feature);

  std::shared_ptr<Node> root_;
  std::size_t size_ = 0;
};

}  // namespace ombric_part::part
