// Chord samplings of NURBS curves kept for sampling the same range again at a coarser chord.
#pragma once

#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::geom::curve {

struct Curve;

// What a NURBS chord sampling looked at, interval by interval in the order it did, and what it found there:
// enough to give the sampling of the same range at the same angle and a chord at least as coarse without
// evaluating the curve again wherever the findings carry over (a coarser chord splits a subset of the intervals).
struct SampleTrace {
  struct Node {
    double a = 0.0, b = 0.0;
    math::Vec3 pa, pb, pm;
    // Distance of pm from the chord's midpoint.
    double off = 0.0;
    // Whether the end tangents turn by more than the angle: -1 not looked at, 0 no, 1 yes.
    signed char turn = -1;
    bool split = false;
  };
  double t0 = 0.0, t1 = 0.0, chord = 0.0, angle = 0.0;
  bool recorded = false;
  std::vector<Node> nodes;
};

// Curve::sample; a NURBS curve replays trace where it holds a finer sampling of the same range and angle, and
// otherwise samples afresh and keeps its sampling there when it is the finer one. Other kinds ignore trace.
std::vector<double> sample_traced(const Curve& c, double t0, double t1, double chord, double angle, SampleTrace& trace);

}  // namespace cadkernel::geom::curve
