// Camera orientation, framing and the pixel ↔ model mapping, checked against closed forms and against each
// other (rays and projections must agree).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "ombric_core/camera.hpp"
#include "ombric_core/screen_map.hpp"

namespace {

using ombric_core::camera::Camera;
using ombric_core::camera::look;
using ombric_core::camera::Mat4;
using ombric_core::camera::Quat;
using ombric_core::camera::Sphere;
using ombric_core::camera::StandardView;
using Vec2 = cadkernel::math::Vec2;
using Vec3 = cadkernel::math::Vec3;
using BBox = cadkernel::math::BBox;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

void expect_near(Vec3 a, Vec3 b, double tol, const std::string& what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Clip coordinates of p: proj × view × (p, 1).
std::array<double, 4> clip_of(const Camera& c, Vec3 p) {
  const Mat4 v = c.view(), pr = c.proj();
  std::array<double, 4> e{}, out{};
  for (int r = 0; r < 4; ++r) e[r] = v[r] * p.x + v[4 + r] * p.y + v[8 + r] * p.z + v[12 + r];
  for (int r = 0; r < 4; ++r) out[r] = pr[r] * e[0] + pr[4 + r] * e[1] + pr[8 + r] * e[2] + pr[12 + r] * e[3];
  return out;
}

Vec3 random_unit(std::mt19937_64& rng) {
  std::normal_distribution<double> n;
  for (;;) {
    const Vec3 v{n(rng), n(rng), n(rng)};
    if (v.length() > 1e-3) return v.unit();
  }
}

// A camera at a random orientation, target, size and projection.
Camera random_camera(std::mt19937_64& rng, bool ortho) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Camera c = Camera::default_();
  c.set_direction(random_unit(rng));
  c.target = {u(rng) * 100, u(rng) * 100, u(rng) * 100};
  c.view_height = 10.0 + 200.0 * (u(rng) + 1.0);
  c.size_px = {300.0 + 600.0 * (u(rng) + 1.0), 200.0 + 400.0 * (u(rng) + 1.0)};
  c.scene_centre = c.target + Vec3{u(rng), u(rng), u(rng)} * 20.0;
  c.scene_radius = 30.0 + 20.0 * u(rng);
  c.orthographic = ortho;
  return c;
}

TEST(Camera, DefaultIsTheFittedIsometricView) {
  const Camera raw;
  EXPECT_EQ(raw.view_height, 1.0);
  const Camera c = Camera::default_();
  EXPECT_DOUBLE_EQ(c.view_height, 100.0 / 0.9);
  EXPECT_EQ(c.target, (Vec3{0, 0, 0}));
  EXPECT_NEAR(c.rotation.x, 0.4247082, 1e-7);
  EXPECT_NEAR(c.rotation.y, 0.1759199, 1e-7);
  EXPECT_NEAR(c.rotation.z, 0.3398511, 1e-7);
  EXPECT_NEAR(c.rotation.w, 0.8204732, 1e-7);
  expect_near(c.back(), Vec3{1, -1, 1}.unit(), 1e-15);
  expect_near(c.up(), Vec3{-1, 1, 2}.unit(), 1e-15);

  Camera portrait = raw;
  portrait.size_px = {600, 800};
  portrait.fit();
  EXPECT_NEAR(portrait.view_height, 2 * 50 / (0.9 * 0.75), 1e-12);
  EXPECT_NEAR(portrait.view_height, 148.148148148, 1e-8);
}

TEST(Camera, EqualityCoversEveryField) {
  const Camera base = Camera::default_();
  const std::vector<std::pair<const char*, std::function<void(Camera&)>>> edits{
      {"frame_box",
       [](Camera& c) {
         c.frame_box = BBox{{0, 0, 0}, {1, 1, 1}};
       }},
      {"frame_spheres",
       [](Camera& c) {
         c.frame_spheres.push_back({{0, 0, 0}, 1});
       }},
      {"rotation", [](Camera& c) { c.set_view(StandardView::Top); }},
      {"target", [](Camera& c) { c.target.z = 1; }},
      {"view_height", [](Camera& c) { c.view_height = 3; }},
      {"fov_y", [](Camera& c) { c.fov_y = 1; }},
      {"size_px", [](Camera& c) { c.size_px.y = 10; }},
      {"scene_centre", [](Camera& c) { c.scene_centre.x = 2; }},
      {"scene_radius", [](Camera& c) { c.scene_radius = 2; }},
      {"orthographic", [](Camera& c) { c.orthographic = false; }},
  };
  for (const auto& [name, edit] : edits) {
    Camera c = base;
    EXPECT_EQ(c, base) << name;
    edit(c);
    EXPECT_NE(c, base) << name;
  }
}

TEST(Camera, LookGivesTheFrameOfItsDirections) {
  // Independent answer: the frame built by Gram–Schmidt; the quaternion must turn the local axes onto it.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const Vec3 a = random_unit(rng);
    Vec3 b = random_unit(rng) * 3.0;
    if (std::abs(a.dot(b.unit())) > 0.999) continue;
    const Quat q = look(a, b);
    EXPECT_GE(q.w, 0.0);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-14);
    const Vec3 y = (b - a * a.dot(b)).unit();
    expect_near(q.rotate({0, 0, 1}), a, 1e-12, "z");
    expect_near(q.rotate({0, 1, 0}), y, 1e-12, "y");
    expect_near(q.rotate({1, 0, 0}), y.cross(a), 1e-12, "x");
  }
}

