// Orbit camera: home and fit figures and their framing property, zoom limits and its fixed point, orbit about
// a pivot, rays, standard views, direction angles, the easing curve against a bisection solve, flights, and
// the renderer's camera against `look`.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <tuple>

#include "ombric_core/sketch_mode.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace nav_test {

using tarnel_fe::viewport::nav::az_el_of;
using tarnel_fe::viewport::nav::Box3f;
using tarnel_fe::viewport::nav::Camera;
using tarnel_fe::viewport::nav::cube_directions;
using tarnel_fe::viewport::nav::cubic_bezier;
using tarnel_fe::viewport::nav::DisplayStyle;
using tarnel_fe::viewport::nav::Flight;
using tarnel_fe::viewport::nav::Reserved;
using tarnel_fe::viewport::nav::StandardView;
using tarnel_fe::viewport::nav::Vec3f;
using tarnel_fe::viewport::nav::ViewRequest;
using tarnel_fe::viewport::nav::wrap;

// Tests that pass this in compare whole cameras afterwards. NaN is unequal even to itself, so a
// NaN left in a compared field fails the check.
constexpr float NAV_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr float NAV_INF = std::numeric_limits<float>::infinity();
// Its centre is (0.5, 0.5, 0.5), so a camera whose target stayed at the origin would show it off
// centre in the framing checks.
const Box3f UNIT_CUBE{{0, 0, 0}, {1, 1, 1}};

// Screen point (points, y down) of a model point in an orthographic w × h view, computed from the basis.
std::pair<float, float> nav_screen(const Camera& c, Vec3f p, float w, float h) {
  const auto b = c.basis();
  // `height` is the model height the view spans: a 600 point view with height 12 gives 50 points
  // per model unit.
  const float per_unit = h / c.height;
  const Vec3f d = p - c.target;
  // The up component is subtracted because screen y grows downward. In a 1 × 1 view the result is
  // a fraction of the view, which `HomeOfTheUnitCube` multiplies by the height to get model
  // lengths back.
  return {w / 2 + d.dot(b.r) * per_unit, h / 2 - d.dot(b.u) * per_unit};
}

