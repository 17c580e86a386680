// STEP (ISO 10303-21 clear text) reading: the lexer, the table of entity instances, typed accessors, and
// the readers of points, placements, curves and surfaces built on them. Lengths come back in millimetres.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/core.h>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"

namespace cadkernel::io::step_read {

// Deepest nesting of parenthesised lists the lexer accepts.
inline constexpr int MAX_NESTING = 64;
// Most references followed in one chain (curve of a curve, shell of a shell, ...) before it counts as cyclic.
inline constexpr int MAX_LINKS = 64;

// One parameter value.
struct Arg {
  struct Ref {
    std::uint64_t id = 0;
  };
  struct Real {
    double v = 0.0;
  };
  struct Int {
    std::int64_t v = 0;
  };
  struct Str {
    std::string s;
  };
  // Upper case, without the points.
  struct Enum {
    std::string s;
  };
  struct List {
    std::vector<Arg> items;
  };
  // A typed parameter such as LENGTH_MEASURE(2.5); the keyword is upper case.
  struct Typed {
    std::string keyword;
    std::vector<Arg> args;
  };
  struct Null {};
  struct Star {};

  // Typed parameters are rare and held apart, which keeps every value small.
  using Kind = std::variant<Ref, Real, Int, Str, Enum, List, std::shared_ptr<const Typed>, Null, Star>;
  Kind kind;

  Arg(Ref v) : kind(v) {}              // NOLINT: a value is one of its kinds
  Arg(Real v) : kind(v) {}             // NOLINT
  Arg(Int v) : kind(v) {}              // NOLINT
  Arg(Str v) : kind(std::move(v)) {}   // NOLINT
  Arg(Enum v) : kind(std::move(v)) {}  // NOLINT
  Arg(List v) : kind(std::move(v)) {}  // NOLINT
  Arg(Typed v) : kind(std::make_shared<const Typed>(std::move(v))) {}  // NOLINT
  Arg(Null v) : kind(v) {}             // NOLINT
  Arg(Star v) : kind(v) {}             // NOLINT

  template <class K>
  const K* as() const {
    if constexpr (std::is_same_v<K, Typed>) {
      const auto* p = std::get_if<std::shared_ptr<const Typed>>(&kind);
      return p ? p->get() : nullptr;
    } else {
      return std::get_if<K>(&kind);
    }
  }
};

// The message form of a value: Ref(12), Real(2.5), Str("abc"), Enum("U"), List([Int(1)]),
// Typed("LENGTH_MEASURE", [Real(2.5)]), Null, Star.
std::string render(const Arg& a);

// One record of an instance: its keyword (upper case) and parameters.
struct Part {
  std::string name;
  std::vector<Arg> args;
};

// An instance: one part when simple, one per record in file order when complex, none when empty.
struct Entity {
  std::vector<Part> parts;

  // The first part with this name, or null.
  const Part* find(std::string_view name) const;
};

// "STEP: " and the message, as an InvalidInput error.
Error err(std::string_view message);
template <class... T>
Error err(fmt::format_string<T...> f, T&&... args) {
  return err(std::string_view(fmt::format(f, std::forward<T>(args)...)));
}

// A cursor over the whole file text; offsets in messages are 0-based bytes.
struct Lexer {
  explicit Lexer(std::string_view t, std::size_t at = 0) : text(t), pos(at) {}

  std::string_view text;
  std::size_t pos = 0;
  int depth = 0;  // lists open around the cursor
  // When false the syntax is checked but nothing is kept: names come back empty and lists without items.
  bool keep = true;
  // One buffer per nesting level, so that every list is allocated once at its final size.
  std::vector<std::vector<Arg>> scratch;

