// Passing a failed std::expected on to the caller, written once.
//
//   BASE_TRY(check_size("radius", r));                          // stop on an error, drop a value
//   BASE_ASSIGN_OR_RETURN(auto p, Profile::new_(frame, segs));  // p is the value, or the error goes back
//
// The enclosing function returns a std::expected (or anything a std::unexpected of the error converts
// to). The error is moved out of a temporary and copied out of a named result.
#pragma once

#include <expected>
#include <utility>

#define BASE_TRY(...)                                                                             \
  do {                                                                                            \
    if (auto&& base_try_result_ = (__VA_ARGS__); !base_try_result_)                               \
      return std::unexpected(std::forward<decltype(base_try_result_)>(base_try_result_).error()); \
  } while (false)

#define BASE_TRY_CONCAT_INNER_(a, b) a##b
#define BASE_TRY_CONCAT_(a, b) BASE_TRY_CONCAT_INNER_(a, b)

// lhs is a declaration (`auto x`, `const auto& x`) or an existing variable.
#define BASE_ASSIGN_OR_RETURN(lhs, ...) \
  BASE_ASSIGN_OR_RETURN_IMPL_(BASE_TRY_CONCAT_(base_try_result_, __LINE__), lhs, __VA_ARGS__)

#define BASE_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, ...)                                \
  auto&& tmp = (__VA_ARGS__);                                                     \
  if (!tmp) return std::unexpected(std::forward<decltype(tmp)>(tmp).error());     \
  lhs = *std::forward<decltype(tmp)>(tmp)
