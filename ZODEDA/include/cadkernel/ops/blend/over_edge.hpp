// The rolling ball of a concave fillet whose chain runs over a convex edge: the ball keeps touching the plane face
// the chain lies on and, as its contact on the edge's first face reaches the edge, pivots on the edge until it
// touches the second face. Its centre then runs on an arc of the ellipse where the plane a radius above the face
// meets the cylinder a radius about the edge, and its envelope is the pipe about that arc. The faces are taken as
// unbounded near the vertex where the edge leaves the plane. The face the chain lies on may instead be a round wall,
// a cylinder about an axis square to one of the edge's faces and along the other: the centre then runs where the
// cylinder a radius off the wall meets the cylinder a radius about the edge.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::blend {

struct OverEdge {
  // Where the convex edge leaves the plane face.
  math::Vec3 vertex;
  // The plane face's outward unit normal (a round wall's, at the vertex).
  math::Vec3 plane;
  // The outward unit normals of the edge's two faces: the ball comes off `from`'s face onto `to`'s.
  math::Vec3 from;
  math::Vec3 to;
  // The edge's unit direction from the vertex into the air above the plane.
  math::Vec3 along;
  double r = 0.0;
  // The round wall, when the face is one: its cylinder, and whether the material lies inside it.
  std::optional<geom::surface::Surface::Cylinder> round{};
  bool inside = false;
  // Where the plane face ends in a straight edge (through `at`, along unit `dir`) nearer the convex edge than the
  // ball's plane contact reaches at one end of the turn: there the ball rests on that edge instead of touching the
  // plane, its centre where the cylinders a radius about both edges meet, up to turn `turn` (from it, when second).
  struct Rest {
    math::Vec3 at;
    math::Vec3 dir;
    double turn = 0.0;
    bool second = false;
  };
  std::optional<Rest> rest{};
  // The unit direction square to `from` towards `to` in their plane, from them (side() turns through it).
  math::Vec3 towards = (to - from * from.dot(to)).unit();

  // None when the edge's faces are parallel, the edge runs along the plane, or r is not positive and finite.
  static std::optional<OverEdge> new_(math::Vec3 vertex, math::Vec3 plane, math::Vec3 from, math::Vec3 to, double r);
  // The round wall through the vertex, its outward normal there `normal`. None as for a plane, and when the axis is
  // not square to one of the edge's faces and along the other, the wall does not hold a ball of radius r from
  // inside, or the ball cannot pivot on the edge while touching the wall.
  static std::optional<OverEdge> new_round(math::Vec3 vertex, const geom::surface::Surface::Cylinder& wall,
                                           math::Vec3 normal, math::Vec3 from, math::Vec3 to, double r);

  // The ball over a plane wall whose face ends in the straight edge through at along dir (parallel to the plane):
  // resting on that edge over the part of the turn where its plane contact would lie past it. None where the
  // contact stays on the face all over the turn, lies past it at both ends, or the ball cannot rest on both edges.
  static std::optional<OverEdge> resting_on(const OverEdge& ball, math::Vec3 at, math::Vec3 dir);
  // Whether the ball rests on the face's end at turn a.
  bool resting(double a) const { return rest && (rest->second ? a > rest->turn : a < rest->turn); }
  // The angle the ball turns through about the edge, between the two faces' normals.
  double turn() const;
  // The unit direction from the edge to the centre at turn a: `from` at 0, `to` at turn().
  math::Vec3 side(double a) const;
  math::Vec3 centre(double a) const;
  // d centre / d a.
  math::Vec3 tangent(double a) const;
  // The wall's outward unit normal where the ball at turn a touches it (resting on the face's end, the direction
  // from that edge to the centre).
  math::Vec3 normal(double a) const;
  math::Vec3 plane_contact(double a) const { return centre(a) - normal(a) * r; }
  math::Vec3 edge_contact(double a) const;
  // The point at t ∈ [0, 1] of the ball's great arc from its plane contact to its edge contact: the envelope.
  math::Vec3 envelope(double a, double t) const;
  // A face of the edge leans back over the plane: somewhere over the turn the edge contact rises above the centre's
  // plane and the pipe may fold over itself, its envelope passing inside balls further along.
  // Against a round wall also where the edge contact, moving along the edge as the wall turns under the ball, leaves
  // the envelope inside a ball further along.
  bool folds() const;

  // Signed distance to the wall's material (negative inside).
  double wall_distance(math::Vec3 p) const;
  // Distance from p to the set of centres a ball of radius r may take clear of the material near the vertex
  // (under the plane, and inside both edge faces): p lies in such a ball when it is below r. The plane's face is
  // taken as unbounded here, its end where a ball rests left out.
  double clearance(math::Vec3 p) const;
  // The same, or once a free centre is found nearer than stop, the distance to that one (below stop).
  double clearance(math::Vec3 p, double stop) const;
  // p lies in the air and in no such ball: the rolling ball leaves it filled.
  bool filled(math::Vec3 p) const;
  // Signed distance to the material of the edge's two faces (negative inside).
  double edge_distance(math::Vec3 p) const;
  // The unit direction the straight fillet along the first face (second: the second face) runs in away from the
  // edge, at the turn's end: along the line where the plane meets that face. Its tool stops on the plane through
  // the centre at the turn's end square to it.
  math::Vec3 run(bool second) const;
  // Where the wall meets that face on the straight fillet's end section.
  math::Vec3 run_stop(bool second) const;
};

// The envelope over the turn as a spline through the ball's sections, each an exact circle arc, cubic along the
// turn: u along it (0 to 1 for 0 to turn()), v from the plane contact to the edge contact, within tol of the pipe
// and its end sections exact; none when the pipe folds, the ball rests on the face's end over part of the turn (its
// path bends sharply where it leaves that end: the piece fits the pipe in two parts, split there) or no fit holds it.
Result<geom::nurbs::surface::NurbsSurface> over_edge_surface(const OverEdge& ball, double tol);
// The same over the turns [a0, a1] alone (u from 0 to 1 over them), whatever the path: the caller keeps the part of
// it that bounds the body. None where a section turns through a half turn or no fit holds it.
Result<geom::nurbs::surface::NurbsSurface> over_edge_part(const OverEdge& ball, double tol, double a0, double a1);
// A strip of it over the turns [a0, a1] (u from 0 to 1 over them) lofted through the exact arcs of the sections from
// across across(a).first to .second (as envelope), grown until it lies within tol of the pipe and off(surface, u),
// any further distance to keep at u (a side's from what it follows), is within tol too. A section of no width is a
// point there. None where a section turns through a half turn or no fit holds it.
Result<geom::nurbs::surface::NurbsSurface> over_edge_strip(
    const OverEdge& ball, double tol, double a0, double a1, const std::function<std::pair<double, double>(double)>& across,
    const std::function<double(const geom::nurbs::surface::NurbsSurface&, double)>& off);

// What the ball leaves filled past both straight fillets' end sections: the body bounded by the pipe (fitted within
// tol), the plane, the edge's two faces and those sections, its faces tagged tag. None where the pipe folds, the
// edge contact runs back along the edge over the turn, a straight fillet's end section lies past the vertex (the
// fillet runs on beyond the face's edge), the plane stands square to the edge or no fit holds.
Result<topo::Solid> over_edge_piece(const OverEdge& ball, double tol, std::uint64_t tag = 0);

}  // namespace cadkernel::ops::blend