  // Over white space and comments.
  void skip();
  // Skips, then consumes c.
  Result<void> eat(char c);
  // Decimal digits at the cursor, without skipping first.
  Result<std::uint64_t> uint();
  // Skips, then a keyword in upper case.
  Result<std::string> ident();
  // A parenthesised parameter list.
  Result<std::vector<Arg>> args();
};

// Value accessors; a wrong kind of value is reported with its rendering.
Result<double> num(const Arg& a);  // unwraps single-argument typed parameters
Result<bool> flag(const Arg& a);
Result<std::span<const Arg>> list(const Arg& a);
Result<std::uint64_t> reference(const Arg& a);

// Scale factors of one import: millimetres per file length unit, radians per file angle unit.
struct Units {
  double length = 1.0;
  double angle = 1.0;
};

// Progress stage code of the faces read by the import.
inline constexpr std::uint8_t STAGE_READ_FACES = 5;

// Faces read against the faces of the whole file, shared by every body of one import (also across threads).
struct FaceProgress {
  control::Control control;
  std::atomic<std::uint64_t> done{0};
  std::uint64_t total = 0;

  // Counts one more face and reports it.
  void face_done();
};

// The body of one shell read under construction: the builder, the box of its vertices (grown as they come),
// the edges made per EDGE_CURVE and the faces set aside whole for rework.
struct Assembly {
  topo::builder::Builder builder;
  math::BBox box;
  std::unordered_map<std::uint64_t, std::vector<topo::Coedge>> edges;
  std::vector<std::size_t> set_aside;

  // Builder::vertex, growing the box.
  std::size_t vertex(math::Vec3 p);
  // Sampling tolerance of the body: 0.001 of the vertex box's diagonal, at least 1e-6.
  double tolerance() const;
};

// The boundary points of a face, asked for only by surfaces sized to their face.
using BoundaryFn = std::function<std::vector<math::Vec3>()>;

// The instance table, filled once by `scan` and read-only afterwards. It keeps where each record starts in
// the file text, not a copy of it: an instance is parsed when first asked for (on any thread) and kept.
struct Reader {
  // An instance number and the offset of its record in the text, just after the `#`.
  struct Slot {
    std::uint64_t id = 0;
    std::size_t at = 0;
  };
  // Ascending by number, each number once.
  std::vector<Slot> table;

  Reader();
  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  // Reads the data section (the first "DATA;" on); progress stage 4 counts bytes about every 64 KiB, where a
  // raised cancel flag stops the scan. The reader refers to the text, which must outlive it.
  static Result<Reader> scan(std::string_view text, const control::Control& control);
  // The same, keeping the text.
  static Result<Reader> scan(std::string&& text, const control::Control& control);
  static Result<Reader> scan(const char* text, const control::Control& control) {
    return scan(std::string_view(text), control);
  }

  Result<const Entity*> ent(std::uint64_t id) const;
  // The keyword of a simple instance in upper case, read without its arguments; empty for a complex or
  // missing one.
  std::string keyword(std::uint64_t id) const;
  // Argument index of the instance's first part.
  Result<const Arg*> arg(std::uint64_t id, std::size_t index) const;

  // Argument 1 as up to three coordinates (missing ones 0), times factor.
  Result<math::Vec3> vec3(std::uint64_t id, double factor) const;
  // A unit vector.
  Result<math::Vec3> dir(std::uint64_t id) const;
  // AXIS2_PLACEMENT_3D.
  Result<math::Frame> axis(std::uint64_t id, double factor) const;
  // AXIS1_PLACEMENT: point and unit direction.
  Result<std::pair<math::Vec3, math::Vec3>> axis1(std::uint64_t id, double factor) const;
  // The 3-D curve of an edge.
  Result<geom::curve::Curve> curve(std::uint64_t id, double factor) const;
  // A B-spline of instance id from multiplicities and distinct knots; weights when rational.
  Result<geom::curve::Curve> bspline(std::uint64_t id, std::size_t degree, std::span<const Arg> points,
                                     std::span<const Arg> mults, std::span<const Arg> knots,
                                     std::optional<std::span<const Arg>> weights, double factor) const;
  // A B-spline of instance id from its full knot vector; degree 1 with unit weights gives a polyline.
  Result<geom::curve::Curve> nurbs_curve(std::uint64_t id, std::size_t degree, std::span<const Arg> points,
                                         std::vector<double> knots, std::optional<std::span<const Arg>> weights,
                                         double factor) const;
  // SURFACE_OF_LINEAR_EXTRUSION; free-form curves are extruded to cover the boundary samples with room to spare.
  Result<geom::surface::Surface> extrusion(std::uint64_t id, std::span<const math::Vec3> boundary,
                                           double factor) const;
  // SURFACE_OF_REVOLUTION of a line or a circle.
  Result<geom::surface::Surface> revolution(std::uint64_t id, double factor) const;
  // The surface of a face and whether its normal runs against the one STEP defines for swept surfaces.
  Result<std::pair<geom::surface::Surface, bool>> surface(std::uint64_t id, Units units,
                                                          const BoundaryFn& boundary) const;
  // A surface instance with a B_SPLINE_SURFACE_WITH_KNOTS part; none when its parts are not laid out as one.
  Result<std::optional<geom::surface::Surface>> bspline_surface(std::uint64_t id, double factor) const;
  // The point of the VERTEX_POINT that a references.
  Result<math::Vec3> vertex(const Arg& a, double factor) const;
  // The placement of a surface instance (its argument 1).
  Result<math::Frame> position(std::uint64_t surface, double factor) const;
  // The coedges of EDGE_CURVE id, from its start vertex to its end vertex: one, or two halves of a closed edge.
  Result<std::vector<topo::Coedge>> edge(std::uint64_t id, Assembly& assembly, double factor) const;
  // Reads face id into the assembly: built at once, or set aside when it runs all the way round its surface.
  Result<void> face(std::uint64_t id, Assembly& assembly, Units units) const;

