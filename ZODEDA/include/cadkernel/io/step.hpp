// STEP (ISO 10303-21, AP214) export: the product structure exchanged with STEP files, the writer of the
// DATA section with its geometry entities, and the export of solids and assemblies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::geom::nurbs::curve {
struct NurbsCurve;
}
namespace cadkernel::geom::nurbs::surface {
class NurbsSurface;
}

namespace cadkernel::io::step {

struct StepProduct {
  std::string name;
  // Coordinates in millimetres.
  std::vector<topo::Solid> solids;
};

// One placed occurrence of the child product inside the parent.
struct StepInstance {
  std::string name;
  std::size_t parent = 0;
  std::size_t child = 0;
  // Maps the child's coordinates into the parent's.
  math::Transform transform;
};

struct StepAssembly {
  // A product's index here is its number.
  std::vector<StepProduct> products;
  std::vector<StepInstance> instances;
  // Index of the top product; none when not below the product count.
  std::size_t root = 0;
  // Length unit a read file declared: 0 mm, 1 cm, 2 µm, 3 m, 4 inch, 5 foot, 6 other or none. Not written.
  std::uint8_t unit = 6;

  // One product holding the solids, as root, with unit code 6.
  static StepAssembly part(std::string name, std::vector<topo::Solid> solids);
};

// Progress stage code of the faces written by the export.
inline constexpr std::uint8_t STAGE_WRITE_FACES = 6;

// The real in the shortest scientific form that reads back to it, always with a point in the mantissa:
// "1.E-6", "2.54E1", "0.E0", "-0.E0". The value must be finite.
std::string real(double v);

// A name as a STEP string literal with its quotes: apostrophes doubled, backslashes doubled, control
// characters as \X2\00hh\X0\, everything else as its UTF-8 bytes.
std::string quoted(std::string_view name);

// Run-length form of a knot vector: knots within 1e-12 of the value of their run join it.
struct Knots {
  std::string multiplicities;  // "3,1,3"
  std::string values;          // "0.E0,5.E-1,1.E0"
};
Knots compress_knots(std::span<const double> knots);

// The DATA section of one export under construction; ids run 1, 2, 3, ... in write order.
class Writer {
 public:
  explicit Writer(control::Control control = {}, std::uint64_t total = 0);

  std::string out;
  control::Control control;
  std::size_t next = 0;     // id of the last entity written
  std::uint64_t done = 0;   // faces written
  std::uint64_t total = 0;  // faces in the whole export
  bool cancelled = false;

  // Appends "#id=entity;" and returns the id.
  std::size_t add(std::string_view entity);
  // "(x,y,z)" in the real form.
  static std::string triple(math::Vec3 v);
  // CARTESIAN_POINT, shared between points of equal bit patterns (0 and -0 differ).
  std::size_t point(math::Vec3 p);
  // A new DIRECTION of the vector as stored.
  std::size_t dir(math::Vec3 d);
  // AXIS2_PLACEMENT_3D of the frame's origin, z (axis) and x (reference direction).
  std::size_t axis(const math::Frame& f);
  // The curve of an edge over [t0, t1]; polylines are sampled within chord.
  std::size_t curve(const geom::curve::Curve& c, double t0, double t1, double chord);
  std::size_t surface(const geom::surface::Surface& s);
  std::size_t bspline_curve(const geom::nurbs::curve::NurbsCurve& c);
  std::size_t bspline_surface(const geom::nurbs::surface::NurbsSurface& s);

 private:
  struct PointKey {
    std::uint64_t x, y, z;
    friend bool operator==(const PointKey&, const PointKey&) = default;
  };
  struct PointHash {
    std::size_t operator()(const PointKey& k) const;
  };
  std::unordered_map<PointKey, std::size_t, PointHash> points_;
};

// The whole STEP file of the assembly, Cancelled when the control's flag is raised, or InvalidInput
// "STEP: ..." for a non-finite number or an instance without its products, before anything is written.
Result<std::string> write_assembly_with(const StepAssembly& assembly, const control::Control& control);

// The top-level items written for one body: one per shell group, in order; sheet when one of them is an
// open-shell surface model.
struct SolidItems {
  std::vector<std::size_t> items;
  bool sheet = false;
};
SolidItems write_solid(Writer& w, const topo::Solid& solid, std::string_view name);

// Some edge is used by exactly one coedge of the shell's faces.
bool open_shell(std::span<const topo::Face> faces, std::span<const std::size_t> shell);

}  // namespace cadkernel::io::step
