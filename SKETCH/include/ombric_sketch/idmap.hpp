// Map from 64-bit ids to values, kept as two parallel vectors sorted by id: ordered iteration,
// binary-search lookups, and appends of fresh (largest) ids in O(1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ombric_sketch::idmap {

// Where an id sits in a sorted id list: found at `index`, or absent and insertable at `index`.
struct Position {
  bool found = false;
  std::size_t index = 0;

  friend bool operator==(const Position&, const Position&) = default;
};

Position find(std::span<const std::uint64_t> ids, std::uint64_t id);

// Stops the program: an id that the caller knows is present was not.
[[noreturn]] void missing_id();

template <class T>
struct IdMap {
  std::vector<std::uint64_t> ids;
  std::vector<T> values;

  friend bool operator==(const IdMap&, const IdMap&) = default;

  std::size_t size() const { return ids.size(); }
  bool empty() const { return ids.empty(); }
  bool contains(std::uint64_t id) const { return find(ids, id).found; }

  const T* get(std::uint64_t id) const {
    const Position p = find(ids, id);
    return p.found ? &values[p.index] : nullptr;
  }

  T* get_mut(std::uint64_t id) {
    const Position p = find(ids, id);
    return p.found ? &values[p.index] : nullptr;
  }

  // Stores the value under id; answers the value it replaced.
  std::optional<T> insert(std::uint64_t id, T value) {
    const Position p = find(ids, id);
    if (p.found) {
      std::swap(values[p.index], value);
      return value;
    }
    const auto at = static_cast<std::ptrdiff_t>(p.index);
    ids.insert(ids.begin() + at, id);
    values.insert(values.begin() + at, std::move(value));
    return std::nullopt;
  }

  // Keeps the entries for which keep(id, value) holds, in order; both vectors stay parallel.
  template <class Keep>
  void retain(Keep&& keep) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (!keep(ids[i], std::as_const(values[i]))) continue;
      if (n != i) {
        ids[n] = ids[i];
        values[n] = std::move(values[i]);
      }
      ++n;
    }
    ids.resize(n);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(n), values.end());
  }

  // Callers index only ids that are present.
  const T& operator[](const std::uint64_t& id) const {
    const T* v = get(id);
    if (v == nullptr) missing_id();
    return *v;
  }

  // Iteration yields (id, value) pairs in ascending id order.
  template <class V>
  struct Iter {
    using value_type = std::pair<std::uint64_t, V&>;
    using difference_type = std::ptrdiff_t;

    const std::uint64_t* id = nullptr;
    V* value = nullptr;

    value_type operator*() const { return {*id, *value}; }
    Iter& operator++() {
      ++id;
      ++value;
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iter& o) const { return id == o.id; }
  };

  Iter<const T> begin() const { return {ids.data(), values.data()}; }
  Iter<const T> end() const { return {ids.data() + ids.size(), values.data() + values.size()}; }
  Iter<T> begin() { return {ids.data(), values.data()}; }
  Iter<T> end() { return {ids.data() + ids.size(), values.data() + values.size()}; }

  // Map print "{1: a, 3: b}" with each value shown by `show`.
  template <class Show>
  std::string debug(Show show) const {
    std::string out = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i > 0) out += ", ";
      out += std::to_string(ids[i]);
      out += ": ";
      out += show(values[i]);
    }
    out += "}";
    return out;
  }
};

}  // namespace ombric_sketch::idmap