// The low three bits of i pick max over min on x, y and z, so 0 to 7 visits all eight corners. For
// example i = 5 is binary 101: max x, min y, max z.
Vec3f nav_corner(const Box3f& b, int i) {
  return {(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y, (i & 4) ? b.max.z : b.min.z};
}

// The tolerance holds per axis, not for the distance. Non-fatal checks let one run report all the
// axes that are off.
void expect_near3(Vec3f a, Vec3f b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Resets the thread's length unit when a test leaves.
struct UnitScope {
  explicit UnitScope(ombric_part::feature::LengthUnit u) { ombric_core::sketch_mode::LENGTH = u; }
  // The destructor sets millimetres rather than the unit found on entry, so scopes must not be
  // nested. It also runs when a fatal assertion returns early, which keeps the unit from leaking
  // into later tests.
  ~UnitScope() { ombric_core::sketch_mode::LENGTH = ombric_part::feature::LengthUnit::Millimeter; }
};

TEST(NavCamera, BasisIsOrthonormalWithTheNamedViews) {
  // Front looks along +Y, Right puts the eye on +X, Top above, the isometric eye on (+X, −Y, +Z).
  struct BasisRow {
    float az, el;
    Vec3f eye_side;
  };
  // The last row is the isometric view: its elevation is atan(1/√2), and (1, −1, 1) is scaled by
  // 1/√3 because the comparison is with a unit vector.
  const BasisRow rows[] = {{0, 0, {0, -1, 0}},
                           {180, 0, {0, 1, 0}},
                           {90, 0, {1, 0, 0}},
                           {-90, 0, {-1, 0, 0}},
                           {0, 90, {0, 0, 1}},
                           {0, -90, {0, 0, -1}},
                           {45, 35.264389f, Vec3f{1, -1, 1} * (1 / std::sqrt(3.0f))}};
  for (const auto& r : rows) {
    Camera c;
    c.azimuth = r.az;
    c.elevation = r.el;
    const auto b = c.basis();
    SCOPED_TRACE(r.az);
    // `f` points from the eye into the scene, so its negative is the side the eye is on.
    expect_near3(b.f * -1.0f, r.eye_side, 1e-6f);
    EXPECT_NEAR(b.r.length(), 1, 1e-6);
    EXPECT_NEAR(b.u.length(), 1, 1e-6);
    EXPECT_NEAR(b.r.dot(b.u), 0, 1e-6);
    EXPECT_NEAR(b.u.dot(b.f), 0, 1e-6);
    EXPECT_NEAR(b.r.dot(b.f), 0, 1e-6);
    EXPECT_TRUE(c.on_standard_view());
  }
}

TEST(NavCamera, HomeOfTheUnitCube) {
  // At aspect 1 the taller extent decides the height: 1.45301 / 0.88 = 1.65115. The width,
  // 1.40367, then fits with room to spare.
  const Camera c = Camera::home(UNIT_CUBE, 1.0f);
  EXPECT_EQ(c.azimuth, -38.0f);
  EXPECT_EQ(c.elevation, 22.0f);
  EXPECT_NEAR(c.height, 1.65115f, 1e-5);
  EXPECT_FALSE(c.request);
  EXPECT_EQ(c.hidden_planes, 0);
  EXPECT_EQ(c.style, DisplayStyle::ShadedEdges);
  EXPECT_EQ(c.plane_mode, tarnel_fe::viewport::nav::PlaneMode::Auto);
  EXPECT_TRUE(c.orthographic);
  // Extents 1.40367 by 1.45301 in the view, centred on the target; the vertical one fills 88 %.
  float lo_x = NAV_INF, hi_x = -NAV_INF, lo_y = NAV_INF, hi_y = -NAV_INF;
  for (int i = 0; i < 8; ++i) {
    const auto [x, y] = nav_screen(c, nav_corner(UNIT_CUBE, i), 1, 1);
    lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x), lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
  }
  EXPECT_NEAR((hi_x - lo_x) * c.height, 1.40367f, 1e-5);
  EXPECT_NEAR((hi_y - lo_y) * c.height, 1.45301f, 1e-5);
  EXPECT_NEAR(hi_y - lo_y, 0.88f, 1e-5);
  EXPECT_NEAR((lo_x + hi_x) / 2, 0.5f, 1e-6);
  EXPECT_NEAR((lo_y + hi_y) / 2, 0.5f, 1e-6);
}

TEST(NavCamera, HomeOfFlatAndBrokenBoxesStaysFinite) {
  // A flat plate seen from the home angles still has both extents; a point-sized box has none.
  for (const Box3f& b : {Box3f{{0, 0, 0}, {10, 10, 0}}, Box3f{{2, 2, 2}, {2, 2, 2}}}) {
    const Camera c = Camera::home(b, 1.5f);
    // The height is a divisor wherever model units become points, so it must stay above zero even
    // for the point-sized box, whose extents are both 0.
    EXPECT_TRUE(std::isfinite(c.height) && c.height > 0);
    EXPECT_TRUE(c.target.finite());
  }
  // One NaN corner discards the whole box: the result is height 1 about the origin, not a frame
  // built from the finite corners.
  const Camera broken = Camera::home({{0, 0, 0}, {NAV_NAN, 1, 1}}, 1.0f);
  EXPECT_EQ(broken.height, 1.0f);
  EXPECT_EQ(broken.target, Vec3f{});
  // An aspect that is zero, negative or not finite counts as 1, so the whole camera equals the one
  // for a square view.
  for (float aspect : {0.0f, -2.0f, NAV_NAN, NAV_INF})
    EXPECT_EQ(Camera::home(UNIT_CUBE, aspect), Camera::home(UNIT_CUBE, 1.0f));
}

TEST(NavCamera, FitAtTheHomeAnglesMatchesHome) {
  const Box3f b{{-3, 1, 0}, {7, 4, 12}};
  Camera k;
  k.style = DisplayStyle::Wireframe;
  k.orthographic = false;
  // 1200 × 800 is the aspect 1.5 given to `home` below. The last argument scales the 80 % fill,
  // and 0.8 × 1.1 = 0.88 is the fill `home` uses, so the two heights must agree.
  const Camera f = Camera::framed(k, b, 1200, 800, {}, -38, 22, 1.1f);
  const Camera h = Camera::home(b, 1.5f);
  EXPECT_NEAR(f.height, h.height, 1e-5 * h.height);
  expect_near3(f.target, h.target, 1e-5f);
  // Style and projection come from the camera passed in; only the framing is computed.
  EXPECT_EQ(f.style, DisplayStyle::Wireframe);
  EXPECT_FALSE(f.orthographic);
}

TEST(NavCamera, FramedKeepsEveryCornerInView) {
  // The fixed seed repeats the same boxes on each run with one standard library. Distributions may
  // give other values in another library, so the checks rest on properties, not on stored results.
  std::mt19937 rng(164);
  // Angles run past a full turn to exercise wrapping. The narrowest view with the widest strip
  // still leaves 0.8 × 200 − 150 = 10 points, which keeps the divisor in the fill below positive.
  std::uniform_real_distribution<float> pos(-100, 100), size(0, 50), angle(-400, 400), side(200, 2000), strip(0, 150);
  for (int n = 0; n < 500; ++n) {
    const Vec3f lo{pos(rng), pos(rng), pos(rng)};
    const Box3f b{lo, lo + Vec3f{size(rng), size(rng), size(rng)}};
    const float w = side(rng), h = side(rng), rw = strip(rng);
    const float az = angle(rng), el = angle(rng);
    const Camera c = Camera::framed({}, b, w, h, {0, 0, rw}, az, el, 1.0f);
    ASSERT_GE(c.azimuth, -180.0f);
    ASSERT_LT(c.azimuth, 180.0f);
    // The azimuth comes back wrapped, but the elevation is stored just as it was given, even
    // beyond ±180.
    EXPECT_EQ(c.elevation, el);
    float fill = 0;
    for (int i = 0; i < 8; ++i) {
      const auto [x, y] = nav_screen(c, nav_corner(b, i), w, h);
      ASSERT_GE(x, -1e-3f * w);
      ASSERT_LE(x, w - rw + 1e-3f * w);
      ASSERT_GE(y, -1e-3f * h);
      ASSERT_LE(y, h + 1e-3f * h);
      // Offsets are measured from the middle of the area left of the strip and divided by the half
      // size allowed there. With w = 1000 and rw = 100 the middle is x = 450 and the half width
      // 400 − 50 = 350. A fill of 1 means some corner touches the limit.
      fill = std::max({fill, std::abs(x - (w - rw) / 2) / (0.4f * w - rw / 2), std::abs(y - h / 2) / (0.4f * h)});
    }
    // The limiting dimension fills 80 % of the view left of the strip (unless the box is a point).
    if (b.max.x - b.min.x > 1 && b.max.y - b.min.y > 1 && b.max.z - b.min.z > 1) {
      EXPECT_NEAR(fill, 1.0f, 1e-3);
    }
  }
}

TEST(NavCamera, FramedClearsTheReservedCornerDownToSixtyPercent) {
  std::mt19937 rng(35101);
  std::uniform_real_distribution<float> pos(-50, 50), size(1, 40), angle(-180, 180), corner(0, 300);
  for (int n = 0; n < 300; ++n) {
    const Vec3f lo{pos(rng), pos(rng), pos(rng)};
    const Box3f b{lo, lo + Vec3f{size(rng), size(rng), size(rng)}};
    const float w = 1000, h = 700, cw = corner(rng), ch = corner(rng);
    // Halving keeps the elevation within ±90, so these views are never upside down.
    const float az = angle(rng), el = angle(rng) / 2;
    // The same view with nothing reserved is the baseline that the bounds below are measured from.
    const Camera open = Camera::framed({}, b, w, h, {}, az, el, 1.0f);
    const Camera c = Camera::framed({}, b, w, h, {cw, ch, 0}, az, el, 1.0f);
    // Avoiding the corner may only move the view back. An open height of 100 may grow to at most
    // 100 / 0.6 ≈ 166.7, where the box is drawn at 60 % of its open size.
    ASSERT_GE(c.height, open.height * (1 - 1e-5f));
    ASSERT_LE(c.height, open.height / 0.6f * (1 + 1e-5f));
    // At that limit the box may still overlap the reserved corner, so the clearance loop is
    // skipped for such trials.
    const bool floored = c.height >= open.height / 0.6f * (1 - 1e-4f);
    for (int i = 0; i < 8 && !floored; ++i) {
      const auto [x, y] = nav_screen(c, nav_corner(b, i), w, h);
      // The reserved area is at the top right with a 12 point margin. For cw = 200 and ch = 100 a
      // corner must not have both x > 788 and y < 112, give or take the tolerance.
      EXPECT_FALSE(x > w - cw - 12 + 1e-2f && y < ch + 12 - 1e-2f) << n << " corner " << i;
    }
  }
}

TEST(NavCamera, FramedRefusesNonFiniteInput) {
  // This camera's angles are not the 0, 0 requested below, so a successful framing could not pass
  // for a refusal.
  Camera k = Camera::home(UNIT_CUBE, 1);
  k.style = DisplayStyle::HiddenLines;
  const Box3f bad{{0, 0, 0}, {NAV_INF, 1, 1}};
  EXPECT_EQ(Camera::framed(k, bad, 800, 600, {}, 0, 0, 1), k);
  EXPECT_EQ(Camera::framed(k, UNIT_CUBE, 800, 600, {}, NAV_NAN, 0, 1), k);
  EXPECT_EQ(Camera::framed(k, UNIT_CUBE, 800, 600, {}, 0, NAV_INF, 1), k);
  EXPECT_EQ(Camera::framed(k, UNIT_CUBE, 800, 600, {}, 0, 0, NAV_NAN), k);
  EXPECT_EQ(Camera::framed(k, UNIT_CUBE, 800, NAV_NAN, {}, 0, 0, 1), k);
  // A view with no room left of the strip would give a negative height.
  EXPECT_EQ(Camera::framed(k, UNIT_CUBE, 100, 600, {0, 0, 500}, 0, 0, 1), k);
}

TEST(NavCamera, OrbitWrapsOverThePoles) {
  Camera c;
  c.orbit(std::nullopt, 0, 200);
  // Elevation is not clamped at the pole: 200 wraps to 200 − 360 = −160, and the view carries on
  // upside down.
  EXPECT_FLOAT_EQ(c.elevation, -160);
  EXPECT_FALSE(c.on_standard_view());
  c.orbit(std::nullopt, 190, 0);
  EXPECT_FLOAT_EQ(c.azimuth, -170);
  for (float e : {90.5f, 120.0f, 179.0f, -91.0f}) {
    Camera k;
    k.elevation = e;
    EXPECT_FALSE(k.on_standard_view()) << e;
  }
  // wrap lands in [−180, 180).
  for (float x : {-180.0f, 180.0f, 540.0f, -540.0f, 359.99998f, -1e-6f, 1e9f}) {
    // The upper bound is strict, so a result that rounds up to exactly 180 fails. The half-open
    // range gives each direction a single azimuth.
    const float w = wrap(x);
    EXPECT_GE(w, -180.0f) << x;
    EXPECT_LT(w, 180.0f) << x;
  }
  EXPECT_EQ(wrap(180.0f), -180.0f);
}

TEST(NavCamera, OrbitAboutAPivotKeepsThePivotInPlaceOnScreen) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-20, 20), step(-250, 250);
  for (int n = 0; n < 200; ++n) {
    Camera c;
    c.target = {pos(rng), pos(rng), pos(rng)};
    c.azimuth = wrap(step(rng));
    c.elevation = wrap(step(rng));
    const Vec3f p{pos(rng), pos(rng), pos(rng)};
    const auto b0 = c.basis();
    // The offset from target to pivot is split along the camera's axes before and after the turn.
    // A pivot 5 units right of the target must still be 5 units right, so the target has to move
    // with the basis. The `f` component holds the depth as well.
    const Vec3f v0 = p - c.target;
    c.orbit(p, step(rng), step(rng));
    const auto b1 = c.basis();
    const Vec3f v1 = p - c.target;
    EXPECT_NEAR(v1.dot(b1.r), v0.dot(b0.r), 1e-4);
    EXPECT_NEAR(v1.dot(b1.u), v0.dot(b0.u), 1e-4);
    EXPECT_NEAR(v1.dot(b1.f), v0.dot(b0.f), 1e-4);
  }
}