TEST(Camera, StandardViews) {
  struct Case {
    StandardView v;
    Vec3 toward_eye;
    Vec3 up;
  };
  const std::vector<Case> cases{
      {StandardView::Front, {0, -1, 0}, {0, 0, 1}},
      {StandardView::Back, {0, 1, 0}, {0, 0, 1}},
      {StandardView::Top, {0, 0, 1}, {0, 1, 0}},
      {StandardView::Bottom, {0, 0, -1}, {0, -1, 0}},
      {StandardView::Left, {-1, 0, 0}, {0, 0, 1}},
      {StandardView::Right, {1, 0, 0}, {0, 0, 1}},
      {StandardView::Iso, Vec3{1, -1, 1}.unit(), Vec3{-1, 1, 2}.unit()},
  };
  for (const auto& c : cases) {
    Camera cam = Camera::default_();
    cam.target = {1, 2, 3};
    cam.view_height = 7;
    cam.set_view(c.v);
    const std::string name = std::to_string(static_cast<int>(c.v));
    expect_near(cam.back(), c.toward_eye, 1e-15, name);
    expect_near(cam.up(), c.up, 1e-15, name);
    EXPECT_EQ(cam.target, (Vec3{1, 2, 3})) << name;
    EXPECT_EQ(cam.view_height, 7) << name;
    const Quat first = cam.rotation;
    cam.set_view(c.v);
    EXPECT_EQ(cam.rotation, first) << name;
  }
}

