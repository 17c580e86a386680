// Checks shared by the kernel's tests: face tags in order, enclosed volume, a watertight mesh, validity.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::support {

inline std::vector<std::uint64_t> tags_of(const topo::Solid& s) {
  std::vector<std::uint64_t> out;
  for (const auto& f : s.faces) out.push_back(f.tag);
  return out;
}

inline double volume(const topo::Solid& s) { return integrate::solid_integrals_about(s, {}).volume; }

// The faces on planes, in order: a sweep's caps.
inline std::vector<std::size_t> planar_faces(const topo::Solid& s) {
  std::vector<std::size_t> out;
  for (std::size_t f = 0; f < s.faces.size(); ++f)
    if (s.faces[f].surface.as<geom::surface::Surface::Plane>()) out.push_back(f);
  return out;
}

// f(p) at the (n + 1)² points of an even grid over the whole parameter domain of a NURBS surface.
template <class F>
void on_nurbs_grid(const geom::surface::Surface& surface, int n, const F& f) {
  const auto* nurbs = surface.as<geom::surface::Surface::Nurbs>();
  if (!nurbs) return;
  const auto dom = nurbs->s->domain();
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      const double u = dom.u.first + (dom.u.second - dom.u.first) * i / n;
      const double v = dom.v.first + (dom.v.second - dom.v.first) * j / n;
      f(surface.eval(u, v));
    }
}

// Every directed mesh side is matched by exactly one side running the other way, and there are triangles.
inline bool watertight(const tess::Mesh& m) {
  // Each directed side as (from << 32 | to), sorted: none twice, and each one's reverse among them.
  std::vector<std::uint64_t> sides;
  sides.reserve(3 * m.triangles.size());
  for (const auto& t : m.triangles)
    for (int k = 0; k < 3; ++k) sides.push_back(std::uint64_t{t[k]} << 32 | t[(k + 1) % 3]);
  std::sort(sides.begin(), sides.end());
  if (std::adjacent_find(sides.begin(), sides.end()) != sides.end()) return false;
  for (const std::uint64_t side : sides)
    if (!std::binary_search(sides.begin(), sides.end(), side << 32 | side >> 32)) return false;
  return !m.triangles.empty();
}

// Its mesh closes and encloses a positive volume.
inline void expect_watertight(const topo::Solid& s, const std::string& what) {
  const auto mesh = tess::tessellate(s, {0.01, 0.3});
  EXPECT_TRUE(watertight(mesh)) << what << ": mesh sides not matched once each way";
  EXPECT_GT(mesh.volume(), 0.0) << what;
}

// A closed body without validation problems whose mesh closes.
inline void expect_valid(const topo::Solid& s, const std::string& what = "") {
  EXPECT_EQ(s.kind(), topo::BodyKind::Solid) << what;
  const auto problems = topo::validate::check(s, false);
  EXPECT_TRUE(problems.empty()) << what << ": " << problems.front();
  expect_watertight(s, what);
}

// Valid, and of the given volume to 1e-9 relative.
inline void expect_volume(const topo::Solid& s, double want, const std::string& what) {
  expect_valid(s, what);
  EXPECT_NEAR(volume(s), want, 1e-9 * want) << what;
}

// The body, or an empty one after a test failure naming the error.
inline topo::Solid unwrap(Result<topo::Solid> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
  return r ? std::move(*r) : topo::Solid{};
}

}  // namespace cadkernel::support
