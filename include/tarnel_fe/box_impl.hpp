// The members of `Box` that copy or destroy its value; included by the one source that instantiates
// `Box<T>` for a complete `T`.
#pragma once

#include "tarnel_fe/box.hpp"

namespace tarnel_fe {

template <class T>
Box<T>::Box(const Box& other) : value_(other.value_ != nullptr ? new T(*other.value_) : nullptr) {}

template <class T>
Box<T>& Box<T>::operator=(const Box& other) {
  if (this == &other) return *this;
  if (other.value_ == nullptr) {
    reset();
  } else if (value_ != nullptr) {
    *value_ = *other.value_;
  } else {
    value_ = new T(*other.value_);
  }
  return *this;
}

template <class T>
Box<T>& Box<T>::operator=(Box&& other) noexcept {
  if (this != &other) {
    reset();
    value_ = std::exchange(other.value_, nullptr);
  }
  return *this;
}

template <class T>
Box<T>& Box<T>::operator=(std::nullopt_t) noexcept {
  reset();
  return *this;
}

template <class T>
Box<T>::~Box() {
  delete value_;
}

template <class T>
void Box<T>::reset() noexcept {
  delete std::exchange(value_, nullptr);
}

}  // namespace tarnel_fe
