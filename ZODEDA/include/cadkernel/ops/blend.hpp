// Blends: fillets and chamfers of straight and circular edges made by sweeping a small section profile
// along the edge and combining the tool with the solid, spherical corners where three filleted edges meet,
// the part of a tool that lies behind a wall; fillets between face sets, with a radius varying along an
// edge, and full rounds of rib tops.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/profile.hpp"

namespace cadkernel::query {
struct SolidIndex;
}
namespace cadkernel::topo {
struct Solid;
struct Face;
struct Edge;
}  // namespace cadkernel::topo

namespace cadkernel::ops::blend {

// Sizes in millimetres.
struct Blend {
  struct Fillet {
    double radius = 0.0;
    friend bool operator==(Fillet, Fillet) = default;
  };
  struct Chamfer {
    double distance = 0.0;
    friend bool operator==(Chamfer, Chamfer) = default;
  };
  std::variant<Fillet, Chamfer> kind;

  Blend(Fillet v) : kind(v) {}   // NOLINT: a blend is one of its kinds
  Blend(Chamfer v) : kind(v) {}  // NOLINT

  double size() const;
  bool is_fillet() const { return std::holds_alternative<Fillet>(kind); }
  // "Fillet(2.0)" or "Chamfer(2.0)".
  std::string debug() const;
  friend bool operator==(const Blend&, const Blend&) = default;
};

// The trace of one face of an edge in the section plane, with the face's outward normal there and the
// direction from the edge into the face, all in section coordinates.
struct Section {
  geom::surface::Meridian shape = geom::surface::Meridian::Line{};
  math::Vec2 n;
  math::Vec2 w;

  std::string debug() const;
};

// One edge reduced to plane geometry: the frame F at the edge's start (section plane = F's x-y plane).
struct EdgeSection {
  std::size_t f0 = 0;
  std::size_t f1 = 0;
  Section s0;
  Section s1;
  bool convex = false;
  // The closed profile: blend segment Q0 to Q1, Q1 to K, K to Q0; collapsed segments left out.
  std::vector<profile::Seg2> segments;
  math::Vec2 q0;
  math::Vec2 q1;
  // Back point beyond the corner, and a point inside the profile.
  math::Vec2 k;
  math::Vec2 i;
  // Fillet ball centre (the origin for a chamfer).
  math::Vec2 c;
  math::Frame frame;
  // The ball rests on an edge past the blend edge's face, or touches the face beyond it: its contacts were found
  // on the body's faces where the section was made.
  bool resting = false;
};

// The two face traces, convexity and section profile of edge e of the solid.
Result<EdgeSection> section(const topo::Solid& solid, std::size_t e, const Blend& blend);
// The section frame F carried to parameter t of a straight or circular edge.
math::Frame placement(const topo::Edge& edge, const math::Frame& f, double t);
// The first profile segment's ends, placed at the middle of edge e, must lie on faces f0 and f1.
Result<void> fit_check(const topo::Solid& solid, const query::SolidIndex& index, const EdgeSection& sec,
                       std::size_t e);

// The part of tool on the material side of a planar or cylindrical wall face; e a point of the wall, n
// its outward unit normal there, size a margin.
Result<topo::Solid> behind_wall(std::span<const topo::Face> faces, const topo::Solid& tool, std::size_t wall,
                                math::Vec3 e, math::Vec3 n, double size);

// Corner of three filleted edges between planes: the ball centre, the corner vertex's position, the three
// edges (ascending) and the tool that carves the spherical patch.
struct Corner {
  math::Vec3 centre;
  math::Vec3 vertex;
  std::array<std::size_t, 3> edges{};
  std::shared_ptr<const topo::Solid> tool;
};
// The corners of the solid whose three edges are all listed, by ascending vertex index.
Result<std::vector<Corner>> corners(const topo::Solid& solid, std::span<const std::size_t> edges, double r);

// Round a convex edge leaning off a floor plane (two walls standing on it meet in it, as at a drafted boss's
// corner) the ball of a concave foot fillet of radius r keeps touching the floor and the edge's line: its centre
// runs on the arc of the ellipse where the plane r over the floor cuts the cylinder of radius r about that line,
// from where it leaves the first wall's offset plane to where it joins the second's, tangent to both there.
struct LeaningPath {
  // In the plane r over the floor, its x along the edge's lean; the arc runs from t0 up to t1.
  geom::curve::Curve::Ellipse ellipse;
  double t0 = 0.0;
  double t1 = 0.0;
  // Where the edge meets the floor, the floor's outward normal and the edge's unit direction up from it.
  math::Vec3 vertex;
  math::Vec3 up;
  math::Vec3 rise;
  double r = 0.0;

