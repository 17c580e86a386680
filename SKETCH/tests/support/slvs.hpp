// SolveSpace's solver library as a test oracle: a system with a held group (the 3D origin, the xy plane's
// normal and its workplane, entities 1 to 3) and a free group that is solved.
#pragma once

#include <slvs.h>

#include <vector>

namespace sketch_testing {

struct SlvsSystem {
  static constexpr Slvs_hGroup HELD = 1, free = 2;
  static constexpr Slvs_hEntity WORKPLANE = 3;

  std::vector<Slvs_Param> params;  // parameter h is params[h - 1]
  std::vector<Slvs_Entity> entities;
  std::vector<Slvs_Constraint> constraints;

  SlvsSystem() {
    const Slvs_hParam o[3] = {param(HELD, 0), param(HELD, 0), param(HELD, 0)};
    entities.push_back(Slvs_MakePoint3d(1, HELD, o[0], o[1], o[2]));
    double qw, qx, qy, qz;
    Slvs_MakeQuaternion(1, 0, 0, 0, 1, 0, &qw, &qx, &qy, &qz);
    const Slvs_hParam q[4] = {param(HELD, qw), param(HELD, qx), param(HELD, qy), param(HELD, qz)};
    entities.push_back(Slvs_MakeNormal3d(2, HELD, q[0], q[1], q[2], q[3]));
    entities.push_back(Slvs_MakeWorkplane(WORKPLANE, HELD, 1, 2));
  }

  Slvs_hParam param(Slvs_hGroup group, double value) {
    const auto h = static_cast<Slvs_hParam>(params.size() + 1);
    params.push_back(Slvs_MakeParam(h, group, value));
    return h;
  }
  // A point of the workplane; answers its first parameter (x; y follows).
  Slvs_hParam point(Slvs_hEntity h, Slvs_hGroup group, double x, double y) {
    const Slvs_hParam u = param(group, x), v = param(group, y);
    entities.push_back(Slvs_MakePoint2d(h, group, WORKPLANE, u, v));
    return u;
  }
  void line(Slvs_hEntity h, Slvs_hGroup group, Slvs_hEntity a, Slvs_hEntity b) {
    entities.push_back(Slvs_MakeLineSegment(h, group, WORKPLANE, a, b));
  }
  void constrain(int type, double value, Slvs_hEntity a, Slvs_hEntity b, Slvs_hEntity ea, Slvs_hEntity eb) {
    const auto h = static_cast<Slvs_hConstraint>(constraints.size() + 1);
    constraints.push_back(Slvs_MakeConstraint(h, free, type, WORKPLANE, value, a, b, ea, eb));
  }
  double value(Slvs_hParam h) const { return params[h - 1].val; }

  struct Outcome {
    int result = -1;
    int dof = -1;
  };
  // Solves the free group in place.
  Outcome solve() {
    Slvs_System sys{};
    sys.param = params.data();
    sys.params = static_cast<int>(params.size());
    sys.entity = entities.data();
    sys.entities = static_cast<int>(entities.size());
    sys.constraint = constraints.data();
    sys.constraints = static_cast<int>(constraints.size());
    std::vector<Slvs_hConstraint> failed(constraints.size() + 1);
    sys.failed = failed.data();
    sys.faileds = static_cast<int>(failed.size());
    Slvs_Solve(&sys, free);
    return {sys.result, sys.dof};
  }
};

}  // namespace sketch_testing
