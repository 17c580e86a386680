// Small helpers of the sketch model tests: storing an entity or a constraint unchecked and unwrapping a
// new id.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::testing {

// Stores the entity under a new id without checks.
inline std::uint64_t add(model::Sketch& s, model::Entity e) {
  const std::uint64_t id = s.id();
  s.entities.insert(id, std::move(e));
  return id;
}

// Stores the constraint under a new id without checks.
inline std::uint64_t put(model::Sketch& s, model::Constraint c) {
  const std::uint64_t id = s.id();
  s.constraints.insert(id, std::move(c));
  return id;
}

// The id, failing the test (and answering 0) on a refusal.
inline std::uint64_t must(std::expected<std::uint64_t, std::string> r) {
  EXPECT_TRUE(r) << r.error();
  return r.value_or(0);
}

}  // namespace ombric_sketch::testing
