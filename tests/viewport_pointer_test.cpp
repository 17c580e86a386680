// Pointer navigation: the press table of the three mouse schemes, orbit degrees and the pole rule, pan
// following the pointer, drag and wheel zoom factors with their fixed point, the zoom-out limit, the
// trackpad behaviours and the scroll offsets of the window system.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tarnel_fe/viewport/pointer.hpp"

namespace pointer_test {

using tarnel_fe::keys::Mods;
using tarnel_fe::viewport::Button;
using tarnel_fe::viewport::Gesture;
using tarnel_fe::viewport::NavInput;
using tarnel_fe::viewport::OrbitMemory;
using tarnel_fe::viewport::PressFacts;
using tarnel_fe::viewport::Wheel;
using tarnel_fe::viewport::WheelUnit;
namespace vp = tarnel_fe::viewport;
namespace nav = tarnel_fe::viewport::nav;

Mods mods_of(const char* glyphs) {
  Mods m;
  const std::string s = glyphs;
  m.alt = s.find("⌥") != std::string::npos;
  m.ctrl = s.find("⌃") != std::string::npos;
  m.shift = s.find("⇧") != std::string::npos;
  m.cmd = m.command = s.find("⌘") != std::string::npos;
  return m;
}

struct PressRow {
  int scheme;
  Button button;
  const char* mods;
  bool sketching;
  bool gpu;
  Gesture want;
};

TEST(PointerPress, TableOfTheThreeSchemes) {
  using enum Gesture;
  const Button P = Button::Primary, M = Button::Middle, S = Button::Secondary;
  const std::vector<PressRow> rows = {
      // Scheme 0: middle orbits, ⇧ zooms, ⌘ pans and wins over ⇧; right pans.
      {0, M, "", false, true, Orbit}, {0, M, "⇧", false, true, Zoom}, {0, M, "⌘", false, true, Pan},
      {0, M, "⌘⇧", false, true, Pan}, {0, S, "", false, true, Pan}, {0, S, "⌃", false, true, Pan},
      // Scheme 1: middle pans, ⇧ orbits; right pans.
      {1, M, "", false, true, Pan}, {1, M, "⇧", false, true, Orbit}, {1, M, "⌘", false, true, Pan},
      {1, S, "", false, true, Pan},
      // Scheme 2: middle pans whatever the modifiers; right orbits, ⌃ right pans.
      {2, M, "", false, true, Pan}, {2, M, "⇧", false, true, Pan}, {2, S, "", false, true, Orbit},
      {2, S, "⌃", false, true, Pan}, {2, S, "⇧", false, true, Orbit},
      // Primary: the sketch takes it unless ⌥; ⌥ acts as the middle button of the scheme.
      {0, P, "", true, true, Others}, {2, P, "⇧", true, false, Others}, {0, P, "⌥", true, true, Orbit},
      {0, P, "⌥", false, true, Orbit}, {1, P, "⌥", false, true, Pan}, {1, P, "⌥⇧", false, true, Orbit},
      {0, P, "⌥⇧", false, false, Zoom}, {2, P, "⌥", false, true, Pan},
      // Primary without ⌥: box selection with GPU picking, else orbit and ⇧ pan.
      {0, P, "", false, true, Box}, {1, P, "⇧", false, true, Box}, {0, P, "", false, false, Orbit},
      {2, P, "⇧", false, false, Pan},
      // An unknown scheme counts as scheme 0.
      {7, M, "⇧", false, true, Zoom},
  };
  for (const PressRow& r : rows) {
    const Gesture got = vp::press_gesture(r.button, mods_of(r.mods), PressFacts{r.scheme, r.sketching, r.gpu});
    EXPECT_EQ(got, r.want) << "scheme " << r.scheme << " button " << static_cast<int>(r.button) << " mods '"
                           << r.mods << "' sketching " << r.sketching << " gpu " << r.gpu;
  }
}

NavInput canvas_of(float w, float h, float diagonal = 10.0f) {
  NavInput in;
  in.canvas_w = w;
  in.canvas_h = h;
  in.content_diagonal = diagonal;
  return in;
}

nav::Camera camera_at(float azimuth, float elevation, float height = 100.0f) {
  nav::Camera c;
  c.azimuth = azimuth;
  c.elevation = elevation;
  c.height = height;
  return c;
}

// Screen position of a model point in an orthographic view of w × h points, y down.
std::array<float, 2> on_screen(const nav::Camera& c, nav::Vec3f p, float w, float h) {
  const nav::Basis b = c.basis();
  const float k = h / c.height;
  const nav::Vec3f v = p - c.target;
  return {w / 2 + v.dot(b.r) * k, h / 2 - v.dot(b.u) * k};
}

TEST(PointerOrbit, HundredPointsTurnFortyDegreesAndPolesKeepTheSign) {
  const NavInput in = canvas_of(800, 600);
  {
    nav::Camera c = camera_at(10, 20);
    OrbitMemory m;
    const auto moves = vp::drag_moves(c, m, Gesture::Orbit, 100, 0, in);
    EXPECT_TRUE(moves.orbited);
    EXPECT_NEAR(c.azimuth, 10 - 40, 1e-4);
    EXPECT_NEAR(c.elevation, 20, 1e-5);
    EXPECT_EQ(m.sign, 1.0f);
    EXPECT_EQ(m.spin, -1.0f);
    vp::drag_moves(c, m, Gesture::Orbit, 0, 50, in);
    EXPECT_NEAR(c.elevation, 40, 1e-4);
  }
  {
    // Past the pole (cos e < −0.17) the horizontal direction flips with the picture.
    nav::Camera c = camera_at(0, 120);
    OrbitMemory m;
    vp::drag_moves(c, m, Gesture::Orbit, 100, 0, in);
    EXPECT_NEAR(c.azimuth, 40, 1e-4);
    EXPECT_EQ(m.sign, -1.0f);
    EXPECT_EQ(m.spin, 1.0f);
  }
  // Near a pole the previous sign is kept; a sign of 0 counts as +1.
  struct SignRow {
    float elevation, previous, want;
  };
  for (const SignRow& r : std::vector<SignRow>{{85, -1, -1}, {85, 1, 1}, {85, 0, 1}, {-95, -1, -1}, {95, 0, 1},
                                              {79, -1, 1}, {101, 1, -1}, {0, -1, 1}, {180, 1, -1}}) {
    EXPECT_EQ(vp::orbit_sign(r.elevation, r.previous), r.want) << r.elevation << " after " << r.previous;
  }
  // The boundary: |cos e| = 0.17 already decides by itself.
  const float edge = std::acos(0.1701f) / nav::DEG;
  EXPECT_EQ(vp::orbit_sign(180 - edge, 1), -1.0f);
  EXPECT_EQ(vp::orbit_sign(180 - edge + 0.05f, -1), -1.0f);
  EXPECT_EQ(vp::orbit_sign(edge + 0.05f, -1), -1.0f);
}

TEST(PointerOrbit, ThePivotKeepsItsPlaceOnScreen) {
  const NavInput in = canvas_of(800, 600);
  nav::Camera c = camera_at(-38, 22, 50);
  c.target = {3, -2, 1};
  OrbitMemory m;
  m.pivot = nav::Vec3f{10, 5, -4};
  const auto before = on_screen(c, *m.pivot, 800, 600);
  vp::drag_moves(c, m, Gesture::Orbit, 37, -23, in);
  const auto after = on_screen(c, *m.pivot, 800, 600);
  EXPECT_NEAR(after[0], before[0], 1e-2);
  EXPECT_NEAR(after[1], before[1], 1e-2);
}

TEST(PointerPan, TheModelFollowsThePointer) {
  const NavInput in = canvas_of(1000, 700);
  for (const auto& [az, el] : std::vector<std::pair<float, float>>{{-38, 22}, {90, -60}, {0, 89}}) {
    nav::Camera c = camera_at(az, el, 70);
    const nav::Vec3f p{4, -7, 2};
    const auto before = on_screen(c, p, 1000, 700);
    OrbitMemory m;
    EXPECT_TRUE(vp::drag_moves(c, m, Gesture::Pan, 31, -12, in).panned);
    const auto after = on_screen(c, p, 1000, 700);
    EXPECT_NEAR(after[0] - before[0], 31, 1e-2) << az << " " << el;
    EXPECT_NEAR(after[1] - before[1], -12, 1e-2) << az << " " << el;
    EXPECT_EQ(c.azimuth, az);
    EXPECT_EQ(c.height, 70);
  }
}

TEST(PointerZoom, FactorsKeepThePointAndStopAtTheLimit) {
  // One wheel line is exactly 1.15; a drag of 20 points down is one step out.
  NavInput in = canvas_of(800, 600, 1000);
  in.pointer = std::array<float, 2>{600, 150};
  nav::Camera c = camera_at(-38, 22, 100);
  const nav::Vec3f p = c.target + c.basis().r * (200 * 100.0f / 600) + c.basis().u * (150 * 100.0f / 600);
  OrbitMemory m;
  const Wheel line{WheelUnit::Line, 0, 1, {}};
  EXPECT_TRUE(vp::wheel_moves(c, m, {&line, 1}, in).zoomed);
  EXPECT_NEAR(c.height, 100 / 1.15f, 1e-3);
  const auto at = on_screen(c, p, 800, 600);
  EXPECT_NEAR(at[0], 600, 1e-2);
  EXPECT_NEAR(at[1], 150, 1e-2);

  nav::Camera d = camera_at(0, 0, 100);
  vp::drag_moves(d, m, Gesture::Zoom, 0, 20, in);
  EXPECT_NEAR(d.height, 115, 1e-3);
  vp::drag_moves(d, m, Gesture::Zoom, 0, -40, in);
  EXPECT_NEAR(d.height, 115 / 1.15f / 1.15f, 1e-3);

  // Zoom-out stops at content diagonal × canvas height ÷ 24.
  NavInput small = canvas_of(800, 600, 2);
  EXPECT_FLOAT_EQ(vp::zoom_out_limit(2, 600), 50);
  nav::Camera e = camera_at(0, 0, 40);
  const Wheel out{WheelUnit::Line, 0, -5, {}};
  vp::wheel_moves(e, m, {&out, 1}, small);
  EXPECT_FLOAT_EQ(e.height, 50);
  // Without content the zoom is not pinned to the smallest height.
  nav::Camera f = camera_at(0, 0, 40);
  vp::wheel_moves(f, m, {&out, 1}, canvas_of(800, 600, 0));
  EXPECT_NEAR(f.height, 40 * std::pow(1.15f, 5.0f), 1e-2);
}

TEST(PointerZoom, ABurstOfWheelLinesNeverStoresANonFiniteCamera) {
  NavInput in = canvas_of(800, 600, 1e30f);
  in.pointer = std::array<float, 2>{799, 0};
  for (const float dy : {4000.0f, -4000.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
    nav::Camera c = camera_at(10, 10, 100);
    OrbitMemory m;
    const std::vector<Wheel> burst(50, Wheel{WheelUnit::Line, 0, dy, {}});
    vp::wheel_moves(c, m, burst, in);
    EXPECT_TRUE(std::isfinite(c.height) && c.height > 0) << dy;
    EXPECT_TRUE(c.target.finite()) << dy;
  }
}

TEST(PointerWheel, ModifiersAndTrackpadBehaviours) {
  NavInput in = canvas_of(800, 600, 1000);
  const nav::Camera start = camera_at(-38, 22, 100);
  // ⌃ and ⌘ wheels are left alone, in every unit.
  for (const char* held : {"⌃", "⌘", "⌃⇧"}) {
    for (const WheelUnit unit : {WheelUnit::Line, WheelUnit::Point, WheelUnit::Page}) {
      nav::Camera c = start;
      OrbitMemory m;
      const Wheel w{unit, 30, 30, mods_of(held)};
      EXPECT_FALSE(vp::wheel_moves(c, m, {&w, 1}, in).any());
      EXPECT_EQ(c, start);
    }
  }
  // Scroll-zoom behaviour: 100 points is one step, with or without ⇧.
  in.swipe_orbits = false;
  for (const char* held : {"", "⇧"}) {
    nav::Camera c = start;
    OrbitMemory m;
    const Wheel w{WheelUnit::Point, 13, 100, mods_of(held)};
    const auto moves = vp::wheel_moves(c, m, {&w, 1}, in);
    EXPECT_TRUE(moves.zoomed);
    EXPECT_EQ(moves.mouse_seen, std::optional<bool>(false));
    EXPECT_NEAR(c.height, 100 / 1.15f, 1e-3);
  }
  // Swipe behaviour: ⇧ pans by (−dx, dy) as a pointer, otherwise orbits at 0.3° a point.
  in.swipe_orbits = true;
  {
    nav::Camera c = start;
    OrbitMemory m;
    const Wheel w{WheelUnit::Point, 30, 12, mods_of("⇧")};
    const nav::Vec3f p{1, 2, 3};
    const auto before = on_screen(c, p, 800, 600);
    EXPECT_TRUE(vp::wheel_moves(c, m, {&w, 1}, in).panned);
    const auto after = on_screen(c, p, 800, 600);
    EXPECT_NEAR(after[0] - before[0], -30, 1e-2);
    EXPECT_NEAR(after[1] - before[1], 12, 1e-2);
  }
  {
    nav::Camera c = start;
    OrbitMemory m;
    int picks = 0;
    in.pivot_at = [&](float, float) {
      ++picks;
      return std::optional<nav::Vec3f>(nav::Vec3f{0, 0, 0});
    };
    const Wheel w{WheelUnit::Point, 10, -20, {}};
    in.now = 5.0;
    EXPECT_TRUE(vp::wheel_moves(c, m, {&w, 1}, in).orbited);
    EXPECT_NEAR(c.azimuth, -38 - 3, 1e-4);
    EXPECT_NEAR(c.elevation, 22 - 6, 1e-4);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(m.fade_from, 5.0);
    // Within 0.3 s the pivot is reused; after that it is picked again.
    in.now = 5.25;
    vp::wheel_moves(c, m, {&w, 1}, in);
    EXPECT_EQ(picks, 1);
    in.now = 5.6;
    vp::wheel_moves(c, m, {&w, 1}, in);
    EXPECT_EQ(picks, 2);
  }
  // The frame's zoom factor (pinch) zooms once after the events.
  {
    nav::Camera c = start;
    OrbitMemory m;
    NavInput pinch = canvas_of(800, 600, 1000);
    pinch.zoom_factor = 2;
    EXPECT_TRUE(vp::wheel_moves(c, m, {}, pinch).zoomed);
    EXPECT_NEAR(c.height, 50, 1e-4);
  }
}

TEST(PointerWheel, WholeScrollOffsetsAreLinesFractionsArePoints) {
  struct ScrollRow {
    double x, y;
    WheelUnit unit;
    float dx, dy;
  };
  for (const ScrollRow& r : std::vector<ScrollRow>{{0, 1, WheelUnit::Line, 0, 1},
                                                  {0, -3, WheelUnit::Line, 0, -3},
                                                  {2, 0, WheelUnit::Line, 2, 0},
                                                  {0, 0.5, WheelUnit::Point, 0, 10},
                                                  {1, 0.25, WheelUnit::Point, 20, 5},
                                                  {-0.1, 0, WheelUnit::Point, -2, 0}}) {
    const Wheel w = vp::wheel_from_scroll(r.x, r.y, mods_of("⇧"));
    EXPECT_EQ(w.unit, r.unit) << r.x << " " << r.y;
    EXPECT_FLOAT_EQ(w.dx, r.dx);
    EXPECT_FLOAT_EQ(w.dy, r.dy);
    EXPECT_TRUE(w.mods.shift);
  }
}

}  // namespace pointer_test