TEST(Camera, SetDirection) {
  struct Case {
    Vec3 d;
    Quat rotation;
    Vec3 up;
  };
  const std::vector<Case> cases{
      {{0, 0, 5}, {0, 0, 0, 1}, {0, 1, 0}},
      {{0, 0, -1}, {1, 0, 0, 0}, {0, -1, 0}},
  };
  for (const auto& c : cases) {
    Camera cam = Camera::default_();
    cam.set_direction(c.d);
    EXPECT_NEAR(cam.rotation.x, c.rotation.x, 1e-15);
    EXPECT_NEAR(cam.rotation.y, c.rotation.y, 1e-15);
    EXPECT_NEAR(cam.rotation.z, c.rotation.z, 1e-15);
    EXPECT_NEAR(cam.rotation.w, c.rotation.w, 1e-15);
    expect_near(cam.up(), c.up, 1e-15);
  }
  // Elsewhere: the eye lies along d and the screen's up leans toward +Z.
  std::mt19937_64 rng(3);
  for (int i = 0; i < 500; ++i) {
    const Vec3 d = random_unit(rng);
    Camera cam;
    cam.set_direction(d * 4.0);
    expect_near(cam.back(), d, 1e-12);
    if (std::abs(d.z) < 0.999) expect_near(cam.up(), (Vec3{0, 0, 1} - d * d.z).unit(), 1e-12);
  }
  // Directions without a length or with broken numbers leave the camera as it was.
  for (const Vec3 bad : {Vec3{0, 0, 0}, Vec3{NaN, 0, 1}, Vec3{INF, 0, 0}, Vec3{1e-320, 0, 0}}) {
    Camera cam = Camera::default_();
    const Camera before = cam;
    cam.set_direction(bad);
    EXPECT_EQ(cam, before) << bad;
  }
}

TEST(Camera, BoxFitInTheFrontView) {
  Camera c = Camera::default_();
  c.set_view(StandardView::Front);
  c.size_px = {800, 600};
  c.frame_box = BBox{{0, 0, 0}, {10, 20, 30}};
  c.fit();
  EXPECT_EQ(c.target, (Vec3{5, 10, 15}));
  EXPECT_NEAR(c.view_height, 100.0 / 3.0, 1e-12);
  const Vec2 centre = c.project(c.target);
  EXPECT_NEAR(centre.x, 400, 1e-9);
  EXPECT_NEAR(centre.y, 300, 1e-9);
  c.orthographic = false;
  c.fit();
  EXPECT_NEAR(c.view_height, 2 * (std::tan(M_PI / 12) * 10 + 15 / 0.9), 1e-12);
  EXPECT_NEAR(c.view_height, 38.6923, 1e-4);
}

TEST(Camera, BoxFitFillsNinetyPercentOfTheBindingDimension) {
  // Orthographic: the corners reach exactly 0.9 of the view in the binding dimension. Perspective: the
  // nearer depth only adds room, so every corner stays inside 0.9.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-50.0, 50.0), s(0.1, 40.0);
  for (int i = 0; i < 400; ++i) {
    const bool ortho = i % 2 == 0;
    Camera c = random_camera(rng, ortho);
    const Vec3 lo{u(rng), u(rng), u(rng)};
    c.frame_box = BBox{lo, lo + Vec3{s(rng), s(rng), s(rng)}};
    c.scene_radius = 1e4;  // keeps every corner between the planes
    c.fit();
    double most = 0.0;
    for (int k = 0; k < 8; ++k) {
      const BBox& b = *c.frame_box;
      const Vec3 p{(k & 1) ? b.max.x : b.min.x, (k & 2) ? b.max.y : b.min.y, (k & 4) ? b.max.z : b.min.z};
      const auto cl = clip_of(c, p);
      most = std::max({most, std::abs(cl[0] / cl[3]), std::abs(cl[1] / cl[3])});
    }
    if (ortho) {
      EXPECT_NEAR(most, 0.9, 1e-9);
    } else {
      EXPECT_LE(most, 0.9 + 1e-9);
      EXPECT_GT(most, 0.5);
    }
  }
}