TEST(NavCamera, OrbitRefusesNonFiniteInput) {
  Camera c = Camera::home(UNIT_CUBE, 1);
  const Camera before = c;
  c.orbit(std::nullopt, NAV_NAN, 0);
  c.orbit(std::nullopt, 0, NAV_INF);
  // Here both angles are valid and only the pivot is bad; the turn must still be dropped whole.
  c.orbit(Vec3f{NAV_NAN, 0, 0}, 10, 10);
  EXPECT_EQ(c, before);
}

TEST(NavCamera, ZoomLimitsFollowTheDocumentUnit) {
  struct ZoomRow {
    ombric_part::feature::LengthUnit unit;
    float floor;
  };
  using ombric_part::feature::LengthUnit;
  // Each floor is one millimetre written in the document's unit, for example 1 / 25.4 = 0.03937008
  // inch.
  for (const ZoomRow& r : {ZoomRow{LengthUnit::Millimeter, 1.0f}, ZoomRow{LengthUnit::Centimeter, 0.1f},
                           ZoomRow{LengthUnit::Meter, 0.001f}, ZoomRow{LengthUnit::Inch, 0.03937008f}}) {
    // The scope must outlive the zoom calls, because the floor under test follows the current
    // unit.
    const UnitScope scope(r.unit);
    Camera c;
    c.height = 50;
    // Factor 2 halves the height, and 100 steps are more than enough: from 50 the metre floor of
    // 0.001 is passed at the 16th.
    for (int i = 0; i < 100; ++i) c.zoom(0, 0, 2, 1000, 1e6f);
    EXPECT_FLOAT_EQ(c.height, r.floor);
  }
  // Out: stops at the largest height, or the floor when that is smaller.
  Camera c;
  c.height = 50;
  // Factor 0.001 asks for 50 / 0.001 = 50000 and is cut to the limit of 300.
  c.zoom(0, 0, 1e-3f, 1000, 300);
  EXPECT_EQ(c.height, 300);
  // This asks for 600 with a limit of 0.25. The limit lies below the millimetre floor of 1, and
  // the floor wins. The loop's scopes have ended, so the unit is millimetres again.
  c.zoom(0, 0, 0.5f, 1000, 0.25f);
  EXPECT_EQ(c.height, 1);
}

