// Sketches for the DXF and SVG writers' tests: one of every curve kind and form, random ones, glyph contours
// made by hand or laid out from a system font, and sample points along what an entity draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"

namespace support {

using Contours = std::vector<std::vector<ombric_sketch::model::Vec2>>;

// Two glyph-like contours in ems: a square with one bulged side and a triangle, straight spans carrying
// their midpoints.
Contours glyph_contours();

// The outline of the text laid out in DejaVu Sans, in ems; nothing when the font file is not installed.
std::optional<Contours> dejavu_outline(const char* text);

// Lines, a circle, quarter, three-quarter and back-crossing arcs, full and partial ellipses with the
// minor length shorter and longer than the major vector, polynomial splines of degree 1 to 3 with single
// and repeated interior knots, a closed spline, a rational spline and a conic span, a turned text, and a
// construction line and circle; everything within x 0..60, y −20..40.
ombric_sketch::model::Sketch every_kind();

// Random curves of every kind and form from the seed (text included), spread over about 100 mm.
ombric_sketch::model::Sketch random_curves(std::uint64_t seed);

// Points along what the entity draws: n + 1 per curve (per glyph contour for text), in drawing order.
std::vector<std::vector<ombric_sketch::model::Vec2>> samples(const ombric_sketch::model::Sketch& sketch,
                                                             std::uint64_t id, int n);

// Expects the entity's samples at the same fractions (n + 1 of them) to lie within 1e-9 mm of the wanted
// points moved by `shift`; a full ellipse may start elsewhere, so its wanted points need only lie on it.
void expect_same_curve(const std::vector<ombric_sketch::model::Vec2>& want, const ombric_sketch::model::Sketch& got,
                       std::uint64_t id, ombric_sketch::model::Vec2 shift, const std::string& what);

}  // namespace support