TEST(Camera, SphereFit) {
  Camera base = Camera::default_();
  base.scene_centre = {1, 2, 3};
  base.scene_radius = 10;

  Camera inside = base;
  inside.frame_spheres = {{{2, 2, 3}, 5}};
  inside.fit();
  Camera plain = base;
  plain.fit();
  EXPECT_EQ(inside.target, plain.target);
  EXPECT_EQ(inside.view_height, plain.view_height);
  EXPECT_NEAR(plain.view_height, 20 / 0.9, 1e-12);

  Camera containing = base;
  containing.frame_spheres = {{{0, 0, 0}, 30}};
  containing.frame_box = BBox{{0, 0, 0}, {1, 1, 1}};  // ignored while spheres are listed
  containing.fit();
  EXPECT_EQ(containing.target, (Vec3{0, 0, 0}));
  EXPECT_NEAR(containing.view_height, 60 / 0.9, 1e-12);
  EXPECT_EQ(containing.scene_radius, 10);  // the scene sphere itself is not changed

  // Two spheres apart: the smallest sphere holding both spans from one far side to the other.
  Camera apart = base;
  apart.scene_centre = {0, 0, 0};
  apart.scene_radius = 1;
  apart.frame_spheres = {{{10, 0, 0}, 3}};
  apart.fit();
  EXPECT_NEAR(apart.target.x, (-1 + 13) / 2.0, 1e-12);
  EXPECT_NEAR(apart.view_height, 2 * 7 / 0.9, 1e-12);
}

TEST(Camera, RayAndProjectAgree) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 400; ++i) {
    const bool ortho = i % 2 == 0;
    const Camera c = random_camera(rng, ortho);
    std::uniform_real_distribution<double> px(-50.0, c.size_px.x + 50.0), py(-50.0, c.size_px.y + 50.0);
    const double x = px(rng), y = py(rng);
    const auto r = c.ray(x, y);
    EXPECT_NEAR(r.dir.length(), 1.0, 1e-12);
    for (const double t : {0.5, 3.0, 80.0}) {
      const Vec2 p = c.project(r.origin + t * r.dir);
      EXPECT_NEAR(p.x, x, 1e-7) << ortho;
      EXPECT_NEAR(p.y, y, 1e-7) << ortho;
    }
    // The pick ray is the same line started D + 4 R further back.
    const auto pick = c.pick_ray(x, y);
    EXPECT_EQ(pick.dir, r.dir);
    expect_near(pick.origin, r.origin - (c.eye_distance() + 4 * c.scene_radius) * r.dir, 1e-9);
    // The view direction: orthographic rays are parallel to it, perspective rays start at the eye.
    if (ortho) {
      expect_near(r.dir, -c.back(), 1e-15);
    } else {
      expect_near(r.origin, c.eye(), 1e-12);
    }
  }
}

// The screen map of many points: the same pixels as `project`, and a clip w that is the point's depth in front
// of the eye in perspective (so positive exactly in front of it) and 1 when orthographic.
TEST(Camera, TheScreenMapProjectsLikeTheCameraAndItsWIsTheDepth) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-300.0, 300.0);
  for (int i = 0; i < 200; ++i) {
    const bool ortho = i % 2 == 0;
    const Camera c = random_camera(rng, ortho);
    const ombric_core::camera::ScreenMap map(c);
    for (int k = 0; k < 10; ++k) {
      const Vec3 p{u(rng), u(rng), u(rng)};
      const Vec2 a = map.at(p), b = c.project(p);
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.y, b.y);
      EXPECT_NEAR(map.w(p), ortho ? 1.0 : c.depth(p), 1e-9 * (1.0 + std::abs(c.depth(p))));
    }
  }
}

TEST(Camera, ViewProjKeepsAnOrigin) {
  std::mt19937_64 rng(9);
  for (int i = 0; i < 100; ++i) {
    const Camera c = random_camera(rng, i % 2 == 0);
    const Vec3 origin = c.target + Vec3{3, -4, 5};
    const auto m = c.view_proj(origin);
    const Vec3 p = c.target + Vec3{1, 2, -1};
    const Vec3 rel = p - origin;
    double cl[4];
    for (int r = 0; r < 4; ++r) cl[r] = m[r] * rel.x + m[4 + r] * rel.y + m[8 + r] * rel.z + m[12 + r];
    const auto want = clip_of(c, p);
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(cl[r], want[r], 1e-4 * std::max(1.0, std::abs(want[r])));
  }
}

