// The kernel's error value, returned by every fallible operation.
#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>

namespace cadkernel {

class Error {
 public:
  // Declared order is part of the contract; never reorder.
  enum class Kind : std::uint8_t { InvalidProfile = 0, InvalidInput = 1, Failed = 2, NonManifold = 3, Cancelled = 4 };

  static Error invalid_profile(std::string message) { return {Kind::InvalidProfile, std::move(message)}; }
  static Error invalid_input(std::string message) { return {Kind::InvalidInput, std::move(message)}; }
  static Error failed(std::string message) { return {Kind::Failed, std::move(message)}; }
  static Error non_manifold(std::string message) { return {Kind::NonManifold, std::move(message)}; }
  static Error cancelled() { return {Kind::Cancelled, {}}; }

  Kind kind() const { return kind_; }
  // The stored message; empty for Cancelled.
  const std::string& message() const { return message_; }
  bool is_cancelled() const { return kind_ == Kind::Cancelled; }

  // The text the user sees: "invalid input: {}", "operation failed: {}", "stopped", ...
  std::string display() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Error(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

std::ostream& operator<<(std::ostream& os, const Error& e);

template <class T>
using Result = std::expected<T, Error>;

}  // namespace cadkernel
