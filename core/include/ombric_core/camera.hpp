// The one camera of the interactive side: an orbit camera held as an orientation, a target and the visible
// height at the target, orthographic or perspective, turning model points into pixels and pixels into rays.
// Model space is right-handed with +Z up; pixels count from the top-left corner with y downward.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "cadkernel/math.hpp"

namespace ombric_core::camera {

namespace math = cadkernel::math;

// Unit quaternion (x, y, z, w).
struct Quat {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 1.0;

  // v turned by this rotation.
  math::Vec3 rotate(math::Vec3 v) const;
  friend bool operator==(Quat, Quat) = default;
};

// 4×4 matrices stored column by column: m[c * 4 + r] is column c, row r.
using Mat4 = std::array<double, 16>;
using Mat4f = std::array<float, 16>;

struct Sphere {
  math::Vec3 centre;
  double radius = 0.0;
  friend bool operator==(const Sphere&, const Sphere&) = default;
};

struct Ray {
  math::Vec3 origin;
  math::Vec3 dir;
};

// Stored and sent as its code; never reordered.
enum class StandardView : std::uint8_t { Front = 0, Back = 1, Top = 2, Bottom = 3, Left = 4, Right = 5, Iso = 6 };

// The orientation whose local +Z is the unit toward-eye direction and whose local +Y is `up` made
// perpendicular to it; w ≥ 0, so one orientation always gives the same quaternion.
Quat look(math::Vec3 toward_eye, math::Vec3 up);

struct Camera {
  // Framed by `fit` when `frame_spheres` is empty.
  std::optional<math::BBox> frame_box;
  // Merged into the scene sphere by `fit`.
  std::vector<Sphere> frame_spheres;
  // Maps local +X to the screen's right, +Y to its up and +Z toward the eye.
  Quat rotation = look(math::Vec3{1.0, -1.0, 1.0}.unit(), math::Vec3{-1.0, 1.0, 2.0}.unit());
  math::Vec3 target;
  // Visible height at the target, in model units.
  double view_height = 1.0;
  // Vertical field of view, radians.
  double fov_y = math::PI / 6.0;
  // Width (x) and height (y) of the view in pixels.
  math::Vec2 size_px{800.0, 600.0};
  math::Vec3 scene_centre;
  // Sets the near and far planes and the pick-ray start.
  double scene_radius = 50.0;
  bool orthographic = true;

  // The camera above, fitted to its scene sphere.
  static Camera default_();

  // Turns the camera so that the eye lies along d from the target; a zero or non-finite d changes nothing.
  void set_direction(math::Vec3 d);
  void set_view(StandardView v);
  // Sets target and view height so that the framed box or spheres fill the view; the orientation stays.
  void fit();

  // Right-handed look-at matrix from the eye to the target.
  Mat4 view() const;
  // Clip depth 0 to 1.
  Mat4 proj() const;
  // proj × view × translation(origin), each element rounded to f32.
  Mat4f view_proj(math::Vec3 origin) const;
  // Screen position of a model point, in pixels.
  math::Vec2 project(math::Vec3 p) const;
  // The ray through a screen position: origin and unit direction.
  Ray ray(double x, double y) const;
  // The ray of `ray` started far enough behind the eye to hit everything between the eye and the scene.
  Ray pick_ray(double x, double y) const;
  // Model units covered by one pixel at the depth of p.
  double units_per_px_at(math::Vec3 p) const;

  // Derived, never stored.
  math::Vec3 right() const { return rotation.rotate({1.0, 0.0, 0.0}); }
  math::Vec3 up() const { return rotation.rotate({0.0, 1.0, 0.0}); }
  math::Vec3 back() const { return rotation.rotate({0.0, 0.0, 1.0}); }
  // Distance from the eye to the target (the same in both projections).
  double eye_distance() const;
  math::Vec3 eye() const { return target + eye_distance() * back(); }
  // width / height, the height at least 1 and the ratio at least 1e-6.
  double aspect() const;
  // Distance of p in front of the eye along the view direction.
  double depth(math::Vec3 p) const { return -back().dot(p - eye()); }

  friend bool operator==(const Camera&, const Camera&) = default;
};

}  // namespace ombric_core::camera
