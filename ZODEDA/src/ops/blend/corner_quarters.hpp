// The two bodies near a top's corner where the ball rests on a wall's end edge (TopRest, TopPartRest): what the
// rolling ball leaves filled there, with the quarters built once for the many points a piece is checked at.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/topo.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

// Each a quarter behind two square faces: the plate about the pivot edge (x along `to`, z along `from` from the
// vertex) and the box about the end edge (u along the wall's normal, v across the end edge away from the vertex,
// from its foot).
struct Quarters {
  math::Vec3 vertex, x, z, along, foot, u, v;
  double r;
  static double off(double a, double b) { return std::hypot(std::max(a, 0.0), std::max(b, 0.0)); }
  double plate(math::Vec3 p) const { return off(x.dot(p - vertex), z.dot(p - vertex)); }
  double box(math::Vec3 p) const { return off(u.dot(p - foot), v.dot(p - foot)); }
};

Quarters quarters(const OverEdge& b, math::Vec3 foot, math::Vec3 dir);
// A top whose ball rests from the turn's start and goes onto the face beyond (gap_top) has that face for its ball's
// plane: the box's quarter is behind the wall (e1) and that face (e2).
inline Quarters quarters(const TopRest& top) {
  Quarters k = quarters(top.ball, top.foot, top.dir);
  if (top.ball.rest && !top.ball.rest->second) {
    k.u = top.e1;
    k.v = top.e2;
  }
  return k;
}
inline Quarters quarters(const TopPartRest& top) { return quarters(top.ball, top.foot, top.dir); }

// How far p lies from the nearest centre of a ball clear of both quarters (TopRest::clearance).
double quarter_clearance(const Quarters& k, math::Vec3 p);
// p lies in the air and in no such ball (TopRest::filled).
bool quarter_filled(const Quarters& k, math::Vec3 p);
// The stretches of a section (envelope(t), t across) that bound what the ball leaves filled (TopRest::kept): a point
// of the pipe lies on its own ball; it bounds the filled body unless some clear centre lies nearer than a radius.
template <class Envelope>
std::vector<std::pair<double, double>> quarter_kept(const Quarters& k, const Envelope& envelope, int cells) {
  const auto bounds = [&](double t) { return !(quarter_clearance(k, envelope(t)) < k.r * (1.0 - KEPT_SLACK)); };
  return held_stretches(bounds, cells, KEPT_HALVINGS, KEPT_LEAST);
}
// The points of a Halton sequence a piece is checked at besides the grid.
inline constexpr int PIECE_HALTON = 16384;
// How a piece agrees with quarter_filled at the centres of a grid of `cells` a side over its box, as
// TopRest::check_fill tells it, and at the first `halton` points of a Halton sequence over that box.
TopRest::FillCheck quarter_check_fill(const Quarters& k, const topo::Solid& piece,
                                      std::span<const std::pair<math::Vec3, math::Vec3>> within, int cells,
                                      int halton);

// A foot whose pivot rests on the wall's end past the corner (foot_resting_on_end): how its piece agrees with what the
// rolling ball leaves filled about the bodies there (the wall's body a quarter behind the wall and that end, the box
// a corner behind its three faces), at the centres of a grid of `cells` a side over the piece's box and the first
// `halton` points of a Halton sequence over it, below the corner's level and short of the far fillet's end section,
// as quarter_check_fill tells it.
TopRest::FillCheck low_foot_check_fill(const EndRest& rest, const topo::Solid& piece, int cells, int halton);

}  // namespace cadkernel::ops::blend