TEST(Camera, DepthRangeHoldsTheSceneSphere) {
  // Right-handed view (eye at the origin, target on −Z) and clip depth 0 at the near side of the widened
  // scene sphere, 1 at its far side.
  std::mt19937_64 rng(13);
  for (int i = 0; i < 200; ++i) {
    const bool ortho = i % 2 == 0;
    Camera c = random_camera(rng, ortho);
    c.scene_centre = c.target;
    c.scene_radius = c.eye_distance() * 0.5;
    const Mat4 v = c.view();
    const Vec3 t = c.target;
    const Vec3 near_pt = c.scene_centre + 1.05 * c.scene_radius * c.back();
    const Vec3 far_pt = c.scene_centre - 1.05 * c.scene_radius * c.back();
    const auto n = clip_of(c, near_pt), f = clip_of(c, far_pt);
    EXPECT_NEAR(n[2] / n[3], 0.0, 1e-9) << ortho;
    EXPECT_NEAR(f[2] / f[3], 1.0, 1e-9) << ortho;
    const double eye_z = v[2] * t.x + v[6] * t.y + v[10] * t.z + v[14];
    EXPECT_NEAR(eye_z, -c.eye_distance(), 1e-9);
  }
}

TEST(Camera, UnitsPerPixel) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 200; ++i) {
    Camera c = random_camera(rng, i % 2 == 0);
    const Vec3 p = c.target + Vec3{1, -2, 3};
    const double u = c.units_per_px_at(p);
    if (c.orthographic) {
      EXPECT_EQ(u, c.units_per_px_at(c.target + Vec3{40, 30, 20}));
    }
    // Independent answer: moving p by that many units across the view moves its picture by one pixel.
    const Vec2 a = c.project(p), b = c.project(p + u * c.right());
    EXPECT_NEAR(b.x - a.x, 1.0, 1e-6);
  }
  // Points at or behind the eye take the floor.
  Camera c = Camera::default_();
  c.orthographic = false;
  const double floor = 0.001 * c.view_height / c.size_px.y;
  EXPECT_DOUBLE_EQ(c.units_per_px_at(c.eye()), floor);
  EXPECT_DOUBLE_EQ(c.units_per_px_at(c.eye() + 100 * c.back()), floor);
}

TEST(Camera, DegenerateSizesAndScenesStayFinite) {
  // A zero view size: ray and project both count the size as 1 and still agree.
  for (const Vec2 size : {Vec2{0, 0}, Vec2{0, 300}, Vec2{300, 0}}) {
    for (const bool ortho : {true, false}) {
      Camera c = Camera::default_();
      c.size_px = size;
      c.orthographic = ortho;
      const auto r = c.ray(0.25, 0.75);
      EXPECT_TRUE(cadkernel::math::finite(r.origin) && cadkernel::math::finite(r.dir)) << size;
      const Vec2 p = c.project(r.origin + 10 * r.dir);
      // The width-to-height ratio bottoms out at 1e-6, which magnifies rounding a millionfold across.
      EXPECT_NEAR(p.x, 0.25, 1e-6) << size;
      EXPECT_NEAR(p.y, 0.75, 1e-6) << size;
    }
  }
  // A scene of radius 0 keeps a depth range, and its centre lies inside it.
  for (const double radius : {0.0, NaN}) {
    for (const bool ortho : {true, false}) {
      Camera c = Camera::default_();
      c.scene_radius = radius;
      c.scene_centre = c.target;
      c.orthographic = ortho;
      const Mat4 m = c.proj();
      for (const double e : m) EXPECT_TRUE(std::isfinite(e)) << radius << ortho;
      const auto cl = clip_of(c, c.scene_centre);
      EXPECT_GT(cl[2] / cl[3], 0.0);
      EXPECT_LT(cl[2] / cl[3], 1.0);
    }
  }
}

}  // namespace
