// The inner body of a shell whose open faces meet their neighbours tangentially or whose fillets are
// thinner than the walls.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::offset {

// The body the shell of `solid` (walls `thickness`, open at `open`) subtracts, with its faces named as the
// inside of the walls they face: the solid without its fillets that the walls swallow, offset inward, and
// each open face's inner face pushed out through the wall. None when no fillet is swallowed and no open
// face meets a tangent neighbour: the plain inner body already answers. With `sharpen_slivers`, the fillets
// that sliver_fillets finds are swallowed too.
std::optional<Result<topo::Solid>> opened_inner_body(const topo::Solid& solid, std::span<const std::size_t> open,
                                                     double thickness, bool sharpen_slivers = false);

// Inner tubes of closed fillets thinner than this (and not beside an opening) are built as sharp corners: the
// volume they round off, under a quarter of this squared per length of fillet, is far below the kernel's
// precision, and their meshes would not close.
inline constexpr double SLIVER_TUBE = 1e-4;

// The radius of a curved face that an inward offset shrinks (a convex cylinder, sphere or torus's tube); none
// for any other face.
std::optional<double> shrunk_radius(const topo::Face& face);

// Whether a closed face of `solid`, none of whose neighbours is open, would leave an inner tube thinner than
// SLIVER_TUBE under walls `thickness`.
bool sliver_fillets(const topo::Solid& solid, std::span<const std::size_t> open, double thickness);

// The radius of a closed face that the walls shrink lying within `within` of `thickness`, the nearest; none
// where there is no such face.
std::optional<double> radius_near_wall(const topo::Solid& solid, std::span<const std::size_t> open, double thickness,
                                       double within);

// The shell of `solid` whose curved faces of one `radius` below `thickness`, closed blends, are taken off, the
// sharp body hollowed and its edges that they rounded rounded again by the radius: the rim a
// hair wider than nothing that walls a little thicker than the blends leave is then made by the blend, not
// cut by the boolean. None where the solid is not of that kind, or any step fails or leaves a face of the solid
// off its surface.
std::optional<Result<topo::Solid>> rounded_after_hollowing(const topo::Solid& solid, std::span<const std::size_t> open,
                                                          double thickness, double radius);

// The opening through the wall over curved face f of the inner body, a face of a surface of revolution bounded by
// its parallels and meridians whose neighbours meet it tangentially or square: the face swept out along its
// normal past the wall, its sides swept along the normal from its edges.
Result<topo::Solid> turned_opening(const topo::Solid& inner, const std::vector<std::vector<topo::EdgeUse>>& uses,
                                   std::size_t f, double thickness);

}  // namespace cadkernel::ops::offset

