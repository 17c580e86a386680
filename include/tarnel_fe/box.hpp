// A value kept behind a pointer, so a header can hold a member whose type it only declares: an optional
// value (empty or one `T`) with copy and move as for a plain value; `*`, `->` and the test for a value as for
// `std::optional`. The members that copy or destroy a `T` are defined in box_impl.hpp and instantiated once,
// in the source that owns the type.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

namespace tarnel_fe {

template <class T>
class Box {
 public:
  Box() noexcept = default;
  Box(std::nullopt_t) noexcept {}
  // Holds a copy of the value (or the value moved in).
  template <class U = T>
    requires std::is_same_v<std::remove_cvref_t<U>, T>
  Box(U&& value) : value_(new T(std::forward<U>(value))) {}
  Box(const Box& other);
  Box(Box&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  Box& operator=(const Box& other);
  Box& operator=(Box&& other) noexcept;
  Box& operator=(std::nullopt_t) noexcept;
  ~Box();

  // Takes a value: assigns to the one held, or holds a new one.
  template <class U = T>
    requires std::is_same_v<std::remove_cvref_t<U>, T>
  Box& operator=(U&& value) {
    if (value_ != nullptr) {
      *value_ = std::forward<U>(value);
    } else {
      value_ = new T(std::forward<U>(value));
    }
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    T* made = new T(std::forward<Args>(args)...);
    reset();
    value_ = made;
    return *value_;
  }
  void reset() noexcept;

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return value_ != nullptr; }
  T& operator*() noexcept { return *value_; }
  const T& operator*() const noexcept { return *value_; }
  T* operator->() noexcept { return value_; }
  const T* operator->() const noexcept { return value_; }

 private:
  T* value_ = nullptr;
};

}  // namespace tarnel_fe