 private:
  Result<geom::curve::Curve> curve_link(std::uint64_t id, double factor, int links) const;

  std::string_view text_;
  std::shared_ptr<const std::string> owned_;
  // The instances parsed so far, one slot per table entry.
  struct Parsed;
  std::unique_ptr<Parsed> parsed_;
};

// The error of a reference chain followed MAX_LINKS times from instance id.
Error chain_error(std::uint64_t id);

// Whether the curve's point at t lies within 1e-6 of p.
bool on_curve(const geom::curve::Curve& c, double t, math::Vec3 p);

// Appends the points of an edge curve between t0 and t1 that size extruded surfaces to their face.
void sample_edge(const geom::curve::Curve& c, double t0, double t1, std::vector<math::Vec3>& out);

// The exact rational arc of a PARABOLA (focal distance first) or HYPERBOLA (semi-axes first, second) from
// the conic point with p0's y component to the one with p1's.
Result<geom::curve::Curve> conic_arc(std::string_view name, const math::Frame& placement, math::Vec3 p0, math::Vec3 p1,
                                     double first, double second);

// The shells (CLOSED_SHELL, OPEN_SHELL or ORIENTED_CLOSED_SHELL instances) as one body, healed when there are
// two or more; Cancelled before a face when the progress's flag is raised.
Result<topo::Solid> read_shells(const Reader& reader, std::span<const std::uint64_t> shells, FaceProgress& progress,
                                Units units);

// The loops with the outer loop first when they form one face with its holes; else as given.
std::vector<std::vector<topo::Coedge>> order_loops(const Assembly& assembly, const topo::Face& face,
                                                   std::vector<std::vector<topo::Coedge>> loops);
// The edges the loops use, but skip, ascending without repeats.
std::vector<std::size_t> face_edges(std::span<const std::vector<topo::Coedge>> loops,
                                    std::optional<std::size_t> skip = std::nullopt);

// Exactly two loops of a face on a cylinder, cone, sphere or torus go around the surface's axis.
bool is_band(const topo::Solid& solid, const topo::Face& face);
// The turns about the axis of each loop of a face on a cylinder, cone, sphere or torus that winds, in loop
// order; none for other surfaces.
std::vector<double> axial_turns(const topo::Solid& solid, const topo::Face& face);
// A face on a sphere with one loop round the axis holds one pole, which is none of its vertices; the pole's
// side of the axis: +1 or -1.
int held_pole(const topo::Solid& solid, const topo::Face& face);
// The poles of a face on a sphere that lie inside it, none of them on its boundary: +1 for the one on the
// axis's side, -1 for the other. Loops that do not wind about the axis hold both poles or none.
std::vector<int> held_poles(const topo::Solid& solid, const topo::Face& face);
// A loop of a B-spline face goes round its patch, which closes across u (true) or v (false); none when no loop
// does or the face is on another surface.
std::optional<bool> patch_winding(const topo::Solid& solid, const topo::Face& face);
// Where the loops of a B-spline face on a patch closed both ways leave the patch free, when they wind round
// neither direction and run as holes of the face (the face is the patch less what they enclose): the widest gap
// between the loops' parameters across u (first) and across v (second), each from its start to its end, the end
// past the domain when the gap runs over the rim. None for other faces.
std::optional<std::array<std::pair<double, double>, 2>> patch_hole_gaps(const topo::Solid& solid,
                                                                        const topo::Face& face);
// A loop of a face on a torus goes around the tube.
bool is_tube_band(const topo::Solid& solid, const topo::Face& face);
// A (u, v) centre of one loop of the face, unwrapped about a point just inside it; the face's own centre when
// the loop gives no samples.
math::Vec2 loop_center(const topo::Solid& solid, const topo::Face& face, std::span<const topo::Coedge> loop,
                       double tol);

// The box of a solid's vertices, caught up with the vertices appended since it was last asked, so that a run
// of reworks that each append a few vertices costs no pass over all of them.
struct VertexBox {
  math::BBox box;
  std::size_t seen = 0;