TEST(NavCamera, ZoomKeepsThePointUnderThePointer) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> off(-400, 400), factor(0.3f, 3), angle(-180, 180);
  for (int n = 0; n < 200; ++n) {
    Camera c;
    c.target = {off(rng) / 10, off(rng) / 10, off(rng) / 10};
    c.azimuth = angle(rng);
    c.elevation = angle(rng);
    c.height = 80;
    // `zoom` takes offsets from the view centre, while `ray` takes absolute points, hence the 500
    // + x and 350 + y. The factor 0.7 keeps y inside the 700 point view.
    const float x = off(rng), y = off(rng) * 0.7f;
    // The pointer's point on the target plane, from the orthographic ray.
    const auto r0 = c.ray(500 + x, 350 + y, 1000, 700, 10);
    // From height 80 the factors 0.3 to 3 give about 267 down to 27, clear of both limits. A
    // clamped height would test something else.
    c.zoom(x, y, factor(rng), 700, 1000);
    const auto r1 = c.ray(500 + x, 350 + y, 1000, 700, 10);
    // Both rays share a direction and start the same distance before the target plane, so equal
    // origins mean the same point on that plane.
    expect_near3(r1.origin, r0.origin, 2e-4f * 80);
  }
  // Factor 1, and the view centre, leave the target where it is.
  Camera c = Camera::home(UNIT_CUBE, 1);
  const Camera before = c;
  // The pointer is off centre here, so an exactly unchanged target shows that factor 1 adds no
  // rounding drift.
  c.zoom(120, -40, 1, 700, 1e6f);
  EXPECT_EQ(c.target, before.target);
  EXPECT_EQ(c.height, before.height * 1.0f);
  Camera m;
  m.target = {1, 2, 3};
  m.height = 40;
  m.zoom(0, 0, 1.7f, 700, 1e6f);
  EXPECT_EQ(m.target, (Vec3f{1, 2, 3}));
}

