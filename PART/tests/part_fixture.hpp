// Small feature kinds and parts for the document tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::testing {

using feature::FeatureKind;

inline feature::FaceRef face_of(std::uint64_t feature, std::uint64_t tag = 1) { return {feature, tag, {}}; }
inline feature::EdgeRef edge_of(std::uint64_t a, std::uint64_t b) { return {{face_of(a), face_of(b, 2)}, {}}; }

// A blind extrude of a sketch.
inline FeatureKind extrude(std::uint64_t sketch, double distance = 10.0) {
  FeatureKind::ExtrudeEnds e;
  e.sketch = sketch;
  e.forward = feature::Extent::Blind{distance};
  return e;
}

// A fillet of one edge between faces of two features.
inline FeatureKind fillet(std::uint64_t a, std::uint64_t b, double radius = 2.0) {
  return FeatureKind::Blend{feature::BlendKind::Fillet, {edge_of(a, b)}, radius};
}

inline FeatureKind hole(double diameter, std::optional<double> depth, std::size_t count) {
  FeatureKind::Hole h;
  h.spec.diameter = diameter;
  if (depth) h.spec.depth = cadkernel::ops::features::HoleDepth::Blind{*depth};
  for (std::size_t i = 0; i < count; ++i) h.centers.push_back({static_cast<double>(i), 0.0});
  return h;
}

// A datum plane offset from a plane feature (or the fixed plane when 0).
inline FeatureKind datum(std::uint64_t base, double offset = 5.0) {
  FeatureKind::Datum d;
  if (base != 0) d.base = feature::Placement::Datum{base};
  d.offset = offset;
  return d;
}

// Sketch 1, extrude 2 of it, fillet 3 on the extrude: the part's first three features.
inline part::Part sketch_extrude_fillet() {
  auto part = part::Part::new_();
  const auto s = part.add("", FeatureKind());
  const auto e = part.add("", extrude(s));
  part.add("", fillet(e, e));
  return part;
}

}  // namespace ombric_part::testing