  // Tolerance of a rework: 0.001 of the diagonal of the box of all the solid's vertices, at least 1e-6.
  double tolerance(const topo::Solid& solid);
};

// A signed parameter distance of a point from a cut line: zero on it, of opposite signs on its two sides.
using Coordinate = std::function<double(math::Vec3)>;
// The surface of the half on side 0 (second false) or side 1 (second true).
using PieceSurface = std::function<geom::surface::Surface(bool second)>;

// v − vc of p on a torus, wrapped into (−π, π], never −0.
double tube_offset(const geom::surface::Surface& torus, double vc, math::Vec3 p);
// u − uc of the patch point closest to p, not wrapped.
double patch_offset(const geom::nurbs::surface::NurbsSurface& patch, double uc, math::Vec3 p);

// Splits each listed edge where the coordinate changes sign (not where it jumps by about a period), no
// closer than about 1e-5 to either end.
void split_crossings(topo::Solid& solid, std::span<const std::size_t> edges, const Coordinate& coordinate,
                     double period, double tol);
// Cuts a face that goes once round a periodic surface along the cut curve, away from its seam edge, into
// halves on the piece surfaces; the first half takes the face's index.
Result<void> split_along_iso(topo::Solid& solid, VertexBox& box, std::size_t face, std::size_t seam,
                             const Coordinate& coordinate, const geom::curve::Curve& cut, const PieceSurface& piece,
                             double period, bool recentre);
// Cuts a torus face that goes once round the tube along the parallel opposite its seam.
Result<void> split_torus_tube(topo::Solid& solid, VertexBox& box, std::size_t face, std::size_t seam);

// Cuts a face on a cylinder, cone, sphere or torus along the meridians at the angles (radians about the
// axis), into pieces on its surface; the first piece takes the face's index.
Result<void> cut_turn(topo::Solid& solid, VertexBox& box, std::size_t face, std::span<const double> angles,
                      std::optional<std::size_t> seam, std::span<const std::size_t> poles = {});
// Cuts a face on a sphere that holds one pole along the great circle through it, into two pieces that meet at
// the pole.
Result<void> cut_through_pole(topo::Solid& solid, VertexBox& box, std::size_t face);
// Cuts a face on a sphere whose loops do not wind about the axis, yet hold a pole, along the great circle through
// the poles that passes no vertex of the face; the held poles become vertices.
Result<void> cut_through_poles(topo::Solid& solid, VertexBox& box, std::size_t face);
// q lies within 1e-6 of the axis through o along unit d.
bool on_axis(math::Vec3 o, math::Vec3 d, math::Vec3 q);

// Puts the faces of the kernel's own sphere or torus in place of a face covering the whole surface, with
// the face's tag and side; changes nothing on failure.
Result<void> replace_whole_surface(topo::Solid& solid, std::size_t face);

// Reworks set-aside face index of the solid so that it fits the kernel's faces.
Result<void> rework_face(topo::Solid& solid, VertexBox& box, std::size_t face);

}  // namespace cadkernel::io::step_read