  math::Vec3 centre(double t) const;
  // The arc's unit tangent towards t1.
  math::Vec3 tangent(double t) const;
  // The ball's contact on the floor and on the edge's line.
  math::Vec3 on_floor(double t) const;
  math::Vec3 on_edge(double t) const;
  // Where the contact on the edge turns back along it (an end of the ellipse's long axis), when inside the arc.
  std::optional<double> fold() const;
};
// The path at the vertex of a floor with outward normal up and walls with outward normals from and to there;
// none when the edge stands square to the floor (the ball turns on a circle), the walls do not turn round a
// convex edge, or a contact on the edge would fall below the floor.
std::optional<LeaningPath> leaning_path(math::Vec3 vertex, math::Vec3 up, math::Vec3 from, math::Vec3 to, double r);

// The fillet's face round such a turn: the tube of radius r about the arc, u from the floor contact (0) to the
// edge contact (1), v along the arc; two patches split at the fold, else one. Each section across is an exact
// circular arc and the floor side lies on the floor; along the arc the sections are lofted, twice as many until
// the fit lies within half the linear tolerance of the tube at its cells' centres.
struct LeaningSurface {
  std::vector<geom::surface::NurbsPtr> patches;
  // The path parameters the patches run between: t0, the fold if any, t1.
  std::vector<double> breaks;
  // The largest gap from the tube found at the cells' centres.
  double error = 0.0;
};
Result<LeaningSurface> leaning_surface(const LeaningPath& path);

// Rounds the listed edges with one radius.
Result<topo::Solid> fillet(const topo::Solid& solid, std::span<const std::size_t> edges, double radius);
// Bevels the listed edges by one distance.
Result<topo::Solid> chamfer(const topo::Solid& solid, std::span<const std::size_t> edges, double distance);
// The shared routine of fillet and chamfer. A listed edge whose faces meet smoothly is refused up front, with
// "cannot blend edge N: " followed by SMOOTH_EDGE.
Result<topo::Solid> blend_edges(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend);

// Why an edge whose faces meet smoothly is refused.
inline constexpr std::string_view SMOOTH_EDGE = "its faces meet smoothly, there is no corner to round";
// Why an edge beside a freeform face is refused where its blend is not one built there; the refusal goes on
// after it with "; " and why this edge is not such a one, with what the designer can do.
inline constexpr std::string_view FREEFORM_FACE =
    "a face beside it is a freeform surface, and blends are made there only along a convex edge swept along its "
    "path, ending square on plane faces at both ends";
// Whether the two faces of edge e (an index of the solid) meet smoothly for this blend: at its ends and middle
// their outward normals turn so little that the blend would leave the sharp edge by no more than the linear
// tolerance (a tangent edge, as where a round meets its face, or a seam). False for an edge not shared by two
// faces.
bool meets_smoothly(const topo::Solid& solid, std::size_t e, const Blend& blend);
// The listed edges (indices of the solid) whose faces meet smoothly for this blend, in list order.
std::vector<std::size_t> smooth_edges(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend);

// Rounds the meeting of two face sets, on two planes or on surfaces about one axis, with a rolling ball
// of the given radius; the sets need not share an edge.
Result<topo::Solid> fillet_faces(const topo::Solid& solid, std::span<const std::size_t> a,
                                 std::span<const std::size_t> b, double radius);

// The radius law of one edge: (fraction of the edge from its first vertex, radius) pairs.
struct VariableRadius {
  std::size_t edge = 0;
  std::vector<std::pair<double, double>> stations;

  // start at the edge's first vertex, end at its second.
  static VariableRadius linear(std::size_t edge, double start, double end);
  friend bool operator==(const VariableRadius&, const VariableRadius&) = default;
};
// Rounds straight edges between planes, each with its own linear radius law, one after another.
Result<topo::Solid> fillet_variable(const topo::Solid& solid, std::span<const VariableRadius> laws);

// Replaces a straight rib's top (centre faces) by one round tangent to both sides and the top plane,
// restoring the material of any wall the rib runs into.
Result<topo::Solid> fillet_full_round(const topo::Solid& solid, std::span<const std::size_t> side,
                                      std::span<const std::size_t> centre, std::span<const std::size_t> other_side);

}  // namespace cadkernel::ops::blend
