// The orbit camera's operations and its flights.
#include "tarnel_fe/viewport/nav.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ombric_core/sketch_mode.hpp"

namespace tarnel_fe::viewport::nav {
namespace {

// A fit fills this share of the limiting dimension.
constexpr float FIT_FILL = 0.8f;
// The reserved corner is kept this many points clear.
constexpr float CORNER_GAP = 12.0f;
// A fit shrinks the view to no less than this share to clear the corner.
constexpr float MIN_CORNER_SHRINK = 0.6f;
// Smallest view, in millimetres per point of view height.
constexpr float MIN_MM_PER_POINT = 0.001f;
// cos 0.5°: the eye within half a degree of a cube direction.
constexpr float STANDARD_COS = 0.9999619f;
// Flights: below this turn (degrees) only target and height animate; their fixed duration; the turn's
// duration rule; the tolerance of a half turn.
constexpr float STILL_TURN = 0.01f;
constexpr float MOVE_DURATION = 0.25f;
// A turn of 90° lasts 0.18 + 0.0012 × 90 = 0.288 s. The clamp takes over below about 17° and above
// about 142°.
constexpr float TURN_BASE = 0.18f;
constexpr float TURN_PER_DEGREE = 0.0012f;
constexpr float TURN_MIN = 0.2f;
constexpr float TURN_MAX = 0.35f;
// Compared with the absolute logarithm of the height ratio, so it is a relative change of about
// one millionth, the same zooming in or out.
constexpr float STILL_ZOOM = 1e-6f;
constexpr float HALF_TURN_TOLERANCE = 0.01f;
// Flight easing control points.
constexpr float EASE_X1 = 0.4f, EASE_Y1 = 0.0f, EASE_X2 = 0.2f, EASE_Y2 = 1.0f;
// Easing solve: Newton updates, residual and slope floors.
constexpr int EASE_STEPS = 8;
constexpr float EASE_RESIDUAL = 1e-5f;
constexpr float EASE_SLOPE = 1e-6f;

// The view's axes in model space: R to the right, U up, F from the eye into the scene. At 0°, 0°
// they are +X, +Z and +Y. They come straight from the angles, so they stay defined when looking
// straight up or down.
Basis basis_of(float azimuth, float elevation) {
  const float a = azimuth * DEG, e = elevation * DEG;
  const float sa = std::sin(a), ca = std::cos(a), se = std::sin(e), ce = std::cos(e);
  return {{ca, sa, 0.0f}, {-se * sa, se * ca, ce}, {-sa * ce, ca * ce, -se}};
}

bool finite(float x) { return std::isfinite(x); }

// Extents and mid values of a box's corners projected on R and U.
struct Spread {
  float wr = 0.0f, hu = 0.0f, mr = 0.0f, mu = 0.0f;
  float lo_r = 0.0f, lo_u = 0.0f;
};

// The bits of `i`, 0 to 7, pick the maximum on X, Y and Z: 5 is max X, min Y, max Z.
Vec3f corner(const Box3f& b, int i) {
  return {(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
}

Spread spread(const Box3f& b, const Basis& k) {
  float lr = std::numeric_limits<float>::infinity(), hr = -lr, lu = lr, hu = -lr;
  for (int i = 0; i < 8; ++i) {
    const Vec3f c = corner(b, i);
    const float r = c.dot(k.r), u = c.dot(k.u);
    lr = std::min(lr, r);
    hr = std::max(hr, r);
    lu = std::min(lu, u);
    hu = std::max(hu, u);
  }
  return {hr - lr, hu - lu, (hr + lr) * 0.5f, (hu + lu) * 0.5f, lr, lu};
}

// The box centre moved in the view plane so that the projected box is centred.
Vec3f centred(const Box3f& b, const Basis& k, const Spread& s) {
  const Vec3f c = (b.min + b.max) * 0.5f;
  // Only R and U are corrected, so the depth along F stays that of the box centre.
  return c + k.r * (s.mr - k.r.dot(c)) + k.u * (s.mu - k.u.dot(c));
}

// Both vectors must have unit length. Rounding can push their dot product just past 1, where acos
// gives NaN, hence the clamp.
float angle_between(Vec3f a, Vec3f b) { return std::acos(std::clamp(a.dot(b), -1.0f, 1.0f)) * RAD; }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

float Vec3f::length() const { return std::sqrt(dot(*this)); }

bool Vec3f::finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// Brings degrees into [-180, 180): 190 becomes -170, -190 becomes 170 and 180 becomes -180.
float wrap(float x) {
  float m = std::fmod(x + 180.0f, 360.0f);
  if (m < 0.0f) m += 360.0f;
  const float w = m - 180.0f;
  // fmod of a value just below a multiple of 360 can round the sum up to 360.
  return w >= 180.0f ? w - 360.0f : w;
}

Camera Camera::home(const Box3f& box, float aspect) {
  Camera c;
  c.azimuth = HOME_AZIMUTH;
  c.elevation = HOME_ELEVATION;
  if (!box.finite()) return c;
  const float k = finite(aspect) && aspect > 0.0f ? aspect : 1.0f;
  const Basis b = basis_of(HOME_AZIMUTH, HOME_ELEVATION);
  const Spread s = spread(box, b);
  // The view height counts as 1 here and the width as `k`, so `scale` is view heights per model
  // unit and its inverse is the camera height. EPS keeps a box that projects to a line or point
  // from dividing by zero.
  const float scale = HOME_FACTOR * std::min(FIT_FILL * k / std::max(s.wr, EPS), FIT_FILL / std::max(s.hu, EPS));
  c.height = 1.0f / scale;
  c.target = centred(box, b, s);
  return c;
}

Camera Camera::framed(const Camera& current, const Box3f& box, float w, float h, const Reserved& reserved,
                      float azimuth, float elevation, float factor) {
  if (!box.finite() || !finite(w) || !finite(h) || !finite(azimuth) || !finite(elevation) || !finite(factor) ||
      !finite(reserved.corner_width) || !finite(reserved.corner_height) || !finite(reserved.right_width))
    return current;
  const Basis b = basis_of(azimuth, elevation);
  const Spread sp = spread(box, b);
  const float rw = reserved.right_width, cw = reserved.corner_width, ch = reserved.corner_height;
  // `s` is points per model unit. The right strip is taken off the filled width: with w = 1000 and
  // 200 reserved, the box gets 800 - 200 = 600 points.
  float s = factor * std::min((FIT_FILL * w - rw) / std::max(sp.wr, EPS), FIT_FILL * h / std::max(sp.hu, EPS));
  if (cw > 0.0f) {
    // The reserved corner is the top right one, with screen y running down. The box is centred in
    // the width left of the strip, so `cx` is half the strip left of the middle.
    const float cx = w / 2.0f - rw / 2.0f, cy = h / 2.0f;
    const float edge_x = w - cw - CORNER_GAP, edge_y = ch + CORNER_GAP;
    float g = 1.0f;
    for (int i = 0; i < 8; ++i) {
      const Vec3f c = corner(box, i);
      const float dx = (c.dot(b.r) - sp.mr) * s, dy = (c.dot(b.u) - sp.mu) * s;
      if (!(cx + dx > edge_x && cy - dy < edge_y)) continue;
      const float kx = dx > 0.0f ? (edge_x - cx) / dx : 1.0f;
      const float ky = dy > 0.0f ? (cy - edge_y) / dy : 1.0f;
      // A corner is clear once it passes either edge, so the milder of its two shrinks will do;
      // the smallest over the eight corners serves them all. With 300 points to the right and the
      // edge 240 away, `kx` is 0.8.
      g = std::min(g, std::max(kx, ky));
    }
    s *= std::clamp(g, MIN_CORNER_SHRINK, 1.0f);
  }
  const float height = h / s;
  // A strip wider than the filled width makes `s` negative, and a zero-sized view makes the height
  // infinite or NaN; both keep the current camera.
  if (!finite(height) || !(height > 0.0f)) return current;
  Camera c;
  c.azimuth = wrap(azimuth);
  c.elevation = elevation;
  c.height = height;
  // Moving the target right by half the strip, turned from points into model units, shifts the box
  // left on screen into the free width.
  c.target = centred(box, b, sp) + b.r * ((rw / 2.0f) / s);
  c.hidden_planes = current.hidden_planes;
  c.style = current.style;
  c.plane_mode = current.plane_mode;
  c.orthographic = current.orthographic;
  return c;
}

// `x` and `y` are points from the view's centre, y down. The spot of the target plane under them
// stays put. With height 100, 500 points, x = 100 and factor 2, the target moves 10 units towards
// a spot 20 units away, which is again 100 points off at the new scale.
void Camera::zoom(float x, float y, float factor, float view_height_pts, float largest) {
  if (!finite(factor) || !(factor > 0.0f) || !finite(x) || !finite(y) || !finite(view_height_pts) ||
      !(view_height_pts > 0.0f) || std::isnan(largest))
    return;
  const float mm = static_cast<float>(ombric_part::feature::mm_per_unit(ombric_core::sketch_mode::LENGTH));
  const float lo = view_height_pts * MIN_MM_PER_POINT / mm;
  // std::clamp needs its lower bound no greater than its upper, so a small `largest` is raised to
  // `lo`.
  const float hi = std::max(largest, lo);
  const float next = std::clamp(height / factor, lo, hi);
  const float u = std::max(height, EPS) / view_height_pts;
  // Taken from the clamped height, so a zoom already at its limit does not shift the target.
  const float k = 1.0f - next / height;
  const Basis b = basis();
  target = target + b.r * (x * u * k) + b.u * (-y * u * k);
  height = next;
}

void Camera::orbit(std::optional<Vec3f> pivot, float d_azimuth, float d_elevation) {
  if (!finite(d_azimuth) || !finite(d_elevation) || (pivot && !pivot->finite())) return;
  // Must be read before the angles change: the target's offset from the pivot is measured on the
  // old axes and laid out on the new ones, which keeps the pivot at the same place and depth in
  // the view.
  const Basis old = basis();
  azimuth = wrap(azimuth + d_azimuth);
  elevation = wrap(elevation + d_elevation);
  if (!pivot) return;
  const Basis now = basis();
  const Vec3f v = target - *pivot;
  target = *pivot + now.r * v.dot(old.r) + now.u * v.dot(old.u) + now.f * v.dot(old.f);
}

Basis Camera::basis() const { return basis_of(azimuth, elevation); }

// At this distance the perspective view shows exactly `height` units across the target plane, the
// same as the orthographic view.
float Camera::eye_distance() const { return (height / 2.0f) / TAN_HALF_FOV; }

// `px` and `py` run from the view's top left corner. The pixel is first placed on the target
// plane. Orthographic rays start `back` units before it and run along F; perspective rays start at
// the eye and ignore `back`.
Ray Camera::ray(float px, float py, float w, float h, float back) const {
  const Basis b = basis();
  const float u = std::max(height, EPS) / h;
  const Vec3f q = target + b.r * ((px - w / 2.0f) * u) + b.u * ((h / 2.0f - py) * u);
  if (orthographic) return {q - b.f * back, b.f};
  const Vec3f eye = target - b.f * eye_distance();
  const Vec3f d = q - eye;
  return {eye, d * (1.0f / std::max(d.length(), EPS))};
}

bool Camera::on_standard_view() const {
  // Beyond 90° the view is upside down, which does not count as standard even when the eye lies on
  // a cube direction.
  if (std::abs(elevation) > 90.0f) return false;
  const Vec3f f = basis().f;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z) {
        if (x == 0 && y == 0 && z == 0) continue;
        const Vec3f c{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
        if (f.dot(c * (1.0f / std::max(c.length(), EPS))) < -STANDARD_COS) return true;
      }
  return false;
}

// The directions are not normalised: edges and corners are longer than faces. The order is fixed,
// with x changing slowest.
std::vector<Vec3f> cube_directions() {
  std::vector<Vec3f> out;
  out.reserve(26);
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z)
        if (x != 0 || y != 0 || z != 0)
          out.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
  return out;
}

// Inverse of `basis_of` for the direction from target to eye, that is -F: (0, -1, 0) gives 0°, 0°
// and (1, 0, 0) gives azimuth 90°.
AzEl az_el_of(Vec3f v) {
  const Vec3f n = v * (1.0f / std::max(v.length(), EPS));
  const float elevation = std::asin(std::clamp(n.z, -1.0f, 1.0f)) * RAD;
  return {azimuth_rad(n.x, n.y) * RAD, elevation};
}

// Near the vertical the azimuth has no meaning and would follow rounding noise, so it is set to 0.
float azimuth_rad(float x, float y) { return std::abs(x) + std::abs(y) >= 1e-6f ? std::atan2(x, -y) : 0.0f; }

// `t` is the curve's x. Newton steps find the parameter `s` whose x equals `t`, and the y there is
// returned. NaN fails the first test and gives 0.
float cubic_bezier(float x1, float y1, float x2, float y2, float t) {
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  const float cx = 3.0f * x1, bx = 3.0f * (x2 - x1) - cx, ax = 1.0f - cx - bx;
  const float cy = 3.0f * y1, by = 3.0f * (y2 - y1) - cy, ay = 1.0f - cy - by;
  float s = t;
  for (int i = 0; i < EASE_STEPS; ++i) {
    const float err = ((ax * s + bx) * s + cx) * s - t;
    const float slope = (3.0f * ax * s + 2.0f * bx) * s + cx;
    if (std::abs(err) < EASE_RESIDUAL || std::abs(slope) < EASE_SLOPE) break;
    s -= err / slope;
  }
  s = std::clamp(s, 0.0f, 1.0f);
  return ((ay * s + by) * s + cy) * s;
}

Flight Flight::new_(const Camera& from, const Camera& to, double start, float hint) {
  const Basis a = from.basis(), b = to.basis();
  // The up vectors matter too: turning the azimuth by 90° while looking straight down leaves F
  // unchanged but swings U by 90°.
  const float theta = std::max({0.0f, angle_between(a.f, b.f), angle_between(a.u, b.u)});
  float duration = 0.0f;
  if (theta < STILL_TURN) {
    const bool still =
        (to.target - from.target).length() < EPS && std::abs(std::log(to.height / from.height)) < STILL_ZOOM;
    duration = still ? 0.0f : MOVE_DURATION;
  } else {
    duration = std::clamp(TURN_BASE + TURN_PER_DEGREE * theta, TURN_MIN, TURN_MAX);
  }
  float turn = wrap(to.azimuth - from.azimuth);
  // Both ways round are equally long in a half turn, so the sign of `hint` chooses the direction.
  if (std::abs(std::abs(turn) - 180.0f) < HALF_TURN_TOLERANCE) turn = hint < 0.0f ? -180.0f : 180.0f;
  return {start, duration, turn, from, to};
}

Flight::Sample Flight::sample(double now) const {
  if (!(duration > 0.0f)) return {to, true};
  float t = static_cast<float>((now - start) / static_cast<double>(duration));
  if (t < 0.0f) t = 0.0f;
  // The end returns `to` itself rather than an interpolated camera, so no rounding remains. A NaN
  // time ends the flight as well.
  if (!(t < 1.0f)) return {to, true};
  const float e = cubic_bezier(EASE_X1, EASE_Y1, EASE_X2, EASE_Y2, t);
  Camera c = to;
  c.target = {lerp(from.target.x, to.target.x, e), lerp(from.target.y, to.target.y, e),
              lerp(from.target.z, to.target.z, e)};
  // Uses the stored turn, so a half turn keeps the direction chosen at the start.
  c.azimuth = wrap(from.azimuth + turn * e);
  c.elevation = wrap(from.elevation + wrap(to.elevation - from.elevation) * e);
  const float l0 = std::log(from.height), l1 = std::log(to.height);
  // Height is blended by its logarithm so that the zoom rate looks even: halfway from 100 to 400
  // is 200.
  c.height = std::exp(l0 + (l1 - l0) * e);
  return {c, false};
}

}  // namespace tarnel_fe::viewport::nav