TEST(NavCamera, ZoomRefusesBadFactorsAndOffsets) {
  const Camera before = Camera::home(UNIT_CUBE, 1);
  struct BadZoom {
    // The members follow the argument order of `zoom`, so a row reads as the call it makes.
    float x, y, q, p, m;
  };
  // Each row spoils one argument and keeps the others valid, so no refusal can be credited to a
  // second bad value.
  for (const BadZoom& z :
       {BadZoom{0, 0, 0, 700, 1e6f}, BadZoom{0, 0, -2, 700, 1e6f}, BadZoom{0, 0, NAV_NAN, 700, 1e6f},
        BadZoom{0, 0, NAV_INF, 700, 1e6f}, BadZoom{NAV_NAN, 0, 2, 700, 1e6f}, BadZoom{0, NAV_INF, 2, 700, 1e6f},
        BadZoom{0, 0, 2, 0, 1e6f}, BadZoom{0, 0, 2, NAV_NAN, 1e6f}, BadZoom{0, 0, 2, 700, NAV_NAN}}) {
    Camera c = before;
    c.zoom(z.x, z.y, z.q, z.p, z.m);
    EXPECT_EQ(c, before) << z.x << " " << z.y << " " << z.q << " " << z.p << " " << z.m;
  }
}

TEST(NavCamera, Rays) {
  Camera c;
  c.target = {3, -2, 5};
  c.azimuth = 30;
  c.elevation = 20;
  c.height = 12;
  const Vec3f f = c.basis().f;
  for (auto [px, py] : {std::pair{0.0f, 0.0f}, {400.0f, 300.0f}, {799.0f, 10.0f}}) {
    const auto r = c.ray(px, py, 800, 600, 100);
    // Orthographic rays are parallel: the pointer moves the origin and leaves the direction
    // exactly equal to `f`.
    EXPECT_EQ(r.dir, f);
  }
  // The centre ray starts `back` in front of the target.
  const auto centre = c.ray(400, 300, 800, 600, 100);
  expect_near3(centre.origin + f * 100, c.target, 1e-4f);
  c.orthographic = false;
  const auto p = c.ray(400, 300, 800, 600, 100);
  const float d = c.eye_distance();
  // The eye stands where half the view height, 6, is seen under half of the 30° field of view: 6 /
  // tan 15° ≈ 22.39.
  EXPECT_NEAR(d, 6 / 0.2679492f, 1e-3);
  expect_near3(p.origin + p.dir * d, c.target, 1e-4f);
  // Off centre the perspective ray passes through the pointer's point on the target plane.
  const auto q = c.ray(700, 100, 800, 600, 100);
  const auto b = c.basis();
  // The pointer is 300 points right of and 200 above the centre. One point is 12 / 600 = 0.02
  // units on the target plane, so the offsets are 6 and 4.
  const Vec3f on_plane = c.target + b.r * (300 * 12 / 600.0f) + b.u * (200 * 12 / 600.0f);
  const Vec3f to = on_plane - q.origin;
  expect_near3(q.dir, to * (1 / to.length()), 1e-6f);
}

