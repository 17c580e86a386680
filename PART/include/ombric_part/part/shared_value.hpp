// A member of a State held through a shared pointer to a constant value: copies share it, reading looks
// like the value itself, and writing copies it first when anything else holds it.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>

namespace ombric_part::part {

template <class T>
class SharedValue {
 public:
  SharedValue() = default;
  SharedValue(T value) : value_(std::make_shared<T>(std::move(value))) {}  // NOLINT(google-explicit-constructor)
  SharedValue(std::initializer_list<typename T::value_type> values) : SharedValue(T(values)) {}

  const T& get() const {
    static const T none;
    return value_ ? *value_ : none;
  }
  operator const T&() const { return get(); }  // NOLINT(google-explicit-constructor)
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }

  // The value for writing, copied first when shared. The reference holds until this member is copied.
  T& edit() {
    if (!value_) {
      value_ = std::make_shared<T>();
    } else if (value_.use_count() != 1) {
      value_ = std::make_shared<T>(*value_);
    }
    // Every value is made non-const here, so writing the sole copy is sound.
    return const_cast<T&>(*value_);
  }

  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  auto size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  template <class K>
  auto find(const K& key) const {
    return get().find(key);
  }
  template <class K>
  bool contains(const K& key) const {
    return get().contains(key);
  }
  template <class K>
  decltype(auto) at(const K& key) const {
    return get().at(key);
  }
  template <class K>
  decltype(auto) operator[](K&& key) {
    return edit()[std::forward<K>(key)];
  }
  template <class K>
    requires requires(const T& value, const K& key) { value[key]; }
  decltype(auto) operator[](const K& key) const {
    return get()[key];
  }
  template <class... A>
  decltype(auto) insert_or_assign(A&&... args) {
    return edit().insert_or_assign(std::forward<A>(args)...);
  }
  template <class... A>
  decltype(auto) emplace(A&&... args) {
    return edit().emplace(std::forward<A>(args)...);
  }
  void push_back(typename T::value_type value) { edit().push_back(std::move(value)); }
  // Erases by key; a missing key leaves the value shared.
  template <class K>
  auto erase(const K& key) {
    if (!contains(key)) return typename T::size_type{0};
    return edit().erase(key);
  }
  void clear() { value_.reset(); }

  // By value; a shared value compares without being read.
  friend bool operator==(const SharedValue& a, const SharedValue& b) {
    return a.value_ == b.value_ || a.get() == b.get();
  }
  friend bool operator==(const SharedValue& a, const T& b) { return a.get() == b; }

 private:
  std::shared_ptr<const T> value_;
};

}  // namespace ombric_part::part
