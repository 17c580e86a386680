// The one internal-error exception: a broken invariant, caught by the workers that run jobs.
#pragma once

#include <stdexcept>
#include <string>

namespace base {

class InternalError : public std::logic_error {
 public:
  explicit InternalError(const std::string& what) : std::logic_error(what) {}
};

// Throws InternalError with the message as given.
[[noreturn]] void panic(const std::string& message);

// Throws InternalError with "internal error: entered unreachable code: {message}".
[[noreturn]] void unreachable(const std::string& message);

}  // namespace base
