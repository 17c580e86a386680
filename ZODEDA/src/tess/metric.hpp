// How a face's surface bends, read off its derivatives, for the chord it is meshed at and the stretch of its
// parameter plane.
#pragma once

#include "cadkernel/tess.hpp"

namespace cadkernel::geom::nurbs::surface {
class NurbsSurface;
}

namespace cadkernel::tess::metric {

// The chord a face is meshed at and the factors its scaled parameter plane is stretched by along u and v
// (1 when left as it is).
struct FaceSteps {
  double chord = 0.0;
  double stretch_u = 1.0;
  double stretch_v = 1.0;
  // A tube too thin for refinement at the finest chord to mesh without folding, of radius `tube`, running round
  // u (else round v): meshed as strips round it where its boundary allows.
  bool strip = false;
  bool around_u = false;
  double tube = 0.0;
};

// The largest turn about the centre of a circle of radius rho whose chord stays within chord of it and whose
// ends' normals stay within angle (the angle for rho not above 0).
double circle_step(double rho, double chord, double angle);

// A triangle may span a long step along the direction in which the surface bends least and a short step across
// the one in which it bends most (around a thin tube against along it). Where the long step's sagitta is not
// well below the short step, the triangle turns away from the surface, and on a tube thinner than the chord
// into the body: there the chord is kept within a share of the tightest radius times the angle, and the plane
// is stretched so that the steps its chord and angle allow both ways are about equally long in it. A patch
// without such places keeps the chord asked, unstretched. Read at a grid of points over the whole patch. A patch
// that bends round one parameter as a tube of nearly one radius everywhere, and gently along the other, too thin
// for the finest chord to keep its triangles facing out, is marked for strips.
FaceSteps nurbs_steps(const geom::nurbs::surface::NurbsSurface& s, TessParams params);

}  // namespace cadkernel::tess::metric
