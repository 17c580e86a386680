// Checks shared by the tests of solid-making operations: face tags in order, enclosed volume, validity.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/tess.hpp"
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

// Every directed mesh side is matched by exactly one side running the other way, and there are triangles.
inline bool watertight(const cadkernel::tess::Mesh& m) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> sides;
  for (const auto& t : m.triangles)
    for (int k = 0; k < 3; ++k) ++sides[{t[k], t[(k + 1) % 3]}];
  for (const auto& [side, n] : sides) {
    const auto back = sides.find({side.second, side.first});
    if (n != 1 || back == sides.end() || back->second != 1) return false;
  }
  return !m.triangles.empty();
}

// Its mesh closes and encloses a positive volume.
inline void expect_watertight(const cadkernel::topo::Solid& s, const std::string& what) {
  const auto mesh = cadkernel::tess::tessellate(s, {0.01, 0.3});
  EXPECT_TRUE(watertight(mesh)) << what << ": mesh sides not matched once each way";
  EXPECT_GT(mesh.volume(), 0.0) << what;
}

// A closed body without validation problems whose mesh closes.
inline void expect_valid(const cadkernel::topo::Solid& s, const std::string& what = "") {
  EXPECT_EQ(s.kind(), cadkernel::topo::BodyKind::Solid) << what;
  const auto problems = cadkernel::topo::validate::check(s, false);
  EXPECT_TRUE(problems.empty()) << what << ": " << problems.front();
  expect_watertight(s, what);
}

}  // namespace body_checks