TEST(NavCamera, StandardViewsWithinHalfADegree) {
  struct StdRow {
    float az, el;
    bool standard;
  };
  // {30, 89.6} passes because near the pole the azimuth merely turns the picture. {0, 180} fails
  // although the eye is straight behind the model, because the view is upside down.
  const StdRow rows[] = {{0, 0, true},          {0.4f, 0, true}, {0.6f, 0, false}, {45, 0, true},    {45, 35.26f, true},
                         {-135, -35.26f, true}, {90, 45, true},  {10, 0, false},   {0, 89.6f, true}, {30, 89.6f, true},
                         {0, 60, false},        {-180, 0, true}, {180, 90, true},  {0, 180, false}};
  for (const auto& r : rows) {
    Camera c;
    c.azimuth = r.az;
    c.elevation = r.el;
    EXPECT_EQ(c.on_standard_view(), r.standard) << r.az << " " << r.el;
  }
  const auto dirs = cube_directions();
  // Three choices (−1, 0, 1) on each axis make 27 directions, and leaving out the zero vector
  // gives 26.
  ASSERT_EQ(dirs.size(), 26u);
  EXPECT_EQ(dirs.front(), (Vec3f{-1, -1, -1}));
  EXPECT_EQ(dirs.back(), (Vec3f{1, 1, 1}));
  std::set<std::tuple<float, float, float>> seen;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    EXPECT_NE(dirs[i], Vec3f{});
    if (i > 0) {
      // A strict lexicographic increase fixes the order and rules out neighbours that are equal.
      EXPECT_LT(std::tie(dirs[i - 1].x, dirs[i - 1].y, dirs[i - 1].z), std::tie(dirs[i].x, dirs[i].y, dirs[i].z));
    }
    seen.insert({dirs[i].x, dirs[i].y, dirs[i].z});
    // Every direction is a standard view.
    const auto ae = az_el_of(dirs[i]);
    Camera c;
    c.azimuth = ae.azimuth;
    c.elevation = ae.elevation;
    EXPECT_TRUE(c.on_standard_view()) << i;
  }
  EXPECT_EQ(seen.size(), 26u);
}

TEST(NavCamera, AnglesOfADirectionPutTheEyeOnItsSide) {
  // Seen from straight above, the direction says nothing about azimuth, so 0 is the agreed answer;
  // the zero vector below gets the same.
  EXPECT_EQ(az_el_of({0, 0, 1}), (tarnel_fe::viewport::nav::AzEl{0, 90}));
  const auto iso = az_el_of({1, -1, 1});
  EXPECT_NEAR(iso.azimuth, 45, 1e-5);
  EXPECT_NEAR(iso.elevation, 35.26439, 1e-4);
  EXPECT_EQ(az_el_of({0, 0, 0}).azimuth, 0);
  std::mt19937 rng(11);
  // Three normal components spread the directions evenly over the sphere. Their lengths vary too,
  // so the test also shows that length does not affect the angles.
  std::normal_distribution<float> g;
  for (int n = 0; n < 300; ++n) {
    const Vec3f v{g(rng), g(rng), g(rng)};
    const auto ae = az_el_of(v);
    Camera c;
    c.azimuth = ae.azimuth;
    c.elevation = ae.elevation;
    expect_near3(c.basis().f * -1.0f, v * (1 / v.length()), 2e-5f);
  }
}

// X(s) = t solved by bisection in double precision, then Y(s).
double nav_bezier_bisect(double x1, double y1, double x2, double y2, double t) {
  // One coordinate of a cubic Bézier curve with its ends at 0 and 1. The first end contributes
  // nothing, and the last leaves the bare s³.
  const auto at = [](double p1, double p2, double s) {
    return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
  };
  double lo = 0, hi = 1;
  // Bisection needs X(s) to rise with s, which holds while x1 and x2 are within 0 to 1, as in the
  // curves tested. Eighty halvings go beyond the 53 bits of a double.
  for (int i = 0; i < 80; ++i) {
    const double mid = (lo + hi) / 2;
    (at(x1, x2, mid) < t ? lo : hi) = mid;
  }
  return at(y1, y2, (lo + hi) / 2);
}

TEST(NavCamera, EasingCurve) {
  EXPECT_NEAR(cubic_bezier(0.4f, 0, 0.2f, 1, 0.25f), 0.2366, 5e-4);
  EXPECT_NEAR(cubic_bezier(0.4f, 0, 0.2f, 1, 0.5f), 0.7756, 5e-4);
  EXPECT_NEAR(cubic_bezier(0.4f, 0, 0.2f, 1, 0.75f), 0.9594, 5e-4);
  for (float t : {0.0f, -1.0f, -0.0f}) EXPECT_EQ(cubic_bezier(0.4f, 0, 0.2f, 1, t), 0.0f);
  // Progress is held at 1 past the end, so a late frame cannot overshoot.
  for (float t : {1.0f, 2.0f}) EXPECT_EQ(cubic_bezier(0.4f, 0, 0.2f, 1, t), 1.0f);
  // Against a bisection solve, for the flight curve and a few others; monotone for the flight curve.
  const float curves[][4] = {{0.4f, 0, 0.2f, 1}, {0.25f, 0.1f, 0.25f, 1}, {0.42f, 0, 0.58f, 1}, {0, 0, 1, 1}};
  for (const auto& k : curves) {
    float last = 0;
    for (int i = 1; i < 200; ++i) {
      const float t = i / 200.0f;
      const float e = cubic_bezier(k[0], k[1], k[2], k[3], t);
      EXPECT_NEAR(e, nav_bezier_bisect(k[0], k[1], k[2], k[3], t), 2e-4) << t;
      // This runs for each curve in the table, so a new row must be a curve that never falls.
      EXPECT_GE(e, last);
      last = e;
    }
  }
}