namespace cadkernel::ops::offset {

// The solid with each ruled freeform face (degree 1 across two rows of equal weights, a loft between two
// sections) on its surface carried on along its rulings by `reach` past both ends, the same points at the
// same parameters; none when it has no such face. Offsets of the carried surfaces still reach the faces
// moved out past the old ends.
std::optional<topo::Solid> carried_rulings(const topo::Solid& solid, double reach);

// The solid with each closed freeform face carried on past the ends of its parameters that meet open faces,
// by about `reach` (at most half the width of its last few spans), its end spans' polynomials run on, and its
// seams along the other parameter's ends put on the longer surface's iso-curves; none when no face changes.
// `lift` is how far the open faces move out, in wall thicknesses; faces of revolution ending on open planes run
// on till their inner faces stand half as far again past them. With `straight_tubes`, tubes (see tubular_offset)
// meeting their open planes square run on straight out through them instead, as their sweeps along the path's
// tangent; none when no tube does so.
std::optional<topo::Solid> carried_past_openings(const topo::Solid& solid, std::span<const std::size_t> open_faces,
                                                 double reach, double thickness, double lift,
                                                 bool straight_tubes = false);

// The least room (as turned_past's) that the inner faces of the walls of revolution find past the open planes
// they end on, walls `thickness`; none where no such face meets an open face.
std::optional<double> opening_room(const topo::Solid& solid, std::span<const std::size_t> open_faces,
                                   double thickness);

// The offset by a of a ruled surface (degree 1 across two rows of equal weights) whose normal is the same
// along each ruling: the rulings moved along it, the two moved end curves fitted to 1e-11 of the surface's
// size. None for any other surface, where it twists along a ruling or its normal vanishes.
std::optional<geom::nurbs::surface::NurbsSurface> ruled_offset(const geom::nurbs::surface::NurbsSurface& s, double a);

// The offset by a of a skin through equal circular arcs placed square to a path (a tube swept on rotation-minimising
// frames): each row of its net scaled about the centre of its conic by the new radius over the old, which skins the
// concentric arcs at the same parameters. None for any other surface, or where the result strays from the exact
// offset by more than the linear tolerance.
std::optional<geom::nurbs::surface::NurbsSurface> tubular_offset(const geom::nurbs::surface::NurbsSurface& s, double a);

// The offset by a of a surface of revolution whose net is one row's circle scaled about its axis and moved along
// it row by row (a loft through coaxial circles): the circle swept along the meridian moved in its plane, that
// meridian fitted to 1e-11 of the surface's size, over the same parameters. None for any other surface; the
// collapse where the moved meridian reaches the axis.
std::optional<Result<geom::nurbs::surface::NurbsSurface>> turned_offset(const geom::nurbs::surface::NurbsSurface& s,
                                                                        double a);

// How the offset of a surface of revolution runs on past an end of its meridian that lies on a plane square to
// its axis: the most it gets past the plane, marching out, before it comes to the axis or folds back (zero or
// less where it never gets past: its inner face closes over the opening; at most twice the move), and the
// parameter added past the end where it first stands a given height past the plane.
// The room is measured up to this many times the move; an open face moves out by the wall, or by half the
// room where that is less.
inline constexpr double ROOM_WALLS = 2.0;

struct TurnedPast {
  double room;
  std::optional<double> added;
};

// For surface s of revolution (circles along u) moved by a along its own normal, past its end at v1 (v0 when
// not `at_end`) on `plane`, the meridian run on by its end span's polynomial for at most half that span;
// `past` the height sought. None for any other surface, an end off the plane, or a meridian that neither gets
// past the plane nor comes to the axis within that run.
std::optional<TurnedPast> turned_past(const geom::nurbs::surface::NurbsSurface& s, double a, bool at_end,
                                      const math::Frame& plane, double past);

// The curve carried on by `before` past its start and `after` past its end in parameter, each end span by
// its own polynomial, the old parameters keeping their points; none where a weight would drop to zero.
std::optional<geom::nurbs::curve::NurbsCurve> carried_on(const geom::nurbs::curve::NurbsCurve& c, double before,
                                                         double after);

// Whether every control point keeps its weight from section to section (each row's weights agree to 1e-12).
bool weights_kept(const geom::nurbs::surface::NurbsSurface& s);

// The shell of a section swept along a path (sides skinned through its placed copies, two planar caps) open at
// both caps, walls `thickness`: the solid with each side's inner wall, the skin of the section moved in, mapped
// column by column as the side's own net, and a ring at each cap. None for any other body or opening, for a
// section that is not convex lines and arcs, or where the inner walls do not lie the thickness off; the refusal
// where the walls are as thick as half the section's narrowest width.
std::optional<Result<topo::Solid>> swept_shell(const topo::Solid& solid, std::span<const std::size_t> open_faces,
                                               double thickness);

// The refusal where an offset surface reaches its own axis or folds.
Error collapses();

// Where a plane cuts a ruled surface (degree 1 across two rows of equal weights): one point on each ruling,
// over the surface's whole domain, fitted to 1e-11 of its size. None for any other surface, or where a
// ruling runs along the plane or meets it far off the surface.
std::optional<geom::nurbs::curve::NurbsCurve> plane_ruled_section(const math::Frame& plane,
                                                                  const geom::nurbs::surface::NurbsSurface& surface);

// A body's mesh and the chord it was asked to keep.
struct SoundMesh {
  tess::Mesh mesh;
  double chord = 0.0;
};

// The mesh of a valid body whose mesh closes (each directed side matched once each way), or none.
std::optional<SoundMesh> sound(const topo::Solid& solid);

}  // namespace cadkernel::ops::offset
