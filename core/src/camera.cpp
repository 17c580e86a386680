// Camera orientation, framing, matrices and the mapping between model points and pixels.
#include "ombric_core/camera.hpp"
#include "ombric_core/screen_map.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace ombric_core::camera {
namespace {

using math::Vec2;
using math::Vec3;

// The framed extent fills this share of the view's binding dimension.
constexpr double FILL = 0.9;
// The scene sphere is widened by this factor for the depth range.
constexpr double DEPTH_MARGIN = 1.05;
// An up vector shorter than this after removing the view direction counts as parallel to it.
constexpr double PARALLEL_UP = 1e-9;
// Smallest half extent a box fit uses (f64 machine epsilon), so a point-sized box frames finitely.
constexpr double MIN_EXTENT = 2.220446049250313e-16;
// Smallest width-to-height ratio.
constexpr double MIN_ASPECT = 1e-6;
// The far plane lies at least this share of the eye distance ahead; the perspective near plane at least this
// share of the far distance.
constexpr double MIN_FAR = 0.002;
constexpr double MIN_NEAR = 0.001;
// Pick rays start this many scene radii behind the eye.
constexpr double PICK_BACK_RADII = 4.0;
// Perspective marks shrink no further than at this share of the eye distance.
constexpr double MIN_DEPTH_RATIO = 0.001;
// Depth range given to a scene whose own range is empty (a scene radius of 0), relative to its depth.
constexpr double POINT_SCENE_DEPTH = 1e-3;

Vec3 normalise(Vec3 v) { return v / v.length(); }

Mat4 mul(const Mat4& a, const Mat4& b) {
  Mat4 c{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
      c[col * 4 + row] = s;
    }
  return c;
}

struct Dirs {
  Vec3 toward_eye;
  Vec3 up;
};

Dirs standard(StandardView v) {
  switch (v) {
    case StandardView::Front:
      return {{0, -1, 0}, {0, 0, 1}};
    case StandardView::Back:
      return {{0, 1, 0}, {0, 0, 1}};
    case StandardView::Top:
      return {{0, 0, 1}, {0, 1, 0}};
    case StandardView::Bottom:
      return {{0, 0, -1}, {0, -1, 0}};
    case StandardView::Left:
      return {{-1, 0, 0}, {0, 0, 1}};
    case StandardView::Right:
      return {{1, 0, 0}, {0, 0, 1}};
    case StandardView::Iso:
      break;
  }
  return {Vec3{1, -1, 1}.unit(), Vec3{-1, 1, 2}.unit()};
}

}  // namespace

Vec3 Quat::rotate(Vec3 v) const {
  const Vec3 q{x, y, z};
  const Vec3 t = 2.0 * q.cross(v);
  return v + w * t + q.cross(t);
}

Quat look(Vec3 toward_eye, Vec3 up) {
  const Vec3 xa = normalise(up.cross(toward_eye));
  const Vec3 ya = toward_eye.cross(xa);
  const Vec3 za = toward_eye;
  // Columns xa, ya, za of a rotation matrix; the branch keeps the largest of the four squares away from
  // a division by a small number.
  Quat q;
  if (za.z <= 0.0) {
    const double dif = ya.y - xa.x;
    const double omz = 1.0 - za.z;
    if (dif <= 0.0) {
      const double fx = omz - dif;
      const double k = 0.5 / std::sqrt(fx);
      q = {fx * k, (xa.y + ya.x) * k, (xa.z + za.x) * k, (ya.z - za.y) * k};
    } else {
      const double fy = omz + dif;
      const double k = 0.5 / std::sqrt(fy);
      q = {(xa.y + ya.x) * k, fy * k, (ya.z + za.y) * k, (za.x - xa.z) * k};
    }
  } else {
    const double sum = ya.y + xa.x;
    const double opz = 1.0 + za.z;
    if (sum <= 0.0) {
      const double fz = opz - sum;
      const double k = 0.5 / std::sqrt(fz);
      q = {(xa.z + za.x) * k, (ya.z + za.y) * k, fz * k, (xa.y - ya.x) * k};
    } else {
      const double fw = opz + sum;
      const double k = 0.5 / std::sqrt(fw);
      q = {(ya.z - za.y) * k, (za.x - xa.z) * k, (xa.y - ya.x) * k, fw * k};
    }
  }
  const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  q = {q.x / n, q.y / n, q.z / n, q.w / n};
  if (q.w < 0.0) q = {-q.x, -q.y, -q.z, -q.w};
  return q;
}

Camera Camera::default_() {
  Camera c;
  c.fit();
  return c;
}

double Camera::eye_distance() const { return (view_height / 2.0) / std::tan(fov_y / 2.0); }

double Camera::aspect() const { return std::max(size_px.x / std::max(size_px.y, 1.0), MIN_ASPECT); }

void Camera::set_direction(Vec3 d) {
  const double len = d.length();
  if (!(len > 0.0) || !std::isfinite(len)) return;
  d = d / len;
  const Vec3 z{0.0, 0.0, 1.0};
  const double f = d.dot(z);
  Vec3 u = z - d * f;
  if (u.length() >= PARALLEL_UP) {
    u = normalise(u);
  } else {
    u = f > 0.0 ? Vec3{0.0, 1.0, 0.0} : Vec3{0.0, -1.0, 0.0};
  }
  rotation = look(d, u);
}