TEST(NavFlight, Durations) {
  Camera a = Camera::home(UNIT_CUBE, 1);
  EXPECT_EQ(Flight::new_(a, a, 3.0, 0).duration, 0.0f);
  Camera moved = a;
  moved.target = moved.target + Vec3f{1, 0, 0};
  EXPECT_EQ(Flight::new_(a, moved, 3.0, 0).duration, 0.25f);
  Camera zoomed = a;
  zoomed.height *= 2;
  EXPECT_EQ(Flight::new_(a, zoomed, 3.0, 0).duration, 0.25f);
  struct TurnRow {
    float d_az;
    float seconds;
  };
  // The 5° turn is held up at 0.2 s, and 150° and 180° share the ceiling of 0.35 s; only the 90°
  // row lies between the bounds.
  for (const TurnRow& r : {TurnRow{90, 0.288f}, TurnRow{150, 0.35f}, TurnRow{5, 0.2f}, TurnRow{180, 0.35f}}) {
    Camera b = a;
    b.azimuth = wrap(a.azimuth + r.d_az);
    b.elevation = 0;
    // With both elevations at 0 the view direction turns by exactly `d_az`. At a tilt the same
    // azimuth step would swing it through a smaller angle.
    a.elevation = 0;
    EXPECT_NEAR(Flight::new_(a, b, 0, 0).duration, r.seconds, 1e-5) << r.d_az;
  }
}

TEST(NavFlight, HalfTurnsFollowTheHint) {
  Camera a, b;
  a.azimuth = -90;
  b.azimuth = 90;
  // Both ways round are equally short here, so the sign of the last argument decides, and 0 counts
  // as positive. Its size does not matter: −0.5 gives a full −180.
  EXPECT_EQ(Flight::new_(a, b, 0, 0).turn, 180.0f);
  EXPECT_EQ(Flight::new_(a, b, 0, 2).turn, 180.0f);
  EXPECT_EQ(Flight::new_(a, b, 0, -0.5f).turn, -180.0f);
  b.azimuth = 100;
  // From −90 to 100 is +190 one way and −170 the other, so there is a shorter way and no tie to
  // settle.
  EXPECT_FLOAT_EQ(Flight::new_(a, b, 0, -1).turn, -170.0f);
}

TEST(NavFlight, SamplesEaseAndEndExactlyOnTheTarget) {
  Camera a = Camera::home(UNIT_CUBE, 1);
  Camera b = Camera::home({{-5, -5, -5}, {20, 3, 9}}, 1.4f);
  b.azimuth = 170;
  b.elevation = -170;
  b.style = DisplayStyle::Wireframe;
  b.request = ViewRequest{ViewRequest::Standard{StandardView::Left}};
  const Flight f = Flight::new_(a, b, 10.0, 0);
  ASSERT_GT(f.duration, 0);
  // A time before the start holds the start position instead of extrapolating backwards.
  EXPECT_EQ(f.sample(9.0).camera.target, a.target);
  const auto done = f.sample(10.0 + f.duration);
  EXPECT_TRUE(done.finished);
  // The end camera is compared exactly, so the last sample must be the target itself and not an
  // interpolation that rounds close to it.
  EXPECT_EQ(done.camera, b);
  const auto mid = f.sample(10.0 + f.duration / 2);
  EXPECT_FALSE(mid.finished);
  // Half the time is about 0.7756 of the way, since the curve eases out for longer than it eases
  // in.
  const float e = cubic_bezier(0.4f, 0, 0.2f, 1, 0.5f);
  // Geometric height, shorter-way elevation (22 → −170 passes over +90), flags of the end camera.
  EXPECT_NEAR(mid.camera.height, a.height * std::pow(b.height / a.height, e), 1e-4 * a.height);
  // −170 is the same angle as 190, so the way up is 168°: 22 + 168 × 0.7756 ≈ 152.3, already past
  // the pole.
  EXPECT_NEAR(mid.camera.elevation, wrap(22 + 168 * e), 1e-3);
  EXPECT_NEAR(mid.camera.azimuth, wrap(-38 + f.turn * e), 1e-3);
  EXPECT_EQ(mid.camera.style, DisplayStyle::Wireframe);
  EXPECT_EQ(mid.camera.request, b.request);
  const Flight now = Flight::new_(a, a, 10.0, 0);
  EXPECT_TRUE(now.sample(10.0).finished);
  // A NaN time ends the flight, so a caller waiting for `finished` is not left waiting.
  EXPECT_TRUE(f.sample(std::numeric_limits<double>::quiet_NaN()).finished);
}

