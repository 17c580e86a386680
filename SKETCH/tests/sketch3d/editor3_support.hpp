// Cameras, loaded editors and input events for the 3D sketch editor's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ombric_sketch/editor/input.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"
#include "ombric_sketch/sketch3d/view.hpp"

namespace editor3_support {

using ombric_sketch::sketch3d::model::Vec3;
using ombric_sketch::sketch3d::view::View3;

// Orthographic, looking down −Z: model (x, y) shows at pixel (128 + x, 128 − y), exactly for whole mm.
inline View3 top_view3() {
  View3 v;
  v.matrix = {1.0 / 128, 0, 0, 0, 0, 1.0 / 128, 0, 0, 0, 0, -1.0 / 1024, 0.5, 0, 0, 0, 1};
  v.width = 256;
  v.height = 256;
  return v;
}

// Orthographic from (1, 1, 1), 2 pixels per mm, the origin at (128, 128) and +Z straight up the view.
inline View3 iso_view3() {
  const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0), r6 = std::sqrt(6.0);
  const Vec3 right{-1 / r2, 1 / r2, 0}, up{-1 / r6, -1 / r6, 2 / r6}, eye{1 / r3, 1 / r3, 1 / r3};
  View3 v;
  v.matrix = {right.x / 64,  right.y / 64,  right.z / 64,  0,   up.x / 64, up.y / 64, up.z / 64, 0,
              -eye.x / 1024, -eye.y / 1024, -eye.z / 1024, 0.5, 0,         0,         0,         1};
  v.width = 256;
  v.height = 256;
  return v;
}

// A pinhole camera at the origin looking down −Z: (x, y, z) with z < 0 shows at 100 + 100·(x, −y)/(−z).
inline View3 pinhole_view3() {
  View3 v;
  v.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -0.2, 0, 0, -1, 0};
  v.width = 200;
  v.height = 200;
  return v;
}

// An editor with the sketch loaded and solved, seen through `top_view3`.
inline ombric_sketch::sketch3d::editor::Editor3 loaded_top3(const ombric_sketch::sketch3d::model::Sketch3& s) {
  auto e = ombric_sketch::sketch3d::editor::Editor3::new_();
  EXPECT_TRUE(e.set_sketch(s));
  e.view = top_view3();
  return e;
}

// Events in view pixels, fed one at a time.
using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using ombric_sketch::editor::Modifiers;
using ombric_sketch::sketch3d::editor::Editor3;

inline void press3(Editor3& e, double x, double y, Modifiers m = {}) {
  e.input(InputEvent{InputEvent::Press{m, {x, y}}});
}
inline void move3(Editor3& e, double x, double y) { e.input(InputEvent{InputEvent::Move{{x, y}}}); }
inline void release3(Editor3& e) { e.input(InputEvent{InputEvent::Release{}}); }
// A press and release at one place.
inline void click3(Editor3& e, double x, double y, Modifiers m = {}) {
  press3(e, x, y, m);
  release3(e);
}
inline void key3(Editor3& e, KeyCode::Named k, Modifiers m = {}) {
  e.input(InputEvent{InputEvent::Key{m, KeyCode::named(k)}});
}
inline void char_key3(Editor3& e, char32_t c, Modifiers m = {}) {
  e.input(InputEvent{InputEvent::Key{m, KeyCode::character(c)}});
}
inline void text3(Editor3& e, std::string text) { e.input(InputEvent{InputEvent::Text{std::move(text)}}); }

}  // namespace editor3_support
