// Sketch sessions for the front end's tests: a 2D session on the Top plane of an empty design and a new 3D
// sketch session, for tests that need a session present rather than what it holds.
#pragma once

#include "ombric_core/form.hpp"
#include "ombric_core/sketch3_mode.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"

namespace tarnel_fe::support {

inline ombric_core::sketch_mode::SketchSession blank_session() {
  const ombric_part::part::Part part = ombric_part::part::Part::new_();
  return *ombric_core::sketch_mode::SketchSession::start(part, ombric_core::form::StandardPlane::placement(1));
}

inline ombric_core::sketch3_mode::Sketch3Session blank_sketch3() {
  return ombric_core::sketch3_mode::Sketch3Session::new_in(ombric_part::feature::LengthUnit::Millimeter);
}

}  // namespace tarnel_fe::support