void Camera::set_view(StandardView v) {
  const Dirs s = standard(v);
  rotation = look(s.toward_eye, s.up);
}

void Camera::fit() {
  const double asp = aspect();
  if (frame_box && frame_spheres.empty()) {
    const math::BBox& b = *frame_box;
    const Vec3 c = (b.min + b.max) / 2.0;
    target = c;
    const Vec3 r = right(), u = up(), bk = back();
    double hx = 0.0, hy = 0.0, hz = 0.0;
    for (int i = 0; i < 8; ++i) {
      const Vec3 k{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
      const Vec3 o = k - c;
      hx = std::max(hx, std::abs(r.dot(o)));
      hy = std::max(hy, std::abs(u.dot(o)));
      hz = std::max(hz, bk.dot(o));
    }
    const double lean = orthographic ? 0.0 : std::tan(fov_y / 2.0) * hz;
    view_height = 2.0 * (lean + std::max({hy, hx / asp, MIN_EXTENT}) / FILL);
    return;
  }
  Sphere s{scene_centre, scene_radius};
  for (const Sphere& e : frame_spheres) {
    const double d = e.centre.distance(s.centre);
    if (e.radius + d <= s.radius) continue;
    if (s.radius + d <= e.radius) {
      s = e;
      continue;
    }
    const double r = (s.radius + d + e.radius) / 2.0;
    s.centre = s.centre + (e.centre - s.centre) * ((r - s.radius) / d);
    s.radius = r;
  }
  target = s.centre;
  view_height = 2.0 * s.radius / (FILL * std::min(asp, 1.0));
}

Mat4 Camera::view() const {
  const Vec3 e = eye();
  const Vec3 f = normalise(target - e);
  const Vec3 s = normalise(f.cross(up()));
  const Vec3 u = s.cross(f);
  return {s.x,       u.x,       -f.x,     0.0,  //
          s.y,       u.y,       -f.y,     0.0,  //
          s.z,       u.z,       -f.z,     0.0,  //
          -s.dot(e), -u.dot(e), f.dot(e), 1.0};
}

Mat4 Camera::proj() const {
  const double d = eye_distance();
  const double zc = depth(scene_centre);
  const double asp = aspect();
  const auto planes = [&](double r) {
    const double far = std::max(zc + r, MIN_FAR * d);
    const double near = orthographic ? zc - r : std::max(zc - r, MIN_NEAR * far);
    return std::pair{near, far};
  };
  auto [near, far] = planes(DEPTH_MARGIN * scene_radius);
  if (!(far > near)) {
    // A scene of radius 0 (or a broken radius) would make the depth range empty.
    std::tie(near, far) = planes(POINT_SCENE_DEPTH * std::max({std::abs(zc), d, 1.0}));
    if (!(far > near)) far = near + POINT_SCENE_DEPTH * std::max(std::abs(near), 1.0);
  }
  Mat4 m{};
  if (orthographic) {
    const double hh = view_height / 2.0;
    const double hw = hh * asp;
    m[0] = 1.0 / hw;
    m[5] = 1.0 / hh;
    m[10] = -1.0 / (far - near);
    m[14] = -near / (far - near);
    m[15] = 1.0;
  } else {
    const double t = std::cos(fov_y / 2.0) / std::sin(fov_y / 2.0);
    m[0] = t / asp;
    m[5] = t;
    m[10] = -far / (far - near);
    m[11] = -1.0;
    m[14] = -near * far / (far - near);
  }
  return m;
}

Mat4f Camera::view_proj(Vec3 origin) const {
  Mat4 shift{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, origin.x, origin.y, origin.z, 1};
  const Mat4 m = mul(mul(proj(), view()), shift);
  Mat4f out{};
  for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<float>(m[i]);
  return out;
}

Vec2 Camera::project(Vec3 p) const { return ScreenMap(*this).at(p); }

ScreenMap::ScreenMap(const Camera& camera)
    : clip(mul(camera.proj(), camera.view())),
      width(std::max(camera.size_px.x, 1.0)),
      height(std::max(camera.size_px.y, 1.0)) {}

Vec2 ScreenMap::at(Vec3 p) const {
  const Mat4& m = clip;
  double c[4];
  for (int r = 0; r < 4; ++r) c[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r];
  const double nx = c[0] / c[3], ny = c[1] / c[3];
  return {(nx + 1.0) / 2.0 * width, (1.0 - ny) / 2.0 * height};
}

Ray Camera::ray(double x, double y) const {
  const double nx = 2.0 * x / std::max(size_px.x, 1.0) - 1.0;
  const double ny = 1.0 - 2.0 * y / std::max(size_px.y, 1.0);
  const double hh = view_height / 2.0;
  const double hw = hh * aspect();
  const Vec3 offset = nx * hw * right() + ny * hh * up();
  const Vec3 e = eye();
  if (orthographic) return {e + offset, -back()};
  return {e, normalise(target + offset - e)};
}

Ray Camera::pick_ray(double x, double y) const {
  Ray r = ray(x, y);
  r.origin -= (eye_distance() + PICK_BACK_RADII * scene_radius) * r.dir;
  return r;
}

double Camera::units_per_px_at(Vec3 p) const {
  const double per_px = view_height / std::max(size_px.y, 1.0);
  if (orthographic) return per_px;
  return per_px * std::max(depth(p) / eye_distance(), MIN_DEPTH_RATIO);
}

}  // namespace ombric_core::camera