TEST(NavCoreCamera, OrientationIsLookOfTheBasis) {
  // Steps of 7.5 are exact in float, so no drift builds up and the loops hit the poles and the ±90
  // and −180 angles exactly.
  for (float az = -180; az < 180; az += 7.5f)
    for (float el = -180; el < 180; el += 7.5f) {
      Camera c;
      c.azimuth = az;
      c.elevation = el;
      const auto b = c.basis();
      // `look` is given the direction towards the eye, hence the negated `f`, together with the up
      // vector.
      const auto expect = ombric_core::camera::look({-b.f.x, -b.f.y, -b.f.z}, {b.u.x, b.u.y, b.u.z});
      const auto got = tarnel_fe::viewport::gpu::core_camera(c, 800, 600, std::nullopt).rotation;
      SCOPED_TRACE(testing::Message() << az << " " << el);
      // Quaternions q and −q are one rotation; `look` picks w ≥ 0, so compare up to sign at w = 0 only.
      const double sign = (got.w * expect.w + got.x * expect.x + got.y * expect.y + got.z * expect.z) < 0 ? -1 : 1;
      EXPECT_NEAR(got.x, sign * expect.x, 1e-6);
      EXPECT_NEAR(got.y, sign * expect.y, 1e-6);
      EXPECT_NEAR(got.z, sign * expect.z, 1e-6);
      EXPECT_NEAR(got.w, sign * expect.w, 1e-6);
      // The small allowance is for rounding in half turns, where w is 0.
      EXPECT_GE(got.w, -1e-12);
    }
}

TEST(NavCoreCamera, FieldsAndRaysAgreeWithTheOrbitCamera) {
  Camera c;
  c.target = {4, -1, 2};
  c.azimuth = 25;
  c.elevation = 40;
  c.height = 30;
  c.orthographic = false;
  const Box3f bounds{{-10, -10, 0}, {10, 10, 5}};
  const auto k = tarnel_fe::viewport::gpu::core_camera(c, 900, 600, bounds);
  EXPECT_EQ(k.view_height, 30);
  EXPECT_DOUBLE_EQ(k.fov_y, std::numbers::pi / 6);
  EXPECT_EQ(k.size_px.x, 900);
  EXPECT_FALSE(k.orthographic);
  EXPECT_EQ(k.target.x, 4);
  // The radius is half the box diagonal: sides 20, 20 and 5 give √825 / 2 ≈ 14.36.
  EXPECT_DOUBLE_EQ(k.scene_radius, std::sqrt(400.0 + 400.0 + 25.0) / 2);
  EXPECT_EQ(k.scene_centre.z, 2.5);
  ASSERT_TRUE(k.frame_box);
  // The same eye and the same ray through a pointer.
  for (auto [px, py] : {std::pair{450.0f, 300.0f}, {10.0f, 590.0f}, {880.0f, 40.0f}}) {
    const auto mine = c.ray(px, py, 900, 600, 0);
    const auto theirs = k.ray(px, py);
    expect_near3(mine.origin, {float(theirs.origin.x), float(theirs.origin.y), float(theirs.origin.z)}, 1e-3f);
    expect_near3(mine.dir, {float(theirs.dir.x), float(theirs.dir.y), float(theirs.dir.z)}, 1e-5f);
  }
  // Without bounds, or with broken ones, the default scene.
  const auto d = ombric_core::camera::Camera::default_();
  // A box with a NaN corner is treated as no box, so neither the frame box nor the scene size can
  // carry the NaN onward.
  for (const auto& b : {std::optional<Box3f>{}, std::optional<Box3f>{Box3f{{0, 0, 0}, {NAV_NAN, 0, 0}}}}) {
    const auto n = tarnel_fe::viewport::gpu::core_camera(c, 900, 600, b);
    EXPECT_FALSE(n.frame_box);
    EXPECT_EQ(n.scene_radius, d.scene_radius);
    EXPECT_EQ(n.scene_centre, d.scene_centre);
  }
  const auto point = tarnel_fe::viewport::gpu::core_camera(c, 900, 600, Box3f{{1, 1, 1}, {1, 1, 1}});
  // A point has diagonal 0; the radius is held at the double epsilon instead, so it stays
  // positive.
  EXPECT_EQ(point.scene_radius, 2.220446049250313e-16);
}

}  // namespace nav_test
