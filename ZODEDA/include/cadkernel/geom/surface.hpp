// The kernel's one surface type: five analytic kinds placed by a frame and the shared NURBS kind, with
// evaluation, point inversion, signed distance, comparison, copies and projection onto an intersection.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::geom::nurbs::surface {
class NurbsSurface;
}

namespace cadkernel::geom::surface {

using NurbsPtr = std::shared_ptr<const nurbs::surface::NurbsSurface>;

// The profile of a surface of revolution in coordinates (distance from the axis, position along it).
struct Meridian {
  struct Line {
    math::Vec2 p;
    math::Vec2 d;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Circle {
    math::Vec2 c;
    double r = 0.0;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  using Kind = std::variant<Line, Circle>;
  Kind kind;

  Meridian(Line v) : kind(v) {}    // NOLINT: a meridian is one of its kinds
  Meridian(Circle v) : kind(v) {}  // NOLINT
  friend bool operator==(const Meridian&, const Meridian&) = default;
};

struct Surface {
  // S(u, v) = f.o + u·f.x + v·f.y.
  struct Plane {
    math::Frame f;
  };
  // u the angle about f.z, v the axial position.
  struct Cylinder {
    math::Frame f;
    double r = 0.0;
  };
  // r is the radius at v = 0, a the half-angle; the radius grows towards +f.z for a > 0.
  struct Cone {
    math::Frame f;
    double r = 0.0;
    double a = 0.0;
  };
  // v the latitude, −π/2 at f.o − r·f.z.
  struct Sphere {
    math::Frame f;
    double r = 0.0;
  };
  // v the angle about the tube, 0 on the outer equator.
  struct Torus {
    math::Frame f;
    double major = 0.0;
    double minor = 0.0;
  };
  // Shared and immutable; never null.
  struct Nurbs {
    NurbsPtr s;
  };

  using Kind = std::variant<Plane, Cylinder, Cone, Sphere, Torus, Nurbs>;
  Kind kind;

  Surface(Plane v) : kind(v) {}            // NOLINT: a surface is one of its kinds
  Surface(Cylinder v) : kind(v) {}         // NOLINT
  Surface(Cone v) : kind(v) {}             // NOLINT
  Surface(Sphere v) : kind(v) {}           // NOLINT
  Surface(Torus v) : kind(v) {}            // NOLINT
  Surface(Nurbs v) : kind(std::move(v)) {}  // NOLINT

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }

  math::Vec3 eval(double u, double v) const;
  // (S_u, S_v).
  std::pair<math::Vec3, math::Vec3> derivs(double u, double v) const;
  // (S, S_u, S_v), bit for bit what eval and derivs give, with the sines and cosines worked out once.
  std::tuple<math::Vec3, math::Vec3, math::Vec3> eval_derivs(double u, double v) const;
  // Grows box by eval(us[a], vs[b]) for every inside[b · us.size() + a], a outer and b inner: bit for bit the
  // box growing point by point in that order gives. The sines and cosines of each parameter are worked out once,
  // and on spheres and tori only the few points that can bound the box are.
  void grow_by_grid(math::BBox& box, std::span<const double> us, std::span<const double> vs,
                    std::span<const bool> inside) const;
  // Unit; a NURBS surface without a normal there gives (0, 0, 1).
  math::Vec3 normal(double u, double v) const;
  // (eval, normal), bit for bit what each gives, with the sines and cosines worked out once.
  std::pair<math::Vec3, math::Vec3> eval_with_normal(double u, double v) const;
  // Parameters of the closest surface point; angles in (−π, π].
  std::pair<double, double> uv(math::Vec3 p) const;
  math::Vec3 project(math::Vec3 p) const;
  // Positive on the normal side.
  double sdf(math::Vec3 p) const;
  // Unit gradient of sdf; none where it is undefined (on an axis, at a centre).
  std::optional<math::Vec3> grad(math::Vec3 p) const;
  // (origin, direction) of the axis of a surface of revolution.
  std::optional<std::pair<math::Vec3, math::Vec3>> axis() const;
  // p lies on a degenerate axis or pole of the surface.
  bool singular_axis(math::Vec3 p) const;
  std::vector<math::Vec3> singular_points() const;
  // None when the surfaces differ; true for the same surface and orientation, false when turned over.
  std::optional<bool> same_as(const Surface& other) const;
  // The profile about the axis through q along unit w; none unless the surface revolves about it.
  std::optional<Meridian> meridian(math::Vec3 q, math::Vec3 w) const;

  Surface scaled(math::Vec3 c, double k) const;
  // Mirror image in the plane through p0 with unit normal n; its outside is the image of this outside.
  Surface mirrored(math::Vec3 p0, math::Vec3 n) const;
  // Rigid transforms only.
  Surface transform(const math::Transform& t) const;

  // Exact equality: same kind and equal fields; NURBS by shared identity or equal data.
  friend bool operator==(const Surface& a, const Surface& b);
};

// A point on both surfaces near p; none when neither Newton steps nor alternating projection converge.
std::optional<math::Vec3> project_to_intersection(const Surface& s1, const Surface& s2, math::Vec3 p);

// Repeated signed distances of one surface near a moving point; NURBS queries start from the last answer.
// Belongs to one computation on one thread; the surface must outlive it.
struct Probe {
  struct Last {
    double u = 0.0;
    double v = 0.0;
    math::Vec3 p;
    double d = 0.0;
  };
  const Surface& surface;
  std::optional<Last> last;

  explicit Probe(const Surface& s) : surface(s) {}
  // (signed distance, unit gradient).
  std::pair<double, std::optional<math::Vec3>> at(math::Vec3 x);
};

namespace nurbs_uv {
// The per-thread last inversion of a NURBS surface. The surface is held weakly, so an entry can never
// answer for a different surface that happens to reuse a freed one's address.
struct Entry {
  std::weak_ptr<const nurbs::surface::NurbsSurface> surface;
  std::array<std::uint64_t, 3> p_bits{};
  std::pair<double, double> uv;
};
extern thread_local std::optional<Entry> LAST;
}  // namespace nurbs_uv

}  // namespace cadkernel::geom::surface
