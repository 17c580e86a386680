// The inside test of a shell's walls: probes drawn beside its faces lie in the shell exactly when the test's
// own answer puts them in the walls.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cadkernel/math.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::support {

// A probe, its distance from the face it was drawn beside, whether it lies too near a face of the shell to be
// told, and whether it lies in the walls.
struct WallProbe {
  math::Vec3 p;
  double dist;
  bool near_face, wall;
};

// 300 probes drawn by `draw`: each one off the shell's faces lies in the shell exactly when in its walls, and
// most are told, many of them in the walls.
template <typename Draw>
void expect_walls(const topo::Solid& shell, const std::string& name, Draw&& draw) {
  const auto index = query::SolidIndex::new_(shell);
  int checked = 0, in_wall = 0;
  for (int k = 0; k < 300; ++k) {
    const WallProbe q = draw();
    if (q.near_face) continue;
    const bool got = index.classify(q.p) != topo::facepoly::Loc::Out;
    EXPECT_EQ(got, q.wall) << name << " at (" << q.p.x << ", " << q.p.y << ", " << q.p.z << "), " << q.dist
                           << " from the side";
    ++checked;
    in_wall += q.wall;
  }
  EXPECT_GT(checked, 250) << name;
  EXPECT_GT(in_wall, 50) << name;
}

}  // namespace cadkernel::support
