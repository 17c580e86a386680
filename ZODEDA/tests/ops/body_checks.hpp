// Checks shared by the tests of solid-making operations: face tags in order, enclosed volume, validity.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"

namespace body_checks {

inline std::vector<std::uint64_t> tags_of(const cadkernel::topo::Solid& s) {
  std::vector<std::uint64_t> out;
  for (const auto& f : s.faces) out.push_back(f.tag);
  return out;
}

inline double volume(const cadkernel::topo::Solid& s) {
  return cadkernel::integrate::solid_integrals_about(s, {}).volume;
}

// A closed body without validation problems.
inline void expect_valid(const cadkernel::topo::Solid& s, const std::string& what = "") {
  EXPECT_EQ(s.kind(), cadkernel::topo::BodyKind::Solid) << what;
  const auto problems = cadkernel::topo::validate::check(s, false);
  EXPECT_TRUE(problems.empty()) << what << ": " << problems.front();
}

}  // namespace body_checks
